// The small control routines of unit 0x38C000 (with the harness probes): one
// step of the view sequence, the reset of the control block and the kind
// test of the two fixed actor records. Unit 0x388000, which the sequence
// step calls, is a recording stub; the sequences, the actor records and the
// object records are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "generated/units/game_records.h"
#include "tests/generated/unit_test.h"

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x38C000>;
namespace gl = game_records::globals;
namespace cb = game_records::control;
namespace ac = game_records::actor;
namespace sq = game_records::sequence;

constexpr u32 kStep = 0x38C048, kReset = 0x38C0F0, kKinds = 0x38C188;
constexpr u32 kPick = 0x38BFE0, kSelect = 0x38BF40;  // unit 0x388000
constexpr u32 kGp = 0x600000, kSp = 0x1F0000;
// The block is taken to end with its last field, countdown_c8; the fill, the watched memory and
// the word check of the reset test all use this size.
constexpr u32 kCb = cb::kAddress, kCbBytes = cb::countdown_c8.end();
constexpr u32 kObjects = 0x100000;  // the fixture's two object records

// The offsets are negative, and the unsigned sum wraps to the right address: gp-0x6FAC becomes
// 0x5F9054.
u32 g(const game_records::Global& w) { return kGp + static_cast<u32>(w.gp); }
i32 s32(u32 a) { return static_cast<i32>(rd32(a)); }

// One list for all three routines: the reset writes the control block and blend_enable, the
// sequence step the other three words. The sequence index is absent because the step only reads
// it.
Spans control_writes() {
  return {{kCb, kCbBytes}, {g(gl::blend_enable), 4}, {g(gl::sequence_countdown), 4}, {g(gl::sequence_step), 4},
          {g(gl::word_6fac), 4}};
}

class Control : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
  }
  // The order inside init matters: the marks go in first, then sp and gp replace theirs, and the
  // test's own values come last. The 0x7000 bytes below gp take in the lowest word used,
  // gp-0x6FAC.
  static harness::Setup setup(std::function<void(EeContext&)> init) {
    return {.init =
                [init](EeContext& c) {
                  harness::mark_registers(c);
                  c.gpr[sp].lo = kSp;
                  c.gpr[gp].lo = kGp;
                  init(c);
                },
            .memory = {{ram(kCb), kCbBytes}, {ram(kGp - 0x7000), 0x7000}},
            .writes = control_writes()};
  }
  static harness::Outcome run_at(u32 routine, std::function<void(EeContext&)> init) {
    return harness::checked_run(routine, setup(std::move(init)));
  }
};

// ---- 0x38C0F0: the reset ------------------------------------------------------------------------

TEST_F(Control, ResetLeavesEveryFieldAsTheGameStartsIt) {
  const harness::Outcome o = run_at(kReset, [](EeContext&) {
    // A fill that matches none of the expected values, so a field the reset skipped fails its
    // comparison and a word it should leave alone can be recognised.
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
  // One flag per word of the block, set for each field in the table. The second loop demands the
  // fill in all the others, so a field added to the reset needs a row above.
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
  // These are the values the routine leaves in its working registers. They are compared in full
  // width, which is why -1 in v1 is sign-extended to 64 bits.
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
  // The kind is the class word shifted right by 23, so 0xAE stands as 0x57000000. kLow fills the
  // bits beneath it, which must not affect the match.
  constexpr u32 kAE = 0xAEu << 23, kLow = 0x7FFFFF;
  // The answer is 0 for the first record, 1 for the second and -1 for neither. Either pointer
  // being 0 gives -1, even when the first object is of the kind. 0x2E differs from 0xAE only in
  // its top bit, so that bit has to be compared too.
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
    // The pointer stays valid because the run finishes within this pass of the loop.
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
    // The line before checks the low word; this one also requires the upper half to carry the
    // sign.
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(k.want)));
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {gp, v0, v1, a0, sp, ra}));
  }
}

// ---- 0x38C048: one step of the sequence ---------------------------------------------------------

// Sequence i, step j: selector 0x100 i + j, duration 1000 + 10 i + j.
void place_sequences() {
  // Each selector and duration is distinct, so a wrong row or step shows up: sequence 2, step 4
  // has selector 0x204 and duration 1024.
  for (u32 i = 0; i < 10; ++i)
    for (u32 j = 0; j < sq::kSteps; ++j) {
      const u32 at = sq::kTable + sq::kBytes * i + sq::kStepBytes * j;
      wr32(at + sq::selector.off, 0x100 * i + j);
      wr32(at + sq::duration.off, 1000 + 10 * i + j);
    }
}

TEST_F(Control, SequenceStepCountsDownAndMovesOnWhenPicked) {
  // The countdown drops by one first. The word is cleared once the result is under 240, so 241
  // leaves it and 240 clears it. Below zero 0x38BFE0 is asked: a zero answer keeps -1 and the
  // step, any other moves to the next step and loads its duration. Steps 9 and 10 both go on to 0.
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
      {"still at 240", 241, 3, 2, false, 0, 240, 3, false, false, 16},
      {"at 239 the word is cleared", 240, 3, 2, false, 0, 239, 3, true, false, 17},
      {"run out, not picked", 0, 3, 2, true, 0, -1, 3, true, false, 21},
      {"run out and picked", 0, 3, 2, true, 1, 1000 + 20 + 4, 4, false, true, 35},
      {"the tenth step wraps to the first", 0, 9, 7, true, 5, 1000 + 70 + 0, 0, false, true, 37},
      {"an index of 10 wraps as well", -3, 10, 0, true, 1, 1000, 0, false, true, 37},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::script(kPick, {.v0 = k.picked, .writes = {}});
    // A value found nowhere else in the fixture, so seeing it in v0 shows that the answer of
    // 0x38BF40 was handed back.
    harness::script(kSelect, {.v0 = 0x5E1, .writes = {}});
    const auto* p = &k;
    const harness::Outcome o = run_at(kStep, [p](EeContext& c) {
      place_sequences();
      wr32(g(gl::sequence_countdown), static_cast<u32>(p->countdown));
      wr32(g(gl::sequence_step), static_cast<u32>(p->step));
      wr32(g(gl::sequence_index), static_cast<u32>(p->index));
      // Nonzero beforehand, so that clearing it can be told from leaving it alone; a0 gets a mark
      // of its own to show when it passes through to v0.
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
      // Built from the step after the move, not the one the run began with: index 7 at step 9
      // points to step 0 of row 7.
      const u32 at = row + sq::kStepBytes * static_cast<u32>(k.want_step);
      EXPECT_EQ(o.calls.back().a[0], rd32(at));  // the step's selector
      EXPECT_EQ(o.calls.back().a[1], at);
      EXPECT_EQ(o.ctx.gpr[v0].lo, 0x5E1u);
      // The row offset comes from a multiplication, and its product is still in LO on return.
      EXPECT_EQ(o.ctx.lo.lo, sq::kBytes * static_cast<u32>(k.index));
    } else {
      EXPECT_EQ(o.ctx.gpr[v0].lo, 0xA0A0u);  // a0 passes through
    }
    EXPECT_TRUE(harness::registers_kept(o.ctx, {gp, v0, v1, a0, a1, sp, ra}));
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// ---- the sweep and the entries left ---------------------------------------------------------------

TEST_F(Control, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  const std::vector<u32> mine = harness::entries_in<L>({{kStep, 0x38C1E8}});
  EXPECT_EQ(mine.size() - 1, 6u);
  place_sequences();
  // Entries inside the reset loop start without its set-up, so a1 and a2 are pointed at the two
  // weight arrays and a3 gets the value the reset leaves in it.
  harness::Setup s = setup([](EeContext& c) {
    c.gpr[a0].lo = 0;
    c.gpr[a1].lo = kCb + cb::weights.off;
    c.gpr[a2].lo = kCb + cb::previous_weights.off;
    c.gpr[a3].lo = 0x430000;
    c.gpr[v0].lo = 0;
  });
  // Puts a bound on each run, since an entry in the middle of a loop may start with a counter that
  // was never set up.
  s.max_dispatches = 100;
  s.frame = 0x20;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

TEST_F(Control, TheUnitsOtherEntriesStillMiss) {
  const std::vector<u32> written = harness::entries_in<L>({{kStep, 0x38C1E8}});
  EXPECT_EQ(expect_misses_outside<L>(written), L::count - (written.size() - 1));
}

}  // namespace
