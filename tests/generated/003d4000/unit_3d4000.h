#pragma once
// What the tests of unit 0x3D4000 share: the ranges of the routines written
// so far (every other entry still misses).
#include <vector>

#include "tests/generated/common/unit_test.h"

namespace u3d4000 {

using L = kit::UnitInfo<0x3D4000>;

// The written routines' ranges, a row a family.
inline std::vector<u32> written() {
  return harness::entries_in<L>({
      {0x3D4000, 0x3D43A8},  // the field sources and the chaotic signal records
      {0x3D43A8, 0x3D47A8},  // the field grid and the row buffers
      {0x3D47A8, 0x3D4ED8},  // the random bounds, the particle set-up and the particle update
      {0x3D4ED8, 0x3D52B0},  // the angle steps, the level pair, the facing and the numbering
      {0x3D52B0, 0x3D5798},  // the object routines, the slot copy and the object-list walk
      {0x3D5798, 0x3D5B58},  // the heading and movement callback and the two-level output
      {0x3D5B58, 0x3D5E80},  // the objects dealt into lanes
      {0x3D5E80, 0x3D6208},  // the lanes run in the window, the object-list walk
      {0x3D6208, 0x3D62A0},  // the reset of an object's state
      {0x3D62A0, 0x3D6B50},  // the object state machine callback
      {0x3D6B50, 0x3D6BC0},  // the state machine's wrap routines
      {0x3D6BC0, 0x3D6FD8},  // the pool objects, the Hermite table and the channels
      {0x3D6FD8, 0x3D7378},  // the centre point and scene hand-over, the clear of a private block
      {0x3D7378, 0x3D7A40},  // the catch, push and wobble callback
      {0x3D7A40, 0x3D7AB0},  // the source test of the catch callback
      {0x3D7AB0, 0x3D7DA8},  // the corner box, the Hermite angle and the second slot table
      {0x3D7DA8, 0x3D8000},  // the direction heading and the turn of two heading records
  });
}

// Compares a stored block with the expected bytes, naming the first byte
// that differs.
inline void expect_same(const std::vector<u8>& got, const std::vector<u8>& want, u32 base) {
  ASSERT_EQ(got.size(), want.size());
  for (u32 i = 0; i < got.size(); ++i)
    if (got[i] != want[i]) {
      ADD_FAILURE() << "byte at 0x" << std::hex << base + i << ": 0x" << int{got[i]} << " not 0x" << int{want[i]};
      return;
    }
}

}  // namespace u3d4000
