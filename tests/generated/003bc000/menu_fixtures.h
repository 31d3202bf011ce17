#pragma once
// Game data the menu routine and its slot scan and entry list read, as the
// tests write it: the menu entry table at 0x51EFE0 (twelve records of eight
// bytes: +0x00 text pointer, +0x04 kind, +0x05 check flag, +0x06 draw
// attribute, +0x07 unread) and the four slot words at 0x415728. The values
// are the tests' own, chosen so that a wrong field or width shows.
#include <array>

#include "tests/generated/common/unit_test.h"

namespace menu_fixtures {

inline constexpr u32 kMenuTable = 0x51EFE0;
inline constexpr u32 kMenuEntries = 12;
inline constexpr u32 kMenuRecord = 8;

struct MenuEntry {
  u32 text;
  u8 kind, flag, attr, last;
};

using MenuTable = std::array<MenuEntry, kMenuEntries>;

// Every field non-zero and distinct from its neighbours: entry i has the
// text pointer 0x00600000 + 0x40 i, the given kind and flag, the attribute
// 0x30 + i and 0xA0 + i in its last byte.
inline MenuEntry entry(u32 i, u8 kind, u8 flag) {
  return {0x00600000u + 0x40u * i, kind, flag, static_cast<u8>(0x30 + i), static_cast<u8>(0xA0 + i)};
}

// A table of `kinds` and `flags`, index by index.
inline MenuTable table(const std::array<u8, kMenuEntries>& kinds, const std::array<u8, kMenuEntries>& flags) {
  MenuTable t{};
  for (u32 i = 0; i < kMenuEntries; ++i) t[i] = entry(i, kinds[i], flags[i]);
  return t;
}

// The slot words at 0x415728 (one per slot; the code that fills them is
// elsewhere), with neighbours that would press (bits 0x8FC) so that a read
// past either end shows.
inline constexpr u32 kSlotWords = 0x415728;
inline void write_slot_words(const std::array<u32, 4>& w) {
  for (u32 i = 0; i < 4; ++i) unit_test::wr32(kSlotWords + 4 * i, w[i]);
  unit_test::wr32(kSlotWords - 4, 0x000008FC);
  unit_test::wr32(kSlotWords + 16, 0x000008FC);
}

inline void write_table(const MenuTable& t) {
  for (u32 i = 0; i < kMenuEntries; ++i) {
    const u32 at = kMenuTable + kMenuRecord * i;
    unit_test::wr32(at, t[i].text);
    unit_test::ram(at + 4)[0] = t[i].kind;
    unit_test::ram(at + 5)[0] = t[i].flag;
    unit_test::ram(at + 6)[0] = t[i].attr;
    unit_test::ram(at + 7)[0] = t[i].last;
  }
}

}  // namespace menu_fixtures
