// The slot-1 view of unit 0x394000 (with the harness probes): the sample
// reset, the sampling of the two fixed actor records, the heading between the
// reference positions, the view update and its disabling. The units it calls
// are the test's recording stand-ins; the actor records are fixtures.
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

constexpr u32 kReset = 0x3967C8, kSample = 0x3967E0, kHeading = 0x396930, kUpdate = 0x396970, kDisable = 0x396CF8;
constexpr u32 kState = 0x8BC6E8, kToggle = kState, kSnap = kState + 4, kPitch = kState + 0xC,
              kOffset = kState + 0x14, kTarget = kState + 0x18, kDistance = kState + 0x1C,
              kBase = kState + 0x20, kLast = kState + 0x28, kCount = kState + 0x2C, kSamples = kState + 0x30;
constexpr u32 kFocal = 0x4333D4;

u32 g(const game_records::Global& w) { return kGp + static_cast<u32>(w.gp); }

Spans view_writes() {
  return {{kState, 0x50}, {rf::kAddress, 0x20}, {g(gl::view_enable), 4}, {g(gl::blend_enable), 4}};
}

class SlotOneView : public Fixture {
 protected:
  static harness::Outcome run_at(u32 routine, std::function<void(EeContext&)> init) {
    return harness::checked_run(routine, setup(init, view_writes(), {{ram(kState), 0x50}, {ram(rf::kAddress), 0x20}}));
  }
};

TEST_F(SlotOneView, ResetAndDisable) {
  const harness::Outcome r = run_at(kReset, [](EeContext&) {
    wr32(kLast, 5);
    wr32(kCount, 6);
  });
  EXPECT_EQ(rd32(kLast), 0xFFFFFFFFu);
  EXPECT_EQ(rd32(kCount), 0xFFFFFFFFu);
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
  const i64 answers[] = {3, 3, 3, 3, 3, -1, -7, 0, 1, 1, 1, 1, 2};
  const bool sampled[] = {true, false, false, false, true, true, true, false, false, false, true, false, false};
  const i32 counts[] = {0, 1, 2, 3, 4, 0, 0, 1, 2, 3, 4, 5, 6};
  u32 n = 0;
  for (const i64 answer : answers) {
    SCOPED_TRACE(testing::Message() << "call " << n);
    const i32 y = static_cast<i32>(100 + n);
    const harness::Outcome o = run_at(kSample, [answer, y, last, count](EeContext& c) {
      wr32(kLast, last);
      wr32(kCount, count);
      place_actor(0, 11, y, 13, y + 1);         // the first y is lower
      place_actor(1, -21, y, -23, y - 5);       // the second y is lower
      wr32(rf::kAddress + rf::b.at(1), 0xDEAD);  // marks a pass without sampling
      wr32(rf::kAddress + rf::a.at(1), 0xDEAD);
      standins().answers[0x38C188] = {static_cast<u64>(answer)};
      c.gpr[a0].lo = 0xC0;
    });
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
      EXPECT_EQ(static_cast<i32>(rd32(kSamples + 16 + 4)), y - 5);
      EXPECT_EQ(static_cast<i32>(rd32(kSamples + 8)), 13);
    } else {
      EXPECT_EQ(rd32(rf::kAddress + rf::a.at(1)), 0xDEADu);
      EXPECT_EQ(rd32(rf::kAddress + rf::b.at(1)), 0xDEADu);
    }
    if (answer == -1) {
      EXPECT_EQ(o.cycles, 101u);
    }
    last = rd32(kLast);
    count = rd32(kCount);
    ++n;
  }
}

TEST_F(SlotOneView, EqualHeightsStoreThatHeight) {
  run_at(kSample, [](EeContext&) {
    place_actor(0, 1, 50, 2, 50);
    place_actor(1, 3, -8, 4, -8);
    standins().answers[0x38C188] = {sx(0xFFFFFFFFu)};
  });
  EXPECT_EQ(rd32(rf::kAddress + rf::a.at(1)), 50u);
  EXPECT_EQ(static_cast<i32>(rd32(rf::kAddress + rf::b.at(1))), -8);
}

TEST_F(SlotOneView, HeadingBetweenTheReferencePositions) {
  const harness::Outcome o = run_at(kHeading, [](EeContext&) {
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
  EXPECT_EQ(o.ctx.gpr[v0].lo, sx(0xFFFFF123u << 6));
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.cycles, 15u);
}

// ---- the view update ------------------------------------------------------------------------------

TEST_F(SlotOneView, UpdateSmoothsHeadingAndDistance) {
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
      wr32(g(gl::blend_enable), 1);
      wr32(kToggle, sc->toggle);
      wr32(kSnap, 1);
      wr32(kPitch, 0x77);
      wr32(kBase, 0x10000);
      wr32(kOffset, static_cast<u32>(sc->offset));
      wr32(kTarget, static_cast<u32>(sc->target));
      wr32(kDistance, static_cast<u32>(sc->distance));
      wr32(kFocal, static_cast<u32>(sc->scale));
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
    if (framed) want.insert(want.begin() + 1, 0x38FD90);
    EXPECT_EQ(targets, want);
    if (framed) {
      const auto& f = standins().calls[1].args;
      const std::array<u64, 8> args = {0xD0, 0xD1, 0x77, sx(static_cast<u32>(0x10000 + k.offset)), 0, 1,
                                       sx(static_cast<u32>(k.distance)), 1};
      EXPECT_EQ(f, args);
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

TEST_F(SlotOneView, TheEntrySweepEndsFromEveryEntry) {
  const auto init = [](EeContext& c) {
    wr32(g(gl::view_enable), 1);
    wr32(kToggle, 0);
    // The sampling loop's registers: the block's upper half, actor 0, its
    // sample and reference position, the stride.
    c.gpr[s0].lo = 0x8C0000;
    c.gpr[s2].lo = ac::fixed(0);
    c.gpr[s3].lo = kSamples;
    c.gpr[s4].lo = rf::kAddress;
    c.gpr[s5].lo = ac::kStride;
  };
  EXPECT_TRUE(sweep({{kReset, 0x396AAC}, {kDisable, 0x396D00}}, 11, init, view_writes(), 0x90));
}

}  // namespace
