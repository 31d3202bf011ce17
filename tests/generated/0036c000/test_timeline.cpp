// The timed steps of state 2 in unit 0x36C000 (with the harness probes):
// 0x36F920 at the pass counts 16, 17, 50, 110 and 135, with its retry count
// in the ModeBlock byte +0x39; 0x36F918 runs real and forwards to its stub.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "generated/units/common/object_records.h"
#include "tests/generated/common/tables_run.h"
#include "tests/generated/common/object_unit_checks.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace u14_checks;
using M = kit::UnitInfo<0x36C000>;

// Runs 0x36F920 for one pass at a time and checks its calls, stores, result and cycles. pass()
// places the pass count and the retry byte, and the scripted stubs supply the two answers that the
// routine acts on. Step 16 arms the retry byte; step 17 then either sets the count back to 16, so
// that it comes round again, or closes and lets the count run on. The steps at 50, 110 and 135 are
// tested singly, each from a count placed by hand.
constexpr u32 kSteps = 0x36F920;
constexpr u32 kPass = kGp - 0x71C8, kHeld = kGp - 0x71CC, kCode = kGp - 0x7200, kPicked = kGp - 0x71F8,
              kClosed = kGp - 0x747C, kTieCount = kGp - 0x747E, kGoal = kGp - 0x7480, kLimit = kGp - 0x71EC;
// This is 0x43B831, the byte that the set-up 0x36D5D0 leaves at 0. It stays there until step 16
// writes 1.
constexpr u32 kRetries = 0x43B7F8 + 0x39;
constexpr u32 kForwarded = 0x364698, kFighters = 0x3D0748, kSound = 0x3465E0, kScreen = 0x3A3108, kAnswer = 0x364F18,
              kPick = 0x364B50, kCamera = 0x375428, kReset = 0x366098, kFade = 0x3A2FE8, kClose = 0x3D4708,
              kFinish = 0x3D2B88, kLate = 0x3660A8, kLast = 0x3D4718;

// The callees' units answer as recording stubs.
class Timeline : public UnitTest<0x36C000, 0x344000, 0x364000, 0x374000, 0x3A0000, 0x3D0000, 0x3D4000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
    // The default answer is non-zero, which lets step 17 go past its wait; the waiting test
    // scripts 0 over it.
    harness::script(kAnswer, {.v0 = 1});
    harness::script(kPick, {.v0 = 0x1234});
  }
  // One pass at the given count with the retry count, from marked registers.
  static harness::Outcome pass(i32 count, u8 retries, std::function<void()> more = {}) {
    return u13_tables::run_marked(
        kSteps,
        [=](EeContext& c) {
          c.gpr[a0].lo = kR0;
          c.gpr[a1].lo = kR1;
          wr32(kPass, static_cast<u32>(count));
          ram(kRetries)[0] = retries;
          // Runs last, so a test can override what was placed above.
          if (more) more();
        },
        {{kPass, 4}, {kHeld, 4}, {kCode, 4}, {kPicked, 4}, {kClosed, 2}, {kRetries, 1}});
  }
};

TEST_F(Timeline, OtherCountsReturnZeroAtOnce) {
  // The values next to the timed counts, plus 0 and a negative one, to show that the counts are
  // matched exactly and not as ranges.
  for (const i32 count : {0, 15, 18, 49, 51, 109, 134, 136, -1}) {
    SCOPED_TRACE(count);
    const harness::Outcome o = pass(count, 7);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(o.cycles, 29u);
    for (const harness::Span& s : o.stores) EXPECT_LT(s.addr, kSp) << "only the frame";
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, sp, gp, a0, a1, ra}));
  }
}

TEST_F(Timeline, StepSixteenArmsTheRetryCount) {
  // The start values differ from the results: retry byte 9 to 1, gp-0x747C from 0x55 to 0,
  // gp-0x7200 from 0 to 3.
  const harness::Outcome o = pass(16, 9, [] {
    wr16(kClosed, 0x55);
    wr32(kCode, 0);
  });
  // 0x36F918 belongs to the unit under test and so is not recorded; its forward to 0x364698 stands
  // first in its place.
  EXPECT_EQ(call_targets(o), (std::vector<u32>{kForwarded, kFighters, kSound, kScreen}));
  EXPECT_EQ(o.calls[1].a[0], kR0);
  EXPECT_EQ(o.calls[1].a[1], kR1);
  EXPECT_EQ(rd16(kClosed), 0u);
  EXPECT_EQ(ram(kRetries)[0], 1u);
  EXPECT_EQ(rd32(kCode), 3u);
  EXPECT_EQ(rd32(kPass), 16u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(o.cycles, 34u + 2);  // 2 of them 0x36F918's
}

TEST_F(Timeline, StepSeventeenWithoutACountRunsOn) {
  // A retry byte of 0 skips even the question to 0x364F18. The count stays at 17, so the sequence
  // moves on.
  const harness::Outcome o = pass(17, 0);
  EXPECT_EQ(rd32(kHeld), 1u);
  EXPECT_EQ(rd32(kPass), 17u);
  EXPECT_TRUE(o.calls.empty());
  EXPECT_EQ(o.cycles, 30u);
}

TEST_F(Timeline, StepSeventeenWaitsWhileTheAnswerIsZero) {
  harness::script(kAnswer, {.v0 = 0});
  const harness::Outcome o = pass(17, 1);
  EXPECT_EQ(call_targets(o), (std::vector<u32>{kAnswer}));
  // Putting the count back by one makes step 17 ask again on the next pass. The retry byte is
  // untouched, so waiting uses up no retry.
  EXPECT_EQ(rd32(kPass), 16u);
  EXPECT_EQ(rd32(kHeld), 1u);
  EXPECT_EQ(ram(kRetries)[0], 1u);
  EXPECT_EQ(o.cycles, 40u);
}

// With the answer always non-zero, step 17 runs three times: two retries, then the closing calls.
TEST_F(Timeline, StepSeventeenRetriesTwiceThenCloses) {
  // Cleared so that the 0x1234 found after the first pass must have come from the answer of
  // 0x364B50.
  std::memset(ram(kPicked), 0, 4);
  i32 count = 17;
  u8 retries = 1;
  const std::vector<u32> retry = {kAnswer, kForwarded, kPick, kSound, kFighters, kCamera};
  for (u32 n = 0; n < 2; ++n) {
    SCOPED_TRACE(n);
    const harness::Outcome o = pass(count, retries);
    EXPECT_EQ(call_targets(o), retry);
    EXPECT_EQ(o.calls[4].a[0], kR0);
    EXPECT_EQ(o.calls[4].a[1], kR1);
    EXPECT_EQ(rd32(kPass), 16u);  // the next pass is 17 again
    EXPECT_EQ(ram(kRetries)[0], retries + 1u);
    EXPECT_EQ(rd32(kPicked), 0x1234u);
    EXPECT_EQ(rd32(kCode), 3u);
    EXPECT_EQ(rd32(kHeld), 1u);
    EXPECT_EQ(o.cycles, 61u + 2);  // 2 of them 0x36F918's
    // Stands in for the advance between two passes: 17 is set back to 16, and 16 + 1 gives 17. The
    // retry byte is carried over as well, going 1, 2, 3.
    count = static_cast<i32>(rd32(kPass)) + 1;
    retries = ram(kRetries)[0];
  }
  EXPECT_EQ(retries, 3u);
  const harness::Outcome o = pass(count, retries);
  // A retry byte of 3 takes the closing branch: the question is still asked first, but nothing is
  // picked, the byte is not raised and gp-0x71CC drops to 0.
  EXPECT_EQ(call_targets(o), (std::vector<u32>{kAnswer, kCamera, kReset, kFade, kClose}));
  EXPECT_EQ(rd32(kPass), 17u);  // runs on to 18
  EXPECT_EQ(rd32(kHeld), 0u);
  EXPECT_EQ(ram(kRetries)[0], 3u);
  EXPECT_EQ(o.cycles, 50u);
}

TEST_F(Timeline, StepFiftyCallsTheFinishWhenFHolds) {
  // The finish is called when the tie count is not above the limit, or when either record's
  // counter at +0x5A has reached N. With ties 6, limit 5 and N 4, counters 4 and -1 call it, 3 and
  // 7 call it, 3 and 3 do not. The limit is signed: 0xFFFFFFFF counts as -1, so 100 ties are above
  // it.
  const struct {
    const char* what;
    u16 ties;
    u32 limit;
    u16 n;
    i16 c0, c1;
    bool calls;
    u64 cycles;
  } cases[] = {{"the tie count at the limit", 5, 5, 100, 0, 0, true, 35},
               {"N at R0's counter", 6, 5, 4, 4, -1, true, 39},
               {"N at R1's counter", 6, 5, 4, 3, 7, true, 42},
               {"none", 6, 5, 4, 3, 3, false, 37},
               {"the tie count read unsigned", 0xFFFF, 0x7FFFFFFF, 0x8000, 0, 0, true, 35},
               {"a limit below zero", 100, 0xFFFFFFFFu, 50, 0, 0, false, 37},
               {"R0's counter below zero", 6, 5, 4, -3, 3, false, 37},
               {"R1's counter below zero", 6, 5, 4, 3, -3, false, 37}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = pass(50, 1, [&k] {
      wr16(kTieCount, k.ties);
      wr32(kLimit, k.limit);
      wr16(kGoal, k.n);
      wr16(kR0 + 0x5A, static_cast<u16>(k.c0));
      wr16(kR1 + 0x5A, static_cast<u16>(k.c1));
    });
    // When no condition holds the trace must be empty, as step 50 makes no other call.
    EXPECT_EQ(call_targets(o), k.calls ? std::vector<u32>{kFinish} : std::vector<u32>{});
    if (k.calls) {
      EXPECT_EQ(o.calls[0].a[0], kR0);
      EXPECT_EQ(o.calls[0].a[1], kR1);
    }
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

TEST_F(Timeline, StepsOneHundredTenAndOneHundredThirtyFive) {
  // Step 110 makes its three calls and still returns 0, so the sequence is not over yet.
  const harness::Outcome late = pass(110, 2);
  EXPECT_EQ(call_targets(late), (std::vector<u32>{kLate, kScreen, kLast}));
  EXPECT_EQ(late.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(late.cycles, 35u);
  // Step 135 is the one for which these tests expect a result of 1. It also sets gp-0x747C, which
  // step 16 had cleared. The 0x99 shows that gp-0x71CC is left alone here.
  const harness::Outcome last = pass(135, 2, [] {
    wr32(kHeld, 0x99);
    wr16(kClosed, 0);
  });
  EXPECT_TRUE(last.calls.empty());
  EXPECT_EQ(last.ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(rd16(kClosed), 1u);
  EXPECT_EQ(rd32(kHeld), 0x99u);
  EXPECT_EQ(ram(kRetries)[0], 2u);
  EXPECT_EQ(rd32(kPass), 135u);
  EXPECT_EQ(last.cycles, 33u);
}

TEST_F(Timeline, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  // Entering past the prologue needs the frame and saved registers ready: ra at +0x40 of the
  // 0x50-byte frame, s0 at the block that holds the retry byte, s1 and s2 at the two records.
  harness::Setup s{.init =
                       [](EeContext& c) {
                         wr64(kSp + 0x40, 0x1000);  // ra in the frame
                         c.gpr[sp].lo = kSp;
                         c.gpr[gp].lo = kGp;
                         c.gpr[s0].lo = 0x43B7F8;
                         c.gpr[s1].lo = kR0;
                         c.gpr[s2].lo = kR1;
                       },
                   .max_dispatches = 100,
                   .writes = {{kPass, 4}, {kHeld, 4}, {kCode, 4}, {kPicked, 4}, {kClosed, 2}, {kRetries, 1}},
                   .frame = 0x50};
  const std::vector<u32> mine = harness::entries_in<M>({{kSteps, 0x36FB40}});
  // The expected number of entries; it has to be updated if the range gains or loses one.
  EXPECT_EQ(mine.size() - 1, 19u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<M>(mine, s)));
}

}  // namespace
