#pragma once
// The records the gauge reads and writes, as its tests write them: the four
// panel records at 0x440940 (48 bytes each), the two counter records at
// 0x1FAC8B8 (40 bytes each), the four word arrays of 2 x 2 elements from
// 0x1FAC878 and the side records' hit byte +0x12A. Every byte the case does
// not set is junk of its own, so that a wrong offset or width shows.
#include "tests/generated/003c0000/counter_records.h"
#include "tests/generated/003c0000/panel_records.h"
#include "tests/generated/common/unit_test.h"

namespace gauge_fixtures {

// The records' places are panel_records' and counter_records'; the sizes
// here span all four panel records and both counter records.
using counter_records::counter_at;
using counter_records::kCounters;
using panel_records::kPanels;
using panel_records::panel;
inline constexpr u32 kPanelBytes = 4 * panel_records::kPanelBytes;
inline constexpr u32 kArrays = 0x1FAC878, kArrayBytes = 4 * 0x10;
inline constexpr u32 kCounterBytes = 2 * counter_records::kCounterBytes;
inline constexpr u32 kSides = panel_records::kSideRecords, kSideBytes = panel_records::kSideStride;
inline constexpr u32 kModeByte = 0x43B7F8;

// Array bases, element (i, j) at base + 8i + 4j.
inline constexpr u32 kFlash = 0x1FAC878, kHeld = 0x1FAC888, kShown = 0x1FAC898, kTimer = 0x1FAC8A8;

inline u32 element(u32 base, u32 i, u32 j) { return base + 8 * i + 4 * j; }

// The panel record's signed words the gauge uses.
struct Panel {
  i32 present;  // +0x08
  i32 first;    // +0x0C
  i32 second;   // +0x10
  i32 full;     // +0x14
  i32 rise1;    // +0x18
  i32 rise2;    // +0x1C
  i32 shown1;   // +0x20, in mode 7
  i32 shown2;   // +0x24, in mode 7
  i32 flash;    // +0x28
};

inline void put(u32 at, const Panel& p) {
  const i32 w[9] = {p.present, p.first, p.second, p.full, p.rise1, p.rise2, p.shown1, p.shown2, p.flash};
  for (u32 k = 0; k < 9; ++k) unit_test::wr32(at + 8 + 4 * k, static_cast<u32>(w[k]));
}

inline Panel get(u32 at) {
  i32 w[9];
  for (u32 k = 0; k < 9; ++k) w[k] = static_cast<i32>(unit_test::rd32(at + 8 + 4 * k));
  return {w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8]};
}

// Junk in every byte of the records and arrays, each byte its own.
inline void fill_junk() {
  for (u32 k = 0; k < kPanelBytes; ++k) *unit_test::ram(kPanels + k) = static_cast<u8>(0x91 + 7 * k);
  for (u32 k = 0; k < kArrayBytes; ++k) *unit_test::ram(kArrays + k) = static_cast<u8>(0x35 + 11 * k);
  for (u32 k = 0; k < kCounterBytes; ++k) *unit_test::ram(kCounters + k) = static_cast<u8>(0xC3 + 5 * k);
  for (u32 i = 0; i < 2; ++i)
    for (u32 k = 0x120; k < 0x134; ++k) *unit_test::ram(kSides + kSideBytes * i + k) = static_cast<u8>(0x17 + 3 * k + i);
}

}  // namespace gauge_fixtures
