#pragma once
// The lineup generation and the variant check computed on the host from
// their description, over the fixture's tables: what the lineup tests of
// unit 0x3C0000 expect of 0x3C02D8 and 0x3C0210.
#include <array>
#include <cstddef>
#include <vector>

#include "tests/generated/003c0000/lineup_fixtures.h"

namespace lineup_model {

using lineup_fixtures::kItems;
using lineup_fixtures::Tables;

inline constexpr u32 kCaseUp = 0x3C023C, kCaseDown = 0x3C0280, kCaseOne = 0x3C02C4, kCaseZero = 0x3C02CC;

inline i32 check(const Tables& t, i32 item, u64 wanted) {
  if (wanted > 5) return 0;
  const u32 at = t.jumps[wanted];
  if (at == kCaseUp) {
    if (static_cast<i16>(t.variants[item][2]) == -1) return 1;
    return t.bytes[item] != 0 ? 2 : 1;
  }
  if (at == kCaseDown) {
    if (static_cast<i16>(t.variants[item][3]) == -1) return 0;
    return t.bytes[item] != 0 ? 3 : 0;
  }
  return at == kCaseOne ? 1 : 0;
}

// What 0x3C0210 charges: 6 for a variant above 5, else 11 to the jump and
// the case's own.
inline u64 check_cycles(const Tables& t, i32 item, u64 wanted) {
  if (wanted > 5) return 6;
  const u32 at = t.jumps[wanted];
  if (at == kCaseUp) {
    if (static_cast<i16>(t.variants[item][2]) == -1) return 11 + 13;
    return 11 + (t.bytes[item] != 0 ? 17 : 19);
  }
  if (at == kCaseDown) {
    if (static_cast<i16>(t.variants[item][3]) == -1) return 11 + 12;
    return 11 + (t.bytes[item] != 0 ? 17 : 19);
  }
  return 11 + (at == kCaseOne ? 4 : 3);
}

// 0x3AE608 for variant 4 (item 26 is not modelled: the fixtures keep it off).
inline bool has_fourth(const Tables& t, i32 item) { return (t.variants[item][4] & 0x8000) == 0; }

struct Result {
  std::array<std::array<u8, 4>, 8> records{};
  std::vector<u64> draws;  // a0 of each 0x3800D8 call
  std::vector<u32> draw_returns;
  std::array<i32, 2> picks{};
  i32 r = 0;
  std::array<i32, 6> c{};
  std::vector<std::array<i32, 2>> pairs;  // P after the purge
  bool in_range = true;  // every answer below its draw's range
  // What the lineup's own code charges along this path, from its stated
  // and placed block charges (its callees not counted).
  u64 cycles = 0;
};

// `answers` as the scripted random routine gives them: in turn, the last
// one again once they are used up.
inline Result lineup(const Tables& t, i32 p0, i32 p1, const std::vector<u64>& answers) {
  Result out;
  std::size_t taken = 0;
  auto draw = [&](u64 n, u32 ret) {
    out.draws.push_back(n);
    out.draw_returns.push_back(ret);
    const u64 a = answers[taken < answers.size() ? taken : answers.size() - 1];
    ++taken;
    if (a >= n) out.in_range = false;
    return static_cast<i32>(a);
  };
  std::array<i8, kItems> L{}, L2{}, L3{};
  for (int i = 0; i < kItems; ++i) L[i] = static_cast<i8>(t.avail[i]);
  u64& cy = out.cycles;
  // The frame, the bytes 5 and the copy's set-up, twelve passes, the tails to the call; the panel items and the
  // picks' set-up.
  cy += 31 + 36 + 12 * 13 + 26 + 20 + 20;
  L[p0] = 0, L[p1] = 0, L[33] = 0;
  for (int k = 0; k < 2; ++k) {
    const i32 row = k == 0 ? p0 : p1;
    i32 c = 34;
    bool taken_c = false;
    cy += 4;
    int s = 0;
    for (; s < 3 && !taken_c; ++s) {
      c = t.candidates[row][s];
      if (c == 34) {
        cy += 3;
        break;
      }
      if (L[c] != 0) {
        taken_c = true;
        cy += 6;
      } else {
        cy += 10;
      }
    }
    if (!taken_c) {
      if (s == 3) cy += 1;  // c = 34 after the third
      cy += 5;
      c = t.fallback[3];
      if (L[t.fallback[0]] != 0) {
        c = t.fallback[0];
      } else {
        for (int f = 1; f < 4; ++f) {
          if (L[t.fallback[f]] != 0) {
            c = t.fallback[f];
            cy += 7;
            break;
          }
          cy += 14;
        }
      }
    }
    cy += 6 + (k == 0 ? 4 : 0);  // the take, the restart
    out.picks[k] = c;
    L[c] = 0;
  }
  cy += 5 + 11;  // the copy to L2, the four clears
  L2 = L;
  L[14] = L[20] = L[29] = L[15] = 0;
  std::vector<std::array<i32, 2>> P;
  for (const auto& rec : t.pairs) {
    const i32 c1 = static_cast<i8>(rec[0]), c2 = static_cast<i8>(rec[2]);
    if (c1 == 34) cy += 10;
    else if (c2 == 34) cy += 12;
    else if (L[c1] == 0) cy += 15;
    else if (L[c2] == 0) cy += 18;
    else if (c1 == c2) cy += 20;
    else cy += 25;
    if (c1 == 34 || c2 == 34 || L[c1] == 0 || L[c2] == 0 || c1 == c2) continue;
    P.push_back({c1, c2});
  }
  cy += 3 + 6 * 7 + 3 + 6 * 7 + 5;  // C and Q
  std::vector<i32> Q = {0, 1, 2, 3, 4, 5};
  const i32 r = draw(6, 0x3C06F0);
  cy += 2 + 17 + (r < 5 ? 1 + 10 * static_cast<u64>(5 - r) : 0) + 8;
  out.r = Q[r];
  out.c[Q[r]] = 1;
  Q.erase(Q.begin() + r);
  const i32 pr = draw(P.size(), 0x3C0790);
  if (!out.in_range) return out;
  cy += 2 + 24;
  const i32 c1 = P[pr][0], c2 = P[pr][1];
  L[c1] = 0, L[c2] = 0;
  out.records[out.r][0] = static_cast<u8>(c1), out.records[out.r][1] = static_cast<u8>(c2);
  // The purge as the scans run: the first pair to go, the rest moved down, again from the start.
  std::vector<std::array<i32, 2>> kept = P;
  for (;;) {
    if (kept.empty()) {
      cy += 5 + 5;
      break;
    }
    cy += 6;
    std::size_t i = 0;
    u64 reach = 0;
    for (; i < kept.size(); ++i) {
      const auto& p = kept[i];
      if (p[0] == c1) reach = 4;
      else if (p[1] == c1) reach = 6;
      else if (p[0] == c2) reach = 8;
      else if (p[1] == c2) reach = 11;
      else {
        cy += 14;
        continue;
      }
      break;
    }
    if (i == kept.size()) {
      cy += 5;
      break;
    }
    kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(i));
    cy += reach + (i < kept.size() ? 7 + 14 * (kept.size() - i) : 5) + 2;
  }
  out.pairs = kept;
  for (int s4 = 0; s4 < 6; ++s4) {
    if (out.c[s4] == 1) {
      cy += 12;
      continue;
    }
    cy += 8 + 3;
    if (s4 == 3)
      for (int item : {14, 20, 29, 15}) {
        cy += 3;
        if (L2[item] != 0) {
          L[item] = 1;
          cy += 1;
        }
      }
    cy += 3;
    std::vector<i32> list;
    for (int i = 0; i < kItems; ++i) {
      if (L[i] != 0) list.push_back(i);
      cy += L[i] != 0 ? 10 : 7;
    }
    cy += 3 + 14 + 2;  // the draw's call, to the L3 copy, the BLEZ
    const i32 fi = draw(list.size(), 0x3C095C);
    if (!out.in_range) return out;
    const i32 first = list[fi];
    out.records[s4][0] = static_cast<u8>(first);
    L[first] = 0;
    L3 = L;
    if (!kept.empty()) cy += 1;
    for (const auto& p : kept) {
      int count = 0;
      for (i8 b : L3) count += b != 0;
      cy += 2;
      if (count < 2) {
        cy += 7;
        continue;
      }
      cy += 10 + 4;
      for (int k = 0; k < 2; ++k) {
        cy += p[k] == first ? 16 : 9;
        if (p[k] == first) L3[p[1 - k]] = 0;
      }
    }
    cy += 6;
    std::vector<i32> list2;
    for (int i = 0; i < kItems; ++i) {
      if (L3[i] != 0) list2.push_back(i);
      cy += L3[i] != 0 ? 10 : 7;
    }
    cy += 2 + 12 + 4;  // the draw's call, the second item, the next record
    const i32 si = draw(list2.size(), 0x3C0A68);
    if (!out.in_range) return out;
    const i32 second = list2[si];
    out.records[s4][1] = static_cast<u8>(second);
    L[second] = 0;
  }
  out.records[6][0] = static_cast<u8>(out.picks[0]), out.records[6][1] = static_cast<u8>(out.picks[1]);
  out.records[7][0] = 33, out.records[7][1] = 33;
  cy += 1 + 21;  // after the last record, records 6 and 7
  for (int s4 = 0; s4 < 7; ++s4) {
    cy += 4;
    for (int j = 0; j < 2; ++j) {
      i32 v = draw(5, 0x3C0B18);
      cy += 2 + 11;
      const i32 item = static_cast<i8>(out.records[s4][j]), other = static_cast<i8>(out.records[s4][1 - j]);
      if (item == 29) {
        v = 0;
        cy += 3 + 8;  // no rule of its own, then a kept 0
      } else {
        if (item != 11) cy += 6;
        else if (p0 == 0) cy += 9, v = 2;
        else if (p1 == 0) cy += 11, v = 2;
        else if (other == 7) cy += 12, v = 1;
        else if (other == 0) cy += 15, v = 2;
        else if (other == 13) cy += 17, v = 2;
        else cy += 16;
        if (v < 2) {
          cy += 3 + 8;
        } else if (v == 2 || v == 3) {
          if (static_cast<i16>(t.variants[item][v]) == -1) {
            cy += 3 + 2 + 6 + 3 + 2 + 8;
            v = check(t, item, v);
          } else if (t.bytes[item] == 0) {
            cy += 3 + 2 + 6 + 3 + 2 + 3 + 2 + 8;
            v = check(t, item, v);
          } else {
            cy += 3 + 2 + 6 + 3 + 8;
          }
        } else {
          cy += 3 + 2 + 4;
          if (static_cast<i16>(t.variants[item][4]) == -1) {
            cy += 3 + 2 + 8;
            v = check(t, item, 4);
          } else if (!has_fourth(t, item)) {
            cy += 3 + 2 + 3 + 2 + 8;
            v = check(t, item, 4);
          } else {
            cy += 3 + 2 + 8;
          }
        }
      }
      out.records[s4][2 + j] = static_cast<u8>(v);
    }
    cy += 4;
  }
  cy += 4;
  if (t.avail[29] != 0) {
    out.records[7][2] = static_cast<u8>(draw(2, 0x3C0C80));
    cy += 3 + 17;
  } else {
    cy += 16;
  }
  return out;
}

}  // namespace lineup_model
