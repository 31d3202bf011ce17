// The routines of unit 0x3BC000 that call into unit 0x3B8000, with that
// unit answering every entry as a miss as the game's table has it today:
// each run halts in all three modes alike, the report naming the callee and
// the return point.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/generated/common/halting_run.h"
#include "tests/generated/common/unit_test.h"
#include "tests/generated/003bc000/status_fixtures.h"

TU_UNIT_UNWRITTEN(003b8000)

namespace {

using namespace unit_test;

constexpr u32 kSp = 0x1F0000, kGp = 0x600000;

class Halts : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
  }
};

TEST_F(Halts, CallsIntoUnitThreeB8000HaltNamingTheCallee) {
  const struct {
    const char* what;
    u32 start;
    const char* reason;
  } cases[] = {
      {"the mode switch", 0x3BDF08, "missing code at 0x003B9078 (ra 0x003BDF18)"},
      {"the first template", 0x3BDF80, "missing code at 0x003BB680 (ra 0x003BE02C)"},
      {"the second template", 0x3BE038, "missing code at 0x003BB680 (ra 0x003BE108)"},
      {"the plates", 0x3BE8C0, "missing code at 0x003BB680 (ra 0x003BEA80)"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s{.init = from_marked(kSp, kGp,
                                               [](EeContext& c) {
                                                 std::memset(ram(kSp - 0x100), 0xCC, 0x100);
                                                 wr32(kGp - 0x74D0, 0x00080002);
                                                 c.gpr[a0].lo = 0, c.gpr[a1].lo = 0;
                                               }),
                           .memory = {{ram(kSp - 0x100), 0x100}, {ram(kGp - 0x74D0), 4}},
                           .writes = {{kGp - 0x74D0, 4}}};
    halting_run::run(k.start, s, k.reason);
    EXPECT_EQ(rd32(kGp - 0x74D0), 0x00080002u) << "the pair is stored after the call";
  }
}

// The status panel's way into unit 0x3B8000: the pass calls 0x3BBFD0 first
// (a mode byte above 9 takes no table), and the sum text jumps to 0x3BBF00
// after its call of 0x35A520.
TEST_F(Halts, TheStatusPanelsCallsIntoUnitThreeB8000Halt) {
  const struct {
    const char* what;
    u32 start;
    u64 a2;
    const char* reason;
  } cases[] = {
      {"the pass over both sides", 0x3BC540, 0, "missing code at 0x003BBFD0 (ra 0x003BC5BC)"},
      {"the sum text", 0x3BC048, 7, "missing code at 0x003BBF00 (ra 0x00001000)"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s{.init = from_marked(kSp, kGp,
                                               [&k](EeContext& c) {
                                                 std::memset(ram(kSp - 0x100), 0xCC, 0x100);
                                                 status_fixtures::write_tables();
                                                 status_fixtures::write_record(0x43B7F8, 10);
                                                 c.gpr[a0].lo = 0x43B7F8, c.gpr[a1].lo = 1, c.gpr[a2].lo = k.a2;
                                               }),
                           .memory = {{ram(kSp - 0x100), 0x100}}};
    halting_run::run(k.start, s, k.reason);
  }
}

}  // namespace
