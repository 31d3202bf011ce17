// Native VU0 FMAC arithmetic: the console's literal results on the exact and
// the fast path, the fast path's range limits against the exact path, and
// the exact lane rules against the interpreter's separate implementation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "runtime/cpu_features.h"
#include "vu/native/vu0_native_arith.h"
#include "vu/native/vu0_native_fast.h"
#include "vu/vu_exact.h"
#include "vu/vu_interp.h"

namespace {

// GTEST_SKIP returns from the function it stands in, so this has to be a macro used directly in a
// TEST body: inside a helper it would leave the helper and let the test run on. The do/while makes
// it one statement.
#define SKIP_WITHOUT_AVX2()                                                          \
  do {                                                                               \
    if (!ps2::cpu::has_avx2_fma()) GTEST_SKIP() << "host lacks AVX2/FMA3: fast path not run"; \
  } while (0)

// The order carries meaning. name() indexes its table by the value, has_fast() takes everything up
// to kMsub as having a fast form, and SeededRandom loops from 0 to kMsub. A new op with host
// arithmetic belongs before kMax, one without it after kMsub.
enum class Op { kMul, kAdd, kSub, kMadd, kMsub, kMax, kMini, kFtoi0, kFtoi4 };

const char* name(Op op) {
  // One entry per enumerator in the same order; a value past the end would read outside the array.
  static const char* const names[] = {"MUL", "ADD", "SUB", "MADD", "MSUB", "MAX", "MINI", "FTOI0", "FTOI4"};
  return names[static_cast<int>(op)];
}

// Operands and result are raw 32-bit words, compared bit for bit, so the sign of a zero counts.
// Only MADD and MSUB read acc, and the FTOI ops ignore b.
struct Literal {
  Op op;
  u32 a, b, acc, want;
};

constexpr u32 kOne = 0x3F800000u;

// The rows fix the number rules: exponent 255 is an ordinary number, a result too large becomes
// 0x7FFFFFFF with its sign, and a zero exponent counts as a signed zero whatever its mantissa. MAX
// and MINI of two zeros give the first operand's word. The accumulator rows chain on 1.5 x 1.5 =
// 2.25: MADD gives 1 + 2.25 = 3.25 (0x40500000), MSUB gives 1 - 2.25 = -1.25 (0xBFA00000).
const Literal kLiterals[] = {
    {Op::kMul, 0x7F000000u, 0x40000000u, 0, 0x7F800000u},  // 2^127 x 2 is finite
    {Op::kMul, 0x7F800000u, 0x40000000u, 0, 0x7FFFFFFFu},
    {Op::kMul, 0xFF000000u, 0x40800000u, 0, 0xFFFFFFFFu},
    {Op::kMul, 0x00800000u, 0x3F000000u, 0, 0x00000000u},
    {Op::kMul, 0x80800000u, 0x3F000000u, 0, 0x80000000u},
    {Op::kMul, 0x00000001u, 0x7FFFFFFFu, 0, 0x00000000u},
    {Op::kMul, 0x80000001u, 0x7FFFFFFFu, 0, 0x80000000u},
    {Op::kMul, 0x3F8CCCCDu, 0x40533333u, 0, 0x406851EBu},  // one below nearest
    {Op::kMul, 0x3FC00000u, 0x3FC00000u, 0, 0x40100000u},
    {Op::kAdd, kOne, 0x33800000u, 0, 0x3F800000u},
    {Op::kSub, kOne, 0x33800000u, 0, 0x3F7FFFFFu},
    {Op::kSub, kOne, 0x33000000u, 0, 0x3F800000u},
    {Op::kSub, kOne, 0x33C00000u, 0, 0x3F7FFFFFu},  // the guard bit, not the exact sum
    {Op::kSub, 0x40490FDBu, 0x40490FDBu, 0, 0x00000000u},
    {Op::kSub, 0xC0490FDBu, 0xC0490FDBu, 0, 0x00000000u},
    {Op::kAdd, 0x80000000u, 0x80000000u, 0, 0x80000000u},
    {Op::kAdd, 0x00000000u, 0x80000000u, 0, 0x00000000u},
    {Op::kSub, 0x80000000u, 0x00000000u, 0, 0x80000000u},
    {Op::kSub, 0x00000000u, 0x00000000u, 0, 0x00000000u},
    {Op::kAdd, 0x80000001u, 0x80000003u, 0, 0x80000000u},
    {Op::kAdd, 0x00000001u, kOne, 0, 0x3F800000u},
    {Op::kAdd, 0x7FFFFFFFu, 0x7FFFFFFFu, 0, 0x7FFFFFFFu},
    {Op::kAdd, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0xFFFFFFFFu},
    {Op::kAdd, 0x7FFFFFFFu, 0x00000000u, 0, 0x7FFFFFFFu},
    {Op::kMadd, 0x00800000u, 0x3F000000u, kOne, kOne},  // the product underflows
    {Op::kMsub, 0x00000000u, kOne, 0x80000000u, 0x80000000u},
    {Op::kMadd, 0x3FC00000u, 0x3FC00000u, kOne, 0x40500000u},
    {Op::kMsub, 0x3FC00000u, 0x3FC00000u, kOne, 0xBFA00000u},
    {Op::kMax, 0x80000000u, 0x00000000u, 0, 0x80000000u},
    {Op::kMax, 0x00000001u, 0x00000000u, 0, 0x00000001u},
    {Op::kMax, 0xBF800000u, 0x00000000u, 0, 0x00000000u},
    {Op::kMini, 0x00000000u, 0x80000000u, 0, 0x00000000u},
    {Op::kMini, 0xBF800000u, 0x00000001u, 0, 0xBF800000u},
    {Op::kFtoi0, 0xBFC00000u, 0, 0, 0xFFFFFFFFu},
    {Op::kFtoi0, 0x4EFFFFFFu, 0, 0, 0x7FFFFF80u},
    {Op::kFtoi0, 0x4F000000u, 0, 0, 0x7FFFFFFFu},
    {Op::kFtoi0, 0x7FFFFFFFu, 0, 0, 0x7FFFFFFFu},
    {Op::kFtoi0, 0xCF000000u, 0, 0, 0x80000000u},
    {Op::kFtoi0, 0x3F7D70A4u, 0, 0, 0x00000000u},
    {Op::kFtoi0, 0x00400000u, 0, 0, 0x00000000u},
    {Op::kFtoi4, kOne, 0, 0, 16u},
    {Op::kFtoi4, 0x3D800000u, 0, 0, 1u},
    {Op::kFtoi4, 0x3CF5C28Fu, 0, 0, 0u},
    {Op::kFtoi4, 0xCD000000u, 0, 0, 0x80000000u},
};

// Gives the operands in hex, since many of these words would print alike or as NaN if shown as
// host floats.
std::string describe(const Literal& c) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%s a %08X b %08X acc %08X", name(c.op), c.a, c.b, c.acc);
  return buf;
}

// Runs one case through the scalar rule, with no lanes or masks involved. The accumulator goes
// first for MADD and MSUB, the same order as in the step functions.
u32 lane_rule(const Literal& c) {
  switch (c.op) {
    case Op::kMul: return vu0n::mul(c.a, c.b);
    case Op::kAdd: return vu0n::add(c.a, c.b);
    case Op::kSub: return vu0n::sub(c.a, c.b);
    case Op::kMadd: return vu0n::madd(c.acc, c.a, c.b);
    case Op::kMsub: return vu0n::msub(c.acc, c.a, c.b);
    case Op::kMax: return vu0n::max(c.a, c.b);
    case Op::kMini: return vu0n::mini(c.a, c.b);
    case Op::kFtoi0: return vu0n::ftoi0(c.a);
    // FTOI4 is the default branch, so an op added to the enum without its own case here would
    // silently be run as FTOI4.
    default: return vu0n::ftoi4(c.a);
  }
}

using Vec = u32[4];

// Gives all exact step functions one signature, so check_in_lanes can take them as a StepFn. Ops
// that have no accumulator or second operand just drop the argument.
void exact_step(Op op, u32* d, u32 mask, const u32* acc, const u32* a, const u32* b) {
  switch (op) {
    case Op::kMul: vu0_native_mul_step_exact(d, mask, a, b); break;
    case Op::kAdd: vu0_native_add_step_exact(d, mask, a, b); break;
    case Op::kSub: vu0_native_sub_step_exact(d, mask, a, b); break;
    case Op::kMadd: vu0_native_madd_step_exact(d, mask, acc, a, b); break;
    case Op::kMsub: vu0_native_msub_step_exact(d, mask, acc, a, b); break;
    case Op::kMax: vu0_native_max_step_exact(d, mask, a, b); break;
    case Op::kMini: vu0_native_mini_step_exact(d, mask, a, b); break;
    case Op::kFtoi0: vu0_native_ftoi0_step_exact(d, mask, a); break;
    default: vu0_native_ftoi4_step_exact(d, mask, a); break;
  }
}

// The broadcast twin of exact_step: k stands in for all four lanes of b. FTOI has a single operand
// and so no broadcast form; its plain step is called instead, which lets the whole literal table
// run through this function.
void exact_bc(Op op, u32* d, u32 mask, const u32* acc, const u32* a, u32 k) {
  switch (op) {
    case Op::kMul: vu0_native_mul_bc_exact(d, mask, a, k); break;
    case Op::kAdd: vu0_native_add_bc_exact(d, mask, a, k); break;
    case Op::kSub: vu0_native_sub_bc_exact(d, mask, a, k); break;
    case Op::kMadd: vu0_native_madd_bc_exact(d, mask, acc, a, k); break;
    case Op::kMsub: vu0_native_msub_bc_exact(d, mask, acc, a, k); break;
    case Op::kMax: vu0_native_max_bc_exact(d, mask, a, k); break;
    case Op::kMini: vu0_native_mini_bc_exact(d, mask, a, k); break;
    case Op::kFtoi0: vu0_native_ftoi0_step_exact(d, mask, a); break;
    default: vu0_native_ftoi4_step_exact(d, mask, a); break;
  }
}

// The fast entry points; ops without host arithmetic have only exact code.
bool has_fast(Op op) { return op <= Op::kMsub; }

// Only for ops that has_fast() accepts. Everything beyond MADD lands in the default branch and
// would be computed as MSUB.
void fast_step(Op op, u32* d, u32 mask, const u32* acc, const u32* a, const u32* b) {
  switch (op) {
    case Op::kMul: vu0_native_mul(d, mask, a, b); break;
    case Op::kAdd: vu0_native_add(d, mask, a, b); break;
    case Op::kSub: vu0_native_sub(d, mask, a, b); break;
    case Op::kMadd: vu0_native_madd(d, mask, acc, a, b); break;
    default: vu0_native_msub(d, mask, acc, a, b); break;
  }
}

// Has the same precondition as fast_step: call it only after has_fast(), because the default
// branch is MSUB.
void fast_bc(Op op, u32* d, u32 mask, const u32* acc, const u32* a, u32 k) {
  switch (op) {
    case Op::kMul: vu0_native_mul_bc(d, mask, a, k); break;
    case Op::kAdd: vu0_native_add_bc(d, mask, a, k); break;
    case Op::kSub: vu0_native_sub_bc(d, mask, a, k); break;
    case Op::kMadd: vu0_native_madd_bc(d, mask, acc, a, k); break;
    default: vu0_native_msub_bc(d, mask, acc, a, k); break;
  }
}

// Fills destinations before a call, so a lane that still holds it afterwards was not written.
constexpr u32 kSentinel = 0x5A5A5A5Au;
// Ordinary fillers for the lanes beside the case: in range for every op.
constexpr u32 kFillA = 0x3FC00000u, kFillB = 0x40200000u, kFillAcc = 0x3F000000u;

using StepFn = void (*)(Op, u32*, u32, const u32*, const u32*, const u32*);
using BcFn = void (*)(Op, u32*, u32, const u32*, const u32*, u32);

// The case in lane `lane` of a full-mask step, and that lane left alone when
// the mask leaves it out; the bc form broadcasts b.
void check_in_lanes(const Literal& c, StepFn step, BcFn bc) {
  // Each case visits all four lanes, because a vector implementation can go wrong in one lane or
  // in one mask bit only.
  for (u32 lane = 0; lane < 4; ++lane) {
    SCOPED_TRACE(describe(c) + " lane " + std::to_string(lane));
    Vec a = {kFillA, kFillA, kFillA, kFillA}, b = {kFillB, kFillB, kFillB, kFillB};
    Vec acc = {kFillAcc, kFillAcc, kFillAcc, kFillAcc};
    a[lane] = c.a;
    b[lane] = c.b;
    acc[lane] = c.acc;
    Vec d = {kSentinel, kSentinel, kSentinel, kSentinel};
    // Under the full mask the fillers are computed too, but only the lane of the case is checked:
    // its result must not depend on its neighbours.
    step(c.op, d, 0xF, acc, a, b);
    EXPECT_EQ(d[lane], c.want);
    // Mask bits run from the high end: lane 0 is bit 8 and lane 3 is bit 1. For lane 1 the bit is
    // 4, which leaves the mask 0xB.
    const u32 without = 0xFu & ~(8u >> lane);
    Vec kept = {kSentinel, kSentinel, kSentinel, kSentinel};
    step(c.op, kept, without, acc, a, b);
    EXPECT_EQ(kept[lane], kSentinel);

    Vec bd = {kSentinel, kSentinel, kSentinel, kSentinel};
    // The mask selects only the lane of the case, so the other three must still hold the sentinel.
    // They have to be masked out, as c.b is broadcast to them as well and c.want would not fit
    // their filler operands.
    bc(c.op, bd, 8u >> lane, acc, a, c.b);
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(bd[i], i == lane ? c.want : kSentinel);
  }
}

TEST(Vu0nArithLiterals, LaneRules) {
  // Checks the scalar rules without any vector code. If this test fails together with the step
  // tests, look at the rule first.
  for (const Literal& c : kLiterals) EXPECT_EQ(lane_rule(c), c.want) << describe(c);
}

TEST(Vu0nArithLiterals, ExactSteps) {
  for (const Literal& c : kLiterals) check_in_lanes(c, exact_step, exact_bc);
}

TEST(Vu0nArithLiterals, FastSteps) {
  SKIP_WITHOUT_AVX2();
  // The rows that overflow are included on purpose: the fast entry points must give the console's
  // word even where the host's arithmetic cannot, by going over to the exact path.
  for (const Literal& c : kLiterals)
    if (has_fast(c.op)) check_in_lanes(c, fast_step, fast_bc);
}

TEST(Vu0nArithLiterals, DestinationMayBeASource) {
  // With mask 0xE the lanes give 1.5 x 2 = 3, 2 x 1.5 = 3 and -0 x 1 = -0. The last lane keeps its
  // 0x7F800000; were it written, it would turn into 0x7FFFFFFF.
  Vec v = {0x3FC00000u, 0x40000000u, 0x80000000u, 0x7F800000u};
  const Vec w = {0x40000000u, 0x3FC00000u, 0x3F800000u, 0x40000000u};
  const Vec want = {0x40400000u, 0x40400000u, 0x80000000u, 0x7F800000u};  // w not in mask
  Vec e;
  // The exact run works on a copy, because it overwrites its source and the fast run below needs v
  // as it was.
  std::copy(std::begin(v), std::end(v), e);
  vu0_native_mul_step_exact(e, 0xE, e, w);
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(e[i], want[i]) << i;
  // The skip stands after the exact half, so a host without AVX2 still checks aliasing there.
  if (!ps2::cpu::has_avx2_fma()) GTEST_SKIP() << "host lacks AVX2/FMA3: fast path not run";
  vu0_native_mul(v, 0xE, v, w);
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(v[i], want[i]) << i;
}

TEST(Vu0nUpperResult, AddAndSubFillTheRecord) {
  const Vec fs = {0x00000000u, 0x00000000u, 0x00000000u, 0x3F800000u};  // VF00
  const Vec ft = {0x3F800000u, 0xC0000000u, 0x80000000u, 0x12345678u};
  struct Case {
    bool sub;
    u32 mask;
    Vec want;
  };
  // The operands are 0, 0, 0, 1 against 1, -2, -0 and a tiny number, so SUB gives -1, 2, +0 and 1.
  // Lanes outside the mask are expected to be 0 in the record, not left as they were, unlike in
  // the step functions.
  const Case cases[] = {
      {true, 0xE, {0xBF800000u, 0x40000000u, 0x00000000u, 0}},
      {false, 0xE, {0x3F800000u, 0xC0000000u, 0x00000000u, 0}},
      {false, 0xF, {0x3F800000u, 0xC0000000u, 0x00000000u, 0x3F800000u}},
      {true, 0x1, {0, 0, 0, 0x3F800000u}},
  };
  for (const Case& c : cases) {
    VuUpperResult r;
    // The fill pattern makes any field the call forgets to set show up as a wrong value instead of
    // a lucky zero.
    std::memset(&r, 0xCC, sizeof r);
    VuUpperResult* got = c.sub ? vu0_native_sub_exact(&r, c.mask, fs, ft) : vu0_native_add_exact(&r, c.mask, fs, ft);
    SCOPED_TRACE(std::string(c.sub ? "sub" : "add") + " mask " + std::to_string(c.mask));
    // The call hands back the record it was given, so a caller may use either pointer.
    EXPECT_EQ(got, &r);
    EXPECT_EQ(r.destination, 32);
    EXPECT_EQ(r.field_mask, c.mask);
    EXPECT_EQ(r.sets_flags, 1);
    EXPECT_EQ(r.sets_clip, 0);
    EXPECT_EQ(r.clip, 0u);
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(r.value[i], c.want[i]) << i;
  }
}

// ---- fast against exact ---------------------------------------------------------

u32 word(u32 sign, u32 e, u32 m) { return (sign << 31) | (e << 23) | (m & 0x7FFFFFu); }

// The lanes the fast multiplier must hand to the exact path: both exponents
// nonzero and the host's rounded product not finite (an exponent 255, or a
// product that reaches 2^128 once rounded to nearest). Worked out on
// integers, not on the host.
bool mul_needs_exact(u32 a, u32 b) {
  const u32 ea = (a >> 23) & 0xFF, eb = (b >> 23) & 0xFF;
  // This test must come before the one for 255: a zero exponent makes the product a signed zero
  // even against exponent 255, and the fast path can give that itself.
  if (ea == 0 || eb == 0) return false;
  if (ea == 255 || eb == 255) return true;
  // Both significands get their implicit top bit, so the product lies from 2^46 up to just under
  // 2^48 and fits a u64 exactly.
  const u64 p = static_cast<u64>((a & 0x7FFFFFu) | 0x800000u) * ((b & 0x7FFFFFu) | 0x800000u);
  // c is 1 when the product reaches 2^47, that is, when the significands multiply to 2 or more and
  // the exponent goes up by one.
  const u32 c = static_cast<u32>(p >> 47);
  const i32 e = static_cast<i32>(ea + eb + c) - 127;
  // 254 is the largest finite host exponent. Above it the product has overflowed already; below it
  // rounding can raise the exponent by one at most, to 254, which is still finite. Only 254 itself
  // needs a look at the rounding.
  if (e != 254) return e > 254;
  const u32 shift = 23 + c;
  const u64 rest = p & ((u64{1} << shift) - 1);
  // Rounding carries out of the binade only from an all-ones significand with at least half a unit
  // below it; a tie goes up too, since 0xFFFFFF is odd. Example: 0x5F0003E5 x 0x5FFFF836 has
  // exponents 190 + 191 - 127 = 254 and product 2^47 - 1988018. The top 24 bits are all ones and
  // the rest, 6400590, exceeds 2^22 = 4194304, so it needs the exact path.
  return (p >> shift) == 0xFFFFFFu && rest >= (u64{1} << (shift - 1));
}

// Exponent pairs at and around the old range limits (sums 151/152, 380/381),
// a 255 exponent, zero exponents.
const u32 kMulLimits[][2] = {
    {75, 76}, {76, 76},   {1, 151},   {1, 150},   {190, 190}, {190, 191}, {126, 254}, {127, 254}, {255, 1},
    {255, 127}, {254, 126}, {0, 255}, {255, 0},   {0, 0},     {0, 127},   {127, 127}, {152, 1},   {1, 1},
    {1, 126},  {1, 127},  {63, 64},   {64, 64},   {254, 254}, {255, 255},
};

// A Vec parameter is really a pointer, so this fills the caller's array.
void random_vec(std::mt19937& rng, Vec v) {
  for (u32 i = 0; i < 4; ++i) v[i] = rng();
}

void expect_same(const Vec got, const Vec want, const std::string& what) {
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(got[i], want[i]) << what << " lane " << i;
}

TEST(Vu0nFastVsExact, MulRangeLimits) {
  SKIP_WITHOUT_AVX2();
  // The fixed seed makes each run draw the same sequence, so a failure can be repeated.
  std::mt19937 rng(7);
  const u32 mantissas[] = {0, 0x7FFFFF, 0x3504F3, 1};
  for (const auto& l : kMulLimits) {
    for (u32 trial = 0; trial < 64; ++trial) {
      Vec a, b;
      bool fast = true;
      for (u32 i = 0; i < 4; ++i) {
        // The first 16 trials walk through all 4 x 4 pairs of listed mantissas, and the rest are
        // random. Trial 6, for example, takes mantissas[2] for a and mantissas[1] for b.
        const u32 ma = trial < 16 ? mantissas[trial & 3] : rng();
        const u32 mb = trial < 16 ? mantissas[trial >> 2] : rng();
        a[i] = word(rng() & 1, l[0], ma);
        b[i] = word(rng() & 1, l[1], mb);
        // The choice is made for the whole step: one lane that needs the exact path is enough for
        // the fast attempt to be refused.
        fast = fast && !mul_needs_exact(a[i], b[i]);
      }
      const std::string what = "ea " + std::to_string(l[0]) + " eb " + std::to_string(l[1]);
      Vec want = {kSentinel, kSentinel, kSentinel, kSentinel};
      vu0_native_mul_step_exact(want, 0xF, a, b);
      Vec got = {kSentinel, kSentinel, kSentinel, kSentinel};
      // The attempt reports whether it did the work. When it refuses, the destination must still
      // hold the sentinels, because the caller then runs the exact path and d may be one of its
      // sources.
      EXPECT_EQ(vu0_native_mul_fast_try(got, 0xF, a, b), fast) << what;
      const Vec untouched = {kSentinel, kSentinel, kSentinel, kSentinel};
      expect_same(got, fast ? want : untouched, what + " fast");
      Vec any = {kSentinel, kSentinel, kSentinel, kSentinel};
      // The public entry point must give the exact words in either case, whichever path it took.
      vu0_native_mul(any, 0xF, a, b);
      expect_same(any, want, what);
    }
  }
}

// Every pair of exponent fields, each with mantissa pairs that matter for
// the carry and the rounding (both ends, the square root of two, a product
// that rounds up to the next binade, a product just under 2^48): the fast
// multiplier hands over exactly the lanes mul_needs_exact names, leaves the
// destination alone when it does, and otherwise gives the exact words, in
// the full mask, in each lane alone and in the broadcast form.
TEST(Vu0nFastVsExact, MulEveryExponentPair) {
  SKIP_WITHOUT_AVX2();
  // Two sets of four mantissa pairs, one pair per lane, so one call covers a whole set.
  const u32 mantissas[2][4][2] = {
      {{0, 0}, {0x7FFFFF, 0x7FFFFF}, {0x3504F3, 0x3504F3}, {1, 0x7FFFFE}},
      {{0x0003E5, 0x7FF836}, {0x400000, 0x2AAAAB}, {0x7FFFFF, 1}, {0x123456, 0x654321}},
  };
  const Vec untouched = {kSentinel, kSentinel, kSentinel, kSentinel};
  u32 failures = 0;
  // Mismatches are counted so that a broken multiplier does not flood the log. The count is looked
  // at only between values of ea, so one bad row may report more than 20.
  for (u32 ea = 0; ea < 256 && failures < 20; ++ea) {
    for (u32 eb = 0; eb < 256; ++eb) {
      for (u32 set = 0; set < 2; ++set) {
        Vec a, b, want;
        bool needs[4];
        bool any = false;
        for (u32 i = 0; i < 4; ++i) {
          // The two sign terms together put all four sign combinations into each set, and the set
          // number shifts them to other mantissa pairs.
          a[i] = word((i >> 1) & 1, ea, mantissas[set][i][0]);
          b[i] = word((i ^ set) & 1, eb, mantissas[set][i][1]);
          want[i] = vu0n::mul(a[i], b[i]);
          needs[i] = mul_needs_exact(a[i], b[i]);
          any = any || needs[i];
        }
        const std::string what = "ea " + std::to_string(ea) + " eb " + std::to_string(eb) + " set " +
                                 std::to_string(set);
        Vec got = {kSentinel, kSentinel, kSentinel, kSentinel};
        // The attempt returns true when it did the work and any is true when it must refuse, so
        // equal values are the error.
        if (vu0_native_mul_fast_try(got, 0xF, a, b) == any) {
          ADD_FAILURE() << what << ": hand-over " << !any;
          ++failures;
        }
        for (u32 i = 0; i < 4; ++i) {
          if (got[i] != (any ? kSentinel : want[i])) {
            ADD_FAILURE() << what << " lane " << i << std::hex << " a " << a[i] << " b " << b[i] << " got "
                          << got[i] << " want " << want[i];
            ++failures;
          }
        }
        // With a single mask bit, only that lane may decide the hand-over, whatever the other
        // three hold.
        for (u32 lane = 0; lane < 4; ++lane) {
          Vec one = {kSentinel, kSentinel, kSentinel, kSentinel};
          const bool fast = vu0_native_mul_fast_try(one, 8u >> lane, a, b);
          Vec bc = {kSentinel, kSentinel, kSentinel, kSentinel};
          vu0_native_mul_bc(bc, 0xF, a, b[lane]);
          for (u32 i = 0; i < 4; ++i) {
            const u32 w1 = (i == lane && fast) ? want[i] : untouched[i];
            // The broadcast form pairs b[lane] with every lane of a, which mixes the mantissa
            // pairs, so its expected words are worked out afresh instead of taken from want.
            const u32 wbc = vu0n::mul(a[i], b[lane]);
            if (fast == needs[lane] || one[i] != w1 || bc[i] != wbc) {
              ADD_FAILURE() << what << " lane " << lane << "/" << i << std::hex << " a " << a[i] << " b "
                            << b[lane] << " one " << one[i] << " bc " << bc[i] << " want " << wbc;
              ++failures;
            }
          }
        }
      }
    }
  }
}

// emax is the larger exponent field, d its distance to the smaller one, and fast the expected
// answer of the attempt. In the table, two nonzero exponents need an emax from 25 to 253, while a
// zero exponent on the smaller side is accepted even at 24 or 255: {24, 1} is refused but {24, 24}
// is taken.
struct AddLimit {
  u32 emax, d;
  bool fast;
};

// e_max 24/25 and 253/254/255 with d = 0, 1, 24, 25, 26; d = emax is a zero
// exponent on the smaller side, with mantissa bits.
const AddLimit kAddLimits[] = {
    {24, 0, false},  {24, 1, false},  {25, 0, true},   {25, 1, true},    {25, 24, true},
    {25, 25, true},  {26, 25, true},  {27, 26, true},  {127, 0, true},   {127, 1, true},
    {127, 24, true}, {127, 25, true}, {127, 26, true}, {253, 0, true},   {253, 1, true},
    {253, 24, true}, {253, 26, true}, {254, 0, false}, {254, 26, false}, {255, 1, false},
    {255, 255, true}, {24, 24, true}, {0, 0, true},    {127, 127, true}, {200, 100, true},
};

TEST(Vu0nFastVsExact, AddRangeLimits) {
  SKIP_WITHOUT_AVX2();
  std::mt19937 rng(11);
  const u32 mantissas[] = {0, 0x7FFFFF, 0x400000, 1};
  for (const AddLimit& l : kAddLimits) {
    for (u32 trial = 0; trial < 128; ++trial) {
      Vec a, b;
      // All four lanes share the same emax and d, so they agree on the range and the table's
      // single flag holds for the whole step.
      for (u32 i = 0; i < 4; ++i) {
        const u32 ml = trial < 16 ? mantissas[trial & 3] : rng();
        const u32 ms = trial < 16 ? mantissas[trial >> 2] : rng();
        // Equal signs cancel in SUB and opposite signs in ADD. Both operations run on the same
        // operands, so either choice of signs exercises cancellation.
        const u32 sl = rng() & 1, ss = (trial & 32) ? sl : (rng() & 1);  // half the cases cancel
        const u32 large = word(sl, l.emax, ml), small = word(ss, l.emax - l.d, ms);
        // The larger operand may stand on either side, since the range check must not depend on
        // the order.
        const bool swap = rng() & 1;
        a[i] = swap ? small : large;
        b[i] = swap ? large : small;
      }
      const std::string what = "emax " + std::to_string(l.emax) + " d " + std::to_string(l.d);
      for (bool sub : {false, true}) {
        Vec want = {kSentinel, kSentinel, kSentinel, kSentinel};
        Vec got = {kSentinel, kSentinel, kSentinel, kSentinel};
        Vec any = {kSentinel, kSentinel, kSentinel, kSentinel};
        if (sub) {
          vu0_native_sub_step_exact(want, 0xF, a, b);
          EXPECT_EQ(vu0_native_sub_fast_try(got, 0xF, a, b), l.fast) << what;
          vu0_native_sub(any, 0xF, a, b);
        } else {
          vu0_native_add_step_exact(want, 0xF, a, b);
          EXPECT_EQ(vu0_native_add_fast_try(got, 0xF, a, b), l.fast) << what;
          vu0_native_add(any, 0xF, a, b);
        }
        // The attempt's words are compared only where it should succeed; the public entry point is
        // compared on every row, including those that go to the exact path.
        if (l.fast) expect_same(got, want, what + (sub ? " sub fast" : " add fast"));
        expect_same(any, want, what + (sub ? " sub" : " add"));
      }
    }
  }
}

// Words from the classes that matter: every exponent near a limit, mantissas
// at their ends, and plain random words.
u32 pick(std::mt19937& rng) {
  // Holds the limits of both the multiplier and the adder, as one operand pair is used for all
  // ops.
  static const u32 exps[] = {0, 1, 2, 24, 25, 26, 75, 76, 100, 126, 127, 128, 150, 190, 191, 253, 254, 255};
  static const u32 mants[] = {0, 1, 0x7FFFFF, 0x400000, 0x3504F3};
  // Values 2 and 3 share the default branch, so about half of the words have a listed exponent
  // with a random mantissa, a quarter are fully random and a quarter have listed exponent and
  // mantissa.
  switch (rng() % 4) {
    case 0: return rng();
    case 1: return word(rng() & 1, exps[rng() % std::size(exps)], mants[rng() % std::size(mants)]);
    default: return word(rng() & 1, exps[rng() % std::size(exps)], rng());
  }
}

// Near exponents for the adder, so cancellation and the guard bit show.
u32 near(std::mt19937& rng, u32 v) {
  // Moves the exponent by -14 to +14: 127 becomes something from 113 to 141. The sum can leave the
  // field at either end, so it is signed here and clamped on the next line.
  const i32 e = static_cast<i32>((v >> 23) & 0xFF) + static_cast<i32>(rng() % 29) - 14;
  const u32 ec = e < 0 ? 0u : e > 255 ? 255u : static_cast<u32>(e);
  // Half of the results keep v's mantissa, as word() drops the bits above it. With an unchanged
  // exponent the two then cancel completely or double.
  return word(rng() & 1, ec, (rng() & 1) ? v : rng());
}

TEST(Vu0nFastVsExact, SeededRandom) {
  SKIP_WITHOUT_AVX2();
  std::mt19937 rng(2026);
  for (u32 n = 0; n < 60000; ++n) {
    Vec a, b, acc, c;
    for (u32 i = 0; i < 4; ++i) {
      a[i] = pick(rng);
      // The low two bits of n choose the mix: bit 0 puts b near a, for ADD and SUB, and bit 1 puts
      // the accumulator near the product, so that the final sum of MADD and MSUB cancels as well.
      b[i] = (n & 1) ? near(rng, a[i]) : pick(rng);
      acc[i] = (n & 2) ? near(rng, vu0n::mul(a[i], b[i])) : pick(rng);
    }
    // The destinations start from the same random words, so comparing all four lanes also proves
    // that masked-out lanes are kept. The mask may be 0, and then nothing may change.
    random_vec(rng, c);
    const u32 mask = rng() & 0xF;
    const u32 k = b[rng() & 3];
    for (int o = 0; o <= static_cast<int>(Op::kMsub); ++o) {
      const Op op = static_cast<Op>(o);
      Vec want, got, wbc, gbc;
      std::copy(std::begin(c), std::end(c), want);
      std::copy(std::begin(c), std::end(c), got);
      std::copy(std::begin(c), std::end(c), wbc);
      std::copy(std::begin(c), std::end(c), gbc);
      exact_step(op, want, mask, acc, a, b);
      fast_step(op, got, mask, acc, a, b);
      exact_bc(op, wbc, mask, acc, a, k);
      fast_bc(op, gbc, mask, acc, a, k);
      for (u32 i = 0; i < 4; ++i) {
        // ASSERT stops at the first mismatch. The message carries the operand words, so the case
        // can be turned into a literal without replaying the generator.
        ASSERT_EQ(got[i], want[i]) << name(op) << " n " << n << " lane " << i << std::hex << " a " << a[i]
                                   << " b " << b[i] << " acc " << acc[i] << " mask " << mask;
        ASSERT_EQ(gbc[i], wbc[i]) << name(op) << " bc n " << n << " lane " << i << std::hex << " a " << a[i]
                                  << " k " << k << " acc " << acc[i] << " mask " << mask;
      }
    }
  }
}

// One lane out of range sends the whole step to the exact path: the other
// lanes' words stay what they are with all lanes ordinary, and a masked-out
// lane never blocks the fast path.
TEST(Vu0nFastVsExact, OneLaneOutOfRangeLeavesTheOthers) {
  SKIP_WITHOUT_AVX2();
  struct Case {
    const char* what;
    bool mul;
    u32 a, b;  // the odd lane's operands
  };
  const Case cases[] = {
      {"mul exponent 255", true, 0x7F812345u, 0x3F800001u},
      {"mul rounds up to 2^128", true, 0x5F0003E5u, 0x5FFFF836u},
      {"mul exponent sum 381", true, 0x7F000000u, 0x5F7FFFFFu},
      {"add e_max 254", false, 0x7F000001u, 0x7E800003u},
      {"add e_max 24", false, 0x0C000001u, 0x0B800003u},
      {"add e_max 255", false, 0x7FFFFFFFu, 0x3F800000u},
  };
  // Ordinary operands, with exponents from 123 to 133, well inside the range of both the
  // multiplier and the adder.
  const Vec ord_a = {0x3F8CCCCDu, 0xC0490FDBu, 0x3DCCCCCDu, 0x42F6E979u};
  const Vec ord_b = {0x40533333u, 0x3F7FFFFFu, 0xBF800001u, 0x3E99999Au};
  for (const Case& c : cases) {
    for (u32 lane = 0; lane < 4; ++lane) {
      SCOPED_TRACE(std::string(c.what) + " lane " + std::to_string(lane));
      Vec plain = {kSentinel, kSentinel, kSentinel, kSentinel};
      if (c.mul) {
        // Checks the premise first: if the ordinary operands were refused, the comparison below
        // would say nothing about mixing the two paths.
        ASSERT_TRUE(vu0_native_mul_fast_try(plain, 0xF, ord_a, ord_b));
      } else {
        ASSERT_TRUE(vu0_native_add_fast_try(plain, 0xF, ord_a, ord_b));
      }
      Vec a, b;
      std::copy(std::begin(ord_a), std::end(ord_a), a);
      std::copy(std::begin(ord_b), std::end(ord_b), b);
      a[lane] = c.a;
      b[lane] = c.b;
      Vec mixed = {kSentinel, kSentinel, kSentinel, kSentinel};
      Vec masked = {kSentinel, kSentinel, kSentinel, kSentinel};
      const u32 others = 0xFu & ~(8u >> lane);
      if (c.mul) {
        // The probe may stay uninitialised, as only the return value matters here.
        Vec probe;
        EXPECT_FALSE(vu0_native_mul_fast_try(probe, 0xF, a, b));
        vu0_native_mul(mixed, 0xF, a, b);
        // The odd lane is still in the operands but outside the mask, so the attempt has to
        // succeed.
        EXPECT_TRUE(vu0_native_mul_fast_try(masked, others, a, b));
        EXPECT_EQ(mixed[lane], vu0n::mul(c.a, c.b));
      } else {
        Vec probe;
        EXPECT_FALSE(vu0_native_add_fast_try(probe, 0xF, a, b));
        vu0_native_add(mixed, 0xF, a, b);
        EXPECT_TRUE(vu0_native_add_fast_try(masked, others, a, b));
        EXPECT_EQ(mixed[lane], vu0n::add(c.a, c.b));
      }
      for (u32 i = 0; i < 4; ++i) {
        if (i == lane) {
          EXPECT_EQ(masked[i], kSentinel);
          continue;
        }
        // In mixed these lanes came from the exact path, in plain from the fast one, so equality
        // here shows that the choice of path cannot be seen in the result.
        EXPECT_EQ(mixed[i], plain[i]) << i;
        EXPECT_EQ(masked[i], plain[i]) << i;
      }
    }
  }
}

// ---- exact lane rules against the interpreter's own implementation --------------

TEST(Vu0nExact, AgreesWithTheInterpreterArithmetic) {
  // Only scalar code runs here, so the test needs no AVX2. Odd rounds take b near a to reach
  // cancellation in ADD and SUB.
  std::mt19937 rng(99);
  for (u32 n = 0; n < 200000; ++n) {
    const u32 a = pick(rng);
    const u32 b = (n & 1) ? near(rng, a) : pick(rng);
    ASSERT_EQ(vu0n::mul(a, b), exact_mul(a, b)) << std::hex << a << " * " << b;
    ASSERT_EQ(vu0n::add(a, b), exact_add(a, b)) << std::hex << a << " + " << b;
    ASSERT_EQ(vu0n::sub(a, b), exact_sub(a, b)) << std::hex << a << " - " << b;
    ASSERT_EQ(vu0n::max(a, b), vu_max(a, b)) << std::hex << a << " max " << b;
    ASSERT_EQ(vu0n::mini(a, b), vu_mini(a, b)) << std::hex << a << " mini " << b;
    ASSERT_EQ(vu0n::ftoi0(a), vu_ftoi(a, 0)) << std::hex << a;
    ASSERT_EQ(vu0n::ftoi4(a), vu_ftoi(a, 4)) << std::hex << a;
  }
}

#ifdef VU0N_X86
// The four-lane MAX, MINI and FTOI of the native programs against the exact
// lane rules: every exponent with edge significands and both signs (all
// zeros and denormals, the FTOI saturation bounds), under every field mask,
// with the unwritten lanes keeping their words and d aliasing the source.
TEST(Vu0nFastLaneRules, AgreeWithTheExactRules) {
  SKIP_WITHOUT_AVX2();
  // 256 exponents x 4 mantissas x 2 signs make 2048 words, and the 64 random ones below bring the
  // list to 2112.
  std::vector<u32> words;
  for (u32 e = 0; e < 256; ++e)
    for (u32 m : {0u, 1u, 0x400000u, 0x7FFFFFu})
      for (u32 sign : {0u, 0x80000000u}) words.push_back(sign | (e << 23) | m);
  std::mt19937 rng(29);
  for (int k = 0; k < 64; ++k) words.push_back(static_cast<u32>(rng()));
  const u32 keep[4] = {0x11111111u, 0x22222222u, 0x33333333u, 0x44444444u};
  for (size_t i = 0; i < words.size(); ++i) {
    // The offsets put words of different exponents side by side, and the wrap-around lets each
    // word of the list pass through every lane.
    const u32 a[4] = {words[i], words[(i + 7) % words.size()], words[(i + 131) % words.size()],
                      words[(i + 517) % words.size()]};
    // 37 shares no factor with 2112, so k also takes each word of the list exactly once.
    const u32 k = words[(i * 37 + 11) % words.size()];
    for (u32 mask = 0; mask < 16; ++mask) {
      u32 mx[4], mn[4], f0[4], f4[4];
      std::memcpy(mx, keep, 16);
      std::memcpy(mn, keep, 16);
      vu0n_fast::max_bc(mx, mask, a, k);
      vu0n_fast::mini_bc(mn, mask, a, k);
      // This FTOI works in place, so its lanes outside the mask must keep the source word, not the
      // keep pattern used for MAX and MINI.
      std::memcpy(f0, a, 16);
      std::memcpy(f4, a, 16);
      vu0n_fast::ftoi<0>(f0, mask);
      vu0n_fast::ftoi<4>(f4, mask);
      for (u32 l = 0; l < 4; ++l) {
        const bool on = (mask & (8u >> l)) != 0;
        ASSERT_EQ(mx[l], on ? vu0n::max(a[l], k) : keep[l]) << std::hex << a[l] << " " << k << " mask " << mask;
        ASSERT_EQ(mn[l], on ? vu0n::mini(a[l], k) : keep[l]) << std::hex << a[l] << " " << k << " mask " << mask;
        ASSERT_EQ(f0[l], on ? vu0n::ftoi0(a[l]) : a[l]) << std::hex << a[l] << " mask " << mask;
        ASSERT_EQ(f4[l], on ? vu0n::ftoi4(a[l]) : a[l]) << std::hex << a[l] << " mask " << mask;
      }
    }
    u32 d[4];
    std::memcpy(d, a, 16);
    // Source and destination are the same array here, so the expected words are taken from a,
    // which is left untouched.
    vu0n_fast::max_bc(d, 15, d, k);
    for (u32 l = 0; l < 4; ++l) ASSERT_EQ(d[l], vu0n::max(a[l], k));
  }
}
#endif

}  // namespace
