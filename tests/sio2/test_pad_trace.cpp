// PS2_TRACE_PAD set for the whole program: the transfer, edge and host lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/clock.h"
#include "sio2/pad_host.h"
#include "sio2/pad.h"
#include "sio2/sio2.h"
#include "tests/sio2/sio2_util.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace sio2test;
using Lines = std::vector<std::string>;

class PadTrace : public ::testing::Test {
 protected:
  void SetUp() override {
    ps2::sio2::host_pad_connected[0] = 1;
    ps2::sio2::host_pad_connected[1] = 0;
    sio2_reset();
  }
};

TEST_F(PadTrace, TransfersInsideTheFieldWindow) {
  struct Row {
    u64 field;
    bool printed;
  };
  // Both ends of the window are inclusive: fields 630 and 1080 print, their neighbours 629 and
  // 1081 do not.
  for (const Row& row : {Row{629, false}, Row{630, true}, Row{1080, true}, Row{1081, false}}) {
    ps2::run_state.frame = row.field;
    // A new capture per row keeps one field's line out of the next comparison.
    testsupport::StderrCapture capture;
    transfer(0, "01 42 00 00 00", 5);
    Lines expected;
    if (row.printed)
      expected.push_back("[pad] f " + std::to_string(row.field) +
                         " port 0 ctrl2 00000000 in 01 42 00 00 00 out FF 41 5A FF FF");
    EXPECT_EQ(capture.lines(), expected) << row.field;
  }
}

TEST_F(PadTrace, NoDevicePortAndCardPort) {
  ps2::run_state.frame = 700;
  // SEND1 and SEND2 registers alternate, so one port's SEND2 is 8 bytes after the previous port's;
  // offset 8 is port 1, whose value the trace prints as ctrl2.
  sio2_write(ps2::sio2::kSio2Send2 + 8, 0x0005FFFF);
  testsupport::StderrCapture capture;
  // The line shows just the two bytes sent, while the reply is filled to the three requested.
  transfer(1, "01 42", 3);
  transfer(2, "81 26", 2);  // the card port is not traced here
  EXPECT_EQ(capture.lines(), Lines{"[pad] f 700 port 1 ctrl2 0005FFFF in 01 42 out FF FF FF"});
}

TEST_F(PadTrace, EdgesAndHostButtons) {
  // Field 12 is outside the transfer window, which keeps transfer lines out of the expected list
  // and shows that edge and host lines do not depend on it.
  ps2::run_state.frame = 12;
  testsupport::StderrCapture capture;
  pad_set_buttons(0, 0x4000);
  pad_set_buttons(0, 0x4000);  // unchanged: no line
  pad_set_buttons(1, 0x0008);
  pad_latch_edges(0, 0x0020);
  transfer(0, "01 43 00 00 00", 5);  // not a 0x42 poll: edges stay
  transfer(0, "01 42 00 00 00", 5);
  transfer(0, "01 42 00 00 00", 5);  // nothing latched
  EXPECT_EQ(capture.lines(), (Lines{"[host-pad] f 12 port 0 buttons 4000", "[host-pad] f 12 port 1 buttons 0008",
                                    "[pad-edge] f 12 port 0 sampled 0020"}));
}

}  // namespace
