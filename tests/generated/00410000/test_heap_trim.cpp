// The heap trim's pad (unit 0x410000, with unit 0x40C000's lock, division
// and product real): the low word of the pad is taken unsigned, so a pad
// with bit 31 set is larger than any top chunk and gives nothing back.
#include <gtest/gtest.h>

#include "tests/generated/common/guest_heap.h"
#include "tests/generated/common/stub_calls.h"
#include "tests/generated/common/unit_test.h"

namespace {

using namespace unit_test;
using namespace guest_heap;

constexpr u32 kTrim = 0x413820, kTop = 0x4F5A98, kHeapSize = 0x4F5EC0, kSp = 0x1F0000;
constexpr u32 kTopChunk = kArena + 8;

class HeapTrim : public UnitTest<0x40C000, 0x410000> {};

// A top chunk of 0x2010 bytes ending at the break: with pad 0 one page would
// go back.
harness::Setup trim_setup(u64 pad) {
  return {.init = from_marked(kSp,
                              [pad](EeContext& c) {
                                fresh_heap();
                                wr32(kHeapBase, kArena);
                                wr32(kTop, kTopChunk);
                                wr32(kTopChunk + 4, 0x2010 | 1);
                                wr32(kBreakWord, kTopChunk + 0x2010);
                                wr32(kHeapSize, 0x2018);
                                c.gpr[a0].lo = kState;
                                c.gpr[a1].lo = pad;
                              }),
          .memory = {{ram(kArena), 0x3000}, {ram(0x4F5000), 0x1000}}};
}

TEST_F(HeapTrim, APadWithBit31SetIsTakenUnsigned) {
  // Sign-extended, 0x80000000 and 0xFFFFF000 would be pads of -2^31 and
  // -0x1000 and the top would shrink; unsigned they exceed it.
  for (u64 pad : {0x80000000ull, 0xFFFFF000ull, 0xFFFFFFFF80000000ull, 0x12345678FFFFF000ull}) {
    SCOPED_TRACE(testing::Message() << std::hex << pad);
    const harness::Setup s = trim_setup(pad);
    const harness::Outcome o = harness::checked_run(kTrim, s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_TRUE(stub_calls_to(o, kSbrk).empty());
    EXPECT_EQ(rd32(kTopChunk + 4), 0x2011u);
    EXPECT_EQ(rd32(kBreakWord), kTopChunk + 0x2010);
    EXPECT_EQ(rd32(kHeapSize), 0x2018u);
    // Head 10, the division 15 and 3, the test 4, then 2, 2 and 8 out.
    EXPECT_EQ(harness::own_cycles(kTrim, 0x413820, 0x413990, s).own, 44u);
  }
}

}  // namespace
