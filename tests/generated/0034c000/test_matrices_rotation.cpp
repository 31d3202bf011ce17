// The angle-triple matrices of unit 0x34C000 over the real unit 0x348000:
// the float path builds its rotation with 0x349EE0 and turns its 3x3 part
// into 4.12 fixed point, alike in the three modes. 0x3A9520 is a recording
// stub answering the float method; the angle factors, the coefficient
// quadword of the sine helper and the offsets K are fixtures (the sine's
// series and pi/2).
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>

#include "generated/helpers/fpu.h"
#include "tests/generated/common/rotation_model.h"
#include "tests/generated/common/unit_00354000.h"
#include "tests/generated/common/unit_test.h"

namespace {

using namespace unit_test;
namespace rm = rotation_model;

constexpr u32 kBase = 0x34E938, kAngles = 0x34ED90, kMethod = 0x3A9520;
constexpr u32 kGp = u12_unit::kGp, kSp = 0x1F0000, kFigure = 0x879640, kTriple = 0x100000, kOut = 0x100100;
constexpr u32 kTurn = 0x38C90FDB;  // 2 pi / 65536: a turn in 16 bits

// The float of an angle h with its factor pair, as both routines convert it.
u32 angle_of(u16 h, u32 factor) {
  const i32 v = h & 0x8000 ? static_cast<i32>(h) - 0x10000 : h;
  return fpu_mul(fpu_cvt_s(v), factor);
}

// The 4.12 matrix the routines store: each float times 4096, truncated, its
// low halfword at 6r + 2c.
u16 fixed(u32 v) { return static_cast<u16>(fpu_cvt_w(fpu_mul(v, 0x45800000u))); }

void expect_fixed_rotation(u32 dst, const std::array<u32, 3>& angles) {
  const rm::Rows want = rm::rotation_rows(angles, {rm::kHalfPi, rm::kHalfPi, rm::kHalfPi}, rm::kOrderZyx);
  for (u32 r = 0; r < 3; ++r)
    for (u32 c = 0; c < 3; ++c) EXPECT_EQ(rd16(dst + 6 * r + 2 * c), fixed(want[r][c])) << r << " " << c;
  // The host's Rz Ry Rx, within the series' error and one 4096th.
  const rm::HostRows host = rm::host_rotation(
      {std::bit_cast<float>(angles[0]), std::bit_cast<float>(angles[1]), std::bit_cast<float>(angles[2])},
      rm::kOrderZyx);
  for (u32 r = 0; r < 3; ++r)
    for (u32 c = 0; c < 3; ++c)
      EXPECT_NEAR(static_cast<i16>(rd16(dst + 6 * r + 2 * c)) / 4096.0, host[r][c], 0.02) << r << " " << c;
}

class MatricesRotation : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    harness::script(kMethod, {.v0 = 1, .f0 = 0, .writes = {}});
  }
};

TEST_F(MatricesRotation, AnglesToFixedMatrixNegatesTheAnglesAndTurnsZThenYThenX) {
  const std::array<u16, 3> cases[] = {{0x1555, 0xE000, 0x4000}, {0, 0, 0}, {0x8000, 0x7FFF, 0x0123}};
  for (const auto& h : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << h[0] << " " << h[1] << " " << h[2]);
    const harness::Setup s{.init = from_marked(kSp, u12_unit::kGp,
                                               [h](EeContext& c) {
                                                 u12_unit::vf0_w_one(c);
                                                 rm::place_series_and_offsets(kGp);
                                                 for (i32 o = -0x7FB4; o <= -0x7FA0; o += 4)
                                                   wr32(kGp + static_cast<u32>(o), kTurn);
                                                 for (u32 i = 0; i < 3; ++i) wr16(kTriple + 2 * i, h[i]);
                                                 std::memset(ram(kOut), 0x5A, 0x20);
                                                 c.gpr[a0].lo = kTriple;
                                                 c.gpr[a1].lo = kOut;
                                               }),
                           .memory = {{ram(kOut), 0x20}},
                           .writes = {{kOut, 18}}};
    const harness::Outcome o = harness::checked_run(kAngles, s);
    std::array<u32, 3> angles{};
    for (u32 i = 0; i < 3; ++i) angles[i] = angle_of(h[i], kTurn) ^ 0x80000000u;  // NEG.S
    expect_fixed_rotation(kOut, angles);
    EXPECT_EQ(rd16(kOut + 18), 0x5A5Au) << "the translation part is not touched";
    EXPECT_EQ(u12_unit::targets(o.calls), (std::vector<u32>{kMethod}));
  }
}

TEST_F(MatricesRotation, TheBaseMatrixTakesItsRotationFromTheFigureAngles) {
  const u16 h18 = 0x1000, h3c = 0x0123, h1c = 0x9000;
  const harness::Setup s{
      .init = from_marked(kSp, u12_unit::kGp,
                          [](EeContext& c) {
                            u12_unit::vf0_w_one(c);
                            rm::place_series_and_offsets(kGp);
                            for (i32 o = -0x7FDC; o <= -0x7FC8; o += 4) wr32(kGp + static_cast<u32>(o), kTurn);
                            std::memset(ram(kFigure), 0, 0xB8A0);
                            wr16(kFigure + 0x18, h18);
                            wr16(kFigure + 0x3C, h3c);
                            wr16(kFigure + 0x1C, h1c);
                            ram(kFigure + 0x11D)[0] = 1;  // placement 1: no heading offset
                            c.gpr[a0].lo = kFigure;
                          }),
      .memory = {{ram(kFigure), 0x600}},
      .writes = {{kFigure + 0x3C, 2}, {kFigure + 0x508, 0x20}, {kFigure + 0xB5D2, 2}, {kFigure + 0xB884, 2}}};
  harness::checked_run(kBase, s);
  // -h18, h3C and 0x8000 - h1C, each by its factor.
  const std::array<u32, 3> angles = {angle_of(static_cast<u16>(-h18), kTurn), angle_of(h3c, kTurn),
                                     angle_of(static_cast<u16>(0x8000 - h1c), kTurn)};
  expect_fixed_rotation(kFigure + 0x508, angles);
}

}  // namespace
