// Unit 0x35C000 as a whole: entries 0 and N + 1 are bad entries, every entry
// lies in a written routine, and the dispatcher enters the unit at the entry
// of a pc.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/clock.h"
#include "runtime/dispatch.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x35C000>;

// The written routines: the body of typed_call2_guarded, typed_call_flagged and slot_side_notify (0x35C000-0x35C22F), the forwarders
// (0x35C230-0x35C23F), typed_call3_block (0x35C240-0x35C2AF), the delta stream, the time mark and the
// view publication (0x35C2B0-0x35C487), the library, the code records and flag pools and the
// tally counters (0x35C488-0x35CD8B, 0x35CE00-0x35CE3F), the cue wrappers
// and the cue player (0x35CE40-0x35D457), everything from the
// scratchpad header to the GIF sends (0x35D458-0x35E807) and the job
// record's routines with the block and the job operations (0x35E808-0x35F36F)
// and job_update's head and blocks (0x35F370-0x35FFFF).
std::vector<u32> written() {
  return harness::entries_in<L>({{0x35C000, 0x35C230},
                                 {0x35C230, 0x35C240},
                                 {0x35C240, 0x35C2B0},
                                 {0x35C2B0, 0x35C488},
                                 {0x35C488, 0x35CD8C},
                                 {0x35CE00, 0x35CE40},
                                 {0x35CE40, 0x35D458},
                                 {0x35D458, 0x35E808},
                                 {0x35E808, 0x35F370},
                                 {0x35F370, 0x360000}});
}

class Unit35C : public UnitTest<0x35C000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
};

TEST_F(Unit35C, EntriesOutsideOneToNAreBadEntries) {
  for (const u32 e : {0u, L::count + 1}) {
    harness::reset_run();
    EeContext& c = ps2::live_context;
    c.gpr[ra].lo = 0x1000;
    testsupport::StderrCapture cap;
    L::fn(c, e, 0);
    const std::string text = cap.text();
    EXPECT_NE(text.find("[ee] bad entry into unit 0x0035C000"), std::string::npos) << text;
    EXPECT_EQ(ps2::halt_reason(), "bad entry");
    EXPECT_EQ(c.pc & 1u, 1u);
  }
  EXPECT_EQ(L::count, 406u);
}

// Every routine of the unit is written: the ranges cover every entry, and none misses.
TEST_F(Unit35C, NoEntryMissesAnyMore) {
  const std::vector<u32> mine = written();
  EXPECT_EQ(mine.size() - 1, L::count);
  EXPECT_EQ(unit_test::expect_misses_outside<L>(mine), 0u);
}

// A pc inside the unit runs from its own entry: random_step through the dispatcher.
TEST_F(Unit35C, TheDispatcherEntersAtThePcsEntry) {
  constexpr u32 kGp = 0x500000;
  harness::Setup s{.init = [](EeContext& c) {
                     c.gpr[gp].lo = kGp;
                     guest_ram::wr32(kGp - 0x65BC, 6);
                   },
                   .writes = {{kGp - 0x65BC, 4}}};
  const harness::Outcome o = harness::checked_run(0x35C678, s);
  EXPECT_EQ(guest_ram::rd32(kGp - 0x65BC), 31u);
  EXPECT_EQ(kit::entry_number<0x35C000>(0x35C678), 48u);
  EXPECT_EQ(o.cycles, 7u);
}

}  // namespace
