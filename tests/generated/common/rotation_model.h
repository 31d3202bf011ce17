#pragma once
// Models of unit 0x348000's sine and cosine helpers and of its rotations
// from three angles, step by step under the VU0 lane rules (the COP1
// routines every VU0 lane goes through), the host's rotations they are held
// against, and the game data they read, which tests place as fixtures: the
// coefficient quadwords and the offsets K.
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>

#include "generated/helpers/fpu.h"
#include "runtime/types.h"
#include "tests/generated/common/guest_ram.h"

namespace rotation_model {

using Row = std::array<u32, 4>;
using Rows = std::array<Row, 3>;

inline constexpr u32 kCoefficients1 = 0x46B040, kCoefficients2 = 0x4F5700;  // 0x349CF8's, 0x34AAF0's
inline constexpr u32 kHalfPi = 0x3FC90FDB;                                   // pi/2 as a single
inline constexpr u32 kOne = 0x3F800000;
// The sine's odd series as (x, y, z, w) = the coefficients of phi^9, phi^7,
// phi^5, phi^3.
inline const Row kTaylor = {std::bit_cast<u32>(1.0f / 362880), std::bit_cast<u32>(-1.0f / 5040),
                            std::bit_cast<u32>(1.0f / 120), std::bit_cast<u32>(-1.0f / 6)};
// K of the x, y and z angle: gp-relative, 0x349D70's and 0x349EE0's.
inline constexpr int kOffsetsXyz[3] = {-0x7924, -0x7920, -0x791C};
inline constexpr int kOffsetsZyx[3] = {-0x7918, -0x7914, -0x7910};

inline void put_row(u32 a, const Row& r) {
  for (u32 i = 0; i < 4; ++i) guest_ram::wr32(a + 4 * i, r[i]);
}

// The series at both coefficient addresses and pi/2 as all six K.
inline void place_series_and_offsets(u32 gp) {
  put_row(kCoefficients1, kTaylor);
  put_row(kCoefficients2, kTaylor);
  for (int o : kOffsetsXyz) guest_ram::wr32(gp + static_cast<u32>(o), kHalfPi);
  for (int o : kOffsetsZyx) guest_ram::wr32(gp + static_cast<u32>(o), kHalfPi);
}

// What a helper leaves in VF4: x = the root of 1 - p^2, negated when asked
// (the sine of the angle the rotations hand over), y = p (its cosine).
struct SinCos {
  u32 s, c;
};

// Each term the coefficient times phi, then times phi^2 as often as its
// power needs, added to phi in the order w, z, y, x; the root moved into x
// by an add to zero, negated by a subtraction from zero.
inline SinCos sine_model(const Row& k, u32 phi, bool negate) {
  const u32 phi2 = fpu_mul(phi, phi);
  u32 t[4];
  for (int i = 0; i < 4; ++i) t[i] = fpu_mul(k[static_cast<std::size_t>(i)], phi);
  for (int n = 0; n < 4; ++n)
    for (int i = 0; i < 4 - n; ++i) t[i] = fpu_mul(t[i], phi2);
  const u32 p = fpu_add(fpu_add(fpu_add(fpu_add(phi, t[3]), t[2]), t[1]), t[0]);
  u32 root = fpu_add(0, fpu_sqrt(fpu_sub(kOne, fpu_mul(p, p))));
  if (negate) root = fpu_sub(0, root);
  return {root, fpu_add(0, p)};
}

// The prepared angle: K - angle, or K + angle when the angle is below 0.0 (a
// negative zero or denormal is not), as the FPU computes them.
inline bool below_zero(u32 angle) { return (angle & 0x80000000u) && (angle & 0x7F800000u); }
inline u32 prepared(u32 k, u32 angle) { return below_zero(angle) ? fpu_add(k, angle) : fpu_sub(k, angle); }

// A row cleared by VSUB of VF0 from itself, and the unit rows VMR32 makes.
inline Row zero_row() { return {fpu_sub(0, 0), fpu_sub(0, 0), fpu_sub(0, 0), fpu_sub(kOne, kOne)}; }
inline Row unit_row(std::size_t i) {
  Row r{0, 0, 0, 0};
  r[i] = kOne;
  return r;
}

// The rotation about axis 0, 1 or 2 (x, y, z) for row vectors from a
// helper's (s, c): the rows that are not unit rows added to or subtracted
// from cleared ones.
//   x: (1, 0, 0), (0, c, s), (0, -s, c)
//   y: (c, 0, -s), (0, 1, 0), (s, 0, c)
//   z: (c, s, 0), (-s, c, 0), (0, 0, 1)
inline Rows axis_rows(int axis, const SinCos& sc) {
  Row a = zero_row(), b = zero_row();
  auto add = [](Row& r, std::size_t lane, u32 v) { r[lane] = fpu_add(r[lane], v); };
  auto sub = [](Row& r, std::size_t lane, u32 v) { r[lane] = fpu_sub(r[lane], v); };
  switch (axis) {
    case 0:
      add(a, 1, sc.c), add(a, 2, sc.s), sub(b, 1, sc.s), add(b, 2, sc.c);
      return {unit_row(0), a, b};
    case 1:
      add(a, 0, sc.c), sub(a, 2, sc.s), add(b, 0, sc.s), add(b, 2, sc.c);
      return {a, unit_row(1), b};
    default:
      add(a, 0, sc.c), add(a, 1, sc.s), sub(b, 0, sc.s), add(b, 1, sc.c);
      return {a, b, unit_row(2)};
  }
}

// Row by row, x b0 + y b1 + z b2 of each row of a (VMULAx, VMADDAy, VMADDz
// on x, y and z), w left 0.
inline Rows product(const Rows& a, const Rows& b) {
  Rows out{};
  for (std::size_t i = 0; i < 3; ++i) {
    out[i] = zero_row();
    for (std::size_t l = 0; l < 3; ++l)
      out[i][l] = fpu_add(fpu_add(fpu_mul(b[0][l], a[i][0]), fpu_mul(b[1][l], a[i][1])), fpu_mul(b[2][l], a[i][2]));
  }
  return out;
}

// Rows 0-2 of a rotation from three angles (x, y, z): each angle's pair from
// 0x349CF8's model with the series and its own K, the axis rotations
// composed in `order` ((Rx Ry) Rz for 0x349D70, {0, 1, 2}; (Rz Ry) Rx for
// 0x349EE0, {2, 1, 0}).
inline Rows rotation_rows(const std::array<u32, 3>& angles, const std::array<u32, 3>& ks, const int (&order)[3],
                          const Row& coefficients = kTaylor) {
  Rows axis[3];
  for (std::size_t a = 0; a < 3; ++a)
    axis[a] = axis_rows(static_cast<int>(a), sine_model(coefficients, prepared(ks[a], angles[a]), below_zero(angles[a])));
  return product(product(axis[order[0]], axis[order[1]]), axis[order[2]]);
}
inline constexpr int kOrderXyz[3] = {0, 1, 2}, kOrderZyx[3] = {2, 1, 0};

// The host's rotations for row vectors in the same layout as axis_rows, from
// sinf and cosf, and their products in doubles.
using HostRows = std::array<std::array<double, 3>, 3>;
inline HostRows host_axis(int axis, float angle) {
  const double s = std::sin(angle), c = std::cos(angle);
  switch (axis) {
    case 0: return {{{1, 0, 0}, {0, c, s}, {0, -s, c}}};
    case 1: return {{{c, 0, -s}, {0, 1, 0}, {s, 0, c}}};
    default: return {{{c, s, 0}, {-s, c, 0}, {0, 0, 1}}};
  }
}
// a then b for row vectors (3x3, or 4x4 with translation rows).
template <std::size_t N>
std::array<std::array<double, N>, N> host_product(const std::array<std::array<double, N>, N>& a,
                                                  const std::array<std::array<double, N>, N>& b) {
  std::array<std::array<double, N>, N> o{};
  for (std::size_t i = 0; i < N; ++i)
    for (std::size_t j = 0; j < N; ++j)
      for (std::size_t k = 0; k < N; ++k) o[i][j] += a[i][k] * b[k][j];
  return o;
}
// The three angles' axis rotations composed in `order`, as rotation_rows.
inline HostRows host_rotation(const std::array<float, 3>& angles, const int (&order)[3]) {
  auto axis = [&angles](int a) { return host_axis(a, angles[static_cast<std::size_t>(a)]); };
  return host_product(host_product(axis(order[0]), axis(order[1])), axis(order[2]));
}

}  // namespace rotation_model
