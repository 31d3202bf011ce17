// PS2_TRACE_MC set for the whole program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sio2/memcard.h"
#include "tests/sio2/memcard_fixture.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace sio2test;
using Lines = std::vector<std::string>;

using CardTrace = MemcardTest;

TEST_F(CardTrace, OneLinePerCommand) {
  {
    // Swallows whatever load() prints; its scope ends before the second capture starts, so only
    // the commands' own lines are compared.
    testsupport::StderrCapture quiet;
    load();
  }
  // Byte 1589 lies five bytes into page 3, so the traced page has to come from dividing by 528 and
  // rounding down.
  ps2::sio2::memcard.position = 528 * 3 + 5;
  testsupport::StderrCapture capture;
  card_transfer("81 43 04", 10);
  card_transfer("81 23 10 00 00 00", 6);
  card_transfer("01 23", 2);  // not a card frame: no line
  EXPECT_EQ(capture.lines(), (Lines{"[mc] cmd 43 in 3 out 10 page 3", "[mc] cmd 23 in 6 out 6 page 3"}));
}

}  // namespace
