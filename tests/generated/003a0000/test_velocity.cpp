// Direction angles, velocity from angles and the side-entry test of unit
// 0x3A0000 (with the harness probes). The game's sine, cosine and arc
// tangent are a stand-in answering with the host's; speeds are powers of
// two so that every product is exact on the console and the host alike.
// The fallback divisor at gp-0x7E84 and the side records are game data:
// fixtures.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/generated/common/effect_test.h"
#include "tests/generated/003a0000/host_trig.h"
#include "tests/support/capture_stderr.h"

HOST_TRIG_UNIT_00404000

namespace {

using namespace effect_test;
using host_trig::kAtan2, host_trig::kCos, host_trig::kSin;
using L = kit::UnitInfo<0x3A0000>;

constexpr u32 kAngles = 0x3A3438, kPlanar = 0x3A34C8, kVelocity = 0x3A3518, kSideTest = 0x3A3588, kEnd = 0x3A35C8;
constexpr u32 kDirection = 0x250000, kOut = 0x250100, kRecord = 0x250200;
constexpr u32 kFallback = kGp - 0x7E84;
constexpr u32 kSides[] = {0x879640, 0x884EE0};
constexpr u32 kEntries[] = {0x260000, 0x260100};
constexpr float kMark = -77.0f;  // in every velocity word a routine leaves alone

class Velocity : public UnitTest<0x3A0000, 0x404000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
};

harness::Setup record_setup(float pitch, float yaw, float speed) {
  return {.init = unit_test::from_marked(kSp, kGp,
                                         [=](EeContext& c) {
                                           c.gpr[a0].lo = kRecord;
                                           c.fpr[12] = bits(speed);
                                           wrf(kRecord + 0x70, pitch);
                                           wrf(kRecord + 0x74, yaw);
                                           for (u32 k = 0; k < 3; ++k) wrf(kRecord + 0x80 + 4 * k, kMark);
                                         }),
          .memory = {{ram(kRecord), 0x90}},
          .writes = {{kRecord + 0x80, 12}}};
}

// The yaw from atan2(x, z); the pitch from atan2(y, h) with h = | |x| / sin(yaw) |,
// the sine replaced by gp-0x7E84 when it is zero (and the condition bit
// then set).
TEST_F(Velocity, DirectionGivesPitchAndYaw) {
  const struct {
    const char* what;
    float x, y, z;
    bool zero_sine;
  } cases[] = {
      {"x 3, z 4", 3.0f, 2.0f, 4.0f, false},
      {"negative x", -3.0f, 2.0f, 4.0f, false},
      {"x 0, z > 0: the fallback", 0.0f, 5.0f, 4.0f, true},
      {"x 0, z < 0", 0.0f, -5.0f, -4.0f, false},
      {"downward", 1.0f, -6.0f, -1.0f, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s{.init = unit_test::from_marked(kSp, kGp,
                                                          [&k](EeContext& c) {
                                                            c.gpr[a0].lo = kDirection;
                                                            c.gpr[a1].lo = kOut;
                                                            wrf(kDirection, k.x);
                                                            wrf(kDirection + 4, k.y);
                                                            wrf(kDirection + 8, k.z);
                                                            wrf(kFallback, 2.0f);
                                                          }),
                           .memory = {{ram(kOut), 8}},
                           .writes = {{kOut, 8}}};
    const harness::Outcome o = harness::checked_run(kAngles, s);
    const float yaw = std::atan2(k.x, k.z);
    const float sine = k.zero_sine ? 2.0f : std::sin(yaw);
    const float h = std::fabs(std::fabs(k.x) / sine);
    EXPECT_EQ(rdf(kOut + 4), yaw);
    EXPECT_EQ(rdf(kOut), std::atan2(k.y, h));
    EXPECT_GE(h, 0.0f);
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kAtan2, kSin, kAtan2}));
    EXPECT_EQ(o.calls[2].f12, bits(k.y));
    EXPECT_EQ(o.calls[2].f13, bits(h));
    EXPECT_EQ((o.ctx.fcr31 >> 23) & 1u, k.zero_sine ? 1u : 0u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, t8, t9, at,
                                                 sp, gp, ra}));
  }
}

// x = sin(yaw) x speed, z = cos(yaw) x speed; y left alone.
TEST_F(Velocity, PlanarVelocityFromTheYaw) {
  for (const float yaw : {0.0f, 0.5f, -2.0f, 1.5707964f}) {
    SCOPED_TRACE(yaw);
    const harness::Outcome o = harness::checked_run(kPlanar, record_setup(9.0f, yaw, 4.0f));
    EXPECT_EQ(rdf(kRecord + 0x80), std::sin(yaw) * 4.0f);
    EXPECT_EQ(rdf(kRecord + 0x84), kMark);
    EXPECT_EQ(rdf(kRecord + 0x88), std::cos(yaw) * 4.0f);
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kSin, kCos}));
    EXPECT_EQ(o.calls[0].f12, bits(yaw));
    // 6, the call's 2, 2 and 2, 5 and the return 2.
    EXPECT_EQ(o.cycles, 6u + 2 + 2 + 2 + 5 + 2);
  }
}

// y = sin(pitch) x speed, h = cos(pitch) x speed, x = sin(yaw) x h,
// z = cos(yaw) x h: pitch 0 gives y = 0 and h the full speed.
TEST_F(Velocity, VelocityFromPitchAndYaw) {
  const struct {
    float pitch, yaw;
    bool exact_x, exact_z;  // h x sin(yaw), h x cos(yaw) exact on both sides
  } cases[] = {{0.0f, 0.75f, true, true},
               {0.0f, -1.0f, true, true},
               {0.6f, 0.0f, true, true},
               {-1.1f, 1.5707964f, true, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.pitch);
    const harness::Outcome o = harness::checked_run(kVelocity, record_setup(k.pitch, k.yaw, 8.0f));
    const float h = std::cos(k.pitch) * 8.0f;
    EXPECT_EQ(rdf(kRecord + 0x84), std::sin(k.pitch) * 8.0f);
    if (k.exact_x) {
      EXPECT_EQ(rdf(kRecord + 0x80), std::sin(k.yaw) * h);
    }
    if (k.exact_z) {
      EXPECT_EQ(rdf(kRecord + 0x88), std::cos(k.yaw) * h);
    }
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kSin, kCos, kSin, kCos}));
    EXPECT_EQ(o.calls[0].f12, bits(k.pitch));
    EXPECT_EQ(o.calls[2].f12, bits(k.yaw));
    // 7, the calls' 2, 2 and 2, 1 and 2, 2 and 2, 6 and the return 2.
    EXPECT_EQ(o.cycles, 7u + 2 + 2 + 2 + 1 + 2 + 2 + 2 + 6 + 2);
  }
}

// 1 unless the side's entry has the id a1 (the whole register against the
// byte) and the side's s16 level reaches the entry's threshold byte.
TEST_F(Velocity, SideEntryTest) {
  const struct {
    const char* what;
    u32 a0, a1;
    u8 id;
    i16 level;
    u8 threshold;
    u32 result;
    u64 cycles;  // 8, 2 and the return 2; or 8, 2, 2 and the return 2
  } cases[] = {
      {"side 0, another id", 0, 6, 5, 9, 3, 1, 12},     {"side 0, level below", 0, 5, 5, 2, 3, 1, 14},
      {"side 0, level reached", 0, 5, 5, 3, 3, 0, 14},  {"side 1", 1, 5, 5, 4, 3, 0, 14},
      {"a0 = 2 is side 0", 2, 5, 5, 2, 3, 1, 14},       {"a1 = 0x100", 0, 0x100, 0, 9, 3, 1, 12},
      {"a negative level", 0, 5, 5, -1, 0, 1, 14},      {"threshold 255", 0, 5, 5, 200, 255, 1, 14},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s{.init = unit_test::from_marked([&k](EeContext& c) {
                             c.gpr[a0].lo = k.a0;
                             c.gpr[a1].lo = k.a1;
                             c.gpr[a1].hi = 0;
                             // The tested side holds the case; the other one an id and level that answer otherwise.
                             for (u32 i = 0; i < 2; ++i) {
                               const bool tested = i == (k.a0 & 1);
                               wr32(kSides[i] + 0xC0, kEntries[i]);
                               wr16(kSides[i] + 0xC4, static_cast<u16>(tested ? k.level : 99));
                               *ram(kEntries[i] + 0x28) = tested ? k.id : 0x77;
                               *ram(kEntries[i] + 0x2C) = k.threshold;
                             }
                           })};
    const harness::Outcome o = harness::checked_run(kSideTest, s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.result);
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, ra}));
  }
}

TEST_F(Velocity, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  const std::vector<u32> mine = harness::entries_in<L>({{kAngles, kEnd}});
  ASSERT_EQ(mine.size() - 1, 13u);
  EXPECT_EQ(mine[1], 231u);
  harness::Setup s = record_setup(0.5f, 0.25f, 2.0f);
  s.init = [base = s.init](EeContext& c) {
    base(c);
    c.gpr[s0].lo = harness::sweep_address() < kPlanar ? kDirection : kRecord;
    c.gpr[s1].lo = kOut;
    c.gpr[a1].lo = kOut;
    for (const u32 side : kSides) wr32(side + 0xC0, kEntries[0]);
  };
  s.writes.push_back({kOut, 8});
  s.max_dispatches = 1000;
  s.frame = 0x40;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
