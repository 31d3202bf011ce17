// PS2_IOP_PROBE_MEM=36 (36 & 31 = a0): each probe line is followed by the 16
// words at a0 while a0 & 0x1FFFFFFF is at most 0x1FFFC0. PS2_IOP_PROBE is set here,
// before the interpreter first runs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "iop/cpu.h"
#include "iop/hle.h"
#include "iop/threads.h"
#include "tests/support/capture_stderr.h"
#include "tests/support/env.h"

namespace {

void set32(u32 a, u32 v) { std::memcpy(iop_ram + (a & kIopRamMask), &v, 4); }

std::vector<std::string> probe_once(u32 a0) {
  iop_cpu.gpr[4] = a0;
  iop_cpu.pc = 0x1000;
  iop_cpu.npc = 0x1004;
  testsupport::StderrCapture cap;
  i64 budget = 1;
  iop_interpret(iop_cpu, budget);
  return cap.lines();
}

TEST(ProbeMem, SixteenWordsAtTheRegister) {
  testsupport::set_env("PS2_IOP_PROBE", "1000");
  EXPECT_TRUE(iop_probe_parse());
  set32(0x1000, 0);  // nop
  for (u32 i = 0; i < 16; ++i) set32(0x4000 + 4 * i, 0x11110000u + i);
  for (u32 i = 0; i < 16; ++i) set32(0x1FFFC0 + 4 * i, 0xEEEE0000u + i);

  // The variable's text is printed as it stands ("36": register 36 & 31 = 4).
  std::string want = "[iop-probe]   r36:";
  char w[16];
  for (u32 i = 0; i < 16; ++i) {
    std::snprintf(w, sizeof w, " %08X", 0x11110000u + i);
    want += w;
  }
  auto lines = probe_once(0x80004000);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("[iop-probe] 0x00001000 a0 80004000 ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], want);

  // The last whole line of RAM still prints; past it nothing follows.
  lines = probe_once(0xA01FFFC0);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].substr(0, 27), "[iop-probe]   r36: EEEE0000");
  EXPECT_EQ(lines[1].substr(lines[1].size() - 9), " EEEE000F");
  EXPECT_EQ(probe_once(0x001FFFC4).size(), 1u);
  // Only the top three bits are masked: 0x200000 is past the limit.
  EXPECT_EQ(probe_once(0x00200000).size(), 1u);
}

}  // namespace
