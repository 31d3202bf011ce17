// The slot records' transition and channels of unit 0x360000 against callee
// units with no routine written yet, as the game's table has them (0x3A8000,
// 0x3AC000, 0x3D0000 and 0x3E8000 answer every entry as a miss): each run
// halts in all three modes alike with the missing-code report naming the
// callee and the return point.
#include <gtest/gtest.h>

#include "tests/generated/halting_run.h"
#include "tests/generated/u13_slot_record.h"

TU_UNIT_UNWRITTEN(003a8000)
TU_UNIT_UNWRITTEN(003ac000)
TU_UNIT_UNWRITTEN(003d0000)
TU_UNIT_UNWRITTEN(003e8000)

namespace {

using namespace u13_slot_record;

class RecordHalts : public Fixture<0x360000, 0x364000, 0x3A8000, 0x3AC000, 0x3D0000, 0x3E8000> {};

TEST_F(RecordHalts, CallsIntoUnwrittenRoutinesHaltNamingTheCallee) {
  const struct {
    const char* what;
    u32 start;
    u64 a1;
    const char* reason;
  } cases[] = {
      {"slot_transition_start", 0x362B38, 3, "missing code at 0x003D3228 (ra 0x00362B6C)"},
      {"slot_transition_update", 0x362C28, 0, "missing code at 0x003AF358 (ra 0x00362C40)"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s{.init =
                               [&k](EeContext& c) {
                                 place_record();
                                 harness::mark_registers(c);
                                 c.gpr[sp].lo = kSp;
                                 c.gpr[gp].lo = kGp;
                                 c.gpr[a0].lo = kR;
                                 c.gpr[a1].lo = k.a1;
                                 c.gpr[a2].lo = 1;
                                 c.gpr[a3].lo = 2;
                               },
                           .memory = {{ram(kR + 0xB040), 0x100}}};
    const harness::Outcome o = halting_run::run(k.start, s, k.reason);
    EXPECT_TRUE(o.stores.size() <= 6u);  // the frame alone
    for (const harness::Span& st : o.stores) EXPECT_LT(st.addr, kSp);
  }
}

}  // namespace
