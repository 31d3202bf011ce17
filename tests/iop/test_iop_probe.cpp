// PS2_IOP_PROBE="1004, 0x1010,,": probes at 0x1004, 0x1010 and (two
// separators in a row) 0; they fire at every mirror of their address.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

#include "iop/clock.h"
#include "iop/cpu.h"
#include "iop/hle.h"
#include "iop/threads.h"
#include "tests/support/capture_stderr.h"

namespace {

// The mask folds mirrored addresses back into RAM.
void set32(u32 a, u32 v) { std::memcpy(iop_ram + (a & kIopRamMask), &v, 4); }

class Probe : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clearing first gives the handler below id 0, which the trap word 0xFC000000 relies on.
    hle_clear();
    // Asking for a reschedule is what makes the interpreter stop at the trap.
    hle_register("test", 0, [](ps2::iop::Cpu&) { iop_request_reschedule(); });
    // 0x0000-0x1014: addiu v0, v0, 1, with the stop trap at 0x1014.
    for (u32 a = 0; a < 0x1014; a += 4) set32(a, 0x24420001);
    set32(0x1014, 0xFC000000);
    iop_cpu = ps2::iop::Cpu{};
    iop_sched.threads.clear();
    IopThread t;
    t.id = 3;
    t.status = kIopThreadRun;
    // The record is built by hand, without the kernel's thread calls; id 3 is what the probe line
    // prints.
    iop_sched.threads.emplace(3, std::move(t));
    iop_sched.current = 3;
    iop_sched.reschedule = false;
  }
  static std::vector<std::string> run_from(u32 pc) {
    iop_cpu.pc = pc;
    iop_cpu.npc = pc + 4;
    iop_sched.reschedule = false;
    testsupport::StderrCapture cap;
    // The program has about 0x406 words, so the trap ends the run well before the budget does.
    i64 budget = 0x2000;
    iop_interpret(iop_cpu, budget);
    return cap.lines();
  }
};

TEST_F(Probe, LinesAtEachProbedAddress) {
  EXPECT_TRUE(iop_probe_parse());
  iop_cpu.gpr[4] = 0xA0;
  iop_cpu.gpr[5] = 0xA1;
  iop_cpu.gpr[6] = 0xA2;
  iop_cpu.gpr[7] = 0xA3;
  iop_cpu.gpr[2] = 0;
  iop_cpu.gpr[3] = 0xB1;
  iop_cpu.gpr[16] = 0x50;
  iop_cpu.gpr[17] = 0x51;
  iop_cpu.gpr[31] = 0xFFFFFFFF;
  // Above 32 bits, so a truncated time would show in the printed line.
  iop_clock.now = 0x123456789ull;
  // The instructions at 0xFFC and 0x1000 run before the first probe, which prints v0 as 2: the
  // line shows the registers before the probed instruction executes.
  const auto lines = run_from(0xFFC);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            "[iop-probe] 0x00001004 a0 000000A0 a1 000000A1 a2 000000A2 a3 000000A3 v0 00000002 "
            "v1 000000B1 s0 00000050 s1 00000051 ra FFFFFFFF thread 3 time 4886718345");
  EXPECT_EQ(lines[1].rfind("[iop-probe] 0x00001010 a0 000000A0", 0), 0u) << lines[1];
}

TEST_F(Probe, AddressZeroAndMirrors) {
  // Starting at zero passes all three probes. The printed address keeps its upper bits, although
  // matching ignores them.
  const auto lines = run_from(0x80000000);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].rfind("[iop-probe] 0x80000000 ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("[iop-probe] 0x80001004 ", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind("[iop-probe] 0x80001010 ", 0), 0u) << lines[2];
  // A RAM mirror two megabytes up fires too.
  const auto mirror = run_from(0x00201000);
  ASSERT_EQ(mirror.size(), 2u);
  EXPECT_EQ(mirror[0].rfind("[iop-probe] 0x00201004 ", 0), 0u) << mirror[0];
}

TEST_F(Probe, NoCurrentThreadShowsZero) {
  // Thread 3 stays in the table; only the current id is cleared.
  iop_sched.current = 0;
  const auto lines = run_from(0x1010);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(" thread 0 time "), std::string::npos) << lines[0];
}

TEST_F(Probe, NeighbouringWordsDoNotFire) {
  // Runs 0x1008 and 0x100C, the words between two probes, before reaching 0x1010.
  const auto lines = run_from(0x1008);
  ASSERT_EQ(lines.size(), 1u);  // 0x1010 only
  EXPECT_EQ(lines[0].rfind("[iop-probe] 0x00001010 ", 0), 0u) << lines[0];
}

}  // namespace
