#include "vu/native/vu0_native_flags.h"

namespace {

constexpr u32 kSign = 0x80000000u;
constexpr u32 kMag = 0x7FFFFFFFu;

// Signed order of the floats with every zero-exponent word as zero.
inline i32 ordered(u32 v) {
  const i32 m = (v & 0x7F800000u) == 0 ? 0 : static_cast<i32>(v & kMag);
  return (v & kSign) ? -m : m;
}

}  // namespace

u32 vu0_native_clip_judge(const u32* fs, u32 w) {
  const i32 bound = (w & 0x7F800000u) == 0 ? 0 : static_cast<i32>(w & kMag);
  u32 j = 0;
  for (u32 i = 0; i < 3; ++i) {
    const i32 v = ordered(fs[i]);
    j |= (static_cast<u32>(v > bound) | (static_cast<u32>(v < -bound) << 1)) << (2 * i);
  }
  return j;
}
