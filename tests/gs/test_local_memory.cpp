#include "gs/local_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "gs/regs.h"

namespace {

using namespace ps2::gs;

std::vector<u32> packed() {
  std::vector<u32> t{1, 2, 3};  // previous contents are discarded
  pack_swizzle_tables(t);
  return t;
}

u32 mem32(u32 addr) {
  u32 v;
  std::memcpy(&v, local_memory() + addr, 4);
  return v;
}

// ---- swizzle tables ----

struct TableCase {
  const char* name;
  u32 offset;
  u32 width;
  u32 height;
  u32 unit;  // bytes (or nibbles) per pixel
};

const TableCase kTables[] = {
    {"CT32", T_OFF32, 64, 32, 4},  {"Z32", T_OFFZ32, 64, 32, 4},   {"CT16", T_OFF16, 64, 64, 2},
    {"CT16S", T_OFF16S, 64, 64, 2}, {"Z16", T_OFFZ16, 64, 64, 2},  {"Z16S", T_OFFZ16S, 64, 64, 2},
    {"T8", T_OFF8, 128, 64, 1},    {"T4", T_OFF4, 128, 128, 1},
};

TEST(SwizzleTables, PackedLayoutCoversAllWords) {
  const auto t = packed();
  ASSERT_EQ(t.size(), 45056u);
  u32 end = 0;
  for (const auto& c : kTables) {
    EXPECT_EQ(c.offset, end) << c.name;
    end += c.width * c.height;
  }
  EXPECT_EQ(end, 45056u);
}

// A typo in a source table shows as a duplicate or a gap.
TEST(SwizzleTables, EachTableIsAPermutationOfItsPage) {
  const auto t = packed();
  for (const auto& c : kTables) {
    SCOPED_TRACE(c.name);
    const u32 n = c.width * c.height;
    std::vector<bool> seen(n, false);
    for (u32 i = 0; i < n; ++i) {
      const u32 e = t[c.offset + i];
      ASSERT_EQ(e % c.unit, 0u) << "entry " << i;
      const u32 slot = e / c.unit;
      ASSERT_LT(slot, n) << "entry " << i;
      ASSERT_FALSE(seen[slot]) << "entry " << i << " repeats " << e;
      seen[slot] = true;
    }
  }
}

struct Anchor {
  const char* table;
  u32 offset;
  u32 width;
  u32 x, y;
  u32 entry;
};

// Worked out by hand from the block and column arrangements.
const Anchor kAnchors[] = {
    {"CT32", T_OFF32, 64, 0, 0, 0},
    {"CT32", T_OFF32, 64, 1, 0, 4},
    {"CT32", T_OFF32, 64, 0, 1, 8},
    {"CT32", T_OFF32, 64, 8, 0, 256},
    {"CT32", T_OFF32, 64, 2, 2, 64 + 16},
    {"Z32", T_OFFZ32, 64, 0, 0, 24 * 256},
    {"Z32", T_OFFZ32, 64, 63, 31, 7 * 256 + 3 * 64 + 15 * 4},
    {"CT16", T_OFF16, 64, 1, 0, 4},
    {"CT16", T_OFF16, 64, 8, 0, 2},
    {"CT16S", T_OFF16S, 64, 16, 0, 2 * 256},
    {"CT16S", T_OFF16S, 64, 32, 8, 17 * 256},
    {"Z16S", T_OFFZ16S, 64, 0, 0, 24 * 256},
    {"T8", T_OFF8, 128, 0, 1, 8},
    {"T8", T_OFF8, 128, 8, 0, 2},
    {"T8", T_OFF8, 128, 16, 0, 256},
    {"T8", T_OFF8, 128, 0, 2, 33},   // y bits 1, 2 differ: second column arrangement
    {"T8", T_OFF8, 128, 4, 2, 1},
    {"T8", T_OFF8, 128, 0, 4, 96},   // differ again
    {"T8", T_OFF8, 128, 0, 6, 65},   // equal: first arrangement
    {"T4", T_OFF4, 128, 1, 0, 8},
    {"T4", T_OFF4, 128, 8, 0, 2},
    {"T4", T_OFF4, 128, 32, 0, 1024},
    {"T4", T_OFF4, 128, 0, 16, 512},
    {"T4", T_OFF4, 128, 0, 2, 65},
    {"T4", T_OFF4, 128, 4, 2, 1},
};

TEST(SwizzleTables, HandAnchors) {
  const auto t = packed();
  for (const auto& a : kAnchors) {
    EXPECT_EQ(t[a.offset + a.y * a.width + a.x], a.entry) << a.table << " (" << a.x << "," << a.y << ")";
  }
}

// ---- pixel access ----

class PixelAccess : public ::testing::Test {
 protected:
  void SetUp() override { std::memset(local_memory(), 0, kLocalMemorySize); }
};

struct PsmCase {
  u32 psm;
  u32 mask;  // the bits a read gives back
};

const PsmCase kPsms[] = {
    {PSMCT32, 0xFFFFFFFF}, {PSMCT24, 0xFFFFFF}, {PSMCT16, 0xFFFF}, {PSMCT16S, 0xFFFF},
    {PSMT8, 0xFF},         {PSMT4, 0xF},        {PSMT8H, 0xFF},    {PSMT4HL, 0xF},
    {PSMT4HH, 0xF},        {PSMZ32, 0xFFFFFFFF}, {PSMZ24, 0xFFFFFF}, {PSMZ16, 0xFFFF},
    {PSMZ16S, 0xFFFF},     {0x07, 0xFFFFFFFF},  // unknown code
};

u32 pattern(u32 x, u32 y) { return (x * 0x9E3779B1u) ^ (y * 0x85EBCA77u) ^ 0x5A5A5A5Au; }

// Every pixel of a 2 × 2 page area keeps its own value, so no two pixels
// share bits, within a page or across pages.
TEST_F(PixelAccess, RoundTripOverSeveralPages) {
  for (const auto& c : kPsms) {
    SCOPED_TRACE(c.psm);
    std::memset(local_memory(), 0, kLocalMemorySize);
    const u32 bp = 96, bw = 4;  // 256 pixels across: 4 pages of 32/16-bit, 2 of T8/T4
    for (u32 y = 0; y < 256; ++y)
      for (u32 x = 0; x < 256; ++x) write_pixel(c.psm, bp, bw, x, y, pattern(x, y));
    for (u32 y = 0; y < 256; ++y)
      for (u32 x = 0; x < 256; ++x)
        ASSERT_EQ(read_pixel(c.psm, bp, bw, x, y), pattern(x, y) & c.mask) << x << "," << y;
  }
}

TEST_F(PixelAccess, UnknownCodeActsAsCt32) {
  write_pixel(0x3F, 0, 1, 9, 3, 0xCAFEF00D);
  EXPECT_EQ(read_pixel(PSMCT32, 0, 1, 9, 3), 0xCAFEF00Du);
  write_pixel(PSMCT32, 0, 1, 10, 3, 0x01020304);
  EXPECT_EQ(read_pixel(0x25, 0, 1, 10, 3), 0x01020304u);
}

TEST_F(PixelAccess, Ct32AnchorsInMemory) {
  write_pixel(PSMCT32, 0, 1, 0, 0, 0x11111111);
  write_pixel(PSMCT32, 0, 1, 1, 0, 0x22222222);
  write_pixel(PSMCT32, 0, 1, 0, 1, 0x33333333);
  write_pixel(PSMCT32, 0, 1, 8, 0, 0x44444444);
  EXPECT_EQ(mem32(0), 0x11111111u);
  EXPECT_EQ(mem32(4), 0x22222222u);
  EXPECT_EQ(mem32(8), 0x33333333u);
  EXPECT_EQ(mem32(256), 0x44444444u);
  // bp counts 256-byte blocks; x = 64 with bw 2 is the second page
  write_pixel(PSMCT32, 2, 2, 64, 0, 0x55555555);
  EXPECT_EQ(mem32(512 + 8192), 0x55555555u);
}

struct SharedWordCase {
  u32 psm;
  u32 value;
  u32 expect;  // the CT32 word after writing into 0x12345678
};

const SharedWordCase kSharedWord[] = {
    {PSMCT24, 0xFFAABBCC, 0x12AABBCC}, {PSMZ24, 0xFFAABBCC, 0x12AABBCC},
    {PSMT8H, 0xFFFFFFAB, 0xAB345678},  {PSMT4HL, 0xFFFFFFFC, 0x1C345678},
    {PSMT4HH, 0xFFFFFFFD, 0xD2345678},
};

TEST_F(PixelAccess, FormatsInsideCt32WordsKeepTheOtherBits) {
  for (const auto& c : kSharedWord) {
    SCOPED_TRACE(c.psm);
    const u32 table_psm = c.psm == PSMZ24 ? PSMZ32 : PSMCT32;
    write_pixel(table_psm, 0, 1, 5, 7, 0x12345678);
    write_pixel(c.psm, 0, 1, 5, 7, c.value);
    EXPECT_EQ(read_pixel(table_psm, 0, 1, 5, 7), c.expect);
  }
}

TEST_F(PixelAccess, T4NibblesShareAByte) {
  write_pixel(PSMT4, 0, 1, 0, 0, 0xF5);  // nibble 0: low
  write_pixel(PSMT4, 0, 1, 4, 2, 0xFA);  // nibble 1: high
  EXPECT_EQ(local_memory()[0], 0xA5);
  write_pixel(PSMT4, 0, 1, 0, 0, 0x3);
  EXPECT_EQ(local_memory()[0], 0xA3);
  write_pixel(PSMT4, 0, 1, 4, 2, 0x0);
  EXPECT_EQ(local_memory()[0], 0x03);
  EXPECT_EQ(read_pixel(PSMT4, 0, 1, 0, 0), 3u);
  EXPECT_EQ(read_pixel(PSMT4, 0, 1, 4, 2), 0u);
  // nibble 65 is the high half of byte 32
  write_pixel(PSMT4, 0, 1, 0, 2, 0xC);
  EXPECT_EQ(local_memory()[32], 0xC0);
  // T8 (4, 2) is byte 1
  write_pixel(PSMT8, 0, 1, 4, 2, 0x1EE);
  EXPECT_EQ(local_memory()[1], 0xEE);
}

struct WidthCase {
  u32 psm;
  u32 x, y;
  u32 bw_a, bw_b;
  bool same;
};

// bw counts pages per row for 32/16-bit formats and twice that for T8/T4;
// a count of 0 is taken as 1.
const WidthCase kWidths[] = {
    {PSMCT32, 70, 40, 0, 1, true},   {PSMCT32, 70, 40, 1, 2, false},
    {PSMCT16, 70, 70, 0, 1, true},   {PSMCT16S, 70, 70, 0, 1, true},
    {PSMZ32, 70, 40, 0, 1, true},    {PSMZ16, 70, 70, 0, 1, true},
    {PSMT8, 130, 70, 0, 1, true},    {PSMT8, 130, 70, 1, 2, true},
    {PSMT8, 130, 70, 2, 4, false},   {PSMT4, 130, 130, 0, 1, true},
    {PSMT4, 130, 130, 1, 2, true},   {PSMT4, 130, 130, 3, 4, false},
};

TEST_F(PixelAccess, BufferWidthZeroAndHalfWidths) {
  for (const auto& c : kWidths) {
    SCOPED_TRACE(::testing::Message() << "psm " << c.psm << " bw " << c.bw_a << "/" << c.bw_b);
    std::memset(local_memory(), 0, kLocalMemorySize);
    write_pixel(c.psm, 0, c.bw_a, c.x, c.y, 0xFFFFFFFF);
    EXPECT_EQ(read_pixel(c.psm, 0, c.bw_b, c.x, c.y) != 0, c.same);
  }
}

TEST_F(PixelAccess, BaseNearTheTopWrapsToZero) {
  // Last block of memory; (8, 0) lies in the block after it.
  write_pixel(PSMCT32, 0x3FFF, 1, 8, 0, 0x77665544);
  EXPECT_EQ(mem32(0), 0x77665544u);
  EXPECT_EQ(read_pixel(PSMCT32, 0x3FFF, 1, 8, 0), 0x77665544u);
  // T4 (0, 16) is nibble 512 of the page: byte 256
  write_pixel(PSMT4, 0x3FFF, 1, 0, 16, 0x9);
  EXPECT_EQ(local_memory()[0], 0x49);
  // A page index past the end wraps too.
  write_pixel(PSMT8, 0, 1, 0, 64 * 512, 0xAB);
  EXPECT_EQ(local_memory()[0], 0xAB);
}

TEST_F(PixelAccess, AnyArgumentsStayInsideMemory) {
  const u32 big[] = {0u, 1u, 2047u, 0x12345u, 0x7FFFFFFFu, 0xFFFFFFFFu};
  for (const auto& c : kPsms)
    for (u32 bp : big)
      for (u32 v : big) {
        write_pixel(c.psm, bp, v, v, bp, 0x5A5A5A5A);
        EXPECT_EQ(read_pixel(c.psm, bp, v, v, bp), 0x5A5A5A5Au & c.mask);
      }
}

// The rasteriser addresses through a per-buffer layout; it must agree with
// the per-pixel rule for every code and any argument.
TEST(PixelLayout, LayoutAddressesMatchTheDirectRule) {
  std::mt19937 rng(7);
  for (u32 psm = 0; psm < 64; ++psm) {
    SCOPED_TRACE(psm);
    for (int i = 0; i < 2000; ++i) {
      const bool small = i % 2 == 0;
      const u32 bp = small ? rng() % 0x4000 : rng();
      const u32 bw = small ? rng() % 64 : rng();
      const u32 x = small ? rng() % 2048 : rng();
      const u32 y = small ? rng() % 2048 : rng();
      ASSERT_EQ(detail::address(detail::layout_of(psm, bp, bw), x, y), detail::locate(psm, bp, bw, x, y))
          << bp << " " << bw << " " << x << " " << y;
    }
  }
}

}  // namespace
