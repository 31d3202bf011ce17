// The routines of unit 0x38C000 written so far (with the harness probes):
// one step of the view sequence, the reset of the control block, the kind
// test of the two fixed actor records, the fade-in step of channel 2, the
// three start-up variants and two leaves. Units 0x388000 and 0x390000 are
// recording stubs; the placement routines of this unit are not written, so
// a call into them halts. The sequences, the actor records, the object
// records and the focal table are fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "generated/helpers/fpu.h"
#include "generated/units/common/game_records.h"
#include "tests/generated/common/halting_run.h"
#include "tests/generated/common/unit_test.h"
#include "tests/generated/common/view_control.h"

namespace {

using namespace unit_test;
using namespace view_control;
using L = kit::UnitInfo<0x38C000>;
namespace gl = game_records::globals;
namespace cb = game_records::control;
namespace ac = game_records::actor;
namespace sq = game_records::sequence;
namespace pl = game_records::placement;

constexpr u32 kStep = 0x38C048, kReset = 0x38C0F0, kKinds = 0x38C188, kFade = 0x38CFC0, kFadeEnd = 0x38D1B8;
constexpr u32 kClear = 0x38D508, kClamp = 0x38DA28, kFocalInitial = 0x38DB98, kFocalEntry = 0x38DBC0, kPoint = 0x38DC68, kFromPoints = 0x38E308, kSlotRead = 0x38E408, kSlotWrite = 0x38E460, kCurrent = 0x38E4F8, kAbsolute = 0x38E610, kFlags = 0x38E2D0, kToSlot4 = 0x38EAA0, kCodes = 0x38EAF0, kClearTracking = 0x38F768, kKindStep = 0x38F6B0, kStartups = 0x38D1B8, kStartupsEnd = 0x38D508;
constexpr u32 kPick = 0x38BFE0, kSelect = 0x38BF40;  // unit 0x388000


harness::Setup setup(std::function<void(EeContext&)> init) {
  return {.init = from_marked(kSp, kGp, std::move(init)),
          .memory = {{ram(kCb), kCbBytes}, {ram(kGp - 0x7000), 0x7000}},
          .writes = control_writes()};
}

class Control : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
  }
  // The stubs' answers set here must not reach the next test of the batch.
  void TearDown() override { harness::clear_scripts(); }
  static harness::Outcome run_at(u32 routine, std::function<void(EeContext&)> init) {
    return harness::checked_run(routine, setup(std::move(init)));
  }
};

// ---- 0x38C0F0: the reset ------------------------------------------------------------------------

TEST_F(Control, ResetLeavesEveryFieldAsTheGameStartsIt) {
  const harness::Outcome o = run_at(kReset, [](EeContext&) {
    std::memset(ram(kCb), 0xA5, kCbBytes);
    wr32(g(gl::blend_enable), 0);
  });
  const struct {
    game_records::Field f;
    u32 i;
    i32 want;
  } fields[] = {
      {cb::state, 0, 1},          {cb::weights, 0, 0x1000},    {cb::weights, 1, 0},
      {cb::weights, 2, 0},        {cb::weights, 3, 0},         {cb::weights, 4, 0},
      {cb::previous_weights, 0, 0}, {cb::previous_weights, 1, 0}, {cb::previous_weights, 2, 0},
      {cb::previous_weights, 3, 0}, {cb::previous_weights, 4, 0}, {cb::word_2c, 0, 0},
      {cb::delay, 0, -1},         {cb::fade_position, 0, -1},  {cb::fade_length, 0, -1},
      {cb::last_side, 0, -1},     {cb::steps, 0, -1},          {cb::channel1, 0, -1},
      {cb::actor_slots, 0, 0},    {cb::actor_slots, 1, 0},     {cb::one_shot, 0, 0},
      {cb::word_bc, 0, -1},       {cb::result_c0, 0, -1},      {cb::countdown_c4, 0, 0},
      {cb::countdown_c8, 0, 4},
  };
  std::vector<bool> set(kCbBytes / 4);
  for (const auto& f : fields) {
    EXPECT_EQ(s32(kCb + f.f.at(f.i)), f.want) << "CB+0x" << std::hex << f.f.at(f.i);
    set[f.f.at(f.i) / 4] = true;
  }
  for (u32 w = 0; w < kCbBytes / 4; ++w) {
    if (!set[w]) {
      EXPECT_EQ(rd32(kCb + 4 * w), 0xA5A5A5A5u) << "CB+0x" << std::hex << 4 * w << " is not reset";
    }
  }
  EXPECT_EQ(rd32(g(gl::blend_enable)), 1u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, kCb);
  EXPECT_EQ(o.ctx.gpr[a0].lo, 0x1000u);
  EXPECT_EQ(o.ctx.gpr[a1].lo, 4u);
  EXPECT_EQ(o.ctx.gpr[a2].lo, 1u);
  EXPECT_EQ(o.ctx.gpr[a3].lo, 0x430000u);
  EXPECT_EQ(o.ctx.gpr[v1].lo, sx(0xFFFFFFFFu));
  EXPECT_TRUE(harness::registers_kept(o.ctx, {gp, v0, v1, a0, a1, a2, a3, sp, ra}));
  // Six words of set-up, five passes of seven, the 24-word tail.
  EXPECT_EQ(o.cycles, 6u + 5u * 7u + 24u);
}

// ---- 0x38C188: the kind test --------------------------------------------------------------------

TEST_F(Control, KindTestOfTheFixedActorRecords) {
  constexpr u32 kAE = 0xAEu << 23, kLow = 0x7FFFFF;
  const struct {
    const char* what;
    u32 first, second;           // the +0xC0 words (0: none)
    u32 first_word, second_word;  // the object records' +0x24
    i32 want;
    u64 cycles;
  } cases[] = {
      {"no first object", 0, kObjects + 0x40, kAE, kAE, -1, 8},
      {"no second object, the first's kind unread", kObjects, 0, kAE, kAE, -1, 11},
      {"the first is of kind 0xAE", kObjects, kObjects + 0x40, kAE | kLow, kAE, 0, 16},
      {"the second is of kind 0xAE", kObjects, kObjects + 0x40, 0xAFu << 23, kAE | kLow, 1, 22},
      {"neither", kObjects, kObjects + 0x40, 0xADu << 23, 0x2Eu << 23, -1, 22},
      {"the kind is read unsigned", kObjects, kObjects + 0x40, 0xFFFFFFFFu, 0xFFFFFFFFu, -1, 22},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const auto* p = &k;
    const harness::Outcome o = run_at(kKinds, [p](EeContext&) {
      wr32(ac::kFirst + ac::object.off, p->first);
      wr32(ac::kSecond + ac::object.off, p->second);
      // A record at address 0 would be read if the zero test were missing.
      wr32(game_records::object::class_word.off, kAE);
      wr32(kObjects + game_records::object::class_word.off, p->first_word);
      wr32(kObjects + 0x40 + game_records::object::class_word.off, p->second_word);
    });
    EXPECT_EQ(static_cast<i32>(o.ctx.gpr[v0].lo), k.want);
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(k.want)));
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {gp, v0, v1, a0, sp, ra}));
  }
}

// ---- 0x38C048: one step of the sequence ---------------------------------------------------------

// Sequence i, step j: selector 0x100 i + j, duration 1000 + 10 i + j.
void place_sequences() {
  for (u32 i = 0; i < 10; ++i)
    for (u32 j = 0; j < sq::kSteps; ++j) {
      const u32 at = sq::kTable + sq::kBytes * i + sq::kStepBytes * j;
      wr32(at + sq::selector.off, 0x100 * i + j);
      wr32(at + sq::duration.off, 1000 + 10 * i + j);
    }
}

TEST_F(Control, SequenceStepCountsDownAndMovesOnWhenPicked) {
  const struct {
    const char* what;
    i32 countdown, step, index;
    bool asked;      // 0x38BFE0 consulted
    u64 picked;      // its answer
    i32 want_countdown, want_step;
    bool cleared;    // gp-0x6FAC cleared
    bool selected;   // 0x38BF40 called, its answer returned
    u64 cycles;
  } cases[] = {
      {"counting down", 5, 3, 2, false, 0, 4, 3, true, false, 17},
      {"down to exactly 0: still counting", 1, 3, 2, false, 0, 0, 3, true, false, 17},
      {"still at 240", 241, 3, 2, false, 0, 240, 3, false, false, 16},
      {"at 239 the word is cleared", 240, 3, 2, false, 0, 239, 3, true, false, 17},
      {"run out, not picked", 0, 3, 2, true, 0, -1, 3, true, false, 21},
      {"run out and picked", 0, 3, 2, true, 1, 1000 + 20 + 4, 4, false, true, 35},
      {"the ninth step goes on to the tenth", 0, 8, 7, true, 1, 1000 + 70 + 9, 9, false, true, 35},
      {"the tenth step wraps to the first", 0, 9, 7, true, 5, 1000 + 70 + 0, 0, false, true, 37},
      {"an index of 10 wraps as well", -3, 10, 0, true, 1, 1000, 0, false, true, 37},
      {"a step of -2 goes on to -1: the entry before the row", 0, -2, 7, true, 1, 1000 + 60 + 9, -1, false, true, 35},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::script(kPick, {.v0 = k.picked, .writes = {}});
    harness::script(kSelect, {.v0 = 0x5E1, .writes = {}});
    const auto* p = &k;
    const harness::Outcome o = run_at(kStep, [p](EeContext& c) {
      place_sequences();
      wr32(g(gl::sequence_countdown), static_cast<u32>(p->countdown));
      wr32(g(gl::sequence_step), static_cast<u32>(p->step));
      wr32(g(gl::sequence_index), static_cast<u32>(p->index));
      wr32(g(gl::word_6fac), 0x6FAC);
      c.gpr[a0].lo = 0xA0A0;
    });
    EXPECT_EQ(s32(g(gl::sequence_countdown)), k.want_countdown);
    EXPECT_EQ(s32(g(gl::sequence_step)), k.want_step);
    EXPECT_EQ(rd32(g(gl::word_6fac)), k.cleared ? 0u : 0x6FACu);
    std::vector<u32> want_calls;
    if (k.asked) want_calls.push_back(kPick);
    if (k.selected) want_calls.push_back(kSelect);
    std::vector<u32> calls;
    for (const auto& call : o.calls) calls.push_back(call.target);
    EXPECT_EQ(calls, want_calls);
    if (k.selected) {
      const u32 row = sq::kTable + sq::kBytes * static_cast<u32>(k.index);
      const u32 at = row + sq::kStepBytes * static_cast<u32>(k.want_step);
      EXPECT_EQ(o.calls.back().a[0], rd32(at));  // the step's selector
      EXPECT_EQ(o.calls.back().a[1], at);
      EXPECT_EQ(o.ctx.gpr[v0].lo, 0x5E1u);
      EXPECT_EQ(o.ctx.lo.lo, sq::kBytes * static_cast<u32>(k.index));
    } else {
      EXPECT_EQ(o.ctx.gpr[v0].lo, 0xA0A0u);  // a0 passes through
    }
    EXPECT_TRUE(harness::registers_kept(o.ctx, {gp, v0, v1, a0, a1, sp, ra}));
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// ---- 0x38CFC0: the fade-in step of channel 2 ----------------------------------------------------

constexpr u32 kFrame = 0xB0;
constexpr u32 kFraming = 0x390FA8, kEnter = 0x38EC08;


// A run from one of the step's return points: its frame made above sp, with
// ra 0x1000 and the saved registers' marks, s1/s2 = X/Y and s4 = 0x430000;
// the control block starts cleared.
harness::Setup fade_from(std::function<void(EeContext&)> init) {
  harness::Setup s = setup([init](EeContext& c) {
    std::memset(ram(kCb), 0, kCbBytes);
    clear_focal_blocks();  // the cases that read them place their own
    wr64(kSp + 0xA0, 0x1000);
    for (u32 r = s0; r <= s5; ++r) wr64(kSp + 0x40 + 0x10 * (r - s0), 0x5000 + r);
    c.gpr[s1].lo = kX;
    c.gpr[s2].lo = kY;
    c.gpr[s4].lo = 0x430000;
    c.gpr[s5].lo = 0x430000;
    c.gpr[s0].lo = kCb;
    init(c);
  });
  s.frame = kFrame;
  return s;
}

TEST_F(Control, FadeDoesNothingWhileDisabled) {
  const harness::Outcome o = run_at(kFade, [](EeContext& c) {
    wr32(g(gl::blend_enable), 0);
    std::memset(ram(kCb), 0x5A, kCbBytes);
    c.gpr[a0].lo = kX;
    c.gpr[a1].lo = kY;
  });
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_TRUE(o.calls.empty());
  EXPECT_TRUE(o.stores.size() == 7u) << o.stores.size();  // the seven saved registers only
  for (u32 w = 0; w < kCbBytes; w += 4) EXPECT_EQ(rd32(kCb + w), 0x5A5A5A5Au);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {gp, v0, a0, a1, sp, ra}));
  EXPECT_EQ(o.cycles, 13u + 1u + 9u);
}

// Enabled, the step first derives the reference positions from the two
// records (their +0x624 codes reach gp-0x6FA0 and gp-0x6F9C, the old ones
// gp-0x6F98 and gp-0x6F94), then goes on past the call.
TEST_F(Control, FadeStartsAtTheReferencePositions) {
  harness::Setup s = setup([](EeContext& c) {
    wr32(g(gl::blend_enable), 1);
    clear_reference_words();
    place_kinds(0x10, 0x10);
    wr16(kX + ac::code_624.off, 0x1234);
    wr16(kY + ac::code_624.off, 0xFEDC);
    wr16(kX + ac::bias.off, 1);  // CB+0xC0 = 0 names X: bit 0 lets its position be derived
    wr32(g(gl::actor0_code), 7);
    wr32(g(gl::actor1_code), 8);
    harness::script(0x3954E8, {.v0 = 0, .writes = {}});  // channel 2: none, so slot 0 is made current
    c.gpr[a0].lo = kX;
    c.gpr[a1].lo = kY;
  });
  s.writes = s.writes + reference_writes() +
             Spans{{game_records::placement::at(3), game_records::placement::kBytes},
                   {game_records::view_record::kAddress, 0x20}};
  harness::run(kFade, harness::Mode::plain, s);
  const std::vector<u32>& labels = harness::probes();
  const auto enter = std::find(labels.begin(), labels.end(), kEnter);
  ASSERT_NE(enter, labels.end());
  EXPECT_NE(std::find(enter, labels.end(), 0x38D008u), labels.end());
  EXPECT_EQ(s32(g(gl::actor0_code)), 0x1234);
  EXPECT_EQ(s32(g(gl::actor1_code)), -0x124);
  EXPECT_EQ(s32(g(gl::actor0_code_before)), 7);
  EXPECT_EQ(s32(g(gl::actor1_code_before)), 8);
}

// From the answer r of 0x3954E8: channel 2 gets r, channel 0 the rest; a
// positive channel 0 is framed through 0x390FA8 first; then by the mask.
TEST_F(Control, FadeWeightsAndTheMask) {
  const struct {
    const char* what;
    i32 r, w1, w3, w4;  // the answer and channels 1, 3, 4 as they were
    i32 saved0, focal;
    bool framed;
    bool blended;  // channels 0 and 2 blended through 0x38E6D0, else the reset
  } cases[] = {
      {"a blend of channels 0 and 2", 0x300, 0, 0, 0, 0, 0x100, true, true},
      {"a negative channel 1 leaves its bit clear", 0x300, -1, 0, 0, 5, -3, true, true},
      {"a third channel resets the block", 0x300, 1, 0, 0, 0, 7, true, false},
      {"channels 2 and 4 reset the block", 0x1000, 0, 0, 3, 0, 7, false, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const auto* p = &k;
    harness::Setup s = fade_from([p](EeContext& c) {
      put_weights({0x77, p->w1, 0x55, p->w3, p->w4});
      wr32(kCb + cb::previous_weights.at(0), static_cast<u32>(p->saved0));
      wr32(kCb + cb::focal.off, static_cast<u32>(p->focal));
      wr32(kCb + cb::state.off, 9);
      c.gpr[v0].lo = sx(static_cast<u32>(p->r));
    });
    // The blend makes its record current in the working slot.
    s.writes = s.writes + Spans{{pl::kArray, pl::kBytes * pl::kSlots}, {game_records::view_record::kAddress, 0x20}};
    const harness::Outcome o = harness::checked_run(0x38D020, s);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp + kFrame);
    for (u32 r = s0; r <= s5; ++r) EXPECT_EQ(o.ctx.gpr[r].lo, 0x5000u + r) << "s" << r - s0;
    if (k.blended) {
      // Channel 2 still positive: the weights saved as they are, v0 = 0.
      const std::vector<i32> w = {0x1000 - k.r, k.w1, k.r, 0, 0};
      EXPECT_EQ(weights_at(cb::weights), w);
      EXPECT_EQ(weights_at(cb::previous_weights), w);
      EXPECT_EQ(s32(kCb + cb::state.off), 9);
      EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
      const std::vector<u32> t = call_targets(o);
      EXPECT_EQ(std::count(t.begin(), t.end(), 0x358090u), 5);  // two distances per record, one for the new record
    } else {
      // The reset, then the saved weights, and channel 2 no longer positive.
      EXPECT_EQ(weights_at(cb::weights), (std::vector<i32>{0x1000, 0, 0, 0, 0}));
      EXPECT_EQ(weights_at(cb::previous_weights), (std::vector<i32>{0x1000, 0, 0, 0, 0}));
      EXPECT_EQ(s32(kCb + cb::state.off), 1);
      EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
      EXPECT_EQ(o.calls.size(), k.framed ? 1u : 0u);
    }
    if (k.framed) {
      ASSERT_FALSE(o.calls.empty());
      const auto& f = o.calls[0];
      EXPECT_EQ(f.target, kFraming);
      EXPECT_EQ(f.a[0], kX);
      EXPECT_EQ(f.a[1], kY);
      EXPECT_EQ(f.a[2], k.saved0 <= 0 ? 1u : 0u);
      EXPECT_EQ(f.a[3], sx(static_cast<u32>(k.focal * 0x76C / 256)));  // toward zero
    }
  }
}

void place_blocks(u32 seed);  // the focal blocks' floats (below)

// A single positive channel is made current through 0x38E4F8 (and its
// focal clamp); the step then saves the weights and ends the fade once
// channel 2 is no longer positive.
TEST_F(Control, FadeMakesASingleChannelCurrent) {
  namespace vr = game_records::view_record;
  const struct {
    const char* what;
    i32 r;
    u32 slot;
    bool framed;
    i32 want_v0;
  } cases[] = {
      {"channel 2 alone", 0x1000, 2, false, 0},
      {"channel 0 alone", 0, 0, true, 1},
      {"a negative answer keeps channel 2's bit clear", -5, 0, true, 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const auto* p = &k;
    harness::Setup s = fade_from([p](EeContext& c) {
      for (u32 i = 0; i < 5; ++i) wr32(pl::at(i) + pl::pitch.off, 0x1000 * (i + 1));
      wr32(kCb + cb::clamp_high.off, 100);
      place_blocks(0);
      c.gpr[v0].lo = sx(static_cast<u32>(p->r));
    });
    s.writes = s.writes + Spans{{pl::at(3), pl::kBytes}, {vr::kAddress, 0x20}};
    const harness::Outcome o = harness::checked_run(0x38D020, s);
    EXPECT_EQ(static_cast<i32>(o.ctx.gpr[v0].lo), k.want_v0);
    EXPECT_EQ(s32(vr::kAddress + vr::pitch.off), static_cast<i32>(0x1000 * (k.slot + 1) / 64));
    const std::vector<i32> before = {0x1000 - k.r, 0, k.r, 0, 0};
    EXPECT_EQ(weights_at(cb::previous_weights), before);
    const std::vector<i32> ended = {0x1000, 0, 0, 0, 0};
    EXPECT_EQ(weights_at(cb::weights), k.want_v0 ? ended : before);
    std::vector<u32> targets;
    for (const auto& call : o.calls) targets.push_back(call.target);
    std::vector<u32> want = {0x398540, 0x34AFB0, 0x34AFB0};
    if (k.framed) want.insert(want.begin(), kFraming);
    EXPECT_EQ(targets, want);
  }
}

TEST_F(Control, FadeChargesOfTheResettingPath) {
  // The cycles of the whole path that resets: the weights (5), the framing
  // arguments (12), the mask set-up (5) and five passes of 9, the mask tests
  // (3 + 2 + 2 + 2), the reset call (2) and the reset (65), the save set-up
  // (5) and five passes of 8, the end test (3), the state-1 stores (6) and
  // the epilogue (9).
  const harness::Outcome o = harness::checked_run(0x38D020, fade_from([](EeContext& c) {
    put_weights({0, 1, 0, 0, 0});
    c.gpr[v0].lo = 0x300;
  }));
  EXPECT_EQ(o.cycles, 5u + 12u + 5u + 45u + 9u + 2u + 65u + 5u + 40u + 3u + 6u + 9u);
}

// Back from a placement routine: the weights are saved, and the step ends
// with 0 while channel 2 is positive, else with 1 in state 1.
TEST_F(Control, FadeSavesTheWeightsAndEndsTheFade) {
  const struct {
    const char* what;
    u32 start;
    i32 w2;
    i32 want_v0, want_state;
    std::vector<i32> want;
    std::array<i32, 3> marks = {0, 0, 0};  // weights 1, 3 and 4
  } cases[] = {
      {"after channel 2 alone, still fading", 0x38D0E0, 0x400, 0, 9, {0xC00, 0, 0x400, 0, 0}},
      {"after channel 0 alone, the fade is over", 0x38D0F0, 0, 1, 1, {0x1000, 0, 0, 0, 0}},
      {"after the blend, channel 2 negative", 0x38D124, -2, 1, 1, {0x1000, 0, 0, 0, 0}},
      // The other weights are saved each in its own word; the end leaves them.
      {"still fading, the other weights marked", 0x38D0E0, 0x400, 0, 9, {0xC00, 0x111, 0x400, 0x333, -0x444},
       {0x111, 0x333, -0x444}},
      {"the fade over, the other weights marked", 0x38D124, -2, 1, 1, {0x1000, 0x111, 0, 0x333, -0x444},
       {0x111, 0x333, -0x444}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const auto* p = &k;
    const harness::Outcome o = harness::checked_run(k.start, fade_from([p](EeContext&) {
      put_weights({0xC00, p->marks[0], p->w2, p->marks[1], p->marks[2]});
      for (u32 i = 0; i < 5; ++i) wr32(kCb + cb::previous_weights.at(i), 0xEEEE);
      wr32(kCb + cb::state.off, 9);
    }));
    EXPECT_EQ(static_cast<i32>(o.ctx.gpr[v0].lo), k.want_v0);
    EXPECT_EQ(s32(kCb + cb::state.off), k.want_state);
    EXPECT_EQ(weights_at(cb::weights), k.want);
    // The weights as they were before the end of the fade.
    EXPECT_EQ(weights_at(cb::previous_weights), (std::vector<i32>{0xC00, k.marks[0], k.w2, k.marks[1], k.marks[2]}));
    EXPECT_TRUE(o.calls.empty());
    // B (2), the save set-up (5), five passes of 8, the end test (3), then
    // the state-1 stores (6) or v0 = 0 (1), and the epilogue (9).
    EXPECT_EQ(o.cycles, 2u + 5u + 40u + 3u + (k.want_v0 ? 6u : 1u) + 9u);
  }
}

// ---- 0x38D1B8, 0x38D290, 0x38D3D0: the start-up variants ------------------------------------------

constexpr u32 kClass = 0x393F60, kView = 0x3927D8, kStream = 0x392B38;  // unit 0x390000

TEST_F(Control, StartUpVariantsFillTheControlBlock) {
  enum Path { failed, fixed_fade, stream };
  const struct Variant {
    u32 start;
    u32 full;    // the channel the exit gives 0x1000
    i32 base;    // 0x600 or 0x400 less h / 16 (0: the variant has no record part)
    bool clears_a0;
    u64 cycles[3];
  } variants[] = {
      {0x38D1B8, 1, 0, false, {35, 43, 42}},
      {0x38D290, 2, 0x600, true, {40, 49, 67}},
      {0x38D3D0, 1, 0x400, false, {40, 49, 66}},
  };
  const struct {
    Path path;
    i32 r, h;
  } cases[] = {
      {failed, -1, 5},   {fixed_fade, 0, 5},  {fixed_fade, 9, -5}, {stream, 9, -17},
      {stream, 3, -16},  {stream, 0x20, 35}, {stream, 1, 0},      {stream, 0, 0x7FF0},
  };
  constexpr u32 kMark = 0x5A5A5A5A;
  for (const Variant& var : variants) {
    for (const auto& k : cases) {
      SCOPED_TRACE(testing::Message() << std::hex << "0x" << var.start << std::dec << " path " << k.path << " r "
                                      << k.r << " h " << k.h);
      const auto* p = &k;
      harness::script(kClass, {.v0 = sx(static_cast<u32>(k.r)), .writes = {}});
      const harness::Outcome o = run_at(var.start, [p](EeContext& c) {
        std::memset(ram(kCb), 0x5A, kCbBytes);
        wr32(kCb + cb::side.off, 1);
        wr32(kCb + cb::framing_mode.off, p->path == stream ? static_cast<u32>(-7) : 0u);
        const i16 h = static_cast<i16>(p->h);
        std::memcpy(ram(kX + ac::angle.off), &h, 2);
        wr32(kX + ac::position.at(1), 0x111);
        wr32(kX + ac::world_position.at(0), 0x222);
        wr32(kX + ac::world_position.at(2), 0x333);
        c.gpr[a0].lo = 3;
        c.gpr[a1].lo = 0xA1;
        c.gpr[a2].lo = kX;
      });
      EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
      EXPECT_EQ(o.cycles, var.cycles[k.path]);
      // Written on every path.
      std::vector<std::pair<u32, u32>> want = {
          {cb::direction.off, 3},       {cb::last_side.off, 1}, {cb::channel1.off, 0xFFFFFFFF}, {cb::started.off, 1},
          {cb::delay.off, 0xFFFFFFFF},  {cb::side.off, 1},      {cb::framing_mode.off, rd32(kCb + cb::framing_mode.off)},
      };
      for (u32 ch = 0; ch < 3; ++ch) want.push_back({cb::weights.at(ch), ch == var.full ? 0x1000u : 0u});
      std::vector<u32> calls = {kClass};
      const bool record = var.base != 0;
      const i32 angle = record ? (var.base - k.h / 16) & 0xFFF : 0;
      if (k.path == failed) {
        want.push_back({cb::picked.off, 0xFFFFFFFF});
      } else if (k.path == fixed_fade) {
        want.insert(want.end(), {{cb::fade_position.off, 1}, {cb::fade_length.off, 1}, {cb::state.off, 2}});
        calls.push_back(kView);
      } else {
        const u32 r = static_cast<u32>(k.r);
        want.insert(want.end(), {{cb::fade_position.off, r}, {cb::fade_length.off, r}, {cb::state.off, 6}});
        if (record) {
          want.insert(want.end(), {{cb::one_shot.off, 1},
                                   {cb::slot1_angles.at(1), static_cast<u32>(angle)},
                                   {cb::base_position.at(0), 0x222},
                                   {cb::base_position.at(1), 0x111},
                                   {cb::base_position.at(2), 0x333},
                                   {cb::stream_frame.off, 0}});
          if (var.clears_a0) want.push_back({cb::mirror.off, 0});
          calls.push_back(kStream);
        }
      }
      std::vector<bool> named(kCbBytes / 4);
      for (const auto& [off, value] : want) {
        EXPECT_EQ(rd32(kCb + off), value) << "CB+0x" << std::hex << off;
        named[off / 4] = true;
      }
      for (u32 w = 0; w < kCbBytes / 4; ++w) {
        if (!named[w]) {
          EXPECT_EQ(rd32(kCb + 4 * w), kMark) << "CB+0x" << std::hex << 4 * w << " written";
        }
      }
      std::vector<u32> targets;
      for (const auto& call : o.calls) targets.push_back(call.target);
      ASSERT_EQ(targets, calls);
      EXPECT_EQ(o.calls[0].a[0], 0xA1u);
      EXPECT_EQ(o.calls[0].a[1], kX);
      EXPECT_EQ(o.calls[0].a[2], 3u);
      if (k.path == fixed_fade) {
        EXPECT_EQ(o.calls[1].a[0], 2u);
      } else if (k.path == stream && record) {
        EXPECT_EQ(o.calls[1].a[0], 7u);  // -CB+0x58
        if (var.clears_a0) {
          EXPECT_EQ(o.calls[1].a[1], k.h >= 0 ? 1u : 0u);
          EXPECT_EQ(o.calls[1].a[2], 3u);  // as 0x393F60 left it: its own a2, kept by the stub
        } else {
          EXPECT_EQ(o.calls[1].a[1], sx(static_cast<u32>(k.h)));
          EXPECT_EQ(o.calls[1].a[2], static_cast<u32>(angle));
        }
      }
      EXPECT_TRUE(harness::registers_kept(o.ctx, {gp, v0, v1, a0, a1, a2, a3, sp, ra}));
    }
  }
}

// ---- 0x38D508, and the focal value: 0x38DA28, 0x38DB98, 0x38DBC0 ------------------------------------------------------------

TEST_F(Control, ClearingTheWordAtGp6FBC) {
  const harness::Outcome o = run_at(kClear, [](EeContext&) {
    wr32(g(gl::word_6fbc), 0x12345678);
    wr32(g(gl::word_6fbc) - 4, 0xAAAA);
    wr32(g(gl::word_6fbc) + 4, 0xBBBB);
  });
  EXPECT_EQ(rd32(g(gl::word_6fbc)), 0u);
  EXPECT_EQ(rd32(g(gl::word_6fbc) - 4), 0xAAAAu);
  EXPECT_EQ(rd32(g(gl::word_6fbc) + 4), 0xBBBBu);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(o.stores.size(), 1u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {gp, v0, sp, ra}));
  EXPECT_EQ(o.cycles, 4u);
}

// Entry i of the fixture table: initial value -1000 + 97 i (negative for the
// first ones, so that the signed read shows), the other halfwords marked.
void place_focal_table() {
  namespace ft = game_records::focal_table;
  for (u32 i = 0; i < ft::kEntries + 2; ++i) {
    const u32 e = ft::kAddress + ft::kBytes * i;
    const u16 init = static_cast<u16>(static_cast<i16>(-1000 + 97 * static_cast<i32>(i)));
    std::memcpy(ram(e + ft::initial.off), &init, 2);
    for (const auto& f : {ft::low, ft::high, ft::value_6, ft::value_8}) {
      const u16 mark = static_cast<u16>(0x7000 + 0x10 * i + f.off);
      std::memcpy(ram(e + f.off), &mark, 2);
    }
  }
}

TEST_F(Control, FocalInitialValueOfTheCurrentEntry) {
  const struct {
    u16 index;
    u32 entry;
  } cases[] = {{0, 0}, {1, 1}, {24, 24}, {25, 0}, {26, 0}, {0x8000, 0}, {0xFFFF, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "index " << k.index);
    const u16 index = k.index;
    const harness::Outcome o = run_at(kFocalInitial, [index](EeContext&) {
      place_focal_table();
      std::memcpy(ram(g(gl::focal_index)), &index, 2);
      wr32(g(gl::focal_index) + 2, 0xFFFF);  // the halfword above is no part of the index
    });
    EXPECT_EQ(static_cast<i64>(o.ctx.gpr[v0].lo), -1000 + 97 * static_cast<i64>(k.entry));
    EXPECT_EQ(o.ctx.lo.lo, 10u * k.entry);
    EXPECT_EQ(o.ctx.hi.lo, 0u);
    EXPECT_TRUE(o.stores.empty());
    EXPECT_TRUE(harness::registers_kept(o.ctx, {gp, v0, v1, sp, ra}));
    EXPECT_EQ(o.cycles, 10u);
  }
}

namespace fb = game_records::focal_blocks;
constexpr u32 kRamp = 0x398540, kBlock = 0x34AFB0;  // units 0x398000 and 0x348000

// The four floats the clamp scales, and one beside them it must leave.
constexpr u32 kScaled[] = {fb::kFirst, fb::kFirst + 0x14, fb::kSecond, fb::kSecond + 0x14};

// The clamp into [lo, hi], the blocks' arguments and the scaling by 1.25.
struct ClampCase {
  i32 lo, hi, value, want;
  u64 cycles;
};
constexpr ClampCase kClampCases[] = {
    {-100, 200, -101, -100, 89}, {-100, 200, -100, -100, 92}, {-100, 200, 0, 0, 92},
    {-100, 200, 200, 200, 92},   {-100, 200, 201, 200, 92},   {-100, 200, 0x7FFFFFFF, 200, 92},
    // Crossed bounds: below the lower one it wins, the upper one everywhere else.
    {50, 10, 40, 50, 89},        {50, 10, 60, 10, 92},        {50, 10, 50, 10, 92},
};

void place_blocks(u32 seed) {
  const u32 floats[] = {0x3F800000 + seed, 0x7F7FFFFF, 0x00400000, 0xC2F60000 + seed};  // max and a denormal among them
  for (u32 i = 0; i < 4; ++i) wr32(kScaled[i], floats[i]);
  wr32(fb::kFirst + 4, 0x40400000);
}

void expect_clamped(const harness::Outcome& o, const ClampCase& k, u32 seed, std::size_t first_call) {
  EXPECT_EQ(s32(g(gl::clamped_value)), k.want);
  ASSERT_EQ(o.calls.size(), first_call + 3);
  const auto& ramp = o.calls[first_call];
  EXPECT_EQ(ramp.target, kRamp);
  EXPECT_EQ(ramp.a[0], sx(static_cast<u32>(k.want)));
  for (u32 i = 0; i < 2; ++i) {
    const auto& b = o.calls[first_call + 1 + i];
    EXPECT_EQ(b.target, kBlock);
    EXPECT_EQ(b.a[0], i == 0 ? fb::kFirst : fb::kSecond);
    EXPECT_EQ(b.f12, std::bit_cast<u32>(static_cast<float>(k.want)));  // the host's conversion
    EXPECT_EQ(b.f13, 0x3F800000u);
  }
  const u32 floats[] = {0x3F800000 + seed, 0x7F7FFFFF, 0x00400000, 0xC2F60000 + seed};
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(rd32(kScaled[i]), fpu_mul(floats[i], 0x3FA00000)) << "float " << i;
  EXPECT_EQ(rd32(fb::kFirst + 4), 0x40400000u);
}

TEST_F(Control, ClampAndTheParameterBlocks) {
  u32 seed = 0;
  for (const ClampCase& k : kClampCases) {
    SCOPED_TRACE(testing::Message() << "[" << k.lo << ", " << k.hi << "] " << k.value);
    const auto* p = &k;
    ++seed;
    const harness::Outcome o = run_at(kClamp, [p, seed](EeContext& c) {
      wr32(kCb + cb::clamp_low.off, static_cast<u32>(p->lo));
      wr32(kCb + cb::clamp_high.off, static_cast<u32>(p->hi));
      place_blocks(seed);
      wr32(g(gl::focal_parameter0), 0x11111111);
      wr32(g(gl::focal_parameter1), 0x22222222);
      for (u32 f = 20; f < 26; ++f) c.fpr[f] = 0xF0000000 + f;
      c.gpr[a0].lo = sx(static_cast<u32>(p->value));
    });
    expect_clamped(o, k, seed, 0);
    EXPECT_EQ(rd32(kSp - 0x90), 0x48400000u);  // 196608.0, the stack argument
    for (u32 f = 20; f < 26; ++f) EXPECT_EQ(o.ctx.fpr[f], 0xF0000000 + f) << "f" << f;
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {gp, v0, v1, a0, sp, ra}));
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// The two calls of 0x34AFB0 get the same registers but f18.
TEST_F(Control, ClampPassesEachBlockItsOwnParameter) {
  const harness::Outcome o = run_at(kClamp, [](EeContext& c) {
    wr32(kCb + cb::clamp_low.off, 0);
    wr32(kCb + cb::clamp_high.off, 100);
    wr32(g(gl::focal_parameter0), 0x3E000000);
    wr32(g(gl::focal_parameter1), 0x3D000000);
    place_blocks(0);
    c.gpr[a0].lo = 7;
  });
  ASSERT_EQ(o.calls.size(), 3u);
  // f18 is not recorded by the stub: the second call's is what the run leaves.
  EXPECT_EQ(o.ctx.fpr[18], 0x3D000000u);
  EXPECT_EQ(o.ctx.fpr[19], 0x42800000u);
  EXPECT_EQ(o.ctx.fpr[15], 0x45000000u);
  EXPECT_EQ(o.ctx.fpr[16], 0x45000000u);
  EXPECT_EQ(o.ctx.fpr[17], 0u);
  EXPECT_EQ(o.ctx.fpr[14], 0x3F800000u);
}

TEST_F(Control, FocalEntryLoadsTheControlBlockAndClampsItsValue) {
  namespace ft = game_records::focal_table;
  const struct {
    u16 index;
    u32 entry;
    bool top = false;  // the entry's four halfwords with their top bit set (the lower bound still the larger)
  } cases[] = {{3, 3}, {24, 24}, {25, 0}, {0xFFFF, 0}, {3, 3, true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "index " << k.index << (k.top ? " top" : ""));
    const u16 index = k.index;
    const bool top = k.top;
    const harness::Outcome o = run_at(kFocalEntry, [index, top](EeContext&) {
      place_focal_table();
      place_blocks(1);
      std::memcpy(ram(g(gl::focal_index)), &index, 2);
      if (top) {
        const u32 e = ft::kAddress + ft::kBytes * index;
        const std::pair<game_records::Field, u16> halves[] = {
            {ft::low, 0xFF00}, {ft::high, 0xFD00}, {ft::value_6, 0x8006}, {ft::value_8, 0x8008}};
        for (const auto& [f, v] : halves) std::memcpy(ram(e + f.off), &v, 2);
      }
    });
    const u32 e = ft::kAddress + ft::kBytes * k.entry;
    auto h = [e](const game_records::Field& f) { return static_cast<i32>(static_cast<i16>(rd32(e + f.off) & 0xFFFF)); };
    EXPECT_EQ(s32(kCb + cb::clamp_low.off), h(ft::low));
    EXPECT_EQ(s32(kCb + cb::clamp_high.off), h(ft::high));
    EXPECT_EQ(s32(kCb + cb::scale_mode.off), h(ft::value_6));
    EXPECT_EQ(s32(kCb + cb::position_mode.off), h(ft::value_8));
    EXPECT_EQ(s32(kCb + cb::focal.off), h(ft::initial));
    // The marks make the lower bound the larger one: the initial value is below it.
    const i32 initial = h(ft::initial), lo = h(ft::low), hi = h(ft::high);
    const i32 want = initial < lo ? lo : (initial > hi ? hi : initial);
    expect_clamped(o, {lo, hi, initial, want, 0}, 1, 0);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.cycles, 28u + (initial < lo ? 89u : 92u) + 4u);
  }
}

// ---- 0x38DC68: the point from a placement record ------------------------------------------------

namespace rf = game_records::reference;
namespace sn = game_records::sine;
constexpr u32 kSqrt = 0x358090;  // unit 0x358000
constexpr u32 kDest = 0x100200;

i32 mul32(i32 a, i32 b) { return static_cast<i32>(static_cast<u32>(static_cast<i64>(a) * b)); }
u32 angle_index(i32 x) { return static_cast<u32>(x / 64) & 0xFFF; }

TEST_F(Control, PointFromAPlacementRecord) {
  const struct {
    const char* what;
    u32 record;  // need not be 8-byte aligned
    std::array<i32, 3> p, a, b;
    i32 alpha, beta_word;  // beta = beta_word + 0x10000
    u32 root;              // 0x358090's answer, for both calls
  } cases[] = {
      {"P on both references", 0x100004, {10, 20, 30}, {10, 20, 30}, {10, 20, 30}, 0, 0, 0},
      {"alpha -1 reads index 0", 0x100004, {100, -50, 7}, {400, 0, -93}, {-200, 30, 7}, -1, -0x10000, 0x300},
      {"alpha -64 reads index 0xFFF and the cosine 0x13FF", 0x100000, {0, 0, 0}, {3, 4, 0}, {0, 0, 5}, -64,
       -0x10000 - 64, 5},
      {"angles past a turn and large distances", 0x10000C, {-30000, 1000, 25000}, {30000, -1000, -25000},
       {0x7FFF, 0, 0}, 0x40000 * 3 + 0x1234 * 64 + 63, 0x12345678, 0x8000},
      {"a root with the top bit", 0x100004, {1, 2, 3}, {1, 2, 3}, {4, 5, 6}, 0x800 * 64, 0x300 * 64, 0x80000001},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const auto* p = &k;
    harness::script(kSqrt, {.v0 = k.root, .writes = {}});
    harness::Setup st = setup([p](EeContext& c) {
      place_sine_table();
      std::memset(ram(0x100000), 0xCC, 0x40);
      for (u32 i = 0; i < 3; ++i) {
        wr32(p->record + pl::position.at(i), static_cast<u32>(p->p[i]));
        wr32(rf::kAddress + rf::a.at(i), static_cast<u32>(p->a[i]));
        wr32(rf::kAddress + rf::b.at(i), static_cast<u32>(p->b[i]));
      }
      wr32(p->record + pl::pitch.off, static_cast<u32>(p->alpha));
      wr32(p->record + pl::heading.off, static_cast<u32>(p->beta_word));
      wr32(p->record + pl::third.off, 0x7717);
      wr32(p->record + pl::clamped.off, 0x1818);
      c.gpr[a0].lo = p->record;
      c.gpr[a1].lo = kDest;
    });
    st.writes.push_back({kDest, 12});
    st.memory.push_back({ram(kDest), 12});
    const harness::Outcome o = harness::checked_run(kPoint, st);
    // The distances, with 32-bit products and sums that wrap.
    u32 da = 0, db = 0;
    for (u32 i = 0; i < 3; ++i) {
      da += static_cast<u32>(mul32(k.a[i] - k.p[i], k.a[i] - k.p[i]));
      db += static_cast<u32>(mul32(k.b[i] - k.p[i], k.b[i] - k.p[i]));
    }
    ASSERT_EQ(o.calls.size(), 2u);
    EXPECT_EQ(o.calls[0].a[0], sx(da));
    EXPECT_EQ(o.calls[1].a[0], sx(db));
    const i32 d = static_cast<i32>((k.root + k.root) >> 1);
    const i32 beta = k.beta_word + 0x10000;
    const u32 ja = angle_index(k.alpha), jb = angle_index(beta);
    const i32 c1 = table_entry(ja + 0x400), s1 = table_entry(ja), s2 = table_entry(jb), c2 = table_entry(jb + 0x400);
    const i32 want[3] = {k.p[0] + mul32(mul32(c2, d) / 4096, c1) / 4096, k.p[1] + mul32(d, s1) / 4096,
                         k.p[2] + mul32(mul32(s2, d) / 4096, c1) / 4096};
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(s32(kDest + 4 * i), want[i]) << "coordinate " << i;
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(d)));
    // The record's copy on the frame, the second angle moved half a turn.
    const u32 frame = kSp - 0xB0;
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(s32(frame + 4 * i), k.p[i]);
    EXPECT_EQ(s32(frame + pl::pitch.off), k.alpha);
    EXPECT_EQ(s32(frame + pl::heading.off), beta);
    EXPECT_EQ(rd32(frame + pl::third.off), 0x7717u);
    EXPECT_EQ(rd32(frame + pl::clamped.off), 0x1818u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {gp, v0, v1, a0, a1, a2, t0, t1, t2, t8, t9, sp, ra}));
    EXPECT_EQ(o.cycles, 85u + 3u + 46u);
  }
}

// ---- 0x38E408, 0x38E460: reading and writing a slot -------------------------------------------

// Slot i at 0x8B90B8 + 28 i, with no bound test: slots 5 and -1 lie just
// outside the array.
TEST_F(Control, SlotRoundTripsAtUnalignedRecords) {
  const struct {
    i32 slot;
    u32 from, to;  // the record written and the one read back
  } cases[] = {{0, 0x100004, 0x10010C}, {1, 0x100000, 0x100104}, {2, 0x10000C, 0x100100}, {3, 0x100004, 0x100104},
               {4, 0x100004, 0x10010C}, {5, 0x100004, 0x10010C}, {-1, 0x100004, 0x10010C}};
  constexpr u32 kAround = pl::kArray - 2 * pl::kBytes, kAroundBytes = 9 * pl::kBytes;
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "slot " << k.slot);
    const u32 at = pl::kArray + pl::kBytes * static_cast<u32>(k.slot);
    const auto* p = &k;
    auto init = [p](EeContext& c) {
      std::memset(ram(kAround), 0xCC, kAroundBytes);
      std::memset(ram(0x100000), 0xDD, 0x140);
      for (u32 w = 0; w < 7; ++w) wr32(p->from + 4 * w, 0x10203040u * (w + 1) + static_cast<u32>(p->slot));
      c.gpr[a0].lo = p->from;
      c.gpr[a1].lo = sx(static_cast<u32>(p->slot));
    };
    harness::Setup w = setup(init);
    w.writes.push_back({at, pl::kBytes});
    const harness::Outcome wo = harness::checked_run(kSlotWrite, w);
    for (u32 b = 0; b < kAroundBytes; ++b) {
      const u32 addr = kAround + b;
      const bool inside = addr >= at && addr < at + pl::kBytes;
      if (inside) {
        ASSERT_EQ(*ram(addr), *ram(k.from + (addr - at))) << "byte " << addr - at;
      } else {
        ASSERT_EQ(*ram(addr), 0xCC) << std::hex << "0x" << addr << " written";
      }
    }
    EXPECT_EQ(wo.ctx.lo.lo, sx(pl::kBytes * static_cast<u32>(k.slot)));
    EXPECT_EQ(wo.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(wo.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(wo.cycles, 37u);
    // Read back to another record; nothing past its 28 bytes.
    harness::Setup r = setup([p](EeContext& c) {
      std::memset(ram(p->to - 4), 0xEE, 0x24);
      c.gpr[a0].lo = p->to;
      c.gpr[a1].lo = sx(static_cast<u32>(p->slot));
    });
    r.writes.push_back({k.to, pl::kBytes});
    const harness::Outcome ro = harness::checked_run(kSlotRead, r);
    for (u32 b = 0; b < pl::kBytes; ++b) ASSERT_EQ(*ram(k.to + b), *ram(k.from + b)) << "byte " << b;
    EXPECT_EQ(rd32(k.to - 4), 0xEEEEEEEEu);
    EXPECT_EQ(rd32(k.to + pl::kBytes), 0xEEEEEEEEu);
    EXPECT_EQ(ro.ctx.lo.lo, sx(pl::kBytes * static_cast<u32>(k.slot)));
    EXPECT_EQ(ro.ctx.gpr[v0].lo, 0u);
    EXPECT_TRUE(ro.stores.size() <= 7u) << ro.stores.size();
    EXPECT_TRUE(harness::registers_kept(ro.ctx, {gp, v0, a0, a1, t0, sp, ra}));
    EXPECT_EQ(ro.cycles, 21u);
  }
}

// ---- 0x38E4F8: making a slot current -------------------------------------------------------------

TEST_F(Control, MakingASlotCurrent) {
  namespace vr = game_records::view_record;
  const struct {
    u32 slot;
    i32 pitch, heading, clamped;
  } cases[] = {{1, -65, 0x12345, 40}, {4, -64, -1, -7}, {3, 0x3FFFF, 63, 500}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "slot " << k.slot);
    const auto* p = &k;
    harness::Setup s = setup([p](EeContext& c) {
      std::memset(ram(pl::kArray), 0xCC, pl::kBytes * 5);
      std::memset(ram(vr::kAddress), 0xCC, 0x20);
      const u32 e = pl::at(p->slot);
      for (u32 i = 0; i < 3; ++i) wr32(e + pl::position.at(i), 0x100 * (i + 1) + p->slot);
      wr32(e + pl::pitch.off, static_cast<u32>(p->pitch));
      wr32(e + pl::heading.off, static_cast<u32>(p->heading));
      wr32(e + pl::third.off, 0x3333);
      wr32(e + pl::clamped.off, static_cast<u32>(p->clamped));
      wr32(kCb + cb::clamp_low.off, 0);
      wr32(kCb + cb::clamp_high.off, 100);
      place_blocks(0);
      c.gpr[a0].lo = p->slot;
    });
    s.writes = s.writes + Spans{{pl::at(3), pl::kBytes}, {vr::kAddress, 0x20}};
    const harness::Outcome o = harness::checked_run(kCurrent, s);
    const u32 e = pl::at(k.slot);
    for (u32 b = 0; b < pl::kBytes; ++b) ASSERT_EQ(*ram(pl::at(3) + b), *ram(e + b)) << "byte " << b;
    EXPECT_EQ(s32(vr::kAddress + vr::pitch.off), k.pitch / 64);
    EXPECT_EQ(s32(vr::kAddress + vr::heading.off), k.heading / 64);
    EXPECT_EQ(rd32(vr::kAddress + vr::cleared.off), 0u);
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(rd32(vr::kAddress + vr::position.at(i)), 0x100 * (i + 1) + k.slot);
    EXPECT_EQ(rd32(vr::kAddress + 0x0C), 0xCCCCCCCCu);
    EXPECT_EQ(rd32(vr::kAddress + 0x10), 0xCCCCCCCCu);
    // The frame's copy.
    const u32 frame = kSp - 0x90;
    const u32 want_frame[][2] = {{0, static_cast<u32>(k.pitch)}, {4, static_cast<u32>(k.heading)}, {8, 0x3333},
                                 {0x14, 0x100 + k.slot},         {0x18, 0x200 + k.slot},         {0x1C, 0x300 + k.slot}};
    for (const auto& f : want_frame) EXPECT_EQ(rd32(frame + f[0]), f[1]) << "sp+0x" << std::hex << f[0];
    // The last word through the focal clamp.
    EXPECT_EQ(s32(g(gl::clamped_value)), std::clamp(k.clamped, 0, 100));
    ASSERT_EQ(o.calls.size(), 3u);
    EXPECT_EQ(o.calls[0].a[0], sx(static_cast<u32>(std::clamp(k.clamped, 0, 100))));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(o.ctx.lo.lo, pl::kBytes * k.slot);
    EXPECT_EQ(o.cycles, 61u + (k.clamped < 0 ? 89u : 92u) + 9u);
  }
}

// ---- 0x38E2D0 and 0x38EAA0 -----------------------------------------------------------------------

TEST_F(Control, ObjectFlagTestOfTheActorPair) {
  const struct {
    const char* what;
    u32 c4;
    u8 first, second;
    u64 want, cycles;
  } cases[] = {
      {"CB+0xC4 set: the actors are not read", 1, 0, 0, 0, 6},
      {"the first flag set", 0, 1, 0, 0, 10},
      {"the second flag set", 0, 0, 0x80, 0, 13},
      {"neither", 0, 0, 0, 1, 13},
      {"the first flag 0x80", 0, 0x80, 0, 0, 10},
      {"the second flag 1", 0, 0, 1, 0, 13},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const auto* p = &k;
    const harness::Outcome o = run_at(kFlags, [p](EeContext& c) {
      wr32(kCb + cb::countdown_c4.off, p->c4);
      wr32(kX + ac::object.off, kObjects);
      wr32(kY + ac::object.off, kObjects + 0x40);
      *ram(kObjects + 0x2C) = p->first;
      *ram(kObjects + 0x40 + 0x2C) = p->second;
      c.gpr[a0].lo = kX;
      c.gpr[a1].lo = kY;
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.want);
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {gp, v0, v1, a0, a1, sp, ra}));
  }
}

TEST_F(Control, CopyOfASlotToSlotFour) {
  for (u32 slot : {0u, 2u, 4u}) {
    SCOPED_TRACE(testing::Message() << "slot " << slot);
    harness::Setup s = setup([slot](EeContext& c) {
      std::memset(ram(pl::kArray), 0xCC, pl::kBytes * 6);
      for (u32 w = 0; w < 7; ++w) wr32(pl::at(slot) + 4 * w, 0xA0000000u + 0x100 * slot + w);
      c.gpr[a0].lo = slot;
    });
    s.writes.push_back({pl::at(4), pl::kBytes});
    const harness::Outcome o = harness::checked_run(kToSlot4, s);
    for (u32 w = 0; w < 7; ++w) EXPECT_EQ(rd32(pl::at(4) + 4 * w), 0xA0000000u + 0x100 * slot + w) << "word " << w;
    EXPECT_EQ(rd32(pl::at(5)), 0xCCCCCCCCu);
    EXPECT_EQ(o.ctx.gpr[v0].lo, pl::kArray);
    EXPECT_EQ(o.ctx.lo.lo, pl::kBytes * slot);
    EXPECT_EQ(o.cycles, 20u);
  }
}

// Ascending values, the first actor's code before the second's: a match at
// test n (of 32) charges 7 + 2 n, no match 70.
TEST_F(Control, CodeTestOfTheActorPair) {
  struct Case {
    u16 x, y;
    u64 want, cycles;
  };
  std::vector<Case> cases = {
      {0x1589, 0, 1, 7},        {0, 0x1589, 1, 9},           {0x1598, 0x1598, 1, 67}, {0, 0x1598, 1, 69},
      {0x1588, 0x1599, 0, 70},  {0x1590, 0x158A, 1, 13},     {0x9589, 0x9598, 0, 70}, {0x1599, 0x1588, 0, 70},
  };
  // Each of the 16 codes on either actor: the match at test 2n or 2n + 1.
  for (u16 n = 0; n < 16; ++n) {
    cases.push_back({static_cast<u16>(0x1589 + n), 0x1588, 1, 7 + 4u * n});
    cases.push_back({0x1599, static_cast<u16>(0x1589 + n), 1, 9 + 4u * n});
  }
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.x << " " << k.y);
    const auto* p = &k;
    const harness::Outcome o = run_at(kCodes, [p](EeContext& c) {
      std::memcpy(ram(kX + ac::code_176.off), &p->x, 2);
      std::memcpy(ram(kY + ac::code_176.off), &p->y, 2);
      c.gpr[a0].lo = kX;
      c.gpr[a1].lo = kY;
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.want);
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {gp, v0, v1, a0, a1, a2, a3, sp, ra}));
  }
}

// ---- 0x38E610: the absolute form of a slot --------------------------------------------------------

// Slots 0, 1, 2 and 4 give their position, the point 0x38DC68 places from
// them (run on its own for the reference) and their last word; the others
// write nothing.
TEST_F(Control, AbsoluteFormOfASlot) {
  constexpr u32 kOut = 0x100300, kPointOut = 0x100340;
  auto place = [](EeContext&) {
    place_sine_table();
    for (u32 i = 0; i < 6; ++i)
      for (u32 w = 0; w < 7; ++w) wr32(pl::kArray + pl::kBytes * i + 4 * w, 0x40 * i + 0x1000 * w);
    for (u32 i = 0; i < 3; ++i) {
      wr32(rf::kAddress + rf::a.at(i), 0x300 + i);
      wr32(rf::kAddress + rf::b.at(i), static_cast<u32>(-0x200) + i);
    }
    std::memset(ram(kOut), 0xCC, 0x24);
  };
  harness::script(kSqrt, {.v0 = 0x456, .writes = {}});
  const struct {
    i32 slot;
    bool written;
    u64 cycles;
  } cases[] = {{-1, false, 17}, {0, true, 177}, {1, true, 177}, {2, true, 177}, {3, false, 21}, {4, true, 179},
               {5, false, 21}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "slot " << k.slot);
    const i32 slot = k.slot;
    harness::Setup s = setup([place, slot](EeContext& c) {
      place(c);
      c.gpr[a0].lo = kOut;
      c.gpr[a1].lo = sx(static_cast<u32>(slot));
    });
    s.writes.push_back({kOut, 0x20});
    const harness::Outcome o = harness::checked_run(kAbsolute, s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_EQ(rd32(kOut + 0x20), 0xCCCCCCCCu);
    if (!k.written) {
      for (u32 w = 0; w < 8; ++w) EXPECT_EQ(rd32(kOut + 4 * w), 0xCCCCCCCCu) << "word " << w;
      EXPECT_TRUE(o.calls.empty());
      continue;
    }
    std::vector<u32> got(8);
    for (u32 w = 0; w < 8; ++w) got[w] = rd32(kOut + 4 * w);
    harness::Setup r = setup([place, slot](EeContext& c) {
      place(c);
      c.gpr[a0].lo = pl::at(static_cast<u32>(slot));
      c.gpr[a1].lo = kPointOut;
    });
    r.writes.push_back({kPointOut, 12});
    harness::checked_run(kPoint, r);
    const u32 e = pl::at(static_cast<u32>(k.slot));
    const u32 want[8] = {rd32(e), rd32(e + 4), rd32(e + 8), rd32(kPointOut), rd32(kPointOut + 4), rd32(kPointOut + 8),
                         rd32(e + pl::clamped.off), 0};
    for (u32 w = 0; w < 8; ++w) EXPECT_EQ(got[w], want[w]) << "word " << w;
  }
}

// ---- 0x38E308: a record from a position and a target point ----------------------------------------

TEST_F(Control, RecordFromAPositionAndATarget) {
  constexpr u32 kAngle = 0x366108;  // unit 0x364000
  const struct {
    const char* what;
    u32 from, to, record;  // the points need not be 8-byte aligned
    std::array<i32, 3> p, q;
  } cases[] = {
      {"equal position and target", 0x100004, 0x10001C, 0x100104, {5, 6, 7}, {5, 6, 7}},
      {"a difference on every axis", 0x100000, 0x100014, 0x100100, {100, -20, 3000}, {-400, 80, 2000}},
      {"products past 32 bits", 0x10000C, 0x100024, 0x100108, {-40000, 0, 40000}, {40000, 9, -40000}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::script(kSqrt, {.v0 = 0x111, .writes = {}});
    harness::script(kAngle, {.v0 = 0x222, .writes = {}});
    const auto* p = &k;
    harness::Setup s = setup([p](EeContext& c) {
      std::memset(ram(0x100000), 0xCC, 0x140);
      for (u32 i = 0; i < 3; ++i) {
        wr32(p->from + 4 * i, static_cast<u32>(p->p[i]));
        wr32(p->to + 4 * i, static_cast<u32>(p->q[i]));
      }
      c.gpr[a0].lo = p->record;
      c.gpr[a1].lo = p->from;
      c.gpr[a2].lo = p->to;
      c.gpr[a3].lo = 0xA3;
      c.gpr[t0].lo = 0x7C;
    });
    s.writes.push_back({k.record, pl::kBytes});
    const harness::Outcome o = harness::checked_run(kFromPoints, s);
    const i32 dx = k.q[0] - k.p[0], dy = k.q[1] - k.p[1], dz = k.q[2] - k.p[2];
    ASSERT_EQ(o.calls.size(), 3u);
    EXPECT_EQ(o.calls[0].target, kSqrt);
    EXPECT_EQ(o.calls[0].a[0], sx(static_cast<u32>(mul32(dx, dx)) + static_cast<u32>(mul32(dz, dz))));
    EXPECT_EQ(o.calls[1].target, kAngle);
    EXPECT_EQ(o.calls[1].a[0], 0x111u);
    EXPECT_EQ(o.calls[1].a[1], sx(static_cast<u32>(dy)));
    EXPECT_EQ(o.calls[2].a[0], sx(static_cast<u32>(dx)));
    EXPECT_EQ(o.calls[2].a[1], sx(static_cast<u32>(dz)));
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(s32(k.record + 4 * i), k.p[i]);
    EXPECT_EQ(rd32(k.record + pl::pitch.off), 0x222u << 6);
    EXPECT_EQ(rd32(k.record + pl::heading.off), (0x222u - 0x400u) << 6);
    EXPECT_EQ(rd32(k.record + pl::third.off), 0xA3u);
    EXPECT_EQ(rd32(k.record + pl::clamped.off), 0x7Cu);
    EXPECT_EQ(rd32(k.record + pl::kBytes), 0xCCCCCCCCu);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(o.cycles, 44u + 3u + 5u + 12u);
  }
}

// ---- 0x38F768: clearing the tracking records ----------------------------------------------------

TEST_F(Control, ClearingTheTrackingRecords) {
  namespace tr = game_records::tracking;
  constexpr u32 kBytes = tr::kBytes * tr::kCount;
  harness::Setup s = setup([](EeContext&) { std::memset(ram(tr::kFirst - 4), 0xA5, kBytes + 8); });
  s.writes.push_back({tr::kFirst, kBytes});
  const harness::Outcome o = harness::checked_run(kClearTracking, s);
  for (u32 i = 0; i < tr::kCount; ++i)
    for (u32 w = 0; w < 15; ++w)
      EXPECT_EQ(rd32(tr::at(i) + 4 * w), w < 9 ? 0u : 0xA5A5A5A5u) << "record " << i << " word " << w;
  EXPECT_EQ(rd32(tr::kFirst - 4), 0xA5A5A5A5u);
  EXPECT_EQ(rd32(tr::kFirst + kBytes), 0xA5A5A5A5u);
  // The order of each record's stores.
  const u32 order[] = {0x08, 0x04, 0x00, 0x18, 0x10, 0x0C, 0x14, 0x1C, 0x20};
  ASSERT_EQ(o.stores.size(), 45u);
  for (u32 i = 0; i < tr::kCount; ++i)
    for (u32 n = 0; n < 9; ++n) EXPECT_EQ(o.stores[9 * i + n].addr, tr::at(i) + order[n]) << i << " " << n;
  EXPECT_EQ(o.ctx.lo.lo, tr::kBytes * 4);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {gp, v0, v1, a1, a2, a3, sp, ra}));
  EXPECT_EQ(o.cycles, 12u + 5u * 15u + 2u);
}

// ---- 0x38F6B0: the step from the actor kinds ---------------------------------------------------

// Kinds 0x13..0x16 in that priority, the first actor tested before the
// second for each: a match at test n charges 17, 19, 22, 24, 27, 29, 32, 34.
TEST_F(Control, StepFromTheActorKinds) {
  const struct {
    u32 ka, kb;
    i32 want;
    u64 cycles;
  } cases[] = {
      {0x13, 0x16, 0x200, 17}, {0x16, 0x13, 0x200, 19}, {0x14, 0x15, 0x180, 22}, {0x01, 0x14, 0x180, 24},
      {0x15, 0x16, 0x80, 27},  {0x16, 0x15, 0x80, 29},  {0x16, 0x16, 0x40, 32},  {0x12, 0x16, 0x40, 34},
      {0x12, 0x17, -1, 35},    {0x113, 0x1FF, -1, 35},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.ka << " " << k.kb);
    const auto* p = &k;
    const harness::Outcome o = run_at(kKindStep, [p](EeContext&) {
      wr32(ac::kFirst + ac::object.off, kObjects);
      wr32(ac::kSecond + ac::object.off, kObjects + 0x40);
      wr32(kObjects + game_records::object::class_word.off, (p->ka << 23) | 0x7FFFFF);
      wr32(kObjects + 0x40 + game_records::object::class_word.off, p->kb << 23);
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(k.want)));
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_EQ(rd32(kSp - 0x20 + 0x10), k.ka & 0x1FF);
    EXPECT_EQ(rd32(kSp - 0x20 + 4), k.kb & 0x1FF);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {gp, v0, v1, a0, a1, sp, ra}));
  }
}

// ---- the sweep and the entries left ---------------------------------------------------------------

// The entries of the routines written so far.
std::vector<u32> written_entries() {
  return harness::entries_in<L>({{kStep, 0x38C1E8},
                                 {kFade, kFadeEnd},
                                 {kStartups, kStartupsEnd},
                                 {kClear, kClear + 0x10},
                                 {kClamp, kPoint + 0x238},
                                 {kFlags, kFlags + 0x38},
                                 {kFromPoints, kAbsolute + 0xC0},
                                 {kToSlot4, kCodes + 0x118},
                                 {kKindStep, kClearTracking + 0x90}});
}

TEST_F(Control, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  const std::vector<u32> mine = written_entries();
  EXPECT_EQ(mine.size() - 1, 6u + 13u + 11u + 1u + 4u + 1u + 2u + 3u + 4u + 2u + 2u + 2u + 3u + 1u + 2u);
  place_sequences();
  harness::Setup s = setup([](EeContext& c) {
    c.gpr[a0].lo = 0;
    c.gpr[a1].lo = kCb + cb::weights.off;
    c.gpr[a2].lo = kCb + cb::previous_weights.off;
    c.gpr[a3].lo = 0x430000;
    c.gpr[s4].lo = 0x430000;
    c.gpr[s1].lo = fb::kFirst;  // the focal blocks (the others only read through s1 and s2)
    c.gpr[s2].lo = fb::kSecond;
    c.gpr[s5].lo = kDest;  // the point's destination
    // The fade keeps a buffer of its frame in s0, the start-up variants 0x430000.
    const u32 at = harness::sweep_address();
    c.gpr[s0].lo = at >= kStartups && at < kStartupsEnd ? 0x430000 : kSp + 0x20;
    c.gpr[v0].lo = 0;
    if (at >= kToSlot4 && at < kCodes) c.gpr[a0].lo = 1;  // a slot
    if (at >= kClearTracking && at < kClearTracking + 0x90) {  // the loop's index, base and stride
      c.gpr[a1].lo = 0;
      c.gpr[a2].lo = game_records::tracking::kFirst;
      c.gpr[a3].lo = game_records::tracking::kBytes;
    }
    if (at >= kCodes && at < kCodes + 0x118) {
      c.gpr[a0].lo = kX;
      c.gpr[a1].lo = kY;
    }
    if ((at >= kFlags && at < kFlags + 0x38) || at == kFade) {  // two actor records
      c.gpr[a0].lo = kX;
      c.gpr[a1].lo = kY;
    }
    if (at >= kFromPoints && at < kAbsolute + 0xC0) {
      c.gpr[a0].lo = kDest;  // a record, and slot 1 (or two points)
      c.gpr[a1].lo = at < kSlotRead ? kX : 1;
      c.gpr[a2].lo = kY;
    }
  });
  s.max_dispatches = 100;
  s.frame = 0xB0;
  s.writes.push_back({kDest, 0x20});  // a record, or the 8 words of an absolute form
  s.writes.push_back({pl::at(1), pl::kBytes});
  s.writes.push_back({pl::at(3), pl::kBytes * 2});
  s.writes.push_back({game_records::view_record::kAddress, 0x20});
  s.writes.push_back({game_records::tracking::kFirst, game_records::tracking::kBytes * 5});
  s.writes = s.writes + reference_writes();  // the fade's reference step
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

TEST_F(Control, TheUnitsOtherEntriesStillMiss) {
  // The blend step's and the state step's entries are written too (their own
  // tests sweep them).
  std::vector<u32> written = written_entries();
  const std::vector<u32> blend = harness::entries_in<L>({{0x38C000, 0x38C048},
                                                          {0x38C1E8, kFade},
                                                          {0x38D518, kClamp},
                                                          {0x38DEA0, kFlags},
                                                          {0x38E6D0, kToSlot4},
                                                          {0x38EC08, kKindStep},
                                                          {0x38F7F8, 0x38FD90},
                                                          {0x38FD90, 0x390000}});
  written.insert(written.end(), blend.begin() + 1, blend.end());
  EXPECT_EQ(expect_misses_outside<L>(written), L::count - (written.size() - 1));
}

}  // namespace
