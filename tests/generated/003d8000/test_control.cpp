// The record-set control of unit 0x3D8000: the step counter 0x3DB2A8, the
// clear 0x3DB340, the set-up 0x3DB368, the fill 0x3DB578, the processing
// pass 0x3DB698 (and 0x3DB690) and the two consumers 0x3DB758 and 0x3DB7B0.
// Unit 0x364000 runs as written (the item-table routines); unit 0x3A8000
// answers in turn and notes the flag word at each call, and P1 and P2 are
// pointed at its entries; every other unit is a recording stub. The item
// tables, the set table at 0x453FC8, the gp constants and the element
// blocks of the items are fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "generated/units/003a8000/e_003a8000.h"
#include "tests/generated/003d8000/memory_snapshot.h"
#include "tests/generated/003d8000/record_fixture.h"
#include "tests/generated/common/answers_in_turn.h"
#include "tests/generated/common/services_test.h"
#include "tests/support/capture_stderr.h"

namespace control_stand_in {

struct Seen {
  u32 target;
  u32 flags;  // the word at gp-0x6938 when the call came
};
inline std::vector<Seen> seen;

inline void note(EeContext&, u32 target) { seen.push_back({target, guest_ram::rd32(0x300000 - 0x6938)}); }

inline void restart() {
  answers_in_turn::restart();
  answers_in_turn::answers.clear();
  answers_in_turn::observe = note;
  seen.clear();
}

}  // namespace control_stand_in

ANSWERS_IN_TURN_UNIT(003a8000)

// The toSPR start of unit 0x340000 makes its copy at once (the wait then
// finds it done); its other routines only record.
void unit_00340000(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x340000>;
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  harness::stub_enter(c, target, d);
  const u32 to = static_cast<u32>(c.gpr[4].lo), from = static_cast<u32>(c.gpr[5].lo),
            qwc = static_cast<u32>(c.gpr[6].lo);
  if (target == 0x343128 && (to & 0xFFFFC000u) == 0x70000000u && from + 16 * qwc <= ps2::kEeRamSize &&
      (to & 0x3FFF) + 16 * qwc <= ps2::kScratchpadSize)
    std::memcpy(ps2::ee_scratchpad + (to & 0x3FFF), guest_ram::ram(from), 16 * qwc);
}
HARNESS_UNIT_STEP(00340000)

namespace {

using namespace services_test;
using U = kit::UnitInfo<0x3D8000>;

constexpr u32 kStep = 0x3DB2A8, kClear = 0x3DB340, kSetUp = 0x3DB368, kFill = 0x3DB578, kRunA = 0x3DB690,
              kRun = 0x3DB698, kFirst = 0x3DB758, kSecond = 0x3DB7B0, kEnd = 0x3DB808;
constexpr u32 kF = kGp - 0x6938;
constexpr u32 kSet1 = 0x1FBF680, kSet2 = 0x1FC0D00, kDescTable = 0x1FC2380;
// Stand-ins for P1 and P2: entries of unit 0x3A8000, which records them.
constexpr u32 kP1 = 0x3A94B0, kP2 = 0x3A9680;

class Control : public Fixture<0x3D8000, 0x364000, 0x3A8000, 0x358000, 0x374000, 0x360000, 0x3B8000, 0x3D0000,
                               0x348000, 0x404000, 0x40C000, 0x380000, 0x340000, 0x350000, 0x35C000, 0x400000,
                               0x3D4000> {};

const harness::Spans kGlobals = {{kGp - 0x6940, 0x830}, {kGp - 0x72B0, 8}, {kGp - 0x7274, 8}};

// ---- 0x3DB2A8 ------------------------------------------------------------------------------------

TEST_F(Control, StepCounterRunsTo0xBDAndCallsAtFiveCounts) {
  struct Case {
    i32 row, counter;
    u64 mode;
    bool call;
    u32 after;
    u64 v0;
    u64 cycles;
  } cases[] = {
      {14, 0x20, 1, false, 0x20, 15, 8},     // another row: nothing
      {15, 0x20, 0, false, 0x20, 0x57, 12},  // the mode test says no
      {15, 0x00, 1, false, 0x01, 1, 28},     {15, 0x20, 1, true, 0x21, 1, 28},
      {15, 0x45, 1, true, 0x46, 1, 30},      {15, 0x56, 1, false, 0x57, 1, 28},
      {15, 0x57, 1, true, 0x58, 1, 23},      {15, 0x58, 1, false, 0x59, 1, 27},
      {15, 0x87, 1, true, 0x88, 1, 29},      {15, 0xB9, 1, true, 0xBA, 1, 31},
      {15, 0xBC, 1, false, 0xBD, 1, 27},     {15, 0xBD, 1, false, 0x00, 0, 28},
      {15, -1, 1, false, 0x00, 1, 28},
      // A counter of -2 steps to -1, below 0xBE as a signed word: kept.
      {15, -2, 1, false, 0xFFFFFFFF, 1, 28},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.counter);
    SCOPED_TRACE(k.row);
    const harness::Setup s{.init = from_marked(kSp, kGp,
                                               [k](EeContext&) {
                                                 control_stand_in::restart();
                                                 wr32(kGp - 0x6170, static_cast<u32>(k.row));
                                                 wr32(kGp - 0x612C, static_cast<u32>(k.counter));
                                                 harness::script(0x35A648, {.v0 = k.mode});
                                               }),
                           .writes = {{kGp - 0x612C, 4}}};
    const harness::Outcome o = harness::checked_run(kStep, s);
    std::vector<u32> want;
    if (k.row == 15) want.push_back(0x35A648);
    if (k.call) want.push_back(0x374CD8);
    EXPECT_EQ(call_targets(o), want);
    if (k.call) {
      EXPECT_EQ(o.calls.back().a[0], 0x1326u);
      EXPECT_EQ(o.calls.back().a[1], 0u);
    }
    EXPECT_EQ(rd32(kGp - 0x612C), k.row == 15 && k.mode ? k.after : static_cast<u32>(k.counter));
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

TEST_F(Control, StepCounterOver190Calls) {
  harness::Setup s{.init = from_marked(kSp, kGp, [](EeContext&) {
    wr32(kGp - 0x6170, 15);
    wr32(kGp - 0x612C, 0);
    harness::script(0x35A648, {.v0 = 1});
  }),
                   .writes = {{kGp - 0x612C, 4}}};
  u32 calls = 0;
  harness::Outcome o;
  for (u32 n = 0; n < 190; ++n) {
    o = harness::run(kStep, harness::Mode::plain, {.init = n == 0 ? s.init : from_marked(kSp, kGp, [](EeContext&) {
                                                      harness::script(0x35A648, {.v0 = 1});
                                                    }),
                                                    .writes = s.writes});
    calls += static_cast<u32>(std::count_if(o.calls.begin(), o.calls.end(),
                                            [](const harness::StubCall& k) { return k.target == 0x374CD8; }));
  }
  EXPECT_EQ(calls, 5u);
  EXPECT_EQ(rd32(kGp - 0x612C), 0u) << "back at 0 after 190 steps";
}

// ---- 0x3DB340 ------------------------------------------------------------------------------------

TEST_F(Control, ClearStoresInOrder) {
  const harness::Setup s{.init = from_marked(kSp, kGp,
                                             [](EeContext&) {
                                               for (u32 a = kGp - 0x6940; a < kGp - 0x6110; a += 4) wr32(a, 0x5A5A5A5A);
                                               wr32(kGp - 0x7AE8, 0xBF400000);
                                             }),
                         .writes = kGlobals};
  const harness::Outcome o = harness::checked_run(kClear, s);
  std::vector<u32> at;
  for (const harness::Span& w : o.stores) at.push_back(w.addr);
  EXPECT_EQ(at, (std::vector<u32>{kF, kGp - 0x6124, kGp - 0x6168, kGp - 0x6130, kGp - 0x6128, kGp - 0x6120,
                                  kGp - 0x611C}));
  EXPECT_EQ(rd32(kF), 0u);
  EXPECT_EQ(rd32(kGp - 0x6124), 0xBF400000u);
  EXPECT_EQ(rd32(kGp - 0x6128), 0xBF400000u);
  EXPECT_EQ(rd32(kGp - 0x6120), 0u);
  EXPECT_EQ(rd32(kGp - 0x611C), 0u);
  EXPECT_EQ(rd32(kGp - 0x616C), 0x5A5A5A5Au) << "the mode kept";
  EXPECT_EQ(o.cycles, 9u);
}

// ---- 0x3DB368 ------------------------------------------------------------------------------------

constexpr u32 kT = 0x240000, kItems = 0x241000, kWords = 0x246000;
u32 item(u32 i) { return kItems + 0x100 * i; }

struct Table {
  u32 count;
  std::vector<u32> values;  // the value word of entry i
};

// The item table: entry i at T + 0x04 + 8 i, its item an element block with
// one element (B+0x6C = 0) of no data records.
void write_items(const Table& k, u16 item0_half) {
  std::memset(ram(kItems), 0, 0x1800);
  wr32(kT, k.count);
  for (u32 i = 0; i < k.count; ++i) {
    wr32(kT + 4 + 8 * i, item(i) - kT);
    wr32(kT + 8 + 8 * i, i < k.values.size() ? k.values[i] : 0x100 + i);
  }
  // Item 0: the word count for the clip table (and its first half for the
  // other table of clips).
  wr32(item(0), 5);
  wr16(item(0), item0_half);
  for (u32 i = 1; i < 24; ++i) {
    wr32(item(i) + 0x6C, 0);                    // one element
    wr32(item(i) + 0x20 + 0x3C, 0xABC00010u + i);  // its 14-bit field
    wr32(item(i) + 0x20 + 0x54, 0x00080000u);
  }
  for (u32 i = 0; i < 16; ++i) wr32(kWords + 4 * i, 0x10 * (i + 1));
}

harness::Setup setup_of(const Table& k, i32 mode, u16 item0_half = 5) {
  harness::Spans writes = kGlobals + harness::Spans{{kDescTable, 0x40}, {kItems, 0x1800}};
  return {.init = from_marked(kSp, kGp,
                              [k, mode, item0_half](EeContext& c) {
                                control_stand_in::restart();
                                write_items(k, item0_half);
                                std::memset(ram(kDescTable), 0xCC, 0x40);
                                wr32(kGp - 0x7AE4, 0x40400000);
                                wr32(kF, 0xFFFFFFF0);
                                wr16(kGp - 0x743A, 5);
                                c.gpr[a0].lo = static_cast<u32>(mode);
                                c.gpr[a1].lo = kT;
                                c.gpr[a2].lo = kWords;
                              }),
          .writes = writes};
}

// How the patcher left item i's element: the offset added, the mode's bits.
void expect_patched(u32 i, u32 offset, bool mode3) {
  SCOPED_TRACE(i);
  EXPECT_EQ(rd32(item(i) + 0x20 + 0x3C), 0xABC00000u | ((0x10 + i + offset) & 0x3FFF));
  EXPECT_EQ(rd32(item(i) + 0x20 + 0x54), mode3 ? 0x00200000u : 0x00180000u);
}

TEST_F(Control, SetUpWithTwentyItemsClampsToSixteen) {
  const harness::Setup s = setup_of({20, {}}, 1);
  const harness::Outcome o = harness::checked_run(kSetUp, s);
  EXPECT_EQ(rd32(kGp - 0x616C), 1u);
  EXPECT_EQ(rd32(kGp - 0x6168), 16u);
  EXPECT_EQ(rd32(kGp - 0x6130), 5u) << "S: item 0's word count (mode 1)";
  for (u32 i = 0; i < 16; ++i) EXPECT_EQ(rd32(kDescTable + 4 * i), item(i + 1)) << i;
  for (u32 i = 0; i < 16; ++i) expect_patched(i + 1, 0x10 * (i + 1), false);
  EXPECT_EQ(rd32(item(17) + 0x20 + 0x3C), 0xABC00011u + 16) << "item 17 not used";
  EXPECT_EQ(rd32(kGp - 0x6120), 0x3D9BE8u);
  EXPECT_EQ(rd32(kGp - 0x611C), 0x3DAA80u);
  EXPECT_EQ(rd32(kF), 1u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(rd32(kGp - 0x6124), 0x40400000u);
  EXPECT_EQ(rd32(kGp - 0x6128), 0x40400000u);
  // Up to the loop 57, sixteen passes of 22, the pair and the return 21.
  EXPECT_EQ(harness::own_cycles(kSetUp, kSetUp, kFill, s).own, 57u + 16 * 22 + 21);
}

TEST_F(Control, SetUpStoresSixteenOnlyForACountAboveSixteen) {
  // N is stored as counted; only a count above 16 is stored again as 16.
  struct Case {
    u32 items, n;
    std::size_t stores;
    u64 cycles;
  } cases[] = {
      {2, 1, 2, 56u + 1 * 22 + 21},     // the fewest that go on: one slot
      {4, 3, 2, 56u + 3 * 22 + 21},     // the clear, then n
      {17, 16, 2, 56u + 16 * 22 + 21},  // 16 itself is not clamped
      {18, 16, 3, 57u + 16 * 22 + 21},  // the clear, 17, then 16
      {20, 16, 3, 57u + 16 * 22 + 21},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.items);
    const harness::Setup s = setup_of({k.items, {}}, 1);
    const harness::Outcome o = harness::checked_run(kSetUp, s);
    EXPECT_EQ(rd32(kGp - 0x6168), k.n);
    EXPECT_EQ(std::count_if(o.stores.begin(), o.stores.end(),
                            [](const harness::Span& w) { return w.addr == kGp - 0x6168; }),
              static_cast<std::ptrdiff_t>(k.stores));
    for (u32 i = 0; i < k.n; ++i) EXPECT_EQ(rd32(kDescTable + 4 * i), item(i + 1)) << i;
    if (k.n < 16) {
      EXPECT_EQ(rd32(kDescTable + 4 * k.n), 0xCCCCCCCCu) << "no slot past N";
    }
    EXPECT_EQ(harness::own_cycles(kSetUp, kSetUp, kFill, s).own, k.cycles);
  }
}

// The set-up's saved registers as the run started.
void expect_s0_to_s4_kept(const harness::Outcome& o) {
  for (const u32 r : {s0, s1, s2, s3, s4}) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r)) << "s" << r - s0;
}

TEST_F(Control, SetUpSlotZeroThroughTheModeStubAndAZeroValueWord) {
  // Mode 7: slot 0 through 0x3D8490 with a1 = 3, then the loop from slot 1;
  // a value word 0 leaves its slot at 0 (item 2's, or item 1's for slot 0
  // with no call). S from the other clip table.
  const struct {
    std::vector<u32> values;
    u32 slot[3];
    u64 cycles;  // slot 0 66 (61 at a value word 0), a pass 22 (13), the pair and the return 20
  } cases[] = {
      {{0x11, 0x22, 0, 0x44}, {item(1), 0, item(3)}, 66 + 13 + 22 + 20},
      {{0x11, 0, 0x33, 0x44}, {0, item(2), item(3)}, 61 + 22 + 22 + 20},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.values[1]);
    const harness::Setup s = setup_of({4, k.values}, 7, 0x29);
    const harness::Outcome o = harness::checked_run(kSetUp, s);
    EXPECT_EQ(rd32(kGp - 0x6168), 3u);
    EXPECT_EQ(rd32(kGp - 0x6130), 5u) << "0x29 / 8";
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(rd32(kDescTable + 4 * i), k.slot[i]) << i;
    EXPECT_EQ(rd32(kDescTable + 12), 0xCCCCCCCCu);
    if (k.slot[0] != 0) {
      expect_patched(1, 0, true);
    } else {
      EXPECT_EQ(rd32(item(1) + 0x20 + 0x3C), 0xABC00011u) << "nothing called for a value word 0";
    }
    if (k.slot[1] != 0) {
      expect_patched(2, 0x20, false);
    } else {
      EXPECT_EQ(rd32(item(2) + 0x20 + 0x3C), 0xABC00012u) << "nothing called for a value word 0";
    }
    expect_patched(3, 0x30, false);
    EXPECT_EQ(rd32(kGp - 0x6120), 0x3D9588u);
    EXPECT_EQ(rd32(kGp - 0x611C), 0x3DA138u);
    EXPECT_EQ(rd32(kF), 1u);
    expect_s0_to_s4_kept(o);
    EXPECT_EQ(harness::own_cycles(kSetUp, kSetUp, kFill, s).own, k.cycles);
  }
}

TEST_F(Control, SetUpEndsEarlyWithFewItemsOrNoCount) {
  {
    harness::Setup s = setup_of({1, {}}, 1);
    s.init = harness::chained(s.init, [](EeContext&) {
               wr32(kGp - 0x6120, 0x12345678);
               wr32(kGp - 0x611C, 0x9ABCDEF0);
             }).init;
    const harness::Outcome o = harness::checked_run(kSetUp, s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    EXPECT_EQ(rd32(kF), 0u) << "F left 0";
    expect_s0_to_s4_kept(o);
    EXPECT_EQ(rd32(kGp - 0x6120), 0x12345678u) << "P1 untouched";
    EXPECT_EQ(rd32(kGp - 0x611C), 0x9ABCDEF0u) << "P2 untouched";
    EXPECT_EQ(harness::own_cycles(kSetUp, kSetUp, kFill, s).own, 29u);
  }
  {
    // A count word of -1 is fewer than two items as a signed word.
    harness::Setup s = setup_of({1, {}}, 1);
    s.init = harness::chained(s.init, [](EeContext&) { wr32(kT, 0xFFFFFFFF); }).init;
    const harness::Outcome o = harness::checked_run(kSetUp, s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    EXPECT_EQ(rd32(kF), 0u) << "F left 0";
    EXPECT_EQ(rd32(kGp - 0x6168), 0u) << "N not counted";
    expect_s0_to_s4_kept(o);
    EXPECT_EQ(harness::own_cycles(kSetUp, kSetUp, kFill, s).own, 29u);
  }
  {
    const harness::Setup s = setup_of({3, {}}, 1);
    harness::Setup z = s;
    z.init = harness::chained(s.init, [](EeContext&) { wr32(item(0), 0); }).init;  // S = 0
    const harness::Outcome o = harness::checked_run(kSetUp, z);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(rd32(kF), 0u);
    EXPECT_EQ(rd32(kGp - 0x6168), 0u);
    expect_s0_to_s4_kept(o);
  }
  {
    // A negative S (-41 / 8 toward zero, from the other clip table) ends it too.
    const harness::Setup s = setup_of({3, {}}, 7, 0xFFD7);
    const harness::Outcome o = harness::checked_run(kSetUp, s);
    EXPECT_EQ(rd32(kGp - 0x6130), static_cast<u32>(-5));
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(-5)));
    EXPECT_EQ(rd32(kF), 0u);
    EXPECT_EQ(rd32(kGp - 0x6168), 0u) << "N not counted";
    EXPECT_EQ(rd32(kDescTable), 0xCCCCCCCCu);
    expect_s0_to_s4_kept(o);
    // To the second call 25, the other table's calls 6, S and BLEZ 4, the return 8.
    EXPECT_EQ(harness::own_cycles(kSetUp, kSetUp, kFill, s).own, 25u + 6 + 4 + 8);
  }
}

// T's count word read a second time: with T laid over the selected table's
// count word (test data), selecting item 0's table (of count 1) rewrites
// it, so N = 1 - 1 = 0 ends the set-up there, with nothing counted.
TEST_F(Control, SetUpEndsWhenTheCountReadAgainLeavesNoItem) {
  constexpr u32 kOverT = kGp - 0x72AC;
  const harness::Setup s{.init = from_marked(kSp, kGp,
                                             [](EeContext& c) {
                                               control_stand_in::restart();
                                               std::memset(ram(kItems), 0, 0x100);
                                               wr32(kOverT, 3);
                                               wr32(kOverT + 4, kItems - kOverT);
                                               wr32(kItems, 1);  // item 0's table: one entry
                                               std::memset(ram(kDescTable), 0xCC, 0x40);
                                               wr32(kGp - 0x7AE4, 0x40400000);
                                               wr32(kF, 0xFFFFFFF0);
                                               c.gpr[a0].lo = 1;  // a mode that selects item 0's table
                                               c.gpr[a1].lo = kOverT;
                                               c.gpr[a2].lo = kWords;
                                             }),
                         .writes = kGlobals};
  const harness::Outcome o = harness::checked_run(kSetUp, s);
  EXPECT_EQ(rd32(kGp - 0x72B0), kItems) << "item 0's table selected";
  EXPECT_EQ(rd32(kOverT), 1u) << "its count over T's";
  EXPECT_EQ(rd32(kGp - 0x6130), 1u) << "S";
  EXPECT_EQ(rd32(kGp - 0x6168), 0u) << "N = 0 stored";
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(rd32(kF), 0u) << "F left 0";
  EXPECT_EQ(rd32(kDescTable), 0xCCCCCCCCu) << "no slot filled";
  expect_s0_to_s4_kept(o);
  // As the negative S's 43, with the branch over the other table (2), the
  // second count's call, N and its store (4) and the BLEZ with its slot (2).
  EXPECT_EQ(harness::own_cycles(kSetUp, kSetUp, kFill, s).own, 43u + 2 + 4 + 2);
}

// ---- 0x3DB578 ------------------------------------------------------------------------------------

harness::Setup fill_setup(u32 flags, i32 mode, u16 h, u32 first, u32 second, u32 elements) {
  return {.init = from_marked(kSp, kGp,
                              [=](EeContext&) {
                                control_stand_in::restart();
                                wr32(kF, flags);
                                wr32(kGp - 0x616C, static_cast<u32>(mode));
                                wr16(kGp - 0x743A, h);
                                wr32(kGp - 0x612C, 0x77);
                                wr32(kGp - 0x7AE0, 0x3F000000);
                                for (u32 r = 0; r < 24; ++r) {
                                  wr32(0x453FC8 + 12 * r, 0x10 + r);
                                  wr32(0x453FC8 + 12 * r + 4, 0x20 + r);
                                  wr32(0x453FC8 + 12 * r + 8, 0x30 + r);
                                }
                                wr32(0x453FC8 + 12 * 7, first);
                                wr32(0x453FC8 + 12 * 7 + 4, second);
                                wr32(0x453FC8 + 12 * 7 + 8, elements);
                                wr32(kSet1 + 0x1674, 0xEEEEEEEE);
                                wr32(kSet2 + 0x1674, 0xEEEEEEEE);
                                // The classifier's two queries say no: the row is the code.
                                harness::script(0x3ABCD0, {.v0 = 0});
                                harness::script(0x3BB4D8, {.v0 = 0});
                              }),
          .writes = kGlobals + harness::Spans{{kSet1, 0x3100}}};
}

TEST_F(Control, FillKeepsOnlyBitZeroAndStopsEarly) {
  struct Case {
    const char* what;
    u32 flags;
    i32 mode;
    u16 h;
    u32 first, second, elements;
    u32 after;
    bool tables;
  } cases[] = {
      {"bit 0 clear", 0x7E, 7, 7, 0x111, 0x222, 0x333, 0, false},
      {"a mode mismatch", 0x7F, 7, 8, 0x111, 0x222, 0x333, 1, false},
      {"a row without items", 0x7F, 7, 7, 0, 0, 0x333, 1, false},
      {"a row without a table", 0x7F, 7, 7, 0x111, 0x222, 0, 1, false},
      // The halfword 0x8001 read unsigned is not the word 0xFFFF8001.
      {"a top-bit mode mismatch", 0x7F, static_cast<i32>(0xFFFF8001u), 0x8001, 0x111, 0x222, 0x333, 1, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s = fill_setup(k.flags, k.mode, k.h, k.first, k.second, k.elements);
    const harness::Outcome o = harness::checked_run(kFill, s);
    EXPECT_EQ(rd32(kF), k.after);
    EXPECT_EQ(rd32(kSet1 + 0x1674), 0xEEEEEEEEu);
    EXPECT_EQ(rd32(kGp - 0x612C), 0x77u) << "the counter kept";
    if (std::string(k.what) == "a top-bit mode mismatch") {
      EXPECT_TRUE(o.calls.empty()) << "no classifier call";
    }
    if (std::string(k.what) == "bit 0 clear") {
      EXPECT_TRUE(o.calls.empty());
      EXPECT_EQ(o.cycles, 13u);
    }
  }
}

// The fill with record lists built for real: the descriptors through the
// set-up chain (its inputs as the record list's tests place them).
constexpr u32 kDescsA = 0x2A0000, kDescsB = 0x2A1000;

void place_descriptors(u32 at, u32 passing) {
  for (u32 i = 0; i <= passing; ++i) {
    record_fixture::Desc p{.a = 2, .b = 2, .c = 7, .d = 7, .flags = 1, .p19 = 0};
    p.x = static_cast<float>(i);
    p.p1a = i < passing ? 0 : -1;  // the last one unusable: the list ends
    record_fixture::place_desc(p, at + 0x20 * i);
  }
}

harness::Setup built_fill_setup(u32 first, u32 second) {
  harness::Setup s = fill_setup(1, 7, 7, first, second, 0x2B0000);
  s.init = harness::chained(s.init, [](EeContext&) {
             record_fixture::place_chain_inputs(7, {});
             record_fixture::place_class_inputs();
             wr32(kGp - 0x6168, 20);
             wr32(kGp - 0x6130, 5);
             place_descriptors(kDescsA, 2);
             place_descriptors(kDescsB, 0);  // its first unusable: nothing built
           }).init;
  s.writes = s.writes + harness::Spans{{kGp - 0x7B20, 8}};
  return s;
}

TEST_F(Control, FillBuildsBothSetsAndMarksThemFilled) {
  struct Case {
    const char* what;
    u32 first, second, after;
    u64 cycles;
  } cases[] = {
      {"both rows build", kDescsA, kDescsA, 0x67, 70},
      {"only the second item", 0, kDescsA, 0x45, 59},
      {"the second builds nothing", kDescsA, kDescsB, 0x63, 67},
      {"the first builds nothing", kDescsB, kDescsA, 0x65, 67},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s = built_fill_setup(k.first, k.second);
    const harness::Outcome o = harness::checked_run(kFill, s);
    EXPECT_EQ(rd32(kF), k.after);
    EXPECT_EQ(rd32(kGp - 0x6170), 7u) << "the row of mode 7";
    EXPECT_EQ(rd32(kSet1 + 0x1674), 0x2B0000u) << "the table into both sets";
    EXPECT_EQ(rd32(kSet2 + 0x1674), 0x2B0000u);
    EXPECT_EQ(rd32(kGp - 0x612C), 0u);
    EXPECT_EQ(rd32(kGp - 0x6124), 0x3F000000u);
    EXPECT_EQ(rd32(kGp - 0x6128), 0x3F000000u);
    EXPECT_EQ(harness::own_cycles(kFill, kFill, kRunA, s).own, k.cycles);
    if (k.first != 0) {
      EXPECT_EQ(rd16(kSet1 + 0x1678), 2u) << "two records";
    }
    if (k.second == kDescsA) {
      EXPECT_EQ(rd16(kSet2 + 0x1678), 2u);
    }
    (void)o;
  }
}

// Code 0 classifies as row 0, which is not negative: its table goes into
// both sets, its second item builds nothing.
TEST_F(Control, FillTakesRowZero) {
  harness::Setup s = built_fill_setup(0, kDescsB);
  s.init = harness::chained(s.init, [](EeContext&) {
             wr32(kGp - 0x616C, 0);
             wr16(kGp - 0x743A, 0);
             wr32(0x453FC8, 0);
             wr32(0x453FC8 + 4, kDescsB);
             wr32(0x453FC8 + 8, 0x2B0000);
           }).init;
  harness::checked_run(kFill, s);
  EXPECT_EQ(rd32(kGp - 0x6170), 0u) << "row 0";
  EXPECT_EQ(rd32(kF), 0x41u) << "the second item only, nothing built";
  EXPECT_EQ(rd32(kSet1 + 0x1674), 0x2B0000u);
  EXPECT_EQ(rd32(kSet2 + 0x1674), 0x2B0000u);
}

TEST_F(Control, FillStopsForANegativeRow) {
  // Code 0x15 classifies as -1.
  const harness::Setup s = fill_setup(0x7F, 0x15, 0x15, 0x111, 0x222, 0x333);
  const harness::Outcome o = harness::checked_run(kFill, s);
  EXPECT_EQ(rd32(kGp - 0x6170), 0xFFFFFFFFu);
  EXPECT_EQ(rd32(kF), 1u);
  EXPECT_EQ(rd32(kSet1 + 0x1674), 0xEEEEEEEEu);
  (void)o;
}

// ---- 0x3DB698, 0x3DB690 ---------------------------------------------------------------------------

harness::Setup run_setup(u32 flags, u32 p1) {
  return {.init = from_marked(kSp, kGp,
                              [=](EeContext& c) {
                                control_stand_in::restart();
                                wr32(kF, flags);
                                wr32(kGp - 0x6120, p1);
                                wr32(kGp - 0x7210, 1);  // the mode test answers 1: no step
                                wr16(kGp - 0x74D0, 7);  // 0x3D9468's mode 7: its gp float
                                wr32(kGp - 0x7B04, 0x40A00000);
                                c.gpr[a0].lo = 0x55;
                                c.fpr[20] = 0x20202020;
                              }),
          .writes = kGlobals};
}

TEST_F(Control, ProcessingRunsP1OnEachFilledSet) {
  struct Case {
    u32 flags;
    std::vector<u32> sets;
    u32 after;
  } cases[] = {
      {0x06, {kSet1, kSet2}, 0x1E}, {0x02, {kSet1}, 0x0A}, {0x04, {kSet2}, 0x14}, {0x79, {}, 0x79}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.flags);
    const harness::Setup s = run_setup(k.flags, kP1);
    const harness::Outcome o = harness::checked_run(kRun, s);
    std::vector<u32> sets;
    for (const harness::StubCall& c : o.calls)
      if (c.target == kP1) {
        sets.push_back(static_cast<u32>(c.a[0]));
        EXPECT_EQ(c.a[1], 0x55u) << "the same a1";
        EXPECT_EQ(c.f12, 0x40A00000u) << "the same f12";
      }
    EXPECT_EQ(sets, k.sets);
    EXPECT_EQ(rd32(kF), k.after) << "bits 1 and 2 kept";
    if (!k.sets.empty()) {
      // The test, the float, then per set its bit's test, the call and its
      // mark (the second set's test after the first's mark).
      const u64 first = k.flags & 2 ? 5 + 3 : 0, second = k.flags & 4 ? 5 + 3 : 0;
      EXPECT_EQ(harness::own_cycles(kRun, kRun, kFirst, s).own, 9u + 2 + 2 + 2 + 2 + 5 + first + 3 + second + 5);
    }
    EXPECT_EQ(o.ctx.fpr[20], 0x20202020u);
    if (k.sets.empty()) {
      EXPECT_EQ(o.cycles, 14u);
    }
  }
  // No P1: nothing called.
  const harness::Outcome o = harness::checked_run(kRun, run_setup(0x06, 0));
  EXPECT_TRUE(o.calls.empty());
  EXPECT_EQ(rd32(kF), 0x06u);
  // 0x3DB690 passes a1 = 1.
  const harness::Outcome p = harness::checked_run(kRunA, run_setup(0x02, kP1));
  ASSERT_FALSE(p.calls.empty());
  EXPECT_EQ(p.calls.back().a[1], 1u);
}

TEST_F(Control, ProcessingStepsTheCounterWhenTheModeTestSaysNo) {
  harness::Setup s = run_setup(0x02, kP1);
  s.init = harness::chained(s.init, [](EeContext&) {
             wr32(kGp - 0x7210, 0);
             wr32(kGp - 0x720C, 0);
             ram(0x43B800)[0] = 0;
             wr32(kGp - 0x6170, 15);
             wr32(kGp - 0x612C, 0x57);
             harness::script(0x35A648, {.v0 = 1});
           }).init;
  const harness::Outcome o = harness::checked_run(kRun, s);
  EXPECT_EQ(rd32(kGp - 0x612C), 0x58u);
  EXPECT_NE(std::find_if(o.calls.begin(), o.calls.end(), [](const harness::StubCall& c) { return c.target == 0x374CD8; }),
            o.calls.end());
}

// ---- 0x3DB758, 0x3DB7B0 ---------------------------------------------------------------------------

TEST_F(Control, ConsumersRunP2WithTheirBitClearedFirst) {
  for (u32 start : {kFirst, kSecond}) {
    const u32 bit = start == kFirst ? 8 : 0x10, set = start == kFirst ? kSet1 : kSet2;
    SCOPED_TRACE(bit);
    const harness::Setup s{.init = from_marked(kSp, kGp,
                                               [](EeContext&) {
                                                 control_stand_in::restart();
                                                 wr32(kF, 0x1F);
                                                 wr32(kGp - 0x611C, kP2);
                                               }),
                           .writes = kGlobals};
    const harness::Outcome o = harness::checked_run(start, s);
    ASSERT_EQ(call_targets(o), (std::vector<u32>{0x3621F8, kP2}));
    EXPECT_EQ(o.calls[0].a[0], 4u);
    EXPECT_EQ(o.calls[1].a[0], set);
    EXPECT_EQ(o.calls[1].a[1], kP2) << "P2's own address";
    ASSERT_FALSE(control_stand_in::seen.empty());
    EXPECT_EQ(control_stand_in::seen.back().flags, 0x1Fu & ~bit) << "cleared before P2 runs";
    EXPECT_EQ(rd32(kF), 0x1Fu & ~bit);
    EXPECT_EQ(o.cycles, 21u);
    // Without the bit, or without P2: nothing.
    for (auto [f, p2] : {std::pair<u32, u32>{0x1F & ~bit, kP2}, std::pair<u32, u32>{0x1F, 0}}) {
      harness::Setup n = s;
      n.init = harness::chained(s.init, [f = f, p2 = p2](EeContext&) {
                 wr32(kF, f);
                 wr32(kGp - 0x611C, p2);
               }).init;
      const harness::Outcome q = harness::checked_run(start, n);
      EXPECT_TRUE(q.calls.empty());
      EXPECT_EQ(rd32(kF), f);
      EXPECT_EQ(q.cycles, p2 == 0 ? 11u : 9u);
    }
  }
}

// ---- the sequence -------------------------------------------------------------------------------

// The set-up, the fill and the processing pass in turn, the record pass
// 0x3D9588 running for real through the JALR; then the consumers with P2
// pointed at a recording stub (the packet routines are tested on their own).
// Item 0 is the clip table of one clip of one frame; the mode test answers
// 1, so the timers are held and the records, still delayed, are marked.
TEST_F(Control, SetUpFillAndProcessingInTurn) {
  testsupport::StderrCapture quiet;
  const harness::Setup s{
      .init = from_marked(kSp, kGp,
                          [](EeContext& c) {
                            control_stand_in::restart();
                            write_items({3, {1, 1, 1}}, 8);  // the clip table: one clip
                            wr16(item(0) + 2, 0);
                            wr16(item(0) + 8, 1);  // its frame count
                            for (u32 k = 0; k < 3; ++k) wr16(item(0) + 8 + 0x74 + 2 * k, 0x10 * (k + 1));
                            wr32(kGp - 0x7AE4, 0x40400000);
                            wr16(kGp - 0x743A, 7);
                            record_fixture::place_chain_inputs(7, {});
                            record_fixture::place_class_inputs();
                            place_descriptors(kDescsA, 2);
                            for (u32 r = 0; r < 24; ++r) {
                              wr32(0x453FC8 + 12 * r, kDescsA);
                              wr32(0x453FC8 + 12 * r + 4, 0);
                              wr32(0x453FC8 + 12 * r + 8, 0x2B0000);
                            }
                            for (u32 k = 0; k < 7; ++k) wr32(0x521CC0 + 4 * k, 0x3D8E7C);
                            harness::script(0x3ABCD0, {.v0 = 0});
                            harness::script(0x3BB4D8, {.v0 = 0});
                            harness::script(0x35D480, {.v0 = 0x70000100});
                            wr32(kGp - 0x7210, 1);  // the mode test answers 1: no step counter
                            c.gpr[a0].lo = 7;
                            c.gpr[a1].lo = kT;
                            c.gpr[a2].lo = kWords;
                          }),
      .max_dispatches = 400000,
      .writes = kGlobals + harness::Spans{{kDescTable, 0x40}, {kItems, 0x1800}, {kSet1, 0x3100}, {kGp - 0x7B20, 8},
                                          {0x70000000, 0x4000}}};
  harness::Outcome o = harness::checked_run(kSetUp, s);
  EXPECT_EQ(rd32(kF), 1u);
  EXPECT_EQ(rd32(kGp - 0x6120), 0x3D9588u) << "mode 7: the sorted pass";
  // The fill, then the pass on the first set, on the live machine.
  for (u32 start : {kFill, kRun}) {
    SCOPED_TRACE(start);
    ps2::live_context.gpr[31].lo = 0x1000;
    ps2::live_context.gpr[4].lo = 0x55;
    ps2::live_context.pc = start;
    harness::drive(harness::Mode::plain, 400000, o, s.writes);
    EXPECT_EQ(ps2::live_context.pc, 0x1000u) << "returned";
  }
  EXPECT_EQ(rd32(kF), 0x2Bu) << "the first set filled and processed, bits 1 and 0x20 kept";
  EXPECT_EQ(rd16(kSet1 + 0x1678), 2u);
  for (u32 i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rd16(kSet1 + 0x90 * i + 0x78), 120u) << "the mode test answers 1: the timers held";
    EXPECT_EQ(ram(kSet1 + 0x90 * i)[0x83], 1) << "not listed yet: marked";
    EXPECT_EQ(ram(kSet1 + 0x90 * i)[0x84], 1);
  }
  // The pass again with the mode test answering 0: the set is processed
  // again (bits 1 and 2 are kept until the next fill), the delays counted.
  wr32(kGp - 0x7210, 0);
  wr32(kGp - 0x720C, 0);
  ram(0x43B800)[0] = 0;
  answers_in_turn::answers[0x3A9698] = {{0, 0}};
  ps2::live_context.gpr[31].lo = 0x1000;
  ps2::live_context.gpr[4].lo = 0x55;
  ps2::live_context.pc = kRun;
  harness::drive(harness::Mode::plain, 400000, o, s.writes);
  EXPECT_EQ(ps2::live_context.pc, 0x1000u);
  EXPECT_EQ(rd32(kF), 0x2Bu);
  for (u32 i = 0; i < 2; ++i) EXPECT_EQ(rd16(kSet1 + 0x90 * i + 0x78), 119u) << i;
  // The consumer of the first set, P2 a stub.
  wr32(kGp - 0x611C, kP2);
  control_stand_in::seen.clear();
  ps2::live_context.gpr[31].lo = 0x1000;
  ps2::live_context.pc = kFirst;
  harness::drive(harness::Mode::plain, 1000, o, s.writes);
  ASSERT_FALSE(control_stand_in::seen.empty());
  EXPECT_EQ(control_stand_in::seen.back().target, kP2);
  EXPECT_EQ(control_stand_in::seen.back().flags, 0x23u);
  EXPECT_EQ(rd32(kF), 0x23u);
}

// The set-up with 0x3D86D8 answering 1 (mode 7) over tables of c = 1 and
// c = 20 items, then fills that build records for real: a row with only the
// second item, then one with both, each fill followed by the processing
// pass with the record pass 0x3D9588 running through the JALR. Each step is
// a checked run from the memory the step before left.
TEST_F(Control, SetUpAnsweringOneThenFillsThatBuildRecords) {
  constexpr u32 kStale = 0x5A5A0001;  // P1 and P2 before a set-up that ends early
  auto scripts = [] {
    harness::script(record_fixture::kAngle, {.f0 = record_fixture::kAngleAnswer});
    harness::script(record_fixture::kSin, {.f0 = bits(record_fixture::kSine)});
    harness::script(record_fixture::kCos, {.f0 = bits(record_fixture::kCosine)});
    u16_random::answer({});
    harness::script(0x3ABCD0, {.v0 = 0});
    harness::script(0x3BB4D8, {.v0 = 0});
    harness::script(0x35D480, {.v0 = 0x70000100});
  };
  const harness::Spans writes = kGlobals + harness::Spans{{kDescTable, 0x40}, {kItems, 0x1800}, {kSet1, 0x3100},
                                                          {kGp - 0x7B20, 8}, {0x70000000, 0x4000}};
  auto after = [&](const memory_snapshot::Snapshot& from, std::function<void(EeContext&)> more) {
    return harness::Setup{.init = from_marked(kSp, kGp,
                                              [&from, more, scripts](EeContext& c) {
                                                from.put();
                                                control_stand_in::restart();
                                                scripts();
                                                if (more) more(c);
                                              }),
                          .max_dispatches = 400000,
                          .writes = writes};
  };
  for (u32 count : {1u, 20u}) {
    SCOPED_TRACE(count);
    const harness::Setup first{
        .init = from_marked(kSp, kGp,
                            [count, scripts](EeContext& c) {
                              control_stand_in::restart();
                              write_items({count, {}}, 8);
                              wrf(item(1) + 4, 1500.0f);  // the scale records of slots 0 and 1
                              wrf(item(2) + 4, 2500.0f);
                              std::memset(ram(kSet1), 0, 0x2D00);
                              wr32(kGp - 0x6120, kStale);
                              wr32(kGp - 0x611C, kStale);
                              wr32(kGp - 0x7AE4, 0x40400000);
                              wr32(kGp - 0x7AE0, 0x3F000000);
                              wr16(kGp - 0x743A, 7);
                              record_fixture::place_chain_inputs(7, {});
                              record_fixture::place_class_inputs();
                              // The descriptor table over the chain's scale table.
                              std::memset(ram(kDescTable), 0xCC, 0x40);
                              wr32(kSet1 + 0x1674, 0xEEEEEEEE);
                              wr32(kSet2 + 0x1674, 0xEEEEEEEE);
                              place_descriptors(kDescsA, 2);
                              for (u32 r = 0; r < 24; ++r) {
                                wr32(0x453FC8 + 12 * r, 0);  // only the second item
                                wr32(0x453FC8 + 12 * r + 4, kDescsA);
                                wr32(0x453FC8 + 12 * r + 8, 0x2B0000);
                              }
                              for (u32 k = 0; k < 7; ++k) wr32(0x521CC0 + 4 * k, 0x3D8E7C);
                              wr32(kGp - 0x7210, 1);  // the mode test answers 1: no step counter
                              wr16(kGp - 0x74D0, 7);
                              wr32(kGp - 0x7B04, 0x40A00000);
                              scripts();
                              c.gpr[a0].lo = 7;
                              c.gpr[a1].lo = kT;
                              c.gpr[a2].lo = kWords;
                            }),
        .max_dispatches = 400000,
        .writes = writes};
    memory_snapshot::Snapshot snap;
    harness::Outcome o = harness::checked_run(kSetUp, first);
    snap.take();
    if (count == 1) {
      EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
      EXPECT_EQ(rd32(kF), 0u);
      EXPECT_EQ(rd32(kGp - 0x6120), kStale) << "P1 not touched";
      EXPECT_EQ(rd32(kGp - 0x611C), kStale);
      EXPECT_EQ(rd32(kDescTable), 0xCCCCCCCCu);
      // The fill and the processing pass then do nothing.
      o = harness::checked_run(kFill, after(snap, {}));
      EXPECT_EQ(rd32(kF), 0u);
      EXPECT_TRUE(o.calls.empty());
      EXPECT_EQ(rd32(kSet1 + 0x1674), 0xEEEEEEEEu);
      EXPECT_EQ(rd32(kSet2 + 0x1674), 0xEEEEEEEEu);
      snap.take();
      o = harness::checked_run(kRun, after(snap, [](EeContext& c) { c.gpr[a0].lo = 0x55; }));
      EXPECT_TRUE(o.calls.empty());
      EXPECT_EQ(rd32(kF), 0u);
      continue;
    }
    EXPECT_EQ(rd32(kF), 1u);
    EXPECT_EQ(rd32(kGp - 0x6168), 16u);
    for (u32 i = 0; i < 16; ++i) EXPECT_EQ(rd32(kDescTable + 4 * i), item(i + 1)) << i;
    expect_patched(1, 0, true);  // slot 0 through the mode stub: mode 3, no offset
    for (u32 i = 1; i < 16; ++i) expect_patched(i + 1, 0x10 * (i + 1), false);
    EXPECT_EQ(rd32(kGp - 0x6120), 0x3D9588u);
    EXPECT_EQ(rd32(kGp - 0x611C), 0x3DA138u);

    // A row with only the second item: the second set built, the table in both.
    o = harness::checked_run(kFill, after(snap, {}));
    EXPECT_EQ(rd32(kF), 0x45u);
    EXPECT_EQ(rd32(kSet1 + 0x1674), 0x2B0000u);
    EXPECT_EQ(rd32(kSet2 + 0x1674), 0x2B0000u);
    EXPECT_EQ(rd16(kSet1 + 0x1678), 0u) << "the first set not built";
    EXPECT_EQ(rd16(kSet2 + 0x1678), 2u);
    for (u32 i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      const u32 r = kSet2 + 0x90 * i;
      EXPECT_EQ(rd32(r), r);
      EXPECT_EQ(ram(r)[0x82], 1u) << "one up: 0x3D86D8 answered 1";
      EXPECT_EQ(rd32(r + 0x74), bits(2.5f)) << "slot 1's scale over 1000";
    }
    snap.take();

    // The processing pass: the record pass on the second set only.
    o = harness::checked_run(kRun, after(snap, [](EeContext& c) { c.gpr[a0].lo = 0x55; }));
    EXPECT_EQ(rd32(kF), 0x55u);
    auto entered = [](const harness::Outcome& run) {
      std::vector<u32> sets;
      for (const harness::StubCall& k : run.calls)
        if (k.target == 0x343128) {
          sets.push_back(static_cast<u32>(k.a[1]));
        } else if (k.target == 0x400460) {
          // The record pass's first call: its a1 and f12 as given.
          EXPECT_EQ(k.a[1], 0x55u) << "the same a1";
          EXPECT_EQ(k.f12, 0x40A00000u) << "the same f12";
        }
      return sets;
    };
    EXPECT_EQ(entered(o), (std::vector<u32>{kSet2}));
    EXPECT_EQ(std::count_if(o.calls.begin(), o.calls.end(),
                            [](const harness::StubCall& k) { return k.target == 0x400460; }),
              1);
    for (u32 i = 0; i < 2; ++i) EXPECT_EQ(ram(kSet2 + 0x90 * i)[0x83], 1) << "delayed: marked";
    EXPECT_EQ(ram(kSet1)[0x83], 0);
    snap.take();

    // Then a row with both items: both sets built and processed in turn.
    o = harness::checked_run(kFill, after(snap, [](EeContext&) {
                               for (u32 r = 0; r < 24; ++r) wr32(0x453FC8 + 12 * r, kDescsA);
                             }));
    EXPECT_EQ(rd32(kF), 0x67u) << "bits 3 and 4 cleared by the fill";
    EXPECT_EQ(rd16(kSet1 + 0x1678), 2u);
    EXPECT_EQ(rd16(kSet2 + 0x1678), 2u);
    snap.take();
    o = harness::checked_run(kRun, after(snap, [](EeContext& c) { c.gpr[a0].lo = 0x55; }));
    EXPECT_EQ(rd32(kF), 0x7Fu);
    EXPECT_EQ(entered(o), (std::vector<u32>{kSet1, kSet2}));
    EXPECT_EQ(std::count_if(o.calls.begin(), o.calls.end(),
                            [](const harness::StubCall& k) { return k.target == 0x400460; }),
              2);
    for (u32 i = 0; i < 2; ++i) EXPECT_EQ(ram(kSet1 + 0x90 * i)[0x83], 1) << i;
  }
}

// ---- every entry ----------------------------------------------------------------------------

TEST_F(Control, EveryEntryStartsAtItsLabelAndEnds) {
  testsupport::StderrCapture quiet;
  constexpr u32 kScratch = 0x200000, kScratchBytes = 0x4000;
  harness::Setup s{.init = from_marked(kSp, kGp,
                                       [](EeContext& c) {
                                         control_stand_in::restart();
                                         std::memset(ram(kScratch), 0, kScratchBytes);
                                         for (u32 off = 0; off < 0x60; off += 8) wr64(kSp + off, 0x1000);
                                         wr32(kGp - 0x6120, 0);
                                         wr32(kGp - 0x611C, 0);
                                         wr32(kGp - 0x6168, 0);
                                         for (u32 r = 1; r < 32; ++r)
                                           if (r != sp && r != gp && r != ra) c.gpr[r].lo = kScratch;
                                         c.gpr[s1].lo = 0;
                                         c.gpr[s0].lo = 1;  // the item index of the slot loop
                                         // The registers' item table: three items in the scratch,
                                         // element blocks without elements.
                                         wr32(kScratch, 3);
                                         for (u32 i = 0; i < 3; ++i) {
                                           wr32(kScratch + 4 + 8 * i, 0x100 + 0x100 * i);
                                           wr32(kScratch + 8 + 8 * i, 1);
                                           wr32(kScratch + 0x100 + 0x100 * i + 0x6C, 0xFFFFFFFF);
                                         }
                                       }),
                   .max_dispatches = 200000,
                   .writes = kGlobals + harness::Spans{{kScratch, kScratchBytes}, {kDescTable, 0x40}, {kSet1, 0x3100}},
                   .frame = 0x60};
  const std::vector<u32> mine = harness::entries_in<U>({{kStep, kEnd}});
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<U>(mine, s)));
  EXPECT_EQ(mine.size() - 1, 40u);
}

}  // namespace
