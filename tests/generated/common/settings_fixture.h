#pragma once
// Game data the settings routines read, which no description gives: the
// field jump table, the row table with its value and column lists, and the
// mode table's word 1. Tests place them as fixtures.
#include <cstring>
#include <functional>
#include <vector>

#include "generated/units/common/settings_records.h"
#include "tests/generated/common/guest_ram.h"
#include "tests/generated/common/harness.h"
#include "tests/generated/common/unit_test.h"

namespace settings_fixture {

namespace sr = settings_records;

// The sixteen field targets of the access routine, field i to the i-th.
inline constexpr u32 kFieldTargets[sr::kFields] = {0x379504, 0x37950C, 0x379518, 0x379524, 0x379530, 0x37953C,
                                                   0x379548, 0x379554, 0x379560, 0x37956C, 0x379574, 0x37957C,
                                                   0x379584, 0x37958C, 0x379594, 0x37959C};
// Where the fixture's row lists live.
inline constexpr u32 kValueLists = 0x100000;   // row n: 16 words at + 0x40 n
inline constexpr u32 kColumnLists = 0x100200;  // row n: words at + 0x40 n

struct Row {
  u32 values[sr::kFields];
  std::vector<u32> columns;
  i8 first, end;
};

// A record whose every byte is its own, so that a write shows where it went.
inline void numbered_record() {
  for (u32 i = 0; i < sr::kRecordBytes; ++i) *guest_ram::ram(sr::kRecord + i) = static_cast<u8>(i * 7 + 3);
}

inline void place_field_table() {
  for (u32 i = 0; i < sr::kFields; ++i) guest_ram::wr32(sr::kFieldTable + 4 * i, kFieldTargets[i]);
}

inline void place_rows(const Row (&rows)[sr::kRows]) {
  for (u32 n = 0; n < sr::kRows; ++n) {
    const u32 entry = sr::kRowTable + sr::kRowEntryBytes * n;
    guest_ram::wr32(entry, kValueLists + 0x40 * n);
    guest_ram::wr32(entry + 4, kColumnLists + 0x40 * n);
    *guest_ram::ram(entry + 8) = static_cast<u8>(rows[n].first);
    *guest_ram::ram(entry + 9) = static_cast<u8>(rows[n].end);
    for (u32 i = 0; i < sr::kFields; ++i) guest_ram::wr32(kValueLists + 0x40 * n + 4 * i, rows[n].values[i]);
    for (u32 k = 0; k < rows[n].columns.size(); ++k)
      guest_ram::wr32(kColumnLists + 0x40 * n + 4 * k, rows[n].columns[k]);
  }
}

inline constexpr u32 kSp = 0x1F0000;
inline constexpr u32 kGp = 0x5FD0F0;  // gp - 0x7432 = 0x5F5CBE, the byte init copies

// A run's set-up: every register marked, then sp and gp, then `init`.
inline harness::Setup marked(std::function<void(EeContext&)> init, harness::Spans writes,
                             std::vector<harness::Region> memory) {
  return {.init = unit_test::from_marked(kSp, kGp, init), .memory = std::move(memory), .writes = std::move(writes)};
}

// For a sweep: sp `bytes` below kSp, every doubleword of that frame (the
// saved ra among them) 0x1000, so that each epilogue returns.
inline void sweep_frame(EeContext& c, u32 bytes) {
  c.gpr[29].lo = kSp - bytes;
  for (u32 off = 0; off < bytes; off += 8) guest_ram::wr64(kSp - bytes + off, 0x1000);
}

// Charges of the placed layout of the field access: for the target of index
// i one block of two or three words, the last one falling into the tail.
inline u64 target_charge(u32 i) { return i == 0 ? 2 : i <= 8 ? 3 : i < 15 ? 2 : 1; }
// One field access: head, table jump, target, tail, the store, the return.
inline u64 access_charge(u64 index, u64 t0) {
  const u64 store = t0 == 1 ? 1 : 0;
  if (index >= 16) return 4 + 3 + store + 2;
  return 4 + 7 + target_charge(static_cast<u32>(index)) + 3 + store + 2;
}
// The current-row getter and setter around their call.
inline constexpr u64 kCurrentFrame = 10 + 3;

}  // namespace settings_fixture
