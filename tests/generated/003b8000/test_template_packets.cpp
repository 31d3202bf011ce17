// A quad template of unit 0x3BC000 drawn through 0x3BB680 of this unit, both
// real: 0x3BE038 copies the template 0x440028 to its stack, moves it by X and
// Y and hands the copy and the depth word to 0x3BB680, which writes the depths
// and sends the packet. The packet buffer routines and the refusal test are
// recording stubs; the template is game data: a fixture.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/common/packet_words.h"
#include "tests/generated/common/unit_test.h"

namespace {

using namespace unit_test;

constexpr u32 kSp = 0x1F0000, kGp = 0x600000;
constexpr u32 kTemplate = 0x440028, kBytes = 0x48;
constexpr u32 kCopy = kSp - 0x60;

class TemplatePackets : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
  }
};

TEST_F(TemplatePackets, TheMovedCopyIsSentWithTheDepthWord) {
  u8 t[kBytes];
  for (u32 i = 0; i < kBytes; ++i) t[i] = static_cast<u8>(0xA3 + 11 * i);
  packet_words::prepare(packet_words::kBuffer);
  harness::script(0x39C778, {.v0 = 0});
  const harness::Outcome o = harness::checked_run(
      0x3BE038, {.init = from_marked(kSp, kGp,
                                     [&](EeContext& c) {
                                       std::memcpy(ram(kTemplate), t, kBytes);
                                       packet_words::prepare(packet_words::kBuffer);
                                       wr32(kGp - 0x69C0, 0x80012340);
                                       c.gpr[a0].lo = 3, c.gpr[a1].lo = sx(static_cast<u32>(-2));
                                     }),
                 .memory = {{ram(kTemplate), kBytes}, {ram(packet_words::kBuffer), packet_words::kArea}},
                 .writes = {{kGp - 0x69B8, 8}, {packet_words::kBuffer, 0xA0}}});
  // The copy as 0x3BE038 moved it: X by 3 and Y by -2 pixels (1/16 units), then the depths.
  u8 want[kBytes];
  std::memcpy(want, t, kBytes);
  for (u32 k = 0; k < 4; ++k) {
    u16 x, y;
    std::memcpy(&x, &want[0x08 + 0x10 * k], 2);
    std::memcpy(&y, &want[0x0A + 0x10 * k], 2);
    x = static_cast<u16>(x + 3 * 16), y = static_cast<u16>(y - 2 * 16);
    std::memcpy(&want[0x08 + 0x10 * k], &x, 2);
    std::memcpy(&want[0x0A + 0x10 * k], &y, 2);
    const u32 z = 0xF8001234;  // the depth word shifted right by 4, arithmetic
    std::memcpy(&want[0x0C + 0x10 * k], &z, 4);
  }
  EXPECT_EQ(std::memcmp(ram(kCopy), want, kBytes), 0) << "the copy on the stack";
  EXPECT_EQ(std::memcmp(ram(kTemplate), t, kBytes), 0) << "the template is only read";
  std::vector<u64> packet = {0x91A6400000008001ull, 0x0000000EEEEEEEEEull, 0x44, 0x43};
  for (u32 k = 0; k < 4; ++k) {
    u64 colour, position;
    std::memcpy(&colour, &want[0x10 + 0x10 * k], 8);
    std::memcpy(&position, &want[0x08 + 0x10 * k], 8);
    packet.insert(packet.end(), {colour, 1, position, 5});
  }
  packet_words::expect_packet(o, packet);
  ASSERT_EQ(call_targets(o), (std::vector<u32>{0x39C778, packet_words::kGet, packet_words::kClose}));
  EXPECT_EQ(o.calls[0].a[0], kCopy);
  EXPECT_EQ(o.calls[2].a[0], packet_words::kBuffer + 0xA0);
  EXPECT_EQ(rd64(kGp - 0x69B8), 0x80808080ull);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  // 0x3BE038's own (9 + 2 x 13 + 30 + 3) and 0x3BB680's (7 + 2 + 10 + 3 + 65).
  EXPECT_EQ(o.cycles, 9u + 2 * 13 + 30 + 3 + 7 + 2 + 10 + 3 + 65);
}

}  // namespace
