// The slot scan 0x3BCFB8, the available-entry list 0x3BD130 and the kind-11
// position 0x3BD240 of unit 0x3BC000 (with the harness probes). Unit
// 0x394000 is this test's stand-in, answering the slot count 0x397828, the
// mode word 0x3977B8 and the slot record 0x3977C0 call by call; units
// 0x3B0000 and 0x3AC000 are recording stubs. The slot words 0x415728 and
// the menu entry table 0x51EFE0 are game data: fixtures. The three checks
// 0x3BFEB0, 0x3BFED8 and 0x3BFEE8 of this unit run real over the timeline
// record's fields the tests write; runs also start at their return points
// with v0 as a check answers.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "generated/units/00394000/e_00394000.h"
#include "tests/generated/003bc000/menu_fixtures.h"
#include "tests/generated/003bc000/timeline_fixtures.h"
#include "tests/generated/common/answers_in_turn.h"
#include "tests/generated/common/direct_calls.h"
#include "tests/generated/common/first_at.h"
#include "tests/generated/common/halting_run.h"
#include "tests/generated/common/marked_areas.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

ANSWERS_IN_TURN_UNIT(00394000)

namespace {

using namespace unit_test;
using direct_calls::Call;
using direct_calls::expect_calls;
using marked_areas::Area;
using marked_areas::expect_marks;
using marked_areas::fill;
using marked_areas::Image;
using L = kit::UnitInfo<0x3BC000>;
namespace mf = menu_fixtures;

constexpr u32 kSp = 0x1F0000, kGp = 0x600000;
constexpr u32 gp_at(i32 off) { return kGp + static_cast<u32>(off); }

constexpr u32 kScan = 0x3BCFB8, kList = 0x3BD130, kFind = 0x3BD240;
constexpr u32 kClearSide = 0x3B0298, kResetSlot = 0x3B01D0, kSetHalf = 0x3B00A8, kMark = 0x3B00D8, kJoin = 0x3AFFE0;
constexpr u32 kCount = 0x397828, kModeWord = 0x3977B8, kSlotRecord = 0x3977C0;
constexpr u32 kCheck8 = 0x3BFEB0, kCheck9 = 0x3BFED8, kCheck10 = 0x3BFEE8;

constexpr u32 kSlotWords = 0x415728, kSides = gp_at(-0x7440), kCursor = gp_at(-0x6BE2);

// Bytes around what the routines read or write, each with a mark of its
// own so that a store or a wrong offset shows.
constexpr Area kSideArea{kSides - 8, 0x14}, kCursorArea{kCursor - 6, 0x0C};

using mf::write_slot_words;

class Slots : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    answers_in_turn::forget();
  }
  void TearDown() override {
    answers_in_turn::forget();
  }
};

// ---- 0x3BCFB8 -------------------------------------------------------------------------------------------

// Up to the scan: the entry (10), the second clear (2), into the loop (2),
// four resets (4 each), three branches back (3) and the way on (12).
constexpr u64 kResets = 10 + 2 + 2 + 4 * 4 + 3 * 3 + 12;
// The rest after the side: the second 0x3B00A8 (4), 0x3B00D8 (3), 0x3AFFE0
// (3) and the store with the return (15).
constexpr u64 kAssign = 4 + 3 + 3 + 15;

std::vector<Call> reset_calls() {
  std::vector<Call> r = {{kClearSide, {0}}, {kClearSide, {1}}};
  for (u64 k = 0; k < 4; ++k) r.push_back({kResetSlot, {0, k, 0}});
  return r;
}

harness::Outcome scan(const std::array<u32, 4>& words) {
  return harness::checked_run(kScan, {.init = from_marked(kSp, kGp,
                                                         [words](EeContext&) {
                                                           answers_in_turn::restart();
                                                           write_slot_words(words);
                                                           fill(kSideArea);
                                                         }),
                                      .memory = {{ram(kSideArea.at), kSideArea.size}},
                                      .writes = {{kSides, 4}}});
}

TEST_F(Slots, NoPressingSlotResetsTheRecordsAndReturnsZero) {
  // Every bit but 0x8FC in some word, the sign bit among them.
  const std::array<u32, 4> cases[] = {{0, 0, 0, 0},
                                      {0xFFFFF703u, 0xFFFFF703u, 0xFFFFF703u, 0xFFFFF703u},
                                      {0x00000703u, 0x00000100u, 0x00800000u, 0x80000003u}};
  for (const auto& words : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << words[0] << " " << words[1] << " " << words[2] << " " << words[3]);
    const harness::Outcome o = scan(words);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(o.ctx.gpr[a0].lo, 0u);
    expect_calls(o, reset_calls());
    expect_marks(kSideArea);
    EXPECT_EQ(o.cycles, kResets + 3 * 8 + 18) << "three passes back, the fourth to the return";
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, v0, v1, a0, a1, a2, ra}));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

struct Found {
  const char* what;
  std::array<u32, 4> words;
  u32 slot;                  // the first pressing one
  u64 count;                 // 0x397828's answer
  u64 mode;                  // 0x3977B8's answer (not called for a count of 2)
  std::array<i32, 4> record; // 0x3977C0's answer per slot (for a count of 2)
  u32 tried;                 // 0x3977C0 calls made
  u32 side;
  u64 cycles;                // from the 0x397828 call's return to the first 0x3B00A8 call
};

constexpr u32 kOff = 0xFFFFF703u;  // every bit but the pressing ones

TEST_F(Slots, TheFirstPressingSlotGoesToASide) {
  const Found cases[] = {
      // A count other than 2: the side from the slot's bit 1 or bit 0 as 0x3977B8 answers.
      {"slot 2, mode word set", {kOff, 0, 0x4, 0x8FC}, 2, 1, 1, {}, 0, 1, 4 + 9},
      {"slot 2, mode word 0", {kOff, 0, 0x4, 0x8FC}, 2, 3, 0, {}, 0, 0, 4 + 8},
      {"slot 1, mode word with the sign bit", {0x703, 0x8, kOff, kOff}, 1, 0, sx(0x80000000), {}, 0, 0, 4 + 9},
      {"slot 1, mode word 0", {0x703, 0x8, kOff, kOff}, 1, 4, 0, {}, 0, 1, 4 + 8},
      {"slot 3, mode word set", {0, 0, 0, 0x800}, 3, 1, 2, {}, 0, 1, 4 + 9},
      {"slot 3, mode word 0", {0, 0, 0, 0x800}, 3, 1, 0, {}, 0, 1, 4 + 8},
      {"slot 0, a count 2 in its low half only", {0x10, 0x20, 0, 0}, 0, sx(0x80000002), 7, {}, 0, 0, 4 + 9},
      // A count of 2: the first slot with a record; side 1 when it is not the pressing one.
      {"slot 3, record first at 2 (0)", {kOff, kOff, kOff, 0x80}, 3, 2, 0, {-1, -1, 0, 5}, 3, 1, 9 + 2 * 8 + 8},
      {"slot 3, record first at 3", {kOff, kOff, kOff, 0x40}, 3, 2, 0, {-1, -1, -1, 5}, 4, 0, 9 + 3 * 8 + 8},
      {"slot 0, no record", {0x20, 0x10, 0, 0}, 0, 2, 0, {-1, i32(0x80000000), -2, -1}, 4, 1, 9 + 3 * 8 + 2 + 10},
      {"slot 0, record at 0", {0x8FC, 0, 0, 0}, 0, 2, 0, {0, -1, -1, -1}, 1, 0, 9 + 8},
      {"slot 1, record at 0", {kOff, 0x4, 0x4, 0}, 1, 2, 0, {7, -1, -1, -1}, 1, 1, 9 + 8},
      {"slot 1, no record", {kOff, 0x4, 0x4, 0}, 1, 2, 0, {-1, -1, -1, -1}, 4, 1, 9 + 3 * 8 + 2 + 10},
  };
  for (const Found& k : cases) {
    SCOPED_TRACE(k.what);
    answers_in_turn::answers = {{kCount, {{k.count, 0}}}, {kModeWord, {{k.mode, 0}}}};
    const std::array<i32, 4> record = k.record;
    answers_in_turn::by_registers[kSlotRecord] = [record](EeContext& c) {
      return sx(static_cast<u32>(record[c.gpr[a0].lo & 3]));
    };
    const harness::Outcome o = scan(k.words);
    std::vector<Call> want = reset_calls();
    want.push_back({kCount, {0, kSlotWords}});
    if (k.count != 2) want.push_back({kModeWord, {}});
    for (u64 s = 0; s < k.tried; ++s) want.push_back({kSlotRecord, {s}});
    want.push_back({kSetHalf, {0, k.slot, k.side}});
    want.push_back({kSetHalf, {1, k.slot, k.side}});
    want.push_back({kMark, {k.slot, 1}});
    want.push_back({kJoin, {1, k.slot}});
    expect_calls(o, want);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u << k.side);
    EXPECT_EQ(o.ctx.gpr[a0].lo, 1u << k.side);
    expect_marks(kSideArea, {{kSides + 2 * k.side, 1}, {kSides + 2 * k.side + 1, 0}});
    EXPECT_EQ(o.cycles, kResets + 8 * k.slot + 7 + k.cycles + kAssign);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, v0, v1, a0, a1, a2, ra}));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    answers_in_turn::by_registers.clear();
  }
}

TEST_F(Slots, EachPressingBitFindsItsSlot) {
  const u32 bits[] = {0x4, 0x8, 0x10, 0x20, 0x40, 0x80, 0x800};
  for (u32 i = 0; i < 7; ++i) {
    SCOPED_TRACE(testing::Message() << std::hex << bits[i]);
    const u32 slot = i % 4;
    std::array<u32, 4> words = {kOff, kOff, kOff, kOff};
    words[slot] = bits[i] | 0x703;
    answers_in_turn::answers = {{kCount, {{1, 0}}}, {kModeWord, {{0, 0}}}};
    const harness::Outcome o = scan(words);
    ASSERT_GE(o.calls.size(), 9u);
    EXPECT_EQ(o.calls[6].target, kCount);
    EXPECT_EQ(o.calls[8].a[1], slot) << "the slot given to the side";
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u << (slot & 1));
    EXPECT_EQ(o.cycles, kResets + 8 * slot + 7 + 4 + 8 + kAssign);
  }
}

// Entered at each return point and loop head of the scan, its frame made
// and only the registers the steps keep live there set (the argument
// registers hold marks, not what the call before left in them): the rest
// of the scan sets its own arguments and charges what its steps say.
TEST_F(Slots, TheScanGoesOnFromEachReturnPointAndLoopHead) {
  constexpr u32 kFrameSp = kSp - 0x60;
  constexpr u64 kNone = 3 * 8 + 18;  // the word scan with no pressing slot
  struct Resume {
    const char* what;
    u32 at;
    u64 s0, s1;
    bool scanning;      // s1, s3, s4 as the scan's set-up leaves them
    bool sides;         // s2 = the side halfwords
    bool with_v0;       // v0 = the answer of the call before
    u64 v0;
    u64 mode;           // 0x3977B8's answer
    std::vector<Call> calls;
    int side;           // -1: no pressing slot, v0 = 0
    u64 cycles;
  };
  auto assign = [](u64 slot, u64 side) {
    return std::vector<Call>{
        {kSetHalf, {0, slot, side}}, {kSetHalf, {1, slot, side}}, {kMark, {slot, 1}}, {kJoin, {1, slot}}};
  };
  auto resets = [](u64 from) {
    std::vector<Call> r;
    for (u64 k = from; k < 4; ++k) r.push_back({kResetSlot, {0, k, 0}});
    return r;
  };
  auto join = [](std::vector<Call> a, const std::vector<Call>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const Resume cases[] = {
      {"after the first clear", 0x3BCFE0, 0, 0, false, false, false, 0, 0,
       join({{kClearSide, {1}}}, resets(0)), -1, 2 + 2 + 4 * 4 + 3 * 3 + 12 + kNone},
      {"after the second clear", 0x3BCFE8, 0, 0, false, false, false, 0, 0, resets(0), -1,
       2 + 4 * 4 + 3 * 3 + 12 + kNone},
      {"the reset loop's head at slot 3", 0x3BCFF0, 3, 0, false, false, false, 0, 0, resets(3), -1, 4 + 12 + kNone},
      {"after the reset of slot 1", 0x3BD000, 2, 0, false, false, false, 0, 0, resets(2), -1,
       3 + 2 * 4 + 3 + 12 + kNone},
      {"after the last reset", 0x3BD000, 4, 0, false, false, false, 0, 0, {}, -1, 12 + kNone},
      {"the word scan's head at slot 2", 0x3BD030, 2, 2, true, false, true, 8, 1,
       join({{kCount, {0, kSlotWords}}, {kModeWord, {}}}, assign(2, 1)), 1, 7 + 4 + 9 + kAssign},
      {"after the slot count, not 2", 0x3BD04C, 2, 2, true, false, true, 3, 1, join({{kModeWord, {}}}, assign(2, 1)), 1,
       4 + 9 + kAssign},
      {"after the slot count of 2", 0x3BD04C, 2, 3, true, false, true, 2, 0,
       join({{kSlotRecord, {0}}, {kSlotRecord, {1}}, {kSlotRecord, {2}}}, assign(3, 1)), 1, 9 + 2 * 8 + 8 + kAssign},
      {"the record loop's head, slot 2 next", 0x3BD060, 1, 3, true, true, false, 0, 0,
       join({{kSlotRecord, {2}}}, assign(3, 1)), 1, 6 + 8 + kAssign},
      {"the record loop's head, none left", 0x3BD060, 3, 1, true, true, false, 0, 0, assign(1, 1), 1, 10 + kAssign},
      {"after a record, not negative, the pressing slot", 0x3BD078, 1, 1, true, true, true, 0, 0, assign(1, 0), 0,
       8 + kAssign},
      {"after a record, negative, the last slot", 0x3BD078, 3, 1, true, true, true, sx(0xFFFFFFFFu), 0, assign(1, 1), 1,
       2 + 10 + kAssign},
      {"after the mode word, 0", 0x3BD090, 0, 3, true, true, true, 0, 0, assign(3, 1), 1, 8 + kAssign},
      {"after the mode word, set", 0x3BD090, 0, 1, true, true, true, 5, 0, assign(1, 0), 0, 9 + kAssign},
      {"after the first half", 0x3BD0BC, 1, 2, true, true, false, 0, 0,
       {{kSetHalf, {1, 2, 1}}, {kMark, {2, 1}}, {kJoin, {1, 2}}}, 1, 4 + 3 + 3 + 15},
      {"after the second half", 0x3BD0CC, 0, 3, true, true, false, 0, 0, {{kMark, {3, 1}}, {kJoin, {1, 3}}}, 0,
       3 + 3 + 15},
      {"after the mark", 0x3BD0D8, 1, 0, true, true, false, 0, 0, {{kJoin, {1, 0}}}, 1, 3 + 15},
      {"after the join", 0x3BD0E4, 0, 1, true, true, false, 0, 0, {}, 0, 15},
  };
  for (const Resume& k : cases) {
    SCOPED_TRACE(k.what);
    answers_in_turn::answers = {{kCount, {{1, 0}}}, {kModeWord, {{k.mode, 0}}}};
    answers_in_turn::by_registers[kSlotRecord] = [](EeContext& c) {
      return sx(c.gpr[a0].lo == 2 ? 0u : 0xFFFFFFFFu);  // only slot 2 has a record
    };
    harness::Setup s{.init = from_marked(kFrameSp, kGp,
                                         [&k](EeContext& c) {
                                           answers_in_turn::restart();
                                           // Slot 2 pressing for the scan's own entries; none for the resets'.
                                           write_slot_words({0x703, 0x100, k.at < 0x3BD030 ? 0u : 0x8u, 0});
                                           fill(kSideArea);
                                           for (u32 r = 0; r < 5; ++r) wr64(kFrameSp + 0x10 * r, 0x5100 + r);
                                           wr64(kFrameSp + 0x50, 0x1000);
                                           c.gpr[s0].lo = k.s0;
                                           if (k.scanning) c.gpr[s1].lo = k.s1, c.gpr[s3].lo = 1, c.gpr[s4].lo = 1;
                                           // The heads' calls take a0 = 0 (and the word scan's a1)
                                           // from the code before them.
                                           if (k.at == 0x3BCFF0 || k.at == 0x3BD030) c.gpr[a0].lo = 0;
                                           if (k.at == 0x3BD030) c.gpr[a1].lo = kSlotWords;
                                           if (k.sides) c.gpr[s2].lo = kSides;
                                           if (k.with_v0) c.gpr[v0].lo = k.v0;
                                         }),
                     .memory = {{ram(kSideArea.at), kSideArea.size}},
                     .writes = {{kSides, 4}},
                     .frame = 0x60};
    const harness::Outcome o = harness::checked_run(k.at, s);
    expect_calls(o, k.calls);
    const u32 want = k.side < 0 ? 0u : 1u << k.side;
    EXPECT_EQ(o.ctx.gpr[v0].lo, want);
    if (k.side < 0) {
      expect_marks(kSideArea);
    } else {
      const u32 half = kSides + 2 * static_cast<u32>(k.side);
      expect_marks(kSideArea, {{half, 1}, {half + 1, 0}});
    }
    EXPECT_EQ(o.cycles, k.cycles);
    for (u32 r = 0; r < 5; ++r) EXPECT_EQ(o.ctx.gpr[s0 + r].lo, 0x5100u + r) << "s" << r << " restored";
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    answers_in_turn::by_registers.clear();
  }
}

// ---- 0x3BD130 -------------------------------------------------------------------------------------------

constexpr u32 kOut = kSp - 0x400;        // the caller's list
constexpr u32 kOutCount = kOut + 0x20;   // and its count
constexpr Area kOutArea{kOut - 4, 0x2C};  // both, with what lies around them

// Every pass without a call charges 16; the last one ends in the return.
constexpr u64 kWholeList = 22 + 12 * 16 + 11;

std::vector<i16> listed() {
  const u16 n = rd16(kOutCount);
  std::vector<i16> r;
  for (u32 i = 0; i < n && i < 12; ++i) r.push_back(static_cast<i16>(rd16(kOut + 2 * i)));
  return r;
}

// The list's bytes as written: the first n halfwords the indices, the rest
// of the area its marks, the count n.
void expect_list(const std::vector<i16>& want) {
  Image m;
  for (std::size_t i = 0; i < want.size(); ++i) m.put16(kOut + 2 * static_cast<u32>(i), static_cast<u16>(want[i]));
  m.put16(kOutCount, static_cast<u32>(want.size()));
  m.expect({{kOutArea}});
}

harness::Setup list_setup(const mf::MenuTable& t) {
  return {.init = from_marked(kSp, kGp,
                              [t](EeContext& c) {
                                mf::write_table(t);
                                fill(kOutArea);
                                c.gpr[a0].lo = kOut;
                                c.gpr[a1].lo = kOutCount;
                              }),
          .memory = {{ram(kOutArea.at), kOutArea.size}},
          .writes = {{kOut, 24}, {kOutCount, 2}}};
}

constexpr std::array<u8, 12> kKinds = {8, 9, 10, 11, 0, 1, 0x88, 0x89, 0x8A, 0x8B, 12, 0xFF};
constexpr std::array<u8, 12> kNoFlags = {};

TEST_F(Slots, EveryFlagClearListsAllTwelveInOrder) {
  const harness::Outcome o = harness::checked_run(kList, list_setup(mf::table(kKinds, kNoFlags)));
  expect_list({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
  EXPECT_TRUE(o.calls.empty());
  EXPECT_EQ(o.cycles, kWholeList);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, v0, v1, a0, a1, ra}));
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
}

TEST_F(Slots, AFlaggedEntryOfAnotherKindIsNeverListed) {
  // Kinds next to the checked ones, and 8, 9, 10 with the sign bit set.
  const struct {
    std::array<u8, 12> kinds, flags;
    std::vector<i16> want;
  } cases[] = {
      {{0, 7, 11, 0x88, 0x89, 0x8A, 0xFF, 12, 1, 2, 3, 4}, {1, 0, 0x80, 0xFF, 1, 2, 0, 0, 0x10, 0, 0, 1}, {1, 6, 7, 9, 10}},
      {{7, 11, 0, 0x88, 0x89, 0x8A, 0xFF, 12, 1, 2, 3, 4}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {}},
      {{7, 11, 0, 0x88, 0x89, 0x8A, 0xFF, 12, 1, 2, 3, 4}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {{8, 9, 10, 8, 9, 10, 8, 9, 10, 8, 9, 11}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
  };
  for (const auto& k : cases) {
    const harness::Outcome o = harness::checked_run(kList, list_setup(mf::table(k.kinds, k.flags)));
    expect_list(k.want);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(o.cycles, kWholeList) << "a flag clear and a kind without a check both charge 16";
  }
}

TEST_F(Slots, TheFlagIsTheByteAtFiveNotItsNeighbours) {
  // Flags clear, every other byte of the records non-zero: all listed.
  mf::MenuTable t = mf::table(kKinds, kNoFlags);
  // Flag set with the neighbours cleared: none listed.
  mf::MenuTable u = mf::table({0, 1, 2, 3, 4, 5, 6, 7, 0x0B, 12, 13, 14}, {1, 2, 4, 8, 0x10, 0x20, 0x40, 0x80, 3, 5, 7, 9});
  for (auto& e : u) e.text = 0, e.attr = 0, e.last = 0;
  harness::checked_run(kList, list_setup(t));
  expect_list({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
  harness::checked_run(kList, list_setup(u));
  expect_list({});
}

// The checks of the timeline record's fields: the stage byte (kind 8), the
// mask doubleword (kind 9) and the flag byte +0x23 (kind 10), each both ways.
using timeline_fixtures::write_checked;

TEST_F(Slots, AFlaggedCheckedKindIsListedWhenItsCheckAnswersNonZero) {
  const struct {
    u32 index;
    u8 kind;
    u8 stage;
    u64 mask;
    u8 flag;
    bool listed;
    u64 to_call, check, test;  // from the loop head; the check; the answer's test
  } cases[] = {
      {0, 8, 2, 0, 0, true, 9, 3, 4},
      {0, 8, 0, ~u64{0}, 1, false, 9, 3, 4},
      {4, 9, 0, u64{1} << 32, 0, true, 11, 4, 4},
      {4, 9, 3, 0, 0x80, false, 11, 4, 4},
      {11, 10, 0, 0, 0x80, true, 13, 3, 3},
      {11, 10, 1, 1, 0, false, 13, 3, 3},
      {6, 8, 0xFF, 0, 0, true, 9, 3, 4},
      {2, 10, 0, 0, 1, true, 13, 3, 3},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << int(k.kind) << " at " << k.index << (k.listed ? " listed" : ""));
    std::array<u8, 12> kinds = {1, 2, 3, 4, 5, 6, 7, 11, 12, 13, 14, 15};
    std::array<u8, 12> flags = kNoFlags;
    kinds[k.index] = k.kind;
    flags[k.index] = 0x80;
    if (k.index < 11) flags[k.index + 1] = 1;  // after it: not listed
    harness::Setup s = list_setup(mf::table(kinds, flags));
    s.init = harness::chained(s.init, [&k](EeContext&) { write_checked(k.mask, k.stage, k.flag); }).init;
    // Each check is called with its own return point in ra.
    const u32 callee = k.kind == 8 ? 0x3BFEB0 : k.kind == 9 ? 0x3BFED8 : 0x3BFEE8;
    const u32 ret = k.kind == 8 ? 0x3BD1AC : k.kind == 9 ? 0x3BD1C4 : 0x3BD1DC;
    const first_at::Watch watch(callee);
    const harness::Outcome o = harness::checked_run(kList, s);
    ASSERT_TRUE(first_at::seen());
    EXPECT_EQ(first_at::ctx().gpr[ra].lo, ret);
    std::vector<i16> want;
    for (i16 i = 0; i < 12; ++i)
      if (i == static_cast<i16>(k.index) ? k.listed : flags[i] == 0) want.push_back(i);
    EXPECT_EQ(listed(), want);
    expect_list(want);
    EXPECT_TRUE(o.calls.empty());
    // Up to the call, the check, the answer's test, the store when listed,
    // the loop test, a pass of 16 for each entry after it, and the return.
    EXPECT_EQ(o.cycles, 22 + 16 * k.index + k.to_call + k.check + k.test + (k.listed ? 7 : 0) + 3 +
                            16 * (11 - k.index) + 11);
  }
}

// Entered at a check's return point, the frame made and s0 at the checked
// entry: the entry is listed when the answer is non-zero, then the rest.
TEST_F(Slots, ACheckListsItsEntryOnlyWhenItAnswersNonZero) {
  constexpr u32 kFrameSp = kSp - 0x90;
  const struct {
    u32 back;
    u64 test;  // the charge of the result's test (then 3 to the loop test)
  } returns[] = {{0x3BD1AC, 4}, {0x3BD1C4, 4}, {0x3BD1DC, 3}};
  const u64 answers[] = {0, 1, sx(0x80000000), 2};
  for (const auto& r : returns)
    for (const u32 index : {5u, 11u})
      for (const u64 answer : answers) {
        SCOPED_TRACE(testing::Message() << std::hex << r.back << " index " << index << " answer " << answer);
        // Entries before the checked one: 0 and 2 listed; after it, alternately listed and not.
        std::array<u8, 12> kinds = {1, 2, 3, 4, 5, 6, 7, 11, 12, 13, 14, 15};
        std::array<u8, 12> flags = {0, 1, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1};
        const mf::MenuTable t = mf::table(kinds, flags);
        harness::Setup s = list_setup(t);
        s.frame = 0x90;
        s.init = from_marked(kFrameSp, kGp, [t, index, answer](EeContext& c) {
          mf::write_table(t);
          fill(kOutArea);
          wr16(kOut, 0), wr16(kOut + 2, 2), wr16(kOutCount, 2);
          for (u32 k = 0; k < 8; ++k) wr64(kFrameSp + 0x10 * k, 0x5100 + k);  // s0..s7 as the caller had them
          wr64(kFrameSp + 0x80, 0x1000);
          c.gpr[s7].lo = mf::kMenuTable, c.gpr[s6].lo = 8, c.gpr[s5].lo = 9, c.gpr[s4].lo = 10;
          c.gpr[s0].lo = index, c.gpr[s2].lo = kOut + 4, c.gpr[s1].lo = kOut + 6, c.gpr[s3].lo = kOutCount;
          c.gpr[v0].lo = answer;
        });
        const harness::Outcome o = harness::checked_run(r.back, s);
        std::vector<i16> want = {0, 2};
        if (answer != 0) want.push_back(static_cast<i16>(index));
        // The result's test, the store when listed, the loop test, then a
        // pass of 16 for each entry after it, and the return.
        u64 cycles = r.test + (answer != 0 ? 7 : 0) + 3 + 11;
        for (u32 i = index + 1; i < 12; ++i) {
          cycles += 16;
          if (flags[i] == 0) want.push_back(static_cast<i16>(i));
        }
        expect_list(want);
        EXPECT_TRUE(o.calls.empty());
        EXPECT_EQ(o.cycles, cycles);
        for (u32 k = 0; k < 8; ++k) EXPECT_EQ(o.ctx.gpr[s0 + k].lo, 0x5100u + k) << "s" << k << " restored";
        EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
      }
}

// ---- 0x3BD240 -------------------------------------------------------------------------------------------

constexpr u8 kCursorMark = 0x5D;

harness::Setup find_setup(const mf::MenuTable& t) {
  return {.init = from_marked(kSp, kGp,
                              [t](EeContext&) {
                                mf::write_table(t);
                                fill(kCursorArea);
                                ram(kCursor)[0] = kCursorMark;
                              }),
          .memory = {{ram(kCursorArea.at), kCursorArea.size}},
          .writes = {{kCursor, 1}}};
}

TEST_F(Slots, TheKindElevenPositionGoesToTheCursorByte) {
  const u8 k = 11;
  const struct {
    const char* what;
    std::array<u8, 12> kinds, flags;
    int position;  // -1: the byte stays
    u64 path;      // from the return of 0x3BD130
  } cases[] = {
      {"at position 0", {k, 1, 2, 3, 4, 5, 6, 7, k, 13, 14, 15}, kNoFlags, 0, 18},
      {"at position 5", {1, 2, 3, 4, 5, k, 7, 0x8B, k, 13, 14, 15}, kNoFlags, 5, 13 + 4 * 14 + 18},
      {"at the last position", {1, 2, 3, 4, 5, 6, 7, 0x8B, 12, 13, 14, k}, kNoFlags, 11, 13 + 10 * 14 + 18},
      {"the first of two", {1, 2, 3, k, 5, 6, 7, k, 12, 13, 14, 15}, kNoFlags, 3, 13 + 2 * 14 + 18},
      {"none", {1, 2, 3, 0x8B, 5, 6, 7, 10, 12, 13, 14, 0xFF}, kNoFlags, -1, 13 + 11 * 14 + 8},
      {"position, not index", {1, 2, 3, 4, 5, 6, k, 7, 12, 13, 14, 15}, {1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}, 2,
       13 + 1 * 14 + 18},
      {"unlisted kind 11", {k, 2, 3, 4, 5, 6, 7, 7, 12, 13, 14, 15}, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, -1,
       13 + 10 * 14 + 8},
      {"one entry listed, kind 11", {1, 2, 3, 4, 5, 6, 7, k, 12, 13, 14, 15}, {1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1}, 0, 18},
      {"one entry listed, no kind 11", {1, 2, 3, 4, 5, 6, 7, 7, 12, 13, 14, k}, {1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1}, -1,
       13 + 8},
      {"empty list", {k, k, k, k, k, k, k, k, k, k, k, k}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, -1, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const harness::Outcome o = harness::checked_run(kFind, find_setup(mf::table(c.kinds, c.flags)));
    const u8 want = c.position < 0 ? kCursorMark : static_cast<u8>(c.position);
    expect_marks(kCursorArea, {{kCursor, want}});
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(o.cycles, 5 + kWholeList + c.path);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, v0, v1, a0, a1, a2, a3, ra}));
  }
}

TEST_F(Slots, TheSearchBuildsItsListThroughTheChecks) {
  // Kind 11 at index 7, after a flagged kind 9 whose check answers by the
  // mask: listed, it moves the position by one.
  std::array<u8, 12> kinds = {1, 2, 3, 4, 5, 6, 9, 11, 12, 13, 14, 15};
  std::array<u8, 12> flags = {0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0};
  for (const u64 mask : {u64{0}, u64{0x8000000000000000ull}}) {
    SCOPED_TRACE(mask);
    harness::Setup s = find_setup(mf::table(kinds, flags));
    s.init = harness::chained(s.init, [mask](EeContext&) { write_checked(mask, 0, 0); }).init;
    const harness::Outcome o = harness::checked_run(kFind, s);
    expect_marks(kCursorArea, {{kCursor, static_cast<u8>(mask != 0 ? 7 : 6)}});
    EXPECT_TRUE(o.calls.empty());
    // The whole list with the check's 11 + 4 + 4 (+ 7 when listed) in place
    // of its pass of 16, then the position's search.
    EXPECT_EQ(o.cycles, 5 + kWholeList - 16 + 11 + 4 + 4 + (mask != 0 ? 7 : 0) + 3 +
                            (mask != 0 ? 13 + 6 * 14 + 18 : 13 + 5 * 14 + 18));
  }
}

// Entered after the list is made, with a list of the test's own: the count
// and the elements are signed halfwords.
TEST_F(Slots, TheListIsReadAsSignedHalfwords) {
  constexpr u32 kFrameSp = kSp - 0x40;
  const struct {
    const char* what;
    std::array<u16, 3> list;
    u16 count;
    int position;
    u64 path;
  } cases[] = {
      {"a negative element", {0xFFFF, 1, 2}, 3, 0, 18},
      {"a negative element later", {1, 0xFFFF, 2}, 3, 1, 13 + 18},
      {"an element past 0x7FFF", {1, 2, 0x8001}, 3, -1, 13 + 2 * 14 + 8},
      {"a count with the sign bit", {0xFFFF, 0xFFFF, 0xFFFF}, 0x8000, -1, 7},
      {"a count of -1", {0xFFFF, 0xFFFF, 0xFFFF}, 0xFFFF, -1, 7},
      {"a count of 0", {0xFFFF, 0xFFFF, 0xFFFF}, 0, -1, 7},
      {"a count of 1", {1, 0xFFFF, 0xFFFF}, 1, -1, 13 + 8},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::Setup s = find_setup(mf::table({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13}, kNoFlags));
    s.frame = 0x40;
    s.init = from_marked(kFrameSp, kGp, [&k](EeContext&) {
      mf::write_table(mf::table({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13}, kNoFlags));
      // Kind 11 where an element is read signed for -1, and where it is
      // read unsigned for 0x8001; the other way round, kind 3.
      ram(mf::kMenuTable - 8 + 4)[0] = 11;
      ram(mf::kMenuTable + 8 * 0xFFFF + 4)[0] = 3;
      ram(mf::kMenuTable + 8 * 0x8001 + 4)[0] = 11;
      ram(mf::kMenuTable - 8 * 0x7FFF + 4)[0] = 3;
      fill(kCursorArea);
      ram(kCursor)[0] = kCursorMark;
      for (u32 i = 0; i < 3; ++i) wr16(kFrameSp + 2 * i, k.list[i]);
      wr16(kFrameSp + 0x20, k.count);
      wr64(kFrameSp + 0x30, 0x1000);
    });
    const harness::Outcome o = harness::checked_run(0x3BD254, s);
    expect_marks(kCursorArea, {{kCursor, k.position < 0 ? kCursorMark : static_cast<u8>(k.position)}});
    EXPECT_EQ(o.cycles, k.path);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

// ---- the family as a whole ----------------------------------------------------------------------------

constexpr u32 kFirst = 0x3BCFB8, kEnd = 0x3BD2E0;

TEST_F(Slots, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // the checks' misses and entries 0 and N + 1 are reported
  const std::vector<u32> mine = harness::entries_in<L>({{kFirst, kEnd}});
  EXPECT_EQ(mine.size() - 1, 22u);
  const harness::Setup s{.init =
                             [](EeContext& c) {
                               c.gpr[sp].lo = kSp;
                               c.gpr[gp].lo = kGp;
                               mf::write_table(mf::table(kKinds, {0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0}));
                               write_slot_words({0, 0, 0x4, 0});
                               const u32 at = harness::sweep_address();
                               for (u32 k = 0; k < 0x90; k += 8) wr64(kSp + k, 0);
                               wr64(kSp + 0x30, 0x1000);
                               wr64(kSp + 0x50, 0x1000);
                               wr64(kSp + 0x80, 0x1000);
                               c.gpr[a0].lo = kOut, c.gpr[a1].lo = kOutCount, c.gpr[a2].lo = 0, c.gpr[a3].lo = 0x520000;
                               c.gpr[v0].lo = 0, c.gpr[v1].lo = 11;
                               if (at >= kFind) c.gpr[a1].lo = 3;  // a count for the search loop
                               if (at < kList) {
                                 // The scan: the slot words, s0 a slot, s1 the pressing one, s2 the sides.
                                 c.gpr[a1].lo = kSlotWords, c.gpr[a0].lo = 0;
                                 c.gpr[s0].lo = 1, c.gpr[s1].lo = 2, c.gpr[s2].lo = kSides, c.gpr[s3].lo = 1,
                                 c.gpr[s4].lo = 1;
                               } else {
                                 c.gpr[s7].lo = mf::kMenuTable, c.gpr[s6].lo = 8, c.gpr[s5].lo = 9, c.gpr[s4].lo = 10;
                                 c.gpr[s0].lo = 4, c.gpr[s2].lo = kOut, c.gpr[s1].lo = kOut + 2,
                                 c.gpr[s3].lo = kOutCount;
                                 c.gpr[v0].lo = 8 * 4;
                               }
                             },
                         .max_dispatches = 1000,
                         .writes = {{kSides, 4}, {kCursor, 1}, {kOut, 24}, {kOutCount, 2}},
                         .frame = 0x90};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
