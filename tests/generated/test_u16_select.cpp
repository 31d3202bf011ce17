// The selection routines of unit 0x384000 (with the harness probes) and
// their shared candidate test, run as scenarios with scripted draws
// (u16_scenario.h). Unit 0x368000 is the stand-in of u16_entry_answers.h:
// an entry's byte +2 bit 0 is 0x369008's answer, its byte +3 bit 0
// 0x3693E0's. The descriptor-record lists, the object array and the objects
// are fixtures; 0x385250 and 0x387518 run real.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "generated/units/u_00380000_records.h"
#include "tests/generated/u16_claim_pass.h"
#include "tests/generated/u16_entry_answers.h"
#include "tests/generated/u16_entry_lists.h"
#include "tests/generated/u16_scenario.h"
#include "tests/generated/u16_support.h"
#include "tests/generated/u16_sweep.h"
#include "tests/generated/unit_test.h"

namespace {

using namespace unit_test;
using namespace side_records;
using u16_claim_pass::kS1, u16_claim_pass::kS2;
using u16_entry_answers::kCondition, u16_entry_answers::kOffer;
using u16_scenario::Call, u16_scenario::Case, u16_scenario::with;
using u16_support::kSp;
using I = kit::UnitInfo<0x384000>;

// Each scenario enters the code at kListA; kTrigger is the call that ends a successful pick,
// recorded with the chosen entry's code as its first argument.
constexpr u32 kListA = 0x387600, kTrigger = 0x381278;
constexpr u32 kR = side_block(0), kP = side_block(1), kArray = 0x200000;
constexpr u32 kDesc = 0x300000, kObj = 0x310000;

// Descriptor i of the fixture: code 0x0100 + i, both answers 1, id i + 1,
// the range 1..5; its object kObj + 0x40 i, all clear.
constexpr u32 desc(u32 i) { return kDesc + 0x10 * i; }
constexpr u32 obj(u32 i) { return kObj + 0x40 * i; }

// The two answer bytes count by bit 0 alone, so a condition of 2 answers 0. With the defaults an
// entry passes both answers and accepts a bias of 1 to 5, ends included; a case names just the
// fields it changes.
struct Desc {
  u16 code;
  u8 condition = 1, offer = 1;
  u16 id;
  u8 low = 1, high = 5;
};

// Builds descriptor i and hooks its object into the array by id, not by i: id 1 goes to kArray +
// 4, id 0xEE3 to kArray + 0x3B8C. A second put with another id leaves the earlier array slot as it
// was.
void put(u32 i, const Desc& d, u32 object) {
  // The pattern must go in before the fields, since it covers all 0x10 bytes. The bytes no field
  // sets then hold the pattern.
  u16_support::fill_pattern(desc(i), 0x10, i + 7);
  wr16(desc(i) + 0, d.code);
  ram(desc(i))[2] = d.condition;
  ram(desc(i))[3] = d.offer;
  wr16(desc(i) + 6, d.id);
  ram(desc(i))[0xB] = d.low;
  ram(desc(i))[0xC] = d.high;
  wr32(kArray + 4 * d.id, object);
}

// `n` descriptors in list A (S+0x130, S+0x134), the counter S+0x12C of 1.
void place_a(u32 n) {
  for (u32 i = 0; i < n; ++i) {
    // Codes run with the index, so the trigger's first argument tells which entry was picked:
    // 0x102 means the third.
    put(i, {.code = static_cast<u16>(0x100 + i), .id = static_cast<u16>(i + 1)}, obj(i));
    // The pointers follow the count word directly. The fifth one lands at S+0x144, the word that
    // an abandoned pass sets to 1, so lists of five or more overlap it.
    wr32(kS1 + 0x134 + 4 * i, desc(i));
    for (const u32 off : {0x04u, 0x08u, 0x24u}) wr32(obj(i) + off, 0);
    // A zero count byte keeps the counter S+0x12C out of the pass: such a pick takes two draws and
    // not three.
    ram(obj(i))[0x2C] = 0;
  }
  wr32(kS1 + 0x130, n);
}

// The baseline that the cases change: one entry that passes every test, with the limits set so
// that draws of 0 lead to a pick. It rewrites whole side blocks, so a case's own changes have to
// come after it.
void place() {
  u16_support::fill_pattern(kS1, kSideStateBytes, 1);
  u16_support::fill_pattern(kS2, kSideStateBytes, 2);
  u16_entry_lists::point_records(kS1, kR, kP, kArray);
  wr32(gp_word(kMixSeed), 0);
  // S+0x12C must be above 0 or the routine returns at once. S+0x2A8 is the highest count byte
  // accepted, and S+0x3DC of 0 keeps ids 0x181 and 0x197 closed.
  const std::pair<u32, i32> words[] = {{0x12C, 1}, {0x2A8, 10}, {0x3DC, 0}, {0x68, -1}, {0xFC, 0}};
  for (const auto& [off, v] : words) wr32(kS1 + off, static_cast<u32>(v));
  // A step-4 draw at or above S+0x378 writes the command instead of picking; S+0x376 is the
  // highest counter value that goes on. The cast of 0xABCD is needed because braces refuse to
  // narrow it to i16.
  for (const auto& [off, v] : std::vector<std::pair<u32, i16>>{
           {0x378, 0x1000}, {0x376, 10}, {0x08, static_cast<i16>(0xABCD)}, {0x34C, 10}, {0x34E, 1}, {0x350, 2},
           {0x352, 3}, {0x354, 4}})
    wr16(kS1 + off, static_cast<u16>(v));
  // A bias of 3 lies inside the default range 1..5. The next two lines give q the value 5, which
  // the id rules mostly accept, and keep R+0x40 under the 0x2000 that abandons.
  wr16(kR + 0xC4, 3);
  wr16(kR + 0x28, 5);
  wr16(kR + 0x40, 0);
  wr16(gp_word(game_records::globals::flag_7434.gp), 0);
  place_a(1);
}

struct Select : u16_support::Fixture<0x384000, 0x380000, 0x40C000, 0x388000, 0x368000> {
  // This override hides the base's SetUp, so the base has to be called by name; the claim pass
  // state is then reset for each test.
  void SetUp() override {
    u16_support::Fixture<0x384000, 0x380000, 0x40C000, 0x388000, 0x368000>::SetUp();
    u16_claim_pass::reset();
  }
};

// The calls of a kept entry i: the condition with R and the offer with it.
std::vector<Call> tested(u32 i) { return {{kCondition, kR}, {kOffer, desc(i)}}; }
// Joins expected calls in the order they should happen. The left side is taken by value, so lists
// such as walked3 can be extended without being changed.
std::vector<Call> operator+(std::vector<Call> a, const std::vector<Call>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// The words expected after a pass that gives up: counter and count cleared, S+0x144 set to 1. The
// early return for a counter of 0 or less expects no such changes.
const std::vector<std::pair<u32, i32>> kAbandonA = {{0x12C, 0}, {0x144, 1}, {0x130, 0}};

// One entry in list A with the id gate's inputs.
TEST_F(Select, TheCandidateTestOpensByTheIdRules) {
  struct K {
    const char* what;
    u16 id;
    i16 q;
    u16 flag;  // gp-0x7434
    u32 w3dc;
    std::vector<u32> draws;  // the gate's, then the step-4 draw and the pick's
    bool open;
  };
  // The drawn rules look at a few bits only. For 0x1245 with q 0, 0x8F & 0x70 is 0 and opens,
  // while 0x10 closes. 0x1262 with q 4 works the other way round: 0x40 opens and 0x8F closes.
  const K ks[] = {
      {"0xEE3 with the flag clear", 0xEE3, 4, 0, 0, {}, true},
      {"0xEE3 with the flag and q 4", 0xEE3, 4, 1, 0, {}, false},
      {"0xEE3 with the flag and q 5", 0xEE3, 5, 1, 0, {}, true},
      {"0x181 without S+0x3DC", 0x181, 5, 0, 0, {}, false},
      {"0x181 with S+0x3DC", 0x181, 5, 0, 1, {}, true},
      {"0x197 without S+0x3DC", 0x197, 5, 0, 0, {}, false},
      {"0x197 with S+0x3DC", 0x197, 5, 0, 1, {}, true},
      {"0x1245 with q 5", 0x1245, 5, 0, 0, {}, true},
      {"0x1245 with q 0: bits 4-6 clear", 0x1245, 0, 0, 0, {0x8F}, true},
      {"0x1245 with q 0: bit 4", 0x1245, 0, 0, 0, {0x10}, false},
      {"0x1253 with q 13: bits 4-6 clear", 0x1253, 13, 0, 0, {0x7F8F}, true},
      {"0x1253 with q 13: bit 6", 0x1253, 13, 0, 0, {0x40}, false},
      {"0x1246 with q 0", 0x1246, 0, 0, 0, {}, false},
      {"0x1246 with q 13", 0x1246, 13, 0, 0, {}, false},
      {"0x1255 with q 5", 0x1255, 5, 0, 0, {}, true},
      {"0x1255 with q 13", 0x1255, 13, 0, 0, {}, false},
      {"0x3BC with q 1", 0x3BC, 1, 0, 0, {}, true},
      {"0x3BC with q 0: clear", 0x3BC, 0, 0, 0, {0}, true},
      {"0x3BC with q 0: bit 5", 0x3BC, 0, 0, 0, {0x20}, false},
      {"0x4CA never", 0x4CA, 5, 0, 1, {}, false},
      {"0x1262 with q 5", 0x1262, 5, 0, 0, {}, true},
      {"0x1262 with q 4: a bit of 0x70", 0x1262, 4, 0, 0, {0x40}, true},
      {"0x1262 with q 4: none", 0x1262, 4, 0, 0, {0x8F}, false},
      {"any other id", 0x123, 0, 1, 0, {}, true},
      {"0x8000 is no other rule's", 0x8000, 0, 0, 0, {}, true},
      {"0x1254 between the rules", 0x1254, 0, 0, 0, {}, true},
  };
  std::vector<Case> cases;
  for (const K& k : ks) {
    std::vector<u32> draws = k.draws;
    // Taken before the two later draws are appended, so it counts the gate's own draws. The case
    // with 0x8F for 0x1245 uses 1 + 2 = 3 draws; the one with 0x10 stops after 1.
    const u32 gate = static_cast<u32>(draws.size());
    draws.push_back(0);  // the step-4 draw, below S+0x378
    draws.push_back(0);  // the pick
    Case c{k.what,
           [k] {
             // Replaces the baseline descriptor but keeps its range and answers, so the id alone
             // decides whether the entry passes.
             put(0, {.code = 0x100, .id = k.id}, obj(0));
             wr16(kR + 0x28, static_cast<u16>(k.q));
             wr16(gp_word(game_records::globals::flag_7434.gp), k.flag);
             wr32(kS1 + 0x3DC, k.w3dc);
           },
           draws,
           k.open ? 1 : 0,
           k.open ? tested(0) + std::vector<Call>{{kTrigger, 0x100}} : std::vector<Call>{{kCondition, kR}},
           k.open ? std::vector<std::pair<u32, i32>>{} : kAbandonA,
           gate + (k.open ? 2u : 0u)};
    cases.push_back(c);
  }
  u16_scenario::run(kListA, cases, place);
}

TEST_F(Select, TheCandidateTestsRangeAndAnswers) {
  const auto one = [](Desc d, i16 bias) {
    return [d, bias] {
      put(0, d, obj(0));
      wr16(kR + 0xC4, static_cast<u16>(bias));
    };
  };
  const std::vector<Call> kept = tested(0) + std::vector<Call>{{kTrigger, 0x100}};
  // The range is tested first: a bias outside it leads to no calls at all. Both ends belong to it,
  // so bias 3 passes 3..7 and 1..3 but fails 4..7 and 1..2. A condition of 0 stops before the
  // offer is asked.
  u16_scenario::run(kListA,
                    {
                        {"the bias at the low byte", one({.code = 0x100, .id = 1, .low = 3, .high = 7}, 3), {0}, 1,
                         kept, {}, 2},
                        {"the bias at the high byte", one({.code = 0x100, .id = 1, .low = 1, .high = 3}, 3), {0}, 1,
                         kept, {}, 2},
                        {"below the low byte", one({.code = 0x100, .id = 1, .low = 4, .high = 7}, 3), {0}, 0, {},
                         kAbandonA, 0},
                        {"above the high byte", one({.code = 0x100, .id = 1, .low = 1, .high = 2}, 3), {0}, 0, {},
                         kAbandonA, 0},
                        {"a negative bias against a low byte of 0", one({.code = 0x100, .id = 1, .low = 0}, -1), {0},
                         0, {}, kAbandonA, 0},
                        {"bytes of 0x80 and more are unsigned", one({.code = 0x100, .id = 1, .low = 0x80, .high = 0xFF}, 3),
                         {0}, 0, {}, kAbandonA, 0},
                        {"the condition answering 0", one({.code = 0x100, .condition = 2, .id = 1}, 3), {0}, 0,
                         {{kCondition, kR}}, kAbandonA, 0},
                        {"the offer answering 0", one({.code = 0x100, .offer = 0, .id = 1}, 3), {0}, 0, tested(0),
                         kAbandonA, 0},
                    },
                    place);
}

TEST_F(Select, ListAKeepsFourAndPicksByTheDraw) {
  // The extra step runs after place_a, which resets the count and the objects' count bytes; in the
  // other order a count of -3 or a count byte of 10 would be lost.
  const auto n = [](u32 count, std::function<void()> more = [] {}) {
    return [count, more] {
      place_a(count);
      more();
    };
  };
  std::vector<Call> walked3 = tested(0) + tested(1) + tested(2);
  // All five entries are tested although four are kept; a full list does not end the walk.
  std::vector<Call> walked5 = walked3 + tested(3) + tested(4);
  const auto trig = [](u32 i) { return std::vector<Call>{{kTrigger, 0x100 + i}}; };
  // The picks fit index = (x & 0x7FFF) * kept >> 15. With three kept, 0x5555 gives 65535 >> 15 = 1
  // and 0x5556 gives 65538 >> 15 = 2; with four, 0x7FFF gives 3.
  u16_scenario::run(
      kListA,
      {
          {"S+0x12C of 0 returns 0 at once", with(0x12C, 0), {}, 0, {}, {}, 0},
          {"S+0x12C negative", with(0x12C, static_cast<u32>(-1)), {}, 0, {}, {}, 0},
          {"a count of 0 abandons", n(0), {}, 0, {}, kAbandonA, 0},
          {"a negative count abandons", n(0, with(0x130, static_cast<u32>(-3))), {}, 0, {}, kAbandonA, 0},
          {"three kept: x 0x5555 picks the second", n(3), {0, 0x5555}, 1, walked3 + trig(1), {}, 2},
          {"three kept: x 0x5556 picks the third", n(3), {0, 0x5556}, 1, walked3 + trig(2), {}, 2},
          {"three kept: bits above 14 do not count", n(3), {0, 0x7FFF8000}, 1, walked3 + trig(0), {}, 2},
          {"five pass, four kept: the largest draw picks the fourth", n(5), {0, 0x7FFF}, 1, walked5 + trig(3), {}, 2},
          {"R+0x40 of 0x1FFF goes on", n(1, [] { wr16(kR + 0x40, 0x1FFF); }), {0}, 1, tested(0) + trig(0), {}, 2},
          {"R+0x40 of 0x2000 abandons", n(1, [] { wr16(kR + 0x40, 0x2000); }), {0}, 0, tested(0), kAbandonA, 0},
          {"a draw at S+0x378 writes the command", n(1, [] { wr16(kS1 + 0x378, 0x800); }), {0x800}, 1, tested(0), {},
           1, 0, false, {}, {{0x06, 0xA000}}},
          {"a draw below S+0x378 picks", n(1, [] { wr16(kS1 + 0x378, 0x800); }), {0x7FF, 0}, 1, tested(0) + trig(0),
           {}, 2},
          // A count byte: S+0x12C counts, then 0x385250 draws (k 2) and stores.
          {"a count byte within the limits", n(1, [] { ram(obj(0))[0x2C] = 10; }), {0, 0, 2}, 1, tested(0) + trig(0),
           {{0x12C, 2}, {0x64, -1}, {0x94, 10 + 3}, {0x6C, -1}, {0x5C, 0x28}, {0x50, 0}, {0x4C, 0}}, 3},
          {"a count byte above S+0x2A8 abandons", n(1, [] { ram(obj(0))[0x2C] = 11; }), {0, 0}, 0, tested(0),
           kAbandonA, 2},
          {"the counter above S+0x376 abandons", n(1, [] {
             ram(obj(0))[0x2C] = 1;
             // The counter starts at 1 and a nonzero count byte raises it to 2, which is above
             // this limit of 1. The pass is abandoned after both draws and before the trigger.
             wr16(kS1 + 0x376, 1);
           }),
           {0, 0}, 0, tested(0), kAbandonA, 2},
          {"the counter at S+0x376 goes on", n(1, [] {
             ram(obj(0))[0x2C] = 1;
             // The raised counter of 2 equals the limit, which is still allowed, so the trigger
             // follows and S+0x12C stays at 2.
             wr16(kS1 + 0x376, 2);
           }),
           {0, 0, 0}, 1, tested(0) + trig(0),
           {{0x12C, 2}, {0x64, -1}, {0x94, 10 + 1}, {0x6C, -1}, {0x5C, 0x28}, {0x50, 0}, {0x4C, 0}}, 3},
      },
      place);
}

// More passing entries than the room: the saved registers and the caller's
// frame stay whole, the trigger gets the object the pick read.
TEST_F(Select, AFullListKeepsTheSavedRegisters) {
  const harness::Outcome o = harness::checked_run(kListA, u16_scenario::setup({0, 0x7FFF}, [](EeContext&) {
                                                    place();
                                                    // Nine entries pass for four places. The fourth is
                                                    // the last one kept, and 0x7FFF picks it, hence code
                                                    // 0x103 and obj(3) below.
                                                    place_a(9);
                                                  }));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  // Every register the routine and its callees may write or the set-up sets; s0-s7 and fp keep their marks.
  EXPECT_TRUE(harness::registers_kept(o.ctx, {1, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, t8, t9, gp, sp, ra}));
  for (const auto& k : o.calls)
    if (k.target == kTrigger) {
      EXPECT_EQ(k.a[0], 0x103u);
      EXPECT_EQ(k.a[1], obj(3));
    }
}

TEST_F(Select, ChargesFollowThePlacedLayout) {
  // 13 to the counter's test and 10 for the return.
  const harness::Outcome o = harness::checked_run(kListA, u16_scenario::setup({}, [](EeContext&) {
                                                    place();
                                                    wr32(kS1 + 0x12C, 0);
                                                  }));
  EXPECT_EQ(o.cycles, 13u + 10u);
}

TEST_F(Select, TheEntrySweepEndsFromEveryEntry) {
  const std::vector<u32> mine = harness::entries_in<I>({{kListA, 0x3879A0}});
  // The list holds one element more than the entries it stands for, so one is taken off.
  EXPECT_EQ(mine.size() - 1, 10u);
  const harness::Setup s = u16_scenario::setup({0}, [](EeContext&) { place(); });
  // A run that starts inside the routine misses the code that loads its saved registers, so they
  // are given here: the first descriptor, its object and two addresses just above kSp.
  EXPECT_TRUE(u16_sweep::entries(mine, s, 0x90,
                                 {{s0, 0}, {s2, desc(0)}, {s3, obj(0)}, {s4, kSp + 4}, {s5, obj(0)}, {s6, kSp + 16}}));
}

}  // namespace
