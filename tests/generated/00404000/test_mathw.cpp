// The double square root core, rint, the math error hook, the arc cosine and
// arc sine cores and the wrappers with error reports of units 0x404000 and
// 0x408000, on the soft double routines of unit 0x40C000 as written: the root
// bit for bit against the host's sqrt, rint against the host's rint with the
// table holding +2^52 and -2^52, the special patterns against the soft
// routines themselves; the arc cores step by step under the console's rules
// and close to the host; each wrapper in every error mode against its core
// run alone, with its record, error code and the calls of the hook; the
// stores each may make, the charges of their own words beside their callees',
// the three harness modes and an entry sweep.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "tests/generated/common/soft_double_support.h"
#include "tests/generated/common/single_math.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace u10_math_test;

constexpr u32 kSqrtCore = 0x4083E0, kRint = 0x40B0D0;
constexpr u32 kDadd = 0x40D818, kDsub = 0x40D870, kDmul = 0x40D8D8, kDdiv = 0x40DB80;
constexpr u32 kRintTable = 0x5F4850;
constexpr u64 kTwo52 = 0x4330000000000000, kMinusTwo52 = 0xC330000000000000;

u64 dbits(double d) { return std::bit_cast<u64>(d); }
double dval(u64 b) { return std::bit_cast<double>(b); }

// What the soft double routines need of the game's data, and the rint table.
void write_double_fixtures() {
  soft_double_test::put_rec(soft_double_test::kNanRecord, {1, 0, 0, soft_double_test::kRecordNanFraction});
  wr64(kRintTable, kTwo52);
  wr64(kRintTable + 8, kMinusTwo52);
}

// The square root core, rint and the hook store only into their own frames,
// and the soft double routines they call only into theirs.
harness::Setup double_setup(u64 a0_value, u64 a1_value = 0) {
  harness::Setup s = setup({.a0 = a0_value});
  const auto init = s.init;
  s.init = [init, a1_value](EeContext& c) {
    init(c);
    c.gpr[a1].lo = a1_value;
    write_double_fixtures();
  };
  s.memory.push_back({ram(0x1FCD000), 0x2000});
  return s;
}

// Calls that reached chosen routines, with their double arguments.
struct Reached {
  u32 addr;
  u64 a0, a1;
};
std::vector<Reached> g_reached;
std::vector<u32> g_watch;
void (*g_chain)(EeContext&, u32) = nullptr;
// At g_hook_ret (a hook's return point) the record gets err 99 and retval
// 1.0, and v0 the answer: what a hook of the game's own could do.
u32 g_hook_ret = 0, g_hook_answer = 0, g_hook_record = 0;
void watching_probe(EeContext& c, u32 a) {
  for (u32 w : g_watch)
    if (w == a) g_reached.push_back({a, c.gpr[a0].lo, c.gpr[a1].lo});
  if (a == g_hook_ret && g_hook_ret != 0) {
    const i32 err = 99;
    const u64 one = 0x3FF0000000000000;
    wr32(g_hook_record + 0x20, static_cast<u32>(err));
    wr64(g_hook_record + 0x18, one);
    c.gpr[v0].lo = g_hook_answer;
  }
  g_chain(c, a);
}
struct Watch {
  explicit Watch(std::vector<u32> addrs) {
    g_watch = std::move(addrs);
    g_reached.clear();
    g_chain = kit::probe_hook;
    kit::probe_hook = &watching_probe;
  }
  ~Watch() {
    kit::probe_hook = g_chain;
    g_watch.clear();
  }
};

class Doubles : public Math {
 protected:
  static harness::Outcome call(u32 start, u64 x, u64 y = 0) {
    harness::Outcome o = harness::run(start, harness::Mode::plain, double_setup(x, y));
    EXPECT_TRUE(o.finished) << hex(start) << " " << hex(x);
    EXPECT_TRUE(o.calls.empty()) << "no call leaves the three units";
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
    for (u32 r : {s0, s1, s2, s3, s4, s5, s6, s7, fp}) EXPECT_EQ(hex(o.ctx.gpr[r].lo), hex(mark(r))) << hex(x);
    return o;
  }
  static u64 v0_of(u32 start, u64 x, u64 y = 0) { return call(start, x, y).ctx.gpr[v0].lo; }
};

// ---- square root -------------------------------------------------------------------------------

TEST_F(Doubles, SqrtCoreOfTheStatedCases) {
  struct Case {
    u64 x, want;
  } cases[] = {
      {0x0000000000000000, 0x0000000000000000}, {0x8000000000000000, 0x8000000000000000},
      {0x3FF0000000000000, 0x3FF0000000000000}, {0x4010000000000000, 0x4000000000000000},
      {0x4000000000000000, 0x3FF6A09E667F3BCD}, {0x0000000000000001, 0x1E60000000000000},
      {0x7FEFFFFFFFFFFFFF, dbits(std::sqrt(dval(0x7FEFFFFFFFFFFFFF)))},
  };
  for (const Case& k : cases) EXPECT_EQ(hex(v0_of(kSqrtCore, k.x)), hex(k.want)) << hex(k.x);
}

// Whether r * r is x exactly, from the odd parts of the two significands:
// the host's fma is not exact on every system.
bool square_is_exact(double r, double x) {
  int er = 0, ex = 0;
  u64 mr = static_cast<u64>(std::ldexp(std::frexp(r, &er), 53));
  u64 mx = static_cast<u64>(std::ldexp(std::frexp(x, &ex), 53));
  er -= 53, ex -= 53;
  for (; (mr & 1) == 0; mr >>= 1) ++er;
  for (; (mx & 1) == 0; mx >>= 1) ++ex;
  // An odd square of 2^27 or more has more bits than any significand.
  return mr < (u64{1} << 27) && mr * mr == mx && 2 * er == ex;
}

TEST_F(Doubles, SqrtCoreMatchesTheHostBitForBit) {
  std::vector<u64> xs;
  // Every exponent with fractions at both ends, every subnormal shift, a sample.
  for (u64 e = 0; e < 0x7FF; ++e)
    for (u64 f : {0ull, 1ull, 0xFFFFFFFFFFFFFull, 0x8000000000000ull, 0x00000FFFFFFFFull, 0xFFFFF00000000ull})
      if (e != 0 || f != 0) xs.push_back(e << 52 | f);
  for (u32 k = 0; k < 52; ++k) xs.push_back(u64{1} << k), xs.push_back((u64{1} << k) * 3);
  std::mt19937_64 rng(0x5C0E);
  for (int i = 0; i < 20000; ++i) {
    u64 x = rng() & 0x7FFFFFFFFFFFFFFF;
    if (i % 4 == 0) x >>= 11 + rng() % 52;  // subnormals and small high words
    if ((x >> 52) == 0x7FF || x == 0) continue;
    xs.push_back(x);
  }
  int remainders = 0;
  for (u64 x : xs) {
    Watch w({kDcmp});
    const u64 got = v0_of(kSqrtCore, x);
    const u64 want = dbits(std::sqrt(dval(x)));
    ASSERT_EQ(hex(got), hex(want)) << hex(x);
    // An exact root asks no compare; any other asks two (1.0 with itself).
    const bool exact = square_is_exact(dval(want), dval(x));
    ASSERT_EQ(g_reached.size(), exact ? 0u : 2u) << hex(x);
    for (const Reached& k : g_reached) {
      ASSERT_EQ(k.a0, 0x3FF0000000000000u);
      ASSERT_EQ(k.a1, 0x3FF0000000000000u);
    }
    remainders += !exact;
  }
  EXPECT_GT(remainders, 20000);
}

// The special patterns go through the soft routines: the same results as
// calling them in that order.
TEST_F(Doubles, SqrtCoreSpecialPatternsAreTheSoftRoutinesResults) {
  // The root's own words are placed: 33 around the two calls of an exponent
  // 0x7FF, 40 around those of a negative x; each callee charges as it does
  // when run alone.
  for (u64 x : std::vector<u64>{0x7FF0000000000000, 0xFFF0000000000000, 0x7FF8000000000000, 0x7FF0000000000001,
                                0xFFFFFFFFFFFFFFFF}) {
    Watch w({kDmul, kDadd});
    const harness::Outcome core = call(kSqrtCore, x);
    const u64 got = core.ctx.gpr[v0].lo;
    ASSERT_EQ(g_reached.size(), 2u) << hex(x);
    EXPECT_EQ(g_reached[0].addr, kDmul);
    EXPECT_EQ(g_reached[1].addr, kDadd);
    const harness::Outcome sq = call(kDmul, x, x), sum = call(kDadd, sq.ctx.gpr[v0].lo, x);
    EXPECT_EQ(hex(got), hex(sum.ctx.gpr[v0].lo)) << hex(x);
    EXPECT_EQ(core.cycles, 33 + sq.cycles + sum.cycles) << hex(x);
  }
  EXPECT_EQ(hex(v0_of(kSqrtCore, 0x7FF0000000000000)), hex(0x7FF0000000000000)) << "+inf stays";
  for (u64 x : std::vector<u64>{0xBFF0000000000000, 0x8000000000000001, 0xFFEFFFFFFFFFFFFF, 0xC000000000000000}) {
    Watch w({kDsub, kDdiv});
    const harness::Outcome core = call(kSqrtCore, x);
    const u64 got = core.ctx.gpr[v0].lo;
    ASSERT_EQ(g_reached.size(), 2u) << hex(x);
    EXPECT_EQ(g_reached[0].addr, kDsub);
    EXPECT_EQ(g_reached[1].addr, kDdiv);
    const harness::Outcome diff = call(kDsub, x, x);
    const u64 d = diff.ctx.gpr[v0].lo;
    EXPECT_EQ(d, 0u) << "x - x is +0";
    const harness::Outcome quotient = call(kDdiv, d, d);
    EXPECT_EQ(hex(got), hex(quotient.ctx.gpr[v0].lo)) << hex(x);
    EXPECT_TRUE(std::isnan(dval(got))) << hex(got);
    EXPECT_EQ(core.cycles, 40 + diff.cycles + quotient.cycles) << hex(x);
  }
}

// ---- rint --------------------------------------------------------------------------------------

TEST_F(Doubles, RintOfTheStatedCases) {
  struct Case {
    double x, want;
  } cases[] = {
      {0.0, 0.0},   {-0.0, -0.0},   {0.5, 0.0},     {-0.5, -0.0},  {2.5, 2.0},       {1.5, 2.0},
      {3.5, 4.0},   {-2.5, -2.0},   {0.75, 1.0},    {-0.75, -1.0}, {0x1p52, 0x1p52}, {0x1p52 + 1, 0x1p52 + 1},
      {0x1p-1074, 0.0}, {-0x1p-1074, -0.0}, {1e300, 1e300}, {123456.5, 123456.0}, {0x1p51 + 0.5, 0x1p51},
      {0x1p20 + 0.5, 0x1p20}, {0x1p19 + 0.5, 0x1p19}, {0x1p19 + 1.5, 0x1p19 + 2},
  };
  for (const Case& k : cases)
    EXPECT_EQ(hex(v0_of(kRint, dbits(k.x))), hex(dbits(k.want))) << k.x;
  // Exponent 0x7FF: x + x through the soft routine; other e > 51 untouched.
  for (u64 x : std::vector<u64>{0x7FF0000000000000, 0xFFF0000000000000, 0x7FF0000000000001, 0xFFF8000000000000}) {
    Watch w({kDadd, kDsub});
    const u64 got = v0_of(kRint, x);
    ASSERT_EQ(g_reached.size(), 1u);
    EXPECT_EQ(g_reached[0].addr, kDadd);
    EXPECT_EQ(g_reached[0].a0, x);
    EXPECT_EQ(g_reached[0].a1, x);
    EXPECT_EQ(hex(got), hex(v0_of(kDadd, x, x))) << hex(x);
  }
  for (u64 x : std::vector<u64>{0x4330000000000000, 0xC33FFFFFFFFFFFFF, 0x7FEFFFFFFFFFFFFF}) {
    Watch w({kDadd, kDsub});
    EXPECT_EQ(hex(v0_of(kRint, x)), hex(x));
    EXPECT_TRUE(g_reached.empty());
  }
}

// rint's words are placed: 30 for an x already integral (e > 51), 32 for a
// zero, and 32 around the addition of an exponent-0x7FF x; the root of a
// zero is its 31.
TEST_F(Doubles, RintAndTheRootOfAZeroChargeTheirPlacedWords) {
  const struct {
    u32 start;
    u64 x, cycles;
  } cases[] = {
      {kRint, 0x4330000000000000, 30}, {kRint, 0xC33FFFFFFFFFFFFF, 30}, {kRint, 0, 32},
      {kRint, 0x8000000000000000, 32}, {kSqrtCore, 0, 31},             {kSqrtCore, 0x8000000000000000, 31},
  };
  for (const auto& k : cases) EXPECT_EQ(call(k.start, k.x).cycles, k.cycles) << hex(k.start) << " " << hex(k.x);
  for (u64 x : std::vector<u64>{0x7FF0000000000000, 0xFFF8000000000000})
    EXPECT_EQ(call(kRint, x).cycles, 32 + call(kDadd, x, x).cycles) << hex(x);
}

// The root keeps a frame of 128 bytes and rint one of 96; below them only
// the frames of the soft routines they call: the compare's 112 bytes, the
// addition's and subtraction's 144.
TEST_F(Doubles, RootAndRintStoreOnlyIntoTheirStatedFrames) {
  const struct {
    u32 start;
    u64 x;
    u32 frames;
  } cases[] = {
      {kSqrtCore, 0x4010000000000000, 128},        // exact: no compare
      {kSqrtCore, 0x4000000000000000, 128 + 112},  // two compares
      {kRint, 0x4002000000000000, 96 + 144},       // 2.25: the addition and the subtraction
      {kRint, 0x3FE8000000000000, 96 + 144},       // 0.75, below 1
  };
  for (const auto& k : cases) {
    const harness::Outcome o = call(k.start, k.x);
    EXPECT_FALSE(o.stores.empty());
    for (const harness::Span& st : o.stores)
      EXPECT_TRUE((harness::Span{kSp - k.frames, k.frames}.contains(st.addr, st.size)))
          << hex(k.start) << " " << hex(k.x) << ": " << hex(st.addr);
  }
}

TEST_F(Doubles, RintMatchesTheHostOnEveryExponent) {
  std::mt19937_64 rng(0x817);
  std::vector<u64> xs;
  for (u64 e = 0; e < 0x7FF; e += (e < 0x3F0 || e > 0x440) ? 7 : 1)
    for (int i = 0; i < 40; ++i) {
      u64 f = rng() & 0xFFFFFFFFFFFFF;
      if (i % 5 == 1) f &= 0xFFFFF00000000;  // low word zero
      if (i % 5 == 2) f &= 0x00000FFFFFFFF;  // high fraction zero
      if (i % 5 == 3 && e >= 0x3FF && e < 0x433) {  // exactly halfway between two integers
        const u64 half = u64{1} << (51 - (e - 0x3FF));
        f = (f & ~(2 * half - 1)) | half;
      }
      xs.push_back((rng() & 0x8000000000000000) | e << 52 | f);
    }
  // Halves and neighbours of integers.
  for (i64 n = -40; n <= 40; ++n)
    for (double d : {-0.5, 0.5, 0.49999999999999994, -0.49999999999999994}) xs.push_back(dbits(static_cast<double>(n) + d));
  for (u64 x : xs) ASSERT_EQ(hex(v0_of(kRint, x)), hex(dbits(std::rint(dval(x))))) << hex(x);
}

// Below 1 the addition gets the argument's own low word beside the merged
// high word, and the result the argument's sign.
TEST_F(Doubles, RintBelowOneAddsTheArgumentsLowWord) {
  struct Case {
    u64 x, passed;
  } cases[] = {
      {0x3FE0000000000001, 0x3FE8000000000001}, {0xBFD0000012345678, 0xBFD8000012345678},
      {0x3FE0000100000000, 0x3FE8000000000000}, {0x3FEFFFFF00000000, 0x3FEE000000000000},
      {0x0000000000000001, 0x0008000000000001}, {0x3FE0000000000000, 0x3FE0000000000000},
  };
  for (const Case& k : cases) {
    Watch w({kDadd, kDsub});
    const u64 got = v0_of(kRint, k.x);
    ASSERT_EQ(g_reached.size(), 2u) << hex(k.x);
    EXPECT_EQ(hex(g_reached[0].a0), hex((k.x >> 63) ? kMinusTwo52 : kTwo52));
    EXPECT_EQ(hex(g_reached[0].a1), hex(k.passed)) << hex(k.x);
    EXPECT_EQ(g_reached[1].addr, kDsub);
    EXPECT_EQ(hex(g_reached[1].a1), hex((k.x >> 63) ? kMinusTwo52 : kTwo52));
    EXPECT_EQ(got >> 63, k.x >> 63) << "the argument's sign " << hex(k.x);
    EXPECT_EQ(hex(got), hex(dbits(std::rint(dval(k.x)))));
  }
  // With +2^52 in both entries T + x - T of a negative x is +0: the result
  // still takes the argument's sign.
  harness::Setup s = double_setup(dbits(-0.25));
  const auto init = s.init;
  s.init = [init](EeContext& c) {
    init(c);
    wr64(kRintTable, kTwo52);
    wr64(kRintTable + 8, kTwo52);
  };
  const harness::Outcome o = harness::run(kRint, harness::Mode::plain, s);
  EXPECT_TRUE(o.finished);
  EXPECT_EQ(hex(o.ctx.gpr[v0].lo), hex(0x8000000000000000));
}

// ---- arc cosine and arc sine cores ---------------------------------------------------------------

constexpr u32 kAcosCore = 0x4086E8, kAsinCore = 0x408B18;
constexpr u32 kOneF = 0x3F800000, kHalfF = 0x3F000000, kHpiHi = 0x3FC90FDA, kHpiLo = 0x33A22168;
constexpr u32 kQpiHi = 0x3F490FDB;

// The rational part P(z) / Q(z) of both cores, operations in their order.
u32 ref_p(u32 z) {
  u32 t = fpu_mul(z, 0x3811EF08);
  for (u32 k : {0x3A4F7F04u, 0xBD241146u, 0x3E4E0AA8u, 0xBEA6B090u}) t = fpu_mul(z, fpu_add(t, k));
  return fpu_mul(z, fpu_add(t, 0x3E2AAAAB));
}
u32 ref_q(u32 z) {
  u32 u = fpu_mul(z, 0x3D9DC62E);
  for (u32 m : {0xBF303361u, 0x4001572Du, 0xC019D139u}) u = fpu_mul(z, fpu_add(u, m));
  return fpu_add(u, kOneF);
}
u32 root(u32 z) { return bits(std::sqrt(flt(z))); }  // the square root core is exact
u32 zero_by_zero(u32 x) {
  const u32 d = fpu_sub(x, x);
  return fdiv(d, d);
}

u32 ref_acosf(u32 x) {
  const u32 ax = x & 0x7FFFFFFF;
  const i32 px = static_cast<i32>(x);
  if (ax == kOneF) return px > 0 ? 0 : 0x40490FDB;
  if (ax > kOneF) return zero_by_zero(x);
  if (ax < kHalfF) {
    if (ax <= 0x23000000) return 0x3FC90FDB;
    const u32 z = fpu_mul(x, x), r = fdiv(ref_p(z), ref_q(z));
    return fpu_sub(kHpiHi, fpu_sub(x, fpu_sub(kHpiLo, fpu_mul(x, r))));
  }
  if (px < 0) {
    const u32 z = fpu_mul(fpu_add(x, kOneF), kHalfF), s = root(z);
    const u32 w = fpu_sub(fpu_mul(fdiv(ref_p(z), ref_q(z)), s), kHpiLo), v = fpu_add(s, w);
    return fpu_sub(kPi, fpu_add(v, v));
  }
  const u32 z = fpu_mul(fpu_sub(kOneF, x), kHalfF), s = root(z), sh = s & 0xFFFFF000;
  const u32 cc = fdiv(fpu_sub(z, fpu_mul(sh, sh)), fpu_add(s, sh));
  const u32 w = fpu_add(fpu_mul(fdiv(ref_p(z), ref_q(z)), s), cc), v = fpu_add(sh, w);
  return fpu_add(v, v);
}

u32 ref_asinf(u32 x) {
  const u32 ax = x & 0x7FFFFFFF;
  if (ax == kOneF) return fpu_add(fpu_mul(x, kHpiHi), fpu_mul(x, kHpiLo));
  if (ax > kOneF) return zero_by_zero(x);
  if (ax < kHalfF) {
    if (ax < 0x32000000) return x;
    const u32 t = fpu_mul(x, x);
    return fpu_add(x, fpu_mul(x, fdiv(ref_p(t), ref_q(t))));
  }
  const u32 t = fpu_mul(fpu_sub(kOneF, ax), kHalfF), s = root(t), p = ref_p(t), q = ref_q(t);
  u32 r;
  if (ax >= 0x3F79999A) {
    const u32 v = fpu_add(s, fpu_mul(s, fdiv(p, q)));
    r = fpu_sub(kHpiHi, fpu_sub(fpu_add(v, v), kHpiLo));
  } else {
    const u32 sh = s & 0xFFFFF000;
    const u32 cc = fdiv(fpu_sub(t, fpu_mul(sh, sh)), fpu_add(s, sh));
    const u32 g = fpu_sub(fpu_mul(fpu_add(s, s), fdiv(p, q)), fpu_sub(kHpiLo, fpu_add(cc, cc)));
    const u32 h = fpu_sub(kQpiHi, fpu_add(sh, sh));
    r = fpu_sub(kQpiHi, fpu_sub(g, h));
  }
  return static_cast<i32>(x) > 0 ? r : r ^ 0x80000000;
}

class Arc : public Math {
 protected:
  static harness::Outcome core(u32 start, u32 x) {
    harness::Outcome o = harness::run(start, harness::Mode::plain, setup({.f12 = x}));
    EXPECT_TRUE(o.finished) << hex(x);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
    for (u32 r : {s0, s1, s2, s3, s4, s5, s6, s7, fp}) EXPECT_EQ(hex(o.ctx.gpr[r].lo), hex(mark(r))) << hex(x);
    for (u32 f : {20u, 21u, 22u, 23u}) EXPECT_EQ(hex(o.ctx.fpr[f]), hex(0x4E000000u + f)) << "f" << f << " " << hex(x);
    return o;
  }
  static u32 acosf(u32 x) { return core(kAcosCore, x).ctx.fpr[0]; }
  static u32 asinf(u32 x) { return core(kAsinCore, x).ctx.fpr[0]; }
};

TEST_F(Arc, OfTheStatedCases) {
  EXPECT_EQ(hex(acosf(0x3F800000)), hex(0));
  EXPECT_EQ(hex(acosf(0xBF800000)), hex(0x40490FDB));
  const u32 one_asin = fpu_add(fpu_mul(0x3F800000, kHpiHi), fpu_mul(0x3F800000, kHpiLo));
  EXPECT_EQ(hex(asinf(0x3F800000)), hex(one_asin));
  EXPECT_EQ(hex(asinf(0xBF800000)), hex(one_asin ^ 0x80000000));
  // Just above 1 in magnitude: 0 / 0 with its flags, in both.
  for (u32 x : {0x3F800001u, 0xBF800001u, 0x7F800000u, 0xFFFFFFFFu}) {
    for (u32 start : {kAcosCore, kAsinCore}) {
      const harness::Outcome o = core(start, x);
      EXPECT_EQ(hex(o.ctx.fpr[0]), hex(zero_by_zero(x))) << hex(start) << " " << hex(x);
      EXPECT_EQ(o.ctx.fcr31 & 0x30000u, 0x30000u) << hex(x);
    }
  }
  EXPECT_EQ(hex(acosf(0x3F800001)), hex(0x7FFFFFFF)) << "0 / 0 on this FPU";
  for (u32 x : {0x00000000u, 0x80000000u, 0x23000000u, 0xA3000000u, 0x00000001u, 0x22FFFFFFu})
    EXPECT_EQ(hex(acosf(x)), hex(0x3FC90FDB)) << hex(x);
  EXPECT_NE(hex(acosf(0x23000001)), hex(0x3FC90FDB));
  for (u32 x : {0x00000000u, 0x80000000u, 0x31FFFFFFu, 0xB1FFFFFFu, 0x00000001u})
    EXPECT_EQ(hex(asinf(x)), hex(x)) << hex(x);
  // The switches of both: 0.5, 0.975 and 2^-27, either side.
  for (u32 ax : {0x3F000000u, 0x3EFFFFFFu, 0x3F79999Au, 0x3F799999u, 0x32000000u, 0x3F7FFFFFu, 0x23000001u})
    for (u32 sign : {0u, 0x80000000u}) {
      EXPECT_EQ(hex(acosf(ax | sign)), hex(ref_acosf(ax | sign))) << hex(ax | sign);
      EXPECT_EQ(hex(asinf(ax | sign)), hex(ref_asinf(ax | sign))) << hex(ax | sign);
    }
  // A negative argument from 0.5 changes only the sign.
  for (u32 ax : {0x3F000000u, 0x3F400000u, 0x3F799999u, 0x3F7A0000u, 0x3F7FFFFFu})
    EXPECT_EQ(hex(asinf(ax | 0x80000000)), hex(asinf(ax) ^ 0x80000000)) << hex(ax);
}

// The arc cores' words are placed: at |x| = 1 acos returns after 21 (+0)
// or 26 (pi), asin after 32.
TEST_F(Arc, ChargeThePlacedWordsOfTheirPathsAtOne) {
  EXPECT_EQ(core(kAcosCore, 0x3F800000).cycles, 21u);
  EXPECT_EQ(core(kAcosCore, 0xBF800000).cycles, 26u);
  EXPECT_EQ(core(kAsinCore, 0x3F800000).cycles, 32u);
  EXPECT_EQ(core(kAsinCore, 0xBF800000).cycles, 32u);
}

// Each core stores only into its stated frame and those of its callees below
// it: acos 48 bytes, asin 80 (the square root core and fabsf keep none).
TEST_F(Arc, StoreOnlyIntoTheirStatedFrames) {
  for (u32 x : {0x3F000000u, 0xBF400000u, 0x3E800000u, 0x3F7C0000u}) {
    for (const auto& [start, frame] : {std::pair{kAcosCore, 48u}, std::pair{kAsinCore, 80u}}) {
      const harness::Outcome o = core(start, x);
      EXPECT_FALSE(o.stores.empty());
      for (const harness::Span& st : o.stores)
        EXPECT_TRUE((harness::Span{kSp - frame, frame}.contains(st.addr, st.size))) << hex(start) << " " << hex(st.addr);
    }
  }
}

TEST_F(Arc, FollowTheirStepsAndStayCloseToTheHost) {
  std::mt19937 rng(0xA5C0);
  double worst_acos = 0, worst_asin = 0;
  for (int i = 0; i < 20000; ++i) {
    u32 ax = rng() % 0x3F800001;
    if (i % 4 == 0) ax = 0x3F000000 + rng() % 0x800001;  // [0.5, 1]
    if (i % 16 == 1) ax = 0x3F800000 + rng() % 0x1000;
    const u32 x = ax | (rng() & 0x80000000u);
    const u32 ac = acosf(x), as = asinf(x);
    ASSERT_EQ(hex(ac), hex(ref_acosf(x))) << hex(x);
    ASSERT_EQ(hex(as), hex(ref_asinf(x))) << hex(x);
    if (ax <= kOneF && ax >= 0x00800000) {
      worst_acos = std::max(worst_acos, ulps(ac, std::acos(static_cast<double>(flt(x)))));
      worst_asin = std::max(worst_asin, ulps(as, std::asin(static_cast<double>(flt(x)))));
    }
  }
  EXPECT_LE(worst_acos, 4.0);
  EXPECT_LE(worst_asin, 4.0);
}

TEST_F(Arc, AgreeInAllThreeModes) {
  for (u32 x : {0x3F000000u, 0xBF000000u, 0x3F7C0000u, 0xBF7C0000u, 0x3E800000u, 0x3F800000u, 0xBF800001u, 0u})
    for (u32 start : {kAcosCore, kAsinCore})
      EXPECT_TRUE(harness::same_in_all_modes(start, setup({.f12 = x}))) << hex(start) << " " << hex(x);
}

// ---- the hook ----------------------------------------------------------------------------------

// The record lies above the stack: a store into it would fail the run.
TEST_F(Doubles, HookAnswersZeroAndLeavesTheRecord) {
  constexpr u32 kRecord = kCallerData;
  for (u64 first : std::vector<u64>{0x3FF0000000000000, 0x7FF8000000000001, 0xFFF0000000000000, 0, 0x8000000000000000}) {
    harness::Setup s = double_setup(kRecord);
    const auto init = s.init;
    s.init = [init, first](EeContext& c) {
      init(c);
      for (u32 i = 0; i < 40; ++i) *ram(kRecord + i) = static_cast<u8>(0x30 + i);
      wr64(kRecord + 8, first);
    };
    Watch w({kDcmp});
    const harness::Outcome o = harness::checked_run(kHook, s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u) << hex(first);
    ASSERT_FALSE(g_reached.empty());
    for (const Reached& k : g_reached) {
      EXPECT_EQ(k.a0, first);
      EXPECT_EQ(k.a1, first);
    }
    std::vector<u8> want(40);
    for (u32 i = 0; i < 40; ++i) want[i] = static_cast<u8>(0x30 + i);
    std::memcpy(want.data() + 8, &first, 8);
    EXPECT_EQ(0, std::memcmp(ram(kRecord), want.data(), 40)) << "nothing written " << hex(first);
    EXPECT_EQ(o.cycles, 9 + call(kDcmp, first, first).cycles) << "its 9 words and the compare's own";
  }
}

// ---- the wrappers with error reports -------------------------------------------------------------

constexpr u32 kErrorMark = 0x77, kToFloat = 0x40E0A8;
// The game's doubles the wrappers return, as test data: NaN for sqrt and
// fmodf outside mode 0, -FLT_MAX and +inf for the logarithm.
constexpr u64 kSqrtRet = 0x7FF8000000000000, kFmodRet = 0x7FF8000000000000;
constexpr u64 kLogRet0 = 0xC7EFFFFFE0000000, kLogHuge = 0x7FF0000000000000;

void write_wrapper_fixtures(i32 mode) {
  write_double_fixtures();
  write_atan_tables();
  wr32(kAtan2Word, kAtan2WordValue);
  write_fmod_zeros();
  wr32(kLogZero, kLogZeroWord);
  wr32(kMode, static_cast<u32>(mode));
  wr32(kStatePtr, kState);
  wr32(kState, kErrorMark);
  for (const auto& [a, v] : {std::pair{0x5F4228u, kSqrtRet}, {0x5F4250u, kFmodRet}, {0x5F4260u, kLogRet0},
                             {0x5F4840u, kLogHuge}})
    wr64(a, v);
}

// A wrapper stores its record into its frame and, for a reported error, the
// code into the error word of the library's state; nothing else.
constexpr u8 kRecordFill = 0xA5;

harness::Setup wrapper_setup(In in, i32 mode) {
  harness::Setup s = setup(in, {{kState, 4}});
  const auto init = s.init;
  s.init = [init, mode](EeContext& c) {
    init(c);
    // The wrappers' records lie in the 256 bytes below sp: filled, so that a
    // field the wrapper does not store shows.
    std::memset(ram(kSp - 0x100), kRecordFill, 0x100);
    write_wrapper_fixtures(mode);
  };
  s.memory.push_back({ram(0x1FCD000), 0x2000});
  s.memory.push_back({ram(0x5F4000), 0x1000});
  s.memory.push_back({ram(kState), 4});
  return s;
}

struct Record {
  i32 kind;
  u32 name;
  u64 first, second, retval;
  i32 err;
  bool operator==(const Record&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Record& r) {
  return o << "{kind " << r.kind << ", name " << hex(r.name) << ", " << hex(r.first) << ", " << hex(r.second) << ", retval "
           << hex(r.retval) << ", err " << r.err << "}";
}
Record record_at(u32 a) {
  return {static_cast<i32>(rd32(a)), rd32(a + 4), rd64(a + 8), rd64(a + 16), rd64(a + 24), static_cast<i32>(rd32(a + 32))};
}

// The record's place as the set-up leaves it.
Record untouched_record() {
  const u32 w = 0x01010101u * kRecordFill;
  const u64 d = 0x0101010101010101ull * kRecordFill;
  return {static_cast<i32>(w), w, d, d, d, static_cast<i32>(w)};
}

// One wrapper: its start, frame, core, name, and whether it works on doubles.
struct Wrapper {
  const char* name;
  u32 start, frame, core, name_at;
  bool on_doubles;
};
constexpr Wrapper kSqrtW{"sqrt", 0x407818, 144, kSqrtCore, 0x5F4220, true};
constexpr Wrapper kAcosW{"acosf", 0x407928, 96, kAcosCore, 0x5F4230, false};
constexpr Wrapper kAsinW{"asinf", 0x407A28, 96, kAsinCore, 0x5F4238, false};
constexpr Wrapper kAtan2W{"atan2f", 0x407B28, 112, kAtan2, 0x5F4240, false};
constexpr Wrapper kFmodW{"fmodf", 0x407C50, 128, kFmod, 0x5F4248, false};
constexpr Wrapper kLogW{"logf", 0x407D90, 112, kLogf, 0x5F4258, false};

// What a case expects when the report is made: the record's kind and
// arguments, retval in mode 0 and in the other modes, the codes.
struct Report {
  i32 kind;  // 0: no report
  u64 first = 0, second = 0, retval0 = 0, retval_other = 0;
  u32 code_mode2 = 33, code_hook = 33;
};
struct WCase {
  const char* what;
  In in;
  Report rep;
};

// The soft widening: the host's, except that an exponent-0 pattern is a zero
// of its sign.
u64 widen(u32 f) {
  if ((f & 0x7F800000) == 0) return u64{f >> 31} << 63;
  return dbits(static_cast<double>(flt(f)));
}

class Wrappers : public Math {
 protected:
  struct Run {
    harness::Outcome o;
    u32 error;
    int hooks, libs;
    std::vector<Reached> reached;
  };
  static Run run_wrapper(const Wrapper& w, In in, i32 mode) {
    Watch watch({kHook, kLibState, kDcmp});
    Run r{harness::run(w.start, harness::Mode::plain, wrapper_setup(in, mode)), 0, 0, 0, {}};
    r.error = rd32(kState);
    r.reached = g_reached;
    for (const Reached& k : g_reached) r.hooks += k.addr == kHook, r.libs += k.addr == kLibState;
    EXPECT_TRUE(r.o.finished) << w.name;
    EXPECT_TRUE(r.o.calls.empty());
    EXPECT_EQ(r.o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(r.o.ctx.gpr[ra].lo, 0x1000u);
    for (u32 g : {s0, s1, s2, s3, s4, s5, s6, s7, fp}) EXPECT_EQ(hex(r.o.ctx.gpr[g].lo), hex(mark(g))) << w.name;
    for (u32 f : {20u, 21u, 22u, 23u}) EXPECT_EQ(hex(r.o.ctx.fpr[f]), hex(0x4E000000u + f)) << w.name << " f" << f;
    return r;
  }
  static u64 result_of(const Wrapper& w, const harness::Outcome& o) { return w.on_doubles ? o.ctx.gpr[v0].lo : o.ctx.fpr[0]; }
  // The core alone and the soft narrowing, as independent runs.
  static u64 core_alone(const Wrapper& w, In in) {
    const harness::Outcome o = harness::run(w.core, harness::Mode::plain, wrapper_setup(in, -1));
    EXPECT_TRUE(o.finished);
    return result_of(w, o);
  }
  static u32 narrow(u64 d) {
    const harness::Outcome o = harness::run(kToFloat, harness::Mode::plain, wrapper_setup({.a0 = d}, -1));
    EXPECT_TRUE(o.finished);
    return o.ctx.fpr[0];
  }

  static void check(const Wrapper& w, const std::vector<WCase>& cases) {
    for (const WCase& k : cases)
      for (i32 mode : {-1, 0, 1, 2}) {
        SCOPED_TRACE(std::string(w.name) + ": " + k.what + ", mode " + std::to_string(mode));
        const u64 z = core_alone(w, k.in);
        const Run r = run_wrapper(w, k.in, mode);
        const Record rec = record_at(kSp - w.frame);
        if (mode == -1 || k.rep.kind == 0) {
          EXPECT_EQ(hex(result_of(w, r.o)), hex(z)) << "the core's value";
          EXPECT_EQ(r.error, kErrorMark) << "the error code untouched";
          EXPECT_EQ(r.hooks, 0);
          EXPECT_EQ(r.libs, 0);
          EXPECT_EQ(rec, untouched_record()) << "no record";
          continue;
        }
        const u64 retval = mode == 0 ? k.rep.retval0 : k.rep.retval_other;
        EXPECT_EQ(rec, (Record{k.rep.kind, w.name_at, k.rep.first, k.rep.second, retval, 0}));
        EXPECT_EQ(hex(result_of(w, r.o)), hex(w.on_doubles ? retval : narrow(retval)));
        EXPECT_EQ(r.error, mode == 2 ? k.rep.code_mode2 : k.rep.code_hook);
        EXPECT_EQ(r.hooks, mode == 2 ? 0 : 1) << "the hook runs outside mode 2";
        EXPECT_EQ(r.libs, 1) << "one store of the code";
        if (mode != 2) {
          // The hook's compare of first_arg with itself is the last one.
          const auto last = std::find_if(r.reached.rbegin(), r.reached.rend(), [](const Reached& x) { return x.addr == kDcmp; });
          ASSERT_NE(last, r.reached.rend());
          EXPECT_EQ(hex(last->a0), hex(k.rep.first));
          EXPECT_EQ(hex(last->a1), hex(k.rep.first));
        }
      }
  }
};

TEST_F(Wrappers, SqrtReportsANegativeArgument) {
  const u64 neg = dbits(-1.0), tiny = 0x8000000000000001;
  check(kSqrtW, {
                    {"in the domain", {.a0 = dbits(4.0)}, {0}},
                    {"-0.0 equals 0.0", {.a0 = 0x8000000000000000}, {0}},
                    {"a NaN", {.a0 = 0x7FF8000000000001}, {0}},
                    {"a negative NaN", {.a0 = 0xFFF0000000000001}, {0}},
                    {"-1", {.a0 = neg}, {1, neg, neg, 0, kSqrtRet}},
                    {"a negative subnormal, 0.0 to the soft compare", {.a0 = tiny}, {0}},
                    {"-inf", {.a0 = 0xFFF0000000000000}, {1, 0xFFF0000000000000, 0xFFF0000000000000, 0, kSqrtRet}},
                });
}

TEST_F(Wrappers, AcosfAndAsinfReportAnArgumentAboveOne) {
  for (const Wrapper& w : {kAcosW, kAsinW}) {
    const u32 above = 0x3F800001;
    check(w, {
                 {"1.0", {.f12 = 0x3F800000}, {0}},
                 {"-1.0", {.f12 = 0xBF800000}, {0}},
                 {"0.5", {.f12 = 0x3F000000}, {0}},
                 {"a NaN", {.f12 = 0x7FC00000}, {0}},
                 {"just above 1", {.f12 = above}, {1, widen(above), widen(above), 0, 0}},
                 {"-2", {.f12 = 0xC0000000}, {1, widen(0xC0000000), widen(0xC0000000), 0, 0}},
                 {"exponent 0xFF", {.f12 = 0x7F800000}, {1, widen(0x7F800000), widen(0x7F800000), 0, 0}},
             });
  }
}

TEST_F(Wrappers, Atan2fReportsTwoZeros) {
  check(kAtan2W, {
                     {"(0, 1)", {.f12 = 0, .f13 = 0x3F800000}, {0}},
                     {"(1, 0)", {.f12 = 0x3F800000, .f13 = 0}, {0}},
                     {"x a NaN", {.f12 = 0, .f13 = 0x7FC00000}, {0}},
                     {"y a NaN", {.f12 = 0xFF800001, .f13 = 0}, {0}},
                     {"(0, -0)", {.f12 = 0, .f13 = 0x80000000}, {1, 0, widen(0x80000000), 0, 0}},
                     {"(-0, 0)", {.f12 = 0x80000000, .f13 = 0}, {1, widen(0x80000000), 0, 0, 0}},
                     {"exponent-0 patterns", {.f12 = 0x00000001, .f13 = 0x80400000},
                      {1, widen(0x00000001), widen(0x80400000), 0, 0}},
                 });
}

TEST_F(Wrappers, FmodfReportsAZeroDivisor) {
  const u32 five = 0x40A00000;
  check(kFmodW, {
                    {"(5, 3)", {.f12 = five, .f13 = 0x40400000}, {0}},
                    {"y a NaN", {.f12 = five, .f13 = 0x7FFFFFFF}, {0}},
                    {"x a NaN with y = 0", {.f12 = 0xFFC00000, .f13 = 0}, {0}},
                    {"(5, 0)", {.f12 = five, .f13 = 0}, {1, widen(five), 0, widen(five), kFmodRet}},
                    {"(-5, -0)", {.f12 = five | 0x80000000, .f13 = 0x80000000},
                     {1, widen(five | 0x80000000), widen(0x80000000), widen(five | 0x80000000), kFmodRet}},
                });
}

TEST_F(Wrappers, LogfReportsAPoleAndADomainError) {
  const u64 minus_huge = 0xFFF0000000000000;  // 0.0 - +inf
  check(kLogW, {
                   {"2.0", {.f12 = 0x40000000}, {0}},
                   {"the smallest normal", {.f12 = 0x00800000}, {0}},
                   {"a NaN", {.f12 = 0x7FC00000}, {0}},
                   {"a negative NaN", {.f12 = 0xFFFFFFFF}, {0}},
                   {"+0", {.f12 = 0}, {2, 0, 0, kLogRet0, minus_huge, 34, 33}},
                   {"-0", {.f12 = 0x80000000}, {2, widen(0x80000000), widen(0x80000000), kLogRet0, minus_huge, 34, 33}},
                   {"a positive exponent-0 pattern", {.f12 = 0x00000001},
                    {2, widen(0x00000001), widen(0x00000001), kLogRet0, minus_huge, 34, 33}},
                   {"-1", {.f12 = 0xBF800000}, {1, widen(0xBF800000), widen(0xBF800000), kLogRet0, minus_huge, 33, 33}},
               });
}

// A hook that handles the error, answering non-zero and leaving a code in err
// and a value in retval: the unhandled-error code is not stored, err becomes
// the code and retval the result; answering 0 both codes are stored, err last.
TEST_F(Wrappers, AHookThatHandlesTheErrorControlsCodeAndValue) {
  // The write is made at the hook's return point, where the wrapper goes on.
  struct Case {
    const Wrapper* w;
    In in;
    u32 hook_ret;
  } cases[] = {{&kSqrtW, {.a0 = dbits(-4.0)}, 0x4078CC}, {&kAcosW, {.f12 = 0x40000000}, 0x4079C4},
               {&kAsinW, {.f12 = 0x40000000}, 0x407AC4}, {&kAtan2W, {.f12 = 0, .f13 = 0}, 0x407BEC},
               {&kFmodW, {.f12 = 0x3F800000, .f13 = 0}, 0x407D24}, {&kLogW, {.f12 = 0xBF800000}, 0x407E80}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.w->name);
    for (u32 answer : {0u, 1u}) {
      g_hook_ret = k.hook_ret;
      g_hook_answer = answer;
      g_hook_record = kSp - k.w->frame;
      const Run r = run_wrapper(*k.w, k.in, 1);
      g_hook_ret = 0;
      EXPECT_EQ(r.error, 99u) << "err last";
      EXPECT_EQ(r.libs, answer ? 1 : 2) << "the unhandled-error store only when the hook answers 0";
      const u64 one = dbits(1.0);
      EXPECT_EQ(hex(result_of(*k.w, r.o)), hex(k.w->on_doubles ? one : 0x3F800000)) << "the hook's retval";
    }
  }
}

TEST_F(Wrappers, AgreeInAllThreeModes) {
  struct Case {
    const Wrapper* w;
    In in;
  } cases[] = {
      {&kSqrtW, {.a0 = dbits(2.0)}},    {&kSqrtW, {.a0 = dbits(-2.0)}},       {&kAcosW, {.f12 = 0x3F000000}},
      {&kAcosW, {.f12 = 0x40000000}},   {&kAsinW, {.f12 = 0xBF7C0000}},       {&kAsinW, {.f12 = 0xC0000000}},
      {&kAtan2W, {.f12 = 0x3F800000, .f13 = 0xBF800000}}, {&kAtan2W, {.f12 = 0, .f13 = 0}},
      {&kFmodW, {.f12 = 0x40A00000, .f13 = 0x40400000}}, {&kFmodW, {.f12 = 0x40A00000, .f13 = 0}},
      {&kLogW, {.f12 = 0x40000000}},    {&kLogW, {.f12 = 0}},                 {&kLogW, {.f12 = 0xBF800000}},
  };
  for (const Case& k : cases)
    for (i32 mode : {0, 1, 2})
      EXPECT_TRUE(harness::same_in_all_modes(k.w->start, wrapper_setup(k.in, mode))) << k.w->name << " " << mode;
}

// A wrapper's own words are placed; each callee charges as it does run alone.
// Mode -1 returns the core's value after the words around its call; acosf of
// 2.0 in mode 2 reports with 52 words of its own beside the NaN test (9),
// fabsf (7), the widening, lib_state (3) and the narrowing of 0.0.
TEST_F(Wrappers, ChargeTheirOwnWordsBesideTheirCallees) {
  const auto cycles_alone = [](u32 start, In in) {
    const harness::Outcome o = harness::run(start, harness::Mode::plain, wrapper_setup(in, -1));
    EXPECT_TRUE(o.finished) << hex(start);
    return o.cycles;
  };
  const struct {
    const Wrapper* w;
    In in;
    u64 own;
  } unchecked[] = {
      {&kSqrtW, {.a0 = dbits(2.0)}, 15 + 8},
      {&kAcosW, {.f12 = 0x3F000000}, 12 + 6},
      {&kAsinW, {.f12 = 0x3F000000}, 12 + 6},
      {&kAtan2W, {.f12 = 0x3F800000, .f13 = 0x40000000}, 14 + 7},
      {&kFmodW, {.f12 = 0x40A00000, .f13 = 0x40400000}, 15 + 8},
      {&kLogW, {.f12 = 0x40000000}, 13 + 7},
  };
  for (const auto& k : unchecked)
    EXPECT_EQ(run_wrapper(*k.w, k.in, -1).o.cycles, k.own + cycles_alone(k.w->core, k.in)) << k.w->name;
  const In two = {.f12 = 0x40000000};
  const u64 callees = 9 + 7 + 3 + cycles_alone(kAcosCore, two) + cycles_alone(0x40ECA0, two) +
                      cycles_alone(kToFloat, {.a0 = 0});
  EXPECT_EQ(run_wrapper(kAcosW, two, 2).o.cycles, 52 + callees);
}

// The own words of sqrt and atan2f on each path, from their
// layouts. sqrt: 34 to its retval test, 1 more for mode 0's +0.0, 4 to the
// mode test; atan2f: 44 to the mode test. Mode 2 then goes to the code
// store (2 + 2) and the err test 3; the other modes pass the hook call (6 and
// 2 for sqrt, 5 and 2 for atan2f) first. sqrt's way out is 1 + 8, atan2f's
// narrowing 2 and way out 7.
TEST_F(Wrappers, SqrtAndAtan2fChargeTheirOwnWordsOnEachPath) {
  const struct {
    const Wrapper* w;
    u32 end;
    In in;
    i32 mode;
    u64 own;
  } cases[] = {
      {&kSqrtW, 0x407928, {.a0 = dbits(-1.0)}, 2, 34 + 4 + 2 + 2 + 3 + 1 + 8},
      {&kSqrtW, 0x407928, {.a0 = dbits(-1.0)}, 1, 34 + 4 + 6 + 2 + 2 + 2 + 3 + 1 + 8},
      {&kSqrtW, 0x407928, {.a0 = dbits(-1.0)}, 0, 34 + 1 + 4 + 6 + 2 + 2 + 2 + 3 + 1 + 8},
      {&kAtan2W, 0x407C50, {.f12 = 0, .f13 = 0x80000000}, 2, 44 + 2 + 2 + 3 + 2 + 7},
      {&kAtan2W, 0x407C50, {.f12 = 0, .f13 = 0x80000000}, 1, 44 + 5 + 2 + 2 + 2 + 3 + 2 + 7},
      {&kAtan2W, 0x407C50, {.f12 = 0, .f13 = 0x80000000}, 0, 44 + 5 + 2 + 2 + 2 + 3 + 2 + 7},
      // No report: 26 to the test of x, 3 more to that of y, then the way out 7.
      {&kAtan2W, 0x407C50, {.f12 = 0, .f13 = 0x3F800000}, 0, 26 + 7},
      {&kAtan2W, 0x407C50, {.f12 = 0x3F800000, .f13 = 0}, 0, 26 + 3 + 7},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.w->name << " mode " << k.mode);
    const harness::OwnCycles r = harness::own_cycles(k.w->start, k.w->start, k.end, wrapper_setup(k.in, k.mode));
    EXPECT_TRUE(r.o.finished);
    EXPECT_EQ(r.own, k.own);
  }
}

// Each argument is widened once; fmodf widens x again for its mode-0 retval.
TEST_F(Wrappers, WidenEachArgumentOnce) {
  struct Case {
    const Wrapper* w;
    In in;
    int mode0, other;
  } cases[] = {{&kAcosW, {.f12 = 0x40000000}, 1, 1},          {&kAsinW, {.f12 = 0xC0000000}, 1, 1},
               {&kAtan2W, {.f12 = 0x80000000, .f13 = 0}, 2, 2}, {&kFmodW, {.f12 = 0x40A00000, .f13 = 0}, 3, 2},
               {&kLogW, {.f12 = 0}, 1, 1},                      {&kLogW, {.f12 = 0xC0000000}, 1, 1}};
  for (const Case& k : cases)
    for (i32 mode : {0, 1, 2}) {
      Watch w({0x40ECA0, kToFloat});
      harness::run(k.w->start, harness::Mode::plain, wrapper_setup(k.in, mode));
      const auto widened = std::count_if(g_reached.begin(), g_reached.end(), [](const Reached& r) { return r.addr == 0x40ECA0; });
      const auto narrowed = std::count_if(g_reached.begin(), g_reached.end(), [](const Reached& r) { return r.addr == kToFloat; });
      EXPECT_EQ(widened, mode == 0 ? k.mode0 : k.other) << k.w->name << " mode " << mode;
      EXPECT_EQ(narrowed, 1) << k.w->name << " mode " << mode;
    }
}

// ---- the entry sweep ---------------------------------------------------------------------------

// This family's entries of both units, from the units' own lists.
std::vector<u32> family_entries() {
  std::vector<u32> list = {0};
  using U404 = kit::UnitInfo<0x404000>;
  for (u32 e = 1; e <= U404::count; ++e)
    if (U404::addr[e] >= 0x407818 && U404::addr[e] < 0x407ED8) list.push_back(U404::addr[e]);
  for (u32 e = 1; e <= U408::count; ++e) {
    const u32 a = U408::addr[e];
    if ((a >= 0x4083E0 && a < 0x408EB8) || (a >= 0x40B0A8 && a < 0x40B2D0)) list.push_back(a);
  }
  return list;
}
const std::vector<u32>& g_entries() {
  static const std::vector<u32> list = family_entries();
  return list;
}
void family_only(EeContext& c, u32 e, u32 d) {
  const std::vector<u32>& list = g_entries();
  if (e == 0 || e >= list.size()) {
    U408::fn(c, e == 0 ? 0 : U408::count + 1, d);
    return;
  }
  const u32 a = list[e];
  if (a < 0x408000)
    kit::UnitInfo<0x404000>::fn(c, kit::entry_number<0x404000>(a), d);
  else
    U408::fn(c, kit::entry_number<0x408000>(a), d);
}

TEST_F(Wrappers, EntrySweepEntersEveryEntryAtItsLabel) {
  EXPECT_EQ(g_entries().size() - 1, 25u + 56u) << "25 entries in unit 0x408000, 56 in unit 0x404000";
  testsupport::StderrCapture quiet;
  harness::Setup s = wrapper_setup({.f12 = 0x3F000000, .a0 = dbits(2.0)}, 0);
  const auto init = s.init;
  s.init = [init](EeContext& c) {
    init(c);
    for (u32 off : {0x00u, 0x20u, 0x40u, 0x50u, 0x70u, 0x80u}) wr64(kSp + off, 0x1000);
    c.gpr[v0].lo = kState;  // what the error word's getter answers, for its return points
  };
  s.max_dispatches = 2000;
  s.frame = 144;  // the largest frame of the family
  const auto failures = harness::sweep(&family_only, g_entries().data(), static_cast<u32>(g_entries().size() - 1), s);
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

// ---- harness modes -----------------------------------------------------------------------------

TEST_F(Doubles, SqrtCoreAndRintAgreeInAllThreeModes) {
  for (u64 x : std::vector<u64>{0x4000000000000000, 0x0000000000000001, 0x000FFFFFFFFFFFFF, 0x3FF0000000000000,
                                0x7FF0000000000000, 0xBFF0000000000000, 0x8000000000000000, 0x0000000080000001})
    EXPECT_TRUE(harness::same_in_all_modes(kSqrtCore, double_setup(x))) << hex(x);
  for (double d : {0.5, -0.5, 2.5, 1e10 + 0.5, 0x1p40 + 0.25, 0x1p60, -0.0, 3.75})
    EXPECT_TRUE(harness::same_in_all_modes(kRint, double_setup(dbits(d)))) << d;
  EXPECT_TRUE(harness::same_in_all_modes(kRint, double_setup(0x7FF0000000000000)));
}

}  // namespace
