/*
 * Checks the colour conversion of one macroblock to RGB32 or RGB16, including alpha, packing,
 * chroma upsampling and pixel order. A macroblock is 384 bytes here: 256 of luma in raster order,
 * then 64 of Cb and 64 of Cr. The tests build such a block, run it through convert() with explicit
 * thresholds, and compare the bytes with worked numbers, with the scalar reference(), or with the
 * output of the SSE2 form. The FIFO test instead takes its thresholds from the shared decoder
 * state, which it resets first. The last test switches the selected path and puts the initial one
 * back when it finishes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "ipu/ipu.h"
#include "ipu/ipu_csc.h"
#include "ipu/ipu_decode.h"
#include "ipu/ipu_state.h"

using namespace ps2::ipu;

namespace {

std::array<u8, 384> flat(u8 y, u8 cb, u8 cr) {
  std::array<u8, 384> mb{};
  std::memset(mb.data(), y, 256);
  std::memset(mb.data() + 256, cb, 64);
  std::memset(mb.data() + 320, cr, 64);
  return mb;
}

// The buffer is sized by the format, 512 bytes when ofm is set and 1024 otherwise, so comparing
// two results with == covers a whole macroblock.
std::vector<u8> convert(const std::array<u8, 384>& mb, bool ofm, u32 th0, u32 th1) {
  std::vector<u8> out(ofm ? kRgb16MacroblockBytes : kRgb32MacroblockBytes);
  convert_macroblock(mb.data(), ofm, th0, th1, out.data());
  return out;
}

struct ColourCase {
  u8 y, cb, cr;
  u8 r, g, b;
};

// The rows reach both limits as well as the middle. For (128, 128, 255) the luma term is 149 * 112
// = 16688, so green is (16688 - 104 * 127 + 64) >> 7 = 27, while red comes to 333 and is held at
// 255.
TEST(IpuCsc, FormulaAndLimits) {
  const ColourCase cases[] = {
      {16, 128, 128, 0, 0, 0},       {235, 128, 128, 255, 255, 255},  // 32695 >> 7
      {17, 128, 128, 1, 1, 1},       {128, 128, 255, 255, 27, 130},
      {16, 0, 0, 0, 154, 0},         {100, 200, 50, 0, 133, 243},
      {60, 100, 140, 70, 52, 0},     {255, 255, 255, 255, 125, 255},
      {255, 0, 255, 255, 225, 20},
  };
  for (const ColourCase& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.y) << "," << int(c.cb) << "," << int(c.cr));
    const auto out = convert(flat(c.y, c.cb, c.cr), false, 0, 0);
    for (int p = 0; p < 256; ++p) {
      ASSERT_EQ(out[p * 4 + 0], c.r) << p;
      ASSERT_EQ(out[p * 4 + 1], c.g) << p;
      ASSERT_EQ(out[p * 4 + 2], c.b) << p;
      // With both thresholds 0 no component can be below either of them, so alpha is 0x80 even for
      // black.
      ASSERT_EQ(out[p * 4 + 3], 0x80) << p;
    }
  }
}

// Luma is raised to 16 before the formula, so 0 to 16 must give identical pixels. The check with
// 17 shows that the chosen chroma leaves room for a luma step to be seen.
TEST(IpuCsc, LowLumaActsAsSixteen) {
  const auto ref = convert(flat(16, 90, 170), false, 0, 0);
  for (int y = 0; y <= 16; ++y) EXPECT_EQ(convert(flat(static_cast<u8>(y), 90, 170), false, 0, 0), ref) << y;
  EXPECT_NE(convert(flat(17, 90, 170), false, 0, 0), ref);
}

struct AlphaCase {
  const char* name;
  u32 th0, th1;
  u8 alpha32;
  bool a16;
};

// Alpha is 0 when all three components are below th0, otherwise 0x40 when all are below th1,
// otherwise 0x80. Both comparisons are strict: with th0 = 70 and th1 = 71 the 70 fails the first
// and passes the second, giving 0x40. RGB16 keeps one alpha bit, set only for 0x80.
TEST(IpuCsc, AlphaThresholds) {
  // Pixel (70, 52, 0): its largest component 70 decides.
  const AlphaCase cases[] = {
      {"reset thresholds", 0, 0, 0x80, true},
      {"th0 above 255", 256, 0, 0x00, false},
      {"th0 above 255, th1 high", 511, 511, 0x00, false},
      {"below th0", 71, 0, 0x00, false},
      {"equal th0, below th1", 70, 71, 0x40, false},
      {"equal th1", 70, 70, 0x80, true},
      {"below th1 only", 0, 200, 0x40, false},
      {"th1 below th0", 60, 40, 0x80, true},
  };
  // Gives (70, 52, 0): red is (149 * 44 + 204 * 12 + 64) >> 7 = 70, and blue is negative before
  // the limit.
  const auto mb = flat(60, 100, 140);
  for (const AlphaCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto o32 = convert(mb, false, c.th0, c.th1);
    const auto o16 = convert(mb, true, c.th0, c.th1);
    for (int p = 0; p < 256; ++p) {
      ASSERT_EQ(o32[p * 4 + 3], c.alpha32) << p;
      const u16 w = static_cast<u16>(o16[p * 2] | (o16[p * 2 + 1] << 8));
      ASSERT_EQ((w >> 15) != 0, c.a16) << p;
    }
  }
}

TEST(IpuCsc, Rgb16Packing) {
  // (255, 27, 130): 31 | 3 << 5 | 16 << 10.
  const auto o = convert(flat(128, 128, 255), true, 0, 0);
  ASSERT_EQ(o.size(), 512u);
  for (int p = 0; p < 256; ++p) {
    // The word is stored low byte first: 0x407F plus the alpha bit is 0xC07F, so the bytes are
    // 0x7F and 0xC0.
    ASSERT_EQ(o[p * 2], (31 | 3 << 5 | 16 << 10) & 0xFF);
    ASSERT_EQ(o[p * 2 + 1], (31 | 3 << 5 | 16 << 10 | 1 << 15) >> 8);
  }
  // A th1 of 256 is above any component, so alpha drops to 0x40 and bit 15 must be clear.
  const auto t = convert(flat(128, 128, 255), true, 0, 256);
  EXPECT_EQ(t[1], (31 | 3 << 5 | 16 << 10) >> 8);
}

TEST(IpuCsc, ChromaCoversTwoByTwo) {
  auto mb = flat(128, 128, 128);
  mb[256 + 3 * 8 + 5] = 200;  // Cb at chroma row 3, column 5
  mb[320 + 3 * 8 + 5] = 40;
  const auto out = convert(mb, false, 0, 0);
  const auto plain = convert(flat(128, 128, 128), false, 0, 0);
  for (int r = 0; r < 16; ++r)
    for (int c = 0; c < 16; ++c) {
      // Chroma sample (3, 5) belongs to luma rows 6 and 7 and columns 10 and 11. The neighbours
      // must stay exactly as in the plain block, which rules out interpolation between chroma
      // samples.
      const bool covered = (r == 6 || r == 7) && (c == 10 || c == 11);
      const bool differs = std::memcmp(&out[(r * 16 + c) * 4], &plain[(r * 16 + c) * 4], 4) != 0;
      EXPECT_EQ(differs, covered) << r << "," << c;
    }
}

TEST(IpuCsc, RasterOrderFollowsLuma) {
  std::array<u8, 384> mb = flat(0, 128, 128);
  // A luma step adds 149/128, more than 1, so the 200 values in the ramp give 200 different greys
  // and a swapped row or column would show. The ramp starts again at index 200.
  for (int i = 0; i < 256; ++i) mb[i] = static_cast<u8>(16 + (i % 200));
  const auto out = convert(mb, false, 0, 0);
  for (int i = 0; i < 256; ++i) {
    const u8 v = static_cast<u8>(std::min(255, (149 * (i % 200) + 64) >> 7));
    ASSERT_EQ(out[i * 4], v) << i;
    ASSERT_EQ(out[i * 4 + 1], v) << i;
    ASSERT_EQ(out[i * 4 + 2], v) << i;
  }
}

TEST(IpuCsc, AppendsToOutputFifoWithStateThresholds) {
  reset();
  State& s = state();
  s.out_fifo.assign(16, 0xEE);
  s.th0 = 0;
  // With th1 at 300 the alpha is 0x40, whereas thresholds of 0 would give 0x80, so the comparison
  // below also proves that the state's thresholds are used.
  s.th1 = 300;
  const auto mb = flat(60, 100, 140);
  convert_colour(mb.data(), false);
  ASSERT_EQ(s.out_fifo.size(), 16 + 1024u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(s.out_fifo[i], 0xEE);
  EXPECT_EQ(std::vector<u8>(s.out_fifo.begin() + 16, s.out_fifo.end()), convert(mb, false, 0, 300));
  convert_colour(mb.data(), true);
  ASSERT_EQ(s.out_fifo.size(), 16 + 1024u + 512u);
  // The second macroblock starts at 16 + 1024 = 1040, straight after the first, whatever its
  // format.
  EXPECT_EQ(std::vector<u8>(s.out_fifo.begin() + 1040, s.out_fifo.end()), convert(mb, true, 0, 300));
}

}  // namespace

namespace {

// Pixel by pixel, straight from the formula.
std::vector<u8> reference(const std::array<u8, 384>& mb, bool ofm, u32 th0, u32 th1) {
  std::vector<u8> out;
  for (int r = 0; r < 16; ++r)
    for (int c = 0; c < 16; ++c) {
      const int y = std::max<int>(mb[r * 16 + c], 16);
      const int cb = mb[256 + (r / 2) * 8 + c / 2];
      const int cr = mb[320 + (r / 2) * 8 + c / 2];
      auto lim = [](int v) { return std::min(255, std::max(0, v)); };
      const int R = lim((149 * (y - 16) + 204 * (cr - 128) + 64) >> 7);
      const int G = lim((149 * (y - 16) - 50 * (cb - 128) - 104 * (cr - 128) + 64) >> 7);
      const int B = lim((149 * (y - 16) + 258 * (cb - 128) + 64) >> 7);
      // The components are already limited to 0..255, so the casts to u32 do not change them.
      const bool all0 = u32(R) < th0 && u32(G) < th0 && u32(B) < th0;
      const bool all1 = u32(R) < th1 && u32(G) < th1 && u32(B) < th1;
      const u8 a = all0 ? 0 : (all1 ? 0x40 : 0x80);
      if (!ofm) {
        out.insert(out.end(), {u8(R), u8(G), u8(B), a});
      } else {
        const u16 w = u16((R >> 3) | (G >> 3) << 5 | (B >> 3) << 10 | (a == 0x80 ? 0x8000 : 0));
        out.insert(out.end(), {u8(w), u8(w >> 8)});
      }
    }
  return out;
}

TEST(IpuCsc, RandomMacroblocksMatchFormula) {
  u32 seed = 77;
  auto next = [&] {
    // A linear congruential step modulo 2^32. Its low bits repeat after short periods, so they are
    // shifted out before use.
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  // The pairs include th1 below th0 and values on both sides of 255 and 256, where a comparison
  // narrowed to eight bits would go wrong.
  const u32 thresholds[][2] = {{0, 0}, {0, 511}, {511, 0}, {100, 180}, {180, 100}, {256, 257}, {255, 256}, {1, 2}};
  for (int n = 0; n < 200; ++n) {
    std::array<u8, 384> mb;
    for (u8& v : mb) v = static_cast<u8>(next());
    const u32* th = thresholds[n % 8];
    for (const bool ofm : {false, true})
      ASSERT_EQ(convert(mb, ofm, th[0], th[1]), reference(mb, ofm, th[0], th[1])) << n << " ofm " << ofm;
  }
}

}  // namespace

namespace {

// Every form the host can run against the SSE2 form: random macroblocks,
// the ends of each component's range, and thresholds at, between and past
// the component values, in both output formats.
TEST(IpuCsc, EveryFormConvertsAsSse2) {
  // Remembered before any switch, because the loop leaves another path selected and later tests
  // expect this one.
  const IdctPath widest = idct_path();
  std::vector<std::array<u8, 384>> blocks;
  blocks.push_back(flat(0, 0, 0));
  blocks.push_back(flat(255, 255, 255));
  blocks.push_back(flat(16, 128, 128));
  blocks.push_back(flat(235, 0, 255));
  blocks.push_back(flat(255, 255, 0));
  u32 seed = 31337;
  for (int n = 0; n < 300; ++n) {
    std::array<u8, 384> mb;
    for (u8& v : mb) {
      seed = seed * 1664525u + 1013904223u;
      v = static_cast<u8>(seed >> 24);
    }
    // Every third block gets extreme bytes at every seventh position, 0 at even indices and 255 at
    // odd ones, so limits are hit next to ordinary values.
    if (n % 3 == 0)
      for (int i = 0; i < 384; i += 7) mb[i] = i % 2 ? 255 : 0;
    blocks.push_back(mb);
  }
  const u32 thresholds[][2] = {{0, 0}, {1, 255}, {128, 64}, {64, 200}, {255, 256}, {256, 300}, {511, 511}};
  for (IdctPath p : {IdctPath::Sse2, IdctPath::Avx2, IdctPath::Avx512}) {
    // A false return means that the host cannot run this form, and it is skipped.
    if (!idct_select_path(p)) continue;
    SCOPED_TRACE(static_cast<int>(p));
    for (std::size_t i = 0; i < blocks.size(); ++i)
      for (const auto& th : thresholds)
        for (const bool ofm : {false, true}) {
          ASSERT_TRUE(idct_select_path(IdctPath::Sse2));
          const auto want = convert(blocks[i], ofm, th[0], th[1]);
          ASSERT_TRUE(idct_select_path(p));
          ASSERT_EQ(convert(blocks[i], ofm, th[0], th[1]), want)
              << "block " << i << " th " << th[0] << "/" << th[1] << (ofm ? " rgb16" : " rgb32");
        }
  }
  ASSERT_TRUE(idct_select_path(widest));
}

}  // namespace
