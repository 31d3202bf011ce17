#pragma once
// Game data the settings routines read, which no description gives: the
// field jump table, the row table with its value and column lists, and the
// mode table's word 1. Tests place them as fixtures.
#include <cstring>
#include <vector>

#include "generated/units/settings_records.h"
#include "tests/generated/guest_ram.h"

namespace settings_fixture {

namespace sr = settings_records;

// The sixteen field targets of the access routine, field i to the i-th.
inline constexpr u32 kFieldTargets[sr::kFields] = {0x379504, 0x37950C, 0x379518, 0x379524, 0x379530, 0x37953C,
                                                   0x379548, 0x379554, 0x379560, 0x37956C, 0x379574, 0x37957C,
                                                   0x379584, 0x37958C, 0x379594, 0x37959C};
// Where the fixture's row lists live.
inline constexpr u32 kValueLists = 0x100000;   // row n: 16 words at + 0x40 n
inline constexpr u32 kColumnLists = 0x100200;  // row n: words at + 0x40 n

struct Row {
  u32 values[sr::kFields];
  std::vector<u32> columns;
  i8 first, end;
};

inline void place_field_table() {
  for (u32 i = 0; i < sr::kFields; ++i) guest_ram::wr32(sr::kFieldTable + 4 * i, kFieldTargets[i]);
}

inline void place_rows(const Row (&rows)[sr::kRows]) {
  for (u32 n = 0; n < sr::kRows; ++n) {
    const u32 entry = sr::kRowTable + sr::kRowEntryBytes * n;
    guest_ram::wr32(entry, kValueLists + 0x40 * n);
    guest_ram::wr32(entry + 4, kColumnLists + 0x40 * n);
    *guest_ram::ram(entry + 8) = static_cast<u8>(rows[n].first);
    *guest_ram::ram(entry + 9) = static_cast<u8>(rows[n].end);
    for (u32 i = 0; i < sr::kFields; ++i) guest_ram::wr32(kValueLists + 0x40 * n + 4 * i, rows[n].values[i]);
    for (u32 k = 0; k < rows[n].columns.size(); ++k)
      guest_ram::wr32(kColumnLists + 0x40 * n + 4 * k, rows[n].columns[k]);
  }
}

}  // namespace settings_fixture
