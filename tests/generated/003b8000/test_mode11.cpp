// Mode 11 of unit 0x3B8000 (0x3BB308-0x3BB4E7): the entry with its next
// mode, the test and the one-step machine on the sub-state. Unit 0x3A8000 is
// this test's stand-in that answers 0x3A9AB8 in turn; every other unit is a
// recording stub, and the mode switch 0x3B90C0 of this unit runs as written.
// The mode pair, the timer and the next mode are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "generated/units/003a8000/e_003a8000.h"
#include "tests/generated/common/answers_in_turn.h"
#include "tests/generated/common/leaving_checks.h"
#include "tests/generated/common/stub_calls.h"
#include "tests/generated/common/unit_test.h"

ANSWERS_IN_TURN_UNIT(003a8000)

namespace {

using namespace unit_test;

constexpr u32 kSp = 0x1F0000, kGp = 0x600000;
constexpr u32 kEnter = 0x3BB4C0, kIs11 = 0x3BB4D8, kNext = 0x3BB308, kStep = 0x3BB310;
constexpr u32 kMode = kGp - 0x74D0, kSub = kGp - 0x74CE, kTimer = kGp - 0x62C0, kNextMode = kGp - 0x62BE;
constexpr u32 kFrameValue = 0x3992C8, kStart = 0x3A97B0, kSequence = 0x3A9AB8, kFade = 0x3A67D0,
              kSound = 0x374CD8, kHandOver = 0x3BDF08, kPrinter = 0x3C6C60;

// The four halfwords the machine reads and writes, with distinct neighbours.
struct State {
  u16 mode, sub, timer, next;
};

void put(const State& s) {
  wr16(kMode, s.mode), wr16(kSub, s.sub), wr16(kTimer, s.timer), wr16(kNextMode, s.next);
}
State got() { return {rd16(kMode), rd16(kSub), rd16(kTimer), rd16(kNextMode)}; }

class Mode11 : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    answers_in_turn::answers.clear();
  }


 public:
  static harness::Setup setup(const State& s, std::function<void(EeContext&)> more = {}) {
    return {.init = from_marked(kSp, kGp,
                                [s, more](EeContext& c) {
                                  answers_in_turn::restart();
                                  std::memset(ram(kGp - 0x8000), 0, 0x8000);
                                  // neighbours of the four halfwords
                                  wr16(kMode - 2, 0xA1A1), wr16(kSub + 2, 0xB2B2);
                                  wr16(kTimer - 2, 0xC3C3), wr16(kNextMode + 2, 0xD4D4);
                                  put(s);
                                  if (more) more(c);
                                }),
            .memory = {{ram(kGp - 0x8000), 0x8000}, {ram(0x1FAB050), 0x80}},
            // the machine's four halfwords; the mode switch's pair, bytes and block
            .writes = {{kMode, 4}, {kTimer, 4}, {kGp - 0x6BE8, 8}, {0x1FAB050, 0x80}}};
  }
};

void expect_neighbours_kept() {
  EXPECT_EQ(rd16(kMode - 2), 0xA1A1u);
  EXPECT_EQ(rd16(kSub + 2), 0xB2B2u);
  EXPECT_EQ(rd16(kTimer - 2), 0xC3C3u);
  EXPECT_EQ(rd16(kNextMode + 2), 0xD4D4u);
}

// ---- the entry, the test and the next mode --------------------------------------------------------------

TEST_F(Mode11, TheEntryRemembersTheNextModeAndStartsSubStateZero) {
  for (const u64 next : {u64{13}, sx(0xFFFF8005), u64{0x12340007}}) {
    SCOPED_TRACE(next);
    const harness::Outcome o = harness::checked_run(
        kEnter, setup({0x0004, 0x0009, 0x7777, 0x5555}, [next](EeContext& c) { c.gpr[a0].lo = next; }));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 11u);
    const State s = got();
    EXPECT_EQ(s.mode, 11u);
    EXPECT_EQ(s.sub, 0u);
    EXPECT_EQ(s.timer, 0x7777u) << "the timer is left";
    EXPECT_EQ(s.next, static_cast<u16>(next)) << "the low halfword";
    expect_neighbours_kept();
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, a0}));
    EXPECT_EQ(o.cycles, 5u);
  }
}

TEST_F(Mode11, TheNextModeIsReadSigned) {
  for (const u16 next : {u16{13}, u16{0x8005}, u16{0x7FFF}}) {
    const harness::Outcome o = harness::checked_run(kNext, setup({11, 2, 9, next}));
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(static_cast<i16>(next))));
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0}));
    EXPECT_EQ(o.cycles, 2u);
  }
}

TEST_F(Mode11, TheTestComparesTheWholeSignedMode) {
  const struct {
    u16 mode;
    u64 v0;
  } cases[] = {{11, 1}, {10, 0}, {12, 0}, {0x010B, 0}, {0xFFF5, 0}, {0x800B, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.mode);
    const harness::Outcome o = harness::checked_run(kIs11, setup({k.mode, 0, 0, 13}));
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0}));
    EXPECT_EQ(o.cycles, 4u);
  }
}

// ---- one step ------------------------------------------------------------------------------------------

struct StepCase {
  const char* what;
  State before;
  std::vector<u64> answers;  // 0x3A9AB8's
  State after;
  std::vector<u32> calls;  // the stubs reached, in order
  u64 cycles;              // the step's own charges
  u64 v0;
};

constexpr u64 kAny = 0xDEADu;  // v0 not asserted

TEST_F(Mode11, EachSubStateTakesItsPath) {
  const StepCase cases[] = {
      // sub-state 0
      {"0, next 13: sub-state 1 with timer 3", {11, 0, 0x4444, 13}, {}, {11, 1, 3, 13}, {kFrameValue}, 25, 3},
      {"0, next 14: sub-state 2", {11, 0, 0x4444, 14}, {}, {11, 2, 0x4444, 14}, {kStart}, 24, 2},
      {"0, next 0x010D is not 13", {11, 0, 0x4444, 0x010D}, {}, {11, 2, 0x4444, 0x010D}, {kStart}, 24, 2},
      // sub-state 1: the test after the step is 0 or more
      {"1, timer 5", {11, 1, 5, 13}, {}, {11, 1, 4, 13}, {kPrinter}, 23, kAny},
      {"1, timer 1 stays one more step", {11, 1, 1, 13}, {}, {11, 1, 0, 13}, {kPrinter}, 23, kAny},
      {"1, timer 0 wraps to 0xFFFF and leaves", {11, 1, 0, 13}, {}, {11, 2, 0xFFFF, 13},
       {kPrinter, kFrameValue, kStart}, 30, 2},
      {"1, timer 0x8000 goes to 0x7FFF and stays", {11, 1, 0x8000, 13}, {}, {11, 1, 0x7FFF, 13}, {kPrinter}, 23,
       kAny},
      {"1, timer 0x8001 goes to 0x8000 and leaves", {11, 1, 0x8001, 13}, {}, {11, 2, 0x8000, 13},
       {kPrinter, kFrameValue, kStart}, 30, 2},
      // sub-state 2 waits for the sequence
      {"2, answer 0 waits", {11, 2, 0x4444, 13}, {0}, {11, 2, 0x4444, 13}, {kSequence}, 21, sx(0xFFFFFFFF)},
      {"2, answer 2 waits", {11, 2, 0x4444, 13}, {2}, {11, 2, 0x4444, 13}, {kSequence}, 21, sx(0xFFFFFFFF)},
      {"2, answer 1 above bit 31 is not 1", {11, 2, 0x4444, 13}, {0x100000001ull}, {11, 2, 0x4444, 13},
       {kSequence}, 21, sx(0xFFFFFFFF)},
      {"2, answer 1: sub-state 3 with timer 4", {11, 2, 0x4444, 13}, {1}, {11, 3, 4, 13},
       {kSequence, kFrameValue}, 25, kAny},
      {"2, answer -1, next 13: mode 13", {11, 2, 0x4444, 13}, {sx(0xFFFFFFFF)}, {13, 2, 0x4444, 13},
       {kSequence, kFrameValue, kSound}, 32, kAny},
      // sub-state 3
      {"3, next 13: mode 13 at once", {11, 3, 2, 13}, {}, {13, 3, 2, 13}, {kFrameValue}, 26, 13},
      {"3, timer 2", {11, 3, 2, 14}, {}, {11, 3, 1, 14}, {}, 25, 1},
      {"3, timer 2, next 0x800D is not 13", {11, 3, 2, 0x800D}, {}, {11, 3, 1, 0x800D}, {}, 25, 1},
      {"3, timer 1 hands over", {11, 3, 1, 14}, {}, {11, 3, 0, 14}, {kFade, kHandOver}, 31, kAny},
      {"3, timer 0 wraps and hands over", {11, 3, 0, 14}, {}, {11, 3, 0xFFFF, 14}, {kFade, kHandOver}, 31, kAny},
      {"3, timer 0x8001 goes to 0x8000 and hands over", {11, 3, 0x8001, 14}, {}, {11, 3, 0x8000, 14},
       {kFade, kHandOver}, 31, kAny},
      // outside 0 to 3
      {"sub-state 4", {11, 4, 0x4444, 13}, {}, {11, 4, 0x4444, 13}, {}, 17, 3},
      {"sub-state 0x7FFF", {11, 0x7FFF, 0x4444, 13}, {}, {11, 0x7FFF, 0x4444, 13}, {}, 17, 3},
      {"sub-state -1", {11, 0xFFFF, 0x4444, 13}, {}, {11, 0xFFFF, 0x4444, 13}, {}, 15, 1},
      {"sub-state 0x8000", {11, 0x8000, 0x4444, 13}, {}, {11, 0x8000, 0x4444, 13}, {}, 15, 1},
  };
  for (const StepCase& k : cases) {
    SCOPED_TRACE(k.what);
    std::vector<answers_in_turn::Answer> answers;
    for (u64 a : k.answers) answers.push_back({a, 0});
    answers_in_turn::answers[kSequence] = answers;
    const harness::Setup s = setup(k.before);
    const harness::Outcome o = harness::checked_run(kStep, s);
    const State a = got();
    EXPECT_EQ(a.mode, k.after.mode);
    EXPECT_EQ(a.sub, k.after.sub);
    EXPECT_EQ(a.timer, k.after.timer);
    EXPECT_EQ(a.next, k.after.next);
    expect_neighbours_kept();
    EXPECT_EQ(call_targets(o), k.calls);
    EXPECT_EQ(o.cycles, k.cycles);
    if (k.v0 != kAny) {
      EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    }
    // s0 and ra come back, the frame is released
    EXPECT_EQ(o.ctx.gpr[s0].lo, harness::register_mark(s0));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
    for (const harness::StubCall& c : o.calls) {
      if (c.target == kFrameValue) {
        EXPECT_EQ(c.a[0], k.before.sub == 0 ? 0u : 1u) << "0x3992C8's value";
      }
      if (c.target == kSound) {
        EXPECT_EQ(c.a[0], 4u);
        EXPECT_EQ(c.a[1], 0u);
      }
      if (c.target == kFade) {
        EXPECT_EQ(c.a[0], 0x2Bu);
        EXPECT_EQ(c.a[1], 0xFFu);
        EXPECT_EQ(c.a[2], 0xFFu);
        EXPECT_EQ(c.a[3], 0xFFu);
      }
      if (c.target == kPrinter) {
        EXPECT_EQ(c.a[0], 0x51EB00u);
        EXPECT_EQ(c.a[1], 10u);
        EXPECT_EQ(c.a[2], 5u);
        EXPECT_EQ(c.a[3], 0x195u);
        EXPECT_EQ(c.t[0], 0x1A0u);
        EXPECT_EQ(c.t[1], 0u);
      }
    }
  }
}

TEST_F(Mode11, OutsideZeroToThreeOnlySAndRaAreSavedAndRestored) {
  for (const u16 sub : {u16{4}, u16{0xFFFF}}) {
    SCOPED_TRACE(sub);
    const harness::Outcome o = harness::checked_run(kStep, setup({11, sub, 0x4444, 13}));
    // a0 holds the sub-state and v0 the compare; nothing else is written
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, a0, v0}));
    EXPECT_EQ(o.ctx.gpr[a0].lo, sx(static_cast<u32>(static_cast<i16>(sub))));
    EXPECT_EQ(rd64(kSp - 0x20), harness::register_mark(s0)) << "s0's slot";
    EXPECT_EQ(rd64(kSp - 0x10), 0x1000u) << "ra's slot";
    EXPECT_TRUE(o.stores.size() == 2) << "only the two saves";
  }
}

TEST_F(Mode11, AnAnswerOfMinusOneWithAnotherNextModeGoesThroughTheModeSwitch) {
  for (const u16 next : {u16{5}, u16{0x800D}}) {  // 0x800D: 13 only in its low bits
  SCOPED_TRACE(next);
  answers_in_turn::answers[kSequence] = {{sx(0xFFFFFFFF), 0}};
  const harness::Setup s = setup({11, 2, 0x4444, next});
  const harness::Outcome o = harness::checked_run(kStep, s);
  // the switch to 3 ran (its own callees are stubs) before the sound
  const std::vector<harness::StubCall> sounds = stub_calls_to(o, kSound);
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_EQ(sounds[0].a[0], 4u);
  EXPECT_EQ(sounds[0].a[1], 0u);
  EXPECT_EQ(o.calls.back().target, kSound);
  EXPECT_EQ(o.calls.front().target, kSequence);
  EXPECT_EQ(stub_calls_to(o, kFrameValue).front().a[0], 1u);
  EXPECT_NE(rd16(kMode), 13u) << "the next mode is not stored as the mode";
  EXPECT_EQ(rd16(kNextMode), next);
  // the step's own charges: [6] [7] [3] [2] [2] [4] [2] [6]; the switch's are its own
  EXPECT_EQ(harness::own_cycles(kStep, 0x3BB310, 0x3BB4C0, s).own, 32u);
  }
}

// With every check forced to leave: the jumps back to 0x3992C8 and 0x374CD8
// leave once each, the forward jump to 0x3BDF08 never.
TEST_F(Mode11, TheBackwardJumpsCheckTheBudgetAndTheForwardOneDoesNot) {
  const struct {
    const char* what;
    State before;
    u64 answer;
    u64 dispatches;
  } cases[] = {
      {"answer 1: J 0x3992C8", {11, 2, 0, 13}, 1, 2},
      {"answer -1: J 0x374CD8", {11, 2, 0, 13}, sx(0xFFFFFFFF), 2},
      {"the hand-over: J 0x3BDF08", {11, 3, 1, 14}, 0, 1},
      {"sub-state 1: no jump", {11, 1, 0, 13}, 0, 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    answers_in_turn::answers[kSequence] = {{k.answer, 0}};
    expect_checks_leave(kStep, setup(k.before), k.dispatches);
  }
}

// ---- mode 11 walked step by step -------------------------------------------------------------------------

// Runs steps of the machine from the state the last one left, each through
// the three modes; gives the states after each step and every stub reached.
struct Walk {
  std::vector<State> states;
  std::vector<u32> calls;
};

Walk walk(State s, int steps, const std::vector<u64>& sequence) {
  Walk w;
  std::size_t answered = 0;
  for (int i = 0; i < steps; ++i) {
    const u64 answer = sequence.empty() ? 0 : sequence[std::min(answered, sequence.size() - 1)];
    answers_in_turn::answers[kSequence] = {{answer, 0}};
    const harness::Setup set = Mode11::setup(s);
    const harness::Outcome o = harness::checked_run(kStep, set);
    for (const harness::StubCall& c : o.calls) {
      w.calls.push_back(c.target);
      if (c.target == kSequence) ++answered;
    }
    s = got();
    w.states.push_back(s);
  }
  return w;
}

TEST_F(Mode11, WalkedToModeThirteen) {
  // entered for next mode 13
  const harness::Outcome e = harness::checked_run(kEnter, setup({4, 7, 0, 0}, [](EeContext& c) { c.gpr[a0].lo = 13; }));
  ASSERT_TRUE(e.finished);
  const Walk w = walk(got(), 9, {0, 0, 1});
  const std::vector<u16> subs = {1, 1, 1, 1, 2, 2, 2, 3, 3};
  const std::vector<u16> timers = {3, 2, 1, 0, 0xFFFF, 0xFFFF, 0xFFFF, 4, 4};
  const std::vector<u16> modes = {11, 11, 11, 11, 11, 11, 11, 11, 13};
  for (std::size_t i = 0; i < subs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(w.states[i].sub, subs[i]);
    EXPECT_EQ(w.states[i].timer, timers[i]);
    EXPECT_EQ(w.states[i].mode, modes[i]);
  }
  const std::vector<u32> calls = {kFrameValue, kPrinter, kPrinter, kPrinter, kPrinter, kFrameValue, kStart,
                                  kSequence,   kSequence, kSequence, kFrameValue, kFrameValue};
  EXPECT_EQ(w.calls, calls);
}

TEST_F(Mode11, WalkedToAnotherNextModeAndTheHandOver) {
  harness::checked_run(kEnter, setup({4, 7, 0, 0}, [](EeContext& c) { c.gpr[a0].lo = 6; }));
  {
    // 0 → 2, waits, answer 1 → 3 with timer 4, then four steps down to the hand-over
    const Walk w = walk(got(), 7, {0, 1});
    const std::vector<u16> subs = {2, 2, 3, 3, 3, 3, 3};
    const std::vector<u16> timers = {0, 0, 4, 3, 2, 1, 0};
    for (std::size_t i = 0; i < subs.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(w.states[i].sub, subs[i]);
      EXPECT_EQ(w.states[i].timer, timers[i]);
      EXPECT_EQ(w.states[i].mode, 11u);
    }
    const std::vector<u32> calls = {kStart, kSequence, kSequence, kFrameValue, kFade, kHandOver};
    EXPECT_EQ(w.calls, calls);
  }
  {
    // from sub-state 2 again: answer -1 leaves through the switch with the sound
    const Walk w = walk({11, 2, 0, 6}, 1, {sx(0xFFFFFFFF)});
    EXPECT_EQ(w.calls.front(), kSequence);
    EXPECT_EQ(w.calls.back(), kSound);
    EXPECT_NE(w.states[0].mode, 6u);
  }
}

}  // namespace
