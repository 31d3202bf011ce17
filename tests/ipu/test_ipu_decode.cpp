/*
 * Checks macroblock decoding from bitstream to samples: variable-length codes, DC prediction,
 * dequantisation, mismatch control, the inverse DCT and the errors for bad or short input.
 * BitWriter and its helpers compose streams, the IpuDecode fixture feeds them through the shared
 * decoder state, and the samples are compared with reference_idct() applied to coefficients worked
 * out by hand. The IdctForms fixture runs the transform, the dequantiser and whole macroblocks in
 * each form the host supports and compares them with SSE2 or the reference. Decoder state and the
 * selected path are global, so cases reset the state and the fixture restores the path.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ipu/ipu.h"
#include "ipu/ipu_decode.h"
#include "ipu/ipu_state.h"
#include "ipu/ipu_tables.h"

using namespace ps2::ipu;

namespace {

constexpr u32 kIdp1 = 1u << 16;
constexpr u32 kAs = 1u << 20;
constexpr u32 kIvf = 1u << 21;
constexpr u32 kQst = 1u << 22;
constexpr u32 kMp1 = 1u << 23;
// The tests pass 0 to 3, and idp(1) equals kIdp1. A DC value is multiplied by 8 >> IDP, so a
// higher IDP means finer DC steps.
u32 idp(u32 v) { return v << 16; }

// Builds a bitstream MSB first.
class BitWriter {
 public:
  BitWriter& put(u32 value, u32 n) {
    // Widths past 32 pad with leading zeros.
    for (u32 i = n; i-- > 0;) bits_.push_back(i < 32 && ((value >> i) & 1) != 0);
    return *this;
  }
  // Characters other than 0 and 1 are skipped, so codes can be written with spaces between their
  // parts.
  BitWriter& put(const std::string& s) {
    for (char c : s)
      if (c == '0' || c == '1') bits_.push_back(c == '1');
    return *this;
  }
  std::size_t size() const { return bits_.size(); }
  // The last byte is filled up with zero bits, so size() and not the byte count tells where the
  // stream really ends.
  std::vector<u8> bytes() const {
    std::vector<u8> out((bits_.size() + 7) / 8, 0);
    for (std::size_t i = 0; i < bits_.size(); ++i)
      if (bits_[i]) out[i / 8] |= static_cast<u8>(0x80 >> (i % 8));
    return out;
  }

 private:
  std::vector<bool> bits_;
};

// Both tables are indexed by the size, 0 to 11, which limits a differential to -2047..2047.
const char* const kLumSize[12] = {"100",      "00",        "01",        "101",
                                  "110",      "1110",      "11110",     "111110",
                                  "1111110",  "11111110",  "111111110", "111111111"};
const char* const kChromSize[12] = {"00",        "01",        "10",         "110",
                                    "1110",      "11110",     "111110",     "1111110",
                                    "11111110",  "111111110", "1111111110", "1111111111"};

// dct_dc_size and the differential bits.
void dc(BitWriter& w, int diff, bool lum) {
  // The size is the bit length of |diff|, and a negative value is sent as diff + 2^size - 1. For
  // -253 the size is 8 and the bits are -253 + 255 = 2, or 00000010. A size of 0 has no bits after
  // it.
  int size = 0;
  for (int a = std::abs(diff); a != 0; a >>= 1) ++size;
  w.put((lum ? kLumSize : kChromSize)[size]);
  if (size) w.put(static_cast<u32>(diff > 0 ? diff : diff + (1 << size) - 1), size);
}

// This is the end of block in table zero only; table one ends a block with 0110. As the first code
// of a non-intra block, 10 means a level of +1 instead.
void eob(BitWriter& w) { w.put("10"); }

// Plain transcription of the inverse DCT, rows first, each sum in order.
std::array<i16, 64> reference_idct(const std::map<int, i32>& coeffs) {
  double m[8][8];
  for (int i = 0; i < 64; ++i) {
    // The matrix is stored as the bit patterns of doubles, and copying the bits keeps each value
    // exact.
    const u64 b = kIdctBits[i];
    std::memcpy(&m[i / 8][i % 8], &b, 8);
  }
  i32 f[64] = {};
  for (const auto& [p, v] : coeffs) f[p] = v;
  double t[8][8];
  for (int v = 0; v < 8; ++v)
    for (int x = 0; x < 8; ++x) {
      double s = 0.0;
      // Terms are added one by one in ascending order. Floating-point addition is not associative,
      // so another order could move a sample that lies near a half.
      for (int u = 0; u < 8; ++u) s = s + m[x][u] * static_cast<double>(f[v * 8 + u]);
      t[v][x] = s;
    }
  std::array<i16, 64> out{};
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      double s = 0.0;
      for (int v = 0; v < 8; ++v) s = s + m[y][v] * t[v][x];
      // Rounds halves upward, so -1.5 would become -1, and then limits to the nine-bit range
      // -256..255.
      double r = std::floor(s + 0.5);
      r = std::min(255.0, std::max(-256.0, r));
      out[y * 8 + x] = static_cast<i16>(r);
    }
  return out;
}

// Block b of a decoded macroblock, frame or field layout.
std::array<i16, 64> block_of(const i16* mb, int b, bool field = false) {
  std::array<i16, 64> out{};
  for (int k = 0; k < 8; ++k)
    for (int x = 0; x < 8; ++x) {
      if (b >= 4) {
        out[k * 8 + x] = mb[256 + (b - 4) * 64 + k * 8 + x];
      } else {
        // In the field layout blocks 0 and 1 own the even rows and blocks 2 and 3 the odd ones.
        // Row 2 of block 3 is macroblock row 5 there, but row 10 in the frame layout. Chroma is
        // stored the same way in both.
        const int row = field ? 2 * k + (b >> 1) : (b >> 1) * 8 + k;
        out[k * 8 + x] = mb[row * 16 + (b & 1) * 8 + x];
      }
    }
  return out;
}

std::string dump(const std::array<i16, 64>& a) {
  std::string s;
  for (int i = 0; i < 64; ++i) s += std::to_string(a[i]) + (i % 8 == 7 ? "\n" : " ");
  return s;
}

// Tests that loop over cases call SetUp() again themselves, since the framework runs it once per
// test and predictors or ctrl would otherwise leak from one case into the next.
class IpuDecode : public ::testing::Test {
 protected:
  void SetUp() override {
    reset();
    state().in_fifo.clear();
    state().bit_pos = 0;
  }
  void feed(const BitWriter& w) {
    state().in_fifo = w.bytes();
    state().bit_pos = 0;
  }
  // Decodes one macroblock from w twice: with the stream padded, so every
  // symbol is read from whole bytes in hand, and exact, so the last ones go
  // through the FIFO's own reader. Both must agree.
  void decode(const BitWriter& w, bool intra, bool field, bool dc_reset, u32 qsc) {
    i16 padded[384];
    i16 pred[3];
    // Decoding advances the predictors, so they are saved here and put back before the second
    // pass; otherwise the two passes would start from different DC values.
    std::memcpy(pred, state().dc_pred, sizeof pred);
    feed(w);
    state().in_fifo.resize(state().in_fifo.size() + 16, 0);
    decode_macroblock(padded, intra, field, dc_reset, qsc);
    const u64 padded_end = state().bit_pos;
    i16 padded_pred[3];
    std::memcpy(padded_pred, state().dc_pred, sizeof pred);
    std::memcpy(state().dc_pred, pred, sizeof pred);
    feed(w);
    decode_macroblock(out, intra, field, dc_reset, qsc);
    EXPECT_EQ(state().bit_pos, padded_end);
    EXPECT_EQ(0, std::memcmp(out, padded, sizeof out));
    EXPECT_EQ(0, std::memcmp(state().dc_pred, padded_pred, sizeof pred));
  }
  // Holds the samples of the exact pass, which the tests inspect after decode().
  i16 out[384] = {};
};

// Intra macroblock whose six blocks all carry the same DC value d.
BitWriter flat_intra(int d, u32 idp_bits) {
  BitWriter w;
  // This is the predictor value after a DC reset, so the stream must be decoded with dc_reset set
  // and the same IDP. The first luma block carries the whole difference and the next three carry
  // 0. Cb and Cr have predictors of their own, so each carries the difference again.
  const int pred = 128 << idp_bits;
  dc(w, d - pred, true), eob(w);
  for (int b = 1; b < 4; ++b) dc(w, 0, true), eob(w);
  dc(w, d - pred, false), eob(w);
  dc(w, d - pred, false), eob(w);
  return w;
}

struct DcCase {
  u32 idp;
  int d;
  i16 sample;
};

// At IDP 1 a DC of 3 becomes F0 = 12, and 12 / 8 is 1.5 less a rounding error, so the sample is 1
// and not 2. At IDP 3 a DC of 100 lands just below 12.5 and gives 12. MP1 is set because the
// mismatch step would otherwise alter F[63] and the blocks would not be flat.
TEST_F(IpuDecode, DcOnlyBlocksAreFlat) {
  // floor(M00 * (M00 * F0) + 0.5): just below the half for odd d at IDP 1.
  const DcCase cases[] = {
      {1, 3, 1}, {1, 1, 0}, {1, 5, 2},   {1, 7, 3},  {1, -3, -1}, {1, -1, 0},
      {0, 3, 3}, {0, 100, 100}, {2, 7, 2}, {3, 5, 1}, {3, 100, 12}, {3, -100, -12},
  };
  for (const DcCase& c : cases) {
    SCOPED_TRACE("idp " + std::to_string(c.idp) + " d " + std::to_string(c.d));
    SetUp();
    state().ctrl = idp(c.idp) | kMp1;
    const BitWriter w = flat_intra(c.d, c.idp);
    decode(w, true, false, true, 1);
    for (int i = 0; i < 384; ++i) ASSERT_EQ(out[i], c.sample) << i;
    EXPECT_EQ(state().bit_pos, w.size());
    for (int k = 0; k < 3; ++k) EXPECT_EQ(state().dc_pred[k], c.d);
  }
}

TEST_F(IpuDecode, MismatchControlWithoutMp1) {
  // F0 = 12 is even: F[63] becomes 1 and the block is no longer flat.
  state().ctrl = kIdp1;
  decode(flat_intra(3, 1), true, false, true, 1);
  const auto expect = reference_idct({{0, 12}, {63, 1}});
  for (int b = 0; b < 6; ++b) EXPECT_EQ(block_of(out, b), expect) << b << "\n" << dump(block_of(out, b));
  // The ±1 at F[63] moves the 1.5 - 2^-52 samples to either side.
  EXPECT_EQ(expect[0], 2);
  EXPECT_EQ(expect[1], 1);
}

// Non-intra macroblock with only block 0 coded (cbp 32 = 1010).
struct NonIntraCase {
  const char* name;
  const char* bits;  // block 0 after the cbp
  u32 ctrl;
  u32 qsc;
  std::map<int, i32> f;  // expected coefficients, raster order
};

// A level q becomes (2q + sign) * W * scale / 32, truncated toward zero, with W = 16 and a linear
// scale of 2 * qsc. At qsc 8 a level of 1 gives 3 * 16 * 16 / 32 = 24. Without MP1 an even
// coefficient sum flips the lowest bit of F[63]; with MP1 each even non-zero result moves one step
// toward zero, as 6 to 5. A zero scale leaves an even sum of 0, so F[63] still becomes 1.
TEST_F(IpuDecode, NonIntraCoefficients) {
  const NonIntraCase cases[] = {
      // 1s first form: 11 is -1, 10 is +1 and not the end of block.
      {"first 11", "11 10", 0, 8, {{0, -24}, {63, 1}}},
      {"first 10", "10 10", 0, 8, {{0, 24}, {63, 1}}},
      {"first 0, table code 011", "011 0 10", 0, 8, {{1, 24}, {63, 1}}},
      {"odd sum keeps F63", "10 10", 0, 1, {{0, 3}}},
      // 6 and -6; even sum toggles F63.
      {"six", "10 11 1 10", 0, 2, {{0, 6}, {1, -6}, {63, 1}}},
      {"six mp1", "10 11 1 10", kMp1, 2, {{0, 5}, {1, -5}}},
      // Quantiser scale: 1.5 x scale for a level 1.
      {"linear 25", "10 10", 0, 25, {{0, 75}}},
      {"nonlinear 25", "10 10", kQst, 25, {{0, 96}, {63, 1}}},
      {"qst ignored with mp1", "10 10", kQst | kMp1, 25, {{0, 75}}},
      {"linear mp1", "10 10", kMp1, 25, {{0, 75}}},
      {"qsc 0", "10 10", 0, 0, {{63, 1}}},
      // Alternate scan: scan index 1 is raster 8.
      {"alternate scan", "10 11 0 10", kAs, 2, {{0, 6}, {8, 6}, {63, 1}}},
      // First bit 0 starts a table code (0100: run 0, level 2); MP1 makes
      // the even -10 odd.
      {"mp1 negative", "0100 1 10", kMp1, 2, {{0, -9}}},
      {"level 2 without mp1", "0100 1 10", 0, 2, {{0, -10}, {63, 1}}},
  };
  for (const NonIntraCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    state().ctrl = c.ctrl;
    BitWriter w;
    w.put("1010").put(c.bits);
    decode(w, false, false, false, c.qsc);
    EXPECT_EQ(state().bit_pos, w.size());
    const auto got = block_of(out, 0);
    EXPECT_EQ(got, reference_idct(c.f)) << dump(got);
    for (int i = 0; i < 384; ++i) {
      // Uncoded blocks must be zero throughout, so mismatch control may not put a 1 at F[63] in
      // them.
      const bool in_block0 = i < 256 && i / 16 < 8 && i % 16 < 8;
      if (!in_block0) {
        ASSERT_EQ(out[i], 0) << i;
      }
    }
  }
}

// Back to back, without a reset: every change of the matrix, the scale or
// the scan between two macroblocks shows in the coefficients (the weights
// of one macroblock may be kept for the next only while all three stay).
TEST_F(IpuDecode, WeightsFollowEveryChangeOfMatrixScaleAndScan) {
  struct Step {
    const char* name;
    bool other_matrix;
    bool alternate;
    u32 qsc;
  };
  // The order matters: each entry is decoded with whatever the previous one left behind, and the
  // repeated entries cover the case where nothing changed.
  const Step steps[] = {
      {"default", false, false, 2},         {"default again", false, false, 2},
      {"other matrix", true, false, 2},     {"other matrix, alternate scan", true, true, 2},
      {"alternate scan", false, true, 2},   {"default", false, false, 2},
      {"other scale", false, false, 5},     {"other matrix, other scale", true, false, 5},
      {"other matrix again", true, false, 5}, {"default", false, false, 5},
  };
  u8 base[64], other[64];
  std::memcpy(base, state().nonintra_iq, 64);
  std::memcpy(other, base, 64);
  // Positions 0, 1 and 8 are the ones that the two coefficients can reach under either scan, and
  // each gets a weight different from its neighbours here.
  other[0] = 40;
  other[1] = 100;
  other[8] = 7;
  for (const Step& st : steps) {
    SCOPED_TRACE(st.name);
    const u8* m = st.other_matrix ? other : base;
    // The state is deliberately not reset in this loop, since a reset could hide weights kept from
    // the step before.
    std::memcpy(state().nonintra_iq, m, 64);
    state().ctrl = st.alternate ? kAs : 0;
    BitWriter w;
    w.put("1010").put("10 11 0 10");  // +1 at scan indices 0 and 1
    decode(w, false, false, false, st.qsc);
    const i32 scale = 2 * static_cast<i32>(st.qsc);
    const int second = st.alternate ? 8 : 1;
    // The matrix is indexed by raster position, not by scan index. With the other matrix at qsc 2
    // the values are 3 * 4 * 40 / 32 = 15 and 3 * 4 * 100 / 32 = 37, an even sum, so F[63] is 1.
    // With the alternate scan the second is 3 * 4 * 7 / 32 = 2 and the odd sum leaves F[63] alone.
    std::map<int, i32> f = {{0, 3 * scale * m[0] / 32}, {second, 3 * scale * m[second] / 32}};
    if ((f[0] + f[second]) % 2 == 0) f[63] = 1;
    const auto got = block_of(out, 0);
    EXPECT_EQ(got, reference_idct(f)) << dump(got);
  }
}

TEST_F(IpuDecode, CodedBlockPattern) {
  struct Case {
    const char* cbp_bits;
    u32 coded;  // bit 5 = block 0
  };
  // The patterns cover no block, the four luma blocks (60 is 111100), the last chroma block alone,
  // all six, and block 0 alone.
  const Case cases[] = {
      {"0000 0000 1", 0}, {"111", 60}, {"0101 1", 1}, {"0011 00", 63}, {"1010", 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cbp_bits);
    SetUp();
    BitWriter w;
    w.put(c.cbp_bits);
    for (int b = 0; b < 6; ++b) {
      if (c.coded & (1u << (5 - b))) w.put("10 10");  // +1 at scan 0, end of block
    }
    decode(w, false, false, false, 8);
    EXPECT_EQ(state().bit_pos, w.size());
    const auto coded = reference_idct({{0, 24}, {63, 1}});
    const std::array<i16, 64> zero{};
    for (int b = 0; b < 6; ++b)
      EXPECT_EQ(block_of(out, b), (c.coded & (1u << (5 - b))) ? coded : zero) << b;
  }
}

// Intra macroblock: block 0 has DC differential 0 and then `ac`; the other
// blocks DC 0 only. The predictors start at 0 (no reset).
BitWriter intra_block0(const std::string& ac, bool table_one = false) {
  BitWriter w;
  dc(w, 0, true);
  w.put(ac);
  const char* end = table_one ? "0110" : "10";
  for (int b = 1; b < 4; ++b) dc(w, 0, true), w.put(end);
  dc(w, 0, false), w.put(end);
  dc(w, 0, false), w.put(end);
  return w;
}

std::string esc(u32 run, int level, u32 level_bits = 12) {
  BitWriter w;
  // The level is masked to its width as two's complement, so -2047 in 12 bits is 0x801. The MPEG-1
  // form uses 8 bits, and its callers append the second byte themselves where it is needed.
  w.put("000001").put(run, 6).put(static_cast<u32>(level) & ((1u << level_bits) - 1), level_bits);
  std::string s;
  const auto bytes = w.bytes();
  for (std::size_t i = 0; i < w.size(); ++i) s += (bytes[i / 8] >> (7 - i % 8)) & 1 ? '1' : '0';
  return s;
}

struct IntraCase {
  const char* name;
  std::string ac;  // block 0 after its DC
  u32 ctrl;
  u32 qsc;
  std::map<int, i32> f;
};

TEST_F(IpuDecode, IntraCoefficients) {
  // At qsc 1 the scale is 2 and a level at W = 16 is doubled. Level 2047 gives 4094, held at 2047;
  // the sum is odd and F[63] stays 0. Under MP1 a second byte after 0x80 counts down from 256, so
  // 16 means -240, which doubles to -480 and steps to -479. An escaped level of 0 still uses up
  // its position, so the -2048 after it lands at raster 8.
  const IntraCase cases[] = {
      // QF * 2 * scale * W / 32 with W = 16 at raster 1 and 8.
      {"table zero 11", "11 0 10", 0, 4, {{1, 8}, {63, 1}}},
      {"table one 10", "10 0 0110", kIvf, 4, {{1, 8}, {63, 1}}},
      {"escape 2047 saturates", esc(0, 2047) + "10", 0, 1, {{1, 2047}}},
      {"escape -2047", esc(0, -2047) + "10", 0, 1, {{1, -2048}, {63, 1}}},
      {"escape level 0 and -2048", esc(0, 0) + esc(0, -2048) + "10", 0, 1,
       {{8, -2048}, {63, 1}}},
      // W = 83 at raster 63: 4 * 83 / 32 = 10, even sum toggles it to 11.
      {"escape run 62 reaches 63", esc(62, 1) + "10", 0, 1, {{63, 11}}},
      // MPEG-1 escape: 8 bits, 0x80 and 0 introduce a second byte.
      {"mp1 escape 0x80", esc(0, 0x80, 8) + "0001 0000 10", kMp1, 1, {{1, -479}}},
      {"mp1 escape 0", esc(0, 0, 8) + "1100 1000 10", kMp1, 1, {{1, 399}}},
      {"mp1 escape 127", esc(0, 0x7F, 8) + "10", kMp1, 1, {{1, 253}}},
      {"mp1 escape -127", esc(0, 0x81, 8) + "10", kMp1, 1, {{1, -253}}},
      {"mp1 escape -1", esc(0, 0xFF, 8) + "10", kMp1, 1, {{1, -1}}},
  };
  for (const IntraCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    state().ctrl = c.ctrl;
    const BitWriter w = intra_block0(c.ac, (c.ctrl & kIvf) != 0);
    // No DC reset is requested, so the predictors stay 0 and F[0] is 0 in these blocks, leaving
    // only the AC terms.
    decode(w, true, false, false, c.qsc);
    EXPECT_EQ(state().bit_pos, w.size());
    const auto got = block_of(out, 0);
    EXPECT_EQ(got, reference_idct(c.f)) << dump(got);
  }
}

TEST_F(IpuDecode, SamplesSaturate) {
  // F[1] = 2047 alone swings the samples past both ends.
  state().ctrl = 0;
  decode(intra_block0(esc(0, 2047) + "10"), true, false, false, 31);
  const auto got = block_of(out, 0);
  EXPECT_EQ(got, reference_idct({{1, 2047}}));
  int high = 0, low = 0;
  for (i16 v : got) high += v == 255, low += v == -256;
  EXPECT_GT(high, 0);
  EXPECT_GT(low, 0);
}

TEST_F(IpuDecode, FieldDctInterleavesLuminanceRows) {
  for (const bool field : {false, true}) {
    SCOPED_TRACE(field ? "field" : "frame");
    SetUp();
    state().ctrl = kMp1;  // IDP 0: DC d gives flat d
    const int d[6] = {10, 20, 30, 40, 50, 60};
    BitWriter w;
    int pred = 128;
    // Each luma block is predicted from the one before it in coding order, whatever the row
    // layout, so the differences are -118, 10, 10 and 10. Both chroma blocks start from 128.
    for (int b = 0; b < 4; ++b) dc(w, d[b] - pred, true), eob(w), pred = d[b];
    dc(w, d[4] - 128, false), eob(w);
    dc(w, d[5] - 128, false), eob(w);
    decode(w, true, field, true, 1);
    for (int r = 0; r < 16; ++r)
      for (int c = 0; c < 16; ++c) {
        const int b = field ? (r & 1) * 2 + c / 8 : (r / 8) * 2 + c / 8;
        ASSERT_EQ(out[r * 16 + c], d[b]) << r << "," << c;
      }
    for (int i = 0; i < 64; ++i) {
      ASSERT_EQ(out[256 + i], 50);
      ASSERT_EQ(out[320 + i], 60);
    }
  }
}

TEST_F(IpuDecode, DcPredictorWraps) {
  state().ctrl = idp(3) | kMp1;
  state().dc_pred[0] = 32000;
  BitWriter w;
  dc(w, 2047, true), eob(w);
  for (int b = 1; b < 4; ++b) dc(w, 0, true), eob(w);
  dc(w, 0, false), eob(w);
  dc(w, 0, false), eob(w);
  decode(w, true, false, false, 1);
  // The sum 34047 does not fit in 16 bits and wraps to -31489. At IDP 3 that is used with a factor
  // of 1 and is then limited to -2048, as the next check shows.
  EXPECT_EQ(state().dc_pred[0], static_cast<i16>(32000 + 2047 - 65536));
  EXPECT_EQ(block_of(out, 0), reference_idct({{0, -2048}}));
}

TEST_F(IpuDecode, DcResetUsesPrecision) {
  for (u32 p = 0; p < 4; ++p) {
    SetUp();
    state().ctrl = idp(p) | kMp1;
    // Stale values that a reset must replace. The stream carries only zero differentials, so the
    // predictors must end at exactly 128 << p: 128, 256, 512 and 1024.
    state().dc_pred[0] = state().dc_pred[1] = state().dc_pred[2] = 7;
    decode(flat_intra(128 << p, p), true, false, true, 1);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(state().dc_pred[k], 128 << p) << p;
  }
}

TEST_F(IpuDecode, BadCodes) {
  struct Built {
    const char* name;
    bool intra;
    BitWriter w;
  };
  std::vector<Built> built;
  {
    BitWriter w;
    dc(w, 0, true);
    // An intra block starts its AC terms at index 1, so a run of 63 leads to index 64, one past
    // the end.
    w.put(esc(63, 1)).put("10");
    built.push_back({"run to 64", true, w});
  }
  {
    BitWriter w;
    dc(w, 0, true);
    w.put("0000 0000 0000 0000 0000");
    built.push_back({"coefficient 0000 0000 0000", true, w});
  }
  {
    BitWriter w;
    w.put("0000 0000 0 1111 1111 1111 1111");
    built.push_back({"cbp 0000 0000 0", false, w});
  }
  {
    BitWriter w;
    // A non-intra block starts at index 0, so the run of 63 itself is valid and fills the last
    // position. The coefficient after it is the one that has no place.
    w.put("1010").put(esc(63, 1)).put("11 0 10");
    built.push_back({"non-intra run past 63", false, w});
  }
  {
    BitWriter w;
    dc(w, 0, true);
    for (int i = 0; i < 63; ++i) w.put("11 0");  // 63 coefficients fill 1..63
    w.put("11 0 10");                            // one more has no place
    built.push_back({"64 coefficients", true, w});
  }
  for (const Built& c : built)
    for (const u32 pad : {4u, 24u}) {  // enough bits that nothing is cut short
      SCOPED_TRACE(std::string(c.name) + " pad " + std::to_string(pad));
      SetUp();
      BitWriter w = c.w;
      w.put(0, 8 * pad);
      feed(w);
      EXPECT_THROW(decode_macroblock(out, c.intra, false, false, 1), BadCode);
    }
}

TEST_F(IpuDecode, CutMacroblockNeedsData) {
  state().ctrl = kIdp1 | kMp1;
  BitWriter full = flat_intra(3, 1);
  const std::vector<u8> bytes = full.bytes();
  // Every shorter prefix must fail, starting with an empty FIFO. The last byte holds at least one
  // bit of the final code, so even a cut of one byte loses part of a symbol.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    SCOPED_TRACE(n);
    state().in_fifo.assign(bytes.begin(), bytes.begin() + static_cast<long>(n));
    state().bit_pos = 0;
    EXPECT_THROW(decode_macroblock(out, true, false, true, 1), NeedData);
  }
  // A coefficient code cut short is missing input, not a bad code.
  for (std::size_t n = 1; n <= 2; ++n) {
    SCOPED_TRACE("zeros " + std::to_string(n));
    SetUp();
    BitWriter w;
    dc(w, 0, true);
    w.put("0000 0000 0000 0000").put(0, 16);
    const auto all = w.bytes();
    state().in_fifo.assign(all.begin(), all.begin() + static_cast<long>(n));
    EXPECT_THROW(decode_macroblock(out, true, false, false, 1), NeedData);
  }
  // The whole stream decodes.
  SetUp();
  state().ctrl = kIdp1 | kMp1;
  state().in_fifo = bytes;
  decode_macroblock(out, true, false, true, 1);
  EXPECT_EQ(out[0], 1);
}

// The IDCT forms this host can run; the widest is selected again at the end.
class IdctForms : public ::testing::Test {
 protected:
  void TearDown() override { ASSERT_TRUE(idct_select_path(widest_)); }
  static std::vector<IdctPath> forms() {
    std::vector<IdctPath> out;
    // Asking is done by selecting, so this call changes the path in use and leaves the last
    // supported one selected. Tests must therefore select a form explicitly before they measure
    // it. The list runs from narrowest to widest.
    for (IdctPath p : {IdctPath::Sse2, IdctPath::Avx2, IdctPath::Avx512})
      if (idct_select_path(p)) out.push_back(p);
    return out;
  }
  static std::string name(IdctPath p) {
    return p == IdctPath::Sse2 ? "sse2" : p == IdctPath::Avx2 ? "avx2" : "avx512";
  }
  // Read when the fixture object is built, before the test body can switch paths, and put back in
  // TearDown().
  const IdctPath widest_ = idct_path();
};

TEST_F(IdctForms, TheWidestFormTheHostHasIsInUse) {
  const std::vector<IdctPath> f = forms();
  ASSERT_FALSE(f.empty());
  EXPECT_EQ(f.front(), IdctPath::Sse2);
  EXPECT_EQ(widest_, f.back());
}

// Blocks at the edges of what dequantisation gives: every coefficient at a
// bound, a lone last coefficient, alternating signs, one row or column, and
// random dense and sparse blocks; every form against SSE2.
TEST_F(IdctForms, EveryFormGivesTheSse2Samples) {
  std::vector<std::array<i32, 64>> blocks;
  auto add = [&](auto&& fill) {
    std::array<i32, 64> b{};
    for (int k = 0; k < 64; ++k) b[k] = fill(k);
    blocks.push_back(b);
  };
  add([](int) { return 0; });
  add([](int) { return 2047; });
  add([](int) { return -2048; });
  add([](int k) { return k == 63 ? 1 : 0; });
  add([](int k) { return k == 0 ? -2048 : 0; });
  // A checkerboard of both bounds: adding the row number shifts the pattern by one on every other
  // row.
  add([](int k) { return (k + k / 8) % 2 ? 2047 : -2048; });
  add([](int k) { return k / 8 == 7 ? 2047 - 300 * (k % 8) : 0; });
  add([](int k) { return k % 8 == 0 ? -1000 + 250 * (k / 8) : 0; });
  u32 seed = 99;
  for (int n = 0; n < 4000; ++n) {
    add([&](int) {
      seed = seed * 1664525u + 1013904223u;
      const u32 r = seed >> 8;
      // Even-numbered blocks keep about one position in eight, while odd-numbered ones are dense.
      // The values span the whole range -2048..2047.
      if (n % 2 == 0 && r % 8 != 0) return 0;
      return static_cast<i32>(r % 4096) - 2048;
    });
  }
  for (IdctPath p : forms()) {
    SCOPED_TRACE(name(p));
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      i16 want[64], got[64];
      ASSERT_TRUE(idct_select_path(IdctPath::Sse2));
      idct_block(blocks[i].data(), want);
      ASSERT_TRUE(idct_select_path(p));
      idct_block(blocks[i].data(), got);
      ASSERT_EQ(0, std::memcmp(got, want, sizeof got)) << "block " << i;
    }
  }
}

// The vector IDCT against the plain transcription on varied blocks, in
// every form.
TEST_F(IdctForms, MatchesPlainTranscription) {
  for (IdctPath form : forms()) {
    SCOPED_TRACE(name(form));
    ASSERT_TRUE(idct_select_path(form));
    u32 seed = 12345;
    auto next = [&] {
      seed = seed * 1664525u + 1013904223u;
      return seed >> 8;
    };
    for (int n = 0; n < 3000; ++n) {
      std::map<int, i32> coeffs;
      // Gives 0 to 11 draws, and 64 more in every fiftieth block. Positions may repeat, in which
      // case the later value replaces the earlier, so a block can hold fewer coefficients than
      // draws.
      const int count = static_cast<int>(next() % 12) + (n % 50 == 0 ? 64 : 0);
      for (int k = 0; k < count; ++k) {
        const int pos = static_cast<int>(next() % 64);
        const int mag = n % 3 == 0 ? 2048 : 64;
        coeffs[pos] = static_cast<i32>(next() % (2 * mag)) - mag;
      }
      i32 f[64] = {};
      for (const auto& [p, v] : coeffs) f[p] = v;
      i16 got[64];
      idct_block(f, got);
      const auto expect = reference_idct(coeffs);
      // The comparison is exact, with no tolerance, so a vector form has to round in the same way
      // as the scalar sums.
      ASSERT_EQ(0, std::memcmp(got, expect.data(), sizeof got)) << "block " << n;
    }
  }
}

// Blocks whose samples move when the second pass sums in another order or
// adds the 0.5 first; the expected rows are fixed numbers. Every form.
TEST_F(IdctForms, SummationOrderGoldens) {
  for (IdctPath form : forms()) {
    SCOPED_TRACE(name(form));
    ASSERT_TRUE(idct_select_path(form));
    struct Case {
      std::map<int, i32> f;
      std::array<i16, 64> samples;
    };
    const Case cases[] = {
        {{{0, 22}, {9, -37}, {63, -37}},
         {-6, -4, -4, 3,  3,  9,  9,  12, -4, -6, 3,  -4, 9,  3,  12, 9,  -4, 3,  -7, 9,  -4, 12,
          3,  9,  3,  -4, 9,  -7, 12, -4, 9,  3,  3,  9,  -4, 12, -7, 9,  -4, 3,  9,  3,  12, -4,
          9,  -6, 3,  -4, 9,  12, 3,  9,  -4, 3,  -6, -4, 12, 9,  9,  3,  3,  -4, -4, -7}},
        {{{0, 12}, {7, -12}, {56, 12}},
         {1,  3, 0,  4, 0,  4, 1,  2, 0,  1, -1, 2, -2, 2, -1, 1, 3,  4, 2,  5, 1,  5,
          2,  4, -1, 1, -2, 2, -3, 1, -2, 0, 3,  5, 2,  6, 1,  5, 2,  4, -1, 1, -2, 2,
          -2, 1, -1, 0, 2,  4, 1,  5, 1,  4, 1,  3, 1,  2, -1, 3, -1, 3, 0,  1}},
    };
    for (const Case& c : cases) {
      i32 f[64] = {};
      for (const auto& [p, v] : c.f) f[p] = v;
      i16 got[64];
      idct_block(f, got);
      EXPECT_EQ(0, std::memcmp(got, c.samples.data(), sizeof got));
      // The reference is held to the same fixed numbers, so a change of summation order made in
      // both places at once would still be caught.
      EXPECT_EQ(reference_idct(c.f), c.samples);
    }
  }
}

}  // namespace

namespace {

// Whole blocks of levels dequantised in every form against the SSE2 form,
// which takes them one at a time as the decoder does.
TEST_F(IdctForms, EveryFormDequantisesAsTheDecoder) {
  struct Case {
    const char* name;
    i32 level_mag;   // levels drawn from -mag..mag-1 (escapes reach 2048)
    u32 density;     // one position in `density` holds a level
    i32 weight_max;  // weights drawn from 0..weight_max
  };
  // Intra weights reach 2 * 112 * 255, non-intra 112 * 255.
  const Case cases[] = {
      {"sparse small levels, small weights", 4, 6, 64},
      {"dense small levels, picture weights", 8, 1, 16 * 62},
      {"escape levels at the largest weights", 2048, 2, 57120},
      {"dense escape levels", 2048, 1, 28560},
      {"weights that truncate to zero", 3, 1, 12},
      {"single levels", 40, 64, 4000},
      {"no levels", 1, 100000, 1000},
  };
  u32 seed = 77;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (IdctPath p : forms()) {
    SCOPED_TRACE(name(p));
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      for (int n = 0; n < 400; ++n) {
        i32 q[64], w[64];
        for (int k = 0; k < 64; ++k) {
          // A density of 1 fills every position, while 100000 leaves nearly every block empty.
          q[k] = next() % c.density == 0 ? static_cast<i32>(next() % (2 * c.level_mag)) - c.level_mag : 0;
          w[k] = static_cast<i32>(next() % (c.weight_max + 1));
        }
        // Some blocks get a zero weight, and some a bound at position 63, where the limit and the
        // mismatch flip meet.
        if (n % 7 == 0) w[next() % 64] = 0;
        if (n % 5 == 0) q[63] = n % 10 == 0 ? -2048 : 2047;
        // The two flags cycle with periods 2 and 4, so any four blocks in a row cover all their
        // combinations.
        const bool intra = n % 2 == 0, mp1 = (n / 2) % 2 == 0;
        const i32 dc = static_cast<i32>(next() % 4096) - 2048;
        i32 want[64], got[64];
        ASSERT_TRUE(idct_select_path(IdctPath::Sse2));
        dequantise_block(q, w, intra, mp1, dc, want);
        ASSERT_TRUE(idct_select_path(p));
        dequantise_block(q, w, intra, mp1, dc, got);
        ASSERT_EQ(0, std::memcmp(got, want, sizeof got)) << "block " << n << (intra ? " intra" : "")
                                                         << (mp1 ? " mp1" : "");
        // In place as well: the decoder hands the levels' own array.
        i32 in_place[64];
        std::memcpy(in_place, q, sizeof q);
        // Input and output are the same array here, so a form that writes a result before it has
        // read every level it needs would differ.
        dequantise_block(in_place, w, intra, mp1, dc, in_place);
        ASSERT_EQ(0, std::memcmp(in_place, want, sizeof want)) << "block " << n << " in place";
      }
    }
  }
}

TEST_F(IdctForms, DequantisationEdges) {
  // Fixed blocks: the first level alone, both ends of the level range, MP1's
  // step toward zero on both signs, an intra q[0] that the DC replaces.
  struct Case {
    const char* name;
    std::map<int, i32> q;
    i32 w;
    bool intra, mp1;
    i32 dc;
    std::map<int, i32> f;
  };
  // Intra levels give q * w / 32 and non-intra ones (2q + sign) * w / 32, truncated toward zero,
  // so -33 / 32 is -1. The range limit comes before the parity test: 2047 and -2048 sum to -1,
  // which is odd, and F[63] stays. A lone 3 at position 63 is odd and is kept, but with a second 3
  // the sum is 6 and F[63] drops to 2.
  const Case cases[] = {
      {"intra dc only, even", {}, 16, true, false, 12, {{0, 12}, {63, 1}}},
      {"intra dc only, odd", {}, 16, true, false, 13, {{0, 13}}},
      {"intra q0 ignored", {{0, 5}}, 16, true, false, 13, {{0, 13}}},
      {"intra truncation toward zero", {{1, -1}, {2, 1}}, 33, true, false, 1, {{0, 1}, {1, -1}, {2, 1}}},
      {"intra saturates", {{1, 2047}, {2, -2048}}, 57120, true, false, 0, {{1, 2047}, {2, -2048}}},
      {"non-intra 2q+1", {{0, 1}, {1, -1}}, 32, false, false, 99, {{0, 3}, {1, -3}, {63, 1}}},
      {"non-intra mp1 even steps to zero", {{0, 2}, {1, -2}}, 16, false, true, 0, {{0, 1}, {1, -1}}},
      {"mp1 leaves odd values alone", {{0, 1}, {5, -1}}, 11, false, true, 0, {{0, 1}, {5, -1}}},
      {"mp1 leaves zero alone", {{0, 1}, {5, -1}}, 8, false, true, 0, {}},
      {"mismatch flips a level at 63", {{63, 1}}, 32, false, false, 0, {{63, 3}}},
      {"mismatch flips down", {{0, 1}, {63, 1}}, 32, false, false, 0, {{0, 3}, {63, 2}}},
  };
  for (IdctPath p : forms()) {
    SCOPED_TRACE(name(p));
    ASSERT_TRUE(idct_select_path(p));
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      i32 q[64] = {}, w[64], f[64];
      for (const auto& [k, v] : c.q) q[k] = v;
      for (i32& x : w) x = c.w;
      dequantise_block(q, w, c.intra, c.mp1, c.dc, f);
      i32 want[64] = {};
      for (const auto& [k, v] : c.f) want[k] = v;
      for (int k = 0; k < 64; ++k) EXPECT_EQ(f[k], want[k]) << k;
    }
  }
}

// Random macroblocks as the tables code them, and random bits: every form
// decodes them to the same samples, position and predictors, or stops at
// the same place with the same error.
class MacroblockStreams {
 public:
  // Turns the code tables round, from run and level to code, so streams can be written from chosen
  // coefficients. Escape entries are left out because they stand for no single pair.
  explicit MacroblockStreams(u32 seed) : seed_(seed) {
    for (int t = 0; t < 2; ++t)
      for (const DctCode& c : dct_codes(t ? Dct::TableOne : Dct::TableZero))
        if (c.run != kDctEscapeRun) codes_[t][{c.run, c.level}] = c;
  }
  u32 next() {
    seed_ = seed_ * 1664525u + 1013904223u;
    return seed_ >> 8;
  }
  // One macroblock under ctrl; intra or with a random coded_block_pattern.
  BitWriter macroblock(bool intra, u32 ctrl) {
    BitWriter w;
    u32 cbp = 0x3F;
    if (!intra) {
      // Draws 1 to 63, so at least one block is coded.
      cbp = 1 + next() % 63;
      for (const VlcCode& c : vlc_codes(Vlc::CodedBlockPattern))
        if (c.value == cbp) w.put(c.code, c.length);
    }
    const bool table_one = intra && (ctrl & kIvf);
    const bool mp1 = (ctrl & kMp1) != 0;
    for (int b = 0; b < 6; ++b) {
      if (!(cbp & (1u << (5 - b)))) continue;
      if (intra) dc(w, static_cast<int>(next() % 511) - 255, b < 4);
      int i = intra ? 1 : 0;
      const u32 count = next() % 4 == 0 ? next() % 40 : next() % 12;
      // A non-intra block must get at least one coefficient, whatever the count, because its
      // closing 10 would otherwise be read as a first level of +1.
      for (u32 k = 0; k < count || (!intra && i == 0); ++k) {
        const u32 run = next() % 3 == 0 ? next() % 12 : next() % 3;
        if (i + static_cast<int>(run) > 63) break;
        i32 level = next() % 5 == 0 ? static_cast<i32>(next() % 600) - 300 : static_cast<i32>(next() % 7) - 3;
        // Most zero levels become 1. About one in eight stays 0 and goes out as an escape, the
        // only form that can carry it.
        if (level == 0 && next() % 8 != 0) level = 1;
        coefficient(w, table_one, mp1, i == 0 && !intra, run, level);
        i += static_cast<int>(run) + 1;
      }
      w.put(table_one ? "0110" : "10");
    }
    return w;
  }

 private:
  void coefficient(BitWriter& w, bool table_one, bool mp1, bool first, u32 run, i32 level) {
    const u32 mag = static_cast<u32>(std::abs(level));
    // The first position needs its own short form. The ordinary table-zero code for this pair
    // begins with 11, which there already means -1.
    if (first && run == 0 && mag == 1) {
      w.put(level < 0 ? "11" : "10");
      return;
    }
    const auto& codes = codes_[table_one ? 1 : 0];
    const auto it = codes.find({run, mag});
    // About one level in sixteen is escaped although the table has a code for it, so the decoder
    // has to accept both spellings.
    if (level != 0 && it != codes.end() && next() % 16 != 0) {
      w.put(it->second.code, it->second.length).put(level < 0 ? 1 : 0, 1);
      return;
    }
    w.put("000001").put(run, 6);
    if (!mp1) {
      w.put(static_cast<u32>(std::clamp(level, -2048, 2047)) & 0xFFF, 12);
    } else if (level >= 128 || level == 0) {
      // A zero byte announces a second byte holding the level, limited here to 255; a level of 0
      // is sent as two zero bytes.
      w.put(0, 8).put(static_cast<u32>(std::min(level, 255)), 8);
    } else if (level <= -128) {
      // After 0x80 the second byte is the level plus 256, so -200 is sent as 56. The limit of -255
      // keeps that byte at 1 or more.
      w.put(0x80, 8).put(static_cast<u32>(std::max(level, -255) + 256), 8);
    } else {
      w.put(static_cast<u32>(level) & 0xFF, 8);
    }
  }

  u32 seed_;
  std::map<std::pair<u32, u32>, DctCode> codes_[2];
};

struct Outcome {
  int ended = 0;  // 0 decoded, 1 NeedData, 2 BadCode
  u64 bit_pos = 0;
  i16 dc_pred[3] = {};
  std::array<i16, 384> out{};
  // Compares every member, including samples written before an error, so the forms must also agree
  // on how far they got.
  bool operator==(const Outcome&) const = default;
};

Outcome decode_under(IdctPath p, const std::vector<u8>& bytes, u32 ctrl, const u8 iq[2][64], bool intra,
                     bool field, bool dc_reset, u32 qsc) {
  // ASSERT macros return without a value and so cannot be used in a function that returns an
  // Outcome.
  EXPECT_TRUE(idct_select_path(p));
  reset();
  State& s = state();
  s.ctrl = ctrl;
  std::memcpy(s.intra_iq, iq[0], 64);
  std::memcpy(s.nonintra_iq, iq[1], 64);
  // Three different non-zero predictors, so a mix-up between components shows, as does a DC reset
  // that is missed or made without being asked for.
  s.dc_pred[0] = 300, s.dc_pred[1] = -7, s.dc_pred[2] = 1024;
  s.in_fifo = bytes;
  s.bit_pos = 0;
  Outcome o;
  // The error is recorded instead of passed on, so that the position and predictors at the
  // stopping point can still be read below.
  try {
    decode_macroblock(o.out.data(), intra, field, dc_reset, qsc);
  } catch (const NeedData&) {
    o.ended = 1;
  } catch (const BadCode&) {
    o.ended = 2;
  }
  o.bit_pos = s.bit_pos;
  std::memcpy(o.dc_pred, s.dc_pred, sizeof o.dc_pred);
  return o;
}

TEST_F(IdctForms, EveryFormDecodesMacroblocksAsSse2) {
  MacroblockStreams gen(4242);
  u8 iq[2][64];
  int decoded = 0, stopped = 0;
  for (int n = 0; n < 1500; ++n) {
    const bool junk = n % 10 == 9;
    const bool intra = n % 3 != 0;
    u32 ctrl = idp(gen.next() % 4);
    if (gen.next() % 3 == 0) ctrl |= kAs;
    if (gen.next() % 2 == 0) ctrl |= kIvf;
    if (gen.next() % 3 == 0) ctrl |= kQst;
    if (gen.next() % 4 == 0) ctrl |= kMp1;
    // Most matrices hold 8 to 67, while every eleventh macroblock draws from the full byte range,
    // including zero weights.
    for (auto& m : iq)
      for (u8& v : m) v = static_cast<u8>(n % 11 == 0 ? gen.next() % 256 : 8 + gen.next() % 60);
    std::vector<u8> bytes;
    if (junk) {
      bytes.resize(1 + gen.next() % 200);
      for (u8& b : bytes) b = static_cast<u8>(gen.next());
    } else {
      bytes = gen.macroblock(intra, ctrl).bytes();
    }
    // Exact, so that the last symbols go through the FIFO's reader, and
    // padded, so that all come from whole bytes in hand.
    for (const bool pad : {false, true}) {
      std::vector<u8> in = bytes;
      if (pad) in.resize(in.size() + 16, 0);
      // Drawn anew for each of the two lengths, so the exact and padded runs are independent cases
      // and are not compared with each other.
      const bool field = gen.next() % 2 == 0, reset_dc = gen.next() % 2 == 0;
      const u32 qsc = gen.next() % 32;
      const Outcome want = decode_under(IdctPath::Sse2, in, ctrl, iq, intra, field, reset_dc, qsc);
      // Only a padded, well-formed stream is required to decode. Random bits may end either way,
      // and what counts is that every form ends alike.
      if (!junk && pad) {
        ASSERT_EQ(want.ended, 0) << "macroblock " << n;
      }
      (want.ended == 0 ? decoded : stopped) += 1;
      for (IdctPath p : forms()) {
        SCOPED_TRACE(name(p));
        const Outcome got = decode_under(p, in, ctrl, iq, intra, field, reset_dc, qsc);
        ASSERT_TRUE(got == want) << "macroblock " << n << (junk ? " (random bits)" : "") << (pad ? " padded" : "")
                                 << " ended " << got.ended << "/" << want.ended << " at " << got.bit_pos << "/"
                                 << want.bit_pos;
      }
    }
  }
  // The table reaches both outcomes.
  EXPECT_GT(decoded, 2000);
  EXPECT_GT(stopped, 50);
}

}  // namespace
