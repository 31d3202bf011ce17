// The PS2_TRACE_PAD dump of 128-byte IOP-to-EE transfers; the variable is
// set for this test's process before the IOP starts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "iop/hle.h"
#include "sif/sif_iop.h"
#include "tests/sif/sif_fixture.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace siftest;

// Sends 128 bytes with the values 0 to 127 through export 7 and returns what was printed. The
// capture begins just before the dispatch, so other messages stay out of the result.
std::string dma128() {
  for (u32 i = 0; i < 128; ++i) iop_ram[0x60000 + i] = static_cast<u8>(i);
  const u32 rec[4] = {0x60000, 0x140000, 128, 0};
  std::memcpy(iop_ram + 0x61000, rec, 16);
  ps2::iop::Cpu c{};
  c.gpr[ps2::iop::kA0] = 0x61000;
  c.gpr[ps2::iop::kA1] = 1;
  testsupport::StderrCapture cap;
  hle_dispatch(c, static_cast<u32>(hle_lookup("sifman", 7)));
  return cap.text();
}

class PadTrace : public SifFixture {};

TEST_F(PadTrace, DumpOnlyInItsFieldsAndFor128Bytes) {
  ps2::sif::install_iop_side();
  std::string bytes;
  char hex[3];
  for (u32 i = 0; i < 128; ++i) {
    // Two hex digits and the terminating zero fill the three bytes exactly.
    std::snprintf(hex, sizeof hex, "%02X", i);
    bytes += hex;
  }
  struct Case {
    u64 frame;
    bool dumped;
  };
  // Both ends of the window are included: frames 630 and 1080 print, while 629 and 1081 do not.
  for (const Case& c : {Case{629, false}, Case{630, true}, Case{1080, true}, Case{1081, false}}) {
    ps2::run_state.frame = c.frame;
    const std::string want =
        c.dumped ? "[pad-dma] f " + std::to_string(c.frame) + " src 00060000 dst 00140000 data" + bytes + "\n" : "";
    EXPECT_EQ(dma128(), want) << c.frame;
  }
  // Other sizes are not dumped.
  ps2::run_state.frame = 700;
  const u32 rec[4] = {0x60000, 0x140000, 64, 0};
  std::memcpy(iop_ram + 0x61000, rec, 16);
  ps2::iop::Cpu c{};
  c.gpr[ps2::iop::kA0] = 0x61000;
  c.gpr[ps2::iop::kA1] = 1;
  testsupport::StderrCapture cap;
  hle_dispatch(c, static_cast<u32>(hle_lookup("sifman", 7)));
  EXPECT_EQ(cap.text(), "");
}

}  // namespace
