// The ratio conversion 0x3C0098 with unit 0x40C000's float-to-unsigned
// conversion real: the integer the sum c0 + c1 / (max + 1000.0) becomes,
// truncated toward zero, 0 for a negative sum and for the largest magnitude a
// zero divisor leaves, all ones above 32 bits. The side floats and the two
// constants are fixtures; the values are exact, so the console's sums are the
// plain ones.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "tests/generated/common/unit_test.h"

namespace {

using namespace unit_test;

constexpr u32 kSp = 0x1F0000, kGp = 0x600000;
constexpr u32 kRatio = 0x3C0098;
constexpr u32 kSide0 = 0x879C60, kSide1 = 0x885500, kC0 = 0x433468, kC1 = 0x433478;

class Ratio : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
  }
};

TEST_F(Ratio, TheSumBecomesAnUnsignedInteger) {
  const struct {
    const char* what;
    float side0, side1, c0, c1;
    u32 want;
  } cases[] = {
      {"side 0's float the larger: 2.0 + 3000 / 2000", 1000.0f, 0.0f, 2.0f, 3000.0f, 3},
      {"side 1's float the larger: 40.0 + 10000 / 4000", -500.0f, 3000.0f, 40.0f, 10000.0f, 42},
      {"a negative divisor: 1.0 + 3000 / -1000", -3000.0f, -2000.0f, 1.0f, 3000.0f, 0},
      {"a zero divisor: the largest magnitude", -1000.0f, -4000.0f, 2.0f, 3000.0f, 0},
      {"a zero divisor under a negative dividend", -4000.0f, -1000.0f, 2.0f, -3000.0f, 0},
      {"above the signed range: 3 * 2^30", 0.0f, 0.0f, 3221225472.0f, 0.0f, 0xC0000000u},
      {"above 32 bits: 2^33", 0.0f, 0.0f, 8589934592.0f, 0.0f, 0xFFFFFFFFu},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s{.init = from_marked(kSp, kGp,
                                               [&k](EeContext&) {
                                                 std::memset(ram(kSp - 0x100), 0xCC, 0x100);
                                                 wr32(kSide0, std::bit_cast<u32>(k.side0));
                                                 wr32(kSide1, std::bit_cast<u32>(k.side1));
                                                 wr32(kC0, std::bit_cast<u32>(k.c0));
                                                 wr32(kC1, std::bit_cast<u32>(k.c1));
                                               }),
                           .memory = {{ram(kSp - 0x100), 0x100}}};
    const harness::Outcome o = harness::checked_run(kRatio, s);
    EXPECT_TRUE(o.calls.empty()) << "the conversion runs real";
    EXPECT_EQ(static_cast<u32>(o.ctx.gpr[v0].lo), k.want);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
  }
}

}  // namespace
