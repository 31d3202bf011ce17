// The pose update of joints 7-28 (unit 0x3DC000, 0x3DD918) with the vector
// routines of unit 0x348000 run real and the game's lookups recording stubs:
// a translation body's row-3 blend, J row 3 = t (M row 3) + (1 - t) J row 3
// on all four lanes, M's w being the identity's 1.0, for t = 0.5, 1 and 0;
// a rotation body at t = 0, which keeps J's rows through the real row blend
// and makes them orthonormal again with w = 0 and row 3 kept; a scale body
// at t = 0; an E body at t = 1, whose J becomes the rotation from its angles
// (the shared model of 0x349D70) with each row scaled and the translation. Each against
// host IEEE arithmetic on values it computes exactly, with every word of
// every joint compared.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "tests/generated/common/rotation_model.h"
#include "tests/generated/common/services_test.h"

namespace {

using namespace services_test;

constexpr u32 kPose = 0x3DD918;
constexpr u32 kAngleArray = 0x3B87F8, kPaused = 0x3A9698, kIdentity = 0x356710, kPoseFrame = 0x364298;
constexpr u32 kObj = 0x879640, kObjBytes = 0xB8A0;
constexpr u32 kA = 0x250000, kP = 0x252000, kTable = 0x522C60;
constexpr u32 kFrame = kSp - 0x110;  // M
// The translation from P + 0x42, the rotation from P, the rotation and
// scale kept at +0xB0A0 and +0xB0D0.
constexpr u32 kBody9 = 0x3DDDF0, kBody1 = 0x3DDA7C, kBody3 = 0x3DDABC, kBody2 = 0x3DDA88;
constexpr u32 kKept = kObj + 0xB0A0, kScale = kObj + 0xB0D0;

class PoseVectors : public Fixture<0x3DC000, 0x348000, 0x3B8000, 0x3A8000, 0x354000, 0x364000> {};

u32 joint(u32 j) { return kObj + 0x87D0 + 64 * j; }

// Joint j's word w: exact small values, distinct per joint and lane, some
// negative.
float joint_value(u32 j, u32 w) {
  const float v = static_cast<float>(j) + 0.125f * static_cast<float>(w + 1);
  return (w & 1) ? -v : v;
}

constexpr i16 kH[3] = {256, -8, 4};  // the 16-bit coordinates at P + 0x42

// Rows 0-2 of joint j for the rotation body: not unit, row 1 not at right
// angles to row 0, w lanes set, but every step of making them orthonormal
// exact.
using Row = std::array<float, 4>;
std::array<Row, 3> skewed_rows(u32 j) {
  const float y = static_cast<float>(1u << (j % 4));
  return {{{0.0f, y, 0.0f, 7.5f}, {4.0f, 5.0f + static_cast<float>(j), 0.0f, -3.25f}, {9.0f, -9.0f, 9.0f, 9.0f}}};
}

const float kScaleLanes[4] = {0.5f, -2.0f, 4.0f, 1.5f};
constexpr u16 kFactors[3] = {8192, 2048, 4096};

// Joint j's angles, one of them negative.
float angle(u32 j, u32 l) {
  const float a[3] = {0.125f * static_cast<float>(j % 5), -0.25f - static_cast<float>(j) / 64.0f, 1.0f};
  return a[l];
}

harness::Setup setup(float t, u32 body = kBody9) {
  return {.init = from_marked(kSp, kGp,
                              [t, body](EeContext& c) {
                                std::memset(ram(kObj), 0, kObjBytes);
                                wr16(kObj + 0x20, 3);   // model
                                wr32(kObj + 0x500, 3);  // n
                                wrf(kObj + 0xB090, t);
                                for (u32 j = 0; j < 98; ++j)
                                  for (u32 w = 0; w < 16; ++w) wrf(joint(j) + 4 * w, joint_value(j, w));
                                if (body == kBody1)
                                  for (u32 j = 7; j < 29; ++j)
                                    for (u32 r = 0; r < 3; ++r)
                                      for (u32 l = 0; l < 4; ++l) wrf(joint(j) + 16 * r + 4 * l, skewed_rows(j)[r][l]);
                                for (u32 r = 0; r < 3; ++r)
                                  for (u32 l = 0; l < 4; ++l) wrf(kKept + 16 * r + 4 * l, skewed_rows(9)[r][l]);
                                for (u32 l = 0; l < 4; ++l) wrf(kScale + 4 * l, kScaleLanes[l]);
                                std::memset(ram(kP), 0x5A, 0xC0);
                                for (u32 l = 0; l < 3; ++l) wr16(kP + 0x42 + 2 * l, static_cast<u16>(kH[l]));
                                // Body 2's row factors (2, 0.5, 1 in 4.12) and translation.
                                for (u32 l = 0; l < 3; ++l) wr16(kP + 0x06 + 2 * l, kFactors[l]);
                                for (u32 l = 0; l < 3; ++l) wr16(kP + 0x0C + 2 * l, static_cast<u16>(kH[l]));
                                for (u32 j = 0; j < 98; ++j)
                                  for (u32 l = 0; l < 3; ++l) wrf(kA + 12 * j + 4 * l, angle(j, l));
                                rotation_model::place_series_and_offsets(kGp);
                                for (u32 k = 0; k < 22; ++k) wr32(kTable + 4 * k, body);
                                wr32(kGp - 0x7210, 0);
                                wr32(kGp - 0x720C, 0);
                                wrf(kGp - 0x79DC, 0.25f);  // k
                                // The identity the stub stands for, into M.
                                std::vector<u8> identity(64, 0);
                                for (u32 r = 0; r < 4; ++r) {
                                  const u32 one = bits(1.0f);
                                  std::memcpy(identity.data() + 20 * r, &one, 4);
                                }
                                harness::script(kIdentity, {.v0 = 0, .f0 = 0, .writes = {{ram(kFrame), identity}}});
                                harness::script(kAngleArray, {.v0 = kA, .f0 = 0, .writes = {}});
                                harness::script(kPaused, {.v0 = 0, .f0 = 0, .writes = {}});
                                harness::script(kPoseFrame, {.v0 = kP, .f0 = 0, .writes = {}});
                                c.gpr[a0].lo = kObj;
                                c.vu0.vf[0][3] = 0x3F800000;  // VF0's w, as the console wires it
                              }),
          .memory = {{ram(kObj), kObjBytes}},
          .writes = {{kObj + 0x87D0, 98 * 64}, {kKept, 0x40}},
          .frame = 0};
}

TEST_F(PoseVectors, TranslationBodyBlendsRowThreeWithTheRealVectorBlend) {
  for (const float t : {0.5f, 1.0f, 0.0f}) {
    SCOPED_TRACE(testing::Message() << "t = " << t);
    const harness::Outcome o = harness::checked_run(kPose, setup(t));
    // M row 3: float(h) x float(n) x k, w the identity's.
    const float m[4] = {static_cast<float>(kH[0]) * 3.0f * 0.25f, static_cast<float>(kH[1]) * 3.0f * 0.25f,
                        static_cast<float>(kH[2]) * 3.0f * 0.25f, 1.0f};
    for (u32 l = 0; l < 4; ++l) EXPECT_EQ(rd32(kFrame + 0x30 + 4 * l), bits(m[l])) << "M row 3 lane " << l;
    for (u32 j = 0; j < 98; ++j) {
      SCOPED_TRACE(testing::Message() << "joint " << j);
      const bool posed = j >= 7 && j < 29;
      for (u32 w = 0; w < 16; ++w) {
        const float old = joint_value(j, w);
        const float want = posed && w >= 12 ? t * m[w - 12] + (1.0f - t) * old : old;
        ASSERT_EQ(rd32(joint(j) + 4 * w), bits(want)) << "word " << w;
      }
    }
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    for (u32 r = s0; r <= s7; ++r) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r));
  }
}

// Host arithmetic of the stated steps: row 0 normalised, d = row 1 . row 0,
// row 1 - row 0 d normalised, row 2 = row 0 x row 1, w = 0 in all three.
std::array<Row, 3> orthonormal(const std::array<Row, 3>& m) {
  auto unit = [](Row v) {
    const float n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return Row{v[0] / n, v[1] / n, v[2] / n, 0.0f};
  };
  const Row r0 = unit(m[0]);
  const float d = m[1][0] * r0[0] + m[1][1] * r0[1] + m[1][2] * r0[2];
  const Row r1 = unit({m[1][0] - r0[0] * d, m[1][1] - r0[1] * d, m[1][2] - r0[2] * d, 0.0f});
  const Row r2 = {r0[1] * r1[2] - r0[2] * r1[1], r0[2] * r1[0] - r0[0] * r1[2], r0[0] * r1[1] - r0[1] * r1[0], 0.0f};
  return {r0, r1, r2};
}

TEST_F(PoseVectors, RotationBodyAtTZeroKeepsTheRowsAndMakesThemOrthonormal) {
  const harness::Outcome o = harness::checked_run(kPose, setup(0.0f, kBody1));
  for (u32 j = 0; j < 98; ++j) {
    SCOPED_TRACE(testing::Message() << "joint " << j);
    const bool posed = j >= 7 && j < 29;
    const std::array<Row, 3> want = posed ? orthonormal(skewed_rows(j)) : std::array<Row, 3>{};
    for (u32 w = 0; w < 16; ++w) {
      const float v = posed && w < 12 ? want[w / 4][w % 4] : joint_value(j, w);
      ASSERT_EQ(rd32(joint(j) + 4 * w), bits(v)) << "word " << w;
    }
  }
  EXPECT_EQ(rd32(joint(7) + 0x20), bits(0.0f));
  EXPECT_EQ(rd32(joint(7) + 0x28), bits(-1.0f)) << "row 2 = (0, 1, 0) x (1, 0, 0)";
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  for (u32 r = s0; r <= s7; ++r) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r));
}

// At t = 0 every joint takes the kept rows made orthonormal (O, kept again
// for the next joint, which leaves them as they are), the kept scale stays
// and each of rows 0-2 is multiplied by it lane by lane (the zeros taking
// the scale's sign); row 3 is kept.
TEST_F(PoseVectors, ScaleBodyAtTZeroScalesTheKeptRotationLaneByLane) {
  const harness::Outcome o = harness::checked_run(kPose, setup(0.0f, kBody3));
  const std::array<Row, 3> kept = orthonormal(skewed_rows(9));
  for (u32 j = 0; j < 98; ++j) {
    SCOPED_TRACE(testing::Message() << "joint " << j);
    const bool posed = j >= 7 && j < 29;
    for (u32 w = 0; w < 16; ++w) {
      const float v = posed && w < 12 ? kept[w / 4][w % 4] * kScaleLanes[w % 4] : joint_value(j, w);
      ASSERT_EQ(rd32(joint(j) + 4 * w), bits(v)) << "word " << w;
    }
  }
  EXPECT_EQ(rd32(joint(7) + 0x04), bits(-2.0f));
  EXPECT_EQ(rd32(joint(7) + 0x00), 0x00000000u);
  EXPECT_EQ(rd32(joint(7) + 0x14), 0x80000000u) << "0 x -2";
  for (u32 w = 0; w < 12; ++w) EXPECT_EQ(rd32(kKept + 4 * w), bits(kept[w / 4][w % 4])) << "kept word " << w;
  for (u32 l = 0; l < 4; ++l) EXPECT_EQ(rd32(kScale + 4 * l), bits(kScaleLanes[l])) << "scale lane " << l;
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
}

// At t = 1 each joint's J is M: the rotation from its own angles, rows 0-2
// times 2, 0.5 and 1 (exact on any lane), row 3 the translation with the w
// of 1.0 that the rotation routine writes.
TEST_F(PoseVectors, EBodyAtTOneTakesTheScaledRotationAndTranslation) {
  const harness::Outcome o = harness::checked_run(kPose, setup(1.0f, kBody2));
  std::array<u32, 3> ks;
  for (u32 a = 0; a < 3; ++a) ks[a] = rd32(kGp + static_cast<u32>(rotation_model::kOffsetsXyz[a]));
  const float f[3] = {2.0f, 0.5f, 1.0f};
  const float m3[4] = {192.0f, -6.0f, 3.0f, 1.0f};
  for (u32 j = 0; j < 98; ++j) {
    SCOPED_TRACE(testing::Message() << "joint " << j);
    const bool posed = j >= 7 && j < 29;
    const rotation_model::Rows rot = rotation_model::rotation_rows(
        {bits(angle(j, 0)), bits(angle(j, 1)), bits(angle(j, 2))}, ks, rotation_model::kOrderXyz);
    for (u32 w = 0; w < 16; ++w) {
      const float v = !posed ? joint_value(j, w) : w < 12 ? value(rot[w / 4][w % 4]) * f[w / 4] : m3[w - 12];
      ASSERT_EQ(rd32(joint(j) + 4 * w), bits(v)) << "word " << w;
    }
  }
  EXPECT_NE(rd32(joint(7) + 0x00), rd32(joint(8) + 0x00)) << "each joint its own angles";
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
}

}  // namespace
