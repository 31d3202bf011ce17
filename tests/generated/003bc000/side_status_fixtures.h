#pragma once
// Fixtures of the two sides' status records (0x440D08, 0x1C bytes a side:
// +0x00 the type, which is also the slot row's mode word, +0x10 and +0x14 the
// name table's row and column) and of the name table 0x415840 (32-byte rows
// of eight pointers, each to a word of its own). The other words of a record
// are distinct marks, so that a wrong offset shows.
#include "tests/generated/common/unit_test.h"

namespace side_status_fixtures {

inline constexpr u32 kStatus = 0x440D08, kNames = 0x415840;

inline u32 record(u32 side) { return kStatus + 0x1C * side; }

// Where the pointer of a row and column leads, and the word it holds there.
inline u32 name_pointer(u32 row, u32 column) { return 0x482000 + 0x10 * (8 * row + column); }
inline u32 name_value(u32 row, u32 column) { return 0xA000 + 8 * row + column; }

inline void write_record(u32 side, i32 type, i32 row, i32 column) {
  using unit_test::wr32;
  const u32 rec = record(side);
  for (u32 k = 0; k < 0x1C; k += 4) wr32(rec + k, 0x0E000000 + k + 0x100 * side);
  wr32(rec + 0x00, static_cast<u32>(type));
  wr32(rec + 0x10, static_cast<u32>(row));
  wr32(rec + 0x14, static_cast<u32>(column));
}

// A row of the name table, every one of its eight pointers to a word of its own.
inline void write_name_row(u32 row) {
  using unit_test::wr32;
  for (u32 k = 0; k < 8; ++k) {
    wr32(kNames + 32 * row + 4 * k, name_pointer(row, k));
    wr32(name_pointer(row, k), name_value(row, k));
  }
}

}  // namespace side_status_fixtures
