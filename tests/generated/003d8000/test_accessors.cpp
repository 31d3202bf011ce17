// The accessors of the second record set and the string routines of unit
// 0x3D8000: the signed index test against the count, the position vector
// with w = 1.0, bit 1 of the flag byte, and the three string walks with
// their weights. The record set is a fixture.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/common/services_test.h"

namespace {

using namespace services_test;

// The routines stand in address order, so each cycle check can give the next routine's address as
// the third argument, after the entry and its own range's start.
constexpr u32 kPosition = 0x3DB808, kSetBit = 0x3DB860, kTestBit = 0x3DB8A8;
constexpr u32 kSkip = 0x3DB8E8, kSkipN = 0x3DB910, kWeight = 0x3DB9A0;
// The count lies 0x1678 bytes past record 0, so 39 whole records of 0x90 bytes fit below it; the
// fixture fills the first three.
constexpr u32 kRecords = 0x1FC0D00, kCount = 0x1FC2378, kVector = 0x200000, kStrings = 0x210000;

class Accessors : public Fixture<0x3D8000> {};

u32 record(u32 i) { return kRecords + 0x90 * i; }

// Three records with distinct positions and flag bytes, the count `count`
// (its neighbour set, so that a wider load shows), the vector marked.
harness::Setup set_setup(u16 count, i64 index) {
  // One set-up serves the position, set-bit and test-bit routines, so the writes name both the
  // vector and the flag bytes, though no single routine stores to both.
  return {.init = from_marked(kSp, kGp, [count, index](EeContext& c) {
            for (u32 i = 0; i < 3; ++i) {
              std::memset(ram(record(i)), 0x3C, 0x90);
              wrf(record(i) + 0x5C, 10.0f + i);
              wrf(record(i) + 0x60, -20.5f - i);
              wrf(record(i) + 0x64, 0.125f * (i + 1));
              ram(record(i) + 0x85)[0] = static_cast<u8>(0xF1 + 2 * i);  // bit 1 clear, then set, then clear
            }
            // Replaces the loop's 0xF5 for record 2. With a single bit set, and not bit 1, the set
            // routine must turn 0x40 into exactly 0x42.
            ram(record(2) + 0x85)[0] = 0x40;
            wr16(kCount, count);
            // Read as 32 bits, a count of 3 would become 0x77770003 and index 3 would pass as
            // valid.
            wr16(kCount + 2, 0x7777);
            // Twice the size of the vector, so that a store past its 16 bytes disturbs the mark.
            std::memset(ram(kVector), 0xEE, 0x20);
            c.gpr[a0].lo = static_cast<u64>(index);
            c.gpr[a1].lo = kVector;
          }),
          .memory = {{ram(kVector), 0x20}, {ram(record(0)), 3 * 0x90}},
          .writes = {{kVector, 0x10}, {record(0) + 0x85, 1}, {record(1) + 0x85, 1}, {record(2) + 0x85, 1}}};
}

TEST_F(Accessors, PositionOfAValidRecord) {
  // Index 2 is the last valid one for a count of 3. Its fixture values are 10 + 2, -20.5 - 2 and
  // 0.125 * 3; the fourth word, 1.0, has no source in the record.
  const harness::Outcome o = harness::checked_run(kPosition, set_setup(3, 2));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(rdf(kVector + 0x0), 12.0f);
  EXPECT_EQ(rdf(kVector + 0x4), -22.5f);
  EXPECT_EQ(rdf(kVector + 0x8), 0.375f);
  EXPECT_EQ(rdf(kVector + 0xC), 1.0f);
  for (u32 i = 0x10; i < 0x20; ++i) EXPECT_EQ(ram(kVector)[i], 0xEE);
  // In the order x, y, w, z.
  ASSERT_EQ(o.stores.size(), 4u);
  const u32 order[] = {0x0, 0x4, 0xC, 0x8};
  for (u32 k = 0; k < 4; ++k) EXPECT_EQ(o.stores[k].addr, kVector + order[k]);
  // The index is scaled by a multiply whose product stays in LO: 2 * 0x90 = 0x120.
  EXPECT_EQ(o.ctx.lo.lo, 0x120u) << "LO of the MULT";
  EXPECT_EQ(o.ctx.hi.lo, 0u);
  EXPECT_EQ(o.ctx.gpr[a2].lo, kRecords);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, at, gp, sp, ra}));
  EXPECT_EQ(harness::own_cycles(kPosition, kPosition, kSetBit, set_setup(3, 2)).own, 20u);
}

TEST_F(Accessors, InvalidIndicesWriteNothing) {
  // The count is a signed halfword: 0xFFFF reads as -1 and 0x8000 as -32768, so even index 0 or 1
  // is out of range. A negative index leaves after 5 cycles, the others after the 9 that include
  // the count test.
  const struct {
    u16 count;
    i64 index;
    u64 cycles;
  } cases[] = {{0, 0, 9}, {3, 3, 9}, {3, -1, 5}, {0xFFFF, 0, 9}, {0x8000, 1, 9}, {3, 0x7FFFFFFF, 9}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "count " << k.count << ", index " << k.index);
    for (u32 r : {kPosition, kSetBit, kTestBit}) {
      const harness::Outcome o = harness::checked_run(r, set_setup(k.count, k.index));
      EXPECT_EQ(o.ctx.gpr[v0].lo, 0u) << std::hex << r;
      EXPECT_TRUE(o.stores.empty()) << std::hex << r;
    }
    EXPECT_EQ(harness::own_cycles(kPosition, kPosition, kSetBit, set_setup(k.count, k.index)).own, k.cycles);
  }
}

TEST_F(Accessors, FlagBitOne) {
  // Record 1's byte has bit 1 set, records 0 and 2 clear.
  EXPECT_EQ(harness::checked_run(kTestBit, set_setup(3, 0)).ctx.gpr[v0].lo, 1u);
  // The answer is inverted: 1 means bit 1 is clear, 0 that it is set. An invalid index also gives
  // 0, so a caller can't tell that from a set bit.
  EXPECT_EQ(harness::checked_run(kTestBit, set_setup(3, 1)).ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(harness::checked_run(kTestBit, set_setup(3, 2)).ctx.gpr[v0].lo, 1u);
  const harness::Outcome o = harness::checked_run(kSetBit, set_setup(3, 2));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(ram(record(2) + 0x85)[0], 0x42) << "bit 1 only";
  EXPECT_EQ(ram(record(2) + 0x84)[0], 0x3C);
  EXPECT_EQ(ram(record(2) + 0x86)[0], 0x3C);
  EXPECT_EQ(o.stores.size(), 1u);
  EXPECT_EQ(o.ctx.lo.lo, 0x120u);
  // Set already: the byte stays.
  const harness::Outcome again = harness::checked_run(kSetBit, set_setup(3, 1));
  // 0xF3 has bit 1 set from the start; a toggle would leave 0xF1. The result is 1 here too, so it
  // reports a valid index, not a change.
  EXPECT_EQ(ram(record(1) + 0x85)[0], 0xF3);
  EXPECT_EQ(again.ctx.gpr[v0].lo, 1u);
}

// ---- strings ---------------------------------------------------------------------------------

harness::Setup string_setup(std::vector<u8> bytes, i64 n = 0) {
  return {.init = from_marked(kSp, kGp, [bytes, n](EeContext& c) {
            // The filler is non-zero, so a walk that misses the terminator runs on and returns a
            // wrong address. The bytes passed in must bring their own zero and fit in 0x40.
            std::memset(ram(kStrings), 0x61, 0x40);
            std::memcpy(ram(kStrings), bytes.data(), bytes.size());
            c.gpr[a0].lo = kStrings;
            c.gpr[a1].lo = static_cast<u64>(n);
          })};
}

TEST_F(Accessors, StepPastAString) {
  const harness::Outcome empty = harness::checked_run(kSkip, string_setup({0}));
  EXPECT_EQ(empty.ctx.gpr[v0].lo, kStrings + 1);
  EXPECT_EQ(empty.ctx.gpr[a0].lo, kStrings + 1);
  // 0xFF is an ordinary byte to this walk; three bytes and the zero give + 4.
  const harness::Outcome abc = harness::checked_run(kSkip, string_setup({'a', 0xFF, 'c', 0}));
  EXPECT_EQ(abc.ctx.gpr[v0].lo, kStrings + 4);
  EXPECT_TRUE(harness::registers_kept(abc.ctx, {v0, a0, a1, gp, sp, ra}));
  EXPECT_EQ(harness::own_cycles(kSkip, kSkip, kSkipN, string_setup({0})).own, 5u);
  // Each byte before the zero costs 3 cycles: 5 + 2 * 3 = 11.
  EXPECT_EQ(harness::own_cycles(kSkip, kSkip, kSkipN, string_setup({'a', 'b', 0})).own, 11u);
}

TEST_F(Accessors, StepPastNStrings) {
  const std::vector<u8> list = {'o', 'n', 'e', 0, 0, 't', 'h', 'r', 'e', 'e', 0};  // "one", "", "three"
  // The number of strings is signed, and zero or less returns the start unchanged.
  for (i64 n : {i64{0}, i64{-1}, i64{-0x80000000ll}}) {
    const harness::Outcome o = harness::checked_run(kSkipN, string_setup(list, n));
    EXPECT_EQ(o.ctx.gpr[v0].lo, kStrings) << n;
    EXPECT_EQ(o.ctx.gpr[a0].lo, kStrings) << n;
  }
  // The strings start at offsets 0, 4 and 5; the empty one still takes a byte for its zero, so
  // skipping two gives + 5.
  EXPECT_EQ(harness::checked_run(kSkipN, string_setup(list, 1)).ctx.gpr[v0].lo, kStrings + 4);
  const harness::Outcome o = harness::checked_run(kSkipN, string_setup(list, 2));
  EXPECT_EQ(o.ctx.gpr[v0].lo, kStrings + 5) << "the third string";
  EXPECT_EQ(o.stores.size(), 2u) << "s0 and ra";
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, gp, sp, ra}));
  EXPECT_EQ(harness::own_cycles(kSkipN, kSkipN, kWeight, string_setup(list, 0)).own, 12u);
  EXPECT_EQ(harness::own_cycles(kSkipN, kSkipN, kWeight, string_setup(list, 2)).own, 25u);
}

TEST_F(Accessors, WeightedLength) {
  // The weight is not the byte count: 0x05 and 0x06 total 3, as do the three bytes 0x02, 0x03 and
  // 0x04, while 0xFD, 0x80 and 0x7F total 6. The terminator adds nothing, as the empty string
  // gives 0.
  const struct {
    std::vector<u8> s;
    u64 v0;
  } cases[] = {{{0}, 0},
               {{0x01, 0x41, 0xFE, 0xFF, 0}, 6},
               {{0x05, 0x06, 0}, 3},
               {{0x02, 0x03, 0x04, 0}, 3},
               {{0xFD, 0x80, 0x7F, 0}, 6}};
  for (const auto& k : cases) {
    const harness::Outcome o = harness::checked_run(kWeight, string_setup(k.s));
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    // The size includes the terminator, so a0 ends one past it, at the start of a following
    // string.
    EXPECT_EQ(o.ctx.gpr[a0].lo, kStrings + k.s.size());
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, gp, sp, ra}));
  }
  EXPECT_EQ(harness::own_cycles(kWeight, kWeight, 0x3DB9E8, string_setup({0})).own, 7u);
  EXPECT_EQ(harness::own_cycles(kWeight, kWeight, 0x3DB9E8, string_setup({0x01, 0x41, 0xFE, 0xFF, 0})).own, 39u);
}

}  // namespace
