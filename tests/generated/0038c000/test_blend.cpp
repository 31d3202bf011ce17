// One step of the blend machine of unit 0x38C000 (0x38C1E8, with the harness
// probes): the enable test, the counters and slot checks before the state
// dispatch, the state blocks with their fades, the framing of channels 1 and
// 0, the mask blocks and the weight save. Units 0x390000, 0x394000, 0x398000
// and 0x348000 are recording stubs; the reference step 0x38EC08 runs real
// in the unit. The jump tables, the actor records, the object records and
// the sine table are fixtures.
#include <gtest/gtest.h>

#include <algorithm>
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
namespace ob = game_records::object;
namespace pl = game_records::placement;
namespace vr = game_records::view_record;

constexpr u32 kStart = 0x38C1E8, kEnd = 0x38CFC0;
constexpr u32 kBack = 0x38C230;  // back from 0x38EC08
constexpr u32 kFrame = 0x180;
constexpr u32 kStateTable = 0x507EE0, kMaskTable = 0x507F20;
constexpr u32 kOtherKind = 0x20;
constexpr u32 kWeightOne = 0x1000;

// The state blocks in address order; the fixture's table sends state s to
// the s-th of them.
constexpr u32 kDecide = 0x38C33C, kHold1 = 0x38C494, kSteps1 = 0x38C538, kFade3 = 0x38C58C, kSteps4 = 0x38C60C,
              kFade1a = 0x38C660, kFade2a = 0x38C678, kFade2b = 0x38C6D8, kFade1b = 0x38C730, kFade4 = 0x38C7E0,
              kFraming0 = 0x38C91C, kFade5 = 0x38CB34, kFade6 = 0x38CB88, kFade7 = 0x38CC00, kFade8 = 0x38CC7C;
constexpr u32 kStateBlocks[] = {kDecide, kHold1, kSteps1, kFade3, kSteps4, kFade1a, kFade2a, kFade2b,
                                kFade1b, kFade4, kFraming0, kFade5, kFade6, kFade7, kFade8};
i32 state_of(u32 block) {
  for (u32 i = 0; i < std::size(kStateBlocks); ++i)
    if (kStateBlocks[i] == block) return static_cast<i32>(i + 1);
  return 0;
}

// The fixture's mask table: each channel block for the channels it takes,
// every other mask to the reset block.
u32 mask_block(u32 m) {
  switch (m) {
    case 1: return 0x38CDF8;
    case 2: return 0x38CE08;
    case 4: return 0x38CE18;
    case 16: return 0x38CE9C;
    case 3: return 0x38CE28;
    case 5: return 0x38CE60;
    case 17: return 0x38CEAC;
    case 18: return 0x38CEDC;
    default: return 0x38CF58;
  }
}

// The units called: 0x390000's framing and pair routines, 0x394000's.
constexpr u32 kEnter = 0x38EC08, kSides = 0x38DEA0, kBlend = 0x38E6D0;
constexpr u32 kFraming = 0x390FA8, kPair = 0x3910D0, kFraming2 = 0x391170, kView = 0x3927D8, kPairTest = 0x393CB8,
              kDecision = 0x393E08, kLength = 0x3940B0, kSteps = 0x394628, kSwitch = 0x394648, kPick = 0x3953B0;
constexpr u32 kRamp = 0x398540, kBlock = 0x34AFB0;  // through 0x38E4F8

void place_tables(u32 every_state = 0) {
  for (u32 s = 0; s < std::size(kStateBlocks); ++s) wr32(kStateTable + 4 * s, every_state ? every_state : kStateBlocks[s]);
  for (u32 m = 1; m <= 18; ++m) wr32(kMaskTable + 4 * (m - 1), mask_block(m));
}

// Slot i of the placement array: distinct words, the pitch 0x1000 (i + 1).
void place_slots() {
  for (u32 i = 0; i < pl::kSlots; ++i)
    for (u32 w = 0; w < pl::kBytes / 4; ++w) wr32(pl::at(i) + 4 * w, 0x100 * (i + 1) + w);
  for (u32 i = 0; i < pl::kSlots; ++i) wr32(pl::at(i) + pl::pitch.off, 0x1000 * (i + 1));
}

// Whether slot 4 holds slot 3 as place_slots left it (0x38EAA0's copy; the
// slot made current afterwards overwrites slot 3 itself).
bool slot4_holds_slot3() {
  for (u32 w = 0; w < pl::kBytes / 4; ++w) {
    const u32 want = pl::at(3) + 4 * w == pl::at(3) + pl::pitch.off ? 0x4000 : 0x400 + w;
    if (rd32(pl::at(4) + 4 * w) != want) return false;
  }
  return true;
}

std::vector<u32> targets_of(const harness::Outcome& o, std::initializer_list<u32> wanted) {
  std::vector<u32> t;
  for (const auto& k : o.calls)
    if (std::find(wanted.begin(), wanted.end(), k.target) != wanted.end()) t.push_back(k.target);
  return t;
}
const harness::StubCall* call_of(const harness::Outcome& o, u32 target) {
  for (const auto& k : o.calls)
    if (k.target == target) return &k;
  return nullptr;
}

// A run inside the step: its frame made above sp (ra 0x1000, the saved
// registers' marks), s3/s4 = X/Y, s5 = s6 = 0x430000, s0 = s1 = CB; the
// control block cleared, the step enabled, the tables, kinds and slots
// placed; then the case's own values.
harness::Setup in_step(std::function<void(EeContext&)> init) {
  harness::Setup s{
      .init = from_marked(kSp, kGp,
                          [init](EeContext& c) {
                            std::memset(ram(kCb), 0, kCbBytes);
                            clear_reference_words();
                            clear_focal_blocks();
                            wr32(g(gl::blend_enable), 1);
                            place_tables();
                            place_kinds(kOtherKind, kOtherKind);
                            wr16(kX + ac::array_index.off, 0);
                            wr16(kY + ac::array_index.off, 1);
                            wr16(kX + ac::count_e0.off, 0);
                            wr16(kY + ac::count_e0.off, 0);
                            place_slots();
                            wr64(kSp + 0x170, 0x1000);
                            for (u32 r = s0; r <= s6; ++r) wr64(kSp + 0x100 + 0x10 * (r - s0), 0x5000 + r);
                            c.gpr[s3].lo = kX;
                            c.gpr[s4].lo = kY;
                            c.gpr[s5].lo = 0x430000;
                            c.gpr[s6].lo = 0x430000;
                            c.gpr[s0].lo = kCb;
                            c.gpr[s1].lo = kCb;
                            init(c);
                          }),
      .memory = {{ram(kCb), kCbBytes}, {ram(pl::kArray), pl::kBytes * pl::kSlots}, {ram(vr::kAddress), 0x20}},
      .writes = control_writes() + reference_writes() + Spans{{pl::kArray, pl::kBytes * pl::kSlots}, {vr::kAddress, 0x20}},
      .frame = kFrame};
  return s;
}

// A state block entered as the table enters it: a0 holds its own address.
harness::Setup at_block(u32 block, std::function<void(EeContext&)> init) {
  return in_step([block, init](EeContext& c) {
    wr32(kCb + cb::state.off, static_cast<u32>(state_of(block)));
    c.gpr[a0].lo = block;
    init(c);
  });
}

// A finished step: the saved registers back, sp popped, v0 = 0, and the
// weights saved as they ended.
void expect_finished(const harness::Outcome& o) {
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp + kFrame);
  for (u32 r = s0; r <= s6; ++r) EXPECT_EQ(o.ctx.gpr[r].lo, 0x5000u + r) << "s" << r - s0;
  EXPECT_EQ(weights_at(cb::previous_weights), weights_at(cb::weights));
}

// The fade's words as a step left them: position, length, step count, state.
void expect_fade(i32 n, i32 d, i32 steps, i32 state) {
  EXPECT_EQ(s32(kCb + cb::fade_position.off), n);
  EXPECT_EQ(s32(kCb + cb::fade_length.off), d);
  EXPECT_EQ(s32(kCb + cb::steps.off), steps);
  EXPECT_EQ(s32(kCb + cb::state.off), state);
}

// Clamp bounds that pass every value (the blend's last word is visible).
void wide_clamp() {
  wr32(kCb + cb::clamp_low.off, 0x80000000u);
  wr32(kCb + cb::clamp_high.off, 0x7FFFFFFFu);
}

class Blend : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
  }
  // The stubs' answers set here must not reach the next test of the batch.
  void TearDown() override { harness::clear_scripts(); }
};

// ---- the step's head --------------------------------------------------------------------------------

TEST_F(Blend, DoesNothingWhileDisabled) {
  harness::Setup s = in_step([](EeContext& c) {
    wr32(g(gl::blend_enable), 0);
    std::memset(ram(kCb), 0x5A, kCbBytes);
    c.gpr[a0].lo = kX;
    c.gpr[a1].lo = kY;
  });
  s.frame = 0;
  const harness::Outcome o = harness::checked_run(kStart, s);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_TRUE(o.calls.empty());
  EXPECT_EQ(o.stores.size(), 8u);  // the saved registers only
  for (u32 w = 0; w < kCbBytes; w += 4) EXPECT_EQ(rd32(kCb + w), 0x5A5A5A5Au);
  // The fixture's s registers come back from the frame.
  EXPECT_TRUE(harness::registers_kept(o.ctx, {gp, v0, s0, s1, s3, s4, s5, s6, a0, a1, sp, ra}));
  EXPECT_EQ(o.ctx.gpr[s5].lo, 0x430000u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  // The prologue to the enable test (14), the epilogue with v0 = 0 (11).
  EXPECT_EQ(o.cycles, 14u + 11u);
}

// Enabled, the step first derives the reference positions from the two
// records (their +0x624 codes reach gp-0x6FA0 and gp-0x6F9C, the old ones
// gp-0x6F98 and gp-0x6F94), then goes on past the call.
TEST_F(Blend, EnabledStartsAtTheReferencePositions) {
  harness::Setup s = in_step([](EeContext& c) {
    wr16(kX + ac::code_624.off, 0x1234);
    wr16(kY + ac::code_624.off, 0xFEDC);
    wr16(kX + ac::bias.off, 1);  // CB+0xC0 = 0 names X: bit 0 lets its position be derived
    wr32(g(gl::actor0_code), 7);
    wr32(g(gl::actor1_code), 8);
    c.gpr[a0].lo = kX;
    c.gpr[a1].lo = kY;
  });
  s.frame = 0;
  harness::run(kStart, harness::Mode::plain, s);
  const std::vector<u32>& labels = harness::probes();
  const auto enter = std::find(labels.begin(), labels.end(), kEnter);
  ASSERT_NE(enter, labels.end());
  EXPECT_NE(std::find(enter, labels.end(), kBack), labels.end());
  EXPECT_EQ(s32(g(gl::actor0_code)), 0x1234);
  EXPECT_EQ(s32(g(gl::actor1_code)), -0x124);
  EXPECT_EQ(s32(g(gl::actor0_code_before)), 7);
  EXPECT_EQ(s32(g(gl::actor1_code_before)), 8);
}

// From the return of 0x38EC08 to the state dispatch: the two down-counters,
// the dropped side, the kind test's result, the slot checks and the reload
// of CB+0xC4. Every state goes to fade 5 here (n = d: channel 1 whole), so
// that the step ends through the single channel block of channel 1.
TEST_F(Blend, CountersSideAndSlotsBeforeTheDispatch) {
  constexpr u32 kOwn = 1, kOther = 2;  // a slot's word: 0, the record's own object, another
  const struct {
    const char* what;
    i32 state, c4, c8;
    i32 side;
    u16 ex, ey;  // the records' +0xE0
    u32 kind_x, kind_y;
    u32 slot_x, slot_y;
    i32 want_c4, want_c8, want_side, want_c0;
    u64 cycles;  // from 0x38C230 to the dispatch
  } cases[] = {
      {"state 1 counts +0xC4 down", 1, 5, 2, -1, 0, 0, 0xAE, kOtherKind, 0, 0, 4, 1, -1, 0, 46},
      {"never below 0; side 0 dropped with X's +0xE0 at 0", 1, 0, 0, 0, 0, 5, kOtherKind, 0xAE, kOwn, kOther, 0, 0,
       -1, 1, 58},
      {"another state reloads 30; X's +0xE0 read unsigned", 12, 5, 9, 0, 0x8000, 0, kOtherKind, kOtherKind, kOther,
       0, 30, 8, 0, -1, 53},
      {"reloaded from 0; side 1 dropped with Y's +0xE0 at 0", 7, 0, 1, 1, 0, 0, kOtherKind, kOtherKind, 0, 0, 30, 0,
       -1, -1, 53},
      {"negative counts end at 0; side 1 kept", 1, -7, -1, 1, 0, 5, kOtherKind, kOtherKind, 0, kOwn, 0, 0, 1, -1, 52},
      {"a side of 2 is kept", 3, 1, 0x7FFFFFFF, 2, 0, 0, kOtherKind, kOtherKind, kOwn, kOther, 30, 0x7FFFFFFE, 2, -1,
       55},
      {"side 1 kept with Y's +0xE0 of 0x8000", 1, -7, -1, 1, 0, 0x8000, kOtherKind, kOtherKind, 0, kOwn, 0, 0, 1, -1,
       52},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const auto* p = &k;
    const harness::Setup s = in_step([p](EeContext&) {
      place_tables(kFade5);
      place_kinds(p->kind_x, p->kind_y);
      wr32(kCb + cb::state.off, static_cast<u32>(p->state));
      wr32(kCb + cb::countdown_c4.off, static_cast<u32>(p->c4));
      wr32(kCb + cb::countdown_c8.off, static_cast<u32>(p->c8));
      wr32(kCb + cb::last_side.off, static_cast<u32>(p->side));
      wr16(kX + ac::count_e0.off, p->ex);
      wr16(kY + ac::count_e0.off, p->ey);
      const u32 word[] = {0, 0, 0xBAD0};
      wr32(kCb + cb::actor_slots.at(0), p->slot_x == kOwn ? kObjects : word[p->slot_x]);
      wr32(kCb + cb::actor_slots.at(1), p->slot_y == kOwn ? kObjects + 0x40 : word[p->slot_y]);
      wr32(kCb + cb::fade_position.off, 4);
      wr32(kCb + cb::fade_length.off, 4);
    });
    const harness::Outcome o = harness::checked_run(kBack, s);
    expect_finished(o);
    EXPECT_EQ(s32(kCb + cb::countdown_c4.off), k.want_c4);
    EXPECT_EQ(s32(kCb + cb::countdown_c8.off), k.want_c8);
    EXPECT_EQ(s32(kCb + cb::last_side.off), k.want_side);
    EXPECT_EQ(s32(kCb + cb::result_c0.off), k.want_c0);
    EXPECT_EQ(rd32(kCb + cb::actor_slots.at(0)), k.slot_x == kOwn ? kObjects : 0u);
    EXPECT_EQ(rd32(kCb + cb::actor_slots.at(1)), k.slot_y == kOwn ? kObjects + 0x40 : 0u);
    // Fade 5 ran (channel 1 whole) and made slot 1 current.
    EXPECT_EQ(weights_at(cb::weights), (std::vector<i32>{0, 0x1000, 0, 0, 0}));
    EXPECT_EQ(s32(vr::kAddress + vr::pitch.off), 0x2000 / 64);
    EXPECT_EQ(harness::own_cycles(kBack, kBack, kDecide, s).own, k.cycles);
  }
}

// A state outside 1..15 (unsigned) resets the block through 0x38C0F0; the
// step goes on with the reset's channel 0.
TEST_F(Blend, StatesOutsideTheTableReset) {
  for (i32 state : {0, 16, -1, static_cast<i32>(0x80000000u)}) {
    SCOPED_TRACE(state);
    const harness::Outcome o = harness::checked_run(kBack, in_step([state](EeContext&) {
      wr32(kCb + cb::state.off, static_cast<u32>(state));
      wr32(kCb + cb::countdown_c8.off, 9);
      put_weights({0, 0x1000, 0x1000, 0, 0});
    }));
    expect_finished(o);
    EXPECT_EQ(s32(kCb + cb::state.off), 1);
    EXPECT_EQ(weights_at(cb::weights), (std::vector<i32>{0x1000, 0, 0, 0, 0}));
    EXPECT_EQ(s32(kCb + cb::countdown_c8.off), 4);  // the reset's
    EXPECT_EQ(s32(vr::kAddress + vr::pitch.off), 0x1000 / 64);  // slot 0 current
    EXPECT_EQ(targets_of(o, {kSwitch, kFraming2, kFraming}), (std::vector<u32>{kFraming}));
  }
  // State 15, the last, is the table's.
  const harness::Outcome o = harness::checked_run(kBack, in_step([](EeContext&) {
    wr32(kCb + cb::state.off, 15);
    wr32(kCb + cb::fade_position.off, 3);
    wr32(kCb + cb::fade_length.off, 3);
  }));
  EXPECT_EQ(weights_at(cb::weights), (std::vector<i32>{0, 0, 0, 0, 0x1000}));  // fade 8, channel 4 whole
  EXPECT_EQ(s32(kCb + cb::fade_position.off), 2);
}

// ---- the fades ----------------------------------------------------------------------------------

constexpr i32 kUntouched = -0x123;  // negative: kept out of the mask

// Each fade from its state block (CB+0x38 negative): w = (n << 12) / d to
// the outgoing channel, the rest to the incoming one, the cleared channels,
// n - 1, the step count and the end. A step left with two positive
// channels halts at the unwritten blend 0x38E6D0.
TEST_F(Blend, FadesMoveTheWeights) {
  const struct {
    const char* what;
    u32 block;
    i32 n, d;
    std::vector<i32> want;
    i32 want_n, want_steps, want_d, want_state, want_channel1;
    u64 cycles;  // the block's own, to the continuation
  } cases[] = {
      {"fade 1, n = 1: w = 0x1000 / d truncated and state 8 at once", kFade1b, 1, 3,
       {0, 0xAAB, 0, kUntouched, 0x555}, 0, 9, 3, 8, 7, 26},
      {"fade 1 from 0x38C660 goes on", kFade1a, 3, 3, {0, 0, 0, kUntouched, 0x1000}, 2, 9, 3, 6, 7, 23},
      {"fade 2 from 0x38C678 goes on", kFade2a, 2, 2, {0x1000, 0, 0, kUntouched, 0}, 1, 9, 2, 7, 7, 26},
      {"fade 2 from 0x38C6D8 ends in state 8", kFade2b, 1, 1, {0x1000, 0, 0, kUntouched, 0}, 0, 9, 1, 8, 7, 28},
      {"fade 3 ends in state 15", kFade3, 1, 1, {0x1000, 0, 0, kUntouched, 0}, 0, 9, 1, 15, 7, 25},
      {"fade 3 with n above d", kFade3, 2, 1, {0x2000, 0, 0, kUntouched, -0x1000}, 1, 9, 1, 4, 7, 22},
      {"fade 5 with n = 0 runs once more, then state 1", kFade5, 0, 5,
       {0x1000, 0, kUntouched, kUntouched, kUntouched}, -1, 10, -1, 1, 7, 21},
      {"fade 5 goes on while n - 1 >= 0", kFade5, 1, 4, {0xC00, 0x400, kUntouched, kUntouched, kUntouched}, 0, 10,
       4, 12, 7, 15},
      {"fade 6 ends in state 1 with channel 0", kFade6, 1, 1, {0x1000, 0, 0, kUntouched, 0}, -1, 9, -1, 1, -1, 30},
      {"fade 6 goes on", kFade6, 2, 2, {0, 0x1000, 0, kUntouched, 0}, 1, 9, 2, 13, 7, 19},
      {"fade 7 ends in state 5 with channel 4", kFade7, 1, 1, {0, 0, 0, kUntouched, 0x1000}, 5, 9, 5, 5, -1, 31},
      {"fade 8 with n = 0 ends in state 1", kFade8, 0, 4, {0x1000, kUntouched, kUntouched, kUntouched, 0}, -1, 10, 4,
       1, 7, 18},
      {"fade 8 goes on", kFade8, 2, 2, {0, kUntouched, kUntouched, kUntouched, 0x1000}, 1, 10, 2, 15, 7, 15},
      // A position or a length below 0: the division is signed.
      {"fade 1 with n = -1", kFade1b, -1, 3, {0, 0x1555, 0, kUntouched, -0x555}, -2, 9, 3, 8, 7, 26},
      {"fade 2 from 0x38C678 with n = -2 ends in state 8", kFade2a, -2, 2, {-0x1000, 0x2000, 0, kUntouched, 0}, -3, 9,
       2, 8, 7, 29},
      {"fade 2 from 0x38C6D8 with n = -1", kFade2b, -1, 4, {-0x400, 0x1400, 0, kUntouched, 0}, -2, 9, 4, 8, 7, 28},
      {"fade 3 with n = -1", kFade3, -1, 4, {-0x400, 0, 0, kUntouched, 0x1400}, -2, 9, 4, 15, 7, 25},
      {"fade 5 with n = -2", kFade5, -2, 4, {0x1800, -0x800, kUntouched, kUntouched, kUntouched}, -1, 10, -1, 1, 7,
       21},
      {"fade 6 with d = -2 goes on", kFade6, 2, -2, {0x2000, -0x1000, 0, kUntouched, 0}, 1, 9, -2, 13, 7, 19},
      {"fade 7 with d = -2 goes on", kFade7, 2, -2, {0, -0x1000, 0, kUntouched, 0x2000}, 1, 9, -2, 14, 7, 19},
      {"fade 8 with n = 1 goes on at n - 1 = 0", kFade8, 1, 1, {0, kUntouched, kUntouched, kUntouched, 0x1000}, 0, 10,
       1, 15, 7, 15},
      {"fade 8 with n = -1 ends in state 1", kFade8, -1, 4, {0x1400, kUntouched, kUntouched, kUntouched, -0x400}, -2,
       10, 4, 1, 7, 18},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const auto* p = &k;
    const harness::Setup s = at_block(k.block, [p](EeContext&) {
      put_weights({kUntouched, kUntouched, kUntouched, kUntouched, kUntouched});
      wr32(kCb + cb::delay.off, static_cast<u32>(-1));
      wr32(kCb + cb::fade_position.off, static_cast<u32>(p->n));
      wr32(kCb + cb::fade_length.off, static_cast<u32>(p->d));
      wr32(kCb + cb::steps.off, 10);
      wr32(kCb + cb::channel1.off, 7);
    });
    const harness::Outcome o = harness::checked_run(k.block, s);
    expect_finished(o);
    EXPECT_EQ(weights_at(cb::weights), k.want);
    expect_fade(k.want_n, k.want_d, k.want_steps, k.want_state);
    EXPECT_EQ(s32(kCb + cb::channel1.off), k.want_channel1);
    EXPECT_EQ(s32(kCb + cb::delay.off), -1);
    EXPECT_EQ(harness::own_cycles(k.block, k.block, 0x38CCCC, s).own, k.cycles);
  }
}

// A zero fade length: the BREAK of the variant's guard is reported, and the
// step goes on with the division's result for a zero divisor (LO = -1 for
// n << 12 >= 0), so the incoming channel gets 0x1001.
TEST_F(Blend, AZeroFadeLengthBreaksAndGoesOn) {
  const struct {
    u32 block, brk;
    u32 out, in;
  } cases[] = {
      {kFade3, 0x38C5CC, 0, 4}, {kFade1a, 0x38C7A0, 4, 1}, {kFade2a, 0x38C6A8, 0, 1}, {kFade2b, 0x38C700, 0, 1},
      {kFade1b, 0x38C7A0, 4, 1}, {kFade4, 0x38C850, 0, 1}, {kFade5, 0x38CB50, 1, 0}, {kFade6, 0x38CBA4, 1, 0},
      {kFade7, 0x38CC1C, 1, 4}, {kFade8, 0x38CC98, 4, 0},
  };
  harness::script(kPairTest, {.v0 = 0, .writes = {}});  // fade 4 asks for no new fade
  for (const auto& k : cases) {
    SCOPED_TRACE(k.block);
    testsupport::StderrCapture err;
    const auto* p = &k;
    const harness::Outcome o = harness::checked_run(k.block, at_block(k.block, [p](EeContext&) {
      put_weights({kUntouched, kUntouched, kUntouched, kUntouched, kUntouched});
      wr32(kCb + cb::delay.off, static_cast<u32>(-1));
      wr32(kCb + cb::fade_position.off, 2);
      wr32(kCb + cb::fade_length.off, 0);
    }));
    expect_finished(o);
    EXPECT_EQ(s32(kCb + cb::weights.at(k.out)), -1);
    EXPECT_EQ(s32(kCb + cb::weights.at(k.in)), 0x1001);
    const std::vector<std::string> lines = err.lines();
    ASSERT_FALSE(lines.empty());
    char want[64];
    std::snprintf(want, sizeof want, "[ee] break at 0x%08X (ra 0x00001000)", k.brk);
    for (const std::string& l : lines) EXPECT_EQ(l, want);
  }
}

// While CB+0x38 is not negative the delay blocks count it down instead of
// fading; three of them then test the kinds (kind 3 on either record drops
// the delay and returns to state 1), and fade 3's reaching 0 copies slot 3
// to slot 4 through 0x38EAA0.
TEST_F(Blend, DelaysCountDownAndTheKindThreeTest) {
  const struct {
    const char* what;
    u32 block;
    i32 delay;
    u32 kind_x, kind_y;
    i32 want_delay;
    bool marked;   // kind 3: state 1 and CB+0x54 = -1
    bool copied;   // slot 3 copied to slot 4
  } cases[] = {
      {"fade 3's delay", kFade3, 3, 3, 3, 2, false, false},
      {"fade 3's delay reaching 0", kFade3, 1, kOtherKind, kOtherKind, 0, false, true},
      {"fade 1's delay", kFade1a, 2, 3, 3, 1, false, false},
      {"fade 2's delay to -1", kFade2a, 0, 3, 3, -1, false, false},
      {"0x38C6D8, X of kind 3", kFade2b, 4, 3, kOtherKind, -1, true, false},
      {"0x38C730, Y of kind 3", kFade1b, 4, kOtherKind, 3, -1, true, false},
      {"0x38C730, no kind 3", kFade1b, 4, kOtherKind, kOtherKind, 3, false, false},
      {"0x38C730, kind 0x103 is not 3", kFade1b, 4, 0x103, 0x183, 3, false, false},
      {"0x38C7E0, both of kind 3", kFade4, 0, 3, 3, -1, true, false},
      {"0x38C7E0, no kind 3", kFade4, 5, kOtherKind, kOtherKind, 4, false, false},
      {"0x38C7E0, Y of kind 3", kFade4, 2, kOtherKind, 3, -1, true, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const auto* p = &k;
    const harness::Outcome o = harness::checked_run(k.block, at_block(k.block, [p](EeContext&) {
      place_kinds(p->kind_x, p->kind_y);
      put_weights({0x1000, 0, 0, 0, 0});
      wr32(kCb + cb::delay.off, static_cast<u32>(p->delay));
      wr32(kCb + cb::picked.off, 9);
      wr32(kCb + cb::fade_position.off, 6);
      std::memset(ram(pl::at(4)), 0, pl::kBytes);
    }));
    expect_finished(o);
    EXPECT_EQ(s32(kCb + cb::delay.off), k.want_delay);
    EXPECT_EQ(s32(kCb + cb::state.off), k.marked ? 1 : state_of(k.block));
    EXPECT_EQ(s32(kCb + cb::picked.off), k.marked ? -1 : 9);
    EXPECT_EQ(weights_at(cb::weights), (std::vector<i32>{0x1000, 0, 0, 0, 0}));
    EXPECT_EQ(s32(kCb + cb::fade_position.off), 6);
    EXPECT_EQ(slot4_holds_slot3(), k.copied);
  }
}

// Fade 4: channel 0 out, channel 1 in; the pair test of 0x393CB8 in the
// side's order asks for a new fade of 0x3940B0's length and picks the
// state from the weights, else the position counts down to state 2.
TEST_F(Blend, FadeFourAndItsOutcomes) {
  const struct {
    const char* what;
    i32 side, n, d;
    u64 pair;  // 0x393CB8's answer
    std::vector<u32> calls;
    bool swapped;  // 0x393CB8 asked with (Y, X)
    std::vector<i32> want;
    i32 want_n, want_d, want_state;
    bool copied;
  } cases[] = {
      {"no new fade: n - 1 negative gives state 2", 0, 0, 4, 0, {kPairTest}, false, {0, 0x1000, 0, 0, 0}, -1, 4, 2,
       false},
      {"no new fade, going on", 1, 1, 1, 0, {kPairTest}, true, {0x1000, 0, 0, 0, 0}, 0, 1, 10, false},
      {"a side of 2 asks nothing", 2, 3, 3, 1, {}, false, {0x1000, 0, 0, 0, 0}, 2, 3, 10, false},
      {"a new fade with channel 1 at 0: state 1", 0, 3, 3, 1, {kPairTest, kLength}, false, {0x1000, 0, 0, 0, 0}, 6,
       6, 1, false},
      {"a new fade with channel 0 at 0: state 4", 1, 0, 3, 1, {kPairTest, kLength}, true, {0, 0x1000, 0, 0, 0}, 6,
       6, 4, false},
      {"a new fade between both: state 5 toward channel 4", 1, 1, 2, 1, {kPairTest, kLength}, true,
       {0, 0, 0, 0, 0x1000}, 6, 6, 5, true},
      {"no new fade with n = -2: the division signed", 0, -2, 4, 0, {kPairTest}, false, {-0x800, 0x1800, 0, 0, 0}, -3,
       4, 2, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::script(kPairTest, {.v0 = k.pair, .writes = {}});
    harness::script(kLength, {.v0 = 6, .writes = {}});
    const auto* p = &k;
    const harness::Outcome o = harness::checked_run(kFade4, at_block(kFade4, [p](EeContext&) {
      wr32(kCb + cb::delay.off, static_cast<u32>(-1));
      wr32(kCb + cb::side.off, static_cast<u32>(p->side));
      wr32(kCb + cb::fade_position.off, static_cast<u32>(p->n));
      wr32(kCb + cb::fade_length.off, static_cast<u32>(p->d));
      std::memset(ram(pl::at(4)), 0, pl::kBytes);
    }));
    expect_finished(o);
    EXPECT_EQ(targets_of(o, {kPairTest, kLength}), k.calls);
    if (!k.calls.empty()) {
      EXPECT_EQ(o.calls[0].a[0], k.swapped ? kY : kX);
      EXPECT_EQ(o.calls[0].a[1], k.swapped ? kX : kY);
    }
    EXPECT_EQ(weights_at(cb::weights), k.want);
    EXPECT_EQ(s32(kCb + cb::fade_position.off), k.want_n);
    EXPECT_EQ(s32(kCb + cb::fade_length.off), k.want_d);
    EXPECT_EQ(s32(kCb + cb::state.off), k.want_state);
    EXPECT_EQ(slot4_holds_slot3(), k.copied);
  }
}

// ---- the other state blocks --------------------------------------------------------------------

// 0x38C33C first marks four words -1 and asks 0x38DEA0, which answers 0 at
// once while an actor slot of CB is set; a side decided before (CB+0x44 = 0)
// then ends the block.
TEST_F(Blend, TheDecisionBlockMarksAndAsksTheSides) {
  const harness::Outcome o = harness::checked_run(kDecide, at_block(kDecide, [](EeContext&) {
    wr32(kCb + cb::actor_slots.at(0), 5);
    put_weights({0x1000, 0, 0, 0, 0});
  }));
  expect_finished(o);
  for (const auto& f : {cb::word_bc, cb::picked, cb::fade_position, cb::channel1})
    EXPECT_EQ(s32(kCb + f.off), -1) << "CB+0x" << std::hex << f.off;
  EXPECT_EQ(s32(kCb + cb::last_side.off), 0);
  EXPECT_EQ(s32(kCb + cb::state.off), 1);
  EXPECT_EQ(targets_of(o, {0x3943A8, kDecision, kPair}), std::vector<u32>{});
}

// Back from 0x38DEA0 with its answer: the tests that end the block, the
// side, the winner of the count pairs and the fade from 0x393E08's length.
TEST_F(Blend, TheDecisionBlockPicksASideAndAWinner) {
  constexpr i32 kNone = -9;  // CB+0x34 as it was
  const struct {
    const char* what;
    u64 sides;  // 0x38DEA0's answer
    i32 last_side;
    i16 ex, ey;
    u32 kind_x, kind_y;
    i32 c_a0, c_a1, c_b0, c_b1;  // gp-0x6FA0, gp-0x6F9C, gp-0x6F98, gp-0x6F94
    i32 k, framing_mode;  // 0x393E08's answer and CB+0x58
    i32 want_side, want_winner, want_state;
    std::vector<u32> calls;
  } cases[] = {
      {"decided elsewhere", 1, -1, 1, 1, kOtherKind, kOtherKind, 1, 2, 3, 4, 5, 0, -1, kNone, 1, {}},
      {"a side decided before", 0, 0, 1, 1, kOtherKind, kOtherKind, 1, 2, 3, 4, 5, 0, 0, kNone, 1, {}},
      {"neither record counted", 0, -1, 0, -2, kOtherKind, kOtherKind, 1, 2, 3, 4, 5, 0, -1, kNone, 1, {}},
      {"both kinds in 0x11..0x68", 0, -1, 1, 0, 0x11, 0x68, 1, 2, 3, 4, 5, 0, -1, kNone, 1, {}},
      {"side 0: the first pair decides", 0, -1, 1, 0, 0x10, 0x68, 5, 3, 0, 0, 7, 0, 0, 1, 3, {kDecision, kPair}},
      {"side 0: the second pair decides", 0, -1, 1, 0, 0x69, 0x20, 4, 4, 1, 2, 7, 0, 0, 0, 3, {kDecision, kPair}},
      {"a full tie: no winner", 0, -1, 1, 0, 0x10, kOtherKind, 4, 4, 2, 2, 7, 0, 0, -1, 3, {kDecision, kPair}},
      {"side 1 reads the pairs the other way", 0, -1, 0, 1, 0x10, kOtherKind, 5, 3, 0, 0, 7, 0, 1, 0, 3,
       {kDecision, kPair}},
      {"no length: CB+0x54 dropped", 0, -1, 1, 0, 0x10, kOtherKind, 5, 3, 0, 0, -1, 0, 0, 1, 1, {kDecision}},
      {"a negative +0x58: state 6 without the pair", 0, -1, 1, 0, 0x10, kOtherKind, 5, 3, 0, 0, 7, -1, 0, 1,
       6, {kDecision}},
      {"X's count -1, Y's 0: neither counted", 0, -1, -1, 0, kOtherKind, kOtherKind, 1, 2, 3, 4, 5, 0, -1, kNone, 1,
       {}},
      {"X's count -1 with Y's 1: side 1", 0, -1, -1, 1, 0x10, kOtherKind, 5, 3, 0, 0, 7, 0, 1, 0, 3,
       {kDecision, kPair}},
      {"Y's kind 0x10 is out: side 0", 0, -1, 1, 0, 0x11, 0x10, 5, 3, 0, 0, 7, 0, 0, 1, 3, {kDecision, kPair}},
      {"Y's kind 0x69 is out: side 0", 0, -1, 1, 0, 0x11, 0x69, 5, 3, 0, 0, 7, 0, 0, 1, 3, {kDecision, kPair}},
      {"side 0: a code of -1 is below 3", 0, -1, 1, 0, 0x10, 0x68, -1, 3, 0, 0, 7, 0, 0, 0, 3, {kDecision, kPair}},
      {"side 0: the second pair's 2 is not below -1", 0, -1, 1, 0, 0x69, 0x20, 4, 4, 2, -1, 7, 0, 0, 1, 3,
       {kDecision, kPair}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::script(kDecision, {.v0 = sx(static_cast<u32>(k.k)), .writes = {}});
    const auto* p = &k;
    const harness::Outcome o = harness::checked_run(0x38C360, at_block(kDecide, [p](EeContext& c) {
      place_kinds(p->kind_x, p->kind_y);
      wr16(kX + ac::count_e0.off, static_cast<u16>(p->ex));
      wr16(kY + ac::count_e0.off, static_cast<u16>(p->ey));
      wr32(kCb + cb::last_side.off, static_cast<u32>(p->last_side));
      wr32(kCb + cb::side.off, 0x55);
      wr32(kCb + cb::direction.off, static_cast<u32>(kNone));
      wr32(kCb + cb::framing_mode.off, static_cast<u32>(p->framing_mode));
      wr32(kCb + cb::picked.off, 9);
      wr32(kCb + cb::channel1.off, 9);
      wr32(g(gl::actor0_code), static_cast<u32>(p->c_a0));
      wr32(g(gl::actor1_code), static_cast<u32>(p->c_a1));
      wr32(g(gl::actor0_code_before), static_cast<u32>(p->c_b0));
      wr32(g(gl::actor1_code_before), static_cast<u32>(p->c_b1));
      put_weights({0x1000, 0, 0, 0, 0});
      c.gpr[v0].lo = p->sides;
    }));
    expect_finished(o);
    EXPECT_EQ(targets_of(o, {kDecision, kPair}), k.calls);
    EXPECT_EQ(s32(kCb + cb::last_side.off), k.want_side);
    EXPECT_EQ(s32(kCb + cb::direction.off), k.want_winner);
    EXPECT_EQ(s32(kCb + cb::state.off), k.want_state);
    if (k.calls.empty()) {
      EXPECT_EQ(s32(kCb + cb::side.off), 0x55);
      continue;
    }
    EXPECT_EQ(s32(kCb + cb::side.off), k.want_side);
    EXPECT_EQ(s32(kCb + cb::channel1.off), -1);
    const harness::StubCall* d = call_of(o, kDecision);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->a[0], kX);
    EXPECT_EQ(d->a[1], kY);
    EXPECT_EQ(d->a[2], static_cast<u64>(k.want_side));
    EXPECT_EQ(d->a[3], sx(static_cast<u32>(k.want_winner)));
    EXPECT_EQ(s32(kCb + cb::picked.off), k.k < 0 ? -1 : 9);
    if (k.k >= 0) {
      EXPECT_EQ(s32(kCb + cb::fade_position.off), k.k);
      EXPECT_EQ(s32(kCb + cb::fade_length.off), k.k);
      EXPECT_EQ(s32(kCb + cb::delay.off), k.want_state == 3 ? 16 : -1);
    }
  }
}

// The blocks that hold one channel: 0x38C494 (back from 0x38DEA0), 0x38C538
// and 0x38C60C with the step count against 0x394628's answer.
TEST_F(Blend, HoldingBlocks) {
  const struct {
    const char* what;
    u32 start, block;
    u64 sides;        // 0x38DEA0's answer (0x38C494)
    i32 side;         // CB+0x30
    u64 pair;   // 0x393CB8's answer
    i32 count;  // 0x394628's
    std::vector<u32> calls;
    std::vector<i32> want;
    i32 want_state, want_n, want_steps, want_picked;
  } cases[] = {
      {"0x38C494: decided elsewhere, channel 4", 0x38C4B4, kHold1, 1, 0, 0, 0, {}, {0, 0, 0, 0, 0x1000}, 2, 8, 5, -1},
      {"0x38C494: the pair asks for a fade", 0x38C4B4, kHold1, 0, 0, 1, 0, {kPairTest, kLength},
       {0, 0x1000, 0, 0, 0}, 4, 6, 5, 9},
      {"0x38C494: side 1 asks the other way round", 0x38C4B4, kHold1, 0, 1, 1, 0, {kPairTest, kLength},
       {0, 0x1000, 0, 0, 0}, 4, 6, 5, 9},
      {"0x38C494: no fade", 0x38C4B4, kHold1, 0, 0, 0, 0, {kPairTest}, {0, 0x1000, 0, 0, 0}, 2, 8, 5, 9},
      {"0x38C538: the count lasts", kSteps1, kSteps1, 0, 0, 0, 3, {kSteps}, {0, 0x1000, 0, 0, 0}, 3, 8, 4, 9},
      {"0x38C538: the count is out, state 9", kSteps1, kSteps1, 0, 0, 0, 4, {kSteps, kSteps, kPick},
       {0, 0x1000, 0, 0, 0}, 9, 4, 4, 9},
      {"0x38C60C: the count lasts", kSteps4, kSteps4, 0, 0, 0, -1, {kSteps}, {0, 0, 0, 0, 0x1000}, 5, 8, 4, 9},
      {"0x38C60C: the count is out, state 5", kSteps4, kSteps4, 0, 0, 0, 7, {kSteps, kSteps}, {0, 0, 0, 0, 0x1000},
       5, 7, 4, 9},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::script(kPairTest, {.v0 = k.pair, .writes = {}});
    harness::script(kLength, {.v0 = 6, .writes = {}});
    harness::script(kSteps, {.v0 = sx(static_cast<u32>(k.count)), .writes = {}});
    const auto* p = &k;
    const harness::Outcome o = harness::checked_run(k.start, at_block(k.block, [p](EeContext& c) {
      put_weights({0x11, 0x22, 0x33, 0, 0});
      if (p->start != p->block) put_weights({0, 0x1000, 0, 0, 0});  // the block's first stores made
      wr32(kCb + cb::side.off, static_cast<u32>(p->side));
      wr32(kCb + cb::fade_position.off, 8);
      wr32(kCb + cb::fade_length.off, 8);
      wr32(kCb + cb::steps.off, 5);
      wr32(kCb + cb::picked.off, 9);
      c.gpr[s0].lo = kCb;
      c.gpr[s1].lo = kWeightOne;
      c.gpr[v0].lo = p->sides;
    }));
    expect_finished(o);
    EXPECT_EQ(targets_of(o, {kPairTest, kLength, kSteps, kPick}), k.calls);
    EXPECT_EQ(weights_at(cb::weights), k.want);
    expect_fade(k.want_n, k.want_n, k.want_steps, k.want_state);
    EXPECT_EQ(s32(kCb + cb::picked.off), k.want_picked);
    if (!k.calls.empty() && k.calls[0] == kPairTest) {
      EXPECT_EQ(o.calls[0].a[0], k.side ? kY : kX);
      EXPECT_EQ(o.calls[0].a[1], k.side ? kX : kY);
    }
  }
}

// 0x38C91C: the framing of channel 0 through 0x391170 sets channels 0 and 2
// from its answer r; a negative r ends the whole step with 0 at once.
TEST_F(Blend, TheFramingBlockFollowsItsAnswer) {
  enum End { at_once, finished, asks_sides };  // asks_sides: the step asks 0x38DEA0 at its end
  const struct {
    const char* what;
    i32 one_shot, delay;
    i32 r;
    u32 kind_x, kind_y;
    i32 side;
    i16 ex, ey;
    End end;
    u64 a2;  // the one-shot argument of 0x391170
    std::vector<u32> calls;
    std::vector<i32> want;
    i32 want_delay, want_state, want_n, want_picked;
    bool copied;
  } cases[] = {
      {"a negative answer returns at once", 0, -1, -1, 3, 3, 0, 0, 0, at_once, 1, {kFraming2},
       {0x77, 0x77, 0x77, kUntouched, kUntouched}, -2, 11, 9, 9, false},
      {"kind 3 at r = 0x80: state 1", 1, 5, 0x80, 3, kOtherKind, 0, 0, 0, finished, 0, {kFraming2, kLength},
       {0x1000, 0, 0, kUntouched, kUntouched}, -3, 1, 8, -1, false},
      {"kind 3 short of 0x80: state 5 toward channel 4", 0, 4, 0x10, kOtherKind, 3, 0, 0, 0, finished, 0,
       {kFraming2, kLength}, {0, 0, 0, kUntouched, 0x1000}, 4, 5, 8, -1, true},
      {"the side's record leaving: a fade of 35", 0, 4, 0x10, kOtherKind, kOtherKind, 0, -1, 0, finished, 0,
       {kFraming2}, {0, 0, 0, kUntouched, 0x1000}, 4, 5, 35, -1, true},
      {"side 1 reads Y's count", 0, 4, 0x10, kOtherKind, kOtherKind, 1, 1, -1, finished, 0, {kFraming2},
       {0, 0, 0, kUntouched, 0x1000}, 4, 5, 35, -1, true},
      {"no turn at r = 0 from -2: -3, then the sides asked", 0, -2, 0, kOtherKind, kOtherKind, 0, 1, 0, asks_sides,
       0, {kFraming2}, {0, 0, 0x1000, kUntouched, kUntouched}, -3, 11, 9, 9, false},
      {"side 1 with Y's count at 0: no fade, -3, then the sides asked", 0, -2, 0, kOtherKind, kOtherKind, 1, -1, 0,
       asks_sides, 0, {kFraming2}, {0, 0, 0x1000, kUntouched, kUntouched}, -3, 11, 9, 9, false},
      {"r = 0x10 from -2 keeps -2, then the sides asked", 0, -2, 0x10, kOtherKind, kOtherKind, 0, 1, 0, asks_sides,
       0, {kFraming2}, {0x200, 0, 0xE00, kUntouched, kUntouched}, -2, 11, 9, 9, false},
      {"-3 at r = 0x80: state 1 with the view, then the sides asked", 1, 0, 0x80, kOtherKind, kOtherKind, 0, 1, 0,
       asks_sides, 0, {kFraming2, kLength, kView}, {0x1000, 0, 0, kUntouched, kUntouched}, -1, 1, 6, 9, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::script(kFraming2, {.v0 = sx(static_cast<u32>(k.r)), .writes = {}});
    harness::script(kLength, {.v0 = 6, .writes = {}});
    const auto* p = &k;
    const harness::Setup s = at_block(kFraming0, [p](EeContext&) {
      place_kinds(p->kind_x, p->kind_y);
      wr16(kX + ac::count_e0.off, static_cast<u16>(p->ex));
      wr16(kY + ac::count_e0.off, static_cast<u16>(p->ey));
      put_weights({0x77, 0x77, 0x77, kUntouched, kUntouched});
      for (u32 i = 0; i < 5; ++i) wr32(kCb + cb::previous_weights.at(i), 0x66);
      wr32(kCb + cb::one_shot.off, static_cast<u32>(p->one_shot));
      wr32(kCb + cb::delay.off, static_cast<u32>(p->delay));
      wr32(kCb + cb::side.off, static_cast<u32>(p->side));
      wr32(kCb + cb::focal.off, static_cast<u32>(-3));
      wr32(kCb + cb::fade_position.off, 9);
      wr32(kCb + cb::fade_length.off, 9);
      wr32(kCb + cb::picked.off, 9);
      std::memset(ram(pl::at(4)), 0, pl::kBytes);
      wr32(kCb + cb::actor_slots.at(1), 5);  // 0x38DEA0, when asked, answers 0 at once
    });
    const harness::Outcome o = harness::checked_run(kFraming0, s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp + kFrame);
    EXPECT_EQ(targets_of(o, {kFraming2, kLength, kView}), k.calls);
    const harness::StubCall* f = call_of(o, kFraming2);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->a[0], kX);
    EXPECT_EQ(f->a[1], kY);
    EXPECT_EQ(f->a[2], k.a2);
    EXPECT_EQ(f->a[3], sx(static_cast<u32>(-3 * 0x76C / 256)));  // toward zero
    EXPECT_EQ(weights_at(cb::weights), k.want);
    // Returning at once leaves the saved weights; a finished step saves.
    const std::vector<i32> unsaved(5, 0x66);
    EXPECT_EQ(weights_at(cb::previous_weights), k.end == at_once ? unsaved : weights_at(cb::weights));
    EXPECT_EQ(s32(kCb + cb::one_shot.off), 0);
    EXPECT_EQ(s32(kCb + cb::delay.off), k.want_delay);
    EXPECT_EQ(s32(kCb + cb::state.off), k.want_state);
    EXPECT_EQ(s32(kCb + cb::fade_position.off), k.want_n);
    EXPECT_EQ(s32(kCb + cb::fade_length.off), k.want_n);
    EXPECT_EQ(s32(kCb + cb::picked.off), k.want_picked);
    EXPECT_EQ(slot4_holds_slot3(), k.copied);
  }
}

// Back from 0x38DEA0 at the block's end: a decision elsewhere hands the view
// to channel 4.
TEST_F(Blend, TheFramingBlockYieldsToADecision) {
  for (u64 sides : {0u, 1u}) {
    SCOPED_TRACE(sides);
    const harness::Outcome o = harness::checked_run(0x38CB0C, at_block(kFraming0, [sides](EeContext& c) {
      put_weights({0, 0, 0x1000, 0, 0});
      wr32(kCb + cb::picked.off, 9);
      c.gpr[s0].lo = kCb;
      c.gpr[s1].lo = kWeightOne;
      c.gpr[v0].lo = sides;
    }));
    expect_finished(o);
    const std::vector<i32> to4 = {0, 0, 0, 0, 0x1000}, kept = {0, 0, 0x1000, 0, 0};
    EXPECT_EQ(weights_at(cb::weights), sides ? to4 : kept);
    EXPECT_EQ(s32(kCb + cb::picked.off), sides ? -1 : 9);
  }
}

// ---- the common continuation and the mask blocks --------------------------------------------------

// Channel 1 positive is framed through 0x394648 while CB+0x50 is not
// negative, else through 0x391170; channel 0 positive through 0x390FA8.
TEST_F(Blend, TheContinuationFramesThePositiveChannels) {
  const struct {
    const char* what;
    i32 w0, w1, channel1;
    i32 saved0, saved1;
    std::vector<u32> calls;
    i32 focal = 0x123;  // CB+0xA4
  } cases[] = {
      {"both channels", 0x800, 0x800, 0, 5, 0, {kSwitch, kFraming}},
      {"saved weights of 1: a2 = 0", 0x800, 0x800, 0, 1, 1, {kSwitch, kFraming}},
      {"a focal value below 0: a3 toward zero", 0x800, 0x800, 0, 5, 0, {kSwitch, kFraming}, -0x123},
      {"channel 1 by 0x391170 with a focal value below 0", 0, 0x1000, -1, 0, -4, {kFraming2}, -0x123},
      {"channel 1 by 0x391170", 0, 0x1000, -1, 0, -4, {kFraming2}},
      {"channel 0 alone", 0x1000, 0, 3, 0, 0, {kFraming}},
      {"neither: the empty mask resets", -1, 0, 3, 0, 0, {}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const auto* p = &k;
    const harness::Setup s = in_step([p](EeContext&) {
      put_weights({p->w0, p->w1, 0, 0, 0});
      wr32(kCb + cb::previous_weights.at(0), static_cast<u32>(p->saved0));
      wr32(kCb + cb::previous_weights.at(1), static_cast<u32>(p->saved1));
      wr32(kCb + cb::channel1.off, static_cast<u32>(p->channel1));
      wr32(kCb + cb::side.off, 1);
      wr32(kCb + cb::focal.off, static_cast<u32>(p->focal));
      wr32(kCb + cb::state.off, 7);
    });
    const harness::Outcome o = harness::checked_run(0x38CCCC, s);
    expect_finished(o);
    EXPECT_EQ(targets_of(o, {kSwitch, kFraming2, kFraming}), k.calls);
    for (u32 i = 0; i < k.calls.size(); ++i) {
      const auto& f = o.calls[i];
      EXPECT_EQ(f.a[0], kX);
      EXPECT_EQ(f.a[1], kY);
      const i32 saved = f.target == kFraming ? k.saved0 : k.saved1;
      EXPECT_EQ(f.a[2], saved <= 0 ? 1u : 0u);
      EXPECT_EQ(f.a[3], sx(static_cast<u32>(k.focal * 0x76C / 256)));
    }
    if (k.calls.empty()) {
      EXPECT_EQ(s32(kCb + cb::state.off), 1);
    }  // the reset's
  }
}

// The mask of the strictly positive weights picks the block through the
// table; masks out of 1..18 reset the block.
TEST_F(Blend, TheMaskOfThePositiveWeights) {
  enum End { current, blended, reset };
  const struct {
    std::vector<i32> w;
    End end;
    u32 slot_or_pair;  // the slot made current, or the blended slots A and B as 0xAB
    u64 cycles;      // from 0x38CD94, for the resetting paths
  } cases[] = {
      {{1, 0, 0, 0, 0}, current, 0, 0},
      {{-1, 1, 0, 0, 0}, current, 1, 0},
      {{0, -1, 1, 0, 0}, current, 2, 0},
      {{0, 0, 0, 0, 1}, current, 4, 0},
      {{0x300, 1, 0, -1, 0}, blended, 0x01, 0},
      {{0x900, 0, 1, 0, 0}, blended, 0x02, 0},
      {{5, 0, 0, 0, 1}, blended, 0x04, 0},
      {{0, 1, 0, 0, 1}, blended, 0x14, 0},
      // Channel 3 alone: the fixture's table sends it to the reset block.
      {{0, 0, 0, 1, 0}, reset, 0, 5 + 45 + 4 + 7 + 2 + 65 + 4 + 40 + 11},
      // Out of range: the branch to the reset block.
      {{1, 1, 1, 1, 1}, reset, 0, 5 + 45 + 4 + 2 + 65 + 4 + 40 + 11},
      {{0, 0, -5, 0, 0}, reset, 0, 5 + 45 + 4 + 2 + 65 + 4 + 40 + 11},
      {{1, 1, 0, 0, 1}, reset, 0, 5 + 45 + 4 + 2 + 65 + 4 + 40 + 11},
  };
  for (const auto& k : cases) {
    const auto* p = &k;
    SCOPED_TRACE(testing::PrintToString(k.w));
    const harness::Setup s = in_step([p](EeContext&) {
      u32 i = 0;
      for (i32 v : p->w) wr32(kCb + cb::weights.at(i++), static_cast<u32>(v));
      wr32(kCb + cb::state.off, 7);
      wide_clamp();
    });
    const harness::Outcome o = harness::checked_run(0x38CD94, s);
    expect_finished(o);
    if (k.end == blended) {
      EXPECT_EQ(weights_at(cb::weights), k.w);
      // The blend's last word, (A w + B (0x1000 - w)) / 4096 with w = channel
      // 0's weight, through the clamp (the sine blocks' weight is tested below).
      const u32 a = k.slot_or_pair >> 4, b = k.slot_or_pair & 0xF;
      if (b != 4) {
        const i32 w = k.w[0];
        const i32 v = (static_cast<i32>(0x100 * (a + 1) + 6) * w + static_cast<i32>(0x100 * (b + 1) + 6) * (0x1000 - w)) / 4096;
        EXPECT_EQ(s32(g(gl::clamped_value)), v);
      }
      continue;
    }
    if (k.end == current) {
      EXPECT_EQ(s32(vr::kAddress + vr::pitch.off), static_cast<i32>(0x1000 * (k.slot_or_pair + 1) / 64));
      EXPECT_EQ(s32(kCb + cb::state.off), 7);
    } else {
      EXPECT_EQ(s32(kCb + cb::state.off), 1);
      EXPECT_EQ(weights_at(cb::weights), (std::vector<i32>{0x1000, 0, 0, 0, 0}));
      // The mask set-up (5) and five passes (9 each), the range test (4),
      // the table's JR (7) when taken, the reset's call (2) and the reset
      // (65), the save set-up (4) and five passes (8 each), the epilogue (11).
      EXPECT_EQ(o.cycles, k.cycles);
    }
  }
}

// The blend blocks of channel 4 read the sine table at index
// (x / 2 toward zero + 0xC00) mod 0x1000 and blend with half of it + 0x800.
TEST_F(Blend, TheSineBlendBlocksReadTheTable) {
  const struct {
    u32 block;
    u32 channel;  // x is this channel's weight
    i32 x;
    u32 index;
    u32 first;  // the slot read into the first buffer
  } cases[] = {
      {0x38CEAC, 0, 0, 0xC00, 0},      {0x38CEAC, 0, 0x800, 0, 0},     {0x38CEAC, 0, 0x1000, 0x400, 0},
      {0x38CEAC, 0, -2, 0xBFF, 0},     {0x38CEAC, 0, -1, 0xC00, 0},    {0x38CEDC, 1, 0x7FF, 0xFFF, 1},
      {0x38CEDC, 1, 0x1801, 0x800, 1}, {0x38CEDC, 1, -0x1801, 0, 1},
      // Entry 1 is odd and negative: half of it is taken toward zero.
      {0x38CEAC, 0, -0x17FF, 1, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.x);
    const auto* p = &k;
    const harness::Outcome o = harness::checked_run(k.block, in_step([p](EeContext& c) {
      place_sine_table();
      wr32(kCb + cb::weights.at(p->channel), static_cast<u32>(p->x));
      // With A's last word 0x1000 and B's 0, the blend's last word is its weight.
      wr32(pl::at(p->first) + pl::clamped.off, 0x1000);
      wr32(pl::at(4) + pl::clamped.off, 0);
      wide_clamp();
      c.gpr[a0].lo = p->block;
    }));
    expect_finished(o);
    const i32 v = table_entry(k.index);
    EXPECT_EQ(s32(g(gl::clamped_value)), v / 2 + 0x800);  // toward zero
    // The two channels' records, read into their buffers in the frame.
    const u32 first = kSp + (k.block == 0x38CEAC ? 0x80 : 0xC0), second = first + 0x20;
    EXPECT_EQ(std::memcmp(ram(first), ram(pl::at(k.first)), pl::kBytes), 0);
    EXPECT_EQ(std::memcmp(ram(second), ram(pl::at(4)), pl::kBytes), 0);
  }
}

// ---- every entry ----------------------------------------------------------------------------------

TEST_F(Blend, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // the halts and breaks are reported
  const std::vector<u32> mine = harness::entries_in<L>({{kStart, kEnd}});
  // The start, 2 return points, 15 state blocks and 24 return points, the
  // continuation with 3 return points and its loop, 9 mask blocks with 16
  // return points and the save loop.
  EXPECT_EQ(mine.size() - 1, 1u + 2u + 15u + 24u + 1u + 3u + 1u + 9u + 16u + 1u);
  harness::Setup s = in_step([](EeContext& c) {
    wr32(kCb + cb::fade_length.off, 2);
    c.gpr[a1].lo = 0;
    c.gpr[a2].lo = kCb + cb::previous_weights.off;
    c.gpr[a3].lo = kCb + cb::weights.off;
    c.gpr[t0].lo = kCb + cb::weights.off;
    c.gpr[a0].lo = harness::sweep_address();
    c.gpr[v0].lo = 0;
    if (harness::sweep_address() == kStart) {  // the step's own arguments: the two records
      c.gpr[a0].lo = kX;
      c.gpr[a1].lo = kY;
    }
  });
  s.max_dispatches = 100;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

// ---- 0x38E6D0: the blend of two placement records ------------------------------------------------

constexpr u32 kMix = 0x38E6D0, kMixEnd = 0x38EAA0;
constexpr u32 kRecordA = 0x100401, kRecordB = 0x100441;  // not 8-byte aligned
constexpr u32 kRoot = 0x358090;                          // unit 0x358000

i32 low(i64 p) { return static_cast<i32>(static_cast<u32>(p)); }  // a MULT's low word
i32 q12(i64 p) { return low(p) / 4096; }                           // toward zero

// The means, the angles moved the shortest way, the position back along
// them and the last word, from what 0x38DC68 left in the frame (its points)
// and the sine table; the new record goes to slot 3.
TEST_F(Blend, TheBlendOfTwoRecords) {
  const struct {
    i32 w;
    i32 turn;  // B's pitch less A's
  } cases[] = {
      {0x1000, 0x1FFFF}, {0x1000, 0x20000}, {0, 0x1FFFF},     {0, 0x20000}, {0, -0x20000},
      {0x800, 0x1FFFF},  {0x800, 0x20000},  {0x800, -0x20000}, {0x123, -0x3FFFF},
  };
  namespace rf = game_records::reference;
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "w 0x" << std::hex << k.w << " turn " << std::dec << k.turn);
    harness::script(kRoot, {.v0 = 0x300, .writes = {}});
    const auto* p = &k;
    harness::Setup s = in_step([p](EeContext& c) {
      place_sine_table();
      wide_clamp();
      const i32 a[7] = {0x1000, -0x2000, 0x300, 0x12345, 0x3F000, 0x100, 0x2222};
      const i32 b[7] = {-0x800, 0x4000, 0x700, 0x12345 + p->turn, 0x100, -0x20000, -0x1111};
      for (u32 i = 0; i < 7; ++i) {
        wr32(kRecordA + 4 * i, static_cast<u32>(a[i]));
        wr32(kRecordB + 4 * i, static_cast<u32>(b[i]));
      }
      for (u32 i = 0; i < 3; ++i) {
        wr32(rf::kAddress + rf::a.at(i), 0x500 * (i + 1));
        wr32(rf::kAddress + rf::b.at(i), static_cast<u32>(-0x300 * static_cast<i32>(i + 1)));
      }
      c.gpr[a0].lo = kRecordA;
      c.gpr[a1].lo = kRecordB;
      c.gpr[a2].lo = static_cast<u32>(p->w);
    });
    s.frame = 0;
    const harness::Outcome o = harness::checked_run(kMix, s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    const u32 f = kSp - 0x120;
    auto at = [f](i32 off) { return s32(f + static_cast<u32>(off)); };
    const i32 w = k.w, w2 = 0x1000 - k.w;
    const i32 d = q12(i64{0x300} * w + i64{0x300} * w2);
    for (u32 i = 0; i < 3; ++i) {
      const i32 ga = at(0x60 + 4 * i), gb = at(0x70 + 4 * i);
      EXPECT_EQ(at(0x80 + 4 * i), q12(low(i64{ga} * w) + i64{low(i64{gb} * w2)})) << "G " << i;
    }
    if (k.w == 0x1000) {
      for (u32 i = 0; i < 3; ++i) EXPECT_EQ(at(0x80 + 4 * i), at(0x60 + 4 * i));  // A's point
    }
    i32 angle[3];
    for (u32 i = 0; i < 3; ++i) {
      const i32 ak = s32(kRecordA + 0xC + 4 * i), bk = s32(kRecordB + 0xC + 4 * i);
      i32 delta = (bk - ak) & 0x3FFFF;
      if (delta >= 0x20000) delta -= 0x40000;
      angle[i] = ak + q12(i64{delta} * w2);
      EXPECT_EQ(at(0x40 + 4 * i), angle[i]) << "angle " << i;
    }
    if (k.w == 0) {
      EXPECT_EQ(angle[0] & 0x3FFFF, s32(kRecordB + 0xC) & 0x3FFFF);
    }
    const auto table = [](u32 i) { return table_entry(i); };
    const u32 i1 = static_cast<u32>(angle[0] / 64) & 0xFFF, i2 = static_cast<u32>(angle[1] / 64 + 0x400) & 0xFFF;
    const i32 sa = table(i1), ca = table(i1 + 0x400), sb = table(i2), cb2 = table(i2 + 0x400);
    EXPECT_EQ(at(0x50), at(0x80) - q12(i64{q12(i64{cb2} * d)} * ca));
    EXPECT_EQ(at(0x54), at(0x84) - q12(i64{d} * sa));
    EXPECT_EQ(at(0x58), at(0x88) - q12(i64{q12(i64{sb} * d)} * ca));
    EXPECT_EQ(s32(g(gl::clamped_value)), q12(i64{0x2222} * w + i64{-0x1111} * w2));
    EXPECT_EQ(std::memcmp(ram(pl::at(3)), ram(f + 0x90), pl::kBytes), 0);  // the new record in slot 3
    EXPECT_EQ(harness::own_cycles(kMix, kMix, kMixEnd, s).own, 44u + 4u + 179u + 3u + 2u + 2u + 10u);
  }
}

TEST_F(Blend, TheBlendOfTwoRecordsSweep) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<L>({{kMix, kMixEnd}});
  EXPECT_EQ(mine.size() - 1, 7u);
  harness::Setup s = in_step([](EeContext& c) {
    c.gpr[a0].lo = kRecordA;
    c.gpr[a1].lo = kRecordB;
    c.gpr[a2].lo = 0x800;
  });
  s.frame = 0x120;
  s.max_dispatches = 100;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
