// The dialog record's message and choice boxes of unit 0x360000 (with the
// harness probes, the tween records real) on a fixture message table. The
// text measures of unit 0x3E4000 are stand-ins answering from fixture
// widths and line counts; the choice line's draw of 0x3C4000 the shared
// stand-in that keeps t0..t2; 0x3B8000 and 0x3DC000 are recording stubs.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <vector>

#include "generated/units/common/dialog_records.h"
#include "tests/generated/common/dialog_run.h"
#include "tests/generated/00360000/draw_standins.h"

namespace {

using namespace unit_test;
using u13_dialog::gp_addr;
using u13_dialog::kSp;
namespace tw = dialog_records::tween;
using L = kit::UnitInfo<0x360000>;

constexpr u32 kResetChoice = 0x3608B8, kUpdateChoice = 0x3608E0, kResetMessage = 0x360A08, kShow = 0x360A30,
              kUpdateMessage = 0x360B90;
constexpr u32 kWidth = 0x3E5020, kLines = 0x3E5140, kDrawText = 0x3E5268, kDrawLine = 0x3C6C60, kMark = 0x3BB890,
              kFrameStart = 0x3DEB80, kBoxNext = 0x3DC768;
constexpr u32 kRecord = dialog_records::dialog::kRecord;
constexpr u32 kMessage = kRecord + dialog_records::dialog::kMessageBox;
constexpr u32 kChoice = kRecord + dialog_records::dialog::kChoiceBox;
constexpr u32 kRecordBytes = 0xA8;
constexpr u32 kMessages = 0x416078, kLastChoice = gp_addr(-0x65AC);

// Fixture text measures by item number.
std::map<u32, i32> g_widths, g_lines;

}  // namespace

void unit_003e4000(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x3E4000>;
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  const u32 item = static_cast<u32>(c.gpr[a0].lo);
  harness::stub_enter(c, target, d);
  if (target == kWidth) c.gpr[v0].lo = sx(static_cast<u32>(g_widths[item]));
  if (target == kLines) c.gpr[v0].lo = sx(static_cast<u32>(g_lines[item]));
}
HARNESS_UNIT_STEP(003e4000)

namespace {

// A message table entry: the lane word, the line count and the first item.
void place_message(u32 n, u32 lanes, u8 count, u16 first) {
  wr32(kMessages + 8 * n, lanes);
  *ram(kMessages + 8 * n + 5) = count;
  wr16(kMessages + 8 * n + 6, first);
}


class Boxes : public UnitTest<0x360000, 0x3E4000, 0x3C4000, 0x3B8000, 0x3DC000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
    std::memset(ram(kRecord), 0, kRecordBytes);
    g_widths.clear();
    g_lines.clear();
    // Message 3: three lines of items 0x120..0x122; 5: no lines; 0: one line.
    place_message(3, 0x80402010, 3, 0x120);
    place_message(5, 0x00000011, 0, 0x200);
    place_message(0, 0x01010101, 1, 0x7);
    // Message 9: 129 lines from item 0x8120; 10: one line of a width near
    // the top of the range; 0x89: 130 lines from item 0x8130.
    place_message(9, 0x00000099, 0x81, 0x8120);
    place_message(10, 0x0000000A, 1, 0x300);
    place_message(0x89, 0x00000089, 0x82, 0x8130);
    g_widths = {{0x120, 100}, {0x121, 180}, {0x122, -5}, {0x7, 33}};
    g_lines = {{0x120, 1}, {0x121, 2}, {0x122, 1}, {0x7, 1}};
    g_widths[0x8121] = 40;
    g_lines[0x8120] = -2;
    g_widths[0x300] = 0x7FFFFFFA;
    g_lines[0x300] = 1;
  }
  static harness::Outcome call(u32 routine, u64 arg1 = 0) {
    return u13_dialog::run_on(routine, {{kRecord, kRecordBytes}, {kLastChoice, 1}},
                              [arg1](EeContext& c) {
                                u13_draw::draws().clear();
                                c.gpr[a0].lo = kRecord;
                                c.gpr[a1].lo = arg1;
                              },
                              {{kRecord, kRecordBytes}, {kLastChoice, 1}});
  }
  static u32 word(u32 off) { return rd32(kRecord + off); }
  static void word(u32 off, u32 v) { wr32(kRecord + off, v); }
  // A box's target values 0..3 and lane word.
  static std::array<u32, 5> targets_of(u32 box) {
    return {rd32(box + tw::kTarget), rd32(box + tw::kTarget + 4), rd32(box + tw::kTarget + 8),
            rd32(box + tw::kTarget + 12), rd32(box + tw::kTargetLanes)};
  }
};

// ---- the resets ---------------------------------------------------------------------------

TEST_F(Boxes, ResetsPutTheBoxesAtRestClosed) {
  std::memset(ram(kRecord), 0x77, kRecordBytes);
  *ram(kLastChoice) = 3;
  harness::Outcome o = call(kResetChoice);
  EXPECT_EQ(u32{*ram(kLastChoice)}, 0xFFu);
  for (const u32 off : {tw::kValue, tw::kTarget})
    EXPECT_EQ((std::array<u32, 4>{rd32(kChoice + off), rd32(kChoice + off + 4), rd32(kChoice + off + 8),
                                  rd32(kChoice + off + 12)}),
              (std::array<u32, 4>{0x140, 0x138, 0, 0}));
  EXPECT_EQ(rd32(kChoice + tw::kLanes), 0u);
  EXPECT_EQ(rd32(kChoice + tw::kStart), 0x77777777u);  // tween_set keeps the start
  EXPECT_EQ(o.cycles, 9u + 10u);

  o = call(kResetMessage, 0xB4);
  EXPECT_EQ(u32{*ram(kRecord + 0x15)}, 0u);
  EXPECT_EQ(word(0x24), 0u);
  EXPECT_EQ((std::array<u32, 4>{rd32(kMessage), rd32(kMessage + 4), rd32(kMessage + 8), rd32(kMessage + 12)}),
            (std::array<u32, 4>{0x140, 0xB4, 0, 0}));
  EXPECT_EQ(rd32(kMessage + tw::kLanes), 0u);
  EXPECT_EQ(word(0x68), 0x140u);  // the choice box as the first reset left it
  EXPECT_EQ(o.cycles, 9u + 10u);
  EXPECT_TRUE(o.calls.empty());
}

// ---- dialog_show_message ------------------------------------------------------------------------

TEST_F(Boxes, ShowMessageStartsTheBoxTowardsItsLines) {
  const struct {
    const char* what;
    u8 shown;  // the byte +0x15 before
    u64 number;
    bool starts;
    u32 lines;
    std::array<u32, 5> target;  // x, y, width, height, lanes
  } cases[] = {
      // Widest 180 + 12; 4 lines: 18 * 4 + 16; x = 0x140 - 96.
      {"three lines", 0, 3, true, 3, {0x140 - 96, 220, 192, 88, 0x80402010}},
      // A negative width never beats the first 0.
      {"no lines", 3, 5, true, 0, {0x140, 220, 0, 0, 0x11}},
      {"one line", 3, 0, true, 1, {0x140 - 22, 220, 45, 34, 0x01010101}},
      {"the same number", 3, 3, false, 0, {}},
      {"number 0 after a reset", 0, 0, false, 0, {}},
      // Compared as whole registers: 0x103 is not 3, and the byte stored is 3.
      {"a number above 0xFF", 3, 0x103, true, 3, {0x140 - 96, 220, 192, 88, 0x80402010}},
      // The shown byte is unsigned: 0x85 is the number 0x85.
      {"the same number 0x85", 0x85, 0x85, false, 0, {}},
      // 0x81 lines (an unsigned count) from item 0x8120 (unsigned), one of
      // them -2 lines high: 18 x -2 + 16.
      {"129 lines", 3, 9, true, 129, {0x140 - 26, 220, 52, static_cast<u32>(-20), 0x99}},
      // The widest + 12 past 0x7FFFFFFF halves as a negative number.
      {"a width near the top", 3, 10, true, 1,
       {0x140u - static_cast<u32>(static_cast<i32>(0x80000006u) >> 1), 220, 0x80000006u, 34, 0xA}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    std::memset(ram(kRecord), 0, kRecordBytes);
    *ram(kRecord + 0x15) = k.shown;
    word(0x24, 2);
    wr32(kMessage + 4, 220);  // the box's current vertical position
    const std::array<u32, 5> before = targets_of(kMessage);
    const harness::Outcome o = call(kShow, k.number);
    if (!k.starts) {
      EXPECT_EQ(u32{*ram(kRecord + 0x15)}, k.shown);
      EXPECT_EQ(word(0x24), 2u);
      EXPECT_EQ(targets_of(kMessage), before);
      EXPECT_TRUE(o.calls.empty());
      EXPECT_EQ(o.cycles, 27u);
      continue;
    }
    EXPECT_EQ(u32{*ram(kRecord + 0x15)}, k.number & 0xFF);
    EXPECT_EQ(word(0x24), 8u);
    EXPECT_EQ(targets_of(kMessage), k.target);
    // Each line measured for its width, then for its line count.
    std::vector<u32> want;
    for (u32 i = 0; i < k.lines; ++i) {
      want.push_back(kWidth);
      want.push_back(kLines);
    }
    EXPECT_EQ(unit_test::call_targets(o), want);
    const u32 first = rd16(kMessages + 8 * (k.number & 0xFF) + 6);
    for (u32 i = 0; i < o.calls.size(); ++i) EXPECT_EQ(o.calls[i].a[0], first + i / 2);
    // Own 49 without lines, else 57 and 11 a line; then tween_start's 16.
    EXPECT_EQ(o.cycles, (k.lines == 0 ? 49u : 57u + 11u * k.lines) + 16u);
  }
}

// ---- dialog_update_message ----------------------------------------------------------------------

// After a new message the box moves in eight steps of 32 and its lines are
// drawn from the call on which the counter reaches 0, each 18 below the last.
TEST_F(Boxes, UpdateMessageStepsTheBoxAndDrawsTheLinesOnceItStands) {
  *ram(kRecord + 0x15) = 3;
  word(0x24, 8);
  // The box moving from (0x140, 0xB4, 0, 0) to (224, 220, 192, 88).
  const u32 start[4] = {0x140, 0xB4, 0, 0}, target[4] = {224, 220, 192, 88};
  for (u32 i = 0; i < 4; ++i) {
    wr32(kMessage + tw::kStart + 4 * i, start[i]);
    wr32(kMessage + tw::kTarget + 4 * i, target[i]);
  }
  for (u32 step = 1; step <= 10; ++step) {
    SCOPED_TRACE(step);
    const harness::Outcome o = call(kUpdateMessage);
    const u32 counter = step < 8 ? 8 - step : 0;
    EXPECT_EQ(word(0x24), counter);
    const u32 f = 0x100 - 32 * counter;
    EXPECT_EQ(word(0x3C), f);
    const i32 y = static_cast<i32>(0xB4 + ((220 - 0xB4) * f >> 8));
    EXPECT_EQ(static_cast<i32>(word(0x2C)), y);
    // Width and height are both non-zero from the first step on.
    std::vector<u32> want = {kFrameStart, kBoxNext};
    if (counter == 0)
      for (u32 i = 0; i < 3; ++i) {
        want.push_back(kWidth);
        want.push_back(kDrawText);
      }
    ASSERT_EQ(unit_test::call_targets(o), want);
    EXPECT_EQ(o.calls[0].a[0], 0u);
    if (counter == 0) {
      for (u32 i = 0; i < 3; ++i) {
        const harness::StubCall& d = o.calls[want.size() - 6 + 2 * i + 1];
        const i32 w = g_widths[0x120 + i];
        EXPECT_EQ(d.a[0], sx(static_cast<u32>(0x140 - (w >> 1)))) << "line " << i;
        EXPECT_EQ(d.a[1], sx(static_cast<u32>(y + 18 * static_cast<i32>(i) + 8))) << "line " << i;
        EXPECT_EQ(d.a[2], 0x120u + i);
        EXPECT_EQ(d.a[3], 0x60606080u);
      }
    }
  }
}

TEST_F(Boxes, UpdateMessageCountsAndDrawsByTheCounter) {
  const struct {
    const char* what;
    u8 number;
    u32 counter;
    u32 counter_after, fraction;
    u32 lines_drawn;
    u64 own;  // own charge: the callees' (0x3DEB80 and the stubs none, tween_step 141) aside
  } cases[] = {
      {"counting", 3, 5, 4, 0x80, 0, 40},
      {"the last step draws", 3, 1, 0, 0x100, 3, 45 + 3 * 17 + 4},
      {"already 0: f stays 256 and it draws", 3, 0, 0, 0x100, 3, 45 + 3 * 17},
      {"no lines", 5, 0, 0, 0x100, 0, 38},
      // The number, the count and the first item are unsigned.
      {"message 0x89's 130 lines", 0x89, 0, 0, 0x100, 130, 45 + 130 * 17},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    std::memset(ram(kRecord), 0, kRecordBytes);
    *ram(kRecord + 0x15) = k.number;
    word(0x24, k.counter);
    const harness::Outcome o = call(kUpdateMessage);
    EXPECT_EQ(word(0x24), k.counter_after);
    EXPECT_EQ(word(0x3C), k.fraction);
    u32 drawn = 0;
    const u32 first = rd16(kMessages + 8 * k.number + 6);
    for (const harness::StubCall& c : o.calls)
      if (c.target == kDrawText) {
        EXPECT_EQ(c.a[2], first + drawn) << "the line's item";
        ++drawn;
      }
    EXPECT_EQ(drawn, k.lines_drawn);
    // A box of width 0 goes on to no one: tween_step charges its 141.
    EXPECT_EQ(o.cycles, k.own + 141);
  }
}

// ---- dialog_update_choice_box ----------------------------------------------------------------------

TEST_F(Boxes, ChoiceBoxRestartsWhenTheMessageChanges) {
  const struct {
    const char* what;
    u8 last, shown, line;
    bool restarts;
    std::array<u32, 5> target;
    u64 cycles;  // tween_start 16 and tween_step 141 or 148 included
  } cases[] = {
      // Below the message box's target bottom (+0x44 + +0x4C) plus 24.
      {"a new message with the line", 2, 3, 1, true, {0xC8, 100 + 50 + 24, 0xF0, 0x32, 0x8060}, 25 + 15 + 16 + 3 + 148},
      {"a new message without", 2, 3, 0, true, {0x140, 0x138, 0, 0, 0}, 25 + 12 + 16 + 141},
      {"the same message", 3, 3, 0, false, {7, 7, 7, 7, 7}, 25 + 148},
      // Bytes from 0x80 compare as the unsigned bytes stored.
      {"the same message 0x85", 0x85, 0x85, 0, false, {7, 7, 7, 7, 7}, 25 + 148},
      {"a new message 0x85 with the line 0x80", 0x05, 0x85, 0x80, true, {0xC8, 100 + 50 + 24, 0xF0, 0x32, 0x8060},
       25 + 15 + 16 + 3 + 148},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    std::memset(ram(kRecord), 0, kRecordBytes);
    for (u32 i = 0; i < 4; ++i) wr32(kChoice + tw::kTarget + 4 * i, 7);
    wr32(kChoice + tw::kTargetLanes, 7);
    *ram(kLastChoice) = k.last;
    *ram(kRecord + 0x15) = k.shown;
    *ram(kRecord + 0x17) = k.line;
    word(0x44, 100);
    word(0x4C, 50);
    word(0x24, 3);
    const harness::Outcome o = call(kUpdateChoice);
    EXPECT_EQ(u32{*ram(kLastChoice)}, k.shown);
    EXPECT_EQ(targets_of(kChoice), k.target);
    EXPECT_EQ(word(0x7C), 0x100u - 32 * 3);
    EXPECT_EQ(u32{*ram(kRecord + 0x17)}, 0u);
    // The line needs the full width, which a box just restarted does not have.
    EXPECT_TRUE(u13_draw::draws().empty());
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

TEST_F(Boxes, ChoiceLineOnlyWithTheFlagAndTheFullWidth) {
  const struct {
    const char* what;
    u8 line;
    u32 width, choice;
    bool draws;
  } cases[] = {
      {"choice 0", 1, 0xF0, 0, true},
      {"choice 1", 1, 0xF0, 1, true},
      {"no flag", 0, 0xF0, 0, false},
      {"short of the full width", 1, 0xEF, 0, false},
      {"past the full width", 1, 0xF1, 1, false},
      {"the flag 0x80", 0x80, 0xF0, 0, true},
      // Only choice 0 marks the first: -1 is not below 1 unsigned.
      {"choice -1", 1, 0xF0, 0xFFFFFFFF, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    std::memset(ram(kRecord), 0, kRecordBytes);
    *ram(kLastChoice) = 4;
    *ram(kRecord + 0x15) = 4;
    *ram(kRecord + 0x17) = k.line;
    word(0x0C, k.choice);
    // The box at rest: start and target alike, so any fraction keeps it.
    const u32 box[4] = {0xC8, 300, k.width, 0x32};
    for (u32 i = 0; i < 4; ++i) {
      wr32(kChoice + tw::kStart + 4 * i, box[i]);
      wr32(kChoice + tw::kTarget + 4 * i, box[i]);
    }
    const harness::Outcome o = call(kUpdateChoice);
    EXPECT_EQ(u32{*ram(kRecord + 0x17)}, 0u);
    if (!k.draws) {
      EXPECT_TRUE(u13_draw::draws().empty());
      EXPECT_EQ(unit_test::call_targets(o), std::vector<u32>{kBoxNext});
      EXPECT_EQ(o.cycles, 25u + (k.line ? 3 : 0) + 148);
      continue;
    }
    ASSERT_EQ(u13_draw::draws().size(), 1u);
    const bool zero = k.choice == 0;
    EXPECT_EQ(u13_draw::draws()[0].args, (std::array<u64, 7>{0x4FC280, 0xC8 + 10, 300 + 0x1E, 10, 8,
                                                             zero ? 0x16u : 0xBu, zero ? 0xBu : 0x16u}));
    ASSERT_EQ(unit_test::call_targets(o), (std::vector<u32>{kBoxNext, kDrawLine, kMark}));
    const harness::StubCall& mark = o.calls[2];
    EXPECT_EQ(mark.a[0], zero ? 1u : 0u);
    EXPECT_EQ(mark.a[1], 0x140u);
    EXPECT_EQ(mark.a[2], 300u + 0x28);
    EXPECT_EQ(mark.a[3], 5u);
    EXPECT_EQ(o.cycles, 25u + 3 + 16 + 6 + 148);
  }
}

TEST_F(Boxes, EveryEntryStartsAtItsOwnLabel) {
  EXPECT_TRUE(u13_dialog::sweep_clean<L>({{0x3608B8, 0x360C98}},
                                         [](EeContext& c) {
                                           for (const u32 r : {a0, s0, s1, s2}) c.gpr[r].lo = kRecord;
                                           c.gpr[s5].lo = kMessages + 8 * 3;
                                           c.gpr[s3].lo = 1;
                                         },
                                         {{kRecord, kRecordBytes}, {kLastChoice, 1}}, 0xA0));
}

}  // namespace
