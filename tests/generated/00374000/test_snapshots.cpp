// The wrapper of the two-way segment test, the position snapshots at
// 0x8A7A90 and the way into the sphere overlap in unit 0x374000 (compiled
// with the harness probes); every other unit is a recording stub. The two-way
// segment test and the overlap behind them have tests of their own; here
// they run on records with nothing to find.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x374000>;

constexpr u32 kWrapper = 0x3772B0, kHeader = 0x3772D8, kPositions = 0x3772F0, kWayIn = 0x377AE0;
constexpr u32 kSnapshots = 0x8A7A90, kA = 0x879640, kB = 0x884EE0, kSp = 0x1F0000;

class Snapshots : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
  }
  static harness::Setup setup(std::function<void(EeContext&)> more, harness::Spans writes) {
    return {.init = from_marked(kSp,
                                [more](EeContext& c) {
                                  std::memset(ram(kSnapshots - 0x10), 0xAA, 0x40);
                                  more(c);
                                }),
            .memory = {{ram(kSnapshots - 0x10), 0x40}},
            .writes = std::move(writes)};
  }
};

TEST_F(Snapshots, TheHeadersAndThePositions) {
  const harness::Outcome h = harness::checked_run(kHeader, setup([](EeContext&) {}, {{kSnapshots, 2}, {kSnapshots + 0x10, 2}}));
  EXPECT_EQ(rd16(kSnapshots), 100u);
  EXPECT_EQ(rd16(kSnapshots + 0x10), 100u);
  EXPECT_EQ(rd16(kSnapshots + 2), 0xAAAAu);
  EXPECT_EQ(h.ctx.gpr[v0].lo, 100u);
  EXPECT_EQ(h.ctx.gpr[v1].lo, 0x8A0000u);
  EXPECT_EQ(h.ctx.gpr[a0].lo, 0x8A0000u);
  EXPECT_EQ(h.cycles, 6u);
  EXPECT_TRUE(harness::registers_kept(h.ctx, {v0, v1, a0, sp, ra}));

  const harness::Outcome p = harness::checked_run(kPositions, setup(
                                                                  [](EeContext& c) {
                                                                    const u32 a[3] = {0x11111111, 0xFFFF8000, 7};
                                                                    const u32 b[3] = {0x80000000, 0x7FFF, 0xFFFFFFFF};
                                                                    for (u32 i = 0; i < 3; ++i) {
                                                                      wr32(kA + 0x51C + 4 * i, a[i]);
                                                                      wr32(kB + 0x51C + 4 * i, b[i]);
                                                                    }
                                                                    c.gpr[a0].lo = kA;
                                                                    c.gpr[a1].lo = kB;
                                                                  },
                                                                  {{kSnapshots + 4, 12}, {kSnapshots + 0x14, 12}}));
  EXPECT_EQ(rd32(kSnapshots + 4), 0x11111111u);
  EXPECT_EQ(rd32(kSnapshots + 8), 0xFFFF8000u);
  EXPECT_EQ(rd32(kSnapshots + 0xC), 7u);
  EXPECT_EQ(rd32(kSnapshots + 0x14), 0x80000000u);
  EXPECT_EQ(rd32(kSnapshots + 0x18), 0x7FFFu);
  EXPECT_EQ(rd32(kSnapshots + 0x1C), 0xFFFFFFFFu);
  EXPECT_EQ(rd16(kSnapshots), 0xAAAAu);  // the headers kept
  EXPECT_EQ(rd16(kSnapshots + 0x10), 0xAAAAu);
  EXPECT_EQ(p.ctx.gpr[a2].lo, kSnapshots);
  EXPECT_EQ(p.ctx.gpr[a3].lo, kSnapshots + 0x10);
  EXPECT_EQ(p.cycles, 16u);
}

// Records with no segments and no spheres: the wrapper hands on the two-way
// test's 0 and keeps its own frame; the way in branches back to the overlap
// (a budget check on the way), which only clears both correction vectors.
void records() {
  for (u32 r : {kA, kB}) {
    std::memset(ram(r), 0, 0x600);
    wr32(r + 0xC0, 0x120000);
    std::memset(ram(r + 0x3E8), 0xAA, 12);
  }
  std::memset(ram(0x120000), 0, 0x40);
}

TEST_F(Snapshots, TheWrapperAndTheWayInRunTheirTargets) {
  const harness::Setup w = setup(
      [](EeContext& c) {
        records();
        c.gpr[a0].lo = kA, c.gpr[a1].lo = kB, c.gpr[a2].lo = 0x100000, c.gpr[a3].lo = 0x100100;
      },
      {});
  const harness::Outcome o = harness::checked_run(kWrapper, w);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(harness::own_cycles(kWrapper, kWrapper, kHeader, w).own, 4u + 5u);

  const harness::Setup in = setup(
      [](EeContext& c) {
        records();
        c.gpr[a0].lo = kA, c.gpr[a1].lo = kB;
      },
      {{kA + 0x3E8, 12}, {kB + 0x3E8, 12}});
  const harness::Outcome i = harness::checked_run(kWayIn, in);
  for (u32 r : {kA, kB})
    for (u32 k = 0; k < 3; ++k) EXPECT_EQ(rd32(r + 0x3E8 + 4 * k), 0u);
  EXPECT_EQ(harness::own_cycles(kWayIn, kWayIn, 0x377AE8, in).own, 2u);
}

TEST_F(Snapshots, TheSweepOfTheirEntries) {
  testsupport::StderrCapture quiet;
  harness::Setup s = setup(
      [](EeContext& c) {
        c.gpr[sp].lo = kSp - 0x10;
        wr64(kSp - 0x10, 0x1000);
        records();
        c.gpr[a0].lo = kA, c.gpr[a1].lo = kB, c.gpr[a2].lo = 0x100000, c.gpr[a3].lo = 0x100100;
      },
      {{kSnapshots, 0x20}, {kA + 0x3E8, 12}, {kB + 0x3E8, 12}});
  s.frame = 0x10;
  const std::vector<u32> mine = harness::entries_in<L>({{kWrapper, 0x377338}, {kWayIn, 0x377AE8}});
  EXPECT_EQ(mine.size() - 1, 5u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
