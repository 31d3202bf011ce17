// PS2_IOP_PROBE set to an empty text: probes are on, none is set.
#include <gtest/gtest.h>

#include <cstring>

#include "iop/cpu.h"
#include "tests/support/capture_stderr.h"

TEST(ProbeEmpty, OnButNothingFires) {
  EXPECT_TRUE(iop_probe_parse());
  for (u32 a = 0; a < 0x40; a += 4) {
    const u32 addiu = 0x24420001;
    std::memcpy(iop_ram + a, &addiu, 4);
  }
  iop_cpu.pc = 0;
  iop_cpu.npc = 4;
  testsupport::StderrCapture cap;
  i64 budget = 16;
  iop_interpret(iop_cpu, budget);
  EXPECT_TRUE(cap.lines().empty());
  EXPECT_EQ(iop_cpu.gpr[2], 16u);
}
