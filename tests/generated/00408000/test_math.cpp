// The mathematics routines of units 0x404000 and 0x408000: the float bit
// routines on every class of pattern against the host's fabsf, copysignf,
// isnan and isfinite; floorf against the host on finite patterns of every
// exponent and under the console's FPU rules on exponent 0xFF; scalbnf against
// the host's ldexpf where the result is normal, and its overflow, underflow
// and exponent-0 paths under the console's rules; the square root bit for bit
// against the host's sqrtf over every power of two and its neighbours and a
// seeded sample; the sine and cosine kernels, the reduction by pi/2, sinf,
// cosf and atanf step by step under the console's rules and close to the host
// (with the published tables as fixtures); the stated costs and registers,
// the three harness modes and an entry sweep. The multi-precision reduction
// against an exact reduction from the fixture's bits of 2/pi, at every
// precision, and sinf and cosf on large arguments against the host. The
// remainder core bit for bit against the host's fmodf, the logarithm and
// two-argument arc tangent cores step by step under the console's rules and
// close to the host's logf and atan2f. The regions each routine may store to,
// and the charges of each routine's paths as its words are placed.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "generated/helpers/ee_ops.h"
#include "generated/helpers/fpu.h"
#include "tests/generated/common/single_math.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace u10_math_test;

// ---- bit routines ------------------------------------------------------------------------------

TEST_F(Math, FabsfClearsBit31OfEveryClass) {
  for (u32 p : kClasses) {
    const harness::Outcome o = run(kFabs, {.f12 = p});
    EXPECT_EQ(hex(o.ctx.fpr[0]), hex(bits(std::fabs(flt(p))))) << hex(p);
    EXPECT_EQ(o.ctx.fpr[0], p & 0x7FFFFFFF) << hex(p);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0x7FFFFFFFu);
    EXPECT_EQ(o.ctx.gpr[v1].lo, p & 0x7FFFFFFFu);
    EXPECT_EQ(o.cycles, 7u);
  }
  EXPECT_EQ(f0(kFabs, {.f12 = 0xFFFFFFFF}), 0x7FFFFFFFu);
  EXPECT_EQ(f0(kFabs, {.f12 = 0x80000000}), 0u);
}

TEST_F(Math, FiniteAndNanTestsFollowTheHostOnEveryClass) {
  for (u32 p : kClasses) {
    const harness::Outcome fin = run(kFinite, {.f12 = p});
    EXPECT_EQ(fin.ctx.gpr[v0].lo, std::isfinite(flt(p)) ? 1u : 0u) << hex(p);
    EXPECT_EQ(fin.ctx.gpr[a0].lo, 0x7FFFFFFFu);
    EXPECT_EQ(hex(fin.ctx.gpr[v1].lo), hex(0xFFFFFFFF80800000));
    EXPECT_EQ(fin.cycles, 9u);
    const harness::Outcome nan = run(kFloatIsNan, {.f12 = p});
    EXPECT_EQ(nan.ctx.gpr[v0].lo, std::isnan(flt(p)) ? 1u : 0u) << hex(p);
    EXPECT_EQ(nan.ctx.gpr[a0].lo, 0x7FFFFFFFu);
    EXPECT_EQ(nan.ctx.gpr[v1].lo, 0x7F800000u);
    EXPECT_EQ(nan.cycles, 9u);
  }
  // Exponent 0 is finite whatever the fraction; only a non-zero fraction under 0xFF is a NaN.
  for (u32 p : {0x7F800000u, 0xFF800001u}) EXPECT_EQ(run(kFinite, {.f12 = p}).ctx.gpr[v0].lo, 0u) << hex(p);
  for (u32 p : {0x7F7FFFFFu, 0x00000000u, 0x807FFFFFu, 0x00400000u})
    EXPECT_EQ(run(kFinite, {.f12 = p}).ctx.gpr[v0].lo, 1u) << hex(p);
  for (u32 p : {0x7F800000u, 0xFF800000u}) EXPECT_EQ(run(kFloatIsNan, {.f12 = p}).ctx.gpr[v0].lo, 0u) << hex(p);
  for (u32 p : {0x7F800001u, 0xFFFFFFFFu}) EXPECT_EQ(run(kFloatIsNan, {.f12 = p}).ctx.gpr[v0].lo, 1u) << hex(p);
}

TEST_F(Math, CopysignfTakesTheMagnitudeOfF12AndTheSignOfF13) {
  for (u32 m : kClasses)
    for (u32 s : kClasses) {
      const harness::Outcome o = run(kCopysign, {.f12 = m, .f13 = s});
      const u32 want = bits(std::copysign(flt(m), flt(s)));
      EXPECT_EQ(hex(o.ctx.fpr[0]), hex(want)) << hex(m) << " " << hex(s);
      EXPECT_EQ(o.ctx.gpr[v0].lo, 0x7FFFFFFFu);
      EXPECT_EQ(hex(o.ctx.gpr[a0].lo), hex(0xFFFFFFFF80000000));
      EXPECT_EQ(hex(o.ctx.gpr[v1].lo), hex(sx(s & 0x80000000)));
      EXPECT_EQ(hex(o.ctx.gpr[a1].lo), hex(sx(want)));
      EXPECT_EQ(o.cycles, 12u);
    }
  EXPECT_EQ(hex(f0(kCopysign, {.f12 = 0x3F800000, .f13 = 0x80000000})), hex(0xBF800000));
}

TEST_F(Math, IsnanOfADoubleFollowsTheHost) {
  const u64 table[] = {0x7FF0000000000001, 0x7FF0000000000000, 0xFFF0000000000000, 0x7FF8000000000000,
                       0xFFFFFFFFFFFFFFFF, 0x7FEFFFFFFFFFFFFF, 0x0000000000000001, 0x8000000000000000,
                       0x7FF0000100000000, 0xFFF0000080000000, 0x3FF0000000000000, 0x7FF00000FFFFFFFF};
  std::vector<u64> cases(std::begin(table), std::end(table));
  std::mt19937_64 rng(0x15A11);
  for (int i = 0; i < 2000; ++i) {
    u64 d = rng();
    if (i & 1) d |= 0x7FF0000000000000;  // half of them with the exponent all ones
    if (i % 7 == 0) d &= 0xFFFFFFFF00000000;
    cases.push_back(d);
  }
  for (u64 d : cases) {
    const harness::Outcome o = run(kIsnan, {.a0 = d});
    EXPECT_EQ(o.ctx.gpr[v0].lo, std::isnan(std::bit_cast<double>(d)) ? 1u : 0u) << hex(d);
    const u32 lo = static_cast<u32>(d);
    const u32 h = (static_cast<u32>(d >> 32) & 0x7FFFFFFF) | ((lo | (0 - lo)) >> 31);
    EXPECT_EQ(hex(o.ctx.gpr[a1].lo), hex(sx(0 - lo))) << hex(d);
    EXPECT_EQ(hex(o.ctx.gpr[a0].lo), hex(sx(0x7FF00000 - h))) << hex(d);
    EXPECT_EQ(o.ctx.gpr[v1].lo, 0x7FF00000u);
    EXPECT_EQ(o.cycles, 14u);
  }
}

// ---- floorf ------------------------------------------------------------------------------------

TEST_F(Math, FloorfOfTheStatedCases) {
  struct Case {
    u32 x, want;
  } cases[] = {
      {0xBF000000, 0xBF800000},  // -0.5 -> -1.0
      {0x80000000, 0x80000000},  // -0 stays
      {0x3F000000, 0x00000000},  // 0.5 -> +0
      {0xBFC00000, 0xC0000000},  // -1.5 -> -2.0
      {0x3FC00000, 0x3F800000},  // 1.5 -> 1.0
      {0x4B000000, 0x4B000000},  // 2^23 and above unchanged
      {0xCB000001, 0xCB000001},
      {0x7F7FFFFF, 0x7F7FFFFF},
      {0x807FFFFF, 0xBF800000},  // a negative subnormal is below zero
      {0x00000001, 0x00000000},
      {0xC0000000, 0xC0000000},  // integral: the fraction test returns x
      {0xCAFFFFFF, 0xCB000000},
  };
  for (const Case& k : cases) {
    const harness::Outcome o = run(kFloor, {.f12 = k.x});
    EXPECT_EQ(hex(o.ctx.fpr[0]), hex(k.want)) << hex(k.x);
    EXPECT_EQ(hex(o.ctx.fpr[12]), hex(k.want)) << "f12 holds the result " << hex(k.x);
  }
}

TEST_F(Math, FloorfMatchesTheHostOnFinitePatternsOfEveryExponent) {
  std::mt19937 rng(0xF100);
  int n = 0;
  for (u32 e = 0; e < 255; ++e)
    for (u32 sign : {0u, 0x80000000u}) {
      std::vector<u32> fracs = {0, 1, 0x7FFFFF, 0x400000, 0x000100};
      for (int i = 0; i < 12; ++i) fracs.push_back(rng() & 0x7FFFFF);
      for (u32 f : fracs) {
        const u32 x = sign | (e << 23) | f;
        EXPECT_EQ(hex(f0(kFloor, {.f12 = x})), hex(bits(std::floor(flt(x))))) << hex(x);
        ++n;
      }
    }
  EXPECT_GT(n, 8000);
}

TEST_F(Math, FloorfOfExponentFFIsXPlusXUnderTheConsoleRules) {
  for (u32 x : {0x7F800000u, 0xFF800001u, 0x7FFFFFFFu, 0xFFC00000u, 0x7FA00000u}) {
    const harness::Outcome o = run(kFloor, {.f12 = x});
    EXPECT_EQ(hex(o.ctx.fpr[0]), hex(fpu_add(x, x))) << hex(x);
    EXPECT_EQ(o.ctx.fpr[12], x) << "f12 keeps x";
  }
}

// The condition bit keeps the last compare: set by "huge + x > 0" on the
// paths that make it, left as it was on the others.
TEST_F(Math, FloorfLeavesTheConditionOfItsLastCompare) {
  struct Case {
    u32 x;
    bool compares;
  } cases[] = {{0x3F000000, true}, {0xBF000000, true}, {0x3FC00000, true}, {0xBFC00000, true},
               {0x40000000, false}, {0x4B000000, false}, {0x7F800000, false}};
  for (const Case& k : cases)
    for (u32 before : {0u, kCond | 0x30000u}) {
      const harness::Outcome o = run(kFloor, {.f12 = k.x, .fcr31 = before});
      const u32 want = k.compares ? ((before & ~kCond) | kCond) : before;
      EXPECT_EQ(hex(o.ctx.fcr31), hex(want)) << hex(k.x) << " before " << hex(before);
    }
}

// ---- scalbnf -----------------------------------------------------------------------------------

TEST_F(Math, ScalbnfIsExactWhereTheResultIsNormal) {
  std::mt19937 rng(0x5CA1);
  for (int i = 0; i < 6000; ++i) {
    const u32 e = 1 + rng() % 254;
    const u32 x = (rng() & 0x80000000u) | (e << 23) | (rng() & 0x7FFFFF);
    const int lo = 1 - static_cast<int>(e), hi = 254 - static_cast<int>(e);
    const int n = lo + static_cast<int>(rng() % static_cast<u32>(hi - lo + 1));
    const harness::Outcome o = run(kScalbn, {.f12 = x, .a0 = sx(static_cast<u32>(n))});
    const u32 want = bits(std::ldexp(flt(x), n));
    ASSERT_EQ(hex(o.ctx.fpr[0]), hex(want)) << hex(x) << " n " << n;
    EXPECT_EQ(hex(o.ctx.gpr[a1].lo), hex(sx(want)));
    EXPECT_EQ(hex(o.ctx.gpr[v0].lo), hex(sx(x & 0x807FFFFF)));
    EXPECT_EQ(hex(o.ctx.gpr[v1].lo), hex(u64{e + n} << 23));
    EXPECT_EQ(o.ctx.fpr[20], 0x4E000000u + 20) << "f20 restored";
  }
}

TEST_F(Math, ScalbnfKeepsRaAndF20InItsFrame) {
  const harness::Outcome o = run(kScalbn, {.f12 = 0x3F800000, .a0 = 200});
  u64 saved_ra;
  u32 saved_f20;
  std::memcpy(&saved_ra, ram(kSp - 32), 8);
  std::memcpy(&saved_f20, ram(kSp - 16), 4);
  EXPECT_EQ(saved_ra, 0x1000u);
  EXPECT_EQ(hex(saved_f20), hex(0x4E000000u + 20));
  EXPECT_EQ(o.ctx.fpr[20], 0x4E000000u + 20);
}

// The paths outside the normal range, each under the console's rules.
TEST_F(Math, ScalbnfOverflowUnderflowAndExponentZeroPaths) {
  const u32 huge_huge = fpu_mul(kHuge, kHuge), tiny_tiny = fpu_mul(kTiny, kTiny);
  struct Case {
    const char* what;
    u32 x;
    i32 n;
    u32 want;
  } cases[] = {
      {"overflow", 0x3F800000, 200, huge_huge},
      {"overflow, negative", 0xBF800000, 200, huge_huge | 0x80000000},
      {"k + n wraps negative, n > 50000", 0x3F800000, INT_MAX, huge_huge},
      {"k <= -25", 0x3F800000, -200, tiny_tiny},
      {"k <= -25, negative", 0xBF800000, -200, tiny_tiny | 0x80000000},
      {"-25 < k <= 0 (-140)", 0x3F800000, -140, fpu_mul((12u << 23), kTwoM25)},
      {"k = -24, the lowest that is scaled", 0x3F800000, -151, fpu_mul((1u << 23), kTwoM25)},
      {"k = -25, the first that is tiny", 0x3F800000, -152, tiny_tiny},
      {"k = -24, negative", 0xBFC00000, -151, fpu_mul(0x80000000u | (1u << 23) | 0x400000, kTwoM25)},
      {"-25 < k <= 0 (k = 0)", 0xC0400000, -128, fpu_mul(0x80000000u | (25u << 23) | 0x400000, kTwoM25)},
      {"+0", 0x00000000, 5, 0x00000000},
      {"-0", 0x80000000, -70000, 0x80000000},
      {"exponent 0, n < -50000", 0x00000001, -60000, fpu_mul(0x00000000, kTiny)},
      {"exponent 0, n < -50000, negative", 0x807FFFFF, -60000, fpu_mul(0x80000000, kTiny)},
      // The exponent-0 argument scales to a signed zero: k = -25 + n.
      {"exponent 0, n = 0", 0x00000001, 0, tiny_tiny},
      {"exponent 0, n = 100", 0x00400000, 100, (75u << 23)},
      {"exponent 0, n = 100, negative", 0x80400000, 100, 0x80000000u | (75u << 23)},
      {"exponent 0, n = 30", 0x00000001, 30, (5u << 23)},
      {"exponent 0, n = 10", 0x00000001, 10, fpu_mul((10u << 23), kTwoM25)},
      {"exponent 0xFF", 0x7F800000, 3, fpu_add(0x7F800000, 0x7F800000)},
      {"exponent 0xFF, NaN pattern", 0xFFC00001, -3, fpu_add(0xFFC00001, 0xFFC00001)},
      {"largest", 0x7F7FFFFF, 1, huge_huge},
      {"smallest normal down one", 0x00800000, -1, fpu_mul((25u << 23), kTwoM25)},
  };
  for (const Case& k : cases) {
    const harness::Outcome o = run(kScalbn, {.f12 = k.x, .a0 = sx(static_cast<u32>(k.n))});
    EXPECT_EQ(hex(o.ctx.fpr[0]), hex(k.want)) << k.what;
    EXPECT_EQ(o.ctx.fpr[20], 0x4E000000u + 20) << k.what;
  }
  EXPECT_EQ(huge_huge, 0x7FFFFFFFu);
  // k = -24 ends in a signed zero on this FPU as k = -25 does; the scaled
  // path tells itself by the pattern it built in a1 and the field in v1.
  const harness::Outcome s24 = run(kScalbn, {.f12 = 0xBFC00000, .a0 = sx(static_cast<u32>(-151))});
  EXPECT_EQ(hex(s24.ctx.gpr[a1].lo), hex(sx(0x80C00000u)));
  EXPECT_EQ(hex(s24.ctx.gpr[v1].lo), hex(u64{1} << 23));
  EXPECT_EQ(hex(s24.ctx.fpr[0]), hex(0x80000000u));
}

// ---- square root -------------------------------------------------------------------------------

// The root's steps in host integers: the root and the root loop's cost.
struct RootModel {
  u32 result;
  int norm_passes;
  int root_cost;
  bool remainder;
};
RootModel root_model(u32 x) {
  i32 ix = static_cast<i32>(x), m = ix >> 23;
  RootModel r{0, 0, 0, false};
  if (m == 0) {
    int i = 0;
    do {
      ix <<= 1;
      ++i;
    } while ((ix & 0x800000) == 0);
    m = 1 - i;
    r.norm_passes = i;
  }
  m -= 127;
  ix = (ix & 0x7FFFFF) | 0x800000;
  if (m & 1) ix += ix;
  const i32 t0 = (m & ~1) << 22;
  ix += ix;
  i32 s = 0, q = 0;
  for (u32 bit = 0x1000000; bit != 0; bit >>= 1) {
    const i32 t = s + static_cast<i32>(bit);
    if (t <= ix) {
      ix -= t;
      s = t + static_cast<i32>(bit);
      q += static_cast<i32>(bit);
      r.root_cost += 10;
    } else {
      r.root_cost += 6;
    }
    ix += ix;
  }
  r.remainder = ix != 0;
  if (ix != 0) q += q & 1;
  r.result = static_cast<u32>((q >> 1) + 0x3F000000 + t0);
  return r;
}

TEST_F(Math, SqrtfCoreOfTheStatedCases) {
  struct Case {
    u32 x, want;
  } cases[] = {{0x40800000, 0x40000000}, {0x40000000, 0x3FB504F3}, {0x3E800000, 0x3F000000},
               {0x00000001, 0x1A3504F3}, {0x007FFFFF, 0x1FFFFFFF}, {0x3F800000, 0x3F800000},
               {0x7F7FFFFF, 0x5F7FFFFF}};
  for (const Case& k : cases) EXPECT_EQ(hex(f0(kSqrt, {.f12 = k.x})), hex(k.want)) << hex(k.x);
}

TEST_F(Math, SqrtfCoreMatchesTheHostOnPowersOfTwoTheirNeighboursAndASample) {
  std::vector<u32> xs;
  for (u32 k = 0; k < 23; ++k)
    for (i32 d = -2; d <= 2; ++d) xs.push_back((1u << k) + static_cast<u32>(d));
  for (u32 e = 1; e < 255; ++e)
    for (i32 d = -2; d <= 2; ++d) xs.push_back((e << 23) + static_cast<u32>(d));
  std::mt19937 rng(0x5027);
  for (int i = 0; i < 20000; ++i) xs.push_back(i % 8 == 0 ? (rng() & 0x7FFFFF) : (rng() % 0x7F7FFFFF));
  for (u32 x : xs) {
    if (x == 0 || x >= 0x7F800000) continue;
    const harness::Outcome o = run(kSqrt, {.f12 = x});
    ASSERT_EQ(hex(o.ctx.fpr[0]), hex(bits(std::sqrt(flt(x))))) << hex(x);
    ASSERT_EQ(o.ctx.fpr[0], root_model(x).result) << hex(x);
  }
}

TEST_F(Math, SqrtfCoreSpecialPatternsTakeTheConsoleRules) {
  // Either zero is returned unchanged.
  for (u32 x : {0x00000000u, 0x80000000u}) {
    const harness::Outcome o = run(kSqrt, {.f12 = x});
    EXPECT_EQ(o.ctx.fpr[0], x);
    EXPECT_EQ(o.ctx.fcr31, 0u);
  }
  // Negative: (x - x) / (x - x), a zero divisor with its flags.
  for (u32 x : {0xBF800000u, 0x80000001u, 0xFF7FFFFFu, 0xC0000000u}) {
    EeContext ref{};
    const u32 d = fpu_sub(x, x);
    fpu_div(ref, 0, d, d);
    const harness::Outcome o = run(kSqrt, {.f12 = x});
    EXPECT_EQ(hex(o.ctx.fpr[0]), hex(ref.fpr[0])) << hex(x);
    EXPECT_EQ(hex(o.ctx.fcr31), hex(ref.fcr31)) << hex(x);
  }
  EXPECT_EQ(hex(f0(kSqrt, {.f12 = 0xBF800000})), hex(0x7FFFFFFF));
  // Exponent 0xFF: x * x + x.
  for (u32 x : {0x7F800000u, 0xFF800000u, 0x7FC00000u, 0xFFFFFFFFu, 0x7F800001u}) {
    const harness::Outcome o = run(kSqrt, {.f12 = x});
    EXPECT_EQ(hex(o.ctx.fpr[0]), hex(fpu_add(fpu_mul(x, x), x))) << hex(x);
  }
}

// Normalisation 7 per pass, root passes 6 or 10; the straight-line blocks
// around them are placed: 25 (+1 for an odd exponent) to the loop for a
// normal pattern, 29 (+1) plus the passes for exponent 0; closing 10, 9
// without a remainder.
TEST_F(Math, SqrtfCoreCharges) {
  std::vector<u32> xs = {0x00000001, 0x00000002, 0x00400000, 0x007FFFFF, 0x40800000,
                         0x40000000, 0x3F800000, 0x3E800000, 0x12345678, 0x7F7FFFFF};
  std::mt19937 rng(0xC057);
  for (int i = 0; i < 200; ++i) xs.push_back(rng() % 0x7F7FFFFF + 1);
  for (u32 x : xs) {
    const RootModel m = root_model(x);
    const bool subnormal = (x >> 23) == 0;
    const i32 e = subnormal ? 1 - m.norm_passes - 127 : static_cast<i32>(x >> 23) - 127;
    const u64 prefix = (subnormal ? 29 + 7 * m.norm_passes : 25) + ((e & 1) ? 1 : 0);
    const u64 closing = m.remainder ? 10 : 9;
    EXPECT_EQ(run(kSqrt, {.f12 = x}).cycles, prefix + static_cast<u64>(m.root_cost) + closing) << hex(x);
  }
  EXPECT_EQ(root_model(0x00000001).norm_passes, 23);
  EXPECT_EQ(root_model(0x007FFFFF).norm_passes, 1);
}

// ---- sine and cosine kernels -------------------------------------------------------------------

// The kernels' steps under the console's rules, operand order as stated.
u32 ref_kernel_cos(u32 x, u32 y) {
  const u32 ix = x & 0x7FFFFFFF;
  if (ix < 0x32000000 && fpu_cvt_w(x) == 0) return 0x3F800000;
  const u32 z = fpu_mul(x, x);
  u32 r = fpu_mul(z, 0xAD47D74E);
  for (u32 k : {0x310F74F6u, 0xB493F27Cu, 0x37D00D01u, 0xBAB60B61u}) r = fpu_mul(z, fpu_add(k, r));
  r = fpu_mul(z, fpu_add(0x3D2AAAAB, r));
  const u32 ab = fpu_sub(fpu_mul(z, r), fpu_mul(x, y));
  if (ix <= 0x3E999999) return fpu_sub(0x3F800000, fpu_sub(fpu_mul(z, 0x3F000000), ab));
  const u32 qx = ix <= 0x3F480000 ? ix - 0x01000000 : 0x3E900000;
  return fpu_sub(fpu_sub(0x3F800000, qx), fpu_sub(fpu_sub(fpu_mul(z, 0x3F000000), qx), ab));
}
u32 ref_kernel_sin(u32 x, u32 y, bool tail) {
  const u32 ix = x & 0x7FFFFFFF;
  if (ix < 0x32000000 && fpu_cvt_w(x) == 0) return x;
  const u32 z = fpu_mul(x, x), v = fpu_mul(z, x);
  u32 r = fpu_mul(z, 0x2F2EC9D3);
  for (u32 k : {0xB2D72F34u, 0x3638EF1Bu, 0xB9500D01u}) r = fpu_mul(z, fpu_add(k, r));
  r = fpu_add(0x3C088889, r);
  if (!tail) return fpu_add(x, fpu_mul(v, fpu_add(fpu_mul(z, r), 0xBE2AAAAB)));
  const u32 p = fpu_sub(fpu_mul(y, 0x3F000000), fpu_mul(v, r));
  const u32 q = fpu_sub(fpu_mul(z, p), y);
  return fpu_sub(x, fpu_sub(q, fpu_mul(v, 0xBE2AAAAB)));
}


TEST_F(Math, KernelsOfTheStatedCases) {
  EXPECT_EQ(hex(f0(kKcos, {.f12 = 0, .f13 = 0})), hex(0x3F800000));
  EXPECT_EQ(hex(f0(kKcos, {.f12 = 0x80000001, .f13 = 0x12345678})), hex(0x3F800000));
  for (u32 x : {0x31FFFFFFu, 0x00000001u, 0xB1000000u, 0x80000000u})
    EXPECT_EQ(hex(f0(kKsin, {.f12 = x, .f13 = 0x3F000000, .a0 = 1})), hex(x)) << hex(x);
  // The switches at 0.3 and 0.78125, either sign.
  for (u32 ix : {0x3E999999u, 0x3E99999Au, 0x3F480000u, 0x3F480001u, 0x3F490FDAu, 0x32000000u})
    for (u32 sign : {0u, 0x80000000u}) {
      const u32 x = ix | sign, y = 0x32A00000 | sign;
      const harness::Outcome o = run(kKcos, {.f12 = x, .f13 = y});
      EXPECT_EQ(hex(o.ctx.fpr[0]), hex(ref_kernel_cos(x, y))) << hex(x);
      EXPECT_EQ(o.ctx.gpr[a0].lo, ix);
      EXPECT_EQ(o.ctx.gpr[v1].lo, 0x7FFFFFFFu);
      if (ix > 0x3E999999) {
        EXPECT_EQ(hex(o.ctx.fpr[4]), hex(ix <= 0x3F480000 ? ix - 0x01000000 : 0x3E900000)) << "qx " << hex(x);
        EXPECT_EQ(o.ctx.fpr[4], o.ctx.gpr[v0].lo);
      } else {
        EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
      }
    }
}

TEST_F(Math, KernelsFollowTheirStepsUnderTheConsoleRules) {
  std::mt19937 rng(0x0C05);
  for (int i = 0; i < 4000; ++i) {
    const u32 x = (rng() & 0x80000000u) | (rng() % 0x3F490FDB);
    const u32 y = (rng() & 0x80000000u) | (0x28000000 + rng() % 0x07000000);
    const harness::Outcome c = run(kKcos, {.f12 = x, .f13 = y});
    ASSERT_EQ(hex(c.ctx.fpr[0]), hex(ref_kernel_cos(x, y))) << hex(x) << " " << hex(y);
    for (u32 flag : {0u, 1u}) {
      const harness::Outcome s = run(kKsin, {.f12 = x, .f13 = y, .a0 = flag});
      ASSERT_EQ(hex(s.ctx.fpr[0]), hex(ref_kernel_sin(x, y, flag != 0))) << hex(x) << " " << hex(y) << " " << flag;
      EXPECT_EQ(s.ctx.gpr[a1].lo, flag);
    }
  }
}

TEST_F(Math, KernelSinfIgnoresTheTailWithoutItsFlag) {
  for (u32 x : {0x3F000000u, 0xBE800000u, 0x3F490FDAu, 0x3A000000u}) {
    const u32 none = f0(kKsin, {.f12 = x, .f13 = 0, .a0 = 0});
    for (u32 y : {0x3F800000u, 0x7F000000u, 0xC0000000u}) {
      EXPECT_EQ(hex(f0(kKsin, {.f12 = x, .f13 = y, .a0 = 0})), hex(none)) << hex(x) << " " << hex(y);
      EXPECT_EQ(hex(f0(kKsin, {.f12 = x, .f13 = y, .a0 = 0xFFFFFFFF00000000})), hex(none)) << "a 32-bit flag";
    }
  }
}

TEST_F(Math, KernelsStayCloseToTheHost) {
  std::mt19937 rng(0xC1C1);
  double worst_cos = 0, worst_sin = 0;
  for (int i = 0; i < 20000; ++i) {
    const float xf = std::ldexp(static_cast<float>(rng() % 0x1000000), -24) * 0.785398f * ((rng() & 1) ? 1 : -1);
    const u32 x = bits(xf);
    // A tail below half an ulp of x, as the reduction leaves it.
    const double yd = (i & 1) ? 0.0 : std::ldexp(static_cast<double>(static_cast<i32>(rng() % 2001) - 1000) / 1000.0,
                                                  std::ilogb(xf == 0 ? 1.0f : xf) - 25);
    const u32 y = bits(static_cast<float>(yd));
    const double arg = static_cast<double>(xf) + static_cast<double>(flt(y));
    worst_cos = std::max(worst_cos, ulps(f0(kKcos, {.f12 = x, .f13 = y}), std::cos(arg)));
    worst_sin = std::max(worst_sin, ulps(f0(kKsin, {.f12 = x, .f13 = y, .a0 = 1}), std::sin(arg)));
  }
  EXPECT_LE(worst_cos, 3.0);
  EXPECT_LE(worst_sin, 3.0);
}

// ---- reduction by pi/2 -------------------------------------------------------------------------

constexpr u32 kPi2A = 0x3FC90F80, kPi2ARest = 0x37354443, kPi2B = 0x37354400, kPi2BRest = 0x2E85A308;
constexpr u32 kPi2C = 0x2E85A300, kPi2CRest = 0x248D3132, kTwoByPi = 0x3F22F984;
constexpr u32 kQuadrantTops = 0x5F4708, kChunks = 0x5F43F0;

// The top 24 bits of n pi/2 for n = 1..32, as the game's table holds them.
u32 quadrant_top(i32 n) {
  return bits(static_cast<float>(n * std::numbers::pi_v<double> / 2)) & 0xFFFFFF00;
}
// The large routine's tables: the bits of 2/pi eight to a word (the published
// 24-bit words of 2/pi cut into bytes), the number of extra terms per precision
// and pi/2 in pieces of 8 significant bits.
const u32 kTwoOverPi24[] = {
    0xA2F983, 0x6E4E44, 0x1529FC, 0x2757D1, 0xF534DD, 0xC0DB62, 0x95993C, 0x439041, 0xFE5163, 0xABDEBB,
    0xC561B7, 0x246E3A, 0x424DD2, 0xE00649, 0x2EEA09, 0xD1921C, 0xFE1DEB, 0x1CB129, 0xA73EE8, 0x8235F5,
    0x2EBB44, 0x84E99C, 0x7026B4, 0x5F7E41, 0x3991D6, 0x398353, 0x39F49C, 0x845F8B, 0xBDF928, 0x3B1FF8,
    0x97FFDE, 0x05980F, 0xEF2F11, 0x8B5A0A, 0x6D1F6D, 0x367ECF, 0x27CB09, 0xB74F46, 0x3F669E, 0x5FEA2D,
    0x7527BA, 0xC7EBE5, 0xF17B3D, 0x0739F7, 0x8A5292, 0xEA6BFB, 0x5FB11F, 0x8D5D08, 0x560330, 0x46FC7B,
    0x6BABF0, 0xCFBC20, 0x9AF436, 0x1DA9E3, 0x91615E, 0xE61B08, 0x659985, 0x5F14A0, 0x68408D, 0xFFD880,
    0x4D7327, 0x310606, 0x1556CA, 0x73A8C9, 0x60E27B, 0xC08C6B};
constexpr u32 kChunkCount = 3 * std::size(kTwoOverPi24);
u32 two_over_pi_byte(u32 i) { return (kTwoOverPi24[i / 3] >> (16 - 8 * (i % 3))) & 0xFF; }
constexpr u32 kExtraTerms = 0x5F47D8, kPio2Pieces = 0x5F47E8;
const i32 kExtra[4] = {4, 7, 9, 9};
const u32 kPio2Piece[11] = {0x3FC90000, 0x39F00000, 0x37DA0000, 0x33A20000, 0x2E840000, 0x2B500000,
                            0x27C20000, 0x22D00000, 0x1FC40000, 0x1BC60000, 0x17440000};
void write_large_tables() {
  for (u32 i = 0; i < kChunkCount; ++i) {
    const u32 w = two_over_pi_byte(i);
    std::memcpy(ram(kChunks + 4 * i), &w, 4);
  }
  std::memcpy(ram(kExtraTerms), kExtra, sizeof kExtra);
  std::memcpy(ram(kPio2Pieces), kPio2Piece, sizeof kPio2Piece);
}
void write_quadrant_tops() {
  for (i32 n = 1; n <= 32; ++n) {
    const u32 w = quadrant_top(n);
    std::memcpy(ram(kQuadrantTops + 4 * (n - 1)), &w, 4);
  }
}
void write_reduction_tables() {
  write_quadrant_tops();
  write_large_tables();
}

struct Reduced {
  i32 n;
  u32 y0, y1;
};
// The steps up to 2^7 pi/2 under the console's rules.
Reduced ref_reduce(u32 x) {
  const u32 ix = x & 0x7FFFFFFF;
  const bool neg = static_cast<i32>(x) < 0;
  if (ix <= 0x3F490FD8) return {0, x, 0};
  if (ix <= 0x4016CBE3) {
    const bool pos = static_cast<i32>(x) > 0;
    const auto op = [pos](u32 a, u32 b) { return pos ? fpu_sub(a, b) : fpu_add(a, b); };
    u32 z = op(x, kPi2A), rest, y0;
    if ((ix & 0xFFFFFFF0) != 0x3FC90FD0) {
      rest = kPi2ARest;
    } else {
      rest = kPi2BRest;
      z = op(z, kPi2B);
    }
    y0 = op(z, rest);
    return {pos ? 1 : -1, y0, op(fpu_sub(z, y0), rest)};
  }
  const i32 n = fpu_cvt_w(fpu_add(fpu_mul(ix, kTwoByPi), 0x3F000000));
  const u32 fn = fpu_cvt_s(n);
  u32 r = fpu_sub(ix, fpu_mul(fn, kPi2A)), w = fpu_mul(fn, kPi2ARest);
  u32 y0 = fpu_sub(r, w);
  if (!(n < 32 && (ix & 0xFFFFFF00) != quadrant_top(n))) {
    const i32 j = static_cast<i32>(ix >> 23);
    const auto piece = [&](u32 head, u32 rest) {
      const u32 t = r;
      w = fpu_mul(fn, head);
      r = fpu_sub(t, w);
      w = fpu_sub(fpu_mul(fn, rest), fpu_sub(fpu_sub(t, r), w));
      y0 = fpu_sub(r, w);
    };
    if (j - static_cast<i32>((y0 >> 23) & 0xFF) > 8) {
      piece(kPi2B, kPi2BRest);
      if (j - static_cast<i32>((y0 >> 23) & 0xFF) > 25) piece(kPi2C, kPi2CRest);
    }
  }
  const u32 y1 = fpu_sub(fpu_sub(r, y0), w);
  if (neg) return {-n, y0 ^ 0x80000000, y1 ^ 0x80000000};
  return {n, y0, y1};
}

// The caller's floats y[]: the reduction fills y[0] and y[1], the large
// routine 1, 2, 2 or 3 of them by its precision; neither stores anywhere else
// but its frame.
constexpr u32 kY = kCallerData;
const std::vector<harness::Span> kReducedPair = {{kY, 8}};
std::vector<harness::Span> large_floats(u32 prec) { return {{kY, 4u * (prec == 0 ? 1u : prec == 3 ? 3u : 2u)}}; }
Reduced reduced_of(const harness::Outcome& o) {
  Reduced r{static_cast<i32>(o.ctx.gpr[v0].lo), 0, 0};
  std::memcpy(&r.y0, ram(kY), 4);
  std::memcpy(&r.y1, ram(kY + 4), 4);
  return r;
}
harness::Setup reduce_setup(u32 x) {
  harness::Setup s = setup({.f12 = x, .a0 = kY}, kReducedPair);
  const auto init = s.init;
  s.init = [init](EeContext& c) {
    init(c);
    write_reduction_tables();
  };
  return s;
}

class Reduce : public Math {
 protected:
  static Reduced reduce(u32 x) {
    const harness::Outcome o = harness::run(kReduce, harness::Mode::plain, reduce_setup(x));
    EXPECT_TRUE(o.finished) << hex(x);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    for (u32 r : {s0, s1, s2}) EXPECT_EQ(o.ctx.gpr[r].lo, mark(r)) << "s" << r - s0 << " kept";
    EXPECT_EQ(hex(o.ctx.gpr[v0].lo), hex(sx(static_cast<u32>(reduced_of(o).n))));
    return reduced_of(o);
  }
};

TEST_F(Reduce, OfTheStatedCases) {
  Reduced r = reduce(0x3F000000);
  EXPECT_EQ(r.n, 0);
  EXPECT_EQ(hex(r.y0), hex(0x3F000000));
  EXPECT_EQ(hex(r.y1), hex(0));
  for (u32 x : {0x7F800000u, 0xFF800000u, 0x7FC00000u, 0xFFFFFFFFu}) {
    r = reduce(x);
    EXPECT_EQ(r.n, 0) << hex(x);
    EXPECT_EQ(hex(r.y0), hex(fpu_sub(x, x)));
    EXPECT_EQ(hex(r.y1), hex(fpu_sub(x, x)));
  }
  // Both sides of each boundary: pi/4, 3pi/4 and the 24+24+24 split near pi/2, 2^7 pi/2.
  for (u32 ix : {0x3F490FD8u, 0x3F490FD9u, 0x3FC90FCFu, 0x3FC90FD0u, 0x3FC90FDBu, 0x3FC90FDFu, 0x3FC90FE0u,
                 0x4016CBE3u, 0x4016CBE4u, 0x43490F7Fu, 0x43490F80u, 0x40490FDBu, 0x42C90FDBu})
    for (u32 sign : {0u, 0x80000000u}) {
      const u32 x = ix | sign;
      r = reduce(x);
      const Reduced want = ref_reduce(x);
      EXPECT_EQ(r.n, want.n) << hex(x);
      EXPECT_EQ(hex(r.y0), hex(want.y0)) << hex(x);
      EXPECT_EQ(hex(r.y1), hex(want.y1)) << hex(x);
    }
  EXPECT_EQ(reduce(0x3F490FD9).n, 1);
  EXPECT_EQ(reduce(0xBF490FD9).n, -1);
}

TEST_F(Reduce, FollowsItsStepsAndStaysCloseToALongDoubleReduction) {
  std::mt19937 rng(0x9102);
  constexpr long double kPio2 = std::numbers::pi_v<long double> / 2;
  int exact_n = 0;
  for (int i = 0; i < 6000; ++i) {
    // Uniform in the exponent from pi/4 to 2^7 pi/2, near multiples of pi/2 now and then.
    u32 ix = 0x3F490FD9 + rng() % (0x43490F80 - 0x3F490FD9 + 1);
    if (i % 5 == 0) ix = bits(static_cast<float>((2 + rng() % 126) * static_cast<double>(kPio2))) + (rng() % 7) - 3;
    const u32 x = ix | (rng() & 0x80000000u);
    const Reduced r = reduce(x), want = ref_reduce(x);
    ASSERT_EQ(r.n, want.n) << hex(x);
    ASSERT_EQ(hex(r.y0), hex(want.y0)) << hex(x);
    ASSERT_EQ(hex(r.y1), hex(want.y1)) << hex(x);
    const long double xl = flt(x), q = xl / kPio2;
    const long double rest = xl - static_cast<long double>(r.n) * kPio2;
    const long double got = static_cast<long double>(flt(r.y0)) + flt(r.y1);
    // |r| <= pi/4 up to the rounding of n, and y0 + y1 within 2^-20 of it relative to x.
    EXPECT_LE(std::fabs(rest), kPio2 / 2 + 1e-5L) << hex(x);
    EXPECT_LE(std::fabs(got - rest), std::fabs(xl) * 0x1p-20L) << hex(x);
    if (std::fabs(q - std::floor(q) - 0.5L) > 1e-3L) {
      EXPECT_EQ(r.n, static_cast<i32>(std::nearbyint(q))) << hex(x);
      ++exact_n;
    }
  }
  EXPECT_GT(exact_n, 5000);
}

// For n >= 32 the table is not read: a table of garbage changes nothing.
TEST_F(Reduce, ReadsTheQuadrantTableOnlyBelow32) {
  for (u32 x : {0x42C90FDBu, 0x43000000u, 0x43490F80u, 0x41490FDBu}) {
    const Reduced want = reduce(x);
    harness::Setup s = reduce_setup(x);
    const auto init = s.init;
    s.init = [init](EeContext& c) {
      init(c);
      std::memset(ram(kQuadrantTops), 0xA5, 128);
    };
    const harness::Outcome o = harness::run(kReduce, harness::Mode::plain, s);
    const Reduced got = reduced_of(o);
    const bool below32 = want.n < 32;
    if (!below32) {
      EXPECT_EQ(got.y0, want.y0) << hex(x);
      EXPECT_EQ(got.y1, want.y1) << hex(x);
    }
    EXPECT_EQ(got.n, want.n);
  }
}

// The state at the first arrival at a label (and the budget at the first
// arrival at another), caught through the harness's probe hook.
struct Caught {
  u32 at = 0, from = 0;
  bool seen = false, from_seen = false;
  EeContext ctx{};
  i64 budget = 0, from_budget = 0;
};
Caught g_caught;
void (*g_probe_before)(EeContext&, u32) = nullptr;
void catching_probe(EeContext& c, u32 a) {
  if (a == g_caught.from && !g_caught.from_seen) {
    g_caught.from_seen = true;
    g_caught.from_budget = c.budget;
  }
  if (a == g_caught.at && !g_caught.seen) {
    g_caught.seen = true;
    g_caught.ctx = c;
    g_caught.budget = c.budget;
  }
  g_probe_before(c, a);
}
struct CatchAt {
  explicit CatchAt(u32 a, u32 from = 0) {
    g_caught = Caught{};
    g_caught.at = a;
    g_caught.from = from;
    g_probe_before = kit::probe_hook;
    kit::probe_hook = &catching_probe;
  }
  ~CatchAt() { kit::probe_hook = g_probe_before; }
  CatchAt(const CatchAt&) = delete;
  CatchAt& operator=(const CatchAt&) = delete;
};

// Above 2^7 pi/2 the argument is cut into 8-bit pieces for the multi-precision
// routine: the state at its entry.
TEST_F(Reduce, CutsALargeArgumentIntoPiecesForTheLargeRoutine) {
  struct Case {
    u32 x;
    i32 e;
    u32 count;
  } cases[] = {{0x43490F81, 0, 3}, {0x4B000000, 16, 1}, {0xC9123400, 12, 2}, {0x7F7FFFFF, 120, 3}};
  for (const Case& k : cases) {
    CatchAt at(kReduceLarge);
    const harness::Outcome run = harness::run(kReduce, harness::Mode::plain, reduce_setup(k.x));
    EXPECT_TRUE(run.finished) << hex(k.x);
    ASSERT_TRUE(g_caught.seen) << hex(k.x);
    const EeContext& ctx = g_caught.ctx;
    const u32 frame = kSp - 80;
    EXPECT_EQ(ctx.gpr[a0].lo, frame);
    EXPECT_EQ(ctx.gpr[a1].lo, kY);
    EXPECT_EQ(hex(ctx.gpr[a2].lo), hex(sx(static_cast<u32>(k.e)))) << hex(k.x);
    EXPECT_EQ(ctx.gpr[a3].lo, k.count) << hex(k.x);
    EXPECT_EQ(ctx.gpr[t0].lo, 2u);
    EXPECT_EQ(ctx.gpr[t1].lo, kChunks);
    EXPECT_EQ(ctx.gpr[ra].lo, kReduceLargeRet);
    // The pieces are whole numbers below 256 that sum back to x / 2^e.
    float tx[3];
    std::memcpy(tx, ram(frame), sizeof tx);
    long double sum = 0;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(tx[i], std::floor(tx[i])) << hex(k.x) << " piece " << i;
      EXPECT_LT(tx[i], 256.0f);
      sum += std::ldexp(static_cast<long double>(tx[i]), -8 * i);
    }
    EXPECT_EQ(sum, std::ldexp(static_cast<long double>(std::fabs(flt(k.x))), -k.e)) << hex(k.x);
  }
}

// After the large routine: n & 7 in v0, the caller's sign applied to n and y.
TEST_F(Reduce, FixesTheSignAfterTheLargeRoutine) {
  for (u32 hx : {0x4B000000u, 0xCB000000u}) {
    harness::Setup s = setup({}, kReducedPair);
    const auto init = s.init;
    s.init = [init, hx](EeContext& c) {
      init(c);
      const u32 frame = kSp - 80;
      c.gpr[sp].lo = frame;
      for (u32 r : {s0, s1, s2, ra}) {
        const u64 saved = r == ra ? 0x1000 : mark(r);
        std::memcpy(ram(frame + (r == ra ? 0x40 : 0x10 * (r - s0 + 1))), &saved, 8);
      }
      c.gpr[s1].lo = kY;
      c.gpr[s2].lo = sx(hx);
      c.gpr[v0].lo = 5;
      const u32 y[2] = {0x3F000000, 0x32000000};
      std::memcpy(ram(kY), y, 8);
    };
    const harness::Outcome o = harness::run(kReduceLargeRet, harness::Mode::plain, s);
    EXPECT_TRUE(o.finished);
    const Reduced r = reduced_of(o);
    const bool neg = hx >> 31;
    EXPECT_EQ(r.n, neg ? -5 : 5);
    EXPECT_EQ(hex(r.y0), hex(neg ? 0xBF000000 : 0x3F000000));
    EXPECT_EQ(hex(r.y1), hex(neg ? 0xB2000000 : 0x32000000));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    for (u32 reg : {s0, s1, s2}) EXPECT_EQ(o.ctx.gpr[reg].lo, mark(reg));
  }
}

TEST_F(Reduce, ChargesItsLoops) {
  // The piece split runs two passes of 10; the zero-piece loop 9 a pass:
  // pieces 3, 2 and 1 differ by the passes they take.
  const auto cycles_to_call = [](u32 x) {
    CatchAt at(kReduceLarge, kReduce);
    harness::run(kReduce, harness::Mode::plain, reduce_setup(x));
    EXPECT_TRUE(g_caught.seen && g_caught.from_seen) << hex(x);
    return static_cast<u64>(g_caught.from_budget - g_caught.budget);
  };
  const u64 three = cycles_to_call(0x43490F81), two = cycles_to_call(0xC9123400), one = cycles_to_call(0x4B000000);
  EXPECT_EQ(two - three, 2u + 9u) << "a3 = 2 and one zero-piece pass";
  EXPECT_EQ(one - two, 9u);
}

// ---- the large reduction -----------------------------------------------------------------------

TEST_F(Reduce, TheLargeTablesHoldTwoOverPiAndPiOverTwo) {
  // The fixture against the host's constants, as far as a long double reaches.
  const long double two_over_pi = 2 / std::numbers::pi_v<long double>;
  const u64 top = static_cast<u64>(std::ldexp(two_over_pi, 64));
  for (u32 i = 0; i < 7; ++i) EXPECT_EQ(two_over_pi_byte(i), (top >> (56 - 8 * i)) & 0xFF) << i;
  long double sum = 0;
  for (u32 p : kPio2Piece) {
    EXPECT_EQ(p & 0xFFFF, 0u) << "8 significant bits";
    sum += flt(p);
  }
  EXPECT_LE(std::fabs(sum - std::numbers::pi_v<long double> / 2), 0x1p-62L);
}

// n mod 8 and r = x - n pi/2 (n the nearest whole number) for |x| above
// 2^7 pi/2, from the fixture's bits of 2/pi in 128-bit fixed point with 120
// fraction bits.
struct Exact {
  u32 n;
  long double r;
};
Exact exact_reduce(u32 x, u32 (*byte)(u32) = &two_over_pi_byte) {
  using u128 = unsigned __int128;
  constexpr int kF = 120;
  const u32 ix = x & 0x7FFFFFFF;
  const u64 m = (ix & 0x7FFFFF) | 0x800000;
  const int e = static_cast<int>(ix >> 23) - 150;  // x = m 2^e
  u128 v = 0;
  for (u32 i = 0; i < kChunkCount; ++i) {
    const int s = e - 8 * static_cast<int>(i + 1) + kF;
    if (s >= kF + 3) continue;  // a multiple of 8
    if (s < -40) break;
    const u128 t = m * byte(i);
    v += s >= 0 ? t << s : t >> -s;
  }
  v &= (u128{1} << (kF + 3)) - 1;
  u32 n = static_cast<u32>(v >> kF);
  long double f = std::ldexp(static_cast<long double>(static_cast<u64>(v >> (kF - 64))), -64) +
                  std::ldexp(static_cast<long double>(static_cast<u64>(v) & ((u64{1} << (kF - 64)) - 1)), -kF);
  if (f >= 0.5L) {
    ++n;
    f -= 1;
  }
  Exact out{n & 7, f * std::numbers::pi_v<long double> / 2};
  if (x >> 31) out = {(8 - out.n) & 7, -out.r};
  return out;
}

// The exact reduction agrees with a long double one where that is exact enough.
TEST_F(Reduce, TheExactReferenceAgreesWithALongDoubleOneOnModerateArguments) {
  std::mt19937 rng(0x2F1);
  constexpr long double kPio2 = std::numbers::pi_v<long double> / 2;
  for (int i = 0; i < 2000; ++i) {
    const u32 x = (0x43490F81 + rng() % (0x49800000 - 0x43490F81)) | (rng() & 0x80000000u);
    const long double xl = flt(x), n = std::nearbyint(xl / kPio2);
    const Exact want = exact_reduce(x);
    EXPECT_EQ(want.n, static_cast<u32>(static_cast<i64>(n)) & 7) << hex(x);
    EXPECT_NEAR(static_cast<double>(want.r), static_cast<double>(xl - n * kPio2), 1e-9) << hex(x);
  }
}

// The binade's shift sh = e - 8 (first + 1), e = exponent - 134.
i32 large_sh(u32 x) {
  const i32 e = static_cast<i32>((x & 0x7FFFFFFF) >> 23) - 134;
  const i32 first = std::max(0, (e - 3 >= 0 ? e - 3 : e + 4) >> 3);
  return e - 8 * (first + 1);
}
constexpr u32 kLargeFrame = kSp - 80 - 528;

TEST_F(Reduce, LargeArgumentsMatchTheExactReduction) {
  std::mt19937 rng(0x7A11);
  constexpr long double kPio2 = std::numbers::pi_v<long double> / 2;
  int per_n[8] = {}, sh0 = 0, rounded_up = 0;
  long double worst = 0;
  for (int i = 0; i < 6000; ++i) {
    const u32 x = (0x43490F81 + rng() % (0x7F800000 - 0x43490F81)) | (rng() & 0x80000000u);
    const Reduced got = reduce(x);
    const Exact want = exact_reduce(x);
    const long double r = static_cast<long double>(flt(got.y0)) + flt(got.y1);
    // The caller's n is +-(n & 7); with sh = 0 the half is never seen, so n
    // may be one short and r up to pi/2.
    const u32 k = (static_cast<u32>(got.n) - want.n) & 7;
    const int d = k == 0 ? 0 : k == 1 ? 1 : k == 7 ? -1 : 99;
    ASSERT_NE(d, 99) << hex(x);
    if (large_sh(x) != 0) {
      ASSERT_EQ(d, 0) << hex(x);
      ASSERT_LE(std::fabs(r), kPio2 / 2 + 1e-6L) << hex(x);
    } else {
      ++sh0;
      if (d != 0) ++rounded_up;
    }
    ASSERT_GE(got.n, -7);
    ASSERT_LE(got.n, 7);
    const long double err = std::fabs(r + d * kPio2 - want.r);
    worst = std::max(worst, err / (std::fabs(want.r) + 0x1p-30L));
    ASSERT_LE(err, std::fabs(want.r) * 0x1p-36L + 0x1p-60L) << hex(x);
    ++per_n[static_cast<u32>(got.n) & 7];
    // half_flag: always 0 where sh = 0 (the shift by 8).
    u32 half;
    std::memcpy(&half, ram(kLargeFrame + 0x14C), 4);
    if (large_sh(x) == 0) {
      ASSERT_EQ(half, 0u) << hex(x);
    }
  }
  for (int c : per_n) EXPECT_GT(c, 500);
  EXPECT_GT(sh0, 200);
  EXPECT_GT(rounded_up, 0) << "sh = 0 leaves halves unrounded";
}

// The large routine entered directly with each precision: 1, 2, 2 or 3
// floats, the words after them untouched, v0 = n & 7, registers kept.
struct Pieces {
  float tx[3];
  i32 e;
};
Pieces pieces_of(u32 x) {
  const u32 ix = x & 0x7FFFFFFF;
  const i32 e = static_cast<i32>(ix >> 23) - 134;
  float z = flt(ix - (static_cast<u32>(e) << 23));
  Pieces p{{}, e};
  for (float& t : p.tx) {
    t = std::trunc(z);
    z = (z - t) * 256;
  }
  return p;
}
constexpr u32 kPiecesAt = 0x1E8100;
harness::Setup large_setup(u32 x, u32 prec) {
  harness::Setup s = setup({}, large_floats(prec));
  const auto init = s.init;
  s.init = [init, x, prec](EeContext& c) {
    init(c);
    write_reduction_tables();
    const Pieces p = pieces_of(x);
    std::memcpy(ram(kPiecesAt), p.tx, sizeof p.tx);
    const u32 marks[4] = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
    std::memcpy(ram(kY), marks, sizeof marks);
    c.gpr[a0].lo = kPiecesAt;
    c.gpr[a1].lo = kY;
    c.gpr[a2].lo = sx(static_cast<u32>(p.e));
    c.gpr[a3].lo = p.tx[2] != 0 ? 3 : p.tx[1] != 0 ? 2 : 1;
    c.gpr[t0].lo = prec;
    c.gpr[t1].lo = kChunks;
    c.fpr[20] = 0x12345678;
  };
  return s;
}

TEST_F(Reduce, TheLargeRoutineGivesEachPrecisionItsFloats) {
  std::mt19937 rng(0x3E5);
  constexpr long double kPio2 = std::numbers::pi_v<long double> / 2;
  for (int i = 0; i < 1500; ++i) {
    u32 x = 0x43490F81 + rng() % (0x7F800000 - 0x43490F81);
    if (large_sh(x) == 0) x += 0x00800000;
    const Exact want = exact_reduce(x);
    for (u32 prec = 0; prec < 4; ++prec) {
      const harness::Outcome o = harness::run(kReduceLarge, harness::Mode::plain, large_setup(x, prec));
      ASSERT_TRUE(o.finished) << hex(x) << " prec " << prec;
      EXPECT_EQ(o.ctx.gpr[v0].lo, want.n) << hex(x) << " prec " << prec;
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
      for (u32 r : {s0, s1, s2, s3, s4, s5, s6, s7, fp}) ASSERT_EQ(o.ctx.gpr[r].lo, mark(r)) << r;
      EXPECT_EQ(hex(o.ctx.fpr[20]), hex(0x12345678));
      u32 y[4];
      std::memcpy(y, ram(kY), sizeof y);
      const u32 floats = prec == 0 ? 1 : prec == 3 ? 3 : 2;
      long double r = 0;
      for (u32 k = 0; k < floats; ++k) r += flt(y[k]);
      for (u32 k = floats; k < 4; ++k) EXPECT_EQ(hex(y[k]), hex(0x11111111u * (k + 1))) << "y[" << k << "]";
      const long double tol = prec == 0 ? std::fabs(want.r) * 0x1p-21L + 0x1p-60L
                                        : std::fabs(want.r) * 0x1p-36L + 0x1p-60L;
      ASSERT_LE(std::fabs(r - want.r), tol) << hex(x) << " prec " << prec;
      ASSERT_LE(std::fabs(r), kPio2 / 2 + 1e-6L);
    }
  }
}

// A table whose first terms give a whole multiple of pi/2 (1/2, then zeros,
// for x a whole even number)
// leaves z = 0 with zero digits: more terms are read and the digits computed
// again from the restart point.
u32 cancelling_byte(u32 i) { return i == 0 ? 0x80 : i < 12 ? 0 : i == 12 ? 0x5A : (0x37 * i) & 0xFF; }
TEST_F(Reduce, ZeroDigitsTakeMoreTermsAndRestart) {
  for (u32 x : {0x4B800000u, 0x4C123456u, 0x4DFFFFFFu, 0x5E000001u, 0xCC654321u}) {
    const Exact want = exact_reduce(x, &cancelling_byte);
    harness::Setup s = reduce_setup(x);
    const auto init = s.init;
    s.init = [init](EeContext& c) {
      init(c);
      for (u32 i = 0; i < kChunkCount; ++i) {
        const u32 w = cancelling_byte(i);
        std::memcpy(ram(kChunks + 4 * i), &w, 4);
      }
    };
    const harness::Outcome o = harness::checked_run(kReduce, s);
    const auto& p = harness::probes();
    EXPECT_GE(std::count(p.begin(), p.end(), 0x40A7B4u), 2) << hex(x) << " restarted";
    EXPECT_NE(std::find(p.begin(), p.end(), 0x40AA70u), p.end()) << hex(x) << " more terms";
    const Reduced got = reduced_of(o);
    EXPECT_EQ(static_cast<u32>(got.n) & 7, want.n) << hex(x);
    const long double r = static_cast<long double>(flt(got.y0)) + flt(got.y1);
    EXPECT_NE(want.r, 0) << hex(x);
    EXPECT_LE(std::fabs(r - want.r), std::fabs(want.r) * 0x1p-36L) << hex(x);
  }
}

TEST_F(Reduce, TheLargeRoutineAgreesInAllThreeModes) {
  for (u32 x : {0x43490F81u, 0x47000000u, 0x4B000000u, 0x4B7FFFFFu, 0x5D7D8BAFu, 0x7F7FFFFFu, 0x6A000000u})
    for (u32 prec = 0; prec < 4; ++prec)
      EXPECT_TRUE(harness::same_in_all_modes(kReduceLarge, large_setup(x, prec))) << hex(x) << " prec " << prec;
  for (u32 x : {0x43490F81u, 0xC7123456u, 0x7F7FFFFFu, 0xDEADBEEFu})
    EXPECT_TRUE(harness::same_in_all_modes(kReduce, reduce_setup(x))) << hex(x);
}

// ---- sinf and cosf -----------------------------------------------------------------------------

u32 ref_cosf(u32 x) {
  const u32 ax = x & 0x7FFFFFFF;
  if (ax <= 0x3F490FD8) return ref_kernel_cos(x, 0);
  if (ax >= 0x7F800000) return fpu_sub(x, x);
  const Reduced r = ref_reduce(x);
  switch (r.n & 3) {
    case 0: return ref_kernel_cos(r.y0, r.y1);
    case 1: return ref_kernel_sin(r.y0, r.y1, true) ^ 0x80000000;
    case 2: return ref_kernel_cos(r.y0, r.y1) ^ 0x80000000;
    default: return ref_kernel_sin(r.y0, r.y1, true);
  }
}
u32 ref_sinf(u32 x) {
  const u32 ax = x & 0x7FFFFFFF;
  if (ax <= 0x3F490FD8) return ref_kernel_sin(x, 0, false);
  if (ax >= 0x7F800000) return fpu_sub(x, x);
  const Reduced r = ref_reduce(x);
  switch (r.n & 3) {
    case 0: return ref_kernel_sin(r.y0, r.y1, true);
    case 1: return ref_kernel_cos(r.y0, r.y1);
    case 2: return ref_kernel_sin(r.y0, r.y1, true) ^ 0x80000000;
    default: return ref_kernel_cos(r.y0, r.y1) ^ 0x80000000;
  }
}

class SinCos : public Math {
 protected:
  static harness::Outcome call(u32 start, u32 x) {
    harness::Setup s = setup({.f12 = x});
    const auto init = s.init;
    s.init = [init](EeContext& c) {
      init(c);
      write_reduction_tables();
    };
    harness::Outcome o = harness::run(start, harness::Mode::plain, s);
    EXPECT_TRUE(o.finished) << hex(start) << " " << hex(x);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
    return o;
  }
  static bool reduced(const harness::Outcome&) {
    const auto& p = harness::probes();
    return std::find(p.begin(), p.end(), kReduce) != p.end();
  }
};

TEST_F(SinCos, OfTheStatedCases) {
  for (u32 x : {0x00000000u, 0x80000000u, 0x00000001u, 0x807FFFFFu}) {
    EXPECT_EQ(hex(call(kCosf, x).ctx.fpr[0]), hex(0x3F800000)) << hex(x);
    EXPECT_EQ(hex(call(kSinf, x).ctx.fpr[0]), hex(x)) << hex(x);
  }
  for (u32 start : {kCosf, kSinf})
    for (u32 sign : {0u, 0x80000000u}) {
      harness::Outcome o = call(start, 0x3F490FD8 | sign);
      EXPECT_FALSE(reduced(o)) << "0x3F490FD8 is the kernel's";
      EXPECT_EQ(hex(o.ctx.fpr[0]), hex(start == kCosf ? ref_cosf(0x3F490FD8 | sign) : ref_sinf(0x3F490FD8 | sign)));
      o = call(start, 0x3F490FD9 | sign);
      EXPECT_TRUE(reduced(o)) << "0x3F490FD9 is reduced";
      EXPECT_EQ(hex(o.ctx.fpr[0]), hex(start == kCosf ? ref_cosf(0x3F490FD9 | sign) : ref_sinf(0x3F490FD9 | sign)));
      for (u32 x : {0x7F800000u, 0x7FFFFFFFu, 0x7FC00001u}) {
        o = call(start, x | sign);
        EXPECT_FALSE(reduced(o)) << hex(x | sign);
        EXPECT_EQ(hex(o.ctx.fpr[0]), hex(fpu_sub(x | sign, x | sign)));
      }
    }
}

TEST_F(SinCos, EachQuadrantTakesItsKernelAndSign) {
  // Arguments near 0, 1, 2 and 3 times pi/2 and beyond, of both signs.
  std::mt19937 rng(0x5157);
  int per_q[4] = {};
  for (int i = 0; i < 3000; ++i) {
    const u32 ix = 0x3F490FD9 + rng() % (0x43490F80 - 0x3F490FD9 + 1);
    const u32 x = ix | (rng() & 0x80000000u);
    const u32 c = call(kCosf, x).ctx.fpr[0], s = call(kSinf, x).ctx.fpr[0];
    ASSERT_EQ(hex(c), hex(ref_cosf(x))) << hex(x);
    ASSERT_EQ(hex(s), hex(ref_sinf(x))) << hex(x);
    ++per_q[ref_reduce(x).n & 3];
  }
  for (int q : per_q) EXPECT_GT(q, 500);
  // The negation flips bit 31 of a zero as well.
  EXPECT_EQ(ref_cosf(0x40490FDB) >> 31, 1u);
}

TEST_F(SinCos, StayCloseToTheHost) {
  std::mt19937 rng(0xC05F);
  double worst = 0;
  for (int i = 0; i < 20000; ++i) {
    // Up to 2^7 pi/2, the range the reduction handles itself.
    const u32 ix = rng() % 0x43490F80;
    const u32 x = ix | (rng() & 0x80000000u);
    const double xd = flt(x);
    worst = std::max(worst, ulps(call(kCosf, x).ctx.fpr[0], std::cos(xd)));
    worst = std::max(worst, ulps(call(kSinf, x).ctx.fpr[0], std::sin(xd)));
    ASSERT_LE(worst, 4.0) << hex(x);
  }
}

// cos and sin of a float above 2^7 pi/2 from the exact reduction and the
// host's kernels near zero.
struct CosSin {
  double c, s;
};
CosSin reduced_cos_sin(u32 x) {
  const Exact e = exact_reduce(x);
  const double r = static_cast<double>(e.r), c = std::cos(r), s = std::sin(r);
  switch (e.n & 3) {
    case 0: return {c, s};
    case 1: return {-s, c};
    case 2: return {-c, -s};
    default: return {s, -c};
  }
}

// The host's own cos and sin where its C library reduces huge arguments
// exactly (some reduce them with too few bits of pi); else the exact
// reduction's.
CosSin reference_cos_sin(u32 x) {
  static const bool host_exact = [] {
    for (u32 probe : {0x7F7FFFFFu, 0x6C000001u, 0x5E123457u, 0x4F800003u}) {
      const CosSin want = reduced_cos_sin(probe);
      const double p = flt(probe);
      if (std::fabs(std::cos(p) - want.c) > 1e-15 || std::fabs(std::sin(p) - want.s) > 1e-15) return false;
    }
    return true;
  }();
  const double xd = flt(x);
  if (host_exact) return {std::cos(xd), std::sin(xd)};
  return reduced_cos_sin(x);
}

// Above 2^7 pi/2 through the large reduction, against the host's reduction of
// its own: a wrong bit of 2/pi, quadrant or sign shows at once. Where sh = 0
// (|x| in [2^15, 2^16), [2^23, 2^24), ...) the half is never seen and the
// kernels get |r| up to pi/2, far outside their range: only the quadrant and
// sign hold there, within 2^-10.
TEST_F(SinCos, StayCloseToTheHostOnLargeArguments) {
  std::mt19937 rng(0x1A26);
  int per_q[4] = {}, sh0 = 0;
  for (int i = 0; i < 20000; ++i) {
    const u32 ix = 0x43490F81 + rng() % (0x7F800000 - 0x43490F81);
    const u32 x = ix | (rng() & 0x80000000u);
    const auto [c, s] = reference_cos_sin(x);
    const u32 gc = call(kCosf, x).ctx.fpr[0], gs = call(kSinf, x).ctx.fpr[0];
    if (large_sh(x) != 0) {
      ASSERT_LE(ulps(gc, c), 4.0) << hex(x);
      ASSERT_LE(ulps(gs, s), 4.0) << hex(x);
    } else {
      ++sh0;
      ASSERT_LE(std::fabs(flt(gc) - c), 0x1p-10) << hex(x);
      ASSERT_LE(std::fabs(flt(gs) - s), 0x1p-10) << hex(x);
    }
    ++per_q[exact_reduce(x).n & 3];
  }
  for (int q : per_q) EXPECT_GT(q, 4000);
  EXPECT_GT(sh0, 500);
}


// ---- arc tangent -------------------------------------------------------------------------------


class Atan : public Math {
 protected:
  static harness::Setup atan_setup(u32 x) {
    harness::Setup s = setup({.f12 = x});
    const auto init = s.init;
    s.init = [init](EeContext& c) {
      init(c);
      write_atan_tables();
    };
    return s;
  }
  static u32 atanf(u32 x) {
    const harness::Outcome o = harness::run(kAtanf, harness::Mode::plain, atan_setup(x));
    EXPECT_TRUE(o.finished) << hex(x);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    for (u32 r : {s0, s1}) EXPECT_EQ(o.ctx.gpr[r].lo, mark(r));
    return o.ctx.fpr[0];
  }
};

TEST_F(Atan, OfTheStatedCases) {
  for (u32 x : {0x7F800001u, 0xFFC00000u, 0x7FFFFFFFu})
    EXPECT_EQ(hex(atanf(x)), hex(fpu_add(x, x))) << hex(x);
  const u32 inf = fpu_add(bits(kAtanHi[3]), bits(kAtanLo[3]));
  for (u32 x : {0x7F800000u, 0x50800000u, 0x7F7FFFFFu}) EXPECT_EQ(hex(atanf(x)), hex(inf)) << hex(x);
  for (u32 x : {0xFF800000u, 0xD0800000u}) EXPECT_EQ(hex(atanf(x)), hex(inf | 0x80000000)) << hex(x);
  // 1.0: seg 1 with x = 0 after the reduction.
  EXPECT_EQ(hex(atanf(0x3F800000)), hex(fpu_sub(bits(kAtanHi[1]), fpu_sub(fpu_sub(0, bits(kAtanLo[1])), 0))));
  // Below 2^-29 x itself, either sign, zeros and exponent-0 patterns included.
  for (u32 x : {0x30FFFFFFu, 0xB0800000u, 0x00000000u, 0x80000000u, 0x00000001u, 0x2A000000u})
    EXPECT_EQ(hex(atanf(x)), hex(x)) << hex(x);
  // Both sides of every interval boundary.
  for (u32 ix : {0x31000000u, 0x3EDFFFFFu, 0x3EE00000u, 0x3F2FFFFFu, 0x3F300000u, 0x3F97FFFFu, 0x3F980000u,
                 0x401BFFFFu, 0x401C0000u, 0x507FFFFFu})
    for (u32 sign : {0u, 0x80000000u}) EXPECT_EQ(hex(atanf(ix | sign)), hex(ref_atanf(ix | sign))) << hex(ix | sign);
}

TEST_F(Atan, FollowsItsStepsAndStaysCloseToTheHost) {
  std::mt19937 rng(0xA7A9);
  double worst = 0;
  for (int i = 0; i < 20000; ++i) {
    const u32 x = (rng() & 0x80000000u) | (0x30000000 + rng() % 0x21000000);
    const u32 got = atanf(x);
    ASSERT_EQ(hex(got), hex(ref_atanf(x))) << hex(x);
    worst = std::max(worst, ulps(got, std::atan(static_cast<double>(flt(x)))));
  }
  EXPECT_LE(worst, 4.0);
}

TEST_F(Atan, AgreesInAllThreeModesAndResumesAfterFabsf) {
  for (u32 x : {0x3F000000u, 0xBF800000u, 0x3FC00000u, 0xC1200000u, 0x3E000000u, 0x7F800000u, 0x00000001u})
    EXPECT_TRUE(harness::same_in_all_modes(kAtanf, atan_setup(x))) << hex(x);
}

// At the depth limit each call leaves with pc at its callee.
TEST_F(Math, ACallAtTheDepthLimitLeavesWithPcAtTheCallee) {
  struct Case {
    u32 start, x, callee;
  } cases[] = {{kCosf, 0x3F000000, kKcos}, {kCosf, 0x40000000, kReduce}, {kSinf, 0x3F000000, kKsin},
               {kSinf, 0xC0000000, kReduce}, {kReduce, 0x40800000, kFabs}, {kAtanf, 0x40000000, kFabs}};
  for (const Case& k : cases) {
    harness::reset_run();
    EeContext& c = ps2::live_context;
    setup({.f12 = k.x, .a0 = kY}).init(c);
    write_atan_tables();
    c.gpr[ra].lo = 0x1000;
    c.pc = k.start;
    const u32 base = k.start & ~0x3FFFu;
    if (base == 0x404000)
      kit::UnitInfo<0x404000>::fn(c, kit::entry_number<0x404000>(k.start), 192);
    else
      U408::fn(c, kit::entry_number<0x408000>(k.start), 192);
    EXPECT_EQ(hex(c.pc), hex(k.callee)) << hex(k.start) << " " << hex(k.x);
  }
  harness::reset_run();
}

// ---- two-argument arc tangent ------------------------------------------------------------------

class Atan2 : public Math {
 protected:
  static harness::Setup atan2_setup(u32 y, u32 x) {
    harness::Setup s = setup({.f12 = y, .f13 = x});
    const auto init = s.init;
    s.init = [init](EeContext& c) {
      init(c);
      write_atan_tables();
      std::memcpy(ram(kAtan2Word), &kAtan2WordValue, 4);
    };
    return s;
  }
  static u32 atan2f(u32 y, u32 x) {
    const harness::Outcome o = harness::run(kAtan2, harness::Mode::plain, atan2_setup(y, x));
    EXPECT_TRUE(o.finished) << hex(y) << " " << hex(x);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
    for (u32 r : {s0, s1, s2, s3, s4, s5, s6, s7, fp}) EXPECT_EQ(o.ctx.gpr[r].lo, mark(r));
    for (u32 f : {20u, 21u, 22u, 23u}) EXPECT_EQ(o.ctx.fpr[f], 0x4E000000u + f);
    return o.ctx.fpr[0];
  }
};

TEST_F(Atan2, OfTheStatedCases) {
  struct Case {
    u32 y, x, want;
  } cases[] = {
      {0x00000000, 0x3F800000, ref_atanf(0)}, {0x80000000, 0xBF800000, 0xC0490FDA},
      {0x00000000, 0x00000000, 0x00000000},   {0x80000000, 0x00000000, 0x80000000},
      {0x00000000, 0x80000000, 0x40490FDA},   {0x80000000, 0x80000000, 0xC0490FDA},
      {0x3F800000, 0x00000000, 0x3FC90FDB},   {0xBF800000, 0x80000000, 0xBFC90FDB},
      {0x3F800000, 0x80000000, 0x3FC90FDB},   {0x7F800000, 0x7F800000, 0x3F490FDB},
      {0xFF800000, 0x7F800000, 0xBF490FDB},   {0x7F800000, 0xFF800000, 0x4016CBE4},
      {0xFF800000, 0xFF800000, 0xC016CBE4},   {0x3F800000, 0x7F800000, 0x00000000},
      {0xBF800000, 0x7F800000, kAtan2WordValue}, {0x3F800000, 0xFF800000, 0x40490FDA},
      {0xBF800000, 0xFF800000, 0xC0490FDA},   {0x7F800000, 0x40000000, 0x3FC90FDB},
      {0x7F800000, 0x3F800000, ref_atanf(0x7F800000)}, {0x3F800000, 0x80000001, fpu_sub(kPi, fpu_sub(0x3FC90FDC, kDelta))},
      {0xFF800000, 0xC2000000, 0xBFC90FDB},   {0x3F800000, bits(std::ldexp(1.0f, -70)), 0x3FC90FDC},
  };
  for (const Case& k : cases) EXPECT_EQ(hex(atan2f(k.y, k.x)), hex(k.want)) << hex(k.y) << " " << hex(k.x);
  // Large ratios with a negative x: the delta steps run on 0x3FC90FDC and on 0.
  const u32 big = 0x3FC90FDC, tiny_x = bits(-std::ldexp(1.0f, -70));
  EXPECT_EQ(hex(atan2f(0x3F800000, tiny_x)), hex(fpu_sub(kPi, fpu_sub(big, kDelta))));
  EXPECT_EQ(hex(atan2f(0xBF800000, tiny_x)), hex(fpu_sub(fpu_sub(big, kDelta), kPi)));
  const u32 small_y = bits(std::ldexp(1.0f, -70));
  EXPECT_EQ(hex(atan2f(small_y, 0xBF800000)), hex(fpu_sub(kPi, fpu_sub(0, kDelta))));
  EXPECT_EQ(hex(atan2f(small_y | 0x80000000, 0xBF800000)), hex(fpu_sub(fpu_sub(0, kDelta), kPi)));
  // A NaN pattern first: x + y under the console's rules.
  for (const auto& [y, x] : {std::pair{0x7F800001u, 0x3F800000u}, {0x3F800000u, 0xFFC00000u}, {0x7FFFFFFFu, 0u}})
    EXPECT_EQ(hex(atan2f(y, x)), hex(fpu_add(x, y))) << hex(y) << " " << hex(x);
}

TEST_F(Atan2, FollowsItsStepsAndStaysCloseToTheHostInEveryQuadrant) {
  std::mt19937 rng(0xA7A2);
  double worst = 0;
  int per_m[4] = {};
  for (int i = 0; i < 30000; ++i) {
    // Exponents near each other most of the time, the axes and extremes now and then.
    const u32 ex = 1 + rng() % 254;
    const u32 ey = std::clamp<i32>(static_cast<i32>(ex) + static_cast<i32>(rng() % 61) - 30, 1, 254);
    u32 x = (rng() & 0x80000000u) | ex << 23 | (rng() & 0x7FFFFF), y = (rng() & 0x80000000u) | ey << 23 | (rng() & 0x7FFFFF);
    if (i % 50 == 0) y &= 0x80000000u;
    if (i % 50 == 1) x &= 0x80000000u;
    if (i % 50 == 2) x = rng();
    const u32 got = atan2f(y, x);
    ASSERT_EQ(hex(got), hex(ref_atan2f(y, x))) << hex(y) << " " << hex(x);
    ++per_m[((x >> 31) << 1) | (y >> 31)];
    if ((x & 0x7F800000) != 0 && (y & 0x7F800000) != 0 && (x & 0x7F800000) != 0x7F800000) {
      worst = std::max(worst, ulps(got, std::atan2(static_cast<double>(flt(y)), static_cast<double>(flt(x)))));
      ASSERT_LE(worst, 4.0) << hex(y) << " " << hex(x);
    }
  }
  for (int m : per_m) EXPECT_GT(m, 6000);
}

TEST_F(Atan2, AgreesInAllThreeModes) {
  // The general case through fabsf and atanf, x = 1.0 through atanf, and the
  // backward branch to the +-pi/2 exit.
  const std::pair<u32, u32> cases[] = {{0x3F000000, 0x40000000}, {0xC0000000, 0xBF000000}, {0x3E000000, 0x3F800000},
                                       {0x7F800000, 0x3F800000}, {0xFF800000, 0xC0000000}, {0, 0}};
  for (const auto& [y, x] : cases)
    EXPECT_TRUE(harness::same_in_all_modes(kAtan2, atan2_setup(y, x))) << hex(y) << " " << hex(x);
}

// ---- floating remainder ------------------------------------------------------------------------

class Fmod : public Math {
 protected:
  static harness::Outcome call(u32 x, u32 y) {
    harness::Outcome o = harness::run(kFmod, harness::Mode::plain, fmod_setup(x, y));
    EXPECT_TRUE(o.finished) << hex(x) << " " << hex(y);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    for (u32 r : {s0, s1, s2, s3, s4, s5, s6, s7, fp, t3, t4}) EXPECT_EQ(o.ctx.gpr[r].lo, mark(r));
    return o;
  }
  static u32 fmod(u32 x, u32 y) { return call(x, y).ctx.fpr[0]; }
};

TEST_F(Fmod, OfTheStatedCases) {
  struct Case {
    float x, y, want;
  } cases[] = {{5.5f, 2.0f, 1.5f}, {-5.5f, 2.0f, -1.5f}, {6.0f, 3.0f, 0.0f}, {-6.0f, 3.0f, -0.0f},
               {3.0f, 3.0f, 0.0f}, {-3.0f, -3.0f, -0.0f}, {1.0f, 3.0f, 1.0f}, {-0.0f, 3.0f, -0.0f}};
  for (const Case& k : cases)
    EXPECT_EQ(hex(fmod(bits(k.x), bits(k.y))), hex(bits(k.want))) << k.x << " rem " << k.y;
  // The zeros come from the table: a marked table shows the read.
  harness::Setup s = fmod_setup(bits(-6.0f), bits(3.0f));
  const auto init = s.init;
  s.init = [init](EeContext& c) {
    init(c);
    const u32 marked[2] = {0x11111111, 0x22222222};
    std::memcpy(ram(kFmodZeros), marked, sizeof marked);
  };
  EXPECT_EQ(hex(harness::run(kFmod, harness::Mode::plain, s).ctx.fpr[0]), hex(0x22222222));
  // |y| = 0x7F800000 with a finite x: x itself.
  EXPECT_EQ(hex(fmod(0x40490FDB, 0x7F800000)), hex(0x40490FDB));
  EXPECT_EQ(hex(fmod(0xC0490FDB, 0xFF800000)), hex(0xC0490FDB));
}

TEST_F(Fmod, ZeroYAndNotFiniteOperandsGiveTheConsolesQuotient) {
  const u32 xs[] = {0x3F800000, 0xC0000000, 0x00000000, 0x00000001, 0x7F800000, 0xFF800001, 0x7FFFFFFF};
  const u32 ys[] = {0x00000000, 0x80000000, 0x7F800001, 0xFFC00000, 0x3F800000};
  for (u32 x : xs)
    for (u32 y : ys) {
      const bool special = (y & 0x7FFFFFFF) == 0 || (x & 0x7FFFFFFF) > 0x7F7FFFFF || (y & 0x7FFFFFFF) >= 0x7F800001;
      if (!special) continue;
      const harness::Outcome o = call(x, y);
      const u32 p = fpu_mul(x, y);
      EeContext want{};
      fpu_div(want, 0, p, p);
      EXPECT_EQ(hex(o.ctx.fpr[0]), hex(want.fpr[0])) << hex(x) << " " << hex(y);
      EXPECT_EQ(hex(o.ctx.fcr31), hex(want.fcr31)) << hex(x) << " " << hex(y);
    }
}

TEST_F(Fmod, MatchesTheHostBitForBit) {
  // Finite x and non-zero finite y of every exponent, subnormals included.
  std::mt19937 rng(0xF40D);
  const auto any_finite = [&rng]() {
    const u32 e = rng() % 255, f = rng() & 0x7FFFFF;
    return (rng() & 0x80000000u) | (e << 23) | f;
  };
  int subnormal_y = 0, exact_zero = 0;
  for (int i = 0; i < 100000; ++i) {
    u32 x = any_finite(), y = any_finite();
    if (i % 4 == 1) y = (y & 0x807FFFFF) | (((x >> 23) & 0xFF) - std::min<u32>((x >> 23) & 0xFF, rng() % 30)) << 23;
    if (i % 10 == 2) y = (y & 0x80000000u) | (rng() & 0x7FFFFF);  // exponent field 0
    if (i % 10 == 3) x = (x & 0x80000000u) | (rng() & 0x7FFFFF);
    if ((y & 0x7FFFFFFF) == 0) continue;
    const u32 want = bits(std::fmod(flt(x), flt(y)));
    ASSERT_EQ(hex(fmod(x, y)), hex(want)) << hex(x) << " rem " << hex(y);
    subnormal_y += (y & 0x7F800000) == 0;
    exact_zero += (want & 0x7FFFFFFF) == 0 && (x & 0x7FFFFFFF) != 0;
  }
  EXPECT_GT(subnormal_y, 5000);
  // Exact multiples: n y for small n and every sign.
  for (u32 n = 1; n < 200; ++n)
    for (float y : {3.0f, 0.375f, 1e-40f, 1e30f, -7.25f}) {
      const float x = static_cast<float>(n) * y;
      if (!std::isfinite(x)) continue;
      ASSERT_EQ(hex(fmod(bits(x), bits(y))), hex(bits(std::fmod(x, y)))) << x << " rem " << y;
      ASSERT_EQ(hex(fmod(bits(-x), bits(y))), hex(bits(std::fmod(-x, y)))) << -x << " rem " << y;
    }
}

TEST_F(Fmod, ChargesItsDivisionSteps) {
  // 2^k rem 1.5 alternates a negative and a non-negative trial difference:
  // two more steps cost 6 + 8.
  const auto cycles = [](u32 x) {
    return harness::run(kFmod, harness::Mode::plain, fmod_setup(x, bits(1.5f))).cycles;
  };
  for (u32 k = 2; k < 40; k += 2)
    EXPECT_EQ(cycles(bits(std::ldexp(1.0f, k + 2))) - cycles(bits(std::ldexp(1.0f, k))), 14u) << k;
  // Powers of two end at the first step (d = 0): a subnormal operand one
  // binade lower costs one more pass of its exponent count, 7.
  const auto cost = [](u32 x, u32 y) { return harness::run(kFmod, harness::Mode::plain, fmod_setup(x, y)).cycles; };
  for (int k = -148; k < -127; ++k) {
    const u32 hi = bits(std::ldexp(1.0f, k + 1)), lo = bits(std::ldexp(1.0f, k));
    EXPECT_EQ(cost(bits(1.0f), lo) - cost(bits(1.0f), hi), 7u) << "y = 2^" << k;
    EXPECT_EQ(cost(lo, 0x00000001) - cost(hi, 0x00000001), 7u) << "x = 2^" << k;
  }
  // The normalisation: 1.5 rem 1.0 = 0.5 is one shift, 1.25 rem 1.0 = 0.25 two.
  EXPECT_EQ(cost(bits(1.25f), bits(1.0f)) - cost(bits(1.5f), bits(1.0f)), 7u);
}

TEST_F(Fmod, AgreesInAllThreeModesAndSweepsItsEntries) {
  const std::pair<u32, u32> cases[] = {{bits(5.5f), bits(2.0f)},     {bits(1e30f), bits(3.0f)},
                                       {0x00000007, 0x00000003},     {bits(6.0f), bits(3.0f)},
                                       {bits(1e30f), 0x00000005},    {0x7F7FFFFF, 0x00000001},
                                       {bits(-1e-38f), bits(1e-39f)}, {0x7F800000, 0x3F800000}};
  for (const auto& [x, y] : cases)
    EXPECT_TRUE(harness::same_in_all_modes(kFmod, fmod_setup(x, y))) << hex(x) << " " << hex(y);
  const u32 entries[] = {kFmod, kFmodZero, kFmodXExp, kFmodYExp, kFmodDivide, kFmodNormalise};
  harness::Setup s = fmod_setup(bits(5.5f), bits(2.0f));
  const auto init = s.init;
  s.init = [init](EeContext& c) {
    init(c);
    c.gpr[v0].lo = 0x00400000;  // a shifted fraction for the exponent loops
    c.gpr[a0].lo = 3;           // three division steps
    c.gpr[a1].lo = 0x00A00000;
    c.gpr[a2].lo = 0x00C00000;
    c.gpr[v1].lo = 0x00800000;
    c.gpr[a3].lo = 0;
    c.gpr[t1].lo = 0;
  };
  std::vector<u32> list{0};
  list.insert(list.end(), std::begin(entries), std::end(entries));
  static std::vector<u32> addrs;
  addrs = list;
  const auto unit = [](EeContext& c, u32 e, u32 d) {
    if (e == 0 || e >= addrs.size())
      U408::fn(c, 0, d);
    else
      U408::fn(c, kit::entry_number<0x408000>(addrs[e]), d);
  };
  for (u32 a : entries) EXPECT_NE(kit::entry_number<0x408000>(a), 0) << hex(a);
  const auto failures = harness::sweep(unit, addrs.data(), static_cast<u32>(addrs.size() - 1), s);
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

// ---- natural logarithm -------------------------------------------------------------------------

harness::Outcome run_logf(u32 x) {
  harness::Outcome o = harness::run(kLogf, harness::Mode::plain, log_setup(x));
  EXPECT_TRUE(o.finished) << hex(x);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  for (u32 r : {s0, s1, s2, s3, s4, s5, s6, s7, fp, t0, t1, t2}) EXPECT_EQ(o.ctx.gpr[r].lo, mark(r));
  for (u32 f : {10u, 11u, 20u, 21u, 22u, 23u}) EXPECT_EQ(o.ctx.fpr[f], 0x4E000000u + f) << "f" << f;
  return o;
}

TEST_F(Math, LogfOfTheStatedCases) {
  EXPECT_EQ(hex(run_logf(0x00000000).ctx.fpr[0]), hex(kLogZeroWord));
  EXPECT_EQ(hex(run_logf(0x80000000).ctx.fpr[0]), hex(kLogZeroWord));
  const harness::Outcome neg = run_logf(0xBF800000);
  EXPECT_EQ(hex(neg.ctx.fpr[0]), hex(0x7FFFFFFF)) << "0 / 0 on this FPU";
  EXPECT_EQ(neg.ctx.fcr31 & 0x30000u, 0x30000u);
  EXPECT_EQ(hex(run_logf(0x3F800000).ctx.fpr[0]), hex(0));
  EXPECT_EQ(hex(run_logf(0x40000000).ctx.fpr[0]), hex(fpu_add(kLn2H, kLn2T)));
  for (u32 x : {0x7F800000u, 0x7F800001u, 0x7FFFFFFFu})
    EXPECT_EQ(hex(run_logf(x).ctx.fpr[0]), hex(fpu_add(x, x))) << hex(x);
  const u32 k152 = fpu_cvt_s(-152);
  for (u32 x : {0x00000001u, 0x007FFFFFu, 0x00400000u})
    EXPECT_EQ(hex(run_logf(x).ctx.fpr[0]), hex(fpu_add(fpu_mul(k152, kLn2H), fpu_mul(k152, kLn2T)))) << hex(x);
  // Both sides of the split at fraction 0x3504E0 and the |f| < 2^-20 switch.
  for (u32 e : {0x3F000000u, 0x3F800000u, 0x40000000u, 0x4B000000u, 0x00800000u})
    for (u32 fr : {0x3504DFu, 0x3504E0u, 0x3504E1u, 0x00000Fu, 0x000010u, 0x7FFFF1u, 0x7FFFF0u, 0x000001u})
      EXPECT_EQ(hex(run_logf(e | fr).ctx.fpr[0]), hex(ref_logf(e | fr))) << hex(e | fr);
}

TEST_F(Math, LogfFollowsItsStepsAndStaysCloseToTheHost) {
  std::mt19937 rng(0x109F);
  double worst = 0;
  for (int i = 0; i < 30000; ++i) {
    const u32 x = rng();
    const u32 got = run_logf(x).ctx.fpr[0];
    ASSERT_EQ(hex(got), hex(ref_logf(x))) << hex(x);
    if (x >= 0x00800000 && x < 0x7F800000) {
      worst = std::max(worst, ulps(got, std::log(static_cast<double>(flt(x)))));
      ASSERT_LE(worst, 3.0) << hex(x);
    }
  }
  // Near 1, where the small-f paths and cancellation meet.
  for (u32 x = 0x3F7FF000; x < 0x3F801000; ++x) {
    const u32 got = run_logf(x).ctx.fpr[0];
    ASSERT_EQ(hex(got), hex(ref_logf(x))) << hex(x);
    ASSERT_LE(std::fabs(flt(got) - std::log(static_cast<double>(flt(x)))), 0x1p-40 + std::fabs(std::log(static_cast<double>(flt(x)))) * 0x1p-21) << hex(x);
  }
}

TEST_F(Math, LogfAgreesInAllThreeModes) {
  for (u32 x : {0x3F800000u, 0x40000000u, 0x00000001u, 0xBF800000u, 0x3FB504F3u, 0x7F800000u})
    EXPECT_TRUE(harness::same_in_all_modes(kLogf, log_setup(x))) << hex(x);
}

// ---- charges -------------------------------------------------------------------------------------

// Beside the loops' pass costs no charge is stated: these follow from the
// placed layout, one a word on the path run, each delay slot included, and
// the callee's own charge where one is called (the kernels' as below,
// copysignf's 12).
TEST_F(Math, EachRoutineChargesThePlacedWordsOfItsPath) {
  const struct {
    const char* what;
    u32 start;
    In in;
    u64 cycles;
  } cases[] = {
      {"floorf of 2^23: x itself", kFloor, {.f12 = 0x4B000000}, 8 + 3 + 2},
      {"floorf of 0x7F800000: x + x", kFloor, {.f12 = 0x7F800000}, 8 + 5},
      {"floorf of 1.5", kFloor, {.f12 = 0x3FC00000}, 8 + 2 + 6 + 9 + 2 + 2 + 2},
      {"scalbnf(1, 3): the exponent field", kScalbn, {.f12 = 0x3F800000, .a0 = 3}, 11 + 3 + 5 + 5 + 4 + 4},
      {"scalbnf(1, 200): through copysignf", kScalbn, {.f12 = 0x3F800000, .a0 = 200}, 11 + 3 + 5 + 4 + 3 + 12 + 1 + 4},
      {"kernel cosf of 0", kKcos, {}, 8 + 4 + 2},
      {"kernel cosf of 0.25", kKcos, {.f12 = 0x3E800000}, 8 + 35 + 11},
      {"kernel cosf of 0.5, with qx", kKcos, {.f12 = 0x3F000000}, 8 + 35 + 4 + 2 + 14},
      {"kernel sinf of 0.25", kKsin, {.f12 = 0x3E800000}, 9 + 27 + 8},
      {"kernel sinf of 0.25 with its tail", kKsin, {.f12 = 0x3E800000, .a0 = 1}, 9 + 27 + 14},
      {"reduction of 0.5", kReduce, {.f12 = 0x3F000000, .a0 = kY}, 15 + 4 + 6},
      {"reduction of 2.0", kReduce, {.f12 = 0x40000000, .a0 = kY}, 15 + 5 + 9 + 3 + 5 + 6 + 6},
      {"cosf of 0x7F800000: x - x", kCosf, {.f12 = 0x7F800000}, 11 + 4 + 2 + 3},
      {"cosf of 0.5: and the kernel's 63", kCosf, {.f12 = 0x3F000000}, 11 + 3 + 2 + 3 + 63},
      {"sinf of 0x7F800000: x - x", kSinf, {.f12 = 0x7F800000}, 11 + 4 + 2 + 3},
      {"sinf of 0.25: and the kernel's 44", kSinf, {.f12 = 0x3E800000}, 11 + 3 + 2 + 3 + 44},
      {"atanf of a NaN pattern", kAtanf, {.f12 = 0x7F800001}, 13 + 3 + 2 + 5},
      {"atanf of 0x7F800000", kAtanf, {.f12 = 0x7F800000}, 13 + 3 + 6 + 2 + 5},
      {"atanf of 0xFF800000", kAtanf, {.f12 = 0xFF800000}, 13 + 3 + 6 + 3 + 5},
      {"atan2f with x a NaN pattern", kAtan2, {.f12 = 0x3F800000, .f13 = 0x7FC00000}, 14 + 2 + 4},
      {"atan2f(0, 2): y", kAtan2, {.f12 = 0, .f13 = 0x40000000}, 14 + 2 + 3 + 6 + 3 + 4},
      {"atan2f(1, 0): pi/2", kAtan2, {.f12 = 0x3F800000, .f13 = 0}, 14 + 2 + 3 + 6 + 2 + 4 + 4},
      {"fmodf(1, 0)", kFmod, {.f12 = 0x3F800000, .f13 = 0}, 10 + 3},
      {"fmodf(1, 3): x", kFmod, {.f12 = 0x3F800000, .f13 = 0x40400000}, 10 + 3 + 3 + 2 + 2},
      {"fmodf(3, 3): the table's zero", kFmod, {.f12 = 0x40400000, .f13 = 0x40400000}, 10 + 3 + 3 + 2 + 2 + 7},
      {"logf of 0: the game's word", kLogf, {.f12 = 0}, 6 + 5 + 3},
      {"logf of -1", kLogf, {.f12 = 0xBF800000}, 6 + 5 + 2 + 4},
      {"logf of 0x7F800000: x + x", kLogf, {.f12 = 0x7F800000}, 6 + 4 + 2},
  };
  for (const auto& k : cases) {
    const harness::Outcome o = harness::run(
        k.start, harness::Mode::plain, setup(k.in, k.start == kReduce ? kReducedPair : std::vector<harness::Span>{}));
    EXPECT_TRUE(o.finished) << k.what;
    EXPECT_TRUE(o.calls.empty()) << k.what;
    EXPECT_EQ(o.cycles, k.cycles) << k.what;
  }
}

// The leaves keep no frame and store nothing; the others store only into the
// frames they are described with (and their callees' below them) and into
// y[]: scalbnf 32 bytes, atanf 48, atan2f 32 over atanf's, the reduction 80,
// cosf and sinf 32 over the reduction's.
TEST_F(Math, EachRoutineStoresOnlyIntoItsStatedFrames) {
  const struct {
    const char* what;
    u32 start;
    In in;
    u32 frames;
  } cases[] = {
      {"fabsf", kFabs, {.f12 = 0xBF800000}, 0},
      {"float_is_finite", kFinite, {.f12 = 0x3F800000}, 0},
      {"float_is_nan", kFloatIsNan, {.f12 = 0x7FC00000}, 0},
      {"isnan", kIsnan, {.a0 = 0x7FF0000000000001}, 0},
      {"floorf", kFloor, {.f12 = 0xBFC00000}, 0},
      {"copysignf", kCopysign, {.f12 = 0x3F800000, .f13 = 0x80000000}, 0},
      {"kernel cosf", kKcos, {.f12 = 0x3F000000, .f13 = 0x32A00000}, 0},
      {"kernel sinf", kKsin, {.f12 = 0x3F000000, .f13 = 0x32A00000, .a0 = 1}, 0},
      {"sqrtf core", kSqrt, {.f12 = 0x00000001}, 0},
      {"fmodf core", kFmod, {.f12 = 0x4E000000, .f13 = 0x3FC00000}, 0},
      {"logf core", kLogf, {.f12 = 0x40400000}, 0},
      {"scalbnf through copysignf", kScalbn, {.f12 = 0x3F800000, .a0 = 200}, 32},
      {"atanf through fabsf", kAtanf, {.f12 = 0x40000000}, 48},
      {"atan2f through atanf", kAtan2, {.f12 = 0x3F000000, .f13 = 0x40000000}, 32 + 48},
      {"the reduction up to 2^7 pi/2", kReduce, {.f12 = 0x42C90FDB, .a0 = kY}, 80},
      {"cosf through the reduction", kCosf, {.f12 = 0x40900000}, 32 + 80},
      {"sinf through the reduction", kSinf, {.f12 = 0xC0900000}, 32 + 80},
  };
  for (const auto& k : cases) {
    harness::Setup s = setup(k.in, k.start == kReduce ? kReducedPair : std::vector<harness::Span>{});
    const auto init = s.init;
    s.init = [init](EeContext& c) {
      init(c);
      write_atan_tables();
      write_reduction_tables();
    };
    const harness::Outcome o = harness::run(k.start, harness::Mode::plain, s);
    EXPECT_TRUE(o.finished) << k.what;
    if (k.frames == 0) {
      EXPECT_TRUE(o.stores.empty()) << k.what;
    }
    const harness::Span frames{kSp - k.frames, k.frames};
    for (const harness::Span& st : o.stores)
      EXPECT_TRUE(frames.contains(st.addr, st.size) || (k.start == kReduce && kReducedPair[0].contains(st.addr, st.size)))
          << k.what << ": " << hex(st.addr);
  }
}

// The large routine's passes cost as stated; one argument (2^23) at each
// precision fixes the whole path as placed, the blocks between the loops and
// the calls of scalbnf and floorf included. Precisions 1 and 2 differ by the
// two extra terms of 2, 2 and 3 by the sums of the three-float result.
TEST_F(Reduce, TheLargeRoutineChargesItsPlacedPathAtEachPrecision) {
  const u64 cycles[4] = {1201, 1881, 2388, 2557};
  for (u32 prec = 0; prec < 4; ++prec) {
    const harness::Outcome o = harness::run(kReduceLarge, harness::Mode::plain, large_setup(0x4B000000, prec));
    EXPECT_TRUE(o.finished) << prec;
    EXPECT_EQ(o.cycles, cycles[prec]) << "prec " << prec;
  }
}

// ---- harness modes and the entry sweep ----------------------------------------------------------

TEST_F(Math, EveryRoutineWithACallOrALoopAgreesInAllThreeModes) {
  struct Case {
    u32 start;
    In in;
  } cases[] = {
      {kSqrt, {.f12 = 0x00000001}}, {kSqrt, {.f12 = 0x007FFFFF}}, {kSqrt, {.f12 = 0x40000000}},
      {kSqrt, {.f12 = 0x12345678}}, {kSqrt, {.f12 = 0xBF800000}}, {kSqrt, {.f12 = 0x7F800000}},
      {kFloor, {.f12 = 0x4B000000}}, {kFloor, {.f12 = 0x7F800000}}, {kFloor, {.f12 = 0xBFC00000}},
      {kFloor, {.f12 = 0xBF000000}}, {kFloor, {.f12 = 0x40000000}},
      {kScalbn, {.f12 = 0x3F800000, .a0 = 200}}, {kScalbn, {.f12 = 0x3F800000, .a0 = sx(static_cast<u32>(-200))}},
      {kScalbn, {.f12 = 0x3F800000, .a0 = sx(static_cast<u32>(-140))}}, {kScalbn, {.f12 = 0x40490FDB, .a0 = 7}},
      {kScalbn, {.f12 = 0x00000001, .a0 = sx(static_cast<u32>(-60000))}}, {kScalbn, {.f12 = 0x7F800000, .a0 = 1}},
      {kScalbn, {.f12 = 0x3F800000, .a0 = INT_MAX}},
      {kReduce, {.f12 = 0x3F000000, .a0 = kY}}, {kReduce, {.f12 = 0xBFC90FDB, .a0 = kY}},
      {kReduce, {.f12 = 0x40490FDB, .a0 = kY}}, {kReduce, {.f12 = 0xC2C90FDB, .a0 = kY}},
      {kReduce, {.f12 = 0x7F800000, .a0 = kY}},
      {kCosf, {.f12 = 0x3F000000}}, {kCosf, {.f12 = 0x7F800001}}, {kSinf, {.f12 = 0x80000000}},
  };
  for (const Case& k : cases)
    EXPECT_TRUE(harness::same_in_all_modes(k.start, setup(k.in, k.start == kReduce ? kReducedPair
                                                                                    : std::vector<harness::Span>{})))
        << hex(k.start) << " " << hex(k.in.f12);
}

// Every quadrant of sine and cosine, across the calls into unit 0x408000.
TEST_F(Math, SineAndCosineAgreeInAllThreeModes) {
  for (u32 start : {kCosf, kSinf})
    for (u32 x : {0x3F490FD9u, 0x40000000u, 0xC0490FDBu, 0x40900000u, 0x40C90FDBu, 0xC1200000u, 0x43000000u}) {
      harness::Setup s = setup({.f12 = x});
      const auto init = s.init;
      s.init = [init](EeContext& c) {
        init(c);
        write_reduction_tables();
      };
      EXPECT_TRUE(harness::same_in_all_modes(start, s)) << hex(start) << " " << hex(x);
    }
}

TEST_F(Math, ScalbnfResumesAfterItsCallToCopysignf) {
  // Entered at the return point: f0 from copysignf times f20, then the frame.
  harness::Setup s = setup({});
  const auto init = s.init;
  s.init = [init](EeContext& c) {
    init(c);
    c.gpr[sp].lo = kSp - 32;
    const u64 ret = 0x1000;
    std::memcpy(ram(kSp - 32), &ret, 8);
    const u32 f20 = 0x12345678;
    std::memcpy(ram(kSp - 16), &f20, 4);
    c.fpr[0] = 0xF149F2CA;
    c.fpr[20] = kHuge;
  };
  const harness::Outcome o = harness::run(kScalbnRet, harness::Mode::plain, s);
  EXPECT_TRUE(o.finished);
  EXPECT_EQ(hex(o.ctx.fpr[0]), hex(fpu_mul(0xF149F2CA, kHuge)));
  EXPECT_EQ(hex(o.ctx.fpr[20]), hex(0x12345678));
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
}

const u32 kEntries[] = {0,           0x407640,   0x407678,  0x4076A4,  0x4076E4,    0x4076FC,     0x40770C,
                        0x40771C,    0x407728,   0x407760,  0x40778C,  0x4077D0,    0x4077E4,     0x4077F8,
                        0x407808,    kReduce,    kReduceFabsRet, kReduceSplit, kReduceZeros, kReduceLargeRet,
                        kSqrt,       kSqrtNorm,  kSqrtRoot, kKcos,     kKsin,       kIsnan,       kFabs,
                        kFinite,     kFloor,     kFloorRet, kFloatIsNan, kScalbn,   kScalbnRet,   kCopysign,
                        kAtanf,      kAtanfRet,  kReduceLarge, 0x40A6C8, 0x40A738,  0x40A758,  0x40A7B4,
                        0x40A7E8,    0x40A830,   0x40A848,  0x40A918,  0x40A9BC,    0x40A9E8,     0x40AA28,
                        0x40AA70,    0x40AAB0,   0x40AB40,  0x40AB6C,  0x40ABFC,    0x40AC20,     0x40AC58,
                        0x40AC80,    0x40AD38,   0x40AD88,  0x40ADD8,  0x40AE28,    0x40AE78,     0x40AED0,
                        0x408EB8,    0x408F1C,   0x408F68,  0x4090F0,  0x4090F8,    0x4093F0};
// One piece 200 at 0x1E8100, the argument of both below.
constexpr u32 kLargeX = 0x1E8100;
void large_routine_piece() {
  const u32 piece = 0x43480000;
  std::memcpy(ram(kLargeX), &piece, 4);
}
// Inside the large routine: a made frame with top 2, last 0, extra 1, sh 0,
// one piece 200, counters that end their loops within a pass or two.
void large_routine_state(EeContext& c) {
  large_routine_piece();
  const u32 two = 2, table = kChunks;
  std::memcpy(ram(kSp + 0x144), &two, 4);
  std::memcpy(ram(kSp + 0x148), &table, 4);
  const u64 ret = 0x1000;
  std::memcpy(ram(kSp + 0x1F0), &ret, 8);
  const std::pair<u32, u64> regs[] = {{s0, 2}, {s1, 0}, {s2, 0}, {s3, 0}, {s4, 1}, {s5, kSp + 0xF0}, {s6, 0},
                                      {s7, kY}, {fp, kLargeX}, {a0, 1}, {a1, 1}, {a2, 1}, {a3, 0}, {v1, 1},
                                      {t1, kChunks}, {t2, kSp}, {t3, kSp + 8}, {t4, 0x5F47E8}};
  for (const auto& [r, v] : regs) c.gpr[r].lo = v;
}
// At the large routine's start: its arguments, one piece 200 with e = 0. The
// registers a caller keeps stay the set-up's marks: the routine saves them.
void large_routine_args(EeContext& c) {
  large_routine_piece();
  const std::pair<u32, u64> regs[] = {{a0, kLargeX}, {a1, kY}, {a2, 0}, {a3, 1}, {t0, 2}, {t1, kChunks}};
  for (const auto& [r, v] : regs) c.gpr[r].lo = v;
}
void entries_only(EeContext& c, u32 e, u32 d) {
  if (e == 0 || e >= std::size(kEntries)) {
    U408::fn(c, 0, d);
    return;
  }
  const u32 addr = kEntries[e];
  if (addr < 0x408000)
    kit::UnitInfo<0x404000>::fn(c, kit::entry_number<0x404000>(addr), d);
  else
    U408::fn(c, kit::entry_number<0x408000>(addr), d);
}

TEST_F(Math, EntrySweepEntersEveryEntryAtItsLabel) {
  for (u32 a : kEntries) {
    if (a != 0) {
      EXPECT_NE(a < 0x408000 ? kit::entry_number<0x404000>(a) : kit::entry_number<0x408000>(a), 0) << hex(a);
    }
  }
  testsupport::StderrCapture quiet;
  // The reductions entered mid-way may fill up to three floats of y[].
  harness::Setup s = setup({.f12 = 0x43480000, .a0 = 3}, large_floats(3));
  const auto init = s.init;
  s.init = [init](EeContext& c) {
    init(c);
    const u64 ret = 0x1000;
    for (u32 off : {0u, 0x10u, 0x40u}) std::memcpy(ram(kSp + off), &ret, 8);  // ra of a made frame
    write_reduction_tables();
    c.gpr[a1].lo = 0x00400000;                // a shifted argument for the loop heads
    c.gpr[a2].lo = 0x100;
    c.gpr[v1].lo = 1;           // two passes of the piece split
    c.gpr[a0].lo = kSp;  // where that loop stores: 200, then zeros
    c.gpr[s1].lo = kY;
    c.gpr[a3].lo = 3;           // three pieces for the zero-piece loop, the last one non-zero
    const u32 one = 0x3F800000;
    std::memcpy(ram(kSp + 8), &one, 4);
    // Set here, not in entries_only: the registers a call target is checked
    // to keep are compared with the state the sweep entered it with.
    const u32 at = harness::sweep_address();
    if (at == kReduceLarge)
      large_routine_args(c);
    else if (at > kReduceLarge && at < kKsin)
      large_routine_state(c);
  };
  s.max_dispatches = 1000;
  s.frame = 528;  // guest_reduce_pio2f_large's, the largest frame of the family
  const auto failures = harness::sweep(&entries_only, kEntries, static_cast<u32>(std::size(kEntries) - 1), s);
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

}  // namespace
