#pragma once
// What the tests of the view-track players share: the track tables, the
// players' words and a test-made set of tracks whose frames tell their
// track and index apart.
#include <bit>

#include "tests/generated/common/unit_test.h"

namespace view_tracks {

using namespace unit_test;

inline constexpr u32 kPointers = 0x8BC4F8, kLengths = 0x8BC578;  // one word per track each
inline constexpr u32 kPlayerA = 0x8BC5F8, kPlayerAFrames = 0x8BC5FC, kPlayerANext = 0x8BC600;
inline constexpr u32 kOffsets = 0x8BC604;  // six floats
inline constexpr u32 kPlayerB = 0x8BC620;
inline constexpr u32 kViewRecord = 0x415808;  // what a frame of 0x392F80 fills
inline constexpr u32 kFrames = 0x320000;      // the fixture's frame arrays, 0x1000 apart

inline u32 fbits(float f) { return std::bit_cast<u32>(f); }

// Frame j of track t: P = (100, 200, 300) + 1000 t + 10 j, Q = P + (3, -4, 4)
// and the seventh value 40 + 16 t + j, so that 0x38DA28's argument names it.
inline float frame_value(u32 t, u32 j, u32 m) {
  const float add = 1000.0f * static_cast<float>(t) + 10.0f * static_cast<float>(j);
  const float e[7] = {100 + add, 200 + add, 300 + add, 103 + add, 196 + add, 304 + add,
                      static_cast<float>(40 + 16 * t + j)};
  return e[m];
}

// `lengths.size()` tracks of those lengths, the track count at gp-0x64CC,
// zero offsets.
inline void place_tracks(u32 gp_value, std::initializer_list<u32> lengths) {
  u32 t = 0;
  for (u32 n : lengths) {
    const u32 base = kFrames + 0x1000 * t;
    wr32(kPointers + 4 * t, base);
    wr32(kLengths + 4 * t, n);
    for (u32 j = 0; j < n; ++j)
      for (u32 m = 0; m < 7; ++m) wr32(base + 28 * j + 4 * m, fbits(frame_value(t, j, m)));
    ++t;
  }
  wr32(gp_value - 0x64CC, t);
  for (u32 m = 0; m < 6; ++m) wr32(kOffsets + 4 * m, 0);
}

}  // namespace view_tracks
