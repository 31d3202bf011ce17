// The second half of the easing loop of 0x3E38F0 and its epilogue, entered
// at 0x3E4000 and 0x3E4018 with the registers the loop's first half (unit
// 0x3E0000, a recording stub here) hands over. Every run is in the three
// modes.
#include <gtest/gtest.h>

#include <bit>

#include "tests/generated/common/unit_test.h"

namespace {

using namespace unit_test;

constexpr u32 kSp = 0x1F0000, kGp = 0x680000;
constexpr u32 kRecord = 0x1FC4A40, kVelocities = 0x1FC4A6C, kPositions = 0x1FC4A64, kTargets = 0x1FC4A50;
constexpr u32 kLoopHead = 0x3E3FA8;

u32 f(float x) { return std::bit_cast<u32>(x); }

struct Pass {
  u32 entry;
  bool below;   // the condition at 0x3E4000: the velocity below 0
  u32 axis;
  float d, v, new_v;  // new_v: f0 at 0x3E4018
  i16 mode, flags;
  u32 target;
  float position;
  // Expected:
  float velocity, moved;
  i16 flags_after;
  u32 cycles;
};

class Tail : public EveryUnitTest<kSp, kGp> {
 protected:
  void SetUp() override {
    EveryUnitTest::SetUp();
    std::memset(ram(kRecord), 0xA5, 0x40);
    // The frame's saved registers, each its own value, ra the run's end.
    for (u32 k = 0; k < 10; ++k) wr64(kSp + 0xE0 + 16 * k, 0x1111000000000000ull * (k + 1) + k);
    wr64(kSp + 0x170, 0x1000);
    for (u32 k = 0; k < 10; ++k) wr32(kSp + 0x180 + 8 * k, f(100.0f + static_cast<float>(k)));
  }
  static harness::Setup setup(const Pass& p) {
    return {.init = from_marked(kSp, kGp,
                                [p](EeContext& c) {
                                  c.gpr[s4].lo = kRecord;
                                  c.gpr[s1].lo = p.axis;
                                  c.gpr[a0].lo = 4 * p.axis;
                                  c.gpr[a1].lo = kVelocities;
                                  c.gpr[a2].lo = kPositions;
                                  c.gpr[fp].lo = kPositions;
                                  c.gpr[a3].lo = kTargets;
                                  c.gpr[t0].lo = 3;
                                  c.gpr[t1].lo = 2;
                                  c.gpr[t2].lo = 1;
                                  c.gpr[v0].lo = kVelocities + 4 * p.axis;
                                  c.fpr[0] = f(p.new_v);
                                  c.fpr[1] = f(p.d);
                                  c.fpr[2] = f(p.v);
                                  c.fpr[3] = 0;
                                  c.fpr[4] = f(4.0f);
                                  c.fpr[26] = f(0.5f);
                                  c.fcr31 = p.below ? (1u << 23) : 0;
                                  wr16(kRecord + 4, static_cast<u16>(p.mode));
                                  wr16(kRecord + 0x34, static_cast<u16>(p.flags));
                                  wr32(kTargets + 4 * p.axis, p.target);
                                  wr32(kPositions + 4 * p.axis, f(p.position));
                                  wr32(kVelocities + 4 * p.axis, 0xDEADBEEF);
                                }),
            .writes = {{kRecord, 0x40}},
            .frame = 0x1D0};
  }
};

TEST_F(Tail, EachPassStoresTheVelocitySettlesAndMoves) {
  const Pass cases[] = {
      // v + step x 4 (-3 + 2), far from the target; mode 2 with both flags: the snap.
      {0x3E4000, false, 0, 10.0f, -3.0f, 0, 2, 3, 0x80000000u, 7.0f, -1.0f, -2147483648.0f, 3, 27},
      // v + step; mode 2 with one flag: position + velocity.
      {0x3E4000, true, 0, 10.0f, -3.0f, 0, 2, 1, 5, 7.0f, -2.5f, 4.5f, 1, 25},
      // Both below the step: the velocity stops, bit 1 joins bit 0, and then the snap.
      {0x3E4018, false, 1, -0.25f, 0, -0.3125f, 2, 1, 0xFFFFFFF6u, 7.0f, 0.0f, -10.0f, 3, 54},
      // The same with the flags' top bit set: 0x8003 is not 3, so no snap.
      {0x3E4018, false, 1, -0.25f, 0, -0.3125f, 2, static_cast<i16>(0x8001), 0xFFFFFFF6u, 7.0f, 0.0f, 7.0f,
       static_cast<i16>(0x8003), 54},
      // The distance below the step, the velocity not: it moves.
      {0x3E4018, false, 0, 0.25f, 0, -0.5f, 1, 0, 5, 7.0f, -0.5f, 6.5f, 0, 25},
      // A distance of exactly the step does not settle.
      {0x3E4018, false, 0, -0.5f, 0, 0.125f, 3, 0, 5, 7.0f, 0.125f, 7.125f, 0, 19},
  };
  for (const Pass& p : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << p.entry << " axis " << p.axis << " d " << p.d);
    SetUp();
    const harness::Outcome o = harness::checked_run(p.entry, setup(p));
    EXPECT_EQ(rd32(kVelocities + 4 * p.axis), f(p.velocity));
    EXPECT_EQ(rd32(kPositions + 4 * p.axis), f(p.moved));
    EXPECT_EQ(static_cast<i16>(rd16(kRecord + 0x34)), p.flags_after);
    if (p.flags_after != p.flags) {
      EXPECT_EQ(o.ctx.gpr[t3].lo, sx(static_cast<u32>(static_cast<i32>(p.flags_after))))
          << "t3: the flags as a signed halfword with the bit";
    }
    EXPECT_EQ(rd16(kRecord + 4), static_cast<u16>(p.mode));
    EXPECT_EQ(rd32(kPositions + 4 * (1 - p.axis)), 0xA5A5A5A5u) << "the other axis untouched";
    EXPECT_EQ(rd32(kVelocities + 4 * (1 - p.axis)), 0xA5A5A5A5u);
    if (p.axis == 0) {
      EXPECT_EQ(o.ctx.gpr[s1].lo, 1u);
      EXPECT_EQ(call_targets(o), (std::vector<u32>{kLoopHead})) << "back to the loop head for axis 1";
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    } else {
      EXPECT_TRUE(o.calls.empty());
    }
    EXPECT_EQ(o.cycles, p.cycles);
  }
}

TEST_F(Tail, AfterAxisOneTheEpilogueRestoresEverySavedRegister) {
  const Pass p{0x3E4018, false, 1, 10.0f, 0, 1.0f, 0, 0, 0, 2.0f, 1.0f, 3.0f, 0, 6 + 4 + 4 + 5 + 22};
  const harness::Outcome o = harness::checked_run(p.entry, setup(p));
  const u32 saved[] = {s0, s1, s2, s3, s4, s5, s6, s7, fp};
  for (u32 k = 0; k < 9; ++k) EXPECT_EQ(o.ctx.gpr[saved[k]].lo, 0x1111000000000000ull * (k + 1) + k) << k;
  EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
  for (u32 k = 0; k < 10; ++k) EXPECT_EQ(o.ctx.fpr[20 + k], f(100.0f + static_cast<float>(k))) << 20 + k;
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp + 0x1D0);
  EXPECT_EQ(o.cycles, p.cycles);
  EXPECT_TRUE(o.calls.empty());
}

}  // namespace
