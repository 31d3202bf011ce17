// The picture decoder of unit 0x3E8000: the Huffman decoder, the block
// decoder with its DC prediction, dequantisation and error flag, the clamp,
// the inverse DCT (over the cosine lookup of unit 0x3E4000), the colour
// conversion of a macroblock, and whole pictures: the scan data of the
// host's cjpeg behind the encoder's own header, decoded in the game's two
// calls of 224 lines each and compared with the host's djpeg; damaged
// streams end without a stray store. The small cases run in the three
// modes; the whole pictures are bulk runs that check each store as it is
// made.
#include <gtest/gtest.h>

#include <numbers>
#include <random>

#include "tests/generated/common/jpeg_fixture.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace jpeg_fixture;

// 1/sqrt(2), the same double as the C library's M_SQRT1_2 (not in std::numbers).
constexpr double kSqrtHalf = 0.70710678118654752440;

constexpr u32 kHuffman = 0x3E8120, kBlock = 0x3E81F0, kIdct = 0x3E8440, kMacroblock = 0x3E85F8, kClamp = 0x3E8678,
              kColour = 0x3E86C0, kDecode = 0x3E8980, kOpenDecoder = 0x3E8A18;

constexpr u32 kBuf = 0x300000, kBufSize = 0x200, kPictureBase = 0x200000;

class Decoder : public StreamTest<kBuf, kBufSize> {
 protected:
  static Spans writes() {
    return Spans{{kCoefs, 0x100}, {kPredictors, 12}, {kFlag, 4}} + stream_writes();
  }
  static void stream_of(const BitWriter& w) {
    std::memset(ram(kBuf), 0, kBufSize);
    put_bytes(kBuf, w.out);
    if (w.n) wr8(kBuf + static_cast<u32>(w.out.size()), w.acc << (8 - w.n) | ((1u << (8 - w.n)) - 1));
    set_stream({kBuf, kBuf + kBufSize, kBuf, 8, 0});
  }
  // The bits the reader has taken since the start.
  static u32 bits_read() { return 8 * (stream().current - kBuf) + 8 - stream().bits; }
  static std::array<i32, 64> coefficients() {
    std::array<i32, 64> c{};
    for (u32 i = 0; i < 64; ++i) c[i] = static_cast<i32>(rd32(kCoefs + 4 * i));
    return c;
  }
  static harness::Outcome block(u32 component) {
    return call(kBlock, [component](EeContext& c) { c.gpr[a0].lo = component; }, writes());
  }
  // What the block decoder's own code charges (the Huffman and bit readers
  // aside) on the stream as it is now.
  static u64 block_cycles(u32 component) {
    return own(kBlock, kIdct, [component](EeContext& c) { c.gpr[a0].lo = component; }, writes());
  }
};

// The block decoder's charges by the placed layout: the set-up to the DC
// symbol with the luminance (2) or chrominance (4) table choice; the DC value
// (5, and 3 more for a negative difference); the AC set-up; per AC symbol the
// loop test and the symbol call; per end of block 1 and 8 a zero; per run
// and size 5 (4 more past the block's end), 3, 8 a zero, 2, then 6 for size
// 0 or 7 + 5 (3 more when negative) + 8 for a value; the epilogue after the
// last loop test or the fill.
constexpr u64 kOpenY = 15 + 2 + 7 + 3 + 5, kOpenC = 15 + 4 + 7 + 3 + 5, kDcNegative = 3, kAcSetUp = 29;
constexpr u64 kSymbol = 3 + 2 + 3, kEnd = 12;
constexpr u64 end_of_block(u32 k) { return kSymbol + 1 + 8 * (64 - k) + kEnd; }
constexpr u64 run_and_size(u32 zeros, bool past_end, u32 size, bool negative) {
  return kSymbol + 5 + (past_end ? 4 : 0) + 3 + 8 * zeros + 2 + (size == 0 ? 6 : 7 + 5 + (negative ? 3 : 0) + 8);
}

TEST_F(Decoder, TheHuffmanDecoderFindsEveryCodeOfTheTables) {
  const struct {
    const char* what;
    u32 segment;
    const HuffSpec& spec;
  } tables[] = {{"DC Y", kDhtDcY, dc_y()}, {"DC C", kDhtDcC, dc_c()}, {"AC Y", kDhtAcY, ac_y()}, {"AC C", kDhtAcC, ac_c()}};
  for (const auto& t : tables) {
    SCOPED_TRACE(t.what);
    const auto codes = codes_of(t.spec);
    for (const u8 symbol : t.spec.vals) {
      SCOPED_TRACE(int(symbol));
      BitWriter w;
      w.put(codes[symbol]);
      w.put(0x2A, 6);
      stream_of(w);
      const harness::Outcome o = call(kHuffman, [&t](EeContext& c) {
        c.gpr[a0].lo = t.segment + 5;
        c.gpr[a1].lo = t.segment + 0x15;
      }, writes());
      EXPECT_EQ(o.ctx.gpr[v0].lo, symbol);
      EXPECT_EQ(bits_read(), codes[symbol].length + (codes[symbol].length >= 8 && w.out[0] == 0xFF ? 8u : 0u))
          << "the code's bits, a stuffed byte skipped";
      EXPECT_EQ(rd32(kFlag), 0u);
      if (symbol > 0x30) break;  // the AC tables: the short codes and a few long ones are enough
    }
  }
}

// A code count above 0x7F counts unsigned (a made table: 0x90 codes of length 2).
TEST_F(Decoder, ACodeCountAbove0x7FCountsUnsigned) {
  constexpr u32 kCounts = 0x6F0000, kVals = kCounts + 0x10;
  std::memset(ram(kCounts), 0, 0x20);
  *ram(kCounts + 1) = 0x90;
  *ram(kVals + 0) = 0x11;
  *ram(kVals + 1) = 0x22;
  BitWriter w;
  w.put({1, 2});
  w.put(0x2A, 6);
  stream_of(w);
  const harness::Outcome o = call(kHuffman, [](EeContext& c) {
    c.gpr[a0].lo = kCounts;
    c.gpr[a1].lo = kVals;
  }, writes());
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0x22u) << "code 01 is the second of length 2";
  EXPECT_EQ(bits_read(), 2u);
  EXPECT_EQ(rd32(kFlag), 0u);
}

TEST_F(Decoder, NoCodeInSeventeenBitsSetsTheFlagAndGivesSymbolZero) {
  put_bytes(kBuf, {0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x55});
  const harness::Outcome o = call(kHuffman, [](EeContext& c) {
    c.gpr[a0].lo = kDhtDcY + 5;
    c.gpr[a1].lo = kDhtDcY + 0x15;
  }, writes());
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(rd32(kFlag), 1u);
  EXPECT_EQ(stream().current, kBuf + 4) << "two stuffed zeros skipped";
  EXPECT_EQ(stream().bits, 7) << "17 bits read";
}

TEST_F(Decoder, BlocksDecodeDequantisedInNaturalOrder) {
  std::mt19937 rng(25);
  std::uniform_int_distribution<int> small(-40, 40), pick(0, 3);
  const struct {
    const char* what;
    u32 component;
    std::array<i32, 64> q;
    bool high_quantisers = false;  // every quantisation byte 0x80 or more
  } cases[] = {
      {"all zero: DC size 0, then EOB", 0, {}},
      {"DC and a few, one ZRL", 0, [] {
         std::array<i32, 64> q{};
         q[0] = 5;
         q[kNaturalOfZigZag[1]] = -3;
         q[kNaturalOfZigZag[20]] = 7;
         q[kNaturalOfZigZag[40]] = 1;
         return q;
       }()},
      {"the last coefficient: no EOB", 1, [] {
         std::array<i32, 64> q{};
         q[0] = -1;
         q[kNaturalOfZigZag[63]] = -2;
         return q;
       }()},
      {"busy", 2, [&] {
         std::array<i32, 64> q{};
         for (u32 i = 0; i < 64; ++i) q[i] = pick(rng) ? 0 : small(rng);
         q[0] = 1000;
         q[kNaturalOfZigZag[5]] = -1023;
         return q;
       }()},
      {"quantisers with the top bit set", 0, [] {
         std::array<i32, 64> q{};
         q[0] = -300;
         q[kNaturalOfZigZag[1]] = 9;
         q[kNaturalOfZigZag[2]] = -5;
         q[kNaturalOfZigZag[63]] = 1;
         return q;
       }(), true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    wr32(kPredictors + 4 * k.component, static_cast<u32>(-7));
    BitWriter w;
    i32 pred = -7;
    code_block(w, k.q, pred, k.component != 0);
    stream_of(w);
    std::memset(ram(kCoefs), 0xEE, 0x100);
    std::array<u8, 64> high{};
    for (u32 i = 0; i < 64; ++i) high[i] = static_cast<u8>(0xFF - i);
    if (k.high_quantisers) std::memcpy(ram(k.component ? kQuantC : kQuantY), high.data(), 64);
    block(k.component);
    const u8* quant = k.high_quantisers ? high.data() : k.component ? kStdQuantC.data() : kStdQuantY.data();
    std::array<i32, 64> want{};
    for (u32 i = 0; i < 64; ++i) want[i] = k.q[i] * quant[i];
    EXPECT_EQ(coefficients(), want);
    EXPECT_EQ(static_cast<i32>(rd32(kPredictors + 4 * k.component)), k.q[0]);
    EXPECT_EQ(bits_read(), 8 * w.out.size() + w.n) << "every bit of the block, a stuffed byte skipped";
    EXPECT_EQ(rd32(kFlag), 0u);
  }
}

TEST_F(Decoder, DcSizesGiveSignedDifferences) {
  // Size 1: bit 0 is -1, bit 1 is +1; size 3: 011 is -4, 100 is +4.
  const auto dc = codes_of(dc_y());
  const auto ac = codes_of(ac_y());
  const struct {
    u32 size, bits;
    i32 diff;
  } cases[] = {{1, 0, -1}, {1, 1, 1}, {3, 3, -4}, {3, 4, 4}, {3, 0, -7}, {3, 7, 7}, {11, 0, -2047}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.bits);
    SetUp();
    wr32(kPredictors, 100);
    BitWriter w;
    w.put(dc[k.size]);
    w.put(k.bits, k.size);
    w.put(ac[0]);
    stream_of(w);
    block(0);
    EXPECT_EQ(static_cast<i32>(rd32(kPredictors)), 100 + k.diff);
    EXPECT_EQ(static_cast<i32>(rd32(kCoefs)), (100 + k.diff) * kStdQuantY[0]);
    stream_of(w);
    wr32(kPredictors, 100);
    EXPECT_EQ(block_cycles(0), kOpenY + (k.diff < 0 ? kDcNegative : 0) + kAcSetUp + end_of_block(1));
  }
}

TEST_F(Decoder, ARunPastTheBlockEndStopsAtTheLastCoefficientAndSetsTheFlag) {
  const auto dc = codes_of(dc_c());
  const auto ac = codes_of(ac_c());
  // From k = 60 a run of zeros, then -1: a run that ends at 63 or later puts
  // the value at 63; only one that reaches 64 or past sets the flag.
  const struct {
    const char* what;
    u32 run;
    bool past_end;
  } cases[] = {{"run 15: k + run = 75", 15, true}, {"run 4: k + run = 64", 4, true}, {"run 3: k + run = 63", 3, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    BitWriter w;
    w.put(dc[0]);
    for (u32 i = 1; i < 60; ++i) w.put(ac[0x01]), w.put(1, 1);
    w.put(ac[k.run << 4 | 1]);
    w.put(0, 1);  // -1
    stream_of(w);
    std::memset(ram(kCoefs), 0xEE, 0x100);
    block(1);
    std::array<i32, 64> want{};
    for (u32 i = 1; i < 60; ++i) want[kNaturalOfZigZag[i]] = kStdQuantC[kNaturalOfZigZag[i]];
    want[63] = -kStdQuantC[63];
    EXPECT_EQ(coefficients(), want);
    EXPECT_EQ(rd32(kFlag), k.past_end ? 1u : 0u);
    stream_of(w);
    wr32(kFlag, 0);
    EXPECT_EQ(block_cycles(1), kOpenC + kDcNegative + kAcSetUp + 59 * run_and_size(0, false, 1, false) +
                                   run_and_size(3, k.past_end, 1, true) + 3 + kEnd);
  }
}

TEST_F(Decoder, SixteenZerosAndAnEndOfBlock) {
  const auto dc = codes_of(dc_y());
  const auto ac = codes_of(ac_y());
  BitWriter w;
  w.put(dc[0]);
  w.put(ac[0xF0]);
  w.put(ac[0x01]);
  w.put(1, 1);
  w.put(ac[0x00]);
  stream_of(w);
  std::memset(ram(kCoefs), 0xEE, 0x100);
  block(0);
  std::array<i32, 64> want{};
  want[kNaturalOfZigZag[17]] = kStdQuantY[kNaturalOfZigZag[17]];
  EXPECT_EQ(coefficients(), want);
  EXPECT_EQ(rd32(kFlag), 0u);
  stream_of(w);
  EXPECT_EQ(block_cycles(0), kOpenY + kDcNegative + kAcSetUp + run_and_size(15, false, 0, false) +
                                 run_and_size(0, false, 1, false) + end_of_block(18));
}

TEST_F(Decoder, TheClampTruncatesIntoAByte) {
  const struct {
    float f;
    u32 v;
  } cases[] = {{-1.0f, 0}, {-0.0f, 0}, {-1e-30f, 0}, {0.0f, 0}, {0.99f, 0}, {127.9f, 127},
               {254.999f, 254}, {255.0f, 255}, {255.5f, 255}, {1e30f, 255}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.f);
    const harness::Outcome o = call(kClamp, [&k](EeContext& c) { c.fpr[12] = std::bit_cast<u32>(k.f); }, {});
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v);
  }
  // The three paths' charges: the negative return, the saturated one, the conversion.
  for (const auto& [f, cycles] : {std::pair{-1.0f, 6u}, std::pair{300.0f, 11u}, std::pair{127.9f, 14u}})
    EXPECT_EQ(own(kClamp, kClamp + 0x48, [f](EeContext& c) { c.fpr[12] = std::bit_cast<u32>(f); }, {}), cycles) << f;
}

// The inverse DCT as the standard defines it, in doubles.
std::array<double, 64> host_idct(const std::array<i32, 64>& f) {
  std::array<double, 64> out{};
  for (u32 y = 0; y < 8; ++y)
    for (u32 x = 0; x < 8; ++x) {
      double s = 0;
      for (u32 v = 0; v < 8; ++v)
        for (u32 u = 0; u < 8; ++u)
          s += (u ? 1 : kSqrtHalf) * (v ? 1 : kSqrtHalf) * f[8 * v + u] *
               std::cos((2 * x + 1) * u * std::numbers::pi / 16) * std::cos((2 * y + 1) * v * std::numbers::pi / 16);
      out[8 * y + x] = s / 4;
    }
  return out;
}

TEST_F(Decoder, TheInverseDctIsTheDirectSum) {
  constexpr u32 kDest = 0x1FC4CA0;
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> d(-300, 300);
  for (u32 round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    std::array<i32, 64> f{};
    if (round == 0) {
      f[0] = 8;
    } else {
      for (auto& v : f) v = d(rng) / (round == 1 ? 1 : 10);
    }
    for (u32 i = 0; i < 64; ++i) wr32(kCoefs + 4 * i, static_cast<u32>(f[i]));
    call(kIdct, [](EeContext& c) { c.gpr[a0].lo = kDest; }, {{kDest, 0x100}});
    const auto want = host_idct(f);
    for (u32 i = 0; i < 64; ++i) {
      if (round == 0) {
        EXPECT_EQ(get_float(kDest + 4 * i), 1.0f) << i;
      } else {
        EXPECT_NEAR(get_float(kDest + 4 * i), want[i], 2e-3) << i;
      }
    }
  }
}

TEST_F(Decoder, AMacroblockIsFourLuminanceBlocksThenCbThenCr) {
  // Six DC-only blocks, each with its own difference; the predictors carry.
  BitWriter w;
  i32 pred[3] = {0, 0, 0};
  const i32 dcs[6] = {2, 4, -2, 6, 3, -5};
  for (u32 b = 0; b < 6; ++b) {
    std::array<i32, 64> q{};
    q[0] = dcs[b];
    code_block(w, q, pred[b < 4 ? 0 : b - 3], b >= 4);
  }
  stream_of(w);
  const Spans out = writes() + Spans{{kYBlocks, kCoefs - kYBlocks}};
  call(kMacroblock, {}, out);
  for (u32 b = 0; b < 6; ++b) {
    const u32 at = kYBlocks + 0x100 * b;
    const float want = dcs[b] * (b < 4 ? kStdQuantY[0] : kStdQuantC[0]) / 8.0f;
    for (u32 i = 0; i < 64; ++i) ASSERT_EQ(get_float(at + 4 * i), want) << b << " " << i;
  }
  EXPECT_EQ(static_cast<i32>(rd32(kPredictors)), 6);
  EXPECT_EQ(static_cast<i32>(rd32(kPredictors + 4)), 3);
  EXPECT_EQ(static_cast<i32>(rd32(kPredictors + 8)), -5);
}

TEST_F(Decoder, TheColourConversionWritesTheMacroblockWithSharedChroma) {
  const u32 X = 3, Y = 2;
  wr32(kPicture, kPictureBase);
  std::memset(ram(kPictureBase), 0x11, kRowBytes * 48);
  for (u32 b = 0; b < 4; ++b)
    for (u32 i = 0; i < 64; ++i) put_float(kYBlocks + 0x100 * b + 4 * i, -128.0f + b * 60 + i + 0.5f);
  for (u32 i = 0; i < 64; ++i) {
    put_float(kCbBlock + 4 * i, i % 3 ? 0.0f : -20.0f + i);
    put_float(kCrBlock + 4 * i, i % 2 ? 0.0f : 30.0f - i);
  }
  call(kColour, [](EeContext& c) {
    c.gpr[a0].lo = X;
    c.gpr[a1].lo = Y;
  }, {{kPictureBase, kRowBytes * 48}, {kFlag, 4}});
  auto clamp = [](float f) { return f < 0 ? 0 : f > 255 ? 255 : static_cast<int>(f); };
  u32 changed = 0;
  for (u32 y = 0; y < 48; ++y)
    for (u32 x = 0; x < 640; ++x) {
      const u8* px = ram(kPictureBase + y * kRowBytes + 3 * x);
      const bool inside = x >= 16 * X && x < 16 * X + 16 && y >= 16 * Y && y < 16 * Y + 16;
      if (!inside) {
        changed += px[0] != 0x11 || px[1] != 0x11 || px[2] != 0x11;
        continue;
      }
      const u32 mx = x - 16 * X, my = y - 16 * Y, b = (my / 8) * 2 + mx / 8;
      const float yy = get_float(kYBlocks + 0x100 * b + 4 * (8 * (my % 8) + mx % 8)) + 128.0f;
      const u32 ci = 8 * (my / 2) + mx / 2;
      const float cb = get_float(kCbBlock + 4 * ci), cr = get_float(kCrBlock + 4 * ci);
      const int r = clamp(cr * 1.402f + yy), g = clamp((yy - cb * 0.344136f) - cr * 0.714136f),
                bl = clamp(cb * 1.772f + yy);
      SCOPED_TRACE(testing::Message() << x << "," << y);
      EXPECT_NEAR(px[0], r, 1);
      EXPECT_NEAR(px[1], g, 1);
      EXPECT_NEAR(px[2], bl, 1);
      if (cb == 0 && cr == 0) {
        EXPECT_EQ(px[0], clamp(yy));
        EXPECT_EQ(px[1], clamp(yy));
        EXPECT_EQ(px[2], clamp(yy));
      }
    }
  EXPECT_EQ(changed, 0u);
  EXPECT_EQ(rd32(kFlag), 0u);
}

// The decoder's open: the base, the predictors and the flag cleared, the
// header skipped; 1 when the stream wrapped.
TEST_F(Decoder, TheOpenSkipsTheHeader) {
  for (const u32 size : {0x300u, 0x200u}) {
    SCOPED_TRACE(size);
    wr32(kFlag, 1);
    for (u32 i = 0; i < 3; ++i) wr32(kPredictors + 4 * i, 9);
    const harness::Outcome o = call(kOpenDecoder, [size](EeContext& c) {
      c.gpr[a0].lo = kPictureBase;
      c.gpr[a1].lo = kBuf;
      c.gpr[a2].lo = size;
    }, writes() + Spans{{kPicture, 4}});
    EXPECT_EQ(o.ctx.gpr[v0].lo, size > kHeaderBytes ? 0u : 1u);
    EXPECT_EQ(rd32(kPicture), kPictureBase);
    EXPECT_EQ(rd32(kFlag), 0u);
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(rd32(kPredictors + 4 * i), 0u);
    EXPECT_EQ(stream().current, kBuf + kHeaderBytes % size);
  }
}

// ---- whole pictures --------------------------------------------------------------------------

constexpr u32 kStreamAt = 0x400000;

class Pictures : public PictureTest {
 protected:
  // cjpeg's coding of the picture behind the encoder's own header.
  std::vector<u8> cjpeg_stream(const Picture& p) {
    std::vector<u8> out = jpeg_fixture::cjpeg_stream(p, dir_);
    EXPECT_FALSE(out.empty()) << "cjpeg made no scan";
    return out;
  }
};

TEST_F(Pictures, ThePictureDecodesAsTheHostsDecoderDecodesIt) {
  const Picture p = test_picture();
  const std::vector<u8> file = cjpeg_stream(p);
  ASSERT_TRUE(write_file("ours.jpg", file));
  const Picture host = djpeg("ours.jpg");
  ASSERT_EQ(host.width, kWidth) << "djpeg reads the header of the encoder";
  const Decoded d = guest_decode(file, kStreamAt, static_cast<u32>(file.size()), kPictureBase);
  ASSERT_TRUE(d.finished);
  EXPECT_EQ(d.strays, 0u);
  EXPECT_EQ(d.open + d.first + d.second, 0u);
  EXPECT_EQ(rd32(kFlag), 0u);
  // The end check finds the marker; reading its last byte, the last of a
  // buffer of exactly the file's size, wraps the ring, which it reports.
  EXPECT_EQ(d.end, 1u);
  EXPECT_EQ(stream().current, kStreamAt);
  EXPECT_EQ(stream().wraps, 1);
  const Difference diff = difference(d.picture.rgb, host.rgb);
  EXPECT_LE(diff.largest, 4);
  EXPECT_LT(diff.mean, 1.0);
  const Difference original = difference(d.picture.rgb, p.rgb);
  EXPECT_LT(original.mean, 8.0);
}

TEST_F(Pictures, DamagedStreamsEndWithoutAStrayStore) {
  const std::vector<u8> file = cjpeg_stream(test_picture());
  std::mt19937 rng(130);
  for (u32 round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    std::vector<u8> bad = file;
    std::uniform_int_distribution<std::size_t> where(kHeaderBytes, bad.size() - 1);
    for (u32 i = 0; i < 20 * (round + 1); ++i) bad[where(rng)] = static_cast<u8>(rng());
    if (round == 2) bad.resize(kHeaderBytes + (bad.size() - kHeaderBytes) / 3);  // cut short: the reader wraps
    SetUp();
    const Decoded d = guest_decode(bad, kStreamAt, static_cast<u32>(bad.size()), kPictureBase);
    EXPECT_TRUE(d.finished);
    EXPECT_EQ(d.strays, 0u);
    if (round == 2) {
      EXPECT_EQ(d.second, 1u) << "the wrap is reported";
    }
  }
}

}  // namespace
