// slot_build_and_send of unit 0x360000 (with the harness probes) on the real
// DMA controller, scratchpad, GIF and GS, with the slot order and overflow
// of its own unit, build_image_upload_chain, the offset table readers of
// unit 0x364000, spr_area_setup and gif_send_chain_wait of unit 0x35C000,
// the scratchpad routines of unit 0x340000 and FlushCache of unit 0x400000.
// The chain terminator of routine 0x398718 is a stand-in appending a fixture
// END tag (its template table is game data); the slots' chunk lists and the
// offset table of slot 4 are fixtures. The unflagged slots' images arrive in
// GS local memory at the blocks placed for them; the flagged ones do not.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dmac/dmac.h"
#include "generated/helpers/ee_memory.h"
#include "generated/units/common/data_slots.h"
#include "gs/gs.h"
#include "gs/local_memory.h"
#include "tests/generated/common/dma_fixture.h"
#include "tests/generated/common/tables_run.h"

namespace {

using namespace unit_test;
using namespace u13_dma;
namespace ds = data_slots;
namespace gs = ps2::gs;
using L = kit::UnitInfo<0x360000>;
using u13_tables::kGp;

constexpr u32 kSend = 0x361EA8, kSendEnd = 0x3621F8, kTerminator = 0x398718;
constexpr u32 kChainBuffer = 0x6D7500, kCopyBuffer = 0x617500;
// The fixture: the per-slot and per-item block arrays, the chunk lists.
constexpr u32 kBlocks = 0x1F8000, kItemBlocks = 0x1F8040, kLists = 0x180000;
// The terminator the stand-in appends: an END tag of no quadwords.
constexpr u32 kEndTag = 0x70000000;

}  // namespace

void unit_00398000(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x398000>;
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  if (target == kTerminator) {
    const u32 cursor = static_cast<u32>(c.gpr[ee_regs::a0].lo);
    const u32 at = rd32(cursor);
    wr32(at, kEndTag);
    for (u32 w = 1; w < 4; ++w) wr32(at + 4 * w, 0);
    wr32(cursor, at + 16);
  }
  harness::stub_enter(c, target, d);
}
HARNESS_UNIT_STEP(00398000)

namespace {

// One image of w x h CT32 pixels as a chunk (BITBLTBUF at `block` with DBW
// 1, TRXPOS 0, TRXREG w x h, TRXDIR 0, then the pixels); gives its end.
u32 put_chunk(u32 at, u32 block, u32 w, u32 h, u32 seed, bool last) {
  const u32 q = w * h / 4;
  std::memset(ram(at), 0, ds::chunk::kData);
  const u64 regs[4][2] = {
      {(u64{block} << 32) | (u64{1} << 48), 0x50}, {0, 0x51}, {(u64{h} << 32) | w, 0x52}, {0, 0x53}};
  for (u32 r = 0; r < 4; ++r) {
    wr64(at + ds::chunk::kPairs + 16 * r, regs[r][0]);
    wr64(at + ds::chunk::kPairs + 16 * r + 8, regs[r][1]);
  }
  wr32(at + ds::chunk::kCountWord, q | (last ? ds::chunk::kLast : 0));
  for (u32 i = 0; i < 4 * q; ++i) wr32(at + ds::chunk::kData + 4 * i, 0x80000000u | seed << 16 | i);
  return at + ds::chunk::kData + 16 * q;
}

u32 pixel(u32 block, u32 x, u32 y) { return gs::detail::load32(gs::detail::locate(0, block, 1, x, y)); }

// The image of a chunk, as put_chunk wrote it, is in local memory at `block`.
testing::AssertionResult image_at(u32 block, u32 w, u32 h, u32 seed) {
  for (u32 y = 0; y < h; ++y)
    for (u32 x = 0; x < w; ++x)
      if (pixel(block, x, y) != (0x80000000u | seed << 16 | (y * w + x)))
        return testing::AssertionFailure() << "pixel " << x << "," << y << " of block 0x" << std::hex << block;
  return testing::AssertionSuccess();
}

struct Slot {
  u16 size;
  u32 source;
};

Spans send_writes() {
  return Spans{{0x70000000, 0x4000},
               {ds::kDescriptors, 0x78},
               {kBlocks, 0x80},
               {kChainBuffer, 0x8000},
               {kCopyBuffer, 0x1000},
               {kDStat, 4},
               {kSeq, 0x40}} +
         channel(kToSpr, {kChcr, kMadr, kQwc, kSadr}) + channel(kGif, {kChcr, kMadr, kQwc, kTadr});
}

class Send : public DmaTest {
 protected:
  static harness::Setup send(std::function<void()> lists, std::vector<Slot> slots) {
    harness::Setup s = setup(
        [=](EeContext& c) {
          std::memset(gs::local_memory(), 0, gs::kLocalMemorySize);
          std::memset(ram(kBlocks), 0xEE, 0x80);
          std::memset(ram(ds::kDescriptors), 0, 0x78);
          std::memset(ram(kChainBuffer), 0, 0x8000);
          std::memset(ram(kCopyBuffer), 0, 0x1000);
          lists();
          for (u32 i = 0; i < ds::kCount; ++i) {
            wr32(ds::state(i) + ds::kStateSource, slots[i].source);
            wr16(ds::state(i) + ds::kStateFlag, 0);
            wr16(ds::state(i) + ds::kStateSize, slots[i].size);
          }
          ram(kSeq + 4)[0] = 6;  // the DMA sequence idle
          c.gpr[gp].lo = kGp;
          c.gpr[a0].lo = kBlocks;
          c.gpr[a1].lo = kItemBlocks;
        },
        send_writes());
    s.memory.push_back({ram(kChainBuffer), 0x2000});
    s.memory.push_back({ram(kBlocks), 0x80});
    s.memory.push_back({gs::local_memory() + 0x230000, 0x20000});
    s.max_dispatches = 1000000;
    return s;
  }
};

// Slot 2 the largest, slot 4 an offset table of three items (the middle one
// absent), slots 0 and 3 flagged by the budget, slot 1 empty.
TEST_F(Send, UnflaggedSlotsReachTheGsAtTheirBlocks) {
  constexpr u32 kTable = kLists + 0x4000;
  const harness::Setup s = send(
      [] {
        put_chunk(kLists, 0x40, 8, 4, 2, true);            // slot 2
        put_chunk(kLists + 0x1000, 0x10, 8, 2, 0, true);   // slot 0
        put_chunk(kLists + 0x2000, 0x10, 8, 2, 3, true);   // slot 3
        // Slot 4: items 0 and 2 present, each a chunk list.
        wr32(kTable, 3);
        for (u32 j = 0; j < 3; ++j) {
          wr32(kTable + 4 + 8 * j, 0x100 + 0x200 * j);
          wr32(kTable + 8 + 8 * j, j == 1 ? 0 : 1);
        }
        put_chunk(kTable + 0x100, 0x0, 8, 4, 40, true);
        put_chunk(kTable + 0x500, 0x0, 8, 8, 42, true);
        std::memset(ram(kItemBlocks), 0xEE, 12);
      },
      {{0x8, kLists + 0x1000}, {0, 0}, {0x1630, kLists}, {0x2, kLists + 0x2000}, {0x10, kTable}});
  const harness::Outcome o = harness::checked_run(kSend, s);
  // Blocks: slot 2 from 0x2300, slot 4 after it, the flagged slots 0 and 3
  // sharing the next; the items from slot 4's block, each after the last.
  EXPECT_EQ(rd32(kBlocks + 4 * 2), 0x2300u);
  EXPECT_EQ(rd32(kBlocks + 4 * 4), 0x3930u);
  EXPECT_EQ(rd32(kBlocks + 4 * 0), 0x3940u);
  EXPECT_EQ(rd32(kBlocks + 4 * 3), 0x3940u);
  EXPECT_EQ(rd32(kBlocks + 4 * 1), 0xEEEEEEEEu) << "an empty slot gets no block";
  EXPECT_EQ(rd32(kItemBlocks + 0), 0x3930u);
  EXPECT_EQ(rd32(kItemBlocks + 4), 0xEEEEEEEEu);
  EXPECT_EQ(rd32(kItemBlocks + 8), 0x3931u) << "half a block rounds up";
  EXPECT_EQ(rd16(ds::state(0) + ds::kStateFlag), 1u);
  EXPECT_EQ(rd16(ds::state(3) + ds::kStateFlag), 1u);
  EXPECT_EQ(rd16(ds::state(2) + ds::kStateFlag), 0u);
  EXPECT_EQ(rd16(ds::state(4) + ds::kStateFlag), 0u);
  // Chains built slot 4 first: its two segments and the terminator, then
  // slot 3, 2 and 0 with one segment and the terminator each.
  const struct {
    u32 slot, start, qwc;
  } chains[] = {{4, kChainBuffer, 17}, {3, kChainBuffer + 0x110, 9}, {2, kChainBuffer + 0x1A0, 9},
                {0, kChainBuffer + 0x230, 9}};
  for (const auto& k : chains) {
    SCOPED_TRACE(k.slot);
    EXPECT_EQ(rd16(ds::descriptor(k.slot) + ds::kDescQwc), k.qwc);
    EXPECT_EQ(rd16(ds::descriptor(k.slot) + ds::kDescId), 0u);
    EXPECT_EQ(rd32(ds::descriptor(k.slot) + ds::kDescAddr), k.start);
    EXPECT_EQ(rd32(k.start + 16 * (k.qwc - 1)), kEndTag);
  }
  EXPECT_EQ(rd32(ds::descriptor(1) + ds::kDescAddr), 0u);
  // The flagged slots' data copied (their flag is the copy flag), 128 apart.
  EXPECT_EQ(rd32(kChainBuffer + 0x110 + 0x74), kCopyBuffer);
  EXPECT_EQ(rd32(kChainBuffer + 0x230 + 0x74), kCopyBuffer + 0x80);
  EXPECT_EQ(rd32(kChainBuffer + 0x1A0 + 0x74), kLists + ds::chunk::kData) << "slot 2 in place";
  // What the GS received.
  EXPECT_TRUE(image_at(0x2300, 8, 4, 2));
  EXPECT_TRUE(image_at(0x3930, 8, 4, 40));
  EXPECT_TRUE(image_at(0x3931, 8, 8, 42));
  EXPECT_EQ(pixel(0x3940, 0, 0), 0u) << "the flagged slots are not sent";
  EXPECT_EQ(pixel(0x3940, 7, 1), 0u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
}

// Nothing placed, built or sent, but the cache is written back and the
// scratchpad laid out.
TEST_F(Send, AllEmptyOnlyFlushesAndSetsUpTheScratchpad) {
  const harness::Setup s = send([] {}, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}});
  const u64 to = dmac_start_count(9), gif = dmac_start_count(2);
  const harness::Outcome o = harness::checked_run(kSend, s);
  for (u32 i = 0; i < 5; ++i) EXPECT_EQ(rd32(kBlocks + 4 * i), 0xEEEEEEEEu);
  for (u32 b = 0; b < 0x78; ++b) EXPECT_EQ(ram(ds::kDescriptors)[b], 0u) << b;
  EXPECT_EQ(dmac_start_count(9), to);
  EXPECT_EQ(dmac_start_count(2), gif);
  EXPECT_EQ(ee_load16(0x7000000C), 0x1F70u);
  std::vector<u32> targets;
  for (const harness::StubCall& k : o.calls) targets.push_back(k.target);
  EXPECT_EQ(targets, std::vector<u32>{}) << "no terminator without a chain";
  // Its own: 24 to the placement, 12 a slot, 10, 8 a slot of chains, 8 to
  // FlushCache, 4, 11 to the sending, 10 a slot, 6 to the GIF wait, 12.
  EXPECT_EQ(harness::own_cycles(kSend, kSend, kSendEnd, s).own, 24u + 60u + 10u + 40u + 8u + 4u + 11u + 50u + 6u + 12u);
}

// A slot whose chain is longer than a chunk (0x1F0 quadwords: 62 segments)
// goes in several GIF chains, each from the buffer just filled and closed
// by its own end tag; every image arrives.
TEST_F(Send, ALongChainGoesInChunks) {
  constexpr u32 kImages = 70;
  const harness::Setup s = send(
      [] {
        u32 at = kLists;
        for (u32 n = 0; n < kImages; ++n) at = put_chunk(at, n, 4, 1, n, n + 1 == kImages);
      },
      {{0, 0}, {kImages, kLists}, {0, 0}, {0, 0}, {0, 0}});
  const u64 to = dmac_start_count(9), gif = dmac_start_count(2);
  harness::checked_run(kSend, s);
  EXPECT_EQ(rd16(ds::descriptor(1) + ds::kDescQwc), 8 * kImages + 1);
  EXPECT_EQ((dmac_start_count(9) - to) / 4, 2u) << "two chunks in each run";
  EXPECT_EQ((dmac_start_count(2) - gif) / 4, 2u);
  u32 missing = 0;
  for (u32 n = 0; n < kImages; ++n) missing += !image_at(0x2300 + n, 4, 1, n);
  EXPECT_EQ(missing, 0u);
}

TEST_F(Send, EveryEntryStartsAtItsOwnLabel) {
  harness::Setup s{.init =
                       [](EeContext& c) {
                         clear_devices();
                         ram(kSeq + 4)[0] = 6;
                         put_chunk(kLists, 0, 4, 1, 0, true);
                         for (u32 i = 0; i < ds::kCount; ++i) {
                           wr32(ds::state(i) + ds::kStateSource, kLists);
                           wr16(ds::state(i) + ds::kStateFlag, 0);
                           wr16(ds::state(i) + ds::kStateSize, i == 4 ? 0 : 1);
                         }
                         // The frame a resumed return finds.
                         const u32 f = kSp - 0xE0;
                         c.gpr[sp].lo = f;
                         wr64(f + 0xD0, 0x1000);
                         for (u32 n = 0; n < 5; ++n) wr32(f + 4 * n, n);
                         wr32(f + 0x20, kChainBuffer);
                         wr32(f + 0x24, kCopyBuffer);
                         wr32(f + 0x28, kBlocks);
                         wr32(f + 0x2C, kItemBlocks);
                         wr32(f + 0x30, f + 0x20);
                         ee_store16(0x70000100, 2);
                         ee_store32(0x70000104, kLists);
                         ee_store32(0x70000000, 0x70000110 + 0x1F70);
                         ee_store32(0x70000004, 0x70000110);
                         ee_store16(0x7000000C, 0x1F70);
                         ee_store8(0x7000000E, 2);
                         c.gpr[gp].lo = kGp;
                         c.gpr[a0].lo = kBlocks;
                         c.gpr[a1].lo = kItemBlocks;
                         c.gpr[s1].lo = ds::kStates;
                         c.gpr[s0].lo = 1;
                         // The saved registers as each part of the routine keeps them:
                         // placement, chains (m and j of slot 4's items), sending.
                         const u32 at = harness::sweep_address();
                         const bool chains = at >= 0x361F78 && at < 0x362050, sending = at >= 0x3620C4;
                         c.gpr[s2].lo = sending ? 0x1F0 : 0x2300;
                         c.gpr[s3].lo = chains ? 1 : sending ? 0x70000100 : kBlocks;
                         c.gpr[s4].lo = sending ? 0x70000110 : kLists;
                         c.gpr[s5].lo = sending ? 2 : 0;
                         c.gpr[s6].lo = chains ? 0 : sending ? ds::kDescriptors : ds::descriptor(1);
                         c.gpr[s7].lo = sending ? 0x70000000 : kChainBuffer;
                         // v0 as each return point finds it: the item count, no
                         // item, a chunk list, d.
                         c.gpr[v0].lo = at == 0x361FBC ? 1 : at == 0x361FE0 ? 0 : at == 0x362000 ? kLists : 0x70000100;
                       },
                   .max_dispatches = 100000,
                   .writes = send_writes() + Spans{{kItemBlocks, 12}, {0x70000100, 16}},
                   .frame = 0xE0};
  std::vector<std::string> failures;
  {
    testsupport::StderrCapture quiet;
    failures = harness::sweep_entries<L>(harness::entries_in<L>({{kSend, kSendEnd}}), s);
  }
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

}  // namespace
