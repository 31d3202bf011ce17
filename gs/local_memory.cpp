/*
 * Builds, at compile time, the tables that turn a pixel's position in its page into an offset, and
 * holds the memory they address. Each fill function combines a block order with a column order for
 * one page shape, and build_tables lays the results end to end in one array. The address functions
 * in the header index that array, and pack_swizzle_tables hands out a copy of the same data.
 */
#include "gs/local_memory.h"

#include <bit>

namespace ps2::gs {

static_assert(std::endian::native == std::endian::little, "local memory is accessed as host words");

namespace {

// The console's block arrangement inside a page (block number at each block
// position, rows top to bottom) and word arrangement inside a 64-byte column.
constexpr u8 blockTable32[4][8] = {
    {0, 1, 4, 5, 16, 17, 20, 21},
    {2, 3, 6, 7, 18, 19, 22, 23},
    {8, 9, 12, 13, 24, 25, 28, 29},
    {10, 11, 14, 15, 26, 27, 30, 31},
};
constexpr u8 blockTableZ32[4][8] = {
    {24, 25, 28, 29, 8, 9, 12, 13},
    {26, 27, 30, 31, 10, 11, 14, 15},
    {16, 17, 20, 21, 0, 1, 4, 5},
    {18, 19, 22, 23, 2, 3, 6, 7},
};
constexpr u8 blockTable16[8][4] = {
    {0, 2, 8, 10},    {1, 3, 9, 11},    {4, 6, 12, 14},   {5, 7, 13, 15},
    {16, 18, 24, 26}, {17, 19, 25, 27}, {20, 22, 28, 30}, {21, 23, 29, 31},
};
constexpr u8 blockTable16S[8][4] = {
    {0, 2, 16, 18},  {1, 3, 17, 19},  {8, 10, 24, 26}, {9, 11, 25, 27},
    {4, 6, 20, 22},  {5, 7, 21, 23},  {12, 14, 28, 30}, {13, 15, 29, 31},
};
constexpr u8 blockTableZ16[8][4] = {
    {24, 26, 16, 18}, {25, 27, 17, 19}, {28, 30, 20, 22}, {29, 31, 21, 23},
    {8, 10, 0, 2},    {9, 11, 1, 3},    {12, 14, 4, 6},   {13, 15, 5, 7},
};
constexpr u8 blockTableZ16S[8][4] = {
    {24, 26, 8, 10},  {25, 27, 9, 11},  {16, 18, 0, 2},  {17, 19, 1, 3},
    {28, 30, 12, 14}, {29, 31, 13, 15}, {20, 22, 4, 6},  {21, 23, 5, 7},
};
constexpr u8 columnTable32[2][8] = {
    {0, 1, 4, 5, 8, 9, 12, 13},
    {2, 3, 6, 7, 10, 11, 14, 15},
};
constexpr u8 columnTable16[2][16] = {
    {0, 2, 8, 10, 16, 18, 24, 26, 1, 3, 9, 11, 17, 19, 25, 27},
    {4, 6, 12, 14, 20, 22, 28, 30, 5, 7, 13, 15, 21, 23, 29, 31},
};
constexpr u8 columnTable8A[2][8] = {
    {0, 1, 4, 5, 8, 9, 12, 13},
    {2, 3, 6, 7, 10, 11, 14, 15},
};
constexpr u8 columnTable8B[2][8] = {
    {8, 9, 12, 13, 0, 1, 4, 5},
    {10, 11, 14, 15, 2, 3, 6, 7},
};

using Packed = std::array<u32, kSwizzleWords>;

// Each entry adds 256 bytes per block, 64 per two-row column and 4 per word. With blockTable32, x
// = 9 and y = 3 give block 1 (256), column 1 (64) and word 3 (12), so 332.
constexpr void fill32(Packed& t, u32 off, const u8 (&block)[4][8]) {
  for (u32 y = 0; y < 32; ++y)
    for (u32 x = 0; x < 64; ++x)
      t[off + y * 64 + x] =
          block[y / 8][x / 8] * 256u + ((y / 2) % 4) * 64u + columnTable32[y % 2][x % 8] * 4u;
}

constexpr void fill16(Packed& t, u32 off, const u8 (&block)[8][4]) {
  for (u32 y = 0; y < 64; ++y)
    for (u32 x = 0; x < 64; ++x)
      t[off + y * 64 + x] =
          block[y / 8][x / 16] * 256u + ((y / 2) % 4) * 64u + columnTable16[y % 2][x % 16] * 2u;
}

// Rows whose y bits 1 and 2 differ use the second column arrangement.
constexpr const u8 (&column8(u32 y))[2][8] {
  // In every group of eight rows, rows 2 to 5 take table B and rows 0, 1, 6 and 7 take table A.
  return (((y >> 1) ^ (y >> 2)) & 1) ? columnTable8B : columnTable8A;
}

// The column table picks a word, bit 3 of x the halfword in it and bit 1 of y the byte in that.
// For x = 9 and y = 2, table B gives word 9 (36), then 2 and 1 are added, so 39.
constexpr void fill8(Packed& t, u32 off) {
  for (u32 y = 0; y < 64; ++y)
    for (u32 x = 0; x < 128; ++x)
      t[off + y * 128 + x] = blockTable32[y / 16][x / 16] * 256u + ((y / 4) % 4) * 64u +
                             column8(y)[y % 2][x % 8] * 4u + ((x / 8) % 2) * 2u + ((y / 2) % 2);
}

// Entries are nibble offsets.
constexpr void fill4(Packed& t, u32 off) {
  // The scales are twice those of fill8 because a 256-byte block holds 512 nibbles; x / 8 picks
  // one of four bytes in the word and bit 1 of y the nibble.
  for (u32 y = 0; y < 128; ++y)
    for (u32 x = 0; x < 128; ++x)
      t[off + y * 128 + x] = blockTable16[y / 16][x / 32] * 512u + ((y / 4) % 4) * 128u +
                             column8(y)[y % 2][x % 8] * 8u + ((x / 8) % 4) * 2u + ((y / 2) % 2);
}

// The tables take 2048 entries twice, 4096 four times, then 8192 and 16384, which add up to
// exactly 45056; a changed page shape must move the offsets after it.
constexpr Packed build_tables() {
  Packed t{};
  fill32(t, T_OFF32, blockTable32);
  fill32(t, T_OFFZ32, blockTableZ32);
  fill16(t, T_OFF16, blockTable16);
  fill16(t, T_OFF16S, blockTable16S);
  fill16(t, T_OFFZ16, blockTableZ16);
  fill16(t, T_OFFZ16S, blockTableZ16S);
  fill8(t, T_OFF8);
  fill4(t, T_OFF4);
  return t;
}

}  // namespace

namespace detail {
// The extern declaration in the header gives this constant external linkage; without it the array
// would be local to this source.
alignas(64) constexpr std::array<u32, kSwizzleWords> swizzle = build_tables();
}  // namespace detail

alignas(64) u8 LocalMemory[kLocalMemorySize];

void pack_swizzle_tables(std::vector<u32>& out) { out.assign(detail::swizzle.begin(), detail::swizzle.end()); }

}  // namespace ps2::gs
