// The move history and repeat limits of unit 0x3D0000 (with the harness
// probes): the pair-list lookup 0x3D29E8, the move record 0x3D2A38, the
// history fill 0x3D2B38 and the limit check 0x3D2B88 with its jump table.
// 0x374CD8 and every other unit are recording stubs. The pair lists
// (0x447480), the member entries (0x440940), the multipliers (0x447590),
// the limit rows (0x521190), the jump table (0x5216E0), the three setting
// bytes, the gp words and the side records are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/generated/003d0000/unit_3d0000.h"
#include "tests/generated/common/halting_run.h"

namespace {

using namespace unit_test;

// The registers gp and sp start from these two values. The gp words below are offsets from kGp,
// and the check's frame is looked for in the 0x50 bytes under kSp, so moving either one moves the
// expectations with it.
constexpr u32 kGp = 0x5FD0F0, kSp = 0x1F0000;
constexpr u32 kLookup = 0x3D29E8, kRecord = 0x3D2A38, kFill = 0x3D2B38, kCheck = 0x3D2B88, kSignal = 0x374CD8;
constexpr u32 kLists = 0x447480, kMembers = 0x440940, kMultipliers = 0x447590, kRows = 0x521190;
constexpr u32 kJumps = 0x5216E0, kColumn = 0x43B803, kEnabled = 0x43B806, kMode = 0x43B812;
// kFlags is the first of two halfwords, one per side: side 0's at kFlags and side 1's at kFlags +
// 2. kG is the word that scales the timed limits, and a non-zero word at kMuted makes the move
// record return without storing.
constexpr u32 kFlags = kGp - 0x7428, kG = kGp - 0x74C0, kMuted = kGp - 0x71FC;
// Scratch RAM for the fixtures: the two side records passed in a0 and a1, the move data that a
// record points to from +0x188, and the pair arrays of the lookup lists.
constexpr u32 kA = 0x600000, kB = 0x610000, kMove = 0x620000, kPairs = 0x630000;
// The case labels lie 8 bytes apart, so the word 4 bytes after a label is inside a case but is no
// entry of its own; a later test jumps to one. kCaseT8 is the value each case leaves in t8, in the
// same order.
constexpr u32 kCases[5] = {0x3D2DD0, 0x3D2DD8, 0x3D2DE0, 0x3D2DE8, 0x3D2DF0};
constexpr i32 kCaseT8[5] = {2160, 2820, 4260, 5640, 6960};

// Returns a copy, so a snapshot taken before a run stays as it was while the routine changes the
// RAM behind it.
std::vector<u8> bytes(u32 at, u32 n) { return std::vector<u8>(ram(at), ram(at) + n); }

// A side record: every byte up to +0x420 distinct and non-zero, the skip
// word clear.
void side_record(u32 r, u8 seed) {
  // The fill covers the whole record, so it must come before any field is written. The | 1 keeps
  // every byte non-zero, so a routine that reads a wrong offset does not find a harmless zero
  // there.
  for (u32 i = 0; i < 0x420; ++i) ram(r)[i] = static_cast<u8>(seed + i * 7) | 1;
  wr32(r + 0x418, 0);
}

class Limits : public EveryUnitTest<kSp, kGp> {};

// ---- 0x3D29E8 ----------------------------------------------------------------------------------------

// List k at 0x447480 + 8k: count n, the pairs at kPairs + 0x100 k.
void list(i32 k, i32 n, const std::vector<std::pair<u16, u16>>& pairs) {
  // The + 1 leaves room for list -1, which gets kPairs itself; list 0 starts at kPairs + 0x100 and
  // list 3 at kPairs + 0x400.
  const u32 q = kPairs + 0x100 * static_cast<u32>(k + 1);
  // For k = -1 the cast of -8 wraps, and the sum lands 8 bytes below the table, at 0x447478. The
  // count is written apart from pairs.size(), so a case can place a matching pair beyond the
  // count.
  wr32(kLists + static_cast<u32>(8 * k), static_cast<u32>(n));
  wr32(kLists + static_cast<u32>(8 * k) + 4, q);
  u32 i = 0;
  for (const auto& [key, value] : pairs) {
    wr16(q + 4 * i, key);
    wr16(q + 4 * i + 2, value);
    ++i;
  }
}

// The list number comes from the record's halfword at +0x28 and the key from a1. The result is the
// value of the first pair whose key matches, or 1 when none of the first n does. Both key and
// value are sign-extended halfwords, and the key is compared with the full register.
TEST_F(Limits, TheLookupGivesTheFirstMatchingPairsValueOrOne) {
  const struct {
    const char* what;
    i16 k;
    i32 n;
    std::vector<std::pair<u16, u16>> pairs;
    u64 key;
    u64 v0;
    u32 probes;  // pairs compared (the match included)
    bool found;
  } cases[] = {
      {"count 0 with a matching pair behind it", 0, 0, {{5, 7}}, 5, 1, 0, false},
      {"two pairs keyed 5", 0, 2, {{5, 7}, {5, 9}}, 5, 7, 1, true},
      {"the second pair", 1, 2, {{4, 7}, {5, 9}}, 5, 9, 2, true},
      {"a negative value is sign-extended", 1, 2, {{4, 7}, {5, 0x8001}}, 5, sx(0xFFFF8001), 2, true},
      {"a negative key as the register holds it", 2, 3, {{1, 2}, {0xFFFB, 0x33}, {9, 9}}, sx(0xFFFFFFFB), 0x33, 2, true},
      {"a key zero-extended does not match", 2, 3, {{1, 2}, {0xFFFB, 0x33}, {9, 9}}, 0xFFFB, 1, 3, false},
      {"the last of n", 3, 3, {{1, 2}, {3, 4}, {6, 0x7FFF}}, 6, 0x7FFF, 3, true},
      {"a match past n", 3, 2, {{1, 2}, {3, 4}, {6, 0x7FFF}}, 6, 1, 2, false},
      {"a negative count", 0, static_cast<i32>(0x80000000), {{5, 7}}, 5, 1, 0, false},
      {"list -1 from a negative +0x28", -1, 1, {{8, 0x44}}, 8, 0x44, 1, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = run(kLookup, [&](EeContext& c) {
      // Lists -1 to 3 are first emptied, with a pair no case looks for behind the zero count. Only
      // then is the list under test written, so reading a wrong list gives 1 instead of a leftover
      // match.
      for (i32 i = -1; i < 4; ++i) list(i, 0, {{0xEEEE, 0xEEEE}});
      list(k.k, k.n, k.pairs);
      side_record(kA, 0x11);
      // List -1 is stored as 0xFFFF, so the routine has to read the halfword as signed to reach
      // the entry below the table.
      wr16(kA + 0x28, static_cast<u16>(k.k));
      c.gpr[a0].lo = kA;
      c.gpr[a1].lo = k.key;
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    // Three paths have their own cost: a match takes 15 cycles plus 6 for each pair passed over, a
    // count of zero or less takes 11, and a miss takes 12 plus 6 per pair. A match on the second
    // pair is 15 + 6 = 21, and a miss over three pairs is 12 + 18 = 30.
    EXPECT_EQ(o.cycles, k.found ? 15u + 6 * (k.probes - 1) : (k.n <= 0 ? 11u : 12u + 6 * k.probes));
    EXPECT_TRUE(o.stores.empty());
    // The list names the registers exempt from the comparison; v0 is among them because it carries
    // the result.
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, v1, a0, a1, a2, a3, t0}));
  }
}

// ---- 0x3D2A38 ----------------------------------------------------------------------------------------

struct Move {
  // m selects the member, 0 or 1, and with it the slot in the two counter pairs and in the two
  // histories.
  i16 m;
  u32 flags;
  // Zero here means the move leaves the history and the repeat counter alone; the hit counter
  // still follows the flags.
  u8 counts;       // the byte +0x2C
  u16 number;      // +0x184
  u16 history[20]; // member m's before the run
  u16 hits, repeats;
};

void move_fixture(const Move& mv) {
  // The patterned fill comes first because it overwrites the whole record, including the fields
  // and the +0x188 pointer set below.
  side_record(kA, 0x21);
  wr16(kA, static_cast<u16>(mv.m));
  wr32(kA + 0x188, kMove);
  for (u32 i = 0; i < 0x40; ++i) ram(kMove)[i] = static_cast<u8>(0xC3 + i);
  wr32(kMove + 0x24, mv.flags);
  ram(kMove + 0x2C)[0] = mv.counts;
  wr16(kA + 0x184, mv.number);
  // A history is 20 halfwords, 40 bytes, so member 0's starts at +0x64 and member 1's at +0x8C.
  // The hit counters are at +0x5C and +0x5E, the repeat counters at +0x60 and +0x62.
  for (u32 i = 0; i < 20; ++i) wr16(kA + 0x64 + 40 * mv.m + 2 * i, mv.history[i]);
  wr16(kA + 0x5C + 2 * mv.m, mv.hits);
  wr16(kA + 0x60 + 2 * mv.m, mv.repeats);
}

// The span runs from the first hit counter to the end of member 1's history: four counters of 2
// bytes and two histories of 40 bytes make 88, or 0x58.
const Spans kRecordWrites = {{kA + 0x5C, 0x58}};

// The move record's run over its fixture.
harness::Outcome record_move(const Move& mv) {
  return harness::checked_run(kRecord, {.init = from_marked(kSp, kGp,
                                                            [mv](EeContext& c) {
                                                              move_fixture(mv);
                                                              c.gpr[a0].lo = kA;
                                                            }),
                                        .writes = kRecordWrites});
}

// The record's bytes after the described step, from its bytes before.
std::vector<u8> recorded(const Move& mv) {
  // This rewrites the record in RAM, so the expected bytes have to be taken before the run;
  // calling it afterwards would wipe out the result to be compared.
  move_fixture(mv);
  std::vector<u8> want = bytes(kA, 0x420);
  auto put16 = [&](u32 off, u32 v) {
    // Low byte first, as the target stores halfwords. Cutting the value to 16 bits also gives the
    // counters' wrap: 0xFFFF + 1 is 0x10000 and is stored as 0.
    want[off] = static_cast<u8>(v);
    want[off + 1] = static_cast<u8>(v >> 8);
  };
  const u32 hit = 0x5C + 2 * mv.m, rep = 0x60 + 2 * mv.m, h = 0x64 + 40 * mv.m;
  // Bit 14 is tested first and wins, so flags 0xC000 add one and not three; bit 15 adds two only
  // when bit 14 is clear.
  if (mv.flags & 0x4000)
    put16(hit, mv.hits + 1u);
  else if (mv.flags & 0x8000)
    put16(hit, mv.hits + 2u);
  // With the count byte clear only the hit counter can differ, so the history and the repeat
  // counter keep their old bytes.
  if (mv.counts == 0) return want;
  u16 hist[20];
  // The new number goes to the front and the old entries move back by one, which pushes the old
  // entry 19 out.
  hist[0] = mv.number;
  for (u32 i = 1; i < 20; ++i) hist[i] = mv.history[i - 1];
  u32 k = 0;
  // The count runs over the shifted history without its front, that is over the old entries 0 to
  // 18. An old copy in entry 19 is already gone and does not count.
  for (u32 i = 1; i < 20; ++i) k += hist[i] == hist[0];
  for (u32 i = 0; i < 20; ++i) put16(h + 2 * i, hist[i]);
  // Two earlier copies plus the new one make three in the 20 entries. A fourth copy still adds
  // just one for this move.
  if (k >= 2) put16(rep, mv.repeats + 1u);
  return want;
}

// The entries run from 0x9000 to 0x9039 in steps of 3 and never equal the number 0x8005, so a test
// starts with no copies and adds the ones it wants. The differing counter values show which one
// was changed.
Move distinct_history(i16 m) {
  Move mv{m, 0, 1, 0x8005, {}, 0x1234, 0x4321};
  for (u32 i = 0; i < 20; ++i) mv.history[i] = static_cast<u16>(0x9000 + 3 * i);
  return mv;
}

TEST_F(Limits, ARecordWithTheMuteWordSetChangesNothing) {
  for (i16 m : {i16{0}, i16{1}}) {
    SCOPED_TRACE(m);
    Move mv = distinct_history(m);
    // Both flag bits and the count byte are set, so without the mute word this move would change
    // the hit counter and the history.
    mv.flags = 0xC000;
    const harness::Outcome o = run(kRecord, [&](EeContext& c) {
      move_fixture(mv);
      // Only the top bit is set, so a test of the low half alone, or for a value above zero, would
      // miss it.
      wr32(kMuted, 0x80000000);
      c.gpr[a0].lo = kA;
    });
    // 100 is 0x64, so v0 is the offset of the member's history in the record: 100 for member 0 and
    // 140 for member 1. It is left there on the muted path too.
    EXPECT_EQ(o.ctx.gpr[v0].lo, 100u + 40 * m);
    EXPECT_TRUE(o.stores.empty());
    EXPECT_EQ(o.cycles, 10u);
  }
}

// 0xFFFF3FFF has every bit but the two that matter and changes nothing. The values 0xFFFF and
// 0x7FFF show that the counter wraps in 16 bits and does not saturate or stop at the signed limit.
TEST_F(Limits, TheHitCounterTakesOneForBit14AndTwoForBit15Alone) {
  const struct {
    u32 flags;
    u16 hits;
    u16 stored;
    u64 cycles;
  } cases[] = {
      {0x4000, 7, 8, 22},          {0x8000, 7, 9, 26},        {0xC000, 7, 8, 22},
      {0xFFFF3FFF, 7, 7, 22},      {0x0, 7, 7, 22},           {0x4000, 0xFFFF, 0, 22},
      {0x8000, 0xFFFF, 1, 26},     {0xFFFFFFFF, 0x7FFF, 0x8000, 22},
  };
  for (i16 m : {i16{0}, i16{1}})
    for (const auto& k : cases) {
      SCOPED_TRACE(testing::Message() << m << " " << std::hex << k.flags << " " << k.hits);
      Move mv = distinct_history(m);
      mv.flags = k.flags;
      mv.hits = k.hits;
      mv.counts = 0;  // no history: the counter alone
      const std::vector<u8> want = recorded(mv);
      const harness::Outcome o = record_move(mv);
      // The stored value is compared with the table's own number as well as with recorded(), so a
      // mistake in the model cannot hide one in the routine.
      EXPECT_EQ(rd16(kA + 0x5C + 2 * m), k.stored);
      EXPECT_EQ(bytes(kA, 0x420), want);
      EXPECT_EQ(o.ctx.gpr[v0].lo, 100u + 40 * m);
      EXPECT_EQ(o.cycles, k.cycles + 2);
    }
}

TEST_F(Limits, TheHistoryShiftsAndTwoEarlierCopiesAddARepeat) {
  // copies of the new number among the earlier entries 0-18 (19 drops out)
  const struct {
    const char* what;
    // Positions in the history before the shift. Positions 7 and 8 are overwritten after the
    // copies are placed, so a case must not use them.
    std::vector<u32> at;
    bool repeat;
  } cases[] = {
      {"none", {}, false},
      {"k = 1", {4}, false},
      {"k = 1, the oldest dropped", {4, 19}, false},
      {"k = 2", {0, 18}, true},
      {"k = 3", {2, 9, 13}, true},
  };
  for (const u16 number : {u16{0x8005}, u16{0x0005}})
  for (i16 m : {i16{0}, i16{1}})
    for (const auto& k : cases) {
      SCOPED_TRACE(testing::Message() << m << " " << k.what << " number " << number);
      Move mv = distinct_history(m);
      mv.number = number;
      mv.flags = 0x4000;
      // From 0xFFFF a repeat shows as 0 and no repeat leaves 0xFFFF, so one start value covers
      // both the increment and its wrap.
      mv.repeats = 0xFFFF;  // wraps to 0
      for (u32 i : k.at) mv.history[i] = mv.number;
      // the same bits' other sign extension and a neighbour value never count
      mv.history[7] = number ^ 0x8000;
      // For number 0x8005 the two near misses are 0x0005 and 0x8004. Either one counted by mistake
      // would turn the k = 1 cases into repeats.
      mv.history[8] = static_cast<u16>(number - 1);
      const std::vector<u8> want = recorded(mv);
      const harness::Outcome o = record_move(mv);
      EXPECT_EQ(bytes(kA, 0x420), want);
      EXPECT_EQ(rd16(kA + 0x64 + 40 * m), number);
      EXPECT_EQ(rd16(kA + 0x60 + 2 * m), k.repeat ? 0u : 0xFFFFu);
      EXPECT_EQ(rd16(kA + 0x5C + 2 * m), 0x1235u);
      EXPECT_EQ(o.ctx.gpr[v0].lo, 100u + 40 * m);
      // The whole scan runs whatever it finds, so the number and place of the copies do not change
      // the time; only the added repeat costs 3 cycles more.
      EXPECT_EQ(o.cycles, k.repeat ? 271u : 268u);
      EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4}));
      EXPECT_EQ(o.ctx.gpr[a0].lo, kA);
    }
}

TEST_F(Limits, WithoutTheCountByteTheCountersMayChangeButNotTheHistory) {
  Move mv = distinct_history(1);
  mv.flags = 0x8000;
  mv.counts = 0;
  // Two copies are already in place, so the repeat counter would go up if the count byte did not
  // stop the history step.
  mv.history[0] = mv.number;
  mv.history[1] = mv.number;
  const std::vector<u8> want = recorded(mv);
  const harness::Outcome o = record_move(mv);
  EXPECT_EQ(bytes(kA, 0x420), want);
  // Member 1's hit counter at +0x5E goes from 0x1234 to 0x1236, since bit 15 alone adds two; its
  // repeat counter at +0x62 must stay.
  EXPECT_EQ(rd16(kA + 0x5E), 0x1236u);
  EXPECT_EQ(rd16(kA + 0x62), 0x4321u);
  EXPECT_EQ(o.cycles, 28u);
  // Exactly one store: the unchanged history and repeat counter are not written back with their
  // old values either, which the byte comparison alone could not show.
  ASSERT_EQ(o.stores.size(), 1u);
  EXPECT_EQ(o.stores[0].addr, kA + 0x5E);
}

// ---- 0x3D2B38 ----------------------------------------------------------------------------------------

TEST_F(Limits, TheFillStoresFortyHalfwordsOf0x1305InAddressOrder) {
  side_record(kA, 0x31);
  std::vector<u8> want = bytes(kA, 0x420);
  // Forty halfwords are both members' histories of 20 each, back to back from +0x64. The value
  // 0x1305 lies in memory as 0x05, 0x13.
  for (u32 i = 0; i < 40; ++i) {
    want[0x64 + 2 * i] = 0x05;
    want[0x64 + 2 * i + 1] = 0x13;
  }
  const harness::Outcome o = run(kFill, [](EeContext& c) {
    // The same seed as above, so the run starts from the very bytes that want was built on.
    side_record(kA, 0x31);
    c.gpr[a0].lo = kA;
  }, {{kA + 0x64, 80}});
  EXPECT_EQ(bytes(kA, 0x420), want);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  ASSERT_EQ(o.stores.size(), 40u);
  for (u32 i = 0; i < 40; ++i) {
    // The order and size of the stores are pinned as well as the result, so one wider store for
    // two entries would not pass.
    EXPECT_EQ(o.stores[i].addr, kA + 0x64 + 2 * i) << i;
    EXPECT_EQ(o.stores[i].size, 2u) << i;
  }
  EXPECT_EQ(o.cycles, 178u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, a0, a1, a2, a3, t0, t1}));
}

// ---- 0x3D2B88 ----------------------------------------------------------------------------------------

struct Side {
  // active and waiting are member numbers, 0 or 1. side picks the member entries and the flag
  // halfword, and does not depend on whether the record came in a0 or a1. The record with the
  // larger level is the one checked.
  i16 active, waiting, side, level;
  // Both pairs are indexed by member, not by role: the active member's hits are hits[active].
  i16 hits[2], repeats[2];
  u32 skip = 0;
};

void put_side(u32 r, const Side& s, u8 seed) {
  side_record(r, seed);
  wr16(r + 0x00, static_cast<u16>(s.active));
  wr16(r + 0x02, static_cast<u16>(s.waiting));
  wr16(r + 0x20, static_cast<u16>(s.side));
  wr16(r + 0x5A, static_cast<u16>(s.level));
  for (u32 m = 0; m < 2; ++m) {
    wr16(r + 0x5C + 2 * m, static_cast<u16>(s.hits[m]));
    wr16(r + 0x60 + 2 * m, static_cast<u16>(s.repeats[m]));
  }
  wr32(r + 0x418, s.skip);
}

// The game data the check reads: W = 3, 7 for side 1's members, 2, 5 for
// side 0's; rows 0-9 with distinct entries (T1 row W column c = 100 + 10W
// + c, T2 = 40 + 3W + c); multipliers 400 + 37L; the jump table at the
// five cases.
constexpr u32 kW[2][2] = {{2, 5}, {3, 7}};
i32 t1_entry(u32 w, u32 col) { return static_cast<i32>(100 + 10 * w + col); }
i32 t2_entry(u32 w, u32 col) { return static_cast<i32>(40 + 3 * w + col); }
i32 multiplier(u32 l) { return static_cast<i32>(400 + 37 * l); }

// The defaults pass the mode and enabled gates, and clear flags select the untimed limits; a test
// changes just the fields it is about.
struct Game {
  u8 column = 1, enabled = 1, mode = 2;
  i32 g = 1000;
  u16 flag[2] = {0, 0};
  u32 jumps[5] = {kCases[0], kCases[1], kCases[2], kCases[3], kCases[4]};
};

void put_game(const Game& g) {
  for (u32 s = 0; s < 2; ++s)
    for (u32 m = 0; m < 2; ++m) {
      // A side takes 96 bytes and a member 48. The twelve words get a marker first, and the
      // member's row number then replaces word 0, so a read of any other word gives a far too
      // large row.
      for (u32 w = 0; w < 12; ++w) wr32(kMembers + 96 * s + 48 * m + 4 * w, 0xDD000000u + 0x100 * s + 0x10 * m + w);
      wr32(kMembers + 96 * s + 48 * m, kW[s][m]);
    }
  for (u32 w = 0; w < 10; ++w)
    for (u32 col = 0; col < 5; ++col) {
      // A row is 40 bytes: five hit limits from +0 and five repeat limits from +0x14, one for each
      // column.
      wr32(kRows + 40 * w + 4 * col, static_cast<u32>(t1_entry(w, col)));
      wr32(kRows + 40 * w + 0x14 + 4 * col, static_cast<u32>(t2_entry(w, col)));
    }
  for (u32 l = 0; l < 10; ++l) wr32(kMultipliers + 4 * l, static_cast<u32>(multiplier(l)));
  for (u32 i = 0; i < 5; ++i) wr32(kJumps + 4 * i, g.jumps[i]);
  // The filler covers the column byte at +3 and the enabled byte at +6, so it has to be written
  // before them. The mode byte lies past its end, at +0x12.
  for (u32 i = 0; i < 0x10; ++i) ram(0x43B800)[i] = static_cast<u8>(0x90 + i);
  ram(kColumn)[0] = g.column;
  ram(kEnabled)[0] = g.enabled;
  ram(kMode)[0] = g.mode;
  wr32(kG, static_cast<u32>(g.g));
  // The halfwords on both sides of the flags get values of their own, so an access one slot off is
  // told apart from the right one.
  wr16(kFlags - 2, 0x7777);
  wr16(kFlags, g.flag[0]);
  wr16(kFlags + 2, g.flag[1]);
  wr16(kFlags + 4, 0x6666);
}

// The limits of V's four counters (h0, h1, r0, r1) as the check computes them.
struct Limit4 {
  // In this order: the active member's hits, the waiting member's hits, the active member's
  // repeats, the waiting member's repeats. The check compares them in the same order.
  i32 v[4];
};
// Column bytes from 5 up use the last column. 0xFF is one of them, so the byte is taken as
// unsigned.
u32 column_of(u8 c) { return c >= 5 ? 4 : c; }

// The entry times L times the multiplier for L, divided by 4096. For side 1 with member 1 active,
// L = 5 and column 0, the first limit is 170 * 5 * 585 / 4096 = 497250 / 4096, which is 121.
Limit4 untimed(u32 s, const Side& v, u32 l, u32 col) {
  const u32 w0 = kW[s][v.active], w1 = kW[s][v.waiting];
  const i32 e[4] = {t1_entry(w0, col), t1_entry(w1, col), t2_entry(w0, col), t2_entry(w1, col)};
  Limit4 out{};
  // The product is formed in unsigned arithmetic, where wrapping is defined, and turned signed
  // before the division, which then rounds toward zero.
  for (u32 i = 0; i < 4; ++i)
    out.v[i] = static_cast<i32>(static_cast<u32>(e[i]) * l * static_cast<u32>(multiplier(l))) / 4096;
  return out;
}

// Six tenths of the entry times L, scaled by (t8 - g) / t8. For side 0 with member 0 active, L =
// 3, column 0 and g = 1000: 18 * 120 / 10 = 216, then 216 * 1160 / 2160 = 116. A g above t8 makes
// the limit negative.
Limit4 timed(u32 s, const Side& v, u32 l, u32 col, i32 g) {
  const u32 w0 = kW[s][v.active], w1 = kW[s][v.waiting];
  const i32 e[4] = {t1_entry(w0, col), t1_entry(w1, col), t2_entry(w0, col), t2_entry(w1, col)};
  const i32 t8 = kCaseT8[col];
  Limit4 out{};
  for (u32 i = 0; i < 4; ++i) {
    // The division by 10 comes before the scaling and drops its own remainder: with entry 121 and
    // L = 3, 2178 / 10 gives 217, and that is what gets scaled.
    const i32 a = static_cast<i32>(6 * l * static_cast<u32>(e[i])) / 10;
    out.v[i] = static_cast<i32>(static_cast<u32>(a) * static_cast<u32>(t8 - g)) / t8;
  }
  return out;
}

const Spans kFlagWrites = {{kFlags, 4}};

// The check's set-up over the two sides and the game words; `extra` runs
// after them (a fixture word a case changes).
harness::Setup check_setup(const Side& a, const Side& b, const Game& g, std::function<void()> extra = {},
                           Spans writes = kFlagWrites) {
  return {.init = from_marked(kSp, kGp,
                              [=](EeContext& c) {
                                put_side(kA, a, 0x41);
                                put_side(kB, b, 0x57);
                                put_game(g);
                                // Runs after put_game, since put_game rewrites every table word
                                // and would undo a change made earlier.
                                if (extra) extra();
                                c.gpr[a0].lo = kA;
                                c.gpr[a1].lo = kB;
                              }),
          .writes = std::move(writes)};
}

harness::Outcome check(const Side& a, const Side& b, const Game& g) {
  return harness::checked_run(kCheck, check_setup(a, b, g));
}

// The saved registers and the stack come back; the frame holds them.
void expect_restored(const harness::Outcome& o) {
  for (u32 r : {s0, s1, s2, s3}) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r)) << r;
  EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
  EXPECT_EQ(o.ctx.gpr[gp].lo, kGp);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  // The frame is 0x50 bytes with ra at +0x40, s0 at +0 and s3 at +0x30. The saved values can still
  // be read below sp after the return.
  EXPECT_EQ(rd64(kSp - 0x50 + 0x40), 0x1000u);
  EXPECT_EQ(rd64(kSp - 0x50 + 0x00), harness::register_mark(s0));
  EXPECT_EQ(rd64(kSp - 0x50 + 0x30), harness::register_mark(s3));
}

TEST_F(Limits, TheGatesLeaveEverythingAsItWas) {
  // side 1 (a1, the larger level) has every counter far over any limit
  const Side a{0, 1, 0, 3, {1, 2}, {3, 4}};
  // With 30000 in every counter, a check that got past a gate would reach a limit and call the
  // signal, so an empty call list proves that the gate held.
  const Side b{1, 0, 1, 5, {30000, 30000}, {30000, 30000}};
  const struct {
    const char* what;
    Side a, b;
    Game g;
    u64 cycles;
  } cases[] = {
      {"equal levels", a, {1, 0, 1, 3, {30000, 30000}, {30000, 30000}}, {}, 52},
      {"equal negative levels", {0, 1, 0, -4, {1, 2}, {3, 4}}, {1, 0, 1, -4, {30000, 30000}, {30000, 30000}}, {}, 52},
      {"V's skip word", a, {1, 0, 1, 5, {30000, 30000}, {30000, 30000}, 0x80000000}, {}, 54},
      {"mode 0", a, b, {.mode = 0}, 58},
      {"mode 3", a, b, {.mode = 3}, 58},
      {"mode 0x82", a, b, {.mode = 0x82}, 58},
      {"disabled", a, b, {.enabled = 0}, 61},
  };
  for (const auto& k : cases) {
    // Both flag values are tried because a non-zero flag selects the timed limits; a closed gate
    // must leave either one as it was.
    for (u16 flag : {u16{0}, u16{1}}) {
      SCOPED_TRACE(testing::Message() << k.what << " flag " << flag);
      Game g = k.g;
      g.flag[0] = 0x5555;
      g.flag[1] = flag;
      const harness::Outcome o = check(k.a, k.b, g);
      EXPECT_TRUE(o.calls.empty());
      EXPECT_EQ(rd16(kFlags + 2), flag);
      EXPECT_EQ(rd16(kFlags), 0x5555u);
      // The saved registers go below kSp, while every game word lies above it, so this bound also
      // rules out a flag rewritten with its old value.
      for (const harness::Span& st : o.stores) EXPECT_LT(st.addr, kSp) << std::hex << st.addr;  // the frame only
      EXPECT_EQ(o.cycles, k.cycles);
      expect_restored(o);
    }
  }
}

TEST_F(Limits, TheOtherSidesSkipWordDoesNotGate) {
  // The skip word is set on the side with the smaller level, which is not the one checked, so the
  // limits of side 1 are still applied and its flag is set.
  const Side a{0, 1, 0, 3, {1, 2}, {3, 4}, 1};
  const Side b{1, 0, 1, 5, {30000, 30000}, {30000, 30000}};
  const harness::Outcome o = check(a, b, {});
  ASSERT_EQ(call_targets(o), std::vector<u32>{kSignal});
  EXPECT_EQ(rd16(kFlags + 2), 1u);
}

TEST_F(Limits, WithLZeroEveryUntimedLimitIsZeroAndTheFlagIsSet) {
  // levels -7 and 5: V = a1 by the signed compare (a0's u16 is larger), L = -2 -> 0
  const Side a{0, 1, 0, -7, {-1, -1}, {-1, -1}};
  const Side b{1, 0, 1, 5, {0, -1}, {-1, -1}};
  // Side 0's flag has a value of its own to show that only the checked side's halfword is written;
  // the guard after the two flags is checked too.
  const harness::Outcome o = check(a, b, {.flag = {0x1234, 0}});
  ASSERT_EQ(call_targets(o), std::vector<u32>{kSignal});
  EXPECT_EQ(o.calls[0].a[0], 0x1046u);
  EXPECT_EQ(o.calls[0].a[1], 0u);
  EXPECT_EQ(rd16(kFlags + 2), 1u);
  EXPECT_EQ(rd16(kFlags), 0x1234u);
  EXPECT_EQ(rd16(kFlags + 4), 0x6666u);
  EXPECT_EQ(o.cycles, 96u + 9 * 2);  // h0 = -1 is below 0, h1 = 0 reaches it
  expect_restored(o);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6,
                                              t7, t8, t9}));
}

// The levels' sum at the clamp's bounds: 0 stays 0, 10 becomes 9. V = a0
// (side 1, active 1); h0 at its limit, the others one below theirs.
TEST_F(Limits, TheLevelSumAtItsBounds) {
  const struct {
    i16 la, lb;
    u32 l;
  } cases[] = {{3, -3, 0}, {6, 4, 9}, {5, 4, 9}};
  for (const auto& k : cases) {
    for (const i32 delta : {0, -1}) {
      SCOPED_TRACE(testing::Message() << k.la << " + " << k.lb << " delta " << delta);
      Side a{1, 0, 1, k.la, {}, {}};
      const Side b{0, 1, 0, k.lb, {30000, 30000}, {30000, 30000}};
      // For L = 0 the limits are 0, so delta 0 means a counter of 0 and the others -1. Sums 9 and
      // 10 both use L = 9, so they share the same limits.
      const Limit4 lim = untimed(1, a, k.l, 1);
      a.hits[a.active] = static_cast<i16>(lim.v[0] + delta);
      a.hits[a.waiting] = static_cast<i16>(lim.v[1] - 1);
      a.repeats[a.active] = static_cast<i16>(lim.v[2] - 1);
      a.repeats[a.waiting] = static_cast<i16>(lim.v[3] - 1);
      const harness::Outcome o = check(a, b, {.flag = {0x4444, 0}});
      EXPECT_EQ(rd16(kFlags + 2), delta == 0 ? 1u : 0u);
      EXPECT_EQ(o.cycles, delta == 0 ? 96u + 9 : 131u);
      expect_restored(o);
    }
  }
}

// One counter of V at its limit (or one below), the others one below theirs.
TEST_F(Limits, AnUntimedLimitIsReachedAtOrAboveItsValue) {
  for (u32 which = 0; which < 4; ++which)
    for (const i32 delta : {0, 1, -1}) {
      // 0, 3 and 4 are used as they are; 5 and 0xFF both fall back to column 4.
      for (const u8 col_byte : {u8{0}, u8{3}, u8{4}, u8{5}, u8{0xFF}}) {
        SCOPED_TRACE(testing::Message() << "counter " << which << " delta " << delta << " column " << int(col_byte));
        // V = a0 (a1's level smaller); side 1, active 1, waiting 0; L = 7 - 2 = 5
        Side a{1, 0, 1, 7, {}, {}};
        const Side b{0, 1, 0, -2, {30000, 30000}, {30000, 30000}};
        const u32 l = 5, col = column_of(col_byte);
        const Limit4 lim = untimed(1, a, l, col);
        i16 cnt[4];
        // All four counters start one below their limits, so only the one changed next can reach
        // its limit and decide the outcome.
        for (u32 i = 0; i < 4; ++i) cnt[i] = static_cast<i16>(lim.v[i] - 1);
        cnt[which] = static_cast<i16>(lim.v[which] + delta);
        a.hits[a.active] = cnt[0];
        a.hits[a.waiting] = cnt[1];
        a.repeats[a.active] = cnt[2];
        a.repeats[a.waiting] = cnt[3];
        const harness::Outcome o = check(a, b, {.column = col_byte, .flag = {0x4444, 0}});
        const bool reached = delta >= 0;
        EXPECT_EQ(rd16(kFlags + 2), reached ? 1u : 0u);
        EXPECT_EQ(rd16(kFlags), 0x4444u);  // side 0's flag
        EXPECT_EQ(o.calls.size(), reached ? 1u : 0u);
        // The time grows by 9 for each counter compared and stops at the first that reaches its
        // limit: 105 for the active hits, 132 for the waiting repeats. When none does, the check
        // takes 131.
        EXPECT_EQ(o.cycles, reached ? 96u + 9 * (which + 1) : 131u);
        ASSERT_FALSE(o.stores.empty());
        // The flag is the last thing stored in both outcomes, so a check that finds nothing still
        // writes 0 over it.
        EXPECT_EQ(o.stores.back().addr, kFlags + 2);
        EXPECT_EQ(o.stores.back().size, 2u);
        expect_restored(o);
      }
    }
}

TEST_F(Limits, UntimedLimitsRoundTowardZeroAndWrapIn32Bits) {
  // A negative table entry: -1000 * 9 * 733 / 4096 = -1610.6, so -1610
  // reaches it and -1611 does not; the counters are signed.
  for (const i16 hit : {i16{-1610}, i16{-1611}}) {
    SCOPED_TRACE(hit);
    const Side a{0, 1, 0, 4, {30000, 30000}, {30000, 30000}};
    // The other three counters are far below their positive limits, so the active hits alone
    // decide.
    const Side b{0, 1, 1, 8, {hit, -30000}, {-30000, -30000}};  // L = 12 -> 9
    Game g;
    g.column = 2;
    const harness::Outcome o = harness::checked_run(
        kCheck, check_setup(a, b, g, [=] { wr32(kRows + 40 * kW[1][0] + 4 * 2, static_cast<u32>(-1000)); }));
    EXPECT_EQ(multiplier(9), 733);
    EXPECT_EQ(rd16(kFlags + 2), hit == -1610 ? 1u : 0u);
  }
  // entry * L * t8 wraps in 32 bits: an entry whose product with 9 * 733
  // is 4096 * 100 modulo 2^32 gives the limit 100 (a wider product would not)
  u32 inverse = 6597;
  // Newton's step for an inverse modulo 2^32. An odd number is its own inverse in the lowest 3
  // bits and each step doubles the correct bits: 6, 12, 24, 48, so five steps are enough.
  for (int i = 0; i < 5; ++i) inverse *= 2u - 6597u * inverse;
  ASSERT_EQ(inverse * 6597u, 1u);
  // 409600 is 4096 * 100, so entry * 6597 wraps to 409600 and the division gives 100.
  const u32 entry = 409600u * inverse;
  for (const i16 r0 : {i16{100}, i16{99}}) {
    SCOPED_TRACE(r0);
    const Side a{0, 1, 0, 4, {30000, 30000}, {30000, 30000}};
    const Side b{0, 1, 1, 8, {-30000, -30000}, {r0, -30000}};
    Game g;
    g.column = 0;
    const harness::Outcome o =
        harness::checked_run(kCheck, check_setup(a, b, g, [=] { wr32(kRows + 40 * kW[1][0] + 0x14, entry); }));
    EXPECT_EQ(rd16(kFlags + 2), r0 == 100 ? 1u : 0u);
    // The active member's repeats are the third counter compared, hence three steps of 9.
    EXPECT_EQ(o.cycles, r0 == 100 ? 96u + 9 * 3 : 131u);
  }
}

// Each case of the jump table, with the flag set: one counter over its timed
// limit keeps the flag, all at their limits clear it.
TEST_F(Limits, EachTimedCaseThroughTheJumpTable) {
  for (u32 col = 0; col < 5; ++col)
    for (const i32 g_value : {1000, 0, 9000, -500})
      for (u32 which = 0; which < 4; ++which) {
        for (const bool over : {true, false}) {
          // With nothing over, which has no effect, so that case runs once.
          if (!over && which > 0) continue;
          SCOPED_TRACE(testing::Message() << "column " << col << " G " << g_value << " counter " << which << " over " << over);
          Side a{0, 1, 0, 2, {}, {}};  // V = a0 on side 0, L = 2 + 1 = 3
          const Side b{1, 0, 1, 1, {30000, 30000}, {30000, 30000}};
          const Limit4 lim = timed(0, a, 3, col, g_value);
          i16 cnt[4];
          for (u32 i = 0; i < 4; ++i) cnt[i] = static_cast<i16>(lim.v[i]);
          // The timed compare is strict, unlike the untimed one: a counter equal to its limit does
          // not count, and it takes one more to keep the flag.
          if (over) cnt[which] = static_cast<i16>(lim.v[which] + 1);
          a.hits[a.active] = cnt[0];
          a.hits[a.waiting] = cnt[1];
          a.repeats[a.active] = cnt[2];
          a.repeats[a.waiting] = cnt[3];
          Game g;
          g.column = static_cast<u8>(col);
          g.g = g_value;
          g.flag[0] = 1;
          g.flag[1] = 0x2222;
          const harness::Outcome o = check(a, b, g);
          EXPECT_EQ(rd16(kFlags), over ? 1u : 0u);
          EXPECT_EQ(rd16(kFlags + 2), 0x2222u);
          EXPECT_EQ(o.calls.size(), over ? 1u : 0u);
          if (over) {
            EXPECT_EQ(o.calls[0].a[0], 0x1046u);
            EXPECT_EQ(o.calls[0].a[1], 0u);
          }
          EXPECT_EQ(o.ctx.gpr[t8].lo, static_cast<u64>(kCaseT8[col]));
          // Here a counter costs 14 cycles on top of 110, and the first one over its limit ends
          // the comparison; 163 is the path where all four pass and the flag is cleared.
          EXPECT_EQ(o.cycles, over ? 110u + 14 * (which + 1) : 163u);
          expect_restored(o);
        }
      }
}

// Signed limits against signed counters on all four pairs, both ways: V =
// a0 on side 0, L = 3, column 1; a negative entry or multiplier makes a
// negative limit, a counter of -30000 lies below a positive one.
TEST_F(Limits, SignedLimitsAndCountersOnEveryPair) {
  // A marker in the counter field, not a counter value, so no case can ask for counters of 1.
  constexpr i32 kBelow = 1;  // each counter one below its limit
  const struct {
    const char* what;
    bool timed;
    i32 entry0;  // 0: the fixture's entries, else entry0 - 100 i for pair i
    i32 mult;    // 0: the fixture's multiplier for L
    i32 counter;
    bool reached;
  } cases[] = {
      {"untimed, positive limits, counters -30000", false, 0, 0, -30000, false},
      {"untimed, negative entries, counters one below", false, -1000, 0, kBelow, false},
      {"untimed, a negative multiplier, counters 0", false, 0, -511, 0, true},
      {"timed, positive limits, counters -30000", true, 0, 0, -30000, false},
      {"timed, negative entries, counters -30000", true, -1000, 0, -30000, false},
      {"timed, negative entries, counters 0", true, -1000, 0, 0, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Side a{0, 1, 0, 2, {}, {}};
    const Side b{1, 0, 1, 1, {30000, 30000}, {30000, 30000}};
    const u32 col = 1, w0 = kW[0][0], w1 = kW[0][1];
    const u32 at[4] = {kRows + 40 * w0 + 4 * col, kRows + 40 * w1 + 4 * col, kRows + 40 * w0 + 0x14 + 4 * col,
                       kRows + 40 * w1 + 0x14 + 4 * col};
    i32 e[4] = {t1_entry(w0, col), t1_entry(w1, col), t2_entry(w0, col), t2_entry(w1, col)};
    // The entries differ by 100, so a limit computed from the wrong pair's entry is not the same
    // number. With entry0 = -1000 they are -1000, -1100, -1200 and -1300.
    if (k.entry0) for (u32 i = 0; i < 4; ++i) e[i] = k.entry0 - 100 * static_cast<i32>(i);
    const i32 m = k.mult ? k.mult : multiplier(3);
    i32 lim[4];
    for (u32 i = 0; i < 4; ++i) {
      if (k.timed) {
        const i32 six = static_cast<i32>(static_cast<u32>(18 * e[i])) / 10;
        // 18 is 6 * L for L = 3. Entry -1000 gives -1800, then -1800 * 1820 / 2820 = -1161, so a
        // counter of 0 is over it and -30000 is not.
        lim[i] = six * (kCaseT8[col] - 1000) / kCaseT8[col];
      } else {
        // Entry -1000 gives -1000 * 3 * 511 / 4096 = -374, and the counters one below, at -375,
        // must not reach it.
        lim[i] = static_cast<i32>(static_cast<u32>(e[i]) * 3u * static_cast<u32>(m)) / 4096;
      }
    }
    i16 cnt[4];
    for (u32 i = 0; i < 4; ++i) cnt[i] = static_cast<i16>(k.counter == kBelow ? lim[i] - 1 : k.counter);
    a.hits[0] = cnt[0];
    a.hits[1] = cnt[1];
    a.repeats[0] = cnt[2];
    a.repeats[1] = cnt[3];
    Game g;
    g.column = static_cast<u8>(col);
    // 0x8001 selects the timed limits like any non-zero value. When a limit is passed the flag
    // ends as 1, so it is written anew and not just left alone.
    g.flag[0] = k.timed ? 0x8001 : 0;
    g.flag[1] = 0x2222;
    const harness::Outcome o = harness::checked_run(kCheck, check_setup(a, b, g, [=] {
      for (u32 i = 0; i < 4; ++i) wr32(at[i], static_cast<u32>(e[i]));
      wr32(kMultipliers + 4 * 3, static_cast<u32>(m));
    }));
    EXPECT_EQ(rd16(kFlags), k.reached ? 1u : 0u);
    EXPECT_EQ(rd16(kFlags + 2), 0x2222u);
    EXPECT_EQ(o.calls.size(), k.reached ? 1u : 0u);
    // In the reached cases the first counter already decides, so the time is that of one
    // comparison.
    const u64 cycles = k.timed ? (k.reached ? 110u + 14 : 163u) : (k.reached ? 96u + 9 : 131u);
    EXPECT_EQ(o.cycles, cycles);
    expect_restored(o);
  }
}

TEST_F(Limits, TheCaseIsTheTablesWordNotTheColumn) {
  // column 1 with word 1 pointing at case 3: the limits of t8 = 5640 on column 1's entries
  Side a{0, 1, 0, 2, {}, {}};
  const Side b{1, 0, 1, 1, {}, {}};
  Game g;
  g.column = 1;
  g.flag[0] = 0x8000;  // any non-zero halfword picks the timed limits
  g.jumps[1] = kCases[3];
  const u32 w0 = kW[0][0];
  const i32 a6 = static_cast<i32>(6 * 3 * static_cast<u32>(t1_entry(w0, 1))) / 10;
  // Entry 121 gives 217, and 217 * 4640 / 5640 = 178. The column's own case, with t8 = 2820, would
  // give 140, and then 178 would be over the limit too and the flag would stay set for both values
  // of d.
  const i32 lim = a6 * (5640 - 1000) / 5640;
  for (const i32 d : {0, 1}) {
    SCOPED_TRACE(d);
    a.hits[0] = static_cast<i16>(lim + d);
    const harness::Outcome o = check(a, b, g);
    EXPECT_EQ(o.ctx.gpr[t8].lo, 5640u);
    EXPECT_EQ(rd16(kFlags), d ? 1u : 0u);
  }
}

TEST_F(Limits, ATableWordThatIsNoEntryLeavesThroughTheDispatcher) {
  const Side a{0, 1, 0, 2, {}, {}};
  const Side b{1, 0, 1, 1, {}, {}};
  Game g;
  g.column = 2;
  g.flag[0] = 1;
  // The word is 4 bytes past case 0's label and is no entry, so the run has to halt there. The
  // stack is still lowered and the flag untouched, since the jump comes before both the
  // comparisons and the epilogue.
  g.jumps[2] = 0x3D2DD4;  // a case's delay slot
  const harness::Setup s = check_setup(a, b, g);
  const harness::Outcome o = halting_run::run(kCheck, s, halting_run::missing_code(0x3D2DD4, 0x1000));
  EXPECT_TRUE(o.calls.empty());
  EXPECT_EQ(rd16(kFlags), 1u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp - 0x50);
  EXPECT_EQ(o.cycles, 90u);
}

TEST_F(Limits, ATableWordInAnotherUnitIsDispatchedThere) {
  const Side a{0, 1, 0, 2, {}, {}};
  const Side b{1, 0, 1, 1, {}, {}};
  Game g;
  g.column = 0;
  g.flag[0] = 1;
  // The table is reached by a jump, not a call, so ra is still that of the check's caller. The
  // stub returns straight there, the epilogue is skipped and sp stays 0x50 lower.
  g.jumps[0] = kSignal;  // the stub returns to ra, the check's caller
  const harness::Outcome o = check(a, b, g);
  ASSERT_EQ(call_targets(o), std::vector<u32>{kSignal});
  EXPECT_EQ(o.calls[0].a[0], kA);
  EXPECT_EQ(rd16(kFlags), 1u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp - 0x50);
}

TEST_F(Limits, ATableWordAtAnotherRoutineOfTheUnitRunsIt) {
  // the fill at 0x3D2B38 runs with the check's a0 and returns to its caller
  const Side a{0, 1, 0, 2, {}, {}};
  const Side b{1, 0, 1, 1, {}, {}};
  Game g;
  g.column = 3;
  g.flag[0] = 1;
  g.jumps[3] = kFill;
  // The allowed writes are the fill's 80 bytes in place of the flags, because the check never
  // comes back to store a flag.
  const harness::Outcome o = harness::checked_run(kCheck, check_setup(a, b, g, {}, {{kA + 0x64, 80}}));
  EXPECT_TRUE(o.calls.empty());
  for (u32 i = 0; i < 40; ++i) EXPECT_EQ(rd16(kA + 0x64 + 2 * i), 0x1305u) << i;
  EXPECT_EQ(rd16(kFlags), 1u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp - 0x50);
  // 90 cycles up to the jump, as in the halted run above, plus the fill's own 178.
  EXPECT_EQ(o.cycles, 90u + 178);
}

// ---- every entry -------------------------------------------------------------------------------------

TEST_F(Limits, EveryEntryRunsFromItsOwnLabel) {
  const std::vector<u32> entries = harness::entries_in<u3d0000::L>({{0x3D29E8, 0x3D31B8}});
  // The vector has one value in front of the unit's fifteen; those start at index 1 with 228 and
  // end with 242.
  EXPECT_EQ(entries.size() - 1, 15u);
  EXPECT_EQ(entries[1], 228u);
  EXPECT_EQ(entries.back(), 242u);
  harness::Setup s{.init = from_marked(kSp, kGp,
                                       [](EeContext& c) {
                                         const Side a{0, 1, 0, 2, {5, 6}, {7, 8}};
                                         const Side b{1, 0, 1, 1, {}, {}};
                                         put_side(kA, a, 0x41);
                                         put_side(kB, b, 0x57);
                                         put_game({});
                                         // Each list holds two pairs keyed 5, the key given in a1
                                         // below, so an entry inside the lookup has something to
                                         // find.
                                         for (i32 i = -1; i < 4; ++i) list(i, 2, {{5, 7}, {5, 9}});
                                         wr16(kA + 0x28, 0);
                                         wr32(kA + 0x188, kMove);
                                         wr32(kMove + 0x24, 0xC000);
                                         ram(kMove + 0x2C)[0] = 1;
                                         // An entry past the check's prologue starts with sp not
                                         // lowered, so the epilogue loads ra from kSp + 0x40 and
                                         // must find the return address there.
                                         wr64(kSp + 0x40, 0x1000);
                                         // The address of the entry being run. The routines use
                                         // the same registers for different things, so the values
                                         // below depend on which routine it lies in.
                                         const u32 at = harness::sweep_address();
                                         c.gpr[a0].lo = kA;
                                         c.gpr[a1].lo = at < kFill ? 5 : kB;
                                         // the loop heads' registers
                                         c.gpr[a2].lo = at < kRecord ? 2 : kA + 0x64;
                                         // kPairs + 0x100 is where list 0's pairs start, matching
                                         // the 0 written to +0x28.
                                         c.gpr[a3].lo = at < kRecord ? kPairs + 0x100 : 0;
                                         c.gpr[t0].lo = at < kRecord ? 0 : kA;
                                         // The entry at 0x3D2AB0 gets the address of the history's
                                         // last halfword, 38 bytes in; the others get that of its
                                         // second.
                                         c.gpr[t1].lo = at == 0x3D2AB0 ? kA + 0x64 + 38 : kA + 0x66;
                                         c.gpr[t2].lo = 19;
                                         c.gpr[t3].lo = 0x8005;
                                         // The fill's loop takes the address of the first history
                                         // entry, the value to store and a count. These replace
                                         // the general values set above, so the block has to come
                                         // after them.
                                         if (at >= kFill && at < kCheck) {
                                           c.gpr[a1].lo = kA + 0x64;
                                           c.gpr[a2].lo = 0x1305;
                                           c.gpr[t0].lo = 20;
                                         }
                                         // The check's own first entry is left out, as it computes
                                         // these itself. The two rows are those of side 0's
                                         // members, W = 2 and 5, and t9 = 3 is the level sum 2 +
                                         // 1.
                                         if (at > kCheck) {
                                           // the check's registers past the switch
                                           c.gpr[s1].lo = kFlags;
                                           c.gpr[s2].lo = kRows + 40 * 2;
                                           c.gpr[s3].lo = kRows + 40 * 5;
                                           c.gpr[t9].lo = 3;
                                           c.gpr[a2].lo = 1;
                                           c.gpr[a3].lo = 1;
                                           c.gpr[t0].lo = 1;
                                           c.gpr[t1].lo = 1;
                                         }
                                       }),
                   .writes = {{kA + 0x5C, 0x58}, {kFlags, 4}},
                   .frame = 0x50};
  // The sweep starts the unit once from each entry with the set-up above, and the failures it
  // collects are reported here together.
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<u3d0000::L>(entries, s)));
}

}  // namespace
