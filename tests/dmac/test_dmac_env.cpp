// The DMAC's switches, one per program: DMAC_ENV_CASE 1 PS2_TRACE_DMA,
// 2 PS2_TRACE_DMA1, 3 PS2_DIAG_DMA.
#include <gtest/gtest.h>

#include <string>

#include "ipu/ipu_state.h"
#include "kernel/kernel_state.h"
#include "runtime/clock.h"
#include "tests/dmac/dmac_fixture.h"
#include "tests/support/capture_stderr.h"

using namespace dmactest;

namespace {

// Checks the text the DMA controller prints to standard error when a trace or diagnostic switch is
// on. A test begins its capture before the first start it wants to see, drives the channels
// through registers and pulls, then compares the number and the wording of the lines. The field
// counter and the handler flag are shared state that a test sets by hand and puts back.
constexpr u32 kChain = 1u << 2;

// Searching backwards from position 0 can match only at the start. The program for case 2 calls
// neither helper, hence the attribute.
[[maybe_unused]] bool starts_with(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

[[maybe_unused]] size_t count_prefix(const std::vector<std::string>& lines, const char* p) {
  size_t n = 0;
  for (const std::string& l : lines) n += starts_with(l, p);
  return n;
}

using DmacEnv = DmacTest;

#if DMAC_ENV_CASE == 1

TEST_F(DmacEnv, TraceDmaShowsStartsEndsChannel4ReadsAndTags) {
  testsupport::StderrCapture cap;
  wr(1, kMadr, 0x100);
  wr(1, kChcr, kChcrStr | kChcrDir);  // 0 qwords: ends at once
  wr(5, kChcr, kChcrStr);             // SIF: no done line
  ps2::kernel::kstate().in_handler = true;
  wr(2, kChcr, kChcrStr);
  ps2::kernel::kstate().in_handler = false;
  tag(0x1000, 7, 1, 0x40);
  wr(4, kTadr, 0x1000);
  // A full IPU input FIFO takes nothing at the start: the pull below is the first.
  ps2::ipu::state().in_fifo.assign(128, 0);
  wr(4, kChcr, kChcrStr | kChain);
  (void)rd(4, kQwc);
  u8 q[16];
  EXPECT_TRUE(dmac_ipu_to_pull(q));
  const auto lines = cap.lines();
  // Two lines each for channels 1 and 2, one for channel 5, and four for channel 4: start,
  // register read, tag and done.
  ASSERT_EQ(lines.size(), 9u) << cap.text();
  EXPECT_TRUE(starts_with(lines[0], "[dma] ch1 chcr 0x00000101 madr 0x00000100 qwc 0 tadr 0x00000000 thread "));
  EXPECT_EQ(lines[0].find("(handler)"), std::string::npos);
  EXPECT_EQ(lines[1], "[dma] ch1 done chcr 0x00000101 tadr 0x00000000 madr 0x00000100");
  EXPECT_TRUE(starts_with(lines[2], "[dma] ch5 chcr 0x00000100 "));
  // The suffix is 10 characters long; the size check keeps the subtraction from wrapping on a
  // shorter line.
  EXPECT_TRUE(lines[3].size() > 10 && lines[3].substr(lines[3].size() - 10) == " (handler)") << lines[3];
  EXPECT_EQ(lines[4], "[dma] ch2 done chcr 0x00000100 tadr 0x00000000 madr 0x00000000");
  EXPECT_TRUE(starts_with(lines[5], "[dma] ch4 chcr 0x00000104 "));
  EXPECT_EQ(lines[6], "[dma] ch4 read 0x20 chcr 0x00000104 madr 0x00000000 qwc 0 tadr 0x00001000");
  EXPECT_EQ(lines[7], "[dma] ch4 tag id 7 qwc 1 addr 0x00000040 data 0x00001010 next 0x00001000 end 1");
  // An end tag takes its data from behind itself, not from its address 0x40, so MADR finishes at
  // 0x1010 + 16.
  EXPECT_EQ(lines[8], "[dma] ch4 done chcr 0x70000104 tadr 0x00001000 madr 0x00001020");
}

#elif DMAC_ENV_CASE == 2

// TIE is off, so the irq tag is only reported and the chain goes on to 0x1030. Channel 0 walks the
// same tags and must add no line.
TEST_F(DmacEnv, TraceDma1ShowsChannel1TagsOnly) {
  tag(0x1000, 1, 2, 0, true);
  tag(0x1030, 7, 0, 0x5550);
  testsupport::StderrCapture cap;
  start_chain(1, 0x1000);
  start_chain(0, 0x1000);
  const auto lines = cap.lines();
  ASSERT_EQ(lines.size(), 2u) << cap.text();
  EXPECT_EQ(lines[0], "[dma] ch1 tag at 0x00001000 id 1 qwc 2 irq 1 addr 0x00000000 next 0x00001030");
  EXPECT_EQ(lines[1], "[dma] ch1 tag at 0x00001030 id 7 qwc 0 irq 0 addr 0x00005550 next 0x00001030");
}

#elif DMAC_ENV_CASE == 3

TEST_F(DmacEnv, DiagDmaPrintsChainTagsInItsFieldsUpTo5000Lines) {
  tag(0x1000, 7, 0);
  tag(0x2000, 2, 0, 0x2000);  // a loop of next tags
  dmac_write_reg(kDRbor, 0x100000);
  dmac_write_reg(kDRbsr, 0xFF0);
  wr(8, kMadr, 0x100200);
  testsupport::StderrCapture cap;
  ps2::run_state.frame = 629;
  start_chain(1, 0x1000);
  ps2::run_state.frame = 630;
  start_chain(1, 0x1000);
  // Field 721 is tried before 720 because the loop at 720 uses up the line limit, after which
  // silence would prove nothing about the range.
  ps2::run_state.frame = 721;
  start_chain(1, 0x1000);
  ps2::run_state.frame = 720;
  start_chain(0, 0x2000);  // a million tags, 4999 more lines
  // Still inside the range, but the 1 + 4999 lines are spent, so this start prints nothing.
  start_chain(1, 0x1000);
  const auto lines = cap.lines();
  ps2::run_state.frame = 0;
  EXPECT_EQ(count_prefix(lines, "[dma-diag] "), 5000u);
  EXPECT_EQ(lines[0],
            "[dma-diag] f 630 ch 1 ctrl 00000000 rbor 00100000 mask 00000FF0 producer 00100200 tag_at 00001000 tag "
            "0000000070000000");
  EXPECT_EQ(lines[1].substr(0, 26), "[dma-diag] f 720 ch 0 ctrl");
}

TEST_F(DmacEnv, DiagDmaShowsChannel8StartsInFields665To667) {
  const u64 first = 0x1122334455667788ull, second = 0x99AABBCCDDEEFF00ull;
  std::memcpy(ps2::ee_scratchpad + 0x3FF0, &first, 8);
  std::memcpy(ps2::ee_scratchpad, &second, 8);
  // The last quadword of the scratchpad, so the second value shown has to come from address 0.
  wr(8, kSadr, 0x3FF0);
  wr(8, kMadr, 0x7000);
  testsupport::StderrCapture cap;
  // The fields on either side of both limits; only 665 and 667 may print.
  for (u64 f : {664u, 665u, 667u, 668u}) {
    ps2::run_state.frame = f;
    wr(8, kQwc, 0);
    wr(8, kSadr, 0x3FF0);
    wr(8, kChcr, kChcrStr);
  }
  ps2::run_state.frame = 0;
  const auto lines = cap.lines();
  ASSERT_EQ(lines.size(), 2u) << cap.text();
  EXPECT_TRUE(starts_with(lines[0], "[spr-diag] f 665 chcr 00000100 madr 00007000 qwc 0 sadr 3FF0 pc "));
  EXPECT_NE(lines[0].find(" first 1122334455667788 99AABBCCDDEEFF00"), std::string::npos) << lines[0];
  EXPECT_TRUE(starts_with(lines[1], "[spr-diag] f 667 "));
}

#endif

}  // namespace
