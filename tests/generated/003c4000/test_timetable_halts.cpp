// The time table screen 0x3C4C40 and the one-total drawing 0x3C52E8 of unit
// 0x3C4000 against callee units with no routine written (0x3CC000 and
// 0x3B4000 answer every entry as a miss; the other units are recording
// stubs): each run halts in all three modes alike at its first call into
// them, the report naming the callee and the return point.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/generated/003c4000/text_fixture.h"
#include "tests/generated/common/halting_run.h"

TU_UNIT_UNWRITTEN(003b4000)
TU_UNIT_UNWRITTEN(003cc000)

namespace {

using namespace text_fixture;

class TimetableHalts : public EveryUnitTest<kSp, kGp> {};

TEST_F(TimetableHalts, TheFirstCallIntoAnUnwrittenUnitHalts) {
  const struct {
    const char* what;
    u32 start;
    u32 target, ra;
    u64 cycles;
  } cases[] = {
      {"the screen's backdrop", 0x3C4C40, 0x3CD728, 0x3C4C78, 14},
      {"the total's split", 0x3C52E8, 0x3B6388, 0x3C5324, 15},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s{.init = from_marked(kSp, kGp,
                                               [](EeContext&) {
                                                 std::memset(ram(kSp - 0x200), 0xCC, 0x210);
                                                 wr32(kDepth, 0x12340);
                                                 wr64(kColourWord, 0x1122334455667788ull);
                                               }),
                           .memory = {{ram(kSp - 0x200), 0x210}, {ram(kDepth), 0x18}},
                           .writes = text_writes()};
    const harness::Outcome o = halting_run::run(k.start, s, halting_run::missing_code(k.target, k.ra));
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

}  // namespace
