#pragma once
// The game's 4.12 fixed point as tests check it: a reference in 64-bit
// integers (C's division truncates toward zero, as the game's quotient
// does), matrices and vectors in guest RAM, and a sine table at 0x4FCE88
// made from the host's sine and cosine.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

#include "runtime/types.h"
#include "tests/generated/common/guest_ram.h"

namespace fixed_point {

using Mat = std::array<i16, 9>;  // row by row
using Vec = std::array<i32, 3>;

inline constexpr u32 kCurrentTransform = 0x8BEFB0;
inline constexpr u32 kMatrixScratch = 0x8BEFD0;
inline constexpr u32 kVectorScratch = 0x8BEFF0;

inline constexpr Mat kIdentity = {0x1000, 0, 0, 0, 0x1000, 0, 0, 0, 0x1000};

// The low 32 bits of a product, divided by 4096 toward zero.
inline i64 q(i64 a, i64 b) { return static_cast<i64>(static_cast<i32>(static_cast<u32>(a * b))) / 4096; }
// The full product divided by 4096 toward zero.
inline i64 q64(i64 a, i64 b) { return (a * b) / 4096; }

inline i16 low16(i64 v) { return static_cast<i16>(static_cast<u16>(v)); }
inline i32 low32(i64 v) { return static_cast<i32>(static_cast<u32>(v)); }

inline Mat mul(const Mat& a, const Mat& b) {
  Mat r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      r[3 * i + j] = low16(q(a[3 * i], b[j]) + q(a[3 * i + 1], b[3 + j]) + q(a[3 * i + 2], b[6 + j]));
  return r;
}

// m times v with 32-bit products (wide = false) or 64-bit ones.
inline Vec transform(const Mat& m, const Vec& v, bool wide = false) {
  Vec r{};
  for (int i = 0; i < 3; ++i) {
    i64 s = 0;
    for (int k = 0; k < 3; ++k) s += wide ? q64(m[3 * i + k], v[k]) : q(m[3 * i + k], v[k]);
    r[i] = low32(s);
  }
  return r;
}

// The host's integer square root.
inline u32 host_root(u32 n) { return static_cast<u32>(std::floor(std::sqrt(static_cast<double>(n)))); }

// x^2 + y^2 + z^2 with 32-bit products and sum.
inline u32 squared_length(const Vec& v) {
  u32 n = 0;
  for (i32 e : v) n += static_cast<u32>(low32(i64{e} * e));
  return n;
}

// v scaled to length 0x1000 by 0x1000000 over its root length (nothing for 0).
inline Vec normalised(const Vec& v) {
  const i32 len = static_cast<i32>(host_root(squared_length(v)));
  const i64 f = len > 0 ? 0x1000000 / len : 0;
  return {low32(q(f, v[0])), low32(q(f, v[1])), low32(q(f, v[2]))};
}

// a x b in 4.12.
inline Vec cross(const Vec& a, const Vec& b) {
  return {low32(q(a[1], b[2]) - q(a[2], b[1])), low32(q(a[2], b[0]) - q(a[0], b[2])),
          low32(q(a[0], b[1]) - q(a[1], b[0]))};
}

inline Mat transpose(const Mat& m) {
  Mat r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[3 * i + j] = m[3 * j + i];
  return r;
}

// Signed elements in guest RAM, one after the other: a matrix, a long
// vector (words) or a short one (halfwords).
template <class T, std::size_t N>
void put(u32 a, const std::array<T, N>& v) {
  std::memcpy(guest_ram::ram(a), v.data(), sizeof v);
}
template <class T, std::size_t N = 3>
std::array<T, N> get(u32 a) {
  std::array<T, N> v;
  std::memcpy(v.data(), guest_ram::ram(a), sizeof v);
  return v;
}
inline Mat get_mat(u32 a) { return get<i16, 9>(a); }
inline Vec get_vec(u32 a) { return get<i32>(a); }

// Random elements with the edges that show a wrong rounding or a lost sign
// (-1, -4097, 0x7FFF, -0x8000) mixed in.
class Values {
 public:
  explicit Values(u32 seed) : rng_(seed) {}
  i16 element() {
    static constexpr i16 kEdges[] = {-1, -4097, 0x7FFF, -0x8000, 0x1000, 0, 1, -0x1000};
    const u32 pick = rng_() % 4;
    if (pick == 0) return kEdges[rng_() % std::size(kEdges)];
    if (pick == 1) return static_cast<i16>(static_cast<i32>(rng_() % 0x2001) - 0x1000);
    return static_cast<i16>(rng_());
  }
  i32 word() {
    static constexpr i32 kEdges[] = {-1, -4097, 0x7FFFFFFF, INT32_MIN, 0x1000, 0, 0x00100000, 4095};
    const u32 pick = rng_() % 4;
    if (pick == 0) return kEdges[rng_() % std::size(kEdges)];
    if (pick == 1) return static_cast<i32>(rng_() % 0x200001) - 0x100000;
    return static_cast<i32>(rng_());
  }
  Mat mat() {
    Mat m{};
    for (auto& e : m) e = element();
    return m;
  }
  Vec vec() { return {word(), word(), word()}; }
  u32 next() { return static_cast<u32>(rng_()); }

 private:
  std::mt19937 rng_;
};

// The sine table the game loads at 0x4FCE88: element i the sine of i/4096 of
// a turn in 4.12, with a quarter turn more of it so that the cosine (i +
// 0x400) needs no second wrap. Made from the host's sine.
inline constexpr u32 kSineTable = 0x4FCE88;
inline constexpr u32 kSineElements = 0x1400;

inline i16 host_sine(u32 i) {
  return static_cast<i16>(std::lround(std::sin(static_cast<double>(i) * (2.0 * std::numbers::pi / 4096.0)) * 4096.0));
}
inline void place_host_sine_table() {
  for (u32 i = 0; i < kSineElements; ++i) guest_ram::wr16(kSineTable + 2 * i, static_cast<u16>(host_sine(i)));
}

}  // namespace fixed_point
