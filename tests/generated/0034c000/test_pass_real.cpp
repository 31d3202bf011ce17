// The float joint pass of unit 0x34C000 (with the harness probes) over the
// real vector library of unit 0x348000, its rotations from three angles
// among them; every other unit is a recording stub, the arc tangent
// answering a scripted angle. The rotations are compared bit for bit with a
// model of their sequence, the products of the parent's quarter turn exactly
// and the end points with the host. The sine series, the offsets K (pi/2),
// the joints' angles, the parent matrix and the vector at 0x43BC90 are
// fixtures.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

#include "tests/generated/0034c000/joint_fixture.h"
#include "tests/generated/0034c000/joint_pass.h"
#include "tests/generated/common/first_at.h"
#include "tests/generated/common/rotation_model.h"
#include "tests/generated/common/unit_00354000.h"
#include "tests/generated/common/unit_test.h"

namespace {

using namespace unit_test;
using namespace joint_pass;
using joint_fixture::Mat;
using joint_fixture::Vec;
using u12_unit::bf;
using u12_unit::fb;

constexpr u32 kParentAt = kF + 0xDB0, kLength = 0x43BC90;
constexpr u32 kBitTwo = 0x34DC40;  // where the chain path tests bit 2 for its new rotation
// The joints' angles (x, y, z) in the model record, a negative one among
// them, and each local matrix's translation with a w the rotation replaces.
constexpr std::array<float, 3> kAngles[2] = {{0.5f, -1.25f, 2.0f}, {-0.75f, 0.0f, 3.0f}};
constexpr Vec kTranslation[2] = {{5, -6, 7, 9}, {-3, 2, 11, 9}};

std::array<u32, 3> words(const std::array<float, 3>& a) { return {fb(a[0]), fb(a[1]), fb(a[2])}; }
std::array<u32, 3> words_at(u32 at) { return {rd32(at), rd32(at + 4), rd32(at + 8)}; }
std::array<u32, 3> ks(const int (&offsets)[3]) {
  return {rd32(kGp + static_cast<u32>(offsets[0])), rd32(kGp + static_cast<u32>(offsets[1])),
          rd32(kGp + static_cast<u32>(offsets[2]))};
}

void expect_rows(u32 at, const rotation_model::Rows& want) {
  for (u32 r = 0; r < 3; ++r)
    for (u32 l = 0; l < 4; ++l) EXPECT_EQ(rd32(at + 16 * r + 4 * l), want[r][l]) << "row " << r << " lane " << l;
}

harness::Setup real_run(const PassRun& k, const Mat& parent, std::function<void(EeContext&)> more = {}) {
  harness::Setup s = pass_run(k);
  s.init = harness::chained(s.init, [parent, more](EeContext& c) {
    c.vu0.vf[0][3] = rotation_model::kOne;  // VF0 as the console wires it
    rotation_model::place_series_and_offsets(kGp);
    for (u32 i = 0; i < 2; ++i) {
      for (u32 a = 0; a < 3; ++a) wr32(kModel + 0x498 + 12 * i + 4 * a, fb(kAngles[i][a]));
      u12_unit::put_vec(local(i) + 0x30, kTranslation[i]);
    }
    joint_fixture::put_mat(kParentAt, parent);
    u12_unit::put_vec(kLength, {0, 0.5f, -0.25f, 1});
    if (more) more(c);
  }).init;
  return s;
}

// Not yet posed: each local matrix's rows 0-2 become the rotation (x, then y,
// then z) of the joint's angles and its w 1.0, its translation staying; W is
// the local matrix under the parent, and the end point (length, 0.5, -0.25, 1)
// under W.
TEST_F(Pass, TheFirstPassRotatesEachJointByItsAngles) {
  const PassRun k{.n = 2, .posed = 0, .joints = {Joint{.length = 120}, Joint{.length = -7}}};
  harness::checked_run(kPass, real_run(k, joint_fixture::kParent));
  for (u32 i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    expect_rows(local(i), rotation_model::rotation_rows(words(kAngles[i]), ks(rotation_model::kOffsetsXyz),
                                                        rotation_model::kOrderXyz));
    for (u32 l = 0; l < 3; ++l) EXPECT_EQ(bf(rd32(local(i) + 0x30 + 4 * l)), kTranslation[i][l]) << l;
    EXPECT_EQ(rd32(local(i) + 0x3C), rotation_model::kOne);
    const Mat l_mat = joint_fixture::get_mat(local(i)), w = joint_fixture::compose(joint_fixture::kParent, l_mat);
    EXPECT_EQ(joint_fixture::get_mat(block(i)), w);  // the quarter turn's products are exact
    const float len = static_cast<float>(k.joints[i].length);
    const Vec end = u12_unit::get_vec(kEnds + 16 * i);
    for (u32 l = 0; l < 3; ++l) {
      const double want = double{w[0][l]} * len + 0.5 * w[1][l] - 0.25 * w[2][l] + w[3][l];
      EXPECT_NEAR(end[l], want, 1e-5 * 200) << l;
    }
  }
  EXPECT_EQ(rd32(kLength), fb(-7.0f));
}

// Posed, the chain path: Q = the joint's angles' rotation (x, y, z) over the
// identity's copy at X; the new rotation at X+0x80 from the limited angles at
// X+0x110 (the arc tangent's 0.75 twice), x, y, z with bit 2 clear (its w
// then 1.0) and z, y, x with it set (row 3 kept); the local matrix the new
// rotation under Q.
TEST_F(Pass, TheChainPathsRotationsByBitTwo) {
  // The parent high above the ground, so no ground correction follows, and
  // with a w of 2 that X+0x80's row 3 takes before the new rotation.
  constexpr Mat kHigh = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 500, 0, 2}}};
  for (u8 flags : {0, 4}) {
    SCOPED_TRACE(int{flags});
    harness::script(kAtan, {.v0 = 0, .f0 = fb(0.75f), .writes = {}});
    Vec row3{};
    {
      const first_at::Watch choice(kBitTwo, [&row3] { row3 = u12_unit::get_vec(kX + 0xB0); });
      harness::checked_run(kPass, real_run({.joints = {Joint{.flags = flags}}}, kHigh));
    }
    ASSERT_TRUE(first_at::seen());
    EXPECT_EQ(row3, (Vec{0, 500, 0, 2}));
    EXPECT_GE(bf(rd32(kX + 0x174)), 0.0f) << "no ground correction";
    const std::array<u32, 3> angles = words_at(kX + 0x110);
    EXPECT_EQ(angles, (std::array<u32, 3>{0, fb(0.75f), fb(0.75f)}));
    expect_rows(kX, rotation_model::rotation_rows(words(kAngles[0]), ks(rotation_model::kOffsetsXyz),
                                                  rotation_model::kOrderXyz));
    EXPECT_EQ(rd32(kX + 0x3C), rotation_model::kOne);
    if (flags == 0) {
      expect_rows(kX + 0x80, rotation_model::rotation_rows(angles, ks(rotation_model::kOffsetsXyz),
                                                           rotation_model::kOrderXyz));
    } else {
      expect_rows(kX + 0x80, rotation_model::rotation_rows(angles, ks(rotation_model::kOffsetsZyx),
                                                           rotation_model::kOrderZyx));
    }
    EXPECT_EQ(u12_unit::get_vec(kX + 0xB0), (Vec{0, 500, 0, flags == 0 ? 1.0f : 2.0f}));
    const Mat q = joint_fixture::get_mat(kX), n = joint_fixture::get_mat(kX + 0x80), l_mat = joint_fixture::get_mat(local(0));
    for (u32 r = 0; r < 3; ++r)
      for (u32 c = 0; c < 3; ++c) {
        const double want = double{n[r][0]} * q[0][c] + double{n[r][1]} * q[1][c] + double{n[r][2]} * q[2][c];
        EXPECT_NEAR(l_mat[r][c], want, 1e-6) << "row " << r << " column " << c;
      }
  }
}

}  // namespace
