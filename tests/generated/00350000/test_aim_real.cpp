// The four-joint aiming of unit 0x350000 over the real vector routines of
// unit 0x348000 (with the harness probes), joint 1's rest rotation 0x349EE0
// among them, seen where the aiming hands over to it; every other unit is a
// recording stub. The sine helper's coefficients and the offsets K are
// fixtures (the sine's series and pi/2).
#include <gtest/gtest.h>

#include <cstring>

#include "tests/generated/common/first_at.h"
#include "tests/generated/common/rotation_model.h"
#include "tests/generated/common/unit_00354000.h"
#include "tests/generated/common/unit_test.h"

namespace {

using namespace unit_test;
using u12_unit::fb;

constexpr u32 kAim = 0x351E98, kSp = 0x1F0000, kFig = 0x700000, kTarget = 0x6F0000, kGp = u12_unit::kGp;

class AimReal : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
  }
};

// Aiming not allowed: the copies, the inverse, the target moved to W2
// applied to the point at 0x521FE0 (a fixture, (0, 0, 4, 1)) and the count
// set to 2 run before joint 1's rest rotation, whose angle (gp-0x7A64, a
// fixture) is staged for it; the run then goes on to the end and, the aiming
// inactive, stores nothing into the figure.
TEST_F(AimReal, JointOnesRestRotationRunsAndTheFigureIsLeftAlone) {
  const harness::Setup s{
      .init = from_marked(kSp, u12_unit::kGp,
                          [](EeContext& c) {
                            u12_unit::vf0_w_one(c);
                            std::memset(ram(kFig), 0, 0xB140);
                            wr16(kFig + 30, 1);
                            wr32(kFig + 0x1220, kFig + 0x100);
                            for (u32 n = 0; n < 4; ++n) wr32(kFig + 0x100 + 20 * n, fb(1.0f));  // identity
                            for (u32 r : {0x1170u, 0x1230u, 0x1D70u, 0x1E30u, 0x8910u, 0x8950u, 0x8D10u, 0x8D50u})
                              for (u32 n = 0; n < 4; ++n) wr32(kFig + r + 20 * n, fb(1.0f));
                            wr32(kFig + 0x1230 + 0x34, fb(1.0f));  // joint 2 one up
                            u12_unit::put_vec(0x521FE0, {0, 0, 4, 1});
                            wr32(kGp - 0x7210, 0);
                            wr32(kGp - 0x720C, 0);
                            wr32(kGp - 0x7A64, fb(0.125f));
                            u12_unit::put_vec(kTarget, {5, 5, 5, 1});
                            rotation_model::place_series_and_offsets(kGp);
                            c.gpr[a0].lo = kFig;
                            c.gpr[a1].lo = kTarget;
                            c.gpr[a2].lo = kFig + 0x100;
                          }),
      .writes = {{kTarget, 16}, {kGp - 0x6108, 56}}};
  const u32 frame = kSp - 1760;
  std::array<float, 4> angles{}, target{};
  u32 target_slot = 0;
  {
    const first_at::Watch rest(0x349EE0, [&] {
      angles = u12_unit::get_vec(frame + 0x4F0);
      target = u12_unit::get_vec(kTarget);
      target_slot = rd32(frame + 0x5A0);
    });
    harness::checked_run(kAim, s);
  }
  ASSERT_TRUE(first_at::seen());
  const EeContext& c = first_at::ctx();
  EXPECT_EQ(c.gpr[ra].lo, 0x352490u);
  EXPECT_EQ(target, (std::array<float, 4>{0, 1, 4, 1}));
  EXPECT_EQ(target_slot, kTarget);
  EXPECT_EQ(c.gpr[a0].lo, frame + 0xD0);
  EXPECT_EQ(c.gpr[a1].lo, frame + 0x4F0);
  EXPECT_EQ(angles, (std::array<float, 4>{0.125f, 0.125f, 0, 0}));
  EXPECT_EQ(c.gpr[29].lo, frame);
  // After the whole run: the target and the count as set before the rotation.
  EXPECT_EQ(u12_unit::get_vec(kTarget), (std::array<float, 4>{0, 1, 4, 1}));
  EXPECT_EQ(rd32(kGp - 0x6108 + 4), 2u);
}

}  // namespace
