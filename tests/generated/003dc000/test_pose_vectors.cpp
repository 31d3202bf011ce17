// The pose update of joints 7-28 (unit 0x3DC000, 0x3DD918) with the vector
// routines of unit 0x348000 run real and the game's lookups recording stubs:
// a translation body's row-3 blend, J row 3 = t (M row 3) + (1 - t) J row 3
// on all four lanes, M's w being the identity's 1.0, for t = 0.5, 1 and 0;
// a rotation body at t = 0, which keeps J's rows through the real row blend
// and makes them orthonormal again with w = 0 and row 3 kept; a scale body
// at t = 0; an E body at t = 1, whose J becomes the rotation from its angles
// (the shared model of 0x349D70) with each row scaled and the translation;
// the attachment matrices' three products R = L x P, R + 0x40 = R x C and
// the rows of R x T over signed permutations, so that host arithmetic gives
// them exactly. Each against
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

// ---- the attachment matrices (0x3DE4E0) --------------------------------------------------------

constexpr u32 kAttach = 0x3DE4E0, kKeyframe = 0x367270;
constexpr u32 kAObj = 0x240000, kF0 = 0x254000, kBR = 0x260000, kBM = 0x270000, kTm = 0x280000, kPm = 0x290000;
constexpr u32 kSlot = 1, kSlotRecord = 0x879640 + 0xB8A0 * kSlot;
constexpr u32 kC = 0x4334C0, kPassTable = 0x46B010 + 12 * kSlot;
constexpr std::array<i16, 6> kPasses = {2, 5, 3, 7, 1, 4};  // a different attachment each pass
constexpr u16 kRowFactors[3][3] = {{0x2000, 0x1000, 0x0800}, {0x0800, 0x4000, 0x1000}, {0x1000, 0x1000, 0x2000}};
constexpr i16 kAngleHalves[3][3] = {{40, -30, 20}, {-7, 12, -64}, {100, 3, -1}};
constexpr float kAngleScale = 1.0f / 64.0f, kQ = 0.75f, kWrapScale = 1.0f / 32.0f;

using Mat = std::array<Row, 4>;

// A signed permutation with power-of-two entries, row 3 a translation: each
// lane of a product is one exact term (and the translation's).
Mat permutation(const int (&to)[3], const float (&by)[3], const Row& move) {
  Mat m{};
  for (u32 r = 0; r < 3; ++r) m[r][static_cast<u32>(to[r])] = by[r];
  m[3] = move;
  return m;
}
const Mat kPmat = permutation({1, 2, 0}, {2.0f, -0.5f, 1.0f}, {8.0f, -16.0f, 32.0f, 1.0f});
const Mat kCmat = permutation({2, 0, 1}, {-1.0f, 4.0f, 0.25f}, {0.5f, 1.5f, -2.5f, 1.0f});
const Mat kTmat = permutation({0, 2, 1}, {1.0f, 1.0f, -2.0f}, {-4.0f, 0.0f, 6.0f, 1.0f});

void put_mat(u32 at, const Mat& m) {
  for (u32 r = 0; r < 4; ++r)
    for (u32 l = 0; l < 4; ++l) wrf(at + 16 * r + 4 * l, m[r][l]);
}

// The row-vector product a x b: row i = a[i].x b0 + a[i].y b1 + a[i].z b2 + a[i].w b3.
Mat times(const Mat& a, const Mat& b) {
  Mat out{};
  for (u32 i = 0; i < 4; ++i)
    for (u32 l = 0; l < 4; ++l) out[i][l] = a[i][0] * b[0][l] + a[i][1] * b[1][l] + a[i][2] * b[2][l] + a[i][3] * b[3][l];
  return out;
}

// L's row 3 before the pass (the rotation only sets its w).
Row l_row3(u32 a) { return {static_cast<float>(a) + 0.5f, -1.0f, 2.0f * static_cast<float>(a), 9.0f}; }

harness::Setup attach_setup() {
  return {.init = from_marked(kSp, kGp,
                              [](EeContext& c) {
                                std::memset(ram(kAObj), 0, 0x100);
                                wr16(kAObj + 0x22, 9);
                                wr16(kAObj + 0xB058, 1);  // the frame index
                                wr16(kSlotRecord + 0xB130, 2);
                                std::memset(ram(kF0), 0, 0x100);
                                wr16(kF0, 3);      // frames
                                wr16(kF0 + 2, 7);  // triples per frame
                                const u32 F = kF0 + 4 + 6 * 7;
                                for (u32 j = 0; j < 3; ++j)
                                  for (u32 m = 0; m < 3; ++m) {
                                    wr16(F + 12 * j + 2 * m, kRowFactors[j][m]);
                                    wr16(F + 12 * j + 6 + 2 * m, static_cast<u16>(kAngleHalves[j][m]));
                                  }
                                for (u32 p = 0; p < 6; ++p) wr16(kPassTable + 2 * p, static_cast<u16>(kPasses[p]));
                                std::memset(ram(kBR + 0x4980), 0, 192 * 8);
                                for (u32 a = 0; a < 8; ++a) {
                                  wr32(kBR + 0x4980 + 192 * a + 0xB0, kPm);
                                  put_mat(kBM + 64 * a, Mat{});
                                  for (u32 l = 0; l < 4; ++l) wrf(kBM + 64 * a + 0x30 + 4 * l, l_row3(a)[l]);
                                }
                                put_mat(kPm, kPmat);
                                put_mat(kC, kCmat);
                                put_mat(kTm, kTmat);
                                wrf(kGp - 0x79E0, kAngleScale);
                                wrf(kGp - 0x79C8, kQ);
                                wrf(kGp - 0x79C4, kWrapScale);
                                rotation_model::place_series_and_offsets(kGp);
                                harness::script(kKeyframe, {.v0 = kF0, .f0 = 0, .writes = {}});
                                c.vu0.vf[0][3] = 0x3F800000;
                                c.gpr[a0].lo = kAObj;
                                c.gpr[a1].lo = kBR;
                                c.gpr[a2].lo = kBM;
                                c.gpr[a3].lo = kSlot;
                                c.gpr[t0].lo = kTm;
                              }),
          .memory = {{ram(kBR + 0x4980), 192 * 8}, {ram(kBM), 64 * 8}},
          .writes = {{kBR + 0x4980, 192 * 8}, {kBM, 64 * 8}}};
}

// Pass p's angles: 0x3DD788's (x, y negated in 16 bits) for the first three,
// 0x3DE428's wrapped ones after.
std::array<u32, 3> pass_angles(u32 p) {
  std::array<u32, 3> out;
  for (u32 m = 0; m < 3; ++m) {
    const i16 h = kAngleHalves[p % 3][m];
    const float v = p < 3 ? (m < 2 ? static_cast<float>(static_cast<i16>(-h)) : static_cast<float>(h)) * kAngleScale
                          : static_cast<float>(static_cast<i16>(static_cast<i32>(static_cast<float>(h) + kQ))) * kWrapScale;
    out[m] = bits(v);
  }
  return out;
}

class AttachVectors : public Fixture<0x3DC000, 0x348000, 0x364000> {};

TEST_F(AttachVectors, ProductsOfTheScaledRotationWithTheParentAndTheTwoMatrices) {
  const harness::Outcome o = harness::checked_run(kAttach, attach_setup());
  std::array<u32, 3> ks;
  for (u32 a = 0; a < 3; ++a) ks[a] = rd32(kGp + static_cast<u32>(rotation_model::kOffsetsXyz[a]));
  for (u32 p = 0; p < 6; ++p) {
    SCOPED_TRACE(testing::Message() << "pass " << p);
    const u32 a = static_cast<u32>(kPasses[p]), R = kBR + 0x4980 + 192 * a;
    const rotation_model::Rows rot = rotation_model::rotation_rows(pass_angles(p), ks, rotation_model::kOrderXyz);
    Mat L{};
    for (u32 r = 0; r < 3; ++r)
      for (u32 l = 0; l < 4; ++l)
        L[r][l] = value(rot[r][l]) * (static_cast<float>(kRowFactors[p % 3][r]) / 4096.0f);
    L[3] = l_row3(a);
    L[3][3] = 1.0f;
    for (u32 w = 0; w < 16; ++w) ASSERT_EQ(rd32(kBM + 64 * a + 4 * w), bits(L[w / 4][w % 4])) << "L word " << w;
    const Mat r0 = times(L, kPmat), r1 = times(r0, kCmat), r2 = times(r0, kTmat);
    for (u32 w = 0; w < 16; ++w) {
      ASSERT_EQ(rd32(R + 4 * w), bits(r0[w / 4][w % 4])) << "R = L x P, word " << w;
      ASSERT_EQ(rd32(R + 0x40 + 4 * w), bits(r1[w / 4][w % 4])) << "R x C, word " << w;
    }
    for (u32 w = 0; w < 12; ++w) ASSERT_EQ(rd32(R + 0x80 + 4 * w), bits(r2[w / 4][w % 4])) << "rows of R x T, word " << w;
    EXPECT_EQ(rd32(R + 0xB0), kPm) << "the parent pointer after the rows";
  }
  for (const u32 a : {0u, 6u}) {
    for (u32 w = 0; w < 48; ++w) EXPECT_EQ(rd32(kBR + 0x4980 + 192 * a + 4 * w), w == 44 ? kPm : 0u) << "record " << a;
  }
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  for (u32 r = s0; r <= s7; ++r) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r));
}

}  // namespace
