// The aiming state's reset and the other group's figure record of unit
// 0x350000 (with the harness probes); every other unit is a recording stub.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/u12_unit.h"
#include "tests/generated/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x350000>;

// kReset and kOther are the two routines under test, and kEnd is the end of the range swept for
// entries.
constexpr u32 kReset = 0x351E10, kOther = 0x351E78, kEnd = 0x351E98;
// The seven tables lie back to back from kTables, each two words, one per group index: 7 * 8 = 56
// bytes. kFigure is a record the tests place themselves, of which they fill only the halfword at +
// 30, the group index.
constexpr u32 kGp = u12_unit::kGp, kSp = 0x1F0000, kTables = kGp - 0x6108, kFigure = 0x600000;
constexpr u32 kFigure0 = 0x879640, kFigure1 = 0x884EE0;

class Aim : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
  }
};

// Index i's words of the seven tables: the count 1, the others 0; the
// other index's words and the words around them stay.
TEST_F(Aim, ResetClearsTheGroupsAimingState) {
  for (u32 i : {0u, 1u}) {
    SCOPED_TRACE(i);
    harness::Spans mine;
    // Only this index's words are declared, so a store to the other index's word is a fault. For t
    // = 2 and i = 1 the word is at kTables + 20.
    for (u32 t = 0; t < 7; ++t) mine.push_back({kTables + 8 * t + 4 * i, 4});
    const harness::Outcome o = harness::checked_run(kReset, {.init =
                                                                 [i](EeContext& c) {
                                                                   u12_unit::game_registers(c, kSp);
                                                                   // The fill starts 16 bytes before the tables and
                                                                   // ends 16 bytes after them. A word the routine fails
                                                                   // to write reads 0x66666666, which is neither 0 nor
                                                                   // 1.
                                                                   std::memset(ram(kTables - 16), 0x66, 56 + 32);
                                                                   wr16(kFigure + 30, static_cast<u16>(i));
                                                                   c.gpr[a0].lo = kFigure;
                                                                 },
                                                             .writes = mine});
    for (u32 t = 0; t < 7; ++t) EXPECT_EQ(rd32(kTables + 8 * t + 4 * i), t == 0 ? 1u : 0u) << t;
    // Every byte of the filled range outside the declared words must still be 0x66.
    EXPECT_TRUE(u12_unit::marked_outside(kTables - 16, 56 + 32, 0x66, mine));
    EXPECT_EQ(o.cycles, 12u);
    // The listed registers are exempt from the check; all others must come back unchanged.
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, gp, sp, ra}));
  }
}

// Group index 0 gives figure 1's record, any other figure 0's, in v0 and a0.
TEST_F(Aim, OtherFigureRecordByGroupIndex) {
  // 0x100 has a zero low byte, so a routine testing only that byte would take it for index 0;
  // 0xFFFF covers the halfword with its sign bit set.
  const struct { u16 index; u32 want; } cases[] = {{0, kFigure1}, {1, kFigure0}, {0xFFFF, kFigure0}, {0x100, kFigure0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.index);
    // No writes are declared, so a store outside the stack window would fail the run.
    const harness::Outcome o = harness::checked_run(kOther, {.init = [&k](EeContext& c) {
                                                         u12_unit::game_registers(c, kSp);
                                                         wr16(kFigure + 30, k.index);
                                                         c.gpr[a0].lo = kFigure;
                                                       }});
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.want);
    EXPECT_EQ(o.ctx.gpr[a0].lo, k.want);
    EXPECT_EQ(o.cycles, 8u);
  }
}

TEST_F(Aim, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<L>({{kReset, kEnd}});
  // The list holds one element more than there are entries, hence the - 1; the two are kReset and
  // kOther.
  EXPECT_EQ(mine.size() - 1, 2u);
  // All 56 bytes are allowed, since the sweep asks whether each run ends, not which words it
  // writes.
  harness::Spans tables = {{kTables, 56}};
  const harness::Setup s{.init =
                             [](EeContext& c) {
                               u12_unit::game_registers(c, kSp);
                               wr16(kFigure + 30, 1);
                               c.gpr[a0].lo = kFigure;
                             },
                         .max_dispatches = 100,
                         .writes = tables};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
