/*
 * Pins the byte format of the state stream and of the container encodings built on it. Tests write
 * values through a Writer, compare its buffer with bytes spelled out by hand, then feed bytes to a
 * Reader and check the values, the errors and how far its cursor moved. Damaged input is assembled
 * with put32 and put64, and error_of turns a thrown runtime_error into text, so that one
 * comparison covers both success and the exact message.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "state/stream.h"

namespace {

using ps2::state::Reader;
using ps2::state::Stream;
using ps2::state::Writer;

std::vector<u8> bytes(std::initializer_list<int> list) {
  std::vector<u8> v;
  for (int b : list) v.push_back(static_cast<u8>(b));
  return v;
}

// Least significant byte first, which is how a little-endian host holds a u32 in memory:
// 0x10001000 is appended as 00 10 00 10.
void put32(std::vector<u8>& v, u32 x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<u8>(x >> (8 * i)));
}
void put64(std::vector<u8>& v, u64 x) {
  for (int i = 0; i < 8; ++i) v.push_back(static_cast<u8>(x >> (8 * i)));
}

// The Reader walks the vector's own storage, so v must stay alive and keep its size while the
// Reader is in use.
Reader reader_of(const std::vector<u8>& v) { return Reader(v.data(), v.data() + v.size()); }

// Runs `fn` and returns the runtime_error text it throws, or "" when none.
template <class Fn>
std::string error_of(Fn fn) {
  // Exceptions of other types, such as std::bad_alloc or std::length_error, pass through and fail
  // the running test.
  try {
    fn();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

TEST(Stream, FreshStreamsKnowTheirDirectionAndStartAtVersionZero) {
  Writer w;
  u8 one = 1;
  Reader r(&one, &one + 1);
  EXPECT_TRUE(w.writing);
  EXPECT_FALSE(r.writing);
  EXPECT_EQ(w.version, 0u);
  EXPECT_EQ(r.version, 0u);
  EXPECT_TRUE(w.buffer.empty());
}

TEST(Stream, WriterAppendsHostBytesInOrderAndReaderGivesThemBack) {
  Writer w;
  u32 a = 0x11223344;
  u64 b = 0x0102030405060708ull;
  u8 c = 0xAB;
  w.u32v(a);
  w.u64v(b);
  w.value(c);
  // Four bytes for a, eight for b and one for c with no padding between them, 13 in all.
  EXPECT_EQ(w.buffer, bytes({0x44, 0x33, 0x22, 0x11, 8, 7, 6, 5, 4, 3, 2, 1, 0xAB}));

  Reader r = reader_of(w.buffer);
  u32 a2 = 0;
  u64 b2 = 0;
  u8 c2 = 0;
  r.u32v(a2);
  r.u64v(b2);
  // 13 bytes less the 4 and 8 just read.
  EXPECT_EQ(r.remaining(), 1u);
  r.value(c2);
  EXPECT_EQ(a2, a);
  EXPECT_EQ(b2, b);
  EXPECT_EQ(c2, c);
  EXPECT_EQ(r.remaining(), 0u);
  EXPECT_EQ(r.cursor, r.limit);
}

TEST(Stream, WriterGrowsPastLargeBlocks) {
  Writer w;
  // 3 << 20 is 3 MiB, so the buffer has to grow a long way and still take the next write directly
  // behind the block.
  std::vector<u8> big(3 << 20, 0x5A);
  w.io(big.data(), big.size());
  u32 tail = 7;
  w.u32v(tail);
  ASSERT_EQ(w.buffer.size(), big.size() + 4);
  EXPECT_EQ(w.buffer[big.size() - 1], 0x5A);
  // The tail 7 is stored as 07 00 00 00, so the last byte of the buffer is 0.
  EXPECT_EQ(w.buffer.back(), 0);
  // A Writer has no end to run into and reports the largest size instead of a byte count.
  EXPECT_EQ(w.remaining(), SIZE_MAX);
}

TEST(Stream, ShortReadThrowsCopiesNothingAndKeepsTheCursor) {
  const std::vector<u8> data = bytes({1, 2, 3});
  Reader r = reader_of(data);
  // A value that would visibly change if the three available bytes were copied before the length
  // check.
  u32 v = 0xDEADBEEF;
  EXPECT_EQ(error_of([&] { r.u32v(v); }), "state file is truncated");
  EXPECT_EQ(v, 0xDEADBEEFu);
  EXPECT_EQ(r.cursor, data.data());
  // What is there can still be read afterwards.
  u8 three[3] = {};
  r.io(three, 3);
  EXPECT_EQ(three[2], 3);
  u8 one = 9;
  // The three bytes are used up now, so even a one-byte read has to fail and leave its target
  // alone.
  EXPECT_EQ(error_of([&] { r.value(one); }), "state file is truncated");
  EXPECT_EQ(one, 9);
}

TEST(Stream, EmptyReaderAllowsZeroByteMovesOnly) {
  Reader r(nullptr, nullptr);
  EXPECT_EQ(r.remaining(), 0u);
  // A move of nothing must succeed at the end of the data, even with null pointers on both sides.
  EXPECT_EQ(error_of([&] { r.io(nullptr, 0); }), "");
  u8 b = 0;
  EXPECT_EQ(error_of([&] { r.value(b); }), "state file is truncated");
}

TEST(Stream, SectionWritesEightBytesZeroPadded) {
  Writer w;
  w.section("eehw");
  w.section("ee");
  w.section("iopkern1");
  // Shorter names are filled up with zeros; an eight-letter name takes the whole field and leaves
  // no room for a terminator.
  EXPECT_EQ(w.buffer, bytes({'e', 'e', 'h', 'w', 0, 0, 0, 0,            //
                             'e', 'e', 0, 0, 0, 0, 0, 0,                //
                             'i', 'o', 'p', 'k', 'e', 'r', 'n', '1'}));
}

TEST(Stream, SectionReadsItsOwnTagAndRefusesAnyOther) {
  Writer w;
  w.section("eekern");
  struct Case {
    const char* expected;
    const char* error;
  };
  const Case cases[] = {
      {"eekern", ""},
      {"eehw", "state section mismatch at eehw"},
      {"eeker", "state section mismatch at eeker"},    // a prefix is not the tag
      {"eekernX", "state section mismatch at eekernX"},  // nor a longer name
  };
  // Each case gets a fresh Reader, so a tag consumed by one case cannot affect the next.
  for (const Case& c : cases) {
    Reader r = reader_of(w.buffer);
    EXPECT_EQ(error_of([&] { r.section(c.expected); }), c.error) << c.expected;
  }
  // Cut inside the tag: truncated, not a mismatch.
  Reader cut(w.buffer.data(), w.buffer.data() + 5);
  // Five of the tag's eight bytes are present and they match, so the length has to be checked
  // before the comparison.
  EXPECT_EQ(error_of([&] { cut.section("eekern"); }), "state file is truncated");
}

TEST(Stream, CheckCountBoundsCountsByTheBytesLeft) {
  std::vector<u8> data(40);
  Reader r = reader_of(data);
  EXPECT_EQ(error_of([&] { r.check_count(0, 12); }), "");
  // 3 × 12 = 36 fits in the 40 bytes, while 4 × 12 = 48 below does not.
  EXPECT_EQ(error_of([&] { r.check_count(3, 12); }), "");
  EXPECT_EQ(error_of([&] { r.check_count(4, 12); }), "state file is truncated");
  EXPECT_EQ(error_of([&] { r.check_count(40, 1); }), "");
  EXPECT_EQ(error_of([&] { r.check_count(41, 1); }), "state file is truncated");
  // No overflow in count × size.
  EXPECT_EQ(error_of([&] { r.check_count(~0ull, 768); }), "state file is truncated");
  // 2^62 × 8 is 2^65, which wraps to 0 in 64 bits, so a check that simply multiplied would accept
  // it.
  EXPECT_EQ(error_of([&] { r.check_count(1ull << 62, 8); }), "state file is truncated");
  // A size of 0 must neither divide by zero nor lift the bound: 41 items against 40 bytes are
  // refused as if an item took at least one byte.
  EXPECT_EQ(error_of([&] { r.check_count(41, 0); }), "state file is truncated");
  Writer w;
  // The bound protects reading; a Writer accepts even a count that no file could hold.
  EXPECT_EQ(error_of([&] { w.check_count(~0ull, 768); }), "");
}

// ---- container encodings ----------------------------------------------------

TEST(Containers, MapU32U64EncodesCountThenPairsInKeyOrder) {
  std::map<u32, u64> m{{0x10003000u, 5}, {0x10001000u, 0x1122334455667788ull}};
  Writer w;
  serialize_map_u32_u64(w, m);
  std::vector<u8> expect;
  put32(expect, 2);
  put32(expect, 0x10001000u);
  put64(expect, 0x1122334455667788ull);
  put32(expect, 0x10003000u);
  put64(expect, 5);
  EXPECT_EQ(w.buffer, expect);

  // Holds one key the data lacks and one with another value, so the comparison passes only if
  // reading replaces the old contents instead of merging into them.
  std::map<u32, u64> back{{1, 1}, {0x10001000u, 9}};
  Reader r = reader_of(w.buffer);
  serialize_map_u32_u64(r, back);
  EXPECT_EQ(back, m);
  EXPECT_EQ(r.remaining(), 0u);
}

TEST(Containers, MapU32U32EncodesCountThenPairsInKeyOrder) {
  std::map<u32, u32> m{{9, 90}, {2, 20}, {5, 50}};
  Writer w;
  serialize_map_u32_u32(w, m);
  std::vector<u8> expect;
  put32(expect, 3);
  for (auto [k, v] : std::map<u32, u32>{{2, 20}, {5, 50}, {9, 90}}) {
    put32(expect, k);
    put32(expect, v);
  }
  EXPECT_EQ(w.buffer, expect);
  std::map<u32, u32> back{{7, 7}};
  Reader r = reader_of(w.buffer);
  serialize_map_u32_u32(r, back);
  EXPECT_EQ(back, m);
}

TEST(Containers, SetU32EncodesCountThenKeysAscending) {
  std::set<u32> s{30, 10, 20};
  Writer w;
  serialize_set_u32(w, s);
  std::vector<u8> expect;
  put32(expect, 3);
  put32(expect, 10);
  put32(expect, 20);
  put32(expect, 30);
  EXPECT_EQ(w.buffer, expect);
  // 99 is not in the data and has to be gone after the read.
  std::set<u32> back{99};
  Reader r = reader_of(w.buffer);
  serialize_set_u32(r, back);
  EXPECT_EQ(back, s);
}

TEST(Containers, EmptyContainersAreACountOfZeroAndReadBackEmpty) {
  std::map<u32, u64> m;
  std::map<u32, u32> m2;
  std::set<u32> s;
  Writer w;
  serialize_map_u32_u64(w, m);
  serialize_map_u32_u32(w, m2);
  serialize_set_u32(w, s);
  // Three 32-bit counts of zero and nothing behind them.
  EXPECT_EQ(w.buffer, std::vector<u8>(12, 0));
  std::map<u32, u64> m_back{{1, 2}};
  std::map<u32, u32> m2_back{{1, 2}};
  std::set<u32> s_back{1};
  Reader r = reader_of(w.buffer);
  serialize_map_u32_u64(r, m_back);
  serialize_map_u32_u32(r, m2_back);
  serialize_set_u32(r, s_back);
  EXPECT_TRUE(m_back.empty());
  EXPECT_TRUE(m2_back.empty());
  EXPECT_TRUE(s_back.empty());
}

// A std::map or std::set cannot hold a key twice, so these inputs are assembled by hand.
TEST(Containers, RepeatedKeysKeepTheLastValueOrAreStoredOnce) {
  std::vector<u8> map64;
  put32(map64, 3);
  // Key 4 comes first with 100 and last with 200, so a count of 3 ends as two entries and the
  // later value wins.
  put32(map64, 4), put64(map64, 100);
  put32(map64, 1), put64(map64, 10);
  put32(map64, 4), put64(map64, 200);
  std::map<u32, u64> m;
  Reader r1 = reader_of(map64);
  serialize_map_u32_u64(r1, m);
  EXPECT_EQ(m, (std::map<u32, u64>{{1, 10}, {4, 200}}));

  std::vector<u8> map32;
  put32(map32, 2);
  put32(map32, 8), put32(map32, 1);
  put32(map32, 8), put32(map32, 2);
  std::map<u32, u32> m2;
  Reader r2 = reader_of(map32);
  serialize_map_u32_u32(r2, m2);
  EXPECT_EQ(m2, (std::map<u32, u32>{{8, 2}}));

  std::vector<u8> set;
  put32(set, 3);
  put32(set, 5), put32(set, 5), put32(set, 2);
  std::set<u32> s;
  Reader r3 = reader_of(set);
  serialize_set_u32(r3, s);
  EXPECT_EQ(s, (std::set<u32>{2, 5}));
  // The second 5 adds nothing to the set, but its four bytes are still consumed.
  EXPECT_EQ(r3.remaining(), 0u);
}

// A count the rest of the file cannot hold fails before anything is sized.
TEST(Containers, ImpossibleCountsEndInTruncatedNotInExhaustedMemory) {
  // The count is stored in the data exactly as given, and item_bytes is the encoded size of one
  // item: 12 for a u32 with a u64, 8 for two u32, 4 for a lone key.
  struct Case {
    const char* name;
    void (*run)(Stream&);
    u32 count;
    std::size_t item_bytes;
  };
  const Case cases[] = {
      {"map_u32_u64", [](Stream& s) { std::map<u32, u64> m; serialize_map_u32_u64(s, m); }, 0xFFFFFFFF, 12},
      {"map_u32_u32", [](Stream& s) { std::map<u32, u32> m; serialize_map_u32_u32(s, m); }, 0x80000000, 8},
      {"set_u32", [](Stream& s) { std::set<u32> m; serialize_set_u32(s, m); }, 0x40000000, 4},
      // One item short of what the count needs.
      {"map_u32_u64 short", [](Stream& s) { std::map<u32, u64> m; serialize_map_u32_u64(s, m); }, 3, 12},
      {"set_u32 short", [](Stream& s) { std::set<u32> m; serialize_set_u32(s, m); }, 3, 4},
  };
  for (const Case& c : cases) {
    std::vector<u8> data;
    put32(data, c.count);
    // Room for two items at most.
    data.resize(data.size() + 2 * c.item_bytes, 0);
    Reader r = reader_of(data);
    // With a count of 3 and 12-byte items, 24 bytes follow where 36 are needed. A failed
    // allocation would throw another type, which error_of lets through.
    EXPECT_EQ(error_of([&] { c.run(r); }), "state file is truncated") << c.name;
  }
}

TEST(Containers, CountCutShortIsTruncated) {
  const std::vector<u8> data = bytes({1, 0});
  std::set<u32> s{4};
  Reader r = reader_of(data);
  // Two bytes cannot hold the four-byte count, so the read fails before the cursor moves.
  EXPECT_EQ(error_of([&] { serialize_set_u32(r, s); }), "state file is truncated");
  EXPECT_EQ(r.cursor, data.data());
}

}  // namespace
