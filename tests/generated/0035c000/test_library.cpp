// The library leaves of unit 0x35C000 (with the harness probes) against host
// models of their stated results: the C library's string and memory
// functions, 64-bit arithmetic, std::stable_sort and the generator x' = 5x + 1,
// and the busy-wait fast-forward over the game's eight words of random_step.
// Every call runs in the three modes of the harness.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "runtime/fast_forward.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x35C000>;

// Guest addresses of the eight routines called below, in ascending order. The entry sweep relies
// on that order when it tests whether an entry lies from kSort up to kRandom.
constexpr u32 kStrCopyEnd = 0x35C488, kPrefix = 0x35C4C0, kWrap = 0x35C508, kMemCopy = 0x35C528,
              kPermille = 0x35C558, kSort = 0x35C5D0, kRandom = 0x35C678, kWordCopy = 0x35C698;
constexpr u32 kLibraryEnd = 0x35C6F0;
// random_step finds its state word through gp, so a run needs c.gpr[gp] set to kGp; with 0x500000
// the word stands at 0x4F9A44.
constexpr u32 kGp = 0x500000, kState = kGp - 0x65BC;
constexpr u32 kDst = 0x100000, kSrc = 0x110000, kBufBytes = 0x1000, kSp = 0x1F0000;

// The memory a run works on: both buffers, the generator's word and the 0x40 bytes below the stack
// pointer. call() pairs its snapshots with these regions by index, so the order must be the same
// each time this is called.
std::vector<harness::Region> regions() {
  return {{ram(kDst), kBufBytes}, {ram(kSrc), kBufBytes}, {ram(kState), 4}, {ram(kSp - 0x40), 0x40}};
}

// A run of `routine` in the three modes with a0..a2 on the buffers as they
// stand (each mode starts from them); it may store to `writes`. Gives the
// plain outcome.
harness::Outcome call(u32 routine, u64 x, u64 y, u64 z, Spans writes) {
  // The snapshot is taken before the first mode runs, since that run may already change the
  // buffers. Each start copies it back, so tests set up memory first and then call.
  std::vector<std::vector<u8>> before;
  for (const harness::Region& r : regions()) before.emplace_back(r.data, r.data + r.size);
  harness::Setup s{.init = from_marked(kSp, kGp,
                                       [&](EeContext& c) {
                                         for (std::size_t i = 0; i < before.size(); ++i)
                                           std::memcpy(regions()[i].data, before[i].data(), before[i].size());
                                         c.gpr[a0].lo = x;
                                         c.gpr[a1].lo = y;
                                         c.gpr[a2].lo = z;
                                       }),
                   .memory = regions(),
                   .writes = std::move(writes)};
  return harness::checked_run(routine, s);
}

// Fixture for the library tests: the destination starts as 0xEE, so that a stray store shows, and
// the source as zeros. Tests that loop over trials refill the buffers themselves, because SetUp
// runs once per test.
class Library : public UnitTest<0x35C000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
    std::memset(ram(kDst), 0xEE, kBufBytes);
    std::memset(ram(kSrc), 0, kBufBytes);
  }
  // The seed is fixed and gtest builds a new fixture for each test, so the cases drawn in one test
  // do not depend on which others ran before it.
  std::mt19937 rng{0x35C488};
  // Gives n bytes from `lowest` to 255. Strings ask for 1, which keeps a terminator out of the
  // text; raw copies ask for 0. The distribution draws int because the standard does not allow it
  // a byte type.
  std::vector<u8> random_bytes(std::size_t n, u8 lowest) {
    std::uniform_int_distribution<int> d(lowest, 255);
    std::vector<u8> v(n);
    for (u8& b : v) b = static_cast<u8>(d(rng));
    return v;
  }
};

// ---- random_step -------------------------------------------------------------------------

TEST_F(Library, RandomStepGivesTheStatedSequence) {
  // The larger inputs check the wrap at 32 bits: 5 * 0xFFFFFFFF + 1 leaves 0xFFFFFFFC, and 5 *
  // 0x33333333 is 0xFFFFFFFF, so adding 1 gives 0.
  const struct {
    u32 x, next;
  } cases[] = {{0, 1}, {1, 6}, {6, 31}, {0xFFFFFFFF, 0xFFFFFFFC}, {0x33333333, 0}, {0x80000000, 0x80000001}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.x);
    wr32(kState, k.x);
    const harness::Outcome o = call(kRandom, 0, 0, 0, {{kState, 4}});
    EXPECT_EQ(rd32(kState), k.next);
    // The result is a 32-bit word held sign-extended in a 64-bit register: 0x80000001 is expected
    // as 0xFFFFFFFF80000001, in v1 as well as in v0.
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(k.next));
    EXPECT_EQ(o.ctx.gpr[v1].lo, sx(k.next));
    EXPECT_EQ(o.cycles, 7u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, gp, sp, ra}));
  }
}

TEST_F(Library, RandomStepFollowsTheHostGeneratorOverManySteps) {
  u32 x = 0x2545F491;
  for (u32 i = 0; i < 3000; ++i) {
    // Each step starts from the host's value and not from the word the last run left. The init
    // stores it again for each mode, since a run has already moved the word on.
    const u32 from = x;
    x = 5 * x + 1;
    // A third of the steps in the three modes, the rest plain.
    harness::Setup s{.init =
                         [from](EeContext& c) {
                           wr32(kState, from);
                           c.gpr[gp].lo = kGp;
                         },
                     .memory = regions(),
                     .writes = {{kState, 4}}};
    const harness::Outcome o = i % 3 == 0 ? harness::checked_run(kRandom, s) : harness::run(kRandom, harness::Mode::plain, s);
    ASSERT_EQ(rd32(kState), x) << "step " << i;
    ASSERT_EQ(o.ctx.gpr[v0].lo, sx(x));
  }
}

// n calls leave the state the fast-forward leaves after n passes, when the
// game's eight words stand at 0x35C678 (the loop's own windows are fixtures).
TEST_F(Library, RandomStepMatchesTheFastForwardOfTheWaitLoop) {
  const u32 words[8] = {0x8F829A44, 0x00021880, 0x00621821, 0x24630001,
                        0x0060102D, 0x03E00008, 0xAF839A44, 0x00000000};
  std::memcpy(ram(0x35C678), words, sizeof words);
  // The two loop windows overlap: one fixture stretch, each window read from it.
  ps2::WaitLoopWindows windows = ps2::kWaitLoopWindows;
  // Each word is filled from its own address, so no two are alike and a window taken from the
  // wrong place would hold different words.
  for (u32 a = 0x398CE8; a < 0x398D20; a += 4) wr32(a, 0xF1F00000u + a);
  for (u32 w = 0; w < 2; ++w) {
    windows[w].known = true;
    std::memcpy(windows[w].words.data(), ram(windows[w].start), 32);
  }
  constexpr u32 kFlag = kGp - 0x6480;
  for (const u32 n : {1u, 2u, 7u, 100u, 1000u}) {
    SCOPED_TRACE(n);
    const u32 x0 = 0x1234567u * n;
    wr32(kState, x0);
    // The init sets gp alone and leaves the state word, so each run goes on from the last and n
    // runs make n steps from x0.
    for (u32 i = 0; i < n; ++i) ASSERT_TRUE(harness::run(kRandom, harness::Mode::plain,
                                                         {.init = [](EeContext& c) { c.gpr[gp].lo = kGp; },
                                                          .writes = {{kState, 4}}})
                                                .finished);
    const u32 stepped = rd32(kState);
    // The fast-forward must start where the single steps did, so x0 is put back after their result
    // has been saved in `stepped`.
    wr32(kState, x0);
    wr32(kFlag, 0x77);
    EeContext c{};
    c.gpr[gp].lo = kGp;
    c.gpr[s0].lo = 0x77;
    // A budget of n - 1 passes is expected to advance the state n times. For n = 1 the budget is 0
    // and one step is still expected.
    c.budget = static_cast<i32>(ps2::kWaitLoopPassCycles * (n - 1));
    ASSERT_EQ(ps2::fast_forward_wait_loop_with(c, 0, windows, [](EeContext&) { return false; }), 0u);
    EXPECT_EQ(rd32(kState), stepped);
    // A second check against lcg_advance, so that the stepped runs and the fast-forward cannot
    // agree on a wrong state unnoticed.
    EXPECT_EQ(stepped, ps2::lcg_advance(x0, n));
  }
}

// ---- strings -----------------------------------------------------------------------------

TEST_F(Library, StrCopyEndCopiesLikeTheHostAndPointsAtTheTerminator) {
  for (u32 trial = 0; trial < 60; ++trial) {
    // The first three trials fix the lengths 0, 1 and 2; later ones draw 0 to 199. Both addresses
    // get an offset of 0 to 15, so the two strings are often aligned differently.
    const u32 len = trial < 3 ? trial : rng() % 200;
    const u32 d = kDst + rng() % 16, s = kSrc + rng() % 16;
    std::vector<u8> text = random_bytes(len, 1);
    text.push_back(0);
    std::memset(ram(kSrc), 0, kBufBytes);
    std::memcpy(ram(s), text.data(), text.size());
    std::memset(ram(kDst), 0xEE, kBufBytes);
    // The host copies into a buffer with the same 0xEE fill, and the whole buffer is compared, so
    // a byte stored before the text or after its terminator fails the test.
    std::vector<u8> want(kBufBytes, 0xEE);
    std::strcpy(reinterpret_cast<char*>(want.data() + (d - kDst)), reinterpret_cast<const char*>(text.data()));
    const harness::Outcome o = call(kStrCopyEnd, d, s, 0, {{d, len + 1}});
    ASSERT_EQ(0, std::memcmp(ram(kDst), want.data(), kBufBytes)) << "length " << len;
    // v0 and a0 end on the copied terminator, while a1 ends one past the source's. A text of 2
    // bytes gives d + 2 and s + 3, in 7 + 7 * 2 = 21 cycles.
    EXPECT_EQ(o.ctx.gpr[v0].lo, d + len);
    EXPECT_EQ(o.ctx.gpr[a0].lo, d + len);
    EXPECT_EQ(o.ctx.gpr[a1].lo, s + len + 1);
    EXPECT_EQ(o.cycles, 7u + 7u * len);
  }
}

// The host's answer: 0 equal, 1 when p is a proper prefix of s, -1 otherwise;
// `at` the index where the comparison stopped.
int host_prefix(const std::string& s, const std::string& p, u32& at) {
  at = 0;
  while (true) {
    // The end of p is tested before the end of s, so two strings that end together give 0. For
    // "ab" and "abc" p has not ended at index 2 but s has, which gives -1.
    if (at == p.size()) return at < s.size() ? 1 : 0;
    if (at >= s.size() || s[at] != p[at]) return -1;
    ++at;
  }
}

TEST_F(Library, StrPrefixCompareAgreesWithTheHost) {
  std::vector<std::pair<std::string, std::string>> pairs = {
      {"abc", "ab"}, {"ab", "abc"}, {"abc", "abc"}, {"abc", ""}, {"", ""}, {"", "a"}, {"abd", "abc"},
      {"\x80\xFF", "\x80\xFF"}, {"\x80", "\x81"}};
  for (u32 i = 0; i < 80; ++i) {
    const std::vector<u8> b = random_bytes(rng() % 12, 1);
    std::string s(b.begin(), b.end());
    // p begins as a prefix of s, from empty up to the whole of it. A changed last character forces
    // a difference at that index, and the swap can make p the longer string.
    std::string p = s.substr(0, rng() % (s.size() + 1));
    if (i % 3 == 0 && !p.empty()) p.back() = static_cast<char>(p.back() == 'x' ? 'y' : 'x');
    if (i % 5 == 0) std::swap(s, p);
    pairs.emplace_back(s, p);
  }
  for (const auto& [s, p] : pairs) {
    SCOPED_TRACE("s \"" + s + "\" p \"" + p + "\"");
    std::memset(ram(kSrc), 0, kBufBytes);
    // The copy takes one byte more than the size to bring the terminator along. p lies 0x800 above
    // s, far beyond the 11 characters a drawn string can have.
    std::memcpy(ram(kSrc), s.c_str(), s.size() + 1);
    std::memcpy(ram(kSrc + 0x800), p.c_str(), p.size() + 1);
    u32 at = 0;
    const int want = host_prefix(s, p, at);
    const harness::Outcome o = call(kPrefix, kSrc, kSrc + 0x800, 0, {});
    EXPECT_EQ(o.ctx.gpr[v0].lo, static_cast<u64>(static_cast<i64>(want)));
    // 6 a matched character; the stop costs 7 at the end of p, 9 at a difference.
    EXPECT_EQ(o.cycles, (at == p.size() ? 7u : 9u) + 6u * at);
  }
}

// ---- wrap, copies, per-mille ---------------------------------------------------------------

TEST_F(Library, WrapRangeComparesSigned64BitLowFirst) {
  // A value below lo gives hi, one above hi gives lo, and others stay. With lo 5 and hi 1 the
  // value 3 fails both tests; the answer 1 shows that the low test comes first and its result is
  // not tested again. The low exit costs 6, the others 7.
  const struct {
    i64 lo, x, hi, want;
    u64 cycles;
  } cases[] = {
      {0, -1, 9, 9, 6},   {0, 10, 9, 0, 7},  {0, 5, 9, 5, 7},  {0, 0, 9, 0, 7},  {0, 9, 9, 9, 7},
      {5, 3, 1, 1, 6},    {5, 7, 1, 5, 7},   {-10, -11, -2, -2, 6},
      {0, i64{0x100000000}, 9, 0, 7},  // all 64 bits count
      {i64{-0x100000000}, -1, 9, -1, 7},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.lo << " " << k.x << " " << k.hi);
    const harness::Outcome o = call(kWrap, static_cast<u64>(k.lo), static_cast<u64>(k.x), static_cast<u64>(k.hi), {});
    EXPECT_EQ(static_cast<i64>(o.ctx.gpr[v0].lo), k.want);
    EXPECT_EQ(static_cast<i64>(o.ctx.gpr[a1].lo), k.want);
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, gp, sp, ra}));
  }
}

TEST_F(Library, MemCopyBytesCopiesLikeMemcpyForward) {
  for (u32 trial = 0; trial < 40; ++trial) {
    // The first trials take the counts 0, -5 and 1. A count of 0 or less copies nothing, so the
    // permitted write span is clamped to zero bytes too.
    const i64 n = trial == 0 ? 0 : trial == 1 ? -5 : trial == 2 ? 1 : static_cast<i64>(rng() % 300);
    const u32 d = kDst + rng() % 16, s = kSrc + rng() % 16;
    const std::vector<u8> bytes = random_bytes(kBufBytes, 0);
    std::memcpy(ram(kSrc), bytes.data(), kBufBytes);
    std::memset(ram(kDst), 0xEE, kBufBytes);
    std::vector<u8> want(kBufBytes, 0xEE);
    if (n > 0) std::memcpy(want.data() + (d - kDst), ram(s), static_cast<std::size_t>(n));
    const harness::Outcome o =
        call(kMemCopy, d, s, static_cast<u64>(n), {{d, static_cast<u32>(std::max<i64>(n, 0))}});
    ASSERT_EQ(0, std::memcmp(ram(kDst), want.data(), kBufBytes)) << "count " << n;
    // v0 ends one past the last byte stored and a3 holds the number copied. A count of -5 gives d,
    // 0 and 4 cycles; a count of 3 gives d + 3, 3 and 28 cycles.
    EXPECT_EQ(o.ctx.gpr[v0].lo, d + static_cast<u64>(std::max<i64>(n, 0)));
    EXPECT_EQ(o.ctx.gpr[a3].lo, static_cast<u64>(std::max<i64>(n, 0)));
    EXPECT_EQ(o.cycles, n > 0 ? 4u + 8u * static_cast<u64>(n) : 4u);
  }
}

// Overlapping forward: each byte is copied after the one before it was stored.
TEST_F(Library, MemCopyBytesOverlappingForwardRepeatsThePattern) {
  // Only bytes 0 to 3 get the pattern. Byte 8 is copied from byte 4, which this same call has just
  // stored, so 0x10 to 0x13 repeat; a copy that saved the source first would put the old 0xEE
  // there.
  for (u32 i = 0; i < 4; ++i) ram(kDst)[i] = static_cast<u8>(0x10 + i);
  call(kMemCopy, kDst + 4, kDst, 12, {{kDst + 4, 12}});
  for (u32 i = 0; i < 16; ++i) EXPECT_EQ(ram(kDst)[i], 0x10 + i % 4) << i;
}

TEST_F(Library, PermilleIsTheRatioOfTheHalvedOperands) {
  struct Case {
    u32 p, w;
  };
  // The corners are a zero w, p above w, and values on both sides of 0x3FFFFF. 0x400000 over
  // 0x800000 is halved twice, to 0x100000 over 0x200000, and gives 500.
  std::vector<Case> cases = {{5, 0},        {0, 0},        {0x400000, 0x800000}, {1, 3},          {3, 3},
                             {0x3FFFFF, 0x3FFFFF}, {0x3FFFFF, 0x400000}, {0xFFFFFFFF, 0xFFFFFFFF},
                             {1, 0xFFFFFFFF}, {0, 7},      {7, 7000}};
  for (u32 i = 0; i < 200; ++i) {
    const u32 w = rng() >> (rng() % 32);
    // The sum is made in 64 bits because w + 1 would wrap to 0 for 0xFFFFFFFF, and a remainder by
    // 0 is undefined. p never exceeds w here; the fixed case 5 over 0 covers that side.
    cases.push_back({w == 0 ? 0 : static_cast<u32>(rng() % (u64{w} + 1)), w});
  }
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.p << " / " << k.w);
    u64 want = 1000, p = k.p, w = k.w, halvings = 0;
    if (w >= p) {
      // Both operands are halved until w is at most 0x3FFFFF. Since p is no larger, 1000 * p is
      // then at most 4,194,303,000, which fits in 32 bits. The bits shifted out are lost: 1 over
      // 0xFFFFFFFF gives 0.
      for (; w > 0x3FFFFF; ++halvings) w >>= 1, p >>= 1;
      want = w == 0 ? 0 : 1000 * p / w;
    }
    // The words as given and as a load leaves them, sign-extended: unsigned either way.
    for (const bool extended : {false, true}) {
      SCOPED_TRACE(extended);
      const harness::Outcome o =
          call(kPermille, extended ? sx(k.p) : k.p, extended ? sx(k.w) : k.w, 0, {});
      EXPECT_EQ(o.ctx.gpr[v0].lo, want);
      const u64 cycles = k.w < k.p ? 5 : halvings ? 18 + 7 * halvings : w == 0 ? 11 : 15;
      EXPECT_EQ(o.cycles, cycles);
      // v1 is checked for the limit only when p is not above w; the early answer of 1000 makes no
      // such promise.
      if (k.w >= k.p) {
        EXPECT_EQ(o.ctx.gpr[v1].lo, 0x3FFFFFu);
      }
    }
  }
}

// ---- sort_pairs ----------------------------------------------------------------------------

struct Pair {
  // Eight bytes with the value first, so the key a sort compares is at +4. The struct is copied to
  // and from guest memory as it stands, so its layout must not change.
  u32 value, key;
};

TEST_F(Library, SortPairsIsAStableSortByUnsignedKey) {
  for (u32 trial = 0; trial < 60; ++trial) {
    const u32 n = trial < 4 ? trial : 2 + rng() % 40;
    const bool ascending = trial % 2 == 0;
    std::vector<Pair> pairs(n);
    for (u32 i = 0; i < n; ++i) {
      // Few keys, so that equal keys meet; some with bit 31 set.
      const u32 pick = rng() % 6;
      // The values number the pairs in their first order, which shows whether equal keys changed
      // places. Keys from 0x80000000 would sort first if taken as signed; they must count as the
      // largest.
      pairs[i] = {0xA0000000u + i, pick == 5 ? 0x80000000u + static_cast<u32>(rng() % 3) : pick};
    }
    if (n != 0) std::memcpy(ram(kDst), pairs.data(), 8 * n);
    std::vector<Pair> want = pairs;
    std::stable_sort(want.begin(), want.end(), [ascending](const Pair& a, const Pair& b) {
      return ascending ? a.key < b.key : a.key > b.key;
    });
    // The stated steps' costs: a compare 8 ascending, 7 descending; a swap
    // 11; an outer step 8; the head 10 (6 to return at once), the tail 3.
    u64 cycles = n <= 1 ? 6 : 13;
    {
      // An insertion sort on a copy counts the expected cycles. Each outer step moves one pair
      // down by swaps with its neighbour until a compare finds it in place; that last compare is
      // paid for without a swap. Equal keys stop the move, which keeps the sort stable.
      std::vector<Pair> v = pairs;
      for (u32 i = 1; n > 1 && i < n; ++i) {
        cycles += 8;
        for (u32 j = i; j > 0; --j) {
          cycles += ascending ? 8 : 7;
          const bool out = ascending ? v[j - 1].key > v[j].key : v[j - 1].key < v[j].key;
          if (!out) break;
          std::swap(v[j - 1], v[j]);
          cycles += 11;
        }
      }
    }
    const harness::Outcome o = call(kSort, kDst, n, ascending ? 1 : 0, {{kDst, 8 * n}});
    std::vector<Pair> got(n);
    if (n != 0) std::memcpy(got.data(), ram(kDst), 8 * n);
    for (u32 i = 0; i < n; ++i) {
      ASSERT_EQ(got[i].key, want[i].key) << "n " << n << " at " << i;
      ASSERT_EQ(got[i].value, want[i].value) << "n " << n << " at " << i;
    }
    // v0 tells whether there was anything to sort: 1 for a count of 0 or 1, otherwise 0.
    EXPECT_EQ(o.ctx.gpr[v0].lo, n <= 1 ? 1u : 0u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.cycles, cycles) << "n " << n;
  }
}

TEST_F(Library, SortPairsWithTwoComparesOnceAndANegativeCountReturnsOne) {
  const Pair two[2] = {{1, 9}, {2, 3}};
  std::memcpy(ram(kDst), two, sizeof two);
  harness::Outcome o = call(kSort, kDst, 2, 1, {{kDst, 16}});
  EXPECT_EQ(rd32(kDst + 4), 3u);
  EXPECT_EQ(rd32(kDst), 2u);
  // Head and tail 13, one outer step 8, one ascending compare 8 and one swap 11 make 40.
  EXPECT_EQ(o.cycles, 13u + 8u + 8u + 11u);
  // The count is passed sign-extended and no write is permitted, so a routine that took -3 as a
  // large unsigned count would be caught.
  o = call(kSort, kDst, static_cast<u64>(-3), 1, {});
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(o.cycles, 6u);
}

// ---- word_copy_covering --------------------------------------------------------------------

TEST_F(Library, WordCopyCoveringCopiesTheWordsTheBytesTouch) {
  struct Case {
    u32 d, s;
    i32 n;
  };
  std::vector<Case> cases = {{0x1002, 0x2003, 2}, {0x1000, 0x2000, 0}, {0x1001, 0x2001, -3}, {0x1003, 0x2000, 4},
                             {0x1000, 0x2003, 1}, {0x1000, 0x2000, -8}};
  for (u32 i = 0; i < 50; ++i) cases.push_back({static_cast<u32>(rng() % 16), static_cast<u32>(rng() % 16), static_cast<i32>(rng() % 100)});
  for (const Case& k : cases) {
    const u32 d = kDst + (k.d & 0xFFF), s = kSrc + (k.s & 0xFFF);
    SCOPED_TRACE(testing::Message() << std::hex << d << " " << s << " " << std::dec << k.n);
    const std::vector<u8> bytes = random_bytes(kBufBytes, 0);
    std::memcpy(ram(kSrc), bytes.data(), kBufBytes);
    std::memset(ram(kDst), 0xEE, kBufBytes);
    // The number of words reaches from the word holding the first source byte to the last one
    // touched: offset 3 with 2 bytes gives (3 + 2 + 3) >> 2 = 2. The cast to signed comes before
    // the shift, so a count of -8 gives -2, which is clamped to 0.
    const i32 words = std::max<i32>(0, static_cast<i32>((s & 3) + k.n + 3) >> 2);
    std::vector<u8> want(kBufBytes, 0xEE);
    // Both addresses are rounded down to a word, so whole words move and the bytes keep their
    // place within them, even where d and s have different offsets.
    std::memcpy(want.data() + ((d & ~3u) - kDst), ram(s & ~3u), 4u * words);
    const harness::Outcome o = call(kWordCopy, d, s, static_cast<u64>(static_cast<i64>(k.n)), {{d & ~3u, 4u * words}});
    ASSERT_EQ(0, std::memcmp(ram(kDst), want.data(), kBufBytes));
    // v0 is d plus its own offset in the word, whatever the count: an address ending in 2 gives
    // one ending in 4.
    EXPECT_EQ(o.ctx.gpr[v0].lo, d + (d & 3));
    EXPECT_EQ(o.ctx.gpr[v1].lo, d & 3);
    EXPECT_EQ(o.cycles, words > 0 ? 12u + 7u * words : 11u);
  }
}

// ---- the unit's entries ----------------------------------------------------------------------

TEST_F(Library, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  const std::vector<u32> mine = harness::entries_in<L>({{kStrCopyEnd, kLibraryEnd}});
  EXPECT_EQ(mine.size() - 1, 15u);
  harness::Setup s{.init =
                       [](EeContext& c) {
                         c.gpr[gp].lo = kGp;
                         c.gpr[sp].lo = kSp;
                         // Buffers for the copies and sorts, small counts; t2
                         // and a3 inside the pairs for the inner step's entry.
                         c.gpr[a0].lo = kDst;
                         c.gpr[a1].lo = kSrc;
                         c.gpr[a2].lo = 4;
                         c.gpr[a3].lo = kDst + 8;
                         // The sort's entries: a1 a count; at the outer step
                         // a3 is the index.
                         const u32 at = harness::sweep_address();
                         // The shared setup puts a source address in a1, which the sort's entries
                         // would take as a huge count.
                         if (at >= kSort && at < kRandom) c.gpr[a1].lo = 3;
                         if (at == 0x35C5F8) c.gpr[a3].lo = 0;
                         // An entry in the middle of a routine skips the code that would have set
                         // these registers, so they get values that keep its loads and stores
                         // inside the destination buffer.
                         c.gpr[v1].lo = kDst;
                         c.gpr[t2].lo = kDst;
                         c.gpr[t3].lo = kDst + 8;
                         c.gpr[t4].lo = 1;
                       },
                   .memory = regions(),
                   .max_dispatches = 100,
                   .writes = {{kDst, kBufBytes}, {kState, 4}},
                   .frame = 16};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
