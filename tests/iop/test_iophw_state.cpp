/*
 * Checks that the IOP hardware registers survive a trip through one section of a save state.
 * iop_hw_serialize accepts either a Writer or a Reader, and save() and load() wrap the two
 * directions. The tests begin with iop_hw_reset(), may call fill() to plant known values through
 * bus writes, and then inspect bytes at fixed offsets, load them back, or damage the stream first.
 * The registers are global state, so the effect of a load is seen by saving again or by reading
 * the bus.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "iop/bus.h"
#include "iop/cpu.h"
#include "state/stream.h"
#include "tests/support/capture_stderr.h"

namespace {

using testsupport::StderrCapture;

constexpr u32 kIStat = 0x1F801070, kIMask = 0x1F801074, kICtrl = 0x1F801078;
constexpr u32 kDicr = 0x1F8010F4, kDicr2 = 0x1F801574;
// Byte sizes of the section's parts: five 4-byte scalars, fourteen DMA channel records of 16 bytes
// (14 * 16 = 224), 96 bytes from 0x1F801600 up, and the scratchpad. The register table between
// scalars and DMA has no constant, because its length depends on its entry count.
constexpr size_t kTag = 8, kScalars = 20, kDma = 224, kUsb = 96, kScratch = 1024;

std::vector<u8> save() {
  ps2::state::Writer w;
  iop_hw_serialize(w);
  return w.buffer;
}

void load(const std::vector<u8>& bytes) {
  ps2::state::Reader r(bytes.data(), bytes.data() + bytes.size());
  iop_hw_serialize(r);
}

u32 word_at(const std::vector<u8>& bytes, size_t offset) {
  u32 v = 0;
  std::memcpy(&v, bytes.data() + offset, 4);
  return v;
}

// Every part of the section holds something other than its reset value.
void fill() {
  StderrCapture quiet;
  iop_write32(0x1F8010A8, 0x01000000);  // channel 2: flag in DICR, I_STAT bit 3
  iop_intc_raise(17);
  iop_write32(kIMask, 0x20008);
  (void)iop_read32(kICtrl);  // I_CTRL becomes 0
  iop_write32(kDicr, 0x00840000);
  iop_write32(kDicr2, 0x00210000);
  // The higher address is written first, so finding 0x1F801010 ahead of it in the saved table
  // shows address order, not write order.
  iop_write32(0x1F801450, 0x11);
  iop_write32(0x1F801010, 0x22);
  iop_write32(0x1F801080, 0x12345678);  // channel 0 MADR
  iop_write32(0x1F80156C, 0x9ABCDEF0);  // channel 13 TADR
  iop_write32(0x1F801604, 0x33);
  iop_write32(0x1F80165C, 0x44);
  iop_write32(0x1F800000, 0x55);
  iop_write32(0x1F8003FC, 0x66);
}

TEST(IopHwState, LayoutInOrder) {
  iop_hw_reset();
  fill();
  const std::vector<u8> bytes = save();
  const size_t table = 4 + 2 * 8;
  ASSERT_EQ(bytes.size(), kTag + kScalars + table + kDma + kUsb + kScratch);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), kTag), std::string("iophw\0\0\0", kTag));
  EXPECT_EQ(word_at(bytes, 8), (1u << 17) | 0x8u);  // I_STAT
  EXPECT_EQ(word_at(bytes, 12), 0x20008u);          // I_MASK
  EXPECT_EQ(word_at(bytes, 16), 0u);                // I_CTRL
  EXPECT_EQ(word_at(bytes, 20), 0x04840000u);       // DICR
  EXPECT_EQ(word_at(bytes, 24), 0x00210000u);       // DICR2
  // The register table in address order.
  EXPECT_EQ(word_at(bytes, 28), 2u);
  EXPECT_EQ(word_at(bytes, 32), 0x1F801010u);
  EXPECT_EQ(word_at(bytes, 36), 0x22u);
  EXPECT_EQ(word_at(bytes, 40), 0x1F801450u);
  EXPECT_EQ(word_at(bytes, 44), 0x11u);
  const size_t dma = 48;
  EXPECT_EQ(word_at(bytes, dma), 0x12345678u);
  // A channel record holds CHCR at +8, so channel 2's lies at 48 + 32 + 8 = 88.
  EXPECT_EQ(word_at(bytes, dma + 16 * 2 + 8), 0u);  // channel 2 CHCR after completion
  EXPECT_EQ(word_at(bytes, dma + kDma - 4), 0x9ABCDEF0u);
  const size_t usb = dma + kDma;
  EXPECT_EQ(word_at(bytes, usb + 4), 0x33u);
  EXPECT_EQ(word_at(bytes, usb + kUsb - 4), 0x44u);
  const size_t scratch = usb + kUsb;
  EXPECT_EQ(word_at(bytes, scratch), 0x55u);
  EXPECT_EQ(word_at(bytes, scratch + kScratch - 4), 0x66u);
}

TEST(IopHwState, RoundTrip) {
  iop_hw_reset();
  fill();
  const std::vector<u8> before = save();
  iop_hw_reset();
  // If the reset left the saved bytes unchanged, the comparison after load would pass even when
  // load did nothing.
  ASSERT_NE(save(), before);
  load(before);
  EXPECT_EQ(save(), before);

  EXPECT_EQ(iop_read32(kIStat), (1u << 17) | 0x8u);
  EXPECT_EQ(iop_read32(kIMask), 0x20008u);
  EXPECT_EQ(iop_read32(kDicr), 0x04840000u);
  EXPECT_EQ(iop_read32(kDicr2), 0x00210000u);
  EXPECT_EQ(iop_read32(0x1F801450), 0x11u);
  EXPECT_EQ(iop_read32(0x1F80156C), 0x9ABCDEF0u);
  EXPECT_EQ(iop_read32(0x1F801604), 0x33u);
  EXPECT_EQ(iop_read32(0x1F8003FC), 0x66u);
  // The interrupt state came back too: line 34 is next once I_CTRL is on.
  EXPECT_EQ(iop_intc_next(), -1);
  iop_write32(kICtrl, 1);
  EXPECT_EQ(iop_intc_next(), 34);
}

TEST(IopHwState, WrongTagIsRefused) {
  iop_hw_reset();
  std::vector<u8> bytes = save();
  bytes[0] = 'x';
  EXPECT_THROW(load(bytes), std::runtime_error);
}

TEST(IopHwState, TruncatedOrOverlongCountIsRefused) {
  iop_hw_reset();
  fill();
  const std::vector<u8> bytes = save();
  // The cuts fall inside the tag (5), just before DICR (20), inside the table count (30), between
  // the second entry's address and value (44), and one byte short of the end.
  for (size_t cut : {size_t{5}, size_t{20}, size_t{30}, size_t{44}, bytes.size() - 1}) {
    const std::vector<u8> part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_THROW(load(part), std::runtime_error) << cut;
  }
  std::vector<u8> huge = bytes;
  // 0x40000000 entries of 8 bytes make 0x200000000, which is 0 in 32 bits, so a size computed in a
  // u32 would not reveal the lie.
  const u32 count = 0x40000000;
  std::memcpy(huge.data() + 28, &count, 4);
  EXPECT_THROW(load(huge), std::runtime_error);
}

TEST(IopHwState, LoadKeepsHardwareInvariants) {
  iop_hw_reset();
  std::vector<u8> bytes = save();
  // All ones is a value the registers cannot hold: after the load, bit 31 of DICR and DICR2 is
  // gone and I_CTRL is cut down to bit 0.
  const u32 bad = 0xFFFFFFFF;
  std::memcpy(bytes.data() + 16, &bad, 4);  // I_CTRL
  std::memcpy(bytes.data() + 20, &bad, 4);  // DICR
  std::memcpy(bytes.data() + 24, &bad, 4);  // DICR2
  load(bytes);
  EXPECT_EQ(iop_read32(kDicr), 0x7FFFFFFFu);
  EXPECT_EQ(iop_read32(kDicr2), 0x7FFFFFFFu);
  EXPECT_EQ(iop_read32(kICtrl), 1u);
}

}  // namespace
