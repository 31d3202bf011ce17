// Calls of unit 0x3D8000 into routines not written yet, with their units as
// the game's table has them (0x3A8000, 0x3B8000, 0x3D0000 and 0x3DC000 answer every
// entry as a miss): each run halts in all three modes alike with the
// missing-code report naming the callee and the return point.
#include <gtest/gtest.h>

#include "tests/generated/common/services_test.h"
#include "tests/generated/common/halting_run.h"

TU_UNIT_UNWRITTEN(003a8000)
TU_UNIT_UNWRITTEN(003d0000)
TU_UNIT_UNWRITTEN(003dc000)
TU_UNIT_UNWRITTEN(003b8000)

namespace {

using namespace services_test;

class Halts : public Fixture<0x3D8000, 0x3A8000, 0x3D0000, 0x3DC000, 0x398000, 0x3B8000> {};

TEST_F(Halts, CallsIntoUnwrittenRoutinesHaltNamingTheCallee) {
  const struct {
    const char* what;
    u32 start;
    const char* reason;
  } cases[] = {
      {"the classifier's first query", 0x3D85D8, "missing code at 0x003ABCD0 (ra 0x003D85EC)"},
      {"the mode test's query", 0x3D9410, "missing code at 0x003A9698 (ra 0x003D9434)"},
      {"the clamped pair's source query", 0x3D9468, "missing code at 0x003D3228 (ra 0x003D94C8)"},
      {"the strip's continuation", 0x3DBE98, "missing code at 0x003DC000 (ra 0x00001000)"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s{.init = from_marked(kSp, kGp, [](EeContext&) {
                             wr32(kGp - 0x7210, 0);
                             wr32(kGp - 0x720C, 0);
                             wr16(kGp - 0x74D0, 0);
                             ram(0x879767)[0] = 1;
                             harness::script(0x399520, {.v0 = 0x220000, .f0 = 0, .writes = {}});
                           }),
                           .writes = {{0x220000, 0x48}}};
    halting_run::run(k.start, s, k.reason);
  }
  // The strip without a buffer leaves through the continuation's exit.
  const harness::Setup none{.init = from_marked(kSp, kGp, [](EeContext&) {
                              harness::script(0x399520, {.v0 = 0, .f0 = 0, .writes = {}});
                            })};
  halting_run::run(0x3DBE98, none, "missing code at 0x003DC158 (ra 0x00001000)");
  // The table filler's first lookup, with the record's halfword.
  const harness::Setup filler{.init = from_marked(kSp, kGp, [](EeContext& c) {
                                wr16(0x250022, 0xFFFE);
                                c.gpr[a0].lo = 0x250000;
                                c.gpr[a1].lo = 0x251000;
                              })};
  const harness::Outcome o = halting_run::run(0x3D8498, filler, "missing code at 0x003B87C8 (ra 0x003D84BC)");
  EXPECT_EQ(o.ctx.gpr[a0].lo, 0xFFFFFFFFFFFFFFFEull) << "the halfword sign-extended";
}

}  // namespace
