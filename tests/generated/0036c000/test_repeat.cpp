// The repeat counter 0x36C128 of unit 0x36C000 (with the harness probes):
// the window it reopens from its descriptor's byte +0x18 and the last code
// it compares. Its paths are tested with the state classification in
// tests/generated/00368000/test_codes.cpp; the descriptor is a fixture.
#include <gtest/gtest.h>

#include <cstring>

#include "generated/units/common/object_records.h"
#include "tests/generated/common/unit_test.h"

namespace {

using namespace unit_test;

constexpr u32 kRepeat = 0x36C128;
constexpr u32 kA = object_records::object::kSlot0;
constexpr u32 kD = 0x600000;  // the descriptor A+0x188 names
constexpr u32 kSp = 0x1F0000;

class Repeat : public UnitTest<0x36C000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
};

TEST_F(Repeat, TheWindowIsTheDescriptorsByteUnsignedAndTheLastCodeSigned) {
  const struct {
    const char* what;
    u16 code, window;
    u16 last;
    u8 d18;
    u16 counter, counter_after;
  } cases[] = {
      {"0x29, window closed, byte 0", 0x29, 0, 0x29, 0x00, 7, 0},
      {"0x2A, window closed, byte 0x7F", 0x2A, 0, 0x2A, 0x7F, 7, 0},
      {"0x2D again in the window, byte 0x80", 0x2D, 3, 0x2D, 0x80, 7, 8},
      {"0x2A again in the window, byte 0x7F", 0x2A, 1, 0x2A, 0x7F, 7, 8},
      {"0x29 again, the counter 0x8000 counts on", 0x29, 2, 0x29, 0x10, 0x8000, 0x8001},
      {"0x29 after 0x8029: not the same code", 0x29, 3, 0x8029, 0xFF, 7, 7},
      {"0x2D after 0xFFFF: not the same code", 0x2D, 0x8000, 0xFFFF, 0x01, 7, 7},
      // Other codes leave at once.
      {"0x28, below the first", 0x28, 3, 0x28, 0x10, 7, 7},
      {"0x2B, past the pair", 0x2B, 3, 0x2B, 0x10, 7, 7},
      {"0x2C, before 0x2D", 0x2C, 0, 0x2C, 0x10, 7, 7},
      {"0x2E, past 0x2D", 0x2E, 0, 0x2E, 0x10, 7, 7},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::Setup s{.init = from_marked(kSp,
                                         [&k](EeContext& c) {
                                           std::memset(ram(kA), 0, 0x190);
                                           std::memset(ram(kD), 0x55, 0x30);
                                           wr32(kA + 0x188, kD);
                                           ram(kD)[0x18] = k.d18;
                                           wr16(kA + 0x17A, k.code);
                                           wr16(kA + 0x16E, k.window);
                                           wr16(kA + 0x16C, k.counter);
                                           wr16(kA + 0x170, 0x1234);  // between the counter and +0x174
                                           wr16(kA + 0x174, k.last);
                                           c.gpr[a0].lo = kA;
                                         }),
                     .writes = {{kA + 0x16C, 4}, {kA + 0x174, 2}}};
    const harness::Outcome o = harness::checked_run(kRepeat, s);
    const bool counted = k.code == 0x29 || k.code == 0x2A || k.code == 0x2D;
    EXPECT_EQ(rd16(kA + 0x16C), k.counter_after);
    EXPECT_EQ(rd16(kA + 0x16E), counted ? k.d18 + 10u : k.window);
    EXPECT_EQ(rd16(kA + 0x170), 0x1234u);
    EXPECT_EQ(rd16(kA + 0x174), counted ? k.code : k.last);
    EXPECT_EQ(rd16(kA + 0x17A), k.code);
    if (!counted) {
      EXPECT_TRUE(o.stores.empty());
    }
    // 0x2D and the other codes pass one compare more; a closed window skips the last-code test.
    const u64 path = !counted ? 7 : k.window == 0 ? 16 : (k.last == k.code ? 20 : 18);
    EXPECT_EQ(o.cycles, path + (k.code == 0x29 || k.code == 0x2A ? 0 : 2));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, sp, gp, ra}));
  }
}

}  // namespace
