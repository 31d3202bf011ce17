#pragma once
#include "runtime/ee_context.h"
#include "runtime/types.h"

// Coprocessor control call-outs of translated code. Each works on the live
// context passed first; register numbers are taken as the instruction encodes them.

// COP0 register numbers with a meaning of their own; the rest are plain storage.
inline constexpr u32 kCop0Count = 9;
inline constexpr u32 kCop0Status = 12;
inline constexpr u32 kCop0Epc = 14;
inline constexpr u32 kCop0PrId = 15;
inline constexpr u32 kCop0ErrorEpc = 30;

inline constexpr u32 kPrIdValue = 0x2E20;
inline constexpr u32 kFcr0Value = 0x2E30;

inline constexpr u32 kStatusExl = 1u << 1;
inline constexpr u32 kStatusErl = 1u << 2;
inline constexpr u32 kStatusEie = 1u << 16;

// `select` (the sel field of MFC0) is ignored.
u32 ee_mfc0(EeContext& ctx, u32 reg, u32 select);
void ee_mtc0(EeContext& ctx, u32 reg, u32 value);
// Returns the pc to go on at.
u32 ee_eret(EeContext& ctx);
// EI passes true, DI false.
void ee_set_eie(EeContext& ctx, bool enable);

u32 fpu_cfc1(EeContext& ctx, u32 reg);
void fpu_ctc1(EeContext& ctx, u32 reg, u32 value);

u32 vu0_cfc2(EeContext& ctx, u32 reg);
void vu0_ctc2(EeContext& ctx, u32 reg, u32 value);

// The COP2 interlock: nothing to wait for, VU0 macro work finishes inline.
void cop2_wait(EeContext& ctx);
// SYSCALL: the pc already holds the instruction's address + 4; a thread
// switch or an exit changes it, and translated code then unwinds.
void ee_syscall(EeContext& ctx, u32 syscall_pc);

// BC0T/BC0F condition.
bool cpcond0(EeContext& ctx);
