// The reset and the readers of the sequencer state gp-0x7268 in unit
// 0x36C000 (with the harness probes): 0x36E138, 0x36E158, 0x36E160, 0x36E178.
#include <gtest/gtest.h>

#include <vector>

#include "tests/generated/common/tables_run.h"
#include "tests/generated/common/object_unit_checks.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace u14_checks;
using M = kit::UnitInfo<0x36C000>;

// Runs four short routines on words placed below gp and checks results, stores and cycles. The
// reset at 0x36E138 zeroes four words and sets a fifth from bit 0 of a flags halfword; the other
// three read the state word, two of them turning it into a 0 or 1 answer. No test depends on
// another, as the words are placed anew for every run.
constexpr u32 kReset = 0x36E138, kState = 0x36E158, kEarly = 0x36E160, kFinal = 0x36E178;
constexpr u32 kStateWord = kGp - 0x7268, kChanged = kGp - 0x7260, kLast = kGp - 0x7264, kOrder = kGp - 0x71C4,
              kPasses = kGp - 0x71C8, kFlags = kGp - 0x74D8;
// Two runs of adjacent words: gp-0x7268, -0x7264 and -0x7260, then gp-0x71C8 and -0x71C4. The
// flags halfword is left out, since the reset just reads it.
const Spans kWrites = {{kStateWord, 12}, {kPasses, 8}};

class State : public UnitTest<0x36C000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
};

TEST_F(State, ResetClearsTheMachineAndCopiesTheOrderBit) {
  for (const u16 flags : {0xFFFFu, 0xFFFEu, 0x0001u}) {
    SCOPED_TRACE(flags);
    const harness::Outcome o = u13_tables::run_marked(
        kReset,
        [flags](EeContext&) {
          // A non-zero start value, so that the zeros checked below must come from the reset's own
          // stores.
          for (const u32 at : {kStateWord, kChanged, kLast, kOrder, kPasses}) wr32(at, 0x55);
          wr16(kFlags, flags);
        },
        kWrites);
    EXPECT_EQ(o.ctx.gpr[v0].lo, flags & 1u);
    for (const u32 at : {kStateWord, kChanged, kLast, kPasses}) EXPECT_EQ(rd32(at), 0u);
    EXPECT_EQ(rd32(kOrder), flags & 1u);
    std::vector<u32> order;
    for (const harness::Span& s : o.stores) order.push_back(s.addr);
    // The set-up test in test_setup.cpp expects the same five stores in this order within its
    // longer list; a change here concerns both.
    EXPECT_EQ(order, (std::vector<u32>{kChanged, kLast, kOrder, kStateWord, kPasses}));
    EXPECT_EQ(o.cycles, 8u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, sp, gp, ra}));
  }
}

// 0x36E160 answers 1 for states 1 and 2. 0x36E178 needs state 5 and a non-zero word at gp-0x7260.
// State 0x80000005 answers 0, so the whole word is compared and not its low bits.
TEST_F(State, ReadersOfTheState) {
  const struct {
    u32 state, changed;
    u64 early, final_;
  } cases[] = {{0, 1, 0, 0}, {1, 1, 1, 0}, {2, 1, 1, 0}, {3, 1, 0, 0}, {5, 1, 0, 1}, {5, 0, 0, 0},
               {5, 0x80000000u, 0, 1}, {4, 1, 0, 0}, {6, 1, 0, 0}, {0xFFFFFFFFu, 1, 0, 0}, {0x80000005u, 1, 0, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.state << " " << k.changed);
    auto at = [&k](u32 start) {
      return u13_tables::run_marked(start, [&k](EeContext&) {
        wr32(kStateWord, k.state);
        wr32(kChanged, k.changed);
      });
    };
    const harness::Outcome state = at(kState), early = at(kEarly), final_ = at(kFinal);
    EXPECT_EQ(state.ctx.gpr[v0].lo, sx(k.state));
    EXPECT_EQ(state.cycles, 2u);
    EXPECT_EQ(early.ctx.gpr[v0].lo, k.early);
    EXPECT_EQ(early.cycles, 4u);
    EXPECT_EQ(final_.ctx.gpr[v0].lo, k.final_);
    // With gp-0x7260 zero the routine leaves after 5 cycles with v1 at 0; otherwise v1 ends equal
    // to the answer.
    EXPECT_EQ(final_.ctx.gpr[v1].lo, k.changed ? k.final_ : 0u);
    EXPECT_EQ(final_.cycles, k.changed ? 8u : 5u);
    EXPECT_TRUE(harness::registers_kept(final_.ctx, {v0, v1, sp, gp, ra}));
  }
}

TEST_F(State, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  harness::Setup s{.init = [](EeContext& c) {
                     c.gpr[sp].lo = kSp;
                     c.gpr[gp].lo = kGp;
                   },
                   .max_dispatches = 100,
                   .writes = kWrites};
  const std::vector<u32> mine = harness::entries_in<M>({{kReset, 0x36E198}});
  EXPECT_EQ(mine.size() - 1, 4u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<M>(mine, s)));
}

}  // namespace
