// The menu phase dispatcher of unit 0x3B4000 (with the harness probes); every
// other unit is a recording stub whose answers the cases script. The game's
// eight-word table 0x51E560, the three input words and the small-data globals
// are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/generated/003b4000/unit_3b4000.h"
#include "tests/generated/common/halting_run.h"

namespace {

using namespace unit_test;
using namespace u3b4000;

constexpr u32 kTable = 0x51E560;
// The handlers of states 0-7, in the table's order as the fixture places it.
constexpr u32 kHandlers[8] = {0x3B4C08, 0x3B4C2C, 0x3B4C40, 0x3B4C58, 0x3B4C70, 0x3B4C84, 0x3B4C98, 0x3B4CB8};
constexpr u32 kState = gp_at(-0x74CE), kFade = gp_at(-0x6E44), kCursor = gp_at(-0x6364);
constexpr u32 kTextWord = gp_at(-0x69C0), kColour = gp_at(-0x69B8);
constexpr u32 kIn1 = gp_at(-0x7410), kIn2 = gp_at(-0x7414), kIn3 = gp_at(-0x7418);
constexpr u32 kWords[3] = {0x80001234, 0x8FC0F00D, 0xDEAD5000};

using Phases = EveryUnitTest<kSp, kGp>;

const harness::Spans kWrites = {{kState, 2}, {kFade, 2}, {kCursor, 2}, {kTextWord, 4}, {kColour, 8}};
// What the options menu of state 2 writes besides: its cursor, its choice and
// the two halfwords from the settings bytes.
const harness::Spans kOptionsWrites = {{gp_at(-0x6362), 2}, {gp_at(-0x6344), 2}, {gp_at(-0x747A), 4}};

void place_table() {
  for (u32 i = 0; i < 8; ++i) wr32(kTable + 4 * i, kHandlers[i]);
}

void frame_globals(u16 state, u16 fade) {
  place_table();
  wr16(kState, state);
  wr16(kFade, fade);
  wr16(kCursor, 0x5A5A);
  wr32(kTextWord, 0x13572468);
  wr64(kColour, 0x1122334455667788);
  wr32(kIn1, kWords[0]);
  wr32(kIn2, kWords[1]);
  wr32(kIn3, kWords[2]);
}

// The calls every frame makes before the state-6 check.
const std::vector<u32> kHead = {0x3B1860, 0x3CF608, 0x3C4868, 0x3CD868, 0x3BF2F8};

std::vector<u32> joined(std::vector<u32> a, const std::vector<u32>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Answers {
  u64 check = 1;   // 0x3616C8
  u64 leave = 0;   // 0x3B1378
  u64 screen = 0;  // 0x3B2E08 and 0x360F40
};

void script_answers(const Answers& a) {
  harness::script(0x3616C8, {.v0 = a.check});
  harness::script(0x3B1378, {.v0 = a.leave});
  harness::script(0x3B2E08, {.v0 = a.screen});
  harness::script(0x360F40, {.v0 = a.screen});
}

struct Case {
  const char* what;
  u16 state, fade;
  Answers answers;
  std::vector<u32> calls;  // after the head
  u16 state_after, fade_after;
  u64 cycles;
};

// 53 words run on every frame that dispatches nothing (11 + 10 + 13 + 4 + 2 +
// 2 + 4 + 7); a dispatch adds its five words and the handler's own.
TEST_F(Phases, EachStateRunsItsHandlerThroughTheTable) {
  const std::vector<u32> leave_seq = {0x3638F0, 0x358180, 0x358180, 0x358180, 0x358180,
                                      0x3B1488, 0x3BD240, 0x3B90C0};
  const Case cases[] = {
      {"state 0 sets up and moves to 1", 0, 0x10, {}, {0x3B1378, 0x3B1980, 0x3992C8, 0x3B1890}, 1, 0x14, 58 + 9},
      {"state 1, the main menu", 1, 0x7FFE, {}, {0x3B1378, 0x3B19C0, 0x3B1890}, 1, 0x8002, 58 + 5},
      {"state 3, the screen still open", 3, 0, {}, {0x3B1378, 0x3B2E08, 0x3B1890}, 3, 4, 58 + 4},
      {"state 3, the screen left", 3, 0, {.screen = 0x100000000}, {0x3B1378, 0x3B2E08, 0x3B1890}, 1, 4, 58 + 6},
      {"state 4", 4, 0xFFFC, {}, {0x3B1378, 0x3B2978, 0x3B1890}, 4, 0, 58 + 5},
      {"state 5", 5, 0, {}, {0x3B1378, 0x3B1E78, 0x3B1890}, 5, 4, 58 + 5},
      {"state 6, the check 1, the page on", 6, 0, {.screen = 7}, {0x3616C8, 0x3B1378, 0x360F40, 0x3B1890}, 6, 4,
       58 + 4 + 5},
      {"state 6, the page done", 6, 0, {}, {0x3616C8, 0x3B1378, 0x360F40, 0x3B1890}, 1, 4, 58 + 4 + 8},
      {"state 6, the check 0 skips the leave test", 6, 0, {.check = 0, .leave = 1}, {0x3616C8, 0x360F40, 0x3B1890},
       1, 4, 58 + 8},
      {"state 6, the check 1 lets the leave test move to 7", 6, 8, {.leave = 1},
       joined({0x3616C8, 0x3B1378}, {0x3B1890}), 7, 0xC, 58 + 4 + 1 + 3},
      {"state 7 with the counter above 0", 7, 5, {}, {0x3B1378, 0x3B1890}, 7, 1, 58 + 1 + 3},
      {"state 7 with the counter reaching 0", 7, 4, {}, joined({0x3B1378}, joined(leave_seq, {0x3B1890})), 7, 0,
       58 + 1 + 36},
      {"state 7 below 0", 7, 0xFFF0, {}, joined({0x3B1378}, joined(leave_seq, {0x3B1890})), 7, 0xFFEC, 58 + 1 + 36},
      {"any state to 7 on a request, the fade still rising", 4, 0, {.leave = 0x80000000},
       joined({0x3B1378}, {0x3B1890}), 7, 4, 58 + 1 + 3},
      {"state 8 dispatches nothing", 8, 0, {}, {0x3B1378, 0x3B1890}, 8, 4, 53},
      {"state 9 dispatches nothing", 9, 0, {}, {0x3B1378, 0x3B1890}, 9, 4, 53},
      {"state -1 dispatches nothing", 0xFFFF, 0, {}, {0x3B1378, 0x3B1890}, 0xFFFF, 4, 53},
      {"state -1 to 7 on a request", 0xFFFF, 0xFFF8, {.leave = 1},
       joined({0x3B1378}, joined(leave_seq, {0x3B1890})), 7, 0xFFFC, 54 + 5 + 36},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    script_answers(k.answers);
    const harness::Outcome o = run(0x3B4B20, [&](EeContext&) { frame_globals(k.state, k.fade); }, kWrites);
    EXPECT_EQ(call_targets(o), joined(kHead, k.calls));
    EXPECT_EQ(rd16(kState), k.state_after);
    EXPECT_EQ(rd16(kFade), k.fade_after);
    EXPECT_EQ(rd16(kCursor), k.state == 0 ? 0u : 0x5A5Au);
    EXPECT_EQ(rd32(kTextWord), 0x13572468u);
    EXPECT_EQ(rd64(kColour), 0x80808080u);
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, at, ra, s0, sp, gp}));
    // the text word: 0 before the display calls, restored after them
    u32 text_stores = 0;
    for (const harness::Span& s : o.stores) text_stores += s.addr == kTextWord && s.size == 4;
    EXPECT_EQ(text_stores, 2u);
  }
}

TEST_F(Phases, State2RunsTheOptionsMenuWithTheThreeInputWords) {
  // the options menu runs real over zeroed item records; the held word's
  // 0x5000 keeps every value, so only its own globals change
  script_answers({});
  harness::script(0x3B18F8, {.v0 = 0x66});
  const harness::Outcome o = run(0x3B4B20,
                                 [](EeContext&) {
                                   frame_globals(2, 0);
                                   std::memset(ram(0x439CE0), 0, 14 * 64);
                                   wr16(gp_at(-0x6362), 0);
                                   wr16(gp_at(-0x6344), 0xFFFF);
                                 },
                                 kWrites + kOptionsWrites);
  const std::vector<u32> t = call_targets(o);
  ASSERT_GE(t.size(), 8u);
  EXPECT_EQ(std::vector<u32>(t.begin(), t.begin() + 7), joined(kHead, {0x3B1378, 0x3B18E0}));
  EXPECT_EQ(t[t.size() - 2], 0x3B18F8u);
  EXPECT_EQ(t.back(), 0x3B1890u);
  const harness::StubCall& end = o.calls[o.calls.size() - 2];
  EXPECT_EQ(end.a[0], sx(kWords[1]));  // the action bits
  EXPECT_EQ(end.a[2], 0x439C60u);
  EXPECT_EQ(rd16(gp_at(-0x6362)), 13u);  // the movement bits' 0x1000 from item 0
  EXPECT_EQ(rd16(kState), 2u);
}

TEST_F(Phases, State2HandsTheOptionsMenuItsMovementActionAndHeldWordsInThatOrder) {
  // item 0 a number at 4: the movement word's 0x2000 steps it unless the held
  // word has 0x4000; the action word (0x5000, no confirm) goes on to 0x3B18F8
  constexpr u32 kValue = 0x100000;
  for (u32 held : {0x0000u, 0x4000u}) {
    SCOPED_TRACE(held);
    script_answers({});
    const harness::Outcome o = run(0x3B4B20,
                                   [held](EeContext&) {
                                     frame_globals(2, 0);
                                     wr32(kIn1, 0x2000);
                                     wr32(kIn2, 0x5000);
                                     wr32(kIn3, held);
                                     std::memset(ram(0x439CE0), 0, 14 * 64);
                                     wr32(0x439CE0, kValue);
                                     ram(0x439CE0 + 0x0C)[0] = 1;
                                     ram(0x439CE0 + 0x0D)[0] = 9;
                                     ram(kValue)[0] = 4;
                                     wr16(gp_at(-0x6362), 0);
                                     wr16(gp_at(-0x6344), 0xFFFF);
                                   },
                                   kWrites + kOptionsWrites + harness::Spans{{kValue, 1}});
    EXPECT_EQ(ram(kValue)[0], held ? 4u : 5u);
    EXPECT_EQ(rd16(gp_at(-0x6362)), 0u);
    u32 sounds = 0;
    const harness::StubCall* end = nullptr;
    for (const harness::StubCall& c : o.calls) {
      sounds += c.target == 0x3B18E0;
      if (c.target == 0x3B18F8) end = &c;
    }
    EXPECT_EQ(sounds, held ? 0u : 1u);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->a[0], 0x5000u);
  }
}

TEST_F(Phases, TheCallsCarryTheirArguments) {
  script_answers({});
  // the last display call changes the text word: the restore comes after it
  harness::script(0x3BF2F8, {.writes = {{ram(kTextWord), {0xEF, 0xBE, 0xAD, 0xDE}}}});
  const harness::Outcome o = run(0x3B4B20, [](EeContext&) { frame_globals(1, 0); }, kWrites);
  EXPECT_EQ(rd32(kTextWord), 0x13572468u);
  ASSERT_EQ(o.calls.size(), 8u);
  EXPECT_EQ(o.calls[1].a[0], 0u);  // 0x3CF608
  EXPECT_EQ(o.calls[3].a[0], 1u);  // 0x3CD868
  EXPECT_EQ(o.calls[3].a[1], 0u);
  EXPECT_EQ(o.calls[4].a[0], 0x43B7F8u);  // 0x3BF2F8: the mode byte and the counter's address
  EXPECT_EQ(o.calls[4].a[1], kFade);
  EXPECT_EQ(o.calls[6].a[0], sx(kWords[0]));  // the main menu: the first two input words
  EXPECT_EQ(o.calls[6].a[1], sx(kWords[1]));
  EXPECT_EQ(o.calls[7].target, 0x3B1890u);
}

TEST_F(Phases, TheHandlersPassTheInputWords) {
  const struct {
    u16 state;
    u32 target;
    u32 words;  // how many of the three input words it passes
  } cases[] = {{4, 0x3B2978, 2}, {5, 0x3B1E78, 2}, {6, 0x360F40, 2}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.state);
    script_answers({.screen = 1});
    const harness::Outcome o = run(0x3B4B20, [&](EeContext&) { frame_globals(k.state, 0); }, kWrites);
    bool seen = false;
    for (const harness::StubCall& call : o.calls) {
      if (call.target != k.target) continue;
      seen = true;
      for (u32 i = 0; i < k.words; ++i) EXPECT_EQ(call.a[i], sx(kWords[i])) << i;
    }
    EXPECT_TRUE(seen);
  }
  // state 0: 0x3992C8 with a0 = 0; state 7: the four passes of 0x358180 and 0x3B90C0 with 3
  script_answers({});
  harness::Outcome o = run(0x3B4B20, [](EeContext&) { frame_globals(0, 0); }, kWrites);
  ASSERT_EQ(o.calls.size(), 9u);
  EXPECT_EQ(o.calls[7].a[0], 0u);
  o = run(0x3B4B20, [](EeContext&) { frame_globals(7, 0); }, kWrites);
  ASSERT_EQ(o.calls.size(), 15u);
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(o.calls[7 + i].a[0], i);
  EXPECT_EQ(o.calls[13].a[0], 3u);
}

TEST_F(Phases, TheLeaveSequenceRepeatsOnEveryFrameTheCounterIsNotAbove0) {
  // 9 -> 5 -> 1 -> -3 -> -7 -> -11, each frame from the one before: the
  // sequence runs from the third frame on
  script_answers({});
  u16 fade = 9;
  const u16 after[] = {5, 1, 0xFFFD, 0xFFF9, 0xFFF5};
  for (u32 f = 0; f < 5; ++f) {
    SCOPED_TRACE(f);
    const harness::Outcome o = run(0x3B4B20, [&](EeContext&) { frame_globals(7, fade); }, kWrites);
    EXPECT_EQ(rd16(kFade), after[f]);
    EXPECT_EQ(rd16(kState), 7u);
    EXPECT_EQ(o.calls.size(), f < 2 ? 7u : 15u);
    fade = rd16(kFade);
  }
}

TEST_F(Phases, ATableWordThatIsNoEntryLeavesThroughTheDispatcher) {
  // state 4's word names a word inside this unit where no entry lies: the
  // jump leaves for the dispatcher, which reports the miss there
  script_answers({});
  const harness::Outcome o = halting_run::run(0x3B4B20,
                                              {.init = from_marked(kSp, kGp,
                                                                   [](EeContext&) {
                                                                     frame_globals(4, 0);
                                                                     wr32(kTable + 16, 0x3B4C0C);
                                                                   }),
                                               .writes = kWrites});
  EXPECT_NE(ps2::halt_reason().find("0x003B4C0C"), std::string::npos) << ps2::halt_reason();
  EXPECT_EQ(call_targets(o), joined(kHead, {0x3B1378}));
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp - 0x50);
}

TEST_F(Phases, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> entries = harness::entries_in<L>({{0x3B4B20, 0x3B4D20}});
  EXPECT_EQ(entries.size() - 1, 30u);
  script_answers({});
  harness::Setup s{.init = from_marked(kSp, kGp, [](EeContext&) { frame_globals(9, 0); }),
                   .writes = kWrites + kOptionsWrites,
                   .frame = 0x50};
  const std::vector<std::string> failures = harness::sweep_entries<L>(entries, s);
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

}  // namespace
