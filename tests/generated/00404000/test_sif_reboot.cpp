// The IOP reboot end to end: guest_iop_reboot of unit 0x404000 sets the RPC
// layer up and down, runs the reboot request's head in unit 0x400000 and its
// body back in unit 0x404000, whose SifSetDma reaches the SIF.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/cop.h"
#include "runtime/memory.h"
#include "tests/generated/common/file_client_machine.h"
#include "tests/generated/common/fresh_machine.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;

constexpr u32 kSp = 0x1F0000, kName = 0x1F8000, kPrefix = 0x5F3F80;
constexpr u32 kIopReboot = 0x404190, kRebootHead = 0x403FF0;
// The reset packet guest_iop_reset builds and sends.
constexpr harness::Span kResetPacket{0x1FCACC0, 0x68};

void fresh_machine(EeContext& c) {
  u11_machine::fresh_machine(c, {.side = u11_machine::Side::iop, .gs = u11_machine::Gs::reset, .sp = kSp, .gp = 0});
  c.cop0[kCop0Status] = kStatusEie | 1;
  std::memset(ram(0x1FC8900), 0, 0x1FCAD00 - 0x1FC8900);
  wr32(0x4F5670, 0);
  std::memcpy(ram(kPrefix), "rom0:UDNL ", 11);
  std::memcpy(ram(kName), "cdrom0:\\IOPRP.IMG;1", 20);
  c.gpr[a0].lo = kName;
}

// The reboot sets the RPC layer up (and down again) and builds the reset
// packet; its text lies in its own frame.
harness::Setup reboot_setup(std::function<void(EeContext&)> more = nullptr) {
  harness::Setup s = harness::chained(fresh_machine, std::move(more),
                                      {{ram(0x1FC8900), 0x1FCAD00 - 0x1FC8900}, {ram(kSp - 0x200), 0x200}});
  s.writes = fio_machine::kRpcLayerSetup;
  s.writes.push_back(kResetPacket);
  return s;
}

using U11SifReboot = UnitTest<0x3FC000, 0x400000, 0x404000>;

TEST_F(U11SifReboot, IopRebootReachesTheSifWithTheImageName) {
  const harness::Setup s = reboot_setup();
  {
    testsupport::StderrCapture quiet;
    EXPECT_TRUE(harness::same_in_all_modes(kIopReboot, s));
  }
  testsupport::StderrCapture err;
  const harness::Outcome o = harness::run(kIopReboot, harness::Mode::plain, s);
  EXPECT_TRUE(o.finished);
  const std::vector<std::string> lines = err.lines();
  const std::string want = "[sif] IOP reboot requested with \"rom0:UDNL cdrom0:\\IOPRP.IMG;1\"";
  EXPECT_NE(std::find(lines.begin(), lines.end(), want), lines.end()) << (lines.empty() ? "" : lines[0]);
  // The head ran, in between the two units, and the layer was set up and down.
  const auto& p = harness::probes();
  const auto head = std::find(p.begin(), p.end(), kRebootHead);
  ASSERT_NE(head, p.end());
  ASSERT_NE(head + 1, p.end());
  EXPECT_EQ(*(head + 1), 0x404000u);
  EXPECT_EQ(rd32(0x4F5670), 0u);
  EXPECT_EQ(rd32(0x1FCACC0 + 8), 0x80000003u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_TRUE(o.faults.empty());
}

// Each character of the name costs 7 in the length loop, 7 in the copy into
// the frame and 7 in guest_iop_reset's copy into the packet. The whole run
// (the layer's set-up and exit, the system calls included) is the placed
// layout of the units as written.
TEST_F(U11SifReboot, IopRebootChargesSevenPerCharacterInEachOfItsThreeLoops) {
  u64 cycles[2] = {};
  for (const u32 extra : {0u, 1u}) {
    const harness::Setup s = reboot_setup([extra](EeContext&) {
      if (extra) std::memcpy(ram(kName), "cdrom0:\\IOPRP2.IMG;1", 21);
    });
    testsupport::StderrCapture quiet;
    const harness::Outcome o = harness::run(kIopReboot, harness::Mode::plain, s);
    ASSERT_TRUE(o.finished);
    cycles[extra] = o.cycles;
  }
  EXPECT_EQ(cycles[1] - cycles[0], 3u * 7u);
  EXPECT_EQ(cycles[0], 7448u);
}

}  // namespace
