// The end of the cylinder loop of 0x377FB8 in unit 0x378000, with units
// 0x374000 and 0x378000 compiled with the harness probes and every other unit
// a recording stub: entered at 0x378000 with the loop's registers, it stores
// one cylinder's half and word, then branches back to 0x377FE0 while the loop
// test a2 holds. The whole loop runs in the tests of unit 0x374000.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/common/unit_test.h"

namespace {

using namespace unit_test;

constexpr u32 kLoopEnd = 0x378000;
constexpr u32 kRecord = 0x130000, kList = 0x120000, kSp = 0x1F0000;

class CylindersEnd : public UnitTest<0x374000, 0x378000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
};

// The half and word of cylinder i, little-endian, into `rec` (the record's
// first 0x400 bytes).
void stored(std::vector<u8>& rec, u32 i, u16 half, u32 word) {
  for (u32 b = 0; b < 2; ++b) rec[0x1FC + 20 * i + b] = static_cast<u8>(half >> (8 * b));
  for (u32 b = 0; b < 4; ++b) rec[0x200 + 20 * i + b] = static_cast<u8>(word >> (8 * b));
}

// Cylinder 12's stores; with a2 = 1 the branch back runs the last pass, which
// takes cylinder 13 from the list (0x9000 + 10, signed) and ends.
TEST_F(CylindersEnd, TheStoresThenBackWhileTheTestHolds) {
  const struct {
    const char* what;
    u64 a2;
    bool back;
    u64 cycles;
  } cases[] = {
      {"a2 = 1: back to the loop head for the last pass", 1, true, 4 + 8 + 4 + 2},
      {"a2 = 0: returns", 0, false, 4 + 2},
  };
  const i32 last = static_cast<i16>(0x9000) + 10;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s{.init = from_marked(kSp,
                                               [&k](EeContext& c) {
                                                 std::memset(ram(kRecord), 0xAA, 0x400);
                                                 wr16(kList, 0x9000);
                                                 wr16(kList + 2, 0x7777);
                                                 c.gpr[a0].lo = 20 * 12;
                                                 c.gpr[t2].lo = kRecord + 0x200;
                                                 c.gpr[v1].lo = kRecord + 20 * 12;
                                                 c.gpr[v0].lo = sx(0xFFFF8123u);
                                                 c.gpr[a1].lo = 0xC0DE8765u;
                                                 c.gpr[a2].lo = k.a2;
                                                 c.gpr[t0].lo = 13;
                                                 c.gpr[t1].lo = kRecord;
                                                 c.gpr[t3].lo = 20;
                                                 c.gpr[a3].lo = kList;
                                               }),
                           .memory = {{ram(kRecord), 0x400}},
                           .writes = {{kRecord + 0x1FC + 20 * 12, 2},
                                      {kRecord + 0x200 + 20 * 12, 4},
                                      {kRecord + 0x1FC + 20 * 13, 2},
                                      {kRecord + 0x200 + 20 * 13, 4}}};
    const harness::Outcome o = harness::checked_run(kLoopEnd, s);
    ASSERT_TRUE(o.finished);
    std::vector<u8> want(0x400, 0xAA);
    stored(want, 12, 0x8123, 0xC0DE8765u);
    if (k.back) stored(want, 13, static_cast<u16>(last), static_cast<u32>(last) * static_cast<u32>(last));
    EXPECT_EQ(std::vector<u8>(ram(kRecord), ram(kRecord) + 0x400), want);
    EXPECT_EQ(o.ctx.gpr[a0].lo, kRecord + 0x200 + 20 * (k.back ? 13 : 12));
    EXPECT_EQ(o.ctx.gpr[a2].lo, 0u);
    EXPECT_EQ(o.ctx.gpr[t0].lo, k.back ? 14u : 13u);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_TRUE(harness::registers_kept(o.ctx, {a0, a1, a2, a3, v0, v1, t0, t1, t2, t3, sp, ra}));
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

}  // namespace
