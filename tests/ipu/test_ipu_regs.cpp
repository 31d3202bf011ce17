// The IPU's registers and FIFOs as the guest reads and writes them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ipu/ipu_tables.h"
#include "ipu_test_fixture.h"
#include "runtime/memory.h"

namespace {

using namespace iputest;
using IpuRegs = IpuTest;

// Values wrap after 0xFF, so runs longer than 256 bytes repeat.
std::vector<u8> counting(std::size_t n, u8 first = 0) {
  std::vector<u8> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<u8>(first + i);
  return v;
}

// State put in place directly, then every register read.
struct ReadCase {
  const char* name;
  std::vector<u8> in;
  u64 bit_pos;
  std::size_t out_size;
  u64 out_read;
  bool busy, stalled;
  i32 code;
  u32 result, ctrl;
  // The expected reads, in the order the test makes them. The fields above are the state put in
  // place first.
  u32 cmd_low, cmd_high, ctrl_read, bp, top_low, top_high;
};

// In the 130-bit row, 80 bytes are held and reading is 2 bits into the second quadword. IPU_BP
// gives 0x00010302: bit 2, three untouched quadwords and one in use. IPU_CTRL still counts all 5,
// and the window is bytes 20 21 22 23 24 shifted left by 2, 0x8084888C.
TEST_F(IpuRegs, ReadsFollowTheRegisterMap) {
  const std::vector<u8> five_q = counting(80, 0x10);
  const std::vector<u8> word = {0x11, 0x22, 0x33, 0x44};
  const ReadCase cases[] = {
      {"after reset", {}, 0, 0, 0, false, false, -1, 0, 0, 0, 0, 0, 0, 0, 0x80000000u},
      {"32 bits left: not fewer", word, 0, 0, 0, false, false, -1, 0, 0, 0x11223344u, 0, 0, 0, 0x11223344u, 0},
      {"31 bits left", word, 1, 0, 0, false, false, -1, 0, 0, 0x22446688u, 0, 0, 1, 0x22446688u, 0x80000000u},
      {"window past the end reads zeros", word, 24, 0, 0, false, false, 2, 0, 0, 0x44000000u, 0, 0, 24,
       0x44000000u, 0x80000000u},
      {"130 bits of 5 quadwords", five_q, 130, 0, 0, false, false, 2, 0, 0, 0x8084888Cu, 0, 5, 0x00010302u,
       0x8084888Cu, 0},
      {"VDEC shows result", five_q, 0, 0, 0, false, false, 3, 0x20011, 0, 0x20011, 0, 5, 0x0500, 0x10111213u, 0},
      {"FDEC shows result", five_q, 0, 0, 0, false, false, 4, 0xCAFEF00D, 0, 0xCAFEF00Du, 0, 5, 0x0500,
       0x10111213u, 0},
      {"busy hides the top", five_q, 8, 32, 0, true, false, 1, 7, 0x00FF0000, 0x11121314u, 0x80000000u,
       0x80FF0025u, 0x00010408u, 0, 0x80000000u},
      {"stalled hides IFC and BP", five_q, 8, 0, 0, true, true, 1, 0, 0, 0x11121314u, 0x80000000u, 0x80000000u,
       0, 0, 0x80000000u},
      {"IFC and OFC stop at 8", counting(400), 0, 480, 16, false, false, 0, 0, 0x3FFF4000, 0x00010203u, 0,
       0x3FFF4088u, 0x0800, 0x00010203u, 0},
      {"ctrl bits 0-7 are never shown", {}, 0, 0, 0, false, false, 0, 0, 0x000040FFu, 0, 0, 0x4000, 0, 0,
       0x80000000u},
      {"BP of a whole consumed quadword", five_q, 128, 0, 0, false, false, 0, 0, 0, 0x20212223u, 0, 5, 0x0400,
       0x20212223u, 0},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row overwrites all the fields set here, so the rows need no reset between them and
    // their order does not matter.
    auto& s = st();
    s.in_fifo = c.in;
    s.bit_pos = c.bit_pos;
    s.out_fifo.assign(c.out_size, 0);
    s.out_read = c.out_read;
    s.busy = c.busy;
    s.pending = c.busy;
    s.stalled = c.stalled;
    // The last code decides what the low word of IPU_CMD shows: in these rows 3 and 4 give the
    // result, and the others give the next 32 bits of input.
    s.code = c.code;
    s.result = c.result;
    s.ctrl = c.ctrl;
    EXPECT_EQ(reg(kCmd), c.cmd_low);
    EXPECT_EQ(reg(kCmdHigh), c.cmd_high);
    EXPECT_EQ(reg(kCtrl), c.ctrl_read);
    EXPECT_EQ(reg(kBp), c.bp);
    EXPECT_EQ(reg(kTop), c.top_low);
    EXPECT_EQ(reg(kTopHigh), c.top_high);
  }
}

TEST_F(IpuRegs, OtherWordsReadZeroAndIgnoreWrites) {
  auto& s = st();
  // The state is made nonzero first, so that a word wrongly mapped to it would read as something
  // other than 0.
  s.in_fifo = counting(64, 1);
  s.ctrl = 0x00120000;
  s.result = 5;
  s.code = 3;
  for (u32 a = 0x10002000; a < 0x10002040; a += 4) {
    if (a == kCmd || a == kCmdHigh || a == kCtrl || a == kBp || a == kTop || a == kTopHigh) continue;
    SCOPED_TRACE(std::to_string(a));
    EXPECT_EQ(reg(a), 0u);
    ps2::hw::io_write32(a, 0xFFFFFFFFu);
  }
  // Stores to words that read, other than IPU_CMD and IPU_CTRL, and stores
  // off the exact addresses do nothing either.
  for (u32 a : {kCmdHigh, kBp, kTop, kTopHigh, kCmd + 1, kCtrl + 2}) ps2::ipu::write_reg(a, 0xFFFFFFFFu);
  EXPECT_EQ(s.ctrl, 0x00120000u);
  EXPECT_EQ(s.command, 0u);
  EXPECT_EQ(s.code, 3);
  EXPECT_FALSE(s.busy);
  EXPECT_EQ(s.in_fifo.size(), 64u);
  // All ones taken as a command would have code 15, so this counter would show a store that got
  // through.
  EXPECT_EQ(s.command_counts[15], 0u);
}

TEST_F(IpuRegs, ReadsIgnoreTheLowAddressBits) {
  st().ctrl = 0x00030000;
  for (u32 a : {kCtrl, kCtrl + 1, kCtrl + 2, kCtrl + 3}) EXPECT_EQ(ps2::ipu::read_reg(a), 0x00030000u) << a;
  // A narrow guest load takes its lane of the word.
  EXPECT_EQ(ee_load32_slow(kCtrl), 0x00030000u);
}

TEST_F(IpuRegs, SixtyFourBitLoadsGiveBothHalvesLowFirst) {
  auto& s = st();
  s.in_fifo = {0x12, 0x34, 0x56, 0x78, 0x9A};
  s.code = 2;
  EXPECT_EQ(ps2::hw::io_read64(kTop), 0x0000000012345678ull);
  EXPECT_EQ(ee_load64_slow(kTop), 0x0000000012345678ull);
  s.bit_pos = 16;
  // At bit 16 of 40 only 24 bits remain, so the window is 56 78 9A padded with 00 and the flag in
  // the high word is set.
  EXPECT_EQ(ee_load64_slow(kTop), 0x80000000'56789A00ull) << "bit 63: fewer than 32 bits left";
  EXPECT_EQ(ee_load64_slow(kCmd), 0x00000000'56789A00ull);
  s.busy = s.pending = true;
  EXPECT_EQ(ee_load64_slow(kTop), 0x80000000'00000000ull);
  // Being busy blanks the window in IPU_TOP but not in IPU_CMD, which only gains its busy bit.
  EXPECT_EQ(ee_load64_slow(kCmd), 0x80000000'56789A00ull);
  s.code = 4;
  s.result = 0xABCD1234;
  EXPECT_EQ(ee_load64_slow(kCmd), 0x80000000'ABCD1234ull);
}

struct CtrlCase {
  // The stored value before the write, the value written, and the stored value expected
  // afterwards. None of the written values has bit 30 set, as that would reset the unit:
  // 0xBFFFFFFF is all ones without it.
  u32 before, value, after;
};

TEST_F(IpuRegs, CtrlWritesStoreOnlyBits16To29) {
  const CtrlCase cases[] = {
      {0x0000C000, 0x00010000, 0x0001C000},  // ECD and SCD stay
      {0x0000C000, 0xBFFFFFFF, 0x3FFFC000},  // bits 0-15 and 31 not taken
      {0x3FFF0000, 0x00000000, 0x00000000},
      {0x00000000, 0x80000000, 0x00000000},
      {0x00004000, 0x0000FFFF, 0x00004000},
      {0x00A50000, 0x07300000, 0x07300000},  // PCT, MP1, QST, AS as written
  };
  for (const CtrlCase& c : cases) {
    SCOPED_TRACE(c.value);
    st().ctrl = c.before;
    ctrl(c.value);
    EXPECT_EQ(st().ctrl, c.after);
    // The mask leaves out bit 31, the busy flag, and bits 0-7, the FIFO counts, because reads make
    // those up from other state.
    EXPECT_EQ(reg(kCtrl) & 0x7FFFFF00u, c.after & 0x7FFFFF00u);
  }
}

TEST_F(IpuRegs, ResetBitEmptiesAndIdlesButKeepsTablesAndResult) {
  auto& s = st();
  s.in_fifo = counting(100);
  s.bit_pos = 77;
  s.out_fifo.assign(64, 9);
  s.out_read = 16;
  s.busy = s.pending = s.stalled = true;
  s.th0 = 0x1FF;
  s.th1 = 0x100;
  s.code = 4;
  s.result = 0x1234;
  s.command = 0x40000000;
  s.ctrl = 0x0080C000;
  s.intra_iq[5] = 99;
  s.nonintra_iq[63] = 7;
  s.vqclut[3] = 0x7FFF;
  s.dc_pred[0] = 55;
  // One store both resets and writes: the reset clears the queues and flags, and bits 16-29 of the
  // same value still replace the old ones, so 0x0080C000 becomes 0x0001C000.
  ctrl(kRst | 0x00010000);
  EXPECT_TRUE(s.in_fifo.empty());
  EXPECT_TRUE(s.out_fifo.empty());
  EXPECT_EQ(s.bit_pos, 0u);
  EXPECT_EQ(s.out_read, 0u);
  EXPECT_FALSE(s.busy);
  EXPECT_FALSE(s.pending);
  EXPECT_FALSE(s.stalled);
  EXPECT_EQ(s.th0, 0);
  EXPECT_EQ(s.th1, 0);
  EXPECT_EQ(s.ctrl, 0x0001C000u) << "IDP taken, MP1 cleared, ECD/SCD kept, RST not stored";
  EXPECT_EQ(s.code, 4);
  EXPECT_EQ(s.result, 0x1234u);
  EXPECT_EQ(s.intra_iq[5], 99);
  EXPECT_EQ(s.nonintra_iq[63], 7);
  EXPECT_EQ(s.vqclut[3], 0x7FFF);
  EXPECT_EQ(reg(kCtrl), 0x0001C000u);
  EXPECT_EQ(reg(kCmdHigh), 0u);
  EXPECT_EQ(ipu_raises, 0u) << "a reset finishes nothing";
}

TEST_F(IpuRegs, ResetGivesBootValues) {
  auto& s = st();
  s.in_fifo = counting(20);
  s.out_fifo.assign(32, 1);
  s.bit_pos = 3;
  s.out_read = 16;
  s.code = 5;
  s.command = s.result = s.ctrl = 1;
  s.busy = s.pending = s.stalled = true;
  std::memset(s.intra_iq, 1, 64);
  std::memset(s.nonintra_iq, 1, 64);
  s.vqclut[0] = 1;
  s.th0 = s.th1 = 1;
  s.dc_pred[2] = 1;
  s.stalls = 4;
  s.command_counts[1] = 2;
  ps2::ipu::reset();
  EXPECT_TRUE(s.in_fifo.empty());
  EXPECT_TRUE(s.out_fifo.empty());
  EXPECT_EQ(s.bit_pos, 0u);
  EXPECT_EQ(s.out_read, 0u);
  // The boot value is -1 and not 0, because 0 is the code of BCLR, a real command.
  EXPECT_EQ(s.code, -1);
  EXPECT_EQ(s.command | s.result | s.ctrl, 0u);
  EXPECT_FALSE(s.busy || s.pending || s.stalled);
  EXPECT_EQ(0, std::memcmp(s.intra_iq, ps2::ipu::kDefaultIntraMatrix, 64));
  EXPECT_EQ(s.intra_iq[0], 8);
  EXPECT_EQ(s.intra_iq[63], 83);
  for (u8 v : s.nonintra_iq) EXPECT_EQ(v, 16);
  for (u16 v : s.vqclut) EXPECT_EQ(v, 0);
  EXPECT_EQ(s.th0 | s.th1, 0);
  EXPECT_EQ(s.dc_pred[0] | s.dc_pred[1] | s.dc_pred[2], 0);
  EXPECT_EQ(s.stalls, 4u) << "counters run for the whole program";
  EXPECT_EQ(s.command_counts[1], 2u);
}

TEST_F(IpuRegs, WordStoresAppendLeastSignificantByteFirst) {
  for (u32 a = kInFifo; a < kInFifo + 16; a += 4) ps2::hw::io_write32(a, 0x44332211u + (a - kInFifo));
  const std::vector<u8> want = {0x11, 0x22, 0x33, 0x44, 0x15, 0x22, 0x33, 0x44,
                                0x19, 0x22, 0x33, 0x44, 0x1D, 0x22, 0x33, 0x44};
  EXPECT_EQ(st().in_fifo, want);
  // The window takes the first byte of the stream as its most significant, so the stored word
  // 0x44332211 reads back with its bytes reversed.
  EXPECT_EQ(reg(kTop), 0x11223344u);
  EXPECT_EQ(reg(kCtrl) & 0xF, 1u) << "one quadword held";
}

TEST_F(IpuRegs, QuadwordStoresAppendInMemoryOrder) {
  const std::vector<u8> a = counting(16, 0xA0), b = counting(16, 0x30);
  ps2::hw::io_write128(kInFifo, a.data());
  // The offset of 8 has no effect: the whole quadword is appended after the first one.
  ps2::hw::io_write128(kInFifo + 8, b.data());
  std::vector<u8> want = a;
  want.insert(want.end(), b.begin(), b.end());
  EXPECT_EQ(st().in_fifo, want);
  EXPECT_EQ(reg(kBp), 0x0200u);
}

TEST_F(IpuRegs, FifoLoadsGiveQueuedQuadwordsThenZeros) {
  auto& s = st();
  EXPECT_EQ(load_qword(), std::vector<u8>(16, 0)) << "empty";
  EXPECT_EQ(s.out_read, 0u);
  s.out_fifo = counting(48, 1);
  // Bits 4-7 count the quadwords waiting for output: 48 bytes give 3, and each load lowers the
  // count by one.
  EXPECT_EQ(reg(kCtrl) & 0xF0, 0x30u);
  EXPECT_EQ(load_qword(), counting(16, 1));
  EXPECT_EQ(s.out_read, 16u);
  EXPECT_EQ(reg(kCtrl) & 0xF0, 0x20u);
  EXPECT_EQ(load_qword(), counting(16, 17));
  EXPECT_EQ(load_qword(), counting(16, 33));
  // Loads move out_read forward and leave the bytes in place. Only when the last one is taken are
  // the queue and the position both cleared, so out_read goes from 32 to 0 and never shows 48.
  EXPECT_TRUE(s.out_fifo.empty()) << "the third load empties it";
  EXPECT_EQ(s.out_read, 0u);
  EXPECT_EQ(load_qword(), std::vector<u8>(16, 0));
  EXPECT_EQ(s.out_read, 0u);
  EXPECT_EQ(s.out_qwords, 0u) << "only IPU_FROM counts";
}

TEST_F(IpuRegs, FifoLoadOfAPartialQuadwordGivesZeros) {
  auto& s = st();
  s.out_fifo = counting(24, 1);
  EXPECT_EQ(load_qword(), counting(16, 1));
  EXPECT_EQ(load_qword(), std::vector<u8>(16, 0));
  // The 8 bytes left over are neither returned nor dropped: the position stays at 16, so they
  // still wait for the rest of their quadword.
  EXPECT_EQ(s.out_read, 16u);
}

TEST_F(IpuRegs, IdleAccessesTopTheInputUpToEightQuadwords) {
  std::vector<u8> stream = counting(16 * 12);
  start_to_ipu(0x20000, stream);
  auto& s = st();
  // The channel has twelve quadwords to give and four stay behind, which is why it is still
  // running. The register reads below do not pull more while eight are held.
  EXPECT_EQ(s.in_fifo.size(), 128u) << "the top-up stops at eight quadwords";
  EXPECT_TRUE(channel_running(4));
  EXPECT_EQ(reg(kCtrl) & 0xF, 8u);
  EXPECT_EQ(reg(kBp), 0x0800u);
  EXPECT_EQ(reg(kTop), 0x00010203u);
  EXPECT_EQ(std::vector<u8>(s.in_fifo.begin(), s.in_fifo.end()), std::vector<u8>(stream.begin(), stream.begin() + 128));
}

TEST_F(IpuRegs, BitReadersPullOneQuadwordAtATimeAsTheyNeed) {
  feed(counting(128));  // eight quadwords: the idle top-up pulls no more
  start_to_ipu(0x20000, counting(32, 0x80));
  auto& s = st();
  ASSERT_EQ(s.in_fifo.size(), 128u);
  // Eight bits remain before the end at bit 1024, so a 16-bit read pulls exactly one quadword. The
  // value joins the last old byte, 0x7F, to the first new one, 0x80.
  s.bit_pos = 1016;
  EXPECT_EQ(ps2::ipu::show_bits(16), 0x7F80u);
  EXPECT_EQ(s.in_fifo.size(), 144u);
  EXPECT_TRUE(channel_running(4));
  EXPECT_EQ(s.bit_pos, 1016u) << "not consumed";
  // Bit 1152 is the end of the 144 bytes held, so even 8 bits need the second quadword. That is
  // the channel's last, so it stops.
  s.bit_pos = 1152;
  u64 available = 0;
  EXPECT_EQ(ps2::ipu::peek_bits(8, available), 0x90u);
  EXPECT_EQ(available, 128u);
  EXPECT_FALSE(channel_running(4));
  // Four bits are left of the 1280 and the channel has nothing more. The last byte is 0x9F, so its
  // low half comes back at the top of the 8 bits, as 0xF0.
  s.bit_pos = 1276;
  EXPECT_EQ(ps2::ipu::peek_bits(8, available), 0xF0u) << "missing bits read as 0";
  EXPECT_EQ(available, 4u);
  EXPECT_EQ(ps2::ipu::peek_bits(0, available), 0u);
  EXPECT_EQ(available, 4u);
  EXPECT_EQ(ps2::ipu::show_bits(4), 0xFu);
  // show_bits throws when bits are missing, where peek_bits pads with zeros and reports how many
  // were real.
  EXPECT_THROW(ps2::ipu::show_bits(5), ps2::ipu::NeedData);
  // The position is now 20 bits beyond the end, and the count must come out as 0 and not wrap
  // below it.
  s.bit_pos = 1300;
  EXPECT_EQ(ps2::ipu::peek_bits(32, available), 0u);
  EXPECT_EQ(available, 0u) << "past the end";
  EXPECT_EQ(s.in_fifo.size(), 160u);
}

}  // namespace
