#pragma once
// What the tests of unit 0x3B0000 share: the game's gp and a stack, the slot
// and group tables, and the ranges of the routines written so far (every
// other entry still misses).
#include <cstring>
#include <vector>

#include "tests/generated/common/unit_test.h"

namespace u3b0000 {

using namespace guest_ram;

using L = kit::UnitInfo<0x3B0000>;
inline constexpr u32 kGp = 0x5FD0F0, kSp = 0x1F0000;

// Slot k: group, chosen group, active, count (s16 each); group g: member 0,
// member 1, top.
inline constexpr u32 kSlots = 0x8D7E68, kGroups = 0x8D7E88;
inline constexpr u32 slot(u32 k) { return kSlots + 8 * k; }
inline constexpr u32 group(u32 g) { return kGroups + 6 * g; }

struct Slot {
  u16 group, chosen, active, count;
};
struct Group {
  u16 m0, m1, top;
};
inline void put_slot(u32 k, Slot s) {
  wr16(slot(k) + 0, s.group);
  wr16(slot(k) + 2, s.chosen);
  wr16(slot(k) + 4, s.active);
  wr16(slot(k) + 6, s.count);
}
inline Slot get_slot(u32 k) { return {rd16(slot(k)), rd16(slot(k) + 2), rd16(slot(k) + 4), rd16(slot(k) + 6)}; }
inline void put_group(u32 g, Group r) {
  wr16(group(g) + 0, r.m0);
  wr16(group(g) + 2, r.m1);
  wr16(group(g) + 4, r.top);
}
inline Group get_group(u32 g) { return {rd16(group(g)), rd16(group(g) + 2), rd16(group(g) + 4)}; }
inline bool operator==(const Slot& a, const Slot& b) {
  return a.group == b.group && a.chosen == b.chosen && a.active == b.active && a.count == b.count;
}
inline bool operator==(const Group& a, const Group& b) { return a.m0 == b.m0 && a.m1 == b.m1 && a.top == b.top; }

// Both tables and two guard halfwords after them.
inline const harness::Spans kTableWrites = {{kSlots, 0x20 + 12}};

// The settings record, the item records with their byte pokes, and the
// request flags with their numbers (gp-relative).
inline constexpr u32 kRecord = 0x439C60, kItems = 0x439CE0;
inline constexpr u32 gp_at(i32 off) { return static_cast<u32>(static_cast<i64>(kGp) + off); }
inline constexpr u32 kFlags = gp_at(-0x6368), kNumbers = gp_at(-0x6E00);

// The written routines' ranges, a row a family.
inline std::vector<u32> written() {
  return harness::entries_in<L>({{0x3B0000, 0x3B06C8},
                                 {0x3B06C8, 0x3B07F8},
                                 {0x3B07F8, 0x3B0820},
                                 {0x3B0820, 0x3B0D50},
                                 {0x3B0D50, 0x3B1468},
                                 {0x3B1468, 0x3B1920},
                                 {0x3B1920, 0x3B1EC8},
                                 {0x3B1EC8, 0x3B2670},
                                 {0x3B2670, 0x3B2B30},
                                 {0x3B2B30, 0x3B3F88},
                                 {0x3B3F88, 0x3B4000}});
}

}  // namespace u3b0000
