#pragma once
// What the lattice tests of unit 0x3E0000 hold the hexagon lattice backdrop
// against: each cell's six lines (pixel offsets from the cell's top point and
// the mask each needs) in the order they are considered, the random words a
// run takes and the routine's own charges on each path.
#include <algorithm>
#include <vector>

#include "runtime/types.h"

namespace lattice_model {

struct Line {
  i32 x0, y0, x1, y1;
  bool operator==(const Line&) const = default;
};

struct Case {
  const char* what;
  i32 x, y, w, h;
  u16 a;
  std::vector<u16> b;  // B at the start, then after each line
  std::vector<u32> random;
};

// The lines in GS coordinates in order, the random words taken and the
// routine's own charges.
struct Expected {
  std::vector<Line> lines;
  u32 randoms = 0;
  u64 cycles = 0;
  i32 top = 0;  // row 0's top in pixels, after the jitter
};

inline Expected model(const Case& k) {
  Expected e;
  auto b_now = [&] { return k.b[std::min(e.lines.size(), k.b.size() - 1)]; };
  auto next_random = [&] { return k.random[e.randoms++ % k.random.size()]; };
  e.cycles = 24 + 5 * 7 + 7 + 9 + 9 + 2 + 5 + 12;
  const i32 n = static_cast<i16>(k.b[0]);
  i32 left = k.x - 14, top = k.y - 14;
  if ((n / 48) & 1) {
    const i32 m = n % 8;  // the sign of n
    top -= 6 * m;
    const u32 r = next_random();
    left += r & 1 ? -6 * m : 4 * m;
    e.cycles += 14 + 3 + (r & 1 ? 12 : 9);
  }
  e.top = top;
  for (i32 c = 0; c < 12; ++c) {
    e.cycles += 14 + 3;
    const i32 odd = c & 1;
    for (i32 r = 0; r < 5; ++r) {
      const u32 R = next_random();
      e.cycles += 2 + 21 + 11 + 12 + 3;
      const i32 X = (left + 16 * c + 0x6C0) * 16, Y = (top + 24 * odd + 48 * r + 0x720) * 16;
      auto draw = [&](i32 dx0, i32 dy0, i32 dx1, i32 dy1) {
        e.lines.push_back({X + 16 * dx0, Y + 16 * dy0, X + 16 * dx1, Y + 16 * dy1});
        e.cycles += 6;
      };
      if ((k.a >> 5) & 0x3F & R) {
        draw(0, 0, 0, 16);
        e.cycles += 8 + 1;
        if ((b_now() >> 6) & R & 0x3F) {
          e.cycles += 2;
          if (!odd) {
            draw(4, 0, 4, 16);
            e.cycles += 15 - 6 + 1;
          }
        }
      }
      if ((b_now() >> 5) & R & 0x3F) {
        draw(0, 0, 16, -8);
        e.cycles += 6;
        if ((b_now() >> 6) & R & 0x3F) {
          e.cycles += 2;
          if (odd) {
            draw(4, 2, 16, -4);
            e.cycles += 16 - 6 + 1;
          }
        }
      }
      if ((b_now() >> 4) & R & 0x3F) {
        draw(0, 16, 16, 24);
        e.cycles += 6;
        if ((b_now() >> 5) & R & 0x3F) {
          e.cycles += 2;
          if (odd) {
            draw(4, 14, 16, 20);
            e.cycles += 16 - 6 + 1;
          }
        }
      }
    }
  }
  return e;
}

// A line's packet as the line routine queues it, doubleword by doubleword:
// the tag, the registers, TEST_2 and ALPHA_2, the grey RGBAQ, then each end
// (X sign-extended, Y above it) with its far Z.
inline std::vector<u64> line_packet(const Line& l) {
  constexpr u32 kGrey = 0xA0A0A080;
  constexpr u64 kFar = 0x00000001000FFFE0ull;
  auto xy = [](i32 x, i32 y) {
    return static_cast<u64>(static_cast<i64>(x)) | static_cast<u64>(static_cast<u32>(y)) << 32;
  };
  return {0x5160C00000008001ull, 0x441EE, 0x7000D, 0x48, 0x44, 0x43,
          (kGrey >> 24) | static_cast<u64>((kGrey >> 16) & 0xFF) << 32,
          ((kGrey >> 8) & 0xFF) | static_cast<u64>(kGrey & 0xFF) << 32,
          xy(l.x0, l.y0), kFar, xy(l.x1, l.y1), kFar};
}

}  // namespace lattice_model
