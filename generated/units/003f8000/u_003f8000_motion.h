#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3F8000: motion compensation, 0x3FA560-0x3FBFFF.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003F8000_MOTION(X)                                  \
  X(0x3FA560, 0x3FA890) /* prepare a macroblock's record */         \
  X(0x3FA890, 0x3FAF58) /* build the prediction list */           \
  X(0x3FAF58, 0x3FB380) /* add one prediction */                    \
  X(0x3FB380, 0x3FB530) /* finish a record and store it */          \
  X(0x3FB530, 0x3FB5A8) /* luma, full-pel, write */                  \
  X(0x3FB5A8, 0x3FB640) /* chroma, full-pel, write */                \
  X(0x3FB640, 0x3FB6F8) /* luma, vertical half, write */             \
  X(0x3FB6F8, 0x3FB7C8) /* chroma, vertical half, write */           \
  X(0x3FB7C8, 0x3FB878) /* luma, horizontal half, write */           \
  X(0x3FB878, 0x3FB930) /* chroma, horizontal half, write */         \
  X(0x3FB930, 0x3FBA28) /* luma, both halves, write */               \
  X(0x3FBA28, 0x3FBB28) /* chroma, both halves, write */             \
  X(0x3FBB28, 0x3FBBD0) /* luma, full-pel, average */                \
  X(0x3FBBD0, 0x3FBC80) /* chroma, full-pel, average */              \
  X(0x3FBC80, 0x3FBD68) /* luma, vertical half, average */           \
  X(0x3FBD68, 0x3FBE50) /* chroma, vertical half, average */         \
  X(0x3FBE50, 0x3FBF30) /* luma, horizontal half, average */         \
  X(0x3FBF30, 0x3FC000) /* chroma, horizontal half, average */

// ---- the prediction kernels' common body ---------------------------------------
// Shared by the sixteen kernels of units 0x3F8000 and 0x3FC000; included by
// both unit files after the guest instruction helpers.
//
// A kernel takes a0 = a prediction part: +0x00 destination, +0x04 offset,
// +0x08 rows from the upper macroblock pair, +0x0C rows from the lower one,
// +0x10 source stride, +0x14 left source, +0x18 right source.
// Registers: t0 left, t1 right, t2 destination, t3 rows, a3 the rows still
// to do in the lower pair, t4 stride, t5 2 x stride (the buffer's rows are
// halfwords), t6 the rounding lanes, v1 (luma) or a2 (chroma) the offset,
// a1/a2 (luma) or a1 (chroma) the previous row of the vertical kernels,
// v1 (chroma) the plane (0 Cb, 1 Cr); t7-t9 and v0 scratch.
#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"
#include "generated/helpers/mmi.h"

namespace mc_mmi {

using namespace ee_regs;

// The MMI forms in register terms; r0 is never written.
inline void pextlb(EeContext& c, u32 rd, u32 rs, u32 rt) {
  Reg128 o;
  mmi_pextlb(&o, &c.gpr[rs], &c.gpr[rt]);
  ee::wr128(c, rd, o.lo, o.hi);
}
inline void pextub(EeContext& c, u32 rd, u32 rs, u32 rt) {
  Reg128 o;
  mmi_pextub(&o, &c.gpr[rs], &c.gpr[rt]);
  ee::wr128(c, rd, o.lo, o.hi);
}
inline void psrlh(EeContext& c, u32 rd, u32 rt, u32 sa) {
  Reg128 o;
  mmi_psrlh(&o, &c.gpr[rt], sa);
  ee::wr128(c, rd, o.lo, o.hi);
}
inline void psllh(EeContext& c, u32 rd, u32 rt, u32 sa) {
  Reg128 o;
  mmi_psllh(&o, &c.gpr[rt], sa);
  ee::wr128(c, rd, o.lo, o.hi);
}

// Interpolation kinds, in the kernel tables' order.
enum Kind : int { kFull = 0, kVert = 1, kHorz = 2, kBoth = 3 };
constexpr bool vert(int k) { return k == kVert || k == kBoth; }
constexpr bool horz(int k) { return k == kHorz || k == kBoth; }

// Lanes of 1 (or 2 for both halves), from all-ones.
template <int K>
inline void rounding(EeContext& c) {
  if constexpr (K != kFull) {
    ee::pnor(c, t6, zero, zero);
    psrlh(c, t6, t6, 15);
    if constexpr (K == kBoth) psllh(c, t6, t6, 1);
  }
}

// (a + b + r) >> s, lanewise, into rd.
inline void mean(EeContext& c, u32 rd, u32 a, u32 b, u32 s) {
  ee::paddh(c, rd, a, b);
  ee::paddh(c, rd, rd, t6);
  psrlh(c, rd, rd, s);
}

// Averages the new lanes into the quadword at t2 + off: the sum gains 1
// only where it is positive as a signed halfword.
inline void average_into(EeContext& c, u32 nw, u32 x, u32 y, i32 off) {
  ee::lq(c, x, t2, off);
  ee::paddh(c, x, x, nw);
  ee::pcgth(c, y, x, zero);
  psrlh(c, y, y, 15);
  ee::paddh(c, x, x, y);
  psrlh(c, x, x, 1);
  ee::sq(c, x, t2, off);
}

// ---- luma: 16 samples a row, from the left and right quadwords ----

// Low bytes of t9 = samples X .. X+15; with H, v0 = X+1 .. X+16.
template <int K>
inline void y_window(EeContext& c) {
  ee::lq(c, t7, t0, 0);
  ee::lq(c, t8, t1, 0);
  if constexpr (horz(K)) ee::mtsab(c, v1, 0);
  ee::qfsrv(c, t9, t8, t7);
  if constexpr (horz(K)) {
    ee::qfsrv(c, v0, t7, t8);  // right[X] to byte 0
    ee::mtsab(c, zero, 1);
    ee::qfsrv(c, v0, v0, t9);
  }
}

// The row's samples (K full or vertical) or horizontal sums (K both) or
// horizontal means (K horizontal) in t7 (0-7) and t8 (8-15).
template <int K>
inline void y_samples(EeContext& c) {
  y_window<K>(c);
  pextlb(c, t7, zero, t9);
  pextub(c, t8, zero, t9);
  if constexpr (horz(K)) {
    pextlb(c, t9, zero, v0);
    pextub(c, v0, zero, v0);
    if constexpr (K == kBoth) {
      ee::paddh(c, t7, t7, t9);
      ee::paddh(c, t8, t8, v0);
    } else {
      mean(c, t7, t7, t9, 1);
      mean(c, t8, t8, v0, 1);
    }
  }
}

template <int K>
inline void y_setup(EeContext& c) {
  ee::lw(c, t0, a0, 0x14);
  ee::lw(c, t1, a0, 0x18);
  ee::lw(c, t2, a0, 0x00);
  ee::lw(c, v1, a0, 0x04);
  ee::lw(c, t4, a0, 0x10);
  ee::lw(c, t3, a0, 0x08);
  ee::lw(c, a3, a0, 0x0C);
  ee::sll(c, t5, t4, 1);
  ee::mtsab(c, v1, 0);
  rounding<K>(c);
  if constexpr (vert(K)) {
    y_samples<K>(c);
    ee::por(c, a1, t7, zero);
    ee::por(c, a2, t8, zero);
  }
}

// One output row, then the destination (and, but for the vertical kernels,
// which advance first, the sources) moves on.
template <int K, bool Avg>
inline void y_row(EeContext& c) {
  u32 lo = t7, hi = t8, x = t9, y = v0;
  if constexpr (vert(K)) {
    ee::addu(c, t0, t0, t4);
    ee::addu(c, t1, t1, t4);
    y_samples<K>(c);
    mean(c, t9, a1, t7, K == kBoth ? 2 : 1);
    mean(c, v0, a2, t8, K == kBoth ? 2 : 1);
    ee::por(c, a1, t7, zero);
    ee::por(c, a2, t8, zero);
    lo = t9, hi = v0, x = t7, y = t8;
  } else {
    y_samples<K>(c);
  }
  if constexpr (Avg) {
    average_into(c, lo, x, y, 0);
    average_into(c, hi, x, y, 16);
  } else {
    ee::sq(c, lo, t2, 0);
    ee::sq(c, hi, t2, 16);
  }
  ee::addu(c, t2, t2, t5);
  if constexpr (!vert(K)) {
    ee::addu(c, t0, t0, t4);
    ee::addu(c, t1, t1, t4);
  }
}

// ---- chroma: 8 samples a row, from the left and right doublewords ----

template <int K>
inline void c_samples(EeContext& c) {
  ee::ld(c, t7, t0, 0);
  ee::ld(c, t8, t1, 0);
  ee::pcpyld(c, t9, t8, t7);
  ee::mtsab(c, a2, 0);
  ee::qfsrv(c, t9, zero, t9);
  if constexpr (horz(K)) {
    ee::mtsab(c, zero, 1);
    ee::qfsrv(c, v0, zero, t9);
    pextlb(c, t8, zero, v0);
  }
  pextlb(c, t7, zero, t9);
  if constexpr (K == kBoth) ee::paddh(c, t7, t7, t8);
  if constexpr (K == kHorz) mean(c, t7, t7, t8, 1);
}

template <int K>
inline void c_setup(EeContext& c) {
  ee::lw(c, t0, a0, 0x14);
  ee::lw(c, t1, a0, 0x18);
  ee::lw(c, t2, a0, 0x00);
  ee::lw(c, a2, a0, 0x04);
  ee::lw(c, t4, a0, 0x10);
  ee::sll(c, t5, t4, 1);
  ee::addu(c, v1, zero, zero);
  rounding<K>(c);
}

// Pass head: the rows of both pairs; the vertical kernels read the plane's first row.
template <int K>
inline void c_pass(EeContext& c) {
  ee::lw(c, t3, a0, 0x08);
  ee::lw(c, a3, a0, 0x0C);
  if constexpr (vert(K)) {
    c_samples<K>(c);
    ee::por(c, a1, t7, zero);
  }
}

template <int K, bool Avg>
inline void c_row(EeContext& c) {
  u32 nw = t7, x = t8, y = t9;
  if constexpr (vert(K)) {
    ee::addu(c, t0, t0, t4);
    ee::addu(c, t1, t1, t4);
    c_samples<K>(c);
    mean(c, t9, a1, t7, K == kBoth ? 2 : 1);
    ee::por(c, a1, t7, zero);
    nw = t9, x = t7, y = t8;
  } else {
    c_samples<K>(c);
  }
  if constexpr (Avg) {
    average_into(c, nw, x, y, 0);
  } else {
    ee::sq(c, nw, t2, 0);
  }
  ee::addu(c, t2, t2, t5);
  if constexpr (!vert(K)) {
    ee::addu(c, t0, t0, t4);
    ee::addu(c, t1, t1, t4);
  }
}

}  // namespace mc_mmi

// A luma kernel: start S, row loop L, the lower pair AFTER, return RET (E - 8), end E. The loop tests its count at the
// head, so a part with no rows in the upper pair goes straight to the lower.
#define MC_Y_KERNEL(S, L, AFTER, RET, E, K, AVG)                                          \
  TU_ROUTINE(S)                                                               \
    TU_ENTRY(S)                                                               \
      mc_mmi::y_setup<K>(c);                                                  \
    TU_ENTRY(L)                                                               \
    TU_B(L, static_cast<i32>(R(c, t3)) <= 0, AFTER, )                    \
      mc_mmi::y_row<K, AVG>(c);                                               \
    TU_B((AFTER) - 8, true, L, ee::addiu(c, t3, t3, -1))                       \
    TU_LABEL(AFTER)                                                      \
    TU_B(AFTER, R(c, a3) == 0, RET, ee::addu(c, t3, a3, zero))       \
      ee::addu(c, a3, zero, zero);                                            \
      ee::addiu(c, t0, t0, 0x80);                                             \
    TU_B((RET) - 8, true, L, ee::addiu(c, t1, t1, 0x80))                     \
    TU_LABEL(RET)                                                         \
    TU_JR_RA(RET, )                                                       \
  TU_ROUTINE_END

// A chroma kernel: start S, pass head P, row loop L, the lower pair AFTER,
// the next plane PLANE, return RET, end E; Cb, then Cr
// 0x40 further in the sources and 0x80 in the destination.
#define MC_C_KERNEL(S, P, L, AFTER, PLANE, RET, E, K, AVG)                                       \
  TU_ROUTINE(S)                                                               \
    TU_ENTRY(S)                                                               \
      mc_mmi::c_setup<K>(c);                                                  \
    TU_ENTRY(P)                                                               \
      mc_mmi::c_pass<K>(c);                                                   \
    TU_ENTRY(L)                                                               \
    TU_B(L, static_cast<i32>(R(c, t3)) <= 0, AFTER, )                    \
      mc_mmi::c_row<K, AVG>(c);                                               \
    TU_B((AFTER) - 8, true, L, ee::addiu(c, t3, t3, -1))                       \
    TU_LABEL(AFTER)                                                      \
    TU_B(AFTER, R(c, a3) == 0, PLANE, ee::addu(c, t3, a3, zero))    \
      ee::addu(c, a3, zero, zero);                                            \
      ee::addiu(c, t0, t0, 0x140);                                            \
    TU_B((PLANE) - 8, true, L, ee::addiu(c, t1, t1, 0x140))                    \
    TU_LABEL(PLANE)                                                      \
    TU_B(PLANE, R(c, v1) != 0, RET, ee::addiu(c, v1, zero, 1))       \
      ee::lw(c, t0, a0, 0x14);                                                \
      ee::lw(c, t1, a0, 0x18);                                                \
      ee::lw(c, t2, a0, 0x00);                                                \
      ee::addiu(c, t0, t0, 0x40);                                             \
      ee::addiu(c, t1, t1, 0x40);                                             \
    TU_B((RET) - 8, true, P, ee::addiu(c, t2, t2, 0x80))                     \
    TU_LABEL(RET)                                                         \
    TU_JR_RA(RET, )                                                       \
  TU_ROUTINE_END
