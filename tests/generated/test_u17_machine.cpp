// The state-machine step of the view in unit 0x38C000 (0x38D518, with the
// harness probes): the flag and pair tests before the dispatch, the bound
// of the state word, and the case blocks with their call sequences and next
// states. The units it calls outside its own are recording stubs; the
// routines of this unit not written yet (0x38EC08) halt the run. The jump
// tables, the actor and object records and the state word are fixtures.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "generated/units/game_records.h"
#include "tests/generated/halting_run.h"
#include "tests/generated/unit_test.h"
#include "tests/generated/view_control.h"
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
constexpr u32 kEnter = 0x38EC08, kLook = 0x390E08, kPlace = 0x395400, kView = 0x3927D8, kSettle = 0x396CF8,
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
      .writes = control_writes() + Spans{{kState, 4}, {g(gl::view_counter), 4}, {pl::kArray, pl::kBytes * pl::kSlots},
                                         {vr::kAddress, 0x20}},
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
// back to the reset block, whose fade step halts at 0x38EC08.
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
    if (k.reached) {
      const harness::Outcome o = harness::checked_run(kPickBlock, s);
      expect_returned(o);
      EXPECT_EQ(stub_targets(o).back(), k.reached);
      EXPECT_EQ(rd32(kState), 0u);
    } else {
      const harness::Outcome o = halting_run::run(kPickBlock, s, halting_run::missing_code(kEnter, 0x38D008));
      EXPECT_EQ(rd32(kState), 1u);  // the reset block's state, before the fade
      const std::vector<u32> resets = {kLook, kPlace, kView, kSettle, kFrame2, kViewStream};
      std::vector<u32> tail = stub_targets(o);
      tail.erase(tail.begin(), tail.end() - static_cast<long>(resets.size()));
      EXPECT_EQ(tail, resets);
    }
  }
}

// The reset blocks: the reset of CB, the pair to 0x390E08 and 0x395400
// (a0 = 1), the views; then the fade step (state 13 when it ends) or the
// blend step (the next state through 0x38C048 while the flag is set).
TEST_F(Machine, TheResetBlocksAndTheirSteps) {
  // From the top both halt in the step that follows, at 0x38EC08.
  for (const u32 block : {kResetFade, kResetBlend}) {
    SCOPED_TRACE(block);
    const harness::Outcome o = halting_run::run(block, step_setup(0, [block](EeContext& c) {
      c.gpr[a0].lo = block;
      wr32(g(gl::word_6fac), 0);
      wr32(kCb + cb::state.off, 9);
    }), halting_run::missing_code(kEnter, block == kResetFade ? 0x38D008 : 0x38C230));
    EXPECT_EQ(stub_targets(o), (std::vector<u32>{kLook, kPlace, kView, kSettle, kFrame2, kViewStream}));
    EXPECT_EQ(o.calls[0].a[0], kX);
    EXPECT_EQ(o.calls[0].a[1], kY);
    EXPECT_EQ(o.calls[1].a[0], 1u);
    EXPECT_EQ(o.calls[1].a[1], kX);
    EXPECT_EQ(o.calls[1].a[2], kY);
    EXPECT_EQ(rd32(kState), block == kResetFade ? 1u : 0u);
    EXPECT_EQ(rd32(g(gl::word_6fac)), block == kResetFade ? 0u : 1u);
    EXPECT_EQ(s32(kCb + cb::countdown_c8.off), 4);  // the reset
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
  } after[] = {{0, 0, 4}, {1, 1, 4}, {1, 0, 13}};
  for (const auto& k : after) {
    harness::script(kFlagTest, {.v0 = k.flag_test, .writes = {}});
    const harness::Outcome o = harness::checked_run(0x38D6B4, step_setup(4, [&k](EeContext&) { wr16(g(gl::flag_7434), k.flag); }));
    expect_returned(o);
    EXPECT_EQ(rd32(kState), k.want);
  }
}

// The two-half blocks: the first half resets, sets the view up by the
// counter's low two bits, marks gp-0x6FBC, counts and asks the mode routine
// with a2 = -1, then halts at 0x38EC08; back from there, the mode routine
// with a2 = 0, slot 0 current and the next state N.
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
    harness::Outcome o = halting_run::run(k.block, step_setup(5, [p](EeContext& c) {
      c.gpr[a0].lo = p->block;
      wr32(g(gl::view_counter), 0x7FFFFFFE);
      wr32(g(gl::word_6fac), 1);
      wr32(g(gl::word_6fbc), 0);
    }), halting_run::missing_code(kEnter, k.half + 0x10));
    EXPECT_EQ(stub_targets(o), (std::vector<u32>{kSettle, kSetup, kLook, kView, kSettle, k.mode}));
    EXPECT_EQ(o.calls[1].a[0], 2u);  // 0x7FFFFFFE & 3
    EXPECT_EQ(o.calls[1].a[1], kX);
    EXPECT_EQ(o.calls[1].a[2], kY);
    EXPECT_EQ(o.calls[5].a[2], sx(0xFFFFFFFFu));
    EXPECT_EQ(rd32(g(gl::view_counter)), 0x7FFFFFFFu);
    EXPECT_EQ(rd32(g(gl::word_6fbc)), 1u);
    EXPECT_EQ(rd32(g(gl::word_6fac)), 0u);
    EXPECT_EQ(o.ctx.gpr[a2].lo, 0u);
    // The second half entered by the table leaves gp-0x6FAC alone.
    o = halting_run::run(k.half, step_setup(5, [p](EeContext& c) {
      c.gpr[a0].lo = p->half;
      wr32(g(gl::word_6fac), 1);
    }), halting_run::missing_code(kEnter, k.half + 0x10));
    EXPECT_TRUE(stub_targets(o).empty());
    EXPECT_EQ(rd32(g(gl::word_6fac)), 1u);
    // Back from 0x38EC08.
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
    const harness::Outcome o = halting_run::run(kSwap, step_setup(state, [](EeContext& c) {
      c.gpr[a0].lo = kSwap;
      wr32(g(gl::view_parity), 3);
    }), halting_run::missing_code(kEnter, 0x38D988));
    EXPECT_EQ(stub_targets(o), (std::vector<u32>{kSync, kSwapPlace}));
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
    const harness::Outcome o = halting_run::run(kToward, step_setup(state, [](EeContext& c) { c.gpr[a0].lo = kToward; }),
                                                halting_run::missing_code(kEnter, 0x38D9BC));
    EXPECT_EQ(o.ctx.gpr[s0].lo, state == 17 ? kX : kY);
    for (const u32 word : {0u, 5u}) {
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

}  // namespace
