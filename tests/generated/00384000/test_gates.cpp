// The type test over R's entry list, the timer resets and the
// claim-and-pick gate of unit 0x384000 (with the harness probes). Unit
// 0x380000 is the stand-in of common/claim_pass.h, the random routine answers a
// scripted list (u16_support); every other unit is a recording stub. The
// lists, the entry table and the records are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "generated/units/00380000/u_00380000_records.h"
#include "tests/generated/common/claim_pass.h"
#include "tests/generated/common/entry_lists.h"
#include "tests/generated/common/unit_00380000.h"
#include "tests/generated/00384000/sweep.h"
#include "tests/generated/common/unit_test.h"

namespace {

using namespace unit_test;
using namespace side_records;
using u16_claim_pass::kS1;
using u16_support::kSp;
using I = kit::UnitInfo<0x384000>;
using E = u16_entry_lists::Entry;
using Record = u16_entry_lists::Record;
using Rec = u16_support::Record;

constexpr u32 kTypeTest = 0x386388, kReset1 = 0x386428, kReset2 = 0x386470, kGate = 0x3864E8;
// The list is reached from R in two steps: R+0xC0 points to the object, and the object's +0xC
// points to the list.
constexpr u32 kR = side_block(0), kP = side_block(1), kObject = 0x300000, kList = 0x302000;
constexpr u32 kArray = 0x320000, kPass = u16_claim_pass::kPass;

class Gates : public u16_support::Fixture<0x384000, 0x380000, 0x40C000> {
 protected:
  void SetUp() override {
    u16_support::Fixture<0x384000, 0x380000, 0x40C000>::SetUp();
    u16_claim_pass::reset();
  }
  // The script holds a single draw of 0. The whole of S is captured as memory block 0 of the
  // outcome, which the reset test compares byte by byte; writes names the spans the routine may
  // change.
  static harness::Setup setup(std::function<void(EeContext&)> init, Spans writes = {}) {
    return u16_support::setup({0}, std::move(init), std::move(writes), 0, {{ram(kS1), kSideStateBytes}});
  }
};

// Builds the chain from S to R, the object and the list address, but not the list itself. The
// pattern must go in first, because the pointers in S are written over it.
void place_records() {
  u16_support::fill_pattern(kS1, kSideStateBytes, 1);
  u16_entry_lists::point_records(kS1, kR, kP, kArray);
  wr32(kR + 0xC0, kObject);
  wr32(kObject + 0xC, kList);
}

// A copy of S as it is in RAM now. A test rebuilds the starting state, takes this copy and edits
// it into the expected result.
Rec state() {
  Rec r;
  std::memcpy(r.b.data(), ram(kS1), kSideStateBytes);
  return r;
}

// An entry of the given type, its other fields as the table's default.
E typed(u8 type) {
  E e;
  e.type = type;
  return e;
}

// Table entries 0x8000-0x807F of type 1, the last of type 0x38.
u16_entry_lists::Table top_group() {
  u16_entry_lists::Table t;
  // Fills 0x8000 to 0x807E with a type that does not match. The match sits at 0x807F, so the walk
  // finds it only if it covers the full count of 0x80 and treats the table index as unsigned.
  for (u16 j = 0; j < 0x7F; ++j) t.push_back({static_cast<u16>(0x8000 + j), typed(1)});
  t.push_back({0x807F, typed(0x38)});
  return t;
}

// ---- 0x386388 -------------------------------------------------------------------------------

TEST_F(Gates, TheTypeTestWalksRsEntryList) {
  // A record is an entry, or a group given by a table index and a count. For a group the table
  // entries count and its own type byte does not: the record typed 0x38 with one table entry of
  // type 1 expects no match.
  const struct {
    const char* what;
    std::vector<Record> list;
    u16_entry_lists::Table table;
    u32 type;
  } cases[] = {
      {"an empty list", {}, {}, 0x38},
      {"the first entry", {{typed(0x38)}, {typed(1)}}, {}, 0x38},
      {"the last entry", {{typed(1)}, {typed(2)}, {typed(0x38)}}, {}, 0x38},
      {"bit 7 is not part of the type", {{typed(0xB8)}}, {}, 0x38},
      {"bit 7 of the type asked never matches", {{typed(0xB8)}}, {}, 0xB8},
      {"none of the type", {{typed(0x37)}, {typed(0x39)}}, {}, 0x38},
      {"in a group", {{typed(1)}, {E{}, true, 70, 3}}, {{70, typed(2)}, {71, typed(3)}, {72, typed(0x38)}}, 0x38},
      {"a group of 0 stands for none", {{E{}, true, 70, 0}}, {{70, typed(0x38)}}, 0x38},
      {"a group's own byte +3 is no entry", {{typed(0x38), true, 70, 1}}, {{70, typed(1)}}, 0x38},
      {"type 0", {{typed(0x80)}}, {}, 0},
      {"a group of 0x80 from table index 0x8000: its last entry", {{E{}, true, 0x8000, 0x80}}, top_group(), 0x38},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const auto init = [&k](EeContext& c) {
      place_records();
      u16_entry_lists::place(kList, k.list, E{}, k.table);
      c.gpr[a0].lo = k.type;
    };
    const harness::Outcome o = harness::checked_run(kTypeTest, setup(init));
    // The expected answer comes from a plain walk over the list with its groups expanded. The mask
    // is put on the entry and not on the type asked for: 0xB8 & 0x7F is 0x38, so asking for 0x38
    // matches and asking for 0xB8 cannot.
    u32 want = 0;
    for (u32 i = 0; i < k.list.size(); ++i)
      for (const auto& [at, e] : u16_entry_lists::entries_of(kList, k.list, i, k.table))
        if ((e.type & 0x7F) == k.type) want = 1;
    EXPECT_EQ(o.ctx.gpr[v0].lo, want);
    // The fixed cost of 10 applies when there is no entry to look at.
    if (k.list.empty()) {
      EXPECT_EQ(o.cycles, 8u + 2u);
    }
  }
}

// The list named by its kernel-segment address: the walk reads the same
// RAM, and the pointer reaches the caller in a1 sign-extended.
TEST_F(Gates, TheTypeTestTakesTheListPointerSignExtended) {
  // 0x80302000, a second address for the bytes at 0x302000.
  constexpr u32 kKsegList = 0x80000000u | kList;
  const struct {
    const char* what;
    std::vector<Record> list;
    u64 v0;
  } cases[] = {{"an empty list", {}, 0}, {"the first entry", {{typed(0x38)}, {typed(1)}}, 1}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const auto init = [&k](EeContext& c) {
      place_records();
      u16_entry_lists::place(kList, k.list, E{}, {});
      // Replaces the pointer that place_records stored; the list itself stays where it was placed.
      wr32(kObject + 0xC, kKsegList);
      c.gpr[a0].lo = 0x38;
    };
    const harness::Outcome o = harness::checked_run(kTypeTest, setup(init));
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    // Bit 31 of the pointer is set, so the 64-bit register must read 0xFFFFFFFF80302000.
    EXPECT_EQ(o.ctx.gpr[a1].lo, 0xFFFFFFFF00000000u | kKsegList);
  }
}

// ---- 0x386428 / 0x386470 --------------------------------------------------------------------

TEST_F(Gates, TheTimerResetsAnswerTheModesCommand) {
  for (const u32 routine : {kReset1, kReset2}) {
    // A nonzero R+0x42 of either sign returns 0 and leaves S as it was.
    for (const i16 r42 : {i16{0}, i16{1}, i16{-1}}) {
      // 0x80000217 shares its low half with 0x217 but expects 0xC000, so the whole word has to be
      // compared.
      for (const u32 mode : {0x217u, 0x31Fu, 0x412u, 0x100u, 0x80000217u}) {
        SCOPED_TRACE(testing::Message() << std::hex << routine << " R+0x42 " << r42 << " mode " << mode);
        const auto init = [r42, mode](EeContext&) {
          place_records();
          wr16(kR + 0x42, static_cast<u16>(r42));
          wr32(kS1 + 0x340, mode);
        };
        // The span runs from S+0x4C up to S+0x70 and so takes in the four words that the resets
        // store.
        const harness::Outcome o = harness::checked_run(routine, setup(init, {{kS1 + 0x4C, 0x24}}));
        // Running init again puts the starting state back in RAM for state() to copy. The
        // routine's own result is already held in the outcome, so this does not disturb it.
        init(ps2::live_context);
        Rec want = state();
        u32 v = 0;
        if (r42 == 0) {
          want.w(0x5C, 0x28);
          want.w(0x6C, -1);
          want.w(0x50, 0);
          want.w(0x4C, 0);
          // Mode 0x217 gives 0x8000 from both routines; 0x31F and 0x412 do so from the second one,
          // and get 0xC000 from the first.
          const bool first = mode == 0x217 || (routine == kReset2 && (mode == 0x31F || mode == 0x412));
          v = first ? 0x8000 : 0xC000;
        }
        EXPECT_EQ(o.ctx.gpr[v0].lo, v);
        EXPECT_EQ(o.memory[0], std::vector<u8>(want.b.begin(), want.b.end()));
        if (r42 != 0) {
          EXPECT_EQ(o.cycles, 4u + 2u);
        }
      }
    }
  }
}

// ---- 0x3864E8 -------------------------------------------------------------------------------

TEST_F(Gates, TheGateClaimsAndPicks) {
  // d is the object's count byte less the signed bias R+0xC4, held in more than 16 bits: 9 -
  // (-0x8000) is 0x8009. The gate claims when d is above S+0x2A8, when the mode is 3 or when
  // R+0x42 is 2. It returns 1 even when it claims nothing, and 0 when one of the first three words
  // stops it.
  const struct {
    const char* what;
    u32 w80, wac, w294;
    i32 bound;  // S+0x2A8
    i32 mode;   // S+0x20
    u8 count;   // byte +0x2C of R's object
    i16 bias, r42;
    u32 claims;
    i32 claimed;  // S+0xB0, read by 0x3853E8
    u32 v0;
    bool claim, pick;
  } cases[] = {
      {"S+0x80 clear", 0, 1, 0, 0, 0, 9, 0, 0, 1, 1, 0, false, false},
      {"no slots", 1, 0, 0, 0, 0, 9, 0, 0, 1, 1, 0, false, false},
      {"S+0x294 set", 1, 1, 1, 0, 0, 9, 0, 0, 1, 1, 0, false, false},
      {"d at the bound: 1 without a claim", 1, 1, 0, 9, 2, 9, 0, 0, 1, 1, 1, false, false},
      {"d above the bound claims and picks", 1, 1, 0, 8, 2, 9, 0, 0, 1, 1, 1, true, true},
      {"the bias in d", 1, 1, 0, 8, 2, 9, 1, 0, 1, 1, 1, false, false},
      {"a negative bias raises d above the bound", 1, 1, 0, 9, 2, 9, -1, 0, 1, 1, 1, true, true},
      {"the bias -0x8000: d of 0x8009", 1, 1, 0, 0x8008, 2, 9, -0x8000, 0, 1, 1, 1, true, true},
      {"the bias -0x8000: d at the bound", 1, 1, 0, 0x8009, 2, 9, -0x8000, 0, 1, 1, 1, false, false},
      {"mode 3 claims", 1, 1, 0, 100, 3, 9, 0, 0, 1, 1, 1, true, true},
      {"R+0x42 of 2 claims", 1, 1, 0, 100, 2, 9, 0, 2, 1, 1, 1, true, true},
      {"R+0x42 of 3", 1, 1, 0, 100, 2, 9, 0, 3, 1, 1, 1, false, false},
      {"no claim: no pick", 1, 1, 0, 8, 2, 9, 0, 0, 0, 1, 1, true, false},
      {"the pick finds none", 1, 1, 0, 8, 2, 9, 0, 0, 1, 0, 1, true, true},
      {"a count byte of 0x90 is above the bound", 1, 1, 0, 100, 2, 0x90, 0, 0, 1, 1, 1, true, true},
      {"a negative bias raises d", 1, 1, 0, 9, 2, 9, -5, 0, 1, 1, 1, true, true},
      {"a negative bound is below d", 1, 1, 0, -1, 2, 9, 0, 0, 1, 1, 1, true, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const auto init = [&k](EeContext&) {
      place_records();
      wr32(kS1 + 0x80, k.w80);
      wr32(kS1 + 0xAC, k.wac);
      wr32(kS1 + 0x294, k.w294);
      wr32(kS1 + 0x2A8, static_cast<u32>(k.bound));
      wr32(kS1 + 0x20, static_cast<u32>(k.mode));
      // The count is an unsigned byte: 0x90 is 144 and so above the bound of 100.
      ram(kObject)[0x2C] = k.count;
      wr16(kR + 0xC4, static_cast<u16>(k.bias));
      wr16(kR + 0x42, static_cast<u16>(k.r42));
      wr32(kS1 + 0xB0, static_cast<u32>(k.claimed));
      // Zero in this word and in the halfword after it makes the slot scan run forward.
      wr32(kS1 + 0, 0);
      wr16(kS1 + 4, 0);
      // One claimed slot whose object has no count, so that 0x385250 asks no draw.
      wr16(kSlotTable, 1);
      wr32(kSlotTable + 4, kObject + 0x40);
      wr32(kSlotTable + 8, kList);
      ram(kObject + 0x40)[0x2C] = 0;
      // Entry 0 of the object array, matching the index 0 in the descriptor's +6.
      wr32(kArray, kObject + 0x40);
      wr16(kList + 6, 0);
      // A marker that a pick replaces with -1; it stays at 77 when nothing is picked.
      wr32(kS1 + 0x94, 77);
      // The number of slots the claim reports; 0 stops the gate before the pick.
      u16_claim_pass::counts({{0x383ED8, k.claims}});
    };
    const harness::Outcome o =
        harness::checked_run(kGate, setup(init, {{kS1 + 0x94, 4}, {kS1 + 0xFC, 4}, {gp_word(kMixSeed), 4}}));
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    bool claimed = false;
    // The claim is recognised by its callback in the first argument, so another use of the pass
    // would not count.
    for (const auto& call : o.calls) claimed = claimed || (call.target == kPass && call.a[0] == 0x383ED8);
    EXPECT_EQ(claimed, k.claim);
    // The pick may run and still find nothing: with S+0xB0 of 0 the marker must survive.
    const bool picked = k.pick && k.claimed > 0;
    EXPECT_EQ(rd32(kS1 + 0x94), picked ? 0xFFFFFFFFu : 77u);
    if (k.w80 == 0) {
      EXPECT_EQ(o.cycles, 6u + 3u);
    }
    u16_claim_pass::reset();
  }
}

TEST_F(Gates, TheEntrySweepEndsFromEveryEntry) {
  const std::vector<u32> mine = harness::entries_in<I>({{kTypeTest, 0x3865A0}});
  // One summand for each of the four routines in address order: the type test, the two resets and
  // the gate.
  EXPECT_EQ(mine.size() - 1, 3u + 1 + 1 + 3);
  const harness::Setup s = setup([](EeContext&) {
    place_records();
    u16_entry_lists::place(kList, {{E{}}}, E{}, {});
  }, {{kS1, kSideStateBytes}, {gp_word(kMixSeed), 4}});
  // Register values for entries inside the type test's walk, which would otherwise start without a
  // list pointer or a count.
  EXPECT_TRUE(u16_sweep::entries(mine, s, 0x10, {{a1, kList}, {a2, 1}, {a3, kList}, {t0, 0}}));
}

}  // namespace
