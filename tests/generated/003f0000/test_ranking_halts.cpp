// The ranking routines against callee units with no routine written yet, as
// the game's table has them (0x3C4000, 0x3CC000 and 0x3D0000 answer every
// entry as a miss; the other units are recording stubs): each run halts in
// all three modes alike, the report naming the callee and the return point.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/generated/common/halting_run.h"
#include "tests/generated/common/unit_test.h"

TU_UNIT_UNWRITTEN(003c4000)
TU_UNIT_UNWRITTEN(003cc000)
TU_UNIT_UNWRITTEN(003d0000)

namespace {

using namespace unit_test;

constexpr u32 kSp = 0x1F0000, kGp = 0x5FD0F0;

class RankingHalts : public UnitTest<0x3F0000, 0x3C4000, 0x3CC000, 0x3D0000> {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
  }
};

TEST_F(RankingHalts, CallsIntoUnwrittenRoutinesHaltNamingTheCallee) {
  const struct {
    const char* what;
    u32 start;
    const char* reason;
  } cases[] = {
      {"the list's title", 0x3F2D00, "missing code at 0x003C6C60 (ra 0x003F2D3C)"},
      {"the bar's begin", 0x3F2A38, "missing code at 0x003CD868 (ra 0x003F2A68)"},
      {"the name entry's step", 0x3F2EB8, "missing code at 0x003D0350 (ra 0x003F2F60)"},
      {"the models' first slot", 0x3F2480, "missing code at 0x003D10D0 (ra 0x003F256C)"},
      {"the screen's title", 0x3F3118, "missing code at 0x003C6C60 (ra 0x003F3168)"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s{.init = from_marked(kSp, kGp,
                                               [](EeContext& c) {
                                                 std::memset(ram(kSp - 0x200), 0xCC, 0x200);
                                                 wr32(kGp - 0x69C0, 0x12345678);  // the drawing word to save
                                                 wr32(0x523DF4, 0x3F24CC);        // the models' case for a0 = 1
                                                 c.gpr[a0].lo = 1, c.gpr[a1].lo = 0, c.gpr[a2].lo = 0;
                                               }),
                           .memory = {{ram(kSp - 0x200), 0x200}, {ram(kGp - 0x69C0), 0x18}},
                           .writes = {{kGp - 0x69C0, 0x18}}};
    halting_run::run(k.start, s, k.reason);
  }
}

}  // namespace
