// The per-slot button step 0x3C9ED8 of unit 0x3C8000 (with the harness
// probes). The initial-kind test 0x3C98C8 runs real; 0x3AD9A8, 0x3ADA18,
// 0x358A98, 0x3800D8, 0x3AE608, 0x3C0210, 0x3ADBE8, 0x374CD8 and every
// other unit are recording stubs. The kind records (0x4FF690), the action
// bytes (0x43B9B8), the jump table (0x5204A0), the initial kinds, the lists
// and the gp words are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/generated/003c8000/board_test.h"
#include "tests/generated/common/halting_run.h"

namespace {

using namespace board_test;

constexpr u32 kStep = 0x3C9ED8;
constexpr u32 kCopy = 0x3AD9A8, kClear = 0x3ADA18, kChoose = 0x358A98, kRandom = 0x3800D8, kHas = 0x3AE608;
constexpr u32 kPass = 0x3C0210, kHand = 0x3ADBE8, kSound = 0x374CD8;
constexpr u32 kObject = 0x600000, kCursor = 0x600100, kKinds = 0x4FF690, kActionBytes = 0x43B9B8;
constexpr u32 kTable = 0x5204A0, kLists = 0x440C28, kSizes = kGp - 27120, kCounts = kGp - 28232;
constexpr u32 kOn55 = kGp - 25136, kArmed = 0x43B856, kArmedCount = 0x43B854;
constexpr u32 kCases[5] = {0x3CA0A0, 0x3CA0A8, 0x3CA0B0, 0x3CA0B8, 0x3CA0C0};
constexpr u32 kFrame = kSp - 0xE0;

struct Fixture {
  u32 buttons = 0x40;
  u32 p8 = 1;
  u8 mode = 0;
  i32 k = 5;            // the cursor's value
  u8 initial = 3;       // the initial kind of the cursor's node 6
  u16 r4 = 0x11, r6 = 0x12, r8 = 0x13;
  u8 action_byte = 0;
  i16 counter = 1;      // slot 1's s16 counter
  u32 on55 = 0;
  u32 hand_words[2] = {0, 0};
  std::vector<std::pair<i32, i32>> others = {};  // slot 0's list entries
  u8 armed = 0;
  std::vector<i32> own = {3, -1, 9, static_cast<i32>(0x80000000)};  // slot 1's first words
  std::optional<u32> other_count = {}, own_count = {};  // the list counts, else the sizes above
};

void apply(const Fixture& f) {
  for (u32 s = 0; s < 2; ++s)
    for (u32 j = 0; j < 8; ++j) {
      wr32(kLists + 96 * s + 12 * j, 0x7E000000 + 16 * s + j);
      wr32(kLists + 96 * s + 12 * j + 4, 0x7F000000 + 16 * s + j);
    }
  for (u32 j = 0; j < f.own.size(); ++j) wr32(kLists + 96 + 12 * j, static_cast<u32>(f.own[j]));
  for (u32 j = 0; j < f.others.size(); ++j) {
    wr32(kLists + 12 * j, static_cast<u32>(f.others[j].first));
    wr32(kLists + 12 * j + 4, static_cast<u32>(f.others[j].second));
  }
  wr32(kSizes, f.other_count.value_or(static_cast<u32>(f.others.size())));
  wr32(kSizes + 4, f.own_count.value_or(static_cast<u32>(f.own.size())));
  wr16(kCounts, 0x7777);
  wr16(kCounts + 2, static_cast<u16>(f.counter));
  wr32(kOn55, 0);
  wr32(kOn55 + 4, f.on55);
  wr32(kGp - 27272, f.hand_words[0]);
  wr32(kGp - 27268, f.hand_words[1]);
  std::memset(ram(kObject), 0x5C, 0x20);
  wr32(kObject + 8, f.p8);
  std::memset(ram(kCursor), 0x6D, 0x20);
  wr32(kCursor + 4, 6);
  wr32(kCursor + 16, static_cast<u32>(f.k));
  wr32(kCursor + 20, 0xC0C0C0C0);
  ram(kState)[0] = f.mode;
  std::memset(ram(kInitialKinds), 1, 36);
  ram(kInitialKinds + 6)[0] = f.initial;
  std::memset(ram(kKinds), 0x3A, 16 * 40);
  std::memset(ram(kActionBytes), 0, 40);
  if (f.k >= 0 && f.k < 40) {
    const u32 r = kKinds + 16 * static_cast<u32>(f.k);
    wr16(r + 4, f.r4);
    wr16(r + 6, f.r6);
    wr16(r + 8, f.r8);
    ram(kActionBytes + static_cast<u32>(f.k))[0] = f.action_byte;
  }
  ram(kArmed)[0] = 0x44;  // slot 0's and a record past slot 1's
  ram(kArmed + 60)[0] = 0x44;
  ram(kArmed + 30)[0] = f.armed;
  ram(kArmedCount + 30)[0] = 0x55;
  for (u32 v = 0; v < 5; ++v) wr32(kTable + 4 * v, kCases[v]);
}

harness::Outcome step(const Fixture& f) {
  return harness::checked_run(kStep, {.init = from_marked(kSp, kGp,
                                                          [f](EeContext& c) {
                                                            apply(f);
                                                            c.gpr[a0].lo = kObject;
                                                            c.gpr[a1].lo = kCursor;
                                                            c.gpr[a2].lo = 1;
                                                            c.gpr[a3].lo = f.buttons;
                                                          }),
                                      .writes = {{kCursor + 16, 8}, {kArmed + 30, 1}, {kArmedCount + 30, 1}}});
}

struct Script {
  u64 random = 9, has = 1, pass = 0x77, choose = 21;
};
void scripts(const Script& s) {
  harness::script(kRandom, {.v0 = s.random});
  harness::script(kHas, {.v0 = s.has});
  harness::script(kPass, {.v0 = s.pass});
  harness::script(kChoose, {.v0 = s.choose});
  for (const u32 t : {kCopy, kClear, kHand, kSound}) harness::script(t, {});
}

struct Case {
  const char* what;
  Fixture f;
  Script s;
  u64 result;
  u32 action;                 // word C+20 after
  std::vector<u32> calls;     // the stubs reached, in order
};

TEST_F(Board, TheButtonStepTurnsTheFirstButtonIntoAnActionCode) {
  const u32 kUnchanged = 0xC0C0C0C0;
  const std::vector<u32> kFull = {kHand, kSound};
  const Case cases[] = {
      {"0x80", {.buttons = 0x80}, {}, 0, 0, kFull},
      {"0x40", {.buttons = 0x40}, {}, 0, 1, kFull},
      {"0x80 before 0x40", {.buttons = 0xC0}, {}, 0, 0, kFull},
      {"P+8 zero acts as 0x80", {.buttons = 0x20, .p8 = 0}, {}, 0, 0, kFull},
      {"P+8 zero with no button at all", {.buttons = 0, .p8 = 0}, {}, 0, 0, kFull},
      {"0x10 on a kind without it", {.buttons = 0x10, .r4 = 0xFFFF}, {}, 0, 0, kFull},
      {"0x10 with the action byte", {.buttons = 0x10, .action_byte = 0x80}, {}, 0, 2, kFull},
      {"0x10 without it", {.buttons = 0x10}, {}, 0, 0, kFull},
      {"0x10 before 0x20", {.buttons = 0x30, .action_byte = 1}, {}, 0, 2, kFull},
      {"0x20 on a kind without it", {.buttons = 0x20, .r6 = 0xFFFF}, {}, 0, 1, kFull},
      {"0x20 with the action byte", {.buttons = 0x20, .action_byte = 1}, {}, 0, 3, kFull},
      {"0x20 without it", {.buttons = 0x20}, {}, 0, 1, kFull},
      {"0x20 with an action byte with the sign bit", {.buttons = 0x20, .action_byte = 0x80}, {}, 0, 3, kFull},
      {"0x20 beside the bits no action reads", {.buttons = 0x20 | 0x70B, .action_byte = 1}, {}, 0, 3, kFull},
      {"0x04 on a kind without it", {.buttons = 0x04, .r8 = 0xFFFF}, {}, 0, 0, kFull},
      {"0x04 held", {.buttons = 0x04}, {.has = 1}, 0, 4, {kHas, kHand, kSound}},
      {"0x04 held beside the bits no action reads", {.buttons = 0x04 | 0x70B}, {.has = 1}, 0, 4, {kHas, kHand, kSound}},
      {"0x04 not held", {.buttons = 0x04}, {.has = 0}, 0, 0, {kHas, kHand, kSound}},
      {"0x04 held, a negative answer", {.buttons = 0x04}, {.has = sx(0x80000000)}, 0, 4, {kHas, kHand, kSound}},
      {"0x800 held", {.buttons = 0x800}, {.has = sx(0x80000000)}, 0, 4, {kHas, kHand, kSound}},
      {"0x800 not held", {.buttons = 0x800}, {.has = 0}, 1, kUnchanged, {kHas}},
      {"0x800 on a kind without it", {.buttons = 0x800, .r8 = 0xFFFF}, {}, 1, kUnchanged, {}},
      {"no button of 0x8F4", {.buttons = 0x100B}, {}, 1, kUnchanged, {}},
      {"a value already listed", {.buttons = 0x40, .k = 9}, {}, 2, kUnchanged, {}},
      {"a listed value with the sign bit", {.buttons = 0x40, .k = static_cast<i32>(0x80000000)}, {}, 2, kUnchanged, {}},
      {"kind 55's value 7 takes action 5", {.buttons = 0x40, .k = 7, .on55 = 1}, {.random = 0}, 0, 5,
       {kRandom, kHand, kSound}},
      {"kind 55's value 7 kept by the draw", {.buttons = 0x40, .k = 7, .on55 = 1}, {.random = 3}, 0, 1,
       {kRandom, kHand, kSound}},
      {"value 7 off kind 55", {.buttons = 0x40, .k = 7, .on55 = 2}, {.random = 0}, 0, 1, kFull},
      {"kind 55 with a value other than 7", {.buttons = 0x40, .k = 5, .on55 = 1}, {.random = 0}, 0, 1, kFull},
      {"mode 2, not armed", {.buttons = 0x40, .mode = 2}, {}, 0, 1, kFull},
      {"the other slot's count negative: nothing passed",
       {.buttons = 0x40, .others = {{5, 1}}, .other_count = 0x80000001}, {.pass = 0x77}, 0, 1, kFull},
      {"the other slot's pair is passed", {.buttons = 0x40, .others = {{2, 1}, {5, 1}}}, {.pass = 0x77}, 0, 0x77,
       {kPass, kHand, kSound}},
      {"the other slot's pair with another action", {.buttons = 0x40, .others = {{5, 0}, {5, 2}}}, {}, 0, 1, kFull},
      {"no hand-off while gp-27272 is set", {.buttons = 0x40, .hand_words = {1, 0}, .others = {{5, 1}}}, {}, 0, 1,
       kFull},
      {"no hand-off while gp-27268 is set", {.buttons = 0x40, .hand_words = {0, 0x80000000}, .others = {{5, 1}}},
       {}, 0, 1, kFull},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    scripts(k.s);
    const harness::Outcome o = step(k.f);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.result);
    EXPECT_EQ(rd32(kCursor + 20), k.action);
    EXPECT_EQ(rd32(kCursor + 16), static_cast<u32>(k.f.k));
    EXPECT_EQ(call_targets(o), k.calls);
    for (const harness::StubCall& call : o.calls) {
      if (call.target == kHas) {
        EXPECT_EQ(call.a[0], sx(static_cast<u32>(k.f.k)));
        EXPECT_EQ(call.a[1], 4u);
      }
      if (call.target == kHand) {
        EXPECT_EQ(call.a[0], 1u);
        EXPECT_EQ(call.a[1], sx(static_cast<u32>(k.f.k)));
        EXPECT_EQ(call.a[2], kCursor + 20);
      }
      if (call.target == kPass) {
        EXPECT_EQ(call.a[0], 5u);
      }
      if (call.target == kRandom) {
        EXPECT_EQ(call.a[0], 6u);
      }
      if (call.target == kSound) {
        EXPECT_EQ(call.a[0], 4u);  // the list of four is not full: counter 1 < 3
        EXPECT_EQ(call.a[1], 1u);
      }
    }
    for (const u32 r : {s0, s1, s2, s3, s4, s5, s6, s7, fp}) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

TEST_F(Board, TheButtonStepReadsTheSlotsListCountSigned) {
  // The slot's own list count: zero or negative, no value is refused (9 is
  // listed) and count - 1 tells a full list; a negative one also keeps the
  // armed slot's clearing loop from running. An armed byte already set is
  // not set again.
  const struct {
    const char* what;
    Fixture f;
    u64 result;
    u32 action;
    std::vector<u32> calls;
    u64 sound;  // the closing sound's a0, when there is one
    u8 armed_count;  // the byte 0x43B854 + 30 after
  } cases[] = {
      {"count 0", {.buttons = 0x40, .k = 9, .own_count = 0}, 0, 1, {kHand, kSound}, 5, 0x55},
      {"a negative count", {.buttons = 0x40, .k = 9, .own_count = 0x80000000}, 0, 1, {kHand, kSound}, 4, 0x55},
      {"armed, a negative count", {.buttons = 0x40, .mode = 2, .k = 9, .armed = 1, .own_count = 0x80000000}, 0, 1,
       {kCopy, kChoose, kRandom, kHand}, 0, 0x55},
      {"0x800 when already armed", {.buttons = 0x800, .mode = 2, .counter = 0x0102, .armed = 1}, 1, 0xC0C0C0C0,
       {kCopy, kClear, kClear, kChoose, kRandom}, 0, 0x55},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    scripts({});
    const harness::Outcome o = step(k.f);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.result);
    EXPECT_EQ(rd32(kCursor + 20), k.action);
    EXPECT_EQ(rd32(kCursor + 16), k.f.mode == 2 ? 21u : 9u);  // the armed slot takes the chosen kind
    EXPECT_EQ(ram(kArmed + 30)[0], k.f.armed);
    EXPECT_EQ(ram(kArmedCount + 30)[0], k.armed_count);
    ASSERT_EQ(call_targets(o), k.calls);
    if (k.sound) {
      EXPECT_EQ(o.calls.back().a[0], k.sound);
      EXPECT_EQ(o.calls.back().a[1], 1u);
    }
  }
}

TEST_F(Board, TheButtonStepOfSlotMinusOneInMode2) {
  // Slot -1: its armed byte 30 below slot 0's, its list count and counter
  // below slot 0's. The armed record's product 30 * -1 leaves HI all ones;
  // a list not yet full takes it again for the closing sound.
  const struct {
    const char* what;
    i16 counter;
    u64 sound;
  } cases[] = {{"a full list", 0, 5}, {"a list not full", -5, 4}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    scripts({});
    const Fixture f{.buttons = 0x40, .mode = 2, .hand_words = {1, 0}};
    const harness::Outcome o = harness::checked_run(
        kStep, {.init = from_marked(kSp, kGp,
                                    [&](EeContext& c) {
                                      apply(f);
                                      wr32(kSizes - 4, 0);
                                      wr16(kCounts - 2, static_cast<u16>(k.counter));
                                      wr32(kOn55 - 4, 0);
                                      ram(kArmed - 30)[0] = 0;
                                      c.gpr[a0].lo = kObject;
                                      c.gpr[a1].lo = kCursor;
                                      c.gpr[a2].lo = ~u64{0};
                                      c.gpr[a3].lo = f.buttons;
                                    }),
                .writes = {{kCursor + 16, 8}}});
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(rd32(kCursor + 20), 1u);
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kHand, kSound}));
    EXPECT_EQ(o.calls[0].a[0], ~u64{0});
    EXPECT_EQ(o.calls[1].a[0], k.sound);
    EXPECT_EQ(o.calls[1].a[1], ~u64{0});
    EXPECT_EQ(o.ctx.lo.lo, sx(static_cast<u32>(-30)));
    EXPECT_EQ(o.ctx.hi.lo, ~u64{0});
  }
}

TEST_F(Board, EnteredAtTheModeTestWithNoActionButtonTheStepSetsNoAction) {
  // Entry 0x3C9F2C inside the step's frame, b = 0x100: no button the action
  // chain reads, so the action word stays and the step goes on to the
  // hand-off and the closing sound; the frame's registers come back.
  constexpr u32 kFrameSp = kSp - 0xE0;
  const u32 kSaved[10] = {s0, s1, s2, s3, s4, s5, s6, s7, fp, ra};
  harness::reset_run();
  scripts({});
  const Fixture f{.buttons = 0x100};
  const harness::Outcome o = harness::checked_run(
      0x3C9F2C, {.init = from_marked(kFrameSp, kGp,
                                     [&](EeContext& c) {
                                       apply(f);
                                       for (u32 i = 0; i < 10; ++i) {
                                         wr64(kFrameSp + 0x40 + 16 * i, i == 9 ? 0x1000 : 0x5000 + 0x111 * i);
                                         wr64(kFrameSp + 0x48 + 16 * i, 0xDEAD0000u + i);
                                       }
                                       c.gpr[s0].lo = kObject;
                                       c.gpr[s1].lo = kCursor;
                                       c.gpr[s2].lo = 1;
                                       c.gpr[s3].lo = f.buttons;
                                     }),
                 .writes = {{kCursor + 16, 8}},
                 .frame = 0xE0});
  EXPECT_EQ(rd32(kCursor + 20), 0xC0C0C0C0u);
  ASSERT_EQ(call_targets(o), (std::vector<u32>{kHand, kSound}));
  EXPECT_EQ(o.calls[0].a[2], kCursor + 20);
  EXPECT_EQ(o.calls[1].a[0], 4u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  for (u32 i = 0; i < 9; ++i) EXPECT_EQ(o.ctx.gpr[kSaved[i]].lo, 0x5000u + 0x111 * i) << i;
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
}

TEST_F(Board, TheButtonStepsChargesOnItsShortPaths) {
  scripts({});
  // Nothing applies: the prologue's 21 and the epilogue's 12.
  EXPECT_EQ(step({.buttons = 0x1000}).cycles, 33u);
  // Listed at entry 0: the mode test, the initial kind (8 of its own), the
  // loop's set-up and one turn.
  EXPECT_EQ(step({.buttons = 0x40, .k = 3}).cycles, 21u + 5 + 2 + 8 + 2 + 4 + 6 + 2 + 13 + 12);
}

// The hand-off loop's own charges by where an entry parts from the pair:
// at the key, at the action, or not at all (the pass and its store).
TEST_F(Board, TheHandOffLoopChargesByWhereAnEntryFails) {
  const struct {
    const char* what;
    std::vector<std::pair<i32, i32>> others;
    u64 own;
  } cases[] = {
      {"another key", {{2, 1}}, 14},
      {"the key, another action", {{5, 0}}, 17},
      {"the pair", {{5, 1}}, 28},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    scripts({});
    const Fixture f{.buttons = 0x40, .others = k.others};
    const harness::Setup setup{.init = from_marked(kSp, kGp, [f](EeContext& c) {
                                 apply(f);
                                 c.gpr[a0].lo = kObject;
                                 c.gpr[a1].lo = kCursor;
                                 c.gpr[a2].lo = 1;
                                 c.gpr[a3].lo = f.buttons;
                               }),
                               .writes = {{kCursor + 16, 8}, {kArmed + 30, 1}, {kArmedCount + 30, 1}}};
    EXPECT_EQ(harness::own_cycles(kStep, 0x3CA2E8, 0x3CA348, setup).own, k.own);
  }
}

TEST_F(Board, TheJumpTableSetsTheButtonsOnAnInitialKind55) {
  // The initial kind 55 draws v: v <= 4 jumps to its case, which sets the
  // buttons; above 4 the caller's buttons stay (here 0x40).
  const u32 actions[5] = {0, 0, 0, 1, 1};  // 128, 16 (no action byte), 4 (not held), 64, 32
  // A negative draw is above 4 unsigned: no case either.
  for (const u64 v : {u64{0}, u64{1}, u64{2}, u64{3}, u64{4}, u64{5}, u64{6}, sx(0xFFFFFFFF), sx(0x80000000)}) {
    SCOPED_TRACE(v);
    harness::reset_run();
    scripts({.random = v, .has = 0});
    const harness::Outcome o = step({.buttons = 0x40, .initial = 55});
    EXPECT_EQ(rd32(kCursor + 20), v <= 4 ? actions[v] : 1u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    ASSERT_FALSE(o.calls.empty());
    EXPECT_EQ(o.calls[0].target, kRandom);
    EXPECT_EQ(o.calls[0].a[0], 5u);
  }
  // A table word that is no entry of the unit leaves through the dispatcher.
  harness::reset_run();
  scripts({.random = 2});
  halting_run::run(kStep,
                   {.init = from_marked(kSp, kGp,
                                        [](EeContext& c) {
                                          apply({.buttons = 0x40, .initial = 55});
                                          wr32(kTable + 8, 0x3CA0B4);
                                          c.gpr[a0].lo = kObject;
                                          c.gpr[a1].lo = kCursor;
                                          c.gpr[a2].lo = 1;
                                          c.gpr[a3].lo = 0x40;
                                        }),
                    .writes = {{kCursor + 16, 8}}},
                   halting_run::missing_code(0x3CA0B4, 0x3CA078));
}

TEST_F(Board, TheClosingSoundTellsAFullList) {
  const struct {
    const char* what;
    i16 counter;
    u8 mode, armed;
    std::vector<u32> calls;
    u64 a0;
  } cases[] = {
      {"counter 2 of 4", 2, 0, 0, {kHand, kSound}, 4},
      {"counter 3 of 4: full", 3, 0, 0, {kHand, kSound}, 5},
      {"counter 7", 7, 0, 0, {kHand, kSound}, 5},
      {"a negative counter", -1, 0, 0, {kHand, kSound}, 4},
      {"armed in mode 2: no sound", 1, 2, 1, {kHand}, 0},
      {"armed in mode 2 and full", 3, 2, 1, {kHand, kSound}, 5},
      {"mode 2 with the armed byte 2", 1, 2, 2, {kHand, kSound}, 4},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    scripts({});
    // 0x40 only: the armed byte is read, never set.
    const harness::Outcome o = step({.buttons = 0x40, .mode = k.mode, .counter = k.counter, .armed = k.armed});
    std::vector<u32> targets = call_targets(o);
    if (k.mode == 2 && k.armed) {
      // The armed slot first takes a kind from the copy.
      ASSERT_GE(targets.size(), 3u);
      EXPECT_EQ(targets[0], kCopy);
      targets.erase(targets.begin(), targets.end() - static_cast<long>(k.calls.size()));
    }
    EXPECT_EQ(targets, k.calls);
    if (k.a0) {
      EXPECT_EQ(o.calls.back().a[0], k.a0);
      EXPECT_EQ(o.calls.back().a[1], 1u);
    }
  }
}

TEST_F(Board, TheArmedSlotTakesAKindFromTheAvailabilityCopy) {
  // Mode 2 with 0x800 arms slot 1: the armed byte, the counter's low byte,
  // the copy to the frame, each listed value not negative cleared in it,
  // and the chosen kind under the cursor; then 0x04 acts on the new kind.
  harness::reset_run();
  scripts({.has = 1, .choose = 0x80000015});
  const harness::Outcome o = step({.buttons = 0x804, .mode = 2, .k = 5, .counter = 0x0102});
  EXPECT_EQ(ram(kArmed + 30)[0], 1);
  EXPECT_EQ(ram(kArmedCount + 30)[0], 2);
  EXPECT_EQ(ram(kArmed)[0], 0x44);
  const std::vector<u32> want = {kCopy, kClear, kClear, kChoose, kRandom, kHas, kHand, kSound};
  ASSERT_EQ(call_targets(o), want);
  EXPECT_EQ(o.calls[0].a[0], 0x43B968u);
  EXPECT_EQ(o.calls[0].a[1], kFrame);
  EXPECT_EQ(o.calls[1].a[0], 3u);
  EXPECT_EQ(o.calls[1].a[1], kFrame);
  EXPECT_EQ(o.calls[2].a[0], 9u);
  EXPECT_EQ(o.calls[3].a[0], kFrame);
  EXPECT_EQ(o.calls[4].a[0], 5u);  // the armed slot draws for the jump table
  EXPECT_EQ(rd32(kCursor + 16), 0x80000015u);
  EXPECT_EQ(o.calls[5].a[0], sx(0x80000015));  // the action's kind is the new value
  EXPECT_EQ(rd32(kCursor + 20), 4u);
  // The counter 0x0102 against the list of four: 258 >= 3, full.
  EXPECT_EQ(o.calls[7].a[0], 5u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
}

// The clearing loop skips only negative words: 0 is cleared like any other.
TEST_F(Board, TheArmedSlotClearsAListedZeroAndSkipsOnlyNegativeWords) {
  harness::reset_run();
  scripts({.has = 1});
  const harness::Outcome o =
      step({.buttons = 0x800, .mode = 2, .k = 5, .own = {0, -1, 0x7FFFFFFF, static_cast<i32>(0x80000000)}});
  ASSERT_EQ(call_targets(o), (std::vector<u32>{kCopy, kClear, kClear, kChoose, kRandom}));
  EXPECT_EQ(o.calls[1].a[0], 0u);
  EXPECT_EQ(o.calls[1].a[1], kFrame);
  EXPECT_EQ(o.calls[2].a[0], 0x7FFFFFFFu);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
}

TEST_F(Board, TheArmedSlotsButton0x800EndsTheStepInMode2) {
  harness::reset_run();
  scripts({.has = 1});
  const harness::Outcome o = step({.buttons = 0x800, .mode = 2, .k = 5});
  EXPECT_EQ(ram(kArmed + 30)[0], 1);
  EXPECT_EQ(call_targets(o), (std::vector<u32>{kCopy, kClear, kClear, kChoose, kRandom}));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(rd32(kCursor + 20), 0xC0C0C0C0u);
}

}  // namespace
