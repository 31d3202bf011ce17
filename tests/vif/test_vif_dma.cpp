/*
 * Drives VIF1 through the registers of DMA channel 1 and checks how a stall in the middle of a
 * transfer holds the channel. Each test puts VIFcodes in EE RAM, programs the address and count,
 * and writes CHCR last because that starts the transfer. The results are read straight after that
 * write, with no waiting. A code with the i bit stalls VIF1 and pauses the channel, and writing 8
 * to FBRST lets the remaining words through.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dmac/dmac.h"
#include "hw/hw.h"
#include "hw/io.h"
#include "runtime/memory.h"
#include "vif/vif.h"

namespace {

constexpr u32 code(u32 cmd, u32 num = 0, u32 imm = 0) { return cmd << 24 | num << 16 | imm; }
constexpr u32 kI = 1u << 31;

constexpr u32 kCh1 = 0x10009000;
constexpr u32 kChcr = 0x00, kMadr = 0x10, kQwc = 0x20, kTadr = 0x30;
constexpr u32 kModChain = 1u << 2;

// addr is a byte offset into EE RAM. SetUp clears only the first 0x10000 bytes, so lists should
// stay below that.
void put(u32 addr, const std::vector<u32>& words) {
  std::memcpy(ps2::ee_ram + addr, words.data(), words.size() * 4);
}

// The count fills the low bits, the id starts at bit 28 and the address takes the upper word:
// tag(1, 2) is 0x10000002.
u64 tag(u32 id, u32 qwc, u32 addr = 0) { return u64{qwc} | u64{id} << 28 | u64{addr} << 32; }
std::vector<u32> tag_qword(u64 t, u32 w2 = 0, u32 w3 = 0) {
  return {static_cast<u32>(t), static_cast<u32>(t >> 32), w2, w3};
}

class VifDma : public ::testing::Test {
 protected:
  void SetUp() override {
    vif_reset();
    dmac_reset();
    ps2::hw::dstat_write(ps2::hw::dstat_read() & 0x3FF);  // bits 0-9 are cleared by writing 1
    std::memset(ps2::ee_ram, 0, 0x10000);
  }
  static u32 dstat() { return ps2::hw::dstat_read() & 0x3FF; }
};

TEST_F(VifDma, NormalBlockPausesOnStallAndEndsOnStc) {
  // MARK 1 with the i bit, MARK 2 behind it.
  put(0x1000, {kI | code(0x07, 0, 1), code(0x07, 0, 2), 0, 0, code(0x07, 0, 3), 0, 0, 0});
  ps2::hw::io_write32(kCh1 + kMadr, 0x1000);
  ps2::hw::io_write32(kCh1 + kQwc, 2);
  ps2::hw::io_write32(kCh1 + kChcr, kChcrDir | kChcrStr);
  EXPECT_NE(ps2::hw::io_read32(kCh1 + kChcr) & kChcrStr, 0u);
  EXPECT_EQ(dmac_channel(1).paused, 1u);
  EXPECT_EQ(vif_stalled(1), 1u);
  // Bit 1 is channel 1's flag. It must stay clear while the transfer is merely paused and appear
  // once the last qword is through.
  EXPECT_EQ(dstat() & 2u, 0u);
  EXPECT_EQ(vif_read_reg(1, 0x30), 1u);
  ps2::hw::io_write32(0x10003C10, 8);  // VIF1 FBRST.STC
  EXPECT_EQ(vif_read_reg(1, 0x30), 3u);
  EXPECT_EQ(ps2::hw::io_read32(kCh1 + kChcr) & kChcrStr, 0u);
  EXPECT_EQ(ps2::hw::io_read32(kCh1 + kQwc), 0u);
  EXPECT_EQ(dmac_channel(1).paused, 0u);
  EXPECT_NE(dstat() & 2u, 0u);
}

TEST_F(VifDma, ChainResumesInsideItsUnfinishedBlock) {
  // cnt(2) whose first data qword stalls, then end(1).
  std::vector<u32> chain = tag_qword(tag(1, 2));
  for (u32 w : {kI | code(0x07, 0, 1), 0u, 0u, 0u, code(0x07, 0, 2), 0u, 0u, 0u}) chain.push_back(w);
  for (u32 w : tag_qword(tag(7, 1))) chain.push_back(w);
  for (u32 w : {code(0x07, 0, 3), 0u, 0u, 0u}) chain.push_back(w);
  put(0x2000, chain);
  ps2::hw::io_write32(kCh1 + kTadr, 0x2000);
  // With QWC 0 there is no block left to move, so the chain begins by fetching the tag at TADR.
  ps2::hw::io_write32(kCh1 + kQwc, 0);
  ps2::hw::io_write32(kCh1 + kChcr, kChcrDir | kModChain | kChcrStr);
  EXPECT_EQ(dmac_channel(1).paused, 1u);
  EXPECT_NE(ps2::hw::io_read32(kCh1 + kChcr) & kChcrStr, 0u);
  EXPECT_EQ(vif_read_reg(1, 0x30), 1u);
  ps2::hw::io_write32(0x10003C10, 8);
  EXPECT_EQ(vif_read_reg(1, 0x30), 3u);  // the rest of cnt, then end's qword
  EXPECT_EQ(ps2::hw::io_read32(kCh1 + kChcr) & kChcrStr, 0u);
  EXPECT_NE(dstat() & 2u, 0u);
}

TEST_F(VifDma, StcWithoutAStallResumesNothing) {
  put(0x1000, {code(0x07, 0, 7), 0, 0, 0});
  ps2::hw::io_write32(kCh1 + kMadr, 0x1000);
  ps2::hw::io_write32(kCh1 + kQwc, 1);
  ps2::hw::io_write32(kCh1 + kChcr, kChcrDir | kChcrStr);
  EXPECT_EQ(ps2::hw::io_read32(kCh1 + kChcr) & kChcrStr, 0u);
  EXPECT_EQ(vif_read_reg(1, 0x30), 7u);
  ps2::hw::io_write32(0x10003C10, 8);
  EXPECT_EQ(dmac_channel(1).paused, 0u);
}

}  // namespace
