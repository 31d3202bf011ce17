// The claim wrappers, the descriptor's state update and the claimed-slot
// picks of unit 0x384000 (with the harness probes). Unit 0x380000 is the
// stand-in of common/claim_pass.h (counts by callback, the state record
// pointer moved after every claim when a case asks; 0x381278 records); the
// random routine answers a scripted list (u16_support); every other unit is
// a recording stub. Records, slots and the object arrays are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "generated/units/00380000/u_00380000_records.h"
#include "tests/generated/common/claim_pass.h"
#include "tests/generated/common/entry_lists.h"
#include "tests/generated/common/unit_00380000.h"
#include "tests/generated/00384000/sweep.h"
#include "tests/generated/00384000/wide_index.h"
#include "tests/generated/common/unit_test.h"

namespace {

using namespace unit_test;
using namespace side_records;
using u16_claim_pass::kPass;
using u16_claim_pass::kS1;
using u16_claim_pass::kS2;
using u16_support::kSp;
using I = kit::UnitInfo<0x384000>;
using Rec = u16_support::Record;

constexpr u32 kChance = 0x3850B8, kByMode = 0x385178, kUpdate = 0x385250, kLow16 = 0x385310;
constexpr u32 kNth = 0x385318, kRandomSlot = 0x3853E8, kRand = u16_random::kRand, kCodeTo = 0x381278;
constexpr u32 kR = side_block(0), kP = side_block(1);
constexpr u32 kArray = 0x320000, kObjects = 0x300000, kDescs = 0x301000;

// Copies both states out of RAM in the order in which setup() captures them, so index 0 is kS1 and
// index 1 is kS2 on both sides of a comparison.
std::array<Rec, 2> records() {
  std::array<Rec, 2> r;
  std::memcpy(r[0].b.data(), ram(kS1), kSideStateBytes);
  std::memcpy(r[1].b.data(), ram(kS2), kSideStateBytes);
  return r;
}

// The two states get different patterns, so reading or writing the wrong one shows up. The record
// pointers are set in kS1 after the fill, which would otherwise cover them.
void place_states(u32 salt) {
  u16_support::fill_pattern(kS1, kSideStateBytes, salt);
  u16_support::fill_pattern(kS2, kSideStateBytes, salt + 1);
  u16_entry_lists::point_records(kS1, kR, kP, kArray);
}

// Slot i: its state, object kObjects + 0x40 i (count byte and kind word as
// given) and descriptor kDescs + 0x10 i (code 0x7000 + i, index i).
struct Slot {
  // Above 0 means claimed; 0 and negative values are passed over by the scan.
  i16 state;
  u8 count = 0;
  u32 kind = 0;
};

void place_slots(const std::vector<Slot>& slots) {
  // Slots beyond the given list keep the pattern, so a test that scans the table must also set
  // S+0xAC to the number of slots it placed.
  u16_support::fill_pattern(kSlotTable, kSlots * kSlotBytes, 3);
  for (u32 i = 0; i < slots.size(); ++i) {
    // Addresses, codes and indices are all derived from i, so a recorded code such as 0x7001 tells
    // which slot was used.
    const u32 o = kObjects + 0x40 * i, d = kDescs + 0x10 * i;
    wr16(kSlotTable + 12 * i, static_cast<u16>(slots[i].state));
    wr32(kSlotTable + 12 * i + 4, o);
    wr32(kSlotTable + 12 * i + 8, d);
    ram(o)[0x2C] = slots[i].count;
    wr32(o + 8, slots[i].kind);
    wr16(d, static_cast<u16>(0x7000 + i));
    wr16(d + 6, static_cast<u16>(i));
    // The update reaches an object through the index in the descriptor's +6 and this array, not
    // through the slot's own pointer, so the two must agree.
    wr32(kArray + 4 * i, o);
  }
}

class Picks : public u16_support::Fixture<0x384000, 0x380000, 0x40C000> {
 protected:
  // Both states are captured, kS1 as memory block 0 and kS2 as block 1, because a claim can move
  // the state pointer from one to the other.
  static harness::Setup setup(std::vector<u32> draws, std::function<void(EeContext&)> init, Spans writes) {
    return u16_support::setup(std::move(draws), std::move(init), std::move(writes), 0,
                              {{ram(kS1), kSideStateBytes}, {ram(kS2), kSideStateBytes}});
  }
};

// Compares whole states, so a store outside the expected words fails the test as well.
void expect_records(const harness::Outcome& o, const std::array<Rec, 2>& want) {
  EXPECT_EQ(o.memory[0], std::vector<u8>(want[0].b.begin(), want[0].b.end()));
  EXPECT_EQ(o.memory[1], std::vector<u8>(want[1].b.begin(), want[1].b.end()));
}

// Callbacks of the claims a run made, in order.
std::vector<u32> claims_of(const harness::Outcome& o) {
  std::vector<u32> v;
  for (const auto& call : o.calls)
    if (call.target == kPass) v.push_back(static_cast<u32>(call.a[0]));
  return v;
}

// ---- 0x3850B8 -------------------------------------------------------------------------------

TEST_F(Picks, ChanceClaimsFollowTheThresholdAndTheMode) {
  // The chance is a signed halfword compared with the draw's low 12 bits. A draw of 0x100 is below
  // 0x101 but not below 0x100, and 0xFFFFF100 counts as 0x100.
  const struct {
    const char* what;
    i32 mode1, mode2;  // S+0x20 of the two records
    i16 chance;        // S+0x35E
    u32 draw;
    u32 n610;
    bool toggle;
  } cases[] = {
      {"mode 2 claims nothing", 2, 0, 0x1000, 0, 2, false},
      {"mode -1 runs", -1, 0, 0x101, 0x100, 2, false},
      {"below the chance: 0x384610 finds slots", 1, 0, 0x101, 0x100, 2, false},
      {"at the chance: 0x3845D8", 1, 0, 0x100, 0x100, 2, false},
      {"the draw's low 12 bits", 1, 0, 0x101, 0xFFFFF100, 2, false},
      {"a negative chance is never met", 1, 0, -1, 0, 2, false},
      {"0x384610 finds none: 0x3845D8", 1, 0, 0x101, 0x100, 0, false},
      {"0x384610 finds none and the new S is in mode 2", 1, 2, 0x101, 0x100, 0, true},
      {"0x384610 finds none, the new S in mode 1", 1, 1, 0x101, 0x100, 0, true},
      {"above the chance in mode 1", 1, 2, 0x50, 0xFFF, 2, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const auto init = [k](EeContext&) {
      place_states(1);
      wr32(kS1 + 0x20, static_cast<u32>(k.mode1));
      wr32(kS2 + 0x20, static_cast<u32>(k.mode2));
      wr16(kS1 + 0x35E, static_cast<u16>(k.chance));
      wr16(kS2 + 0x35E, static_cast<u16>(k.chance));
      // 0x3845D8 answers 4 and 0x384610 answers 2 or 0, so the result shows which claim came last.
      u16_claim_pass::counts({{0x384610, k.n610}, {0x3845D8, 4}});
      u16_claim_pass::toggle(k.toggle);
    };
    // The mark at S+0x100 is allowed in both states, because it goes to the one that is current
    // after the claim.
    const harness::Outcome o =
        harness::checked_run(kChance, setup({k.draw}, init, {{kS1 + 0x100, 4}, {kS2 + 0x100, 4}}));
    // Puts the starting state back so that the expected one can be built from it; the routine's
    // results are already saved in the outcome.
    init(ps2::live_context);
    std::array<Rec, 2> want = records();
    // The description's steps.
    u32 cur = 0, v = 0;
    std::vector<u32> claims;
    const auto claim = [&](u32 cb) {
      claims.push_back(cb);
      if (k.toggle) cur ^= 1;
      return cb == 0x384610 ? k.n610 : 4u;
    };
    // A signed test: mode -1 runs, while mode 2 returns 0 without drawing or claiming.
    if (want[cur].w(0x20) < 2) {
      if (static_cast<i32>(k.draw & 0xFFF) < want[cur].h(0x35E)) {
        v = claim(0x384610);
        // The mode is read again after the claim. With nothing found and the new state in mode 2,
        // S+0x100 of kS2 is set and the result stays 0; in mode 1 the second claim follows and
        // answers 4.
        if (v > 0 || want[cur].w(0x20) >= 2) {
          want[cur].w(0x100, 1);
        } else {
          v = claim(0x3845D8);
        }
      } else {
        v = claim(0x3845D8);
      }
    }
    EXPECT_EQ(o.ctx.gpr[v0].lo, v);
    EXPECT_EQ(claims_of(o), claims);
    expect_records(o, want);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    u16_claim_pass::reset();
  }
  // Mode 2: the test and the return.
  const harness::Outcome o = harness::checked_run(kChance, setup({}, [](EeContext&) {
    place_states(1);
    wr32(kS1 + 0x20, 2);
  }, {}));
  // 14 in all, with no draw scripted since none is asked for.
  EXPECT_EQ(o.cycles, 9u + 5u);
}

// ---- 0x385178 -------------------------------------------------------------------------------

TEST_F(Picks, ModeClaimsThenTheTestChosenByBit0) {
  // The draw is shifted right by one and cut to 12 bits. In mode 2, 0x3E gives 0x1F and claims,
  // while 0x40 gives 0x20 and does not. In mode 3 the border lies between 0x7FE, which gives
  // 0x3FF, and 0x800, which gives 0x400.
  const struct {
    const char* what;
    i32 mode;
    u32 draw;
    u32 f1, f2;  // S+0x33C of the two records
    bool toggle;
  } cases[] = {
      {"mode 2, r = 0x1F", 2, 0x3E, 0, 1, false},  {"mode 2, r = 0x20", 2, 0x40, 0, 1, false},
      {"mode 3, r = 0x3FF", 3, 0x7FE, 1, 0, false}, {"mode 3, r = 0x400", 3, 0x800, 1, 0, false},
      {"mode 3, r from bits 1-12", 3, 0xFFFF07FE, 0, 0, false}, {"mode 1 claims once", 1, 0, 0, 0, false},
      {"bit 0 read from the S after the claim", 2, 0, 0, 1, true}, {"mode 4", 4, 0, 3, 0, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const auto init = [k](EeContext&) {
      place_states(2);
      wr32(kS1 + 0x20, static_cast<u32>(k.mode));
      wr32(kS1 + 0x33C, k.f1);
      wr32(kS2 + 0x33C, k.f2);
      // The counts are chosen so that the sums differ: 7 or 9 for the second claim alone, 13 or 15
      // when the first one ran too.
      u16_claim_pass::counts({{0x384988, 6}, {0x384708, 7}, {0x3847D8, 9}});
      u16_claim_pass::toggle(k.toggle);
    };
    const harness::Outcome o = harness::checked_run(kByMode, setup({k.draw}, init, {}));
    u32 cur = 0, n = 0;
    std::vector<u32> claims;
    const auto claim = [&](u32 cb) {
      claims.push_back(cb);
      if (k.toggle) cur ^= 1;
      return cb == 0x384988 ? 6u : cb == 0x384708 ? 7u : 9u;
    };
    const u32 r = static_cast<u32>(static_cast<i32>(k.draw) >> 1) & 0xFFF;
    // The first claim depends on mode and draw and is made in modes 2 and 3; the other modes go
    // straight to the second.
    if ((k.mode == 2 && r <= 0x1F) || (k.mode == 3 && r < 0x400)) n = claim(0x384988);
    // The flags come from the state that is current after the first claim. In the toggle row kS1
    // has 0 and kS2 has 1, so 0x3847D8 is called and the sum is 6 + 9 = 15.
    const u32 f = cur == 0 ? k.f1 : k.f2;
    n += claim(f & 1 ? 0x3847D8 : 0x384708);
    EXPECT_EQ(o.ctx.gpr[v0].lo, n);
    EXPECT_EQ(claims_of(o), claims);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    // The cost of the path with a single claim, 32 in all.
    if (k.mode == 1 && !k.toggle) {
      EXPECT_EQ(o.cycles, 7u + 6u + 3u + 7u + 2u + 7u);
    }
    u16_claim_pass::reset();
  }
}

// ---- 0x385250 -------------------------------------------------------------------------------

TEST_F(Picks, TheDescriptorUpdateSetsTheStateWords) {
  // Bit 22 of the kind (0x400000) and the count byte act independently. 0x7FFFFF has the bit and
  // 0xFFBFFFFF lacks it, which shows that the neighbouring bits do not matter.
  const struct {
    u32 kind;
    u8 count;
    u32 draw;
    i32 w68;
    bool below = false;  // R+0x20 of -1: the object array from the word below the table
  } cases[] = {{0x400000, 1, 0, 5},  {0, 1, 1, 0},          {0x400000, 0, 2, 5}, {0, 0, 3, 5},
               {0x7FFFFF, 9, 2, -3}, {0xFFBFFFFF, 2, 0xFFFFFFFF, 1}, {0x400000, 1, 1, 5, true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.kind << " count " << int{k.count} << " draw " << k.draw
                                    << (k.below ? " R+0x20 of -1" : ""));
    const auto init = [k](EeContext& c) {
      place_states(3);
      place_slots({{0}, {0}, {0, k.count, k.kind}});
      // Moves the array base as well as the index, so the routine has to handle -1 as a signed
      // index and still find the same object.
      if (k.below) u16_wide_index::array_below(kR, kArray);
      wr32(kS1 + 0x68, static_cast<u32>(k.w68));
      // Five halfwords, 0x7FF0, 0x9101, 0xA212, 0xB323 and 0xC434: the first is positive and the
      // others negative when read as signed, so a wrong extension would change the sum.
      for (u32 i = 0; i < 5; ++i) wr16(kS1 + 0x34C + 2 * i, static_cast<u16>(0x7FF0 + 0x1111 * i));
      c.gpr[a0].lo = kDescs + 0x20;  // slot 2's descriptor: index 2
      c.gpr[a1].lo = 1;
    };
    // The first span runs from S+0x4C up to S+0x98, which covers the stored words through S+0x94;
    // the second is the counter at S+0xFC.
    const harness::Outcome o =
        harness::checked_run(kUpdate, setup({k.draw}, init, {{kS1 + 0x4C, 0x4C}, {kS1 + 0xFC, 4}}));
    init(ps2::live_context);
    std::array<Rec, 2> want = records();
    Rec& s = want[0];
    // The counter goes up even when the object's count is 0 and nothing else is stored.
    if (k.kind & 0x400000) s.add(0xFC, 1);
    u32 result = 0;
    if (k.count != 0) {
      const u32 v = k.draw & 3;
      s.w(0x64, -1);
      // The first halfword plus one of the next four, chosen by the draw's low two bits. A draw of
      // 0 gives 0x7FF0 + 0x9101, which is 32752 - 28415 = 4337 as signed values.
      s.w(0x94, s.h(0x34C) + s.h(0x34E + 2 * v));
      // A positive word becomes -1; 0 and -3 are left alone.
      if (s.w(0x68) > 0) s.w(0x68, -1);
      s.w(0x6C, -1);
      s.w(0x5C, 0x28);
      s.w(0x50, 0);
      s.w(0x4C, 0);
      // The state's address is returned after an update and 0 otherwise, so a caller can tell the
      // two apart.
      result = kS1;
    }
    EXPECT_EQ(o.ctx.gpr[v0].lo, result);
    expect_records(o, want);
    // The one call is the draw, which is not made for an object without a count.
    EXPECT_EQ(o.calls.size(), k.count != 0 ? 1u : 0u);
    if (k.count == 0 && k.kind == 0) {
      EXPECT_EQ(o.cycles, 16u + 3u + 3u);
    }
  }
}

// ---- 0x385310 / 0x385318 --------------------------------------------------------------------

TEST_F(Picks, TheLowHalf) {
  // The result is zero-extended: 0xFFFFFFFF8000 gives 0x8000, not a negative value.
  for (const u64 a : {0x12345678ull, 0xFFFFFFFF8000ull, 0ull}) {
    const harness::Outcome o = harness::checked_run(kLow16, setup({}, [a](EeContext& c) { c.gpr[a0].lo = a; }, {}));
    EXPECT_EQ(o.ctx.gpr[v0].lo, a & 0xFFFF);
    EXPECT_EQ(o.cycles, 2u);
  }
}

// The description's scan.
i32 nth_model(const std::vector<i16>& states, u32 word0, u16 half4, i32 count, i32 n) {
  // Bit 0 of the halfword is compared with the whole word, so a word of 2 or -1 can match neither
  // 0 nor 1 and the scan runs backward.
  const bool forward = static_cast<i64>(half4 & 1) == static_cast<i64>(static_cast<i32>(word0));
  for (i32 j = 0; j < count; ++j) {
    const i32 i = forward ? j : count - 1 - j;
    // Counts down over claimed slots, so n of 0 takes the first one met. A negative n takes it
    // too, because the test comes after the decrement.
    if (states[static_cast<std::size_t>(i)] > 0 && --n < 0) return i;
  }
  // Reached when fewer than n + 1 slots are claimed and when the count is 0 or negative.
  return -1;
}

TEST_F(Picks, TheNthClaimedSlotInEitherDirection) {
  // Claimed are 0, 3, 4, 6 and 8, with both ends of the signed range among the states. For n of 2
  // the forward scan gives 4; for n of 1 the backward scan gives 6.
  const std::vector<i16> states = {1, 0, -1, 1, 2, 0, 0x7FFF, -0x8000, 1};
  const struct {
    const char* what;
    u32 word0;
    u16 half4;
    i32 count;
  } dirs[] = {{"forward, both 0", 0, 0, 9},           {"forward, both 1", 1, 0xFFFF, 9},
              {"backward, 0 and 1", 0, 1, 9},         {"backward, 1 and 0", 1, 2, 9},
              {"a word of 2 scans backward", 2, 2, 9}, {"a word of 2 with bit 0", 2, 3, 9},
              {"a word of -1", 0xFFFFFFFF, 1, 9},     {"fewer slots in use", 0, 0, 4},
              {"fewer slots backward", 0, 1, 4},      {"no slots", 0, 0, 0},
              {"no slots backward", 0, 1, 0},
              {"a negative count", 0, 1, -2},         {"a negative count forward", 0, 0, -2}};
  for (const auto& d : dirs) {
    // Five slots are claimed at most, so 5 and 6 run off the end, and -1 tries the negative
    // request.
    for (const i32 n : {0, 1, 2, 3, 4, 5, 6, -1}) {
      SCOPED_TRACE(testing::Message() << d.what << " n " << n);
      const auto dc = d;
      const harness::Outcome o = harness::checked_run(kNth, setup({}, [dc, n, &states](EeContext& c) {
        place_states(4);
        std::vector<Slot> slots;
        for (const i16 s : states) slots.push_back({s});
        place_slots(slots);
        wr32(kS1 + 0, dc.word0);
        wr16(kS1 + 4, dc.half4);
        // The count, not the table, bounds the scan: with 4 the claimed slots left are 0 and 3.
        wr32(kS1 + 0xAC, static_cast<u32>(dc.count));
        // A negative n has to be sign-extended to 64 bits, as the register would hold it.
        c.gpr[a0].lo = sx(static_cast<u32>(n));
      }, {}));
      EXPECT_EQ(static_cast<i32>(o.ctx.gpr[v0].lo), nth_model(states, d.word0, d.half4, d.count, n));
      if (d.count == 0 && d.word0 == 0 && d.half4 == 0) {
        EXPECT_EQ(o.cycles, 7u + 2u + 2u);
      }
      // 15 in all, four more than the forward scan takes with no slots.
      if (d.count == 0 && d.word0 == 0 && d.half4 == 1) {
        EXPECT_EQ(o.cycles, 7u + 6u + 2u);  // the backward count test at 0x3853A0
      }
    }
  }
}

// ---- 0x3853E8 -------------------------------------------------------------------------------

TEST_F(Picks, ARandomClaimedSlotIsActedOn) {
  // The index is S+0xB0 * x >> 15 with x below 0x8000. With three claimed, 0x2AAA gives 32766 >>
  // 15 = 0, 0x2AAB gives 32769 >> 15 = 1 and 0x7FFF gives 98301 >> 15 = 2.
  const struct {
    const char* what;
    std::vector<i16> states;
    i32 claimed;  // S+0xB0
    u32 draw, seed;
    u8 count;  // the slots' objects' count byte: 0x385250 asks no draw without it
  } cases[] = {
      {"one claimed slot, x = 0", {0, 0, 0, 1}, 1, 0, 0, 0},
      {"one claimed slot, x = 0x7FFF", {0, 0, 0, 1}, 1, 0x7FFF, 0, 0},
      {"one claimed slot, the seed added", {0, 0, 0, 1}, 1, 0x12345, 0x777, 1},
      {"three claimed, n = 0", {1, 1, 0, 1}, 3, 0x2AAA, 0, 0},
      {"three claimed, n = 1", {1, 1, 0, 1}, 3, 0x2AAB, 0, 0},
      {"three claimed, n = 2", {1, 1, 0, 1}, 3, 0x7FFF, 0, 1},
      {"more counted than claimed", {1, 0, 0, 1}, 5, 0x7FFF, 0, 0},
      {"none counted", {1, 1}, 0, 0, 0, 0},
      {"a negative count", {1, 1}, -1, 0, 0, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const auto init = [&k](EeContext&) {
      place_states(5);
      std::vector<Slot> slots;
      for (const i16 s : k.states) slots.push_back({s, k.count, 0});
      place_slots(slots);
      wr32(kS1 + 0, 0);
      wr16(kS1 + 4, 0);
      wr32(kS1 + 0xAC, static_cast<u32>(k.states.size()));
      // Set apart from the slot states on purpose: with 5 here and x of 0x7FFF, n is 4, but two
      // slots are claimed, so the result is -1.
      wr32(kS1 + 0xB0, static_cast<u32>(k.claimed));
      wr32(gp_word(kMixSeed), k.seed);
    };
    // The second scripted draw is for the descriptor update, which asks for it when the objects
    // have a count.
    const harness::Outcome o = harness::checked_run(
        kRandomSlot, setup({k.draw, 0x5}, init, {{kS1 + 0x4C, 0x4C}, {kS1 + 0xFC, 4}, {gp_word(kMixSeed), 4}}));
    std::vector<u32> want_calls;
    i32 want = -1;
    u32 seed = k.seed;
    // With a count of 0 or below there is no draw, the seed stays as it was and -1 is returned.
    if (k.claimed > 0) {
      want_calls.push_back(kRand);
      const u32 x = (k.draw + seed) & 0x7FFF;
      // The seed moves on once, for the choice of the slot. The draw inside the update is not
      // seeded.
      seed = u16_random::next_seed(seed);
      const i32 n = static_cast<i32>(static_cast<u32>(k.claimed) * x) >> 15;
      want = nth_model(k.states, 0, 0, static_cast<i32>(k.states.size()), n);
      if (want >= 0) {
        // The code is passed on before the update runs, so 0x381278 stands ahead of the update's
        // draw in the call list.
        want_calls.push_back(kCodeTo);
        if (k.count != 0) want_calls.push_back(kRand);
      }
    }
    EXPECT_EQ(static_cast<i32>(o.ctx.gpr[v0].lo), want);
    ASSERT_EQ(o.calls.size(), want_calls.size());
    for (std::size_t i = 0; i < want_calls.size(); ++i) EXPECT_EQ(o.calls[i].target, want_calls[i]);
    if (want >= 0) {
      const u32 i = static_cast<u32>(want);
      EXPECT_EQ(o.calls[1].a[0], 0x7000u + i);                // the slot's code, low half
      EXPECT_EQ(o.calls[1].a[1], kObjects + 0x40 * i);       // its object
      if (k.count != 0) {
        EXPECT_EQ(rd32(kS1 + 0x5C), 0x28u);  // 0x385250 ran with the slot's descriptor
      }
    }
    EXPECT_EQ(rd32(gp_word(kMixSeed)), seed);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    // The listed registers may change; the others must come back as they were.
    EXPECT_TRUE(harness::registers_kept(o.ctx, {at, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, gp, sp,
                                                ra}));
    // 17 in all for the path that leaves at the count test.
    if (k.claimed == 0) {
      EXPECT_EQ(o.cycles, 10u + 7u);
    }
  }
}

// ---- 0x3854B0 -------------------------------------------------------------------------------

TEST_F(Picks, ARandomClaimedSlotWithAPick) {
  // Adds a second stage to the random slot. If the descriptor is accepted and a further draw is
  // below S+0x3B8, a pick is stored in S+0x260 to S+0x268; otherwise the slot is acted on as
  // before.
  constexpr u32 kWithPick = 0x3854B0, kOwnership = 0x383B88;
  const struct {
    const char* what;
    i32 claimed;
    bool accept;   // 0x384BF0 accepts the slot (descriptor byte +0xB of 1, bounds, the object's checks)
    u32 chance;    // the second call's v0
    i16 limit;     // S+0x3B8
    i16 b;         // R+0xC4
    u8 c, d;       // descriptor bytes +0xC, +0xD
    u32 pick;      // the pick's draw
    // The seed of 0x31 is added first. 0x3FCF becomes 0x4000, and 2 * 0x4000 >> 15 is 1, while
    // 0x3FCE becomes 0x3FFF and gives 0.
    u32 first = 0x100;  // the first draw: with two claimed, from 0x3FCF on it asks for a second claimed slot
  } cases[] = {
      {"nothing claimed", 0, true, 0, 0, 0, 9, 0, 0},
      {"0x384BF0 rejects: acted on", 1, false, 0, 0x200, 0, 9, 0, 0},
      {"at the limit: acted on", 1, true, 0x200, 0x200, 0, 9, 0, 0},
      {"the limit's low 12 bits", 1, true, 0xFFFFF200, 0x200, 0, 9, 0, 0},
      {"b above d", 1, true, 0x1FF, 0x200, 2, 9, 0, 0x4321},
      {"b above d, the pick below 0", 1, true, 0x1FF, 0x200, 5, 4, 2, 0x7FFF},
      {"b equal to d", 1, true, 0, 0x200, 0, 9, 0, 0x7FFF},
      {"b negative", 1, true, 0, 0x200, -3, 8, 2, 0x1234},
      {"an odd c - d", 1, true, 0, 0x200, 0, 7, 2, 0x6000},
      {"the largest bytes", 1, true, 0, 0x200, -0x8000, 0xFE, 0xFD, 0x7FFF},
      {"two counted, one claimed: the second is none", 2, true, 0, 0x200, 0, 9, 0, 0, 0x3FCF},
      {"two counted, one claimed: n = 0 below the second", 2, true, 0x200, 0x200, 0, 9, 0, 0, 0x3FCE},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    constexpr u32 kSeed = 0x31;
    const auto init = [&k](EeContext&) {
      place_states(7);
      // Slot 0 is free and slot 1 is claimed, so index 0 among the claimed slots is slot 1, and
      // index 1 finds none even when S+0xB0 says 2.
      place_slots({{0, 1, 0}, {1, 1, 0}});
      const u32 d = kDescs + 0x10;
      ram(d)[0xB] = k.accept ? 1 : 0;
      ram(d)[0xC] = k.c;
      ram(d)[0xD] = k.d;
      const u32 o = kObjects + 0x40;
      // The object's byte and word are cleared so that acceptance depends on the descriptor's byte
      // +0xB and not on the pattern.
      ram(o)[0x19] = 0;
      wr32(o + 4, 0);
      wr16(kR + 0xC4, static_cast<u16>(k.b));
      wr32(kS1 + 0, 0);
      wr16(kS1 + 4, 0);
      wr32(kS1 + 0xAC, 2);
      wr32(kS1 + 0xB0, static_cast<u32>(k.claimed));
      wr16(kS1 + 0x3B8, static_cast<u16>(k.limit));
      wr32(gp_word(kMixSeed), kSeed);
      // One of the calls made while judging the slot is answered with 1, so it does not reject the
      // accepting cases.
      harness::script(kOwnership, {.v0 = 1, .f0 = 0, .writes = {}});
    };
    // Draws are used in the order asked: the slot, the chance, then the pick. When the slot is
    // acted on, the update takes the next one instead. Any part of S may be written here, so the
    // checks after the run have to find stray stores.
    const harness::Outcome o =
        harness::checked_run(kWithPick, setup({k.first, k.chance, k.pick, 0}, init,
                                              {{kS1, kSideStateBytes}, {gp_word(kMixSeed), 4}}));
    // Has to be read before init runs again, because init puts the seed back to its first value.
    const u32 seed = rd32(gp_word(kMixSeed));
    init(ps2::live_context);
    std::array<Rec, 2> want = records();
    std::vector<u32> calls;
    i32 v = -1;
    u32 want_seed = kSeed;
    bool picked = false;
    u64 hi = 0;  // HI of the pick's product
    const bool none = k.claimed > 0 && ((static_cast<u32>(k.claimed) * ((k.first + kSeed) & 0x7FFF)) >> 15) > 0;
    if (none) {
      calls.push_back(kRand);  // n = 1: no second claimed slot, -1
      want_seed = u16_random::next_seed(want_seed);
    } else if (k.claimed > 0) {
      calls.push_back(kRand);  // n = 0: slot 1
      want_seed = u16_random::next_seed(want_seed);
      v = 1;
      bool act = true;
      if (k.accept) {
        calls.push_back(kOwnership);
        calls.push_back(kRand);
        // A signed comparison with the low 12 bits of the draw: 0xFFFFF200 counts as 0x200, which
        // is not below a limit of 0x200. This draw takes no seed.
        if (static_cast<i32>(k.chance & 0xFFF) < k.limit) {
          act = false;
          picked = true;
          calls.push_back(kRand);
          // The pick is seeded with the value left by the first draw, so the seed moves on twice
          // on this path.
          const u32 x = (k.pick + want_seed) & 0x7FFF;
          want_seed = u16_random::next_seed(want_seed);
          Rec& s = want[0];
          s.w(0x260, 1);
          s.h(0x06, 0);
          const auto hi_of = [](i32 a, u32 b) {
            // The upper half of the signed 64-bit product, kept because the multiplication leaves
            // it in HI and the test compares that register too.
            return sx(static_cast<u32>(static_cast<u64>(static_cast<i64>(a) * static_cast<i64>(b)) >> 32));
          };
          if (k.b > k.d) {
            // The shift rounds down. With c of 4 and b of 5 the factor is -1, and any x above 0
            // gives -1, not 0.
            s.w(0x268, static_cast<i32>(static_cast<u32>(k.c - k.b) * x) >> 15);
            hi = hi_of(k.c - k.b, x);
          } else {
            const i32 h = (k.c - k.d) >> 1;
            // With c of 7, d of 2 and b of 0, h is 5 >> 1 = 2, so the result is 2 + 3 plus 0 or 1,
            // that is 5 or 6. For the largest bytes h is 0 and the result is 0xFD + 0x8000 + 1 =
            // 0x80FE.
            s.w(0x268, h + (k.d - k.b + 1) + (static_cast<i32>(static_cast<u32>(h) * x) >> 15));
            hi = hi_of(h, x);
          }
          s.w(0x264, static_cast<i32>(kDescs + 0x10));
        }
      }
      // Reached by a rejected slot and by a draw at or above the limit; both act on the slot and
      // return its index, as a pick does.
      if (act) {
        calls.push_back(kCodeTo);
        calls.push_back(kRand);  // 0x385250 with an object that has a count
      }
    }
    EXPECT_EQ(static_cast<i32>(o.ctx.gpr[v0].lo), v);
    ASSERT_EQ(o.calls.size(), calls.size());
    for (std::size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(o.calls[i].target, calls[i]) << "call " << i;
    if (picked) {
      EXPECT_EQ(o.ctx.hi.lo, hi);
    }
    // The whole state is compared where the update did not run. After an update other words differ
    // as well, so that branch checks the call's arguments and that the three pick words are
    // untouched.
    if (picked || k.claimed <= 0 || none) {
      expect_records(o, want);
    } else {
      // The last two calls are the code and the update's draw; the arguments must name slot 1 and
      // its object.
      EXPECT_EQ(o.calls[o.calls.size() - 2].a[0], 0x7001u);
      EXPECT_EQ(o.calls[o.calls.size() - 2].a[1], kObjects + 0x40);
      for (const u32 off : {0x260u, 0x264u, 0x268u}) EXPECT_EQ(rd32(kS1 + off), static_cast<u32>(want[0].w(off)));
    }
    EXPECT_EQ(seed, want_seed);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {at, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, t8, t9,
                                                gp, sp, ra}));
    if (k.claimed == 0) {
      EXPECT_EQ(o.cycles, 10u + 7u);
    }
  }
}

// ---- the entry sweep ------------------------------------------------------------------------

TEST_F(Picks, TheEntrySweepEndsFromEveryEntry) {
  const std::vector<u32> mine = harness::entries_in<I>({{kChance, 0x3856C0}});
  // One summand for each of the seven routines from 0x3850B8 to 0x3854B0, in address order; 36 in
  // all.
  EXPECT_EQ(mine.size() - 1, 5u + 5 + 2 + 1 + 4 + 6 + 13);
  const harness::Setup s = setup({1}, [](EeContext&) {
    place_states(6);
    // One claimed slot among two lets the scans and picks find something, whichever entry they are
    // started from.
    place_slots({{1, 1, 0}, {0, 1, 0}});
    wr32(kS1 + 0xAC, 2);
    wr32(kS1 + 0xB0, 1);
  }, {{kS1, kSideStateBytes}, {kS2, kSideStateBytes}, {gp_word(kMixSeed), 4}});
  // Entries inside a loop need its registers ready: the slot table and its step of 12 for the
  // scan, the address of slot 0's descriptor pointer in s2 and index 0 in s3 for the pick.
  EXPECT_TRUE(u16_sweep::entries(mine, s, 0x50,
                                 {{a0, kDescs}, {a1, 0}, {a2, 0}, {t3, kSlotTable}, {t4, 12}, {s2, kSlotTable + 8},
                                  {s3, 0}}));
}

}  // namespace
