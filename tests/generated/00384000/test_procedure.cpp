// The decision procedure 0x3865A0 of unit 0x384000 (with the harness
// probes), run as scenarios with scripted draws. Unit 0x380000 is the
// stand-in of common/claim_pass.h (its slot pass answers a count by callback
// and, when a case asks, moves the state record pointer after every claim);
// the random routine answers a scripted list (u16_support); 0x38AEA0,
// 0x369008 and 0x3693E0 are recording stubs with scripted answers. The
// records, the weighted lists and their table row are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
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
using u16_claim_pass::kS1, u16_claim_pass::kS2, u16_support::kSp;
using I = kit::UnitInfo<0x384000>;
using E = u16_entry_lists::Entry;

// The harness enters kProcedure for whole runs and other addresses inside it for runs that start
// part of the way in. kRand is the routine whose answers the tests script.
constexpr u32 kProcedure = 0x3865A0, kRand = u16_random::kRand;
constexpr u32 kR = side_block(0), kP = side_block(1);
// kObject is R's own object and kPObject is P's. place_records links them by writing these
// addresses at +0xC0 of R and P, puts kObject in slot 0 of kArray, and hangs the entry list kList
// on kObject at +0xC.
constexpr u32 kObject = 0x300000, kPObject = 0x300100, kList = 0x302000, kArray = 0x320000;
// kWeighted is the base of a table of 16-byte rows whose word at +0xC holds a list address. Row 2,
// the one R+0x28 selects in the default records, therefore keeps its list address at 0x507620 +
// 0x20 + 0xC = 0x50764C. kW is where the tests build a list, and kPlace is the base of the
// addresses its records carry.
constexpr u32 kWeighted = 0x507620, kW = 0x330000, kPlace = 0x331000;
// Expected targets besides the claims. In these tables a run that ends in kOther or kRecord
// returns -1 rather than a count, so their rows expect -1. kRefresh is called before the first
// gates, and kSignal follows a counted claim in branch M.
constexpr u32 kOther = 0x38A690, kRecord = 0x3811E8, kSignal = 0x380528, kRefresh = 0x383E20;
// The stack frame size of the procedure. A run that starts past its first instructions has to be
// given this frame, because the code that makes it is skipped.
constexpr u32 kFrame = 0x50;

using u16_scenario::Call, u16_scenario::Case, u16_scenario::claim, u16_scenario::kAction, u16_scenario::with;

// The words and halfwords of both state records that keep every gate
// closed; a case changes what its path needs.
void neutral(u32 s) {
  // Several defaults are not 0 because 0 would open something. S+0x64 and S+0x68 at 0 trigger the
  // claims of branches L and F, and S+0x2A8 must stay above 9 or step 8 clears its threshold.
  // S+0x9C of -1 is not positive, so the preamble does not return early. S+0x94 holds 77 so that
  // both a store of -1 and a lowering by two, to 75, can be seen.
  const std::pair<u32, i32> words[] = {
      {0x144, 0}, {0xC0, 0},  {0x9C, -1}, {0x98, 0},  {0xE4, 0},   {0xEC, 0},   {0xC4, 0},  {0x20, 3},
      {0x33C, 0}, {0x2A8, 10}, {0x2A4, 0}, {0xC8, 0},  {0x68, -1},  {0x2B0, 0},  {0x2AC, 0}, {0x2BC, 0},
      {0x64, -1}, {0x60, 0},  {0x7C, 0},  {0x330, 0}, {0x34, 0},   {0x2CC, 0},  {0xBC, 0},  {0x3DC, 0},
      {0x94, 77}, {0x14C, 0}, {0x100, 0}};
  // The table is signed so that -1 can be written plainly; the cast stores it as 0xFFFFFFFF.
  for (const auto& [off, v] : words) wr32(s + off, static_cast<u32>(v));
  // The chance thresholds among these halfwords are compared with a masked draw, which is at least
  // 0, so a threshold of 0 is not met by any draw. A test opens one chance by raising its
  // halfword; 0x1000 is above the largest masked draw, 0xFFF, and so is met every time.
  for (const u32 off : {0x358u, 0x35Eu, 0x360u, 0x362u, 0x368u, 0x384u, 0x38Eu, 0x390u}) wr16(s + off, 0);
}

// Builds the complete starting state of a run. It has to run before a case's own settings, since
// it rewrites both state records, R, P and the table row, and would undo them.
void place_records() {
  // The pattern goes in first and neutral then overwrites the words the procedure's gates depend
  // on. Reversing the two would put pattern bytes back into the gates. Both records are prepared
  // because some cases move the state pointer from kS1 to kS2 after a claim, and the run then goes
  // on reading from kS2.
  u16_support::fill_pattern(kS1, kSideStateBytes, 1);
  u16_support::fill_pattern(kS2, kSideStateBytes, 2);
  neutral(kS1);
  neutral(kS2);
  u16_entry_lists::point_records(kS1, kR, kP, kArray);
  // With a seed of 0 the first seeded draw of a run equals its scripted value. Later ones add the
  // seed as it has advanced by then.
  wr32(gp_word(kMixSeed), 0);
  wr32(kR + 0xC0, kObject);
  wr32(kObject + 0xC, kList);
  // R's own object at index 0 ends the entry search's second pass.
  u16_entry_lists::place(kList, {}, E{}, {});
  wr32(kArray, kObject);
  wr16(kR + 0xC4, 3);
  // The row index into kWeighted. It is read as a signed halfword: one case stores 0xFFFF here and
  // expects the row just below the table's base.
  wr16(kR + 0x28, 2);
  wr16(kR + 0x40, 0);
  wr16(kR + 0x10C, 0);
  ram(kR)[0x135] = 0;
  wr32(kP + 0xC0, kPObject);
  // P's bias of 0 lies below the middle of its object's range, (10 + 20) / 2 = 15, and P+0x135 is
  // clear. Step 6 therefore leaves S+0x94 alone unless a case changes these.
  wr16(kP + 0xC4, 0);
  ram(kP)[0x135] = 0;
  ram(kP)[0x139] = 0;
  ram(kPObject)[0x19] = 10;
  ram(kPObject)[0x1A] = 20;
  // An empty row means no weighted list, so branch N is passed over until weighted() stores a list
  // address here. The store also removes a list left by an earlier case.
  wr32(kWeighted + 16 * 2 + 0xC, 0);
}

// A weighted list at kW: {threshold, id, address} records, then a negative
// threshold.
void weighted(std::vector<std::pair<i16, i16>> recs) {
  wr32(kWeighted + 16 * 2 + 0xC, kW);
  for (u32 i = 0; i < recs.size(); ++i) {
    wr16(kW + 8 * i, static_cast<u16>(recs[i].first));
    wr16(kW + 8 * i + 2, static_cast<u16>(recs[i].second));
    // The addresses are 0x10 apart, so the argument of the later kRecord call shows which record
    // was picked: record 1 carries 0x331010 and the call is expected to pass 0x331012.
    wr32(kW + 8 * i + 4, kPlace + 0x10 * i);
  }
  // The walk stops at a negative threshold, while a threshold of 0 is still a record. The marker
  // also gets the id 0x7777, which no entry list here contains, so taking it for a record could
  // not lead to a match.
  wr16(kW + 8 * static_cast<u32>(recs.size()), 0xFFFF);
  wr16(kW + 8 * static_cast<u32>(recs.size()) + 2, 0x7777);
}

// R's entry list holds one entry of `id` that the search accepts.
void accepted(u16 id) {
  E e;
  e.id = id;
  u16_entry_lists::place(kList, {{e}}, E{}, {});
  harness::script(0x369008, {.v0 = 1});
  harness::script(0x3693E0, {.v0 = 1});
}

struct Procedure : u16_support::Fixture<0x384000, 0x380000, 0x40C000, 0x388000, 0x368000> {
  // The base set-up runs first, then the claim pass is reset and the stubs are given their quiet
  // answers, so counts or a pointer move asked for by one test do not carry over to the next.
  void SetUp() override {
    u16_support::Fixture<0x384000, 0x380000, 0x40C000, 0x388000, 0x368000>::SetUp();
    u16_claim_pass::reset();
    u16_scenario::quiet_stubs();
  }
  // The frame stays 0 for a run from kProcedure, which makes its own. A run entered further inside
  // passes kFrame.
  static harness::Setup setup(std::vector<u32> draws, std::function<void(EeContext&)> init, u32 frame = 0) {
    return u16_scenario::setup(std::move(draws), std::move(init), frame);
  }
  // Runs a table of cases on the procedure, with place_records as the shared starting state that
  // each case then alters.
  static void run_cases(const std::vector<Case>& cases) { u16_scenario::run(kProcedure, cases, place_records); }
};

// In these tables each run that gets past the preamble makes this call before any claim, so it
// heads their expected call lists.
const Call kToAction{kAction, kP};

// ---- the preamble ---------------------------------------------------------------------------

TEST_F(Procedure, ThePreambleRefillsAndReturnsEarly) {
  // Builds the settings for the refill, which needs S+0xC0 above 0x19 as a signed word, S+0x98 of
  // 0 and a negative S+0x9C. The stored value is the bound less ((draw & 7) + 4), but at least 3.
  // With a bound of 20 and a draw of 0x7FFFFFF5 that is 20 - (5 + 4) = 11; with a bound of 5 and a
  // draw of 7 it would be -6, so 3 is stored.
  const auto refill = [](u32 c0, i32 bound, bool first) {
    return [=] {
      wr32(kS1 + 0xC0, c0);
      wr32(kS1 + 0x2A8, static_cast<u32>(bound));
      wr32(kS1 + 0x144, first ? 1 : 0);
    };
  };
  // A row gives the name, the settings, the scripted draws, the result, the calls in order, the
  // words of S that change and the number of draws. Some add the starting selector, whether the
  // state pointer moves after a claim, and counts for single claims. When more draws are asked for
  // than listed, the last one repeats: in branch Z's rows ending in 0x7000, the draw past the list
  // is 0x7000 again, not 0.
  run_cases({
      {"S+0x9C positive returns 0 at once", [] { wr32(kS1 + 0x9C, 1); }, {}, 0, {}, {}, 0},
      {"S+0x144 calls 0x383E20 first",
       [] {
         // S+0x9C is positive here as well, so the run ends right after the call and the row shows
         // that the call comes before that test.
         wr32(kS1 + 0x9C, 1);
         wr32(kS1 + 0x144, 1);
       },
       {}, 0, {{kRefresh, 0x383F00}}, {}, 0},
      {"the refill: S+0x2A8 less (v0 & 7) + 4, then 0", refill(0x1A, 20, false), {0x7FFFFFF5}, 0, {}, {{0x9C, 11}},
       1},
      {"a refill of 3 or less stores 3", refill(0x1A, 5, false), {7}, 0, {}, {{0x9C, 3}}, 1},
      {"a refill of exactly 4 stays", refill(0x1A, 12, false), {4}, 0, {}, {{0x9C, 4}}, 1},
      {"the refill after 0x383E20", refill(0x40, 20, true), {0}, 0, {{kRefresh, 0x383F00}}, {{0x9C, 16}}, 1},
      // The base path: step 6's draw, the action, branch F, H, K, L (a draw),
      // N, P (mode 3), Q (two draws) and Finish-C with 0x384370.
      {"S+0x98 set: no refill (step 5 draws once more)",
       [] {
         // S+0xC0 of 0x1A passes the refill's first gate, but S+0x98 stops it. The same S+0xC0
         // then makes step 5 take its chance draw, so this row counts 5 draws where its neighbours
         // count 4.
         wr32(kS1 + 0xC0, 0x1A);
         wr32(kS1 + 0x98, 1);
       },
       {0}, 0x100, {kToAction, claim(0x384370)}, {}, 5},
      {"S+0xC0 of 0x19: no refill", [] { wr32(kS1 + 0xC0, 0x19); }, {0}, 0x100,
       {kToAction, claim(0x384370)}, {}, 4},
      {"S+0x9C of 0 is not positive", [] { wr32(kS1 + 0x9C, 0); }, {0}, 0x100, {kToAction, claim(0x384370)}, {},
       4},
      {"a negative S+0xC0: no refill", [] { wr32(kS1 + 0xC0, 0xFFFFFFFFu); }, {0}, 0x100,
       {kToAction, claim(0x384370)}, {}, 4},
  });
}

// A positive selector claims with 0x384920 in branch K (mode 2, draw 0);
// once it is -1 the run goes on to branch P's claim with 0x384920 after
// three draws, or with P's draw of 0x10 on to Q's 0x384370.
TEST_F(Procedure, TheSelectorIsClearedByTheGates) {
  // Branch K claims in mode 2 but returns 0 in mode 3, the default mode, so these cases switch to
  // mode 2 to tell a kept selector from a cleared one.
  const auto mode2 = [](std::function<void()> more) { return with(0x20, 2, std::move(more)); };
  // S+0xC0 and S+0xC4 with the chance S+0x38E (S+0x9C 0: no refill).
  const auto chance = [&mode2](u32 c0, u32 c4, i16 c38e) {
    // There are two ways into the chance. S+0xC0 above 0x19 compares the draw with half of
    // S+0x38E, and S+0xC4 from 1 to 0x13 compares it with the whole. For 0x201 the half is 0x100,
    // so a draw of 0xFF keeps the selector and 0x100 clears it. A cleared selector adds the draws
    // of L, P and Q, which is why those rows count 6 draws instead of 3.
    return mode2([=] {
      wr32(kS1 + 0xC0, c0);
      // With S+0x9C at 0 the refill does not apply. At the default of -1, a c0 of 0x1A would
      // refill it and return before the chance is reached.
      wr32(kS1 + 0x9C, 0);
      wr32(kS1 + 0xC4, c4);
      wr16(kS1 + 0x38E, static_cast<u16>(c38e));
    });
  };
  run_cases({
      {"a positive selector reaches K's claim", mode2([] {}), {0}, 3, {kToAction, claim(0x384920)}, {}, 2, 1},
      {"K: a draw with a bit of 0xFFC returns 0", mode2([] {}), {0, 4}, 0, {kToAction}, {}, 2, 1},
      {"K: bits 0-1 alone claim", mode2([] {}), {0, 3}, 3, {kToAction, claim(0x384920)}, {}, 2, 1},
      {"K: bit 0 of S+0x330 returns 0", mode2([] { wr32(kS1 + 0x330, 1); }), {0}, 0, {kToAction}, {}, 2, 1},
      {"K: mode 3 returns 0 without a draw", [] {}, {0}, 0, {kToAction}, {}, 1, 1},
      {"S+0xE4 makes it -1", mode2([] { wr32(kS1 + 0xE4, 1); }), {0, 0, 0x10, 0}, 0x100,
       {kToAction, claim(0x384370)}, {}, 5, 1},
      {"S+0xEC makes it -1 and asks 0x3850B8 without a draw", mode2([] { wr32(kS1 + 0xEC, 1); }), {0, 0x10, 0},
       0x100, {kToAction, claim(0x384370)}, {}, 4, 1},
      {"S+0xC0 above 0x19: a draw not below half of S+0x38E", chance(0x1A, 0, 0x201), {0x100, 0, 0, 0x10, 0}, 0x100,
       {kToAction, claim(0x384370)}, {}, 6, 1},
      {"S+0xC0 above 0x19: a draw below half of S+0x38E keeps it", chance(0x1A, 0, 0x201), {0xFF, 0, 0}, 3,
       {kToAction, claim(0x384920)}, {}, 3, 1},
      {"a negative S+0x38E halves toward zero: always -1", chance(0x1A, 0, -1), {0, 0, 0, 0x10, 0}, 0x100,
       {kToAction, claim(0x384370)}, {}, 6, 1},
      {"half of -0x200 is -0x100: always -1", chance(0x1A, 0, -0x200), {0, 0, 0, 0x10, 0}, 0x100,
       {kToAction, claim(0x384370)}, {}, 6, 1},
      {"S+0xC4 of 1: a negative S+0x38E is never met", chance(0, 1, -0x100), {0, 0, 0, 0x10, 0}, 0x100,
       {kToAction, claim(0x384370)}, {}, 6, 1},
      {"S+0xC4 of 1: a draw not below S+0x38E", chance(0, 1, 0x100), {0x100, 0, 0, 0x10, 0}, 0x100,
       {kToAction, claim(0x384370)}, {}, 6, 1},
      {"S+0xC4 of 0x13: a draw below S+0x38E keeps it", chance(0, 0x13, 0x100), {0xFF, 0, 0}, 3,
       {kToAction, claim(0x384920)}, {}, 3, 1},
      {"S+0xC4 of 0x14: no draw", mode2([] { wr32(kS1 + 0xC4, 0x14); }), {0}, 3, {kToAction, claim(0x384920)},
       {}, 2, 1},
  });
}

// Step 6 (S+0x390 always met, P's flag set, mode 2): S+0x94 = -1 for P's
// bias from the middle of its object's range (10..20: 15) to its top.
TEST_F(Procedure, StepSixMarksTheUpperHalfOfTheRange) {
  // One row of the step 6 table. S+0x94 becomes -1 when the bias lies from lo + (hi - lo) / 2 up
  // to hi, both ends included, provided the other gates hold. For 10..13 the middle is 10 + 1 =
  // 11, so 11 marks and 10 does not. The bounds are unsigned bytes: 0x80..0xF0 has its middle at
  // 184, so 200 marks and 100 does not.
  struct K {
    const char* what;
    i16 bias;
    u8 lo, hi;
    i16 r40;
    i32 mode;
    u16 half;  // S+0x33C
    bool store;
    u8 p135 = 1;
    i16 s384 = 0;
    // A chance of 0x1000 is above any masked draw, so step 6 goes on to its range test on each
    // run. The last row replaces it with a negative value to close the step.
    i16 s390 = 0x1000;
  };
  const K ks[] = {
      {"the middle", 15, 10, 20, 0, 2, 0, true},
      {"the top", 20, 10, 20, 0, 2, 0, true},
      {"below the middle", 14, 10, 20, 0, 2, 0, false},
      {"above the top", 21, 10, 20, 0, 2, 0, false},
      {"an odd span rounds down", 11, 10, 13, 0, 2, 0, true},
      {"an odd span: the low end", 10, 10, 13, 0, 2, 0, false},
      {"R+0x40 of 0x4000", 15, 10, 20, 0x4000, 2, 0, true},
      {"R+0x40 of 0x4001", 15, 10, 20, 0x4001, 2, 0, false},
      {"mode 3", 15, 10, 20, 0, 3, 0, false},
      {"mode 1", 15, 10, 20, 0, 1, 0, false},
      {"S+0x33C of 0x4C02", 15, 10, 20, 0, 2, 0x4C02, false},
      {"S+0x33C of 0x4C02, the draw below S+0x384: its bit 1 leaves M", 15, 10, 20, 0, 2, 0x4C02, false, 1, 1},
      {"P+0x135 clear", 15, 10, 20, 0, 2, 0, false, 0},
      {"bytes with the top bit: the middle of 0x80..0xF0", 200, 0x80, 0xF0, 0, 2, 0, true},
      {"bytes with the top bit: below their middle", 100, 0x80, 0xF0, 0, 2, 0, false},
      {"a range upside down: the middle lies above the top", 5, 20, 10, 0, 2, 0, false},
      {"a negative bias", -5, 10, 20, 0, 2, 0, false},
      {"a negative R+0x40", 15, 10, 20, -1, 2, 0, true},
      {"a negative S+0x390 is never met", 15, 10, 20, 0, 2, 0, false, 1, 0, -0x100},
  };
  std::vector<Case> cases;
  for (const K& k : ks) {
    // Every path ends in P's claim with 0x384920 (mode 2) or Q's 0x384370.
    const bool p = k.mode <= 2;
    Case c{k.what,
           [k] {
             wr16(kS1 + 0x390, static_cast<u16>(k.s390));
             ram(kP)[0x135] = k.p135;
             wr16(kS1 + 0x384, static_cast<u16>(k.s384));
             wr16(kP + 0xC4, static_cast<u16>(k.bias));
             ram(kPObject)[0x19] = k.lo;
             ram(kPObject)[0x1A] = k.hi;
             wr16(kR + 0x40, static_cast<u16>(k.r40));
             wr32(kS1 + 0x20, static_cast<u32>(k.mode));
             wr32(kS1 + 0x33C, k.half);
           },
           {0},
           p ? 3 : 0x100,
           {kToAction, claim(p ? 0x384920 : 0x384370)},
           {},
           p ? 3u : 4u};
    // 77 stays in S+0x94 when the step does not mark, so rows without a store expect no changed
    // word.
    if (k.store) c.changed.push_back({0x94, -1});
    // The extra draw is counted for S+0x384 of 1 as well. There the draw of 0 is below the
    // threshold, but bit 1 of 0x4C02 then turns the run away from branch M, so both rows reach P
    // with one draw more than the others.
    if (k.half == 0x4C02) c.ndraws = 4;  // the dispatch's draw (0 is not below S+0x384)
    cases.push_back(c);
  }
  run_cases(cases);
}

TEST_F(Procedure, TheActionsAnswerLowersTheSelectorWordByTwo) {
  // An answer other than 0 from the action leads, in mode 2, to one extra draw, whose low 12 bits
  // are compared with S+0x368. If they are below 0x800 here, S+0x94 drops from 77 to 75. The draw
  // 0x7FFFF000 counts as 0 and so lowers it, while 0x800 itself does not.
  const auto set = [](i32 mode, u32 answer) {
    return [mode, answer] {
      wr32(kS1 + 0x20, static_cast<u32>(mode));
      wr16(kS1 + 0x368, 0x800);
      harness::script(kAction, {.v0 = answer});
    };
  };
  run_cases({
      {"a draw below S+0x368", set(2, 1), {0, 0x7FF, 0}, 3, {kToAction, claim(0x384920)}, {{0x94, 75}}, 4},
      {"a draw at S+0x368", set(2, 1), {0, 0x800, 0}, 3, {kToAction, claim(0x384920)}, {}, 4},
      {"only bits 0-11 count", set(2, 1), {0, 0x7FFFF000, 0}, 3, {kToAction, claim(0x384920)}, {{0x94, 75}}, 4},
      {"mode 3: no draw", set(3, 1), {0}, 0x100, {kToAction, claim(0x384370)}, {}, 4},
      {"a 0 answer: no draw", set(2, 0), {0}, 3, {kToAction, claim(0x384920)}, {}, 3},
      {"a negative S+0x368 is never met",
       [] {
         wr32(kS1 + 0x20, 2);
         // 0x8000 is -32768 as a signed halfword, so even a draw of 0 is not below it. The draw is
         // still taken, which is why the row counts 4 draws although nothing changes.
         wr16(kS1 + 0x368, 0x8000);
         harness::script(kAction, {.v0 = 1});
       },
       {0, 0, 0}, 3, {kToAction, claim(0x384920)}, {}, 4},
  });
}

// Step 8 clears S+0xEC and the threshold s0 (S+0x358), which makes branch
// L's draw ask 0x3850B8 (mode 1: its draw and a claim with 0x3845D8).
TEST_F(Procedure, StepEightClearsTheThreshold) {
  // A threshold of 0x1000 is above any masked draw, so while it is kept, L asks 0x3850B8 and the
  // run ends with the claim 0x3845D8. Once step 8 has cleared it, L's draw fails and P claims with
  // 0x384920 instead. The final claim therefore tells whether the threshold survived.
  const auto set = [](std::function<void()> more) {
    return [more] {
      wr32(kS1 + 0x20, 1);
      wr16(kS1 + 0x358, 0x1000);
      more();
    };
  };
  run_cases({
      {"the threshold kept: 0x3850B8 claims", set([] {}), {0}, 0x100, {kToAction, claim(0x3845D8)}, {}, 3},
      {"a bit of 0x605 in S+0x33C", set([] { wr32(kS1 + 0x33C, 0x400); }), {0}, 3, {kToAction, claim(0x384920)},
       {{0xEC, 0}}, 3},
      {"bit 0 of S+0x33C", set([] { wr32(kS1 + 0x33C, 1); }), {0}, 3, {kToAction, claim(0x384920)}, {}, 3},
      {"P+0x135", set([] { ram(kP)[0x135] = 1; }), {0}, 3, {kToAction, claim(0x384920)}, {}, 3},
      {"P+0x139", set([] { ram(kP)[0x139] = 1; }), {0}, 3, {kToAction, claim(0x384920)}, {}, 3},
      {"S+0x2A8 of 9", set([] { wr32(kS1 + 0x2A8, 9); }), {0}, 3, {kToAction, claim(0x384920)}, {}, 3},
      {"S+0xEC cleared asks no 0x3850B8",
       set(with(0xEC, 1, with(0x2A8, 9))),
       {0}, 3, {kToAction, claim(0x384920)}, {{0xEC, 0}}, 3},
      {"S+0xEC kept asks 0x3850B8 without L's draw", set([] { wr32(kS1 + 0xEC, 1); }), {0}, 0x100,
       {kToAction, claim(0x3845D8)}, {}, 2},
      // L's draw of 0 is not below a negative threshold: on to P's claim.
      {"a negative threshold is never met", set([] { wr16(kS1 + 0x358, 0x8000); }), {0}, 3,
       {kToAction, claim(0x384920)}, {}, 3},
      {"a threshold of -1 is never met", set([] { wr16(kS1 + 0x358, 0xFFFF); }), {0}, 3,
       {kToAction, claim(0x384920)}, {}, 3},
  });
}

// ---- branch E -----------------------------------------------------------------------------------

TEST_F(Procedure, BranchEClaimsByTheWeightedPick) {
  // Opens branch E, which needs S+0x2A4 set and S+0xC8 clear. Its first draw is tested against
  // S+0x38E. A draw below it ends the run with 0 unless the selector is negative, and otherwise
  // the pick follows.
  const auto e = [](std::function<void()> more) { return with(0x2A4, 1, std::move(more)); };
  const auto none = [] {};
  const auto mode = [](i32 m) { return [m] { wr32(kS1 + 0x20, static_cast<u32>(m)); }; };
  // draws: step 6, E's first (s1 stays -1: S+0x38E is 0), the pick's r.
  std::vector<Case> cases = {
      {"S+0x7C returns 0", e([] { wr32(kS1 + 0x7C, 1); }), {0}, 0, {kToAction}, {}, 1},
      {"S+0xC8 set: no branch E", e([] { wr32(kS1 + 0xC8, 1); }), {0}, 0x100, {kToAction, claim(0x384370)}, {},
       4},
      {"r = 0x333", e(none), {0, 0, 0x333}, 0x100, {kToAction, claim(0x3846D0)}, {}, 3},
      {"r = 0x334 asks 0x38A690", e(none), {0, 0, 0x334, 1}, -1, {kToAction, {kOther, 1}}, {}, 4},
      {"r = 0x3AE", e(none), {0, 0, 0x3AE, 2}, -1, {kToAction, {kOther, 0}}, {}, 4},
      {"r = 0x3AF", e(none), {0, 0, 0x3AF}, 0x100, {kToAction, claim(0x384648)}, {}, 3},
      {"r = 0x6E1", e(none), {0, 0, 0x6E1}, 0x100, {kToAction, claim(0x384648)}, {}, 3},
      {"r = 0x6E2", e(none), {0, 0, 0x6E2}, 3, {kToAction, claim(0x384920)}, {}, 3},
      {"r = 0x75C, bit 0 of S+0x330", e([] { wr32(kS1 + 0x330, 1); }), {0, 0, 0x75C}, 5,
       {kToAction, claim(0x3849A0)}, {}, 3},
      {"r = 0x75D", e(none), {0, 0, 0x75D}, 5, {kToAction, claim(0x3849A0)}, {}, 3},
      {"r = 0x828", e(none), {0, 0, 0x828}, 5, {kToAction, claim(0x3849A0)}, {}, 3},
      {"r = 0x829, mode 3", e(none), {0, 0, 0x829}, -1, {kToAction, {kRecord, 0x507482}}, {}, 3},
      {"r = 0x9C2, mode 2", e(mode(2)), {0, 0, 0x9C2}, -1, {kToAction, {kRecord, 0x507482}}, {}, 3},
      {"r = 0x829, mode 1", e(mode(1)), {0, 0, 0x829}, 0x100, {kToAction, claim(0x384688)}, {}, 3},
      {"r = 0x829, mode 4", e(mode(4)), {0, 0, 0x829}, 0x100, {kToAction, claim(0x384688)}, {}, 3},
      {"r = 0x9C3", e(mode(2)), {0, 0, 0x9C3}, 0x100, {kToAction, claim(0x384688)}, {}, 3},
      {"r = 0xFFF from bits 0-11", e(none), {0, 0, 0x7FFFFFFF}, 0x100, {kToAction, claim(0x384688)}, {}, 3},
      {"Finish-D: a count of 0", e(none), {0, 0, 0}, 0, {kToAction, claim(0x3846D0)}, {}, 3, 0, false,
       {{0x3846D0, 0}}},
      {"Finish-D: a negative count gives -1", e(none), {0, 0, 0}, -1, {kToAction, claim(0x3846D0)}, {}, 3, 0,
       false, {{0x3846D0, 0xFFFFFFF0}}},
      {"R+0x40 above 0x4000: bits 0-2 clear claim with 0x3849B8", e([] { wr16(kR + 0x40, 0x4001); }), {0, 0, 8},
       0x100, {kToAction, claim(0x3849B8)}, {}, 3},
      {"R+0x40 above 0x4000: no count, on to the pick", e([] { wr16(kR + 0x40, 0x4001); }), {0, 0, 0, 0x3AF},
       0x100, {kToAction, claim(0x3849B8), claim(0x384648)}, {}, 4, 0, false, {{0x3849B8, 0}}},
      {"R+0x40 above 0x4000: a bit of 7 set", e([] { wr16(kR + 0x40, 0x4001); }), {0, 0, 1, 0x3AF}, 0x100,
       {kToAction, claim(0x384648)}, {}, 4},
      {"a draw below S+0x38E: the selector 0 ends in Finish-D", e([] { wr16(kS1 + 0x38E, 0x1000); }), {0}, 0,
       {kToAction}, {}, 2},
      {"a draw below S+0x38E: a positive selector ends in Finish-D", e([] { wr16(kS1 + 0x38E, 0x1000); }), {0},
       0, {kToAction}, {}, 2, 7},
      {"a draw below S+0x38E: a negative selector picks", e([] { wr16(kS1 + 0x38E, 0x1000); }), {0}, 0x100,
       {kToAction, claim(0x3846D0)}, {}, 3, -5},
      {"a negative S+0x38E is never met: a positive selector picks", e([] { wr16(kS1 + 0x38E, 0xF000); }),
       {0, 0, 0x333}, 0x100, {kToAction, claim(0x3846D0)}, {}, 3, 7},
      {"a negative R+0x40 is not above 0x4000", e([] { wr16(kR + 0x40, 0xFFFF); }), {0, 0, 0x333}, 0x100,
       {kToAction, claim(0x3846D0)}, {}, 3},
  };
  run_cases(cases);
}

// S named by its kernel-segment address: branch E's draw below S+0x38E with
// a positive selector leaves through Finish-D with S's pointer still in v1,
// sign-extended as loaded.
TEST_F(Procedure, BranchELeavesSsPointerInV1) {
  // Names the same record as kS1 with the top address bit set. A word with that bit set is
  // sign-extended when loaded into a 64-bit register, so the upper half of v1 must read
  // 0xFFFFFFFF. The plain kS1 would leave it 0 and could not show this.
  constexpr u32 kKsegS = 0x80000000u | kS1;
  const harness::Outcome o = harness::checked_run(kProcedure, setup({0}, [](EeContext& c) {
    place_records();
    wr32(kS1 + 0x2A4, 1);
    // The draw of 0 is below 0x1000 and the selector of 7 is positive, so the run leaves before
    // any pick or claim could replace v1.
    wr16(kS1 + 0x38E, 0x1000);
    // The pointer is redirected after place_records so that the fixture's own set-up cannot
    // overwrite it.
    wr32(gp_word(kCurrentState), kKsegS);
    c.gpr[a0].lo = 7;
  }));
  EXPECT_EQ(static_cast<i32>(o.ctx.gpr[v0].lo), 0);
  EXPECT_EQ(o.ctx.gpr[v1].lo, 0xFFFFFFFF00000000u | kKsegS);
}

// ---- branch M ---------------------------------------------------------------------------------

// The dispatch reaches branch M only with bit 1 of S+0x33C clear, which a
// low halfword of 0x4C02 never has: M runs from its own return points, the
// frame made, with v0 the draw they return with.
TEST_F(Procedure, BranchMRunsFromItsEntries) {
  // From 0x3869E8, mode 3, a draw with a bit of 7 set claims with 0x384988 and signals if that
  // claim counted, and otherwise 0x384950 is used. From 0x386A38 it is the other way round with
  // four bits: 0x10 & 0xF is 0 and claims with 0x384988, while 8 claims with 0x384950. The closing
  // may then add a second claim, which brings the result from 0x100 to 0x200.
  const struct {
    const char* what;
    u32 entry;
    u32 v0;  // the draw at the entry
    i32 mode;
    std::function<void()> set;
    std::vector<u32> draws;  // the closing's
    i32 result;
    std::vector<Call> calls;
    // True where the closing goes on to its second claim, since S+0x94 is set to -1 in those rows.
    // It stays 77 where the closing returns early: in mode 4, with S+0x2CC set, or on a draw below
    // S+0x38E.
    bool marks;  // S+0x94 = -1
  } cases[] = {
      {"mode 3: bits 0-2 set claim with 0x384988 and signal", 0x3869E8, 1, 3, [] {}, {0}, 0x200,
       {claim(0x384988), {kSignal, 0xFA}, claim(0x384408)}, true},
      {"mode 3: bits 0-2 clear claim with 0x384950", 0x3869E8, 8, 3, [] {}, {0}, 0x200,
       {claim(0x384950), claim(0x384408)}, true},
      {"mode 3: no count, no signal", 0x3869E8, 1, 3, [] { u16_claim_pass::counts({{0x384988, 0}}); }, {0}, 0x100,
       {claim(0x384988), claim(0x384408)}, true},
      {"mode 2: bits 0-3 clear claim with 0x384988", 0x386A38, 0x10, 2, [] {}, {0}, 0x200,
       {claim(0x384988), claim(0x384408)}, true},
      {"mode 2: a bit of 0xF claims with 0x384950", 0x386A38, 0x8, 2, [] {}, {0}, 0x200,
       {claim(0x384950), claim(0x384408)}, true},
      {"the closing: mode 4 returns the count", 0x386A38, 0, 4, [] {}, {0}, 0x100, {claim(0x384988)}, false},
      {"the closing: S+0x2CC", 0x386A38, 0, 2, [] { wr32(kS1 + 0x2CC, 1); }, {0}, 0x100, {claim(0x384988)},
       false},
      {"the closing: a draw below S+0x38E", 0x386A38, 0, 2, [] { wr16(kS1 + 0x38E, 0x100); }, {0xFF}, 0x100,
       {claim(0x384988)}, false},
      {"the closing: P+0x135 claims with 0x384370", 0x386A38, 0, 2, [] { ram(kP)[0x135] = 1; }, {0}, 0x200,
       {claim(0x384988), claim(0x384370)}, true},
      {"the closing: a negative S+0x38E is never met", 0x386A38, 0, 2,
       [] {
         // 0xFF00 is -0x100 as a signed halfword, so the closing's draw of 0 is not below it and
         // the second claim is made. P+0x135 then selects 0x384370 for that claim.
         wr16(kS1 + 0x38E, 0xFF00);
         ram(kP)[0x135] = 1;
       },
       {0}, 0x200, {claim(0x384988), claim(0x384370)}, true},
      {"the closing: bit 5 of its draw", 0x386A38, 0, 2, [] {}, {0, 0x20}, 0x200,
       {claim(0x384988), claim(0x384370)}, true},
      {"the closing: S+0xBC", 0x386A38, 0, 2, [] { wr32(kS1 + 0xBC, 0x384000); }, {0}, 0x200,
       {claim(0x384988), claim(0x384370)}, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // One row scripts a count of 0 for 0x384988. Without a reset for each row, the rows after it
    // would also see that claim fail.
    u16_claim_pass::reset();
    const auto init = [&k](EeContext& c) {
      place_records();
      wr32(kS1 + 0x20, static_cast<u32>(k.mode));
      k.set();
      // Starting at a return point skips the code that loads these registers and saves the return
      // state, so the values it would leave are put in by hand: the draw in v0, the mode in t3,
      // and the doubleword at +0x40 of the frame. The mode goes both to S+0x20 and to t3, and the
      // two must agree.
      c.gpr[v0].lo = k.v0;
      c.gpr[t3].lo = static_cast<u32>(k.mode);
      c.gpr[t6].lo = 2;
      c.gpr[s0].lo = 0;
      wr64(kSp + 0x40, 0x1000);
    };
    const harness::Outcome o = harness::checked_run(k.entry, setup(k.draws, init, kFrame));
    EXPECT_EQ(static_cast<i32>(o.ctx.gpr[v0].lo), k.result);
    EXPECT_EQ(u16_scenario::calls_of(o), k.calls);
    // The call lists hold one argument per call, so the signal's second argument is checked here
    // separately.
    for (const auto& call : o.calls)
      if (call.target == kSignal) {
        EXPECT_EQ(call.a[1], 2u);
      }
    EXPECT_EQ(rd32(kS1 + 0x94), k.marks ? 0xFFFFFFFFu : 77u);
  }
}

// ---- branches F, H, J, D, K, L -------------------------------------------------------------------

TEST_F(Procedure, BranchesFHJAndDAskTheWrappers) {
  // S+0x368 of 0x800 sits in the middle of the 12-bit range, so 0x7FF passes the chance of
  // branches D and J and 0x800 fails it. S+0xE4 skips that chance: its rows reach the wrapper with
  // one draw fewer, 2 instead of 3.
  const auto set = [](std::function<void()> more) {
    return [more] {
      wr16(kS1 + 0x368, 0x800);
      more();
    };
  };
  // 0x385178 (mode 3): its draw 0x7FF gives 0x3FF, below 0x400: a claim
  // with 0x384988, then 0x384708 (bit 0 of S+0x33C clear).
  const std::vector<Call> wrapper = {kToAction, claim(0x384988), claim(0x384708)};
  run_cases({
      {"F: S+0x68 of 0 claims with 0x384B08 and clears it", [] { wr32(kS1 + 0x68, 0); }, {0}, 0x100,
       {kToAction, claim(0x384B08)}, {{0x68, -1}}, 1},
      {"F: no count leaves S+0x68", [] { wr32(kS1 + 0x68, 0); }, {0}, 0, {kToAction, claim(0x384B08)}, {}, 1, 0,
       false, {{0x384B08, 0}}},
      {"F: S+0x68 is cleared in the record after the claim",
       [] {
         // S+0x68 must be 0 in kS1 to open branch F. It is also set to 0 in kS2, where the pointer
         // stands after the claim, so the expected -1 shows up there as a changed word.
         wr32(kS1 + 0x68, 0);
         wr32(kS2 + 0x68, 0);
       },
       {0}, 0x100, {kToAction, claim(0x384B08)}, {{0x68, -1}}, 1, 0, true},
      {"F: S+0x2B0 and S+0xE4 ask 0x385178 at once",
       set(with(0x2B0, 1, with(0xE4, 1))),
       {0, 0x7FF}, 0x200, wrapper, {}, 2},
      {"F: S+0x2B0, a draw below S+0x368: branch D asks 0x385178", set([] { wr32(kS1 + 0x2B0, 1); }),
       {0, 0x7FF, 0x7FF}, 0x200, wrapper, {}, 3},
      {"D: a draw at S+0x368, a positive selector returns 0", set([] { wr32(kS1 + 0x2B0, 1); }), {0, 0x800}, 0,
       {kToAction}, {}, 2, 1},
      {"D: bit 0 of S+0x33C claims with 0x384038",
       set(with(0x2B0, 1, with(0x33C, 1))),
       {0, 0x800}, 0x100, {kToAction, claim(0x384038)}, {}, 2},
      {"D: else with 0x383F10", set([] { wr32(kS1 + 0x2B0, 1); }), {0, 0x800}, 0x100,
       {kToAction, claim(0x383F10)}, {}, 2},
      {"D: a negative S+0x368 is never met", with(0x2B0, 1, [] { wr16(kS1 + 0x368, 0x8000); }), {0, 0}, 0x100,
       {kToAction, claim(0x383F10)}, {}, 2},
      {"H: S+0x2AC goes to J; J: S+0xE4 asks 0x385178",
       set(with(0x2AC, 1, with(0xE4, 1))),
       {0, 0x7FF}, 0x200, wrapper, {}, 2},
      {"J: a draw below S+0x368", set([] { wr32(kS1 + 0x2BC, 1); }), {0, 0x7FF, 0x7FF}, 0x200, wrapper, {}, 3},
      {"J: a draw at S+0x368", set([] { wr32(kS1 + 0x2BC, 1); }), {0, 0x800}, 0x100,
       {kToAction, claim(0x383F10)}, {}, 2},
      {"H: S+0xC8 goes to K",
       set(with(0x2AC, 1, with(0xC8, 1))),
       {0}, 0x100, {kToAction, claim(0x384370)}, {}, 4},
      {"L: S+0x64 of 0 claims with 0x384338 and clears it", [] { wr32(kS1 + 0x64, 0); }, {0}, 0x100,
       {kToAction, claim(0x384338)}, {{0x64, -1}}, 1},
      {"L: S+0x64 cleared in the record after the claim",
       [] {
         // L tests S+0x64 in kS1 before the claim, and the store lands in kS2 after it. The value
         // 5 there makes the store of -1 visible.
         wr32(kS1 + 0x64, 0);
         wr32(kS2 + 0x64, 5);
       },
       {0}, 0x100, {kToAction, claim(0x384338)}, {{0x64, -1}}, 1, 0, true},
      {"L: 0x3850B8 answering 0 goes on to N",
       [] {
         // The threshold lets L ask 0x3850B8, but in mode 2 that answers 0 without a draw or a
         // claim. The run goes on to P, so its draws are those of step 6, L and P.
         wr16(kS1 + 0x358, 0x1000);
         wr32(kS1 + 0x20, 2);
       },
       {0}, 3, {kToAction, claim(0x384920)}, {}, 3},
  });
}

// ---- branch N, the weighted list --------------------------------------------------------------

TEST_F(Procedure, TheWeightedListDrawsForEveryRecord) {
  // Mode 2; draws: step 6, L, then the walk's.
  const auto set = [](std::vector<std::pair<i16, i16>> recs, std::function<void()> more) {
    // Opens branch N: mode 2, S+0x60 other than 0, a list in row 2 and an entry with id 0x123 that
    // the search accepts. The extra settings come last, so a row can take one of these conditions
    // away again.
    return [recs, more] {
      wr32(kS1 + 0x20, 2);
      wr32(kS1 + 0x60, static_cast<u32>(-1));
      weighted(recs);
      accepted(0x123);
      more();
    };
  };
  const auto none = [] {};
  const std::vector<Call> search = {kToAction, {0x369008, kR}, {0x3693E0, kList}};
  // The calls of a successful pick: the two checks of the search, then kRecord with the picked
  // record's address plus 2. Such a run also sets S+0x14C to 1 and S+0x60 to (last draw & 0xF) +
  // 0x1C; a last draw of 5 gives 0x21.
  const auto picked = [&](u32 i) {
    std::vector<Call> c = search;
    c.push_back({kRecord, kPlace + 0x10 * i + 2});
    return c;
  };
  // Where a gate fails: branch P's claim with 0x384920 after its draw.
  const std::vector<Call> to_p = {kToAction, claim(0x384920)};
  // A record is taken when its fresh draw is not above its threshold. With thresholds 0x100 and
  // 0x200 and walk draws 0x101 and 0x200, the first record is passed and the second taken, and one
  // further draw sets S+0x60: 5 draws with those of step 6 and L. A gate that fails before the
  // walk leaves 3 draws, while a walk that ends without a pick leaves 4 with one record.
  run_cases({
      {"a first threshold of 0xFFF takes the first record", set({{0xFFF, 0x123}}, none), {0, 0, 0xFFF, 5}, -1,
       picked(0), {{0x14C, 1}, {0x60, 5 + 0x1C}}, 4},
      {"a threshold above 0xFFF too", set({{0x7FFF, 0x123}}, none), {0, 0, 0xFFF, 0x7FFFFFFF}, -1, picked(0),
       {{0x14C, 1}, {0x60, 0xF + 0x1C}}, 4},
      {"the second record on a fresh draw", set({{0x100, 0x111}, {0x200, 0x123}}, none), {0, 0, 0x101, 0x200, 7},
       -1, picked(1), {{0x14C, 1}, {0x60, 7 + 0x1C}}, 5},
      {"a draw at the threshold takes it", set({{0x100, 0x123}}, none), {0, 0, 0x100, 0}, -1, picked(0),
       {{0x14C, 1}, {0x60, 0x1C}}, 4},
      {"the negative threshold ends the walk", set({{0x100, 0x123}}, none), {0, 0, 0x101, 0}, 3, to_p, {}, 4},
      {"the search finding none goes on to P", set({{0xFFF, 0x124}}, none), {0, 0, 0, 0}, 3, to_p, {}, 4},
      {"S+0x60 of 0", set({{0xFFF, 0x123}}, [] { wr32(kS1 + 0x60, 0); }), {0}, 3, to_p, {}, 3},
      {"no list", set({{0xFFF, 0x123}}, [] { wr32(kWeighted + 16 * 2 + 0xC, 0); }), {0}, 3, to_p, {}, 3},
      {"S+0x7C", set({{0xFFF, 0x123}}, [] { wr32(kS1 + 0x7C, 1); }), {0}, 3, to_p, {}, 3},
      {"R+0x10C equal to the first id", set({{0xFFF, 0x123}}, [] { wr16(kR + 0x10C, 0x123); }), {0}, 3, to_p, {},
       3},
      {"R+0x40 of 0x2000", set({{0xFFF, 0x123}}, [] { wr16(kR + 0x40, 0x2000); }), {0, 0, 0, 0}, -1, picked(0),
       {{0x14C, 1}, {0x60, 0x1C}}, 4},
      {"R+0x40 of 0x2001", set({{0xFFF, 0x123}}, [] { wr16(kR + 0x40, 0x2001); }), {0}, 3, to_p, {}, 3},
      {"a negative R+0x40 is below 0x2001", set({{0xFFF, 0x123}}, [] { wr16(kR + 0x40, 0xFFFF); }), {0, 0, 0, 0},
       -1, picked(0), {{0x14C, 1}, {0x60, 0x1C}}, 4},
      {"R+0x10C equal to a first id with the top bit", set({{0xFFF, -0x7EDD}}, [] { wr16(kR + 0x10C, 0x8123); }),
       {0}, 3, to_p, {}, 3},
      {"a negative threshold is below every draw", set({{-0x8000, 0x123}}, none), {0, 0, 0, 0}, 3, to_p, {}, 4},
      {"mode 3", set({{0xFFF, 0x123}}, [] { wr32(kS1 + 0x20, 3); }), {0, 0, 0x20, 0x198, 0xFFF, 0xFFF, 0x3E, 0x7000},
       0x200, {kToAction, claim(0x383F10), claim(0x384578)}, {}, 9},
      {"R+0x28 of -1 names the row below the table's",
       set({{0xFFF, 0x123}}, [] {
         // The list moves to the row at kWeighted - 16, and row 2 is emptied so that a run which
         // ignored the new index would find no list.
         wr16(kR + 0x28, 0xFFFF);
         wr32(kWeighted - 16 + 0xC, kW);
         wr32(kWeighted + 16 * 2 + 0xC, 0);
       }),
       {0, 0, 0xFFF, 5}, -1, picked(0), {{0x14C, 1}, {0x60, 5 + 0x1C}}, 4},
      {"a threshold of 0 is a record, not the end", set({{0x100, 0x111}, {0, 0x123}}, none), {0, 0, 0x101, 0, 7},
       -1, picked(1), {{0x14C, 1}, {0x60, 7 + 0x1C}}, 5},
      // Past N and P (the same gates) to Q, whose draws of 0 claim with 0x384370.
      {"bit 0 of S+0x330", set({{0xFFF, 0x123}}, [] { wr32(kS1 + 0x330, 1); }), {0}, 0x100,
       {kToAction, claim(0x384370)}, {}, 5},
      {"R+0x135", set({{0xFFF, 0x123}}, [] { ram(kR)[0x135] = 1; }), {0}, 0x100, {kToAction, claim(0x384370)}, {},
       5},
      {"S+0x2A4 with S+0xC8", set({{0xFFF, 0x123}}, [] {
         // S+0xC8 keeps branch E closed although S+0x2A4 is set, so the run gets as far as branch
         // N, where the pair closes the gate and P claims.
         wr32(kS1 + 0x2A4, 1);
         wr32(kS1 + 0xC8, 1);
       }),
       {0}, 3, to_p, {}, 3},
  });
}

// ---- branches P, Q, X, Y, Z ---------------------------------------------------------------------

// Mode 3 and bit 0 of S+0x330 lead from L past N and P to Q; Q's first draw
// of 0x20 (bit 5) goes on to X with the gate closed.
TEST_F(Procedure, TheClosingBranchesFinish) {
  // Bit 0 of S+0x330 closes both P and the 0x384920 part of Q. With Q's first draw at 0x20 the run
  // then reaches X without Q's second draw, so the lists can go straight on with X's two draws.
  const auto x = [](std::function<void()> more) { return with(0x330, 1, std::move(more)); };
  const auto none = [] {};
  const auto mode2 = [] { wr32(kS1 + 0x20, 2); };
  // A seeded draw is the scripted value plus the current seed. Subtracting the known seed makes
  // the sum exact: 0x6000, 0x2000 and 0x4000 give 3, 1 and 2 in bits 13-14, so S+0x68 becomes 1 +
  // 3 + 1 + 2 = 7. With 0x7FFF each term is 3 and the total is 10, the largest possible; with
  // scripted zeros the small seeds add nothing and 1 remains.
  const u32 s1 = 3, s2 = 18, s3 = 93;  // the seed before the 2nd, 3rd and 4th seeded draws
  // The runs that end in 0x200 make two claims that count: the branch's own and then 0x384578 from
  // Finish-A. A first claim scripted to count 0 shows up in the call list but sends the run on to
  // the next branch.
  run_cases({
      {"P: bits 1-5 of 9 or less claim with 0x384920", mode2, {0, 0, 9}, 3, {kToAction, claim(0x384920)}, {}, 3},
      {"P: 0xA goes on to Q", mode2, {0, 0, 0xA, 0}, 0x100, {kToAction, claim(0x384370)}, {}, 5},
      {"P: R+0x135", [] {
         wr32(kS1 + 0x20, 2);
         ram(kR)[0x135] = 1;
       },
       {0}, 0x100, {kToAction, claim(0x384370)}, {}, 5},
      {"Q: bit 0 of the second draw claims with 0x384578", none, {0, 0, 0, 1}, 0x100,
       {kToAction, claim(0x384578)}, {}, 4},
      {"Q: bit 5 and S+0x3DC: 0x384920 with its stores",
       [] { wr32(kS1 + 0x3DC, 1); }, {0, 0, 0x20, 0x197}, 3, {kToAction, claim(0x384920)},
       {{0x94, -1}, {0x64, 0x12}}, 4},
      {"Q: the stores go to the record after the claim",
       [] {
         // S+0x3DC is tested after the claim has counted, when the pointer has already moved to
         // kS2, so the word is set in both records. With it clear, the run would go on to X even
         // though the claim counted.
         wr32(kS1 + 0x3DC, 1);
         wr32(kS2 + 0x3DC, 1);
       },
       {0, 0, 0x20, 0x197}, 3, {kToAction, claim(0x384920)}, {{0x94, -1}, {0x64, 0x12}}, 4, 0, true},
      {"Q: without S+0x3DC on to X",
       [] {}, {0, 0, 0x20, 0x197, 0xFFF, 0xFFF, 0x3E, 0x7000}, 0x200,
       {kToAction, claim(0x384920), claim(0x383F10), claim(0x384578)}, {}, 9},
      {"Q: bit 0 of S+0x330 on to X", x(none), {0, 0, 0x20, 0xFFF, 0xFFF, 0x3E, 0x7000}, 0x200,
       {kToAction, claim(0x383F10), claim(0x384578)}, {}, 8},
      {"Q: 0x384920 claiming none on to X", [] { wr32(kS1 + 0x3DC, 1); },
       {0, 0, 0x20, 0x197, 0xFFF, 0xFFF, 0x3E, 0x7000}, 0x200,
       {kToAction, claim(0x384920), claim(0x383F10), claim(0x384578)}, {}, 9, 0, false, {{0x384920, 0}}},
      {"Q: R+0x135 on to X and Z", [] { ram(kR)[0x135] = 1; }, {0, 0, 0x20, 0xFFF, 0xFFF, 0x3E, 0x7000}, 0x200,
       {kToAction, claim(0x383F10), claim(0x384578)}, {}, 7},
      {"Q: 0x198 on to X", [] { wr32(kS1 + 0x3DC, 1); }, {0, 0, 0x20, 0x198, 0xFFF, 0xFFF, 0x3E, 0x7000}, 0x200,
       {kToAction, claim(0x383F10), claim(0x384578)}, {}, 9},
      {"X: below S+0x360: Finish-A with 0x384210", x([] { wr16(kS1 + 0x360, 0x100); }), {0, 0, 0x20, 0xFF},
       0x200, {kToAction, claim(0x384210), claim(0x384578)}, {}, 4},
      {"X: below S+0x362: 0x384130", x([] { wr16(kS1 + 0x362, 0x100); }), {0, 0, 0x20, 0x100, 0xFF}, 0x200,
       {kToAction, claim(0x384130), claim(0x384578)}, {}, 5},
      {"X: bit 0 of S+0x33C, not below S+0x38E: 0x384038",
       x([] {
         // Bit 0 of S+0x33C adds a third draw to X, tested against S+0x38E. This row's 0x100 is
         // not below 0x100 and claims with 0x384038; the next row's 0xFF is below it and goes on
         // to Y.
         wr32(kS1 + 0x33C, 1);
         wr16(kS1 + 0x38E, 0x100);
       }),
       {0, 0, 0x20, 0xFFF, 0xFFF, 0x100}, 0x200, {kToAction, claim(0x384038), claim(0x384578)}, {}, 6},
      {"X: bit 0 of S+0x33C, below S+0x38E: on to Y",
       x([] {
         wr32(kS1 + 0x33C, 1);
         wr16(kS1 + 0x38E, 0x100);
       }),
       {0, 0, 0x20, 0xFFF, 0xFFF, 0xFF, 9}, 0x200, {kToAction, claim(0x3844B0), claim(0x384578)}, {}, 7},
      {"Y: bits 1-5 of 9 or less: 0x3844B0", x(none), {0, 0, 0x20, 0xFFF, 0xFFF, 9}, 0x200,
       {kToAction, claim(0x3844B0), claim(0x384578)}, {}, 6},
      {"X: a negative S+0x360 is never met", x([] { wr16(kS1 + 0x360, 0x8000); }), {0, 0, 0x20, 0xFFF, 0xFFF, 9},
       0x200, {kToAction, claim(0x3844B0), claim(0x384578)}, {}, 6},
      {"X: a negative S+0x362 is never met", x([] { wr16(kS1 + 0x362, 0x8000); }), {0, 0, 0x20, 0xFFF, 0xFFF, 9},
       0x200, {kToAction, claim(0x3844B0), claim(0x384578)}, {}, 6},
      {"X: bit 0 of S+0x33C, a negative S+0x38E is never met: 0x384038",
       x([] {
         // As a signed halfword 0x8000 is below any masked draw, so X's third chance fails and the
         // claim with 0x384038 follows.
         wr32(kS1 + 0x33C, 1);
         wr16(kS1 + 0x38E, 0x8000);
       }),
       {0, 0, 0x20, 0xFFF, 0xFFF, 0x100}, 0x200, {kToAction, claim(0x384038), claim(0x384578)}, {}, 6},
      {"Y: bits 1-5 of exactly 10 go on", x(none), {0, 0, 0x20, 0xFFF, 0xFFF, 0xA, 0}, 0x200,
       {kToAction, claim(0x384AB8), claim(0x384578)}, {{0x68, 1}}, 10},
      {"Y: the claim with 0x384AB8 and S+0x68 from three seeded draws",
       x(none), {0, 0, 0x20, 0xFFF, 0xFFF, 0x3E, 0, 0x6000 - s1, 0x2000 - s2, 0x4000 - s3}, 0x200,
       {kToAction, claim(0x384AB8), claim(0x384578)}, {{0x68, 1 + 3 + 1 + 2}}, 10},
      {"Y: ten at most", x(none), {0, 0, 0x20, 0xFFF, 0xFFF, 0x3E, 0, 0x7FFF - s1, 0x7FFF - s2, 0x7FFF - s3},
       0x200, {kToAction, claim(0x384AB8), claim(0x384578)}, {{0x68, 10}}, 10},
      {"Y: one at least", x(none), {0, 0, 0x20, 0xFFF, 0xFFF, 0x3E, 0}, 0x200,
       {kToAction, claim(0x384AB8), claim(0x384578)}, {{0x68, 1}}, 10},
      {"Y: S+0x68 in the record after the claim", x([] { wr32(kS2 + 0x68, 9); }), {0, 0, 0x20, 0xFFF, 0xFFF, 0x3E, 0},
       0x200, {kToAction, claim(0x384AB8), claim(0x384578)}, {{0x68, 1}}, 10, 0, true},
      {"Y: no count: on to Z", x(none), {0, 0, 0x20, 0xFFF, 0xFFF, 0x3E, 0, 0x7000}, 0x200,
       {kToAction, claim(0x384AB8), claim(0x383F10), claim(0x384578)}, {}, 8, 0, false, {{0x384AB8, 0}}},
      {"Y: the seed counts in the test", x([] { wr32(gp_word(kMixSeed), 0x1000); }),
       {0, 0, 0x20, 0xFFF, 0xFFF, 0x3E, 0, 0x7000}, 0x200, {kToAction, claim(0x383F10), claim(0x384578)}, {}, 8},
      {"Y: R+0x135 on to Z", x([] { ram(kR)[0x135] = 1; }), {0, 0, 0x20, 0xFFF, 0xFFF, 0x3E, 0x7000}, 0x200,
       {kToAction, claim(0x383F10), claim(0x384578)}, {}, 7},
      {"Z: bits 4-14 below 0x50: Finish-A with 0x384A50", x([] { ram(kR)[0x135] = 1; }),
       {0, 0, 0x20, 0xFFF, 0xFFF, 0x3E, 0x804F}, 0x200, {kToAction, claim(0x384A50), claim(0x384578)}, {}, 7},
      {"Z: 0x50", x([] { ram(kR)[0x135] = 1; }), {0, 0, 0x20, 0xFFF, 0xFFF, 0x3E, 0x50}, 0x200,
       {kToAction, claim(0x383F10), claim(0x384578)}, {}, 7},
      // L's 0x3850B8 (mode 1, S+0xEC) claims none and moves S to the record
      // whose S+0x64 and S+0x68 are 0: Q goes on to X, Y on to Z.
      {"Q and Y read S+0x64 and S+0x68 of 0 in the record after L's claim",
       [] {
         wr32(kS1 + 0x20, 1);
         wr32(kS1 + 0xEC, 1);
         // kS2 needs mode 1 too, because the pointer moves there after L's claim and P must still
         // take its draw, 0x3E, which is too high to claim. With S+0x64 at 0, Q goes to X without
         // its second draw, and with S+0x68 at 0, Y goes to Z without its seeded test; hence 8
         // draws in all.
         wr32(kS2 + 0x20, 1);
         wr32(kS2 + 0x64, 0);
         wr32(kS2 + 0x68, 0);
       },
       {0, 0, 0x3E, 0x20, 0xFFF, 0xFFF, 0x3E, 0x7000}, 0x200,
       {kToAction, claim(0x3845D8), claim(0x383F10), claim(0x384578)}, {}, 8, 0, true, {{0x3845D8, 0}}},
  });
}

// The dispatch to branch M (S+0x33C of 0x4C02): from the draw's return
// 0x386998 the chance test charges 6, and a draw below S+0x384 runs the
// bit test 0x3869B0-0x3869B8 (3 more) before branch F.
TEST_F(Procedure, TheChanceOfBranchMChargesItsBitTest) {
  // The scripted draw is 0, so any positive S+0x384 passes the chance and costs 6 + 3 = 9 cycles,
  // while 0 and the negative values fail it and cost 6. The two extremes, 0x7FFF and -0x8000, show
  // that the halfword is compared as signed.
  const struct {
    i16 s384;
    u64 own;
  } cases[] = {{1, 9}, {0, 6}, {0x7FFF, 9}, {-1, 6}, {-0x8000, 6}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.s384);
    const harness::Setup s = setup({0}, [&k](EeContext&) {
      place_records();
      wr32(kS1 + 0x20, 2);
      wr32(kS1 + 0x33C, 0x4C02);
      wr16(kS1 + 0x384, static_cast<u16>(k.s384));
    });
    // Counts the cycles between the two addresses alone, so charges from the rest of the run do
    // not enter the sum.
    EXPECT_EQ(harness::own_cycles(kProcedure, 0x386998, 0x3869BC, s).own, k.own);
  }
}

// ---- charges, the seed, the sweep -----------------------------------------------------------------

TEST_F(Procedure, ChargesFollowThePlacedLayout) {
  // The sums are written block by block so that a wrong total can be traced to its block. They
  // come to 29 cycles for the plain early return, 31 with the call of 0x383E20, which adds 2, and
  // 45 for the refill, which adds 2 + 2 for its other gates, 3 for the draw and 9 for the store.
  const struct {
    const char* what;
    std::function<void()> set;
    u64 cycles;
  } cases[] = {
      // 13 to the S+0x144 test, 5 to the refill's first gate, 4 to S+0x9C, 7 for the return.
      {"S+0x9C positive", [] { wr32(kS1 + 0x9C, 1); }, 13 + 5 + 4 + 7},
      {"with the call of 0x383E20",
       [] {
         wr32(kS1 + 0x9C, 1);
         wr32(kS1 + 0x144, 1);
       },
       13 + 2 + 5 + 4 + 7},
      // The refill's gates 5 + 2 + 2, the draw's block 3, the store's 9.
      {"the refill",
       [] {
         wr32(kS1 + 0xC0, 0x1A);
         // With the draw of 0 the refill stores 20 - 4 = 16, which is positive, so the run takes
         // the same early return as the first row and its last 4 + 7 cycles are the same.
         wr32(kS1 + 0x2A8, 20);
       },
       13 + 5 + 2 + 2 + 3 + 9 + 4 + 7},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(kProcedure, setup({0}, [&k](EeContext&) {
                                                      place_records();
                                                      k.set();
                                                    }));
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

TEST_F(Procedure, TheSeededDrawsAdvanceTheSeed) {
  // Branch Y's test and Z's draw from 0x1000; from 0x8000 Y's claim and its
  // three seeded draws.
  const harness::Outcome o = harness::checked_run(kProcedure, setup({0, 0, 0x20, 0xFFF, 0xFFF, 0x3E, 0}, [](EeContext& c) {
                                                    place_records();
                                                    c.gpr[a0].lo = 0;
                                                    wr32(kS1 + 0x330, 1);
                                                    wr32(gp_word(kMixSeed), 0x1000);
                                                  }));
  // 0x1000 + 0 has a bit of 0x7000 set: Z and its seeded draw.
  EXPECT_EQ(rd32(gp_word(kMixSeed)), u16_random::next_seed(u16_random::next_seed(0x1000)));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0x200u);
  // 0x8000 has no bit of 0x7000 set, so here Y's test passes and the claim with 0x384AB8 is made.
  // The test and the three terms of S+0x68 step the seed four times in all, against twice in the
  // first run.
  const harness::Outcome y = harness::checked_run(kProcedure, setup({0, 0, 0x20, 0xFFF, 0xFFF, 0x3E, 0}, [](EeContext& c) {
                                                    place_records();
                                                    c.gpr[a0].lo = 0;
                                                    wr32(kS1 + 0x330, 1);
                                                    wr32(gp_word(kMixSeed), 0x8000);
                                                  }));
  u32 seed = 0x8000;
  for (int i = 0; i < 4; ++i) seed = u16_random::next_seed(seed);
  EXPECT_EQ(rd32(gp_word(kMixSeed)), seed);
  // Each term (x >> 13) & 3 of x = 0 + the seed before.
  u32 sum = 1, s = u16_random::next_seed(0x8000);
  for (int i = 0; i < 3; ++i) {
    sum += (s >> 13) & 3;
    s = u16_random::next_seed(s);
  }
  EXPECT_EQ(rd32(kS1 + 0x68), sum);
  EXPECT_EQ(y.ctx.gpr[v0].lo, 0x200u);
  // The 4 stored first, then the sum over it.
  u32 stores = 0;
  // Counting the writes to S+0x68 checks more than its final value: the run must store to it
  // twice, and merging the two stores would leave the same result in memory.
  for (const auto& st : y.stores) stores += st.addr == kS1 + 0x68;
  EXPECT_EQ(stores, 2u);
}

TEST_F(Procedure, TheEntrySweepEndsFromEveryEntry) {
  // Collects the entry addresses of the unit from the procedure's start to 0x387120. The next
  // check fixes the size of the list at 61, so an entry added or lost in that range is noticed
  // before the sweep runs.
  const std::vector<u32> mine = harness::entries_in<I>({{kProcedure, 0x387120}});
  EXPECT_EQ(mine.size() - 1, 60u);
  const harness::Setup s = setup({0}, [](EeContext&) {
    place_records();
    // Entries inside branch N's walk need a list to read. Its one record has a threshold of 0x100,
    // so a draw of 0 takes it, and the end marker stops a walk that goes past it.
    weighted({{0x100, 0x111}});
  });
  // An entry in the middle of the procedure finds the registers as the skipped code would have set
  // them: s1 on the weighted list, v1 on the state record, and s0 and s3 at 0. kFrame supplies the
  // stack frame those entries take for granted.
  EXPECT_TRUE(u16_sweep::entries(mine, s, kFrame, {{s1, kW}, {v1, kS1}, {s0, 0}, {s3, 0}}));
}

}  // namespace
