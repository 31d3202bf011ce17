#pragma once
// Entry lists of the game's 14-byte entries as the tests of unit 0x384000
// build them: an entry through the shared layout (game_records::entry, the
// other bytes a pattern), a list of records ended by code 0x8000, groups of
// the entry table at 0x47F780, the entries a record stands for, and the
// globals that point at the records.
#include <cstring>
#include <utility>
#include <vector>

#include "generated/units/common/game_records.h"
#include "generated/units/00380000/u_00380000_records.h"
#include "runtime/types.h"
#include "tests/generated/common/guest_ram.h"
#include "tests/generated/common/unit_00380000.h"

namespace u16_entry_lists {

namespace entry = game_records::entry;

struct Entry {
  u16 code = 0x0100;
  u8 selector = 0, type = 0;
  u16 id = 0;
  u8 low = 1, high = 5, count = 5;
};

// A record of a list: the entry itself, or a group standing for `count`
// entries of the table from index `first`.
struct Record {
  Entry e;
  bool group = false;
  u16 first = 0;
  u8 count = 0;
};

// Table entries by index.
using Table = std::vector<std::pair<u16, Entry>>;

inline void put(u32 at, const Entry& e) {
  u16_support::fill_pattern(at, entry::kBytes, at & 0x7F);
  const std::pair<game_records::Field, u32> fields[] = {
      {entry::code, e.code}, {entry::selector, e.selector}, {entry::type, e.type},  {entry::id, e.id},
      {entry::low_bound, e.low}, {entry::high_bound, e.high}, {entry::count, e.count}};
  for (const auto& [f, v] : fields) std::memcpy(guest_ram::ram(at + f.off), &v, f.bytes);
}

// The list at `at`: its records, then `end` with code 0x8000; and the table's entries.
inline void place(u32 at, const std::vector<Record>& recs, Entry end, const Table& table) {
  for (u32 i = 0; i < recs.size(); ++i) {
    Entry e = recs[i].e;
    if (recs[i].group) {
      e.code = entry::kGroup;
      e.id = recs[i].first;
      e.count = recs[i].count;
    }
    put(at + entry::kBytes * i, e);
  }
  end.code = entry::kEnd;
  put(at + entry::kBytes * static_cast<u32>(recs.size()), end);
  for (const auto& [k, e] : table) put(entry::at(k), e);
}

// The entries record i of the list at `at` stands for, with their addresses.
inline std::vector<std::pair<u32, Entry>> entries_of(u32 at, const std::vector<Record>& recs, u32 i,
                                                     const Table& table) {
  std::vector<std::pair<u32, Entry>> es;
  if (!recs[i].group) return {{at + entry::kBytes * i, recs[i].e}};
  for (u32 j = 0; j < recs[i].count; ++j)
    for (const auto& [k, e] : table)
      if (k == recs[i].first + j) es.push_back({entry::at(k), e});
  return es;
}

// The words below gp that name S, R and P; R selects object array 1 of the
// table at gp-0x64F0, which is `array` (array 0 is a decoy at 0x1000).
inline void point_records(u32 s, u32 r, u32 p, u32 array) {
  using side_records::gp_word;
  guest_ram::wr32(gp_word(side_records::kCurrentState), s);
  guest_ram::wr32(gp_word(side_records::kOwnBlock), r);
  guest_ram::wr32(gp_word(side_records::kOppositeBlock), p);
  guest_ram::wr16(r + game_records::actor::array_index.off, 1);
  guest_ram::wr32(gp_word(side_records::kSideWords), 0x1000);
  guest_ram::wr32(gp_word(side_records::kSideWords) + 4, array);
}

}  // namespace u16_entry_lists
