// The side records' codes of unit 0x3B8000 with the library's real clear
// (0x40FA60 of unit 0x40C000): the three bit words start from whatever the
// stack held. The side records and the column table are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/common/unit_test.h"
#include "tests/generated/common/watched_stores.h"

namespace {

using namespace unit_test;

constexpr u32 kSp = 0x1F0000, kGp = 0x600000;
constexpr u32 kSides = 0x879640, kSideBytes = 0xB8A0;
constexpr u32 kTable = 0x1FAB1D0, kColumnOf = 0x51EA10;
constexpr u32 kFrame = kSp - 0x90;

class EventWords : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
  }
};

TEST_F(EventWords, TheRealClearStartsEveryWordFromZero) {
  const harness::Setup s{
      .init = from_marked(kSp, kGp,
                          [](EeContext&) {
                            for (u32 c = 0; c < 0x20; ++c) ram(kColumnOf)[c] = static_cast<u8>(3 - (c & 3));
                            std::memset(ram(kTable), 0, 0x10);
                            wr32(kGp - 0x71F8, 0);
                            for (u32 i = 0; i < 2; ++i) {
                              const u32 r = kSides + kSideBytes * i;
                              std::memset(ram(r), 0, 0x150);
                              wr32(r + 0xC0, 0x278000);
                            }
                            std::memset(ram(0x278000), 0, 0x40);
                            ram(kSides + 0x130)[0] = 1;  // side 0: code 0x10, bit 1 for side 1
                            std::memset(ram(kFrame - 0x10), 0xFF, 0x20);  // the stack before the clear
                          }),
      .memory = {{ram(kTable), 0x10}, {ram(kFrame - 0x10), 0x20}},
      .writes = {{kTable, 0x10}}};
  const harness::Outcome o = harness::checked_run(0x3BAEF0, s);
  const std::vector<watched::Store> sent =
      watched::stores(kTable, kTable + 0x10, [&] { harness::run(0x3BAEF0, harness::Mode::plain, s); });
  EXPECT_EQ(sent, (std::vector<watched::Store>{{kTable + 2 * 3, 0x10}, {kTable + 8 + 2 * 3, 0x04}}));
  EXPECT_EQ(rd32(kFrame), 0u);
  EXPECT_EQ(rd32(kFrame + 4), 1u);
  EXPECT_EQ(rd32(kFrame + 8), 0u);
  EXPECT_EQ(rd32(kFrame - 4), 0xFFFFFFFFu) << "below the frame: untouched";
  EXPECT_TRUE(o.calls.empty());
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
}

}  // namespace
