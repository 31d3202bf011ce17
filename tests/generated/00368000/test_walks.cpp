// The transition-list walks of unit 0x368000 (with the harness probes):
// 0x3691D8 with its mask byte 0x369188, and 0x369CB0 with its test switch
// 0x369E10 and byte search 0x36A008, running the unit's own condition test
// 0x369008, entry test 0x3693E0, status copy 0x36BC98 and membership test
// 0x3682A8. Unit 0x36C000 is the test's own recording stand-in: 0x36CBE8
// accepts every key but the ones a test rejects. The 9-byte table at
// 0x4FF8D0, the switch's table at 0x4FFA60, the lists, the sub-list table at
// 0x47F780, the membership lists at 0x5E8608 and the entry test's table at
// 0x4FF8E0 are game data: the tests write the entries they need.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "generated/units/common/object_records.h"
#include "tests/generated/common/object_unit_checks.h"
#include "tests/generated/00368000/lists.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {
std::set<u32> g_rejected;  // keys 0x36CBE8 answers 0 for
}  // namespace

void unit_0036c000(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x36C000>;
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  const u32 key = static_cast<u32>(c.gpr[5].lo) & 0xFFFF;
  u14_checks::t_regs().push_back({c.gpr[8].lo, c.gpr[9].lo, c.gpr[10].lo});
  harness::stub_enter(c, target, d);
  if (target == 0x36CBE8) c.gpr[2].lo = g_rejected.count(key) ? 0 : 1;
}
HARNESS_UNIT_STEP(0036c000)

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x368000>;
using u14_checks::Call;
using u14_checks::expect_calls;
using u14_checks::frame_slot;
using u14_checks::kAny;
using u14_checks::kGp;
using u14_checks::kSp;
using u14_lists::entry;
using u14_lists::Entry;
using u14_lists::kFail;
using u14_lists::kPass;
using u14_lists::kTable9;
using u14_lists::put;
using u14_lists::put_list;
using u14_lists::sub_list;

constexpr u32 kMask = 0x369188, kWalk = 0x3691D8, kEnd = 0x3693E0;
constexpr u32 kWalk2 = 0x369CB0, kSwitch = 0x369E10, kSearch = 0x36A008, kEnd2 = 0x36A050;
constexpr u32 kCases = u14_lists::kSwitchCases;  // the switch's 7 words
constexpr u32 kP = object_records::catalog::record(20);  // B's current CatalogRecord
constexpr u32 kData = 0x2468;                             // P's word +0
constexpr u32 kA = u14_checks::kR0, kB = u14_checks::kR1;
constexpr u32 kT = u14_lists::kMaskTable;
constexpr u32 kList = 0x610002;  // lists need 2-byte alignment only
constexpr u32 kCodeTest = 0x36CBE8;

// A and B cleared; A's mask index x (A+0x43C + 2 × A+0x438 with A+0x438 = 2), its input words,
// the table T and the entry test's two codes.
void place(u16 x = 0x0001) {
  std::memset(ram(kA), 0, 0x630);
  std::memset(ram(kB), 0, 0x630);
  u14_lists::place_tables();
  wr32(kA + 0x438, 2);
  wr16(kA + 0x43C + 4, x);
  wr16(kA + 0x4B4, 0x1234);
  wr16(kA + 0x4B6, 0x4B6);
  wr16(kA + 0x4B8, 0x4B8);
  wr16(kA + 0x172, 9);
}

// What the walk may store: the state A+0x172, the entry test's byte A+0x4BA and the status block.
Spans walk_writes() { return {{kA + 0x172, 2}, {kA + 0x4BA, 1}, {kA + 0x4C0, 0x10}}; }

class Walks : public UnitTest<0x368000, 0x36C000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
    g_rejected.clear();
  }
  static harness::Setup setup(std::function<void()> more, i32 s = 5, u32 list = kList) {
    return {.init = from_marked(kSp, kGp,
                                [more, s, list](EeContext& c) {
                                  u14_checks::t_regs().clear();
                                  place();
                                  if (more) more();
                                  c.gpr[a0].lo = list;
                                  c.gpr[a1].lo = static_cast<u32>(s) | 0xABCD0000u;  // only the low 16 bits count
                                  c.gpr[a2].lo = kA;
                                  c.gpr[a3].lo = kB;
                                }),
            .memory = {{ram(kA), 0x630}, {ram(kB), 0x630}},
            .writes = walk_writes()};
  }
  static harness::Outcome walk(std::function<void()> more, i32 s = 5, u32 list = kList) {
    return harness::checked_run(kWalk, setup(std::move(more), s, list));
  }
};

// 0x36CBE8 as the walk calls it for the entry at `e`.
Call code_test(u32 e) {
  return {kCodeTest, kA, rd16(e), 0x1234, 0x4B8, 0x4B6};
}

void place_cases();  // the switch's table and B's record P, below

// ---- 0x369188 ------------------------------------------------------------------------------------

TEST_F(Walks, TheMaskByteIsTheTablesEntryWithBit5ForBits4To8) {
  const struct {
    u16 x;
    u8 v0;
  } cases[] = {{0x0001, 0x01}, {0x0011, 0x21}, {0x0009, 0x06}, {0x0105, 0x30}, {0x0200 | 7, 0x80},
               {0xFF08, 0x23}, {0x00F3, 0x24}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.x);
    const harness::Outcome o = harness::checked_run(kMask, {.init = from_marked(kSp, [k](EeContext& c) {
                                                              std::memcpy(ram(kT), kTable9, sizeof kTable9);
                                                              c.gpr[a0].lo = 0xFFFF0000u | k.x;
                                                            })});
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(o.ctx.gpr[a1].lo, rd64(kT));
    EXPECT_EQ(o.ctx.gpr[a2].lo, sx(static_cast<u32>(static_cast<i8>(kTable9[8]))));
    EXPECT_EQ(o.cycles, 17u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, sp, ra}));
  }
  // A ninth byte above 0x7F comes back sign-extended in a2 (a made table, not the game's).
  u8 table[sizeof kTable9];
  std::memcpy(table, kTable9, sizeof table);
  table[8] = 0x9C;
  const harness::Outcome o = harness::checked_run(kMask, {.init = from_marked(kSp, [&table](EeContext& c) {
                                                            std::memcpy(ram(kT), table, sizeof table);
                                                            c.gpr[a0].lo = 0x0001;
                                                          })});
  EXPECT_EQ(o.ctx.gpr[v0].lo, table[0]);
  EXPECT_EQ(o.ctx.gpr[a2].lo, 0xFFFFFFFFFFFFFF9Cull);
}

// An index of 0 reads the byte just below the frame, 10-15 the frame's unwritten bytes.
TEST_F(Walks, TheMaskByteOfIndex0Or10To15IsTheStacksByte) {
  for (const u32 index : {0u, 10u, 15u}) {
    SCOPED_TRACE(index);
    const u32 frame = kSp - 0x10;
    const harness::Outcome o = harness::checked_run(kMask, {.init = from_marked(kSp, [index, frame](EeContext& c) {
                                                              std::memcpy(ram(kT), kTable9, sizeof kTable9);
                                                              for (u32 b = 0; b < 0x11; ++b)
                                                                ram(frame - 1 + b)[0] = 0xC0 + b;
                                                              c.gpr[a0].lo = index;
                                                            })});
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0xC0u + index);
  }
}

// ---- 0x3691D8 --------------------------------------------------------------------------------------

TEST_F(Walks, AListEndingAtOnceGivesItsFirstEntryWithoutATest) {
  const harness::Outcome o = walk([] { put_list(kList, {{.key = 0x8000, .mask = 0}, {}}); });
  EXPECT_EQ(o.ctx.gpr[v0].lo, kList);
  EXPECT_TRUE(o.calls.empty());
  EXPECT_EQ(rd16(kA + 0x172), 0u);  // cleared for the state tests
  EXPECT_EQ(ram(kA + 0x4CE)[0], 0u);
  // The frame and the call of 0x369188 (26), the mask (17), up to the loop head (6), the end test (4),
  // the exit (13).
  EXPECT_EQ(o.cycles, 26u + 17u + 6u + 4u + 13u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, gp, sp, ra}));
}

TEST_F(Walks, APassingEntryIsCopiedIntoTheStatusBlock) {
  const Entry e{.key = 0x0123, .param = 0x4455, .target = 0x77, .kind = 5, .mask = 0x01, .lo = 5, .hi = 5,
                .extra = 0xEE};
  const harness::Setup s = setup([e] { put_list(kList, {e, {.key = 0x8000}}); });
  const harness::Outcome o = harness::checked_run(kWalk, s);
  EXPECT_EQ(o.ctx.gpr[v0].lo, kList);
  expect_calls(o, {code_test(kList)}, 0x36C000);
  EXPECT_EQ(std::memcmp(ram(kA + 0x4C0), ram(kList), 14), 0);
  EXPECT_EQ(ram(kA + 0x4CE)[0], 1u);
  EXPECT_EQ(harness::own_cycles(kWalk, kWalk, kEnd, s).own, 101u);
}

// A first entry that fails one of a walk's tests: whether 0x36CBE8 rejects its key, and the stub
// calls made for it.
struct Failing {
  const char* what;
  Entry first;
  bool reject;
  std::vector<u32> calls;
};

// Each test that fails moves on to the next entry; the later tests are not run.
TEST_F(Walks, TheFirstFailingTestMovesOnToTheNextEntry) {
  const Failing cases[] = {
      {"the mask", {.key = 0x10, .mask = 0xFE}, false, {}},
      {"0x36CBE8", {.key = 0x10}, true, {kCodeTest}},
      {"s below the range", {.key = 0x10, .lo = 6}, false, {kCodeTest}},
      {"s above the range", {.key = 0x10, .hi = 4}, false, {kCodeTest}},
      {"0x369008", {.key = 0x10, .cond = 2}, false, {kCodeTest}},
      {"test bits 5 and 6", {.key = 0x10, .test = 0x60}, false, {kCodeTest}},
      {"flagged bits 5 and 6", {.key = 0x10, .test = 0xE1}, false, {kCodeTest}},
      {"0x3693E0", {.key = 0x10, .test = kFail}, false, {kCodeTest}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    g_rejected = k.reject ? std::set<u32>{0x10} : std::set<u32>{};
    const harness::Outcome o = walk([&k] { put_list(kList, {k.first, {.key = 0x20, .test = kPass}, {.key = 0x8000}}); });
    EXPECT_EQ(o.ctx.gpr[v0].lo, entry(kList, 1));
    std::vector<u32> want = k.calls;
    want.push_back(kCodeTest);
    EXPECT_EQ(call_targets(o), want);
    EXPECT_EQ(ram(kA + 0x4CE)[0], 1u);
    EXPECT_EQ(rd16(kA + 0x4C0), 0x20u);
  }
}

// s counts by its low 16 bits, signed, against the zero-extended bounds.
TEST_F(Walks, SIsComparedSignedWithTheBounds) {
  const struct {
    i32 s;
    u8 lo, hi;
    bool passes;
  } cases[] = {{0, 0, 0, true}, {0xFF, 0, 0xFF, true}, {-1, 0, 0xFF, false}, {0x10000, 0, 0, true},
               {0x1FFFF, 0, 0xFF, false}, {0x100, 0, 0xFF, false}, {0x90, 0x80, 0xFF, true},
               {0x7F, 0x80, 0xFF, false}, {0x80, 0x80, 0x80, true}, {0x81, 0, 0x80, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.s);
    harness::reset_run();
    const harness::Outcome o =
        walk([&k] { put_list(kList, {{.key = 0x10, .lo = k.lo, .hi = k.hi}, {.key = 0x8000}}); }, k.s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.passes ? kList : entry(kList, 1));
    // The second walk compares the same way (test code 0x65 passes through the switch).
    harness::reset_run();
    const harness::Outcome o2 = harness::checked_run(kWalk2, setup(
                                                                 [&k] {
                                                                   place_cases();
                                                                   put_list(kList, {{.key = 0x10, .test = 0x65, .lo = k.lo, .hi = k.hi},
                                                                                    {.key = 0x8000}});
                                                                 },
                                                                 k.s));
    EXPECT_EQ(o2.ctx.gpr[v0].lo, k.passes ? kList : entry(kList, 1));
  }
}

// A condition code above 0x7F reaches 0x369008 zero-extended: 0xEE and above pass there.
TEST_F(Walks, AConditionCodeAbove0x7FIsNotSignExtended) {
  harness::reset_run();
  const harness::Outcome o = walk([] { put_list(kList, {{.key = 0x10, .cond = 0xEE}, {.key = 0x8000}}); });
  EXPECT_EQ(o.ctx.gpr[v0].lo, kList);
  harness::reset_run();
  const harness::Outcome o2 = harness::checked_run(kWalk2, setup([] {
    place_cases();
    put_list(kList, {{.key = 0x10, .cond = 0xEE, .test = 0x65}, {.key = 0x8000}});
  }));
  EXPECT_EQ(o2.ctx.gpr[v0].lo, kList);
}

// A sub-list index above 0x7FFF counts unsigned from 0x47F780, in both walks.
TEST_F(Walks, ASubListIndexAbove0x7FFFIsUnsigned) {
  for (const u32 w : {kWalk, kWalk2}) {
    SCOPED_TRACE(w);
    harness::reset_run();
    const harness::Outcome o = harness::checked_run(w, setup([] {
      put_list(kList, {{.key = 0x8004, .target = 0x8001}, {.key = 0x8000}});
      // The sub-list's first entry is tested as it is: it fails by the mask or the low bound.
      put_list(sub_list(0x8001), {{.key = 0x20, .mask = 0, .lo = 9}, {.key = 0x8000}});
      put_list(0x47F780 - 14 * 0x7FFF, {{.key = 0x8000}});  // where a sign-extended index would lead
    }));
    EXPECT_EQ(o.ctx.gpr[v0].lo, entry(sub_list(0x8001), 1));
    EXPECT_TRUE(o.calls.empty());
  }
}

// The code test gets A+0x4B4, +0x4B8 and +0x4B6 zero-extended, from both walks.
TEST_F(Walks, TheCodeTestsInputsAreZeroExtended) {
  for (const u32 w : {kWalk, kWalk2}) {
    SCOPED_TRACE(w);
    harness::reset_run();
    const harness::Outcome o = harness::checked_run(w, setup([] {
      place_cases();
      wr16(kA + 0x4B4, 0x9234);
      wr16(kA + 0x4B6, 0x84B6);
      wr16(kA + 0x4B8, 0xF4B8);
      put_list(kList, {{.key = 0x33, .test = 0x65}, {.key = 0x8000}});
    }));
    expect_calls(o, {{kCodeTest, kA, 0x33, 0x9234, 0xF4B8, 0x84B6}}, 0x36C000);
  }
}

// The mask from A's input word: bit 0x20 for any of bits 4-8, T[(x AND 0xF) - 1] otherwise.
TEST_F(Walks, TheEntryMaskIsAndedWithTheMaskByte) {
  const struct {
    u16 x;
    u8 mask;
    bool passes;
  } cases[] = {{0x0001, 0x01, true}, {0x0001, 0xFE, false}, {0x0011, 0x20, true}, {0x0009, 0x02, true},
               {0x0009, 0xF9, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.x);
    harness::reset_run();
    const harness::Outcome o = walk([&k] {
      wr16(kA + 0x43C + 4, k.x);
      put_list(kList, {{.key = 0x10, .mask = k.mask}, {.key = 0x8000}});
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.passes ? kList : entry(kList, 1));
  }
}

// Sub-lists: one remembered entry, which an inner 0x8004 overwrites; the first entry of a
// sub-list is tested whatever its key.
TEST_F(Walks, ANestedSubListOverwritesTheRememberedEntry) {
  const harness::Outcome o = walk([] {
    put_list(kList, {{.key = 0x8004, .target = 100}, {.key = 0x30}, {.key = 0x8000}});
    put_list(sub_list(100), {{.key = 0x40, .mask = 0}, {.key = 0x8004, .target = 200}, {.key = 0x41}});
    put_list(sub_list(200), {{.key = 0x50, .cond = 2}, {.key = 0x8005}});
  });
  EXPECT_EQ(o.ctx.gpr[v0].lo, entry(sub_list(100), 2));  // after the inner 0x8004, not after the outer
  EXPECT_EQ(rd16(kA + 0x4C0), 0x41u);
  EXPECT_EQ(call_targets(o), (std::vector<u32>{kCodeTest, kCodeTest}));
  EXPECT_EQ(o.calls[0].a[1], 0x50u);
  EXPECT_EQ(o.calls[1].a[1], 0x41u);
}

TEST_F(Walks, AMarkerFirstInASubListIsHandedToTheCodeTest) {
  for (const bool reject : {false, true}) {
    SCOPED_TRACE(reject);
    harness::reset_run();
    g_rejected = reject ? std::set<u32>{0x8000} : std::set<u32>{};
    const harness::Outcome o = walk([] {
      put_list(kList, {{.key = 0x8004, .target = 7}, {.key = 0x8000}});
      put_list(sub_list(7), {{.key = 0x8000, .kind = 3}, {.key = 0x8005}});
    });
    ASSERT_FALSE(o.calls.empty());
    EXPECT_EQ(o.calls[0].a[1], 0x8000u);
    // Passing, the marker is where the walk stops, without the status copy; failing, the walk
    // goes on past it to the 0x8005 and back after the remembered entry.
    EXPECT_EQ(o.ctx.gpr[v0].lo, reject ? entry(kList, 1) : sub_list(7));
    EXPECT_EQ(ram(kA + 0x4CE)[0], 0u);
  }
}

// A passing entry of kind 0x2E stands for the list's end marker; a marker (or entry) of kind 0x1C
// with A+0x170 set is walked past.
TEST_F(Walks, KindsTwoEAndOneCDecideWhereTheWalkStops) {
  const struct {
    const char* what;
    u16 kind, end_kind;
    i16 a170;
    u32 stop;  // entry index in the list
    bool copied;
  } cases[] = {
      {"0x2E: the end marker", 0x2E, 3, 1, 3, false},
      {"0x2E with the marker's 0x1C and A+0x170 clear", 0x2E, 0x1C, 0, 3, false},
      {"0x2E with the marker's 0x1C and A+0x170 set", 0x2E, 0x1C, -1, 4, true},
      {"0x1C with A+0x170 set: on to the marker", 0x1C, 3, 2, 3, false},
      {"0x1C with A+0x170 clear", 0x1C, 3, 0, 0, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    const harness::Outcome o = walk([&k] {
      wr16(kA + 0x170, static_cast<u16>(k.a170));
      put_list(kList, {{.key = 0x10, .kind = k.kind},
                       {.key = 0x11, .mask = 0},
                       {.key = 0x12, .mask = 0},
                       {.key = 0x8000, .kind = k.end_kind},
                       {.key = 0x13, .kind = 4},
                       {.key = 0x8000}});
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, entry(kList, k.stop));
    EXPECT_EQ(ram(kA + 0x4CE)[0], k.copied ? 1u : 0u);
    if (k.copied) {
      EXPECT_EQ(std::memcmp(ram(kA + 0x4C0), ram(entry(kList, k.stop)), 14), 0);
    }
  }
}

// A test code with bits 5 and 6 clear runs 0x3693E0 on the entry; code 0 does not.
TEST_F(Walks, TheEntryTestRunsForANonZeroCode) {
  const harness::Outcome o = walk([] {
    put_list(kList, {{.key = 0x10, .test = kFail}, {.key = 0x11, .test = static_cast<u8>(0x80 | kPass)}, {.key = 0x8000}});
  });
  EXPECT_EQ(o.ctx.gpr[v0].lo, entry(kList, 1));
  const std::vector<u32>& p = harness::probes();
  EXPECT_NE(std::find(p.begin(), p.end(), 0x369C8Cu), p.end());  // the failing code's body
  EXPECT_NE(std::find(p.begin(), p.end(), 0x36982Cu), p.end());
}

TEST_F(Walks, EveryEntryEndsFromTheSweep) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<L>({{kMask, kEnd}});
  ASSERT_EQ(mine.size() - 1, 9u);
  harness::Setup s{.init =
                       [](EeContext& c) {
                         place();
                         put_list(kList, {{.key = 0x10, .mask = 0}, {.key = 0x11}, {.key = 0x8000}});
                         frame_slot(kSp, 1, kList);  // a made frame: s0 to s7, fp, ra
                         for (u32 r = 2; r < 10; ++r) frame_slot(kSp, r, kA);
                         frame_slot(kSp, 10, 0x1000);
                         wr32(kSp, 0x1234);
                         c.gpr[gp].lo = kGp;
                         c.gpr[sp].lo = kSp;
                         c.gpr[a0].lo = kList;
                         c.gpr[a2].lo = kA;
                         c.gpr[a3].lo = kB;
                         c.gpr[s0].lo = kList;
                         c.gpr[s2].lo = kA;
                         c.gpr[s3].lo = kB;
                         c.gpr[s4].lo = 0xFF;
                         c.gpr[s5].lo = kList;
                         c.gpr[fp].lo = 0x47F780;
                         c.gpr[v1].lo = 0x8000;  // the skip loop's end key
                       },
                   .writes = walk_writes(),
                   .frame = 0xB0};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}


// ---- 0x36A008 ------------------------------------------------------------------------------------

TEST_F(Walks, TheByteSearchStopsAtTheFirstMatch) {
  constexpr u32 kBytes = 0x620000;
  const struct {
    u32 n;
    u64 v0;
    u64 cycles;
  } cases[] = {{0, 1, 5},       {3, 1, 24},       {1, 1, 12},       {4, 1, 30},
               {5, 0, 32},      {0x103, 0, 32},   {0x10003, 1, 24}, {0x10000, 1, 5}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.n);
    const harness::Outcome o = harness::checked_run(kSearch, {.init = from_marked(kSp, [k](EeContext& c) {
                                                                const u8 p[4] = {1, 2, 3, 4};
                                                                std::memcpy(ram(kBytes), p, 4);
                                                                c.gpr[a0].lo = kBytes;
                                                                c.gpr[a1].lo = k.n;
                                                              })});
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_EQ(o.ctx.gpr[a1].lo, k.n & 0xFFFF);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, sp, ra}));
  }
  // A byte above 0x7F matches n zero-extended.
  for (const u32 n : {0x90u, 0xFF90u}) {
    SCOPED_TRACE(n);
    const harness::Outcome o = harness::checked_run(kSearch, {.init = from_marked(kSp, [n](EeContext& c) {
                                                                const u8 p[4] = {0x90, 2, 3, 4};
                                                                std::memcpy(ram(kBytes), p, 4);
                                                                c.gpr[a0].lo = kBytes;
                                                                c.gpr[a1].lo = n;
                                                              })});
    EXPECT_EQ(o.ctx.gpr[v0].lo, n == 0x90 ? 1u : 0u);
    EXPECT_EQ(o.cycles, n == 0x90 ? 12u : 32u);
  }
}

// ---- 0x369E10 ------------------------------------------------------------------------------------

// The switch's table as the tests write it: c 0x60-0x66 to the seven bodies in address order.
void place_cases() {
  u14_lists::place_switch_cases();
  std::memset(ram(kP), 0, object_records::catalog::kSize);
  wr32(kB + 0xC0, kP);
  wr32(kP, kData);
  const u8 kinds[4] = {5, 6, 7, 8};
  std::memcpy(ram(kP + 0x28), kinds, 4);
  wr16(object_records::views::kLists + 2 * 10, 3);  // the list from position 10: records 3, 20
  wr16(object_records::views::kLists + 2 * 11, 20);
  wr16(object_records::views::kLists + 2 * 12, 0xFFFF);
  wr16(object_records::views::kLists + 2 * 13, 20);  // past the end
  std::memset(ram(object_records::catalog::record(3)), 0, 4);
}

// The switch run on the entry at kList with test code `code`, A and B.
harness::Setup switch_setup(u8 code, std::function<void()> set) {
  return {.init = from_marked(kSp,
                              [code, set](EeContext& c) {
                                place();
                                place_cases();
                                put(kList, {.key = 0x10, .test = code});
                                set();
                                c.gpr[a0].lo = kList;
                                c.gpr[a1].lo = kA;
                                c.gpr[a2].lo = kB;
                              }),
          .memory = {{ram(kA), 0x630}, {ram(kB), 0x630}}};
}

TEST_F(Walks, TheSwitchAnswersByItsSevenBodies) {
  const struct {
    const char* what;
    u8 code;
    std::function<void()> set;
    u64 v0;
  } cases[] = {
      {"0x60: A+0x12F clear", 0x60, [] {}, 0},
      {"0x60: both below", 0x60, [] { ram(kA + 0x12F)[0] = 1, wr16(kA + 0x40, 0x2AA9), wr16(kB + 0x40, 0x2AA9); }, 1},
      {"0x60: A+0x40 at 0x2AAA", 0x60, [] { ram(kA + 0x12F)[0] = 1, wr16(kA + 0x40, 0x2AAA); }, 0},
      {"0x60: B+0x40 at 0x2AAA", 0x60, [] { ram(kA + 0x12F)[0] = 1, wr16(kB + 0x40, 0x2AAA); }, 0},
      {"0x61: kind 0x412 and a byte of P", 0x61, [] { wr16(kB + 0xD0, 0x412), wr16(kList + 4, 7); }, 1},
      {"0x61: no byte of P", 0x61, [] { wr16(kB + 0xD0, 0x412), wr16(kList + 4, 9); }, 0},
      {"0x61: n 0", 0x61, [] { wr16(kB + 0xD0, 0x412); }, 1},
      {"0x61: P+0x24 bit 3", 0x61, [] { wr16(kB + 0xD0, 0x412), wr32(kP + 0x24, 8), wr16(kList + 4, 7); }, 0},
      {"0x61: kind 0x217", 0x61, [] { wr16(kB + 0xD0, 0x217), wr16(kList + 4, 7); }, 0},
      {"0x61: A+0x40 at 0x2AAA", 0x61, [] { wr16(kB + 0xD0, 0x412), wr16(kA + 0x40, 0x2AAA); }, 0},
      {"0x62: kind 0x217", 0x62, [] { wr16(kB + 0xD0, 0x217), wr16(kList + 4, 5); }, 1},
      {"0x62: kind 0x412", 0x62, [] { wr16(kB + 0xD0, 0x412), wr16(kList + 4, 5); }, 0},
      {"0x63: kind 0x10F", 0x63, [] { wr16(kB + 0xD0, 0x10F), wr16(kList + 4, 8); }, 1},
      {"0x63: B+0x40 at 0x2AAA", 0x63, [] { wr16(kB + 0xD0, 0x10F), wr16(kB + 0x40, 0x2AAA); }, 0},
      {"0x64: kind 0x412", 0x64, [] { wr16(kB + 0xD0, 0x412), wr16(kList + 4, 6); }, 1},
      {"0x64: kind 0x217", 0x64, [] { wr16(kB + 0xD0, 0x217), wr16(kList + 4, 6); }, 1},
      {"0x64: kind 0x10F", 0x64, [] { wr16(kB + 0xD0, 0x10F), wr16(kList + 4, 6); }, 0},
      {"0x64: a byte of P with n above 0xFF", 0x64, [] { wr16(kB + 0xD0, 0x217), wr16(kList + 4, 0x106); }, 0},
      {"0x65: E+4 at B+0x10C", 0x65, [] { wr16(kList + 4, 5), wr16(kB + 0x10C, 5); }, 1},
      {"0x65: 0xFFFF against -1", 0x65, [] { wr16(kList + 4, 0xFFFF), wr16(kB + 0x10C, 0xFFFF); }, 0},
      {"0x65: B+0x40 at 0x2AAA", 0x65, [] { wr16(kB + 0x40, 0x2AAA); }, 0},
      {"0x66: P's data in the list", 0x66, [] { wr32(object_records::catalog::record(20), kData), wr16(kList + 4, 10); },
       1},
      {"0x66: past the list's end", 0x66, [] { wr16(kList + 4, 12); }, 0},
      {"0x66: A+0x40 at 0x2AAA", 0x66, [] { wr16(kA + 0x40, 0x2AAA), wr16(kList + 4, 10); }, 0},
      // Halves with bit 15 set and the 0x2AAA bound in every body.
      {"0x60: both negative", 0x60, [] { ram(kA + 0x12F)[0] = 1, wr16(kA + 0x40, 0x8000), wr16(kB + 0x40, 0x8000); }, 1},
      {"0x61: both negative", 0x61,
       [] { wr16(kB + 0xD0, 0x412), wr16(kList + 4, 7), wr16(kA + 0x40, 0x8000), wr16(kB + 0x40, 0x8000); }, 1},
      {"0x61: B+0x40 at 0x2AAA", 0x61, [] { wr16(kB + 0xD0, 0x412), wr16(kB + 0x40, 0x2AAA); }, 0},
      {"0x61: kind 0x8412", 0x61, [] { wr16(kB + 0xD0, 0x8412), wr16(kList + 4, 7); }, 0},
      {"0x62: P+0x24 bit 3", 0x62, [] { wr16(kB + 0xD0, 0x217), wr32(kP + 0x24, 8), wr16(kList + 4, 5); }, 0},
      {"0x62: both negative", 0x62,
       [] { wr16(kB + 0xD0, 0x217), wr16(kList + 4, 5), wr16(kA + 0x40, 0x8000), wr16(kB + 0x40, 0x8000); }, 1},
      {"0x62: A+0x40 at 0x2AAA", 0x62, [] { wr16(kB + 0xD0, 0x217), wr16(kA + 0x40, 0x2AAA); }, 0},
      {"0x62: B+0x40 at 0x2AAA", 0x62, [] { wr16(kB + 0xD0, 0x217), wr16(kB + 0x40, 0x2AAA); }, 0},
      {"0x62: kind 0x8217", 0x62, [] { wr16(kB + 0xD0, 0x8217), wr16(kList + 4, 5); }, 0},
      {"0x63: P+0x24 bit 3", 0x63, [] { wr16(kB + 0xD0, 0x10F), wr32(kP + 0x24, 8), wr16(kList + 4, 8); }, 0},
      {"0x63: both negative", 0x63,
       [] { wr16(kB + 0xD0, 0x10F), wr16(kList + 4, 8), wr16(kA + 0x40, 0x8000), wr16(kB + 0x40, 0x8000); }, 1},
      {"0x63: A+0x40 at 0x2AAA", 0x63, [] { wr16(kB + 0xD0, 0x10F), wr16(kA + 0x40, 0x2AAA); }, 0},
      {"0x63: kind 0x810F", 0x63, [] { wr16(kB + 0xD0, 0x810F), wr16(kList + 4, 8); }, 0},
      {"0x64: P+0x24 bit 3", 0x64, [] { wr16(kB + 0xD0, 0x412), wr32(kP + 0x24, 8), wr16(kList + 4, 6); }, 0},
      {"0x64: both negative", 0x64,
       [] { wr16(kB + 0xD0, 0x412), wr16(kList + 4, 6), wr16(kA + 0x40, 0x8000), wr16(kB + 0x40, 0x8000); }, 1},
      {"0x64: A+0x40 at 0x2AAA", 0x64, [] { wr16(kB + 0xD0, 0x412), wr16(kA + 0x40, 0x2AAA); }, 0},
      {"0x64: B+0x40 at 0x2AAA", 0x64, [] { wr16(kB + 0xD0, 0x412), wr16(kB + 0x40, 0x2AAA); }, 0},
      {"0x64: kind 0x8412", 0x64, [] { wr16(kB + 0xD0, 0x8412), wr16(kList + 4, 6); }, 0},
      {"0x66: both negative", 0x66,
       [] {
         wr32(object_records::catalog::record(20), kData), wr16(kList + 4, 10), wr16(kA + 0x40, 0x8000),
             wr16(kB + 0x40, 0x8000);
       },
       1},
      {"0x66: B+0x40 at 0x2AAA", 0x66, [] { wr16(kB + 0x40, 0x2AAA), wr16(kList + 4, 10); }, 0},
      {"0x67: above the table", 0x67, [] { wr32(kCases + 4 * 7, 0x369E50), ram(kA + 0x12F)[0] = 1; }, 0},
      {"0x5F: below it", 0x5F, [] { ram(kA + 0x12F)[0] = 1; }, 0},
      {"0xE0: the flag bit left out", 0xE0, [] { ram(kA + 0x12F)[0] = 1; }, 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    const harness::Outcome o = harness::checked_run(kSwitch, switch_setup(k.code, k.set));
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

TEST_F(Walks, TheSwitchsBlocksCost) {
  const auto run = [](u8 code, std::function<void()> set) {
    return harness::checked_run(kSwitch, switch_setup(code, std::move(set)));
  };
  // Out of range: the block to the range test (8), the exit (3).
  EXPECT_EQ(run(0x67, [] {}).cycles, 8u + 3u);
  // 0x60 through the shared test: the table jump (6), 0x369E50 (3 + 2), both below (4 + 4), exit.
  EXPECT_EQ(run(0x60, [] { ram(kA + 0x12F)[0] = 1; }).cycles, 8u + 6u + 3u + 2u + 4u + 3u + 3u);
  // 0x64 with kind 0x217 and n = 5: the body (17), the call (4), the search's 12 (P+0x28 holds 5), the
  // B (2), exit.
  EXPECT_EQ(run(0x64, [] { wr16(kB + 0xD0, 0x217), wr16(kList + 4, 5); }).cycles,
            8u + 6u + 17u + 4u + 12u + 2u + 3u);
}

// ---- 0x369CB0 ------------------------------------------------------------------------------------

TEST_F(Walks, TheSecondWalkEndsAtOnceOnAMarkerAndKeepsTheState) {
  const harness::Outcome o =
      harness::checked_run(kWalk2, setup([] { put_list(kList, {{.key = 0x8000, .lo = 9}, {}}); }));
  EXPECT_EQ(o.ctx.gpr[v0].lo, kList);
  EXPECT_TRUE(o.calls.empty());
  EXPECT_EQ(rd16(kA + 0x172), 9u);
  // The frame (24), the key test (4), the exit (13).
  EXPECT_EQ(o.cycles, 24u + 4u + 13u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, gp, sp, ra}));
}

// The tests in their order; a passing entry is returned as it is, without the status copy.
TEST_F(Walks, TheSecondWalksTestsRunInTheirOrder) {
  const Failing cases[] = {
      {"s below the range", {.key = 0x10, .test = 0x65, .lo = 6}, false, {}},
      {"s above the range", {.key = 0x10, .test = 0x65, .hi = 4}, false, {}},
      {"0x36CBE8", {.key = 0x10, .test = 0x65}, true, {kCodeTest}},
      {"0x369008", {.key = 0x10, .cond = 2, .test = 0x65}, false, {kCodeTest}},
      {"code 0x60", {.key = 0x10, .test = 0x60}, false, {kCodeTest}},
      {"code 0", {.key = 0x10}, false, {kCodeTest}},
      {"0x369E10 answers 0", {.key = 0x10, .test = 0x65, .param = 1}, false, {kCodeTest}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    g_rejected = k.reject ? std::set<u32>{0x10} : std::set<u32>{};
    const harness::Setup s = setup([&k] {
      place_cases();
      ram(kA + 0x12F)[0] = 1;  // code 0x60 would pass through 0x369E10
      put_list(kList, {k.first, {.key = 0x20, .test = 0xE5, .mask = 0}, {.key = 0x8000}});
    });
    const harness::Outcome o = harness::checked_run(kWalk2, s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, entry(kList, 1));
    std::vector<u32> targets = k.calls;
    targets.push_back(kCodeTest);
    EXPECT_EQ(call_targets(o), targets);
    EXPECT_EQ(ram(kA + 0x4CE)[0], 0u);
    EXPECT_EQ(rd16(kA + 0x172), 9u);
  }
  // The code test's arguments: A+0x4B4 in a2, A+0x4B8 in a3, A+0x4B6 in t0.
  const harness::Outcome o = harness::checked_run(
      kWalk2, setup([] {
        place_cases();
        put_list(kList, {{.key = 0x33, .test = 0x65}, {.key = 0x8000}});
      }));
  EXPECT_EQ(o.ctx.gpr[v0].lo, kList);
  expect_calls(o, {code_test(kList)}, 0x36C000);
  // Code 0x61, the first the switch takes, passes through it.
  const harness::Outcome at61 = harness::checked_run(
      kWalk2, setup([] {
        place_cases();
        wr16(kB + 0xD0, 0x412);
        put_list(kList, {{.key = 0x33, .test = 0x61}, {.key = 0x8000}});
      }));
  EXPECT_EQ(at61.ctx.gpr[v0].lo, kList);
}

TEST_F(Walks, TheSecondWalkKeepsOneRememberedEntry) {
  const harness::Outcome o = harness::checked_run(kWalk2, setup([] {
    place_cases();
    put_list(kList, {{.key = 0x8004, .target = 100}, {.key = 0x30, .test = 0x65}, {.key = 0x8000}});
    put_list(sub_list(100), {{.key = 0x8000, .test = 0x65, .param = 1},
                             {.key = 0x8004, .target = 200},
                             {.key = 0x41, .test = 0x65}});
    put_list(sub_list(200), {{.key = 0x50, .cond = 2}, {.key = 0x8005}});
  }));
  EXPECT_EQ(o.ctx.gpr[v0].lo, entry(sub_list(100), 2));
  ASSERT_EQ(call_targets(o), (std::vector<u32>{kCodeTest, kCodeTest, kCodeTest}));
  EXPECT_EQ(o.calls[0].a[1], 0x8000u);  // the marker first in the sub-list, tested
  EXPECT_EQ(o.calls[1].a[1], 0x50u);
  EXPECT_EQ(o.calls[2].a[1], 0x41u);
}

TEST_F(Walks, EveryEntryOfTheSecondWalkEndsFromTheSweep) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> walk = harness::entries_in<L>({{kWalk2, kSwitch}});
  ASSERT_EQ(walk.size() - 1, 5u);
  harness::Setup s{.init =
                       [](EeContext& c) {
                         place();
                         place_cases();
                         put_list(kList, {{.key = 0x10, .lo = 9}, {.key = 0x11, .test = 0x65}, {.key = 0x8000}});
                         const u64 frame[] = {kList, 5, kA, kB, kList, 0x1234, 0x4B6, 0x4B8, 0x47F780, 0x1000};
                         for (u32 r = 0; r < 10; ++r) frame_slot(kSp, r, frame[r]);  // a made frame
                         c.gpr[gp].lo = kGp;
                         c.gpr[sp].lo = kSp;
                         c.gpr[a0].lo = kList;
                         c.gpr[a1].lo = 5;
                         c.gpr[a2].lo = kA;
                         c.gpr[a3].lo = kB;
                         const u32 regs[] = {s0, s1, s2, s3, s4, s5, s6, s7, fp};
                         for (u32 r = 0; r < 9; ++r) c.gpr[regs[r]].lo = frame[r];
                       },
                   .writes = walk_writes(),
                   .frame = 0xA0};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(walk, s)));
  const std::vector<u32> leaves = harness::entries_in<L>({{kSwitch, kEnd2}});
  ASSERT_EQ(leaves.size() - 1, 12u);
  harness::Setup t{.init =
                       [](EeContext& c) {
                         place();
                         place_cases();
                         put(kList, {.key = 0x10, .test = 0x61, .param = 7});
                         frame_slot(kSp, 0, 0x1000);
                         c.gpr[sp].lo = kSp;
                         c.gpr[a0].lo = kList;
                         c.gpr[a1].lo = kA;
                         c.gpr[a2].lo = kB;
                         c.gpr[v1].lo = kP;
                         if (harness::sweep_address() == 0x36A020) {  // the search's loop: p, n, the index, 4
                           c.gpr[a0].lo = kP + 0x28;
                           c.gpr[a1].lo = 9;
                           c.gpr[v1].lo = 0;
                           c.gpr[a2].lo = 4;
                         }
                       },
                   .frame = 0x10};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(leaves, t)));
}

}  // namespace
