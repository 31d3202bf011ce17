// The per-frame refresh of the particle packet over the real unit 0x344000,
// whose 0x344150 is not written yet: it halts at its call of it, naming it,
// alike in the three modes. So does the message draw over unit 0x3E0000
// with no routine written (every entry a miss): its closing jump to the
// plain text keeps the caller's ra.
#include <gtest/gtest.h>

#include "tests/generated/common/halting_run.h"
#include "tests/generated/common/jpeg_fixture.h"

TU_UNIT_UNWRITTEN(003e0000)

namespace {

using namespace jpeg_fixture;

constexpr u32 kPacket = 0x500000, kTexRecord = 0x480000;

class Halts : public CodecTest {
 protected:
  void SetUp() override {
    CodecTest::SetUp();
    harness::script(0x343F08, {.v0 = kTexRecord, .f0 = 0, .writes = {}});
    harness::script(0x3678C8, {.v0 = kPacket, .f0 = 0, .writes = {}});
    for (u32 off = 0x6078; off >= 0x6068; off -= 4) wr32(kGp - off, kPacket + 0x100);
    wr32(kGp - 0x607C, kPacket + 0x10);
  }
  static harness::Setup setup(u32 a0_value) {
    return {.init = from_marked(kSp, kGp, [a0_value](EeContext& c) { c.gpr[a0].lo = a0_value; }),
            .memory = {{ram(kPacket), 0x200}},
            .writes = {{kPacket, 0x200}, {kGp - 0x6084, 0x24}}};
  }
};

TEST_F(Halts, TheRefreshHaltsAtTheUnwrittenRoutineOfUnit344000) {
  const harness::Outcome o =
      halting_run::run(0x3E7270, setup(kPacket + 0x100), "missing code at 0x00344150 (ra 0x003E72B0)");
  EXPECT_EQ(unit_test::call_targets(o), (std::vector<u32>{0x3678C8}));
}

TEST_F(Halts, TheMessageDrawHaltsAtTheUnwrittenPlainText) {
  wr32(0x46AF40, kPacket);
  const harness::Setup s{.init = from_marked(kSp, kGp, [](EeContext& c) { c.gpr[a2].lo = 0; })};
  const harness::Outcome o = halting_run::run(0x3E5268, s, "missing code at 0x003E06A0 (ra 0x00001000)");
  EXPECT_EQ(unit_test::call_targets(o), (std::vector<u32>{0x3DFA00})) << "the format, of unit 0x3DC000";
  EXPECT_EQ(o.ctx.gpr[a0].lo, kPacket) << "the message";
}

}  // namespace
