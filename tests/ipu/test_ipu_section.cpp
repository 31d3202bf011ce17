// The "ipu" save-state section: its bytes field by field, the round trip,
// and broken sections that must fail cleanly.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "ipu/ipu_state.h"
#include "ipu/ipu.h"
#include "ipu_test_fixture.h"
#include "state/stream.h"

namespace {

using namespace iputest;
using IpuSection = IpuTest;

// Pins down the layout of the saved section by writing it out a second time by hand. fill_distinct
// gives the state recognisable values, expected_bytes spells the same values as literal
// little-endian bytes, and save and load run serialize in its two directions. The tests work on
// the state the fixture exposes through st(), so a load is preceded by a reset that clears what
// the save left there. A field added to the section needs a value here, its bytes in
// expected_bytes and a line in the round-trip test; the broken cases also depend on the three
// input and 32 output bytes chosen here.
void fill_distinct(ps2::ipu::State& s) {
  s.in_fifo = {0xA1, 0xA2, 0xA3};
  s.bit_pos = 0x0102030405060708ull;
  s.out_fifo.assign(32, 0);
  for (int i = 0; i < 32; ++i) s.out_fifo[i] = static_cast<u8>(0xB0 + i);
  s.out_read = 16;
  s.ctrl = 0x11223344;
  s.result = 0x55667788;
  s.command = 0x99AABBCC;
  s.code = -7;
  s.busy = true;
  s.pending = false;
  s.raise_irq = true;
  s.stalled = false;
  s.idec_step = 3;
  s.qsc = 0x1F;
  s.csc_left = 0x7FF;
  s.dc_reset = false;
  for (int i = 0; i < 64; ++i) {
    s.intra_iq[i] = static_cast<u8>(i);
    s.nonintra_iq[i] = static_cast<u8>(0x80 + i);
  }
  for (int i = 0; i < 16; ++i) s.vqclut[i] = static_cast<u16>(0x0100 * i + 0x0F);
  s.th0 = 0x01FE;
  s.th1 = 0x0123;
  s.dc_pred[0] = -2;
  s.dc_pred[1] = 0x1234;
  s.dc_pred[2] = -32768;
}

struct Bytes {
  std::vector<u8> v;
  void raw(std::initializer_list<u8> b) { v.insert(v.end(), b); }
  // Appends the low n bytes of x, lowest first, and drops the rest: le(0x01FE, 2) gives FE 01.
  void le(u64 x, int n) {
    for (int i = 0; i < n; ++i) v.push_back(static_cast<u8>(x >> (8 * i)));
  }
};

std::vector<u8> expected_bytes() {
  Bytes b;
  // The tag takes eight bytes: the name, then zeros up to the full width.
  b.raw({'i', 'p', 'u', 0, 0, 0, 0, 0});
  b.le(3, 4);
  b.raw({0xA1, 0xA2, 0xA3});
  b.le(0x0102030405060708ull, 8);
  b.le(32, 4);
  for (int i = 0; i < 32; ++i) b.v.push_back(static_cast<u8>(0xB0 + i));
  b.le(16, 8);
  b.le(0x11223344, 4);
  b.le(0x55667788, 4);
  b.le(0x99AABBCC, 4);
  // Negative values are stored in two's complement, so -7 becomes F9 FF FF FF.
  b.le(static_cast<u32>(-7), 4);
  b.raw({1, 0, 1, 0});  // busy, pending, raise_irq, stalled
  b.le(3, 4);
  b.le(0x1F, 4);
  b.le(0x7FF, 4);
  b.raw({0});  // dc_reset
  for (int i = 0; i < 64; ++i) b.v.push_back(static_cast<u8>(i));
  for (int i = 0; i < 64; ++i) b.v.push_back(static_cast<u8>(0x80 + i));
  for (int i = 0; i < 16; ++i) b.le(0x0100 * i + 0x0F, 2);
  b.le(0x01FE, 2);
  b.le(0x0123, 2);
  // The three predictors as 16-bit values: -2 is FE FF, 0x1234 is 34 12 and -32768 is 00 80.
  b.raw({0xFE, 0xFF, 0x34, 0x12, 0x00, 0x80});
  return b.v;
}

std::vector<u8> save() {
  ps2::state::Writer w;
  ps2::ipu::serialize(w);
  return w.buffer;
}

void load(const std::vector<u8>& bytes) {
  ps2::state::Reader r(bytes.data(), bytes.data() + bytes.size());
  ps2::ipu::serialize(r);
  // Bytes left over would mean that reading takes fewer fields, or narrower ones, than writing put
  // there.
  EXPECT_EQ(r.remaining(), 0u);
}

TEST_F(IpuSection, FieldsAreWrittenInOrderByteByByte) {
  fill_distinct(st());
  // Nonzero counters, none of which has a place in expected_bytes.
  st().stalls = 9;
  st().command_counts[3] = 4;
  st().out_qwords = 2;
  st().trace_count = 1;
  const std::vector<u8> got = save();
  const std::vector<u8> want = expected_bytes();
  // Must stop the test on a mismatch, because the loop below indexes got by the length of want.
  ASSERT_EQ(got.size(), want.size()) << "the counters are not saved";
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << "byte " << i;
}

TEST_F(IpuSection, LoadGivesBackEveryFieldAndLeavesTheCounters) {
  fill_distinct(st());
  const std::vector<u8> bytes = save();
  ps2::ipu::reset();
  auto& s = st();
  s.stalls = 5;
  s.command_counts[1] = 6;
  s.out_qwords = 7;
  // A long stale input, so that a load which appended to the vector or kept its old tail would
  // fail the comparison.
  s.in_fifo.assign(1000, 1);
  load(bytes);
  ps2::ipu::State want;
  fill_distinct(want);
  EXPECT_EQ(s.in_fifo, want.in_fifo);
  EXPECT_EQ(s.bit_pos, want.bit_pos);
  EXPECT_EQ(s.out_fifo, want.out_fifo);
  EXPECT_EQ(s.out_read, want.out_read);
  EXPECT_EQ(s.ctrl, want.ctrl);
  EXPECT_EQ(s.result, want.result);
  EXPECT_EQ(s.command, want.command);
  EXPECT_EQ(s.code, want.code);
  EXPECT_EQ(s.busy, want.busy);
  EXPECT_EQ(s.pending, want.pending);
  EXPECT_EQ(s.raise_irq, want.raise_irq);
  EXPECT_EQ(s.stalled, want.stalled);
  EXPECT_EQ(s.idec_step, want.idec_step);
  EXPECT_EQ(s.qsc, want.qsc);
  EXPECT_EQ(s.csc_left, want.csc_left);
  EXPECT_EQ(s.dc_reset, want.dc_reset);
  EXPECT_EQ(0, std::memcmp(s.intra_iq, want.intra_iq, 64));
  EXPECT_EQ(0, std::memcmp(s.nonintra_iq, want.nonintra_iq, 64));
  EXPECT_EQ(0, std::memcmp(s.vqclut, want.vqclut, sizeof want.vqclut));
  EXPECT_EQ(s.th0, want.th0);
  EXPECT_EQ(s.th1, want.th1);
  EXPECT_EQ(0, std::memcmp(s.dc_pred, want.dc_pred, sizeof want.dc_pred));
  EXPECT_EQ(s.stalls, 5u);
  EXPECT_EQ(s.command_counts[1], 6u);
  EXPECT_EQ(s.out_qwords, 7u);
  EXPECT_EQ(save(), bytes) << "a second save gives the same bytes";
}

TEST_F(IpuSection, AStalledCommandGoesOnAfterALoad) {
  cmd(command(4, 8));  // FDEC waiting for input
  ASSERT_TRUE(st().stalled);
  const std::vector<u8> bytes = save();
  ps2::ipu::reset();
  EXPECT_FALSE(st().busy);
  load(bytes);
  EXPECT_TRUE(st().busy);
  EXPECT_TRUE(st().stalled);
  // The command's operand of 8 skips the leading 00 byte; the next 32 bits, DE AD BE EF, become
  // the result.
  feed({0x00, 0xDE, 0xAD, 0xBE, 0xEF});
  EXPECT_FALSE(st().busy);
  EXPECT_EQ(st().result, 0xDEADBEEFu);
  EXPECT_EQ(ipu_raises, 1u);
}

// Offsets into the section written by fill_distinct.
constexpr std::size_t kInSize = 8, kOutSize = 8 + 4 + 3 + 8, kOutRead = kOutSize + 4 + 32;

// One way to damage a good section: the patch goes in first, then the end is cut off. With three
// input bytes the output count lies at 8 + 4 + 3 + 8 = 23 and out_read at 23 + 4 + 32 = 59.
struct BrokenCase {
  const char* name;
  std::size_t at;
  std::vector<u8> bytes;  // written over the section at `at`
  std::size_t cut;        // bytes removed from the end
  const char* message;
};

TEST_F(IpuSection, BrokenSectionsFailWithAMessage) {
  // The whole section is 270 bytes, so 258 follow the input count; a count of 0x103 = 259 is one
  // too many. Cutting all but 13 bytes leaves the tag, the count and one of the three input bytes.
  // Of the two bad out_read values, 48 exceeds the 32 output bytes, while 8 is inside them but no
  // multiple of 16.
  const BrokenCase cases[] = {
      {"input size past the end", kInSize, {0xF0, 0xFF, 0xFF, 0xFF}, 0, "state file is truncated"},
      {"input size one byte too many", kInSize, {0x03, 0x01, 0, 0}, 0, "state file is truncated"},
      {"output size past the end", kOutSize, {0x00, 0x00, 0x00, 0x80}, 0, "state file is truncated"},
      {"cut in the last field", 0, {}, 1, "state file is truncated"},
      {"cut in the input bytes", 0, {}, expected_bytes().size() - 13, "state file is truncated"},
      {"output read past its size", kOutRead, {48, 0, 0, 0, 0, 0, 0, 0}, 0, "ipu section holds a broken output FIFO"},
      {"output read inside a quadword", kOutRead, {8, 0, 0, 0, 0, 0, 0, 0}, 0,
       "ipu section holds a broken output FIFO"},
      {"another tag", 0, {'g', 's'}, 0, "state section mismatch at ipu"},
  };
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.name);
    fill_distinct(st());
    std::vector<u8> bytes = save();
    if (!c.bytes.empty()) std::memcpy(bytes.data() + c.at, c.bytes.data(), c.bytes.size());
    bytes.resize(bytes.size() - c.cut);
    // Clears the values of fill_distinct, so that the checks after the exception see only what the
    // failed load left behind.
    ps2::ipu::reset();
    ps2::state::Reader r(bytes.data(), bytes.data() + bytes.size());
    try {
      ps2::ipu::serialize(r);
      ADD_FAILURE() << "loaded";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    // A count such as 0xFFFFFFF0 has to be rejected before it sizes the vector.
    EXPECT_LE(st().in_fifo.size(), bytes.size()) << "nothing sized from a bad count";
    EXPECT_LE(st().out_read, st().out_fifo.size());
    // Whatever was left behind, the FIFO accesses stay inside the output.
    load_qword();
    reg(kCtrl);
  }
}

}  // namespace
