// The slot check 0x3BB938 and the blinking side texts 0x3BB9C0 of unit
// 0x3B8000. Units 0x3B0000, 0x394000, 0x3AC000, 0x3A8000 and 0x3B4000 are
// this test's stand-ins: recording stubs whose answers each case gives per
// target and argument; unit 0x3C4000 is the text stand-in that notes the
// printer's stack words. The routines 0x3BB900 and 0x3BB938 of this unit run
// as written. The flags, counters, side records' first halfwords and the
// answers are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "generated/units/00394000/e_00394000.h"
#include "generated/units/003a8000/e_003a8000.h"
#include "generated/units/003ac000/e_003ac000.h"
#include "generated/units/003b0000/e_003b0000.h"
#include "generated/units/003b4000/e_003b4000.h"
#include "generated/units/003c4000/e_003c4000.h"
#include "tests/generated/common/answers_in_turn.h"
#include "tests/generated/common/leaving_checks.h"
#include "tests/generated/common/stub_calls.h"
#include "tests/generated/common/text_stub.h"
#include "tests/generated/common/unit_test.h"

ANSWERS_IN_TURN_UNIT(003b0000)
ANSWERS_IN_TURN_UNIT(00394000)
ANSWERS_IN_TURN_UNIT(003ac000)
ANSWERS_IN_TURN_UNIT(003a8000)
ANSWERS_IN_TURN_UNIT(003b4000)
TEXT_STUB_UNIT()

namespace {

using namespace unit_test;
// Per target, the answer to a call from its registers (nothing given: v0 as
// the recording stub leaves it).
auto& answer = answers_in_turn::by_registers;

constexpr u32 kSp = 0x1F0000, kGp = 0x600000;
constexpr u32 kCheck = 0x3BB938, kSides = 0x3BB9C0;
constexpr u32 kAnswer = 0x3977B8, kSlotValue = 0x3977C0, kFirst = 0x3B0818, kSlotOf = 0x3B00F0,
              kSixHalf = 0x3B6220, kShown = 0x3B0340, kHeld = 0x3A9698, kSideOn = 0x3B01B0, kSlotOfSide = 0x3AFFB8,
              kPrinter = 0x3C6C60;
// All of these lie in the 0x8000 bytes below gp that Blink::setup zeroes, so a case writes just
// the words it needs. With gp at 0x600000 the two counters, signed halfwords, sit at 0x5F9D48 and
// 0x5F9D4A.
constexpr u32 kFlagB = kGp - 0x7440, kLatch = kGp - 0x747C, kPauseA = kGp - 0x7210, kPauseB = kGp - 0x720C,
              kCounters = kGp - 0x62B8, kClock = kGp - 0x74D8;
constexpr u32 kRecord0 = 0x879640, kRecord1 = 0x879640 + 0xB8A0;

u64 constant(u64 v, EeContext&) { return v; }
std::function<u64(EeContext&)> always(u64 v) {
  return [v](EeContext& c) { return constant(v, c); };
}
u32 arg0(const EeContext& c) { return static_cast<u32>(c.gpr[4].lo); }

// `answer` refers to a map that outlives the fixture, so it is emptied before and after each test;
// an entry left behind would answer calls in the next one. setup is public because world_setup, a
// free function, builds on it.
class Blink : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    answer.clear();
  }
  void TearDown() override { answer.clear(); }

 public:
  static harness::Setup setup(std::function<void(EeContext&)> more = {}) {
    return {.init = from_marked(kSp, kGp,
                                [more](EeContext& c) {
                                  // Cleared in init rather than in SetUp because some tests run
                                  // the routine many times, and each run must count just its own
                                  // texts.
                                  text_stub::texts().clear();
                                  std::memset(ram(kGp - 0x8000), 0, 0x8000);
                                  if (more) more(c);
                                }),
            .memory = {{ram(kGp - 0x8000), 0x8000}},
            .writes = {{kCounters, 4}}};
  }
};

// ---- 0x3BB938 ------------------------------------------------------------------------------------------

std::vector<u64> slots_asked(const harness::Outcome& o) {
  std::vector<u64> r;
  for (const harness::StubCall& c : stub_calls_to(o, kSlotOf)) r.push_back(c.a[0]);
  return r;
}

// A non-zero 0x3977B8 ends the check with 0. Otherwise 0x3B0818, slot 2 or slot 3 has to answer
// before slots 0 to 3 are asked in turn, and the first that answers makes the result 1. After
// 0x3B0818 the charge is 12, plus 7 for each silent slot, plus 14 on an answer or 8 on none: slot
// 3 costs 12 + 21 + 14 = 47, no slot 12 + 28 + 8 = 48. Entering through slot 2 or 3 replaces the
// 12 by 16 or 20.
TEST_F(Blink, TheSlotCheckAsksTheSlotsOnlyAfterAFirstCheckAnswers) {
  const struct {
    const char* what;
    u64 first_answer;        // 0x3977B8
    u64 b0818;               // 0x3B0818
    std::vector<u64> slots;  // 0x3B00F0's answer for slots 0 to 3
    // Left empty where the case checks the slots alone; it does not mean that no call is expected.
    std::vector<u32> calls;
    std::vector<u64> asked;
    u64 v0;
    u64 cycles;
  } cases[] = {
      {"0x3977B8 answers: 0 at once", 1, 1, {1, 1, 1, 1}, {kAnswer}, {}, 0, 13},
      {"0x3977B8's answer only above bit 31", 0x100000000ull, 1, {1, 1, 1, 1}, {kAnswer}, {}, 0, 13},
      {"none of the three first checks", 0, 0, {1, 1, 0, 0}, {kAnswer, kFirst, kSlotOf, kSlotOf}, {2, 3}, 0, 26},
      {"0x3B0818, then slot 0 answers", 0, 1, {1, 0, 0, 0}, {}, {0}, 1, 26},
      {"0x3B0818 with the sign bit, then slot 3", 0, sx(0xFFFF8000), {0, 0, 0, sx(0xFFFF8000)}, {}, {0, 1, 2, 3}, 1,
       12 + 7 * 3 + 14},
      {"0x3B0818, then no slot", 0, 1, {0, 0, 0, 0}, {}, {0, 1, 2, 3}, 0, 12 + 7 * 4 + 8},
      {"slot 2 answers first, then 0 and 1 asked before it", 0, 0, {0, 0, 5, 0}, {}, {2, 0, 1, 2}, 1, 16 + 7 * 2 + 14},
      {"slot 3 answers first", 0, 0, {0, 0, 0, 1}, {}, {2, 3, 0, 1, 2, 3}, 1, 20 + 7 * 3 + 14},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    answer[kAnswer] = always(k.first_answer);
    answer[kFirst] = always(k.b0818);
    const std::vector<u64> slots = k.slots;
    // A slot number past 3 gets a non-zero answer, so a walk that ran too far would return 1 and
    // lengthen the list instead of ending unnoticed with 0.
    answer[kSlotOf] = [slots](EeContext& c) { return arg0(c) < 4 ? slots[arg0(c)] : u64{0x77}; };
    const harness::Outcome o = harness::checked_run(kCheck, setup());
    if (!k.calls.empty()) {
      EXPECT_EQ(call_targets(o), k.calls);
    }
    EXPECT_EQ(slots_asked(o), k.asked);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_EQ(o.ctx.gpr[s0].lo, harness::register_mark(s0));
    EXPECT_EQ(o.ctx.gpr[s1].lo, harness::register_mark(s1));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(o.stores.size() == 3) << "only the three saves";
  }
}

// ---- 0x3BB9C0 ------------------------------------------------------------------------------------------

// The answers that reach the side loop: 0x3977B8 answers r (so 0x3BB938
// answers 0 at once when r is non-zero), nothing pauses.
struct World {
  // The defaults pass each check in front of the loop and draw both sides, so a case changes just
  // the member it is about.
  u64 r = 1;                    // 0x3977B8
  u16 flag_b[2] = {1, 1};       // gp-0x7440
  u64 side_on[2] = {1, 1};      // 0x3B01B0 per side
  u64 slot_of_side[2] = {2, 1};  // 0x3AFFB8 per side
  u64 slot_value = 7;           // 0x3977C0: 0 or more gives colour 11, negative 0x16
  // Must hold at least one value. The first answers the check in front of the loop, later ones
  // those inside it, and the last repeats: {0, 1} lets the loop start and then holds the counter.
  std::vector<u64> held = {0};  // 0x3A9698 in turn
};

void answer_world(const World& w) {
  answer[kAnswer] = always(w.r);
  answer[kFirst] = always(0);
  answer[kSlotOf] = always(0);
  answer[kSixHalf] = always(0);
  answer[kShown] = always(1);
  answer[kSideOn] = [w](EeContext& c) { return w.side_on[arg0(c) & 1]; };
  answer[kSlotOfSide] = [w](EeContext& c) { return w.slot_of_side[arg0(c) & 1]; };
  answer[kSlotValue] = always(w.slot_value);
  // Shared, because copies of the std::function have to go on from the same count. A fresh one is
  // made each time init runs, so a repeated run starts at held[0] again.
  auto taken = std::make_shared<std::size_t>(0);
  answer[kHeld] = [w, taken](EeContext&) { return w.held[std::min((*taken)++, w.held.size() - 1)]; };
}

// Everything is captured by value because the Setup is used after this function returns.
// answer_world runs inside init and replaces answers given before the run; `more` comes last and
// can override both answers and memory.
harness::Setup world_setup(const World& w, u16 c0, u16 c1, std::function<void(EeContext&)> more = {}) {
  return Blink::setup([w, c0, c1, more](EeContext& c) {
    answer_world(w);
    wr16(kFlagB, w.flag_b[0]), wr16(kFlagB + 2, w.flag_b[1]);
    wr16(kLatch, 0x8000);  // any non-zero halfword
    wr16(kCounters, c0), wr16(kCounters + 2, c1);
    wr16(kCounters - 2, 0x5A5A), wr16(kCounters + 4, 0xA5A5);
    // One halfword has its sign bit set and the other has not, so the argument passed on shows
    // both the sign extension and whose record was read.
    wr16(kRecord0, 0x8123), wr16(kRecord1, 0x0456);
    if (more) more(c);
  });
}

// Each case starts from a World that would reach the loop and breaks one condition. The rows
// follow the order of the checks, so the charge rises the later the routine leaves. With no side
// marked the loop runs empty: 47 before it, 11 for each of the two sides and 12 after it make 81.
TEST_F(Blink, TheEarlyEndsAndTheHandOverChargeTheirPaths) {
  const struct {
    const char* what;
    std::function<void(EeContext&)> more;
    std::function<void()> answers;
    std::vector<u32> calls;
    u64 own;
  } cases[] = {
      {"the slot check answers: 0x3BB900 with 180", {},
       [] {
         answer[kAnswer] = always(0), answer[kFirst] = always(1), answer[kSlotOf] = always(1);
       },
       {kAnswer, kFirst, kSlotOf}, 28},
      {"0x3B6220 answers: end B", {}, [] { answer[kSixHalf] = always(1); }, {kAnswer, kSixHalf}, 31},
      {"0x3B0340 answers 0: end A", {}, [] { answer[kShown] = always(0); }, {kAnswer, kSixHalf, kShown}, 36},
      {"the latch is 0: end A", [](EeContext&) { wr16(kLatch, 0); }, {}, {kAnswer, kSixHalf, kShown}, 38},
      {"gp-0x7210 set: end B", [](EeContext&) { wr32(kPauseA, 0x80000000u); }, {}, {kAnswer, kSixHalf, kShown}, 39},
      {"gp-0x720C set: end C", [](EeContext&) { wr32(kPauseB, 1); }, {}, {kAnswer, kSixHalf, kShown}, 41},
      {"0x3A9698 answers: end B", {}, [] { answer[kHeld] = always(1); }, {kAnswer, kSixHalf, kShown, kHeld}, 46},
      {"no side marked", [](EeContext&) { wr16(kFlagB, 0), wr16(kFlagB + 2, 0); }, {},
       {kAnswer, kSixHalf, kShown, kHeld, kAnswer}, 81},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    World w;
    harness::Setup s = world_setup(w, 300, 300, [k](EeContext& c) {
      if (k.more) k.more(c);
      if (k.answers) k.answers();
    });
    const harness::Outcome o = harness::checked_run(kSides, s);
    EXPECT_EQ(call_targets(o), k.calls);
    EXPECT_EQ(rd16(kCounters), 300u) << "no counter touched";
    EXPECT_EQ(harness::own_cycles(kSides, 0x3BB9C0, 0x3BBC08, s).own, k.own);
    for (u32 r = 16; r <= 23; ++r) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r)) << "s" << r - 16;
    EXPECT_EQ(o.ctx.gpr[fp].lo, harness::register_mark(fp));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

TEST_F(Blink, TheHandOverDrawsTheFixedTextWithBitTen) {
  answer[kAnswer] = always(0), answer[kFirst] = always(1), answer[kSlotOf] = always(1);
  const harness::Outcome o = harness::checked_run(kSides, setup([](EeContext&) {
    answer[kAnswer] = always(0), answer[kFirst] = always(1), answer[kSlotOf] = always(1);
    wr16(kClock, 0x0010);
  }));
  ASSERT_EQ(text_stub::texts().size(), 1u);
  EXPECT_EQ(text_stub::texts()[0].format, 0x51EB20u);
  EXPECT_EQ(text_stub::texts()[0].y, 180u) << "the value 180 as a2";
}

// One side's text as the printer sees it.
void expect_text(const text_stub::Text& t, u32 x, u32 colour, u32 base, u32 slot, u32 fp_value, u32 s7_value) {
  EXPECT_EQ(t.format, 0x51EB48u);
  EXPECT_EQ(t.x, x);
  EXPECT_EQ(t.y, 120u);
  EXPECT_EQ(t.a3, 10u);
  EXPECT_EQ(t.t0, 6u);
  EXPECT_EQ(t.t1, colour);
  EXPECT_EQ(t.t2, fp_value);
  EXPECT_EQ(t.t3, s7_value);
  // The sum is of 32 bits and wraps: base 0x41 with slot 2 gives 0x43, and base 0x31 with slot -1
  // gives 0x30.
  EXPECT_EQ(t.stack[0], base + slot) << "the stack word";
}

TEST_F(Blink, EachMarkedSideDrawsItsTextAtItsPlace) {
  const struct {
    const char* what;
    u64 r, slot_value;
    u32 base, fp_value, s7_value, colour;
  } cases[] = {
      {"r non-zero, slot value 0 or more", 1, 0, 0x41, 0x5F6538, 0x2D, 11},
      {"r above bit 31, negative slot value", 0x100000000ull, sx(0xFFFFFFFF), 0x41, 0x5F6538, 0x2D, 0x16},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    World w;
    w.r = k.r, w.slot_value = k.slot_value;
    // Lowered by one these give 0x3E and 0x30, both with bit 0x10 set and not below 17, so both
    // texts are drawn.
    const harness::Setup s = world_setup(w, 0x3F, 0x31);
    const harness::Outcome o = harness::checked_run(kSides, s);
    ASSERT_EQ(text_stub::texts().size(), 2u);
    expect_text(text_stub::texts()[0], 30, k.colour, k.base, 2, k.fp_value, k.s7_value);
    expect_text(text_stub::texts()[1], 540, k.colour, k.base, 1, k.fp_value, k.s7_value);
    EXPECT_EQ(rd16(kCounters), 0x3Eu);
    EXPECT_EQ(rd16(kCounters + 2), 0x30u);
    EXPECT_EQ(rd16(kCounters - 2), 0x5A5Au);
    EXPECT_EQ(rd16(kCounters + 4), 0xA5A5u);
    const std::vector<harness::StubCall> slots = stub_calls_to(o, kSlotOfSide);
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_EQ(slots[0].a[0], 0u);
    EXPECT_EQ(slots[0].a[1], sx(0xFFFF8123)) << "side 0's first halfword, signed";
    EXPECT_EQ(slots[1].a[0], 1u);
    EXPECT_EQ(slots[1].a[1], 0x456u) << "side 1's";
    EXPECT_EQ(stub_calls_to(o, kSlotValue)[0].a[0], 2u);
    EXPECT_EQ(stub_calls_to(o, kSideOn)[1].a[0], 1u);
    // the loop's passes, 66 each: [6] [2] [2] [5] [2] [3] [2] [2] [4] [3] [3] [4] [2] [4] [4] [13] and the
    // loop end's [5] from the text call's return
    EXPECT_EQ(harness::own_cycles(kSides, 0x3BB9C0, 0x3BBC08, s).own, 47u + 2 * 66 + 12);
  }
}

// With r at 0 the base becomes 0x31 and slots above 1 are not drawn. That test comes after the
// counter has been lowered, so side 0 loses a step without showing a text.
TEST_F(Blink, WithAnswerZeroTheSlotsAboveOneDrawNothing) {
  World w;
  w.r = 0, w.slot_of_side[0] = 2, w.slot_of_side[1] = 1;
  const harness::Setup s = world_setup(w, 0x3F, 0x3F);
  const harness::Outcome o = harness::checked_run(kSides, s);
  ASSERT_EQ(text_stub::texts().size(), 1u) << "side 1 only, on slot 1";
  expect_text(text_stub::texts()[0], 540, 11, 0x31, 1, 0x5F6540, 0x50);
  EXPECT_EQ(rd16(kCounters), 0x3Eu) << "the counter still goes down";
  EXPECT_EQ(stub_calls_to(o, kAnswer).size(), 4u) << "0x3BB938's, the word's and one per side";
  EXPECT_EQ(stub_calls_to(o, kSlotOfSide)[1].a[1], 0x456u) << "side 1's own record";
  // side 0 up to the slot test: [6] [2] [2] [5] [2] [3] [2] [2] [4] [3] [3] [4] [2] [3] and the loop end's
  // [5]; side 1 also asks the slot, then draws: 66 + 3
  EXPECT_EQ(harness::own_cycles(kSides, 0x3BB9C0, 0x3BBC08, s).own, 47u + 48 + 69 + 12);
}

// The slot test is signed: a negative slot draws with answer 0 too, its
// number added to the text's base.
TEST_F(Blink, WithAnswerZeroANegativeSlotStillDraws) {
  // An unsigned comparison would take -1 for a large slot and drop the text. Added to 0x31, the
  // two slots give the stack words 0x30 and 0xFFFF8031.
  World w;
  w.r = 0, w.slot_of_side[0] = sx(0xFFFFFFFF), w.slot_of_side[1] = sx(0xFFFF8000);
  const harness::Outcome o = harness::checked_run(kSides, world_setup(w, 0x3F, 0x3F));
  ASSERT_EQ(text_stub::texts().size(), 2u);
  expect_text(text_stub::texts()[0], 30, 11, 0x31, 0xFFFFFFFFu, 0x5F6540, 0x50);
  expect_text(text_stub::texts()[1], 540, 11, 0x31, 0xFFFF8000u, 0x5F6540, 0x50);
  EXPECT_EQ(stub_calls_to(o, kSlotValue)[1].a[0], sx(0xFFFF8000)) << "the slot asked about";
}

TEST_F(Blink, AnUnmarkedOrOffSideIsSkipped) {
  for (int which = 0; which < 2; ++which) {
    SCOPED_TRACE(which);
    World w;
    if (which == 0) w.flag_b[0] = 0;
    else w.side_on[0] = 0;
    const harness::Outcome o = harness::checked_run(kSides, world_setup(w, 0x3F, 0x3F));
    ASSERT_EQ(text_stub::texts().size(), 1u);
    EXPECT_EQ(text_stub::texts()[0].x, 540u);
    EXPECT_EQ(rd16(kCounters), 0x3Fu);
    EXPECT_EQ(rd16(kCounters + 2), 0x3Eu);
    // 0x3B01B0 is asked only for a marked side, so clearing side 0's flag leaves one call and
    // clearing its answer leaves two.
    EXPECT_EQ(stub_calls_to(o, kSideOn).size(), which == 0 ? 1u : 2u);
  }
}

// Side 0's counter negative: skipped, and side 1 still reads its own record.
TEST_F(Blink, ANegativeCounterIsSkippedAndTheNextSideKeepsItsRecord) {
  // 0xFFFF is -1, where the countdown has ended, so side 0 is passed over before its slot is
  // asked. The skipped pass must still move on to the next record, or side 1 would hand over
  // 0xFFFF8123 in place of 0x456.
  World w;
  const harness::Setup s = world_setup(w, 0xFFFF, 0x3F, [](EeContext&) {
    wr32(kPauseA, 0);  // what the skipped branch loads in its slot
  });
  const harness::Outcome o = harness::checked_run(kSides, s);
  ASSERT_EQ(text_stub::texts().size(), 1u);
  EXPECT_EQ(text_stub::texts()[0].x, 540u);
  EXPECT_EQ(rd16(kCounters), 0xFFFFu);
  const std::vector<harness::StubCall> slots = stub_calls_to(o, kSlotOfSide);
  ASSERT_EQ(slots.size(), 1u);
  EXPECT_EQ(slots[0].a[1], 0x456u) << "side 1's record";
  // side 0: [6] [2] [2] [5] and the loop end's [5]; side 1 draws: 66
  EXPECT_EQ(harness::own_cycles(kSides, 0x3BB9C0, 0x3BBC08, s).own, 47u + 20 + 66 + 12);
}

TEST_F(Blink, ThePausesHoldTheCounterButTheTextIsStillDrawn) {
  const struct {
    const char* what;
    std::vector<u64> held;
    u32 pause;  // the word a callee sets once the loop runs
  } cases[] = {
      {"0x3A9698 answers in the loop", {0, 1}, 0},
      {"gp-0x7210 set by then", {0}, kPauseA},
      {"gp-0x720C set by then", {0}, kPauseB},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    World w;
    w.held = k.held;
    w.flag_b[1] = 0;
    const u32 pause = k.pause;
    const harness::Outcome o = harness::checked_run(kSides, world_setup(w, 0x30, 0x30, [pause](EeContext&) {
      if (pause) {
        // Set before the loop, the pause word would end the routine early, so the answer of
        // 0x3B01B0 writes it once the loop is under way.
        answer[kSideOn] = [pause](EeContext&) {
          wr32(pause, 0x100);
          return u64{1};
        };
      }
    }));
    ASSERT_EQ(text_stub::texts().size(), 1u);
    EXPECT_EQ(rd16(kCounters), 0x30u) << "held";
  }
}

TEST_F(Blink, TheTextBlinksInBlocksOfSixteenDownToSeventeen) {
  World w;
  w.flag_b[1] = 0;
  u16 counter = 300;
  std::vector<int> drawn_at;
  // Each step hands its counter to the next run. From 300 it takes 301 steps to reach -1; step 302
  // shows that the counter then stays.
  for (int step = 1; step <= 302; ++step) {
    const harness::Outcome o = harness::checked_run(kSides, world_setup(w, counter, 0x30));
    ASSERT_TRUE(o.finished);
    const u16 after = rd16(kCounters);
    const i16 was = static_cast<i16>(counter);
    EXPECT_EQ(after, was < 0 ? counter : static_cast<u16>(counter - 1)) << step;
    const i16 c = static_cast<i16>(after);
    // Tested on the lowered value: 299 to 288 draw nothing, 287 is the first with bit 0x10, and 16
    // has that bit but falls under the limit of 17.
    const bool want = was >= 0 && (c & 0x10) != 0 && c >= 17;
    EXPECT_EQ(text_stub::texts().size(), want ? 1u : 0u) << "step " << step << " counter " << c;
    if (!text_stub::texts().empty()) drawn_at.push_back(c);
    counter = after;
  }
  ASSERT_FALSE(drawn_at.empty());
  EXPECT_EQ(drawn_at.front(), 287);
  EXPECT_EQ(drawn_at.back(), 17);
  // Eight whole blocks of sixteen, from 287 to 272 down to 63 to 48, and fifteen values from 31 to
  // 17: 128 + 15 = 143.
  EXPECT_EQ(drawn_at.size(), 16u * 8 + 15) << "287-272, ..., 47-32, and 31-17";
  EXPECT_EQ(counter, 0xFFFFu) << "down to -1, then left alone";
}

// With every check forced to leave: each pass back to 0x3BB988 and to
// 0x3BBAC0 leaves once, and so does the hand-over's jump back to 0x3BB900.
TEST_F(Blink, EachPassBackAndTheHandOverCheckTheBudget) {
  const struct {
    const char* what;
    std::function<void()> answers;
    u64 dispatches;
  } cases[] = {
      // three passes back in the slot check, its return to 0x3BB9F8 through
      // the dispatcher, then the jump back to 0x3BB900
      {"slot 3 answers: three passes back", [] {
         answer[kAnswer] = always(0), answer[kFirst] = always(0);
         // Slot 3 alone answers: it opens the walk over slots 0 to 3 and also ends it, on the
         // fourth slot, after three jumps back.
         answer[kSlotOf] = [](EeContext& c) { return u64{arg0(c) == 3}; };
       }, 1 + 3 + 1 + 1},
      {"the side loop: one pass back", [] { answer_world(World{}); }, 1 + 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    expect_checks_leave(kSides, world_setup(World{}, 0x3F, 0x3F, [k](EeContext&) { k.answers(); }), k.dispatches);
  }
}

}  // namespace
