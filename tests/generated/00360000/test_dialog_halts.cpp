// The job, tween, dialog, tally and flag-pool routines of units 0x35C000 and
// 0x360000 against callee units with no routine written yet (0x3AC000,
// 0x3B4000, 0x3DC000, 0x3E4000 answer every entry as a miss): each run
// halts in all three modes alike with the missing-code report naming the
// callee and the return point.
#include <gtest/gtest.h>

#include <cstring>

#include "generated/units/common/dialog_records.h"
#include "tests/generated/common/halting_run.h"
#include "tests/generated/common/dialog_run.h"

TU_UNIT_UNWRITTEN(003ac000)
TU_UNIT_UNWRITTEN(003b4000)
TU_UNIT_UNWRITTEN(003dc000)
TU_UNIT_UNWRITTEN(003e4000)

namespace {

using namespace unit_test;
constexpr u32 kRecord = dialog_records::dialog::kRecord, kRecordBytes = 0xA8;
constexpr u32 kSlot = 0x879640;

class Halts : public UnitTest<0x35C000, 0x360000, 0x364000, 0x3AC000, 0x3B4000, 0x3DC000, 0x3E4000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
    std::memset(ram(kRecord), 0, kRecordBytes);
    std::memset(ram(0x416078), 0, 0x100);
  }
};

TEST_F(Halts, CallsIntoUnwrittenRoutinesHaltNamingTheCallee) {
  const struct {
    const char* what;
    u32 start;
    u64 a0, a1;
    const char* reason;
  } cases[] = {
      {"random_set_member", 0x35C7A8, 0x51E940, 0, "missing code at 0x003ADA28 (ra 0x0035C7D4)"},
      {"slot_set_code", 0x35C8D0, kSlot, 3, "missing code at 0x003AD8E0 (ra 0x0035C900)"},
      {"flag_pool_add_a", 0x35C998, 2, 0, "missing code at 0x003AD9D8 (ra 0x0035C9B8)"},
      {"flag_pools_copy_c0", 0x35CAE0, 0, 0, "missing code at 0x003AD9A8 (ra 0x00001000)"},
      {"dialog_update_message", 0x360B90, kRecord, 0, "missing code at 0x003DEB80 (ra 0x00360BC0)"},
      {"dialog_show_message", 0x360A30, kRecord, 1, "missing code at 0x003E5020 (ra 0x00360AC4)"},
      {"dialog_input_bit8", 0x360EE0, kRecord, 0, "missing code at 0x003B4D28 (ra 0x00360F08)"},
      {"tween_step with a box", 0x360530, kRecord + 0x28, 0, "missing code at 0x003DC768 (ra 0x00001000)"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s{.init =
                               [&k](EeContext& c) {
                                 // Message 1 has one line; the input word has bit 0x100;
                                 // the message box has a width and a height.
                                 std::memset(ram(kRecord), 0, kRecordBytes);
                                 *ram(0x416078 + 8 + 5) = 1;
                                 wr32(kRecord + 0x20, 0x100);
                                 wr32(kRecord + 0x28 + 0x20, 10);
                                 wr32(kRecord + 0x28 + 0x24, 10);
                                 wr32(kRecord + 0x28 + 0x14, 256);
                                 c.gpr[sp].lo = u13_dialog::kSp;
                                 c.gpr[gp].lo = u13_dialog::kGp;
                                 c.gpr[a0].lo = k.a0;
                                 c.gpr[a1].lo = k.a1;
                               },
                           .memory = {{ram(kRecord), kRecordBytes}},
                           .writes = {{kRecord, kRecordBytes}, {kSlot, 0x30}}};
    halting_run::run(k.start, s, k.reason);
  }
}

// dialog_run_main's own signal call: state 9 through a fixture table word
// reaches block 0x3611EC, which with F clear signals first.
TEST_F(Halts, MainDialogHaltsAtItsSignal) {
  const harness::Setup s{.init =
                             [](EeContext& c) {
                               std::memset(ram(kRecord), 0, kRecordBytes);
                               std::memset(ram(dialog_records::job::kRecord), 0, dialog_records::job::kEnd);
                               wr32(dialog_records::job::at(dialog_records::job::kResult54), 1);
                               wr32(kRecord, 9);
                               wr32(0x4FC2A0 + 4 * 9, 0x3611EC);
                               c.gpr[sp].lo = u13_dialog::kSp;
                               c.gpr[gp].lo = u13_dialog::kGp;
                             },
                         .memory = {{ram(kRecord), kRecordBytes}},
                         .writes = {{kRecord, kRecordBytes}}};
  halting_run::run(0x360F40, s, "missing code at 0x003B4D28 (ra 0x00361208)");
}

}  // namespace
