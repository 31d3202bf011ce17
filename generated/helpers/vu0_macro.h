#pragma once
// VU0 macro-mode arithmetic, exact forms: every lane goes through the COP1
// scalar routines, so VU0 and the FPU can never disagree on a bit. The fast
// four-lane forms fall back to these.

#include <bit>

#include "generated/helpers/fpu.h"
#include "runtime/types.h"
#include "vu/vu_regs.h"

// Operands of the full-vector forms: sources by register number.
struct Vu0VecOperands {
  const VuRegs& regs;
  const u32& fs;
  const u32& ft;
};

// Operands of the bc and q forms: the caller has already picked the scalar.
struct Vu0BcOperands {
  const VuRegs& regs;
  const u32& fs;
  const u32& scalar;
};

// Operands of the fixed-point conversions: n is 0, 4, 12 or 15.
struct Vu0CvtOperands {
  const VuRegs& regs;
  const u32& fs;
  const u32& n;
};

namespace vu0_detail {

inline constexpr u32 kLaneBit[4] = {8u, 4u, 2u, 1u};  // x, y, z, w in dest-mask order

// Results collect in a local copy and are stored only at the end, so a
// destination that is also a source is read with its old value.
template <typename LaneOp>
inline void compute(const u32 (&dst)[4], u32 dest, u32 (&out)[4], LaneOp op) {
  for (int i = 0; i < 4; ++i) out[i] = (dest & kLaneBit[i]) ? op(i) : dst[i];
}

inline void store(u32 (&to)[4], const u32 (&from)[4]) {
  for (int i = 0; i < 4; ++i) to[i] = from[i];
}

// Exact: the console's exponent 255 is an ordinary finite number in a double.
inline double to_double(u32 v) {
  const u32 e = fpu_detail::exp_of(v);
  if (e == 0) return std::bit_cast<double>(static_cast<u64>(v & fpu_detail::kSign) << 32);
  const u64 bits = (static_cast<u64>(v & fpu_detail::kSign) << 32) | (static_cast<u64>(e + 896u) << 52) |
                   (static_cast<u64>(v & fpu_detail::kFrac) << 29);
  return std::bit_cast<double>(bits);
}

}  // namespace vu0_detail

// MAC is replaced whole; status keeps bits 4-11, replaces 0-3, drops 12 and up,
// and accumulates the summaries into the sticky bits 6, 7 and 9.
inline void vu0_update_flags(VuRegs& r, const u32 (&res)[4], u32 dest) {
  u32 mac = 0;
  for (int i = 0; i < 4; ++i) {
    if (!(dest & vu0_detail::kLaneBit[i])) continue;
    const u32 v = res[i];
    const u32 bit = 3u - static_cast<u32>(i);  // x lane on the highest bit of each group
    if (fpu_detail::exp_of(v) == 0) mac |= 1u << bit;
    if (v & fpu_detail::kSign) mac |= 1u << (bit + 4);
    if ((v & fpu_detail::kMag) == fpu_detail::kMag) mac |= 1u << (bit + 12);
  }
  r.mac = mac;
  const u32 nw = ((mac & 0x000Fu) ? 1u : 0u) | ((mac & 0x00F0u) ? 2u : 0u) | ((mac & 0xF000u) ? 8u : 0u);
  r.status = (r.status & 0xFF0u) | nw;
  r.status |= nw << 6;
}

namespace vu0_detail {

template <typename LaneOp>
inline void to_vf(VuRegs& r, u32 dest, u32 fd, LaneOp op) {
  u32 res[4];
  compute(r.vf[fd & 31], dest, res, op);
  vu0_update_flags(r, res, dest);
  if ((fd & 31) != 0) store(r.vf[fd & 31], res);
}

template <typename LaneOp>
inline void to_acc(VuRegs& r, u32 dest, LaneOp op) {
  u32 res[4];
  compute(r.acc, dest, res, op);
  vu0_update_flags(r, res, dest);
  store(r.acc, res);
}

}  // namespace vu0_detail

// ---- full-vector forms ---------------------------------------------------

inline void vu0_add_exact(VuRegs& r, u32 dest, u32 fd, const Vu0VecOperands& o) {
  const u32(&s)[4] = o.regs.vf[o.fs & 31];
  const u32(&t)[4] = o.regs.vf[o.ft & 31];
  vu0_detail::to_vf(r, dest, fd, [&](int i) { return fpu_add(s[i], t[i]); });
}

inline void vu0_sub_exact(VuRegs& r, u32 dest, u32 fd, const Vu0VecOperands& o) {
  const u32(&s)[4] = o.regs.vf[o.fs & 31];
  const u32(&t)[4] = o.regs.vf[o.ft & 31];
  vu0_detail::to_vf(r, dest, fd, [&](int i) { return fpu_sub(s[i], t[i]); });
}

inline void vu0_mul_exact(VuRegs& r, u32 dest, u32 fd, const Vu0VecOperands& o) {
  const u32(&s)[4] = o.regs.vf[o.fs & 31];
  const u32(&t)[4] = o.regs.vf[o.ft & 31];
  vu0_detail::to_vf(r, dest, fd, [&](int i) { return fpu_mul(s[i], t[i]); });
}

// ---- broadcast forms writing VF[fd] ----------------------------------------

inline void vu0_add_bc_exact(VuRegs& r, u32 dest, u32 fd, const Vu0BcOperands& o) {
  const u32(&s)[4] = o.regs.vf[o.fs & 31];
  const u32 k = o.scalar;
  vu0_detail::to_vf(r, dest, fd, [&](int i) { return fpu_add(s[i], k); });
}

inline void vu0_sub_bc_exact(VuRegs& r, u32 dest, u32 fd, const Vu0BcOperands& o) {
  const u32(&s)[4] = o.regs.vf[o.fs & 31];
  const u32 k = o.scalar;
  vu0_detail::to_vf(r, dest, fd, [&](int i) { return fpu_sub(s[i], k); });
}

inline void vu0_mul_bc_exact(VuRegs& r, u32 dest, u32 fd, const Vu0BcOperands& o) {
  const u32(&s)[4] = o.regs.vf[o.fs & 31];
  const u32 k = o.scalar;
  vu0_detail::to_vf(r, dest, fd, [&](int i) { return fpu_mul(s[i], k); });
}

// The product is truncated, clamped and flushed on its own before the add.
inline void vu0_madd_bc_exact(VuRegs& r, u32 dest, u32 fd, const Vu0BcOperands& o) {
  const u32(&s)[4] = o.regs.vf[o.fs & 31];
  const u32(&a)[4] = o.regs.acc;
  const u32 k = o.scalar;
  vu0_detail::to_vf(r, dest, fd, [&](int i) { return fpu_add(a[i], fpu_mul(s[i], k)); });
}

inline void vu0_msub_bc_exact(VuRegs& r, u32 dest, u32 fd, const Vu0BcOperands& o) {
  const u32(&s)[4] = o.regs.vf[o.fs & 31];
  const u32(&a)[4] = o.regs.acc;
  const u32 k = o.scalar;
  vu0_detail::to_vf(r, dest, fd, [&](int i) { return fpu_sub(a[i], fpu_mul(s[i], k)); });
}

// ---- broadcast forms writing ACC -------------------------------------------

inline void vu0_adda_bc_exact(VuRegs& r, u32 dest, const Vu0BcOperands& o) {
  const u32(&s)[4] = o.regs.vf[o.fs & 31];
  const u32 k = o.scalar;
  vu0_detail::to_acc(r, dest, [&](int i) { return fpu_add(s[i], k); });
}

inline void vu0_mula_bc_exact(VuRegs& r, u32 dest, const Vu0BcOperands& o) {
  const u32(&s)[4] = o.regs.vf[o.fs & 31];
  const u32 k = o.scalar;
  vu0_detail::to_acc(r, dest, [&](int i) { return fpu_mul(s[i], k); });
}

inline void vu0_madda_bc_exact(VuRegs& r, u32 dest, const Vu0BcOperands& o) {
  const u32(&s)[4] = o.regs.vf[o.fs & 31];
  const u32(&a)[4] = o.regs.acc;
  const u32 k = o.scalar;
  vu0_detail::to_acc(r, dest, [&](int i) { return fpu_add(a[i], fpu_mul(s[i], k)); });
}

// ---- outer product pair: x, y, z always, w kept ----------------------------

inline void vu0_opmula(VuRegs& r, u32 fs, u32 ft) {
  const u32(&s)[4] = r.vf[fs & 31];
  const u32(&t)[4] = r.vf[ft & 31];
  const u32 p[3] = {fpu_mul(s[1], t[2]), fpu_mul(s[2], t[0]), fpu_mul(s[0], t[1])};
  vu0_detail::to_acc(r, 0xEu, [&](int i) { return p[i]; });
}

inline void vu0_opmsub(VuRegs& r, u32 fd, u32 fs, u32 ft) {
  const u32(&s)[4] = r.vf[fs & 31];
  const u32(&t)[4] = r.vf[ft & 31];
  const u32 p[3] = {fpu_sub(r.acc[0], fpu_mul(s[1], t[2])), fpu_sub(r.acc[1], fpu_mul(s[2], t[0])),
                    fpu_sub(r.acc[2], fpu_mul(s[0], t[1]))};
  vu0_detail::to_vf(r, 0xEu, fd, [&](int i) { return p[i]; });
}

// ---- Q ------------------------------------------------------------------------

// Only status bits 4 (invalid) and 5 (divide by zero) change; MAC is untouched.
inline void vu0_div(VuRegs& r, u32 dividend, u32 divisor) {
  using namespace fpu_detail;
  const u32 a = flush(dividend);
  const u32 b = flush(divisor);
  if ((b & kMag) == 0) {
    r.q = (a ^ b) | kMag;
    r.status = (r.status & ~0x10u) | 0x20u;
    return;
  }
  r.status &= ~0x30u;
  if ((a & kMag) == 0) {
    r.q = (a ^ b) & kSign;
    return;
  }
  r.q = fpu_narrow_double(vu0_detail::to_double(a) / vu0_detail::to_double(b));
}

inline void vu0_sqrt(VuRegs& r, u32 value) { r.q = fpu_sqrt(value); }

// ---- fixed-point conversions: no flags ---------------------------------------

inline void vu0_ftoi(VuRegs& r, u32 dest, u32 ft, const Vu0CvtOperands& o) {
  const u32(&s)[4] = o.regs.vf[o.fs & 31];
  const u32 n = o.n;
  u32 res[4];
  vu0_detail::compute(r.vf[ft & 31], dest, res, [&](int i) -> u32 {
    const u32 v = s[i];
    const u32 e = fpu_detail::exp_of(v);
    const u32 en = e + n;
    if (e == 0 || en < 127) return 0;
    if (en >= 158) return (v & fpu_detail::kSign) ? 0x80000000u : 0x7FFFFFFFu;
    // Below 158 the scaled exponent fits a pattern, and the FPU's truncating
    // conversion then does the rest.
    return static_cast<u32>(fpu_cvt_w((v & ~0x7F800000u) | (en << 23)));
  });
  if ((ft & 31) != 0) vu0_detail::store(r.vf[ft & 31], res);
}

inline void vu0_itof(VuRegs& r, u32 dest, u32 ft, const Vu0CvtOperands& o) {
  const u32(&s)[4] = o.regs.vf[o.fs & 31];
  // 2^-n is exact, so the narrowing is the only rounding.
  const double scale = 1.0 / static_cast<double>(u64{1} << (o.n & 31));
  u32 res[4];
  vu0_detail::compute(r.vf[ft & 31], dest, res, [&](int i) {
    return fpu_narrow_double(static_cast<double>(static_cast<i32>(s[i])) * scale);
  });
  if ((ft & 31) != 0) vu0_detail::store(r.vf[ft & 31], res);
}
