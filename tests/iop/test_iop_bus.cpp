/*
 * Tests the IOP's hardware registers, its memory map and the path from a raised interrupt line to
 * a guest handler. Register behaviour is written as tables of steps that are replayed on a freshly
 * reset machine, and the expected stderr lines are compared as strictly as the values. The
 * fixtures build on each other: IopBus resets, IopIntc adds finished DMA channels, and IopDelivery
 * loads small assembled handlers that log their argument in IOP RAM. An interrupt passes through
 * raise or a DMA flag, then iop_intc_next, the acknowledge and the handler.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "iop/boot.h"
#include "iop/bus.h"
#include "iop/clock.h"
#include "iop/cpu.h"
#include "iop/interrupts.h"
#include "iop/threads.h"
#include "iop/trace.h"
#include "tests/iop/iop_asm.h"
#include "tests/support/capture_stderr.h"

namespace {

using testsupport::StderrCapture;
using Lines = std::vector<std::string>;

constexpr u32 kIStat = 0x1F801070, kIMask = 0x1F801074, kICtrl = 0x1F801078;
// A finished channel sets flag bit 24 + channel in the first register for channels 0 to 6, and bit
// 24 + (channel - 7) in the second for 7 to 12. Channels 1 and 6 together therefore read
// 0x42000000. The enable bits sit 8 places lower, and bit 23 of the first register is the master
// enable.
constexpr u32 kDicr = 0x1F8010F4, kDicr2 = 0x1F801574;
// io_line() puts this pc into the expected text, so the fixture has to load it into the CPU before
// any access is traced.
constexpr u32 kPc = 0x00012340;

// Register block of a DMA channel; word 0 MADR, 1 BCR, 2 CHCR, 3 TADR.
constexpr u32 dma(u32 channel, u32 word) {
  // The channels lie in two blocks of 16 bytes each: dma(2, 2) is 0x1F8010A8 and dma(10, 2) is
  // 0x1F801538.
  return (channel < 7 ? 0x1F801080 + 16 * channel : 0x1F801500 + 16 * (channel - 7)) + 4 * word;
}
constexpr u32 chcr(u32 channel) { return dma(channel, 2); }

// The CHCR value is the one written, still with its start bit, although a register read afterwards
// shows that bit cleared.
std::string not_emulated(u32 channel, u32 madr, u32 bcr, u32 chcr_value) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "[iop-dma] channel %u start madr 0x%08X bcr 0x%08X chcr 0x%08X (not emulated)",
                channel, madr, bcr, chcr_value);
  return buf;
}

std::string io_line(const char* what, u32 address, u32 value) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "[iop-io] %s 0x%08X = 0x%X (pc 0x%08X)", what, address, value, kPc);
  return buf;
}

class IopBus : public ::testing::Test {
 protected:
  void SetUp() override {
    iop_set_trace(false, false);
    iop_reset();
    // Set after iop_reset so that the reset cannot overwrite it.
    iop_cpu.pc = kPc;
  }
};

// One step of a bus scenario.
enum class Op { Read, Write, Raise, Done, Event, Clock };
struct Step {
  Op op;
  u32 width;  // bytes, for Read and Write
  u32 address;
  // 64 bits wide because clock steps go beyond 32 bits; the other operations narrow it to u32 when
  // they run.
  u64 value;  // written, expected, line, channel or clock
};
// These short builders keep the table rows readable; fields that an operation does not use are 0.
Step R(u32 width, u32 address, u32 expect) { return {Op::Read, width, address, expect}; }
Step W(u32 width, u32 address, u32 value) { return {Op::Write, width, address, value}; }
Step raise(u32 line) { return {Op::Raise, 0, 0, line}; }
Step done(u32 channel) { return {Op::Done, 0, 0, channel}; }
Step event(u32 channel) { return {Op::Event, 0, 0, channel}; }
Step clock(u64 now) { return {Op::Clock, 0, 0, now}; }

u32 bus_read(u32 width, u32 address) {
  return width == 1 ? iop_read8(address) : width == 2 ? iop_read16(address) : iop_read32(address);
}
void bus_write(u32 width, u32 address, u32 value) {
  if (width == 1) {
    iop_write8(address, value);
  } else if (width == 2) {
    iop_write16(address, value);
  } else {
    iop_write32(address, value);
  }
}

struct BusCase {
  const char* name;
  std::vector<Step> steps;
  // The complete stderr output of the scenario, in order. An empty list means that nothing may be
  // printed.
  Lines lines;
};

// Some expected values need arithmetic. The USB frame count is the clock divided by 0x9000, kept
// to 16 bits: 0x9000 * 3 + 5 reads 3 and 0x9000 * 0x10001 wraps to 1. Timers give the low 32 bits
// of the clock, so 0x123456789 reads 0x23456789. Writing DICR stores the enables and clears those
// flags written as 1, which is why 0xFFFF0000 leaves 0x00FF0000. At the end of RAM, bytes beyond
// 0x1FFFFF read as zero and are dropped on writing; they do not wrap to address 0.
const BusCase kBusCases[] = {
    {"ictrl_read_clears",
     {R(4, kICtrl, 1), R(4, kICtrl, 0), W(4, kICtrl, 3), R(1, kICtrl, 1), R(4, kICtrl, 0)},
     {}},
    {"istat_write_acknowledges_zero_bits",
     {raise(0), raise(3), raise(9), raise(17), raise(32), R(4, kIStat, 0x20209), W(4, kIStat, 0xFFFFFFF7),
      R(4, kIStat, 0x20201), W(4, kIStat, 0), R(4, kIStat, 0)},
     {}},
    {"imask_stored", {W(4, kIMask, 0x20009), R(4, kIMask, 0x20009)}, {}},
    {"dicr_ffff0000_sets_enables_and_clears_flags",
     {W(4, chcr(1), 0x01000000), W(4, chcr(6), 0x01000000), R(4, kDicr, 0x42000000), W(4, kDicr, 0xFFFF0000),
      R(4, kDicr, 0x00FF0000)},
     {not_emulated(1, 0, 0, 0x01000000), not_emulated(6, 0, 0, 0x01000000)}},
    {"dicr_00ff0000_keeps_flags",
     {W(4, chcr(1), 0x01000000), W(4, chcr(6), 0x01000000), W(4, kDicr, 0x00FF0000), R(4, kDicr, 0x42FF0000)},
     {not_emulated(1, 0, 0, 0x01000000), not_emulated(6, 0, 0, 0x01000000)}},
    {"dicr_bit31_never_stored",
     {W(4, kDicr, 0x80000000), R(4, kDicr, 0), W(4, kDicr, 0xFFFFFFFF), R(4, kDicr, 0x00FFFFFF),
      W(4, kDicr2, 0xFFFFFFFF), R(4, kDicr2, 0x00FFFFFF)},
     {}},
    {"dicr2_flag_written_with_one_is_cleared",
     {W(4, chcr(8), 0x01000000), W(4, chcr(9), 0x01000000), R(4, kDicr2, 0x06000000), W(4, kDicr2, 0x02000000),
      R(4, kDicr2, 0x04000000)},
     {not_emulated(8, 0, 0, 0x01000000), not_emulated(9, 0, 0, 0x01000000)}},
    {"chcr_start_on_channel_10_not_emulated",
     {W(4, dma(10, 0), 0x1234), W(4, dma(10, 1), 0x00020010), W(4, chcr(10), 0x01000200), R(4, chcr(10), 0x200),
      R(4, kDicr2, 0x08000000), R(4, kIStat, 0x8)},
     {not_emulated(10, 0x1234, 0x00020010, 0x01000200)}},
    {"chcr_word_and_byte_reads_agree",
     {W(4, chcr(2), 0x7E000201), R(4, chcr(2), 0x7E000201), R(1, chcr(2) + 3, 0x7E), R(2, chcr(2) + 2, 0x7E00),
      R(1, chcr(2) + 1, 0x02), R(1, chcr(2), 0x01)},
     {}},
    {"dma_byte_and_half_writes_merge",
     {W(4, dma(2, 0), 0x11223344), W(1, dma(2, 0) + 2, 0xAA), R(4, dma(2, 0), 0x11AA3344), W(2, dma(2, 0), 0xBBCC),
      R(4, dma(2, 0), 0x11AABBCC), W(4, dma(13, 3), 0x55667788), R(4, dma(13, 3), 0x55667788)},
     {}},
    {"chcr_top_byte_write_starts_channel",
     {W(1, chcr(2) + 3, 0x01), R(4, chcr(2), 0), R(4, kDicr, 0x04000000), R(4, kIStat, 0x8)},
     {not_emulated(2, 0, 0, 0x01000000)}},
    {"chcr_write_not_covering_bit24_does_not_start",
     {W(1, chcr(2) + 3, 0x00), W(2, chcr(2), 0xFFFF), W(1, chcr(2) + 2, 0xFF), R(4, chcr(2), 0x00FFFFFF),
      R(4, kDicr, 0), R(4, kIStat, 0)},
     {}},
    {"spu2_channel_busy_until_its_event",
     {W(4, dma(4, 1), 0x00030010), W(4, chcr(4), 0x01000201), R(4, chcr(4), 0x01000201), R(4, kIStat, 0),
      event(4), R(4, chcr(4), 0x201), R(4, kDicr, 0x10000000), R(4, kIStat, 0x8), W(4, kDicr, 0x10000000),
      event(4), R(4, kDicr, 0)},
     {}},
    {"spu2_core1_channel_busy_until_done",
     {W(4, chcr(7), 0x01000000), R(4, chcr(7), 0x01000000), done(7), R(4, kDicr2, 0x01000000)},
     {}},
    {"sio2_channels_busy_until_done",
     {W(4, chcr(11), 0x01000000), W(4, chcr(12), 0x01000000), R(4, chcr(11), 0x01000000), done(12),
      R(4, kDicr2, 0x20000000), done(11), R(4, chcr(11), 0), R(4, kDicr2, 0x30000000)},
     {}},
    {"done_on_idle_channel_does_nothing",
     {done(3), event(3), done(14), event(99), R(4, kDicr, 0), R(4, kIStat, 0)},
     {}},
    {"channel_13_completes_without_a_flag",
     {W(4, chcr(13), 0x01000000), R(4, chcr(13), 0), R(4, kDicr, 0), R(4, kDicr2, 0), R(4, kIStat, 0x8)},
     {not_emulated(13, 0, 0, 0x01000000)}},
    {"scratchpad_through_kseg",
     {W(4, 0x1F800004, 0xCAFEBABE), R(4, 0x9F800004, 0xCAFEBABE), R(4, 0xBF800004, 0xCAFEBABE),
      R(2, 0x1F800007, 0xCAFE), R(1, 0x1F800005, 0xBA), W(4, 0x9F800006, 0x11223344), R(4, 0x1F800004, 0x11223344),
      W(4, 0x1F8003FC, 0x99), R(4, 0x1F8003FC, 0x99), R(4, 0x00000004, 0), R(4, 0x1F800400, 0)},
     {io_line("read", 0x1F800400, 0)}},
    {"ram_mirrored_below_8mb",
     {W(4, 0x00150100, 0x11), R(4, 0x00350100, 0x11), R(4, 0x00750100, 0x11), R(4, 0x80150100, 0x11),
      R(4, 0xA0750100, 0x11), W(2, 0x80750102, 0x2233), R(4, 0x00150100, 0x22330011), R(4, 0x00800000, 0)},
     {io_line("read", 0x00800000, 0)}},
    {"ram_unaligned_word",
     {W(4, 0x00150101, 0xAABBCCDD), R(1, 0x150101, 0xDD), R(1, 0x150104, 0xAA), R(4, 0x150101, 0xAABBCCDD),
      R(2, 0x150103, 0xAABB)},
     {}},
    {"ram_end_bytes_past_read_zero",
     {W(4, 0x00000000, 0), W(1, 0x001FFFFD, 0), W(4, 0x001FFFFE, 0xAABBCCDD), R(4, 0x001FFFFE, 0xCCDD),
      R(1, 0x001FFFFF, 0xCC), R(2, 0x001FFFFF, 0xCC), R(4, 0x001FFFFD, 0x00CCDD00), R(4, 0x00000000, 0),
      R(4, 0x007FFFFE, 0xCCDD), W(2, 0x807FFFFF, 0x1234), R(1, 0x001FFFFF, 0x34), R(4, 0x00000000, 0)},
     {}},
    {"usb_block",
     {R(4, 0x1F801600, 0x110), W(1, 0x1F801602, 0x12), R(4, 0x1F801600, 0x110), W(4, 0x1F801608, 0x5),
      R(4, 0x1F801608, 0x4), W(4, 0x1F801604, 0x77), R(4, 0x1F801604, 0x77), clock(0x9000ull * 3 + 5),
      R(4, 0x1F801638, 3), clock(0x9000ull * 0x10001), R(4, 0x1F801638, 1), R(4, 0x1F801648, 0x202),
      W(4, 0x1F801610, 0x0F), R(4, 0x1F801610, 0x0F), W(4, 0x1F801614, 0x05), R(4, 0x1F801610, 0x0A),
      R(4, 0x1F801614, 0), W(4, 0x1F80160C, 0xFF), R(4, 0x1F80160C, 0), W(4, 0x1F801650, 0xBEEF),
      R(4, 0x1F801650, 0xBEEF), R(1, 0x1F801651, 0xEF), R(4, 0x1F80165C, 0)},
     {}},
    {"timer_counters_read_the_iop_clock",
     {clock(0x123456789ull), R(4, 0x1F801100, 0x23456789), R(4, 0x1F801110, 0x23456789),
      R(4, 0x1F801120, 0x23456789), R(4, 0x1F801480, 0x23456789), R(2, 0x1F801490, 0x6789),
      R(1, 0x1F8014A0, 0x89), W(4, 0x1F801100, 5), R(4, 0x1F801100, 0x23456789)},
     {io_line("write", 0x1F801100, 5)}},
    {"unknown_register_traced_once",
     {R(4, 0x1F801450, 0), R(4, 0x1F801450, 0), W(4, 0x1F801450, 0x77), R(4, 0x1F801450, 0x77),
      W(2, 0x1F801460, 0x12345), W(1, 0x1F801460, 0x99), R(4, 0x1F801460, 0x99)},
     {io_line("read", 0x1F801450, 0), io_line("write", 0x1F801460, 0x2345)}},
};

// googletest finds this by argument type and prints the case name instead of the raw bytes of the
// struct.
void PrintTo(const BusCase& c, std::ostream* os) { *os << c.name; }

class IopBusCases : public IopBus, public ::testing::WithParamInterface<BusCase> {};

// Runs all steps on one machine, so each sees the effects of those before it. The checks do not
// abort, and a failure names its step number, which lets one run show every mismatch in a
// scenario.
TEST_P(IopBusCases, Scenario) {
  const BusCase& c = GetParam();
  StderrCapture err;
  for (size_t i = 0; i < c.steps.size(); ++i) {
    const Step& s = c.steps[i];
    switch (s.op) {
      case Op::Read: {
        const u32 got = bus_read(s.width, s.address);
        EXPECT_EQ(got, static_cast<u32>(s.value)) << "step " << i << std::hex << " read" << s.width * 8 << " 0x"
                                                  << s.address << " gave 0x" << got;
        break;
      }
      case Op::Write:
        bus_write(s.width, s.address, static_cast<u32>(s.value));
        break;
      case Op::Raise:
        iop_intc_raise(static_cast<u32>(s.value));
        break;
      case Op::Done:
        // Completes the channel directly, while the Event step below goes through the clock's
        // event handler with the channel as its first argument. Both must ignore a channel that is
        // idle or does not exist.
        iop_dma_done(static_cast<u32>(s.value));
        break;
      case Op::Event:
        iop_dma_event(IopEventArgs{kIopEventDma, static_cast<u32>(s.value), 0, 0, 0});
        break;
      case Op::Clock:
        // Only moves the time; this step runs no pending events itself.
        iop_clock.now = s.value;
        break;
    }
  }
  EXPECT_EQ(err.lines(), c.lines);
}

INSTANTIATE_TEST_SUITE_P(Table, IopBusCases, ::testing::ValuesIn(kBusCases),
                         [](const auto& info) { return std::string(info.param.name); });

// With the first trace flag on, every start prints a line. Channel 4 stays busy until its event
// and prints nothing more, while channel 3 is not emulated and adds its second line at once.
TEST_F(IopBus, DmaStartTraceWithTraceIop) {
  iop_set_trace(true, false);
  StderrCapture err;
  iop_write32(dma(4, 0), 0x4000);
  iop_write32(dma(4, 1), 0x00020010);
  iop_write32(chcr(4), 0x01000201);
  iop_write32(chcr(3), 0x01000000);
  EXPECT_EQ(err.lines(), (Lines{"[iop-dma] start ch 4 madr 0x00004000 bcr 0x00020010 chcr 0x01000201",
                                "[iop-dma] start ch 3 madr 0x00000000 bcr 0x00000000 chcr 0x01000000",
                                not_emulated(3, 0, 0, 0x01000000)}));
}

// These addresses belong to other devices. If they fell through to the table of plain registers,
// each first read would print an [iop-io] line.
TEST_F(IopBus, DeviceWindowsBypassTheTable) {
  StderrCapture err;
  for (u32 a : {0x1F900000u, 0x1F9007FEu, 0x1F808200u, 0x1F80827Cu}) (void)iop_read16(a);
  EXPECT_EQ(err.lines(), Lines{});
}

// The reset empties the register but keeps the record of addresses already traced, so the read
// after it prints nothing. A test that expects such a line therefore needs an address that no
// earlier test in the same process has touched.
TEST_F(IopBus, TracedAddressesSurviveTheReset) {
  StderrCapture err;
  iop_write32(0x1F801458, 0x77);
  iop_hw_reset();
  EXPECT_EQ(iop_read32(0x1F801458), 0u);  // the table is emptied
  EXPECT_EQ(err.lines(), Lines{io_line("write", 0x1F801458, 0x77)});
}

// Puts a non-zero value into every register group first, so that a group missed by the reset would
// show. I_CTRL works the other way round: reading it leaves 0, and the reset must bring back 1.
TEST_F(IopBus, HwResetClearsEverything) {
  iop_intc_raise(0);
  iop_write32(kIMask, 0xFFFF);
  (void)iop_read32(kICtrl);
  iop_write32(kDicr, 0x00FF0000);
  iop_write32(kDicr2, 0x003F0000);
  iop_write32(dma(5, 0), 0x1234);
  iop_write32(0x1F801650, 0x5);
  iop_write32(0x1F800010, 0x6);
  {
    StderrCapture quiet;
    iop_write32(0x1F801454, 0x7);
  }
  // Removed on purpose, to prove that the reset installs the DMA event handler again.
  iop_clock.handlers[kIopEventDma] = nullptr;

  iop_hw_reset();
  EXPECT_EQ(iop_read32(kIStat), 0u);
  EXPECT_EQ(iop_read32(kIMask), 0u);
  EXPECT_EQ(iop_read32(kDicr), 0u);
  EXPECT_EQ(iop_read32(kDicr2), 0u);
  EXPECT_EQ(iop_read32(dma(5, 0)), 0u);
  EXPECT_EQ(iop_read32(0x1F801650), 0u);
  EXPECT_EQ(iop_read32(0x1F800010), 0u);
  EXPECT_EQ(iop_read32(0x1F801454), 0u);
  EXPECT_EQ(iop_read32(kICtrl), 1u);
  EXPECT_EQ(iop_clock.handlers[kIopEventDma], &iop_dma_event);
}

// Interrupt enables: I_MASK for lines below 32, channel enables for DMA lines.
struct EnableCase {
  const char* name;
  std::vector<std::pair<u32, bool>> calls;
  // Register contents expected after all calls have been made.
  u32 i_mask, dicr, dicr2;
};

const EnableCase kEnableCases[] = {
    {"line17_on", {{17, true}}, 0x20000, 0, 0},
    {"line17_on_off", {{17, true}, {17, false}}, 0, 0, 0},
    {"line33_on", {{33, true}}, 0x8, 0x00820000, 0},
    {"line33_off_keeps_master_and_mask", {{33, true}, {33, false}}, 0x8, 0x00800000, 0},
    {"line38_on", {{38, true}}, 0x8, 0x00C00000, 0},
    {"line40_and_45_on", {{40, true}, {45, true}}, 0x8, 0x00800000, 0x00210000},
    {"line41_off_only_its_enable", {{41, true}, {40, true}, {41, false}}, 0x8, 0x00800000, 0x00010000},
    {"line39_on_off", {{39, true}, {39, false}}, 0x8, 0x00800000, 0},
    {"line50_on", {{50, true}}, 0x8, 0x00800000, 0},
    {"off_alone_changes_nothing", {{39, false}, {50, false}, {34, false}}, 0, 0, 0},
};

void PrintTo(const EnableCase& c, std::ostream* os) { *os << c.name; }

class IopEnableCases : public IopBus, public ::testing::WithParamInterface<EnableCase> {};

TEST_P(IopEnableCases, Registers) {
  const EnableCase& c = GetParam();
  for (size_t i = 0; i < c.calls.size(); ++i) {
    // Both names reach the same routine.
    if (i % 2) {
      iop_enable_line(c.calls[i].first, c.calls[i].second);
    } else {
      iop_intc_enable(c.calls[i].first, c.calls[i].second);
    }
  }
  EXPECT_EQ(iop_read32(kIMask), c.i_mask);
  EXPECT_EQ(iop_read32(kDicr), c.dicr);
  EXPECT_EQ(iop_read32(kDicr2), c.dicr2);
}

INSTANTIATE_TEST_SUITE_P(Table, IopEnableCases, ::testing::ValuesIn(kEnableCases),
                         [](const auto& info) { return std::string(info.param.name); });

class IopIntc : public IopBus {
 protected:
  // Starts unemulated channels, which complete at once and raise their flag.
  static void complete(std::initializer_list<u32> channels) {
    // Swallows the "(not emulated)" lines, so a test that captures stderr counts only what it
    // causes itself.
    StderrCapture quiet;
    for (u32 c : channels) iop_write32(chcr(c), 0x01000000);
  }
};

TEST_F(IopIntc, DmaLinesLowestFirstThenSummaryCleared) {
  iop_intc_enable(34, true);
  iop_intc_enable(37, true);
  complete({5, 2});
  EXPECT_EQ(iop_intc_next(), 34);
  iop_intc_ack(34);
  EXPECT_EQ(iop_read32(kIStat), 0x8u);  // channel 5's flag is still up
  EXPECT_EQ(iop_intc_next(), 37);
  iop_intc_ack(37);
  EXPECT_EQ(iop_read32(kIStat), 0u);
  EXPECT_EQ(iop_intc_next(), -1);
}

TEST_F(IopIntc, DicrBeforeDicr2) {
  iop_intc_enable(41, true);
  iop_intc_enable(38, true);
  complete({8, 6});
  EXPECT_EQ(iop_intc_next(), 38);
  iop_intc_ack(38);
  EXPECT_EQ(iop_intc_next(), 41);
  iop_intc_ack(41);
  EXPECT_EQ(iop_intc_next(), -1);
}

TEST_F(IopIntc, FlagWithoutEnableKeepsSummaryUntilNextLooks) {
  iop_intc_enable(34, true);
  complete({2, 3});  // channel 3 flagged but not enabled
  EXPECT_EQ(iop_intc_next(), 34);
  iop_intc_ack(34);
  EXPECT_EQ(iop_read32(kIStat), 0x8u);
  EXPECT_EQ(iop_intc_next(), -1);
  EXPECT_EQ(iop_read32(kIStat), 0u);
  // Channel 3's flag (bit 27) is still there beside the master bit 23 and channel 2's enable (bit
  // 18). The search dropped only the summary bit in I_STAT.
  EXPECT_EQ(iop_read32(kDicr), 0x08840000u);
}

TEST_F(IopIntc, EmptySummaryFallsThroughToOtherLines) {
  iop_intc_enable(33, true);  // I_MASK bit 3
  iop_intc_enable(0, true);
  iop_intc_enable(11, true);
  iop_intc_raise(3);
  iop_intc_raise(11);
  iop_intc_raise(0);
  EXPECT_EQ(iop_intc_next(), 0);
  // 0x801 is bits 11 and 0: the search has cleared summary bit 3, because no DMA flag stood behind
  // it, and went on to the ordinary lines.
  EXPECT_EQ(iop_read32(kIStat), 0x801u);
  iop_intc_ack(0);
  EXPECT_EQ(iop_intc_next(), 11);
  iop_intc_ack(11);
  EXPECT_EQ(iop_intc_next(), -1);
}

TEST_F(IopIntc, MaskedAndLine3AreSkipped) {
  iop_write32(kIMask, 0x8 | (1u << 17));
  iop_intc_raise(9);
  iop_intc_raise(3);
  EXPECT_EQ(iop_intc_next(), -1);
  iop_intc_raise(17);
  EXPECT_EQ(iop_intc_next(), 17);
  EXPECT_EQ(iop_read32(kIStat), (1u << 9) | (1u << 17));
}

// Reading I_CTRL sets it to 0, which holds interrupts back without losing them: the same line is
// found once 1 is written.
TEST_F(IopIntc, NothingWhileIctrlIsZero) {
  iop_intc_enable(0, true);
  iop_intc_raise(0);
  (void)iop_read32(kICtrl);
  EXPECT_EQ(iop_intc_next(), -1);
  iop_write32(kICtrl, 1);
  EXPECT_EQ(iop_intc_next(), 0);
}

TEST_F(IopIntc, AckOfOddLines) {
  complete({2});
  iop_intc_ack(39);  // clears no flag; one is left, so the summary stays
  EXPECT_EQ(iop_read32(kIStat), 0x8u);
  iop_intc_ack(60);
  EXPECT_EQ(iop_read32(kIStat), 0x8u);
  iop_intc_ack(34);
  EXPECT_EQ(iop_read32(kIStat), 0u);
  iop_intc_raise(40);  // not a line below 32: ignored
  EXPECT_EQ(iop_read32(kIStat), 0u);
}

// Delivery runs guest handlers; each appends its argument to a log in RAM.
constexpr u32 kLog = 0x180000;  // count, then the arguments
// Load addresses of the handlers. They are 0x100 bytes apart, so each must stay within 64
// instructions.
constexpr u32 kReturns0 = 0x100000, kReturns1 = 0x100100, kRestartsDma2 = 0x100200;

class IopDelivery : public IopIntc {
 protected:
  void SetUp() override {
    IopIntc::SetUp();
    // When the assembler is missing this returns from SetUp as skipped, before put() would need
    // it.
    IOPASM_REQUIRE();
    // Appends $4, the handler's argument, to the log and raises the count. With a count of 2 the
    // value goes to 0x180000 + 4 + 8 = 0x18000C. The base in the lui has to agree with kLog.
    const std::string log =
        "lui $8, 0x18\n"
        "lw $9, 0($8)\n"
        "sll $10, $9, 2\n"
        "addu $10, $10, $8\n"
        "sw $4, 4($10)\n"
        "addiu $9, $9, 1\n"
        "sw $9, 0($8)\n";
    // The source is assembled under noreorder, so the addiu stands in the delay slot and sets the
    // return value before the caller goes on.
    put(kReturns0, log + "jr $31\naddiu $2, $0, 0\n");
    put(kReturns1, log + "jr $31\naddiu $2, $0, 1\n");
    // Starts channel 2 again, so its line is pending again at once.
    put(kRestartsDma2, log + "lui $11, 0x1F80\nlui $12, 0x0100\nsw $12, 0x10A8($11)\njr $31\naddiu $2, $0, 1\n");
    // The count has to be zero before the first handler runs, since it decides where the argument
    // is stored.
    iop_write32(kLog, 0);
  }

  static void put(u32 at, const std::string& source) {
    std::string error;
    // The origin is also the load address, as iopasm::load() does not relocate anything.
    const std::vector<u32> words = iopasm::assemble(source, at, &error);
    ASSERT_FALSE(words.empty()) << error;
    iopasm::load(words, at);
  }

  static std::vector<u32> log() {
    std::vector<u32> args;
    const u32 n = iop_read32(kLog);
    // The limit keeps a damaged count from turning a failing test into an endless loop.
    for (u32 i = 0; i < n && i < 1000; ++i) args.push_back(iop_read32(kLog + 4 + 4 * i));
    return args;
  }
};

// Each handler gets its own line number as argument, so the log shows which line ran.
// Registration, enabling and completion use different orders, yet 34 comes before 37. What remains
// in DICR is the master bit 23 and the enables 21 and 18, with no flags left.
TEST_F(IopDelivery, DmaLinesInChannelOrder) {
  iop_register_intr(34, kReturns1, 34, 0);
  iop_register_intr(37, kReturns1, 37, 0);
  iop_intc_enable(37, true);
  iop_intc_enable(34, true);
  complete({5, 2});
  iop_deliver_interrupts();
  EXPECT_EQ(log(), (std::vector<u32>{34, 37}));
  EXPECT_EQ(iop_read32(kIStat), 0u);
  EXPECT_EQ(iop_read32(kDicr), 0x00A40000u);
}

struct ReturnCase {
  u32 line;
  u32 handler;
  // Checked only for lines below 32; a DMA line is compared with fixed register values instead.
  bool enabled_after;
};

void PrintTo(const ReturnCase& c, std::ostream* os) { *os << "line " << c.line << " handler " << c.handler; }

class IopDeliveryReturn : public IopDelivery, public ::testing::WithParamInterface<ReturnCase> {};

TEST_P(IopDeliveryReturn, ZeroDisablesOnlyLinesBelow32) {
  const ReturnCase& c = GetParam();
  iop_register_intr(c.line, c.handler, 0xAB, 0);
  iop_intc_enable(c.line, true);
  if (c.line < 32) {
    iop_intc_raise(c.line);
  } else {
    iop_write32(chcr(4), 0x01000000);  // the SPU2 channel completes by its event
    iop_dma_event(IopEventArgs{kIopEventDma, 4, 0, 0, 0});
  }
  iop_deliver_interrupts();
  EXPECT_EQ(log(), std::vector<u32>{0xAB});
  if (c.line < 32) {
    EXPECT_EQ((iop_read32(kIMask) >> c.line) & 1, c.enabled_after ? 1u : 0u);
  } else {
    EXPECT_EQ(iop_read32(kDicr), 0x00900000u);  // channel 4 and master enable stay
    EXPECT_EQ(iop_read32(kIMask), 0x8u);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, IopDeliveryReturn,
                         ::testing::Values(ReturnCase{17, kReturns0, false}, ReturnCase{17, kReturns1, true},
                                           ReturnCase{36, kReturns0, true}, ReturnCase{36, kReturns1, true}),
                         [](const auto& info) {
                           // Builds names such as line17_returns0, using only letters, digits and
                           // underscores as googletest requires.
                           return "line" + std::to_string(info.param.line) + "_returns" +
                                  (info.param.handler == kReturns0 ? "0" : "1");
                         });

// The handler starts its own channel again, so the line is pending once more each time it returns.
// Without the limit a single delivery round would never end. The next round picks the line up
// again, giving 128 calls in total.
TEST_F(IopDelivery, AtMost64CallsPerRound) {
  iop_register_intr(34, kRestartsDma2, 7, 0);
  iop_intc_enable(34, true);
  complete({2});
  StderrCapture err;
  iop_deliver_interrupts();
  EXPECT_EQ(log().size(), 64u);
  iop_deliver_interrupts();
  EXPECT_EQ(log().size(), 128u);
  EXPECT_EQ(err.lines().size(), 128u);  // one "(not emulated)" line per restart
}

TEST_F(IopDelivery, LinesWithoutHandlerAreDropped) {
  iop_register_intr(0, 0, 5, 0);  // address 0 counts as no handler
  iop_intc_enable(0, true);
  iop_intc_enable(14, true);
  iop_intc_raise(0);
  iop_intc_raise(14);
  iop_deliver_interrupts();
  EXPECT_TRUE(log().empty());
  EXPECT_EQ(iop_read32(kIStat), 0u);
  EXPECT_EQ(iop_read32(kIMask), 0x4001u);
}

TEST_F(IopDelivery, HeldBackWhileDisabledOrInsideAGuestCall) {
  iop_register_intr(17, kReturns1, 1, 0);
  iop_intc_enable(17, true);
  iop_intc_raise(17);

  iop_set_intr_disabled(true);
  EXPECT_TRUE(iop_intr_disabled());
  iop_deliver_interrupts();
  EXPECT_TRUE(log().empty());
  iop_set_intr_disabled(false);

  // A non-zero depth stands for guest code that is already running on the host's call stack. As
  // with disabled interrupts, the line must stay pending in I_STAT and be delivered exactly once
  // afterwards.
  iop_sched.depth = 1;
  iop_deliver_interrupts();
  iop_sched.depth = 0;
  EXPECT_TRUE(log().empty());
  EXPECT_EQ(iop_read32(kIStat), 1u << 17);

  iop_deliver_interrupts();
  EXPECT_EQ(log(), std::vector<u32>{1});
}

TEST_F(IopDelivery, TraceLines) {
  iop_set_trace(true, false);
  iop_clock.now = 1234;
  StderrCapture err;
  iop_register_intr(9, kReturns1, 0x2A, 1);
  iop_register_intr(17, kReturns1, 0x2B, 0);
  iop_intc_enable(9, true);
  iop_intc_enable(17, true);
  iop_intc_raise(9);
  iop_intc_raise(17);
  iop_deliver_interrupts();
  EXPECT_EQ(err.lines(), (Lines{"[iop] interrupt 9 -> 0x00100100 (arg 0x2A)", "[iop] interrupt 17 -> 0x00100100 (arg 0x2B)",
                                "[iop] spu2 interrupt -> 0x00100100 at 1234"}));
  EXPECT_EQ(log(), (std::vector<u32>{0x2A, 0x2B}));
}

TEST_F(IopDelivery, RegisterReplacesAndReleaseRemoves) {
  iop_register_intr(17, kReturns1, 1, 0);
  iop_register_intr(17, kReturns1, 2, 3);
  ASSERT_EQ(iop_intr_handlers().count(17), 1u);
  EXPECT_EQ(iop_intr_handlers().at(17).argument, 2u);
  EXPECT_EQ(iop_intr_handlers().at(17).mode, 3u);
  iop_intc_enable(17, true);
  iop_intc_raise(17);
  iop_deliver_interrupts();
  EXPECT_EQ(log(), std::vector<u32>{2});

  iop_release_intr(17);
  iop_release_intr(18);
  EXPECT_TRUE(iop_intr_handlers().empty());
  iop_intc_raise(17);
  iop_deliver_interrupts();
  EXPECT_EQ(log(), std::vector<u32>{2});
}

}  // namespace
