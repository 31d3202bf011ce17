// Routines of unit 0x3EC000 against the callees the live table leaves
// unwritten (unit 0x374000 is the test's own, every entry a miss, as the cue
// routine 0x374CD8 is): each run halts in all three modes alike with the
// missing-code report naming the callee and the return point.
#include <gtest/gtest.h>

#include <cstring>

#include "generated/units/common/all_entries.h"
#include "tests/generated/common/halting_run.h"
#include "tests/generated/common/unit_test.h"

TU_UNIT_UNWRITTEN(00374000)

namespace {

using namespace unit_test;

constexpr u32 kGp = 0x300000, kSp = 0x1F0000, kBall = 0x1FC51E0, kBody = 0x1FC5260;

class Halts : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
  }
};

TEST_F(Halts, CallsIntoUnwrittenRoutinesHaltNamingTheCallee) {
  const struct {
    u32 start;
    const char* reason;
  } cases[] = {
      {0x3EC200, "missing code at 0x00374CD8 (ra 0x003EC2E8)"},  // one new hit, sum 5
      {0x3EC768, "missing code at 0x00374CD8 (ra 0x003EC840)"},  // the first landing, slow
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.start);
    const harness::Setup s{.init = from_marked(kSp, kGp,
                                               [](EeContext& c) {
                                                 std::memset(ram(kGp - 0x8000), 0, 0x8000);
                                                 std::memset(ram(0x1FC5000), 0, 0x2000);
                                                 wr32(kBody + 0x17C, 1);
                                                 wr32(kBall + 0x04, 0xC3000000);  // y = -128: on the ground
                                                 c.gpr[a0].lo = kBall;
                                               }),
                           .writes = {{kBall, 0x80}, {kBody, 0xF00}, {kGp - 0x6020, 4}}};
    halting_run::run(k.start, s, k.reason);
  }
}

}  // namespace
