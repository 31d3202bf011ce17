// The library layer's byte routines, library state and random numbers
// (units 0x40C000 and 0x410000) against the host C library: results, memory,
// charged cycles by the block structure, the three harness modes and the
// entry sweep.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "generated/helpers/ee_memory.h"
#include "runtime/clock.h"
#include "runtime/memory.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

// The units the shared units may call are recording stubs from
// tarnvik_unit_stubs; none of the routines here calls them.

namespace {

using namespace unit_test;

using U40C = kit::UnitInfo<0x40C000>;
using U410 = kit::UnitInfo<0x410000>;

// Guest entry addresses. The four on this line lie in unit 0x40C000; strcmp starts only 0x2C bytes
// before 0x410000, so its body runs on into the next unit.
constexpr u32 kMemcpy = 0x40F9B0, kMemset = 0x40FA60, kStrcat = 0x40FEA8, kStrcmp = 0x40FFD4;
constexpr u32 kStrcpy = 0x410118, kStrlen = 0x41022C, kStrncpy = 0x410368;
constexpr u32 kLibState = 0x40ECE0, kSrand = 0x40FBC0, kRand = 0x40FBD0;

// Fixture: one 4 KB window of RAM, 16-aligned; strings and buffers inside it.
constexpr u32 kBase = 0x100000, kSize = 0x1000;
// The two buffers are 0x700 bytes apart. The longest table string, 255 bytes at offset 15 plus its
// zero, ends far below kDst, so the table tests never overlap; only the overlap test builds its
// own destination.
constexpr u32 kSrc = kBase + 0x100, kDst = kBase + 0x800;
// The word at kStatePtr holds the address of the current state record. kState and kState2 are
// 0x400 apart, so one 0x800-byte region starting at kState covers both.
constexpr u32 kSp = 0x1F0000, kStatePtr = 0x4F5A8C, kState = 0x500000, kState2 = 0x500400;
// A value using all 64 bits, put in s0 so that the strcat table can see the whole register come
// back.
constexpr u64 kS0 = 0x5EED5EED12345678ull;

// A window of non-zero bytes; `high` draws them from 0x80-0xFF.
std::vector<u8> window(u32 seed, bool high = false) {
  // Neither formula can give 0: the ranges are 0x80-0xFF and 1-0xFF. A terminator that a test
  // places is therefore the first zero from the string's start. The fixed seed gives the same
  // bytes on each run.
  std::mt19937 g(seed);
  std::vector<u8> w(kSize);
  for (u8& b : w) b = static_cast<u8>(high ? 0x80 + g() % 0x80 : 1 + g() % 0xFF);
  return w;
}

// Full 64-bit register values, so that a test can pass a sign-extended count or fill value as well
// as a plain address.
struct Args {
  u64 a0 = 0, a1 = 0, a2 = 0;
};

// The length of the string at a guest address, as the test laid it out.
using StrLen = std::function<u32(u32)>;

// What each routine may write: the destination bytes its result names
// (memcpy, memset and strncpy the count, strcpy the source and its zero,
// strcat that much from the destination's zero on); strlen and strcmp only read.
std::vector<harness::Span> writes_of(u32 start, Args a, const StrLen& len) {
  // Addresses and counts are cut to 32 bits here, while the registers receive the full values.
  const u32 d = static_cast<u32>(a.a0), s = static_cast<u32>(a.a1), n = static_cast<u32>(a.a2);
  switch (start) {
    case kMemcpy:
    case kMemset:
    case kStrncpy:
      return {{d, n}};
    case kStrcpy:
      return {{d, len(s) + 1}};
    case kStrcat:
      // For "head" and "tail" the span starts at d + 4, on the old zero, and covers 5 bytes: four
      // characters and the new zero.
      return {{d + len(d), len(s) + 1}};
    default:
      return {};
  }
}

// A string of the window, up to its end when it holds no zero.
u32 window_strlen(const std::vector<u8>& w, u32 a) {
  // The address must lie inside the window. Without a zero, find returns the end, and the result
  // is the distance to the window's end.
  const auto from = w.begin() + (a - kBase);
  return static_cast<u32>(std::find(from, w.end(), u8{0}) - from);
}

// The init lambda owns a copy of the image because it is kept in the Setup and run later, perhaps
// several times. The length lambda may hold a reference, since writes_of uses it before this
// function returns.
harness::Setup setup_with(u32 start, const std::vector<u8>& image, Args args) {
  return harness::Setup{[image, args](EeContext& c) {
                          // The whole window is rewritten at each init, so repeated runs of one
                          // Setup start from the same bytes.
                          std::memcpy(ram(kBase), image.data(), image.size());
                          c.gpr[a0].lo = args.a0;
                          c.gpr[a1].lo = args.a1;
                          c.gpr[a2].lo = args.a2;
                          c.gpr[s0].lo = kS0;
                          c.gpr[sp].lo = kSp;
                        },
                        {{ram(kBase), kSize}},
                        100000,
                        writes_of(start, args, [&image](u32 a) { return window_strlen(image, a); })};
}

class Bytes : public UnitTest<0x40C000, 0x410000, 0x404000, 0x408000, 0x414000> {
 protected:
  static harness::Outcome plain(u32 start, const harness::Setup& s) {
    harness::Outcome o = harness::run(start, harness::Mode::plain, s);
    // A function that returns a value cannot use the ASSERT macros, so an unfinished run is
    // recorded as a failure and the outcome is still returned.
    EXPECT_TRUE(o.finished) << std::hex << start;
    return o;
  }
};

u8 at(const std::vector<u8>& w, u32 a) { return w[a - kBase]; }
// Turns a guest address into a pointer into the host-side copy. The address must lie in the
// window, and the pointer lasts only as long as the vector's storage.
u8* at_p(std::vector<u8>& w, u32 a) { return w.data() + (a - kBase); }

bool has_zero(const std::vector<u8>& w, u32 a, u32 n) {
  for (u32 i = 0; i < n; ++i)
    if (at(w, a + i) == 0) return true;
  return false;
}

// ---- cycle models, from the loop costs and the straight-line blocks ----------------

u64 memcpy_cycles(u32 d, u32 s, u32 n) {
  // The count is tested before the alignment, so a short copy does not pay the third 4. Five bytes
  // cost 4 + 4 + 35 + 2 = 45 wherever they lie.
  if (n < 32) return 4 + 4 + 7ull * n + 2;
  if ((d | s) & 0xF) return 4 + 4 + 4 + 7ull * n + 2;
  const u32 r = n % 32;
  // An aligned copy of 40 costs 4 + 4 + 1 + 11 + 3 = 23 for one 32-byte pass, 8 for one 8-byte
  // step and 4 + 2 to leave: 37. The same count misaligned costs 12 + 280 + 2 = 294.
  u64 c = 4 + 4 + 1 + 11ull * (n / 32) + 3;
  // With fewer than 8 bytes left the 8-byte loop is skipped together with its exit cycle.
  if (r >= 8) c += 7ull * (r / 8) + 1;
  return c + 4 + 7ull * (r % 8) + 2;
}

u64 memset_cycles(u32 d, u32 n) {
  // Below 8 bytes the destination's alignment is not looked at, so the 2 for that test is missing
  // here.
  if (n < 8) return 4 + 7ull * n + 2 + 2;
  if (d & 0xF) return 4 + 2 + 7ull * n + 2 + 2;
  u64 c = 4 + 2 + 6;
  u32 r = n;
  // Counts of 8 to 31 skip the 32-byte loop and keep r = n. For 48 aligned bytes: 12, then 3 + 7 +
  // 2 for one pass, then 14 + 3 for two 8-byte steps, then 2 + 2, which makes 45.
  if (n >= 32) c += 3 + 7ull * (n / 32) + 2, r = n % 32;
  return c + 7ull * (r / 8) + 3 + 7ull * (r % 8) + 2 + 2;
}

// Byte scans end with the zero's 4 and the return's 2.
u64 strlen_cycles(u32 s, u32 len) {
  // k is the number of bytes before the zero that the byte loop still has to walk.
  auto bytes = [](u32 k) { return 7ull * k + 4 + 2; };
  if (s & 7) return 3 + bytes(len);
  // The first block is tested ahead of the loop. If it holds the zero, the byte scan starts at
  // once; otherwise len / 8 counts the zero-free blocks and the byte scan covers the rest of the
  // string.
  if (s & 8) return 3 + 7 + 7 + (len < 8 ? bytes(len) : 2 + 7ull * (len / 8) + 1 + bytes(len % 8));
  // Length 20 on a 16-byte boundary: 3 + 7 + 11, then 2 + 9 + 2 for one zero-free quadword, then
  // 28 + 6 for the last four bytes and the zero, 68 in all.
  return 3 + 7 + 11 + (len < 16 ? bytes(len) : 2 + 9ull * (len / 16) + 2 + bytes(len % 16));
}

// The byte copy stores the zero too and returns for 2.
u64 strcpy_cycles(u32 d, u32 s, u32 len) {
  auto bytes = [](u32 k) { return 7ull * (k + 1) + 2; };
  // Or-ing the addresses lets the worse aligned of the two decide the path for both.
  const u32 m = d | s;
  if (m & 7) return 5 + bytes(len);
  if (m & 8) return 5 + 8 + 6 + (len < 8 ? bytes(len) : 9ull * (len / 8) + 1 + bytes(len % 8));
  return 5 + 8 + 11 + (len < 16 ? bytes(len) : 2 + 11ull * (len / 16) + 2 + bytes(len % 16));
}

u64 strcat_cycles(u32 d, u32 s, u32 len1, u32 len2) {
  // The same scan as strlen's without the return's 2, because strcat goes on to the copy.
  auto scan = [](u32 k) { return 7ull * k + 4; };
  u64 c;
  if (d & 7) {
    c = 7 + scan(len1);
  } else if (d & 8) {
    c = 7 + 7 + 8 + (len1 < 8 ? scan(len1) : 1 + 7ull * (len1 / 8) + 1 + scan(len1 % 8));
  } else {
    c = 7 + 7 + 11 + (len1 < 16 ? scan(len1) : 2 + 9ull * (len1 / 16) + 2 + scan(len1 % 16));
  }
  // The copy's path depends on where the destination's zero lies, not on where d starts. With
  // "head" at an aligned d and "tail" appended, the scan costs 25 + 32, the copy goes bytewise
  // from d + 4 for 42, and the total is 57 + 2 + 42 + 5 = 106.
  return c + 2 + strcpy_cycles(d + len1, s, len2) + 5;
}

// The compare on the window's bytes: result and cycles.
struct CmpModel {
  i32 result;
  u64 cycles;
};
// Walks the same blocks as the routine, adding cycles as it goes. Both strings must end inside the
// window.
CmpModel strcmp_model(const std::vector<u8>& w, u32 p, u32 q) {
  u64 c = 4;
  u32 i = 0;
  const u32 m = p | q;
  // i is captured by reference, so each call compares the block the loops have reached.
  auto differ = [&](u32 n) { return std::memcmp(&w[p + i - kBase], &w[q + i - kBase], n) != 0; };
  if (m & 7) {
    c += 2;
  } else {
    c += 5 + 4;
    if (m & 8) {
      for (;;) {
        c += 4;
        // i stays at the start of the differing block, so the byte loop below rereads it. The
        // difference may lie behind a zero, in which case the strings are still equal.
        if (differ(8)) {
          c += 2;
          break;
        }
        c += 6;
        // The two blocks are known to be equal here, so a zero in one sits at the same place in
        // the other and the strings are equal.
        if (has_zero(w, p + i, 8)) return {0, c + 2};
        i += 8;
      }
    } else {
      c += 2;
      for (;;) {
        c += 7;
        const bool d = differ(16);
        // A difference and a zero share one exit in the quadword loop; only after its 5 cycles are
        // the two told apart.
        if (d || has_zero(w, p + i, 16)) {
          c += 5;
          if (!d) return {0, c + 2};
          c += 2;
          break;
        }
        c += 4;
        i += 16;
      }
    }
  }
  for (;;) {  // the join, then the byte loop
    c += 2;
    const u8 x = at(w, p + i), y = at(w, q + i);
    // The zero test comes before the comparison. It covers both strings ending together, which
    // gives 0, and p ending first: "" against "\xFF" gives -255.
    if (x == 0) return {-static_cast<i32>(y), c + 3};
    c += 3;
    // Bytes are subtracted as unsigned values. x is not zero here but y may be, so "abc" against
    // "ab" gives 'c' - 0 = 99.
    if (x != y) return {static_cast<i32>(x) - static_cast<i32>(y), c + 3};
    c += 5;
    ++i;
  }
}

// strncpy on the window: applies the copy to `w` and returns the cycles.
u64 strncpy_model(std::vector<u8>& w, u32 d, u32 s, u32 n) {
  // s, d and n are advanced by whichever block path runs, and the byte loop at the end picks up
  // from there.
  u64 c = 4;
  const u32 m = d | s;
  // Expects at least 8 bytes of count and a first block already known to hold no zero. It copies
  // before it tests, so each later block is checked just ahead of its own copy.
  auto loop8 = [&]() {
    for (;;) {
      c += 6;
      std::memcpy(at_p(w, d), at_p(w, s), 8);
      n -= 8, s += 8, d += 8;
      // Leaves before looking at the next block, so the last 0 to 7 bytes of the count go to the
      // byte loop.
      if (n < 8) return;
      c += 7;
      if (has_zero(w, s, 8)) {
        c += 1;
        return;
      }
    }
  };
  if (!(m & 7)) {
    c += 7;
    // The low three bits are already clear, so this asks whether either address is off a 16-byte
    // boundary by 8.
    if (m & 0xF) {
      c += 3;
      if (n >= 8) {
        c += 7;
        if (has_zero(w, s, 8))
          c += 2;
        else
          loop8();
      }
    } else {
      c += 3;
      if (n >= 16) {
        c += 10;
        bool low = false;
        // The quadword path opens only if all 16 bytes are 0x7F or above. Ordinary text fails this
        // even without a zero among its bytes: 't' is 0x74.
        for (u32 i = 0; i < 16; ++i) low |= at(w, s + i) <= 0x7E;
        if (!low) {
          c += 2 + 4;
          std::memcpy(at_p(w, d), at_p(w, s), 16);
          n -= 16, s += 16, d += 16;
          // Just one quadword is copied as such. The rest goes by doublewords, and only if 16 more
          // bytes are wanted and none of the next 16 is zero.
          if (n >= 16) {
            c += 9;
            if (!has_zero(w, s, 16)) {
              c += 2;
              loop8();
            }
          }
        }
      }
    }
  }
  for (;;) {
    c += 2;
    // When the count runs out first, no terminator is written, as with the C strncpy.
    if (n == 0) return c + 2;
    c += 5;
    const u8 b = at(w, s);
    *at_p(w, d) = b;
    ++s, ++d, --n;
    // The zero itself has been copied and counted; what remains of n is filled with zeros by the
    // loop below. "ab" with count 5, both addresses 16-aligned: 14 on entry, 7 + 7 + 9 for three
    // bytes, 14 for two fill bytes, 4 to leave, 55 in all.
    if (b == 0) {
      c += 2;
      break;
    }
  }
  for (;;) {
    c += 2;
    if (n == 0) return c + 2;
    c += 5;
    *at_p(w, d) = 0;
    ++d, --n;
  }
}

// ---- the table against the host C library ------------------------------------------------

std::vector<u32> lengths() {
  // 0 to 40 crosses the thresholds at 8, 16 and 32 with remainders on both sides; the four larger
  // values make the block loops go round more often. That makes 45 lengths.
  std::vector<u32> v;
  for (u32 n = 0; n <= 40; ++n) v.push_back(n);
  for (u32 n : {47u, 64u, 100u, 255u}) v.push_back(n);
  return v;
}

// Every seventh row also runs in the three modes.
bool sample(u32 row) { return row % 7 == 0; }

// Runs the 256 pairs of source and destination offsets against each length, 11520 rows. The row
// number seeds the window, so a failing row can be repeated.
TEST_F(Bytes, MemcpyTableAgainstHostMemcpy) {
  u32 row = 0;
  for (u32 so = 0; so < 16; ++so)
    for (u32 d_o = 0; d_o < 16; ++d_o)
      for (u32 n : lengths()) {
        const u32 s = kSrc + so, d = kDst + d_o;
        const std::vector<u8> image = window(row);
        std::vector<u8> want = image;
        std::memcpy(at_p(want, d), at_p(want, s), n);
        const harness::Setup st = setup_with(kMemcpy, image, {d, s, n});
        const harness::Outcome o = plain(kMemcpy, st);
        SCOPED_TRACE(testing::Message() << "src +" << so << " dst +" << d_o << " count " << n);
        // The whole 4 KB window is compared, so a byte written outside the destination fails the
        // row too.
        ASSERT_EQ(o.memory[0], want);
        EXPECT_EQ(o.ctx.gpr[v0].lo, d);
        // Both registers are expected to end at -1 whatever the count, 0 included; the byte loop
        // uses that value in a0 as its stop mark.
        EXPECT_EQ(o.ctx.gpr[a0].lo, ~0ull);
        EXPECT_EQ(o.ctx.gpr[a2].lo, ~0ull);
        EXPECT_EQ(o.cycles, memcpy_cycles(d, s, n));
        // 7 shares no factor with the 45 lengths, so the sampled rows come round to each length in
        // turn.
        if (sample(row)) {
          EXPECT_TRUE(harness::same_in_all_modes(kMemcpy, st));
        }
        ++row;
      }
}

TEST_F(Bytes, MemsetTableAgainstHostMemset) {
  u32 row = 0;
  for (u32 d_o = 0; d_o < 16; ++d_o)
    for (u32 n : lengths())
      for (u32 value : {0x00u, 0x1FFu, 0x35u, 0xFFFFFF80u}) {
        const u32 d = kDst + d_o;
        const std::vector<u8> image = window(row);
        std::vector<u8> want = image;
        std::memset(at_p(want, d), static_cast<int>(value & 0xFF), n);
        const harness::Setup st = setup_with(kMemset, image, {d, sx(value), n});
        const harness::Outcome o = plain(kMemset, st);
        SCOPED_TRACE(testing::Message() << "dst +" << d_o << " count " << n << " value " << std::hex << value);
        ASSERT_EQ(o.memory[0], want);
        EXPECT_EQ(o.ctx.gpr[v0].lo, d);
        // Unlike memcpy, memset leaves the destination in a0 as it was.
        EXPECT_EQ(o.ctx.gpr[a0].lo, d);
        EXPECT_EQ(o.cycles, memset_cycles(d, n));
        if (sample(row)) {
          EXPECT_TRUE(harness::same_in_all_modes(kMemset, st));
        }
        ++row;
      }
}

TEST_F(Bytes, StrlenTableAgainstHostStrlen) {
  u32 row = 0;
  for (u32 so = 0; so < 16; ++so)
    for (u32 len : lengths()) {
      const u32 s = kSrc + so;
      // The window has no zero of its own, so the one placed at s + len fixes the length exactly.
      std::vector<u8> image = window(row);
      *at_p(image, s + len) = 0;
      const harness::Setup st = setup_with(kStrlen, image, {s, 0, 0});
      const harness::Outcome o = plain(kStrlen, st);
      SCOPED_TRACE(testing::Message() << "src +" << so << " length " << len);
      EXPECT_EQ(o.ctx.gpr[v0].lo, std::strlen(reinterpret_cast<const char*>(at_p(image, s))));
      EXPECT_EQ(o.memory[0], image);
      EXPECT_EQ(o.cycles, strlen_cycles(s, len));
      if (sample(row)) {
        EXPECT_TRUE(harness::same_in_all_modes(kStrlen, st));
      }
      ++row;
    }
}

TEST_F(Bytes, StrcpyTableAgainstHostStrcpy) {
  u32 row = 0;
  for (u32 so = 0; so < 16; ++so)
    for (u32 d_o = 0; d_o < 16; ++d_o)
      for (u32 len : lengths()) {
        const u32 s = kSrc + so, d = kDst + d_o;
        std::vector<u8> image = window(row);
        *at_p(image, s + len) = 0;
        std::vector<u8> want = image;
        // The host call works on a second copy of the image, and the source ends well below the
        // destination, as strcpy requires.
        std::strcpy(reinterpret_cast<char*>(at_p(want, d)), reinterpret_cast<const char*>(at_p(want, s)));
        const harness::Setup st = setup_with(kStrcpy, image, {d, s, 0});
        const harness::Outcome o = plain(kStrcpy, st);
        SCOPED_TRACE(testing::Message() << "src +" << so << " dst +" << d_o << " length " << len);
        ASSERT_EQ(o.memory[0], want);
        EXPECT_EQ(o.ctx.gpr[v0].lo, d);
        EXPECT_EQ(o.ctx.gpr[a3].lo, d);
        EXPECT_EQ(o.cycles, strcpy_cycles(d, s, len));
        if (sample(row)) {
          EXPECT_TRUE(harness::same_in_all_modes(kStrcpy, st));
        }
        ++row;
      }
}

TEST_F(Bytes, StrcatTableAgainstHostStrcat) {
  u32 row = 0;
  for (u32 so = 0; so < 16; ++so)
    for (u32 d_o = 0; d_o < 16; ++d_o)
      for (u32 len1 : lengths()) {
        // Varies the source length without another loop. 7 and 41 share no factor, so lengths 0 to
        // 40 for len1 give each value from 0 to 40 once for len2: 0 gives 3, 5 gives 38, 10 gives
        // 32.
        const u32 len2 = (len1 * 7 + 3) % 41;
        const u32 s = kSrc + so, d = kDst + d_o;
        std::vector<u8> image = window(row);
        *at_p(image, s + len2) = 0;
        *at_p(image, d + len1) = 0;
        std::vector<u8> want = image;
        // The tail is copied out first so that the host strcat reads from storage apart from the
        // window it writes.
        const std::string tail(reinterpret_cast<const char*>(at_p(want, s)));
        std::strcat(reinterpret_cast<char*>(at_p(want, d)), tail.c_str());
        const harness::Setup st = setup_with(kStrcat, image, {d, s, 0});
        const harness::Outcome o = plain(kStrcat, st);
        SCOPED_TRACE(testing::Message() << "src +" << so << " dst +" << d_o << " lengths " << len1 << ", " << len2);
        ASSERT_EQ(o.memory[0], want);
        EXPECT_EQ(o.ctx.gpr[v0].lo, d);
        // strcat calls strcpy and keeps a frame on the stack, so the caller's s0 and sp must be
        // back in place at the end.
        EXPECT_EQ(o.ctx.gpr[s0].lo, kS0);
        EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
        EXPECT_EQ(o.cycles, strcat_cycles(d, s, len1, len2));
        if (sample(row)) {
          EXPECT_TRUE(harness::same_in_all_modes(kStrcat, st));
        }
        ++row;
      }
}

// C fixes only the sign of strcmp's result, so the host's value is reduced to -1, 0 or 1 before it
// is compared.
int sign(int x) { return (x > 0) - (x < 0); }

TEST_F(Bytes, StrcmpTableAgainstHostStrcmp) {
  u32 row = 0;
  for (u32 po = 0; po < 16; ++po)
    for (u32 qo = 0; qo < 16; ++qo)
      for (u32 len : lengths())
        for (int variant = 0; variant < 4; ++variant) {
          // Variant 0 compares equal strings, 1 changes the last byte, 2 makes q one longer and 3
          // repeats the equal case with bytes of 0x80 and above. At length 0, variant 1 is the
          // same as variant 0.
          const u32 p = kSrc + po, q = kDst + qo;
          std::vector<u8> image = window(row, variant == 3);
          std::memcpy(at_p(image, q), at_p(image, p), len);
          u32 len_q = len;
          // Flipping bit 7 puts the two bytes on opposite sides of 0x80, where a signed comparison
          // would give the wrong sign. A byte of 0x81 becomes 0, and q then ends one character
          // early.
          if (variant == 1 && len > 0) *at_p(image, q + len - 1) ^= 0x81;  // last byte differs, often across 0x80
          if (variant == 2) len_q = len + 1;                                // q one longer
          *at_p(image, p + len) = 0;
          *at_p(image, q + len_q) = 0;
          const harness::Setup st = setup_with(kStrcmp, image, {p, q, 0});
          const harness::Outcome o = plain(kStrcmp, st);
          const CmpModel want = strcmp_model(image, p, q);
          SCOPED_TRACE(testing::Message() << "a0 +" << po << " a1 +" << qo << " length " << len << " variant "
                                          << variant);
          const int host = std::strcmp(reinterpret_cast<const char*>(at_p(image, p)),
                                       reinterpret_cast<const char*>(at_p(image, q)));
          ASSERT_EQ(sign(static_cast<i32>(o.ctx.gpr[v0].lo)), sign(host));
          // The exact value comes from the model: the unsigned byte difference, sign-extended to
          // the full register.
          EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(want.result)));
          EXPECT_EQ(o.cycles, want.cycles);
          EXPECT_EQ(o.memory[0], image);
          EXPECT_EQ(o.dispatches, 1u) << "the crossing into unit 0x410000 went through the dispatcher";
          if (sample(row)) {
            EXPECT_TRUE(harness::same_in_all_modes(kStrcmp, st));
          }
          ++row;
        }
}

TEST_F(Bytes, StrncpyTableAgainstHostStrncpy) {
  u32 row = 0;
  for (bool high : {false, true})
    for (u32 so = 0; so < 16; ++so)
      for (u32 d_o = 0; d_o < 16; ++d_o)
        for (u32 len : lengths())
          for (u32 n : {len, len / 2, len + 1 + len % 9, 40u}) {
            // The counts cover a copy that stops just before the zero, one cut to half, one that
            // takes the zero and 0 to 8 fill bytes, and a fixed 40.
            const u32 s = kSrc + so, d = kDst + d_o;
            std::vector<u8> image = window(row, high);
            *at_p(image, s + len) = 0;
            std::vector<u8> want = image;
            const std::string from(reinterpret_cast<const char*>(at_p(want, s)));
            std::strncpy(reinterpret_cast<char*>(at_p(want, d)), from.c_str(), n);
            std::vector<u8> modelled = image;
            const u64 cycles = strncpy_model(modelled, d, s, n);
            const harness::Setup st = setup_with(kStrncpy, image, {d, s, n});
            const harness::Outcome o = plain(kStrncpy, st);
            SCOPED_TRACE(testing::Message() << (high ? "high bytes" : "text") << " src +" << so << " dst +" << d_o
                                            << " length " << len << " count " << n);
            ASSERT_EQ(o.memory[0], want);
            // The model makes the copy as well as counting cycles, so a wrong step in it shows up
            // here and not only as a cycle mismatch.
            ASSERT_EQ(modelled, want);
            EXPECT_EQ(o.ctx.gpr[v0].lo, d);
            EXPECT_EQ(o.cycles, cycles);
            if (row % 29 == 0) {
              EXPECT_TRUE(harness::same_in_all_modes(kStrncpy, st));
            }
            ++row;
          }
}

// ---- overlap and the edges ---------------------------------------------------------------

// The forward copy as the routine performs it: whole 32-byte passes and
// 8-byte steps read before they write; bytes one at a time.
void forward_copy(std::vector<u8>& w, u32 d, u32 s, u32 n) {
  // Only this path can differ from a byte copy. At distance 16 with 32 bytes, a pass reads bytes
  // 16-31 before overwriting them, while a byte copy would repeat the first 16.
  if (n >= 32 && ((d | s) & 0xF) == 0) {
    u8 tmp[32];
    for (; n >= 32; n -= 32, d += 32, s += 32) {
      std::memcpy(tmp, at_p(w, s), 32);
      std::memcpy(at_p(w, d), tmp, 32);
    }
    for (; n >= 8; n -= 8, d += 8, s += 8) {
      std::memcpy(tmp, at_p(w, s), 8);
      std::memcpy(at_p(w, d), tmp, 8);
    }
  }
  for (; n > 0; --n) *at_p(w, d++) = at(w, s++);
}

TEST_F(Bytes, OverlappingMemcpyIsAForwardCopy) {
  u32 row = 0;
  for (i32 dist : {-40, -17, -16, -8, -1, 1, 3, 8, 15, 16, 31, 32, 33}) {
    for (u32 so : {0u, 1u, 8u}) {
      for (u32 n : {7u, 31u, 32u, 40u, 77u, 128u}) {
        // The extra 0x100 leaves room below the source for the negative distances.
        const u32 s = kSrc + 0x100 + so, d = static_cast<u32>(static_cast<i32>(s) + dist);
        const std::vector<u8> image = window(1000 + row);
        std::vector<u8> want = image;
        forward_copy(want, d, s, n);
        // Bytes and any copy into a lower address agree with a plain forward byte copy.
        if (dist < 0 || ((d | s) & 0xF) || n < 32) {
          std::vector<u8> bytewise = image;
          for (u32 i = 0; i < n; ++i) *at_p(bytewise, d + i) = at(bytewise, s + i);
          ASSERT_EQ(want, bytewise);
        }
        const harness::Setup st = setup_with(kMemcpy, image, {d, s, n});
        const harness::Outcome o = plain(kMemcpy, st);
        SCOPED_TRACE(testing::Message() << "distance " << dist << " src +" << so << " count " << n);
        EXPECT_EQ(o.memory[0], want);
        EXPECT_EQ(o.cycles, memcpy_cycles(d, s, n));
        ++row;
      }
    }
  }
}

// Applied to harness::probes(), which lists the blocks entered in the last run, this gives how
// often one block was entered.
size_t count_of(const std::vector<u32>& v, u32 a) { return static_cast<size_t>(std::count(v.begin(), v.end(), a)); }

TEST_F(Bytes, FortyByteCopiesTakeTheirPaths) {
  const std::vector<u8> image = window(7);
  // 16-aligned both: one 32-byte pass, one 8-byte step, no byte step.
  plain(kMemcpy, setup_with(kMemcpy, image, {kDst, kSrc, 40}));
  // 40 is 32 + 8, so the 32-byte block and the 8-byte block are each entered once and the byte
  // step not at all.
  EXPECT_EQ(count_of(harness::probes(), 0x40F9D4), 1u);
  EXPECT_EQ(count_of(harness::probes(), 0x40FA0C), 1u);
  EXPECT_EQ(count_of(harness::probes(), 0x40FA3C), 0u);
  // Destination misaligned by 8: forty byte steps.
  plain(kMemcpy, setup_with(kMemcpy, image, {kDst + 8, kSrc, 40}));
  EXPECT_EQ(count_of(harness::probes(), 0x40F9D4), 0u);
  EXPECT_EQ(count_of(harness::probes(), 0x40FA0C), 0u);
  EXPECT_EQ(count_of(harness::probes(), 0x40FA3C), 40u);
}

// Uses a misaligned destination and checks that v0 still returns it when there is nothing to copy
// or fill.
TEST_F(Bytes, CountZeroWritesNothing) {
  const std::vector<u8> image = window(8);
  for (u32 start : {kMemcpy, kMemset}) {
    const harness::Outcome o = plain(start, setup_with(start, image, {kDst + 3, kSrc, 0}));
    EXPECT_EQ(o.memory[0], image) << std::hex << start;
    EXPECT_EQ(o.ctx.gpr[v0].lo, kDst + 3) << std::hex << start;
  }
}

TEST_F(Bytes, MemsetTakesTheLowByteOnly) {
  const harness::Outcome o = plain(kMemset, setup_with(kMemset, window(9), {kDst, 0x1FF, 48}));
  for (u32 i = 0; i < 48; ++i) ASSERT_EQ(o.memory[0][kDst - kBase + i], 0xFF) << i;
  // Checks that the fill stops after 48 bytes. It relies on the byte that window(9) puts there not
  // being 0xFF, so a new seed could break it.
  EXPECT_NE(o.memory[0][kDst - kBase + 48], 0xFF);
}

TEST_F(Bytes, StrcmpEdges) {
  // Expected values are differences of unsigned bytes, so "\x80" against "\x01" gives 0x80 - 0x01
  // = 0x7F. The offsets 0, 1 and 8 lead to the quadword, byte and doubleword paths.
  struct Case {
    const char* p;
    const char* q;
    i32 want;
  } cases[] = {
      {"abc", "abd", -1}, {"\x80", "\x01", 0x7F}, {"\x01", "\x80", -0x7F}, {"", "", 0},
      {"", "\xFF", -0xFF}, {"abc", "ab", 'c'},   {"same", "same", 0},
  };
  for (const Case& k : cases)
    for (u32 off : {0u, 1u, 8u}) {
      // The bytes behind the terminators are random, so blocks of equal strings may still differ
      // and the result has to come from the byte loop.
      std::vector<u8> image = window(10);
      std::strcpy(reinterpret_cast<char*>(at_p(image, kSrc + off)), k.p);
      std::strcpy(reinterpret_cast<char*>(at_p(image, kDst + off)), k.q);
      const harness::Outcome o = plain(kStrcmp, setup_with(kStrcmp, image, {kSrc + off, kDst + off, 0}));
      EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(k.want))) << k.p << " / " << k.q << " at +" << off;
    }
}

// Aligned strings fall into unit 0x410000 at its first entry; unaligned ones
// jump to the join at 0x410104.
TEST_F(Bytes, StrcmpCrossesIntoTheNextUnit) {
  std::vector<u8> image = window(11);
  std::strcpy(reinterpret_cast<char*>(at_p(image, kSrc)), "x");
  std::strcpy(reinterpret_cast<char*>(at_p(image, kDst)), "x");
  std::strcpy(reinterpret_cast<char*>(at_p(image, kDst + 1)), "x");
  plain(kStrcmp, setup_with(kStrcmp, image, {kSrc, kDst, 0}));
  std::vector<u32> p = harness::probes();
  // Stops the test before the fixed indexes below could run past a short list.
  ASSERT_GE(p.size(), 3u);
  EXPECT_EQ(p[0], 0x40FFD4u);
  EXPECT_EQ(p[1], 0x40FFECu);
  EXPECT_EQ(p[2], 0x410000u);
  plain(kStrcmp, setup_with(kStrcmp, image, {kSrc, kDst + 1, 0}));
  p = harness::probes();
  ASSERT_GE(p.size(), 2u);
  EXPECT_EQ(p[1], 0x410104u);
}

// The quadword at +0 is tested ahead of the loop, so the loop's block is entered only for the one
// at +16. That one holds the zero, and the byte loop then walks four characters and the
// terminator.
TEST_F(Bytes, StrlenOfTwentyReadsTwoQuadwords) {
  std::vector<u8> image = window(12);
  std::memcpy(at_p(image, kSrc), "abcdefghijklmnopqrst", 21);
  const harness::Outcome o = plain(kStrlen, setup_with(kStrlen, image, {kSrc, 0, 0}));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 20u);
  EXPECT_EQ(count_of(harness::probes(), 0x4102A4), 1u);  // the block at +16
  EXPECT_EQ(count_of(harness::probes(), 0x410340), 5u);  // bytes 16-20
}

TEST_F(Bytes, StrncpyEntryTestPicksThePath) {
  // Ordinary text: byte by byte from the start.
  std::vector<u8> image = window(13);
  std::memcpy(at_p(image, kSrc), "the quick brown fox jumps over", 31);
  plain(kStrncpy, setup_with(kStrncpy, image, {kDst, kSrc, 40}));
  EXPECT_EQ(count_of(harness::probes(), 0x410400), 0u);
  EXPECT_EQ(count_of(harness::probes(), 0x410498), 0u);
  // 30 characters and the zero make 31 byte steps. The nine fill bytes up to 40 belong to another
  // loop and are not counted here.
  EXPECT_EQ(count_of(harness::probes(), 0x4104D0), 31u);
  // Sixteen bytes of 0x80 or above: one quadword, then doublewords.
  image = window(13, true);
  *at_p(image, kSrc + 40) = 0;
  const harness::Outcome o = plain(kStrncpy, setup_with(kStrncpy, image, {kDst, kSrc, 48}));
  EXPECT_EQ(count_of(harness::probes(), 0x410400), 1u);
  // After the quadword, 32 of the 48 remain. The doublewords at +16, +24 and +32 are free of
  // zeros; the one at +40 holds the zero, so the byte loop finishes from there.
  EXPECT_EQ(count_of(harness::probes(), 0x410498), 3u);  // +16, +24, +32
  std::vector<u8> want = image;
  std::strncpy(reinterpret_cast<char*>(at_p(want, kDst)), reinterpret_cast<const char*>(at_p(want, kSrc)), 48);
  EXPECT_EQ(o.memory[0], want);
}

TEST_F(Bytes, StrncpyCountFiveWithTwoCharacters) {
  std::vector<u8> image = window(14);
  std::memcpy(at_p(image, kSrc), "ab", 3);
  const harness::Outcome o = plain(kStrncpy, setup_with(kStrncpy, image, {kDst, kSrc, 5}));
  const u8* d = &o.memory[0][kDst - kBase];
  // Six bytes are compared: two characters, three zeros up to the count, and the next byte, which
  // must still be the image's own.
  EXPECT_EQ(std::vector<u8>(d, d + 6), (std::vector<u8>{'a', 'b', 0, 0, 0, at(image, kDst + 5)}));
}

// A string whose terminator lies in the scratchpad's last quadword: no read
// goes past 0x70004000.
TEST_F(Bytes, NothingIsReadPastTheScratchpadEnd) {
  constexpr u32 kEnd = 0x70004000;
  // The start addresses lie on a 16-byte boundary (-0x30), 8 off it (-0x28) or on an odd address
  // (-0x2B), so that wide and single-byte reads both approach the end.
  struct Case {
    u32 start;
    u32 str;
  } cases[] = {{kStrlen, kEnd - 0x30}, {kStrlen, kEnd - 0x28}, {kStrlen, kEnd - 0x2B}, {kStrcpy, kEnd - 0x30},
               {kStrcpy, kEnd - 0x28}, {kStrcat, kEnd - 0x30}, {kStrcat, kEnd - 0x28}, {kStrcmp, kEnd - 0x30},
               {kStrcmp, kEnd - 0x28}, {kStrncpy, kEnd - 0x30}, {kStrncpy, kEnd - 0x28}};
  for (const Case& k : cases)
    for (u32 zero_at : {0x70003FF0u, 0x70003FF7u, 0x70003FFFu}) {
      // strcpy/strncpy/strcat copy the string into RAM; strcmp compares it with itself.
      const bool into_ram = k.start == kStrcpy || k.start == kStrncpy;
      // strcat gets the scratchpad string as its destination and appends the empty string at kSrc,
      // so it writes one zero over the existing one. strcmp gets the same address twice, and 0x100
      // is the count for strncpy.
      const Args args{k.start == kStrcmp || k.start == kStrlen || k.start == kStrcat ? k.str : kDst,
                      into_ram ? k.str : (k.start == kStrcat ? kSrc : k.str), 0x100};
      // The scratchpad string runs to zero_at; RAM is all zeros.
      const StrLen len = [&](u32 a) { return a >= 0x70000000 ? zero_at - a : 0u; };
      harness::Setup st{[&](EeContext& c) {
                          // 0xC1 is neither zero nor below 0x7F, so the quadword path of strncpy
                          // is open to the 16-aligned string.
                          for (u32 a = 0x70003000; a < kEnd; ++a) ps2::ee_scratchpad[a - 0x70000000] = 0xC1;
                          ps2::ee_scratchpad[zero_at - 0x70000000] = 0;
                          std::memset(ram(kBase), 0, kSize);
                          c.gpr[sp].lo = kSp;
                          c.gpr[a0].lo = args.a0;
                          c.gpr[a1].lo = args.a1;
                          c.gpr[a2].lo = args.a2;
                        },
                        {},
                        100000,
                        writes_of(k.start, args, len)};
      testsupport::StderrCapture cap;
      const harness::Outcome o = harness::run(k.start, harness::Mode::plain, st);
      const auto lines = cap.lines();
      EXPECT_TRUE(o.finished);
      // A read past the end is expected to show up as a line on stderr. The message is built only
      // if the check fails, so front() is not called on an empty list.
      EXPECT_TRUE(lines.empty()) << std::hex << k.start << " string 0x" << k.str << " zero at 0x" << zero_at << ": "
                                 << lines.front();
      if (k.start == kStrlen) {
        EXPECT_EQ(o.ctx.gpr[v0].lo, zero_at - k.str);
      }
    }
}

// A budget that runs out at a loop's backward branch leaves with the head | 1.
TEST_F(Bytes, AnExpiredBudgetResumesAtTheLoopHead) {
  // Each case gives a routine enough bytes to branch back in the named loop: an aligned memcpy of
  // 64 makes two 32-byte passes, a misaligned one of 5 makes byte steps.
  const struct {
    u32 start;
    Args args;
    u32 head;
  } cases[] = {
      {kMemcpy, {kDst, kSrc, 64}, 0x40F9D4}, {kMemcpy, {kDst + 1, kSrc, 5}, 0x40FA3C},
      {kMemset, {kDst, 1, 64}, 0x40FA9C},    {kMemset, {kDst + 1, 1, 5}, 0x40FAFC},
      {kStrlen, {kSrc, 0, 0}, 0x4102A4},     {kStrcpy, {kDst, kSrc, 0}, 0x410194},
      {kStrncpy, {kDst, kSrc + 1, 9}, 0x4104D0},
      // A count with bit 31 set, sign-extended, is huge: the block paths take it.
      {kMemcpy, {kDst, kSrc, sx(0x80000000u)}, 0x40F9D4}, {kMemset, {kDst, 1, sx(0x80000000u)}, 0x40FA9C},
      {kStrncpy, {kDst + 8, kSrc, sx(0x80000005u)}, 0x410498},
  };
  for (const auto& k : cases) {
    harness::reset_run();
    EeContext& c = ps2::live_context;
    const harness::Setup s = setup_with(k.start, window(15), k.args);
    // init rewrites the whole window, so the zero at kSrc + 40 has to be placed after it. The
    // strings at kSrc are then 40 bytes long, enough to go round the quadword loops.
    s.init(c);
    *ram(kSrc + 40) = 0;
    c.gpr[ra].lo = 0x1000;
    c.pc = k.start;
    harness::Outcome o;
    harness::drive(0, true, 1, o, s.writes);  // one dispatch, every budget check leaving
    // The block addresses are multiples of 4, so the low bit is free to carry the mark.
    EXPECT_EQ(c.pc, k.head | 1u) << std::hex << k.start;
  }
}

// strcat reaches strcpy by a direct call and resumes at its return point.
TEST_F(Bytes, StrcatCallsStrcpy) {
  std::vector<u8> image = window(16);
  std::memcpy(at_p(image, kDst), "head", 5);
  std::memcpy(at_p(image, kSrc), "tail", 5);
  const harness::Setup st = setup_with(kStrcat, image, {kDst, kSrc, 0});
  const harness::Outcome o = plain(kStrcat, st);
  const std::vector<u32>& p = harness::probes();
  const auto call = std::find(p.begin(), p.end(), 0x410118u);
  ASSERT_NE(call, p.end());
  // The search starts at the call, so the return point has to be entered after strcpy and not
  // merely somewhere in the run.
  EXPECT_EQ(std::find(call, p.end(), 0x40FFC0u) != p.end(), true);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&o.memory[0][kDst - kBase])), "headtail");
  // The inner call replaces ra, so the harness's return address must have been restored from
  // strcat's frame.
  EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
  EXPECT_TRUE(harness::same_in_all_modes(kStrcat, st));
}

// ---- the library state and the generator --------------------------------------------------

u32 lcg(u32 x) { return x * 1103515245u + 12345u; }

// rand and srand store the seed field of the record 0x4F5A8C names, and nothing else.
constexpr u32 kSeedField = 0x58;

// Fills the seed of both records, but points the library at the first and allows writes only to
// that one's seed.
harness::Setup state_setup(u32 seed, u32 seed2 = 0) {
  return harness::Setup{[=](EeContext&) {
                          wr32(kStatePtr, kState);
                          wr32(kState + kSeedField, seed);
                          wr32(kState2 + kSeedField, seed2);
                        },
                        {{ram(kState), 0x800}},
                        100000,
                        {{kState + kSeedField, 4}}};
}

TEST_F(Bytes, RandFromSeedZero) {
  harness::Setup st = state_setup(0);
  harness::Outcome o = plain(kRand, st);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0x3039u);
  EXPECT_EQ(rd32(kState + 0x58), 0x3039u);
  EXPECT_EQ(o.cycles, 12u);
  EXPECT_TRUE(harness::same_in_all_modes(kRand, st));
  // The next two calls, on the state the first left.
  const u32 want[] = {0x53DC167E, 0x270427DF};
  const u32 seeds[] = {0xD3DC167E, lcg(0xD3DC167E)};
  u32 seed = 0x3039;
  for (int i = 0; i < 2; ++i) {
    o = plain(kRand, state_setup(seed));
    EXPECT_EQ(o.ctx.gpr[v0].lo, want[i]);
    EXPECT_EQ(rd32(kState + 0x58), seeds[i]);
    // Must be read before the next setup writes the record again; it carries the state from one
    // run into the next.
    seed = rd32(kState + 0x58);
  }
}

TEST_F(Bytes, RandLeavesItsRegistersAsTheGuestDoes) {
  std::mt19937 g(42);
  for (int i = 0; i < 2000; ++i) {
    const u32 seed = g();
    const harness::Outcome o = plain(kRand, state_setup(seed));
    const u32 next = lcg(seed);
    // The guest multiplies signed words, which matters only for HI. Seed 0xFFFFFFFF gives
    // -0x41C64E6D, so LO is 0xBE39B193 sign-extended and HI is -1; an unsigned product would leave
    // 0x41C64E6C in HI.
    const i64 product = static_cast<i64>(static_cast<i32>(seed)) * 0x41C64E6D;
    ASSERT_EQ(o.ctx.gpr[v0].lo, next & 0x7FFFFFFFu) << std::hex << seed;
    ASSERT_EQ(rd32(kState + 0x58), next);
    // v1 keeps the new seed with bit 31, sign-extended, whereas v0 has that bit cleared.
    ASSERT_EQ(o.ctx.gpr[v1].lo, sx(next));
    ASSERT_EQ(o.ctx.gpr[a0].lo, 0x41C64E6Du);
    ASSERT_EQ(o.ctx.gpr[a1].lo, kState);
    ASSERT_EQ(o.ctx.lo.lo, sx(static_cast<u32>(product)));
    ASSERT_EQ(o.ctx.hi.lo, sx(static_cast<u32>(static_cast<u64>(product) >> 32)));
  }
}

// A chain of calls on one live state, against the host generator.
TEST_F(Bytes, RandSequenceFollowsTheHostGenerator) {
  harness::reset_run();
  wr32(kStatePtr, kState);
  wr32(kState + 0x58, 0x1234567);
  u32 seed = 0x1234567;
  for (int i = 0; i < 500; ++i) {
    harness::Outcome o;
    // Only ra and pc are set again on each pass. The seed stays in guest memory, so one wrong
    // store would upset the calls after it.
    EeContext& c = ps2::live_context;
    c.gpr[ra].lo = 0x1000;
    c.pc = kRand;
    harness::drive(harness::Mode::plain, 10, o, {{kState + kSeedField, 4}});
    ASSERT_TRUE(o.finished);
    seed = lcg(seed);
    ASSERT_EQ(c.gpr[v0].lo, seed & 0x7FFFFFFFu) << i;
  }
}

TEST_F(Bytes, SrandStoresTheLowWord) {
  harness::Setup st = state_setup(77);
  // The original init is copied out first, so the new one can run it and then add the argument in
  // a0.
  auto init = st.init;
  st.init = [init](EeContext& c) {
    init(c);
    c.gpr[a0].lo = sx(0x80000000u);
  };
  const harness::Outcome o = plain(kSrand, st);
  EXPECT_EQ(rd32(kState + 0x58), 0x80000000u);
  // The argument's upper half is all ones after sign extension, so a 64-bit store would show in
  // this word.
  EXPECT_EQ(rd32(kState + 0x5C), 0u);
  // 0x4F0000 is the upper part of 0x4F5A8C, left over from forming the address of the pointer
  // word.
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0x4F0000u);
  EXPECT_EQ(o.ctx.gpr[v1].lo, kState);
  EXPECT_EQ(o.cycles, 4u);
  EXPECT_TRUE(harness::same_in_all_modes(kSrand, st));
}

TEST_F(Bytes, LibStateReadsThePointerWord) {
  // Reads the pointer word only: no region to write.
  harness::Setup st{[](EeContext&) { wr32(kStatePtr, 0x80001230u); }, {}, 100000, {}};
  const harness::Outcome o = plain(kLibState, st);
  // The pointer is loaded as a signed word, so a value with bit 31 set comes back with its upper
  // half all ones.
  EXPECT_EQ(o.ctx.gpr[v0].lo, sx(0x80001230u));
  EXPECT_EQ(o.ctx.gpr[v1].lo, 0x4F0000u);
  EXPECT_EQ(o.cycles, 3u);
}

// Repointing 0x4F5A8C to a second record changes the seed used from the next call on.
TEST_F(Bytes, ASecondStateIsUsedOnceThePointerMoves) {
  harness::reset_run();
  wr32(kStatePtr, kState);
  wr32(kState + 0x58, 5);
  wr32(kState2 + 0x58, 900);
  // Runs one routine on the live context without any setup, so the records and the pointer carry
  // over from call to call.
  auto call = [](u32 start, u64 arg) {
    harness::Outcome o;
    EeContext& c = ps2::live_context;
    c.gpr[a0].lo = arg;
    c.gpr[ra].lo = 0x1000;
    c.pc = start;
    // The seed of either record.
    harness::drive(harness::Mode::plain, 10, o, {{kState + kSeedField, 4}, {kState2 + kSeedField, 4}});
    EXPECT_TRUE(o.finished);
    return c.gpr[v0].lo;
  };
  EXPECT_EQ(call(kRand, 0), lcg(5) & 0x7FFFFFFF);
  wr32(kStatePtr, kState2);
  EXPECT_EQ(call(kLibState, 0), kState2);
  EXPECT_EQ(call(kRand, 0), lcg(900) & 0x7FFFFFFF);
  call(kSrand, 31);
  EXPECT_EQ(rd32(kState2 + 0x58), 31u);
  EXPECT_EQ(rd32(kState + 0x58), lcg(5));  // the first record is left as it was
  wr32(kStatePtr, kState);
  // The first record continues from lcg(5), the value its last call left, untouched by the rand
  // and srand calls made on the second.
  EXPECT_EQ(call(kRand, 0), lcg(lcg(5)) & 0x7FFFFFFF);
}

// ---- entry sweep ----------------------------------------------------------------------------

harness::Setup sweep_setup(u64 a0_value) {
  // Gives the registers values that suit an entry at an inner block, where the instructions that
  // would normally set them have been skipped. Both buffers hold the same 34 characters and zero,
  // so the compare has equal strings to walk.
  return harness::Setup{[a0_value](EeContext& c) {
                          std::memset(ram(kBase), 0, kSize);
                          std::memcpy(ram(kSrc), "sweep string, two blocks and a bit", 35);
                          std::memcpy(ram(kDst), "sweep string, two blocks and a bit", 35);
                          wr32(kStatePtr, kState);
                          c.gpr[a0].lo = a0_value;
                          c.gpr[a1].lo = kSrc;
                          c.gpr[a2].lo = 64;
                          c.gpr[v1].lo = kDst + 0x100;
                          c.gpr[sp].lo = kSp;
                          // The byte patterns the loops keep in t5 and t6.
                          c.gpr[13] = Reg128{0x0101010101010101ull, 0x0101010101010101ull};
                          c.gpr[14] = Reg128{0x8080808080808080ull, 0x8080808080808080ull};
                          wr32(kSp + 16, 0x1000);  // strcat's saved ra, for its return point
                        },
                        {{ram(kBase), kSize}},
                        4000,
                        // The window the registers point into, and the seed.
                        {{kBase, kSize}, {kState + kSeedField, 4}}};
}

template <class Info>
void expect_sweep(const std::vector<u32>& entries, u64 a0_value) {
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<Info>(entries, sweep_setup(a0_value))));
}

TEST_F(Bytes, EntrySweepOfTheByteRoutines) {
  testsupport::StderrCapture quiet;
  // memcpy's byte loop runs to the -1 mark in a0: swept on its own below.
  std::vector<u32> e40c = harness::entries_in<U40C>(
      {{0x40ECE0, 0x40ECEC}, {0x40F9B0, 0x40FA60}, {0x40FA60, 0x40FB20}, {0x40FBC0, 0x40FC00}, {0x40FEA8, 0x410000}});
  // This block needs -1 in a0 to stop and the general sweep passes kDst, so it is taken out of the
  // list here. The count of 16 below is checked after the removal.
  std::erase(e40c, kit::entry_number<0x40C000>(0x40FA3C));
  const std::vector<u32> e410 = harness::entries_in<U410>({{0x410000, 0x410528}});
  EXPECT_EQ(e40c.size() - 1, 16u);
  EXPECT_EQ(e410.size() - 1, 28u);
  expect_sweep<U40C>(e40c, kDst);
  expect_sweep<U410>(e410, kDst);
  // With a0 already at the mark, the byte loop has nothing left to count down.
  expect_sweep<U40C>({0, kit::entry_number<0x40C000>(0x40FA3C)}, ~0ull);
}

}  // namespace
