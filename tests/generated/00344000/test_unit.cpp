// Unit 0x344000 with the real unit 0x340000 before it and recording stubs for
// every other unit: the entry table, the entry sweep, the run-on from
// 0x343F88, the constants, the two-bank accessors, the task pool's flag
// words and its hand-out, the pool rebuild and the jump back into it, and the
// three-mode comparison of every written routine.
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "generated/units/common/all_entries.h"
#include "runtime/clock.h"
#include "runtime/dispatch.h"
#include "runtime/memory.h"
#include "runtime/watch.h"
#include "tests/generated/common/halting_run.h"
#include "tests/generated/common/task_pool.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

void unit_00344000(EeContext&, u32, u32);

namespace {

using namespace unit_test;
using harness::Span;
using U = kit::UnitInfo<0x344000>;


void fill(u32 a, u32 n, u8 v) { std::memset(ram(a), v, n); }

constexpr u32 kGp = 0x500000;
constexpr u32 kSp = 0x1F0000;
constexpr u32 kBanks = 0x8C2F90;
constexpr u32 kHold = kGp - 0x641E;   // no task handed out while set
constexpr u32 kFlags = kGp - 0x6420;  // the pool's flag halfword

// ---- what the routines may write -------------------------------------------------

// The two-bank record: two banks of 0xC08 bytes.
const std::vector<Span> kBankRecord = {{kBanks, 2 * 0xC08}};
// Its clear: the words at +0, +0xC04, +0xC08 and the halfword at +0x180C.
const std::vector<Span> kBankClear = {{kBanks, 4}, {kBanks + 0xC04, 4}, {kBanks + 0xC08, 4}, {kBanks + 0x180C, 2}};
// The ten words v1 + 0x1C .. 0x40 that entry 1 clears.
std::vector<Span> run_on_words(u32 v1) { return {{v1 + 0x1C, 10 * 4}}; }
// A task record's effect fields: record + 0x20 up to the halfword at + 0x96 of them.
std::vector<Span> effect_fields(u32 record) { return {{record + 0x20, 0x98}}; }
// Routines that store only on their own stack frame, or nowhere.
const std::vector<Span> kStackOnly = {};

constexpr u32 kTake = 0x3464F8;    // a free record, its header cleared
constexpr u32 kCreate = 0x345780;  // the same with the effect defaults
constexpr u32 kRecords = 0x100800;  // the fixture's pool records
// The rebuild: W3 as 0x3639D0 gives it, a fixture, and its 512 records.
constexpr u32 kRebuild = 0x346430, kWorkArea = 0x3639D0;
constexpr u32 kArea = 0x200000, kAreaBytes = 512 * task_pool::kRecordBytes;
constexpr u8 kMark = 0xEE;

// What a hand-out from the fixture's pool of `n` records may store.
Spans pool_writes(u32 start, u32 n) {
  Spans s = task_pool::writes(kGp, kRecords, n);
  if (start == kCreate)
    for (u32 i = 0; i < n; ++i) s = s + effect_fields(kRecords + i * task_pool::kRecordBytes);
  return s;
}

void clear_fixtures() {
  std::memset(ps2::ee_ram + 0x100000, 0, 0x10000);
  std::memset(ps2::ee_ram + 0x1E0000, 0, 0x20000);
  std::memset(ps2::ee_ram + 0x4F0000, 0, 0x10000);
  std::memset(ps2::ee_ram + 0x8BF000, 0, 0x1000);
  std::memset(ps2::ee_ram + 0x8C2000, 0, 0x3000);
}

std::vector<harness::Region> regions() {
  return {{ps2::ee_ram + 0x100000, 0x10000},
          {ps2::ee_ram + 0x1E0000, 0x20000},
          {ps2::ee_ram + 0x4F0000, 0x10000},
          {ps2::ee_ram + 0x8BF000, 0x1000},
          {ps2::ee_ram + 0x8C2000, 0x3000}};
}

// A run of a routine that may write `writes` (besides its stack).
harness::Setup setup(std::function<void(EeContext&)> init, std::vector<Span> writes) {
  harness::Setup s = harness::chained(
      [](EeContext& c) {
        clear_fixtures();
        c.gpr[gp].lo = kGp;
        c.gpr[sp].lo = kSp;
      },
      std::move(init), regions());
  s.writes = std::move(writes);
  return s;
}

std::string hex(u32 v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%08X", v);
  return b;
}

class Unit2a : public testing::Test {
 protected:
  void SetUp() override { use_every_unit(); }
  static harness::Outcome plain(u32 start, std::function<void(EeContext&)> init, std::vector<Span> writes) {
    return harness::run(start, harness::Mode::plain, setup(std::move(init), std::move(writes)));
  }
};

// ---- entry table ------------------------------------------------------------------

TEST_F(Unit2a, EntryTableHoldsEveryStatedNumberAndAddress) {
  EXPECT_EQ(U::count, 326u);
  EXPECT_EQ(U::addr[1], 0x344000u);
  EXPECT_EQ(U::addr[326], 0x347FE4u);
  const StatedEntry stated[] = {
      {0x344000, 1},   {0x344030, 2},   {0x344318, 25},  {0x344A28, 58},  {0x344BE0, 74},  {0x345678, 136},
      {0x345780, 139}, {0x346430, 180}, {0x3464F8, 186}, {0x3465C8, 188}, {0x3465E0, 189}, {0x3465F0, 190},
      {0x346600, 191}, {0x347760, 263}, {0x347FE4, 326}, {0x3479F0, 0},   {0x347A24, 0},   {0x347A6C, 0},
      {0x347AA0, 0},   {0x347B04, 0},   {0x34693C, 0},   {0x347B38, 0},   {0x347B48, 0},   {0x347C34, 0},
      {0x347C1C, 0},   {0x3446B0, 0},   {0x344798, 0},   {0x346BB8, 0},   {0x346DA8, 0},   {0x346FA0, 0},
      {0x347178, 0},   {0x3472B8, 0},   {0x3473F0, 0},   {0x347568, 0},
  };
  expect_stated<U>(stated);
  // Return points with their call sites.
  for (auto [ret, site] : {std::pair{0x347B38u, 0x347B30u}, {0x347B48u, 0x347B40u}, {0x347C34u, 0x347C2Cu},
                           {0x347C1Cu, 0x347C14u}}) {
    const kit::Entry& e = U::entries[kit::entry_number<0x344000>(ret) - 1];
    EXPECT_EQ(e.kind, kit::Kind::return_point) << hex(ret);
    EXPECT_EQ(e.site, site) << hex(ret);
  }
  // The 14 cases of the switch in 0x344318 lie in 0x3446B0-0x344798.
  u32 cases = 0;
  for (const kit::Entry& e : U::entries) cases += e.addr >= 0x3446B0 && e.addr <= 0x344798;
  EXPECT_EQ(cases, 14u);
  // By kind: 219 return points and 36 loop heads (a return point that is
  // also a loop head is listed as a loop head); 43 routine starts reached by
  // calls and 7 through pointers; 0x344000 and the 19 switch cases; one label.
  EXPECT_EQ(entries_of_kind<U>(kit::Kind::return_point) + entries_of_kind<U>(kit::Kind::loop_head), 219u + 36u);
  EXPECT_EQ(entries_of_kind<U>(kit::Kind::call_target), 43u + 7u);
  EXPECT_EQ(entries_of_kind<U>(kit::Kind::jump_target), 1u + 19u);
  EXPECT_EQ(entries_of_kind<U>(kit::Kind::other), 1u);
}

TEST_F(Unit2a, BadEntriesAndNonEntriesMiss) {
  EXPECT_EQ(U::count, 326u);
  expect_bad_entries_refused<U>(0x344100);
  expect_no_code({0x344004u, 0x3453F4u, 0x347FFCu});
}

// The sweep's view of the written routines: their entries renumbered 1..n.
std::vector<u32> g_written;
void written_only(EeContext& c, u32 e, u32 d) {
  unit_00344000(c, e >= 1 && e < g_written.size() ? g_written[e] : (e == 0 ? 0 : U::count + 1), d);
}

TEST_F(Unit2a, TheEntrySweepEntersEveryEntry) {
  testsupport::StderrCapture quiet;
  g_written = {0};
  std::vector<u32> addrs = {0};
  for (u32 e = 1; e <= U::count; ++e) {
    harness::reset_run();
    EeContext& c = ps2::live_context;
    c.gpr[ra].lo = 0x1000;
    c.gpr[gp].lo = kGp;
    c.pc = U::addr[e];
    ps2::run_state.save_due = true;
    c.budget = -1;
    U::fn(c, e, 192);
    ps2::run_state.save_due = false;
    if (!harness::probes().empty()) {
      EXPECT_EQ(harness::probes().front(), U::addr[e]) << "entry " << e;
      g_written.push_back(e);
      addrs.push_back(U::addr[e]);
      continue;
    }
    EXPECT_EQ(ps2::halt_reason(), "missing code at " + hex(U::addr[e]) + " (ra 0x00001000)") << "entry " << e;
    EXPECT_EQ(c.pc, U::addr[e] + 1);
  }
  EXPECT_EQ(g_written.size() - 1, 29u) << "entries of the 21 written routines";
  // An entry may store the run-on words v1 names, the bank record, the pool's
  // flag and hold halfwords below gp, a task record's effect fields in the
  // block a0 names, and what a hand-out from a pool of one record stores.
  // The rebuild's entries: its records at kArea, or from the loop head one
  // more record at a0 after the free sentinel in a1.
  std::vector<Span> writes = run_on_words(0x8BF2C0) + pool_writes(kCreate, 1);
  writes.insert(writes.end(), {kBankRecord[0], {kFlags, 4}, {0x100000, 0x100}, {kArea, kAreaBytes}});
  harness::script(kWorkArea, {.v0 = kArea, .writes = {}});
  harness::Setup s = setup(
      [](EeContext& c) {
        task_pool::build(kGp, kRecords, 1, kMark);
        c.gpr[v1].lo = 0x8BF2C0, c.gpr[a0].lo = 0x100000;
        c.gpr[a1].lo = task_pool::kFreeHead, c.gpr[t1].lo = task_pool::kFreeHead, c.gpr[a2].lo = 1;
        c.gpr[s0].lo = task_pool::kRunHead, c.gpr[v0].lo = kArea;
      },
      std::move(writes));
  s.max_dispatches = 1000;  // the rebuild's 512 passes, each left at its BGTZ when forced
  s.frame = 0x20;  // the largest frame entered mid-routine: the create's
  const auto failures = harness::sweep(&written_only, addrs.data(), static_cast<u32>(addrs.size() - 1), s);
  EXPECT_TRUE(failures.empty()) << failures.size() << " failures, first: " << (failures.empty() ? "" : failures.front());
}

// ---- the run-on from unit 0x340000 -----------------------------------------------------

TEST_F(Unit2a, EntryOneStoresTenZeroWordsFromV1AndReturns) {
  auto init = [](EeContext& c) {
    fill(0x100000, 0x60, 0xCC);
    c.gpr[v1].lo = 0x100000;
  };
  ASSERT_TRUE(harness::same_in_all_modes(0x344000, setup(init, run_on_words(0x100000))));
  const auto o = plain(0x344000, init, run_on_words(0x100000));
  EXPECT_TRUE(o.finished);
  for (u32 off = 0; off < 0x60; off += 4) {
    const bool cleared = off >= 0x1C && off <= 0x40;
    EXPECT_EQ(rd32(0x100000 + off), cleared ? 0u : 0xCCCCCCCCu) << std::hex << off;
  }
  EXPECT_EQ(o.cycles, 11u);
}

TEST_F(Unit2a, TheRecordClearOfTheUnitBeforeRunsOnAndReturnsThroughRa) {
  auto init = [](EeContext&) { fill(0x8BF2C0, 0xB0, 0xCC); };
  // Records 6..25 of the 24-byte table at 0x8BF3A0 (halfwords +0..+4), and
  // the shared words 0x8BF2C0-0x8BF373 that both units' parts clear.
  std::vector<Span> writes = {{0x8BF2C0, 0xB4}};
  for (u32 r = 6; r <= 25; ++r) writes.push_back({0x8BF3A0 + 0x18 * r, 6});
  ASSERT_TRUE(harness::same_in_all_modes(0x343F88, setup(init, writes)));
  const auto o = plain(0x343F88, init, writes);
  EXPECT_TRUE(o.finished);
  EXPECT_FALSE(o.halted);
  EXPECT_TRUE(o.calls.empty());
  const auto& p = harness::probes();
  EXPECT_NE(std::find(p.begin(), p.end(), 0x344000u), p.end());
  for (u32 w = 0x8BF2D8; w <= 0x8BF304; w += 4) EXPECT_EQ(rd32(w), 0u) << std::hex << w;
  EXPECT_EQ(rd32(0x8BF2D4), 0xCCCCCCCCu);
  EXPECT_EQ(rd32(0x8BF308), 0xCCCCCCCCu);
  // Placed layout: 0x343F88's 4 + 20 records of 10 + 16, then entry 1's 11.
  EXPECT_EQ(o.cycles, 4u + 20 * 10u + 16u + 11u);
}

// ---- leaves --------------------------------------------------------------------------

struct Small {
  const char* name;
  u32 start;
  std::function<void(EeContext&)> init;
  std::function<void(const harness::Outcome&)> check;
  std::vector<Span> writes;
};

void run_small(const Small& k) {
  SCOPED_TRACE(k.name);
  ASSERT_TRUE(harness::same_in_all_modes(k.start, setup(k.init, k.writes)));
  const auto o = harness::run(k.start, harness::Mode::plain, setup(k.init, k.writes));
  ASSERT_TRUE(o.finished);
  EXPECT_TRUE(o.calls.empty());
  k.check(o);
}

TEST_F(Unit2a, ConstantRoutinesReturnTheirValue) {
  const struct {
    u32 start;
    u64 v0;
  } cases[] = {{0x3453F0, 0x100000}, {0x345400, 0x68A28}, {0x345FB8, 0x2C000}};
  for (const auto& k : cases) {
    run_small({hex(k.start).c_str(), k.start, [](EeContext& c) { c.gpr[v0].lo = ~0ull; },
               [&](const harness::Outcome& o) {
                 EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
                 EXPECT_EQ(o.cycles, 3u);
               },
               kStackOnly});
  }
}

// a0 = 0..3 and one with the high bits set: only bit 0 picks the bank.
TEST_F(Unit2a, TwoBankAccessorsPickTheBankByMultiplication) {
  const u32 sides[] = {0, 1, 2, 3, 0xFFFFFFFF};
  for (u32 side : sides) {
    SCOPED_TRACE(side);
    const u32 off = 0xC08 * (side & 1);
    auto init = [side](EeContext& c) {
      c.gpr[a0].lo = sx(side);
      c.gpr[v1].lo = 0x5555;
      c.lo.lo = c.hi.lo = 0x7777;
      wr32(kBanks, 11), wr32(kBanks + 0xC08, 22);
      wr16(kBanks + 0xC04, 0x8033), wr16(kBanks + 0xC04 + 0xC08, 0x8044);
    };
    run_small({"bank address", 0x3462F0, init, [&](const harness::Outcome& o) {
                 EXPECT_EQ(o.ctx.gpr[v0].lo, 0x8C2F94u + off);
                 EXPECT_EQ(o.ctx.gpr[a0].lo, off);
                 EXPECT_EQ(o.ctx.lo.lo, off);
                 EXPECT_EQ(o.ctx.hi.lo, 0u);
                 EXPECT_EQ(o.ctx.gpr[v1].lo, 0x5555u);
                 EXPECT_EQ(o.cycles, 7u);
               },
               kStackOnly});
    run_small({"segment count", 0x346310, init, [&](const harness::Outcome& o) {
                 EXPECT_EQ(o.ctx.gpr[v0].lo, (side & 1) ? 22u : 11u);
                 EXPECT_EQ(o.ctx.gpr[v1].lo, 0xC08u);
                 EXPECT_EQ(o.ctx.gpr[a0].lo, kBanks + off);
                 EXPECT_EQ(o.ctx.lo.lo, off);
                 EXPECT_EQ(o.ctx.hi.lo, 0u);
                 EXPECT_EQ(o.cycles, 8u);
               },
               kStackOnly});
    run_small({"halfword read, zero-extended", 0x346378, init, [&](const harness::Outcome& o) {
                 EXPECT_EQ(o.ctx.gpr[v0].lo, (side & 1) ? 0x8044u : 0x8033u);
                 EXPECT_EQ(o.ctx.lo.lo, off);
                 EXPECT_EQ(o.ctx.hi.lo, 0u);
                 EXPECT_EQ(o.cycles, 8u);
               },
               kStackOnly});
    run_small({"halfword := 1", 0x346330, init, [&](const harness::Outcome& o) {
                 EXPECT_EQ(rd16(0x8C3B94 + off), 1u);
                 EXPECT_EQ(rd16(0x8C3B94 + (off ^ 0xC08)), (side & 1) ? 0x8033u : 0x8044u);
                 EXPECT_EQ(rd16(0x8C3B96 + off), 0u);
                 EXPECT_EQ(rd32(kBanks + off), (side & 1) ? 22u : 11u);
                 EXPECT_EQ(o.ctx.lo.lo, off);
                 EXPECT_EQ(o.cycles, 7u + 2u) << "placed layout";
               },
               kBankRecord});
  }
}

TEST_F(Unit2a, TheTwoBankClearTouchesOnlyItsFourFields) {
  auto init = [](EeContext&) { fill(kBanks - 0x10, 0x1830, 0xAB); };
  run_small({"clear", 0x346210, init, [](const harness::Outcome& o) {
               for (u32 off = 0; off < 0x1810; off += 2) {
                 const bool cleared =
                     off < 4 || (off >= 0xC04 && off < 0xC0C) || off == 0x180C;
                 EXPECT_EQ(rd16(kBanks + off), cleared ? 0u : 0xABABu) << std::hex << off;
               }
               EXPECT_EQ(rd32(kBanks - 4), 0xABABABABu);
               EXPECT_EQ(o.ctx.gpr[v0].lo, kBanks);
               EXPECT_EQ(o.cycles, 7u);
             },
             kBankClear});
  // The constant-address stores reach the write watch.
  ps2::watch.enabled = 1;
  ps2::watch.lower = kBanks;
  ps2::watch.upper = kBanks + 0x1810;
  std::vector<u32> order;
  {
    testsupport::StderrCapture cap;
    plain(0x346210, nullptr, kBankClear);
    for (const std::string& l : cap.lines()) {
      unsigned addr = 0;
      if (std::sscanf(l.c_str(), "[watch] write %x", &addr) == 1) order.push_back(addr);
    }
  }
  ps2::watch.enabled = 0;
  EXPECT_EQ(order, (std::vector<u32>{kBanks, kBanks + 0xC04, kBanks + 0xC08, kBanks + 0x180C}));
}

TEST_F(Unit2a, PoolHalfwordsAtGp) {
  const struct {
    const char* name;
    u32 start;
    u16 hold_before, flags_before;
    u16 hold_after, flags_after;
    u64 v0;
    u64 cycles;
    u32 stored;  // the one halfword the routine may write
  } cases[] = {
      {"hold := 1", 0x346398, 0x0000, 0x1234, 1, 0x1234, 1, 3, kHold},
      {"hold := 1 over 0x8000", 0x346398, 0x8000, 0, 1, 0, 1, 3, kHold},
      {"hold := 0", 0x3463A8, 0xFFFF, 0x1234, 0, 0x1234, 0, 3, kHold},
      {"flags |= 3", 0x3465E0, 0x5555, 0x8004, 0x5555, 0x8007, 0x8007, 4, kFlags},
      {"flags |= 3, already set", 0x3465E0, 0, 0x0003, 0, 0x0003, 3, 4, kFlags},
      {"flags |= 2", 0x3465F0, 0x5555, 0x8001, 0x5555, 0x8003, 0x8003, 4, kFlags},
      {"flags |= 2 from zero", 0x3465F0, 0, 0, 0, 2, 2, 4, kFlags},
  };
  for (const auto& k : cases) {
    auto init = [&](EeContext& c) {
      wr16(kHold, k.hold_before), wr16(kFlags, k.flags_before);
      wr16(kFlags - 2, 0x9999), wr16(kHold + 2, 0x9999);
      c.gpr[v0].lo = ~0ull;
    };
    run_small({k.name, k.start, init, [&](const harness::Outcome& o) {
                 EXPECT_EQ(rd16(kHold), k.hold_after);
                 EXPECT_EQ(rd16(kFlags), k.flags_after);
                 EXPECT_EQ(rd16(kFlags - 2), 0x9999u);
                 EXPECT_EQ(rd16(kHold + 2), 0x9999u);
                 EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
                 EXPECT_EQ(o.cycles, k.cycles);
               },
               {{k.stored, 2}}});
  }
}

TEST_F(Unit2a, EndingATaskSetsBit16OfItsFlagWord) {
  for (u32 flags : {0u, 0x10000u, 0xFFFEFFFFu, 0x80000001u}) {
    auto init = [flags](EeContext& c) {
      c.gpr[a0].lo = 0x100200;
      wr32(0x100214, flags);
      wr32(0x100210, 0x1111), wr32(0x100218, 0x2222);
    };
    run_small({"end task", 0x3465C8, init, [&](const harness::Outcome& o) {
                 EXPECT_EQ(rd32(0x100214), flags | 0x10000u);
                 EXPECT_EQ(rd32(0x100210), 0x1111u);
                 EXPECT_EQ(rd32(0x100218), 0x2222u);
                 EXPECT_EQ(o.ctx.gpr[a0].lo, 0x100200u);
                 EXPECT_EQ(o.cycles, 5u);
               },
               {{0x100200 + 0x14, 4}}});
  }
}

TEST_F(Unit2a, TaskKindDescriptorForKindsBelow0x24) {
  const struct {
    u64 a0;
    u32 v0;
    u64 cycles;
  } cases[] = {
      {0, 0x5193B8, 12},          {1, 0x5193C0, 12},           {0x23, 0x5193B8 + 8 * 0x23, 12},
      {0x20, 0x5194B8, 12},       {0x24, 0, 6},                {0x27, 0, 6},
      {0xFFFF, 0, 6},             {0x10023, 0x5193B8 + 8 * 0x23, 12}, {sx(0xFFFF0001), 0x5193C0, 12},
      {0x8000, 0, 6},
  };
  for (const auto& k : cases) {
    run_small({"descriptor", 0x347730, [&](EeContext& c) { c.gpr[a0].lo = k.a0; },
               [&](const harness::Outcome& o) {
                 EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0) << std::hex << k.a0;
                 EXPECT_EQ(o.cycles, k.cycles) << std::hex << k.a0;
               },
               kStackOnly});
  }
}

// ---- sequence start and task defaults ------------------------------------------------

TEST_F(Unit2a, SequenceStartGoesOnAt0x35D028OnlyWhenTheCallAnswersNonZero) {
  for (u64 answer : {u64{0}, u64{1}, sx(0x80000000)}) {
    SCOPED_TRACE(answer);
    harness::script(0x3B8820, {answer, 0, {}});
    auto init = [](EeContext& c) { c.gpr[a1].lo = 0x7777; };
    ASSERT_TRUE(harness::same_in_all_modes(0x345678, setup(init, kStackOnly)));
    const auto o = plain(0x345678, init, kStackOnly);
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(rd32(kSp - 0x10), 0x1000u) << "ra saved in the frame";
    if (answer == 0) {
      ASSERT_EQ(o.calls.size(), 1u);
      EXPECT_EQ(o.calls[0].target, 0x3B8820u);
      EXPECT_EQ(o.ctx.gpr[a1].lo, 0x7777u);
      EXPECT_EQ(o.cycles, 4u + 2u + 2u);
    } else {
      // The jump keeps the caller's ra: 0x35D028 returns straight to it.
      ASSERT_EQ(o.calls.size(), 2u);
      EXPECT_EQ(o.calls[0].target, 0x3B8820u);
      EXPECT_EQ(o.calls[1].target, 0x35D028u);
      EXPECT_EQ(o.calls[1].a[1], 0x24E00u);
      EXPECT_EQ(o.calls[1].depth, o.calls[0].depth - 1) << "a jump, not a call";
      EXPECT_EQ(o.cycles, 4u + 2u + 4u);
    }
  }
  harness::script(0x3B8820, {});
}

// The effect defaults of a task, from record + 0x20 on: 28 words, 10
// halfwords and 3 bytes (record + 0x7C is not among them).
struct Field {
  u32 off;  // from the record
  u32 size;
  u32 value;
};
const std::vector<Field>& effect_defaults() {
  static const std::vector<Field> fields = [] {
    std::vector<Field> f;
    for (u32 off : {0x20u, 0x24u, 0x28u, 0x30u, 0x6Cu, 0x74u, 0xB0u}) f.push_back({off, 4, 0});
    for (u32 off : {0x2Cu, 0x50u, 0x54u, 0x58u, 0x5Cu, 0x78u, 0x8Cu, 0x9Cu, 0xACu}) f.push_back({off, 4, 0x3F800000});
    for (u32 off = 0x80; off <= 0xA0; off += 0x10)
      for (u32 k = 0; k < 12; k += 4) f.push_back({off + k, 4, 0});
    f.push_back({0x60, 4, 1});
    f.push_back({0x64, 4, 0x43000000});  // 128.0
    f.push_back({0x68, 4, 0x43C80000});  // 400.0
    for (u32 off = 0x34; off <= 0x42; off += 2) f.push_back({off, 2, 0});
    f.push_back({0xB4, 2, 0});
    f.push_back({0xB6, 2, 60});
    for (u32 off : {0x70u, 0x71u, 0x72u}) f.push_back({off, 1, 0x80});
    return f;
  }();
  return fields;
}

// Puts the defaults over `image`, whose byte `at` is the record's +0.
void put_effect_defaults(std::vector<u8>& image, u32 at) {
  for (const Field& f : effect_defaults())
    for (u32 b = 0; b < f.size; ++b) image[at + f.off + b] = static_cast<u8>(f.value >> (8 * b));
}

TEST_F(Unit2a, TaskDefaultsFillTheEffectFieldsAndNothingElse) {
  constexpr u32 kRec = 0x100400;
  std::size_t words = 0, halves = 0, bytes = 0;
  for (const Field& f : effect_defaults()) (f.size == 4 ? words : f.size == 2 ? halves : bytes)++;
  ASSERT_EQ(words, 28u);
  ASSERT_EQ(halves, 10u);
  ASSERT_EQ(bytes, 3u);

  auto init = [](EeContext& c) {
    fill(kRec - 0x10, 0xE0, 0xEE);
    c.gpr[a0].lo = kRec;
  };
  ASSERT_TRUE(harness::same_in_all_modes(0x3456B0, setup(init, effect_fields(kRec))));
  const auto o = plain(0x3456B0, init, effect_fields(kRec));
  ASSERT_TRUE(o.finished);
  std::vector<u8> want(0xE0, 0xEE);
  put_effect_defaults(want, 0x10);
  for (u32 i = 0; i < want.size(); ++i)
    EXPECT_EQ(*ram(kRec - 0x10 + i), want[i]) << "record + " << std::hex << static_cast<i32>(i) - 0x10;
  EXPECT_EQ(o.ctx.gpr[a0].lo, kRec);
  EXPECT_EQ(o.cycles, 48u);
}

// ---- the task pool's hand-out ---------------------------------------------------------

// The fixture regions' bytes, carried from one run to the next.
struct Carried {
  std::vector<std::vector<u8>> bytes;
  void save() {
    bytes.clear();
    for (const harness::Region& r : regions()) bytes.emplace_back(r.data, r.data + r.size);
  }
  void restore() const {
    const auto rs = regions();
    for (std::size_t i = 0; i < rs.size(); ++i) std::memcpy(rs[i].data, bytes[i].data(), rs[i].size);
  }
  // Outside the stack's region, which a frame may change.
  bool unchanged() const {
    const auto rs = regions();
    for (std::size_t i = 0; i < rs.size(); ++i)
      if (rs[i].data != ram(kSp - 0x10000) && std::memcmp(rs[i].data, bytes[i].data(), rs[i].size) != 0) return false;
    return true;
  }
};

// One hand-out from the carried pool, a0 = `routine`, the other registers marked.
harness::Outcome hand_out(u32 start, const Carried& from, u32 routine, u32 n) {
  auto init = from_marked(kSp, kGp, [&from, routine](EeContext& c) {
    from.restore();
    c.gpr[a0].lo = routine;
  });
  return harness::checked_run(start, setup(init, pool_writes(start, n)));
}

// Registers a hand-out may change; s0 and the rest come back as they were.
testing::AssertionResult kept_registers(const harness::Outcome& o) {
  return harness::registers_kept(o.ctx, {v0, v1, a0, t0, t1, t2, t3, t4, gp, sp, ra});
}

TEST_F(Unit2a, ThePoolHandsOutItsFreeRecordsInOrderUntilItIsEmpty) {
  const struct {
    const char* name;
    u32 start;
    u64 taken, empty;  // cycles: a record handed out, the pool empty
  } routines[] = {
      // The take's placed layout: 3 + 3 + 25 and 3 + 3 + 2; the create's
      // own 4 + 3 + 3 + 5 around the take and the defaults' 48, or 4 + 3 + 5.
      {"take", kTake, 31, 8},
      {"create", kCreate, 4 + 31 + 3 + 3 + 48 + 5, 4 + 8 + 3 + 5},
  };
  for (const auto& k : routines) {
    SCOPED_TRACE(k.name);
    clear_fixtures();
    task_pool::build(kGp, kRecords, 3, kMark);
    wr32(kGp + task_pool::kActiveCount, 7);
    Carried pool;
    pool.save();
    std::vector<u32> taken;
    for (u32 i = 0; i <= 3; ++i) {
      SCOPED_TRACE(i);
      const u32 routine = 0x3A0000 + 0x40 * i;
      const auto o = hand_out(k.start, pool, routine, 3);
      ASSERT_TRUE(o.finished);
      EXPECT_TRUE(kept_registers(o));
      EXPECT_TRUE(o.calls.empty());
      if (k.start == kCreate) {
        EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
        EXPECT_EQ(rd64(kSp - 0x20), 0x1000u) << "ra in the frame";
        EXPECT_EQ(rd64(kSp - 0x10), o.ctx.gpr[s0].lo) << "s0 in the frame";
      }
      if (i == 3) {
        EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
        EXPECT_EQ(o.cycles, k.empty);
        for (const harness::Span& st : o.stores) EXPECT_LT(st.addr, kSp) << "only the frame is written";
        EXPECT_TRUE(pool.unchanged());
        const auto& p = harness::probes();
        EXPECT_EQ(std::find(p.begin(), p.end(), 0x3456B0u), p.end()) << "no defaults without a record";
        break;
      }
      const u32 rec = kRecords + i * task_pool::kRecordBytes;
      ASSERT_EQ(o.ctx.gpr[v0].lo, rec);
      EXPECT_EQ(o.cycles, k.taken);
      taken.insert(taken.begin(), rec);  // the newest runs first
      std::string fault;
      EXPECT_EQ(task_pool::records(task_pool::kRunHead, &fault), taken);
      std::vector<u32> free;
      for (u32 j = i + 1; j < 3; ++j) free.push_back(kRecords + j * task_pool::kRecordBytes);
      EXPECT_EQ(task_pool::records(task_pool::kFreeHead, &fault), free);
      EXPECT_EQ(fault, "");
      EXPECT_EQ(rd32(kGp + task_pool::kFreeCount), 2u - i);
      EXPECT_EQ(rd32(kGp + task_pool::kActiveCount), 8u + i);
      EXPECT_EQ(rd16(kGp + task_pool::kHold), 0u);
      // The record past its links: the routine, a cleared header, the rest
      // as it was or with the effect defaults.
      std::vector<u8> want(task_pool::kRecordBytes, kMark);
      std::memset(want.data() + 8, 0, task_pool::kHeaderBytes - 8);
      std::memcpy(want.data() + 8, &routine, 4);
      if (k.start == kCreate) put_effect_defaults(want, 0);
      for (u32 b = 8; b < want.size(); ++b) ASSERT_EQ(*ram(rec + b), want[b]) << "record + " << std::hex << b;
      pool.save();
    }
  }
}

TEST_F(Unit2a, ThePoolHandsOutNothingWhileHeldOrWithoutAFreeCount) {
  const struct {
    const char* name;
    u16 hold;
    u32 free_count;  // three records are free whatever it says
    u64 take, create;  // cycles
  } cases[] = {
      {"held", 1, 3, 3 + 2, 4 + 5 + 3 + 5},
      {"held by the top bit", 0x8000, 3, 3 + 2, 4 + 5 + 3 + 5},
      {"free count 0", 0, 0, 3 + 3 + 2, 4 + 8 + 3 + 5},
      {"free count -1", 0, 0xFFFFFFFF, 3 + 3 + 2, 4 + 8 + 3 + 5},
      {"free count most negative", 0, 0x80000000, 3 + 3 + 2, 4 + 8 + 3 + 5},
  };
  for (const auto& k : cases) {
    for (u32 start : {kTake, kCreate}) {
      SCOPED_TRACE(std::string(k.name) + (start == kTake ? ", take" : ", create"));
      clear_fixtures();
      task_pool::build(kGp, kRecords, 3, kMark, k.free_count);
      wr16(kGp + task_pool::kHold, k.hold);
      Carried pool;
      pool.save();
      const auto o = hand_out(start, pool, 0x3A0000, 3);
      ASSERT_TRUE(o.finished);
      EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
      EXPECT_EQ(o.cycles, start == kTake ? k.take : k.create);
      EXPECT_TRUE(kept_registers(o));
      EXPECT_TRUE(pool.unchanged());
      for (const harness::Span& st : o.stores) EXPECT_LT(st.addr, kSp) << "only the frame is written";
      if (start == kTake) {
        EXPECT_TRUE(o.stores.empty());
      }
    }
  }
}

// ---- the pool rebuild and the jump back into it --------------------------------------------

// A run of the rebuild: 0x3639D0 gives kArea, whose records start marked;
// the run stops at 0x3463B8, not written, after 0x3463A8 cleared the hold.
harness::Setup rebuild_setup() {
  harness::script(kWorkArea, {.v0 = kArea, .writes = {}});
  harness::Setup s = setup(
      [](EeContext&) {
        fill(kArea, kAreaBytes + 0x10, kMark);
        fill(task_pool::kRunHead, 0x2C0, kMark);
        wr32(kGp + task_pool::kActiveCount, 5);
        wr32(kGp + task_pool::kFreeCount, 7);
        wr16(kFlags, 0xFFFF);
        wr16(kHold, 1);
      },
      {{kArea, kAreaBytes}, {task_pool::kRunHead, 8}, {task_pool::kFreeHead, 8}, {kGp - 0x6428, 12}});
  s.memory.push_back({ram(kArea), kAreaBytes + 0x10});
  return s;
}

TEST_F(Unit2a, TheRebuildLinksFiveHundredTwelveFreeRecordsAndClearsTheCounts) {
  const harness::Outcome o = halting_run::run(kRebuild, rebuild_setup(), halting_run::missing_code(0x3463B8, 0x3464B4));
  // The free list: the records in address order between its sentinel's links.
  std::string fault;
  const std::vector<u32> free = task_pool::records(task_pool::kFreeHead, &fault);
  EXPECT_EQ(fault, "");
  ASSERT_EQ(free.size(), 512u);
  for (u32 i = 0; i < 512; ++i) EXPECT_EQ(free[i], kArea + i * task_pool::kRecordBytes) << i;
  EXPECT_TRUE(task_pool::records(task_pool::kRunHead).empty());
  EXPECT_EQ(rd32(task_pool::kRunHead), task_pool::kRunHead);
  // Each record: +8, +0xC, +0x14 and +0x18, +0x1A cleared, +0x10, +0x1C and on kept.
  for (u32 i = 0; i < 512; ++i) {
    const u32 r = kArea + i * task_pool::kRecordBytes;
    for (u32 off = 8; off < task_pool::kRecordBytes; ++off) {
      const bool cleared = (off >= 8 && off < 0x10) || (off >= 0x14 && off < 0x1C);
      if (ram(r + off)[0] != (cleared ? 0 : kMark)) {
        ADD_FAILURE() << "record " << i << " +0x" << std::hex << off;
        break;
      }
    }
  }
  EXPECT_EQ(ram(kArea + kAreaBytes)[0], kMark) << "nothing past the last record";
  EXPECT_EQ(rd32(kGp + task_pool::kFreeCount), 0x200u);
  EXPECT_EQ(rd32(kGp + task_pool::kActiveCount), 0u);
  EXPECT_EQ(rd16(kFlags), 0u);
  EXPECT_EQ(rd16(kHold), 0u) << "0x3463A8 ran";
  ASSERT_EQ(o.calls.size(), 1u);
  EXPECT_EQ(o.calls[0].target, kWorkArea);
  // The placed layout: the frame and the sentinel (8), the set-up (8), 512
  // passes of 6, the closing and the counts with the call (3), 0x3463A8's 3,
  // then 8 up to the call of 0x3463B8.
  EXPECT_EQ(o.cycles, 8u + 8u + 512u * 6u + 3u + 3u + 8u);
}

TEST_F(Unit2a, TheStubJumpsBackToThePoolRebuildThroughTheBudgetTest) {
  // With budget left: on through 0x346430 to 0x3463B8, not written, so the run stops there.
  {
    harness::script(kWorkArea, {.v0 = kArea, .writes = {}});
    harness::reset_run();
    EeContext& c = ps2::live_context;
    c.gpr[ra].lo = 0x3B9080;
    c.gpr[gp].lo = kGp;
    c.gpr[sp].lo = kSp;
    testsupport::StderrCapture cap;
    unit_00344000(c, 191, 0);
    EXPECT_EQ(ps2::halt_reason(), "missing code at 0x003463B8 (ra 0x003464B4)");
    EXPECT_EQ(rd32(kGp + task_pool::kFreeCount), 0x200u) << "the rebuild ran";
    EXPECT_EQ(rd32(task_pool::kFreeHead + 4), kArea);
  }
  // With the budget used up: it leaves before the jump, to resume at 0x346430.
  {
    harness::reset_run();
    EeContext& c = ps2::live_context;
    c.gpr[ra].lo = 0x3B9080;
    ps2::run_state.save_due = true;
    c.budget = -1;
    const u64 t0 = ps2::cycle_now();
    unit_00344000(c, 191, 0);
    ps2::run_state.save_due = false;
    EXPECT_FALSE(ps2::is_halted());
    EXPECT_EQ(c.pc, 0x346431u) << "0x346430 with the unwind bit";
    EXPECT_EQ(ps2::cycle_now() - t0, 2u) << "the jump and its delay slot are charged";
    EXPECT_EQ(harness::probes(), (std::vector<u32>{0x346600}));
  }
}

}  // namespace
