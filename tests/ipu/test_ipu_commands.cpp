// The IPU commands as the guest runs them: results, output, stalls and
// their rollback, bad codes, the interrupt, and the DMA road.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ipu/ipu_csc.h"
#include "ipu/ipu.h"
#include "ipu/ipu_tables.h"
#include "ipu_test_fixture.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace iputest;
using IpuCommands = IpuTest;

// Command codes as they stand in the top four bits of the command word, so code 3 with the
// argument 24 (0x18) gives the word 0x30000018.
constexpr u32 kBclr = 0, kIdec = 1, kBdec = 2, kVdec = 3, kFdec = 4, kSetiq = 5, kSetvq = 6, kCsc = 7, kSetth = 9;
// Three of these share bit 27, because its meaning depends on the command: kMbi goes with BDEC,
// kOfm with IDEC and CSC, kIqm with SETIQ.
constexpr u32 kMbi = 1u << 27, kDcr = 1u << 26, kOfm = 1u << 27, kIqm = 1u << 27;

// The values wrap at 256: counting(64, 200) runs 200 to 255 and then 0 to 7. A byte that is lost,
// repeated or out of order therefore shows up in a comparison.
std::vector<u8> counting(std::size_t n, u8 first = 0, u8 step = 1) {
  std::vector<u8> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<u8>(first + step * i);
  return v;
}

// Builds the word whose 32-bit store puts four stream bytes into the FIFO in their own order. The
// bytes 00 00 00 01 give 0x01000000.
u32 le_word(const u8* p) { return u32{p[0]} | u32{p[1]} << 8 | u32{p[2]} << 16 | u32{p[3]} << 24; }

// Reads the output through FIFO loads until none is left.
std::vector<u8> load_all() {
  // Taking the last quadword can finish a command that was only waiting for its output to leave,
  // so this call may clear busy and raise the interrupt. Tests check the state before it as well
  // as after it.
  std::vector<u8> all;
  const auto& s = ps2::ipu::state();
  // The reference is to the live state, so each pass sees what the previous load changed. A
  // remainder shorter than 16 bytes is left alone.
  while (s.out_fifo.size() - s.out_read >= 16) {
    u8 q[16];
    ps2::hw::io_read128(kOutFifo, q);
    all.insert(all.end(), q, q + 16);
  }
  return all;
}

// One intra macroblock of 34 bits (IDP 0, IVF 0): each luminance block
// dct_dc_size 2, differential +3, end of block; each chrominance block
// size 1, differential +1, end of block.
BitWriter& intra_blocks(BitWriter& w) {
  // Six bits for each of four blocks, then five for each of two: 24 + 10 = 34. Nothing aligns the
  // writer, so the caller pads to a byte boundary where it needs one.
  for (int i = 0; i < 4; ++i) w.put(0b01, 2).put(0b11, 2).put(0b10, 2);
  for (int i = 0; i < 2; ++i) w.put(0b01, 2).put(0b1, 1).put(0b10, 2);
  return w;
}

// The macroblock ends at bit 34. With a start code, six zero bits reach byte 5 and the byte 00
// follows, so the next eight bits are all zero. Without one, the next eight bits are all ones.
std::vector<u8> bdec_stream(bool start_code_follows) {
  BitWriter w;
  intra_blocks(w);
  if (start_code_follows)
    w.put(0, 6).bytes({0x00, 0x01, 0xB3});
  else
    w.put(0xFF, 8).put(0xFFFFFF, 24);
  return w.data();
}

// IDEC over one macroblock (type 1: intra, no quantiser code) and the slice end.
std::vector<u8> idec_stream() {
  // One type bit, 34 block bits and five zeros make 40 bits, so the start code 00 00 01 B3 begins
  // exactly at byte 5. The stream is 11 bytes long, not a multiple of four, which matters to a
  // test that stores it word by word.
  BitWriter w;
  w.put(1, 1);
  intra_blocks(w);
  w.put(0, 5).bytes({0x00, 0x00, 0x01, 0xB3, 0x00, 0x00});
  return w.data();
}

// ---- commands without the decoder ------------------------------------------------------

TEST_F(IpuCommands, BclrEmptiesTheInputAndSetsTheBitPointer) {
  // Only the low seven bits of the argument reach the bit pointer: 0x0FFFFFC1 leaves 0x41, which
  // is 65.
  const u32 cases[][2] = {{0x00, 0}, {0x05, 5}, {0x7F, 0x7F}, {0x0FFFFFC1, 0x41}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    // Each row starts from a fresh fixture, so the interrupt count below belongs to this row
    // alone. The other table tests do the same.
    SetUp();
    feed(counting(40, 1));
    // A non-zero pointer beforehand, so the row with argument 0 also proves that the command
    // writes it.
    st().bit_pos = 9;
    cmd(command(kBclr, c[0]));
    EXPECT_TRUE(st().in_fifo.empty());
    EXPECT_EQ(st().bit_pos, c[1]);
    EXPECT_FALSE(st().busy);
    EXPECT_EQ(ipu_raises, 1u);
    EXPECT_EQ(reg(kTop), 0u) << "nothing past the end";
    EXPECT_EQ(reg(kTopHigh), 0x80000000u);
    EXPECT_EQ(reg(kBp), c[1]) << "BP only, no quadword";
  }
}

// The pointer is set while the FIFO is still empty and applies to the bytes that come later.
// Twelve skipped bits cover AB and the C of CD. The 28 bits left of the five bytes are DEF1234,
// and the last digit 0 comes from the fill behind them.
TEST_F(IpuCommands, BclrPointerPastTheEndReadsZerosThenNewData) {
  cmd(command(kBclr, 12));
  feed({0xAB, 0xCD, 0xEF, 0x12, 0x34});
  EXPECT_EQ(reg(kTop), 0xDEF12340u);
  cmd(command(kFdec));
  EXPECT_EQ(st().result, 0xDEF12340u);
}

TEST_F(IpuCommands, FdecShowsThe32BitsAfterTheSkip) {
  const std::vector<u8> stream = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x11, 0x22, 0x33, 0x44};
  // Skip 1 shifts the first word left and pulls in the top bit of 9A, hence the final 1. Skip 63
  // begins at the last bit of F0, a 0, followed by the top 31 bits of 11223344, which gives
  // 0x11223344 >> 1 = 0x089119A2.
  const struct {
    u32 fb;
    u32 result;
  } cases[] = {{0, 0x12345678}, {1, 0x2468ACF1}, {4, 0x23456789}, {8, 0x3456789A}, {63, 0x089119A2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fb);
    SetUp();
    feed(stream);
    cmd(command(kFdec, c.fb));
    EXPECT_EQ(st().result, c.result);
    EXPECT_EQ(reg(kCmd), c.result) << "IPU_CMD shows result after FDEC";
    EXPECT_EQ(st().bit_pos, c.fb) << "FDEC does not consume";
    EXPECT_FALSE(st().busy);
    EXPECT_EQ(ipu_raises, 1u);
  }
}

// The command needs 8 + 32 = 40 bits. The first store brings 32, so the retry stalls again and
// counts as a second stall; the second store completes it. The bytes arrive as 11 22 33 44 55, and
// skipping one leaves 22334455.
TEST_F(IpuCommands, FdecOnAnEmptyFifoStallsAndResumesOnTheNextStore) {
  cmd(command(kFdec, 8));
  EXPECT_TRUE(st().busy);
  EXPECT_TRUE(st().stalled);
  EXPECT_EQ(st().stalls, 1u);
  EXPECT_EQ(reg(kCmdHigh), kBusy);
  EXPECT_EQ(reg(kCtrl) & 0xF, 0u);
  EXPECT_EQ(ipu_raises, 0u);
  ps2::hw::io_write32(kInFifo, 0x44332211);  // 32 bits: FB 8 + 32 still missing
  EXPECT_TRUE(st().stalled);
  EXPECT_EQ(st().stalls, 2u);
  EXPECT_EQ(st().bit_pos, 0u) << "the skip is rolled back";
  EXPECT_EQ(reg(kBp), 0u) << "reads 0 while stalled";
  ps2::hw::io_write32(kInFifo, 0x88776655);
  EXPECT_FALSE(st().busy);
  EXPECT_FALSE(st().stalled);
  EXPECT_EQ(st().result, 0x22334455u);
  // The skip is consumed on success, while the 32 bits shown are not.
  EXPECT_EQ(st().bit_pos, 8u);
  EXPECT_EQ(ipu_raises, 1u);
  EXPECT_EQ(st().stalls, 2u);
}

TEST_F(IpuCommands, SetiqFillsTheChosenMatrixFromZigZagOrder) {
  const struct {
    u32 fields;
    u32 fb;
  } cases[] = {{0, 0}, {kIqm, 0}, {kIqm, 8}, {0, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fields | c.fb);
    SetUp();
    BitWriter w;
    // Junk of the skip's width; with a width of 0 nothing is written. A command that ignored the
    // skip would load shifted values.
    w.put(0x5, c.fb);  // skipped
    for (int i = 0; i < 64; ++i) w.put(static_cast<u32>(i + 1), 8);
    feed(w.data());
    cmd(command(kSetiq, c.fields | c.fb));
    const auto& s = st();
    // The bit set selects the non-intra matrix, clear the intra one. The untouched matrix is
    // recognised by its first default entry, 8 for intra and 16 for non-intra.
    const u8* set = (c.fields & kIqm) ? s.nonintra_iq : s.intra_iq;
    const u8* kept = (c.fields & kIqm) ? s.intra_iq : s.nonintra_iq;
    const u8 kept_first = (c.fields & kIqm) ? 8 : 16;
    // kScan[0][i] is the raster position of scan index i, so the i-th byte of the stream, i + 1,
    // must be found there.
    for (int i = 0; i < 64; ++i) EXPECT_EQ(set[ps2::ipu::kScan[0][i]], i + 1) << i;
    EXPECT_EQ(kept[0], kept_first) << "the other matrix stays";
    // With a skip of 8 the command uses 8 + 512 = 520 bits. Four quadwords account for 512 of them
    // and are removed, so the pointer ends at 8 again.
    EXPECT_EQ(s.bit_pos, c.fb) << "consumed, whole quadwords dropped";
    EXPECT_EQ(ipu_raises, 1u);
  }
}

// Three of the four quadwords are there at first. The matrix must change only when all 64 bytes
// can be read, so its first two entries still hold the defaults 8 and 16 during the stall.
TEST_F(IpuCommands, SetiqCutShortStallsWithoutTouchingTheMatrix) {
  const std::vector<u8> bytes = counting(64, 200);
  feed(std::vector<u8>(bytes.begin(), bytes.begin() + 48));
  cmd(command(kSetiq));
  EXPECT_TRUE(st().stalled);
  EXPECT_EQ(st().bit_pos, 0u);
  EXPECT_EQ(st().in_fifo.size(), 48u) << "the stored bytes stay";
  EXPECT_EQ(st().intra_iq[0], 8);
  EXPECT_EQ(st().intra_iq[1], 16);
  feed(std::vector<u8>(bytes.begin() + 48, bytes.end()));
  EXPECT_FALSE(st().busy);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(st().intra_iq[ps2::ipu::kScan[0][i]], bytes[i]);
  EXPECT_TRUE(st().in_fifo.empty()) << "all four quadwords consumed and dropped";
  EXPECT_EQ(st().stalls, 1u);
}

// Two skipped bits and 16 x 16 bits make 258: two quadwords are dropped and the pointer stays at
// 2. The six zero bits fill the 33rd byte, which lies in the third quadword, the one that remains.
TEST_F(IpuCommands, SetvqTakesSixteenBigEndianHalfwords) {
  BitWriter w;
  w.put(0x3, 2);
  for (u32 i = 0; i < 16; ++i) w.put(0x1000 * i + 0x0123, 16);
  w.put(0, 6);
  feed(w.data());
  cmd(command(kSetvq, 2));
  for (u32 i = 0; i < 16; ++i) EXPECT_EQ(st().vqclut[i], 0x1000 * i + 0x0123) << i;
  EXPECT_EQ(st().bit_pos, 2u) << "two quadwords dropped";
  EXPECT_EQ(st().in_fifo.size(), 16u);
  EXPECT_FALSE(st().busy);
}

TEST_F(IpuCommands, SetthTakesNineBitsOfEachThreshold) {
  // The first threshold is in bits 0 to 8, the second in bits 16 to 24. For 0x0ABCDEF0 the low
  // half DEF0 gives 0x0F0 and the high half 0ABC gives 0x0BC, as the bits above the ninth are cut
  // off.
  const u32 cases[][3] = {{0x00000000, 0, 0}, {0x01FF01FF, 0x1FF, 0x1FF}, {0x0ABCDEF0, 0x0F0, 0x0BC},
                          {0x00010100, 0x100, 0x001}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    SetUp();
    cmd(command(kSetth, c[0]));
    EXPECT_EQ(st().th0, c[1]);
    EXPECT_EQ(st().th1, c[2]);
    EXPECT_EQ(ipu_raises, 1u);
    EXPECT_FALSE(st().busy);
  }
}

TEST_F(IpuCommands, UnimplementedCodesSayItAndFinishWithTheInterrupt) {
  for (u32 code : {8u, 10u, 11u, 12u, 13u, 14u, 15u}) {
    SCOPED_TRACE(code);
    SetUp();
    // A non-zero argument shows that the message prints the whole command word and not just its
    // code.
    const u32 word = command(code, 0x0123456);
    char want[64];
    std::snprintf(want, sizeof want, "[ipu] command 0x%08X is not implemented", word);
    testsupport::StderrCapture err;
    cmd(word);
    EXPECT_EQ(err.lines(), std::vector<std::string>{want});
    EXPECT_FALSE(st().busy);
    EXPECT_FALSE(st().pending);
    EXPECT_EQ(ipu_raises, 1u);
    EXPECT_EQ(st().command_counts[code], 1u);
    // An unimplemented command is not treated as a bad code: it leaves ECD clear and raises the
    // interrupt, where a bad code does the opposite.
    EXPECT_EQ(reg(kCtrl) & kEcd, 0u);
  }
}

// ---- the colour conversion command -----------------------------------------------------

std::vector<u8> converted(const std::vector<u8>& mbs, bool ofm, u32 th0 = 0, u32 th1 = 0) {
  // The expected output comes from the emulator's own convert_macroblock. The CSC tests therefore
  // check how the command moves, counts and orders macroblocks, not the colour arithmetic. Each
  // 384-byte input gives 1024 bytes in the 32-bit format and 512 in the 16-bit one.
  const std::size_t per = ofm ? ps2::ipu::kRgb16MacroblockBytes : ps2::ipu::kRgb32MacroblockBytes;
  std::vector<u8> out(mbs.size() / 384 * per);
  for (std::size_t i = 0; i < mbs.size() / 384; ++i)
    ps2::ipu::convert_macroblock(mbs.data() + 384 * i, ofm, th0, th1, out.data() + per * i);
  return out;
}

TEST_F(IpuCommands, CscConvertsEachMacroblockInTurn) {
  const std::vector<u8> mbs = counting(384 * 3, 7, 13);
  const struct {
    u32 mbc;
    bool ofm;
  } cases[] = {{1, false}, {3, false}, {2, true}, {3, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mbc * 2 + c.ofm);
    SetUp();
    // Sets the first threshold to 0x20 and the second to 0x40, the same pair that is handed to
    // converted() below. This command accounts for the first of the two interrupts.
    cmd(command(kSetth, 0x00400020));
    feed(mbs);
    cmd(command(kCsc, c.mbc | (c.ofm ? kOfm : 0)));
    const std::vector<u8> all = converted(mbs, c.ofm, 0x20, 0x40);
    // All three macroblocks are converted for comparison and the first mbc of them kept, so a
    // command that reads on past its count delivers too much and fails.
    const std::vector<u8> want(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(all.size() / 3 * c.mbc));
    // Two flags are told apart here: pending ends when the command has no more work to do, busy
    // only when its output has been taken as well. The interrupt goes with the end of busy.
    EXPECT_TRUE(st().busy) << "busy until the output is read";
    EXPECT_FALSE(st().pending);
    EXPECT_EQ(ipu_raises, 1u) << "only SETTH so far";
    EXPECT_EQ(load_all(), want);
    EXPECT_FALSE(st().busy);
    EXPECT_EQ(ipu_raises, 2u);
    // A macroblock is 24 whole quadwords, so no bits are left over.
    EXPECT_EQ(st().bit_pos, 0u);
  }
}

TEST_F(IpuCommands, CscOfNoMacroblocksFinishesAtOnce) {
  feed(counting(384));
  cmd(command(kCsc, 0));
  EXPECT_FALSE(st().busy);
  EXPECT_TRUE(st().out_fifo.empty());
  EXPECT_EQ(st().bit_pos, 0u);
  EXPECT_EQ(ipu_raises, 1u);
}

TEST_F(IpuCommands, CscStallsBetweenMacroblocksAndGoesOn) {
  const std::vector<u8> mbs = counting(768, 1, 3);
  // One whole macroblock and six quadwords of the second, so the stall falls between the two and
  // only one is left to convert.
  feed(std::vector<u8>(mbs.begin(), mbs.begin() + 384 + 96));
  cmd(command(kCsc, 2));
  EXPECT_TRUE(st().stalled);
  EXPECT_EQ(st().csc_left, 1u);
  EXPECT_EQ(st().out_fifo.size(), 1024u) << "the first macroblock's output stays";
  // This field of IPU_CTRL counts output quadwords but reads 8 here although 1024 bytes, 64
  // quadwords, are queued.
  EXPECT_EQ(reg(kCtrl) & 0xF0, 0x80u);
  EXPECT_EQ(st().in_fifo.size(), 96u) << "the consumed macroblock was dropped";
  feed(std::vector<u8>(mbs.begin() + 384 + 96, mbs.end()));
  EXPECT_FALSE(st().pending);
  // The missing 288 bytes arrive as 18 quadwords. The command itself stalled once, the first 17
  // stores stall it again and the last one completes the macroblock: 1 + 17 = 18.
  EXPECT_EQ(st().stalls, 18u) << "each store short of the macroblock stalls again";
  EXPECT_EQ(load_all(), converted(mbs, false));
  EXPECT_EQ(ipu_raises, 1u);
}

// ---- replacing a pending command --------------------------------------------------------

TEST_F(IpuCommands, ANewCommandReplacesAStalledOne) {
  cmd(command(kFdec));
  ASSERT_TRUE(st().stalled);
  cmd(command(kSetth, 0x00050006));
  EXPECT_EQ(st().th0, 6);
  EXPECT_EQ(st().th1, 5);
  EXPECT_FALSE(st().busy);
  EXPECT_FALSE(st().stalled);
  EXPECT_EQ(ipu_raises, 1u) << "the FDEC never finishes";
  // Enough input for the replaced FDEC. If it were still alive it would finish now, change the
  // result and raise a second interrupt.
  feed({1, 2, 3, 4});
  EXPECT_EQ(st().result, 0u);
  EXPECT_EQ(ipu_raises, 1u);
  EXPECT_EQ(st().command_counts[kFdec], 1u);
  EXPECT_EQ(st().command_counts[kSetth], 1u);
}

TEST_F(IpuCommands, ReplacingKeepsTheQueuedOutput) {
  const std::vector<u8> mbs = counting(384 * 2);
  // One macroblock and one more quadword: the first is converted at once, and the extra 16 bytes
  // must outlive the replaced command.
  feed(std::vector<u8>(mbs.begin(), mbs.begin() + 400));
  cmd(command(kCsc, 2));
  ASSERT_EQ(st().csc_left, 1u);
  // SETTH has no output of its own, yet it inherits the wait for the bytes CSC left in the output
  // FIFO. Its interrupt comes only once those are read, and it is the only one.
  cmd(command(kSetth, 1));
  EXPECT_FALSE(st().pending);
  EXPECT_TRUE(st().busy) << "the queued output is not delivered yet";
  EXPECT_EQ(ipu_raises, 0u);
  const std::vector<u8> first = converted(std::vector<u8>(mbs.begin(), mbs.begin() + 384), false);
  EXPECT_EQ(load_all(), first);
  EXPECT_FALSE(st().busy);
  EXPECT_EQ(ipu_raises, 1u);
  EXPECT_EQ(st().in_fifo.size(), 16u) << "the rest of the input stays for the next command";
}

// ---- the decoding commands --------------------------------------------------------------

struct VdecCase {
  const char* name;
  u32 tbl, pct, fb;
  u32 code, length;
  // The high half holds the code's length in bits, the low half its value as a signed 16-bit
  // number. Motion -16 has an 11-bit code, so the word is 0xB0000 + 0xFFF0 = 0xBFFF0.
  u32 result;
};

TEST_F(IpuCommands, VdecReturnsTheValueWordOfOneCode) {
  const VdecCase cases[] = {
      {"I-picture type 01", 1, 1, 0, 0b01, 2, 0x20011},
      {"I-picture type 1", 1, 1, 0, 0b1, 1, 0x10001},
      {"P-picture type 1", 1, 2, 0, 0b1, 1, 0x1000A},
      {"increment 1", 0, 0, 0, 0b1, 1, 0x10001},
      {"escape", 0, 0, 5, 0b00000001000, 11, 0xB0023},
      {"stuffing", 0, 0, 0, 0b00000001111, 11, 0xB0022},
      {"motion 0", 2, 0, 0, 0b1, 1, 0x10000},
      {"motion +1", 2, 0, 1, 0b010, 3, 0x30001},
      {"motion -1", 2, 0, 0, 0b011, 3, 0x3FFFF},
      {"motion -16", 2, 0, 0, 0b00000011001, 11, 0xBFFF0},
      {"dmvector 0", 3, 0, 0, 0b0, 1, 0x10000},
      {"dmvector -1", 3, 0, 7, 0b11, 2, 0x2FFFF},
  };
  for (const VdecCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // The picture type in IPU_CTRL selects the macroblock type table, so the same bit 1 gives
    // 0x10001 in an I-picture and 0x1000A in a P-picture.
    ctrl(c.pct << 24);
    BitWriter w;
    // Junk for the skip, then the code, then 32 more bits so that even the shortest code is not at
    // the end of the input, where the command might wait.
    w.put(0x15, c.fb).put(c.code, c.length).put(0xA5A5A5A5u, 32);
    feed(w.data());
    cmd(command(kVdec, (c.tbl << 26) | c.fb));
    EXPECT_EQ(st().result, c.result);
    EXPECT_EQ(reg(kCmd), c.result);
    EXPECT_EQ(st().bit_pos, c.fb + c.length);
    EXPECT_FALSE(st().busy) << "no output: done in the same call";
    EXPECT_EQ(ipu_raises, 1u);
  }
}

// After the skip of 24 only 00000001 is left, the start of an 11-bit code. Too few bits is a
// stall, not an error, so ECD stays clear. The zero word supplies the missing 000, which makes the
// escape code, and the pointer ends at 24 + 11 = 35.
TEST_F(IpuCommands, VdecWaitsForACodeCutByTheEndOfInput) {
  ps2::hw::io_write32(kInFifo, 0x01000000);  // bytes 00 00 00 01
  cmd(command(kVdec, 24));                    // 0000 0001 and three bits missing
  EXPECT_TRUE(st().stalled);
  EXPECT_EQ(st().bit_pos, 0u);
  EXPECT_EQ(reg(kCtrl) & kEcd, 0u);
  ps2::hw::io_write32(kInFifo, 0);
  EXPECT_FALSE(st().busy);
  EXPECT_EQ(st().result, 0xB0023u);
  EXPECT_EQ(st().bit_pos, 35u);
  EXPECT_EQ(ipu_raises, 1u);
}

TEST_F(IpuCommands, VdecWithTooFewBitsToTellWaitsThenFails) {
  ps2::hw::io_write32(kInFifo, 0);
  cmd(command(kVdec, 24));  // eight zero bits could still start a code
  EXPECT_TRUE(st().stalled);
  testsupport::StderrCapture err;
  // Stored low byte first, so F0 comes next in the stream and its top three bits complete the
  // eleven. Only now can the command tell that no code matches.
  ps2::hw::io_write32(kInFifo, 0x000000F0);  // 0000 0000 111: no code
  EXPECT_EQ(err.lines(), std::vector<std::string>{"[ipu] bad code in command 0x30000018"});
  EXPECT_EQ(reg(kCtrl) & kEcd, kEcd);
  EXPECT_FALSE(st().busy);
  EXPECT_EQ(ipu_raises, 0u);
}

struct BadCase {
  const char* name;
  u32 ctrl;
  u32 word;
  std::vector<u8> stream;
};

TEST_F(IpuCommands, BadCodesSetEcdAndRaiseNothing) {
  // With table 1 and picture type 0, 4 or 7 there is no table to look in, so those rows fail
  // whatever the stream holds. The others fail on the bits themselves.
  const BadCase cases[] = {
      {"VDEC type with PCT 0", 0, command(kVdec, 1u << 26), {0xFF, 0xFF, 0xFF, 0xFF}},
      {"VDEC type with PCT 4", 4u << 24, command(kVdec, 1u << 26), {0xFF, 0xFF, 0xFF, 0xFF}},
      {"VDEC type with PCT 7", 7u << 24, command(kVdec, 1u << 26 | 3), {0xFF, 0xFF, 0xFF, 0xFF}},
      {"no increment starts with eleven zeros", 0, command(kVdec), {0x00, 0x00, 0x00, 0x00}},
      {"IDEC: no I-picture type starts with 00", 0, command(kIdec), {0x00, 0xFF, 0xFF, 0xFF}},
      {"IDEC: junk after the slice", 0, command(kIdec),
       [] {
         // The same layout as idec_stream up to byte 5, but 00 00 02 stands where 00 00 01 would
         // end the slice.
         BitWriter w;
         w.put(1, 1);
         intra_blocks(w);
         w.put(0, 5).bytes({0x00, 0x00, 0x02, 0x00, 0x00, 0x00});
         return w.data();
       }()},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    ctrl(c.ctrl);
    feed(c.stream);
    char want[64];
    std::snprintf(want, sizeof want, "[ipu] bad code in command 0x%08X", c.word);
    testsupport::StderrCapture err;
    cmd(c.word);
    EXPECT_EQ(err.lines(), std::vector<std::string>{want});
    EXPECT_EQ(reg(kCtrl) & kEcd, kEcd);
    EXPECT_FALSE(st().busy);
    EXPECT_FALSE(st().pending);
    EXPECT_FALSE(st().stalled);
    EXPECT_EQ(ipu_raises, 0u);
    // New input and an output read are the events that move a waiting command on. Neither may
    // bring a failed one back to life.
    feed({1, 2, 3, 4});
    load_qword();
    EXPECT_EQ(ipu_raises, 0u) << "not later either";
    cmd(command(kSetth));
    EXPECT_EQ(reg(kCtrl) & kEcd, 0u) << "the next command clears ECD";
  }
}

TEST_F(IpuCommands, BadCodeStillDrainsAndTopsUp) {
  auto& s = st();
  // The FIFO takes 128 bytes, eight of the 20 quadwords, and channel 4 keeps the other twelve for
  // later.
  start_to_ipu(0x20000, std::vector<u8>(16 * 20, 0xEE));
  ASSERT_EQ(s.in_fifo.size(), 128u);
  start_from_ipu(0x31000, 8);
  // Both FIFOs are changed directly, without a register access or a DMA start, so nothing has
  // moved data yet. The failing command must therefore be what sends the 32 bytes to channel 3 and
  // fetches eight more quadwords from channel 4.
  s.in_fifo.clear();
  s.out_fifo.assign(32, 0x77);
  testsupport::StderrCapture quiet;
  cmd(command(kVdec, 1u << 26));  // PCT 0: bad code
  EXPECT_EQ(reg(kCtrl) & kEcd, kEcd);
  EXPECT_TRUE(s.out_fifo.empty()) << "drained";
  EXPECT_EQ(ps2::ee_ram[0x3101F], 0x77);
  EXPECT_EQ(s.out_qwords, 2u);
  EXPECT_EQ(s.in_fifo.size(), 128u) << "topped up";
  EXPECT_EQ(ipu_raises, 0u);
}

TEST_F(IpuCommands, BdecAppendsSamplesAndTellsAStartCodeBySCD) {
  const struct {
    bool start_code;
    u32 raises;
    u32 scd;
  } cases[] = {{false, 1, 0}, {true, 0, kScd}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start_code);
    SetUp();
    feed(bdec_stream(c.start_code));
    // The output is 384 samples of 16 bits, 768 bytes or 48 quadwords. That is why the loop below
    // takes 47 and leaves one to be read separately.
    cmd(command(kBdec, kMbi | kDcr | (1u << 16)));
    EXPECT_FALSE(st().pending);
    EXPECT_EQ(st().out_fifo.size(), 768u);
    EXPECT_EQ(st().bit_pos, 34u);
    EXPECT_EQ(reg(kCtrl) & kScd, c.scd);
    for (int i = 0; i < 47; ++i) load_qword();
    EXPECT_TRUE(st().busy);
    EXPECT_EQ(ipu_raises, 0u) << "not before the last quadword is taken";
    load_qword();
    EXPECT_FALSE(st().busy);
    // When a start code follows, the command ends with SCD set and no interrupt, even after the
    // last quadword has gone.
    EXPECT_EQ(ipu_raises, c.raises);
  }
}

// A macroblock ending 3 bits before the end of the input: the look for a
// start code waits for its eight bits instead of guessing.
TEST_F(IpuCommands, BdecWaitsForTheBitsAfterTheMacroblock) {
  // Three zero bits are already there, so the look needs five more, the top bits of the next
  // word's low byte. 00 makes eight zeros, a start code; FF does not. 10 adds 00010, so a single
  // one among the eight bits is enough to rule it out.
  const struct {
    u32 next_word;
    u32 scd, raises;
  } cases[] = {{0x00000000, kScd, 0}, {0x000000FF, 0, 1}, {0x00000010, 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.next_word);
    SetUp();
    BitWriter w;
    // 27 skipped bits, 34 for the macroblock and three zeros fill exactly 64 bits, two word
    // stores. The macroblock ends at bit 61.
    w.put(0, 27);
    intra_blocks(w);
    w.put(0, 3);
    ASSERT_EQ(w.data().size(), 8u);
    ps2::hw::io_write32(kInFifo, le_word(w.data().data()));
    ps2::hw::io_write32(kInFifo, le_word(w.data().data() + 4));
    cmd(command(kBdec, kMbi | kDcr | 27));
    EXPECT_TRUE(st().pending);
    EXPECT_TRUE(st().stalled);
    EXPECT_EQ(st().out_fifo.size(), 768u) << "the macroblock is kept";
    EXPECT_EQ(st().bit_pos, 61u);
    const std::vector<u8> out = load_all();
    EXPECT_EQ(out.size(), 768u);
    EXPECT_TRUE(st().busy) << "not finished while the look waits";
    EXPECT_EQ(ipu_raises, 0u);
    ps2::hw::io_write32(kInFifo, c.next_word);
    EXPECT_FALSE(st().pending);
    EXPECT_FALSE(st().busy);
    EXPECT_EQ(reg(kCtrl) & kScd, c.scd);
    EXPECT_EQ(ipu_raises, c.raises);
    // The look only peeks at the eight bits, so the pointer stays at the end of the macroblock.
    EXPECT_EQ(st().bit_pos, 61u);
  }
}

// A cut inside the macroblock leaves no output and the predictors as they were;
// the same macroblock decodes in full once the rest arrives.
TEST_F(IpuCommands, BdecCutInsideTheMacroblockRollsBack) {
  // The first run has all its input and records the samples and the predictors it leaves. The
  // second starts from the same predictors, is cut, and must end with the same results.
  const std::vector<u8> stream = bdec_stream(false);
  // kDcr is left out on purpose: with it the predictors would be reset, and a failed rollback of
  // them could go unnoticed.
  const u32 word = command(kBdec, kMbi | (1u << 16));
  const i16 before[3] = {11, -22, 33};
  std::memcpy(st().dc_pred, before, sizeof before);
  feed(stream);
  cmd(word);
  const std::vector<u8> whole = load_all();
  ASSERT_EQ(whole.size(), 768u);
  i16 after[3];
  std::memcpy(after, st().dc_pred, sizeof after);

  SetUp();
  std::memcpy(st().dc_pred, before, sizeof before);
  ps2::hw::io_write32(kInFifo, le_word(stream.data()));  // 32 of 34 bits
  cmd(word);
  EXPECT_TRUE(st().stalled);
  EXPECT_TRUE(st().out_fifo.empty());
  EXPECT_EQ(st().bit_pos, 0u);
  EXPECT_EQ(0, std::memcmp(st().dc_pred, before, sizeof before));
  EXPECT_EQ(st().stalls, 1u);
  // The second word brings the input to 64 bits, enough for the 34 of the macroblock and the eight
  // looked at after it, so there is no further stall.
  ps2::hw::io_write32(kInFifo, le_word(stream.data() + 4));
  EXPECT_EQ(load_all(), whole);
  EXPECT_EQ(0, std::memcmp(st().dc_pred, after, sizeof after));
  EXPECT_EQ(ipu_raises, 1u);
}

TEST_F(IpuCommands, IdecOnAnEmptyFifoStallsAndStillResetsThePredictors) {
  const std::vector<u8> stream = idec_stream();
  feed(stream);
  cmd(command(kIdec, 1u << 16));
  EXPECT_EQ(reg(kCtrl) & kScd, kScd) << "SCD at the end of the slice";
  const std::vector<u8> whole = load_all();
  ASSERT_EQ(whole.size(), 1024u);
  EXPECT_EQ(ipu_raises, 1u);

  SetUp();
  // Values that would change the picture if they were used. The output must equal that of the
  // first run, so the reset at the start of IDEC has to survive the stall and every retry.
  const i16 junk[3] = {500, -3, 7};
  std::memcpy(st().dc_pred, junk, sizeof junk);
  cmd(command(kIdec, 1u << 16));
  EXPECT_TRUE(st().stalled);
  EXPECT_TRUE(st().busy);
  EXPECT_EQ(reg(kCtrl) & 0xF, 0u);
  EXPECT_EQ(st().idec_step, 1u);
  for (std::size_t at = 0; at < stream.size(); at += 4) {
    u8 w[4] = {};
    // The last of the 11 bytes form a group of three; the fourth byte of that word stays zero.
    std::memcpy(w, stream.data() + at, stream.size() - at < 4 ? stream.size() - at : 4);
    ps2::hw::io_write32(kInFifo, le_word(w));
  }
  EXPECT_FALSE(st().pending);
  EXPECT_GT(st().stalls, 1u);
  EXPECT_EQ(reg(kCtrl) & kScd, kScd);
  EXPECT_EQ(load_all(), whole);
  EXPECT_EQ(ipu_raises, 1u);
}

TEST_F(IpuCommands, IdecLooksForTheStartCodeUntilItArrives) {
  BitWriter w;
  w.put(1, 1);
  intra_blocks(w);
  // 1 + 34 + 29 = 64 bits, so the zeros added next begin at byte 8. The 01 is byte 16, the first
  // byte of the fifth word, so the start code itself begins at byte 14.
  w.put(0, 29);  // to bit 64
  std::vector<u8> stream = w.data();
  stream.insert(stream.end(), {0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0xB3, 0, 0});
  ASSERT_EQ(stream.size(), 20u);
  cmd(command(kIdec));
  for (std::size_t at = 0; at < 16; at += 4) {
    ps2::hw::io_write32(kInFifo, le_word(stream.data() + at));
    EXPECT_TRUE(st().pending) << "only zeros so far, at " << at;
  }
  ps2::hw::io_write32(kInFifo, le_word(stream.data() + 16));
  EXPECT_FALSE(st().pending);
  EXPECT_EQ(reg(kCtrl) & (kScd | kEcd), kScd);
  // Twenty bytes were stored, so 20 minus the FIFO's size is what has been dropped. Together with
  // the pointer this gives the absolute position, whether or not a quadword was removed.
  EXPECT_EQ(st().bit_pos + 8 * (16 - st().in_fifo.size() + 4), 8u * 14) << "stopped at 00 00 01";
  EXPECT_EQ(load_all().size(), 1024u);
  EXPECT_EQ(ipu_raises, 1u);
}

TEST_F(IpuCommands, IdecRgb16HalvesTheOutput) {
  feed(idec_stream());
  cmd(command(kIdec, kOfm | (1u << 16)));
  EXPECT_EQ(load_all().size(), 512u);
  EXPECT_EQ(ipu_raises, 1u);
}

// ---- the DMA road -----------------------------------------------------------------------

u32 qwc3_at_raise = 99;
// Both variables start with values the test rejects, so it also fails if the interrupt hook is
// never called.
bool ch3_ran_at_raise = true;
// Copies channel 3's state at the moment of the interrupt. Looking after the command returned
// could not tell whether the transfer or the interrupt came first.
void note_channel3() {
  qwc3_at_raise = dmac_channel(3).qwc;
  ch3_ran_at_raise = (dmac_channel(3).chcr & kChcrStr) != 0;
}

TEST_F(IpuCommands, CscThroughChannelsFourAndThree) {
  const std::vector<u8> mbs = counting(384 * 2, 3, 5);
  on_ipu_raise = &note_channel3;
  // Channel 3 is started before there is any output and CSC before there is any input, so both
  // wait. Starting channel 4 then drives the whole chain. Two macroblocks of 1024 bytes are the
  // 128 quadwords asked for here.
  start_from_ipu(0x40000, 128);
  cmd(command(kCsc, 2));
  EXPECT_TRUE(st().stalled);
  start_to_ipu(0x20000, mbs);
  EXPECT_FALSE(channel_running(4));
  EXPECT_FALSE(channel_running(3));
  EXPECT_FALSE(st().busy);
  EXPECT_EQ(ipu_raises, 1u);
  EXPECT_EQ(qwc3_at_raise, 0u) << "raised after the output went out";
  EXPECT_FALSE(ch3_ran_at_raise);
  EXPECT_EQ(st().out_qwords, 128u);
  const std::vector<u8> want = converted(mbs, false);
  EXPECT_EQ(std::vector<u8>(ps2::ee_ram + 0x40000, ps2::ee_ram + 0x40000 + want.size()), want);
}

TEST_F(IpuCommands, OutputWaitsForChannelThreeThenRaises) {
  feed(bdec_stream(false));
  cmd(command(kBdec, kMbi | kDcr));
  EXPECT_TRUE(st().busy);
  // Takes 40 of the 48 quadwords. The eight left keep the command busy until a second transfer, 40
  // x 16 = 640 bytes further on, collects them.
  start_from_ipu(0x50000, 40);
  EXPECT_TRUE(st().busy);
  EXPECT_EQ(st().out_qwords, 40u);
  EXPECT_EQ(reg(kCtrl) & 0xF0, 0x80u);
  EXPECT_EQ(ipu_raises, 0u);
  start_from_ipu(0x50000 + 640, 8);
  EXPECT_FALSE(st().busy);
  EXPECT_EQ(ipu_raises, 1u);
  EXPECT_EQ(st().out_qwords, 48u);
}

// ---- the interrupt: once per command --------------------------------------------------

TEST_F(IpuCommands, LineEightOncePerFinishedCommand) {
  const struct {
    const char* name;
    u32 word;
    std::vector<u8> stream;
    u32 raises;
  } cases[] = {
      {"BCLR", command(kBclr, 3), {}, 1},
      {"SETTH", command(kSetth, 1), {}, 1},
      {"FDEC", command(kFdec), {1, 2, 3, 4}, 1},
      {"SETVQ", command(kSetvq), std::vector<u8>(32, 1), 1},
      {"PACK", command(8), {}, 1},
      {"VDEC", command(kVdec), {0x80}, 1},
      {"VDEC bad", command(kVdec), {0, 0, 0, 0}, 0},
      {"BDEC then a start code", command(kBdec, kMbi | kDcr), bdec_stream(true), 0},
      {"IDEC", command(kIdec), idec_stream(), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    feed(c.stream);
    testsupport::StderrCapture quiet;
    cmd(c.word);
    load_all();
    for (int i = 0; i < 3; ++i) load_qword();
    ps2::hw::io_write32(kInFifo, 0);
    ps2::ipu::dma_started(3);
    EXPECT_EQ(ipu_raises, c.raises);
    EXPECT_FALSE(st().busy);
  }
}

// ---- re-entry ---------------------------------------------------------------------------

int depth = 0, deepest = 0, rewrites = 0;
// Runs as the interrupt hook and issues the next command from inside the previous one's interrupt.
// The depth counter is above 1 only if a hook is entered before an earlier one has returned. The
// limit of 5000 ends the chain.
void write_again() {
  ++depth;
  deepest = depth > deepest ? depth : deepest;
  if (rewrites < 5000) {
    ++rewrites;
    ps2::hw::io_write32(kCmd, command(kSetth, static_cast<u32>(rewrites)));
    u8 q[16];
    ps2::hw::io_read128(kOutFifo, q);
  }
  --depth;
}

// A register write made inside a run has to be queued and carried out after it; otherwise each
// SETTH would nest in the last one and the stack would grow with the chain. The first command and
// 5000 rewrites give 5001 interrupts.
TEST_F(IpuCommands, AccessesFromInsideARunAreDoneAfterItNotInsideIt) {
  on_ipu_raise = &write_again;
  cmd(command(kSetth));
  EXPECT_EQ(deepest, 1) << "no call nests inside another";
  EXPECT_EQ(rewrites, 5000);
  EXPECT_EQ(ipu_raises, 5001u) << "every nested command still finished";
  // The last rewrite carries 5000, of which nine bits are kept: 5000 - 9 x 512 = 392. An earlier
  // command carried out last would leave another value.
  EXPECT_EQ(st().th0, 5000 & 0x1FF);
  EXPECT_FALSE(st().busy);
  EXPECT_EQ(st().command_counts[kSetth], 5001u);
}

}  // namespace
