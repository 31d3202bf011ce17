// The view phase machine of unit 0x394000 (with the harness probes): the
// midpoint step, phase selection, the dispatcher with its countdown and
// five-phase cycle, and the timed framing step. The units it calls are the
// test's recording stand-ins; the case table, the phase codes and the start
// tables are game data: fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "generated/units/common/game_records.h"
#include "tests/generated/00394000/standins.h"
#include "tests/generated/common/unit_test.h"

namespace {

using namespace unit_test;
using namespace u17;
namespace gl = game_records::globals;

constexpr u32 kMidpoint = 0x396320, kSelect = 0x3963C0, kDispatch = 0x396418, kTimed = 0x396620;
// kPhaseCodes is indexed by phase in halfwords, kCases by code - 10 in words. kStarts holds eight
// words, which is why kSteps begins 0x20 bytes after it.
constexpr u32 kPhaseCodes = 0x509C10, kCases = 0x509C30, kStarts = 0x436258, kSteps = 0x436278;
constexpr u32 kFocal = 0x4333D4, kMode = 0x4333E4;
// The actors lie 0x10000 apart, so offsets as high as +0x9DC in one cannot reach into the other.
constexpr u32 kActorA = 0x100000, kActorB = 0x110000;
constexpr u32 kReset = 0x390E08, kTrack = 0x38EC08, kCurrent = 0x38E4F8, kRandom = 0x40FBD0;

// The global's offset from kGp goes through u32, so a negative offset wraps and the sum lands
// below kGp without signed overflow.
u32 g(const game_records::Global& w) { return kGp + static_cast<u32>(w.gp); }

// The dispatcher's cases in their listed order; the fixture table sends code
// 10 + j to case j and every other code of 10..61 to the default.
constexpr u32 kCaseList[] = {0x39646C, 0x396484, 0x3964A0, 0x3964B8, 0x3964D4, 0x3964EC, 0x396508,
                             0x396520, 0x39653C, 0x396558, 0x396584, 0x3965EC, 0x396600};
// This is also entry 11 of the list, so code 21 reaches the default through the list itself, while
// 23 to 61 reach it through listed_case.
constexpr u32 kDefault = 0x3965EC;

// Fills all 52 words, for codes 10 to 61, with whatever case_of answers. The parameter is a plain
// function pointer, so a lambda passed here cannot capture anything.
void place_cases(u32 (*case_of)(u32 code)) {
  for (u32 code = 10; code < 62; ++code) wr32(kCases + 4 * (code - 10), case_of(code));
}
// The list has 13 entries, so codes 10 to 22 find one: 18 gives index 8, 0x39653C. The subtraction
// is unsigned, so a code below 10 would become a huge index and take the default instead of
// reading before the list.
u32 listed_case(u32 code) { return code - 10 < std::size(kCaseList) ? kCaseList[code - 10] : kDefault; }

// With the words of the framing steps the cases run: their parameters
// (gp-0x6F48..gp-0x6F3C) and the circling state (gp-0x64C0..gp-0x64A8).
Spans phase_writes() {
  // Each pair is a start address and a byte length. A routine that gains a new global to write
  // needs its range added here, because run_at passes this list to the set-up by default.
  return {{g(gl::phase_counter), 4}, {g(gl::phase_countdown), 4}, {g(gl::framing_pitch), 0x10},
          {kGp - 0x6F48, 0x10}, {kGp - 0x64C0, 0x1C}};
}

// Gives each test a known phase-code table and the listed case table. Tests that need other tables
// write over them in their own body, after SetUp has run.
class Phases : public Fixture {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    // The codes 0x30 to 0x34 differ from each other, so the phase picked can be read back from the
    // code alone. They are 48 to 52 in decimal, beyond the 13 listed cases, and would dispatch to
    // the default.
    for (u32 k = 0; k < 5; ++k) wr16(kPhaseCodes + 2 * k, 0x30 + k);
    place_cases(listed_case);
  }
  // Runs one routine with init placing its memory and registers. The results are in two places:
  // registers and cycles in the returned outcome, and the calls the routine made in
  // standins().calls.
  static harness::Outcome run_at(u32 routine, std::function<void(EeContext&)> init, Spans writes = phase_writes()) {
    return harness::checked_run(routine, setup(init, writes));
  }
};

// ---- the midpoint step -----------------------------------------------------------------------

TEST_F(Phases, MidpointStepBuildsSlotZeroFromTheTwoActors) {
  // The negative rows tell division from a shift: -3 + 0 halves to -1, where an arithmetic shift
  // would give -2. In the last row both 0x7FFFFFFF + 1 sums wrap to -0x80000000 and halve to
  // -0x40000000.
  const struct {
    i32 ax, az, ah, bx, by, bz;
  } cases[] = {{100, 200, 1000, 300, -50, 400}, {-3, 5, 0, 0, 7, -6}, {-7, -9, -1, 2, 0, 4},
               {0x7FFFFFFF, 1, 500, 1, 2, 0x7FFFFFFF}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.ax << " " << k.az);
    const auto* sc = &k;
    const harness::Outcome o = run_at(kMidpoint, [sc](EeContext& c) {
      wr32(kActorA + 0x708, static_cast<u32>(sc->ax));
      wr32(kActorA + 0x710, static_cast<u32>(sc->az));
      wr32(kActorA + 0x9DC, static_cast<u32>(sc->ah));
      wr32(kActorB + 0x708, static_cast<u32>(sc->bx));
      wr32(kActorB + 0x70C, static_cast<u32>(sc->by));
      wr32(kActorB + 0x710, static_cast<u32>(sc->bz));
      wr32(kFocal, 0x1234);
      c.gpr[a0].lo = kActorA;
      c.gpr[a1].lo = kActorB;
    });
    const auto& calls = standins().calls;
    ASSERT_EQ(calls.size(), 2u);
    // The routine takes 0x50 bytes of stack, and the addresses it passes on are all relative to
    // that frame: the record at +0, and two points at +0x20 and +0x30.
    const u32 frame = kSp - 0x50;
    EXPECT_EQ(calls[0].target, 0x38E308u);
    EXPECT_EQ(calls[0].args[0], frame);
    EXPECT_EQ(calls[0].args[1], frame + 0x20);
    EXPECT_EQ(calls[0].args[2], frame + 0x30);
    EXPECT_EQ(calls[0].args[3], 0u);
    EXPECT_EQ(calls[0].args[4], 0x1234u);
    // Seven words from frame + 0x20 cover both points. Each point starts on a 0x10 boundary, so
    // words[3] is the gap after the first one and is not checked. The bytes come from the copy
    // taken at the call, since the frame is released when the routine returns.
    i32 words[7];
    std::memcpy(words, calls[0].stack.data() + 0x20, sizeof words);
    // Sums wrap at 32 bits; halves round toward zero.
    const auto half = [](i32 a, i32 b) { return static_cast<i32>(static_cast<u32>(a) + static_cast<u32>(b)) / 2; };
    EXPECT_EQ(words[0], half(k.ax, k.bx));
    // The height of the first point comes from actor A alone, 500 less than its +0x9DC word: 1000
    // gives 500 and 0 gives -500.
    EXPECT_EQ(words[1], k.ah - 500);
    EXPECT_EQ(words[2], half(k.az, k.bz));
    // The second point is actor B's own position, copied without halving.
    EXPECT_EQ(words[4], k.bx);
    EXPECT_EQ(words[5], k.by);
    EXPECT_EQ(words[6], k.bz);
    EXPECT_EQ(calls[1].target, 0x38E460u);
    EXPECT_EQ(calls[1].args[0], frame);
    EXPECT_EQ(calls[1].args[1], 0u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.cycles, 39u);
  }
}

// ---- phase selection ---------------------------------------------------------------------------

TEST_F(Phases, SelectPhaseTakesTheArgumentModuloFiveUnsigned) {
  // The rows separate an unsigned remainder from a signed one: 0x80000000 is 2147483648 and leaves
  // 3, where the signed reading would leave -3. Likewise 0xFFFFFFFE leaves 4, not -2.
  const struct {
    u64 a0;
    u32 k;
  } cases[] = {{0, 0}, {4, 4}, {5, 0}, {7, 2}, {0xFFFFFFFFFFFFFFFFull, 0}, {0x80000000u, 3},
               {0xFFFFFFFF00000007ull, 2}, {0xFFFFFFFEu, 4}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.a0);
    const u64 arg = k.a0;
    const harness::Outcome o = run_at(kSelect, [arg](EeContext& c) {
      c.gpr[a0].lo = arg;
      c.gpr[a1].lo = 0x111;
      c.gpr[a2].lo = 0x222;
    });
    EXPECT_EQ(rd16(g(gl::phase_counter)), k.k);
    EXPECT_EQ(rd16(g(gl::phase_code)), 0x30 + k.k);
    ASSERT_EQ(standins().calls.size(), 1u);
    EXPECT_EQ(standins().calls[0].target, kReset);
    // The phase number is used up by the selection, so the other two arguments move down one
    // place: a1 and a2 arrive as the reset's first and second.
    EXPECT_EQ(standins().calls[0].args[0], 0x111u);
    EXPECT_EQ(standins().calls[0].args[1], 0x222u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(o.cycles, 21u);
  }
}

// A phase's state code is copied as a whole halfword, bit 15 included.
TEST_F(Phases, SelectPhaseCopiesTheWholeStateCode) {
  // Four of the five codes have bit 15 set and 0x7FFF has all the other bits, so a copy that
  // dropped or altered the top bit would show.
  const u16 codes[5] = {0x8030, 0xFFFF, 0x8000, 0x7FFF, 0x9234};
  for (u32 k = 0; k < 5; ++k) wr16(kPhaseCodes + 2 * k, codes[k]);
  for (u32 k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    const harness::Outcome o = run_at(kSelect, [k](EeContext& c) {
      // 0x1111 is not among the codes, so a missing store cannot pass for a correct one.
      wr16(g(gl::phase_code), 0x1111);
      // k + 5 must come back as k, which shows that the stored counter is the reduced value and
      // not the argument.
      c.gpr[a0].lo = k + 5;
      c.gpr[a1].lo = 0x111;
      c.gpr[a2].lo = 0x222;
    });
    EXPECT_EQ(rd16(g(gl::phase_counter)), k);
    EXPECT_EQ(rd16(g(gl::phase_code)), codes[k]);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  }
}

// ---- the dispatcher ------------------------------------------------------------------------------

struct PhaseState {
  // The two halfwords are unsigned so that raw patterns such as 0xFFFF can be placed. The
  // countdown is signed because the phase moves when it drops below zero.
  u16 code, counter;
  i32 countdown;
};

void place_state(const PhaseState& s) {
  wr16(g(gl::phase_code), s.code);
  wr16(g(gl::phase_counter), s.counter);
  wr32(g(gl::phase_countdown), static_cast<u32>(s.countdown));
}

std::function<void(EeContext&)> dispatch_init(PhaseState s) {
  // The state is captured by value, since the returned function runs after this one's parameter is
  // gone.
  return [s](EeContext& c) {
    place_state(s);
    wr32(kMode, 3);  // the timed step draws nothing
    c.gpr[a0].lo = 0xA0;
    c.gpr[a1].lo = 0xA1;
  };
}

TEST_F(Phases, DispatcherCasesThatRunHere) {
  // The listed table sends 18, 19 and 20 to the first three cases. At code 20 a countdown of 5
  // becomes 3 and the phase stays, but 0 becomes -2, so the counter goes from 3 to 4 and the code
  // is loaded from phase 4's entry, 0x34. The default rows act as a selection of phase 0: counter
  // 0, code 0x30, a reset, and the countdown left at 77.
  const struct {
    const char* what;
    PhaseState before, after;
    std::vector<std::pair<u32, u64>> calls;  // besides the first and the tail: target, a2
    bool tail;
    u64 cycles = 0;  // 0: not asserted
  } cases[] = {
      {"0x39653C: the midpoint, countdown by 1", {18, 2, 5}, {18, 2, 4}, {{0x38E308, 0}, {0x38E460, 0}}, true},
      {"0x396558: the midpoint, advance", {19, 2, 5}, {20, 2, 720}, {{0x38E308, 0}, {0x38E460, 0}}, true},
      {"0x396584: the timed step, countdown by 2", {20, 2, 5}, {20, 2, 3}, {{0x3912C8, 1}}, true},
      {"countdown by 2 below 0: the next phase", {20, 3, 0}, {0x34, 4, -2}, {{0x3912C8, 1}}, true},
      {"code 9 takes the default", {9, 3, 77}, {0x30, 0, 77}, {{kReset, 0}}, true, 48},
      {"code 62 takes the default", {62, 3, 77}, {0x30, 0, 77}, {{kReset, 0}}, true},
      {"code 0xFFFF takes the default", {0xFFFF, 3, 77}, {0x30, 0, 77}, {{kReset, 0}}, true},
      {"a default case in the table", {30, 3, 77}, {0x30, 0, 77}, {{kReset, 0}}, true},
      {"0x396600: no step, no tail", {22, 3, 77}, {22, 3, 77}, {}, false, 27},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = run_at(kDispatch, dispatch_init(k.before));
    EXPECT_EQ(rd16(g(gl::phase_code)), k.after.code);
    EXPECT_EQ(rd16(g(gl::phase_counter)), k.after.counter);
    EXPECT_EQ(static_cast<i32>(rd32(g(gl::phase_countdown))), k.after.countdown);
    const auto& calls = standins().calls;
    ASSERT_GE(calls.size(), 1u);
    EXPECT_EQ(calls[0].target, kTrack);
    EXPECT_EQ(calls[0].args[0], 0xA0u);
    EXPECT_EQ(calls[0].args[1], 0xA1u);
    EXPECT_EQ(calls[0].args[2], 0u);
    // The tail: slot 0 made current, except for the case without one.
    const bool tail = k.tail;
    // The exact count rules out extra calls and guards the indexing below. A default row expects
    // three: the first call, the reset and the tail. The row for 0x396600 expects just the first.
    ASSERT_EQ(calls.size(), 1 + k.calls.size() + (tail ? 1 : 0));
    for (u32 i = 0; i < k.calls.size(); ++i) {
      EXPECT_EQ(calls[1 + i].target, k.calls[i].first) << i;
      if (k.calls[i].first == kReset) {
        EXPECT_EQ(calls[1 + i].args[0], 0xA0u);
        EXPECT_EQ(calls[1 + i].args[1], 0xA1u);
      }
    }
    if (tail) {
      EXPECT_EQ(calls.back().target, kCurrent);
      EXPECT_EQ(calls.back().args[0], 0u);
    }
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    if (k.cycles != 0) {
      EXPECT_EQ(o.cycles, k.cycles);
    }
  }
}

// The framing cases run their steps: the framing call snaps for a2 < 0, the
// turning framing draws for a2 < 0, and the circling view starts phase
// -a2 - 1 for a2 < 0 or keeps its phase.
TEST_F(Phases, DispatcherCasesRunTheFramingSteps) {
  constexpr u32 kFrame = 0x390FA8, kTurn = 0x391310, kSlot = 0x38E460;
  // The codes come in pairs. The even one starts a step and reloads the countdown with 720; the
  // odd one continues it and takes 9 to 8. The circling phase begins at 7, a value neither start
  // produces, so codes 12 and 16 visibly set 0 and 1 while 13 and 17 leave 7.
  const struct {
    u16 code;
    u32 last;        // the step's last call before the tail
    i64 snap;        // 0x390FA8's a2, or -1
    u32 draws;       // of 0x40FBD0
    i32 phase;       // gp-0x64C0 after (from 7)
    i32 countdown;   // after (from 9)
  } cases[] = {{10, kFrame, 1, 0, 7, 720}, {11, kFrame, 0, 0, 7, 8},  {12, kSlot, -1, 0, 0, 720},
               {13, kSlot, -1, 0, 7, 8},   {14, kTurn, -1, 2, 7, 720}, {15, kTurn, -1, 0, 7, 8},
               {16, kSlot, -1, 0, 1, 720}, {17, kSlot, -1, 0, 7, 8}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "code " << k.code);
    const harness::Outcome o = run_at(kDispatch, [k](EeContext& c) {
      // The common state is placed by calling the built function at once, so that the circling
      // words can be added in the same set-up.
      dispatch_init({k.code, 0, 9})(c);
      wr32(kGp - 0x64C0, 7);  // the circling phase and its step counter
      wr32(kGp - 0x64BC, 0);
    });
    EXPECT_EQ(static_cast<i32>(rd32(kGp - 0x64C0)), k.phase);
    EXPECT_EQ(static_cast<i32>(rd32(g(gl::phase_countdown))), k.countdown);
    const auto& calls = standins().calls;
    // At least three calls are needed for the indexing below to find the step's last call between
    // the first call and the tail.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[calls.size() - 2].target, k.last);
    // 0x38E460 receives the address of a record as its first argument, not the actor, so the check
    // on 0xA0 leaves it out.
    if (k.last != kSlot) {
      EXPECT_EQ(calls[calls.size() - 2].args[0], 0xA0u);
    }
    EXPECT_EQ(calls.back().target, kCurrent);
    if (k.snap >= 0) {
      EXPECT_EQ(calls[calls.size() - 2].args[2], static_cast<u64>(k.snap));
    }
    u32 draws = 0;
    for (const auto& call : calls) draws += call.target == kRandom;
    EXPECT_EQ(draws, k.draws);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

// Calls until the phase counter moves, from a state; every phase code goes
// to the countdown case given.
u32 calls_until_the_phase_moves(PhaseState s, u32 countdown_case, u32 bound) {
  // place_cases takes a function pointer, so the lambda below cannot capture the case. A static is
  // readable without a capture.
  static u32 the_case;
  the_case = countdown_case;
  place_cases([](u32) { return the_case; });
  // Codes 20 to 24 lie inside the table's range, so after the phase moves the code still goes
  // through the table.
  for (u32 k = 0; k < 5; ++k) wr16(kPhaseCodes + 2 * k, 20 + k);
  // Counts from 1, so the result includes the call that moved the phase; 0 means that the bound
  // was reached first.
  for (u32 n = 1; n <= bound; ++n) {
    const harness::Outcome o = harness::checked_run(kDispatch, Fixture::setup(dispatch_init(s), phase_writes()));
    const PhaseState now{rd16(g(gl::phase_code)), rd16(g(gl::phase_counter)),
                         static_cast<i32>(rd32(g(gl::phase_countdown)))};
    if (now.counter != s.counter) return n;
    // The set-up writes the state words afresh for each run, so the result has to be carried over
    // by hand or the countdown would never progress.
    s = now;
  }
  return 0;
}

TEST_F(Phases, CountdownEdges) {
  // Zero does not end the phase: 720 calls bring the countdown from 720 to 0 and call 721 makes it
  // -1. In steps of 2, both 720 and 721 need 361 calls, ending at -2 and -1.
  EXPECT_EQ(calls_until_the_phase_moves({20, 0, 720}, 0x39653C, 800), 721u);
  EXPECT_EQ(calls_until_the_phase_moves({20, 0, 720}, 0x396584, 800), 361u);
  EXPECT_EQ(calls_until_the_phase_moves({20, 0, 721}, 0x396584, 800), 361u);
  // Reads what the last run above left: 721 - 2 * 361 = -1.
  EXPECT_EQ(rd32(g(gl::phase_countdown)), static_cast<u32>(-1));
}

// The counter is a halfword never wrapped by the code: its index is the
// sign-extended value read unsigned, modulo 5, so 0xFFFF and 0 both select
// phase 0.
TEST_F(Phases, TheCounterWrapSelectsPhaseZeroTwice) {
  place_cases([](u32) { return 0x39653Cu; });
  for (u32 k = 0; k < 5; ++k) wr16(kPhaseCodes + 2 * k, 20 + k);
  // The countdown starts at 0, so each single dispatch moves the phase. The counter is incremented
  // first and then reduced: 0xFFFC becomes 0xFFFD, read as 4294967293, which leaves 3 and selects
  // code 23.
  const struct {
    u16 counter;
    u16 want_counter, want_code;
  } cases[] = {{0xFFFC, 0xFFFD, 20 + 3}, {0xFFFD, 0xFFFE, 20 + 4}, {0xFFFE, 0xFFFF, 20 + 0},
               {0xFFFF, 0x0000, 20 + 0}, {0x0000, 0x0001, 20 + 1}, {0x7FFF, 0x8000, 20 + 3}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.counter);
    run_at(kDispatch, dispatch_init({20, k.counter, 0}));
    EXPECT_EQ(rd16(g(gl::phase_counter)), k.want_counter);
    EXPECT_EQ(rd16(g(gl::phase_code)), k.want_code);
    EXPECT_EQ(static_cast<i32>(rd32(g(gl::phase_countdown))), -1);  // not reloaded here
  }
}

// ---- the timed step --------------------------------------------------------------------------------

TEST_F(Phases, TimedStepDrawsOnItsFirstCall) {
  for (u32 k = 0; k < 8; ++k) wr32(kStarts + 4 * k, 0x10 + k);
  wr32(kSteps, 0x111);
  wr32(kSteps + 4, static_cast<u32>(-0x222));
  // Draws are listed in the order they are used: pitch (modes 0 to 2), heading, step. In mode 0,
  // 0xFD & 7 picks entry 5, so the pitch is 0x15 << 6 = 0x540. The heading is 0x12345 << 6 cut to
  // 0xD140, and the odd third draw picks -0x222 << 6 = -0x8880, so the stored heading is 0x48C0.
  const struct {
    const char* what;
    i64 a2;
    u32 mode;
    std::vector<u64> draws;
    u64 level;  // 0x3403B8's answer
    i32 scale;
    u64 cycles = 0;  // 0: not asserted
  } cases[] = {
      {"mode 0", -1, 0, {0xFD, 0x12345, 0x3}, 0, 0x100, 74},
      {"mode 1", -2, 1, {0xFE, 0x7FFFFFFF, 0x2}, 0, 0x100},
      {"mode 2", -1, 2, {0xFF, 0x1, 0x1}, 0, -3},
      {"mode 3 draws no pitch", -1, 3, {0x12, 0x5}, 0, 0x100},
      {"level 10 forces the pitch", -1, 0, {0x3, 0xFFFF, 0}, 10, 0x100},
      {"later calls only step the heading", 0, 0, {}, 0, 0x100, 38},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const auto* sc = &k;
    // The kept heading sits just below the wrap: 0x3FFF0 + 0x20 is 0x40010, which the 18-bit mask
    // turns into 0x10 in the row that draws nothing.
    constexpr i32 kPitch = 0x5555, kHeading = 0x3FFF0, kStep = 0x20, kThird = 0x77;
    const harness::Outcome o = run_at(kTimed, [sc](EeContext& c) {
      wr32(kMode, sc->mode);
      wr32(kFocal, static_cast<u32>(sc->scale));
      wr32(g(gl::framing_pitch), kPitch);
      wr32(g(gl::framing_heading), kHeading);
      wr32(g(gl::framing_step), kStep);
      wr32(g(gl::framing_third), kThird);
      standins().answers[kRandom] = sc->draws;
      standins().answers[0x3403B8] = {sc->level};
      c.gpr[a0].lo = 0xB0;
      c.gpr[a1].lo = 0xB1;
      c.gpr[a2].lo = static_cast<u64>(sc->a2);
    }, phase_writes());
    // The values the draws lead to, computed apart from the routine.
    i32 pitch = kPitch, heading = kHeading, step = kStep;
    if (k.a2 < 0) {
      u32 d = 0;
      const u32 masks[3] = {7, 3, 1}, shifts[3] = {6, 5, 4};
      if (k.mode < 3) {
        pitch = static_cast<i32>(rd32(kStarts + 4 * (k.draws[d++] & masks[k.mode])) << shifts[k.mode]);
      }
      // The pitch draw is still consumed at level 10; only its result is replaced. Skipping the
      // draw would shift the heading and step to the wrong answers.
      if (k.level == 10) pitch = -60;
      heading = static_cast<i32>((static_cast<u32>(k.draws[d++]) << 6) & 0x3FFC0);
      step = static_cast<i32>(rd32(kSteps + 4 * (k.draws[d++] & 1)) << 6);
    }
    const i32 acc = (step + heading) & 0x3FFFF;
    EXPECT_EQ(static_cast<i32>(rd32(g(gl::framing_pitch))), pitch);
    EXPECT_EQ(static_cast<i32>(rd32(g(gl::framing_heading))), acc);
    EXPECT_EQ(static_cast<i32>(rd32(g(gl::framing_step))), step);
    const auto& calls = standins().calls;
    ASSERT_FALSE(calls.empty());
    const auto& frame = calls.back();
    EXPECT_EQ(frame.target, 0x3912C8u);
    EXPECT_EQ(frame.args[0], 0xB0u);
    EXPECT_EQ(frame.args[1], 0xB1u);
    EXPECT_EQ(frame.args[2], 1u);
    // A scale of 0x100 gives 0x76C itself, and -3 gives -5700 / 256 = -22.
    EXPECT_EQ(frame.args[3], sx(static_cast<u32>(k.scale * 0x76C / 256)));  // toward zero
    EXPECT_EQ(frame.args[4], sx(static_cast<u32>(pitch)));
    EXPECT_EQ(frame.args[5], static_cast<u32>(acc));
    EXPECT_EQ(frame.args[6], static_cast<u32>(kThird));
    u32 draws = 0;
    for (const auto& call : calls) draws += call.target == kRandom;
    // Equal counts show that the routine used all the listed answers and asked for no more.
    EXPECT_EQ(draws, k.draws.size());
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    if (k.cycles != 0) {
      EXPECT_EQ(o.cycles, k.cycles);
    }
  }
}

// ---- the entry sweep ------------------------------------------------------------------------------

TEST_F(Phases, TheEntrySweepEndsFromEveryEntry) {
  // The midpoint step reads position words through a0 and a1, so both must point at actor memory
  // whichever entry the sweep takes.
  const auto init = [](EeContext& c) {
    place_state({20, 0, 5});
    c.gpr[a0].lo = kActorA;
    c.gpr[a1].lo = kActorB;
  };
  EXPECT_TRUE(sweep({{kMidpoint, 0x3967C8}}, 41, init, phase_writes(), 0x50));
}

}  // namespace
