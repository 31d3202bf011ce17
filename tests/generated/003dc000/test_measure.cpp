// The advance width of a code (unit 0x3DC000, 0x3DF708) over a fixture width
// table: the fixed widths of the space and the three icon ranges at and
// around their bounds whatever the table holds, the table's signed bytes
// for every other code, and the charge of each outcome.
#include <gtest/gtest.h>

#include "tests/generated/common/services_test.h"

namespace {

using namespace services_test;

constexpr u32 kWidth = 0x3DF708, kTable = 0x4572C0;

class Measure : public Fixture<0x3DC000> {};

harness::Setup setup(u64 code) {
  return {.init = from_marked(kSp, kGp,
                              [code](EeContext& c) {
                                // Every entry distinct, some with the sign bit.
                                for (u32 i = 0; i < 256; ++i) ram(kTable + i)[0] = static_cast<u8>(i * 7 + 0x83);
                                c.gpr[a0].lo = code;
                              }),
          .writes = {}};
}

TEST_F(Measure, FixedWidthsFirstThenTheTable) {
  const struct {
    u32 code;
    i32 width;  // -1: the table's byte
    u32 cycles;
  } cases[] = {
      {0xEC, 20, 6}, {0xFB, 20, 6}, {0xFC, -1, 15}, {0xEB, 16, 9}, {0xDC, 16, 9}, {0xDB, 14, 11},
      {0xDA, -1, 15}, {0x20, 4, 13}, {0x21, -1, 15}, {0x1F, -1, 15}, {0x41, -1, 15}, {0xFF, -1, 15},
      {0x00, -1, 15}, {0xFD, -1, 15},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "code 0x" << k.code);
    const harness::Outcome o = harness::checked_run(kWidth, setup(k.code));
    const u64 want = k.width >= 0 ? static_cast<u64>(k.width)
                                  : sx(static_cast<u32>(static_cast<i32>(static_cast<i8>(k.code * 7 + 0x83))));
    EXPECT_EQ(o.ctx.gpr[v0].lo, want);
    if (k.width < 0) {
      EXPECT_EQ(o.ctx.gpr[v1].lo, k.code + 0x4572E0u) << "v1 left at the code's entry + 0x20";
    }
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, sp, gp, ra}));
    EXPECT_EQ(o.ctx.gpr[a0].lo, k.code);
    EXPECT_TRUE(o.stores.empty());
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

}  // namespace
