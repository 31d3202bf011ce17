#pragma once
// What the stand-ins for unit 0x348000's matrix routines compute in the
// tests of units 0x3D4000 and 0x3D8000: a row vector times a matrix, summed
// in the order of the VU0 routine with the console's multiply and add, and
// the rotation about y that the stand-in writes from the host's cosine and
// sine.
#include <array>
#include <cmath>
#include <cstring>

#include "generated/helpers/fpu.h"
#include "runtime/types.h"

namespace stand_in_matrices {

inline std::array<u32, 4> vec_mat(const std::array<u32, 4>& v, const u32 (&m)[16]) {
  std::array<u32, 4> r{};
  for (u32 j = 0; j < 4; ++j) {
    u32 acc = fpu_mul(m[j], v[0]);
    acc = fpu_add(acc, fpu_mul(m[4 + j], v[1]));
    acc = fpu_add(acc, fpu_mul(m[8 + j], v[2]));
    r[j] = fpu_add(acc, fpu_mul(m[12 + j], v[3]));
  }
  return r;
}

// The rotation about y by the angle (bits).
inline void rot_y(u32 angle, u32 (&m)[16]) {
  float a;
  std::memcpy(&a, &angle, 4);
  const float cs = std::cos(a), sn = std::sin(a);
  const float f[16] = {cs, 0, -sn, 0, 0, 1, 0, 0, sn, 0, cs, 0, 0, 0, 0, 1};
  std::memcpy(m, f, 64);
}

}  // namespace stand_in_matrices
