// The DMA chain and VIF packet builders of unit 0x404000: every routine on
// small buffers in the three modes of the harness, the entry sweep of their
// entries, and one chain built by them that DMA channel 1 carries through
// VIF1 to the GS.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "dmac/dmac.h"
#include "generated/helpers/ee_memory.h"
#include "generated/units/common/all_entries.h"
#include "generated/units/00404000/e_00404000.h"
#include "gs/gif.h"
#include "gs/gs.h"
#include "gs/regs.h"
#include "hw/hw.h"
#include "hw/io.h"
#include "runtime/dispatch.h"
#include "runtime/memory.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"
#include "vif/vif.h"

namespace {

using U = kit::UnitInfo<0x404000>;
using namespace unit_test;
using harness::Span;
namespace gs = ps2::gs;

// The routines.
enum : u32 {
  kDmaInit = 0x404508,
  kDmaCloseTag = 0x404518,
  kDmaSize = 0x404580,
  kDmaAddRef = 0x404598,
  kDmaOpenEnd = 0x404630,
  kDmaReserve = 0x4046A8,
  kVifInit = 0x4046C0,
  kVifReset = 0x4046D0,
  kVifCloseTag = 0x4046E0,
  kVifSize = 0x404748,
  kVifOpenCnt = 0x404760,
  kVifAddRef = 0x4047B8,
  kVifOpenDirect = 0x404850,
  kVifCloseDirect = 0x4048A8,
  kVifAddGiftag = 0x4048D8,
  kVifCloseGiftag = 0x4048F0,
  kVifReserve = 0x404990,
  kVifAlign = 0x4049A8,
  kVifAddAd = 0x404A20,
  kVifOpenDirectHl = 0x404A50,
  kVifCloseDirectHl = 0x404AA8,
};

// Fixture memory: the packet record, its buffer (pre-filled so that stored
// zeros show), a second record and buffer, the stack.
constexpr u32 kPkt = 0x100000, kPkt2 = 0x100040;
constexpr u32 kBuf = 0x101000, kBuf2 = 0x102000;
constexpr u32 kSp = 0x1F0000;
constexpr u32 kFill = 0xEEEEEEEE;
constexpr u32 kSpare = 0x5A5A5A5A;  // the record word at +0x10, never touched

enum : u32 { kCur = 0x00, kBase = 0x04, kOpenTag = 0x08, kOpenCode = 0x0C, kUnused = 0x10, kOpenGif = 0x14 };
constexpr u32 kBufBytes = 0x400;  // the fixture's chain buffer

// ---- what the builders may write ----------------------------------------------------

// The record fields each builder stores, and whether it stores into the chain
// buffer (padding, tags, codes, data) besides.
struct Writes {
  u32 start;
  std::vector<u32> fields;
  bool buffer;
};
const Writes kWrites[] = {
    {kDmaInit, {kCur, kBase, kOpenTag}, false},
    {kVifInit, {kCur, kBase, kOpenTag}, false},
    {kVifReset, {kCur, kOpenTag}, false},
    {kDmaSize, {}, false},
    {kVifSize, {}, false},
    {kDmaReserve, {kCur}, false},
    {kVifReserve, {kCur}, false},
    {kDmaCloseTag, {kCur, kOpenTag}, true},
    {kVifCloseTag, {kCur, kOpenTag}, true},
    {kDmaAddRef, {kCur, kOpenTag}, true},
    {kVifAddRef, {kCur, kOpenTag}, true},
    {kDmaOpenEnd, {kCur, kOpenTag}, true},
    {kVifOpenCnt, {kCur, kOpenTag, kOpenCode}, true},
    {kVifOpenDirect, {kCur, kOpenCode}, true},
    {kVifOpenDirectHl, {kCur, kOpenCode}, true},
    {kVifCloseDirect, {kOpenCode}, true},
    {kVifCloseDirectHl, {kOpenCode}, true},
    {kVifAddGiftag, {kCur, kOpenGif}, true},
    {kVifCloseGiftag, {kCur, kOpenGif}, true},
    {kVifAlign, {kCur}, true},
    {kVifAddAd, {kCur}, true},
};

// The chain buffer a write pointer lies in: the fixture's, or one at the
// start of the scratchpad.
u32 buffer_of(u32 cur) { return cur >= 0x70000000 ? 0x70000000 : kBuf; }

// The regions a run of the builder at `start` may store to (its frame aside),
// on the record at `rec` and the chain buffer at `buf`.
std::vector<Span> writes_of(u32 start, u32 rec = kPkt, u32 buf = kBuf) {
  for (const Writes& w : kWrites) {
    if (w.start != start) continue;
    std::vector<Span> s;
    for (u32 f : w.fields) s.push_back({rec + f, 4});
    if (w.buffer) s.push_back({buf, kBufBytes});
    return s;
  }
  ADD_FAILURE() << std::hex << start << " is not a builder";
  return {};
}

u32 field(u32 off) { return rd32(kPkt + off); }

struct Record {
  u32 cur = kBuf;
  u32 base = kBuf;
  u32 open_tag = 0;
  u32 open_code = 0;
  u32 open_giftag = 0;
};
void put_record(const Record& r, u32 at = kPkt) {
  wr32(at + kCur, r.cur);
  wr32(at + kBase, r.base);
  wr32(at + kOpenTag, r.open_tag);
  wr32(at + kOpenCode, r.open_code);
  wr32(at + kUnused, kSpare);
  wr32(at + kOpenGif, r.open_giftag);
}

void clear_memory() {
  std::memset(ps2::ee_ram + 0x100000, 0, 0x10000);
  for (u32 a = kBuf; a < kBuf + kBufBytes; a += 4) wr32(a, kFill);
  std::memset(ps2::ee_ram + 0x1E0000, 0, 0x20000);
  std::memset(ps2::ee_scratchpad, 0, ps2::kScratchpadSize);
}

std::vector<harness::Region> regions() {
  return {{ps2::ee_ram + 0x100000, 0x10000}, {ps2::ee_ram + 0x1E0000, 0x20000},
          {ps2::ee_scratchpad, ps2::kScratchpadSize}};
}

using Init = std::function<void(EeContext&)>;

u64 giftag_lo(u32 nloop, bool eop, u32 flg, u32 nreg) {
  return u64{nloop} | u64{eop} << 15 | u64{flg} << 58 | u64{nreg} << 60;
}

// Saved registers as a caller leaves them.
constexpr u64 kSaved[8] = {0x5050505050505050, 0x5151515151515151, 0x5252525252525252, 0x5353535353535353,
                           0x5454545454545454, 0x5555555555555555, 0x5656565656565656, 0x5757575757575757};

// A run that may store to `writes` (besides its frame).
harness::Setup setup(std::vector<Span> writes, Init init) {
  harness::Setup s = harness::chained(
      [](EeContext& c) {
        clear_memory();
        c.gpr[sp].lo = kSp;
        c.gpr[a0].lo = kPkt;
        for (u32 i = 0; i < 8; ++i) c.gpr[s0 + i].lo = kSaved[i];
      },
      std::move(init), regions());
  s.writes = std::move(writes);
  return s;
}

// Cycles of the two closing steps the builders share, from the placed layout
// (7 a padding round, as stated): closing the DMA tag over `pads` padding
// words, with or without an open tag; aligning from `cur` to `want`.
u64 close_tag_cycles(u32 pads, bool open) { return 12 + (pads ? 5 + 7 * (pads - 1) : 0) + (open ? 5 : 0); }
u64 align_cycles(u32 exp, u32 pos, u32 cur, u32 want) {
  const u32 bits = (exp + 2) & 31;
  const u32 words = want > cur ? (want - cur) / 4 : 0;
  const bool wrapped = ((cur & ~((bits ? (1u << bits) : 0u) - 1)) + 4 * pos) < cur;
  return 20u + (wrapped ? 2 : 0) + (words ? 5 + 7 * (words - 1) : 0);
}

class Dma404 : public UnitTest<0x404000> {
 protected:
  // Runs in all three modes first, then leaves the plain outcome in memory;
  // the builder works on the record at kPkt and the chain buffer at `buf`.
  static harness::Outcome checked(u32 start, Init init, u32 buf = kBuf) {
    return harness::checked_run(start, setup(writes_of(start, kPkt, buf), std::move(init)));
  }
  static bool reached(u32 addr) {
    for (u32 p : harness::probes())
      if (p == addr) return true;
    return false;
  }
  static void expect_restored(const EeContext& c) {
    for (u32 i = 0; i < 8; ++i) EXPECT_EQ(c.gpr[s0 + i].lo, kSaved[i]) << "s" << i;
    EXPECT_EQ(c.gpr[sp].lo, kSp);
    EXPECT_EQ(c.gpr[ra].lo, 0x1000u);
  }
};

// ---- entries ----------------------------------------------------------------------

// The builders' entries, as the routine table gives them.
constexpr u32 kBuilderEntries[] = {
    0x404508, 0x404518, 0x404530, 0x404580, 0x404598, 0x4045D4, 0x404630, 0x40465C, 0x4046A8, 0x4046C0, 0x4046D0,
    0x4046E0, 0x4046F8, 0x404748, 0x404760, 0x40477C, 0x4047B8, 0x4047F4, 0x404850, 0x404874, 0x4048A8, 0x4048D8,
    0x4048F0, 0x404968, 0x404990, 0x4049A8, 0x4049F8, 0x404A20, 0x404A50, 0x404A74, 0x404AA8,
};

TEST_F(Dma404, TheBuildersHoldExactlyTheirEntries) {
  EXPECT_EQ(U::count, 390u);
  EXPECT_EQ(kit::entry_number<0x404000>(0x404508), 54);
  EXPECT_EQ(kit::entry_number<0x404000>(0x4046A8), 62);
  std::vector<u32> in_range;
  for (u32 e = 1; e <= U::count; ++e)
    if (U::addr[e] >= 0x404508 && U::addr[e] < 0x404AD8) in_range.push_back(U::addr[e]);
  EXPECT_EQ(in_range, std::vector<u32>(std::begin(kBuilderEntries), std::end(kBuilderEntries)));
}

TEST_F(Dma404, TheEntrySweepEntersEveryBuilderEntry) {
  std::vector<u32> mine = {0};
  for (u32 a : kBuilderEntries) mine.push_back(kit::entry_number<0x404000>(a));
  // Every entry finds a sane record, buffer and frame, whichever register it
  // reads; it may store into that one record and buffer.
  const harness::Setup s = setup({{kPkt, kOpenGif + 4}, {kBuf, kBufBytes}}, [](EeContext& c) {
    put_record(Record{kBuf + 8, kBuf, kBuf, kBuf + 4, kBuf + 0x20});
    for (u32 r : {s0, s1, s3, t2}) c.gpr[r].lo = kPkt;
    for (u32 r : {a1, v1, t1, a3}) c.gpr[r].lo = kBuf + 0x40;
    c.gpr[t0].lo = kBuf + 0x20;
    c.gpr[sp].lo = kSp - 0x80;
    for (u32 off : {0x20u, 0x40u, 0x60u}) wr64(kSp - 0x80 + off, 0x1000);
  });
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<U>(mine, s)));
}

TEST_F(Dma404, APaddingLoopLeavesAtItsHeadWithTheUnwindBit) {
  const struct {
    u32 start, head;
    Init init;
  } loops[] = {
      {kDmaCloseTag, 0x404530, [](EeContext&) { put_record(Record{kBuf + 4}); }},
      {kVifCloseTag, 0x4046F8, [](EeContext&) { put_record(Record{kBuf + 4}); }},
      {kVifCloseGiftag, 0x404968,
       [](EeContext&) {
         put_record(Record{kBuf + 0x24, kBuf, 0, 0, kBuf + 0x10});
         wr64(kBuf + 0x10, giftag_lo(0, true, 0, 1));
       }},
      {kVifAlign, 0x4049F8,
       [](EeContext& c) {
         put_record(Record{kBuf});
         c.gpr[a1].lo = 2;
         c.gpr[a2].lo = 3;
       }},
  };
  for (const auto& l : loops) {
    SCOPED_TRACE(testing::Message() << std::hex << l.start);
    harness::reset_run();
    EeContext& c = ps2::live_context;
    setup(writes_of(l.start), l.init).init(c);
    c.gpr[ra].lo = 0x1000;
    c.pc = l.start;
    ps2::run_state.save_due = true;
    c.budget = -1;
    U::fn(c, kit::entry_number<0x404000>(l.start), 0);
    ps2::run_state.save_due = false;
    EXPECT_EQ(c.pc, l.head | 1u);
  }
  harness::reset_run();
}

// ---- init, reset, size, reserve ------------------------------------------------------

TEST_F(Dma404, InitSetsCurAndBaseAndClosesNothingElse) {
  for (u32 start : {kDmaInit, kVifInit}) {
    SCOPED_TRACE(testing::Message() << std::hex << start);
    const auto o = checked(start, [](EeContext& c) {
      put_record(Record{0x123450, 0x123450, 0x777770, 0x888880, 0x999990});
      c.gpr[a1].lo = kBuf2;
    });
    EXPECT_EQ(field(kCur), kBuf2);
    EXPECT_EQ(field(kBase), kBuf2);
    EXPECT_EQ(field(kOpenTag), 0u);
    EXPECT_EQ(field(kOpenCode), 0x888880u);  // left as it was
    EXPECT_EQ(field(kOpenGif), 0x999990u);
    EXPECT_EQ(field(kUnused), kSpare);
    EXPECT_EQ(o.cycles, 4u);
  }
}

TEST_F(Dma404, ResetGoesBackToTheBase) {
  const auto o = checked(kVifReset, [](EeContext&) {
    put_record(Record{kBuf + 0x70, kBuf + 0x10, kBuf + 0x40, 0x888880, 0x999990});
  });
  EXPECT_EQ(o.ctx.gpr[v0].lo, kBuf + 0x10);
  EXPECT_EQ(field(kCur), kBuf + 0x10);
  EXPECT_EQ(field(kOpenTag), 0u);
  EXPECT_EQ(field(kOpenCode), 0x888880u);
  EXPECT_EQ(field(kOpenGif), 0x999990u);
  EXPECT_EQ(o.cycles, 4u);
}

TEST_F(Dma404, SizeCountsQuadwordsWithALogicalShift) {
  const struct {
    u32 cur, base, want;
  } rows[] = {
      {kBuf, kBuf, 0},
      {kBuf + 0x40, kBuf, 4},
      {kBuf + 0x4C, kBuf, 4},               // a partial quadword does not count
      {kBuf, kBuf + 0x10, 0x0FFFFFFF},      // cur below base: logical, not -1
      {0x70000100, 0x70000000, 0x10},       // scratchpad buffer
  };
  for (u32 start : {kDmaSize, kVifSize})
    for (const auto& r : rows) {
      SCOPED_TRACE(testing::Message() << std::hex << start << " cur " << r.cur << " base " << r.base);
      const auto o = checked(start, [&](EeContext&) { put_record(Record{r.cur, r.base}); });
      EXPECT_EQ(o.ctx.gpr[v0].lo, r.want);
      EXPECT_EQ(o.ctx.gpr[v1].lo, sx(r.base));
      EXPECT_EQ(o.cycles, 5u);
    }
}

TEST_F(Dma404, ReserveAdvancesByWholeWords) {
  const struct {
    u64 words;
    u32 want;
  } rows[] = {{0, kBuf + 0x20}, {3, kBuf + 0x2C}, {0x40, kBuf + 0x120}, {sx(0xFFFFFFFF), kBuf + 0x1C}};
  for (u32 start : {kDmaReserve, kVifReserve})
    for (const auto& r : rows) {
      SCOPED_TRACE(testing::Message() << std::hex << start << " words " << r.words);
      const auto o = checked(start, [&](EeContext& c) {
        put_record(Record{kBuf + 0x20});
        c.gpr[a1].lo = r.words;
      });
      EXPECT_EQ(o.ctx.gpr[v0].lo, kBuf + 0x20);
      EXPECT_EQ(o.ctx.gpr[a1].lo, r.want);
      EXPECT_EQ(field(kCur), r.want);
      EXPECT_EQ(rd32(kBuf + 0x20), kFill);  // nothing written
      EXPECT_EQ(o.cycles, 5u);
    }
}

// ---- closing a DMA tag ---------------------------------------------------------------

TEST_F(Dma404, CloseTagPadsToAQuadwordAndAddsTheCount) {
  struct Row {
    const char* what;
    u32 cur;       // from kBuf
    bool open;     // a tag at kBuf + 0x10, word 0 = CNT with 3 already in QWC
    u32 want_cur;  // from kBuf
  };
  const Row rows[] = {
      {"aligned, no tag", 0x40, false, 0x40},   {"one pad word, no tag", 0x4C, false, 0x50},
      {"aligned", 0x40, true, 0x40},            {"one pad word", 0x4C, true, 0x50},
      {"two pad words", 0x48, true, 0x50},      {"three pad words", 0x44, true, 0x50},
      {"empty tag", 0x20, true, 0x20},          {"empty tag, three pad words", 0x14, true, 0x20},
  };
  for (u32 start : {kDmaCloseTag, kVifCloseTag})
    for (const Row& r : rows) {
      SCOPED_TRACE(testing::Message() << std::hex << start << " " << r.what);
      const u32 tag = kBuf + 0x10;
      const auto o = checked(start, [&](EeContext&) {
        put_record(Record{kBuf + r.cur, kBuf, r.open ? tag : 0});
        wr32(tag, 0x10000003);
      });
      const u32 cur = kBuf + r.want_cur;
      EXPECT_EQ(o.ctx.gpr[v0].lo, cur);
      EXPECT_EQ(field(kCur), cur);
      EXPECT_EQ(field(kOpenTag), 0u);
      for (u32 a = kBuf + r.cur; a < cur; a += 4) EXPECT_EQ(rd32(a), 0u) << std::hex << a;
      EXPECT_EQ(rd32(cur), kFill);
      const u32 n = r.open ? (cur - tag) / 16 - 1 : 0;
      EXPECT_EQ(rd32(tag), 0x10000003 + n);  // the count already there stays
      if (r.open) {
        EXPECT_EQ(o.ctx.gpr[v1].lo, 0x10000003 + n);
      }
      EXPECT_EQ(o.cycles, close_tag_cycles((cur - (kBuf + r.cur)) / 4, r.open));
    }
}

TEST_F(Dma404, CloseTagShiftsANegativeDistanceArithmetically) {
  // A tag recorded past cur: the distance is negative and stays so.
  const auto o = checked(kDmaCloseTag, [](EeContext&) {
    put_record(Record{kBuf + 0x20, kBuf, kBuf + 0x60});
    wr32(kBuf + 0x60, 0x10000010);
  });
  EXPECT_EQ(rd32(kBuf + 0x60), 0x10000010u - 5);  // (-0x40 >> 4) - 1
  EXPECT_EQ(o.ctx.gpr[v0].lo, kBuf + 0x20);
}

// Both families, tags recorded past cur by a little and by almost 2^31
// bytes (the tag in the scratchpad, cur in RAM far below it).
TEST_F(Dma404, CloseTagOfATagPastCurInBothFamilies) {
  const struct {
    u32 cur, tag;
    u32 add;  // to the tag's word 0
  } rows[] = {
      {kBuf + 0x20, kBuf + 0x60, 0xFFFFFFFB},  // (-0x40 >> 4) - 1
      {kBuf + 0x20, kBuf + 0x30, 0xFFFFFFFE},  // (-0x10 >> 4) - 1
      {kBuf + 0x20, 0x70000040, 0xF90100FD},   // (0x90100FE0 >> 4) - 1
  };
  for (u32 start : {kDmaCloseTag, kVifCloseTag})
    for (const auto& r : rows) {
      SCOPED_TRACE(testing::Message() << std::hex << start << " tag " << r.tag);
      const auto o = checked(
          start,
          [&](EeContext&) {
            put_record(Record{r.cur, kBuf, r.tag});
            ee_store32(r.tag, 0x10000010);
          },
          buffer_of(r.tag));
      EXPECT_EQ(ee_load32(r.tag), 0x10000010u + r.add);
      EXPECT_EQ(o.ctx.gpr[v1].lo, sx(0x10000010u + r.add));
      EXPECT_EQ(o.ctx.gpr[v0].lo, sx(r.cur));
      EXPECT_EQ(field(kCur), r.cur);
      EXPECT_EQ(field(kOpenTag), 0u);
      EXPECT_EQ(o.cycles, close_tag_cycles(0, true));
    }
}

// ---- REF, END and CNT tags -------------------------------------------------------------

TEST_F(Dma404, AddRefClosesTheOpenTagAndAppendsAReference) {
  const struct {
    u32 addr, want_addr, qwc, extra;
  } rows[] = {
      {0x00123450, 0x00123450, 4, 0},
      {0x80001230, 0x80001230, 2, 0},           // scratchpad: bit 31 stays
      {0x7FFFFFF0, 0x1FFFFFF0, 1, 0x80000000},  // bits 29-30 cleared; IRQ from t1
      {0xE0000010, 0x80000010, 0x8000, 0x0C000000},
  };
  for (u32 start : {kDmaAddRef, kVifAddRef})
    for (const auto& r : rows) {
      SCOPED_TRACE(testing::Message() << std::hex << start << " address " << r.addr);
      const auto o = checked(start, [&](EeContext& c) {
        put_record(Record{kBuf + 0x24, kBuf, kBuf});
        wr32(kBuf, 0x10000000);
        c.gpr[a1].lo = sx(r.addr);
        c.gpr[a2].lo = r.qwc;
        c.gpr[a3].lo = 0xA3A3A3A3;
        c.gpr[t0].lo = 0x70707070;
        c.gpr[t1].lo = sx(r.extra);
      });
      const u32 ref = kBuf + 0x30;
      EXPECT_EQ(rd32(kBuf), 0x10000002u);  // the CNT tag closed over two quadwords
      for (u32 a = kBuf + 0x24; a < ref; a += 4) EXPECT_EQ(rd32(a), 0u);
      EXPECT_EQ(rd32(ref), r.qwc | r.extra | 0x30000000);
      EXPECT_EQ(rd32(ref + 4), r.want_addr);
      EXPECT_EQ(rd32(ref + 8), 0xA3A3A3A3u);
      EXPECT_EQ(rd32(ref + 12), 0x70707070u);
      EXPECT_EQ(field(kCur), ref + 16);
      EXPECT_EQ(field(kOpenTag), 0u);  // a REF is not left open
      EXPECT_EQ(o.ctx.gpr[v0].lo, ref + 4);
      EXPECT_EQ(o.ctx.gpr[v1].lo, 0xFFFFFFFF9FFFFFFFull);
      expect_restored(o.ctx);
      // The frame: s0-s5 at +0..+0x50, ra at +0x60 of 112 bytes.
      const u32 frame = kSp - 112;
      for (u32 i = 0; i < 6; ++i) EXPECT_EQ(rd64(frame + 0x10 * i), kSaved[i]) << "slot of s" << i;
      EXPECT_EQ(rd64(frame + 0x60), 0x1000u);
      // Each family closes with its own routine.
      EXPECT_TRUE(reached(start == kDmaAddRef ? kDmaCloseTag : kVifCloseTag));
      EXPECT_FALSE(reached(start == kDmaAddRef ? kVifCloseTag : kDmaCloseTag));
      // Placed layout: 15 to the call, the close over three pad words, 23 after.
      EXPECT_EQ(o.cycles, 15 + close_tag_cycles(3, true) + 23);
    }
}

TEST_F(Dma404, OpenEndLeavesTheEndTagOpen) {
  const auto o = checked(kDmaOpenEnd, [](EeContext& c) {
    put_record(Record{kBuf + 0x18, kBuf, kBuf});
    wr32(kBuf, 0x10000000);
    c.gpr[a1].lo = 0x11111111;
    c.gpr[a2].lo = 0x22222222;
    c.gpr[a3].lo = sx(0x80000005);  // IRQ and a count of its own
  });
  const u32 end = kBuf + 0x20;
  EXPECT_EQ(rd32(kBuf), 0x10000001u);
  EXPECT_EQ(rd32(end), 0xF0000005u);
  EXPECT_EQ(rd32(end + 4), 0u);
  EXPECT_EQ(rd32(end + 8), 0x11111111u);
  EXPECT_EQ(rd32(end + 12), 0x22222222u);
  EXPECT_EQ(field(kOpenTag), end);
  EXPECT_EQ(field(kCur), end + 16);
  EXPECT_EQ(o.ctx.gpr[v0].lo, end + 16);
  expect_restored(o.ctx);
  const u32 frame = kSp - 80;
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(rd64(frame + 0x10 * i), kSaved[i]) << "slot of s" << i;
  EXPECT_EQ(rd64(frame + 0x40), 0x1000u);
  EXPECT_TRUE(reached(kDmaCloseTag));
  // Placed layout: 11 to the call, the close over two pad words, 17 after.
  EXPECT_EQ(o.cycles, 11 + close_tag_cycles(2, true) + 17);
}

TEST_F(Dma404, OpenCntLeavesTheUpperHalfToTheCaller) {
  const auto o = checked(kVifOpenCnt, [](EeContext& c) {
    put_record(Record{kBuf + 4, kBuf, 0, 0x888880});
    c.gpr[a1].lo = 7;  // a count of the caller's own
  });
  const u32 cnt = kBuf + 0x10;
  for (u32 a = kBuf + 4; a < cnt; a += 4) EXPECT_EQ(rd32(a), 0u);
  EXPECT_EQ(rd32(cnt), 0x10000007u);
  EXPECT_EQ(rd32(cnt + 4), 0u);
  EXPECT_EQ(rd32(cnt + 8), kFill);
  EXPECT_EQ(rd32(cnt + 12), kFill);
  EXPECT_EQ(field(kOpenTag), cnt);
  EXPECT_EQ(field(kOpenCode), 0u);
  EXPECT_EQ(field(kCur), cnt + 8);
  EXPECT_EQ(o.ctx.gpr[v0].lo, cnt + 8);
  expect_restored(o.ctx);
  EXPECT_EQ(rd64(kSp - 48), kSaved[0]);
  EXPECT_EQ(rd64(kSp - 48 + 0x10), kSaved[1]);
  EXPECT_EQ(rd64(kSp - 48 + 0x20), 0x1000u);
  EXPECT_TRUE(reached(kVifCloseTag));
  // Placed layout: 7 to the call, the close over three pad words, 14 after.
  EXPECT_EQ(o.cycles, 7 + close_tag_cycles(3, false) + 14);
}

// ---- DIRECT and DIRECTHL ------------------------------------------------------------------

TEST_F(Dma404, OpenDirectPutsTheCodeInTheLastWordOfAQuadword) {
  const struct {
    u32 start;
    u64 irq;
    u32 want;
  } kinds[] = {{kVifOpenDirect, 0, 0x50000000},   {kVifOpenDirect, 1, 0xD0000000},
               {kVifOpenDirect, 2, 0xD0000000},   {kVifOpenDirectHl, 0, 0x51000000},
               {kVifOpenDirectHl, 1, 0xD1000000}};
  const struct {
    u32 cur, code;  // from kBuf
  } places[] = {{0x08, 0x0C}, {0x0C, 0x0C}, {0x10, 0x1C}, {0x00, 0x0C}, {0x14, 0x1C}};
  for (const auto& k : kinds)
    for (const auto& p : places) {
      SCOPED_TRACE(testing::Message() << std::hex << k.start << " irq " << k.irq << " cur " << p.cur);
      const auto o = checked(k.start, [&](EeContext& c) {
        put_record(Record{kBuf + p.cur, kBuf, kBuf, 0});
        c.gpr[a1].lo = k.irq;
      });
      for (u32 a = kBuf + p.cur; a < kBuf + p.code; a += 4) EXPECT_EQ(rd32(a), 0u);
      EXPECT_EQ(rd32(kBuf + p.code), k.want);
      EXPECT_EQ(rd32(kBuf + p.code + 4), kFill);
      EXPECT_EQ(field(kOpenCode), kBuf + p.code);
      EXPECT_EQ(field(kCur), kBuf + p.code + 4);
      EXPECT_EQ(field(kOpenTag), kBuf);  // the tag stays open
      expect_restored(o.ctx);
      EXPECT_EQ(rd64(kSp - 48), kSaved[0]);
      EXPECT_EQ(rd64(kSp - 48 + 0x10), kSaved[1]);
      EXPECT_TRUE(reached(kVifAlign));
      // Placed layout: 9 to the call, the alignment to word 3, 13 after.
      EXPECT_EQ(o.cycles, 9 + align_cycles(2, 3, kBuf + p.cur, kBuf + p.code) + 13);
    }
}

TEST_F(Dma404, CloseDirectAddsTheQuadwordsBehindTheCode) {
  const struct {
    u32 behind;  // bytes after the code word
    u32 want;
  } rows[] = {{0, 0}, {0x10, 1}, {0x50, 5}, {0x14, 1}, {0x1C, 1}, {0x0C, 0}};
  for (u32 start : {kVifCloseDirect, kVifCloseDirectHl})
    for (const auto& r : rows) {
      SCOPED_TRACE(testing::Message() << std::hex << start << " behind " << r.behind);
      const u32 code = kBuf + 0xC;
      const auto o = checked(start, [&](EeContext&) {
        put_record(Record{code + 4 + r.behind, kBuf, kBuf, code});
        wr32(code, 0x50000002);  // two already counted
      });
      EXPECT_EQ(o.ctx.gpr[v0].lo, r.want);
      EXPECT_EQ(rd32(code), 0x50000002 + r.want);
      EXPECT_EQ(field(kOpenCode), 0u);
      EXPECT_EQ(field(kCur), code + 4 + r.behind);
      EXPECT_EQ(o.cycles, 11u);
    }
}

// An open code recorded past cur: the distance in words is shifted
// arithmetically, then the word count logically into quadwords.
TEST_F(Dma404, CloseDirectOfACodePastCur) {
  const struct {
    u32 cur, code;  // from kBuf
    u32 want;
  } rows[] = {
      {0x10, 0x4C, 0x3FFFFFFC},  // -0x40 bytes: -0x10 words
      {0x4C, 0x4C, 0x3FFFFFFF},  // -4 bytes: -1 word
      {0x50, 0x4C, 0},           // the code word itself
  };
  for (u32 start : {kVifCloseDirect, kVifCloseDirectHl})
    for (const auto& r : rows) {
      SCOPED_TRACE(testing::Message() << std::hex << start << " cur " << r.cur);
      const u32 code = kBuf + r.code;
      const auto o = checked(start, [&](EeContext&) {
        put_record(Record{kBuf + r.cur, kBuf, kBuf, code});
        wr32(code, 0x50000002);
      });
      EXPECT_EQ(o.ctx.gpr[v0].lo, r.want);
      EXPECT_EQ(rd32(code), 0x50000002 + r.want);
      EXPECT_EQ(o.ctx.gpr[v1].lo, sx(0x50000002 + r.want));
      EXPECT_EQ(field(kOpenCode), 0u);
      EXPECT_EQ(field(kCur), kBuf + r.cur);
      EXPECT_EQ(o.cycles, 11u);
    }
}

// ---- GIF tags ------------------------------------------------------------------------------

TEST_F(Dma404, AddGiftagStoresAtTheQuadwordButAdvancesFromCur) {
  const u64 lo = giftag_lo(0, true, 0, 1) | 0x1234;
  const u64 hi = 0xE;
  for (u32 cur : {kBuf + 0x20, kBuf + 0x28, 0x70000018u}) {
    SCOPED_TRACE(testing::Message() << std::hex << cur);
    const auto o = checked(
        kVifAddGiftag,
        [&](EeContext& c) {
          put_record(Record{cur});
          c.gpr[a1].lo = lo;
          c.gpr[a1].hi = hi;
        },
        buffer_of(cur));
    const u32 q = cur & ~15u;
    EXPECT_EQ(ee_load64(q), lo);
    EXPECT_EQ(ee_load64(q + 8), hi);
    EXPECT_EQ(field(kOpenGif), cur);
    EXPECT_EQ(field(kCur), cur + 16);
    EXPECT_EQ(o.ctx.gpr[v0].lo, cur);
    EXPECT_EQ(o.ctx.gpr[v1].lo, cur + 16);
    EXPECT_EQ(o.cycles, 6u);
  }
}

TEST_F(Dma404, CloseGiftagCountsRoundsByFormatAndNreg) {
  struct Row {
    const char* what;
    u32 flg, nreg, nloop;
    u32 bytes;  // written after the tag
    u32 add;    // to NLOOP
  };
  const Row rows[] = {
      {"PACKED, one register, 3 qwords", 0, 1, 0, 0x30, 3},
      {"PACKED, NREG 0, 17 qwords", 0, 0, 0, 0x110, 2},
      {"PACKED, NREG 0, 16 qwords", 0, 0, 0, 0x100, 1},
      {"PACKED, nothing behind", 0, 0, 0, 0, 0},
      {"PACKED, three registers, 7 qwords", 0, 3, 0, 0x70, 3},
      {"PACKED, a count already there", 0, 2, 5, 0x40, 2},
      {"PACKED, half a quadword does not count", 0, 1, 0, 0x18, 1},
      {"REGLIST, two registers, 6 doublewords", 1, 2, 0, 0x30, 3},
      {"REGLIST, three registers, 5 doublewords", 1, 3, 0, 0x28, 2},
      {"IMAGE, 8 doublewords", 2, 0, 0, 0x40, 1},
      {"disabled format counts doublewords", 3, 1, 0, 0x10, 2},
      {"NLOOP full: the addition carries into EOP", 0, 1, 0x7FFF, 0x10, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const u32 tag = kBuf + 0x10;
    const u64 lo = giftag_lo(r.nloop, false, r.flg, r.nreg);
    testsupport::StderrCapture err;
    const auto o = checked(kVifCloseGiftag, [&](EeContext&) {
      put_record(Record{tag + 16 + r.bytes, kBuf, kBuf, kBuf + 0xC, tag});
      wr64(tag, lo);
      wr64(tag + 8, 0xE);
    });
    EXPECT_TRUE(err.lines().empty()) << "the divide guard fired";
    EXPECT_EQ(rd64(tag), lo + r.add);
    EXPECT_EQ(rd64(tag + 8), 0xEu);
    EXPECT_EQ(field(kOpenGif), 0u);
    const u32 end = tag + 16 + r.bytes;
    const u32 cur = (end + 15) & ~15u;
    for (u32 a = end; a < cur; a += 4) EXPECT_EQ(rd32(a), 0u);
    EXPECT_EQ(field(kCur), cur);
    EXPECT_EQ(field(kOpenTag), kBuf);  // other open fields stay
    EXPECT_EQ(field(kOpenCode), kBuf + 0xC);
    const bool padded = cur != end;
    EXPECT_EQ(o.ctx.gpr[v0].lo, padded ? 0u : r.add);
    EXPECT_EQ(o.ctx.gpr[v1].lo, end & 0xCu);
    EXPECT_EQ(o.ctx.gpr[a3].lo, lo & 0x0C00000000000000ull);
    EXPECT_EQ(o.ctx.gpr[a0].lo, r.nreg);
    const u32 per = r.nreg ? r.nreg : 16;
    const u32 units = r.flg ? r.bytes / 8 : r.bytes / 16;
    EXPECT_EQ(o.ctx.lo.lo, (units + per - 1) / per);
    EXPECT_EQ(o.ctx.hi.lo, (units + per - 1) % per);
    EXPECT_EQ(o.cycles, padded ? 31u + 5 + 7 * ((cur - end) / 4 - 1) : 31u);
  }
}

// A GIF tag recorded past cur: the rounds come out negative, or above 2^31
// for PACKED, and are divided unsigned.
TEST_F(Dma404, CloseGiftagOfATagPastCurDividesUnsigned) {
  struct Row {
    const char* what;
    u32 flg, nreg;
    u32 back;     // cur is this far below the tag
    u32 lo, hi;   // the quotient and remainder
  };
  const Row rows[] = {
      // (-16 >> 3) - 2 = -4 doublewords, + 2 - 1: 0xFFFFFFFD / 2
      {"REGLIST, two registers, 16 bytes back", 1, 2, 16, 0x7FFFFFFE, 1},
      // -4 >> 1 logically = 0x7FFFFFFE, + 16 - 1 = 0x8000000D: / 16
      {"PACKED, NREG 0, 16 bytes back", 0, 0, 16, 0x08000000, 0xD},
      // (-0x40 >> 3) - 2 = -10, + 3 - 1 = 0xFFFFFFF8: / 3
      {"IMAGE, three registers, 0x40 bytes back", 2, 3, 0x40, 0x55555552, 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const u32 tag = kBuf + 0x80, cur = tag - r.back;
    const u64 lo = giftag_lo(0x10, false, r.flg, r.nreg);
    testsupport::StderrCapture err;
    const auto o = checked(kVifCloseGiftag, [&](EeContext&) {
      put_record(Record{cur, kBuf, kBuf, kBuf + 0xC, tag});
      wr64(tag, lo);
      wr64(tag + 8, 0xE);
    });
    EXPECT_TRUE(err.lines().empty()) << "the divide guard fired";
    EXPECT_EQ(o.ctx.lo.lo, sx(r.lo));
    EXPECT_EQ(o.ctx.hi.lo, sx(r.hi));
    EXPECT_EQ(rd64(tag), lo + sx(r.lo));
    EXPECT_EQ(rd64(tag + 8), 0xEu);
    EXPECT_EQ(field(kOpenGif), 0u);
    EXPECT_EQ(field(kCur), cur);  // already on a quadword
    EXPECT_EQ(rd32(cur), kFill);
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(r.lo));
    EXPECT_EQ(o.cycles, 31u);
  }
}

// ---- alignment and A+D ----------------------------------------------------------------------

TEST_F(Dma404, AlignZeroesUpToTheWordPastTheBoundary) {
  struct Row {
    const char* what;
    u32 exp, pos;
    u32 cur, want;
  };
  const Row rows[] = {
      {"word 3 of a quadword", 2, 3, kBuf + 0x08, kBuf + 0x0C},
      {"already there", 2, 3, kBuf + 0x0C, kBuf + 0x0C},
      {"past it: next quadword", 2, 3, kBuf + 0x10, kBuf + 0x1C},
      {"a word boundary", 0, 0, kBuf + 0x04, kBuf + 0x04},
      {"64 bytes, one word in, from behind", 4, 1, kBuf + 0x48, kBuf + 0x84},
      {"a1 = 30: the target is 4 * a2", 30, (kBuf + 0x20) / 4, kBuf, kBuf + 0x20},
      {"a1 = 30, target below cur: cur moves back", 30, (kBuf - 0x10) / 4, kBuf, kBuf - 0x10},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const auto o = checked(kVifAlign, [&](EeContext& c) {
      put_record(Record{r.cur});
      c.gpr[a1].lo = r.exp;
      c.gpr[a2].lo = r.pos;
    });
    for (u32 a = r.cur; a < r.want; a += 4) EXPECT_EQ(rd32(a), 0u) << std::hex << a;
    EXPECT_EQ(rd32(std::max(r.want, r.cur)), kFill);
    EXPECT_EQ(field(kCur), r.want);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    const u32 bits = (r.exp + 2) & 31;
    EXPECT_EQ(o.ctx.gpr[t0].lo, bits ? (u64{1} << bits) - 1 : ~u64{0});
    EXPECT_EQ(o.cycles, align_cycles(r.exp, r.pos, r.cur, r.want));
  }
}

// The target and cur on either side of 2^31 (cur in the kernel segment's
// view of RAM, a1 = 30 so that the target is 4 * a2): compared unsigned, the
// target lies below cur, the wrap adds nothing, and no word is zeroed.
TEST_F(Dma404, AlignComparesAddressesUnsigned) {
  const u32 cur = 0x80000000u | (kBuf + 0x40), want = kBuf + 0x10;
  const auto o = checked(kVifAlign, [&](EeContext& c) {
    put_record(Record{cur});
    c.gpr[a1].lo = 30;
    c.gpr[a2].lo = want / 4;
  });
  EXPECT_EQ(field(kCur), want);
  for (u32 a = kBuf; a < kBuf + 0x80; a += 4) EXPECT_EQ(rd32(a), kFill) << std::hex << a;
  EXPECT_EQ(o.ctx.gpr[a1].lo, want);
  EXPECT_EQ(o.ctx.gpr[v1].lo, sx(cur));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(o.ctx.gpr[t0].lo, ~u64{0});
  EXPECT_EQ(o.cycles, 20u + 2);  // the wrap's two
  EXPECT_EQ(o.cycles, align_cycles(30, want / 4, cur, want));
}

// Zeroing across 2^31: from the last words below it (unmapped: the memory
// reports both stores) on into the kernel segment's view of RAM word 0; the
// loop's test is unsigned too.
TEST_F(Dma404, AlignZeroesOnAcrossTwoToThe31) {
  const u32 cur = 0x7FFFFFF8, want = 0x80000004;
  std::vector<Span> writes = writes_of(kVifAlign);
  writes.push_back({cur, 8});
  writes.push_back({0x80000000, 4});
  harness::Setup s = setup(writes, [](EeContext& c) {
    put_record(Record{cur});
    wr32(0, kFill);
    wr32(4, kFill);
    c.gpr[a1].lo = 2;
    c.gpr[a2].lo = 1;
  });
  s.memory.push_back({ps2::ee_ram, 16});
  testsupport::StderrCapture err;
  const auto o = harness::checked_run(kVifAlign, s);
  EXPECT_EQ(field(kCur), want);
  EXPECT_EQ(rd32(0), 0u);
  EXPECT_EQ(rd32(4), kFill);
  EXPECT_EQ(o.ctx.gpr[a1].lo, sx(want));
  EXPECT_EQ(o.ctx.gpr[v1].lo, sx(want));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(o.cycles, align_cycles(2, 1, cur, want));
  EXPECT_EQ(o.cycles, 20u + 2 + 5 + 7 * 2);
  // Each run stores once to each of the two words, and nothing else is said.
  u32 low = 0, high = 0;
  for (const std::string& l : err.lines()) {
    const bool at_low = l.find("write at unmapped 0x7FFFFFF8") != std::string::npos;
    const bool at_high = l.find("write at unmapped 0x7FFFFFFC") != std::string::npos;
    EXPECT_TRUE(at_low || at_high) << l;
    low += at_low, high += at_high;
  }
  EXPECT_GE(low, 1u);
  EXPECT_EQ(low, high);
}

TEST_F(Dma404, AddAdWritesDataThenRegister) {
  for (u32 cur : {kBuf + 0x20, 0x70000040u}) {
    SCOPED_TRACE(testing::Message() << std::hex << cur);
    const auto o = checked(
        kVifAddAd,
        [&](EeContext& c) {
          put_record(Record{cur});
          c.gpr[a1].lo = 0x4C;
          c.gpr[a2].lo = 0x8000000112345678ull;
        },
        buffer_of(cur));
    EXPECT_EQ(ee_load32(cur), 0x12345678u);
    EXPECT_EQ(ee_load32(cur + 4), 0x80000001u);
    EXPECT_EQ(ee_load32(cur + 8), 0x4Cu);
    EXPECT_EQ(ee_load32(cur + 12), 0u);
    EXPECT_EQ(field(kCur), cur + 16);
    EXPECT_EQ(o.ctx.gpr[v0].lo, cur + 4);
    EXPECT_EQ(o.ctx.gpr[v1].lo, cur + 16);
    EXPECT_EQ(o.ctx.gpr[a2].lo, 0xFFFFFFFF80000001ull);  // the high half, shifted arithmetically
    EXPECT_EQ(o.cycles, 11u);
  }
}

// ---- one chain through DMA channel 1 ----------------------------------------------------------

// Runs one builder on the memory as it stands, in the three modes, each from
// the same starting memory; returns v0.
u64 build(u32 start, u32 rec, std::initializer_list<std::pair<u32, u64>> args, u64 a1_hi = 0) {
  const std::vector<u8> before(ps2::ee_ram + 0x100000, ps2::ee_ram + 0x110000);
  const std::vector<std::pair<u32, u64>> regs(args);
  harness::Setup s;
  s.init = [&](EeContext& c) {
    std::memcpy(ps2::ee_ram + 0x100000, before.data(), before.size());
    c.gpr[sp].lo = kSp;
    c.gpr[a0].lo = rec;
    for (const auto& [r, v] : regs) c.gpr[r].lo = v;
    c.gpr[a1].hi = a1_hi;
  };
  s.memory = regions();
  s.writes = writes_of(start, rec, rec == kPkt ? kBuf : kBuf2);
  return harness::checked_run(start, s).ctx.gpr[v0].lo;
}

TEST_F(Dma404, AChainBuiltByTheBuildersReachesTheGs) {
  std::memset(ps2::ee_ram + 0x100000, 0, 0x10000);
  constexpr u64 kFrame = 0x0000000000010005ull, kScissor = 0x003F0000003F0000ull, kTest = 0x30001ull;
  constexpr u64 kFogcol = 0x00ABCDEFull;
  const u64 ad_tag = giftag_lo(0, true, 0, 1);

  // The block a REF points at: DIRECT, GIF tag, one A+D write.
  build(kVifInit, kPkt2, {{a1, kBuf2}});
  build(kVifOpenDirect, kPkt2, {{a1, 0}});
  build(kVifAddGiftag, kPkt2, {{a1, ad_tag}}, 0xE);
  build(kVifAddAd, kPkt2, {{a1, gs::kFOGCOL}, {a2, kFogcol}});
  build(kVifCloseGiftag, kPkt2, {});
  EXPECT_EQ(build(kVifCloseDirect, kPkt2, {}), 2u);
  const u64 ref_qwc = build(kVifSize, kPkt2, {});
  EXPECT_EQ(ref_qwc, 3u);

  // The chain: CNT with DIRECT, GIF tag and A+D writes; REF; END.
  build(kVifInit, kPkt, {{a1, kBuf}});
  build(kVifOpenCnt, kPkt, {{a1, 0}});
  build(kVifOpenDirect, kPkt, {{a1, 0}});
  build(kVifAddGiftag, kPkt, {{a1, ad_tag}}, 0xE);
  build(kVifAddAd, kPkt, {{a1, gs::kFRAME_1}, {a2, kFrame}});
  build(kVifAddAd, kPkt, {{a1, gs::kSCISSOR_1}, {a2, kScissor}});
  build(kVifAddAd, kPkt, {{a1, gs::kTEST_1}, {a2, kTest}});
  EXPECT_EQ(build(kVifCloseGiftag, kPkt, {}), 3u);
  EXPECT_EQ(build(kVifCloseDirect, kPkt, {}), 4u);
  build(kVifAddRef, kPkt, {{a1, kBuf2}, {a2, ref_qwc}, {a3, 0}, {t0, 0}, {t1, 0}});
  build(kDmaOpenEnd, kPkt, {{a1, 0}, {a2, 0}, {a3, 0}});
  build(kDmaCloseTag, kPkt, {});
  EXPECT_EQ(build(kDmaSize, kPkt, {}), 7u);

  // What the builders wrote, word by word.
  const u32 want[] = {
      0x10000004, 0, 0, 0x50000004,                                      // CNT 4, NOP, DIRECT 4
      0x00008003, 0x10000000, 0xE, 0,                                    // GIF tag: NLOOP 3, EOP, A+D
      0x00010005, 0, gs::kFRAME_1, 0,                                    //
      0x003F0000, 0x003F0000, gs::kSCISSOR_1, 0,                         //
      0x00030001, 0, gs::kTEST_1, 0,                                     //
      0x30000003, kBuf2, 0, 0,                                           // REF 3 to the block
      0x70000000, 0, 0, 0,                                               // END 0
  };
  for (u32 i = 0; i < std::size(want); ++i) EXPECT_EQ(rd32(kBuf + 4 * i), want[i]) << "word " << i;

  // Channel 1 in chain mode with the tags' upper halves passed to VIF1.
  vif_reset();
  dmac_reset();
  gif_reset();
  gs::reset_model();
  ps2::hw::dstat_write(ps2::hw::dstat_read() & 0x3FF);  // bits 0-9 clear by writing 1
  const u64 paths = gif_tag_count(2, 0);
  ps2::hw::io_write32(0x10009030, kBuf);  // TADR
  ps2::hw::io_write32(0x10009020, 0);     // QWC
  ps2::hw::io_write32(0x10009000, kChcrDir | 1u << 2 | kChcrTte | kChcrStr);
  EXPECT_EQ(ps2::hw::io_read32(0x10009000) & kChcrStr, 0u);
  EXPECT_NE(ps2::hw::dstat_read() & 2u, 0u);  // channel 1 finished
  EXPECT_EQ(gif_tag_count(2, 0), paths + 2);
  EXPECT_EQ(gs::regs.ctx[0].frame, kFrame);
  EXPECT_EQ(gs::regs.ctx[0].scissor, kScissor);
  EXPECT_EQ(gs::regs.ctx[0].test, kTest);
  EXPECT_EQ(gs::regs.fogcol, kFogcol);
}

}  // namespace
