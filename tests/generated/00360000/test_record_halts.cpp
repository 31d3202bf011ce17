// The slot records' transition and channels of unit 0x360000 against callee
// units with no routine written yet, as the game's table has them (0x3A8000,
// 0x3AC000, 0x3D0000 and 0x3E8000 answer every entry as a miss, unit
// 0x350000 runs as written): each run halts in all three
// modes alike with the missing-code report naming the callee and the
// return point.
#include <gtest/gtest.h>

#include "tests/generated/common/halting_run.h"
#include "tests/generated/00360000/slot_record.h"

TU_UNIT_UNWRITTEN(003a8000)
TU_UNIT_UNWRITTEN(003ac000)
TU_UNIT_UNWRITTEN(003d0000)
TU_UNIT_UNWRITTEN(003e8000)

namespace {

using namespace u13_slot_record;

class RecordHalts : public Fixture<0x350000, 0x360000, 0x364000, 0x3A8000, 0x3AC000, 0x3D0000, 0x3E8000> {};

TEST_F(RecordHalts, CallsIntoUnwrittenRoutinesHaltNamingTheCallee) {
  const struct {
    const char* what;
    u32 start;
    u64 a1;
    u16 flags;
    const char* reason;
  } cases[] = {
      {"slot_transition_start", 0x362B38, 3, 0, "missing code at 0x003D3228 (ra 0x00362B6C)"},
      {"slot_transition_update", 0x362C28, 0, 0, "missing code at 0x003AF358 (ra 0x00362C40)"},
      {"slot_channels_set, a transition", 0x362E90, 3, 0, "missing code at 0x003D3228 (ra 0x00362B6C)"},
      {"slot_channels_update", 0x3632E0, 0, 0, "missing code at 0x003A9698 (ra 0x00363310)"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s{.init = unit_test::from_marked(kSp, kGp,
                                                          [&k](EeContext& c) {
                                                            place_record();
                                                            wr16(kR + sr::kChanFlags, k.flags);
                                                            set_kind_byte(kGetAllA, 0);
                                                            c.gpr[a0].lo = kR;
                                                            c.gpr[a1].lo = k.a1;
                                                            c.gpr[a2].lo = k.flags ? 1 : 12;  // kind
                                                            c.gpr[a3].lo = 2;
                                                          }),
                           .memory = {{ram(kR + 0xB040), 0x100}},
                           .writes = {{kR + 0xB040, 0x100}}};  // the fields set before the call
    halting_run::run(k.start, s, k.reason);
  }
}

}  // namespace
