// The record tables, the share list and their row loops of unit 0x3C8000
// (with the harness probes), and the share-list row's second half. The
// string copy, the pair sort, the per-mille share and the item counts of
// unit 0x35C000 and the availability sets of unit 0x3AC000 run real; the
// row routines, the default names, the drawing hubs and every other unit
// are recording stubs. The record object, the byte pairs at 0x520388 and
// 0x5203A0, the availability bytes at 0x43B968 and the item counts at
// 0x415D60 are fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

#include "generated/units/003cc000/e_003cc000.h"
#include "tests/generated/003c8000/board_test.h"
#include "tests/generated/common/stub_calls.h"

// The colour word each call into unit 0x3CC000 found, in call order.
namespace list_colours {
// The unit's stub adds one entry for each call it takes, so entry n belongs to the nth call into
// that unit. The row test clears the list in its fixture, which keeps the colours of an earlier
// run from shifting that index.
inline std::vector<u64> seen;
}  // namespace list_colours

// Unit 0x3CC000 records every call and the colour it finds; the kind icon's
// second half (its first two entries) also closes the 32-byte frame its
// first half opened.
void unit_003cc000(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x3CC000>;
  // Entry 0 and numbers above the unit's count get target 0 here, so the address table is not read
  // outside its range.
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  // Register 28 is gp. The word is read before the call is recorded, so the list holds what the
  // caller had left there.
  list_colours::seen.push_back(guest_ram::rd64(static_cast<u32>(c.gpr[28].lo) - 27064));
  harness::stub_enter(c, target, d);
  // Register 29 is sp. Without this step the caller would go on with sp 32 bytes too low and take
  // its own saved registers from the wrong slots.
  if (target == 0x3CC000 || target == 0x3CC010) c.gpr[29].lo += 32;
}
HARNESS_UNIT_STEP(003cc000)

namespace {

using namespace board_test;

// Offsets the tests use in the object: ten 12-byte records from 8, ten 8-byte records from 128,
// the row count at 292, the order list of halfwords from 294, the shares by item from 372, the
// chosen share at 440 and the highlighted row at 444. 0x1C0 bytes cover them all.
constexpr u32 kObj = 0x440D50, kObjBytes = 0x1C0;
constexpr u32 kSort = 0x35C5D0, kCopy = 0x35C488;
// The routines called once for each row of the ascending, descending and share lists. They are
// stubs here, so the tests can read the arguments each row was given.
constexpr u32 kAscRow = 0x3C75E8, kDescRow = 0x3C7AB0, kShareRow = 0x3C7F60;
// A signed word: the distance between two share rows. Row j stands at pitch * j plus the object's
// position.
constexpr u32 kPitch = kGp - 25188;

// Returns a copy, so a result taken this way survives the fixture being written over the same
// memory afterwards.
std::vector<u8> bytes(u32 at, u32 n) { return std::vector<u8>(ram(at), ram(at) + n); }

// Bytes that differ from their neighbours, every other one with the sign bit.
void fill(u32 at, u32 n, u8 seed) {
  // The sum is cut to a byte before the OR, and the OR leaves no byte zero. With seed 0x17 the
  // first two bytes are 0x17 and 0x52 | 0x80 = 0xD2. The pattern depends only on seed and index,
  // so a second call with the same arguments rebuilds it exactly.
  for (u32 i = 0; i < n; ++i) ram(at)[i] = static_cast<u8>(seed + 0x3B * i) | (i & 1 ? 0x80 : 0x01);
}

// Changes an expected image, not guest memory. The low byte goes first and bits above 16 are
// dropped.
void put16(std::vector<u8>& m, u32 off, u32 v) {
  m[off] = static_cast<u8>(v);
  m[off + 1] = static_cast<u8>(v >> 8);
}
void put32(std::vector<u8>& m, u32 off, u32 v) {
  for (u32 b = 0; b < 4; ++b) m[off + b] = static_cast<u8>(v >> (8 * b));
}

// The sort's order (the library's contract): stable, by the word
// compared unsigned, smaller first when ascending.
std::vector<u32> sorted_order(const std::vector<u32>& values, bool ascending) {
  // The result lists old indices by new place: {5, 9, 5} descending gives {1, 0, 2}. Both
  // comparisons are strict, which stable_sort needs and which lets equal values keep their order.
  std::vector<u32> idx(values.size());
  std::iota(idx.begin(), idx.end(), 0u);
  std::stable_sort(idx.begin(), idx.end(), [&](u32 x, u32 y) {
    return ascending ? values[x] < values[y] : values[x] > values[y];
  });
  return idx;
}

// ---- ranking the ascending table ----------------------------------------------------------------------

TEST_F(Board, TheAscendingRankWritesTheOrderAndFindsTheNewRecord) {
  // Ascending and unsigned, the order is 7, 4, 9, 2, 3, 6, 0, 8, 1, 5. The three 300s test
  // stability, and the two values with the sign bit would come first if the compare were signed.
  const std::vector<u32> values = {500, 0x80000000u, 300, 300, 7, 0xFFFFFFFFu, 300, 1, 0x7FFFFFFFu, 12};
  const std::vector<u32> order = sorted_order(values, true);
  // The inverse of the order list: record 2 is at place 3 and record 6 at place 5.
  const auto place_of = [&](u32 k) { return static_cast<u32>(std::find(order.begin(), order.end(), k) - order.begin()); };
  const struct {
    const char* what;
    // An address, not an index. It counts as found only when it equals the start of a record, so
    // one that points 4 bytes into record 4 gives -1.
    u32 new_record;
    i32 want;
  } cases[] = {
      {"record 2, first of three equal values", kObj + 8 + 12 * 2, static_cast<i32>(place_of(2))},
      {"record 6, last of the three", kObj + 8 + 12 * 6, static_cast<i32>(place_of(6))},
      {"record 5 with the sign bit, last", kObj + 8 + 12 * 5, 9},
      {"an address inside record 4", kObj + 8 + 12 * 4 + 4, -1},
      {"no record", 0, -1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    const harness::Setup setup{.init = from_marked(kSp, kGp,
                                                   [&](EeContext& c) {
                                                     fill(kObj, kObjBytes, 0x17);
                                                     wr32(kObj, k.new_record);
                                                     for (u32 i = 0; i < 10; ++i) wr32(kObj + 8 + 12 * i, values[i]);
                                                     c.gpr[a0].lo = kObj;
                                                   }),
                               .writes = {{kObj + 288, 2}, {kObj + 292, 22}}};
    const harness::Outcome o = harness::checked_run(0x3C80E8, setup);
    // Copied out before the fixture runs again below, since that overwrites the same object.
    const std::vector<u8> got = bytes(kObj, kObjBytes);
    EeContext scratch = o.ctx;
    setup.init(scratch);  // the fixture again, for the bytes the routine must leave
    std::vector<u8> want = bytes(kObj, kObjBytes);
    put16(want, 288, 150);
    put16(want, 292, 10);
    // The records themselves stay where they are; only this list of indices carries the ranking.
    for (u32 j = 0; j < 10; ++j) put16(want, 294 + 2 * j, order[j]);
    EXPECT_EQ(got, want);
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(k.want)));
    EXPECT_EQ(o.ctx.gpr[s0].lo, harness::register_mark(s0));
    // The cost grows by 11 for each place before the match: place 3 costs 221, place 9 costs 287,
    // and no match costs 292.
    const u32 own = k.want < 0 ? 292u : 188u + 11u * static_cast<u32>(k.want);
    EXPECT_EQ(harness::own_cycles(0x3C80E8, 0x3C80E8, 0x3C81D8, setup).own, own);
  }
}

// ---- sorting the descending table ---------------------------------------------------------------------

struct DescRecord {
  // The members stand in the order of the guest record: two bytes at 0 and 1, the signed halfword
  // at 2 and the name at 4, 8 bytes in all.
  u8 b0, b1;
  i16 value;
  char name[4];
};

void put_desc(u32 at, const DescRecord& r) {
  ram(at)[0] = r.b0;
  ram(at)[1] = r.b1;
  wr16(at + 2, static_cast<u16>(r.value));
  // All four name bytes are copied, including those after the terminator, so the tail of every
  // slot is known before the sort.
  std::memcpy(ram(at + 4), r.name, 4);
}

TEST_F(Board, TheDescendingSortMovesWholeRecordsAndGivesTheOldPlace) {
  // Values as signed halfwords whose pairs the sort compares unsigned: the
  // negative ones come first.
  const DescRecord recs[10] = {
      {0x81, 0x02, 40, "AAA"}, {0x03, 0x84, -2, "BB"},  {0x85, 0x06, 40, "CCC"}, {0x07, 0x88, 300, "D"},
      {0x89, 0x0A, 0, "EEE"},  {0x0B, 0x8C, -32768, "F"}, {0x8D, 0x0E, 41, "GGG"}, {0x0F, 0x90, 40, "HH"},
      {0x91, 0x12, 1, "III"},  {0x13, 0x94, 32767, "J"}};
  std::vector<u32> values;
  // The sign is extended before the unsigned compare: -2 becomes 0xFFFFFFFE and -32768 becomes
  // 0xFFFF8000, both above 32767. The descending order is therefore 1, 5, 9, 3, 6, 0, 2, 7, 8, 4.
  for (const auto& r : recs) values.push_back(static_cast<u32>(static_cast<i32>(r.value)));
  const std::vector<u32> order = sorted_order(values, false);
  for (const i32 found : {2, 7, -1}) {
    SCOPED_TRACE(found);
    harness::reset_run();
    // For -1 the address points 2 bytes into record 3, so it equals no record's start. Otherwise
    // it is the start of the record to be found.
    const u32 marked = found < 0 ? kObj + 128 + 8 * 3 + 2 : kObj + 128 + 8 * static_cast<u32>(found);
    const harness::Setup setup{.init = from_marked(kSp, kGp,
                                                   [&](EeContext& c) {
                                                     fill(kObj, kObjBytes, 0x29);
                                                     wr32(kObj + 4, marked);
                                                     for (u32 i = 0; i < 10; ++i) put_desc(kObj + 128 + 8 * i, recs[i]);
                                                     c.gpr[a0].lo = kObj;
                                                   }),
                               .writes = {{kObj + 4, 4}, {kObj + 128, 80}, {kObj + 288, 2}, {kObj + 292, 22}}};
    const harness::Outcome o = harness::checked_run(0x3C83A8, setup);
    const std::vector<u8> got = bytes(kObj, kObjBytes);
    // Only the pattern is restored here, not the records, because the loop below sets every byte
    // of the record table in the expected image.
    fill(kObj, kObjBytes, 0x29);
    std::vector<u8> want = bytes(kObj, kObjBytes);
    put32(want, 4, marked);  // the old place's address, stored back when found
    for (u32 j = 0; j < 10; ++j) {
      const DescRecord& r = recs[order[j]];
      const u32 off = 128 + 8 * j;
      want[off] = r.b0;
      want[off + 1] = r.b1;
      put16(want, off + 2, static_cast<u16>(r.value));
      // the name up to its 0; the bytes after it stay as the slot held them
      const std::size_t n = std::strlen(r.name);
      std::memcpy(&want[off + 4], r.name, n + 1);
      // Slot 2 shows this: it held "CCC" and receives "J" from record 9. The copy stops after the
      // terminator, so the slot ends as J, 0, C, 0.
      if (n + 1 < 4) {
        // the record that stood in this slot before left its own tail bytes
        std::memcpy(&want[off + 4 + n + 1], recs[j].name + n + 1, 3 - n);
      }
    }
    put16(want, 288, 150);
    put16(want, 292, 10);
    // The records have been moved into order, so the list simply counts from 0 to 9, unlike the
    // ascending table, whose records stay in place.
    for (u32 j = 0; j < 10; ++j) put16(want, 294 + 2 * j, j);
    EXPECT_EQ(got, want);
    // The answer is the place before the sort: record 2 ends at place 6, but 2 is returned.
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(found)));
    // Two address ranges of the same run are measured apart. Only this one depends on the match,
    // which adds 3; the other costs 429 in all three cases.
    EXPECT_EQ(harness::own_cycles(0x3C83A8, 0x3C83A8, 0x3C8428, setup).own, found < 0 ? 71u : 74u);
    EXPECT_EQ(harness::own_cycles(0x3C83A8, 0x3C8270, 0x3C83A8, setup).own, 429u);
  }
}

// ---- the share list ---------------------------------------------------------------------------------------

constexpr u32 kAvail = 0x43B968, kCounts = 0x415D60, kItemOf = 0x3BFF48;

// The per-mille share as the library states it.
u32 permille(u32 part, u32 total) {
  // A part above the total is capped at 1000, even for a total of 0. Halving both numbers until
  // the total is at most 0x3FFFFF keeps part * 1000 within 32 bits, since 0x3FFFFF * 1000 is
  // 4194303000. The division drops the fraction: 3 of 102 gives 29.
  if (total < part) return 1000;
  while (total > 0x3FFFFF) {
    total >>= 1;
    part >>= 1;
  }
  return total == 0 ? 0 : part * 1000 / total;
}

TEST_F(Board, TheShareListListsTheAvailableItemsByCount) {
  const struct {
    const char* what;
    std::vector<u32> avail;  // items marked available in the game's set
    u64 item;                // what 0x3BFF48 answers
    std::vector<u32> counts; // 34 counts
    u32 stale;               // the first pair's index word on the stack
  } cases[] = {
      {"the answered item joins, equal counts keep their order",
       {1, 4, 9, 33},
       12,
       {0, 5, 0, 0, 7, 0, 0, 0, 0, 5, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40000},
       0},
      {"no answer", {0, 2}, sx(0xFFFFFFFF), std::vector<u32>(34, 3), 0},
      {"an answered item without a count stays out", {3}, 8,
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
      {"no item at all: the stale first pair picks the share", {}, sx(0xFFFFFFFF), std::vector<u32>(34, 2), 5},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    harness::script(kItemOf, {.v0 = k.item});
    // The routine's frame is 448 bytes and its pair list starts 48 bytes into it. Writing the
    // first index word beforehand fixes what the routine finds there when it lists no item.
    const u32 pairs = kSp - 448 + 48;
    const auto init = [&](EeContext& c) {
      fill(kObj, kObjBytes, 0x3D);
      std::memset(ram(kAvail), 0, 34);
      // Each mark is a different nonzero byte with the sign bit, so the result must not depend on
      // a mark being exactly 1.
      for (const u32 i : k.avail) ram(kAvail)[i] = static_cast<u8>(0x80 | i);
      std::memset(ram(kCounts), 0, 8 * 34 + 8);
      // Counts stand 8 bytes apart, at offset 6 of each entry. The 40000 in the first case has the
      // halfword's sign bit, so a signed read would change both the order and the shares.
      for (u32 i = 0; i < 34; ++i) wr16(kCounts + 8 * i + 6, k.counts[i]);
      wr32(pairs, k.stale);
      c.gpr[a0].lo = kObj;
    };
    const harness::Setup setup{.init = from_marked(kSp, kGp, init),
                               .writes = {{kObj + 288, 2}, {kObj + 292, 70}, {kObj + 372, 70}}};
    const harness::Outcome o = harness::checked_run(0x3C84B8, setup);
    const std::vector<u8> got = bytes(kObj, kObjBytes);

    // The model: the set with the answered item marked when it has a count.
    std::vector<bool> listed(34, false);
    for (const u32 i : k.avail) listed[i] = true;
    const i64 s = static_cast<i64>(k.item);
    // -1 means no item was answered. An answered item joins only with a count, while items already
    // available are listed even at a count of 0, as item 3 is in the third case.
    const bool marks = s != -1 && k.counts[static_cast<u32>(s)] != 0;
    if (marks) listed[static_cast<u32>(s)] = true;
    u32 total = 0;
    // The total takes in all 34 counts, listed or not. In the second case only items 0 and 2 are
    // listed, but the total is 34 * 3 = 102, so each has a share of 29.
    for (const u32 n : k.counts) total += n;
    std::vector<u32> items, counts;
    for (u32 i = 0; i < 34; ++i)
      if (listed[i]) {
        items.push_back(i);
        counts.push_back(k.counts[i]);
      }
    const std::vector<u32> by_count = sorted_order(counts, false);
    fill(kObj, kObjBytes, 0x3D);
    std::vector<u8> want = bytes(kObj, kObjBytes);
    put16(want, 292, static_cast<u32>(items.size()));
    // Shares are stored by item number, while the order list is stored by place. Items that are
    // not listed keep whatever their share halfword held.
    for (u32 i : items) put16(want, 372 + 2 * i, permille(k.counts[i], total));
    // In the first case the order is 33, 12, 4, 1, 9: the counts are 40000, 9, 7, 5, 5, and items
    // 1 and 9 keep their order.
    for (u32 j = 0; j < by_count.size(); ++j) put16(want, 294 + 2 * j, items[by_count[j]]);
    put16(want, 288, 130);
    // With an empty list the stale index 5 still selects a share. No share was stored for item 5,
    // so the halfword at 382 is still the fill pattern, 0x8247, and that value is both returned
    // and stored at 440.
    const u32 first = items.empty() ? k.stale : items[by_count[0]];
    const u32 share = want[372 + 2 * first] | (want[373 + 2 * first] << 8);
    put16(want, 440, share);
    EXPECT_EQ(got, want);
    EXPECT_EQ(o.ctx.gpr[v0].lo, share);
    // the item query sees both sets
    ASSERT_EQ(stub_calls_to(o, kItemOf).size(), 1u);
    EXPECT_EQ(stub_calls_to(o, kItemOf)[0].a[0], 0x43B990u);
    EXPECT_EQ(stub_calls_to(o, kItemOf)[0].a[1], 0x43B968u);
    const u32 n = static_cast<u32>(items.size());
    // Cycles spent on the answered item: none without an answer, 5 when its count is 0 and 8 when
    // it is marked.
    const u32 s_path = s == -1 ? 0 : k.counts[static_cast<u32>(s)] != 0 ? 8 : 5;
    // In the first case five items are listed, which makes 567 + 55 + 8 + 3 + 35 = 668.
    EXPECT_EQ(harness::own_cycles(0x3C84B8, 0x3C84B8, 0x3C8658, setup).own,
              567u + 11 * n + s_path + (n ? 3 + 7 * n : 0));
  }
}

// ---- the default records ------------------------------------------------------------------------------

TEST_F(Board, TheResetWritesTheDefaultsOfBothTables) {
  // This routine is a stub that writes no name, so the name slots keep what the fixture put in
  // them.
  const u32 kDefaultName = 0x3D01C0;
  const auto init = [](EeContext&) {
    fill(kObj, kObjBytes, 0x55);
    fill(0x520388, 20, 0x61);
    fill(0x5203A0, 20, 0x0B);
    // names the sort copies back: each 0-terminated in its slot
    for (u32 i = 0; i < 10; ++i) {
      // The names differ from slot to slot, so a record moved by the sort would show up in the
      // final comparison.
      const char name[4] = {static_cast<char>('K' + i), 'x', static_cast<char>('0' + i), 0};
      std::memcpy(ram(kObj + 128 + 8 * i + 4), name, 4);
    }
  };
  const harness::Setup setup{.init = from_marked(kSp, kGp, init),
                             .writes = {{kObj + 8, 200}, {0x440E60, 3}}};
  // The count and the order list, which the sorting test sees written, are outside the spans
  // allowed here, so the reset must leave them alone.
  const harness::Outcome o = harness::checked_run(0x3C8A38, setup);
  const std::vector<u8> got = bytes(kObj, kObjBytes);
  EeContext scratch = o.ctx;
  init(scratch);
  std::vector<u8> want = bytes(kObj, kObjBytes);
  const std::vector<u8> asc = bytes(0x520388, 20), desc = bytes(0x5203A0, 20);
  for (u32 i = 0; i < 10; ++i) {
    put32(want, 8 + 12 * i, 0x57030);
    want[8 + 12 * i + 4] = asc[2 * i];
    want[8 + 12 * i + 5] = asc[2 * i + 1];
    want[128 + 8 * i] = desc[2 * i];
    want[128 + 8 * i + 1] = desc[2 * i + 1];
    // Gives 5, 5, 4, 4 and so on down to 1, 1. These already descend and equal values keep their
    // order, so the sort leaves every record in its place.
    put16(want, 128 + 8 * i + 2, ((9 - i) >> 1) + 1);
  }
  put16(want, 272, 0);
  want[274] = 0;
  EXPECT_EQ(got, want);
  // The same values written out by hand, so that a mistake in the formula above cannot agree with
  // itself.
  const std::vector<u32> values = {5, 5, 4, 4, 3, 3, 2, 2, 1, 1};
  for (u32 i = 0; i < 10; ++i) EXPECT_EQ(got[128 + 8 * i + 2] | got[128 + 8 * i + 3] << 8, values[i]) << i;
  const auto names = stub_calls_to(o, kDefaultName);
  // Ten calls for the ascending table come first, then ten for the descending one. Each passes the
  // address of the name, at offset 6 or 4 of its record, and the first byte of the record's pair.
  ASSERT_EQ(names.size(), 20u);
  for (u32 i = 0; i < 10; ++i) {
    EXPECT_EQ(names[i].a[0], kObj + 8 + 12 * i + 6) << i;
    EXPECT_EQ(names[i].a[1], asc[2 * i]) << i;
    EXPECT_EQ(names[10 + i].a[0], kObj + 128 + 8 * i + 4) << i;
    EXPECT_EQ(names[10 + i].a[1], desc[2 * i]) << i;
  }
  EXPECT_EQ(o.ctx.gpr[v0].lo, sx(0xFFFFFFFF));  // the sort found no record 0
  EXPECT_EQ(harness::own_cycles(0x3C8A38, 0x3C8A38, 0x3C8A50, setup).own, 4u);
  EXPECT_EQ(harness::own_cycles(0x3C8A38, 0x3C88A0, 0x3C8A38, setup).own, 398u);
}

// ---- the row loops ------------------------------------------------------------------------------------

struct RowCase {
  const char* what;
  // The loops read the count again after each row. A count of 2 raised to 4 therefore gives four
  // rows, and a count of 3 dropped to 1 ends the loop after the first row.
  u16 count, count_after;  // the count before and as each row call leaves it
  u16 highlight;
  u32 rows;
};

const RowCase kRowCases[] = {
    {"no rows", 0, 0, 1, 0},
    {"two rows, the row routine raises the count to four", 2, 4, 1, 4},
    {"three rows, the row routine drops the count to one", 3, 1, 0, 1},
    {"three rows, none highlighted", 3, 3, 0xFFFF, 3},
};

void row_fixture(const RowCase& k) {
  fill(kObj, kObjBytes, 0x47);
  wr16(kObj + 292, k.count);
  // 0x8001 must reach the row routine as an unsigned index. The record address made from it lies
  // far outside the object, which does no harm here because the stubs only record it.
  const u16 order[4] = {9, 0x8001, 2, 7};
  for (u32 j = 0; j < 4; ++j) wr16(kObj + 294 + 2 * j, order[j]);
  wr16(kObj + 282, 0xFF38);  // position -200
  // 0xFFFF equals no row number, so no row is highlighted.
  wr16(kObj + 444, k.highlight);
}

TEST_F(Board, TheTableRowLoopsPassEachRowItsRecordAndPlace) {
  const u16 order[4] = {9, 0x8001, 2, 7};
  const struct {
    u32 loop, row;
    bool ascending, highlighted;
    u32 first, per_row;
  } loops[] = {{0x3C81D8, kAscRow, true, false, 18, 20},
               {0x3C8768, kAscRow, true, true, 17, 22},
               {0x3C8428, kDescRow, false, false, 17, 19},
               {0x3C8808, kDescRow, false, true, 17, 21}};
  for (const auto& l : loops) {
    for (const RowCase& k : kRowCases) {
      SCOPED_TRACE(testing::Message() << std::hex << l.loop << " " << k.what);
      harness::reset_run();
      u8* count = ram(kObj + 292);
      // The stub stores the new count on every row call, low byte first, and so changes it while
      // the loop is running.
      harness::script(l.row, {.v0 = 0x77, .writes = {{count, {static_cast<u8>(k.count_after), 0}}}});
      const harness::Setup setup{.init = from_marked(kSp, kGp, [&](EeContext& c) {
                                   row_fixture(k);
                                   c.gpr[a0].lo = kObj;
                                 })};
      const harness::Outcome o = harness::checked_run(l.loop, setup);
      ASSERT_EQ(o.calls.size(), k.rows);
      for (u32 j = 0; j < k.rows; ++j) {
        const harness::StubCall& r = o.calls[j];
        const u32 kk = order[j];
        // Rows stand 93 apart: -200, -107, -14, 79.
        const u64 place = sx(static_cast<u32>(-200 + 93 * static_cast<i32>(j)));
        // Two of the four loops compare the row with the highlight field; the other two pass 0
        // even when the field names a row.
        const u64 flag = l.highlighted && j == k.highlight ? 1 : 0;
        EXPECT_EQ(r.target, l.row);
        EXPECT_EQ(r.a[0], j);
        // The ascending row routine takes the record's index as an extra argument, which moves the
        // place from a3 to t0 and the flag from t0 to t1.
        if (l.ascending) {
          EXPECT_EQ(r.a[1], kk);
          EXPECT_EQ(r.a[2], sx(kObj + 8 + 12 * kk));
          EXPECT_EQ(r.a[3], 0u);
          EXPECT_EQ(r.t[0], place);
          EXPECT_EQ(r.t[1], flag);
        } else {
          EXPECT_EQ(r.a[1], sx(kObj + 128 + 8 * kk));
          EXPECT_EQ(r.a[2], 0u);
          EXPECT_EQ(r.a[3], place);
          EXPECT_EQ(r.t[0], flag);
        }
      }
      // The loops leave v0 as the last row call returned it, or untouched when no row was called.
      EXPECT_EQ(o.ctx.gpr[v0].lo, k.rows ? 0x77u : harness::register_mark(v0));
      EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, v0, v1, a0, a1, a2, a3, t0, t1, ra}));
      // The first loop takes 18 + 20 * 4 = 98 cycles for four rows and 15 for none.
      EXPECT_EQ(o.cycles, k.rows ? l.first + l.per_row * k.rows : l.first - 3);
    }
  }
}

TEST_F(Board, TheShareRowsFadeFromTheirFirstFadedRow) {
  const u16 order[4] = {9, 0x8001, 2, 7};
  // The first faded row is a signed number: -5 fades every row, and 3 fades only the fourth row of
  // the case that reaches four.
  for (const i32 faded_from : {1, -5, 3}) {
    for (const RowCase& k : kRowCases) {
      SCOPED_TRACE(testing::Message() << faded_from << " " << k.what);
      harness::reset_run();
      u8* count = ram(kObj + 292);
      harness::script(kShareRow, {.writes = {{count, {static_cast<u8>(k.count_after), 0}}}});
      const harness::Setup setup{.init = from_marked(kSp, kGp, [&](EeContext& c) {
                                   row_fixture(k);
                                   wr32(kObj + 368, static_cast<u32>(faded_from));
                                   // This fade value and the share below both have bit 15 set and
                                   // must be passed on without sign extension.
                                   wr16(kObj + 290, 0x8030);
                                   wr16(kObj + 440, 0x9123);
                                   wr32(kPitch, 75);
                                   c.gpr[a0].lo = kObj;
                                 })};
      const harness::Outcome o = harness::checked_run(0x3C8658, setup);
      ASSERT_EQ(o.calls.size(), k.rows);
      for (u32 j = 0; j < k.rows; ++j) {
        const harness::StubCall& r = o.calls[j];
        const u32 kk = order[j];
        EXPECT_EQ(r.a[0], j);
        EXPECT_EQ(r.a[1], kk);
        EXPECT_EQ(r.a[2], rd16(kObj + 372 + 2 * kk));
        EXPECT_EQ(r.a[3], 0x9123u);
        EXPECT_EQ(r.t[0], static_cast<i32>(j) >= faded_from ? 0x8030u : 0u);
        EXPECT_EQ(r.t[1], 0u);
        EXPECT_EQ(r.t[2], sx(static_cast<u32>(75 * static_cast<i32>(j) - 200)));
        EXPECT_EQ(r.t[3], 0u);
      }
      EXPECT_EQ(o.cycles, k.rows ? 20u + 25 * k.rows : 16u);
    }
  }
}

TEST_F(Board, TheRowLoopsReadTheCountUnsigned) {
  // The row routine raises the count to 0x8000: every loop goes on to row
  // 0x7FFF, the count read again after each row being unsigned.
  const struct {
    u32 loop, row;
    u64 first, per_row;
  } loops[] = {{0x3C81D8, kAscRow, 18, 20},  {0x3C8768, kAscRow, 17, 22}, {0x3C8428, kDescRow, 17, 19},
               {0x3C8808, kDescRow, 17, 21}, {0x3C8658, kShareRow, 20, 25}};
  for (const auto& l : loops) {
    SCOPED_TRACE(testing::Message() << std::hex << l.loop);
    harness::reset_run();
    // The two bytes are the halfword 0x8000, low byte first. Read as signed it would be negative
    // and the loop would stop after the first row.
    harness::script(l.row, {.v0 = 0x77, .writes = {{ram(kObj + 292), {0x00, 0x80}}}});
    const harness::Outcome o = harness::checked_run(
        l.loop, {.init = from_marked(kSp, kGp, [&](EeContext& c) {
                   row_fixture({"", 2, 0, 0xFFFF, 0});
                   wr32(kObj + 368, 1);
                   wr32(kPitch, 75);
                   c.gpr[a0].lo = kObj;
                 })});
    ASSERT_EQ(o.calls.size(), 0x8000u);
    EXPECT_EQ(o.calls.back().a[0], 0x7FFFu);
    EXPECT_EQ(o.cycles, l.first + l.per_row * 0x8000);
  }
}

TEST_F(Board, TheShareRowsPlaceByASignedPitch) {
  // A negative pitch: each row's place and the last product's HI signed.
  for (const i32 pitch : {75, -75}) {
    SCOPED_TRACE(pitch);
    harness::reset_run();
    harness::script(kShareRow, {});
    const harness::Outcome o = harness::checked_run(
        0x3C8658, {.init = from_marked(kSp, kGp, [&](EeContext& c) {
                     row_fixture({"", 3, 3, 0xFFFF, 3});
                     wr32(kObj + 368, 1);
                     wr32(kPitch, static_cast<u32>(pitch));
                     c.gpr[a0].lo = kObj;
                   })});
    ASSERT_EQ(o.calls.size(), 3u);
    // With a pitch of -75 the rows stand at -200, -275 and -350.
    for (u32 j = 0; j < 3; ++j) EXPECT_EQ(o.calls[j].t[2], sx(static_cast<u32>(pitch * static_cast<i32>(j) - 200)));
    // The multiply of the last row, 2 * pitch, is still in HI and LO at the end. For -75 that is
    // -150 in LO and all ones in HI.
    EXPECT_EQ(o.ctx.lo.lo, sx(static_cast<u32>(2 * pitch)));
    EXPECT_EQ(o.ctx.hi.lo, pitch < 0 ? ~u64{0} : 0u);
  }
}

TEST_F(Board, TheListChoiceJumpsToItsRowLoopOrReturns) {
  const struct {
    u64 list;
    u32 row;   // 0: none
    u64 v0;
    u32 own;
  } cases[] = {{0, kAscRow, 0x66, 5}, {1, kDescRow, 0x66, 7}, {2, kShareRow, 0x66, 9},
               {3, 0, 2, 11},         {sx(0xFFFFFFFF), 0, 1, 11}, {0x80000000u, 0, 2, 11}};
  // The choice is made on the full 64-bit register. 0x80000000 without sign extension is a large
  // positive number and ends as 3 does, with v0 at 2, while a sign-extended -1 leaves 1.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.list);
    harness::reset_run();
    for (const u32 r : {kAscRow, kDescRow, kShareRow}) harness::script(r, {.v0 = 0x66});
    const harness::Setup setup{.init = from_marked(kSp, kGp, [&](EeContext& c) {
                                 fill(kObj, kObjBytes, 0x47);
                                 wr16(kObj + 292, 1);
                                 wr16(kObj + 294, 3);
                                 // Only the list number is passed in; the routine forms the
                                 // object's address itself. The single row in the fixture means
                                 // the chosen loop calls its row routine exactly once.
                                 c.gpr[a0].lo = k.list;
                               })};
    const harness::Outcome o = harness::checked_run(0x3C8710, setup);
    if (k.row) {
      ASSERT_EQ(o.calls.size(), 1u);
      EXPECT_EQ(o.calls[0].target, k.row);
    } else {
      EXPECT_TRUE(o.calls.empty());
      EXPECT_EQ(o.ctx.gpr[a0].lo, 0x440000u);
      EXPECT_EQ(o.cycles, k.own);
      EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, v1, a0}));
    }
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(harness::own_cycles(0x3C8710, 0x3C8710, 0x3C8760, setup).own, k.own);
  }
}

TEST_F(Board, TheJumpToTheHelpListKeepsEveryRegister) {
  const harness::Outcome o = harness::checked_run(0x3C8760, {.init = from_marked(kSp, kGp)});
  ASSERT_EQ(o.calls.size(), 1u);
  EXPECT_EQ(o.calls[0].target, 0x3B7888u);
  EXPECT_EQ(o.calls[0].a[0], harness::register_mark(a0));
  EXPECT_EQ(o.calls[0].a[3], harness::register_mark(a3));
  EXPECT_EQ(o.cycles, 2u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0}));
}

// ---- the share-list row from its icon on ---------------------------------------------------------------

TEST_F(Board, TheShareRowsSecondHalfDrawsAndJumpsOnWithTheScissor) {
  // Both entries lie inside a routine that has already opened its 160-byte frame, so the run
  // starts with sp lowered and the saved registers laid out by hand.
  constexpr u32 kFrameSp = kSp - 160;
  // In the order of their slots, 16 bytes apart: s0 at 0, fp at 128 and ra at 144.
  const u32 kSaved[10] = {s0, s1, s2, s3, s4, s5, s6, s7, fp, ra};
  // 15 is the one item drawn as another kind. The last value has the same low bits as 15 but is a
  // different number, so it must pass through unchanged.
  for (const u64 item : {u64{15}, u64{16}, u64{0}, sx(0x8000000F)}) {
    for (const u32 entry : {0x3C8000u, 0x3C80ACu}) {
      SCOPED_TRACE(testing::Message() << item << " " << std::hex << entry);
      harness::reset_run();
      const harness::Setup setup{
          .init = from_marked(kFrameSp, kGp,
                              [&](EeContext& c) {
                                list_colours::seen.clear();
                                for (u32 i = 0; i < 10; ++i) {
                                  wr64(kFrameSp + 16 * i, i == 9 ? 0x1000 : 0x5000 + 0x111 * i);
                                  // The upper half of each slot gets a junk pattern, so a register
                                  // restored from the wrong half would fail the check.
                                  wr64(kFrameSp + 16 * i + 8, 0xDEAD0000u + i);
                                }
                                c.gpr[s6].lo = 3;                 // row
                                c.gpr[s5].lo = item;              // item
                                c.gpr[s4].lo = sx(0xFFFFFFF6);    // offset -10
                                c.gpr[s3].lo = 300;               // screen row
                                // Differs from the 0x80808080 expected at the sprite, so that
                                // check can only pass if the routine sets the colour itself.
                                wr64(kColour, 0x1122334455667788ull);
                                std::memset(ram(0x5205A8), 0, 16);
                              }),
          .writes = {{kColour, 8}, {kDepth, 4}},
          .frame = 160};
      const harness::Outcome o = harness::checked_run(entry, setup);
      std::vector<harness::StubCall> draws;
      // The two drawing-state calls and the marker call are left out here and checked on their
      // own, which leaves the drawing sequence and the final jump.
      for (const auto& k : o.calls)
        if (k.target != 0x3CD918 && k.target != 0x3CD868 && k.target != 0x3CE2B8) draws.push_back(k);
      const harness::StubCall& last = o.calls.back();
      EXPECT_EQ(last.target, 0x3DBAA8u);
      EXPECT_EQ(last.a[0], 0u);
      EXPECT_EQ(last.a[1], 639u);
      EXPECT_EQ(last.a[2], 0u);
      EXPECT_EQ(last.a[3], 447u);
      for (u32 i = 0; i < 9; ++i) EXPECT_EQ(o.ctx.gpr[kSaved[i]].lo, 0x5000u + 0x111 * i) << i;
      // The frame is closed and the registers are restored before the jump, so the last routine
      // returns straight to the row's caller.
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
      // This entry starts after the drawing, so the only call left is the final jump.
      if (entry == 0x3C80AC) {
        EXPECT_EQ(o.calls.size(), 1u);
        EXPECT_EQ(o.cycles, 15u);
        continue;
      }
      // Both icon calls get 36 in place of 15, while the sixth drawing call still gets the item as
      // it was given.
      const u64 shown = item == 15 ? 36 : item;
      // The offset of -10 wraps in 32 bits to 150, and y is 243.
      const u64 x = sx(0xFFFFFFF6 + 160), y = 300 - 57;
      // the first two calls: the drawing state
      ASSERT_GE(o.calls.size(), 3u);
      EXPECT_EQ(o.calls[0].target, 0x3CD918u);
      EXPECT_EQ(o.calls[0].a[0], 1u);
      EXPECT_EQ(o.calls[0].a[1], 1u);
      EXPECT_EQ(o.calls[1].target, 0x3CD868u);
      EXPECT_EQ(o.calls[1].a[0], 1u);
      EXPECT_EQ(o.calls[1].a[1], 1u);
      const std::vector<u32> want_targets = {0x3C7278, 0x3CC078, 0x3CC010, 0x3CF1E8, 0x3C74A8, 0x3C7530, 0x3DBAA8};
      ASSERT_EQ(call_targets(draws), want_targets);
      EXPECT_EQ(draws[0].a[0], 3u);
      EXPECT_EQ(draws[0].a[1], 300u);
      EXPECT_EQ(draws[0].a[2], 14u);
      EXPECT_EQ(draws[1].a[0], x);
      EXPECT_EQ(draws[1].a[1], y);
      EXPECT_EQ(draws[1].a[2], 0u);
      EXPECT_EQ(draws[2].a[0], shown);  // the kind icon's second half, at unit 0x3CC000's second entry
      EXPECT_EQ(draws[3].a[0], shown);
      EXPECT_EQ(draws[3].a[1], sx(0xFFFFFFF6 + 220));
      EXPECT_EQ(draws[3].a[2], 300u - 54);
      // The fixture sets neither s7 nor fp, so their marks show that both registers reach these
      // calls unchanged.
      EXPECT_EQ(draws[4].a[0], harness::register_mark(s7));
      EXPECT_EQ(draws[4].a[1], 300u);
      EXPECT_EQ(draws[5].a[0], item);
      EXPECT_EQ(draws[5].a[1], harness::register_mark(fp));
      EXPECT_EQ(draws[5].a[2], sx(0xFFFFFFF6));
      EXPECT_EQ(draws[5].a[3], 300u);
      // the sprite before the icon finds the full-brightness colour
      const std::size_t sprite = static_cast<std::size_t>(
          std::find_if(o.calls.begin(), o.calls.end(), [](const auto& k) { return k.target == 0x3CC078; }) -
          o.calls.begin());
      std::size_t into_cc = 0;  // the calls into unit 0x3CC000 before it
      // The colour list counts only calls into that unit, so the sprite's position among all calls
      // must be converted first. The two drawing-state calls also count, which puts the index at 2
      // or more.
      for (std::size_t i = 0; i < sprite; ++i) into_cc += o.calls[i].target >= 0x3CC000 && o.calls[i].target < 0x3D0000;
      ASSERT_GT(list_colours::seen.size(), into_cc);
      EXPECT_EQ(list_colours::seen[into_cc], 0x80808080ull);
      // the last row step: the marker picture of 0x3C9458 at the screen row
      const auto marker = std::find_if(o.calls.begin(), o.calls.end(), [](const auto& k) { return k.target == 0x3CE2B8; });
      ASSERT_NE(marker, o.calls.end());
      EXPECT_GT(marker - o.calls.begin(), static_cast<std::ptrdiff_t>(
          std::find_if(o.calls.begin(), o.calls.end(), [](const auto& k) { return k.target == 0x3C7530; }) - o.calls.begin()));
      EXPECT_EQ(marker->t[0], 300u);
      // The cost is 58 for each of the four items, so replacing 15 with 36 takes no extra cycles.
      EXPECT_EQ(harness::own_cycles(entry, 0x3C8000, 0x3C80E8, setup).own, 58u);
    }
  }
}

}  // namespace
