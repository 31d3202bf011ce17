// The field wait, the stream-record feeding, its two-span copy and the byte
// ring of unit 0x39C000 (with the harness probes). The field routine
// 0x3F7060 of unit 0x3F4000 is a stand-in here that answers the fields a
// case scripts; the copy routine 0x40F9B0 of unit 0x40C000 and the semaphore
// routines of unit 0x400000 are recording stubs, the copy's calls also
// applied to host buffers by the tests. The byte ring is
// run against a reference ring written here from its description.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/generated/common/halting_run.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x39C000>;
using U3F4 = kit::UnitInfo<0x3F4000>;

// The stack and global pointers that from_marked and the entry sweep hand to the code. The
// feeding's frame lies below kSp, and one test reads it back there at kSp - 0x80.
constexpr u32 kSp = 0x1F0000, kGp = 0x300000;
// Both words are addressed relative to gp, here 0x2F9108 and 0x2F910C. They are adjacent, so the
// span {kFlag, 8} covers the pair and {kFlag, 4} leaves the counter out.
constexpr u32 kFlag = kGp - 0x6EF8, kCounter = kGp - 0x6EF4;
constexpr u32 kFieldWait = 0x39E470, kStop = 0x39E4A8, kFeed = 0x39E4B8, kCopy = 0x39E5C0, kSetUp = 0x39E6F8,
              kRelease = 0x39E710, kFree = 0x39E718, kCommit = 0x39E748, kReadable = 0x39E790,
              kConsume = 0x39E7E0, kEnd = 0x39E808;
constexpr u32 kField = 0x3F7060, kMemcpy = 0x40F9B0, kSpans = 0x39E948;
// The ring's data area comes first and its header follows directly: 0x600000 + 0xF0000 puts the
// header at 0x6F0000. An offset equal to the capacity would therefore address the header, not
// data.
constexpr u32 kRing = 0x600000, kCap = 0xF0000, kHeader = kRing + kCap, kWord = 0x500000;

// The fields the stand-in answers, in order (then the last one again).
struct Fields {
  std::vector<u64> answers;
  std::size_t next = 0;
} fields;

}  // namespace

// e is a 1-based index into the unit's address table, and an index outside it is recorded as
// target 0. stub_enter runs before the answer is put in v0. With an empty script v0 is left as
// stub_enter leaves it. A script {0, 1} answers 0, 1, 1, 1 and so on, so a loop waiting for a
// change from either value still ends.
void unit_003f4000(EeContext& c, u32 e, u32 d) {
  const u32 target = e >= 1 && e <= U3F4::count ? U3F4::addr[e] : 0;
  harness::stub_enter(c, target, d);
  if (target == kField && !fields.answers.empty()) {
    c.gpr[v0].lo = fields.answers[std::min(fields.next, fields.answers.size() - 1)];
    ++fields.next;
  }
}
HARNESS_UNIT_STEP(003f4000)

namespace {

class Feed : public UnitTest<0x39C000, 0x3F4000, 0x40C000, 0x400000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
  // Builds the setup shared by the tests of this fixture. The memory list is fixed: three header
  // words, the out word, and the flag with its counter. The writes list comes from each test and
  // states which bytes the routine under test may change.
  static harness::Setup setup(std::function<void(EeContext&)> init, Spans writes) {
    return {.init = from_marked(kSp, kGp, init),
            .memory = {{ram(kHeader), 12}, {ram(kWord), 4}, {ram(kFlag), 8}},
            .writes = std::move(writes)};
  }
};

// ---- the field wait -------------------------------------------------------------------------------------

TEST_F(Feed, TheFieldWaitAsksUntilTheFieldChangesThenCountsFromZero) {
  // The expected number of calls is the position of the first answer that differs from field. In
  // the last case the first answer, 0x100000001, differs from 1 in its upper half, so one call is
  // enough; a compare of low words would go on to the 2 and make three calls.
  const struct {
    u64 field;
    std::vector<u64> answers;
    u32 calls;
  } cases[] = {{1, {0}, 1},
               {1, {1, 1, 1, 0}, 4},
               {0, {0, 1}, 2},
               // 64-bit compare: the same low word is another field.
               {1, {0x100000001ull, 1, 2}, 1}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.calls);
    const harness::Outcome o = harness::checked_run(kFieldWait, setup(
                                                                    [&k](EeContext& c) {
                                                                      // The script and its position are replaced together.
                                                                      // Without the 0, a case would start wherever the one
                                                                      // before it had stopped reading.
                                                                      fields = {k.answers, 0};
                                                                      wr32(kFlag, 0);
                                                                      // Any value other than 0 would do here: it makes the
                                                                      // later check for 0 prove that the routine stored to
                                                                      // the counter.
                                                                      wr32(kCounter, 77);
                                                                      c.gpr[a0].lo = k.field;
                                                                    },
                                                                    {{kFlag, 8}}));
    ASSERT_EQ(o.calls.size(), k.calls);
    for (const auto& call : o.calls) {
      EXPECT_EQ(call.target, kField);
      // The field to compare against arrives in a0, yet the field routine is called with a0 equal
      // to 0. The wait must have moved its own argument elsewhere before the first call.
      EXPECT_EQ(call.a[0], 0u);
    }
    EXPECT_EQ(rd32(kFlag), 1u);
    EXPECT_EQ(rd32(kCounter), 0u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, sp, gp, ra}));
    // 4 to the loop, 4 a pass, 6 the stores and the return.
    EXPECT_EQ(o.cycles, 4u + 4u * k.calls + 6u);
  }
}

// The counterpart of the field wait, which sets the flag and zeroes the counter. Here the counter
// starts at 9 and must still be 9, so a count survives the stop. The writes list covers the flag's
// four bytes and no more.
TEST_F(Feed, StopCountingClearsTheFlagOnly) {
  const harness::Outcome o = harness::checked_run(kStop, setup(
                                                             [](EeContext&) {
                                                               wr32(kFlag, 1);
                                                               wr32(kCounter, 9);
                                                             },
                                                             {{kFlag, 4}}));
  EXPECT_EQ(rd32(kFlag), 0u);
  EXPECT_EQ(rd32(kCounter), 9u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra}));
  EXPECT_EQ(o.cycles, 2u);
}

// ---- the byte ring --------------------------------------------------------------------------------------

struct Ring {
  // The members follow the order of the header's words. No read position is stored: it is wpos -
  // fill, wrapped by cap, so consuming has to change nothing but fill. The values are signed,
  // which lets a test set a negative fill.
  i32 wpos, fill, cap;
};
void put_ring(const Ring& r) {
  wr32(kHeader, static_cast<u32>(r.wpos));
  wr32(kHeader + 4, static_cast<u32>(r.fill));
  wr32(kHeader + 8, static_cast<u32>(r.cap));
}
Ring get_ring() {
  return {static_cast<i32>(rd32(kHeader)), static_cast<i32>(rd32(kHeader + 4)), static_cast<i32>(rd32(kHeader + 8))};
}
bool operator==(const Ring& a, const Ring& b) { return a.wpos == b.wpos && a.fill == b.fill && a.cap == b.cap; }

class ByteRing : public Feed {
 protected:
  // Runs one ring routine on a header holding r. The two queries, kFree and kReadable, take the
  // address of an out word in a1 and ignore arg; the other routines get arg there, which for
  // commit and consume is a byte count. The header is written again on every run, so a sequence
  // has to pass in the state left by the previous step.
  static harness::Outcome op(u32 routine, const Ring& r, u64 arg) {
    return harness::checked_run(routine, setup(
                                             [r, routine, arg](EeContext& c) {
                                               put_ring(r);
                                               // A marker no query would produce as an address in
                                               // the ring. If it is still there afterwards, the
                                               // routine gave no address.
                                               wr32(kWord, 0xABCD);
                                               c.gpr[a0].lo = kRing;
                                               c.gpr[a1].lo = routine == kFree || routine == kReadable ? kWord : arg;
                                             },
                                             {{kHeader, 12}, {kWord, 4}}));
  }
};

TEST_F(ByteRing, SetUpAndRelease) {
  // The starting values 5, 6 and 7 all differ from the expected ones, so each word must really be
  // stored. The store order is pinned as well: capacity, fill, then write position.
  harness::Outcome o = op(kSetUp, {5, 6, 7}, 0);
  EXPECT_EQ(get_ring(), (Ring{0, 0, 0xF0000}));
  ASSERT_EQ(o.stores.size(), 3u);
  EXPECT_EQ(o.stores[0].addr, kHeader + 8);
  EXPECT_EQ(o.stores[1].addr, kHeader + 4);
  EXPECT_EQ(o.stores[2].addr, kHeader);
  EXPECT_EQ(o.cycles, 6u);
  // Release touches no memory at all, so the header keeps whatever it held.
  o = op(kRelease, {5, 6, 7}, 0);
  EXPECT_TRUE(o.stores.empty());
  EXPECT_EQ(o.cycles, 2u);
}

TEST_F(ByteRing, FreeSpaceAndReadableData) {
  // The count returned is a total and may reach past the end of the data area. "free, some" gives
  // 0xEFF80 bytes from offset 0x100, of which 0xEFF00 lie before the end, so a caller must split
  // the span itself. For "readable, wrapped" the start is 0x80 - 0x100 + 0xF0000 = 0xEFF80. In
  // "from the start" the sum is 0xF0000 and the remainder brings it to 0; without that the address
  // would be the header's. When the count is 0 the out word is not written.
  const struct {
    const char* what;
    u32 routine;
    Ring r;
    u64 v0;
    u32 word;  // 0xABCD: untouched
    u64 cycles;
  } cases[] = {
      {"free, some", kFree, {0x100, 0x80, kCap}, kCap - 0x80, kRing + 0x100, 11},
      {"free, full ring", kFree, {0x100, kCap, kCap}, 0, 0xABCD, 9},
      {"free, empty ring", kFree, {0, 0, kCap}, kCap, kRing, 11},
      {"readable, wrapped", kReadable, {0x80, 0x100, kCap}, 0x100, kRing + 0xEFF80, 18},
      {"readable, empty", kReadable, {0x80, 0, kCap}, 0, 0xABCD, 7},
      {"readable, from the start", kReadable, {0x300, 0x300, kCap}, 0x300, kRing, 18},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = op(k.routine, k.r, 0);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(rd32(kWord), k.word);
    // The queries must leave the header alone; callers rely on asking first and then committing or
    // consuming against the same state.
    EXPECT_EQ(get_ring(), k.r);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

TEST_F(ByteRing, CommitAndConsumeStopAtWhatThereIs) {
  // Commit limits the count to cap - fill, adds it to both words and wraps wpos: 0xEFF00 + 0x200 =
  // 0xF0100 becomes 0x100. A count of -0x10 is below the free space, so it passes the limit and
  // moves wpos from 0x10 to 0 and fill from 0x20 to 0x10. Consume limits the count to fill and
  // leaves wpos alone. Its count 0x100000000 has a low word of 0, so the result 0x20 shows that
  // the upper half takes part in the compare.
  const struct {
    const char* what;
    u32 routine;
    Ring r;
    u64 arg, v0;
    Ring after;
  } cases[] = {
      {"commit across the end", kCommit, {0xEFF00, 0x100, kCap}, 0x200, 0x200, {0x100, 0x300, kCap}},
      {"commit beyond the free space", kCommit, {0x10, kCap - 0x40, kCap}, 0x1000, 0x40, {0x50, kCap, kCap}},
      {"commit nothing", kCommit, {0x10, 0x20, kCap}, 0, 0, {0x10, 0x20, kCap}},
      // 64-bit compare: a negative count commits it as it is.
      {"commit negative", kCommit, {0x10, 0x20, kCap}, sx(0xFFFFFFF0u), sx(0xFFFFFFF0u), {0, 0x10, kCap}},
      {"consume some", kConsume, {0x10, 0x20, kCap}, 0x8, 0x8, {0x10, 0x18, kCap}},
      {"consume beyond the fill", kConsume, {0x10, 0x20, kCap}, 0x30, 0x20, {0x10, 0, kCap}},
      {"consume above 32 bits", kConsume, {0x10, 0x20, kCap}, 0x100000000ull, 0x20, {0x10, 0, kCap}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = op(k.routine, k.r, k.arg);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(get_ring(), k.after);
    // The cost is the same whether or not the count was cut down, and also for a commit of
    // nothing.
    EXPECT_EQ(o.cycles, k.routine == kCommit ? 18u : 9u);
    if (k.routine == kCommit) {
      ASSERT_EQ(o.stores.size(), 2u);  // fill, then wpos
      EXPECT_EQ(o.stores[0].addr, kHeader + 4);
      EXPECT_EQ(o.stores[1].addr, kHeader);
    }
  }
}

// A capacity of 0 reaches the guards; the console's remainder is the dividend.
TEST_F(ByteRing, ZeroCapacityReachesTheGuards) {
  // The capture has to exist before the two runs, because their messages are read from it at the
  // end.
  testsupport::StderrCapture err;
  // With a capacity of 0, a fill of -0x20 leaves 0 - (-0x20) = 0x20 bytes free, so all 8 bytes are
  // accepted. The position becomes 0x18 and stays so after the division by 0. The readable query
  // below works out 0x10 - 4 = 0xC in the same way. Both runs go on past the guard and return
  // their results.
  harness::Outcome o = op(kCommit, {0x10, -0x20, 0}, 0x8);
  EXPECT_EQ(get_ring(), (Ring{0x18, -0x18, 0}));
  o = op(kReadable, {0x10, 0x4, 0}, 0);
  EXPECT_EQ(rd32(kWord), kRing + 0xC);
  const std::string text = err.text();
  EXPECT_NE(text.find("[ee] break at 0x0039E778"), std::string::npos) << text;
  EXPECT_NE(text.find("[ee] break at 0x0039E7BC"), std::string::npos) << text;
}

// Random commits and consumes of random sizes through the queries, against a
// reference ring: the spans the queries give hold exactly the bytes written
// and not yet read, in order.
TEST_F(ByteRing, RandomSequencesAgreeWithAReferenceRing) {
  // The fixed seed makes a failing step repeatable; SCOPED_TRACE names it.
  std::mt19937 rng(130);
  i64 wpos = 0, fill = 0;
  put_ring({0, 0, static_cast<i32>(kCap)});
  for (int step = 0; step < 200; ++step) {
    SCOPED_TRACE(step);
    const Ring now = get_ring();
    const bool write = rng() % 2 == 0;
    // One draw in four asks for 0x200000 bytes, more than the whole capacity, so the limit applies
    // whatever the fill. This also brings the ring to completely full and completely empty now and
    // then, which the smaller sizes would seldom do.
    const u64 n = rng() % 4 == 0 ? 0x200000 : rng() % 0x60000;
    harness::Outcome o = op(write ? kFree : kReadable, now, 0);
    const i64 avail = write ? kCap - fill : fill;
    ASSERT_EQ(o.ctx.gpr[v0].lo, static_cast<u64>(avail));
    // With nothing available the out word still holds the marker, so there is no address to
    // compare.
    if (avail != 0) {
      // The capacity is added before the remainder because wpos - fill is negative once the data
      // wraps, and a C++ remainder would then be negative too.
      ASSERT_EQ(rd32(kWord), kRing + static_cast<u32>(write ? wpos : (wpos - fill + kCap) % kCap));
    }
    // The same header is used as for the query, so the amount moved can be checked against the
    // amount the query has just reported.
    o = op(write ? kCommit : kConsume, now, n);
    const i64 moved = std::min<i64>(static_cast<i64>(n), avail);
    ASSERT_EQ(o.ctx.gpr[v0].lo, static_cast<u64>(moved));
    if (write) {
      fill += moved;
      wpos = (wpos + moved) % kCap;
    } else {
      fill -= moved;
    }
    ASSERT_EQ(get_ring(), (Ring{static_cast<i32>(wpos), static_cast<i32>(fill), static_cast<i32>(kCap)}));
  }
}

// ---- the two-span copy ------------------------------------------------------------------------------------

constexpr u32 kDstA = 0x700000, kDstB = 0x710000, kSrcA = 0x720000, kSrcB = 0x730000;

// One recorded call of the copy routine, taken from its first three arguments. The defaulted
// comparison lets whole lists of calls be compared, order included.
struct Copy {
  u64 dst, src, n;
  bool operator==(const Copy&) const = default;
};

// The copy and the movie player's second copy of it at 0x39EEB8, which must
// do the same.
constexpr u32 kCopies[] = {kCopy, 0x39EEB8};

class TwoSpans : public Feed {
 protected:
  // Selects which of the two routines copy() runs. It is static and keeps its value between tests,
  // so each test sets it before the first call.
  static inline u32 routine = kCopy;
  // The eight arguments are two destinations with their sizes, then two sources with their
  // lengths, in a0 to a3 and t0 to t3. The writes list is empty because the bytes would be moved
  // by the recorded copy calls, not by the routine itself.
  static harness::Outcome copy(u64 size_a, u64 size_b, u64 len_a, u64 len_b) {
    return harness::checked_run(routine, setup(
                                           [=](EeContext& c) {
                                             c.gpr[a0].lo = kDstA;
                                             c.gpr[a1].lo = size_a;
                                             c.gpr[a2].lo = kDstB;
                                             c.gpr[a3].lo = size_b;
                                             c.gpr[t0].lo = kSrcA;
                                             c.gpr[t1].lo = len_a;
                                             c.gpr[t2].lo = kSrcB;
                                             c.gpr[t3].lo = len_b;
                                           },
                                           {}));
  }
  static std::vector<Copy> copies(const harness::Outcome& o) {
    std::vector<Copy> r;
    for (const auto& call : o.calls) {
      EXPECT_EQ(call.target, kMemcpy);
      r.push_back({call.a[0], call.a[1], call.a[2]});
    }
    return r;
  }
};

TEST_F(TwoSpans, TheCopiesOfEachCase) {
  // The routine returns the total copied, or 0 without any call when the sources do not fit. In
  // the first case srcA's 0x180 bytes fill dstA with 0x100, the other 0x80 open dstB, and srcB
  // follows at dstB + 0x80. An exact fit takes the same path as an overrun, which gives a copy of
  // 0 bytes. "nothing to copy" and "one byte short" (0x17F for 0x180) both return 0 and differ in
  // the calls made.
  const struct {
    const char* what;
    u64 size_a, size_b, len_a, len_b, v0;
    std::vector<Copy> want;
  } cases[] = {
      {"srcA runs on into dstB", 0x100, 0x200, 0x180, 0x40, 0x1C0,
       {{kDstA, kSrcA, 0x100}, {kDstB, kSrcA + 0x100, 0x80}, {kDstB + 0x80, kSrcB, 0x40}}},
      {"srcA fills dstA exactly", 0x100, 0x200, 0x100, 0x40, 0x140,
       {{kDstA, kSrcA, 0x100}, {kDstB, kSrcA + 0x100, 0}, {kDstB, kSrcB, 0x40}}},
      {"srcB runs on into dstB", 0x100, 0x100, 0x80, 0x100, 0x180,
       {{kDstA, kSrcA, 0x80}, {kDstA + 0x80, kSrcB, 0x80}, {kDstB, kSrcB + 0x80, 0x80}}},
      {"srcB fills dstA exactly", 0x100, 0x100, 0x80, 0x80, 0x100,
       {{kDstA, kSrcA, 0x80}, {kDstA + 0x80, kSrcB, 0x80}, {kDstB, kSrcB + 0x80, 0}}},
      {"both in dstA", 0x100, 0x100, 0x80, 0x40, 0xC0, {{kDstA, kSrcA, 0x80}, {kDstA + 0x80, kSrcB, 0x40}}},
      {"nothing to copy", 0x100, 0x100, 0, 0, 0, {{kDstA, kSrcA, 0}, {kDstA, kSrcB, 0}}},
      {"one byte short", 0x100, 0x7F, 0x100, 0x80, 0, {}},
  };
  for (const u32 r : kCopies) {
    SCOPED_TRACE(testing::Message() << std::hex << r);
    routine = r;
    for (const auto& k : cases) {
      SCOPED_TRACE(k.what);
      const harness::Outcome o = copy(k.size_a, k.size_b, k.len_a, k.len_b);
      EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
      EXPECT_EQ(copies(o), k.want);
      EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, sp, gp, ra}));
    }
    // Charges: 25 to the fit test's branch, then (the first case) 2 the case
    // branch, 3 + 4 + 5 the copies, 2 the branch; the return 13.
    EXPECT_EQ(copy(0x100, 0x200, 0x180, 0x40).cycles, 25u + 2u + 3u + 4u + 5u + 2u + 13u);
    // A refusal goes from the fit test straight to the return, 38 in all against 54 for the case
    // above.
    EXPECT_EQ(copy(0x100, 0x7F, 0x100, 0x80).cycles, 25u + 13u);
  }
}

// Random sizes that fit: the copies, applied to host buffers, leave srcA
// then srcB in dstA then dstB, and write nothing past either destination.
TEST_F(TwoSpans, RandomSpansHoldBothSourcesInOrder) {
  for (const u32 r : kCopies) {
    routine = r;
    // Seeding inside the loop gives both routines the same 300 sets of sizes.
    std::mt19937 rng(5);
    for (int step = 0; step < 300; ++step) {
      const u64 size_a = rng() % 0x40, size_b = rng() % 0x40;
      const u64 len_a = rng() % 0x40, len_b = rng() % 0x40;
      SCOPED_TRACE(testing::Message() << size_a << " " << size_b << " " << len_a << " " << len_b);
      const harness::Outcome o = copy(size_a, size_b, len_a, len_b);
      // Only the totals decide whether the sources fit; srcA alone may be longer than dstA.
      if (size_a + size_b < len_a + len_b) {
        EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
        EXPECT_TRUE(o.calls.empty());
        continue;
      }
      ASSERT_EQ(o.ctx.gpr[v0].lo, len_a + len_b);
      // The two destinations are laid end to end in one host buffer. The filler 0xEE is a value
      // neither source produces, so a byte that was skipped shows up in the final compare.
      std::vector<u8> dst(size_a + size_b, 0xEE);
      for (const Copy& k : copies(o)) {
        // The address tells the destinations apart because they start 0x10000 bytes apart and are
        // less than 0x40 bytes long. An offset in dstB is moved up by size_a to match the joined
        // buffer.
        const bool in_a = k.dst >= kDstA && k.dst < kDstB;
        const u64 at = in_a ? k.dst - kDstA : size_a + (k.dst - kDstB);
        // Checked against the single destination, before any byte is written. An overrun of dstA
        // would otherwise land in dstB's part of the joined buffer and could pass as correct.
        ASSERT_LE((in_a ? k.dst - kDstA : k.dst - kDstB) + k.n, in_a ? size_a : size_b);
        for (u64 i = 0; i < k.n; ++i) {
          const u64 s = k.src + i;
          // Bytes of srcA count up from 0 and those of srcB from 0x80. With lengths below 0x40 the
          // ranges cannot meet, so each value names its source and its index there.
          dst[at + i] = static_cast<u8>(s >= kSrcB ? 0x80 + (s - kSrcB) : s - kSrcA);
          ASSERT_LT(s >= kSrcB ? s - kSrcB : s - kSrcA, s >= kSrcB ? len_b : len_a);
        }
      }
      // With len_a 3 and len_b 2 the buffer must begin 0, 1, 2, 0x80, 0x81, wherever the border
      // between the destinations falls.
      for (u64 i = 0; i < len_a + len_b; ++i)
        ASSERT_EQ(dst[i], static_cast<u8>(i < len_a ? i : 0x80 + (i - len_a))) << i;
    }
  }
}

// ---- the feeding ------------------------------------------------------------------------------------------

// The feeding asks the movie player's input ring (0x436618, here 8 blocks
// at 0x700000, fresh, four stamp entries at 0x480000) for its spans, copies
// the record's parts into the first one through the uncached mirror, queues
// the record's stamps for the bytes copied and commits them; a record of no
// bytes queues nothing, commits 0 bytes and gives 0.
TEST_F(Feed, TheFeedingCopiesIntoTheInputRingsSpans) {
  constexpr u32 kRecord = 0x520000, kInput = 0x436618, kArea = 0x700000, kStamps = 0x480000;
  const struct {
    const char* what;
    // at and len describe the record's data; first and second are the expected lengths of its
    // parts before and after the end of the data area. For "wraps", 0x100 bytes remain before the
    // end, so 0x300 splits into 0x100 and 0x200.
    u32 at, len, first, second;
  } cases[] = {{"wraps", kRing + kCap - 0x100, 0x300, 0x100, 0x200},
               {"ends at the data area's end", kRing + kCap - 0x300, 0x300, 0x300, 0},
               {"inside", kRing + 0x40, 0x300, 0x300, 0},
               {"empty", kRing + 0x40, 0, 0, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s = setup(
        [&k](EeContext& c) {
          // The fill is 0 in all four cases and the data is still copied: the feeding goes by the
          // record's address and length, not by the ring's fill.
          put_ring({0, 0, static_cast<i32>(kCap)});
          // The clearing has to come before the field stores below, which it would otherwise wipe
          // out.
          std::memset(ram(kInput), 0, 0x60);
          wr32(kInput, kArea);
          wr32(kInput + 4, 0x20710000);
          wr32(kInput + 8, 8);
          wr32(kInput + 0x18, 0x4000);
          wr32(kInput + 0x40, 0x2A);
          wr32(kInput + 0x50, kStamps);
          wr32(kInput + 0x54, 4);
          // Four entries of 24 bytes. Filling them with 0xFF makes the zero expected at offset
          // 0x10 of the first entry a real store.
          std::memset(ram(kStamps), 0xFF, 4 * 24);
          wr32(kRecord + 8, k.at);
          wr32(kRecord + 0xC, k.len);
          wr64(kRecord + 0x10, 0x1234);
          wr64(kRecord + 0x18, 0x5678);
          c.gpr[a1].lo = kRecord;
          c.gpr[a2].lo = kRing;
        },
        {{kInput, 0x60}, {kStamps, 4 * 24}});
    const harness::Outcome o = harness::checked_run(kFeed, s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.len ? 1u : 0u);
    EXPECT_EQ(rd32(kInput + 0x14), k.len);  // committed
    // The spans were built in the feeding's own stack frame and are read from there after it has
    // returned. Six of the eight blocks are offered; 0x3000 / 6 is 0x800 bytes a block, which
    // agrees with the 0x4000 set at offset 0x18.
    EXPECT_EQ(rd32(kSp - 0x80), kArea);
    EXPECT_EQ(rd32(kSp - 0x80 + 4), 0x3000u);  // 8 blocks, two kept free
    EXPECT_EQ(rd32(kSp - 0x80 + 8), 0u);
    // The stamps for the bytes at the area's start.
    EXPECT_EQ(rd32(kInput + 0x58), k.len ? 1u : 0u);
    // An entry holds the record's two 64-bit stamps, then the offset of its bytes in the input
    // area and their count. A record without bytes leaves the entry unused.
    if (k.len) {
      EXPECT_EQ(rd64(kStamps), 0x1234u);
      EXPECT_EQ(rd64(kStamps + 8), 0x5678u);
      EXPECT_EQ(rd32(kStamps + 0x10), 0u);
      EXPECT_EQ(rd32(kStamps + 0x14), k.len);
    }
    // The copies go to the span's mirror, the record's two parts in order.
    std::vector<std::pair<u64, u64>> copies;
    // The run may also record calls to other stubs, so the list is filtered by target before
    // comparing.
    for (const auto& call : o.calls)
      if (call.target == kMemcpy) copies.push_back({call.a[0], call.a[2]});
    // The mirror address is 0x20000000 | 0x700000 = 0x20700000. For "wraps" the second part goes
    // to 0x20700100, directly behind the first, so the record ends up in one piece.
    const std::vector<std::pair<u64, u64>> want = {{0x20000000u | kArea, k.first},
                                                   {(0x20000000u | kArea) + k.first, k.second}};
    EXPECT_EQ(copies, want);  // also the copies of no bytes
  }
}

// ---- the entry sweep and the unit's other entries ---------------------------------------------------------

TEST_F(Feed, TheEntrySweepEndsFromEveryEntry) {
  // Entering routines at inner points can reach their guards, and the capture keeps such messages
  // out of the test output.
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<L>({{kFieldWait, kEnd}});
  EXPECT_EQ(mine.size() - 1, 24u);
  // An entry inside a routine skips the code that loads its registers, so those are given usable
  // values here: s0 and s1 hold the record and ring addresses also used in the feeding test, and
  // s5 lies 0x48 below the input ring. The answers 0 and 1 differ from each other, so the field
  // wait ends whatever value it compares with.
  harness::Setup s{.init =
                       [](EeContext& c) {
                         c.gpr[sp].lo = kSp;
                         c.gpr[gp].lo = kGp;
                         fields = {{0, 1}, 0};
                         put_ring({0x10, 0x20, static_cast<i32>(kCap)});
                         c.gpr[a0].lo = kRing;
                         c.gpr[a1].lo = kWord;
                         c.gpr[s0].lo = 0x520000;
                         c.gpr[s1].lo = kRing;
                         c.gpr[s5].lo = 0x4365D0;
                       },
                   .max_dispatches = 1000,
                   .writes = {{kHeader, 12}, {kWord, 4}, {kFlag, 8}, {0x436618, 0x60}, {0, 0x100}},
                   .frame = 0xA0};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
