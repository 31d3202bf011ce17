// The IRQ address test and the PS2_TRACE_SPU2 lines (the binary runs with
// PS2_TRACE_SPU2 set).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/spu2/spu2_fixture.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace spu2test;
using testsupport::StderrCapture;

class Irq : public Spu2Test {
 protected:
  void SetUp() override {
    Spu2Test::SetUp();
    StderrCapture quiet;
    (void)r16(reg(0, 0));  // the clock starts here, not inside a case
  }
  // The address goes in before bit 6 of 0x19A, so the test is not live while IRQA still holds an
  // old value. The write replaces the whole register, not just bit 6.
  void arm(u32 core, u32 irqa) {
    StderrCapture quiet;
    w_addr(reg(core, 0x19C), irqa);
    w16(reg(core, 0x19A), 0x40);
  }
  void set_tsa(u32 core, u32 tsa) {
    StderrCapture quiet;
    w_addr(reg(core, 0x1A8), tsa);
  }
  // Register traces and irq lines share stderr; the filter lets a case count irq lines alone.
  static std::vector<std::string> irq_lines(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& l : lines) {
      if (l.find(" irq at ") != std::string::npos) out.push_back(l);
    }
    return out;
  }
};

// A count of 8 moves 16 words, here 0x1FF8 to 0x2007, so IRQA 0x2000 lies in the middle of the
// transfer.
TEST_F(Irq, DmaAcrossIrqaFiresOnceUntilAttrBit6Clears) {
  arm(0, 0x2000);
  set_tsa(0, 0x1FF8);
  iop_clock.now = 777;
  {
    StderrCapture cap;
    spu2_dma(0, 0x1000, 8, true, 4);
    EXPECT_EQ(cap.lines(), std::vector<std::string>{"[spu2] core 0 irq at 0x02000 (access 0x01FF8+16) time 777"});
  }
  EXPECT_TRUE(line9());
  EXPECT_EQ(spu2.cores[0].irq_flag, 1);
  clear_line9();
  set_tsa(0, 0x1FF8);
  {
    StderrCapture cap;
    spu2_dma(0, 0x1000, 8, true, 4);
    EXPECT_TRUE(irq_lines(cap.lines()).empty());
  }
  EXPECT_FALSE(line9());
  // Bit 6 clear acknowledges; set again re-arms.
  {
    StderrCapture quiet;
    w16(reg(0, 0x19A), 0);
    w16(reg(0, 0x19A), 0x40);
  }
  EXPECT_EQ(spu2.cores[0].irq_flag, 0);
  set_tsa(0, 0x1FF8);
  StderrCapture cap;
  spu2_dma(0, 0x1000, 8, true, 4);
  EXPECT_EQ(irq_lines(cap.lines()).size(), 1u);
  EXPECT_TRUE(line9());
}

TEST_F(Irq, BothCoresFireOnOneDma) {
  arm(0, 0x2000);
  // 0x2007 is the last word the transfer touches. Core 1 does the DMA, yet the access is held
  // against the IRQA of both cores.
  arm(1, 0x2007);
  set_tsa(1, 0x1FF8);
  StderrCapture cap;
  spu2_dma(1, 0x1000, 8, true, 7);
  EXPECT_EQ(irq_lines(cap.lines()),
            (std::vector<std::string>{"[spu2] core 0 irq at 0x02000 (access 0x01FF8+16) time 0",
                                      "[spu2] core 1 irq at 0x02007 (access 0x01FF8+16) time 0"}));
  // 12 is 0b1100: two bits are set after both cores fired.
  EXPECT_EQ(r16(kBase + 0x7C2), 12u);
}

// A row fires when (irqa - address), taken modulo 2^20, is below count. For the wrapping row
// 0x00002 - 0xFFFFE gives 4, which is below 8.
struct Window {
  const char* name;
  u32 irqa, address, count;
  bool fires;
};

class IrqWindow : public Irq, public ::testing::WithParamInterface<Window> {};

TEST_P(IrqWindow, Test) {
  const Window& w = GetParam();
  arm(1, w.irqa);
  StderrCapture quiet;
  spu2_check_irq(w.address, w.count);
  EXPECT_EQ(spu2.cores[1].irq_flag, w.fires ? 1 : 0) << w.name;
  EXPECT_EQ(spu2.cores[0].irq_flag, 0) << w.name;  // not armed
}

const Window kWindows[] = {
    {"first_word", 0x100, 0x100, 1, true},
    {"last_word", 0x107, 0x100, 8, true},
    {"one_past", 0x108, 0x100, 8, false},
    {"one_before", 0x0FF, 0x100, 8, false},
    {"wraps_at_20_bits", 0x00002, 0xFFFFE, 8, true},
    {"count_zero", 0x100, 0x100, 0, false},
};

// The row name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Spu2, IrqWindow, ::testing::ValuesIn(kWindows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Irq, DisabledCoreNeverFires) {
  {
    StderrCapture quiet;
    w_addr(reg(0, 0x19C), 0x10);
  }
  // TSA equals IRQA, so the write below hits the address; only the unset bit 6 keeps it from
  // firing.
  set_tsa(0, 0x10);
  StderrCapture cap;
  w16(reg(0, 0x1AC), 1);
  EXPECT_TRUE(irq_lines(cap.lines()).empty());
  EXPECT_FALSE(line9());
}

// The first write lands on 0x10 and misses; it moves TSA on by one, so the second lands on 0x11.
TEST_F(Irq, DataPortWriteIsTested) {
  arm(0, 0x11);
  set_tsa(0, 0x10);
  {
    StderrCapture quiet;
    w16(reg(0, 0x1AC), 1);
  }
  EXPECT_FALSE(line9());
  StderrCapture cap;
  w16(reg(0, 0x1AC), 1);
  EXPECT_EQ(irq_lines(cap.lines()), std::vector<std::string>{"[spu2] core 0 irq at 0x00011 (access 0x00011+1) time 0"});
  EXPECT_TRUE(line9());
}

// The transfer starts right on IRQA, so the same one as a write would fire.
TEST_F(Irq, DmaReadIsNotTested) {
  arm(0, 0x2000);
  set_tsa(0, 0x2000);
  spu2_dma(0, 0x1000, 8, false, 4);
  EXPECT_FALSE(line9());
}

TEST_F(Irq, MixerAccessesAreTested) {
  struct Case {
    const char* name;
    u32 irqa;
    std::string access;
  };
  // Key-on decodes the block at 0x5000; the capture area of batch 1 starts
  // at (next_batch / 768) & 0x1E0 = 0x20; the AutoDMA frame 0 is at 0x2000.
  const Case cases[] = {
      {"block", 0x5003, "(access 0x05000+8)"},
      {"capture", 0x1620, "(access 0x01620+32)"},
      {"adma_frame", 0x2001, "(access 0x02001+1)"},
  };
  for (const Case& c : cases) {
    // A fresh set-up drops the irq_flag latched by the case before, which would otherwise silence
    // this one.
    SetUp();
    {
      StderrCapture quiet;
      put_flat_block(0x5000, 0x0200, 1);
      spu2.ram[0x5008] = 0x0300;
      w_addr(voice_addr_reg(1, 0, 0), 0x5000);
      w16(reg(1, 0x1A0), 1);
      w16(reg(0, 0x1B0), 1);
      spu2_dma(0, 0x1000, 256, true, 4);
    }
    // Armed last, so that no access made during set-up can latch the flag before the batch runs.
    arm(1, c.irqa);
    StderrCapture cap;
    run_to(spu2.next_batch);
    const std::vector<std::string> lines = irq_lines(cap.lines());
    // The check must stop the test on failure because lines[0] is read next.
    ASSERT_EQ(lines.size(), 1u) << c.name;
    EXPECT_NE(lines[0].find(c.access), std::string::npos) << c.name << ": " << lines[0];
  }
}

TEST_F(Irq, RegisterWriteTrace) {
  StderrCapture cap;
  w16(reg(1, 0x19A), 0x40);             // traced
  w16(reg(0, 0x180), 0x1);              // traced
  w16(reg(0, 0x1AC), 0x2);              // the data port is not
  w16(voice_addr_reg(0, 3, 2), 0x3);    // nor the voice addresses
  w16(voice_reg(0, 3, 0), 0x4);         // nor the voice registers
  w16(kBase + 0x760, 0x5);              // nor the master volumes
  w16(reg(0, 0x2E0), 0x6);              // traced
  w16(reg(1, 0x35E), 0x1234);           // traced
  EXPECT_EQ(cap.lines(), (std::vector<std::string>{
                             "[spu2] core 1 reg 0x19A = 0x0040",
                             "[spu2] core 0 reg 0x180 = 0x0001",
                             "[spu2] core 0 reg 0x2E0 = 0x0006",
                             "[spu2] core 1 reg 0x35E = 0x1234",
                         }));
}

// Of all voices just two are listed: one with a nonzero phase, and one that is off but has endx
// set.
TEST_F(Irq, VoiceReportLists) {
  spu2.cores[1].voices[4] = Spu2Voice{};
  Spu2Voice& v = spu2.cores[1].voices[4];
  v.phase = 3;
  v.ssa = 0x1000;
  v.lsax = 0x1010;
  v.block_addr = 0x1008;
  v.nax = 0x1010;
  v.pitch = 0x1000;
  v.env_level = 12345;
  // The report takes flags from the header at block_addr: 0x0612 >> 8 = 6.
  spu2.ram[0x1008] = 0x0612;
  spu2.cores[0].voices[0].endx = 1;
  StderrCapture cap;
  spu2_dump_voices();
  EXPECT_EQ(cap.lines(),
            (std::vector<std::string>{
                "[spu2] core 0 voice 0 phase 0 ssa 0x00000 lsax 0x00000 block 0x00000 flags 0 next 0x00000 pitch "
                "0x0000 env 0 end 1",
                "[spu2] core 1 voice 4 phase 3 ssa 0x01000 lsax 0x01010 block 0x01008 flags 6 next 0x01010 pitch "
                "0x1000 env 12345 end 0",
            }));
}

}  // namespace
