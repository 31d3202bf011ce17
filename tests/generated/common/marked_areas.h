#pragma once
// Areas of guest memory given a mark per address before a run, so that
// every byte a routine stores, or stores at a wrong offset, shows after it.
#include <gtest/gtest.h>

#include <map>
#include <span>

#include "tests/generated/common/guest_ram.h"

namespace marked_areas {

struct Area {
  u32 at, size;
};

// Neighbouring bytes differ, and every mark lies in 0x30..0x6F: none is a
// small count, index or flag, 0xA7 or 0xFF, as routines store them.
inline u8 mark(u32 addr) { return static_cast<u8>(0x30 + (addr * 7 + (addr >> 6)) % 0x40); }

inline void fill(const Area& a) {
  for (u32 i = 0; i < a.size; ++i) guest_ram::ram(a.at + i)[0] = mark(a.at + i);
}
inline void fill(std::span<const Area> areas) {
  for (const Area& a : areas) fill(a);
}

// Every byte of the area holds its mark but the ones in `changed`.
inline void expect_marks(const Area& a, const std::map<u32, u8>& changed = {}) {
  for (u32 i = 0; i < a.size; ++i) {
    const u32 at = a.at + i;
    const auto it = changed.find(at);
    EXPECT_EQ(guest_ram::ram(at)[0], it == changed.end() ? mark(at) : it->second) << std::hex << "byte at 0x" << at;
  }
}

// What a run leaves: the marks, with the bytes it stores changed.
struct Image {
  std::map<u32, u8> bytes;
  void put8(u32 a, u32 v) { bytes[a] = static_cast<u8>(v); }
  void put16(u32 a, u32 v) { put8(a, v), put8(a + 1, v >> 8); }
  void put32(u32 a, u32 v) { put16(a, v), put16(a + 2, v >> 16); }
  void expect(std::span<const Area> areas) const {
    for (const Area& a : areas) expect_marks(a, bytes);
  }
};

}  // namespace marked_areas
