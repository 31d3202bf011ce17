// The board match's countdown display 0x3CC190 of unit 0x3CC000 (with the
// harness probes). The number routine 0x3C6738 and every other unit are
// recording stubs; the countdown record and the gp words are fixtures.
#include "tests/generated/003cc000/draw_test.h"

namespace {

using namespace draw_test;

// The routine reads the time at +8 of the record, the time per unit at +12 and the paused word at
// +28. The blink counter is a word of its own below gp, so it lasts from call to call.
constexpr u32 kRecord = 0x600000, kBlink = kGp - 25124, kNumber = 0x3C6738;

// One call: the record and the blink counter before it, then what the number routine must receive
// and what the counter must hold afterwards.
struct Countdown {
  const char* what;
  i32 time, per_unit;
  u32 paused;
  i32 blink;
  // The rounded-up quotient less one, not below zero: time 389 at 60 a unit gives (389 + 59) / 60
  // = 7, so 6 is shown.
  u64 shown;         // a1 of the number, when drawn
  bool drawn;
  i32 blink_after;
};

TEST_F(Draw, TheCountdownShowsTheUnitsLeftAndBlinks) {
  // The rows fix the blink rule. With fewer than 6 units shown, a time that leaves 29 modulo 30
  // sets the counter to 8. An unpaused call with a running counter takes one off and skips the
  // number, so a blink starting at time 359 already ends its first call at 7. Paused, the 8 stays
  // and the number is drawn.
  const Countdown cases[] = {
      {"time 0", 0, 60, 0, 0, 0, true, 0},
      {"time 29 starts the blink and only counts it", 29, 60, 0, 0, 0, false, 7},
      {"time 29 while paused draws", 29, 60, 1, 0, 0, true, 8},
      {"a running blink counts down", 100, 60, 0, 3, 1, false, 2},
      {"the last blink call", 100, 60, 0, 1, 1, false, 0},
      {"a running blink while paused", 100, 60, 1, 3, 1, true, 3},
      {"time 61: two units, one shown", 61, 60, 0, 0, 1, true, 0},
      {"time 359: 5 shown starts the blink", 359, 60, 0, 0, 5, false, 7},
      {"time 389: 6 shown, no blink start, a blink runs", 389, 60, 0, 5, 6, false, 4},
      {"time 389: 6 shown, none running", 389, 60, 0, 0, 6, true, 0},
      {"time 449: 7 shown clears the blink", 449, 60, 0, 5, 7, true, 0},
      {"time 480: 7 shown", 480, 60, 0, 0, 7, true, 0},
      {"time 299: 5 shown starts the blink", 299, 60, 0, 0, 4, false, 7},
      {"a negative time", -30, 60, 0, 0, 0, true, 0},
      // time + unit - 1 = -41: the signed quotient is 0, not 71582787
      {"a negative sum divides toward zero", -100, 60, 0, 0, 0, true, 0},
  };
  for (const Countdown& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    harness::script(kNumber, {});
    const harness::Outcome o = harness::checked_run(
        0x3CC190, {.init = from_marked(kSp, kGp,
                                       [=](EeContext& c) {
                                         // The filler puts 0x4B4B4B4B in the record's other words,
                                         // so a read at a wrong offset meets neither a zero nor a
                                         // plausible time.
                                         std::memset(ram(kRecord), 0x4B, 0x20);
                                         wr32(kRecord + 8, static_cast<u32>(k.time));
                                         wr32(kRecord + 12, static_cast<u32>(k.per_unit));
                                         wr32(kRecord + 28, k.paused);
                                         wr32(kBlink, static_cast<u32>(k.blink));
                                         wr32(kDepth, 0x12345);
                                         c.gpr[a0].lo = kRecord;
                                       }),
                   .writes = {{kBlink, 4}, {kDepth, 4}}});
    EXPECT_EQ(rd32(kBlink), static_cast<u32>(k.blink_after));
    EXPECT_EQ(rd32(kDepth), 0x12345u);  // restored around the number
    if (k.drawn) {
      ASSERT_EQ(call_targets(o), (std::vector<u32>{kNumber}));
      EXPECT_EQ(o.calls[0].a[0], 1u);
      EXPECT_EQ(o.calls[0].a[1], k.shown);
      EXPECT_EQ(o.calls[0].a[2], 320u);
      EXPECT_EQ(o.calls[0].a[3], 260u);
    } else {
      EXPECT_TRUE(o.calls.empty());
    }
    EXPECT_EQ(o.ctx.gpr[s0].lo, harness::register_mark(s0));
  }
}

// The depth word ends with the value it began with, so its final content cannot show that it
// changed. The store log is counted instead.
TEST_F(Draw, TheCountdownsDepthWordDuringTheNumber) {
  harness::reset_run();
  harness::script(kNumber, {.writes = {}});
  const harness::Outcome o = harness::checked_run(
      0x3CC190, {.init = from_marked(kSp, kGp,
                                     [](EeContext& c) {
                                       wr32(kRecord + 8, 0);
                                       wr32(kRecord + 12, 60);
                                       wr32(kRecord + 28, 0);
                                       wr32(kBlink, 0);
                                       wr32(kDepth, 0x12345);
                                       c.gpr[a0].lo = kRecord;
                                     }),
                 .writes = {{kBlink, 4}, {kDepth, 4}}});
  ASSERT_EQ(o.stores.size() >= 2, true);
  // the depth word is stored twice: 0x000FFFF0 before the call, the old value after
  u32 depth_stores = 0;
  for (const harness::Span& st : o.stores)
    if (st.addr == kDepth) ++depth_stores;
  EXPECT_EQ(depth_stores, 2u);
  // to the guard 11, the value 4, its clamp 2, the mod-30 test 6, the blink
  // read 3, the call's set-up 8, the restore 1, the epilogue 4
  EXPECT_EQ(o.cycles, 39u);
}

// With zero time per unit the divide's break is reported on stderr, yet the routine runs on and
// still calls the number routine once.
TEST_F(Draw, AZeroTimePerUnitReachesTheDivideGuard) {
  harness::reset_run();
  harness::script(kNumber, {});
  // The capture has to exist before the run, since the break line is written while the routine
  // executes.
  testsupport::StderrCapture cap;
  const harness::Outcome o = harness::checked_run(
      0x3CC190, {.init = from_marked(kSp, kGp,
                                     [](EeContext& c) {
                                       wr32(kRecord + 8, 5);
                                       wr32(kRecord + 12, 0);
                                       wr32(kRecord + 28, 0);
                                       wr32(kBlink, 0);
                                       c.gpr[a0].lo = kRecord;
                                     }),
                 .writes = {{kBlink, 4}, {kDepth, 4}}});
  bool reported = false;
  // A find result of 0 means the line begins with the message; the same text further along a line
  // does not count.
  for (const std::string& l : cap.lines())
    if (l.find("[ee] break at 0x003CC1B8") == 0) reported = true;
  EXPECT_TRUE(reported);
  EXPECT_EQ(call_targets(o).size(), 1u);
}

}  // namespace
