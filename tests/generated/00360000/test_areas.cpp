// The blended table record and the work-area pool of unit 0x360000 (with the
// harness probes). Every other unit is a recording stub: the size routines
// 0x3986F0, 0x3986F8 and 0x345FB8 answer scripted sizes. The record table at
// 0x4161E0 and the word table at 0x4161D8 are fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "tests/generated/common/store_order.h"
#include "tests/generated/common/tables_run.h"

namespace {

using namespace unit_test;
using u13_tables::kGp;
using u13_tables::kSp;
using store_order::addresses;
using L = kit::UnitInfo<0x360000>;

constexpr u32 kResetBlend = 0x363618, kNothing = 0x363628, kSelect = 0x363630, kClear = 0x3637B0;
constexpr u32 kLayoutA = 0x3637D0, kRelease = 0x363888, kLayoutB = 0x3638F0, kGetters = 0x3639B8;
constexpr u32 kSizeArea1 = 0x3986F0, kSizeArea2 = 0x3986F8, kSizeNodes = 0x345FB8;
constexpr u32 kFreeNodes = 0x346398, kMoveArea1 = 0x399488, kReleaseArea1 = 0x3994A8, kBuildNodes = 0x346430;

constexpr u32 kCountdown = kGp - 0x72EC, kTriple = kGp - 0x72E8, kIndex = kGp - 0x6580;
constexpr u32 kWords = kGp - 0x72DC;  // W0 .. W6
constexpr u32 kW(u32 i) { return kWords + 4 * i; }
constexpr u32 kRecords = 0x4161E0, kWordTable = 0x4161D8, kCopy = 0x6E3578, kPool = 0x6E3600;

// The countdown, the triple and the seven words: one run of gp-relative words.
Spans gp_words() { return {{kCountdown, 0x2C}}; }

using Words = std::array<u32, 7>;
constexpr Words kReleased = {0, 0, 0, 0, 0, 0, kPool};
constexpr Words kLaidA = {kPool, 0x6F3600, 0x753600, 0, 0, 0x76D510, 0};
constexpr Words kLaidB = {kPool, 0x6F3600, 0x753600, 0x76D510, 0x799510, 0, 0};

void place_words(const Words& w) {
  for (u32 i = 0; i < 7; ++i) wr32(kW(i), w[i]);
}

// The W stores of a run, in order (0 .. 6).
std::vector<u32> word_stores(const harness::Outcome& o) {
  std::vector<u32> got = addresses(o, kW(0), kW(7));
  for (u32& a : got) a = (a - kW(0)) / 4;
  return got;
}


class Areas : public UnitTest<0x360000, 0x344000, 0x398000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
};

// ---- the leaves ------------------------------------------------------------------------------

TEST_F(Areas, GettersReturnTheirWordSignExtended) {
  const Words w = {0x80000010u, 0x6F3600, 0xFFFFFFF0u, 0x76D510, 0x799510, 0x7FFFFFFFu, kPool};
  for (u32 i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    const harness::Outcome o =
        u13_tables::run_marked(kGetters + 8 * i, [&](EeContext&) { place_words(w); }, {}, {{ram(kWords), 28}});
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(w[i]));
    EXPECT_EQ(o.cycles, 2u);
    EXPECT_TRUE(o.stores.empty());
    EXPECT_TRUE(harness::registers_kept(o.ctx, {gp, v0, sp, ra}));
  }
}

Spans cleared_spans(const std::vector<u32>& words) {
  Spans s;
  for (const u32 a : words) s.push_back({a, 4});
  return s;
}

TEST_F(Areas, ClearResetAndNothingTouchOnlyTheirWords) {
  const struct {
    const char* what;
    u32 routine;
    u64 cycles;
    std::vector<u32> cleared;  // addresses that end 0
  } cases[] = {
      {"clear_work_area_words", kClear, 8, {kW(0), kW(1), kW(2), kW(3), kW(4), kW(5), kW(6)}},
      {"reset_table_blend", kResetBlend, 3, {kCountdown, kIndex}},
      {"do_nothing", kNothing, 2, {}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = u13_tables::run_marked(
        k.routine,
        [](EeContext&) {
          std::memset(ram(kCountdown - 4), 0xA5, 0x34);
          std::memset(ram(kIndex - 4), 0xA5, 12);
        },
        cleared_spans(k.cleared), {{ram(kCountdown - 4), 0x34}, {ram(kIndex - 4), 12}});
    for (u32 a = kCountdown - 4; a < kCountdown + 0x30; a += 4)
      EXPECT_EQ(rd32(a), std::count(k.cleared.begin(), k.cleared.end(), a) ? 0u : 0xA5A5A5A5u) << std::hex << a;
    for (u32 a = kIndex - 4; a < kIndex + 8; a += 4)
      EXPECT_EQ(rd32(a), std::count(k.cleared.begin(), k.cleared.end(), a) ? 0u : 0xA5A5A5A5u) << std::hex << a;
    EXPECT_EQ(o.stores.size(), k.cleared.size());
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {gp, sp, ra}));
  }
}

// ---- select_table_record ---------------------------------------------------------------------

// Records n .. n + 2 of the fixture table: distinct normal floats, both signs.
float fixture_float(u32 record, u32 k) {
  const float v = 1.5f + 0.25f * static_cast<float>(record * 21 + k);
  return (record + k) % 3 == 0 ? -v : v;
}

void place_records(u32 n) {
  for (u32 r = n; r < n + 3; ++r)
    for (u32 k = 0; k < 21; ++k) wr32(kRecords + 84 * r + 4 * k, std::bit_cast<u32>(fixture_float(r, k)));
  wr32(kWordTable, 0x13579BDF);
  wr32(kWordTable + 4, 0x2468ACE0);
}

// The stores into the countdown and the triple, in order.
std::vector<u32> gp_stores(const harness::Outcome& o) { return addresses(o, kCountdown, kCountdown + 16); }

harness::Outcome select(u32 n, u32 countdown, u32 index) {
  return u13_tables::run_marked(
      kSelect,
      [=](EeContext& c) {
        place_records(n);
        std::memset(ram(kCopy), 0xA5, 84);
        wr32(kCountdown, countdown);
        wr32(kIndex, index);
        c.gpr[a0].lo = n;
        c.gpr[s0].hi = 0x5050505050505050ull;
      },
      {{kCountdown, 16}, {kCopy, 84}}, {{ram(kCopy), 84}, {ram(kCountdown), 16}});
}

TEST_F(Areas, WithoutCountdownTheTriplePointsIntoRecordNPlus2) {
  for (const u32 n : {0u, 5u, 0xFFFFFFFFu, 0xFFFFFFFEu}) {
    SCOPED_TRACE(n);
    const harness::Outcome o = select(n, 0, 1);
    const u32 b = 0x416288 + 84 * n;
    EXPECT_EQ(rd32(kTriple), b);
    EXPECT_EQ(rd32(kTriple + 4), b + 0x24);
    EXPECT_EQ(rd32(kTriple + 8), b + 0x48);
    EXPECT_EQ(rd32(kCountdown), 0u);
    EXPECT_EQ(rd32(kCopy), 0xA5A5A5A5u);  // no blend
    EXPECT_EQ(gp_stores(o), (std::vector<u32>{kTriple + 4, kTriple, kTriple + 8}));
    EXPECT_EQ(o.ctx.hi.lo, static_cast<i32>(n) < 0 ? sx(0xFFFFFFFFu) : 0u) << "HI of 84n, signed";
    EXPECT_EQ(o.ctx.lo.lo, sx(84 * n));
    EXPECT_EQ(o.cycles, 25u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[s0].hi, 0x5050505050505050ull);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {gp, v0, v1, a0, a1, a2, sp, ra}));
  }
}

// The weights 0 and 1 make the copy record n: the host's IEEE sum of the
// products is exact for these normal values.
TEST_F(Areas, WhileTheCountdownRunsTheTriplePointsAtTheBlendOfRecordN) {
  const struct {
    u32 n, countdown;
  } cases[] = {{0, 3}, {4, 1}, {2, 0x80000000u}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.n);
    const harness::Outcome o = select(k.n, k.countdown, 1);
    for (u32 i = 0; i < 21; ++i) {
      const float want = fixture_float(k.n + 2, i) * 0.0f + fixture_float(k.n, i) * 1.0f;
      EXPECT_EQ(rd32(kCopy + 4 * i), std::bit_cast<u32>(want)) << i;
    }
    EXPECT_EQ(rd32(kTriple), kCopy);
    EXPECT_EQ(rd32(kTriple + 4), kCopy + 0x24);
    EXPECT_EQ(rd32(kTriple + 8), kCopy + 0x48);
    EXPECT_EQ(rd32(kCountdown), k.countdown - 1);
    // After the 21 floats: +0x24, +0x48, the countdown, then the copy's start.
    EXPECT_EQ(gp_stores(o), (std::vector<u32>{kTriple + 4, kTriple + 8, kCountdown, kTriple}));
    EXPECT_EQ(o.cycles, 11u + 11u + 7u * 32u + 15u);
    EXPECT_EQ(o.ctx.gpr[s0].hi, 0x5050505050505050ull);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {gp, v0, v1, a0, a1, a2, a3, t0, sp, ra}));
  }
}

// ---- layouts and release -----------------------------------------------------------------------

struct Sizes {
  u32 area1 = 0x10000, area2 = 0x60000, nodes = 0x2C000;
};

harness::Outcome pool_run(u32 routine, const Words& before, const Sizes& z, u32 last_result = 0) {
  harness::script(kSizeArea1, {z.area1, 0, {}});
  harness::script(kSizeArea2, {z.area2, 0, {}});
  harness::script(kSizeNodes, {z.nodes, 0, {}});
  harness::script(kMoveArea1, {0xAAAA0001u, 0, {}});
  harness::script(kBuildNodes, {last_result, 0, {}});
  harness::script(kFreeNodes, {0xAAAA0003u, 0, {}});
  harness::script(kReleaseArea1, {0xAAAA0004u, 0, {}});
  return u13_tables::run_marked(
      routine,
      [before](EeContext& c) {
        place_words(before);
        c.gpr[s0].hi = 0x5050505050505050ull;
      },
      {{kWords, 28}}, {{ram(kWords), 28}});
}

TEST_F(Areas, LayoutsAndReleaseSetTheWordsAndCallOnlyWhenAnAreaMoves) {
  const struct {
    const char* what;
    u32 routine;
    Words before;
    Sizes sizes;
    Words after;
    std::vector<u32> calls;
    u64 v0;
    u64 cycles;
  } cases[] = {
      {"A from released", kLayoutA, kReleased, {}, kLaidA, {kSizeArea1, kSizeArea2, kMoveArea1}, 0xED0F0, 43},
      {"A after A", kLayoutA, kLaidA, {}, kLaidA, {kSizeArea1, kSizeArea2}, 0xED0F0, 41},
      {"A after B", kLayoutA, kLaidB, {}, kLaidA, {kFreeNodes, kSizeArea1, kSizeArea2}, 0xED0F0, 43},
      {"A with sizes to round", kLayoutA, kLaidA, {0x10001, 0x5FFF1, 0}, {kPool, 0x6F3610, 0x753610, 0, 0, 0x76D520, 0},
       {kSizeArea1, kSizeArea2}, 0xED0E0, 41},
      {"B from released", kLayoutB, kReleased, {}, kLaidB,
       {kSizeArea1, kSizeArea2, kSizeNodes, kMoveArea1, kBuildNodes}, 0x1234, 50},
      {"B after B", kLayoutB, kLaidB, {}, kLaidB, {kSizeArea1, kSizeArea2, kSizeNodes}, 0x799510, 46},
      {"B after A", kLayoutB, kLaidA, {}, kLaidB, {kSizeArea1, kSizeArea2, kSizeNodes, kBuildNodes}, 0x1234, 48},
      {"B with sizes to round", kLayoutB, kLaidB, {0x10000, 0x60000, 0x2BFF1},
       {kPool, 0x6F3600, 0x753600, 0x76D510, 0x799510, 0, 0}, {kSizeArea1, kSizeArea2, kSizeNodes}, 0x799510, 46},
      {"B with a node area moved by area 2", kLayoutB, kLaidB, {0x10000, 0x60001, 0x2C000},
       {kPool, 0x6F3600, 0x753610, 0x76D520, 0x799520, 0, 0}, {kSizeArea1, kSizeArea2, kSizeNodes, kBuildNodes},
       0x1234, 48},
      {"release from B", kRelease, kLaidB, {}, kReleased, {kFreeNodes, kReleaseArea1}, 0x177000, 25},
      {"release from A", kRelease, kLaidA, {}, kReleased, {kReleaseArea1}, 0x177000, 23},
      {"release when released", kRelease, kReleased, {}, kReleased, {}, 0x177000, 21},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    const harness::Outcome o = pool_run(k.routine, k.before, k.sizes, 0x1234);
    for (u32 i = 0; i < 7; ++i) EXPECT_EQ(rd32(kW(i)), k.after[i]) << "W" << i;
    EXPECT_EQ(unit_test::call_targets(o), k.calls);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[s0].hi, 0x5050505050505050ull);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {gp, v0, v1, a0, a1, sp, ra}));
    // The words in the order of each description.
    const std::vector<u32> order = k.routine == kLayoutA   ? std::vector<u32>{0, 1, 2, 3, 4, 5, 6}
                                   : k.routine == kLayoutB ? std::vector<u32>{0, 1, 2, 3, 5, 4, 6}
                                                           : std::vector<u32>{0, 6, 1, 2, 3, 4, 5};
    EXPECT_EQ(word_stores(o), order);
  }
}

// The node sizes routine gets area 3's start and end; the node builder and
// the area-1 routines get no arguments the description names.
TEST_F(Areas, TheNodeSizeRoutineGetsArea3sBounds) {
  const harness::Outcome o = pool_run(kLayoutB, kReleased, {});
  ASSERT_EQ(o.calls.size(), 5u);
  EXPECT_EQ(o.calls[2].target, kSizeNodes);
  EXPECT_EQ(o.calls[2].a[0], 0x753600u);
  EXPECT_EQ(o.calls[2].a[1], 0x76D510u);
  for (const harness::StubCall& k : o.calls) EXPECT_EQ(k.depth, 1u);
}

// ---- entries ---------------------------------------------------------------------------------

TEST_F(Areas, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<L>({{kResetBlend, 0x3639F0}});
  ASSERT_EQ(mine.size() - 1, 26u);
  harness::Setup s{.init =
                       [](EeContext& c) {
                         place_records(0);
                         place_words(kLaidA);
                         // The frames a resumed return finds: ra of release, A and B.
                         for (const u32 off : {0x00u, 0x20u, 0x30u}) wr64(kSp + off, 0x1000);
                         c.gpr[sp].lo = kSp;
                         c.gpr[gp].lo = kGp;
                         c.gpr[a0].lo = 0;
                         c.gpr[s0].lo = 0;
                         c.gpr[s3].lo = 0;
                         c.gpr[s4].lo = kCopy;
                       },
                   .max_dispatches = 200,
                   .writes = gp_words() + Spans{{kIndex, 4}, {kCopy, 84}},
                   .frame = 0x50};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

// Written so far: job_update's tail blocks and the job record's reset
// (0x360000-0x3604AF), the work areas, the tween records, the option rows, the
// dialog boxes and accessors, the main machine and its start, the waiting
// test, the second and third dialog machines with the flag tests
// (0x3604B0-0x361B87), the GS image upload packet (0x361B88-0x361D4F), the
// slot entries, order, overflow flags, placement and sending
// (0x361D50-0x3621F7) and the slot streaming and upload chains
// (0x3621F8-0x3625AF), the Y rotation matrix and the vector groups
// (0x3625B0-0x362B17), the slot records' transition and channels
// (0x362B18-0x363617) and the delta channel decoding with the head of
// 0x363FB8 (0x3639F0-0x363FFF).
TEST_F(Areas, TheUnitsOtherEntriesAreStillMisses) {
  const std::vector<u32> written = harness::entries_in<L>(
      {{0x360000, 0x360410}, {0x360410, 0x3604B0}, {0x3604B0, 0x3625B0}, {0x3625B0, 0x362B18}, {0x362B18, 0x363618},
       {kResetBlend, 0x3639F0}, {0x3639F0, 0x364000}});
  EXPECT_EQ(expect_misses_outside<L>(written),
            L::count - 26 - 10 - 18 - 23 - 37 - 2 - 12 - 17 - 8 - 21 - 17 - 101 - 22 - 28 - 3 - 3 - 26 - 30 - 6);
}

}  // namespace
