#pragma once
// Fixtures of the status panel's game data: the jump tables 0x51EE10 (by
// status code) and 0x51EE40 (by mode byte), the side tables 0x51ED60 and
// 0x51ED68, the word table 0x440658, and control records.
#include <cstring>

#include "tests/generated/common/unit_test.h"

namespace status_fixtures {

// 0x51EE10, by status code, and one word past it that no code may reach;
// code 1 ends at the return, code 8 points outside the unit.
inline constexpr u32 kCodeCases[10] = {0x3BC174, 0x3BC344, 0x3BC284, 0x3BC2C4, 0x3BC304,
                                       0x3BC0F0, 0x3BC200, 0x3BC1B4, 0x3C6C60, 0x3BC174};
// 0x51EE40, by mode byte, and one word past it.
inline constexpr u32 kModeCases[11] = {0x3BC594, 0x3BC5A8, 0x3BC5B0, 0x3BC5A8, 0x3BC594, 0x3BC5B0,
                                       0x3BC5A8, 0x3BC594, 0x3BC5B0, 0x3BC5A8, 0x3BC5B0};
// 0x51ED60 and 0x51ED68, signed halfwords by side, and the words around them.
inline constexpr u16 kSideWord51ED60[2] = {0x7FFE, 0x8001};
inline constexpr u16 kSideWord51ED68[2] = {0x8123, 0x0456};
// 0x440658, by the word gp-0x742C.
inline constexpr u32 kWords440658[4] = {0x11111111, 0x80000022, 0xFEDCBA98, 0x00000444};

inline void write_tables() {
  using unit_test::wr16;
  using unit_test::wr32;
  for (u32 k = 0; k < 10; ++k) wr32(0x51EE10 + 4 * k, kCodeCases[k]);
  for (u32 k = 0; k < 11; ++k) wr32(0x51EE40 + 4 * k, kModeCases[k]);
  wr16(0x51ED5E, 0x5555);
  wr16(0x51ED60, kSideWord51ED60[0]);
  wr16(0x51ED62, kSideWord51ED60[1]);
  wr16(0x51ED64, 0x6666);
  wr16(0x51ED66, 0x7777);
  wr16(0x51ED68, kSideWord51ED68[0]);
  wr16(0x51ED6A, kSideWord51ED68[1]);
  wr16(0x51ED6C, 0x9999);
  for (u32 k = 0; k < 4; ++k) wr32(0x440658 + 4 * k, kWords440658[k]);
}

// The words 0x3BC048 reads from the record for its sum case.
inline constexpr u32 kRecordWord24 = 0x00000010, kRecordWord2C = 0x40000000, kRecordWord34 = 0x40000001;

// A control record for 0x3BC048: the mode byte, the three words, every
// other byte non-zero and distinct.
inline void write_record(u32 addr, u8 byte) {
  u8* p = unit_test::ram(addr);
  for (u32 i = 0; i < 0x40; ++i) p[i] = static_cast<u8>(0xA1 + 3 * i);
  p[0] = byte;
  unit_test::wr32(addr + 0x24, kRecordWord24);
  unit_test::wr32(addr + 0x2C, kRecordWord2C);
  unit_test::wr32(addr + 0x34, kRecordWord34);
}

// A control record for 0x3BC370 by its fields; +0x1C and +0x21 may name
// the side asked for or the other one. The bytes it does not name are
// non-zero and distinct.
struct Record {
  static constexpr u8 side = 0xF0, other = 0xF1;
  u8 mode = 0, c10 = 0, c11 = 0, b = 0, c1c = other, c1f = 0, c21 = other;

  void write(u32 addr, u32 s) const {
    write_record(addr, mode);
    u8* p = unit_test::ram(addr);
    const auto who = [s](u8 v) { return v == side ? static_cast<u8>(s) : v == other ? static_cast<u8>(1 - s) : v; };
    p[0x10] = c10;
    p[0x11] = c11;
    p[0x1A] = b;
    p[0x1C] = who(c1c);
    p[0x1F] = c1f;
    p[0x21] = who(c21);
  }
};

}  // namespace status_fixtures
