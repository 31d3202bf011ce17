#pragma once
// What the tests of the effect routines of unit 0x3A4000 share: the gp and
// stack a run starts with, the hold words, the two side records, float bits.
#include <bit>
#include <vector>

#include "tests/generated/common/unit_test.h"

namespace u19_effects {

using namespace unit_test;

inline constexpr u32 kGp = 0x500000, kSp = 0x1F0000;
inline constexpr u32 kHoldA = kGp - 0x7210, kHoldB = kGp - 0x720C;
inline constexpr u32 kSide[2] = {0x879640, 0x884EE0};
inline constexpr u32 kSideBytes = 0xB8A0;

inline u32 f32(float f) { return std::bit_cast<u32>(f); }

// What a recording stub answers: v0, or the float in f0.
inline harness::Script gives(u64 v0) { return {v0, 0, {}}; }
inline harness::Script gives_float(u32 f0) { return {0, f0, {}}; }

// Host bytes of a guest address in RAM or in the scratchpad (0x70000000).
inline u8* host(u32 a) { return a >= 0x70000000 ? ps2::ee_scratchpad + (a & 0x3FFF) : ram(a); }

// The entries of the screen fade's and centre sprite's routines written
// beside the setters (003a4000/test_screen.cpp).
inline std::vector<u32> screen_entries() {
  return harness::entries_in<kit::UnitInfo<0x3A4000>>({{0x3A6460, 0x3A6770}, {0x3A6908, 0x3A6BC0}, {0x3A6C08, 0x3A6C80}});
}

// The entries of the animation slots' routines, 0x3A6C80-0x3A76BF
// (003a4000/test_slots.cpp).
inline std::vector<u32> slot_entries() { return harness::entries_in<kit::UnitInfo<0x3A4000>>({{0x3A6C80, 0x3A76C0}}); }

// The entries of the frame-sequence task and its creator (003a4000/test_sequences.cpp).
inline std::vector<u32> sequence_entries() { return harness::entries_in<kit::UnitInfo<0x3A4000>>({{0x3A7EB0, 0x3A8000}}); }

// The entries of the ambient animator (003a4000/test_ambient.cpp).
inline std::vector<u32> ambient_entries() { return harness::entries_in<kit::UnitInfo<0x3A4000>>({{0x3A76C0, 0x3A7EB0}}); }

// The entries of the falling spark's tail, 0x3A4000-0x3A4127 (003a0000/test_spark.cpp).
inline std::vector<u32> spark_entries() { return harness::entries_in<kit::UnitInfo<0x3A4000>>({{0x3A4000, 0x3A4128}}); }

}  // namespace u19_effects
