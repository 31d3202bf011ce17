// The guarded-entry scan, its application and the random code picks of unit
// 0x36C000 (with the harness probes), with the condition test of unit
// 0x368000 running real. Units 0x380000 (the game's generator 0x3800D8) and
// 0x3AC000 (the byte lookups 0x3AD8E0 and 0x3ADA08) are the tests' own
// recording stand-ins: a scripted sequence of draws, and bytes read from
// fixtures as those routines are described to. The GuardedEntry runs, the
// flag bytes at 0x43B968, the jump tables at 0x4FFC60 and 0x4FFCC0 and the
// records behind 0x415840 are fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "generated/units/common/object_records.h"
#include "tests/generated/common/object_unit_checks.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {
std::vector<u64> g_draws;  // what 0x3800D8 answers, in turn
std::size_t g_next = 0;
u32 target_of(u32 base, u32 e, u32 count, const u32* addr) { return base && e >= 1 && e <= count ? addr[e] : 0; }
}  // namespace

void unit_00380000(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x380000>;
  harness::stub_enter(c, target_of(I::base, e, I::count, I::addr.data()), d);
  c.gpr[2].lo = g_draws.empty() ? 0 : g_draws[g_next++ % g_draws.size()];
}
HARNESS_UNIT_STEP(00380000)

void unit_003ac000(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x3AC000>;
  const u32 target = target_of(I::base, e, I::count, I::addr.data());
  const u32 a = static_cast<u32>(c.gpr[4].lo), b = static_cast<u32>(c.gpr[5].lo);
  harness::stub_enter(c, target, d);
  if (target == 0x3ADA08) c.gpr[2].lo = guest_ram::ram(a + b)[0];
  if (target == 0x3AD8E0) {
    const u32 record = guest_ram::rd32(0x415840 + 4 * static_cast<u32>(static_cast<i16>(a)));
    c.gpr[2].lo = guest_ram::ram(record + 7)[0];
  }
}
HARNESS_UNIT_STEP(003ac000)

namespace {

using namespace unit_test;
using namespace object_records;
using M = kit::UnitInfo<0x36C000>;

constexpr u32 kScan = 0x36C1A0, kApply = 0x36C228, kPickExcept = 0x36C278, kPick = 0x36C318;
constexpr u32 kDraw = 0x3800D8, kByteOf = 0x3AD8E0, kByteAt = 0x3ADA08;
constexpr u32 kA = object::kSlot0, kB = object::kSlot1, kCat = catalog::record(20);
constexpr u32 kFlags = 0x43B968, kExceptTable = 0x4FFC60, kPickTable = 0x4FFCC0;
constexpr u32 kRecords = 0x620000;  // the records the word table at 0x415840 names
constexpr u32 kSp = 0x1F0000;
constexpr u32 kRun = 800;

// Code v's byte through 0x3AD8E0 (index 8v) is 0x40 + v; index -8's is 0xEE.
void place_bytes() {
  for (i32 v = -1; v <= 0x21; ++v) {
    const u32 record = kRecords + 0x10 * static_cast<u32>(v + 1);
    wr32(0x415840 + 4 * static_cast<u32>(8 * v), record);
    ram(record)[7] = v < 0 ? 0xEE : static_cast<u8>(0x40 + v);
  }
}
u64 byte_of(i32 v) { return v < 0 ? 0xEE : 0x40 + static_cast<u32>(v); }

void place_run(const std::vector<u16>& codes, u32 first = kRun) {
  wr16(kCat + catalog::kGuarded, static_cast<u16>(first));
  for (u32 i = 0; i < codes.size(); ++i) {
    wr16(guarded::entry(first + i), codes[i]);
    wr16(guarded::entry(first + i) + 2, 0x1000 + i);
  }
}

class Guarded : public UnitTest<0x368000, 0x36C000, 0x380000, 0x3AC000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
    g_draws.clear();
  }
  static harness::Outcome run(u32 start, std::function<void(EeContext&)> init, Spans writes = {}) {
    harness::Setup s{.init = from_marked([init](EeContext& c) {
                       for (const u32 r : {s0, s1, s2, s3}) c.gpr[r].hi = 0x5000000000000000ull + r;
                       std::memset(ram(kA), 0, 0x420);
                       std::memset(ram(kB), 0, 0x40);
                       wr16(kA + 0x28, 9);
                       place_bytes();
                       g_next = 0;
                       c.gpr[sp].lo = kSp;
                       c.gpr[a0].lo = kA;
                       c.gpr[a1].lo = kB;
                       c.gpr[a2].lo = kCat;
                       init(c);
                     }),
                     .max_dispatches = 1000000,
                     .writes = std::move(writes)};
    return harness::checked_run(start, s);
  }
  static void saved_registers_kept(const harness::Outcome& o) {
    for (const u32 r : {s0, s1, s2, s3}) EXPECT_EQ(o.ctx.gpr[r].hi, 0x5000000000000000ull + r) << r;
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
};

// ---- the scan ------------------------------------------------------------------------------

TEST_F(Guarded, ScanReturnsTheFirstEntryThatHoldsOrTheRunsEnd) {
  // A+0x28 = 9: code 10 holds (A+0x28 is 10 - 1), codes 2-4 do not, 0 always does.
  const struct {
    const char* what;
    std::vector<u16> run;
    u32 found;   // index in the run
    u32 tested;  // entries handed to the condition test
    u32 first = kRun;  // the record's index of its run
  } cases[] = {
      {"a run that starts with its end", {0xFFFF, 10}, 0, 0},
      {"no condition holds", {2, 3, 4, 0xFFFF}, 3, 3},
      {"the second holds", {2, 10, 0, 0xFFFF}, 1, 2},
      {"code 0 holds at once", {0, 2, 0xFFFF}, 0, 1},
      {"0x8000 is a negative code", {0x8000, 0xFFFF}, 1, 1},
      // Read signed, the index would name entry -0x7FFF, whose code 0 holds.
      {"an index of 0x8001 is unsigned", {2, 0xFFFF}, 1, 1, 0x8001},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = run(kScan, [&k](EeContext&) {
      place_run(k.run, k.first);
      if (k.first >= 0x8000) wr16(guarded::entry(k.first - 0x10000), 0);  // the entry a signed index would name
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, guarded::entry(k.first + k.found));
    EXPECT_EQ(o.ctx.lo.lo, 10u * k.first);  // the index times 10 through LO
    EXPECT_TRUE(o.calls.empty());
    saved_registers_kept(o);
    // Own blocks; each test of a low code costs the condition test 36, of code 0 11.
    const bool end = k.found == k.tested;
    u64 callee = 0;
    for (u32 i = 0; i < k.tested; ++i) callee += k.run[i] == 0 ? 11 : 36;
    EXPECT_EQ(o.cycles, 16 + 9 * k.tested + (end ? 3 : 0) + 8 + callee);
  }
}

TEST_F(Guarded, ApplyStoresTheValueAndTheKindOfTheEntryFound) {
  const struct {
    u16 value;
    u16 ca;
    u8 kind;
    u64 cycles;
  } cases[] = {{0x0ABC, 0x0ABC, 0, 17}, {0x4ABC, 0, 1, 18}, {0x8123, 0x0123, 2, 17}, {0xFFFF, 0x3FFF, 3, 17}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.value);
    const harness::Outcome o = run(
        kApply,
        [&k](EeContext&) {
          place_run({0xFFFF});  // applied to the run's end
          wr16(guarded::entry(kRun) + 2, k.value);
        },
        {{kA + 0xCA, 2}, {kA + 0x11B, 1}});
    EXPECT_EQ(rd16(kA + 0xCA), k.ca);
    EXPECT_EQ(ram(kA)[0x11B], k.kind);
    std::vector<u32> order;
    for (const harness::Span& s : o.stores)
      if (s.addr >= kA) order.push_back(s.addr);
    std::vector<u32> want = {kA + 0xCA, kA + 0x11B};
    if (k.kind == 1) want.push_back(kA + 0xCA);
    EXPECT_EQ(order, want);
    saved_registers_kept(o);
    EXPECT_EQ(o.cycles, k.cycles + 27);  // the scan on a run that starts with its end: 27
  }
}

// ---- the pick with an exclusion --------------------------------------------------------------

constexpr u32 kDrawable = 0x36C2BC, kSkipped = 0x36C2D0;

TEST_F(Guarded, PickWithAnExclusionDrawsFromTheListItBuilds) {
  // Odd codes from 0xB on may be drawn, even ones are skipped.
  auto table = [] {
    for (u32 i = 0xB; i <= 0x21; ++i) wr32(kExceptTable + 4 * (i - 0xB), (i & 1) ? kDrawable : kSkipped);
  };
  std::vector<u32> list;
  for (u32 i = 0; i <= 0x21; ++i)
    if (i != 3 && (i < 0xB || (i & 1))) list.push_back(i);
  for (const u32 r : {0u, 5u, static_cast<u32>(list.size() - 1)}) {
    SCOPED_TRACE(r);
    g_draws = {r};
    const harness::Outcome o = run(kPickExcept, [&table](EeContext& c) {
      table();
      c.gpr[a0].lo = 3;
    });
    ASSERT_EQ(o.calls.size(), 2u);
    EXPECT_EQ(o.calls[0].target, kDraw);
    EXPECT_EQ(o.calls[0].a[0], list.size());
    EXPECT_EQ(o.calls[1].target, kByteOf);
    EXPECT_EQ(o.calls[1].a[0], 8u * list[r]);
    EXPECT_EQ(o.ctx.gpr[v0].lo, byte_of(static_cast<i32>(list[r])));
    for (u32 i = 0; i < list.size(); ++i) EXPECT_EQ(rd32(kSp - 0xA0 + 4 * i), list[i]) << i;
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

// Codes 0-0xA are always drawable but for x, so the list is never empty from
// the start; entered at the loop's end with nothing listed, the pick takes x.
TEST_F(Guarded, AnEmptyListFallsBackToTheExcludedCode) {
  harness::Setup s{.init =
                       [](EeContext& c) {
                         place_bytes();
                         wr64(kSp + 0x90, 0x1000);  // the frame's ra
                         c.gpr[sp].lo = kSp;
                         c.gpr[a0].lo = 7;
                         c.gpr[v1].lo = 0x21;
                         c.gpr[a1].lo = 0;
                         c.gpr[a2].lo = kSp;
                         c.gpr[t1].lo = 0x22;
                       },
                   .frame = 0xA0};
  const harness::Outcome o = harness::checked_run(kSkipped, s);
  ASSERT_EQ(o.calls.size(), 1u);
  EXPECT_EQ(o.calls[0].target, kByteOf);
  EXPECT_EQ(o.calls[0].a[0], 56u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, byte_of(7));
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp + 0xA0);
}

TEST_F(Guarded, APickTableWordWithoutAnEntryIsAMiss) {
  for (u32 i = 0xB; i <= 0x21; ++i) wr32(kExceptTable + 4 * (i - 0xB), kDrawable);
  wr32(kExceptTable + 4 * (0x10 - 0xB), 0x36C2C0);  // inside the body, no entry
  harness::Setup s{.init = [](EeContext& c) {
    c.gpr[sp].lo = kSp;
    c.gpr[a0].lo = 3;
  }};
  EXPECT_TRUE(u14_checks::halts_missing(kPickExcept, s, 0x36C2C0));
}

// ---- the pick by request ------------------------------------------------------------------------

TEST_F(Guarded, RequestSixteenDrawsUntilACodeIsAccepted) {
  // r = 5: no flag; 0xF: excluded; 7: its byte is e; 0x21: excluded; 9: accepted.
  // The generator's answers carry bits above the low byte.
  g_draws = {0x105, 0xF, 0x7, 0x321, 0x9};
  const harness::Outcome o = run(kPick, [](EeContext& c) {
    std::memset(ram(kFlags), 0, 0x22);
    for (const u32 r : {0xFu, 7u, 0x21u, 9u}) ram(kFlags)[r] = 1;
    c.gpr[a0].lo = 0xFFFF0000u | byte_of(7);  // e: the low 16 bits
    c.gpr[a1].lo = 0x10;
  });
  EXPECT_EQ(o.ctx.gpr[v0].lo, byte_of(9));
  std::vector<std::pair<u32, u64>> calls;
  for (const harness::StubCall& k : o.calls) calls.push_back({k.target, k.a[0]});
  const std::vector<std::pair<u32, u64>> want = {
      {kDraw, 0x22}, {kByteAt, kFlags},                  // 5: no flag
      {kDraw, 0x22}, {kByteAt, kFlags}, {kByteOf, 0x78}, // 0xF
      {kDraw, 0x22}, {kByteAt, kFlags}, {kByteOf, 0x38}, // 7: its byte is e
      {kDraw, 0x22}, {kByteAt, kFlags}, {kByteOf, 0x108},// 0x21
      {kDraw, 0x22}, {kByteAt, kFlags}, {kByteOf, 0x48}, {kByteOf, 0x48}};
  EXPECT_EQ(calls, want);
  EXPECT_EQ(o.calls[1].a[1], 5u);  // the flag byte's offset
  saved_registers_kept(o);
  // Placed layout: 14 + 2 before the loop, 8 for a draw without its flag, 12
  // for one with the byte e, 14 and 16 for the codes 0xF and 0x21, 20 for the
  // accepted one and 7 for the restores.
  EXPECT_EQ(o.cycles, 16u + 8 + 14 + 12 + 16 + 20 + 7);
}

TEST_F(Guarded, RequestSixteenResumesItsDrawsAtTheLoopHead) {
  g_draws = {0x5, 0x5, 0x5, 0x5, 0x5, 0x5, 0x5, 0x5, 0x9};
  harness::Setup s{.init =
                       [](EeContext& c) {
                         place_bytes();
                         g_next = 0;
                         std::memset(ram(kFlags), 0, 0x22);
                         ram(kFlags)[9] = 1;
                         c.gpr[sp].lo = kSp;
                         c.gpr[a0].lo = 0;
                         c.gpr[a1].lo = 0x10;
                       }};
  const harness::Outcome o = harness::run(kPick, harness::Mode::forced_leave, s);
  EXPECT_TRUE(o.finished);
  EXPECT_EQ(o.ctx.gpr[v0].lo, byte_of(9));
  const auto& p = harness::probes();
  EXPECT_EQ(std::count(p.begin(), p.end(), 0x36C358u), 9);
}

TEST_F(Guarded, RequestThirtyFiveDrawsUntilTheTableAccepts) {
  const struct {
    std::vector<u64> draws;
    u64 v0;
    u32 draws_made;
    u64 cycles;
  } cases[] = {{{0x3}, byte_of(3), 1, 35}, {{0x10, 0x11, 0x0C}, byte_of(0xC), 3, 35 + 2 * 12},
               {{0x21}, byte_of(0x21), 1, 39}};
  for (const auto& k : cases) {
    g_draws = k.draws;
    const harness::Outcome o = run(kPick, [](EeContext& c) {
      for (u32 r = 0xB; r <= 0x21; ++r) wr32(kPickTable + 4 * (r - 0xB), (r == 0x10 || r == 0x11) ? 0x36C3B8 : 0x36C3EC);
      c.gpr[a1].lo = 0x23;
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(static_cast<u32>(std::count_if(o.calls.begin(), o.calls.end(),
                                             [](const harness::StubCall& c) { return c.target == kDraw; })),
              k.draws_made);
    EXPECT_EQ(o.calls.back().target, kByteOf);
    saved_registers_kept(o);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

TEST_F(Guarded, OtherRequestsLookUpTheirOwnCode) {
  const struct {
    u64 m;
    i64 a0;
  } cases[] = {{0, -8}, {1, 0}, {5, 32}, {0x22, 0x108}, {0x10005, 32}, {0x8000, 0x3FF8 * 8 % 0x10000 - 0x10000}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.m);
    const u64 m = k.m;
    const harness::Outcome o = run(kPick, [m](EeContext& c) { c.gpr[a1].lo = m; });
    ASSERT_EQ(o.calls.size(), 1u);
    EXPECT_EQ(o.calls[0].target, kByteOf);
    const i32 km = static_cast<i16>(static_cast<u16>(k.m - 1));
    EXPECT_EQ(static_cast<i64>(o.calls[0].a[0]), static_cast<i64>(static_cast<i32>(static_cast<u32>(km) << 19) >> 16));
    EXPECT_EQ(o.cycles, 26u);
    saved_registers_kept(o);
  }
}

// ---- the entry sweep --------------------------------------------------------------------------

TEST_F(Guarded, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  g_draws = {9};
  harness::Setup s{.init =
                       [](EeContext& c) {
                         place_bytes();
                         place_run({2, 0xFFFF});
                         for (u32 i = 0xB; i <= 0x21; ++i) wr32(kExceptTable + 4 * (i - 0xB), kDrawable);
                         for (u32 i = 0xB; i <= 0x21; ++i) wr32(kPickTable + 4 * (i - 0xB), 0x36C3EC);
                         std::memset(ram(kFlags), 1, 0x22);
                         std::memset(ram(kA), 0, 0x200);
                         wr64(kSp + 0x10, 0x1000);
                         wr64(kSp + 0x40, 0x1000);
                         wr64(kSp + 0x90, 0x1000);
                         g_next = 0;
                         c.gpr[sp].lo = kSp;
                         c.gpr[a0].lo = kA;
                         c.gpr[a1].lo = kB;
                         c.gpr[a2].lo = kCat;
                         c.gpr[s0].lo = guarded::entry(kRun);
                         c.gpr[s1].lo = kB;
                         c.gpr[s2].lo = kA;
                         c.gpr[s3].lo = 0xFFFF;
                         c.gpr[v0].lo = guarded::entry(kRun);
                         c.gpr[v1].lo = 0x21;
                         c.gpr[t0].lo = kExceptTable;
                         c.gpr[t1].lo = 0x22;
                         switch (harness::sweep_address()) {
                           case 0x36C298:
                           case 0x36C2BC:
                           case 0x36C2D0:
                           case 0x36C2F0: c.gpr[a1].lo = 0, c.gpr[a2].lo = kSp, c.gpr[v0].lo = 0; break;
                           case 0x36C23C: c.gpr[s0].lo = kA; break;
                           case 0x36C358:
                           case 0x36C360: c.gpr[s3].lo = kFlags, c.gpr[v0].lo = 9; break;
                           case 0x36C3C0: c.gpr[s3].lo = 0x500000; break;
                           case 0x36C3B8: c.gpr[s3].lo = 0x500000; break;
                           default: break;
                         }
                       },
                   .max_dispatches = 1000,
                   .writes = {{kA + 0xCA, 2}, {kA + 0x11B, 1}},
                   .frame = 0xA0};
  const std::vector<u32> mine = harness::entries_in<M>({{kScan, 0x36C420}});
  EXPECT_EQ(mine.size() - 1, 22u);
  const auto failures = harness::sweep_entries<M>(mine, s);
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

// Every entry outside the unit's written routines still answers as a miss.
TEST_F(Guarded, TheUnitsOtherEntriesStillMiss) {
  u14_checks::other_entries_miss<M>(
      {{0x36C000, 0x370000}},
      455);
}

}  // namespace
