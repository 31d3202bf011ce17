// The overlay routine 0x3E38F0 up to where it leaves the unit: with unit
// 0x3E4000 a recording stub, the jump into the easing loop's second half is
// seen with the registers it hands over and the frame still allocated (the
// continuation restores and releases it).
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "tests/generated/common/services_test.h"

namespace {

using namespace services_test;

constexpr u32 kOverlay = 0x3E38F0, kUp = 0x3E4000, kStore = 0x3E4018;
constexpr u32 kR = 0x1FC4A40;
constexpr u32 kFcrC = 1u << 23;

class Handover : public Fixture<0x3E0000, 0x3E4000> {};

struct Case {
  float x, vx, step, factor;
  i32 tx;
  u32 target;
  float d, new_v;  // f1 and, at 0x3E4018, f0
  bool below;      // the condition at 0x3E4000
};

harness::Setup setup(i16 mode, const Case& k) {
  return {.init = from_marked(kSp, kGp,
                              [mode, k](EeContext&) {
                                std::memset(ram(kR), 0x5A, 0x40);
                                wrf(kGp - 0x789C, k.step);
                                wrf(kGp - 0x7864, k.factor);
                                wr16(kR + 4, static_cast<u16>(mode));
                                wr32(kR + 0x10, static_cast<u32>(k.tx));
                                wrf(kR + 0x24, k.x);
                                wrf(kR + 0x2C, k.vx);
                              }),
          .memory = {{ram(kR), 0x40}}};
}

TEST_F(Handover, TheJumpCarriesTheStatedRegistersAndTheFrame) {
  const Case cases[] = {
      // d >= 0: the condition is "v below 0".
      {10.0f, -1.0f, 0.5f, 3.0f, 100, kUp, 90.0f, 0, true},
      {10.0f, 0.0f, 0.5f, 3.0f, 10, kUp, 0.0f, 0, false},
      {10.0f, 2.0f, 0.5f, 3.0f, 100, kUp, 90.0f, 0, false},
      // d < 0: v - step while v is above 0, else v - step x factor.
      {10.0f, 4.0f, 0.5f, 3.0f, -20, kStore, -30.0f, 3.5f, false},
      {10.0f, -4.0f, 0.5f, 3.0f, -20, kStore, -30.0f, -5.5f, false},
      {10.0f, 0.0f, 0.5f, 3.0f, -20, kStore, -30.0f, -1.5f, false},
      // The console's compare: -0.0 and a zero exponent count as zero, so no
      // sign of v is seen there (the host's compare would see one).
      {10.0f, -0.0f, 0.5f, 3.0f, 100, kUp, 90.0f, 0, false},
      {10.0f, std::bit_cast<float>(0x80000001u), 0.5f, 3.0f, 100, kUp, 90.0f, 0, false},
      {10.0f, std::bit_cast<float>(0x00000001u), 0.5f, 3.0f, -20, kStore, -30.0f, -1.5f, false},
      {10.0f, -0.0f, 0.5f, 3.0f, -20, kStore, -30.0f, -1.5f, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "target " << k.tx << " v " << k.vx);
    SetUp();
    const harness::Outcome o = harness::checked_run(kOverlay, setup(5, k));
    ASSERT_EQ(call_targets(o), (std::vector<u32>{k.target}));
    const EeContext& c = o.ctx;
    EXPECT_EQ(c.gpr[sp].lo, kSp - 0x1D0) << "the frame is still allocated";
    EXPECT_EQ(c.gpr[a0].lo, 0u);
    EXPECT_EQ(c.gpr[a1].lo, 0x1FC4A6Cu);
    EXPECT_EQ(c.gpr[a2].lo, 0x1FC4A64u);
    EXPECT_EQ(c.gpr[fp].lo, 0x1FC4A64u);
    EXPECT_EQ(c.gpr[a3].lo, 0x1FC4A50u);
    EXPECT_EQ(c.gpr[t0].lo, 3u);
    EXPECT_EQ(c.gpr[t1].lo, 2u);
    EXPECT_EQ(c.gpr[t2].lo, 1u);
    EXPECT_EQ(c.gpr[s1].lo, 0u);
    EXPECT_EQ(c.gpr[s4].lo, kR);
    EXPECT_EQ(c.gpr[v0].lo, 0x1FC4A6Cu);
    EXPECT_EQ(c.fpr[1], bits(k.d));
    EXPECT_EQ(c.fpr[2], bits(k.vx));
    EXPECT_EQ(c.fpr[3], 0u);
    EXPECT_EQ(c.fpr[4], bits(k.factor));
    EXPECT_EQ(c.fpr[26], bits(k.step));
    if (k.target == kStore) {
      EXPECT_EQ(c.fpr[0], bits(k.new_v));
    } else {
      EXPECT_EQ((c.fcr31 & kFcrC) != 0, k.below);
    }
    // The saved registers, each at its slot, still the marks.
    const u32 saved[] = {s0, s1, s2, s3, s4, s5, s6, s7, fp, ra};
    for (u32 i = 0; i < 10; ++i) {
      const u64 want = i == 9 ? 0x1000 : harness::register_mark(saved[i]);
      EXPECT_EQ(rd64(kSp - 0x1D0 + 0xE0 + 16 * i), want) << "slot of register " << saved[i];
    }
    for (u32 f = 20; f <= 29; ++f) {
      if (f != 26) {
        EXPECT_EQ(rd32(kSp - 0x1D0 + 0x180 + 8 * (f - 20)), o.ctx.fpr[f]) << f;
      }
    }
    // Nothing of the record written before the continuation.
    for (u32 b = 0; b < 0x40; ++b) {
      const bool fixture = (b >= 4 && b <= 5) || (b >= 0x10 && b <= 0x13) || (b >= 0x24 && b <= 0x27) ||
                           (b >= 0x2C && b <= 0x2F);
      if (!fixture) {
        EXPECT_EQ(ram(kR)[b], 0x5A) << b;
      }
    }
    EXPECT_EQ(o.cycles, 28 + 6 + 12 + 11 + (k.target == kUp ? 2u : 7u));
  }
}

}  // namespace
