// Stalls for input and their resumption: the same stream fed three ways
// gives the same commands' results, and a stalled command keeps nothing of
// a half-done step.
#include <gtest/gtest.h>

#include <ostream>

#include <cstring>
#include <vector>

#include "hw/io.h"
#include "ipu/ipu_state.h"
#include "tests/ipu/mpeg_stream.h"

namespace {

using namespace ipustream;

// Checks that a command which runs out of input can wait for more and then finish as if all of it
// had been there. The first test decodes one encoded stream with three feeds and compares the
// command logs and the pictures. The others work on the registers by hand: start brings the
// machine to a known state, store puts quadwords into the input FIFO, and drain collects output
// until the busy bit falls. Their data comes from first_slice, which cuts a real slice out of the
// intra stream and finds the bit offsets the command words need. start has to come before any
// store or command of a run.
const char* const kIntra = "-c:v mpeg2video -g 1 -q:v 4 -f mpeg2video";
const char* const kInter = "-c:v mpeg2video -g 4 -bf 0 -q:v 4 -f mpeg2video";
const char* const kMpeg1 = "-c:v mpeg1video -g 1 -q:v 2 -qmin 1 -f mpeg1video";

// Records the message and throws again, because without a stream there is nothing to return a
// reference to.
const Encoded& fixture(const char* args, int frames) {
  try {
    return encode("stall", 96, 64, frames, Content::Texture, args);
  } catch (const StreamError& e) {
    ADD_FAILURE() << e.what();
    throw;
  }
}

struct WaysCase {
  const char* name;
  const char* args;
  int frames;
  Road road;
};
// GoogleTest finds this by its name and prints the case's name in messages in place of a dump of
// its bytes.
void PrintTo(const WaysCase& c, std::ostream* os) { *os << c.name; }

const WaysCase kWays[] = {
    {"IntraIdec", kIntra, 1, Road::Idec},
    {"IntraBlocks", kIntra, 1, Road::Blocks},
    {"InterBlocks", kInter, 2, Road::Blocks},
    {"Mpeg1Idec", kMpeg1, 1, Road::Idec},
    // A macroblock here ends 7 bits before the end of a fed quadword: the
    // start code after it is not in the FIFO yet when BDEC finishes.
    {"BdecEndsNearQwordEnd", "-c:v mpeg2video -g 1 -q:v 3 -intra_vlc 1 -f mpeg2video", 1, Road::Blocks},
};

class ThreeWays : public ::testing::TestWithParam<WaysCase> {};

TEST_P(ThreeWays, SameCommandsAndOutput) {
  const WaysCase& c = GetParam();
  const Encoded& e = fixture(c.args, c.frames);
  Decoded got[3];
  u64 stalls[3] = {};
  // The order counts: entry 0 is the baseline for the others and the one feed that must never
  // stall.
  const Feed feeds[3] = {Feed::Chain, Feed::FifoStore, Feed::OneQword};
  for (int i = 0; i < 3; ++i) {
    DecodeOptions o;
    o.feed = feeds[i];
    o.road = c.road;
    // The difference of two readings is used, so stalls counted before this run don't matter.
    const u64 stalls0 = ps2::ipu::state().stalls;
    try {
      got[i] = decode_through_ipu(e.stream, o);
    } catch (const StreamError& err) {
      FAIL() << "feed " << i << ": " << err.what();
    }
    stalls[i] = ps2::ipu::state().stalls - stalls0;
  }
  EXPECT_EQ(stalls[0], 0u);
  // Without real stalls in both of these runs the comparison below would say nothing about
  // resuming.
  EXPECT_GT(stalls[1], 10u);
  EXPECT_GT(stalls[2], 10u);
  for (int i = 1; i < 3; ++i) {
    SCOPED_TRACE("feed " + std::to_string(i));
    ASSERT_EQ(got[i].log.size(), got[0].log.size());
    for (size_t k = 0; k < got[0].log.size(); ++k) {
      const CommandRecord &a = got[0].log[k], &b = got[i].log[k];
      // Stops at the first differing word; after that the two logs hold different commands and
      // comparing their results means nothing.
      ASSERT_EQ(b.word, a.word) << "command " << k;
      EXPECT_EQ(b.result, a.result) << "command " << k;
      EXPECT_EQ(b.flags, a.flags) << "command " << k;
      EXPECT_EQ(b.interrupts, a.interrupts) << "command " << k;
      EXPECT_EQ(b.stream_bit, a.stream_bit) << "command " << k;
      EXPECT_EQ(b.out_bytes, a.out_bytes) << "command " << k;
    }
    ASSERT_EQ(got[i].pictures.size(), got[0].pictures.size());
    for (size_t t = 0; t < got[0].pictures.size(); ++t) {
      EXPECT_EQ(got[i].pictures[t].y, got[0].pictures[t].y);
      EXPECT_EQ(got[i].pictures[t].cb, got[0].pictures[t].cb);
      EXPECT_EQ(got[i].pictures[t].cr, got[0].pictures[t].cr);
    }
    EXPECT_EQ(got[i].idec_out, got[0].idec_out);
  }
  // Every command raised its interrupt once, except BDECs before a start code.
  for (const CommandRecord& r : got[0].log) {
    // The top four bits of the word are the command code, and 2 is BDEC. Looking at the first log
    // is enough, since the interrupt counts of the other two were compared with it above.
    const bool silent = (r.word >> 28) == 2 && (r.flags & kCtrlScd);
    EXPECT_EQ(r.interrupts, silent ? 0u : 1u) << std::hex << r.word;
  }
}

INSTANTIATE_TEST_SUITE_P(Feeds, ThreeWays, ::testing::ValuesIn(kWays),
                         [](const ::testing::TestParamInfo<WaysCase>& i) { return std::string(i.param.name); });

// ---- single commands on hand-fed input ----------------------------------------

u32 rd(u32 a) { return ps2::hw::io_read32(a); }
void wr(u32 a, u32 v) { ps2::hw::io_write32(a, v); }
bool busy() { return (rd(kIpuCtrl) & kCtrlBusy) != 0; }

// Writes whole quadwords starting at byte offset from, and fills up with zeros past the end of the
// data: 20 bytes stored as two quadwords end in 12 zero bytes.
void store(const std::vector<u8>& bytes, size_t from, size_t qwords) {
  for (size_t q = 0; q < qwords; ++q) {
    u8 b[16] = {};
    for (size_t i = 0; i < 16; ++i)
      if (from + 16 * q + i < bytes.size()) b[i] = bytes[from + 16 * q + i];
    ps2::hw::io_write128(kIpuInFifo, b);
  }
}
// Rounds up, so 20 bytes need (20 + 15) / 16 = 2 quadwords.
size_t qwords_of(const std::vector<u8>& b) { return (b.size() + 15) / 16; }

// Loads from the output FIFO until the command is done.
std::vector<u8> drain() {
  std::vector<u8> out;
  // The guard turns a command that never ends, for example one still waiting for input, into a
  // test failure instead of a hang.
  for (int guard = 0; guard < 100000 && busy(); ++guard) {
    u8 q[16];
    // Bits 4 to 7 of the control register count the quadwords in the output FIFO. The count is
    // taken before the load, and a load made while it was zero adds nothing to the result.
    const bool had = ((rd(kIpuCtrl) >> 4) & 0xF) != 0;
    ps2::hw::io_read128(kIpuOutFifo, q);
    if (had) out.insert(out.end(), q, q + 16);
  }
  EXPECT_FALSE(busy()) << "the command did not finish";
  return out;
}

// The first slice of the intra fixture: the bytes from its start code on, the
// slice's quantiser_scale_code, and the bit where its macroblock_type starts.
struct Slice {
  std::vector<u8> bytes;
  u32 qsc;
  u32 mb_type_bit;
};

Slice first_slice() {
  const Encoded& e = fixture(kIntra, 1);
  // Slice start codes run from 0x01 to 0xAF, so the first hit is the first slice.
  const std::vector<size_t> at = start_codes(e.stream, 0x01, 0xAF);
  EXPECT_FALSE(at.empty());
  Slice s;
  s.bytes.assign(e.stream.begin() + static_cast<long>(at[0]), e.stream.end());
  // Seven bits after the 32-bit start code, packed from the top of the byte: five of
  // quantiser_scale_code, the flag and the increment. A code of 4 gives 0010 0010, so the shift by
  // 3 yields 4 and the mask 6 yields 2.
  const std::vector<u8> head = bits_from(s.bytes, 32, 7);
  s.qsc = head[0] >> 3;
  // No intra_slice flag, no extra information, then increment 1 ('1').
  EXPECT_EQ(head[0] & 6, 2) << "unexpected slice header";
  // Bit 39, which holds only for the slice header checked just above; another header shape would
  // move it.
  s.mb_type_bit = 32 + 5 + 1 + 1;
  return s;
}

// The order matters: the reset comes first, the picture settings go on top of it, and BCLR with
// operand 0 then starts the input at bit 0. The ASSERT leaves only this helper, not the test that
// called it.
void start(u32 ctrl) {
  reset_machine();
  wr(kIpuCtrl, kCtrlRst);
  wr(kIpuCtrl, ctrl);
  wr(kIpuCmd, 0);  // BCLR
  ASSERT_FALSE(busy());
}

constexpr u32 kIntraCtrl = 1u << 24;  // I picture, 8-bit DC, MPEG-2

// The reference run: all data is stored before the command word is written, so the command finds
// its whole input waiting.
std::vector<u8> idec_all_at_once(const std::vector<u8>& data, u32 word) {
  start(kIntraCtrl);
  store(data, 0, qwords_of(data));
  wr(kIpuCmd, word);
  return drain();
}

struct EmptyCase {
  const char* name;
  bool shifted;  // data starts at macroblock_type: FB 0, stall in step 1
};
void PrintTo(const EmptyCase& c, std::ostream* os) { *os << c.name; }

class IdecOnEmptyFifo : public ::testing::TestWithParam<EmptyCase> {};

TEST_P(IdecOnEmptyFifo, StallsAtOnceAndStartsWithResetPredictors) {
  const Slice s = first_slice();
  const bool shifted = GetParam().shifted;
  std::vector<u8> data = s.bytes;
  if (shifted) {
    // The slice's bits from macroblock_type on, then the next start code
    // on a byte boundary again.
    const size_t next = start_codes(s.bytes, 0x00, 0xFF).at(1);
    // Entry 0 of the start codes is the slice's own, so next is the one that ends it. If next were
    // 100, 800 - 39 = 761 bits would be copied, which take up 96 bytes.
    data = bits_from(s.bytes, s.mb_type_bit, 8 * next - s.mb_type_bit);
    data.insert(data.end(), s.bytes.begin() + static_cast<long>(next), s.bytes.end());
  }
  const u32 fb = shifted ? 0 : s.mb_type_bit;
  // IDEC has code 1 in the top four bits, the quantiser code from bit 16 and the number of bits to
  // skip at the bottom. A code of 4 and a skip of 39 give 0x10040027.
  const u32 word = (1u << 28) | (s.qsc << 16) | fb;
  const std::vector<u8> want = idec_all_at_once(data, word);
  // The picture is 96 pixels wide, so the slice covers six macroblocks, each 256 pixels of four
  // bytes.
  ASSERT_EQ(want.size(), 6u * 1024);

  start(kIntraCtrl);
  ps2::ipu::State& st = ps2::ipu::state();
  // Junk predictors. They have to survive the stall, as checked below, yet must not show in the
  // pixels: the output only equals want if IDEC resets them once it gets going.
  st.dc_pred[0] = 1234, st.dc_pred[1] = -77, st.dc_pred[2] = 999;
  const u64 irq0 = interrupts_raised(), stalls0 = st.stalls;
  wr(kIpuCmd, word);
  EXPECT_TRUE(busy());
  EXPECT_TRUE(st.stalled);
  EXPECT_EQ(rd(kIpuCtrl) & 0xF, 0u) << "IFC while stalled";
  EXPECT_EQ(rd(kIpuBp), 0u) << "IPU_BP while stalled";
  EXPECT_EQ(st.idec_step, shifted ? 1u : 0u);
  // The register reads above must not count as further stalls; waiting on an empty FIFO is one
  // stall, however often it is polled.
  EXPECT_EQ(st.stalls - stalls0, 1u);
  EXPECT_EQ(st.dc_pred[0], 1234);
  store(data, 0, qwords_of(data));
  const std::vector<u8> got = drain();
  EXPECT_EQ(got, want);
  EXPECT_EQ(interrupts_raised() - irq0, 1u);
  EXPECT_TRUE(rd(kIpuCtrl) & kCtrlScd);
}

INSTANTIATE_TEST_SUITE_P(Steps, IdecOnEmptyFifo,
                         ::testing::Values(EmptyCase{"StepZeroSkip", false}, EmptyCase{"StepOneType", true}),
                         [](const ::testing::TestParamInfo<EmptyCase>& i) { return std::string(i.param.name); });

// Zero bytes between a slice and the next start code, a quadword boundary
// among them: fed a quadword at a time, IDEC must end where it ends when
// all the input is there.
TEST(IpuStall, IdecEndsAtTheSameStartCodeWhenZerosArriveInPieces) {
  const Slice s = first_slice();
  const size_t next = start_codes(s.bytes, 0x00, 0xFF).at(1);
  std::vector<u8> data = bits_from(s.bytes, s.mb_type_bit, 8 * next - s.mb_type_bit);
  // The next quadword boundary strictly after the slice. With 100 slice bytes it is 112: zeros run
  // up to byte 116, and the start code follows there. At least one zero byte thus lies before the
  // boundary and four lie after it.
  const size_t boundary = (data.size() / 16 + 1) * 16;
  data.resize(boundary + 4, 0);
  data.insert(data.end(), {0, 0, 1, 0xB7});
  const u32 word = (1u << 28) | (s.qsc << 16);
  const ps2::ipu::State& st = ps2::ipu::state();
  // Bit position in the whole stream: bits stored, less the bits still in the FIFO, plus the
  // offset into those. With 128 bytes stored, 16 left and bit_pos 32 it is 1024 - 128 + 32 = 928.
  // bit_pos alone wouldn't do, since it counts from the front of whatever the FIFO still holds.
  auto position = [&](size_t stored) { return 8 * u64{stored} - 8 * u64{st.in_fifo.size()} + st.bit_pos; };

  const std::vector<u8> want = idec_all_at_once(data, word);
  const u64 want_pos = position(16 * qwords_of(data));
  EXPECT_EQ(want_pos, 8 * u64{boundary + 4}) << "the uninterrupted IDEC stops at the start code";

  start(kIntraCtrl);
  wr(kIpuCmd, word);
  size_t fed = 0;
  while (st.pending && fed < qwords_of(data)) store(data, 16 * fed++, 1);
  // The start code lies in the last quadword, so an IDEC that took the zeros before the boundary
  // for its end would leave the loop one quadword early.
  EXPECT_EQ(fed, qwords_of(data)) << "IDEC finished before its start code had arrived";
  EXPECT_EQ(drain(), want);
  EXPECT_EQ(position(16 * fed), want_pos);
  EXPECT_TRUE(rd(kIpuCtrl) & kCtrlScd);
}

TEST(IpuStall, MacroblockCutLeavesNoOutputAndNoPredictorChange) {
  const Slice s = first_slice();
  // BDEC of the first macroblock: FB skips the header, the increment and the
  // one-bit macroblock_type.
  const u32 word = (2u << 28) | (1u << 27) | (1u << 26) | (s.qsc << 16) | (s.mb_type_bit + 1);
  start(kIntraCtrl);
  store(s.bytes, 0, qwords_of(s.bytes));
  wr(kIpuCmd, word);
  const std::vector<u8> want = drain();
  // A macroblock is 256 Y, 64 Cb and 64 Cr samples, and 384 samples of two bytes make 768.
  ASSERT_EQ(want.size(), 768u);
  const ps2::ipu::State& st = ps2::ipu::state();
  const i16 want_pred[3] = {st.dc_pred[0], st.dc_pred[1], st.dc_pred[2]};

  start(kIntraCtrl);
  // Marker values: a block decoded before the input ran out would overwrite one of them. They must
  // not influence the finished command either, whose predictors are compared with want_pred at the
  // end.
  ps2::ipu::state().dc_pred[0] = 11, ps2::ipu::state().dc_pred[1] = 22, ps2::ipu::state().dc_pred[2] = 33;
  const u64 stalls0 = st.stalls;
  wr(kIpuCmd, word);
  size_t fed = 0;
  while (st.pending) {
    // Ends the loop when the data is used up but the command still waits.
    ASSERT_LT(fed, qwords_of(s.bytes));
    EXPECT_TRUE(st.stalled);
    EXPECT_EQ(st.out_fifo.size(), 0u) << "after " << fed << " qwords";
    EXPECT_EQ((rd(kIpuCtrl) >> 4) & 0xF, 0u);
    EXPECT_EQ(st.dc_pred[0], 11);
    EXPECT_EQ(st.dc_pred[1], 22);
    EXPECT_EQ(st.dc_pred[2], 33);
    // One quadword per pass, so the checks above run at every point where this feed can cut the
    // macroblock.
    store(s.bytes, 16 * fed++, 1);
  }
  EXPECT_GE(st.stalls - stalls0, 3u) << "the macroblock should span several quadwords";
  EXPECT_EQ(drain(), want);
  EXPECT_EQ(st.dc_pred[0], want_pred[0]);
  EXPECT_EQ(st.dc_pred[1], want_pred[1]);
  EXPECT_EQ(st.dc_pred[2], want_pred[2]);
}

struct ReplaceCase {
  const char* name;
  u32 stalled_word;  // FB 1 skips the increment; data starts at it
  u32 new_word;
  u32 want_result;   // 0: the first 32 data bits
};
void PrintTo(const ReplaceCase& c, std::ostream* os) { *os << c.name; }

class CommandDuringStall : public ::testing::TestWithParam<ReplaceCase> {};

// The first command is written while the FIFO is empty, so it has consumed nothing when the second
// one takes its place. The second then waits too, reads the data from its first bit and raises the
// only interrupt.
TEST_P(CommandDuringStall, ReplacesTheStalledCommand) {
  const ReplaceCase& c = GetParam();
  const Slice s = first_slice();
  const std::vector<u8> data = bits_from(s.bytes, s.mb_type_bit - 1, 8 * s.bytes.size());
  start(kIntraCtrl);
  const ps2::ipu::State& st = ps2::ipu::state();
  const u64 irq0 = interrupts_raised();
  wr(kIpuCmd, c.stalled_word | (s.qsc << 16));
  ASSERT_TRUE(st.stalled);
  wr(kIpuCmd, c.new_word);
  EXPECT_TRUE(busy());
  // Replacing a command must not count as finishing it.
  EXPECT_EQ(interrupts_raised(), irq0);
  store(data, 0, qwords_of(data));
  EXPECT_EQ(drain(), std::vector<u8>{}) << "the replaced command left output";
  EXPECT_FALSE(st.pending);
  EXPECT_EQ(interrupts_raised() - irq0, 1u);
  // The stream's first byte is the highest one of the result: DE AD BE EF reads as 0xDEADBEEF.
  const u32 first32 = u32(data[0]) << 24 | u32(data[1]) << 16 | u32(data[2]) << 8 | data[3];
  // Both VDEC cases read a code that is a single 1 bit: the increment at bit 0 or, after a skip of
  // 1, the macroblock_type behind it.
  EXPECT_EQ(rd(kIpuCmd), c.want_result ? c.want_result : first32);
  EXPECT_EQ(rd(kIpuCtrl) & (kCtrlEcd | kCtrlScd), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CommandDuringStall,
    ::testing::Values(ReplaceCase{"IdecByFdec", (1u << 28) | 1, 4u << 28, 0},
                      ReplaceCase{"BdecByVdec", (2u << 28) | (1u << 27) | (1u << 26) | 2, 3u << 28, 0x00010001},
                      ReplaceCase{"IdecByVdecType", (1u << 28) | 1, (3u << 28) | (1u << 26) | 1, 0x00010001}),
    [](const ::testing::TestParamInfo<ReplaceCase>& i) { return std::string(i.param.name); });

}  // namespace
