// The power core of unit 0x408000 and the power function with its error
// reports, which runs from unit 0x404000 into unit 0x408000 and back. The
// core step by step under the console's FPU rules (a model on the patterns,
// bit for bit over the special arguments and a seeded sweep), close to the
// host's powf on ordinary arguments with the published tables as fixtures,
// its costs and registers, the three harness modes and its entries. The
// wrapper in every error mode over every case, on the soft double routines
// of unit 0x40C000 as written: the value, the error word, the record on its
// frame, the calls it made, the stores it may make and the charges of its
// own words.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/generated/common/soft_double_support.h"
#include "tests/generated/common/single_math.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace u10_math_test;
using U404 = kit::UnitInfo<0x404000>;

constexpr u32 kPowCore = 0x409718, kPowSqrtRet = 0x409894, kPowFabsRet = 0x4098A4, kPowHuge = 0x409970;
constexpr u32 kPowScalbnRet = 0x409F64;
constexpr u32 kOne = 0x3F800000, kTwo = 0x40000000, kHalf = 0x3F000000, kInf = 0x7F800000;
constexpr u32 kPowMargin = 0x3338AA3C;

// The game's tables as fixtures: the published bases 1 and 1.5 and log2 1.5
// in a head and a tail; the float returned for a huge |y| is the exponent-0xFF
// pattern, so that the wrapper sees it as an overflow.
constexpr u32 kBaseTable = 0x5F4368, kLog2HiTable = 0x5F4370, kLog2LoTable = 0x5F4378, kHugeWord = 0x5F43EC;
constexpr u32 kBase[2] = {0x3F800000, 0x3FC00000};
constexpr u32 kLog2Hi[2] = {0x00000000, 0x3F15C000};
constexpr u32 kLog2Lo[2] = {0x00000000, 0x35D1CFDC};
constexpr u32 kHugeValue = 0x7F800000;

void write_pow_tables() {
  for (u32 k = 0; k < 2; ++k) {
    wr32(kBaseTable + 4 * k, kBase[k]);
    wr32(kLog2HiTable + 4 * k, kLog2Hi[k]);
    wr32(kLog2LoTable + 4 * k, kLog2Lo[k]);
  }
  wr32(kHugeWord, kHugeValue);
}

harness::Setup pow_setup(u32 x, u32 y) {
  harness::Setup s = setup({.f12 = x, .f13 = y});
  const auto init = s.init;
  s.init = [init](EeContext& c) {
    init(c);
    write_pow_tables();
  };
  return s;
}

// ---- the core's steps as a model on the patterns ---------------------------------------------------

u32 h12(u32 v) { return v & 0xFFFFF000u; }
bool ex_le(u32 a, u32 b) {
  EeContext c{};
  c.fpr[0] = a;
  c.fpr[1] = b;
  ee::c_le_s(c, 0, 1);
  return ee::bc1t(c);
}

// Where the model ends: a value, the square root of x, or z scaled by 2^n
// through scalbnf and then multiplied by the sign.
struct PowRef {
  enum Kind { value, sqrt_of_x, scaled } kind = value;
  u32 v = 0;    // the result, or the z handed to scalbnf
  i32 n = 0;    // scalbnf's count
  u32 sgn = 0;  // the sign factor after scalbnf
  u32 j = 0;    // the pattern of y log2|x|, where the range test ran
};

PowRef ref_powf(u32 x, u32 y) {
  const auto add = fpu_add;
  const auto sub = fpu_sub;
  const auto mul = fpu_mul;
  const i32 hx = static_cast<i32>(x), hy = static_cast<i32>(y);
  const u32 ix = x & 0x7FFFFFFF, iy = y & 0x7FFFFFFF;
  if (iy == 0) return {.v = kOne};
  if (ix > kInf || iy > kInf) return {.v = add(x, y)};
  int yk = 0;
  if (hx < 0) {
    if (iy >= 0x4B800000) {
      yk = 2;
    } else if (iy >= 0x3F800000) {
      const u32 sh = 150 - (iy >> 23), m = iy >> sh;
      if ((m << sh) == iy) yk = 2 - static_cast<int>(m & 1);
    }
  }
  if (iy == kInf) {
    if (ix == kOne) return {.v = sub(y, y)};
    if (ix > kOne) return {.v = hy >= 0 ? y : 0};
    return {.v = hy < 0 ? kInf : 0};
  }
  if (iy == kOne) return {.v = hy < 0 ? fdiv(kOne, x) : x};
  if (y == kTwo) return {.v = mul(x, x)};
  if (y == kHalf && hx >= 0) return {.kind = PowRef::sqrt_of_x};
  if (ix == kInf || ix == 0 || ix == kOne) {
    u32 z = ix;
    if (hy < 0) z = fdiv(kOne, z);
    if (hx >= 0) return {.v = z};
    if (ix == kOne && yk == 0) {
      const u32 d = sub(z, z);
      return {.v = fdiv(d, d)};
    }
    return {.v = yk == 1 ? z ^ 0x80000000u : z};
  }
  if (hx < 0 && yk == 0) return {.v = fdiv(sub(x, x), sub(x, x))};
  u32 lg_hi, lg_lo;
  if (iy > 0x4D000000) {
    if (ix < 0x3F7FFFF8) return {.v = hy < 0 ? kHugeValue : 0};
    if (ix > 0x3F800007) return {.v = hy > 0 ? kHugeValue : 0};
    const u32 t = sub(ix, kOne);
    const u32 w = mul(mul(t, t), sub(kHalf, mul(t, sub(0x3EAAAAAB, mul(t, 0x3E800000)))));
    const u32 u = mul(t, 0x3FB8AA00), v = sub(mul(t, 0x36ECA570), mul(w, 0x3FB8AA3B));
    lg_hi = h12(add(u, v));
    lg_lo = sub(v, sub(lg_hi, u));
  } else {
    i32 n = -127;
    u32 i = ix;
    if (i <= 0x7FFFFF) {
      i = mul(ix, 0x4B800000);
      n = -151;
    }
    n += static_cast<i32>(i >> 23);
    const u32 j = i & 0x7FFFFF;
    i = j | 0x3F800000;
    u32 k = 0;
    if (j <= 0x1CC471) {
      k = 0;
    } else if (j < 0x5DB3D7) {
      k = 1;
    } else {
      i -= 0x800000;
      n += 1;
    }
    const u32 ax = i, b = kBase[k];
    const u32 u = sub(ax, b), v = fdiv(kOne, add(ax, b)), ratio = mul(u, v), rh = h12(ratio);
    u32 th = ((i >> 1) | 0x20000000) + 0x40000 + (k << 21);
    u32 tl = sub(ax, sub(th, b));
    const u32 rl = mul(v, sub(sub(u, mul(rh, th)), mul(rh, tl)));
    u32 r2 = mul(ratio, ratio);
    u32 r = mul(r2, 0x3E53F142);
    for (u32 coef : {0x3E6C3255u, 0x3E8BA305u, 0x3EAAAAABu, 0x3EDB6DB7u}) r = mul(r2, add(coef, r));
    r = mul(mul(r2, r2), add(0x3F19999A, r));
    r = add(r, mul(rl, add(rh, ratio)));
    r2 = mul(rh, rh);
    th = h12(add(add(r2, 0x40400000), r));
    tl = sub(r, sub(sub(th, 0x40400000), r2));
    const u32 pu = mul(rh, th), pv = add(mul(rl, th), mul(tl, ratio));
    const u32 ph = h12(add(pu, pv)), pl = sub(pv, sub(ph, pu));
    const u32 zh = mul(ph, 0x3F763800);
    const u32 zl = add(add(mul(ph, 0x369DC3A0), mul(pl, 0x3F76384F)), kLog2Lo[k]);
    const u32 t = fpu_cvt_s(n);
    lg_hi = h12(add(add(add(zh, zl), kLog2Hi[k]), t));
    lg_lo = sub(zl, sub(sub(sub(lg_hi, t), kLog2Hi[k]), zh));
  }
  const u32 sgn = hx < 0 && yk == 1 ? 0xBF800000 : kOne;
  const u32 y1 = h12(y);
  const u32 pl = add(mul(sub(y, y1), lg_hi), mul(y, lg_lo));
  u32 ph = mul(y1, lg_hi);
  u32 z = add(pl, ph);
  const i32 j = static_cast<i32>(z);
  const u32 over = mul(mul(sgn, kHuge), kHuge), under = mul(mul(sgn, kTiny), kTiny);
  if (j > 0x43000000) return {.v = over, .j = z};
  if (j == 0x43000000 && ex_lt(sub(z, ph), add(pl, kPowMargin))) return {.v = over, .j = z};
  if ((j & 0x7FFFFFFF) > 0x43160000) return {.v = under, .j = z};
  if (static_cast<u32>(j) == 0xC3160000 && ex_le(pl, sub(z, ph))) return {.v = under, .j = z};
  i32 n = 0;
  const u32 i = static_cast<u32>(j) & 0x7FFFFFFF;
  if (i > 0x3F000000) {
    u32 m = static_cast<u32>(j) + (0x800000u >> (((i >> 23) + 2) & 31));
    const i32 k = static_cast<i32>((m & 0x7FFFFFFF) >> 23) - 127;
    const u32 t = m & static_cast<u32>(static_cast<i32>(0xFF800000) >> (k & 31));
    ph = sub(ph, t);
    m = ((m & 0x7FFFFF) | 0x800000) >> ((23 - k) & 31);
    n = j < 0 ? -static_cast<i32>(m) : static_cast<i32>(m);
  }
  const u32 t = h12(add(pl, ph));
  const u32 u = mul(t, 0x3F317200), v = add(mul(sub(pl, sub(t, ph)), 0x3F317218), mul(t, 0x35BFBE8C));
  z = add(u, v);
  const u32 w = sub(v, sub(z, u)), tt = mul(z, z);
  u32 p = mul(tt, 0x3331BB4C);
  for (u32 coef : {0xB5DDEA0Eu, 0x388AB355u, 0xBB360B61u}) p = mul(tt, add(coef, p));
  const u32 cc = sub(z, mul(tt, add(0x3E2AAAAB, p)));
  const u32 r = sub(fdiv(mul(z, cc), sub(cc, kTwo)), add(w, mul(z, w)));
  z = sub(kOne, sub(r, z));
  const u32 jj = z + (static_cast<u32>(n) << 23);
  if ((static_cast<i32>(jj) >> 23) <= 0) return {.kind = PowRef::scaled, .v = z, .n = n, .sgn = sgn, .j = static_cast<u32>(j)};
  return {.v = mul(sgn, jj), .j = static_cast<u32>(j)};
}

class Pow : public Math {
 protected:
  static harness::Outcome core(u32 x, u32 y) {
    harness::Outcome o = harness::run(kPowCore, harness::Mode::plain, pow_setup(x, y));
    EXPECT_TRUE(o.finished) << hex(x) << " " << hex(y);
    EXPECT_TRUE(o.calls.empty()) << "the core calls only routines of its own unit";
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    return o;
  }
  // What the model says the core returns, through the unit's own scalbnf
  // where it takes that path.
  static u32 expected(u32 x, u32 y) {
    const PowRef r = ref_powf(x, y);
    switch (r.kind) {
      case PowRef::value: return r.v;
      case PowRef::sqrt_of_x: return bits(std::sqrt(flt(x)));
      case PowRef::scaled: {
        const harness::Outcome s = run(kScalbn, {.f12 = r.v, .a0 = sx(static_cast<u32>(r.n))});
        return fpu_mul(r.sgn, s.ctx.fpr[0]);
      }
    }
    return 0;
  }
};

bool reached(u32 addr) {
  const auto& p = harness::probes();
  return std::find(p.begin(), p.end(), addr) != p.end();
}

// ---- the core: special arguments ----------------------------------------------------------------

TEST_F(Pow, CoreSpecialArgumentsByTheirPatterns) {
  const u32 third = bits(1.0f / 3.0f);
  struct Case {
    u32 x, y, want;
    const char* what;
  } cases[] = {
      {0x40490FDB, 0x00000000, kOne, "y = 0"},
      {0x7FC00000, 0x80000000, kOne, "NaN to the power -0"},
      {0xFFFFFFFF, 0x00400000, fpu_add(0xFFFFFFFF, 0x00400000), "a y with exponent 0 and a fraction is not 0 here"},
      {0x7FC00000, kTwo, fpu_add(0x7FC00000, kTwo), "NaN x: x + y"},
      {kTwo, 0x7F800001, fpu_add(kTwo, 0x7F800001), "NaN y: x + y"},
      {0xC1000000, third, 0x7FFFFFFF, "-8 to a non-integer: (x - x) / (x - x)"},
      {0xC0000000, kTwo, 0x40800000, "y = 2: x * x"},
      {kTwo, 0x3F800000, kTwo, "y = 1: x"},
      {0x40800000, 0xBF800000, 0x3E800000, "y = -1: 1 / x"},
      {0xC0800000, kHalf, 0x7FFFFFFF, "-4 to the half: no square root"},
      {kTwo, kInf, kInf, "|x| > 1 to +infinity: y"},
      {kTwo, 0xFF800000, 0, "|x| > 1 to -infinity: 0"},
      {kHalf, 0xFF800000, kInf, "|x| < 1 to -infinity: the infinity pattern"},
      {kHalf, kInf, 0, "|x| < 1 to +infinity: 0"},
      {kOne, kInf, fpu_sub(kInf, kInf), "1 to infinity: y - y"},
      {0xBF800000, 0xFF800000, fpu_sub(0xFF800000, 0xFF800000), "-1 to -infinity: y - y"},
      {0x00000000, 0x40400000, 0x00000000, "+0 to 3"},
      {0x80000000, 0x40400000, 0x80000000, "-0 to an odd integer keeps the sign"},
      {0x80000000, 0x40800000, 0x00000000, "-0 to an even integer"},
      {0x00000000, 0xC0400000, fdiv(kOne, 0), "+0 to -3: 1 / 0"},
      {kInf, 0x40400000, kInf, "infinity pattern to 3"},
      {0xFF800000, 0x40400000, 0xFF800000, "-infinity pattern to an odd integer"},
      {0xFF800000, 0xC0800000, 0x00000000, "-infinity pattern to -4: 1 / |x|"},
      {0xBF800000, 0x40400000, 0xBF800000, "-1 to an odd integer"},
      {0xBF800000, 0x40800000, kOne, "-1 to an even integer"},
      {0xBF800000, 0x3FC00000, 0x7FFFFFFF, "-1 to a non-integer: (z - z) / (z - z)"},
      {kHalf, 0x4D800000, 0, "|y| > 2^27, |x| < 1, y > 0: 0"},
      {kHalf, 0xCD800000, kHugeValue, "|y| > 2^27, |x| < 1, y < 0: the game's float"},
      {kTwo, 0x4D800000, kHugeValue, "|y| > 2^27, |x| > 1, y > 0: the game's float"},
      {kTwo, 0xCD800000, 0, "|y| > 2^27, |x| > 1, y < 0: 0"},
      {0xC0000000, 0x4D800000, kHugeValue, "a large y is an even integer: the sign of x does not matter"},
  };
  for (const Case& k : cases) {
    const harness::Outcome o = core(k.x, k.y);
    EXPECT_EQ(hex(o.ctx.fpr[0]), hex(k.want)) << k.what;
    EXPECT_EQ(hex(o.ctx.fpr[0]), hex(expected(k.x, k.y))) << "model: " << k.what;
    EXPECT_FALSE(reached(kPowSqrtRet)) << k.what;
  }
}

TEST_F(Pow, CoreHalfPowerOfANonNegativeXIsTheSquareRoot) {
  for (u32 x : {0x40800000u, 0x3F800000u, 0x00000000u, 0x3E000000u, 0x4B123457u, 0x00800000u}) {
    const harness::Outcome o = core(x, kHalf);
    EXPECT_EQ(hex(o.ctx.fpr[0]), hex(bits(std::sqrt(flt(x))))) << hex(x);
    EXPECT_TRUE(reached(kPowSqrtRet)) << hex(x);
    EXPECT_FALSE(reached(kPowFabsRet)) << hex(x);
  }
  EXPECT_EQ(hex(core(0x40800000, kHalf).ctx.fpr[0]), hex(kTwo));
}

TEST_F(Pow, CoreNegativeBaseTakesItsSignFromTheParityOfY) {
  struct Case {
    u32 x, y;
    bool negative;
  } cases[] = {
      {0xC0000000, 0x40400000, true},  {0xC0000000, 0x40A00000, true},  {0xC0000000, 0x40800000, false},
      {0xC0400000, 0xC0400000, true},  {0xBF000000, 0x41200000, false}, {0xC0000000, 0x41F80000, true},
      {0xC1200000, 0xC0000000, false},
  };
  for (const Case& k : cases) {
    const harness::Outcome o = core(k.x, k.y);
    EXPECT_EQ(hex(o.ctx.fpr[0]), hex(expected(k.x, k.y))) << hex(k.x) << " " << hex(k.y);
    EXPECT_EQ((o.ctx.fpr[0] >> 31) != 0, k.negative) << hex(k.x) << " " << hex(k.y);
    const double want = std::pow(static_cast<double>(flt(k.x)), static_cast<double>(flt(k.y)));
    EXPECT_LE(ulps(o.ctx.fpr[0], want), 8) << hex(k.x) << " " << hex(k.y);
  }
  // -2^3 is -8 within two units, and s4, which held the kind of y, is restored.
  const harness::Outcome o = core(0xC0000000, 0x40400000);
  EXPECT_LE(ulps(o.ctx.fpr[0], -8.0), 2);
  EXPECT_EQ(o.ctx.gpr[s4].lo, mark(s4));
}

TEST_F(Pow, CoreNearOneWithAHugeYUsesTheSeriesOfXMinusOne) {
  // x within 8 units of 1.0 and |y| > 2^27: log2 |x| from the series of |x| - 1.
  for (u32 x : {0x3F7FFFF8u, 0x3F7FFFFFu, 0x3F800001u, 0x3F800007u, 0xBF800001u, 0xBF7FFFFCu})
    for (u32 y : {0x4D800000u, 0xCD800000u, 0x4E000000u, 0x4D000001u}) {
      const harness::Outcome o = core(x, y);
      EXPECT_EQ(hex(o.ctx.fpr[0]), hex(expected(x, y))) << hex(x) << " " << hex(y);
      EXPECT_FALSE(reached(kPowHuge)) << hex(x) << " " << hex(y);
    }
  // (1 + 2^-23)^(2^28) is about e^32, and so is (-(1 + 2^-23))^(2^28): the
  // series runs on |x| - 1, never on x - 1 = -2 - 2^-23, which would end in
  // an underflow.
  const double want = std::pow(1.0 + 0x1p-23, 0x1p28);
  EXPECT_LE(ulps(core(0x3F800001, 0x4D800000).ctx.fpr[0], want), 64);
  EXPECT_EQ(hex(core(0xBF800001, 0x4D800000).ctx.fpr[0]), hex(core(0x3F800001, 0x4D800000).ctx.fpr[0]));
  EXPECT_EQ(hex(core(0xBF7FFFFC, 0xCD800000).ctx.fpr[0]), hex(core(0x3F7FFFFC, 0xCD800000).ctx.fpr[0]));
  EXPECT_LE(ulps(core(0xBF7FFFFC, 0xCD800000).ctx.fpr[0], std::pow(1.0 - 4 * 0x1p-24, -0x1p28)), 64);
  // Just outside the window the game's float or 0.
  EXPECT_EQ(core(0x3F800008, 0x4D800000).ctx.fpr[0], kHugeValue);
  EXPECT_EQ(core(0x3F7FFFF7, 0x4D800000).ctx.fpr[0], 0u);
}

TEST_F(Pow, CoreSubnormalBaseCountsAsTwoToTheMinus151) {
  // The scaling by 2^24 meets a zero-exponent operand: the product is +0,
  // so the fraction is lost and only n = -151 is left.
  for (u32 x : {0x00000001u, 0x007FFFFFu, 0x00400000u}) {
    for (u32 y : {bits(-0.25f), bits(-0.125f), bits(0.0625f)}) {
      const harness::Outcome o = core(x, y);
      EXPECT_EQ(hex(o.ctx.fpr[0]), hex(expected(x, y))) << hex(x) << " " << hex(y);
      EXPECT_LE(ulps(o.ctx.fpr[0], std::exp2(-151.0 * flt(y))), 8) << hex(x) << " " << hex(y);
    }
  }
}

TEST_F(Pow, CoreRangeLimitsAndTheirTailComparisons) {
  struct Case {
    u32 x, y;
    const char* what;
  } cases[] = {
      {kTwo, 0x43000000, "z = 128 exactly: the tail decides"},
      {kTwo, 0xC3160000, "z = -150 exactly: the tail decides"},
      {kTwo, 0x43010000, "129"},
      {kTwo, 0xC3170000, "-151"},
      {kTwo, 0x42FE0000, "127"},
      {kTwo, 0xC3150000, "-149, through scalbnf"},
      {0x40400000, 0x42B40000, "3^90 overflows"},
      {0x3DCCCCCD, 0x42480000, "0.1^50 underflows"},
  };
  for (const Case& k : cases) {
    const harness::Outcome o = core(k.x, k.y);
    EXPECT_EQ(hex(o.ctx.fpr[0]), hex(expected(k.x, k.y))) << k.what;
  }
  // Exactly on the limits, from the logarithm and from the near-one series.
  // With truncated sums z - p_hi never exceeds p_lo, so the tails always
  // decide for the overflow and the underflow.
  struct Limit {
    u32 x, y, j, want;
  } limits[] = {
      {kTwo, 0x43000000, 0x43000000, 0x7FFFFFFF},
      {kTwo, 0xC3160000, 0xC3160000, 0},
      {0x3F800001, 0x4E317219, 0x43000000, 0x7FFFFFFF},
      {0x3F800001, 0xCE4FF1B5, 0xC3160000, 0},
  };
  for (const Limit& l : limits) {
    EXPECT_EQ(hex(ref_powf(l.x, l.y).j), hex(l.j)) << hex(l.x) << " " << hex(l.y);
    EXPECT_EQ(hex(core(l.x, l.y).ctx.fpr[0]), hex(l.want)) << hex(l.x) << " " << hex(l.y);
  }
  // Overflow is the clamped huge * huge of the sign, underflow a signed zero.
  EXPECT_EQ(hex(core(kTwo, 0x43000000).ctx.fpr[0]), hex(0x7FFFFFFF));
  EXPECT_EQ(hex(core(0xC0000000, 0x43010000).ctx.fpr[0]), hex(0xFFFFFFFF)) << "-2^129";
  EXPECT_EQ(hex(core(0xC0000000, 0x43030000).ctx.fpr[0]), hex(0xFFFFFFFF)) << "-2^131";
  EXPECT_EQ(hex(core(kTwo, 0xC3160000).ctx.fpr[0]), hex(0));
  EXPECT_EQ(hex(core(0xC0000000, 0xC3170000).ctx.fpr[0]), hex(0x80000000)) << "-2^-151";
  EXPECT_EQ(hex(core(kTwo, 0x42FE0000).ctx.fpr[0]), hex(0x7F000000));
}

TEST_F(Pow, CoreSmallResultsGoThroughScalbnf) {
  for (u32 y : {0xC3150000u, 0xC3140000u, 0xC30F0000u, 0xC3100000u, bits(-126.5f), bits(-127.0f)}) {
    const PowRef r = ref_powf(kTwo, y);
    ASSERT_EQ(r.kind, PowRef::scaled) << hex(y);
    const harness::Outcome o = core(kTwo, y);
    EXPECT_TRUE(reached(kPowScalbnRet)) << hex(y);
    EXPECT_EQ(hex(o.ctx.fpr[0]), hex(expected(kTwo, y))) << hex(y);
  }
  const harness::Outcome o = core(kTwo, bits(-126.0f));
  EXPECT_FALSE(reached(kPowScalbnRet)) << "2^-126 is still normal";
  EXPECT_EQ(hex(o.ctx.fpr[0]), hex(0x00800000));
}

// ---- the core: sweeps ----------------------------------------------------------------------------

TEST_F(Pow, CoreFollowsTheStepsOverASeededSweep) {
  std::mt19937 rng(0x9F0E5);
  std::vector<std::pair<u32, u32>> cases;
  for (int i = 0; i < 1500; ++i) {
    u32 x = rng(), y = rng();
    switch (i % 5) {
      case 0: y = (y & 0x807FFFFF) | ((120 + (y >> 28)) << 23); break;         // moderate y
      case 1: y = bits(static_cast<float>(static_cast<int>(rng() % 61) - 30)); break;  // integral y
      case 2: x = (x & 0x807FFFFF) | ((125 + (x >> 29)) << 23); break;         // x near 1
      case 3: x &= 0x807FFFFF; break;                                          // exponent 0
      default: break;
    }
    cases.emplace_back(x, y);
  }
  int mismatches = 0;
  for (auto [x, y] : cases) {
    const u32 got = core(x, y).ctx.fpr[0], want = expected(x, y);
    if (got != want && ++mismatches <= 10) ADD_FAILURE() << hex(x) << " ^ " << hex(y) << ": " << hex(got) << ", model " << hex(want);
  }
  EXPECT_EQ(mismatches, 0);
}

TEST_F(Pow, CoreIsCloseToTheHostOnOrdinaryArguments) {
  std::mt19937 rng(0x5EED);
  std::uniform_real_distribution<double> le(-20, 20), ye(-6, 6);
  double worst = 0;
  for (int i = 0; i < 3000; ++i) {
    const float x = static_cast<float>(std::exp2(le(rng)));
    const float y = static_cast<float>(ye(rng));
    const double want = std::pow(static_cast<double>(x), static_cast<double>(y));
    if (!(std::fabs(want) > 0x1p-120 && std::fabs(want) < 0x1p120)) continue;
    const double d = ulps(core(bits(x), bits(y)).ctx.fpr[0], want);
    worst = std::max(worst, d);
    EXPECT_LE(d, 3) << x << " ^ " << y;
  }
  RecordProperty("worst_ulps", std::to_string(worst));
  // Negative bases with integral exponents, against the host's pow.
  for (int e = -9; e <= 9; ++e)
    for (float x : {-1.5f, -3.25f, -0.75f, -10.0f}) {
      const double want = std::pow(static_cast<double>(x), e);
      EXPECT_LE(ulps(core(bits(x), bits(static_cast<float>(e))).ctx.fpr[0], want), 3) << x << " ^ " << e;
    }
}

// ---- the core: registers, costs, modes and entries ------------------------------------------------

TEST_F(Pow, CoreKeepsTheSavedRegistersAndChargesItsPath) {
  for (auto [x, y] : {std::pair{kTwo, 0x40400000u}, {0x40800000u, kHalf}, {kTwo, 0x4D800000u}, {0x41200000u, 0xC2200000u},
                      {0x3F800001u, 0x4D800000u}, {kTwo, 0xC3150000u}, {kTwo, 0u}}) {
    const harness::Outcome o = core(x, y);
    for (u32 r : {s0, s1, s2, s3, s4, ra}) EXPECT_EQ(hex(o.ctx.gpr[r].lo), hex(r == ra ? 0x1000 : mark(r))) << r;
    EXPECT_EQ(o.ctx.fpr[20], 0x4E000014u);
    EXPECT_EQ(o.ctx.fpr[21], 0x4E000015u);
    EXPECT_GT(o.cycles, 0u);
  }
  // y = 0 is the shortest path: the prologue up to the first branch and its
  // slot (18), 1.0 (3) and the shared return (10).
  EXPECT_EQ(core(kTwo, 0).cycles, 18u + 3u + 10u);
}

TEST_F(Pow, CoreBackwardBranchToTheHugeResultChecksTheBudget) {
  // The branch for |x| > 1 and y > 0 runs back to 0x409970.
  harness::reset_run();
  EeContext& c = ps2::live_context;
  pow_setup(kTwo, 0x4D800000).init(c);
  c.gpr[31].lo = 0x1000;
  c.budget = -1;
  ps2::run_state.save_due = true;
  unit_00408000(c, kit::entry_of<0x408000>(kPowCore), 0);
  EXPECT_EQ(hex(c.pc), hex(kPowHuge | 1));
  // The forward branch for |x| < 1 and y < 0 does not check.
  harness::reset_run();
  pow_setup(kHalf, 0xCD800000).init(c);
  c.gpr[31].lo = 0x1000;
  c.budget = -1;
  ps2::run_state.save_due = true;
  unit_00408000(c, kit::entry_of<0x408000>(kPowCore), 0);
  EXPECT_EQ(hex(c.pc), hex(0x1000));
  EXPECT_EQ(c.fpr[0], kHugeValue);
  ps2::run_state.save_due = false;
}

TEST_F(Pow, CoreAgreesInAllHarnessModesOnEveryPath) {
  const std::pair<u32, u32> cases[] = {
      {kTwo, 0},          {0x7FC00000, kTwo}, {0xC1000000, 0x3EAAAAAB}, {0xC0000000, kTwo}, {0x40800000, kHalf},
      {kTwo, kInf},       {kOne, kInf},       {kHalf, 0xFF800000},      {0x40800000, 0xBF800000},
      {0xBF800000, 0x3FC00000}, {0x80000000, 0xC0400000}, {kTwo, 0x4D800000}, {kHalf, 0xCD800000},
      {0x3F800001, 0x4D800000}, {0x00000001, bits(-0.25f)}, {0x40400000, 0x3FC00000}, {0x3FF00000, 0x3E000000},
      {kTwo, 0x43000000}, {kTwo, 0xC3160000}, {kTwo, 0xC3150000}, {0xC0000000, 0x40A00000},
  };
  for (auto [x, y] : cases) {
    const harness::Outcome o = harness::checked_run(kPowCore, pow_setup(x, y));
    EXPECT_EQ(hex(o.ctx.fpr[0]), hex(expected(x, y))) << hex(x) << " " << hex(y);
  }
}

// Every entry of both halves of the power function and of the core, at
// depth 192 with every budget check leaving.
constexpr u32 kPowEntries[] = {
    0,        0x407ED8, 0x407F10, 0x407F28, 0x407F38, 0x407F70, 0x407F7C, 0x407F88, 0x407F98, 0x407FB0, 0x407FC0,
    0x408000, 0x408004, 0x408010, 0x408028, 0x408038, 0x408040, 0x408048, 0x40807C, 0x408088, 0x4080AC, 0x4080C8,
    0x4080D8, 0x4080E0, 0x4080E8, 0x4080F8, 0x408108, 0x408118, 0x40813C, 0x408148, 0x408180, 0x408190, 0x4081B4,
    0x4081C0, 0x4081DC, 0x4081EC, 0x4081F4, 0x408200, 0x40820C, 0x40821C, 0x408224, 0x408230, 0x40823C, 0x40826C,
    0x40827C, 0x408284, 0x408290, 0x40829C, 0x4082AC, 0x4082B4, 0x4082C0, 0x4082CC, 0x4082DC, 0x408308, 0x408318,
    0x40833C, 0x408348, 0x40836C, 0x40837C, 0x408380, 0x408384, 0x408388, 0x408398, 0x4083A8, 0x4083B0, 0x4083B4,
    0x409718, 0x409894, 0x4098A4, 0x409970, 0x409F64,
};
void pow_entries_only(EeContext& c, u32 e, u32 d) {
  if (e == 0 || e >= std::size(kPowEntries)) return U408::fn(c, 0, d);
  const u32 a = kPowEntries[e];
  if (a < 0x408000) return U404::fn(c, kit::entry_number<0x404000>(a), d);
  U408::fn(c, kit::entry_number<0x408000>(a), d);
}

TEST_F(Pow, EntrySweepEntersEveryEntryAtItsLabel) {
  for (u32 a : kPowEntries) {
    if (a != 0) {
      EXPECT_NE(a < 0x408000 ? kit::entry_number<0x404000>(a) : kit::entry_number<0x408000>(a), 0) << hex(a);
    }
  }
  // And the units list no other entry in the three ranges.
  const auto listed = [](u32 a) { return std::find(std::begin(kPowEntries), std::end(kPowEntries), a) != std::end(kPowEntries); };
  for (u32 e = 1; e <= U404::count; ++e) {
    if (U404::addr[e] >= 0x407ED8) {
      EXPECT_TRUE(listed(U404::addr[e])) << hex(U404::addr[e]);
    }
  }
  for (u32 e = 1; e <= U408::count; ++e) {
    const u32 a = U408::addr[e];
    if (a < 0x4083E0 || (a >= 0x409718 && a < 0x409FA8)) {
      EXPECT_TRUE(listed(a)) << hex(a);
    }
  }
  testsupport::StderrCapture quiet;
  harness::Setup s = pow_setup(kTwo, 0x40400000);
  const auto init = s.init;
  s.init = [init](EeContext& c) {
    init(c);
    wr64(kSp + 0x50, 0x1000);  // ra of the core's frame
    wr64(kSp + 0x70, 0x1000);  // ra of the wrapper's frame
    wr32(0x5F4848, 0xFFFFFFFF);
    wr32(kStatePtr, kState);
    c.gpr[v0].lo = kState;  // what the error word's getter answers, for its return points
  };
  s.writes = {{kState, 4}};
  s.max_dispatches = 2000;
  s.frame = 160;  // the wrapper's, the larger frame
  const auto failures = harness::sweep(&pow_entries_only, kPowEntries, static_cast<u32>(std::size(kPowEntries) - 1), s);
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

// ---- the wrapper ---------------------------------------------------------------------------------

constexpr u32 kPowf = 0x407ED8, kPowfCoreRet = 0x407F10, kPowfAHookRet = 0x407FB0, kPowfCHookRet = 0x4080C8;
constexpr u32 kPowfBack = 0x407F98, kPowfTailFirst = 0x408000, kPowfTailRet = 0x408004;
constexpr u32 kWiden = 0x40ECA0, kNarrow = 0x40E0A8, kPowName = 0x5F4268;
constexpr u32 kRecord = kSp - 160, kRecordBytes = 40, kUntouched = 0x5A5A5A5A;
// The game's doubles as fixtures: a NaN for the domain case outside mode 0,
// the largest float as the mode-0 overflow values, the infinity elsewhere;
// rint's table holds 2^52 and -2^52.
constexpr u32 kDomainAt = 0x5F4270, kOverPosAt = 0x5F4278, kOverNegAt = 0x5F4280, kHugeValAt = 0x5F4840;
constexpr u32 kRintTable = 0x5F4850;
constexpr u64 kDomainValue = 0x7FF8000000000000, kOverPos = 0x47EFFFFFE0000000, kOverNeg = 0xC7EFFFFFE0000000;
constexpr u64 kHugeVal = 0x7FF0000000000000, kMinusHugeVal = 0xFFF0000000000000, kDoubleOne = 0x3FF0000000000000;

void write_powf_fixtures(i32 mode) {
  write_pow_tables();
  soft_double_test::put_rec(soft_double_test::kNanRecord, {1, 0, 0, soft_double_test::kRecordNanFraction});
  wr64(kRintTable, 0x4330000000000000);
  wr64(kRintTable + 8, 0xC330000000000000);
  wr64(kDomainAt, kDomainValue);
  wr64(kOverPosAt, kOverPos);
  wr64(kOverNegAt, kOverNeg);
  wr64(kHugeValAt, kHugeVal);
  std::memcpy(ram(kPowName), "powf", 5);
  wr32(kMode, static_cast<u32>(mode));
  wr32(kStatePtr, kState);
  wr32(kState, kUntouched);
}

// The power function stores its record into its frame and, for a reported
// error, the code into the error word of the library's state; the core and
// the soft routines store only into their frames.
harness::Setup powf_setup(u32 x, u32 y, i32 mode) {
  harness::Setup s = pow_setup(x, y);
  s.writes = {{kState, 4}};
  const auto init = s.init;
  s.init = [init, mode](EeContext& c) {
    init(c);
    write_powf_fixtures(mode);
  };
  s.memory.push_back({ram(kState), 4});
  s.memory.push_back({ram(0x1FCD000), 0x2000});
  return s;
}

// The soft routines themselves, for the values the wrapper hands on.
u64 widen(u32 f) {
  const harness::Outcome o = harness::run(kWiden, harness::Mode::plain, powf_setup(f, 0, 0));
  EXPECT_TRUE(o.finished);
  return o.ctx.gpr[v0].lo;
}
u32 narrow(u64 d) {
  harness::Setup s = powf_setup(0, 0, 0);
  const auto init = s.init;
  s.init = [init, d](EeContext& c) {
    init(c);
    c.gpr[a0].lo = d;
  };
  const harness::Outcome o = harness::run(kNarrow, harness::Mode::plain, s);
  EXPECT_TRUE(o.finished);
  return o.ctx.fpr[0];
}

// The record at the wrapper's frame after a run.
struct Record {
  i32 kind;
  u32 name;
  u64 first, second, retval;
  i32 err;
};
Record record() {
  return {static_cast<i32>(rd32(kRecord)), rd32(kRecord + 4), rd64(kRecord + 8), rd64(kRecord + 0x10),
          rd64(kRecord + 0x18), static_cast<i32>(rd32(kRecord + 0x20))};
}

// What one mode makes of one pair: z untouched, or a report.
struct Want {
  bool report = false;
  i32 kind = 0;
  u64 retval = 0;  // kRetX: x widened
  u32 code = kUntouched;
  bool hook = false;
};
constexpr u64 kRetX = 1;
constexpr Want Z{};
constexpr Want R(i32 kind, u64 retval, u32 code, bool hook) { return {true, kind, retval, code, hook}; }

struct Outcomes {
  harness::Outcome run;
  Record rec;
  u32 error;
};
Outcomes powf(u32 x, u32 y, i32 mode) {
  Outcomes o{harness::run(kPowf, harness::Mode::plain, powf_setup(x, y, mode)), {}, 0};
  o.rec = record();
  o.error = rd32(kState);
  EXPECT_TRUE(o.run.finished) << hex(x) << " " << hex(y) << " mode " << mode;
  EXPECT_TRUE(o.run.calls.empty());
  EXPECT_EQ(o.run.ctx.gpr[sp].lo, kSp);
  for (u32 r : {s0, s1, s2, s3}) EXPECT_EQ(hex(o.run.ctx.gpr[r].lo), hex(mark(r)));
  for (u32 f : {20u, 21u, 22u, 23u}) EXPECT_EQ(o.run.ctx.fpr[f], 0x4E000000u + f);
  return o;
}

TEST_F(Pow, WrapperCasesInEveryErrorMode) {
  constexpr u32 kNan = 0x7FC00000, kMinusOne = 0xBF800000, kThird = 0x3EAAAAAB, kTwo28 = 0x4D800000;
  struct Row {
    const char* what;
    u32 x, y;
    Want mode[4];  // -1, 0, 1, 2
  } rows[] = {
      {"A: NaN^0", kNan, 0, {Z, R(1, kRetX, 33, true), R(1, kRetX, 33, true), R(1, kDoubleOne, kUntouched, false)}},
      {"A: NaN^-0", 0xFF800001, 0x80000000,
       {Z, R(1, kRetX, 33, true), R(1, kRetX, 33, true), R(1, kDoubleOne, kUntouched, false)}},
      {"B: 0^0", 0, 0, {Z, R(1, 0, 33, true), R(1, kDoubleOne, kUntouched, false), R(1, kDoubleOne, kUntouched, false)}},
      {"B: -0^-0", 0x80000000, 0x80000000,
       {Z, R(1, 0, 33, true), R(1, kDoubleOne, kUntouched, false), R(1, kDoubleOne, kUntouched, false)}},
      {"B: an exponent-0 x counts as 0", 0x00000001, 0,
       {Z, R(1, 0, 33, true), R(1, kDoubleOne, kUntouched, false), R(1, kDoubleOne, kUntouched, false)}},
      {"C: 0^-1", 0, kMinusOne, {Z, R(1, 0, 33, true), R(1, kMinusHugeVal, 33, true), R(1, kMinusHugeVal, 33, false)}},
      {"C: -0^-3.5", 0x80000000, 0xC0600000,
       {Z, R(1, 0, 33, true), R(1, kMinusHugeVal, 33, true), R(1, kMinusHugeVal, 33, false)}},
      {"D: -8^(1/3)", 0xC1000000, kThird, {Z, R(1, 0, 33, true), R(1, kDomainValue, 33, true), R(1, kDomainValue, 33, false)}},
      {"D: 2^200 clamps to a NaN pattern", kTwo, 0x43480000,
       {Z, R(1, 0, 33, true), R(1, kDomainValue, 33, true), R(1, kDomainValue, 33, false)}},
      {"E: 2^(2^28), the game's float", kTwo, kTwo28, {Z, R(3, kOverPos, 34, true), R(3, kHugeVal, 34, true), R(3, kHugeVal, 34, false)}},
      {"E: -2^(2^28), an even exponent", 0xC0000000, kTwo28,
       {Z, R(3, kOverPos, 34, true), R(3, kHugeVal, 34, true), R(3, kHugeVal, 34, false)}},
      {"E: 0.5^-(2^28)", kHalf, 0xCD800000, {Z, R(3, kOverPos, 34, true), R(3, kHugeVal, 34, true), R(3, kHugeVal, 34, false)}},
      {"F: 2^-(2^28)", kTwo, 0xCD800000, {Z, R(4, 0, 34, true), R(4, 0, 34, true), R(4, 0, 34, false)}},
      {"F: 2^-151", kTwo, 0xC3170000, {Z, R(4, 0, 34, true), R(4, 0, 34, true), R(4, 0, 34, false)}},
      {"2^3", kTwo, 0x40400000, {Z, Z, Z, Z}},
      {"(-(1 + 2^-23))^(2^28) is about e^32, no underflow", 0xBF800001, kTwo28, {Z, Z, Z, Z}},
      {"a NaN y", kTwo, kNan, {Z, Z, Z, Z}},
      {"a NaN x, y = 1", kNan, kOne, {Z, Z, Z, Z}},
      {"0^1", 0, kOne, {Z, Z, Z, Z}},
      {"0^-infinity: y is not finite", 0, 0xFF800000, {Z, Z, Z, Z}},
      {"infinity pattern^2: x is not finite", kInf, kTwo, {Z, Z, Z, Z}},
      {"0.5^infinity = 0: y is not finite", kHalf, kInf, {Z, Z, Z, Z}},
  };
  const i32 modes[4] = {-1, 0, 1, 2};
  for (const Row& row : rows) {
    const u32 z = core(row.x, row.y).ctx.fpr[0];
    for (int m = 0; m < 4; ++m) {
      const Want& w = row.mode[m];
      const std::string where = std::string(row.what) + ", mode " + std::to_string(modes[m]);
      const Outcomes o = powf(row.x, row.y, modes[m]);
      EXPECT_EQ(hex(o.error), hex(w.code)) << where;
      EXPECT_EQ(reached(kHook), w.hook) << where;
      if (!w.report) {
        EXPECT_EQ(hex(o.run.ctx.fpr[0]), hex(z)) << where;
        EXPECT_EQ(o.rec.name, 0u) << where << ": no record";
        continue;
      }
      const u64 retval = w.retval == kRetX ? widen(row.x) : w.retval;
      EXPECT_EQ(o.rec.kind, w.kind) << where;
      EXPECT_EQ(hex(o.rec.name), hex(kPowName)) << where;
      EXPECT_EQ(hex(o.rec.first), hex(widen(row.x))) << where;
      EXPECT_EQ(hex(o.rec.second), hex(widen(row.y))) << where;
      EXPECT_EQ(hex(o.rec.retval), hex(retval)) << where;
      EXPECT_EQ(o.rec.err, 0) << where;
      EXPECT_EQ(hex(o.run.ctx.fpr[0]), hex(narrow(retval))) << where;
    }
  }
  // The values the game sees: 0^0 is 1 outside mode 0, and 0 there.
  EXPECT_EQ(hex(powf(0, 0, 1).run.ctx.fpr[0]), hex(kOne));
  EXPECT_EQ(hex(powf(0, 0, 0).run.ctx.fpr[0]), hex(0));
  EXPECT_EQ(hex(powf(kTwo, 0xC3170000, 2).run.ctx.fpr[0]), hex(0));
}

// Entered where the core returns, with z chosen: the cases D and E told apart
// by the fraction under exponent 0xFF, and the sign of the overflow value.
harness::Setup after_core(u32 x, u32 y, u32 z, i32 mode) {
  harness::Setup s = powf_setup(x, y, mode);
  const auto init = s.init;
  // Entered in a frame the test made above sp, the function fills the record
  // at its base.
  s.frame = kRecordBytes;
  s.init = [init, x, y, z](EeContext& c) {
    init(c);
    // The frame as the prologue leaves it, the caller's registers saved.
    c.gpr[sp].lo = kRecord;
    wr64(kRecord + 0x30, mark(s0));
    wr64(kRecord + 0x40, mark(s1));
    wr64(kRecord + 0x50, mark(s2));
    wr64(kRecord + 0x60, mark(s3));
    wr64(kRecord + 0x70, 0x1000);
    for (u32 f : {20u, 21u, 22u, 23u}) wr32(kRecord + 0x80 + 8 * (f - 20), 0x4E000000u + f);
    c.gpr[s3].lo = 0x5F0000;
    c.fpr[23] = x;
    c.fpr[20] = y;
    c.fpr[0] = z;
  };
  return s;
}

TEST_F(Pow, WrapperTellsOverflowFromANanResultByTheFraction) {
  struct Row {
    u32 x, y, z;
    i32 mode, kind;
    u64 retval;
    u32 code;
  } rows[] = {
      {kTwo, kTwo, 0x7F800000, 0, 3, kOverPos, 34},
      {kTwo, kTwo, 0xFF800000, 0, 3, kOverPos, 34},
      {0xC0400000, 0x40400000, 0xFF800000, 0, 3, kOverNeg, 34},  // -3^3: odd, negative base
      {0xC0400000, 0x40400000, 0xFF800000, 1, 3, kMinusHugeVal, 34},
      {0xC0400000, 0x40400000, 0xFF800000, 2, 3, kMinusHugeVal, 34},
      {0xC0400000, 0x40800000, 0x7F800000, 0, 3, kOverPos, 34},  // -3^4: even
      {0xC0400000, 0x40800000, 0x7F800000, 1, 3, kHugeVal, 34},
      {0x40400000, 0x40400000, 0x7F800000, 1, 3, kHugeVal, 34},  // 3^3: positive base
      {0xC0400000, 0x3FC00000, 0x7F800000, 0, 3, kOverNeg, 34},  // y * 0.5 = 0.75 is no integer
      {kTwo, kTwo, 0x7FFFFFFF, 0, 1, 0, 33},
      {kTwo, kTwo, 0xFFFFFFFF, 1, 1, kDomainValue, 33},
      {kTwo, kTwo, 0x7F800001, 2, 1, kDomainValue, 33},
  };
  for (const Row& r : rows) {
    const harness::Outcome o = harness::run(kPowfCoreRet, harness::Mode::plain, after_core(r.x, r.y, r.z, r.mode));
    const std::string where = hex(r.x) + " " + hex(r.y) + " z " + hex(r.z) + " mode " + std::to_string(r.mode);
    EXPECT_TRUE(o.finished) << where;
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp) << where;
    EXPECT_EQ(record().kind, r.kind) << where;
    EXPECT_EQ(hex(record().retval), hex(r.retval)) << where;
    EXPECT_EQ(rd32(kState), r.code) << where;
    EXPECT_EQ(hex(o.ctx.fpr[0]), hex(narrow(r.retval))) << where;
    EXPECT_EQ(o.ctx.fpr[20], 0x4E000014u) << "y restored: " << where;
  }
}

TEST_F(Pow, WrapperTakesTheErrorCodeTheHookLeavesInTheRecord) {
  // As if the hook had returned: v0 its answer, err and retval written by it.
  const auto hooked = [](u32 ret, u64 hook_v0) {
    harness::Setup s = after_core(0, 0, kOne, 0);
    const auto init = s.init;
    s.init = [init, hook_v0](EeContext& c) {
      init(c);
      wr32(kRecord + 0x20, 77);
      wr64(kRecord + 0x18, 0x4008000000000000);  // 3.0
      c.gpr[v0].lo = hook_v0;
    };
    return harness::run(ret, harness::Mode::plain, s);
  };
  struct Row {
    u32 ret;
    u64 hook_v0;
    int state_calls;
  } rows[] = {
      {kPowfAHookRet, 0, 2},  // 33 first, then the hook's 77
      {kPowfAHookRet, 1, 1},
      {kPowfCHookRet, 0, 2},
      {kPowfCHookRet, 5, 1},
      {0x40836C, 0, 2},  // the overflow and underflow report
      {0x408028, 9, 1},  // 0^0 in mode 0
  };
  for (const Row& r : rows) {
    const harness::Outcome o = hooked(r.ret, r.hook_v0);
    EXPECT_TRUE(o.finished) << hex(r.ret);
    EXPECT_EQ(rd32(kState), 77u) << hex(r.ret);
    EXPECT_EQ(hex(o.ctx.fpr[0]), hex(0x40400000)) << hex(r.ret);
    EXPECT_EQ(std::count(harness::probes().begin(), harness::probes().end(), kLibState), r.state_calls) << hex(r.ret);
  }
}

// The function's own words are placed: with the mode -1 it returns the
// core's value after 18 words to the first test and the 11 of the shared end
// in unit 0x408000.
TEST_F(Pow, WrapperChargesItsOwnWordsBesideTheCore) {
  for (const auto& [x, y] : {std::pair{kTwo, 0x40400000u}, std::pair{0u, 0u}, std::pair{kTwo, 0u}}) {
    const u64 alone = core(x, y).cycles;
    EXPECT_EQ(powf(x, y, -1).run.cycles, 18 + 11 + alone) << hex(x) << " " << hex(y);
  }
}

TEST_F(Pow, WrapperCrossesIntoTheNextUnitAndBack) {
  // 0^0 in mode 1: the call in unit 0x404000's last word returns into unit
  // 0x408000 at its second entry, and the branch back lands at 0x407F98.
  const Outcomes o = powf(0, 0, 1);
  const auto& p = harness::probes();
  EXPECT_NE(std::find(p.begin(), p.end(), kPowfTailRet), p.end());
  EXPECT_EQ(std::find(p.begin(), p.end(), kPowfTailFirst), p.end()) << "0x408000 is a delay slot run in unit 0x404000";
  EXPECT_NE(std::find(p.begin(), p.end(), kPowfBack), p.end());
  EXPECT_EQ(hex(o.run.ctx.fpr[0]), hex(kOne));
  // The branch back checks the budget: a forced leave resumes at 0x407F98.
  harness::reset_run();
  EeContext& c = ps2::live_context;
  powf_setup(0, 0, 1).init(c);
  c.gpr[31].lo = 0x1000;
  c.pc = kPowfTailRet;
  c.fpr[23] = 0;
  c.fpr[20] = 0;
  c.gpr[s0].lo = 1;
  c.gpr[sp].lo = kRecord;
  c.budget = -1;
  ps2::run_state.save_due = true;
  unit_00408000(c, kit::entry_of<0x408000>(kPowfTailRet), 0);
  ps2::run_state.save_due = false;
  EXPECT_EQ(hex(c.pc), hex(kPowfBack | 1));
}

TEST_F(Pow, WrapperAgreesInAllHarnessModes) {
  struct Row {
    u32 x, y;
    i32 mode;
  } rows[] = {
      {kTwo, 0x40400000, -1}, {kTwo, 0x40400000, 0}, {0x7FC00000, 0, 0}, {0x7FC00000, 0, 2},
      {0, 0, 0},              {0, 0, 1},             {0, 0xBF800000, 1}, {0, 0xBF800000, 2},
      {0xC1000000, 0x3EAAAAAB, 0}, {0xC1000000, 0x3EAAAAAB, 2}, {kTwo, 0x4D800000, 0}, {kTwo, 0x4D800000, 1},
      {kTwo, 0xCD800000, 0},  {kTwo, 0xCD800000, 2}, {0, kOne, 1},       {kTwo, 0x7FC00000, 0},
  };
  for (const Row& r : rows) {
    const harness::Outcome o = harness::checked_run(kPowf, powf_setup(r.x, r.y, r.mode));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
  // The overflow halves of both modes with a negative odd case.
  for (i32 mode : {0, 1}) harness::checked_run(kPowfCoreRet, after_core(0xC0400000, 0x40400000, 0xFF800000, mode));
}

// The float arguments of every widening, in order, through a probe of our own
// chained in front of the harness's.
std::vector<u32> g_widened;
void (*g_next_probe)(EeContext&, u32) = nullptr;
void widening_probe(EeContext& c, u32 a) {
  if (a == kWiden) g_widened.push_back(c.fpr[12]);
  g_next_probe(c, a);
}

TEST_F(Pow, WrapperWidensEachArgumentByACallOfItsOwnInOrder) {
  constexpr u32 kMinusThree = 0xC0400000, kThree = 0x40400000, kHalfOfThree = 0x3FC00000;
  struct Row {
    const char* what;
    u32 x, y;
    u32 z;  // entered where the core returns with this z; 0 runs from the start
    i32 mode;
    std::vector<u32> widened;
  } rows[] = {
      {"A: x, y, then x for retval", 0x7FC00000, 0, 0, 0, {0x7FC00000, 0, 0x7FC00000}},
      {"B", 0, 0, 0, 1, {0, 0}},
      {"D", kTwo, kTwo, 0x7FFFFFFF, 0, {kTwo, kTwo}},
      {"E, mode 0: x, y, y for y * 0.5, x for its sign, y' twice for rint", kMinusThree, kThree, 0xFF800000, 0,
       {kMinusThree, kThree, kThree, kMinusThree, kHalfOfThree, kHalfOfThree}},
      {"E, mode 1", kMinusThree, kThree, 0xFF800000, 1, {kMinusThree, kThree, kThree, kMinusThree, kHalfOfThree, kHalfOfThree}},
      {"E, a positive x: no rint", kThree, kThree, 0x7F800000, 1, {kThree, kThree, kThree, kThree}},
  };
  for (const Row& r : rows) {
    g_widened.clear();
    g_next_probe = kit::probe_hook;
    kit::probe_hook = &widening_probe;
    const harness::Outcome o = r.z == 0 ? harness::run(kPowf, harness::Mode::plain, powf_setup(r.x, r.y, r.mode))
                                        : harness::run(kPowfCoreRet, harness::Mode::plain, after_core(r.x, r.y, r.z, r.mode));
    kit::probe_hook = g_next_probe;
    EXPECT_TRUE(o.finished) << r.what;
    std::vector<std::string> got, want;
    for (u32 f : g_widened) got.push_back(hex(f));
    for (u32 f : r.widened) want.push_back(hex(f));
    EXPECT_EQ(got, want) << r.what;
  }
}

}  // namespace
