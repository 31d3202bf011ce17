#pragma once
// The list cursor's entry table at 0x440770 as the tests write it (game
// data): 8 bytes an entry, a text word with its sign bit set and a
// halfword that differs from its neighbours, with one entry before the
// table and one past its end.
#include "tests/generated/common/guest_ram.h"

namespace cursor_fixtures {

inline constexpr u32 kTable = 0x440770;

inline u32 text_word(i32 i) { return 0x80600000u + 0x1011u * static_cast<u32>(i + 1); }
inline u16 entry_half(i32 i) { return static_cast<u16>(0x8421 + 0x0123 * (i + 1)); }

inline void write_table() {
  for (i32 i = -1; i <= 21; ++i) {
    const u32 at = kTable + static_cast<u32>(8 * i);
    guest_ram::wr32(at, text_word(i));
    guest_ram::wr16(at + 4, entry_half(i));
    guest_ram::wr16(at + 6, static_cast<u16>(0xEE00 + i));
  }
}

}  // namespace cursor_fixtures
