/*
 * Checks the decoding tables of ps2::ipu in two ways: selected entries against constants written
 * out here, and whole tables against the rows they were built from. Codes are written as strings
 * of bits, which bits_of turns into numbers that are then shifted to form table indices. The
 * direct tables are tested first for contents and structure, and then serve as the reference for
 * the coefficient lookups in two levels, with a sign, and for long codes. Those later checks live
 * in shared helpers, run both on the tables from tables() and on small made-up ones built in the
 * test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>
#include <set>
#include <string>
#include <utility>

#include "ipu/ipu_tables.h"

using namespace ps2::ipu;

namespace {

// "0000 0001 000" -> (code, length)
std::pair<u32, u32> bits_of(const std::string& s) {
  // Bits are taken most significant first. "0000 0001 000" gives code 8 and length 11; the length
  // must be returned as well, because leading zeros belong to a code but vanish from its number.
  u32 code = 0, len = 0;
  for (char c : s) {
    if (c == ' ') continue;
    // Any character other than '1' or a space counts as a zero bit, so a typing slip in a row is
    // not reported here.
    code = (code << 1) | (c == '1' ? 1u : 0u);
    ++len;
  }
  return {code, len};
}

// One index of a table and the entry expected there. A length of 0 means that no code starts with
// these bits.
struct VlcSpot {
  Vlc table;
  const char* bits;  // index bits, the table's full width
  u32 length;
  // For some tables this packs the code length above a 16-bit value: 0xB0023 is length 11 with
  // value 35, and 0xBFFF0 is length 11 with -16 in two's complement. The coded block pattern and
  // DC size rows hold the bare value.
  u32 value;
};

TEST(IpuTables, SpotValues) {
  const VlcSpot cases[] = {
      {Vlc::MbAddressIncrement, "0000 0001 000", 11, 0xB0023},
      {Vlc::MbAddressIncrement, "0000 0001 111", 11, 0xB0022},
      {Vlc::MbAddressIncrement, "0000 0000 000", 0, 0},
      {Vlc::MbAddressIncrement, "1000 0000 000", 1, 0x10001},
      {Vlc::MbAddressIncrement, "0000 0011 000", 11, 0xB0021},
      {Vlc::MotionCode, "0000 0011 001", 11, 0xBFFF0},
      {Vlc::MotionCode, "0000 0011 000", 11, 0xB0010},
      {Vlc::MotionCode, "1000 0000 000", 1, 0x10000},
      {Vlc::MotionCode, "0110 0000 000", 3, 0x3FFFF},
      {Vlc::DmVector, "00", 1, 0x10000},
      {Vlc::DmVector, "10", 2, 0x20001},
      {Vlc::DmVector, "11", 2, 0x2FFFF},
      {Vlc::CodedBlockPattern, "0000 0000 1", 9, 0},
      {Vlc::CodedBlockPattern, "0000 0000 0", 0, 0},
      {Vlc::CodedBlockPattern, "1110 0000 0", 3, 60},
      {Vlc::CodedBlockPattern, "0011 0000 0", 6, 63},
      {Vlc::DcSizeLuminance, "1000 0000 0", 3, 0},
      {Vlc::DcSizeLuminance, "0000 0000 0", 2, 1},
      {Vlc::DcSizeLuminance, "1111 1111 1", 9, 11},
      {Vlc::DcSizeChrominance, "0000 0000 00", 2, 0},
      {Vlc::DcSizeChrominance, "1111 1111 10", 10, 10},
      {Vlc::DcSizeChrominance, "1111 1111 11", 10, 11},
  };
  const Tables& t = tables();
  for (const VlcSpot& c : cases) {
    // The string spells the whole index, so the bits after a short code are part of the row: "0110
    // 0000 000" is a 3-bit code followed by eight filler zeros.
    const auto [index, width] = bits_of(c.bits);
    const VlcTable& vt = t.of(c.table);
    // The width must match before indexing; with another width the same number would select a
    // different code.
    ASSERT_EQ(vt.width, width) << c.bits;
    const VlcEntry& e = vt.entries[index];
    EXPECT_EQ(e.length, c.length) << c.bits;
    // An empty entry is recognised by its length alone, so its value is left unchecked.
    if (c.length != 0) {
      EXPECT_EQ(e.value, c.value) << std::hex << c.bits;
    }
  }
  // 0000 0000 0000 xxxx is no coefficient code in either table.
  for (const Dct d : {Dct::TableZero, Dct::TableOne})
    for (u32 i = 0; i < 16; ++i) EXPECT_EQ(t.of(d).entries[i].length, 0) << i;
}

// Unlike VlcSpot, bits holds just the code, without filler up to the table's width.
struct DctSpot {
  Dct table;
  const char* bits;
  u32 length;
  u32 run;
  i32 level;
};

TEST(IpuTables, CoefficientSpotValues) {
  const DctSpot cases[] = {
      {Dct::TableZero, "11", 2, 0, 1},
      {Dct::TableZero, "011", 3, 1, 1},
      {Dct::TableZero, "0000 01", 6, kDctEscapeRun, 0},
      {Dct::TableZero, "0000 0000 0001 0000", 16, 1, 18},
      {Dct::TableZero, "0000 0000 0001 1011", 16, 31, 1},
      {Dct::TableZero, "0000 0000 0010 000", 15, 0, 40},
      {Dct::TableOne, "10", 2, 0, 1},
      {Dct::TableOne, "1111 1111", 8, 0, 15},
      {Dct::TableOne, "1110 1", 5, 0, 5},
      {Dct::TableOne, "0000 01", 6, kDctEscapeRun, 0},
      {Dct::TableOne, "0000 0010 1", 9, 14, 1},
  };
  const Tables& t = tables();
  for (const DctSpot& c : cases) {
    const auto [code, len] = bits_of(c.bits);
    const DctTable& dt = t.of(c.table);
    ASSERT_EQ(dt.width, 16u);
    // The code is moved to the top of the 16-bit index and followed by zeros. "011" is 3 with
    // length 3, so the entry read is 3 << 13 = 0x6000.
    const DctEntry& e = dt.entries[code << (16 - len)];
    EXPECT_EQ(e.length, c.length) << c.bits;
    EXPECT_EQ(e.run, c.run) << c.bits;
    // For an escape only the length and the run marker are compared; the 0 in the level column of
    // those rows is a placeholder.
    if (c.run != kDctEscapeRun) {
      EXPECT_EQ(e.level, c.level) << c.bits;
    }
  }
}

// One complete code with its expected entry, the code length again packed above bit 16: 0x1000A is
// length 1 and value 0xA.
struct TypeRow {
  Vlc table;
  const char* code;
  u32 value;
};

TEST(IpuTables, EveryMacroblockTypeRow) {
  const TypeRow rows[] = {
      {Vlc::MbTypeI, "1", 0x10001},      {Vlc::MbTypeI, "01", 0x20011},
      {Vlc::MbTypeP, "1", 0x1000A},      {Vlc::MbTypeP, "01", 0x20002},
      {Vlc::MbTypeP, "001", 0x30008},    {Vlc::MbTypeP, "00011", 0x50001},
      {Vlc::MbTypeP, "00010", 0x5001A},  {Vlc::MbTypeP, "00001", 0x50012},
      {Vlc::MbTypeP, "000001", 0x60011}, {Vlc::MbTypeB, "10", 0x2000C},
      {Vlc::MbTypeB, "11", 0x2000E},     {Vlc::MbTypeB, "010", 0x30004},
      {Vlc::MbTypeB, "011", 0x30006},    {Vlc::MbTypeB, "0010", 0x40008},
      {Vlc::MbTypeB, "0011", 0x4000A},   {Vlc::MbTypeB, "00011", 0x50001},
      {Vlc::MbTypeB, "00010", 0x5001E},  {Vlc::MbTypeB, "000011", 0x6001A},
      {Vlc::MbTypeB, "000010", 0x60016}, {Vlc::MbTypeB, "000001", 0x60011},
  };
  const Tables& t = tables();
  EXPECT_EQ(t.of(Vlc::MbTypeI).width, 2u);
  EXPECT_EQ(t.of(Vlc::MbTypeP).width, 6u);
  EXPECT_EQ(t.of(Vlc::MbTypeB).width, 6u);
  for (const TypeRow& r : rows) {
    const auto [code, len] = bits_of(r.code);
    const VlcTable& vt = t.of(r.table);
    // A code shorter than the table's width owns every index that begins with it. In the 6-bit P
    // table "01" has a shift of 4, so its 16 entries, indices 16 to 31, must all be equal; one
    // missed entry would make decoding depend on the bits that follow.
    const u32 shift = vt.width - len;
    for (u32 s = 0; s < (1u << shift); ++s) {
      const VlcEntry& e = vt.entries[(code << shift) | s];
      EXPECT_EQ(e.length, len) << r.code;
      EXPECT_EQ(e.value, r.value) << r.code;
    }
  }
  // All zero bits start no type code.
  for (const Vlc v : {Vlc::MbTypeI, Vlc::MbTypeP, Vlc::MbTypeB})
    EXPECT_EQ(t.of(v).entries[0].length, 0);
}

TEST(IpuTables, QuantiserScaleAndMatrix) {
  const u8 q[32] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10, 12, 14, 16, 18,  20,  22,
                    24, 28, 32, 36, 40, 44, 48, 52, 56, 64, 72, 80, 88, 96, 104, 112};
  EXPECT_EQ(0, std::memcmp(q, kNonLinearQuantiserScale, 32));
  const u8 head[12] = {8, 16, 19, 22, 26, 27, 29, 34, 16, 16, 22, 24};
  EXPECT_EQ(0, std::memcmp(head, kDefaultIntraMatrix, 12));
  EXPECT_EQ(kDefaultIntraMatrix[62], 69);
  EXPECT_EQ(kDefaultIntraMatrix[63], 83);
  // Coarser towards high frequencies along every row and column.
  for (int v = 0; v < 8; ++v)
    for (int u = 1; u < 8; ++u) {
      // Here v is the row and u the column; the next check swaps them to walk down a column.
      // Starting u at 1 keeps the left or upper neighbour inside the matrix. Equal neighbours are
      // allowed.
      EXPECT_LE(kDefaultIntraMatrix[v * 8 + u - 1], kDefaultIntraMatrix[v * 8 + u]) << v << u;
      EXPECT_LE(kDefaultIntraMatrix[(u - 1) * 8 + v], kDefaultIntraMatrix[u * 8 + v]) << u << v;
    }
}

TEST(IpuTables, IdctMatrixBitPatterns) {
  const u64 expect[8][8] = {
      {0x3FD6A09E667F3BCC, 0x3FDF6297CFF75CB0, 0x3FDD906BCF328D46, 0x3FDA9B66290EA1A3,
       0x3FD6A09E667F3BCD, 0x3FD1C73B39AE68C9, 0x3FC87DE2A6AEA964, 0x3FB8F8B83C69A60D},
      {0x3FD6A09E667F3BCC, 0x3FDA9B66290EA1A3, 0x3FC87DE2A6AEA964, 0xBFB8F8B83C69A608,
       0xBFD6A09E667F3BCC, 0xBFDF6297CFF75CB0, 0xBFDD906BCF328D47, 0xBFD1C73B39AE68C8},
      {0x3FD6A09E667F3BCC, 0x3FD1C73B39AE68C9, 0xBFC87DE2A6AEA962, 0xBFDF6297CFF75CB0,
       0xBFD6A09E667F3BCE, 0x3FB8F8B83C69A60C, 0x3FDD906BCF328D44, 0x3FDA9B66290EA1A6},
      {0x3FD6A09E667F3BCC, 0x3FB8F8B83C69A60D, 0xBFDD906BCF328D46, 0xBFD1C73B39AE68C8,
       0x3FD6A09E667F3BCB, 0x3FDA9B66290EA1A6, 0xBFC87DE2A6AEA965, 0xBFDF6297CFF75CB2},
      {0x3FD6A09E667F3BCC, 0xBFB8F8B83C69A608, 0xBFDD906BCF328D47, 0x3FD1C73B39AE68C5,
       0x3FD6A09E667F3BCE, 0xBFDA9B66290EA1A2, 0xBFC87DE2A6AEA971, 0x3FDF6297CFF75CB1},
      {0x3FD6A09E667F3BCC, 0xBFD1C73B39AE68C6, 0xBFC87DE2A6AEA96D, 0x3FDF6297CFF75CB0,
       0xBFD6A09E667F3BC5, 0xBFB8F8B83C69A602, 0x3FDD906BCF328D46, 0xBFDA9B66290EA1A1},
      {0x3FD6A09E667F3BCC, 0xBFDA9B66290EA1A4, 0x3FC87DE2A6AEA967, 0x3FB8F8B83C69A61D,
       0xBFD6A09E667F3BC9, 0x3FDF6297CFF75CB2, 0xBFDD906BCF328D43, 0x3FD1C73B39AE68C2},
      {0x3FD6A09E667F3BCC, 0xBFDF6297CFF75CB0, 0x3FDD906BCF328D44, 0xBFDA9B66290EA1A2,
       0x3FD6A09E667F3BC4, 0xBFD1C73B39AE68C2, 0x3FC87DE2A6AEA95F, 0xBFB8F8B83C69A616},
  };
  const Tables& t = tables();
  for (int x = 0; x < 8; ++x)
    for (int u = 0; u < 8; ++u) {
      // Comparing the bits of the doubles allows no rounding tolerance. Even within the first row,
      // two entries of about 0.35355 differ in the last bit (0x...3BCC and 0x...3BCD), so a matrix
      // computed in another order of operations could fail.
      EXPECT_EQ(std::bit_cast<u64>(t.idct[x][u]), expect[x][u]) << "M[" << x << "][" << u << "]";
      // The constant array holds the same matrix flattened with x as the row, so the two forms
      // must agree bit for bit.
      EXPECT_EQ(kIdctBits[x * 8 + u], expect[x][u]) << x << u;
    }
}

// Further calls to build_vlc_tables must leave tables() returning the same object, so that a
// pointer taken before them still refers to the tables in use.
TEST(IpuTables, BuiltOncePerProcess) {
  const Tables* a = &tables();
  build_vlc_tables();
  build_vlc_tables();
  const Tables* b = &tables();
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->of(Vlc::MbAddressIncrement).entries.data(),
            b->of(Vlc::MbAddressIncrement).entries.data());
}

// Structure of each table: the rows are prefix-free, the count is right,
// expansion writes no index twice, and exactly the expected indices start
// no code.
struct Shape {
  const char* name;
  Vlc table;
  // Number of rows in the code list, not of filled entries; a short row fills many entries.
  std::size_t codes;
  u32 width;
  std::size_t empty;  // indices no code reaches
};

// Tests every ordered pair of rows, since either one may be the prefix. On failure why names the
// first pair found; on success it is left untouched.
template <class Row>
bool prefix_free(std::span<const Row> rows, std::string& why) {
  for (std::size_t i = 0; i < rows.size(); ++i)
    for (std::size_t j = 0; j < rows.size(); ++j) {
      if (i == j) continue;
      const Row& a = rows[i];
      const Row& b = rows[j];
      // A longer code cannot be a prefix of a shorter one, and skipping it keeps the next shift
      // from going negative. Equal lengths go on, so a duplicated code is caught too.
      if (a.length > b.length) continue;
      // Drops the extra low bits of the longer code and compares the rest. For a = "1" and b =
      // "11", 3 >> 1 is 1, a clash; for b = "01" it is 0, no clash.
      if ((b.code >> (b.length - a.length)) == a.code) {
        why = "row " + std::to_string(i) + " is a prefix of row " + std::to_string(j);
        return false;
      }
    }
  return true;
}

// Adds up the indices the rows should fill if none overlap: in a table of width 3, rows of length
// 1 and 3 give 4 + 1 = 5. No row may be longer than width, or the shift count wraps around.
template <class Row>
std::size_t covered(std::span<const Row> rows, u32 width) {
  std::size_t n = 0;
  for (const Row& r : rows) n += std::size_t{1} << (width - r.length);
  return n;
}

TEST(IpuTables, VlcTableStructure) {
  const Shape shapes[] = {
      {"macroblock_address_increment", Vlc::MbAddressIncrement, 35, 11, 22},
      {"macroblock_type I", Vlc::MbTypeI, 2, 2, 1},
      {"macroblock_type P", Vlc::MbTypeP, 7, 6, 1},
      {"macroblock_type B", Vlc::MbTypeB, 11, 6, 1},
      {"motion_code", Vlc::MotionCode, 33, 11, 24},
      {"dmvector", Vlc::DmVector, 3, 2, 0},
      {"coded_block_pattern", Vlc::CodedBlockPattern, 64, 9, 1},
      {"dct_dc_size_luminance", Vlc::DcSizeLuminance, 12, 9, 0},
      {"dct_dc_size_chrominance", Vlc::DcSizeChrominance, 12, 10, 0},
  };
  const Tables& t = tables();
  for (const Shape& s : shapes) {
    SCOPED_TRACE(s.name);
    const auto rows = vlc_codes(s.table);
    EXPECT_EQ(rows.size(), s.codes);
    std::string why;
    EXPECT_TRUE(prefix_free(rows, why)) << why;
    const VlcTable& vt = t.of(s.table);
    ASSERT_EQ(vt.width, s.width);
    ASSERT_EQ(vt.entries.size(), std::size_t{1} << s.width);
    // Counted from the built table alone, so that it can be held against the number worked out
    // from the rows.
    const std::size_t filled = std::count_if(vt.entries.begin(), vt.entries.end(),
                                             [](const VlcEntry& e) { return e.length != 0; });
    // Fewer filled indices than the rows cover means one was written twice.
    EXPECT_EQ(filled, covered(rows, s.width));
    EXPECT_EQ(vt.entries.size() - filled, s.empty);
  }
}

// A set drops repeats, so its size proves the values distinct; together with the smallest and
// largest value this leaves no room for a gap.
TEST(IpuTables, SymbolSetsAreComplete) {
  auto values = [](Vlc v) {
    std::set<u32> s;
    for (const VlcCode& c : vlc_codes(v)) s.insert(c.value);
    return s;
  };
  const auto cbp = values(Vlc::CodedBlockPattern);
  EXPECT_EQ(cbp.size(), 64u);
  // The values are unsigned, so 64 different ones with a maximum of 63 must be exactly 0 to 63,
  // and no separate check of the minimum is needed.
  EXPECT_EQ(*cbp.rbegin(), 63u);
  const auto inc = values(Vlc::MbAddressIncrement);
  EXPECT_EQ(inc.size(), 35u);
  EXPECT_EQ(*inc.begin(), 1u);
  EXPECT_EQ(*inc.rbegin(), 35u);
  std::set<int> mc;
  // Negative values are held as 16-bit patterns, so the cast is needed to order them: 0xFFF0
  // becomes -16 instead of 65520.
  for (const VlcCode& c : vlc_codes(Vlc::MotionCode)) mc.insert(static_cast<i16>(c.value));
  EXPECT_EQ(mc.size(), 33u);
  EXPECT_EQ(*mc.begin(), -16);
  EXPECT_EQ(*mc.rbegin(), 16);
  for (const Vlc v : {Vlc::DcSizeLuminance, Vlc::DcSizeChrominance}) {
    const auto sizes = values(v);
    EXPECT_EQ(sizes.size(), 12u);
    EXPECT_EQ(*sizes.rbegin(), 11u);
  }
}

// The end-of-block code is kept apart from the rows because the table has no entry for it: its
// indices are expected to be empty.
struct DctShape {
  const char* name;
  Dct table;
  u32 eob_code;
  u32 eob_length;
  std::vector<const char*> unused;  // further prefixes that start no code
};

TEST(IpuTables, DctTableStructure) {
  const DctShape shapes[] = {
      {"table zero", Dct::TableZero, 0x2, 2, {}},
      // Table one gives these pairs of table zero shorter codes; their long
      // codes are left free.
      {"table one", Dct::TableOne, 0x6, 4,
       {"0000 0000 1011 1", "0000 0000 1100 0", "0000 0000 1100 1", "0000 0000 1101 0",
        "0000 0001 0000", "0000 0001 0011", "0000 0001 0100", "0000 0001 1000",
        "0000 0001 1011", "0000 0001 1101"}},
  };
  const Tables& t = tables();
  // The run/level pairs of each table are kept until after the loop, where the two sets are
  // compared.
  std::set<std::pair<int, int>> pairs[2];
  for (int k = 0; k < 2; ++k) {
    const DctShape& s = shapes[k];
    SCOPED_TRACE(s.name);
    const auto rows = dct_codes(s.table);
    ASSERT_EQ(rows.size(), 112u);
    int escapes = 0;
    for (const DctCode& r : rows) {
      // The escape carries no run/level pair, so it is counted separately: 112 rows are one escape
      // and 111 distinct pairs.
      if (r.run == kDctEscapeRun) {
        ++escapes;
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.length, 6);
      } else {
        EXPECT_GE(r.level, 1);
        EXPECT_TRUE(pairs[k].insert({r.run, r.level}).second) << int(r.run) << "/" << r.level;
      }
    }
    EXPECT_EQ(escapes, 1);
    EXPECT_EQ(pairs[k].size(), 111u);
    // The end-of-block code must not be a prefix of any row, nor the reverse.
    std::vector<DctCode> with_eob(rows.begin(), rows.end());
    // Only the code and length matter to prefix_free; the run and level are filler.
    with_eob.push_back(DctCode{static_cast<u16>(s.eob_code), static_cast<u8>(s.eob_length), 0, 0});
    std::string why;
    // The span is spelled out because template deduction does not convert a vector to a span.
    EXPECT_TRUE(prefix_free(std::span<const DctCode>(with_eob), why)) << why;

    const DctTable& dt = t.of(s.table);
    ASSERT_EQ(dt.width, 16u);
    ASSERT_EQ(dt.entries.size(), 65536u);
    for (u32 i = 0; i < 65536; ++i) {
      const bool empty = dt.entries[i].length == 0;
      // Empty exactly where 0000 0000 0000 or the end of block starts.
      bool expect_empty = i < 16 || (i >> (16 - s.eob_length)) == s.eob_code;
      // Each further prefix frees a whole block of indices: a 12-bit prefix such as "0000 0001
      // 0000" accounts for 16 of them.
      for (const char* u : s.unused) {
        const auto [code, len] = bits_of(u);
        expect_empty |= (i >> (16 - len)) == code;
      }
      // Stops at the first mismatch, since one wrong code could otherwise report thousands of
      // indices.
      if (empty != expect_empty) {
        ADD_FAILURE() << "index " << std::hex << i;
        break;
      }
    }
    std::size_t filled = 0;
    for (const DctEntry& e : dt.entries) filled += e.length != 0;
    EXPECT_EQ(filled, covered(rows, 16));
  }
  // Both tables code the same run/level pairs.
  EXPECT_EQ(pairs[0], pairs[1]);
}

TEST(IpuTables, ScansArePermutations) {
  for (int s = 0; s < 2; ++s) {
    // With 64 distinct values and a maximum of 63, each position from 0 to 63 occurs once. A
    // repeated position would mean another one is never written.
    std::set<int> seen(kScan[s], kScan[s] + 64);
    EXPECT_EQ(seen.size(), 64u) << s;
    EXPECT_EQ(*seen.rbegin(), 63) << s;
    EXPECT_EQ(kScan[s][0], 0) << s;
    EXPECT_EQ(kScan[s][63], 63) << s;
  }
  // Zig-zag: each step moves to a neighbouring position, diagonal or along
  // an edge.
  for (int k = 1; k < 64; ++k) {
    const int a = kScan[0][k - 1], b = kScan[0][k];
    // Positions are row * 8 + column. The step from 1 to 8 gives dv = 1 and du = -1, a diagonal.
    // The second scan is not held to this rule: it jumps from 24 to 1.
    const int dv = b / 8 - a / 8, du = b % 8 - a % 8;
    EXPECT_TRUE(std::abs(dv) <= 1 && std::abs(du) <= 1) << k;
  }
  const u8 zz_head[10] = {0, 1, 8, 16, 9, 2, 3, 10, 17, 24};
  EXPECT_EQ(0, std::memcmp(zz_head, kScan[0], 10));
  const u8 alt_head[10] = {0, 8, 16, 24, 1, 9, 2, 10, 17, 25};
  EXPECT_EQ(0, std::memcmp(alt_head, kScan[1], 10));
}

TEST(IpuTables, BuilderExpandsCodes) {
  // A made-up table: widths follow the longest row, unreached indices stay empty.
  const VlcCode rows[] = {{0x1, 1, 7}, {0x1, 3, 9}};
  VlcTable t;
  // With true the length is packed into the value. The row of length 1 fills indices 4 to 7 with
  // 0x10007, and the row of length 3 fills index 1 with 0x30009.
  build_vlc_table(t, rows, true);
  ASSERT_EQ(t.width, 3u);
  const u8 lens[8] = {0, 3, 0, 0, 1, 1, 1, 1};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(t.entries[i].length, lens[i]) << i;
    if (lens[i]) {
      EXPECT_EQ(t.entries[i].value, (u32(lens[i]) << 16) | (lens[i] == 1 ? 7u : 9u));
    }
  }
  // Building again into the same table must replace the old entries: index 5 now holds the bare 7.
  build_vlc_table(t, rows, false);
  EXPECT_EQ(t.entries[5].value, 7u);
  // The fields are code, length, run and level, so "11" lands at index 3 of a 2-bit table.
  const DctCode drows[] = {{0x3, 2, 4, 5}};
  DctTable d;
  build_dct_table(d, drows);
  ASSERT_EQ(d.width, 2u);
  EXPECT_EQ(d.entries[3].run, 4);
  EXPECT_EQ(d.entries[3].level, 5);
  EXPECT_EQ(d.entries[0].length, 0);
}

// Random tails for the bits past a code.
struct Xorshift {
  // Must not be zero, because shifts and exclusive ors would then yield zero forever. The callers
  // use fixed seeds, so a failure repeats on each run.
  u64 seed;
  u64 operator()() {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return seed;
  }
};

// Made-up tables: widths below, at and above both roots', an escape inside
// the root and prefixes shared by a short and a long code.
const std::vector<std::vector<DctCode>>& made_up_tables() {
  // The longest rows give widths of 3, 8, 9 and 14. In the second and third sets the last two
  // codes differ only in their final bit, and one of them is all zeros, so index 0 is a real code
  // there.
  static const std::vector<std::vector<DctCode>> sets = {
      {{0x1, 1, 0, 1}, {0x1, 2, 1, 1}, {0x1, 3, 255, 0}},
      {{0x1, 1, 0, 1}, {0x1, 8, 2, 3}, {0x0, 8, 3, 3}},
      {{0x1, 1, 0, 1}, {0x1, 9, 2, 3}, {0x0, 9, 3, 3}},
      {{0x3, 2, 0, 1}, {0x1, 3, 4, 2}, {0x1, 10, 5, 7}, {0x3, 12, 6, 9}, {0x5, 14, 7, 11}},
  };
  return sets;
}

// The two-level lookup the decoder uses against the direct table it was
// built from: every index with every pattern of the bits past the table's
// width, and every code row with random bits after it.
void expect_two_levels_match(const DctTable& dt, std::span<const DctCode> rows) {
  // The root has its full size even for a table narrower than it. A failed assertion leaves only
  // this helper; the calling test goes on.
  ASSERT_EQ(dt.root.size(), std::size_t{1} << kDctRootBits);
  const auto same = [](const DctEntry& a, const DctEntry& b) {
    return a.length == b.length && a.run == b.run && a.level == b.level;
  };
  Xorshift next{0x9E3779B97F4A7C15ull};
  for (u64 i = 0; i < dt.entries.size(); ++i) {
    for (u64 tail : {u64{0}, ~u64{0}, next()}) {
      // Builds a 64-bit window as the lookup reads it, next bit on top. With width 3, index 5
      // fills the top three bits and the tail the other 61, so a lookup that lets later bits
      // affect its result is caught.
      const u64 w = (i << (64 - dt.width)) | (tail >> dt.width);
      if (!same(dt.lookup(w), dt.entries[i])) {
        ADD_FAILURE() << "index " << std::hex << i << " tail " << tail;
        return;
      }
    }
  }
  // The loop above trusts the direct table; this one compares with the source rows, so an error
  // shared by both forms is still found.
  for (const DctCode& r : rows) {
    for (int k = 0; k < 8; ++k) {
      const u64 w = (u64{r.code} << (64 - r.length)) | (next() >> r.length);
      const DctEntry& e = dt.lookup(w);
      EXPECT_EQ(e.length, r.length) << std::hex << r.code;
      EXPECT_EQ(e.run, r.run) << std::hex << r.code;
      EXPECT_EQ(e.level, r.level) << std::hex << r.code;
    }
  }
}

TEST(IpuDctTwoLevels, EveryCodeOfEveryTableMatchesTheDirectTable) {
  const Tables& t = tables();
  for (Dct d : {Dct::TableZero, Dct::TableOne}) {
    SCOPED_TRACE(static_cast<int>(d));
    const DctTable& dt = t.of(d);
    expect_two_levels_match(dt, dct_codes(d));
    // Small enough for the first-level cache: the point of the two levels.
    EXPECT_LT(dt.root.size() * sizeof(DctRoot) + dt.sub.size() * sizeof(DctEntry), 16u * 1024u);
  }
}

TEST(IpuDctTwoLevels, BuiltTablesOfAnyWidthMatch) {
  for (const auto& rows : made_up_tables()) {
    SCOPED_TRACE(rows.size());
    DctTable dt;
    build_dct_table(dt, rows);
    expect_two_levels_match(dt, rows);
  }
}

// The signed lookup against the direct table: every (width + 1)-bit index,
// i.e. every code with both signs and every prefix that starts no code, with
// the bits past it all zero, all one and random.
void expect_signed_matches(const DctTable& dt) {
  ASSERT_EQ(dt.signed_root.size(), std::size_t{1} << kDctSignedRootBits);
  // One bit more than the direct index, so that even a code of full width is followed by its sign
  // within i.
  const u32 bits = dt.width + 1;
  Xorshift next{0x2545F4914F6CDD1Dull};
  for (u64 i = 0; i < (u64{1} << bits); ++i) {
    // Dropping the lowest bit of i gives the direct index; for shorter codes the sign lies higher
    // up, still inside that index.
    const DctEntry& want = dt.entries[i >> 1];
    for (u64 tail : {u64{0}, ~u64{0}, next()}) {
      const u64 w = (i << (64 - bits)) | (tail >> bits);
      const DctSigned& got = dt.lookup_signed(w);
      bool ok;
      if (want.length == 0) {
        // No code and an escape both have length 0, so the run is what tells them apart.
        ok = got.length == 0 && got.run == kDctSignedNone;
      } else if (want.run == kDctEscapeRun) {
        // An escape is not followed by a sign bit in this form; its own code length is passed in
        // level, 3 in the first made-up table.
        ok = got.length == 0 && got.run == kDctSignedEscape && got.level == want.length;
      } else {
        // The sign is the bit right after the code. With width 3 and the code "1", i = 1100 in
        // binary gives 12 >> 2 = 3, whose low bit is 1: the level is negative and the length is 2,
        // code plus sign.
        const bool negative = (i >> (dt.width - want.length)) & 1;
        ok = got.length == want.length + 1 && got.run == want.run &&
             got.level == (negative ? -want.level : want.level);
      }
      if (!ok) {
        ADD_FAILURE() << "index " << std::hex << i << " tail " << tail << ": length " << int(got.length) << " run "
                      << int(got.run) << " level " << std::dec << got.level;
        return;
      }
    }
  }
}

TEST(IpuDctSigned, EveryCodeWithEitherSignMatchesTheDirectTable) {
  const Tables& t = tables();
  for (Dct d : {Dct::TableZero, Dct::TableOne}) {
    SCOPED_TRACE(static_cast<int>(d));
    const DctTable& dt = t.of(d);
    expect_signed_matches(dt);
    // Every code row decodes with both signs to its run and level.
    for (const DctCode& r : dct_codes(d)) {
      if (r.run == kDctEscapeRun) continue;
      for (u64 sign : {0, 1}) {
        // Code and sign take length + 1 bits, so shifting by 63 - length puts them at the top. The
        // constant only sets bits in the low half, well below them, to show that later bits are
        // ignored.
        const u64 w = (((u64{r.code} << 1) | sign) << (63 - r.length)) | 0x5A5A5A5Au;
        const DctSigned& e = dt.lookup_signed(w);
        EXPECT_EQ(e.length, r.length + 1) << std::hex << r.code;
        EXPECT_EQ(e.run, r.run) << std::hex << r.code;
        EXPECT_EQ(e.level, sign ? -r.level : r.level) << std::hex << r.code;
      }
    }
    // The parts that the decoder walks stay within the first-level cache.
    EXPECT_LE((dt.signed_root.size() + dt.signed_sub.size()) * sizeof(DctSigned), 32u * 1024u);
  }
}

TEST(IpuDctSigned, BuiltTablesOfAnyWidthMatch) {
  for (const auto& rows : made_up_tables()) {
    SCOPED_TRACE(rows.size());
    DctTable dt;
    build_dct_table(dt, rows);
    expect_signed_matches(dt);
  }
}

// The table of the long codes against the signed lookup: every window that
// starts with the zeros, with the bits past the index all zero, all one and
// random, gives the entry the two levels give, or, where the table's codes
// run past the index, the root entry, which the decoder walks on from.
void expect_long_matches(const DctTable& dt) {
  ASSERT_EQ(dt.signed_long.size(), std::size_t{1} << kDctSignedLongBits);
  // Number of leading window bits that an index of this table accounts for: the implied zeros and
  // then the index itself.
  const u32 reach = kDctLongPrefixBits + kDctSignedLongBits;
  Xorshift next{0x9E3779B97F4A7C15ull};
  for (u64 j = 0; j < (u64{1} << kDctSignedLongBits); ++j) {
    for (u64 tail : {u64{0}, ~u64{0}, next()}) {
      // Since j is below 1 << kDctSignedLongBits, this shift leaves the top kDctLongPrefixBits
      // bits zero, which is the condition for using the table.
      const u64 w = (j << (64 - reach)) | (tail >> reach);
      const DctSigned& got = dt.signed_long[j];
      // The choice is made for the whole table, not per code: if its longest code plus sign does
      // not fit in reach, every slot must equal the root entry, even those of shorter codes.
      const DctSigned& want = dt.width + 1 <= reach ? dt.lookup_signed(w) : dt.signed_root[w >> (64 - kDctSignedRootBits)];
      if (got.length != want.length || got.run != want.run || got.level != want.level) {
        ADD_FAILURE() << "index " << std::hex << j << " tail " << tail;
        return;
      }
    }
  }
}

TEST(IpuDctSigned, LongCodeTableMatchesTheTwoLevels) {
  const Tables& t = tables();
  for (Dct d : {Dct::TableZero, Dct::TableOne}) {
    SCOPED_TRACE(static_cast<int>(d));
    const DctTable& dt = t.of(d);
    // The tables' codes all fit: every long one is a final entry here.
    EXPECT_LE(dt.width + 1, kDctLongPrefixBits + kDctSignedLongBits);
    expect_long_matches(dt);
    u32 long_codes = 0;
    for (const DctCode& r : dct_codes(d)) {
      // The length is tested first, so that the shift is never negative.
      if (r.run == kDctEscapeRun || r.length < kDctLongPrefixBits ||
          (r.code >> (r.length - kDctLongPrefixBits)) != 0)
        continue;
      // Reached only by codes that begin with all the prefix zeros, the ones this table has to
      // resolve.
      ++long_codes;
      for (u64 sign : {0, 1}) {
        const u64 w = ((u64{r.code} << 1) | sign) << (63 - r.length);
        // The left shift discards the prefix zeros and the right shift keeps the next
        // kDctSignedLongBits bits as the index. The width check above ensures that the sign bit is
        // among them.
        const DctSigned& e = dt.signed_long[(w << kDctLongPrefixBits) >> (64 - kDctSignedLongBits)];
        EXPECT_EQ(e.length, r.length + 1) << std::hex << r.code;
        EXPECT_EQ(e.run, r.run) << std::hex << r.code;
        EXPECT_EQ(e.level, sign ? -r.level : r.level) << std::hex << r.code;
      }
    }
    // Guards against an empty test: if the filter skipped every row, the checks inside the loop
    // would never run.
    EXPECT_GT(long_codes, 30u);
  }
}

// These tables are not required to fit within the index, so the helper may compare with either the
// full lookup or the root entry, depending on the width.
TEST(IpuDctSigned, LongCodeTableOfBuiltTablesOfAnyWidth) {
  for (const auto& rows : made_up_tables()) {
    SCOPED_TRACE(rows.size());
    DctTable dt;
    build_dct_table(dt, rows);
    expect_long_matches(dt);
  }
}

}  // namespace
