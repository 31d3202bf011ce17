// The cylinder radii of a record from its state's list, plain (0x377F58) and
// with a margin of 10 (0x377FB8, whose loop runs on into unit 0x378000 and
// branches back), with both units compiled with the harness probes; every
// other unit is a recording stub. The list table at 0x42F098 and the lists
// are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x374000>;
using L378 = kit::UnitInfo<0x378000>;

constexpr u32 kPlain = 0x377F58, kMargin = 0x377FB8, kLoopHead = 0x377FE0, kLoopEnd = 0x378000;
constexpr u32 kListTable = 0x42F098, kList = 0x120000, kRecord = 0x130000, kSp = 0x1F0000;
constexpr u32 kCylinders = 14;

// A list with the half's edges: negative, 0 and the largest.
constexpr i16 kListValues[kCylinders] = {100, -5, 0, 32767, -32768, 7, 1, 250, -10, 12, 4000, -4000, 3, 99};

harness::Spans cylinder_writes() {
  harness::Spans w;
  for (u32 i = 0; i < kCylinders; ++i) {
    w.push_back({kRecord + 0x1FC + 20 * i, 2});
    w.push_back({kRecord + 0x200 + 20 * i, 4});
  }
  return w;
}

// State s's list at kList (states -1 and 3 are tried).
void place(i16 state) {
  std::memset(ram(kRecord), 0xAA, 0x400);
  wr16(kRecord + 0x2A, static_cast<u16>(state));
  wr32(kListTable + 4 * static_cast<u32>(state), kList);
  for (u32 i = 0; i < kCylinders; ++i) wr16(kList + 2 * i, static_cast<u16>(kListValues[i]));
}

class Cylinders : public UnitTest<0x374000, 0x378000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
  static harness::Setup setup(i16 state) {
    return {.init = from_marked(kSp,
                                [state](EeContext& c) {
                                  place(state);
                                  c.gpr[a0].lo = kRecord;
                                }),
            .memory = {{ram(kRecord), 0x400}},
            .writes = cylinder_writes()};
  }
};

// R at +0x1FC + 20i and R^2 at +0x200 + 20i for all fourteen; the bytes
// between them untouched.
TEST_F(Cylinders, EveryCylinderGetsItsRadiusAndSquare) {
  const struct {
    const char* what;
    u32 routine;
    i32 margin;
    i16 state;
    u64 cycles;  // ten set-up words, the passes, the return
  } cases[] = {
      {"plain", kPlain, 0, 3, 10 + 14 * 11 + 2},
      {"plain, state -1", kPlain, 0, -1, 10 + 14 * 11 + 2},
      // Each pass: eight words to the unit's end, four from 0x378000.
      {"margin of 10 across the units", kMargin, 10, 3, 10 + 14 * (8 + 4) + 2},
      {"margin of 10, state -1", kMargin, 10, -1, 10 + 14 * (8 + 4) + 2},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(k.routine, setup(k.state));
    EXPECT_TRUE(o.finished);
    for (u32 i = 0; i < kCylinders; ++i) {
      SCOPED_TRACE(i);
      const i32 r = kListValues[i] + k.margin;
      EXPECT_EQ(rd16(kRecord + 0x1FC + 20 * i), static_cast<u16>(r));
      EXPECT_EQ(rd32(kRecord + 0x200 + 20 * i), static_cast<u32>(r * r));
      EXPECT_EQ(rd16(kRecord + 0x1FE + 20 * i), 0xAAAAu);
      for (u32 b = 0x204; b < 0x210; b += 4) EXPECT_EQ(rd32(kRecord + b + 20 * i), 0xAAAAAAAAu);
    }
    // The last pass's word (cylinder 13) is stored in the branch's slot.
    EXPECT_EQ(o.stores.size(), 2 * kCylinders);
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_EQ(o.ctx.gpr[t0].lo, kCylinders);
    EXPECT_EQ(o.ctx.gpr[a3].lo, kList + 2 * kCylinders);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, sp, ra}));
  }
}

// Leaving at every back edge in unit 0x378000 resumes at 0x377FE0 in unit
// 0x374000: fourteen passes, each entered through the dispatcher.
TEST_F(Cylinders, TheForcedLeaveAtTheBackEdgeResumesAtTheLoopHead) {
  const harness::Outcome plain = harness::run(kMargin, harness::Mode::plain, setup(3));
  const harness::Outcome left = harness::run(kMargin, harness::Mode::forced_leave, setup(3));
  ASSERT_TRUE(plain.finished);
  ASSERT_TRUE(left.finished);
  EXPECT_EQ(left.memory, plain.memory);
  EXPECT_TRUE(harness::same_context(left.ctx, plain.ctx));
  EXPECT_EQ(left.cycles, plain.cycles);
  EXPECT_GE(left.dispatches, plain.dispatches + 13);
}

TEST(U15Cylinders, TheEntrySweep) {
  use_every_unit();
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  // One register image for every entry: the last pass (t0 = 13) over the
  // fixture's list and record.
  harness::Setup s{.init =
                       [](EeContext& c) {
                         c.gpr[sp].lo = kSp;
                         place(3);
                         const u32 at = harness::sweep_address();
                         c.gpr[a0].lo = at == kLoopEnd ? 20 * 13 : kRecord;
                         c.gpr[t0].lo = 13;
                         c.gpr[t1].lo = kRecord;
                         c.gpr[t2].lo = kRecord + 0x200;
                         c.gpr[t3].lo = 20;
                         c.gpr[a3].lo = kList + 26;
                         c.gpr[v1].lo = kRecord + 20 * 13;
                         c.gpr[a2].lo = 0;
                       },
                   .memory = {{ram(kRecord), 0x400}},
                   .writes = cylinder_writes()};
  const std::vector<u32> mine = harness::entries_in<L>({{kPlain, 0x378000}});
  ASSERT_EQ(mine.size() - 1, 4u);
  EXPECT_EQ(L::addr[mine.back()], kLoopHead);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
  const std::vector<u32> end = harness::entries_in<L378>({{kLoopEnd, 0x378018}});
  ASSERT_EQ(end.size() - 1, 1u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L378>(end, s)));
}

}  // namespace
