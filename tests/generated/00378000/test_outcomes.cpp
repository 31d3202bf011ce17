// The outcome codes of a side block in unit 0x378000 (compiled with the
// harness probes): the state byte +0x12C and the outcome word +0x420.
// Unit 0x37C000 (0x37FB70's answer scripted, 0x37DC98 reached by a jump) and
// every other unit are recording stubs.
#include <gtest/gtest.h>

#include <vector>

#include "generated/units/common/settings_records.h"
#include "tests/generated/common/settings_fixture.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace settings_fixture;

// Both take the block in a0 and the code in a2, but read the code differently: code 1 reaches
// 0x37DC98 as 0 from 0x37AE88 and unchanged, as 1, from 0x37AF30.
constexpr u32 kCodeToState = 0x37AE88, kCodeToOutcome = 0x37AF30;
constexpr u32 kInputMachine = 0x37FB70, kSideTest = 0x37DC98;
constexpr u32 kBlk = 0x101000;
constexpr u32 kState = kBlk + sr::kSideState, kOutcome = kBlk + sr::kSideOutcome;
// Neither 0 nor 1, the states the routines store, so an expected 0x77 proves the byte was left
// alone. kOutcomeBefore does the same for the outcome word.
constexpr u8 kStateBefore = 0x77;
constexpr u32 kOutcomeBefore = 0x55555555u;

class Outcomes : public UnitTest<0x378000> {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
  }
};

// One run of one routine. The answer matters where calls names 0x37FB70, and a2 is compared where
// 0x37DC98 is reached; the other rows hold 0 there.
struct Case {
  const char* what;
  u32 routine;
  i64 code;
  u64 answer;  // 0x37FB70's v0
  // Expected:
  u8 state;
  u32 outcome;
  std::vector<u32> calls;
  u64 a2;  // the code passed on to 0x37DC98
  u64 cycles;
};

TEST_F(Outcomes, CodesSetTheStateAndTheOutcome) {
  const Case cases[] = {
      {"1: outcome 4, state 0, on with code 0", kCodeToState, 1, 0, 0, 4, {kSideTest}, 0, 17},
      {"0: state 1, outcome 1 when 0x37FB70 answers 0", kCodeToState, 0, 0, 1, 1, {kInputMachine}, 0, 22},
      {"0: state 1, outcome kept when it answers 1", kCodeToState, 0, 1, 1, kOutcomeBefore, {kInputMachine}, 0, 20},
      {"2: outcome 2, state 0", kCodeToState, 2, 0, 0, 2, {}, 0, 20},
      {"3: nothing", kCodeToState, 3, 0, kStateBefore, kOutcomeBefore, {}, 0, 19},
      {"-1: nothing", kCodeToState, -1, 0, kStateBefore, kOutcomeBefore, {}, 0, 19},
      {"11: outcome 1, state 1", kCodeToOutcome, 11, 0, 1, 1, {}, 0, 9},
      {"12: state 0, outcome 2", kCodeToOutcome, 12, 0, 0, 2, {}, 0, 10},
      {"1: outcome 4, on with the code kept", kCodeToOutcome, 1, 0, 0, 4, {kSideTest}, 1, 10},
      {"-5: outcome 4, on with the code kept", kCodeToOutcome, -5, 0, 0, 4, {kSideTest}, static_cast<u64>(-5), 10},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(
        k.routine, marked(
                       [&k](EeContext& c) {
                         *ram(kState) = kStateBefore;
                         wr32(kOutcome, kOutcomeBefore);
                         harness::script(kInputMachine, {.v0 = k.answer, .f0 = 0, .writes = {}});
                         c.gpr[a0].lo = kBlk;
                         // A marker: it has to arrive unchanged as a1 at 0x37DC98.
                         c.gpr[a1].lo = 0x1234;
                         // The cast sign-extends, so -5 fills the register as 0xFFFFFFFFFFFFFFFB;
                         // the last case expects the full 64 bits at the jump's target.
                         c.gpr[a2].lo = static_cast<u64>(k.code);
                       },
                       {{kState, 1}, {kOutcome, 4}}, {{ram(kState), 1}, {ram(kOutcome), 4}}));
    EXPECT_EQ(*ram(kState), k.state);
    EXPECT_EQ(rd32(kOutcome), k.outcome);
    std::vector<u32> seen;
    for (const auto& c : o.calls) seen.push_back(c.target);
    // The targets are compared in call order, so an extra call fails just as a missing one does.
    EXPECT_EQ(seen, k.calls);
    for (const auto& c : o.calls) {
      EXPECT_EQ(c.a[0], kBlk);
      if (c.target == kSideTest) {
        EXPECT_EQ(c.depth, 0u);  // a jump
        EXPECT_EQ(c.a[1], 0x1234u);
        EXPECT_EQ(c.a[2], k.a2);
      }
    }
    // Where 0x37AF30 returns by itself it also leaves the outcome in v0, 1 for code 11 and 2 for
    // code 12. After the jump v0 belongs to 0x37DC98.
    if (k.routine == kCodeToOutcome && k.calls.empty()) {
      EXPECT_EQ(o.ctx.gpr[v0].lo, k.outcome);
    }
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

TEST_F(Outcomes, TheSweepAndTheWordsWithoutCode) {
  testsupport::StderrCapture quiet;
  // The sweep also starts inside the routines, past the code that loads their registers, so the
  // block is put by hand into a0, a3 and s0.
  harness::Setup s = marked(
      [](EeContext& c) {
        sweep_frame(c, 0x30);
        c.gpr[a0].lo = kBlk;
        c.gpr[a3].lo = kBlk;
        c.gpr[s0].lo = kBlk;
        c.gpr[s1].lo = 1;
        c.gpr[a2].lo = 0;
        c.gpr[v0].lo = 0;
      },
      {{kState, 1}, {kOutcome, 4}}, {});
  // Has to agree with the 0x30 given to sweep_frame above.
  s.frame = 0x30;
  const std::vector<u32> mine = harness::entries_in<kit::UnitInfo<0x378000>>({{kCodeToState, 0x37AF80}});
  // The list is one element longer than the number of entries, hence the - 1.
  EXPECT_EQ(mine.size() - 1, 3u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<kit::UnitInfo<0x378000>>(mine, s)));
  // The word between the routines, and the counters' code that only the
  // pass's jump reaches: no entry, so a dispatch there misses.
  EXPECT_TRUE(harness::no_code_at({0x37AF7C, 0x37AF80}));
}

}  // namespace
