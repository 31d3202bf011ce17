#pragma once
// The guest's register names, for units written as guest instructions.
#include "runtime/ee_context.h"
#include "runtime/types.h"

namespace ee_regs {

enum : u32 {
  zero = 0, at, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7,
  s0, s1, s2, s3, s4, s5, s6, s7, t8, t9, k0, k1, gp, sp, fp, ra,
};

// The low doubleword of a register, as ordinary instructions see it.
inline u64 R(const EeContext& c, u32 r) { return c.gpr[r].lo; }

}  // namespace ee_regs
