// The camera's end, the ball and pin physics, the room, the fixed spheres,
// the frame's update and the draw matrices of unit 0x3EC000 over the
// real rotations and multiply-add of unit 0x3E8000 and the vector helpers
// and angle wrap of unit 0x348000. The test stands in for unit 0x404000: the
// cosine, sine, arc sine, arc cosine, two-argument arc tangent and remainder
// answer with the host's C library, and every call is recorded; and for unit
// 0x3D0000, whose model drawer records the matrices it is handed. The
// gp-relative floats, the sine coefficients, the base matrices, the sample
// points, radii, weights, the byte table, the room's floats and the sphere
// table are game data: fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "generated/helpers/fpu.h"
#include "generated/units/003ec000/u_003ec000_physics.h"
#include "tests/generated/003e8000/bowling_fixture.h"
#include "tests/generated/common/halting_run.h"
#include "tests/generated/common/host_trig.h"
#include "tests/generated/common/stub_calls.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {
u32 fbits(float f) { return std::bit_cast<u32>(f); }
float fval(u32 b) { return std::bit_cast<float>(b); }
}  // namespace

HOST_TRIG_STAND_IN()

// Unit 0x3D0000: the model drawer 0x3D10D0 records its call and the 64 bytes
// of the matrix it is handed.
std::vector<std::array<u32, 16>>& drawn_matrices() {
  static std::vector<std::array<u32, 16>> m;
  return m;
}
void unit_003d0000(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x3D0000>;
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  if (target == 0x3D10D0) {
    std::array<u32, 16> m{};
    for (u32 i = 0; i < 16; ++i) m[i] = guest_ram::rd32(static_cast<u32>(c.gpr[5].lo) + 4 * i);
    drawn_matrices().push_back(m);
  }
  harness::stub_enter(c, target, d);
}
HARNESS_UNIT_STEP(003d0000)

namespace {

using namespace unit_test;

constexpr u32 kGp = 0x300000, kSp = 0x1F0000;
constexpr u32 kCamera = 0x1FC51B0, kBall = 0x1FC51E0, kBodies = 0x1FC5260, kBase = 0x1FC61A0;
constexpr u32 kSamples = 0x46BC20, kRadius = 0x523570, kWeight = 0x523580, kBytes = 0x5237B0;
constexpr u32 kWords = 0x415808, kCue = 0x374CD8;
constexpr u32 kCos = 0x407640, kSin = 0x407728, kAsin = 0x407A28, kAtan2 = 0x407B28, kFmod = 0x407C50;
constexpr u32 kOne = 0x3F800000, kPi = 0x40490FDB, kTwoPi = 0x40C90FDB;

u32 add(u32 a, u32 b) { return fpu_add(a, b); }
u32 sub(u32 a, u32 b) { return fpu_sub(a, b); }
u32 mul(u32 a, u32 b) { return fpu_mul(a, b); }
u32 neg(u32 a) { return a ^ 0x80000000u; }
u32 hsin(u32 a) { return fbits(std::sin(fval(a))); }
u32 hcos(u32 a) { return fbits(std::cos(fval(a))); }
u32 hasin(u32 a) { return fbits(std::asin(std::clamp(fval(a), -1.0f, 1.0f))); }
u32 hatan2(u32 y, u32 x) { return fbits(std::atan2(fval(y), fval(x))); }
// The console's compares: sign-magnitude keys, exponent 0 as zero.
i32 key(u32 x) {
  if ((x & 0x7F800000u) == 0) x &= 0x80000000u;
  const i32 m = static_cast<i32>(x & 0x7FFFFFFFu);
  return (x & 0x80000000u) ? -m : m;
}
bool lt(u32 a, u32 b) { return key(a) < key(b); }

void wrf(u32 a, float f) { wr32(a, fbits(f)); }
float rdf(u32 a) { return fval(rd32(a)); }
void wr_quad(u32 a, float x, float y, float z, float w) {
  wrf(a, x);
  wrf(a + 4, y);
  wrf(a + 8, z);
  wrf(a + 12, w);
}

using bowling_fixture::kTaylor;

// The wrap windows of the angle routines: (-pi, pi] by 2 pi.
void put_wrap(u32 hi) {
  wr32(kGp - hi, kPi);
  wr32(kGp - hi + 4, kTwoPi);
  wr32(kGp - hi + 8, kPi | 0x80000000u);
  wr32(kGp - hi + 12, kTwoPi);
}

// The records the routines write, and the output quads of a case.
const harness::Spans kRecords = {{kCamera, 0x30}, {kBall, 0x80}, {kBodies, 0xF00}, {kWords, 0x20}, {kGp - 0x6020, 4},
                                 {0x100000, 0x20}};

class BowlingPhysics : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    std::memset(ram(kGp - 0x8000), 0, 0x8000);
    std::memset(ram(0x1FC5000), 0, 0x1400);
    std::memset(ram(kWords), 0, 0x20);
    bowling_fixture::put_sine(kGp);  // the VU0 sine's coefficients and offset
    // The angle wrap of 0x34A570: the remainder by 2 pi, then one turn into (-pi, pi].
    wr32(kGp - 0x7930, kTwoPi);
    wr32(kGp - 0x792C, kPi);
    wr32(kGp - 0x7928, kPi | 0x80000000u);
    // The base matrix: the identity.
    for (u32 r = 0; r < 4; ++r) wr_quad(kBase + 16 * r, r == 0, r == 1, r == 2, r == 3);
    wrf(kGp - 0x76BC, 0.75f);
    wrf(kGp - 0x76B8, 0.25f);
    wrf(kGp - 0x76B4, 651.8986f);  // 4096 / 2 pi
    put_wrap(0x76B0);
    put_wrap(0x76A0);
    put_wrap(0x7690);
    wrf(kGp - 0x7680, 12.5f);    // fall per step
    wrf(kGp - 0x767C, 1.25f);    // vertical speed gained per step
    wrf(kGp - 0x7678, 6.0f);     // bounce kept from this speed on
    wrf(kGp - 0x7674, -0.375f);  // bounce factor
    wrf(kGp - 0x7670, 2000.0f);  // field's z origin
    wrf(kGp - 0x766C, 8000.0f);  // field's z scale
  }
  static harness::Setup at(std::function<void(EeContext&)> init, u32 frame = 0) {
    return {.init = from_marked(kSp, kGp, std::move(init)), .writes = kRecords, .frame = frame};
  }
};

// ---- the camera's end ------------------------------------------------------------------

// The base matrix turned by pitch and yaw as 0x3E9120 leaves it in vf4-vf7.
struct Rows {
  u32 r[4][4];
};
Rows turned(float pitch, float yaw) {
  const harness::Outcome o = harness::checked_run(0x3E9120, {.init = from_marked(kSp, kGp, [=](EeContext& c) {
                                                              wr_quad(0x100000, pitch, yaw, 0, 0);
                                                              wr_quad(0x100010, 0, 0, 0, 0);
                                                              c.gpr[a0].lo = kBase;
                                                              c.gpr[a1].lo = 0x100000;
                                                              c.gpr[a2].lo = 0x100010;
                                                            })});
  Rows m{};
  for (u32 r = 0; r < 4; ++r)
    for (u32 l = 0; l < 4; ++l) m.r[r][l] = o.ctx.vu0.vf[4 + r][l];
  return m;
}

// The side record the camera cases read: kind +0x2A, index +0x28, S at +0x590.
constexpr u32 kSide = 0x879640;

struct CameraCase {
  const char* what;
  i16 kind, index;
  u8 byte;
  bool blend;
};

// The frame the routine head made: s0-s3, ra (0x1000), f20-f22 in their slots.
void head_frame(EeContext& c) {
  const u32 s = static_cast<u32>(c.gpr[sp].lo);
  for (u32 i = 0; i < 4; ++i) {
    wr32(s + 0x20 + 0x10 * i, 0x5000 + i);
    wr32(s + 0x24 + 0x10 * i, 0x77000000 + i);
  }
  wr32(s + 0x60, 0x1000);
  wr32(s + 0x64, 0);
  wr32(s + 0x70, 0x3FA00000);
  wr32(s + 0x78, 0x3FB00000);
  wr32(s + 0x80, 0x3FC00000);
}

TEST_F(BowlingPhysics, CameraBlendsOrAveragesTheTargetByKindThenWritesTheEyeAndAngleWords) {
  const CameraCase cases[] = {
      {"kind 6", 6, 3, 0, true},
      {"kind 15, byte 6", 15, -2, 6, true},
      {"kind 15, byte 5", 15, -2, 5, false},
      {"kind 14", 14, -2, 6, false},
      {"kind -6", -6, 0, 6, false},
  };
  for (const CameraCase& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s = at(
        [&k](EeContext& c) {
          wr_quad(kCamera, 120.5f, -310.25f, 2400.75f, 1.0f);
          wr_quad(kCamera + 0x10, 0.5f, -0.25f, 1.5f, 0.125f);
          wrf(kCamera + 0x20, 500.0f);
          wr32(kCamera + 0x24, 3);
          wr32(kSide + 0x28, static_cast<u16>(k.index) | (static_cast<u32>(static_cast<u16>(k.kind)) << 16));
          wrf(kSide + 0x590, 64.125f);
          wrf(kSide + 0x594, -80.5f);
          wrf(kSide + 0x598, 1800.25f);
          for (int i = -4; i < 4; ++i) ram(kBytes + i)[0] = 9;
          ram(kBytes + k.index)[0] = k.byte;
          c.gpr[a1].lo = 0x1FC0000;
          c.gpr[a3].lo = kSide;
          head_frame(c);
        },
        0x90);
    const harness::OwnCycles own = harness::own_cycles(0x3EC010, 0x3EC000, 0x3EC200, s);
    const harness::Outcome o = harness::checked_run(0x3EC010, s);
    ASSERT_TRUE(o.finished);
    const u32 tx = fbits(120.5f), ty = fbits(-310.25f), tz = fbits(2400.75f);
    const u32 sx_ = fbits(64.125f), sy = fbits(-80.5f), sz = fbits(1800.25f);
    const u32 ka = fbits(0.75f), kb = fbits(0.25f), half = 0x3F000000, k500 = 0x43FA0000;
    u32 x, y, z;
    if (k.blend) {
      x = add(mul(tx, ka), mul(sx_, kb));
      y = sub(mul(ty, ka), mul(add(sy, k500), kb));
      z = sub(mul(tz, ka), mul(sz, kb));
    } else {
      x = mul(add(tx, sx_), half);
      y = mul(sub(sub(ty, sy), k500), half);
      z = mul(sub(tz, sz), half);
    }
    EXPECT_EQ(rd32(kCamera), x);
    EXPECT_EQ(rd32(kCamera + 4), y);
    EXPECT_EQ(rd32(kCamera + 8), z);
    EXPECT_EQ(rd32(kCamera + 0xC), kOne);
    // E = M (0, 0, -distance, 0) + target: the turned forward row times -d.
    const Rows m = turned(0.5f, -0.25f);
    const u32 t[3] = {x, y, z};
    for (u32 i = 0; i < 3; ++i)
      EXPECT_EQ(static_cast<i32>(rd32(kWords + 0x14 + 4 * i)),
                fpu_cvt_w(add(mul(m.r[2][i], fbits(-500.0f)), t[i])))
          << i;
    // The angles scaled, truncated and negated.
    EXPECT_EQ(static_cast<i32>(rd32(kWords)), -325);      // 0.5 x 651.9
    EXPECT_EQ(static_cast<i32>(rd32(kWords + 4)), 162);   // -0.25 x 651.9
    EXPECT_EQ(static_cast<i32>(rd32(kWords + 8)), -977);  // 1.5 x 651.9
    EXPECT_EQ(rd32(kWords + 0xC), 0u);
    EXPECT_EQ(rd32(kWords + 0x10), 0u);
    // The head's frame restored.
    EXPECT_EQ(o.ctx.gpr[sp].lo, u64{kSp} + 0x90);
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(o.ctx.gpr[s0 + i].lo, 0x7700000000005000ull + i + (u64{i} << 32));
    EXPECT_EQ(o.ctx.fpr[20], 0x3FA00000u);
    EXPECT_EQ(o.ctx.fpr[21], 0x3FB00000u);
    EXPECT_EQ(o.ctx.fpr[22], 0x3FC00000u);
    // Blend: 5 + 22; average: 5 + 3 (+ 6 for kind 15) + 21; then 12, 30 and 25.
    const u64 head = k.blend ? (k.kind == 6 ? 5 + 22 : 5 + 3 + 6 + 22) : (k.kind == 15 ? 5 + 3 + 6 + 21 : 5 + 3 + 21);
    EXPECT_EQ(own.own, head + 12 + 30 + 25);
  }
}

TEST_F(BowlingPhysics, CameraEntryAfterTheLastCaseStoresDistancePitchAndZ) {
  const harness::Setup s = at(
      [](EeContext& c) {
        wr_quad(kCamera, 10.5f, -20.5f, 99.0f, 1.0f);
        wr_quad(kCamera + 0x10, 0.75f, 0.0f, 0.0f, 0.0f);
        c.gpr[v0].lo = kCamera;
        c.gpr[a1].lo = 0x1FC0000;
        c.fpr[1] = fbits(3000.5f);
        c.fpr[2] = fbits(250.0f);
        head_frame(c);
      },
      0x90);
  const harness::Outcome o = harness::checked_run(0x3EC000, s);
  ASSERT_TRUE(o.finished);
  EXPECT_EQ(rdf(kCamera + 0x20), 250.0f);
  EXPECT_EQ(rd32(kCamera + 0x10), 0u);
  EXPECT_EQ(rdf(kCamera + 8), 3000.5f);
  EXPECT_EQ(rdf(kCamera), 10.5f);
  // Pitch 0 now, yaw 0.
  const Rows m = turned(0.0f, 0.0f);
  const u32 t[3] = {fbits(10.5f), fbits(-20.5f), fbits(3000.5f)};
  for (u32 i = 0; i < 3; ++i)
    EXPECT_EQ(static_cast<i32>(rd32(kWords + 0x14 + 4 * i)), fpu_cvt_w(add(mul(m.r[2][i], fbits(-250.0f)), t[i])));
  EXPECT_EQ(static_cast<i32>(rd32(kWords + 0x1C)), 2750);
  EXPECT_EQ(rd32(kWords), 0u);
  EXPECT_EQ(harness::own_cycles(0x3EC000, 0x3EC000, 0x3EC200, s).own, 4u + 12 + 30 + 25);
}

// ---- hit timers and the impact cue -----------------------------------------------------

struct CueCase {
  const char* what;
  i16 timers[10];
  i16 flags[10];
  i16 countdown;
  u32 cue;        // 0: none
  i16 countdown_after;
};

TEST_F(BowlingPhysics, ImpactCueByTheSumOfTheTimersAndTheCountdown) {
  // A timer of 0 with its flag set becomes 5 (a new hit); flagged bodies
  // with running timers are reloaded to 5 but are not new.
  const CueCase cases[] = {
      {"no flag, timers running", {5, 5, 5, 0, 0, 0, 0, 0, 0, 0}, {}, 0, 0, 0},
      {"new hit, sum 4 too small", {0, 0, 0, 0, 0, 0, 0, 0, 0, -1}, {1}, 0, 0, 0},
      {"sum 5, A 0", {0}, {1}, 0, 0x10AE, 8},
      {"sum 5, A 1 (0 after its step)", {0}, {1}, 1, 0x10AE, 8},
      {"sum 5, A 2", {0}, {1}, 2, 0, 1},
      {"sum 14, A 0", {0, 5, 4}, {1}, 0, 0x10AE, 8},
      {"sum 15, A 7", {0, 5, 5}, {1}, 7, 0x10AD, 14},
      {"sum 15, A 8", {0, 5, 5}, {1}, 8, 0, 7},
      {"sum 29, A 0", {0, 5, 5, 5, 5, 4}, {1}, 0, 0x10AD, 14},
      {"sum 30, A 13", {0, 5, 5, 5, 5, 5}, {1}, 13, 0x10AC, 30},
      {"sum 30, A 14", {0, 5, 5, 5, 5, 5}, {1}, 14, 0, 13},
      {"sum 30, A 6", {0, 5, 5, 5, 5, 5}, {1}, 6, 0x10AC, 30},
      {"flag on a running timer only", {3, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {1}, 0, 0, 0},
      {"new hit at the last body", {5, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, -7}, 0, 0x10AE, 8},
      {"flag on a timer of 1 is not new", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {1}, 0, 0, 0},
      {"flag on a negative timer is not new", {-3, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {1}, 0, 0, 0},
      {"new hit, a negative sum", {0, 0, 0, 0, 0, 0, 0, 0, 0, -40}, {1}, 0, 0, 0},
      {"sum 5, A -2 is not running", {0}, {1}, -2, 0x10AE, 8},
      {"sum 15, A -32768 is below 7", {0, 5, 5}, {1}, -32768, 0x10AD, 14},
      {"sum 30, A -1 is below 13", {0, 5, 5, 5, 5, 5}, {1}, -1, 0x10AC, 30},
  };
  for (const CueCase& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(0x3EC200, at([&k](EeContext&) {
      for (u32 i = 0; i < 10; ++i) {
        const u32 b = kBodies + 0x180 * i;
        wr32(b + 0x178, 0xA5A50000 + i);
        wr32(b + 0x17C, static_cast<u16>(k.flags[i]) | (static_cast<u32>(static_cast<u16>(k.timers[i])) << 16));
      }
      wr32(kGp - 0x6020, static_cast<u16>(k.countdown) | (0x8003u << 16));  // B negative: kept
    }));
    const auto cues = stub_calls_to(o, kCue);
    if (k.cue) {
      ASSERT_EQ(cues.size(), 1u);
      EXPECT_EQ(cues[0].a[0], k.cue);
      EXPECT_EQ(cues[0].a[1], 0u);
    } else {
      EXPECT_TRUE(cues.empty());
    }
    EXPECT_EQ(static_cast<i16>(rd32(kGp - 0x6020)), k.countdown_after);
    EXPECT_EQ(rd32(kGp - 0x6020) >> 16, 0x8003u);
    for (u32 i = 0; i < 10; ++i) {
      const u32 b = kBodies + 0x180 * i;
      const i16 t = k.flags[i] ? 5 : k.timers[i];
      EXPECT_EQ(rd32(b + 0x178), 0xA5A50000 + i);
      EXPECT_EQ(rd32(b + 0x17C), static_cast<u32>(static_cast<u16>(t > 0 ? t - 1 : t)) << 16) << i;
    }
  }
}

TEST_F(BowlingPhysics, ImpactCueCountdownBAndCycles) {
  harness::Outcome o = harness::checked_run(0x3EC200, at([](EeContext&) { wr32(kGp - 0x6020, 0x00020000); }));  // A 0, B 2
  EXPECT_EQ(rd32(kGp - 0x6020), 0x00010000u);
  // Head 5, B's step 2 + 2, set-up 9; ten passes of 12 with no flag and a
  // zero timer; the no-hit test 2 and the return 4.
  EXPECT_EQ(o.cycles, 5u + 2 + 2 + 9 + 10 * (3 + 3 + 6) + 2 + 4);
  // One flagged body, sum 5, A 0: cue 0x10AE.
  const harness::OwnCycles own = harness::own_cycles(0x3EC200, 0x3EC200, 0x3EC320, at([](EeContext&) {
    wr32(kBodies + 0x17C, 1);
    wr32(kGp - 0x6020, 0);
  }));
  EXPECT_EQ(own.o.calls.size(), 1u);
  // B at 0 skips its store; the flagged pass 17; four tests, the cue 6, the
  // join 2 and the return 4.
  EXPECT_EQ(own.own, 5u + 2 + 9 + (3 + 3 + 3 + 2 + 6) + 9 * (3 + 3 + 6) + 2 + 2 + 2 + 2 + 6 + 2 + 4);
}

}  // namespace

namespace {

// ---- the four-angle wrap and the Euler update ------------------------------------------

u32 wrap_model(u32 v) {
  const u32 r = fbits(std::fmod(fval(v), fval(kTwoPi)));
  if (lt(kPi, r)) return sub(r, kTwoPi);
  if (lt(r, kPi | 0x80000000u)) return add(r, kTwoPi);
  return r;
}

TEST_F(BowlingPhysics, FourAnglesWrappedInOrder) {
  const float in[4] = {7.0f, -3.5f, 0.25f, -20.0f};
  const harness::Outcome o = harness::checked_run(0x3EC320, at([&in](EeContext& c) {
    for (u32 i = 0; i < 4; ++i) wrf(kBall + 0x50 + 4 * i, in[i]);
    wr32(kBall + 0x60, 0x12345678);
    c.gpr[a0].lo = kBall + 0x60;
    c.gpr[a1].lo = kBall + 0x50;
  }));
  const auto f = stub_calls_to(o, kFmod);
  ASSERT_EQ(f.size(), 4u);
  for (u32 i = 0; i < 4; ++i) {
    EXPECT_EQ(f[i].f12, fbits(in[i]));
    EXPECT_EQ(rd32(kBall + 0x60 + 4 * i), wrap_model(fbits(in[i]))) << i;
    EXPECT_EQ(rd32(kBall + 0x50 + 4 * i), fbits(in[i]));
  }
  EXPECT_EQ(rd32(kBall + 0x70), 0u);
  EXPECT_EQ(harness::own_cycles(0x3EC320, 0x3EC320, 0x3EC388, at([](EeContext& c) {
              c.gpr[a0].lo = kBall + 0x60;
              c.gpr[a1].lo = kBall + 0x50;
            })).own,
            10u + 4 * (5 + 5) + 6);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, a1, gp, sp, ra}));
}

// The scalar chain of the update, step by step with the host's trigonometry,
// and the forward row of the turned matrix in double precision.
struct Euler {
  u32 x, y, w;  // A after the update, w before its last add
  bool corrected;
  u32 a, b, pq, h, q;
  double vx, vz;
};

Euler euler_model(const u32 (&A)[4], const u32 (&D)[3]) {
  Euler m{};
  u32 L[4];
  for (int i = 0; i < 4; ++i) L[i] = wrap_model(A[i]);
  m.y = add(A[1], D[1]);
  const u32 c = hcos(L[1]);
  u32 s = fpu_sqrt(sub(kOne, mul(c, c)));
  if (lt(L[1], 0)) s = neg(s);
  const u32 a = sub(mul(hsin(D[0]), c), mul(hsin(D[2]), s));
  const u32 b = add(mul(hsin(D[2]), c), mul(hsin(D[0]), s));
  m.a = a;
  m.b = b;
  u32 x = add(A[0], hasin(a));
  const u32 e = wrap_model(x);  // the window is the same: (-pi, pi]
  const u32 c2 = hcos(L[0]);
  u32 s2 = fpu_sqrt(sub(kOne, mul(c2, c2)));
  if (lt(L[0], 0)) s2 = neg(s2);
  const u32 p = mul(s2, b), q = mul(c2, b);
  u32 hv = add(L[0], hasin(a));
  m.h = lt(kPi, hv) ? sub(hv, kTwoPi) : lt(hv, kPi | 0x80000000u) ? add(hv, kTwoPi) : hv;
  m.q = q;
  m.pq = mul(p, q);
  x = add(x, hasin(m.pq));
  m.x = x;
  double k = 0;
  m.corrected = key(c2) != 0 && key(b) != 0;
  if (m.corrected) {
    const u32 kk = !lt(m.h, 0) ? neg(hatan2(q, hsin(m.h))) : hatan2(q, neg(hsin(m.h)));
    m.y = add(m.y, kk);
    k = fval(kk);
  }
  // The forward row (row 2) through the four turns.
  auto wrapd = [](u32 v) { return fval(v); };
  double r[3] = {0, 0, 1};
  auto rot_x = [&](double t) {
    const double y = std::cos(t) * r[1] - std::sin(t) * r[2], z = std::sin(t) * r[1] + std::cos(t) * r[2];
    r[1] = y;
    r[2] = z;
  };
  rot_x(wrapd(lt(kPi, e) ? sub(e, kTwoPi) : e));
  const double g = std::asin(fval(b));
  {
    const double xx = std::cos(g) * r[0] - std::sin(g) * r[1], yy = std::sin(g) * r[0] + std::cos(g) * r[1];
    r[0] = xx;
    r[1] = yy;
  }
  if (m.corrected) {
    const double t = -k;
    const double xx = std::sin(t) * r[2] + std::cos(t) * r[0], zz = std::cos(t) * r[2] - std::sin(t) * r[0];
    r[0] = xx;
    r[2] = zz;
  }
  rot_x(-fval(wrap_model(x)));
  m.vx = r[0];
  m.vz = r[2];
  m.w = A[3];
  return m;
}

struct EulerCase {
  const char* what;
  float A[4], D[3];
};

TEST_F(BowlingPhysics, EulerUpdateFollowsTheScalarChainAndTheTurnedForwardRow) {
  const EulerCase cases[] = {
      {"rolling, both signs", {0.3f, -0.8f, 0.1f, 1.25f}, {0.05f, 0.02f, -0.04f}},
      {"negative pitch", {-0.6f, 2.9f, 0.0f, -0.5f}, {-0.07f, -0.03f, 0.06f}},
      {"past pi", {3.1f, -3.1f, 0.0f, 0.0f}, {0.09f, 0.5f, 0.01f}},
      {"b = 0: no correction", {0.4f, 0.0f, 0.0f, 2.0f}, {0.0f, 0.1f, 0.0f}},
      {"c2 = 0: no correction", {1.5707964f, 0.2f, 0.0f, 0.0f}, {0.03f, 0.0f, 0.02f}},
  };
  for (const EulerCase& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    u32 A[4], D[3];
    for (int i = 0; i < 4; ++i) A[i] = fbits(k.A[i]);
    for (int i = 0; i < 3; ++i) D[i] = fbits(k.D[i]);
    const harness::Setup s = at([&A, &D](EeContext& c) {
      for (int i = 0; i < 4; ++i) wr32(kBall + 0x50 + 4 * i, A[i]);
      for (int i = 0; i < 3; ++i) wr32(kBall + 0x60 + 4 * i, D[i]);
      wr32(kBall + 0x6C, 0x7F7F7F7F);
      c.gpr[a0].lo = kBall + 0x50;
      c.gpr[a1].lo = kBall + 0x60;
      for (u32 l = 0; l < 3; ++l) c.vu0.vf[0][l] = 0;
      c.vu0.vf[0][3] = kOne;
    });
    const harness::Outcome o = harness::checked_run(0x3EC388, s);
    const Euler m = euler_model(A, D);
    EXPECT_EQ(rd32(kBall + 0x50), m.x);
    EXPECT_EQ(rd32(kBall + 0x54), m.y);
    EXPECT_EQ(rd32(kBall + 0x58), A[2]);
    EXPECT_EQ(rd32(kBall + 0x6C), 0x7F7F7F7Fu);
    const auto sines = stub_calls_to(o, kSin), asins = stub_calls_to(o, kAsin), atans = stub_calls_to(o, kAtan2);
    ASSERT_GE(sines.size(), 4u);
    EXPECT_EQ(sines[0].f12, D[0]);
    EXPECT_EQ(sines[1].f12, D[2]);
    EXPECT_EQ(sines[2].f12, D[2]);
    EXPECT_EQ(sines[3].f12, D[0]);
    ASSERT_EQ(asins.size(), 4u);
    EXPECT_EQ(asins[0].f12, m.a);
    EXPECT_EQ(asins[1].f12, m.b);
    EXPECT_EQ(asins[2].f12, m.a);
    EXPECT_EQ(asins[3].f12, m.pq);
    ASSERT_EQ(sines.size(), m.corrected ? 5u : 4u);
    ASSERT_EQ(atans.size(), m.corrected ? 2u : 1u);
    if (m.corrected) {
      EXPECT_EQ(sines[4].f12, m.h);
      EXPECT_EQ(atans[0].f12, m.q);
    }
    const auto& last = atans.back();
    // The VU0 sine of angles near 0 is good to about 1e-3 (its cosine is a root).
    EXPECT_NEAR(fval(last.f12), m.vx, 3e-3);
    EXPECT_NEAR(fval(last.f13), m.vz, 3e-3);
    EXPECT_EQ(rd32(kBall + 0x5C), add(A[3], hatan2(last.f12, last.f13)));
    EXPECT_EQ(stub_calls_to(o, kCos).size(), 2u);
  }
}

TEST_F(BowlingPhysics, EulerUpdateWithAZeroForwardXAndZLeavesW) {
  // With A = 0 and D = 0 the turned forward row stays (0, 0, 1) only if the
  // VU0 sine of 0 is exact; set the row's x and z to zero by the base matrix.
  for (u32 r = 0; r < 4; ++r) wr_quad(kBase + 16 * r, 0, 0, 0, 0);
  const harness::Outcome o = harness::checked_run(0x3EC388, at([](EeContext& c) {
    wr_quad(kBall + 0x50, 0.0f, 0.0f, 0.0f, 0.75f);
    c.gpr[a0].lo = kBall + 0x50;
    c.gpr[a1].lo = kBall + 0x60;
  }));
  EXPECT_TRUE(stub_calls_to(o, kAtan2).empty());
  EXPECT_EQ(rdf(kBall + 0x5C), 0.75f);
  EXPECT_EQ(rd32(kBall + 0x50), 0u);
  EXPECT_EQ(rd32(kBall + 0x54), 0u);
}

// A forward row with x zero and z not (a y and z too small for the sines'
// product to leave anything in x): the angle still asked of atan2.
TEST_F(BowlingPhysics, EulerUpdateWithAZeroForwardXAndANonZeroZAsksTheAngle) {
  for (u32 r = 0; r < 4; ++r) wr_quad(kBase + 16 * r, 0, 0, 0, 0);
  wr_quad(kBase + 0x20, 0.0f, 1.0e-33f, 1.0e-33f, 0.0f);
  const harness::Outcome o = harness::checked_run(0x3EC388, at([](EeContext& c) {
    wr_quad(kBall + 0x50, 0.0f, 0.0f, 0.0f, 0.75f);
    c.gpr[a0].lo = kBall + 0x50;
    c.gpr[a1].lo = kBall + 0x60;
  }));
  const auto atans = stub_calls_to(o, kAtan2);
  ASSERT_EQ(atans.size(), 1u);
  EXPECT_EQ(key(atans[0].f12), 0);
  EXPECT_NE(key(atans[0].f13), 0);
  EXPECT_EQ(rd32(kBall + 0x5C), add(fbits(0.75f), hatan2(atans[0].f12, atans[0].f13)));
  EXPECT_EQ(rd32(kBall + 0x50), 0u);
  EXPECT_EQ(rd32(kBall + 0x54), 0u);
}

}  // namespace

namespace {

// ---- the rest of the game data, and bodies -------------------------------------------

const float kR[4] = {40.0f, 50.0f, 60.0f, 45.0f};   // sphere radii
const float kW[4] = {1.5f, 2.0f, 3.0f, 4.0f};       // sphere weights
const float kPoints[5][3] = {{0, -300, 0}, {0, -200, 0}, {0, -110, 0}, {0, -45, 0}, {0, -20, 0}};

void put_contact_data() {
  for (u32 i = 0; i < 4; ++i) {
    wrf(kRadius + 4 * i, kR[i]);
    wrf(kWeight + 4 * i, kW[i]);
  }
  for (u32 i = 0; i < 5; ++i) wr_quad(kSamples + 16 * i, kPoints[i][0], kPoints[i][1], kPoints[i][2], 1.0f);
  const struct {
    u32 off;
    float v;
  } k[] = {
      {0x7668, 45.0f},  {0x7664, 3.0f},   {0x7660, 0.9f},   {0x765C, 0.00001f}, {0x7658, 3600.0f},
      {0x7654, 0.5f},   {0x7650, 0.25f},  {0x764C, 0.1f},   {0x7648, 0.6f},    {0x7644, 0.2f},
      {0x7640, 0.05f},  {0x763C, 0.5f},   {0x7638, 2.0f},   {0x7634, 1.0f},    {0x7630, 0.7f},
      {0x762C, 0.3f},   {0x7628, 0.2f},   {0x7624, 0.7f},   {0x7620, 2500.0f}, {0x761C, 2.0f},
      {0x7618, 1.0f},   {0x7614, 0.5f},   {0x7610, 1.0f},   {0x760C, -0.3f},   {0x7608, 0.4f},
      {0x7604, 1.0f},   {0x7600, -0.8f},  {0x75FC, 1.0f},   {0x75F8, -0.8f},   {0x75F4, 0.02f},
      {0x75F0, 0.3f},   {0x75EC, -0.3f},  {0x75E8, 0.05f},  {0x75E4, 0.5f},    {0x75E0, 1.0f},
      {0x75DC, 0.5f},   {0x75D8, 1.0f},   {0x75D4, 5000.0f}, {0x75D0, 500.0f},  {0x75CC, 0.0f},
      {0x75C8, -1000.0f}, {0x75C4, 4000.0f}, {0x75C0, 20000.0f}, {0x75BC, 0.5f}, {0x75B8, -500.0f},
      {0x75B4, 10.0f},  {0x75B0, 6000.0f}, {0x75AC, 20000.0f}, {0x75A8, 0.5f},
  };
  for (const auto& e : k) wrf(kGp - e.off, e.v);
}

// The same set-up with the stores limited to the body P.
harness::Setup one_body(harness::Setup s) {
  s.writes = {{kBodies + 0x180 * 3, 0x180}};
  return s;
}

class BowlingContact : public BowlingPhysics {
 protected:
  void SetUp() override {
    BowlingPhysics::SetUp();
    put_contact_data();
  }
};

// ---- the swept-sphere test --------------------------------------------------------------

struct SweepCase {
  const char* what;
  float d[3], c[3], r, limit;
  enum { kLimit, kZero, kHit } result;
  u64 cycles;
};

// t by the stated order under the console's rules.
u32 sweep_model(const float (&d)[3], const float (&c)[3], float r) {
  const u32 cx = fbits(c[0]), cy = fbits(c[1]), cz = fbits(c[2]), dx = fbits(d[0]), dy = fbits(d[1]), dz = fbits(d[2]);
  const u32 n = add(add(mul(cx, cx), mul(cy, cy)), mul(cz, cz));
  const u32 k = sub(n, mul(fbits(r), fbits(r)));
  const u32 m = add(add(mul(dx, dx), mul(dy, dy)), mul(dz, dz));
  const u32 b = add(add(mul(dx, cx), mul(dy, cy)), mul(dz, cz));
  const u32 q = sub(mul(b, b), mul(m, k));
  EeContext c1{};
  fpu_div(c1, 0, sub(neg(b), fpu_sqrt(q)), m);
  return c1.fpr[0];
}

TEST_F(BowlingContact, SweptSphereFractionTheLimitAndTheInsideStart) {
  // Cycles: 12 to the n test, 1 + 2 the shared exit; 5 the k test and 2 the
  // 0.0 return; 11 the m test, 8 the b test, 6 the q test, 7 the t test, then
  // 2 for either return.
  const SweepCase cases[] = {
      {"n = 0", {1, 2, 3}, {0, 0, 0}, 10, 1.0f, SweepCase::kLimit, 12 + 1 + 2},
      {"-0 offset", {1, 2, 3}, {-0.0f, 0, -0.0f}, 10, 1.0f, SweepCase::kLimit, 12 + 1 + 2},
      {"inside, moving away", {100, 0, 0}, {5, 0, 0}, 10, 1.0f, SweepCase::kZero, 12 + 5 + 2},
      {"touching (k = 0)", {-100, 0, 0}, {10, 0, 0}, 10, 1.0f, SweepCase::kZero, 12 + 5 + 2},
      {"m = 0", {0, 0, 0}, {50, 0, 0}, 10, 1.0f, SweepCase::kLimit, 12 + 5 + 11 + 2},
      {"b > 0: moving away", {10, 0, 0}, {50, 0, 0}, 10, 1.0f, SweepCase::kLimit, 12 + 5 + 11 + 8 + 2},
      {"b = 0: passing by", {0, 10, 0}, {50, 0, 0}, 10, 1.0f, SweepCase::kLimit, 12 + 5 + 11 + 8 + 2},
      {"miss", {-100, 90, 0}, {50, 0, 0}, 10, 1.0f, SweepCase::kLimit, 12 + 5 + 11 + 8 + 6 + 2},
      {"hit beyond the limit", {-30, 0, 0}, {50, 0, 0}, 10, 1.0f, SweepCase::kLimit, 12 + 5 + 11 + 8 + 6 + 7 + 2},
      {"hit at the limit", {-40, 0, 0}, {50, 0, 0}, 10, 1.0f, SweepCase::kLimit, 12 + 5 + 11 + 8 + 6 + 7 + 2},
      {"hit", {-80, 3, 2.5f}, {50, -4, 1}, 12.5f, 1.0f, SweepCase::kHit, 12 + 5 + 11 + 8 + 6 + 7 + 2},
      {"hit before a smaller limit", {-210, 35, -12}, {130, -20, 40}, 55, 0.75f, SweepCase::kHit,
       12 + 5 + 11 + 8 + 6 + 7 + 2},
  };
  for (const SweepCase& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s = at([&k](EeContext& c) {
      wr_quad(0x100000, k.d[0], k.d[1], k.d[2], 7.0f);
      wr_quad(0x100010, k.c[0], k.c[1], k.c[2], -7.0f);
      c.gpr[a0].lo = 0x100000;
      c.gpr[a1].lo = 0x100010;
      c.fpr[12] = fbits(k.r);
      c.fpr[13] = fbits(k.limit);
    });
    const harness::Outcome o = harness::checked_run(0x3EDB98, s);
    EXPECT_TRUE(o.stores.empty());
    EXPECT_EQ(o.cycles, k.cycles);
    if (k.result == SweepCase::kLimit) {
      EXPECT_EQ(o.ctx.fpr[0], fbits(k.limit));
    }
    if (k.result == SweepCase::kZero) {
      EXPECT_EQ(o.ctx.fpr[0], 0u);
    }
    if (k.result == SweepCase::kHit) {
      EXPECT_EQ(o.ctx.fpr[0], sweep_model(k.d, k.c, k.r));
      // The host's double precision on the same formula: within a few ulps.
      double n = 0, m = 0, b = 0;
      for (int i = 0; i < 3; ++i) {
        n += double{k.c[i]} * k.c[i];
        m += double{k.d[i]} * k.d[i];
        b += double{k.d[i]} * k.c[i];
      }
      const double t = (-b - std::sqrt(b * b - m * (n - double{k.r} * k.r))) / m;
      EXPECT_NEAR(fval(o.ctx.fpr[0]), t, 8 * std::abs(t) * 1.2e-7);
      EXPECT_LT(fval(o.ctx.fpr[0]), k.limit);
    }
  }
}

// ---- the impulse ----------------------------------------------------------------------

constexpr u32 kP = kBodies + 0x180 * 3;  // a body in the middle of the table

void fill_body(u32 p, u32 seed) {
  for (u32 off = 0; off < 0x180; off += 4) wrf(p + off, static_cast<float>(static_cast<i32>((off * 7 + seed) % 97) - 40) * 0.5f);
}

struct Impulse {
  u32 v[4], w[3];
};

// L = J ((J.r)^2 / (n m)), v = v0 + L k1, w += r x ((J - L) k2), under the
// console's rules (the four-lane VU0 steps as single operations per lane).
Impulse impulse_model(u32 p, const float (&j)[4], const float (&x)[4]) {
  Impulse o{};
  u32 J[4], r[4], L[4];
  for (int i = 0; i < 4; ++i) {
    J[i] = fbits(j[i]);
    r[i] = sub(fbits(x[i]), rd32(p + 4 * i));
  }
  const u32 n = add(add(mul(J[0], J[0]), mul(J[1], J[1])), mul(J[2], J[2]));
  const u32 m = add(add(mul(r[0], r[0]), mul(r[1], r[1])), mul(r[2], r[2]));
  if (key(m) == 0) {
    for (int i = 0; i < 4; ++i) L[i] = J[i];
  } else {
    const u32 dot = add(add(mul(J[0], r[0]), mul(J[1], r[1])), mul(J[2], r[2]));
    EeContext c1{};
    fpu_div(c1, 0, mul(dot, dot), mul(n, m));
    for (int i = 0; i < 4; ++i) L[i] = mul(J[i], c1.fpr[0]);
  }
  for (int i = 0; i < 4; ++i) o.v[i] = add(rd32(p + 0x30 + 4 * i), mul(L[i], rd32(kGp - 0x7660)));
  for (int i = 0; i < 4; ++i) L[i] = mul(sub(J[i], L[i]), rd32(kGp - 0x765C));
  const u32 d1 = sub(mul(r[1], L[2]), mul(r[2], L[1])), d2 = sub(mul(r[2], L[0]), mul(r[0], L[2])),
            d3 = sub(mul(r[0], L[1]), mul(r[1], L[0]));
  o.w[0] = add(rd32(p + 0x50), d1);
  o.w[1] = add(rd32(p + 0x54), d2);
  o.w[2] = add(rd32(p + 0x58), d3);
  return o;
}

TEST_F(BowlingContact, ImpulseSplitsIntoVelocityAndSpin) {
  const struct {
    const char* what;
    float j[4], x[4];
  } cases[] = {
      {"off centre", {3.5f, -12.25f, 7.0f, 0.0f}, {30.0f, -150.0f, 12.0f, 1.0f}},
      {"negative push", {-20.0f, 4.0f, -0.75f, 0.0f}, {-40.5f, 80.0f, 6.25f, 1.0f}},
      {"at the position: all to the velocity", {5.0f, -6.0f, 7.0f, 0.0f}, {0, 0, 0, 0}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const bool centred = k.x[0] == 0 && k.x[3] == 0;
    auto init = [&k, centred](EeContext& c) {
      fill_body(kP, 11);
      if (centred) std::memcpy(ram(0x100010), ram(kP), 16);
      else wr_quad(0x100010, k.x[0], k.x[1], k.x[2], k.x[3]);
      wr_quad(0x100000, k.j[0], k.j[1], k.j[2], k.j[3]);
      c.gpr[a0].lo = kP;
      c.gpr[a1].lo = 0x100000;
      c.gpr[a2].lo = 0x100010;
    };
    EeContext dummy{};
    init(dummy);
    float x[4];
    for (int i = 0; i < 4; ++i) x[i] = rdf(0x100010 + 4 * i);
    const Impulse m = impulse_model(kP, k.j, x);
    std::vector<u8> before(ram(kP), ram(kP) + 0x180);
    const harness::Outcome o = harness::checked_run(0x3ECDE8, at(init));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(rd32(kP + 0x10 + 4 * i), m.v[i]) << i;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(rd32(kP + 0x50 + 4 * i), m.w[i]) << i;
    // Nothing else of the record changes.
    for (u32 off = 0; off < 0x180; ++off) {
      if ((off < 0x10 || off >= 0x20) && (off < 0x50 || off >= 0x5C)) {
        EXPECT_EQ(ram(kP)[off], before[off]) << off;
      }
    }
    if (centred) {
      // J - L = 0: the spin gains only zeros.
      for (int i = 0; i < 3; ++i) EXPECT_EQ(rd32(kP + 0x50 + 4 * i), add(u32{before[0x50 + 4 * i]} | u32{before[0x51 + 4 * i]} << 8 | u32{before[0x52 + 4 * i]} << 16 | u32{before[0x53 + 4 * i]} << 24, 0));
    } else {
      // The host's double precision on the same split, to a few ulps of each term.
      double J[3], r[3], n = 0, mm = 0, dot = 0;
      for (int i = 0; i < 3; ++i) {
        J[i] = k.j[i];
        r[i] = double{x[i]} - rdf(kP + 4 * i);
        n += J[i] * J[i];
        mm += r[i] * r[i];
        dot += J[i] * r[i];
      }
      const double f = dot * dot / (n * mm);
      for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(rdf(kP + 0x10 + 4 * i), rdf(kP + 0x30 + 4 * i) + J[i] * f * 0.9, 1e-4) << i;
    }
  }
}

TEST_F(BowlingContact, ZeroImpulseWritesNothing) {
  const harness::Outcome o = harness::checked_run(0x3ECDE8, at([](EeContext& c) {
    fill_body(kP, 5);
    wr_quad(0x100000, -0.0f, 0.0f, 0.0f, 9.0f);
    wr_quad(0x100010, 1, 2, 3, 4);
    c.gpr[a0].lo = kP;
    c.gpr[a1].lo = 0x100000;
    c.gpr[a2].lo = 0x100010;
  }));
  EXPECT_TRUE(o.calls.empty());
  for (const auto& st : o.stores) EXPECT_LT(st.addr, kSp) << "only the frame";
  // 17 to the n test, then the return 6.
  EXPECT_EQ(o.cycles, 19u + 6);
}

}  // namespace

namespace {

// ---- the side walls -------------------------------------------------------------------

struct WallCase {
  const char* what;
  float start[3], pos[3], vx;
  float x_after, vx_after;  // NAN: unchanged
  bool moved;
};

TEST_F(BowlingContact, SideWallsPushTheBallBackInsideTheirWindows) {
  const WallCase cases[] = {
      {"below the z threshold", {520, -100, 4990}, {480, -100, 4999}, -15, NAN, NAN, false},
      {"wall 1 crossed, moving out", {520, -100, 6000}, {480, -120, 6100}, -15, 500, 7.5f, true},
      {"wall 1 crossed, moving in", {520, -100, 6000}, {480, -120, 6100}, 4, 500, 4, true},
      {"wall 1 just reached (u = 0)", {520, -100, 6000}, {500, -100, 6000}, -2, 500, 1, true},
      {"wall 1, y at the window's top", {520, 0, 6000}, {480, 0, 6000}, -15, NAN, NAN, false},
      {"wall 1, y at the window's bottom", {520, -1000, 6000}, {480, -1000, 6000}, -15, NAN, NAN, false},
      {"wall 1, y just above the window's bottom", {520, -999, 6000}, {480, -999, 6000}, -15, 500, 7.5f, true},
      {"wall 1 not reached (u > 0)", {520, -100, 6000}, {510, -100, 6000}, -15, NAN, NAN, false},
      {"wall 1, z at the window's end", {520, -100, 20000}, {480, -100, 20000}, -15, NAN, NAN, false},
      {"not crossed: started inside", {490, -100, 6000}, {480, -100, 6000}, -15, NAN, NAN, false},
      {"wall 2 crossed", {-520, -100, 6500}, {-480, -110, 6510}, 12, -500, -6, true},
      {"wall 2, y within h of 0", {-520, 9, 6500}, {-480, 9, 6500}, 12, -500, -6, true},
      {"wall 2, y at 0 + h", {-520, 10, 6500}, {-480, 10, 6500}, 12, NAN, NAN, false},
      {"wall 2, y at -1176 - h", {-520, -1186, 6500}, {-480, -1186, 6500}, 12, NAN, NAN, false},
      {"wall 2, z at its window's start less h", {-520, -100, 5990}, {-480, -100, 5990}, 12, NAN, NAN, false},
      {"wall 2, z just inside by h", {-520, -100, 5991}, {-480, -100, 5991}, 12, -500, -6, true},
      {"wall 2 crossed, moving back", {-520, -100, 6500}, {-480, -110, 6510}, -3, -500, -3, true},
      {"wall 2 not reached (u < 0)", {-520, -100, 6500}, {-510, -100, 6500}, 12, NAN, NAN, false},
      {"wall 2, z at its window's end plus h", {-520, -100, 20010}, {-480, -100, 20010}, 12, NAN, NAN, false},
      {"wall 2, z just inside its end plus h", {-520, -100, 20009}, {-480, -100, 20009}, 12, -500, -6, true},
  };
  for (const WallCase& k : cases) {
    SCOPED_TRACE(k.what);
    harness::Setup s = at([&k](EeContext& c) {
      std::memset(ram(kBall), 0, 0x80);
      wr_quad(kBall, k.pos[0], k.pos[1], k.pos[2], 1.0f);
      wr_quad(kBall + 0x30, k.start[0], k.start[1], k.start[2], 1.0f);
      wr_quad(kBall + 0x10, k.vx, 3.0f, 40.0f, 0.0f);
      wr_quad(kBall + 0x40, 1, 2, 3, 4);
      c.gpr[a0].lo = kBall;
    });
    // Only the ball's x, its speed in x and its step motion.
    s.writes = {{kBall, 4}, {kBall + 0x10, 4}, {kBall + 0x40, 0x10}};
    const harness::Outcome o = harness::checked_run(0x3EE2F8, s);
    if (!k.moved) {
      EXPECT_EQ(rdf(kBall), k.pos[0]);
      EXPECT_EQ(rdf(kBall + 0x10), k.vx);
      EXPECT_EQ(rdf(kBall + 0x40), 1.0f);
      EXPECT_TRUE(o.calls.empty());
      continue;
    }
    EXPECT_EQ(rdf(kBall), k.x_after);
    EXPECT_EQ(rdf(kBall + 0x10), k.vx_after);
    EXPECT_EQ(rdf(kBall + 0x14), 3.0f);
    // The step's motion renewed from the pushed position.
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(rd32(kBall + 0x40 + 4 * i), sub(rd32(kBall + 4 * i), rd32(kBall + 0x30 + 4 * i)));
  }
}

TEST_F(BowlingContact, SideWallsSecondEntryTakesTheThresholdInF1) {
  const harness::Setup s = at(
      [](EeContext& c) {
        wr_quad(kBall, 480, -100, 4500, 1.0f);
        wr_quad(kBall + 0x30, 520, -100, 4500, 1.0f);
        wr_quad(kBall + 0x10, -4, 0, 0, 0);
        c.gpr[a0].lo = kBall;
        c.fpr[1] = fbits(2000.0f);  // below the game's 5000
        const u32 s0_ = static_cast<u32>(c.gpr[sp].lo);
        wr32(s0_ + 0x30, 0x1000);
        wr32(s0_ + 0x34, 0);
      },
      0x70);
  const harness::Outcome o = harness::checked_run(0x3EE300, s);
  EXPECT_EQ(rdf(kBall), 500.0f);
  EXPECT_EQ(rdf(kBall + 0x10), 2.0f);
  EXPECT_EQ(o.ctx.gpr[sp].lo, u64{kSp} + 0x70);
  // Below the threshold: 2 to the entry, 10 to the z test, 10 to the return.
  const harness::Outcome low = harness::checked_run(0x3EE2F8, at([](EeContext& c) {
    wr_quad(kBall, 480, -100, 4999, 1.0f);
    c.gpr[a0].lo = kBall;
  }));
  EXPECT_EQ(low.cycles, 2u + 10 + 10);
}

// ---- the ball's step ------------------------------------------------------------------

struct BallCase {
  const char* what;
  float y, vx, vy, vz, z;
  u32 landed;
  u32 cue;  // 0: none
  float y_after, vy_after;
};

TEST_F(BowlingContact, BallStepFallsLandsWithItsCueAndIsHeldOnTheGround) {
  const BallCase cases[] = {
      {"airborne", -400, 50, 2, 300, 2000, 0, 0, -387.5f, 3.25f},
      {"exactly -150, slow landing: not held", -150, 100, 10, 200, 2000, 0, 0x10AA, -150, 10},
      {"below the ground, fast landing", -100, 200, 3, 200, 2000, 0, 0x10AB, -150, 0},
      {"h at 270: fast", -100, 162, 3, 216, 2000, 0, 0x10AB, -150, 0},
      {"landed, a bounce kept", -100, 50, 10, 300, 2000, 1, 0, -150, -3.75f},
      {"landed, a bounce at the threshold", -100, 50, 6, 300, 2000, 1, 0, -150, -2.25f},
  };
  for (const BallCase& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(0x3EC768, at([&k](EeContext& c) {
      std::memset(ram(kBall), 0, 0x80);
      wr_quad(kBall, 10.0f, k.y - k.vy, k.z - k.vz, 1.0f);
      wr_quad(kBall + 0x10, k.vx, k.vy, k.vz, 0.0f);
      wr32(kBall + 0x78, k.landed);
      wr32(kBall + 0x70, 0x5A5A5A5A);
      c.gpr[a0].lo = kBall;
    }));
    const auto cues = stub_calls_to(o, kCue);
    if (k.cue) {
      ASSERT_EQ(cues.size(), 1u);
      EXPECT_EQ(cues[0].a[0], k.cue);
      EXPECT_EQ(cues[0].a[1], 0u);
    } else {
      EXPECT_TRUE(cues.empty());
    }
    EXPECT_EQ(rd32(kBall + 0x78), k.landed || k.y >= -150 ? 1u : 0u);
    EXPECT_EQ(rd32(kBall + 0x70), 0x5A5A5A5Au);
    EXPECT_EQ(rdf(kBall + 0x04), k.y_after);
    EXPECT_EQ(rdf(kBall + 0x14), k.vy_after);
    // Start copies: the position before the move, the velocity after it.
    EXPECT_EQ(rdf(kBall + 0x34), k.y - k.vy);
    EXPECT_EQ(rdf(kBall + 0x40), k.vx);
    EXPECT_EQ(rdf(kBall + 0x44), k.vy);
    // No field at z = 2000 (f = 0): vz stays.
    EXPECT_EQ(rdf(kBall + 0x18), k.vz);
  }
}

TEST_F(BowlingContact, BallStepFieldPushKeepsTheSpeedOrIsUndoneBelow20) {
  const struct {
    const char* what;
    float vz, az;
    bool undone;
  } cases[] = {
      {"kept speed", 300.0f, 100.0f, false},
      {"pushed below 20: undone", 30.0f, -100.0f, true},
      {"pushed to just 20: kept", 100.0f, -320.0f, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(0x3EC768, at([&k](EeContext& c) {
      std::memset(ram(kBall), 0, 0x80);
      wr_quad(kBall, 10.0f, -400.0f, 6000.0f - k.vz, 1.0f);
      wr_quad(kBall + 0x10, 40.0f, 8.0f, k.vz, 0.0f);
      wr_quad(kBall + 0x20, 16.0f, 0.0f, k.az, 0.5f);
      c.gpr[a0].lo = kBall;
    }));
    (void)o;
    // z = 6000: f = ((6000 - 2000) / 8000)^2 = 0.25.
    const u32 f = 0x3E800000;
    const u32 v0_[4] = {fbits(40.0f), fbits(9.25f), fbits(k.vz), 0};  // vy after the fall step
    const u32 a_[4] = {fbits(16.0f), 0, fbits(k.az), fbits(0.5f)};
    u32 v1[4];
    for (int i = 0; i < 4; ++i) v1[i] = add(v0_[i], mul(a_[i], f));
    if (k.undone) {
      for (int i = 0; i < 4; ++i) EXPECT_EQ(rd32(kBall + 0x10 + 4 * i), v0_[i]) << i;
      continue;
    }
    const u32 ns = add(add(mul(v0_[0], v0_[0]), mul(v0_[1], v0_[1])), mul(v0_[2], v0_[2]));
    const u32 nn = add(add(mul(v1[0], v1[0]), mul(v1[1], v1[1])), mul(v1[2], v1[2]));
    EeContext q{};
    fpu_div(q, 0, ns, nn);
    const u32 sc = fpu_sqrt(q.fpr[0]);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(rd32(kBall + 0x10 + 4 * i), mul(v1[i], sc)) << i;
  }
}

// ---- the small wrappers -------------------------------------------------------------------

TEST_F(BowlingContact, WrappersMoveTheBallAndABodyByAFraction) {
  auto quads = [](EeContext& c) {
    for (u32 q = 0; q < 8; ++q) wr_quad(kBall + 16 * q, 1.5f * q + 0.25f, -3.0f * q - 1.0f, 100.0f + q, 0.5f * q);
    fill_body(kP, 3);
    c.gpr[a0].lo = kBall;
    c.fpr[12] = fbits(0.375f);
  };
  u32 ball[32], body[96];
  {
    EeContext d{};
    quads(d);
    for (u32 i = 0; i < 32; ++i) ball[i] = rd32(kBall + 4 * i);
    for (u32 i = 0; i < 96; ++i) body[i] = rd32(kP + 4 * i);
  }
  const u32 t = fbits(0.375f);
  harness::Outcome o = harness::checked_run(0x3EC970, at(quads));
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(rd32(kBall + 4 * i), add(ball[12 + i], mul(ball[16 + i], t))) << i;
  EXPECT_EQ(o.cycles, 3u + 8);  // its 3, the multiply-add's 8
  o = harness::checked_run(0x3EC980, at(quads));
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(rd32(kBall + 4 * i), add(ball[i], mul(ball[4 + i], t))) << i;
  o = harness::checked_run(0x3EC990, at(quads));
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(rd32(kBall + 0x40 + 4 * i), sub(ball[i], ball[12 + i])) << i;
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(rd32(kBall + 4 * i), ball[i]);
  // The body at fraction t: position and angles from the start fields.
  o = harness::checked_run(0x3ECA38, at([&](EeContext& c) {
    quads(c);
    c.gpr[a0].lo = kP;
  }));
  for (u32 i = 0; i < 4; ++i) {
    EXPECT_EQ(rd32(kP + 4 * i), add(body[8 + i], mul(body[12 + i], t))) << i;
    EXPECT_EQ(rd32(kP + 0x40 + 4 * i), add(body[24 + i], mul(body[28 + i], t))) << i;
  }
  for (u32 i = 4; i < 96; ++i) {
    if (i < 16 || i >= 20) {
      EXPECT_EQ(rd32(kP + 4 * i), body[i]) << i;
    }
  }
}

}  // namespace

namespace {

// ---- poses and derived points -----------------------------------------------------------

// The pose matrix of a body: the base matrix turned by its wrapped angles x
// and y, translated by its position (what 0x3E9120 leaves in vf4-vf7).
Rows pose_of(u32 p) {
  u32 ang[4], pos[4];
  for (u32 i = 0; i < 4; ++i) {
    ang[i] = wrap_model(rd32(p + 0x40 + 4 * i));
    pos[i] = rd32(p + 4 * i);
  }
  std::vector<u8> keep(ram(0x100000), ram(0x100000) + 0x20);
  const harness::Outcome o = harness::checked_run(0x3E9120, {.init = from_marked(kSp, kGp, [&](EeContext& c) {
                                                              for (u32 i = 0; i < 4; ++i) {
                                                                wr32(0x100000 + 4 * i, ang[i]);
                                                                wr32(0x100010 + 4 * i, pos[i]);
                                                              }
                                                              c.gpr[a0].lo = kBase;
                                                              c.gpr[a1].lo = 0x100000;
                                                              c.gpr[a2].lo = 0x100010;
                                                            })});
  std::memcpy(ram(0x100000), keep.data(), keep.size());
  Rows m{};
  for (u32 r = 0; r < 4; ++r)
    for (u32 l = 0; l < 4; ++l) m.r[r][l] = o.ctx.vu0.vf[4 + r][l];
  return m;
}

// M v: ACC = r0 v.x, += r1 v.y, += r2 v.z, result = ACC + r3 v.w.
u32 lane_of(const Rows& m, const u32 (&v)[4], u32 l) {
  u32 acc = mul(m.r[0][l], v[0]);
  acc = add(acc, mul(m.r[1][l], v[1]));
  acc = add(acc, mul(m.r[2][l], v[2]));
  return add(acc, mul(m.r[3][l], v[3]));
}

// Every derived point of the body at p follows from its pose and start fields.
void expect_derived(u32 p) {
  const Rows m = pose_of(p);
  for (u32 i = 0; i < 5; ++i) {
    u32 s[4];
    for (u32 l = 0; l < 4; ++l) s[l] = rd32(kSamples + 16 * i + 4 * l);
    const u32 cur = i < 4 ? 0x80 + 16 * i : 0x140, start = i < 4 ? 0xC0 + 16 * i : 0x150, disp = i < 4 ? 0x100 + 16 * i : 0x160;
    for (u32 l = 0; l < 4; ++l) {
      EXPECT_EQ(rd32(p + cur + 4 * l), lane_of(m, s, l)) << "point " << i << " lane " << l;
      EXPECT_EQ(rd32(p + disp + 4 * l), sub(rd32(p + cur + 4 * l), rd32(p + start + 4 * l))) << i << " " << l;
    }
  }
  for (u32 l = 0; l < 4; ++l) {
    EXPECT_EQ(rd32(p + 0x30 + 4 * l), sub(rd32(p + 4 * l), rd32(p + 0x20 + 4 * l)));
    EXPECT_EQ(rd32(p + 0x70 + 4 * l), sub(rd32(p + 0x40 + 4 * l), rd32(p + 0x60 + 4 * l)));
  }
}

// A standing pin: distinct values in every field, its pose given.
void pose_body(u32 p, float x, float y, float z, float ax, float ay, float vx = 2.5f, float vy = 0.0f, float vz = -7.0f) {
  fill_body(p, p >> 4);
  wr_quad(p, x, y, z, 1.0f);
  wr_quad(p + 0x10, vx, vy, vz, 0.0f);
  wr_quad(p + 0x40, ax, ay, 0.0f, 0.25f);
  wr_quad(p + 0x50, 0.0f, 0.0f, 0.0f, 0.0f);
  wr32(p + 0x170, 0x11110000);
  wr32(p + 0x174, 1);
  wr32(p + 0x178, 0x22220000);
  wr32(p + 0x17C, 0);
}

TEST_F(BowlingContact, BodyStepKeepsTheStartCopiesThenDerivesEveryPoint) {
  u32 before[96];
  auto init = [](EeContext& c) {
    pose_body(kP, 120.0f, -150.0f, 3000.0f, 0.1f, -0.2f);
    c.gpr[a0].lo = kP;
  };
  {
    EeContext d{};
    init(d);
    for (u32 i = 0; i < 96; ++i) before[i] = rd32(kP + 4 * i);
  }
  const harness::Outcome o = harness::checked_run(0x3EC9A0, at(init));
  ASSERT_TRUE(o.finished);
  for (u32 i = 0; i < 16; ++i) EXPECT_EQ(rd32(kP + 0xC0 + 4 * i), before[0x20 + i]) << "start centre word " << i;
  for (u32 i = 0; i < 4; ++i) {
    EXPECT_EQ(rd32(kP + 0x150 + 4 * i), before[0x50 + i]);
    EXPECT_EQ(rd32(kP + 0x20 + 4 * i), before[i]);
    EXPECT_EQ(rd32(kP + 0x60 + 4 * i), before[0x10 + i]);
    EXPECT_EQ(rd32(kP + 4 * i), add(before[i], before[4 + i]));
  }
  // No spin: the angles keep x, y and z.
  EXPECT_EQ(rdf(kP + 0x40), 0.1f);
  EXPECT_EQ(rdf(kP + 0x44), -0.2f);
  expect_derived(kP);
  for (u32 off = 0x170; off < 0x180; off += 4) EXPECT_EQ(rd32(kP + off), before[off / 4]);
}

TEST_F(BowlingContact, DerivedPointsOfATiltedBody) {
  const harness::Outcome o = harness::checked_run(0x3ECAD8, at([](EeContext& c) {
    pose_body(kP, -64.0f, -180.5f, 4100.25f, 1.2f, 2.9f);
    wr_quad(kP + 0x40, 4.0f, -3.5f, 0.0f, 0.25f);  // past pi both ways: wrapped first
    c.gpr[a0].lo = kP;
  }));
  ASSERT_TRUE(o.finished);
  expect_derived(kP);
  EXPECT_EQ(rdf(kP + 0x40), 4.0f);
  EXPECT_EQ(stub_calls_to(o, kFmod).size(), 4u);
  // Its own blocks: 14 + 6 + 4 + 6 to the calls, 4 into the loop, the loop
  // 4 x 15, the reference point and the return 21.
  EXPECT_EQ(harness::own_cycles(0x3ECAD8, 0x3ECAD8, 0x3ECBF0, at([](EeContext& c) {
              pose_body(kP, 1, 2, 3, 0, 0);
              c.gpr[a0].lo = kP;
            })).own,
            14u + 6 + 4 + 6 + 4 + 4 * 15 + 21);
}

// ---- sphere velocity and contact weight -----------------------------------------------------

TEST_F(BowlingContact, SphereVelocityAndContactWeightFollowTheirGrouping) {
  const u32 t = fbits(0.625f);
  for (u32 i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    auto init = [i](EeContext& c) {
      fill_body(kP, 29);
      c.gpr[a0].lo = 0x100000;
      c.gpr[a1].lo = kP;
      c.gpr[a2].lo = i;
      c.fpr[12] = fbits(0.625f);
    };
    EeContext d{};
    init(d);
    u32 O[4], Q[4];
    for (u32 l = 0; l < 4; ++l) {
      O[l] = sub(rd32(kP + 0xC0 + 4 * l), rd32(kP + 0x150 + 4 * l));
      Q[l] = sub(sub(rd32(kP + 0x80 + 4 * l), rd32(kP + 0x140 + 4 * l)), O[l]);
      O[l] = add(O[l], mul(Q[l], t));
    }
    const u32 w = fbits(kW[i]);
    const u32 dot = add(add(mul(O[0], rd32(kP + 0x30)), mul(O[1], rd32(kP + 0x34))), mul(O[2], rd32(kP + 0x38)));
    const u32 len = add(add(mul(O[0], O[0]), mul(O[1], O[1])), mul(O[2], O[2]));
    EeContext q{};
    fpu_div(q, 0, mul(dot, sub(fbits(45.0f), w)), mul(len, w));
    harness::Outcome o = harness::checked_run(0x3ECBF0, at(init));
    for (u32 l = 0; l < 4; ++l)
      EXPECT_EQ(rd32(0x100000 + 4 * l), add(rd32(kP + 0x100 + 16 * i + 4 * l), mul(O[l], q.fpr[0]))) << l;
    // The weight: (K - w) sqrt(y^2 / |O|^2) + w, with K = 3.
    o = harness::checked_run(0x3ECD00, at([&](EeContext& c) {
      init(c);
      c.gpr[a0].lo = kP;
      c.gpr[a1].lo = i;
      c.gpr[a2].lo = 0x7777;
    }));
    EeContext r{};
    fpu_div(r, 0, mul(O[1], O[1]), len);
    EXPECT_EQ(o.ctx.fpr[0], add(mul(sub(fbits(3.0f), w), fpu_sqrt(r.fpr[0])), w));
    EXPECT_NEAR(fval(o.ctx.fpr[0]),
                (3.0 - kW[i]) * std::abs(fval(O[1])) / std::sqrt(double{fval(len)}) + kW[i], 1e-5);
  }
}

// ---- the tilt window and the predicted penetration ----------------------------------------

TEST_F(BowlingContact, TiltWindowByModeOnAnAdvancedCopy) {
  // Mode 2: outside (asin 0.5 + 0.25) - 0.1 either way; mode 0: only below
  // -((asin 0.6 + 0.2) + 0.05), and nothing when not below the top.
  const struct {
    u32 mode;
    float x;
    u64 result;
  } cases[] = {
      {2, 0.70f, 1}, {2, 0.66f, 0}, {2, -0.66f, 0}, {2, -0.70f, 1}, {0, -0.90f, 1}, {0, -0.88f, 0},
      {0, 0.88f, 0}, {0, 0.90f, 0}, {1, -2.0f, 0},  {3, 2.0f, 0},   {0xFFFFFFFE, 2.0f, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.x);
    SCOPED_TRACE(k.mode);
    const harness::Outcome o = harness::checked_run(0x3ED118, at([&k](EeContext& c) {
      pose_body(kP, 10, -150, 3000, k.x, 0.3f);
      c.gpr[a0].lo = kP;
      c.gpr[a1].lo = sx(k.mode);
      c.fpr[12] = fbits(0.5f);
    }));
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.result);
    for (const auto& st : o.stores) EXPECT_LT(st.addr, kSp) << "the record itself is left alone";
    const size_t asins = stub_calls_to(o, kAsin).size();
    EXPECT_EQ(asins, (k.mode == 2 ? (k.result && k.x > 0 ? 1u : 2u) : k.mode == 0 ? (k.x < 0.89f ? 2u : 1u) : 0u) + 4u);
  }
}

TEST_F(BowlingContact, PredictedPenetrationOfASphereAndIndexFourAsTwo) {
  u64 f[5];
  for (u32 i = 0; i <= 4; ++i) {
    const harness::Outcome o = harness::checked_run(0x3ED268, at([i](EeContext& c) {
      pose_body(kP, 10, -150, 3000, 0.0f, 0.0f, 0.0f, 4.0f, 0.0f);
      c.gpr[a0].lo = kP;
      c.gpr[a1].lo = i;
      c.fpr[12] = fbits(0.5f);
    }));
    f[i] = o.ctx.fpr[0];
    for (const auto& st : o.stores) EXPECT_LT(st.addr, kSp);
    // y after t = 0.5: -150 + 4 t + (0.5 t) t = -147.875; the sphere's height and radius.
    EXPECT_NEAR(fval(o.ctx.fpr[0]), -147.875 + kPoints[i == 4 ? 2 : i][1] + kR[i == 4 ? 2 : i], 0.05) << i;
  }
  EXPECT_EQ(f[4], f[2]);
}

// ---- the lift out of the ground -----------------------------------------------------------

TEST_F(BowlingContact, LiftByTheDeepestSphere) {
  // Sphere centres' y (the radii are 40, 50, 60, 45); the reference point at
  // (0, ry, 0) from the centre of sphere 0's direction.
  const struct {
    const char* what;
    float y[4];
    float ref_y;
    float lift;  // NAN: from sphere 0's direction
  } cases[] = {
      {"all above", {-300, -200, -60, -45}, -20, 0},
      {"sphere 1 deepest", {-300, -20, -50, -50}, -20, 30},
      {"sphere 0 and 1 equal: the first kept", {-20, -30, -100, -100}, -20, 20},
      {"sphere 3 deepest, far from the reference", {-300, -200, -60, -5}, -200, 40},
      {"sphere 3 deepest, near the reference", {-300, -200, -60, -5}, 10, NAN},
      {"sphere 2 deeper than sphere 3: no foot test", {-300, -200, 0, -5}, 10, NAN},
      {"sphere 3 deepest near the reference, its foot above sphere 2", {-300, -200, -25, -5}, 10, NAN},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    auto init = [&k](EeContext& c) {
      pose_body(kP, 10, -100, 3000, 0, 0);
      for (u32 i = 0; i < 4; ++i) wr_quad(kP + 0x80 + 16 * i, 3.0f * i, k.y[i], 2.0f * i, 1.0f);
      wr_quad(kP + 0x140, 1.0f, k.ref_y, -2.0f, 1.0f);
      c.gpr[a0].lo = kP;
    };
    EeContext d{};
    init(d);
    u32 lift;
    if (std::isnan(k.lift)) {
      const u32 x = sub(fbits(0.0f), fbits(1.0f)), y = sub(fbits(k.y[0]), fbits(k.ref_y)), z = sub(fbits(0.0f), fbits(-2.0f));
      const u32 xx = mul(x, x), yy = mul(y, y), zz = mul(z, z);
      EeContext q{};
      fpu_div(q, 0, mul(add(xx, zz), fbits(3600.0f)), add(add(xx, yy), zz));
      lift = add(fpu_sqrt(q.fpr[0]), fbits(k.ref_y));
      const u32 best012 = add(fbits(k.y[2]), fbits(kR[2]));
      if (lt(lift, best012)) lift = best012;
    } else {
      lift = fbits(k.lift);
    }
    const harness::Outcome o = harness::checked_run(0x3ECF70, at(init));
    if (key(lift) <= 0) {
      EXPECT_TRUE(o.calls.empty());
      EXPECT_EQ(rdf(kP + 0x04), -100.0f);
      EXPECT_EQ(rdf(kP + 0x14), 0.0f);
      EXPECT_EQ(rdf(kP + 0x84), k.y[0]);
      continue;
    }
    EXPECT_EQ(rd32(kP + 0x04), sub(fbits(-100.0f), lift));
    EXPECT_EQ(rd32(kP + 0x14), 0u);
    expect_derived(kP);
  }
}

}  // namespace

namespace {

// ---- every entry -------------------------------------------------------------------------

using Unit = kit::UnitInfo<0x3EC000>;

void sweep_registers(EeContext& c) {
  from_marked(kSp, kGp)(c);
  for (u32 r = 1; r < 32; ++r)
    if (r != sp && r != gp) c.gpr[r].lo = c.gpr[r].hi = 0;
  for (const u32 r : {a0, s0, v0}) c.gpr[r].lo = kP;
  for (const u32 r : {a1, s1}) c.gpr[r].lo = kBodies + 0x180 * 5;
  c.gpr[a2].lo = 2;
  c.gpr[a3].lo = kSide;
  c.gpr[v1].lo = kBodies + 0x600;
  c.gpr[s2].lo = 2;
  c.gpr[s3].lo = 1;
  c.gpr[s4].lo = 1;
  c.gpr[s5].lo = 2;
  c.fpr[1] = fbits(5000.0f);
  c.fpr[12] = fbits(0.5f);
  c.fpr[13] = 0x3F800000;
  c.fpr[20] = fbits(0.5f);
  // The loops whose counters sit in pointer registers elsewhere.
  switch (harness::sweep_address()) {
    case 0x3EC9D0: c.gpr[v0].lo = 2; c.gpr[v1].lo = kP; break;
    case 0x3ECB60: c.gpr[a0].lo = 2; c.gpr[v1].lo = kSamples; break;
    default: break;
  }
  // The camera's end: a1 the records' base, v0 the camera.
  if (harness::sweep_address() < 0x3EC200) {
    c.gpr[a1].lo = 0x1FC0000;
    c.gpr[v0].lo = kCamera;
  }
  // The frames: every restored register, ra included, reads 0x1000.
  for (u32 off = 0; off < 0x1C0; off += 8) {
    wr32(kSp + off, 0x1000);
    wr32(kSp + off + 4, 0);
  }
  for (u32 i = 0; i < 10; ++i) pose_body(kBodies + 0x180 * i, 100.0f * i, -150.0f, 3000.0f + 50 * i, 0.1f, 0.0f);
}

TEST_F(BowlingContact, EveryEntryOfThePhysicsStartsAtItsOwnLabel) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> written = harness::entries_in<Unit>({{0x3EC000, 0x3EE598}});
  EXPECT_EQ(written.size() - 1, 172u);
  const harness::Setup s{.init = sweep_registers, .max_dispatches = 200000, .writes = kRecords, .frame = 0x1C0};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<Unit>(written, s)));
}

TEST_F(BowlingContact, TheOtherEntriesStillMiss) {
  const std::vector<u32> written = harness::entries_in<Unit>({{0x3EC000, 0x3F0000}});
  EXPECT_EQ(Unit::count, 293u);
  EXPECT_EQ(written.size() - 1, 293u);
  EXPECT_EQ(unit_test::expect_misses_outside<Unit>(written), 0u);
}

}  // namespace

namespace {

// ---- ball against a body, body against body ----------------------------------------------

constexpr u32 kPinA = kBodies, kPinB = kBodies + 0x180;

// A pin standing still at (x, y, z): its start and current spheres at the
// sample heights, no displacement, its reference point 20 above its foot.
void standing_pin(u32 p, float x, float z, float y = -150.0f) {
  pose_body(p, x, y, z, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
  for (u32 q = 0x20; q < 0x40; q += 4) wr32(p + q, 0);
  wr_quad(p + 0x20, x, y, z, 1.0f);
  wr_quad(p + 0x60, 0.0f, 0.0f, 0.0f, 0.25f);
  std::memset(ram(p + 0x70), 0, 0x10);
  for (u32 i = 0; i < 5; ++i) {
    const u32 cur = i < 4 ? 0x80 + 16 * i : 0x140, start = i < 4 ? 0xC0 + 16 * i : 0x150;
    const u32 disp = i < 4 ? 0x100 + 16 * i : 0x160;
    wr_quad(p + cur, x, y + kPoints[i][1], z, 1.0f);
    wr_quad(p + start, x, y + kPoints[i][1], z, 1.0f);
    std::memset(ram(p + disp), 0, 0x10);
  }
}

void rolling_ball(float y, float z0, float dz) {
  std::memset(ram(kBall), 0, 0x80);
  wr_quad(kBall + 0x30, 0.0f, y, z0, 1.0f);
  wr_quad(kBall + 0x40, 0.0f, 0.0f, dz, 0.0f);
  wr_quad(kBall, 0.0f, y, z0 + dz, 1.0f);
  wr_quad(kBall + 0x10, 0.0f, 0.0f, dz, 0.0f);
}

TEST_F(BowlingContact, BallHitsThePinSphereItMeetsFirst) {
  auto init = [](EeContext& c) {
    standing_pin(kPinA, 0.0f, 3000.0f);
    rolling_ball(-150.0f, 2700.0f, 200.0f);
    wr32(kGp - 0x6034, 0xFFFF0000);  // halfword 0: the selector call
    wr32(kGp - 0x6044, 0xAB00A5C3);  // the selector byte 0xC3
    c.gpr[a0].lo = kBall;
    c.gpr[a1].lo = kPinA;
  };
  const harness::Outcome o = harness::checked_run(0x3EDC90, at(init));
  ASSERT_TRUE(o.finished);
  // Sphere 3 (radius 45, 105 above the ball's centre... 45 below its y) is met first.
  const double dy = (-150.0 + kPoints[3][1]) - (-150.0), rr = 150.0 + kR[3];
  const double T = (3000.0 - std::sqrt(rr * rr - dy * dy) - 2700.0) / 200.0;
  // The ball ends its step from the contact: moved by its new velocity over 1 - T.
  const double Nz = 2700.0 + 200.0 * T - 3000.0, Ny = -dy;
  const double s = 200.0 * -Nz;  // U = -motion (the pin is still), s = U.N
  const double k = (2 * s * kW[3]) / ((kW[3] + 30.0) * (Ny * Ny + Nz * Nz));
  EXPECT_NEAR(rdf(kBall + 0x18), 200.0 + Nz * k, 1e-3);
  EXPECT_NEAR(rdf(kBall + 0x10), 0.0, 1e-6);
  EXPECT_EQ(rd32(kBall + 0x14), 0u);
  EXPECT_NEAR(rdf(kBall + 0x08), 2700.0 + 200.0 * T + (1 - T) * (200.0 + Nz * k), 2e-3);
  EXPECT_EQ(static_cast<u16>(rd32(kPinA + 0x17C)), 1u);
  EXPECT_EQ(rd32(kPinA + 0x178), 0u);
  EXPECT_EQ(rd32(kPinA + 0x170), 0x11110000u);
  // The pin pushed along -N: away from the ball (+z), and its points re-derived.
  EXPECT_GT(rdf(kPinA + 0x18), 0.0f);
  expect_derived(kPinA);
  const auto sel = stub_calls_to(o, 0x3BB228);
  ASSERT_EQ(sel.size(), 1u);
  EXPECT_EQ(sel[0].a[0], 0xC3u);
  EXPECT_EQ(sel[0].a[1], 5u);
}

// Any flag but 0 at gp-0x6034, 0x8000 too, only skips the selector call.
TEST_F(BowlingContact, BallHitSkipsTheSelectorForAnyFlagButZero) {
  std::vector<u8> after[2];
  for (const u32 flag : {0u, 0x8000u}) {
    SCOPED_TRACE(flag);
    const harness::Outcome o = harness::checked_run(0x3EDC90, at([flag](EeContext& c) {
      standing_pin(kPinA, 0.0f, 3000.0f);
      rolling_ball(-150.0f, 2700.0f, 200.0f);
      wr32(kGp - 0x6034, 0xFFFF0000u | flag);
      wr32(kGp - 0x6044, 0xAB00A5C3);
      c.gpr[a0].lo = kBall;
      c.gpr[a1].lo = kPinA;
    }));
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(stub_calls_to(o, 0x3BB228).size(), flag ? 0u : 1u);
    after[flag ? 1 : 0].assign(ram(kBall), ram(kBall) + 0x80);
    after[flag ? 1 : 0].insert(after[flag ? 1 : 0].end(), ram(kPinA), ram(kPinA) + 0x180);
  }
  EXPECT_EQ(after[0], after[1]);
}

TEST_F(BowlingContact, BallMissingEveryPinSphereChangesNothing) {
  const harness::Outcome o = harness::checked_run(0x3EDC90, at([](EeContext& c) {
    standing_pin(kPinA, 400.0f, 3000.0f);
    rolling_ball(-150.0f, 2700.0f, 200.0f);
    c.gpr[a0].lo = kBall;
    c.gpr[a1].lo = kPinA;
  }));
  for (const auto& st : o.stores) EXPECT_LT(st.addr, kSp);
  EXPECT_TRUE(stub_calls_to(o, 0x3BB228).empty());
  EXPECT_EQ(stub_calls_to(o, 0x3BB228).size() + o.calls.size(), 0u);
}

TEST_F(BowlingContact, BallAtEqualFractionsKeepsTheFirstSphere) {
  // Radii 2 and 3 made equal and the ball midway between the two centres:
  // the same fraction for both; sphere 2 (weight 3, not 4) is kept.
  auto init = [](EeContext& c) {
    standing_pin(kPinA, 0.0f, 3000.0f);
    wrf(kRadius + 8, 50.0f);
    wrf(kRadius + 12, 50.0f);
    rolling_ball(-150.0f + (kPoints[2][1] + kPoints[3][1]) / 2, 2700.0f, 200.0f);
    wr32(kGp - 0x6034, 1);
    c.gpr[a0].lo = kBall;
    c.gpr[a1].lo = kPinA;
  };
  const harness::Outcome o = harness::checked_run(0x3EDC90, at(init));
  EXPECT_TRUE(stub_calls_to(o, 0x3BB228).empty());
  const double dy = (kPoints[2][1] - kPoints[3][1]) / 2, rr = 200.0;
  const double T = (3000.0 - std::sqrt(rr * rr - dy * dy) - 2700.0) / 200.0;
  const double Nz = 2700.0 + 200.0 * T - 3000.0;
  const double s = 200.0 * -Nz;
  const double k2 = (2 * s * kW[2]) / ((kW[2] + 30.0) * (dy * dy + Nz * Nz));
  EXPECT_NEAR(rdf(kBall + 0x18), 200.0 + Nz * k2, 1e-3);
  // and the vertical push is toward sphere 2's side (N.y > 0 from above it)
  EXPECT_EQ(rd32(kBall + 0x14), 0u);
  wrf(kRadius + 8, kR[2]);
  wrf(kRadius + 12, kR[3]);
}

TEST_F(BowlingContact, TwoPinsCollideAndBothAreRederived) {
  auto init = [](EeContext& c) {
    standing_pin(kPinA, 0.0f, 3000.0f);
    standing_pin(kPinB, 0.0f, 3200.0f);
    // A slides toward B by 120 over the step.
    for (u32 i = 0; i < 4; ++i) wrf(kPinA + 0x108 + 16 * i, 120.0f);
    wrf(kPinA + 0x38, 120.0f);
    wrf(kPinA + 0x168, 120.0f);
    c.gpr[a0].lo = kPinA;
    c.gpr[a1].lo = kPinB;
  };
  const harness::Outcome o = harness::checked_run(0x3EDF88, at(init));
  ASSERT_TRUE(o.finished);
  // Sphere 2 pairs (radius 60 each) meet first: 200 - 120 t = 120, t = 2/3.
  for (const u32 p : {kPinA, kPinB}) {
    EXPECT_EQ(static_cast<u16>(rd32(p + 0x17C)), 1u);
    EXPECT_EQ(rd32(p + 0x178), 0u);
    expect_derived(p);
  }
  // The velocity is the step's displacement plus the impulse's share:
  // A's 120 cut, B pushed on by as much (equal and opposite on equal pins).
  EXPECT_LT(rdf(kPinA + 0x18), 120.0f);
  EXPECT_GT(rdf(kPinB + 0x18), 0.0f);
  EXPECT_NEAR(rdf(kPinA + 0x18) - 120.0f, -rdf(kPinB + 0x18), 1e-3);
}

}  // namespace

namespace {

// ---- the body's step on the ground ---------------------------------------------------------

TEST_F(BowlingContact, GroundStepWithoutContactFallsAndLeavesTheWord) {
  const harness::Outcome o = harness::checked_run(0x3ED338, at([](EeContext& c) {
    standing_pin(kPinA, 0.0f, 3000.0f);
    // Lifted 500: every sphere's start is far above the ground and still.
    for (u32 q = 0x84; q < 0x180; q += 16) {
      if (q >= 0xC4 && q < 0x100) wrf(kPinA + q, rdf(kPinA + q) - 500.0f);
    }
    wrf(kPinA + 0x04, -650.0f);
    wrf(kPinA + 0x14, 2.0f);
    c.gpr[a0].lo = kPinA;
  }));
  ASSERT_TRUE(o.finished);
  EXPECT_EQ(rdf(kPinA + 0x04), -649.5f);
  EXPECT_EQ(rdf(kPinA + 0x14), 3.0f);
  EXPECT_EQ(rd32(kPinA + 0x170), 0x11110000u);
  EXPECT_TRUE(stub_calls_to(o, kAsin).empty());
  expect_derived(kPinA);
}

TEST_F(BowlingContact, GroundStepWithEverySphereTouchingEndsAtSphereThree) {
  // Standing on the ground, no motion: e0 >= 0 for every sphere, t = 0 each
  // time, each later sphere taken (the tilt rule at sphere 2 keeps 2, then 3).
  const harness::Outcome o = harness::checked_run(0x3ED338, at([](EeContext& c) {
    standing_pin(kPinA, 0.0f, 3000.0f);
    for (u32 i = 0; i < 4; ++i) wrf(kPinA + 0xC4 + 16 * i, -kR[i]);  // every sphere on the ground
    wr_quad(kPinA + 0x150, 0.0f, -500.0f, 3000.0f, 1.0f);         // the foot's reference far away
    wr_quad(kPinA + 0x10, 0.0f, 0.0f, 0.0f, 0.0f);
    wr_quad(kPinA + 0x50, 0.0f, 0.0f, 0.0f, 0.0f);
    c.gpr[a0].lo = kPinA;
  }));
  ASSERT_TRUE(o.finished);
  const auto asins = stub_calls_to(o, kAsin);
  ASSERT_GE(asins.size(), 2u);
  EXPECT_EQ(asins[0].f12, fbits(0.7f));  // the tilt rule's two windows
  EXPECT_EQ(asins[1].f12, fbits(0.7f));
  // Friction at zero speed and zero spin: everything horizontal stays zero.
  EXPECT_EQ(rd32(kPinA + 0x10), 0u);
  EXPECT_EQ(rd32(kPinA + 0x18), 0u);
  EXPECT_EQ(rd32(kPinA + 0x50), 0u);
  EXPECT_EQ(rd32(kPinA + 0x54), 0u);
  EXPECT_EQ(rd32(kPinA + 0x58), 0u);
  // No foot contact: the word +0x170 cleared.
  EXPECT_EQ(rd32(kPinA + 0x170), 0u);
  EXPECT_EQ(rd32(kPinA + 0x174), 1u);
  expect_derived(kPinA);
}

}  // namespace

namespace {

// ---- whole steps, as the module's top-level step drives them ---------------------------------

harness::Outcome step(u32 start, u32 x0, u32 x1 = 0) {
  const harness::Setup s{.init = from_marked(kSp, kGp,
                                             [=](EeContext& c) {
                                               c.gpr[a0].lo = x0;
                                               c.gpr[a1].lo = x1;
                                             }),
                         .writes = kRecords};
  const harness::Outcome o = harness::run(start, harness::Mode::plain, s);
  EXPECT_TRUE(o.finished) << std::hex << start;
  return o;
}

TEST_F(BowlingContact, BallRollsIntoARackAndEveryChangeEndsInDerivedPoints) {
  // Three pins in a row along the lane, the ball rolling on the ground at them.
  const u32 pins[3] = {kBodies, kBodies + 0x180, kBodies + 0x300};
  const float pz[3] = {3000.0f, 3300.0f, 3300.0f};
  const float px[3] = {0.0f, -130.0f, 130.0f};
  for (u32 i = 0; i < 3; ++i) standing_pin(pins[i], px[i], pz[i]);
  for (u32 i = 3; i < 10; ++i) std::memset(ram(kBodies + 0x180 * i), 0, 0x180);
  std::memset(ram(kBall), 0, 0x80);
  wr_quad(kBall, 10.0f, -150.0f, 2400.0f, 1.0f);
  wr_quad(kBall + 0x10, 0.0f, 0.0f, 90.0f, 0.0f);
  wr32(kBall + 0x78, 1);
  wr32(kGp - 0x6034, 1);
  bool hit[3] = {};
  for (int n = 0; n < 12; ++n) {
    SCOPED_TRACE(n);
    step(0x3EC768, kBall);
    for (u32 i = 0; i < 3; ++i) {
      step(0x3EC9A0, pins[i]);
      step(0x3EDC90, kBall, pins[i]);
    }
    step(0x3EE2F8, kBall);
    for (u32 i = 0; i < 3; ++i) {
      for (u32 j = i + 1; j < 3; ++j) step(0x3EDF88, pins[i], pins[j]);
      step(0x3ED338, pins[i]);
    }
    for (u32 i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      expect_derived(pins[i]);
      if (static_cast<u16>(rd32(pins[i] + 0x17C)) == 1) {
        hit[i] = true;
        EXPECT_EQ(rd32(pins[i] + 0x178), 0u);
      }
      for (u32 k = 0; k < 3; ++k) EXPECT_TRUE(std::isfinite(rdf(pins[i] + 4 * k))) << k;
    }
    // The flags become timers; the cue follows their sum.
    const harness::Outcome cue = step(0x3EC200, 0);
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(static_cast<u16>(rd32(pins[i] + 0x17C)), 0u);
    for (const auto& k : stub_calls_to(cue, kCue)) EXPECT_TRUE(k.a[0] == 0x10AE || k.a[0] == 0x10AD || k.a[0] == 0x10AC);
  }
  EXPECT_TRUE(hit[0]);
  EXPECT_GT(rdf(pins[0] + 0x08), 3000.0f);  // the head pin pushed down the lane
}

}  // namespace

namespace {

// ---- the charges of the routines' own blocks ---------------------------------------------------

// Sphere 2 alone reaching the ground within the step, moving down, with the
// x tilt given.
void sphere_two_landing(float tilt, EeContext& c) {
  pose_body(kP, 0.0f, 100.0f, 3000.0f, 0.9f, 0.0f);
  wr_quad(kP + 0x20, 0.0f, 100.0f, 3000.0f, 1.0f);
  wr_quad(kP + 0x30, 6.0f, 2.0f, -8.0f, 0.0f);
  wr_quad(kP + 0x50, 0.3f, 0.7f, -0.4f, 2.0f);
  wr_quad(kP + 0x60, tilt, 0.0f, 0.0f, 0.25f);
  std::memset(ram(kP + 0x70), 0, 0x10);
  const float start_y[4] = {-300.0f, -200.0f, -60.08f, -100.0f};
  for (u32 i = 0; i < 4; ++i) {
    wr_quad(kP + 0xC0 + 16 * i, 0.0f, start_y[i], 3000.0f, 1.0f);
    wr_quad(kP + 0x100 + 16 * i, 0.5f, 0.0f, 0.25f, 0.0f);
  }
  c.gpr[a0].lo = kP;
}

TEST_F(BowlingContact, OwnChargesFollowThePlacedLayout) {
  const struct {
    const char* what;
    u32 start, end;
    std::function<void(EeContext&)> init;
    u64 own;
  } cases[] = {
      {"Euler update, A = D = 0 on a zero matrix", 0x3EC388, 0x3EC768,
       [](EeContext& c) {
         for (u32 r = 0; r < 4; ++r) wr_quad(kBase + 16 * r, 0, 0, 0, 0);
         wr_quad(kBall + 0x50, 0, 0, 0, 0.75f);
         wr_quad(kBall + 0x60, 0, 0, 0, 0);
         c.gpr[a0].lo = kBall + 0x50;
         c.gpr[a1].lo = kBall + 0x60;
       },
       189},
      {"ball step, airborne, field kept", 0x3EC768, 0x3EC970,
       [](EeContext& c) {
         std::memset(ram(kBall), 0, 0x80);
         wr_quad(kBall, 0, -400, 2000, 1);
         wr_quad(kBall + 0x10, 0, 0, 90, 0);
         c.gpr[a0].lo = kBall;
       },
       84},
      // On the ground 4 less than airborne; landing adds its cue; each wall's
      // turned speed 3 (the negation, the product and its store).
      {"ball step, on the ground, landed before", 0x3EC768, 0x3EC970,
       [](EeContext& c) {
         std::memset(ram(kBall), 0, 0x80);
         wr_quad(kBall, 0, -150, 2000, 1);
         wr_quad(kBall + 0x10, 0, 0, 90, 0);
         wr32(kBall + 0x78, 1);
         c.gpr[a0].lo = kBall;
       },
       80},
      {"ball step, landing", 0x3EC768, 0x3EC970,
       [](EeContext& c) {
         std::memset(ram(kBall), 0, 0x80);
         wr_quad(kBall, 0, -140, 2000, 1);
         wr_quad(kBall + 0x10, 0, 5, 90, 0);
         c.gpr[a0].lo = kBall;
       },
       112},
      {"side walls, wall 1 crossed moving out", 0x3EE2F8, 0x3EE598,
       [](EeContext& c) {
         std::memset(ram(kBall), 0, 0x80);
         wr_quad(kBall, 480, -120, 6100, 1);
         wr_quad(kBall + 0x30, 520, -100, 6000, 1);
         wr_quad(kBall + 0x10, -15, 3, 40, 0);
         c.gpr[a0].lo = kBall;
       },
       98},
      {"side walls, wall 1 crossed moving in", 0x3EE2F8, 0x3EE598,
       [](EeContext& c) {
         std::memset(ram(kBall), 0, 0x80);
         wr_quad(kBall, 480, -120, 6100, 1);
         wr_quad(kBall + 0x30, 520, -100, 6000, 1);
         wr_quad(kBall + 0x10, 4, 3, 40, 0);
         c.gpr[a0].lo = kBall;
       },
       95},
      {"side walls, wall 2 crossed moving out", 0x3EE2F8, 0x3EE598,
       [](EeContext& c) {
         std::memset(ram(kBall), 0, 0x80);
         wr_quad(kBall, -480, -110, 6510, 1);
         wr_quad(kBall + 0x30, -520, -100, 6500, 1);
         wr_quad(kBall + 0x10, 12, 3, 40, 0);
         c.gpr[a0].lo = kBall;
       },
       112},
      {"side walls, wall 2 crossed moving back", 0x3EE2F8, 0x3EE598,
       [](EeContext& c) {
         std::memset(ram(kBall), 0, 0x80);
         wr_quad(kBall, -480, -110, 6510, 1);
         wr_quad(kBall + 0x30, -520, -100, 6500, 1);
         wr_quad(kBall + 0x10, -3, 3, 40, 0);
         c.gpr[a0].lo = kBall;
       },
       109},
      // The foot's own point: the second window's test 12 more than the
      // first's alone.
      {"ground step, sphere 2 lands moving down, inside the tilt windows", 0x3ED338, 0x3EDB98,
       [](EeContext& c) { sphere_two_landing(0.0f, c); },
       396},
      {"ground step, sphere 2 lands moving down, tilted past the first window", 0x3ED338, 0x3EDB98,
       [](EeContext& c) { sphere_two_landing(0.9f, c); },
       312},
      {"ground step, sphere 2 lands moving down, tilted past the second window", 0x3ED338, 0x3EDB98,
       [](EeContext& c) { sphere_two_landing(-0.9f, c); },
       324},
      {"ball advance", 0x3EC980, 0x3EC990, [](EeContext& c) { c.gpr[a0].lo = kBall; }, 3},
      {"ball motion", 0x3EC990, 0x3EC9A0, [](EeContext& c) { c.gpr[a0].lo = kBall; }, 4},
      {"body step", 0x3EC9A0, 0x3ECA38,
       [](EeContext& c) {
         pose_body(kP, 1, 2, 3, 0, 0);
         c.gpr[a0].lo = kP;
       },
       52},
      {"body at fraction", 0x3ECA38, 0x3ECA80,
       [](EeContext& c) {
         pose_body(kP, 1, 2, 3, 0, 0);
         c.gpr[a0].lo = kP;
       },
       18},
      {"body advance", 0x3ECA80, 0x3ECAD8,
       [](EeContext& c) {
         pose_body(kP, 1, 2, 3, 0, 0);
         c.gpr[a0].lo = kP;
       },
       21},
      {"sphere velocity", 0x3ECBF0, 0x3ECD00,
       [](EeContext& c) {
         fill_body(kP, 9);
         c.gpr[a0].lo = 0x100000;
         c.gpr[a1].lo = kP;
         c.gpr[a2].lo = 1;
       },
       67},
      {"contact weight", 0x3ECD00, 0x3ECDE8,
       [](EeContext& c) {
         fill_body(kP, 9);
         c.gpr[a0].lo = kP;
         c.gpr[a1].lo = 1;
       },
       57},
      {"lift, all above", 0x3ECF70, 0x3ED118,
       [](EeContext& c) {
         standing_pin(kP, 0, 3000);
         c.gpr[a0].lo = kP;
       },
       87},
      {"tilt window, mode 3", 0x3ED118, 0x3ED268,
       [](EeContext& c) {
         pose_body(kP, 1, 2, 3, 0, 0);
         c.gpr[a0].lo = kP;
         c.gpr[a1].lo = 3;
       },
       127},
      {"penetration of sphere 2", 0x3ED268, 0x3ED338,
       [](EeContext& c) {
         pose_body(kP, 1, 2, 3, 0, 0);
         c.gpr[a0].lo = kP;
         c.gpr[a1].lo = 2;
       },
       138},
      {"penetration of index 4", 0x3ED268, 0x3ED338,
       [](EeContext& c) {
         pose_body(kP, 1, 2, 3, 0, 0);
         c.gpr[a0].lo = kP;
         c.gpr[a1].lo = 4;
       },
       139},
      {"ground step, no contact", 0x3ED338, 0x3EDB98,
       [](EeContext& c) {
         standing_pin(kP, 0, 3000);
         for (u32 i = 0; i < 4; ++i) wrf(kP + 0xC4 + 16 * i, -1000.0f);
         c.gpr[a0].lo = kP;
       },
       169},
      {"ball against a pin, missed", 0x3EDC90, 0x3EDF88,
       [](EeContext& c) {
         standing_pin(kP, 400, 3000);
         rolling_ball(-150, 2700, 200);
         c.gpr[a0].lo = kBall;
         c.gpr[a1].lo = kP;
       },
       142},
      {"pin against pin, apart", 0x3EDF88, 0x3EE2F8,
       [](EeContext& c) {
         standing_pin(kPinA, 0, 3000);
         standing_pin(kPinB, 0, 6000);
         c.gpr[a0].lo = kPinA;
         c.gpr[a1].lo = kPinB;
       },
       543},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::OwnCycles own = harness::own_cycles(k.start, k.start, k.end, at(k.init));
    EXPECT_EQ(own.own, k.own);
    EXPECT_TRUE(harness::same_in_all_modes(k.start, at(k.init)));
  }
}

}  // namespace

namespace {

// ---- the foot: sphere 3 near the reference point ------------------------------------------

// Only sphere 3 on the ground at the start (t = 0), the start reference point
// 20 above the contact, straight above the foot.
void foot_down(u32 p, float ref_now_y, float y) {
  standing_pin(p, 0.0f, 3000.0f, y);
  wr_quad(p + 0x150, 0.0f, -20.0f, 3000.0f, 1.0f);
  wr_quad(p + 0x140, 0.0f, ref_now_y, 3000.0f, 1.0f);
  wr_quad(p + 0x30, 5.0f, 0.0f, 3.0f, 0.0f);
  wr_quad(p + 0x10, 5.0f, 0.0f, 3.0f, 0.0f);
}

TEST_F(BowlingContact, FootContactThatClearsTheGroundTakesTheNoContactStepAndKeepsTheWord) {
  const harness::Outcome o = harness::checked_run(0x3ED338, at([](EeContext& c) {
    foot_down(kP, -20.0f, -150.0f);  // T = sqrt(0 + 20 x 2) - 0 >= 1
    wrf(kP + 0xF4, -kR[3]);          // sphere 3's start y: touching
    c.gpr[a0].lo = kP;
  }));
  ASSERT_TRUE(o.finished);
  EXPECT_EQ(rdf(kP + 0x04), -149.5f);
  EXPECT_EQ(rdf(kP + 0x14), 1.0f);
  EXPECT_EQ(rd32(kP + 0x170), 0x11110000u);
  EXPECT_EQ(rdf(kP + 0x10), 5.0f);
  expect_derived(kP);
}

TEST_F(BowlingContact, FootContactAppliesStrongFrictionAndKeepsTheWord) {
  const harness::Outcome o = harness::checked_run(0x3ED338, at([](EeContext& c) {
    foot_down(kP, 30.0f, 5.0f);  // sunk 5; the reference point too: T = sqrt(2540) - 50
    c.gpr[a0].lo = kP;
  }));
  ASSERT_TRUE(o.finished);
  EXPECT_EQ(rd32(kP + 0x170), 0x11110000u);
  // Strong friction with no spin: the spin and the tilt zeroed, the slide cut.
  EXPECT_EQ(rd32(kP + 0x50), 0u);
  EXPECT_EQ(rd32(kP + 0x54), 0u);
  EXPECT_EQ(rd32(kP + 0x58), 0u);
  EXPECT_EQ(rd32(kP + 0x40), 0u);
  const float vx = rdf(kP + 0x10), vz = rdf(kP + 0x18);
  EXPECT_GT(vx, 0.0f);
  EXPECT_LT(vx, 5.0f);
  EXPECT_NEAR(vx / vz, 5.0 / 3.0, 1e-5);
  expect_derived(kP);
}

}  // namespace

namespace {

TEST_F(BowlingContact, FootContactOfATiltedPinTakesThePointOnTheRoundedFoot) {
  // Sphere 0 off to the side of the reference point (start and now): the
  // contact and its target point come from the tangent of that direction.
  const harness::Outcome o = harness::checked_run(0x3ED338, at([](EeContext& c) {
    foot_down(kP, 30.0f, 5.0f);
    wrf(kP + 0xC0, 30.0f);
    wrf(kP + 0x80, 30.0f);
    c.gpr[a0].lo = kP;
  }));
  ASSERT_TRUE(o.finished);
  EXPECT_EQ(rd32(kP + 0x170), 0x11110000u);
  expect_derived(kP);
  // Another contact fraction than straight above the foot: another height.
  const u32 tilted_y = rd32(kP + 0x04);
  harness::checked_run(0x3ED338, at([](EeContext& c) {
    foot_down(kP, 30.0f, 5.0f);
    c.gpr[a0].lo = kP;
  }));
  EXPECT_NE(rd32(kP + 0x04), tilted_y);
  EXPECT_GT(fval(tilted_y), -150.0f);
}

}  // namespace

namespace {

// ---- equal fractions of two pairs, the rounded foot's points, strong friction ------------

TEST_F(BowlingContact, TwoPinsAtEqualFractionsKeepTheFirstPair) {
  // Radius 3 made 60 like radius 2: the pairs (2, 2) and (3, 3) meet at the
  // same fraction 2/3; (2, 2) is kept, so the weight is 3 and the impulse
  // goes in at sphere 2's height (a later pair would give weight 4 at 3's).
  auto init = [](EeContext& c) {
    standing_pin(kPinA, 0.0f, 3000.0f);
    standing_pin(kPinB, 0.0f, 3200.0f);
    wrf(kRadius + 12, 60.0f);
    for (u32 i = 0; i < 4; ++i) wrf(kPinA + 0x108 + 16 * i, 120.0f);
    wrf(kPinA + 0x38, 120.0f);
    wrf(kPinA + 0x168, 120.0f);
    c.gpr[a0].lo = kPinA;
    c.gpr[a1].lo = kPinB;
  };
  const harness::Outcome o = harness::checked_run(0x3EDF88, at(init));
  ASSERT_TRUE(o.finished);
  // Both spheres still: U = -120 along z, N = -120 along z, k = W[2] = 3;
  // the point midway, 110 above A's position, 60 ahead of it.
  const double jz = -120.0 * kW[2], rz = 60.0, ry = kPoints[2][1];
  const double share = (rz * rz) / (ry * ry + rz * rz);
  EXPECT_NEAR(rdf(kPinA + 0x18), 120.0 + jz * share * 0.9, 1e-3);
  EXPECT_NEAR(rdf(kPinB + 0x18), -jz * share * 0.9, 1e-3);
  // The spin from the rest of the impulse: about x, r.y L.z with L = J (1 - share) g.
  EXPECT_NEAR(rdf(kPinA + 0x50), ry * jz * (1.0 - share) * 0.00001, 1e-7);
  EXPECT_EQ(rd32(kPinA + 0x54), 0u);
}

// The foot: sphere 3 touching at the start, sphere 0 off the axis by (ox, oz)
// at the start and now, the reference point 20 above the contact at the start
// and sunk to 30 now. The contact point X is the rim of the rounded foot
// (radius sqrt(2500)) in the tangent direction, Q the same rim now, and the
// fraction T where X moving toward Q reaches the ground.
struct Foot {
  double X[3], T;
};

// Sphere 0's offset from the reference point at the start (ox, oz) and now
// (qx, qz); sigma is the start's for both.
Foot foot_model(double ox, double oz, double qx, double qz) {
  const double rho = 2500.0, y0 = -300.0 - -20.0 + 5.0, y1 = -300.0 + 5.0 - 30.0;
  const double sigma = std::sqrt(rho / (ox * ox + y0 * y0 + oz * oz));
  const double h = std::sqrt(ox * ox + oz * oz), hq = std::sqrt(qx * qx + qz * qz);
  const double X[3] = {(-ox * y0 / h) * sigma, -20.0 + h * sigma, 3000.0 + (-oz * y0 / h) * sigma};
  const double Q[3] = {(-qx * y1 / hq) * sigma, 30.0 + hq * sigma, 3000.0 + (-qz * y1 / hq) * sigma};
  const double V[3] = {Q[0] - X[0], Q[1] - X[1], Q[2] - X[2]};
  const double T = (std::sqrt(V[1] * V[1] - X[1] * 2.0) - V[1]) / 1.0;
  return {{X[0] + V[0] * T, X[1] + V[1] * T, X[2] + V[2] * T}, T};
}

Foot foot_model(double ox, double oz) { return foot_model(ox, oz, ox, oz); }

void tilted_foot(float ox, float oz, float qx, float qz) {
  foot_down(kP, 30.0f, 5.0f);
  wrf(kP + 0xC0, ox);
  wrf(kP + 0x80, qx);
  wrf(kP + 0xC8, 3000.0f + oz);
  wrf(kP + 0x88, 3000.0f + qz);
}
void tilted_foot(float ox, float oz) { tilted_foot(ox, oz, ox, oz); }

TEST_F(BowlingContact, FootContactPointAndFractionFromTheTangentOfTheRim) {
  // The spin gain raised so that both impulses (J = (0, j, 0) at X) leave a
  // spin (-r.z, 0, r.x) Ly with r = X - the position at T; their ratio shows
  // X's x and z, the sliding shows T and the strong friction's factor.
  // The last: sphere 0 moved across since the start, its offset now another.
  struct Off {
    float first, second, qx, qz;
  };
  for (const Off& off : {Off{30.0f, 40.0f, 30.0f, 40.0f}, Off{-24.0f, 10.0f, -24.0f, 10.0f},
                         Off{30.0f, 40.0f, 6.0f, 8.0f}}) {
    SCOPED_TRACE(off.qx);
    const harness::Outcome o = harness::checked_run(0x3ED338, one_body(at([&](EeContext& c) {
      tilted_foot(off.first, off.second, off.qx, off.qz);
      wrf(kGp - 0x765C, 0.01f);
      c.gpr[a0].lo = kP;
    })));
    ASSERT_TRUE(o.finished);
    const Foot m = foot_model(off.first, off.second, off.qx, off.qz);
    const double T = m.T, rest = 1.0 - T;
    const double rx = m.X[0] - 5.0 * T, rz = m.X[2] - (3000.0 + 3.0 * T);
    ASSERT_GT(rdf(kP + 0x50) * rdf(kP + 0x50), 1e-8);
    EXPECT_NEAR(rdf(kP + 0x58) / rdf(kP + 0x50), -rx / rz, 1e-3 * std::abs(rx / rz));
    // The slide: 5 and 3 per step kept by the impulses, cut by 0.75 over the rest.
    const double fv = 1.0 - rest * (0.75 / std::sqrt(34.0));
    EXPECT_NEAR(rdf(kP + 0x10), 5.0 * fv, 1e-5);
    EXPECT_NEAR(rdf(kP + 0x18), 3.0 * fv, 1e-5);
    EXPECT_NEAR(rdf(kP + 0x00), 5.0 * T + 5.0 * fv * rest, 1e-4);
    EXPECT_NEAR(rdf(kP + 0x08), 3000.0 + 3.0 * T + 3.0 * fv * rest, 1e-3);
    EXPECT_EQ(rd32(kP + 0x170), 0x11110000u);
    expect_derived(kP);
  }
}

// From the friction choice: the window left, the normal rule (slide 0.25 and
// spin [gp-0x75F4] per unit of speed); not left, with a sphere-3 contact, the
// strong rule (0.75 and [gp-0x75E8]) only while the x tilt is within (-0.3,
// 0.3), no friction outside. A factor not above 0 stops what it scales.
TEST_F(BowlingContact, FrictionByTheWindowAndTheTiltBoundsAndSlowMotionsStop) {
  enum Rule { kNone, kStrong, kNormal };
  const struct {
    const char* what;
    u32 left;
    float tilt, vx, vz;
    float w[4];
    Rule rule;
    u64 own;
  } cases[] = {
      // Charged by their words as placed: 8 to the first bound's test and its
      // slot, 3 more to the second's; each rule one less with the slide
      // stopped.
      {"tilt at -0.3: none", 0, -0.3f, 5.0f, 3.0f, {0, 0, 0, 0}, kNone, 8},
      {"tilt just above -0.3: strong", 0, -0.2999f, 5.0f, 3.0f, {0, 0, 0, 0}, kStrong, 39},
      {"tilt at 0.3: none", 0, 0.3f, 5.0f, 3.0f, {0, 0, 0, 0}, kNone, 11},
      {"tilt just below 0.3: strong", 0, 0.2999f, 5.0f, 3.0f, {0, 0, 0, 0}, kStrong, 39},
      {"strong: a slide below 0.75 T stops", 0, 0.0f, 0.2f, 0.1f, {0, 0, 0, 0}, kStrong, 38},
      {"strong: a spin scaled", 0, 0.0f, 5.0f, 3.0f, {0.06f, 0.05f, -0.06f, 0.5f}, kStrong, 42},
      {"window left: normal", 1, 0.0f, 5.0f, 3.0f, {0.3f, 0.7f, -0.4f, 2.0f}, kNormal, 30},
      {"window left: a slow spin stops", 1, 0.1f, 5.0f, 3.0f, {0.001f, 0.7f, 0.001f, 2.0f}, kNormal, 26},
      {"window left: a slide below 0.25 T stops", 1, 0.0f, 0.1f, 0.05f, {0.3f, 0.7f, -0.4f, 2.0f}, kNormal, 29},
  };
  constexpr float kT = 0.5f;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s = one_body(at(
        [&k](EeContext& c) {
          standing_pin(kP, 0.0f, 3000.0f);
          wr_quad(kP + 0x10, k.vx, 0.0f, k.vz, 0.0f);
          wr_quad(kP + 0x40, k.tilt, 0.0f, 0.0f, 0.25f);
          wr_quad(kP + 0x50, k.w[0], k.w[1], k.w[2], k.w[3]);
          // The frame the ground step's head made: its saved registers and ra.
          const u32 f = static_cast<u32>(c.gpr[sp].lo);
          for (u32 i = 0; i < 4; ++i) {
            wr32(f + 0x70 + 8 * i, 0x4400 + i);
            wr32(f + 0x74 + 8 * i, 0);
          }
          wr32(f + 0x90, 0x1000);
          wr32(f + 0x94, 0);
          wr32(f + 0x98, fbits(1.5f));
          wr32(f + 0x9C, fbits(2.5f));
          wr32(f + 0xA0, fbits(3.5f));
          c.gpr[s0].lo = kP;
          c.gpr[s1].lo = 1;  // no lift after the step
          c.gpr[s2].lo = 3;
          c.gpr[s6].lo = 1;
          c.gpr[v0].lo = k.left;
          c.fpr[20] = fbits(kT);
        },
        0xB0));
    const harness::OwnCycles own = harness::own_cycles(0x3ED9B4, 0x3ED9B4, 0x3EDADC, s);
    const harness::Outcome& o = own.o;
    ASSERT_TRUE(o.finished);
    const double v = std::sqrt(double(k.vx) * k.vx + double(k.vz) * k.vz);
    const double wxz = std::sqrt(double(k.w[0]) * k.w[0] + double(k.w[2]) * k.w[2]);
    const double wxyz = std::sqrt(wxz * wxz + double(k.w[1]) * k.w[1]);
    const double fv = k.rule == kNone ? 1.0 : 1.0 - kT * ((k.rule == kStrong ? 0.75 : 0.25) / v);
    const double fw = k.rule == kNone ? 1.0 : 1.0 - kT * (k.rule == kStrong ? 0.05 / wxyz : 0.02 / wxz);
    if (k.rule == kNone) {
      EXPECT_EQ(rdf(kP + 0x10), k.vx);
      EXPECT_EQ(rdf(kP + 0x18), k.vz);
    } else if (fv > 0) {
      EXPECT_NEAR(rdf(kP + 0x10), k.vx * fv, 1e-5);
      EXPECT_NEAR(rdf(kP + 0x18), k.vz * fv, 1e-5);
    } else {
      EXPECT_EQ(rd32(kP + 0x10), 0u);
      EXPECT_EQ(rd32(kP + 0x18), 0u);
    }
    if (fw > 0) {
      for (u32 l = 0; l < 4; ++l) EXPECT_NEAR(rdf(kP + 0x50 + 4 * l), k.w[l] * fw, 2e-6) << l;
      if (k.w[0] == 0.0f) {
        EXPECT_EQ(rdf(kP + 0x40), k.tilt);  // no spin to advance it
      }
    } else {
      for (u32 l = 0; l < 3; ++l) EXPECT_EQ(rd32(kP + 0x50 + 4 * l), 0u) << l;
      EXPECT_EQ(rdf(kP + 0x5C), k.w[3]);
      // The strong rule stops the x tilt with the spin, the normal one not.
      EXPECT_EQ(rdf(kP + 0x40), k.rule == kStrong ? 0.0f : k.tilt);
    }
    EXPECT_EQ(own.own, k.own);
    EXPECT_EQ(o.ctx.gpr[sp].lo, u64{kSp} + 0xB0);
  }
}

TEST_F(BowlingContact, StrongFrictionScalesEveryLaneOfTheSpinByItsFactor) {
  // No spin from the impulses (gain 0): the spin left is the start's, scaled
  // by 1 - rest 0.05 / |w| over all three axes (the normal rule takes x and z
  // only) and on the fourth lane too.
  const float w[4] = {0.06f, 0.05f, -0.06f, 0.5f};
  const harness::Outcome o = harness::checked_run(0x3ED338, one_body(at([&](EeContext& c) {
    tilted_foot(30.0f, 40.0f);
    wrf(kGp - 0x765C, 0.0f);
    wr_quad(kP + 0x50, w[0], w[1], w[2], w[3]);
    c.gpr[a0].lo = kP;
  })));
  ASSERT_TRUE(o.finished);
  const double rest = 1.0 - foot_model(30.0, 40.0).T;
  const double a = std::sqrt(double(w[0]) * w[0] + double(w[1]) * w[1] + double(w[2]) * w[2]);
  const double f = 1.0 - rest * (0.05 / a);
  ASSERT_GT(f, 0.0);
  for (u32 l = 0; l < 4; ++l) EXPECT_NEAR(rdf(kP + 0x50 + 4 * l), w[l] * f, 2e-6) << l;
  EXPECT_EQ(rd32(kP + 0x170), 0x11110000u);
}

}  // namespace

namespace {

TEST_F(BowlingContact, GroundStepOfATiltedPinTakesItsOwnPointWithNormalFriction) {
  // Only sphere 2 reaches the ground within the step (at t = sqrt(-2 e0)),
  // with the tilt past (asin 0.7 + 0.3) - 0.2: the contact is the body's own
  // point, so both impulses act at its position (no spin from them) and the
  // slide and the spin take the normal friction (x and z of the spin only).
  // A tilt of -0.9 is past the other window, 0.2 - (asin 0.7 + 0.3).
  for (const float tilt : {0.9f, -0.9f}) {
    SCOPED_TRACE(tilt);
    const float w[4] = {0.3f, 0.7f, -0.4f, 2.0f};
    const float e0 = -60.08f + 60.0f;
    const harness::Outcome o = harness::checked_run(0x3ED338, one_body(at([&, tilt](EeContext& c) {
      pose_body(kP, 0.0f, 100.0f, 3000.0f, 0.9f, 0.0f);
      wr_quad(kP + 0x20, 0.0f, 100.0f, 3000.0f, 1.0f);
      wr_quad(kP + 0x30, 6.0f, 2.0f, -8.0f, 0.0f);
      wr_quad(kP + 0x50, w[0], w[1], w[2], w[3]);
      wr_quad(kP + 0x60, tilt, 0.0f, 0.0f, 0.25f);
      std::memset(ram(kP + 0x70), 0, 0x10);
      const float start_y[4] = {-300.0f, -200.0f, -60.08f, -100.0f};
      for (u32 i = 0; i < 4; ++i) {
        wr_quad(kP + 0xC0 + 16 * i, 0.0f, start_y[i], 3000.0f, 1.0f);
        wr_quad(kP + 0x100 + 16 * i, 0.5f, 0.0f, 0.25f, 0.0f);
      }
      c.gpr[a0].lo = kP;
    })));
    ASSERT_TRUE(o.finished);
    const auto asins = stub_calls_to(o, kAsin);
    ASSERT_GE(asins.size(), 1u);
    EXPECT_EQ(asins[0].f12, fbits(0.7f));
    if (tilt > 0) {
      // Only the first window is asked: the tilt is past it.
      EXPECT_TRUE(asins.size() < 2 || asins[1].f12 != fbits(0.7f));
    } else {
      // Both windows asked.
      ASSERT_GE(asins.size(), 2u);
      EXPECT_EQ(asins[1].f12, fbits(0.7f));
    }
    const double T = std::sqrt(-2.0 * e0), rest = 1.0 - T;
    const double fv = 1.0 - rest * (0.25 / 10.0);
    EXPECT_NEAR(rdf(kP + 0x10), 6.0 * fv, 1e-5);
    EXPECT_NEAR(rdf(kP + 0x18), -8.0 * fv, 1e-5);
    EXPECT_NEAR(rdf(kP + 0x00), 6.0 * T + 6.0 * fv * rest, 1e-4);
    EXPECT_NEAR(rdf(kP + 0x08), 3000.0 - 8.0 * T - 8.0 * fv * rest, 1e-3);
    const double fw = 1.0 - rest * (0.02 / 0.5);
    for (u32 l = 0; l < 4; ++l) EXPECT_NEAR(rdf(kP + 0x50 + 4 * l), w[l] * fw, 2e-6) << l;
    EXPECT_EQ(rd32(kP + 0x170), 0u);
    expect_derived(kP);
  }
}

}  // namespace

namespace {

TEST_F(BowlingContact, FootRimPointAboveTheGroundIsTheContactAtTheStart) {
  // Sphere 0 far off the axis (h = 130): the rim point lies below y = 0
  // (y > 0), so no fraction is sought: T stays 0, the motion is sphere 3's
  // (still), and only the rest impulse acts, at the rim point.
  const harness::Outcome o = harness::checked_run(0x3ED338, one_body(at([](EeContext& c) {
    tilted_foot(120.0f, 50.0f);
    wrf(kGp - 0x765C, 0.01f);
    c.gpr[a0].lo = kP;
  })));
  ASSERT_TRUE(o.finished);
  const double sigma = std::sqrt(2500.0 / (120.0 * 120.0 + 275.0 * 275.0 + 50.0 * 50.0));
  ASSERT_GT(-20.0 + 130.0 * sigma, 0.0);
  // The spin: (-r.z, 0, r.x) Ly with r along (120, 50) from the position.
  ASSERT_GT(rdf(kP + 0x50) * rdf(kP + 0x50), 1e-8);
  EXPECT_NEAR(rdf(kP + 0x58) / rdf(kP + 0x50), -120.0 / 50.0, 1e-3);
  EXPECT_EQ(rd32(kP + 0x54), 0u);
  // T = 0: the whole step is the rest, with the strong friction's cut.
  const double fv = 1.0 - 0.75 / std::sqrt(34.0);
  EXPECT_NEAR(rdf(kP + 0x10), 5.0 * fv, 1e-5);
  EXPECT_NEAR(rdf(kP + 0x00), 5.0 * fv, 1e-4);
  EXPECT_NEAR(rdf(kP + 0x08), 3000.0 + 3.0 * fv, 1e-3);
  EXPECT_EQ(rd32(kP + 0x170), 0x11110000u);
  expect_derived(kP);
}

}  // namespace

namespace {

TEST_F(BowlingContact, GroundStepWithASphereReachingTheGroundJustAtTheEndIsNoContact) {
  // Sphere 3 at e0 = -0.5 and still: t = sqrt(0 + 0.5 x 2) = 1.0, not < 1.0.
  const harness::Outcome o = harness::checked_run(0x3ED338, one_body(at([](EeContext& c) {
    standing_pin(kP, 0.0f, 3000.0f);
    for (u32 q = 0xC4; q < 0x100; q += 16) wrf(kP + q, rdf(kP + q) - 500.0f);
    wrf(kP + 0xF4, -45.5f);
    wrf(kP + 0x04, -650.0f);
    wrf(kP + 0x14, 2.0f);
    c.gpr[a0].lo = kP;
  })));
  ASSERT_TRUE(o.finished);
  EXPECT_EQ(rdf(kP + 0x04), -649.5f);
  EXPECT_EQ(rdf(kP + 0x14), 3.0f);
  EXPECT_EQ(rd32(kP + 0x170), 0x11110000u);
  expect_derived(kP);
}

}  // namespace

namespace {

// ---- the room's planes ---------------------------------------------------------------------
// The room: a far wall at z = 20000 - t, the floor plane at t - 1176 and two
// side walls at -640 + t and 640 - t; the faces, margins and restitutions
// below are the fixture's, every one distinct.

void put_room() {
  const struct {
    u32 off;
    float v;
  } k[] = {
      {0x75A4, 15000.0f},                                                                        // the z gate
      {0x75A0, -500.0f},  {0x759C, 500.0f},  {0x7598, -2000.0f}, {0x7594, 20000.0f},           // A
      {0x7590, 0.5f},     {0x758C, 0.25f},                                                     // A: K, R
      {0x7588, -600.0f},  {0x7584, 600.0f},  {0x7580, 15000.0f}, {0x757C, 19500.0f},           // B
      {0x7578, 0.75f},    {0x7574, 0.5f},                                                      // B: K, R
      {0x7570, -640.0f},  {0x756C, 15500.0f}, {0x7568, 19000.0f}, {0x7564, 1.0f}, {0x7560, 0.375f},  // C
      {0x755C, 640.0f},   {0x7558, 0.25f},   {0x7554, 0.625f},                                 // D
  };
  for (const auto& e : k) wrf(kGp - e.off, e.v);
}

struct RoomPoint {
  float p[3], q[3];
};

// A body at (x, y, z) moving at v, its four current and previous points all
// at its position (crossing nothing), point i then set as given.
void room_body(u32 b, const float (&pos)[3], const float (&v)[3]) {
  pose_body(b, pos[0], pos[1], pos[2], 0.0f, 0.0f, v[0], v[1], v[2]);
  for (u32 i = 0; i < 4; ++i) {
    wr_quad(b + 0x80 + 16 * i, pos[0], pos[1], pos[2], 1.0f);
    wr_quad(b + 0xC0 + 16 * i, pos[0], pos[1], pos[2], 1.0f);
  }
}
void room_point(u32 b, u32 i, const RoomPoint& r) {
  wr_quad(b + 0x80 + 16 * i, r.p[0], r.p[1], r.p[2], 1.0f);
  wr_quad(b + 0xC0 + 16 * i, r.q[0], r.q[1], r.q[2], 1.0f);
}

// The registers a routine and its callees may leave changed, and the run's sp and gp.
const std::initializer_list<u32> kCallerSaved = {sp, gp, at, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, t8, t9, ra};

u32 count_of(const std::vector<u32>& v, u32 x) { return static_cast<u32>(std::count(v.begin(), v.end(), x)); }

class BowlingRoom : public BowlingContact {
 protected:
  void SetUp() override {
    BowlingContact::SetUp();
    put_room();
  }
};

struct RoomCase {
  const char* what;
  float pos[3], v[3];
  std::vector<std::pair<u32, RoomPoint>> points;
  float pos_after[3], v_after[3];
  u32 derivations;  // runs of 0x3ECAD8
};

constexpr float kIn[3] = {0.0f, -600.0f, 17000.0f};

TEST_F(BowlingRoom, PlanesCrossedInsideTheirFacesPushTheBodyBackAndDampItsSpeed) {
  // Radii 40, 50, 60, 45; A's plane 20000 - t with m = t/2, B's t - 1176 with
  // m = 3t/4, C's -640 + t with m = t, D's 640 - t with m = t/4.
  const RoomCase cases[] = {
      {"A: point 1 30 deep", {0, -600, 17000}, {2.5f, -3, 12}, {{1, {{100, -1500, 19980}, {100, -1500, 19940}}}},
       {0, -600, 16970}, {2.5f, -3, -3}, 1},
      {"A: d2 = 0.0 is no crossing", {0, -600, 17000}, {2.5f, -3, 12}, {{0, {{100, -1500, 19990}, {100, -1500, 19960}}}},
       {0, -600, 17000}, {2.5f, -3, 12}, 0},
      {"A: d1 = 0.0 is a crossing", {0, -600, 17000}, {2.5f, -3, 12}, {{0, {{100, -1500, 19960}, {100, -1500, 19940}}}},
       {0, -600, 17000}, {2.5f, -3, -3}, 1},
      {"A: on lo - m of x is outside", {0, -600, 17000}, {2.5f, -3, 12}, {{0, {{-520, -1500, 19980}, {-520, -1500, 19940}}}},
       {0, -600, 17000}, {2.5f, -3, 12}, 0},
      {"A: just inside lo - m of x", {0, -600, 17000}, {2.5f, -3, 12},
       {{0, {{-519.5f, -1500, 19980}, {-519.5f, -1500, 19940}}}}, {0, -600, 16980}, {2.5f, -3, -3}, 1},
      {"A: on hi + m of x is outside", {0, -600, 17000}, {2.5f, -3, 12}, {{0, {{520, -1500, 19980}, {520, -1500, 19940}}}},
       {0, -600, 17000}, {2.5f, -3, 12}, 0},
      {"A: on lo - m of y is outside", {0, -600, 17000}, {2.5f, -3, 12}, {{0, {{0, -2020, 19980}, {0, -2020, 19940}}}},
       {0, -600, 17000}, {2.5f, -3, 12}, 0},
      {"A: on hi + m of y is outside", {0, -600, 17000}, {2.5f, -3, 12}, {{0, {{0, -1156, 19980}, {0, -1156, 19940}}}},
       {0, -600, 17000}, {2.5f, -3, 12}, 0},
      {"A: just inside hi + m of y", {0, -600, 17000}, {2.5f, -3, 12}, {{0, {{0, -1156.5f, 19980}, {0, -1156.5f, 19940}}}},
       {0, -600, 16980}, {2.5f, -3, -3}, 1},
      {"A: moving away keeps the speed", {0, -600, 17000}, {2.5f, -3, -12}, {{1, {{100, -1500, 19980}, {100, -1500, 19940}}}},
       {0, -600, 16970}, {2.5f, -3, -12}, 1},
      {"A: v = 0.0 keeps the speed", {0, -600, 17000}, {2.5f, -3, 0}, {{1, {{100, -1500, 19980}, {100, -1500, 19940}}}},
       {0, -600, 16970}, {2.5f, -3, 0}, 1},
      {"A: the deeper of two points", {0, -600, 17000}, {2.5f, -3, 12},
       {{0, {{0, -1500, 19990}, {0, -1500, 19950}}}, {3, {{0, -1500, 19995}, {0, -1500, 19935}}}},
       {0, -600, 16960}, {2.5f, -3, -3}, 1},
      {"A's hit ends the routine before B", {0, -600, 17000}, {2.5f, -3, 12},
       {{1, {{100, -1500, 19980}, {100, -1500, 19940}}}, {2, {{0, -1126, 17000}, {0, -1086, 17000}}}},
       {0, -600, 16970}, {2.5f, -3, -3}, 1},
      {"B: point 2 10 deep", {0, -600, 17000}, {2.5f, -3, 12}, {{2, {{0, -1126, 17000}, {0, -1086, 17000}}}},
       {0, -590, 17000}, {2.5f, 1.5f, 12}, 1},
      {"B: outside its z face", {0, -600, 17000}, {2.5f, -3, 12}, {{2, {{0, -1126, 19545}, {0, -1086, 19545}}}},
       {0, -600, 17000}, {2.5f, -3, 12}, 0},
      {"D: point 1 10 deep", {0, -600, 17000}, {2.5f, -3, 12}, {{1, {{600, -600, 17000}, {560, -600, 17000}}}},
       {-10, -600, 17000}, {-1.5625f, -3, 12}, 1},
      // The crossing rules and the faces of B, C and D against their own
      // compares: d1 = 0.0 crosses, d2 = 0.0 does not, in every pass; C's y
      // face ends at 0.0 + m; D takes C's z bounds with its own margin t/4.
      {"B: d1 = 0.0 is a crossing", {0, -600, 17000}, {2.5f, -3, 12}, {{2, {{0, -1116, 17000}, {0, -1086, 17000}}}},
       {0, -600, 17000}, {2.5f, 1.5f, 12}, 1},
      {"B: d2 = 0.0 is no crossing", {0, -600, 17000}, {2.5f, -3, 12}, {{2, {{0, -1126, 17000}, {0, -1116, 17000}}}},
       {0, -600, 17000}, {2.5f, -3, 12}, 0},
      {"C: d1 = 0.0 is a crossing", {0, -600, 17000}, {-4, -3, 12}, {{3, {{-595, -600, 17000}, {-565, -600, 17000}}}},
       {0, -600, 17000}, {1.5f, -3, 12}, 1},
      {"C: d2 = 0.0 is no crossing", {0, -600, 17000}, {-4, -3, 12}, {{3, {{-605, -600, 17000}, {-595, -600, 17000}}}},
       {0, -600, 17000}, {-4, -3, 12}, 0},
      {"C: on 0.0 + m of y is outside", {0, -600, 17000}, {-4, -3, 12}, {{3, {{-605, 45, 17000}, {-565, 45, 17000}}}},
       {0, -600, 17000}, {-4, -3, 12}, 0},
      {"C: just inside 0.0 + m of y", {0, -600, 17000}, {-4, -3, 12},
       {{3, {{-605, 44.5f, 17000}, {-565, 44.5f, 17000}}}}, {10, -600, 17000}, {1.5f, -3, 12}, 1},
      {"D: d1 = 0.0 is a crossing", {0, -600, 17000}, {2.5f, -3, 12}, {{1, {{590, -600, 17000}, {560, -600, 17000}}}},
       {0, -600, 17000}, {-1.5625f, -3, 12}, 1},
      {"D: d2 = 0.0 is no crossing", {0, -600, 17000}, {2.5f, -3, 12}, {{1, {{600, -600, 17000}, {590, -600, 17000}}}},
       {0, -600, 17000}, {2.5f, -3, 12}, 0},
      {"D: on C's hi + m of z is outside", {0, -600, 17000}, {2.5f, -3, 12},
       {{1, {{600, -600, 19012.5f}, {560, -600, 19012.5f}}}}, {0, -600, 17000}, {2.5f, -3, 12}, 0},
      {"D: just inside C's hi + m of z", {0, -600, 17000}, {2.5f, -3, 12},
       {{1, {{600, -600, 19012.0f}, {560, -600, 19012.0f}}}}, {-10, -600, 17000}, {-1.5625f, -3, 12}, 1},
      {"C: point 3 10 deep", {0, -600, 17000}, {-4, -3, 12}, {{3, {{-605, -600, 17000}, {-565, -600, 17000}}}},
       {10, -600, 17000}, {1.5f, -3, 12}, 1},
      {"C hit: D not tested", {0, -600, 17000}, {-4, -3, 12},
       {{3, {{-605, -600, 17000}, {-565, -600, 17000}}}, {1, {{600, -600, 17000}, {560, -600, 17000}}}},
       {10, -600, 17000}, {1.5f, -3, 12}, 1},
      // Each pass's other face bounds, a shallower point after a deeper one
      // and a speed already leaving the plane.
      {"A: a shallower later point keeps the deeper", {0, -600, 17000}, {2.5f, -3, 12},
       {{0, {{0, -1500, 19995}, {0, -1500, 19935}}}, {3, {{0, -1500, 19985}, {0, -1500, 19950}}}},
       {0, -600, 16965}, {2.5f, -3, -3}, 1},
      {"B: on hi + m of x is outside", {0, -600, 17000}, {2.5f, -3, 12}, {{2, {{645, -1126, 17000}, {645, -1086, 17000}}}},
       {0, -600, 17000}, {2.5f, -3, 12}, 0},
      {"B: just inside hi + m of x", {0, -600, 17000}, {2.5f, -3, 12},
       {{2, {{644.5f, -1126, 17000}, {644.5f, -1086, 17000}}}}, {0, -590, 17000}, {2.5f, 1.5f, 12}, 1},
      {"B: on lo - m of z is outside", {0, -600, 17000}, {2.5f, -3, 12}, {{2, {{0, -1126, 14955}, {0, -1086, 14955}}}},
       {0, -600, 17000}, {2.5f, -3, 12}, 0},
      {"B: a shallower later point keeps the deeper", {0, -600, 17000}, {2.5f, -3, 12},
       {{0, {{0, -1156, 17000}, {0, -1100, 17000}}}, {2, {{0, -1126, 17000}, {0, -1086, 17000}}}},
       {0, -580, 17000}, {2.5f, 1.5f, 12}, 1},
      {"B: moving up keeps the speed", {0, -600, 17000}, {2.5f, 3, 12}, {{2, {{0, -1126, 17000}, {0, -1086, 17000}}}},
       {0, -590, 17000}, {2.5f, 3, 12}, 1},
      {"C: on lo - m of z is outside", {0, -600, 17000}, {-4, -3, 12}, {{3, {{-605, -600, 15455}, {-565, -600, 15455}}}},
       {0, -600, 17000}, {-4, -3, 12}, 0},
      {"C: on hi + m of z is outside", {0, -600, 17000}, {-4, -3, 12}, {{3, {{-605, -600, 19045}, {-565, -600, 19045}}}},
       {0, -600, 17000}, {-4, -3, 12}, 0},
      {"C: just inside hi + m of z", {0, -600, 17000}, {-4, -3, 12},
       {{3, {{-605, -600, 19044.5f}, {-565, -600, 19044.5f}}}}, {10, -600, 17000}, {1.5f, -3, 12}, 1},
      {"D: on 0.0 + m of y is outside", {0, -600, 17000}, {2.5f, -3, 12}, {{1, {{600, 12.5f, 17000}, {560, 12.5f, 17000}}}},
       {0, -600, 17000}, {2.5f, -3, 12}, 0},
      {"D: on C's lo - m of z is outside", {0, -600, 17000}, {2.5f, -3, 12},
       {{1, {{600, -600, 15487.5f}, {560, -600, 15487.5f}}}}, {0, -600, 17000}, {2.5f, -3, 12}, 0},
      {"D: just inside C's lo - m of z", {0, -600, 17000}, {2.5f, -3, 12},
       {{1, {{600, -600, 15488.0f}, {560, -600, 15488.0f}}}}, {-10, -600, 17000}, {-1.5625f, -3, 12}, 1},
      {"D: a shallower later point keeps the deeper", {0, -600, 17000}, {2.5f, -3, 12},
       {{0, {{620, -600, 17000}, {560, -600, 17000}}}, {1, {{600, -600, 17000}, {560, -600, 17000}}}},
       {-20, -600, 17000}, {-1.5625f, -3, 12}, 1},
      {"D: moving away keeps the speed", {0, -600, 17000}, {-2.5f, -3, 12}, {{1, {{600, -600, 17000}, {560, -600, 17000}}}},
       {-10, -600, 17000}, {-2.5f, -3, 12}, 1},
      {"below the z gate", {0, -600, 14999}, {2.5f, -3, 12}, {{1, {{100, -1500, 19980}, {100, -1500, 19940}}}},
       {0, -600, 14999}, {2.5f, -3, 12}, 0},
      {"at the z gate", {0, -600, 15000}, {2.5f, -3, 12}, {{1, {{100, -1500, 19980}, {100, -1500, 19940}}}},
       {0, -600, 14970}, {2.5f, -3, -3}, 1},
  };
  for (const RoomCase& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s = one_body(at([&k](EeContext& c) {
      room_body(kP, k.pos, k.v);
      for (const auto& [i, r] : k.points) room_point(kP, i, r);
      c.gpr[a0].lo = kP;
    }));
    const harness::Outcome o = harness::checked_run(0x3EE598, s);
    ASSERT_TRUE(o.finished);
    // The plain run's labels: 0x3ECAD8 once per hit.
    harness::reset_run();
    const harness::Outcome p = harness::run(0x3EE598, harness::Mode::plain, s);
    EXPECT_EQ(count_of(harness::probes(), 0x3ECAD8), k.derivations);
    for (u32 l = 0; l < 3; ++l) {
      EXPECT_EQ(rdf(kP + 4 * l), k.pos_after[l]) << l;
      EXPECT_EQ(rdf(kP + 0x10 + 4 * l), k.v_after[l]) << l;
    }
    EXPECT_EQ(rd32(kP + 0x0C), kOne);
    EXPECT_EQ(rd32(kP + 0x1C), 0u);
    if (k.derivations) {
      expect_derived(kP);
    } else {
      // Nothing stored but the stack.
      for (const harness::Span& st : p.stores) EXPECT_GE(st.addr, kSp - harness::kStackWindow) << std::hex << st.addr;
    }
    // The saved registers come back.
    EXPECT_TRUE(harness::registers_kept(o.ctx, kCallerSaved));
  }
}

TEST_F(BowlingRoom, PassBThenPassCBothHitOnTheRederivedPoints) {
  // B: point 2 10 below the floor plane; the derived points of the moved body
  // then lie past C's wall (previous x -565 against -640 + t).
  const auto fixture = [] {
    room_body(kP, {-605, -600, 17000}, {-4, -3, 12});
    room_point(kP, 2, {{-605, -1126, 17000}, {-565, -1086, 17000}});
    for (u32 i = 0; i < 4; ++i) {
      if (i != 2) room_point(kP, i, {{-605, -600, 17000}, {-565, -600, 17000}});
      wrf(kP + 0xC0 + 16 * i, -565.0f);
    }
  };
  const harness::Setup s = one_body(at([&](EeContext& c) {
    fixture();
    c.gpr[a0].lo = kP;
  }));
  // The expected C: the points that 0x3ECAD8 derives for the body after B,
  // the deepest of the crossing ones inside C's face.
  fixture();
  wrf(kP + 0x04, -590.0f);
  wrf(kP + 0x14, 1.5f);
  (void)harness::run(0x3ECAD8, harness::Mode::plain, one_body(at([](EeContext& c) { c.gpr[a0].lo = kP; })));
  u32 d = kOne;
  for (u32 i = 0; i < 4; ++i) {
    const u32 t = fbits(kR[i]), p = add(fbits(-640.0f), t);
    const u32 d1 = sub(rd32(kP + 0x80 + 16 * i), p), d2 = sub(p, rd32(kP + 0xC0 + 16 * i));
    ASSERT_TRUE(!lt(0, d1) && lt(d2, 0)) << i;  // every point crosses
    if (lt(d1, d)) d = d1;
  }
  const u32 x_after = sub(fbits(-605.0f), d);
  const harness::Outcome o = harness::checked_run(0x3EE598, s);
  ASSERT_TRUE(o.finished);
  harness::reset_run();
  (void)harness::run(0x3EE598, harness::Mode::plain, s);
  EXPECT_EQ(count_of(harness::probes(), 0x3ECAD8), 2u);
  EXPECT_EQ(rd32(kP), x_after);
  EXPECT_EQ(rdf(kP + 0x04), -590.0f);
  EXPECT_EQ(rdf(kP + 0x08), 17000.0f);
  EXPECT_EQ(rdf(kP + 0x10), 1.5f);  // -(-4) x 0.375
  EXPECT_EQ(rdf(kP + 0x14), 1.5f);  // -(-3) x 0.5
  EXPECT_EQ(rdf(kP + 0x18), 12.0f);
  expect_derived(kP);
}

TEST_F(BowlingRoom, OwnChargesOfTheRoomFollowThePlacedLayout) {
  const struct {
    const char* what;
    float z;
    bool hit;
    u64 own;
  } cases[] = {
      // The gate's block (22 words and the branch) and the epilogue (17 and JR).
      {"gated", 14999, false, 24 + 19},
      // Set-ups 16, 18, 15, 8; a point failing its first test 13 + 4; the hit
      // tests 3; the epilogue 19.
      {"no crossing", 17000, false, 24 + 16 + 71 + 18 + 71 + 15 + 71 + 8 + 71 + 19},
      // Point 1 through every test: 57; the hit 7 + 3, the jump 2, the call 2.
      {"A hit", 17000, true, 24 + 16 + 17 + 57 + 17 + 17 + 3 + 7 + 3 + 2 + 2 + 19},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s = one_body(at([&k](EeContext& c) {
      const float pos[3] = {0, -600, k.z};
      room_body(kP, pos, {2.5f, -3, 12});
      if (k.hit) room_point(kP, 1, {{100, -1500, 19980}, {100, -1500, 19940}});
      c.gpr[a0].lo = kP;
    }));
    EXPECT_EQ(harness::own_cycles(0x3EE598, 0x3EE598, 0x3EEBF8, s).own, k.own);
  }
}

// ---- the fixed spheres ---------------------------------------------------------------------

constexpr u32 kTable = 0x600000, kSpheres = kTable + 0x1F0;

// Fourteen spheres far from everything, the bytes around them distinct.
void far_spheres() {
  for (u32 a = kTable; a < kSpheres + 20 * 15; a += 4) wr32(a, 0x5A5A0000 + a - kTable);
  for (u32 n = 0; n < 15; ++n) {
    const u32 r = kSpheres + 20 * n;
    wr32(r, static_cast<u32>(20000 + 1000 * static_cast<i32>(n)));
    wr32(r + 4, static_cast<u32>(-5000));
    wr32(r + 8, static_cast<u32>(-3000 - static_cast<i32>(n)));
    wr32(r + 0x0C, 0xA5A50005u);  // radius 5, the next halfword distinct
  }
}
void sphere(u32 n, i32 x, i32 y, i32 z, i16 radius) {
  const u32 r = kSpheres + 20 * n;
  wr32(r, static_cast<u32>(x));
  wr32(r + 4, static_cast<u32>(y));
  wr32(r + 8, static_cast<u32>(z));
  wr32(r + 0x0C, 0xA5A50000u | static_cast<u16>(radius));
}

// The body at (0, -600, 17000), its current points far from every sphere,
// then point i at q.
void sphere_body(u32 i, const float (&q)[3]) {
  pose_body(kP, 0.0f, -600.0f, 17000.0f, 0.0f, 0.0f, 2.5f, -3.0f, 12.0f);
  for (u32 k = 0; k < 4; ++k) wr_quad(kP + 0x80 + 16 * k, 7.0f * k, -900.0f + k, 17100.0f, 1.0f);
  wr_quad(kP + 0x80 + 16 * i, q[0], q[1], q[2], 1.0f);
}

struct SphereCase {
  const char* what;
  u32 n;
  i32 centre[3];
  i16 radius;
  u32 point;
  float at[3];
  bool contact;
  float f12;  // (reach - dist) / dist
};

TEST_F(BowlingRoom, SpheresPushAContactPointOutAndApplyTheImpulse) {
  // Point radii 40, 50, 60, 45.
  const SphereCase cases[] = {
      {"sphere 13, dist 40 of 60", 13, {-300, -720, 17030}, 10, 1, {-276, -720, 17062}, true, 0.5f},
      {"sphere 0, dist 5 of 45", 0, {100, -650, 16000}, 0, 3, {103, -646, 16000}, true, 8.0f},
      {"on the surface", 13, {-300, -720, 17030}, 10, 1, {-240, -720, 17030}, false, 0},
      {"negative radius: reach 40", 6, {-2000, -1000, 15000}, -10, 1, {-2000, -1045, 15000}, false, 0},
      {"negative radius, inside", 6, {-2000, -1000, 15000}, -10, 1, {-2000, -968, 15000}, true, 0.25f},
      {"a fifteenth record is not read", 14, {-300, -720, 17030}, 10, 1, {-276, -720, 17062}, false, 0},
  };
  for (const SphereCase& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s = one_body(at([&k](EeContext& c) {
      far_spheres();
      sphere(k.n, k.centre[0], k.centre[1], k.centre[2], k.radius);
      sphere_body(k.point, k.at);
      c.gpr[a0].lo = kTable;
      c.gpr[a1].lo = kP;
    }));
    // The expected body: moved by offset x f12, the flag cleared, then the
    // push of 150 along the offset through 0x3ECDE8 and the points of
    // 0x3ECAD8, each run on its own.
    s.init(*std::make_unique<EeContext>());
    std::vector<u8> expect(ram(kP), ram(kP) + 0x180);
    if (k.contact) {
      const u32 off[4] = {sub(fbits(k.at[0]), fbits(static_cast<float>(k.centre[0]))),
                          sub(fbits(k.at[1]), fbits(static_cast<float>(k.centre[1]))),
                          sub(fbits(k.at[2]), fbits(static_cast<float>(k.centre[2]))), 0};
      const u32 dist = fpu_sqrt(add(add(mul(off[0], off[0]), mul(off[1], off[1])), mul(off[2], off[2])));
      for (u32 l = 0; l < 4; ++l) wr32(kP + 4 * l, add(rd32(kP + 4 * l), mul(off[l], fbits(k.f12))));
      wr32(kP + 0x178, 0);
      EeContext q{};
      fpu_div(q, 0, fbits(150.0f), dist);
      for (u32 l = 0; l < 4; ++l) wr32(0x100000 + 4 * l, mul(off[l], q.fpr[0]));
      const u32 point = kP + 0x80 + 16 * k.point;
      // One plain run each: the fixture is not rewritten between them.
      (void)harness::run(0x3ECDE8, harness::Mode::plain, one_body(at([point](EeContext& c) {
                           c.gpr[a0].lo = kP;
                           c.gpr[a1].lo = 0x100000;
                           c.gpr[a2].lo = point;
                         })));
      (void)harness::run(0x3ECAD8, harness::Mode::plain, one_body(at([](EeContext& c) { c.gpr[a0].lo = kP; })));
      expect.assign(ram(kP), ram(kP) + 0x180);
    }
    const harness::Outcome o = harness::checked_run(0x3EEBF8, s);
    ASSERT_TRUE(o.finished);
    for (u32 b = 0; b < 0x180; ++b) EXPECT_EQ(ram(kP)[b], expect[b]) << "byte +0x" << std::hex << b;
    harness::reset_run();
    (void)harness::run(0x3EEBF8, harness::Mode::plain, s);
    EXPECT_EQ(count_of(harness::probes(), 0x3ECDE8), k.contact ? 1u : 0u);
    EXPECT_EQ(count_of(harness::probes(), 0x3ECAD8), k.contact ? 1u : 0u);
  }
}

TEST_F(BowlingRoom, SpherePointAtTheCentreDividesByZeroAndDoesNotMove) {
  const harness::Setup s = one_body(at([](EeContext& c) {
    far_spheres();
    sphere(9, -300, -720, 17030, 10);
    sphere_body(0, {-300, -720, 17030});
    c.gpr[a0].lo = kTable;
    c.gpr[a1].lo = kP;
  }));
  s.init(*std::make_unique<EeContext>());
  std::vector<u8> expect(ram(kP), ram(kP) + 0x180);
  const harness::Outcome o = harness::checked_run(0x3EEBF8, s);
  ASSERT_TRUE(o.finished);
  // Both quotients overflow: the divide-by-zero and invalid bits of FCR31.
  EXPECT_EQ(o.ctx.fcr31 & 0x30000u, 0x30000u);
  for (u32 b = 0; b < 0x10; ++b) EXPECT_EQ(ram(kP)[b], expect[b]) << b;
  EXPECT_EQ(rd32(kP + 0x178), 0u);
  // The zero push leaves the speeds; the points derived again.
  for (u32 b = 0x10; b < 0x20; ++b) EXPECT_EQ(ram(kP)[b], expect[b]) << b;
  expect_derived(kP);
  harness::reset_run();
  (void)harness::run(0x3EEBF8, harness::Mode::plain, s);
  EXPECT_EQ(count_of(harness::probes(), 0x3ECDE8), 1u);
  EXPECT_EQ(count_of(harness::probes(), 0x3ECAD8), 1u);
}

TEST_F(BowlingRoom, SpheresWithoutContactChargeTheirLoops) {
  const harness::Setup s = one_body(at([](EeContext& c) {
    far_spheres();
    sphere_body(0, {7.0f, -900.0f, 17100.0f});
    c.gpr[a0].lo = kTable;
    c.gpr[a1].lo = kP;
  }));
  // Entry 18, sphere head 4, a point 38 + 4, the sphere's loop 4, epilogue 12.
  EXPECT_EQ(harness::own_cycles(0x3EEBF8, 0x3EEBF8, 0x3EED88, s).own, 18u + 14 * (4 + 4 * 42 + 4) + 12);
  const harness::Outcome o = harness::checked_run(0x3EEBF8, s);
  EXPECT_TRUE(harness::registers_kept(o.ctx, kCallerSaved));
}

}  // namespace


namespace {

// ---- the frame's update ----------------------------------------------------------------------

// The routine starts the update reaches, in order.
std::vector<u32> frame_calls() {
  static const u32 kWatched[] = {0x3EC768, 0x3EC9A0, 0x3EDC90, 0x3EE2F8, 0x3EDF88, 0x3ED338,
                                 0x3EE598, 0x3EEBF8, 0x3EBB80, 0x3EC200};
  std::vector<u32> r;
  for (const u32 a : harness::probes())
    if (std::find(std::begin(kWatched), std::end(kWatched), a) != std::end(kWatched)) r.push_back(a);
  return r;
}

// A rack of ten pins 300 apart, standing still well before the room's gate,
// only the `active` ones taking part; the ball rolling far before them.
void rack(std::initializer_list<u32> active) {
  for (u32 k = 0; k < 10; ++k) {
    const u32 b = kBodies + 0x180 * k;
    standing_pin(b, 300.0f * k - 1350.0f, 3000.0f + 17.0f * k);
    wr32(b + 0x174, 0);
  }
  for (const u32 k : active) wr32(kBodies + 0x180 * k + 0x174, 0x80000000u);
  rolling_ball(-150.0f, 500.0f, 20.0f);
  far_spheres();
}

// The calls of one pass over `active` (ascending) in mode 0.
std::vector<u32> expected_mode0(const std::vector<u32>& active, bool tail) {
  std::vector<u32> e = {0x3EC768};
  for (size_t i = 0; i < active.size(); ++i) e.insert(e.end(), {0x3EC9A0, 0x3EDC90});
  e.push_back(0x3EE2F8);
  for (size_t i = 0; i < active.size(); ++i) {
    for (size_t j = i + 1; j < active.size(); ++j) e.push_back(0x3EDF88);
    e.insert(e.end(), {0x3ED338, 0x3EE598});
  }
  if (tail) e.push_back(0x3EC200);
  return e;
}

TEST_F(BowlingRoom, FrameInModeZeroStepsTheBallTheActivePinsEveryPairAndTheRoom) {
  const struct {
    const char* what;
    std::vector<u32> active;
    u32 flags_2e, flags_34;
    bool tail;
  } cases[] = {
      {"four pins, the cue after", {0, 2, 3, 7}, 0, 0, true},
      {"four pins, flag 0x602E alone", {0, 2, 3, 7}, 0xFFFF0001u, 0xFFFF0000u, true},
      {"four pins, flag 0x6034 alone", {0, 2, 3, 7}, 0xFFFF0000u, 0xFFFF0001u, true},
      {"both flags: no cue", {0, 2, 3, 7}, 0xFFFF0001u, 0xFFFF0001u, false},
      {"both flags at 0x8000: no cue", {0, 2, 3, 7}, 0x00018000u, 0x00018000u, false},
      {"the last pin alone: no pair", {9}, 0, 0, true},
      {"no pin", {}, 0, 0, true},
      {"all ten", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 0, 0, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s = at([&k](EeContext& c) {
      rack({});
      for (const u32 b : k.active) wr32(kBodies + 0x180 * b + 0x174, 0x80000000u);
      // The halfwords at gp-0x6030 (mode), -0x602E and -0x6034 (low halves).
      wr32(kGp - 0x6030, 0x00010000u);  // mode 0, gp-0x602E's neighbour set
      wr32(kGp - 0x6030 + 0x02, k.flags_2e);
      wr32(kGp - 0x6034, k.flags_34);
      c.gpr[a0].lo = kTable;
    });
    s.init(*std::make_unique<EeContext>());
    std::vector<std::vector<u8>> before;
    for (u32 b = 0; b < 10; ++b) before.emplace_back(ram(kBodies + 0x180 * b), ram(kBodies + 0x180 * b) + 0x180);
    const harness::Outcome o = harness::checked_run(0x3EED88, s);
    ASSERT_TRUE(o.finished);
    harness::reset_run();
    (void)harness::run(0x3EED88, harness::Mode::plain, s);
    EXPECT_EQ(frame_calls(), expected_mode0(k.active, k.tail));
    // An inactive pin is left as it was.
    for (u32 b = 0; b < 10; ++b) {
      if (std::find(k.active.begin(), k.active.end(), b) == k.active.end()) {
        EXPECT_EQ(0, std::memcmp(ram(kBodies + 0x180 * b), before[b].data(), 0x180)) << b;
      }
    }
    EXPECT_TRUE(harness::registers_kept(o.ctx, kCallerSaved));
  }
}

// In mode 1 the frame places the ball from the motion set first: three
// identity matrices sum the fixture vector (4, -8, -2, 1) to three times it,
// scaled by 0.5 and stored with y and z negated; then the pins go on as from
// the return point.
TEST_F(BowlingRoom, FrameInModeOnePlacesTheBallFromTheMotionSetThenStepsThePins) {
  constexpr u32 kMotionSet = 0x1FC6350, kMatrices = 0x1FC6400;
  // Any mode but 0, 0x8000 too, takes this path.
  for (const u32 mode : {0x00000001u, 0x00008000u}) {
    SCOPED_TRACE(mode);
    const harness::Setup s = at([mode](EeContext& c) {
      rack({1, 4, 8});
      wr32(kGp - 0x6030, mode);
      for (u32 m = 0; m < 3; ++m) {
        for (u32 w = 0; w < 16; ++w) wrf(kMatrices + 0x40 * m + 4 * w, w % 5 == 0 ? 1.0f : 0.0f);
        wr32(kMotionSet + 4 * m, kMatrices + 0x40 * m);
      }
      ram(kMotionSet + 0x12)[0] = 0;  // the first of the mirrored sets
      wr_quad(0x523950, 4.0f, -8.0f, -2.0f, 1.0f);
      wrf(kGp - 0x76F0, 0.5f);
      wr_quad(kBall + 0x50, 7.0f, 7.0f, 7.0f, 7.0f);
      c.gpr[a0].lo = kTable;
    });
    const harness::Outcome o = harness::checked_run(0x3EED88, s);
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(rd32(kBall + 0x00), fbits(6.0f));
    EXPECT_EQ(rd32(kBall + 0x04), fbits(12.0f));
    EXPECT_EQ(rd32(kBall + 0x08), fbits(3.0f));
    for (u32 w = 0; w < 4; ++w) EXPECT_EQ(rd32(kBall + 0x50 + 4 * w), 0u) << "the ball's angles cleared, word " << w;
    harness::reset_run();
    (void)harness::run(0x3EED88, harness::Mode::plain, s);
    const std::vector<u32> e = {0x3EBB80, 0x3EC9A0, 0x3EEBF8, 0x3EC9A0, 0x3EEBF8, 0x3EC9A0, 0x3EEBF8, 0x3EDF88,
                                0x3EDF88, 0x3ED338,  0x3EE598, 0x3EDF88, 0x3ED338, 0x3EE598, 0x3ED338, 0x3EE598,
                                0x3EC200};
    EXPECT_EQ(frame_calls(), e);
    EXPECT_TRUE(harness::registers_kept(o.ctx, kCallerSaved));
  }
}

TEST_F(BowlingRoom, FrameInModeOneFromItsReturnPointStepsThePinsAgainstTheSpheres) {
  for (const bool tail : {true, false}) {
    SCOPED_TRACE(tail);
    const harness::Setup s = at(
        [tail](EeContext& c) {
          rack({1, 4, 8});
          wr32(kGp - 0x6030, tail ? 0x00000001u : 0x00010001u);
          wr32(kGp - 0x6034, tail ? 0u : 1u);
          // The frame the head made: ra 0x1000 and the saved registers.
          const u32 f = static_cast<u32>(c.gpr[sp].lo);
          for (u32 i = 0; i < 5; ++i) {
            wr32(f + 0x10 * i, 0x4000 + i);
            wr32(f + 0x10 * i + 4, 0);
          }
          wr32(f + 0x50, 0x1000);
          wr32(f + 0x54, 0);
          c.gpr[s3].lo = kTable;
          c.gpr[s2].lo = kBall;
          c.gpr[s0].lo = kBodies;
          c.gpr[s4].lo = kBodies + 0xF00;
        },
        0x60);
    const harness::Outcome o = harness::checked_run(0x3EEDC8, s);
    ASSERT_TRUE(o.finished);
    harness::reset_run();
    (void)harness::run(0x3EEDC8, harness::Mode::plain, s);
    std::vector<u32> e = {0x3EC9A0, 0x3EEBF8, 0x3EC9A0, 0x3EEBF8, 0x3EC9A0, 0x3EEBF8,
                          0x3EDF88, 0x3EDF88, 0x3ED338, 0x3EE598, 0x3EDF88, 0x3ED338, 0x3EE598, 0x3ED338, 0x3EE598};
    if (tail) e.push_back(0x3EC200);
    EXPECT_EQ(frame_calls(), e);
    for (u32 i = 0; i < 5; ++i) EXPECT_EQ(o.ctx.gpr[s0 + i].lo, 0x4000u + i);
  }
}

TEST_F(BowlingRoom, FrameOwnChargesInModeZero) {
  // Pins 2 and 5 active. Head 14, the ball's call 3; the step loop 6 per
  // inactive pin, 11 per active; the walls' call 2, the pairs' head 3; the
  // pair loop 6 per inactive pin, for pin 2: 3 + 3 + 2 + (8 for pin 5, 6 for
  // each of 3, 4, 6..9) + 2 + 2 + 3, for pin 5: 3 + 3 + 2 + 4 x 6 + 7; the
  // flag test 3, then the tail 8, or 2 and the return 8.
  const u64 body = 14 + 3 + (8 * 6 + 2 * 11) + 2 + 3 + (8 * 6 + 59 + 39) + 3;
  for (const bool both : {false, true}) {
    SCOPED_TRACE(both);
    const harness::Setup s = at([both](EeContext& c) {
      rack({2, 5});
      wr32(kGp - 0x6030, both ? 0x00010000u : 0u);
      wr32(kGp - 0x6034, 0x00010001u);
      c.gpr[a0].lo = kTable;
    });
    EXPECT_EQ(harness::own_cycles(0x3EED88, 0x3EED88, 0x3EEF00, s).own, body + (both ? 2 + 8 : 8));
  }
}

}  // namespace

namespace {

// ---- the draw matrices ---------------------------------------------------------------------

constexpr u32 kBodyBase = 0x1FC6160, kMatrixFrame = kSp - 0x120;

// The direction 0x353C88 writes into V (sp + 0x80 of the routine's frame).
void script_direction(float x, float y, float z) {
  std::vector<u8> v(16);
  const u32 w[4] = {fbits(x), fbits(y), fbits(z), kOne};
  std::memcpy(v.data(), w, 16);
  harness::script(0x353C88, {.writes = {{ram(kMatrixFrame + 0x80), v}}});
}

// What 0x3E91D0 builds from the base matrix and the angle block at a (plain run).
std::array<u32, 16> built(u32 base, u32 block) {
  std::vector<u8> keep(ram(0x100000), ram(0x100000) + 0x40);
  (void)harness::run(0x3E91D0, harness::Mode::plain, {.init = from_marked(kSp, kGp, [=](EeContext& c) {
                                                        c.gpr[a0].lo = 0x100000;
                                                        c.gpr[a1].lo = base;
                                                        c.gpr[a2].lo = block;
                                                      }),
                                                      .writes = {{0x100000, 0x40}}});
  std::array<u32, 16> m{};
  for (u32 i = 0; i < 16; ++i) m[i] = rd32(0x100000 + 4 * i);
  std::memcpy(ram(0x100000), keep.data(), keep.size());
  return m;
}

// The translation row moved by (x, -y, -z) of the position at p.
std::array<u32, 16> placed(std::array<u32, 16> m, u32 p) {
  m[12] = add(m[12], rd32(p));
  m[13] = sub(m[13], rd32(p + 4));
  m[14] = sub(m[14], rd32(p + 8));
  return m;
}

void matrix_scene(bool ball_on, float ball_z, std::initializer_list<u32> active) {
  rack(active);
  for (u32 r = 0; r < 4; ++r) wr_quad(kBodyBase + 16 * r, r == 0, r == 1, r == 2, r == 3);
  wr_quad(kBall, 35.5f, -150.25f, ball_z, 1.0f);
  wr_quad(kBall + 0x50, 0.125f, -0.5f, 0.75f, 0.0f);
  wr32(kBall + 0x74, ball_on ? 0x80000000u : 0u);
  wrf(kGp - 0x7550, 9000.0f);
  script_direction(0.25f, -2.0f, 0.5f);
  for (const u32 k : active) wr_quad(kBodies + 0x180 * k + 0x40, 0.0f, 0.0f, 0.0f, 0.0f);
}

TEST_F(BowlingRoom, MatricesOfTheBallUnderItsTwoConditionsAndOfEachActivePin) {
  const struct {
    const char* what;
    bool on;
    float z;
    std::vector<u32> active;
    bool ball;
  } cases[] = {
      {"ball drawn, two pins", true, 8999.5f, {3, 6}, true},
      {"ball off", false, 8999.5f, {3, 6}, false},
      {"ball at the z limit", true, 9000.0f, {0, 9}, false},
      {"ball beyond it", true, 9500.0f, {0}, false},
      {"ball alone", true, -20.0f, {}, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s = at([&k](EeContext&) {
      matrix_scene(k.on, k.z, {});
      for (const u32 b : k.active) {
        wr32(kBodies + 0x180 * b + 0x174, 1);
        wr_quad(kBodies + 0x180 * b + 0x40, 0.0f, 0.0f, 0.0f, 0.0f);
      }
    });
    const harness::Outcome o = harness::checked_run(0x3EEF00, s);
    ASSERT_TRUE(o.finished);
    EXPECT_TRUE(harness::registers_kept(o.ctx, kCallerSaved));
    drawn_matrices().clear();
    harness::reset_run();
    const harness::Outcome p = harness::run(0x3EEF00, harness::Mode::plain, s);
    // Slots 0 and 2 for the ball, then 1 and 3 for each active pin, all at
    // the frame's matrix with f12 = 1.0.
    std::vector<u64> slots;
    for (const auto& call : stub_calls_to(p, 0x3D10D0)) {
      slots.push_back(call.a[0]);
      EXPECT_EQ(call.a[1], u64{kMatrixFrame});
      EXPECT_EQ(call.f12, kOne);
    }
    std::vector<u64> want;
    if (k.ball) want = {0, 2};
    for (size_t i = 0; i < k.active.size(); ++i) want.insert(want.end(), {1, 3});
    EXPECT_EQ(slots, want);
    ASSERT_EQ(drawn_matrices().size(), want.size());
    // The first matrix of each pair: the builder's, its translation placed.
    size_t n = 0;
    if (k.ball) {
      EXPECT_EQ(drawn_matrices()[0], placed(built(0x1FC61A0, kBall + 0x50), kBall));
      n = 2;
    }
    for (const u32 b : k.active) {
      EXPECT_EQ(drawn_matrices()[n], placed(built(kBodyBase, kBodies + 0x180 * b + 0x40), kBodies + 0x180 * b)) << b;
      n += 2;
    }
    // The arc cosines of the ball's turn: only with the ball drawn.
    EXPECT_EQ(stub_calls_to(p, 0x407928).size(), k.ball ? 2u : 0u);
  }
}

TEST_F(BowlingRoom, TheSecondMatrixFlattensAlongTheDirectionOntoTheGround) {
  const harness::Setup s = at([](EeContext&) {
    matrix_scene(false, 0.0f, {});
    wr32(kBodies + 0x180 * 4 + 0x174, 1);
  });
  (void)harness::checked_run(0x3EEF00, s);
  drawn_matrices().clear();
  harness::reset_run();
  (void)harness::run(0x3EEF00, harness::Mode::plain, s);
  ASSERT_EQ(drawn_matrices().size(), 2u);
  const auto& m = drawn_matrices()[0];
  const auto& f = drawn_matrices()[1];
  // Each row p of the pin's matrix goes to p - (p.y / V.y) V, V = (0.25, -2, 0.5).
  const double v[3] = {0.25, -2.0, 0.5};
  for (u32 r = 0; r < 4; ++r) {
    const double py = fval(m[4 * r + 1]);
    for (u32 l = 0; l < 3; ++l) {
      const double want = fval(m[4 * r + l]) - py / v[1] * v[l];
      EXPECT_NEAR(fval(f[4 * r + l]), want, 1e-4 * (1 + std::abs(want))) << r << " " << l;
    }
    EXPECT_EQ(f[4 * r + 1] & 0x7FFFFFFFu, 0u) << r;  // on y = 0
  }
  // C's second row as stored: -V.x / V.y, 0, -V.z / V.y.
  EXPECT_EQ(rdf(kMatrixFrame + 0x50), 0.125f);
  EXPECT_EQ(rd32(kMatrixFrame + 0x54), 0u);
  EXPECT_EQ(rdf(kMatrixFrame + 0x58), 0.25f);
}

TEST_F(BowlingRoom, TheBallsTurnVectorFromTheDirection) {
  const harness::Setup s = at([](EeContext&) { matrix_scene(true, 100.0f, {}); });
  (void)harness::checked_run(0x3EEF00, s);
  harness::reset_run();
  const harness::Outcome p = harness::run(0x3EEF00, harness::Mode::plain, s);
  const auto acos_calls = stub_calls_to(p, 0x407928);
  ASSERT_EQ(acos_calls.size(), 2u);
  // f20 = sqrt(a a + c c); the ratios f20 / |V| and V.z / f20.
  const u32 a = fbits(0.25f), b = fbits(-2.0f), cz = fbits(0.5f);
  const u32 f20 = fpu_sqrt(add(mul(a, a), mul(cz, cz)));
  const u32 len = fpu_sqrt(add(add(mul(a, a), mul(b, b)), mul(cz, cz)));
  EeContext q{};
  fpu_div(q, 0, f20, len);
  fpu_div(q, 1, cz, f20);
  EXPECT_EQ(acos_calls[0].f12, q.fpr[0]);
  EXPECT_EQ(acos_calls[1].f12, q.fpr[1]);
  EXPECT_EQ(rd32(kMatrixFrame + 0x90), neg(fbits(std::acos(fval(q.fpr[0])))));
  EXPECT_EQ(rd32(kMatrixFrame + 0x94), fbits(std::acos(fval(q.fpr[1]))));
  EXPECT_EQ(rd32(kMatrixFrame + 0x98), neg(fbits(0.125f)));
  EXPECT_EQ(rd32(kMatrixFrame + 0x9C), 0u);
}

TEST_F(BowlingRoom, MatricesOwnChargesFollowThePlacedLayout) {
  // Ball not drawn (its word 0): head 18 + 2, 1 + 2, the row and the ball
  // word 12 + 2; the bodies' set-up 4; per inactive pin 3 + 3, per active
  // 3, the four calls' blocks 5, 4, 16, 4, 4, and 3; the epilogue 9 + 2.
  const harness::Setup s = at([](EeContext&) {
    matrix_scene(false, 0.0f, {});
    wr32(kBodies + 0x180 * 7 + 0x174, 1);
  });
  EXPECT_EQ(harness::own_cycles(0x3EEF00, 0x3EEF00, 0x3EF1D0, s).own,
            20u + 3 + 14 + 4 + 9 * 6 + (3 + 5 + 4 + 16 + 4 + 4 + 3) + 11);
}

}  // namespace

namespace {

// ---- every entry of the room, the spheres, the frame and the matrices --------------------

using RoomUnit = kit::UnitInfo<0x3EC000>;

void room_sweep_registers(EeContext& c) {
  from_marked(kSp, kGp)(c);
  for (u32 r = 1; r < 32; ++r)
    if (r != sp && r != gp) c.gpr[r].lo = c.gpr[r].hi = 0;
  for (u32 f = 0; f < 32; ++f) c.fpr[f] = 0;
  put_room();
  rack({1, 4, 8});
  room_body(kP, kIn, {2.5f, -3, 12});
  for (u32 r = 0; r < 4; ++r) wr_quad(kBodyBase + 16 * r, r == 0, r == 1, r == 2, r == 3);
  script_direction(0.25f, -2.0f, 0.5f);
  wr32(kBall + 0x74, 1);
  c.gpr[a0].lo = kP;
  const u32 at_ = harness::sweep_address();
  if (at_ < 0x3EEBF8) {
    c.gpr[s1].lo = kP;
    c.gpr[s2].lo = kP + 0x10;
    c.gpr[s3].lo = kRadius;
    c.gpr[s0].lo = 1;
  } else if (at_ < 0x3EED88) {
    c.gpr[a0].lo = kTable;
    c.gpr[a1].lo = kP;
    c.gpr[s0].lo = kP;
    c.gpr[s1].lo = kSpheres + 20 * 12;
    c.gpr[s2].lo = 12;
    c.gpr[s3].lo = 2;
    c.gpr[s4].lo = kP + 0x20;
  } else if (at_ < 0x3EEF00) {
    c.gpr[a0].lo = kTable;
    c.gpr[s0].lo = kBodies + 0x180 * 7;
    c.gpr[s1].lo = kBodies + 0x180 * 8;
    c.gpr[s2].lo = kBall;
    c.gpr[s3].lo = kTable;
    c.gpr[s4].lo = kBodies + 0xF00;
  } else {
    c.gpr[s0].lo = kBodies + 0x180 * 8;
    c.gpr[s1].lo = kBall;
    c.gpr[s2].lo = kBase;
    c.gpr[s3].lo = kBodies + 0xF00;
    c.gpr[s4].lo = kBodies + 0x180 * 8 + 0x40;
    c.gpr[s5].lo = kBodyBase;
  }
}

TEST_F(BowlingRoom, EveryEntryOfTheRoomSpheresFrameAndMatricesStartsAtItsOwnLabel) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> written = harness::entries_in<RoomUnit>({{0x3EE598, 0x3EF1D0}});
  EXPECT_EQ(written.size() - 1, 53u);
  const harness::Setup s{.init = room_sweep_registers, .max_dispatches = 400000, .writes = kRecords, .frame = 0x120};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<RoomUnit>(written, s)));
}

}  // namespace
