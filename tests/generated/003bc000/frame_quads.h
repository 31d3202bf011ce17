#pragma once
// The square frame 0x3BF080 as its callers' tests see it: the four pieces it
// reads (16 bytes each at 0x440688: dx, dy, width and height as halfwords at
// +0, +4, +8 and +0xC, distinct junk between), the quads it sends through
// 0x3BB680 from its stack copy, and what one call of it charges.
#include <array>

#include "tests/generated/common/quad_capture.h"
#include "tests/generated/common/unit_test.h"

namespace frame_quads {

using Quad = quad_capture::Quad;

inline constexpr u32 kFrame = 0x3BF080, kPieces = 0x440688;
inline constexpr u32 kReturn = 0x3BF154;     // the ra of each of its four quad calls
inline constexpr u32 kQuadDepth = 0xFFEE0;   // the quad calls' a1 (a2 is 0)
inline constexpr u32 kCopyBelowSp = 0xA0;    // its copy, below the caller's sp
inline constexpr u64 kCycles = 30 + 4 * (23 + 3) + 7;

inline constexpr u16 kPieceFields[4][4] = {
    {0x0010, 0x0020, 0x0300, 0x0040},
    {0xFFF0, 0x8000, 0x8000, 0xFFFF},
    {0x0000, 0x7FF8, 0x0010, 0x0009},
    {0x1234, 0x0001, 0xF000, 0x2000},
};

inline void fill_pieces() {
  for (u32 k = 0; k < 4; ++k)
    for (u32 f = 0; f < 4; ++f) {
      unit_test::wr16(kPieces + 16 * k + 4 * f, kPieceFields[k][f]);
      unit_test::wr16(kPieces + 16 * k + 4 * f + 2, static_cast<u16>(0xA000 + 0x111 * (4 * k + f)));
    }
}

// Piece p's quad for a frame at (x, y) of grey `grey`: the bytes the frame
// writes over `before` (the stack copy as it was): each vertex's grey and
// 0x80, and the corners in 16-bit units of 1/16, wrapping.
inline Quad quad(Quad before, u32 x, u32 y, u32 grey, u32 p) {
  const u8 g = static_cast<u8>(grey);
  for (u32 v = 0; v < 4; ++v) {
    before[0x10 + 0x10 * v] = before[0x11 + 0x10 * v] = before[0x12 + 0x10 * v] = g;
    before[0x13 + 0x10 * v] = 0x80;
  }
  const u32 x0 = (x << 4) + kPieceFields[p][0], y0 = (y << 4) + kPieceFields[p][1];
  const u32 x1 = x0 + kPieceFields[p][2], y1 = y0 + kPieceFields[p][3];
  const u32 vx[4] = {x0, x1, x0, x1}, vy[4] = {y0, y0, y1, y1};
  for (u32 v = 0; v < 4; ++v) {
    before[0x08 + 0x10 * v] = static_cast<u8>(vx[v]);
    before[0x09 + 0x10 * v] = static_cast<u8>(vx[v] >> 8);
    before[0x0A + 0x10 * v] = static_cast<u8>(vy[v]);
    before[0x0B + 0x10 * v] = static_cast<u8>(vy[v] >> 8);
  }
  return before;
}

inline Quad filled(u8 b) {
  Quad q;
  q.fill(b);
  return q;
}

}  // namespace frame_quads
