// The two-joint animation slots' rebuild of unit 0x350000 (with the harness
// probes) over the three-word copy of unit 0x354000 and the real matrix
// routines of unit 0x348000, the rotation from three angles and the turn
// about z among them; the pause flag and the model look-up are recording
// stubs. The rest rotation is compared bit for bit with a model of its
// sequence, the turn with the host, the products exactly. The slot
// constants, the model's rest angles, the sine series, the offsets K (pi/2)
// and the joints' matrices are fixtures.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "tests/generated/00350000/joint_slot.h"
#include "tests/generated/common/first_at.h"
#include "tests/generated/common/rotation_model.h"
#include "tests/generated/common/unit_00354000.h"
#include "tests/generated/common/unit_test.h"

namespace {

using namespace unit_test;
using namespace joint_slot;
using u12_unit::bf;
using u12_unit::fb;
using Vec = std::array<float, 4>;
namespace rm = rotation_model;

// Per joint (kB0, kB1): the rest angles, a negative one among them; the
// local translation; the parent, a quarter turn about y with a translation.
constexpr std::array<float, 3> kRest[2] = {{0.5f, -1.25f, 2.0f}, {-0.75f, 0.25f, -3.0f}};
constexpr Vec kTranslation[2] = {{7, -3, 2, 5}, {-4, 6, 0.5f, 5}};
constexpr Vec kParent[2][4] = {{{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {10, -20, 30, 1}},
                               {{0, 0, 1, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}, {-1, -2, -3, 1}}};
constexpr Vec kFixedRows[4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 100, 1}};
constexpr Vec kTRows[4] = {{0.5f, 0, 0, 0}, {0, 0.5f, 0, 0}, {0, 0, 0.5f, 0}, {0, 0, 0, 1}};

void put_rows(u32 at, const Vec (&rows)[4]) {
  for (u32 r = 0; r < 4; ++r) u12_unit::put_vec(at + 16 * r, rows[r]);
}
void get_rows(u32 at, Vec (&rows)[4]) {
  for (u32 r = 0; r < 4; ++r) rows[r] = u12_unit::get_vec(at + 16 * r);
}

// The slot held by the first gate: joint kB0 turned by 1.5 - A = 1.25 about
// z, joint kB1 by B - 0.5 = 0.25. Each local matrix: the rest rotation
// (x, then y, then z) turned about z, its translation kept and its w 1.0;
// the joint's matrix the local one under the parent, +0x40 that under the
// fixed matrix, +0x80 rows 0-2 of that under T.
TEST_F(JointSlots, JointsAreRebuiltFromTheirRestAnglesAndTurns) {
  constexpr float kTurn[2] = {1.25f, 0.25f};
  harness::Setup s = update_run(1, 0, 0, {0.25f, 0.75f, 2, 4, 9, 9});
  s.init = harness::chained(s.init, [](EeContext& c) {
             c.vu0.vf[0][3] = rm::kOne;  // VF0 as the console wires it
             rm::place_series_and_offsets(kGp);
             for (u32 n = 0; n < 2; ++n) {
               const u32 b = n == 0 ? kB0 : kB1;
               for (u32 a = 0; a < 3; ++a) wr32(kModel + 0x498 + 12 * b + 4 * a, fb(kRest[n][a]));
               u12_unit::put_vec(local(b) + 0x30, kTranslation[n]);
               put_rows(0x650000 + 0x100 * b, kParent[n]);
             }
             put_rows(kFixed, kFixedRows);
             put_rows(kT, kTRows);
           }).init;
  for (u32 b : {kB0, kB1}) s.writes.push_back({local(b), 64}), s.writes.push_back({joint(b), 0xB0});
  rm::Rows rested{};  // joint kB0's local rows as the rest rotation left them
  harness::Outcome o;
  {
    const first_at::Watch turn(kTurnZ, [&rested] {
      for (u32 r = 0; r < 3; ++r)
        for (u32 l = 0; l < 4; ++l) rested[r][l] = rd32(local(kB0) + 16 * r + 4 * l);
    });
    o = harness::checked_run(kUpdate, s);
  }
  ASSERT_TRUE(first_at::seen());
  EXPECT_EQ(rested, rm::rotation_rows({fb(kRest[0][0]), fb(kRest[0][1]), fb(kRest[0][2])},
                                      {rm::kHalfPi, rm::kHalfPi, rm::kHalfPi}, rm::kOrderXyz));
  EXPECT_EQ(u12_unit::targets(o.calls), (std::vector<u32>{kModelOf}));
  for (u32 n = 0; n < 2; ++n) {
    SCOPED_TRACE(n);
    const u32 b = n == 0 ? kB0 : kB1;
    Vec l[4], j[4];
    get_rows(local(b), l);
    get_rows(joint(b), j);
    const rm::HostRows want = rm::host_product(rm::host_rotation(kRest[n], rm::kOrderXyz), rm::host_axis(2, kTurn[n]));
    for (u32 r = 0; r < 3; ++r) {
      for (u32 c = 0; c < 3; ++c) EXPECT_NEAR(l[r][c], want[r][c], 2e-5) << "row " << r << " column " << c;
      EXPECT_EQ(l[r][3], 0.0f) << r;
    }
    EXPECT_EQ(l[3], (Vec{kTranslation[n][0], kTranslation[n][1], kTranslation[n][2], 1.0f}));
    for (u32 r = 0; r < 4; ++r) {
      SCOPED_TRACE(r);
      EXPECT_EQ(j[r], u12_unit::times(kParent[n], l[r]));
      EXPECT_EQ(u12_unit::get_vec(joint(b) + 0x40 + 16 * r), u12_unit::times(kFixedRows, j[r]));
      if (r < 3) {
        EXPECT_EQ(u12_unit::get_vec(joint(b) + 0x80 + 16 * r), u12_unit::times(kTRows, j[r]));
      }
    }
  }
}

}  // namespace
