// The slot-record setter, the result classifier, the initial-kind wrapper,
// the flag accessors, the mask combiner and the kind's image index of unit
// 0x3C8000 (with the harness probes). 0x3B0818, 0x3977B8, 0x3AFF08,
// 0x3B01B0, 0x3AFFB8 and every other unit are recording stubs; the mask
// tables (0x415718, 0x415748), the image index table (0x520508), the match
// record and the gp words are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/003c8000/board_test.h"

namespace {

using namespace board_test;

// Entry addresses of the routines in other units. Each is a stub, so a test scripts the v0 it
// answers and then reads the recorded calls to see the order and arguments.
constexpr u32 kStarted = 0x3B0818, kShown = 0x3977B8, kInputOf = 0x3AFF08, kRounds = 0x3B01B0, kInput = 0x3AFFB8;
// Both words are addressed relative to gp. The byte at kPending says whether a slot is pending,
// and the combiner test puts the slot number two bytes above it.
constexpr u32 kFlags = kGp - 25152, kPending = kGp - 25158;

// a0 is the record index and a1 the word to store. Records are 28 bytes apart and the word goes
// 0x20 bytes past a record's base, so index 1 writes 0x440D24.
TEST_F(Board, TheSlotRecordSetter) {
  for (const u32 i : {0u, 1u}) {
    SCOPED_TRACE(i);
    const harness::Outcome o = harness::checked_run(
        0x3CB8E0, {.init = from_marked(kSp, kGp,
                                       [=](EeContext& c) {
                                         // The fill covers more than both records' words, so a
                                         // store at a wrong stride or width shows up as a byte
                                         // that is no longer 0x5A.
                                         std::memset(ram(0x440CE8), 0x5A, 0x70);
                                         c.gpr[a0].lo = i;
                                         c.gpr[a1].lo = sx(0x80000005);
                                       }),
                   .writes = {{0x440D08 + 28 * i, 4}}});
    for (u32 b = 0; b < 0x70; ++b) {
      const bool written = b >= 0x20 + 28 * i && b < 0x24 + 28 * i;
      // The word is little-endian: the first written byte must be 0x05 and the fourth 0x80.
      const u8 want = written ? static_cast<u8>(0x80000005u >> (8 * (b - 0x20 - 28 * i))) : 0x5A;
      EXPECT_EQ(ram(0x440CE8 + b)[0], want) << b;
    }
    // v0 is the record's base, not the address of the stored word: 0x440D04 for index 1.
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0x440CE8u + 28 * i);
    EXPECT_EQ(o.ctx.gpr[a0].lo, 28u * i);
    EXPECT_EQ(o.ctx.gpr[v1].lo, 28u);
    // The index is scaled by a real multiply, so LO keeps the product (28 for index 1) and HI its
    // zero upper half.
    EXPECT_EQ(o.ctx.lo.lo, 28u * i);
    EXPECT_EQ(o.ctx.hi.lo, 0u);
    EXPECT_EQ(o.cycles, 7u);
  }
}

TEST_F(Board, TheResultClassifier) {
  // A pending slot gives 6 without any call. Otherwise a non-zero answer from kStarted or kShown
  // turns an input r into r + 2, or into 7 when r is negative; with both zero, r is returned
  // unchanged. A started slot skips the kShown call.
  const struct {
    const char* what;
    u8 pending;
    u64 started, shown, input;
    u64 v0;
    std::vector<u32> calls;
    u64 cycles;
  } cases[] = {
      {"a pending slot", 0x80, 1, 1, 1, 6, {}, 10},
      {"neither: the input as it is", 0, 0, 0, sx(0xFFFFFFFB), sx(0xFFFFFFFB), {kStarted, kShown, kInputOf}, 22},
      {"started, r 0", 0, 1, 0, 0, 2, {kStarted, kInputOf}, 22},
      {"started, r 4", 0, sx(0x80000000), 0, 4, 6, {kStarted, kInputOf}, 22},
      {"started, r -1", 0, 1, 0, sx(0xFFFFFFFF), 7, {kStarted, kInputOf}, 20},
      {"shown, r 3", 0, 0, 2, 3, 5, {kStarted, kShown, kInputOf}, 26},
      {"shown, r -9", 0, 0, 2, sx(0xFFFFFFF7), 7, {kStarted, kShown, kInputOf}, 24},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    harness::script(kStarted, {.v0 = k.started});
    harness::script(kShown, {.v0 = k.shown});
    harness::script(kInputOf, {.v0 = k.input});
    const harness::Outcome o = harness::checked_run(
        0x3CBE18, {.init = from_marked(kSp, kGp, [=](EeContext& c) {
                     ram(kPending)[0] = k.pending;
                     c.gpr[a0].lo = 0x81;
                   })});
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(call_targets(o), k.calls);
    // The pending case makes no calls, and back() on an empty vector would be undefined.
    if (!o.calls.empty()) {
      // kInputOf comes last in each case that calls out, so this shows that a0 survives the
      // earlier stub calls.
      EXPECT_EQ(o.calls.back().a[0], 0x81u);
    }
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_EQ(o.ctx.gpr[s0].lo, harness::register_mark(s0));
  }
}

TEST_F(Board, TheFlagAccessorsAndTheWrapper) {
  // The three values cover bit 2 clear, bit 2 already set, and other bits set including the sign
  // bit, which must survive the OR.
  for (const u32 before : {0u, 4u, 0x80000003u}) {
    SCOPED_TRACE(before);
    harness::reset_run();
    const auto init = [=](EeContext&) {
      // The words on both sides hold patterns, so a store wider than the flag word would be
      // noticed.
      wr32(kFlags - 4, 0x11111111);
      wr32(kFlags, before);
      wr32(kFlags + 4, 0x22222222);
    };
    const harness::Outcome set = harness::checked_run(0x3CBEB8, {.init = from_marked(kSp, kGp, init),
                                                                 .writes = {{kFlags, 4}}});
    EXPECT_EQ(rd32(kFlags), before | 4);
    EXPECT_EQ(rd32(kFlags - 4), 0x11111111u);
    EXPECT_EQ(rd32(kFlags + 4), 0x22222222u);
    EXPECT_EQ(set.ctx.gpr[v0].lo, sx(before | 4));
    EXPECT_EQ(set.cycles, 4u);
    // The same init runs again, so the getter reads `before` and not the value the setter left.
    const harness::Outcome get = harness::checked_run(0x3CBEC8, {.init = from_marked(kSp, kGp, init)});
    // The getter masks without normalising: a set flag reads as 4, not 1.
    EXPECT_EQ(get.ctx.gpr[v0].lo, before & 4u);
    EXPECT_EQ(get.cycles, 3u);
    EXPECT_TRUE(get.stores.empty());
  }
  for (const u8 kind : {u8{55}, u8{56}}) {
    SCOPED_TRACE(static_cast<int>(kind));
    const harness::Outcome o = harness::checked_run(
        0x3CBE88, {.init = from_marked(kSp, kGp, [=](EeContext& c) {
                     ram(kInitialKinds + 9)[0] = kind;
                     // The word at +4 of the object is the index into kInitialKinds, hence the
                     // kind byte planted at entry 9.
                     wr32(0x600004, 9);
                     c.gpr[a0].lo = 0x600000;
                   })});
    EXPECT_EQ(o.ctx.gpr[v0].lo, kind == 55 ? 1u : 0u);
    EXPECT_EQ(o.cycles, 7u + 8);  // the test's own 8 included
  }
}

TEST_F(Board, TheMaskCombiner) {
  const struct {
    const char* what;
    u8 pending, slot;
    u64 a0, rounds, input;
    u64 v0;
    std::vector<u32> calls;
  } cases[] = {
      {"no pending slot: one input of a0 & 1", 0, 0, 3, 0, 2, sx(0xC0000002), {kInputOf}},
      {"a pending slot with no rounds", 1, 0x85, 0, sx(0xFFFFFFFF), 2, 0, {kRounds}},
      {"a pending slot, three rounds", 1, 0x85, 0, 2, 1, 0x00A00005, {kRounds, kInput, kInput, kInput}},
      {"a -1 input drops the mask", 1, 0x85, 0, 1, sx(0xFFFFFFFF), 0, {kRounds, kInput, kInput}},
      {"pending slot 5, two rounds", 1, 0x05, 0, 1, 1, 0x00A00005, {kRounds, kInput, kInput}},
      // n + 1 wraps to the sign bit: the loop's test is signed, one round
      {"0x7FFFFFFF rounds wrap", 1, 0x85, 0, 0x7FFFFFFF, 1, 0x00A00005, {kRounds, kInput}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    harness::script(kInputOf, {.v0 = k.input});
    harness::script(kRounds, {.v0 = k.rounds});
    harness::script(kInput, {.v0 = k.input});
    const harness::Outcome o = harness::checked_run(
        0x3CBED8, {.init = from_marked(kSp, kGp, [=](EeContext& c) {
                     for (u32 j = 0; j < 4; ++j) {
                       // With no pending slot the input picks from this table: input 2 gives
                       // 0xC0000002, sign-extended in v0.
                       wr32(0x415718 + 4 * j, 0xC0000000u | j);
                       wr32(0x415748 + 4 * j, 0x00A00004u | j);
                     }
                     // This word sits just below the second table, where an index of -1 would
                     // land. The -1 case expects 0, so the pattern must not reach the result.
                     wr32(0x415744, 0x0F0F0F0F);
                     ram(kPending)[0] = k.pending;
                     ram(kPending + 2)[0] = k.slot;
                     c.gpr[a0].lo = k.a0;
                   })});
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(call_targets(o), k.calls);
    if (k.pending) {
      EXPECT_EQ(o.calls[0].a[0], sx(static_cast<u32>(static_cast<i8>(k.slot))));  // the signed byte
      // Call 0 asks for the rounds. An answer of n leads to n + 1 input calls, so 2 gives three
      // and -1 gives none; a1 counts them from 0.
      for (u32 r = 1; r < o.calls.size(); ++r) {
        EXPECT_EQ(o.calls[r].a[0], k.slot);  // the unsigned byte
        EXPECT_EQ(o.calls[r].a[1], r - 1);
      }
      // 7 + 4 to the pending test, 2 the rounds' call, 5 on to the loop
      // (2 when it is skipped), 15 a round, 9 to return
      const u64 rounds = o.calls.size() - 1;
      EXPECT_EQ(o.cycles, rounds ? 27 + 15 * rounds : 24u);
    } else {
      // a0 was 3, and only its low bit is passed on.
      EXPECT_EQ(o.calls[0].a[0], 1u);
      EXPECT_EQ(o.cycles, 28u);
    }
    // These registers must come back holding the marks they had on entry, on each path including
    // the skipped loop.
    for (const u32 r : {s0, s1, s2, s3, s4}) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r));
  }
}

TEST_F(Board, TheImageIndexOfAKind) {
  for (const i32 kind : {0, 7, -2}) {
    SCOPED_TRACE(kind);
    // Unsigned wrap-around makes a negative kind index below the table: -2 gives 0x520500.
    const u32 at = 0x520508 + 4 * static_cast<u32>(kind);
    const harness::Outcome o = harness::checked_run(
        0x3CBFA0, {.init = from_marked(kSp, kGp, [=](EeContext& c) {
                     wr32(at, 0x80000040u + static_cast<u32>(kind & 0xF));
                     c.gpr[a0].lo = sx(static_cast<u32>(kind));
                   })});
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(0x80000040u + static_cast<u32>(kind & 0xF)));
    EXPECT_EQ(o.ctx.gpr[a0].lo, sx(at));
    EXPECT_EQ(o.cycles, 6u);
  }
}

// ---- 0x3CBFB8 ------------------------------------------------------------------------------------------

TEST_F(Board, TheKindIconsFirstHalfRunsOnOnKind54AndBranchesOtherwise) {
  // Unit 0x3CC000 is a stub here: kind 54 runs on into its first entry with
  // a3 = x, any other kind goes to 0x3CC010 with a3 = 8 * variant; both
  // carry the variant's size word in t1 and leave the frame open.
  const struct {
    // 53 and 55 are the neighbours of 54. 0xFFFFFF36 has 54 as its low byte, so it proves that the
    // whole register is compared.
    u64 kind;
    u32 target;
    u64 a3;
  } cases[] = {{54, 0x3CC000, 0x111}, {55, 0x3CC010, 8}, {53, 0x3CC010, 8}, {sx(0xFFFFFF36), 0x3CC010, 8}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.kind);
    harness::reset_run();
    const harness::Outcome o = harness::checked_run(
        0x3CBFB8, {.init = from_marked(kSp, kGp, [=](EeContext& c) {
                     for (u32 w = 0; w < 4; ++w) wr32(0x5205A8 + 4 * w, 0x80000A01u + 0x111 * w);
                     c.gpr[a0].lo = k.kind;
                     c.gpr[a1].lo = 0x111;
                     c.gpr[a2].lo = 0x222;
                     c.gpr[a3].lo = 1;
                   })});
    // The checks below index calls[0], so a wrong call list has to stop the test here.
    ASSERT_EQ(call_targets(o), (std::vector<u32>{k.target}));
    EXPECT_EQ(o.calls[0].a[0], k.kind);
    EXPECT_EQ(o.calls[0].a[1], 0x111u);
    EXPECT_EQ(o.calls[0].a[2], 0x222u);
    EXPECT_EQ(o.calls[0].a[3], k.a3);
    // Variant 1 selects offset 8 * 1, the third word: 0x80000C23, sign-extended.
    EXPECT_EQ(o.ctx.gpr[t1].lo, sx(0x80000A01u + 0x222));  // the word at +8 of the frame's copy
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp - 32);
    for (u32 w = 0; w < 4; ++w) EXPECT_EQ(rd32(kSp - 32 + 4 * w), 0x80000A01u + 0x111 * w);
    EXPECT_EQ(rd32(kSp - 16), 0x1000u);  // ra
    EXPECT_EQ(o.cycles, k.target == 0x3CC000 ? 18u : 17u);  // the block's 17, the run-on's move 1
  }
}

}  // namespace
