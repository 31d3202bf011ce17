// The data slots' streaming, cache and tables and the image upload chains of
// unit 0x360000 (with the harness probes). Streaming runs on the real DMA
// controller and scratchpad with spr_area_setup of unit 0x35C000 and the
// scratchpad routines of unit 0x340000: toSPR fills a buffer, fromSPR drains
// it into RAM at the channel's MADR, so the slot's chain arrives there whole
// and in order. Slot tables and chunk lists are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dmac/dmac.h"
#include "generated/helpers/ee_memory.h"
#include "generated/units/common/data_slots.h"
#include "tests/generated/common/halting_run.h"
#include "tests/generated/common/dma_fixture.h"
#include "tests/generated/common/tables_run.h"

namespace {

using namespace unit_test;
using namespace u13_dma;
namespace ds = data_slots;
using L = kit::UnitInfo<0x360000>;
using u13_tables::kGp;

constexpr u32 kStream = 0x3621F8, kForSlot0 = 0x3622F8, kInvalidate = 0x362318, kStoreAlone = 0x362320,
              kClear = 0x362328, kAppend = 0x362378, kBuild = 0x3623B8, kFamilyEnd = 0x3625B0;
constexpr u32 kCached = kGp + static_cast<u32>(ds::kCachedGp);
// The slot's chain in RAM and where fromSPR drains it.
constexpr u32 kChain = 0x100000, kDrain = kRing;
// spr_area_setup(2, 0x10): the descriptor copy at 0x70000100, two buffers of
// 0x1F70 bytes from 0x70000110.
constexpr u32 kCopyArea = 0x70000100, kBufferBytes = 0x1F70, kCapacity = kBufferBytes / 16;
constexpr u32 kRoom = 0x70000010;

u32 pattern(u32 q, u32 w) { return 0xC0000000u | q << 4 | w; }

// Five slots: flags, sizes, sources; descriptors with counts and chains.
struct Slots {
  u16 flag[5], size[5];
  u16 count[5];
};

void place(const Slots& s) {
  for (u32 i = 0; i < ds::kCount; ++i) {
    wr32(ds::state(i) + ds::kStateSource, 0x5000 + i);
    wr16(ds::state(i) + ds::kStateFlag, s.flag[i]);
    wr16(ds::state(i) + ds::kStateSize, s.size[i]);
    wr16(ds::descriptor(i) + ds::kDescQwc, s.count[i]);
    wr16(ds::descriptor(i) + ds::kDescId, 0x7ABC);
    wr32(ds::descriptor(i) + ds::kDescAddr, kChain + 0x10 * i);
    wr64(ds::descriptor(i) + ds::kDescMore, 0xD5D5D5D500000000ull | i);
  }
}

std::vector<u8> tables() { return {ram(ds::kDescriptors), ram(ds::kStates + ds::kCount * ds::kStateBytes)}; }

// What the streaming run may store: the cached index, the header and the
// descriptor copy, the two channels' registers and D_STAT.
Spans stream_writes() {
  return Spans{{kCached, 4}, {0x70000000, 0x110}, {kDStat, 4}} +
         channel(kToSpr, {kChcr, kMadr, kQwc, kSadr}) + channel(kFromSpr, {kChcr, kMadr, kQwc, kSadr});
}

class Streaming : public DmaTest {
 protected:
  // A run of the streaming routine for slot i, from cleared devices.
  static harness::Setup stream(u32 i, u32 cached, const Slots& s) {
    harness::Setup st = setup(
        [=](EeContext& c) {
          place(s);
          for (u32 q = 0; q < 0x800; ++q)
            for (u32 w = 0; w < 4; ++w) wr32(kChain + 16 * q + 4 * w, pattern(q, w));
          wr32(kCached, cached);
          ee_store32(kRoom, 0x100000);
          dmac_write_reg(0x1000D010, kDrain);
          c.gpr[gp].lo = kGp;
          c.gpr[a0].lo = i;
        },
        stream_writes());
    st.memory.push_back({ram(ds::kDescriptors), 0x78});
    st.memory.push_back({ram(kCached), 4});
    return st;
  }
};

// A slot streamed whole: the chain from its descriptor's address arrives at
// the drain in order, in chunks of the buffer's capacity, the descriptor
// table unchanged, its scratchpad copy counted down.
TEST_F(Streaming, ASlotArrivesWholeThroughTheBuffers) {
  const u32 counts[] = {1, 5, kCapacity - 1, kCapacity, kCapacity + 1, 2 * kCapacity + 3};
  for (const u32 n : counts) {
    SCOPED_TRACE(n);
    Slots s{.flag = {0, 0, 1, 0, 0}, .size = {1, 1, 1, 1, 1}, .count = {3, 3, static_cast<u16>(n), 3, 3}};
    const harness::Setup st = stream(2, ds::kNoSlot, s);
    const u64 to = dmac_start_count(9), from = dmac_start_count(8);
    const harness::Outcome o = harness::checked_run(kStream, st);
    const u32 chunks = (n + kCapacity - 1) / kCapacity;
    EXPECT_EQ(dmac_start_count(9) - to, 4u * chunks) << "one a chunk in each of the three modes and the plain run";
    EXPECT_EQ(dmac_start_count(8) - from, 4u * chunks);
    u32 wrong = 0;
    for (u32 q = 0; q < n; ++q)
      for (u32 w = 0; w < 4; ++w) wrong += rd32(kDrain + 16 * q + 4 * w) != pattern(q + 2, w);
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(rd32(kDrain + 16 * n), 0u) << "nothing past the chain";
    EXPECT_EQ(dmac_read_reg(0x1000D010), kDrain + 16 * n);
    // The copy counted down and moved on; the table as it was.
    EXPECT_EQ(ee_load16(kCopyArea), 0u);
    EXPECT_EQ(ee_load32(kCopyArea + 4), kChain + 0x20 + 16 * n);
    EXPECT_EQ(ee_load16(kCopyArea + 2), 0x7ABCu);
    EXPECT_EQ(ee_load32(kCopyArea + 8), 2u);
    EXPECT_EQ(rd32(kCached), 2u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(ee_load32(kRoom), 0x100000u - n);
    // 34 words to the loop, 24 a chunk, 6 to return (the callees' own in their tests).
    EXPECT_EQ(harness::own_cycles(kStream, kStream, kStream + 0x100, st).own, 40u + 24u * chunks);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {at, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, t8, t9,
                                                gp, sp, ra}));
    const std::vector<u8> after = tables();
    place(s);
    EXPECT_EQ(after, tables());
  }
}

// Nothing streamed: the slot is resident (flag 0), already cached, or its
// chain is empty (after the scratchpad set-up); no transfer starts.
TEST_F(Streaming, NoTransferForAResidentCachedOrEmptySlot) {
  const struct {
    const char* what;
    u32 slot, cached;
    u16 flag, count;
    u64 v0;
    u32 cached_after, own;
    bool set_up;
  } cases[] = {
      {"resident", 1, 3, 0, 10, sx(3), 3, 18, false},
      {"cached", 1, 1, 1, 10, 1, 1, 20, false},
      {"no index cached as -1, empty chain", 4, 0xFFFFFFFF, 1, 0, kBufferBytes, 4, 39, true},
      {"empty chain", 1, ds::kNoSlot, 1, 0, kBufferBytes, 1, 39, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Slots s{.flag = {}, .size = {1, 1, 1, 1, 1}, .count = {}};
    s.flag[k.slot] = k.flag;
    s.count[k.slot] = k.count;
    const harness::Setup st = stream(k.slot, k.cached, s);
    const u64 to = dmac_start_count(9), from = dmac_start_count(8);
    const harness::Outcome o = harness::checked_run(kStream, st);
    EXPECT_EQ(dmac_start_count(9), to);
    EXPECT_EQ(dmac_start_count(8), from);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(rd32(kCached), k.cached_after);
    EXPECT_EQ(ee_load16(0x7000000C), k.set_up ? kBufferBytes : 0u);
    EXPECT_EQ(harness::own_cycles(kStream, kStream, kStream + 0x100, st).own, k.own);
  }
}

// ---- the cache and the tables ----------------------------------------------------------------

class Tables : public UnitTest<0x360000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
  static harness::Setup marked(std::function<void(EeContext&)> init, Spans writes) {
    return {.init = from_marked(kSp, kGp, std::move(init)),
            .memory = {{ram(ds::kDescriptors), 0x78}, {ram(kCached), 4}},
            .writes = std::move(writes)};
  }
};

TEST_F(Tables, InvalidatingForSlot0OnlyWhenItIsStreamed) {
  for (const u16 flag : {u16{0}, u16{1}, u16{0x8000}}) {
    SCOPED_TRACE(flag);
    const harness::Outcome o = harness::checked_run(kForSlot0, marked(
                                                                   [=](EeContext&) {
                                                                     wr16(ds::state(0) + ds::kStateFlag, flag);
                                                                     wr32(kCached, 2);
                                                                   },
                                                                   {{kCached, 4}}));
    EXPECT_EQ(rd32(kCached), flag ? 5u : 2u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 5u);
    EXPECT_EQ(o.cycles, flag ? 7u : 6u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, gp, sp, ra}));
  }
}

TEST_F(Tables, InvalidatingStoresFiveInTheReturnsSlot) {
  const harness::Outcome o =
      harness::checked_run(kInvalidate, marked([](EeContext&) { wr32(kCached, 2); }, {{kCached, 4}}));
  EXPECT_EQ(rd32(kCached), 5u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 5u);
  EXPECT_EQ(o.cycles, 3u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, gp, sp, ra}));
}

// The second entry is the delay slot's store alone: it stores v0 and runs
// on into the word after it, which has no code.
TEST_F(Tables, TheStoreAloneEntryStoresV0AndMissesAfterIt) {
  const harness::Outcome o = halting_run::run(kStoreAlone, marked(
                                                               [](EeContext& c) {
                                                                 wr32(kCached, 2);
                                                                 c.gpr[v0].lo = 0x1234;
                                                               },
                                                               {{kCached, 4}}),
                                              "missing code at 0x00362324 (ra 0x00001000)");
  EXPECT_EQ(rd32(kCached), 0x1234u);
  EXPECT_EQ(o.ctx.pc, 0x362325u);
}

TEST_F(Tables, ClearingTheTablesLeavesSourcesTagIdsAndTheirTails) {
  const harness::Outcome o = harness::checked_run(
      kClear, marked(
                  [](EeContext&) {
                    place({.flag = {1, 1, 1, 1, 1}, .size = {9, 8, 7, 6, 5}, .count = {1, 2, 3, 4, 5}});
                    wr32(kCached, 2);
                  },
                  {{ds::kDescriptors, 0x78}, {kCached, 4}}));
  for (u32 i = 0; i < ds::kCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rd16(ds::state(i) + ds::kStateSize), 0u);
    EXPECT_EQ(rd16(ds::state(i) + ds::kStateFlag), 0u);
    EXPECT_EQ(rd32(ds::state(i) + ds::kStateSource), 0x5000u + i);
    EXPECT_EQ(rd16(ds::descriptor(i) + ds::kDescQwc), 0u);
    EXPECT_EQ(rd32(ds::descriptor(i) + ds::kDescAddr), 0u);
    EXPECT_EQ(rd16(ds::descriptor(i) + ds::kDescId), 0x7ABCu);
    EXPECT_EQ(rd64(ds::descriptor(i) + ds::kDescMore), 0xD5D5D5D500000000ull | i);
  }
  EXPECT_EQ(rd32(kCached), 5u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 5u);
  EXPECT_EQ(o.ctx.gpr[a0].lo, sx(0xFFFFFFFF));
  // 6 of set-up, 10 a slot, the jump, then invalidate_slot_cache's 3.
  EXPECT_EQ(o.cycles, 6u + 50u + 2u + 3u);
  // Slot 4's fields first, slot 0's last.
  EXPECT_EQ(o.stores.front().addr, ds::state(4) + ds::kStateSize);
  EXPECT_EQ(o.stores[o.stores.size() - 2].addr, ds::descriptor(0) + ds::kDescAddr);
}

TEST_F(Tables, AppendingCopiesAndAlignsTheCursorTo128) {
  constexpr u32 kCursor = 0x100000, kFrom = 0x101000, kTo = 0x102000;
  const struct {
    u32 start, count, end;
  } cases[] = {
      {kTo, 0, kTo}, {kTo + 0x10, 0, kTo + 0x80}, {kTo + 0x70, 1, kTo + 0x80}, {kTo, 3, kTo + 0x80},
      {kTo, 8, kTo + 0x80}, {kTo + 0x10, 8, kTo + 0x100}, {kTo, 21, kTo + 0x180},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.start << " " << k.count);
    const harness::Outcome o = harness::checked_run(
        kAppend, marked(
                     [&](EeContext& c) {
                       std::memset(ram(kTo), 0xEE, 0x200);
                       for (u32 i = 0; i < 0x80; ++i) wr32(kFrom + 4 * i, 0xA0000000u + i);
                       wr32(kCursor, k.start);
                       c.gpr[a0].lo = kCursor;
                       c.gpr[a1].lo = kFrom;
                       c.gpr[a2].lo = k.count;
                     },
                     {{kCursor, 4}, {kTo, 0x200}}));
    EXPECT_EQ(rd32(kCursor), k.end);
    for (u32 i = 0; i < 4 * k.count; ++i) EXPECT_EQ(rd32(k.start + 4 * i), 0xA0000000u + i) << i;
    EXPECT_EQ(rd32(k.start + 16 * k.count), 0xEEEEEEEEu) << "nothing past the copy";
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(0xFFFFFF80));
    EXPECT_EQ(o.ctx.gpr[a1].lo, kFrom + 16 * k.count);
    EXPECT_EQ(o.cycles, 7u + 7u * k.count);
  }
}

// ---- build_image_upload_chain ------------------------------------------------------------

constexpr u32 kChunks = 0x180000, kSegments = 0x1A0000, kChainCursor = 0x1C0000, kDataCursor = 0x1C0004,
              kCopies = 0x1C1000;

// A chunk list: each chunk's first register value with a block field, q
// quadwords of data, the last one flagged.
struct Chunk {
  u32 block, q;
};

std::vector<u32> place_chunks(const std::vector<Chunk>& list) {
  std::vector<u32> starts;
  u32 p = kChunks;
  for (std::size_t n = 0; n < list.size(); ++n) {
    starts.push_back(p);
    for (u32 w = 0; w < 4; ++w) wr32(p + 4 * w, 0xBAD00000u + w);  // never read
    // BITBLTBUF-like: source fields low, DBP at 32.., DBW and DPSM above.
    wr64(p + 0x10, 0xABCD0000'00001234ull | (u64{list[n].block} << 32) | (u64{0x2A} << 48) | (u64{0x13} << 56));
    wr64(p + 0x18, 0x50);
    for (u32 d = 0; d < 6; ++d) wr64(p + 0x20 + 8 * d, 0x1111000000000000ull * (n + 1) + d);
    wr32(p + ds::chunk::kCountWord, list[n].q | (n + 1 == list.size() ? ds::chunk::kLast : 0) | 0xFFFF0000u);
    for (u32 q = 0; q < list[n].q; ++q)
      for (u32 w = 0; w < 4; ++w) wr32(p + ds::chunk::kData + 16 * q + 4 * w, pattern(q, w) ^ (n << 20));
    p += ds::chunk::kData + 16 * list[n].q;
  }
  return starts;
}

TEST_F(Tables, UploadChainsSegmentByChunk) {
  const struct {
    const char* what;
    std::vector<Chunk> chunks;
    u32 target;
    bool copy;
    u64 result;
  } cases[] = {
      {"one last chunk", {{0x100, 4}}, 0x2300, false, 0x2301},
      {"ending on a block boundary", {{0x100, 16}}, 0x2300, false, 0x2301},
      {"one quadword past it", {{0x100, 17}}, 0x2300, false, 0x2302},
      {"a chunk with no data", {{0x100, 0}}, 0x2300, false, 0x2300},
      // The block field wraps within its 14 bits; the result is worked out
      // from the unmasked sum: 0x12 - 0x4000 blocks and 3 quadwords.
      {"relocated down, block field only", {{0x3FFF, 2}, {0x0001, 3}}, 0x10, true, 0xFFC013},
      {"three chunks copied", {{0x200, 5}, {0x210, 0}, {0x220, 9}}, 0x2400, true, 0x2421},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    std::vector<u32> where;
    // The run's set-up, for the three modes and the split of the charges.
    const harness::Setup st = marked(
        [&](EeContext& c) {
          std::memset(ram(kChunks), 0, 0x40000);
          std::memset(ram(kSegments), 0xEE, 0x400);
          std::memset(ram(kCopies), 0xEE, 0x800);
          where = place_chunks(k.chunks);
          wr32(kChainCursor, kSegments);
          wr32(kDataCursor, kCopies);
          c.gpr[a0].lo = kChunks;
          c.gpr[a1].lo = k.target;
          c.gpr[a2].lo = kChainCursor;
          c.gpr[a3].lo = k.copy;
          c.gpr[t0].lo = kDataCursor;
        },
        {{kSegments, 0x400}, {kChainCursor, 8}, {kCopies, 0x800}});
    const harness::Outcome o = harness::checked_run(kBuild, st);
    const i32 shift = static_cast<i32>(k.target) - static_cast<i32>(k.chunks[0].block);
    u32 copy = kCopies;
    for (std::size_t n = 0; n < k.chunks.size(); ++n) {
      SCOPED_TRACE(n);
      const u32 s = kSegments + ds::kSegmentBytes * static_cast<u32>(n), q = k.chunks[n].q, src = where[n];
      EXPECT_EQ(rd16(s), 6u);
      EXPECT_EQ(rd16(s + 2), 0x1000u);
      EXPECT_EQ(rd32(s + 4), 0u);
      EXPECT_EQ(rd32(s + 8), 0x11000000u);
      EXPECT_EQ(rd32(s + 0xC), 0x51000006u);
      EXPECT_EQ(rd64(s + 0x10), 0x1000000000000004ull);
      EXPECT_EQ(rd64(s + 0x18), 0xEull);
      const u64 first = rd64(src + 0x10);
      const u64 block = ((first >> 32) + static_cast<u64>(static_cast<i64>(shift))) & 0x3FFF;
      EXPECT_EQ(rd64(s + 0x20), (first & ~ds::chunk::kBlockField) | block << 32);
      for (u32 d = 1; d < 8; ++d) EXPECT_EQ(rd64(s + 0x20 + 8 * d), rd64(src + 0x10 + 8 * d)) << d;
      EXPECT_EQ(rd64(s + 0x60), 0x0800000000008000ull + q);
      EXPECT_EQ(rd64(s + 0x68), 0u);
      EXPECT_EQ(rd16(s + 0x70), q);
      EXPECT_EQ(rd16(s + 0x72), 0x3000u);
      EXPECT_EQ(rd32(s + 0x78), 0u);
      EXPECT_EQ(rd32(s + 0x7C), 0x51000000u + q);
      const u32 data = src + ds::chunk::kData;
      if (k.copy) {
        EXPECT_EQ(rd32(s + 0x74), copy);
        EXPECT_EQ(std::memcmp(ram(copy), ram(data), 16 * q), 0);
        copy = (copy + 16 * q + 0x7F) & ~0x7Fu;
      } else {
        EXPECT_EQ(rd32(s + 0x74), data);
      }
    }
    const u32 end = kSegments + ds::kSegmentBytes * static_cast<u32>(k.chunks.size());
    EXPECT_EQ(rd32(kChainCursor), end);
    EXPECT_EQ(rd32(end), 0xEEEEEEEEu) << "nothing past the last segment";
    EXPECT_EQ(rd32(kDataCursor), k.copy ? copy : kCopies);
    if (!k.copy) {
      EXPECT_EQ(rd32(kCopies), 0xEEEEEEEEu);
    }
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.result);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {at, v0, v1, a0, a1, a2, a3, t0, t1, gp, sp, ra}));
    // The routine's own: 26 to the loop, 67 a chunk in place (76 copied), 21 to return.
    EXPECT_EQ(harness::own_cycles(kBuild, kBuild, kFamilyEnd, st).own,
              26u + (k.copy ? 76u : 67u) * k.chunks.size() + 21u);
  }
}

// ---- the family's entries -------------------------------------------------------------------

TEST_F(Streaming, EveryEntryStartsAtItsOwnLabel) {
  harness::Setup s{.init =
                       [](EeContext& c) {
                         clear_devices();
                         // The header as spr_area_setup(2, 0x10) leaves it, a copy with 2 to go.
                         ee_store32(0x70000000, 0x70000110);
                         ee_store32(0x70000004, 0x70000110 + kBufferBytes);
                         ee_store16(0x7000000C, kBufferBytes);
                         ee_store8(0x7000000E, 2);
                         ee_store16(kCopyArea, 2);
                         ee_store32(kCopyArea + 4, kChain);
                         place({.flag = {1, 1, 1, 1, 1}, .size = {1, 1, 1, 1, 1}, .count = {2, 2, 2, 2, 2}});
                         ee_store32(kRoom, 0x100000);
                         dmac_write_reg(0x1000D010, kDrain);
                         std::memset(ram(kChunks), 0, 0x100);
                         wr32(kChunks + ds::chunk::kCountWord, ds::chunk::kLast | 1);
                         wr32(kChainCursor, kSegments);
                         wr32(kDataCursor, kCopies);
                         c.gpr[gp].lo = kGp;
                         c.gpr[sp].lo = kSp - 0xB0;
                         // The frames a resumed return finds: ra 0x1000, the cursor's address.
                         wr64(kSp - 0xB0 + 0x30, 0x1000);
                         wr64(kSp - 0xB0 + 0xA0, 0x1000);
                         wr32(kSp - 0xB0, kChainCursor);
                         c.gpr[t1].lo = kChunks;
                         c.gpr[t0].lo = kDataCursor;
                         c.gpr[s6].lo = kDataCursor;
                         c.gpr[s0].lo = kSegments;
                         c.gpr[s1].lo = kCopyArea;
                         c.gpr[v0].lo = kCopyArea;
                         c.gpr[s2].lo = kCapacity;
                         // Each routine's arguments (the clearing loop's count and tables).
                         const u32 at_entry = harness::sweep_address();
                         const bool clearing = at_entry >= kClear && at_entry < kAppend;
                         const bool appending = at_entry >= kAppend && at_entry < kBuild;
                         c.gpr[a0].lo = at_entry >= kBuild ? kChunks : appending ? kDataCursor : clearing ? 4 : 2;
                         c.gpr[a1].lo = clearing ? ds::kDescriptors : appending ? kChunks : 0x2300;
                         c.gpr[a2].lo = clearing ? ds::kStates : appending ? 1 : kChainCursor;
                         c.gpr[v1].lo = kCopies;
                         c.gpr[s4].lo = 1;  // a resumed chunk is the last
                       },
                   .max_dispatches = 2000,
                   .writes = stream_writes() + Spans{{ds::kDescriptors, 0x78},
                                                     {kSegments, 0x400},
                                                     {kChainCursor, 8},
                                                     {kCopies, 0x800},
                                                     {kChunks, 0x100},
                                                     {0x100000, 0x10}},
                   .frame = 0xB0};
  testsupport::StderrCapture quiet;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(harness::entries_in<L>({{kStream, kFamilyEnd}}), s)));
}

}  // namespace
