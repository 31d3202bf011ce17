#pragma once
// The elementary-function unit's transcendental results. They are taken in
// double precision and rounded once to single, which gives the same bits with
// every C library; the single-precision library functions differ by system in
// the last bit, and some systems' sine is plainly wrong for large arguments,
// so the sine reduces its argument exactly itself.
#include <cmath>
#include <cstdint>
#include <cstring>

namespace vu_efu {

// The first 320 fraction bits of 2/pi.
inline constexpr uint32_t kTwoOverPi[10] = {0xA2F9836E, 0x4E441529, 0xFC2757D1, 0xF534DDC0, 0xDB629599,
                                            0x3C439041, 0xFE5163AB, 0xDEBBC561, 0xB7246E3A, 0x424DD2E0};

// Fraction bits first .. first + 95 of 2/pi (the first bit is bit 1).
inline unsigned __int128 two_over_pi_bits(int first) {
  unsigned __int128 w = 0;
  for (int i = 0; i < 96; ++i) {
    const int b = first + i - 1;
    w = (w << 1) | ((kTwoOverPi[b / 32] >> (31 - b % 32)) & 1u);
  }
  return w;
}

inline float sin(float x) {
  if (!std::isfinite(x) || std::fabs(x) < 0.78539816f) return static_cast<float>(std::sin(static_cast<double>(x)));
  // x = m * 2^k; x * 2/pi modulo 4 from the bits of 2/pi that reach below 4.
  uint32_t bits;
  std::memcpy(&bits, &x, 4);
  const int k = static_cast<int>((bits >> 23) & 0xFFu) - 150;
  const uint64_t m = (bits & 0x7FFFFFu) | 0x800000u;
  const int first = k >= 2 ? k - 1 : 1;
  const int shift = first + 95 - k;  // 94 .. 120
  const unsigned __int128 p = static_cast<unsigned __int128>(m) * two_over_pi_bits(first);
  unsigned quadrant = static_cast<unsigned>(p >> shift) & 3u;
  const unsigned __int128 low = p & ((static_cast<unsigned __int128>(1) << shift) - 1);
  const unsigned __int128 below = low & ((static_cast<unsigned __int128>(1) << (shift - 64)) - 1);
  double frac = std::ldexp(static_cast<double>(static_cast<uint64_t>(low >> (shift - 64))), -64) +
                std::ldexp(static_cast<double>(static_cast<uint64_t>(below)), -shift);
  if (frac > 0.5) {
    frac -= 1.0;
    quadrant = (quadrant + 1) & 3u;
  }
  const double r = frac * 1.5707963267948966;
  double v = (quadrant & 1u) ? std::cos(r) : std::sin(r);
  if (quadrant & 2u) v = -v;
  if (bits >> 31) v = -v;
  return static_cast<float>(v);
}

inline float atan(float x) { return static_cast<float>(std::atan(static_cast<double>(x))); }
inline float exp(float x) { return static_cast<float>(std::exp(static_cast<double>(x))); }
inline float atan2(float y, float x) {
  return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
}

}  // namespace vu_efu
