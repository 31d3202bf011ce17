// The slot-1 view of unit 0x394000 (with the harness probes): the sample
// reset, the sampling of the two fixed actor records, the heading between the
// reference positions, the view update, its set-up and its disabling. The
// units it calls are the test's recording stand-ins; the actor records are
// fixtures.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "generated/units/common/game_records.h"
#include "tests/generated/00394000/standins.h"
#include "tests/generated/common/unit_test.h"

namespace {

using namespace unit_test;
using namespace u17;
namespace gl = game_records::globals;
namespace ac = game_records::actor;
namespace rf = game_records::reference;

// Control runs through these routines in a chain: the set-up takes the heading between the two
// reference positions, draws the start values into the state block, enables the view and runs on
// into the update. The update first samples, which may refresh the reference positions, then
// frames the view from the stored heading and distance and moves both a step towards their goals.
// The reset puts the sampling counter back to -1, and the disabling clears the enable word, which
// makes the update leave its state alone.
constexpr u32 kReset = 0x3967C8, kSample = 0x3967E0, kHeading = 0x396930, kUpdate = 0x396970, kSetUp = 0x396AB0,
              kDisable = 0x396CF8;
// One block of 0x50 bytes holds the whole state. The two samples start at +0x30 and take 16 bytes
// each, with x, y and z in the first three words, so they end exactly at +0x50.
constexpr u32 kState = 0x8BC6E8, kToggle = kState, kSnap = kState + 4, kPitch = kState + 0xC,
              kOffset = kState + 0x14, kTarget = kState + 0x18, kDistance = kState + 0x1C,
              kBase = kState + 0x20, kLast = kState + 0x28, kCount = kState + 0x2C, kSamples = kState + 0x30;
constexpr u32 kFocal = 0x4333D4, kControl = 0x433334;  // +0 and +8 cleared, +4 = 0x1000 by the set-up

u32 g(const game_records::Global& w) { return kGp + static_cast<u32>(w.gp); }

// One list serves every routine here, since the set-up runs on into the update and its sampling.
// kFocal is not in it: the routines read that word but are not expected to store to it.
Spans view_writes() {
  return {{kState, 0x50}, {rf::kAddress, 0x20}, {g(gl::view_enable), 4}, {g(gl::blend_enable), 4}, {kControl, 12}};
}

class SlotOneView : public Fixture {
 protected:
  static harness::Outcome run_at(u32 routine, std::function<void(EeContext&)> init) {
    return harness::checked_run(routine, set_up(init));
  }
  // Kept apart from run_at because the cycle test hands the same set-up to own_cycles instead of
  // checked_run.
  static harness::Setup set_up(std::function<void(EeContext&)> init) {
    return setup(init, view_writes(), {{ram(kState), 0x50}, {ram(rf::kAddress), 0x20}, {ram(kControl), 12}});
  }
};

TEST_F(SlotOneView, ResetAndDisable) {
  const harness::Outcome r = run_at(kReset, [](EeContext&) {
    // Neither seed is -1, so the words can only reach 0xFFFFFFFF through the reset's stores.
    wr32(kLast, 5);
    wr32(kCount, 6);
  });
  EXPECT_EQ(rd32(kLast), 0xFFFFFFFFu);
  EXPECT_EQ(rd32(kCount), 0xFFFFFFFFu);
  // v0 keeps the upper half used to address the block: 0x8C0000 - 0x38F0 is kLast. The lower half
  // of that address counts as negative, which is why this is not 0x8B0000.
  EXPECT_EQ(r.ctx.gpr[v0].lo, 0x8C0000u);
  EXPECT_EQ(r.ctx.gpr[v1].lo, sx(0xFFFFFFFFu));
  EXPECT_TRUE(harness::registers_kept(r.ctx, {gp, sp, ra, v0, v1}));
  EXPECT_EQ(r.cycles, 6u);
  const harness::Outcome d = run_at(kDisable, [](EeContext&) { wr32(g(gl::view_enable), 1); });
  EXPECT_EQ(rd32(g(gl::view_enable)), 0u);
  EXPECT_TRUE(harness::registers_kept(d.ctx, {gp, sp, ra}));
  EXPECT_EQ(d.cycles, 2u);
}

// Actor i's position and second y.
void place_actor(u32 i, i32 x, i32 y, i32 z, i32 y2) {
  // The sampling takes x and z from the position but the lesser of the two heights, so a test can
  // pick which height wins through y and y2.
  const u32 r = ac::fixed(i);
  wr32(r + ac::world_position.at(0), static_cast<u32>(x));
  wr32(r + ac::world_position.at(1), static_cast<u32>(y));
  wr32(r + ac::world_position.at(2), static_cast<u32>(z));
  wr32(r + ac::triple_708.at(1), static_cast<u32>(y2));
}

// Every call while 0x38C188 answers below 0; else each call that brings the
// counter to a multiple of 4, the first after a reset among them.
TEST_F(SlotOneView, SamplingFollowsTheCounter) {
  u32 last = 0xFFFFFFFF, count = 0xFFFFFFFF;  // as the reset leaves them
  // Traced: the reset's -1 becomes 0 on the first call, which samples; the next three calls count
  // 1 to 3 and the fifth reaches 4 and samples. A negative answer samples and sets the counter to
  // 0, so the following answer 0 only brings it to 1. The later changes of answer, 0 to 1 and 1 to
  // 2, do not restart the count.
  const i64 answers[] = {3, 3, 3, 3, 3, -1, -7, 0, 1, 1, 1, 1, 2};
  const bool sampled[] = {true, false, false, false, true, true, true, false, false, false, true, false, false};
  const i32 counts[] = {0, 1, 2, 3, 4, 0, 0, 1, 2, 3, 4, 5, 6};
  u32 n = 0;
  for (const i64 answer : answers) {
    SCOPED_TRACE(testing::Message() << "call " << n);
    // The height differs from call to call, so a value left by an earlier sampling cannot pass for
    // a new one.
    const i32 y = static_cast<i32>(100 + n);
    const harness::Outcome o = run_at(kSample, [answer, y, last, count](EeContext& c) {
      // Each run is seeded with the two words the run before it left, which makes the separate
      // runs act as one sequence.
      wr32(kLast, last);
      wr32(kCount, count);
      place_actor(0, 11, y, 13, y + 1);         // the first y is lower
      place_actor(1, -21, y, -23, y - 5);       // the second y is lower
      wr32(rf::kAddress + rf::b.at(1), 0xDEAD);  // marks a pass without sampling
      wr32(rf::kAddress + rf::a.at(1), 0xDEAD);
      standins().answers[0x38C188] = {static_cast<u64>(answer)};
      c.gpr[a0].lo = 0xC0;
    });
    // Any negative answer is stored as -1, as the -7 shows.
    EXPECT_EQ(static_cast<i32>(rd32(kLast)), answer < 0 ? -1 : static_cast<i32>(answer));
    EXPECT_EQ(static_cast<i32>(rd32(kCount)), counts[n]);
    ASSERT_EQ(standins().calls.size(), 1u);
    EXPECT_EQ(standins().calls[0].args[0], 0xC0u);  // the arguments pass through
    if (sampled[n]) {
      EXPECT_EQ(rd32(rf::kAddress + rf::a.at(0)), 11u);
      EXPECT_EQ(static_cast<i32>(rd32(rf::kAddress + rf::a.at(1))), y);
      EXPECT_EQ(rd32(rf::kAddress + rf::a.at(2)), 13u);
      EXPECT_EQ(static_cast<i32>(rd32(rf::kAddress + rf::b.at(0))), -21);
      EXPECT_EQ(static_cast<i32>(rd32(rf::kAddress + rf::b.at(1))), y - 5);
      EXPECT_EQ(static_cast<i32>(rd32(rf::kAddress + rf::b.at(2))), -23);
      // The same positions also go into the state block, where actor 1's sample lies 16 bytes
      // after actor 0's.
      EXPECT_EQ(static_cast<i32>(rd32(kSamples + 16 + 4)), y - 5);
      EXPECT_EQ(static_cast<i32>(rd32(kSamples + 8)), 13);
    } else {
      EXPECT_EQ(rd32(rf::kAddress + rf::a.at(1)), 0xDEADu);
      EXPECT_EQ(rd32(rf::kAddress + rf::b.at(1)), 0xDEADu);
    }
    if (answer == -1) {
      EXPECT_EQ(o.cycles, 101u);
    }
    // Read back from memory rather than computed, so the next call goes on from what the routine
    // really stored.
    last = rd32(kLast);
    count = rd32(kCount);
    ++n;
  }
}

// A tie must still store a height, for a positive and a negative value alike. The negative answer
// forces the sampling, so the counter needs no seed.
TEST_F(SlotOneView, EqualHeightsStoreThatHeight) {
  run_at(kSample, [](EeContext&) {
    place_actor(0, 1, 50, 2, 50);
    place_actor(1, 3, -8, 4, -8);
    standins().answers[0x38C188] = {sx(0xFFFFFFFFu)};
  });
  EXPECT_EQ(rd32(rf::kAddress + rf::a.at(1)), 50u);
  EXPECT_EQ(static_cast<i32>(rd32(rf::kAddress + rf::b.at(1))), -8);
}

// Heights of opposite signs: the lower one is the signed lesser, both ways round.
TEST_F(SlotOneView, TheLowerHeightIsTheSignedLesser) {
  run_at(kSample, [](EeContext&) {
    // An unsigned comparison would fail here: -60 would read as 0xFFFFFFC4 and lose to 50. Actor 0
    // has its lower height in the second y and actor 1 in the first, so both outcomes of the
    // comparison are taken.
    place_actor(0, 1, 50, 2, -60);
    place_actor(1, 3, -70, 4, 80);
    standins().answers[0x38C188] = {sx(0xFFFFFFFFu)};
  });
  EXPECT_EQ(static_cast<i32>(rd32(rf::kAddress + rf::a.at(1))), -60);
  EXPECT_EQ(static_cast<i32>(rd32(kSamples + 4)), -60);
  EXPECT_EQ(static_cast<i32>(rd32(rf::kAddress + rf::b.at(1))), -70);
  EXPECT_EQ(static_cast<i32>(rd32(kSamples + 16 + 4)), -70);
}

TEST_F(SlotOneView, HeadingBetweenTheReferencePositions) {
  const harness::Outcome o = run_at(kHeading, [](EeContext&) {
    // The differences are second position minus first: -50 - 100 = -150 for x and 700 - (-300) =
    // 1000 for z. The first position's own x and z follow as the third and fourth arguments.
    wr32(rf::kAddress + 0x00, 100);
    wr32(rf::kAddress + 0x08, static_cast<u32>(-300));
    wr32(rf::kAddress + 0x10, static_cast<u32>(-50));
    wr32(rf::kAddress + 0x18, 700);
    standins().answers[0x366108] = {sx(0xFFFFF123u)};
  });
  ASSERT_EQ(standins().calls.size(), 1u);
  const auto& a = standins().calls[0].args;
  EXPECT_EQ(a[0], sx(static_cast<u32>(-150)));
  EXPECT_EQ(a[1], 1000u);
  EXPECT_EQ(a[2], 100u);
  EXPECT_EQ(a[3], sx(static_cast<u32>(-300)));
  // The answer is scaled by 64 and sign-extended from 32 bits: 0xFFFFF123 << 6 is 0xFFFC48C0 in
  // the low word.
  EXPECT_EQ(o.ctx.gpr[v0].lo, sx(0xFFFFF123u << 6));
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.cycles, 15u);
}

// ---- the view update ------------------------------------------------------------------------------

TEST_F(SlotOneView, UpdateSmoothsHeadingAndDistance) {
  // A full turn is 0x40000. From 0x3FF00 to 0x100 the plain difference is -0x3FE00, which wraps to
  // 0x200, so the offset moves up by 4 instead of far back. For the distance, scale 0x100 gives
  // the goal 0x76C = 1900; from 0 the first step is 6 * 1900 / 256 = 44. Since division drops the
  // fraction, a distance up to 42 above the goal stays put, and 43 above moves by -1.
  const struct {
    const char* what;
    u32 enabled, toggle;
    i32 offset, target, distance, scale;
    i32 want_offset, want_distance;
    u64 cycles = 0;  // 0: not asserted
  } cases[] = {
      // e / 128 and 6 (g - d) / 256 toward zero; g = scale * 0x76C / 256.
      {"toggle 0", 1, 0, 0x1000, 0x3000, 0, 0x100, 0x1000 + 0x2000 / 128, (6 * 0x76C) / 256, 79 + 78},
      {"toggle 1", 1, 1, 0x1000, 0x3000, 0x76C, 0x100, 0x1000 + 0x40, 0x76C},
      {"a difference of 0x20000 wraps to -0x20000", 1, 0, 0, 0x20000, 0x76C, 0x100, -0x20000 / 128, 0x76C},
      {"a difference of 0x1FFFF stays", 1, 0, 0, 0x1FFFF, 0x76C, 0x100, 0x1FFFF / 128, 0x76C},
      {"a difference above the half turn wraps", 1, 0, 0x3FF00, 0x100, 0x76C, 0x100, 0x3FF00 + 0x200 / 128, 0x76C},
      {"-1 / 128 gives 0", 1, 0, 5, 4, 0x76C, 0x100, 5, 0x76C},
      {"-127 / 128 gives 0", 1, 0, 127, 0, 0x76C, 0x100, 127, 0x76C},
      {"-128 / 128 gives -1", 1, 0, 128, 0, 0x76C, 0x100, 127, 0x76C},
      {"a distance step of -252 / 256 gives 0", 1, 0, 0, 0, 0x76C + 42, 0x100, 0, 0x76C + 42},
      {"a distance step of -258 / 256 gives -1", 1, 0, 0, 0, 0x76C + 43, 0x100, 0, 0x76C + 42},
      {"a negative scale", 1, 0, 0, 0, 0, -3, 0, (6 * (-3 * 0x76C / 256)) / 256},
      {"toggle 2 skips the framing", 1, 2, 0x1000, 0x3000, 7, 0x100, 0x1000, 7},
      {"disabled", 0, 0, 0x1000, 0x3000, 7, 0x100, 0x1000, 7, 16},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const auto* sc = &k;
    const harness::Outcome o = run_at(kUpdate, [sc](EeContext& c) {
      wr32(g(gl::view_enable), sc->enabled);
      // Seeded with 1 so that the update's clearing shows, and so that a disabled update can be
      // seen to leave it alone.
      wr32(g(gl::blend_enable), 1);
      wr32(kToggle, sc->toggle);
      wr32(kSnap, 1);
      wr32(kPitch, 0x77);
      wr32(kBase, 0x10000);
      wr32(kOffset, static_cast<u32>(sc->offset));
      wr32(kTarget, static_cast<u32>(sc->target));
      wr32(kDistance, static_cast<u32>(sc->distance));
      wr32(kFocal, static_cast<u32>(sc->scale));
      // The counter goes from 0 to 1 with an answer that is not negative, so these runs make the
      // sampling's call but take no sample.
      wr32(kLast, 0);
      wr32(kCount, 0);
      standins().answers[0x38C188] = {1};
      c.gpr[a0].lo = 0xD0;
      c.gpr[a1].lo = 0xD1;
    });
    EXPECT_EQ(static_cast<i32>(rd32(kOffset)), k.want_offset);
    EXPECT_EQ(static_cast<i32>(rd32(kDistance)), k.want_distance);
    std::vector<u32> targets;
    for (const auto& call : standins().calls) targets.push_back(call.target);
    const bool framed = k.enabled && k.toggle < 2;
    std::vector<u32> want;
    if (k.enabled) want = {0x38C188, 0x38E4F8};
    // The framing comes after the sampling's call and before slot 1 is made current; a toggle of 2
    // drops only this middle call.
    if (framed) want.insert(want.begin() + 1, 0x38FD90);
    EXPECT_EQ(targets, want);
    if (framed) {
      const auto& f = standins().calls[1].args;
      // The framing gets the heading and distance as they stood before this update's step. In the
      // first case it receives 0x10000 + 0x1000 while 0x1040 is stored for the next update, so the
      // view runs one step behind the stored values.
      const std::array<u64, 8> args = {0xD0, 0xD1, 0x77, sx(static_cast<u32>(0x10000 + k.offset)), 0, 1,
                                       sx(static_cast<u32>(k.distance)), 1};
      EXPECT_EQ(f, args);
      // The framing was handed 1 in its sixth argument and the word is cleared afterwards, so a
      // snap lasts for one framed update. An update that skips the framing keeps it pending.
      EXPECT_EQ(rd32(kSnap), 0u);
    } else {
      EXPECT_EQ(rd32(kSnap), 1u);
    }
    if (k.enabled) {
      EXPECT_EQ(standins().calls.back().args[0], 1u);  // placement slot 1 made current
    }
    EXPECT_EQ(rd32(g(gl::blend_enable)), k.enabled ? 0u : 1u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    if (k.cycles != 0) {
      EXPECT_EQ(o.cycles, k.cycles);  // the sampling's 78 among them
    }
  }
}

// ---- the view set-up ------------------------------------------------------------------------------

struct SetUpCase {
  const char* what;
  i32 toggle;          // 0x8BC6E8 before
  u64 r1, r2;          // 0x40FBD0's answers (the second on t = 0 only)
  // The draws in order: n shifts the base heading, and q1 and q2, used on t = 0 only, set the
  // sizes of the offset and the target.
  i64 n, q1, q2;       // 0x3800D8's
  i32 scale;
  // It follows the remainder of toggle + 1 by 2, rounded toward zero: 4 gives 1, 1 gives 0 and -2
  // gives -1. 0x7FFFFFFF wraps to the lowest i32, whose remainder is 0.
  i32 t;               // the stored toggle
  i32 base, offset, target;  // after the set-up (the offset as 0x396970 gets it)
};

constexpr i32 kH = 0x123;  // 0x366108's answer; d = kH << 6
// A draw q stands for q + 25 degrees on a circle of 1 << 18 units: q = 0 gives 25 degrees, or
// 18204 units, and q = 29 gives 54 degrees, or 39321 units.
constexpr i32 kA0 = (25 << 18) / 360, kA29 = (54 << 18) / 360;

// The base is d, plus 0x20000 if r1 is odd, plus n, less 0xAAAA for a nonzero t or 0x71C7 for t =
// 0. The first case gives 0x48C0 - 0xAAAA + 0x100 = -0x60EA. On t = 0 the second answer sets the
// signs: odd makes the offset q1 + 25 degrees and the target minus (q2 + 25), even swaps the two
// signs. Otherwise both are 0.
const SetUpCase kSetUpCases[] = {
    {"toggle even: t = 1, r even", 4, 2, 0, 0x100, 0, 0, 0x100, 1, (kH << 6) - 0xAAAA + 0x100, 0, 0},
    {"t = 1, r odd: the half turn", 0, 7, 0, 0x100, 0, 0, 0x100, 1, (kH << 6) + 0x20000 - 0xAAAA + 0x100, 0, 0},
    {"t = 1, a negative draw lowers it further", 2, 2, 0, -0x5000, 0, 0, 0x100, 1, (kH << 6) - 0xAAAA - 0x5000, 0, 0},
    {"toggle -2: t = -1", -2, 2, 0, 0, 0, 0, 0x100, -1, (kH << 6) - 0xAAAA, 0, 0},
    {"toggle odd: t = 0, r odd, q 0 and 29", 1, 4, 3, 0x40, 0, 29, 0x100, 0, (kH << 6) + 0x40 - 0x71C7, kA0, -kA29},
    {"t = 0, r even, q 29 and 0", 1, 3, 0x10, 0x40, 29, 0, 0x100, 0, (kH << 6) + 0x20000 + 0x40 - 0x71C7, -kA29, kA0},
    {"t = 0, q -30 and -26 divide toward zero", 0x7FFFFFFF, 0, 1, 0, -30, -26, -3, 0, (kH << 6) - 0x71C7,
     (-5 * (1 << 18)) / 360, -((-1 * (1 << 18)) / 360)},
};

TEST_F(SlotOneView, SetUpDrawsTheStartHeadingsAndRunsOnIntoTheUpdate) {
  for (const SetUpCase& k : kSetUpCases) {
    SCOPED_TRACE(k.what);
    const auto* sc = &k;
    const harness::Outcome o = run_at(kSetUp, [sc](EeContext& c) {
      // A filler in every word before the samples, and in the control words, makes any store that
      // the set-up leaves out visible. The toggle and the counter words get their real seeds
      // further down.
      for (u32 at = kState; at < kState + 0x30; at += 4) wr32(at, 0x5A5A5A5A);
      for (u32 at = kControl; at < kControl + 12; at += 4) wr32(at, 0x5A5A5A5A);
      // The reference positions (the update's sampling rewrites them).
      for (u32 w = 0; w < 8; ++w) wr32(rf::kAddress + 4 * w, 0);
      wr32(rf::kAddress + 0x00, 100);
      wr32(rf::kAddress + 0x08, static_cast<u32>(-300));
      wr32(rf::kAddress + 0x10, static_cast<u32>(-50));
      wr32(rf::kAddress + 0x18, 700);
      wr32(kToggle, static_cast<u32>(sc->toggle));
      // Starts at 0, so the calls made by the update prove that the set-up enabled the view before
      // running on.
      wr32(g(gl::view_enable), 0);
      wr32(kFocal, static_cast<u32>(sc->scale));
      wr32(kLast, 0);
      wr32(kCount, 0);
      standins().answers[0x366108] = {static_cast<u64>(kH)};
      standins().answers[0x40FBD0] = {sc->r1, sc->r2};
      standins().answers[0x3800D8] = {static_cast<u64>(sc->n), static_cast<u64>(sc->q1), static_cast<u64>(sc->q2)};
      standins().answers[0x38C188] = {1};
      c.gpr[a0].lo = 0xD0;
      c.gpr[a1].lo = 0xD1;
    });
    const bool t0 = k.t == 0;
    std::vector<u32> targets;
    for (const auto& call : standins().calls) targets.push_back(call.target);
    std::vector<u32> want = {0x38C0F0, 0x390E08, 0x366108, 0x40FBD0, 0x3800D8};
    // Only t = 0 draws three more times: one answer for the signs, then one for each angle.
    if (t0) want.insert(want.end(), {0x40FBD0, 0x3800D8, 0x3800D8});
    // The update: the sampling's call, the framing for toggles 0 and 1, slot 1.
    want.push_back(0x38C188);
    // A toggle of -1 skips the framing just as 2 does, so the update's test is not simply for
    // values below 2.
    if (k.t == 0 || k.t == 1) want.push_back(0x38FD90);
    want.push_back(0x38E4F8);
    // Must stop the case on a mismatch, since the checks below index the calls by position.
    ASSERT_EQ(targets, want);
    const auto& calls = standins().calls;
    EXPECT_EQ(calls[0].args[0], 0xD0u);
    EXPECT_EQ(calls[0].args[1], 0xD1u);
    EXPECT_EQ(calls[1].args[0], 0xD0u);
    EXPECT_EQ(calls[1].args[1], 0xD1u);
    EXPECT_EQ(calls[2].args[0], sx(static_cast<u32>(-150))) << "0x396930's heading";
    EXPECT_EQ(calls[2].args[1], 1000u);
    // The argument is about twice what is later taken off the draw: 0x15555 / 2 = 0xAAAA and
    // 0xE38E / 2 = 0x71C7.
    EXPECT_EQ(calls[4].args[0], t0 ? 0xE38Eu : 0x15555u);
    if (t0) {
      EXPECT_EQ(calls[6].args[0], 30u);
      EXPECT_EQ(calls[7].args[0], 30u);
    }
    // Step 2's stores; the snap flag is 1 until the framing clears it.
    EXPECT_EQ(rd32(kControl + 4), 0x1000u);
    EXPECT_EQ(rd32(kControl), 0u);
    EXPECT_EQ(rd32(kControl + 8), 0u);
    EXPECT_EQ(rd32(g(gl::view_enable)), 1u) << "the update ran enabled";
    EXPECT_EQ(static_cast<i32>(rd32(kToggle)), k.t);
    EXPECT_EQ(rd32(kPitch), 0u);
    EXPECT_EQ(static_cast<i32>(rd32(kBase)), k.base);
    EXPECT_EQ(static_cast<i32>(rd32(kTarget)), k.target);
    // The view starts at twice the goal distance: scale 0x100 gives 3800, and scale -3 gives 2 *
    // -22 = -44, the quotient being cut toward zero before it is doubled.
    const i32 distance = 2 * ((k.scale * 0x76C) / 256);
    if (k.t == 0 || k.t == 1) {
      // The framing is the last call but one. Its arguments show the set-up's offset and distance,
      // which the same update has already moved on in memory by the time the run ends.
      const auto& f = calls[targets.size() - 2].args;
      EXPECT_EQ(f[0], 0xD0u);
      EXPECT_EQ(f[1], 0xD1u);
      EXPECT_EQ(f[2], 0u) << "the pitch";
      EXPECT_EQ(f[3], sx(static_cast<u32>(k.base + k.offset))) << "the heading";
      EXPECT_EQ(f[5], 1u) << "the snap flag";
      EXPECT_EQ(f[6], sx(static_cast<u32>(distance)));
      EXPECT_EQ(rd32(kSnap), 0u);
    } else {
      EXPECT_EQ(rd32(kSnap), 1u);
      // Without the framing there is no smoothing either, so here the set-up's values can be read
      // straight from the block.
      EXPECT_EQ(static_cast<i32>(rd32(kOffset)), k.offset);
      EXPECT_EQ(static_cast<i32>(rd32(kDistance)), distance);
    }
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

TEST_F(SlotOneView, SetUpCharges) {
  // Its own blocks, 0x396970's in its test: the calls and step 2 (9 + 3 + 2 +
  // 22 + 12), the odd test (3, and 3 for the add), t's test (2); t != 0: 5 +
  // 5 + 7; t = 0: 2 + 12 + 10 + 6 + 5 + 12 + 9; the epilogue 9.
  const struct {
    // An index into kSetUpCases: 0 and 1 take t = 1 with r1 even and odd, 4 and 5 take t = 0
    // likewise. Reordering that table would pair the sums with the wrong paths.
    u32 which;
    u64 own;
  } cases[] = {{0, 48 + 3 + 2 + 17 + 9}, {1, 48 + 6 + 2 + 17 + 9}, {4, 48 + 3 + 2 + 56 + 9}, {5, 48 + 6 + 2 + 56 + 9}};
  for (const auto& k : cases) {
    const SetUpCase& sc = kSetUpCases[k.which];
    SCOPED_TRACE(sc.what);
    const harness::Setup s = set_up([&sc](EeContext&) {
      for (u32 w = 0; w < 8; ++w) wr32(rf::kAddress + 4 * w, 0);
      wr32(kToggle, static_cast<u32>(sc.toggle));
      wr32(kFocal, static_cast<u32>(sc.scale));
      standins().answers[0x40FBD0] = {sc.r1, sc.r2};
      standins().answers[0x3800D8] = {static_cast<u64>(sc.n), static_cast<u64>(sc.q1), static_cast<u64>(sc.q2)};
    });
    // Only cycles between kSetUp and kDisable count, which leaves out the update at the lower
    // address 0x396970 that the set-up runs on into.
    EXPECT_EQ(harness::own_cycles(kSetUp, kSetUp, kDisable, s).own, k.own);
  }
}

TEST_F(SlotOneView, TheEntrySweepEndsFromEveryEntry) {
  const auto init = [](EeContext& c) {
    // Enabled with toggle 0, the update takes its framing path instead of returning early.
    wr32(g(gl::view_enable), 1);
    wr32(kToggle, 0);
    // The sampling loop's registers: the block's upper half, actor 0, its
    // sample and reference position, the stride.
    c.gpr[s0].lo = 0x8C0000;
    c.gpr[s2].lo = ac::fixed(0);
    c.gpr[s3].lo = kSamples;
    c.gpr[s4].lo = rf::kAddress;
    c.gpr[s5].lo = ac::kStride;
    // The set-up's: the block's upper half and its two arguments.
    if (harness::sweep_address() >= kSetUp && harness::sweep_address() < kDisable) {
      c.gpr[s1].lo = 0x8C0000;
      c.gpr[s2].lo = 0xD0;
      c.gpr[s3].lo = 0xD1;
    }
  };
  // The range starts at the reset and ends past the disabling, so the entries of all six routines
  // are tried, and an entry in one may run on into another; hence the full list of written spans.
  EXPECT_TRUE(sweep({{kReset, 0x396D00}}, 11 + 15, init, view_writes(), 0x90));
}

}  // namespace
