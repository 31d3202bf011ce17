#pragma once
// What the tests of the Hermite table (0x3D6BC0) and its evaluation
// (0x3D7C38) share: the node data written as a fixture and the table built
// on the host with the console's float operations.
#include "tests/generated/common/services_test.h"

namespace hermite_fixture {

using services_test::bits;

// Game data as fixtures: the node positions, values and first derivatives
// at 0x44C170, 0x44C180 and 0x44C190.
inline constexpr float kX[4] = {-2.0f, 0.5f, 1.0f, 3.0f}, kY[4] = {1.0f, -0.75f, 2.5f, 0.125f},
                       kD[4] = {0.5f, -1.0f, 0.25f, 2.0f};

inline void write_nodes() {
  for (u32 j = 0; j < 4; ++j) {
    services_test::wrf(0x44C170 + 4 * j, kX[j]);
    services_test::wrf(0x44C180 + 4 * j, kY[j]);
    services_test::wrf(0x44C190 + 4 * j, kD[j]);
  }
}

// The nodes doubled and the divided differences with the derivatives in row
// 1, D[s + 1][i] = (D[s][i + 1] - D[s][i]) / (z[i + s + 1] - z[i]).
struct Table {
  u32 z[8];
  u32 D[8][8];
};

inline Table host_table() {
  EeContext c{};
  Table h{};
  for (u32 j = 0; j < 8; ++j) h.z[j] = bits(kX[j / 2]);
  for (u32 j = 0; j < 4; ++j) h.D[0][j] = bits(kY[j]);
  for (u32 j = 0; j < 4; ++j) h.D[1][2 * j] = bits(kD[j]);
  for (u32 j = 0; j < 3; ++j) {
    fpu_div(c, 0, fpu_sub(bits(kY[j + 1]), bits(kY[j])), fpu_sub(bits(kX[j + 1]), bits(kX[j])));
    h.D[1][2 * j + 1] = c.fpr[0];
  }
  for (u32 s = 1; s < 7; ++s)
    for (u32 i = 0; i + s < 7; ++i) {
      fpu_div(c, 0, fpu_sub(h.D[s][i + 1], h.D[s][i]), fpu_sub(h.z[i + s + 1], h.z[i]));
      h.D[s + 1][i] = c.fpr[0];
    }
  return h;
}

// The table's nodes and the Newton coefficients D[k][0] where the routines
// keep them.
inline void write_table(const Table& h) {
  for (u32 j = 0; j < 8; ++j) services_test::wr32(0x444D78 + 4 * j, h.z[j]);
  for (u32 k = 0; k < 8; ++k)
    for (u32 i = 0; i + k < 8; ++i) services_test::wr32(0x444DC8 + 0x50 * k + 4 * i, h.D[k][i]);
}

// The Newton form at t by Horner, from the top coefficient down.
inline u32 newton_at(const Table& h, u32 t) {
  u32 p = h.D[7][0];
  for (int k = 6; k >= 0; --k) p = fpu_add(h.D[k][0], fpu_mul(fpu_sub(t, h.z[k]), p));
  return p;
}

}  // namespace hermite_fixture
