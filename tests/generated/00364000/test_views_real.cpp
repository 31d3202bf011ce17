// view_set_yaw of unit 0x364000 (with the harness probes) over the identity
// of unit 0x354000 and the real matrix routines of unit 0x348000, the turn
// about y and its sine helper 0x34AAF0 among them: the view is the yaw's
// rotation and the combined matrix the view under the two base matrices,
// both compared with the host. The base matrices and the sine series are
// fixtures; every other unit is a recording stub.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>

#include "tests/generated/common/rotation_model.h"
#include "tests/generated/common/tables_run.h"
#include "tests/generated/common/unit_00354000.h"

namespace {

using namespace unit_test;
namespace rm = rotation_model;
using u13_tables::kGp;
using Rows4 = std::array<std::array<double, 4>, 4>;

constexpr u32 kSetYaw = 0x3671D0;
constexpr u32 kCombined = 0x879420, kViewMatrix = 0x879460, kBase1 = 0x433400, kBase2 = 0x433480;
constexpr u32 kYaw = kGp - 0x7278;

// A base matrix: a turn about `axis` by `angle` with a translation row.
Rows4 base(int axis, float angle, double tx, double ty, double tz) {
  const rm::HostRows r = rm::host_axis(axis, angle);
  Rows4 m{};
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < 3; ++j) m[i][j] = static_cast<double>(static_cast<float>(r[i][j]));
  m[3] = {tx, ty, tz, 1};
  return m;
}
void put(u32 at, const Rows4& m) {
  for (u32 i = 0; i < 4; ++i)
    u12_unit::put_vec(at + 16 * i, {static_cast<float>(m[i][0]), static_cast<float>(m[i][1]),
                                    static_cast<float>(m[i][2]), static_cast<float>(m[i][3])});
}
class ViewsReal : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
  }
};

// Both signs of the yaw (the turn's two branches): View = Ry(yaw) with row 3
// (0, 0, 0, 1); combined = View Base1 Base2 (the product of the bases first,
// then the view's under it); the yaw kept.
TEST_F(ViewsReal, SetYawTurnsTheViewAndRebuildsTheCombined) {
  // About y and about x, so that no two of the three products commute.
  const Rows4 b1 = base(1, 0.3f, 10, -4, 250), b2 = base(0, -1.1f, -3, 2.5, 7);
  for (const float yaw : {0.5f, -2.0f}) {
    SCOPED_TRACE(yaw);
    const harness::Outcome o = u13_tables::run_marked(
        kSetYaw,
        [&](EeContext& c) {
          c.vu0.vf[0][3] = rm::kOne;  // VF0 as the console wires it
          rm::put_row(rm::kCoefficients2, rm::kTaylor);
          put(kBase1, b1);
          put(kBase2, b2);
          std::memset(guest_ram::ram(kCombined), 0x55, 0x80);
          c.fpr[12] = std::bit_cast<u32>(yaw);
        },
        {{kCombined, 0x90}, {kYaw, 4}});
    EXPECT_TRUE(o.calls.empty());
    Rows4 view{};
    const rm::HostRows r = rm::host_axis(1, yaw);
    for (std::size_t i = 0; i < 3; ++i)
      for (std::size_t j = 0; j < 3; ++j) view[i][j] = r[i][j];
    view[3][3] = 1;
    const Rows4 combined = rm::host_product(view, rm::host_product(b1, b2));
    for (u32 i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      const std::array<float, 4> v = u12_unit::get_vec(kViewMatrix + 16 * i), m = u12_unit::get_vec(kCombined + 16 * i);
      for (u32 j = 0; j < 4; ++j) {
        EXPECT_NEAR(v[j], view[i][j], 2e-6) << "view lane " << j;
        EXPECT_NEAR(m[j], combined[i][j], i == 3 ? 1e-4 : 1e-5) << "combined lane " << j;
      }
    }
    EXPECT_EQ(guest_ram::rd32(kYaw), std::bit_cast<u32>(yaw));
    EXPECT_EQ(o.ctx.gpr[sp].lo, u13_tables::kSp);
  }
}

}  // namespace
