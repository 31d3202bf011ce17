// The double square root core and the math error hook of unit 0x408000 with
// the soft double routines of unit 0x40C000 as scripted stubs: every path of
// the root's rounding (the compares answering -1, 0 or +1), the loop costs
// of each pass against a model of the passes, the calls of the special cases
// and of the hook with their arguments.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "tests/generated/common/single_math.h"

namespace {

using namespace u10_math_test;

// Checks the square root by running it beside a model in host integers: both get the same compare
// answer, and the value, the cycles and the number of calls must agree. The answer has to be
// scripted before a run, as it steers the rounding and stays in force for the runs that follow.
// The model holds for positive, finite, nonzero arguments alone, so the sample is kept to those
// and the special cases are checked against a table of expected calls. The hook is run on a
// patterned record, which shows any byte it changes.
constexpr u32 kSqrtCore = 0x4083E0;
constexpr u32 kDmul = 0x40D8D8, kDadd = 0x40D818, kDsub = 0x40D870, kDdiv = 0x40DB80;
constexpr u64 kOne = 0x3FF0000000000000;

// The root's steps in host integers, with the compares' answers given: the
// result, the cycles of the routine itself and the state at the rounding.
struct RootRun {
  u64 result = 0;
  u64 cycles = 0;
  int compares = 0;
  // The low root word before rounding, by which the carry test picks its arguments.
  u32 ql_before = 0;
  bool remainder = false;
};

// Needs x positive, finite and not zero: with both words zero the loop that refills hi would never
// end. The one answer serves both compares, as the scripted stub gives the same to each.
RootRun root_model(u64 x, i32 answer) {
  RootRun r;
  i32 hi = static_cast<i32>(x >> 32);
  u32 lo = static_cast<u32>(x);
  r.cycles = 14 + 2;
  if (hi <= 0) r.cycles += 6 + 2;  // the zero and sign tests of hi = 0
  r.cycles += 3;
  i32 m = hi >> 20;
  if (m == 0) {
    r.cycles += 2;
    if (hi == 0) {
      // Each pass moves 21 bits up from lo and lowers the exponent by as much. For x = 1 the first
      // pass leaves hi at 0 and the second makes it 0x400, with m = -42.
      do {
        m -= 21;
        hi |= static_cast<i32>(lo >> 11);
        lo <<= 21;
        r.cycles += 7;
      } while (hi == 0);
    }
    r.cycles += 5;
    i32 i = 0;
    while ((hi & 0x00100000) == 0) {
      hi <<= 1;
      ++i;
      r.cycles += 7;
    }
    r.cycles += 7;
    // Continuing x = 1: ten shifts take 0x400 to 0x00100000, so m = -42 - 9 = -51, and taking off
    // the bias gives -1074, the exponent of the smallest subnormal.
    m -= i - 1;
    // With i = 0 the masked count is 0 and all of lo is ORed in. That happens for 0x80000001,
    // where lo is then 0x00200000; after the 21-bit shift lo has bits from 21 up only, which the
    // mask with 0x000FFFFF removes.
    hi |= static_cast<i32>(lo >> ((32 - i) & 31));
    lo <<= i;
  }
  const auto twice = [&] {
    hi = static_cast<i32>(static_cast<u32>(hi) + static_cast<u32>(hi) + (lo >> 31));
    lo += lo;
  };
  r.cycles += 9;
  m -= 1023;
  hi = (hi & 0x000FFFFF) | 0x00100000;
  // An odd exponent gives one factor of two to the significand so that the rest halves exactly.
  // The shift rounds down: m = -1 doubles the significand and stays -1.
  if (m & 1) {
    twice();
    r.cycles += 3;
  }
  m >>= 1;
  r.cycles += 14;
  twice();
  i32 qh = 0, sh = 0;
  u32 ql = 0, sl = 0;
  for (i32 bit = 0x00200000; bit != 0; bit >>= 1) {
    // sh is twice the root found so far, so sh + bit is what the remainder must cover for this bit
    // to be set. The remainder doubles after each pass instead of the trial value shrinking.
    const i32 th = sh + bit;
    if (th <= hi) {
      sh = th + bit;
      hi -= th;
      qh += bit;
      r.cycles += 13;
    } else {
      r.cycles += 10;
    }
    twice();
  }
  r.cycles += 1;  // the low part's first bit
  for (u32 bit = 0x80000000; bit != 0; bit >>= 1) {
    const u32 tl = sl + bit;
    const i32 th = sh;
    const bool high = th < hi, equal = th == hi && tl <= lo;
    if (high || equal) {
      sl = tl + bit;
      // Carries out of the low word of the doubled root. In the first low pass tl = 0x80000000 and
      // adding bit again wraps sl to 0, so the one belongs in sh.
      if ((tl & 0x80000000) && !(sl & 0x80000000)) ++sh;
      hi -= th;
      // The borrow has to be taken before lo is reduced, since it compares the old lo with tl.
      if (lo < tl) --hi;
      lo -= tl;
      ql += bit;
      r.cycles += (high ? 19 : 24) + ((tl & 0x80000000) ? 3 : 0);
    } else {
      r.cycles += th == hi ? 14 : 12;
    }
    twice();
  }
  r.cycles += 3;
  r.ql_before = ql;
  // A zero remainder means the root is exact, and then no compare is called.
  r.remainder = (hi | static_cast<i32>(lo)) != 0;
  if (r.remainder) {
    r.cycles += 7 + 2;
    ++r.compares;
    if (answer >= 0) {
      r.cycles += 2;
      // Adding the rounding bit would wrap ql to 0, so the carry goes to qh directly and the
      // second compare is skipped.
      if (ql == 0xFFFFFFFF) {
        ql = 0;
        ++qh;
        r.cycles += 3;
      } else {
        r.cycles += 4 + 2;
        ++r.compares;
        if (answer > 0) {
          if (ql == 0xFFFFFFFE) {
            ++qh;
            r.cycles += 1;
          }
          ql += 2;
          r.cycles += 2 + 2;
        } else {
          // Bit 0 of ql is the rounding bit, dropped by the later halving: ql = 3 becomes 4 and
          // then 2, while ql = 2 stays and gives 1.
          ql += ql & 1;
          r.cycles += 2;
        }
      }
    }
  }
  // The leading root bit lands on bit 20 and adds one to the exponent field, hence 0x3FE and not
  // 0x3FF. For x = 1, qh = 0x00200000 gives 0x00100000 + 0x3FE00000 = 0x3FF00000. A carry out of
  // the fraction reaches the exponent in the same way.
  u32 h = static_cast<u32>((qh >> 1) + 0x3FE00000);
  u32 l = ql >> 1;
  r.cycles += 7 + 4 + 9;
  if (qh & 1) {
    l |= 0x80000000;
    r.cycles += 1;
  }
  h += static_cast<u32>(m) << 20;
  r.result = (u64{h} << 32) | l;
  return r;
}

harness::Script script(u64 v0) {
  harness::Script s;
  s.v0 = v0;
  return s;
}

// The root stores only into its frame.
harness::Setup core_setup(u64 x) { return setup({.a0 = x}); }

class Paths : public Math {
 protected:
  static harness::Outcome root(u64 x) {
    harness::Outcome o = harness::run(kSqrtCore, harness::Mode::plain, core_setup(x));
    EXPECT_TRUE(o.finished) << hex(x);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
    for (u32 r : {s0, s1, s2, s3, s4, s5, s6, s7, fp}) EXPECT_EQ(hex(o.ctx.gpr[r].lo), hex(mark(r))) << hex(x);
    return o;
  }
  // Sign-extends the answer, so that -1 fills all 64 bits of the returned register.
  static void answer(i32 v) { harness::script(kDcmp, script(static_cast<u64>(static_cast<i64>(v)))); }
};

std::vector<u64> root_sample() {
  std::vector<u64> xs = {kOne, 0x4010000000000000, 0x4000000000000000, 0x0000000000000001, 0x000FFFFFFFFFFFFF,
                         0x0000000080000001, 0x0000000100000000, 0x0010000000000000, 0x7FEFFFFFFFFFFFFF,
                         0x3FF0000000000001, 0x3FEFFFFFFFFFFFFF, 0x400FFFFFFFFFFFFF, 0x3FD0000000000000};
  std::mt19937_64 rng(0x5A27);
  for (int i = 0; i < 3000; ++i) {
    u64 x = rng() & 0x7FFFFFFFFFFFFFFF;
    if (i % 3 == 0) x &= 0x800FFFFFFFFFFFFF;              // subnormal
    // The random shift varies the leading zeros of the low word; values below 0x800 need more than
    // one pass of the loop that refills hi.
    if (i % 9 == 0) x &= 0x00000000FFFFFFFF >> (rng() % 32);  // high word zero
    // Zero and exponent 0x7FF are outside what the model covers, so they are replaced by values
    // just above 1.0.
    if ((x >> 52) == 0x7FF || x == 0) x = kOne + static_cast<u64>(i);
    xs.push_back(x);
  }
  return xs;
}

TEST_F(Paths, RootChargesAndResultFollowTheModelForEachCompareAnswer) {
  for (i32 a : {0, 1, -1}) {
    answer(a);
    for (u64 x : root_sample()) {
      const RootRun want = root_model(x, a);
      const harness::Outcome o = root(x);
      ASSERT_EQ(hex(o.ctx.gpr[v0].lo), hex(want.result)) << hex(x) << " answer " << a;
      ASSERT_EQ(o.cycles, want.cycles) << hex(x) << " answer " << a;
      ASSERT_EQ(o.calls.size(), static_cast<std::size_t>(want.compares)) << hex(x);
      for (const harness::StubCall& k : o.calls) {
        EXPECT_EQ(k.target, kDcmp);
        // Both operands are 1.0 in either compare, so the scripted answer alone selects the
        // rounding path.
        EXPECT_EQ(hex(k.a[0]), hex(kOne));
        EXPECT_EQ(hex(k.a[1]), hex(kOne));
      }
    }
  }
  // The compares answering 0 round to nearest, ties to even: the host's root.
  answer(0);
  // Only the model is set against the host here; the loop above has already tied the routine to
  // the model for the answer 0.
  for (u64 x : root_sample())
    ASSERT_EQ(hex(root_model(x, 0).result), hex(std::bit_cast<u64>(std::sqrt(std::bit_cast<double>(x))))) << hex(x);
}

// The low part all ones or one below: the carry into the high part.
TEST_F(Paths, RoundingCarriesIntoTheHighPart) {
  int ones = 0, below = 0;
  // Doubles whose truncated 54-bit root ends in 32 ones: near the squares of
  // such roots, and just below 4.
  std::vector<u64> xs;
  for (u64 k : {0x200000ull, 0x2ABCDEull, 0x3FFFFEull, 0x35A0F1ull}) {
    // k has 22 bits with the top one set, so the scaled root lies in [1, 2) and its low word is
    // all ones. Squaring rounds to a double, so the neighbours are tried as well.
    const long double r = std::ldexp(static_cast<long double>((k << 32) | 0xFFFFFFFF), -53);
    const u64 x = std::bit_cast<u64>(static_cast<double>(r * r));
    for (u64 d = 0; d < 16; ++d) xs.push_back(x - 8 + d);
  }
  for (u64 x = 0x400FFFFFFFFFFFFF; x > 0x400FFFFFFFFFFF00; --x) xs.push_back(x);
  for (u64 x : xs) {
    const RootRun m = root_model(x, 0);
    if (!m.remainder) continue;
    if (m.ql_before == 0xFFFFFFFF) {
      ++ones;
      answer(0);
      const harness::Outcome o = root(x);
      EXPECT_EQ(hex(o.ctx.gpr[v0].lo), hex(m.result)) << hex(x);
      EXPECT_EQ(o.calls.size(), 1u) << "one compare only";
      EXPECT_EQ(hex(m.result), hex(std::bit_cast<u64>(std::sqrt(std::bit_cast<double>(x))))) << hex(x);
    }
    if (m.ql_before == 0xFFFFFFFE) {
      ++below;
      // The answer 0 would leave an even ql alone; only a positive one adds 2 and makes it wrap.
      answer(1);
      const RootRun up = root_model(x, 1);
      const harness::Outcome o = root(x);
      EXPECT_EQ(hex(o.ctx.gpr[v0].lo), hex(up.result)) << hex(x);
      EXPECT_EQ(o.cycles, up.cycles);
      // Bit 31 is masked off because it comes from the lowest bit of qh: 0x2ABCDE carries to
      // 0x2ABCDF, which is odd and sets it.
      EXPECT_EQ(static_cast<u32>(up.result) & 0x7FFFFFFF, 0u) << "ql wrapped to 0, qh carried " << hex(x);
    }
  }
  // Without these counts the test would pass even if no argument reached either carry.
  EXPECT_GT(ones, 0);
  EXPECT_GT(below, 0);
}

TEST_F(Paths, RootSpecialCasesCallTheSoftRoutines) {
  // Distinct results show the data flow: the product must turn up as the first operand of the add,
  // and the one difference as both operands of the division.
  harness::script(kDmul, script(0x1111111111111111));
  harness::script(kDadd, script(0x2222222222222222));
  harness::script(kDsub, script(0x3333333333333333));
  harness::script(kDdiv, script(0x4444444444444444));
  struct Case {
    u64 x, want;
    std::vector<u32> targets;
    std::vector<std::pair<u64, u64>> args;
    u64 cycles;
  } cases[] = {
      {0x7FF0000000000000, 0x2222222222222222, {kDmul, kDadd},
       {{0x7FF0000000000000, 0x7FF0000000000000}, {0x1111111111111111, 0x7FF0000000000000}}, 33},
      {0xFFF8000000000001, 0x2222222222222222, {kDmul, kDadd},
       {{0xFFF8000000000001, 0xFFF8000000000001}, {0x1111111111111111, 0xFFF8000000000001}}, 33},
      {0xBFF0000000000000, 0x4444444444444444, {kDsub, kDdiv},
       {{0xBFF0000000000000, 0xBFF0000000000000}, {0x3333333333333333, 0x3333333333333333}}, 40},
      {0x8000000000000001, 0x4444444444444444, {kDsub, kDdiv},
       {{0x8000000000000001, 0x8000000000000001}, {0x3333333333333333, 0x3333333333333333}}, 40},
      {0x0000000000000000, 0x0000000000000000, {}, {}, 31},
      {0x8000000000000000, 0x8000000000000000, {}, {}, 31},
  };
  for (const Case& k : cases) {
    const harness::Outcome o = root(k.x);
    EXPECT_EQ(hex(o.ctx.gpr[v0].lo), hex(k.want)) << hex(k.x);
    EXPECT_EQ(o.cycles, k.cycles) << hex(k.x);
    // Stops here on a wrong count, as the loop below indexes the expected lists by the calls made.
    ASSERT_EQ(o.calls.size(), k.targets.size()) << hex(k.x);
    for (std::size_t i = 0; i < o.calls.size(); ++i) {
      EXPECT_EQ(hex(o.calls[i].target), hex(k.targets[i])) << hex(k.x);
      EXPECT_EQ(hex(o.calls[i].a[0]), hex(k.args[i].first)) << hex(k.x);
      EXPECT_EQ(hex(o.calls[i].a[1]), hex(k.args[i].second)) << hex(k.x);
    }
  }
}

TEST_F(Paths, RootAgreesInAllThreeModes) {
  answer(0);
  for (u64 x : std::vector<u64>{kOne, 0x4000000000000000, 0x0000000000000001, 0x000FFFFFFFFFFFFF, 0x7FF0000000000000,
                0xBFF0000000000000, 0x8000000000000000, 0x400FFFFFFFFFFFFF})
    EXPECT_TRUE(harness::same_in_all_modes(kSqrtCore, core_setup(x))) << hex(x);
  answer(1);
  EXPECT_TRUE(harness::same_in_all_modes(kSqrtCore, core_setup(0x4000000000000000)));
}

// The hook hands first_arg to the compare twice and answers 0 whatever the
// compare says; the record is only read: the hook may store into its frame
// alone.
TEST_F(Paths, HookComparesFirstArgWithItselfAndAnswersZero) {
  constexpr u32 kRecord = kCallerData;
  for (i32 a : {0, 1, -1})
    for (u64 first : std::vector<u64>{kOne, 0x7FF8000000000001, 0xFFFFFFFFFFFFFFFF, 0}) {
      answer(a);
      harness::Setup s = setup({.a0 = kRecord});
      // The earlier init is copied first because the new one replaces it and still has to run it.
      const auto init = s.init;
      s.init = [init, first](EeContext& c) {
        init(c);
        // The pattern covers the whole record, so first_arg must be written after it.
        for (u32 i = 0; i < 40; ++i) *ram(kRecord + i) = static_cast<u8>(0xA0 + i);
        wr64(kRecord + 8, first);
      };
      EXPECT_TRUE(harness::same_in_all_modes(kHook, s));
      const harness::Outcome o = harness::run(kHook, harness::Mode::plain, s);
      EXPECT_TRUE(o.finished);
      EXPECT_EQ(o.ctx.gpr[v0].lo, 0u) << a;
      ASSERT_EQ(o.calls.size(), 1u);
      EXPECT_EQ(o.calls[0].target, kDcmp);
      EXPECT_EQ(hex(o.calls[0].a[0]), hex(first));
      EXPECT_EQ(hex(o.calls[0].a[1]), hex(first));
      EXPECT_EQ(o.cycles, 9u);
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
      EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
      for (u32 i = 0; i < 40; ++i) {
        // These bytes hold first_arg, not the pattern, and are compared as one value after the
        // loop.
        if (i >= 8 && i < 16) continue;
        EXPECT_EQ(*ram(kRecord + i), 0xA0 + i) << "record byte " << i;
      }
      EXPECT_EQ(rd64(kRecord + 8), first);
    }
}

}  // namespace
