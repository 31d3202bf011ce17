#pragma once
// What the lineup tests of unit 0x3C0000 write as game data: the panel
// records' item words (0x440940 + 0x60 side + 0x30 slot, word +0), the
// eight lineup records (0x440A00, 5 bytes each) and the item tables the
// lineup and variant routines read: the initial availability 0x43B990, the
// byte table 0x43B9B8, the variant records 0x4FF690 (16 bytes an item), the
// candidate rows 0x51F3C8, the fallback list 0x51F560, the pair table
// 0x5207F0 and the variant check's jump table 0x51F3B0.
#include <array>
#include <cstring>

#include "runtime/types.h"
#include "tests/generated/003c0000/panel_records.h"
#include "tests/generated/common/guest_ram.h"

namespace lineup_fixtures {

inline constexpr u32 kLineup = 0x440A00;
inline constexpr u32 kAvail = 0x43B990, kBytes = 0x43B9B8, kVariants = 0x4FF690;
inline constexpr u32 kCandidates = 0x51F3C8, kFallback = 0x51F560, kPairs = 0x5207F0, kJumps = 0x51F3B0;
inline constexpr int kItems = 34, kPairCount = 76;

// The item word of a panel slot.
inline u32 panel_item_at(int side, int slot) {
  return panel_records::panel(static_cast<u32>(side), static_cast<u32>(slot)) + panel_records::kItem;
}

inline void write_panel_items(int side, i32 slot0, i32 slot1) {
  guest_ram::wr32(panel_item_at(side, 0), static_cast<u32>(slot0));
  guest_ram::wr32(panel_item_at(side, 1), static_cast<u32>(slot1));
}

// The item tables as one record.
struct Tables {
  std::array<u8, kItems> avail{};
  std::array<i8, kItems> bytes{};
  std::array<std::array<u16, 8>, kItems> variants{};  // halfwords +0..+0xE of each record
  std::array<std::array<i32, 3>, kItems> candidates{};
  std::array<i32, 4> fallback{};
  std::array<std::array<u8, 5>, kPairCount> pairs{};  // +0 and +2 the items
  std::array<u32, 6> jumps{};
};

inline void write_tables(const Tables& t) {
  using guest_ram::ram;
  std::memcpy(ram(kAvail), t.avail.data(), kItems);
  std::memcpy(ram(kBytes), t.bytes.data(), kItems);
  for (int i = 0; i < kItems; ++i)
    for (int h = 0; h < 8; ++h) guest_ram::wr16(kVariants + 16 * i + 2 * h, t.variants[i][h]);
  for (int i = 0; i < kItems; ++i)
    for (int k = 0; k < 3; ++k) guest_ram::wr32(kCandidates + 12 * i + 4 * k, static_cast<u32>(t.candidates[i][k]));
  for (int k = 0; k < 4; ++k) guest_ram::wr32(kFallback + 4 * k, static_cast<u32>(t.fallback[k]));
  for (int n = 0; n < kPairCount; ++n) std::memcpy(ram(kPairs + 5 * n), t.pairs[n].data(), 5);
  for (int k = 0; k < 6; ++k) guest_ram::wr32(kJumps + 4 * k, t.jumps[k]);
}

}  // namespace lineup_fixtures
