// The IPU's end-of-run statistics and its command trace. PS2_TRACE_IPU is
// read once per process, so each trace setting is its own test program
// (IPU_MSG_CASE): 0 without the variable, 1 with "2", 2 with "soon".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ipu/ipu.h"
#include "ipu_test_fixture.h"
#include "tests/support/capture_stderr.h"
#include "tests/support/env.h"

namespace {

using namespace iputest;
using IpuMessages = IpuTest;

#if IPU_MSG_CASE == 0

// The rows check the counters as well as the state left at the end. Codes with a zero count are
// left out of the line, and a code that is not implemented is still counted, as C:1 shows.
TEST_F(IpuMessages, StatisticsLine) {
  const struct {
    const char* name;
    bool commands;
    std::vector<std::string> lines;
  } cases[] = {
      {"nothing run", false,
       {"[ipu] commands: stalls 0 out 0 qwords, busy 0 decoding 0 cmd 0x00000000 in 0 bytes bit 0 out 0"}},
      {"several commands", true,
       {"[ipu] command 0xC0000000 is not implemented",
        "[ipu] commands: 0:1 4:1 7:1 9:2 C:1 stalls 1 out 16 qwords, busy 1 decoding 1 cmd 0x40000000 in 0 bytes "
        "bit 5 out 768"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // gtest calls SetUp once per test, not once per row, so each row calls it again to start from
    // the fixture's state.
    SetUp();
    testsupport::StderrCapture err;
    if (c.commands) {
      feed(std::vector<u8>(400, 0x80));
      cmd(0x70000001);  // CSC of one macroblock: 1024 bytes out
      cmd(0x90000000);
      cmd(0x90010001);
      // Channel 3 takes 16 quadwords, 256 of the 1024 bytes the CSC made. That gives "out 16
      // qwords" and leaves the 768 bytes at the end of the line.
      start_from_ipu(0x30000, 16);
      // Drops what the CSC left of the input and sets the bit position to 5, so the FDEC below
      // finds nothing to read.
      cmd(0x00000005);  // BCLR
      cmd(0xC0000000);
      cmd(0x40000000);  // FDEC on an empty FIFO: stalls
    }
    ps2::ipu::stats();
    EXPECT_EQ(err.lines(), c.lines);
  }
}

TEST_F(IpuMessages, NoTraceWithoutTheVariableEvenIfSetLater) {
  testsupport::StderrCapture err;
  cmd(0x90000000);
  testsupport::set_env("PS2_TRACE_IPU", "0");
  cmd(0x90000000);
  cmd(0x00000000);
  EXPECT_TRUE(err.lines().empty());
  // With tracing off the writes are not even counted, so the count stays 0 after three commands.
  EXPECT_EQ(st().trace_count, 0u);
}

#elif IPU_MSG_CASE == 1

TEST_F(IpuMessages, TraceStartsAtTheSecondWrite) {
  feed({0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF});
  ctrl(0x00010000);
  testsupport::StderrCapture err;
  cmd(0x90000000);
  EXPECT_TRUE(err.text().empty()) << "the first write is before the start";
  testsupport::StderrCapture err2;
  cmd(0x40000004);  // FDEC skipping 4 bits
  cmd(0x00000003);  // BCLR
  // After the 4-bit skip the result holds the next 32 bits, and "next" holds 64 bits padded with
  // zeros past the end. BCLR empties the input but keeps the old result.
  EXPECT_EQ(err2.lines(), (std::vector<std::string>{
                              "[ipu] cmd 0x40000004 -> result 12345678 ctrl 00010000 bit 4 next 123456789ABCDEF0",
                              "[ipu] cmd 0x00000003 -> result 12345678 ctrl 00010000 bit 3 next 0000000000000000",
                          }));
  EXPECT_EQ(st().trace_count, 3u);
}

TEST_F(IpuMessages, TraceCoversTwoHundredThousandWrites) {
  testsupport::StderrCapture err;
  // With a start of 2, i = 0 comes too early and i = 200001 too late, so i = 1 to 200000 are
  // traced. The low nine bits vary with i, which lets the first and last lines be told apart: the
  // last is 0x90000140.
  for (u32 i = 0; i < 200002; ++i) cmd(0x90000000 | (i & 0x1FF));
  const std::vector<std::string> lines = err.lines();
  ASSERT_EQ(lines.size(), 200000u) << "writes 2 to 200001";
  EXPECT_EQ(lines.front(), "[ipu] cmd 0x90000001 -> result 00000000 ctrl 00000000 bit 0 next 0000000000000000");
  char last[96];
  std::snprintf(last, sizeof last, "[ipu] cmd 0x%08X -> result 00000000 ctrl 00000000 bit 0 next 0000000000000000",
                0x90000000u | (200000u & 0x1FF));
  EXPECT_EQ(lines.back(), last);
}

#else

TEST_F(IpuMessages, TraceOfAValueThatIsNotANumberStartsAtOnce) {
  cmd(0x00000010);
  testsupport::StderrCapture err;
  cmd(0x40000000);  // FDEC stalls: the line still follows the write
  EXPECT_EQ(err.lines(), std::vector<std::string>{
                             "[ipu] cmd 0x40000000 -> result 00000000 ctrl 00000000 bit 16 next 0000000000000000"});
  // The BCLR was traced too, but before the capture began. It counts here, and its bit pointer of
  // 16 shows in the captured line.
  EXPECT_EQ(st().trace_count, 2u);
  EXPECT_TRUE(st().stalled);
}

#endif

}  // namespace
