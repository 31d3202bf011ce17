// Calls of units 0x3DC000 and 0x3E0000 into routines not written yet, with
// their units as the game's table has them (here 0x35C000, 0x398000 and
// 0x3B8000 answer every entry as a miss): each run halts in all three modes
// alike with the missing-code report naming the callee and the return point.
#include <gtest/gtest.h>

#include "tests/generated/common/halting_run.h"
#include "tests/generated/common/services_test.h"

TU_UNIT_UNWRITTEN(0035c000)
TU_UNIT_UNWRITTEN(00398000)
TU_UNIT_UNWRITTEN(003b8000)

namespace {

using namespace services_test;

class Halts : public Fixture<0x3DC000, 0x3E0000, 0x35C000, 0x398000, 0x3B8000, 0x3BC000> {};

TEST_F(Halts, CallsIntoUnwrittenRoutinesHaltNamingTheCallee) {
  const struct {
    const char* what;
    u32 start;
    const char* reason;
  } cases[] = {
      {"the register send's scratchpad set-up", 0x3DE6C0, "missing code at 0x0035D480 (ra 0x003DE704)"},
      {"the pair's transfer queue", 0x3DEB80, "missing code at 0x00399820 (ra 0x003DEBC8)"},
      {"the first pack's transfer queue", 0x3DEC20, "missing code at 0x00399820 (ra 0x003DEC58)"},
      {"the glyph's buffer", 0x3DEDD8, "missing code at 0x00399520 (ra 0x003DEDF4)"},
      {"the corner line's buffer", 0x3E1888, "missing code at 0x00399520 (ra 0x003E18BC)"},
      {"the pose update's angle array", 0x3DD918, "missing code at 0x003B87F8 (ra 0x003DD95C)"},
      // through 0x3BF180 of unit 0x3BC000 (written) to its first quad
      {"the result display's colour index", 0x3DD5B8, "missing code at 0x003BB4E8 (ra 0x003BF244)"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s{.init = from_marked(kSp, kGp, [](EeContext& c) {
                             c.gpr[a0].lo = 0;
                             wr32(0x1FC49C0, 0x240000);
                             wr32(0x1FC4990, 0x240000);
                           }),
                           // The register send's A+D data, the result display's text state
                           // and the colour bars' level halfword.
                           .writes = {{0x456790, 8}, {kGp - 0x69C0, 4}, {kGp - 0x6E44, 2}}};
    halting_run::run(k.start, s, k.reason);
  }
}

}  // namespace
