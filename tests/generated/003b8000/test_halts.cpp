// Routines of unit 0x3B8000 whose callee units answer every entry as a miss
// (the counting unit 0x35C000, the packet and frame unit 0x398000, the
// refusal test's unit 0x39C000 and the text unit 0x3C4000): each run
// halts in all three modes alike, the report naming the callee and the
// return point, with what the routine did before the call kept.
#include <gtest/gtest.h>

#include <cstring>

#include "generated/units/0035c000/e_0035c000.h"
#include "generated/units/00398000/e_00398000.h"
#include "generated/units/0039c000/e_0039c000.h"
#include "generated/units/003c4000/e_003c4000.h"
#include "tests/generated/common/halting_run.h"
#include "tests/generated/common/unit_test.h"

TU_UNIT_UNWRITTEN(0035c000)
TU_UNIT_UNWRITTEN(00398000)
TU_UNIT_UNWRITTEN(0039c000)
TU_UNIT_UNWRITTEN(003c4000)

namespace {

using namespace unit_test;

constexpr u32 kSp = 0x1F0000, kGp = 0x600000, kTpl = 0x250000;

class Halts : public UnitTest<0x3B8000, 0x35C000, 0x398000, 0x39C000, 0x3C4000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
};

TEST_F(Halts, CallsIntoUnwrittenRoutinesHaltNamingTheCallee) {
  const struct {
    const char* what;
    u32 start;
    const char* reason;
  } cases[] = {
      {"the depth quad", 0x3BB680, "missing code at 0x0039C778 (ra 0x003BB69C)"},
      {"the level quad", 0x3BB4E8, "missing code at 0x0039C778 (ra 0x003BB510)"},
      {"the text call", 0x3BB7F0, "missing code at 0x003C71F0 (ra 0x003BB820)"},
      {"the format printer", 0x3BB890, "missing code at 0x003C6C60 (ra 0x00001000)"},
      {"the mode switch", 0x3B90C0, "missing code at 0x003992C8 (ra 0x003B90FC)"},
      {"a filler's count", 0x3B9AE0, "missing code at 0x0035CCE0 (ra 0x003B9B00)"},
      {"a halfword filler's count", 0x3B9C80, "missing code at 0x0035CCE0 (ra 0x003B9CA0)"},
      {"the mode byte's text", 0x3BBC40, "missing code at 0x003C6C60 (ra 0x003BBD78)"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s{.init = from_marked(kSp, kGp,
                                               [](EeContext& c) {
                                                 std::memset(ram(kTpl), 0x77, 0x48);
                                                 std::memset(ram(kSp - 0x100), 0xCC, 0x100);
                                                 c.gpr[a0].lo = kTpl;
                                                 c.gpr[a1].lo = kTpl + 0x40;
                                                 wr16(kGp - 0x74D0, 9), wr16(kGp - 0x74CE, 4);
                                               }),
                           .memory = {{ram(kTpl), 0x48}, {ram(kSp - 0x100), 0x100}, {ram(kGp - 0x74D0), 4}}};
    halting_run::run(k.start, s, k.reason);
    for (u32 i = 0; i < 0x48; ++i) ASSERT_EQ(ram(kTpl)[i], 0x77) << "the template before the refusal test";
    EXPECT_EQ(rd32(kGp - 0x74D0), 0x00040009u) << "the pair before the switch writes it";
  }
}

TEST_F(Halts, TheSetUpAndTheCountdownHaltAtTheirFirstUnwrittenCallee) {
  // 0x3BA168's first call, 0x39A140, after the saves and the flag word of a0 < 10.
  {
    const harness::Setup s{.init = from_marked(kSp, kGp, [](EeContext& c) { c.gpr[a0].lo = 7, c.gpr[a1].lo = 3; })};
    const harness::Outcome o = halting_run::run(0x3BA168, s, "missing code at 0x0039A140 (ra 0x003BA1C0)");
    EXPECT_EQ(rd32(kSp - 0xB0), 1u);
    EXPECT_EQ(o.cycles, 22u);
  }
  // 0x3BA560's print, 0x3C6C60, after the step has stored the count and its digits; 0x3AFFB8 is
  // unit 0x3AC000's recording stub.
  use_units<0x3B8000, 0x398000, 0x39C000, 0x3C4000, 0x3AC000>();
  harness::script(0x3AFFB8, {.v0 = 0});
  const harness::Setup s{.init = from_marked(kSp, kGp,
                                             [](EeContext& c) {
                                               std::memset(ram(0x415728), 0, 0x10);
                                               wr16(kGp - 0x62DC, 898), wr16(kGp - 0x62E0, 9), wr16(kGp - 0x62DE, 0);
                                               c.gpr[a0].lo = 0;
                                             }),
                         .memory = {{ram(kGp - 0x62E0), 6}},
                         .writes = {{kGp - 0x62E0, 6}}};
  const harness::Outcome o = halting_run::run(0x3BA560, s, "missing code at 0x003C6C60 (ra 0x003BA728)");
  harness::script(0x3AFFB8, {});
  EXPECT_EQ(rd16(kGp - 0x62DC), 897u);
  EXPECT_EQ(rd16(kGp - 0x62E0), 9u);
  EXPECT_EQ(rd16(kGp - 0x62DE), 97u);
  EXPECT_EQ(o.ctx.gpr[t0].lo, 9u);
  EXPECT_EQ(o.cycles, 12u + 10 + 13 + 11 + 3 + 18 + 1 + 6);
}

}  // namespace
