#pragma once
// What the tests of the swinging panel share: the six fields of the vertex
// table every call writes, and the strip packet the strip routine queues
// through four projected points.
#include <array>
#include <vector>

#include "runtime/types.h"

namespace panel_packets {

inline constexpr u32 kTable = 0x46B330;

// The fields every call writes, in their order: the y of point 5, the x of
// points 2, 7, 6 and 3, the y of point 7.
inline constexpr u32 kWritten[6] = {0x54, 0x20, 0x70, 0x60, 0x30, 0x74};

// Word i of the table after a call given x (f14) and y (f15), from what it held.
inline u32 table_word(u32 i, u32 before, u32 x, u32 y) {
  if (i == 0x54 / 4 || i == 0x74 / 4) return y;
  if (i == 0x20 / 4 || i == 0x30 / 4 || i == 0x60 / 4 || i == 0x70 / 4) return x;
  return before;
}

// A strip packet, doubleword by doubleword, through four projected points
// (X, Y, Z, W words; X sign-extended, Y above it) in `colour` with ALPHA_2 0x44.
inline std::vector<u64> strip_packet(u32 colour, const std::array<u32, 4>* points) {
  std::vector<u64> p = {0x7122400000008001ull,
                        0x44441EE,
                        0x31001,
                        0x48,
                        0x44,
                        0x43,
                        (colour >> 24) | static_cast<u64>((colour >> 16) & 0xFF) << 32,
                        ((colour >> 8) & 0xFF) | static_cast<u64>(colour & 0xFF) << 32};
  for (u32 v = 0; v < 4; ++v) {
    p.push_back(static_cast<u64>(static_cast<i64>(static_cast<i32>(points[v][0]))) |
                static_cast<u64>(points[v][1]) << 32);
    p.push_back(0x00000001000FFFF0ull);
  }
  return p;
}

}  // namespace panel_packets
