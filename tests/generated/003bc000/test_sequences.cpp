// The overlay level code, the overlay drawing sequence entered at each of its
// steps and the eleven-step timed sequence of unit 0x3BC000 (with the
// harness probes), every other unit a recording stub. The game's tables at
// 0x51EF90 and 0x51EFB0 are the test's fixtures; the small-data words
// around the sequence's state hold distinct bytes, and every byte of them is
// compared after each run.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/common/marked_areas.h"
#include "tests/generated/common/stub_calls.h"
#include "tests/generated/common/unit_test.h"
#include "tests/generated/003bc000/caption_fixtures.h"

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x3BC000>;
using marked_areas::Area;
using marked_areas::expect_marks;
using marked_areas::fill;
using marked_areas::Image;

constexpr u32 kSp = 0x1F0000, kGp = 0x600000;
constexpr u32 kPhase = kGp - 0x74D0, kStep = kGp - 0x74CE;
constexpr u32 kRecord = kGp - 0x6BE8, kTimer = kGp - 0x6BE0;
constexpr u32 kArg = kGp - 0x6B48, kFlag = kGp - 0x6B4C, kShown = kGp - 0x6B50, kLevelWord = kGp - 0x6B14;
constexpr u32 kLow = kGp - 0x7500, kLowSize = 0x40;   // the phase pair and its neighbours
constexpr u32 kHigh = kGp - 0x6C00, kHighSize = 0x100; // the record, timer, argument, flag, level words

constexpr u32 kLevel = 0x3BCBA0, kOverlay = 0x3BCBC8, kTimed = 0x3BCC88;
constexpr u32 kOverlayTable = 0x51EF90, kBodyTable = 0x51EFB0;

// The overlay's step entries, in address order.
constexpr u32 kSteps[] = {0x3BCBF4, 0x3BCBFC, 0x3BCC04, 0x3BCC0C, 0x3BCC24,
                          0x3BCC3C, 0x3BCC44, 0x3BCC68, 0x3BCC78};
// The timed sequence's bodies, in address order.
constexpr u32 kBodies[] = {0x3BCD14, 0x3BCDAC, 0x3BCDE4, 0x3BCE20, 0x3BCE44, 0x3BCE64,
                           0x3BCE94, 0x3BCEE4, 0x3BCF14, 0x3BCF54, 0x3BCF7C};

// Callees.
constexpr u32 kCaptions = 0x3BC998, kDrawA = 0x3C4868, kDrawB = 0x3C4930, kPrint = 0x3C6C60, kLevelDraw = 0x3C4A28;
constexpr u32 kSkipTest = 0x3B1118, kAbortCall = 0x3B90C0, kReset = 0x3BAA90, kPick = 0x39A140;
constexpr u32 kNode = 0x3C9358, kBoth = 0x3BB4C0, kChoose = 0x39C7D8, kPrepare = 0x3B8A50, kAsk = 0x39C868;
constexpr u32 kFadeIn = 0x3A6770, kFadeOut = 0x3A67D0, kFadeHold = 0x3A6898, kFadeEnd = 0x3A6BD0;
constexpr u32 kModeCall = 0x3B88B8, kModeSwitch = 0x3B9078, kLast = 0x3BA168;

constexpr Area kLowArea{kLow, kLowSize}, kHighArea{kHigh, kHighSize};
void small_data() {
  fill(kLowArea);
  fill(kHighArea);
}

// Fixture tables (the game's data): the overlay's steps in address order for
// step numbers 0..7 (the eighth word the last step), the bodies in address
// order for 0..10.
void identity_tables() {
  for (u32 i = 0; i < 8; ++i) wr32(kOverlayTable + 4 * i, kSteps[i == 7 ? 8 : i]);
  for (u32 i = 0; i < 11; ++i) wr32(kBodyTable + 4 * i, kBodies[i]);
}
// Every overlay word the plain return: a timed run then ends with a0 the
// argument it handed on, and no drawing calls.
void returning_overlay() {
  for (u32 i = 0; i < 8; ++i) wr32(kOverlayTable + 4 * i, 0x3BCC78);
}

// The state of the timed sequence a run starts from (and ends with).
struct Seq {
  i16 step = 0;
  i32 timer = 0;
  u8 prev = 0, count = 0;  // record +4, +5
  u32 arg = 0x13572468, flag = 0;
};

void put(const Seq& s) {
  wr16(kStep, static_cast<u16>(s.step));
  wr32(kTimer, static_cast<u32>(s.timer));
  *ram(kRecord + 4) = s.prev;
  *ram(kRecord + 5) = s.count;
  wr32(kArg, s.arg);
  wr32(kFlag, s.flag);
}
Seq got() {
  return {static_cast<i16>(rd16(kStep)), static_cast<i32>(rd32(kTimer)), *ram(kRecord + 4), *ram(kRecord + 5),
          rd32(kArg), rd32(kFlag)};
}

// The small-data bytes after a run that leaves `s`: the marks elsewhere.
Image expected_high(const Seq& s) {
  Image m;
  m.put32(kTimer, static_cast<u32>(s.timer));
  m.put8(kRecord + 4, s.prev);
  m.put8(kRecord + 5, s.count);
  m.put32(kArg, s.arg);
  m.put32(kFlag, s.flag);
  return m;
}

const harness::Spans kTimedWrites = {{kStep, 2}, {kRecord + 4, 2}, {kTimer, 4}, {kArg, 4}, {kFlag, 4}};

struct Call {
  u32 target;
  std::vector<u64> a;  // the arguments that matter, from a0 on
};

void expect_calls(const harness::Outcome& o, const std::vector<Call>& want) {
  ASSERT_EQ(o.calls.size(), want.size()) << testing::PrintToString(call_targets(o));
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "call " << i << " to 0x" << std::hex << want[i].target);
    EXPECT_EQ(o.calls[i].target, want[i].target);
    for (std::size_t k = 0; k < want[i].a.size(); ++k) EXPECT_EQ(o.calls[i].a[k], want[i].a[k]) << "a" << k;
  }
}

class SceneSequences : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    answers(0, 0);
    harness::script(kNode, {});  // a test may have it write the record
    harness::script(kFadeHold, {});
  }

  // What the skip test 0x3B1118 and the question 0x39C868 answer.
  static void answers(u64 skip, u64 ask) {
    harness::script(kSkipTest, {.v0 = skip});
    harness::script(kAsk, {.v0 = ask});
  }

  // One frame of the timed sequence from `s`, the tables as `tables` writes
  // them; the phase halfword holds the filler, not 3.
  static harness::Outcome frame(const Seq& s, void (*tables)() = returning_overlay) {
    return harness::checked_run(kTimed, {.init = from_marked(kSp, kGp,
                                                          [s, tables](EeContext&) {
                                                            small_data();
                                                            identity_tables();
                                                            tables();
                                                            put(s);
                                                          }),
                                      .memory = {{ram(kLow), kLowSize}, {ram(kHigh), kHighSize}},
                                      .writes = kTimedWrites});
  }
};

// ---- the level code ----------------------------------------------------------------------------------

TEST_F(SceneSequences, TheLevelCodeIsZeroOneOrTwoInV0AndA0) {
  const struct {
    u16 shown;
    u32 word;
    u64 code;
  } cases[] = {
      {0, 0, 0},      {0, 0x80000000, 0}, {1, 0, 1},          {0x8000, 0, 1},
      {1, 1, 2},      {0xFFFF, 0x80000000, 2}, {0x0100, 0x00010000, 2},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.shown << " " << k.word);
    const harness::Outcome o = harness::checked_run(kLevel, {.init = from_marked(kSp, kGp, [&k](EeContext&) {
                                                               small_data();
                                                               wr16(kShown, k.shown);
                                                               wr32(kLevelWord, k.word);
                                                             })});
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.code);
    EXPECT_EQ(o.ctx.gpr[a0].lo, k.code);
    if (k.shown == 0) {
      EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, sp, gp, ra})) << "the word is not read";
    } else {
      EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, sp, gp, ra}));
      EXPECT_EQ(o.ctx.gpr[v1].lo, sx(k.word)) << "the word, sign-extended";
    }
    EXPECT_EQ(o.cycles, k.shown == 0 ? 5u : 9u);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_TRUE(o.stores.empty());
  }
}

// ---- the overlay drawing sequence -----------------------------------------------------------------------

// The drawing calls from step entry kSteps[i] on (i = 1..5), before the
// level overlay's test, and their charges: 2, 2, 6, 6, 2.
std::vector<Call> drawing_from(u32 i) {
  const std::vector<Call> all = {{kDrawA, {}},
                                 {kDrawB, {}},
                                 {kPrint, {0x51EF40, 0x24, 0x199, 0xB}},
                                 {kPrint, {0x51EF70, 0x123, 0x1AD, 0xB}},
                                 {kDrawA, {}}};
  return {all.begin() + static_cast<long>(i - 1), all.end()};
}
u64 drawing_cycles(u32 i) {
  const u64 charge[] = {2, 2, 6, 6, 2};
  u64 n = 0;
  for (u32 k = i - 1; k < 5; ++k) n += charge[k];
  return n;
}

struct Tail {
  u16 phase;
  i16 second;
  u16 shown;
  u32 word;
};
// The level overlay: none (6 or 10) or 0x3C4A28 with the level code.
constexpr Tail kTails[] = {
    {2, 1, 1, 0}, {0x8003, 1, 1, 0}, {3, 0, 1, 0}, {3, -1, 1, 0}, {3, 1, 0, 0}, {3, 1, 1, 0}, {3, 0x7FFF, 1, 5},
};
bool draws_level(const Tail& t) { return t.phase == 3 && t.second > 0; }
u64 level_code(const Tail& t) { return t.shown == 0 ? 0 : t.word == 0 ? 1 : 2; }
u64 tail_cycles(const Tail& t) {
  if (t.phase != 3) return 6;
  if (t.second <= 0) return 7 + 3;
  return 9 + (t.shown == 0 ? 5 : 9) + 4;
}

harness::Setup overlay_setup(const Tail& t, u32 a0_value, u32 frame_bytes, void (*tables)() = identity_tables) {
  return {.init = from_marked(kSp, kGp,
                              [t, a0_value, tables](EeContext& c) {
                                small_data();
                                tables();
                                wr16(kPhase, t.phase);
                                wr16(kStep, static_cast<u16>(t.second));
                                wr16(kShown, t.shown);
                                wr32(kLevelWord, t.word);
                                c.gpr[a0].lo = a0_value;
                                // An inner entry finds the frame made, ra saved.
                                wr64(kSp, 0x1000);
                                wr64(kSp + 8, 0x5A5A5A5A5A5A5A5Aull);
                              }),
          .memory = {{ram(kLow), kLowSize}, {ram(kHigh), kHighSize}},
          .frame = frame_bytes};
}

TEST_F(SceneSequences, TheOverlayRunsFromTheTablesStepThroughTheFollowingOnes) {
  // Step numbers 1..6 through the table, with each way of the level overlay.
  for (u32 n = 1; n <= 6; ++n)
    for (const Tail& t : kTails) {
      SCOPED_TRACE(testing::Message() << "step " << n << " phase " << t.phase << " second " << t.second);
      const harness::Outcome o = harness::checked_run(kOverlay, overlay_setup(t, n, 0));
      std::vector<Call> want = n == 6 ? std::vector<Call>{} : drawing_from(n);
      if (draws_level(t)) want.push_back({kLevelDraw, {level_code(t)}});
      expect_calls(o, want);
      EXPECT_EQ(o.cycles, 11 + (n == 6 ? 0 : drawing_cycles(n)) + tail_cycles(t));
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
      EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u) << "0x3C4A28 returns to the caller";
      EXPECT_EQ(rd64(kSp - 0x10), 0x1000u) << "ra saved in the frame";
      if (draws_level(t)) {
        EXPECT_EQ(o.calls.back().a[0], level_code(t));
      }
      for (const harness::Span& st : o.stores) EXPECT_EQ(st.addr, kSp - 0x10) << "only ra's save";
    }
}

// Step 0 calls the middle caption 0x3BC998 and goes on with step 1. Bits of
// 0x30 at gp-0x74D8 let it draw: the first active slot (0x3977C0 not
// negative) picks the second caption of 0x51EE68, none the first; drawn by
// 0x3BC868 at 0x140 + 0x10 less its width, y 0x149, 5 handed on.
void captions_clear() {
  identity_tables();
  caption_fixtures::write_fixtures();
  wr16(kGp - 0x74D8, 0xFFCF);
}
void captions_drawn() {
  identity_tables();
  caption_fixtures::write_fixtures();
  wr16(kGp - 0x74D8, 0x0020);
}

TEST_F(SceneSequences, StepZeroCallsTheCaptionsFirst) {
  constexpr u32 kActive = 0x3977C0, kCopy = 0x35C488;
  const u32 buffer = kSp - 0x10 - 0xE0;
  const struct {
    const char* what;
    void (*tables)();
    u64 active;  // 0x3977C0's answer
    std::vector<Call> calls;
    u64 cycles;  // 0x3BC998's and 0x3BC868's
  } cases[] = {
      {"no bit of 0x30", captions_clear, 0, {}, 14},
      // [17] [15], then 0x3BC868's [15], 0x3BC508's [6], [7] [3] [9] [10]
      {"slot 0 active", captions_drawn, 0,
       {{kActive, {0}},
        {kCopy, {buffer, caption_fixtures::kPrefix}},
        {kCopy, {buffer + 3, caption_fixtures::text_at(caption_fixtures::kMiddleTable, 1)}},
        {kPrint, {buffer, sx(0x150 - caption_fixtures::width_of(caption_fixtures::kMiddleTable, 1)), 0x149, 5}}},
       17 + 15 + 15 + 6 + 7 + 3 + 9 + 10},
      // [17], three passes [2] [5], [2] [14], then as above
      {"no slot active", captions_drawn, sx(0xFFFFFFFF),
       {{kActive, {0}},
        {kActive, {1}},
        {kActive, {2}},
        {kActive, {3}},
        {kCopy, {buffer, caption_fixtures::kPrefix}},
        {kCopy, {buffer + 3, caption_fixtures::text_at(caption_fixtures::kMiddleTable, 0)}},
        {kPrint, {buffer, sx(0x150 - caption_fixtures::width_of(caption_fixtures::kMiddleTable, 0)), 0x149, 5}}},
       17 + 3 * 7 + 2 + 14 + 15 + 6 + 7 + 3 + 9 + 10},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    harness::script(kActive, {.v0 = k.active});
    harness::script(kCopy, {.v0 = buffer + 3});
    const harness::Outcome o = harness::checked_run(kOverlay, overlay_setup(kTails[5], 0, 0, k.tables));
    std::vector<Call> want = k.calls;
    for (const Call& c : drawing_from(1)) want.push_back(c);
    want.push_back({kLevelDraw, {level_code(kTails[5])}});
    expect_calls(o, want);
    for (std::size_t i = 0; i < k.calls.size(); ++i) EXPECT_EQ(o.calls[i].depth, 2u) << "call " << i;
    if (!k.calls.empty()) {
      EXPECT_EQ(o.calls[k.calls.size() - 1].t[0], 0x149u) << "0x3BC868 leaves t0 as it found it";
    }
    EXPECT_EQ(o.cycles, 11 + 2 + k.cycles + drawing_cycles(1) + tail_cycles(kTails[5]));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

TEST_F(SceneSequences, AStepNumberAboveSevenReturnsAtOnce) {
  for (const u32 n : {8u, 9u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(n);
    const harness::Outcome o = harness::checked_run(kOverlay, overlay_setup(kTails[5], n, 0));
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(o.cycles, 4u + 3);
    EXPECT_EQ(o.ctx.gpr[a0].lo, n);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

TEST_F(SceneSequences, TheTableDecidesTheFirstStep) {
  // Step number 0 sent to the second print, 7 to the last drawing step.
  auto swapped = [] {
    identity_tables();
    wr32(kOverlayTable, 0x3BCC24);
    wr32(kOverlayTable + 28, 0x3BCC3C);
  };
  static void (*const tables)() = +swapped;
  const harness::Outcome o = harness::checked_run(kOverlay, overlay_setup(kTails[0], 0, 0, tables));
  expect_calls(o, drawing_from(4));
  EXPECT_EQ(o.cycles, 11 + drawing_cycles(4) + 6);
  const harness::Outcome o7 = harness::checked_run(kOverlay, overlay_setup(kTails[0], 7, 0, tables));
  expect_calls(o7, drawing_from(5));
  EXPECT_EQ(o7.cycles, 11u + 2 + 6);
  // The last word of the identity table is the plain return.
  const harness::Outcome r = harness::checked_run(kOverlay, overlay_setup(kTails[5], 7, 0));
  EXPECT_TRUE(r.calls.empty());
  EXPECT_EQ(r.cycles, 11u + 3);
}

TEST_F(SceneSequences, ATableWordElsewhereLeavesThroughTheDispatcher) {
  // A JR, not a call: the code there returns to this routine's caller with
  // the frame still made.
  auto outside = [] {
    identity_tables();
    wr32(kOverlayTable + 8, kDrawB);      // another unit
    wr32(kOverlayTable + 12, kLevel);     // another routine of this unit
  };
  static void (*const tables)() = +outside;
  const harness::Outcome o = harness::checked_run(kOverlay, overlay_setup(kTails[5], 2, 0, tables));
  expect_calls(o, {{kDrawB, {}}});
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp - 0x10);
  EXPECT_EQ(o.cycles, 11u);
  const harness::Outcome l = harness::checked_run(kOverlay, overlay_setup(kTails[5], 3, 0, tables));
  EXPECT_TRUE(l.calls.empty());
  EXPECT_EQ(l.ctx.gpr[v0].lo, 1u) << "the level code ran";
  EXPECT_EQ(l.ctx.gpr[sp].lo, kSp - 0x10);
  EXPECT_EQ(l.cycles, 11u + 9);
}

TEST_F(SceneSequences, EachStepEntryRunsOnFromItsOwnStep) {
  // Entered at its label, each step finds the frame made; 0x3BCC68 is the
  // return point after the level code, with v0 as it left it.
  for (u32 i = 1; i < 9; ++i)
    for (const Tail& t : {kTails[0], kTails[3], kTails[6]}) {
      SCOPED_TRACE(testing::Message() << std::hex << kSteps[i] << " phase " << t.phase << " second " << t.second);
      harness::Setup s = overlay_setup(t, 0x55, 0x10);
      if (kSteps[i] == 0x3BCC68)
        s.init = [base = s.init](EeContext& c) {
          base(c);
          c.gpr[v0].lo = 2;
        };
      const harness::Outcome o = harness::checked_run(kSteps[i], s);
      std::vector<Call> want;
      u64 cycles = 0;
      if (i <= 5) {
        want = drawing_from(i);
        cycles = drawing_cycles(i);
      }
      if (i <= 6) {
        if (draws_level(t)) want.push_back({kLevelDraw, {level_code(t)}});
        cycles += tail_cycles(t);
      } else if (i == 7) {
        want.push_back({kLevelDraw, {2}});
        cycles = 4;
      } else {
        cycles = 3;
      }
      expect_calls(o, want);
      EXPECT_EQ(o.cycles, cycles);
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp + 0x10);
      EXPECT_TRUE(o.stores.empty());
    }
}

// ---- the timed sequence: the bodies ----------------------------------------------------------------------

// Entry (7), the way to the table (13), the common exit (6) and the
// returning overlay (11 + 3).
constexpr u64 kAround = 7 + 13 + 6 + 14;

struct BodyCase {
  const char* what;
  Seq from;
  u64 skip_ask;  // what 0x39C868 answers
  Seq to;
  std::vector<Call> calls;  // after the skip test
  i64 body;                 // the body's own charges, less the 13 to the table's jump it replaces
};

void run_body_cases(const std::vector<BodyCase>& cases) {
  for (const BodyCase& k : cases) {
    SCOPED_TRACE(k.what);
    harness::script(kSkipTest, {.v0 = 0});
    harness::script(kAsk, {.v0 = k.skip_ask});
    harness::reset_run();
    const harness::Outcome o =
        harness::checked_run(kTimed, {.init = from_marked(kSp, kGp,
                                                          [&k](EeContext&) {
                                                            small_data();
                                                            identity_tables();
                                                            returning_overlay();
                                                            put(k.from);
                                                          }),
                                      .memory = {{ram(kLow), kLowSize}, {ram(kHigh), kHighSize}},
                                      .writes = kTimedWrites});
    std::vector<Call> want = {{kSkipTest, {}}};
    want.insert(want.end(), k.calls.begin(), k.calls.end());
    expect_calls(o, want);
    const Seq g = got();
    EXPECT_EQ(g.step, k.to.step);
    EXPECT_EQ(g.timer, k.to.timer);
    EXPECT_EQ(g.prev, k.to.prev);
    EXPECT_EQ(g.count, k.to.count);
    EXPECT_EQ(g.arg, k.to.arg);
    EXPECT_EQ(g.flag, k.to.flag);
    expected_high(k.to).expect({{kHighArea}});  // every byte
    expect_marks(kLowArea, {{kStep, *ram(kStep)}, {kStep + 1, *ram(kStep + 1)}});  // the step is got()'s
    EXPECT_EQ(o.ctx.gpr[a0].lo, sx(k.to.arg)) << "the overlay's step number";
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[s0].lo, harness::register_mark(s0));
    EXPECT_EQ(o.ctx.gpr[s1].lo, harness::register_mark(s1));
    // An argument above 7 leaves the overlay at once (4 + 3).
    const i64 overlay = k.to.arg < 8 ? 0 : -7;
    EXPECT_EQ(o.cycles, static_cast<u64>(static_cast<i64>(kAround) + overlay + k.body));
  }
}

Seq seq(i16 step, i32 timer, u8 prev, u8 count, u32 arg, u32 flag = 0) { return {step, timer, prev, count, arg, flag}; }

TEST_F(SceneSequences, TheFirstBodyCountsZeroOneTwoAndCallsByThePreviousCount) {
  constexpr u32 A = 0x13572468;
  run_body_cases({
      {"count 0: c = 0", seq(0, 77, 9, 0, A), 0, seq(0, 0, 0, 1, 6), {{kPick, {}}, {kNode, {1}}, {kBoth, {1}}},
       2 + 12 + 2 + 4},
      {"count 1: c = 1, step 1", seq(0, -5, 0, 1, A), 0, seq(1, 0, 1, 2, 6),
       {{kPick, {}}, {kPick, {}}, {kNode, {0}}}, 2 + 12 + 7 + 7},
      {"count 2 wraps: c = 2", seq(0, 0x7FFFFFFF, 1, 2, A), 0, seq(1, 0, 2, 0, 6),
       {{kPick, {}}, {kPick, {}}, {kNode, {2}}}, 2 + 13 + 10 + 5},
      {"count 3 wraps: no call by c", seq(0, 1, 2, 3, A), 0, seq(1, 0, 3, 0, 6), {{kPick, {}}, {kPick, {}}},
       2 + 13 + 11},
      {"count 0x80 (unsigned) wraps", seq(0, 1, 0, 0x80, A), 0, seq(1, 0, 0x80, 0, 6), {{kPick, {}}, {kPick, {}}},
       2 + 13 + 11},
      {"count 0xFF wraps", seq(0, 1, 0, 0xFF, A), 0, seq(1, 0, 0xFF, 0, 6), {{kPick, {}}, {kPick, {}}},
       2 + 13 + 11},
  });
}

TEST_F(SceneSequences, TheFirstBodyReadsThePreviousCountAgainAfterTheNodeCall) {
  // 0x3C9358 (a0 = 0) leaves byte +4 at 2: the count 1 way then calls it
  // again with a0 = 2, from what it reads after the call.
  harness::script(kNode, {.writes = {{ram(kRecord + 4), {2}}}});
  run_body_cases({
      {"count 1, the node call leaving 2", seq(0, 9, 0, 1, 0x13572468), 0, seq(1, 0, 2, 2, 6),
       {{kPick, {}}, {kPick, {}}, {kNode, {0}}, {kNode, {2}}}, 2 + 12 + 7 + 6 + 5},
  });
  harness::script(kNode, {});
}

TEST_F(SceneSequences, TheSecondAndThirdBodies) {
  constexpr u32 A = 0x80000001;
  run_body_cases({
      {"second, previous 2", seq(1, 5, 2, 1, A), 0, seq(2, 5, 2, 1, 1), {{kChoose, {0}}}, 7 + 4},
      {"second, previous 1", seq(1, 5, 1, 1, A), 0, seq(2, 5, 1, 1, 1), {{kChoose, {1}}}, 7 + 3},
      {"second, previous 0", seq(1, 5, 0, 2, A), 0, seq(2, 5, 0, 2, 1), {{kChoose, {1}}}, 7 + 3},
      {"third, answer 0", seq(2, 5, 1, 2, A), 0, seq(6, 5, 1, 2, 1),
       {{kPrepare, {}}, {kAsk, {}}, {kFadeHold, {0xFF, 0xFF, 0xFF}}}, 3 + 2 + 6 + 4},
      {"third, answer 1: the abort flag", seq(2, 5, 1, 2, A), 1, seq(2, 5, 1, 2, 1, 1),
       {{kPrepare, {}}, {kAsk, {}}}, 3 + 2 + 4},
      {"third, answer 0x80000000", seq(2, 5, 1, 2, A), 0xFFFFFFFF80000000ull, seq(2, 5, 1, 2, 1, 1),
       {{kPrepare, {}}, {kAsk, {}}}, 3 + 2 + 4},
  });
}

TEST_F(SceneSequences, TheFadeInBodiesAndTheTimerClimb) {
  constexpr u32 A = 0x2468ACE0;
  run_body_cases({
      {"fourth falls into the fifth", seq(3, 999, 1, 2, A), 0, seq(4, 10, 1, 2, 0),
       {{kFadeIn, {0x19, 0xFF, 0xFF, 0xFF}}}, 5 + 4 + 5},
      {"fifth below 256", seq(4, 245, 1, 2, A), 0, seq(4, 255, 1, 2, A), {}, 5},
      {"fifth from a negative timer", seq(4, -300, 1, 2, A), 0, seq(4, -290, 1, 2, A), {}, 5},
      {"fifth keeps an argument with the sign bit", seq(4, 0, 1, 2, 0x80000004), 0, seq(4, 10, 1, 2, 0x80000004), {},
       5},
      {"fifth: 246 reaches 256, the sixth runs at once", seq(4, 246, 1, 2, A), 0, seq(5, 1, 1, 2, A),
       {{kFadeHold, {0xFF, 0xFF, 0xFF}}}, 12 + 5},
      {"sixth below 11", seq(5, 9, 1, 2, A), 0, seq(5, 10, 1, 2, A), {{kFadeHold, {0xFF, 0xFF, 0xFF}}}, 4 + 5},
      {"sixth reaches 11", seq(5, 10, 1, 2, A), 0, seq(6, 11, 1, 2, A), {{kFadeHold, {0xFF, 0xFF, 0xFF}}}, 4 + 8},
      {"sixth from -1", seq(5, -1, 1, 2, A), 0, seq(5, 0, 1, 2, A), {{kFadeHold, {0xFF, 0xFF, 0xFF}}}, 4 + 5},
      {"sixth from a negative timer", seq(5, -300, 1, 2, A), 0, seq(5, -299, 1, 2, A),
       {{kFadeHold, {0xFF, 0xFF, 0xFF}}}, 4 + 5},
      {"sixth from the least word", seq(5, INT32_MIN, 1, 2, A), 0, seq(5, INT32_MIN + 1, 1, 2, A),
       {{kFadeHold, {0xFF, 0xFF, 0xFF}}}, 4 + 5},
  });
}

TEST_F(SceneSequences, TheFadeOutBodiesAndTheirTimers) {
  constexpr u32 A = 0x2468ACE0;
  run_body_cases({
      {"seventh with a previous count", seq(6, 3, 1, 2, A), 0, seq(7, 0xFA, 1, 2, 5),
       {{kPick, {}}, {kModeCall, {}}, {kModeSwitch, {1}}, {kFadeOut, {0x2B, 0xFF, 0xFF, 0xFF}}}, 2 + 2 + 5 + 5 + 6 + 5},
      {"seventh with previous 0", seq(6, 3, 0, 2, A), 0, seq(7, 0xFA, 0, 2, 5),
       {{kPick, {}}, {kModeCall, {}}, {kFadeOut, {0x2B, 0xFF, 0xFF, 0xFF}}}, 2 + 2 + 7 + 6 + 5},
      {"eighth: 3 becomes -3", seq(7, 3, 1, 2, A), 0, seq(7, -3, 1, 2, A), {}, 5},
      {"eighth: 1 becomes -5", seq(7, 1, 1, 2, A), 0, seq(7, -5, 1, 2, A), {}, 5},
      {"eighth: 0 changes", seq(7, 0, 1, 2, A), 0, seq(8, 0x12C, 1, 2, A), {{kFadeEnd, {}}}, 5 + 5},
      {"eighth: -3 changes", seq(7, -3, 1, 2, A), 0, seq(8, 0x12C, 1, 2, A), {{kFadeEnd, {}}}, 5 + 5},
      {"eighth: the sign bit changes", seq(7, INT32_MIN, 1, 2, A), 0, seq(8, 0x12C, 1, 2, A), {{kFadeEnd, {}}},
       5 + 5},
      {"ninth counts down", seq(8, 2, 1, 2, A), 0, seq(8, 1, 1, 2, 2), {}, 6},
      {"ninth from 0 goes on to -1", seq(8, 0, 1, 2, A), 0, seq(8, -1, 1, 2, 2), {}, 6},
      {"ninth reaches 0", seq(8, 1, 1, 2, A), 0, seq(9, 0x100, 1, 2, 2), {{kFadeIn, {0x21, 0, 0, 0}}}, 13 + 3},
      {"tenth above 0", seq(9, 5, 1, 2, A), 0, seq(9, -3, 1, 2, A), {}, 5},
      {"tenth at 0", seq(9, 0, 1, 2, A), 0, seq(10, 0, 1, 2, 6), {}, 8},
      {"tenth below 0", seq(9, -8, 1, 2, A), 0, seq(10, -8, 1, 2, 6), {}, 8},
      {"last", seq(10, 5, 1, 2, A), 0, seq(10, 5, 1, 2, 6), {{kLast, {9, 0}}}, 5},
  });
}

TEST_F(SceneSequences, AStepAboveTenUnsignedTakesTheLastBody) {
  // Without the table: 7 to the last body instead of the 13 to the jump.
  for (const i16 step : {i16{11}, i16{-1}, i16{0x7FFF}, i16{-0x8000}}) {
    SCOPED_TRACE(step);
    run_body_cases({{"beyond the table", seq(step, 5, 1, 2, 0x11), 0, seq(step, 5, 1, 2, 6), {{kLast, {9, 0}}},
                     5 - 6}});
  }
}

TEST_F(SceneSequences, TheBodyTableDecidesWhichBodyRuns) {
  // Step number 3 sent to the ninth body, 0 to the last.
  auto tables = [] {
    returning_overlay();
    wr32(kBodyTable + 12, 0x3BCF14);
    wr32(kBodyTable, 0x3BCF7C);
  };
  answers(0, 0);
  Seq s = seq(3, 1, 1, 2, 0x11);
  harness::Outcome o = frame(s, +tables);
  expect_calls(o, {{kSkipTest, {}}, {kFadeIn, {0x21, 0, 0, 0}}});
  EXPECT_EQ(got().step, 9);
  EXPECT_EQ(got().timer, 0x100);
  EXPECT_EQ(o.cycles, kAround + 13 + 3);
  o = frame(seq(0, 1, 1, 2, 0x11), +tables);
  expect_calls(o, {{kSkipTest, {}}, {kLast, {9, 0}}});
  EXPECT_EQ(o.cycles, kAround + 5);
}

TEST_F(SceneSequences, ABodyTableWordElsewhereLeavesThroughTheDispatcher) {
  // A JR with the frame made and ra still the skip test's return point: the
  // code there (answering 1) returns into the skip test's result, which
  // takes the abort path and returns from step 4 without drawing.
  auto tables = [] {
    returning_overlay();
    wr32(kBodyTable + 16, kFadeHold);
  };
  harness::script(kFadeHold, {.v0 = 1});
  const harness::Outcome o = frame(seq(4, 20, 1, 2, 0x11), +tables);
  expect_calls(o, {{kSkipTest, {}}, {kFadeHold, {}}, {kReset, {}}});
  EXPECT_EQ(o.calls[1].a[0], harness::register_mark(a0)) << "no argument made for it";
  const Seq g = got();
  EXPECT_EQ(g.step, 4);
  EXPECT_EQ(g.timer, 20) << "the fifth body did not run";
  EXPECT_EQ(g.arg, 0x11u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.cycles, 7u + 13 + 4 + 2 + 8);
  harness::script(kFadeHold, {});
}

// ---- the timed sequence: the abort path ----------------------------------------------------------------

TEST_F(SceneSequences, TheSkipTestAndTheFlagTakeTheAbortPath) {
  const struct {
    u64 skip;
    u32 flag;
    i16 step;
  } cases[] = {
      {1, 0, 7}, {1, 0, 8}, {1, 0, 2}, {0, 1, 7}, {0, 0x80000000, 8}, {0, 1, 2},
      {0xFFFFFFFF80000000ull, 1, 9}, {1, 0, 6}, {1, 0, 0}, {0, 1, -1}, {1, 1, 10},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "skip " << k.skip << " flag " << k.flag << " step " << k.step);
    answers(k.skip, 0);
    harness::reset_run();
    const Seq from = seq(k.step, 0x55, 1, 2, 0x22, k.flag);
    const harness::Outcome o = frame(from);
    std::vector<Call> want = {{kSkipTest, {}}};
    if (k.flag != 0) want.push_back({kAbortCall, {3}});
    want.push_back({kReset, {}});
    expect_calls(o, want);
    Seq to = from;
    to.flag = 0;
    expected_high(to).expect({{kHighArea}});  // only the flag cleared
    EXPECT_EQ(rd16(kStep), static_cast<u16>(k.step));
    const bool draws = k.step == 7 || k.step == 8;
    const u64 to_reset = k.skip != 0 ? (k.flag != 0 ? 6 : 4) : 8;
    EXPECT_EQ(o.cycles, 7 + to_reset + 2 + (draws ? 9 + 14 : 8));
    if (draws) {
      EXPECT_EQ(o.ctx.gpr[a0].lo, 5u) << "the overlay from step 5";
    }
    EXPECT_EQ(o.ctx.gpr[s0].lo, harness::register_mark(s0));
    EXPECT_EQ(o.ctx.gpr[s1].lo, harness::register_mark(s1));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
  }
}

TEST_F(SceneSequences, AnAbortOfStepSevenDrawsFromStepFive) {
  // Through the identity overlay table: step 5 is the last drawing step; the
  // level overlay stays off (the phase halfword is not 3).
  answers(1, 0);
  const harness::Outcome o = frame(seq(7, 0x55, 1, 2, 0x22), identity_tables);
  expect_calls(o, {{kSkipTest, {}}, {kReset, {}}, {kDrawA, {}}});
  EXPECT_EQ(o.cycles, 7u + 4 + 2 + 9 + 11 + 2 + 6);
}

TEST_F(SceneSequences, SZeroSOneAndRaLiveInTheirFrameSlots) {
  // From the entry: s0 at sp+0, s1 at sp+0x10, ra at sp+0x20 of the 0x30
  // frame (the abort's return leaves them there).
  answers(1, 0);
  const harness::Outcome e = frame(seq(6, 0x55, 1, 2, 0x22));
  EXPECT_EQ(rd64(kSp - 0x30), harness::register_mark(s0));
  EXPECT_EQ(rd64(kSp - 0x20), harness::register_mark(s1));
  EXPECT_EQ(rd64(kSp - 0x10), 0x1000u);
  EXPECT_EQ(e.cycles, 7u + 4 + 2 + 8);

  // Entered past the calls, the restores read those slots; the words beside
  // them hold other values.
  constexpr u64 kS0 = 0x1111222233334444, kS1 = 0x5555666677778888;
  const struct {
    u32 entry;
    u64 s1_now;  // the step at entry, in s1
    u64 a0_out;
    u64 cycles;
  } cases[] = {
      {0x3BCCCC, 7, 5, 9 + 14},
      {0x3BCCCC, 8, 5, 9 + 14},
      {0x3BCCCC, 6, harness::register_mark(a0), 8},
      {0x3BCCCC, 9, harness::register_mark(a0), 8},
      {0x3BCCCC, sx(0xFFFFFFFF), harness::register_mark(a0), 8},
      {0x3BCF90, 7, sx(0x80000001), 6 + 7},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.entry << " s1 " << k.s1_now);
    harness::reset_run();
    const harness::Outcome o = harness::checked_run(
        k.entry, {.init = from_marked(kSp, kGp,
                                      [&k](EeContext& c) {
                                        small_data();
                                        identity_tables();
                                        returning_overlay();
                                        put(seq(3, 0x55, 1, 2, 0x80000001, 0x77));
                                        c.gpr[s1].lo = k.s1_now;
                                        wr64(kSp, kS0);
                                        wr64(kSp + 0x08, 0x0BADBAD00BADBAD0);
                                        wr64(kSp + 0x10, kS1);
                                        wr64(kSp + 0x18, 0x0BADBAD10BADBAD1);
                                        wr64(kSp + 0x20, 0x1000);
                                        wr64(kSp + 0x28, 0x0BADBAD2);
                                      }),
                  .memory = {{ram(kLow), kLowSize}, {ram(kHigh), kHighSize}},
                  .writes = kTimedWrites,
                  .frame = 0x30});
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(o.ctx.gpr[s0].lo, kS0);
    EXPECT_EQ(o.ctx.gpr[s1].lo, kS1);
    EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp + 0x30);
    EXPECT_EQ(o.ctx.gpr[a0].lo, k.a0_out);
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_EQ(got().flag, 0x77u) << "cleared before these entries, not after";
  }
}

TEST_F(SceneSequences, TheOverlayAfterTheLastBodyDrawsTheLevelInPhaseThree) {
  // The last body hands step 6 on: the level overlay, whose test of the
  // second halfword reads the step itself (10 draws, -1 does not).
  auto phase3 = [] {
    identity_tables();
    wr16(kPhase, 3);
  };
  const struct {
    i16 step;
    u16 shown;
    u32 word;
  } cases[] = {{10, 1, 0x80000000}, {10, 0x8000, 0}, {10, 0, 7}, {-1, 1, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.step);
    harness::script(kSkipTest, {.v0 = 0});
    harness::reset_run();
    const harness::Outcome o =
        harness::checked_run(kTimed, {.init = from_marked(kSp, kGp,
                                                          [&k, phase3](EeContext&) {
                                                            small_data();
                                                            phase3();
                                                            wr16(kShown, k.shown);
                                                            wr32(kLevelWord, k.word);
                                                            put(seq(k.step, 9, 1, 2, 0x11));
                                                          }),
                                      .memory = {{ram(kLow), kLowSize}, {ram(kHigh), kHighSize}},
                                      .writes = kTimedWrites});
    const u64 code = k.shown == 0 ? 0 : k.word == 0 ? 1 : 2;
    if (k.step > 0) {
      expect_calls(o, {{kSkipTest, {}}, {kLast, {9, 0}}, {kLevelDraw, {code}}});
      // Entry, table, last body, exit, overlay to its table jump, the tail
      // to the level code, the level code, the jump to 0x3C4A28.
      EXPECT_EQ(o.cycles, 7 + 13 + 5 + 6 + 11 + 9 + (k.shown == 0 ? 5 : 9) + 4);
    } else {
      expect_calls(o, {{kSkipTest, {}}, {kLast, {9, 0}}});
      EXPECT_EQ(o.cycles, 7u + 7 + 5 + 6 + 11 + 10);
    }
    EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

// ---- the timed sequence over frames ----------------------------------------------------------------------

TEST_F(SceneSequences, TheTimerClimbsToTwoHundredSixtyInTheTwentySixthCall) {
  Seq s = seq(3, 12345, 1, 2, 0x33);
  for (int call = 1; call <= 26; ++call) {
    SCOPED_TRACE(call);
    const harness::Outcome o = frame(s);
    s = got();
    if (call < 26) {
      EXPECT_EQ(s.step, 4);
      EXPECT_EQ(s.timer, 10 * call);
      EXPECT_EQ(o.calls.size(), call == 1 ? 2u : 1u);
      EXPECT_EQ(o.cycles, kAround + (call == 1 ? 14 : 5));
    } else {
      EXPECT_EQ(s.step, 5) << "260 moves on";
      EXPECT_EQ(s.timer, 1) << "the sixth body ran in the same call";
      expect_calls(o, {{kSkipTest, {}}, {kFadeHold, {0xFF, 0xFF, 0xFF}}});
      EXPECT_EQ(o.cycles, kAround + 12 + 5);
    }
    EXPECT_EQ(s.arg, 0u);
    EXPECT_EQ(o.ctx.gpr[a0].lo, 0u);
  }
}

TEST_F(SceneSequences, TheWholeSequenceWalksFromTheFirstBodyToTheLast) {
  // Previous count 1 (the first body moves on), the question answering 0.
  Seq s = seq(0, 0, 0, 1, 0x44);
  std::vector<i16> steps;
  int frames = 0;
  while (s.step != 10 && frames < 400) {
    frame(s);
    s = got();
    steps.push_back(s.step);
    ++frames;
  }
  ASSERT_EQ(s.step, 10);
  // 1, 2, 6 (the third body), then 7 with 0x100 - 6, 42 more frames down to
  // -2, 8 with 0x12C, 299 more down to 1 and 9 at 0, then 0x100 / 8 = 32
  // frames to 0 and one more to 10.
  std::vector<i16> want = {1, 2, 6, 7};
  for (int i = 0; i < 42; ++i) want.push_back(7);
  want.push_back(8);
  for (int i = 0; i < 299; ++i) want.push_back(8);
  want.push_back(9);
  for (int i = 0; i < 32; ++i) want.push_back(9);
  want.push_back(10);
  EXPECT_EQ(steps, want);
  EXPECT_EQ(s.arg, 6u);
  const harness::Outcome o = frame(s);
  expect_calls(o, {{kSkipTest, {}}, {kLast, {9, 0}}});
  EXPECT_EQ(got().step, 10) << "the last body holds";
}

// ---- the family as a whole -------------------------------------------------------------------------------

constexpr u32 kFirst = 0x3BCBA0, kEnd = 0x3BCFB8;

TEST_F(SceneSequences, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // the captions' miss and entries 0 and N + 1
  const std::vector<u32> mine = harness::entries_in<L>({{kFirst, kEnd}});
  EXPECT_EQ(mine.size() - 1, 46u);
  const harness::Setup s{.init =
                             [](EeContext& c) {
                               c.gpr[sp].lo = kSp;
                               c.gpr[gp].lo = kGp;
                               c.gpr[a0].lo = 3;
                               c.gpr[v0].lo = 0;
                               c.gpr[s0].lo = kRecord;
                               c.gpr[s1].lo = 7;
                               small_data();
                               identity_tables();
                               put(seq(4, 100, 1, 2, 1));
                               wr64(kSp, 0x1000);
                               wr64(kSp + 0x20, 0x1000);
                             },
                         .max_dispatches = 1000,
                         .writes = kTimedWrites,
                         .frame = 0x30};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
