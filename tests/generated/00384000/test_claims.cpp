// The claim planner 0x384D78 of unit 0x384000 (with the harness probes).
// Unit 0x380000 is the stand-in of common/claim_pass.h: its slot pass answers
// 3 for 0x384920, 5 for 0x3849A0 and 11 for 0x3848F0 and, when a case asks,
// moves the state record pointer after every claim. The random routine
// 0x40FBD0 answers a scripted list (u16_support); every other unit is a
// recording stub. The records' mode words and counts are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "generated/units/00380000/u_00380000_records.h"
#include "tests/generated/common/claim_pass.h"
#include "tests/generated/common/unit_00380000.h"
#include "tests/generated/00384000/sweep.h"
#include "tests/generated/common/unit_test.h"

namespace {
using u16_claim_pass::claimed;
using u16_claim_pass::kPass;
using u16_claim_pass::kS1;
using u16_claim_pass::kS2;
constexpr u32 kT920 = 0x384920, kT9A0 = 0x3849A0, kT8F0 = 0x3848F0;
}  // namespace

namespace {

using namespace unit_test;
using namespace side_records;
using u16_support::kSp;
using I = kit::UnitInfo<0x384000>;

constexpr u32 kPlanner = 0x384D78, kRand = u16_random::kRand;
// R is the block the own-block word points at and P the opposite one; kPObject is the guest
// address place() stores at P+0xC0.
constexpr u32 kR = side_block(0), kP = side_block(1), kPObject = 0x300000;

// The words of a state record the planner reads.
struct Rec {
  // Fields are named by their offset in the state record. The order matters, since the cases fill
  // them positionally.
  u32 w2bc = 0, w340 = 0, w3dc = 0;
  i32 w24 = 0;
  u32 w2ac = 0;
  i32 w34 = 0;
};

// s1 is the current record when the planner starts. s2 matters to the result only when toggle is
// set, because each claim then switches the current record.
struct Case {
  const char* what;
  u32 counter;
  Rec s1, s2;
  bool toggle;
  u16 rcc;     // R+0xCC
  u8 count;    // byte +0x2C of P's object
  i16 bias;    // P+0xC4
  std::vector<u32> draws;
  u32 seed;
};

// The planner as its description gives it, with the stand-in's counts.
struct Model {
  // The expected outcome: v0, the ordered calls, both records after the run and the final seed.
  i32 v0 = 0;
  std::vector<u32> calls;       // 0x383D70's callbacks and 0x40FBD0 (as kRand), in order
  std::array<u16_support::Record, 2> s{};
  u32 seed = 0;
};

// Branches are decided from the Rec values in k, while stores go into the copies of `start`; bytes
// the planner must leave alone therefore keep their placed pattern and are compared too.
Model model(const Case& k, const std::array<u16_support::Record, 2>& start) {
  Model m;
  m.s = start;
  m.seed = k.seed;
  u32 next_draw = 0, cur = 0;
  const Rec* recs[2] = {&k.s1, &k.s2};
  const auto rand_value = [&]() {
    m.calls.push_back(kRand);
    // Past the end of the script the last draw repeats, and an empty script gives 0.
    const u32 v = k.draws.empty() ? 0 : k.draws[std::min<std::size_t>(next_draw, k.draws.size() - 1)];
    ++next_draw;
    return v;
  };
  const auto draw = [&]() {  // the draw: + the old seed, seed = 5 seed + 3
    const u32 v = rand_value() + m.seed;
    m.seed = u16_random::next_seed(m.seed);
    return v;
  };
  // The switch comes after the call is recorded, so any S() evaluated later reads the other
  // record. That is how a case shows whether the planner loads the state pointer again after a
  // claim.
  const auto claim = [&](u32 cb) {
    m.calls.push_back(cb);
    if (k.toggle) cur ^= 1;
    return claimed(cb);
  };
  const auto S = [&]() -> const Rec& { return *recs[cur]; };
  // The comparison is unsigned, so 0xFFFFFFFF returns 0 here as 0xB87 does, while 0xB86 goes on.
  if (k.counter >= 0xB87) return m;
  u32 s0 = 0;
  // Ends a plan without a count: flags S+0x26C, stores the picked number at S+0x270 and returns
  // -1. Both stores go to the record that is current at that moment.
  const auto pick = [&]() {
    m.s[cur].w(0x26C, 1);
    const i32 d = static_cast<i32>(k.count) - k.bias;
    i32 out = 0;
    // For d above 4 the result lies in 4..d-1. With d = 9 and x = 0x7FFF, 5 * 32767 >> 15 is 4,
    // which gives 8; with d = 5 the product never reaches 1 << 15, so the result is 4 for every x.
    if (d - 4 > 0) {
      const u32 x = draw() & 0x7FFF;
      const i64 p = static_cast<i64>(d - 4) * static_cast<i64>(x);
      out = (static_cast<i32>(static_cast<u32>(p)) >> 15) + 4;
    } else if (d > 0) {
      // For d of 1 to 4 the result is bits 13-14 of the sum and is not limited by d: d = 1 with
      // 0xFFFFE000 and seed 0 still gives 3. When d is 0 or less nothing is drawn, so the seed
      // stays as it was and 0 is stored.
      out = static_cast<i32>((draw() >> 13) & 3);
    }
    m.s[cur].w(0x270, out);
    m.v0 = -1;
  };
  // A set S+0x2BC decides the plan alone and returns from inside the branch, so the mode tests and
  // the closing claim are never reached. S+0x24 is read after the first claim, possibly from the
  // other record.
  if (S().w2bc != 0) {
    if (S().w340 != 0x217 && S().w3dc != 0) s0 = claim(kT920);
    if (S().w24 < 3) {
      m.v0 = static_cast<i32>(s0);
      return m;
    }
    m.v0 = static_cast<i32>(s0 + claim(kT9A0));
    return m;
  }
  if (S().w2ac != 0) {
    const u32 mode = S().w340;
    if (mode == 0x31F) {
      const u32 x = draw() & 0x7FFF;
      // True only for x of 0 to 2: 2 * 0x3FFF = 32766 is still below 32768, while 3 * 0x3FFF =
      // 49149 shifts down to 1. The pick then makes a second draw with the advanced seed.
      if ((x * 0x3FFFu) >> 15 == 0) {
        pick();
        return m;
      }
      s0 = claim(kT8F0);
    } else if (mode == 0x412) {
      if (k.rcc == 0x2021 || k.rcc == 0x2829) {
        s0 = claim(kT920);
      } else {
        s0 = claim(kT8F0);
        // This draw neither adds the seed nor advances it, hence rand_value and not draw. 0x1096
        // keeps 0x096 = 150, so q is 0; 0x1097 gives q = 1.
        const u32 q = (rand_value() & 0xFFF) % 50;
        // Both tests read S afresh, so a claim made here can change the answer of the next one.
        // With all three claims the count is 11 + 3 + 5 = 19.
        if (q == 0 && S().w3dc != 0) s0 += claim(kT920);
        if (S().w24 > 2) s0 += claim(kT9A0);
      }
    } else if (mode == 0x706) {
      s0 = claim(kT920);
      if (S().w24 > 2) s0 += claim(kT9A0);
    } else if (mode == 0x10F) {
      if (S().w24 >= 3) {
        s0 = claim(kT9A0);
      } else {
        pick();
        return m;
      }
    } else if (mode == 0x217) {
      s0 = claim(kT8F0);
    }
  }
  // Reached by every path that has not returned, including unknown modes and a clear S+0x2AC. It
  // needs S+0x34 at or below -0x47 and S+0x24 at or below 2, and it assigns instead of adding: a
  // count of 11 from mode 0x31F becomes 5.
  if (!(S().w34 > -0x47 || S().w24 > 2)) s0 = claim(kT9A0);
  m.v0 = static_cast<i32>(s0);
  return m;
}

// The pattern is laid first and the read words over it, so a stray store shows up in the
// comparison. Different salts keep the two records distinguishable.
void place_rec(u32 at, const Rec& r, u32 salt) {
  u16_support::fill_pattern(at, kSideStateBytes, salt);
  wr32(at + 0x2BC, r.w2bc);
  wr32(at + 0x340, r.w340);
  wr32(at + 0x3DC, r.w3dc);
  wr32(at + 0x24, static_cast<u32>(r.w24));
  wr32(at + 0x2AC, r.w2ac);
  wr32(at + 0x34, static_cast<u32>(r.w34));
}

// Builds the complete starting state. It runs as the set-up of each run and once more afterwards
// to give the model its starting records, so it must depend on nothing but k.
void place(const Case& k) {
  place_rec(kS1, k.s1, 1);
  place_rec(kS2, k.s2, 2);
  wr32(gp_word(kCurrentState), kS1);
  wr32(gp_word(kOwnBlock), kR);
  wr32(gp_word(kOppositeBlock), kP);
  wr32(gp_word(game_records::globals::counter_74c8.gp), k.counter);
  wr32(gp_word(kMixSeed), k.seed);
  wr16(kR + 0xCC, k.rcc);
  wr32(kP + 0xC0, kPObject);
  ram(kPObject)[0x2C] = k.count;
  wr16(kP + 0xC4, static_cast<u16>(k.bias));
  // The reset comes before the toggle is set, so no setting from an earlier case carries over.
  u16_claim_pass::reset();
  u16_claim_pass::toggle(k.toggle);
}

std::array<u16_support::Record, 2> records() {
  std::array<u16_support::Record, 2> r;
  std::memcpy(r[0].b.data(), ram(kS1), kSideStateBytes);
  std::memcpy(r[1].b.data(), ram(kS2), kSideStateBytes);
  return r;
}

class Claims : public u16_support::Fixture<0x384000, 0x380000, 0x40C000> {
 protected:
  // The planner may write only the words +0x26C and +0x270 of either record and the seed, yet both
  // records are compared in full. The case is captured by value, so the set-up does not depend on
  // the caller's object.
  static harness::Setup setup(const Case& k) {
    return u16_support::setup(k.draws, [k](EeContext&) { place(k); },
                              {{kS1 + 0x26C, 8}, {kS2 + 0x26C, 8}, {gp_word(kMixSeed), 4}}, 0,
                              {{ram(kS1), kSideStateBytes}, {ram(kS2), kSideStateBytes}});
  }
};

// A record with S+0x2BC clear and S+0x2AC set, which leads the planner to the mode tests. The
// defaults allow the claims that need S+0x24 above 2 or S+0x3DC set, and rule out the closing
// claim.
Rec mode(u32 m, i32 w24 = 5, u32 w3dc = 1, i32 w34 = 0) { return Rec{0, m, w3dc, w24, 1, w34}; }

// The stand-in's count for 0x3848F0 is 11; the draws' x below are (v + seed) & 0x7FFF.
const std::vector<Case>& cases() {
  // Later tests pick cases by position (0, 1, 2, 8, 9, 16 to 18, 20, 21 and 27), so a case
  // inserted before those shifts them; add new ones at the end. Draws are often written less the
  // seed: 0x10002 - 0x1234 with seed 0x1234 sums to 0x10002, so x is 2.
  static const std::vector<Case> c = {
      {"counter 0xB87: 0 without a claim", 0xB87, mode(0x706), {}, false, 0, 0, 0, {}, 7},
      {"counter negative: 0 without a claim", 0xFFFFFFFF, mode(0x706), {}, false, 0, 0, 0, {}, 7},
      {"counter 0xB86 runs", 0xB86, mode(0x706), {}, false, 0, 0, 0, {}, 7},
      {"step 2: both claims", 0, {1, 0x100, 1, 5, 0, 0}, {}, false, 0, 0, 0, {}, 0},
      {"step 2: mode 0x217 skips 0x384920", 0, {1, 0x217, 1, 5, 0, 0}, {}, false, 0, 0, 0, {}, 0},
      {"step 2: S+0x3DC clear skips 0x384920", 0, {1, 0x100, 0, 3, 0, 0}, {}, false, 0, 0, 0, {}, 0},
      {"step 2: S+0x24 of 2 returns the first count", 0, {1, 0x100, 1, 2, 0, 0}, {}, false, 0, 0, 0, {}, 0},
      {"step 2: S+0x24 read from the S after the claim", 0, {1, 0x100, 1, 5, 0, 0}, {1, 0x100, 1, 2, 0, 0}, true,
       0, 0, 0, {}, 0},
      {"S+0x2AC clear, closing claim at S+0x34 = -0x47", 0, {0, 0x706, 1, 2, 0, -0x47}, {}, false, 0, 0, 0, {}, 0},
      {"S+0x2AC clear, S+0x34 = -0x46", 0, {0, 0x706, 1, 2, 0, -0x46}, {}, false, 0, 0, 0, {}, 0},
      {"S+0x2AC clear, S+0x24 of 3", 0, {0, 0x706, 1, 3, 0, -0x100}, {}, false, 0, 0, 0, {}, 0},
      {"0x31F: x = 3 claims with 0x3848F0", 0, mode(0x31F), {}, false, 0, 0, 0, {0u - 0x3D}, 0x40},
      {"0x31F: the closing claim replaces the count", 0, mode(0x31F, 2, 1, -0x47), {}, false, 0, 0, 0, {0x8003},
       0},
      {"0x31F: x = 2 picks (d = 9)", 0, mode(0x31F), {}, false, 0, 9, 0, {0x10002 - 0x1234, 0x7FFF}, 0x1234},
      {"0x31F: the pick's draw wraps the 15 bits", 0, mode(0x31F), {}, false, 0, 40, 3, {0x28000, 0xFFFFFFFF},
       0x11},
      {"0x10F: S+0x24 of 3 claims with 0x3849A0", 0, mode(0x10F, 3), {}, false, 0, 0, 0, {}, 0},
      {"0x10F pick: d - 4 = 5", 0, mode(0x10F, 2), {}, false, 0, 9, 0, {0x7FFF}, 0},
      {"0x10F pick: d = 5 gives 4 for every x", 0, mode(0x10F, 2), {}, false, 0, 5, 0, {0x7FFF}, 0x1234},
      {"0x10F pick: d = 4, the second branch", 0, mode(0x10F, 2), {}, false, 0, 10, 6, {0x6000}, 0x1235},
      {"0x10F pick: d = 1, bits 13-14 without the mask", 0, mode(0x10F, 2), {}, false, 0, 1, 0, {0xFFFFE000}, 0},
      {"0x10F pick: d = 0 stores 0", 0, mode(0x10F, 2), {}, false, 0, 4, 4, {0x7FFF}, 9},
      {"0x10F pick: d negative stores 0", 0, mode(0x10F, 2), {}, false, 0, 0, 3, {0x7FFF}, 9},
      {"0x10F pick: a large d", 0, mode(0x10F, 2), {}, false, 0, 0xFF, -0x8000, {0x7FFF}, 0},
      {"0x10F pick on the S after no claim", 0, mode(0x10F, 2), mode(0x10F, 9), true, 0, 9, 0, {0x100}, 0},
      {"0x217 claims with 0x3848F0", 0, mode(0x217), {}, false, 0, 0, 0, {}, 0},
      {"0x412 with R+0xCC 0x2021", 0, mode(0x412), {}, false, 0x2021, 0, 0, {}, 0},
      {"0x412 with R+0xCC 0x2829", 0, mode(0x412), {}, false, 0x2829, 0, 0, {}, 0},
      {"0x412: q = 0 claims all three", 0, mode(0x412), {}, false, 0x2022, 0, 0, {0x1096}, 5},
      {"0x412: q = 0 without S+0x3DC", 0, mode(0x412, 5, 0), {}, false, 0, 0, 0, {0x1096}, 5},
      {"0x412: q = 1", 0, mode(0x412), {}, false, 0, 0, 0, {0x1097}, 5},
      {"0x412: q from the low 12 bits", 0, mode(0x412, 2), {}, false, 0, 0, 0, {0xFFFFF032}, 5},
      {"0x412: S read again after each claim", 0, mode(0x412, 5, 0), mode(0x412, 2, 1), true, 0, 0, 0, {0x32}, 5},
      {"0x706: both claims", 0, mode(0x706), {}, false, 0, 0, 0, {}, 0},
      {"0x706: S+0x24 of 2", 0, mode(0x706, 2), {}, false, 0, 0, 0, {}, 0},
      {"0x706: S+0x24 from the S after the claim", 0, mode(0x706, 5), mode(0x706, 1, 1, -0x47), true, 0, 0, 0, {},
       0},
      {"mode 0x320 is no mode", 0, mode(0x320, 2, 1, -0x47), {}, false, 0, 0, 0, {}, 0},
      {"mode 0x31E is no mode", 0, mode(0x31E), {}, false, 0, 0, 0, {}, 0},
      {"mode 0x10F with bit 31", 0, mode(0x8000010F), {}, false, 0, 0, 0, {}, 0},
  };
  return c;
}

TEST_F(Claims, EveryCaseFollowsThePlannersSteps) {
  for (const Case& k : cases()) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(kPlanner, setup(k));
    // The seed has to be read before place() writes the starting seed back over the planner's
    // result.
    const u32 seed = rd32(gp_word(kMixSeed));
    place(k);
    const Model want = model(k, records());
    EXPECT_EQ(static_cast<i32>(o.ctx.gpr[v0].lo), want.v0);
    // The whole 64-bit register is checked here, so a v0 of -1 must come back sign-extended.
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(want.v0)));
    // An ASSERT, because the loop below indexes o.calls by the model's length.
    ASSERT_EQ(o.calls.size(), want.calls.size());
    for (std::size_t i = 0; i < want.calls.size(); ++i) {
      if (want.calls[i] == kRand) {
        EXPECT_EQ(o.calls[i].target, kRand) << "call " << i;
      } else {
        EXPECT_EQ(o.calls[i].target, kPass) << "call " << i;
        EXPECT_EQ(o.calls[i].a[0], want.calls[i]) << "call " << i;
      }
      EXPECT_EQ(o.calls[i].depth, 1u);
    }
    EXPECT_EQ(o.memory[0], std::vector<u8>(want.s[0].b.begin(), want.s[0].b.end()));
    EXPECT_EQ(o.memory[1], std::vector<u8>(want.s[1].b.begin(), want.s[1].b.end()));
    EXPECT_EQ(seed, want.seed);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    // Registers outside this list must hold their old values on return; sp is listed but has its
    // own check just above.
    EXPECT_TRUE(harness::registers_kept(o.ctx, {at, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, gp, sp,
                                                ra}));
  }
}

// The stated edge cases, as values (the model above gives the same).
TEST_F(Claims, TheStatedEdgeCases) {
  // Expected values are written out by hand, so an error shared by the model and the planner would
  // still show. Index 18, for example, sums to 0x7235, whose bits 13-14 give 3.
  const struct {
    std::size_t index;
    i32 v0;
    i32 stored;  // S+0x270, or no store when 0x7FFFFFFF
  } cases_[] = {
      {0, 0, 0x7FFFFFFF}, {1, 0, 0x7FFFFFFF}, {2, 3 + 5, 0x7FFFFFFF},
      {8, 5, 0x7FFFFFFF}, {9, 0, 0x7FFFFFFF},
      {16, -1, (5 * 0x7FFF >> 15) + 4}, {17, -1, 4}, {18, -1, static_cast<i32>(((0x6000u + 0x1235u) >> 13) & 3)},
      {20, -1, 0}, {21, -1, 0},
  };
  for (const auto& k : cases_) {
    const Case& c = cases()[k.index];
    SCOPED_TRACE(c.what);
    const harness::Outcome o = harness::checked_run(kPlanner, setup(c));
    EXPECT_EQ(static_cast<i32>(o.ctx.gpr[v0].lo), k.v0);
    if (k.stored != 0x7FFFFFFF) {
      // Reading the first record is enough, since none of the cases chosen here toggles.
      EXPECT_EQ(static_cast<i32>(rd32(kS1 + 0x270)), k.stored);
      EXPECT_EQ(rd32(kS1 + 0x26C), 1u);
    }
  }
}

// Charges counted from the placed layout: the counter's return and the
// shortest way to the closing test.
TEST_F(Claims, Charges) {
  // Neither case makes a claim or a draw, so the totals contain no stub calls. Case 9 stops just
  // short of the closing claim, with S+0x34 at -0x46.
  EXPECT_EQ(harness::checked_run(kPlanner, setup(cases()[0])).cycles, 7u + 4u);
  EXPECT_EQ(harness::checked_run(kPlanner, setup(cases()[9])).cycles, 7u + 5u + 3u + 5u + 1u + 4u);
}

TEST_F(Claims, TheEntrySweepEndsFromEveryEntry) {
  const std::vector<u32> mine = harness::entries_in<I>({{kPlanner, 0x3850B8}});
  // Pins the list at fifteen elements, so a change in the entries found in this range fails here.
  EXPECT_EQ(mine.size() - 1, 14u);
  // Case 27 is the mode 0x412 plan with all three claims. The frame of 0x20 bytes gives four
  // doublewords filled with the return address.
  EXPECT_TRUE(u16_sweep::entries(mine, setup(cases()[27]), 0x20));
}

}  // namespace
