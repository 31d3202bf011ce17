#pragma once
// Float matrices in guest memory for the joint routines' tests: rows of four
// floats, the product as the matrix routine forms it (the right-hand matrix
// first), and the host's arithmetic for values whose products and sums are
// exact.
#include <array>
#include <bit>

#include "generated/units/common/joint_records.h"
#include "tests/generated/common/guest_ram.h"
#include "tests/generated/common/unit_00354000.h"

namespace joint_fixture {

using Vec = std::array<float, 4>;
using Mat = std::array<Vec, 4>;

inline void put_mat(u32 at, const Mat& m) {
  for (u32 r = 0; r < 4; ++r) u12_unit::put_vec(at + 16 * r, m[r]);
}
inline Mat get_mat(u32 at) {
  Mat m;
  for (u32 r = 0; r < 4; ++r) m[r] = u12_unit::get_vec(at + 16 * r);
  return m;
}

// The rows of `m` applied to v: m0 x + m1 y + m2 z + m3 w.
inline Vec transform(const Mat& m, const Vec& v) {
  const std::array<float, 4> rows[4] = {m[0], m[1], m[2], m[3]};
  return u12_unit::times(rows, v);
}

// a o b: each row of b transformed by a.
inline Mat compose(const Mat& a, const Mat& b) {
  Mat o;
  for (u32 r = 0; r < 4; ++r) o[r] = transform(a, b[r]);
  return o;
}

inline constexpr Mat kIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// A quarter turn about y with a translation, and a scaled turn about z: all
// their products with the tests' other matrices are exact.
inline constexpr Mat kParent = {{{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {10, -20, 30, 1}}};
inline constexpr Mat kTurn = {{{0, 2, 0, 0}, {-2, 0, 0, 0}, {0, 0, 0.5f, 0}, {-4, 8, 16, 1}}};

}  // namespace joint_fixture
