// The texture animation slots of unit 0x3A4000 (with the harness probes):
// the reset, the commands and the random-play task over successive runs.
// Every other unit is a recording stub (the random source 0x40FBD0, the hold
// routine); the slots' frame counts are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/common/effects.h"
#include "tests/generated/003a4000/slots.h"

// The offset tables' lookup 0x3A9488 as described (item i of the table at
// a0, the index clamped to the last item); the unit's other routines record.
void unit_003a8000(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x3A8000>;
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  const u32 table = static_cast<u32>(c.gpr[4].lo), index = static_cast<u32>(c.gpr[5].lo);
  harness::stub_enter(c, target, d);
  if (target == 0x3A9488) {
    // A sweep may pass anything: outside RAM or an empty table gives the table.
    const u32 n = table < 0x1F00000 ? guest_ram::rd32(table) : 0, i = index < n ? index : n - 1;
    c.gpr[2].lo = n == 0 || i > 0x1000 ? table : table + guest_ram::rd32(table + 4 + 8 * i);
  }
}
HARNESS_UNIT_STEP(003a8000)

// 0x364550 gives an offset table's item count; the rest record (0x367878 scripted).
void unit_00364000(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x364000>;
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  const u32 table = static_cast<u32>(c.gpr[4].lo);
  harness::stub_enter(c, target, d);
  // The count as a word load leaves it: sign-extended.
  if (target == 0x364550)
    c.gpr[2].lo = table < 0x1F00000 ? static_cast<u64>(static_cast<i64>(static_cast<i32>(guest_ram::rd32(table)))) : 0;
}
HARNESS_UNIT_STEP(00364000)

namespace {

using namespace u19_slots;
using U = kit::UnitInfo<0x3A4000>;

constexpr u32 kReset = 0x3A7558, kResetAlias = 0x3A7190;
constexpr u32 kPlayOnce = 0x3A73F8, kLoop = 0x3A7430, kShow = 0x3A7490, kRandomPlay = 0x3A7590;
constexpr u32 kRand = 0x40FBD0;

using Slots = SlotTest;

// ---- 0x3A7558 and 0x3A7190: the reset ----------------------------------------------------

TEST_F(Slots, TheResetEmptiesEverySlotAtOneFramePerFrame) {
  for (const auto& [routine, cycles] : {std::pair{kReset, 4u + 8 * 8 + 2}, std::pair{kResetAlias, 2u + 4 + 8 * 8 + 2}}) {
    SCOPED_TRACE(routine);
    const harness::Outcome o = harness::checked_run(
        routine, {.init = unit_test::from_marked([](EeContext&) { std::memset(ram(kSlots), 0xEE, 8 * kSlotBytes); }),
                  .memory = {{ram(kBelow), 0x100}},
                  .writes = {{kSlots, 8 * kSlotBytes}}});
    for (i32 s = 0; s < 8; ++s) {
      EXPECT_EQ(rd16(slot(s)), 0u) << s;
      EXPECT_EQ(rd16(slot(s) + 2), 0xEEEEu) << s << ": the state is a halfword";
      EXPECT_EQ(read(s).pos, 0u) << s;
      EXPECT_EQ(read(s).speed, 0x100u) << s;
      EXPECT_EQ(read(s).count, 0u) << s;
    }
    EXPECT_EQ(rd32(kBelow), 0xEEEEEEEEu);
    EXPECT_EQ(rd32(slot(8)), 0xEEEEEEEEu);
    EXPECT_EQ(o.cycles, cycles);
  }
}

// ---- 0x3A73F8, 0x3A7430, 0x3A7490: the commands -------------------------------------------

TEST_F(Slots, TheCommandsSetSpeedPositionAndState) {
  constexpr u32 kMark = 0xEEEEEEEE;
  const struct {
    const char* what;
    u32 routine;
    i32 slot;
    u32 a1, a2;
    Slot before, want;
    u64 cycles;
  } cases[] = {
      {"play once", kPlayOnce, 3, 0x80, 0, {1, 0x300, 0x100, 4}, {3, 0, 0x80, 4}, 14},
      {"play once on an empty slot", kPlayOnce, 3, 0x80, 0, {0, 0x300, 0x100, 4}, {0, 0x300, 0x100, 4}, 11},
      {"play once on slot 8", kPlayOnce, 8, 0x80, 0, {1, kMark, kMark, kMark}, {1, kMark, kMark, kMark}, 5},
      {"loop from frame 10 of 4", kLoop, 0, 0x100, 10, {2, 0, 0x80, 4}, {4, 0x200, 0x100, 4}, 22},
      {"loop on no frames", kLoop, 7, 0x100, 10, {1, 0x500, 0x80, 0}, {4, 0, 0x100, 0}, 17},
      {"loop from an unsigned first frame", kLoop, 1, 0x40, 0xFFFFFFFF, {1, 0, 0, 7},
       {4, (0xFFFFFFFFu % 7) << 8, 0x40, 7}, 22},
      {"loop on an empty slot", kLoop, 1, 0x40, 3, {0, 9, 9, 7}, {0, 9, 9, 7}, 11},
      {"loop on slot 8", kLoop, 8, 0x40, 3, {1, kMark, kMark, kMark}, {1, kMark, kMark, kMark}, 5},
      {"show frame 6 of 4", kShow, 5, 6, 0, {4, 0x100, 0x80, 4}, {2, 0x200, 0x80, 4}, 22},
      {"show frame -1: a signed remainder", kShow, 5, 0xFFFFFFFF, 0, {3, 0, 0x80, 4},
       {2, static_cast<u32>(-1 % 4 * 256), 0x80, 4}, 22},
      {"show on no frames", kShow, 2, 3, 0, {1, 0x700, 0x80, 0}, {2, 0, 0x80, 0}, 17},
      {"show on slot 8", kShow, 8, 1, 0, {1, kMark, kMark, kMark}, {1, kMark, kMark, kMark}, 5},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(k.routine, {.init = unit_test::from_marked([&k](EeContext& c) {
                                                                  std::memset(ram(kBelow), 0xEE, 0x100);
                                                                  place(k.slot, k.before);
                                                                  c.gpr[a0].lo = sx(static_cast<u32>(k.slot));
                                                                  c.gpr[a1].lo = sx(k.a1);
                                                                  c.gpr[a2].lo = sx(k.a2);
                                                                }),
                                                                .memory = {{ram(kBelow), 0x100}},
                                                                .writes = {{kSlots, 8 * kSlotBytes}}});
    const Slot got = read(k.slot);
    EXPECT_EQ(got.state, k.want.state);
    EXPECT_EQ(got.pos, k.want.pos);
    EXPECT_EQ(got.speed, k.want.speed);
    EXPECT_EQ(got.count, k.want.count);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

TEST_F(Slots, ANegativeSlotReachesTheRecordBelowTheTable) {
  // Slot -1 is the centre sprite's record: its state halfword is not 0, so each command writes it.
  const struct {
    const char* what;
    u32 routine, a1, a2;
    Slot want;
    u64 cycles;
  } cases[] = {
      {"show frame 4 of 3", kShow, 4, 0, {2, 0x100, 8, 3}, 22},
      {"play once", kPlayOnce, 0x80, 0, {3, 0, 0x80, 3}, 14},
      {"loop from frame 10 of 3", kLoop, 0x40, 10, {4, 0x100, 0x40, 3}, 22},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(k.routine, {.init = unit_test::from_marked([&k](EeContext& c) {
                                                                  place(-1, {2, 0x100, 8, 3});
                                                                  c.gpr[a0].lo = sx(0xFFFFFFFF);
                                                                  c.gpr[a1].lo = k.a1;
                                                                  c.gpr[a2].lo = k.a2;
                                                                }),
                                                                .writes = {{kBelow, kSlotBytes}}});
    const Slot got = read(-1);
    EXPECT_EQ(got.state, k.want.state);
    EXPECT_EQ(got.pos, k.want.pos);
    EXPECT_EQ(got.speed, k.want.speed);
    EXPECT_EQ(got.count, k.want.count);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// ---- 0x3A7590: the random-play task --------------------------------------------------------

constexpr u64 kShowFrame = 22;  // 0x3A7490 on a slot with frames
constexpr u64 kStartRun = 8 + 2 + 2 + 9 + 3 + 4 + kShowFrame;
constexpr u64 kNoDraw = 8 + 4 + 4 + 2 + 4;
constexpr u64 kPlayRun = kNoDraw - 4 + 3 + 4 + 4 + 14;
constexpr u64 kPlayingRun = 8 + 2 + 3 + 3 + 2 + 2 + 2 + 13 + 4;

TEST_F(Slots, TheRandomPlayTaskShowsWaitsAndPlaysOnce) {
  place(2, {1, 0x300, 0x100, 4});
  TaskRuns t;
  t.set16(0x1A, 2);
  const Spans writes = {{kTask + 0x18, 8}, {kSlots, 8 * kSlotBytes}};
  // State 0: frame 0 shown.
  harness::Outcome o = t.run(kRandomPlay, writes, {}, {{ram(kSlots), 8 * kSlotBytes}});
  EXPECT_EQ(t.get16(0x18), 1u);
  EXPECT_EQ(read(2).state, 2u);
  EXPECT_EQ(read(2).pos, 0u);
  EXPECT_EQ(o.cycles, kStartRun);
  // State 1: a draw of 7 in 1000 waits, one of 6 plays at half speed.
  for (const u64 r : {1007u, 7u, 999u}) {
    harness::script(kRand, {.v0 = r, .f0 = 0, .writes = {}});
    o = t.run(kRandomPlay, writes, {}, {{ram(kSlots), 8 * kSlotBytes}});
    EXPECT_EQ(t.get16(0x18), 1u) << r;
    EXPECT_EQ(read(2).state, 2u);
    EXPECT_EQ(o.cycles, kNoDraw) << r;
  }
  harness::script(kRand, {.v0 = 2006, .f0 = 0, .writes = {}});
  t.set32(0x1C, 0x12345);
  o = t.run(kRandomPlay, writes, {}, {{ram(kSlots), 8 * kSlotBytes}});
  EXPECT_EQ(t.get16(0x18), 2u);
  EXPECT_EQ(t.get32(0x1C), 0u);
  EXPECT_EQ(read(2).state, 3u);
  EXPECT_EQ(read(2).speed, 0x80u);
  EXPECT_EQ(o.cycles, kPlayRun);
  // State 2: 0x80 a run until the position passes the 4 frames (0x500), then frame 0 again.
  for (u32 i = 1; i <= 10; ++i) {
    SCOPED_TRACE(i);
    o = t.run(kRandomPlay, writes, {}, {{ram(kSlots), 8 * kSlotBytes}});
    EXPECT_EQ(t.get32(0x1C), 0x80 * i);
    EXPECT_EQ(t.get16(0x18), i < 10 ? 2u : 1u);
    EXPECT_EQ(o.cycles, kPlayingRun + (i < 10 ? 0 : 2 + 2 + kShowFrame));  // the show's call and return
  }
  EXPECT_EQ(read(2).state, 2u);
  EXPECT_EQ(read(2).pos, 0u);
}

// The task's slot number is signed: 0xFFFF shows frame 0 on the record below the table.
TEST_F(Slots, TheRandomPlayTaskOnSlotMinusOneShowsTheRecordBelow) {
  place(-1, {2, 0x100, 8, 3});
  TaskRuns t;
  t.set16(0x1A, 0xFFFF);
  const harness::Outcome o = t.run(kRandomPlay, {{kTask + 0x18, 8}, {kBelow, kSlotBytes}});
  EXPECT_EQ(t.get16(0x18), 1u);
  const Slot got = read(-1);
  EXPECT_EQ(got.state, 2u);
  EXPECT_EQ(got.pos, 0u);
  EXPECT_EQ(got.speed, 8u);
  EXPECT_EQ(got.count, 3u);
  EXPECT_EQ(o.cycles, kStartRun);
}

// The same on the draw and the run: slot -1 plays once, its own count ends the run.
TEST_F(Slots, TheRandomPlayTaskOnSlotMinusOnePlaysAndEndsByItsOwnCount) {
  place(-1, {2, 0x100, 8, 3});
  TaskRuns t;
  t.set16(0x1A, 0xFFFF);
  t.set16(0x18, 1);
  t.set32(0x1C, 0x12345);
  const Spans writes = {{kTask + 0x18, 8}, {kBelow, kSlotBytes}};
  harness::script(kRand, {.v0 = 2006, .f0 = 0, .writes = {}});
  harness::Outcome o = t.run(kRandomPlay, writes);
  EXPECT_EQ(t.get16(0x18), 2u);
  EXPECT_EQ(t.get32(0x1C), 0u);
  EXPECT_EQ(read(-1).state, 3u);
  EXPECT_EQ(read(-1).speed, 0x80u);
  EXPECT_EQ(o.cycles, kPlayRun);
  // A negative position is before frame 0; at 0x380 it is on frame 3 of 3, not past; at 0x400 it
  // is, and frame 0 is shown.
  const struct {
    u32 pos;
    u32 state;
    u64 cycles;
  } runs[] = {{0xFFFFFE00, 2, kPlayingRun}, {0x300, 2, kPlayingRun}, {0x380, 1, kPlayingRun + 2 + 2 + kShowFrame}};
  for (const auto& k : runs) {
    SCOPED_TRACE(k.pos);
    t.set32(0x1C, k.pos);
    o = t.run(kRandomPlay, writes);
    EXPECT_EQ(t.get32(0x1C), k.pos + 0x80);
    EXPECT_EQ(t.get16(0x18), k.state);
    EXPECT_EQ(o.cycles, k.cycles);
  }
  EXPECT_EQ(read(-1).state, 2u);
  EXPECT_EQ(read(-1).pos, 0u);
  EXPECT_EQ(read(-1).count, 3u);
}

TEST_F(Slots, TheRandomPlayTaskWaitsWhileHeldOrNotAdvancing) {
  const struct {
    const char* what;
    Hold hold;
    u32 advance;
    u64 cycles;
  } cases[] = {
      {"word 1", Hold::word1, 1, 8 + 2 + 3 + 4},
      {"word 2", Hold::word2, 1, 8 + 2 + 3 + 3 + 4},
      {"the hold routine", Hold::routine, 1, 8 + 2 + 3 + 3 + 2 + 2 + 4},
      {"no advance", Hold::none, 0, 8 + 2 + 3 + 3 + 2 + 2 + 2 + 4},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    place(0, {3, 0, 0x80, 4});
    set_hold(k.hold);
    wr32(kAdvance, k.advance);
    TaskRuns t;
    t.set16(0x18, 2);
    t.set32(0x1C, 0x480);
    const harness::Outcome o = t.run(kRandomPlay, {{kTask + 0x18, 8}, {kSlots, 8 * kSlotBytes}});
    EXPECT_EQ(t.get32(0x1C), 0x480u);
    EXPECT_EQ(t.get16(0x18), 2u);
    EXPECT_EQ(o.cycles, k.cycles);
  }
  // Other states return at once.
  for (const u16 state : {3, 0xFFFF}) {
    TaskRuns t;
    t.set16(0x18, state);
    const harness::Outcome o = t.run(kRandomPlay, {});
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(o.cycles, 8u + 2 + 2 + 4);
  }
}

// ---- 0x3A7198: the per-scene set-up --------------------------------------------------------

constexpr u32 kSetUp = 0x3A7198, kSceneTable = 0x519940, kScene = kGp - 0x743A, kSceneTest = 0x3BB4D8;
constexpr u32 kCreate = 0x3464F8, kAmbient = 0x3A76C0;

// What a case does to slot s: looped at a speed from a first frame, or shown at a frame.
struct Command {
  i32 slot;
  bool loop;
  u32 speed, frame;
};

// Every slot loaded with 6 frames at frame 5 and speed 0x10 before the set-up.
constexpr u32 kFrames = 6;
constexpr Slot kLoaded = {1, 0x500, 0x10, kFrames};

TEST_F(Slots, TheSceneSetUpRunsItsCaseCommands) {
  // The selector table is game data: here scenes 1-11 name the cases in address order, 12-20 the exit.
  constexpr u32 kCases[] = {0x3A71D4, 0x3A71F4, 0x3A7214, 0x3A7254, 0x3A72D0, 0x3A7310,
                            0x3A7330, 0x3A7360, 0x3A7380, 0x3A73B0, 0x3A73E0};
  const struct {
    u32 scene;
    std::vector<Command> commands;
    u64 own;  // the set-up's own charge
  } cases[] = {
      {1, {{0, true, 0x40, 0}}, 15 + 8},
      {2, {{0, true, 0xC0, 0}}, 15 + 8},
      {3, {{0, true, 0xC0, 0}, {1, true, 0xC0, 0}, {2, true, 0xC0, 0x10}}, 15 + 4 + 4 + 8},
      {5, {{0, true, 0x80, 0}, {1, true, 0x100, 0}, {2, true, 0x100, 0}}, 15 + 4 + 4 + 8},
      {6, {{0, true, 0x100, 0}}, 15 + 8},
      {7, {{0, true, 0x100, 0}, {1, true, 0x100, 8}}, 15 + 4 + 8},
      {8, {{0, true, 0x80, 0}}, 15 + 8},
      {10, {{0, true, 0x80, 0}, {1, true, 0x80, 0}}, 15 + 4 + 8},
      {11, {}, 15 + 5},
      {12, {}, 15 + 5},
      {0, {}, 9 + 5},
      {21, {}, 9 + 5},
      {0xFFFF, {}, 9 + 5},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.scene);
    const harness::Setup s{.init = unit_test::from_marked(kSp, kGp,
                                                          [&k, &kCases](EeContext&) {
                                                            for (u32 i = 0; i < 20; ++i)
                                                              wr32(kSceneTable + 4 * i, kCases[i < 11 ? i : 10]);
                                                            wr16(kScene, k.scene);
                                                            for (i32 i = 0; i < 8; ++i) place(i, kLoaded);
                                                          }),
                           .memory = {{ram(kSlots), 8 * kSlotBytes}},
                           .writes = {{kSlots, 8 * kSlotBytes}}};
    EXPECT_TRUE(harness::same_in_all_modes(kSetUp, s));
    const harness::OwnCycles own = harness::own_cycles(kSetUp, kSetUp, 0x3A73F8, s);
    EXPECT_TRUE(own.o.finished);
    EXPECT_TRUE(own.o.calls.empty());
    for (i32 i = 0; i < 8; ++i) {
      Slot want = kLoaded;
      for (const Command& m : k.commands)
        if (m.slot == i) want = {4, m.frame % kFrames << 8, m.speed, kFrames};
      const Slot got = read(i);
      EXPECT_EQ(got.state, want.state) << "slot " << i;
      EXPECT_EQ(got.pos, want.pos) << "slot " << i;
      EXPECT_EQ(got.speed, want.speed) << "slot " << i;
    }
    EXPECT_EQ(own.own, k.own);
  }
}

TEST_F(Slots, TheShowingSceneStartsTheAmbientAnimatorUnlessTold) {
  for (const u64 answer : {0u, 1u}) {
    SCOPED_TRACE(answer);
    harness::script(kSceneTest, {.v0 = answer, .f0 = 0, .writes = {}});
    const harness::Setup s{.init = unit_test::from_marked(kSp, kGp,
                                                          [](EeContext&) {
                                                            wr32(kSceneTable + 4 * 3, 0x3A7254);
                                                            wr16(kScene, 4);
                                                            for (i32 i = 0; i < 8; ++i) place(i, kLoaded);
                                                            task_pool::build(kGp, kPoolRecords, 2, kPoolMark);
                                                          }),
                           .memory = {{ram(kSlots), 8 * kSlotBytes}, {ram(kPoolRecords), 2 * task_pool::kRecordBytes}},
                           .writes = Spans{{kSlots, 8 * kSlotBytes}} + pool_writes(2)};
    EXPECT_TRUE(harness::same_in_all_modes(kSetUp, s));
    const harness::OwnCycles own = harness::own_cycles(kSetUp, kSetUp, 0x3A73F8, s);
    const u32 frame[8] = {1, 1, 1, 1, 3, 3, 3, 0};
    for (i32 i = 0; i < 8; ++i) {
      EXPECT_EQ(read(i).state, i < 7 ? 2u : 1u) << "slot " << i;
      EXPECT_EQ(read(i).pos, i < 7 ? frame[i] << 8 : kLoaded.pos) << "slot " << i;
      EXPECT_EQ(read(i).speed, kLoaded.speed) << "slot " << i;
    }
    EXPECT_EQ(calls_to(own.o, kSceneTest), 1u);
    const std::vector<u32> run = task_pool::records(task_pool::kRunHead);
    ASSERT_EQ(run.size(), answer == 0 ? 1u : 0u);
    if (answer == 0) {
      EXPECT_EQ(rd32(run[0] + 8), kAmbient);
    }
    EXPECT_EQ(own.own, 15u + 7 * 3 + 2 + 2 + (answer == 0 ? 6 : 5));
  }
}

TEST_F(Slots, TheRandomSceneMakesThreeTasksAsFarAsThePoolGoes) {
  for (const u32 free : {3u, 2u, 0u}) {
    SCOPED_TRACE(free);
    const harness::Setup s{.init = unit_test::from_marked(kSp, kGp,
                                                          [free](EeContext&) {
                                                            wr32(kSceneTable + 4 * 8, 0x3A7380);
                                                            wr16(kScene, 9);
                                                            task_pool::build(kGp, kPoolRecords, free, kPoolMark);
                                                          }),
                           .memory = {{ram(kPoolRecords), 3 * task_pool::kRecordBytes}},
                           .writes = pool_writes(free)};
    EXPECT_TRUE(harness::same_in_all_modes(kSetUp, s));
    const harness::OwnCycles own = harness::own_cycles(kSetUp, kSetUp, 0x3A73F8, s);
    ASSERT_EQ(task_pool::records(task_pool::kRunHead).size(), free);
    for (u32 i = 0; i < free; ++i) {
      EXPECT_EQ(rd32(pool_record(i) + 8), kRandomPlay) << i;
      EXPECT_EQ(rd16(pool_record(i) + 0x1A), i) << i;
    }
    // 6 a pass, 7 with a task, around the loop's set-up and exit.
    EXPECT_EQ(own.own, 15u + 2 + 3 * 6 + free + 2 + 5);
  }
}

// ---- 0x3A6C80: the per-frame upload ---------------------------------------------------------

constexpr u32 kUpload = 0x3A6C80, kFrameAreas = 0x8C9DB0, kSend = 0x343178;
constexpr u32 kBuilder = 0x70000100;  // the scratchpad buffer in the word at 0x70000000

u32 fragment(u32 s, u32 f) { return kFrameAreas + 0x1800 * s + 48 * f; }
// A fragment's first quadword as the fixture writes it: its slot and frame in each word.
u32 fragment_word(u32 s, u32 f, u32 w) { return 0xF0000000 | w << 16 | s << 8 | f; }

// The upload's own charges: the set-up, the slot loop, the send or the plain return.
constexpr u64 kUploadHead = 13 + 6 + 5, kSkipped = 9, kSent = 2 + 23, kNothing = 2 + 9;
constexpr u64 kShownFixed = 30, kPlayingMoved = 56, kLoopingMoved = 50, kEnded = 3;

class Upload : public Slots {
 protected:
  void SetUp() override {
    Slots::SetUp();
    for (u32 s = 0; s < 8; ++s)
      for (u32 f = 0; f < 8; ++f)
        for (u32 w = 0; w < 4; ++w) wr32(fragment(s, f) + 4 * w, fragment_word(s, f, w));
    std::memset(ps2::ee_scratchpad, 0xEE, 0x400);
    const u32 b = kBuilder;
    std::memcpy(ps2::ee_scratchpad, &b, 4);
    std::memset(ram(kSlots), 0, 8 * kSlotBytes);
  }
  // One frame from the slots as they stand (kept for the next).
  harness::OwnCycles frame() {
    std::vector<u8> slots(ram(kSlots), ram(kSlots) + 8 * kSlotBytes);
    const harness::Setup s{.init = unit_test::from_marked(
                               kSp, kGp, [slots](EeContext&) { std::memcpy(ram(kSlots), slots.data(), slots.size()); }),
                           .memory = {{ram(kSlots), 8 * kSlotBytes}, {ps2::ee_scratchpad, 0x400}},
                           .writes = {{kSlots, 8 * kSlotBytes}, {kBuilder, 0x10 + 16 * 9}}};
    EXPECT_TRUE(harness::same_in_all_modes(kUpload, s));
    return harness::own_cycles(kUpload, kUpload, 0x3A6EB0, s);
  }
  // The chain sent: the fragments' quadwords in slot order, then the ref tag to 0x455E30.
  static void expect_sent(const harness::Outcome& o, const std::vector<std::pair<u32, u32>>& frames) {
    ASSERT_EQ(calls_to(o, kSend), 1u);
    const harness::StubCall& k = o.calls.back();
    EXPECT_EQ(k.target, kSend);
    EXPECT_EQ(k.a[0], kBuilder + 0x10);
    EXPECT_EQ(k.a[1], frames.size() + 1);
    u32 q = kBuilder + 0x10 - 0x70000000;
    auto word = [](u32 at) {
      u32 v;
      std::memcpy(&v, ps2::ee_scratchpad + at, 4);
      return v;
    };
    for (const auto& [s, f] : frames) {
      for (u32 w = 0; w < 4; ++w) EXPECT_EQ(word(q + 4 * w), fragment_word(s, f, w)) << "slot " << s << " frame " << f;
      q += 16;
    }
    EXPECT_EQ(word(q), 0x30000002u) << "ref, 2 quadwords";
    EXPECT_EQ(word(q + 4), 0x455E30u);
    EXPECT_EQ(word(q + 8), 0x10000000u) << "FLUSHE";
    EXPECT_EQ(word(q + 12), 0x50000002u) << "DIRECT 2";
  }
};

TEST_F(Upload, NoVisibleSlotSendsNothing) {
  place(0, {1, 0x100, 0x100, 4});
  place(5, {1, 0, 0x100, 4});
  const harness::OwnCycles own = frame();
  ASSERT_EQ(own.o.calls.size(), 1u);
  EXPECT_EQ(own.o.calls[0].target, 0x35D480u);
  EXPECT_EQ(own.o.calls[0].a[0], 1u);
  EXPECT_EQ(own.o.calls[0].a[1], 0u);
  EXPECT_EQ(read(0).pos, 0x100u);
  EXPECT_EQ(own.own, kUploadHead + 8 * kSkipped + kNothing);
}

TEST_F(Upload, APlayOnceSlotShowsEachFrameTwiceThenRestsOnFrameZero) {
  place(3, {3, 0, 0x80, 4});
  const u32 want[] = {0, 0, 1, 1, 2, 2, 3, 3, 0, 0, 0};
  for (u32 i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(i);
    const harness::OwnCycles own = frame();
    expect_sent(own.o, {{3, want[i]}});
    EXPECT_EQ(read(3).state, i < 7 ? 3u : 2u);
    const u64 slot3 = i < 7 ? kPlayingMoved : i == 7 ? kPlayingMoved + kEnded : kShownFixed;
    EXPECT_EQ(own.own, kUploadHead + 7 * kSkipped + slot3 + kSent);
  }
  EXPECT_EQ(read(3).pos, 0u);
}

TEST_F(Upload, VisibleSlotsChainInOrderAndLoop) {
  place(1, {4, 0x300, 0x100, 4});   // loops: frame 3, then 0
  place(2, {2, 0x280, 0x100, 4});   // shown at frame 2, fixed
  place(6, {4, 0x100, 0x180, 7});   // frame 1, 2.5, 4 ...
  place(7, {1, 0x100, 0x100, 4});   // loaded, not shown
  harness::OwnCycles own = frame();
  expect_sent(own.o, {{1, 3}, {2, 2}, {6, 1}});
  EXPECT_EQ(read(1).pos, 0u);
  EXPECT_EQ(read(1).state, 4u);
  EXPECT_EQ(read(2).pos, 0x280u);
  EXPECT_EQ(read(6).pos, 0x280u);
  EXPECT_EQ(own.own, kUploadHead + 5 * kSkipped + (kLoopingMoved + 1) + kShownFixed + kLoopingMoved + kSent);
  own = frame();
  expect_sent(own.o, {{1, 0}, {2, 2}, {6, 2}});
  EXPECT_EQ(read(6).pos, 0x400u);
}

TEST_F(Upload, SlotsDoNotMoveWhileHeldOrNotAdvancingButStillWrap) {
  const struct {
    const char* what;
    Hold hold;
    u32 advance;
    u64 held3, held4;  // what a held playing or looping slot charges less than a moved one
  } cases[] = {
      {"word 1", Hold::word1, 1, 3 + 7 + 2 + 2 + 3, 3 + 3 + 2 + 2 + 3},
      {"word 2", Hold::word2, 1, 7 + 2 + 2 + 3, 3 + 2 + 2 + 3},
      {"the hold routine", Hold::routine, 1, 2 + 3, 2 + 3},
      {"no advance", Hold::none, 0, 3, 3},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    set_hold(k.hold);
    wr32(kAdvance, k.advance);
    place(0, {3, 0x100, 0x80, 4});
    place(4, {4, 0x400, 0x100, 4});  // already past its frames
    const harness::OwnCycles own = frame();
    expect_sent(own.o, {{0, 1}, {4, 4}});
    EXPECT_EQ(read(0).pos, 0x100u);
    EXPECT_EQ(read(0).state, 3u);
    EXPECT_EQ(read(4).pos, 0u) << "wrapped without moving";
    EXPECT_EQ(own.own, kUploadHead + 6 * kSkipped + (kPlayingMoved - k.held3) + (kLoopingMoved - k.held4 + 1) + kSent);
  }
}

// Positions and counts are signed: a negative position shows a frame below
// the slot's own and stays before the end; a negative count ends at once.
TEST_F(Upload, NegativePositionsAndCountsStaySigned) {
  for (const auto& [s, f] : {std::pair{1u, 0xFFu}, std::pair{2u, 0xFFu}, std::pair{5u, 0xFEu}})
    for (u32 w = 0; w < 4; ++w) wr32(fragment(s, f | 0xFFFFFF00u) + 4 * w, fragment_word(s, f, w));
  place(1, {2, 0xFFFFFF00u, 0x100, 4});   // shown at frame -1, fixed
  place(2, {3, 0xFFFFFF00u, 0x80, 4});    // plays once from frame -1
  place(5, {4, 0xFFFFFE80u, 0x100, 3});   // loops from frame -2
  place(6, {3, 0x100, 0x80, 0xFFFFFFFFu});  // a count of -1: frame 1 is past it
  const harness::OwnCycles own = frame();
  expect_sent(own.o, {{1, 0xFF}, {2, 0xFF}, {5, 0xFE}, {6, 1}});
  EXPECT_EQ(read(1).pos, 0xFFFFFF00u);
  EXPECT_EQ(read(1).state, 2u);
  EXPECT_EQ(read(2).pos, 0xFFFFFF80u);
  EXPECT_EQ(read(2).state, 3u);
  EXPECT_EQ(read(5).pos, 0xFFFFFF80u);
  EXPECT_EQ(read(5).state, 4u);
  EXPECT_EQ(read(6).pos, 0u);
  EXPECT_EQ(read(6).state, 2u);
  EXPECT_EQ(read(6).count, 0xFFFFFFFFu);
  EXPECT_EQ(own.own, kUploadHead + 4 * kSkipped + kShownFixed + kPlayingMoved + kLoopingMoved +
                         (kPlayingMoved + kEnded) + kSent);
}

// ---- 0x3A6EB0: loading an animation set --------------------------------------------------

constexpr u32 kLoad = 0x3A6EB0, kSetPointer = 0x356A70, kImagePointer = 0x367878, kFragment = 0x354120;
constexpr u32 kSet = 0x600000, kImage = 0x610000, kPackets = 0x620000, kPacketBytes = 0x100;

u32 packet(u32 s, u32 f) { return kPackets + 0x1000 * s + kPacketBytes * f; }
// Word w of frame f's packet of slot s as the fixture fills it.
u32 mark(u32 s, u32 f, u32 w) { return 0xDD000000 | s << 12 | f << 8 | w; }

// One entry of a set: its slot and the upload rectangle's fields.
struct SetEntry {
  i16 slot;
  u16 block, x, y, w, h, bw, psm;
};

// The set at kSet, and the image data: item 0 of kImage is Q, Q's item s the
// frame table of slot s with `frames[s]` packets (F at kImage + 0x400 + 0x100 s,
// frame f's packet at kPackets + 0x1000 s + kPacketBytes f). Each packet holds
// marks in its words, an IMAGE tag of `qwc` quadwords at +0x50 and pixels after.
void place_set(i32 n, const std::vector<SetEntry>& entries, const std::vector<i32>& frames, u32 qwc = 2) {
  wr32(kSet, static_cast<u32>(n));
  for (u32 i = 0; i < entries.size(); ++i) {
    const SetEntry& e = entries[i];
    const u16 h[8] = {static_cast<u16>(e.slot), e.block, e.x, e.y, e.w, e.h, e.bw, e.psm};
    std::memcpy(ram(kSet + 4 + 16 * i), h, 16);
  }
  const u32 q = kImage + 0x100;
  wr32(kImage, 1);
  wr32(kImage + 4, q - kImage);
  wr32(q, static_cast<u32>(frames.size()));
  for (u32 s = 0; s < frames.size(); ++s) {
    const u32 f = kImage + 0x400 + 0x100 * s;
    wr32(q + 4 + 8 * s, f - q);
    wr32(f, static_cast<u32>(frames[s]));
    for (i32 j = 0; j < frames[s]; ++j) {
      const u32 d = kPackets + 0x1000 * s + kPacketBytes * static_cast<u32>(j);
      wr32(f + 4 + 8 * static_cast<u32>(j), d - f);
      for (u32 w = 0; w < kPacketBytes / 4; ++w) wr32(d + 4 * w, mark(s, static_cast<u32>(j), w));
      wr32(d + 0x50, 0x12340000 | qwc);
    }
  }
}

class Load : public Slots {
 protected:
  // A load with base `base` over the set and image pointers given.
  harness::OwnCycles load(u32 base, u32 image = kImage, const Spans& more = {}) {
    harness::script(kSetPointer, {.v0 = kSet, .f0 = 0, .writes = {}});
    harness::script(kImagePointer, {.v0 = image, .f0 = 0, .writes = {}});
    std::vector<u8> packets(ram(kPackets), ram(kPackets) + 0x8000);
    const harness::Setup s{.init = unit_test::from_marked(kSp, kGp,
                                                          [base, packets](EeContext& c) {
                                                            c.gpr[a0].lo = base;
                                                            std::memset(ram(kSlots), 0xEE, 8 * kSlotBytes);
                                                            std::memcpy(ram(kPackets), packets.data(), packets.size());
                                                          }),
                           .memory = {{ram(kSlots), 8 * kSlotBytes}, {ram(kPackets), 0x8000}},
                           .writes = Spans{{kSlots, 8 * kSlotBytes}, {kPackets, 0x8000}} + more};
    EXPECT_TRUE(harness::same_in_all_modes(kLoad, s));
    return harness::own_cycles(kLoad, kLoad, 0x3A7190, s);
  }
};

// The load's own charges: to the count test; with a count in range, to the slot loop and after it.
constexpr u64 kToCount = 14 + 4 + 8 * 7 + 2 + 5, kLoadExit = 12;
constexpr u64 kToSlots = kToCount + 4 + 2 + 2 + 2 + 3 + 6, kAfterSlots = 9 + kLoadExit;
constexpr u64 kEntryPass = 13, kNoEntry = 10, kPastQ = 16, kNoFrames = 28, kSlotHead = 29, kFramePass = 52;

TEST_F(Load, TheSetsEntriesLoadTheirSlotsFramesPatched) {
  wr16(kGp - 0x743A, 3);
  // Slot 5's entry lies past the entry count the slot loop runs to: it is not loaded.
  place_set(3, {{2, 0x40, 1, 2, 32, 16, 4, 0x13}, {0, 0x1000, 0x100, 0x200, 64, 64, 1, 0}, {5, 0x80, 0, 0, 8, 8, 1, 0}},
            {2, 0, 3, 0, 0, 1});
  const harness::OwnCycles own = load(0x200);
  EXPECT_EQ(read(0).state & 0xFFFF, 1u);
  EXPECT_EQ(read(0).count, 2u);
  EXPECT_EQ(read(2).state & 0xFFFF, 1u);
  EXPECT_EQ(read(2).count, 3u);
  for (const i32 s : {1, 3, 4, 5, 6, 7}) {
    EXPECT_EQ(read(s).state & 0xFFFF, 0u) << s;
    EXPECT_EQ(read(s).speed, 0x100u) << s << ": reset";
  }
  const struct {
    u32 s, frames, block, x, y, w, h, bw, psm;
  } loaded[] = {{0, 2, 0x1000, 0x100, 0x200, 64, 64, 1, 0}, {2, 3, 0x40, 1, 2, 32, 16, 4, 0x13}};
  std::vector<std::pair<u32, u32>> fragments;
  for (const auto& l : loaded)
    for (u32 f = 0; f < l.frames; ++f) {
      SCOPED_TRACE(l.s * 16 + f);
      const u32 d = packet(l.s, f);
      EXPECT_EQ(rd32(d + 0x14), (l.psm << 24) + (l.bw << 16) + l.block + 0x200);
      EXPECT_EQ(rd32(d + 0x24), l.y << 16 | l.x);
      EXPECT_EQ(rd32(d + 0x30), l.w);
      EXPECT_EQ(rd32(d + 0x34), l.h);
      EXPECT_EQ(rd32(d + 0x50), 0x12348002u) << "EOP set";
      EXPECT_EQ(rd32(d + 0x10), mark(l.s, f, 4)) << "the rest kept";
      EXPECT_EQ(rd32(d + 0x60), mark(l.s, f, 0x18)) << "pixels kept outside scene 4";
      fragments.push_back({d, l.block + 0x200});
    }
  std::vector<std::pair<u32, u32>> sent;
  for (const harness::StubCall& k : own.o.calls)
    if (k.target == kFragment) {
      EXPECT_EQ(k.a[0], kSp - 0xE0);
      sent.push_back({static_cast<u32>(k.a[1]), static_cast<u32>(k.a[2])});
    }
  EXPECT_EQ(sent, fragments);
  EXPECT_EQ(own.o.calls.back().target, 0x400460u);
  EXPECT_EQ(own.o.calls.back().a[0], 0u);
  EXPECT_EQ(own.own, kToSlots + 3 * kEntryPass + (kSlotHead + 2 * kFramePass) + kNoEntry + (kSlotHead + 3 * kFramePass) +
                         kAfterSlots);
}

// The rectangle's halfwords are unsigned: top bits set reach the register
// words and the fragment's block as they are; only the low 8 bits of the
// width and the format reach BITBLTBUF.
TEST_F(Load, TopBitRectangleFieldsStayUnsigned) {
  wr16(kGp - 0x743A, 3);
  place_set(1, {{0, 0x8040, 0x8001, 0x9002, 0x8020, 0x8010, 0x81, 0x93}}, {1});
  const harness::OwnCycles own = load(0x200);
  const u32 d = packet(0, 0);
  EXPECT_EQ(rd32(d + 0x14), 0x93818240u);
  EXPECT_EQ(rd32(d + 0x24), 0x90028001u);
  EXPECT_EQ(rd32(d + 0x30), 0x8020u);
  EXPECT_EQ(rd32(d + 0x34), 0x8010u);
  std::vector<std::pair<u32, u64>> sent;
  for (const harness::StubCall& k : own.o.calls)
    if (k.target == kFragment) sent.push_back({static_cast<u32>(k.a[1]), k.a[2]});
  EXPECT_EQ(sent, (std::vector<std::pair<u32, u64>>{{d, 0x8240u}}));
  EXPECT_EQ(own.own, kToSlots + kEntryPass + kSlotHead + kFramePass + kAfterSlots);
}

// A slot number of -0x8000 files its entry 0x20000 below the frame's table:
// the number is signed, and slot 0 finds no entry.
TEST_F(Load, ATopBitSlotNumberFilesItsEntryBelowTheTable) {
  wr16(kGp - 0x743A, 3);
  place_set(1, {{-0x8000, 0x40, 1, 2, 32, 16, 4, 0x13}}, {1});
  const u32 table = kSp - 0xE0 + 0x10, below = table - 0x20000, above = table + 0x20000;
  wr32(below, 0xABCD0001);
  wr32(above, 0xABCD0002);
  const harness::OwnCycles own = load(0x200, kImage, {{below, 4}});
  EXPECT_EQ(rd32(below), kSet + 4);
  EXPECT_EQ(rd32(above), 0xABCD0002u);
  EXPECT_EQ(read(0).state & 0xFFFF, 0u);
  EXPECT_EQ(rd32(packet(0, 0) + 0x14), mark(0, 0, 5)) << "nothing patched";
  EXPECT_EQ(own.own, kToSlots + kEntryPass + kNoEntry + kAfterSlots);
}

TEST_F(Load, SetsThatLoadNothing) {
  const struct {
    const char* what;
    i32 n;
    u32 image;
    u64 own;
  } cases[] = {
      {"no entries", 0, kImage, kToCount + kLoadExit},
      {"nine entries", 9, kImage, kToCount + kLoadExit},
      {"a negative count", -1, kImage, kToCount + kLoadExit},
      {"no image data", 2, 0, kToCount + 4 + 2 * kEntryPass + 2 + 2 + kLoadExit},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    place_set(k.n, {{0, 0, 0, 0, 1, 1, 1, 0}, {1, 0, 0, 0, 1, 1, 1, 0}}, {1, 1});
    const harness::OwnCycles own = load(0, k.image);
    for (i32 s = 0; s < 8; ++s) EXPECT_EQ(read(s).state & 0xFFFF, 0u) << s;
    EXPECT_EQ(calls_to(own.o, kFragment), 0u);
    EXPECT_EQ(calls_to(own.o, 0x400460), 0u);
    EXPECT_EQ(own.own, k.own);
  }
}

TEST_F(Load, SlotsPastTheImageDataOrWithoutFramesStayEmptyOrLoaded) {
  // Q holds two slots: slot 2's entry finds none; slot 1 has no frames, slot 0 a negative count.
  place_set(3, {{0, 0, 0, 0, 1, 1, 1, 0}, {1, 0, 0, 0, 1, 1, 1, 0}, {2, 0, 0, 0, 1, 1, 1, 0}}, {-3, 0});
  const harness::OwnCycles own = load(0);
  EXPECT_EQ(read(0).state & 0xFFFF, 1u);
  EXPECT_EQ(read(0).count, static_cast<u32>(-3));
  EXPECT_EQ(read(1).state & 0xFFFF, 1u);
  EXPECT_EQ(read(1).count, 0u);
  EXPECT_EQ(read(2).state & 0xFFFF, 0u);
  EXPECT_EQ(calls_to(own.o, kFragment), 0u);
  EXPECT_EQ(own.own, kToSlots + 3 * kEntryPass + 2 * kNoFrames + kPastQ + kAfterSlots);
}

// Q's item count is compared signed: a negative one holds no slot.
TEST_F(Load, ANegativeImageSlotCountLoadsNoSlot) {
  place_set(2, {{0, 0, 0, 0, 1, 1, 1, 0}, {1, 0, 0, 0, 1, 1, 1, 0}}, {1, 1});
  wr32(kImage + 0x100, 0xFFFFFFFFu);
  const harness::OwnCycles own = load(0);
  for (i32 s = 0; s < 8; ++s) EXPECT_EQ(read(s).state & 0xFFFF, 0u) << s;
  EXPECT_EQ(calls_to(own.o, kFragment), 0u);
  EXPECT_EQ(own.own, kToSlots + 2 * kEntryPass + 2 * kPastQ + kAfterSlots);
}

TEST_F(Load, SceneFourBlanksFrameOneOfTheFirstFourSlots) {
  wr16(kGp - 0x743A, 4);
  std::vector<SetEntry> entries;
  for (i16 s = 0; s < 5; ++s) entries.push_back({s, 0, 0, 0, 1, 1, 1, 0});
  place_set(5, entries, {3, 0, 0, 2, 2}, 3);
  const harness::OwnCycles own = load(0);
  for (const u32 s : {0u, 3u, 4u})
    for (u32 f = 0; f < (s == 0 ? 3u : 2u); ++f) {
      SCOPED_TRACE(s * 16 + f);
      const bool blank = f == 1 && s < 4;
      for (u32 w = 0; w < 12; ++w)
        EXPECT_EQ(rd32(packet(s, f) + 0x60 + 4 * w), blank ? 0u : mark(s, f, 0x18 + w)) << w;
      EXPECT_EQ(rd32(packet(s, f) + 0x90), mark(s, f, 0x24)) << "past the pixels";
    }
  // Slot 0: frames 0 and 2 pass two scene tests, frame 1 blanks its 12 words; slot 3 the same
  // for its two frames; slot 4 passes one.
  constexpr u64 kOther = kFramePass + 4, kBlank = kFramePass + 2 + 2 + 5 + 7 * 12 + 2;
  EXPECT_EQ(own.own, kToSlots + 5 * kEntryPass + (kSlotHead + 2 * kOther + kBlank) + 2 * kNoFrames +
                         (kSlotHead + kOther + kBlank) + (kSlotHead + 2 * (kFramePass + 2)) + kAfterSlots);
}

// An IMAGE tag of no quadwords leaves scene 4's frame 1 with nothing to blank.
TEST_F(Load, SceneFourWithAnEmptyImageBlanksNothing) {
  wr16(kGp - 0x743A, 4);
  place_set(1, {{0, 0, 0, 0, 1, 1, 1, 0}}, {2}, 0);
  const harness::OwnCycles own = load(0);
  for (u32 f = 0; f < 2; ++f)
    for (u32 w = 0; w < 12; ++w) EXPECT_EQ(rd32(packet(0, f) + 0x60 + 4 * w), mark(0, f, 0x18 + w)) << f << " " << w;
  EXPECT_EQ(calls_to(own.o, kFragment), 2u);
  constexpr u64 kOther = kFramePass + 4, kEmpty = kFramePass + 2 + 2 + 5;
  EXPECT_EQ(own.own, kToSlots + kEntryPass + kSlotHead + kOther + kEmpty + kAfterSlots);
}

TEST_F(Load, ASlotNumberOfEightReplacesTheBase) {
  // Entry 1's slot 8 lands on the local past the table, where the base is kept.
  place_set(2, {{0, 0x10, 0, 0, 1, 1, 0, 0}, {8, 0, 0, 0, 1, 1, 1, 0}}, {1, 1});
  load(0x100);
  EXPECT_EQ(rd32(packet(0, 0) + 0x14), 0x10u + kSet + 4 + 16);
}

// ---- the entries -----------------------------------------------------------------------

TEST_F(Slots, TheEntrySweepEndsFromEveryWrittenEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> entries = u19_effects::slot_entries();
  EXPECT_EQ(entries.size() - 1, 67u);
  const harness::Setup s = task_sweep(
      [](EeContext& c) {
        std::memset(ram(kSlots), 0, 8 * kSlotBytes);
        place(0, {1, 0, 0x100, 4});
        c.gpr[a0].lo = harness::sweep_address() == kRandomPlay ? kTask : 0;  // the task record, else slot 0
        c.gpr[a1].lo = 0;  // the reset loop's count at its head
        c.gpr[a3].lo = 4;
        c.gpr[v1].lo = kSlots;
        c.gpr[a2].lo = 1;
        c.gpr[v0].lo = 0;
        task_pool::build(kGp, kPoolRecords, 3, kPoolMark);
        for (u32 i = 0; i < 20; ++i) wr32(kSceneTable + 4 * i, 0x3A73E0);
        // The upload's registers: the builder's record (begun), the slot, its record and frames.
        const u32 b = kBuilder, chain[3] = {kBuilder + 0x10, kBuilder + 0x10, 0};
        std::memcpy(ps2::ee_scratchpad, &b, 4);
        std::memcpy(ps2::ee_scratchpad + 0x100, chain, sizeof chain);
        // The loader's: a set of one entry, its image data, the frame's locals.
        place_set(1, {{0, 0, 0, 0, 1, 1, 1, 0}}, {1});
        std::memset(ram(kSp), 0, 0xE0);
        wr32(kSp + 0x34, kImage + 0x100);
        if (harness::sweep_address() >= kLoad && harness::sweep_address() < 0x3A7190) {
          for (const auto& [r, v] : {std::pair{s0, 0u}, {s1, 0u}, {s2, kSet + 4}, {s3, kImage + 0x400}, {s4, kSlots},
                                     {s5, kSet}, {s6, kSlots}, {s7, kFrameAreas}, {fp, packet(0, 0)},
                                     {a0, kImage + 0x400}, {v1, packet(0, 0) + 0x60}, {a2, 1u}, {a3, 0u}})
            c.gpr[r].lo = v;
          // What each call returned to the return point entered.
          const u32 at = harness::sweep_address();
          c.gpr[v0].lo = at == 0x3A6EE8   ? kSet
                         : at == 0x3A6F8C ? kImage
                         : at == 0x3A6F98 ? kImage + 0x100
                         : at == 0x3A6FE8 ? kImage + 0x400
                         : at == 0x3A7018 ? packet(0, 0)
                                          : 1;
        }
        if (harness::sweep_address() >= kUpload && harness::sweep_address() < 0x3A6EB0) {
          c.gpr[s0].lo = kBuilder;
          c.gpr[s1].lo = 0;
          c.gpr[s2].lo = kSlots;
          c.gpr[s3].lo = 0;
          c.gpr[s4].lo = kFrameAreas;
        }
      },
      Spans{{kSlots, 8 * kSlotBytes}, {kTask, kTaskBytes}, {kBuilder, 0x10 + 16 * 9}, {kPackets, 0x8000}} + pool_writes(3),
      0xE0);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<U>(entries, s)));
}

}  // namespace
