// The draw records and lists, the combined scene matrices, the draw pass and
// the draw-list sort of unit 0x3D0000 (with the harness probes); every other
// unit is a recording stub. Fixtures stand for game data: the scene table
// word at 0x520FC0 + 16 i + 8, the draw-mode table at 0x444C60, the caller's
// record blocks and the stubs' answers (0x39C768's halfword, the saved
// setting of 0x342FA0, the f0 of 0x407728 and 0x407640).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "tests/generated/003d0000/unit_3d0000.h"
#include "tests/generated/common/unit_test.h"
#include "tests/generated/common/zeroed_registers.h"

namespace {

using namespace unit_test;
using U = kit::UnitInfo<0x3D0000>;

// Runs the routines of the unit one at a time from a prepared register and memory state, then
// checks what each leaves in guest memory, in registers, in the recorded stub calls and in the
// cycle count. The data forms one chain: adding copies a block into the next pool record and
// appends a key and record address to one of four lists, the draw pass draws the records its two
// lists point at, sorting the second list first, and the reset puts the pool back to defaults.
// Guest memory is shared between runs, so SetUp and each case loop that runs a routine call
// harness::reset_run, and fixtures are laid down again before each run.
constexpr u32 kGp = 0x5FD0F0, kSp = 0x1F0000;
constexpr u32 kScene = 0x3D1040, kPass = 0x3D11D8, kAdd = 0x3D17A0, kReset = 0x3D19E8, kDefaults = 0x3D1A48,
              kSort = 0x3D1F00;
// The regions touch one another: four count words end at 0x1FB6110 where the lists begin, and four
// lists of 0x300 bytes end at 0x1FB6D10 where the sort's work area begins. An index that runs past
// one region therefore lands in the next, which the pattern checks are there to show.
constexpr u32 kPool = 0x1FADC10, kCounts = 0x1FB6100, kLists = 0x1FB6110, kWork = 0x1FB6D10;
constexpr u32 kRecordCount = kGp - 0x61F4;
constexpr u32 kSuppress = 0x39C768, kProduct = 0x34A7D8, kSetSetting = 0x342F98, kGetSetting = 0x342FA0,
              kDrawRecord = 0x341B28, kBuffer = 0x353D68, kEndBuffer = 0x356840, kOpen = 0x3621F8,
              kSin = 0x407728, kCos = 0x407640;
constexpr u32 kModes = 0x444C60, kSceneTable = 0x520FC0;

// A record is 0x160 bytes and the arithmetic wraps at 32 bits, so a count of 0xFFFFFFFE gives the
// address two records, or 0x2C0 bytes, below the pool. The add test relies on this for its
// negative counts.
constexpr u32 record(u32 r) { return kPool + 0x160 * r; }
// An entry is a key word followed by a record address, so 0x300 bytes hold 96 of them. Entry 2 of
// list 3 is at kLists + 0x900 + 0x10.
constexpr u32 entry(u32 t, u32 n) { return kLists + 0x300 * t + 8 * n; }

std::vector<u8> bytes(u32 at, u32 n) { return std::vector<u8>(ram(at), ram(at) + n); }

// Every byte of the draw data distinct from its neighbours.
void fill_draw_data() {
  // Each word is its own address XOR 0xA5000000, so a test can work out the untouched value of a
  // word from the address alone and needs no copy of the old memory.
  for (u32 a = kPool; a < kWork + 0x300; a += 4) wr32(a, 0xA5000000u ^ a);
}

class Draw : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    // Clears the 0x8000 bytes below gp, which hold the record count, the scene words and the
    // sort's four index words. Tests that expect an index word to be still zero depend on this.
    std::memset(ram(kGp - 0x8000), 0, 0x8000);
  }
};

// ---- the entry sweep ---------------------------------------------------------------------------------

TEST_F(Draw, TheEntrySweepEndsFromEveryEntryOfTheFamily) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<U>(
      {{0x3D1040, 0x3D10D0}, {0x3D11D8, 0x3D1468}, {0x3D17A0, 0x3D1920}, {0x3D19E8, 0x3D1A80}, {0x3D1F00, 0x3D2110}});
  // The terms follow the five ranges above in order and add up to 33; the list itself holds one
  // element more than that.
  EXPECT_EQ(mine.size() - 1, 4u + 16u + 3u + 4u + 6u);
  const harness::Setup s{.init =
                             [](EeContext& c) {
                               zero_registers(c, kSp, kGp);
                               c.gpr[a1].lo = 32;         // the record copy's end, one round from a0 = 0
                               c.gpr[a2].lo = 0x1FB0000;  // the record copy's pool base
                               // An entry in the middle of a routine reloads saved registers that
                               // no prologue stored. Filling the whole 0x140-byte frame with
                               // 0x1000 makes such a reload of ra yield the return address the
                               // other tests use.
                               for (u32 k = 0; k < 0x140; k += 8) wr64(kSp + k, 0x1000);
                               // Zero list counts keep the draw pass from walking entries that no
                               // fixture has set up.
                               std::memset(ram(kCounts), 0, 16);
                             },
                         .max_dispatches = 20000,
                         .writes = Spans{{0, 0x2000}, {0x6000, 0x1000}, {kPool, 0x1FB7010 - kPool}, {kGp - 0x6210, 0x30}},
                         .frame = 0x140};
  for (const std::string& f : harness::sweep_entries<U>(mine, s)) ADD_FAILURE() << f;
}

// ---- record defaults and the pool reset --------------------------------------------------------------

TEST_F(Draw, DefaultsStoreTheSixFieldsAndLeaveTheirRegisters) {
  // The permitted span runs from +0x140 to +0x15B without a gap, yet only six of its seven words
  // may change. The word at +0x14C therefore needs its own check, as do the words just outside at
  // +0x13C and +0x15C.
  const u32 rec = record(3);
  const harness::Outcome o = harness::checked_run(
      kDefaults, {.init = from_marked(kSp, kGp, [rec](EeContext& c) {
                    fill_draw_data();
                    c.gpr[a0].lo = rec;
                  }),
                  .writes = {{rec + 0x140, 0x1C}}});
  EXPECT_EQ(rd32(rec + 0x140), 3u);
  EXPECT_EQ(rd32(rec + 0x144), 0u);
  EXPECT_EQ(rd32(rec + 0x148), 0u);  // the store in the return's slot
  EXPECT_EQ(rd32(rec + 0x14C), 0xA5000000u ^ (rec + 0x14C));
  EXPECT_EQ(rd32(rec + 0x150), 0x1FB6010u);
  EXPECT_EQ(rd32(rec + 0x154), 1u);
  EXPECT_EQ(rd32(rec + 0x158), 0x3F800000u);
  EXPECT_EQ(rd32(rec + 0x15C), 0xA5000000u ^ (rec + 0x15C));
  EXPECT_EQ(rd32(rec + 0x13C), 0xA5000000u ^ (rec + 0x13C));
  EXPECT_EQ(o.ctx.fpr[0], 0x3F800000u);
  EXPECT_EQ(o.ctx.gpr[at].lo, 0x3F800000u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0x1FB6010u);
  EXPECT_EQ(o.ctx.gpr[v1].lo, 3u);
  EXPECT_EQ(o.ctx.gpr[a1].lo, 1u);
  // The list names the registers that are exempt from the comparison; the others must still hold
  // the marks they started with.
  EXPECT_TRUE(harness::registers_kept(o.ctx, {at, v0, v1, a0, a1, sp, gp, ra}));
  EXPECT_EQ(o.cycles, 13u);
  EXPECT_EQ(o.stores.size(), 6u);
}

TEST_F(Draw, ResetClearsTheCountAndDefaultsAllNinetySixRecords) {
  const harness::Outcome o = harness::checked_run(
      kReset, {.init = from_marked(kSp, kGp, [](EeContext&) {
                 fill_draw_data();
                 // A count with the sign bit set shows that the reset stores zero whatever was
                 // there. The two neighbouring words catch a store that is too wide or misplaced.
                 wr32(kRecordCount, 0x80000005u);
                 wr32(kRecordCount - 4, 0x11111111u);
                 wr32(kRecordCount + 4, 0x22222222u);
               }),
               .writes = {{kPool, 96 * 0x160}, {kRecordCount, 4}}});
  EXPECT_EQ(rd32(kRecordCount), 0u);
  EXPECT_EQ(rd32(kRecordCount - 4), 0x11111111u);
  EXPECT_EQ(rd32(kRecordCount + 4), 0x22222222u);
  for (u32 r = 0; r < 96; ++r) {
    const u32 a = record(r);
    EXPECT_EQ(rd32(a + 0x140), 3u) << r;
    EXPECT_EQ(rd32(a + 0x144), 0u) << r;
    EXPECT_EQ(rd32(a + 0x148), 0u) << r;
    EXPECT_EQ(rd32(a + 0x150), 0x1FB6010u) << r;
    EXPECT_EQ(rd32(a + 0x154), 1u) << r;
    EXPECT_EQ(rd32(a + 0x158), 0x3F800000u) << r;
    for (const u32 k : {0x0u, 0x13Cu, 0x14Cu, 0x15Cu}) EXPECT_EQ(rd32(a + k), 0xA5000000u ^ (a + k)) << r << " " << k;
  }
  EXPECT_EQ(rd32(kCounts), 0xA5000000u ^ kCounts);  // the lists stay
  // One round costs 19 cycles: the 13 that the defaults routine takes alone, as its own test
  // measures, with 3 before and 3 after. The total is 1842. The defaults routine belongs to the
  // unit under test, so running it 96 times adds nothing to the recorded calls.
  EXPECT_EQ(o.cycles, 12u + 96u * (3u + 13u + 3u) + 6u);
  EXPECT_TRUE(o.calls.empty());
}

// ---- adding a record -----------------------------------------------------------------------------------

constexpr u32 kBlock = 0x600000;  // the caller's block, 8-aligned

void fill_block() {
  // Each word carries its offset twice, so a word copied to the wrong place shows: offset 0x10
  // holds 0x80010011.
  for (u32 k = 0; k < 0x150; k += 4) wr32(kBlock + k, 0x80000000u | (k << 12) | (k + 1));
}

struct AddCase {
  const char* what;
  u64 suppress;     // 0x39C768's v0
  u32 records;      // record count before
  u32 list;         // a3
  u32 in_list;      // the list's count before
  // The record count can move although nothing is added. With a full list it goes from 10 to 11,
  // because the record is counted before the list's limit is tested.
  u32 records_after, in_list_after;
  bool adds;
  u64 cycles;  // 24 to the suppression test and its 2, then 5 a count; 3 to leave at a full count; the restores 12
};

TEST_F(Draw, AddFollowsTheSuppressionAndBothLimits) {
  // Adding: the two counts, the pointers 8, ten copy rounds of 11, the tail 21.
  constexpr u64 kAdds = 24 + 2 + 5 + 5 + 8 + 10 * 11 + 21 + 12;
  // Both limits are 95 although the pool and each list have room for 96, so an add can fill slot
  // 94 but not slot 95. The limits are signed comparisons, which is why a count of -2 passes them
  // and the store goes below the base.
  const AddCase cases[] = {
      {"a plain add", 0, 7, 2, 5, 8, 6, true, kAdds},
      {"record count 94 fills record 94", 0, 94, 3, 0, 95, 1, true, kAdds},
      {"list count 94 fills entry 94", 0, 0, 1, 94, 1, 95, true, kAdds},
      {"record count 95 is full", 0, 95, 0, 3, 95, 3, false, 24 + 2 + 5 + 3 + 12},
      {"a full list uses up a record", 0, 10, 1, 95, 11, 95, false, 24 + 2 + 5 + 5 + 3 + 12},
      {"the halfword suppresses", 1, 7, 2, 5, 7, 5, false, 24 + 2 + 12},
      {"a negative halfword suppresses", sx(0xFFFF8000u), 7, 2, 5, 7, 5, false, 24 + 2 + 12},
      {"a negative record count adds before the pool", 0, 0xFFFFFFFEu, 2, 5, 0xFFFFFFFFu, 6, true, kAdds},
      {"a negative list count adds before the list", 0, 7, 2, 0xFFFFFFFEu, 8, 0xFFFFFFFFu, true, kAdds},
  };
  for (const AddCase& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    harness::script(kSuppress, {.v0 = k.suppress});
    // Computed from the counts before the call, since the old count is the index of the slot to
    // fill. For list 2 with a count of -2 the entry address falls on entry 94 of list 1.
    const u32 rec = record(k.records), ent = entry(k.list, k.in_list);
    const harness::Outcome o = harness::checked_run(
        kAdd, {.init = from_marked(kSp, kGp, [&k](EeContext& c) {
                 fill_draw_data();
                 // The normal fill starts at the pool, but record -2 begins 0x2C0 bytes below it.
                 // These 0x400 bytes give the checks around that record a known pattern as well.
                 if (static_cast<i32>(k.records) < 0)
                   for (u32 a = kPool - 0x400; a < kPool; a += 4) wr32(a, 0xA5000000u ^ a);
                 fill_block();
                 wr32(kRecordCount, k.records);
                 // The other three lists get distinct counts from 0x70 up, so an update to the
                 // wrong list is seen afterwards.
                 for (u32 t = 0; t < 4; ++t) wr32(kCounts + 4 * t, t == k.list ? k.in_list : 0x70 + t);
                 c.gpr[a0].lo = kBlock;
                 // After the copied block, a1 goes to the record's +0x150, a2 to +0x154 and f12 to
                 // +0x158, while f13 becomes the key of the list entry.
                 c.gpr[a1].lo = 0x81234560u;
                 c.gpr[a2].lo = 0x80000007u;
                 c.gpr[a3].lo = k.list;
                 c.fpr[12] = 0xBF400000u;
                 c.fpr[13] = 0x80000001u;  // a key pattern with the sign bit: stored raw
                 c.fpr[20] = 0x3E000014u;  // the caller's f20 and f21, used as key and value inside
                 c.fpr[21] = 0xC1000015u;
               }),
               .writes = {{kRecordCount, 4}, {kCounts + 4 * k.list, 4}, {rec, 0x15C}, {ent, 8}}});
    ASSERT_EQ(call_targets(o), std::vector<u32>{kSuppress});
    EXPECT_EQ(rd32(kRecordCount), k.records_after);
    for (u32 t = 0; t < 4; ++t) EXPECT_EQ(rd32(kCounts + 4 * t), t == k.list ? k.in_list_after : 0x70 + t) << t;
    if (k.adds) {
      EXPECT_EQ(bytes(rec, 0x150), bytes(kBlock, 0x150));
      EXPECT_EQ(rd32(rec + 0x150), 0x81234560u);
      EXPECT_EQ(rd32(rec + 0x154), 0x80000007u);
      EXPECT_EQ(rd32(rec + 0x158), 0xBF400000u);
      EXPECT_EQ(rd32(rec + 0x15C), 0xA5000000u ^ (rec + 0x15C));
      EXPECT_EQ(rd32(ent), 0x80000001u);
      EXPECT_EQ(rd32(ent + 4), rec);
      // Record 0 is left out because the word before it lies below the pool, where no pattern was
      // written. The comparison is unsigned, so the negative count does take this check.
      if (k.records > 0) {  // the records around it stay
        EXPECT_EQ(rd32(rec - 4), 0xA5000000u ^ (rec - 4));
      }
      EXPECT_EQ(rd32(rec + 0x160), 0xA5000000u ^ (rec + 0x160));
      EXPECT_EQ(o.ctx.gpr[v0].lo, rec);
      // The copy's 42 stores are 0x150 bytes in doublewords, four in each of the ten rounds and
      // two in the tail. The sum is 59.
      EXPECT_EQ(o.stores.size(), 10u + 1u + 1u + 42u + 2u + 3u);  // saves, counts, copy, entry, fields
    } else {
      // The permitted spans still cover the record and the entry when nothing is added, so only
      // these checks show that both were left alone.
      EXPECT_EQ(rd32(rec), 0xA5000000u ^ rec);
      EXPECT_EQ(rd32(rec + 0x150), 0xA5000000u ^ (rec + 0x150));
      EXPECT_EQ(rd32(ent), 0xA5000000u ^ ent);
    }
    EXPECT_EQ(rd32(ent - 4), 0xA5000000u ^ (ent - 4));
    EXPECT_EQ(rd32(ent + 8), 0xA5000000u ^ (ent + 8));
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, sp, gp, ra}));
    EXPECT_EQ(o.ctx.fpr[20], 0x3E000014u) << "f20 restored";
    EXPECT_EQ(o.ctx.fpr[21], 0xC1000015u) << "f21 restored";
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// ---- combined matrices and the scene routine -------------------------------------------------------

TEST_F(Draw, SceneMatricesComeBeforeTheSceneRoutine) {
  constexpr u32 kSceneRoutine = kOpen;  // a stub entry standing for the game's scene routine
  for (const u32 routine : {0u, kSceneRoutine}) {
    SCOPED_TRACE(routine);
    harness::reset_run();
    const harness::Outcome o = harness::checked_run(
        kScene, {.init = from_marked(kSp, kGp, [routine](EeContext&) {
                   // The scene number picks a table row: 5 reads the word at 0x520FC0 + 80 + 8.
                   // The other rows hold 0xDEAD0000 + i, so a wrong row would show up as a wrong
                   // call target or as a call where none is due.
                   wr32(kGp - 0x61E4, 5);
                   wr32(kGp - 0x61E8, 0x80456780u);
                   for (u32 i = 0; i < 8; ++i) wr32(kSceneTable + 16 * i + 8, i == 5 ? routine : 0xDEAD0000u + i);
                 })});
    std::vector<u32> want = {kProduct, kProduct};
    if (routine != 0) want.push_back(kSceneRoutine);
    ASSERT_EQ(call_targets(o), want);
    // The two products share their last operand and write 64 bytes apart; the second result ends
    // at 0x1FB6100, just where the list counts begin.
    EXPECT_EQ(o.calls[0].a[0], 0x1FB6080u);
    EXPECT_EQ(o.calls[0].a[1], 0x433480u);
    EXPECT_EQ(o.calls[0].a[2], 0x433400u);
    EXPECT_EQ(o.calls[1].a[0], 0x1FB60C0u);
    EXPECT_EQ(o.calls[1].a[1], 0x433440u);
    EXPECT_EQ(o.calls[1].a[2], 0x433400u);
    if (routine != 0) {
      // The argument word is loaded with sign extension, so 0x80456780 arrives as
      // 0xFFFFFFFF80456780.
      EXPECT_EQ(o.calls[2].a[0], sx(0x80456780u));
    }
    // A zero routine word skips the call and its 3 cycles, giving 32 against 35.
    EXPECT_EQ(o.cycles, 19u + 5u + 3u + (routine != 0 ? 2u + 1u : 0u) + 5u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, sp, gp, ra}));
    EXPECT_EQ(o.stores.size(), 4u);  // the four saves only
  }
}

// At depth 192 the JALR only sets pc: the routine unwinds with the scene
// routine's address, to resume at its return point 0x3D10B4.
TEST_F(Draw, TheSceneRoutinesJalrAtTheDepthLimitUnwinds) {
  constexpr u32 kSceneRoutine = 0x3621F8;
  EeContext& c = ps2::live_context;
  from_marked(kSp, kGp)(c);
  c.gpr[ra].lo = 0x1000;
  wr32(kGp - 0x61E4, 0);
  wr32(kGp - 0x61E8, 0x1234);
  wr32(kSceneTable + 8, kSceneRoutine);
  // The unit's function is called directly here to choose the starting depth: from 191 the scene
  // routine's call would be at 192.
  U::fn(c, kit::entry_number<0x3D0000>(kScene), 191);
  EXPECT_EQ(c.pc, kSceneRoutine);
  EXPECT_EQ(c.gpr[ra].lo, 0x3D10B4u);
  EXPECT_EQ(c.gpr[a0].lo, 0x1234u);
  // The return point is an entry in its own right, so execution can come back into the middle of
  // the routine from the address in ra.
  EXPECT_EQ(kit::entry_number<0x3D0000>(0x3D10B4), 86u);
}

// ---- the sort ------------------------------------------------------------------------------------------

constexpr u32 kArray = 0x620000;

// The console's ordering of a key: exponent 0 is zero whatever else, then
// sign and magnitude.
i64 order(u32 x) {
  // With exponent 0, 0x80400000 counts as 0, while 0x80800000 becomes -0x800000. Exponent 255 gets
  // no special treatment, so 0x7F800000 is simply a large value and there are no unordered keys.
  if ((x & 0x7F800000u) == 0) return 0;
  const i64 m = x & 0x7FFFFFFFu;
  return (x & 0x80000000u) ? -m : m;
}

struct Item {
  u32 key, tag;
};

std::vector<Item> host_sorted(std::vector<Item> v) {
  // The greater-than comparison puts large keys first, and the stable sort leaves equal keys in
  // input order, which is the result the guest's merge must match.
  std::stable_sort(v.begin(), v.end(), [](const Item& a, const Item& b) { return order(a.key) > order(b.key); });
  return v;
}

harness::Outcome sort_run(const std::vector<Item>& items, u32 lo, i32 hi) {
  return harness::checked_run(
      kSort, {.init = from_marked(kSp, kGp, [&items, lo, hi](EeContext& c) {
                // All 100 slots get recognisable filler before the items go in from index lo. The
                // permitted span covers the whole array, so a store outside lo to hi is found only
                // by comparing this filler.
                for (u32 i = 0; i < 100; ++i) {
                  wr32(kArray + 8 * i, 0xEE000000u + i);
                  wr32(kArray + 8 * i + 4, 0xEF000000u + i);
                }
                for (std::size_t i = 0; i < items.size(); ++i) {
                  wr32(kArray + 8 * (lo + i), items[i].key);
                  wr32(kArray + 8 * (lo + i) + 4, items[i].tag);
                }
                std::memset(ram(kWork), 0xCC, 0x300);
                c.gpr[a0].lo = kArray;
                c.gpr[a1].lo = kWork;
                c.gpr[a2].lo = lo;
                // The upper bound is inclusive and signed: n items from index 0 pass n - 1, and an
                // empty list passes -1, sign-extended to 64 bits.
                c.gpr[a3].lo = sx(static_cast<u32>(hi));
              }),
              .writes = {{kArray, 8 * 100}, {kWork, 0x300}, {kGp - 0x6210, 16}}});
}

std::vector<Item> read_items(u32 lo, std::size_t n) {
  std::vector<Item> v;
  for (std::size_t i = 0; i < n; ++i) v.push_back({rd32(kArray + 8 * (lo + i)), rd32(kArray + 8 * (lo + i) + 4)});
  return v;
}

bool same(const std::vector<Item>& a, const std::vector<Item>& b) {
  // Tags are compared along with raw key bits, so swapped ties fail, and so does a zero that
  // changed its sign.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const Item& x, const Item& y) {
           return x.key == y.key && x.tag == y.tag;
         });
}

TEST_F(Draw, SortPutsTheLargestFirstAndKeepsTies) {
  const u32 k5 = 0x40A00000u, k1 = 0x3F800000u, k3 = 0x40400000u;
  const std::vector<Item> in = {{k5, 0x80000000u}, {k1, 0x80000001u}, {k3, 0x80000002u}, {k1, 0x80000003u}};
  // The range 2 to 5 splits into slots 2-3 and 4-5, and each merge copies only its left half to
  // the work area. The top merge takes 5.0 from the left, 3.0 from the right, then the left 1.0
  // because a tie goes left. The left half is then used up and the right 1.0 is already in place.
  const harness::Outcome o = sort_run(in, 2, 5);
  const std::vector<Item> want = {{k5, 0x80000000u}, {k3, 0x80000002u}, {k1, 0x80000001u}, {k1, 0x80000003u}};
  EXPECT_TRUE(same(read_items(2, 4), want));
  EXPECT_EQ(rd32(kArray + 8), 0xEE000001u);  // outside the range
  EXPECT_EQ(rd32(kArray + 8 * 6), 0xEE000006u);
  // The top call's indices, as it left them in guest memory.
  EXPECT_EQ(rd32(kGp - 0x6204), 2u);  // k
  EXPECT_EQ(rd32(kGp - 0x6208), 5u);  // o
  EXPECT_EQ(rd32(kGp - 0x620C), 2u);  // r
  EXPECT_EQ(rd32(kGp - 0x6210), 5u);  // j
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t1, sp, gp, ra}));
  EXPECT_TRUE(o.calls.empty());
  // Each half: entry 14, mid 7, two leaves of 23, 5 + 4 between, one copy 20,
  // 8 + 3 to the merge, one left take 27, return 9 (143). The top: 14 + 7 +
  // 143 + 5 + 143 + 4, two copies 37, 8 + 3, a left take 25, a right take 24,
  // the last left take with the return 36.
  EXPECT_EQ(o.cycles, 14u + 7u + 143u + 5u + 143u + 4u + 37u + 8u + 3u + 25u + 24u + 36u);
}

TEST_F(Draw, SortComparesInTheConsolesOrdering) {
  // -0.0, +0.0, a denormal and a negative denormal are all equal: input order
  // stays; a tiny normal beats them and a negative normal loses.
  const std::vector<Item> in = {{0x80000000u, 1}, {0x00000000u, 2}, {0x007FFFFFu, 3}, {0x00800000u, 4},
                                {0x80400000u, 5}, {0x80800000u, 6}, {0x7F800000u, 7}, {0xFFFFFFFFu, 8}};
  // IEEE rules would make 0xFFFFFFFF a NaN and leave it unordered. Here it is the negative key of
  // greatest magnitude and must come last.
  sort_run(in, 0, 7);
  const std::vector<Item> want = {{0x7F800000u, 7}, {0x00800000u, 4}, {0x80000000u, 1}, {0x00000000u, 2},
                                  {0x007FFFFFu, 3}, {0x80400000u, 5}, {0x80800000u, 6}, {0xFFFFFFFFu, 8}};
  EXPECT_TRUE(same(read_items(0, 8), want));
  // Checks the host's ordering against the same hand-written result, since the random test has
  // nothing else to compare with.
  EXPECT_TRUE(same(host_sorted(in), want));
}

TEST_F(Draw, ListsOfNoneAndOneAreLeftAlone) {
  // The bounds stand for an empty list, a single item and an extreme negative value, which must
  // also end at once under the signed comparison.
  for (const i32 hi : {-1, 0, -0x7FFFFFFF}) {
    SCOPED_TRACE(hi);
    harness::reset_run();
    const harness::Outcome o = sort_run({{0x40000000u, 9}}, 0, hi);
    EXPECT_EQ(rd32(kArray), 0x40000000u);
    EXPECT_EQ(rd32(kArray + 4), 9u);
    EXPECT_EQ(o.cycles, 14u + 9u);
    // The index word keeps the zero from SetUp, so the early return comes before the indices are
    // written.
    EXPECT_EQ(rd32(kGp - 0x6204), 0u);
    EXPECT_EQ(o.stores.size(), 7u);  // the saves only
  }
}

TEST_F(Draw, SortAgreesWithAHostStableSortOverRandomTables) {
  // The fixed seed makes the tables the same on each run. The largest size, 96, is the number of
  // entries a list has room for.
  std::mt19937 rng(0x3D1F00);
  for (const u32 n : {2u, 3u, 5u, 17u, 64u, 96u, 96u, 96u}) {
    SCOPED_TRACE(n);
    harness::reset_run();
    std::vector<Item> in;
    for (u32 i = 0; i < n; ++i) {
      u32 key = rng();
      switch (rng() % 4) {
        case 0: key &= 0x807FFFFFu; break;                       // exponent 0
        // The step of 0x800000 raises the exponent by one, so the keys are 1.0, 2.0, 4.0 or 8.0
        // and larger tables are full of ties. The index in the tag then shows whether their order
        // was kept.
        case 1: key = 0x3F800000u + (rng() % 4) * 0x800000u; break;  // few values: ties
        default: break;
      }
      in.push_back({key, 0x80000000u | i});
    }
    sort_run(in, 0, static_cast<i32>(n) - 1);
    EXPECT_TRUE(same(read_items(0, n), host_sorted(in)));
    EXPECT_EQ(rd32(kArray + 8 * n), 0xEE000000u + n);
  }
}

// ---- the draw pass ---------------------------------------------------------------------------------------

constexpr u32 kSaved = 0x3F400000u;  // the setting 0x342FA0 answers

// Records r with +0x140 = mode index, +0x150 object, +0x158 setting.
void place_record(u32 r, u32 mode_index) {
  const u32 a = record(r);
  wr32(a + 0x140, mode_index);
  // The top bit is set so that the sign extension of the loaded object word can be seen in the
  // draw call's argument.
  wr32(a + 0x150, 0x80A00000u + r);
  wr32(a + 0x158, 0x40000000u + (r << 16));
}

void place_entry(u32 t, u32 n, u32 key, u32 r) {
  wr32(entry(t, n), key);
  wr32(entry(t, n) + 4, record(r));
}

void script_pass() {
  harness::script(kGetSetting, {.f0 = kSaved});
  harness::script(kSin, {.f0 = 0x11111111u});
  harness::script(kCos, {.f0 = 0x22222222u});
}

TEST_F(Draw, PassZeroDrawsListZeroInOrderAndKeepsTheRecordCount) {
  script_pass();
  const harness::Outcome o = harness::checked_run(
      kPass, {.init = from_marked(kSp, kGp, [](EeContext& c) {
                fill_draw_data();
                // Index 2 maps to mode 3 and the other indices to words with the top bit set, so
                // passing the record's index on in place of the table's word would be noticed.
                for (u32 i = 0; i < 4; ++i) wr32(kModes + 4 * i, i == 2 ? 3u : 0x80000000u + i);
                place_record(4, 2);
                place_record(9, 1);
                place_record(2, 0);
                // The keys 1.0, 4.0, 2.0 are deliberately out of order: sorting would draw records
                // 9, 2, 4, whereas the expected order is the stored one, 4, 9, 2.
                place_entry(0, 0, 0x3F800000u, 4);
                place_entry(0, 1, 0x40800000u, 9);
                place_entry(0, 2, 0x40000000u, 2);
                wr32(kCounts + 0, 3);
                wr32(kCounts + 4, 0);
                wr32(kCounts + 8, 7);
                wr32(kCounts + 12, 8);
                wr32(kRecordCount, 12);
                c.gpr[a0].lo = 0;
              }),
              .writes = {{kCounts, 8}, {kRecordCount, 4}, {kGp - 0x6210, 16}}});
  const u32 frame = kSp - 0x140;
  const std::vector<u32> want = {kBuffer, kSin, kCos, kOpen, kEndBuffer, kGetSetting, kSetSetting, kDrawRecord,
                                 kSetSetting, kDrawRecord, kSetSetting, kDrawRecord, kSetSetting};
  ASSERT_EQ(call_targets(o), want);
  EXPECT_EQ(o.calls[0].a[0], frame);
  EXPECT_EQ(o.calls[1].f12, 0u);
  EXPECT_EQ(o.calls[2].f12, 0u);
  EXPECT_EQ(o.calls[3].a[0], 3u);
  const u32 order_of[3] = {4, 9, 2};
  for (u32 i = 0; i < 3; ++i) {
    const u32 rec = record(order_of[i]);
    // The first six calls are set-up, then each record takes a pair, its setting and its draw.
    // Record i is at 6 + 2i and 7 + 2i, which leaves call 12 to put the saved setting back.
    const harness::StubCall& set = o.calls[6 + 2 * i];
    const harness::StubCall& draw = o.calls[7 + 2 * i];
    EXPECT_EQ(set.f12, rd32(rec + 0x158)) << i;
    EXPECT_EQ(draw.a[0], sx(0x80A00000u + order_of[i])) << i;
    EXPECT_EQ(draw.a[1], rec) << i;
    const bool own = order_of[i] == 4;  // mode index 2 -> draw mode 3
    // Draw mode 3 gets the matrix inside the record at +0xC0; the other two records share the one
    // built in the pass's stack frame.
    EXPECT_EQ(draw.a[2], own ? rec + 0xC0 : frame) << i;
    EXPECT_EQ(draw.a[3], own ? 3u : sx(0x80000000u + rd32(rec + 0x140))) << i;
  }
  EXPECT_EQ(o.calls[12].f12, kSaved);
  EXPECT_EQ(rd32(kCounts + 0), 0u);
  EXPECT_EQ(rd32(kCounts + 4), 0u);
  EXPECT_EQ(rd32(kCounts + 8), 7u);
  EXPECT_EQ(rd32(kCounts + 12), 8u);
  // Lists 2 and 3 still point into the pool after this pass. Clearing the count here would let the
  // next add overwrite record 0 while an entry may still refer to it.
  EXPECT_EQ(rd32(kRecordCount), 12u);
  // The frame is read after the return, when it lies below the restored sp but still holds the
  // stubs' two answers.
  EXPECT_EQ(rd32(frame + 0x0C), 0x11111111u);
  EXPECT_EQ(rd32(frame + 0x1C), 0x22222222u);
  EXPECT_EQ(rd32(entry(0, 0) + 4), record(4));  // list 0 is not sorted
  // Set-up 61, list 0 with two records of one path and one of the other 101,
  // the empty list 1 through the sort's early return 56, the end 33.
  EXPECT_EQ(o.cycles, 61u + 101u + 56u + 33u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, sp, gp, ra}));
}

TEST_F(Draw, OtherPassesSortListThreeAndClearTheRecordCount) {
  script_pass();
  const harness::Outcome o = harness::checked_run(
      kPass, {.init = from_marked(kSp, kGp, [](EeContext& c) {
                fill_draw_data();
                for (u32 i = 0; i < 4; ++i) wr32(kModes + 4 * i, 0x10 + i);
                for (u32 r = 0; r < 6; ++r) place_record(r, r % 4);
                place_entry(2, 0, 0x3F800000u, 5);
                place_entry(3, 0, 0x3F800000u, 0);
                place_entry(3, 1, 0x40800000u, 1);
                place_entry(3, 2, 0x80000000u, 2);
                place_entry(3, 3, 0x40800000u, 3);
                // Lists 0 and 1 have counts but no valid entries, so this pass must neither draw
                // them nor clear them.
                wr32(kCounts + 0, 0x41);
                wr32(kCounts + 4, 0x42);
                wr32(kCounts + 8, 1);
                wr32(kCounts + 12, 4);
                wr32(kRecordCount, 6);
                // The pass number is only tested against zero, so this negative value selects
                // lists 2 and 3 just as 2 does in the next test.
                c.gpr[a0].lo = sx(0x80000000u);
              }),
              .writes = {{kCounts + 8, 8}, {kRecordCount, 4}, {entry(3, 0), 32}, {kWork, 16}, {kGp - 0x6210, 16}}});
  std::vector<u32> drawn;
  for (const harness::StubCall& k : o.calls)
    if (k.target == kDrawRecord) drawn.push_back(static_cast<u32>(k.a[1]));
  // List 2 comes first with record 5. In list 3 the two keys of 4.0 keep their order as records 1
  // and 3, then come 1.0 and the negative zero.
  EXPECT_EQ(drawn, (std::vector<u32>{record(5), record(1), record(3), record(0), record(2)}));
  EXPECT_EQ(call_targets(o).back(), kSetSetting);
  EXPECT_EQ(o.calls.back().f12, kSaved);
  EXPECT_EQ(rd32(kRecordCount), 0u);
  EXPECT_EQ(rd32(kCounts + 0), 0x41u);
  EXPECT_EQ(rd32(kCounts + 4), 0x42u);
  EXPECT_EQ(rd32(kCounts + 8), 0u);
  EXPECT_EQ(rd32(kCounts + 12), 0u);
}

TEST_F(Draw, AnEmptyPassSkipsTheOpenCallAndClearsNothingElse) {
  script_pass();
  const harness::Outcome o = harness::checked_run(
      kPass, {.init = from_marked(kSp, kGp, [](EeContext& c) {
                fill_draw_data();
                for (u32 t = 0; t < 4; ++t) wr32(kCounts + 4 * t, t < 2 ? 5 : 0);
                wr32(kRecordCount, 9);
                c.gpr[a0].lo = 2;
              }),
              .writes = {{kCounts + 8, 8}, {kRecordCount, 4}, {kGp - 0x6210, 16}}});
  // The setting is still read and written back although no record changed it; only the open call
  // and the draws depend on there being entries.
  EXPECT_EQ(call_targets(o), (std::vector<u32>{kBuffer, kSin, kCos, kEndBuffer, kGetSetting, kSetSetting}));
  EXPECT_EQ(rd32(kRecordCount), 0u);  // a non-zero pass clears it even with nothing drawn
  EXPECT_EQ(rd32(kCounts), 5u);
}

}  // namespace
