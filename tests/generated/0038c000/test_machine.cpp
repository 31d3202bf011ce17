// The two state-machine steps of the view in unit 0x38C000 (with the harness
// probes): 0x38D518 with the flag and pair tests before the dispatch, the
// bound of the state word, and the case blocks with their call sequences
// and next states; 0x38DEA0 with the side, the ordering flag, the fade
// length and its case blocks. The units it calls outside its own are recording stubs; the
// routines of this unit run real, the reference step 0x38EC08 among them. The jump
// tables, the actor and object records and the state word are fixtures.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "generated/units/common/game_records.h"
#include "tests/generated/common/halting_run.h"
#include "tests/generated/common/unit_test.h"
#include "tests/generated/common/view_control.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace view_control;
using L = kit::UnitInfo<0x38C000>;
namespace ac = game_records::actor;
namespace pl = game_records::placement;
namespace vr = game_records::view_record;

constexpr u32 kStart = 0x38D518, kEnd = 0x38DA28, kExit = 0x38DA04;
constexpr u32 kFrame = 0x50;
constexpr u32 kTable = 0x507F70, kPickTable = 0x507FC0;
constexpr u32 kBlendStates = 0x507EE0;  // the blend step's state table
constexpr u32 kState = 0x100300;  // the state word a2 points at

// The case blocks in address order; the fixture's table sends state s to
// the s-th (states 0..17), 18 and 19 to the last two.
constexpr u32 kPickBlock = 0x38D5A8, kResetFade = 0x38D5F4, kFadeStep = 0x38D640, kResetBlend = 0x38D65C,
              kBlendStep = 0x38D6A8, kSwap = 0x38D944, kSwapRest = 0x38D978, kToward = 0x38D998,
              kFirstPair = 0x38D9E4, kSecondPair = 0x38D9F8;
constexpr u32 kBlocks[] = {kPickBlock, kResetFade, kFadeStep, kResetBlend, kBlendStep, 0x38D6D8,
                           0x38D740,   0x38D770,   0x38D7D8,  0x38D808,    0x38D870,   0x38D8A0,
                           0x38D908,   kSwap,      kSwapRest, kToward,     kFirstPair, kSecondPair};
// The picks 6..13 of 0x38BF98: the first and the last to the two pair
// blocks, the others back to the reset block.
constexpr u32 kPicks[] = {kFirstPair, kResetFade, kResetFade, kResetFade, kResetFade, kResetFade, kResetFade, kSecondPair};

// The units called.
constexpr u32 kFlagTest = 0x3ABCC0, kPairTest = 0x393788, kPick = 0x38BF98, kSeqPick = 0x38BFE0;
constexpr u32 kLook = 0x390E08, kPlace = 0x395400, kView = 0x3927D8, kSettle = 0x396CF8,
              kFrame2 = 0x391048, kViewStream = 0x3927B8, kSetup = 0x3963C0, kSync = 0x35C2B0, kSwapPlace = 0x395718,
              kAfterSwap = 0x395750, kToward2 = 0x395C90, kPair1 = 0x3D0A38, kPair2 = 0x3D2818;
constexpr std::initializer_list<u32> kStubs = {kFlagTest, kPairTest, kPick, kLook,     kPlace,     kView,
                                               kSettle,   kFrame2,   kViewStream, kSetup, kSync, kSwapPlace,
                                               kAfterSwap, kToward2, kPair1,  kPair2,    0x395D20,   0x395EE0,
                                               0x396320,  0x396620,  kSeqPick};

void place_tables() {
  for (u32 s = 0; s < 20; ++s) wr32(kTable + 4 * s, s < std::size(kBlocks) ? kBlocks[s] : kBlocks[s - 2]);
  for (u32 k = 0; k < std::size(kPicks); ++k) wr32(kPickTable + 4 * k, kPicks[k]);
}

std::vector<u32> stub_targets(const harness::Outcome& o) {
  std::vector<u32> t;
  for (const auto& k : o.calls)
    if (std::find(kStubs.begin(), kStubs.end(), k.target) != kStubs.end()) t.push_back(k.target);
  return t;
}

// A run of the step: a0/a1 = X/Y, a2 = the state word; s1/s2/s3 as the
// routine keeps them and s0 = 0x430000, for the runs that start inside it
// (their frame made: ra 0x1000, the saved registers' marks). The sequence
// countdown is high, so that 0x38C048 passes its argument through.
harness::Setup step_setup(u32 state, std::function<void(EeContext&)> init) {
  harness::Setup s{
      .init = from_marked(kSp, kGp,
                          [state, init](EeContext& c) {
                            std::memset(ram(kCb), 0, kCbBytes);
                            clear_reference_words();
                            // No state table for the blend step, whatever an earlier test
                            // placed: its dispatch jumps to 0.
                            std::memset(ram(kBlendStates), 0, 15 * 4);
                            clear_focal_blocks();
                            harness::script(0x3954E8, {.v0 = 0, .writes = {}});  // the fade's channel 2: none
                            place_tables();
                            place_kinds(0x20, 0x20);
                            wr32(kState, state);
                            wr16(g(gl::flag_7434), 0);
                            wr32(g(gl::sequence_countdown), 500);
                            wr64(kSp + 0x40, 0x1000);
                            for (u32 r = s0; r <= s3; ++r) wr64(kSp + 0x10 * (r - s0), 0x5000 + r);
                            c.gpr[a0].lo = kX;
                            c.gpr[a1].lo = kY;
                            c.gpr[a2].lo = kState;
                            c.gpr[s0].lo = 0x430000;
                            c.gpr[s1].lo = kX;
                            c.gpr[s2].lo = kY;
                            c.gpr[s3].lo = kState;
                            init(c);
                          }),
      .memory = {{ram(kCb), kCbBytes}, {ram(kState), 4}, {ram(kGp - 0x7500), 0x7500}},
      .writes = control_writes() + reference_writes() +
                Spans{{kState, 4}, {g(gl::view_counter), 4}, {pl::kArray, pl::kBytes * pl::kSlots}, {vr::kAddress, 0x20}},
      .frame = kFrame};
  return s;
}

void expect_returned(const harness::Outcome& o) {
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp + kFrame);
  for (u32 r = s0; r <= s3; ++r) EXPECT_EQ(o.ctx.gpr[r].lo, 0x5000u + r) << "s" << r - s0;
}

class Machine : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
  }
  // The stubs' answers set here must not reach the next test of the batch.
  void TearDown() override { harness::clear_scripts(); }
};

// The flag at gp-0x7434 asks 0x3ABCC0 and then 0x393788 about the pair; a
// non-zero answer of the latter returns 0 at once, CB+0xC0 unchanged and
// CB+0x2C cleared all the same. State 18 reaches the first pair block.
TEST_F(Machine, TheHeadTestsAndTheKindResult) {
  const struct {
    const char* what;
    u16 flag;
    u64 flag_test, pair_test;
    std::vector<u32> calls;
    bool dispatched;
    u64 cycles;  // the routine's own
  } cases[] = {
      {"no flag", 0, 1, 1, {kPair1}, true, 13 + 2 + 5 + 7 + 3 + 2 + 9},
      {"the flag, 0x3ABCC0 says go on", 1, 1, 1, {kFlagTest, kPair1}, true, 13 + 3 + 2 + 2 + 5 + 7 + 3 + 2 + 9},
      {"the flag read unsigned", 0x8000, 1, 1, {kFlagTest, kPair1}, true, 13 + 3 + 2 + 2 + 5 + 7 + 3 + 2 + 9},
      {"0x393788 says no", 1, 0, 0, {kFlagTest, kPairTest, kPair1}, true,
       13 + 3 + 2 + 2 + 2 + 2 + 5 + 7 + 3 + 2 + 9},
      {"0x393788 says stop", 1, 0, 5, {kFlagTest, kPairTest}, false, 13 + 3 + 2 + 2 + 2 + 9},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::script(kFlagTest, {.v0 = k.flag_test, .writes = {}});
    harness::script(kPairTest, {.v0 = k.pair_test, .writes = {}});
    const auto* p = &k;
    harness::Setup s = step_setup(18, [p](EeContext&) {
      wr16(g(gl::flag_7434), p->flag);
      place_kinds(0xAE, 0x20);
      wr32(kCb + cb::word_2c.off, 0x2C2C);
      wr32(kCb + cb::result_c0.off, 0x77);
    });
    s.frame = 0;
    const harness::Outcome o = harness::checked_run(kStart, s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(stub_targets(o), k.calls);
    EXPECT_EQ(s32(kCb + cb::word_2c.off), 0);
    EXPECT_EQ(s32(kCb + cb::result_c0.off), k.dispatched ? 0 : 0x77);  // the first record is of kind 0xAE
    for (const auto& call : o.calls) {
      if (call.target == kPairTest || call.target == kPair1) {
        EXPECT_EQ(call.a[0], kX);
        EXPECT_EQ(call.a[1], kY);
      }
    }
    EXPECT_EQ(rd32(kState), 18u);
    EXPECT_EQ(harness::own_cycles(kStart, kStart, kEnd, s).own, k.cycles);
  }
}

// The state is bounded unsigned: 19 is the table's last, 20 and above and
// the negative ones return without a case block.
TEST_F(Machine, TheStateWordIsBoundedUnsigned) {
  const struct {
    u32 state;
    std::vector<u32> calls;
  } cases[] = {{19, {kPair2}}, {20, {}}, {0xFFFFFFFF, {}}, {0x80000000, {}}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.state);
    harness::Setup s = step_setup(k.state, [](EeContext&) {});
    s.frame = 0;
    const harness::Outcome o = harness::checked_run(kStart, s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(stub_targets(o), k.calls);
    EXPECT_EQ(rd32(kState), k.state);
  }
}

// The pick block: while the flag is set and 0x3ABCC0 answers 0, the pick
// of 0x38BF98 in 6..13 goes through the second table; anything else falls
// back to the reset block (state 1), whose fade step ends at once (channel
// 2 gets 0): state 13.
TEST_F(Machine, ThePickBlockBoundsItsIndex) {
  const struct {
    const char* what;
    u16 flag;
    u64 flag_test;
    i32 pick;
    u32 reached;  // the pair block reached, or 0: the reset block
  } cases[] = {
      {"no flag", 0, 0, 6, 0},
      {"0x3ABCC0 says no", 1, 1, 6, 0},
      {"pick 6, the table's first", 1, 0, 6, kPair1},
      {"pick 13, the table's last", 1, 0, 13, kPair2},
      {"pick 5 is below", 1, 0, 5, 0},
      {"pick 14 is above", 1, 0, 14, 0},
      {"a negative pick", 1, 0, -1, 0},
      {"the flag read unsigned", 0x8000, 0, 6, kPair1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::script(kFlagTest, {.v0 = k.flag_test, .writes = {}});
    harness::script(kPick, {.v0 = sx(static_cast<u32>(k.pick)), .writes = {}});
    const auto* p = &k;
    const harness::Setup s = step_setup(0, [p](EeContext& c) {
      wr16(g(gl::flag_7434), p->flag);
      c.gpr[a0].lo = kPickBlock;
    });
    const harness::Outcome o = harness::checked_run(kPickBlock, s);
    expect_returned(o);
    if (k.reached) {
      EXPECT_EQ(stub_targets(o).back(), k.reached);
      EXPECT_EQ(rd32(kState), 0u);
    } else {
      EXPECT_EQ(rd32(kState), 13u);
      // The resets, then the fade step's own view stream.
      const std::vector<u32> resets = {kLook, kPlace, kView, kSettle, kFrame2, kViewStream, kViewStream};
      std::vector<u32> from = stub_targets(o);
      from.erase(from.begin(), std::find(from.begin(), from.end(), kLook));
      EXPECT_EQ(from, resets);
    }
  }
}

// The reset blocks: the reset of CB, the pair to 0x390E08 and 0x395400
// (a0 = 1), the views; then the fade step (state 13 when it ends) or the
// blend step (the next state through 0x38C048 while the flag is set).
TEST_F(Machine, TheResetBlocksAndTheirSteps) {
  // From the top both run the step that follows: the fade ends at once
  // (state 13); the blend step, past the reference positions, halts at its
  // state dispatch (this fixture places no state table: a jump to 0).
  for (const u32 block : {kResetFade, kResetBlend}) {
    SCOPED_TRACE(block);
    const harness::Setup s = step_setup(0, [block](EeContext& c) {
      c.gpr[a0].lo = block;
      wr32(g(gl::word_6fac), 0);
      wr32(kCb + cb::state.off, 9);
    });
    const harness::Outcome o = block == kResetFade ? harness::checked_run(block, s)
                                                   : halting_run::run(block, s, halting_run::missing_code(0, 0x38C2A0));
    if (block == kResetFade) expect_returned(o);
    std::vector<u32> resets = stub_targets(o);
    resets.resize(6);
    EXPECT_EQ(resets, (std::vector<u32>{kLook, kPlace, kView, kSettle, kFrame2, kViewStream}));
    EXPECT_EQ(o.calls[0].a[0], kX);
    EXPECT_EQ(o.calls[0].a[1], kY);
    EXPECT_EQ(o.calls[1].a[0], 1u);
    EXPECT_EQ(o.calls[1].a[1], kX);
    EXPECT_EQ(o.calls[1].a[2], kY);
    EXPECT_EQ(rd32(kState), block == kResetFade ? 13u : 0u);
    EXPECT_EQ(rd32(g(gl::word_6fac)), block == kResetFade ? 0u : 1u);
  }
  // Back from the fade step: 13 once it has ended.
  for (const u64 ended : {0u, 1u}) {
    const harness::Outcome o = harness::checked_run(0x38D64C, step_setup(3, [ended](EeContext& c) { c.gpr[v0].lo = ended; }));
    expect_returned(o);
    EXPECT_EQ(rd32(kState), ended ? 13u : 3u);
  }
  // Back from the blend step.
  const struct {
    u16 flag;
    u64 flag_test;
    u32 want;
  } after[] = {{0, 0, 4}, {1, 1, 4}, {1, 0, 13}, {0x8000, 0, 13}};
  for (const auto& k : after) {
    harness::script(kFlagTest, {.v0 = k.flag_test, .writes = {}});
    const harness::Outcome o = harness::checked_run(0x38D6B4, step_setup(4, [&k](EeContext&) { wr16(g(gl::flag_7434), k.flag); }));
    expect_returned(o);
    EXPECT_EQ(rd32(kState), k.want);
  }
}

// The two-half blocks: the first half resets, sets the view up by the
// counter's low two bits, marks gp-0x6FBC, counts and asks the mode routine
// with a2 = -1; the second half derives the reference positions, asks the
// mode routine with a2 = 0, makes slot 0 current and sets the next state N.
TEST_F(Machine, TheTwoHalfBlocks) {
  const struct {
    u32 block, half, mode;
    u32 next;
  } cases[] = {
      {0x38D6D8, 0x38D740, 0x395D20, 6},
      {0x38D770, 0x38D7D8, 0x395EE0, 8},
      {0x38D808, 0x38D870, 0x396320, 10},
      {0x38D8A0, 0x38D908, 0x396620, 12},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.block);
    const auto* p = &k;
    harness::Outcome o = harness::checked_run(k.block, step_setup(5, [p](EeContext& c) {
      c.gpr[a0].lo = p->block;
      wr32(g(gl::view_counter), 0x7FFFFFFE);
      wr32(g(gl::word_6fac), 1);
      wr32(g(gl::word_6fbc), 0);
    }));
    expect_returned(o);
    EXPECT_EQ(stub_targets(o), (std::vector<u32>{kSettle, kSetup, kLook, kView, kSettle, k.mode, k.mode}));
    EXPECT_EQ(o.calls[1].a[0], 2u);  // 0x7FFFFFFE & 3
    EXPECT_EQ(o.calls[1].a[1], kX);
    EXPECT_EQ(o.calls[1].a[2], kY);
    EXPECT_EQ(o.calls[5].a[2], sx(0xFFFFFFFFu));
    EXPECT_EQ(rd32(g(gl::view_counter)), 0x7FFFFFFFu);
    EXPECT_EQ(rd32(g(gl::word_6fbc)), 1u);
    EXPECT_EQ(rd32(g(gl::word_6fac)), 0u);
    EXPECT_EQ(rd32(kState), k.next);
    // The second half entered by the table leaves gp-0x6FAC alone.
    o = harness::checked_run(k.half, step_setup(5, [p](EeContext& c) {
      c.gpr[a0].lo = p->half;
      wr32(g(gl::word_6fac), 1);
    }));
    expect_returned(o);
    EXPECT_EQ(stub_targets(o), (std::vector<u32>{k.mode}));
    EXPECT_EQ(rd32(g(gl::word_6fac)), 1u);
    // Back from the reference step.
    o = harness::checked_run(k.half + 0x10, step_setup(5, [](EeContext&) {}));
    expect_returned(o);
    EXPECT_EQ(stub_targets(o), (std::vector<u32>{k.mode}));
    EXPECT_EQ(o.calls[0].a[0], kX);
    EXPECT_EQ(o.calls[0].a[2], 0u);
    EXPECT_EQ(s32(vr::kAddress + vr::pitch.off), s32(pl::at(0) + pl::pitch.off) / 64);  // slot 0 current
    EXPECT_EQ(rd32(kState), k.next);
  }
}

// The next state comes from 0x38C048: with its countdown run out it asks
// 0x38BFE0 and, picked, gives the sequence's selector constant instead.
TEST_F(Machine, TheNextStateFromTheSequenceStep) {
  harness::script(kSeqPick, {.v0 = 0, .writes = {}});
  const harness::Outcome o = harness::checked_run(0x38D930, step_setup(5, [](EeContext&) {
    wr32(g(gl::sequence_countdown), 0);
  }));
  expect_returned(o);
  EXPECT_EQ(rd32(kState), 12u);  // not picked: 12 passed through
  EXPECT_EQ(stub_targets(o), (std::vector<u32>{kSeqPick}));
}

// The pair placements: 0x395718 gets the pair in order in state 14 and
// swapped otherwise, with bit 0 of gp-0x6FB4; 0x395C90 gets t (X in state
// 17, else Y), the other record and whether t's +0x3F4 word is 0.
TEST_F(Machine, ThePairPlacements) {
  for (const u32 state : {14u, 15u}) {
    SCOPED_TRACE(state);
    const harness::Outcome o = harness::checked_run(kSwap, step_setup(state, [](EeContext& c) {
      c.gpr[a0].lo = kSwap;
      wr32(g(gl::view_parity), 3);
    }));
    expect_returned(o);
    EXPECT_EQ(stub_targets(o), (std::vector<u32>{kSync, kSwapPlace, kAfterSwap}));
    EXPECT_EQ(o.calls[1].a[0], state == 14 ? kX : kY);
    EXPECT_EQ(o.calls[1].a[1], state == 14 ? kY : kX);
    EXPECT_EQ(o.calls[1].a[2], 1u);
    EXPECT_EQ(rd32(kState), 16u);
  }
  {
    const harness::Outcome o = harness::checked_run(0x38D988, step_setup(16, [](EeContext&) {}));
    expect_returned(o);
    EXPECT_EQ(stub_targets(o), (std::vector<u32>{kAfterSwap}));
  }
  for (const u32 state : {17u, 18u}) {
    SCOPED_TRACE(state);
    const u32 t = state == 17 ? kX : kY;
    const harness::Outcome o = harness::checked_run(kToward, step_setup(state, [t](EeContext& c) {
      c.gpr[a0].lo = kToward;
      wr32(t + ac::value_3f4.off, 0);
    }));
    expect_returned(o);
    ASSERT_EQ(stub_targets(o), (std::vector<u32>{kSync, kToward2}));
    EXPECT_EQ(o.calls.back().a[0], t);  // t, kept in s0 across the reference step
    EXPECT_EQ(o.calls.back().a[2], 1u);
    for (const u32 word : {0u, 1u, 5u, 0x80000000u}) {
      SCOPED_TRACE(word);
      const u32 t = state == 17 ? kX : kY;
      const harness::Outcome r = harness::checked_run(0x38D9BC, step_setup(state, [t, word](EeContext& c) {
        c.gpr[s0].lo = t;
        wr32(t + ac::value_3f4.off, word);
      }));
      expect_returned(r);
      ASSERT_EQ(stub_targets(r), (std::vector<u32>{kToward2}));
      EXPECT_EQ(r.calls[0].a[0], t);
      EXPECT_EQ(r.calls[0].a[1], t == kX ? kY : kX);
      EXPECT_EQ(r.calls[0].a[2], word == 0 ? 1u : 0u);
    }
  }
}

TEST_F(Machine, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // the halts are reported
  const std::vector<u32> mine = harness::entries_in<L>({{kStart, kEnd}});
  EXPECT_EQ(mine.size() - 1, 91u);  // the start and 90 entries inside
  harness::Setup s = step_setup(20, [](EeContext& c) { c.gpr[a0].lo = harness::sweep_address(); });
  s.max_dispatches = 100;
  s.writes.push_back({game_records::focal_blocks::kFirst, 0x60});
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

// ---- 0x38DEA0: the second step ------------------------------------------------------------------

constexpr u32 kSides = 0x38DEA0, kSidesEnd = 0x38E2D0, kSidesTable = 0x5080E0;
constexpr u32 kSide = 0x3943A8, kLength = 0x394610, kCase = 0x3953B0, kDelay = 0x3953F0, kCount = 0x394638,
              kCopy = 0x38EAA0;
constexpr u32 kState10 = 0x38DFB0, kState13 = 0x38E008, kDelay14 = 0x38E040, kDelay12 = 0x38E0D0, kDelay7 = 0x38E160;

// The table's cases: answers 3..7 to the five blocks in address order, the
// rest to the last.
void place_sides_table() {
  const u32 blocks[] = {kState10, kState13, kDelay14, kDelay12, kDelay7};
  for (u32 k = 0; k < 15; ++k) wr32(kSidesTable + 4 * k, k < 5 ? blocks[k] : kDelay7);
}

// a0 = X (kept in s4), a1 = Y (s3); the slots clear, slot 4 cleared.
harness::Setup sides_setup(std::function<void(EeContext&)> init) {
  harness::Setup s = step_setup(0, [init](EeContext&) {
    place_sides_table();
    std::memset(ram(pl::at(4)), 0, pl::kBytes);
    for (u32 w = 0; w < pl::kBytes; w += 4) wr32(pl::at(3) + w, 0x3300 + w);
  });
  s.init = [first = s.init, init](EeContext& c) {
    first(c);
    init(c);
  };
  s.frame = 0;
  return s;
}

bool slot4_is_slot3() { return std::memcmp(ram(pl::at(4)), ram(pl::at(3)), pl::kBytes) == 0; }

TEST_F(Machine, SidesDoNothingWhileASlotIsSet) {
  for (u32 slot : {0u, 1u}) {
    const harness::Outcome o = harness::checked_run(kSides, sides_setup([slot](EeContext&) {
      wr32(kCb + cb::actor_slots.at(slot), 5);
    }));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(o.cycles, 17u + 9u);  // the head to the slot test, the epilogue
  }
  harness::script(kSide, {.v0 = sx(0xFFFFFFFFu), .writes = {}});
  const harness::Outcome o = harness::checked_run(kSides, sides_setup([](EeContext&) {
    wr32(kCb + cb::side.off, 0x55);
  }));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(call_targets(o), (std::vector<u32>{kSide}));  // a negative side: nothing more
  EXPECT_EQ(o.calls[0].a[0], kX);
  EXPECT_EQ(o.calls[0].a[1], kY);
  EXPECT_EQ(s32(kCb + cb::side.off), 0x55);
  EXPECT_EQ(o.cycles, 17u + 4u + 3u + 9u);
}

// The ordering flag compares (gp-0x6FA0, gp-0x6F98) with (gp-0x6F9C,
// gp-0x6F94) lexicographically, the sense by n; a negative length or a
// negative CB+0x58 ends the step with s in CB+0x3C and CB+0x40.
TEST_F(Machine, SidesOrderThePairsAndEndOnANegativeLength) {
  const struct {
    const char* what;
    i32 n;
    i32 xa, xb, ya, yb;
    i32 want;
  } cases[] = {
      {"n = 1, Y's first word above", 1, 1, 9, 2, 0, 1},  {"n = 1, Y's first word below", 1, 2, 0, 1, 9, 0},
      {"n = 1, Y's second word above", 1, 3, 1, 3, 2, 1}, {"n = 1, equal", 1, 3, 4, 3, 4, -1},
      {"n = 0, X's first word above", 0, 2, 0, 1, 9, 1},  {"n = 0, X's second word below", 0, -1, -5, -1, 5, 0},
      {"n = 0, equal", 0, -7, 8, -7, 8, -1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::script(kSide, {.v0 = static_cast<u64>(k.n), .writes = {}});
    harness::script(kLength, {.v0 = sx(0xFFFFFFFEu), .writes = {}});
    const auto* p = &k;
    const harness::Outcome o = harness::checked_run(kSides, sides_setup([p](EeContext&) {
      wr32(g(gl::actor0_code), static_cast<u32>(p->xa));
      wr32(g(gl::actor0_code_before), static_cast<u32>(p->xb));
      wr32(g(gl::actor1_code), static_cast<u32>(p->ya));
      wr32(g(gl::actor1_code_before), static_cast<u32>(p->yb));
    }));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    EXPECT_EQ(s32(kCb + cb::side.off), k.n);
    EXPECT_EQ(s32(kCb + cb::direction.off), k.want);
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kSide, kLength}));
    EXPECT_EQ(o.calls[1].a[0], kX);
    EXPECT_EQ(o.calls[1].a[1], kY);
    EXPECT_EQ(o.calls[1].a[2], static_cast<u64>(k.n));
    EXPECT_EQ(o.calls[1].a[3], sx(static_cast<u32>(k.want)));
    EXPECT_EQ(s32(kCb + cb::fade_position.off), -2);
    EXPECT_EQ(s32(kCb + cb::fade_length.off), -2);
  }
  // A negative CB+0x58 ends it as well, before 0x3953B0.
  harness::script(kSide, {.v0 = 0, .writes = {}});
  harness::script(kLength, {.v0 = 5, .writes = {}});
  const harness::Outcome o = harness::checked_run(kSides, sides_setup([](EeContext&) {
    wr32(kCb + cb::framing_mode.off, static_cast<u32>(-1));
  }));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(call_targets(o), (std::vector<u32>{kSide, kLength}));
  EXPECT_EQ(s32(kCb + cb::fade_position.off), 5);
  EXPECT_EQ(s32(kCb + cb::fade_length.off), 5);
}

// The cases of 0x3953B0's answer: the default outside 3..17, the blocks of
// the table; each then counts (0x394638 into CB+0x4C and +0x50), sets the
// heading over 16 and copies slot 3 to slot 4, except where stated, and
// ends with s in CB+0x3C and CB+0x40.
TEST_F(Machine, SidesCasesSetTheStateAndTheDelay) {
  const struct {
    const char* what;
    i32 answer;   // of 0x3953B0
    i32 s;        // of 0x394610
    u64 delay;    // of 0x3953F0, both calls
    i32 n;        // the side (0: the heading of X, else of Y)
    i32 want_state, want_delay;
    bool copied, tailed;  // slot 3 to slot 4; the heading stored
    u32 asked_delay;      // calls of 0x3953F0
  } cases[] = {
      {"below 3: the default, s = 1", 2, 1, 0, 0, 8, -1, true, true, 0},
      {"above 17: the default, s = 4", 18, 4, 0, 1, 7, -1, true, true, 0},
      {"a negative answer: the default", -1, 1, 0, 0, 8, -1, true, true, 0},
      {"state 10", 3, 4, 0, 1, 10, 16, true, true, 0},
      {"state 13", 4, 4, 0, 0, 13, 16, true, true, 0},
      {"0x38E040, no delay and s = 1: state 15", 5, 1, 0, 0, 15, -1, true, false, 1},
      {"0x38E040 with a delay: state 14", 5, 1, 9, 0, 14, 9, false, false, 2},
      {"0x38E040, s = 2: state 14", 5, 2, 0, 0, 14, -1, false, false, 1},
      {"0x38E0D0, no delay and s = 1: state 8", 6, 1, 0, 1, 8, -1, true, true, 1},
      {"0x38E0D0 with a delay: state 12", 6, 1, 9, 0, 12, 9, true, true, 2},
      {"0x38E160, no delay and s = 1: state 8", 7, 1, 0, 0, 8, -1, true, true, 1},
      {"0x38E160, s = 3: state 7", 17, 3, 0, 1, 7, -1, true, true, 1},
      {"0x38E160 with a delay: state 7", 7, 1, 9, 1, 7, 9, true, true, 2},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::script(kSide, {.v0 = static_cast<u64>(k.n), .writes = {}});
    harness::script(kLength, {.v0 = static_cast<u64>(k.s), .writes = {}});
    harness::script(kCase, {.v0 = sx(static_cast<u32>(k.answer)), .writes = {}});
    harness::script(kDelay, {.v0 = k.delay, .writes = {}});
    harness::script(kCount, {.v0 = 0x4C4C, .writes = {}});
    const harness::Outcome o = harness::checked_run(kSides, sides_setup([](EeContext&) {
      wr16(kX + ac::angle_3c.off, static_cast<u16>(-17));
      wr16(kY + ac::angle_3c.off, 33);
      wr32(kCb + cb::base_heading.off, 0x7474);
      wr32(kCb + cb::state.off, 99);
    }));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    EXPECT_EQ(s32(kCb + cb::state.off), k.want_state);
    EXPECT_EQ(s32(kCb + cb::delay.off), k.want_delay);
    EXPECT_EQ(s32(kCb + cb::fade_position.off), k.s);
    EXPECT_EQ(s32(kCb + cb::fade_length.off), k.s);
    EXPECT_EQ(s32(kCb + cb::steps.off), 0x4C4C);
    EXPECT_EQ(s32(kCb + cb::channel1.off), 0x4C4C);
    EXPECT_EQ(slot4_is_slot3(), k.copied);
    EXPECT_EQ(s32(kCb + cb::base_heading.off), k.tailed ? (k.n ? 33 / 16 : -17 / 16) : 0x7474);
    const std::vector<u32> t = call_targets(o);
    EXPECT_EQ(static_cast<u32>(std::count(t.begin(), t.end(), kDelay)), k.asked_delay);
    // Every case stores CB+0x3C once (s, or 0 for an emptied fade) before
    // the end stores s.
    u32 position_stores = 0;
    for (const auto& st : o.stores) position_stores += st.addr == kCb + cb::fade_position.off;
    EXPECT_EQ(position_stores, 2u);
  }
}

TEST_F(Machine, TheSidesEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<L>({{kSides, kSidesEnd}});
  EXPECT_EQ(mine.size() - 1, 8u + 18u);  // the start and 7 in this quarter, 18 in the next
  harness::Setup s = sides_setup([](EeContext& c) {
    c.gpr[a0].lo = harness::sweep_address();
    c.gpr[s1].lo = kCb;
    c.gpr[s4].lo = kX;
    c.gpr[s3].lo = kY;
  });
  s.frame = 0x70;
  s.max_dispatches = 100;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
