#pragma once
// The ten per-mode fillers of the control record at 0x43B7F8 (0x3B9AE0-
// 0x3BA118) as the tests of unit 0x3B8000 see them: the bytes each writes,
// the callees it reaches and its charges, with the small-data bytes they copy
// as fixtures. Units 0x35C000 (the count 0x35CCE0), 0x3BC000 (0x3BFA48) and
// 0x3CC000 (0x3CCFF8, 0x3CD678, 0x3CD288) are stand-ins that record like the
// stubs and let a test see or spoil the registers and memory at each call;
// a file that includes this header takes them in place of the stubs.
#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

#include "generated/units/0035c000/e_0035c000.h"
#include "generated/units/003bc000/e_003bc000.h"
#include "generated/units/003cc000/e_003cc000.h"
#include "tests/generated/common/answers_in_turn.h"
#include "tests/generated/common/harness.h"

ANSWERS_IN_TURN_UNIT(0035c000)
ANSWERS_IN_TURN_UNIT(003bc000)
ANSWERS_IN_TURN_UNIT(003cc000)

namespace filler_cases {

constexpr u32 kRecord = 0x43B7F8;
constexpr u32 kCount = 0x35CCE0, kClear = 0x3CCFF8, kExtra = 0x3CD678, kHalves = 0x3BFA48, kLeave = 0x3CD288;
// The last filler's latch, gp-relative.
constexpr i32 kLatchOff = -0x7434;

// The small-data bytes the fillers copy, each distinct, two with bit 7 set;
// gp-relative.
enum G : u8 { g76 = 0x71, g82 = 0x82, g86 = 0x36, g88 = 0x48, g8A = 0x5A, g8C = 0xEC, g90 = 0x19, g98 = 0x2B };
constexpr std::pair<i32, u8> kSmall[] = {{-0x7476, g76}, {-0x7482, g82}, {-0x7486, g86}, {-0x7488, g88},
                                         {-0x748A, g8A}, {-0x748C, g8C}, {-0x7490, g90}, {-0x7498, g98}};

// How a filler ends after 0x3CCFF8: 0x3CD678 then the epilogue, the halfword
// set-up, the epilogue alone, or (the last one) no calls at all.
enum class Tail { extra, halves, plain, none };

struct Filler {
  u32 start;
  std::array<u8, 14> bytes;  // +0x01 to +0x0E
  Tail tail;
  u64 cycles;                // with one count of 0x35CCE0
};

// Head [8] [3]; fill [n]; tails: 0x3CD678 [2] and the epilogue [5]; the
// halfword set-up [8], two passes of [10], [2] and [8]; the epilogue [5].
// Both sides cost the second count [2] and the value register again [1].
constexpr u64 kHead = 8 + 3, kBoth = 2 + 1, kHalvesTail = 8 + 2 * 10 + 2 + 8;
inline const Filler kFillers[] = {
    {0x3B9AE0, {1, 1, g86, 1, 0, 0, 0, g82, g88, g8C, g8A, g90, g98, g76}, Tail::extra, kHead + 23 + 2 + 5},
    {0x3B9B90, {1, 0, 0, 1, 1, 0, 0, 1, 0, g8C, g8A, g90, 1, 0}, Tail::halves, kHead + 18 + kHalvesTail},
    {0x3B9C80, {1, 0, 0, 1, 1, 0, 0, 1, 0, g8C, g8A, g90, 1, 0}, Tail::halves, kHead + 18 + kHalvesTail},
    {0x3B9D70, {1, 0, 0, 0, 0, 0, 0, g82, 0, g8C, 5, 0, 1, 0}, Tail::plain, kHead + 18 + 5},
    {0x3B9E08, {0, 0, 0, 0, 0, 0, 0, g82, 0, g8C, 2, 0, 1, 0}, Tail::extra, kHead + 18 + 2 + 5},
    {0x3B9EA8, {1, 1, g86, 1, 0, 0, 0, g82, g88, g8C, g8A, g90, g98, 0}, Tail::plain, kHead + 22 + 5},
    {0x3B9F50, {1, 1, g86, 1, 0, 0, 0, 1, 0, g8C, 2, 0, 1, 0}, Tail::plain, kHead + 18 + 5},
    {0x3B9FE8, {0, 0, 0, 1, 0, 1, 0, g82, 0, g8C, 2, 0, 1, 0}, Tail::plain, kHead + 18 + 5},
    {0x3BA080, {1, 1, 1, 0, 1, 1, 0, 1, 0, 0, g8A, g90, g98, 0}, Tail::plain, kHead + 18 + 5},
    {0x3BA118, {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, g98, 0}, Tail::none, 20},
};

// The filler starting at `start`.
inline const Filler& filler_at(u32 start) {
  for (const Filler& f : kFillers)
    if (f.start == start) return f;
  ADD_FAILURE() << std::hex << "no filler starts at 0x" << start;
  return kFillers[0];
}

// The halfwords +0x40 to +0x4C of the halfword set-up.
constexpr u16 kHalfwords[7] = {0, 100, 0x180, 0, 100, 0x180, 0};

// The charge of a whole filler for `mask`: the second count only for both sides.
inline u64 cycles_of(const Filler& f, u64 mask) { return f.cycles + (f.tail != Tail::none && mask == 3 ? kBoth : 0); }

// The callees a filler reaches for `mask`, in order.
inline std::vector<u32> callees_of(const Filler& f, u64 mask) {
  if (f.tail == Tail::none) return {};
  std::vector<u32> want = {kCount};
  if (mask == 3) want.push_back(kCount);
  want.push_back(kClear);
  if (f.tail == Tail::extra) want.push_back(kExtra);
  if (f.tail == Tail::halves) want.push_back(kHalves);
  want.push_back(kLeave);
  return want;
}

// 0x3CD288 answers 2 (the framed fillers' result); the other callees leave a
// v0 that nothing may take for theirs.
inline void script_callees() {
  harness::script(kLeave, {.v0 = 2});
  for (u32 t : {kCount, kClear, kExtra, kHalves}) harness::script(t, {.v0 = 0x6666});
}

inline void unscript_callees() {
  for (u32 t : {kCount, kClear, kExtra, kHalves, kLeave}) harness::script(t, {});
}

}  // namespace filler_cases
