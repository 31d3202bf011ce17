// Calls of unit 0x3CC000's drawing library into routines not written (with
// the harness probes): units 0x398000 (the display lists) and 0x404000 (the
// cosine, the sine and the DMA chain) answer every entry as a miss here, so
// each run halts in all three modes alike with the missing-code report
// naming the callee and the return point.
#include "tests/generated/003cc000/draw_test.h"
#include "tests/generated/common/halting_run.h"

TU_UNIT_UNWRITTEN(00398000)
TU_UNIT_UNWRITTEN(00404000)

namespace {

using namespace draw_test;

TEST_F(Draw, CallsIntoUnwrittenRoutinesHaltNamingTheCallee) {
  const struct {
    u32 routine;
    u64 a0_value;
    const char* reason;
  } cases[] = {
      {0x3CD820, 0, "missing code at 0x003994C0 (ra 0x003CD834)"},  // the open of list 0
      {0x3CD868, 9, "missing code at 0x00399520 (ra 0x003CD844)"},  // a hub, through the open of list 1
      {0x3CF850, 320, "missing code at 0x00407640 (ra 0x003CF8C0)"},  // the iris's first cosine
      {0x3CEDB0, 0x280000, "missing code at 0x00404508 (ra 0x003CEE1C)"},  // the send's chain
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.routine);
    const harness::Setup s{.init = from_marked(kSp, kGp,
                                               [&k](EeContext& c) {
                                                 c.gpr[a0].lo = k.a0_value;
                                                 c.gpr[a1].lo = 22;
                                                 std::memset(ram(0x280000), 0, 0x200);
                                                 wr32(kDepth, 0x12340);  // the iris sets it before it halts
                                               }),
                           .writes = kDrawWrites + Spans{{0x280000, 0x200}}};
    halting_run::run(k.routine, s, k.reason);
  }
}

}  // namespace
