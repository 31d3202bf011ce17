// The eight-row time table screen 0x3C4C40 and the one-total drawing 0x3C52E8
// of unit 0x3C4000 (with the harness probes). The screen runs frame after
// frame through the three modes, its counters carried from one frame to the
// next: the rows revealed every 30 frames, the totals after frame 269, the
// hold from -1, the key that jumps it to 3600 and the fade that ends it. The
// time converters, the fade and the printer are this unit's own and run;
// every unit the screen calls outside it answers call by call (0x3CC000's
// number services as the game's do) and each call is logged with its ra and
// arguments. The row times, the total, the icon bytes, the name table, the
// mode byte and the texts are fixtures.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/generated/003c4000/text_fixture.h"
#include "tests/generated/common/answers_in_turn.h"
#include "tests/support/capture_stderr.h"
#include "tests/generated/common/zeroed_registers.h"

// Each test runs one guest frame and compares the calls it logged with a host model of the same
// frame. frame_setup rebuilds memory, clears g_events and stores the two counters; observe and
// probe then fill g_events while the guest runs. model() comes after the run, because the centred
// texts depend on widths the printer returned, and expect_calls compares the two lists. The hooks
// g_blink, g_key and g_more_data are read while a run is being initialised, so a test sets them
// before it starts the frame. The log has to be read before the next run, whose initialisation
// empties it.
ANSWERS_IN_TURN_UNIT(003cc000)
ANSWERS_IN_TURN_UNIT(003c8000)
ANSWERS_IN_TURN_UNIT(00374000)
ANSWERS_IN_TURN_UNIT(003d8000)
ANSWERS_IN_TURN_UNIT(003b4000)
ANSWERS_IN_TURN_UNIT(00398000)

namespace {

using namespace text_fixture;
using L = kit::UnitInfo<0x3C4000>;

// Both ranges are half open and adjacent, so kScreenEnd equals kTotal and one span from kScreen to
// kTotalEnd covers the two routines.
constexpr u32 kScreen = 0x3C4C40, kScreenEnd = 0x3C52E8, kTotal = 0x3C52E8, kTotalEnd = 0x3C5388;
// Layout above this address, as the frame test checks it: the ninth argument at +0, eight row
// times from +0x10, the total at +0x30, minutes at +0x34, seconds at +0x38, the fade's result at
// +0x3C, s0 to s7 from +0x50 in steps of 0x10, fp at +0xD0 and ra at +0xE0.
constexpr u32 kFrame = kSp - 0xF0;  // the screen's sp

// Callees.
constexpr u32 kBackdrop = 0x3CD728, kNode = 0x3C9358, kSound = 0x374CD8, kBox = 0x3DBE98, kFilter = 0x3CD918,
              kBlend = 0x3CD868, kSquare = 0x3CC078, kIcon = 0x3CBFB8, kBlinkOn = 0x3CD0D0, kKey = 0x3B6BD8,
              kLeave = 0x39A140, kSplit = 0x3B6388, kFade = 0x3C4AF8, kCapped = 0x3C4BA0, kHundredths = 0x3C4BD8,
              kMinutes = 0x3C4C00, kFadeDraw = 0x3CE5D8;

// Game data the screen reads.
constexpr u32 kModeByte = 0x43B7F8, kExtra = 0x43B824, kTotalTime = 0x43B82C, kRowTimes = 0x440E20,
              kIconBytes = 0x43B840, kNames = 0x415840, kNameRecords = 0x130000;
// The two counters are neighbouring words, so a write span of 8 bytes from kFrames admits both and
// nothing beside them.
constexpr u32 kFrames = kGp - 0x6288, kHold = kGp - 0x6284;

// The texts: short forms the printer understands, each taking the
// arguments its call passes (font, colour, scale, x, y, then the values).
constexpr u32 kTitle5 = 0x51F990, kTitle5b = 0x51F9A8, kTitle = 0x51F9C8, kTitleB = 0x51F9E8, kRowNumber = 0x51FA08,
              kRowTime = 0x51FA20, kBlink = 0x51FA40, kBlinkB = 0x51FA58, kSum = 0x51FA70, kSumB = 0x51FA88,
              kLong = 0x51FAA0, kLongB = 0x51FAB8;
// One format string and the guest address it is copied to.
struct Text {
  u32 at;
  const char* text;
};
// A text and its terminator must fit before the next address in use. The tightest slots have 24
// bytes: kLongB takes 22 of them, up to 0x51FAD0, where texts() stops clearing.
constexpr Text kTexts[] = {
    {kTitle5, "%f%hFFF"},           {kTitle5b, "%x%Y%f%h%kBD"},          {kTitle, "%f%hFFFFB"},
    {kTitleB, "%x%Y%f%h%kCD"},      {kRowNumber, "%f%h%k%x%Y%d"},         {kRowTime, "%f%h%k%x%Y%d:%02d.%02d"},
    {kBlink, "%f%h%d"},             {kBlinkB, "%f%h%d%x%YB"},            {kSum, "%f%m%d:%02d.%02d"},
    {kSumB, "%f%h%x%Y%d:%02d.%02d"}, {kLong, "%f%m+%d:%02d.%02d"},       {kLongB, "%f%h%x%Y+%d:%02d.%02d"},
};
// Font 10's advances (the fixture's): "FFF" is -9, "FFFFB" -5.
constexpr i32 kTitle5Width = -9, kTitleWidth = -5;

// Registers a call may change, passed to registers_kept as the ones to excuse. sp is in the list
// too, so the tests that care about it compare it with kSp separately.
const std::initializer_list<u32> kTemporaries = {at, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, t8, t9, sp, gp, ra};

// Times in frames at 60 to the second, as the guest stores them: 9000 is 2 min 30 s.
struct Times {
  u32 row[8];
  u32 total;
};

// Row i's icon bytes b0..b3 and the two icon numbers they name.
u8 icon_byte(u32 row, u32 j) {
  // The high parts b0 and b2 stay in 0..2 and the low parts b1 and b3 in 0..7, so an icon number
  // is at most 7 + 8 * 2 = 23 and lies within the 64 name records. Row 4 has bytes 1, 5, 0, 1: its
  // first icon is 5 + 8 = 13 and its second is 1.
  const u32 b[4] = {row % 3, (row + 1) % 8, (row + 2) % 3, (row + 5) % 8};
  return static_cast<u8>(b[j]);
}
u32 first_icon(u32 row) { return icon_byte(row, 1) + 8u * icon_byte(row, 0); }
u32 second_icon(u32 row) { return icon_byte(row, 3) + 8u * icon_byte(row, 2); }
// The byte +4 of name record k: the sign bit set, so a signed load shows.
u32 icon_number(u32 k) { return 0x80u | k; }

void texts() {
  // The whole text area is zeroed first, so nothing survives of a longer text that a test put
  // there, as total_setup does at kSum.
  for (u32 a = 0x51F990; a < 0x51FAD0; ++a) *ram(a) = 0;
  for (const Text& k : kTexts) std::memcpy(ram(k.at), k.text, std::strlen(k.text) + 1);
}

// A test's own game data, written after the rest.
std::function<void()> g_more_data;

// The order matters: the shared game data first, then the texts, then the screen's own tables, and
// the test's additions last so that they can replace any of these.
void screen_data(u8 mode, const Times& t) {
  game_data();
  texts();
  for (u32 i = 0; i < 8; ++i) {
    wr32(kRowTimes + 8 * i, t.row[i]);
    // Row times lie 8 bytes apart. A large, distinct value in the other word makes a read at the
    // wrong offset or stride show up in the times.
    wr32(kRowTimes + 8 * i + 4, 0x7FFF0000u + i);  // the word beside each time
    // Icon records are 6 bytes long with four bytes in use; the last two get values from 0xE0 and
    // 0xF0 up, far above the real ones, so a wrong stride is noticed.
    for (u32 j = 0; j < 4; ++j) *ram(kIconBytes + 6 * i + j) = icon_byte(i, j);
    *ram(kIconBytes + 6 * i + 4) = static_cast<u8>(0xE0 + i);
    *ram(kIconBytes + 6 * i + 5) = static_cast<u8>(0xF0 + i);
  }
  // The name table holds pointers, so the icon number is reached in two steps: entry k gives a
  // 16-byte record, whose byte 4 is the number. The other bytes count up from 0x40 and stay below
  // 0x80, so none can pass for an icon number.
  for (u32 k = 0; k < 64; ++k) {
    wr32(kNames + 4 * k, kNameRecords + 0x10 * k);
    for (u32 b = 0; b < 0x10; ++b) *ram(kNameRecords + 0x10 * k + b) = static_cast<u8>(0x40 + b);
    *ram(kNameRecords + 0x10 * k + 4) = static_cast<u8>(icon_number(k));
  }
  // The screen shows kTotalTime alone, while 0x3C52E8 adds kExtra to it. These two values would
  // spoil the screen's total if it read them.
  wr32(kExtra, 0x0BADCAFE);
  wr32(kExtra + 4, 0x0DEADBEE);
  wr32(kTotalTime, t.total);
  *ram(kModeByte - 1) = 5;
  *ram(kModeByte) = mode;
  *ram(kModeByte + 1) = mode == 5 ? 0 : 5;
  if (g_more_data) g_more_data();
}

// ---- the calls the screen makes, as logged ---------------------------------------------------------

// A call as draw_services records it, and the v0 it left.
struct Event : draw_services::Call {
  u64 v0 = 0;  // at the next label of the caller's range
  bool answered = false;
};
// The current run's calls in the order made. Positions matter: model() looks up a width by the
// index its own list has reached.
std::vector<Event> g_events;
// Half open, and compared with return addresses. The test of the one-total drawing narrows it to
// that routine, and SetUp widens it again.
u32 g_first = kScreen, g_end = kTotalEnd;  // the caller's range whose calls are logged

// A call belongs to the caller under test when its return address lies in the range. The
// converters, the fade and the printer sit outside it, so calls they make themselves are left out
// of the log.
bool from_caller(const EeContext& c) {
  const u32 r = static_cast<u32>(c.gpr[ra].lo);
  return r >= g_first && r < g_end;
}

// Registers are taken at the callee's entry, while the arguments are still intact; v0 is filled in
// later by probe.
void note(EeContext& c, u32 target) { g_events.push_back({draw_services::call_of(c, target)}); }

// Handles the callees in other units, which are answered rather than run. The unit's own routines
// reach the log through probe instead.
void observe(EeContext& c, u32 target) {
  if (from_caller(c)) note(c, target);
}

// The hook that was installed before this one; probe passes every address on to it, so the
// printer's fixture keeps working.
ProbeFn g_below = nullptr;
void probe(EeContext& c, u32 addr) {
  // Reaching a label of the caller means that the call noted before has returned, so v0 still
  // holds its result. This is how the measured text widths get into the log.
  if (addr >= g_first && addr < g_end) {
    for (Event& e : g_events)
      if (!e.answered) {
        e.v0 = c.gpr[v0].lo;
        e.answered = true;
      }
  }
  // These routines are part of the unit and run for real, so their entry is seen here as a label.
  // The from_caller test keeps out entries made from elsewhere in the unit.
  if ((addr == kPrinter || addr == kFade || addr == kCapped || addr == kHundredths || addr == kMinutes) &&
      from_caller(c))
    note(c, addr);
  g_below(c, addr);
}

// A counter's step: 0x7FFFFFFF + 1 wraps to -0x80000000, as the guest's add does.
i32 plus_one(i32 v) { return static_cast<i32>(static_cast<u32>(v) + 1u); }

// The blink and the key, answered per frame.
std::function<u64(i32)> g_blink = [](i32) { return u64{0}; };
std::function<u64(i32)> g_key = [](i32) { return u64{0}; };

// Adds the call log to the answered text fixture. The hooks are stacked on those of the base
// class, so SetUp runs the base first and TearDown takes its own hook off before the base's turn.
class Timetable : public AnsweredTextTest {
 protected:
  void SetUp() override {
    AnsweredTextTest::SetUp();
    answers_in_turn::observe = &observe;
    // The printer turns numbers into digits through these two services, so they are computed from
    // a0; a fixed answer would print the wrong digits and change the measured widths.
    answers_in_turn::by_registers[draw_services::kBcd] = [](EeContext& c) { return draw_services::bcd(c.gpr[a0].lo); };
    answers_in_turn::by_registers[draw_services::kDigitCount] = [](EeContext& c) {
      return draw_services::digit_count(c.gpr[a0].lo);
    };
    // The old hook is saved before it is replaced, since probe calls it on every label.
    g_below = kit::probe_hook;
    kit::probe_hook = &probe;
    g_first = kScreen, g_end = kTotalEnd;
  }
  // The hooks are globals, so they are reset for the next test. That is needed for g_more_data
  // above all: one test stores a lambda there that refers to its own locals, which are gone once
  // the test body ends.
  void TearDown() override {
    kit::probe_hook = g_below;
    g_blink = [](i32) { return u64{0}; };
    g_key = [](i32) { return u64{0}; };
    g_more_data = nullptr;
    AnsweredTextTest::TearDown();
  }

 public:
  // One frame: the counters as the last frame left them.
  static harness::Setup frame_setup(u8 mode, const Times& t, i32 frames, i32 hold) {
    // Everything is captured by value because the Setup outlives this call's arguments. All state
    // is rebuilt inside the initialiser, so the same Setup gives the same frame each time it is
    // run.
    return {.init = from_marked(kSp, kGp,
                                [=](EeContext&) {
                                  clear();
                                  g_events.clear();
                                  answers_in_turn::restart();
                                  screen_data(mode, t);
                                  // The stack below kSp is filled with 0xCC, so a slot the routine
                                  // leaves alone can be told from one it wrote; the frame layout
                                  // test relies on this.
                                  std::memset(ram(kSp - 0x400), 0xCC, 0x400);
                                  std::memset(ram(kCursor), 0, 16);
                                  // Depth and colour start from values the screen does not use, so
                                  // the tests can see that the routine set them itself.
                                  wr32(kDepth, 0x000ABCD0);
                                  wr64(kColourWord, 0x1122334455667788ull);
                                  // Guard words on both sides of the counters, here and at kHold +
                                  // 4, show a store that misses by one word.
                                  wr32(kFrames - 4, 0x5A5A5A5A);
                                  wr32(kFrames, static_cast<u32>(frames));
                                  wr32(kHold, static_cast<u32>(hold));
                                  wr32(kHold + 4, 0xA5A5A5A5);
                                  // The routine adds one to the frame counter before it uses it,
                                  // so the hooks are asked about the frame being run and not the
                                  // one stored: a stored 399 asks for frame 400.
                                  answers_in_turn::answers[kBlinkOn] = {{g_blink(plus_one(frames)), 0}};
                                  answers_in_turn::answers[kKey] = {{g_key(plus_one(frames)), 0}};
                                }),
            .memory = {{ram(kSp - 0x400), 0x400}, {ram(kFrames - 4), 16}, {ram(kDepth), 0x18},
                       {ram(kFontId), 0x10}, {ram(kCursor), 16}},
            .writes = text_writes() + Spans{{kFrames, 8}}};
  }
};

// ---- the screen as the Part tells it, for one frame ------------------------------------------------

struct Want {
  // The return address identifies the call site, which tells apart calls to the same target from
  // different branches.
  u32 target, ra;
  std::vector<u64> args;  // a0 onwards
  // Real values are 32-bit words held in 64 bits, so they cannot be negative and -1 is free to
  // mean that nothing is compared.
  i64 stack0 = -1;        // the ninth argument, where one is passed
};

// Frames to hundredths of a second, rounded down. The cap gives 359999 * 100 / 60 = 599998, which
// is 99:59.98, and keeps the product within 32 bits.
u32 capped(u32 n) { return (n < 359999u ? n : 359999u) * 100u / 60u; }

struct Shown {
  u32 row[8];  // hundredths, row 7 with the difference
  u32 total;
};
// Rows are rounded down one by one and the total once, so their sum can fall short; row 7 takes
// the difference. With eight times of 1 and a total of 8, each row gives 1 and the total 13, so
// row 7 becomes 1 + 13 - 8 = 6.
Shown shown(const Times& t) {
  Shown s{};
  u32 sum = 0;
  for (u32 i = 0; i < 8; ++i) {
    s.row[i] = capped(t.row[i]);
    sum += s.row[i];
  }
  // The total has no cap and its product wraps at 32 bits: 42949673 * 100 leaves 4, which gives 0.
  s.total = t.total * 100u / 60u;
  // Unsigned, so rows that exceed the total leave row 7 as a negative number modulo 2^32.
  s.row[7] += s.total - sum;
  return s;
}

// Takes the low word as signed. C++ division drops the fraction toward zero, so -9 gives -4.
i32 half(u64 v0) { return static_cast<i32>(static_cast<u32>(v0)) / 2; }  // toward zero

// The predicted calls, counters and v0 of one frame. fade_step has a meaning only when fade_called
// is set.
struct FrameModel {
  std::vector<Want> calls;
  i32 frames, hold;  // after the frame
  u64 result;
  bool fade_called = false;
  u32 fade_step = 0;
};

// What one frame calls, from the counters it starts with. `events` gives
// the printer's widths the centred texts use.
FrameModel model(u8 mode, const Times& t, i32 frames_before, i32 hold_before, const std::vector<Event>& events) {
  const bool five = mode == 5;
  FrameModel m{{}, plus_one(frames_before), hold_before, 0};
  const i32 f = m.frames;
  // The model's list and the log run in step, so index n names the same call in both. A log that
  // is too short gives 0 here, and the difference in length is then reported by expect_calls.
  auto width_before = [&](std::size_t n) -> i32 { return n < events.size() ? half(events[n].v0) : 0; };
  std::vector<Want>& w = m.calls;
  w.push_back({kBackdrop, 0x3C4C78, {}});
  if (five) {
    w.push_back({kPrinter, 0x3C4CA4, {kTitle5, 0xA, 5}});
    w.push_back({kPrinter, 0x3C4CD4, {kTitle5b, sx(static_cast<u32>(0x140 - width_before(1))), 0x28, 0xA, 5, 0xE}});
    w.push_back({kNode, 0x3C4CDC, {2}});
  } else {
    w.push_back({kPrinter, 0x3C4CF4, {kTitle, 0xA, 5}});
    w.push_back({kPrinter, 0x3C4D24, {kTitleB, sx(static_cast<u32>(0x140 - width_before(1))), 0x28, 0xA, 5, 0xE}});
    w.push_back({kNode, 0x3C4D2C, {0}});
  }
  // All eight rows and the total are converted on every frame, before any test of what is visible,
  // because row 7 needs the whole sum.
  for (u32 i = 0; i < 8; ++i) w.push_back({kCapped, 0x3C4D60, {sx(t.row[i]), kFrame + 0x10 + 4 * i}});
  w.push_back({kHundredths, 0x3C4D90, {sx(t.total), kFrame + 0x30}});
  const Shown s = shown(t);
  i32 x = five ? -10 : 20, y = 0x32;
  u32 row = 0;
  // Row r appears at frame 30 * (r + 1), from 30 for row 0 to 240 for row 7. The thresholds rise,
  // so the first hidden row ends the loop; the sound belongs to the exact frame on which a row
  // appears.
  for (; row < 8; ++row) {
    const i32 first = 30 * static_cast<i32>(row + 1);
    if (f < first) break;
    if (f == first) w.push_back({kSound, 0x3C4E04, {4, 0}});
    w.push_back({kMinutes, 0x3C4E2C, {sx(s.row[row]), kFrame + 0x34, kFrame + 0x38}});
    // Mode 5 starts from a different x and adds different offsets: its box is at -10 + 50 = 40 and
    // its icon at 45, against 15 and 20 in the other layout.
    const u64 box_x = sx(static_cast<u32>(five ? x + 0x32 : x - 5));
    w.push_back({kBox, five ? 0x3C4E94u : 0x3C4F48u,
                 {box_x, sx(static_cast<u32>(y - 6)), 0x118, 0x3E, 0xFFFF, sx(0xFFFFFF80), sx(0xFFFFFF80), sx(0xFFFFFF00)},
                 0xFFFFFF00});
    w.push_back({kFilter, five ? 0x3C4EA4u : 0x3C4F54u, {1, 1}});
    w.push_back({kBlend, five ? 0x3C4EB0u : 0x3C4F60u, {1, 1}});
    const i32 x1 = five ? x + 0x37 : x;
    w.push_back({kSquare, five ? 0x3C4EDCu : 0x3C4F8Cu, {sx(static_cast<u32>(x1)), sx(static_cast<u32>(y)), 0}});
    w.push_back({kIcon, five ? 0x3C4F04u : 0x3C4FB4u,
                 {icon_number(first_icon(row)), sx(static_cast<u32>(x1)), sx(static_cast<u32>(y)), 0}});
    // The second icon, 60 to the right, is left out in mode 5 and on row 7. A full table therefore
    // has 8 icons in mode 5 and 7 * 2 + 1 = 15 otherwise.
    if (!five && row != 7) {
      w.push_back({kSquare, 0x3C4FD0, {sx(static_cast<u32>(x + 0x3C)), sx(static_cast<u32>(y)), 0}});
      w.push_back({kIcon, 0x3C4FF0,
                   {icon_number(second_icon(row)), sx(static_cast<u32>(x + 0x3C)), sx(static_cast<u32>(y)), 0}});
    }
    const u64 tx = sx(static_cast<u32>(x + 0x78));
    w.push_back({kPrinter, 0x3C5018, {kRowNumber, 0xA, 5, 0xD, tx, sx(static_cast<u32>(y + 0x14)), row + 1}});
    const u32 h = s.row[row];
    // Minutes and seconds come from an unsigned split, the hundredths from a signed remainder. The
    // cast through u32 turns a remainder of -6 into 0xFFFFFFFA, which is positive as an i64 and so
    // is still compared.
    w.push_back({kPrinter, 0x3C5060,
                 {kRowTime, 0xA, 5, 0x17, tx, sx(static_cast<u32>(y + 0x32)), sx(h / 6000), sx(h / 100 % 60)},
                 static_cast<i64>(static_cast<u32>(static_cast<i32>(h) % 100))});
    // Row 3 ends the left column. In the first layout rows 0 to 3 stand at x 20 and y 50, 116,
    // 182, 248, and rows 4 to 7 at x 330 and y 70, 136, 202, 268.
    if (row == 3) {
      x = five ? 0x12C : 0x14A;
      y = 0x46;
    } else {
      y += 0x42;
    }
  }
  // The last row appears at frame 240, but the totals wait for frame 270; until then the hold
  // counter is left as it was.
  if (row < 8 || f <= 269) return m;
  // -1 marks a hold that has not begun. The guest clears the counter, plays the sound and then
  // adds one, hence 1 when the sound call leaves it alone.
  if (hold_before == -1) {
    w.push_back({kSound, 0x3C50CC, {5, 0}});
    m.hold = 1;
  } else {
    m.hold = plus_one(hold_before);
  }
  w.push_back({kMinutes, 0x3C50E8, {sx(s.total), kFrame + 0x34, kFrame + 0x38}});
  w.push_back({kBlinkOn, 0x3C50F0, {}});
  if (g_blink(f) != 0) {
    // The remainder keeps the sign of the counter, and r / 14 is 0 from -13 to 13. A running hold
    // thus gives 2 for fourteen frames and 0x18 for the next fourteen.
    const i32 r = m.hold % 28;
    const u64 s0 = r / 14 == 0 ? 2 : 0x18;
    w.push_back({kPrinter, 0x3C5138, {kBlink, 0xA, 5, sx(static_cast<u32>(r))}});
    // The print pushed last is the one that measures, so its own index finds the width that
    // centres the text after it around 0x140.
    const i32 wdt = width_before(w.size() - 1);
    w.push_back({kPrinter, 0x3C5168, {kBlinkB, 0xA, 5, s0, sx(static_cast<u32>(0x140 - wdt)), 0x168}});
  }
  // Over 99 minutes means 600000 hundredths or more, the first of which is a total of 360000
  // frames; from there the texts with the plus sign are used.
  const u32 minutes = s.total / 6000, seconds = s.total / 100 % 60;
  const u64 hundredths = sx(static_cast<u32>(static_cast<i32>(s.total) % 100));
  const bool long_total = minutes > 99;
  w.push_back({kPrinter, long_total ? 0x3C521Cu : 0x3C51A0u,
               {long_total ? kLong : kSum, 0xA, sx(minutes), sx(seconds), hundredths}});
  const i32 wdt = width_before(w.size() - 1);
  w.push_back({kPrinter, long_total ? 0x3C5268u : 0x3C51ECu,
               {long_total ? kLongB : kSumB, 0xA, 2, sx(static_cast<u32>(0x140 - wdt)), 0x186, sx(minutes),
                sx(seconds), hundredths}});
  // Counting from 3599 gives step 0. Step 60, at a counter of 3660, makes the leave call and
  // returns 1. A later frame still calls the fade, with step 61 and up, but returns 0 again.
  if (m.hold >= 3600) {
    m.fade_called = true;
    m.fade_step = static_cast<u32>(m.hold - 3600);
    w.push_back({kFade, 0x3C5280, {m.fade_step}});
    if (m.fade_step == 60) {
      w.push_back({kLeave, 0x3C52B0, {}});
      m.result = 1;
    }
  } else {
    // The key is asked only while no fade runs. Its 3600 is stored after this frame's count, so
    // the next frame sees 3601 and the fade starts at step 1 instead of 0.
    w.push_back({kKey, 0x3C5290, {}});
    if (g_key(f) != 0) m.hold = 3600;
  }
  return m;
}

// The logged calls against the model: targets, returns, arguments.
void expect_calls(const std::vector<Want>& want, const std::vector<Event>& got) {
  // These assertions leave this function alone and not the test, so a caller that loops has to
  // look for failures itself.
  ASSERT_EQ(got.size(), want.size()) << "calls";
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "call " << i << std::hex << " to 0x" << want[i].target);
    ASSERT_EQ(got[i].target, want[i].target);
    EXPECT_EQ(got[i].ra, want[i].ra);
    // Only the arguments the model lists are compared, starting at a0; an empty list checks just
    // the target and the return address.
    for (std::size_t j = 0; j < want[i].args.size(); ++j) EXPECT_EQ(got[i].r[j], want[i].args[j]) << "argument " << j;
    if (want[i].stack0 >= 0) {
      EXPECT_EQ(got[i].stack[0], static_cast<u32>(want[i].stack0)) << "the ninth argument";
    }
  }
}

// The counters here are read back from guest memory, while those in m are predicted.
struct Frame {
  i32 frames, hold;
  harness::Outcome o;
  FrameModel m;
};

// The frame must run before the model is built, since model() reads the printed widths from the
// log that this run leaves.
Frame one_frame(u8 mode, const Times& t, i32 frames, i32 hold) {
  const harness::Outcome o = harness::checked_run(kScreen, Timetable::frame_setup(mode, t, frames, hold));
  const FrameModel m = model(mode, t, frames, hold, g_events);
  return {static_cast<i32>(rd32(kFrames)), static_cast<i32>(rd32(kHold)), o, m};
}

constexpr Times kLongTimes = {{3611, 2999, 400000, 61, 7, 12345, 59, 100}, 420000};  // a capped row, 116 minutes
constexpr Times kShortTimes = {{600, 601, 602, 1, 0, 30, 59, 6000}, 9000};          // 2 min 30 s in all

// The totals' shown hundredths, from the second total text's arguments.
u32 total_of(const Event& e) {
  // Valid for the second total texts, which carry font, colour, x and y first and so have minutes,
  // seconds and hundredths in arguments 5 to 7.
  return static_cast<u32>(e.r[5]) * 6000u + static_cast<u32>(e.r[6]) * 100u + static_cast<u32>(e.r[7]);
}

// Runs frames until `last`, checking each against the model; gives the
// frames on which the screen returned 1.
std::vector<i32> run_frames(u8 mode, const Times& t, i32 last, std::vector<i32>* fade_frames = nullptr) {
  std::vector<i32> done;
  i32 frames = 0, hold = -1;
  while (frames < last) {
    SCOPED_TRACE(testing::Message() << "frame " << frames + 1);
    const Frame r = one_frame(mode, t, frames, hold);
    expect_calls(r.m.calls, g_events);
    EXPECT_EQ(r.frames, r.m.frames);
    EXPECT_EQ(r.hold, r.m.hold);
    EXPECT_EQ(r.o.ctx.gpr[v0].lo, r.m.result);
    EXPECT_TRUE(harness::registers_kept(r.o.ctx, kTemporaries));
    EXPECT_EQ(r.o.ctx.gpr[sp].lo, kSp);
    if (r.m.result) done.push_back(r.m.frames);
    if (r.m.fade_called && fade_frames) fade_frames->push_back(r.m.frames);
    // Each frame starts from the counters of the last one, so a single mistake would repeat itself
    // over thousands of frames; the run stops at the first failure.
    if (::testing::Test::HasFailure()) return done;
    // The guest's own counters are carried on, not the model's, so the sequence is the one the
    // routine really produces.
    frames = r.frames;
    hold = r.hold;
  }
  return done;
}

// ---- the screen over its frames ---------------------------------------------------------------------

TEST_F(Timetable, RevealsHoldsAndFadesOverItsFrames) {
  g_blink = [](i32 f) { return static_cast<u64>((f / 5) % 2); };
  std::vector<i32> fades;
  const std::vector<i32> done = run_frames(0, kLongTimes, 3931, &fades);
  // Frame 270 starts the hold at 1, so it reaches 3600 on frame 3869 and
  // the fade's step 60 on frame 3929.
  EXPECT_EQ(done, (std::vector<i32>{3929}));
  ASSERT_FALSE(fades.empty());
  EXPECT_EQ(fades.front(), 3869);
  // The run goes two frames past the one that returned 1, and the fade is called on those as well.
  EXPECT_EQ(fades.back(), 3931);
}

TEST_F(Timetable, TheKeyJumpsTheHoldTo3600) {
  // Answered 1 also before the totals, where the key is not asked.
  g_key = [](i32 f) { return static_cast<u64>(f == 100 || f == 400 || f == 420); };
  g_blink = [](i32 f) { return static_cast<u64>(f % 3 != 0); };
  std::vector<i32> fades;
  const std::vector<i32> done = run_frames(5, kShortTimes, 462, &fades);
  // Frame 400 stores 3600, frame 401 calls the fade with step 1, and step 60 falls on frame 460.
  // The answer offered for frame 420 has no effect, as the key is not asked during the fade.
  EXPECT_EQ(done, (std::vector<i32>{460}));
  ASSERT_FALSE(fades.empty());
  EXPECT_EQ(fades.front(), 401) << "the frame after the key, at step 1";
}

// The frames whose paths differ: the counters they start from.
struct Case {
  const char* what;
  u8 mode;
  // Values stored before the frame runs: row 0's first frame, 30, is written as 29, and the fade's
  // step 60 as 3659.
  i32 frames, hold;
  u64 blink, key;
};
constexpr Case kCases[] = {
    {"the first frame", 0, 0, -1, 0, 0},
    {"frame 29", 5, 28, -1, 0, 0},
    {"a negative frame count", 0, -40, -1, 0, 0},
    {"row 0's first frame", 0, 29, -1, 0, 0},
    {"row 0's first frame, mode 5", 5, 29, -1, 0, 0},
    {"one row", 0, 30, -1, 0, 0},
    {"four rows, mode 5", 5, 121, -1, 0, 0},
    {"row 7's first frame", 0, 239, -1, 0, 0},
    {"row 7's first frame, mode 5", 5, 239, -1, 0, 0},
    {"all rows, frame 269", 0, 268, -1, 0, 0},
    {"the first total frame", 0, 269, -1, 0, 0},
    {"the first total frame, mode 5, blinking", 5, 269, -1, 1, 0},
    {"the hold, blinking, the key", 0, 500, 230, 1, 1},
    {"the hold at 3599", 5, 4000, 3598, 0, 1},
    {"the fade's first step", 0, 4000, 3599, 0, 0},
    {"the fade's last step", 0, 4000, 3659, 1, 0},
    {"past the fade", 5, 4000, 3660, 0, 0},
};

// The charges of one frame as the Part states them, blocks of the screen only.
u64 charges(const Case& k, const Times& t, const FrameModel& m) {
  const bool five = k.mode == 5;
  const i32 f = k.frames + 1;
  // The part every frame pays: entry, title by mode, eight turns of the conversion loop, then the
  // total and the setup of the rows. It comes to 161 in the first layout and 163 in mode 5.
  u64 n = 14 + (five ? 11 + 12 + 2 + 6 : 10 + 12 + 2 + 5) + 8 * (8 + 4) + 8 + 14;
  u32 row = 0;
  for (; row < 8 && f >= 30 * static_cast<i32>(row + 1); ++row) {
    n += 10 + (f == 30 * static_cast<i32>(row + 1) ? 15 - 10 + 1 : 2) + 9 + 11 + 15;
    n += five ? 4 + 3 + 11 + 10 + 2 : 3 + 3 + 11 + 10 + 3 + (row != 7 ? 4 + 8 : 0) + 1;
    n += 9 + 5 + 13 + 3 + (row == 3 ? 7 : 0) + 4;
  }
  // A frame with a hidden row pays that row's test and the way out. The very first frame in the
  // first layout costs 161 + 24 = 185.
  if (row < 8) return n + 10 + 2 + 1 + 11;
  n += 4;
  if (f <= 269) return n + 2 + 1 + 11;
  n += 3 + (k.hold == -1 ? 4 + 2 : 0) + 5 + 2 + 2;
  if (k.blink) n += 16 + 12;
  const bool long_total = shown(t).total / 6000 > 99;
  n += 4 + 10 + 19 + (long_total ? 1 : 2);
  // The hold test's 5 holds the fade's call: the key's path leaves after 3,
  // then its call (2), its test at 0x3C5290 (2, placed, not stated) and the store.
  if (m.fade_called) {
    n += 5 + 2;
  } else {
    n += 3 + 2 + 2 + (k.key ? 1 : 0);
  }
  n += 3;
  // The frame that returns 1 leaves by a longer path, through the leave call.
  return n + (m.result ? 2 + 1 + 1 + 11 : 11);
}

TEST_F(Timetable, EachPathChargesItsStatedBlocks) {
  for (const Times& t : {kShortTimes, kLongTimes}) {
    for (const Case& k : kCases) {
      SCOPED_TRACE(testing::Message() << k.what << (t.total == kLongTimes.total ? ", long total" : ""));
      g_blink = [k](i32) { return k.blink; };
      g_key = [k](i32) { return k.key; };
      const Frame r = one_frame(k.mode, t, k.frames, k.hold);
      // Checked before own_cycles below, which uses a Setup whose initialiser clears the log.
      expect_calls(r.m.calls, g_events);
      EXPECT_EQ(r.frames, k.frames + 1);
      EXPECT_EQ(r.hold, r.m.hold);
      EXPECT_EQ(r.o.ctx.gpr[v0].lo, r.m.result);
      EXPECT_TRUE(harness::registers_kept(r.o.ctx, kTemporaries));
      const u64 own = harness::own_cycles(kScreen, kScreen, kScreenEnd, Timetable::frame_setup(k.mode, t, k.frames, k.hold)).own;
      EXPECT_EQ(own, charges(k, t, r.m));
    }
  }
}

TEST_F(Timetable, BelowFrame30OnlyTheTitleIsDrawn) {
  // 28 leads to frame 29, the last without a row. The negative counts and the wrapped one compare
  // as less than 30, so they show no row either.
  for (const i32 frames : {0, 14, 28, -1, -31, 0x7FFFFFFF}) {
    SCOPED_TRACE(frames);
    const Frame r = one_frame(0, kShortTimes, frames, -1);
    std::vector<u32> targets;
    for (const Event& e : g_events) targets.push_back(e.target);
    std::vector<u32> want = {kBackdrop, kPrinter, kPrinter, kNode};
    for (u32 i = 0; i < 8; ++i) want.push_back(kCapped);
    want.push_back(kHundredths);
    EXPECT_EQ(targets, want) << "0x7FFFFFFF + 1 wraps negative";
    EXPECT_EQ(r.o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(r.hold, -1);
    EXPECT_EQ(r.frames, static_cast<i32>(static_cast<u32>(frames) + 1));
    ASSERT_EQ(prints().size(), 2u);
    EXPECT_EQ(g_events[0].depth, 0u) << "the depth word cleared first";
    EXPECT_EQ(rd32(kDepth), 0u) << "and left so: the printer restores what it found";
    // The slot for the fade's result is zero although no fade was called on this frame.
    EXPECT_EQ(rd32(kFrame + 0x3C), 0u);
  }
}

TEST_F(Timetable, AnUnshownRowLeavesItsProductsInLoAndLo1) {
  // The row head's MULT (6 x row) and MULT1 (30 x (row + 1)) are the last
  // products when the row is not shown yet.
  const struct {
    i32 frames;
    u32 row;
  } cases[] = {{0, 0}, {44, 1}, {69, 2}, {119, 4}, {118, 3}, {238, 7}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.frames + 1);
    for (const u8 mode : {u8{0}, u8{5}}) {
      const Frame r = one_frame(mode, kShortTimes, k.frames, -1);
      EXPECT_EQ(r.o.ctx.gpr[v0].lo, 0u);
      // MULT leaves its product in the lower halves of LO and HI, MULT1 in the upper ones. A
      // stored 119 runs frame 120, which shows rows 0 to 3; row 4 is the first hidden one, giving
      // 6 * 4 = 24 and 30 * 5 = 150.
      EXPECT_EQ(r.o.ctx.lo.lo, 6u * k.row);
      EXPECT_EQ(r.o.ctx.hi.lo, 0u);
      EXPECT_EQ(r.o.ctx.lo.hi, 30u * (k.row + 1));
      EXPECT_EQ(r.o.ctx.hi.hi, 0u);
      EXPECT_EQ(r.o.ctx.gpr[sp].lo, kSp);
    }
  }
}

TEST_F(Timetable, TheTitlesAreCentredOnTheirHalvedWidth) {
  for (const u8 mode : {u8{5}, u8{0}}) {
    SCOPED_TRACE(int{mode});
    one_frame(mode, kShortTimes, 0, -1);
    ASSERT_GE(g_events.size(), 3u);
    // Event 0 is the backdrop, event 1 the title print that measures, and event 2 the print placed
    // with half that width.
    const i32 width = static_cast<i32>(static_cast<u32>(g_events[1].v0));
    EXPECT_EQ(width, mode == 5 ? kTitle5Width : kTitleWidth) << "font 10's advances";
    // -9 halves to -4 and -5 to -2 toward zero (an arithmetic shift would
    // give -5 and -3).
    EXPECT_EQ(g_events[2].r[1], mode == 5 ? 0x144u : 0x142u);
  }
}

TEST_F(Timetable, NegativeWidthsOfTheBlinkAndTheTotalsAreHalvedTowardZero) {
  // Font 10's advances made negative (-3 to -7) for this test: the measured
  // widths of the blink and of the totals' first texts come out negative.
  g_blink = [](i32) { return u64{1}; };
  g_more_data = [] {
    for (u32 g = 0; g < 32; ++g) *ram(kAdvances10 + g) = static_cast<u8>(-static_cast<i32>(3 + g % 5));
  };
  for (const Times& t : {kShortTimes, kLongTimes}) {
    // Counted on, these become 41 and 42, whose remainders by 28 are 13 and 14, so both values of
    // the blink's a3 are covered.
    for (const i32 hold : {40, 41}) {
      SCOPED_TRACE(testing::Message() << t.total << " hold " << hold);
      const Frame r = one_frame(0, t, 300, hold);
      expect_calls(r.m.calls, g_events);
      u32 measured = 0;
      for (const Event& e : g_events) {
        if (e.target != kPrinter || (e.r[0] != kBlink && e.r[0] != kSum && e.r[0] != kLong)) continue;
        EXPECT_LT(static_cast<i32>(static_cast<u32>(e.v0)), 0) << std::hex << e.r[0];
        ++measured;
      }
      // One measuring print for the blink and one for the total, short or long; this guards
      // against a loop that checked nothing.
      EXPECT_EQ(measured, 2u);
    }
  }
}

TEST_F(Timetable, OnlyModeByteFiveTakesTheSecondLayout) {
  // 0x85 differs from 5 in the top bit alone, so a test that masked the byte would be caught.
  for (const u8 mode : {u8{0}, u8{4}, u8{5}, u8{6}, u8{0x85}, u8{0xFF}}) {
    SCOPED_TRACE(int{mode});
    // A stored 239 runs frame 240, the first on which all eight rows are visible.
    const Frame r = one_frame(mode, kShortTimes, 239, -1);
    expect_calls(r.m.calls, g_events);
    u32 icons = 0;
    for (const Event& e : g_events) icons += e.target == kIcon;
    EXPECT_EQ(icons, mode == 5 ? 8u : 15u) << "one icon on row 7 unless mode 5, one per row in mode 5";
    for (const Event& e : g_events)
      if (e.target == kSquare) {
        EXPECT_EQ(e.colour, 0x80808080u);
        EXPECT_EQ(e.depth, 0xFFFF0u);
      }
  }
}

TEST_F(Timetable, TheIconBytesAreReadUnsigned) {
  // Rows 0 and 5 with the sign bit set in all four bytes: the icon numbers
  // b1 + 8 b0 and b3 + 8 b2 reach far into the name table.
  struct Row {
    u32 row;
    u8 b[4];
  };
  constexpr Row kRows[] = {{0, {0x81, 0x90, 0xC0, 0xFF}}, {5, {0xFF, 0x80, 0x9A, 0xA5}}};
  // Row 0 gives 0x90 + 8 * 0x81 = 1176 and 0xFF + 8 * 0xC0 = 1791; with signed bytes both would be
  // negative.
  auto index = [](u8 hi, u8 lo) { return u32{lo} + 8u * hi; };
  // Multiplying by 7, an odd number, keeps any 128 consecutive indices apart, so a lookup that is
  // slightly off gives another number.
  auto number = [](u32 k) { return static_cast<u8>(0x80u | ((k * 7u) & 0x7Fu)); };
  g_more_data = [&] {
    for (const Row& r : kRows) {
      for (u32 j = 0; j < 4; ++j) *ram(kIconBytes + 6 * r.row + j) = r.b[j];
      for (const u32 k : {index(r.b[0], r.b[1]), index(r.b[2], r.b[3])}) {
        // These records start at 0x140000, clear of the 64 that screen_data writes at 0x130000.
        const u32 rec = 0x140000 + 0x10 * k;
        wr32(kNames + 4 * k, rec);
        *ram(rec + 4) = number(k);
      }
    }
  };
  for (const u8 mode : {u8{0}, u8{5}}) {
    SCOPED_TRACE(int{mode});
    one_frame(mode, kShortTimes, 300, 40);
    std::vector<u64> got;
    for (const Event& e : g_events)
      if (e.target == kIcon) got.push_back(e.r[0]);
    ASSERT_EQ(got.size(), mode == 5 ? 8u : 15u);
    for (const Row& r : kRows) {
      SCOPED_TRACE(r.row);
      // Outside mode 5 each row before this one has logged two icons. Row 7 has a single icon, but
      // it comes last and shifts no index.
      const std::size_t at = mode == 5 ? r.row : 2 * r.row;
      EXPECT_EQ(got[at], number(index(r.b[0], r.b[1])));
      if (mode != 5) {
        EXPECT_EQ(got[at + 1], number(index(r.b[2], r.b[3])));
      }
    }
  }
}

// ---- the times shown ---------------------------------------------------------------------------------

// The row times and the total of the frame's row-time and total texts.
struct Texts {
  std::vector<u32> rows;  // hundredths
  std::vector<u32> minutes, seconds;
  std::vector<i32> hundredths;
  // Points into the event list that was passed in, so it is good only until the next frame clears
  // g_events.
  const Event* total = nullptr;
};
Texts texts_of(const std::vector<Event>& events) {
  Texts r;
  for (const Event& e : events) {
    if (e.target != kPrinter) continue;
    const u32 f = static_cast<u32>(e.r[0]);
    if (f == kRowTime) {
      r.minutes.push_back(static_cast<u32>(e.r[6]));
      r.seconds.push_back(static_cast<u32>(e.r[7]));
      r.hundredths.push_back(static_cast<i32>(e.stack[0]));
      // Put together again in 32 bits, so even a negative row 7 adds up correctly with the others.
      r.rows.push_back(static_cast<u32>(e.r[6]) * 6000u + static_cast<u32>(e.r[7]) * 100u + e.stack[0]);
    }
    if (f == kSumB || f == kLongB) r.total = &e;
  }
  return r;
}

TEST_F(Timetable, TheShownRowsAddUpToTheShownTotal) {
  // The case with three capped rows shows the correction best: rows 0 to 2 give 599998 each and
  // row 7 gives 11, together 1800005. The total is 1800011, so row 7 is shown as 17.
  const Times cases[] = {kShortTimes, kLongTimes,
                         {{1, 1, 1, 1, 1, 1, 1, 1}, 8},
                         {{59, 59, 59, 59, 59, 59, 59, 59}, 59 * 8},
                         {{359999, 360000, 0xFFFFFFFF, 0, 0, 0, 0, 7}, 3 * 360000 + 7},
                         {{100, 200, 300, 400, 500, 600, 700, 800}, 3600}};
  for (const Times& t : cases) {
    SCOPED_TRACE(t.total);
    one_frame(0, t, 300, 40);
    const Texts s = texts_of(g_events);
    ASSERT_EQ(s.rows.size(), 8u);
    ASSERT_NE(s.total, nullptr);
    u32 sum = 0;
    for (u32 h : s.rows) sum += h;
    EXPECT_EQ(sum, total_of(*s.total));
    // Against the host's conversions: rows 0-6 each on its own, capped.
    for (u32 i = 0; i < 7; ++i) EXPECT_EQ(s.rows[i], (t.row[i] < 359999u ? t.row[i] : 359999u) * 100u / 60u) << i;
    EXPECT_EQ(total_of(*s.total), t.total * 100u / 60u);
  }
}

TEST_F(Timetable, ACappedRowShows99Minutes59Seconds98) {
  for (const u32 n : {359999u, 360000u, 400000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(n);
    const Times t = {{n, 60, 60, 60, 60, 60, 60, 60}, n};
    one_frame(0, t, 300, 40);
    const Texts s = texts_of(g_events);
    ASSERT_EQ(s.rows.size(), 8u);
    EXPECT_EQ(s.minutes[0], 99u);
    EXPECT_EQ(s.seconds[0], 59u);
    EXPECT_EQ(s.hundredths[0], 98);
  }
}

TEST_F(Timetable, TheTotalPast99MinutesTakesTheSecondTexts) {
  const struct {
    u32 total;
    bool long_total;
  } cases[] = {{359999, false}, {360000, true}, {359940, false}, {42949672, true}, {42949673, false}};
  // 359999 gives 599998 hundredths, still 99 minutes, and 360000 gives exactly 100. 42949672 is
  // the largest total whose product fits in 32 bits; the next one wraps to 4 and shows 0 minutes
  // with the short texts.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.total);
    const Times t = {{1, 2, 3, 4, 5, 6, 7, 8}, k.total};
    const Frame r = one_frame(0, t, 300, 40);
    expect_calls(r.m.calls, g_events);
    const Texts s = texts_of(g_events);
    ASSERT_NE(s.total, nullptr);
    EXPECT_EQ(static_cast<u32>(s.total->r[0]), k.long_total ? kLongB : kSumB);
    EXPECT_EQ(static_cast<u32>(s.total->r[5]), k.total * 100u / 60u / 6000u) << "the minutes, the product in 32 bits";
  }
}

TEST_F(Timetable, ANegativeRowSevenTakesTheSignedRemainder) {
  // The rows sum past the total: row 7 goes negative; its hundredths are
  // the signed remainder, its minutes and seconds the unsigned split.
  const Times t = {{6001, 6001, 6001, 6001, 6001, 6001, 6001, 6001}, 601};
  one_frame(5, t, 300, 40);
  const Texts s = texts_of(g_events);
  ASSERT_EQ(s.rows.size(), 8u);
  // Each row gives 6001 * 100 / 60 = 10001 and the total 601 * 100 / 60 = 1001.
  const u32 row7 = 10001u + 1001u - 8u * 10001u;  // 32 bits
  EXPECT_EQ(static_cast<i32>(row7), -69006);
  EXPECT_EQ(s.hundredths[7], -6) << "DIV is signed";
  // The unsigned value is 4294898290, so the split gives 715816 minutes and 22 seconds beside the
  // hundredths of -6.
  EXPECT_EQ(s.minutes[7], row7 / 6000u);
  EXPECT_EQ(s.seconds[7], row7 / 100u % 60u);
}

TEST_F(Timetable, TheTextsShowTheTimes) {
  one_frame(0, kLongTimes, 300, 40);
  const std::string shown_text = text(glyphs());
  const Shown s = shown(kLongTimes);
  for (u32 i = 0; i < 8; ++i) {
    char buf[32];
    // Row 7 stays positive with these times, 166 + 700000 - 631965 = 68201, so an unsigned format
    // gives the printed 11:22.01.
    std::snprintf(buf, sizeof buf, "%u:%02u.%02u", s.row[i] / 6000, s.row[i] / 100 % 60, s.row[i] % 100);
    EXPECT_NE(shown_text.find(buf), std::string::npos) << buf;
  }
  EXPECT_NE(shown_text.find("99:59.98"), std::string::npos);
  EXPECT_NE(shown_text.find("+116:40.00"), std::string::npos) << "420000 frames";
}

TEST_F(Timetable, TheHoldStartsFromTheCounterReadAfterTheSound) {
  // The sound call with 5 finds the counter cleared; what it leaves there
  // is read back and counted on.
  for (const u32 left : {0u, 7u, 0xFFFFFFFEu}) {
    SCOPED_TRACE(left);
    answers_in_turn::by_registers[kSound] = [left](EeContext& c) {
      // Frame 270 reveals no row, so the sound that starts the hold is the one sound of this frame
      // and finds the counter at zero.
      EXPECT_EQ(rd32(kHold), 0u) << "cleared before the call";
      if (c.gpr[a0].lo == 5) wr32(kHold, left);
      return u64{0};
    };
    one_frame(0, kShortTimes, 269, -1);
    // A left value of 0 gives the usual 1; the others show that the counter is read again after
    // the call.
    EXPECT_EQ(rd32(kHold), left + 1);
    bool sound = false;
    for (const Event& e : g_events) sound = sound || (e.target == kSound && e.r[0] == 5 && e.ra == 0x3C50CC);
    EXPECT_TRUE(sound);
  }
}

TEST_F(Timetable, TheBlinkTakesTheSignedRemainderOfTheHoldCounter) {
  // The counter as stored this frame: its remainder by 28 is signed, and the
  // second text's a3 is 2 while that remainder lies in -13..13, else 0x18.
  // A counter that wrapped negative is below 3600 and asks the key.
  g_blink = [](i32) { return u64{1}; };
  // 0 is not among the values, because it would have to start from -1, which begins the hold
  // instead of counting on.
  for (const i32 t : {-0x7FFFFFFF - 1, -29, -28, -27, -15, -14, -13, -1, 1, 13, 14, 15, 27, 28, 41, 42, 3599}) {
    SCOPED_TRACE(t);
    // Subtracted as unsigned so that the lowest value starts from 0x7FFFFFFF and is reached by
    // wrapping.
    const Frame r = one_frame(0, kShortTimes, 300, static_cast<i32>(static_cast<u32>(t) - 1u));
    EXPECT_EQ(r.hold, t);
    const i32 rem = static_cast<i32>(static_cast<i64>(t) % 28);
    const Event* first = nullptr;
    const Event* second = nullptr;
    bool key = false, fade = false;
    for (const Event& e : g_events) {
      if (e.target == kPrinter && e.r[0] == kBlink) first = &e;
      if (e.target == kPrinter && e.r[0] == kBlinkB) second = &e;
      key = key || e.target == kKey;
      fade = fade || e.target == kFade;
    }
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->r[3], sx(static_cast<u32>(rem)));
    EXPECT_EQ(second->r[3], (rem >= -13 && rem <= 13) ? 2u : 0x18u);
    EXPECT_TRUE(key);
    EXPECT_FALSE(fade);
  }
}

TEST_F(Timetable, TheFrameHoldsTheHundredthsAndTheSavedRegisters) {
  // 40 takes the path that asks the key, 3659 the one through the fade's step 60, so the frame is
  // checked on both ways out.
  for (const i32 hold : {40, 3659}) {
    SCOPED_TRACE(hold);
    const Frame r = one_frame(0, kLongTimes, 300, hold);
    const Shown s = shown(kLongTimes);
    EXPECT_EQ(rd32(kFrame), static_cast<u32>(static_cast<i32>(s.row[7]) % 100)) << "row 7's hundredths, last";
    for (u32 i = 0; i < 8; ++i) EXPECT_EQ(rd32(kFrame + 0x10 + 4 * i), s.row[i]) << "row " << i;
    EXPECT_EQ(rd32(kFrame + 0x30), s.total);
    EXPECT_EQ(rd32(kFrame + 0x34), s.total / 6000) << "the total's minutes, converted last";
    EXPECT_EQ(rd32(kFrame + 0x38), s.total / 100 % 60);
    EXPECT_EQ(rd32(kFrame + 0x3C), hold == 3659 ? 1u : 0u) << "the fade's result";
    EXPECT_EQ(rd32(kFrame + 0x40), kFrame + 0x34);
    EXPECT_EQ(rd32(kFrame + 0x44), kFrame + 0x38);
    EXPECT_EQ(rd32(kFrame + 0x48), s.row[7]) << "the last row's time, kept there for its hundredths";
    EXPECT_EQ(rd32(kFrame + 0x4C), 0xCCCCCCCCu);
    for (u32 j = 0; j < 8; ++j) {
      EXPECT_EQ(rd64(kFrame + 0x50 + 0x10 * j), harness::register_mark(s0 + j)) << "s" << j;
      // Register slots are 16 bytes apart but only the lower 8 are stored, so the fill stays in
      // the upper half.
      EXPECT_EQ(rd64(kFrame + 0x58 + 0x10 * j), 0xCCCCCCCCCCCCCCCCull);
    }
    EXPECT_EQ(rd64(kFrame + 0xD0), harness::register_mark(fp));
    // The return address the run was entered with, saved by the routine.
    EXPECT_EQ(rd64(kFrame + 0xE0), 0x1000u);
    EXPECT_EQ(rd32(kFrames - 4), 0x5A5A5A5Au);
    EXPECT_EQ(rd32(kHold + 4), 0xA5A5A5A5u) << "gp-0x6280 is not this routine's";
    EXPECT_EQ(r.o.ctx.gpr[v0].lo, hold == 3659 ? 1u : 0u);
  }
}

// ---- 0x3C52E8 ----------------------------------------------------------------------------------------

harness::Setup total_setup(u32 extra, u32 total, const char* first_text) {
  return {.init = from_marked(kSp, kGp,
                              [=](EeContext&) {
                                TextTest::clear();
                                g_events.clear();
                                answers_in_turn::restart();
                                screen_data(0, kShortTimes);
                                // Must follow screen_data, which writes the usual text at kSum.
                                std::memcpy(ram(kSum), first_text, std::strlen(first_text) + 1);
                                wr32(kExtra, extra);
                                wr32(kTotalTime, total);
                                std::memset(ram(kSp - 0x400), 0xCC, 0x400);
                                wr64(kColourWord, 0x1122334455667788ull);
                              }),
          .memory = {{ram(kSp - 0x400), 0x400}, {ram(kDepth), 0x18}, {ram(kFontId), 0x10}, {ram(kCursor), 16}},
          .writes = text_writes()};
}

TEST_F(Timetable, TheOneTotalSplitsTheSumAndCentresItsSecondText) {
  // Set after SetUp, which has put the wide range in place and does so again for the next test.
  g_first = kTotal, g_end = kTotalEnd;
  // The split's stand-in writes distinct words where a1-a3 point.
  answers_in_turn::by_registers[kSplit] = [](EeContext& c) {
    wr32(static_cast<u32>(c.gpr[a1].lo), 0x11);
    wr32(static_cast<u32>(c.gpr[a2].lo), 0x22);
    wr32(static_cast<u32>(c.gpr[a3].lo), 0x33);
    return u64{0x999};
  };
  // The second case wraps: 0xFFFFFFF0 + 0x20 is 0x10. Width 0 means that the width is not compared
  // for that text.
  const struct {
    u32 extra, total;
    const char* text;
    i32 width;
  } cases[] = {{100, 23, "%f%m%d:%02d.%02d", 0}, {0xFFFFFFF0, 0x20, "%f%mF", -3}, {7, 8, "%f%mAB", 12}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.text);
    const harness::Outcome o = harness::checked_run(kTotal, total_setup(k.extra, k.total, k.text));
    ASSERT_EQ(g_events.size(), 3u);
    // This routine's frame is 0x20 bytes, with the three split results in its first three words.
    constexpr u32 f = kSp - 0x20;
    expect_calls({{kSplit, 0x3C5324, {sx(k.extra + k.total), f, f + 4, f + 8}},
                  {kPrinter, 0x3C5340, {kSum, 0xA, 0x11, 0x22, 0x33}},
                  {kPrinter, 0x3C5378,
                   {kSumB, 0xA, 0xA, sx(static_cast<u32>(0x140 - half(g_events[1].v0))), 0x12C, 0x11, 0x22, 0x33}}},
                 g_events);
    EXPECT_EQ(g_events[0].colour, 0x80808080u);
    if (k.width != 0) {
      EXPECT_EQ(static_cast<i32>(static_cast<u32>(g_events[1].v0)), k.width);
    }
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, kTemporaries));
    EXPECT_EQ(harness::own_cycles(kTotal, kTotal, kTotalEnd, total_setup(k.extra, k.total, k.text)).own,
              15u + 7 + 14 + 3);
  }
  // -3 halves to -1 toward zero.
  EXPECT_EQ(0x140 - (-3) / 2, 0x141);
}

// ---- every entry ---------------------------------------------------------------------------------------

TEST_F(Timetable, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<L>({{kScreen, kTotalEnd}});
  // The first element is not one of the routines' entries; the 44 that follow are numbered 103 to
  // 146 without a gap.
  EXPECT_EQ(mine.size() - 1, 44u);
  EXPECT_EQ(mine[1], 103u);
  EXPECT_EQ(mine.back(), 146u);
  const harness::Setup s{
      .init =
          [](EeContext& c) {
            clear();
            g_events.clear();
            answers_in_turn::restart();
            screen_data(0, kShortTimes);
            // Inner entries can reach the printer with zeroed registers as arguments, so the texts
            // are made empty and it has nothing to format.
            for (const Text& k : kTexts) *ram(k.at) = 0;  // empty texts
            std::memset(ram(kSp - 0x400), 0, 0x500);
            zero_registers(c, kSp, kGp);
            // Frame 300 with a running hold lets entries pass through all rows and on to the
            // totals.
            wr32(kFrames, 300);
            wr32(kHold, 5);
            // The frames' return: the screen's ra at sp+0xE0, the total's at sp+0x10.
            const u32 at = harness::sweep_address();
            // An entry past the prologue has not lowered sp, so its saved return address is looked
            // for above kSp, at the offset of the routine it belongs to.
            wr32(kSp + (at >= kTotal ? 0x10 : 0xE0), 0x1000);
            // These registers are set up earlier in the routine than many entries begin, so they
            // get the addresses they would hold: the row times at +0x10, the total at +0x30,
            // minutes and seconds at +0x34 and +0x38, and the two data tables.
            c.gpr[fp].lo = kSp + 0x10;
            c.gpr[s1].lo = kSp + 0x30;
            c.gpr[s0].lo = kIconBytes;
            c.gpr[s2].lo = kRowTimes;
            c.gpr[a1].lo = kSp + 0x34;
            c.gpr[a2].lo = kSp + 0x38;
          },
      .max_dispatches = 20000,
      .writes = text_writes() + Spans{{kFrames, 8}},
      .frame = 0xF0};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
