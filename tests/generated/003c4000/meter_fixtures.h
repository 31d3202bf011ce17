#pragma once
// What the tests of the indicator row and the three-part gauge share: the
// game data they replace (the ten indicator offsets at 0x51FCE0, the style
// table at 0x51FD30, the two floats below gp), a patterned sprite record at
// 0x440F20, and a note of what each drawing call saw: the draw services'
// record of a call (draw_services.h: its registers, stack words, depth word,
// colour doubleword, ra and clock) with f12, the attribute doubleword, the
// sprite record and the word at sp+4. Units 0x3CC000 and 0x3E8000 answer in
// turn (answers_in_turn.h, whose observer feeds the return-address log); a
// test defines them with ANSWERS_IN_TURN_UNIT.
#include <array>
#include <cstring>
#include <vector>

#include "runtime/clock.h"
#include "tests/generated/common/answers_in_turn.h"
#include "tests/generated/common/draw_services.h"
#include "tests/generated/common/unit_test.h"

namespace meter_fixtures {

using namespace unit_test;

inline constexpr u32 kSp = 0x1F0000, kGp = 0x600000;
inline constexpr u32 kDepthWord = kGp - 0x69C0, kColourWord = kGp - 0x69B8, kAttribute = kGp - 0x69A8;
inline constexpr u32 kDivisorFloat = kGp - 0x7D94, kAddendFloat = kGp - 0x7D90;
inline constexpr u32 kOffsets = 0x51FCE0, kStyles = 0x51FD30, kRecord = 0x440F20, kRecordBytes = 0x40;

inline constexpr u32 kIndicators = 0x3C6280, kNeedle = 0x3C6410, kBar = 0x3C64E8, kGauge = 0x3C65D0;
inline constexpr u32 kFilter = 0x3CD918, kBlend = 0x3CD868, kSetImage = 0x3CD9F8, kStrip = 0x3CDC10;
inline constexpr u32 kTurned = 0x3CDDA0, kPair = 0x3CE2B8, kTurn = 0x3CF408;
inline constexpr u32 kShowRow = 0x3E9450, kLit = 0x3E9478;

// ---- the ten offsets ---------------------------------------------------------------------------------------

struct Offset {
  i32 x, y;
};
using Offsets = std::array<Offset, 10>;

// Distinct, some negative, so that a swapped column or a wrong stride shows.
inline constexpr Offsets kSomeOffsets = {{{0, 0},
                                          {0x18, -3},
                                          {0x30, 5},
                                          {-0x20C, -0x14},
                                          {0x61, 0x102},
                                          {-7, 0x7FFF},
                                          {0x123, -0x4321},
                                          {0x7FFFFFFF, 1},
                                          {2, static_cast<i32>(0x80000000u)},
                                          {0x55, 0x66}}};

inline void write_offsets(const Offsets& t) {
  for (u32 i = 0; i < 10; ++i) {
    wr32(kOffsets + 8 * i, static_cast<u32>(t[i].x));
    wr32(kOffsets + 8 * i + 4, static_cast<u32>(t[i].y));
  }
}

// Where indicator i stands: the offsets plus (0x20C, 0x14) as ADDIU leaves them.
inline u64 place_x(const Offset& o) { return sx(static_cast<u32>(o.x) + 0x20Cu); }
inline u64 place_y(const Offset& o) { return sx(static_cast<u32>(o.y) + 0x14u); }

// ---- the style table ----------------------------------------------------------------------------------------

// One part's entry: blend mode, grey level, alpha (0 skips the part).
struct Style {
  u32 mode, grey, alpha;
};

inline u32 style_entry(i32 row, u32 part) { return kStyles + static_cast<u32>(row * 36) + 12 * part; }

inline void write_style(i32 row, u32 part, const Style& s) {
  const u32 e = style_entry(row, part);
  wr32(e, s.mode);
  wr32(e + 4, s.grey);
  wr32(e + 8, s.alpha);
}

// The colour doubleword of a part, from the sign-extended words.
inline u64 colour_of(const Style& s) {
  const u64 g = sx(s.grey), a = sx(s.alpha);
  return (a << 24) | (g << 16) | (g << 8) | g;
}

// ---- the sprite record ---------------------------------------------------------------------------------------

inline u8 record_fill(u32 k) { return static_cast<u8>(0x80 + k); }

inline void fill_record() {
  for (u32 k = 0; k < kRecordBytes; ++k) ram(kRecord)[k] = record_fill(k);
}

// The record as filled, with the given words over it.
inline std::array<u8, kRecordBytes> record_with(std::initializer_list<std::pair<u32, u32>> words) {
  std::array<u8, kRecordBytes> r;
  for (u32 k = 0; k < kRecordBytes; ++k) r[k] = record_fill(k);
  for (const auto& [off, w] : words) std::memcpy(&r[off], &w, 4);
  return r;
}

inline std::array<u8, kRecordBytes> record_now() {
  std::array<u8, kRecordBytes> r;
  std::memcpy(r.data(), ram(kRecord), kRecordBytes);
  return r;
}

inline u32 record_word(const std::array<u8, kRecordBytes>& r, u32 off) {
  u32 w;
  std::memcpy(&w, &r[off], 4);
  return w;
}

// ---- what the drawing calls saw ---------------------------------------------------------------------------------

struct Seen : draw_services::Call {
  u32 f12;
  u64 attribute;
  std::array<u8, kRecordBytes> record;
  u32 at_sp4;  // the word after stack[0]
};

inline std::vector<Seen>& seen() {
  static std::vector<Seen> s;
  return s;
}

inline void note(const EeContext& c, u32 target) {
  Seen k{draw_services::call_of(c, target), c.fpr[12], rd64(kAttribute), record_now(), 0};
  const u32 s = static_cast<u32>(c.gpr[29].lo);
  if (s >= 8 && s < 0x2000000 - 8) k.at_sp4 = rd32(s + 4);
  seen().push_back(k);
}

// Notes every call of these targets; each answers v0 = 0 (none of them has
// a result the routines read).
inline void note_calls(std::initializer_list<u32> targets) {
  for (u32 t : targets)
    answers_in_turn::by_registers[t] = [t](EeContext& c) {
      note(c, t);
      return u64{0};
    };
}

inline std::vector<Seen> seen_of(u32 target) {
  std::vector<Seen> r;
  for (const Seen& k : seen())
    if (k.target == target) r.push_back(k);
  return r;
}

}  // namespace meter_fixtures
