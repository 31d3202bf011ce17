// The point tasks of the screen-space chain of unit 0x3A0000 (with the
// harness probes): scenarios of successive runs on one task record. The
// chain's points and the point table are game data: fixtures.
#include <gtest/gtest.h>

#include <vector>

#include "tests/generated/effect_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace effect_test;
using L = kit::UnitInfo<0x3A0000>;

constexpr u32 kPointTask = 0x3A1BC8, kPointTaskEnd = 0x3A1C78;
constexpr u32 kPoints = 0x8C47A0, kPointBytes = 32, kPointTable = 0x5196C0, kRowBytes = 12;
constexpr u32 kState = 0x18, kIndex = 0x1A;

Spans point_writes() {
  return {{kTask + kFlags, 4}, {kTask + kState, 2}, {kTask + 0x20, 16}, {kTask + 0x3A, 2}, {kTask + 0x3E, 2},
          {kTask + 0x60, 8},   {kTask + 0x74, 8},   {kTask + 0xB0, 4},  {kTask + 0xB6, 2}};
}

// Point i: words 0x1000 i + 1 .. + 4, size i + 0.5, strength -i; its row's
// halfword 0x100 + i.
void place_points() {
  for (u32 i = 0; i < 9; ++i) {
    const u32 p = kPoints + kPointBytes * i;
    for (u32 k = 0; k < 4; ++k) wr32(p + 4 * k, 0x1000 * i + k + 1);
    wrf(p + 0x10, static_cast<float>(i) + 0.5f);
    wrf(p + 0x14, -static_cast<float>(i));
    wr16(kPointTable + kRowBytes * i, 0x100 + i);
  }
}

class Chain : public UnitTest<0x3A0000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
    place_points();
  }
};

void expect_point(const TaskRuns& t, u32 i) {
  for (u32 k = 0; k < 4; ++k) EXPECT_EQ(t.get32(0x20 + 4 * k), 0x1000 * i + k + 1);
  EXPECT_EQ(t.getf(0x74), static_cast<float>(i) + 0.5f);
  EXPECT_EQ(t.getf(0x64), -static_cast<float>(i));
}

// The first run sets the task's fields (the flag word whole) and takes +0x3E
// from the point table; every run copies the point.
TEST_F(Chain, PointTaskCopiesItsPointEveryRun) {
  for (const u32 i : {0u, 4u, 8u}) {
    SCOPED_TRACE(i);
    TaskRuns t;
    t.set32(kFlags, 0xFFFF0001);
    t.set16(kIndex, static_cast<u16>(i));
    t.set32(0x78, 7);
    const harness::Outcome first = t.run(kPointTask, point_writes());
    expect_fields(kTask, {{kFlags, 0x88},
                          {kState, 1, true},
                          {0x3A, 5, true},
                          {0x60, 1},
                          {0xB0, 0x400},
                          {0xB6, 0, true},
                          {0x78, 0},
                          {0x3E, 0x100 + i, true}});
    expect_point(t, i);
    // 0x3A1BC8-0x3A1BE4 8, the first run 20, the copy 14.
    EXPECT_EQ(first.cycles, 8u + 20 + 14);
    EXPECT_TRUE(harness::registers_kept(first.ctx, {v0, v1, a0, a1, sp, gp, ra}));
    // A later run: the point moved, the first run's fields left alone.
    t.set16(0x3E, 9);
    const harness::Outcome later = t.run(kPointTask, point_writes(), [i](EeContext&) {
      wr32(kPoints + kPointBytes * i, 0xABCD);
    });
    EXPECT_EQ(t.get32(0x20), 0xABCDu);
    EXPECT_EQ(t.get16(0x3E), 9u);
    EXPECT_EQ(later.cycles, 8u + 14);
    wr32(kPoints + kPointBytes * i, 0x1000 * i + 1);
  }
}

TEST_F(Chain, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  const std::vector<u32> mine = harness::entries_in<L>({{kPointTask, kPointTaskEnd}});
  ASSERT_EQ(mine.size() - 1, 1u);
  EXPECT_EQ(mine[1], 123u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, task_sweep({}, point_writes(), 0))));
}

}  // namespace
