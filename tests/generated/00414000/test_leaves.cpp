// The memory leaves of unit 0x414000 with counts and addresses on either
// side of bit 31, held sign-extended as the guest holds them: guest_memchr's
// count tests and guest_memmove's overlap tests are unsigned. Their tables
// of ordinary cases run with unit 0x40C000's tests.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/common/unit_test.h"

namespace {

using namespace unit_test;

constexpr u32 kMemchr = 0x414044, kMemmove = 0x414124;
constexpr u32 kWin = 0x700000, kWinSize = 0x200;
constexpr u32 kSp = 0x1F0000;

// Bytes 0x80 + i * 7, so that every byte has bit 7 set and none repeats
// within 18 bytes.
void fill_window() {
  for (u32 i = 0; i < kWinSize; ++i) *ram(kWin + i) = static_cast<u8>(0x80 + ((i * 7) & 0x7F));
}

harness::Outcome run(u32 start, u64 x, u64 y, u64 n) {
  harness::Setup s;
  s.init = from_marked(kSp, [=](EeContext& c) {
    fill_window();
    c.gpr[a0].lo = x;
    c.gpr[a1].lo = y;
    c.gpr[a2].lo = n;
  });
  s.memory = {{ram(kWin), kWinSize}};
  // The window, by either of its addresses.
  s.writes = {{kWin, kWinSize}, {0x80000000u | kWin, kWinSize}};
  return harness::checked_run(start, s);
}

class Leaves : public UnitTest<0x414000> {};

// A count of 0xFFFFFFFF or 0x80000000 is at least 16: the quadword blocks
// are scanned (and the count stays above 16 after each block), as they are
// for a count of 64 with the byte in the same block.
TEST_F(Leaves, MemchrCountsWithBit31ScanBlocks) {
  for (u32 at : {5u, 21u, 47u}) {
    fill_window();
    const u8 ch = *ram(kWin + at);
    const harness::Outcome small = run(kMemchr, kWin, ch, 64);
    ASSERT_EQ(small.ctx.gpr[v0].lo, kWin + at);
    for (u32 n : {0xFFFFFFFFu, 0x80000000u}) {
      SCOPED_TRACE(testing::Message() << "byte " << at << " count " << std::hex << n);
      const harness::Outcome o = run(kMemchr, kWin, ch | 0x100, sx(n));
      EXPECT_EQ(o.ctx.gpr[v0].lo, kWin + at);
      EXPECT_EQ(o.cycles, small.cycles);
      EXPECT_EQ(o.ctx.gpr[a3].lo, kWin + (at & ~15u));  // the block that holds it
      EXPECT_EQ(o.ctx.gpr[a2].lo, sx(n - 16 * (at / 16) - 1 - (at % 16) - 1));
    }
  }
}

// The same bytes by two addresses, one with bit 31 set: neither address is
// below the other unsigned in the way a signed test would find, so the copy
// runs forwards, byte by byte, and repeats the first 8 bytes over the
// overlap, as a forward copy between plain addresses does.
TEST_F(Leaves, MemmoveAcrossBit31CopiesForwards) {
  struct Case {
    const char* name;
    u32 dst, src;
    u32 plain_dst, plain_src;  // a forward copy through the same tests
  } cases[] = {
      {"source at 0x80700000", kWin + 8, 0x80000000u | kWin, kWin, kWin + 0x100},
      {"destination at 0x80700008", 0x80000000u | (kWin + 8), kWin, kWin + 0x108, kWin},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    for (u32 n : {1u, 8u, 9u, 24u, 31u}) {
      fill_window();
      std::vector<u8> want(ram(kWin), ram(kWin) + kWinSize);
      for (u32 i = 0; i < n; ++i) want[8 + i] = want[i];
      const harness::Outcome o = run(kMemmove, sx(k.dst), sx(k.src), n);
      EXPECT_EQ(o.ctx.gpr[v0].lo, sx(k.dst)) << n;
      ASSERT_EQ(o.memory.size(), 1u);
      EXPECT_EQ(o.memory[0], want) << n;
      const harness::Outcome plain = run(kMemmove, k.plain_dst, k.plain_src, n);
      EXPECT_EQ(o.cycles, plain.cycles) << n;
    }
  }
}

}  // namespace
