// The GS image block chains of unit 0x354000 (with the harness probes):
// relocation, reference tags, the upload and the span; units 0x35C000,
// 0x400000 and 0x404000 are scripted stand-ins that log every argument, every
// other unit a recording stub. The chains are fixtures; the packet at
// 0x455E30 is game data and only its address is passed on.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/common/rpc_stub.h"
#include "tests/generated/common/unit_00354000.h"
#include "tests/generated/common/unit_test.h"

U10_RPC_STUB_UNIT()
RPC_STUB_SCRIPTED_UNIT(0035c000)
RPC_STUB_SCRIPTED_UNIT(00404000)

namespace {

using namespace unit_test;
namespace rs = rpc_stub;
using Chains = u12_unit::StandIns;
using L = kit::UnitInfo<0x354000>;

constexpr u32 kRefs = 0x354120, kUpload = 0x354290, kNow = 0x3542E8, kSpan = 0x354368;
constexpr u32 kAddRef = 0x404598, kChain = 0x1000000, kRecord = 0x1B0000, kBuffer = 0x1B0100;
constexpr u32 kSp = 0x1F0000;
constexpr u64 kNoise = 0xA5A5C000'5A5A5A5Aull;  // every bit of +0x10 but the base

struct Block {
  u32 base;  // may exceed 14 bits: only bits 0-13 are stored
  u32 n;
};

// Where the blocks lie, one after another from `at`.
std::vector<u32> chain_addresses(const std::vector<Block>& blocks, u32 at = kChain) {
  std::vector<u32> addrs;
  for (const Block& b : blocks) {
    addrs.push_back(at);
    at += 0x60 + 16 * b.n;
  }
  return addrs;
}

// Writes the blocks there; the last one carries bit 15. Noise sits in every
// other bit of +0x10 and above bit 15 of +0x50.
void place_chain(const std::vector<Block>& blocks) {
  const std::vector<u32> addrs = chain_addresses(blocks);
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    wr64(addrs[i] + 0x10, (kNoise & ~(u64{0x3FFF} << 32)) | (u64{blocks[i].base & 0x3FFF} << 32));
    wr32(addrs[i] + 0x50, blocks[i].n | (i + 1 == blocks.size() ? 0x8000u : 0u) | 0x12340000u);
  }
}

u32 stored_base(u32 block) { return static_cast<u32>(rd64(block + 0x10) >> 32) & 0x3FFF; }

harness::Setup setup(std::function<void(EeContext&)> more, Spans writes = {}) {
  return u12_unit::logged_run(kSp, std::move(more), std::move(writes));
}

Spans chain_words(const std::vector<u32>& blocks) {
  Spans w;
  for (u32 b : blocks) w.push_back({b + 0x10, 8});
  return w;
}

// A run over a fresh copy of the chain: a0, the chain in a1, a2 the base.
harness::Setup chain_run(const std::vector<Block>& blocks, u32 first, u64 base) {
  return setup(
      [blocks, first, base](EeContext& c) {
        place_chain(blocks);
        c.gpr[a0].lo = first;
        c.gpr[a1].lo = kChain;
        c.gpr[a2].lo = base;
      },
      chain_words(chain_addresses(blocks)));
}

// The reference calls in the stand-ins' log: (start, quadwords, t0).
struct Ref {
  u32 start, count;
};
std::vector<Ref> refs_logged() {
  std::vector<Ref> r;
  for (const rs::Call& k : rs::calls_to(kAddRef)) {
    EXPECT_EQ(k.arg[0], kRecord);
    EXPECT_EQ(k.arg[3], 0x10000000u) << "FLUSHE";
    EXPECT_EQ(k.arg[5], 0u);
    if (k.arg[1] != 0x455E30) {
      EXPECT_EQ(k.arg[4], 0x51000000u | static_cast<u32>(k.arg[2])) << "DIRECTHL of the count";
      r.push_back({static_cast<u32>(k.arg[1]), static_cast<u32>(k.arg[2])});
    }
  }
  return r;
}

// ---- image_chain_block_span ---------------------------------------------------------------

TEST_F(Chains, SpanCountsFromTheFirstBaseToTheLastImagesEnd) {
  const struct {
    const char* what;
    std::vector<Block> blocks;
    u32 want;
  } cases[] = {
      {"n = 0", {{0x200, 0}}, 0},
      {"n = 16", {{0x200, 16}}, 1},
      {"n = 17", {{0x200, 17}}, 2},
      {"three", {{0x100, 4}, {0x120, 40}, {0x140, 17}}, 0x42},
      // Only the last image's size counts, wherever the others end.
      {"a big first image", {{0x100, 0x7FFF}, {0x101, 1}}, 2},
      // The last base below the first wraps in 32 bits.
      {"last below first", {{0x100, 0}, {0x0F0, 16}}, static_cast<u32>((0xFFFFFFF0u << 8) + 0x100) >> 8},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const auto blocks = k.blocks;
    const harness::Outcome o = harness::checked_run(kSpan, setup([blocks](EeContext& c) {
                                                      place_chain(blocks);
                                                      c.gpr[a0].lo = kChain;
                                                    }));
    EXPECT_EQ(o.ctx.gpr[v0].lo, u64{k.want});
    EXPECT_EQ(o.ctx.gpr[v1].lo, (16u * blocks.back().n) & 0xF0u);
    EXPECT_EQ(o.cycles, 20u + 12u * blocks.size());
    EXPECT_TRUE(o.calls.empty());
  }
  const harness::Outcome null = harness::checked_run(kSpan, setup([](EeContext& c) { c.gpr[a0].lo = 0; }));
  EXPECT_EQ(null.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(null.cycles, 4u);
}

// ---- append_image_chain_refs --------------------------------------------------------------

TEST_F(Chains, RefsRelocateEveryBlockAndReturnTheNextFreeBlock) {
  const struct {
    const char* what;
    std::vector<Block> blocks;
    u32 to;
    std::vector<u32> bases;  // as stored
    u32 want;
  } cases[] = {
      {"n = 0 in place", {{0x200, 0}}, 0x200, {0x200}, 0x200},
      {"n = 16 in place", {{0x200, 16}}, 0x200, {0x200}, 0x201},
      {"n = 17 in place", {{0x200, 17}}, 0x200, {0x200}, 0x202},
      {"three moved", {{0x100, 4}, {0x120, 40}, {0x140, 17}}, 0x300, {0x300, 0x320, 0x340}, 0x342},
      // Stored modulo 0x4000; the result from the full value.
      {"past the top", {{0x100, 0}, {0x3FF0, 32}}, 0x200, {0x200, 0x00F0}, 0x40F0 + 2},
      // a2's low word zero-extended (bit 31 set); the result's word has its top
      // bit and is shifted down logically.
      {"to 0x80800200", {{0x200, 16}}, 0x80800200u, {0x200}, 0x800201},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const auto blocks = k.blocks;
    const u32 to = k.to;
    // The low 32 bits of a2 count.
    const harness::Outcome o = harness::checked_run(kRefs, chain_run(blocks, kRecord, u64{to} | 0xFFFFFFFF00000000ull));
    const std::vector<u32> addrs = chain_addresses(blocks);
    for (std::size_t i = 0; i < addrs.size(); ++i) {
      EXPECT_EQ(stored_base(addrs[i]), k.bases[i]) << "block " << i;
      EXPECT_EQ(rd64(addrs[i] + 0x10) & ~(u64{0x3FFF} << 32), kNoise & ~(u64{0x3FFF} << 32)) << "block " << i;
    }
    EXPECT_EQ(o.ctx.gpr[v0].lo, u64{k.want});
    EXPECT_EQ(o.ctx.gpr[v1].lo, (16u * blocks.back().n) & 0xFFu);
    EXPECT_EQ(rd64(kSp - 0xB0), u64{to} - (blocks[0].base & 0x3FFF)) << "the offset in the frame, 64 bits";
    // One reference over the whole chain.
    u32 total = 0;
    for (const Block& b : blocks) total += 6 + b.n;
    const std::vector<Ref> refs = refs_logged();
    ASSERT_EQ(refs.size(), 1u);
    EXPECT_EQ(refs[0].start, kChain);
    EXPECT_EQ(refs[0].count, total);
    // The frame, a pass for each block, the last reference and the result.
    EXPECT_EQ(o.cycles, 24u + 27u * blocks.size() + 26u);
  }
}

// Running totals of 6 + n that reach 0x10000 split the references at block
// boundaries.
TEST_F(Chains, RefsSplitBeforeTheBlockThatReaches0x10000) {
  const std::vector<Block> blocks = {{0x100, 0x7000}, {0x200, 0x7000}, {0x300, 0x7000},
                                     {0x400, 0x7000}, {0x500, 0x7FF9}, {0x600, 0}};
  const std::vector<u32> addrs = chain_addresses(blocks);
  const harness::Outcome o = harness::checked_run(kRefs, chain_run(blocks, kRecord, 0x100));
  const std::vector<Ref> refs = refs_logged();
  // 0x7006 + 0x7006 = 0xE00C; the third block would make 0x15012: cut before
  // it; the same for the third and fourth; 0x7FFF + 6 for the last two.
  ASSERT_EQ(refs.size(), 3u);
  EXPECT_EQ(refs[0].start, addrs[0]);
  EXPECT_EQ(refs[0].count, 0xE00Cu);
  EXPECT_EQ(refs[1].start, addrs[2]);
  EXPECT_EQ(refs[1].count, 0xE00Cu);
  EXPECT_EQ(refs[2].start, addrs[4]);
  EXPECT_EQ(refs[2].count, 0x8005u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0x600u);
  EXPECT_EQ(o.cycles, 24u + 27u * 6 + 14u * 2 + 26u);
}

// ---- append_image_chain_upload and upload_image_chain_now ------------------------------------

TEST_F(Chains, UploadAppendsTheFixedPacketAndReturnsTheRefsResult) {
  const std::vector<Block> blocks = {{0x100, 16}, {0x120, 17}};
  const harness::Setup s = chain_run(blocks, kRecord, 0x300);
  const harness::Outcome o = harness::checked_run(kUpload, s);
  const auto log = rs::calls_to(kAddRef);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_TRUE(rs::called(log[1], kAddRef, {kRecord, 0x455E30, 2, 0x10000000, 0x50000002, 0}));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0x322u);
  EXPECT_EQ(harness::own_cycles(kUpload, kUpload, 0x3542E8, s).own, 6u + 10u + 6u);
}

TEST_F(Chains, NowBuildsTheChainWaitsOnChannelTwoAndStartsIt) {
  const std::vector<Block> blocks = {{0x100, 16}};
  const harness::Setup s = chain_run(blocks, kBuffer, 0x80);
  const harness::Outcome o = harness::checked_run(kNow, s);
  const u32 record = kSp - 0x50;
  const std::vector<u32> want = {0x404508, 0x404598, 0x404598, 0x404518, 0x343278, 0x400460, 0x35E6B8};
  EXPECT_EQ(u12_unit::targets(o.calls), want);
  ASSERT_EQ(o.calls.size(), want.size());
  EXPECT_EQ(o.calls[0].a[0], record);
  EXPECT_EQ(o.calls[0].a[1], kBuffer);
  EXPECT_EQ(o.calls[1].a[0], record) << "the references go into the record on the stack";
  EXPECT_EQ(o.calls[3].a[0], record);
  EXPECT_EQ(o.calls[4].a[0], 0x1000A000u) << "D2_CHCR";
  EXPECT_EQ(o.calls[5].a[0], 0u) << "FlushCache mode 0";
  EXPECT_EQ(o.calls[6].a[0], kBuffer);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0x81u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(harness::own_cycles(kNow, kNow, 0x354368, s).own, 11u + 4u + 3u + 3u + 2u + 2u + 7u);
}

// ---- the entry sweep -----------------------------------------------------------------------

TEST_F(Chains, TheEntrySweepEndsFromEveryEntry) {
  const std::vector<u32> mine = harness::entries_in<L>({{kRefs, 0x3543F0}});
  EXPECT_EQ(mine.size() - 1, 16u);
  const std::vector<u32> addrs = chain_addresses({{0x100, 4}, {0x120, 0}});
  const harness::Setup s{.init = from_marked(kSp, u12_unit::kGp,
                                             [](EeContext& c) {
                                               rs::reset();
                                               place_chain({{0x100, 4}, {0x120, 0}});
                                               for (u32 r : {a0, a1, s0, s1, s4, a3}) c.gpr[r].lo = kChain;
                                               c.gpr[s7].lo = kRecord;
                                               c.gpr[s3].lo = 1;
                                               c.gpr[fp].lo = u64{0x3FFF} << 32;
                                               for (u32 off = 0; off < 0xB0; off += 16) wr64(kSp + off, 0x1000);
                                               wr64(kSp, 0);  // the relocation offset
                                             }),
                         .max_dispatches = 1000,
                         .writes = chain_words(addrs),
                         .frame = 0xB0};
  testsupport::StderrCapture quiet;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
