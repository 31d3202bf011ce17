#pragma once
// What the tests of unit 0x398000's display and frame-packet routines share:
// the display state's fields, the tag templates as fixtures (the game's data
// at 0x4362A0), the GS value tables the data words come from, and reading
// a quadword back.
#include <array>
#include <cstring>

#include "tests/generated/common/unit_test.h"

namespace display_test {

using namespace unit_test;

inline constexpr u32 kTemplates = 0x4362A0;
inline constexpr u32 kTableA = 0x518BD0, kTableB = 0x518BE0, kWordC = 0x518BF0;
inline constexpr u32 kSingleA = 0x518BF8, kSingleB = 0x518C00, kSingleC = 0x518C08;
inline constexpr u32 kDisplay = 0x8BD0A0, kDispfb = kDisplay + 0x230, kDisplayImages = kDisplay + 0x240,
                     kFieldWord = kDisplay + 0x250, kCounter254 = kDisplay + 0x254, kCounter258 = kDisplay + 0x258,
                     kFrameCount = kDisplay + 0x25C, kFrameReady = kDisplay + 0x264, kPosition = kDisplay + 0x268,
                     kSingleBuffer = kDisplay + 0x26E, kRowByte = kDisplay + 0x26F;

// Template i: a recognisable tag (count 0x0100 + i, ID 0, address 0x00C00000 + i) and data words.
inline std::array<u32, 4> template_words(u32 i) { return {0x00000100 + i, 0x00C00000 + i, 0xA0000000 + i, 0xB0000000 + i}; }

inline void place_templates() {
  for (u32 i = 0; i < 0x22; ++i) {
    const auto w = template_words(i);
    std::memcpy(ram(kTemplates + 16 * i), w.data(), 16);
  }
}

// The GS value tables: entries 0 and 1 of A and B, the word C and the three
// single-buffer words, each a repeated digit.
inline constexpr u64 kA[2] = {0x1111111111111110, 0x1111111111111111}, kB[2] = {0x2222222222222220, 0x2222222222222221};
inline constexpr u64 kC = 0x3333333333333333, kSingle[3] = {0x4444444444444444, 0x5555555555555555, 0x6666666666666666};
inline void place_gs_tables() {
  for (u32 i = 0; i < 2; ++i) {
    wr64(kTableA + 8 * i, kA[i]);
    wr64(kTableB + 8 * i, kB[i]);
  }
  wr64(kWordC, kC);
  wr64(kSingleA, kSingle[0]);
  wr64(kSingleB, kSingle[1]);
  wr64(kSingleC, kSingle[2]);
}

inline std::array<u32, 4> quad(const u8* p) {
  std::array<u32, 4> w;
  std::memcpy(w.data(), p, 16);
  return w;
}

}  // namespace display_test
