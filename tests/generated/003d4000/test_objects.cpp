// The object routines 0x3D52B0-0x3D5797 of unit 0x3D4000: the walk that
// hands weighted copies of near objects to the queue, the angle and slot
// routines, the slot copy and the placement with its countdown. Unit
// 0x3D0000 is this test's stand-in (answering in turn, noting the record
// copy the queue 0x3D17A0 is given); every other unit (the fold and the sine,
// the matrix routines, the identity, the clear, the random routines, the gp
// float) is a recording stub with scripted answers. The gp constants, the
// count at 0x41580C, the vector at 0x521B90 and the object table are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "generated/units/003d0000/e_003d0000.h"
#include "tests/generated/003d4000/unit_3d4000.h"
#include "tests/generated/common/answers_in_turn.h"
#include "tests/generated/common/services_test.h"
#include "tests/support/capture_stderr.h"

namespace objects_stand_in {

// The walk builds each weighted record in the same frame buffer, so the next one overwrites it.
// The bytes have to be saved at the time of the call to be compared after the run.
inline std::vector<std::vector<u8>> copies;  // what each queue call was given at a0
// The n-th queue call leaves the word at `count_at` as `counts_after[n]`
// (untouched past the list).
inline u32 count_at = 0;
inline std::vector<u32> counts_after;

inline void note(EeContext& c, u32 target) {
  const u32 a0 = static_cast<u32>(c.gpr[4].lo);
  if (target != 0x3D17A0) return;
  copies.emplace_back(guest_ram::ram(a0), guest_ram::ram(a0) + 0x150);
  // The copy has already been added, so the first call has size 1 and uses element 0. Once the
  // list is used up, the count in guest memory is left as it is.
  if (copies.size() <= counts_after.size()) guest_ram::wr32(count_at, counts_after[copies.size() - 1]);
}

// This state is global and outlives a test, so the setups call this from their init to start each
// run afresh. count_at may keep an old address: it is not read while counts_after is empty.
inline void restart() {
  answers_in_turn::restart();
  answers_in_turn::answers.clear();
  answers_in_turn::observe = note;
  copies.clear();
  counts_after.clear();
}

}  // namespace objects_stand_in

ANSWERS_IN_TURN_UNIT(003d0000)

namespace {

using namespace services_test;
using U = kit::UnitInfo<0x3D4000>;

constexpr u32 kWalk = 0x3D52B0, kStepY = 0x3D54F8, kSlot = 0x3D5538, kClear = 0x3D5620, kSetF = 0x3D5630,
              kCounter = 0x3D5640, kCopy = 0x3D56D8, kPlace = 0x3D56F0, kEnd = 0x3D5798;
constexpr u32 kIdentity = 0x356710, kScene = 0x3D10D0, kMemset = 0x40FA60, kQueue = 0x3D17A0, kFold = 0x3D80E8,
              kSin = 0x407728, kRot3 = 0x34AD60, kTranslate = 0x34AA20, kMatMul = 0x34A7D8, kGpFloat = 0x366EC8,
              kCopy64 = 0x34AA60, kRandF = 0x3A94B0, kRotY = 0x34ACB8, kVecMat = 0x34A7A8, kSetPos = 0x3D1B48,
              kRandI = 0x3800D8;
constexpr u32 kArg = 0x230000, kTable = 0x600000, kObj = 0x260000, kOther = 0x261000, kPriv = 0x262000,
              kPriv28 = 0x262100, kSlots = 0x444CD0;

class Objects : public Fixture<0x3D4000, 0x3D0000, 0x3D8000, 0x348000, 0x354000, 0x364000, 0x404000, 0x40C000,
                               0x3A8000, 0x380000> {};

// The value depends on the address, so a record copied from the wrong index is noticed: 7 * 0x150
// = 0x930, which makes neighbouring records differ by 0x30 or 0x31 at the same offset.
u8 fill(u32 a) { return static_cast<u8>(0x4D + 7 * a + (a >> 9)); }

// ---- 0x3D52B0 ------------------------------------------------------------------------------------

constexpr float kThreshold = 2000.0f, kOffset = 500.0f;

// The key and index form the table's eight-byte pair, but the slot is stored in the record the
// index points to. Pairs that share an index must therefore name the same slot, or the later one
// wins.
struct Pair {
  float key;
  i32 index;
  u32 slot;
};

// The count is separate from the number of pairs, so a test can leave pairs behind the end, or
// give a negative count.
struct Walk {
  std::vector<Pair> pairs;
  i32 count;
};

// Gives the address the walk's slot table should hold for a slot: four records 0x70 bytes apart.
// Zero marks a slot without a record, whose objects are passed over.
u32 slot_record(u32 slot) {
  switch (slot) {
    case 5: return kArg + 0x690;
    case 6: return kArg + 0x700;
    case 9: return kArg + 0x770;
    case 10: return kArg + 0x7E0;
  }
  return 0;
}

harness::Setup walk_setup(const Walk& k) {
  return {.init = from_marked(kSp, kGp,
                              [k](EeContext& c) {
                                objects_stand_in::restart();
                                wrf(kGp - 0x7CC8, kThreshold);
                                wrf(kGp - 0x7CC4, kOffset);
                                wr32(kGp - 0x6970, kTable);
                                // Records at indexes -1 to 5 (the index is signed).
                                for (u32 a = kTable + 0x300 - 0x150; a < kTable + 0x300 + 0x150 * 6; ++a)
                                  ram(a)[0] = fill(a);
                                for (u32 i = 0; i < k.pairs.size(); ++i) {
                                  wrf(kTable + 0x19300 + 8 * i, k.pairs[i].key);
                                  wr32(kTable + 0x19304 + 8 * i, static_cast<u32>(k.pairs[i].index));
                                  // For index -1 the record starts at table + 0x300 - 0x150 =
                                  // 0x1B0, and its slot word at +0x144 falls on 0x2F4, the same
                                  // word as the count.
                                  wr32(kTable + 0x300 + 0x150 * k.pairs[i].index + 0x144, k.pairs[i].slot);
                                }
                                // This has to come after the loop because a record at index -1
                                // shares the word. A test using that index must give a count equal
                                // to the slot it wants, hence 9 for both in the first test.
                                wr32(kTable + 0x2F4, static_cast<u32>(k.count));
                                // The high digits of each value name the field and the low ones
                                // the slot, so the queue's arguments show which word of which
                                // record they were read from: 0x3809 is +0x38 of slot 9.
                                for (u32 s : {5u, 6u, 9u, 10u}) {
                                  wr32(slot_record(s) + 0x34, 0x3400 + s);
                                  wr32(slot_record(s) + 0x38, 0x3800 + s);
                                  wr32(slot_record(s) + 0x10, 0x1000 + s);
                                }
                                // The clear is a stub: it clears as the routine does.
                                harness::script(kMemset,
                                                {.writes = {{ram(kSp - 0x220 + 0x190), std::vector<u8>(0x40)}}});
                                c.gpr[a0].lo = kArg;
                                c.fpr[20] = 0x20202020;
                                c.fpr[21] = 0x21212121;
                              })};
}

// The weight as stated: ((offset - key) + 1000) / 1000 squared; above 1.0
// exactly 1.0, below 0.0 exactly 0.0, else halved.
u32 weight(float key, bool& clamped) {
  EeContext c{};
  const u32 t = fpu_add(fpu_sub(bits(kOffset), bits(key)), bits(1000.0f));
  fpu_div(c, 0, t, bits(1000.0f));
  // Squaring drops the sign, so the weight rises again for keys above 1500. Just under the
  // threshold of 2000 the ratio is about -0.5, the square 0.25 and the weight 0.125.
  const u32 w = fpu_mul(c.fpr[0], c.fpr[0]);
  // Reports just the branch for values above 1.0, which the cycle count below needs: it costs 2
  // cycles against 7 for the other. Key 60 gives 1.44 squared, about 2.07, and takes it; key 500
  // gives exactly 1.0 and does not, so it is halved.
  clamped = lt(bits(1.0f), w);
  if (clamped) return bits(1.0f);
  if (lt(w, 0)) return 0;
  return fpu_mul(w, bits(0.5f));
}

TEST_F(Objects, WalkWeighsTheNearObjectsOfTheSetSlots) {
  // Pairs: a squared value above 1.0, a key equal to the threshold, slot 0
  // (its table entry 0), exactly 1.0 squared, a value inside 0...1, a key
  // just below the threshold, slot 1 (0 in the table), a negative index (its
  // record's slot word is the table's count, 9), a key above the threshold.
  const Walk k = {{{60.0f, 2, 5},
                   {kThreshold, 0, 6},
                   {100.0f, 1, 0},
                   {kOffset, 3, 9},
                   {1400.0f, 4, 10},
                   {value(down(kThreshold)), 0, 6},
                   {10.0f, 5, 1},
                   {-3.0f, -1, 9},
                   {kThreshold + 5.0f, 2, 5}},
                  9};
  const harness::Setup s = walk_setup(k);
  const harness::Outcome o = harness::checked_run(kWalk, s);
  // The 0x220-byte frame holds the matrix at its base, the record copy at +0x40 and the slot table
  // at +0x190, directly behind the copy: 0x40 + 0x150 = 0x190.
  constexpr u32 kWsp = kSp - 0x220;
  std::vector<u32> want = {kIdentity, kScene, kScene, kScene, kMemset};
  // Pairs 1 and 8 fail the strict key test, one by being equal to the threshold. Pairs 2 and 6
  // have slots whose table entry is zero. The rest are handed over in table order.
  const std::vector<u32> handed = {0, 3, 4, 5, 7};
  for (std::size_t h = 0; h < handed.size(); ++h) want.push_back(kQueue);
  EXPECT_EQ(call_targets(o), want);
  EXPECT_EQ(o.calls[0].a[0], kWsp);
  const u64 scene_objects[3] = {0, 13, 14};
  for (u32 n = 0; n < 3; ++n) {
    EXPECT_EQ(o.calls[1 + n].a[0], scene_objects[n]);
    EXPECT_EQ(o.calls[1 + n].a[1], kWsp);
    EXPECT_EQ(o.calls[1 + n].f12, bits(1.0f));
  }
  EXPECT_EQ(o.calls[4].a[0], kWsp + 0x190);
  EXPECT_EQ(o.calls[4].a[1], 0u);
  EXPECT_EQ(o.calls[4].a[2], 0x40u);
  // The slot table: zero but for the four slots.
  for (u32 n : {0u, 1u, 2u, 3u, 4u, 7u, 8u, 11u, 12u, 13u, 14u, 15u}) EXPECT_EQ(rd32(kWsp + 0x190 + 4 * n), 0u);
  // Entry n lies at 0x190 + 4 * n, so slot 5 is at 0x1A4 and slot 10 at 0x1B8.
  EXPECT_EQ(rd32(kWsp + 0x1A4), kArg + 0x690);
  EXPECT_EQ(rd32(kWsp + 0x1A8), kArg + 0x700);
  EXPECT_EQ(rd32(kWsp + 0x1B4), kArg + 0x770);
  EXPECT_EQ(rd32(kWsp + 0x1B8), kArg + 0x7E0);
  ASSERT_EQ(objects_stand_in::copies.size(), handed.size());
  // The total is a fixed part plus a charge per pair that depends on where the pair leaves the
  // loop. For these nine pairs: 54 + 9 * 136 + 2 * 5 + 2 * 10 + 2 * 46 + 3 * 51 = 1553.
  u64 cycles = 46 + 8;
  for (u32 i = 0; i < k.pairs.size(); ++i) {
    cycles += 136;
    if (!lt(bits(k.pairs[i].key), bits(kThreshold))) {
      cycles += 5;
      continue;
    }
    // The slot is looked at after the key, so a pair that fails both tests pays the charge of the
    // key test.
    if (slot_record(k.pairs[i].slot) == 0) {
      cycles += 10;
      continue;
    }
    bool clamped = false;
    weight(k.pairs[i].key, clamped);
    cycles += 44 + (clamped ? 2 : 7);
  }
  for (std::size_t h = 0; h < handed.size(); ++h) {
    SCOPED_TRACE(h);
    const Pair& p = k.pairs[handed[h]];
    // Five calls come before the first queue call: the identity, three scene calls and the clear.
    const harness::StubCall& q = o.calls[5 + h];
    // The queue receives the frame copy and not the table's record, together with two words of the
    // slot's record, the weight in f12 and the untouched key in f13.
    EXPECT_EQ(q.a[0], kWsp + 0x40);
    EXPECT_EQ(q.a[1], 0x3800 + p.slot);
    EXPECT_EQ(q.a[2], 4u);
    EXPECT_EQ(q.a[3], 0x1000 + p.slot);
    EXPECT_EQ(q.f13, bits(p.key));
    bool clamped = false;
    EXPECT_EQ(q.f12, weight(p.key, clamped));
    // The product is negative for index -1. The cast makes the addition wrap to the record below
    // the table's first one.
    const u32 src = kTable + 0x300 + static_cast<u32>(0x150 * p.index);
    // The source is read after the run, which works because the walk leaves the table alone; the
    // store check at the end of this test confirms that.
    std::vector<u8> want_copy(ram(src), ram(src) + 0x150);
    const u32 kind = 0x3400 + p.slot, zero = 0;
    // Three words of the copy differ from the source: +0x140 takes the slot record's word at
    // +0x34, while +0x144, where the slot number was, and +0x148 are cleared.
    std::memcpy(&want_copy[0x140], &kind, 4);
    std::memcpy(&want_copy[0x144], &zero, 4);
    std::memcpy(&want_copy[0x148], &zero, 4);
    u3d4000::expect_same(objects_stand_in::copies[h], want_copy, kWsp + 0x40);
  }
  // Stated outright: above 1.0 exactly 1.0, exactly 1.0 halved, 0.01 halved.
  EXPECT_EQ(o.calls[5].f12, bits(1.0f));
  EXPECT_EQ(o.calls[6].f12, bits(0.5f));
  // Key 1400 gives (500 - 1400 + 1000) / 1000 = 0.1, squared and then halved to about 0.005.
  EXPECT_EQ(o.calls[7].f12, fpu_mul(fpu_mul(bits(0.1f), bits(0.1f)), bits(0.5f)));
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.ctx.fpr[20], 0x20202020u);
  EXPECT_EQ(o.ctx.fpr[21], 0x21212121u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, at, t0, t1, t2, gp, sp, ra}));
  // All stores must fall inside the walk's own frame, so neither the object table nor the slot
  // records may be changed.
  for (const harness::Span& w : o.stores) EXPECT_TRUE(w.addr >= kWsp && w.addr < kSp) << std::hex << w.addr;
  EXPECT_EQ(o.cycles, cycles);
}

TEST_F(Objects, WalkOverAnEmptyOrNegativeCount) {
  // The count is signed. Taken as unsigned, -1 or 0x80000000 would send the walk through billions
  // of pairs.
  for (i32 count : {0, -1, static_cast<i32>(0x80000000u)}) {
    SCOPED_TRACE(count);
    // The single pair would pass both tests, so visiting it by mistake would show up as a queue
    // call.
    const harness::Setup s = walk_setup({{{60.0f, 2, 5}}, count});
    const harness::Outcome o = harness::checked_run(kWalk, s);
    EXPECT_EQ(call_targets(o), (std::vector<u32>{kIdentity, kScene, kScene, kScene, kMemset}));
    EXPECT_EQ(o.cycles, 53u);
  }
}

TEST_F(Objects, WalkVisitsExactlyCountPairs) {
  // Two of three pairs counted; the third would be handed over.
  const harness::Setup s = walk_setup({{{60.0f, 2, 5}, {kThreshold + 1.0f, 0, 6}, {60.0f, 1, 6}}, 2});
  const harness::Outcome o = harness::checked_run(kWalk, s);
  EXPECT_EQ(call_targets(o), (std::vector<u32>{kIdentity, kScene, kScene, kScene, kMemset, kQueue}));
  // One pair handed over with its weight held at 1.0, 136 + 44 + 2, and one turned away by its
  // key, 136 + 5, on top of the fixed 54: 377 in total.
  EXPECT_EQ(o.cycles, 46u + 8 + 136 + 44 + 2 + 136 + 5);
}

TEST_F(Objects, WalkEndsOnACountTheQueueLeavesNegative) {
  // The count is read again after each pair: -2^31 after the first hand-over
  // ends the walk (should it run on, the next leaves 0).
  harness::Setup s = walk_setup({{{60.0f, 2, 5}, {60.0f, 1, 6}, {60.0f, 3, 9}}, 3});
  // The new count list has to be set after the first init, because the restart in there empties
  // it.
  s.init = harness::chained(s.init, [](EeContext&) {
             objects_stand_in::count_at = kTable + 0x2F4;
             objects_stand_in::counts_after = {0x80000000u, 0};
           }).init;
  const harness::Outcome o = harness::checked_run(kWalk, s);
  EXPECT_EQ(call_targets(o), (std::vector<u32>{kIdentity, kScene, kScene, kScene, kMemset, kQueue}));
  EXPECT_EQ(objects_stand_in::copies.size(), 1u);
  // A second hand-over would have replaced this word with 0, so it also proves that the walk
  // stopped after one.
  EXPECT_EQ(rd32(kTable + 0x2F4), 0x80000000u);
  EXPECT_EQ(o.cycles, 46u + 8 + 136 + 44 + 2);
}

// ---- 0x3D54F8, 0x3D5620, 0x3D5630 -------------------------------------------------------------

TEST_F(Objects, YAngleSteppedStoredAndFolded) {
  // The fold's scripted answer differs from the sum 3.5, so the record shows which of the two was
  // stored last.
  const u32 kFolded = 0xC0490FDB;
  const harness::Setup s{.init = from_marked(kSp, kGp,
                                             [=](EeContext& c) {
                                               objects_stand_in::restart();
                                               for (u32 i = 0; i < 0x70; ++i) ram(kObj)[i] = fill(kObj + i);
                                               wrf(kObj + 0x44, 3.0f);
                                               wrf(kGp - 0x7CC0, 0.5f);
                                               harness::script(kFold, {.f0 = kFolded});
                                               c.gpr[a0].lo = kObj;
                                             }),
                         .memory = {{ram(kObj), 0x70}},
                         .writes = {{kObj + 0x44, 4}}};
  const harness::Outcome o = harness::checked_run(kStepY, s);
  ASSERT_EQ(call_targets(o), std::vector<u32>{kFold});
  EXPECT_EQ(o.calls[0].f12, bits(3.5f));
  EXPECT_EQ(rd32(kObj + 0x44), kFolded);
  EXPECT_EQ(o.stores.size(), 4u);  // s0, ra, the unfolded value, the folded one
  EXPECT_EQ(o.ctx.fpr[0], kFolded);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {at, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, gp, sp, ra}));
  std::vector<u8> obj(0x70);
  for (u32 i = 0; i < 0x70; ++i) obj[i] = fill(kObj + i);
  std::memcpy(&obj[0x44], &kFolded, 4);
  u3d4000::expect_same(o.memory[0], obj, kObj);
  EXPECT_EQ(o.cycles, 15u);
}

// Both routines follow the pointer at +0x30 and write one word behind it, so they share a setup.
// The block starts four bytes before that word, which lets the neighbours on both sides be
// checked.
TEST_F(Objects, PrivateWordClearedOrSetToTheGpFloat) {
  for (u32 start : {kClear, kSetF}) {
    SCOPED_TRACE(start);
    const harness::Setup s{.init = from_marked(kSp, kGp,
                                               [](EeContext& c) {
                                                 wr32(kObj + 0x30, kPriv);
                                                 for (u32 i = 0; i < 16; ++i) ram(kPriv - 4)[i] = 0xA0 + i;
                                                 // The value is compared as a bit pattern, so it has
                                                 // to arrive without any rounding. It is the float
                                                 // next to -1.0 on the side of zero.
                                                 wr32(kGp - 0x7CB8, 0xBF7FFFFF);
                                                 c.gpr[a0].lo = kObj;
                                               }),
                           .memory = {{ram(kPriv - 4), 16}},
                           .writes = {{kPriv, 4}}};
    const harness::Outcome o = harness::checked_run(start, s);
    EXPECT_EQ(rd32(kPriv), start == kClear ? 0u : 0xBF7FFFFFu);
    EXPECT_EQ(rd32(kPriv - 4), 0xA3A2A1A0u);
    EXPECT_EQ(rd32(kPriv + 4), 0xABAAA9A8u);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(o.cycles, start == kClear ? 3u : 4u);
  }
}

// ---- 0x3D5538 ---------------------------------------------------------------------------------

TEST_F(Objects, SlotTakesTheProductOfTheTwoObjectMatrices) {
  // The phase starts at 5.0 and the scripted fold returns 0.5. The sine answers about -0.6, which
  // makes the height about -180.
  const u32 kPhase = 0x40A00000, kFoldedPhase = 0x3F000000, kSine = 0xBF19999A;
  const harness::Setup s{.init = from_marked(kSp, kGp,
                                             [=](EeContext& c) {
                                               objects_stand_in::restart();
                                               for (u32 i = 0; i < 0x70; ++i) ram(kObj)[i] = fill(kObj + i);
                                               // The pointers go in after the fill, which covers
                                               // the whole record. +0x14 leads to the second
                                               // object, +0x28 to the word with the slot number and
                                               // +0x30 to the phase.
                                               wr32(kObj + 0x14, kOther);
                                               wr32(kObj + 0x28, kPriv28);
                                               wr32(kObj + 0x30, kPriv);
                                               wr32(kPriv, kPhase);
                                               wr32(kPriv28, 7);  // slot 7
                                               wrf(kGp - 0x7CBC, 0.25f);
                                               harness::script(kFold, {.f0 = kFoldedPhase});
                                               harness::script(kSin, {.f0 = kSine});
                                               c.gpr[a0].lo = kObj;
                                             }),
                         .memory = {{ram(kObj), 0x70}},
                         .writes = {{kObj + 0x54, 4}, {kPriv, 4}}};
  const harness::Outcome o = harness::checked_run(kSlot, s);
  constexpr u32 kSsp = kSp - 0xC0;
  ASSERT_EQ(call_targets(o), (std::vector<u32>{kFold, kSin, kIdentity, kRot3, kTranslate, kIdentity, kRot3,
                                               kTranslate, kMatMul}));
  EXPECT_EQ(o.calls[0].f12, fpu_add(kPhase, bits(0.25f)));
  EXPECT_EQ(o.calls[1].f12, kFoldedPhase);
  // The folded phase is written back, so the next step starts from a reduced value, and the sine
  // is taken of that same value and not of the sum 5.25.
  EXPECT_EQ(rd32(kPriv), kFoldedPhase);
  // +0x54 is the second word of the place at +0x50, whose address the later translation receives,
  // so the sine moves the object along y.
  EXPECT_EQ(rd32(kObj + 0x54), fpu_mul(kSine, bits(300.0f)));
  const u64 want[8][3] = {{kSsp, 0, 0},
                          {kSsp, kSsp, kOther + 0x40},
                          {kSsp, kSsp, kOther + 0x50},
                          {kSsp + 0x40, 0, 0},
                          {kSsp + 0x40, kSsp + 0x40, kObj + 0x40},
                          {kSsp + 0x40, kSsp + 0x40, kObj + 0x50},
                          {kSlots + 7 * 0x40, kSsp, kSsp + 0x40}};
  // The first two calls, fold and sine, were checked above, so row n - 2 belongs to call n. A zero
  // in a row means that the argument is not checked, as the identity is checked for its
  // destination alone.
  for (u32 n = 2; n < 9; ++n) {
    SCOPED_TRACE(n);
    const u64* w = want[n - 2];
    EXPECT_EQ(o.calls[n].a[0], w[0]);
    if (w[1] != 0) {
      EXPECT_EQ(o.calls[n].a[1], w[1]);
    }
    if (w[2] != 0) {
      EXPECT_EQ(o.calls[n].a[2], w[2]);
    }
  }
  // The expected record is rebuilt from the fill, the three pointers and the new height, so a
  // change to any other byte fails the comparison.
  std::vector<u8> obj(0x70);
  for (u32 i = 0; i < 0x70; ++i) obj[i] = fill(kObj + i);
  std::memcpy(&obj[0x14], &kOther, 4);
  std::memcpy(&obj[0x28], &kPriv28, 4);
  std::memcpy(&obj[0x30], &kPriv, 4);
  const u32 height = fpu_mul(kSine, bits(300.0f));
  std::memcpy(&obj[0x54], &height, 4);
  u3d4000::expect_same(o.memory[0], obj, kObj);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {at, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, gp, sp, ra}));
  EXPECT_EQ(o.cycles, 57u);
}

// ---- 0x3D5640 ---------------------------------------------------------------------------------

TEST_F(Objects, CounterAngleTakesTheRemainderTowardZero) {
  const u32 kGpF = 0x3E800000, kFolded = 0x3FC00000;
  // The remainder has the sign of the count, as in C. Masking the low 12 bits would agree for
  // positive counts but turn -4097 into 4095 where -1 is wanted.
  struct Case {
    i32 count, rem;
  } cases[] = {{-1, -1}, {4096, 0}, {4097, 1}, {-4097, -1}, {-4096, 0}, {4095, 4095}, {-4095, -4095},
               {static_cast<i32>(0x80000000u), 0}, {0x7FFFFFFF, 4095}, {0x12345, 0x345}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.count);
    const harness::Setup s{.init = from_marked(kSp, kGp,
                                               [=](EeContext& c) {
                                                 objects_stand_in::restart();
                                                 wr32(0x41580C, static_cast<u32>(k.count));
                                                 wr32(kObj + 0x14, kOther);
                                                 wrf(kOther + 0x44, -1.5f);
                                                 wrf(kGp - 0x7CB4, 3.0f);
                                                 harness::script(kGpFloat, {.f0 = kGpF});
                                                 harness::script(kFold, {.f0 = kFolded});
                                                 c.gpr[a0].lo = kObj;
                                               }),
                           .writes = {{kObj + 0x44, 4}}};
    const harness::Outcome o = harness::checked_run(kCounter, s);
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kGpFloat, kFold}));
    // 0x3A000000 is 1/2048, so the remainder is scaled to below 2 in size before the gp factor
    // applies. Count 4097 gives 1 / 2048 * 3 - (-1.5 + 0.25), about 1.2515.
    const u32 want = fpu_sub(fpu_mul(fpu_mul(fpu_cvt_s(k.rem), 0x3A000000), bits(3.0f)),
                             fpu_add(bits(-1.5f), kGpF));
    EXPECT_EQ(o.calls[1].f12, want);
    EXPECT_EQ(rd32(kObj + 0x44), kFolded);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {at, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, gp, sp, ra}));
    // The charge is the same for positive and negative counts, so handling the sign adds no
    // cycles.
    EXPECT_EQ(o.cycles, 37u);
  }
}

// ---- 0x3D56D8 ---------------------------------------------------------------------------------

TEST_F(Objects, SlotCopyJumpsIntoTheCopyWithTheSlotAddress) {
  // The routine takes the slot number in a0 and the destination in a1, and has to rearrange them,
  // as the copy expects the destination first and the source second. Slot 13 is at 0x444CD0 + 13 *
  // 0x40 = 0x445010.
  for (u32 n : {0u, 1u, 13u}) {
    const harness::Setup s{.init = from_marked(kSp, kGp, [n](EeContext& c) {
      c.gpr[a0].lo = n;
      c.gpr[a1].lo = 0x250010;
    })};
    const harness::Outcome o = harness::checked_run(kCopy, s);
    ASSERT_EQ(call_targets(o), std::vector<u32>{kCopy64});
    EXPECT_EQ(o.calls[0].a[0], 0x250010u);
    EXPECT_EQ(o.calls[0].a[1], kSlots + 0x40 * n);
    EXPECT_TRUE(o.finished) << "the copy returns to the caller";
    // With no stores there is no frame and no saved return address: the routine leaves by a jump,
    // and the copy returns straight to the original caller.
    EXPECT_TRUE(o.stores.empty());
    EXPECT_EQ(o.cycles, 6u);
  }
}

// ---- 0x3D56F0 ---------------------------------------------------------------------------------

TEST_F(Objects, PlacementRotatesTheVectorAndSetsTheCountdown) {
  const u32 kRand = 0x3F400000;
  // 0 and 599 are the ends of the range below the 600 that the routine asks for, and 0x123 lies
  // between them.
  for (u64 r : {u64{0}, u64{599}, u64{0x123}}) {
    SCOPED_TRACE(r);
    const harness::Setup s{.init = from_marked(kSp, kGp,
                                               [=](EeContext& c) {
                                                 objects_stand_in::restart();
                                                 wrf(0x521B90, 4.0f);
                                                 wrf(0x521B94, -1.0f);
                                                 wrf(0x521B98, 6.0f);
                                                 // The fourth word takes no part in the placement.
                                                 // Its unusual pattern shows that it is carried over
                                                 // bit for bit.
                                                 wr32(0x521B9C, 0x81234567);
                                                 wrf(kGp - 0x7CB0, 0.75f);
                                                 wr32(kSlots, 0x77777777);
                                                 // A guard behind the countdown, to show that only
                                                 // the first word is written.
                                                 wr32(kSlots + 4, 0x5A5A5A5A);
                                                 harness::script(kRandF, {.f0 = kRand});
                                                 harness::script(kRandI, {.v0 = r});
                                                 c.gpr[a0].lo = kObj;
                                               }),
                           .memory = {{ram(kSlots), 8}},
                           .writes = {{kSlots, 4}}};
    const harness::Outcome o = harness::checked_run(kPlace, s);
    constexpr u32 kPsp = kSp - 0x80;
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kIdentity, kRandF, kRotY, kVecMat, kSetPos, kRandI}));
    EXPECT_EQ(o.calls[0].a[0], kPsp + 0x10);
    EXPECT_EQ(o.calls[2].a[0], kPsp + 0x10);
    EXPECT_EQ(o.calls[2].a[1], kPsp + 0x10);
    // The random value is scaled by the gp constant and shifted by it: 0.75 * 0.75 + 0.75 =
    // 1.3125, so a random 0.0 would still turn the vector by 0.75.
    EXPECT_EQ(o.calls[2].f12, fpu_add(fpu_mul(kRand, bits(0.75f)), bits(0.75f)));
    EXPECT_EQ(o.calls[3].a[0], kPsp);
    // Source and destination are the same vector at the frame's base, so the placement call
    // afterwards gets the rotated one.
    EXPECT_EQ(o.calls[3].a[1], kPsp + 0x10);
    EXPECT_EQ(o.calls[3].a[2], kPsp);
    EXPECT_EQ(o.calls[4].a[0], kObj);
    EXPECT_EQ(o.calls[4].a[1], kPsp);
    EXPECT_EQ(o.calls[5].a[0], 600u);
    // The vector copied whole, its z negated (the vector stub leaves it).
    EXPECT_EQ(rd32(kPsp + 0), bits(4.0f));
    EXPECT_EQ(rd32(kPsp + 4), bits(-1.0f));
    EXPECT_EQ(rd32(kPsp + 8), bits(-6.0f));
    EXPECT_EQ(rd32(kPsp + 12), 0x81234567u);
    // The countdown starts at 1800 plus the random number: 1800, 2399 and 2091 for the three runs.
    EXPECT_EQ(rd32(kSlots), 1800 + r);
    EXPECT_EQ(rd32(kSlots + 4), 0x5A5A5A5Au);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {at, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, gp, sp, ra}));
    EXPECT_EQ(o.cycles, 42u);
  }
}

// ---- every entry ----------------------------------------------------------------------------

TEST_F(Objects, EveryEntryStartsAtItsLabelAndEnds) {
  testsupport::StderrCapture quiet;
  constexpr u32 kScratch = 0x200000, kScratchBytes = 0x2000;
  harness::Setup s{.init = from_marked(kSp, kGp,
                                       [](EeContext& c) {
                                         objects_stand_in::restart();
                                         std::memset(ram(kScratch), 0, kScratchBytes);
                                         // With the table zeroed the count is 0, so entries inside
                                         // the walk's loop find no further pairs to visit.
                                         std::memset(ram(kTable), 0, 0x400);
                                         std::memset(ram(kTable + 0x19300), 0, 0x10);
                                         for (u32 off = 0; off < 0x220; off += 8) wr64(kSp + off, 0x1000);
                                         wr32(kGp - 0x6970, kTable);
                                         for (u32 r = 1; r < 32; ++r)
                                           if (r != sp && r != gp && r != ra) c.gpr[r].lo = kScratch;
                                         const u32 at_ = harness::sweep_address();
                                         // Entries inside the walk's loop expect registers that
                                         // its earlier part has loaded. s0 and s1 point to the
                                         // record copy and the slot table at the frame offsets
                                         // used above, and t0 to the object table.
                                         if (at_ >= 0x3D5368 && at_ < 0x3D54F8) {
                                           c.gpr[t0].lo = kTable;
                                           c.gpr[a1].lo = 0;
                                           c.gpr[s2].lo = 1;
                                           c.gpr[s0].lo = kSp + 0x40;
                                           c.gpr[s1].lo = kSp + 0x190;
                                           c.gpr[v0].lo = 0x10000;
                                         }
                                         // This has to follow the block above, whose v0 and a1 it
                                         // replaces: v1 is the source record, v0 lies 0x140 bytes
                                         // further on and a1 is the copy in the frame.
                                         if (at_ == 0x3D5398) {  // the copy's pointers
                                           c.gpr[v1].lo = kTable + 0x300;
                                           c.gpr[v0].lo = kTable + 0x440;
                                           c.gpr[a1].lo = kSp + 0x40;
                                         }
                                         if (at_ == 0x3D55E8) c.gpr[s2].lo = 3;
                                         // The private blocks and the second object in the scratch.
                                         wr32(kScratch + 0x14, kScratch + 0x200);
                                         // Both pointers lead to the same zeroed word, so the slot
                                         // number read through +0x28 is 0 and stays within the
                                         // slot table.
                                         wr32(kScratch + 0x28, kScratch + 0x100);
                                         wr32(kScratch + 0x30, kScratch + 0x100);
                                       }),
                   .writes = {{kScratch, kScratchBytes}, {kSlots, 4}},
                   .frame = 0x220};
  const std::vector<u32> mine = harness::entries_in<U>({{kWalk, kEnd}});
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<U>(mine, s)));
  EXPECT_EQ(mine.size() - 1, 34u);
}

}  // namespace
