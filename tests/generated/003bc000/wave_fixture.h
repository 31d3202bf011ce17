#pragma once
// The wave table 0x4FCE88 the pulses read: 128 rows of 64 bytes, a signed
// halfword at the head of each. Every row's value is its own (base + row)
// and the halfword after it a mark, so that a wrong row or a word load
// shows; the row the counter picks holds the value under test.
#include "tests/generated/common/unit_test.h"

namespace wave_fixture {

inline constexpr u32 kWave = 0x4FCE88;

inline void write(u32 entry, i16 value, u16 base, u16 after) {
  for (u32 i = 0; i < 128; ++i) {
    unit_test::wr16(kWave + 64 * i, static_cast<u16>(base + i));
    unit_test::wr16(kWave + 64 * i + 2, after);
  }
  unit_test::wr16(kWave + 64 * (entry & 0x7F), static_cast<u16>(value));
}

}  // namespace wave_fixture
