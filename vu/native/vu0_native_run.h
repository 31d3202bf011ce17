#pragma once
// What every native VU0 program shares around its arithmetic: the start of a
// run, counting by per-path constants, the exit, and the squaring loop.
//
// Counting: a pair is one step and one clock unit, the clock advanced before
// the pair works; stall distances are constants of the image. Steps and t
// may be moved by whole stretches, but every flag write and read must see
// the exact per-pair t (MAC/status) or t + stalls (clip).
//
// Branches: a branch right after FCEQ, FCAND, FCOR, FSEQ, FSAND, FSOR, FMEQ,
// FMAND, FMOR, FCGET, BAL, JALR or an I-bit pair compares the VI value that
// pair just wrote; after any other lower operation (IADDIU, ISUBIU, IAND,
// ILW...) it compares the value from before it. The delay slot runs on both
// outcomes, before the host jump.
#include <cassert>

#include "vu/native/vu0_native.h"
#include "vu/native/vu0_native_arith.h"
#include "vu/vu_regs.h"
#include "vu/vu_start.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

// The host's default MXCSR: round to nearest, every exception masked,
// denormals kept. The AVX2/FMA fast path relies on it (its callers assert
// it before a run); the wide builds set their own mode (Vu0WideFpScope).
inline bool vu0_native_mxcsr_default() {
#if defined(__x86_64__) || defined(_M_X64)
  return (_mm_getcsr() & ~0x3Fu) == 0x1F80u;
#else
  return true;
#endif
}

// A fresh run on `regs`: counts at their start, rings seeded from MAC,
// status and clip, nothing pending.
inline void vu0_native_begin(Vu0NativeState& s, const VuRegs& regs) {
  s.steps = 0;
  s.t = 16;
  s.stalls = 0;
  vu0_native_seed_rings(s.mac, s.clip, regs);
  s.flags = VuPendingFlags{{0, 0, 0, 0}, 0, 0, 0};
  s.sticky = VuFlagAggregates{};
  s.q = VuPendingQ{0, false};
}

// A straight stretch of `pairs` pairs with `stalls` stall cycles in all.
inline void vu0_native_advance(Vu0NativeState& s, u32 pairs, u32 stalls = 0) {
  s.steps += pairs;
  s.t += pairs;
  s.stalls += stalls;
}

// Where paths join: the incoming path's constants.
inline void vu0_native_join(Vu0NativeState& s, u64 steps, u32 t, u32 stalls) {
  s.steps = steps;
  s.t = t;
  s.stalls = stalls;
}

// Time of a clip write or read.
inline u32 vu0_native_clip_time(const Vu0NativeState& s) { return s.t + s.stalls; }

// Deferred flags of a flag-setting instruction.
inline void vu0_native_defer(Vu0NativeState& s, const u32* value, u32 mask) {
  vu0_native_defer_flags(s.flags, s.sticky, value, mask);
}

// The end after the E pair's delay slot: commit flags, commit Q, add the
// last stretch (`last_pairs` of them, the E pair and its delay slot
// included), TPC = E address + 16, then the result record.
inline void vu0_native_exit(Vu0NativeState& s, VuRegs& regs, VuRunResult& out, u32 e_addr, u32 last_pairs = 2) {
  vu0_native_fold_sticky(s.flags, s.sticky);
  vu0_native_commit_flags(&regs, &s.flags);
  vu0_native_commit_q(regs, s.q);
  vu0_native_advance(s, last_pairs);
  regs.tpc = e_addr + 16;
  out.steps = s.steps;
  out.t = s.t;
  out.stalls = s.stalls;
}

// The counted squaring loop from its guard on (the guard and its delay slot
// are the caller's ordinary pairs): `vi09` iterations of
//   MUL.x VF24, VF24, VF24 with ISUBIU VI09, VI09, 1; NOP; IBNE VI09; NOP.
// VF24.x and VI09 live in locals and reach `regs` once, at the end (VI09 is
// then 0). Each square is deferred: no ring entry, the latest square
// pending under mask x, every square in the sticky aggregates. Adds 4 steps
// and 4 clock units per iteration, no stall.
inline void vu0_native_square_loop(Vu0NativeState& s, VuRegs& regs, u16 vi09) {
  const u32 k = vi09;
  regs.vi[9] = 0;
  if (k == 0) return;
  u32 x = regs.vf[24][0];
  u32 min_exp = 0xFFFFFFFFu, bits_or = 0, max_mag = 0;
  auto gather = [&](u32 y) {
    const u32 e = vu0n::exp_field(y);
    min_exp = e < min_exp ? e : min_exp;
    bits_or |= y;
    max_mag = (y & vu0n::kMag) > max_mag ? (y & vu0n::kMag) : max_mag;
  };
  u32 n = 0;
  // While the squares stay in range, significand and exponent are kept
  // apart so that a pass is one multiply and one shift on the chain. A
  // square is never negative, and only +-1.0 squares to 1.0.
  if (vu0n::exp_field(x) != 0) {
    u64 sig = (x & 0x7FFFFFu) | 0x800000u;
    u32 e = vu0n::exp_field(x);
    while (n < k) {
      const u64 p = sig * sig;
      const u32 c = static_cast<u32>(p >> 47);
      const u32 ne = 2 * e + c - 127;  // wraps below 1
      if (ne - 1 > 254) break;         // clamp or zero: the general rule below
      sig = p >> (23 + c);
      e = ne;
      x = (e << 23) | (static_cast<u32>(sig) & 0x7FFFFFu);
      gather(x);
      ++n;
      if (x == 0x3F800000u) break;
    }
  }
  // The rest: the general multiply until a square reproduces its operand,
  // which then repeats forever and adds nothing new to the aggregates.
  for (; n < k; ++n) {
    const u32 y = vu0n::mul(x, x);
    gather(y);
    if (y == x) break;
    x = y;
  }
  const u32 value[4] = {x, 0, 0, 0};
  vu0_native_defer(s, value, 8);
  VuFlagAggregates& a = s.sticky;
  a.min_exp = min_exp < a.min_exp ? min_exp : a.min_exp;
  a.bits_or |= bits_or;
  a.max_mag = max_mag > a.max_mag ? max_mag : a.max_mag;
  regs.vf[24][0] = x;
  vu0_native_advance(s, 4 * k);
}
