// The scratchpad header and the controller's suspend bit in unit 0x35C000
// (with the harness probes): the header's stores in order, the area layouts
// of the stated formulas, the lending copy with interrupts held off and
// enabled on return, D_ENABLEW stored on every poll of D_ENABLER, and the
// entry sweep. The noted-channel wait runs real, with the channel wait of
// unit 0x340000.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "generated/helpers/ee_memory.h"
#include "runtime/cop.h"
#include "tests/generated/common/dma_fixture.h"
#include "tests/generated/common/unit_test.h"
#include "tests/generated/common/watched_stores.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace u13_dma;
using watched::Store;
using L = kit::UnitInfo<0x35C000>;

constexpr u32 kClear = 0x35D458, kSetup = 0x35D480, kSave = 0x35D588, kRestore = 0x35D608, kAddress = 0x35D680,
              kSuspend = 0x35D6E0, kResume = 0x35D738;
constexpr u32 kHeader = 0x70000000;
constexpr u32 kRamWord = 0x100000;

// The header's area fields and the byte of areas asked for.
const Spans kAreaFields = {{kHeader, 0x0F}};

bool eie(const EeContext& c) { return (c.cop0[kCop0Status] & 0x10000u) != 0; }

class Header : public DmaTest {};

// Marks in the ring fields, so that what is left alone shows.
void mark_ring_fields() {
  ee_store8(kHeader + 0x0F, 0x13);
  ee_store32(kHeader + 0x10, 0x11111111);
  ee_store32(kHeader + 0x14, 0x14141414);
  for (u32 a = kHeader; a < kHeader + 0x0F; ++a) ee_store8(a, 0xA5);
}
void expect_ring_fields_kept() {
  EXPECT_EQ(ee_load8(kHeader + 0x0F), 0x13u);
  EXPECT_EQ(ee_load32(kHeader + 0x10), 0x11111111u);
  EXPECT_EQ(ee_load32(kHeader + 0x14), 0x14141414u);
}

TEST_F(Header, ClearStoresInTheStatedOrderAndEndsTheLending) {
  const harness::Setup s = setup(
      [](EeContext&) {
        mark_ring_fields();
        wr32(kLent, 1);
      },
      {{kHeader, 0x0F}, {kLent, 4}});
  const harness::Outcome o = harness::checked_run(kClear, s);
  std::vector<std::pair<u32, u32>> order;
  for (const harness::Span& st : o.stores) order.emplace_back(st.addr, st.size);
  EXPECT_EQ(order, (std::vector<std::pair<u32, u32>>{
                       {kHeader + 0x0E, 1}, {kLent, 4}, {kHeader, 4}, {kHeader + 4, 4}, {kHeader + 8, 4}, {kHeader + 0x0C, 2}}));
  for (u32 a = kHeader; a < kHeader + 0x0F; ++a) EXPECT_EQ(ee_load8(a), 0u) << std::hex << a;
  EXPECT_EQ(rd32(kLent), 0u);
  expect_ring_fields_kept();
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0x70000000u);
  EXPECT_EQ(o.ctx.gpr[v1].lo, 0x410000u);
  EXPECT_EQ(o.cycles, 9u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, sp, ra}));
}

// ---- spr_area_setup -----------------------------------------------------------------------------

struct Areas {
  u32 w0, w4, w8;
  u16 size;
  u8 asked;
};

// The stated formulas, on the host.
Areas host_areas(u64 n, u64 own) {
  const u32 s = ((static_cast<u32>(own) + 15) & 0x3FF0u) + 0x70000100u;
  const u32 r = 0x70004000u - s;
  Areas a{0, 0, 0, 0, static_cast<u8>(n)};
  if (n == 1) {
    a.w0 = s, a.size = static_cast<u16>(r & 0x3FF0u);
  } else if (n == 2) {
    const u32 z = (r >> 1) & 0x3FF0u;
    a.w0 = s, a.w4 = s + z, a.size = static_cast<u16>(z);
  } else if (n == 3) {
    const u32 z = ((r * 0x5555u) >> 16) & 0x3FF0u;
    a.w0 = s, a.w4 = s + z, a.w8 = s + 2 * z, a.size = static_cast<u16>(z);
  }
  return a;
}

// The routine's own charges by path (placed layout), without the wait.
u64 setup_cycles(u64 n) { return n == 2 ? 35 : n == 3 ? 43 : n == 0 ? 30 : n == 1 ? 34 : 31; }

// One run of the set-up with the ring fields marked: the fields it leaves,
// v0 and the charges (6 of them the wait for no noted channel).
void expect_areas(u64 n, u64 own, const Areas& want) {
  SCOPED_TRACE(testing::Message() << "n " << static_cast<i64>(n) << " own 0x" << std::hex << own);
  const harness::Setup s = setup(
      [&](EeContext& c) {
        mark_ring_fields();
        c.gpr[a0].lo = n;
        c.gpr[a1].lo = own;
      },
      kAreaFields);
  const harness::Outcome o = harness::checked_run(kSetup, s);
  EXPECT_EQ(ee_load32(kHeader), want.w0);
  EXPECT_EQ(ee_load32(kHeader + 4), want.w4);
  EXPECT_EQ(ee_load32(kHeader + 8), want.w8);
  EXPECT_EQ(ee_load16(kHeader + 0x0C), want.size);
  EXPECT_EQ(ee_load8(kHeader + 0x0E), want.asked);
  expect_ring_fields_kept();
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0x70000100u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.cycles, setup_cycles(n) + 6);
}

TEST_F(Header, AreaSetupLaysOutTheAreasAndReturnsTheCallersArea) {
  struct Case {
    u64 n, own;
  };
  std::vector<Case> cases = {{0, 0x80},   {1, 0x10},   {2, 0x35},  {3, 0x3FF0},
                             {1, 0x3FF1}, {2, static_cast<u64>(-16)}, {5, 0}};
  std::mt19937 rng(0x35D480);
  for (u32 i = 0; i < 40; ++i) cases.push_back({rng() % 5, rng() % 0x5000});
  for (const Case& k : cases) expect_areas(k.n, k.own, host_areas(k.n, k.own));
}

TEST_F(Header, AreaSetupStatedCases) {
  const struct {
    u64 n, own;
    Areas want;
  } cases[] = {
      {2, 0x100, {0x70000200, 0x70002100, 0, 0x1F00, 2}},
      // (0x3F00 * 0x5555) >> 16 is 0x14FF, one short of a third: 0x14F0 once
      // lowered to a multiple of 16, not the exact third 0x1500.
      {3, 0, {0x70000100, 0x700015F0, 0x70002AE0, 0x14F0, 3}},
      {1, 0x4000, {0x70000100, 0, 0, 0x3F00, 1}},
      {4, 0x100, {0, 0, 0, 0, 4}},
      {static_cast<u64>(-1), 0x100, {0, 0, 0, 0, 0xFF}},
  };
  for (const auto& k : cases) expect_areas(k.n, k.own, k.want);
}

// The clearing stores before the layout's, then the wait for the noted
// channel: here a register in RAM whose STR clears after k reads.
TEST_F(Header, AreaSetupWaitsForTheNotedChannel) {
  for (const u32 k : {1u, 4u}) {
    const harness::Setup s = setup(
        [](EeContext& c) {
          ee_store32(kNotedChannel, kRamWord);
          wr32(kRamWord, 0x105);
          c.gpr[a0].lo = 2;
          c.gpr[a1].lo = 0x100;
        },
        kAreaFields);
    harness::Outcome o;
    {
      Acting clear({{0x343278, k, 0, [] { wr32(kRamWord, 0x005); }}});
      o = plain(kSetup, s);
    }
    ASSERT_TRUE(o.finished);
    std::vector<u32> order;
    for (const harness::Span& st : o.stores)
      if (st.addr >= kHeader) order.push_back(st.addr);
    EXPECT_EQ(order, (std::vector<u32>{kHeader + 0x0E, kHeader, kHeader + 4, kHeader + 8, kHeader + 0x0C, kHeader,
                                       kHeader + 0x0C, kHeader + 4}));
    EXPECT_EQ(o.cycles, setup_cycles(2) + 6 + 7 * k + 2);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0x70000100u);
  }
}

// ---- lending the header ---------------------------------------------------------------------

TEST_F(Header, SaveAndRestoreCopyTheHeaderAndLeaveInterruptsEnabled) {
  std::vector<u8> header(256), lent(256);
  for (u32 i = 0; i < 256; ++i) header[i] = static_cast<u8>(i * 7 + 1), lent[i] = static_cast<u8>(0xFF - i);
  for (const bool enabled : {true, false}) {
    SCOPED_TRACE(enabled);
    auto init = [&](EeContext& c) {
      std::memcpy(ps2::ee_scratchpad, header.data(), 256);
      std::memcpy(ram(kCopy), lent.data(), 256);
      wr32(kLent + 4, 0x5A5A5A5A);
      ee_set_eie(c, enabled);
    };
    harness::Outcome o = harness::checked_run(kSave, setup(init, {{kCopy, 0x104}}));
    EXPECT_EQ(0, std::memcmp(ram(kCopy), header.data(), 256));
    EXPECT_EQ(rd32(kLent), 1u);
    EXPECT_EQ(rd32(kLent + 4), 0x5A5A5A5Au);
    EXPECT_TRUE(eie(o.ctx));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    EXPECT_EQ(o.ctx.gpr[v1].lo, u64{kCopy});
    // The DI loop's one turn of 7, the copy's eight of 13.
    EXPECT_EQ(o.cycles, 2u + 7u + 4u + 8u * 13u + 6u);

    o = harness::checked_run(kRestore, setup(init, {{kHeader, 256}, {kLent, 4}}));
    EXPECT_EQ(0, std::memcmp(ps2::ee_scratchpad, lent.data(), 256));
    EXPECT_EQ(rd32(kLent), 0u);
    EXPECT_TRUE(eie(o.ctx));
    EXPECT_EQ(o.ctx.gpr[v0].lo, u64{kCopy});
    EXPECT_EQ(o.cycles, 2u + 7u + 3u + 8u * 13u + 5u);
  }
}

TEST_F(Header, AddressFollowsTheLendingFlag) {
  for (const u32 flag : {0u, 1u, 0x80000000u}) {
    const harness::Setup s = setup([flag](EeContext&) { wr32(kLent, flag); }, {});
    const harness::Outcome o = harness::checked_run(kAddress, s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, flag ? u64{kCopy} : u64{kHeader});
    EXPECT_EQ(o.ctx.gpr[a0].lo, u64{kHeader});
    EXPECT_EQ(o.ctx.gpr[v1].lo, sx(flag));
    EXPECT_EQ(o.cycles, 6u);
  }
}

// ---- suspend and resume ---------------------------------------------------------------------

TEST_F(Header, SuspendAndResumeStoreOnlyWhenTheBitMustChange) {
  const struct {
    u32 start, before;
    std::vector<Store> stores;
    u32 after;
    u64 v0, cycles;
  } cases[] = {
      {kSuspend, 0x0, {{kDEnableW, 0x10000}}, 0x10000, 0x10000, 12 + 7 + 2},
      {kSuspend, 0x1201, {{kDEnableW, 0x10000}}, 0x10000, 0x10000, 12 + 7 + 2},
      {kSuspend, 0x10000, {}, 0x10000, kDEnableR, 9},
      {kResume, 0x10000, {{kDEnableW, 0}}, 0, 0, 12 + 7 + 2},
      {kResume, 0x0, {}, 0, kDEnableR, 9},
      {kResume, 0x1201, {}, 0x1201, kDEnableR, 9},
  };
  testsupport::StderrCapture quiet;  // the first D_ENABLEW access is reported
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.start << " from " << k.before);
    const harness::Setup s = setup([&](EeContext&) { ps2::hw::io_write32(kDEnableW, k.before); }, {{kDEnableW, 4}});
    ASSERT_TRUE(harness::same_in_all_modes(k.start, s));
    harness::Outcome o;
    EXPECT_EQ(watched::stores(kDEnableR, kDEnableW + 4, [&] { o = plain(k.start, s); }), k.stores);
    EXPECT_EQ(ps2::hw::io_read32(kDEnableR), k.after);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(o.ctx.gpr[a0].lo, k.stores.empty() ? 0x10000000u : u64{kDEnableW});
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// Entered at the poll with the registers in RAM: the bit comes after k
// reads, and every poll stores again.
TEST_F(Header, SuspendAndResumePollWithAStoreEachTurn) {
  for (const auto& [head, want_bit] : {std::pair{0x35D710u, true}, std::pair{0x35D768u, false}}) {
    for (const u32 k : {1u, 3u, 6u}) {
      SCOPED_TRACE(testing::Message() << std::hex << head << std::dec << " k " << k);
      const bool set = want_bit;
      const harness::Setup s = setup(
          [set](EeContext& c) {
            wr32(kRamWord + 4, set ? 0 : 0x10000);
            c.gpr[a0].lo = kRamWord;
            c.gpr[v1].lo = kRamWord + 4;
            c.gpr[a1].lo = 0x10000;
          },
          {{kRamWord, 4}});
      harness::Outcome o;
      {
        Acting flip({{head, k, 0, [set] { wr32(kRamWord + 4, set ? 0x10000 : 0); }}});
        o = plain(head, s);
      }
      ASSERT_TRUE(o.finished);
      EXPECT_EQ(o.stores.size(), k);
      for (const harness::Span& st : o.stores) EXPECT_EQ(st.addr, kRamWord);
      EXPECT_EQ(rd32(kRamWord), set ? 0x10000u : 0u);
      EXPECT_EQ(o.cycles, 7u * k + 2u);
    }
  }
}

// ---- the entry sweep ----------------------------------------------------------------------

TEST_F(Header, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  const std::vector<u32> mine = harness::entries_in<L>({{kClear, 0x35D698}, {kSuspend, 0x35D790}});
  EXPECT_EQ(mine.size() - 1, 14u);
  harness::Setup s = setup(
      [](EeContext& c) {
        // Copy loops from their first pass; the polls on RAM words that read set.
        const u32 at = harness::sweep_address();
        c.gpr[a0].lo = at == 0x35D5BC ? kCopy : at >= kSuspend ? kRamWord : 0x410000;
        c.gpr[a1].lo = at >= kSuspend ? 0x10000 : at == 0x35D638 ? kLent : 0x410000;
        c.gpr[v0].lo = at == 0x35D638 ? kCopy : 0x70000100;
        c.gpr[v1].lo = at >= kSuspend ? kRamWord + 4 : 0x70000000;
        wr32(kRamWord + 4, at == 0x35D768 ? 0 : 0x10000);
        // The return point restores ra from its frame.
        c.gpr[sp].lo = kSp - 0x10;
        wr64(kSp - 0x10, 0x1000);
      },
      {{kHeader, 256}, {kCopy, 0x104}, {kRamWord, 4}, {kDEnableW, 4}}, 0x10);
  s.max_dispatches = 200;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
