// The dial over the game's own sine and cosine (unit 0x404000, with their
// kernels in unit 0x408000) instead of the host's: the three modes agree,
// and the labels sit where the host's sine and cosine put them, to within
// one 12.4 unit (the game's single-precision routines may differ from the
// host's in the last bit).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "tests/generated/common/packet_buffer.h"
#include "tests/generated/common/services_test.h"
#include "tests/generated/common/stub_calls.h"

PACKET_BUFFER_UNIT()

namespace {

using namespace services_test;

constexpr u32 kOverlay = 0x3E38F0, kCell = 0x3DFF30, kR = 0x1FC4A40, kLabels = 0x230000;
constexpr u32 kBuffer = 0x240000, kBufferBytes = 0x8000;

class OverlayTrig : public Fixture<0x3E0000, 0x3E4000, 0x404000, 0x408000, 0x40C000, 0x398000, 0x3DC000> {};

// Game data: the label circle's span, start and radius (the other
// gp-relative floats are written below in address order).
constexpr float kSpan = 4.5f, kStart = 0.125f, kRadius = 1000.0f;

TEST_F(OverlayTrig, TheDialOverTheGamesSineAndCosineRunsAlikeInEveryMode) {
  const harness::Setup s{.init = from_marked(kSp, kGp,
                                             [](EeContext&) {
                                               packet_buffer::start(kBuffer);
                                               std::memset(ram(kR - 0x10), 0, 0x50);
                                               const float g[] = {0.5f,  2.0f,   kSpan,   kStart, kRadius,
                                                                  0.25f, 9.0f,   1.5f,    0.375f, 1500.0f,
                                                                  0.0625f, 0.75f, 0.3125f, 2.5f, 3.0f};
                                               for (u32 k = 0; k < 15; ++k) wrf(kGp - 0x789C + 4 * k, g[k]);
                                               wr32(0x46B32C, 0xC0D0E071);
                                               wr32(kR - 8, kLabels);
                                               for (u32 i = 0; i < 12; ++i) ram(kLabels)[i] = static_cast<u8>(i);
                                               wr16(kR + 4, 3);
                                               wrf(kR + 0x24, 380.0f);
                                             }),
                         .memory = {{ram(kBuffer), kBufferBytes}, {ram(kR - 0x10), 0x50}},
                         .writes = {{kBuffer, kBufferBytes}, {kR + 0x24, 0x12}}};
  const harness::Outcome o = harness::checked_run(kOverlay, s);
  ASSERT_TRUE(o.finished);
  const std::vector<harness::StubCall> cells = stub_calls_to(o, kCell);
  ASSERT_EQ(cells.size(), 12u);
  for (u32 i = 0; i < 12; ++i) {
    SCOPED_TRACE(testing::Message() << "label " << i);
    const float theta = (2.0f * static_cast<float>(i) + 1.0f) * kSpan / 36.0f + kStart;
    const i32 x = static_cast<i32>(kRadius * std::sin(theta)), y = static_cast<i32>(kRadius * std::cos(theta));
    EXPECT_LE(std::abs(static_cast<i32>(cells[i].a[0]) - (0x8000 + x)), 1) << "the sine on x";
    EXPECT_LE(std::abs(static_cast<i32>(cells[i].a[1]) - (0x7DE0 + y)), 1) << "the cosine on y";
  }
}

}  // namespace
