#pragma once
// The counter records (two of 40 bytes at 0x1FAC8B8), the panel records
// (four of 48 bytes at 0x440940 + 96 i + 48 j), the row records (two of 30
// bytes at 0x43B83A) and the filled-slot halfword of the side records
// (+0x5A of 0xB8A0-byte records at 0x879640) as the tests of the counter
// rows write and read them.
#include <array>
#include <vector>

#include "tests/generated/003c0000/panel_records.h"
#include "tests/generated/common/unit_test.h"

namespace counter_records {

inline constexpr u32 kCounters = 0x1FAC8B8, kCounterBytes = 40;
using panel_records::kPanelBytes;
using panel_records::kPanels;
using panel_records::panel;
inline constexpr u32 kRows = 0x43B83A, kRowBytes = 30;
inline constexpr u32 kSides = panel_records::kSideRecords, kSideBytes = panel_records::kSideStride, kFilled = 0x5A;

// The ten words of a counter record, by offset / 4.
enum Word : u32 { kShake, kTrail0, kTrail1, kActive, kCount, kLeft, kHalf, kSteps, kPhase, kLift };
using Counter = std::array<i32, 10>;

inline u32 counter_at(u32 k) { return kCounters + kCounterBytes * k; }

inline void write_counter(u32 k, const Counter& r) {
  for (u32 w = 0; w < 10; ++w) unit_test::wr32(counter_at(k) + 4 * w, static_cast<u32>(r[w]));
}
inline Counter read_counter(u32 k) {
  Counter r;
  for (u32 w = 0; w < 10; ++w) r[w] = static_cast<i32>(unit_test::rd32(counter_at(k) + 4 * w));
  return r;
}

// Word f of panel (i, j) before a run: distinct in every record and field,
// the sign bit set in every other one.
inline u32 panel_word(u32 i, u32 j, u32 f) {
  const u32 n = 12 * (2 * i + j) + f;
  return (n & 1 ? 0x80000000u : 0u) | 0x01000000u * (n + 1) | 0x10101u * (n + 3);
}
inline void fill_panels() {
  for (u32 i = 0; i < 2; ++i)
    for (u32 j = 0; j < 2; ++j)
      for (u32 f = 0; f < 12; ++f) unit_test::wr32(panel(i, j) + 4 * f, panel_word(i, j, f));
}

// Row k: its item count n and the states of items 0..n-1 (the rest and the
// lookup bytes distinct junk).
inline void write_row(u32 k, u32 n, const std::vector<u8>& states) {
  const u32 r = kRows + kRowBytes * k;
  for (u32 b = 0; b < kRowBytes; ++b) *unit_test::ram(r + b) = static_cast<u8>(0xA0 + 7 * b + k);
  for (u32 i = 0; i < states.size(); ++i) *unit_test::ram(r + 0x10 + i) = states[i];
  *unit_test::ram(r + 0x1B) = static_cast<u8>(n);
}

inline void write_filled(u32 k, i16 f) {
  unit_test::wr16(kSides + kSideBytes * k + kFilled - 2, 0x7E7E);
  unit_test::wr16(kSides + kSideBytes * k + kFilled, static_cast<u16>(f));
  unit_test::wr16(kSides + kSideBytes * k + kFilled + 2, 0x8181);
}

}  // namespace counter_records
