#pragma once
// Indices with the top bit set, for the tests of unit 0x384000's routines
// that find an object by R's s16 +0x20 and a descriptor's or entry's u16
// +6: R+0x20 of -1 names the word just below the table at gp-0x64F0 (read
// unsigned, the half would name a decoy 0x3FFFC past the table), and
// object indices from 0x8000 lie 0x20000 bytes past the array's start.
#include "generated/units/00380000/u_00380000_records.h"
#include "generated/units/common/game_records.h"
#include "tests/generated/common/guest_ram.h"

namespace u16_wide_index {

inline constexpr u16 kTopIndex = 0x8000;
inline constexpr u32 kDecoyArray = 0x1000;

// R+0x20 = -1 with `array` as the object array it names, `decoy` the one a
// half read unsigned would name.
inline void array_below(u32 r, u32 array, u32 decoy = kDecoyArray) {
  using side_records::gp_word, side_records::kSideWords;
  guest_ram::wr16(r + game_records::actor::array_index.off, 0xFFFF);
  guest_ram::wr32(gp_word(kSideWords) - 4, array);
  guest_ram::wr32(gp_word(kSideWords) + 0x3FFFC, decoy);
}

// Object index 0x8000 + j of `array` is `object`; the word 0x20000 below the
// array's start, where a half read signed would look, is `decoy`.
inline void top_object(u32 array, u32 j, u32 object, u32 decoy) {
  guest_ram::wr32(array + 4 * (kTopIndex + j), object);
  guest_ram::wr32(array - 4 * kTopIndex + 4 * j, decoy);
}

}  // namespace u16_wide_index
