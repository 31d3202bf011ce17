// The movie player's IPU input ring of unit 0x39C000 (with the harness
// probes): the block index, the channel control writes, the tag builder,
// set-up and reset, free spans and commit, the DMA start, pause, resume,
// close, the active flag, the queued bytes and the block extension. The
// semaphore routines of unit 0x400000 are recording stubs; the DMA
// controller and the IPU are the real ones, set through their registers. An
// MPEG-2 stream from ffmpeg goes through the ring into the IPU's input FIFO
// and is read back with FDEC, across ring wraps, pauses and resumes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dmac/dmac.h"
#include "hw/io.h"
#include "ipu/ipu.h"
#include "runtime/cop.h"
#include "tests/generated/common/unit_test.h"
#include "tests/ipu/mpeg_stream.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using Lo = kit::UnitInfo<0x39C000>;

constexpr u32 kSp = 0x1F0000;
constexpr u32 kPlayer = 0x4365D0, kRing = 0x436618, kData = 0x600000, kTags = 0x6F0000, kEntries = 0x480000,
              kOut = 0x4A0000;
constexpr u32 kMirror = 0x20000000u | kTags;
constexpr u32 kSema = 0x2A;
constexpr u32 kWaitSema = 0x400220, kSignalSema = 0x400200, kCreateSema = 0x4001E0, kDeleteSema = 0x4001F0;

constexpr u32 kIndex = 0x39EFF0, kChcr3 = 0x39F030, kChcr4 = 0x39F0A0, kTag = 0x39F110, kSetUp = 0x39F138,
              kReset = 0x39F1B0, kSpans = 0x39F318, kStart = 0x39F458, kPause = 0x39F638, kResume = 0x39F738,
              kClose = 0x39FA58, kActive = 0x39FAB0, kQueuedBytes = 0x39FAF0, kExtend = 0x39FB40,
              kRingEnd = 0x39FB90, kSpansOf = 0x39E948, kCommitOf = 0x39E950;

constexpr u32 kD3Chcr = 0x1000B000, kD3Madr = 0x1000B010, kD3Qwc = 0x1000B020;
constexpr u32 kD4Chcr = 0x1000B400, kD4Madr = 0x1000B410, kD4Qwc = 0x1000B420, kD4Tadr = 0x1000B430;
constexpr u32 kEnableW = 0x1000F590, kEnableR = 0x1000F520;
constexpr u32 kIpuCmd = 0x10002000, kIpuCtrl = 0x10002010, kIpuBp = 0x10002020;

i32 word(u32 a) { return static_cast<i32>(rd32(a)); }
u32 io(u32 a) { return ps2::hw::io_read32(a); }
void set_io(u32 a, u32 v) { ps2::hw::io_write32(a, v); }
bool eie(const EeContext& c) { return (ee_mfc0(const_cast<EeContext&>(c), kCop0Status, 0) & kStatusEie) != 0; }

// The ring's words as a test gives them.
struct Ring {
  i32 m = 8, c = 0, queued = 0, partial = 0;
  i32 active = 1;
  i32 s() const { return m * 2048; }
};

void put_ring(const Ring& r) {
  std::memset(ram(kRing), 0, 0x60);
  wr32(kRing, kData);
  wr32(kRing + 4, kMirror);
  wr32(kRing + 8, static_cast<u32>(r.m));
  wr32(kRing + 0xC, static_cast<u32>(r.c));
  wr32(kRing + 0x10, static_cast<u32>(r.queued));
  wr32(kRing + 0x14, static_cast<u32>(r.partial));
  wr32(kRing + 0x18, static_cast<u32>(r.s()));
  wr32(kRing + 0x40, kSema);
  wr32(kRing + 0x44, static_cast<u32>(r.active));
  wr32(kRing + 0x50, kEntries);
  wr32(kRing + 0x54, 4);
}

// The circular chain as reset lays it: REFs of every block, a NEXT back.
void put_chain(i32 m) {
  for (i32 i = 0; i < m; ++i)
    wr64(kTags + 16 * static_cast<u32>(i), (u64{kData + 2048u * static_cast<u32>(i)} << 32) | (3u << 28) | 0x80);
  wr64(kTags + 16 * static_cast<u32>(m), (u64{kTags} << 32) | (2u << 28));
}

u64 tag(i32 i) { return rd64(kTags + 16 * static_cast<u32>(i)); }
constexpr u64 ref(u32 id, u32 block) { return (u64{kData + 2048 * block} << 32) | (u64{id} << 28) | 0x80; }

// Channel 4 stopped where a previous batch left it, the IPU idle and empty.
struct Channel {
  u32 madr = kData, tadr = kTags, qwc = 0, chcr = 5;
};
u64 starts_before[5];
void put_devices(const Channel& ch) {
  dmac_reset();
  for (u32 k = 3; k <= 4; ++k) starts_before[k] = dmac_start_count(k);
  ps2::ipu::reset();
  set_io(kD4Madr, ch.madr);
  set_io(kD4Tadr, ch.tadr);
  set_io(kD4Qwc, ch.qwc);
  set_io(kD4Chcr, ch.chcr);
}
// The starts of channel 3 or 4 since the devices were last put.
u64 starts(u32 ch) { return dmac_start_count(ch) - starts_before[ch]; }

// Where the ring's routines may store: the ring, the tags (through the
// mirror), the outputs and the registers of channels 3 and 4, D_ENABLEW and
// the IPU.
Spans ring_writes(i32 m) {
  const u32 tags = 16 * static_cast<u32>(m + 1);
  return {{kRing, 0x60},   {kTags, tags},         {kMirror, tags},   {kEntries, 4 * 24},
          {kOut, 16},      {0x1000B000, 0x40},    {0x1000B400, 0x40}, {kEnableW, 4},
          {kIpuCmd, 4},    {kIpuCtrl, 4}};
}

class RingTest : public UnitTest<0x39C000, 0x400000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
    harness::script(kSignalSema, {.v0 = 0x51, .writes = {}});
    harness::script(kWaitSema, {.v0 = 0x52, .writes = {}});
  }
  static harness::Setup setup(const Ring& r, std::function<void(EeContext&)> more) {
    return {.init = from_marked(kSp,
                                [r, more](EeContext& c) {
                                  c.gpr[a0].lo = kRing;
                                  put_ring(r);
                                  put_chain(r.m);
                                  more(c);
                                }),
            .memory = {{ram(kRing), 0x60}, {ram(kTags), 16u * static_cast<u32>(r.m + 1)}, {ram(kOut), 16}},
            .writes = ring_writes(r.m)};
  }
  static harness::Outcome run(u32 routine, const Ring& r, std::function<void(EeContext&)> more = [](EeContext&) {}) {
    return harness::checked_run(routine, setup(r, std::move(more)));
  }
};

// The semaphore taken, then given back, both with the ring's id.
void expect_semaphore(const harness::Outcome& o) {
  ASSERT_EQ(call_targets(o), (std::vector<u32>{kWaitSema, kSignalSema}));
  EXPECT_EQ(o.calls[0].a[0], kSema);
  EXPECT_EQ(o.calls[1].a[0], kSema);
}

// ---- block index, channel writes, tags -------------------------------------------------------------------

TEST_F(RingTest, BlockIndexOfADmaAddress) {
  const struct {
    u32 addr;
    u64 want;
    u64 cycles;
  } cases[] = {
      {kTags + 9 * 16, 0, 12},  // just after tag M (M = 8), as a physical address
      {kData, 0, 15},
      {kData + 0x1FFF, 3, 15},
      {kData + 0x3800, 7, 15},
      {kData + 0x4000, 8, 15},                 // the data area's end
      {kData - 0x10, sx((0u - 0x10u) >> 11), 15},  // before the area: an unsigned shift
      {kMirror + 9 * 16, sx((kMirror + 0x90 - kData) >> 11), 15},  // the mirror is not the end
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.addr);
    const harness::Outcome o = run(kIndex, {}, [&k](EeContext& c) { c.gpr[a1].lo = k.addr; });
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.want);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, sp, ra}));
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_TRUE(o.stores.empty());
  }
}

// Both writers: DMA suspended around the one store, the other D_ENABLEW bits
// kept, interrupts enabled after.
TEST_F(RingTest, ChannelControlWritesSuspendDmaAroundTheStore) {
  for (const auto& [routine, reg] : {std::pair{kChcr3, kD3Chcr}, std::pair{kChcr4, kD4Chcr}}) {
    SCOPED_TRACE(testing::Message() << std::hex << routine);
    const harness::Outcome o = run(routine, {}, [](EeContext& c) {
      put_devices({});
      set_io(kEnableW, 0x1201);
      set_io(kD3Chcr, 0x0F00F000);  // STR clear
      c.gpr[a0].lo = 0x300000C5;    // the ID field, TIE, TTE and chain mode, not started
      ee_set_eie(c, true);
    });
    EXPECT_EQ(io(reg), 0x300000C5u);
    EXPECT_EQ(io(kEnableR), 0x1201u);
    EXPECT_TRUE(eie(o.ctx));
    std::vector<u32> order;
    for (const auto& s : o.stores) order.push_back(s.addr);
    EXPECT_EQ(order, (std::vector<u32>{kEnableW, reg, kEnableW}));
    EXPECT_TRUE(o.calls.empty());
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, sp, ra}));
    EXPECT_EQ(o.cycles, 2u + 7u + 11u);
  }
}

// D_ENABLEW holds the suspend bit when the channel's register is written.
TEST_F(RingTest, TheStoreHappensWhileDmaIsSuspended) {
  std::vector<u32> seen;
  static std::vector<u32>* sink;
  static void (*recorder)(u32, u32);
  sink = &seen;
  recorder = kit::store_hook;
  kit::store_hook = [](u32 addr, u32 bytes) {
    if (addr == kD4Chcr) sink->push_back(ps2::hw::io_read32(kEnableR));
    recorder(addr, bytes);
  };
  const harness::Outcome o = harness::run(kChcr4, harness::Mode::plain, setup({}, [](EeContext& c) {
                                            put_devices({});
                                            set_io(kEnableW, 0x1201);
                                            c.gpr[a0].lo = 5;
                                          }));
  kit::store_hook = recorder;
  EXPECT_TRUE(o.finished);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], 0x11201u);
}

TEST_F(RingTest, TheTagBuilderShiftsWithoutMasking) {
  const struct {
    u64 addr, id, qwc;
  } cases[] = {
      {0x600800, 3, 0x80},
      {0x6F0000, 2, 0},
      {0xFFFFFFFF80001230ull, 0, 0xFFFF},  // the address's sign bits dropped
      {0x1230, 0x1F, 0x12345},             // ID past three bits reaches ADDR, QWC past 16 reaches PCE/ID
      {0x12345678ABCD0000ull, 0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFF00000001ull},
      {0x600000, 1, 0x80000040},  // QWC's bit 31 kept in place, not spread over ID and ADDR
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.addr << " " << k.id << " " << k.qwc);
    const harness::Outcome o = run(kTag, {}, [&k](EeContext& c) {
      c.gpr[a0].lo = kMirror + 0x20;
      c.gpr[a1].lo = k.addr;
      c.gpr[a2].lo = k.id;
      c.gpr[a3].lo = k.qwc;
    });
    const u64 want = (k.addr << 32) | (static_cast<u64>(static_cast<u32>(k.id)) << 28) | static_cast<u32>(k.qwc);
    EXPECT_EQ(rd64(kTags + 0x20), want);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {a0, a1, a2, a3, sp, ra}));
    EXPECT_EQ(o.ctx.gpr[a1].lo, k.addr);
    EXPECT_EQ(o.cycles, 9u);
    ASSERT_EQ(o.stores.size(), 1u);
    EXPECT_EQ(o.stores[0].addr, kMirror + 0x20);
  }
}

// ---- set-up and reset --------------------------------------------------------------------------------------

TEST_F(RingTest, SetUpCreatesTheSemaphoreAndResetsTheRing) {
  harness::script(kCreateSema, {.v0 = 0x33, .writes = {}});
  const harness::Outcome o = run(kSetUp, {}, [](EeContext& c) {
    put_devices({.madr = 0x1230, .tadr = 0x4560, .qwc = 7, .chcr = 0});
    std::memset(ram(kRing), 0xEE, 0x60);
    for (u32 i = 0; i < 4 * 6; ++i) wr32(kEntries + 4 * i, 0x77);
    wr32(kRing + 0x54, 4);
    c.gpr[a1].lo = kData;
    c.gpr[a2].lo = 0x806F0000;  // a cached mirror: stored uncached
    c.gpr[a3].lo = 8;
    c.gpr[t0].lo = kEntries;
    c.gpr[t1].lo = 4;
  });
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  ASSERT_EQ(call_targets(o), std::vector<u32>{kCreateSema});
  const u32 record = static_cast<u32>(o.calls[0].a[0]);
  EXPECT_EQ(record, kSp - 0x40);
  EXPECT_EQ(rd32(record + 4), 1u);
  EXPECT_EQ(rd32(record + 8), 1u);
  EXPECT_EQ(rd32(kRing), kData);
  EXPECT_EQ(rd32(kRing + 4), kMirror);
  EXPECT_EQ(word(kRing + 8), 8);
  EXPECT_EQ(word(kRing + 0x18), 0x4000);
  EXPECT_EQ(rd32(kRing + 0x40), 0x33u);
  EXPECT_EQ(word(kRing + 0x44), 1);
  for (const u32 off : {0x0Cu, 0x10u, 0x14u, 0x58u, 0x5Cu}) EXPECT_EQ(word(kRing + off), 0) << off;
  EXPECT_EQ(rd64(kRing + 0x48), 0u);
  EXPECT_EQ(rd32(kRing + 0x50), kEntries);
  EXPECT_EQ(word(kRing + 0x54), 4);
  for (u32 i = 0; i < 4; ++i) {
    EXPECT_EQ(rd64(kEntries + 24 * i), ~0ull);
    EXPECT_EQ(rd64(kEntries + 24 * i + 8), ~0ull);
    EXPECT_EQ(rd64(kEntries + 24 * i + 0x10), 0u);
  }
  for (u32 i = 0; i < 8; ++i) EXPECT_EQ(tag(static_cast<i32>(i)), ref(3, i)) << i;
  EXPECT_EQ(tag(8), (u64{kTags} << 32) | (2u << 28));
  EXPECT_EQ(io(kD4Madr), kData);
  EXPECT_EQ(io(kD4Tadr), kTags);
  EXPECT_EQ(io(kD4Qwc), 0u);
  EXPECT_EQ(io(kD4Chcr), 5u);
  // The ring's stores in order: set-up's, then reset's.
  std::vector<u32> order;
  for (const auto& s : o.stores)
    if (s.addr >= kRing && s.addr < kRing + 0x60) order.push_back(s.addr - kRing);
  EXPECT_EQ(order, (std::vector<u32>{0, 4, 0x18, 0x50, 0x54, 8, 0x40, 0x44, 0x0C, 0x10, 0x14, 0x58, 0x5C, 0x48}));
}

// The loops read N and M again each pass; their charges: 17 a stamp entry,
// 14 and the builder's 9 a tag.
TEST_F(RingTest, ResetChargesByEntriesAndBlocks) {
  const struct {
    i32 n, m;
  } cases[] = {{4, 8}, {0, 8}, {1, 1}, {0, 0}, {-1, 2}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.n << " entries, " << k.m << " blocks");
    Ring r;
    r.m = std::max(k.m, 1);
    const harness::Outcome o = run(kReset, r, [&k](EeContext&) {
      put_devices({});
      wr32(kRing + 8, static_cast<u32>(k.m));
      wr32(kRing + 0x54, static_cast<u32>(k.n));
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    const u64 n = static_cast<u64>(std::max(k.n, 0)), m = static_cast<u64>(std::max(k.m, 0));
    EXPECT_EQ(o.cycles, 18 + 2 * (n > 0) + 17 * n + 4 + 3 * (m > 0) + 23 * m + 9 + 9 + 15 + 20 + 7);
    EXPECT_EQ(tag(k.m), (u64{kTags} << 32) | (2u << 28));
    EXPECT_TRUE(o.calls.empty());
  }
}

// ---- free spans and commit ------------------------------------------------------------------------------------

TEST_F(RingTest, FreeSpansKeepTwoBlocksAndSplitAtTheAreaEnd) {
  const struct {
    const char* what;
    Ring r;
    u32 ptr_a, size_a, ptr_b, size_b;
    u64 cycles;
  } cases[] = {
      {"fresh", {.m = 0x100}, kData, 0x7F000, 0, 0, 52},
      {"split", {.m = 0x100, .c = 0xFE, .queued = 1, .partial = 0x100}, kData + 0x7F900, 0x700, kData, 0x7E000, 55},
      {"exactly to the end", {.m = 8, .c = 2, .queued = 3, .partial = 0x200}, kData + 0x2A00, 0x1600, 0, 0, 52},
      {"wrapped write position", {.m = 8, .c = 6, .queued = 3, .partial = 0x10}, kData + 0x810, 0x17F0, 0, 0, 52},
      {"full", {.m = 8, .c = 0, .queued = 6, .partial = 0}, kData + 0x3000, 0, 0, 0, 52},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = run(kSpansOf, k.r, [](EeContext& c) {
      std::memset(ram(kOut), 0xEE, 16);
      c.gpr[a0].lo = kPlayer;
      c.gpr[a1].lo = kOut;
      c.gpr[a2].lo = kOut + 4;
      c.gpr[a3].lo = kOut + 8;
      c.gpr[t0].lo = kOut + 12;
    });
    EXPECT_EQ(rd32(kOut), k.ptr_a);
    EXPECT_EQ(rd32(kOut + 4), k.size_a);
    EXPECT_EQ(rd32(kOut + 8), k.ptr_b);
    EXPECT_EQ(rd32(kOut + 12), k.size_b);
    expect_semaphore(o);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0x51u);  // SignalSema's result
    EXPECT_EQ(o.cycles, 2 + k.cycles);
    std::vector<u32> order;
    for (const auto& s : o.stores)
      if (s.addr >= kOut && s.addr < kOut + 16) order.push_back(s.addr - kOut);
    EXPECT_EQ(order, (std::vector<u32>{0, 4, 8, 12}));
  }
}

// S = 0: the guard reports and the console's result (the dividend in HI) is
// the write position.
TEST_F(RingTest, FreeSpansWithNoAreaReportTheGuard) {
  testsupport::StderrCapture err;
  const harness::Outcome o = run(kSpans, {.m = 8, .c = 1, .queued = 1, .partial = 0x10}, [](EeContext& c) {
    wr32(kRing + 0x18, 0);
    c.gpr[a1].lo = kOut;
    c.gpr[a2].lo = kOut + 4;
    c.gpr[a3].lo = kOut + 8;
    c.gpr[t0].lo = kOut + 12;
  });
  EXPECT_NE(err.text().find("[ee] break at 0x0039F378"), std::string::npos) << err.text();
  EXPECT_EQ(rd32(kOut), kData + 0x1010);
  expect_semaphore(o);
}

TEST_F(RingTest, CommitAddsToPartialAndTheSixtyFourBitTotal) {
  const struct {
    i32 partial;
    u64 total;
    u64 bytes;
    i32 want_partial;
    u64 want_total;
  } cases[] = {
      {0x100, 0x1000, 0x700, 0x800, 0x1700},
      {0, 0xFFFFFFF0, 0x20, 0x20, 0x100000010},  // the total carries past 32 bits
      {0x10, 0x100, sx(0xFFFFFFF0), 0, 0xF0},    // a negative count as the register holds it
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.bytes);
    const harness::Outcome o = run(kCommitOf, {.partial = k.partial}, [&k](EeContext& c) {
      wr64(kRing + 0x48, k.total);
      c.gpr[a0].lo = kPlayer;
      c.gpr[a1].lo = k.bytes;
    });
    EXPECT_EQ(word(kRing + 0x14), k.want_partial);
    EXPECT_EQ(rd64(kRing + 0x48), k.want_total);
    expect_semaphore(o);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0x51u);
    EXPECT_EQ(o.cycles, 22u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

// ---- the DMA start ----------------------------------------------------------------------------------------------

TEST_F(RingTest, DmaStartWhilePausedOnlyTakesAndGivesTheSemaphore) {
  const harness::Outcome o = run(kStart, {.partial = 0x1000, .active = 0}, [](EeContext&) { put_devices({}); });
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  expect_semaphore(o);
  EXPECT_EQ(o.cycles, 29u);
  for (const auto& s : o.stores) EXPECT_TRUE(s.addr < 0x10000000) << std::hex << s.addr;
  EXPECT_EQ(word(kRing + 0x14), 0x1000);
  EXPECT_EQ(starts(4), 0u);
}

TEST_F(RingTest, DmaStartQueuesWholeBlocksAndEndsTheBatchWithRefe) {
  const struct {
    const char* what;
    Ring r;
    Channel ch;
    i32 c, queued, partial;
    std::vector<std::pair<i32, u64>> tags;  // the tags that change
    bool started;
  } cases[] = {
      {"one block", {.partial = 0x900}, {}, 0, 1, 0x100, {{7, ref(3, 7)}, {0, ref(0, 0)}}, true},
      {"two blocks", {.partial = 0x1100}, {}, 0, 2, 0x100, {{7, ref(3, 7)}, {0, ref(3, 0)}, {1, ref(0, 1)}}, true},
      {"less than a block, nothing queued", {.partial = 0x700}, {}, 0, 0, 0x700, {}, false},
      // The DMA stands in block 2 of a batch of 3 from block 0: C = 2, one
      // block left, the new one after it.
      {"the DMA went on",
       {.c = 0, .queued = 3, .partial = 0x800},
       {.madr = kData + 0x1100, .tadr = kTags + 0x30, .qwc = 0x70},
       2, 2, 0, {{2, ref(3, 2)}, {3, ref(0, 3)}}, true},
      // Wrapping: C = 6 with 2 queued, the write block is 0.
      {"wrapping", {.c = 6, .queued = 2, .partial = 0x1000},
       {.madr = kData + 0x3000, .tadr = kTags + 0x70, .qwc = 0x80},
       6, 4, 0, {{7, ref(3, 7)}, {0, ref(3, 0)}, {1, ref(0, 1)}}, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = run(kStart, k.r, [&k](EeContext&) { put_devices(k.ch); });
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    expect_semaphore(o);
    EXPECT_EQ(word(kRing + 0xC), k.c);
    EXPECT_EQ(word(kRing + 0x10), k.queued);
    EXPECT_EQ(word(kRing + 0x14), k.partial);
    for (i32 i = 0; i <= k.r.m; ++i) {
      u64 want = i == k.r.m ? (u64{kTags} << 32) | (2u << 28) : ref(3, static_cast<u32>(i));
      for (const auto& [at, t] : k.tags)
        if (at == i) want = t;
      EXPECT_EQ(tag(i), want) << "tag " << i;
    }
    EXPECT_EQ(starts(4), k.started ? 1u : 0u);
    if (!k.started) {
      EXPECT_EQ(io(kD4Chcr), 5u);
    } else {
      EXPECT_EQ(io(kIpuCtrl) & 0xF, 8u);  // the IPU's input FIFO filled from the chain
    }
  }
}

// The channel restarted in the middle of the old batch's REFE block goes on
// into the new batch only because the ID field was set to REF: read through
// the IPU, the bytes run on past the old block's end.
TEST_F(RingTest, TheRestartedChannelRunsIntoTheNewBatch) {
  for (u32 i = 0; i < 0x1000; ++i) ram(kData)[i] = static_cast<u8>(i * 7 + (i >> 8));
  Ring r{.c = 0, .queued = 1, .partial = 0x800};
  const harness::Outcome o = harness::run(kStart, harness::Mode::plain, setup(r, [](EeContext&) {
                                            put_chain(8);
                                            wr64(kTags, ref(0, 0));
                                            // 0x100 bytes of block 0 already went to the IPU and were taken.
                                            put_devices({.madr = kData + 0x100, .tadr = kTags + 0x10, .qwc = 0x70});
                                          }));
  ASSERT_TRUE(o.finished);
  EXPECT_EQ(tag(0), ref(3, 0));
  EXPECT_EQ(tag(1), ref(0, 1));
  std::vector<u8> got;
  for (u32 fbn = 0; got.size() < 0xF00; fbn = 32) {
    set_io(kIpuCmd, 0x40000000u | fbn);  // FDEC
    ASSERT_EQ(io(kIpuCtrl) & 0x80000000u, 0u) << "stalled after " << got.size();
    const u32 w = io(kIpuCmd);
    for (int b = 3; b >= 0; --b) got.push_back(static_cast<u8>(w >> (8 * b)));
  }
  EXPECT_TRUE(std::equal(got.begin(), got.end(), ram(kData + 0x100)));
}

// ---- pause, resume, close ------------------------------------------------------------------------------------

TEST_F(RingTest, PauseSavesBothChannelsAndTheIpuInOrder) {
  const harness::Outcome o = run(kPause, {}, [](EeContext&) {
    put_devices({.madr = kData + 0x200, .tadr = kTags + 0x10, .qwc = 0x60, .chcr = 0x30000005});
    set_io(kD3Madr, 0x700000);
    set_io(kD3Qwc, 0x40);
    set_io(kD3Chcr, 0x104 & ~0x100u);
    set_io(kIpuCmd, 0);  // BCLR: bit pointer 0
    const u8 q[16] = {1, 2, 3};
    for (int i = 0; i < 3; ++i) ps2::ipu::write_fifo(q);
  });
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  expect_semaphore(o);
  EXPECT_EQ(word(kRing + 0x44), 0);
  EXPECT_EQ(rd32(kRing + 0x1C), kData + 0x200);
  EXPECT_EQ(rd32(kRing + 0x20), kTags + 0x10);
  EXPECT_EQ(rd32(kRing + 0x24), 0x60u);
  EXPECT_EQ(rd32(kRing + 0x28), 5u);  // as read back after the stop
  EXPECT_EQ(rd32(kRing + 0x2C), 0x700000u);
  EXPECT_EQ(rd32(kRing + 0x30), 0x40u);
  EXPECT_EQ(rd32(kRing + 0x34), 0u);  // the stop's 0
  EXPECT_EQ(rd32(kRing + 0x38) & 0xF00, 0x300u);
  EXPECT_EQ(rd32(kRing + 0x3C) & 0xF, 3u);
  std::vector<u32> order;
  for (const auto& s : o.stores)
    if (s.addr >= kRing && s.addr < kRing + 0x60) order.push_back(s.addr - kRing);
  EXPECT_EQ(order, (std::vector<u32>{0x44, 0x1C, 0x20, 0x24, 0x28, 0x2C, 0x30, 0x34, 0x38, 0x3C}));
  // 6 to WaitSema, 3 to the stop, its 20, 21 saves, 7 a poll, 2 to the
  // channel-3 stop, its 20, 22 saves to SignalSema, 5 the epilogue.
  EXPECT_EQ(o.cycles, 6u + 3u + 20u + 19u + 7u + 2u + 20u + 22u + 5u);
}

// Resume: where the bytes the FIFO held lie decides where channel 4 starts
// again, with what count, tag and ID.
TEST_F(RingTest, ResumeResendsTheBytesTheFifoHeld) {
  struct Case {
    const char* what;
    Ring r;
    u32 madr, tadr, qwc, bp;  // saved; bp holds BP, IFC and FP
    u32 want_madr, want_tadr, want_qwc, want_id;
    i32 c, queued;
  };
  const Case cases[] = {
      // Same block: R = MADR - 3 x 16, Q = 3 + QWC, T and the saved CHCR kept.
      {"same block", {.c = 0, .queued = 2}, kData + 0x400, kTags + 0x10, 0x40, 0x0305,
       kData + 0x3D0, kTags + 0x10, 0x43, 3, 0, 2},
      // R in block 0, the saved MADR at block 1's start: Q to block 1, T its tag.
      {"another block", {.c = 0, .queued = 2}, kData + 0x800, kTags + 0x20, 0x80, 0x10204,
       kData + 0x7D0, kTags + 0x10, 3, 3, 0, 2},
      // The same at the write end: the resent part is all there is (REFE).
      {"another block at the write end", {.c = 0, .queued = 1}, kData + 0x800, kTags + 0x10, 0, 0x10204,
       kData + 0x7D0, kTags + 0x10, 3, 0, 0, 1},
      // R in block 1 outside the queued blocks 2-3: C = 1, one more queued.
      {"before the queued blocks", {.c = 2, .queued = 2}, kData + 0x1000, kTags + 0x30, 0x80, 0x0300,
       kData + 0xFD0, kTags + 0x20, 3, 3, 1, 3},
      // R before the data area: from the area's end, tag 0 next.
      {"before the area", {.c = 0, .queued = 2}, kData + 0x20, kTags + 0x10, 0x7E, 0x10401,
       kData + 0x3FD0, kTags, 3, 3, 0, 2},
      {"before the area at its start", {.c = 7, .queued = 2}, kData, kTags + 0x80, 0, 0x0200,
       kData + 0x3FE0, kTags, 2, 0, 7, 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = run(kResume, k.r, [&k](EeContext&) {
      put_devices({});
      wr32(kRing + 0x1C, k.madr);
      wr32(kRing + 0x20, k.tadr);
      wr32(kRing + 0x24, k.qwc);
      wr32(kRing + 0x28, 0x30000005);  // ID 3 as saved
      wr32(kRing + 0x38, k.bp);
      wr32(kRing + 0x3C, 0x00300000);
      wr32(kRing + 0x44, 0);
      std::memset(ram(kData), 0, 0x4000);
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    expect_semaphore(o);
    EXPECT_EQ(word(kRing + 0x44), 1);
    EXPECT_EQ(word(kRing + 0xC), k.c);
    EXPECT_EQ(word(kRing + 0x10), k.queued);
    EXPECT_EQ(io(kIpuCtrl) & 0x3FFF0000u, 0x00300000u);
    // The channel went on from R: the IPU pulled up to 8 quadwords of it.
    const DmaChannel& ch = dmac_channel(4);
    EXPECT_EQ(starts(4), 1u);
    const u32 pulled = std::min(k.want_qwc, 8u);
    if (k.want_qwc > 8) {
      EXPECT_EQ(ch.madr, k.want_madr + 16 * pulled);
      EXPECT_EQ(ch.qwc, k.want_qwc - pulled);
      EXPECT_EQ(ch.tadr, k.want_tadr);
      EXPECT_EQ((ch.chcr >> 28) & 7, k.want_id);
    } else {
      // The resent quadwords all went; the ID decided whether the chain
      // read the next tag.
      const bool went_on = k.want_id == 3;
      EXPECT_EQ(ch.tadr, went_on ? k.want_tadr + 16 : k.want_tadr);
      EXPECT_EQ((ch.chcr & 0x100) != 0, went_on);
    }
    // The bit pointer was set by BCLR.
    EXPECT_EQ(io(kIpuBp) & 0x7F, k.bp & 0x7F);
  }
}

// Channel 3 goes on only when its saved address and count are both set.
TEST_F(RingTest, ResumeRestartsChannelThreeOnlyWithAddressAndCount) {
  const struct {
    u32 madr, qwc;
    bool restarted;
  } cases[] = {{0x700000, 0x40, true}, {0, 0x40, false}, {0x700000, 0, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.madr << " " << k.qwc);
    const harness::Outcome o = run(kResume, {.c = 0, .queued = 0}, [&k](EeContext&) {
      put_devices({});
      wr32(kRing + 0x1C, kData + 0x100);
      wr32(kRing + 0x20, kTags + 0x10);
      wr32(kRing + 0x24, 0x70);
      wr32(kRing + 0x28, 5);
      wr32(kRing + 0x2C, k.madr);
      wr32(kRing + 0x30, k.qwc);
      wr32(kRing + 0x34, 0x1);
    });
    EXPECT_EQ(starts(3), k.restarted ? 1u : 0u);
    if (k.restarted) {
      EXPECT_EQ(dmac_channel(3).madr, k.madr);
    }
    // Nothing queued: channel 4 set but not started, no BCLR.
    EXPECT_EQ(starts(4), 0u);
    EXPECT_EQ(io(kD4Madr), kData + 0x100);
    EXPECT_EQ(io(kD4Qwc), 0x70u);
    for (const auto& s : o.stores) EXPECT_NE(s.addr, kIpuCmd);
  }
}

TEST_F(RingTest, CloseStopsChannelFourAndDeletesTheSemaphore) {
  const harness::Outcome o = run(kClose, {}, [](EeContext&) {
    put_devices({.madr = kData + 0x100, .tadr = kTags + 0x10, .qwc = 0x70});
  });
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  ASSERT_EQ(call_targets(o), std::vector<u32>{kDeleteSema});
  EXPECT_EQ(o.calls[0].a[0], kSema);
  EXPECT_EQ(io(kD4Chcr), 5u);
  EXPECT_EQ(io(kD4Madr), 0u);
  EXPECT_EQ(io(kD4Tadr), 0u);
  EXPECT_EQ(io(kD4Qwc), 0u);
  std::vector<u32> order;
  for (const auto& s : o.stores)
    if (s.addr >= 0x1000B400 && s.addr < 0x1000B440) order.push_back(s.addr);
  EXPECT_EQ(order, (std::vector<u32>{kD4Chcr, kD4Qwc, kD4Madr, kD4Tadr}));
  EXPECT_EQ(o.cycles, 42u);
}

// ---- the small queries ----------------------------------------------------------------------------------------

TEST_F(RingTest, ActiveFlagQueuedBytesAndBlockExtension) {
  for (const i32 active : {1, 0, 7}) {
    const harness::Outcome o = run(kActive, {.active = active});
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(active)));
    expect_semaphore(o);
    EXPECT_EQ(o.cycles, 16u);
  }
  const struct {
    i32 queued, partial;
    u64 want;
  } counts[] = {{0, 0, 0}, {3, 0x123, 0x1923}, {0xFE, 0x7FF, 0x7F7FF}};
  for (const auto& k : counts) {
    const harness::Outcome o = run(kQueuedBytes, {.m = 0x100, .queued = k.queued, .partial = k.partial});
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.want);
    expect_semaphore(o);
    EXPECT_EQ(o.cycles, 19u);
  }
  const struct {
    i32 partial, want;
  } blocks[] = {{0, 0}, {1, 2048}, {2048, 2048}, {2049, 4096}, {-1, 0}, {-2048, 0}, {-4096, -2048}};
  for (const auto& k : blocks) {
    SCOPED_TRACE(k.partial);
    const harness::Outcome o = run(kExtend, {.partial = k.partial});
    EXPECT_EQ(word(kRing + 0x14), k.want);
    expect_semaphore(o);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0x51u);
    EXPECT_EQ(o.cycles, 18u);
  }
}

// ---- a stream through the ring and the IPU ---------------------------------------------------------------------

// One routine, once, on the live devices, in the given mode (the devices'
// state moves on, so the modes take turns over the calls).
harness::Outcome once(u32 routine, harness::Mode mode, std::function<void(EeContext&)> regs) {
  harness::reset_run();
  return harness::run(routine, mode,
                      {.init = from_marked(kSp,
                                           [regs](EeContext& c) {
                                             c.gpr[a0].lo = kRing;
                                             regs(c);
                                           }),
                       .writes = ring_writes(8) + Spans{{kData, 0x4000}}});
}

TEST_F(RingTest, AStreamGoesThroughTheRingIntoTheIpuInOrder) {
  if (const std::string why = ipustream::ffmpeg_problem(); !why.empty()) GTEST_SKIP() << why;
  std::vector<u8> stream;
  try {
    stream = ipustream::encode("u18_ring", 64, 48, 40, ipustream::Content::Texture,
                               "-c:v mpeg2video -g 6 -bf 2 -q:v 2 -f mpeg2video")
                 .stream;
  } catch (const ipustream::StreamError& e) {
    FAIL() << e.what();
  }
  ASSERT_GT(stream.size(), 3u * 0x4000) << "the stream must wrap the ring several times";

  // Set up the ring of 8 blocks through its own routine.
  harness::script(kCreateSema, {.v0 = kSema, .writes = {}});
  put_devices({});
  const harness::Outcome up = once(kSetUp, harness::Mode::plain, [](EeContext& c) {
    c.gpr[a1].lo = kData;
    c.gpr[a2].lo = kTags;
    c.gpr[a3].lo = 8;
    c.gpr[t0].lo = kEntries;
    c.gpr[t1].lo = 4;
  });
  ASSERT_TRUE(up.finished);

  std::mt19937 rng(18);
  std::vector<u8> got;
  std::size_t written = 0;
  bool extended = false, pending = false;
  u32 fbn = 0, pauses = 0, call = 0;
  const harness::Mode modes[] = {harness::Mode::plain, harness::Mode::depth192, harness::Mode::forced_leave};
  auto next_mode = [&] { return modes[call++ % 3]; };
  for (int round = 0; round < 2000 && got.size() < stream.size(); ++round) {
    if (written < stream.size()) {
      const harness::Outcome s = once(kSpansOf, next_mode(), [](EeContext& c) {
        c.gpr[a0].lo = kPlayer;
        c.gpr[a1].lo = kOut;
        c.gpr[a2].lo = kOut + 4;
        c.gpr[a3].lo = kOut + 8;
        c.gpr[t0].lo = kOut + 12;
      });
      ASSERT_TRUE(s.finished);
      const u32 spans[2][2] = {{rd32(kOut), rd32(kOut + 4)}, {rd32(kOut + 8), rd32(kOut + 12)}};
      u32 n = std::min<u32>(static_cast<u32>(stream.size() - written), 1 + rng() % 0x1800);
      n = std::min(n, spans[0][1] + spans[1][1]);
      const u32 first = std::min(n, spans[0][1]);
      std::memcpy(ram(spans[0][0]), stream.data() + written, first);
      if (n > first) std::memcpy(ram(spans[1][0]), stream.data() + written + first, n - first);
      written += n;
      const harness::Outcome k = once(kCommitOf, next_mode(), [n](EeContext& c) {
        c.gpr[a0].lo = kPlayer;
        c.gpr[a1].lo = n;
      });
      ASSERT_TRUE(k.finished);
    } else if (!extended) {
      ASSERT_TRUE(once(kExtend, next_mode(), [](EeContext&) {}).finished);
      extended = true;
    }
    const harness::Outcome st = once(kStart, next_mode(), [](EeContext&) {});
    ASSERT_TRUE(st.finished);
    ASSERT_EQ(st.ctx.gpr[v0].lo, 1u);
    // Read what the IPU can give now, `most` words at most.
    auto read = [&](u32 most) {
      for (u32 k = 0; k < most && got.size() < stream.size(); ++k) {
        if (!pending) {
          set_io(kIpuCmd, 0x40000000u | fbn);  // FDEC
          pending = true;
        }
        if (io(kIpuCtrl) & 0x80000000u) return;  // waits for the next batch
        const u32 w = io(kIpuCmd);
        for (int b = 3; b >= 0; --b) got.push_back(static_cast<u8>(w >> (8 * b)));
        pending = false;
        fbn = 32;
      }
    };
    read(1 + rng() % 0x300);
    // Now and then the decoder stops between two reads: pause, resume.
    if (!pending && round % 3 == 1) {
      ASSERT_TRUE(once(kPause, next_mode(), [](EeContext&) {}).finished);
      ASSERT_TRUE(once(kResume, next_mode(), [](EeContext&) {}).finished);
      ++pauses;
    }
    read(0x10000);
  }
  ASSERT_GE(got.size(), stream.size());
  got.resize(stream.size());
  EXPECT_TRUE(got == stream) << "first difference at byte "
                             << (std::mismatch(got.begin(), got.end(), stream.begin()).first - got.begin());
  EXPECT_GT(pauses, 3u);
  EXPECT_EQ(rd64(kRing + 0x48), stream.size());
}

// ---- the entry sweep ----------------------------------------------------------------------------------------

TEST_F(RingTest, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // the guards report
  const harness::Setup s{
      .init =
          [](EeContext& c) {
            c.gpr[sp].lo = kSp;
            put_ring({.c = 0, .queued = 1, .partial = 0x900});
            put_chain(8);
            put_devices({});
            const u32 at = harness::sweep_address();
            const bool spans = at >= kSpans && at < 0x39F408;
            const bool reset = at >= kReset && at < kSpans;
            for (const u32 r : {a0, s0}) c.gpr[r].lo = kRing;
            c.gpr[a1].lo = kData;
            for (u32 k = 0; k < 4; ++k) {
              c.gpr[a1 + k].lo = kOut + 4 * k;
              if (spans) c.gpr[s1 + k].lo = kOut + 4 * k;
            }
            if (!spans) {
              c.gpr[s1].lo = kData;
              for (const u32 r : {s2, s3, s4, s5, s6}) c.gpr[r].lo = 1;
            }
            if (at == kSpansOf || at == kCommitOf) c.gpr[a0].lo = kPlayer;
            c.gpr[t0].lo = at < kSpans ? kEntries : kOut + 12;
            c.gpr[t1].lo = 4;
            if (reset) {
              c.gpr[s1].lo = 1;
              c.gpr[s2].lo = 0x0FFFFFFF;
            }
            if (at >= kStart && at < kPause) {  // C = 0, one block queued, w = 0, the DMA at block 0
              c.gpr[s3].lo = 0;
              c.gpr[s4].lo = 0;
              c.gpr[v0].lo = 0;
            }
            if (at == 0x39F038 || at == 0x39F0A8) {  // the DI loops: the mask and the registers' base
              c.gpr[v1].lo = 0x10000;
              c.gpr[a1].lo = 0x10010000;
            }
            if (at >= kSetUp && at < kReset) {
              c.gpr[a1].lo = kData;
              c.gpr[a2].lo = kTags;
              c.gpr[a3].lo = 8;
            }
          },
      .max_dispatches = 1000,
      .writes = ring_writes(8),
      .frame = 0x80};
  const std::vector<u32> mine = harness::entries_in<Lo>({{kSpansOf, 0x39E958}, {kIndex, kRingEnd}});
  EXPECT_EQ(mine.size() - 1, 2u + 53u);
  const std::vector<std::string> f = harness::sweep_entries<Lo>(mine, s);
  for (const auto& x : f) ADD_FAILURE() << x;
}

}  // namespace
