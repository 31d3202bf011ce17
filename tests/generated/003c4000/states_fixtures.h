#pragma once
// The ranking block at 0x1FAC908 and the game data the ranking screen reads,
// as the tests of its state machine, fill and sorted draw write them: the
// 12-byte entries of the table at 0x51F760 (B, C and the key of each result
// of 0x3CF230), the state table at 0x51F940 and the panel records' lookup and
// present words. The block's bytes are marked, so that every word a run
// stores, or stores at a wrong offset, shows.
#include <array>

#include "tests/generated/003c0000/panel_records.h"
#include "tests/generated/common/guest_ram.h"
#include "tests/generated/common/marked_areas.h"

namespace states_fixtures {

inline constexpr u32 kBlock = 0x1FAC908;
// Word fields of the block by offset; the arrays take + 4 i.
enum Field : u32 {
  kState = 0x00, kStep = 0x08, kResult = 0x0C, kKey = 0x1C, kB = 0x2C, kC = 0x3C,
  kSortedKey = 0x4C, kSortedB = 0x5C, kSortedC = 0x6C, kBase = 0x7C, kSum = 0x80, kFirstSize = 0x90, kSize = 0x94,
};
// The block from 0x10 below it to 0x10 past its last field.
inline const marked_areas::Area kBlockArea{kBlock - 0x10, 0xB8};

inline u32 field(u32 f, u32 i = 0) { return kBlock + f + 4 * i; }
inline u32 word_at(u32 f, u32 i = 0) { return guest_ram::rd32(field(f, i)); }
inline void set_word(u32 f, u32 i, u32 v) { guest_ram::wr32(field(f, i), v); }

// The table of 12-byte entries, written for the results -1 to kLastResult:
// each word of each entry differs from every other, with its sign bit set
// in B.
inline constexpr u32 kEntries = 0x51F760;
inline constexpr i32 kLastResult = 0x40;
inline u32 b_of(i32 r) { return 0x8B000000u | (static_cast<u32>(r) & 0xFFFFu) << 4 | 0xB; }
inline u32 c_of(i32 r) { return 0x0C000000u | (static_cast<u32>(r) & 0xFFFFu) << 4 | 0xC; }
inline u32 key_of(i32 r) { return static_cast<u32>(0x200 + 3 * r); }
inline void write_entries() {
  for (i32 r = -1; r <= kLastResult; ++r) {
    const u32 at = kEntries + static_cast<u32>(12 * r);
    guest_ram::wr32(at + 0, b_of(r));
    guest_ram::wr32(at + 4, c_of(r));
    guest_ram::wr32(at + 8, key_of(r));
  }
}

// The seven words of the state table.
inline constexpr u32 kStates = 0x51F940;
inline constexpr u32 kCaseSetUp = 0x3C4614, kCaseFill = 0x3C4638, kCaseSteps = 0x3C4768, kCaseClear = 0x3C4794,
                     kCaseCount = 0x3C47AC, kCaseFinal = 0x3C47D8;
inline void write_states(const std::array<u32, 7>& cases) {
  for (u32 i = 0; i < 7; ++i) guest_ram::wr32(kStates + 4 * i, cases[i]);
}

// Panel record i (0x440940 + 0x30 i): its two lookup words and its present
// word, the rest of the four records marked.
struct Lookup {
  u32 present;
  i32 first, second;
};
// The lookup words of panel i for a result r (0x3CF230 answers their sum):
// the first 0x40 (i + 1), the second what is left.
inline Lookup lookup_of(u32 i, i32 r, u32 present_word) {
  const i32 first = static_cast<i32>(0x40 * (i + 1));
  return {present_word, first, r - first};
}
inline void write_lookups(const std::array<Lookup, 4>& p) {
  marked_areas::fill(panel_records::kPanelArea);
  for (u32 i = 0; i < 4; ++i) {
    const u32 at = panel_records::kPanels + panel_records::kPanelBytes * i;
    guest_ram::wr32(at + 0x00, static_cast<u32>(p[i].first));
    guest_ram::wr32(at + 0x04, static_cast<u32>(p[i].second));
    guest_ram::wr32(at + 0x08, p[i].present);
  }
}

// The word the marks of the block area make at `at`.
inline u32 mark_word(u32 at) {
  u32 w = 0;
  for (u32 k = 0; k < 4; ++k) w |= u32{marked_areas::mark(at + k)} << (8 * k);
  return w;
}

}  // namespace states_fixtures
