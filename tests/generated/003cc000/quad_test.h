#pragma once
// The quad record as the tests of the textured quads fill it.
#include "tests/generated/003cc000/draw_test.h"

namespace quad_test {

using namespace draw_test;

struct Quad {
  i32 x, y, w, h, u, v, tw, th;
  u32 alpha[4] = {0x80, 0x80, 0x80, 0x80};
};

inline void set_quad(const Quad& q, u64 tex0 = 0x2000000654321ABCull) {
  wr64(kQuad, tex0);
  const i32 f[] = {q.x, q.y, q.w, q.h, q.u, q.v, q.tw, q.th};
  for (u32 k = 0; k < 8; ++k) wr32(kQuad + 8 + 4 * k, static_cast<u32>(f[k]));
  for (u32 k = 0; k < 4; ++k) wr32(kQuad + 0x28 + 4 * k, q.alpha[k]);
}

// The full-screen quad of the widening's edge case.
inline constexpr Quad kFullScreen{0, 0, 640, 448, 0, 0, 640, 448};

// The widening rule computed on the host in 64-bit arithmetic, then taken to 32 bits.
inline u32 widened(u32 x) {
  const i64 t = 3 * static_cast<i64>(static_cast<i32>(x)) - 0x18000;
  const i32 t32 = static_cast<i32>(static_cast<u32>(t));  // 32-bit wrap
  return static_cast<u32>((t32 >> 2) + 0x8000);
}

// Image 7 on page 0x300000 and palette 76, as the wrappers take them.
inline void wrapper_fixture() {
  wr32(0x300000, 0x1A40);
  wr32(0x300004, 10);
  wr32(0x300008, 0x13);
  wr32(image(7), 0x300000);
  wr32(image(7) + 4, 0x40);
  wr32(image(7) + 8, 0x2C0);
  wr32(image(7) + 12, 0x80);
  wr32(image(7) + 16, 0x60);
  wr32(image(76), 0x300000);
  wr32(image(76) + 4, 0x24);
}

}  // namespace quad_test
