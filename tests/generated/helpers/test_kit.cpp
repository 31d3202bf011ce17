#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <vector>

#include "tests/generated/common/harness.h"
#include "tests/generated/helpers/synthetic/entries.h"
#include "tests/support/capture_stderr.h"

extern std::deque<u32> synthetic_hook_script;
extern std::vector<u32> synthetic_hook_depths;

namespace {

using A = kit::UnitInfo<0x100000>;
using B = kit::UnitInfo<0x104000>;
using S = kit::UnitInfo<0x108000>;

const UnitRecord kRecords[] = {kit::record<A>(), kit::record<B>(), kit::record<S>()};

class Kit : public testing::Test {
 protected:
  void SetUp() override {
    register_units(kRecords, std::size(kRecords));
    std::memset(synthetic_memory, 0, sizeof synthetic_memory);
    harness::script(0x108000, {0x55, 0x3F800000, {{synthetic_memory + 8, {1, 2, 3, 4}}}});
  }
  harness::Setup setup(std::function<void(EeContext&)> init) {
    return harness::Setup{[init](EeContext& c) {
                            std::memset(synthetic_memory, 0, sizeof synthetic_memory);
                            if (init) init(c);
                          },
                          {{synthetic_memory, sizeof synthetic_memory}}};
  }
  // Enters a unit function directly at an address, as a caller in another unit would.
  static void enter(UnitFn fn, u32 base_entry_addr, u16 entry, u32 depth) {
    EeContext& c = ps2::live_context;
    c.pc = base_entry_addr;
    fn(c, entry, depth);
  }
};

struct ModeCase {
  const char* name;
  u32 start;
  std::function<void(EeContext&)> init;
  u32 reg;
  u64 value;     // expected in reg after the plain run
  u64 cycles;    // charged by the plain run
};

TEST_F(Kit, EveryRoutineAgreesInAllThreeModes) {
  const ModeCase cases[] = {
      // JAL to a loop, JAL to a stub whose v0 comes back, JR ra.
      {"caller", 0x100000, [](EeContext& c) { c.gpr[4].lo = 1; }, 2, 0x56, 4 + 24 + 3 + 4},
      {"loop", 0x100040, [](EeContext& c) { c.gpr[5].lo = 5; }, 2, 15, 1 + 3 * 5 + 2},
      {"cross-unit call and own-entry JR", 0x100060, nullptr, 3, 43, 3 + 2 + 4 + 4},
      {"JALR into the stub", 0x1000A0, nullptr, 31, 0x1000, 4 + 4},
      {"hop chain", 0x1000C0, [](EeContext& c) { c.gpr[8].lo = 50; }, 8, 0, 0},
      {"divide guard taken", 0x1000E0, [](EeContext& c) { c.gpr[5].lo = 3; }, 2, 12, 3 + 5},
      {"JAL in the next-to-last word", 0x103FF0, nullptr, 2, 118, 4 + 2 + 4},
      // Per call: 2 to the JAL, 2 in B, 3 to the branch; 1 before the loop, 3 after.
      {"clock read in the delay slot", 0x104040, nullptr, 12, 4, 4},
      {"loop with a fast-forward hook", 0x104060, [](EeContext& c) { c.gpr[4].lo = 3; }, 2, 3, 1 + 3 * 3 + 2},
      {"loop of calls", 0x100160, [](EeContext& c) { c.gpr[8].lo = 4; }, 2, 2, 1 + 4 * 7 + 3},
  };
  for (const ModeCase& k : cases) {
    SCOPED_TRACE(k.name);
    const harness::Setup s = setup(k.init);
    EXPECT_TRUE(harness::same_in_all_modes(k.start, s));
    const harness::Outcome o = harness::run(k.start, harness::Mode::plain, s);
    EXPECT_TRUE(o.finished);
    EXPECT_EQ(o.ctx.gpr[k.reg].lo, k.value);
    if (k.cycles) {
      EXPECT_EQ(o.cycles, k.cycles);
    }
  }
}

TEST_F(Kit, StubCallsAreRecordedAndScripted) {
  const harness::Outcome o =
      harness::run(0x100000, harness::Mode::plain, setup([](EeContext& c) { c.gpr[4].lo = 1; }));
  ASSERT_EQ(o.calls.size(), 1u);
  EXPECT_EQ(o.calls[0].target, 0x108000u);
  EXPECT_EQ(o.calls[0].a[0], 30u);  // set in the JAL's delay slot
  EXPECT_EQ(o.calls[0].depth, 1u);
  EXPECT_EQ(o.ctx.gpr[16].lo, 0x55u);
  EXPECT_EQ(o.ctx.fpr[0], 0x3F800000u);
  EXPECT_EQ(o.memory[0][8], 1);
  EXPECT_EQ(o.memory[0][11], 4);
}

TEST_F(Kit, AHostLocalAcrossACallFailsTheComparison) {
  const auto s = setup([](EeContext& c) { c.gpr[4].lo = 0x77; c.gpr[5].lo = 3; });
  EXPECT_EQ(harness::run(0x100100, harness::Mode::plain, s).ctx.gpr[2].lo, 0x77u);
  EXPECT_FALSE(harness::same_in_all_modes(0x100100, s));
}

TEST_F(Kit, EveryEntryStartsAtItsLabelAndEnds) {
  testsupport::StderrCapture quiet;  // entries entered cold may miss and halt
  // Loop counters that end; everything else starts at zero.
  const auto s = setup([](EeContext& c) { c.gpr[4].lo = 3; c.gpr[5].lo = 3; c.gpr[8].lo = 3; });
  const auto failures_a = harness::sweep_unit<A>(s);
  const auto failures_b = harness::sweep_unit<B>(s);
  (void)quiet.lines();
  for (const auto& f : failures_a) ADD_FAILURE() << f;
  // B's last entry has no written routine: it reports a miss instead of
  // reaching a label.
  ASSERT_EQ(failures_b.size(), 1u);
  EXPECT_NE(failures_b[0].find("entry 7 "), std::string::npos) << failures_b[0];
}

TEST_F(Kit, EntriesOutsideOneToNAreBadEntries) {
  for (u32 e : {0u, A::count + 1}) {
    harness::reset_run();
    testsupport::StderrCapture cap;
    enter(A::fn, 0x100000, static_cast<u16>(e), 0);
    const auto lines = cap.lines();
    ASSERT_GE(lines.size(), 1u);
    EXPECT_EQ(lines[0], "[ee] bad entry into unit 0x00100000 for pc 0x00100000");
    EXPECT_EQ(ps2::halt_reason(), "bad entry");
    EXPECT_EQ(ps2::live_context.pc, 0x100001u);
  }
  // Entry 1 and entry N run.
  harness::reset_run();
  ps2::live_context.gpr[31].lo = 0x1000;
  enter(A::fn, 0x100000, 1, 0);
  EXPECT_FALSE(ps2::is_halted());
  harness::reset_run();
  ps2::live_context.gpr[31].lo = 0x1000;
  enter(A::fn, 0x103FF0, static_cast<u16>(A::count), 0);
  EXPECT_FALSE(ps2::is_halted());
  EXPECT_EQ(ps2::live_context.gpr[2].lo, 118u);
}

TEST_F(Kit, UnwrittenRoutineReportsAsAMiss) {
  harness::reset_run();
  ps2::live_context.gpr[31].lo = 0x00100020;
  testsupport::StderrCapture cap;
  enter(B::fn, 0, 7, 0);
  const auto lines = cap.lines();
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0], "[ee] no translated code at 0x00104100 (ra 0x00100020)");
  EXPECT_EQ(lines[9], "[ee] halted: missing code at 0x00104100 (ra 0x00100020)");
  EXPECT_EQ(ps2::live_context.pc, 0x00104101u);
}

TEST_F(Kit, JalDepthLimit) {
  struct Case {
    u32 depth;
    bool calls;
  } cases[] = {{190, true}, {191, true}, {192, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.depth);
    harness::reset_run();
    EeContext& c = ps2::live_context;
    c.gpr[31].lo = 0x1000;
    c.gpr[4].lo = 1;
    enter(A::fn, 0x100000, kit::entry_of<0x100000>(0x100000), k.depth);
    harness::Outcome o;
    if (k.calls) {
      EXPECT_EQ(c.pc, 0x1000u);
      EXPECT_EQ(c.gpr[2].lo, 0x56u);
    } else {
      // Nothing was called: the pc names the callee, ra the return point,
      // and the loop resumes the caller there.
      EXPECT_EQ(c.pc, 0x100040u);
      EXPECT_EQ(c.gpr[31].lo, 0x100010u);
      harness::drive(harness::Mode::depth192, 1000, o);
      EXPECT_TRUE(o.finished);
      EXPECT_EQ(c.gpr[2].lo, 0x56u);
    }
  }
}

TEST_F(Kit, JalrDepthLimit) {
  for (u32 depth : {190u, 191u}) {
    SCOPED_TRACE(depth);
    harness::reset_run();
    EeContext& c = ps2::live_context;
    c.gpr[31].lo = 0x1000;
    enter(A::fn, 0x1000A0, kit::entry_of<0x100000>(0x1000A0), depth);
    if (depth == 190) {
      EXPECT_EQ(c.pc, 0x1000u);  // the stub ran at 191 and returned
    } else {
      EXPECT_EQ(c.pc, 0x108010u);  // only the pc was set; the caller unwound
      EXPECT_EQ(c.gpr[31].lo, 0x1000B0u);
    }
  }
}

TEST_F(Kit, BackwardBranchChecksTheBudgetBelowZeroOnly) {
  // The loop block costs 3; r5 = 2 takes the backward branch once.
  struct Case {
    i32 budget;
    bool leaves;
  } cases[] = {{3, false}, {2, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.budget);
    harness::reset_run();
    EeContext& c = ps2::live_context;
    ps2::run_state.save_due = true;  // any call of budget_expired says leave
    c.gpr[31].lo = 0x1000;
    c.gpr[5].lo = 2;
    c.budget = k.budget;
    enter(A::fn, 0x100044, kit::entry_of<0x100000>(0x100044), 0);
    EXPECT_EQ(c.pc, k.leaves ? 0x100045u : 0x1000u);
  }
}

TEST_F(Kit, ForwardTransfersAndCallsNeverLeave) {
  // Forced leave: every budget check leaves, so only backward branches cost dispatches.
  const auto cross = harness::run(0x100060, harness::Mode::forced_leave, setup(nullptr));
  EXPECT_TRUE(cross.finished);
  EXPECT_EQ(cross.dispatches, 1u);
  const auto loop =
      harness::run(0x100040, harness::Mode::forced_leave, setup([](EeContext& c) { c.gpr[5].lo = 7; }));
  EXPECT_EQ(loop.dispatches, 7u);
}

TEST_F(Kit, JrToOwnEntryNeedsNoDispatcher) {
  register_units(nullptr, 0);  // an empty registration changes nothing...
  const UnitRecord only_b[] = {kit::record<B>()};
  register_units(only_b, 1);   // ...so register B alone: A is unknown to the dispatcher
  harness::reset_run();
  EeContext& c = ps2::live_context;
  c.gpr[31].lo = 0x1000;
  enter(A::fn, 0x100060, kit::entry_of<0x100000>(0x100060), 0);
  EXPECT_FALSE(ps2::is_halted());
  EXPECT_EQ(c.gpr[3].lo, 43u);
}

struct MissCase {
  const char* name;
  u32 start;
  const char* first_line;
  const char* reason;
};

TEST_F(Kit, TransfersWithoutCodeReportTheMiss) {
  const MissCase cases[] = {
      {"JR to a non-entry", 0x100140, "[ee] no translated code at 0x00100148 (ra 0x00001000)",
       "missing code at 0x00100148 (ra 0x00001000)"},
      {"call into a unit not built", 0x100120, "[ee] no translated code at 0x0010C010 (ra 0x0010012C)",
       "missing code at 0x0010C010 (ra 0x0010012C)"},
  };
  for (const MissCase& k : cases) {
    SCOPED_TRACE(k.name);
    testsupport::StderrCapture cap;
    const auto o = harness::run(k.start, harness::Mode::plain, setup(nullptr));
    const auto lines = cap.lines();
    EXPECT_TRUE(o.halted);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], k.first_line);
    EXPECT_EQ(ps2::halt_reason(), k.reason);
  }
}

TEST_F(Kit, ABlockIsChargedBeforeItsDelaySlot) {
  // Inside the block the time does not yet include it; the delay slot sees it.
  const auto o = harness::run(0x104040, harness::Mode::plain, setup(nullptr));
  EXPECT_TRUE(o.finished);
  EXPECT_EQ(o.ctx.gpr[11].lo, 0u);
  EXPECT_EQ(o.ctx.gpr[12].lo, 4u);
}

TEST_F(Kit, FastForwardHookAsksLeavesOrStandsAside) {
  EeContext& c = ps2::live_context;
  const u16 start = kit::entry_of<0x104000>(0x104060);
  struct Case {
    const char* name;
    std::deque<u32> script;
    u32 pc_after;     // after the first entry
    size_t calls;     // hook calls over the whole run
  } cases[] = {
      // Asked again after 0, then stands aside for the rest of the loop.
      {"0, 0, 2", {0, 0, 2}, 0x1000, 3},
      // 1 leaves with the head as the resume point; resuming there is a new
      // entry, so the hook is asked again.
      {"1, then 2", {1, 2}, 0x104065, 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    harness::reset_run();
    synthetic_hook_script = k.script;
    synthetic_hook_depths.clear();
    c.gpr[31].lo = 0x1000;
    c.gpr[4].lo = 5;
    enter(B::fn, 0x104060, start, 7);
    EXPECT_EQ(c.pc, k.pc_after);
    harness::Outcome o;
    harness::drive(harness::Mode::plain, 10, o);
    EXPECT_TRUE(o.finished);
    EXPECT_EQ(c.gpr[2].lo, 5u);
    EXPECT_EQ(synthetic_hook_depths.size(), k.calls);
    EXPECT_EQ(synthetic_hook_depths.front(), 7u);
  }
}

TEST_F(Kit, DivideGuardReportsTheBreakAndGoesOn) {
  testsupport::StderrCapture cap;
  const auto o = harness::run(0x1000E0, harness::Mode::plain, setup([](EeContext& c) { c.gpr[5].lo = 0; }));
  const auto lines = cap.lines();
  EXPECT_TRUE(o.finished);
  EXPECT_EQ(o.ctx.gpr[2].lo, 12u);  // the delay slot and the code after the BREAK ran
  EXPECT_EQ(o.cycles, 8u);          // the BREAK counts in the guard's block
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "[ee] break at 0x001000E8 (ra 0x00001000)");
  EXPECT_EQ(lines[1], "[ee] break at 0x001000F0 (ra 0x00001000)");
}

TEST(KitData, EntryListDerivations) {
  EXPECT_EQ(A::count, 21u);
  EXPECT_EQ(A::addr[1], 0x100000u);
  EXPECT_EQ(A::addr[A::count], 0x103FF0u);
  EXPECT_EQ(A::table[(0x100044 - 0x100000) / 4], 5);
  EXPECT_EQ(A::table[(0x100048 - 0x100000) / 4], 0);
  EXPECT_EQ(A::placed, 1u);  // the code-constant entry was placed, not read
  EXPECT_EQ(A::entries[7].origin, kit::Origin::placed);
}

}  // namespace
