// Routines of unit 0x3EC000 against the callees the live table leaves
// unwritten (units 0x374000 and 0x3B8000 are the test's own, every entry a
// miss, as the cue routine 0x374CD8 and the selector 0x3BB228 are): each run
// halts in all three modes alike with the missing-code report naming the
// callee and the return point.
#include <gtest/gtest.h>

#include <cstring>

#include "generated/units/common/all_entries.h"
#include "tests/generated/common/halting_run.h"
#include "tests/generated/common/unit_test.h"

TU_UNIT_UNWRITTEN(00374000)
TU_UNIT_UNWRITTEN(003b8000)

namespace {

using namespace unit_test;

constexpr u32 kGp = 0x300000, kSp = 0x1F0000, kBall = 0x1FC51E0, kBody = 0x1FC5260;

class PhysicsHalts : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
  }
};

TEST_F(PhysicsHalts, CallsIntoUnwrittenRoutinesHaltNamingTheCallee) {
  const struct {
    u32 start;
    const char* reason;
    u16 mode, flag;  // the halfwords gp-0x6030 and gp-0x6034
  } cases[] = {
      {0x3EC200, "missing code at 0x00374CD8 (ra 0x003EC2E8)", 0, 0},  // one new hit, sum 5
      {0x3EC768, "missing code at 0x00374CD8 (ra 0x003EC840)", 0, 0},  // the first landing, slow
      {0x3EDC90, "missing code at 0x003BB228 (ra 0x003EDF48)", 0, 0},  // a hit, then the selector
      {0x3EED88, "missing code at 0x00374CD8 (ra 0x003EC2E8)", 1, 0},  // the frame in mode 1, then the cue
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.start);
    const harness::Setup s{.init = from_marked(kSp, kGp,
                                               [&k](EeContext& c) {
                                                 std::memset(ram(kGp - 0x8000), 0, 0x8000);
                                                 std::memset(ram(0x1FC5000), 0, 0x2000);
                                                 wr32(kBody + 0x17C, 1);
                                                 wr32(kBall + 0x04, 0xC3000000);  // y = -128: on the ground
                                                 // The ball 100 before a pin's sphere 0, moving at it.
                                                 wr32(kBall + 0x38, 0x44FA0000);  // z = 2000
                                                 wr32(kBall + 0x48, 0x43480000);  // dz = 200
                                                 wr32(kBody + 0xC8, 0x45000000);  // z = 2048
                                                 wr32(kGp - 0x6030, k.mode);
                                                 wr32(kGp - 0x6034, k.flag);
                                                 c.gpr[a0].lo = kBall;
                                                 c.gpr[a1].lo = kBody;
                                               }),
                           .writes = {{kBall, 0x80}, {kBody, 0xF00}, {kGp - 0x6048, 0x30}, {0x1FC51D4, 4}}};
    halting_run::run(k.start, s, k.reason);
  }
}

}  // namespace
