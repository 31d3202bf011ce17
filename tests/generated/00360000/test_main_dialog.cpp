// The main dialog state machine of unit 0x360000 (with the harness probes)
// driven run by run on a fixture state table, option table and message
// table (messages without lines), with the real job flag readers and
// requests of unit 0x35C000 on a fixture job record, the real accessors,
// boxes, tweens and option rows, and scripted input words. The signals of
// 0x3B4D28 and every drawing unit are recording stubs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "generated/units/common/dialog_records.h"
#include "tests/generated/common/halting_run.h"
#include "tests/generated/common/dialog_run.h"

namespace {

using namespace unit_test;
using u13_dialog::gp_addr;
namespace job = dialog_records::job;
using L = kit::UnitInfo<0x360000>;

constexpr u32 kRunMain = 0x360F40, kRunMainEnd = 0x361678, kStartMain = 0x361678;
constexpr u32 kRecord = dialog_records::dialog::kRecord, kRecordBytes = u13_dialog::kDialogBytes;
constexpr u32 kTable = 0x4FC2A0, kOptions = 0x416040;
constexpr u32 kOption = 0x439C92, kToggled = gp_addr(-0x65B0), kLastChoice = gp_addr(-0x65AC);
constexpr u32 kSignal = 0x3B4D28, kLibrary = 0x3B1488, kEnd = 0x361630;

// The fixture table: which block each state reaches, read from the states
// the blocks store (a block that sets n and falls into the next makes that
// one state n; the countdown is 4; the shared tail's input step is 2).
constexpr u32 kBlocks[28] = {
    0x360FA8, 0x360FBC, 0x3613EC, 0x361088, 0x3610A8, 0x3610C8, 0x361138, 0x3610E4, 0x3611C0, 0x3611EC,
    0x361244, 0x36133C, 0x361260, 0x3612CC, 0x361414, 0x361468, kEnd,     0x3614E8, 0x3614FC, 0x361530,
    0x36155C, 0x361570, 0x361584, 0x3615C0, 0x3615EC, kEnd,     0x361618, 0x361620};
// The option rows' states: row 1 is the toggle row.
constexpr u32 kRowStates[4] = {5, 16, 10, 17};

class MainDialog : public UnitTest<0x360000, 0x35C000, 0x3B0000, 0x3B4000, 0x3B8000, 0x3C4000, 0x3D8000, 0x3DC000,
                                   0x3E0000, 0x3E4000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    u13_dialog::reset_fixture();
    for (u32 k = 0; k < 28; ++k) wr32(kTable + 4 * k, kBlocks[k]);
    for (u32 r = 0; r < 4; ++r) {
      wr32(kOptions + 12 * r, kRowStates[r]);
      wr32(kOptions + 12 * r + 4, 0);
      wr32(kOptions + 12 * r + 8, 0xA0 + r);
    }
    *ram(kOption) = 0;
    wr32(kToggled, 0);
  }
  // One run with a0 = the word for +0x1C and a1 = the input word.
  static harness::Outcome run(u32 routine, u32 word1c = 0, u32 input = 0) {
    return u13_dialog::run_on(
        routine,
        {{kRecord, kRecordBytes}, {job::kRecord, job::kEnd}, {kOption, 1}, {kToggled, 4}, {kLastChoice, 1}},
        [word1c, input](EeContext& c) {
          c.gpr[a0].lo = word1c;
          c.gpr[a1].lo = input;
        },
        writes());
  }
  static Spans writes() {
    return {{kRecord, kRecordBytes}, {job::kRecord, job::kEnd}, {kOption, 1}, {kToggled, 4}, {kLastChoice, 1}};
  }
  static u32 word(u32 off) { return rd32(kRecord + off); }
  static void word(u32 off, u32 v) { wr32(kRecord + off, v); }
  static u32 byte(u32 off) { return *ram(kRecord + off); }
  static std::vector<u64> signals(const harness::Outcome& o) {
    std::vector<u64> v;
    for (const harness::StubCall& c : o.calls)
      if (c.target == kSignal) v.push_back(c.a[0]);
    return v;
  }
  static bool called(const harness::Outcome& o, u32 target) {
    for (const harness::StubCall& c : o.calls)
      if (c.target == target) return true;
    return false;
  }
};

// One run from a state. F comes from the fixture job record: `flags` at
// +0x74, bit 0x4 when `no_result` clears +0x54, bit 0x8000 from a code in
// the request slot. -1 means "as before" for the words after the run.
struct Case {
  const char* what;
  u32 state;
  u32 flags = 0;
  bool no_result = false;
  u32 slot = 0;
  u32 word1c = 0, input = 0;
  u32 selection = 0, choice = 0;
  u8 option = 0;     // +0x18
  u32 toggled = 0;   // gp-0x65B0
  u32 countdown = 0, next = 0;
  i64 state_after = -1, next_after = -1, countdown_after = -1, slot_after = -1, choice_after = -1;
  i64 selection_after = -1, option_after = -1, game_option_after = -1, toggled_after = -1;
  int shown = -1;  // the message shown, -1 none
  std::vector<u64> signals = {};
  bool library = false;  // routine 0x3B1488 called
  u64 v0 = 1;
};

constexpr u8 kShownBefore = 0x30;

class MainDialogRuns : public MainDialog {
 protected:
  static void expect(const Case& k) {
    SCOPED_TRACE(k.what);
    std::memset(ram(kRecord), 0, kRecordBytes);
    *ram(kRecord + 0x15) = kShownBefore;
    word(0x00, k.state);
    word(0x04, k.next);
    word(0x08, k.selection);
    word(0x0C, k.choice);
    word(0x10, k.countdown);
    *ram(kRecord + 0x18) = k.option;
    *ram(kOption) = 0x5A;  // the game's copy: replaced before any use
    wr32(kToggled, k.toggled);
    wr32(job::at(job::kFlags), k.flags);
    wr32(job::at(job::kResult54), k.no_result ? 0 : 1);
    wr32(job::at(job::kSlot), k.slot);
    const harness::Outcome o = run(kRunMain, k.word1c, k.input);
    const auto same = [](i64 want, u32 before) { return want < 0 ? before : static_cast<u32>(want); };
    EXPECT_EQ(word(0x00), same(k.state_after, k.state));
    EXPECT_EQ(word(0x04), same(k.next_after, k.next));
    EXPECT_EQ(word(0x10), same(k.countdown_after, k.countdown));
    EXPECT_EQ(word(0x0C), same(k.choice_after, k.choice));
    EXPECT_EQ(word(0x08), same(k.selection_after, k.selection));
    EXPECT_EQ(byte(0x18), same(k.option_after, k.option));
    EXPECT_EQ(u32{*ram(kOption)}, same(k.game_option_after, 0x5A));
    EXPECT_EQ(rd32(kToggled), same(k.toggled_after, k.toggled));
    EXPECT_EQ(rd32(job::at(job::kSlot)), same(k.slot_after, k.slot));
    EXPECT_EQ(byte(0x15), k.shown < 0 ? kShownBefore : static_cast<u32>(k.shown));
    EXPECT_EQ(signals(o), k.signals);
    EXPECT_EQ(called(o, kLibrary), k.library);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    // The frame gives back s0..s7 and fp, and sp as it was.
    EXPECT_TRUE(harness::registers_kept(o.ctx, {at, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, t8, t9,
                                                gp, sp, ra}));
    EXPECT_EQ(o.ctx.gpr[sp].lo, u13_dialog::kSp);
    // The record at +0x1C and +0x20 holds the run's arguments.
    EXPECT_EQ(word(0x1C), k.word1c);
    EXPECT_EQ(word(0x20), k.input);
    // Every run ends in the option rows and both boxes.
    const std::vector<u32> targets = call_targets(o);
    EXPECT_NE(std::find(targets.begin(), targets.end(), 0x3DEB80u), targets.end());
  }
};

// States 0 and 1: the option menu.
TEST_F(MainDialogRuns, OptionMenu) {
  const Case cases[] = {
      {.what = "0: message 0, then the menu", .state = 0, .state_after = 1, .game_option_after = 0, .shown = 0},
      {.what = "1: bit 0x100 ends the dialog", .state = 1, .input = 0x100, .state_after = 26, .signals = {0}},
      {.what = "1: nothing", .state = 1, .option = 1, .game_option_after = 1},
      {.what = "1: down to the toggle row, no 0xA000", .state = 1, .word1c = 0x4000, .input = 0x4, .selection_after = 1,
       .game_option_after = 0, .shown = 0, .signals = {2}},
      {.what = "1: row 0 confirmed", .state = 1, .input = 0x4, .state_after = 5, .game_option_after = 0,
       .signals = {0}},
      {.what = "1: row 2 confirmed by 0x800", .state = 1, .input = 0x800, .selection = 2, .state_after = 10,
       .game_option_after = 0, .signals = {0}},
      {.what = "1: up from row 0 to row 3, confirmed", .state = 1, .word1c = 0x1000, .input = 0x8, .state_after = 17,
       .selection_after = 3, .game_option_after = 0, .shown = 0, .signals = {2, 0}},
      {.what = "1: row 0 with 0x8000 only", .state = 1, .input = 0x8000, .game_option_after = 0},
      {.what = "1: toggle on, F clear", .state = 1, .input = 0x8000, .selection = 1, .option_after = 1,
       .game_option_after = 1, .shown = 0, .signals = {0}},
      {.what = "1: toggle on, a failure flag: state 16, +0x18 kept", .state = 1, .flags = 0x400, .input = 0x2000,
       .selection = 1, .state_after = 16, .game_option_after = 1, .shown = 0, .signals = {0}},
      {.what = "1: toggle on, only a pending request", .state = 1, .slot = 7, .input = 0x8000, .selection = 1,
       .option_after = 1, .game_option_after = 1, .shown = 0, .signals = {0}},
      {.what = "1: toggle off with a failure flag", .state = 1, .flags = 0x400, .input = 0xA000, .selection = 1,
       .option = 1, .option_after = 0, .game_option_after = 0, .shown = 0, .signals = {0}},
      {.what = "1: the toggle row with 0x8FC only", .state = 1, .input = 0x8FC, .selection = 1, .game_option_after = 0},
  };
  for (const Case& k : cases) expect(k);
}

// States 3 to 9: the first question, its request 0x1A and outcome.
TEST_F(MainDialogRuns, FirstQuestionAndRequest) {
  const Case cases[] = {
      {.what = "3: message 1, countdown", .state = 3, .state_after = 4, .countdown_after = 60, .shown = 1},
      {.what = "4: counting", .state = 4, .countdown = 5, .next = 9, .countdown_after = 4},
      {.what = "4: over", .state = 4, .countdown = 0, .next = 9, .state_after = 9},
      {.what = "5: choice 0, then message 5 unanswered", .state = 5, .choice = 1, .state_after = 7, .next_after = 5,
       .choice_after = 0, .shown = 5},
      {.what = "7: a failure", .state = 7, .flags = 0x4000, .state_after = 6, .signals = {1}},
      {.what = "7: bit 0x4 ranks too", .state = 7, .no_result = true, .state_after = 6, .signals = {1}},
      {.what = "7: yes", .state = 7, .input = 0x4, .choice = 1, .state_after = 8, .shown = 5, .signals = {0}},
      {.what = "7: no", .state = 7, .input = 0x4, .state_after = 0, .shown = 5, .signals = {1}},
      {.what = "7: the choice moved", .state = 7, .input = 0x8000, .choice_after = 1, .shown = 5, .signals = {2}},
      {.what = "6: cleared", .state = 6, .state_after = 5},
      {.what = "6: pending only: no message, the tail", .state = 6, .slot = 0x1A},
      {.what = "6: 0x1 → 2, confirmed", .state = 6, .flags = 0x1, .input = 0x4, .state_after = 0, .shown = 2},
      {.what = "6: 0x9 → 2", .state = 6, .flags = 0x9, .shown = 2},
      {.what = "6: 0xC → 10", .state = 6, .flags = 0xC, .shown = 10},
      {.what = "6: 0x4 → 9", .state = 6, .no_result = true, .shown = 9},
      {.what = "6: 0x600 → 3", .state = 6, .flags = 0x600, .shown = 3},
      {.what = "6: 0x200 → 11", .state = 6, .flags = 0x200, .shown = 11},
      {.what = "6: 0x4000 → 4", .state = 6, .flags = 0x4000, .shown = 4},
      {.what = "6: 0x100: no message", .state = 6, .flags = 0x100},
      {.what = "6: bit 0x100 at the tail", .state = 6, .flags = 0x8, .input = 0x100, .state_after = 26, .shown = 10,
       .signals = {0}},
      {.what = "6: the selection moved", .state = 6, .flags = 0x8, .word1c = 0x4000, .state_after = 0,
       .selection_after = 1, .shown = 0, .signals = {2}},
      {.what = "8: request 0x1A taken", .state = 8, .state_after = 4, .next_after = 9, .countdown_after = 60,
       .slot_after = 0x1A, .shown = 6},
      {.what = "8: the slot taken", .state = 8, .slot = 0x12, .shown = 6},
      {.what = "9: pending", .state = 9, .flags = 0x1, .slot = 0x1A},
      {.what = "9: done, F clear", .state = 9, .state_after = 2, .option_after = 0x5A, .shown = 7, .signals = {0},
       .library = true},
      {.what = "9: done with a failure", .state = 9, .flags = 0x8, .state_after = 2, .shown = 8, .signals = {1}},
      {.what = "2: waiting", .state = 2},
      {.what = "2: confirmed", .state = 2, .input = 0x40, .state_after = 0},
  };
  for (const Case& k : cases) expect(k);
}

// States 10 to 15: the second and third questions, request 0x12 and its outcome.
TEST_F(MainDialogRuns, SecondQuestionsAndRequest) {
  const Case cases[] = {
      {.what = "10: choice 0, message 12 unanswered", .state = 10, .choice = 1, .state_after = 12, .next_after = 10,
       .choice_after = 0, .shown = 12},
      {.what = "12: a failure", .state = 12, .flags = 0x1, .state_after = 11, .signals = {1}},
      {.what = "12: 0x200 does not rank", .state = 12, .flags = 0x200, .input = 0x4, .choice = 1, .state_after = 14,
       .shown = 12, .signals = {0}},
      {.what = "12: no", .state = 12, .input = 0x4, .state_after = 0, .shown = 12, .signals = {1}},
      {.what = "12: yes with 0x4", .state = 12, .no_result = true, .input = 0x4, .choice = 1, .state_after = 13,
       .choice_after = 0, .shown = 12, .signals = {0}},
      {.what = "12: yes with 0x2", .state = 12, .flags = 0x2, .input = 0x4, .choice = 1, .state_after = 13,
       .choice_after = 0, .shown = 12, .signals = {0}},
      {.what = "12: yes with 0x202", .state = 12, .flags = 0x202, .input = 0x4, .choice = 1, .state_after = 14,
       .shown = 12, .signals = {0}},
      {.what = "12: yes", .state = 12, .input = 0x4, .choice = 1, .state_after = 14, .shown = 12, .signals = {0}},
      {.what = "12: unanswered", .state = 12, .shown = 12},
      {.what = "13: a failure", .state = 13, .flags = 0x4000 | 0x8, .state_after = 11, .signals = {1}},
      {.what = "13: 0x4: message 0x13, yes", .state = 13, .no_result = true, .input = 0x4, .choice = 1,
       .state_after = 14, .shown = 0x13, .signals = {0}},
      {.what = "13: message 0xD, no", .state = 13, .input = 0x4, .state_after = 0, .shown = 0xD, .signals = {1}},
      {.what = "13: unanswered", .state = 13, .shown = 0xD},
      {.what = "11: cleared", .state = 11, .state_after = 10},
      {.what = "11: 0x4 and 0x200 do not rank", .state = 11, .flags = 0x200, .no_result = true, .state_after = 10},
      {.what = "11: 0x1 → 2", .state = 11, .flags = 0x4001, .shown = 2},
      {.what = "11: 0x108 → 0x11", .state = 11, .flags = 0x108, .shown = 0x11},
      {.what = "11: 0x500 → 3", .state = 11, .flags = 0x500, .shown = 3},
      {.what = "11: 0x100 → 0x12", .state = 11, .flags = 0x100, .shown = 0x12},
      {.what = "11: 0x4000 → 4, confirmed", .state = 11, .flags = 0x4000, .input = 0x4, .state_after = 0, .shown = 4},
      {.what = "11: pending only", .state = 11, .slot = 0x12},
      {.what = "14: message 0xE, request 0x12", .state = 14, .toggled = 1, .state_after = 4, .next_after = 15,
       .countdown_after = 60, .slot_after = 0x12, .toggled_after = 0, .shown = 0xE},
      {.what = "14: 0x4: message 0x14, remembered", .state = 14, .no_result = true, .state_after = 4, .next_after = 15,
       .countdown_after = 60, .slot_after = 0x12, .toggled_after = 1, .shown = 0x14},
      {.what = "14: the slot taken", .state = 14, .slot = 0x1A, .toggled = 1, .toggled_after = 0, .shown = 0xE},
      {.what = "15: done, F clear", .state = 15, .state_after = 2, .option_after = 0x5A, .shown = 0xF, .signals = {0}},
      {.what = "15: done, F clear after 0x14: 0xE first", .state = 15, .toggled = 1, .state_after = 2,
       .option_after = 0x5A, .toggled_after = 0, .shown = 0xF, .signals = {0}},
      {.what = "15: a failure", .state = 15, .flags = 0x400, .state_after = 2, .shown = 0x10, .signals = {1}},
      {.what = "15: F of bit 31 alone is set, not below 0", .state = 15, .flags = 0x80000000, .state_after = 2,
       .shown = 0x10, .signals = {1}},
      {.what = "15: a failure with bit 31", .state = 15, .flags = 0x80000400, .state_after = 2, .shown = 0x10,
       .signals = {1}},
      {.what = "15: 0x4 after 0x14", .state = 15, .no_result = true, .toggled = 1, .state_after = 2, .shown = 0x15,
       .signals = {1}},
      {.what = "15: a failure after 0x14, without 0x4", .state = 15, .flags = 0x400, .toggled = 1, .state_after = 2,
       .toggled_after = 0, .shown = 0x10, .signals = {1}},
      {.what = "15: pending after 0x14", .state = 15, .slot = 0x12, .toggled = 1, .toggled_after = 0, .shown = 0xE},
      {.what = "15: pending with 0x4", .state = 15, .no_result = true, .slot = 0x12, .toggled = 1},
  };
  for (const Case& k : cases) expect(k);
}

// States 17 to 27: the last two questions, requests 0x10 and 0x25, the end.
TEST_F(MainDialogRuns, LastQuestionsAndTheEnd) {
  const Case cases[] = {
      {.what = "17: choice 0, message 0x16", .state = 17, .choice = 1, .state_after = 18, .choice_after = 0,
       .shown = 0x16},
      {.what = "18: yes", .state = 18, .input = 0x4, .choice = 1, .state_after = 19, .shown = 0x16, .signals = {0}},
      {.what = "18: no", .state = 18, .input = 0x4, .state_after = 0, .shown = 0x16, .signals = {1}},
      {.what = "19: request 0x10", .state = 19, .state_after = 4, .next_after = 20, .countdown_after = 60,
       .slot_after = 0x10, .shown = 0x17},
      {.what = "19: the slot taken", .state = 19, .slot = 3, .shown = 0x17},
      {.what = "20: pending", .state = 20, .slot = 0x10},
      {.what = "20: done", .state = 20, .flags = 0x1, .state_after = 2, .shown = 0x18, .signals = {0}},
      {.what = "21: choice 0, message 0x19", .state = 21, .choice = 1, .state_after = 22, .choice_after = 0,
       .shown = 0x19},
      {.what = "22: yes", .state = 22, .input = 0x4, .choice = 1, .state_after = 23, .shown = 0x19, .signals = {0}},
      {.what = "22: unanswered", .state = 22, .shown = 0x19},
      {.what = "23: request 0x25", .state = 23, .state_after = 4, .next_after = 24, .countdown_after = 60,
       .slot_after = 0x25, .shown = 0x1A},
      {.what = "23: the slot taken", .state = 23, .slot = 0x25, .shown = 0x1A},
      {.what = "24: pending", .state = 24, .slot = 0x25},
      {.what = "24: done", .state = 24, .state_after = 2, .shown = 0x1B, .signals = {0}},
      {.what = "26: the end", .state = 26, .option = 1, .state_after = 27, .game_option_after = 1, .v0 = 0},
      {.what = "27: ended", .state = 27, .game_option_after = 0, .v0 = 0},
      {.what = "16: the table's end block", .state = 16},
      {.what = "28: beyond the table", .state = 28, .flags = 0x1},
      {.what = "0xFFFFFFFF: beyond the table", .state = 0xFFFFFFFF},
  };
  for (const Case& k : cases) expect(k);
}

// The machine's own charges from the layout, the callees' left to their own tests.
TEST_F(MainDialog, OwnCharges) {
  const struct {
    const char* what;
    u32 state, flags, input;
    u32 own;
  } cases[] = {
      // The head of 15 + 6, the end's three calls of 2 each and the epilogue of 12.
      {"beyond the table", 28, 0, 0, 39},
      // With the jump of 5 (26 to the block), the block's 3 + 5.
      {"message 1 and the countdown", 3, 0, 0, 26 + 8 + 18},
      // Block 0x361618 falls into 0x361620: 6 words.
      {"the end", 26, 0, 0, 26 + 6 + 18},
      // 0x361138's call 2 and test 4, the chain's 3, message 2 through 0x361368 (3) and its
      // branch 2, the tail's 2 + 2, block 0x3613EC's 2 + 5.
      {"a failure message and the tail", 6, 0x1, 0, 26 + 2 + 4 + 3 + 3 + 2 + 2 + 2 + 2 + 5 + 18},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    word(0x00, k.state);
    wr32(job::at(job::kFlags), k.flags);
    harness::Setup s{.init =
                         [&k](EeContext& c) {
                           c.gpr[sp].lo = u13_dialog::kSp;
                           c.gpr[gp].lo = u13_dialog::kGp;
                           c.gpr[a1].lo = k.input;
                         },
                     .writes = writes()};
    EXPECT_EQ(harness::own_cycles(kRunMain, kRunMain, kRunMainEnd, s).own, k.own);
  }
}

// dialog_start_main, then a whole dialog: row 0 confirmed, the first
// question answered yes, request 0x1A and its countdown of 60 (the job
// machine's part done by the test), the outcome and back to the menu, then
// bit 0x100 and the ending run.
TEST_F(MainDialog, OneDialogOverManyRuns) {
  *ram(kOption) = 1;
  run(kStartMain);
  ASSERT_EQ(word(0x00), 0u);
  ASSERT_EQ(byte(0x18), 1u);
  std::vector<u64> results;
  const auto step = [&results](u32 word1c, u32 input) {
    results.push_back(run(kRunMain, word1c, input).ctx.gpr[v0].lo);
    return word(0x00);
  };
  EXPECT_EQ(step(0, 0), 1u);
  EXPECT_EQ(u32{*ram(kOption)}, 1u);
  EXPECT_EQ(step(0, 0x4), 5u);
  EXPECT_EQ(step(0, 0), 7u);
  EXPECT_EQ(step(0, 0x8000), 7u);  // the choice moves to yes
  EXPECT_EQ(word(0x0C), 1u);
  EXPECT_EQ(step(0, 0x4), 8u);
  EXPECT_EQ(step(0, 0), 4u);
  ASSERT_EQ(rd32(job::at(job::kSlot)), 0x1Au);
  // While the request waits the flags carry 0x8000; the countdown runs regardless.
  for (u32 i = 1; i <= 60; ++i) {
    if (i == 30) wr32(job::at(job::kSlot), 0);  // taken and done
    ASSERT_EQ(step(0, 0), 4u) << i;
    ASSERT_EQ(word(0x10), 60u - i);
  }
  EXPECT_EQ(step(0, 0), 9u);  // the 61st run takes the next state
  EXPECT_EQ(step(0, 0), 2u);
  EXPECT_EQ(byte(0x15), 7u);
  EXPECT_EQ(step(0, 0), 2u);
  EXPECT_EQ(step(0, 0x10), 0u);
  EXPECT_EQ(step(0, 0), 1u);
  EXPECT_EQ(step(0, 0x100), 26u);
  EXPECT_EQ(step(0, 0), 27u);
  ASSERT_EQ(results.size(), 6u + 60 + 7);
  for (u32 i = 0; i + 1 < results.size(); ++i) EXPECT_EQ(results[i], 1u) << i;
  EXPECT_EQ(results.back(), 0u);
  EXPECT_EQ(u32{*ram(kOption)}, 1u);
}

// Which block a state reaches comes from the table alone; a word that is no
// entry of the unit goes to the dispatcher, which reports the missing code.
TEST_F(MainDialog, TheStateTableAloneChoosesTheBlock) {
  wr32(kTable + 4 * 5, 0x361088);
  word(0x00, 5);
  run(kRunMain);
  EXPECT_EQ(word(0x00), 4u);  // block 0x361088, not block 0x3610C8's 7
  EXPECT_EQ(word(0x10), 60u);
  wr32(kTable + 4 * 5, 0x361634);
  word(0x00, 5);
  const harness::Setup s{.init =
                             [](EeContext& c) {
                               c.gpr[sp].lo = u13_dialog::kSp;
                               c.gpr[gp].lo = u13_dialog::kGp;
                             },
                         .writes = writes()};
  halting_run::run(kRunMain, s, "missing code at 0x00361634 (ra 0x00360F7C)");
}

TEST_F(MainDialog, EveryEntryStartsAtItsOwnLabel) {
  EXPECT_TRUE(u13_dialog::sweep_clean<L>({{kRunMain, kRunMainEnd}},
                                         [](EeContext& c) {
                                           for (const u32 r : {a0, s1}) c.gpr[r].lo = kRecord;
                                           c.gpr[s0].lo = 0;
                                         },
                                         writes(), 0x80));
}

}  // namespace
