#pragma once
// What the tests of the single-precision mathematics share: the run set-up
// with marked registers and the regions a routine may store to, the fixture
// with the three units of the library, the distance in ulps, the published
// tables the cores read and the step-by-step models of the arc tangents and
// the logarithm under the console's FPU rules.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "generated/helpers/ee_ops.h"
#include "generated/helpers/fpu.h"
#include "tests/generated/common/unit_test.h"

namespace u10_math_test {

using namespace unit_test;
using U408 = kit::UnitInfo<0x408000>;

inline constexpr u32 kSqrt = 0x40A388, kSqrtNorm = 0x40A408, kSqrtRoot = 0x40A470, kKcos = 0x40A4C0, kKsin = 0x40AF68;
inline constexpr u32 kIsnan = 0x40B070, kFabs = 0x40B578, kFinite = 0x40B598, kFloor = 0x40B5C0, kFloorRet = 0x40B640;
inline constexpr u32 kFloatIsNan = 0x40B6A8, kScalbn = 0x40B6D0, kScalbnRet = 0x40B7EC, kCopysign = 0x40B830;
inline constexpr u32 kReduce = 0x409FA8, kReduceFabsRet = 0x40A10C, kReduceSplit = 0x40A2C0, kReduceZeros = 0x40A308;
inline constexpr u32 kReduceLarge = 0x40A618, kReduceLargeRet = 0x40A344;
inline constexpr u32 kCosf = 0x407640, kSinf = 0x407728, kAtanf = 0x40B2D0, kAtanfRet = 0x40B3B0;
inline constexpr u32 kSp = 0x1F0000;
// What the tests hand a routine to fill lies above the stack, where the store
// check sees every store (the 64 KB below sp are the stack it allows).
inline constexpr u32 kCallerData = kSp + 0x8000;
inline constexpr u32 kHuge = 0x7149F2CA, kTiny = 0x0DA24260, kTwoM25 = 0x33000000;
inline constexpr u32 kCond = 1u << 23;

inline u32 bits(float f) { return std::bit_cast<u32>(f); }
inline float flt(u32 b) { return std::bit_cast<float>(b); }
inline std::string hex(u64 v) {
  char b[24];
  std::snprintf(b, sizeof b, "0x%llX", static_cast<unsigned long long>(v));
  return b;
}

// One pattern of every class: zeros, subnormals, normals, the largest, the
// infinities and NaNs of the host, all-ones.
inline constexpr u32 kClasses[] = {0x00000000, 0x80000000, 0x00000001, 0x807FFFFF, 0x00800000, 0x3F800000,
                        0xBF800000, 0x12345678, 0x7F7FFFFF, 0xFF7FFFFF, 0x7F800000, 0xFF800000,
                        0x7F800001, 0xFF800001, 0x7FC00000, 0x7FFFFFFF, 0xFFFFFFFF, 0x80000001};

// Registers the routines must not touch hold marks.
constexpr u64 mark(u32 r) { return 0x5A5A000000000000ull | (u64{r} << 8) | r; }

struct In {
  u32 f12 = 0, f13 = 0;
  u64 a0 = 0;
  u32 fcr31 = 0;
};

// The stack and the caller's data above it, cleared before each run.
inline void clear_stack() { std::memset(ram(0x1E0000), 0, 0x20000); }

// Most routines of the library store only into their own frames: `writes`
// names what else the routine run may store (its output, the library's error
// word).
inline harness::Setup setup(In in, std::vector<harness::Span> writes = {}) {
  return harness::Setup{[in](EeContext& c) {
                          clear_stack();
                          for (u32 r = 1; r < 32; ++r) c.gpr[r].lo = mark(r);
                          for (u32 f = 0; f < 32; ++f) c.fpr[f] = 0x4E000000u + f;
                          c.gpr[sp].lo = kSp;
                          c.gpr[a0].lo = in.a0;
                          c.fpr[12] = in.f12;
                          c.fpr[13] = in.f13;
                          c.fcr31 = in.fcr31;
                        },
                        {{ram(0x1E0000), 0x20000}},
                        100000,
                        std::move(writes)};
}

// The library's routines call one another across its three units and no
// other unit; those a test does not build answer as recording stubs.
class Math : public UnitTest<0x404000, 0x408000, 0x40C000> {
 protected:
  static harness::Outcome run(u32 start, In in) {
    harness::Outcome o = harness::run(start, harness::Mode::plain, setup(in));
    EXPECT_TRUE(o.finished) << hex(start);
    EXPECT_TRUE(o.calls.empty()) << "no call leaves the unit";
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
    return o;
  }
  static u32 f0(u32 start, In in) { return run(start, in).ctx.fpr[0]; }
};

// Distance in units of the last place of the host's value; near zero an
// absolute bound of 2^-30 counts as close.
inline double ulps(u32 got, double want) {
  const double g = flt(got);
  const double err = std::fabs(g - want);
  if (std::fabs(want) < 0x1p-6 && err <= 0x1p-30) return 0;
  int e;
  std::frexp(want, &e);
  return err / std::ldexp(1.0, e - 24);
}

// C.LT.S under the console's ordering.
inline bool ex_lt(u32 a, u32 b) {
  EeContext c{};
  c.fpr[0] = a;
  c.fpr[1] = b;
  ee::c_lt_s(c, 0, 1);
  return ee::bc1t(c);
}

// The published single-precision tables: arc tangents of 0.5, 1, 1.5 and
// infinity in a leading and a trailing part, and the eleven coefficients.
inline constexpr float kAtanHi[4] = {4.6364760399e-01f, 7.8539812565e-01f, 9.8279368877e-01f, 1.5707962513e+00f};
inline constexpr float kAtanLo[4] = {5.0121582440e-09f, 3.7748947079e-08f, 3.4473217170e-08f, 7.5497894159e-08f};
inline constexpr float kAtanCoef[11] = {3.3333334327e-01f,  -2.0000000298e-01f, 1.4285714924e-01f, -1.1111110449e-01f,
                             9.0908870101e-02f,  -7.6918758452e-02f, 6.6610731184e-02f, -5.8335702866e-02f,
                             4.9768779427e-02f,  -3.6531571299e-02f, 1.6285819933e-02f};
inline void write_atan_tables() {
  std::memcpy(ram(0x5F4860), kAtanHi, sizeof kAtanHi);
  std::memcpy(ram(0x5F4870), kAtanLo, sizeof kAtanLo);
  std::memcpy(ram(0x5F4880), kAtanCoef, sizeof kAtanCoef);
}

inline u32 fdiv(u32 a, u32 b) {
  EeContext c{};
  fpu_div(c, 0, a, b);
  return c.fpr[0];
}

// The steps under the console's rules.
inline u32 ref_atanf(u32 x) {
  const u32 ix = x & 0x7FFFFFFF;
  const bool neg = static_cast<i32>(x) < 0;
  if (ix >= 0x50800000) {
    if (ix > 0x7F800000) return fpu_add(x, x);
    return static_cast<i32>(x) > 0 ? fpu_add(bits(kAtanHi[3]), bits(kAtanLo[3]))
                                   : fpu_sub(bits(kAtanHi[3]) ^ 0x80000000, bits(kAtanLo[3]));
  }
  int seg = -1;
  if (ix < 0x3EE00000) {
    if (ix < 0x31000000 && ex_lt(0x3F800000, fpu_add(x, kHuge))) return x;
  } else {
    x = ix;
    if (ix <= 0x3F97FFFF && ix < 0x3F300000) {
      seg = 0;
      x = fdiv(fpu_sub(fpu_add(x, x), 0x3F800000), fpu_add(0x40000000, x));
    } else if (ix <= 0x3F97FFFF) {
      seg = 1;
      x = fdiv(fpu_sub(x, 0x3F800000), fpu_add(x, 0x3F800000));
    } else if (ix < 0x401C0000) {
      seg = 2;
      x = fdiv(fpu_sub(x, 0x3FC00000), fpu_add(fpu_mul(x, 0x3FC00000), 0x3F800000));
    } else {
      seg = 3;
      x = fdiv(0xBF800000, x);
    }
  }
  const u32 z = fpu_mul(x, x), w = fpu_mul(z, z);
  const auto k = [](int i) { return bits(kAtanCoef[i]); };
  u32 odd = k(10), even = k(9);
  for (int i : {8, 6, 4, 2, 0}) odd = fpu_add(k(i), fpu_mul(w, odd));
  odd = fpu_mul(z, odd);
  for (int i : {7, 5, 3, 1}) even = fpu_add(k(i), fpu_mul(w, even));
  even = fpu_mul(w, even);
  const u32 t = fpu_add(odd, even);
  if (seg < 0) return fpu_sub(x, fpu_mul(x, t));
  const u32 u = fpu_sub(fpu_sub(fpu_mul(x, t), bits(kAtanLo[seg])), x);
  const u32 r = fpu_sub(bits(kAtanHi[seg]), u);
  return neg ? r ^ 0x80000000 : r;
}

inline constexpr u32 kAtan2 = 0x408EB8, kAtan2Word = 0x5F4324, kAtan2WordValue = 0x80000000;
inline constexpr u32 kPi = 0x40490FDA, kDelta = 0x34222168;
// The steps by the patterns, the general case through the atanf model.
inline u32 ref_atan2f(u32 y, u32 x) {
  const u32 ax = x & 0x7FFFFFFF, ay = y & 0x7FFFFFFF;
  if (ax > 0x7F800000 || ay > 0x7F800000) return fpu_add(x, y);
  if (x == 0x3F800000) return ref_atanf(y);
  const u32 m = ((static_cast<i32>(x) >> 30) & 2) | (y >> 31);
  if (ay == 0) return m < 2 ? y : m == 2 ? kPi : kPi | 0x80000000;
  const u32 half = static_cast<i32>(y) >= 0 ? 0x3FC90FDB : 0xBFC90FDB;
  if (ax == 0) return half;
  if (ax == 0x7F800000) {
    if (ay == 0x7F800000) return (m & 2 ? 0x4016CBE4u : 0x3F490FDBu) | (m & 1) << 31;
    return m == 0 ? 0 : m == 1 ? kAtan2WordValue : m == 2 ? kPi : kPi | 0x80000000;
  }
  if (ay == 0x7F800000) return half;
  const i32 k = static_cast<i32>(ay - ax) >> 23;
  u32 z;
  if (k >= 61) {
    z = 0x3FC90FDC;
  } else if (static_cast<i32>(x) < 0 && k < -60) {
    z = 0;
  } else {
    EeContext c{};
    fpu_div(c, 0, y, x);
    z = ref_atanf(c.fpr[0] & 0x7FFFFFFF);
  }
  switch (m) {
    case 0: return z;
    case 1: return z ^ 0x80000000;
    case 2: return fpu_sub(kPi, fpu_sub(z, kDelta));
    default: return fpu_sub(fpu_sub(z, kDelta), kPi);
  }
}

// The library's state record as the wrappers' tests place it: the pointer
// word, the record (its first word the error code), the error mode word, and
// the routines that report through them.
inline constexpr u32 kStatePtr = 0x4F5A8C, kState = 0x4F6000, kMode = 0x5F4848;
inline constexpr u32 kLibState = 0x40ECE0, kHook = 0x40B0A8, kDcmp = 0x40DE00;

inline constexpr u32 kFmod = 0x4091A0, kFmodZero = 0x40922C, kFmodXExp = 0x409268, kFmodYExp = 0x4092B8;
inline constexpr u32 kFmodDivide = 0x409348, kFmodNormalise = 0x409398, kFmodZeros = 0x5F4330;
inline void write_fmod_zeros() {
  wr32(kFmodZeros, 0x00000000);
  wr32(kFmodZeros + 4, 0x80000000);
}
inline harness::Setup fmod_setup(u32 x, u32 y) {
  harness::Setup s = setup({.f12 = x, .f13 = y});
  const auto init = s.init;
  s.init = [init](EeContext& c) {
    init(c);
    write_fmod_zeros();
  };
  return s;
}

inline constexpr u32 kLogf = 0x4093F0, kLogZero = 0x5F4364, kLogZeroWord = 0xFF7FFFFF;
inline constexpr u32 kLn2H = 0x3F317180, kLn2T = 0x3717F7D1;
// The steps under the console's rules, for the result bits.
inline u32 ref_logf(u32 x) {
  i32 b = static_cast<i32>(x), k = 0;
  if (b < 0x00800000) {
    if ((b & 0x7FFFFFFF) == 0) return kLogZeroWord;
    if (b < 0) {
      EeContext c{};
      fpu_div(c, 0, fpu_sub(x, x), 0);
      return c.fpr[0];
    }
    k = -25;
    x = fpu_mul(x, 0x4C000000);
    b = static_cast<i32>(x);
  }
  if (b >= 0x7F800000) return fpu_add(x, x);
  k += (b >> 23) - 127;
  b &= 0x007FFFFF;
  const i32 i = (b + 0x4AFB20) & 0x00800000;
  x = static_cast<u32>(b | (i ^ 0x3F800000));
  k += i >> 23;
  const u32 f = fpu_sub(x, 0x3F800000), kf = fpu_cvt_s(k);
  const auto mul = fpu_mul;
  const auto add = fpu_add;
  const auto sub = fpu_sub;
  if (((b + 15) & 0x007FFFF0) == 0) {
    if ((f & 0x7F800000) == 0) return k == 0 ? 0 : add(mul(kf, kLn2H), mul(kf, kLn2T));
    const u32 r = mul(mul(f, f), sub(0x3F000000, mul(f, 0x3EAAAAAB)));
    return k == 0 ? sub(f, r) : sub(mul(kf, kLn2H), sub(sub(r, mul(kf, kLn2T)), f));
  }
  EeContext c{};
  fpu_div(c, 0, f, add(0x40000000, f));
  const u32 s = c.fpr[0], z = mul(s, s), w = mul(z, z);
  const i32 ii = b - 0x30A3D0, jj = 0x35C288 - b;
  const u32 a = mul(w, add(0x3ECCCCCD, mul(w, add(0x3E638E29, mul(w, 0x3E1CD04F)))));
  const u32 bb = mul(z, add(0x3F2AAAAB, mul(w, add(0x3E924925, mul(w, add(0x3E3A3325, mul(w, 0x3E178897)))))));
  const u32 r = add(bb, a);
  if ((ii | jj) > 0) {
    const u32 h = mul(mul(f, 0x3F000000), f), u = add(h, r);
    return k == 0 ? sub(f, sub(h, mul(s, u))) : sub(mul(kf, kLn2H), sub(sub(h, add(mul(s, u), mul(kf, kLn2T))), f));
  }
  const u32 v = sub(f, r);
  return k == 0 ? sub(f, mul(s, v)) : sub(mul(kf, kLn2H), sub(sub(mul(s, v), mul(kf, kLn2T)), f));
}
inline harness::Setup log_setup(u32 x) {
  harness::Setup s = setup({.f12 = x});
  const auto init = s.init;
  s.init = [init](EeContext& c) {
    init(c);
    wr32(kLogZero, kLogZeroWord);
  };
  return s;
}

}  // namespace u10_math_test
