#pragma once
// The panel records (0x440940 + 0x60 side + 0x30 slot, 48 bytes each, four
// in a row) and the side records (0x879640 + 0xB8A0 side) as the tests of
// the panel items and the upkeep write them: every byte a value of its own,
// so that a wrong offset or width shows, then the fields a case names.
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

#include "tests/generated/common/unit_test.h"

namespace items_fixtures {

using namespace unit_test;

inline constexpr u32 kPanels = 0x440940, kPanelBytes = 4 * 0x30;
inline constexpr u32 kSides = 0x879640, kSideStride = 0xB8A0;
// The side record's bytes the tests fill and compare (its fields lie below).
inline constexpr u32 kSideBytes = 0x410;

inline constexpr u32 panel(u32 side, u32 slot) { return kPanels + 0x60 * side + 0x30 * slot; }
inline constexpr u32 side_record(u32 side) { return kSides + kSideStride * side; }

inline u8 panel_byte(u32 i) { return static_cast<u8>(0x5A + 7 * i); }
inline u8 side_byte(u32 side, u32 i) { return static_cast<u8>(0x33 + 11 * i + 0x40 * side); }

inline void fill_panels() {
  for (u32 i = 0; i < kPanelBytes; ++i) *ram(kPanels + i) = panel_byte(i);
}
inline void fill_sides() {
  for (u32 s = 0; s < 2; ++s)
    for (u32 i = 0; i < kSideBytes; ++i) *ram(side_record(s) + i) = side_byte(s, i);
}

inline std::vector<u8> bytes(u32 addr, u32 n) { return std::vector<u8>(ram(addr), ram(addr) + n); }
inline std::vector<u8> panels() { return bytes(kPanels, kPanelBytes); }
inline std::vector<u8> side_bytes(u32 side) { return bytes(side_record(side), kSideBytes); }

// Expected images: the filled bytes with words and bytes put in.
struct Image {
  u32 base;
  std::vector<u8> b;
  void word(u32 addr, u32 v) { std::memcpy(&b[addr - base], &v, 4); }
  void byte(u32 addr, u8 v) { b[addr - base] = v; }
};
inline Image filled_panels() {
  Image m{kPanels, std::vector<u8>(kPanelBytes)};
  for (u32 i = 0; i < kPanelBytes; ++i) m.b[i] = panel_byte(i);
  return m;
}
inline Image filled_side(u32 side) {
  Image m{side_record(side), std::vector<u8>(kSideBytes)};
  for (u32 i = 0; i < kSideBytes; ++i) m.b[i] = side_byte(side, i);
  return m;
}

// Equal images, else the first byte that differs, by guest address.
inline testing::AssertionResult same_bytes(const std::vector<u8>& got, const Image& want) {
  if (got.size() != want.b.size()) return testing::AssertionFailure() << "sizes differ";
  for (std::size_t i = 0; i < got.size(); ++i)
    if (got[i] != want.b[i])
      return testing::AssertionFailure() << "byte at 0x" << std::hex << want.base + i << ": 0x" << int{got[i]}
                                         << ", want 0x" << int{want.b[i]};
  return testing::AssertionSuccess();
}

inline const Spans kPanelWrites = {{kPanels, kPanelBytes}};
inline const Spans kSideWrites = {{side_record(0), kSideBytes}, {side_record(1), kSideBytes}};

}  // namespace items_fixtures
