// The scene nodes of unit 0x3D0000 (with the harness probes): the node
// initialiser and the pool reset, the node allocators, the child links, the
// angle, translation and callback setters, the child-slot and word-heap
// pools. Nothing here calls out of the unit; node contents are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/003d0000/unit_3d0000.h"
#include "tests/generated/common/unit_test.h"

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x3D0000>;

constexpr u32 kGp = 0x5FD0F0, kSp = 0x1F0000;
// The slot counter and the word counter are adjacent words, so a set_counter on one of them
// overwrites the other with a neighbour pattern.
constexpr u32 kNodeCount = kGp - 0x6974, kSlotCount = kGp - 0x61FC, kWordCount = kGp - 0x61F8;
// The pool is 64 nodes of 0x70 bytes, 0x1C00 in all, which ends exactly at kPoolEnd. The 64 child
// slots of four bytes likewise end where the word heap begins.
constexpr u32 kPool = 0x445690, kPoolEnd = 0x447290, kSlots = 0x1FAD710, kHeap = 0x1FAD810;
constexpr u32 kPoolReset = 0x3D1920, kInit = 0x3D1980, kOne = 0x3D1A80, kMany = 0x3D1AB8;
constexpr u32 kParent = 0x3D1AF0, kAppend = 0x3D1AF8, kAngles = 0x3D1B30, kMove = 0x3D1B48;
constexpr u32 kCallback = 0x3D1B60, kSlotReset = 0x3D1D90, kChildren = 0x3D1D98, kHeapReset = 0x3D1DD8;
constexpr u32 kWords = 0x3D1DE0;
// kArray is the same address as kNode + 0x200, which some tests use to build an expected node. A
// test can use it for one purpose at a time.
constexpr u32 kNode = 0x600000, kVec = 0x600100, kArray = 0x600200;  // 16-byte aligned scratch

// node(64) is kPoolEnd, the first address past the pool.
constexpr u32 node(u32 i) { return kPool + 0x70 * i; }

std::vector<u8> bytes(u32 at, u32 n) { return std::vector<u8>(ram(at), ram(at) + n); }

// Every word of a node distinct, with the sign bit set.
void fill_node(u32 at, u32 tag) {
  // The value depends on the tag and the word index but not on the address, so the same tag can
  // rebuild an expected copy elsewhere. Word 0 with tag 2 is 0x80002001.
  for (u32 w = 0; w < 28; ++w) wr32(at + 4 * w, 0x80000000u | (tag << 12) | (w + 1));
}

// A counter and its neighbours, distinct and with the sign bit set.
void set_counter(u32 at, u32 v) {
  // The neighbours' values are mixed with the counter's address, so they differ from one counter
  // to the next.
  wr32(at - 4, 0x8000AAAAu ^ at);
  wr32(at, v);
  wr32(at + 4, 0x8000BBBBu ^ at);
}
// Must be called with the address given to set_counter, since the expected values are derived from
// it. It catches a store that is wider than a word or one word off.
void expect_counter_neighbours(u32 at) {
  EXPECT_EQ(rd32(at - 4), 0x8000AAAAu ^ at);
  EXPECT_EQ(rd32(at + 4), 0x8000BBBBu ^ at);
}

// Starts each test with the 0x8000 bytes below gp cleared. That range holds the three pool
// counters, so no count carries over from an earlier test.
class Nodes : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    std::memset(ram(kGp - 0x8000), 0, 0x8000);
  }
};

// ---- the initialiser and the pool reset ---------------------------------------------------------------

// The stores of the initialiser, in their order: offset and value.
struct Default {
  u32 off, value;
};
// The order matters, because the test compares the recorded stores with this table one by one. The
// 19 stores leave nine of the node's 28 words alone, such as +0x28 and +0x4C. 0x3F800000 is the
// float 1.0.
constexpr Default kDefaults[] = {
    {0x0C, 1}, {0x3C, 0x3F800000}, {0x10, 2}, {0x50, 0}, {0x14, 0}, {0x18, 0}, {0x20, 0},
    {0x1C, 0}, {0x00, 0},          {0x04, 0}, {0x08, 0}, {0x48, 0}, {0x44, 0}, {0x40, 0},
    {0x58, 0}, {0x54, 0},          {0x60, 0}, {0x2C, 0}, {0x24, 0},
};

// What a node filled by fill_node(at, tag) holds after the initialiser.
std::vector<u8> defaulted(u32 at, u32 tag) {
  std::vector<u8> b(0x70);
  for (u32 w = 0; w < 28; ++w) {
    // This must stay the same formula as in fill_node, or the words the initialiser leaves alone
    // would no longer match.
    const u32 v = 0x80000000u | (tag << 12) | (w + 1);
    std::memcpy(&b[4 * w], &v, 4);
  }
  for (const Default& d : kDefaults) std::memcpy(&b[d.off], &d.value, 4);
  (void)at;
  return b;
}

// The nodes on both sides are filled too, so a store just outside the node is caught by comparing
// them with fresh copies made from the same tags.
TEST_F(Nodes, TheInitialiserStoresTheDefaultsInTheirOrderAndLeavesTheOtherFields) {
  const harness::Outcome o = harness::checked_run(
      kInit, {.init = from_marked(kSp, kGp,
                                  [](EeContext& c) {
                                    fill_node(kNode - 0x70, 1);
                                    fill_node(kNode, 2);
                                    fill_node(kNode + 0x70, 3);
                                    // Both registers start with other values, so the 0 and 1.0
                                    // checked afterwards must come from the routine.
                                    c.fpr[0] = 0x80001234u;
                                    c.fpr[1] = 0x80005678u;
                                    c.gpr[a0].lo = kNode;
                                  }),
              .writes = {{kNode, 0x70}}});
  EXPECT_EQ(bytes(kNode, 0x70), defaulted(kNode, 2));
  fill_node(kNode + 0x200, 1);
  EXPECT_EQ(bytes(kNode - 0x70, 0x70), bytes(kNode + 0x200, 0x70));
  fill_node(kNode + 0x200, 3);
  EXPECT_EQ(bytes(kNode + 0x70, 0x70), bytes(kNode + 0x200, 0x70));
  // The count is checked first with ASSERT, because the loop below indexes the recorded stores by
  // the table's length.
  ASSERT_EQ(o.stores.size(), std::size(kDefaults));
  for (std::size_t i = 0; i < std::size(kDefaults); ++i) {
    EXPECT_EQ(o.stores[i].addr, kNode + kDefaults[i].off) << i;
    EXPECT_EQ(o.stores[i].size, 4u) << i;
  }
  EXPECT_EQ(o.ctx.fpr[0], 0u);
  EXPECT_EQ(o.ctx.fpr[1], 0x3F800000u);
  // v0 and v1 are left holding 1 and 2, the values stored at +0x0C and +0x10.
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(o.ctx.gpr[v1].lo, 2u);
  EXPECT_EQ(o.cycles, 25u);
  // The list names the registers exempt from the check: those the routine changes, such as v0 and
  // v1, and those with a set role, such as gp and sp. The others must still hold their marks.
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, gp, sp, ra}));
}

TEST_F(Nodes, ThePoolResetInitialisesAllSixtyFourNodesAndClearsTheCounter) {
  const harness::Outcome o = harness::checked_run(
      kPoolReset, {.init = from_marked(kSp, kGp,
                                       [](EeContext&) {
                                         // Fills one node more than the pool has, so a loop that
                                         // runs one round too far would change the node at
                                         // kPoolEnd.
                                         for (u32 i = 0; i < 65; ++i) fill_node(node(i), i + 1);
                                         set_counter(kNodeCount, 0x80000021u);
                                       }),
                   .writes = {{kPool, 64 * 0x70}, {kNodeCount, 4}}});
  // Node i was filled with tag i + 1, so the untouched words also show that no node was mixed up
  // with another.
  for (u32 i = 0; i < 64; ++i) EXPECT_EQ(bytes(node(i), 0x70), defaulted(node(i), i + 1)) << i;
  fill_node(kNode, 65);
  EXPECT_EQ(bytes(kPoolEnd, 0x70), bytes(kNode, 0x70));  // the word after the pool
  EXPECT_EQ(rd32(kNodeCount), 0u);
  expect_counter_neighbours(kNodeCount);
  // The saved registers come back; the last node's address, the compare and
  // the last product are left.
  EXPECT_EQ(o.ctx.gpr[a0].lo, sx(node(63)));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(o.ctx.lo.lo, 63u * 0x70);
  EXPECT_EQ(o.ctx.hi.lo, 0u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {a0, v0, v1, gp, sp, ra}));
  EXPECT_EQ(o.ctx.fpr[1], 0x3F800000u);
  // Twelve cycles before the loop, 64 rounds of 31, and 6 after it, 2002 in all. The 25 inside
  // each round is the initialiser's own cost from the test above, so a change there changes this
  // sum too.
  EXPECT_EQ(o.cycles, 12u + 64u * (3u + 25u + 3u) + 6u);
}

// ---- the node allocators ---------------------------------------------------------------------------

TEST_F(Nodes, OneNodeTakesTheNextAndTheCounterStopsAtSixtyFour) {
  // The routine returns pool + 0x70 * count for the old count, then stores count + 1, or 64 when
  // that sum reaches 64. A count of 5 gives node 5 and leaves 6. For 0x80000000 the product wraps
  // to 0, so the result is the pool's start.
  struct Case {
    u32 count, after, v0;
    u64 cycles;
  };
  const Case cases[] = {
      {0, 1, node(0), 11},
      {5, 6, node(5), 11},
      {62, 63, node(62), 11},
      {63, 64, node(63), 13},   // the last node: the saturation path stores 64 anyway
      {64, 64, kPoolEnd, 13},   // used up
      {0xFFFFFFFF, 0, kPool - 0x70, 11},
      {0x80000000, 0x80000001, kPool, 11},  // a signed compare: no saturation
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.count);
    harness::reset_run();
    const harness::Outcome o = harness::checked_run(
        kOne, {.init = from_marked(kSp, kGp, [&k](EeContext&) { set_counter(kNodeCount, k.count); }),
               .writes = {{kNodeCount, 4}}});
    EXPECT_EQ(rd32(kNodeCount), k.after);
    expect_counter_neighbours(kNodeCount);
    // 32-bit results are held sign-extended in the 64-bit registers, hence sx around each expected
    // word.
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(k.v0));
    EXPECT_EQ(o.ctx.gpr[a0].lo, sx(k.count));
    EXPECT_EQ(o.ctx.gpr[v1].lo, sx(k.count * 0x70));
    EXPECT_EQ(o.ctx.lo.lo, sx(k.count * 0x70));
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, gp, sp, ra}));
  }
}

// Runs the allocator from an empty pool to two calls past its end. There is no null result when
// the pool is used up: calls 65 and 66 both return kPoolEnd and the counter stays at 64, so a
// caller cannot tell from a 0.
TEST_F(Nodes, TheSixtyFifthSingleAllocationReturnsThePoolEnd) {
  set_counter(kNodeCount, 0);
  for (u32 k = 0; k < 66; ++k) {
    SCOPED_TRACE(k);
    harness::reset_run();
    // The count left by the previous round is the start of this one; reset_run does not clear it.
    const u32 before = rd32(kNodeCount);
    const harness::Outcome o = harness::checked_run(
        kOne, {.init = from_marked(kSp, kGp, [before](EeContext&) { wr32(kNodeCount, before); }),
               .writes = {{kNodeCount, 4}}});
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(k < 64 ? node(k) : kPoolEnd));
    EXPECT_EQ(rd32(kNodeCount), k < 64 ? k + 1 : 64u);
  }
}

// The result is the node at the old count, however many were asked for. With 60 in use and n = 40
// the routine still returns node 60, although four nodes remain, and stores 64. The limit is a
// signed compare, so 0x7FFFFFF0 + 0x20 turns negative and is stored as it is.
TEST_F(Nodes, SeveralNodesStartAtTheOldCounterEvenWhenItSaturates) {
  struct Case {
    const char* what;
    u32 count, n, after;
    u64 cycles;
  };
  const Case cases[] = {
      {"n = 0 takes nothing", 10, 0, 10, 11},
      {"five", 10, 5, 15, 11},
      {"to 63", 60, 3, 63, 11},
      {"to 64 saturates", 60, 4, 64, 13},
      {"past the end", 60, 40, 64, 13},
      {"used up", 64, 1, 64, 13},
      {"a negative n lowers it", 10, 0xFFFFFFFD, 7, 11},
      {"past the sign bit (signed compare)", 0x7FFFFFF0, 0x20, 0x80000010, 11},
      {"a negative counter starts before the pool", 0xFFFFFFFE, 3, 1, 11},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    const harness::Outcome o = harness::checked_run(
        kMany, {.init = from_marked(kSp, kGp,
                                    [&k](EeContext& c) {
                                      set_counter(kNodeCount, k.count);
                                      c.gpr[a0].lo = sx(k.n);
                                    }),
                .writes = {{kNodeCount, 4}}});
    EXPECT_EQ(rd32(kNodeCount), k.after);
    expect_counter_neighbours(kNodeCount);
    // The arithmetic is modulo 2^32: count 0xFFFFFFFE stands for -2 and gives kPool - 0xE0, two
    // nodes before the pool.
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(kPool + 0x70 * k.count));
    EXPECT_EQ(o.ctx.gpr[a1].lo, sx(k.count));
    EXPECT_EQ(o.ctx.gpr[a0].lo, sx(k.after));
    EXPECT_EQ(o.ctx.gpr[v1].lo, sx(0x70 * k.count));
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, gp, sp, ra}));
  }
}

// ---- links and setters ---------------------------------------------------------------------------

TEST_F(Nodes, AppendAddsTheChildOnlyBelowCapacity) {
  // The child array's address is at +0x18 of the node, the count at +0x1C and the capacity at
  // +0x20. A child is stored at array + 4 * count and the count goes up by one, as long as count <
  // capacity as signed numbers. When full, the child is dropped without a store.
  struct Case {
    const char* what;
    u32 count, capacity;
    bool appended;
  };
  const Case cases[] = {
      {"first child", 0, 3, true},
      {"last slot", 2, 3, true},
      {"full", 3, 3, false},
      {"capacity 0", 0, 0, false},
      {"a negative capacity (signed compare)", 0, 0x80000000u, false},
  };
  // An address with the sign bit set, so the argument is passed sign-extended and the stored word
  // can be checked for all 32 bits.
  constexpr u32 kChild = 0x80445700u;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    // Used first to build the expected memory and then, as part of the call's setup, to put the
    // starting state back. Without the second use the child would already be in place before the
    // routine ran.
    const auto prepare = [&k] {
      fill_node(kNode, 7);
      wr32(kNode + 0x18, kArray);
      wr32(kNode + 0x1C, k.count);
      wr32(kNode + 0x20, k.capacity);
      for (u32 w = 0; w < 8; ++w) wr32(kArray + 4 * w, 0xA0000000u + w);
    };
    prepare();
    if (k.appended) {
      wr32(kArray + 4 * k.count, kChild);
      wr32(kNode + 0x1C, k.count + 1);
    }
    // Both snapshots are taken before the run and already contain the appended child and the
    // raised count.
    const std::vector<u8> node_after = bytes(kNode, 0x70), array_after = bytes(kArray, 32);
    const harness::Outcome o = harness::checked_run(
        kAppend, {.init = from_marked(kSp, kGp,
                                      [&prepare](EeContext& c) {
                                        prepare();
                                        c.gpr[a0].lo = kNode;
                                        c.gpr[a1].lo = sx(kChild);
                                      }),
                  .writes = {{kNode, 0x70}, {kArray, 32}}});
    EXPECT_EQ(bytes(kNode, 0x70), node_after);
    EXPECT_EQ(bytes(kArray, 32), array_after);
    // An append is exactly two stores, the slot and the count.
    EXPECT_EQ(o.stores.size(), k.appended ? 2u : 0u);
    EXPECT_EQ(o.ctx.gpr[a2].lo, kNode);
    EXPECT_EQ(o.ctx.gpr[a0].lo, sx(k.appended ? k.count + 1 : k.count));
    EXPECT_EQ(o.ctx.gpr[v1].lo, k.appended ? sx(kArray + 4 * k.count) : sx(4 * k.count));
    // v0 is the array's address after an append and 0, the failed compare, when the child was
    // refused.
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.appended ? sx(kArray) : 0u);
    EXPECT_EQ(o.cycles, k.appended ? 13u : 8u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, gp, sp, ra}));
  }
}

// Both routines are a single word store, the parent's at +0x14 and the callback's at +0x60. The
// expected node is built with the new word in place, then the fixture is filled again so that the
// routine has to write it.
TEST_F(Nodes, TheParentAndCallbackSettersStoreOneWord) {
  for (const auto& [routine, off] : {std::pair{kParent, 0x14u}, std::pair{kCallback, 0x60u}}) {
    SCOPED_TRACE(off);
    harness::reset_run();
    fill_node(kNode, 9);
    wr32(kNode + off, 0x803D1234u);
    const std::vector<u8> expect = bytes(kNode, 0x70);
    const harness::Outcome o = harness::checked_run(
        routine, {.init = from_marked(kSp, kGp,
                                      [](EeContext& c) {
                                        fill_node(kNode, 9);
                                        c.gpr[a0].lo = kNode;
                                        c.gpr[a1].lo = sx(0x803D1234u);
                                      }),
                  .writes = {{kNode + off, 4}}});
    EXPECT_EQ(bytes(kNode, 0x70), expect);
    EXPECT_EQ(o.cycles, 2u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {a0, a1, gp, sp, ra}));
  }
}

// Three floats are copied as raw bits, x and y together in one doubleword and z in a word. Both
// the source and the target must therefore be 8-byte aligned, as kVec and the offsets 0x40 and
// 0x50 are.
TEST_F(Nodes, AnglesAndTranslationCopyADoublewordAndAWord) {
  for (const auto& [routine, off] : {std::pair{kAngles, 0x40u}, std::pair{kMove, 0x50u}}) {
    SCOPED_TRACE(off);
    harness::reset_run();
    constexpr u32 x = 0xBF800001u, y = 0x80000002u, z = 0xC0490FDBu;
    fill_node(kNode, 4);
    wr32(kNode + off, x);
    wr32(kNode + off + 4, y);
    wr32(kNode + off + 8, z);
    const std::vector<u8> expect = bytes(kNode, 0x70);
    const harness::Outcome o = harness::checked_run(
        routine, {.init = from_marked(kSp, kGp,
                                      [](EeContext& c) {
                                        fill_node(kNode, 4);
                                        wr32(kVec, x);
                                        wr32(kVec + 4, y);
                                        wr32(kVec + 8, z);
                                        // A fourth source word that must not reach the node: the
                                        // copy is 12 bytes, and the word behind z keeps its fill.
                                        wr32(kVec + 12, 0x7F7F7F7Fu);
                                        c.gpr[a0].lo = kNode;
                                        c.gpr[a1].lo = kVec;
                                      }),
                  .writes = {{kNode + off, 12}}});
    EXPECT_EQ(bytes(kNode, 0x70), expect);
    ASSERT_EQ(o.stores.size(), 2u);
    EXPECT_EQ(o.stores[0].addr, kNode + off);
    EXPECT_EQ(o.stores[0].size, 8u);
    EXPECT_EQ(o.stores[1].addr, kNode + off + 8);
    EXPECT_EQ(o.stores[1].size, 4u);
    // Little-endian order puts x in the low half and y in the high half, so v0 is
    // 0x80000002BF800001.
    EXPECT_EQ(o.ctx.gpr[v0].lo, (u64{y} << 32) | x);
    EXPECT_EQ(o.ctx.gpr[v1].lo, sx(z));
    EXPECT_EQ(o.cycles, 5u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, gp, sp, ra}));
  }
}

// ---- the child slots and the word heap ---------------------------------------------------------------

TEST_F(Nodes, TheResetsClearOnlyTheirCounter) {
  for (const auto& [routine, at] : {std::pair{kSlotReset, kSlotCount}, std::pair{kHeapReset, kWordCount}}) {
    SCOPED_TRACE(at);
    harness::reset_run();
    const harness::Outcome o = harness::checked_run(
        routine, {.init = from_marked(kSp, kGp,
                                      [](EeContext&) {
                                        // Both counters are set with plain word stores. They are
                                        // adjacent, so set_counter on the second would destroy the
                                        // first.
                                        wr32(kSlotCount, 0x80000030u);
                                        wr32(kWordCount, 0x80000040u);
                                      }),
                  .writes = {{at, 4}}});
    EXPECT_EQ(rd32(at), 0u);
    // The counter that was not reset must keep its own value, which also rules out a doubleword
    // store.
    EXPECT_EQ(rd32(at == kSlotCount ? kWordCount : kSlotCount), at == kSlotCount ? 0x80000040u : 0x80000030u);
    EXPECT_EQ(o.stores.size(), 1u);
    EXPECT_EQ(o.cycles, 2u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {gp, sp, ra}));
  }
}

// One child-array request: the node's +0x18 and +0x20 and the counter after.
struct SlotCase {
  // n is the number of slots asked for; after is the counter and capacity the node's +0x20 once
  // the call is done. A refused request shows as capacity 0.
  const char* what;
  u32 counter, n, after, capacity;
  u64 cycles;
};

harness::Outcome children(const SlotCase& k) {
  return harness::checked_run(kChildren, {.init = from_marked(kSp, kGp,
                                                              [&k](EeContext& c) {
                                                                fill_node(kNode, 5);
                                                                set_counter(kSlotCount, k.counter);
                                                                c.gpr[a0].lo = kNode;
                                                                c.gpr[a1].lo = k.n;
                                                              }),
                                          .writes = {{kNode + 0x18, 4}, {kNode + 0x20, 4}, {kSlotCount, 4}}});
}

// The expected node differs from the fill at +0x18 and +0x20 alone. The child count at +0x1C is
// not touched, so it has to be cleared by the node initialiser before children are appended.
void expect_children(const harness::Outcome& o, const SlotCase& k) {
  fill_node(kNode + 0x200, 5);
  // The slot address is stored even when the request is refused; the capacity of 0 is what keeps
  // append from using it.
  wr32(kNode + 0x218, kSlots + 4 * k.counter);
  wr32(kNode + 0x220, k.capacity);
  EXPECT_EQ(bytes(kNode, 0x70), bytes(kNode + 0x200, 0x70));
  EXPECT_EQ(rd32(kSlotCount), k.after);
  EXPECT_EQ(o.ctx.gpr[a2].lo, sx(k.counter));
  EXPECT_EQ(o.ctx.gpr[a1].lo, k.capacity);
  EXPECT_EQ(o.ctx.gpr[v0].lo, kSlots);
  EXPECT_EQ(o.ctx.gpr[v1].lo, sx(kSlots + 4 * k.counter));
  EXPECT_EQ(o.cycles, k.cycles);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, gp, sp, ra}));
}

// The first request takes slots 0 to 39. The second would end at 70, past 64, so it gets capacity
// 0 and the counter becomes 63, not 64 or 40. Its array address is still slot 40, 160 bytes into
// the pool.
TEST_F(Nodes, ChildArraysOfFortyThenThirtySlotsLeaveTheSecondWithCapacityZero) {
  const SlotCase first{"40", 0, 40, 40, 40, 12}, second{"30", 40, 30, 63, 0, 15};
  harness::Outcome o = children(first);
  expect_children(o, first);
  harness::reset_run();
  // Confirms that the first call's counter is the one the second case assumes, before children
  // sets it again.
  ASSERT_EQ(rd32(kSlotCount), second.counter);
  o = children(second);
  expect_children(o, second);
  EXPECT_EQ(rd32(kNode + 0x18), kSlots + 160);
}

// A request may end at 64 exactly: 40 + 24 keeps its capacity, while 40 + 25 is refused and sets
// the counter to 63. From 63 a request for one slot still succeeds and brings it to 64. The signed
// compare lets a sum past 0x7FFFFFFF through with its capacity kept.
TEST_F(Nodes, ChildArraysUpToSlotSixtyFourKeepTheirCapacity) {
  const SlotCase cases[] = {
      {"to 64 exactly", 40, 24, 64, 24, 12},
      {"one past", 40, 25, 63, 0, 15},
      {"from 63 by one", 63, 1, 64, 1, 12},
      {"nothing", 10, 0, 10, 0, 12},
      {"past the sign bit (signed compare)", 0x7FFFFFF0, 0x20, 0x80000010, 0x20, 12},
  };
  for (const SlotCase& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    expect_children(children(k), k);
  }
}

// The size in bytes is shifted right by two, one word is added for a remainder, and the counter is
// held at 255. The cost is 13 cycles, plus 2 for the extra word and 2 for the limit: 254 with 5
// bytes reaches 256, so it stores 255 and costs 17. The shift is unsigned, so 0xFFFFFFFF is a huge
// size and not -1.
TEST_F(Nodes, WordBlocksRoundUpAndStartAtTheOldCounterPastTheEnd) {
  struct Case {
    const char* what;
    u32 counter, size, after;
    u64 cycles;
  };
  const Case cases[] = {
      {"6 bytes take two words", 0, 6, 2, 15},
      {"0 bytes take none", 5, 0, 5, 13},
      {"8 bytes take two", 5, 8, 7, 13},
      {"to 255 exactly", 254, 4, 255, 13},
      {"a rounded word reaches 256", 254, 5, 255, 17},
      {"past the end", 250, 40, 255, 15},
      {"a huge size shifts as unsigned", 3, 0xFFFFFFFFu, 255, 17},
      {"past the sign bit (signed compare)", 0x7FFFFFFF, 4, 0x80000000, 13},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    const harness::Outcome o = harness::checked_run(
        kWords, {.init = from_marked(kSp, kGp,
                                     [&k](EeContext& c) {
                                       set_counter(kWordCount, k.counter);
                                       c.gpr[a0].lo = sx(k.size);
                                     }),
                 .writes = {{kWordCount, 4}}});
    EXPECT_EQ(rd32(kWordCount), k.after);
    expect_counter_neighbours(kWordCount);
    // The address comes from the old counter even if the block does not fit: 250 with 40 bytes
    // asks for ten words but returns word 250, with no sign of failure.
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(kHeap + 4 * k.counter));
    EXPECT_EQ(o.ctx.gpr[v1].lo, sx(4 * k.counter));
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, gp, sp, ra}));
  }
}

// ---- the sweep ------------------------------------------------------------------------------------------

TEST_F(Nodes, TheEntrySweepEndsFromEveryEntryOfTheNodes) {
  // Holds back what the runs print to stderr while the sweep is going on.
  testsupport::StderrCapture quiet;
  const std::vector<u32> entries =
      harness::entries_in<L>({{0x3D1920, 0x3D19E8}, {0x3D1A80, 0x3D1B68}, {0x3D1D90, 0x3D1E28}});
  EXPECT_EQ(entries.size() - 1, 15u);
  const harness::Setup s{.init = from_marked(kSp, kGp,
                                             [](EeContext& c) {
                                               fill_node(kNode, 1);
                                               // Gives append a real array with room for four
                                               // children, which matches the 16 bytes of kArray in
                                               // the declared writes.
                                               wr32(kNode + 0x18, kArray);
                                               wr32(kNode + 0x1C, 0);
                                               wr32(kNode + 0x20, 4);
                                               set_counter(kNodeCount, 3);
                                               set_counter(kSlotCount, 5);
                                               set_counter(kWordCount, 7);
                                               wr64(kSp + 0x30, 0x1000);  // the pool reset's saved ra
                                               // The pool loop's registers: the pool, an offset, a count.
                                               c.gpr[s2].lo = kPool;
                                               // Entries inside the loop of the pool reset skip the
                                               // code that sets these registers up, so plausible
                                               // loop values are supplied.
                                               c.gpr[s1].lo = 0x70;
                                               c.gpr[s0].lo = 60;
                                               c.gpr[v0].lo = 0;
                                               // One a0 serves all the routines: a node address for
                                               // the setters, and a very large count or size for
                                               // the allocators, which then stop at their limits.
                                               c.gpr[a0].lo = kNode;
                                               c.gpr[a1].lo = kVec;
                                             }),
                         .writes = {{kPool, 64 * 0x70},
                                    {kNode, 0x70},
                                    {kArray, 16},
                                    {kNodeCount, 4},
                                    {kSlotCount, 4},
                                    {kWordCount, 4}},
                         .frame = 0x40};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(entries, s)));
}

}  // namespace
