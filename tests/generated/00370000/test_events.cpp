// The events of a record's current catalog record, 0x372BD0 and 0x372BA8 of
// unit 0x370000 (with the harness probes): the walk over the CatalogEvents
// whose key equals the running index +0xC4 (with +0x134 and +0xC6), the kinds
// 6-11 through the game's table at 0x500620 with the parameter record in the
// frame, the groups of kinds 15-110 for 0x362E90, and the kinds 1-5 and 12-14
// through the game's table at 0x500640. The tables and the list are game data
// the tests write; which kind names which block is the tests' own choice.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "generated/units/common/object_records.h"
#include "tests/generated/common/tables_run.h"
#include "tests/generated/common/object_unit_checks.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace u14_checks;
using V = kit::UnitInfo<0x370000>;

constexpr u32 kBoth = 0x372BA8, kEvents = 0x372BD0, kEventsEnd = 0x372E98;
// The first table has six words, for kinds 6 to 11, and the second fourteen, for kinds 1 to 14;
// the first ends below the start of the second.
constexpr u32 kTable1 = 0x500620, kTable2 = 0x500640;
constexpr u32 kR = kR0;
// The two records get different catalog records, so each can have its own event list.
const u32 kCatalog0 = object_records::catalog::record(40), kCatalog1 = object_records::catalog::record(41);
// An event takes 4 bytes, so the first list has room for 99 events and its closing key before it
// reaches the second.
constexpr u32 kList0 = object_records::kEventTable + 4 * 100, kList1 = object_records::kEventTable + 4 * 200;
// The frame is 0x80 bytes, so this is its lowest address. The contents can still be read there
// after the call has returned.
constexpr u32 kRecord = kSp - 0x80;  // the parameter record in the frame

// Kinds 6-11 and 1-5, 12-14 name these blocks in the tests' tables.
constexpr u32 kBlocks1[6] = {0x372CBC, 0x372CE0, 0x372CFC, 0x372D04, 0x372D0C, 0x372D14};
// Kinds 6 to 11 are missing here because they go through the first table; place_tables() gives
// their words a default.
constexpr std::pair<u32, u32> kBlocks2[] = {{1, 0x372DC8}, {2, 0x372DD8},  {3, 0x372DE8},  {4, 0x372DF8},
                                            {5, 0x372E48}, {12, 0x372E50}, {13, 0x372E58}, {14, 0x372E64}};

constexpr u32 kNote = 0x35BF70, kLevel = 0x3BB228, kNoteB = 0x35BFF8, kGroup = 0x362E90, kIndex = 0x366540,
              kCue = 0x35C2C8, kAt = 0x35C240, kPlace = 0x3D3C68;

// Mirrors the 4 bytes of an event in memory: the key halfword, then the row or amount byte p, then
// the kind k.
struct Event {
  u16 key;
  u8 p, k;
};

void place_list(u32 at, const std::vector<Event>& list) {
  u32 a = at;
  for (const Event& e : list) {
    wr16(a, e.key);
    ram(a + 2)[0] = e.p;
    ram(a + 3)[0] = e.k;
    a += 4;
  }
  // A key of 0 closes the list, so an event with key 0 cannot be placed as an ordinary one.
  wr16(a, 0);
}

// R plays with running index 5 (second index 6), s = 0x1FF, its table rows at +0x668 + 0x50·p.
void place(u32 r, u32 catalog, u32 list) {
  std::memset(ram(r), 0, 0x700);
  ram(r + 0x127)[0] = 1;
  // The two indices must differ here: when +0xC6 equals the running index, no event fires unless
  // +0x134 is set.
  wr16(r + 0xC4, 5);
  wr16(r + 0xC6, 6);
  // 0x1FF does not fit a byte, which separates the calls that get the whole value from those that
  // get its low byte 0xFF.
  wr16(r + 0x1E, 0x1FF);
  // Starts away from 0 so that the clearing done by a call can be seen.
  ram(r + 0x13D)[0] = 9;
  wr32(r + 0xC0, catalog);
  std::memset(ram(catalog), 0, object_records::catalog::kSize);
  // Must follow the clearing of the catalog record, which would wipe the list address.
  wr32(catalog + object_records::catalog::kEvents, list);
  for (u32 p = 0; p < 4; ++p)
    for (u32 w = 0; w < 3; ++w) wr32(r + 0x668 + 0x50 * p + 4 * w, 0x100 * (p + 1) + w);
}

void place_tables() {
  for (u32 i = 0; i < 6; ++i) wr32(kTable1 + 4 * i, kBlocks1[i]);
  // Fill first, then override: kinds without a block of their own end at 0x372E64, the block that
  // kind 14 names too.
  for (u32 i = 0; i < 14; ++i) wr32(kTable2 + 4 * i, 0x372E64);
  // The second table starts with kind 1, hence k - 1.
  for (const auto& [k, block] : kBlocks2) wr32(kTable2 + 4 * (k - 1), block);
}

const Spans kWrites = {{kR0 + 0x11F, 1}, {kR0 + 0x13D, 1}, {kR0 + 0x14A, 2},
                       {kR1 + 0x11F, 1}, {kR1 + 0x13D, 1}, {kR1 + 0x14A, 2}};

class Events : public UnitTest<0x370000, 0x358000, 0x35C000, 0x360000, 0x364000, 0x3B8000, 0x3D0000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
  // Runs one list on fresh records. `more` comes last in the init step, so it can change fields,
  // lists and scripts that were set before it.
  static harness::Outcome run(u32 start, std::vector<Event> list, std::function<void()> more = {}) {
    for (const u32 t : {kNote, kLevel, kNoteB, kGroup, kCue, kAt, kPlace}) harness::script(t, {});
    // 17 is a value that counting from kind 15 would not give for kind 24 (that is 9), so the test
    // sees that the answer is used.
    harness::script(kIndex, {.v0 = 17});
    return u13_tables::run_marked(
        start,
        [list, more](EeContext& c) {
          pair_registers(c);
          c.gpr[a0].lo = kR;
          place(kR0, kCatalog0, kList0);
          place(kR1, kCatalog1, kList1);
          place_tables();
          place_list(kList0, list);
          place_list(kList1, {});
          // Calling an empty std::function throws, and several cases pass none.
          if (more) more();
        },
        kWrites, {{ram(kR0), 0x700}, {ram(kR1), 0x700}});
  }
};

TEST_F(Events, TheWalkFiresTheEventsAtTheRunningIndex) {
  const struct {
    const char* what;
    std::vector<Event> list;
    std::function<void()> set;
    std::vector<Call> calls;
  } cases[] = {
      {"out of play: no walk", {{5, 0, 1}}, [] { ram(kR + 0x127)[0] = 0; }, {}},
      {"no list", {{5, 0, 1}}, [] { wr32(kCatalog0 + object_records::catalog::kEvents, 0); }, {}},
      {"an empty list", {}, {}, {}},
      {"several with the key fire in list order", {{5, 0, 1}, {7, 0, 2}, {5, 0, 2}, {4, 0, 1}, {5, 0, 3}}, {},
       {{kCue, 0}, {kCue, 1}, {kCue, 2}}},
      {"+0xC6 at the index stops every event", {{5, 0, 1}, {5, 0, 2}}, [] { wr16(kR + 0xC6, 5); }, {}},
      {"... unless +0x134", {{5, 0, 1}, {5, 0, 2}}, [] {
         wr16(kR + 0xC6, 5);
         // The second index still equals the running one here; +0x134 alone lets both events fire.
         ram(kR + 0x134)[0] = 1;
       }, {{kCue, 0}, {kCue, 1}}},
      {"a negative index matches no key", {{0xFFFF, 0, 1}}, [] {
         wr16(kR + 0xC4, 0xFFFF);
         // With +0x134 set the second index cannot be what stops the event. The index is loaded
         // signed as -1 and the key unsigned as 0xFFFF, so they differ.
         ram(kR + 0x134)[0] = 1;
       }, {}},
      {"the index read for every event", {{5, 0, 1}, {6, 0, 2}}, [] {
         // The bytes are static so that they outlive this lambda and are there when the stub runs.
         // The first event's call then moves the index from 5 to 6, and the second event matches
         // only if the index is loaded again.
         static const std::vector<u8> six = {6, 0};
         harness::script(kCue, {.writes = {{ram(kR + 0xC4), six}}});
         ram(kR + 0x134)[0] = 1;
       }, {{kCue, 0}, {kCue, 1}}},
      {"kind 6: the record's first block", {{5, 2, 6}}, {},
       {{kNote, 0x1FF, kRecord, 0}, {kLevel, 0xFF, 1}}},
      {"kind 7", {{5, 0, 7}}, {}, {{kNote, sx(1u - 0x1FF), kRecord, 0}}},
      // s is +0x1E loaded signed: 0x8001 is -0x7FFF, so 1 - s is 0x8000.
      {"kinds 6 and 7 with s of 0x8001", {{5, 2, 6}, {5, 0, 7}}, [] { wr16(kR + 0x1E, 0x8001); },
       {{kNote, sx(0xFFFF8001u), kRecord, 0}, {kLevel, 1, 1}, {kNote, 0x8000, kRecord, 0}}},
      {"kinds 8-11", {{5, 0, 8}, {5, 0, 9}, {5, 0, 10}, {5, 0, 11}}, {},
       {{kNoteB, 0, kRecord}, {kNoteB, 1, kRecord}, {kNoteB, 3, kRecord}, {kNoteB, 2, kRecord}}},
      {"kinds 15, 46, 47, 110 by group and index; 111 nothing", {{5, 7, 15}, {5, 7, 46}, {5, 8, 47}, {5, 9, 110}, {5, 9, 111}},
       {}, {{kGroup, kR, 3, 0, 7}, {kGroup, kR, 3, 31, 7}, {kGroup, kR, 1, 0, 8}, {kGroup, kR, 2, 31, 9}}},
      {"kind 24 takes its index from 0x366540", {{5, 4, 24}}, {}, {{kIndex, kR}, {kGroup, kR, 3, 17, 4}}},
      {"kind 25 does not", {{5, 4, 25}}, {}, {{kGroup, kR, 3, 10, 4}}},
      {"kinds 0, 14 and 255 do nothing", {{5, 0, 0}, {5, 0, 14}, {5, 0, 255}}, {}, {}},
      {"kind 4: the place call", {{5, 0, 4}}, {}, {{kAt, kR + 0x51C}, {kLevel, 0xFF, 2}, {kPlace}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = run(kEvents, k.list, k.set);
    expect_calls(o, k.calls);
    EXPECT_EQ(ram(kR + 0x13D)[0], 0) << "cleared on every call";
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    // The registers listed are those a call may change; the others must keep the caller's values.
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, sp, gp, ra}));
  }
}

TEST_F(Events, TheGroupKindsMarkTheRecord) {
  run(kEvents, {{5, 0, 15}});
  EXPECT_EQ(ram(kR + 0x11F)[0], 1);
  // Kind 12 lies below the group kinds, so +0x11F keeps the 0 that place() wrote.
  run(kEvents, {{5, 0, 12}});
  EXPECT_EQ(ram(kR + 0x11F)[0], 0);
}

TEST_F(Events, TheParameterRecordInTheFrame) {
  run(kEvents, {{5, 3, 8}});
  // p = 3 selects the row whose words start at 0x400; they are copied to the head of the parameter
  // record.
  EXPECT_EQ(rd32(kRecord), 0x400u);
  EXPECT_EQ(rd32(kRecord + 4), 0x401u);
  EXPECT_EQ(rd32(kRecord + 8), 0x402u);
  for (const u32 h : {0x10u, 0x12u, 0x14u}) EXPECT_EQ(rd16(kRecord + h), 0u);
}

TEST_F(Events, ThePlaceCallsArguments) {
  const harness::Outcome o = run(kEvents, {{5, 0, 4}}, [] {
    wr32(kR + 0x51C, static_cast<u32>(-3));
    wr32(kR + 0x520, 5);
    wr32(kR + 0x524, 7);
    // 0xFFFE is loaded signed, so it arrives as -2.0 and not as 65534.0.
    wr16(kR + 0x122, 0xFFFE);
  });
  ASSERT_EQ(o.calls.size(), 3u);
  EXPECT_EQ(o.calls[2].f12, 0xC0400000u);  // -3.0
  EXPECT_EQ(o.calls[2].f13, 0x40A00000u);  // 5.0
  // f14 and f15 are taken from the registers at the end of the run, which works because the place
  // call is the last call made.
  EXPECT_EQ(o.ctx.fpr[14], 0xC0E00000u);   // -7.0: the word negated, then converted
  EXPECT_EQ(o.ctx.fpr[15], 0xC0000000u);   // -2.0
}

TEST_F(Events, TheMarkingKindsSetTheCaseAndItsAmount) {
  // The last marking event wins, whatever its size: 13 with 9 sets case 3, while 13 with 6
  // followed by 5 with 2 leaves case 1 and amount 2.
  const struct {
    std::vector<Event> list;
    u8 mark;
    u16 amount;
  } cases[] = {
      {{{5, 4, 5}}, 1, 4},
      {{{5, 4, 12}}, 2, 4},
      {{{5, 9, 13}}, 3, 9},
      {{{5, 4, 5}, {5, 6, 13}}, 3, 6},
      {{{5, 6, 13}, {5, 2, 5}}, 1, 2},
  };
  for (const auto& k : cases) {
    const harness::Outcome o = run(kEvents, k.list);
    EXPECT_EQ(ram(kR + 0x13D)[0], k.mark);
    EXPECT_EQ(rd16(kR + 0x14A), k.amount);
    expect_calls(o, {});
  }
}

TEST_F(Events, BothRecordsInTurn) {
  const harness::Outcome o = run(kBoth, {{5, 0, 1}}, [] {
    // Runs after the default lists are placed and so replaces the second record's empty list.
    place_list(kList1, {{5, 0, 2}, {5, 0, 3}});
    harness::script(kCue, {});
  });
  expect_calls(o, {{kCue, 0}, {kCue, 1}, {kCue, 2}});
  EXPECT_EQ(o.calls[0].depth, o.calls[1].depth + 1);  // the second record's walk runs at the caller's depth
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
}

TEST_F(Events, ChargesOfAWalkThatDoesNotStart) {
  // The frame and the loads (13), the first BEQ (2), the exit (8).
  EXPECT_EQ(run(kEvents, {{5, 0, 1}}, [] { ram(kR + 0x127)[0] = 0; }).cycles, 23u);
}

// A table word that names no entry of the unit leaves through the dispatcher.
TEST_F(Events, AKindWordWithoutAnEntryIsAMiss) {
  const harness::Setup s{.init = from_marked([](EeContext& c) {
                           pair_registers(c);
                           place(kR0, kCatalog0, kList0);
                           place_tables();
                           place_list(kList0, {{5, 0, 13}});
                           // Word 12 belongs to kind 13. The address lies between the blocks
                           // 0x372E58 and 0x372E64 and is an entry of neither.
                           wr32(kTable2 + 4 * 12, 0x372E5C);
                         }),
                         .writes = kWrites};
  EXPECT_TRUE(halts_missing(kEvents, s, 0x372E5C));
}

TEST_F(Events, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  harness::Setup s{.init =
                       [](EeContext& c) {
                         place(kR0, kCatalog0, kList0);
                         place(kR1, kCatalog1, kList1);
                         place_tables();
                         place_list(kList0, {{5, 0, 1}});
                         place_list(kList1, {});
                         // Both functions' frames fit in these 0x80 bytes, so the clearing has to
                         // come before the two return addresses are stored.
                         std::memset(ram(kSp), 0, 0x80);
                         wr64(kSp + 0x10, 0x1000);  // ra in 0x372BA8's frame
                         wr64(kSp + 0x70, 0x1000);  // ra in 0x372BD0's frame
                         pair_registers(c);
                         c.gpr[s0].lo = kR0;
                         // An entry inside the walk continues from the list position in s1, so it
                         // must point at a well-formed list.
                         c.gpr[s1].lo = kList0;
                       },
                   .max_dispatches = 1000,
                   .writes = kWrites,
                   .frame = 0x80};
  const std::vector<u32> mine = harness::entries_in<V>({{kBoth, kEventsEnd}});
  // The range holds 31 listed addresses; a change in that number fails here.
  EXPECT_EQ(mine.size() - 1, 30u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<V>(mine, s)));
}

}  // namespace
