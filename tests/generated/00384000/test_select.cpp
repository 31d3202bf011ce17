// The selection routines of unit 0x384000 (with the harness probes) and
// their shared candidate test, run as scenarios with scripted draws
// (00384000/scenario.h). Unit 0x368000 is the stand-in of 00384000/entry_answers.h:
// an entry's byte +2 bit 0 is 0x369008's answer, its byte +3 bit 0
// 0x3693E0's. The descriptor-record lists, the object array and the objects
// are fixtures; 0x385250 and 0x387518 run real.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "generated/units/00380000/u_00380000_records.h"
#include "tests/generated/common/claim_pass.h"
#include "tests/generated/00384000/entry_answers.h"
#include "tests/generated/common/entry_lists.h"
#include "tests/generated/00384000/scenario.h"
#include "tests/generated/common/unit_00380000.h"
#include "tests/generated/00384000/sweep.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace side_records;
using u16_claim_pass::kS1, u16_claim_pass::kS2;
using u16_entry_answers::kCondition, u16_entry_answers::kOffer;
using u16_scenario::Call, u16_scenario::Case, u16_scenario::with;
using u16_support::kSp;
using I = kit::UnitInfo<0x384000>;

// The three addresses the scenarios start at, and the routine a successful pick ends in: it gets
// the descriptor's code in a0 and the picked object in a1. A run that draws a command, resets or
// gives up has no call to it.
constexpr u32 kListA = 0x387600, kListB = 0x3879A0, kListC = 0x387DA8, kTrigger = 0x381278;
// kArray is the object table, indexed by a descriptor's id and not by its place in a list; put()
// fills the slots. The largest id used here, 0x8000, lands at 0x200000 + 4 * 0x8000 = 0x220000,
// still below kDesc.
constexpr u32 kR = side_block(0), kP = side_block(1), kArray = 0x200000;
constexpr u32 kDesc = 0x300000, kObj = 0x310000;

// Descriptor i of the fixture: code 0x0100 + i, both answers 1, id i + 1,
// the range 1..5; its object kObj + 0x40 i, all clear.
constexpr u32 desc(u32 i) { return kDesc + 0x10 * i; }
// Fifty descriptors, the longest list used, end at 0x300320 and fifty objects at 0x310C80, so
// neither table reaches the other.
constexpr u32 obj(u32 i) { return kObj + 0x40 * i; }

// The descriptor fields the candidate test depends on. The defaults pass with the fixture's bias
// of 3, so a case names just the field it wants to fail. Code and id have no default other than 0
// and are set wherever a Desc is built.
struct Desc {
  u16 code;
  u8 condition = 1, offer = 1;
  u16 id;
  u8 low = 1, high = 5;
};

// The pattern goes in first so that bytes no field covers hold something other than a tidy zero;
// the field writes must follow it. The last store links the id to its object, so a descriptor put
// again with a new id also gets a table slot for that id.
void put(u32 i, const Desc& d, u32 object) {
  u16_support::fill_pattern(desc(i), 0x10, i + 7);
  wr16(desc(i) + 0, d.code);
  ram(desc(i))[2] = d.condition;
  ram(desc(i))[3] = d.offer;
  wr16(desc(i) + 6, d.id);
  ram(desc(i))[0xB] = d.low;
  ram(desc(i))[0xC] = d.high;
  wr32(kArray + 4 * d.id, object);
}

// `n` descriptors in the list whose count is the word S+`count` (the list
// follows it).
void place_list(u32 count, u32 n) {
  // Descriptor i is rebuilt whole on each call, so lists A, B and C share descriptors and objects:
  // changing desc(0) or obj(0) changes the first entry of all three. Ids start at 1, so slot 0 of
  // the object table stays unused.
  for (u32 i = 0; i < n; ++i) {
    put(i, {.code = static_cast<u16>(0x100 + i), .id = static_cast<u16>(i + 1)}, obj(i));
    // The pointers run on from S+count+4 without a bound, over whatever state lies behind the
    // list. Fifty entries of list B end at S+0x21C, just short of S+0x220, but five entries of
    // list A already cover S+0x144.
    wr32(kS1 + count + 4 + 4 * i, desc(i));
    // These words and the byte +0x2C switch on the optional paths: bit 19 of +4, bit 21 of +8, a
    // non-zero count byte. Cleared here, they make the plain pick the default, and a case sets its
    // own after this loop.
    for (const u32 off : {0x04u, 0x08u, 0x24u}) wr32(obj(i) + off, 0);
    ram(obj(i))[0x2C] = 0;
  }
  wr32(kS1 + count, n);
}
void place_a(u32 n) { place_list(0x130, n); }

void place() {
  // Both side-state blocks are patterned before anything else is written, since the fill covers
  // every word set below. A change to a word no case lists then shows against a known background.
  u16_support::fill_pattern(kS1, kSideStateBytes, 1);
  u16_support::fill_pattern(kS2, kSideStateBytes, 2);
  u16_entry_lists::point_records(kS1, kR, kP, kArray);
  wr32(gp_word(kMixSeed), 0);
  // The counters and limits that let a default run through: S+0x12C and S+0x14C are 1, S+0x220 is
  // 0, the count byte limit S+0x2A8 is 10, and S+0x258 (0) is below S+0x25C (1), which keeps that
  // pair open.
  const std::pair<u32, i32> words[] = {{0x12C, 1}, {0x2A8, 10}, {0x3DC, 0}, {0x68, -1}, {0xFC, 0}, {0x14C, 1},
                                       {0x220, 0}, {0x258, 0}, {0x25C, 1}, {0x3E0, 0}, {0x20, 2}, {0x84, 0}};
  for (const auto& [off, v] : words) wr32(kS1 + off, static_cast<u32>(v));
  // The draw limits S+0x378, S+0x37C, S+0x380 and S+0x38E are 0x1000, so a scripted draw of 0 is
  // below each. S+0x08 is 0xABCD because the command at S+0x06 keeps its top four bits: 0xABCD
  // gives 0xA000, and 0x7BCD gives 0x7000.
  for (const auto& [off, v] : std::vector<std::pair<u32, i16>>{
           {0x378, 0x1000}, {0x376, 10}, {0x37A, 10}, {0x37C, 0x1000}, {0x37E, 10}, {0x380, 0x1000}, {0x38E, 0x1000}, {0x08, static_cast<i16>(0xABCD)}, {0x34C, 10}, {0x34E, 1}, {0x350, 2},
           {0x352, 3}, {0x354, 4}})
    wr16(kS1 + off, static_cast<u16>(v));
  // The bias 3 lies inside the default range 1..5. R+0x28 is the q of the id rules, and R+0x40
  // must stay below 0x2000 for a pick to go on.
  wr16(kR + 0xC4, 3);
  wr16(kR + 0x28, 5);
  wr16(kR + 0x40, 0);
  wr16(gp_word(game_records::globals::flag_7434.gp), 0);
  // The lists come last because they write over the pattern. With one entry each they touch none
  // of the counters and limits set above.
  place_a(1);
  place_list(0x150, 1);
  place_list(0x224, 1);
}

struct Select : u16_support::Fixture<0x384000, 0x380000, 0x40C000, 0x388000, 0x368000> {
  // The base set-up runs first, then the claim-pass state is cleared, so that each test starts
  // without what an earlier one left there.
  void SetUp() override {
    u16_support::Fixture<0x384000, 0x380000, 0x40C000, 0x388000, 0x368000>::SetUp();
    u16_claim_pass::reset();
  }
};

// The calls of a kept entry i: the condition with R and the offer with it.
std::vector<Call> tested(u32 i) { return {{kCondition, kR}, {kOffer, desc(i)}}; }
// Joins expected calls in the order they must occur. The left side is taken by value, so shared
// lists such as walked3 can be extended in many cases without changing.
template <class T>
std::vector<T> operator+(std::vector<T> a, const std::vector<T>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// The trigger of descriptor i, and the condition and offer of the first n.
std::vector<Call> trig(u32 i) { return {{kTrigger, 0x100 + i}}; }
// The walk goes on testing after the local list is full, so the expected calls cover all n passing
// entries even when fewer are kept: five entries in list A give ten calls although four are kept.
std::vector<Call> walked(u32 n) {
  std::vector<Call> w;
  for (u32 i = 0; i < n; ++i) w = w + tested(i);
  return w;
}
// A case's set-up: n descriptors in the list of S+`count`, then `more`.
std::function<void()> listed(u32 count, u32 n, std::function<void()> more = [] {}) {
  // `more` runs after place_list, which clears the objects and rewrites the count; in the other
  // order its changes would be lost. Both arguments are captured by value because the case runs
  // after this function has returned.
  return [=] {
    place_list(count, n);
    more();
  };
}
// The first descriptor's object with a count byte of 5, then `more`.
std::function<void()> counted(std::function<void()> more = [] {}) {
  // Used as the `more` of a listed() case, since place_list clears this byte. The value 5 is
  // within the fixture's S+0x2A8 of 10, so the case passes unless the inner `more` lowers a limit.
  return [more] {
    ram(obj(0))[0x2C] = 5;
    more();
  };
}
// Words of S, as offset and value, that differ after a failed selection. List A clears its counter
// and count and sets S+0x144 to 1; lists B and C clear just their count and counter.
const std::vector<std::pair<u32, i32>> kAbandonA = {{0x12C, 0}, {0x144, 1}, {0x130, 0}};
const std::vector<std::pair<u32, i32>> kGiveUpB = {{0x150, 0}, {0x14C, 0}};
const std::vector<std::pair<u32, i32>> kGiveUpC = {{0x224, 0}, {0x220, 0}};

// The candidate test is one macro in three routines, each with its own
// branch sites: its tables run over lists A, B and C (the base fixture's
// three lists each hold descriptor 0), a failing entry ending in that
// list's abandon or give-up.
struct ListOf {
  const char* what;
  u32 start;
  // Points at the shared expectation, so a table that runs over all lists can name its failing
  // result without knowing which list it is on.
  const std::vector<std::pair<u32, i32>>* failed;
};
const ListOf kLists[] = {{"list A", kListA, &kAbandonA}, {"list B", kListB, &kGiveUpB}, {"list C", kListC, &kGiveUpC}};

// One entry in each list with the id gate's inputs.
TEST_F(Select, TheCandidateTestOpensByTheIdRules) {
  // One row of the id gate: `id` selects the rule, `q` goes to R+0x28, and `draws` holds just the
  // draws the gate itself consumes. An empty `draws` thus also states that the rule decides
  // without drawing.
  struct K {
    const char* what;
    u16 id;
    i16 q;
    u16 flag;  // gp-0x7434
    u32 w3dc;
    std::vector<u32> draws;  // the gate's, then the step-4 draw and the pick's
    bool open;
  };
  // The rows pin both sides of each boundary. For 0x1245 the draw is masked with 0x70: 0x8F leaves
  // 0 and opens, 0x10 leaves a bit and closes. For 0x1262 the sense is reversed, so 0x40 opens and
  // 0x8F closes. Ids lying between the special ones must open without a draw.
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
      {"0x200 between 0x197 and 0xEE3", 0x200, 0, 0, 0, {}, true},
      {"0x1000 between 0xEE3 and 0x1253", 0x1000, 0, 0, 0, {}, true},
  };
  for (const ListOf& l : kLists) {
    SCOPED_TRACE(l.what);
    std::vector<Case> cases;
    for (const K& k : ks) {
      std::vector<u32> draws = k.draws;
      // Taken before the two pushes, because a closed gate must consume exactly its own draws. For
      // 0x1245 with draw 0x10 that is one draw, and the two zeros behind it stay unread.
      const u32 gate = static_cast<u32>(draws.size());
      // List B draws for the pick before it draws against its limit, the reverse of lists A and C.
      // With both values 0, one script serves all three lists.
      draws.push_back(0);  // the step-4 draw, below S+0x378
      draws.push_back(0);  // the pick
      // A closed gate still shows the condition call but no offer call, which fixes the gate's
      // place between the two. An open one adds the offer, the trigger and two more draws, and
      // leaves the listed words of S unchanged.
      Case c{k.what,
             [k] {
               put(0, {.code = 0x100, .id = k.id}, obj(0));
               wr16(kR + 0x28, static_cast<u16>(k.q));
               wr16(gp_word(game_records::globals::flag_7434.gp), k.flag);
               wr32(kS1 + 0x3DC, k.w3dc);
             },
             draws,
             k.open ? 1 : 0,
             k.open ? tested(0) + std::vector<Call>{{kTrigger, 0x100}} : std::vector<Call>{{kCondition, kR}},
             k.open ? std::vector<std::pair<u32, i32>>{} : *l.failed,
             gate + (k.open ? 2u : 0u)};
      cases.push_back(c);
    }
    u16_scenario::run(l.start, cases, place);
  }
}

TEST_F(Select, TheCandidateTestsRangeAndAnswers) {
  // Rewrites descriptor 0 and the bias R+0xC4 on top of the placed fixture. The object stays
  // obj(0), so an accepted entry ends the same way in every row.
  const auto one = [](Desc d, i16 bias) {
    return [d, bias] {
      put(0, d, obj(0));
      wr16(kR + 0xC4, static_cast<u16>(bias));
    };
  };
  const std::vector<Call> kept = tested(0) + std::vector<Call>{{kTrigger, 0x100}};
  for (const ListOf& l : kLists) {
    SCOPED_TRACE(l.what);
    const auto& failed = *l.failed;
    // The rows also fix the order of the tests. A range failure expects no call at all, so the
    // range comes before the condition; a refused condition expects no offer. Both ends of the
    // range are inclusive: bias 3 passes 3..7 and 1..3 and fails 4..7 and 1..2. Condition byte 2
    // is non-zero but has bit 0 clear, so it answers 0.
    u16_scenario::run(l.start,
                      {
                          {"the bias at the low byte", one({.code = 0x100, .id = 1, .low = 3, .high = 7}, 3), {0}, 1,
                           kept, {}, 2},
                          {"the bias at the high byte", one({.code = 0x100, .id = 1, .low = 1, .high = 3}, 3), {0}, 1,
                           kept, {}, 2},
                          {"below the low byte", one({.code = 0x100, .id = 1, .low = 4, .high = 7}, 3), {0}, 0, {},
                           failed, 0},
                          {"above the high byte", one({.code = 0x100, .id = 1, .low = 1, .high = 2}, 3), {0}, 0, {},
                           failed, 0},
                          {"a negative bias against a low byte of 0", one({.code = 0x100, .id = 1, .low = 0}, -1), {0},
                           0, {}, failed, 0},
                          {"bytes of 0x80 and more are unsigned", one({.code = 0x100, .id = 1, .low = 0x80, .high = 0xFF}, 3),
                           {0}, 0, {}, failed, 0},
                          {"the condition answering 0", one({.code = 0x100, .condition = 2, .id = 1}, 3), {0}, 0,
                           {{kCondition, kR}}, failed, 0},
                          {"the offer answering 0", one({.code = 0x100, .offer = 0, .id = 1}, 3), {0}, 0, tested(0),
                           failed, 0},
                      },
                      place);
  }
}

// A condition byte and a code with the top bit reach 0x369008 (a2) and the
// trigger (a0) zero-extended, in each list.
TEST_F(Select, TopBitBytesAndCodesReachTheCalleesZeroExtended) {
  for (const ListOf& l : kLists) {
    SCOPED_TRACE(l.what);
    // SetUp clears this state once per test, while this loop makes three runs.
    u16_claim_pass::reset();
    const harness::Outcome o = harness::checked_run(l.start, u16_scenario::setup({0, 0}, [](EeContext&) {
      place();
      // 0x81 has bit 0 set, so the condition still answers 1. 0x8100 has bit 15 set but bit 14
      // clear, so list B keeps the entry without S+0x3E0.
      put(0, {.code = 0x8100, .condition = 0x81, .id = 1}, obj(0));
    }));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    const std::vector<Call> want = {{kCondition, kR}, {kOffer, desc(0)}, {kTrigger, 0x8100}};
    EXPECT_EQ(u16_scenario::calls_of(o), want);
    // A Call holds the target and one value, so the condition's a2 and the trigger's a1 are read
    // from the recorded calls. Sign extension would show here as set bits above the byte or
    // halfword.
    for (const auto& k : o.calls) {
      if (k.target == kCondition) {
        EXPECT_EQ(k.a[2], 0x81u);
      }
      if (k.target == kTrigger) {
        EXPECT_EQ(k.a[0], 0x8100u);
        EXPECT_EQ(k.a[1], obj(0));
      }
    }
  }
}

TEST_F(Select, ListAKeepsFourAndPicksByTheDraw) {
  const auto n = [](u32 k, std::function<void()> more = [] {}) { return listed(0x130, k, more); };
  const std::vector<Call> walked3 = walked(3), walked5 = walked(5);
  // The draws come in the order limit S+0x378, pick, then 0x385250. The pick matches (x & 0x7FFF)
  // * kept / 0x8000: with three kept, 0x5555 * 3 = 0xFFFF gives index 1, and 0x5556 * 3 = 0x10002
  // gives index 2. A draw at or above the limit writes the command and returns 1 without a
  // trigger.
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
          {"R+0x40 of -1 goes on", n(1, [] { wr16(kR + 0x40, 0xFFFF); }), {0}, 1, tested(0) + trig(0), {}, 2},
          {"S+0x378 negative: no draw is below it", n(1, [] { wr16(kS1 + 0x378, 0xFFFF); }), {0}, 1, tested(0), {},
           1, 0, false, {}, {{0x06, 0xA000}}},
          {"the command from an S+0x08 below 0x8000", n(1, [] {
             // The draw of 0x800 equals this limit, and only a draw below it leads to a pick, so
             // the run takes the command path.
             wr16(kS1 + 0x378, 0x800);
             wr16(kS1 + 0x08, 0x7BCD);
           }),
           {0x800}, 1, tested(0), {}, 1, 0, false, {}, {{0x06, 0x7000}}},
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
             // S+0x12C starts at 1 and the raised value 2 is what meets the limit: 1 abandons
             // here, while 2 in the next case goes on and stores 2. Two draws are used because
             // this test follows the pick.
             ram(obj(0))[0x2C] = 1;
             wr16(kS1 + 0x376, 1);
           }),
           {0, 0}, 0, tested(0), kAbandonA, 2},
          {"the counter at S+0x376 goes on", n(1, [] {
             ram(obj(0))[0x2C] = 1;
             wr16(kS1 + 0x376, 2);
           }),
           {0, 0, 0}, 1, tested(0) + trig(0),
           {{0x12C, 2}, {0x64, -1}, {0x94, 10 + 1}, {0x6C, -1}, {0x5C, 0x28}, {0x50, 0}, {0x4C, 0}}, 3},
          {"a negative S+0x376 is below the counter: abandons", n(1, [] {
             ram(obj(0))[0x2C] = 1;
             wr16(kS1 + 0x376, 0xFFFF);
           }),
           {0, 0}, 0, tested(0), kAbandonA, 2},
          {"a count byte of 0x80 is above S+0x2A8 of 10: abandons", n(1, [] { ram(obj(0))[0x2C] = 0x80; }), {0, 0}, 0,
           tested(0), kAbandonA, 2},
          {"a negative S+0x2A8 is below every count byte: abandons", n(1, [] {
             // A count byte of 1 passes the usual limit of 10, so the refusal can come from the
             // limit of -1 alone, compared as a signed word.
             ram(obj(0))[0x2C] = 1;
             wr32(kS1 + 0x2A8, static_cast<u32>(-1));
           }),
           {0, 0}, 0, tested(0), kAbandonA, 2},
      },
      place);
}

// More passing entries than the room: the saved registers and the caller's
// frame stay whole, the trigger gets the object the pick read.
TEST_F(Select, AFullListKeepsTheSavedRegisters) {
  const harness::Outcome o = harness::checked_run(kListA, u16_scenario::setup({0, 0x7FFF}, [](EeContext&) {
                                                    place();
                                                    // Nine pointers reach S+0x154, over list B's counter
                                                    // and count, which this run of list A does not need.
                                                    // The local list keeps four, so five passing entries
                                                    // must be dropped without touching the frame behind
                                                    // it.
                                                    place_a(9);
                                                  }));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  // Every register the routine and its callees may write or the set-up sets; s0-s7 and fp keep their marks.
  EXPECT_TRUE(harness::registers_kept(o.ctx, {1, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, t8, t9, gp, sp, ra}));
  for (const auto& k : o.calls)
    if (k.target == kTrigger) {
      // The draw 0x7FFF over four kept entries gives 0x7FFF * 4 / 0x8000 = 3, the last one kept.
      // The code and the object must both belong to descriptor 3.
      EXPECT_EQ(k.a[0], 0x103u);
      EXPECT_EQ(k.a[1], obj(3));
    }
}

// 0x385250 on an object with a count byte: its draw k = 0 and its stores.
const std::vector<std::pair<u32, i32>> kUpdated = {{0x64, -1}, {0x94, 10 + 1}, {0x6C, -1},
                                                   {0x5C, 0x28}, {0x50, 0},     {0x4C, 0}};

TEST_F(Select, ListBKeepsFortyEightAndResets) {
  const auto n = [](u32 k, std::function<void()> more = [] {}) { return listed(0x150, k, more); };
  const std::vector<Call> walked50 = walked(50);
  // A refusing predicate: mode 1 and S+0x84 0 after draws of 0x1000 and 1.
  const auto refusing = [] {
    // With S+0x38E at 0 no draw is below it, unlike the fixture's 0x1000, which a draw of 0
    // passes. The run then reads two predicate draws after the pick, three in all.
    wr16(kS1 + 0x38E, 0);
    wr32(kS1 + 0x20, 1);
  };
  // The reset clears the same two words as giving up but is another outcome: it returns 1 and
  // writes the command to S+0x06, where giving up returns 0.
  const std::vector<std::pair<u32, i32>> reset = kGiveUpB;
  // The pick is drawn first here; step 6's draw follows and is skipped by bit 19 of the object's
  // +4. A count byte adds the predicate's draw and 0x385250's, four in all. A failed limit stops
  // after one draw, so the limits come before the predicate. S+0x37A is compared with S+0x14C as
  // it stands: with the counter at 1, a limit of 1 goes on, whereas list A needs 2.
  u16_scenario::run(
      kListB,
      {
          {"S+0x14C of 0 returns 0 at once", with(0x14C, 0), {}, 0, {}, {}, 0},
          {"a count of 0 gives up", n(0), {}, 0, {}, kGiveUpB, 0},
          {"one kept: the pick, the draw of step 6 and the trigger", n(1), {0}, 1, tested(0) + trig(0), {}, 2},
          {"bit 14 of the code without S+0x3E0 is not kept", n(1, [] { wr16(desc(0), 0x4100); }), {0}, 0, tested(0),
           kGiveUpB, 0},
          {"bit 14 of the code with S+0x3E0", n(1, [] {
             // 0x4100 has bit 14 set. Without S+0x3E0 the condition and offer are still called and
             // only the keeping is refused, so the previous case shows both calls and then gives
             // up.
             wr16(desc(0), 0x4100);
             wr32(kS1 + 0x3E0, 1);
           }),
           {0}, 1, tested(0) + std::vector<Call>{{kTrigger, 0x4100}}, {}, 2},
          {"fifty pass, forty-eight kept: the largest draw picks the last kept", n(50), {0x7FFF, 0}, 1,
           walked50 + trig(47), {}, 2},
          {"R+0x40 of 0x2000 gives up", n(1, [] { wr16(kR + 0x40, 0x2000); }), {0}, 0, tested(0), kGiveUpB, 0},
          {"R+0x40 of -1 goes on", n(1, [] { wr16(kR + 0x40, 0xFFFF); }), {0}, 1, tested(0) + trig(0), {}, 2},
          {"bit 21 of the object's +8 counts S+0x14C", n(1, [] { wr32(obj(0) + 8, 0x200000); }), {0}, 1,
           tested(0) + trig(0), {{0x14C, 2}}, 2},
          {"bit 19 of the object's +4: no draw", n(1, [] { wr32(obj(0) + 4, 0x80000); }), {0}, 1, tested(0) + trig(0),
           {}, 1},
          {"step 6: a draw from S+0x37C on clears the list and still triggers", n(1, [] { wr16(kS1 + 0x37C, 0x800); }),
           {0, 0x800}, 1, tested(0) + trig(0), kGiveUpB, 2},
          {"step 6: a draw below S+0x37C", n(1, [] { wr16(kS1 + 0x37C, 0x800); }), {0, 0x7FF}, 1, tested(0) + trig(0),
           {}, 2},
          {"step 6: S+0x37C negative: no draw is below it", n(1, [] { wr16(kS1 + 0x37C, 0xFFFF); }), {0, 0}, 1,
           tested(0) + trig(0), kGiveUpB, 2},
          // A count byte: the predicate's draw (allowed), step 6's and 0x385250's.
          {"a count byte within the limits", n(1, counted([] {})), {0}, 1, tested(0) + trig(0), kUpdated, 4},
          {"a count byte above S+0x2A8 resets", n(1, counted([] { wr32(kS1 + 0x2A8, 4); })), {0}, 1, tested(0), reset,
           1, 0, false, {}, {{0x06, 0xA000}}},
          {"the reset's command from an S+0x08 below 0x8000", n(1, counted([] {
             wr32(kS1 + 0x2A8, 4);
             wr16(kS1 + 0x08, 0x7BCD);
           })),
           {0}, 1, tested(0), reset, 1, 0, false, {}, {{0x06, 0x7000}}},
          {"S+0x37A below the counter resets", n(1, counted([] { wr16(kS1 + 0x37A, 0); })), {0}, 1, tested(0), reset,
           1, 0, false, {}, {{0x06, 0xA000}}},
          {"S+0x37A at the counter goes on", n(1, counted([] { wr16(kS1 + 0x37A, 1); })), {0}, 1, tested(0) + trig(0),
           kUpdated, 4},
          {"the pair S+0x258, S+0x25C closed resets", n(1, counted([] { wr32(kS1 + 0x258, 1); })), {0}, 1, tested(0),
           reset, 1, 0, false, {}, {{0x06, 0xA000}}},
          {"a refusing predicate resets", n(1, counted(refusing)), {0, 0x1000, 1}, 1, tested(0), reset, 3, 0, false, {},
           {{0x06, 0xA000}}},
          {"a count byte of 0x80 is above S+0x2A8 of 10: resets", n(1, [] { ram(obj(0))[0x2C] = 0x80; }), {0}, 1,
           tested(0), reset, 1, 0, false, {}, {{0x06, 0xA000}}},
          {"a negative S+0x2A8 is below the count byte: resets", n(1, counted([] { wr32(kS1 + 0x2A8, static_cast<u32>(-1)); })),
           {0}, 1, tested(0), reset, 1, 0, false, {}, {{0x06, 0xA000}}},
          {"a negative S+0x37A is below the counter: resets", n(1, counted([] { wr16(kS1 + 0x37A, 0xFFFF); })), {0}, 1,
           tested(0), reset, 1, 0, false, {}, {{0x06, 0xA000}}},
          {"a negative S+0x258 is below S+0x25C: goes on", n(1, counted([] { wr32(kS1 + 0x258, static_cast<u32>(-1)); })),
           {0}, 1, tested(0) + trig(0), kUpdated, 4},
      },
      place);
}

TEST_F(Select, ListCKeepsTwelveAndGivesUpInTheNextUnit) {
  const auto n = [](u32 k, std::function<void()> more = [] {}) { return listed(0x224, k, more); };
  const std::vector<Call> walked13 = walked(13);
  // A zero S+0x220 goes on here, where a zero counter ends lists A and B at once. The limit
  // S+0x380 is drawn first, then the pick, the predicate and 0x385250. S+0x37E must be above the
  // counter: with S+0x220 at 0, 0 gives up and 1 goes on. The thirteenth pointer lands on S+0x258,
  // so that case leaves the count byte at 0 and never depends on the open pair.
  u16_scenario::run(
      kListC,
      {
          {"a negative S+0x220 returns 0 at once", with(0x220, static_cast<u32>(-1)), {}, 0, {}, {}, 0},
          {"a count of 0 gives up through 0x3880F0", n(0), {}, 0, {}, kGiveUpC, 0},
          {"none kept gives up through 0x3880F0", n(1, [] { ram(desc(0))[3] = 0; }), {0}, 0, tested(0), kGiveUpC, 0},
          {"R+0x40 of 0x2000: the likely slot and 0x3880F4", n(1, [] { wr16(kR + 0x40, 0x2000); }), {0}, 0, tested(0),
           kGiveUpC, 0},
          {"R+0x40 of 0x1FFF goes on", n(1, [] { wr16(kR + 0x40, 0x1FFF); }), {0}, 1, tested(0) + trig(0), {}, 2},
          {"R+0x40 of -1 goes on", n(1, [] { wr16(kR + 0x40, 0xFFFF); }), {0}, 1, tested(0) + trig(0), {}, 2},
          {"S+0x380 negative: no draw is below it", n(1, [] { wr16(kS1 + 0x380, 0xFFFF); }), {0}, 1, tested(0), {},
           1, 0, false, {}, {{0x06, 0xA000}}},
          {"thirteen pass, twelve kept", n(13), {0, 0x7FFF}, 1, walked13 + trig(11), {}, 2},
          {"a draw from S+0x380 on writes the command", n(1, [] { wr16(kS1 + 0x380, 0x800); }), {0x800}, 1, tested(0),
           {}, 1, 0, false, {}, {{0x06, 0xA000}}},
          {"a count byte within the limits", n(1, counted([] {})), {0}, 1, tested(0) + trig(0), kUpdated, 4},
          {"S+0x37E at S+0x220 gives up", n(1, counted([] { wr16(kS1 + 0x37E, 0); })), {0}, 0, tested(0), kGiveUpC, 2},
          {"S+0x37E above S+0x220 goes on", n(1, counted([] { wr16(kS1 + 0x37E, 1); })), {0}, 1, tested(0) + trig(0),
           kUpdated, 4},
          {"the pair closed gives up", n(1, counted([] { wr32(kS1 + 0x25C, 0); })), {0}, 0, tested(0), kGiveUpC, 2},
          {"a count byte above S+0x2A8 gives up", n(1, counted([] { wr32(kS1 + 0x2A8, 4); })), {0}, 0, tested(0),
           kGiveUpC, 2},
          {"a refusing predicate gives up", n(1, counted([] {
             // Same refusal as list B's, but the limit draw and the pick come first, so the draws
             // 0x1000 and 1 sit third and fourth in the script.
             wr16(kS1 + 0x38E, 0);
             wr32(kS1 + 0x20, 1);
           })),
           {0, 0, 0x1000, 1}, 0, tested(0), kGiveUpC, 4},
      },
      place);
}

// The end of list C entered in unit 0x388000 with the frame 0x387DA8 made
// and one entry kept runs as the straight run from there: at 0x388004, and
// at entry 1 (0x388000) with the branch slot's store of 0 to S+0x224 first.
TEST_F(Select, ListCsEndRunsTheSameEnteredInTheNextUnit) {
  const auto kept = [](EeContext& c) {
    place();
    // The fill starts at 8 to leave the first words of the local list alone. Every saved slot
    // holds 0x1000, so the return address is right whichever slot it is loaded from.
    for (u32 off = 8; off < 0xC0; off += 8) wr64(kSp + off, 0x1000);  // the saved registers, ra 0x1000
    wr64(kSp, desc(0));                                                 // the local list
    // s4 is the end of the local list: one kept pointer of four bytes puts it at kSp + 4. v1 must
    // hold S, which the straight run would have loaded before reaching this point.
    c.gpr[s4].lo = kSp + 4;
    c.gpr[v1].lo = kS1;
  };
  const harness::Outcome straight = harness::checked_run(kListC, u16_scenario::setup({0}, [](EeContext&) { place(); }));
  for (const u32 at : {0x388004u, 0x388000u}) {
    SCOPED_TRACE(testing::Message() << std::hex << at);
    const harness::Outcome o = harness::checked_run(at, u16_scenario::setup({0}, kept, 0xC0));
    EXPECT_EQ(o.ctx.gpr[v0].lo, straight.ctx.gpr[v0].lo);
    std::vector<Call> tail = u16_scenario::calls_of(straight);
    // The entered runs start after the walk, so the condition and offer calls of the one entry are
    // taken off and the trigger remains to be compared.
    tail.erase(tail.begin(), tail.begin() + 2);  // the walk's two calls
    EXPECT_EQ(u16_scenario::calls_of(o), tail);
    std::vector<u8> want = straight.memory[0];
    // Only the entry at 0x388000 executes the store in the branch slot. The straight run passes
    // without it and leaves the count at 1, so the expected image is changed for this entry alone.
    if (at == 0x388000) std::memset(&want[0x224], 0, 4);
    EXPECT_EQ(o.memory[0], want);
  }
}

TEST_F(Select, ChargesFollowThePlacedLayout) {
  // 13 to the counter's test and 10 for the return.
  const harness::Outcome o = harness::checked_run(kListA, u16_scenario::setup({}, [](EeContext&) {
                                                    place();
                                                    // A counter of 0 takes the shortest way through list
                                                    // A, with no call and no draw to add cycles: 13 + 10
                                                    // = 23.
                                                    wr32(kS1 + 0x12C, 0);
                                                  }));
  EXPECT_EQ(o.cycles, 13u + 10u);
}

TEST_F(Select, TheEntrySweepEndsFromEveryEntry) {
  const std::vector<u32> mine = harness::entries_in<I>({{kListA, 0x388000}});
  // entries_in gives one element more than there are entries, hence the - 1 here and below. The
  // sum is 27 entries from 0x387600 up to the end of the unit.
  EXPECT_EQ(mine.size() - 1, 10u + 11u + 6u);
  const harness::Setup s = u16_scenario::setup({0}, [](EeContext&) {
    place();
    // An entry behind the walk finds its local list already on the stack, so the first slot must
    // hold a valid descriptor pointer.
    wr32(kSp, desc(0));
  });
  // Register values for entries in the middle of a routine, which skip the code that would load
  // them: descriptor 0, its object, a local list with one entry ending at kSp + 4, and S in v1.
  // kSp + 16 is four list slots on.
  const std::vector<std::pair<u32, u32>> regs = {{s0, 0},        {s2, desc(0)},   {s3, obj(0)}, {s4, kSp + 4},
                                                 {s5, obj(0)},   {s6, kSp + 16}, {v1, kS1}};
  EXPECT_TRUE(u16_sweep::entries(mine, s, 0x150, regs));
  // The ten entries of unit 0x388000 that end list C, with its frame; the
  // unit's entries outside its written routines still miss at their own
  // addresses.
  using N = kit::UnitInfo<0x388000>;
  const std::vector<u32> end = harness::entries_in<N>({{0x388000, 0x388170}});
  EXPECT_EQ(end.size() - 1, 10u);
  harness::Setup t = s;
  const auto init = t.init;
  // The earlier init is copied out first, since this lambda replaces it and has to call it. It
  // must run before the rest: it places the fixture and the list slot at kSp, and the frame fill
  // from 8 on leaves that slot intact.
  t.init = [init, regs](EeContext& c) {
    init(c);
    for (const auto& [r, v] : regs) c.gpr[r].lo = v;
    for (u32 off = 8; off < 0xC0; off += 8) wr64(kSp + off, 0x1000);
  };
  // Bounds each run, so an entry that starts a loop in an odd state ends the sweep with a failure
  // and does not hang it.
  t.max_dispatches = 500;
  t.frame = 0xC0;
  {
    // The inner braces end the capture with the sweep, so standard error is back to normal for the
    // check that follows.
    testsupport::StderrCapture quiet;
    EXPECT_TRUE(harness::no_failures(harness::sweep_entries<N>(end, t)));
  }
  // Outside the routines written so far, every entry misses.
  const std::vector<u32> written = harness::entries_in<N>({{0x388000, 0x38A76C}, {0x38A780, 0x38C000}});
  // Counts the misses against the whole unit: all its entries less those in the two written
  // ranges. Writing another routine of the unit means widening the ranges above, or this total no
  // longer agrees.
  EXPECT_EQ(expect_misses_outside<N>(written), N::count - (written.size() - 1));
}

}  // namespace
