// Own process: the unknown-instruction counter is process-wide and never reset.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/capture_stderr.h"
#include "tests/vu/vu_fixture.h"
#include "vu/vu_interp.h"

using namespace vuasm;

namespace {

using Vu1Unknown = Vu1Fixture;

std::string line(const char* fmt, u32 a, u32 b, u32 c = 0) {
  char buf[96];
  std::snprintf(buf, sizeof buf, fmt, a, b, c);
  return buf;
}

TEST_F(Vu1Unknown, FirstThirtyTwoReportedThenSilent) {
  const u32 bad_major = 0x02u << 25 | 0x1234;      // opcode 0x02 is unassigned
  const u32 bad_arith = lower_arith(0x00, 0, 1, 2, 3);  // bits 5-0 = 0x00
  const u32 bad_special = lower_special(0x2F, 0, 0, 0);
  set_vf(1, 1.0f, 1.0f, 1.0f, 1.0f);
  load({{NOP, bad_major}, {NOP, bad_arith}, {ADD(X, 2, 1, 1), bad_special}, {NOP, IADDIU(4, 4, 1)}});
  std::vector<std::string> expected = {
      line("[vu] lower 0x%08X at 0x%04X\n", bad_major, 0x00),
      line("[vu] lower op 0x%08X at 0x%04X\n", bad_arith, 0x08),
      line("[vu] lower special 0x%X (0x%08X) at 0x%04X\n", 0x2F, bad_special, 0x10),
  };
  testsupport::StderrCapture cap;
  for (int run = 0; run < 11; ++run) vu_interpret(1, 0);  // 33 unknown instructions
  const std::vector<std::string> lines = cap.lines();
  ASSERT_EQ(lines.size(), 32u);
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i] + "\n", expected[i % 3]) << i;
  // Skipped, not fatal: the rest of each pair and program ran.
  EXPECT_EQ(r.vi[4], 11u);
  EXPECT_EQ(r.vf[2][0], fbits(2.0f));
}

}  // namespace
