// The decision routine 0x387120 of unit 0x384000 (with the harness probes),
// run as scenarios with scripted draws (00384000/scenario.h). The decision
// procedure 0x3865A0 runs real and returns 0 at once for the positive
// S+0x9C of the base fixture; the random claimed slot 0x3854B0 runs real
// and finds none for the S+0xB0 of 0; the steps after it run from their
// return point with the slot index in v0. The slots, objects and
// descriptors are fixtures.
#include <gtest/gtest.h>

#include <vector>

#include "generated/units/00380000/u_00380000_records.h"
#include "tests/generated/common/claim_pass.h"
#include "tests/generated/common/entry_lists.h"
#include "tests/generated/00384000/scenario.h"
#include "tests/generated/common/unit_00380000.h"
#include "tests/generated/00384000/sweep.h"
#include "tests/generated/common/unit_test.h"

namespace {

using namespace unit_test;
using namespace side_records;
using u16_claim_pass::kS1, u16_claim_pass::kS2;
using u16_scenario::Case, u16_scenario::claim, u16_scenario::with;
using I = kit::UnitInfo<0x384000>;

// kAfterPick lies inside the routine that starts at kDecision, so a run can begin there with a
// slot index already in v0. kRefresh is the target expected of the refresh call when S+0x3E4 is
// not 1.
constexpr u32 kDecision = 0x387120, kAfterPick = 0x38738C, kRefresh = 0x383E20;
constexpr u32 kR = side_block(0), kP = side_block(1), kArray = 0x320000;
constexpr u32 kObj = 0x300000, kDesc = 0x300100, kNamed = 0x300200;
// A slot takes 12 bytes: its object pointer is at +4 and its descriptor pointer at +8. Index 2
// therefore begins 24 bytes into the table.
constexpr u32 kSlot = kSlotTable + 12 * 2;  // the slot index 2 of the cases
// Used by the runs that enter past the first instruction, where the code that opens the stack
// frame has been skipped.
constexpr u32 kFrame = 0x50;

// The base state, from which a case departs by its own few writes. Those writes must come after
// this function, since it would overwrite them: it fills both states with a pattern first and then
// fixes the words that steer the routine.
void place() {
  u16_support::fill_pattern(kS1, kSideStateBytes, 1);
  u16_support::fill_pattern(kS2, kSideStateBytes, 2);
  u16_entry_lists::point_records(kS1, kR, kP, kArray);
  wr32(gp_word(kMixSeed), 0);
  // Offsets into S with values that let the base through the early gates. For example S+0x258 of 0
  // stays below S+0x25C of 1, and the mode S+0x20 of 1 needs neither the draw of mode 2 nor the
  // two of mode 3.
  const std::pair<u32, i32> words[] = {
      {0x74, 0},  {0x64, 0},   {0x20, 1}, {0x2CC, 0}, {0x258, 0}, {0x25C, 1}, {0x50, 0},  {0x9C, 1},
      {0x144, 0}, {0xC0, 0},   {0x94, 0}, {0x24, 3},  {0x3E4, 1}, {0xB0, 0},  {0x2AC, 0}, {0x33C, 0},
      {0x330, 0}, {0x8C, 0},   {0x98, 0}, {0x2A8, 20}};
  for (const auto& [off, v] : words) wr32(kS1 + off, static_cast<u32>(v));
  // The last draw has to be below this halfword. The base's draw of 0 passes; a case that lowers
  // it to 0x800 and draws 0x800 is turned away.
  wr16(kS1 + 0x368, 0x1000);
  wr16(kS1 + 0x08, 0xABCD);
  // A value unlike the commands 0xA000 and 0x8000 that the cases expect here, so a missing command
  // store would show.
  wr16(kS1 + 0x06, 0x1111);
  wr16(kR + 0x16A, 0);
  // Zero in both words passes the quotient gate, because 0 / 10 is not below 0.
  wr32(kR + 0x3F8, 0);
  wr32(kR + 0x3F4, 0);
  // The flag must be clear for bit 5 of the object's +0x24 to set S+0x12C; one case sets it and
  // expects that store to vanish.
  wr16(gp_word(game_records::globals::flag_7434.gp), 0);
  // Slot 2: its object and descriptor, all flags clear.
  wr32(kSlot + 4, kObj);
  // The descriptor's halfword at +0 stays 0 in the base, so the object's bit 19 case takes the
  // failing side of the descriptor test unless both_tests sets 0x4000.
  wr32(kSlot + 8, kDesc);
  for (const u32 off : {0x04u, 0x08u, 0x24u}) wr32(kObj + off, 0);
  ram(kObj)[0x2C] = 0;
  wr16(kDesc + 0, 0);
  wr16(kDesc + 8, 0);
  // S+0x8C is 0 in the base; the cases that point it at kNamed put their own code in this
  // halfword.
  wr16(kNamed + 4, 0);
}

struct Decision : u16_support::Fixture<0x384000, 0x380000, 0x40C000, 0x388000, 0x368000> {
  void SetUp() override {
    u16_support::Fixture<0x384000, 0x380000, 0x40C000, 0x388000, 0x368000>::SetUp();
    u16_claim_pass::reset();
    u16_scenario::quiet_stubs();
  }
};

// The ending of the base: the slot pass's -1 for 0x383EF0 (step 8) and the
// stores of step 9.
const std::vector<std::pair<u32, i32>> kCleared = {{0x6C, -1}, {0x5C, 0x28}, {0x50, 0}, {0x4C, 0}};
// The claim's answer as a 32-bit word, -1. It takes a negative answer to reach the closing stores
// and the return of 1: the cases that answer 0 or 5 for the same callback expect 0 and no stores.
const std::map<u32, u32> kMinus = {{0x383EF0, 0xFFFFFFFF}};

// Puts the four closing stores before the extra ones of a case. The argument is taken by value, so
// the caller's list is not changed.
std::vector<std::pair<u32, i32>> cleared_and(std::vector<std::pair<u32, i32>> more) {
  more.insert(more.begin(), kCleared.begin(), kCleared.end());
  return more;
}

// The cases move one gate at a time away from the base. A positive timer or an S+0x64 of 5 ends
// with 1 and a command in S+0x06, while the later gates end with 0 and no store.
TEST_F(Decision, TheGatesBeforeTheProcedure) {
  // Sets the mode S+0x20 together with any further change the case needs.
  const auto mode = [](i32 m, std::function<void()> more = [] {}) { return with(0x20, static_cast<u32>(m), more); };
  // With the seed starting at 0, this is what gets added to the second draw. 0x1000 - 3 becomes
  // 0x1000, where bit 12 is set, and the routine goes on; 0xFFF - 3 becomes 0xFFF, where bits
  // 12-14 are clear, and it returns 0.
  const u32 s1 = 3;  // the seed before the second seeded draw
  // A row gives the change to the base, the scripted draws, the expected v0, the calls, the stored
  // words and the number of draws. In mode 3 the first draw is scaled to twelve parts: 0xAAA * 12
  // = 32760 shifted right by 15 is 0, while 0xAAB * 12 = 32772 gives 1. A seed of 1 turns 0xAAA
  // into that second case. In mode 2 the draw 0x8000 fails because bit 15 is outside the tested
  // bits.
  u16_scenario::run(kDecision,
                    {
                        {"the base: step 8's claim answers -1", {}, {0}, 1, {claim(0x383EF0)}, kCleared, 2, 0, false,
                         kMinus},
                        {"a positive timer: one less, the command, no draw", with(0x74, 5), {}, 1, {}, {{0x74, 4}}, 0,
                         0, false, {}, {{0x06, 0xA000}}},
                        {"a timer of 1", with(0x74, 1), {}, 1, {}, {{0x74, 0}}, 0, 0, false, {}, {{0x06, 0xA000}}},
                        {"a timer of -1 goes on", with(0x74, static_cast<u32>(-1)), {0}, 1, {claim(0x383EF0)},
                         kCleared, 2, 0, false, kMinus},
                        {"S+0x64 of 5: the command", with(0x64, 5), {}, 1, {}, {}, 0, 0, false, {}, {{0x06, 0xA000}}},
                        {"S+0x64 of 4 goes on", with(0x64, 4), {0}, 1, {claim(0x383EF0)}, kCleared, 2, 0, false,
                         kMinus},
                        {"S+0x64 of -1 goes on", with(0x64, static_cast<u32>(-1)), {0}, 1, {claim(0x383EF0)},
                         kCleared, 2, 0, false, kMinus},
                        {"mode 4", mode(4), {}, 0, {}, {}, 0},
                        {"S+0x2CC", with(0x2CC, 1), {}, 0, {}, {}, 0},
                        {"S+0x258 at S+0x25C", with(0x258, 1), {}, 0, {}, {}, 0},
                        {"S+0x258 below S+0x25C", with(0x258, static_cast<u32>(-5)), {0}, 1, {claim(0x383EF0)},
                         kCleared, 2, 0, false, kMinus},
                        {"mode 3: 0xAAA gives 0 of twelve", mode(3), {0xAAA, 0x1000 - s1, 0}, 1, {claim(0x383EF0)},
                         kCleared, 4, 0, false, kMinus},
                        {"mode 3: 0xAAB gives 1", mode(3), {0xAAB}, 0, {}, {}, 1},
                        {"mode 3: the seed in the twelfths", mode(3, [] { wr32(gp_word(kMixSeed), 1); }),
                         {0xAAA}, 0, {}, {}, 1},
                        {"mode 3: then bits 12-14 clear", mode(3), {0xAAA, 0xFFF - s1}, 0, {}, {}, 2},
                        {"mode 2: bits 12-14 of 1", mode(2), {0x1000, 0, 0}, 1, {claim(0x383EF0)}, kCleared, 3, 0,
                         false, kMinus},
                        {"mode 2: 0xFFF", mode(2), {0xFFF}, 0, {}, {}, 1},
                        {"mode 2: 0x8000", mode(2), {0x8000}, 0, {}, {}, 1},
                        {"mode 0: no draw", mode(0), {0}, 1, {claim(0x383EF0)}, kCleared, 2, 0, false, kMinus},
                    },
                    place);
}

// With S+0x50 set, the early exits store the command 0x8000 instead of 0xA000. The bit 2 case that
// draws 0x7FF expects no store to S+0x9C, so that test has to come before the refill.
TEST_F(Decision, TheWordS50AsksForMore) {
  // With S+0x9C negative the procedure refills it (one draw: 20 - 4) and
  // returns 0.
  const auto refill = [](std::function<void()> more) {
    // The nested changes add up: S+0x50 of 1 opens this path, the negative S+0x9C makes the
    // procedure refill it, and the innermost argument carries what is special to the case.
    return with(0x50, 1, with(0x9C, static_cast<u32>(-1), with(0xC0, 0x1A, more)));
  };
  // The rows that go on take one draw more than the base for the refill, and one more again when
  // bit 2 of S+0x33C asks for its own: 0x800 has bit 11 set and passes, 0x7FF does not.
  u16_scenario::run(kDecision,
                    {
                        {"S+0x9C positive: 0x8000", with(0x50, 1), {}, 1, {}, {}, 0, 0, false, {}, {{0x06, 0x8000}}},
                        {"S+0x2AC and S+0x24 of 3: 0x8000", with(0x50, 1, with(0x9C, 0, with(0x2AC, 1))), {}, 1, {},
                         {}, 0, 0, false, {}, {{0x06, 0x8000}}},
                        {"S+0x2AC and S+0x24 of 4 go on", refill(with(0x2AC, 1, with(0x24, 4))), {0}, 1,
                         {claim(0x383EF0)}, cleared_and({{0x9C, 16}}), 3, 0, false, kMinus},
                        {"bit 2 of S+0x33C: bits 11-14 clear return 0", refill(with(0x33C, 4)), {0x7FF}, 0, {}, {}, 1},
                        {"bit 2 of S+0x33C: bit 11 goes on", refill(with(0x33C, 4)), {0x800, 0}, 1, {claim(0x383EF0)},
                         cleared_and({{0x9C, 16}}), 4, 0, false, kMinus},
                    },
                    place);
}

// Follows the gates in order: S+0x24, R+0x16A, the quotient, the two draws and then the claim. A
// gate that fails before the draws expects a draw count of 0, which pins that order.
TEST_F(Decision, StepEightAndTheRandomClaimedSlot) {
  // Changes a single word of R; the offset and value are copied into the returned function.
  const auto r = [](u32 off, i32 v) { return [=] { wr32(kR + off, static_cast<u32>(v)); }; };
  u16_scenario::run(
      kDecision,
      {
          {"S+0x24 of 2: 0x3854B0 finds no slot", with(0x24, 2), {}, 0, {}, {}, 0},
          {"R+0x16A", [] { wr16(kR + 0x16A, 1); }, {}, 0, {}, {}, 0},
          {"R+0x3F8 / 10 below R+0x3F4", [] {
             // 29 / 10 is 2, below 3, so the routine returns 0 before drawing.
             wr32(kR + 0x3F8, 29);
             wr32(kR + 0x3F4, 3);
           },
           {}, 0, {}, {}, 0},
          {"R+0x3F8 / 10 at R+0x3F4", [] {
             // 30 / 10 is 3, which equals the bound and passes.
             wr32(kR + 0x3F8, 30);
             wr32(kR + 0x3F4, 3);
           },
           {0}, 1, {claim(0x383EF0)}, kCleared, 2, 0, false, kMinus},
          {"the quotient toward zero", [] {
             // -29 / 10 cut toward zero is -2, not below -2, so the routine goes on. Rounding down
             // would give -3 and a return of 0.
             wr32(kR + 0x3F8, static_cast<u32>(-29));
             wr32(kR + 0x3F4, static_cast<u32>(-2));
           },
           {0}, 1, {claim(0x383EF0)}, kCleared, 2, 0, false, kMinus},
          {"a draw with bits 0-1", r(0x3F4, 0), {1}, 0, {}, {}, 1},
          {"a draw at S+0x368", [] { wr16(kS1 + 0x368, 0x800); }, {0, 0x800}, 0, {}, {}, 2},
          {"a negative S+0x368 is never met", [] { wr16(kS1 + 0x368, 0x8000); }, {0, 0}, 0, {}, {}, 2},
          {"a negative quotient is below R+0x3F4", [] {
             // The quotient is -2 and the comparison is signed, so it counts as below 3.
             wr32(kR + 0x3F8, static_cast<u32>(-29));
             wr32(kR + 0x3F4, 3);
           },
           {}, 0, {}, {}, 0},
          {"a count of 0", r(0x3F4, 0), {0}, 0, {claim(0x383EF0)}, {}, 2, 0, false, {{0x383EF0, 0}}},
          {"a positive count", r(0x3F4, 0), {0}, 0, {claim(0x383EF0)}, {}, 2, 0, false, {{0x383EF0, 5}}},
          {"S+0x3E4 of 0 refreshes with 0x384B80", with(0x24, 2, with(0x3E4, 0)), {}, 0, {{kRefresh, 0x384B80}},
           {}, 0},
          {"S+0x3E4 of 2 too", with(0x24, 2, with(0x3E4, 2)), {}, 0, {{kRefresh, 0x384B80}}, {}, 0},
      },
      place);
}

// From the return point of 0x3854B0 with v0 = the slot index (2, kSlot).
TEST_F(Decision, TheChosenSlotsObject) {
  // Writes one word of the slot's object and then runs the further change, so a case can combine
  // an object flag with other state.
  const auto obj = [](u32 off, u32 v, std::function<void()> more = [] {}) {
    return [=] {
      wr32(kObj + off, v);
      more();
    };
  };
  // Sets the descriptor bit that the base leaves clear, which moves the bit 19 cases to the side
  // where S+0x3E4 decides whether a draw is needed.
  const auto both_tests = [] { wr16(kDesc + 0, 0x4000); };
  // The same four words as kCleared, but reached here without a claim.
  const std::vector<std::pair<u32, i32>> stores = {{0x5C, 0x28}, {0x6C, -1}, {0x50, 0}, {0x4C, 0}};
  const auto plus = [&stores](std::vector<std::pair<u32, i32>> more) {
    more.insert(more.begin(), stores.begin(), stores.end());
    return more;
  };
  // The expected stores are signed words, so the object's address is converted once here.
  const i32 obj_word = static_cast<i32>(kObj);
  // Index -1 means no slot and returns 0, while index 0 is a valid slot, so the test must be on
  // the sign. In the bit 19 cases S+0x14C is set unless the draw has both bits 4 and 5: 0x10 and
  // 0x20 mark it, 0x30 does not.
  std::vector<Case> cases = {
      {"no slot: 0 and nothing stored", {}, {}, 0, {}, {}, 0, -1, false, {}, {}, 2},
      {"the plain object", {}, {}, 1, {}, stores, 0, 2, false, {}, {}, 2},
      {"slot 0 is a slot", [] {
         // The base fills slot 2, so this case gives slot 0 the same object and descriptor.
         wr32(kSlotTable + 4, kObj);
         wr32(kSlotTable + 8, kDesc);
       },
       {}, 1, {}, stores, 0, 0, false, {}, {}, 2},
      {"bit 5 of +0x24: S+0x12C", obj(0x24, 0x20), {}, 1, {}, plus({{0x12C, 1}}), 0, 2, false, {}, {}, 2},
      {"bit 5 of +0x24 with gp-0x7434 set", obj(0x24, 0x20, [] { wr16(gp_word(game_records::globals::flag_7434.gp), 1); }),
       {}, 1, {}, stores, 0, 2, false, {}, {}, 2},
      {"bit 19 of S+0x330: bit 5 of the draw clear marks S+0x14C", with(0x330, 0x80000), {0}, 1, {},
       plus({{0x14C, 1}}), 1, 2, false, {}, {}, 2},
      {"bit 19 of S+0x330: bit 5 set goes on", with(0x330, 0x80000), {0x20}, 1, {}, stores, 1, 2, false, {}, {}, 2},
      {"bit 19 of +4, both tests, S+0x3E4 0", obj(4, 0x80000, [&] {
         both_tests();
         // With S+0x3E4 of 0 no draw is made, and S+0x90 takes the object.
         wr32(kS1 + 0x3E4, 0);
       }),
       {}, 1, {}, plus({{0x90, obj_word}}), 0,
       2, false, {}, {}, 2},
      {"bit 19 of +4, both tests, S+0x3E4 1: a draw with 0x30", obj(4, 0x80000, [&] {
         both_tests();
         wr32(kS1 + 0x3E4, 1);
       }),
       {0x30}, 1, {}, plus({{0x90, obj_word}}), 1, 2, false, {}, {}, 2},
      {"bit 19 of +4, both tests, S+0x3E4 1: a draw without", obj(4, 0x80000, [&] {
         both_tests();
         wr32(kS1 + 0x3E4, 1);
       }),
       {0x10}, 1, {}, plus({{0x14C, 1}, {0x90, obj_word}}), 1, 2, false, {}, {}, 2},
      {"bit 19 of +4, the test failing: a draw without 0x30", obj(4, 0x80000), {0x20}, 1, {},
       plus({{0x14C, 1}, {0x90, obj_word}}), 1, 2, false, {}, {}, 2},
      {"bit 19 of +4, the test failing: a draw with 0x30", obj(4, 0x80000), {0x30}, 1, {},
       plus({{0x90, obj_word}}), 1, 2, false, {}, {}, 2},
      {"S+0x8C naming 0x2021: the timer 12", with(0x8C, kNamed, [] { wr16(kNamed + 4, 0x2021); }), {}, 1, {},
       plus({{0x74, 12}}), 0, 2, false, {}, {}, 2},
      {"S+0x8C naming 0x2829", with(0x8C, kNamed, [] { wr16(kNamed + 4, 0x2829); }), {}, 1, {}, plus({{0x74, 12}}),
       0, 2, false, {}, {}, 2},
      {"S+0x8C naming 0x2020", with(0x8C, kNamed, [] { wr16(kNamed + 4, 0x2020); }), {}, 1, {}, stores, 0, 2, false,
       {}, {}, 2},
      {"a count byte: S+0x90", [] { ram(kObj)[0x2C] = 3; }, {}, 1, {}, plus({{0x90, obj_word}}), 0, 2, false, {},
       {}, 2},
  };
  // The frame size goes along because the run starts after the routine's opening code.
  u16_scenario::run(kAfterPick, cases, place, kFrame);
}

TEST_F(Decision, ChargesFollowThePlacedLayout) {
  // 10 to the timer test, 2 for its store, 5 for the command, 2 + 7 for the return.
  const harness::Outcome o = harness::checked_run(kDecision, u16_scenario::setup({}, [](EeContext&) {
                                                    place();
                                                    // Must follow place(), which clears the timer; a
                                                    // positive value takes the shortest path that stores
                                                    // a command.
                                                    wr32(kS1 + 0x74, 3);
                                                  }));
  // 26 in total: the path ends at the timer, so no draw, claim or slot adds to it.
  EXPECT_EQ(o.cycles, 10u + 2u + 5u + 2u + 7u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
}

TEST_F(Decision, TheEntrySweepEndsFromEveryEntry) {
  const std::vector<u32> mine = harness::entries_in<I>({{kDecision, 0x387518}});
  EXPECT_EQ(mine.size() - 1, 14u);
  const harness::Setup s = u16_scenario::setup({0}, [](EeContext&) { place(); });
  // An entry in the middle skips the code that loads these registers, so they get values that
  // agree with slot 2: its index, its address in the table, its object and S.
  EXPECT_TRUE(u16_sweep::entries(mine, s, kFrame, {{s1, 2}, {s2, kSlot}, {s3, kObj}, {v1, kS1}}));
}

}  // namespace
