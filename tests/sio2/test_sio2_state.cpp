// The "sio2" state section on its own stream.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "sio2/memcard.h"
#include "sio2/pad_host.h"
#include "sio2/pad.h"
#include "sio2/sio2.h"
#include "state/stream.h"
#include "tests/sio2/sio2_util.h"

namespace {

using namespace sio2test;
using ps2::sio2::host_pad_connected;
using ps2::sio2::host_pads;
using ps2::sio2::memcard;
using ps2::sio2::pad_aux;
using ps2::sio2::sio2;

// Saves the SIO2 section to bytes, loads it back and checks what returns, what stays with the host
// and which damaged bytes are rejected. save() and load() hand a Writer or a Reader to the same
// sio2_serialize, which works on global objects, so the tests fill those globals, save, change
// them, load and look again. The byte offsets are written out by hand and depend on the order and
// width of the section's fields.
std::vector<u8> save() {
  ps2::state::Writer w;
  sio2_serialize(w);
  return w.buffer;
}

void load(const std::vector<u8>& bytes) {
  ps2::state::Reader r(bytes.data(), bytes.data() + bytes.size());
  sio2_serialize(r);
}

class Sio2State : public ::testing::Test {
 protected:
  void SetUp() override {
    host_pad_connected[0] = 1;
    host_pad_connected[1] = 0;
    sio2_reset();
  }

  // Everything the section holds set to something other than its reset value.
  static void fill() {
    for (u32 k = 0; k < 16; ++k) sio2.send3[k] = 0x100 * k + 1;
    sio2.send3[0] = send3_word(0, 5, 5);
    sio2.send3[1] = send3_word(0, 5, 5);
    for (u32 k = 0; k < 4; ++k) sio2.send1[k] = 0xA0 + k;
    for (u32 k = 0; k < 4; ++k) sio2.send2[k] = 0xB0 + k;
    sio2_write(ps2::sio2::kSio2Send2, 0x00020000);
    transfer(0, "01 43 00 01", 5);
    transfer(0, "01 44 00 01 03", 5);
    // One transfer done and one half sent: both FIFOs hold bytes; one RX byte read.
    sio2_write(ps2::sio2::kSio2Ctrl, 0xC);
    sio2.send3[0] = send3_word(0, 5, 5);
    sio2.send3[1] = send3_word(0, 5, 5);
    // Seven bytes against 5-byte transfers: the first five complete one and leave five reply
    // bytes, the last two wait in tx. The read below takes one reply byte, so rx holds 4.
    for (u8 b : hex("01 42 00 00 00 01 42")) sio2_write(ps2::sio2::kSio2Fifo, b);
    sio2_read(ps2::sio2::kSio2Rx);
    pad_set_buttons(0, 0x4000);
    pad_set_buttons(1, 0x0010);
    pad_set_analog(1, 2, 0x33);
    sio2_dma_setup(11, 0x1234, 2, 3);
    sio2_dma_setup(12, 0x5678, 4, 5);
    // Makes the two DMA records differ in their pending flag; dma11 keeps 1.
    sio2.dma12.pending = 0;
    // Needs more than 32 bits, so a position cut to a 32-bit field would not survive the round
    // trip.
    memcard.position = 0x123456789ull;
    memcard.terminator = 0x5A;
  }
};

TEST_F(Sio2State, LayoutAndRoundTrip) {
  fill();
  const std::vector<u8> first = save();
  ASSERT_EQ(sio2.tx.size(), 2u);
  ASSERT_EQ(sio2.rx_count(), 4u);
  // 195 bytes in all. Each FIFO is a 4-byte count plus the bytes it holds, so those two terms
  // follow fill()'s 2 and 4.
  EXPECT_EQ(first.size(), 8u + 64 + 16 + 16 + 4 + 4 + (4 + 2) + (4 + 4) + 28 + 32 + 8 + 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(first.data())), "sio2");
  // The pad records follow the FIFOs: port 0 is connected, analog, locked.
  const std::size_t pads = 8 + 64 + 16 + 16 + 4 + 4 + 6 + 8;
  EXPECT_EQ(text(Bytes(first.begin() + pads, first.begin() + pads + 14)),
            "01 00 00 40 80 80 80 80 73 01 01 FF FF 03");
  const std::size_t dmas = pads + 28;
  EXPECT_EQ(text(Bytes(first.begin() + dmas, first.begin() + dmas + 8)), "01 00 00 00 34 12 00 00");

  sio2_reset();
  memcard.position = 0;
  memcard.terminator = 0x55;
  load(first);
  EXPECT_EQ(save(), first);
  EXPECT_EQ(sio2.index, 1u);
  EXPECT_EQ(text(sio2.tx), "01 42");
  EXPECT_EQ(host_pads[0].mode, 0x73);
  EXPECT_EQ(host_pads[0].lock, 1);
  EXPECT_EQ(host_pads[1].axes[2].load(), 0x33);
  EXPECT_EQ(sio2.dma11.pending, 1);
  EXPECT_EQ(sio2.dma11.block_count, 3u);
  EXPECT_EQ(memcard.position, 0x123456789ull);
  EXPECT_EQ(memcard.terminator, 0x5A);
  // The restored queue goes on: the half-sent transfer completes.
  for (u8 b : hex("00 00 00")) sio2_write(ps2::sio2::kSio2Fifo, b);
  EXPECT_EQ(sio2.index, 2u);
  EXPECT_EQ(sio2.rx_count(), 9u);
}

// Connection follows the host at load time: the bytes have port 0 connected, yet the 0 and 1 set
// after the save remain. Actuator maps and rumble end at fixed values on both ports, unlike either
// mapping sent here, while edges and pressures keep what was set after the save.
TEST_F(Sio2State, LoadOverridesHostSideFields) {
  fill();
  transfer(0, "01 4D 00 01 00", 9);
  const std::vector<u8> bytes = save();
  transfer(0, "01 4D 00 FF FF", 9);
  transfer(0, "01 42 00 FF 01", 5);
  pad_latch_edges(0, 0x0001);
  pad_set_pressure(0, 2, 0x77);
  pad_aux[1].rumble = 0xC001;
  pad_set_connected(0, false);
  pad_set_connected(1, true);
  load(bytes);
  EXPECT_EQ(host_pads[0].connected.load(), 0);
  EXPECT_EQ(host_pads[1].connected.load(), 1);
  for (int port = 0; port < 2; ++port) {
    EXPECT_EQ(text(Bytes(pad_aux[port].actuators, pad_aux[port].actuators + 6)), "00 01 FF FF FF FF");
    EXPECT_EQ(pad_get_rumble(port), 0);
  }
  EXPECT_EQ(pad_aux[0].edges.load(), 0x0001);
  EXPECT_EQ(pad_aux[0].pressures[2].load(), 0x77);
}

TEST_F(Sio2State, FifoCountBeyondTheDataIsRejected) {
  fill();
  std::vector<u8> bytes = save();
  const std::size_t tx_count = 8 + 64 + 16 + 16 + 4 + 4;
  const u32 huge = 0x7FFFFFFF;
  // Overwrites the TX count at byte 112, claiming far more bytes than the section has left.
  std::memcpy(bytes.data() + tx_count, &huge, 4);
  EXPECT_THROW(load(bytes), std::runtime_error);
  bytes = save();
  bytes.resize(tx_count + 4 + 2 + 2);  // cut inside the RX FIFO's count
  EXPECT_THROW(load(bytes), std::runtime_error);
}

TEST_F(Sio2State, WrongTagIsRejected) {
  std::vector<u8> bytes = save();
  bytes[0] = 'x';
  EXPECT_THROW(load(bytes), std::runtime_error);
}

}  // namespace
