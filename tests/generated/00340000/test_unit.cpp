// Unit 0x340000 against recording stubs for every other unit: the entry
// table, the DMA and scratchpad routines, the busy waits, the VU0 batch
// routines, the call sequences and the three-mode comparison of every
// written routine.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "dmac/dmac.h"
#include "generated/helpers/ee_memory.h"
#include "generated/units/common/all_entries.h"
#include "generated/units/00340000/e_00340000.h"
#include "runtime/clock.h"
#include "runtime/dispatch.h"
#include "runtime/memory.h"
#include "runtime/watch.h"
#include "tests/generated/common/unit_test.h"
#include "tests/generated/common/watched_stores.h"
#include "tests/support/capture_stderr.h"

void unit_00340000(EeContext&, u32, u32);

// The VU0 call-outs of the batch routines, in order.
struct Callout {
  std::string what;
  u32 arg;
  bool operator==(const Callout&) const = default;
};
static std::vector<Callout> g_callouts;
extern void (*unit_00340000_callout_probe)(EeContext&, const char*, u32);
static const bool g_callouts_followed = [] {
  unit_00340000_callout_probe = [](EeContext&, const char* w, u32 a) { g_callouts.push_back({w, a}); };
  return true;
}();

namespace {

using namespace unit_test;
using harness::Span;
using U = kit::UnitInfo<0x340000>;


constexpr u32 kGp = 0x500000;
constexpr u32 kSp = 0x1F0000;

// ---- what the routines may write -------------------------------------------------

std::vector<Span> joined(std::initializer_list<std::vector<Span>> parts) {
  std::vector<Span> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// `count` fields of `size` bytes, one every `stride` bytes from `first`.
std::vector<Span> every(u32 first, u32 stride, u32 count, u32 size) {
  std::vector<Span> s;
  for (u32 i = 0; i < count; ++i) s.push_back({first + stride * i, size});
  return s;
}

// The scratchpad words the buffer switch rotates: current, other, third.
const std::vector<Span> kBufferWords = {{0x70000000, 12}};
constexpr u32 kRingFree = 0x70000010;  // the ring's free space, as last computed

// A DMA channel's registers, at these offsets from its base.
constexpr u32 kChcr = 0x00, kMadr = 0x10, kQwc = 0x20, kTadr = 0x30, kSadr = 0x80;
constexpr u32 kFromSpr = 0x1000D000, kToSpr = 0x1000D400, kDStat = 0x1000E010;
std::vector<Span> channel(u32 base, std::initializer_list<u32> regs) {
  std::vector<Span> s;
  for (u32 r : regs) s.push_back({base + r, 4});
  return s;
}
std::vector<Span> chain_start(u32 base) { return channel(base, {kTadr, kQwc, kChcr}); }
std::vector<Span> normal_start(u32 base) { return channel(base, {kMadr, kQwc, kChcr}); }
const std::vector<Span> kToSprNormal = joined({{{kDStat, 4}}, channel(kToSpr, {kMadr, kSadr, kQwc, kChcr})});
const std::vector<Span> kToSprChain = joined({{{kDStat, 4}}, channel(kToSpr, {kTadr, kSadr, kQwc, kChcr})});
const std::vector<Span> kRing = joined({{{kRingFree, 4}}, channel(kFromSpr, {kSadr, kQwc, kChcr})});

// Routines that store only on their own stack frame.
const std::vector<Span> kStackOnly = {};

// The table of 24-byte records at 0x8BF3A0: the clears touch halfwords +0..+4.
constexpr u32 kRecords = 0x8BF3A0;
std::vector<Span> record_heads(u32 first, u32 last) {
  return every(kRecords + 0x18 * first, 0x18, last - first + 1, 6);
}
// The words 0x8BF2C0-0x8BF373 that the routines of the next unit share.
const Span kSharedWords = {0x8BF2C0, 0xB4};

// Everything the routines here touch, cleared before each run.
void clear_fixtures() {
  std::memset(ps2::ee_ram, 0, 0x10000);
  std::memset(ps2::ee_ram + 0x100000, 0, 0x100000);
  std::memset(ps2::ee_ram + 0x1E0000, 0, 0x20000);
  std::memset(ps2::ee_ram + 0x4F0000, 0, 0x10000);
  std::memset(ps2::ee_ram + 0x460000, 0, 0x10000);
  std::memset(ps2::ee_ram + 0x520000, 0, 0x10000);
  std::memset(ps2::ee_ram + 0x879000, 0, 0x50000);
  std::memset(ps2::ee_ram + 0x8BF000, 0, 0x1000);
  std::memset(ps2::ee_scratchpad, 0, ps2::kScratchpadSize);
  dmac_reset();
}

std::vector<harness::Region> regions() {
  return {{ps2::ee_ram + 0x100000, 0x100000}, {ps2::ee_ram + 0x1E0000, 0x20000},
          {ps2::ee_ram + 0x4F0000, 0x10000},  {ps2::ee_ram + 0x8BF000, 0x1000},
          {ps2::ee_scratchpad, ps2::kScratchpadSize}};
}

// A run of a routine that may write `writes` (besides its stack).
harness::Setup setup(std::function<void(EeContext&)> init, std::vector<Span> writes) {
  harness::Setup s = harness::chained(
      [](EeContext& c) {
        clear_fixtures();
        g_callouts.clear();
        c.gpr[gp].lo = kGp;
        c.gpr[sp].lo = kSp;
      },
      std::move(init), regions());
  s.writes = std::move(writes);
  return s;
}

void fill(u32 a, u32 n, u8 v) { std::memset(ram(a), v, n); }

using watched::Store;

class Unit1 : public testing::Test {
 protected:
  void SetUp() override { use_every_unit(); }
  static harness::Outcome plain(u32 start, std::function<void(EeContext&)> init, std::vector<Span> writes) {
    return harness::run(start, harness::Mode::plain, setup(std::move(init), std::move(writes)));
  }
};

// ---- entry table ------------------------------------------------------------------

TEST_F(Unit1, EntryTableHoldsEveryStatedAddressAndNumber) {
  EXPECT_EQ(U::count, 413u);
  EXPECT_EQ(U::addr[1], 0x340000u);
  EXPECT_EQ(U::addr[413], 0x343F98u);
  const StatedEntry stated[] = {
      {0x340004, 2},   {0x340034, 3},   {0x340240, 11},  {0x341E0C, 157}, {0x341F3C, 164}, {0x342320, 205},
      {0x343120, 336}, {0x343F50, 410}, {0x340070, 6},   {0x341218, 87},  {0x341AE8, 126}, {0x3420C8, 183},
      {0x3420E8, 184}, {0x342FB0, 329}, {0x343178, 339}, {0x343CC8, 399}, {0x343F08, 407}, {0x343F88, 412},
      {0x341B28, 131}, {0x342F98, 326}, {0x342FA0, 327}, {0x343278, 343}, {0x343128, 337}, {0x340038, 0},
      {0x340428, 0},   {0x340BC0, 0},   {0x341D50, 0},   {0x343040, 0},   {0x3430E4, 0},   {0x343134, 0},
      {0x3431A0, 0},   {0x3431D0, 0},   {0x343A30, 0},   {0x343BA8, 0},   {0x341CB0, 0},   {0x3422A0, 0},
      {0x343AF4, 0},   {0x343B38, 0},   {0x343228, 0},   {0x341B1C, 0},   {0x340BF0, 0},   {0x343028, 0},
      {0x3435E8, 0},   {0x3435F4, 0},   {0x343604, 0},   {0x343614, 0},   {0x3436A4, 0},   {0x3436E8, 0},
      {0x3436F4, 0},   {0x343704, 0},   {0x343714, 0},   {0x3437A4, 0},   {0x3437E8, 0},   {0x3437F4, 0},
      {0x343804, 0},   {0x343814, 0},   {0x3438A4, 0},   {0x3438E0, 0},   {0x3438EC, 0},   {0x3438FC, 0},
      {0x34390C, 0},   {0x343998, 0},
  };
  expect_stated<U>(stated);
  // The five classes; three call targets are also loop heads.
  EXPECT_EQ(entries_of_kind<U>(kit::Kind::call_target), 58u);
  EXPECT_EQ(entries_of_kind<U>(kit::Kind::return_point), 277u);
  EXPECT_EQ(entries_of_kind<U>(kit::Kind::loop_head), 53u - 3u);
  EXPECT_EQ(entries_of_kind<U>(kit::Kind::code_constant), 20u);
  EXPECT_EQ(entries_of_kind<U>(kit::Kind::dispatch_only), 8u);
}

TEST_F(Unit1, BadEntriesAndNonEntriesMiss) {
  EXPECT_EQ(U::count, 413u);
  expect_bad_entries_refused<U>(0x340100);
  expect_no_code({0x340008});
}

// The sweep's view of the written routines: their entries renumbered 1..n.
std::vector<u32> g_written;  // [0] unused: entry numbers of the unit
void written_only(EeContext& c, u32 e, u32 d) {
  unit_00340000(c, e >= 1 && e < g_written.size() ? g_written[e] : (e == 0 ? 0 : U::count + 1), d);
}

TEST_F(Unit1, TheEntrySweepEntersEveryEntry) {
  testsupport::StderrCapture quiet;
  // Every entry of an unwritten routine answers as the miss for its own address.
  g_written = {0};
  std::vector<u32> addrs = {0};
  for (u32 e = 1; e <= U::count; ++e) {
    harness::reset_run();
    EeContext& c = ps2::live_context;
    c.gpr[ra].lo = 0x1000;
    c.pc = U::addr[e];
    // Every call and budget check leaves at once: only the first block runs.
    ps2::run_state.save_due = true;
    c.budget = -1;
    kit::UnitInfo<0x340000>::fn(c, e, 192);
    ps2::run_state.save_due = false;
    if (!harness::probes().empty()) {
      g_written.push_back(e);
      addrs.push_back(U::addr[e]);
      continue;
    }
    char want[64];
    std::snprintf(want, sizeof want, "missing code at 0x%08X (ra 0x00001000)", U::addr[e]);
    EXPECT_EQ(ps2::halt_reason(), want) << "entry " << e;
    EXPECT_EQ(c.pc, U::addr[e] + 1);
  }
  EXPECT_EQ(g_written.size() - 1, 82u) << "entries of the 33 written routines";
  // Loop counters that end after a turn; the ring kick makes room.
  harness::script(0x35E1C8, {0, 0, {{ps2::ee_scratchpad + 0x10, {0x00, 0x10, 0, 0}}}});
  // An entry may store what the routines here name: the buffer words and
  // the ring, the scratchpad channels, VIF0's channel, the shared words and
  // records, the words below gp, the word at 0x46B254 and VU0's data memory;
  // through the registers left 0 or small, the low 128 KB.
  harness::Setup s = setup([](EeContext& c) { c.gpr[a0].lo = 1, c.gpr[a3].lo = 2, c.gpr[v1].lo = 1; },
                           joined({kBufferWords, kToSprNormal, kToSprChain, kRing, chain_start(0x10008000),
                                   {kSharedWords, {kRecords, 0x18 * 26}, {kGp - 0x67B4, 0x14}, {0x46B254, 4},
                                    {0x11004000, 0x20}, {0, 0x20000}}}));
  s.max_dispatches = 2000;
  const auto failures =
      harness::sweep(&written_only, addrs.data(), static_cast<u32>(addrs.size() - 1), s);
  EXPECT_TRUE(failures.empty()) << failures.size() << " failures, first: " << (failures.empty() ? "" : failures.front());
}

// ---- scratchpad and DMA ---------------------------------------------------------------

TEST_F(Unit1, BufferSwitchSwapsRotatesOrLeavesAlone) {
  constexpr u32 A = 0x70001000, B = 0x80002000, C = 0x70003000;
  // a0 and a1 as the paths leave them; the charge counts the instructions run.
  const struct {
    u8 count;
    u32 w0, w1, w2;
    u64 a0, a1, cycles;
  } cases[] = {{2, B, A, C, sx(B), 3, 11},  {3, B, C, A, sx(B), sx(C), 16}, {0, A, B, C, 0, 3, 10},
               {1, A, B, C, 1, 3, 10},      {4, A, B, C, 4, 3, 10},         {0xFF, A, B, C, 0xFF, 3, 10}};
  for (const auto& k : cases) {
    SCOPED_TRACE(static_cast<int>(k.count));
    auto init = [&](EeContext&) {
      ee_store32(0x70000000, A), ee_store32(0x70000004, B), ee_store32(0x70000008, C);
      ee_store8(0x7000000E, k.count);
    };
    ASSERT_TRUE(harness::same_in_all_modes(0x342FB0, setup(init, kBufferWords)));
    const auto o = plain(0x342FB0, init, kBufferWords);
    EXPECT_EQ(ee_load32(0x70000000), k.w0);
    EXPECT_EQ(ee_load32(0x70000004), k.w1);
    EXPECT_EQ(ee_load32(0x70000008), k.w2);
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(k.w0));
    EXPECT_EQ(o.ctx.gpr[v1].lo, 0x70000000u);
    EXPECT_EQ(o.ctx.gpr[a0].lo, k.a0);
    EXPECT_EQ(o.ctx.gpr[a1].lo, k.a1);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// Chain and normal starts on a channel in RAM, so the write watch shows the
// store order; then on the real VIF0 channel, where the CHCR store runs the
// chain.
TEST_F(Unit1, ChainAndNormalStartsStoreInOrderAndLeaveTheStatedRegisters) {
  const struct {
    u32 start;
    u32 tag, converted;
    std::vector<u32> order;  // store addresses
    u32 mode;
    std::vector<Span> writes;  // the channel's registers at 0x100000
  } cases[] = {
      {0x343028, 0x70000100, 0x80000100, {0x100030, 0x100020, 0x100000}, 0x105, chain_start(0x100000)},
      {0x343028, 0x00400000, 0x00400000, {0x100030, 0x100020, 0x100000}, 0x105, chain_start(0x100000)},
      {0x343080, 0x70000100, 0x80000100, {0x100010, 0x100020, 0x100000}, 0x101, normal_start(0x100000)},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.start);
    auto init = [&](EeContext& c) {
      wr32(0x100000, 0xF00000CF);
      wr32(0x100020, 0x1234);
      c.gpr[a0].lo = 0x100000;
      c.gpr[a1].lo = k.tag;
      c.gpr[a2].lo = 9;
    };
    ASSERT_TRUE(harness::same_in_all_modes(k.start, setup(init, k.writes)));
    ps2::watch.enabled = 1;
    ps2::watch.lower = 0x100000;
    ps2::watch.upper = 0x100040;
    testsupport::StderrCapture cap;
    const auto o = plain(k.start, init, k.writes);
    ps2::watch.enabled = 0;
    const u32 chcr = (0xF00000CFu & 0xFFFFFFF3u) | k.mode;
    std::vector<u32> order;
    for (const std::string& l : cap.lines()) {
      unsigned addr = 0;
      if (std::sscanf(l.c_str(), "[watch] write %x", &addr) == 1) order.push_back(addr);
    }
    // The fixture writes RAM past the watch: these are the routine's stores.
    EXPECT_EQ(order, k.order);
    EXPECT_EQ(rd32(0x100000), chcr);
    if (k.mode == 0x105) {
      EXPECT_EQ(rd32(0x100030), k.converted);
      EXPECT_EQ(rd32(0x100020), 0u);
    } else {
      EXPECT_EQ(rd32(0x100010), k.converted);
      EXPECT_EQ(rd32(0x100020), 9u);
    }
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(chcr));
    EXPECT_EQ(o.ctx.gpr[v1].lo, sx(0xF00000CF));
    EXPECT_EQ(static_cast<u32>(o.ctx.gpr[a1].lo), k.converted);
    // Placed layout: 6 before the wait, a 7-instruction turn, 7 after it.
    EXPECT_EQ(o.cycles, 6u + 7u + 7u);
  }
  // The tag at the converted address: refe of no qwords, IRQ and PCE set.
  const u64 starts = dmac_start_count(0);
  const auto stores = watched::stores(0x10008000, 0x10008100, [] {
    plain(
        0x343028,
        [](EeContext& c) {
          ee_store32(0x70000200, 0x8C000000);
          ee_store32(0x70000204, 0x0012345F);
          c.gpr[a0].lo = 0x10008000, c.gpr[a1].lo = 0x70000200;
        },
        chain_start(0x10008000));
  });
  EXPECT_EQ(stores, (std::vector<Store>{{0x10008030, 0x80000200}, {0x10008020, 0}, {0x10008000, 0x105}}));
  EXPECT_EQ(dmac_start_count(0) - starts, 1u);
  EXPECT_EQ(dmac_read_reg(0x10008030), 0x80000210u) << "TADR past the tag";
  EXPECT_EQ(dmac_read_reg(0x10008010), 0x00123450u) << "MADR from the tag's address";
  EXPECT_EQ(dmac_read_reg(0x10008020), 0u);
  EXPECT_EQ(dmac_read_reg(0x10008000), 0x8C000005u) << "ended; TAG holds the tag's bits 16-31";
}

// The routines' stores, then the transfer their CHCR store runs.
TEST_F(Unit1, ToSprTransfersFillTheChannelAndReturn) {
  // Eight qwords in RAM, seven of which go.
  auto normal = [](EeContext& c) {
    dmac_write_reg(0x1000D420, 5);
    for (u32 q = 0; q < 8; ++q) wr32(0x100000 + 16 * q, 0xA0 + q);
    c.gpr[a0].lo = 0x70000123, c.gpr[a1].lo = 0x100000, c.gpr[a2].lo = 7;
  };
  ASSERT_TRUE(harness::same_in_all_modes(0x343128, setup(normal, kToSprNormal)));
  harness::Outcome o;
  u64 starts = dmac_start_count(9);
  auto stores = watched::stores(0x1000D400, 0x1000E020, [&] { o = plain(0x343128, normal, kToSprNormal); });
  EXPECT_EQ(stores, (std::vector<Store>{{0x1000E010, 0x200},
                                        {0x1000D410, 0x100000},
                                        {0x1000D480, 0x120},
                                        {0x1000D420, 7},
                                        {0x1000D400, 0x141}}));
  EXPECT_EQ(dmac_start_count(9) - starts, 1u);
  EXPECT_EQ(dmac_read_reg(0x1000D410), 0x100070u);
  EXPECT_EQ(dmac_read_reg(0x1000D480), 0x190u);
  EXPECT_EQ(dmac_read_reg(0x1000D420), 0u);
  EXPECT_EQ(dmac_read_reg(0x1000D400), 0x41u);
  for (u32 q = 0; q < 7; ++q) {
    EXPECT_EQ(ee_load32(0x70000120 + 16 * q), 0xA0 + q) << q;
  }
  EXPECT_EQ(ee_load32(0x70000190), 0u) << "the eighth qword stays behind";
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0x1000E010u);
  EXPECT_EQ(o.ctx.gpr[v1].lo, 0x200u);
  EXPECT_EQ(o.ctx.gpr[t0].lo, 0x141u);
  EXPECT_EQ(o.ctx.gpr[a3].lo, 0x1000D400u);
  EXPECT_EQ(o.cycles, 3u + 7u + 10u);

  // The chain's tag in the scratchpad: refe of no qwords, its upper half
  // marked. With TTE the tag qword itself goes to SADR.
  const u32 tag[4] = {0x00000000, 0x00100000, 0x5A5A0001, 0x5A5A0002};
  auto chain = [&](EeContext& c) {
    dmac_write_reg(0x1000D420, 5);
    for (u32 i = 0; i < 4; ++i) ee_store32(0x70000100 + 4 * i, tag[i]);
    c.gpr[a0].lo = 0x70000345, c.gpr[a1].lo = 0x80000100;
  };
  ASSERT_TRUE(harness::same_in_all_modes(0x3430D8, setup(chain, kToSprChain)));
  starts = dmac_start_count(9);
  stores = watched::stores(0x1000D400, 0x1000E020, [&] { o = plain(0x3430D8, chain, kToSprChain); });
  EXPECT_EQ(stores, (std::vector<Store>{{0x1000E010, 0x200},
                                        {0x1000D430, 0x80000100},
                                        {0x1000D480, 0x340},
                                        {0x1000D420, 0},
                                        {0x1000D400, 0x145}}));
  EXPECT_EQ(dmac_start_count(9) - starts, 1u);
  EXPECT_EQ(dmac_read_reg(0x1000D430), 0x80000110u) << "TADR past the tag";
  EXPECT_EQ(dmac_read_reg(0x1000D410), 0x100000u) << "MADR from the tag's address";
  EXPECT_EQ(dmac_read_reg(0x1000D480), 0x350u);
  EXPECT_EQ(dmac_read_reg(0x1000D420), 0u);
  EXPECT_EQ(dmac_read_reg(0x1000D400), 0x45u);
  for (u32 i = 0; i < 4; ++i) {
    EXPECT_EQ(ee_load32(0x70000340 + 4 * i), tag[i]) << i;
  }
  EXPECT_EQ(o.ctx.gpr[t0].lo, 0x145u);
  EXPECT_EQ(o.cycles, 3u + 9u + 2u);

  // Entry 0x343120 runs only the closing pair: CHCR of the channel at a3.
  auto closing = [](EeContext& c) { c.gpr[t0].lo = 0x145, c.gpr[a3].lo = 0x100000; };
  ASSERT_TRUE(harness::same_in_all_modes(0x343120, setup(closing, channel(0x100000, {kChcr}))));
  o = plain(0x343120, closing, channel(0x100000, {kChcr}));
  EXPECT_EQ(rd32(0x100000), 0x145u);
  EXPECT_EQ(o.cycles, 2u);
}

struct RingCase {
  const char* name;
  u32 room, count, madr, tadr;
  bool kick;  // 0x35E1C8 is called
  u32 left;   // 0x70000010 afterwards
  u64 cycles;
};

TEST_F(Unit1, RingTransferMakesRoomThenStarts) {
  // Cycles from the placed layout: 10 to the wait, 8 for its one turn, 4 for
  // the remembered-room test, 14 for the start; a recount is 8, then 3 when
  // the ring size is added, then 6; a kick adds 5 + 5 and a second recount.
  const RingCase cases[] = {
      {"remembered room enough", 100, 10, 0x200000, 0x201000, false, 90, 10 + 8 + 4 + 14},
      {"recomputed, MADR below TADR", 5, 10, 0x200000, 0x201000, false, 0x100 - 10, 10 + 8 + 4 + 8 + 6 + 14},
      {"recomputed, MADR above TADR", 5, 10, 0x201000, 0x200800, false, 0xF80 - 10, 10 + 8 + 4 + 8 + 3 + 6 + 14},
      {"recomputed, MADR at TADR", 5, 10, 0x201000, 0x201000, false, 0x1000 - 10, 10 + 8 + 4 + 8 + 3 + 6 + 14},
      {"equal to the room: kick and test again", 5, 0x100, 0x200000, 0x201000, true, 0x200 - 0x100,
       10 + 8 + 4 + 8 + 6 + 5 + 5 + 8 + 6 + 14},
  };
  for (const RingCase& k : cases) {
    SCOPED_TRACE(k.name);
    // The kick frees room: the drain has moved on and the stored room is stale.
    harness::script(0x35E1C8, {0, 0, {{ps2::ee_scratchpad + 0x10, {0x50, 0, 0, 0}}, {ps2::ee_ram + 0x100130, {0x00, 0x20, 0x20, 0x00}}}});
    // Marked first, last and next scratchpad qwords; the destination cleared.
    constexpr u32 kFirst = 0x1111, kLast = 0x2222, kNext = 0x3333;
    auto init = [&](EeContext& c) {
      fill(k.madr, 16 * k.count + 16, 0);
      ee_store32(0x70000A30, kFirst);
      ee_store32(0x70000A30 + 16 * (k.count - 1), kLast);
      ee_store32(0x70000A30 + 16 * k.count, kNext);
      ee_store32(kRingFree, k.room);
      ee_store32(0x70000014, 0x100100);
      ee_store8(0x7000000F, 16);
      wr32(0x100130, k.tadr);
      dmac_write_reg(0x1000D010, k.madr);
      c.gpr[a0].lo = 0x70000A38, c.gpr[a1].lo = k.count;
      c.gpr[s0].lo = 0x5050, c.gpr[s1].lo = 0x5151, c.gpr[s2].lo = 0x5252;
    };
    ASSERT_TRUE(harness::same_in_all_modes(0x343178, setup(init, kRing)));
    harness::Outcome o;
    const u64 starts = dmac_start_count(8);
    const auto stores = watched::stores(0x1000D000, 0x1000D100, [&] { o = plain(0x343178, init, kRing); });
    ASSERT_EQ(o.calls.size(), k.kick ? 1u : 0u);
    if (k.kick) {
      EXPECT_EQ(o.calls[0].target, 0x35E1C8u);
    }
    EXPECT_EQ(ee_load32(kRingFree), k.left);
    EXPECT_EQ(stores, (std::vector<Store>{{0x1000D080, 0xA30}, {0x1000D020, k.count}, {0x1000D000, 0x101}}))
        << "no MADR store";
    EXPECT_EQ(dmac_start_count(8) - starts, 1u);
    // The transfer goes on from the MADR the channel had.
    EXPECT_EQ(dmac_read_reg(0x1000D010), k.madr + 16 * k.count);
    EXPECT_EQ(dmac_read_reg(0x1000D080), 0xA30u + 16 * k.count);
    EXPECT_EQ(dmac_read_reg(0x1000D020), 0u);
    EXPECT_EQ(dmac_read_reg(0x1000D000), 0x001u);
    EXPECT_EQ(rd32(k.madr), kFirst);
    EXPECT_EQ(rd32(k.madr + 16 * (k.count - 1)), kLast);
    EXPECT_EQ(rd32(k.madr + 16 * k.count), 0u);
    EXPECT_EQ(o.ctx.gpr[s0].lo, 0x5050u);
    EXPECT_EQ(o.ctx.gpr[s1].lo, 0x5151u);
    EXPECT_EQ(o.ctx.gpr[s2].lo, 0x5252u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// ---- busy waits -------------------------------------------------------------------

// Clears bit 8 of `word` when the loop head has been reached `turns` times.
struct ClearAfter {
  static inline u32 head, word, turns, seen;
  static void probe(EeContext&, u32 addr) {
    if (addr == head && ++seen == turns) wr32(word, rd32(word) & ~0x100u);
  }
};

TEST_F(Unit1, BusyWaitsChargeTheirTurnsExactly) {
  // One turn: the wait's 7 and the return's 2; the starts' 6 + 7 + 7; the
  // fromSPR wait's 8, then 4 + 14 to start with room to spare (placed layout).
  const struct {
    u32 start, head, word, per_turn;
    u32 a0_value;
    u64 one_turn;
    std::vector<Span> writes;
  } cases[] = {
      {0x343278, 0x343278, 0x100000, 7, 0x100000, 7 + 2, {}},
      {0x343028, 0x343040, 0x100000, 7, 0x100000, 6 + 7 + 7, chain_start(0x100000)},
      {0x343080, 0x343098, 0x100000, 7, 0x100000, 6 + 7 + 7, normal_start(0x100000)},
      // Entered at its head with a0 in RAM, the fromSPR wait polls 0x10D000.
      {0x3431A0, 0x3431A0, 0x10D000, 8, 0x100000, 8 + 4 + 14, kRing},
  };
  auto* saved = kit::probe_hook;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.start);
    u64 cycles[2];
    for (u32 i = 0; i < 2; ++i) {
      ClearAfter::head = k.head, ClearAfter::word = k.word, ClearAfter::turns = i ? 4 : 1, ClearAfter::seen = 0;
      kit::probe_hook = &ClearAfter::probe;
      const auto o = plain(
          k.start,
          [&](EeContext& c) {
            wr32(k.word, 0x1234F1FF);
            c.gpr[a0].lo = k.a0_value;
            // The fromSPR case goes on with room to spare and a frame to
            // restore, t0 at the scratchpad as the routine's start leaves it.
            c.gpr[sp].lo = kSp - 0x40;
            wr64(kSp - 0x40 + 0x30, 0x1000);
            c.gpr[v1].lo = 100, c.gpr[s0].lo = 1, c.gpr[t0].lo = 0x70000000;
            ee_store32(kRingFree, 100);
          },
          k.writes);
      kit::probe_hook = saved;
      ASSERT_TRUE(o.finished);
      cycles[i] = o.cycles;
      if (k.start == 0x343278) {
        EXPECT_EQ(o.ctx.gpr[v0].lo, sx(0x1234F0FF));
      }
    }
    EXPECT_EQ(cycles[0], k.one_turn);
    EXPECT_EQ(cycles[1] - cycles[0], 3u * k.per_turn);
  }
}

TEST_F(Unit1, WaitLeavesAtItsHeadAndResumes) {
  harness::Outcome out;
  harness::reset_run();
  EeContext& c = ps2::live_context;
  clear_fixtures();
  wr32(0x100000, 0x100);
  c.gpr[a0].lo = 0x100000;
  c.gpr[ra].lo = 0x1000;
  c.pc = 0x343278;
  harness::drive(harness::Mode::forced_leave, 5, out);
  EXPECT_FALSE(out.finished);
  EXPECT_EQ(c.pc, 0x343279u);
  wr32(0x100000, 0x80000000);
  harness::drive(harness::Mode::forced_leave, 10, out);
  EXPECT_TRUE(out.finished);
  EXPECT_EQ(c.gpr[v0].lo, sx(0x80000000));
}

// ---- VU0 batch routines ---------------------------------------------------------------

struct Batch {
  u32 start, prog;
  bool param;
};
constexpr Batch kBatches[] = {
    {0x3435C0, 0x000, false}, {0x3436B8, 0x250, true}, {0x3437B8, 0x750, true}, {0x3438B8, 0xC30, false}};

constexpr u32 kElems = 0x110000, kOut = 0x120000, kOutWord = 0x100000;

// A batch writes 0x30 bytes of output per element and the output pointer's word.
std::vector<Span> batch_writes(u32 elements) { return {{kOutWord, 4}, {kOut, 0x30 * elements}}; }

// Cycles from the placed layout: the head's 6 (8 with the parameter moves)
// and 2 more per header test passed to reach the first loading point; per
// element the loads of its extra pairs (3, 4 and 4 from the three points) and
// the 33 from the n = 0 point; the exit's 3.
u64 batch_cycles(bool param, const std::vector<u32>& ns) {
  static constexpr u64 kTests[] = {0, 2, 4, 4}, kPairs[] = {0, 4, 8, 11};
  u64 cycles = (param ? 8 : 6) + kTests[ns[0]] + 3;
  for (u32 n : ns) cycles += kPairs[n] + 33;
  return cycles;
}

// Elements one after another with 0..3 extra pairs; returns their addresses
// and the address after the last.
std::vector<u32> build_elements(const std::vector<u32>& ns) {
  std::vector<u32> at;
  u32 e = kElems;
  for (std::size_t i = 0; i < ns.size(); ++i) {
    at.push_back(e);
    const u32 n = ns[i];
    for (u32 w = 0; w < 0x40 + 0x20 * n; w += 4) wr32(e + w, 0xA0000000 + (static_cast<u32>(i) << 16) + w);
    wr32(e + 0x10, 0x10000 + 2 + static_cast<u32>(i));
    wr32(e + 0x14, n >= 1 ? 0x20000 + 3 : 0);
    wr32(e + 0x18, n >= 2 ? 0x30000 + 4 : 0);
    wr32(e + 0x1C, n >= 3 ? 0x40000 + 5 : 0);
    if (n < 1) wr32(e + 0x14, 0);
    e += 0x40 + 0x20 * n;
  }
  // Headers past the end read as "no extra pairs".
  at.push_back(e);
  return at;
}

void set_vf(EeContext& c, u32 r, u32 x) {
  for (u32 l = 0; l < 4; ++l) c.vu0.vf[r][l] = x + l;
}

TEST_F(Unit1, BatchRoutinesRunEachElementAndStoreTheResults) {
  const std::vector<std::vector<u32>> chains = {{0}, {1}, {2}, {3}, {2, 0, 3, 1, 1}};
  for (const Batch& b : kBatches) {
    for (const auto& ns : chains) {
      SCOPED_TRACE(testing::Message() << std::hex << b.start << " chain of " << ns.size() << " first n " << ns[0]);
      std::vector<u32> at;
      auto init = [&](EeContext& c) {
        at = build_elements(ns);
        wr32(kOutWord, kOut);
        c.gpr[a0].lo = kOutWord, c.gpr[a1].lo = kElems, c.gpr[a2].lo = ns.size();
        c.gpr[a3].lo = 0x1111222233334444ull, c.gpr[a3].hi = 0x5555666677778888ull;
        set_vf(c, 20, 0x20200000), set_vf(c, 22, 0x22220000);
        set_vf(c, 3, 0x33330000), set_vf(c, 6, 0x66660000);
      };
      const auto writes = batch_writes(static_cast<u32>(ns.size()));
      ASSERT_TRUE(harness::same_in_all_modes(b.start, setup(init, writes)));
      const auto o = plain(b.start, init, writes);
      ASSERT_TRUE(o.finished);
      EXPECT_EQ(o.cycles, batch_cycles(b.param, ns));
      for (std::size_t i = 0; i < ns.size(); ++i) {
        const u32 out = kOut + 0x30 * static_cast<u32>(i);
        for (u32 w = 0; w < 16; w += 4) {
          EXPECT_EQ(rd32(out + w), rd32(at[i] + w)) << "element " << i;
          EXPECT_EQ(rd32(out + 0x10 + w), 0x20200000 + w / 4);
          EXPECT_EQ(rd32(out + 0x20 + w), 0x22220000 + w / 4);
        }
      }
      EXPECT_EQ(rd32(kOutWord), kOut + 0x30 * static_cast<u32>(ns.size()));
      EXPECT_EQ(o.ctx.gpr[v0].lo, at.back());
      // The last element's inputs.
      const u32 last = at[ns.size() - 1], n = ns.back();
      EXPECT_EQ(o.ctx.vu0.vi[2], static_cast<u16>(2 + ns.size() - 1));
      EXPECT_EQ(o.ctx.vu0.vf[7][0], rd32(last));
      EXPECT_EQ(o.ctx.vu0.vf[26][0], rd32(last + 0x30));
      EXPECT_EQ(o.ctx.vu0.vi[3], n >= 1 ? 3 : 0);
      if (n >= 1) {
        EXPECT_EQ(o.ctx.vu0.vi[4], n >= 2 ? 4 : 0) << "the pair list ends with a zero word";
        EXPECT_EQ(o.ctx.vu0.vf[3][0], rd32(last + 0x40));
      } else if (ns.size() == 1) {
        EXPECT_EQ(o.ctx.vu0.vf[3][0], 0x33330000u) << "no extra pair: VF3 untouched";
      }
      if (n == 3) {
        EXPECT_EQ(o.ctx.vu0.vf[29][0], rd32(last + 0x90));
      }
      // One program start and one interlock before the stores per element.
      std::vector<Callout> expect;
      if (b.param) expect.push_back({"cop2_wait", 0});
      for (std::size_t i = 0; i < ns.size(); ++i) {
        expect.push_back({"vcallms", b.prog});
        expect.push_back({"cop2_wait", 0});
      }
      EXPECT_EQ(g_callouts, expect);
      if (b.param) {
        EXPECT_EQ(o.ctx.vu0.vf[6][0], 0x33334444u);
        EXPECT_EQ(o.ctx.vu0.vf[6][3], 0x55556666u);
        EXPECT_EQ(o.ctx.vu0.vi[6], 0x4444);
      } else {
        EXPECT_EQ(o.ctx.vu0.vf[6][0], 0x66660000u);
      }
    }
  }
}

// A count of zero ends after one element instead of running over memory.
TEST_F(Unit1, BatchWithCountZeroStopsAfterOneElement) {
  const auto o = plain(
      0x3435C0,
      [](EeContext& c) {
        build_elements({0, 0});
        wr32(kOutWord, kOut);
        c.gpr[a0].lo = kOutWord, c.gpr[a1].lo = kElems, c.gpr[a2].lo = 0;
      },
      batch_writes(1));
  ASSERT_TRUE(o.finished);
  EXPECT_EQ(rd32(kOutWord), kOut + 0x30);
  EXPECT_EQ(o.cycles, batch_cycles(false, {0}));
}

// ---- call sequences -------------------------------------------------------------------

struct Expected {
  u32 target;
  u32 a0, a1;
  u32 depth;  // in the plain run
};

void expect_calls(const harness::Outcome& o, const std::vector<Expected>& want) {
  ASSERT_EQ(o.calls.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(o.calls[i].target, want[i].target);
    EXPECT_EQ(static_cast<u32>(o.calls[i].a[0]), want[i].a0);
    EXPECT_EQ(static_cast<u32>(o.calls[i].a[1]), want[i].a1);
    EXPECT_EQ(o.calls[i].depth, want[i].depth);
  }
}

TEST_F(Unit1, TheFrameRoutineCallsFourThenJumpsOn) {
  testsupport::StderrCapture quiet;
  auto o = plain(0x341AE8, nullptr, kStackOnly);
  EXPECT_TRUE(o.halted);
  EXPECT_EQ(ps2::halt_reason(), "missing code at 0x00341218 (ra 0x00341B14)");
  expect_calls(o, {{0x35B4B0, 0x415808, 0x436530, 1}, {0x366ED0, 0x415808, 0x436530, 1}});
  // Placed layout: 7 to the first call, 2 for each of the next two.
  EXPECT_EQ(o.cycles, 7u + 2u + 2u);
  // The rest, from the return point after 0x341218.
  auto rest = [](EeContext& c) {
    c.gpr[sp].lo = kSp - 0x10;
    wr64(kSp - 0x10, 0x1000);
  };
  ASSERT_TRUE(harness::same_in_all_modes(0x341B14, setup(rest, kStackOnly)));
  o = plain(0x341B14, rest, kStackOnly);
  ASSERT_EQ(o.calls.size(), 2u);
  EXPECT_EQ(o.calls[0].target, 0x3D1040u);
  EXPECT_EQ(o.calls[0].depth, 1u);
  EXPECT_EQ(o.calls[1].target, 0x3D37E0u);
  EXPECT_EQ(o.calls[1].depth, 0u) << "the tail jump keeps the depth";
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.cycles, 2u + 3u);
}

// Each case runs on into the real chain start, so VIF0's channel takes the
// fixture tag (refe, no qwords) at the chain the case picks.
TEST_F(Unit1, TheFrameChainIsPickedByModeAnswersAndByteThenStartedOnVif0) {
  constexpr u32 kMode = kGp - 0x74D0, kByte = 0x885007;
  constexpr u32 kModeFive = 0x4FA7E0, kAnswered = 0x4F6C80, kOther = 0x4F5F00;
  const struct {
    const char* name;
    u16 mode;
    u64 first, second;  // what 0x3BB4D8 and 0x3ABCD0 answer
    u8 byte;
    u32 chain;
    std::vector<u32> calls;
    u64 cycles;  // before the chain start's 6 + 7 + 7
  } cases[] = {
      // Placed layout: 6 to the mode test, 3 to the jump, 5 in the common start.
      {"mode 5", 5, 1, 1, 0, kModeFive, {}, 6 + 3 + 5},
      {"mode 4, first answers, byte 0", 4, 1, 0, 0, kAnswered, {0x3BB4D8}, 6 + 2 + 2 + 4 + 2 + 5},
      {"first answers, byte set", 0, 7, 0, 1, kOther, {0x3BB4D8}, 6 + 2 + 2 + 4 + 1 + 5},
      {"second answers, byte 0", 0x105, 0, 1, 0, kAnswered, {0x3BB4D8, 0x3ABCD0}, 6 + 2 + 2 + 4 + 2 + 4 + 2 + 5},
      {"second answers, byte set", 6, 0, 0x80000000, 0xFF, kOther, {0x3BB4D8, 0x3ABCD0},
       6 + 2 + 2 + 4 + 2 + 4 + 1 + 5},
      {"neither answers", 0, 0, 0, 0, kOther, {0x3BB4D8, 0x3ABCD0}, 6 + 2 + 2 + 4 + 2 + 1 + 5},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    harness::script(0x3BB4D8, {k.first, 0, {}});
    harness::script(0x3ABCD0, {k.second, 0, {}});
    auto init = [&](EeContext& c) {
      wr16(kMode, k.mode);
      *ram(kByte) = k.byte;
      // Three chains, each a refe tag naming its own address.
      for (u32 chain : {kModeFive, kAnswered, kOther}) {
        wr32(chain, 0x8C000000);
        wr32(chain + 4, chain + 0x100000);
      }
      c.gpr[a0].lo = 0x1234, c.gpr[a1].lo = 0x5678;
    };
    ASSERT_TRUE(harness::same_in_all_modes(0x3432A0, setup(init, chain_start(0x10008000))));
    const u64 starts = dmac_start_count(0);
    const auto o = plain(0x3432A0, init, chain_start(0x10008000));
    ASSERT_TRUE(o.finished);
    ASSERT_EQ(o.calls.size(), k.calls.size());
    for (std::size_t i = 0; i < k.calls.size(); ++i) {
      EXPECT_EQ(o.calls[i].target, k.calls[i]);
      EXPECT_EQ(o.calls[i].depth, 1u);
    }
    EXPECT_EQ(dmac_start_count(0) - starts, 1u);
    EXPECT_EQ(dmac_read_reg(0x10008030), k.chain + 0x10) << "TADR past the chain's tag";
    EXPECT_EQ(dmac_read_reg(0x10008010), k.chain + 0x100000) << "MADR from that tag";
    EXPECT_EQ(static_cast<u32>(o.ctx.gpr[a0].lo), 0x10008000u);
    EXPECT_EQ(static_cast<u32>(o.ctx.gpr[a1].lo), k.chain);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(rd64(kSp - 0x10), 0x1000u) << "ra in the frame";
    EXPECT_EQ(o.cycles, k.cycles + 6 + 7 + 7);
  }
  harness::script(0x3BB4D8, {});
  harness::script(0x3ABCD0, {});
}

// With the budget used up the jump into the chain start leaves, resuming
// there with the frame already released.
TEST_F(Unit1, TheFrameChainLeavesAtItsJumpIntoTheChainStart) {
  harness::reset_run();
  clear_fixtures();
  wr16(kGp - 0x74D0, 5);
  EeContext& c = ps2::live_context;
  c.gpr[gp].lo = kGp, c.gpr[sp].lo = kSp, c.gpr[ra].lo = 0x357B80;
  ps2::run_state.save_due = true;
  c.budget = -1;
  const u64 t0 = ps2::cycle_now();
  unit_00340000(c, kit::entry_of<0x340000>(0x3432A0), 0);
  ps2::run_state.save_due = false;
  EXPECT_FALSE(ps2::is_halted());
  EXPECT_EQ(c.pc, 0x343029u) << "0x343028 with the unwind bit";
  EXPECT_EQ(static_cast<u32>(c.gpr[a1].lo), 0x4FA7E0u);
  EXPECT_EQ(static_cast<u32>(c.gpr[a0].lo), 0x10008000u);
  EXPECT_EQ(c.gpr[ra].lo, 0x357B80u);
  EXPECT_EQ(c.gpr[sp].lo, kSp);
  EXPECT_EQ(ps2::cycle_now() - t0, 6u + 3u + 5u);
}

TEST_F(Unit1, MatrixProductsCallWithTheStatedBlocks) {
  auto two = [](EeContext& c) { c.gpr[a0].lo = 0x1000, c.gpr[a1].lo = 0x2000, c.gpr[a2].lo = 0x3000; };
  ASSERT_TRUE(harness::same_in_all_modes(0x342E78, setup(two, kStackOnly)));
  const auto by_two = plain(0x342E78, two, kStackOnly);
  expect_calls(by_two,
               {{0x34AA60, 0x3010, 0x1000, 1}, {0x34AA60, 0x30D0, 0x1040, 1}, {0x34AA60, 0x3050, 0x2000, 1},
                {0x34AA60, 0x3090, 0x2040, 1}});
  // Placed layout: 11 to the first call, 3 to each next, 6 to return.
  EXPECT_EQ(by_two.cycles, 11u + 3 * 3u + 6u);
  auto four = [](EeContext& c) {
    c.gpr[a0].lo = 0x1000, c.gpr[a1].lo = 0x2000, c.gpr[a2].lo = 0x3000, c.gpr[a3].lo = 0x4000;
    c.gpr[t0].lo = 0x5000;
  };
  ASSERT_TRUE(harness::same_in_all_modes(0x342F00, setup(four, kStackOnly)));
  const auto o = plain(0x342F00, four, kStackOnly);
  expect_calls(o, {{0x34AA60, 0x5010, 0x1000, 1}, {0x34AA60, 0x5050, 0x2000, 1}, {0x34AA60, 0x5090, 0x3000, 1},
                   {0x34AA60, 0x50D0, 0x4000, 1}});
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.cycles, 13u + 3 * 3u + 7u);
}

TEST_F(Unit1, RecordLookupFillsTheStackAndCalls) {
  auto init = [](EeContext& c) {
    c.gpr[a0].lo = 2;
    wr16(0x521700 + 0x60 + 4, 1);
    wr32(0x521700 + 0x60 + 0x14, 0x3F800000);
  };
  ASSERT_TRUE(harness::same_in_all_modes(0x340000, setup(init, kStackOnly)));
  const auto o = plain(0x340000, init, kStackOnly);
  expect_calls(o, {{0x357258, kSp - 0x80, 27, 1}});
  for (u32 i = 0; i < 27; ++i) EXPECT_EQ(rd32(kSp - 0x80 + 4 * i), 0x3F800000u) << i;
  EXPECT_EQ(rd32(kSp - 0x80 + 4 * 27), 0u);
  EXPECT_EQ(o.ctx.lo.lo, 0x60u);
  // Placed layout: 1 for v1, 10 to the test, 2 + 1 to the loop, 4 a word,
  // 3 to the call and 3 to return.
  EXPECT_EQ(o.cycles, 1u + 10u + 2u + 1u + 27 * 4u + 3u + 3u);
  // Another halfword: no fill, no call.
  const auto skip = plain(0x340000, [](EeContext& c) { c.gpr[a0].lo = 2, wr16(0x521764, 2); }, kStackOnly);
  EXPECT_TRUE(skip.calls.empty());
  EXPECT_EQ(skip.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(skip.cycles, 1u + 10u + 3u);
}

TEST_F(Unit1, SortOfThePairsJumpsIntoTheSort) {
  testsupport::StderrCapture quiet;
  const auto o = plain(
      0x340DF8,
      [](EeContext&) {
        wr32(kGp - 0x6970, 0x180000);
        wr32(0x180000 + 0x2F4, 12);
      },
      kStackOnly);
  EXPECT_EQ(ps2::halt_reason(), "missing code at 0x00340BF0 (ra 0x00001000)");
  EXPECT_EQ(o.cycles, 10u) << "the one block up to the jump (placed layout)";
  EXPECT_EQ(o.ctx.gpr[a0].lo, 0x199300u);
  EXPECT_EQ(o.ctx.gpr[a1].lo, 0x199B00u);
  EXPECT_EQ(o.ctx.gpr[a2].lo, 0u);
  EXPECT_EQ(o.ctx.gpr[a3].lo, 11u);
}

// ---- accessors, setters and table clears ------------------------------------------------

struct Small {
  const char* name;
  u32 start;
  std::function<void(EeContext&)> init;
  std::function<void(const harness::Outcome&)> check;
  std::vector<Span> writes;
  u64 cycles;  // the instructions of the path, from the placed layout
};

TEST_F(Unit1, SmallRoutinesAgreeInAllModesAndGiveTheirResults) {
  constexpr u32 kScene = 0x180000;  // the structure at the word gp - 0x6970
  const Small cases[] = {
      {"halfword of a 0x30-byte record", 0x340398, [](EeContext& c) { c.gpr[a0].lo = 3, wr16(0x521704 + 0x90, 0x8001); },
       [](const harness::Outcome& o) {
         EXPECT_EQ(o.ctx.gpr[v0].lo, sx(0xFFFF8001));
         EXPECT_EQ(o.ctx.gpr[a0].lo, 0x521790u);
         EXPECT_EQ(o.ctx.lo.lo, 0x90u);
       },
       {}, 5 + 2},
      {"halfword of the scene record", 0x3403B8,
       [](EeContext&) { wr32(kGp - 0x6970, 0x100200), wr16(0x100200, 0xFFFE); },
       [](const harness::Outcome& o) {
         EXPECT_EQ(o.ctx.gpr[v0].lo, sx(0xFFFFFFFE));
         EXPECT_EQ(o.ctx.gpr[v1].lo, 0x100200u);
         EXPECT_EQ(o.cycles, 3u);
       },
       {}, 1 + 2},
      // The count word, the index halves of the 256 pairs and one word of each
      // of the 256 records of 0x150 bytes.
      {"sort pairs reset", 0x340BA0,
       [](EeContext&) {
         wr32(kGp - 0x6970, kScene);
         fill(kScene, 0x1A000, 0xEE);
       },
       [](const harness::Outcome&) {
         EXPECT_EQ(rd32(0x1802F4), 0u);
         for (u32 i = 0; i < 256; ++i) {
           EXPECT_EQ(rd32(0x199304 + 8 * i), i);
           EXPECT_EQ(rd32(0x199300 + 8 * i), 0xEEEEEEEEu);
           EXPECT_EQ(rd32(0x180448 + 0x150 * i), 0u);
         }
         EXPECT_EQ(rd32(0x180448 + 0x150 * 256), 0xEEEEEEEEu);
       },
       joined({{{kScene + 0x2F4, 4}}, every(kScene + 0x19304, 8, 256, 4), every(kScene + 0x448, 0x150, 256, 4)}),
       8 + 256 * 6 + 2},
      {"player records, one flagged", 0x3420C8,
       [](EeContext& c) {
         c.gpr[a0].lo = 4;
         wr16(0x884770 + 2 * 0xB8A0, 0x0002);
         wr16(0x884770 + 4 * 0xB8A0, 0x0002);  // past the count
         wr32(kGp - 0x78F0, 0x44000000);
       },
       [](const harness::Outcome&) { EXPECT_EQ(rd32(kGp - 0x67A4), 0x44000000u); },
       {{kGp - 0x67A4, 4}}, 4 + 4 + 4 * (4 + 3) + 2 + 1 + 2},
      {"player records, none flagged", 0x3420C8,
       [](EeContext& c) {
         c.gpr[a0].lo = 4;
         wr16(0x884770 + 4 * 0xB8A0, 0x0002);
         wr16(0x884770 + 1 * 0xB8A0, 0xFFFD);
         wr32(kGp - 0x78F0, 0x44000000);
       },
       [](const harness::Outcome&) { EXPECT_EQ(rd32(kGp - 0x67A4), 0x45480000u); },
       {{kGp - 0x67A4, 4}}, 4 + 4 + 4 * (4 + 3) + 1 + 2},
      {"player records, count 0", 0x3420C8, [](EeContext& c) { c.gpr[a0].lo = sx(0xFFFFFFFF); },
       [](const harness::Outcome& o) {
         EXPECT_EQ(rd32(kGp - 0x67A4), 0x45480000u);
         EXPECT_EQ(o.cycles, 4u + 2u);
       },
       {{kGp - 0x67A4, 4}}, 4 + 2},
      {"table halfword, index 0x16", 0x342360, [](EeContext& c) { c.gpr[a0].lo = 0x16, wr16(0x46B280 + 0x2C, 0x1234); },
       [](const harness::Outcome& o) {
         EXPECT_EQ(rd32(0x46B254), 0x1234u);
         EXPECT_EQ(o.ctx.gpr[v0].lo, 0x470000u);
       },
       {{0x46B254, 4}}, 4 + 3 + 2},
      {"table halfword, index 0x17", 0x342360, [](EeContext& c) { c.gpr[a0].lo = 0x17, wr16(0x46B280 + 0x2E, 0x1234); },
       [](const harness::Outcome&) { EXPECT_EQ(rd32(0x46B254), 0x40u); }, {{0x46B254, 4}}, 4 + 2},
      {"VU0 data constants", 0x342E38,
       [](EeContext&) {
         wr32(kGp - 0x7904, 0x41200000), wr32(kGp - 0x7900, 0x42C80000);
         for (u32 w = 0; w < 0x20; w += 4) ee_store32(0x11004000 + w, 0xDDDDDDDD);
       },
       [](const harness::Outcome& o) {
         EXPECT_EQ(ee_load32(0x11004000), 0x41200000u);
         EXPECT_EQ(ee_load32(0x11004004), 0x41200000u);
         EXPECT_EQ(ee_load32(0x11004008), 0x42C80000u);
         EXPECT_EQ(ee_load32(0x1100400C), 0x437F0000u);
         EXPECT_EQ(ee_load32(0x11004010), 0xDDDDDDDDu);
         EXPECT_EQ(ee_load32(0x11004018), 0x3F000000u);
         EXPECT_EQ(ee_load32(0x1100401C), 0x8000u);
         EXPECT_EQ(o.ctx.fpr[0], 0x3F000000u);
         EXPECT_EQ(o.ctx.fpr[1], 0x437F0000u);
         EXPECT_EQ(o.ctx.fpr[2], 0x41200000u);
         EXPECT_EQ(o.ctx.fpr[3], 0x42C80000u);
       },
       {{0x11004000, 16}, {0x11004018, 8}}, 14 + 2},
      {"float setter", 0x342F98, [](EeContext& c) { c.fpr[12] = 0x40490FDB; },
       [](const harness::Outcome&) { EXPECT_EQ(rd32(kGp - 0x67B4), 0x40490FDBu); }, {{kGp - 0x67B4, 4}}, 2},
      {"float getter", 0x342FA0, [](EeContext&) { wr32(kGp - 0x67B4, 0xC0000000); },
       [](const harness::Outcome& o) { EXPECT_EQ(o.ctx.fpr[0], 0xC0000000u); }, {}, 2},
      {"second float setter", 0x342FA8, [](EeContext& c) { c.fpr[12] = 0x3F000000; },
       [](const harness::Outcome&) {
         EXPECT_EQ(rd32(kGp - 0x67B0), 0x3F000000u);
         EXPECT_EQ(rd32(kGp - 0x67B4), 0u);
       },
       {{kGp - 0x67B0, 4}}, 2},
      {"list header split", 0x343CA8,
       [](EeContext& c) {
         c.gpr[a0].lo = 0x100010, c.gpr[a1].lo = 0x100014, c.gpr[a2].lo = 0x100400;
         wr32(0x100400, 5), wr32(0x100404, 0x40);
       },
       [](const harness::Outcome& o) {
         EXPECT_EQ(rd32(0x100010), 5u);
         EXPECT_EQ(rd32(0x100014), 0x100440u);
         EXPECT_EQ(o.ctx.gpr[v0].lo, 0x100410u);
       },
       {{0x100010, 4}, {0x100014, 4}}, 5 + 2},
      {"texture record address", 0x343F08, [](EeContext& c) { c.gpr[a0].lo = 6; },
       [](const harness::Outcome& o) {
         EXPECT_EQ(o.ctx.gpr[v0].lo, 0x8BF430u);
         EXPECT_EQ(o.ctx.gpr[a0].lo, 0x90u);
         EXPECT_EQ(o.ctx.lo.lo, 0x90u);
         EXPECT_EQ(o.ctx.hi.lo, 0u);
       },
       {}, 4 + 2},
      {"texture record address, negative", 0x343F08, [](EeContext& c) { c.gpr[a0].lo = sx(0xFFFFFFFF); },
       [](const harness::Outcome& o) { EXPECT_EQ(o.ctx.gpr[v0].lo, 0x8BF388u); }, {}, 4 + 2},
      {"descriptor address", 0x343F20, [](EeContext& c) { c.gpr[a0].lo = 3; },
       [](const harness::Outcome& o) {
         EXPECT_EQ(o.ctx.gpr[v0].lo, 0x8BF368u);
         EXPECT_EQ(o.ctx.gpr[a0].lo, 24u);
       },
       {}, 3 + 2},
      {"parameter entry address", 0x343F38, [](EeContext& c) { c.gpr[a0].lo = 2; },
       [](const harness::Outcome& o) { EXPECT_EQ(o.ctx.gpr[v0].lo, 0x4366B8u); }, {}, 4 + 2},
      {"clear of the 26 records", 0x343F50, [](EeContext&) { fill(kRecords, 27 * 0x18, 0xCC); },
       [](const harness::Outcome&) {
         for (u32 r = 0; r < 26; ++r) {
           const u32 rec = kRecords + 0x18 * r;
           EXPECT_EQ(rd16(rec) | rd16(rec + 2) | rd16(rec + 4), 0) << r;
           EXPECT_EQ(rd16(rec + 6), 0xCCCC) << r;
         }
         EXPECT_EQ(rd16(kRecords + 0x18 * 26), 0xCCCC);
       },
       record_heads(0, 25), 3 + 26 * 6 + 2},
  };
  for (const Small& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_TRUE(harness::same_in_all_modes(k.start, setup(k.init, k.writes)));
    const auto o = plain(k.start, k.init, k.writes);
    k.check(o);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

TEST_F(Unit1, RecordClearRunsOnIntoTheNextUnit) {
  auto init = [](EeContext&) {
    fill(0x8BF2C0, 0xB0, 0xCC);
    fill(0x8BF3A0, 27 * 0x18, 0xCC);
  };
  // Records 6..25, and the shared words its tail clears before it runs on.
  const auto writes = joined({record_heads(6, 25), {kSharedWords}});
  ASSERT_TRUE(harness::same_in_all_modes(0x343F88, setup(init, writes)));
  const auto o = plain(0x343F88, init, writes);
  for (u32 r = 0; r < 27; ++r) {
    const u32 rec = 0x8BF3A0 + 0x18 * r;
    const bool cleared = r >= 6 && r <= 25;
    EXPECT_EQ(rd16(rec) == 0 && rd16(rec + 2) == 0 && rd16(rec + 4) == 0, cleared) << r;
    EXPECT_EQ(rd16(rec + 6), 0xCCCC) << r;
  }
  for (u32 w = 0x8BF2D8; w <= 0x8BF304; w += 4) EXPECT_EQ(rd32(w), 0u) << std::hex << w;
  EXPECT_EQ(rd32(0x8BF320), 0u);
  EXPECT_EQ(rd32(0x8BF34C), 0u);
  EXPECT_EQ(rd32(0x8BF31C), 0xCCCCCCCCu);
  EXPECT_EQ(rd32(0x8BF324), 0xCCCCCCCCu);
  // 0x344000 is entered at the same depth, with v1 at the shared words.
  expect_calls(o, {{0x344000, 26, 0, 0}});
  EXPECT_EQ(o.ctx.gpr[v1].lo, 0x8BF2C0u);
  // Placed layout: 4 to the loop, 10 a record, the 16 before the boundary.
  EXPECT_EQ(o.cycles, 4u + 20 * 10u + 16u);
}

}  // namespace
