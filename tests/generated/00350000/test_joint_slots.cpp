// The two-joint animation slots of unit 0x350000 (with the harness probes)
// and the three-word copy of unit 0x354000; the pause flag 0x3A9698, the
// model look-up 0x3B87F8 and the matrix routines are recording stubs (their
// marked writes show where each result lands and what the routine keeps
// over them; test_joint_slots_real.cpp runs the matrix routines). The
// slot constants at gp-0x7ADC to gp-0x7AA4, the pause words and the model's
// rest angles are game data: fixtures (binary fractions, so that every sum,
// difference and product is exact).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/00350000/joint_slot.h"
#include "tests/generated/common/unit_00354000.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace joint_slot;
using u12_unit::bf;
using u12_unit::fb;
using L = kit::UnitInfo<0x350000>;

// ---- joint_slot_init -----------------------------------------------------------------

// Kind 20 clears A, B and the phase and takes the last type-21 and type-24
// elements' indices; other bytes stay; other kinds store nothing.
TEST_F(JointSlots, InitClearsTheSlotAndFindsTheTwoJoints) {
  // Each case lists the element types in order, and the last two fields are the joint bytes
  // expected at slot+10 and slot+11, where 0x77 means the mark was left alone. In "the last ones"
  // type 21 sits at 0 and 2 and type 24 at 1 and 3, so a later match replaces an earlier one and
  // the bytes end as 2 and 3.
  const struct {
    const char* what;
    i16 kind;
    i32 n;
    std::vector<u32> types;
    bool cleared;
    u8 first, second;
  } cases[] = {
      {"both", 20, 4, {7, 21, 0, 24}, true, 1, 3},
      {"the last ones", 20, 5, {21, 24, 21, 24, 9}, true, 2, 3},
      {"neither", 20, 3, {20, 22, 25}, true, 0x77, 0x77},
      {"beyond n", 20, 2, {0, 5, 21, 24}, true, 0x77, 0x77},
      {"no elements", 20, 0, {21}, true, 0x77, 0x77},
      {"a negative count", 20, -1, {21}, true, 0x77, 0x77},
      {"kind 19", 19, 4, {21, 24}, false, 0x77, 0x77},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o =
        harness::checked_run(kInit, {.init = from_marked(kSp, u12_unit::kGp,
                                                         [&k](EeContext& c) {
                                                           figure(k.kind);
                                                           // A slot is 24 bytes, so the 72 marked bytes are
                                                           // this slot and its neighbour on each side; a store
                                                           // at a wrong index shows up as a lost mark.
                                                           std::memset(ram(kSlot - 24), 0x77, 72);
                                                           // The count goes in as a signed word: with -1 the
                                                           // search must not run at all, although the list
                                                           // holds a 21.
                                                           wr32(kElements + 4, static_cast<u32>(k.n));
                                                           wr32(kElements + 0x194, kList);
                                                           // All the types are placed, even those past n, so in
                                                           // "beyond n" a search that ran too far would find 21
                                                           // and 24 at indices 2 and 3 and fail.
                                                           for (u32 j = 0; j < k.types.size(); ++j)
                                                             wr32(kList + 32 * j + 0x1C, k.types[j]);
                                                           c.gpr[a0].lo = kFigure;
                                                           c.gpr[a1].lo = kElements;
                                                         }),
                                     .writes = {{kSlot, 12}}});
    EXPECT_EQ(rd32(kSlot), k.cleared ? 0u : 0x77777777u);
    EXPECT_EQ(rd32(kSlot + 4), k.cleared ? 0u : 0x77777777u);
    EXPECT_EQ(ram(kSlot)[8], k.cleared ? 0u : 0x77u);
    // The mode byte at +9 lies inside the range the run may write, so only this line proves that
    // the clearing skips it.
    EXPECT_EQ(ram(kSlot)[9], 0x77u);
    EXPECT_EQ(ram(kSlot)[10], k.first);
    EXPECT_EQ(ram(kSlot)[11], k.second);
    EXPECT_TRUE(u12_unit::marked_outside(kSlot - 24, 72, 0x77, {{kSlot, 12}}));
  }
}

// ---- joint_slot_start -----------------------------------------------------------------

TEST_F(JointSlots, StartStoresTheModeAndOneOverTheCount) {
  // The step is 1 / count as a float: 4 gives 0.25 and -2 gives -0.5. The console's FPU has no
  // infinity, so a count of 0 gives its largest value, 0x7FFFFFFF.
  const struct { i32 count; u32 step; } cases[] = {{4, fb(0.25f)}, {-2, fb(-0.5f)}, {1, fb(1.0f)}, {0, 0x7FFFFFFFu}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.count);
    const harness::Outcome o =
        harness::checked_run(kStart, {.init = from_marked(kSp, u12_unit::kGp,
                                                          [&k](EeContext& c) {
                                                            std::memset(ram(kSlot - 24), 0x77, 72);
                                                            c.gpr[a0].lo = kI;
                                                            // Only the low byte of the mode argument may reach
                                                            // the slot: 0x1203 is stored as 3, and the byte
                                                            // after it must keep its mark.
                                                            c.gpr[a1].lo = 0x1203;
                                                            c.gpr[a2].lo = sx(static_cast<u32>(k.count));
                                                          }),
                                      .writes = {{kSlot + 9, 1}, {kSlot + 20, 4}}});
    EXPECT_EQ(ram(kSlot)[9], 3u);
    EXPECT_EQ(rd32(kSlot + 20), k.step);
    EXPECT_TRUE(u12_unit::marked_outside(kSlot - 24, 72, 0x77, {{kSlot + 9, 1}, {kSlot + 20, 4}}));
    // The registers left behind are pinned too: v0 holds the address of slot 0, and a0 that of the
    // slot the index selects.
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0x1FC23C0u);
    EXPECT_EQ(o.ctx.gpr[a0].lo, kSlot);
  }
}

// ---- joint_slot_update ----------------------------------------------------------------

// Frames of each mode and phase: A, B, the phase and mode after each, and
// the steps written.
TEST_F(JointSlots, UpdateMovesAAndBByModeAndPhase) {
  // A state reads A, B, phase, mode, step of A, step of B. The 9s are marks: they stay in modes
  // that leave the steps alone and are replaced in the driven ones. Cycling adds 0.25 and 0.125
  // while rising; the third frame would reach 0.75 and 0.375, so both are held at 0.5 and 0.25 and
  // the phase becomes 1. Merely reaching the limit, as the second frame does, keeps phase 0.
  // Falling takes off 0.375 and 0.0625, and the phase returns to 0 when A passes below 0, not when
  // B does.
  const struct {
    const char* what;
    SlotState start;
    std::vector<SlotState> frames;
  } cases[] = {
      {"cycling up, over the limits, down, under 0",
       {0, 0, 0, 0, 9, 9},
       {{0.25f, 0.125f, 0, 0, 9, 9},
        {0.5f, 0.25f, 0, 0, 9, 9},
        {0.5f, 0.25f, 1, 0, 9, 9},
        {0.125f, 0.1875f, 1, 0, 9, 9},
        {0, 0.125f, 0, 0, 9, 9}}},
      {"cycling with phase 2", {0.25f, 0.5f, 2, 0, 9, 9}, {{0.25f, 0.5f, 2, 0, 9, 9}, {0.25f, 0.5f, 2, 0, 9, 9}}},
      {"driven up to the limits",
       {0.5f, 1.5f, 0, 3, 9, 9},
       {{0.75f, 2.0f, 0, 3, 0.25f, 0.5f}, {1.0f, 2.0f, 0, 3, 0.25f, 0.5f}, {1.0f, 2.0f, 0, 3, 0.25f, 0.5f}}},
      {"driven down to 0",
       {0.5f, 0.75f, 1, 3, 9, 9},
       {{0.25f, 0.25f, 1, 3, 0.25f, 0.5f}, {0, 0, 1, 3, 0.25f, 0.5f}, {0, 0, 1, 3, 0.25f, 0.5f}}},
      {"driven with phase 2: new steps only", {0.5f, 0.75f, 2, 3, 9, 9}, {{0.5f, 0.75f, 2, 3, 0.25f, 0.5f}}},
      {"start rising, then driven",
       {0, 0, 1, 1, 9, 9},
       {{1.0f, 2.0f, 0, 3, 1.0f, 4.0f}, {1.0f, 2.0f, 0, 3, 0.25f, 0.5f}}},
      {"start falling", {1.0f, 2.0f, 0, 2, 9, 9}, {{0, 0, 1, 3, 2.0f, 4.0f}, {0, 0, 1, 3, 0.25f, 0.5f}}},
      {"mode 4", {0.25f, 0.5f, 0, 4, 9, 9}, {{0.25f, 0.5f, 0, 4, 9, 9}}},
      {"mode -1", {0.25f, 0.5f, 1, -1, 9, 9}, {{0.25f, 0.5f, 1, -1, 9, 9}}},
      {"cycling down, B under 0 first", {0.5f, 0.03125f, 1, 0, 9, 9}, {{0.125f, 0, 1, 0, 9, 9}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    for (u32 f = 0; f < k.frames.size(); ++f) {
      SCOPED_TRACE(f);
      harness::reset_run();
      // Each frame starts from the state expected after the one before, not from what the last run
      // left in memory, so one wrong frame does not make the later ones fail as well.
      const harness::Outcome o = harness::checked_run(kUpdate, update_run(0, 0, 0, f == 0 ? k.start : k.frames[f - 1]));
      const SlotState& w = k.frames[f];
      EXPECT_EQ(bf(rd32(kSlot)), w.a);
      EXPECT_EQ(bf(rd32(kSlot + 4)), w.b);
      // Phase and mode are compared as signed bytes, which is what lets the "mode -1" case match a
      // stored 0xFF.
      EXPECT_EQ(static_cast<i8>(ram(kSlot)[8]), w.phase);
      EXPECT_EQ(static_cast<i8>(ram(kSlot)[9]), w.mode);
      EXPECT_EQ(bf(rd32(kSlot + 12)), w.step_a);
      EXPECT_EQ(bf(rd32(kSlot + 16)), w.step_b);
      // both joints turned by the angles of the stored values
      std::vector<u32> turns;
      for (const harness::StubCall& s : o.calls)
        if (s.target == kTurnZ) turns.push_back(s.f12);
      // The turns come from the values just stored, not from those before the update. After the
      // first cycling frame, A = 0.25 and B = 0.125 give 1.5 - 0.25 = 1.25 for the first joint and
      // 0.125 - 0.5 = -0.375 for the second.
      EXPECT_EQ(turns, (std::vector<u32>{fb(1.5f - w.a), fb(w.b - 0.5f)}));
    }
  }
}

// Any gate keeps the slot as it is, and both joints are rebuilt from it.
TEST_F(JointSlots, AGateHoldsTheSlotButTheJointsAreRebuilt) {
  // The two gate words are tested for being nonzero, so 0x80000000 holds the slot as well as 1
  // does. The pause flag is asked for only when both words are 0.
  const struct { u32 g1, g2; u64 flag; bool asks; } cases[] = {{1, 0, 0, false}, {0, 0x80000000u, 0, false}, {0, 0, 1, true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.g1 << " " << k.g2 << " " << k.flag);
    // Mode 1 makes a missed gate visible, since an update that ran would change the mode to 3 and
    // overwrite the 9s in the steps.
    put_slot({0.25f, 0.75f, 0, 1, 9, 9});
    std::vector<u8> before(ram(kSlot), ram(kSlot) + 24);
    harness::reset_run();
    const harness::Outcome o = harness::checked_run(kUpdate, update_run(k.g1, k.g2, k.flag, {0.25f, 0.75f, 0, 1, 9, 9}));
    EXPECT_EQ(std::memcmp(ram(kSlot), before.data(), 24), 0);
    const std::vector<u32> t = call_targets(o);
    // One model look-up and five matrix calls for each of two joints make 11 calls, or 12 when the
    // pause flag is asked for first.
    EXPECT_EQ(t.size(), (k.asks ? 1u : 0u) + 1u + 2u * 5u);
    EXPECT_EQ(t[0] == kPauseFlag, k.asks);
    std::vector<u32> turns;
    for (const harness::StubCall& s : o.calls)
      if (s.target == kTurnZ) turns.push_back(s.f12);
    EXPECT_EQ(turns, (std::vector<u32>{fb(1.25f), fb(0.25f)}));
  }
}

// The rebuild of each joint: the calls with their scratch areas, the rest
// angles copied to sp+0, the translation as the rest rotation left it kept
// over the turn (w as the turn left it), the T product's rows copied to the
// joint record. The stubs' writes land on the second joint's matrix only.
TEST_F(JointSlots, JointsAreRebuiltThroughTheScratchAreas) {
  // The first gate holds the slot, so the angles are known and no pause call shifts the call
  // numbers below.
  harness::Setup s = update_run(1, 0, 0, {0.25f, 0.75f, 2, 4, 9, 9});
  std::vector<u8> rested(16, 0xDD), turned(16, 0xEE), product(64);
  // Every byte differs, so a row copied from the wrong place or in the wrong order cannot compare
  // equal.
  for (u32 n = 0; n < 64; ++n) product[n] = static_cast<u8>(n + 1);
  // The rest rotation and the turn mark the same translation row with different bytes. The routine
  // must save x, y, z after the first and put them back after the second, so 0xDD has to survive
  // there while 0xEE remains in w.
  harness::script(kRotation, {.writes = {{ram(local(kB1) + 0x30), rested}}});
  harness::script(kTurnZ, {.writes = {{ram(local(kB1) + 0x30), turned}}});
  harness::script(kCompose, {.writes = {{ram(kFrame + 0x20), product}}});
  const harness::Outcome o = harness::checked_run(kUpdate, s);
  std::vector<u32> want_targets = {kModelOf};
  for (u32 b = 0; b < 2; ++b)
    for (u32 t : {kRotation, kTurnZ, kCompose, kCompose, kCompose}) want_targets.push_back(t);
  EXPECT_EQ(call_targets(o), want_targets);
  EXPECT_EQ(o.calls[0].a[0], 2u);
  for (u32 n = 0; n < 2; ++n) {
    SCOPED_TRACE(n);
    const u32 b = n == 0 ? kB0 : kB1;
    // Call 0 is the model look-up, so the first joint's five calls start at 1 and the second's at
    // 6.
    const harness::StubCall* k = &o.calls[1 + 5 * n];
    EXPECT_EQ(k[0].a[0], local(b));
    EXPECT_EQ(k[0].a[1], kFrame);
    // The turn works in place, with the local matrix as both source and result, which is why its
    // translation has to be saved around the call.
    EXPECT_EQ(k[1].a[0], local(b));
    EXPECT_EQ(k[1].a[1], local(b));
    EXPECT_EQ(k[2].a[0], joint(b));
    // The parent matrix comes from a pointer kept in the joint record, and the fixture gives each
    // joint a different one.
    EXPECT_EQ(k[2].a[1], 0x650000u + 0x100 * b);
    EXPECT_EQ(k[2].a[2], local(b));
    EXPECT_EQ(k[3].a[0], joint(b) + 0x40);
    EXPECT_EQ(k[3].a[1], kFixed);
    EXPECT_EQ(k[3].a[2], joint(b));
    // The product with T goes to scratch space at sp+0x20 first, because only three of its four
    // rows belong in the record.
    EXPECT_EQ(k[4].a[0], kFrame + 0x20);
    EXPECT_EQ(k[4].a[1], kT);
    EXPECT_EQ(k[4].a[2], joint(b));
    // 48 bytes are rows 0 to 2; the fourth row of the scratch product is left behind.
    EXPECT_EQ(std::memcmp(ram(joint(b) + 0x80), product.data(), 48), 0);
    // The first joint's matrix is not touched by the stubs, so it must still hold its fixture
    // words, while the second must hold the 0xDD translation that was put back.
    for (u32 w = 0; w < 3; ++w) EXPECT_EQ(rd32(local(b) + 0x30 + 4 * w), n == 0 ? 0x100 * b + w : 0xDDDDDDDDu) << w;
  }
  EXPECT_EQ(rd32(local(kB1) + 0x3C), 0xEEEEEEEEu);  // w as the turn left it
  EXPECT_EQ(rd32(local(kB0) + 0x3C), 0x100 * kB0 + 3);
  // Both joints use the same area at sp+0 for their angles, so after the run it holds those of the
  // second.
  for (u32 w = 0; w < 3; ++w) EXPECT_EQ(rd32(kFrame + 4 * w), fb(0.5f * static_cast<float>(kB1 + w))) << w;
}

// Another kind: no calls, no stores but the frame's, every register kept.
TEST_F(JointSlots, UpdateOfAnotherKindTouchesNothing) {
  harness::Setup s = update_run(0, 0, 0, {0.25f, 0.75f, 0, 0, 9, 9});
  // The change is chained after the normal setup, so kind 21 replaces the kind that setup placed
  // while the rest of the fixture stays the same.
  s.init = harness::chained(s.init, [](EeContext&) { figure(21); }).init;
  // With no range allowed, a store to the slot, a local matrix or a joint record counts as a
  // failure.
  s.writes = {};
  const harness::Outcome o = harness::checked_run(kUpdate, s);
  EXPECT_TRUE(o.calls.empty());
  EXPECT_EQ(bf(rd32(kSlot)), 0.25f);
  // The registers listed are the exceptions; the others must come back as they were set.
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, gp, sp, ra}));
  EXPECT_EQ(o.cycles, 22u + 13u);
}

// ---- signed indices ------------------------------------------------------------------

// Group index -1 (0xFFFF in the figure, -1 in a0) is the slot 24 bytes below
// slot 0's, and HI of its product -1.
constexpr u32 kSlotMinus1 = 0x1FC23C0 - 24;

TEST_F(JointSlots, InitAndStartTakeGroupIndexMinus1) {
  const harness::Outcome init = harness::checked_run(
      kInit, {.init = from_marked(kSp, u12_unit::kGp,
                                  [](EeContext& c) {
                                    figure(20);
                                    // Read unsigned, 0xFFFF would select a slot 65535 * 24 bytes
                                    // above slot 0, past the end of the console's 32 MB of memory.
                                    wr16(kFigure + 30, 0xFFFF);
                                    std::memset(ram(kSlotMinus1 - 24), 0x77, 72);
                                    wr32(kElements + 4, 2);
                                    wr32(kElements + 0x194, kList);
                                    // Type 24 comes before type 21 here, the reverse of the first
                                    // test, so the joint bytes must come out as 1 and 0.
                                    wr32(kList + 0x1C, 24);
                                    wr32(kList + 32 + 0x1C, 21);
                                    c.gpr[a0].lo = kFigure;
                                    c.gpr[a1].lo = kElements;
                                  }),
              .writes = {{kSlotMinus1, 12}}});
  EXPECT_EQ(rd32(kSlotMinus1), 0u);
  EXPECT_EQ(rd32(kSlotMinus1 + 4), 0u);
  EXPECT_EQ(ram(kSlotMinus1)[8], 0u);
  EXPECT_EQ(ram(kSlotMinus1)[9], 0x77u);
  EXPECT_EQ(ram(kSlotMinus1)[10], 1u);
  EXPECT_EQ(ram(kSlotMinus1)[11], 0u);
  EXPECT_TRUE(u12_unit::marked_outside(kSlotMinus1 - 24, 72, 0x77, {{kSlotMinus1, 12}}));
  EXPECT_EQ(init.ctx.gpr[a2].lo, kSlotMinus1);
  // The product is -24, whose upper half is all ones; an index widened without its sign would
  // leave 0 in HI.
  EXPECT_EQ(init.ctx.hi.lo, ~u64{0}) << "HI of -1 times 24";

  const harness::Outcome start = harness::checked_run(
      kStart, {.init = from_marked(kSp, u12_unit::kGp,
                                   [](EeContext& c) {
                                     std::memset(ram(kSlotMinus1 - 24), 0x77, 72);
                                     c.gpr[a0].lo = ~u64{0};
                                     // The low byte has its top bit set, and it must be stored
                                     // unchanged as 0x81.
                                     c.gpr[a1].lo = 0x1281;
                                     c.gpr[a2].lo = 8;
                                   }),
               .writes = {{kSlotMinus1 + 9, 1}, {kSlotMinus1 + 20, 4}}});
  EXPECT_EQ(ram(kSlotMinus1)[9], 0x81u);
  EXPECT_EQ(rd32(kSlotMinus1 + 20), fb(0.125f));
  EXPECT_TRUE(u12_unit::marked_outside(kSlotMinus1 - 24, 72, 0x77, {{kSlotMinus1 + 9, 1}, {kSlotMinus1 + 20, 4}}));
  EXPECT_EQ(start.ctx.gpr[a0].lo, kSlotMinus1);
  EXPECT_EQ(start.ctx.hi.lo, ~u64{0}) << "HI of -1 times 24";
}

// The update of group index -1 and figure number -1, whose slot names joints
// 0x80 (-128) and 0xFF (-1): the model's angles, the local matrices and the
// joint records below their tables, HI of the last joint's product -1.
TEST_F(JointSlots, UpdateTakesSignedIndicesAndJoints) {
  constexpr i32 kJ0 = -128, kJ1 = -1;
  // The offset is worked out in signed arithmetic before the cast: joint -128 lies 0x2000 bytes
  // below the local matrices and 0x6000 below the joint records.
  const auto local_at = [](i32 b) { return static_cast<u32>(static_cast<i32>(kLocals) + 64 * b); };
  const auto joint_at = [](i32 b) { return static_cast<u32>(static_cast<i32>(kJoints) + 192 * b); };
  harness::Setup s = update_run(0, 0, 0, {0.5f, 0.75f, 1, 3, 9, 9});
  s.init = harness::chained(s.init, [=](EeContext&) {
             wr16(kFigure + 30, 0xFFFF);
             wr16(kFigure + 32, 0xFFFF);
             // The prepared slot is copied down to index -1 and only the copy gets the negative
             // joints, so the original can serve as the untouched slot checked at the end.
             std::memcpy(ram(kSlotMinus1), ram(kSlot), 24);
             ram(kSlotMinus1)[10] = 0x80;
             ram(kSlotMinus1)[11] = 0xFF;
             for (const i32 b : {kJ0, kJ1}) {
               const u32 m = static_cast<u32>(static_cast<i32>(kModel) + 0x498 + 12 * b);
               // The joint number enters each angle, so the two sets cannot be confused: joint -1
               // gets 1.25, 1.5 and 1.75, and joint -128 starts at 128.25.
               for (u32 w = 0; w < 3; ++w) wr32(m + 4 * w, fb(0.25f * static_cast<float>(w + 1) - static_cast<float>(b)));
               wr32(joint_at(b) + 0xB0, 0x660000u + static_cast<u32>(-b));
             }
           }).init;
  // 20 bytes reach to the end of the second step; the word at +20, which the start routine stores,
  // must not be written by the update.
  s.writes = {{kSlotMinus1, 20}};
  // The matrix routines are stubs, so the only stores left to the routine itself are the
  // translation put back and the three rows copied to the record.
  for (const i32 b : {kJ0, kJ1}) s.writes.push_back({local_at(b) + 0x30, 12}), s.writes.push_back({joint_at(b) + 0x80, 48});
  const harness::Outcome o = harness::checked_run(kUpdate, s);
  // Driven down from phase 1: A and B less their steps.
  EXPECT_EQ(bf(rd32(kSlotMinus1)), 0.25f);
  // 0.75 less the step of 0.5; A likewise falls from 0.5 by 0.25.
  EXPECT_EQ(bf(rd32(kSlotMinus1 + 4)), 0.25f);
  EXPECT_EQ(bf(rd32(kSlotMinus1 + 12)), 0.25f);
  EXPECT_EQ(bf(rd32(kSlotMinus1 + 16)), 0.5f);
  EXPECT_EQ(bf(rd32(kSlot)), 0.5f) << "slot 1 untouched";
  std::vector<u32> want_targets = {kPauseFlag, kModelOf};
  for (u32 n = 0; n < 2; ++n)
    for (u32 t : {kRotation, kTurnZ, kCompose, kCompose, kCompose}) want_targets.push_back(t);
  ASSERT_EQ(call_targets(o), want_targets);
  // The whole 64-bit register is compared, so the number must be sign-extended and not passed as
  // 0xFFFF.
  EXPECT_EQ(o.calls[1].a[0], ~u64{0}) << "the figure number handed on signed";
  for (u32 n = 0; n < 2; ++n) {
    SCOPED_TRACE(n);
    const i32 b = n == 0 ? kJ0 : kJ1;
    // Both gates are open, so the pause flag call comes before the model look-up and the joints'
    // calls start at 2, not at 1.
    const harness::StubCall* k = &o.calls[2 + 5 * n];
    EXPECT_EQ(k[0].a[0], local_at(b));
    EXPECT_EQ(k[2].a[0], joint_at(b));
    EXPECT_EQ(k[2].a[1], 0x660000u + static_cast<u32>(-b));
    EXPECT_EQ(k[3].a[0], joint_at(b) + 0x40);
    EXPECT_EQ(k[4].a[2], joint_at(b));
  }
  // The three words copied to sp+0 are the second joint's angles.
  for (u32 w = 0; w < 3; ++w) EXPECT_EQ(rd32(kFrame + 4 * w), fb(0.25f * static_cast<float>(w + 1) + 1.0f)) << w;
  EXPECT_EQ(o.ctx.hi.lo, ~u64{0}) << "HI of -1 times 192";
}

TEST_F(JointSlots, TheEntrySweepEndsFromEveryEntry) {
  // The sweep also tries entry numbers outside the valid range, and this keeps their error reports
  // out of the test output.
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<L>({{kInit, kEnd}});
  EXPECT_EQ(mine.size() - 1, 13u);
  harness::Setup s = update_run(0, 0, 0, {0.25f, 0.75f, 0, 0, 9, 9});
  s.init = harness::chained(s.init, [](EeContext& c) {
             // An entry in the middle of a routine reloads registers its prologue never saved, so
             // the frame is filled with a known value; the two pointers the update keeps at
             // sp+0x60 and sp+0x64 are then set over it.
             for (u32 off = 0; off < 0x120; off += 8) wr64(kSp + off, 0x1000);
             wr32(kSp + 0x60, kJoints);
             wr32(kSp + 0x64, kT);
             wr32(kElements + 4, 2);
             wr32(kElements + 0x194, kList);
             const u32 at = harness::sweep_address();
             // The same register has a different role in each routine, so its value is chosen by
             // the address of the entry: below the start routine a0 is the figure and a1 the
             // elements, while at the start routine a0 is the group index and a2 the count.
             u12_unit::set_registers(c, {{a0, at == kStart ? kI : kFigure}, {a1, at < kStart ? kElements : 1},
                                         {a2, at < kStart ? kSlot : at == kStart ? 4 : kJoints}, {a3, at < kStart ? kList : kLocals},
                                         {t0, at >= kUpdate ? kT : 2}, {s0, kFigure}, {s1, local(kB0)}, {s2, joint(kB0)}, {s3, kB0},
                                         {s4, kSlot}, {s5, 0}, {s6, kLocals}, {s7, kModel}, {fp, kSlot + 10}});
           }).init;
  s.frame = 0x120;
  s.writes.push_back({kSlot, 24});
  // This bounds each run, so an entry whose loop does not end is reported as a failure and does
  // not hang the test.
  s.max_dispatches = 2000;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
