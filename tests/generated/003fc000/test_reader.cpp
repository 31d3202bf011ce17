// The memory bit reader of unit 0x3FC000 (compiled here with the harness
// probes) against a plain MSB-first reader on the host, over seeded bytes in
// a ring. Every call runs in the three modes of the harness.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x3FC000>;

constexpr u32 kInit = 0x3FF728, kPeek = 0x3FF760, kSkip = 0x3FF780, kGet = 0x3FF808, kGetBit = 0x3FF858,
              kSkipBytes = 0x3FF8A0, kByteAddress = 0x3FF8F8;
constexpr u32 kReader = 0x100000, kSp = 0x1F0000;
constexpr u32 kRingBase = 0x01000000, kRingSize = 0x1000;
// Every routine of the reader stores only into the caller's record.
constexpr u32 kRecordBytes = 0x2C;

// The reader record between calls: what a run starts from.
std::vector<u8> g_record(0x30);
u64 g_cycles = 0;  // charged by the last call

std::vector<harness::Region> regions() {
  return {{ram(kReader), 0x30}, {ram(kSp - 0x100), 0x100}, {ram(kRingBase), kRingSize}};
}
std::vector<harness::Span> writes() { return {{kReader, kRecordBytes}}; }

// Runs one routine on the current record with a0 = the reader, a1 (and a2,
// a3 for the set-up); keeps the record it leaves.
u64 call(u32 routine, u64 x = 0, u64 y = 0, u64 z = 0) {
  harness::Setup s{[&](EeContext& c) {
                     std::memcpy(ram(kReader), g_record.data(), g_record.size());
                     c.gpr[sp].lo = kSp;
                     c.gpr[a0].lo = kReader;
                     c.gpr[a1].lo = x;
                     c.gpr[a2].lo = y;
                     c.gpr[a3].lo = z;
                   },
                   regions(), 100000, writes()};
  const harness::Outcome o = harness::checked_run(routine, s);
  std::memcpy(g_record.data(), ram(kReader), g_record.size());
  g_cycles = o.cycles;
  return o.ctx.gpr[v0].lo;
}

// Reads the bits of a ring as one stream from `start`, MSB first.
struct HostReader {
  std::vector<u8> ring;
  u32 base, start;
  u64 pos = 0;       // next bit to read
  u64 consumed = 0;  // the count the guest keeps
  u32 addr(u64 byte) const { return base + static_cast<u32>((start - base + byte) % ring.size()); }
  u32 bit(u64 at) const { return (ring[addr(at >> 3) - base] >> (7 - (at & 7))) & 1u; }
  u64 peek(u32 n) const {
    u64 v = 0;
    for (u32 i = 0; i < n; ++i) v = (v << 1) | bit(pos + i);
    return sx(static_cast<u32>(v));
  }
  void skip(u32 n) { pos += n, consumed += n; }
  void skip_bytes(u32 n) {
    consumed += 8ull * n;
    pos = consumed & ~7ull;
  }
};

class Reader : public UnitTest<0x3FC000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
    std::memset(ram(kReader), 0, 0x30);
    std::fill(g_record.begin(), g_record.end(), u8{0xA5});
  }
  // Seeded bytes in the ring, and the host's view of them.
  HostReader fill(u32 seed, u32 start) {
    std::mt19937 rng(seed);
    HostReader h{std::vector<u8>(kRingSize), kRingBase, start};
    for (u8& b : h.ring) b = static_cast<u8>(rng());
    std::memcpy(ram(kRingBase), h.ring.data(), kRingSize);
    return h;
  }
  static u32 valid() { return rd32_of(0x10); }
  static u32 next_byte() { return rd32_of(0x0C); }
  static u64 consumed() { return rd64_of(0x18); }
  static u32 rd32_of(u32 off) {
    u32 v;
    std::memcpy(&v, g_record.data() + off, 4);
    return v;
  }
  static u64 rd64_of(u32 off) {
    u64 v;
    std::memcpy(&v, g_record.data() + off, 8);
    return v;
  }
  // The buffer holds the valid bits left-aligned with zeros below them.
  static void expect_invariant(const HostReader& h) {
    const u32 n = valid();
    ASSERT_GE(n, 57u);
    ASSERT_LE(n, 64u);
    const u64 buf = rd64_of(0);
    u64 want = 0;
    for (u32 i = 0; i < n; ++i) want |= u64{h.bit(h.pos + i)} << (63 - i);
    EXPECT_EQ(buf, want);
    EXPECT_EQ(consumed(), h.consumed);
  }
};

TEST_F(Reader, SetUpFillsTheBufferWithTheFirstEightBytes) {
  HostReader h = fill(1, kRingBase + 0x40);
  call(kInit, h.start, kRingBase, kRingSize);
  EXPECT_EQ(valid(), 64u);
  EXPECT_EQ(next_byte(), h.start + 8);
  EXPECT_EQ(rd32_of(0x08), h.start);
  EXPECT_EQ(rd32_of(0x20), kRingBase);
  EXPECT_EQ(rd32_of(0x24), kRingBase + kRingSize);
  EXPECT_EQ(rd32_of(0x28), kRingSize);
  EXPECT_EQ(consumed(), 0u);
  u64 first8 = 0;
  for (int i = 0; i < 8; ++i) first8 = (first8 << 8) | h.ring[0x40 + i];
  EXPECT_EQ(rd64_of(0), first8);
}

TEST_F(Reader, ThirtyTwoBitsAreToppedUpAndComeBackSignExtended) {
  HostReader h = fill(2, kRingBase + 0x100);
  h.ring[0x100] = 0x9A;  // a first bit of 1
  ram(kRingBase)[0x100] = 0x9A;
  call(kInit, h.start, kRingBase, kRingSize);
  const u64 v = call(kGet, 32);
  EXPECT_EQ(v, h.peek(32));
  EXPECT_EQ(v >> 32, 0xFFFFFFFFu);  // 0x9A...... is above 0x7FFFFFFF
  EXPECT_EQ(valid(), 64u);
  EXPECT_EQ(next_byte(), h.start + 12);
  EXPECT_EQ(consumed(), 32u);
}

TEST_F(Reader, SkippingBytesMovesFromTheConsumedCount) {
  HostReader h = fill(3, kRingBase + 0x200);
  call(kInit, h.start, kRingBase, kRingSize);
  call(kSkip, 12);
  call(kSkipBytes, 2);
  EXPECT_EQ(consumed(), 28u);
  // The next read starts at the byte holding bit 28: start + 3.
  EXPECT_EQ(next_byte(), h.start + 3 + 8);
  h.skip(12);
  h.skip_bytes(2);
  EXPECT_EQ(call(kPeek, 16), h.peek(16));
  expect_invariant(h);
}

TEST_F(Reader, TheNextByteWrapsAtTheRingEndWhileTheCountGoesOn) {
  const u32 start = kRingBase + kRingSize - 5;
  HostReader h = fill(4, start);
  call(kInit, start, kRingBase, kRingSize);
  EXPECT_EQ(next_byte(), kRingBase + 3);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(call(kGet, 48), h.peek(48));
    h.skip(48);
    expect_invariant(h);
  }
  EXPECT_EQ(consumed(), 192u);
  EXPECT_EQ(next_byte(), kRingBase + 3 + 24);
  // Byte addresses of bit offsets before and past the end.
  EXPECT_EQ(call(kByteAddress, 8 * 4 + 7), start + 4);
  EXPECT_EQ(call(kByteAddress, 8 * 5), kRingBase);
  EXPECT_EQ(call(kByteAddress, 8 * 9 + 3), kRingBase + 4);
  // skip_bytes folds the address back into the ring once.
  call(kSkipBytes, 10);
  h.skip_bytes(10);
  EXPECT_EQ(call(kPeek, 56) & 0xFFFFFFFFu, h.peek(56) & 0xFFFFFFFFu);
  expect_invariant(h);
}

TEST_F(Reader, AReaderOverLinearMemoryNeverWraps) {
  // The demultiplexer's linear form: base 0 and size -1.
  HostReader h = fill(5, kRingBase + 0x10);
  call(kInit, h.start, 0, 0xFFFFFFFFu);
  EXPECT_EQ(rd32_of(0x24), 0xFFFFFFFFu);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(call(kGet, 40), h.peek(40));
    h.skip(40);
  }
  expect_invariant(h);
  EXPECT_EQ(call(kByteAddress, 800), h.start + 100);
}

// The bit offset is signed: one before the start names a byte before it
// (shifted arithmetically), still inside the ring, so not wrapped.
TEST_F(Reader, ANegativeBitOffsetNamesAByteBeforeTheStart) {
  const u32 start = kRingBase + 0x40;
  fill(6, start);
  call(kInit, start, kRingBase, kRingSize);
  const struct {
    u32 offset, want;
  } cases[] = {{0xFFFFFFFFu, start - 1}, {0xFFFFFFF8u, start - 1}, {0xFFFFFFF7u, start - 2},
               {0xFFFFFE00u, start - 0x40}, {7, start}, {8, start + 1}};
  for (const auto& k : cases) {
    EXPECT_EQ(call(kByteAddress, sx(k.offset)), k.want) << std::hex << k.offset;
    EXPECT_EQ(g_cycles, 9u);
  }
}

// Mixed calls from a seed against the host reader, starting near the ring's
// end so that the stream crosses it.
TEST_F(Reader, MixedCallsAgreeWithTheHostReader) {
  for (u32 seed : {11u, 12u, 13u}) {
    SCOPED_TRACE(seed);
    const u32 start = kRingBase + kRingSize - 0x60 + seed;
    HostReader h = fill(seed, start);
    call(kInit, start, kRingBase, kRingSize);
    std::mt19937 rng(seed * 7);
    for (int step = 0; step < 60; ++step) {
      const u32 op = rng() % 6;
      if (op == 0) {
        const u32 n = 1 + rng() % 56;
        EXPECT_EQ(call(kPeek, n), h.peek(n)) << "peek " << n;
      } else if (op == 1) {
        const u32 n = 1 + rng() % 56;
        EXPECT_EQ(call(kGet, n), h.peek(n)) << "get " << n;
        h.skip(n);
      } else if (op == 2) {
        EXPECT_EQ(call(kGetBit), h.peek(1));
        h.skip(1);
      } else if (op == 3) {
        const u32 n = rng() % 57;
        call(kSkip, n);
        h.skip(n);
      } else if (op == 4) {
        const u32 n = rng() % 9;
        call(kSkipBytes, n);
        h.skip_bytes(n);
      } else {
        const u32 off = rng() % 4000;
        EXPECT_EQ(call(kByteAddress, off), h.addr(off >> 3)) << "byte_address " << off;
      }
      expect_invariant(h);
      if (HasFailure()) return;
    }
  }
}

// The descriptions state no charges: these follow from the placed layout of
// the unit (one cycle a word, delay slots included). skip costs 19 and 14 for
// each byte its refill loads; get adds 19 around peek and skip, get_bit 17.
TEST_F(Reader, EachCallChargesTheWordsItRuns) {
  fill(6, kRingBase + 0x80);
  const struct {
    const char* what;
    u32 routine;
    u64 x, y, z;
    u64 cycles;
  } steps[] = {
      {"init: 12, then a refill of eight bytes", kInit, kRingBase + 0x80, kRingBase, kRingSize, 12 + 19 + 8 * 14},
      {"get 32: four bytes refilled", kGet, 32, 0, 0, 6 + 19 + 19 + 4 * 14},
      {"peek", kPeek, 20, 0, 0, 6},
      {"get_bit: 63 valid bits, no refill", kGetBit, 0, 0, 0, 6 + 17 + 19},
      {"skip 12: 51 valid bits, one byte", kSkip, 12, 0, 0, 19 + 14},
      {"get 8: one byte", kGet, 8, 0, 0, 6 + 19 + 19 + 14},
      {"skip_bytes: 20, then a refill of eight bytes", kSkipBytes, 2, 0, 0, 20 + 19 + 8 * 14},
      {"byte_address", kByteAddress, 100, 0, 0, 9},
  };
  for (const auto& st : steps) {
    call(st.routine, st.x, st.y, st.z);
    EXPECT_EQ(g_cycles, st.cycles) << st.what;
  }
}

// ---- the entry sweep ----------------------------------------------------------

TEST_F(Reader, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  const std::vector<u32> mine = harness::entries_in<L>({{kInit, 0x3FF928}});
  EXPECT_EQ(mine.size() - 1, 12u);
  fill(9, kRingBase);
  harness::Setup s{[](EeContext& c) {
                     std::memset(ram(kReader), 0, 0x30);
                     wr32(kReader + 0x08, kRingBase);
                     wr32(kReader + 0x0C, kRingBase);
                     wr32(kReader + 0x20, kRingBase);
                     wr32(kReader + 0x24, kRingBase + kRingSize);
                     wr32(kReader + 0x28, kRingSize);
                     c.gpr[sp].lo = kSp;
                     c.gpr[a0].lo = kReader;
                     c.gpr[a1].lo = 8;
                     c.gpr[a2].lo = kRingBase;
                     c.gpr[a3].lo = kRingSize;
                     c.gpr[16].lo = kReader;  // s0 as get and get_bit keep it
                     c.gpr[17].lo = 8;
                     // The refill loop's registers as skip sets them up.
                     for (u32 r : {9u, 12u, 14u}) c.gpr[r].lo = kRingBase + (r == 12 ? kRingSize : 0);
                     c.gpr[15].lo = 56;
                   },
                   regions(), 2000, writes()};
  const auto failures = harness::sweep_entries<L>(mine, s);
  EXPECT_TRUE(harness::no_failures(failures));
}

}  // namespace
