// The catalog's one-time fix-up, its event pass and the per-object views of
// unit 0x368000 (with the harness probes); the two base-address routines of
// unit 0x3B8000 are recording stubs with scripted results. The catalog, the
// data directory, the event lists, the GuardedEntry runs and the index sets
// are game data: the tests build them as fixtures at their real addresses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "generated/units/common/object_records.h"
#include "runtime/watch.h"
#include "tests/generated/common/object_unit_checks.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace object_records;
using L = kit::UnitInfo<0x368000>;

// The fix-up runs kEvents on each record that has an event list, and kTwoViews runs kView's body
// once for each of two objects. These inner runs stay inside the unit, so they never show up in an
// outcome's list of calls.
constexpr u32 kFixup = 0x368000, kTwoViews = 0x368140, kView = 0x368168, kSlotArray = 0x368200,
              kElement = 0x368218, kRecordAddress = 0x368248, kSetElement = 0x368260, kClamp = 0x368288,
              kMember = 0x3682A8, kEvents = 0x3682F8;
constexpr u32 kSecondArea = 0x3B8760, kDirectoryCall = 0x3B8770;
constexpr u32 kArea = 0x1859080;  // what the first base routine answers
constexpr u32 kDir = 0x1700000;   // the data directory's address, the second's answer
// The fix-up finds its flag through gp at a negative offset, here 0x6F8D94. A run that does not
// set gp to kGp first would test some other word.
constexpr u32 kGp = 0x700000, kFlag = kGp - 0x726C;
// The fix-up is entered with its frame already open, so its runs start at kFrameSp = 0x1EFF60 and
// must end with sp back at kSp.
constexpr u32 kSp = 0x1F0000, kFrame = 0xA0, kFrameSp = kSp - kFrame;
constexpr u32 kMinus1 = 0xFFFFFFFFu;

u32 rec(u32 n) { return catalog::record(n); }

// The writes argument lists the spans the routine may store to, and an empty list says it stores
// nothing. Routines entered at their start keep the default sp. Fix-up runs pass kFrame and
// kFrameSp instead, because part of the prologue has already happened.
harness::Outcome run_at(u32 start, std::function<void(EeContext&)> init, Spans writes, u32 frame = 0,
                        u32 sp_at = kSp) {
  harness::Setup s{.init = from_marked(sp_at, init), .writes = std::move(writes), .frame = frame};
  return harness::checked_run(start, s);
}

// ---- the fix-up ---------------------------------------------------------------------------

// The directory: entry k's first word an offset; bit 26 picks the second area.
struct DirEntry {
  u32 offset;
  u8 first;  // the data block's first byte, placed there
};
// Entries are 8 bytes apart, so offset 0x10 lands on entry 2, whose word is 0x040F0F00. Its lowest
// byte is 0, which is why the first row expects 0 as the block's first byte. Reordering the rows
// or changing entry 2 changes that expectation.
constexpr DirEntry kDirectory[] = {
    {0x10, 0},           // s2 + 0x10: the directory's own third entry, read as data
    {0x4000010, 0x5A},   // 0x1859090
    {0x40F0F00, 0x33},   // bit 26 with others: 0x1859080 + 0xF0F00
    {0x200, 0x77},       // s2 + 0x200
};

// Events at their table indexes, GuardedEntry runs at theirs.
struct Event {
  u16 key;
  u8 parameter, kind;
};
// The index counts 4-byte events from the start of the event table. Each list also takes one slot
// for its ending key, so the list at 8 fills slots 8 to 12. A longer list must not reach the next
// index.
struct Fixture {
  u32 index;
  std::vector<Event> events;  // ended by a key of 0, written after them
};
const Fixture kEventLists[] = {
    {0, {}},                                                    // first key 0
    {8, {{5, 9, 7}, {6, 0, 0xC}, {7, 3, 0xC}, {8, 5, 0xC}}},    // another kind, parameter 0, then 3 and 5
    {20, {{1, 3, 0xC}, {2, 5, 0xC}}},                           // 3 and 5 on a run of one
    {30, {{1, 3, 0xC}}},                                        // 0xFFFE + 3
};
struct Guarded {
  u32 index;
  u16 code, value;
};
// A run goes from its index up to and including the entry with code 0xFFFF. The entries at 99 and
// 103 border the run 100 to 102, so a walk that starts early or goes past the end changes one of
// them.
const Guarded kRuns[] = {
    {100, 1, 0x0010}, {101, 2, 0x1234}, {102, 0xFFFF, 0x4444},  // G0, G1, G2 ending the run
    {200, 0xFFFF, 0x0100},                                      // G0 alone
    {300, 0xFFFF, 0xFFFE},
    {99, 7, 0x9999}, {103, 8, 0x8888},                          // around the runs: untouched
};

// The stored form of one record.
struct Stored {
  // These are indexes, not addresses; the fix-up turns all but guarded into addresses in place. In
  // events and halfwords the full word 0xFFFFFFFF means none and becomes 0.
  u32 dir, transitions, guarded;
  u32 events, halfwords;
};
// Only records 1, 2 and 3 have events that change anything, and each names its own run, so every
// run is adjusted by exactly one record and the expected sums stay simple. The last record, 7350,
// has the halfword index 0xFFFF, which must be taken as an ordinary index and not as -1.
Stored stored(u32 n) {
  switch (n) {
    case 0: return {1, 0, 0, 0, 0};  // 0 as an index: the tables' bases
    case 1: return {0, 7, 100, 8, 5};
    case 2: return {3, 0x1234, 200, 20, kMinus1};
    case 3: return {2, 1, 300, 30, 0x10};
    case 7350: return {1, 0x1CB6, 0, kMinus1, 0xFFFF};
    default: return {3, n, 0, kMinus1, kMinus1};
  }
}

// The fix-up rewrites records in place, so a run needs the stored form put back before it starts.
// The first test therefore calls this twice: once so that pass_cycles can read the directory and
// lists, and once inside the run's init.
void build_catalog() {
  for (u32 i = 0; i < std::size(kDirectory); ++i) wr32(kDir + 8 * i, kDirectory[i].offset);
  for (const DirEntry& d : kDirectory) {
    const u32 block = (d.offset & 0x4000000) ? kArea + d.offset - 0x4000000 : kDir + d.offset;
    // The block at offset 0x10 is part of the directory itself, so its first byte comes from entry
    // 2 and must not be placed separately.
    if (d.offset != 0x10) ram(block)[0] = d.first;
  }
  for (u32 n = 0; n < catalog::kCount; ++n) {
    const Stored s = stored(n);
    // The 0xEE fill marks the bytes that the five stores below do not set. The test later reads
    // the mark back to show that the fix-up left those fields alone.
    std::memset(ram(rec(n)), 0xEE, catalog::kSize);
    wr32(rec(n) + catalog::kData, s.dir);
    wr32(rec(n) + catalog::kTransitions, s.transitions);
    wr16(rec(n) + catalog::kGuarded, s.guarded);
    wr32(rec(n) + catalog::kHalfwords, s.halfwords);
    wr32(rec(n) + catalog::kEvents, s.events);
  }
  for (const Fixture& f : kEventLists) {
    u32 at = kEventTable + event::kSize * f.index;
    for (const Event& e : f.events) {
      wr16(at + event::kKey, e.key);
      ram(at)[event::kParameter] = e.parameter;
      ram(at)[event::kKind] = e.kind;
      at += event::kSize;
    }
    // The upper bytes give this end entry parameter 0x0C and kind 0x0C, the kind that adds to a
    // run. A pass that looked at the kind before checking the key would add 12 and fail the value
    // checks.
    wr32(at, 0x0C0C0000u);  // key 0 ends the list, whatever follows
  }
  for (const Guarded& g : kRuns) {
    wr16(guarded::entry(g.index) + guarded::kCode, g.code);
    wr16(guarded::entry(g.index) + guarded::kValue, g.value);
  }
  wr32(kFlag, 0);
}

// The block a directory index names, as the description states it.
u32 block_of(u32 k) {
  // The directory is read back from guest memory, so it must be in place before this is called.
  // For entry 2, 0x40F0F00 loses only bit 26 and gives 0x1859080 + 0xF0F00; the other high bits
  // stay in the offset.
  const u32 off = rd32(kDir + 8 * k);
  return (off & 0x4000000) ? off + kArea - 0x4000000 : off + kDir;
}

// The run spans cover 100 to 102, 200 and 300 but not the neighbours 99 and 103. The directory and
// the event lists are left out as well, since the pass only reads them.
Spans fixup_writes() {
  return {{catalog::kTable, catalog::kCount * catalog::kSize},
          {guarded::entry(100), 3 * guarded::kSize},
          {guarded::entry(200), guarded::kSize},
          {guarded::entry(300), guarded::kSize},
          {kFlag, 4}};
}

// The frame that 0x367FF0's first four instructions leave.
constexpr u64 kSavedS5 = 0x5555000055550005ull, kSavedS2 = 0x2222000022220002ull;
constexpr u64 kHighS0 = 0xA0A0A0A0A0A0A0A0ull, kHighFp = 0xF0F0F0F0F0F0F0F0ull;
// The unit starts 16 bytes after 0x367FF0, so the four instructions that open the frame have
// already run. The saved s5, s2 and return address must therefore be in the frame at 0x50, 0x20
// and 0x90. The upper halves of s0 and fp are set in the registers, to show later that all 128
// bits come back.
void open_frame(EeContext& c) {
  c.gpr[sp].lo = kFrameSp;
  c.gpr[gp].lo = kGp;
  wr64(kFrameSp + 0x50, kSavedS5);
  wr64(kFrameSp + 0x58, 0x55);
  wr64(kFrameSp + 0x20, kSavedS2);
  wr64(kFrameSp + 0x28, 0x22);
  wr64(kFrameSp + 0x90, 0x1000);
  c.gpr[s0].hi = kHighS0;
  c.gpr[fp].hi = kHighFp;
  // The fix-up asks for both bases on every call, even when the flag is already set, so every
  // fix-up run needs both answers scripted.
  harness::script(kSecondArea, {kArea, 0, {}});
  harness::script(kDirectoryCall, {kDir, 0, {}});
}

// Cycles of the event pass on one record, from the placed layout.
u64 event_pass_cycles(u32 list, u32 run) {
  // The list is an address but the run is an index. Two events of kind 0xC on a run with codes 1,
  // 2, 0xFFFF give end = 2, so each costs 8 + 7 + 2 + 10 + 2 = 29 and the pass takes 12 + 58 = 70
  // cycles.
  if (rd16(list) == 0) return 6;
  u32 end = 0;  // k: the run's entries before the one that ends it
  while (rd16(guarded::entry(run + end)) != guarded::kEnd) ++end;
  u64 n = 10 + 2;
  for (u32 at = list; rd16(at) != 0; at += 4) {
    n += 5 + 3;
    // A parameter of 0 still pays for the whole walk, since only the kind is tested. The check on
    // end keeps the unsigned end - 1 from wrapping when the run has a single entry.
    if (ram(at)[event::kKind] == event::kGuardedKind) n += 7 + (end > 0 ? 2 + 5 * end + 2 * (end - 1) : 0);
  }
  return n;
}

// Cycles of the whole pass over the stored catalog, from the placed layout.
u64 pass_cycles() {
  // A plain record costs 29 + 3 = 32 cycles. Record 0 costs 45: 29, plus 2 for bit 26 in its
  // directory word, plus 8 for calling the event pass, plus 6 for its empty list.
  u64 n = 22 + 14;
  for (u32 i = 0; i < catalog::kCount; ++i) {
    const Stored s = stored(i);
    n += 8 + ((rd32(kDir + 8 * s.dir) & 0x4000000) ? 2 : 0) + 11 + 10;
    n += s.events == kMinus1 ? 3 : 8 + event_pass_cycles(kEventTable + 4 * s.events, s.guarded);
  }
  return n;
}

class Catalog : public UnitTest<0x368000, 0x3B8000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
};

TEST_F(Catalog, FixUpAddressesEveryRecordOnceAndAddsTheGuardedParameters) {
  build_catalog();
  // The count is taken before the run but would be the same after it: it depends on the directory,
  // the event lists and the run codes, none of which the fix-up changes.
  const u64 cycles = pass_cycles();
  const harness::Outcome o = run_at(
      kFixup,
      [](EeContext& c) {
        build_catalog();
        open_frame(c);
      },
      fixup_writes(), kFrame, kFrameSp);
  for (u32 n = 0; n < catalog::kCount; ++n) {
    SCOPED_TRACE(testing::Message() << "record " << n);
    const Stored s = stored(n);
    const u32 block = block_of(s.dir);
    // Assertions that stop the test are used inside this loop, so one wrong base gives one failure
    // and not one for every record.
    ASSERT_EQ(rd32(rec(n) + catalog::kData), block);
    ASSERT_EQ(ram(rec(n))[catalog::kFirstByte], ram(block)[0]);
    ASSERT_EQ(rd32(rec(n) + catalog::kTransitions), kTransitionTable + kTransitionSize * s.transitions);
    ASSERT_EQ(rd32(rec(n) + catalog::kEvents), s.events == kMinus1 ? 0 : kEventTable + 4 * s.events);
    ASSERT_EQ(rd32(rec(n) + catalog::kHalfwords), s.halfwords == kMinus1 ? 0 : kHalfwordTable + 2 * s.halfwords);
    // Nothing else of the record.
    for (const u32 off : {0x04u, 0x08u, 0x10u, 0x24u, 0x28u, 0x2Cu, 0x30u})
      ASSERT_EQ(rd32(rec(n) + off), 0xEEEEEEEEu) << std::hex << off;
    // The guarded field stays an index after the fix-up, unlike the fields around it; the event
    // pass turns it into an address each time it runs.
    ASSERT_EQ(rd16(rec(n) + catalog::kGuarded), s.guarded & 0xFFFF);
    ASSERT_EQ(rd16(rec(n) + 0x16), 0xEEEEu);
    ASSERT_EQ(rd16(rec(n) + 0x1A) >> 8, 0xEEu);
  }
  // The stated edges.
  EXPECT_EQ(rd32(rec(0)), 0x1859090u);
  EXPECT_EQ(rd32(rec(1)), kDir + 0x10);
  EXPECT_EQ(rd32(rec(3)), kArea + 0xF0F00);
  EXPECT_EQ(ram(rec(0))[0x18], 0x5A);
  EXPECT_EQ(rd32(rec(0) + 0x20), kEventTable);
  EXPECT_EQ(rd32(rec(0) + 0x1C), kHalfwordTable);
  EXPECT_EQ(rd32(rec(7350) + 0x1C), kHalfwordTable + 0x1FFFE);
  // 3 + 5 on G0, G1, G2: 16 and 8, G2 alone; on G0 alone 8; 0xFFFE + 3 wraps.
  const struct {
    u32 index;
    // G0 receives each parameter once on its own and once more if it is not the entry that ends
    // the run. So 0x0010 gains 2 * 8 and becomes 0x0020, 0x1234 gains 8, and 0x0100 in the run of
    // one gains 8 only once. 0xFFFE + 3 is cut to 16 bits, giving 1.
    u16 value;
  } runs[] = {{100, 0x0020}, {101, 0x123C}, {102, 0x4444}, {200, 0x0108}, {300, 0x0001}, {99, 0x9999}, {103, 0x8888}};
  for (const auto& r : runs) EXPECT_EQ(rd16(guarded::entry(r.index) + 2), r.value) << r.index;
  for (const Guarded& g : kRuns) EXPECT_EQ(rd16(guarded::entry(g.index)), g.code);
  EXPECT_EQ(rd32(kFlag), 1u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  // Both base routines, then nothing but the event passes of this unit.
  ASSERT_EQ(o.calls.size(), 2u);
  EXPECT_EQ(o.calls[0].target, kSecondArea);
  EXPECT_EQ(o.calls[1].target, kDirectoryCall);
  // Every saved register back, all 128 bits; s5 and s2 from the frame.
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.ctx.gpr[s5].lo, kSavedS5);
  EXPECT_EQ(o.ctx.gpr[s5].hi, 0x55u);
  EXPECT_EQ(o.ctx.gpr[s2].lo, kSavedS2);
  EXPECT_EQ(o.ctx.gpr[s0].hi, kHighS0);
  EXPECT_EQ(o.ctx.gpr[fp].hi, kHighFp);
  EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
  // The list names the registers that may differ from their values at entry. s2 and s5 belong in
  // it because they are reloaded from the frame, whose values are not the ones the registers held
  // when the run began.
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, s2, s5, gp, sp, ra}));
  EXPECT_EQ(o.cycles, cycles);
}

TEST_F(Catalog, FixUpStoresEachRecordsFieldsInTheStatedOrder) {
  build_catalog();
  // The fixture is placed before the watch goes on and open_frame writes only to the frame, so the
  // logged writes to record 1 come from the routine. Record 1 suits this because it has both an
  // event list and a halfword index.
  ps2::watch.enabled = 1;
  ps2::watch.lower = rec(1);
  ps2::watch.upper = rec(1) + catalog::kSize;
  std::vector<u32> order;
  {
    testsupport::StderrCapture cap;
    harness::Setup s{.init = open_frame,
                     .writes = fixup_writes(),
                     .frame = kFrame};
    harness::run(kFixup, harness::Mode::plain, s);
    for (const std::string& l : cap.lines()) {
      unsigned addr = 0;
      // Lines of any other form are skipped, and subtracting the record's address leaves the field
      // offset.
      if (std::sscanf(l.c_str(), "[watch] write %x", &addr) == 1) order.push_back(addr - rec(1));
    }
  }
  // The watch is global state, so it is switched off before the check; left on, it would go on
  // logging in later tests.
  ps2::watch.enabled = 0;
  EXPECT_EQ(order, (std::vector<u32>{0x00, 0x18, 0x0C, 0x20, 0x1C}));
}

TEST_F(Catalog, ASecondCallOnlyFetchesTheBasesAndAnswersTheFlag) {
  build_catalog();
  // The snapshot holds the stored form, in which a repeated pass would change every record, so an
  // equal table proves that the pass was skipped.
  const std::vector<u8> table(ram(rec(0)), ram(rec(0)) + catalog::kCount * catalog::kSize);
  // Any nonzero flag counts as done and is returned as read, sign-extended: 0x80000000 comes back
  // as 0xFFFFFFFF80000000. The empty write list also shows that the flag is not stored again.
  for (const u32 flag : {1u, 7u, 0x80000000u}) {
    SCOPED_TRACE(flag);
    const harness::Outcome o = run_at(
        kFixup,
        [flag](EeContext& c) {
          open_frame(c);
          wr32(kFlag, flag);
        },
        {}, kFrame, kFrameSp);
    EXPECT_TRUE(std::equal(table.begin(), table.end(), ram(rec(0))));
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(flag));
    ASSERT_EQ(o.calls.size(), 2u);
    EXPECT_EQ(o.calls[0].target, kSecondArea);
    EXPECT_EQ(o.calls[1].target, kDirectoryCall);
    EXPECT_EQ(o.ctx.gpr[s5].lo, kSavedS5);
    EXPECT_EQ(o.ctx.gpr[s2].lo, kSavedS2);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, s2, s5, gp, sp, ra}));
    EXPECT_EQ(o.cycles, 26u);
  }
}

// The event pass on its own: a record whose event list has already been addressed.
TEST_F(Catalog, EventPassAddsEachGuardedParameterAlongTheRun) {
  // Entry i of a run starts at 0x100 + i, so each change can be traced to its entry. With
  // parameter 1 on a run of six, G0 gains 2, the next four gain 1 each and the last keeps 0x105.
  // Kinds 0x0B and 0x0D lie on either side of the one that counts. A key of 0xFFFF does not end an
  // event list; only 0 does.
  const struct {
    const char* what;
    std::vector<Event> events;
    std::vector<u16> run;  // codes; the last one 0xFFFF
    std::vector<u16> want;
  } cases[] = {
      {"empty list", {}, {1, 0xFFFF}, {0x100, 0x101}},
      {"other kinds and parameter 0", {{1, 9, 0x0B}, {2, 9, 0x0D}, {3, 0, 0xC}}, {1, 0xFFFF}, {0x100, 0x101}},
      {"3 and 5 on G0-G2", {{1, 3, 0xC}, {2, 5, 0xC}}, {1, 2, 0xFFFF}, {0x110, 0x109, 0x102}},
      {"3 and 5 on G0 alone", {{1, 3, 0xC}, {2, 5, 0xC}}, {0xFFFF}, {0x108}},
      {"a long run", {{9, 1, 0xC}}, {1, 2, 3, 4, 5, 0xFFFF}, {0x102, 0x102, 0x103, 0x104, 0x105, 0x105}},
      {"0xFFFF as a key", {{0xFFFF, 2, 0xC}}, {1, 0xFFFF}, {0x104, 0x101}},
  };
  constexpr u32 kRecord = 0x531EA0 + 0x34 * 40, kList = kEventTable + 4 * 64, kRun = 500;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    auto init = [&k](EeContext& c) {
      u32 at = kList;
      for (const Event& e : k.events) {
        wr16(at, e.key), ram(at)[2] = e.parameter, ram(at)[3] = e.kind;
        at += 4;
      }
      wr32(at, 0);
      for (u32 i = 0; i < k.run.size(); ++i) {
        wr16(guarded::entry(kRun + i), k.run[i]);
        wr16(guarded::entry(kRun + i) + 2, 0x100 + i);
      }
      wr32(kRecord + catalog::kEvents, kList);
      wr16(kRecord + catalog::kGuarded, kRun);
      c.gpr[a0].lo = kRecord;
    };
    // The context is thrown away, but init also writes guest memory, and event_pass_cycles needs
    // the list and the run there before it can count.
    EeContext scratch{};
    init(scratch);  // the fixture, for the count
    const u64 cycles = event_pass_cycles(kList, kRun);
    const harness::Outcome o =
        run_at(kEvents, init, {{guarded::entry(kRun), static_cast<u32>(k.run.size()) * guarded::kSize}});
    for (u32 i = 0; i < k.want.size(); ++i) EXPECT_EQ(rd16(guarded::entry(kRun + i) + 2), k.want[i]) << i;
    EXPECT_EQ(o.cycles, cycles);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, sp, ra}));
  }
}

// ---- views ---------------------------------------------------------------------------------

constexpr u32 kRecA = object::kSlot0, kRecB = object::kSlot1;
// The 33 index sets end where the membership lists begin.
static_assert(views::set(views::kSetCount) == views::kLists);

// Set s holds numbers that repeat; the view arrays around it carry a mark.
u16 set_number(u32 s, u32 i) { return static_cast<u16>((i * (s + 3) + s) % 61); }
// The numbers stay between 0 and 60 for any s, so every element names one of the first 61 records.
// In set 1, element 16 is (16 * 4 + 1) % 61 = 4.
void build_set(u32 s) {
  for (u32 i = 0; i < views::kElements; ++i) wr16(views::set(s) + 2 * i, set_number(s, i));
}
// Slot and set are stored as halfwords, so 0xFFFFFFFF becomes 0xFFFF and the routine reads it back
// as -1. The host's address arithmetic wraps in 32 bits and reaches the same place, just below the
// first slot or set.
void place_record(u32 r, u32 slot, u32 set) {
  std::memset(ram(r), 0, 0x40);
  wr16(r + object::kSlotField, slot);
  wr16(r + object::kSetField, set);
}
Spans view_writes(u32 slot) { return {{views::array(slot), views::kArrayBytes}, {views::kTable + 4 * slot, 4}}; }
// Each of the 5532 elements costs 9 cycles, so a view takes 49817 whatever its slot or set.
constexpr u64 kViewCycles = 18 + 9 * 5532 + 11;

TEST_F(Catalog, AViewHoldsTheAddressOfEverySetElementAndIsNamedLast) {
  const struct {
    u32 slot, set;
  } cases[] = {{0, 0}, {2, 5}, {3, 0x20}, {0xFFFFFFFFu, 0xFFFFFFFFu}};  // slot and set are signed halfwords
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "slot " << k.slot << " set " << k.set);
    build_set(k.set);
    std::memset(ram(views::array(k.slot) - 4), 0xCC, views::kArrayBytes + 8);
    const harness::Outcome o = run_at(
        kView,
        [&k](EeContext& c) {
          place_record(kRecA, k.slot, k.set);
          // Clearing the table word first means that an address left by an earlier run cannot pass
          // for the one this run must store.
          wr32(views::kTable + 4 * k.slot, 0);
          c.gpr[a0].lo = kRecA;
        },
        view_writes(k.slot));
    for (u32 i = 0; i < views::kElements; ++i)
      ASSERT_EQ(rd32(views::array(k.slot) + 4 * i), rec(set_number(k.set, i))) << i;
    EXPECT_EQ(rd32(views::array(k.slot) - 4), 0xCCCCCCCCu);
    EXPECT_EQ(rd32(views::array(k.slot) + views::kArrayBytes), 0xCCCCCCCCu);
    EXPECT_EQ(rd32(views::kTable + 4 * k.slot), views::array(k.slot));
    ASSERT_FALSE(o.stores.empty());
    // The table word is written only after all the elements, so it never names an array that is
    // still being filled.
    EXPECT_EQ(o.stores.back().addr, views::kTable + 4 * k.slot);
    EXPECT_EQ(o.stores.size(), views::kElements + 1);
    // The registers it leaves.
    EXPECT_EQ(o.ctx.gpr[v0].lo, views::kTable);
    EXPECT_EQ(o.ctx.gpr[v1].lo, views::kTable + 4 * k.slot);
    EXPECT_EQ(o.ctx.gpr[a0].lo, views::array(k.slot));
    EXPECT_EQ(o.ctx.gpr[a1].lo, views::kArrays);
    EXPECT_EQ(o.ctx.gpr[a2].lo, 0x34u);
    EXPECT_EQ(o.ctx.gpr[a3].lo, 5532u);
    EXPECT_EQ(o.ctx.gpr[t0].lo, kRecA);
    EXPECT_EQ(o.ctx.gpr[t1].lo, 0x410000u);
    EXPECT_EQ(o.ctx.gpr[t2].lo, 0x34u * set_number(k.set, views::kElements - 1));
    EXPECT_EQ(o.ctx.gpr[t3].lo, catalog::kTable);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, sp, ra}));
    EXPECT_EQ(o.cycles, kViewCycles);
  }
  // A set element above 0x7FFF counts unsigned.
  build_set(5);
  // Read unsigned, 0x8001 gives an offset of 0x34 * 0x8001 = 0x1A0034 above the catalog's base.
  // Read as signed, it would give an address below the base.
  wr16(views::set(5) + 2 * 9, 0x8001);
  run_at(
      kView,
      [](EeContext& c) {
        place_record(kRecA, 2, 5);
        c.gpr[a0].lo = kRecA;
      },
      view_writes(2));
  EXPECT_EQ(rd32(views::array(2) + 4 * 9), catalog::kTable + 0x34u * 0x8001u);
  EXPECT_EQ(rd32(views::array(2) + 4 * 10), rec(set_number(5, 10)));
}

TEST_F(Catalog, TwoViewsLeaveTheSecondBuildsRegisters) {
  build_set(1);
  build_set(7);
  const harness::Outcome o = run_at(
      kTwoViews,
      [](EeContext& c) {
        place_record(kRecA, 0, 1);
        place_record(kRecB, 1, 7);
        c.gpr[a0].lo = kRecA;
        c.gpr[a1].lo = kRecB;
        // The routine keeps the second record in s0 during the first build, so the caller's s0
        // must be saved and restored in full, upper half included.
        c.gpr[s0].hi = kHighS0;
      },
      view_writes(0) + view_writes(1));
  for (const u32 i : {0u, 1u, 2000u, 5531u}) {
    EXPECT_EQ(rd32(views::array(0) + 4 * i), rec(set_number(1, i)));
    EXPECT_EQ(rd32(views::array(1) + 4 * i), rec(set_number(7, i)));
  }
  EXPECT_EQ(rd32(views::kTable), views::array(0));
  EXPECT_EQ(rd32(views::kTable + 4), views::array(1));
  EXPECT_EQ(o.ctx.gpr[a0].lo, views::array(1));
  EXPECT_EQ(o.ctx.gpr[v1].lo, views::kTable + 4);
  EXPECT_EQ(o.ctx.gpr[t0].lo, kRecB);
  EXPECT_EQ(o.ctx.gpr[t2].lo, 0x34u * set_number(7, views::kElements - 1));
  EXPECT_EQ(o.ctx.gpr[s0].hi, kHighS0);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, sp, ra}));
  EXPECT_TRUE(o.calls.empty());
  // Both views are built in full, with 5 cycles of the routine's own before each, 99644 in all.
  EXPECT_EQ(o.cycles, 5 + kViewCycles + 5 + kViewCycles);
}

TEST_F(Catalog, ViewLookupsUseTheLowHalfwordSignExtended) {
  constexpr u32 kSlot = 2, kArray = 0x1000000;  // a view array the table word names
  // The filled words start 32 bytes below kArray, so element 0 holds 0xA0000008, element -1 holds
  // 0xA0000007 and element 5 holds 0xA000000D. Element -32768 lies outside them and is compared
  // with whatever memory holds there.
  for (u32 i = 0; i < 16; ++i) wr32(kArray - 32 + 4 * i, 0xA0000000u + i);
  const struct {
    u64 index;
    i32 element;
  } cases[] = {{0, 0}, {5, 5}, {0x10005, 5}, {0xFFFF, -1}, {0xFFFFFFFFFFFF0003ull, 3}, {0x8000, -32768}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.index);
    const u64 index = k.index;
    const harness::Outcome o = run_at(
        kElement,
        [index](EeContext& c) {
          place_record(kRecA, kSlot, 0);
          wr32(views::kTable + 4 * kSlot, kArray);
          c.gpr[a0].lo = kRecA;
          c.gpr[a1].lo = index;
        },
        {});
    const u32 at = kArray + 4 * static_cast<u32>(k.element);
    EXPECT_EQ(o.ctx.gpr[a1].lo, sx(at));
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(rd32(at)));
    if (k.element == -1) {
      EXPECT_EQ(o.ctx.gpr[v0].lo, sx(0xA0000007u));  // base - 4
    }
    EXPECT_EQ(o.ctx.gpr[a0].lo, views::kTable);
    EXPECT_EQ(o.ctx.gpr[v1].lo, views::kTable + 4 * kSlot);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, sp, ra}));
    EXPECT_EQ(o.cycles, 11u);
  }
  // Slot -1 names the table word below the first.
  wr32(views::kTable - 4, kArray);
  const harness::Outcome below = run_at(
      kElement,
      [](EeContext& c) {
        place_record(kRecA, 0xFFFF, 0);
        c.gpr[a0].lo = kRecA;
        c.gpr[a1].lo = 5;
      },
      {});
  EXPECT_EQ(below.ctx.gpr[v1].lo, views::kTable - 4);
  EXPECT_EQ(below.ctx.gpr[v0].lo, sx(0xA000000Du));
  // The slot's array word itself, by a full 32-bit slot number.
  wr32(views::kTable + 12, 0x12345678u);
  const harness::Outcome o = run_at(kSlotArray, [](EeContext& c) { c.gpr[a0].lo = 3; }, {});
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0x12345678u);
  EXPECT_EQ(o.ctx.gpr[a0].lo, views::kTable + 12);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, sp, ra}));
  EXPECT_EQ(o.cycles, 6u);
}

TEST_F(Catalog, RecordAndSetElementAddressesLeaveTheProductInLoAndHi) {
  // Against the host's 64-bit product of the 32-bit operands.
  for (const u64 n : {u64{0}, u64{5}, u64{0x1CB6}, sx(0xFFFFFFFFu), u64{0x7FFFFFFF}, u64{0x1234567800000010ull}}) {
    SCOPED_TRACE(testing::Message() << std::hex << n);
    // Only the low 32 bits of a0 count, taken as signed. 0x7FFFFFFF * 0x34 is 0x19FFFFFFCC, so HI
    // holds 0x19 and LO holds 0xFFFFFFCC sign-extended. 0x1234567800000010 gives just 0x340.
    const i64 p = static_cast<i64>(static_cast<i32>(static_cast<u32>(n))) * 0x34;
    const harness::Outcome o = run_at(kRecordAddress, [n](EeContext& c) { c.gpr[a0].lo = n; }, {});
    EXPECT_EQ(o.ctx.gpr[a0].lo, sx(static_cast<u32>(p)));
    EXPECT_EQ(o.ctx.lo.lo, sx(static_cast<u32>(p)));
    EXPECT_EQ(o.ctx.hi.lo, sx(static_cast<u32>(static_cast<u64>(p) >> 32)));
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(p) + catalog::kTable));
    EXPECT_EQ(o.ctx.gpr[v1].lo, 0x34u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, sp, ra}));
    EXPECT_EQ(o.cycles, 6u);
  }
  const struct {
    // Set 0x21 is one past the last set and is not clamped here, so its element 2 is the third
    // halfword of the membership lists.
    u32 set, index;
  } cases[] = {{0, 0}, {3, 10}, {0x20, 5531}, {0x21, 2}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.set << " " << k.index);
    const u32 at = views::set(k.set) + 2 * k.index;
    // All four values placed are above 0x7FFF, from 0xA954 to 0xBEEF, so the check on v0 also
    // proves that the element is loaded zero-extended.
    wr16(at, 0xBEEF - k.index);
    const harness::Outcome o = run_at(
        kSetElement,
        [&k](EeContext& c) {
          c.gpr[a0].lo = k.set;
          c.gpr[a1].lo = k.index;
        },
        {});
    EXPECT_EQ(o.ctx.gpr[v0].lo, u64{static_cast<u16>(0xBEEF - k.index)});
    EXPECT_EQ(o.ctx.gpr[a1].lo, at);
    EXPECT_EQ(o.ctx.gpr[a0].lo, 0x2B38u * k.set);
    EXPECT_EQ(o.ctx.lo.lo, 0x2B38u * k.set);
    EXPECT_EQ(o.ctx.hi.lo, 0u);
    EXPECT_EQ(o.ctx.gpr[v1].lo, 0x2B38u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, sp, ra}));
    EXPECT_EQ(o.cycles, 9u);
  }
}

// Set -1: the product is negative, in LO and HI too.
TEST_F(Catalog, SetMinusOneLiesBelowTheFirstSet) {
  wr16(views::set(0xFFFFFFFFu), 0x1234);
  const harness::Outcome o = run_at(
      kSetElement,
      [](EeContext& c) {
        c.gpr[a0].lo = sx(0xFFFFFFFFu);
        c.gpr[a1].lo = 0;
      },
      {});
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0x1234u);
  EXPECT_EQ(o.ctx.gpr[a0].lo, sx(0xFFFFD4C8u));
  EXPECT_EQ(o.ctx.lo.lo, sx(0xFFFFD4C8u));
  EXPECT_EQ(o.ctx.hi.lo, sx(0xFFFFFFFFu));
  EXPECT_EQ(o.ctx.gpr[a1].lo, views::set(0xFFFFFFFFu));
  EXPECT_EQ(o.cycles, 9u);
}

TEST_F(Catalog, SetNumberClamp) {
  // The low halfword is taken as signed and only values above 0x20 are cut, at a cost of one more
  // cycle. Negative numbers pass through: 0x8000 comes out as -32768. 0xFFFF0021 is cut because
  // its low half is 0x21.
  const struct {
    u64 in;
    u64 out;
    u64 cycles;
  } cases[] = {{0x20, 0x20, 7},          {0x21, 0x20, 8},          {0x7FFF, 0x20, 8},
               {0x8000, sx(0xFFFF8000u), 7}, {sx(0xFFFFFFFFu), sx(0xFFFFFFFFu), 7}, {0x10005, 5, 7},
               {0, 0, 7},                {0xFFFF0021ull, 0x20, 8}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.in);
    const u64 in = k.in;
    const harness::Outcome o = run_at(kClamp, [in](EeContext& c) { c.gpr[a0].lo = in; }, {});
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.out);
    EXPECT_EQ(o.ctx.gpr[a0].lo, k.out);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, sp, ra}));
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

TEST_F(Catalog, MembershipComparesDataBlocksAsSignExtendedWords) {
  constexpr u32 kShared = 0x1600040, kHigh = 0x80001000u;
  // Lists from index 40 on: [-1]; [9, 10, -1]; [11, -1]; [12, 9, -1].
  const std::vector<i16> lists = {-1, 9, 10, -1, 11, -1, 12, 9, -1};
  const struct {
    const char* what;
    u32 list;
    u64 a0;
    u64 v0;
    // After a match a1 is one past the matching element; without one it rests on the -1. From
    // index 41 both a match on the second record and a full miss therefore stop at 2, and v0 tells
    // them apart.
    u32 stop;  // element a1 is left at, from the list's start
    u64 cycles;
  } cases[] = {
      {"empty list", 40, kShared, 0, 0, 15},
      {"second record of two", 41, kShared, 1, 2, 27},
      {"the other record sharing the block", 44, kShared, 1, 1, 20},
      {"no record with it", 41, kShared + 4, 0, 2, 29},
      {"sign-extended word", 46, sx(kHigh), 1, 1, 20},
      {"zero-extended a0 does not match", 46, kHigh, 0, 2, 29},
      {"index from the low halfword", 0xFFFF0000u + 41, kShared, 1, 2, 27},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = run_at(
        kMember,
        [&k, &lists](EeContext& c) {
          for (u32 i = 0; i < lists.size(); ++i) wr16(views::kLists + 2 * (40 + i), static_cast<u16>(lists[i]));
          // Only the first word of each record is compared, so these four addresses are all the
          // catalog data the test needs. Records 10 and 11 share a block and each is found through
          // a different list.
          wr32(rec(9), 0x1600000);
          wr32(rec(10), kShared);
          wr32(rec(11), kShared);
          wr32(rec(12), kHigh);
          c.gpr[a0].lo = k.a0;
          c.gpr[a1].lo = k.list;
        },
        {});
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(o.ctx.gpr[a2].lo, k.v0);
    EXPECT_EQ(o.ctx.gpr[a1].lo, views::kLists + 2 * ((k.list & 0xFFFF) + k.stop));
    EXPECT_EQ(o.ctx.gpr[t0].lo, sx(0xFFFFFFFFu));
    EXPECT_EQ(o.ctx.gpr[t2].lo, catalog::kTable);
    EXPECT_EQ(o.ctx.gpr[a3].lo, 0x34u);
    EXPECT_EQ(o.ctx.gpr[a0].lo, k.a0);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, a1, a2, a3, t0, t2, sp, ra}));
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// ---- the entry sweep -------------------------------------------------------------------------

const std::vector<u32>& mine() {
  // The list is built on the first call and then shared, so the count check and the sweep work on
  // the same entries.
  static const std::vector<u32> e = harness::entries_in<L>({{0x368000, 0x368398}});
  return e;
}

TEST_F(Catalog, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  EXPECT_EQ(mine().size() - 1, 19u);
  constexpr u32 kRec = 0x531EA0 + 0x34 * 50, kList = kEventTable + 4 * 80, kRun = 600;
  harness::Setup s{
      .init =
          [](EeContext& c) {
            build_set(0);
            place_record(kRecA, 0, 0);
            place_record(kRecB, 1, 0);
            wr64(kFrameSp + 0x10, 0x1000);
            wr64(kFrameSp + 0x90, 0x1000);
            // With the flag set, a sweep that starts at the top of the fix-up skips the pass over
            // the whole catalog. Entries inside its loop get their state from the registers below,
            // set for the last record so that the loop ends soon.
            wr32(kFlag, 1);
            wr32(kDir, 0x10);
            // A record in the stored form, its events and their run.
            wr32(kRec, 0), wr32(kRec + 0x0C, 1), wr32(kRec + 0x1C, kMinus1), wr32(kRec + 0x20, kMinus1);
            // This word is one event with key 1, parameter 3 and kind 0x0C, and the zero word
            // after it ends the list.
            wr32(kList, 0x0C030001u), wr32(kList + 4, 0);
            wr16(guarded::entry(kRun), 1), wr16(guarded::entry(kRun + 1), 0xFFFF);
            wr16(views::kLists, 0xFFFF);
            c.gpr[sp].lo = kFrameSp;
            c.gpr[gp].lo = kGp;
            c.gpr[v0].lo = 0;
            c.gpr[v1].lo = guarded::entry(kRun);
            c.gpr[a0].lo = kRecA;
            c.gpr[a1].lo = kRecB;
            c.gpr[a2].lo = 3;
            c.gpr[a3].lo = 0x159B;  // one element left
            c.gpr[t0].lo = kRecA;
            c.gpr[t1].lo = 0x410000;
            c.gpr[t2].lo = 0xFFFF;
            c.gpr[t3].lo = catalog::kTable;
            // The fix-up's loop on its last record.
            c.gpr[s0].lo = kRec;
            c.gpr[s1].lo = 0x1CB6;
            c.gpr[s2].lo = kDir;
            c.gpr[s3].lo = sx(kMinus1);
            c.gpr[s5].lo = kArea;
            c.gpr[s6].lo = kTransitionTable;
            c.gpr[s7].lo = 0x4000000;
            c.gpr[fp].lo = kHalfwordTable;
            // One set of registers cannot suit every entry, since a0, a1 and t0 mean different
            // things in different routines. The cases correct them for the address being entered,
            // and an entry added to the range may need its own case.
            switch (harness::sweep_address()) {
              case 0x3681B0:  // the view loop: a0 the set, a1 the array
                // Both pointers stand on the last element, 5531, to agree with the count in a3.
                // The one store left then falls inside the array.
                c.gpr[a0].lo = views::set(0) + 2 * 5531;
                c.gpr[a1].lo = views::array(0) + 4 * 5531;
                break;
              // The list at kLists begins with 0xFFFF, so the search meets the -1 in t0 at once
              // and ends.
              case 0x3682D0: c.gpr[a1].lo = views::kLists, c.gpr[t0].lo = sx(kMinus1); break;
              case 0x368320: c.gpr[a1].lo = kList, c.gpr[t3].lo = guarded::entry(kRun); break;
              case 0x368358: c.gpr[a1].lo = kList; break;
              case 0x368154: c.gpr[s0].lo = kRecB; break;
              case 0x368200: c.gpr[a0].lo = 1; break;
              case 0x368248:
              case 0x368260: c.gpr[a0].lo = 1, c.gpr[a1].lo = 2; break;
              case 0x3682A8: c.gpr[a1].lo = 0; break;
              case 0x3682F8:
                c.gpr[a0].lo = kRec;
                // The event pass expects an address in the events field, while the shared record
                // above holds the stored form with -1. Both the list's address and the run index
                // must be set for this entry.
                wr32(kRec + 0x20, kList), wr16(kRec + 0x14, kRun);
                break;
              default: break;
            }
          },
      .max_dispatches = 20000,
      .writes = view_writes(0) + view_writes(1) +
                Spans{{kRec, catalog::kSize}, {kFlag, 4}, {guarded::entry(kRun), 2 * guarded::kSize}},
      .frame = kFrame};
  harness::script(kSecondArea, {kArea, 0, {}});
  harness::script(kDirectoryCall, {kDir, 0, {}});
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine(), s)));
}

// Every entry outside the unit's written routines (these and the other
// families') still answers as a miss at its own address.
TEST_F(Catalog, TheUnitsOtherEntriesStillMiss) {
  u14_checks::other_entries_miss<L>({{0x368000, 0x36C000}}, 329);
}

}  // namespace
