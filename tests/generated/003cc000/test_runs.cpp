// The run records and the entries into the two record tables of unit
// 0x3CC000 (with the harness probes), checked against a host model of the
// two ranking rules. The unit's code lookup 0x3CF230, the string copy and
// the pair sort of unit 0x35C000 run real; unit 0x3AC000 answers 0x3AFFB8
// call by call; every other unit is a recording stub. The stage records,
// both tables, the participant records (0x440940), the code table
// (0x415840) and the default name (0x5F6728) are fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "generated/units/003ac000/e_003ac000.h"
#include "tests/generated/common/answers_in_turn.h"
#include "tests/generated/common/unit_test.h"
#include "tests/generated/common/zeroed_registers.h"

ANSWERS_IN_TURN_UNIT(003ac000)

namespace {

using namespace unit_test;

constexpr u32 kSp = 0x1F0000, kGp = 0x5FD0F0;
// The blocks lie back to back: ten 12-byte records from kAsc end at 0x440DD0, ten 8-byte records
// from kDesc end at 0x440E20, and eight 8-byte stage records end at 0x440E60, where the status
// bytes start. A write one record past a table therefore lands in the next block.
constexpr u32 kObj = 0x440D50, kAsc = 0x440D58, kDesc = 0x440DD0, kStages = 0x440E20, kParts = 0x440940;
constexpr u32 kCodes = 0x415840, kCodeBlocks = 0x600000, kNewName = 0x5F6728;
constexpr u32 kClear = 0x3CCFF8, kStore = 0x3CD030, kFlag = 0x3CD0D0, kPlaceAsc = 0x3CD0E0, kPlaceDesc = 0x3CD1E8,
              kThird = 0x3CD288, kEnterAsc = 0x3CD298, kEnterDesc = 0x3CD440, kSlotOf = 0x3AFFB8;
constexpr u32 kWatch = 0x120;  // the object, the tables, the stage records and the bytes after them

class Runs : public EveryUnitTest<kSp, kGp> {};

// Returns a copy, so a result taken here survives a later refill of the same guest memory.
std::vector<u8> bytes(u32 at, u32 n) { return std::vector<u8>(ram(at), ram(at) + n); }
// Odd offsets get bit 7 and even offsets bit 0, so no byte is zero and a stored zero shows. With
// seed 0x21 the first two bytes are 0x21 and 0x5C | 0x80 = 0xDC.
void fill(u32 at, u32 n, u8 seed) {
  for (u32 i = 0; i < n; ++i) ram(at)[i] = static_cast<u8>(seed + 0x3B * i) | (i & 1 ? 0x80 : 0x01);
}

// The code of (a0, a1): the byte +4 of the block the table names, or -1.
u8 code_of(u32 a0, u32 a1) { return static_cast<u8>(0x40 + 8 * a0 + a1); }
// Each of the 34 rows of 8 pointers leads to its own 8-byte block. The filler word at +0 makes a
// read from the wrong offset visible, and row 34 has no entry, which the store test uses to get
// -1.
void code_table() {
  for (u32 a = 0; a < 34; ++a)
    for (u32 b = 0; b < 8; ++b) {
      const u32 block = kCodeBlocks + 8 * (8 * a + b);
      wr32(kCodes + 4 * (8 * a + b), block);
      wr32(block, 0xDEADBEEF);
      ram(block + 4)[0] = code_of(a, b);
    }
  std::memcpy(ram(kNewName), "NEW", 4);
}

// ---- the stage records ----------------------------------------------------------------------------------

TEST_F(Runs, ClearingZeroesTheEightStageRecords) {
  const harness::Outcome o = harness::checked_run(
      kClear, {.init = from_marked(kSp, kGp, [](EeContext&) { fill(kStages - 8, 80, 0x21); }),
               .writes = {{kStages, 64}}});
  // Despite its name, this holds what the run left. The expectation is then rebuilt in the same
  // memory from the same fill, with its middle 64 bytes zeroed, so the eight bytes on each side
  // must be unchanged.
  std::vector<u8> want = bytes(kStages - 8, 80);
  fill(kStages - 8, 80, 0x21);
  std::vector<u8> before = bytes(kStages - 8, 80);
  std::fill(before.begin() + 8, before.begin() + 72, 0);
  EXPECT_EQ(want, before);
  EXPECT_EQ(o.cycles, 70u);
}

TEST_F(Runs, StoringAStageRecordLooksUpBothCodes) {
  const struct {
    i64 index;
    u64 a3;
    u64 v0;
    u32 cycles;
  } cases[] = {{3, 5, 1, 36 + 15}, {0, 5, 1, 36}, {7, 5, 1, 36 + 35}, {-1, 5, code_of(4, 6), 31},
               {-1, sx(0xFFFFFFFF), sx(0xFFFFFFFF), 31}, {5, 34, 1, 36 + 25}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.index);
    harness::reset_run();
    // Index -1 wraps to 0x440E18, the last record of the descending table, and the routine is
    // expected to write there. The compared range starts 16 bytes below the stage records so that
    // it includes this address.
    const u32 rec = kStages + 8 * static_cast<u32>(k.index);
    const auto init = [&](EeContext& c) {
      code_table();
      fill(kStages - 16, 96, 0x31);
      c.gpr[a0].lo = static_cast<u64>(k.index);
      c.gpr[a1].lo = 2;
      c.gpr[a2].lo = 3;
      c.gpr[a3].lo = k.a3;
      c.gpr[t0].lo = 6;
      c.gpr[t1].lo = sx(0xFFFF8123);
      c.gpr[t2].lo = sx(0x80000001);
    };
    const harness::Setup setup{.init = from_marked(kSp, kGp, init), .writes = {{rec, 8}}};
    const harness::Outcome o = harness::checked_run(kStore, setup);
    const std::vector<u8> got = bytes(kStages - 16, 96);
    EeContext scratch = o.ctx;
    // Running the setup again restores the starting bytes for the expectation. It works on a copy
    // of the context, because the run's own registers are still checked below, and the result
    // bytes must already have been copied out.
    init(scratch);
    std::vector<u8> want = bytes(kStages - 16, 96);
    const u32 off = rec - (kStages - 16);
    const u8 second = k.a3 == 5 ? code_of(5, 6) : 0xFF;
    // Little-endian layout: the word 0x80000001, the halfword 0x8123 cut from its sign-extended
    // register, then the two codes. Row 2, column 3 gives 0x40 + 16 + 3 = 0x53; the second byte is
    // 0xFF when its lookup finds nothing.
    const u8 rec_bytes[8] = {0x01, 0, 0, 0x80, 0x23, 0x81, code_of(2, 3), second};
    std::memcpy(&want[off], rec_bytes, 8);
    EXPECT_EQ(got, want);
    // A stored index from 0 up returns 1. A negative index returns the second lookup's answer
    // instead: 0x40 + 40 + 6 = 0x6E for row 5, column 6, or the sign-extended -1 when the row is
    // out of range.
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.index < 0 ? (k.a3 == 5 ? code_of(5, 6) : k.v0) : 1u);
    // The cost is 36 cycles plus 5 for each step of the index, so index 3 takes 51, while a
    // negative index takes a flat 31.
    EXPECT_EQ(harness::own_cycles(kStore, kStore, 0x3CD0D0, setup).own, k.cycles);
  }
}

TEST_F(Runs, TheFlagAndTheThirdList) {
  // Bit 0 alone decides the answer: 0x83 and 1 give 1, while 0x82, with bits 1 and 7 set, gives 0.
  // The ascending entry sets bit 0 of this byte and the descending entry sets bit 1.
  for (const u8 f : {u8{0x83}, u8{0x82}, u8{1}}) {
    const harness::Outcome o = harness::checked_run(
        kFlag, {.init = from_marked(kSp, kGp, [=](EeContext&) { ram(0x440E62)[0] = f; })});
    EXPECT_EQ(o.ctx.gpr[v0].lo, f & 1u);
    EXPECT_EQ(o.cycles, 4u);
  }
  const harness::Outcome o = harness::checked_run(
      kThird, {.init = from_marked(kSp, kGp, [](EeContext&) { fill(0x440E5E, 6, 0x44); }), .writes = {{0x440E60, 2}}});
  // This halfword tells which list was entered last: the ascending entry stores 0, the descending
  // entry 1 and this routine 2. The bytes on both sides must keep their fill, which proves a
  // two-byte store.
  EXPECT_EQ(rd16(0x440E60), 2u);
  EXPECT_EQ(ram(0x440E5F)[0], static_cast<u8>(0x44 + 0x3B) | 0x80);
  EXPECT_EQ(ram(0x440E62)[0], static_cast<u8>(0x44 + 0x3B * 4) | 0x01);
  EXPECT_EQ(o.cycles, 4u);
}

// ---- the host model ---------------------------------------------------------------------------------------

struct Tables {
  std::vector<u8> m;  // kObj .. kObj + kWatch
  // These accessors take guest addresses and subtract kObj, so an address must lie within the
  // 0x120 copied bytes; nothing checks that.
  u32 w(u32 a) const { u32 v; std::memcpy(&v, &m[a - kObj], 4); return v; }
  u16 h(u32 a) const { return static_cast<u16>(m[a - kObj] | m[a - kObj + 1] << 8); }
  u8 b(u32 a) const { return m[a - kObj]; }
  void sw(u32 a, u32 v) { std::memcpy(&m[a - kObj], &v, 4); }
  void sh(u32 a, u32 v) { m[a - kObj] = static_cast<u8>(v); m[a - kObj + 1] = static_cast<u8>(v >> 8); }
  void sb(u32 a, u32 v) { m[a - kObj] = static_cast<u8>(v); }
};

// The order within a pair does not matter. The table bytes widen unsigned to 64 bits, so 0xFF
// equals an argument of 255 but not one of -1.
bool pair_is(u8 x, u8 y, i64 A, i64 B) { return (x == A && y == B) || (x == B && y == A); }

// The run's place, from 0, or 123; T through `total`.
u32 model_place(const Tables& t, u32& total) {
  // The run's identifier and pair come from the eighth stage record, kStages + 56, at its offsets
  // 4, 6 and 7. The loop below then requires the other records to agree with it.
  const u16 I = t.h(0x440E5C);
  const u8 A = t.b(0x440E5E), B = t.b(0x440E5F);
  // After a mismatch the total holds just the stages added so far, so callers may rely on it only
  // once the stage check has passed.
  total = 0;
  for (u32 i = 0; i < 8; ++i) {
    const u32 r = kStages + 8 * i;
    if (t.h(r + 4) != I || t.b(r + 6) != A || t.b(r + 7) != B) return 123;
    // The sum wraps at 32 bits: 0xFFFFFFFF + 2 gives 1, which ranks at place 0.
    total += t.w(r);
  }
  // The comparison is strict and unsigned, so an equal total ranks below the record already there.
  // Against 1000, 2000, 3000, 4000, 5000 a total of 4000 passes index 3 and stops at 4.
  u32 j = 0;
  while (j < 10 && !(total < t.w(kAsc + 12 * j))) ++j;
  if (j == 10) return 123;
  // Only a better place held by the same pair blocks the run. The pair at place j or lower does
  // not, because the entry step removes it.
  for (u32 k = 0; k < j; ++k)
    if (pair_is(t.b(kAsc + 12 * k + 4), t.b(kAsc + 12 * k + 5), A, B)) return 123;
  return j;
}

u32 model_enter_asc(Tables& t, u8 slot0, u8 slot1) {
  u32 total;
  const u32 r = model_place(t, total);
  if (r == 123) return 0;
  const u16 I = t.h(0x440E5C);
  const u8 A = t.b(0x440E5E), B = t.b(0x440E5F);
  t.sh(0x440E60, 0);
  // Place m is the one that gets overwritten: the last place, or the pair's old place if it has
  // one. A successful ranking found no such pair above r, so m is at least r.
  u32 m = 9;
  for (u32 k = 0; k < 10; ++k)
    if (pair_is(t.b(kAsc + 12 * k + 4), t.b(kAsc + 12 * k + 5), A, B)) m = k;
  // Moving from the bottom up keeps each source intact until it is copied. With r = 3 and m = 6,
  // record 5 goes to 6, 4 to 5 and 3 to 4, while 7 to 9 stay; with m equal to r nothing moves.
  for (u32 d = m; d > r; --d) {
    t.sw(kAsc + 12 * d, t.w(kAsc + 12 * (d - 1)));
    // Offsets 4 to 9 are the pair and the four name bytes. Bytes 10 and 11 of a record do not
    // travel with it and keep their old contents, which the byte-for-byte comparison checks.
    for (u32 x = 4; x < 10; ++x) t.sb(kAsc + 12 * d + x, t.b(kAsc + 12 * (d - 1) + x));
  }
  // The first word of the object points at the new record in the table, so it must be set from the
  // final place r.
  t.sw(kObj, kAsc + 12 * r);
  t.sb(0x440E62, t.b(0x440E62) | 1);
  // Just the low byte of the identifier is kept: 0x8123 is stored as 0x23.
  t.sb(0x440E63, I);
  t.sb(0x440E65, slot0);
  t.sb(0x440E66, slot1);
  t.sb(0x440E64, A);
  t.sw(kAsc + 12 * r, total);
  t.sb(kAsc + 12 * r + 4, A);
  t.sb(kAsc + 12 * r + 5, B);
  std::memcpy(&t.m[kAsc + 12 * r + 6 - kObj], "NEW", 4);
  return 1;
}

// The value's place from 1, or 0.
u32 model_place_desc(const Tables& t, i64 V, i64 A, i64 B) {
  // Table values are read unsigned and compared with a signed 64-bit V, so -1 is below them all.
  // The test is strict: 900 against 1000, 900, 800 stops at index 2, which is place 3.
  u32 i = 0;
  while (i < 10 && !(static_cast<i64>(t.h(kDesc + 8 * i + 2)) < V)) ++i;
  if (i == 10) return 0;
  // A pair already ranked higher gives the same 0 as a value below the whole table, so a caller
  // cannot tell the two refusals apart.
  for (u32 k = 0; k < i; ++k)
    if (pair_is(t.b(kDesc + 8 * k), t.b(kDesc + 8 * k + 1), A, B)) return 0;
  return i + 1;
}

u32 model_enter_desc(Tables& t, u32 p, i64 V, i64 A, i64 B, u8 slot0, u8 slot1) {
  // The refusal comes before the first store, so a rejected value must leave the whole object as
  // it was.
  if (model_place_desc(t, V, A, B) == 0) return 0;
  t.sb(0x440E63, p);
  t.sh(0x440E60, 1);
  t.sb(0x440E65, slot0);
  t.sb(0x440E66, slot1);
  t.sb(0x440E64, static_cast<u8>(A));
  struct Slot { u8 a, b; u16 v; u8 name[4]; };
  // Ten slots copy the old table and the eleventh holds the new entry. The copy is needed because
  // the rebuild below overwrites the table while it still reads from the old records.
  std::vector<Slot> slots(11);
  std::vector<std::pair<u32, u32>> pairs(11);
  for (u32 k = 0; k < 10; ++k) {
    const u32 e = kDesc + 8 * k;
    slots[k] = {t.b(e), t.b(e + 1), t.h(e + 2), {t.b(e + 4), t.b(e + 5), t.b(e + 6), t.b(e + 7)}};
    // The pair's old record sorts with key 0, below the new value, which must be at least 1 to
    // have been ranked. Its real value stays in the slot; only the sort key changes.
    pairs[k] = {k, pair_is(t.b(e), t.b(e + 1), A, B) ? 0u : t.h(e + 2)};
  }
  slots[10] = {static_cast<u8>(A), static_cast<u8>(B), static_cast<u16>(V), {'N', 'E', 'W', 0}};
  pairs[10] = {10, static_cast<u32>(V)};
  // Stability settles ties: equal values keep their table order, and the new entry, index 10,
  // comes after them. For 750 the order becomes 1000, 900, 800, 750, 700 and so on, and the record
  // with 100 falls off as the eleventh.
  std::stable_sort(pairs.begin(), pairs.end(), [](const auto& x, const auto& y) { return x.second > y.second; });
  for (u32 k = 0; k < 10; ++k) {
    const u32 s = pairs[k].first, e = kDesc + 8 * k;
    // The pointer follows the sorted position, not the ranked place, and the two differ in an
    // unsorted table. With 0x9000 at index 4 and 0xFFFF at index 7, the value 0x7FFF ranks at
    // place 1 but ends up third.
    if (s == 10) t.sw(kObj + 4, e);
    t.sb(e, slots[s].a);
    t.sb(e + 1, slots[s].b);
    t.sh(e + 2, slots[s].v);
    std::memcpy(&t.m[e + 4 - kObj], slots[s].name, 4);  // every name is three characters and its 0
  }
  t.sb(0x440E62, t.b(0x440E62) | 2);
  return 1;
}

// ---- fixtures -----------------------------------------------------------------------------------------------

struct World {
  std::vector<u32> totals = std::vector<u32>(10);
  std::vector<u8> asc_a = std::vector<u8>(10), asc_b = std::vector<u8>(10);
  std::vector<u16> values = std::vector<u16>(10);
  std::vector<u8> desc_a = std::vector<u8>(10), desc_b = std::vector<u8>(10);
  std::vector<u32> stage_values = std::vector<u32>(8);
  // By default all eight stages agree, so a case breaks the run by editing one of them. The
  // identifier has bit 15 set, so a signed read on one side of a comparison would not match an
  // unsigned read on the other.
  std::vector<u16> stage_ids = std::vector<u16>(8, 0x8123);
  std::vector<u8> stage_a = std::vector<u8>(8, 2), stage_b = std::vector<u8>(8, 3);

  void put() const {
    // The fill has to come first. What the loops below do not write, such as bytes 10 and 11 of
    // each ascending record and the status bytes, keeps a known nonzero pattern.
    fill(kObj, kWatch, 0x5D);
    for (u32 i = 0; i < 10; ++i) {
      const u32 e = kAsc + 12 * i;
      wr32(e, totals[i]);
      ram(e + 4)[0] = asc_a[i];
      ram(e + 5)[0] = asc_b[i];
      // Each name is unique to its record, so a name moved to the wrong place shows up, and its
      // third byte has bit 7 set to exercise high characters.
      const u8 name[4] = {static_cast<u8>('a' + i), 'x', static_cast<u8>(0x80 | i), 0};
      std::memcpy(ram(e + 6), name, 4);
      const u32 d = kDesc + 8 * i;
      ram(d)[0] = desc_a[i];
      ram(d + 1)[0] = desc_b[i];
      wr16(d + 2, values[i]);
      const u8 dname[4] = {static_cast<u8>('A' + i), 'y', static_cast<u8>(0xC0 | i), 0};
      std::memcpy(ram(d + 4), dname, 4);
    }
    for (u32 i = 0; i < 8; ++i) {
      const u32 r = kStages + 8 * i;
      wr32(r, stage_values[i]);
      wr16(r + 4, stage_ids[i]);
      ram(r + 6)[0] = stage_a[i];
      ram(r + 7)[0] = stage_b[i];
    }
  }
};

// Totals rise from 1000 to 10000 and values fall from 1000 to 100. The pairs are all distinct and
// none is the run's own 2 and 3, so without an edit nothing blocks an entry.
World ascending_world() {
  World w;
  for (u32 i = 0; i < 10; ++i) {
    w.totals[i] = 1000 * (i + 1);
    w.asc_a[i] = static_cast<u8>(10 + i);
    w.asc_b[i] = static_cast<u8>(20 + i);
    w.values[i] = static_cast<u16>(1000 - 100 * i);
    w.desc_a[i] = static_cast<u8>(10 + i);
    w.desc_b[i] = static_cast<u8>(20 + i);
  }
  for (u32 i = 0; i < 8; ++i) w.stage_values[i] = 400 + i;  // total 3228: place 3
  return w;
}

// The run's stages with bytes A and B of bit 7 set and an identifier without it.
void high_run(World& w) {
  w.stage_ids.assign(8, 0x0123);
  w.stage_a.assign(8, 0x82);
  w.stage_b.assign(8, 0xF3);
}

const harness::Spans kTableWrites = {{kObj, kWatch}};

// Runs the routine, then rebuilds the same starting memory, applies the host model to a copy of it
// and compares all 0x120 bytes and the returned value. Because the whole range is compared, a
// stray store inside it fails as well.
harness::Outcome run_and_compare(u32 routine, const World& w, std::function<void(EeContext&)> args,
                                 const std::function<u32(Tables&)>& model, harness::Setup* out_setup = nullptr) {
  harness::reset_run();
  // The two slot lookups get different answers with bits above the low byte. The object stores
  // bytes, so the models are given 0xA1 and 0xB2, and swapped slots would show.
  answers_in_turn::answers[kSlotOf] = {{0x5A1, 0}, {0x6B2, 0}};
  // The world and the argument setter are captured by value, since the setup can be handed to the
  // caller and run again after this function has returned.
  const auto init = [w, args](EeContext& c) {
    // The setup runs more than once, so the queue of answers must go back to its start each time;
    // otherwise a second run would not begin with the first answer.
    answers_in_turn::restart();
    code_table();
    w.put();
    args(c);
  };
  const harness::Setup setup{.init = from_marked(kSp, kGp, init), .writes = kTableWrites};
  if (out_setup) *out_setup = setup;
  const harness::Outcome o = harness::checked_run(routine, setup);
  // Must be copied before the setup runs again below, which overwrites the result.
  const std::vector<u8> got = bytes(kObj, kWatch);
  EeContext scratch = o.ctx;
  init(scratch);
  Tables t{bytes(kObj, kWatch)};
  const u32 result = model(t);
  EXPECT_EQ(got, t.m);
  EXPECT_EQ(o.ctx.gpr[v0].lo, result);
  return o;
}

// ---- the ascending table ------------------------------------------------------------------------------

TEST_F(Runs, TheAscendingPlaceCountsFromZero) {
  const struct {
    // The text is more than a label: for a result of 123, a name containing "stage" makes the
    // check below expect an untouched output record. Keep that word out of other 123 cases and in
    // those that fail the stage check.
    const char* what;
    std::function<void(World&)> edit;
    u64 want;
    // Zero means the count is not checked. Place 0 costs 154 cycles and each further place 23, so
    // place 3 takes 223.
    u32 cycles;
  } cases[] = {
      {"place 3", [](World&) {}, 3, 154 + 23 * 3},
      {"an equal total ranks below", [](World& w) { w.stage_values = {4000, 0, 0, 0, 0, 0, 0, 0}; }, 4, 0},
      {"smaller than all: place 0", [](World& w) { w.stage_values = {999, 0, 0, 0, 0, 0, 0, 0}; }, 0, 154},
      {"not below any: 123", [](World& w) { w.stage_values = {10000, 0, 0, 0, 0, 0, 0, 0}; }, 123, 228},
      {"a wrapping total", [](World& w) { w.stage_values = {0xFFFFFFFF, 2, 0, 0, 0, 0, 0, 0}; }, 0, 0},
      {"a stage of another run", [](World& w) { w.stage_ids[2] = 0x8124; }, 123, 0},
      {"a stage with other bytes", [](World& w) { w.stage_b[0] = 4; }, 123, 0},
      {"the pair above, in order", [](World& w) { w.asc_a[1] = 2, w.asc_b[1] = 3; }, 123, 0},
      {"the pair above, turned", [](World& w) { w.asc_a[2] = 3, w.asc_b[2] = 2; }, 123, 0},
      {"the pair below does not block", [](World& w) { w.asc_a[5] = 3, w.asc_b[5] = 2; }, 3, 0},
      // Bytes with bit 7 set match only as bytes; an identifier below 0x8000.
      {"high bytes, a low identifier", [](World& w) { high_run(w); }, 3, 0},
      {"high bytes, the pair above turned",
       [](World& w) { high_run(w), w.asc_a[2] = 0xF3, w.asc_b[2] = 0x82; }, 123, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    World w = ascending_world();
    k.edit(w);
    const u32 out = kSp - 0x100;
    harness::reset_run();
    const harness::Setup setup{.init = from_marked(kSp, kGp, [w](EeContext& c) {
                                 w.put();
                                 // The output record starts as 0xEE bytes, so a failed stage check
                                 // can be recognised by all eight being unchanged.
                                 std::memset(ram(kSp - 0x100), 0xEE, 8);
                                 c.gpr[a0].lo = kSp - 0x100;
                               })};
    const harness::Outcome o = harness::checked_run(kPlaceAsc, setup);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.want);
    Tables t{bytes(kObj, kWatch)};
    u32 total;
    EXPECT_EQ(model_place(t, total), k.want);
    // past the stage check the run's record is written: identifier, B, total, A
    if (!(k.want == 123 && (std::string(k.what).find("stage") != std::string::npos))) {
      // Past the stage check all eight records carry the same identifier and pair, so the first
      // one serves as the expected value.
      EXPECT_EQ(rd16(out + 4), w.stage_ids[0]);
      EXPECT_EQ(ram(out + 6)[0], w.stage_a[0]);
      EXPECT_EQ(ram(out + 7)[0], w.stage_b[0]);
      EXPECT_EQ(rd32(out), total);
    } else {
      EXPECT_EQ(rd64(out), 0xEEEEEEEEEEEEEEEEull);
    }
    if (k.cycles) {
      EXPECT_EQ(o.cycles, k.cycles);
    }
  }
}

TEST_F(Runs, EnteringARunMovesThePlacesDownAndNeverHoldsAPairTwice) {
  const struct {
    const char* what;
    std::function<void(World&)> edit;
    // Zero means the count is not checked. In the place 9 case the total of 14000 is not below
    // 9000 at index 8 but is below 0xFFFFFFFF at index 9, so the last record is replaced without
    // any move.
    u32 own;
  } cases[] = {
      {"place 3, the last place goes", [](World&) {}, 321},
      {"place 3, the pair's old place 6 goes", [](World& w) { w.asc_a[6] = 3, w.asc_b[6] = 2; }, 0},
      {"place 3, the pair at place 3 itself", [](World& w) { w.asc_a[3] = 2, w.asc_b[3] = 3; }, 0},
      {"place 9", [](World& w) { w.totals[9] = 0xFFFFFFFF, w.stage_values = {9000, 5000, 0, 0, 0, 0, 0, 0}; }, 0},
      {"blocked above", [](World& w) { w.asc_a[0] = 2, w.asc_b[0] = 3; }, 21},
      {"another run's stage", [](World& w) { w.stage_a[4] = 9; }, 21},
      {"bit-7 bytes, the pair's old place 6 goes",
       [](World& w) { high_run(w), w.asc_a[6] = 0xF3, w.asc_b[6] = 0x82; }, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    World w = ascending_world();
    k.edit(w);
    harness::Setup setup;
    const harness::Outcome o = run_and_compare(
        kEnterAsc, w, [](EeContext&) {}, [](Tables& t) { return model_enter_asc(t, 0xA1, 0xB2); }, &setup);
    if (k.own) {
      EXPECT_EQ(harness::own_cycles(kEnterAsc, kEnterAsc, 0x3CD440, setup).own, k.own);
    }
    // the run's pair holds one place at most
    u32 held = 0;
    for (u32 x = 0; x < 10; ++x) held += pair_is(ram(kAsc + 12 * x + 4)[0], ram(kAsc + 12 * x + 5)[0], 2, 3);
    // Zero is allowed too, because a refused run leaves a table that may not contain the pair.
    EXPECT_LE(held, 1u);
  }
}

// ---- the descending table -----------------------------------------------------------------------------

TEST_F(Runs, TheDescendingPlaceCountsFromOne) {
  const struct {
    const char* what;
    i64 value;
    // The pair is passed as full registers, which lets a case give -1. With -1 and 21 the record
    // holding 11 and 21 does not match, so 650 still gets place 5.
    i64 a, b;
    u64 want;
    u32 cycles;
    std::function<void(World&)> edit = nullptr;
  } cases[] = {
      {"above all", 1001, 2, 3, 1, 14},
      {"equal ranks below", 900, 2, 3, 3, 14 + 23 * 2},
      {"below all", 100, 2, 3, 0, 88},
      {"the pair above, turned", 650, 21, 11, 0, 0},
      {"the pair below", 650, 27, 17, 5, 0},
      {"a negative value", -1, 2, 3, 0, 88},
      {"a byte of -1 matches nothing", 650, -1, 21, 5, 0},
      {"a pair of bit-7 bytes above, turned", 650, 0xE5, 0x95, 0, 0,
       [](World& w) { w.desc_a[2] = 0x95, w.desc_b[2] = 0xE5; }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    World w = ascending_world();
    if (k.edit) k.edit(w);
    harness::reset_run();
    const harness::Outcome o = harness::checked_run(
        kPlaceDesc, {.init = from_marked(kSp, kGp, [&](EeContext& c) {
                       w.put();
                       c.gpr[a0].lo = static_cast<u64>(k.value);
                       c.gpr[a1].lo = static_cast<u64>(k.a);
                       c.gpr[a2].lo = static_cast<u64>(k.b);
                     })});
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.want);
    Tables t{bytes(kObj, kWatch)};
    EXPECT_EQ(model_place_desc(t, k.value, k.a, k.b), k.want);
    if (k.cycles) {
      EXPECT_EQ(o.cycles, k.cycles);
    }
  }
}

// Participant p's two code pairs give A = code(pa, pb) and B = code(pc, pd).
void participant(u32 p, u32 pa, u32 pb, u32 pc, u32 pd) {
  // The records are 0x60 bytes apart, with the second code pair at +0x30. Participant 0xFFFFFFFF
  // wraps to 0x4408E0, one record below the first.
  const u32 r = kParts + 0x60 * p;
  fill(r, 0x60, static_cast<u8>(0x13 + p));
  wr32(r, pa);
  wr32(r + 4, pb);
  wr32(r + 0x30, pc);
  wr32(r + 0x34, pd);
}

TEST_F(Runs, EnteringAValueSortsTheTableWithTheNewEntry) {
  const struct {
    const char* what;
    i64 value;
    std::function<void(World&)> edit;
    u32 own;
    u32 p = 3;                        // the participant
    u32 parts[4] = {1, 2, 3, 4};      // its two pairs
  } cases[] = {
      {"place 3", 750, [](World&) {}, 583},
      {"equal to place 2's value", 800, [](World&) {}, 0},
      {"the pair's old place leaves", 750, [](World& w) { w.desc_a[6] = code_of(1, 2), w.desc_b[6] = code_of(3, 4); },
       0},
      {"the pair's old place turned", 750, [](World& w) { w.desc_a[8] = code_of(3, 4), w.desc_b[8] = code_of(1, 2); },
       0},
      {"blocked by the pair above", 750, [](World& w) { w.desc_a[0] = code_of(1, 2), w.desc_b[0] = code_of(3, 4); },
       47},
      {"below all", 50, [](World&) {}, 47},
      {"values with the sign bit", 0x7FFF, [](World& w) { w.values[4] = 0x9000, w.values[7] = 0xFFFF; }, 0},
      // the record of participant -1 lies 0x60 below the first (LO -0x60, HI all ones)
      {"participant -1", 750, [](World&) {}, 583, 0xFFFFFFFF},
      // codes 0x8A and 0x94: the old place's bytes match them only read unsigned
      {"codes 0x80+ at the pair's old place", 750,
       [](World& w) { w.desc_a[6] = code_of(9, 2), w.desc_b[6] = code_of(10, 4); }, 0, 3, {9, 2, 10, 4}},
      {"codes 0x80+ turned at the pair's old place", 750,
       [](World& w) { w.desc_a[8] = code_of(10, 4), w.desc_b[8] = code_of(9, 2); }, 0, 3, {9, 2, 10, 4}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    World w = ascending_world();
    k.edit(w);
    harness::Setup setup;
    const harness::Outcome o = run_and_compare(
        kEnterDesc, w,
        [&](EeContext& c) {
          participant(k.p, k.parts[0], k.parts[1], k.parts[2], k.parts[3]);
          c.gpr[a0].lo = sx(k.p);
          c.gpr[a1].lo = static_cast<u64>(k.value);
        },
        [&](Tables& t) {
          // The model receives the finished codes, while the routine has to find them itself from
          // the four words in the participant's record.
          return model_enter_desc(t, k.p, k.value, code_of(k.parts[0], k.parts[1]), code_of(k.parts[2], k.parts[3]),
                                  0xA1, 0xB2);
        },
        &setup);
    EXPECT_EQ(o.ctx.lo.lo, sx(0x60u * k.p));  // the participant's multiply
    EXPECT_EQ(o.ctx.hi.lo, static_cast<i32>(k.p) < 0 ? ~u64{0} : 0u);
    if (k.own) {
      EXPECT_EQ(harness::own_cycles(kEnterDesc, kEnterDesc, 0x3CD678, setup).own, k.own);
    }
  }
}

TEST_F(Runs, BothRulesAgreeWithTheModelOnRandomTables) {
  // The seed is fixed, so a failing round can be repeated with the same build.
  std::mt19937 rng(0x3CD298);
  for (u32 round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    World w;
    for (u32 i = 0; i < 10; ++i) {
      // About one total in four has bit 31 set, which catches a signed comparison. The other
      // ranges overlap, so the table is often unsorted and the first larger record decides the
      // place.
      w.totals[i] = rng() % 4 == 0 ? 0x80000000u + rng() % 100 : 500 * (i + 1) + rng() % 700;
      // Pair bytes from 0 to 3 make matches, turned pairs and duplicates frequent, in the table as
      // well as against the run.
      w.asc_a[i] = static_cast<u8>(rng() % 4);
      w.asc_b[i] = static_cast<u8>(rng() % 4);
      w.values[i] = static_cast<u16>(rng() % 3 == 0 ? 0x8000 + rng() % 0x8000 : 2000 - 150 * i + rng() % 300);
      w.desc_a[i] = code_of(rng() % 2, rng() % 3);
      w.desc_b[i] = code_of(2 + rng() % 2, rng() % 3);
    }
    for (u32 i = 0; i < 8; ++i) w.stage_values[i] = rng() % 900;
    w.stage_a.assign(8, static_cast<u8>(rng() % 4));
    w.stage_b.assign(8, static_cast<u8>(rng() % 4));
    // In about one round in eight a single stage's identifier changes from 0x8123 to 0x8122, and
    // the run must be refused whichever stage it is.
    if (rng() % 8 == 0) w.stage_ids[rng() % 8] ^= 1;
    run_and_compare(kEnterAsc, w, [](EeContext&) {}, [](Tables& t) { return model_enter_asc(t, 0xA1, 0xB2); });
    const u32 pa = rng() % 2, pb = rng() % 3, pc = 2 + rng() % 2, pd = rng() % 3;
    // About one value in five is moved down by 0x10000. Its low halfword is unchanged, so a
    // routine that compared just 16 bits would rank it instead of refusing it.
    const i64 value = static_cast<i64>(rng() % 2600) - (rng() % 5 == 0 ? 0x10000 : 0);
    run_and_compare(
        kEnterDesc, w,
        [&](EeContext& c) {
          participant(1, pa, pb, pc, pd);
          c.gpr[a0].lo = 1;
          c.gpr[a1].lo = static_cast<u64>(value);
        },
        [&](Tables& t) { return model_enter_desc(t, 1, value, code_of(pa, pb), code_of(pc, pd), 0xA1, 0xB2); });
  }
}

TEST_F(Runs, TheEntrySweepCoversTheRunRecords) {
  testsupport::StderrCapture quiet;
  using U = kit::UnitInfo<0x3CC000>;
  const std::vector<u32> entries = harness::entries_in<U>({{0x3CCFF8, 0x3CD678}});
  EXPECT_EQ(entries.size() - 1, 35u);
  const harness::Setup setup{.init =
                                 [](EeContext& c) {
                                   zero_registers(c, kSp, kGp);
                                   answers_in_turn::restart();
                                   code_table();
                                   ascending_world().put();
                                   std::memset(ram(0), 0, 0x100);
                                   // the loops' pointers on the tables, their counters at the end
                                   c.gpr[v1].lo = 0x440E20;
                                   c.gpr[a1].lo = 0x440D58;
                                   c.gpr[s5].lo = 0x440000;
                                   c.gpr[s6].lo = 0x440DD0;
                                   c.gpr[s7].lo = kSp + 96;
                                   c.gpr[fp].lo = kSp;
                                   c.gpr[s2].lo = 9;
                                   // the stage index where the count runs, else the record base
                                   const u32 at = harness::sweep_address();
                                   // The store routine uses this register as an index, so there it
                                   // must be small; elsewhere in the sweep it is a base address.
                                   c.gpr[s0].lo = at >= 0x3CD030 && at < 0x3CD0D0 ? 2 : 0x440000;
                                   c.gpr[s4].lo = 0x440D58;
                                   c.gpr[v0].lo = 9;
                                   // saved ra slots return; the descending entry's pairs name slot 0
                                   const bool pairs = at >= 0x3CD440;
                                   for (u32 k = 0; k < 0x170; k += 8) wr64(kSp + k, pairs && k < 0x60 ? 0 : 0x1000);
                                 },
                             .writes = {{kObj, kWatch}, {0, 0x100}, {0x440E18, 8}},
                             .frame = 368};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<U>(entries, setup)));
}

}  // namespace
