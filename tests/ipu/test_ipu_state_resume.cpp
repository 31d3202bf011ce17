// Saving the IPU in the middle of a stalled command, resetting it and
// loading the section back: the decode goes on as if nothing happened.
#include <gtest/gtest.h>

#include <ostream>

#include <cstring>
#include <vector>

#include "ipu/ipu.h"
#include "ipu/ipu_state.h"
#include "state/stream.h"
#include "tests/ipu/mpeg_stream.h"

namespace {

using namespace ipustream;

// Takes the IPU state out and puts it back while a command waits for input, and requires the
// decode to end as an undisturbed one does. The work happens in the on_stall hook, which
// decode_through_ipu calls in the middle of a run: save, reset, load, then return into the same
// decode. The last test leaves the state alone and compares the saved bytes with its fields, one
// by one. That catches a layout change made alike for reading and writing, which a round trip
// can't see.
const Encoded& fixture(const char* args, int frames) {
  try {
    return encode("resume", 96, 64, frames, Content::Texture, args);
  } catch (const StreamError& e) {
    ADD_FAILURE() << e.what();
    throw;
  }
}

std::vector<u8> save() {
  ps2::state::Writer w;
  ps2::ipu::serialize(w);
  return w.buffer;
}

void load(const std::vector<u8>& bytes) {
  ps2::state::Reader r(bytes.data(), bytes.data() + bytes.size());
  ps2::ipu::serialize(r);
  // A load that stops early would leave fields unread even if those it did read are right.
  EXPECT_EQ(r.cursor, r.limit) << "the section was not read to its end";
}

struct ResumeCase {
  const char* name;
  const char* args;
  int frames;
  Road road;
  u32 code;   // the command to interrupt
  u32 every;  // save at every n-th of its stalls
};
void PrintTo(const ResumeCase& c, std::ostream* os) { *os << c.name; }

const ResumeCase kResume[] = {
    {"IdecMpeg2", "-c:v mpeg2video -g 1 -q:v 3 -f mpeg2video", 1, Road::Idec, 1, 1},
    {"IdecMpeg1", "-c:v mpeg1video -g 1 -q:v 3 -f mpeg1video", 1, Road::Idec, 1, 3},
    {"BdecIntra", "-c:v mpeg2video -g 1 -q:v 4 -f mpeg2video", 1, Road::Blocks, 2, 1},
    {"BdecInter", "-c:v mpeg2video -g 4 -bf 0 -q:v 3 -f mpeg2video", 2, Road::Blocks, 2, 2},
};

class SaveMidStall : public ::testing::TestWithParam<ResumeCase> {};

TEST_P(SaveMidStall, ResumesAsAnUninterruptedRun) {
  const ResumeCase& c = GetParam();
  const Encoded& e = fixture(c.args, c.frames);
  DecodeOptions o;
  o.feed = Feed::FifoStore;
  o.road = c.road;
  Decoded plain;
  try {
    // Runs before the hook is set, so the same options give the uninterrupted reference.
    plain = decode_through_ipu(e.stream, o);
  } catch (const StreamError& err) {
    FAIL() << err.what();
  }

  u64 seen = 0, saves = 0;
  o.on_stall = [&](u32 word) {
    // The order of the two tests matters: seen rises only for stalls of the wanted command. With
    // every at 3, the third, sixth and ninth of them are saved.
    if ((word >> 28) != c.code || ++seen % c.every != 0) return;
    ps2::ipu::State& st = ps2::ipu::state();
    // Inside the hook an ASSERT leaves only the lambda; the failure is recorded and the decode
    // goes on.
    ASSERT_TRUE(st.stalled && st.pending && st.busy);
    // Copies, because st refers to the live state, which reset and load are about to overwrite.
    const std::vector<u8> in = st.in_fifo, out = st.out_fifo;
    const u64 bit = st.bit_pos, out_read = st.out_read;
    const u32 step = st.idec_step, qsc = st.qsc;
    const bool dc_reset = st.dc_reset;
    const i16 pred[3] = {st.dc_pred[0], st.dc_pred[1], st.dc_pred[2]};
    const std::vector<u8> bytes = save();
    ps2::ipu::reset();
    // Shows that the reset really cleared the state, so whatever matches after the load must have
    // come from the saved bytes.
    ASSERT_FALSE(st.busy || st.pending || st.stalled);
    ASSERT_TRUE(st.in_fifo.empty());
    load(bytes);
    ++saves;
    EXPECT_EQ(st.in_fifo, in);
    EXPECT_EQ(st.out_fifo, out);
    EXPECT_EQ(st.bit_pos, bit);
    EXPECT_EQ(st.out_read, out_read);
    EXPECT_EQ(st.idec_step, step);
    EXPECT_EQ(st.qsc, qsc);
    EXPECT_EQ(st.dc_reset, dc_reset);
    EXPECT_TRUE(st.stalled && st.pending && st.busy);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(st.dc_pred[i], pred[i]);
  };
  Decoded resumed;
  try {
    resumed = decode_through_ipu(e.stream, o);
  } catch (const StreamError& err) {
    FAIL() << err.what();
  }
  // With no saves the second run would be just another plain one, and the comparisons below would
  // pass without testing anything.
  EXPECT_GT(saves, 5u);
  EXPECT_EQ(resumed.log, plain.log);
  ASSERT_EQ(resumed.pictures.size(), plain.pictures.size());
  for (size_t t = 0; t < plain.pictures.size(); ++t) {
    EXPECT_EQ(resumed.pictures[t].y, plain.pictures[t].y);
    EXPECT_EQ(resumed.pictures[t].cb, plain.pictures[t].cb);
    EXPECT_EQ(resumed.pictures[t].cr, plain.pictures[t].cr);
  }
  EXPECT_EQ(resumed.idec_out, plain.idec_out);
}

INSTANTIATE_TEST_SUITE_P(Commands, SaveMidStall, ::testing::ValuesIn(kResume),
                         [](const ::testing::TestParamInfo<ResumeCase>& i) { return std::string(i.param.name); });

// The section's bytes, field by field, for a state caught inside an IDEC.
class Expect {
 public:
  void raw(const void* p, size_t n) {
    const u8* b = static_cast<const u8*>(p);
    bytes.insert(bytes.end(), b, b + n);
  }
  // Lowest byte first, like the section: -2 as a predictor becomes FE FF.
  void le(u64 v, int n) {
    for (int i = 0; i < n; ++i) bytes.push_back(static_cast<u8>(v >> (8 * i)));
  }
  std::vector<u8> bytes;
};

TEST(IpuStateResume, SectionBytesOfAStalledIdec) {
  const Encoded& e = fixture("-c:v mpeg2video -g 1 -q:v 3 -f mpeg2video", 1);
  DecodeOptions o;
  o.feed = Feed::FifoStore;
  o.road = Road::Idec;
  std::vector<u8> got, want;
  o.on_stall = [&](u32 word) {
    const ps2::ipu::State& st = ps2::ipu::state();
    // Inside a slice: predictors and position in use.
    if ((word >> 28) != 1 || !got.empty() || st.dc_reset || st.in_fifo.empty()) return;
    // Taken from the same stall as the fields below, with nothing running in between, so both
    // sides describe one moment. A filled got also makes later stalls return early.
    got = save();
    Expect x;
    // The length is passed explicitly, since the zeros are part of the tag.
    x.raw("ipu\0\0\0\0\0", 8);
    // The FIFO lengths depend on where the stall falls, so they are read from the state and not
    // written as constants.
    x.le(st.in_fifo.size(), 4);
    x.raw(st.in_fifo.data(), st.in_fifo.size());
    x.le(st.bit_pos, 8);
    x.le(st.out_fifo.size(), 4);
    x.raw(st.out_fifo.data(), st.out_fifo.size());
    x.le(st.out_read, 8);
    x.le(st.ctrl, 4);
    x.le(st.result, 4);
    x.le(st.command, 4);
    x.le(static_cast<u32>(st.code), 4);
    x.le(st.busy, 1);
    x.le(st.pending, 1);
    x.le(st.raise_irq, 1);
    x.le(st.stalled, 1);
    x.le(st.idec_step, 4);
    x.le(st.qsc, 4);
    x.le(st.csc_left, 4);
    x.le(st.dc_reset, 1);
    x.raw(st.intra_iq, 64);
    x.raw(st.nonintra_iq, 64);
    for (u16 v : st.vqclut) x.le(v, 2);
    x.le(st.th0, 2);
    x.le(st.th1, 2);
    for (i16 v : st.dc_pred) x.le(static_cast<u16>(v), 2);
    want = x.bytes;
  };
  try {
    decode_through_ipu(e.stream, o);
  } catch (const StreamError& err) {
    FAIL() << err.what();
  }
  // If no stall had qualified, got and want would both be empty and compare equal.
  ASSERT_FALSE(got.empty()) << "no stall inside a slice";
  EXPECT_EQ(got, want);
}

}  // namespace
