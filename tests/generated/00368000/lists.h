#pragma once
// Transition lists of the object records as the tests of unit 0x368000 write
// them: the 14-byte TransitionEntry, lists of them, the sub-list table at
// 0x47F780, and the game tables the searches read (the 9-byte mask table at
// 0x4FF8D0, two codes of the entry test's table at 0x4FF8E0, the second
// search's 7-word switch table at 0x4FFA60).
#include <cstring>
#include <vector>

#include "runtime/types.h"
#include "tests/generated/common/guest_ram.h"

namespace u14_lists {

inline constexpr u32 kMaskTable = 0x4FF8D0, kEntryTests = 0x4FF8E0, kSwitchCases = 0x4FFA60;
inline constexpr u8 kPass = 1, kFail = 2;  // test codes: through 0x36982C (1) and 0x369C8C (0)
inline constexpr u8 kTable9[9] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x40, 0x80, 0x03, 0x06};

constexpr u32 entry(u32 list, u32 k) { return list + 14 * k; }
constexpr u32 sub_list(u32 index) { return 0x47F780 + 14 * index; }

// One TransitionEntry.
struct Entry {
  u16 key = 1;
  u8 cond = 0;   // 0x369008's code: 0 passes, 2 fails with A+0x28 = 0
  u8 test = 0;   // 0x3693E0's code
  u16 param = 0;
  u16 target = 0;  // the catalog index, or the sub-list index for 0x8004
  u16 kind = 0;
  u8 mask = 0xFF, lo = 0, hi = 0xFF, extra = 0;
};

inline void put(u32 at, const Entry& e) {
  using namespace guest_ram;
  wr16(at, e.key);
  ram(at + 2)[0] = e.cond;
  ram(at + 3)[0] = e.test;
  wr16(at + 4, e.param);
  wr16(at + 6, e.target);
  wr16(at + 8, e.kind);
  ram(at + 0xA)[0] = e.mask;
  ram(at + 0xB)[0] = e.lo;
  ram(at + 0xC)[0] = e.hi;
  ram(at + 0xD)[0] = e.extra;
}

inline void put_list(u32 at, const std::vector<Entry>& list) {
  for (std::size_t k = 0; k < list.size(); ++k) put(at + 14 * static_cast<u32>(k), list[k]);
}

// The mask table and the entry test's codes kPass and kFail.
inline void place_tables() {
  using namespace guest_ram;
  std::memcpy(ram(kMaskTable), kTable9, sizeof kTable9);
  wr32(kEntryTests + 4 * kPass, 0x36982C);
  wr32(kEntryTests + 4 * kFail, 0x369C8C);
}

// The second search's switch table: code 0x60 + k to the k-th of the seven bodies, in
// address order.
inline void place_switch_cases() {
  const u32 bodies[] = {0x369E50, 0x369E64, 0x369EAC, 0x369EF4, 0x369F3C, 0x369F98, 0x369FC4};
  for (u32 k = 0; k < 7; ++k) guest_ram::wr32(kSwitchCases + 4 * k, bodies[k]);
}

}  // namespace u14_lists
