#pragma once
// The availability rows of unit 0x3C0000 as its tests write and read them:
// rows of 23 signed words at 0x1FAC7C0, the default rows at 0x51F2F0 and the
// six partner pairs at 0x51F570 (both the game's data, written here as
// fixtures), the byte +4 of the lineup records at 0x440A00; and the rules of
// a reload, a cool-down step and the partner rule on the host, for tests
// that follow a row over several draws.
#include <array>
#include <utility>
#include <vector>

#include "runtime/types.h"
#include "tests/generated/003c0000/lineup_fixtures.h"
#include "tests/generated/common/guest_ram.h"

namespace rows_fixtures {

inline constexpr u32 kRows = 0x1FAC7C0, kDefaults = 0x51F2F0, kPairs = 0x51F570;
using lineup_fixtures::kLineup;
inline constexpr u32 kRowBytes = 0x5C, kWords = 23;

using Row = std::array<i32, kWords>;
using Pairs = std::array<std::pair<i32, i32>, 6>;

inline u32 row_at(u32 r) { return kRows + kRowBytes * r; }
inline u32 default_at(u32 r) { return kDefaults + kRowBytes * r; }

inline void write_words(u32 addr, const Row& w) {
  for (u32 i = 0; i < kWords; ++i) guest_ram::wr32(addr + 4 * i, static_cast<u32>(w[i]));
}
inline Row read_words(u32 addr) {
  Row w{};
  for (u32 i = 0; i < kWords; ++i) w[i] = static_cast<i32>(guest_ram::rd32(addr + 4 * i));
  return w;
}
inline void write_row(u32 r, const Row& w) { write_words(row_at(r), w); }
inline Row read_row(u32 r) { return read_words(row_at(r)); }
inline void write_default(u32 r, const Row& w) { write_words(default_at(r), w); }

inline void write_pairs(const Pairs& p) {
  for (u32 i = 0; i < p.size(); ++i) {
    guest_ram::wr32(kPairs + 8 * i, static_cast<u32>(p[i].first));
    guest_ram::wr32(kPairs + 8 * i + 4, static_cast<u32>(p[i].second));
  }
}

// Every word the same.
inline Row all(i32 v) {
  Row w;
  w.fill(v);
  return w;
}

// The rules as the routines' description gives them.
namespace model {

// k = 23 copies every word; any other k copies only the words below 2 and
// clears entry k when it is below 23 unsigned.
inline Row reload(const Row& now, const Row& def, u32 k) {
  Row w = now;
  for (u32 i = 0; i < kWords; ++i)
    if (k == 23 || now[i] < 2) w[i] = def[i];
  if (k < 23) w[k] = 0;
  return w;
}

inline Row cool(const Row& now) {
  Row w = now;
  for (i32& x : w)
    if (x >= 2) x -= 1;
  return w;
}

inline std::vector<i32> drawable(const Row& w) {
  std::vector<i32> d;
  for (u32 i = 0; i < kWords; ++i)
    if (w[i] == 1) d.push_back(static_cast<i32>(i));
  return d;
}

// The partner of the last pair naming e whose partner entry is 1, or -1.
inline i32 partner(const Row& w, const Pairs& pairs, i32 e) {
  i32 found = -1;
  for (const auto& [x, y] : pairs) {
    if (x == e && w[static_cast<u32>(y)] == 1) found = y;
    if (y == e && w[static_cast<u32>(x)] == 1) found = x;
  }
  return found;
}

// One draw of index q of the drawable entries: the entry cleared, then its
// partner marked (0 on row 0, 3 elsewhere). Gives the entry.
inline i32 draw(Row& w, const Pairs& pairs, u32 r, u32 q) {
  const i32 e = drawable(w)[q];
  w[static_cast<u32>(e)] = 0;
  const i32 p = partner(w, pairs, e);
  if (p >= 0) w[static_cast<u32>(p)] = r == 0 ? 0 : 3;
  return e;
}

}  // namespace model

}  // namespace rows_fixtures
