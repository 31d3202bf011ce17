// The sequencer 0x36E198 of the paired object records in unit 0x36C000 (with
// the harness probes): one pass from each state through the game's handler
// table at 0x500420, the evaluation when state 1 ends (its routines run
// real), state 2's records and timeline (0x36F920 real), the ways of state 3
// into state 4, state 4's finish and the common exit. The handler table is
// game data: the tests write it naming the handlers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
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

constexpr u32 kSeq = 0x36E198, kSeqEnd = 0x36EA80, kTable = 0x500420, kModeBlock = 0x43B7F8;
// The handler addresses for states 0 to 6 in table order. States 5 and 6 share one address, the
// common exit, so they do no work of their own.
constexpr u32 kHandlers[7] = {0x36E1FC, 0x36E250, 0x36E3CC, 0x36E59C, 0x36E888, 0x36EA24, 0x36EA24};
// Takes the distance below gp as a positive number, so g(0x7268) is kGp - 0x7268.
constexpr u32 g(u32 off) { return kGp - off; }
constexpr u32 kState = g(0x7268), kLast = g(0x7264), kChanged = g(0x7260), kBoth = g(0x71C0), kHeld = g(0x71CC),
              kPass = g(0x71C8), kEarly = g(0x7208), kLimit = g(0x71EC), kAnswer = g(0x71FC), kRounds = g(0x74C0),
              kDone = g(0x7258), kCountdown = g(0x725C), kResetCount = g(0x71D0), kCode = g(0x7200),
              kLate = g(0x71F0), kFlags = g(0x7444), kTies = g(0x747E), kGoal = g(0x7480), kTieMode = g(0x7436),
              kSelect = g(0x7434), kCameraArg = g(0x743A), kPressed = g(0x743C), kByte7424 = g(0x7424),
              kOrder = g(0x74D8);
constexpr u32 kMode = kModeBlock, kMode07 = kModeBlock + 0x07, kMode0B = kModeBlock + 0x0B,
              kMask = kModeBlock + 0x1B, kOutcome = kModeBlock + 0x1F, kSecond = kModeBlock + 0x20,
              kThird = kModeBlock + 0x21, kPasses = kModeBlock + 0x2C;
constexpr u32 kCatalog = object_records::catalog::record(40);

// Callees outside the unit.
constexpr u32 kPick = 0x3AE440, kStartPair = 0x3D0660, kOpen = 0x3D35B8, kWin = 0x3D0C08, kFinishCall = 0x3D2B88,
              kAsk = 0x3ABCC0, kRelease = 0x376138, kCamA = 0x375468, kCamB = 0x375428, kCamC = 0x3751A0,
              kCamEnd = 0x375448, kSound = 0x3465E0, kShow = 0x3A87E8, kHide = 0x3A82C8, kClose = 0x3B5DB0,
              kClose2 = 0x3B60F0, kScore = 0x3B4DC0, kFace = 0x368748, kLoser = 0x368528, kLights = 0x366DC8,
              kPose = 0x3D7E10, kCheer = 0x3957A0, kScreen = 0x3C1620, kMusic = 0x344318, kReset4 = 0x373320,
              kSlotMask = 0x3712C0, kForwarded = 0x364698;

// The unit's own routines the sequencer calls.
constexpr u32 kEndTest = 0x36F3C8, kTidy = 0x36F8D8, kLevels = 0x36F408, kFlagHalf = 0x36F570, kOutcomes = 0x36F6B8;

// The parts of a record that a pass may store to. The spans are added up for both records, so an
// offset is entered once.
const Spans kRecordWrites = [] {
  Spans s;
  for (const u32 r : {kR0, kR1})
    s = s + Spans{{r + 0x5A, 2},  {r + 0xB4, 2},  {r + 0x127, 1}, {r + 0x140, 1}, {r + 0x160, 2}, {r + 0x16A, 2},
                  {r + 0x178, 2}, {r + 0x188, 4}, {r + 0x408, 2}, {r + 0x410, 0xAE}};
  return s;
}();
// Several spans cover neighbouring words: the 12 bytes from kState include kLast and kChanged, the
// 8 from kHeld include kPass, and the 8 from kCountdown include kDone. Inputs such as the limit,
// the goal and the mode byte are left out. kRecordWrites must stay defined above, since objects at
// this level are initialised in the order they appear.
const Spans kWrites = kRecordWrites + Spans{{kState, 12},   {kBoth, 4},      {kHeld, 8},     {kEarly, 4},
                                            {kAnswer, 4},   {kRounds, 4},    {kCountdown, 8},     {kResetCount, 4},
                                            {kCode, 4},     {kFlags, 2},     {kTies, 2},     {kPressed, 2},
                                            {g(0x71F8), 4}, {g(0x747C), 2},  {kOutcome, 3},  {kPasses, 4},
                                            {kModeBlock + 0x39, 1}};

void place_table() {
  for (u32 i = 0; i < 7; ++i) wr32(kTable + 4 * i, kHandlers[i]);
}

// Records both in play, the ratio rows inactive (levels 1), the counters far from their goals.
void base_fixture() {
  // Clears gp-0x7500 up to gp-0x71B0, which holds the sequencer's gp words listed above. The
  // nonzero starting values below must be written after this.
  std::memset(ram(g(0x7500)), 0, 0x350);
  for (const u32 r : {kR0, kR1}) {
    std::memset(ram(r), 0, 0x500);
    wr32(r + 0x40C, 1);
    // The word +0xB12C lies far beyond the 0x500 bytes just cleared, so it needs a store of its
    // own.
    wr32(r + 0xB12C, 0);
    wr32(r + 0xC0, kCatalog);
  }
  std::memset(ram(kModeBlock), 0, 0x40);
  std::memset(ram(0x440940), 0, 0xC8);
  place_table();
  // With the limit cleared to 0 against a tie count of 100, and scores of 0 against a goal of 50,
  // the finish test fails unless a case changes one of these values. The rounds of 5 likewise keep
  // state 1 from ending.
  wr32(kRounds, 5);
  wr16(kTies, 100);
  wr16(kGoal, 50);
}

struct Pass {
  harness::Outcome o;
  u64 own = 0;  // what the sequencer's own code charged
};

class Sequencer : public UnitTest<0x36C000, 0x344000, 0x364000, 0x368000, 0x370000, 0x374000, 0x394000, 0x3A8000,
                                  0x3AC000, 0x3B4000, 0x3C0000, 0x3D0000, 0x3D4000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
  // Builds one pass from a given state. The case's own changes run last, after the base fixture
  // and the state word, so they can override either of them.
  static harness::Setup setup(u32 state, std::function<void()> more) {
    return {.init = from_marked([=](EeContext& c) {
              pair_registers(c);
              base_fixture();
              wr32(kState, state);
              if (more) more();
            }),
            .memory = {{ram(kR0), 0x500}, {ram(kR1), 0x500}, {ram(kModeBlock), 0x40}, {ram(g(0x7500)), 0x350}},
            .writes = kWrites};
  }
  // One pass in the three modes; the plain run's outcome, then its own charges.
  static Pass pass(u32 state, std::function<void()> more = {}) {
    // The setup is used for two measurements, so the case's function must give the same memory
    // whenever it is called. Checks on guest memory after pass() see what the later measurement
    // left, while p.o comes from the first one.
    const harness::Setup s = setup(state, more);
    Pass p{harness::checked_run(kSeq, s)};
    p.own = harness::own_cycles(kSeq, kSeq, kSeqEnd, s).own;
    return p;
  }
};

// The routine starts of the unit reached in a run, in order, among `starts`.
std::vector<u32> reached(std::initializer_list<u32> starts) {
  // Repeats are kept, so a routine entered twice appears twice; the tests rely on this to count
  // calls inside the unit, which the stubs do not record.
  std::vector<u32> r;
  for (const u32 a : harness::probes())
    if (std::find(starts.begin(), starts.end(), a) != starts.end()) r.push_back(a);
  return r;
}

std::vector<u32> joined(std::initializer_list<std::vector<u32>> parts) {
  std::vector<u32> v;
  for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
  return v;
}

// State 3 begins with these calls whichever way it takes afterwards.
const std::vector<u32> kStateThreeHead = {kRelease, kRelease, kSound, kShow};
const std::vector<u32> kWayP = {kScreen, kSound, kMusic, kHide, kHide};
// Ways Q0 and Q1 both run ahead of way P and never replace it. They differ in the second and third
// call: Q0 makes one call to 0x368528 and one to 0x3B60F0, Q1 calls 0x368748 twice, once for each
// order of the records.
const std::vector<u32> kWayQ0 = {kClose, kLoser, kClose2, kLights, kPose};
const std::vector<u32> kWayQ1 = {kClose, kFace, kFace, kLights, kPose};
// The calls state 2 makes once its timeline is done, before it goes on to state 3 or, in mode 9,
// to state 5.
const std::vector<u32> kClosing = {kRelease, kRelease, kCamA, kCamB, kCamC};
const std::vector<u32> kWayZ = {kCamEnd, kCamB};

// ---- the exit alone ------------------------------------------------------------------------------

TEST_F(Sequencer, StatesWithoutAHandlerRunTheExitOnly) {
  // The both column is 1 when the two +0xB12C words are nonzero, each tested by itself: 7 and
  // 0x80000000 share no bit and still give 1. The changed column compares the state with the last
  // one. The pass counter moves for states of 2 or above read as signed, so 0xFFFFFFFF and
  // 0x80000000 leave it at 41.
  const struct {
    u32 state, last, w0, w1;
    bool counted;  // state 2 or above, signed
    u64 both, changed, own;
  } cases[] = {
      {5, 5, 0, 0, true, 0, 0, 44},          {6, 5, 1, 1, true, 1, 1, 46},
      {7, 7, 1, 0, true, 0, 0, 41},          {0x7FFFFFFFu, 0, 0, 1, true, 0, 1, 39},
      {0xFFFFFFFFu, 0xFFFFFFFFu, 7, 0x80000000u, false, 1, 0, 38},
      {0x80000000u, 4, 0, 0, false, 0, 1, 36},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.state);
    const Pass p = pass(k.state, [&k] {
      wr32(kLast, k.last);
      // A leftover value of 9 shows that the exit clears this word whatever the state is.
      wr32(kHeld, 9);
      wr32(kPass, 41);
      wr32(kR0 + 0xB12C, k.w0);
      wr32(kR1 + 0xB12C, k.w1);
    });
    EXPECT_TRUE(p.o.calls.empty());
    EXPECT_EQ(rd32(kState), k.state);
    EXPECT_EQ(rd32(kLast), k.state);
    EXPECT_EQ(rd32(kChanged), k.changed);
    EXPECT_EQ(p.o.ctx.gpr[v0].lo, k.changed);
    EXPECT_EQ(rd32(kBoth), k.both);
    EXPECT_EQ(rd32(kHeld), 0u);
    EXPECT_EQ(rd32(kPass), k.counted ? 42u : 41u);
    EXPECT_EQ(p.own, k.own);
    // No callee is reached, so the whole run costs exactly what the sequencer itself charges.
    EXPECT_EQ(p.o.cycles, k.own);
    EXPECT_EQ(p.o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(p.o.ctx, {v0, v1, a0, a1, a2, sp, gp, ra}));
  }
}

// A table word that names no entry of the unit leaves through the dispatcher.
TEST_F(Sequencer, AHandlerWordWithoutAnEntryIsAMiss) {
  // Slot 2 of the table is made to point 4 bytes past state 2's real handler 0x36E3CC, into the
  // middle of its code, where no entry exists.
  const harness::Setup s = setup(2, [] { wr32(kTable + 8, 0x36E3D0); });
  EXPECT_TRUE(halts_missing(kSeq, s, 0x36E3D0));
}

// ---- state 0 -----------------------------------------------------------------------------------

TEST_F(Sequencer, StateZeroWaitsItsPassesThenEnablesBothInputBlocks) {
  // The pass adds 1 first and then compares as signed. The state moves when the new count exceeds
  // 90, or 150 when the limit word is 1: 89 becomes 90 and waits, 90 becomes 91 and moves.
  // 0x7FFFFFFF wraps to a negative count and waits as well.
  const struct {
    u32 limit, before;
    bool moves;
    u64 own;
  } cases[] = {{0, 89, false, 53}, {0, 90, true, 58},   {1, 149, false, 54}, {1, 150, true, 59},
               {2, 90, true, 58},  {1, 90, false, 54},  {0, 0xFFFFFFFFu, false, 53},
               {0, 0x7FFFFFFFu, false, 53}, {1, 0x7FFFFFFFu, false, 54}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.limit << " " << k.before);
    const Pass p = pass(0, [&k] {
      wr32(kLimit, k.limit);
      wr32(kEarly, k.before);
      wr32(kLast, 0);
      wr32(kPass, 7);
    });
    EXPECT_TRUE(p.o.calls.empty());
    EXPECT_EQ(rd32(kEarly), k.before + 1);
    EXPECT_EQ(rd32(kState), k.moves ? 1u : 0u);
    // The exit runs in the same pass and copies the new state to the last one, while v0 reports
    // the change.
    EXPECT_EQ(rd32(kLast), k.moves ? 1u : 0u);
    EXPECT_EQ(p.o.ctx.gpr[v0].lo, k.moves ? 1u : 0u);
    EXPECT_EQ(rd32(kPass), 7u);
    for (const u32 r : {kR0, kR1}) {
      EXPECT_EQ(rd32(r + 0x410), k.moves ? 1u : 0u);
      EXPECT_EQ(rd32(r + 0x414), k.moves ? 1u : 0u);
    }
    // The unit's routine 0x36C490 is entered once for each record when the state moves, and not at
    // all while it waits.
    EXPECT_EQ(reached({0x36C490}).size(), k.moves ? 2u : 0u);
    EXPECT_EQ(p.own, k.own);
  }
}

// ---- state 1 -----------------------------------------------------------------------------------

TEST_F(Sequencer, StateOneCountsWhileTheEndTestAnswersZero) {
  // The pass total is raised by 1 and then capped at 0x57E3F with an unsigned compare: 0xFFFFFFFF
  // wraps to 0 and stays there, while 0x80000000 becomes 0x80000001 and is cut to the cap. A byte
  // +0x0B of 5 freezes the rounds but not this total.
  const struct {
    u8 byte0b;
    u32 passes, after;
    u64 own;
  } cases[] = {{0, 7, 8, 65},          {5, 7, 8, 62},           {4, 0x57E3E, 0x57E3F, 65},
               {0, 0x57E3F, 0x57E3F, 65}, {0, 0xFFFFFFFFu, 0, 65}, {0, 0x80000000u, 0x57E3F, 65}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << int{k.byte0b} << " " << std::hex << k.passes);
    const Pass p = pass(1, [&k] {
      ram(kMode0B)[0] = k.byte0b;
      wr32(kPasses, k.passes);
      wr32(kEarly, 300);
      wr32(kLast, 1);
      // A stale answer is planted to show that the end test's 0 is stored on this path too.
      wr32(kAnswer, 9);
    });
    EXPECT_TRUE(p.o.calls.empty());
    EXPECT_EQ(reached({kEndTest, kTidy}), (std::vector<u32>{kEndTest}));
    EXPECT_EQ(rd32(kAnswer), 0u);
    EXPECT_EQ(rd32(kEarly), 301u);
    EXPECT_EQ(rd32(kRounds), k.byte0b == 5 ? 5u : 4u);
    EXPECT_EQ(rd32(kPasses), k.after);
    EXPECT_EQ(rd32(kState), 1u);
    EXPECT_EQ(rd32(kChanged), 0u);
    EXPECT_EQ(p.own, k.own);
  }
}

// The end test answers 1: the evaluation runs in order, then the two callees and state 2.
TEST_F(Sequencer, StateOneEndsWithTheEvaluationInOrder) {
  // Bit 0 of the flags records that the rounds ran out, and the countdown differs with it: 0x5A
  // with the bit and 0xF0 when R0 is out instead. Bit 5 is set in both cases.
  const struct {
    const char* what;
    u32 rounds, out0;
    u16 flags;
    u32 countdown;
  } cases[] = {{"the rounds run out", 0, 1, 0x21, 0x5A}, {"R0 is out", 5, 0, 0x20, 0xF0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const Pass p = pass(1, [&k] {
      wr32(kRounds, k.rounds);
      wr32(kR0 + 0x40C, k.out0);
      wr32(kDone, 3);
      wr32(kPasses, 20);
    });
    // The routine 0x36F8D8 is entered twice in a row, ahead of the three evaluation routines, so
    // the expected list names it twice.
    EXPECT_EQ(reached({kEndTest, kTidy, kLevels, kFlagHalf, kOutcomes}),
              (std::vector<u32>{kEndTest, kTidy, kTidy, kLevels, kFlagHalf, kOutcomes}));
    ASSERT_EQ(call_targets(p.o), (std::vector<u32>{kPick, kStartPair, kOpen}));
    EXPECT_EQ(p.o.calls[0].a[0], kModeBlock);
    EXPECT_EQ(p.o.calls[1].a[0], kR0);
    EXPECT_EQ(p.o.calls[1].a[1], kR1);
    EXPECT_EQ(rd32(kState), 2u);
    EXPECT_EQ(rd32(kAnswer), 1u);
    EXPECT_EQ(rd16(kFlags), k.flags);
    EXPECT_EQ(rd16(kR0 + 0x408), 1u);
    EXPECT_EQ(rd32(kCountdown), k.countdown);
    EXPECT_EQ(rd32(kDone), 0u);
    // The pass total stays at 20: the pass that ends state 1 does not count itself.
    EXPECT_EQ(rd32(kPasses), 20u);
    EXPECT_EQ(rd32(kLast), 2u);
    EXPECT_EQ(p.o.ctx.gpr[v0].lo, 1u);
    EXPECT_EQ(rd16(kPressed), 0u);
  }
}

// The halfword gp-0x743C after a finished state 1, as the description decides it (bit numbers modulo 32).
bool pressed(u8 outcome, u8 m, u8 mask, u8 second, u8 third, u8 b7424) {
  // A model of the decision, kept apart from the routine under test. An outcome of 0 blocks both
  // ways of setting the halfword.
  if (outcome == 0) return false;
  const bool listed = m <= 8 && m != 2 && m != 3;
  // The first way covers modes 0, 1 and 4 to 8 and tests the mask bit named by the third byte. The
  // number is taken modulo 32: 33 names bit 1, so a mask of 0x02 matches.
  if (listed && ((mask >> (third % 32)) & 1)) return true;
  // The second way needs the byte gp-0x7424 to be 7 and mode 0 or 5, and uses the second byte as
  // its bit number. A bit number of 8 misses the mask 0x01, since an 8-bit mask has nothing at
  // bits 8 to 31.
  return b7424 == 7 && (m == 0 || m == 5) && ((mask >> (second % 32)) & 1);
}

TEST_F(Sequencer, StateOneSetsThePressHalfwordFromTheModeBlockBits) {
  const struct {
    u8 outcome, m, mask, second, third, b7424;
  } cases[] = {
      {1, 0, 0x01, 0, 0, 0},    {0, 0, 0xFF, 0, 0, 7},     {2, 2, 0xFF, 1, 1, 0},   {2, 3, 0xFF, 1, 1, 7},
      {1, 8, 0x80, 1, 7, 0},    {1, 9, 0xFF, 0, 0, 7},     {1, 4, 0x02, 0, 33, 0},  {1, 4, 0x02, 0, 1, 0},
      {1, 1, 0x04, 2, 1, 7},    {1, 5, 0x04, 2, 1, 7},     {1, 0, 0x04, 34, 1, 7},  {1, 5, 0x04, 2, 1, 6},
      {3, 6, 0x40, 0, 6, 0},    {1, 7, 0x00, 0, 0, 7},     {1, 0, 0x01, 8, 8, 7},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << int{k.outcome} << " m " << int{k.m} << " mask " << int{k.mask} << " "
                                    << int{k.second} << " " << int{k.third} << " " << int{k.b7424});
    const Pass p = pass(1, [&k] {
      // Rounds of 0 make the end test answer 1 at once, so the press decision is reached in this
      // single pass.
      wr32(kRounds, 0);
      // The limit stays 0 here, so the finish test fails and the evaluation leaves the outcome
      // bytes as the case wrote them.
      ram(kOutcome)[0] = k.outcome;
      ram(kMode)[0] = k.m;
      ram(kMask)[0] = k.mask;
      ram(kSecond)[0] = k.second;
      ram(kThird)[0] = k.third;
      ram(kByte7424)[0] = k.b7424;
      wr16(kPressed, 0);
    });
    EXPECT_EQ(rd16(kPressed), pressed(k.outcome, k.m, k.mask, k.second, k.third, k.b7424) ? 1u : 0u);
    EXPECT_EQ(rd32(kState), 2u);
  }
}

// With the finish test holding, 0x36F860 writes the outcome bytes the press decision then reads.
TEST_F(Sequencer, StateOnePressesFromTheOutcomeTheEvaluationWrote) {
  // The tie mode decides which of the two bytes becomes 1. Mode 0 then tests the third byte's bit:
  // with tie mode 1 the third byte is 0, so the mask 0x01 matches and 0x02 does not. The second
  // byte cannot help, because gp-0x7424 is 0 here.
  const struct {
    u16 tie_mode;
    u8 mask;
    u8 second, third;  // as 0x36F860 stores them on equal counters
    bool pressed;
  } cases[] = {{1, 0x01, 1, 0, true}, {1, 0x02, 1, 0, false}, {0, 0x02, 0, 1, true}, {0, 0x01, 0, 1, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.tie_mode << " " << int{k.mask});
    pass(1, [&k] {
      wr32(kRounds, 0);
      wr32(kLimit, 100);  // the tie count (100 - 1) is at most the limit
      wr16(kTieMode, k.tie_mode);
      ram(kMask)[0] = k.mask;
      wr16(kPressed, 0);
    });
    EXPECT_EQ(ram(kOutcome)[0], 3u);
    EXPECT_EQ(ram(kSecond)[0], k.second);
    EXPECT_EQ(ram(kThird)[0], k.third);
    EXPECT_EQ(rd16(kPressed), k.pressed ? 1u : 0u);
  }
}

// ---- state 2 -----------------------------------------------------------------------------------

// The first step over each record: the reset 0x36C480 (its +0x4B4 back to 0x200), nothing, or the three stores.
TEST_F(Sequencer, StateTwoStepsEachRecordsInputBlock) {
  // Names the three results a record's step can have, so that each case checks what was stored as
  // well as what was left alone.
  enum What { reset, nothing, stores };
  // A record out of play is reset. In play with +0x418 at 0, the step does nothing or makes the
  // stores according to flag bit 0. With +0x418 at 1 it makes the stores only if bit 2 of +0xCC is
  // set and +0xB4 is above zero as a signed number. The word 0xFFFFFFFB has every bit but that one
  // and is reset, as are the +0xB4 values 0 and -1.
  const struct {
    u32 in, flag418, cc;
    i16 b4;
    bool bit0;
    What what;
  } cases[] = {{0, 1, 4, 1, true, reset},      {1, 0, 4, 1, false, nothing}, {1, 0, 4, 1, true, stores},
               {1, 1, 4, 1, false, stores},    {1, 1, 0, 1, true, reset},     {1, 1, 4, 0, true, reset},
               {1, 1, 4, -1, true, reset},     {1, 1, 0xFFFFFFFBu, 1, true, reset}};
  for (const auto& k : cases) {
    for (const u32 r : {kR0, kR1}) {
      SCOPED_TRACE(testing::Message() << (r == kR0 ? "R0 " : "R1 ") << k.in << " " << k.flag418 << " " << k.cc
                                      << " " << k.b4 << " " << k.bit0);
      const u32 other = r == kR0 ? kR1 : kR0;
      const Pass p = pass(2, [&k, r, other] {
        // 0x40 is neither bit 0 nor one of bits 1 to 4, so it clears the tested bit without
        // choosing another timeline. The count goes from 10 to 11, well before the timeline acts.
        wr16(kFlags, k.bit0 ? 1 : 0x40);
        wr32(kPass, 10);
        for (const u32 x : {kR0, kR1}) {
          // The seeds differ from what the reset and the three stores write, so a step that does
          // nothing can be told from either of them.
          wr16(x + 0x4B4, 0x1234);
          wr16(x + 0x160, 0x77);
          wr32(x + 0x420, 2);
          wr16(x + 0x430, 0x55);
        }
        wr32(r + 0x40C, k.in);
        wr32(r + 0x418, k.flag418);
        wr32(r + 0xCC, k.cc);
        wr16(r + 0xB4, static_cast<u16>(k.b4));
        // The other record gets a fixed setup, which shows that the step of one record does not
        // depend on the fields of its neighbour.
        wr32(other + 0x418, 0);
        wr32(other + 0xCC, 0);
      });
      EXPECT_EQ(rd16(r + 0x4B4), k.what == reset ? 0x200u : 0x1234u);
      EXPECT_EQ(rd16(r + 0x160), k.what == stores ? 0u : 0x77u);
      EXPECT_EQ(rd32(r + 0x420), k.what == stores ? 4u : 2u);
      EXPECT_EQ(rd16(r + 0x430), k.what == stores ? 0x1000u : 0x55u);
      // The other record: in play, +0xCC clear; reset unless bit 0 is clear and +0x418 is 0.
      EXPECT_EQ(rd16(other + 0x4B4), k.bit0 ? 0x200u : 0x1234u);
      EXPECT_TRUE(p.o.calls.empty());
      EXPECT_EQ(rd32(kState), 2u);
      EXPECT_EQ(rd32(kPass), 11u);
    }
  }
}

// The timeline of the pass counter: the count after the entry's +1 selects the test.
TEST_F(Sequencer, StateTwoTimelineOnEachBranch) {
  // Three timelines are covered. With flag bit 0 the state ends at 160, and a count of 600 does
  // not end it. With bits 1 to 4 it ends from 135, or from 120 when gp-0x7434 is set and 0x3ABCC0
  // answers 0. With none of these bits it ends at 600. The counts are signed, so 0x80000000 ends
  // nothing.
  const struct {
    const char* what;
    u16 flags, select;
    u32 count;  // after the pass's +1
    u64 asked;  // 0x3ABCC0's answer
    bool f;     // the finish test holds
    std::vector<u32> calls;
    bool done;
  } cases[] = {
      {"bit 0 at 160", 1, 0, 160, 0, false, {kWin, kForwarded}, true},
      {"bit 0 at 50 with F", 1, 0, 50, 0, true, {kFinishCall}, false},
      {"bit 0 at 50 without F", 1, 0, 50, 0, false, {}, false},
      {"bit 0 at 120", 1, 0, 120, 0, true, {}, false},
      {"bit 0 at 600", 1, 0, 600, 0, true, {}, false},
      {"no bits at 599", 0, 0, 599, 0, true, {}, false},
      {"no bits at 600", 0, 0, 600, 0, true, {}, true},
      {"no bits at 160", 0, 0, 160, 0, true, {}, false},
      {"bits 1-4, the timeline at 135", 0x10, 0, 135, 0, true, {}, true},
      {"bits 1-4, the timeline at 120", 0x02, 0, 120, 0, true, {}, false},
      {"bits 1-4, asked 0 at 119", 0x04, 3, 119, 0, true, {kAsk}, false},
      {"bits 1-4, asked 0 at 120", 0x04, 3, 120, 0, true, {kAsk}, true},
      {"bits 1-4, asked 1 at 120", 0x08, 3, 120, 1, true, {kAsk}, false},
      {"bits 1-4, asked 1 at 135", 0x08, 3, 135, 1, true, {kAsk}, true},
      {"bits 1-4, asked 0 at 600", 0x1E, 1, 600, 0, true, {kAsk}, true},
      {"no bits below zero", 0, 0, 0x80000000u, 0, true, {}, false},
      {"bits 1-4, asked 1 below zero", 0x08, 3, 0x80000000u, 1, true, {kAsk}, false},
      {"bits 1-4, asked 0 below zero", 0x04, 3, 0x80000000u, 0, true, {kAsk}, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::script(kAsk, {.v0 = k.asked});
    const Pass p = pass(2, [&k] {
      // With +0x418 set and +0xCC clear, both records take the reset branch whatever flag bit 0
      // is, so the record step stays the same across the cases.
      for (const u32 r : {kR0, kR1}) wr32(r + 0x418, 1);
      wr16(kFlags, k.flags);
      wr16(kSelect, k.select);
      // The pass adds 1 before it looks at the timeline, so the value stored is one less. For
      // 0x80000000 that is 0x7FFFFFFF, and the counter overflows to a negative number within the
      // pass.
      wr32(kPass, k.count - 1);
      wr16(kCameraArg, 0x8123);
      // A limit of 100 meets the fixture's tie count of 100, which makes the finish test hold; a
      // limit of 0 makes it fail.
      wr32(kLimit, k.f ? 100 : 0);
      wr32(kCountdown, 300);
      wr32(kLast, 2);
    });
    const std::vector<u32> t = call_targets(p.o);
    // An unfinished timeline stays in state 2 with the raised count, even when the call to
    // 0x3D2B88 or 0x3ABCC0 was made on the way.
    if (!k.done) {
      EXPECT_EQ(t, k.calls);
      EXPECT_EQ(rd32(kState), 2u);
      EXPECT_EQ(rd32(kDone), 0u);
      EXPECT_EQ(rd32(kPass), k.count);
      EXPECT_EQ(p.o.ctx.gpr[v0].lo, 0u);
      continue;
    }
    // Done: the closing calls, state 3 and on into state 4 in the same pass (mode 0: way Q0 with neither
    // leader, then way P; state 4 asks 0x3712C0, whose stub answers 0).
    const std::vector<u32> want = joined({k.calls, kClosing, kStateThreeHead, kWayQ0, kWayP, {kSlotMask}});
    EXPECT_EQ(t, want);
    const size_t c = k.calls.size();
    // The argument checks index the recorded calls, so they are skipped when the lengths differ,
    // as the failed comparison above does not stop the test.
    if (t.size() == want.size()) {
      EXPECT_EQ(p.o.calls[c].a[0], kR0);
      EXPECT_EQ(p.o.calls[c + 1].a[0], kR1);
      // The halfword gp-0x743A is passed without sign extension, so 0x8123 does not turn negative.
      EXPECT_EQ(p.o.calls[c + 4].a[0], 0x8123u);
    }
    EXPECT_EQ(rd32(kState), 4u);
    EXPECT_EQ(rd32(kLast), 4u);
    EXPECT_EQ(p.o.ctx.gpr[v0].lo, 1u);
    EXPECT_EQ(rd32(kPass), 0u);
    // State 3 loads the countdown with 300, and state 4 takes 1 off in the same pass.
    EXPECT_EQ(rd32(kCountdown), 299u);
    for (const u32 r : {kR0, kR1}) EXPECT_EQ(rd16(r + 0x4B4), 0x200u);
  }
}

// The finish test F of states 2 and 3: gp-0x71EC at or above the tie count, or either record's score
// +0x5A at or above the goal. Halfwords and words with the top bit set where a signed and an unsigned
// reading disagree.
struct FinishCase {
  const char* what;
  u32 limit;
  u16 ties, goal, s0, s1;
  bool f;
};
// The limit and the scores are read as signed, the tie count and the goal as unsigned. Ties of
// 0x8000 are 32768, so a limit of 1 does not reach them; a limit of 0xFFFFFFFF is -1 and falls
// short of 100; a score of 0x8005 is negative and stays below the goal of 50. Reading any of these
// the other way would make the test hold.
constexpr FinishCase kFinishCases[] = {
    {"the limit at the ties", 100, 100, 50, 0, 0, true},
    {"the limit below the ties", 99, 100, 50, 0, 0, false},
    {"ties with the top bit", 1, 0x8000, 50, 0, 0, false},
    {"a limit with the top bit", 0xFFFFFFFFu, 100, 50, 0, 0, false},
    {"a goal with the top bit", 0, 100, 0x8000, 5, 7, false},
    {"R0 below zero", 0, 100, 50, 0x8005, 7, false},
    {"R1 below zero", 0, 100, 50, 5, 0x8005, false},
    {"R0 at the goal", 0, 100, 50, 50, 0, true},
    {"R1 at the goal", 0, 100, 50, 49, 50, true},
    {"both just below", 0, 100, 50, 49, 49, false},
};

void place_finish(const FinishCase& k) {
  wr32(kLimit, k.limit);
  wr16(kTies, k.ties);
  wr16(kGoal, k.goal);
  wr16(kR0 + 0x5A, k.s0);
  wr16(kR1 + 0x5A, k.s1);
}

TEST_F(Sequencer, StateTwoFinishTestAtFifty) {
  for (const FinishCase& k : kFinishCases) {
    SCOPED_TRACE(k.what);
    const Pass p = pass(2, [&k] {
      for (const u32 r : {kR0, kR1}) wr32(r + 0x418, 1);
      wr16(kFlags, 1);
      // The pass raises this to 50, the count at which flag bit 0 makes the routine look at the
      // finish test.
      wr32(kPass, 49);
      wr32(kLast, 2);
      place_finish(k);
    });
    EXPECT_EQ(call_targets(p.o), k.f ? std::vector<u32>{kFinishCall} : std::vector<u32>{});
    if (k.f && p.o.calls.size() == 1) {
      EXPECT_EQ(p.o.calls[0].a[0], kR0);
      EXPECT_EQ(p.o.calls[0].a[1], kR1);
    }
    // The call at 50 is a side step: the state goes on unchanged until its count reaches 160.
    EXPECT_EQ(rd32(kState), 2u);
    EXPECT_EQ(rd32(kDone), 0u);
    EXPECT_EQ(rd32(kPass), 50u);
    EXPECT_EQ(p.o.ctx.gpr[v0].lo, 0u);
  }
}

// Mode 3 with flag bit 5 closes by way Q1 when F holds, else by way P alone.
TEST_F(Sequencer, StateThreeWithBitFiveTakesItsWayFromTheFinishTest) {
  for (const FinishCase& k : kFinishCases) {
    SCOPED_TRACE(k.what);
    const Pass p = pass(3, [&k] {
      ram(kMode)[0] = 3;
      ram(kOutcome)[0] = 1;
      ram(kSecond)[0] = 1;
      wr16(kFlags, 0x20);
      wr16(kTieMode, 1);
      // 0x99 is a marker for a code left alone. Neither record leads here, as both +0xB4 halfwords
      // are 0, so not even way Q1 writes a code.
      wr32(kCode, 0x99);
      wr32(kPass, 40);
      wr32(kLast, 2);
      place_finish(k);
    });
    const std::vector<u32> want =
        joined({kStateThreeHead, k.f ? kWayQ1 : std::vector<u32>{}, kWayP, {kSlotMask}});
    EXPECT_EQ(call_targets(p.o), want);
    // The byte +0x127 is set in both records when way Q1 runs, and stays clear when way P runs
    // alone.
    for (const u32 r : {kR0, kR1}) EXPECT_EQ(ram(r + 0x127)[0], k.f ? 1u : 0u);
    EXPECT_EQ(rd32(kCode), 0x99u);
    EXPECT_EQ(rd32(kState), 4u);
  }
}

TEST_F(Sequencer, StateTwoCharges) {
  // Bit 0 clear, no bits 1-4, at 599: the records' steps, the limit test, the exit.
  const Pass p = pass(2, [] {
    for (const u32 r : {kR0, kR1}) wr32(r + 0x418, 1);
    // The pass raises this to 599, one short of the limit of 600, so the charge covers a full pass
    // without the closing calls.
    wr32(kPass, 598);
  });
  EXPECT_TRUE(p.o.calls.empty());
  // Entry 24; the loop's set-up 5 and 19 a record; the flag tests 4 + 3, the limit 2 + 2, the done test 3;
  // the exit 20.
  EXPECT_EQ(p.own, 101u);
}

// In mode 9 the end of state 2 goes straight to state 5, with 0x375448 called after the usual
// closing calls. States 3 and 4 are passed over, so none of their calls may appear.
TEST_F(Sequencer, ModeNineEndsStateTwoInStateFive) {
  const Pass p = pass(2, [] {
    ram(kMode)[0] = 9;
    wr16(kFlags, 0);
    wr32(kPass, 599);
    wr32(kLast, 2);
  });
  EXPECT_EQ(call_targets(p.o), joined({kClosing, {kCamEnd}}));
  EXPECT_EQ(rd32(kState), 5u);
  EXPECT_EQ(rd32(kLast), 5u);
  EXPECT_EQ(rd32(kChanged), 1u);
  EXPECT_EQ(rd32(kResetCount), 0u);  // state 3 never ran
  EXPECT_EQ(p.o.ctx.gpr[v0].lo, 1u);
}

// ---- state 3 -----------------------------------------------------------------------------------

TEST_F(Sequencer, StateThreeTakesItsWayAndRunsOnIntoStateFour) {
  enum Way { P, Q0, Q1 };
  // With flag bit 5, modes 1, 2 and 6 take way P alone, as does a failed finish test, while mode 3
  // with the test holding takes Q1. Mode 9 takes P as well. Without the bit, Q1 needs an outcome,
  // the finish test, a clear byte +0x07, a mode other than 2, and either tie mode 1 with second
  // byte 1 or tie mode 2 with second byte 0. The remaining cases take Q0.
  const struct {
    const char* what;
    u8 m, outcome, byte07, second;
    u16 flags, tie_mode;
    bool f;
    i16 b0, b1;
    Way way;
    u32 code;  // gp-0x7200 after (0x99 = left alone)
  } cases[] = {
      {"mode 9", 9, 1, 0, 1, 0, 1, true, 0, 0, P, 0x99},
      {"mode 1 with bit 5", 1, 1, 0, 1, 0x20, 1, true, 0, 0, P, 0x99},
      {"mode 2 with bit 5", 2, 1, 0, 1, 0x20, 1, true, 0, 0, P, 0x99},
      {"mode 6 with bit 5", 6, 1, 0, 1, 0x20, 1, true, 0, 0, P, 0x99},
      {"no F with bit 5", 3, 1, 0, 1, 0x20, 1, false, 0, 0, P, 0x99},
      {"mode 3 with bit 5 and F", 3, 1, 0, 1, 0x20, 1, true, 0, 0, Q1, 0x99},
      {"no outcome", 0, 0, 0, 1, 0, 1, true, 1, 0, Q0, 0xE},
      {"no F", 0, 1, 0, 1, 0, 1, false, 0, 1, Q0, 0xF},
      {"byte +7 set", 0, 1, 1, 1, 0, 1, true, 0, 0, Q0, 0x99},
      {"tie mode 1, second 1", 0, 1, 0, 1, 0, 1, true, 1, 0, Q1, 0x12},
      {"tie mode 2, second 0", 0, 2, 0, 0, 0, 2, true, 0, 1, Q1, 0x11},
      {"tie mode 2, second 0, both leaders", 4, 2, 0, 0, 0, 2, true, 1, 1, Q1, 0x12},
      {"tie mode 1, second 0", 0, 1, 0, 0, 0, 1, true, 0, 0, Q0, 0x99},
      {"tie mode 2, second 1", 0, 1, 0, 1, 0, 2, true, 0, 0, Q0, 0x99},
      {"tie mode 3", 0, 1, 0, 1, 0, 3, true, 0, 0, Q0, 0x99},
      {"mode 2 with a match", 2, 1, 0, 1, 0, 1, true, 0, 0, Q0, 0x99},
      {"tie mode 1, second 1, R0 behind", 0, 1, 0, 1, 0, 1, true, -5, 2, Q1, 0x11},
      {"tie mode 1, second 1, both behind", 0, 1, 0, 1, 0, 1, true, -5, -3, Q1, 0x99},
      {"no outcome, R0 behind", 0, 0, 0, 1, 0, 1, true, -4, 3, Q0, 0xF},
      {"no outcome, both behind", 0, 0, 0, 1, 0, 1, true, -4, -3, Q0, 0x99},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const Pass p = pass(3, [&k] {
      ram(kMode)[0] = k.m;
      ram(kOutcome)[0] = k.outcome;
      ram(kMode07)[0] = k.byte07;
      ram(kSecond)[0] = k.second;
      wr16(kFlags, k.flags);
      wr16(kTieMode, k.tie_mode);
      wr32(kLimit, k.f ? 100 : 0);
      // A record leads when its +0xB4 is above zero as a signed number, and R0 is tested first.
      // Way Q0 then writes 0xE for R0 or 0xF for R1, way Q1 0x12 or 0x11. With -5 and 2 in way Q1
      // the code is 0x11; with 1 and 1 it is 0x12; with no leader the 0x99 stays.
      wr16(kR0 + 0xB4, static_cast<u16>(k.b0));
      wr16(kR1 + 0xB4, static_cast<u16>(k.b1));
      wr16(kOrder, 0xFFFF);
      wr32(kCode, 0x99);
      wr32(kPass, 40);
      wr32(kDone, 1);
      wr32(kCountdown, 5);
      wr32(kLast, 2);
      for (const u32 r : {kR0, kR1}) wr16(r + 0x16A, 0x3333);
    });
    std::vector<u32> way = k.way == P ? std::vector<u32>{} : k.way == Q0 ? kWayQ0 : kWayQ1;
    // The calls to 0x373320 and 0x3B4DC0 are made when a leader was found, and way Q1 adds
    // 0x3957A0. A changed code is the sign of this, so the expected list is extended on the same
    // condition.
    if (k.code != 0x99) way = joined({way, k.way == Q1 ? std::vector<u32>{kReset4, kScore, kCheer}
                                                        : std::vector<u32>{kReset4, kScore}});
    // State 4 runs on the codes way P leaves: the countdown 300 - 1, and the pass count of 0 asks 0x3712C0
    // (its stub answers 0).
    const std::vector<u32> want = joined({kStateThreeHead, way, kWayP, {kSlotMask}});
    const std::vector<u32> t = call_targets(p.o);
    EXPECT_EQ(t, want);
    if (t == want) {
      // Points at the first call of the way, just behind the four opening calls. For Q0 and Q1 the
      // indices 0 to 4 are the way's fixed calls, and 5 to 7 are those made for a leader.
      const harness::StubCall* c = &p.o.calls[kStateThreeHead.size()];
      if (k.way == Q1) {
        // The third argument is reversed between the two ways: Q1 passes 1 to its first call and 0
        // to its fifth, Q0 passes 0 and then 1.
        EXPECT_EQ(c[0].a[2], 1u);
        EXPECT_EQ(c[1].a[0], kR0);
        EXPECT_EQ(c[1].a[1], kR1);
        EXPECT_EQ(c[2].a[0], kR1);
        EXPECT_EQ(c[2].a[1], kR0);
        EXPECT_EQ(c[4].a[2], 0u);
        if (k.code != 0x99) {
          // The leader goes first: R0 for code 0x12, R1 for 0x11.
          EXPECT_EQ(c[7].a[0], k.code == 0x12 ? kR1 : kR0);
          EXPECT_EQ(c[7].a[1], k.code == 0x12 ? kR0 : kR1);
          EXPECT_EQ(c[7].a[2], 1u);
        }
      }
      if (k.way == Q0) {
        EXPECT_EQ(c[0].a[2], 0u);
        // R0 comes first only when it leads. With no leader at all the call still happens, with R1
        // first and R0 second.
        EXPECT_EQ(c[1].a[0], k.b0 > 0 ? kR0 : kR1);
        EXPECT_EQ(c[1].a[1], k.b0 > 0 ? kR1 : kR0);
        EXPECT_EQ(c[1].a[2], 1u);
        EXPECT_EQ(c[2].a[2], 0u);
        EXPECT_EQ(c[4].a[2], 1u);
      }
      if (k.way != P) {
        EXPECT_EQ(c[0].a[0], kR0);
        EXPECT_EQ(c[0].a[1], kR1);
        EXPECT_EQ(c[4].a[0], kR0);
        EXPECT_EQ(c[4].a[1], kR1);
      }
    }
    for (const u32 r : {kR0, kR1}) {
      EXPECT_EQ(ram(r + 0x127)[0], k.way == P ? 0u : 1u);
      EXPECT_EQ(rd16(r + 0x16A), 0u);
    }
    EXPECT_EQ(rd32(kCode), k.code);
    EXPECT_EQ(rd32(kResetCount), 2u);
    // The count was 40 on entry and was raised to 41; state 3 sets it back to 0, and state 4 does
    // not raise it again within the same pass.
    EXPECT_EQ(rd32(kPass), 0u);
    EXPECT_EQ(rd32(kDone), 0u);
    EXPECT_EQ(rd32(kCountdown), 299u);
    EXPECT_EQ(rd32(kState), 4u);
    EXPECT_EQ(rd32(kLast), 4u);
    EXPECT_EQ(p.o.ctx.gpr[v0].lo, 1u);
  }
}

// ---- state 4 -----------------------------------------------------------------------------------

TEST_F(Sequencer, StateFourFinishesOnItsOutcomeCountdownOrSlotMask) {
  // Code 0xD finishes when the count is 75, and 0x11 and 0x12 when it is 60; 0x12 at 75 does not
  // finish. A countdown that reaches 0 finishes too, and is held at 0 when it would go below.
  // Otherwise 0x3712C0 is asked if there is an outcome, gp-0x71F0 is clear or the signed count is
  // below 2, and bit 0x800 of its answer decides. If none of these holds, the state finishes
  // without asking.
  const struct {
    const char* what;
    u32 code, count;  // gp-0x71C8 after the pass's +1
    u8 m, outcome, index;
    u32 countdown, late;
    i16 b0, b1, c0, c1;
    u8 limit0, limit1;  // the CatalogRecord bytes +0x18 of R0 and R1
    i8 flag402;         // of the record with the index
    u64 mask;           // 0x3712C0's answer
    bool asks, done;
    u32 countdown_after;
  } cases[] = {
      {"0xD at 75", 0xD, 75, 0, 0, 0, 50, 0, 0, 0, 0, 0, 9, 9, 0, 0, false, true, 49},
      {"0xD at 74", 0xD, 74, 0, 0, 0, 50, 0, 0, 0, 0, 0, 9, 9, 0, 0, true, false, 49},
      {"0x11 at 60", 0x11, 60, 0, 0, 0, 50, 0, 0, 0, 0, 0, 9, 9, 0, 0, false, true, 49},
      {"0x12 at 60", 0x12, 60, 0, 0, 0, 50, 0, 0, 0, 0, 0, 9, 9, 0, 0, false, true, 49},
      {"0x12 at 75", 0x12, 75, 0, 0, 0, 50, 0, 0, 0, 0, 0, 9, 9, 0, 0, true, false, 49},
      {"0x13 at 60", 0x13, 60, 0, 0, 0, 50, 0, 0, 0, 0, 0, 9, 9, 0, 0, true, false, 49},
      {"0x10, both tested, R1 at its limit", 0x10, 9, 0, 0, 0, 50, 0, 0, 0, 0, 8, 9, 9, 0, 0, false, true, 49},
      {"0x10, both tested, neither", 0x10, 9, 0, 0, 0, 50, 0, 0, 0, 7, 7, 9, 9, 0, 0, true, false, 49},
      {"0x10 in mode 5, R1 at its limit but no leader", 0x10, 9, 5, 0, 0, 50, 0, 1, 0, 0, 8, 9, 9, 0, 0, true,
       false, 49},
      {"0x10 in mode 5, R0 leads at its limit", 0x10, 9, 5, 0, 0, 50, 0, 1, 0, 8, 0, 9, 9, 0, 0, false, true, 49},
      {"0x10, R1's +0x402 set, R1 leads", 0x10, 9, 0, 0, 1, 50, 0, 0, 1, 0, 300, 9, 9, -1, 0, false, true, 49},
      {"0x10, R0's +0x402 set, R1 no leader", 0x10, 9, 0, 0, 0, 50, 0, 1, 0, 0, 300, 9, 9, 1, 0, true, false, 49},
      {"0x10, limit byte 0", 0x10, 9, 0, 0, 0, 50, 0, 0, 0, -1, -2, 0, 9, 0, 0, false, true, 49},
      {"the countdown at 1", 0, 9, 0, 0, 0, 1, 0, 0, 0, 0, 0, 9, 9, 0, 0, false, true, 0},
      {"the countdown at 0", 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 9, 0, 0, false, true, 0},
      {"the countdown negative", 0, 9, 0, 0, 0, 0xFFFFFFF0u, 0, 0, 0, 0, 0, 9, 9, 0, 0, false, true, 0},
      {"an outcome asks, bit 0x800", 0, 9, 0, 1, 0, 50, 1, 0, 0, 0, 0, 9, 9, 0, 0x800, true, true, 49},
      {"an outcome asks, no bit 0x800", 0, 9, 0, 1, 0, 50, 1, 0, 0, 0, 0, 9, 9, 0, 0xF7FF, true, false, 49},
      {"gp-0x71F0 clear asks", 0, 9, 0, 0, 0, 50, 0, 0, 0, 0, 0, 9, 9, 0, 0xFFFF, true, true, 49},
      {"a count of 1 asks", 0, 1, 0, 0, 0, 50, 1, 0, 0, 0, 0, 9, 9, 0, 0, true, false, 49},
      {"a count of 2 finishes", 0, 2, 0, 0, 0, 50, 1, 0, 0, 0, 0, 9, 9, 0, 0, false, true, 49},
      {"a count below zero asks", 0, 0x80000000u, 0, 0, 0, 50, 1, 0, 0, 0, 0, 9, 9, 0, 0, true, false, 49},
      {"0x10, R0's +0x402 set, both behind", 0x10, 9, 0, 0, 0, 50, 0, -2, -1, 300, 300, 9, 9, 1, 0, true, false,
       49},
      {"0x10, limit bytes with the top bit", 0x10, 9, 0, 0, 0, 50, 0, 0, 0, 100, 100, 0x90, 0x90, 0, 0, true,
       false, 49},
      {"0x10, index 0x80 with its +0x402 set", 0x10, 9, 0, 0, 0x80, 50, 0, -2, -1, 300, 300, 9, 9, 1, 0, true,
       false, 49},
      {"0x10, both below zero", 0x10, 9, 0, 0, 0, 50, 0, 0, 0, -3, -4, 9, 9, 0, 0, true, false, 49},
  };
  const u32 kCatalog1 = object_records::catalog::record(41);
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // The answer differs between cases in bit 0x800 above all: 0xF7FF has every lower halfword bit
    // but this one and must not finish the state.
    harness::script(kSlotMask, {.v0 = k.mask});
    const Pass p = pass(4, [&k, kCatalog1] {
      wr32(kCode, k.code);
      wr32(kPass, k.count - 1);
      ram(kMode)[0] = k.m;
      ram(kOutcome)[0] = k.outcome;
      ram(kSecond)[0] = k.index;
      wr32(kCountdown, k.countdown);
      wr32(kLate, k.late);
      wr16(kR0 + 0xB4, static_cast<u16>(k.b0));
      wr16(kR1 + 0xB4, static_cast<u16>(k.b1));
      // For code 0x10 a record finishes the state once +0xC4 reaches its catalog byte +0x18 less
      // 1: with the byte 9, a value of 8 is enough and 7 is not. A byte of 0 gives -1, which the
      // signed +0xC4 value -1 meets. The byte is unsigned, so 0x90 asks for 143 and 100 falls
      // short.
      wr16(kR0 + 0xC4, static_cast<u16>(k.c0));
      wr16(kR1 + 0xC4, static_cast<u16>(k.c1));
      // The base fixture gives both records the same catalog record. R1 needs its own here, or the
      // second limit byte would overwrite the first.
      wr32(kR1 + 0xC0, kCatalog1);
      ram(kCatalog + 0x18)[0] = k.limit0;
      ram(kCatalog1 + 0x18)[0] = k.limit1;
      // The index byte is unsigned: 0x80 names the record 0x80 past R0, not one below it.
      ram(kR0 + k.index * 0xB8A0u + 0x402)[0] = static_cast<u8>(k.flag402);
      // Clears the byte that a signed reading of the index would reach, 0x80 records below R0.
      // Such a reading would find 0 and test both records, whose +0xC4 of 300 would finish the
      // state; the right reading finds the flag set and, with no leader, goes on.
      if (k.index >= 0x80) ram(kR0 - (0x100u - k.index) * 0xB8A0u + 0x402)[0] = 0;
      wr32(kLast, 4);
    });
    std::vector<u32> want = k.asks ? std::vector<u32>{kSlotMask} : std::vector<u32>{};
    // Way Z runs whenever the state finishes. If the slot mask was asked first, its call stands
    // ahead of these two.
    if (k.done) want = joined({want, kWayZ});
    EXPECT_EQ(call_targets(p.o), want);
    EXPECT_EQ(rd32(kResetCount), 2u);
    EXPECT_EQ(rd32(kCountdown), k.countdown_after);
    EXPECT_EQ(rd32(kState), k.done ? 5u : 4u);
    EXPECT_EQ(rd32(kLast), k.done ? 5u : 4u);
    EXPECT_EQ(rd32(kChanged), k.done ? 1u : 0u);
    EXPECT_EQ(rd32(kCode), k.code);
  }
}

TEST_F(Sequencer, StateFourCharges) {
  // Outcome 0xD at 75: done at once, way Z, the exit.
  const Pass p = pass(4, [] {
    wr32(kCode, 0xD);
    wr32(kPass, 74);
    wr32(kCountdown, 9);
  });
  EXPECT_EQ(call_targets(p.o), kWayZ);
  // Entry 24; the code tests 9 + 2 + 2 + 2; the countdown 8; way Z 2 + 2 + 3; the exit 20.
  EXPECT_EQ(p.own, 74u);
  // The two calls of way Z go to stubs that add no cycles, so the total still equals the
  // sequencer's own charge.
  EXPECT_EQ(p.o.cycles, p.own);
}

// ---- a whole run of the machine ------------------------------------------------------------------

// The guest data one pass leaves for the next, carried between the passes of a run.
struct Carried {
  // Holds one block of bytes for each entry of kParts, in the same order, which is what lets
  // restore() pair them by index. The two +0xB12C words are listed apart because they lie outside
  // the 0x500 bytes saved of a record.
  std::vector<std::vector<u8>> parts;
  static constexpr std::pair<u32, u32> kParts[] = {{kR0, 0x500}, {kR1, 0x500},         {kR0 + 0xB12C, 4},
                                                   {kR1 + 0xB12C, 4}, {kModeBlock, 0x40}, {g(0x7500), 0x350}};
  void save() {
    parts.clear();
    for (const auto& [at, n] : kParts) parts.emplace_back(ram(at), ram(at) + n);
  }
  // Before the first save() there are no parts, and this does nothing, so a run has to save its
  // starting memory first.
  void restore() const {
    for (size_t i = 0; i < parts.size(); ++i) std::memcpy(ram(kParts[i].first), parts[i].data(), parts[i].size());
  }
};

// From state 0 to state 5 pass by pass, each pass in the three modes: the states a pass starts in run
// 0, 1, 2, 4, 5 (never 3), each change is reported by the pass that makes it, and nothing moves in state 5.
TEST_F(Sequencer, AWholeRunNeverStartsAPassInStateThree) {
  Carried carried;
  base_fixture();
  wr32(kState, 0);
  // From 88 the count reaches 89, 90 and 91 in passes 0, 1 and 2, so the move to state 1 comes
  // quickly.
  wr32(kEarly, 88);
  wr32(kRounds, 2);
  carried.save();
  std::vector<u32> starts;  // the state each run of passes started in, once per run
  std::vector<u32> changes;  // the pass numbers that reported a change
  u32 passes = 0;
  // The bound keeps a machine that never reaches state 5 from looping for ever. The expected end
  // at pass 465 lies well inside it.
  for (; passes < 600; ++passes) {
    const u32 before = rd32(kState);
    if (starts.empty() || starts.back() != before) starts.push_back(before);
    harness::Setup s = setup(0, {});
    // Replaces the init from setup, which would lay the base fixture again and lose the progress.
    // The harness may start a pass more than once, and restoring the saved bytes puts each start
    // at the same point.
    s.init = from_marked([&carried](EeContext& c) {
      pair_registers(c);
      carried.restore();
    });
    const harness::Outcome o = harness::checked_run(kSeq, s);
    if (o.ctx.gpr[v0].lo != 0) changes.push_back(passes);
    carried.save();
    // The state is the one read before the pass, so the loop ends after a full pass has started in
    // state 5 and had its chance to report a change.
    if (before == 5) break;
  }
  EXPECT_EQ(starts, (std::vector<u32>{0, 1, 2, 4, 5}));
  // 0 -> 1 at pass 2 (the count reaches 91); 1 -> 2 at pass 5 (passes 3 and 4 count the rounds 2 down to 0,
  // pass 5 sees 0); 2 -> 4 when the pass counter reaches 160 (flag bit 0, the rounds being out), and that
  // same pass's state 4 takes the countdown of 300 to 299; 4 -> 5 when it runs out 299 passes later.
  EXPECT_EQ(changes, (std::vector<u32>{2, 5, 5 + 160, 5 + 160 + 299}));
  // The last change comes in pass 5 + 160 + 299 = 464, and pass 465 is the one that starts in
  // state 5. The break leaves the loop before the counter is raised again.
  EXPECT_EQ(passes, 5u + 160 + 299 + 1);
}

// ---- the sweep ---------------------------------------------------------------------------------

TEST_F(Sequencer, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  harness::Setup s{.init =
                       [](EeContext& c) {
                         // A start in the middle of the sequencer skips its entry code, so the
                         // frame's return address and the saved registers are filled in by hand.
                         // The state word is 0 from the fixture, and the handler table is in place
                         // for entries that go through it.
                         base_fixture();
                         wr64(kSp + 0x50, 0x1000);  // ra in the frame
                         pair_registers(c);
                         c.gpr[s0].lo = kR0;
                         c.gpr[s1].lo = kR1;
                         c.gpr[s2].lo = 0;
                         c.gpr[s3].lo = kR0;
                         c.gpr[s4].lo = kModeBlock;
                         c.gpr[a2].lo = 0;
                       },
                   .max_dispatches = 1000,
                   .writes = kWrites,
                   .frame = 0x60};
  const std::vector<u32> mine = harness::entries_in<M>({{kSeq, kSeqEnd}});
  // Pins the number of entries in the sequencer's range, so the sweep cannot shrink unnoticed.
  EXPECT_EQ(mine.size() - 1, 67u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<M>(mine, s)));
}

}  // namespace
