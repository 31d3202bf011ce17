// The history routines of unit 0x364000 against callee units with no
// routine written (each answers every entry as a miss): every run halts in
// the three modes alike with the missing-code report naming the callee and
// the return point (a tail jump keeps the caller's).
#include <gtest/gtest.h>

#include "tests/generated/common/halting_run.h"
#include "tests/generated/00364000/history.h"

TU_UNIT_UNWRITTEN(00368000)
TU_UNIT_UNWRITTEN(00370000)
TU_UNIT_UNWRITTEN(00374000)
TU_UNIT_UNWRITTEN(00394000)
TU_UNIT_UNWRITTEN(003a0000)
TU_UNIT_UNWRITTEN(003d4000)

namespace {

using namespace unit_test;
using namespace u13_history;
namespace sr = slot_record;

class HistoryHalts : public u13_tables::Fixture<0x364000, 0x368000, 0x370000, 0x374000, 0x394000, 0x3A0000, 0x3D4000> {};

TEST_F(HistoryHalts, CallsIntoUnwrittenRoutinesHaltNamingTheCallee) {
  const struct {
    const char* what;
    u32 start;
    i32 mode, mark, phase;
    const char* reason;
  } cases[] = {
      {"history_reset's tail jump", 0x3645D8, 7, 0, 0, "missing code at 0x003D46F0 (ra 0x00001000)"},
      {"history_prepare without a mark", 0x364698, 7, -2, 0, "missing code at 0x003A3108 (ra 0x003647D8)"},
      {"history_prepare from a mark", 0x364698, 7, 40, 0, "missing code at 0x003A3110 (ra 0x003647A4)"},
      {"history_step's start of play-back", 0x364B50, 2, 0, 0, "missing code at 0x00396AB0 (ra 0x00364C84)"},
      {"history_step's end", 0x364B50, 4, 0, 0, "missing code at 0x00373320 (ra 0x00364E74)"},
      {"history_step's advance shows the pair", 0x364B50, 1, 0, 0, "missing code at 0x00374D90 (ra 0x00365CF4)"},
      {"history_step's phase end", 0x364B50, 6, 0, 1, "missing code at 0x003A3330 (ra 0x00364D9C)"},
      {"history_sync_fields follows a new +0x28", 0x365300, 1, 0, 0, "missing code at 0x00368168 (ra 0x00001000)"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s{
        .init = from_marked(u13_tables::kSp, kGp,
                            [&](EeContext& c) {
                              mark_all();
                              put_case_table();
                              // W = 100, current 28: the advance lands on 30, the phase's target.
                              put_state({k.mode, 100, 28, k.mark, 4, 9});
                              wr32(var(h::kStop), 0);
                              wr32(var(h::kPhase), static_cast<u32>(k.phase));
                              wr16(sr::record(0) + 0x1E, 0);
                              wr16(sr::record(0) + 0x28, 0x1234);
                              c.gpr[a0].lo = k.start == 0x365300 ? sr::record(0) : 2;
                            }),
        .writes = variables() + history_areas() + records()};
    halting_run::run(k.start, s, k.reason);
  }
}

}  // namespace
