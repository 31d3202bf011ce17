// The state machine on the second halfword of the mode pair (0x3B9178) of
// unit 0x3B8000, with the harness probes. The game's table at 0x51E970, the
// mode pair, the timer words, the requested and previous modes and the four
// status words are fixtures; every other unit is a recording stub, and the
// grey level 0x40EBA0 would make of f12 is the stub's scripted answer. The
// fades' f12 is checked against a host model of the console's arithmetic.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "tests/generated/common/halting_run.h"
#include "tests/generated/common/unit_test.h"

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x3B8000>;

// Every gp-relative address below lies within 0x8000 bytes under kGp, so the single memset in
// step_setup clears them all.
constexpr u32 kGp = 0x5FD0F0, kSp = 0x1F0000;
// The sum is formed in 64 bits so that a negative offset subtracts before the result is narrowed:
// gp_at(-0x74D0) is 0x5F5C20.
constexpr u32 gp_at(i32 off) { return static_cast<u32>(static_cast<i64>(kGp) + off); }

// The mode is the halfword at 0x5F5C20 and the state the one just above it at 0x5F5C22, which is
// why a write span of {kMode, 4} covers both.
constexpr u32 kState = gp_at(-0x74CE), kMode = gp_at(-0x74D0), kCounter = gp_at(-0x74D8);
// The record's 8 bytes end exactly where the start word begins, 0x5F6508 + 8 = 0x5F6510. The tests
// use byte 1 as the requested mode, byte 2 as the previous one and byte 5 as the flag.
constexpr u32 kStart = gp_at(-0x6BE0), kRecord = gp_at(-0x6BE8), kPressed = gp_at(-0x62E4);
constexpr u32 kArmed = gp_at(-0x62E8), kLatch = gp_at(-0x7434), kStatus = 0x415728, kTable = 0x51E970;
constexpr u32 kRoutine = 0x3B9178, kEnd = 0x3B94E8;
// 0x361978 answers in v0 whether the timed work is still busy, and 0x40EBA0 takes the fade's f12
// and answers the grey level, which then reaches 0x3C4990 in a0, a1 and a2.
constexpr u32 kTimer = 0x361978, kGrey = 0x40EBA0, kDraw = 0x3C4990, kNext = 0x3C4868;
constexpr u32 kSound = 0x374CD8, kRestart = 0x3992C8;

// The fixture's table: state -> case start (the game's own lies in its data).
// 13 names a word with no entry, which leaves through the dispatcher.
constexpr u32 kCases[14] = {0x3B91B8, 0x3B9294, 0x3B9228, 0x3B929C, 0x3B92D8, 0x3B9318, 0x3B92AC,
                            0x3B9408, 0x3B93B4, 0x3B93E4, 0x3B9444, 0x3B9388, 0x3B9444, 0x3B9480};
// These are values of the state halfword and so indexes into kCases: kFadeIn = 2 enters at
// 0x3B9228, kFadeOut = 5 at 0x3B9318.
constexpr i16 kFadeIn = 2, kWait = 4, kFadeOut = 5, kFlagCase = 6, kShortWait = 7, kBackCase = 11;
constexpr i16 kTimerCase = 8, kTimerCase2 = 9, kTo13 = 1, kTo3 = 3, kNoEntry = 13;

// The defaults describe a quiet step: counter and start are equal, so elapsed is 0, nothing is
// pressed or armed, and the previous mode is not 13. A test names just the fields it depends on.
struct Step {
  i16 state = kFadeIn;
  u16 counter = 0x1234;
  u32 start = 0x1234;
  // 0x85 has its top bit set, so the expected mode 0x85 also shows that the byte is widened
  // without its sign; a signed load would leave 0xFF85.
  u8 requested = 0x85, previous = 9, flag = 0;
  u32 status[4] = {0x0000F7FF, 0x12340001, 0xFFFFF7FF, 0x00000080};  // no 0x800 anywhere
  u32 pressed = 0, armed = 0;
  u64 timer = 0;            // 0x361978's answer
  u64 grey = 0x5A;          // 0x40EBA0's answer
};

// Resets the harness before it scripts the two answers, so a test that needs further scripts adds
// them after calling this. The guest memory is not written here but in init, when the run starts.
harness::Setup step_setup(const Step& k) {
  harness::reset_run();
  harness::script(kTimer, {.v0 = k.timer});
  harness::script(kGrey, {.v0 = k.grey});
  // The init lambda holds its own copy of k, because most callers pass a temporary Step that is
  // gone by the time the harness calls it.
  return {.init = from_marked(kSp, kGp,
                              [k](EeContext& c) {
                                // The clearing has to come first, since the mode pair, counter,
                                // start word, record and flags written below all lie inside this
                                // block.
                                std::memset(guest_ram::ram(kGp - 0x8000), 0, 0x8000);
                                for (u32 i = 0; i < 14; ++i) wr32(kTable + 4 * i, kCases[i]);
                                wr16(kState, static_cast<u16>(k.state));
                                // A marker that no case stores, so finding 0x4321 afterwards means
                                // the mode halfword was left alone.
                                wr16(kMode, 0x4321);
                                wr16(kCounter, k.counter);
                                // Fills the halfword above the counter, so that reading the
                                // counter as a full word would show: a start of 0x041E would come
                                // out as 0xEEEE041E.
                                wr16(kCounter + 2, 0xEEEE);
                                wr32(kStart, k.start);
                                // Each record byte gets a different value before bytes 1, 2 and 5
                                // are set, so a load from the wrong offset does not pass as a
                                // plain zero.
                                for (u32 i = 0; i < 8; ++i) ram(kRecord)[i] = static_cast<u8>(0xA0 + i);
                                ram(kRecord + 1)[0] = k.requested;
                                ram(kRecord + 2)[0] = k.previous;
                                ram(kRecord + 5)[0] = k.flag;
                                wr32(kPressed, k.pressed);
                                wr32(kArmed, k.armed);
                                // Neither 0 nor 1, so the start case's store of 1 can be told from
                                // a latch left as it was.
                                wr16(kLatch, 0x7777);
                                for (u32 i = 0; i < 4; ++i) wr32(kStatus + 4 * i, k.status[i]);
                                // A marker in f12: a step that computes no fade must still hold it
                                // at the end, as the last frame of the fade out checks.
                                c.fpr[12] = 0xDEADBEEF;
                                // Starts with the condition bit, 0x800000, clear, so a set bit
                                // after the run comes from the routine's own comparison.
                                c.fcr31 = 0;
                              }),
          .writes = {{kMode, 4}, {kStart, 4}, {kPressed, 4}, {kArmed, 4}, {kLatch, 2}}};
}

// What one step left: the pair, the timer start and the two flags.
struct After {
  i16 state;
  u16 mode;
  u32 start, pressed, armed;
};
// Reads live guest memory, so it must be called after the run in question and before the next one,
// whose init overwrites the same words.
After after() {
  return {static_cast<i16>(rd16(kState)), rd16(kMode), rd32(kStart), rd32(kPressed), rd32(kArmed)};
}

// Finds the first call to target, or null if there was none. The pointer leads into o.calls, so o
// must outlive it and the caller must test it before use.
const harness::StubCall* find_call(const harness::Outcome& o, u32 target) {
  for (const harness::StubCall& k : o.calls)
    if (k.target == target) return &k;
  return nullptr;
}

// The tail from 0x3B9444 with no bit 0x800 and the flags clear, for a state
// that draws: [1] [11] [3] [1], four tests [2] each, the draw [4] and the
// epilogue [5]; the dispatch is [9] and [7].
constexpr u64 kDispatch = 9 + 7, kTailDraw = 1 + 11 + 3 + 1 + 8 + 4 + 5;
// The same for the states that draw nothing, after the test that matches.
constexpr u64 tail_quiet(u32 tests) { return 1 + 11 + 3 + 1 + 2 * tests + 5; }

class Fades : public testing::Test {
 protected:
  void SetUp() override { use_every_unit(); }
};

// ---- the fades' f12 against the console's arithmetic -----------------------------------------------------------

u32 bits(float f) { return std::bit_cast<u32>(f); }

// elapsed / 30 rounded to nearest (both operands exact), times 128 (exact).
u32 fade_in_f12(u32 elapsed) { return bits(static_cast<float>(elapsed) / 30.0f * 128.0f); }

// 128 (1 - elapsed / 30): the console aligns the smaller operand to the
// larger one's last place plus one guard bit, dropping the bits below, and
// truncates the difference; here in exact integers of 2^-24.
u32 fade_out_f12(u32 elapsed) {
  // The quotient is rounded once, in single precision, and then widened without loss so that the
  // steps below are exact. The model is meant for elapsed values from 0 to 30.
  const double q = static_cast<double>(static_cast<float>(elapsed) / 30.0f);
  if (q == 1.0) return 0;
  // The floor matters for small quotients. Elapsed 1 gives 559240.5625 units, cut to 559240, so
  // the difference is 16217976 units; with the fraction kept, truncation would give 16217975, one
  // last place lower.
  const double units = std::floor(q * 16777216.0);  // q in 2^-24, the guard bit kept
  double diff = (16777216.0 - units) / 16777216.0;  // exact
  float r = static_cast<float>(diff);               // the difference truncated to 24 bits
  if (static_cast<double>(r) > diff) r = std::nextafter(r, 0.0f);
  // Multiplying by 128 changes only the exponent, so no second rounding takes place.
  return bits(r * 128.0f);
}

TEST_F(Fades, TheFadeInScalesElapsedOverThirtyTo128ForEveryFrameUpTo29) {
  for (u32 e = 0; e <= 31; ++e) {
    SCOPED_TRACE(e);
    // The scripted answer 1 means busy, which holds the state at 2 even for elapsed 30 and 31;
    // with 0 those two frames would move on to state 9.
    Step k{.state = kFadeIn, .counter = static_cast<u16>(0x2000 + e), .start = 0x2000, .timer = 1};
    const harness::Outcome o = harness::checked_run(kRoutine, step_setup(k));
    const After a = after();
    EXPECT_EQ(a.state, kFadeIn);
    EXPECT_EQ(a.start, 0x2000u);
    // 0x41F00000 is 30.0f, the limit, which stays in f1 on both paths.
    EXPECT_EQ(o.ctx.fpr[1], 0x41F00000u);
    // At 30 and 31 the grey routine is not called, and the draw gets the full level 0x80 directly.
    if (e >= 30) {  // the comparison is strict: 30 ends the fade
      const std::vector<u32> want = {kTimer, kDraw};
      ASSERT_EQ(call_targets(o), want);
      EXPECT_EQ(o.calls[1].a[0], 0x80u);
      EXPECT_EQ(o.cycles, kDispatch + 2 + 12 + 2 + kTailDraw);
      continue;
    }
    const std::vector<u32> want = {kTimer, kGrey, kDraw};
    ASSERT_EQ(call_targets(o), want);
    // f12 is checked as the stub received it and again after the run, so it must also survive the
    // draw and the epilogue.
    EXPECT_EQ(o.calls[1].f12, fade_in_f12(e));
    EXPECT_EQ(o.ctx.fpr[12], fade_in_f12(e));
    EXPECT_EQ(o.ctx.fcr31 & 0x800000u, 0x800000u) << "elapsed < 30";
    EXPECT_EQ(o.calls[2].a[0], 0x5Au) << "s1 = the grey level";
    EXPECT_EQ(o.calls[2].a[1], 0x5Au);
    EXPECT_EQ(o.calls[2].a[2], 0x5Au);
    EXPECT_EQ(o.calls[2].a[3], 0x80u);
    EXPECT_EQ(o.cycles, kDispatch + 2 + 12 + 7 + 2 + 2 + kTailDraw);
  }
  // Fixes the host model itself to a known value, 15 / 30 * 128 = 64.0, so that the loop does not
  // rest on the model alone.
  EXPECT_EQ(fade_in_f12(15), 0x42800000u) << "64.0";
}

TEST_F(Fades, TheFadeOutLowersFrom128ToZeroOverThirtyFramesAndEndsAt31) {
  for (u32 e = 0; e <= 31; ++e) {
    SCOPED_TRACE(e);
    Step k{.state = kFadeOut, .counter = static_cast<u16>(0x0100 + e), .start = 0x0100};
    const harness::Outcome o = harness::checked_run(kRoutine, step_setup(k));
    const After a = after();
    // The comparison here is 30 < elapsed, so frame 30 is still part of the fade and gets f12 = 0;
    // the fade in, which tests elapsed < 30, has already left its scaling by then.
    if (e <= 30) {
      const std::vector<u32> want = {kGrey, kDraw};
      ASSERT_EQ(call_targets(o), want);
      EXPECT_EQ(o.calls[0].f12, fade_out_f12(e));
      EXPECT_EQ(o.ctx.fpr[12], fade_out_f12(e));
      EXPECT_EQ(o.ctx.fpr[1], 0x43000000u) << "128.0 over the limit";
      EXPECT_EQ(o.ctx.fcr31 & 0x800000u, 0u) << "30 < elapsed is false";
      EXPECT_EQ(o.calls[1].a[0], 0x5Au);
      EXPECT_EQ(a.state, kFadeOut);
      EXPECT_EQ(a.start, 0x0100u);
      EXPECT_EQ(o.cycles, kDispatch + 12 + 9 + 2 + 2 + kTailDraw);
    } else {
      const std::vector<u32> want = {kDraw};
      ASSERT_EQ(call_targets(o), want);
      EXPECT_EQ(o.calls[0].a[0], 0u) << "s1 keeps its 0";
      EXPECT_EQ(o.ctx.fpr[0], bits(31.0f));
      EXPECT_EQ(o.ctx.fpr[1], bits(30.0f));
      EXPECT_EQ(o.ctx.fpr[12], 0xDEADBEEFu) << "no fade computed";
      EXPECT_EQ(o.ctx.fcr31 & 0x800000u, 0x800000u);
      // The end of the fade out moves to state 6 and clears the start word. The end of the wait
      // differs: it stores the counter there.
      EXPECT_EQ(a.state, 6);
      EXPECT_EQ(a.start, 0u);
      EXPECT_EQ(o.cycles, kDispatch + 12 + 3 + kTailDraw);
    }
  }
  // Known points of the host model: 0.0 at the end, 128.0 at the start and 64.0 halfway.
  EXPECT_EQ(fade_out_f12(30), 0u);
  EXPECT_EQ(fade_out_f12(0), 0x43000000u);
  EXPECT_EQ(fade_out_f12(15), 0x42800000u);
}

TEST_F(Fades, ElapsedIsTakenModulo0x10000AcrossTheCountersWrap) {
  // Elapsed is (counter - start) & 0xFFFF. For counter 0x0005 and start 0xFFFFFFF0 that is 0x0005
  // - 0xFFF0 = 0x15, or 21 frames. Each row stays below 30, so the fade always reaches the grey
  // routine.
  struct Case {
    u16 counter;
    u32 start;
    u32 elapsed;
  };
  const Case cases[] = {
      {0x0005, 0xFFFFFFF0, 0x15},  // a start word with the sign bit
      {0x0003, 0x0000FFF8, 11},
      {0x8000, 0x00007FF1, 15},
      {0x0000, 0x00010000, 0},     // only the low halfword counts
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.counter);
    const harness::Outcome o =
        harness::checked_run(kRoutine, step_setup({.state = kFadeIn, .counter = k.counter, .start = k.start}));
    const harness::StubCall* g = find_call(o, kGrey);
    // A fatal assertion, because g is dereferenced on the next line.
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->f12, fade_in_f12(k.elapsed));
  }
  // Across the wrap the fade out still counts 31 frames to its end.
  harness::checked_run(kRoutine, step_setup({.state = kFadeOut, .counter = 0x000F, .start = 0xFFF0}));
  // 0x000F - 0xFFF0 is 0x1F, 31 frames, the first value past the limit of 30.
  EXPECT_EQ(after().state, 6);
}

// ---- the timers' ends: both sides of each comparison -------------------------------------------------------------

TEST_F(Fades, EachTimerEndsOnlyPastItsLimitAndMovesThePair) {
  struct Case {
    const char* what;
    Step k;
    std::vector<u32> calls;
    After want;
    u64 cycles;
  };
  // With this start the low digits of the counter give the elapsed frames: 0x041E is 30, 0x0478 is
  // 120, 0x0479 is 121, 0x0406 is 6 and 0x0407 is 7.
  const u32 s0 = 0x0400;
  // The rows sit on both sides of each limit. The busy answer counts as a 64-bit value, so
  // 0x0000000100000000 still holds the fade in at state 2. The short wait ends by storing the
  // requested mode with state 0, and then nothing is drawn.
  const Case cases[] = {
      {"fade in at 30, 0x361978 busy", {.state = kFadeIn, .counter = 0x041E, .start = s0, .timer = 0xFFFFFFFF80000000},
       {kTimer, kDraw}, {kFadeIn, 0x4321, s0, 0, 0}, kDispatch + 2 + 12 + 2 + kTailDraw},
      {"fade in at 30, 0x361978 busy in its high word only",
       {.state = kFadeIn, .counter = 0x041E, .start = s0, .timer = 0x0000000100000000},
       {kTimer, kDraw}, {kFadeIn, 0x4321, s0, 0, 0}, kDispatch + 2 + 12 + 2 + kTailDraw},
      {"fade in at 30, 0x361978 done", {.state = kFadeIn, .counter = 0x041E, .start = s0, .timer = 0},
       {kTimer, kDraw}, {9, 0x4321, 0x041E, 0, 0}, kDispatch + 2 + 12 + 2 + 4 + kTailDraw},
      {"wait at 120", {.state = kWait, .counter = 0x0478, .start = s0}, {kDraw}, {kWait, 0x4321, s0, 0, 0},
       kDispatch + 12 + kTailDraw},
      {"wait at 121", {.state = kWait, .counter = 0x0479, .start = s0}, {kDraw}, {5, 0x4321, 0x0479, 0, 0},
       kDispatch + 12 + 4 + kTailDraw},
      {"short wait at 6", {.state = kShortWait, .counter = 0x0406, .start = s0}, {kDraw}, {kShortWait, 0x4321, s0, 0, 0},
       kDispatch + 12 + kTailDraw - 1},
      {"short wait at 7", {.state = kShortWait, .counter = 0x0407, .start = s0}, {}, {0, 0x85, s0, 0, 0},
       kDispatch + 12 + 1 + 2 + tail_quiet(1)},
      {"short wait at 7, mode 0x45 requested", {.state = kShortWait, .counter = 0x0407, .start = s0, .requested = 0x45},
       {}, {0, 0x45, s0, 0, 0}, kDispatch + 12 + 1 + 2 + tail_quiet(1)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(kRoutine, step_setup(k.k));
    EXPECT_EQ(call_targets(o), k.calls);
    const After a = after();
    EXPECT_EQ(a.state, k.want.state);
    EXPECT_EQ(a.mode, k.want.mode);
    EXPECT_EQ(a.start, k.want.start);
    EXPECT_EQ(a.pressed, 0u);
    EXPECT_EQ(a.armed, 0u);
    EXPECT_EQ(o.cycles, k.cycles);
    // the FPU as the timer's steps leave it: the elapsed frames, the limit and
    // the comparison's condition bit
    const u32 elapsed = (k.k.counter - k.k.start) & 0xFFFF;
    // The last choice, 6, stands for the short wait, the one other state in this table.
    const float limit = k.k.state == kFadeIn ? 30.0f : k.k.state == kWait ? 120.0f : 6.0f;
    EXPECT_EQ(o.ctx.fpr[0], bits(static_cast<float>(elapsed)));
    EXPECT_EQ(o.ctx.fpr[1], bits(limit));
    // The operands change places between states. The fade in tests elapsed < 30, so a set bit
    // means it is still running and its rows at 30 leave it clear; the waits test limit < elapsed,
    // so 121 against 120 sets it.
    const bool ends = k.k.state == kFadeIn ? static_cast<float>(elapsed) < limit : limit < static_cast<float>(elapsed);
    EXPECT_EQ((o.ctx.fcr31 >> 23) & 1, ends ? 1u : 0u);
    // Calling back() on an empty vector is undefined, and the short wait that ends makes no calls.
    if (!k.calls.empty() && k.calls.back() == kDraw) {
      EXPECT_EQ(o.calls.back().a[0], k.k.state == kShortWait ? 0u : 0x80u);
    }
  }
}

// ---- the other cases -----------------------------------------------------------------------------------------------

TEST_F(Fades, TheShortCasesSetTheirStatesAndTheGreyLevel) {
  // The expected first arguments run parallel to the expected calls. The value 0x5DEC8 marks a
  // call to 0x361978, whose argument the loop below does not compare.
  struct Case {
    const char* what;
    Step k;
    std::vector<u32> calls;
    std::vector<u64> a0;  // of each call
    i16 state;
    u16 mode;
    u32 armed;
    u64 cycles;
  };
  // The argument of tail_quiet is the place of the resulting state in the tail's tests: 0 matches
  // first, 10 second, 11 third and 12 fourth. Any other state fails all four and is drawn.
  const Case cases[] = {
      {"to 13", {.state = kTo13}, {kDraw}, {0x80}, 13, 0x4321, 0, kDispatch + 2 + 3 + kTailDraw},
      {"to 3", {.state = kTo3}, {kDraw}, {0x80}, 3, 0x4321, 0, kDispatch + 1 + 3 + kTailDraw},
      {"flag byte clear: back to the requested mode", {.state = kFlagCase, .flag = 0}, {kRestart}, {1}, 0, 0x85, 1,
       kDispatch + 5 + 2 + 2 + 2 + 1 + 11 + 3 + 2 + 2 + 5},
      {"flag byte set: on into the wait", {.state = kFlagCase, .counter = 0x10, .start = 0x10, .flag = 0x80}, {kDraw},
       {0x80}, kWait, 0x4321, 1, kDispatch + 5 + 2 + 12 + 1 + 11 + 3 + 2 + 8 + 4 + 5},
      {"previous mode not 13", {.state = kBackCase, .previous = 12}, {}, {}, 0, 0x85, 0, kDispatch + 6 + tail_quiet(1)},
      {"previous mode 0x8D is not 13, mode 0x45 requested", {.state = kBackCase, .requested = 0x45, .previous = 0x8D}, {},
       {}, 0, 0x45, 0, kDispatch + 6 + tail_quiet(1)},
      {"flag byte clear: back to the requested mode 0x45", {.state = kFlagCase, .requested = 0x45, .flag = 0},
       {kRestart}, {1}, 0, 0x45, 1, kDispatch + 5 + 2 + 2 + 2 + 1 + 11 + 3 + 2 + 2 + 5},
      {"timer answers 0", {.state = kTimerCase, .timer = 0}, {kTimer}, {0x5DEC8}, 0, 0x85, 0,
       kDispatch + 2 + 3 + 1 + 2 + tail_quiet(1)},
      {"timer answers 2", {.state = kTimerCase, .timer = 2}, {kTimer, kRestart}, {0x5DEC8, 0}, 11, 0x4321, 0,
       kDispatch + 2 + 3 + 2 + 2 + 3 + tail_quiet(3)},
      {"timer answers another value", {.state = kTimerCase, .timer = 0xFFFFFFFF00000002}, {kTimer, kDraw},
       {0x5DEC8, 0}, kTimerCase, 0x4321, 0, kDispatch + 2 + 3 + 2 + kTailDraw - 1},
      {"second timer busy", {.state = kTimerCase2, .timer = 1}, {kTimer, kDraw}, {0x5DEC8, 0}, kTimerCase2, 0x4321, 0,
       kDispatch + 2 + 2 + kTailDraw - 1},
      {"second timer busy in its high word only", {.state = kTimerCase2, .timer = 0xFFFFFFFF00000000}, {kTimer, kDraw},
       {0x5DEC8, 0}, kTimerCase2, 0x4321, 0, kDispatch + 2 + 2 + kTailDraw - 1},
      {"first timer answers 0 in its low word only", {.state = kTimerCase, .timer = 0x0000000100000000},
       {kTimer, kDraw}, {0x5DEC8, 0}, kTimerCase, 0x4321, 0, kDispatch + 2 + 3 + 2 + kTailDraw - 1},
      {"second timer done", {.state = kTimerCase2, .counter = 0xBEEF, .timer = 0}, {kTimer}, {0x5DEC8}, 12, 0x4321, 0,
       kDispatch + 2 + 2 + 5 + tail_quiet(4)},
      {"state 10 runs the tail alone and draws nothing", {.state = 10}, {}, {}, 10, 0x4321, 0,
       kDispatch + tail_quiet(2)},
      {"state 12 likewise", {.state = 12}, {}, {}, 12, 0x4321, 0, kDispatch + tail_quiet(4)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(kRoutine, step_setup(k.k));
    EXPECT_EQ(call_targets(o), k.calls);
    // Bounded by both lengths, so a missing call is reported by the comparison of targets above
    // and not by a read past the end of o.calls.
    for (size_t i = 0; i < k.a0.size() && i < o.calls.size(); ++i) {
      if (k.a0[i] != 0x5DEC8) {
        EXPECT_EQ(o.calls[i].a[0], k.a0[i]) << "call " << i;
      }
    }
    const After a = after();
    EXPECT_EQ(a.state, k.state);
    EXPECT_EQ(a.mode, k.mode);
    EXPECT_EQ(a.armed, k.armed);
    EXPECT_EQ(o.cycles, k.cycles);
  }
  // the second timer's end starts the timer at the counter
  harness::checked_run(kRoutine, step_setup({.state = kTimerCase2, .counter = 0xBEEF, .timer = 0}));
  // The table has no column for the start word, so it is checked in a run of its own. 0xBEEF has
  // its top bit set: the counter must arrive as 0x0000BEEF, without sign extension.
  EXPECT_EQ(rd32(kStart), 0xBEEFu);
}

TEST_F(Fades, ComingBackFromMode13HandsOnTo0x3C4868WithoutTheTail) {
  const harness::Outcome o =
      harness::checked_run(kRoutine, step_setup({.state = kBackCase, .requested = 0x85, .previous = 13}));
  // The previous mode 13 sends state 11 straight to 0x3C4868; with 12 or 0x8D in that byte the
  // same case goes through the tail and makes no call.
  const std::vector<u32> want = {kNext};
  EXPECT_EQ(call_targets(o), want);
  EXPECT_EQ(o.calls[0].a[0], 13u);
  EXPECT_EQ(o.calls[0].a[1], harness::register_mark(a1)) << "the tail's registers are not touched";
  // The final 5 is the epilogue alone: no part of the tail is counted.
  EXPECT_EQ(o.cycles, kDispatch + 6 + 5);
  EXPECT_EQ(rd16(kState), 0u);
  EXPECT_EQ(rd16(kMode), 0x85u);
  // Although it skips the tail, this path must still restore the stack pointer and the saved
  // registers s0 and s1.
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.ctx.gpr[s0].lo, harness::register_mark(s0));
  EXPECT_EQ(o.ctx.gpr[s1].lo, harness::register_mark(s1));
}

TEST_F(Fades, AStateAbove13OrNegativeRunsOnlyTheTailWithGreyZero) {
  // armed without a press: the state is loaded in the press test's slot, [2] for [1]
  for (const u32 armed : {0u, 1u})
  for (const i16 state : {i16{14}, i16{-1}, i16{0x7FFF}, i16{-32768}}) {
    SCOPED_TRACE(state);
    SCOPED_TRACE(armed);
    const harness::Outcome o = harness::checked_run(kRoutine, step_setup({.state = state, .armed = armed}));
    const std::vector<u32> want = {kDraw};
    ASSERT_EQ(call_targets(o), want);
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(o.calls[0].a[i], 0u);
    EXPECT_EQ(o.calls[0].a[3], 0x80u);
    // Only the dispatch's first 9 cycles are paid, not the 7 of the jump through the table, so an
    // index outside the 14 words never reads it.
    EXPECT_EQ(o.cycles, 9 + kTailDraw + armed);
    EXPECT_EQ(rd16(kState), static_cast<u16>(state));
    EXPECT_EQ(rd16(kMode), 0x4321u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, gp, sp, ra}));
    // v1 still holds the state with its sign: -1 widens through i32 to 0xFFFFFFFF before sx is
    // applied.
    EXPECT_EQ(o.ctx.gpr[v1].lo, sx(static_cast<u32>(static_cast<i32>(state))));
  }
}

TEST_F(Fades, ATableWordWithNoEntryLeavesThroughTheDispatcher) {
  // The table sends state 13 to 0x3B9480, which has no entry, so the run is expected to halt there
  // and goes through halting_run where the other tests use checked_run.
  halting_run::run(kRoutine, step_setup({.state = kNoEntry}), halting_run::missing_code(0x3B9480, 0x1000));
}

// ---- the tail's watch of bit 0x800 -----------------------------------------------------------------------------------

TEST_F(Fades, Bit0x800OfAnyStatusWordSetsThePressFlag) {
  // Sets the bit in one word at a time, since the default words all lack it; a tail that skipped
  // one of the four would fail for that w. Recording the press costs one extra cycle, and with
  // nothing armed no switch follows.
  for (u32 w = 0; w < 4; ++w) {
    SCOPED_TRACE(w);
    Step k{.state = 14};
    k.status[w] |= 0x800;
    const harness::Outcome o = harness::checked_run(kRoutine, step_setup(k));
    EXPECT_EQ(rd32(kPressed), 1u);
    EXPECT_EQ(o.cycles, 9 + kTailDraw + 1);
  }
  // armed but not pressed: no switch
  const harness::Outcome o = harness::checked_run(kRoutine, step_setup({.state = 14, .armed = 1}));
  const std::vector<u32> want = {kDraw};
  EXPECT_EQ(call_targets(o), want);
  // This is the drawing tail with [2] for [1] at the press test, 43 cycles in all against 42 for
  // the run that is pressed but not armed.
  EXPECT_EQ(o.cycles, 9 + 1 + 11 + 3 + 2 + 8 + 4 + 5);
  // pressed but not armed: no switch either
  const harness::Outcome p = harness::checked_run(kRoutine, step_setup({.state = 14, .pressed = 1}));
  EXPECT_EQ(call_targets(p), want);
  EXPECT_EQ(p.cycles, 9 + kTailDraw);
}

// ---- the start case and the switch to mode 3 (with this unit's restart and mode switch real) ----------------------

// What the restart 0x3B9078 and the mode switch 0x3B90C0 may clear and record.
const Spans kRestartWrites = {{kRecord, 8}, {0x1FAB050, 0x70}, {gp_at(-0x6308), 0x20}, {gp_at(-0x6BF8), 0x10}};

TEST_F(Fades, TheStartCaseRestartsThenFadesInLeavesFor13OrWaitsIn10) {
  struct Case {
    const char* what;
    u8 requested, previous;
    std::vector<u32> after;  // the calls after 0x3B9078's chain, 0x361AA8 and 0x39A140
    i16 state;
    u16 mode;
    u64 cycles;
  };
  // The part that every row shares, 30 cycles: the dispatch and the start case up to the point
  // where the requested and previous modes decide the way on.
  const u64 head = kDispatch + 2 + 5 + 3 + 4;
  const Case cases[] = {
      {"mode 2 requested: on into the fade in", 2, 9, {kRestart, kTimer, kGrey, kDraw}, kFadeIn, 0x4321,
       head + 3 + 2 + 12 + 7 + 2 + 2 + kTailDraw},
      {"coming back from 13", 0x85, 13, {kNext}, 0, 0x85, head + 3 + 2 + 4 + 5},
      {"coming back from 13 to mode 0x45", 0x45, 13, {kNext}, 0, 0x45, head + 3 + 2 + 4 + 5},
      {"any other: state 10", 0x85, 12, {}, 10, 0x4321, head + 3 + 2 + tail_quiet(2)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Pressed and armed both begin at 1, the combination that makes the tail switch to mode 3. The
    // expected call lists therefore hold only if the start case clears them before the tail runs.
    harness::Setup s = step_setup({.state = 0, .counter = 0x9ABC, .start = 0x1111, .requested = k.requested,
                                   .previous = k.previous, .pressed = 1, .armed = 1});
    // The restart runs for real here and writes outside the spans step_setup names, so its own
    // spans are added.
    s.writes = s.writes + kRestartWrites;
    // 0x3C4868 leaves a state of its own behind: the routine's store of 0 after it must win.
    if (k.previous == 13) harness::script(kNext, {.v0 = 0, .f0 = 0, .writes = {{ram(kState), std::vector<u8>{0x34, 0x12}}}});
    const harness::Outcome o = harness::checked_run(kRoutine, s);
    // Ten calls come first in every row, so index 7 is the restart call inside the chain and the
    // calls that depend on the row start at index 10.
    std::vector<u32> want = {0x3638F0, 0x3A9510, 0x3A7558, 0x3A87E8, 0x346600, 0x343F88, 0x3C4828, kRestart,
                             0x361AA8, 0x39A140};
    want.insert(want.end(), k.after.begin(), k.after.end());
    EXPECT_EQ(call_targets(o), want);
    EXPECT_EQ(o.calls[7].a[0], 0u);
    // For mode 2 the calls from index 10 on are 0x3992C8, 0x361978, 0x40EBA0 and 0x3C4990. The
    // start word has just been set to the counter, so index 12, the grey routine, receives 0 / 30
    // * 128 = 0.
    if (k.requested == 2) {
      EXPECT_EQ(o.calls[10].a[0], 0u) << "0x3992C8(0)";
      EXPECT_EQ(o.calls[12].f12, 0u) << "elapsed 0";
    }
    const After a = after();
    EXPECT_EQ(a.state, k.state);
    EXPECT_EQ(a.mode, k.mode);
    EXPECT_EQ(a.start, 0x9ABCu) << "the timer starts at the counter";
    EXPECT_EQ(a.pressed, 0u);
    EXPECT_EQ(a.armed, 0u);
    EXPECT_EQ(rd16(kLatch), 1u);
    // Limited to the range from kRoutine to kEnd, because the expected sums count the routine's
    // own cycles and leave out those of the restart.
    EXPECT_EQ(harness::own_cycles(kRoutine, kRoutine, kEnd, s).own, k.cycles);
  }
}

TEST_F(Fades, PressedAndArmedSwitchToMode3AndSoundEachPass) {
  // The switch is reached in two ways: by a press already recorded, or by bit 0x800 appearing in
  // this very step, which the tail records first and then acts on in the same pass.
  for (const bool by_status : {false, true}) {
    SCOPED_TRACE(by_status);
    Step k{.state = 14, .pressed = by_status ? 0u : 1u, .armed = 1};
    if (by_status) k.status[2] |= 0x800;
    harness::Setup s = step_setup(k);
    s.writes = s.writes + kRestartWrites;
    harness::script(0x3BDEE0, {.v0 = 0});  // the pair is neither (2, 7)
    harness::script(0x3BDEB8, {.v0 = 0});  // nor (2, 8)
    const harness::Outcome o = harness::checked_run(kRoutine, s);
    const std::vector<u32> want = {0x3753D0, 0x39A140, 0x3BDEE0, 0x3BDEB8, kSound};
    EXPECT_EQ(call_targets(o), want);
    EXPECT_EQ(o.calls.back().a[0], 4u);
    EXPECT_EQ(o.calls.back().a[1], 0u);
    EXPECT_EQ(ram(kRecord + 1)[0], 3u) << "3 requested";
    EXPECT_EQ(rd16(kMode), 1u) << "the mode switch's answer for the pair (0x4321, 14)";
    EXPECT_EQ(rd16(kState), 0u) << "so nothing is drawn";
    // The switch does not use up the press: the flag still reads 1 afterwards.
    EXPECT_EQ(rd32(kPressed), 1u);
    EXPECT_EQ(harness::own_cycles(kRoutine, kRoutine, kEnd, s).own,
              9 + 1 + 11 + (by_status ? 1 : 0) + 3 + 2 + 2 + 3 + 1 + 2 + 5);
  }
}

// ---- the entries ---------------------------------------------------------------------------------------------------

TEST_F(Fades, TheCaseEntriesAreStatedAndEveryEntryEnds) {
  const std::vector<u32> entries = harness::entries_in<L>({{kRoutine, kEnd}});
  // Numbers 141 to 166 make 26 entries; the first entry of the list is left out of the count by
  // the subtraction.
  EXPECT_EQ(entries.size() - 1, 26u);
  EXPECT_EQ(entries[1], 141u);
  EXPECT_EQ(entries.back(), 166u);
  testsupport::StderrCapture quiet;
  harness::Setup s = step_setup({.state = 14});
  // Copied before s.init is replaced, so that the new init can first run the ordinary setup and
  // then add to it.
  const auto base = s.init;
  s.init = [base](EeContext& c) {
    base(c);
    // the frame the inner entries find
    for (u32 off = 0; off < 0x30; off += 8) wr64(kSp + off, 0x1000);
    // An inner entry starts past the code that would set s0, so the record's address is put there
    // by hand.
    c.gpr[s0].lo = kRecord;
  };
  s.frame = 0x30;
  s.writes = s.writes + kRestartWrites;
  const std::vector<std::string> failures = harness::sweep_entries<L>(entries, s);
  // ADD_FAILURE does not stop the test, so one run lists each entry that failed.
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

}  // namespace
