/*
 * Packs operands into the 32-bit upper and lower words of VU instructions using shifts and masks.
 * The mnemonic functions supply an opcode and pass their registers to a few packers, which differ
 * in how the opcode or table index is spread over the word. Register numbers and immediates too
 * large for their field are cut to its width without notice. An upper and a lower word make a
 * Pair, LOI and end add the flag bits, and place copies a list of pairs into micro memory.
 */
#pragma once
// Encoder of VU instruction pairs: builds microprograms for the image tables
// and for tests. Field layout and opcodes are those that vu/vu_decode.h reads.
#include <cstring>
#include <vector>

#include "runtime/types.h"

namespace vuasm {

// Destination masks.
inline constexpr u32 X = 8, Y = 4, Z = 2, W = 1, XY = 12, XW = 9, XYZ = 14, XYZW = 15;
// Broadcast / field selectors.
inline constexpr u32 BX = 0, BY = 1, BZ = 2, BW = 3;

// Both flags lie above the highest field that upper fills, dest in bits 24-21, so they can be
// or-ed onto a finished word.
inline constexpr u32 kIBit = 1u << 31;
inline constexpr u32 kEBit = 1u << 30;

// ---- upper -------------------------------------------------------------------------

inline constexpr u32 upper(u32 op, u32 dest, u32 ft, u32 fs, u32 fd) {
  // ADD(XYZW, 3, 1, 2) shows the places: dest 0x01E00000, ft 0x20000, fs 0x800, fd 0xC0 and op
  // 0x28 make 0x01E208E8.
  return ((dest & 15u) << 21) | ((ft & 31u) << 16) | ((fs & 31u) << 11) | ((fd & 31u) << 6) | (op & 63u);
}
// Special table entry index (0x00-0x7F) as an upper word.
inline constexpr u32 upper_special(u32 index, u32 dest, u32 ft, u32 fs) {
  // The index is split: its high five bits take the place of fd, and its low two join 0x3C in the
  // op field. Index 0x2F gives 0x0B and 3, hence 0x2FF. An op field of 0x3C-0x3F is thus the mark
  // of this table, and the direct opcodes must stay below it.
  return ((dest & 15u) << 21) | ((ft & 31u) << 16) | ((fs & 31u) << 11) | (((index >> 2) & 31u) << 6) | 0x3Cu |
         (index & 3u);
}

inline constexpr u32 NOP = upper_special(0x2F, 0, 0, 0);  // 0x2FF: no operation
// In the mnemonics dest is the field mask and the destination register follows it, then fs and ft.
// The packers take ft before fs, so the two swap places on the way.
inline constexpr u32 ADD(u32 dest, u32 fd, u32 fs, u32 ft) { return upper(0x28, dest, ft, fs, fd); }
inline constexpr u32 SUB(u32 dest, u32 fd, u32 fs, u32 ft) { return upper(0x2C, dest, ft, fs, fd); }
inline constexpr u32 MUL(u32 dest, u32 fd, u32 fs, u32 ft) { return upper(0x2A, dest, ft, fs, fd); }
inline constexpr u32 MADD(u32 dest, u32 fd, u32 fs, u32 ft) { return upper(0x29, dest, ft, fs, fd); }
inline constexpr u32 MSUB(u32 dest, u32 fd, u32 fs, u32 ft) { return upper(0x2D, dest, ft, fs, fd); }
inline constexpr u32 MAX(u32 dest, u32 fd, u32 fs, u32 ft) { return upper(0x2B, dest, ft, fs, fd); }
inline constexpr u32 MINI(u32 dest, u32 fd, u32 fs, u32 ft) { return upper(0x2F, dest, ft, fs, fd); }
// The outer product has no choice of fields, so there is no mask argument and xyz is fixed.
inline constexpr u32 OPMSUB(u32 fd, u32 fs, u32 ft) { return upper(0x2E, XYZ, ft, fs, fd); }
// The selector is or-ed into the low two bits of the opcode without a mask, so bc must be 0-3; a 4
// here would produce the opcode of SUBbc.
inline constexpr u32 ADDbc(u32 dest, u32 fd, u32 fs, u32 ft, u32 bc) { return upper(0x00 | bc, dest, ft, fs, fd); }
inline constexpr u32 SUBbc(u32 dest, u32 fd, u32 fs, u32 ft, u32 bc) { return upper(0x04 | bc, dest, ft, fs, fd); }
inline constexpr u32 MADDbc(u32 dest, u32 fd, u32 fs, u32 ft, u32 bc) { return upper(0x08 | bc, dest, ft, fs, fd); }
inline constexpr u32 MSUBbc(u32 dest, u32 fd, u32 fs, u32 ft, u32 bc) { return upper(0x0C | bc, dest, ft, fs, fd); }
inline constexpr u32 MAXbc(u32 dest, u32 fd, u32 fs, u32 ft, u32 bc) { return upper(0x10 | bc, dest, ft, fs, fd); }
inline constexpr u32 MINIbc(u32 dest, u32 fd, u32 fs, u32 ft, u32 bc) { return upper(0x14 | bc, dest, ft, fs, fd); }
inline constexpr u32 MULbc(u32 dest, u32 fd, u32 fs, u32 ft, u32 bc) { return upper(0x18 | bc, dest, ft, fs, fd); }
inline constexpr u32 MULq(u32 dest, u32 fd, u32 fs) { return upper(0x1C, dest, 0, fs, fd); }
inline constexpr u32 MULi(u32 dest, u32 fd, u32 fs) { return upper(0x1E, dest, 0, fs, fd); }
inline constexpr u32 ADDq(u32 dest, u32 fd, u32 fs) { return upper(0x20, dest, 0, fs, fd); }
inline constexpr u32 ADDi(u32 dest, u32 fd, u32 fs) { return upper(0x22, dest, 0, fs, fd); }
inline constexpr u32 MAXi(u32 dest, u32 fd, u32 fs) { return upper(0x1D, dest, 0, fs, fd); }
inline constexpr u32 MINIi(u32 dest, u32 fd, u32 fs) { return upper(0x1F, dest, 0, fs, fd); }
inline constexpr u32 MADDq(u32 dest, u32 fd, u32 fs) { return upper(0x21, dest, 0, fs, fd); }
inline constexpr u32 MADDi(u32 dest, u32 fd, u32 fs) { return upper(0x23, dest, 0, fs, fd); }
inline constexpr u32 SUBq(u32 dest, u32 fd, u32 fs) { return upper(0x24, dest, 0, fs, fd); }
inline constexpr u32 MSUBq(u32 dest, u32 fd, u32 fs) { return upper(0x25, dest, 0, fs, fd); }
inline constexpr u32 SUBi(u32 dest, u32 fd, u32 fs) { return upper(0x26, dest, 0, fs, fd); }
inline constexpr u32 MSUBi(u32 dest, u32 fd, u32 fs) { return upper(0x27, dest, 0, fs, fd); }
// These write the accumulator, so they take no fd; its place in the word holds part of the table
// index.
inline constexpr u32 ADDAbc(u32 dest, u32 fs, u32 ft, u32 bc) { return upper_special(0x00 | bc, dest, ft, fs); }
inline constexpr u32 SUBAbc(u32 dest, u32 fs, u32 ft, u32 bc) { return upper_special(0x04 | bc, dest, ft, fs); }
inline constexpr u32 MADDAbc(u32 dest, u32 fs, u32 ft, u32 bc) { return upper_special(0x08 | bc, dest, ft, fs); }
inline constexpr u32 MSUBAbc(u32 dest, u32 fs, u32 ft, u32 bc) { return upper_special(0x0C | bc, dest, ft, fs); }
inline constexpr u32 MULAbc(u32 dest, u32 fs, u32 ft, u32 bc) { return upper_special(0x18 | bc, dest, ft, fs); }
inline constexpr u32 MULA(u32 dest, u32 fs, u32 ft) { return upper_special(0x2A, dest, ft, fs); }
inline constexpr u32 MULAq(u32 dest, u32 fs) { return upper_special(0x1C, dest, 0, fs); }
inline constexpr u32 MULAi(u32 dest, u32 fs) { return upper_special(0x1E, dest, 0, fs); }
inline constexpr u32 ADDAq(u32 dest, u32 fs) { return upper_special(0x20, dest, 0, fs); }
inline constexpr u32 MADDAq(u32 dest, u32 fs) { return upper_special(0x21, dest, 0, fs); }
inline constexpr u32 ADDAi(u32 dest, u32 fs) { return upper_special(0x22, dest, 0, fs); }
inline constexpr u32 MADDAi(u32 dest, u32 fs) { return upper_special(0x23, dest, 0, fs); }
inline constexpr u32 SUBAq(u32 dest, u32 fs) { return upper_special(0x24, dest, 0, fs); }
inline constexpr u32 MSUBAq(u32 dest, u32 fs) { return upper_special(0x25, dest, 0, fs); }
inline constexpr u32 SUBAi(u32 dest, u32 fs) { return upper_special(0x26, dest, 0, fs); }
inline constexpr u32 MSUBAi(u32 dest, u32 fs) { return upper_special(0x27, dest, 0, fs); }
// ADDA, MADDA, MULA, SUBA, MSUBA and OPMULA have the same numbers in the special table as their
// plain forms among the direct opcodes, 0x28 for both ADDA and ADD. That does not extend to 0x2F,
// which is MINI there and NOP here.
inline constexpr u32 ADDA(u32 dest, u32 fs, u32 ft) { return upper_special(0x28, dest, ft, fs); }
inline constexpr u32 MADDA(u32 dest, u32 fs, u32 ft) { return upper_special(0x29, dest, ft, fs); }
inline constexpr u32 SUBA(u32 dest, u32 fs, u32 ft) { return upper_special(0x2C, dest, ft, fs); }
inline constexpr u32 MSUBA(u32 dest, u32 fs, u32 ft) { return upper_special(0x2D, dest, ft, fs); }
inline constexpr u32 OPMULA(u32 fs, u32 ft) { return upper_special(0x2E, XYZ, ft, fs); }
// n selects shift 0, 4, 12, 15.
inline constexpr u32 ITOF(u32 n, u32 dest, u32 ft, u32 fs) { return upper_special(0x10 | n, dest, ft, fs); }
// As with ITOF, n is an index and not the shift itself: 1 stands for four fraction bits. The
// conversions and ABS write ft and read fs.
inline constexpr u32 FTOI(u32 n, u32 dest, u32 ft, u32 fs) { return upper_special(0x14 | n, dest, ft, fs); }
inline constexpr u32 ABS(u32 dest, u32 ft, u32 fs) { return upper_special(0x1D, dest, ft, fs); }
// CLIP compares xyz of fs with w of ft whatever the mask; decode_upper does not look at the dest
// bits for it.
inline constexpr u32 CLIP(u32 fs, u32 ft) { return upper_special(0x1F, XYZW, ft, fs); }

// ---- lower -------------------------------------------------------------------------

inline constexpr u32 lower(u32 op, u32 dest, u32 ft, u32 fs, u32 low11) {
  // The low 11 bits hold an offset, part of an immediate or a sub-function. A negative offset
  // passed as u32 is cut to 11-bit two's complement, so -1 becomes 0x7FF and the range is -1024 to
  // 1023.
  return ((op & 127u) << 25) | ((dest & 15u) << 21) | ((ft & 31u) << 16) | ((fs & 31u) << 11) | (low11 & 0x7FFu);
}
// Arithmetic class with bits 5-0 = fn and fd/id in bits 10-6.
inline constexpr u32 lower_arith(u32 fn, u32 dest, u32 ft, u32 fs, u32 fd) {
  // Opcode 0x40 is shared by this class and the function bits tell its members apart: IADD(1, 2,
  // 3) is 0x80031070, with it 3 in bits 20-16, is 2 in 15-11, id 1 in 10-6 and fn 0x30.
  return lower(0x40, dest, ft, fs, ((fd & 31u) << 6) | (fn & 63u));
}
inline constexpr u32 lower_special(u32 index, u32 dest, u32 ft, u32 fs) {
  // The index is split as in upper_special: 0x30, the MOVE, leaves 0x33C in the low 11 bits.
  return lower(0x40, dest, ft, fs, (((index >> 2) & 31u) << 6) | 0x3Cu | (index & 3u));
}
// DIV-style field selectors: fsf in bits 22-21, ftf in bits 24-23.
inline constexpr u32 fields(u32 fsf, u32 ftf) { return ((ftf & 3u) << 2) | (fsf & 3u); }

// The usual lower no-op: MOVE with an empty mask.
inline constexpr u32 NOP_L = lower_special(0x30, 0, 0, 0);

inline constexpr u32 LQ(u32 dest, u32 ft, u32 is, i32 imm) { return lower(0x00, dest, ft, is, static_cast<u32>(imm)); }
// The base register goes into the ft place and the data register into fs, the layout that
// decode_lower expects of a store.
inline constexpr u32 SQ(u32 dest, u32 fs, u32 it, i32 imm) { return lower(0x01, dest, it, fs, static_cast<u32>(imm)); }
// For integer loads dest picks the 32-bit field of the quadword to read, so it should have a
// single bit set.
inline constexpr u32 ILW(u32 dest, u32 it, u32 is, i32 imm) { return lower(0x04, dest, it, is, static_cast<u32>(imm)); }
inline constexpr u32 ISW(u32 dest, u32 it, u32 is, i32 imm) { return lower(0x05, dest, it, is, static_cast<u32>(imm)); }
// The unsigned 15-bit immediate is split, with bits 14-11 in the dest field and the rest in the
// low 11 bits: 0x1234 becomes 2 and 0x234. Subtraction needs ISUBIU, as there is no sign bit.
inline constexpr u32 IADDIU(u32 it, u32 is, u32 imm15) {
  return lower(0x08, (imm15 >> 11) & 15u, it, is, imm15 & 0x7FFu);
}
inline constexpr u32 ISUBIU(u32 it, u32 is, u32 imm15) {
  return lower(0x09, (imm15 >> 11) & 15u, it, is, imm15 & 0x7FFu);
}
// The 24-bit immediate covers the register places, so no register can be named; FCEQ, FCAND and
// FCOR deliver their result in VI1.
inline constexpr u32 FCEQ(u32 imm24) { return (0x10u << 25) | (imm24 & 0xFFFFFFu); }
inline constexpr u32 FCSET(u32 imm24) { return (0x11u << 25) | (imm24 & 0xFFFFFFu); }
inline constexpr u32 FCAND(u32 imm24) { return (0x12u << 25) | (imm24 & 0xFFFFFFu); }
inline constexpr u32 FCOR(u32 imm24) { return (0x13u << 25) | (imm24 & 0xFFFFFFu); }
// The twelfth immediate bit does not fit in the low 11 and goes into the lowest dest bit, bit 21:
// 0x800 gives dest 1 and a low part of 0.
inline constexpr u32 fs_imm12(u32 op, u32 it, u32 imm12) {
  return lower(op, (imm12 >> 11) & 1u, it, 0, imm12 & 0x7FFu);
}
inline constexpr u32 FSEQ(u32 it, u32 imm12) { return fs_imm12(0x14, it, imm12); }
inline constexpr u32 FSSET(u32 imm12) { return fs_imm12(0x15, 0, imm12); }
inline constexpr u32 FSAND(u32 it, u32 imm12) { return fs_imm12(0x16, it, imm12); }
inline constexpr u32 FSOR(u32 it, u32 imm12) { return fs_imm12(0x17, it, imm12); }
inline constexpr u32 FMEQ(u32 it, u32 is) { return lower(0x18, 0, it, is, 0); }
inline constexpr u32 FMAND(u32 it, u32 is) { return lower(0x1A, 0, it, is, 0); }
inline constexpr u32 FMOR(u32 it, u32 is) { return lower(0x1B, 0, it, is, 0); }
inline constexpr u32 FCGET(u32 it) { return lower(0x1C, 0, it, 0, 0); }
// Branch offsets are in pairs, relative to the pair after the branch.
inline constexpr u32 B(i32 off) { return lower(0x20, 0, 0, 0, static_cast<u32>(off)); }
// Offset 0 names the delay slot and -1 the branch itself. The register it receives the return
// address.
inline constexpr u32 BAL(u32 it, i32 off) { return lower(0x21, 0, it, 0, static_cast<u32>(off)); }
inline constexpr u32 JR(u32 is) { return lower(0x24, 0, 0, is, 0); }
inline constexpr u32 JALR(u32 it, u32 is) { return lower(0x25, 0, it, is, 0); }
inline constexpr u32 IBEQ(u32 it, u32 is, i32 off) { return lower(0x28, 0, it, is, static_cast<u32>(off)); }
inline constexpr u32 IBNE(u32 it, u32 is, i32 off) { return lower(0x29, 0, it, is, static_cast<u32>(off)); }
// The comparisons with zero use one register, so the it place stays 0.
inline constexpr u32 IBLTZ(u32 is, i32 off) { return lower(0x2C, 0, 0, is, static_cast<u32>(off)); }
inline constexpr u32 IBGTZ(u32 is, i32 off) { return lower(0x2D, 0, 0, is, static_cast<u32>(off)); }
inline constexpr u32 IBLEZ(u32 is, i32 off) { return lower(0x2E, 0, 0, is, static_cast<u32>(off)); }
inline constexpr u32 IBGEZ(u32 is, i32 off) { return lower(0x2F, 0, 0, is, static_cast<u32>(off)); }
// The three-register integer forms put their destination id in the fd place, bits 10-6.
inline constexpr u32 IADD(u32 id, u32 is, u32 it) { return lower_arith(0x30, 0, it, is, id); }
inline constexpr u32 ISUB(u32 id, u32 is, u32 it) { return lower_arith(0x31, 0, it, is, id); }
// The signed immediate takes the id place, so the destination is it. Five bits give -16 to 15, and
// -1 is stored as 31.
inline constexpr u32 IADDI(u32 it, u32 is, i32 imm5) { return lower_arith(0x32, 0, it, is, static_cast<u32>(imm5)); }
inline constexpr u32 IAND(u32 id, u32 is, u32 it) { return lower_arith(0x34, 0, it, is, id); }
inline constexpr u32 IOR(u32 id, u32 is, u32 it) { return lower_arith(0x35, 0, it, is, id); }
inline constexpr u32 MOVE(u32 dest, u32 ft, u32 fs) { return lower_special(0x30, dest, ft, fs); }
inline constexpr u32 MR32(u32 dest, u32 ft, u32 fs) { return lower_special(0x31, dest, ft, fs); }
// LQI and SQI step the address register up after the access, LQD and SQD step it down before.
// There is no offset argument, because the table index occupies those bits.
inline constexpr u32 LQI(u32 dest, u32 ft, u32 is) { return lower_special(0x34, dest, ft, is); }
inline constexpr u32 SQI(u32 dest, u32 fs, u32 it) { return lower_special(0x35, dest, it, fs); }
inline constexpr u32 LQD(u32 dest, u32 ft, u32 is) { return lower_special(0x36, dest, ft, is); }
inline constexpr u32 SQD(u32 dest, u32 fs, u32 it) { return lower_special(0x37, dest, it, fs); }
// The field selectors take the place of the mask: DIV(1, BX, 2, BW) divides VF1.x by VF2.w, and
// fields gives 12 for it.
inline constexpr u32 DIV(u32 fs, u32 fsf, u32 ft, u32 ftf) { return lower_special(0x38, fields(fsf, ftf), ft, fs); }
// The operand is in ft, so ftf selects its field and fs stays 0.
inline constexpr u32 SQRT(u32 ft, u32 ftf) { return lower_special(0x39, fields(0, ftf), ft, 0); }
inline constexpr u32 RSQRT(u32 fs, u32 fsf, u32 ft, u32 ftf) {
  return lower_special(0x3A, fields(fsf, ftf), ft, fs);
}
inline constexpr u32 WAITQ = lower_special(0x3B, 0, 0, 0);
// A single field of fs is moved to the integer register, so a selector is passed where MFIR has a
// mask.
inline constexpr u32 MTIR(u32 it, u32 fs, u32 fsf) { return lower_special(0x3C, fields(fsf, 0), it, fs); }
inline constexpr u32 MFIR(u32 dest, u32 ft, u32 is) { return lower_special(0x3D, dest, ft, is); }
inline constexpr u32 ILWR(u32 dest, u32 it, u32 is) { return lower_special(0x3E, dest, it, is); }
inline constexpr u32 ISWR(u32 dest, u32 it, u32 is) { return lower_special(0x3F, dest, it, is); }
inline constexpr u32 RNEXT(u32 dest, u32 ft) { return lower_special(0x40, dest, ft, 0); }
inline constexpr u32 RGET(u32 dest, u32 ft) { return lower_special(0x41, dest, ft, 0); }
inline constexpr u32 RINIT(u32 fs, u32 fsf) { return lower_special(0x42, fields(fsf, 0), 0, fs); }
inline constexpr u32 RXOR(u32 fs, u32 fsf) { return lower_special(0x43, fields(fsf, 0), 0, fs); }
inline constexpr u32 MFP(u32 dest, u32 ft) { return lower_special(0x64, dest, ft, 0); }
inline constexpr u32 XTOP(u32 it) { return lower_special(0x68, 0, it, 0); }
inline constexpr u32 XITOP(u32 it) { return lower_special(0x69, 0, it, 0); }
inline constexpr u32 XGKICK(u32 is) { return lower_special(0x6C, 0, 0, is); }
// Elementary functions: index 0x70-0x7E, fs with field fsf.
inline constexpr u32 EFU(u32 index, u32 fs, u32 fsf) { return lower_special(index, fields(fsf, 0), 0, fs); }
// The functions without an fsf argument work on more than one field of fs, so the selector is just
// 0; ESQRT and the others that take fsf read the one field it names.
inline constexpr u32 ESADD(u32 fs) { return EFU(0x70, fs, 0); }
inline constexpr u32 ERSADD(u32 fs) { return EFU(0x71, fs, 0); }
inline constexpr u32 ELENG(u32 fs) { return EFU(0x72, fs, 0); }
inline constexpr u32 ERLENG(u32 fs) { return EFU(0x73, fs, 0); }
inline constexpr u32 EATANxy(u32 fs) { return EFU(0x74, fs, 0); }
inline constexpr u32 EATANxz(u32 fs) { return EFU(0x75, fs, 0); }
inline constexpr u32 ESUM(u32 fs) { return EFU(0x76, fs, 0); }
inline constexpr u32 ESQRT(u32 fs, u32 fsf) { return EFU(0x78, fs, fsf); }
inline constexpr u32 ERSQRT(u32 fs, u32 fsf) { return EFU(0x79, fs, fsf); }
inline constexpr u32 ERCPR(u32 fs, u32 fsf) { return EFU(0x7A, fs, fsf); }
// This index lies among the elementary functions, so EFU(0x7B, 0, 0) would give the same word.
inline constexpr u32 WAITP = lower_special(0x7B, 0, 0, 0);
inline constexpr u32 ESIN(u32 fs, u32 fsf) { return EFU(0x7C, fs, fsf); }
inline constexpr u32 EATAN(u32 fs, u32 fsf) { return EFU(0x7D, fs, fsf); }
inline constexpr u32 EEXP(u32 fs, u32 fsf) { return EFU(0x7E, fs, fsf); }

// ---- programs ----------------------------------------------------------------------

struct Pair {
  // The upper word comes first here and in initialisers, although place stores it second.
  u32 upper;
  u32 lower;
};

// A pair whose lower word is the immediate for I (LOI).
inline constexpr Pair LOI(u32 upper_word, u32 value) { return {upper_word | kIBit, value}; }
// The same pair with the E bit: the program ends after the next pair.
inline constexpr Pair end(Pair p) { return {p.upper | kEBit, p.lower}; }

// Writes pairs from byte address `at` (wrapping with the mask).
inline void place(u8* micro, u32 micro_mask, u32 at, const std::vector<Pair>& pairs) {
  // The mask must be the memory size less one, with the size a power of two, and at should be a
  // multiple of 8 so that pairs land on their slots.
  u32 a = at & micro_mask;
  for (const Pair& p : pairs) {
    // In micro memory the lower word has the lower address and the upper word follows four bytes
    // on; both are copied in host byte order.
    std::memcpy(micro + a, &p.lower, 4);
    std::memcpy(micro + a + 4, &p.upper, 4);
    // With mask 0xFFF the pair after 0xFF8 lands at 0, so a list longer than the memory overwrites
    // its own beginning.
    a = (a + 8) & micro_mask;
  }
}

// Copies the bits instead of converting the value: 1.0f gives 0x3F800000, the form that LOI takes
// as its immediate.
inline u32 fbits(float f) {
  u32 v;
  std::memcpy(&v, &f, 4);
  return v;
}

}  // namespace vuasm
