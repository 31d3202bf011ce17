// Routines of unit 0x3E8000 against callee units with no routine written,
// as the live table would have them (units 0x364000 and 0x40C000 answer
// every entry as a miss): each run halts in all three modes alike with the
// missing-code report naming the callee and the return point.
#include <gtest/gtest.h>

#include <cstring>

#include "generated/units/common/all_entries.h"
#include "tests/generated/common/halting_run.h"
#include "tests/generated/common/unit_test.h"

TU_UNIT_UNWRITTEN(00364000)
TU_UNIT_UNWRITTEN(0040c000)

namespace {

using namespace unit_test;

constexpr u32 kGp = 0x300000, kSp = 0x1F0000, kSide0 = 0x879640;

class Halts : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    std::memset(ram(kGp - 0x8000), 0, 0x8000);
    std::memset(ram(kSide0), 0, 0x600);
  }
};

TEST_F(Halts, CallsIntoUnwrittenRoutinesHaltNamingTheCallee) {
  const struct {
    u32 start;
    u64 a0, a1;
    const char* reason;
  } cases[] = {
      {0x3E92E0, 0x100000, 2, "missing code at 0x0040FBD0 (ra 0x003E9350)"},
      {0x3E9550, kSide0, 1, "missing code at 0x00364088 (ra 0x003E95CC)"},
      {0x3E96D8, kSide0, 9, "missing code at 0x00364088 (ra 0x003E9708)"},
      {0x3E9C58, kSide0, 0x1FC62A0, "missing code at 0x0040FBD0 (ra 0x003E9CD4)"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.start);
    const harness::Setup s{.init = from_marked(kSp, kGp,
                                               [&k](EeContext& c) {
                                                 c.gpr[a0].lo = k.a0;
                                                 c.gpr[a1].lo = k.a1;
                                               }),
                           .writes = {{0x100000, 4}, {kGp - 0x71D0, 4}}};
    halting_run::run(k.start, s, k.reason);
  }
}

}  // namespace
