#pragma once
#include <cstddef>
#include <type_traits>

#include "runtime/types.h"
#include "vu/vu_regs.h"

// One 128-bit EE register: the ordinary MIPS register in `lo`, the upper half
// used by the multimedia instructions and 128-bit loads and stores in `hi`.
struct alignas(16) Reg128 {
  u64 lo;
  u64 hi;
};

// The whole architectural state of the EE. Translated units address its fields
// by constant offsets and the save state stores it verbatim.
struct alignas(16) EeContext {
  Reg128 gpr[32];
  Reg128 hi;  // HI, HI1
  Reg128 lo;  // LO, LO1
  u32 sa;
  u32 pc;  // bit 0: unwind request; 0x1000 host-call return; 0x1010 idle
  i32 budget;
  u32 module_base;
  u32 fpr[32];
  u32 acc;
  u32 fcr31;
  u8 reserved[8];
  VuRegs vu0;
  u32 cop0[32];
};

static_assert(std::is_standard_layout_v<EeContext>);
static_assert(sizeof(EeContext) == 1440);
static_assert(alignof(EeContext) == 16);
static_assert(offsetof(EeContext, gpr) == 0x000);
static_assert(offsetof(EeContext, hi) == 0x200);
static_assert(offsetof(EeContext, lo) == 0x210);
static_assert(offsetof(EeContext, sa) == 0x220);
static_assert(offsetof(EeContext, pc) == 0x224);
static_assert(offsetof(EeContext, budget) == 0x228);
static_assert(offsetof(EeContext, module_base) == 0x22C);
static_assert(offsetof(EeContext, fpr) == 0x230);
static_assert(offsetof(EeContext, acc) == 0x2B0);
static_assert(offsetof(EeContext, fcr31) == 0x2B4);
static_assert(offsetof(EeContext, reserved) == 0x2B8);
static_assert(offsetof(EeContext, vu0) == 0x2C0);
static_assert(offsetof(EeContext, cop0) == 0x520);

// What a guest thread switch saves and restores. Budget, module base, VU0 and
// COP0 stay in the live context, shared by every thread.
struct EeThreadContext {
  Reg128 gpr[32];
  Reg128 hi;
  Reg128 lo;
  u32 sa;
  u32 pc;
  u32 fpr[32];
  u32 acc;
  u32 fcr31;
};

static_assert(std::is_standard_layout_v<EeThreadContext>);
static_assert(sizeof(EeThreadContext) == 688);

namespace ps2 {

// The one live context of the run.
extern EeContext live_context;

void ee_context_to_thread(const EeContext& live, EeThreadContext& thread);
void ee_context_from_thread(EeContext& live, const EeThreadContext& thread);

}  // namespace ps2
