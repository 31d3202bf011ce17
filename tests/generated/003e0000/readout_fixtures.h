#pragma once
// What the tests of the readout panel and of its caption and digit-row
// drawers share: the overlay record and the game data they read, written as
// fixtures (none of it is given by the routines' description), the game's
// random generator run real over a fixture record, and the calls the tests
// expect of the drawers as the description states them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "tests/generated/common/services_test.h"
#include "tests/generated/common/stub_calls.h"
#include "tests/generated/common/zeroed_registers.h"

namespace readout_fixtures {

using namespace services_test;

inline constexpr u32 kR = 0x1FC4A40, kTexts = 0x1FC4A30, kRecordBytes = 0x70;
inline constexpr u32 kGenPointer = 0x4F5A8C, kGen = 0x260000, kSeed = kGen + 0x58;
inline constexpr u32 kGet = 0x399520, kText = 0x3C6C60, kC = 0x000FFFD0;

// Text 0xCC: the ten digit cells (signed bytes, five with the sign bit set),
// with distinct bytes around them so that a read outside shows.
inline constexpr u32 kDigitText = 0x2A0000;
inline constexpr u8 kDigitCells[10] = {0x11, 0x82, 0x23, 0xF4, 0x35, 0x96, 0x47, 0xA8, 0x59, 0xEA};
// Text 0xCF: the mode-3 glyph codes.
inline constexpr u32 kGlyphText = 0x2A0100;
inline u8 glyph_byte(u32 i) { return static_cast<u8>(0x3B * i + 0x91); }

// One colour per display mode, and the eight words of the two columns.
inline constexpr u32 kColours = 0x46B320, kColumnWords = 0x46B3B0;
inline constexpr u32 kColour[4] = {0x11223305, 0x44556609, 0x7788990A, 0xAABBCC03};
inline constexpr u32 kColumn[8] = {0x80000001, 0x12345602, 0xFEDCBA03, 0x00000004,
                                   0x7FFFFF05, 0x55555506, 0xAAAAAA07, 0x01020308};

// The floats the swinging panels take from gp - 0x78A8, gp - 0x78A4 and gp - 0x78A0.
inline constexpr float kSwingA = -0.75f, kSwingB = 0.3125f, kPanelX = 612.5f;

// The format strings: placeholders the text stub never reads, there so that
// a routine writing over them shows.
inline constexpr u32 kFormats[] = {0x523008, 0x523028, 0x523048, 0x523068, 0x523088, 0x5230B0, 0x5231A8,
                                   0x5231C8, 0x5231E8, 0x523208, 0x523228, 0x523248, 0x523268, 0x523278,
                                   0x523298, 0x5232B8, 0x5232D8, 0x5232F8, 0x523318, 0x523330, 0x523350,
                                   0x523370, 0x523388, 0x5F6978};

// The game's generator: seed = seed * 0x41C64E6D + 0x3039, the result its low 31 bits.
inline u32 step(u32& seed) {
  seed = seed * 0x41C64E6Du + 0x3039u;
  return seed & 0x7FFFFFFFu;
}

// A seed whose next number is r (r below 2^31).
inline u32 seed_before(u32 r) {
  u32 inv = 0x41C64E6Du;  // Newton's iteration for the inverse modulo 2^32
  for (int i = 0; i < 5; ++i) inv *= 2u - 0x41C64E6Du * inv;
  return (r - 0x3039u) * inv;
}

// Every byte from 0x1FC4A30 on distinct, then the counter p, the display
// mode and the four text addresses.
inline void put_record(i16 p, i16 mode) {
  for (u32 i = 0; i < kRecordBytes; ++i) ram(kTexts + i)[0] = static_cast<u8>(0x91 + 7 * i);
  wr16(kR + 2, static_cast<u16>(p));
  wr16(kR + 4, static_cast<u16>(mode));
  wr32(kTexts + 0, kDigitText);
  wr32(kTexts + 4, kDigitText + 0x40);
  wr32(kTexts + 8, kDigitText + 0x80);
  wr32(kTexts + 12, kGlyphText);
}

inline void put_game_data() {
  for (u32 i = 0; i < 0x20; ++i) ram(kDigitText - 0x10 + i)[0] = static_cast<u8>(0x60 + i);
  for (u32 i = 0; i < 10; ++i) ram(kDigitText + i)[0] = kDigitCells[i];
  for (u32 i = 0; i < 0x80; ++i) ram(kGlyphText + i)[0] = glyph_byte(i);
  for (u32 i = 0; i < 4; ++i) wr32(kColours + 4 * i, kColour[i]);
  for (u32 i = 0; i < 8; ++i) wr32(kColumnWords + 4 * i, kColumn[i]);
  wrf(kGp - 0x78AC, 3.0f);
  wrf(kGp - 0x78A8, kSwingA);
  wrf(kGp - 0x78A4, kSwingB);
  wrf(kGp - 0x78A0, kPanelX);
  wrf(kGp - 0x789C, -7.0f);
  for (u32 f : kFormats) {
    const char text[] = "%d";
    std::memcpy(ram(f), text, sizeof text);
  }
}

inline void put_generator(u32 seed) {
  wr32(kGenPointer, kGen);
  wr32(kSeed, seed);
}

// The bytes the routines only read, as a set-up's compared regions.
inline std::vector<harness::Region> read_only() {
  return {{ram(kTexts), kRecordBytes}, {ram(kDigitText - 0x10), 0x20}, {ram(kGlyphText), 0x80},
          {ram(kColours), 0x10},       {ram(kColumnWords), 0x20},      {ram(0x523008), 0x3A0}};
}

// One call as a recording stub saw it: a0-a3 then t0-t3.
struct Args {
  u64 r[8];
};
inline Args args_of(const harness::StubCall& k) {
  return {{k.a[0], k.a[1], k.a[2], k.a[3], k.t[0], k.t[1], k.t[2], k.t[3]}};
}

// The get routine's calls: each drawer calls it first with its own
// arguments still in a0-t1.
inline std::vector<harness::StubCall> gets(const harness::Outcome& o) { return stub_calls_to(o, kGet); }

// A line of the strip as 0x3E1888 takes it (a0 = a2, a1, a3, t0).
struct Line {
  u64 x, y0, y1, colour;
};
inline Line line_at(const harness::StubCall& k) { return {k.a[0], k.a[1], k.a[3], k.t[0]}; }

// A cell sprite as 0x3E0460 takes it (a0 ... t1).
struct Sprite {
  u64 x, y, hs, vs, cell, colour;
  bool operator==(const Sprite&) const = default;
};
inline Sprite sprite_at(const harness::StubCall& k) { return {k.a[0], k.a[1], k.a[2], k.a[3], k.t[0], k.t[1]}; }

// The digit row's sprites as described: the digits of |v| least significant
// first, v / 10 toward zero, 16 x scale / 100 pixels apart; for 0x80000000
// the digits of 2147483648.
inline std::vector<Sprite> digit_row(i32 x, i32 y, i32 count, u32 v, i32 scale, u64 colour) {
  std::vector<Sprite> s;
  i32 value = static_cast<i32>(v);
  const i32 step = static_cast<i32>(static_cast<u32>(scale) << 4) / 100;
  for (i32 i = 0; i < count; ++i) {
    const u32 magnitude = value < 0 ? 0u - static_cast<u32>(value) : static_cast<u32>(value);
    const u32 d = magnitude % 10;
    s.push_back({sx(static_cast<u32>(x) * 16 + 0x6C00), sx(static_cast<u32>(y + 0x720) * 16), sx(scale), sx(scale),
                 sx(static_cast<u32>(static_cast<i32>(static_cast<i8>(kDigitCells[d])))), colour});
    value /= 10;
    x += step;
  }
  return s;
}

// ---- the captions and their bar strip

struct Caption {
  u32 format;
  i32 dx, dy;
  u32 t1;
};

inline std::vector<Caption> captions_of(i16 mode) {
  if (mode == 2) return {{0x523008, -18, 8, 5}, {0x523028, 10, 64, 5}, {0x523048, 0, 50, 6}};
  if (mode == 3) return {{0x523068, -8, 8, 5}, {0x523088, -20, 64, 5}, {0x5230B0, 0, 50, 6}};
  return {};
}

// The lines of the strip as described: k from the generator seeded with the
// mode, L = 38 in columns 0, 1, 12-14, 25 and 26.
struct Column {
  u32 k, length;
};
inline std::vector<Column> columns_of(i16 mode) {
  u32 seed = static_cast<u32>(static_cast<i32>(mode));
  std::vector<Column> cols;
  for (u32 c = 0; c < 27; ++c) {
    u32 k = (step(seed) >> 1) & 3;
    if (k == 0) k = 1;
    const bool long_line = c <= 1 || c >= 25 || (c >= 12 && c <= 14);
    cols.push_back({k, long_line ? 38u : 28u});
  }
  return cols;
}

inline u32 strip_seed_after(i16 mode) {
  u32 seed = static_cast<u32>(static_cast<i32>(mode));
  for (int c = 0; c < 27; ++c) step(seed);
  return seed;
}

// The routine's own charges: 18, the captions' path, 4 + 1 for the seed,
// per column 2 + 14, 17 or 18 + 14 a line + 5, and 11 to return.
inline u64 strip_charge(i16 mode) {
  u64 n = 18 + (mode == 2 ? 27 + 3 : mode == 3 ? 3 + 27 + 2 : 3 + 2) + 5 + 11;
  const std::vector<Column> cols = columns_of(mode);
  for (u32 c = 0; c < 27; ++c) {
    const u32 to_first = c <= 1 || c >= 25 ? 14 : (c >= 12 && c <= 14 ? 18 : 17);
    n += 2 + to_first + 14 * cols[c].k + 5;
  }
  return n;
}

// ---- the readout panel's text calls

// A text call as described: the format, then a1, a2, ... as far as given.
struct Text {
  u32 format;
  std::vector<u64> values;
};

inline void expect_texts(const std::vector<harness::StubCall>& got, const std::vector<Text>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "text " << i << " format 0x" << std::hex << want[i].format);
    const Args a = args_of(got[i]);
    EXPECT_EQ(a.r[0], want[i].format);
    for (std::size_t k = 0; k < want[i].values.size(); ++k) EXPECT_EQ(a.r[1 + k], want[i].values[k]) << "value " << k;
  }
}
inline void expect_texts(const harness::Outcome& o, const std::vector<Text>& want) {
  expect_texts(stub_calls_to(o, kText), want);
}

inline u32 word(u32 index) { return kColumn[index]; }
inline u32 column_index(i32 d, i32 i, i32 add) { return static_cast<u32>(((d + i) * 10 + add) & 0x1C) / 4; }

// The mode-2 panel's texts after the lattice and its column, from p and r.
inline std::vector<Text> mode2_texts(i16 p16, u32 r) {
  const u32 p = static_cast<u32>(static_cast<i32>(p16)), q = p & 0xFF;
  std::vector<Text> want = {
      {0x5232F8, {30, 130, 6, 6, sx(q + (r >> 7) + 0x9AB)}},
      {0x523318, {30, 155, 6, 6, sx(q + (r >> 13) + 0x78)}},
      {0x523330, {30, 180, 6, 6, sx((r >> 15) + 0x7B)}},
      {0x523350, {30, 205, 6, 6, sx((p & 0xBFE) + (r >> 11) + 0x3A04D)}},
      {0x523370, {30, 255, 6, 6, sx((r >> 8) + (p & 0x2FF80) + 0xEB)}},
      {0x523388, {30, 280, 6, 6, sx(q + (r >> 9) + 0x1486D3)}},
  };
  const i32 d = p16 / 4;
  for (i32 i = 0; i < 10; ++i)
    want.push_back({0x523268, {412, static_cast<u64>(250 + 10 * i), 6, 6, sx(word(column_index(d, i, 2)))}});
  return want;
}

// The caller's registers back after a run from the routine's start.
inline void expect_restored(const EeContext& c) {
  EXPECT_EQ(c.gpr[sp].lo, kSp);
  for (u32 r : {s0, s1, s2, s3, s4, s5, s6, s7, fp}) EXPECT_EQ(c.gpr[r].lo, harness::register_mark(r)) << r;
  EXPECT_EQ(c.fpr[20], 0x3F123456u);
  EXPECT_EQ(c.fpr[21], 0xBF654321u);
}

}  // namespace readout_fixtures
