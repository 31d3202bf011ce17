/*
 * Turns short lists of prefix codes into lookup tables, where the next bits of the stream serve as
 * an index and yield a code's length and value without a bit-by-bit search. The source rows pass
 * through vlc_codes and dct_codes to the two table builders, which fill every index that begins
 * with a given code. build_all gathers the results in one heap object and publishes its pointer
 * last; tables() hands that object out and triggers the build when the pointer is still null. The
 * scans, quantiser constants and default matrix are plain constants and need no build.
 */
#include "ipu/ipu_tables.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <atomic>
#include <mutex>

namespace ps2::ipu {

namespace {

// macroblock_address_increment: 1-33, 34 stuffing, 35 escape.
constexpr VlcCode kMbAddressIncrement[] = {
    {0x1, 1, 1},    {0x3, 3, 2},    {0x2, 3, 3},    {0x3, 4, 4},    {0x2, 4, 5},
    {0x3, 5, 6},    {0x2, 5, 7},    {0x7, 7, 8},    {0x6, 7, 9},    {0xB, 8, 10},
    {0xA, 8, 11},   {0x9, 8, 12},   {0x8, 8, 13},   {0x7, 8, 14},   {0x6, 8, 15},
    {0x17, 10, 16}, {0x16, 10, 17}, {0x15, 10, 18}, {0x14, 10, 19}, {0x13, 10, 20},
    {0x12, 10, 21}, {0x23, 11, 22}, {0x22, 11, 23}, {0x21, 11, 24}, {0x20, 11, 25},
    {0x1F, 11, 26}, {0x1E, 11, 27}, {0x1D, 11, 28}, {0x1C, 11, 29}, {0x1B, 11, 30},
    {0x1A, 11, 31}, {0x19, 11, 32}, {0x18, 11, 33}, {0x0F, 11, 34}, {0x08, 11, 35},
};

// The values are kMb flags: 0x01 is kMbIntra, and 0x11 adds kMbQuant. Code 00 is left unassigned,
// so its entry keeps length 0.
constexpr VlcCode kMbTypeI[] = {
    {0x1, 1, 0x01},
    {0x1, 2, 0x11},
};

// The flags are ORed together: 0x0A is forward motion with a pattern, and 0x1A is the same with
// kMbQuant.
constexpr VlcCode kMbTypeP[] = {
    {0x1, 1, 0x0A}, {0x1, 2, 0x02}, {0x1, 3, 0x08}, {0x3, 5, 0x01},
    {0x2, 5, 0x1A}, {0x1, 5, 0x12}, {0x1, 6, 0x11},
};

// 0x0C sets both motion directions, 0x0E adds the pattern and 0x1E adds kMbQuant to that. 0x01 and
// 0x11 are the intra types.
constexpr VlcCode kMbTypeB[] = {
    {0x2, 2, 0x0C}, {0x3, 2, 0x0E}, {0x2, 3, 0x04}, {0x3, 3, 0x06},
    {0x2, 4, 0x08}, {0x3, 4, 0x0A}, {0x3, 5, 0x01}, {0x2, 5, 0x1E},
    {0x3, 6, 0x1A}, {0x2, 6, 0x16}, {0x1, 6, 0x11},
};

// motion_code -16..16 as 16-bit two's complement.
constexpr u32 mc(int v) { return static_cast<u16>(v); }
// The last bit of each nonzero code is its sign: 0x18 is 16 and 0x19 is -16. mc() keeps a negative
// value inside the low 16 bits, so the length can be ORed in above it: -16 becomes 0xFFF0 and the
// tagged word 0x000BFFF0.
constexpr VlcCode kMotionCode[] = {
    {0x19, 11, mc(-16)}, {0x1B, 11, mc(-15)}, {0x1D, 11, mc(-14)}, {0x1F, 11, mc(-13)},
    {0x21, 11, mc(-12)}, {0x23, 11, mc(-11)}, {0x13, 10, mc(-10)}, {0x15, 10, mc(-9)},
    {0x17, 10, mc(-8)},  {0x07, 8, mc(-7)},   {0x09, 8, mc(-6)},   {0x0B, 8, mc(-5)},
    {0x07, 7, mc(-4)},   {0x03, 5, mc(-3)},   {0x03, 4, mc(-2)},   {0x03, 3, mc(-1)},
    {0x01, 1, 0},
    {0x02, 3, 1},        {0x02, 4, 2},        {0x02, 5, 3},        {0x06, 7, 4},
    {0x0A, 8, 5},        {0x08, 8, 6},        {0x06, 8, 7},        {0x16, 10, 8},
    {0x14, 10, 9},       {0x12, 10, 10},      {0x22, 11, 11},      {0x20, 11, 12},
    {0x1E, 11, 13},      {0x1C, 11, 14},      {0x1A, 11, 15},      {0x18, 11, 16},
};

// These three codes cover all four 2-bit indexes, 00 and 01 both giving 0, so this lookup cannot
// meet an entry of length 0.
constexpr VlcCode kDmVector[] = {
    {0x0, 1, 0},
    {0x2, 2, 1},
    {0x3, 2, mc(-1)},
};

// coded_block_pattern (4:2:0), value = cbp.
constexpr VlcCode kCodedBlockPattern[] = {
    {0x01, 9, 0},  {0x0B, 5, 1},  {0x09, 5, 2},  {0x0D, 6, 3},  {0x0D, 4, 4},  {0x17, 7, 5},
    {0x13, 7, 6},  {0x1F, 8, 7},  {0x0C, 4, 8},  {0x16, 7, 9},  {0x12, 7, 10}, {0x1E, 8, 11},
    {0x13, 5, 12}, {0x1B, 8, 13}, {0x17, 8, 14}, {0x13, 8, 15}, {0x0B, 4, 16}, {0x15, 7, 17},
    {0x11, 7, 18}, {0x1D, 8, 19}, {0x11, 5, 20}, {0x19, 8, 21}, {0x15, 8, 22}, {0x11, 8, 23},
    {0x0F, 6, 24}, {0x0F, 8, 25}, {0x0D, 8, 26}, {0x03, 9, 27}, {0x0F, 5, 28}, {0x0B, 8, 29},
    {0x07, 8, 30}, {0x07, 9, 31}, {0x0A, 4, 32}, {0x14, 7, 33}, {0x10, 7, 34}, {0x1C, 8, 35},
    {0x0E, 6, 36}, {0x0E, 8, 37}, {0x0C, 8, 38}, {0x02, 9, 39}, {0x10, 5, 40}, {0x18, 8, 41},
    {0x14, 8, 42}, {0x10, 8, 43}, {0x0E, 5, 44}, {0x0A, 8, 45}, {0x06, 8, 46}, {0x06, 9, 47},
    {0x12, 5, 48}, {0x1A, 8, 49}, {0x16, 8, 50}, {0x12, 8, 51}, {0x0D, 5, 52}, {0x09, 8, 53},
    {0x05, 8, 54}, {0x05, 9, 55}, {0x0C, 5, 56}, {0x08, 8, 57}, {0x04, 8, 58}, {0x04, 9, 59},
    {0x07, 3, 60}, {0x0A, 5, 61}, {0x08, 5, 62}, {0x0C, 6, 63},
};

// The codes fill the whole 9-bit index space: 00, 01, 100, 101, 110, then runs of ones ending in
// 0, and nine ones for size 11. No lookup here finds length 0.
constexpr VlcCode kDcSizeLuminance[] = {
    {0x4, 3, 0},  {0x0, 2, 1},  {0x1, 2, 2},   {0x5, 3, 3},   {0x6, 3, 4},   {0xE, 4, 5},
    {0x1E, 5, 6}, {0x3E, 6, 7}, {0x7E, 7, 8},  {0xFE, 8, 9},  {0x1FE, 9, 10}, {0x1FF, 9, 11},
};

// Complete as well, with a 10-bit index; the two longest codes, 0x3FE and 0x3FF, differ only in
// their last bit.
constexpr VlcCode kDcSizeChrominance[] = {
    {0x0, 2, 0},  {0x1, 2, 1},  {0x2, 2, 2},   {0x6, 3, 3},   {0xE, 4, 4},    {0x1E, 5, 5},
    {0x3E, 6, 6}, {0x7E, 7, 7}, {0xFE, 8, 8},  {0x1FE, 9, 9}, {0x3FE, 10, 10}, {0x3FF, 10, 11},
};

// DCT coefficients, run/level without the sign bit; escape 0000 01. Table
// zero holds 11 for run 0 level 1 (the first-coefficient 1s and the end of
// block 10 are the decoder's).
constexpr DctCode kDctTableZero[] = {
    {0x3, 2, 0, 1},     {0x4, 4, 0, 2},     {0x5, 5, 0, 3},     {0x6, 7, 0, 4},
    {0x26, 8, 0, 5},    {0x21, 8, 0, 6},    {0xA, 10, 0, 7},    {0x1D, 12, 0, 8},
    {0x18, 12, 0, 9},   {0x13, 12, 0, 10},  {0x10, 12, 0, 11},  {0x1A, 13, 0, 12},
    {0x19, 13, 0, 13},  {0x18, 13, 0, 14},  {0x17, 13, 0, 15},  {0x1F, 14, 0, 16},
    {0x1E, 14, 0, 17},  {0x1D, 14, 0, 18},  {0x1C, 14, 0, 19},  {0x1B, 14, 0, 20},
    {0x1A, 14, 0, 21},  {0x19, 14, 0, 22},  {0x18, 14, 0, 23},  {0x17, 14, 0, 24},
    {0x16, 14, 0, 25},  {0x15, 14, 0, 26},  {0x14, 14, 0, 27},  {0x13, 14, 0, 28},
    {0x12, 14, 0, 29},  {0x11, 14, 0, 30},  {0x10, 14, 0, 31},  {0x18, 15, 0, 32},
    {0x17, 15, 0, 33},  {0x16, 15, 0, 34},  {0x15, 15, 0, 35},  {0x14, 15, 0, 36},
    {0x13, 15, 0, 37},  {0x12, 15, 0, 38},  {0x11, 15, 0, 39},  {0x10, 15, 0, 40},
    {0x3, 3, 1, 1},     {0x6, 6, 1, 2},     {0x25, 8, 1, 3},    {0xC, 10, 1, 4},
    {0x1B, 12, 1, 5},   {0x16, 13, 1, 6},   {0x15, 13, 1, 7},   {0x1F, 15, 1, 8},
    {0x1E, 15, 1, 9},   {0x1D, 15, 1, 10},  {0x1C, 15, 1, 11},  {0x1B, 15, 1, 12},
    {0x1A, 15, 1, 13},  {0x19, 15, 1, 14},  {0x13, 16, 1, 15},  {0x12, 16, 1, 16},
    {0x11, 16, 1, 17},  {0x10, 16, 1, 18},
    {0x5, 4, 2, 1},     {0x4, 7, 2, 2},     {0xB, 10, 2, 3},    {0x14, 12, 2, 4},
    {0x14, 13, 2, 5},
    {0x7, 5, 3, 1},     {0x24, 8, 3, 2},    {0x1C, 12, 3, 3},   {0x13, 13, 3, 4},
    {0x6, 5, 4, 1},     {0xF, 10, 4, 2},    {0x12, 12, 4, 3},
    {0x7, 6, 5, 1},     {0x9, 10, 5, 2},    {0x12, 13, 5, 3},
    {0x5, 6, 6, 1},     {0x1E, 12, 6, 2},   {0x14, 16, 6, 3},
    {0x4, 6, 7, 1},     {0x15, 12, 7, 2},
    {0x7, 7, 8, 1},     {0x11, 12, 8, 2},
    {0x5, 7, 9, 1},     {0x11, 13, 9, 2},
    {0x27, 8, 10, 1},   {0x10, 13, 10, 2},
    {0x23, 8, 11, 1},   {0x1A, 16, 11, 2},
    {0x22, 8, 12, 1},   {0x19, 16, 12, 2},
    {0x20, 8, 13, 1},   {0x18, 16, 13, 2},
    {0xE, 10, 14, 1},   {0x17, 16, 14, 2},
    {0xD, 10, 15, 1},   {0x16, 16, 15, 2},
    {0x8, 10, 16, 1},   {0x15, 16, 16, 2},
    {0x1F, 12, 17, 1},  {0x1A, 12, 18, 1},  {0x19, 12, 19, 1},  {0x17, 12, 20, 1},
    {0x16, 12, 21, 1},  {0x1F, 13, 22, 1},  {0x1E, 13, 23, 1},  {0x1D, 13, 24, 1},
    {0x1C, 13, 25, 1},  {0x1B, 13, 26, 1},  {0x1F, 16, 27, 1},  {0x1E, 16, 28, 1},
    {0x1D, 16, 29, 1},  {0x1C, 16, 30, 1},  {0x1B, 16, 31, 1},
    {0x1, 6, kDctEscapeRun, 0},
};

// Table one (intra_vlc_format); its end of block 0110 is the decoder's.
constexpr DctCode kDctTableOne[] = {
    {0x2, 2, 0, 1},     {0x6, 3, 0, 2},     {0x7, 4, 0, 3},     {0x1C, 5, 0, 4},
    {0x1D, 5, 0, 5},    {0x5, 6, 0, 6},     {0x4, 6, 0, 7},     {0x7B, 7, 0, 8},
    {0x7C, 7, 0, 9},    {0x23, 8, 0, 10},   {0x22, 8, 0, 11},   {0xFA, 8, 0, 12},
    {0xFB, 8, 0, 13},   {0xFE, 8, 0, 14},   {0xFF, 8, 0, 15},   {0x1F, 14, 0, 16},
    {0x1E, 14, 0, 17},  {0x1D, 14, 0, 18},  {0x1C, 14, 0, 19},  {0x1B, 14, 0, 20},
    {0x1A, 14, 0, 21},  {0x19, 14, 0, 22},  {0x18, 14, 0, 23},  {0x17, 14, 0, 24},
    {0x16, 14, 0, 25},  {0x15, 14, 0, 26},  {0x14, 14, 0, 27},  {0x13, 14, 0, 28},
    {0x12, 14, 0, 29},  {0x11, 14, 0, 30},  {0x10, 14, 0, 31},  {0x18, 15, 0, 32},
    {0x17, 15, 0, 33},  {0x16, 15, 0, 34},  {0x15, 15, 0, 35},  {0x14, 15, 0, 36},
    {0x13, 15, 0, 37},  {0x12, 15, 0, 38},  {0x11, 15, 0, 39},  {0x10, 15, 0, 40},
    {0x2, 3, 1, 1},     {0x6, 5, 1, 2},     {0x79, 7, 1, 3},    {0x27, 8, 1, 4},
    {0x20, 8, 1, 5},    {0x16, 13, 1, 6},   {0x15, 13, 1, 7},   {0x1F, 15, 1, 8},
    {0x1E, 15, 1, 9},   {0x1D, 15, 1, 10},  {0x1C, 15, 1, 11},  {0x1B, 15, 1, 12},
    {0x1A, 15, 1, 13},  {0x19, 15, 1, 14},  {0x13, 16, 1, 15},  {0x12, 16, 1, 16},
    {0x11, 16, 1, 17},  {0x10, 16, 1, 18},
    {0x5, 5, 2, 1},     {0x7, 7, 2, 2},     {0xFC, 8, 2, 3},    {0xC, 10, 2, 4},
    {0x14, 13, 2, 5},
    {0x7, 5, 3, 1},     {0x26, 8, 3, 2},    {0x1C, 12, 3, 3},   {0x13, 13, 3, 4},
    {0x6, 6, 4, 1},     {0xFD, 8, 4, 2},    {0x12, 12, 4, 3},
    {0x7, 6, 5, 1},     {0x4, 9, 5, 2},     {0x12, 13, 5, 3},
    {0x6, 7, 6, 1},     {0x1E, 12, 6, 2},   {0x14, 16, 6, 3},
    {0x4, 7, 7, 1},     {0x15, 12, 7, 2},
    {0x5, 7, 8, 1},     {0x11, 12, 8, 2},
    {0x78, 7, 9, 1},    {0x11, 13, 9, 2},
    {0x7A, 7, 10, 1},   {0x10, 13, 10, 2},
    {0x21, 8, 11, 1},   {0x1A, 16, 11, 2},
    {0x25, 8, 12, 1},   {0x19, 16, 12, 2},
    {0x24, 8, 13, 1},   {0x18, 16, 13, 2},
    {0x5, 9, 14, 1},    {0x17, 16, 14, 2},
    {0x7, 9, 15, 1},    {0x16, 16, 15, 2},
    {0xD, 10, 16, 1},   {0x15, 16, 16, 2},
    {0x1F, 12, 17, 1},  {0x1A, 12, 18, 1},  {0x19, 12, 19, 1},  {0x17, 12, 20, 1},
    {0x16, 12, 21, 1},  {0x1F, 13, 22, 1},  {0x1E, 13, 23, 1},  {0x1D, 13, 24, 1},
    {0x1C, 13, 25, 1},  {0x1B, 13, 26, 1},  {0x1F, 16, 27, 1},  {0x1E, 16, 28, 1},
    {0x1D, 16, 29, 1},  {0x1C, 16, 30, 1},  {0x1B, 16, 31, 1},
    {0x1, 6, kDctEscapeRun, 0},
};

// Null until build_all has finished, so a non-null pointer means complete tables.
std::atomic<Tables*> g_tables{nullptr};
std::once_flag g_once;

// Freed at exit so leak checkers stay quiet.
struct TablesOwner {
  ~TablesOwner() { delete g_tables.exchange(nullptr); }
} g_owner;

}  // namespace

// Entries are v*8+u: index 2 is 8 in the zig-zag scan, row 1 column 0, but 16 in the alternate
// scan, row 2 column 0. Each row is a permutation of 0 to 63.
const u8 kScan[2][64] = {
    {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
     12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
     35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
     58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63},
    {0,  8,  16, 24, 1,  9,  2,  10, 17, 25, 32, 40, 48, 56, 57, 49,
     41, 33, 26, 18, 3,  11, 4,  12, 19, 27, 34, 42, 50, 58, 35, 43,
     51, 59, 20, 28, 5,  13, 6,  14, 21, 29, 36, 44, 52, 60, 37, 45,
     53, 61, 22, 30, 7,  15, 23, 31, 38, 46, 54, 62, 39, 47, 55, 63},
};

// The step doubles as the code grows: 1 up to code 8, 2 up to code 16 (scale 24), 4 up to code 24
// (scale 56), then 8 up to code 31 (scale 112).
const u8 kNonLinearQuantiserScale[32] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  10, 12, 14, 16, 18,  20,  22,
    24, 28, 32, 36, 40, 44, 48, 52, 56, 64, 72, 80, 88, 96, 104, 112,
};

// The matrix is not symmetric, so rows and columns must not be swapped: row 0 column 4 is 26 while
// row 4 column 0 is 22.
const u8 kDefaultIntraMatrix[64] = {
    8,  16, 19, 22, 26, 27, 29, 34,  //
    16, 16, 22, 24, 27, 29, 34, 37,  //
    19, 22, 26, 27, 29, 34, 34, 38,  //
    22, 22, 26, 27, 29, 34, 37, 40,  //
    22, 26, 27, 29, 32, 35, 40, 48,  //
    26, 27, 29, 32, 35, 40, 48, 58,  //
    26, 27, 29, 34, 38, 46, 56, 69,  //
    27, 29, 35, 38, 46, 56, 69, 83,
};

// Not all of these are the correctly rounded cosines; results depend on them.
const u64 kIdctBits[64] = {
    0x3FD6A09E667F3BCC, 0x3FDF6297CFF75CB0, 0x3FDD906BCF328D46, 0x3FDA9B66290EA1A3,
    0x3FD6A09E667F3BCD, 0x3FD1C73B39AE68C9, 0x3FC87DE2A6AEA964, 0x3FB8F8B83C69A60D,
    0x3FD6A09E667F3BCC, 0x3FDA9B66290EA1A3, 0x3FC87DE2A6AEA964, 0xBFB8F8B83C69A608,
    0xBFD6A09E667F3BCC, 0xBFDF6297CFF75CB0, 0xBFDD906BCF328D47, 0xBFD1C73B39AE68C8,
    0x3FD6A09E667F3BCC, 0x3FD1C73B39AE68C9, 0xBFC87DE2A6AEA962, 0xBFDF6297CFF75CB0,
    0xBFD6A09E667F3BCE, 0x3FB8F8B83C69A60C, 0x3FDD906BCF328D44, 0x3FDA9B66290EA1A6,
    0x3FD6A09E667F3BCC, 0x3FB8F8B83C69A60D, 0xBFDD906BCF328D46, 0xBFD1C73B39AE68C8,
    0x3FD6A09E667F3BCB, 0x3FDA9B66290EA1A6, 0xBFC87DE2A6AEA965, 0xBFDF6297CFF75CB2,
    0x3FD6A09E667F3BCC, 0xBFB8F8B83C69A608, 0xBFDD906BCF328D47, 0x3FD1C73B39AE68C5,
    0x3FD6A09E667F3BCE, 0xBFDA9B66290EA1A2, 0xBFC87DE2A6AEA971, 0x3FDF6297CFF75CB1,
    0x3FD6A09E667F3BCC, 0xBFD1C73B39AE68C6, 0xBFC87DE2A6AEA96D, 0x3FDF6297CFF75CB0,
    0xBFD6A09E667F3BC5, 0xBFB8F8B83C69A602, 0x3FDD906BCF328D46, 0xBFDA9B66290EA1A1,
    0x3FD6A09E667F3BCC, 0xBFDA9B66290EA1A4, 0x3FC87DE2A6AEA967, 0x3FB8F8B83C69A61D,
    0xBFD6A09E667F3BC9, 0x3FDF6297CFF75CB2, 0xBFDD906BCF328D43, 0x3FD1C73B39AE68C2,
    0x3FD6A09E667F3BCC, 0xBFDF6297CFF75CB0, 0x3FDD906BCF328D44, 0xBFDA9B66290EA1A2,
    0x3FD6A09E667F3BC4, 0xBFD1C73B39AE68C2, 0x3FC87DE2A6AEA95F, 0xBFB8F8B83C69A616,
};

// A code shorter than the width owns every index that starts with it. For kMbTypeI the width is 2:
// code 1 has shift 1 and fills indexes 2 and 3, code 01 fills index 1, and index 0 stays empty.
// The rows must be prefix-free, since a later row overwrites an earlier one without notice.
void build_vlc_table(VlcTable& dst, std::span<const VlcCode> codes, bool tag_length) {
  u32 width = 0;
  for (const VlcCode& c : codes) width = std::max<u32>(width, c.length);
  dst.width = width;
  // assign also wipes old contents, so a reused table keeps no stale codes. With no rows the width
  // is 0 and one empty entry remains.
  dst.entries.assign(std::size_t{1} << width, VlcEntry{});
  for (const VlcCode& c : codes) {
    const u32 shift = width - c.length;
    const u32 first = static_cast<u32>(c.code) << shift;
    // The value must fit in 16 bits when tagged, or it would run into the length. Code 01 of
    // kMbTypeI becomes (2 << 16) | 0x11 = 0x20011.
    const u32 value = tag_length ? (static_cast<u32>(c.length) << 16) | c.value : c.value;
    for (u32 s = 0; s < (1u << shift); ++s) dst.entries[first | s] = VlcEntry{c.length, value};
  }
}

namespace {

// The signed entry of a (width + 1)-bit index: the direct entry of its top
// width bits with the sign bit after the code.
DctSigned signed_entry(const DctTable& t, u64 index) {
  // The index has one bit more than entries uses, kept for the sign of a full-width code; the
  // shift drops it.
  const DctEntry& e = t.entries[index >> 1];
  if (e.length == 0) return DctSigned{0, kDctSignedNone, 0};
  // No sign is taken in after an escape. Length stays 0 to mark the entry as not final, so the
  // code length travels in level.
  if (e.run == kDctEscapeRun) return DctSigned{0, kDctSignedEscape, static_cast<i16>(e.length)};
  // The code fills the top e.length bits of the width + 1, which puts the sign at bit width -
  // e.length. With width 16 and the 2-bit code 11, that is bit 14, and the final length becomes 3.
  const bool negative = (index >> (t.width - e.length)) & 1;
  return DctSigned{static_cast<u8>(e.length + 1), e.run, static_cast<i16>(negative ? -e.level : e.level)};
}

// Reads t.entries and t.width, so both must be set first. At width 16 an index has 17 bits: 9
// choose the root entry and the other 8 choose one of 256 entries in a part.
void build_signed(DctTable& t) {
  const u32 bits = t.width + 1;
  t.signed_root.assign(std::size_t{1} << kDctSignedRootBits, DctSigned{});
  t.signed_sub.clear();
  // A narrow table needs no parts: the unused low bits of p are shifted out and neighbouring root
  // entries repeat.
  if (bits <= kDctSignedRootBits) {
    for (std::size_t p = 0; p < t.signed_root.size(); ++p)
      t.signed_root[p] = signed_entry(t, p >> (kDctSignedRootBits - bits));
    return;
  }
  // A prefix is final when its code (with the sign) or escape fits in it,
  // or when no code starts with it; any other gets a part.
  const u32 sub_bits = bits - kDctSignedRootBits;
  const std::size_t span = std::size_t{1} << sub_bits;
  for (std::size_t p = 0; p < t.signed_root.size(); ++p) {
    // The lowest full index under prefix p. A code that fits within the prefix covers all indexes
    // below it, so this one entry can stand for them.
    const u64 first = u64{p} << sub_bits;
    const DctEntry& e = t.entries[first >> 1];
    // An 8-bit code and its sign just fit in the 9 root bits; a 9-bit code needs 10 and goes to a
    // part. The escape has no sign to count.
    const u32 need = e.run == kDctEscapeRun ? e.length : e.length + 1u;
    bool none = true;
    // The first entry alone can't prove a prefix empty. In table zero, prefix 0 starts with
    // indexes that have no code, yet the 16-bit code 0x10 lies under it, so the whole span is
    // searched.
    for (std::size_t k = 0; k < span && none; ++k) none = t.entries[(first + k) >> 1].length == 0;
    if ((e.length != 0 && need <= kDctSignedRootBits) || none) {
      t.signed_root[p] = signed_entry(t, first);
      continue;
    }
    // The part number is taken before its entries are appended, so the first part is 0. Parts all
    // have span entries, which lets dct_signed_part find one by a shift.
    t.signed_root[p] = DctSigned{0, kDctSignedLonger, static_cast<i16>(t.signed_sub.size() / span)};
    // signed_entry never returns kDctSignedLonger, so a lookup ends after one part.
    for (std::size_t k = 0; k < span; ++k) t.signed_sub.push_back(signed_entry(t, first + k));
  }
}

}  // namespace

// Fills the flat entries first, because every other form is derived from them. signed_long comes
// after build_signed as it calls lookup_signed, which reads signed_root and signed_sub.
void build_dct_table(DctTable& dst, std::span<const DctCode> codes) {
  u32 width = 0;
  for (const DctCode& c : codes) width = std::max<u32>(width, c.length);
  dst.width = width;
  dst.entries.assign(std::size_t{1} << width, DctEntry{});
  for (const DctCode& c : codes) {
    const u32 shift = width - c.length;
    const u32 first = static_cast<u32>(c.code) << shift;
    // As in build_vlc_table, each index starting with the code gets the same entry; a 6-bit escape
    // in a 16-bit table takes 1024 of them.
    for (u32 s = 0; s < (1u << shift); ++s)
      dst.entries[first | s] = DctEntry{c.length, c.run, c.level};
  }
  build_signed(dst);
  dst.signed_long.assign(std::size_t{1} << kDctSignedLongBits, DctSigned{});
  // The six zeros and 11 index bits give 17 known bits, exactly enough for a 16-bit code and its
  // sign. For a wider table the lookup would depend on bits that j does not supply, so the root
  // entry is stored instead.
  const bool reaches = dst.width + 1 <= kDctLongPrefixBits + kDctSignedLongBits;
  for (std::size_t j = 0; j < dst.signed_long.size(); ++j) {
    // Places j right below the six zero bits at the top of the window, a shift by 47; the bits
    // under it are zero.
    const u64 w = u64{j} << (64 - kDctLongPrefixBits - kDctSignedLongBits);
    dst.signed_long[j] = reaches ? dst.lookup_signed(w) : *dct_signed_root(dst.signed_root.data(), w);
  }
  // Two levels: a prefix whose entries are all one code of at most 8 bits
  // (or all no code) is final; any other gets a copy of its entries.
  dst.root.assign(std::size_t{1} << kDctRootBits, DctRoot{});
  dst.sub.clear();
  // Here sub stays 0 throughout, so lookup() returns from the root and never computes width -
  // kDctRootBits.
  if (width <= kDctRootBits) {
    for (std::size_t p = 0; p < dst.root.size(); ++p) dst.root[p].entry = dst.entries[p >> (kDctRootBits - width)];
    return;
  }
  // At width 16 this is 256 flat entries for each 8-bit prefix. In table zero only prefixes 0 to 3
  // need a part, so sub ends with 1024 entries rather than 65536.
  const std::size_t span = std::size_t{1} << (width - kDctRootBits);
  for (std::size_t p = 0; p < dst.root.size(); ++p) {
    const DctEntry* part = dst.entries.data() + p * span;
    const bool same = std::all_of(part, part + span, [&](const DctEntry& e) {
      return e.length == part[0].length && e.run == part[0].run && e.level == part[0].level;
    });
    if (same && part[0].length <= kDctRootBits) {
      dst.root[p].entry = part[0];
      continue;
    }
    // Numbered from 1 because 0 marks a final root entry; lookup() subtracts the 1 again. This
    // differs from signed_sub, whose parts count from 0.
    dst.root[p].sub = static_cast<u16>(dst.sub.size() / span + 1);
    dst.sub.insert(dst.sub.end(), part, part + span);
  }
}

// Count and values outside the enum give an empty span. With no default case, compilers that warn
// about unhandled enumerators will point here when a Vlc is added.
std::span<const VlcCode> vlc_codes(Vlc t) {
  switch (t) {
    case Vlc::MbAddressIncrement: return kMbAddressIncrement;
    case Vlc::MbTypeI: return kMbTypeI;
    case Vlc::MbTypeP: return kMbTypeP;
    case Vlc::MbTypeB: return kMbTypeB;
    case Vlc::MotionCode: return kMotionCode;
    case Vlc::DmVector: return kDmVector;
    case Vlc::CodedBlockPattern: return kCodedBlockPattern;
    case Vlc::DcSizeLuminance: return kDcSizeLuminance;
    case Vlc::DcSizeChrominance: return kDcSizeChrominance;
    case Vlc::Count: break;
  }
  return {};
}

std::span<const DctCode> dct_codes(Dct t) {
  switch (t) {
    case Dct::TableZero: return kDctTableZero;
    case Dct::TableOne: return kDctTableOne;
    case Dct::Count: break;
  }
  return {};
}

namespace {

// The tables whose entries VDEC returns carry their length in the value word.
bool tagged(Vlc t) {
  // These three keep the bare value: cbp 60 is stored as 60, not as (3 << 16) | 60. The length is
  // still in the entry's own field.
  return t != Vlc::CodedBlockPattern && t != Vlc::DcSizeLuminance &&
         t != Vlc::DcSizeChrominance;
}

// Runs only through g_once. It works on a local pointer, so no other thread can see half-filled
// tables.
void build_all() {
  auto* t = new Tables;
  for (int i = 0; i < static_cast<int>(Vlc::Count); ++i) {
    const Vlc id = static_cast<Vlc>(i);
    build_vlc_table(t->vlc[i], vlc_codes(id), tagged(id));
  }
  for (int i = 0; i < static_cast<int>(Dct::Count); ++i)
    build_dct_table(t->dct[i], dct_codes(static_cast<Dct>(i)));
  // bit_cast keeps each pattern exact, with no decimal conversion to round it. The list is
  // row-major, so item 9 lands in idct[1][1].
  for (int i = 0; i < 64; ++i) t->idct[i / 8][i % 8] = std::bit_cast<double>(kIdctBits[i]);
  // Must stay the last step: the release store pairs with the acquire load in tables(), so a
  // thread that sees the pointer also sees all that was written before it.
  g_tables.store(t, std::memory_order_release);
}

}  // namespace

// Threads arriving during the build wait for it to end; calls after that return without building.
void build_vlc_tables() { std::call_once(g_once, build_all); }

// Once built, a call costs one atomic load. If the pointer is null, the build call returns only
// after some thread has stored it, so the second load picks up the finished tables.
const Tables& tables() {
  Tables* t = g_tables.load(std::memory_order_acquire);
  if (!t) [[unlikely]] {
    build_vlc_tables();
    t = g_tables.load(std::memory_order_acquire);
  }
  return *t;
}

}  // namespace ps2::ipu
