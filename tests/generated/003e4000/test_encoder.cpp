// The picture encoder's stages in unit 0x3E4000 over the bit writer of unit
// 0x3E8000: the header, the end marker, the colour conversion of a
// macroblock, the cosine lookup, the forward DCT with quantisation, the
// Huffman coder of a block; and the whole picture as unit 0x39C000 drives
// it, strip by strip through the open, the strip loop, the end and the size,
// read back by the host's djpeg and ffmpeg and by the codec's own decoder.
// The stages run in the three modes; the whole picture is a bulk run that
// checks each store as it is made.
#include <gtest/gtest.h>

#include <functional>
#include <numbers>
#include <random>

#include "tests/generated/common/jpeg_fixture.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace jpeg_fixture;

constexpr u32 kHeader = 0x3E74F8, kEndMarker = 0x3E77C0, kToYcc = 0x3E77E0, kCos = 0x3E7A40, kFdct = 0x3E7AD0,
              kCoder = 0x3E7C90, kCodeMacroblock = 0x3E7F58, kStrip = 0x3E7FE0, kOpenEncoder = 0x3E8050,
              kEnd = 0x3E8098, kSizeOf = 0x3E80C0, kPad = 0x3E8C40;

constexpr u32 kBuf = 0x300000, kBufSize = 0x400, kPictureBase = 0x200000;

class Encoder : public StreamTest<kBuf, kBufSize> {
 protected:
  static Spans writes() { return Spans{{kBuf, kBufSize}, {kPredictors, 12}, {kFlag, 4}} + stream_writes(); }
  static std::vector<u8> written() { return get_bytes(kBuf, stream().current - kBuf); }
};

TEST_F(Encoder, TheHeaderIs647BytesInThePartsOrder) {
  const harness::Outcome o = call(kHeader, {}, writes());
  EXPECT_EQ(stream().current, kBuf + kHeaderBytes);
  EXPECT_EQ(written(), header_bytes());
  EXPECT_EQ(stream().bits, 8);
  call(kEndMarker, {}, writes());
  EXPECT_EQ(get_bytes(kBuf + kHeaderBytes, 2), (std::vector<u8>{0xFF, 0xD9}));
  EXPECT_EQ(stream().current, kBuf + kHeaderBytes + 2);
  (void)o;
}

TEST_F(Encoder, TheCosineLookupFoldsTheTable) {
  auto T = [](u32 k) { return get_float(kCosines + 4 * k); };
  for (u32 x = 0; x < 8; ++x)
    for (u32 u = 0; u < 8; ++u) {
      const harness::Outcome o = call(kCos, [x, u](EeContext& c) {
        c.gpr[a0].lo = x;
        c.gpr[a1].lo = u;
      }, {});
      const u32 k = (2 * x + 1) * u % 32;
      const float want = k <= 8 ? T(k) : k <= 16 ? -T(16 - k) : k <= 24 ? -T(k - 16) : T(32 - k);
      EXPECT_EQ(std::bit_cast<u32>(std::bit_cast<float>(o.ctx.fpr[0])), std::bit_cast<u32>(want)) << x << " " << u;
      EXPECT_NEAR(std::bit_cast<float>(o.ctx.fpr[0]), std::cos((2 * x + 1) * u * std::numbers::pi / 16), 1e-6);
    }
  // k = 8, 16 and 24 (u outside 0..7): T[8], -T[0], -T[8].
  const struct {
    u32 u;
    float want;
  } folds[] = {{8, T(8)}, {16, -T(0)}, {24, -T(8)}, {0, T(0)}};
  for (const auto& k : folds) {
    const harness::Outcome o = call(kCos, [&k](EeContext& c) {
      c.gpr[a0].lo = 0;
      c.gpr[a1].lo = k.u;
    }, {});
    EXPECT_EQ(o.ctx.fpr[0], std::bit_cast<u32>(k.want)) << k.u;
  }
  // A negative u: 2x u is a signed product (HI -1), and k its low 5 bits.
  const struct {
    u32 x;
    i32 u;
    float want;
  } negative[] = {{3, -1, T(7)}, {5, -3, T(1)}};
  for (const auto& k : negative) {
    const harness::Outcome o = call(kCos, [&k](EeContext& c) {
      c.gpr[a0].lo = k.x;
      c.gpr[a1].lo = sx(static_cast<u32>(k.u));
    }, {});
    EXPECT_EQ(o.ctx.fpr[0], std::bit_cast<u32>(k.want)) << k.u;
    EXPECT_EQ(o.ctx.lo.lo, sx(static_cast<u32>(2 * static_cast<i32>(k.x) * k.u))) << k.u;
    EXPECT_EQ(o.ctx.hi.lo, ~u64{0}) << k.u;
  }
}

// The quantised forward DCT in doubles, rounded half away from zero.
std::array<i32, 64> host_fdct(const std::array<float, 64>& s, const u8* q) {
  std::array<i32, 64> out{};
  for (u32 v = 0; v < 8; ++v)
    for (u32 u = 0; u < 8; ++u) {
      double sum = 0;
      for (u32 y = 0; y < 8; ++y)
        for (u32 x = 0; x < 8; ++x)
          sum += s[8 * y + x] * std::cos((2 * x + 1) * u * std::numbers::pi / 16) *
                 std::cos((2 * y + 1) * v * std::numbers::pi / 16);
      const double d = u == 0 && v == 0     ? 8.0 * q[0]
                       : (u == 0 || v == 0) ? 4.0 * q[8 * v + u] * std::numbers::sqrt2
                                            : 4.0 * q[8 * v + u];
      const double t = sum / d;
      out[8 * v + u] = static_cast<i32>(t < 0 ? t - 0.5 : t + 0.5);
    }
  return out;
}

class Fdct : public Encoder {
 protected:
  static constexpr u32 kSamples = 0x1FC4BA0;
  static std::array<i32, 64> run(const std::array<float, 64>& s, u32 table) {
    for (u32 i = 0; i < 64; ++i) put_float(kSamples + 4 * i, s[i]);
    call(kFdct, [table](EeContext& c) {
      c.gpr[a0].lo = kSamples;
      c.gpr[a1].lo = table;
    }, {{kCoefs, 0x100}}, 2000000);
    std::array<i32, 64> out{};
    for (u32 i = 0; i < 64; ++i) out[i] = static_cast<i32>(rd32(kCoefs + 4 * i));
    return out;
  }
};

TEST_F(Fdct, AFlatBlockHasOnlyItsDcOverEightQ) {
  std::array<float, 64> s;
  s.fill(8.0f);
  std::array<i32, 64> want{};
  want[0] = 4;  // 512 / 128 + 0.5, truncated
  EXPECT_EQ(run(s, 0), want);
  s.fill(-8.0f);
  want[0] = -4;
  EXPECT_EQ(run(s, 0), want);
  s.fill(0.0f);
  EXPECT_EQ(run(s, 0), (std::array<i32, 64>{})) << "zero sums round with +0.5";
  s.fill(-0.0f);
  EXPECT_EQ(run(s, 1), (std::array<i32, 64>{}));
}

TEST_F(Fdct, BusyBlocksQuantiseAsTheStandardsTransform) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> d(-128.0f, 127.0f);
  for (u32 table = 0; table < 2; ++table) {
    std::array<float, 64> s;
    for (auto& v : s) v = d(rng);
    const auto got = run(s, table);
    const auto want = host_fdct(s, table ? kStdQuantC.data() : kStdQuantY.data());
    for (u32 i = 0; i < 64; ++i) EXPECT_NEAR(got[i], want[i], 1) << table << " " << i;
    EXPECT_EQ(got[0], want[0]);
  }
}

TEST_F(Fdct, AZeroQuantisationByteSaturates) {
  ram(kQuantY)[0] = 0;
  ram(kQuantY)[1] = 0;
  std::array<float, 64> s;
  s.fill(8.0f);
  auto got = run(s, 0);
  EXPECT_EQ(static_cast<u32>(got[0]), 0x7FFFFFFFu);
  s.fill(-8.0f);
  got = run(s, 0);
  EXPECT_EQ(static_cast<u32>(got[0]), 0x80000000u);
  EXPECT_TRUE(got[1] == 0x7FFFFFFF || got[1] == static_cast<i32>(0x80000000) || got[1] == 0)
      << "a tiny sum over zero: " << got[1];
}

TEST_F(Fdct, QuantisationBytesOf0x80AndAboveDivideUnsigned) {
  // DC, the first row's and column's first and (1, 1) each from its own
  // cosine term, every one over a byte with its top bit set.
  std::array<u8, 64> q = kStdQuantY;
  q[0] = 0xC8;
  q[1] = 0x90;
  q[8] = 0xFF;
  q[9] = 0x81;
  std::memcpy(ram(kQuantY), q.data(), 64);
  std::array<float, 64> s;
  for (u32 y = 0; y < 8; ++y)
    for (u32 x = 0; x < 8; ++x) {
      const double cx = std::cos((2 * x + 1) * std::numbers::pi / 16),
                   cy = std::cos((2 * y + 1) * std::numbers::pi / 16);
      s[8 * y + x] = static_cast<float>(100 + 100 * cx + 100 * cy + 100 * cx * cy);
    }
  const auto got = run(s, 0);
  const auto want = host_fdct(s, q.data());
  EXPECT_EQ((std::array<i32, 4>{got[0], got[1], got[8], got[9]}), (std::array<i32, 4>{4, 4, 2, 3}));
  for (u32 i = 0; i < 64; ++i) EXPECT_NEAR(got[i], want[i], 1) << i;
}

class Coder : public Encoder {
 protected:
  // Codes `q` (natural order) for the component with the predictor `pred`;
  // the stream padded after it; the bytes and flag.
  static std::vector<u8> run(const std::array<i32, 64>& q, u32 component, i32 pred) {
    SetUpStream();
    for (u32 i = 0; i < 64; ++i) wr32(kCoefs + 4 * i, static_cast<u32>(q[i]));
    wr32(kPredictors + 4 * component, static_cast<u32>(pred));
    call(kCoder, [component](EeContext& c) { c.gpr[a0].lo = component; }, writes());
    EXPECT_EQ(static_cast<i32>(rd32(kPredictors + 4 * component)), q[0]);
    call(kPad, {}, writes());
    return written();
  }
  static void SetUpStream() {
    open_stream(kBuf, kBufSize);
    wr32(kFlag, 0);
  }
  static std::vector<u8> host(const std::array<i32, 64>& q, u32 component, i32 pred) {
    BitWriter w;
    code_block(w, q, pred, component != 0);
    w.pad();
    return w.out;
  }
};

TEST_F(Coder, BlocksCodeAsABaselineCoderCodesThem) {
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> small(-60, 60), pick(0, 4);
  auto at = [](std::initializer_list<std::pair<u32, i32>> zz) {
    std::array<i32, 64> q{};
    for (const auto& [k, v] : zz) q[kNaturalOfZigZag[k]] = v;
    return q;
  };
  const struct {
    const char* what;
    std::array<i32, 64> q;
    u32 component;
    i32 pred;
  } cases[] = {
      {"a DC difference of 0 and no AC: category 0 and EOB", at({{0, 12}}), 0, 12},
      {"only the DC", at({{0, -300}}), 1, 5},
      {"the last coefficient: no EOB", at({{0, 1}, {63, -1}}), 2, 0},
      {"16 zeros then a value: one ZRL", at({{17, 3}}), 0, 0},
      {"33 zeros then a value: two ZRLs and run 1", at({{34, -5}, {40, 1}}), 1, 0},
      {"32 zeros then a value: the second ZRL at run 16", at({{33, 4}}), 0, 0},
      {"run 15", at({{16, 2}, {50, 1}}), 0, 0},
      {"busy", [&] {
         std::array<i32, 64> q{};
         for (auto& v : q) v = pick(rng) ? 0 : small(rng);
         q[0] = 700;
         q[kNaturalOfZigZag[3]] = -1000;
         return q;
       }(), 0, -50},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(run(k.q, k.component, k.pred), host(k.q, k.component, k.pred));
    EXPECT_EQ(rd32(kFlag), 0u);
  }
}

TEST_F(Coder, ADcCategoryTheTableCannotCodeIsClampedAndFlagged) {
  std::array<i32, 64> q{};
  q[0] = 3000;  // category 12
  const std::vector<u8> got = run(q, 0, 0);
  EXPECT_EQ(rd32(kFlag), 1u);
  BitWriter w;
  w.put(codes_of(dc_y())[11]);
  w.put(3000, 11);
  w.put(codes_of(ac_y())[0]);
  w.pad();
  EXPECT_EQ(got, w.out);
}

// The coder hands each code and field to the bit writer of unit 0x3E8000 as
// it loads them: DC and EOB codes and every length unsigned, AC and ZRL codes
// signed; a limit word and a zig-zag byte as found. Each case's stream is the
// one the writer makes of the calls named, in turn.
class CoderCalls : public Coder {
 protected:
  struct Put {
    u64 value, bits;
  };
  static std::vector<u8> written_by(const std::vector<Put>& puts) {
    SetUpStream();
    for (const Put& p : puts)
      call(0x3E8D18, [p](EeContext& c) {
        c.gpr[a0].lo = p.value;
        c.gpr[a1].lo = p.bits;
      }, writes());
    call(kPad, {}, writes());
    return written();
  }
  static u32 lengths(u32 desc) { return rd32(desc + 4); }
  static u32 codes(u32 desc) { return rd32(desc + 8); }
  static u64 sx16(u32 v) { return static_cast<u64>(static_cast<i64>(static_cast<i16>(v))); }
  static Put dc(u32 i) { return {rd16(codes(kDcYDesc) + 2 * i), rd8(lengths(kDcYDesc) + i)}; }
  static Put ac(u32 i) { return {sx16(rd16(codes(kAcYDesc) + 2 * i)), rd8(lengths(kAcYDesc) + i)}; }
  static Put eob() { return {rd16(codes(kAcYDesc)), rd8(lengths(kAcYDesc))}; }
};

TEST_F(CoderCalls, CodesLengthsLimitsAndOrderAsLoaded) {
  auto at = [](std::initializer_list<std::pair<u32, i32>> zz) {
    std::array<i32, 64> q{};
    for (const auto& [k, v] : zz) q[kNaturalOfZigZag[k]] = v;
    return q;
  };
  constexpr i32 kMin = static_cast<i32>(0x80000000u);
  const struct {
    const char* what;
    std::function<void()> tables;
    std::array<i32, 64> q;
    std::function<std::vector<Put>()> puts;
    u32 flag;
  } cases[] = {
      {"a DC code 0x8ABC in 20 bits, an EOB code 0x9234 in 24",
       [] {
         wr16(codes(kDcYDesc) + 2, 0x8ABC);
         wr8(lengths(kDcYDesc) + 1, 20);
         wr16(codes(kAcYDesc), 0x9234);
         wr8(lengths(kAcYDesc), 24);
       },
       at({{0, 1}}), [] { return std::vector<Put>{{0x8ABC, 20}, {1, 1}, {0x9234, 24}}; }, 0},
      {"DC and EOB lengths 0x90 and 0x88",
       [] {
         wr8(lengths(kDcYDesc) + 1, 0x90);
         wr8(lengths(kAcYDesc), 0x88);
       },
       at({{0, 1}}), [] { return std::vector<Put>{{dc(1).value, 0x90}, {1, 1}, {eob().value, 0x88}}; }, 0},
      {"a ZRL code 0x8421 in 20 bits",
       [] {
         wr16(codes(kAcYDesc) + 302, 0x8421);
         wr8(lengths(kAcYDesc) + 151, 20);
       },
       at({{17, 3}}), [] { return std::vector<Put>{dc(0), {sx16(0x8421), 20}, ac(2), {3, 2}, eob()}; }, 0},
      {"ZRL and AC lengths 0x85 and 0x8C",
       [] {
         wr8(lengths(kAcYDesc) + 151, 0x85);
         wr8(lengths(kAcYDesc) + 2, 0x8C);
       },
       at({{17, 3}}), [] { return std::vector<Put>{dc(0), {ac(151).value, 0x85}, {ac(2).value, 0x8C}, {3, 2}, eob()}; },
       0},
      {"zig-zag byte 0x90 at k = 5: the coefficient 0x240 bytes on",
       [] {
         wr8(kZigZag + 5, 0x90);
         wr32(kCoefs + 0x240, 7);
         wr32(kCoefs - 0x1C0, 0x55);
       },
       at({}), [] { return std::vector<Put>{dc(0), ac(ac_index(4, 3)), {7, 3}, eob()}; }, 0},
      {"a DC difference 0x80000000: category 32, clamped to 11", [] {}, at({{0, kMin}}),
       [] { return std::vector<Put>{dc(11), {0x7FFFFFFF, 11}, eob()}; }, 1},
      {"an AC coefficient 0x80000000: size 32", [] {}, at({{1, kMin}}),
       [] { return std::vector<Put>{dc(0), ac(32), {0x7FFFFFFF, 32}, eob()}; }, 0},
      {"a DC limit of -1: category 0 clamped to -1, its bits from a difference of 0",
       [] {
         wr32(kDcYDesc, 0xFFFFFFFF);
         wr8(lengths(kDcYDesc) - 1, 5);
       },
       at({}),
       [] {
         return std::vector<Put>{{rd16(codes(kDcYDesc) - 2), 5}, {0, ~u64{0}}, eob()};
       },
       1},
      {"an AC limit of -1: index 2 clamped to -1",
       [] {
         wr32(kAcYDesc, 0xFFFFFFFF);
         wr16(codes(kAcYDesc) - 2, 0x8123);
         wr8(lengths(kAcYDesc) - 1, 6);
       },
       at({{1, 3}}), [] { return std::vector<Put>{dc(0), {sx16(0x8123), 6}, {3, 2}, eob()}; }, 1},
      {"an AC limit of 2 at index 2: clamped to itself", [] { wr32(kAcYDesc, 2); }, at({{1, 3}}),
       [] { return std::vector<Put>{dc(0), ac(2), {3, 2}, eob()}; }, 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    k.tables();
    const std::vector<u8> got = run(k.q, 0, 0);
    EXPECT_EQ(rd32(kFlag), k.flag);
    EXPECT_EQ(got, written_by(k.puts()));
  }
}

TEST_F(CoderCalls, AClampedCategoryOrIndexChargesItsThreeWordsMore) {
  // The coder's own cycles on one block (DC 5: category 3; zz 1 = 3: index
  // 2) under its tables' limits, then under limits that clamp each.
  const auto charged = [this](u32 dc_limit, u32 ac_limit) {
    SetUp();
    wr32(kDcYDesc, dc_limit);
    wr32(kAcYDesc, ac_limit);
    wr32(kCoefs, 5);
    wr32(kCoefs + 4, 3);
    SetUpStream();
    return own(kCoder, 0x3E7F58, [](EeContext& c) { c.gpr[a0].lo = 0; }, writes());
  };
  const u64 plain = charged(kDcLimit, kAcIndices);
  EXPECT_EQ(charged(2, kAcIndices), plain + 3) << "the DC category clamped to 2";
  EXPECT_EQ(charged(kDcLimit, 2), plain + 3) << "the AC index at its limit";
  EXPECT_EQ(charged(2, 2), plain + 6);
  EXPECT_EQ(charged(3, 3), plain) << "category 3 at a limit of 3, index 2 below one of 3: neither clamped";
}

TEST_F(Encoder, AZigZagByteOf0x90ReadsTheQuantisationByte0x90On) {
  wr8(kZigZag + 5, 0x90);
  wr8(kQuantY + 0x90, 0xA7);
  wr8(kQuantY - 0x70, 0x3C);
  wr8(kQuantC + 0x90, 0xB8);
  wr8(kQuantC - 0x70, 0x4D);
  call(kHeader, {}, writes());
  std::vector<u8> want = header_bytes();
  want[49 + 5] = 0xA7;  // each DQT's table after its 44 + 5 bytes
  want[118 + 5] = 0xB8;
  EXPECT_EQ(written(), want);
}

TEST_F(Encoder, TheColourConversionFillsTheBlocksWithTopLeftChroma) {
  const Picture p = test_picture(640, 32);
  put_bytes(kPictureBase, p.rgb);
  // a1 counts 8 lines: Y 2 is rows 16..31; Y -1 from a base 16 rows on is
  // rows 8..23, its offset a signed product (HI -1).
  const struct {
    u32 X;
    i32 Y;
    u32 rows_in;
    u64 hi;
  } cases[] = {{5, 2, 0, 0}, {5, -1, 16, ~u64{0}}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.Y);
    wr32(kPicture, kPictureBase + kRowBytes * k.rows_in);
    const harness::Outcome o = call(kToYcc, [&k](EeContext& c) {
      c.gpr[a0].lo = k.X;
      c.gpr[a1].lo = sx(static_cast<u32>(k.Y));
    }, {{kYBlocks, kCoefs - kYBlocks}});
    EXPECT_EQ(o.ctx.hi.lo, k.hi);
    const u32 top = k.rows_in + static_cast<u32>(8 * k.Y);
    for (u32 b = 0; b < 4; ++b)
      for (u32 i = 0; i < 64; ++i) {
        const u32 x = 16 * k.X + 8 * (b & 1) + i % 8, y = top + 8 * (b >> 1) + i / 8;
        const u8* px = &p.rgb[3 * (640 * y + x)];
        EXPECT_NEAR(get_float(kYBlocks + 0x100 * b + 4 * i), 0.299 * px[0] + 0.587 * px[1] + 0.114 * px[2] - 128,
                    1e-3)
            << b << " " << i;
      }
    for (u32 i = 0; i < 64; ++i) {
      const u32 x = 16 * k.X + 2 * (i % 8), y = top + 2 * (i / 8);
      const u8* px = &p.rgb[3 * (640 * y + x)];
      EXPECT_NEAR(get_float(kCbBlock + 4 * i), -0.168736 * px[0] - 0.331264 * px[1] + 0.5 * px[2], 1e-3) << i;
      EXPECT_NEAR(get_float(kCrBlock + 4 * i), 0.5 * px[0] - 0.418688 * px[1] - 0.081312 * px[2], 1e-3) << i;
    }
  }
}

// ---- the whole picture -----------------------------------------------------------------------

constexpr u32 kStripAt = 0x1000000, kOut = kStripAt + 0x7800;


using WholePicture = PictureTest;

TEST_F(WholePicture, TheHostsDecodersReadTheEncodedPicture) {
  const Picture p = test_picture();
  const Encoded e = guest_encode(p);
  ASSERT_TRUE(e.finished);
  EXPECT_EQ(e.strays, 0u);
  EXPECT_EQ(e.open + e.strips + e.end, 0u) << "no wraps";
  EXPECT_EQ(rd32(kFlag), 0u);
  ASSERT_GT(e.file.size(), kHeaderBytes + 2);
  EXPECT_EQ(std::vector<u8>(e.file.begin(), e.file.begin() + kHeaderBytes), header_bytes());
  EXPECT_EQ(e.file[e.file.size() - 2], 0xFF);
  EXPECT_EQ(e.file.back(), 0xD9);
  ASSERT_TRUE(write_file("g.jpg", e.file));
  // djpeg: no warning (its exit code would say so), close to the picture.
  const Picture d = djpeg("g.jpg");
  ASSERT_EQ(d.width, kWidth);
  ASSERT_EQ(d.height, kHeight);
  const Difference to_original = difference(d.rgb, p.rgb);
  EXPECT_LT(to_original.mean, 8.0);
  // ffmpeg agrees with djpeg.
  ASSERT_TRUE(tool("ffmpeg -hide_banner -loglevel error -xerror -y -i " + path("g.jpg") +
                   " -f image2 -vcodec ppm -pix_fmt rgb24 " + path("f.ppm")));
  const Picture f = read_ppm(path("f.ppm"));
  ASSERT_EQ(f.width, kWidth);
  const Difference ff = difference(f.rgb, d.rgb);
  EXPECT_LT(ff.mean, 2.0);
  // The codec's own decoder, the game's way (two halves), as djpeg; room
  // after the end marker (reading the marker's last byte of a buffer of
  // exactly the file's size would wrap the ring).
  SetUp();
  const Decoded g = guest_decode(e.file, 0x400000, static_cast<u32>(e.file.size() + 16), kPictureBase);
  ASSERT_TRUE(g.finished);
  EXPECT_EQ(g.strays, 0u);
  EXPECT_EQ(g.open + g.first + g.second, 0u);
  EXPECT_EQ(g.end, 0u) << "the end marker follows the scan";
  const Difference own = difference(g.picture.rgb, d.rgb);
  EXPECT_LE(own.largest, 4);
  EXPECT_LT(own.mean, 1.0);
}

TEST_F(WholePicture, ATooSmallBufferWrapsAndSaysSo) {
  const Picture p = test_picture();
  // The size the caller passes: 0x300 bytes: the header fits, the first strip does not.
  BulkRun bulk(work_writes() + stream_writes() + Spans{{kOut, 0x300}});
  ASSERT_TRUE(bulk_call(kOpenEncoder, [](EeContext& c) {
    c.gpr[a0].lo = kStripAt;
    c.gpr[a1].lo = kOut;
    c.gpr[a2].lo = 0x300;
  }));
  EXPECT_EQ(ps2::live_context.gpr[v0].lo, 0u);
  std::memcpy(ram(kStripAt), p.rgb.data(), 16 * kRowBytes);
  ASSERT_TRUE(bulk_call(kStrip, {}));
  const u32 wraps = static_cast<u32>(ps2::live_context.gpr[v0].lo);
  EXPECT_GT(wraps, 0u);
  ASSERT_TRUE(bulk_call(kSizeOf, {}));
  EXPECT_EQ(ps2::live_context.gpr[v0].lo, wraps * 0x300 + (stream().current - kOut));
  EXPECT_EQ(bulk.strays(), 0u);
}

}  // namespace
