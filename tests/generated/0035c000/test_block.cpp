// The 0x480-byte block of unit 0x35C000 (with the harness probes): packed
// from the four game areas behind its check byte and chained scramble,
// unpacked back into them, and the byte-range compare. mem_copy_bytes runs
// as written; 0x400460 (the cache write-back) is a recording stub. The
// scramble is checked against a host model of the chain.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "generated/units/0035c000/u_0035c000_block.h"
#include "tests/generated/common/dialog_run.h"

namespace {

using namespace unit_test;
using u13_tables::kSp;
using L = kit::UnitInfo<0x35C000>;

constexpr u32 kPack = 0x35EBA0, kUnpack = 0x35EC98, kDiffers = 0x35F148, kFlush = 0x400460;
constexpr u32 kBlock = 0x5F7300, kBlockBytes = 0x480;

struct Area {
  u32 addr, offset, size;
};
constexpr std::array<Area, 4> kAreas{{{0x439C60, 0x001, 0x68},
                                      {0x440D58, 0x069, 0xC8},
                                      {0x415D60, 0x131, 0x116},
                                      {0x46BC70, 0x247, 0x206}}};
constexpr u32 kTail = 0x44D;  // summed and scrambled, never restored

using Bytes = std::vector<u8>;

Spans areas_and_block() {
  Spans s{{kBlock, kBlockBytes}};
  for (const Area& a : kAreas) s.push_back({a.addr, a.size});
  return s;
}

Bytes bytes_at(u32 addr, u32 n) { return Bytes(ram(addr), ram(addr) + n); }

// The plain block the areas and tail make, its check byte closing the sum.
Bytes plain_block(const Bytes& tail) {
  Bytes b(kBlockBytes, 0);
  for (const Area& a : kAreas) std::memcpy(&b[a.offset], ram(a.addr), a.size);
  std::memcpy(&b[kTail], tail.data(), tail.size());
  u32 sum = 0;
  for (u32 i = 1; i < kBlockBytes; ++i) sum += b[i];
  b[0] = static_cast<u8>(0u - sum);
  return b;
}

Bytes scrambled(Bytes b) {
  u32 k = b[0];
  for (u32 i = 1; i < kBlockBytes; ++i) {
    k = (b[i] + kBlockScrambleM * k + kBlockScrambleA) & 0xFF;
    b[i] = static_cast<u8>(k);
  }
  return b;
}

harness::Outcome run(u32 routine) {
  // Each mode starts from the same areas and buffer.
  return u13_dialog::run_on(
      routine, areas_and_block(), [](EeContext& c) { c.gpr[a0].lo = kBlock; }, areas_and_block());
}

class Block : public u13_tables::Fixture<0x35C000, 0x400000> {
 protected:
  std::mt19937 rng{0x13135};
  Bytes random(u32 n) {
    Bytes b(n);
    for (u8& x : b) x = static_cast<u8>(rng());
    return b;
  }
  void fill_areas() {
    for (const Area& a : kAreas) {
      const Bytes b = random(a.size);
      std::memcpy(ram(a.addr), b.data(), a.size);
    }
  }
  void scribble_areas() {
    for (const Area& a : kAreas) std::memset(ram(a.addr), 0xA5, a.size);
  }
  Bytes areas() {
    Bytes all;
    for (const Area& a : kAreas) {
      const Bytes b = bytes_at(a.addr, a.size);
      all.insert(all.end(), b.begin(), b.end());
    }
    return all;
  }
  // Packs the areas with `tail` in the buffer's last 51 bytes.
  Bytes pack(const Bytes& tail) {
    std::memcpy(ram(kBlock + kTail), tail.data(), tail.size());
    const Bytes plain = plain_block(tail);
    const harness::Outcome o = run(kPack);
    EXPECT_EQ(bytes_at(kBlock, kBlockBytes), scrambled(plain));
    // The four copies, then the write-back with a0 = 0 as the routine's tail.
    ASSERT_EQ_CALLS(o);
    EXPECT_EQ(o.cycles, 30727u);
    return plain;
  }
  static void ASSERT_EQ_CALLS(const harness::Outcome& o) {
    ASSERT_EQ(o.calls.size(), 1u);
    EXPECT_EQ(o.calls[0].target, kFlush);
    EXPECT_EQ(o.calls[0].a[0], 0u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
};

TEST_F(Block, PackThenUnpackRestoresTheAreasWhateverTheTailHeld) {
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    fill_areas();
    const Bytes want = areas();
    const Bytes plain = pack(random(kBlockBytes - kTail));
    scribble_areas();
    const harness::Outcome o = run(kUnpack);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    EXPECT_EQ(areas(), want);
    EXPECT_EQ(bytes_at(kBlock, kBlockBytes), plain);  // left unscrambled
    EXPECT_EQ(o.cycles, 24966u);
    EXPECT_TRUE(o.calls.empty());
  }
}

TEST_F(Block, ADamagedBlockLeavesTheAreasAlone) {
  // A plain byte hangs on its own scrambled byte and the one before: a change
  // of one scrambled byte moves two plain bytes (the last byte only its own).
  struct Case {
    const char* what;
    u32 offset;
    u8 flip;
  };
  for (const Case& k : {Case{"the last byte", 0x47F, 0x01}, Case{"the check byte", 0x000, 0x80}, Case{"a 0x40 change", 0x123, 0x40},
                        Case{"a middle byte", 0x200, 0x10}}) {
    SCOPED_TRACE(k.what);
    fill_areas();
    const Bytes plain = pack(random(kBlockBytes - kTail));
    ram(kBlock + k.offset)[0] ^= k.flip;
    const Bytes damaged = bytes_at(kBlock, kBlockBytes);
    scribble_areas();
    const Bytes before = areas();
    const harness::Outcome o = run(kUnpack);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(areas(), before);
    EXPECT_EQ(o.cycles, 16130u);
    EXPECT_TRUE(o.calls.empty());
    // What is left is the unscramble of the damaged bytes.
    Bytes unscrambled = damaged;
    for (u32 i = 1; i < kBlockBytes; ++i)
      unscrambled[i] = static_cast<u8>(damaged[i] - kBlockScrambleM * damaged[i - 1] - kBlockScrambleA);
    EXPECT_EQ(bytes_at(kBlock, kBlockBytes), unscrambled);
    if (k.offset == 0x47F) {
      for (u32 i = 0; i < 0x47F; ++i) EXPECT_EQ(unscrambled[i], plain[i]) << i;
      EXPECT_NE(unscrambled[0x47F], plain[0x47F]);
    }
  }
}

TEST_F(Block, PlainBytesSummingToZeroGiveCheckByteZero) {
  for (const Area& a : kAreas) std::memset(ram(a.addr), 0, a.size);
  ram(0x439C60)[5] = 0x30;
  Bytes tail(kBlockBytes - kTail, 0);
  tail[50] = 0xD0;  // 0x30 + 0xD0 = 0x100
  const Bytes want = areas();
  const Bytes plain = pack(tail);
  EXPECT_EQ(*ram(kBlock), 0u);
  EXPECT_EQ(plain[0], 0u);
  // The chain starts from k = 0: the first byte is A.
  EXPECT_EQ(*ram(kBlock + 1), kBlockScrambleA);
  scribble_areas();
  EXPECT_EQ(run(kUnpack).ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(areas(), want);
}

TEST_F(Block, MemDiffers) {
  struct Case {
    const char* what;
    u32 count;
    int differ_at;  // -1: equal ranges
    u64 v0, a3;
    u32 advanced;
    u64 cycles;
  };
  constexpr u32 kA = 0x5F7300, kB = 0x5F7400;
  const Case cases[] = {
      {"count 0 reads nothing", 0, 0, 0, 0, 0, 4},
      {"equal 16-byte heads", 16, -1, 0, 16, 16, 132},
      {"first byte differs", 16, 0, 1, 1, 0, 9},
      {"differs at 3", 16, 3, 1, 4, 3, 33},
      {"differs at the last byte", 16, 15, 1, 16, 15, 129},
      {"a difference past the count", 4, 4, 0, 4, 4, 36},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    for (u32 i = 0; i < 32; ++i) *ram(kA + i) = *ram(kB + i) = static_cast<u8>(0x80 + i);
    if (k.differ_at >= 0) *ram(kB + static_cast<u32>(k.differ_at)) = 0x7F;
    const harness::Outcome o = u13_tables::run_marked(kDiffers, [&k](EeContext& c) {
      c.gpr[a0].lo = kA;
      c.gpr[a1].lo = kB;
      c.gpr[a2].lo = k.count;
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(o.ctx.gpr[a3].lo, k.a3);
    EXPECT_EQ(o.ctx.gpr[a0].lo, kA + k.advanced);
    EXPECT_EQ(o.ctx.gpr[a1].lo, kB + k.advanced);
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_TRUE(o.stores.empty());
  }
  // The count is unsigned: 0x80000000 is a long compare that ends at the first difference.
  *ram(kB + 2) = 0;
  const harness::Outcome o = u13_tables::run_marked(kDiffers, [](EeContext& c) {
    c.gpr[a0].lo = kA;
    c.gpr[a1].lo = kB;
    c.gpr[a2].lo = 0x80000000u;
  });
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(o.ctx.gpr[a3].lo, 3u);
  // So it is as a loaded word holds it, sign-extended; equal bytes of 0x01
  // on the way (a top bit clear in both).
  *ram(kA + 1) = *ram(kB + 1) = 0x01;
  const harness::Outcome w = u13_tables::run_marked(kDiffers, [](EeContext& c) {
    c.gpr[a0].lo = kA;
    c.gpr[a1].lo = kB;
    c.gpr[a2].lo = sx(0x80000000u);
  });
  EXPECT_EQ(w.ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(w.ctx.gpr[a3].lo, 3u);
  EXPECT_EQ(w.ctx.gpr[a0].lo, kA + 2);
}

TEST_F(Block, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  constexpr u32 kSweepBlock = 0x100;
  const std::vector<u32> mine = harness::entries_in<L>({{kPack, 0x35ED68}, {kDiffers, 0x35F180}});
  ASSERT_EQ(mine.size() - 1, 15u);
  harness::Setup s{.init =
                       [](EeContext& c) {
                         c.gpr[sp].lo = kSp;
                         for (const u32 off : {0x10u, 0x20u}) wr64(kSp + off, 0x1000);  // ra in either frame
                         // One value is the block's address at the starts and
                         // the loops' counter inside them.
                         c.gpr[s0].lo = kSweepBlock;
                         c.gpr[s1].lo = kSweepBlock + 1;
                         c.gpr[a0].lo = kSweepBlock;
                         c.gpr[a1].lo = kSweepBlock + 0x100;
                         c.gpr[a2].lo = 8;
                         c.gpr[a3].lo = 0;
                       },
                   .writes = Spans{{kSweepBlock, 2 * kBlockBytes}} + areas_and_block(),
                   .frame = 0x30};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
