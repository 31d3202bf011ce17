// The board's lookups and small setters of unit 0x3C8000 (with the harness
// probes). Unit 0x3CC000's drawing routines and every other unit are
// recording stubs; the node records, the initial kinds (0x520460), the byte
// pairs (0x520488), the three sprite pairs (0x520448) and the game-state
// bytes are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/003c8000/board_test.h"
#include "tests/generated/common/halting_run.h"

namespace {

using namespace board_test;

// The bytes are copied out, so a snapshot taken before a run keeps its values while the routine
// changes the memory itself.
std::vector<u8> bytes(u32 at, u32 n) { return std::vector<u8>(ram(at), ram(at) + n); }

// Bytes that differ from their neighbours and have the sign bit set in turn.
void fill(u32 at, u32 n, u8 seed) {
  // Seed 0x21 gives 0x21, 0xDC, 0x97 and so on. Even bytes have bit 0 set and odd ones bit 7, so
  // no filler byte is zero and a byte the routine clears stands out from its surroundings.
  for (u32 i = 0; i < n; ++i) ram(at)[i] = static_cast<u8>(seed + 0x3B * i) | (i & 1 ? 0x80 : 0x01);
}

// ---- the one-line stores ------------------------------------------------------------------------------

TEST_F(Board, TheNodeNumberStoreWritesTheLowHalfword) {
  // The window starts four bytes below the halfword and runs two past it, so a store that is too
  // wide or misplaced changes a byte the comparison covers.
  fill(0x440E5C, 8, 0x21);
  std::vector<u8> want = bytes(0x440E5C, 8);
  // Memory is little-endian: of 0xFFFF8123ABCD only 0xABCD is stored, 0xCD at 0x440E60 and 0xAB
  // after it.
  want[4] = 0xCD;
  want[5] = 0xAB;
  const harness::Outcome o =
      run(0x3C9358, [](EeContext& c) { c.gpr[a0].lo = 0xFFFF8123ABCDull; }, {{0x440E60, 2}});
  EXPECT_EQ(bytes(0x440E5C, 8), want);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0x440000u);
  EXPECT_EQ(o.cycles, 3u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, a0}));
}

TEST_F(Board, TheWrappersJumpOnWithTheTable) {
  // Each wrapper jumps on into its table routine with a0 = the record
  // object: the routine's first call sees it, its page time lands there,
  // and the wrapper's own words charge 3.
  const struct {
    u32 wrapper, callee, first_call;
    u16 page_time;
  } cases[] = {{0x3C9368, 0x3C80E8, 0x35C5D0, 150}, {0x3C9378, 0x3C83A8, 0x35C488, 150},
               {0x3C9388, 0x3C84B8, 0x3AD9A8, 130}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.wrapper);
    harness::reset_run();
    // the share list's queries answer: no item, no count, an empty set
    for (const u32 q : {0x3BFF48u, 0x35CD48u, 0x3ADA68u, 0x3ADA08u, 0x35C558u})
      harness::script(q, {.v0 = q == 0x3BFF48u ? sx(0xFFFFFFFF) : 0});
    const harness::Setup setup{.init = from_marked(kSp, kGp, [](EeContext&) {
                                 std::memset(ram(0x440D50), 0, 0x1C0);
                                 wr32(kSp - 448 + 48, 0);  // the share list's first pair, when it lists none
                               }),
                               .writes = {{0x440D50, 0x1C0}}};
    const harness::Outcome o = harness::checked_run(k.wrapper, setup);
    // This has to be an ASSERT, because the next check indexes the first call and would read past
    // an empty list.
    ASSERT_FALSE(o.calls.empty());
    EXPECT_EQ(o.calls[0].target, k.first_call);
    EXPECT_EQ(rd16(0x440D50 + 288), k.page_time);
    // The count is limited to the wrapper's own 0x10 bytes, four instruction words, so the cycles
    // of the routine it jumps to stay out of it.
    EXPECT_EQ(harness::own_cycles(k.wrapper, k.wrapper, k.wrapper + 0x10, setup).own, 3u);
  }
}

TEST_F(Board, TheSlotMarkerWritesOnlyWhileTheFlagIsSet) {
  const struct {
    const char* what;
    // The flag counts as set for any non-zero byte, hence the 0x80 case beside the plain 1.
    u8 flag;
    u64 slot;
    u32 cycles;
  } cases[] = {
      {"flag clear", 0, 1, 7},
      {"flag with the sign bit", 0x80, 1, 12},
      {"flag 1, slot 0", 1, 0, 12},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    fill(0x4157F0, 0x20, 0x42);
    ram(0x43B802)[0] = k.flag;
    std::vector<u8> want = bytes(0x4157F0, 0x20);
    // The snapshot starts eight bytes below the slots, and each slot takes eight bytes with the
    // mark in its second. Slot 1 gives index 8 + 8 + 1 = 17, which is address 0x415801.
    if (k.flag) want[8 + 8 * k.slot + 1] = 0xFF;
    const harness::Outcome o = run(
        0x3C94C0, [&](EeContext& c) { c.gpr[a0].lo = k.slot; }, {{0x4157F8, 0x10}});
    EXPECT_EQ(bytes(0x4157F0, 0x20), want);
    EXPECT_EQ(o.cycles, k.cycles);
    // With the flag clear, v1 still holds the upper half of the flag's address. The low half
    // 0xB802 acts as a negative offset, so 0x43B802 is reached as 0x440000 - 0x47FE.
    EXPECT_EQ(o.ctx.gpr[v1].lo, k.flag ? sx(0xFFFFFFFF) : 0x440000u);
    // With the flag set, v0 ends as the address of the slot's first byte; otherwise it keeps just
    // the upper half, 0x410000.
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.flag ? 0x4157F8u + 8 * k.slot : 0x410000u);
    EXPECT_EQ(o.ctx.gpr[a0].lo, k.flag ? 8 * k.slot : k.slot);
    if (!k.flag) {
      EXPECT_TRUE(o.stores.empty());
    }
  }
}

TEST_F(Board, TheResetClearsThePendingPair) {
  fill(kGp - 25164, 16, 0x17);
  std::vector<u8> want = bytes(kGp - 25164, 16);
  // gp-25158 .. gp-25155: 0, 0xFF, 0xFF, 0; then the word gp-25152.
  want[6] = 0;
  // Index 0 stands for gp-25164, so 7 and 8 are gp-25157 and gp-25156. Both get 0xFF, which is -1
  // when read as a signed byte.
  want[7] = 0xFF;
  want[8] = 0xFF;
  want[9] = 0;
  // Indexes 10 and 11 keep their filler: the two bytes between the pair and the word belong to
  // neither, which is why the run below lists two separate write ranges.
  for (u32 i = 12; i < 16; ++i) want[i] = 0;
  const harness::Outcome o = run(0x3C94F0, {}, {{kGp - 25158, 4}, {kGp - 25152, 4}});
  EXPECT_EQ(bytes(kGp - 25164, 16), want);
  EXPECT_EQ(o.ctx.gpr[v0].lo, sx(0xFFFFFFFF));
  EXPECT_EQ(o.cycles, 7u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0}));
}

TEST_F(Board, TheTimerPresetWritesTheRecordAndTheTurnCounter) {
  fill(0x600000, 0x14, 0x63);
  fill(kGp - 25166, 6, 0x5A);
  std::vector<u8> rec = bytes(0x600000, 0x14), turn = bytes(kGp - 25166, 6);
  // Both values are little-endian words: 2400 is 0x960, hence 0x60 followed by 0x09.
  const u8 w2400[4] = {0x60, 0x09, 0, 0}, w60[4] = {60, 0, 0, 0};
  std::memcpy(&rec[8], w2400, 4);
  std::memcpy(&rec[12], w60, 4);
  // The snapshot starts at gp-25166, so indexes 2 and 3 are the halfword at gp-25164. Its high
  // byte is expected to be cleared too, and the filler on both sides to stay.
  turn[2] = 90;
  turn[3] = 0;
  const harness::Outcome o = run(
      0x3C9888, [](EeContext& c) { c.gpr[a0].lo = 0x600000; }, {{0x600008, 8}, {kGp - 25164, 2}});
  EXPECT_EQ(bytes(0x600000, 0x14), rec);
  EXPECT_EQ(bytes(kGp - 25166, 6), turn);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 90u);
  EXPECT_EQ(o.ctx.gpr[v1].lo, 2400u);
  EXPECT_EQ(o.cycles, 7u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, v1, a0}));
}

TEST_F(Board, TheEndCounterClear) {
  fill(kGp - 27128, 6, 0x33);
  fill(0x440D00, 12, 0x44);
  std::vector<u8> g = bytes(kGp - 27128, 6), w = bytes(0x440D00, 12);
  // Index 2 is gp-27126, so this clears one halfword, while the loop below clears the whole word
  // at 0x440D04.
  g[2] = g[3] = 0;
  for (u32 i = 4; i < 8; ++i) w[i] = 0;
  const harness::Outcome o = run(0x3CA418, {}, {{kGp - 27126, 2}, {0x440D04, 4}});
  EXPECT_EQ(bytes(kGp - 27128, 6), g);
  EXPECT_EQ(bytes(0x440D00, 12), w);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0x440000u);
  EXPECT_EQ(o.cycles, 4u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0}));
}

// ---- node and table lookups ----------------------------------------------------------------------------

TEST_F(Board, TheNodeKindIsTheSignedHalfwordOfTheCursorsNode) {
  const struct {
    const char* what;
    i32 node;
    u16 kind;
  } cases[] = {
      {"node 0", 0, 17},
      {"node 35 with the sign bit", 35, 0x8001},
      {"kind 55 on node 7", 7, 55},
      {"node -1 reads below the table", -1, 0x7FFF},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // The fill starts one 12-byte record below the table and covers 37 records, nodes -1 to 35, so
    // that every case reads prepared memory.
    fill(kNodes - 12, 12 * 37, 0x29);
    // For node -1 the cast turns -12 into 0xFFFFFFF4, and the 32-bit sum wraps round to the record
    // just below the table.
    const u32 rec = kNodes + static_cast<u32>(12 * k.node);
    wr16(rec + 6, k.kind);
    fill(0x600000, 8, 0x71);
    wr32(0x600004, static_cast<u32>(k.node));
    const harness::Outcome o = run(0x3C98A8, [](EeContext& c) { c.gpr[a1].lo = 0x600000; });
    // The kind is widened as a signed halfword and then to the full register: 0x8001 must come
    // back as 0xFFFFFFFFFFFF8001.
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(static_cast<i32>(static_cast<i16>(k.kind)))));
    EXPECT_EQ(o.ctx.gpr[v1].lo, sx(rec));
    EXPECT_EQ(o.ctx.gpr[a0].lo, 12u);
    // The 64-bit product is split over LO and HI, each half sign-extended. Node -1 gives -12: LO
    // ends in 0xFFFFFFF4 and HI is all ones.
    const i64 prod = 12ll * k.node;
    EXPECT_EQ(o.ctx.lo.lo, sx(static_cast<u32>(prod)));
    EXPECT_EQ(o.ctx.hi.lo, sx(static_cast<u32>(static_cast<u64>(prod) >> 32)));
    EXPECT_EQ(o.cycles, 8u);
    EXPECT_TRUE(o.stores.empty());
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, v1, a0, a1}));
  }
}

TEST_F(Board, TheInitialKindTestComparesTheWholeByte) {
  const struct {
    u8 kind;
    u64 v0;
  } cases[] = {{55, 1}, {56, 0}, {54, 0}, {0xB7, 0}, {0, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(static_cast<int>(k.kind));
    fill(kInitialKinds, 36, 0x37);
    // The filler itself yields 55, its very first byte for one. Those bytes are changed so that
    // only the byte under test can match, and reading the wrong node cannot pass by luck.
    for (u32 n = 0; n < 36; ++n)
      if (ram(kInitialKinds)[n] == 55) ram(kInitialKinds)[n] = 0x36;
    ram(kInitialKinds + 20)[0] = k.kind;
    // The node number is read from the word at +4. The word at +0 holds a huge value, so using it
    // as the index would give a different address in v1.
    wr32(0x600000, 0x80808080);
    wr32(0x600004, 20);
    const harness::Outcome o = run(0x3C98C8, [](EeContext& c) { c.gpr[a0].lo = 0x600000; });
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(o.ctx.gpr[v1].lo, kInitialKinds + 20u);
    EXPECT_EQ(o.cycles, 8u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, v1, a0}));
  }
}

TEST_F(Board, TheBytePairLandsZeroExtendedInWordsEightAndTwelve) {
  fill(kPairs, 0x48, 0x91);
  // Node 3's pair starts at 2 * 3 = 6. Both bytes have the sign bit set, so a sign-extending load
  // would give 0xFFFFFFF1 instead of 0xF1.
  ram(kPairs + 6)[0] = 0xF1;
  ram(kPairs + 7)[0] = 0x82;
  fill(0x600000, 0x14, 0x0D);
  // The node number sits in word 0 here, not at +4 as in the kind lookups. It is written before
  // the snapshot, so the comparison also shows that it is left alone.
  wr32(0x600000, 3);
  std::vector<u8> want = bytes(0x600000, 0x14);
  const u8 w8[4] = {0xF1, 0, 0, 0}, w12[4] = {0x82, 0, 0, 0};
  std::memcpy(&want[8], w8, 4);
  std::memcpy(&want[12], w12, 4);
  const harness::Outcome o = run(
      0x3C9E70, [](EeContext& c) { c.gpr[a0].lo = 0x600000; }, {{0x600008, 8}});
  EXPECT_EQ(bytes(0x600000, 0x14), want);
  EXPECT_EQ(o.ctx.gpr[a1].lo, 0xF1u);
  EXPECT_EQ(o.ctx.gpr[v1].lo, 0x82u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, kPairs + 6u);
  EXPECT_EQ(o.cycles, 10u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, v1, a0, a1}));
}

TEST_F(Board, TheSlotStateRecordAndTheListSize) {
  // Slot -1 too: the product and both addresses signed.
  for (const i32 j : {0, 1, -1}) {
    SCOPED_TRACE(j);
    fill(kState, 0x80, 0x3D);
    fill(kGp - 27124, 12, 0x5E);
    std::vector<u8> st = bytes(kState, 0x80), sz = bytes(kGp - 27124, 12);
    // Slot records are 30 bytes apart: the byte set to 8 is at 0x5C for slot 0, 0x7A for slot 1
    // and 0x3E for slot -1, all inside the 0x80-byte snapshot.
    st[0x5C + 30 * j] = 8;
    st[0x5E + 30 * j] = 0;
    const u8 four[4] = {4, 0, 0, 0};
    // The snapshot starts one word below slot 0's list size, so slot -1 lands at index 0, which is
    // gp-27124, and slot 1 at index 8.
    std::memcpy(&sz[4 + 4 * j], four, 4);
    const harness::Outcome o = run(
        0x3C9E98, [&](EeContext& c) { c.gpr[a1].lo = sx(static_cast<u32>(j)); },
        {{kState + 0x5C - 30, 0x40 + 30}, {kGp - 27124, 12}});
    EXPECT_EQ(bytes(kState, 0x80), st);
    EXPECT_EQ(bytes(kGp - 27124, 12), sz);
    EXPECT_EQ(o.ctx.gpr[a0].lo, sx(kState + 30 * j));
    EXPECT_EQ(o.ctx.gpr[a1].lo, sx(kGp - 27120 + 4 * j));
    EXPECT_EQ(o.ctx.gpr[a2].lo, 4u);
    EXPECT_EQ(o.ctx.gpr[a3].lo, 8u);
    EXPECT_EQ(o.ctx.gpr[v1].lo, sx(static_cast<u32>(30 * j)));
    EXPECT_EQ(o.ctx.lo.lo, sx(static_cast<u32>(30 * j)));
    // For slot -1 the product is -30, whose upper word is all ones and is sign-extended to fill
    // the register.
    EXPECT_EQ(o.ctx.hi.lo, j < 0 ? ~u64{0} : 0u);
    EXPECT_EQ(o.cycles, 14u);
  }
}

// ---- the pad filter ------------------------------------------------------------------------------------

// The filter's three steps, as they read.
u32 filtered(u32 x) {
  // The fold has to come before the masks, since they clear all the bits tested here except 0x4
  // itself.
  if (x & 0x1040F) x |= 4;
  // Both masks drop bits 0x60B and everything above bit 15; 0xA9F4 also drops the pair 0x5000. Pad
  // 0xF001 becomes 0xF005 by the fold, 0xA004 here, and 0x0004 after the next line.
  x = (x & 0x5000) == 0x5000 ? x & 0xA9F4 : x & 0xF9F4;
  if ((x & 0xA000) == 0xA000) x &= 0x59F4;
  return x;
}

TEST_F(Board, ThePadFilterFoldsButtonsAndDropsOppositeDirections) {
  const struct {
    const char* what;
    u32 pad;
    u64 v0;
    // Dropping up and down adds no cycle: pad 0x5000 costs the same 15 as an empty pad.
    u32 cycles;  // 15, one more for the fold, one more for the left-right drop
  } cases[] = {
      {"nothing", 0, 0, 15},
      {"all four directions and a fold bit", 0xF001, 0x09F4 & 0x0004, 17},
      {"0x5000 and 0xA000 with every bit", 0xFFFFFFFF, 0xFFFFFFFFu & 0x09F4, 17},
      {"up and down only", 0x5000, 0, 15},
      {"left and right only", 0xA000, 0, 16},
      {"up alone", 0x1000, 0x1000, 15},
      {"right and down", 0x6000, 0x6000, 15},
      {"none of 0x1040F: bit 0x4 stays clear", 0xF9F0, 0x09F0 & 0x59F4, 16},
      {"bit 0x10000 folds", 0x10000, 4, 16},
      {"bit 0x400 folds, 0x200 drops, 0x10 stays", 0x610, 0x14, 16},
      {"bits 0x20 and 0x800 pass, 0x8 folds", 0x828, 0x824, 16},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = run(0x3CA428, [&](EeContext& c) { c.gpr[a0].lo = k.pad; });
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    // The hand-written result is also held against the model above, so a slip in either one shows
    // up.
    EXPECT_EQ(k.v0, filtered(k.pad));
    EXPECT_EQ(o.ctx.gpr[a2].lo, filtered(k.pad));
    EXPECT_EQ(o.ctx.gpr[a1].lo, 0xA000u);
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_TRUE(o.stores.empty());
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, v1, a0, a1, a2}));
  }
}

// ---- the two drawing set-ups ---------------------------------------------------------------------------

constexpr u32 kStateOn = 0x3CD918, kHub = 0x3CD868, kSprite = 0x3CE258, kSpriteAt = 0x3CE2B8;

TEST_F(Board, TheTableSetUpCopiesThePairsAndDrawsPairA0) {
  for (const u32 choice : {0u, 1u, 2u}) {
    SCOPED_TRACE(choice);
    harness::reset_run();
    // The range is the 24 bytes of the three pairs with eight bytes on each side. The top byte of
    // every word falls on an odd offset, so all six values are negative and test the sign
    // extension of the arguments.
    fill(0x520440, 0x28, 0xA7);  // the pairs and their neighbours, sign bits among them
    fill(kColour - 8, 24, 0x19);
    std::vector<u8> table = bytes(0x520448, 24), globals = bytes(kColour - 8, 24);
    // As little-endian words the depth is 0xFFFF0, and the colour is 0x80808080 followed by a zero
    // word.
    const u8 colour[8] = {0x80, 0x80, 0x80, 0x80, 0, 0, 0, 0}, depth[4] = {0xF0, 0xFF, 0x0F, 0};
    std::memcpy(&globals[8], colour, 8);
    std::memcpy(&globals[0], depth, 4);
    std::vector<u8> frame;
    const harness::Outcome o = harness::checked_run(
        0x3C93A0, {.init = from_marked(kSp, kGp, [&](EeContext& c) { c.gpr[a0].lo = choice; }),
                   .writes = {{kColour, 8}, {kDepth, 4}}});
    // The routine's copy of the table lies in its stack frame below the caller's sp; the bytes are
    // still there to compare after the frame is released.
    EXPECT_EQ(bytes(kSp - 0x40, 24), table);
    EXPECT_EQ(bytes(kColour - 8, 24), globals);
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kStateOn, kHub, kSprite}));
    EXPECT_EQ(o.calls[0].a[0], 1u);
    EXPECT_EQ(o.calls[0].a[1], 1u);
    EXPECT_EQ(o.calls[1].a[0], 1u);
    EXPECT_EQ(o.calls[1].a[1], 0u);
    EXPECT_EQ(o.calls[2].a[0], 1u);
    // Each pair is two words, so choice 2 takes its first value from 0x520448 + 16 and its second
    // from the word after it.
    EXPECT_EQ(o.calls[2].a[1], sx(rd32(0x520448 + 8 * choice)));
    EXPECT_EQ(o.calls[2].a[2], sx(rd32(0x52044C + 8 * choice)));
    EXPECT_EQ(o.calls[2].a[3], 0u);
    EXPECT_EQ(o.calls[2].t[0], 20u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[s0].lo, harness::register_mark(s0));
    EXPECT_EQ(o.cycles, 45u);
  }
}

TEST_F(Board, TheValueSetUpHandsA0OnAsT0) {
  fill(kColour - 8, 24, 0x19);
  std::vector<u8> globals = bytes(kColour - 8, 24);
  const u8 colour[8] = {0x80, 0x80, 0x80, 0x80, 0, 0, 0, 0}, depth[4] = {0xF0, 0xFF, 0x0F, 0};
  std::memcpy(&globals[8], colour, 8);
  std::memcpy(&globals[0], depth, 4);
  const harness::Outcome o = harness::checked_run(
      0x3C9458, {.init = from_marked(kSp, kGp, [](EeContext& c) { c.gpr[a0].lo = sx(0x80000123); }),
                 .writes = {{kColour, 8}, {kDepth, 4}}});
  EXPECT_EQ(bytes(kColour - 8, 24), globals);
  ASSERT_EQ(call_targets(o), (std::vector<u32>{kStateOn, kHub, kSpriteAt}));
  EXPECT_EQ(o.calls[2].a[0], 1u);
  EXPECT_EQ(o.calls[2].a[1], 251u);
  EXPECT_EQ(o.calls[2].a[2], 252u);
  EXPECT_EQ(o.calls[2].a[3], 0u);
  // The incoming a0 must reach the sprite routine as the full 64-bit register, with the sign
  // extension of 0x80000123 intact.
  EXPECT_EQ(o.calls[2].t[0], sx(0x80000123));
  // A jump, not a call: the sprite routine runs at the set-up's own depth
  // and returns straight to its caller.
  EXPECT_EQ(o.calls[0].depth, 1u);
  EXPECT_EQ(o.calls[2].depth, 0u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.ctx.gpr[s0].lo, harness::register_mark(s0));
  // The upper half of v1 is zero, in line with the eight colour bytes in memory; a sign-extended
  // word would read 0xFFFFFFFF80808080.
  EXPECT_EQ(o.ctx.gpr[v1].lo, 0x80808080u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0xFFFF0u);
  EXPECT_EQ(o.cycles, 26u);
}

}  // namespace
