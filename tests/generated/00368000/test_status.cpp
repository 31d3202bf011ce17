// The status-block leaves of unit 0x368000 (with the harness probes): the
// block S at ObjectRecord +0x4C0, the block at +0x4D4 and its copy at +0x4E8.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "generated/units/common/object_records.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x368000>;

// Runs seven short routines of the emulated unit on the status block inside object record R and
// compares memory, registers, store order and cycle counts with expected values. A test fills the
// memory around its target with a marker byte, starts a routine through run, and declares the
// spans that may be stored to. The evaluation is the one routine with branches on many codes, so
// it is checked against a host model, evaluate, with evaluate_cycles giving its cost. The last
// test starts the unit's code from the entries in this address range instead of from one routine.
constexpr u32 kClear = 0x36BC50, kFill = 0x36BC98, kEvaluate = 0x36BCD0, kClearBoth = 0x36BD50,
              kClearWord = 0x36BD98, kCopy = 0x36BDA0, kCopyTest = 0x36BDD0;
constexpr u32 kR = object_records::object::kSlot0, kS = kR + 0x4C0;
constexpr u32 kSource = 0x100000, kSp = 0x1F0000;

class Status : public UnitTest<0x368000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
  // Puts the record address into a0 before init runs, so a test can add further arguments such as
  // a1. The spans in writes bound what the routine may store, and an empty list means that it
  // stores nothing.
  static harness::Outcome run(u32 start, std::function<void(EeContext&)> init, Spans writes, u32 r = kR) {
    harness::Setup s{.init = from_marked(kSp,
                                         [init, r](EeContext& c) {
                                           c.gpr[a0].lo = r;
                                           init(c);
                                         }),
                     .writes = std::move(writes)};
    return harness::checked_run(start, s);
  }
};

// Keeps the start addresses in store order and drops the widths, so one comparison checks both the
// number of stores and their sequence.
std::vector<u32> store_addresses(const harness::Outcome& o) {
  std::vector<u32> a;
  for (const harness::Span& s : o.stores) a.push_back(s.addr);
  return a;
}

TEST_F(Status, ClearZeroesTheNineteenBytesInItsOrder) {
  // The marker runs from four bytes before the block to five bytes past its nineteen, so a store
  // that is too wide shows at either end.
  const harness::Outcome o = run(kClear, [](EeContext&) { std::memset(ram(kS - 4), 0xA5, 0x1C); }, {{kS, 0x13}});
  for (u32 i = 0; i < 0x13; ++i) EXPECT_EQ(ram(kS)[i], 0u) << i;
  EXPECT_EQ(ram(kS)[0x13], 0xA5u);
  EXPECT_EQ(ram(kS - 1)[0], 0xA5u);
  // Fifteen stores clear nineteen bytes, so the ones at 0x00, 0x04, 0x06 and 0x08 have to be wider
  // than a byte.
  const std::vector<u32> order = {0x0E, 0x0F, 0x10, 0x11, 0x12, 0x00, 0x0D, 0x02,
                                  0x03, 0x04, 0x06, 0x08, 0x0A, 0x0B, 0x0C};
  std::vector<u32> want;
  for (const u32 off : order) want.push_back(kS + off);
  EXPECT_EQ(store_addresses(o), want);
  EXPECT_EQ(o.ctx.gpr[v0].lo, kS);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, sp, ra}));
  EXPECT_EQ(o.cycles, 17u);
}

TEST_F(Status, FillCopiesFourteenBytesFromAnyAlignment) {
  for (u32 misalign = 0; misalign < 8; ++misalign) {
    SCOPED_TRACE(misalign);
    const u32 from = kSource + misalign;
    const harness::Outcome o = run(
        kFill,
        [from](EeContext& c) {
          // The factor 0x1D is odd, so the 32 source bytes all differ and a byte taken from a
          // wrong offset cannot pass the comparison. The highest byte read is 7 + 13 = 20, inside
          // the pattern.
          for (u32 i = 0; i < 0x20; ++i) ram(kSource)[i] = static_cast<u8>(0x81 + 0x1D * i);
          std::memset(ram(kS), 0x5C, 0x14);
          c.gpr[a1].lo = from;
        },
        {{kS, 0x0F}});
    EXPECT_EQ(std::memcmp(ram(kS), ram(from), 14), 0);
    // The flag at +0x0E is the one the evaluation takes as pending, so a fill arms the next
    // evaluation.
    EXPECT_EQ(ram(kS)[0x0E], 1u);
    for (u32 i = 0x0F; i < 0x14; ++i) EXPECT_EQ(ram(kS)[i], 0x5Cu) << i;
    EXPECT_EQ(store_addresses(o).front(), kS + 0x0E);  // the flag first
    u64 d;
    u32 w;
    u16 h;
    std::memcpy(&d, ram(from), 8);
    std::memcpy(&w, ram(from + 8), 4);
    std::memcpy(&h, ram(from + 12), 2);
    EXPECT_EQ(o.ctx.gpr[v0].lo, d);
    // The word and the halfword stay in v1 and a2 sign-extended. With misalign 0 the word is
    // 0xC0A38669 and the halfword 0xFADD, both negative, so a zero-extending load would fail here.
    EXPECT_EQ(o.ctx.gpr[v1].lo, sx(w));
    EXPECT_EQ(o.ctx.gpr[a2].lo, sx(static_cast<u32>(static_cast<i16>(h))));
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, sp, ra}));
    EXPECT_EQ(o.cycles, 13u);
  }
}

// The evaluation as the description states it, on the host.
struct Flags {
  u8 f0e, f0f, f10, f11, f12;
};
u64 evaluate(u16 h, bool pending, bool a1, Flags& f) {
  f.f10 = f.f11 = 0;
  // This clear comes before the test for a pending code, so it happens even when nothing is
  // pending. A code from 0x8006 up sets the same flag again below.
  if (a1) f.f0f = 0;
  if (!pending) return 0x8000;
  // The pending flag is used up here, before the code is looked at, so 0x8000 clears it as well
  // although it sets no result.
  f.f0e = 0;
  if (h == 0x8000) return 0x8005;
  // This does not end the evaluation: 0xC000 sets both flags here and then still gets f12 = 1 and
  // the answer 1 from its bit 0x4000.
  if (h >= 0x8006) f.f10 = f.f0f = 1;
  // Only the exact value 0x10 takes this way and leaves f12 alone; 0x4010 goes on to the bit test.
  if (h == 0x10) {
    f.f11 = 1;
    return 1;
  }
  f.f12 = (h & 0x4000) ? 1 : 0;
  return f.f12;
}
// Cycles from the placed layout.
u64 evaluate_cycles(u16 h, bool pending, bool a1) {
  // Nothing pending with a1 = 0 costs 3 + 3 + 2 = 8 cycles; a pending 0xFFFF with a1 set costs 7 +
  // 4 + 4 + 2 + 3 + 4 = 24.
  u64 n = 3 + (a1 ? 1 : 0) + 3;
  if (!pending) return n + 2;
  n += 4;
  if (h == 0x8000) return n + 2;
  return n + 4 + (h >= 0x8006 ? 2 : 0) + 3 + (h == 0x10 ? 2 : 4);
}

TEST_F(Status, EvaluateSetsTheResultFlagsOfThePendingCode) {
  const u16 codes[] = {0x0000, 0x0001, 0x0010, 0x4000, 0x4010, 0x7FFF, 0x8000, 0x8001,
                       0x8005, 0x8006, 0x8010, 0xC000, 0xFFFF};
  for (const u16 h : codes) {
    for (const bool pending : {false, true}) {
      // The third value has a zero low word, so it counts as set only if the routine tests all 64
      // bits of a1.
      for (const u64 a1_in : {u64{0}, u64{1}, u64{0x100000000ull}}) {
        SCOPED_TRACE(testing::Message() << std::hex << h << " pending " << pending << " a1 " << a1_in);
        // The value 0x77 is neither 0 nor 1, so a flag that the routine leaves alone can be told
        // from one it wrote.
        const Flags before{static_cast<u8>(pending ? 1 : 0), 0x77, 0x77, 0x77, 0x77};
        const harness::Outcome o = run(
            kEvaluate,
            [h, a1_in, &before](EeContext& c) {
              std::memset(ram(kS), 0x66, 0x14);
              wr16(kS, h);
              ram(kS)[0x0E] = before.f0e, ram(kS)[0x0F] = before.f0f, ram(kS)[0x10] = before.f10;
              ram(kS)[0x11] = before.f11, ram(kS)[0x12] = before.f12;
              c.gpr[a1].lo = a1_in;
            },
            {{kS + 0x0E, 5}});
        Flags want = before;
        const u64 v = evaluate(h, pending, a1_in != 0, want);
        EXPECT_EQ(o.ctx.gpr[v0].lo, v);
        EXPECT_EQ(ram(kS)[0x0E], want.f0e);
        EXPECT_EQ(ram(kS)[0x0F], want.f0f);
        EXPECT_EQ(ram(kS)[0x10], want.f10);
        EXPECT_EQ(ram(kS)[0x11], want.f11);
        EXPECT_EQ(ram(kS)[0x12], want.f12);
        EXPECT_EQ(rd16(kS), h);
        EXPECT_EQ(ram(kS)[0x13], 0x66u);
        EXPECT_EQ(o.cycles, evaluate_cycles(h, pending, a1_in != 0));
        EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, sp, ra}));
        // Stops at the first failing combination, since the loops cover 13 * 2 * 3 = 78 runs.
        if (HasFailure()) return;
      }
    }
  }
}

TEST_F(Status, ClearsOfTheBlockWords) {
  const struct {
    // The list gives the order as well: the first routine clears the copy's word at +0x4E8 before
    // the block's own at +0x4D4.
    u32 start;
    std::vector<u32> stores;
    u64 cycles;
  } cases[] = {{kClearBoth, {kR + 0x4E8, kR + 0x4D4}, 3}, {kClearWord, {kR + 0x4D4}, 2}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.start);
    const harness::Outcome o =
        run(k.start, [](EeContext&) { std::memset(ram(kR + 0x4D0), 0x99, 0x30); }, {{kR + 0x4D4, 4}, {kR + 0x4E8, 4}});
    EXPECT_EQ(store_addresses(o), k.stores);
    for (u32 off = 0x4D0; off < 0x500; off += 4) {
      const bool cleared = std::find(k.stores.begin(), k.stores.end(), kR + off) != k.stores.end();
      EXPECT_EQ(rd32(kR + off), cleared ? 0u : 0x99999999u) << std::hex << off;
    }
    EXPECT_TRUE(harness::registers_kept(o.ctx, {a0, sp, ra}));
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

TEST_F(Status, CopyMovesTwentyBytesExactly) {
  // The real record, and one whose copy lies off the doubleword alignment.
  for (const u32 r : {kR, 0x100004u}) {
    SCOPED_TRACE(r);
    const harness::Outcome o = run(
        kCopy,
        [r](EeContext&) {
          // The falling pattern ends with 0xE1 - 7 * 0x13 = 0x5C at +0x4E7. The copy starts at the
          // next byte, so a store that begins too early damages the source.
          for (u32 i = 0; i < 0x14; ++i) ram(r + 0x4D4)[i] = static_cast<u8>(0xE1 - 7 * i);
          std::memset(ram(r + 0x4E8), 0xCC, 0x18);
          ram(r + 0x4D3)[0] = 0x42;
        },
        {{r + 0x4E8, 0x14}}, r);
    EXPECT_EQ(std::memcmp(ram(r + 0x4E8), ram(r + 0x4D4), 0x14), 0);
    // The copy ends at +0x4FB, and this is the first marker byte behind it.
    EXPECT_EQ(ram(r + 0x4FC)[0], 0xCCu);
    EXPECT_EQ(ram(r + 0x4E7)[0], static_cast<u8>(0xE1 - 7 * 0x13));
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, sp, ra}));
    EXPECT_EQ(o.cycles, 11u);
  }
}

TEST_F(Status, CopyTestAnswersForAnEmptyWordOrTwoCodes) {
  const struct {
    // A zero word answers 1 without the halfword being read, which the shorter time and the
    // unchanged a0 show. With a nonzero word only 0x8000 and 0x0010 answer 1. The word 0x80000000
    // checks that the test is for zero and not for the sign.
    u32 word;
    u16 half;
    u64 v0;
    bool reads_half;
    u64 cycles;
  } cases[] = {{0, 0x8000, 1, false, 6}, {0, 0x1234, 1, false, 6},   {5, 0x8000, 1, true, 10},
               {5, 0x0010, 1, true, 12}, {5, 0x0011, 0, true, 12},   {0x80000000u, 0x8001, 0, true, 12},
               {1, 0x0000, 0, true, 12}, {1, 0xFFFF, 0, true, 12}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.word << " " << k.half);
    const harness::Outcome o = run(
        kCopyTest,
        [&k](EeContext&) {
          wr32(kR + 0x4E8, k.word);
          wr16(kR + 0x4EC, k.half);
        },
        {});
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(o.ctx.gpr[v1].lo, kR + 0x4E8);
    // The halfword arrives zero-extended, so 0xFFFF is expected as 0xFFFF.
    EXPECT_EQ(o.ctx.gpr[a0].lo, k.reads_half ? k.half : kR);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, sp, ra}));
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

TEST_F(Status, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<L>({{kClear, 0x36BE08}});
  // One element of the list is not counted; the seven that remain match the seven start addresses
  // above.
  ASSERT_EQ(mine.size() - 1, 7u);
  harness::Setup s{.init =
                       [](EeContext& c) {
                         c.gpr[sp].lo = kSp;
                         c.gpr[a0].lo = kR;
                         // The odd source address takes the fill through its unaligned loads.
                         c.gpr[a1].lo = kSource + 3;
                       },
                   .max_dispatches = 100,
                   .writes = {{kS, 0x3C}}};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
