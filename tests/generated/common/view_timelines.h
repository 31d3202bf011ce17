#pragma once
// What the tests of the timelines share: the table of 308 timeline records
// at 0x434C78, their entries and a writer of test-made lists.
#include <vector>

#include "tests/generated/common/unit_test.h"

namespace view_timelines {

using namespace unit_test;

inline constexpr u32 kTable = 0x434C78, kCount = 308, kRecordBytes = 12;
inline constexpr u32 kTableBytes = kCount * kRecordBytes;
inline constexpr u32 kLists = 0x200000, kListStride = 0x80;  // the fixture's lists, one per record
inline constexpr u32 kValues = 0x508B60;                     // 30 signed halfwords
inline constexpr u32 kClasses = 0x508908;                    // 20-byte class records

struct Entry {
  u16 flags, end;  // the end holds the duration before the normalisation
  i16 value0, value1;
};

inline u32 record_at(u32 k) { return kTable + kRecordBytes * k; }

// Record k: its list at `list` (written there), its count, and the three
// halfwords the normalisation fills.
inline void put_record(u32 k, u32 list, const std::vector<Entry>& entries, i16 count, u16 unit = 0xEEEE,
                       u16 marked = 0xEEEE, u16 first = 0xEEEE) {
  const u32 r = record_at(k);
  wr32(r, list);
  wr16(r + 4, static_cast<u16>(count));
  wr16(r + 6, unit);
  wr16(r + 8, marked);
  wr16(r + 10, first);
  for (u32 i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    wr16(list + 8 * i, e.flags);
    wr16(list + 8 * i + 2, e.end);
    wr16(list + 8 * i + 4, static_cast<u16>(e.value0));
    wr16(list + 8 * i + 6, static_cast<u16>(e.value1));
  }
}

inline Entry entry_at(u32 list, u32 i) {
  return {rd16(list + 8 * i), rd16(list + 8 * i + 2), static_cast<i16>(rd16(list + 8 * i + 4)),
          static_cast<i16>(rd16(list + 8 * i + 6))};
}

// Every record empty, its list at kLists + kListStride k.
inline void clear_table() {
  for (u32 k = 0; k < kCount; ++k) put_record(k, kLists + kListStride * k, {}, 0);
}

}  // namespace view_timelines
