#pragma once
// What the tests of unit 0x3D4000's field sources share: the source record
// and the position the vector routine reads, the gp constants (fixtures), the
// frame the routine 0x3D3FF8 of unit 0x3D0000 opens before it falls into
// 0x3D4000, and the source vector on the host with the console's arithmetic.
#include <cstring>

#include "tests/generated/common/services_test.h"

namespace field_test {

using namespace services_test;

inline constexpr u32 kVector = 0x3D4000, kSample = 0x3D4178, kAge = 0x3D42A8, kLorenz = 0x3D42F8;
inline constexpr u32 kMemset = 0x40FA60, kSubtract = 0x34A9D8, kNormalise = 0x34A868, kScale = 0x34AA08,
                     kPow = 0x407ED8;
inline constexpr u32 kSource = 0x270000, kPosition = 0x270100, kOut = 0x270200;
inline constexpr u32 kFrameSp = kSp - 0x60;  // sp after 0x3D3FF8 opened its frame
inline constexpr u64 kSavedS2 = 0x5252525252525252ull;

// The game's constants: range, the value for a zero direction, the fall-off
// divisor, the age factor.
inline constexpr float kRange = 50.0f, kZeroDir = 0.75f, kDivisor = 40.0f, kAgeFactor = -0.125f;

struct Source {
  i32 age;
  float strength, x, y, z;
};
struct Position {
  float x, y, z;
};

// A source and a position to try, named.
struct Placing {
  const char* what;
  Source s;
  Position p;
};
// Two that both the field's tests and the vector's use: within the divisor,
// and beyond it (45 from the source: a negative fall-off).
inline constexpr Placing kInside = {"inside the divisor", {3, 2.0f, 1, 2, -1}, {4, 7, 3}};
inline constexpr Placing kBeyond = {"beyond the divisor: a negative fall-off", {300, 1.5f, 0, 0, 0}, {27, -3, 36}};

inline void place_field(const Source& s, const Position& p) {
  std::memset(ram(kSource), 0x6D, 0x30);
  wr32(kSource + 0x00, 1);
  wr32(kSource + 0x04, static_cast<u32>(s.age));
  wrf(kSource + 0x0C, 0.5f);
  wrf(kSource + 0x10, s.strength);
  wrf(kSource + 0x20, s.x);
  wrf(kSource + 0x24, s.y);
  wrf(kSource + 0x28, s.z);
  wrf(kSource + 0x2C, 1.0f);
  wrf(kPosition + 0x0, p.x);
  wrf(kPosition + 0x4, p.y);
  wrf(kPosition + 0x8, p.z);
  wrf(kPosition + 0xC, 1.0f);
  std::memset(ram(kOut), 0xEE, 0x20);
  wrf(kGp - 0x7D48, kRange);
  wrf(kGp - 0x7D44, kZeroDir);
  wrf(kGp - 0x7D40, kDivisor);
  wrf(kGp - 0x7D3C, kAgeFactor);
}

// The registers as 0x3D3FF8 leaves them: its frame open, s2 saved at
// sp+0x30, a0-a2 the record, the output and the position.
inline void enter_vector(EeContext& c) {
  c.gpr[29].lo = kFrameSp;
  c.gpr[4].lo = kSource;
  c.gpr[5].lo = kOut;
  c.gpr[6].lo = kPosition;
  wr64(kFrameSp + 0x30, kSavedS2);
  c.fpr[20] = 0x20202020;
  c.vu0.vf[0][3] = 0x3F800000;  // VU0's vf0 is (0, 0, 0, 1.0), as on the console
}

// The horizontal distance as the routine computes it.
inline u32 distance(const Source& s, const Position& p) {
  const u32 dx = fpu_sub(bits(p.x), bits(s.x)), dz = fpu_sub(bits(p.z), bits(s.z));
  return fpu_sqrt(fpu_add(fpu_mul(dx, dx), fpu_mul(dz, dz)));
}

// Whether the source acts: a positive age and a distance below the range.
inline bool acts(const Source& s, const Position& p) { return s.age > 0 && lt(distance(s, p), bits(kRange)); }

// The exponent handed to the power routine and the factor (1 - d / divisor).
inline u32 exponent(const Source& s) { return fpu_mul(fpu_cvt_s(s.age), bits(kAgeFactor)); }
inline u32 falloff(const Source& s, const Position& p) {
  EeContext c{};
  fpu_div(c, 0, distance(s, p), bits(kDivisor));
  return fpu_sub(bits(1.0f), c.fpr[0]);
}
// The scale of the unit direction for the power routine's answer `pow`.
inline u32 scale(const Source& s, const Position& p, u32 pow) {
  return fpu_mul(fpu_mul(bits(s.strength), pow), falloff(s, p));
}

}  // namespace field_test
