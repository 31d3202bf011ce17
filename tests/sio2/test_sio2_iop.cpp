// SIO2 as the IOP sees it: the register window, CTRL with DMA channels 11 and
// 12, and a whole pad poll run by guest code.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "iop/boot.h"
#include "iop/bus.h"
#include "iop/cpu.h"
#include "iop/trace.h"
#include "sio2/pad.h"
#include "sio2/pad_host.h"
#include "sio2/sio2.h"
#include "tests/iop/iop_asm.h"
#include "tests/sio2/sio2_util.h"

namespace {

using namespace sio2test;
using ps2::sio2::sio2;

constexpr u32 kIStat = 0x1F801070, kDicr2 = 0x1F801574;
// Channels start at 7 and take 16 bytes each; word 0 is the address, 1 the block layout, 2 the
// control. For example dma(12, 2) is 0x1F801500 + 80 + 8 = 0x1F801558.
constexpr u32 dma(u32 channel, u32 word) { return 0x1F801500 + 16 * (channel - 7) + 4 * word; }

// Only the start address is masked, so the n bytes must end within IOP RAM; put_ram() has the same
// limit.
Bytes ram(u32 address, std::size_t n) {
  return Bytes(iop_ram + (address & kIopRamMask), iop_ram + (address & kIopRamMask) + n);
}
void put_ram(u32 address, const Bytes& bytes) {
  std::memcpy(iop_ram + (address & kIopRamMask), bytes.data(), bytes.size());
}

class Sio2Iop : public ::testing::Test {
 protected:
  // Some tests check counts such as sio2.index without resetting SIO2 first, so they rely on
  // iop_reset() clearing it too.
  void SetUp() override {
    iop_set_trace(false, false);
    ps2::sio2::host_pad_connected[0] = 1;
    ps2::sio2::host_pad_connected[1] = 0;
    iop_reset();
  }
};

struct RegCase {
  u32 address;
  u32 write;
  u32 read;  // after the write
};

TEST_F(Sio2Iop, RegisterWindow) {
  const std::vector<RegCase> cases = {
      {0x1F808200, 0x11, 0x11},        {0x1F80823C, 0x22, 0x22},        {0x1F808240, 0x33, 0x33},
      {0x1F808244, 0x0005FFFF, 0x0005FFFF}, {0x1F808258, 0x44, 0x44},   {0x1F80825C, 0x55, 0x55},
      {0x1F808268, 0x0, 0},            {0x1F80826C, 0x1234, 0},         {0x1F808270, 0x99, 0xF},
      {0x1F808274, 0x66, 0},           {0x1F80827C, 0x77, 0},
  };
  // Some registers do not store what is written: 0x1F80826C stays 0 here, and 0x1F808270 gives F
  // after 0x99. CTRL is written with 0 so that no start or reset happens.
  for (const RegCase& c : cases) {
    iop_write32(c.address, c.write);
    EXPECT_EQ(iop_read32(c.address), c.read) << std::hex << c.address;
  }
  EXPECT_EQ(sio2.send3[0], 0x11u);
  EXPECT_EQ(sio2.send3[15], 0x22u);
  EXPECT_EQ(sio2.send1[0], 0x33u);
  EXPECT_EQ(sio2.send2[0], 0x0005FFFFu);
  EXPECT_EQ(sio2.send1[3], 0x44u);
  EXPECT_EQ(sio2.send2[3], 0x55u);
  EXPECT_EQ(iop_read32(0x1F808264), 0xFFu);  // empty RX FIFO
  EXPECT_EQ(iop_read32(0x1F808260), 0u);
}

TEST_F(Sio2Iop, CtrlStartWithNothingPendingRaisesLine17) {
  iop_write32(0x1F808268, 1);
  EXPECT_EQ(iop_read32(kIStat), 1u << 17);
}

TEST_F(Sio2Iop, CtrlResetNeedsBothBits) {
  sio2_write(ps2::sio2::kSio2Send3, send3_word(0, 5, 5));
  sio2_write(ps2::sio2::kSio2Send3 + 4, send3_word(0, 5, 5));
  // Five bytes complete transfer 0 and leave its reply in RX; the other two wait in TX for slot 1,
  // so a partial reset would show in either FIFO.
  for (u8 b : hex("01 42 00 00 00 01 42")) sio2_write(ps2::sio2::kSio2Fifo, b);
  EXPECT_EQ(sio2.index, 1u);
  sio2_write(ps2::sio2::kSio2Ctrl, 0x4);
  sio2_write(ps2::sio2::kSio2Ctrl, 0x8);
  EXPECT_EQ(sio2.index, 1u);
  EXPECT_EQ(sio2.tx.size(), 2u);
  EXPECT_EQ(sio2.rx_count(), 5u);
  EXPECT_EQ(iop_read32(kIStat), 0u);
  sio2_write(ps2::sio2::kSio2Ctrl, 0xC);
  EXPECT_EQ(sio2.index, 0u);
  EXPECT_TRUE(sio2.tx.empty());
  EXPECT_EQ(sio2.rx_count(), 0u);
}

TEST_F(Sio2Iop, Channel12SlotsStopWhenRxRunsDry) {
  // Two transfers queued, replies 5 and 9 bytes; only 5 + 4 are in the FIFO.
  sio2.send3[0] = send3_word(0, 5, 5);
  sio2.send3[1] = send3_word(0, 5, 9);
  sio2.rx = hex("A0 A1 A2 A3 A4 B0 B1 B2 B3");
  put_ram(0x3000, Bytes(32, 0xEE));
  iop_write32(dma(12, 0), 0x3000);
  iop_write32(dma(12, 1), (2u << 16) | 4);  // 2 slots of 16 bytes
  iop_write32(dma(12, 2), 0x01000200);
  // Writing the control word only queues the channel; the data moves on the CTRL start below.
  EXPECT_EQ(sio2.dma12.pending, 1);
  iop_write32(0x1F808268, 1);
  // Each reply starts at its own 16-byte slot and the bytes past it are not written: the second
  // slot receives the four bytes there are of nine, then copying stops.
  EXPECT_EQ(text(ram(0x3000, 16)), "A0 A1 A2 A3 A4 EE EE EE EE EE EE EE EE EE EE EE");
  EXPECT_EQ(text(ram(0x3010, 10)), "B0 B1 B2 B3 EE EE EE EE EE EE");
  EXPECT_EQ(sio2.dma12.pending, 0);
  EXPECT_EQ(iop_read32(dma(12, 2)), 0x200u);
  EXPECT_EQ(iop_read32(kDicr2) & 0x3F000000, 0x20000000u);
}

TEST_F(Sio2Iop, Channel12MovesAtMost16Slots) {
  for (u32 k = 0; k < 16; ++k) sio2.send3[k] = send3_word(0, 0, 1);
  sio2.rx = Bytes(20, 0x5A);
  // Asks for 20 slots of one word; each slot takes the one-byte reply SEND3 gives it, so 16 of the
  // 20 queued bytes leave.
  sio2_dma_setup(12, 0x4000, 1, 20);
  sio2_write(ps2::sio2::kSio2Ctrl, 1);
  EXPECT_EQ(sio2.rx_count(), 4u);
}

// A whole poll of both ports: channel 11 brings each 8-byte transfer in two
// blocks of one word, so each runs on its second half.
const char* kPollProgram = R"(
  lui   $t0, 0xBF80
  ori   $t0, $t0, 0x8200
  li    $t1, 0xC
  sw    $t1, 0x68($t0)
  li    $t1, 0x00140800
  sw    $t1, 0x00($t0)
  li    $t1, 0x00140801
  sw    $t1, 0x04($t0)
  sw    $zero, 0x08($t0)
  lui   $t2, 0xBF80
  ori   $t2, $t2, 0x1540
  li    $t1, 0x1000
  sw    $t1, 0x00($t2)
  li    $t1, 0x00040001
  sw    $t1, 0x04($t2)
  li    $t1, 0x01000201
  sw    $t1, 0x08($t2)
  li    $t1, 0x2000
  sw    $t1, 0x10($t2)
  li    $t1, 0x00020002
  sw    $t1, 0x14($t2)
  li    $t1, 0x01000200
  sw    $t1, 0x18($t2)
  li    $t1, 1
  sw    $t1, 0x68($t0)
  lw    $t1, 0x6C($t0)
  sw    $t1, 0x3000($zero)
loop:
  b     loop
  nop
)";

// The program resets SIO2, queues one 8-byte frame per port, arms channel 11 for 4 blocks of one
// word from 0x1000 and channel 12 for 2 slots of two words at 0x2000, then writes the CTRL start
// and stores RECV1 at 0x3000.
TEST_F(Sio2Iop, GuestPollThroughBothChannels) {
  IOPASM_REQUIRE();
  std::string err;
  const std::vector<u32> words = iopasm::assemble(kPollProgram, 0x10000, &err);
  ASSERT_FALSE(words.empty()) << err;
  iopasm::load(words, 0x10000);
  put_ram(0x1000, hex("01 42 00 00 00 00 00 00 01 42 00 00 00 00 00 00"));
  put_ram(0x2000, Bytes(16, 0xEE));
  pad_set_buttons(0, 0x4000);
  iop_cpu.pc = 0x10000;
  iop_cpu.npc = 0x10004;
  // The program ends in an endless loop, so the budget is what ends the run.
  i64 budget = 200;
  iop_interpret(iop_cpu, budget);

  EXPECT_EQ(text(ram(0x2000, 16)), "FF 41 5A FF BF EE EE EE FF FF FF FF FF EE EE EE");
  u32 recv1;
  std::memcpy(&recv1, iop_ram + 0x3000, 4);
  // Transfer 1 found no pad, which sets bit 17: 16 + its index.
  EXPECT_EQ(recv1, 0x1100u | 0xC000u | 0x20000u);
  EXPECT_EQ(sio2.index, 2u);
  // Bit 28 belongs to channel 11 and bit 29 to channel 12.
  EXPECT_EQ(iop_read32(kDicr2) & 0x3F000000, 0x30000000u);
  EXPECT_EQ(iop_read32(dma(11, 2)) & 0x01000000, 0u);
  EXPECT_EQ(iop_read32(dma(12, 2)) & 0x01000000, 0u);
  EXPECT_EQ(iop_read32(kIStat) & ((1u << 17) | (1u << 3)), (1u << 17) | (1u << 3));
  EXPECT_EQ(sio2.rx_count(), 0u);
}

}  // namespace
