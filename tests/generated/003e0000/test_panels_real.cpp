// The swinging panel of unit 0x3E0000 over the real matrix routines of unit
// 0x348000 and the identity of unit 0x354000 (the turn about y runs real
// too, over the sine series placed as a fixture): the two strips' vertex
// coordinates against the host's rotation, product and projection, for the
// turned and the unturned panel, and the three modes over the whole chain.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "generated/units/00398000/e_00398000.h"
#include "tests/generated/common/packet_buffer.h"
#include "tests/generated/common/rotation_model.h"
#include "tests/generated/common/services_test.h"
#include "tests/generated/common/unit_00354000.h"

PACKET_BUFFER_UNIT()

namespace {

using namespace services_test;

constexpr u32 kPanel = 0x3E28A8;
constexpr u32 kTable = 0x46B330, kMatrix = 0x433440, kCounter = 0x1FC4A42;
constexpr u32 kBuf = 0x240000;

// Game data the test writes: eight points with w = 1.0 (x, y, z distinct),
// the panel matrix with its last column (0, 0, 0, 1) and a translation about
// the GS centre (2048, 2048), and the panel depth.
constexpr float kPoints[8][3] = {{-40, -30, 2},  {40, -30, -3}, {0, 30, 4},   {0, 30, -5},
                                 {-50, 35, 1.5f}, {50, 0, -2.5f}, {0, 0, 3.5f}, {0, 0, -4.5f}};
constexpr float kPanelMatrix[16] = {1.0f, 0.0f,  0.0f, 0, 0.0f,  0.875f, 0.0f,   0,
                                    0.0f, 0.25f, 1.0f, 0, 2048.5f, 2048.25f, 900.0f, 1};
constexpr float kDepth = 35.0f;

struct Args {
  float x, y, px, py, swing;
  i16 p;
};

harness::Setup setup(const Args& k) {
  return {.init = from_marked(kSp, kGp,
                              [k](EeContext& c) {
                                rotation_model::put_row(rotation_model::kCoefficients2, rotation_model::kTaylor);
                                for (u32 i = 0; i < 8; ++i) {
                                  for (u32 j = 0; j < 3; ++j) wrf(kTable + 16 * i + 4 * j, kPoints[i][j]);
                                  wrf(kTable + 16 * i + 12, 1.0f);
                                }
                                for (u32 i = 0; i < 16; ++i) wrf(kMatrix + 4 * i, kPanelMatrix[i]);
                                wrf(kGp - 0x78AC, kDepth);
                                wr16(kCounter, static_cast<u16>(k.p));
                                packet_buffer::start(kBuf);
                                std::memset(ram(kBuf), 0xEE, 0x100);
                                c.fpr[12] = bits(k.x);
                                c.fpr[13] = bits(k.y);
                                c.fpr[14] = bits(k.px);
                                c.fpr[15] = bits(k.py);
                                c.fpr[16] = bits(k.swing);
                                u12_unit::vf0_w_one(c);
                              }),
          .memory = {{ram(kTable), 0x80}, {ram(kBuf), 0x100}},
          .writes = {{kTable, 0x80}, {kBuf, 0x100}}};
}

class PanelsReal : public Fixture<0x3E0000, 0x398000, 0x348000, 0x354000> {};

// The host's panel: the points (with the routine's six fields) turned by
// theta about y, lifted by the depth, placed by the matrix whose translation
// moved by (x - 320, trunc(y) - 224), in 12.4 pixels.
std::array<std::array<double, 2>, 8> host_points(const Args& k) {
  const double th = k.p >= 16 ? 0.0 : static_cast<double>(k.swing) * (16 - k.p) / 32.0;
  const double ry[4][4] = {{std::cos(th), 0, -std::sin(th), 0}, {0, 1, 0, 0}, {std::sin(th), 0, std::cos(th), 0},
                           {0, 0, kDepth, 1}};
  double t[4][4];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) t[i][j] = kPanelMatrix[4 * i + j];
  t[3][0] += k.x - 320.0;
  t[3][1] += std::trunc(k.y) - 224.0;
  double m[4][4] = {};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int n = 0; n < 4; ++n) m[i][j] += ry[i][n] * t[n][j];
  std::array<std::array<double, 2>, 8> out{};
  for (u32 i = 0; i < 8; ++i) {
    double q[4] = {kPoints[i][0], kPoints[i][1], kPoints[i][2], 1.0};
    if (i == 2 || i == 3 || i == 6 || i == 7) q[0] = k.px;
    if (i == 5 || i == 7) q[1] = k.py;
    for (int j = 0; j < 2; ++j) {
      double s = 0;
      for (int n = 0; n < 4; ++n) s += q[n] * m[n][j];
      out[i][static_cast<std::size_t>(j)] = s * 16.0;
    }
  }
  return out;
}

TEST_F(PanelsReal, StripsCarryTheTurnedPlacedPoints) {
  const Args cases[] = {{20.0f, 90.7f, 10.0f, 20.0f, 0.4f, 0},
                        {420.5f, 40.0f, 8.0f, 12.0f, -0.6f, 9},
                        {410.0f, 216.0f, -16.0f, 8.0f, 0.9f, 15},
                        {410.0f, 216.0f, -16.0f, 8.0f, 0.9f, 16}};
  for (const Args& k : cases) {
    SCOPED_TRACE(testing::Message() << "p " << k.p << " swing " << k.swing);
    harness::checked_run(kPanel, setup(k));
    const auto want = host_points(k);
    for (u32 i = 0; i < 8; ++i) {
      const u32 at = kBuf + (i < 4 ? 0 : 0x80) + 0x40 + 16 * (i % 4);
      const u64 xy = rd64(at);
      const double gx = static_cast<i32>(static_cast<u32>(xy)), gy = static_cast<i32>(static_cast<u32>(xy >> 32));
      // The series, the truncating products and VFTOI4's truncation stay
      // within two sixteenths of a pixel here.
      EXPECT_NEAR(gx, want[i][0], 2.0) << "point " << i;
      EXPECT_NEAR(gy, want[i][1], 2.0) << "point " << i;
    }
  }
}

}  // namespace
