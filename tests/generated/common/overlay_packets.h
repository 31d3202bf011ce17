#pragma once
// The words of the overlay's draw packets of unit 0x3DC000 as the tests of
// their writers and of their callers expect them: one font glyph at a pen
// with its colour, the 19-pixel palette icons and the 15-pixel cell icons
// over the cell table fixture at 0x522D00 (game data the tests write).
#include <vector>

#include "tests/generated/common/guest_ram.h"

namespace overlay_packets {

inline constexpr u64 kTex0Icon = 0x20D7680621413B40ull, kTex0Glyph = 0x2007680621413B40ull,
                     kGrey = 0x0000008000000080ull, kFarZ = 0x00000001000FFFF0ull, kFarZ15 = 0x00000001FFFFFFFFull;
inline constexpr u32 kCells = 0x522D00;

// Cell entries {cell, flags}: flags bit 0 mirrors U, bit 1 V; entry 8 for code 0x20.
inline constexpr u8 kCellTable[9][2] = {{0, 0},    {1, 1},    {2, 2},    {3, 3}, {0x0F, 0},
                                        {5, 0xFC}, {6, 0xFD}, {7, 0xFE}, {9, 1}};

inline void put_cells() {
  for (u32 i = 0; i < 9; ++i) {
    guest_ram::ram(kCells + 2 * i)[0] = kCellTable[i][0];
    guest_ram::ram(kCells + 2 * i)[1] = kCellTable[i][1];
  }
}

inline u64 pair(u32 hi, u32 lo) { return static_cast<u64>(hi) << 32 | lo; }

// The glyph of `code` at pen (x, y) in colour 0xRRGGBBAA.
inline std::vector<u64> glyph_words(i16 x, i16 y, u32 code, u32 colour = 0x44332211) {
  const u32 k = code - 32, column = k & 15, row = k >> 4;
  const u32 U0 = column * 12 * 16 + 8, V0 = (row * 18 + 4) * 16 + 8;
  const u32 X0 = static_cast<u32>((x + 0x6C0) * 16), Y0 = static_cast<u32>(y * 16 + 0x7200);
  const u32 r = colour >> 24, g = (colour >> 16) & 0xFF, b = (colour >> 8) & 0xFF, a = colour & 0xFF;
  return {0x71AB400000000001ull, 0x043431EE, 4, 0x1C, kTex0Glyph, 7, pair(g, r), pair(a, b),
          pair(V0, U0), 0, pair(Y0, X0), kFarZ, pair(V0 + 0x120, U0 + 0xC0), 0, pair(Y0 + 0x120, X0 + 0xC0), kFarZ};
}

inline std::vector<u64> icon19_words(bool clamp, i32 x, i32 y, u32 c, i32 ybase) {
  const u32 texclut = ((c & 15) + 0xEE) << 12 | (0x80 | (c & 0x10 ? 0x40 : 0)) << 2 | 4;
  const u32 X0 = static_cast<u32>((x + 0x6C0) * 16), Y0 = static_cast<u32>((y + ybase) * 16);
  std::vector<u64> w = {clamp ? 0x818B400000008001ull : 0x718B400000000001ull, clamp ? 0x43431EEEull : 0x043431EEull,
                        texclut, 0x1C, kTex0Icon, 7};
  if (clamp) w.insert(w.end(), {0, 0x09});
  w.insert(w.end(), {kGrey, kGrey, 0x00000C8800000808ull, 0, pair(Y0, X0), kFarZ, 0x00000DB800000938ull, 0,
                     pair(Y0 + 0x131, X0 + 0x131), kFarZ});
  return w;
}

inline std::vector<u64> icon15_words(bool clamp, i32 x, i32 y, u32 c, bool space_takes_eight) {
  const u32 e = space_takes_eight && c == 0x20 ? 8 : (c & 7);
  const u32 cell = kCellTable[e][0], flags = kCellTable[e][1];
  const u32 U0 = flags & 1 ? cell * 256 + 0xF8 : cell * 256 + 8, U1 = flags & 1 ? cell * 256 + 8 : cell * 256 + 0xE8;
  const u32 V0 = flags & 2 ? 0xD68 : 0xC88, V1 = flags & 2 ? 0xC88 : 0xD68;
  const u32 X0 = static_cast<u32>((x + 0x6C0) * 16), Y0 = static_cast<u32>((y + 0x720) * 16);
  const u32 cov = (0xEE + ((c & 0x10) >> 3)) | (c & 8 ? 0 : 1);
  std::vector<u64> w = {clamp ? 0x818B400000000001ull : 0x718B400000000001ull, clamp ? 0x43431EEEull : 0x043431EEull,
                        cov << 12 | 4, 0x1C, kTex0Icon, 7};
  if (clamp) w.insert(w.end(), {0, 0x09});
  w.insert(w.end(), {kGrey, kGrey, pair(V0, U0), 0, pair(Y0, X0), kFarZ15, pair(V1, U1), 0,
                     pair(Y0 + 0xF1, X0 + 0xF1), kFarZ15});
  return w;
}

}  // namespace overlay_packets
