#pragma once
// Fixtures of the captions' game data: the caption tables 0x51EEE0 (by a
// 0/1 flag), 0x51EEA8 (0/1/2) and 0x51EE68 (0/1), a caller's own table, the
// texts they point at and the three formats 0x51EF10, 0x51EF20, 0x51EF30.
#include <cstring>
#include <string>

#include "tests/generated/common/unit_test.h"

namespace caption_fixtures {

inline constexpr u32 kFlagTable = 0x51EEE0, kThreeTable = 0x51EEA8, kMiddleTable = 0x51EE68;
inline constexpr u32 kPrefix = 0x51EF10, kHeading = 0x51EF20, kSecond = 0x51EF30;
inline constexpr u32 kTexts = 0x2A0000;     // the captions' texts
inline constexpr u32 kOwnTable = 0x2A0800;  // a caller's table for 0x3BC868

// The caption texts: "c<table><k>", each at its own address.
inline u32 text_at(u32 table, u32 k) { return kTexts + 0x40 * ((table & 0xFF) / 8) + 0x10 * k; }
inline std::string text_of(u32 table, u32 k) {
  return "c" + std::to_string(table & 0xFF) + "." + std::to_string(k);
}
// The widths: the sign bit of the halfword set, every entry its own.
inline u32 width_of(u32 table, u32 k) { return 0x8000 + 0x100 * k + (table & 0xFF); }

inline void write_table(u32 table, u32 entries) {
  using unit_test::ram;
  for (u32 k = 0; k < entries; ++k) {
    const std::string t = text_of(table, k);
    std::memcpy(ram(text_at(table, k)), t.c_str(), t.size() + 1);
    unit_test::wr32(table + 8 * k, text_at(table, k));
    unit_test::wr16(table + 8 * k + 4, static_cast<u16>(width_of(table, k)));
    unit_test::wr16(table + 8 * k + 6, static_cast<u16>(0x7E00 + k));  // not read
  }
}

inline void write_fixtures() {
  using unit_test::ram;
  write_table(kFlagTable, 2);
  write_table(kThreeTable, 3);
  write_table(kMiddleTable, 2);
  write_table(kOwnTable, 4);
  std::memcpy(ram(kPrefix), "<1>", 4);
  std::memcpy(ram(kHeading), "HEAD", 5);
  std::memcpy(ram(kSecond), "<2>", 4);
}

}  // namespace caption_fixtures
