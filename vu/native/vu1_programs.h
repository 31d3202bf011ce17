#pragma once
// The native VU1 programs, each named after the key of the microcode it
// replaces, and their two tables.
#include <cstddef>

#include "runtime/types.h"
#include "vu/vu_registry.h"
#include "vu/vu_regs.h"

// Table A (20 records) and directly after it table B (6), each in ascending
// key order. Records of programs still run by the interpreter have no
// function.
inline constexpr std::size_t kVu1TableACount = 20;
inline constexpr std::size_t kVu1TableBCount = 6;
extern const NativeVuProgram vu1_native_tables[kVu1TableACount + kVu1TableBCount];

// Table A; main registers it before the run, in every mode.
void vu1_register_table_a();
// Table B; the window host registers it first of all.
void vu1_register_table_b();

// ---- table A: set-up, end-only and restart ----------------------------------------
void vu1_program_2F17B6C92FF95451(VuRegs* vu1, u8* data);
void vu1_program_313AB472672855ED(VuRegs* vu1, u8* data);
void vu1_program_34879A8AC543ECA6(VuRegs* vu1, u8* data);
void vu1_program_52CB9DD95F86A390(VuRegs* vu1, u8* data);
void vu1_program_63CE63E4B4DBB872(VuRegs* vu1, u8* data);
void vu1_program_66B9AEB0B93C05C8(VuRegs* vu1, u8* data);
void vu1_program_819E2A276A24283A(VuRegs* vu1, u8* data);
void vu1_program_B3541668C0DAA13F(VuRegs* vu1, u8* data);
void vu1_program_E93EB7536348AAF8(VuRegs* vu1, u8* data);
// One routine under four keys.
inline constexpr NativeVuFn vu1_program_A4BDBFF7034E159A = vu1_program_63CE63E4B4DBB872;
inline constexpr NativeVuFn vu1_program_A92B4BD28556B03A = vu1_program_63CE63E4B4DBB872;
inline constexpr NativeVuFn vu1_program_B3B1FC66E99B1E4A = vu1_program_63CE63E4B4DBB872;

// ---- table A: the main vertex routine ----------------------------------------------------
// Kick, XTOP, then the packet chain from TOP; one routine under two keys.
void vu1_program_98C7DF5B6B6D6D3C(VuRegs* vu1, u8* data);
inline constexpr NativeVuFn vu1_program_9B80C53573ED4717 = vu1_program_98C7DF5B6B6D6D3C;
// The same routine entered at its mode choice.
void vu1_program_133673A169058B58(VuRegs* vu1, u8* data);

// ---- table A: vertex batches ----------------------------------------------------------
// Two-matrix vertex batch; one routine under two keys.
void vu1_program_5F80CD7495C60712(VuRegs* vu1, u8* data);
inline constexpr NativeVuFn vu1_program_A2ABDB5D0F30DEC2 = vu1_program_5F80CD7495C60712;
// Perspective batch with generated texture coordinates.
void vu1_program_73EA8BBC782DC3F4(VuRegs* vu1, u8* data);
// Lit perspective batch entered at its loop head.
void vu1_program_D2BDA22CF6A114B5(VuRegs* vu1, u8* data);
// Lit two-matrix perspective batch.
void vu1_program_F2C69F04EBB78E77(VuRegs* vu1, u8* data);

// ---- table B: set-up -----------------------------------------------------------------
void vu1_program_7CF133AA396F7430(VuRegs* vu1, u8* data);
void vu1_program_DB2D121A42EAF5AD(VuRegs* vu1, u8* data);

// ---- table B: vertex batches ----------------------------------------------------------
// Two-matrix vertex batch with its depth from the first matrix.
void vu1_program_A0FC7A2135476C8A(VuRegs* vu1, u8* data);
// Lattice-blended vertex batch.
void vu1_program_11C4016D7C80A620(VuRegs* vu1, u8* data);
// Particle-field sprites: parameters from registers, or from data[0] to data[8].
void vu1_program_7448A6159EEC227D(VuRegs* vu1, u8* data);
void vu1_program_7AF56A62D6A66582(VuRegs* vu1, u8* data);
