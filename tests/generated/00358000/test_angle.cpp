// The tail of the 16-bit vector angle and isqrt_u32 of unit 0x358000 (with
// the harness probes), the tail entered with the registers its head hands
// over. Unit 0x364000, where 0x3660B8 turns the ratio into an octant angle,
// is a recording stub with a scripted answer.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "tests/generated/00358000/written.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using U = kit::UnitInfo<0x358000>;

constexpr u32 kBreak = 0x358000, kFlat = 0x358004, kSteep = 0x358020, kJoin = 0x358048;
constexpr u32 kIsqrt = 0x358090, kOctant = 0x3660B8;
constexpr u32 kSp = 0x1F0000;
constexpr u64 kS0 = 0x5050505050505050ull, kS1 = 0x5151515151515151ull;

class Angle : public UnitTest<0x358000, 0x364000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
};

// ---- isqrt_u32 --------------------------------------------------------------------------------

u32 host_isqrt(u32 n) {
  u64 r = static_cast<u64>(std::sqrt(static_cast<double>(n)));
  while (r * r > n) --r;
  while ((r + 1) * (r + 1) <= n) ++r;
  return static_cast<u32>(r);
}

harness::Outcome run_isqrt(u32 n) {
  return harness::checked_run(kIsqrt, {.init = from_marked(kSp, [n](EeContext& c) { c.gpr[a0].lo = sx(n); })});
}

TEST_F(Angle, IsqrtMatchesTheHostsRoot) {
  std::vector<u32> ns = {0,          1,          2,          3,          4,          5,          8,
                         9,          15,         16,         17,         99,         100,        0x7FFFFFFF,
                         0x80000000, 0xFFFE0000, 0xFFFE0001, 0xFFFE0002, 0xFFFFFFFE, 0xFFFFFFFF};
  for (u32 k : {255u, 256u, 4095u, 46340u, 46341u, 65535u}) {
    ns.push_back(k * k - 1);
    ns.push_back(k * k);
  }
  std::mt19937 rng(0x13102);
  for (int i = 0; i < 200; ++i) ns.push_back(static_cast<u32>(rng()) >> (i % 32));
  for (u32 n : ns) {
    SCOPED_TRACE(testing::Message() << "n 0x" << std::hex << n);
    const harness::Outcome o = run_isqrt(n);
    EXPECT_EQ(o.ctx.gpr[v0].lo, u64{host_isqrt(n)});
    EXPECT_EQ(o.ctx.gpr[a0].lo, sx(n));
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, sp, ra}));
  }
}

// 3 + 5 before the loops, 7 a doubling pass and 1 after them, 9 a Newton
// pass, 3 to return; n = 0 returns after 5.
TEST_F(Angle, IsqrtChargesItsPasses) {
  const struct {
    u32 n;
    u64 cycles;  // doubling passes, Newton passes
  } cases[] = {
      {0, 5},
      {1, 3 + 5 + 9 + 3},                   // 0, 1
      {2, 3 + 5 + 7 + 1 + 2 * 9 + 3},       // 1, 2
      {4, 3 + 5 + 7 + 1 + 9 + 3},           // 1, 1
      {100, 3 + 5 + 4 * 7 + 1 + 3 * 9 + 3}, // 4: a1 = 16; 11, 10, 10
      {0xFFFFFFFF, 3 + 5 + 16 * 7 + 1 + 2 * 9 + 3},  // 16: a1 = 0x10000; 0xFFFF, 0x10000
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "n 0x" << std::hex << k.n);
    EXPECT_EQ(run_isqrt(k.n).cycles, k.cycles);
  }
}

// The last division stays in LO and HI.
TEST_F(Angle, IsqrtLeavesTheLastDivision) {
  const harness::Outcome o = run_isqrt(100);  // last step 100 / 10
  EXPECT_EQ(o.ctx.lo.lo, 10u);
  EXPECT_EQ(o.ctx.hi.lo, 0u);
  EXPECT_EQ(o.ctx.gpr[a1].lo, 10u);
  EXPECT_EQ(o.ctx.gpr[a2].lo, 10u);
  EXPECT_EQ(o.ctx.gpr[v1].lo, 0u);
}

// ---- the tail, entered with the head's registers --------------------------------------------

// The frame the head made, with the caller's s0, s1 and ra in it.
void place_frame(EeContext& c) {
  c.gpr[sp].lo = kSp;
  wr64(kSp + 0x00, kS0);
  wr64(kSp + 0x10, kS1);
  wr64(kSp + 0x20, 0x1000);
}

// The result of the quadrant rule for an octant angle already in v1 (16 bits).
u16 quadrant(i16 x, i16 y, u16 v1) {
  const u16 b = static_cast<u16>(v1 << 4);
  if (x >= 0) return y >= 0 ? b : static_cast<u16>(0xFFFF - b);
  return y >= 0 ? static_cast<u16>(0x7FFF - b) : static_cast<u16>(b - 0x8000);
}

// Tail charges: the path to the join (flat 5 + 2, steep 3 + 4 + 3), 4 at the
// join, then by quadrant 10, 8, 9 or 10 (with the return's 6).
u64 quadrant_cycles(i16 x, i16 y) {
  if (x >= 0) return y >= 0 ? 4 + 10 : 4 + 8;
  return y >= 0 ? 4 + 9 : 4 + 10;
}

TEST_F(Angle, TailFromEachEntryOfTheHead) {
  const struct {
    const char* what;
    u32 entry;
    i16 x, y;
    u32 numerator, divisor;  // a0 and a1 (flat) or v1 (steep)
    u64 answer;              // what 0x3660B8 answers
    u64 quotient;            // what it is given
    u16 v1;                  // the octant angle the join takes
    u64 before_join;
  } cases[] = {
      {"equal, first quadrant", kJoin, 5, 5, 0, 0, 0, 0, 0x200, 0},
      {"equal, x < 0", kJoin, -5, 5, 0, 0, 0, 0, 0x200, 0},
      {"equal, y < 0", kJoin, 5, -5, 0, 0, 0, 0, 0x200, 0},
      {"equal, both < 0", kJoin, -5, -5, 0, 0, 0, 0, 0x200, 0},
      {"flat (100, -1)", kFlat, 100, -1, 1 << 12, 100, 0x1C, 40, 0x1C, 7},
      {"flat (-100, 0)", kFlat, -100, 0, 0, 100, 0x33, 0, 0x33, 7},
      {"flat (100, 0): y = 0 is not below 0", kFlat, 100, 0, 0, 100, 0x33, 0, 0x33, 7},
      {"flat, v0 above 16 bits", kFlat, 7, 3, 3 << 12, 7, 0x12345, 0x6DB, 0x2345, 7},
      {"flat, -0x8000", kFlat, -0x8000, -0x7FFF, 0x7FFFu << 12, 0x8000, 0x1FF, 0xFFF, 0x1FF, 7},
      {"steep (0, 100)", kSteep, 0, 100, 0, 100, 0x33, 0, 0x400 - 0x33, 10},
      {"steep (-3, -7)", kSteep, -3, -7, 3 << 12, 7, 0x100, 0x6DB, 0x300, 10},
      {"steep, v0 above 0x400", kSteep, 3, -7, 3 << 12, 7, 0x500, 0x6DB, 0xFF00, 10},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    harness::script(kOctant, {.v0 = k.answer});
    const harness::Outcome o =
        harness::checked_run(k.entry, {.init = from_marked([&k](EeContext& c) {
                                         place_frame(c);
                                         c.gpr[s1].lo = sx(static_cast<u32>(static_cast<i32>(k.x)));
                                         c.gpr[s0].lo = sx(static_cast<u32>(static_cast<i32>(k.y)));
                                         c.gpr[a0].lo = k.numerator;
                                         if (k.entry == kJoin) {
                                           c.gpr[v1].lo = 0x200;
                                         } else if (k.entry == kFlat) {
                                           c.gpr[a1].lo = k.divisor;
                                         } else {
                                           c.gpr[v1].lo = k.divisor;
                                         }
                                       }),
                                       .frame = 0x30});
    EXPECT_EQ(o.ctx.gpr[v0].lo, u64{quadrant(k.x, k.y, k.v1)});
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp + 0x30);
    EXPECT_EQ(o.ctx.gpr[s0].lo, kS0);
    EXPECT_EQ(o.ctx.gpr[s1].lo, kS1);
    EXPECT_EQ(o.cycles, k.before_join + quadrant_cycles(k.x, k.y));
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, s0, s1, sp, ra}));
    if (k.entry == kJoin) {
      EXPECT_TRUE(o.calls.empty());
      continue;
    }
    ASSERT_EQ(o.calls.size(), 1u);
    EXPECT_EQ(o.calls[0].target, kOctant);
    EXPECT_EQ(o.calls[0].a[0], k.quotient);
    EXPECT_EQ(o.calls[0].depth, 1u);
    EXPECT_EQ(o.ctx.lo.lo, k.quotient);
    EXPECT_EQ(o.ctx.hi.lo, u64{k.numerator % k.divisor});
  }
}

// The guard's BREAK at the unit's first word is reported, then the flat
// path runs as from 0x358004, one cycle more.
TEST_F(Angle, TheBreakWordReportsAndGoesOn) {
  harness::script(kOctant, {.v0 = 0x1C});
  const harness::Setup s{.init =
                             [](EeContext& c) {
                               place_frame(c);
                               c.gpr[s1].lo = 100;
                               c.gpr[s0].lo = sx(0xFFFFFFFFu);
                               c.gpr[a0].lo = 1 << 12;
                               c.gpr[a1].lo = 100;
                             },
                         .frame = 0x30};
  harness::Outcome o;
  std::vector<std::string> lines;
  {
    testsupport::StderrCapture cap;
    o = harness::checked_run(kBreak, s);
    lines = cap.lines();
  }
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].find("break at 0x00358000"), std::string::npos) << lines[0];
  EXPECT_EQ(o.ctx.gpr[v0].lo, u64{quadrant(100, -1, 0x1C)});
  EXPECT_EQ(o.cycles, 1 + 7 + quadrant_cycles(100, -1));
  ASSERT_EQ(o.calls.size(), 1u);
  EXPECT_EQ(o.calls[0].a[0], 40u);
}

// ---- entries ----------------------------------------------------------------------------------

TEST_F(Angle, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<U>({{kBreak, 0x358100}});
  ASSERT_EQ(mine.size() - 1, 9u);
  harness::Setup s{.init =
                       [](EeContext& c) {
                         place_frame(c);
                         c.gpr[s1].lo = 3;
                         c.gpr[s0].lo = 7;
                         c.gpr[a0].lo = 3 << 12;
                         c.gpr[a1].lo = 7;
                         c.gpr[v1].lo = 7;
                         c.gpr[v0].lo = 1;
                         c.gpr[a2].lo = 1;
                       },
                   .max_dispatches = 100,
                   .frame = 0x30};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<U>(mine, s)));
}

TEST_F(Angle, TheUnitsOtherEntriesAreStillMisses) {
  const std::vector<u32> mine = u13_358000::written_entries();
  EXPECT_EQ(expect_misses_outside<U>(mine), U::count - (mine.size() - 1));
}

}  // namespace
