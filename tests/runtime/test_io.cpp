/*
 * Checks that an access to a hardware address reaches the right device, by going in through the
 * dispatch and looking at the device's own accessors, or the other way round. What no device takes
 * ends up in the unmodelled map or as an "[io]" line on stderr, so the tests compare both as well.
 * Devices, map and options are global, which is why table rows start with hw::reset(), then
 * prepare the device, and only then open the stderr capture and make the access. The last tests
 * cover the slow load and store handlers, the resets, and the DMAC's registers without the
 * dispatch.
 */
#include "hw/io.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dmac/dmac.h"
#include "gs/gif.h"
#include "gs/gs.h"
#include "hw/hw.h"
#include "ipu/ipu.h"
#include "runtime/ee_context.h"
#include "runtime/memory.h"
#include "runtime/options.h"
#include "sif/sif.h"
#include "tests/support/capture_stderr.h"
#include "vif/vif.h"
#include "vu/vu1.h"

namespace {

namespace hw = ps2::hw;
using Lines = std::vector<std::string>;

// Put into the live context by SetUp; its value doesn't matter, but the report lines must quote
// it.
constexpr u32 kPc = 0x0020AB40;
// A 64-bit register whose two words are told apart in the tests by reading or writing at +0 and
// +4.
constexpr u32 kSiglblid = 0x12001080;

// Builds the exact text of a report. The address has eight digits and the value no leading zeros:
// a write of 3 to 0x1000F130 gives "[io] write 0x1000F130 = 0x3 (pc 0x0020AB40)".
std::string io_line(const char* kind, u32 a, unsigned long long v) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "[io] %s 0x%08X = 0x%llX (pc 0x%08X)", kind, a, v, kPc);
  return buf;
}

std::string hex(u32 a) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", a);
  return buf;
}

// Interrupts stay disabled, so INTC_STAT reads without the latch.
class Io : public ::testing::Test {
 protected:
  void SetUp() override {
    ps2::live_context.pc = kPc;
    ps2::live_context.cop0[12] = 0;
    // With tracing off an address is reported on its first unmodelled access only; with it on,
    // repeats are reported too. Tests that expect a line for both a write and a read of one
    // address switch it on.
    ps2::options.trace_io = false;
    hw::reset();
  }
  // The option outlives the test, so one that turned it on mustn't leave it on for tests outside
  // this fixture.
  void TearDown() override { ps2::options.trace_io = false; }
};

// Each row puts a device into a known state through the device itself, then
// reads its address through the dispatch. A misrouted read lands in the map
// (0 and a report) or in a neighbour that holds a different value.
TEST_F(Io, ThirtyTwoBitReadsReachTheDeviceOfEachRow) {
  // The setups are lambdas without captures, as they must convert to plain function pointers, so
  // they can use only globals and constants. The VIF rows for MARK and C3 write different values
  // to both units, so that a read of the wrong one can't match. Addresses such as 0x1000081C check
  // that the low four bits don't matter: it reads the same register as 0x10000810.
  const struct {
    const char* name;
    u32 addr;
    void (*setup)();
    u32 expect;
  } cases[] = {
      {"D_STAT before the DMAC range", 0x1000E010, [] { hw::state.dstat = 0x00250013; }, 0x00250013},
      {"INTC_MASK", 0x1000F010, [] { hw::state.intc_mask = 0x3A5; }, 0x3A5},
      {"INTC_STAT without latch", 0x1000F000,
       [] { hw::state.intc_status = 0x104; hw::state.intc_latch = 0x800; }, 0x104},
      {"GS SIGLBLID low", kSiglblid, [] { ps2::gs::write_priv(kSiglblid, 0xAABBCCDD11223344ull); },
       0x11223344},
      {"GS SIGLBLID high", kSiglblid + 4,
       [] { ps2::gs::write_priv(kSiglblid, 0xAABBCCDD11223344ull); }, 0xAABBCCDD},
      {"GS CSR high", 0x12001004, [] {}, static_cast<u32>(ps2::gs::kCsrAfterReset >> 32)},
      {"GS CSR low", 0x12001000, [] {}, static_cast<u32>(ps2::gs::kCsrAfterReset)},
      {"GS IMR", 0x12001010, [] {}, static_cast<u32>(ps2::gs::kImrAfterReset)},
      {"DMAC GIF MADR", 0x1000A010, [] { dmac_write_reg(0x1000A010, 0x00123450); }, 0x00123450},
      {"DMAC D_CTRL", 0x1000E000, [] { dmac_write_reg(0x1000E000, 0x5); }, 0x5},
      {"GIF_STAT shows M3R", 0x10003020, [] { gif_write_reg(0x10003010, 1); }, 1},
      {"GIF_MODE reads 0", 0x10003010, [] { gif_write_reg(0x10003010, 1); }, 0},
      {"VIF1 MARK", 0x10003C30, [] { vif_write_reg(1, 0x30, 0x1111); vif_write_reg(0, 0x30, 0x2222); },
       0x1111},
      {"VIF0 MARK", 0x10003830, [] { vif_write_reg(1, 0x30, 0x1111); vif_write_reg(0, 0x30, 0x2222); },
       0x2222},
      {"VIF1 C3, the last register", 0x10003D70,
       [] { vif_write_reg(1, 0x170, 0x33); vif_write_reg(0, 0x170, 0x44); }, 0x33},
      {"VIF0 C3", 0x10003970, [] { vif_write_reg(1, 0x170, 0x33); vif_write_reg(0, 0x170, 0x44); },
       0x44},
      {"VIF1 last word, no register", 0x10003FFC, [] { vif_write_reg(1, 0x3FC, 0x33); }, 0},
      {"IPU_CTRL", 0x10002010, [] { hw::io_write32(0x10002010, 0x40000000); }, 0},
      {"timer 0 COMP", 0x10000020, [] { hw::timer_write(0, hw::kTimerComp, 0x1234); }, 0x1234},
      {"timer 1 MODE", 0x10000810, [] { hw::timer_write(1, hw::kTimerMode, 0x81); }, 0x81},
      {"timer 1 MODE, low bits ignored", 0x1000081C, [] { hw::timer_write(1, hw::kTimerMode, 0x81); },
       0x81},
      {"timer 2 HOLD", 0x10001030, [] { hw::timer_write(2, hw::kTimerHold, 0xBEEF); }, 0xBEEF},
      {"timer 3 MODE after reset", 0x10001810, [] {}, 0x183},
      {"SIF register 2", 0x1000F210, [] {}, 0x1E000},
      {"SIF register 4", 0x1000F230, [] {}, 0x60000},
      {"reads zero, unreported", 0x1000F130, [] {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    hw::reset();
    c.setup();
    // A copy, taken after the setup, so the comparison below tells only what the read itself did
    // to the map.
    const auto map_before = hw::io_unmodelled();
    testsupport::StderrCapture cap;
    EXPECT_EQ(hw::io_read32(c.addr), c.expect);
    EXPECT_EQ(cap.lines(), Lines{});
    EXPECT_TRUE(hw::io_unmodelled() == map_before);
  }
}

// Each row writes through the dispatch and looks at the device that should
// have taken it; nothing may reach the map or be reported.
TEST_F(Io, ThirtyTwoBitWritesReachTheDeviceOfEachRow) {
  // Several registers don't simply store the value. D_STAT clears low bits and toggles high ones
  // where a 1 is written: 0x00010003 written with 0x00030001 leaves 3 & ~1 = 2 below and 1 ^ 3 = 2
  // above, so 0x00020002. INTC_MASK toggles, 6 ^ 3 = 5, and INTC_STAT clears, 0xF & ~5 = 0xA. A
  // timer's COMP keeps 16 bits, so 0x12345 becomes 0x2345. CHCR reads back without STR, bit 8,
  // which turns 0xFFFFFFFF into 0xFFFFFEFF.
  const struct {
    const char* name;
    void (*setup)();
    u32 addr;
    u32 value;
    u64 (*observe)();
    u64 expect;
  } cases[] = {
      {"D_STAT clears a status bit, toggles a mask bit", [] { hw::state.dstat = 0x00010003; },
       0x1000E010, 0x00030001, [] { return u64{hw::state.dstat}; }, 0x00020002},
      {"D_STAT never reaches the DMAC", [] {}, 0x1000E010, 0x00030000,
       [] { return u64{dmac_read_reg(0x1000E010)}; }, 0},
      {"INTC_MASK toggles", [] { hw::state.intc_mask = 0x6; }, 0x1000F010, 0x3,
       [] { return u64{hw::state.intc_mask}; }, 0x5},
      {"INTC_STAT clears", [] { hw::state.intc_status = 0xF; }, 0x1000F000, 0x5,
       [] { return u64{hw::state.intc_status}; }, 0xA},
      {"GS low word replaces the whole register",
       [] { ps2::gs::write_priv(kSiglblid, 0xAABBCCDD11223344ull); }, kSiglblid, 0x55,
       [] { return ps2::gs::read_priv(kSiglblid); }, 0x55},
      {"GS high word dropped", [] { ps2::gs::write_priv(kSiglblid, 0xAABBCCDD11223344ull); },
       kSiglblid + 4, 0x55, [] { return ps2::gs::read_priv(kSiglblid); }, 0xAABBCCDD11223344ull},
      {"GS IMR high word dropped", [] {}, 0x12001014, 0xFFFFFFFF,
       [] { return ps2::gs::read_priv(0x12001010); }, ps2::gs::kImrAfterReset},
      {"DMAC toSPR MADR", [] {}, 0x1000D410, 0x70000100,
       [] { return u64{dmac_read_reg(0x1000D410)}; }, 0x70000100},
      {"DMAC fromSPR CHCR with STR reads STR clear", [] {}, 0x1000D000, 0x00000105,
       [] { return u64{dmac_read_reg(0x1000D000)}; }, 0x00000005},
      {"DMAC VIF0 CHCR with STR reads STR clear", [] {}, 0x10008000, 0xFFFFFFFF,
       [] { return u64{dmac_read_reg(0x10008000)}; }, 0xFFFFFEFF},
      {"GIF_MODE keeps bit 0", [] {}, 0x10003010, 0xFFFFFFFF,
       [] { return u64{gif_read_reg(0x10003020)}; }, 1},
      {"GIF_CTRL RST clears the mode", [] { gif_write_reg(0x10003010, 1); }, 0x10003000, 1,
       [] { return u64{gif_read_reg(0x10003020)}; }, 0},
      {"GIF_CTRL without RST keeps the mode", [] { gif_write_reg(0x10003010, 1); }, 0x10003000, 2,
       [] { return u64{gif_read_reg(0x10003020)}; }, 1},
      {"VIF1 ERR", [] {}, 0x10003C20, 0x7, [] { return u64{vif_read_reg(1, 0x20)}; }, 0x7},
      {"VIF1 write leaves VIF0 alone", [] {}, 0x10003C20, 0x7,
       [] { return u64{vif_read_reg(0, 0x20)}; }, 0},
      {"VIF0 R0", [] {}, 0x10003900, 0x3F800000, [] { return u64{vif_read_reg(0, 0x100)}; },
       0x3F800000},
      {"timer 1 COMP", [] {}, 0x10000820, 0x12345, [] { return u64{hw::timer_read(1, hw::kTimerComp)}; },
       0x2345},
      {"timer 3 HOLD, low bits ignored", [] {}, 0x1000183C, 0x77,
       [] { return u64{hw::timer_read(3, hw::kTimerHold)}; }, 0x77},
      {"timer 0 COMP untouched by timer 1", [] {}, 0x10000820, 0x99,
       [] { return u64{hw::timer_read(0, hw::kTimerComp)}; }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    hw::reset();
    c.setup();
    testsupport::StderrCapture cap;
    hw::io_write32(c.addr, c.value);
    // Read from the device and not through the dispatch, so a read misrouted in the same way as
    // the write couldn't hide the error.
    EXPECT_EQ(c.observe(), c.expect);
    EXPECT_EQ(cap.lines(), Lines{});
    EXPECT_TRUE(hw::io_unmodelled().empty());
  }
}

// The IPU register block and the input FIFO's 32-bit writes are routed (no
// map entry, no report); the FIFOs' 32-bit reads are unmodelled. With no
// input, IPU_TOP's high word says fewer than 32 bits remain.
TEST_F(Io, IpuAddressesTakeWritesAndOnlyTheRegisterBlockReads) {
  const struct {
    u32 addr;
    bool write_routed;
    bool read_routed;
    u32 read_value;
  } cases[] = {
      {0x10002000, true, true, 0},      {0x10002010, true, true, 0},   {0x10002034, true, true, 0x80000000u},
      {0x1000203C, true, true, 0},      {0x10007010, true, false, 0},  {0x1000701C, true, false, 0},
      {0x10007000, false, false, 0xC0DE}, {0x10002040, false, false, 0xC0DE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(hex(c.addr));
    hw::reset();
    // Needed for the rows where neither access is routed: the write already reports the address,
    // and without tracing the read after it would be silent.
    ps2::options.trace_io = true;
    testsupport::StderrCapture cap;
    hw::io_write32(c.addr, 0xC0DE);
    const u32 got = hw::io_read32(c.addr);
    Lines expect;
    if (!c.write_routed) expect.push_back(io_line("write", c.addr, 0xC0DE));
    // An unrouted write leaves 0xC0DE in the map and the read finds it there. A routed write went
    // to the FIFO and left no entry, so the unmodelled read gives 0.
    if (!c.read_routed) expect.push_back(io_line("read", c.addr, c.write_routed ? 0 : 0xC0DE));
    EXPECT_EQ(got, c.read_value);
    EXPECT_EQ(cap.lines(), expect);
    // Only the unrouted write makes an entry; an unmodelled read adds none.
    EXPECT_EQ(hw::io_unmodelled().count(c.addr), c.write_routed ? 0u : 1u);
  }
}

// The four registers lie 0x10 apart from 0x1000F200, so register 3 is at 0x1000F220. It gathers
// bits: 0x0F0 | 0x101 = 0x1F1.
TEST_F(Io, SifRegistersFollowTheirSmallRules) {
  testsupport::StderrCapture cap;
  hw::io_write32(0x1000F200, 0x11);
  hw::io_write32(0x1000F200, 0x22);  // register 1 takes the value
  hw::io_write32(0x1000F220, 0x0F0);
  hw::io_write32(0x1000F22C, 0x101);  // register 3 ORs, low four bits ignored
  hw::io_write32(0x1000F210, 0x5);    // 2 and 4 ignore writes
  hw::io_write32(0x1000F230, 0x5);
  const struct {
    u32 addr;
    u32 expect;
  } reads[] = {{0x1000F200, 0x22}, {0x1000F204, 0x22}, {0x1000F210, 0x1E000},
               {0x1000F220, 0x1F1}, {0x1000F230, 0x60000}, {0x1000F23C, 0x60000}};
  for (const auto& r : reads) EXPECT_EQ(hw::io_read32(r.addr), r.expect) << hex(r.addr);
  EXPECT_EQ(cap.lines(), Lines{});
  EXPECT_TRUE(hw::io_unmodelled().empty());

  // The same registers by number, as get_reg() sees them: what the dispatch stored must come back
  // here. Numbers without a register, such as 0 and 5, give 0.
  const struct {
    u32 reg;
    u32 expect;
  } gets[] = {{1, 0x22}, {2, 0x1E000}, {3, 0x1F1}, {4, 0x60000}, {0x80000002, 1}, {0, 0}, {5, 0},
              {0x80000001, 0}};
  for (const auto& g : gets) EXPECT_EQ(ps2::sif::get_reg(g.reg), g.expect) << g.reg;
  // Both of these hold fixed values, so a set is dropped without changing what the next get
  // returns.
  ps2::sif::set_reg(0x80000002, 7);
  ps2::sif::set_reg(2, 7);
  EXPECT_EQ(ps2::sif::get_reg(0x80000002), 1u);
  EXPECT_EQ(ps2::sif::get_reg(2), 0x1E000u);
}

// A read of 0x1000F520 is answered from the map entry of 0x1000F590, so the two addresses share
// one value. The read is modelled and makes no report, but it does create the entry when there is
// none.
TEST_F(Io, DEnablerReadsWhatWasWrittenToDEnablew) {
  testsupport::StderrCapture cap;
  EXPECT_EQ(hw::io_read32(0x1000F520), 0u);  // never written: entry with 0 created
  EXPECT_EQ(hw::io_unmodelled(), (std::map<u32, u64>{{0x1000F590, 0}}));
  hw::io_write32(0x1000F590, 0x12345678);
  EXPECT_EQ(hw::io_read32(0x1000F520), 0x12345678u);
  hw::io_write32(0x1000F590, 0x9);
  EXPECT_EQ(hw::io_read32(0x1000F520), 0x9u);
  EXPECT_EQ(hw::io_read32(0x1000F590), 0x9u);
  // One line for three accesses to 0x1000F590: the first write reports the address and the second
  // write and the read stay silent. The earlier read of 0x1000F520 didn't use up that report.
  EXPECT_EQ(cap.lines(), Lines{io_line("write", 0x1000F590, 0x12345678)});
  EXPECT_EQ(hw::io_unmodelled(), (std::map<u32, u64>{{0x1000F590, 0x9}}));
}

// Reads and writes share one mark per address, so after a reported read the first write is silent
// but still stored. Unlike 0x1000F520, a plain unmodelled read must not create an entry, or merely
// looking at an address would change the map.
TEST_F(Io, UnmodelledReadIsReportedOnceAndLeavesTheMap) {
  testsupport::StderrCapture cap;
  EXPECT_EQ(hw::io_read32(0x1000F700), 0u);
  EXPECT_TRUE(hw::io_unmodelled().empty());
  EXPECT_EQ(hw::io_read32(0x1000F700), 0u);
  hw::io_write32(0x1000F700, 0x44);  // already reported by the read
  EXPECT_EQ(hw::io_read32(0x1000F700), 0x44u);
  hw::io_write32(0x1000F130, 0x3);  // stored and reported, though it reads 0
  EXPECT_EQ(hw::io_read32(0x1000F130), 0u);
  EXPECT_EQ(cap.lines(), (Lines{io_line("read", 0x1000F700, 0), io_line("write", 0x1000F130, 0x3)}));
  EXPECT_EQ(hw::io_unmodelled(), (std::map<u32, u64>{{0x1000F130, 0x3}, {0x1000F700, 0x44}}));
}

// Outside the GS a 64-bit access is two 32-bit ones, low word first. The order shows in the report
// lines and wherever both halves hit the same register.
TEST_F(Io, SixtyFourBitAccessesAreWholeOnlyForTheGs) {
  ps2::options.trace_io = true;
  testsupport::StderrCapture cap;
  hw::io_write64(0x1000F300, 0x1122334455667788ull);
  EXPECT_EQ(hw::io_read64(0x1000F300), 0x1122334455667788ull);
  hw::io_write64(kSiglblid, 0x0102030405060708ull);
  EXPECT_EQ(ps2::gs::read_priv(kSiglblid), 0x0102030405060708ull);
  EXPECT_EQ(hw::io_read64(kSiglblid), 0x0102030405060708ull);
  // Elsewhere two halves, each routed on its own. VIF1 0x30 is MARK and 0x34
  // no register: the high half is dropped by the VIF, not reported.
  hw::io_write64(0x10003C30, 0xAAAA0000BBBB0000ull);
  // The low half only. Had the high half been taken for MARK as well, it would have come last and
  // left 0xAAAA0000 here.
  EXPECT_EQ(vif_read_reg(1, 0x30), 0xBBBB0000u);
  EXPECT_EQ(vif_read_reg(1, 0x34), 0u);
  EXPECT_EQ(hw::io_read64(0x10003C30), 0x00000000BBBB0000ull);
  // VIF1 0x100 and 0x104 are both R0: the high half lands after the low one.
  hw::io_write64(0x10003D00, 0xAAAA0000BBBB0000ull);
  EXPECT_EQ(vif_read_reg(1, 0x100), 0xAAAA0000u);
  // The next register, 0x10 further on, must stay untouched by the high half.
  EXPECT_EQ(vif_read_reg(1, 0x110), 0u);
  // Both halves of the read return R0, so its value appears twice.
  EXPECT_EQ(hw::io_read64(0x10003D00), 0xAAAA0000AAAA0000ull);
  // Tracing is on, so the read reports its halves again after the write did. The GS and VIF
  // accesses add no line.
  EXPECT_EQ(cap.lines(), (Lines{
                             io_line("write", 0x1000F300, 0x55667788),
                             io_line("write", 0x1000F304, 0x11223344),
                             io_line("read", 0x1000F300, 0x55667788),
                             io_line("read", 0x1000F304, 0x11223344),
                         }));
  EXPECT_EQ(hw::io_unmodelled(),
            (std::map<u32, u64>{{0x1000F300, 0x55667788}, {0x1000F304, 0x11223344}}));
}

// FIFO windows are served without a report and leave the destination zero
// (the devices behind them have nothing to deliver here); other addresses
// are reported. The quadword is a MARK VIFcode and three NOPs, so a VIF
// window shows which VIF took it.
TEST_F(Io, QuadwordAccessesOnlyServeTheFifoWindows) {
  enum Op { Read, Write };
  const struct {
    Op op;
    u32 addr;
    const char* reported;  // nullptr: served by a FIFO
  } cases[] = {
      {Read, 0x10005000, nullptr},  {Read, 0x10005FF0, nullptr},    {Read, 0x10007000, nullptr},
      {Read, 0x10004000, "read128"}, {Read, 0x10006000, "read128"}, {Read, 0x10007010, "read128"},
      {Read, 0x10008000, "read128"}, {Write, 0x10006000, nullptr},  {Write, 0x10006FF0, nullptr},
      {Write, 0x10005000, nullptr}, {Write, 0x10004000, nullptr},   {Write, 0x10004FF0, nullptr},
      {Write, 0x10007010, nullptr}, {Write, 0x10007000, "write128"}, {Write, 0x10008000, "write128"},
      {Write, 0x10003000, "write128"},
  };
  // The top byte, 0x07, is the MARK command and the low 16 bits, 0x2120, are what ends up in the
  // VIF's MARK register.
  const u32 src[4] = {0x07002120, 0, 0, 0};
  // Windows are 4 KB wide, so 0x10004FF0 still belongs to the one at 0x10004000.
  const auto in_window = [](u32 a, u32 base) { return (a & ~0xFFFu) == base; };
  for (const auto& c : cases) {
    SCOPED_TRACE(hex(c.addr) + (c.op == Read ? " read" : " write"));
    hw::reset();
    // A value for the rows at 0x10008000 to leave alone: a quadword access there is reported and
    // must not reach the DMAC register. STR, 0x100, is left out of it, as it wouldn't read back.
    dmac_write_reg(0x10008000, 0x44);
    hw::io_write32(0x10007000, 0x66);  // a map entry the quadword must not see
    const auto map_before = hw::io_unmodelled();
    // Switched on only after the map entry above was written, and before the capture, so that
    // write is no part of the expected lines.
    ps2::options.trace_io = true;
    testsupport::StderrCapture cap;
    Lines expect;
    if (c.op == Read) {
      u8 q[16];
      // Not zero, so the comparison below proves that io_read128 cleared all 16 bytes, in the
      // reported rows too.
      std::memset(q, 0x5A, sizeof q);
      hw::io_read128(c.addr, q);
      const u8 zeros[16] = {};
      EXPECT_EQ(0, std::memcmp(q, zeros, 16));
      if (c.reported) expect.push_back(io_line(c.reported, c.addr, 0));
    } else {
      hw::io_write128(c.addr, src);
      // The report of a quadword write quotes its first word only.
      if (c.reported) expect.push_back(io_line(c.reported, c.addr, 0x07002120));
    }
    const bool to_vif0 = c.op == Write && in_window(c.addr, 0x10004000);
    const bool to_vif1 = c.op == Write && in_window(c.addr, 0x10005000);
    // Both units are checked on each row, reads included, so a quadword that went to the wrong VIF
    // shows up as well.
    EXPECT_EQ(vif_read_reg(0, 0x30), to_vif0 ? 0x2120u : 0u);
    EXPECT_EQ(vif_read_reg(1, 0x30), to_vif1 ? 0x2120u : 0u);
    EXPECT_EQ(cap.lines(), expect);
    EXPECT_TRUE(hw::io_unmodelled() == map_before);
    EXPECT_EQ(dmac_read_reg(0x10008000), 0x44u);
    ps2::options.trace_io = false;
  }
}

// The handlers take CPU addresses, and the kseg0 and kseg1 forms must lead to the same device:
// 0xB000F010 and 0x1000F010 are both INTC_MASK.
TEST_F(Io, SlowHandlersReachTheDevices) {
  hw::state.intc_mask = 0x0000A5C3;
  hw::state.intc_status = 0x00003C10;
  ps2::gs::write_priv(kSiglblid, 0x0BADF00DCAFE0001ull);
  dmac_write_reg(0x1000A020, 0x80);
  // Narrow loads pick their part out of the register's word. With 0x3C10 in INTC_STAT, the byte at
  // +1 is 0x3C.
  const struct {
    const char* name;
    u64 (*load)();
    u64 expect;
  } loads[] = {
      {"INTC_MASK through kseg1", [] { return u64{ee_load32_slow(0xB000F010)}; }, 0xA5C3},
      {"INTC_STAT bits 8-15", [] { return u64{ee_load8_slow(0x1000F001)}; }, 0x3C},
      {"INTC_STAT bits 0-15 through kseg0", [] { return u64{ee_load16_slow(0x9000F000)}; }, 0x3C10},
      {"GS SIGLBLID whole", [] { return ee_load64_slow(0xB2001080); }, 0x0BADF00DCAFE0001ull},
      {"GS SIGLBLID high word", [] { return u64{ee_load32_slow(0x12001084)}; }, 0x0BADF00D},
      {"DMAC GIF QWC", [] { return u64{ee_load32_slow(0xB000A020)}; }, 0x80},
      {"SIF register 2", [] { return u64{ee_load32_slow(0x1000F210)}; }, 0x1E000},
  };
  testsupport::StderrCapture cap;
  for (const auto& l : loads) EXPECT_EQ(l.load(), l.expect) << l.name;
  // The store must keep the register's toggle rule on its way through: 0xA5C3 ^ 0x3 = 0xA5C0.
  ee_store32_slow(0xB000F010, 0x3);
  EXPECT_EQ(hw::state.intc_mask, 0x0000A5C0u);
  // Only STR is written, and the register reads back as 0 because STR isn't seen set afterwards.
  ee_store32_slow(0x1000D000, 0x100);
  EXPECT_EQ(dmac_read_reg(0x1000D000), 0u);
  u8 q[16];
  std::memset(q, 0x5A, sizeof q);
  ee_load128_slow(0xB0007000, q);
  const u8 zeros[16] = {};
  EXPECT_EQ(0, std::memcmp(q, zeros, 16));
  EXPECT_EQ(cap.lines(), Lines{});
  EXPECT_TRUE(hw::io_unmodelled().empty());
}

TEST_F(Io, ResetClearsTheDevicesAndVu1) {
  // Either reset alone must bring VU1 to the same state, so each gets its own pass over registers
  // filled with junk.
  void (*const resets[])() = {[] { hw::reset(); }, [] { vu1_reset(); }};
  for (auto reset : resets) {
    std::memset(&vu1_regs, 0xA5, sizeof vu1_regs);
    for (u32& w : vu_top_itop) w = 0x1234;
    reset();
    VuRegs expect;
    // Cleared with memset and not by an initializer, because memcmp looks at padding bytes too.
    std::memset(&expect, 0, sizeof expect);
    // The one part that isn't zero: 0x3F800000 is 1.0f, the constant w of VF0.
    expect.vf[0][3] = 0x3F800000;
    EXPECT_EQ(0, std::memcmp(&vu1_regs, &expect, sizeof expect));
    for (u32 w : vu_top_itop) EXPECT_EQ(w, 0u);
  }
  // Gives the GIF, both VIFs and the DMAC something to lose. The mode is checked through
  // 0x10003020, since 0x10003010 reads 0 whether it was reset or not.
  gif_write_reg(0x10003010, 1);
  vif_write_reg(0, 0x30, 1);
  vif_write_reg(1, 0x100, 2);
  dmac_write_reg(0x1000C010, 3);
  dmac_write_reg(0x1000E060, 4);
  hw::reset();
  EXPECT_EQ(gif_read_reg(0x10003020), 0u);
  EXPECT_EQ(vif_read_reg(0, 0x30), 0u);
  EXPECT_EQ(vif_read_reg(1, 0x100), 0u);
  EXPECT_EQ(dmac_read_reg(0x1000C010), 0u);
  EXPECT_EQ(dmac_read_reg(0x1000E060), 0u);
}

// Calls the DMAC directly, without the fixture, so it has to reset the device itself. The range
// runs from 0x10008000 up to and including 0x1000E06C. Being in range doesn't mean there is a
// register: 0x10008060 and 0x10008004 are accepted but keep nothing. The channel registers at
// +0x80 keep 0x20A0 of 0xA0A5, losing bit 15 and the set bits among the low four.
TEST(Dmac, RangeAndRegisters) {
  // Each row writes 0xA0A5 (no STR bit) and reads back what is kept.
  const struct {
    u32 addr;
    bool in_range;
    u32 kept;
  } cases[] = {
      {0x10007FFC, false, 0},     {0x10008000, true, 0xA0A5}, {0x10008010, true, 0xA0A5},
      {0x10008080, true, 0x20A0}, {0x10008060, true, 0},      {0x10008004, true, 0},
      {0x1000B400, true, 0xA0A5}, {0x1000C830, true, 0xA0A5}, {0x1000D480, true, 0x20A0},
      {0x1000E050, true, 0xA0A5}, {0x1000E06C, true, 0},      {0x1000E070, false, 0},
  };
  dmac_reset();
  for (const auto& c : cases) {
    SCOPED_TRACE(hex(c.addr));
    EXPECT_EQ(dmac_is_reg(c.addr), c.in_range);
    // Outside the range only the range check is tested; the register functions aren't called with
    // such addresses.
    if (!c.in_range) continue;
    dmac_write_reg(c.addr, 0x0000A0A5);
    EXPECT_EQ(dmac_read_reg(c.addr), c.kept);
  }
}

}  // namespace
