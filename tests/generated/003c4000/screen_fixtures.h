#pragma once
// The game data the ranking screen's body reads, as its tests write it: the
// printer's text state, the mode byte's record with its counter, the flag and
// switch words, the width halved for the wide pair, the layout table
// 0x51F740 and the seven formats its layouts print (over the printer's own
// data from text_fixture.h); each part also alone, for a test with formats
// and a table of its own.
#include <cstddef>
#include <cstring>

#include "tests/generated/003c4000/text_fixture.h"

namespace screen_fixtures {

using namespace text_fixture;

inline constexpr u32 kFlag = kGp - 0x628C, kSwitch = kGp - 0x7440, kSwitch2 = kGp - 0x743E;
inline constexpr u32 kModeByte = 0x43B7F8, kCounter = 0x43B81C, kWidth = 0x442E4C, kLayouts = 0x51F740;
inline constexpr u32 kCase40 = 0x3C4140, kCase94 = 0x3C4194, kCase08 = 0x3C4208, kCase50 = 0x3C4250;
// The fixture table: every case reached from two indices.
inline constexpr u32 kLayoutTable[8] = {kCase40, kCase94, kCase08, kCase50, kCase94, kCase40, kCase50, kCase08};

// The formats: one letter each in font 11 (advance 12), and two that turn
// to font 10 by their first argument (10) for an odd negative advance: 'F'
// of -3, and "FFFFB" of 4 x -3 + 7 = -5.
struct Format {
  u32 at;
  const char* text;
  i32 advance;
};
inline constexpr Format kFormatTexts[] = {{0x51F6C0, "C", 12},  {0x51F6D0, "%fF", -3}, {0x51F6E0, "E", 12},
                                          {0x51F6F0, "G", 12},  {0x51F700, "H", 12},   {0x51F710, "%fFFFFB", -5},
                                          {0x51F720, "J", 12}};
inline i32 advance_of(u32 format) {
  for (const Format& f : kFormatTexts)
    if (f.at == format) return f.advance;
  return 0;
}

// One run of the body: the selector and step it is handed, and the data.
struct Screen {
  i64 selector = 3;
  u32 flag = 0;     // gp-0x628C
  u8 mode = 0;      // 0x43B7F8
  i32 counter = 0;  // 0x43B81C
  u16 on = 0, on2 = 0;  // gp-0x7440, gp-0x743E
  i32 width = 0;    // 0x442E4C
  u64 step = 7;
};

// The printer's data and the text state every run starts from: the
// cursor, the queue and its count, the depth and font words.
inline void write_text_state() {
  game_data();
  const i32 cursor[4] = {100, 200, 40, 60};
  std::memcpy(ram(kCursor), cursor, 16);
  std::memset(ram(kQueue), 0, kCapacity * kEntryBytes);
  std::memset(ram(kDepth), 0, 0x18);
  std::memset(ram(kFontId), 0, 0x10);
}

// The format area cleared and a test's formats written into it.
template <std::size_t N>
void write_formats(const Format (&formats)[N]) {
  std::memset(ram(0x51F6C0), 0, 0x80);
  for (const Format& f : formats) std::memcpy(ram(f.at), f.text, std::strlen(f.text) + 1);
}

inline void write_layouts(const u32 (&table)[8]) {
  for (u32 i = 0; i < 8; ++i) wr32(kLayouts + 4 * i, table[i]);
}

// The mode byte's record with every neighbour distinct and its sign bit
// set, then the byte and its counter.
inline void write_mode_record(u8 mode, i32 counter) {
  for (u32 b = 0; b < 0x30; ++b) *ram(kModeByte + b) = static_cast<u8>(0x80 | (b * 5));
  *ram(kModeByte) = mode;
  wr32(kCounter, static_cast<u32>(counter));
}

// The width halved for the wide pair, between words with the sign bit set.
inline void write_width(i32 width) {
  wr32(kWidth - 4, 0x80000003);
  wr32(kWidth, static_cast<u32>(width));
  wr32(kWidth + 4, 0x80000005);
}

// The text state, the formats, the table and the words above.
inline void write_screen_data(const Screen& k) {
  write_text_state();
  write_formats(kFormatTexts);
  write_layouts(kLayoutTable);
  wr32(kLayouts + 0x20, 0x3C4004);  // past the table: never read
  write_mode_record(k.mode, k.counter);
  write_width(k.width);
  wr32(kFlag - 4, 0x11111111);
  wr32(kFlag, k.flag);
  wr32(kFlag + 4, 0x22222222);
  wr16(kSwitch - 2, 0xEEEE);
  wr16(kSwitch, k.on);
  wr16(kSwitch2, k.on2);
  wr16(kSwitch2 + 2, 0xDDDD);
}

}  // namespace screen_fixtures
