// The per-slot board state machine 0x3CA470 of unit 0x3C8000 (with the
// harness probes): the entry and timer, the dispatch through the game's
// seven words at 0x5204D0, the set-up block, the value block and the tail.
// The unit's lookups, the list step, the board routines and the button step
// run real; 0x3BA450, 0x3ADBE8, 0x3AEC58, 0x3AECA8, 0x3AE9D8, 0x3B01B0,
// 0x3AFFB8, 0x374CD8, 0x3BF7F8, 0x3AEF88, 0x3C6C60 and every other unit are
// recording stubs. The jump table, the mask tables (0x415728, 0x415758,
// 0x415768), the match record, the lists and the gp words are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/003c8000/board_test.h"
#include "tests/generated/common/halting_run.h"

namespace {

using namespace board_test;

// Tests call the machine with P in a0 and the slot number in a1; the names below stand for the
// stubs whose calls they check.
constexpr u32 kMachine = 0x3CA470, kP = 0x440CE8;
constexpr u32 kSlotState = 0x3BA450, kHand = 0x3ADBE8, kShow = 0x3AEC58, kGive = 0x3AECA8, kDone = 0x3AE9D8;
constexpr u32 kRounds = 0x3B01B0, kInput = 0x3AFFB8, kSound = 0x374CD8, kFinish = 0x3BF7F8, kLamp = 0x3AEF88;
constexpr u32 kIndicator = 0x3C6C60;
// Slot i has its list at kLists + 96i (eight 12-byte entries), a signed halfword at kCounts + 2i
// and a word at kSizes + 4i.
constexpr u32 kLists = 0x440C28, kCounts = kGp - 28232, kSizes = kGp - 27120, kStates = 0x5204D0;
// In state order: the fixtures copy these into the words at kStates, so kBlocks[n] is where a slot
// in state n is sent. Entry 0 is the set-up block and entry 2 the value block.
constexpr u32 kBlocks[7] = {0x3CA4F4, 0x3CA798, 0x3CAF10, 0x3CB148, 0x3CB26C, 0x3CB280, 0x3CB3A8};
// Slot i uses two of these records, number i and number i + 2. Only the byte at +0x127 matters
// here.
constexpr u32 kSides = 0x879640, kSideBytes = 0xB8A0;
// Six bytes per slot: the steered value at +0 and the halfword that drains at +2.
constexpr u32 kValues = 0x43B83A;

// The records start 32 bytes into P, so slot 1's is at P + 60. The tests use the state at +0, the
// node at +4, the copied byte pair at +8 and +12, the handed-out value at +16 and the timer at
// +24.
u32 slot_record(u32 i) { return kP + 32 + 28 * i; }

// The defaults describe a run that reaches only the timer and the tail, since state 7 has no
// block. A test names just the fields it changes, and designated initialisers must keep this
// declaration order.
struct Match {
  u32 i = 1;
  i32 state = 7;
  i32 timer = 5;
  u8 mode = 0, variant = 0;
  // The tail reads it signed. Above 0 it lights lamp i, below 0 it clears side record i's byte,
  // and 0 lights the lamp unless the node is of kind 55.
  i16 counter = 2;
  u8 initial = 3;      // the initial kind of the slot's node 6
  // Non-zero makes the tail light lamp i + 2; zero clears side record i + 2's byte instead. Modes
  // 5 and 6 do neither.
  u32 p20 = 1;         // the word P+20 + 4i
  // Passed on as the fourth argument of each lamp call. In the value block a non-zero word also
  // stops the drain and holds the list step.
  u32 p28 = 0x28;
};

void apply(const Match& m) {
  std::memset(ram(kP), 0, 0x70);
  // Must stay 0 unless a test wants the set-up block's timer preset, which any non-zero word here
  // starts.
  wr32(kP + 8, 0);
  wr32(kP + 20 + 4 * m.i, m.p20);
  wr32(kP + 28, m.p28);
  const u32 s = slot_record(m.i);
  // A distinct byte at each offset, so a field that the run leaves alone is not mistaken for one
  // it wrote. The state, node and timer are then laid over the pattern and have to come after it.
  for (u32 k = 0; k < 28; ++k) ram(s)[k] = static_cast<u8>(0x31 + k);
  wr32(s, static_cast<u32>(m.state));
  // Node 6 is the one whose initial kind is set below; the other 35 keep kind 1.
  wr32(s + 4, 6);
  wr32(s + 24, static_cast<u32>(m.timer));
  ram(kState)[0] = m.mode;
  ram(0x43B800)[0] = m.variant;
  std::memset(ram(kInitialKinds), 1, 36);
  ram(kInitialKinds + 6)[0] = m.initial;
  wr16(kCounts + 2 * m.i, static_cast<u16>(m.counter));
  for (u32 b = 0; b < 7; ++b) wr32(kStates + 4 * b, kBlocks[b]);
  // A non-zero mark, so a byte cleared by the tail can be told from one that was left.
  for (u32 k = 0; k < 4; ++k) ram(kSides + kSideBytes * k + 0x127)[0] = 0x99;
  // the byte pairs the tail copies: state value 7 at the record's +0
  for (u32 k = 0; k < 0x40; ++k) ram(0x520488 + k)[0] = static_cast<u8>(0xA0 + k);
}

// The side span starts at record 0's byte +0x127 and is four strides long, so it takes in that
// byte of all four records along with what lies between them.
const Spans kWrites = {{kP, 0x70}, {kCounts, 4}, {kSizes, 8}, {kLists, 0xC0}, {kSides + 0x127, 4 * kSideBytes},
                       {kState + 0x5C, 0x40}, {kGp - 27272, 8}, {kGp - 25144, 8}, {kGp - 25152, 4},
                       {0x43B83A, 12}, {kGp - 25164, 2}, {kGp - 25128, 2}, {0x4157F8, 16}};

// Runs the machine once on the fixture. The slot goes into a1 zero-extended, so this serves slots
// 0 and up; the tests on negative slots set the registers themselves with a sign-extended value.
harness::Outcome machine(const Match& m, std::function<void()> more = {}) {
  return harness::checked_run(kMachine, {.init = from_marked(kSp, kGp,
                                                             [=](EeContext& c) {
                                                               apply(m);
                                                               // Runs after apply so that a test can override what
                                                               // the common fixture wrote, such as P+8 or the mask
                                                               // words.
                                                               if (more) more();
                                                               c.gpr[a0].lo = kP;
                                                               c.gpr[a1].lo = m.i;
                                                             }),
                                         .writes = kWrites});
}

// Gives each stub an empty script. Tests call it right after reset_run and before scripting the
// stubs whose result steers the run, so that their own scripts come last.
void quiet_stubs() {
  for (const u32 t : {kSlotState, kHand, kShow, kGive, kDone, kRounds, kInput, kSound, kFinish, kLamp, kIndicator})
    harness::script(t, {});
}

// ---- the tail ------------------------------------------------------------------------------------------

TEST_F(Board, AStateAboveSixRunsOnlyTheTimerAndTheTail) {
  // The cases vary one condition at a time. Together they show that the indicator needs a timer at
  // 0 after the countdown, a count above 0, a zero word at P+20 + 4i, variant 0 and a mode other
  // than 6.
  const struct {
    const char* what;
    Match m;
    std::vector<u64> lamps;  // the a0 of each 0x3AEF88 call
    bool indicator;
    std::vector<u32> cleared;  // side records whose byte +0x127 goes
  } cases[] = {
      {"state 7, both lamps", {.i = 1, .state = 7}, {1, 3}, false, {}},
      {"a negative state", {.i = 0, .state = -1, .timer = 1}, {0, 2}, false, {}},
      {"mode 5 skips the second record", {.i = 1, .mode = 5}, {1}, false, {}},
      {"mode 6 skips the indicator", {.i = 0, .timer = 0, .mode = 6, .p20 = 0}, {0}, false, {}},
      {"mode 7 does not", {.i = 1, .timer = 1, .mode = 7, .p20 = 0}, {1}, true, {3}},
      {"slot 0's indicator at 62", {.i = 0, .timer = 1, .p20 = 0}, {0}, true, {2}},
      {"no indicator while the timer runs", {.i = 0, .timer = 2, .p20 = 0}, {0}, false, {2}},
      {"no indicator on the board variant", {.i = 1, .timer = 0, .variant = 1, .p20 = 0}, {1}, false, {3}},
      {"no indicator with count 0", {.i = 1, .timer = 0, .counter = 0, .p20 = 0}, {1}, false, {3}},
      {"count 0 on a kind-55 node", {.i = 1, .counter = 0, .initial = 55}, {3}, false, {1}},
      {"a negative count", {.i = 0, .counter = -1, .p20 = 0}, {}, false, {0, 2}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    quiet_stubs();
    const harness::Outcome o = machine(k.m);
    const u32 s = slot_record(k.m.i);
    // The countdown stops at 0: a timer of 5 becomes 4, 1 becomes 0, and 0 stays 0 without going
    // negative.
    EXPECT_EQ(rd32(s + 24), static_cast<u32>(k.m.timer > 0 ? k.m.timer - 1 : k.m.timer));
    EXPECT_EQ(rd32(s), static_cast<u32>(k.m.state));
    // the byte pair of state value k: 0x520488 + 2k
    const u32 pair = 0x520488 + 2 * static_cast<u32>(k.m.state);
    // Only state 7 has its pair inside the filled bytes: 0x520488 + 14 holds 0xAE and 0xAF. For
    // state -1 the address falls below the fixture, so nothing is known about it.
    if (k.m.state == 7) {
      EXPECT_EQ(rd32(s + 8), ram(pair)[0]);
      EXPECT_EQ(rd32(s + 12), ram(pair + 1)[0]);
    }
    std::vector<u64> lamps;
    bool indicator = false;
    for (const harness::StubCall& call : o.calls) {
      if (call.target == kLamp) {
        lamps.push_back(call.a[0]);
        EXPECT_EQ(call.a[1], 0u);
        EXPECT_EQ(call.a[2], 0u);
        EXPECT_EQ(call.a[3], 0x28u);
      }
      if (call.target == kIndicator) {
        indicator = true;
        EXPECT_EQ(call.a[0], 0x5204B8u);
        // Only the x position depends on the slot: 62 for slot 0 and 480 for any other, which is
        // why slot -3 further down expects 480 too.
        EXPECT_EQ(call.a[1], k.m.i == 0 ? 62u : 480u);
        EXPECT_EQ(call.a[2], 350u);
        EXPECT_EQ(call.a[3], 10u);
        EXPECT_EQ(call.t[0], 5u);
        EXPECT_EQ(call.t[1], 370u);
      }
    }
    EXPECT_EQ(lamps, k.lamps);
    EXPECT_EQ(indicator, k.indicator);
    // All four records are checked, so clearing the wrong slot's byte fails as surely as not
    // clearing the right one.
    for (u32 r = 0; r < 4; ++r) {
      const bool gone = std::find(k.cleared.begin(), k.cleared.end(), r) != k.cleared.end();
      EXPECT_EQ(ram(kSides + kSideBytes * r + 0x127)[0], gone ? 0 : 0x99) << r;
    }
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    // These are the registers a callee must preserve, and they must still hold the marks they were
    // given at the start.
    for (const u32 r : {s0, s1, s2, s3, s4, s5, s6, s7, fp}) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r));
  }
}

TEST_F(Board, TheTailOfANegativeSlotTakesItsProductsSigned) {
  // Slots -1 and -3 in state 7: the record P + 32 + 28i lies over P's own
  // words (below them for -3), the side records below 0x879640. Each case
  // ends on one product, left in LO and HI: the record's for -1 with a
  // count, the side record's of i for -1 without, that of i + 2 for -3.
  constexpr u32 kBelow = kSides - kSideBytes + 0x127;  // side record -1's byte
  // LO keeps the last multiplication, so the expected product also tells which path ran last. For
  // slot -1 with a count it is 28 * -1 = -28; once a side byte is cleared it is 0xB8A0 * -1.
  const struct {
    const char* what;
    i32 i;
    i16 counter;
    u32 p20;  // the word P + 20 + 4i
    std::vector<u64> lamps;
    bool indicator, below_cleared;
    i32 product;
  } cases[] = {
      {"slot -1 with a count", -1, 2, 1, {sx(0xFFFFFFFF), 1}, false, false, -28},
      {"slot -1, a negative count", -1, -1, 1, {1}, false, true, -0xB8A0},
      {"slot -3, slot + 2 is -1", -3, 2, 0, {sx(0xFFFFFFFD)}, true, true, -0xB8A0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    quiet_stubs();
    // The unsigned product wraps modulo 2^32, which gives the right address below the base: P + 4
    // for slot -1 and P - 52 for slot -3.
    const u32 rec = kP + 32 + 28 * static_cast<u32>(k.i);
    const auto fixture = [&] {
      std::memset(ram(kP - 0x40), 0x5A, 0x40);
      std::memset(ram(kP), 0, 0x70);
      for (u32 b = 0; b < 28; ++b) ram(rec)[b] = static_cast<u8>(0x31 + b);
      wr32(rec, 7);
      wr32(rec + 4, 6);
      // At 0 the countdown leaves it alone and the indicator may show. For slot -1 this word is
      // also P+28.
      wr32(rec + 24, 0);
      // Has to follow the record fill: for slot -1 the word is P+16, which is the record's own
      // +12. For slot -3 it is P+8, outside the record.
      wr32(kP + 20 + 4 * static_cast<u32>(k.i), k.p20);
      ram(kState)[0] = 0;
      ram(0x43B800)[0] = 0;
      std::memset(ram(kInitialKinds), 1, 36);
      ram(kInitialKinds + 6)[0] = 3;
      wr16(kCounts + 2 * static_cast<u32>(k.i), static_cast<u16>(k.counter));
      ram(kBelow)[0] = 0x99;
      for (u32 b = 0; b < 0x40; ++b) ram(0x520488 + b)[0] = static_cast<u8>(0xA0 + b);
    };
    const harness::Outcome o = harness::checked_run(
        kMachine, {.init = from_marked(kSp, kGp,
                                       [&](EeContext& c) {
                                         fixture();
                                         c.gpr[a0].lo = kP;
                                         // A 32-bit value sits sign-extended in the 64-bit
                                         // register, so the lamp calls are expected to pass on
                                         // sx(0xFFFFFFFF) and not 0xFFFFFFFF.
                                         c.gpr[a1].lo = sx(static_cast<u32>(k.i));
                                       }),
                   .writes = {{kP - 0x40, 0x40 + 0x70}, {kBelow, 1}}});
    std::vector<u64> lamps;
    bool indicator = false;
    for (const harness::StubCall& call : o.calls) {
      if (call.target == kLamp) lamps.push_back(call.a[0]);
      if (call.target == kIndicator) {
        indicator = true;
        EXPECT_EQ(call.a[1], 480u);
      }
    }
    EXPECT_EQ(lamps, k.lamps);
    EXPECT_EQ(indicator, k.indicator);
    EXPECT_EQ(ram(kBelow)[0], k.below_cleared ? 0 : 0x99);
    EXPECT_EQ(rd32(rec), 7u);
    EXPECT_EQ(rd32(rec + 8), 0xAEu);  // the byte pair of state 7
    EXPECT_EQ(rd32(rec + 12), 0xAFu);
    EXPECT_EQ(o.ctx.lo.lo, sx(static_cast<u32>(k.product)));
    // HI is the upper half of a signed 64-bit product, hence all ones for a small negative result.
    // An unsigned multiply would leave something else here.
    EXPECT_EQ(o.ctx.hi.lo, ~u64{0});
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  }
}

// Slot -1's record lies over P+4 .. P+31; the rest of P and 64 bytes below it are filled.
void slot_minus_one(i32 state) {
  // P+28 is left 0 by the second fill. It is both slot -1's timer and the pause word, so the
  // countdown does nothing and the drain runs.
  std::memset(ram(kP - 0x40), 0x5A, 0x40);
  std::memset(ram(kP), 0, 0x70);
  wr32(kP + 4, static_cast<u32>(state));
  // The same word is the flag for the set-up block's timer preset, so a run of that block on slot
  // -1 always takes the preset.
  wr32(kP + 8, 6);  // its node
  wr32(kP + 16, 1);  // P + 20 + 4i
  ram(kState)[0] = 0;
  ram(0x43B800)[0] = 0;
  std::memset(ram(kInitialKinds), 1, 36);
  ram(kInitialKinds + 6)[0] = 3;
  for (u32 b = 0; b < 7; ++b) wr32(kStates + 4 * b, kBlocks[b]);
  for (u32 b = 0; b < 0x40; ++b) ram(0x520488 + b)[0] = static_cast<u8>(0xA0 + b);
}

TEST_F(Board, TheValueBlockOfSlotMinusOne) {
  // The values 6 below slot 0's; the product 6 * -1 is the run's last.
  harness::reset_run();
  quiet_stubs();
  harness::script(kRounds, {.v0 = 0});
  harness::script(kInput, {.v0 = 2});
  const harness::Outcome o = harness::checked_run(
      kMachine, {.init = from_marked(kSp, kGp,
                                     [](EeContext& c) {
                                       slot_minus_one(2);
                                       wr16(kCounts - 2, 2);
                                       for (u32 r = 0; r < 4; ++r) {
                                         wr32(0x415768 + 4 * r, 0);
                                         wr32(0x415758 + 4 * r, 0);
                                         // Every low bit except 0x100 is set. The list step hangs
                                         // on that bit alone, so the block goes on to steering and
                                         // buttons.
                                         wr32(0x415728 + 4 * r, 0xFEFF);
                                       }
                                       std::memset(ram(kValues - 6), 0x77, 24);
                                       wr16(kValues - 6, 50);
                                       wr16(kValues - 4, 100);
                                       c.gpr[a0].lo = kP;
                                       c.gpr[a1].lo = ~u64{0};
                                     }),
                 .writes = {{kP - 0x40, 0x40 + 0x70}, {kValues - 6, 4}}});
  EXPECT_EQ(rd16(kValues - 6), 50u);
  // One run takes 20 off: 100 becomes 80. With no steering bits set, the value beside it stays 50.
  EXPECT_EQ(rd16(kValues - 4), 80u);
  EXPECT_EQ(rd16(kValues), 0x7777u);
  std::vector<u32> got;
  std::vector<u64> lamps;
  for (const harness::StubCall& call : o.calls) {
    // Splits the tail's lamp calls from the block's own, so that each can be compared in order.
    if (call.target == kLamp) lamps.push_back(call.a[0]);
    else if (call.target != kIndicator) got.push_back(call.target);
  }
  EXPECT_EQ(got, (std::vector<u32>{kRounds, kInput}));
  EXPECT_EQ(o.calls[0].a[0], ~u64{0});
  EXPECT_EQ(o.calls[1].a[0], ~u64{0});
  EXPECT_EQ(lamps, (std::vector<u64>{~u64{0}, 1}));
  EXPECT_EQ(rd32(kP + 4), 2u);
  EXPECT_EQ(o.ctx.lo.lo, sx(static_cast<u32>(-6)));
  EXPECT_EQ(o.ctx.hi.lo, ~u64{0});
}

TEST_F(Board, TheSetUpBlockOfSlotMinusOneHandsOverItsEntries) {
  // r 3 on slot -1: its list is 96 bytes below slot 0's; the product
  // 96 * -1 is the run's last.
  harness::reset_run();
  quiet_stubs();
  harness::script(kSlotState, {.v0 = 3});
  const harness::Outcome o = harness::checked_run(
      kMachine, {.init = from_marked(kSp, kGp,
                                     [](EeContext& c) {
                                       slot_minus_one(0);
                                       // Both per-slot flags must be 0 here, or the set-up block
                                       // would take one of the paths that TheSetUpBlocksTwoFlags
                                       // covers.
                                       wr16(kGp - 29808 - 2, 0);
                                       wr16(kGp - 29760 - 2, 0);
                                       ram(0x4157F8 - 8)[0] = 6;  // slot -1's marker node
                                       // The top bit is set so that a word loaded without sign
                                       // extension shows up in the 64-bit arguments checked below.
                                       // Entries are 12 bytes long, so j 0 and 1 are the first
                                       // entry's two words and j 3 starts the second entry.
                                       for (u32 j = 0; j < 4; ++j) wr32(kLists - 96 + 4 * j, 0x80000100u + j);
                                       c.gpr[a0].lo = kP;
                                       c.gpr[a1].lo = ~u64{0};
                                     }),
                 .writes = {{kP - 0x40, 0x40 + 0x70}, {kState + 0x3E, 4}, {kSizes - 4, 4}, {kCounts - 2, 2},
                            {kGp - 27276, 4}, {kGp - 25164, 2}, {kGp - 25129, 1}}});
  // No lamp call follows, so this path does not run the tail. That is also why P+12, the record's
  // +8 for this slot, can keep the preset 60 instead of a byte of the pair.
  ASSERT_EQ(call_targets(o), (std::vector<u32>{kSlotState, kSlotState, kHand, kGive, kDone, kHand, kGive, kDone}));
  EXPECT_EQ(o.calls[2].a[0], ~u64{0});
  EXPECT_EQ(o.calls[2].a[1], sx(0x80000100));
  EXPECT_EQ(o.calls[2].a[2], kLists - 96 + 4);
  // The hand-out receives the address of this word and the next call its contents. The stub leaves
  // the word alone, so the fixture's value arrives.
  EXPECT_EQ(o.calls[3].a[2], sx(0x80000101));
  EXPECT_EQ(o.calls[7].a[0], 1u);  // i + 2
  EXPECT_EQ(rd32(kP + 4), 6u);
  EXPECT_EQ(rd32(kP + 12), 60u);  // the timer preset ran: P+8 was set
  EXPECT_EQ(rd16(kCounts - 2), 4u);
  EXPECT_EQ(o.ctx.lo.lo, sx(static_cast<u32>(-96)));
  EXPECT_EQ(o.ctx.hi.lo, ~u64{0});
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
}

TEST_F(Board, TheDispatchIntoUnwrittenBlocksReportsTheirMiss) {
  for (const i32 state : {1, 3, 4, 5}) {
    SCOPED_TRACE(state);
    harness::reset_run();
    quiet_stubs();
    // The run is expected to stop at the block's address, so the halt itself proves which table
    // word the dispatch followed.
    const harness::Outcome o = halting_run::run(
        kMachine,
        {.init = from_marked(kSp, kGp,
                             [=](EeContext& c) {
                               apply({.i = 0, .state = state});
                               c.gpr[a0].lo = kP;
                               c.gpr[a1].lo = 0;
                             }),
         .writes = kWrites},
        halting_run::missing_code(kBlocks[state], 0x1000));
    EXPECT_EQ(o.ctx.pc, kBlocks[state] + 1);
    // The fixture's 5 is already 4 at the halt, so the countdown comes before the jump.
    EXPECT_EQ(rd32(slot_record(0) + 24), 4u);  // the timer went first
  }
}

// ---- the set-up block ------------------------------------------------------------------------------------

TEST_F(Board, TheSetUpBlockFollowsTheSlotsState) {
  // The result r of 0x3BA450 picks the branch: 0 and 1 lead to state 2, 2 to a hand-out, 3 to
  // handing over entries, and anything else leaves the state. Modes 0x85 and 0x82 show that the
  // whole mode byte is compared, as they do not act like 5 and 2.
  const struct {
    const char* what;
    i64 r;
    u8 mode;
    i32 state_after;
    std::vector<u32> calls;  // after the two slot-state calls
    u8 variant = 0;
  } cases[] = {
      {"r 0: state 2", 0, 0, 2, {}},
      {"r 1: state 2", 1, 0, 2, {}},
      {"r -1: no state", -1, 0, 0, {}},
      {"r 4: no state", 4, 0, 0, {}},
      {"r 2 in mode 0: state 1", 2, 0, 1, {kHand, kShow}},
      {"r 2 in mode 2: state 4", 2, 2, 4, {kHand, kShow}},
      {"r 3: both entries handed over, state 6", 3, 0, 6, {kHand, kGive, kDone, kHand, kGive, kDone}},
      {"r 3 in mode 5: the first only", 3, 5, 6, {kHand, kGive, kDone}},
      {"r 3 in mode 6: the first only", 3, 6, 6, {kHand, kGive, kDone}},
      {"r 3 in mode 7: both entries", 3, 7, 6, {kHand, kGive, kDone, kHand, kGive, kDone}},
      {"r 3 in mode 0x85: both entries", 3, 0x85, 6, {kHand, kGive, kDone, kHand, kGive, kDone}},
      {"r 2 in mode 0x82: state 1", 2, 0x82, 1, {kHand, kShow}},
      {"r 2 with variant 0x80: no hand-out", 2, 0, 1, {}, 0x80},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    quiet_stubs();
    harness::script(kSlotState, {.v0 = static_cast<u64>(k.r)});
    const u32 i = 1;
    const harness::Outcome o = machine({.i = i, .state = 0, .mode = k.mode, .variant = k.variant}, [] {
      wr16(kGp - 29808 + 2, 0);
      wr16(kGp - 29760 + 2, 0);
      // A value other than 1, so that the mark checked below must have been written by the run.
      wr32(kGp - 27272 + 4, 0x55);
      for (u32 j = 0; j < 2; ++j) {
        wr32(kLists + 96 + 12 * j, 0x100 + j);
        wr32(kLists + 96 + 12 * j + 4, 0x200 + j);
      }
    });
    const u32 s = slot_record(i);
    EXPECT_EQ(rd32(s), static_cast<u32>(k.state_after));
    // The fixture starts the timer at 5 and the countdown alone would leave 4, so the 0 comes from
    // the set-up block.
    EXPECT_EQ(rd32(s + 24), 0u);
    // Neither flag: the count is the list size, which the slot state
    // record has just made 4, and the slot is marked in gp-27272.
    EXPECT_EQ(rd16(kCounts + 2), 4u);
    EXPECT_EQ(rd32(kSizes + 4), 4u);
    EXPECT_EQ(rd32(kGp - 27272 + 4), 1u);
    std::vector<u32> targets = call_targets(o);
    ASSERT_GE(targets.size(), 2u);
    EXPECT_EQ(targets[0], kSlotState);  // from the cursor refresh
    EXPECT_EQ(targets[1], kSlotState);
    // Only this copy is shortened. The indices into o.calls below still count the two slot-state
    // calls, so the first hand-out is call 2.
    targets.erase(targets.begin(), targets.begin() + 2);
    EXPECT_EQ(targets, k.calls);
    if (k.r == 3) {
      EXPECT_EQ(o.calls[2].a[0], i);
      EXPECT_EQ(o.calls[2].a[1], 0x100u);
      EXPECT_EQ(o.calls[2].a[2], kLists + 96 + 4);
      EXPECT_EQ(o.calls[3].a[1], 0x100u);
      EXPECT_EQ(o.calls[3].a[2], 0x200u);
      EXPECT_EQ(o.calls[3].a[3], 1u);
      if (k.calls.size() == 6) {
        // The second entry starts 12 bytes on and its second word another 4, hence 16.
        EXPECT_EQ(o.calls[5].a[2], kLists + 96 + 16);
        EXPECT_EQ(o.calls[6].a[0], i + 2);
        EXPECT_EQ(o.calls[6].a[1], 0x101u);
        EXPECT_EQ(o.calls[6].a[2], 0x201u);
        EXPECT_EQ(o.calls[7].a[0], i + 2);
      }
    }
    if (k.r == 2) {
      // Set even when the variant suppresses the hand-out, which is why it is checked before
      // looking at the calls.
      EXPECT_EQ(rd32(kGp - 25144 + 4), 60u);
      if (!k.calls.empty()) {
        EXPECT_EQ(o.calls[2].a[2], kSp - 0xD0);  // the word the hand-out writes
        EXPECT_EQ(o.calls[3].a[2], 0u);
      }
    }
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  }
}

TEST_F(Board, TheSetUpBlocksTwoFlags) {
  // gp-29808: the count from the list size and a timer of 90; else
  // gp-29760: the list emptied, count 0 and gp-27272 cleared.
  for (const bool done : {true, false}) {
    SCOPED_TRACE(done);
    harness::reset_run();
    quiet_stubs();
    harness::script(kSlotState, {.v0 = sx(0xFFFFFFFF)});
    const harness::Outcome o = machine({.i = 0, .state = 0}, [=] {
      // Only the top bit is set, so the flag counts as raised for any non-zero halfword, negative
      // ones included. The second flag is 1 in both rounds, which shows that the first one wins
      // when both are up.
      wr16(kGp - 29808, done ? 0x8000 : 0);
      wr16(kGp - 29760, 1);
      wr32(kGp - 27272, 0x55);
      std::memset(ram(kLists), 0x3C, 0xC0);
    });
    EXPECT_EQ(rd32(slot_record(0) + 24), done ? 90u : 0u);
    EXPECT_EQ(rd16(kCounts), done ? 4u : 0u);
    EXPECT_EQ(rd32(kGp - 27272), done ? 0x55u : 0u);
    // Eight entries of 12 bytes make up slot 0's 96. Emptying writes two words and a halfword of
    // each, and the last halfword at +10 keeps its fill on either path.
    for (u32 j = 0; j < 8; ++j) {
      EXPECT_EQ(rd32(kLists + 12 * j), done ? 0x3C3C3C3Cu : 0xFFFFFFFFu);
      EXPECT_EQ(rd32(kLists + 12 * j + 4), done ? 0x3C3C3C3Cu : 0xFFFFFFFFu);
      EXPECT_EQ(rd16(kLists + 12 * j + 8), done ? 0x3C3Cu : 0xFFFFu);
      EXPECT_EQ(rd16(kLists + 12 * j + 10), 0x3C3Cu);
    }
    EXPECT_EQ(rd32(kLists + 96), 0x3C3C3C3Cu);  // slot 1's list stays
    EXPECT_EQ(call_targets(o), (std::vector<u32>{kSlotState, kSlotState}));
  }
}

TEST_F(Board, TheSetUpBlockPresetsTheTimersWhileP8IsSet) {
  // P+8 set: the record's timers (P+8 2400, P+12 60) and the turn counter
  // 90, then the set-up as without it.
  harness::reset_run();
  quiet_stubs();
  harness::script(kSlotState, {.v0 = sx(0xFFFFFFFF)});
  const harness::Outcome o = machine({.i = 0, .state = 0}, [] {
    // Only the top bit is set, so a test for a positive number would miss it; the preset has to
    // run on any non-zero word.
    wr32(kP + 8, 0x80000000);
    wr16(kGp - 25164, 0x1234);
    wr16(kGp - 29808, 0);
    wr16(kGp - 29760, 0);
  });
  EXPECT_EQ(rd32(kP + 8), 2400u);
  EXPECT_EQ(rd32(kP + 12), 60u);
  EXPECT_EQ(rd16(kGp - 25164), 90u);
  // The preset does not touch the slot's own timer, which ends at 0 as in a run without it.
  EXPECT_EQ(rd32(slot_record(0) + 24), 0u);
  EXPECT_EQ(rd32(kGp - 27272), 1u);
  EXPECT_EQ(call_targets(o), (std::vector<u32>{kSlotState, kSlotState}));
}

TEST_F(Board, TheSetUpBlockHandsOutTheRollingValueOnKind55) {
  // r 2 with the marker's node of kind 55: the slot's rolling value is
  // what is handed out and shown, not the kind.
  harness::reset_run();
  quiet_stubs();
  harness::script(kSlotState, {.v0 = 2});
  const harness::Outcome o = machine({.i = 1, .state = 0}, [] {
    wr16(kGp - 29808 + 2, 0);
    wr16(kGp - 29760 + 2, 0);
    ram(0x4157F8 + 8)[0] = 6;         // slot 1's marker node
    // A node takes 12 bytes with its kind in the halfword at +6. Kind 55 is what switches the
    // hand-out from the kind to the rolling value.
    wr16(kNodes + 12 * 6 + 6, 55);
    wr32(kGp - 27112 + 4, 0x80000033);  // slot 1's rolling value
  });
  EXPECT_EQ(rd32(slot_record(1)), 1u);
  EXPECT_EQ(rd32(slot_record(1) + 4), 6u);
  EXPECT_EQ(rd32(slot_record(1) + 16), 0x80000033u);
  ASSERT_EQ(call_targets(o), (std::vector<u32>{kSlotState, kSlotState, kHand, kShow}));
  EXPECT_EQ(o.calls[2].a[0], 1u);
  EXPECT_EQ(o.calls[2].a[1], sx(0x80000033));
  EXPECT_EQ(o.calls[3].a[1], sx(0x80000033));
  EXPECT_EQ(rd32(kGp - 25144 + 4), 60u);
}

// ---- the value block -------------------------------------------------------------------------------------

struct Value {
  const char* what;
  u32 i;
  u32 steer, buttons;  // the masks at 0x415768 and 0x415758 of the input
  u16 value;           // at 0x43B83A + 6i
  // Loses 20 a run and stops at 0, so 10 becomes 0 and does not wrap.
  u16 drain;           // at 0x43B83C + 6i
  u32 p28;
  u16 value_after, drain_after;
  // The step sound is expected only when the value moved without being clamped: 140 + 10 = 150
  // sounds, while 145 + 10 is cut to 150 and stays silent.
  bool step_sound, finish;
};

TEST_F(Board, TheValueBlockSteersTheSlotsValue) {
  // Bits 0x2000 and 0x8000 step by one and are mirrored for slot 0; 0x1000 and 0x4000 step by ten
  // and are not. Opposite bits cancel. The result is held to 1..150 and compared unsigned, so
  // 0x8000 ends at 150 and not at 1.
  const Value cases[] = {
      {"right on slot 1", 1, 0x2000, 0, 50, 100, 0, 51, 80, true, false},
      {"right on slot 0 goes down", 0, 0x2000, 0, 50, 100, 0, 49, 80, true, false},
      {"left on slot 1", 1, 0x8000, 0, 50, 100, 0, 49, 80, true, false},
      {"left and right drop", 1, 0xA000, 0, 50, 100, 0, 50, 80, false, false},
      {"up: ten", 1, 0x1000, 0, 50, 100, 0, 60, 80, true, false},
      {"down: minus ten", 0, 0x4000, 0, 50, 100, 0, 40, 80, true, false},
      {"up and down drop", 0, 0x5000, 0, 50, 100, 0, 50, 80, false, false},
      {"clamped at 1", 1, 0x4000, 0, 5, 100, 0, 1, 80, false, false},
      {"clamped at 150", 1, 0x1000, 0, 145, 100, 0, 150, 80, false, false},
      {"150 reached unclamped", 1, 0x1000, 0, 140, 100, 0, 150, 80, true, false},
      {"151 clamped at 150", 1, 0x2000, 0, 150, 100, 0, 150, 80, false, false},
      {"1 reached unclamped", 1, 0x2000, 0, 0, 100, 0, 1, 80, true, false},
      {"a value with the top bit set is above 150", 1, 0x2000, 0, 0x8000, 100, 0, 150, 80, false, false},
      {"the drain stops at 0", 1, 0, 0, 50, 10, 0, 50, 0, false, false},
      {"no drain while paused", 1, 0, 0, 50, 10, 1, 50, 10, false, false},
      {"a button finishes", 1, 0, 0x04, 50, 100, 0, 50, 80, false, true},
      {"0x400 finishes as 0x4", 0, 0, 0x400, 50, 100, 0, 50, 80, false, true},
      {"0x200 does not", 0, 0, 0x200, 50, 100, 0, 50, 80, false, false},
      {"opposite button pairs drop, 0x4 stays", 1, 0, 0xF004, 50, 100, 0, 50, 80, false, true},
      {"opposite button pairs alone", 1, 0, 0xF000, 50, 100, 0, 50, 80, false, false},
  };
  for (const Value& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    quiet_stubs();
    harness::script(kRounds, {.v0 = 0});  // one round
    // The result is the index into the three mask tables, so this run reads the words at +8.
    harness::script(kInput, {.v0 = 2});
    const harness::Outcome o = machine({.i = k.i, .state = 2, .counter = 0, .p28 = k.p28}, [=] {
      for (u32 r = 0; r < 4; ++r) {
        wr32(0x415768 + 4 * r, 0);
        wr32(0x415758 + 4 * r, 0);
        wr32(0x415728 + 4 * r, 0xFEFF);
      }
      // The other words of both tables stay 0, so reading with a wrong index would lose the
      // steering or the button.
      wr32(0x415768 + 8, k.steer);
      wr32(0x415758 + 8, k.buttons);
      std::memset(ram(kValues - 6), 0x77, 24);
      wr16(kValues + 6 * k.i, k.value);
      wr16(kValues + 6 * k.i + 2, k.drain);
      // A bit that belongs to neither slot. Finishing must add the slot's bit to it and not
      // replace the word: for slot 1, 0x10 becomes 0x12.
      wr32(kGp - 25152, 0x10);
    });
    EXPECT_EQ(rd16(kValues + 6 * k.i), k.value_after);
    EXPECT_EQ(rd16(kValues + 6 * k.i + 2), k.drain_after);
    EXPECT_EQ(rd16(kValues + 6 * (1 - k.i)), 0x7777u);
    std::vector<u32> want = {kRounds, kInput};
    if (k.step_sound) want.push_back(kSound);
    if (k.finish) {
      want.push_back(kSound);
      want.push_back(kFinish);
    }
    std::vector<u32> got;
    // The tail's calls depend on the count and the timer and have their own test, so they are left
    // out of this order.
    for (const u32 t : call_targets(o))
      if (t != kLamp && t != kIndicator) got.push_back(t);
    EXPECT_EQ(got, want);
    EXPECT_EQ(o.calls[1].a[0], k.i);
    EXPECT_EQ(o.calls[1].a[1], 0u);
    if (k.step_sound) {
      EXPECT_EQ(o.calls[2].a[0], 3u);
      EXPECT_EQ(o.calls[2].a[1], 0u);
    }
    EXPECT_EQ(rd32(slot_record(k.i)), k.finish ? 6u : 2u);
    EXPECT_EQ(rd32(kGp - 25152), k.finish ? 0x10u | (1u << k.i) : 0x10u);
  }
}

TEST_F(Board, TheValueBlockWithNoRoundReadsNoInput) {
  // 0x3B01B0's n of -1 or below: no round, so no input word is read; the
  // drain still runs and the value stays.
  for (const u64 n : {sx(0xFFFFFFFF), sx(0x80000000)}) {
    // The round count is n + 1 with n taken as signed. 0x80000000 guards against an unsigned
    // comparison, which would turn it into a very long loop.
    SCOPED_TRACE(n);
    harness::reset_run();
    quiet_stubs();
    harness::script(kRounds, {.v0 = n});
    harness::script(kInput, {.v0 = 2});
    const harness::Outcome o = machine({.i = 1, .state = 2, .counter = 0, .p28 = 0}, [] {
      // All words of the tables are armed, so any input read would move the value or finish the
      // slot.
      for (u32 r = 0; r < 4; ++r) {
        wr32(0x415768 + 4 * r, 0x2000);
        wr32(0x415758 + 4 * r, 0x04);
        wr32(0x415728 + 4 * r, 0xFEFF);
      }
      wr16(kValues + 6, 50);
      wr16(kValues + 8, 100);
      wr32(kGp - 25152, 0x10);
    });
    EXPECT_EQ(rd16(kValues + 6), 50u);
    EXPECT_EQ(rd16(kValues + 8), 80u);
    std::vector<u32> got;
    for (const u32 t : call_targets(o))
      if (t != kLamp && t != kIndicator) got.push_back(t);
    EXPECT_EQ(got, (std::vector<u32>{kRounds}));
    EXPECT_EQ(rd32(slot_record(1)), 2u);
    EXPECT_EQ(rd32(kGp - 25152), 0x10u);
  }
}

TEST_F(Board, TheValueBlocksListButtonRunsTheListStep) {
  // Bit 0x100 of the last input's word at 0x415728: the list step (here
  // held by the record's +28) and then the tail, no steering.
  harness::reset_run();
  quiet_stubs();
  // The rounds are numbered from 0 and passed to the input call as its second argument, so the
  // third call carries 2.
  harness::script(kRounds, {.v0 = 2});  // three rounds
  harness::script(kInput, {.v0 = 1});
  const harness::Outcome o = machine({.i = 1, .state = 2, .p28 = 1}, [] {
    // Steering and a finishing button are armed at the same index. Value 50 and state 2 surviving
    // the run shows that the list button is looked at first and bypasses both.
    wr32(0x415728 + 4, 0x100);
    wr32(0x415768 + 4, 0x2000);
    wr32(0x415758 + 4, 0x4);
    wr16(kValues + 6, 50);
  });
  EXPECT_EQ(rd16(kValues + 6), 50u);
  const std::vector<u32> t = call_targets(o);
  ASSERT_GE(t.size(), 4u);
  // Only the block's own calls are compared; whatever the tail adds comes after them. The size
  // check above keeps the slice in range.
  EXPECT_EQ(std::vector<u32>(t.begin(), t.begin() + 4), (std::vector<u32>{kRounds, kInput, kInput, kInput}));
  EXPECT_EQ(o.calls[3].a[1], 2u);
  EXPECT_EQ(rd32(slot_record(1)), 2u);
}

}  // namespace
