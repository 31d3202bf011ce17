// The match layer's routines against callee units with no routine written
// (0x3AC000, 0x3C4000, 0x3DC000, 0x3E8000 and 0x360000 answer every entry as
// a miss; the other units are recording stubs): each run halts in all three
// modes alike, the report naming the callee and the return point.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/generated/common/halting_run.h"
#include "tests/generated/common/unit_test.h"

TU_UNIT_UNWRITTEN(003ac000)
TU_UNIT_UNWRITTEN(003c4000)
TU_UNIT_UNWRITTEN(003dc000)
TU_UNIT_UNWRITTEN(003e8000)
TU_UNIT_UNWRITTEN(00360000)

namespace {

using namespace unit_test;

constexpr u32 kSp = 0x1F0000, kGp = 0x5FD0F0;

class MatchHalts : public UnitTest<0x3F0000, 0x3AC000, 0x3C4000, 0x3DC000, 0x3E8000, 0x360000> {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
  }
};

TEST_F(MatchHalts, CallsIntoUnwrittenRoutinesHaltNamingTheCallee) {
  const struct {
    const char* what;
    u32 start;
    const char* reason;
  } cases[] = {
      {"the match step's pad lookup", 0x3F0008, "missing code at 0x003AFFB8 (ra 0x003F00B0)"},
      {"the reset's first call", 0x3F0C00, "missing code at 0x003C5790 (ra 0x003F0C18)"},
      {"the scrolling line's text", 0x3F0D10, "missing code at 0x003C6C60 (ra 0x003F0DD0)"},
      {"the result sequence's sheet", 0x3F1570, "missing code at 0x003E9438 (ra 0x003F15A0)"},
      {"the options panel's box", 0x3F1968, "missing code at 0x003DC768 (ra 0x003F19D0)"},
      {"the settings' saved-data mark", 0x3F1F18, "missing code at 0x00361968 (ra 0x00001000)"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s{.init = from_marked(kSp, kGp,
                                               [](EeContext& c) {
                                                 std::memset(ram(kSp - 0x200), 0xCC, 0x200);
                                                 std::memset(ram(kGp - 0x7540), 0, 0x1560);
                                                 c.gpr[a0].lo = 1, c.gpr[a1].lo = 0;
                                               }),
                           .memory = {{ram(kSp - 0x200), 0x200}, {ram(kGp - 0x7540), 0x1560}},
                           .writes = {{kGp - 0x7540, 0x1560}, {0x46BE6E, 8}}};
    halting_run::run(k.start, s, k.reason);
  }
}

}  // namespace
