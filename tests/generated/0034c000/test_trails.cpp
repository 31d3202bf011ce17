// The group vector update, the held-condition test and the joint trail reset
// of unit 0x34C000 (with the harness probes); 0x3D3D08, the group vector's
// sampler, and 0x3A9698, the status bit, are recording stubs whose answers
// each case scripts. The trail tables' addresses are game data.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "tests/generated/common/unit_00354000.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;

constexpr u32 kGroups = 0x34E018, kGroupsEnd = 0x34E130, kSampler = 0x3D3D08;
constexpr u32 kHeld = 0x34E5A8, kReset = 0x34E640, kEnd = 0x34E748, kStatusBit = 0x3A9698;
constexpr u32 kGp = u12_unit::kGp;
constexpr u32 kWord1 = kGp - 0x7210, kWord2 = kGp - 0x720C, kPrevious = kGp - 0x6BDC;
// The tables lie close together: 0x160 bytes from kTriples end at 0x1FAB740, just past kStarted's
// 0x20. An index of -1 therefore lands in the table before: the points entry of figure -1 starts
// at 0x1FAB5E0, which is kTriples itself.
constexpr u32 kTriples = 0x1FAB5E0, kPoints = 0x1FAB610, kParams = 0x1FAB710, kStarted = 0x1FAB720;
constexpr u32 kFigure = 0x879640, kSp = 0x1F0000;
using L = kit::UnitInfo<0x34C000>;

class Trails : public testing::Test {
 protected:
  // Runs ahead of a test's body, so the stub answers a body scripts come after the reset.
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
  }
};

// The inputs of the held-condition test: a nonzero value in one of them is enough to make a call
// true. The status bit comes from a stubbed call, which is not made when word1 already decides.
struct Condition {
  u32 word1, word2;
  u64 bit;
};

// Takes the previous value as an argument rather than fixing it, so a test can feed in what the
// last run stored and build a sequence out of separate runs.
harness::Setup held_run(Condition k, u32 previous) {
  harness::script(kStatusBit, {.v0 = k.bit});
  return {.init = from_marked(kSp, u12_unit::kGp,
                              [k, previous](EeContext&) {
                                wr32(kWord1, k.word1);
                                wr32(kWord2, k.word2);
                                wr32(kPrevious, previous);
                              }),
          .writes = {{kPrevious, 4}}};
}

// Successive calls, the previous value carried in guest memory from each to
// the next: true only on the second of two true calls in a row.
TEST_F(Trails, HeldConditionNeedsTwoTrueCallsInARow) {
  const struct {
    const char* what;
    Condition cond;
    u64 v0;
    u64 cycles;
  } calls[] = {
      {"false", {0, 0, 0}, 0, 36},
      {"true by the first word", {5, 0, 0}, 0, 20},
      {"true by the status bit", {0, 0, 1}, 1, 38},
      {"false", {0, 0, 0}, 0, 36},
      {"true by the second word", {0, 0x80000000u, 0}, 0, 23},
      {"true again", {0, 1, 0}, 1, 0},
  };
  // Starts at 0, so the first true call answers 0 and the one after it 1. The false call in fourth
  // place clears the value again, which is why the fifth call, though true, answers 0.
  u32 previous = 0;
  for (const auto& k : calls) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(kHeld, held_run(k.cond, previous));
    // The model of the condition: whole words are tested, so 0x80000000 in the second word counts
    // as true. This value is expected in kPrevious, while v0 depends on the call before as well.
    const bool now = k.cond.word1 || k.cond.word2 || k.cond.bit;
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(rd32(kPrevious), now ? 1u : 0u);
    // A count of 0 in the table marks a case whose cycles are not compared.
    if (k.cycles) {
      EXPECT_EQ(o.cycles, k.cycles);
    }
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    previous = rd32(kPrevious);
  }
}

// The previous value is tested as a whole word: 2 has bit 0 clear, so a true
// call after it counts as a change; 3 does not.
TEST_F(Trails, HeldConditionTestsThePreviousWordWhole) {
  // The expected answers follow bit 0 of the previous word: 2 and 0xFFFFFFFE give 0 in 20 cycles,
  // 3 and 1 give 1 in 24.
  const struct {
    u32 previous;
    u64 v0;
    u64 cycles;
  } cases[] = {{2, 0, 20}, {3, 1, 24}, {0xFFFFFFFEu, 0, 20}, {1, 1, 24}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.previous);
    const harness::Outcome o = harness::checked_run(kHeld, held_run({7, 0, 0}, k.previous));
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    // The stored value is normalised: the first word is 7 and the previous word varies, yet 1 is
    // written.
    EXPECT_EQ(rd32(kPrevious), 1u);
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_TRUE(o.calls.empty());  // the first word decides: no status read
  }
}

TEST_F(Trails, TrailResetSetsTheAddressesForTwoKindsAndClearsForAll) {
  // The triple address depends on kind and joint but not on the figure: 0x43BC50 + 8 * (joint -
  // 18) for kind 17 and 0x43BC68 + 8 * (joint - 18) for kind 20, so joint 20 gives 0x43BC60 and
  // 0x43BC78. The parameter address depends on the kind alone. Kind -17 must count as neither.
  const struct {
    i16 kind;
    u32 joint, figure;
    u32 triple, params;  // 0: not written
    u64 cycles;
  } cases[] = {
      {17, 18, 0, 0x43BC50, 0x43BC40, 45}, {17, 20, 3, 0x43BC60, 0x43BC40, 45},
      {20, 19, 1, 0x43BC70, 0x43BC30, 46}, {20, 20, 2, 0x43BC78, 0x43BC30, 46},
      {5, 19, 2, 0, 0, 31},                {-17, 18, 1, 0, 0, 31},
      {17, 19, 0xFFFFFFFFu, 0x43BC58, 0x43BC40, 45},  // figure -1: below figure 0's
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << k.kind << " joint " << k.joint << " figure " << k.figure);
    // f stays unsigned so that figure -1 wraps to an address below the table: 12 * f is -12 modulo
    // 2^32, and joint 19 then has its triple at kTriples - 8.
    const u32 jp = k.joint - 18, f = k.figure;
    const harness::Setup s{.init = from_marked(kSp,
                                               [&k](EeContext& c) {
                                                 // The fill tells an untouched word from a cleared
                                                 // one: the points and the started flag must become
                                                 // 0, while the two addresses must keep 0xDDDDDDDD
                                                 // for kinds other than 17 and 20.
                                                 std::memset(ram(kTriples), 0xDD, 0x160);
                                                 std::memset(ram(kFigure), 0, 0x40);
                                                 wr16(kFigure + 0x2A, static_cast<u16>(k.kind));
                                                 // The number is stored as a halfword, so figure -1
                                                 // is 0xFFFF in memory and the routine has to
                                                 // sign-extend it to reach the addresses computed
                                                 // from f.
                                                 wr16(kFigure + 0x20, static_cast<u16>(k.figure));
                                                 c.gpr[a0].lo = k.joint;
                                                 c.gpr[a1].lo = kFigure;
                                               }),
                           .memory = {{ram(kTriples), 0x160}},
                           .writes = {{kTriples + 12 * f + 4 * jp, 4},
                                      {kPoints + 48 * f + 16 * jp, 12},
                                      {kParams + 4 * f, 4},
                                      {kStarted + 6 * f + 2 * jp, 2}}};
    const harness::Outcome o = harness::checked_run(kReset, s);
    EXPECT_EQ(rd32(kTriples + 12 * f + 4 * jp), k.triple ? k.triple : 0xDDDDDDDDu);
    EXPECT_EQ(rd32(kParams + 4 * f), k.params ? k.params : 0xDDDDDDDDu);
    for (u32 w = 0; w < 3; ++w) EXPECT_EQ(rd32(kPoints + 48 * f + 16 * jp + 4 * w), 0u) << w;
    // Points are 12 bytes in a 16-byte stride; the fourth word must survive the reset.
    EXPECT_EQ(rd32(kPoints + 48 * f + 16 * jp + 12), 0xDDDDDDDDu);
    EXPECT_EQ(rd16(kStarted + 6 * f + 2 * jp), 0u);
    // The products stay behind in the multiply registers and are part of the compared state: for
    // figure 3, LO holds 144 and LO1 holds 18.
    EXPECT_EQ(o.ctx.lo.lo, sx(48u * f));
    EXPECT_EQ(o.ctx.lo.hi, sx(6u * f));
    // Signed products: HI and HI1 hold figure -1's sign.
    EXPECT_EQ(o.ctx.hi.lo, f == 0xFFFFFFFFu ? ~u64{0} : 0u);
    EXPECT_EQ(o.ctx.hi.hi, f == 0xFFFFFFFFu ? ~u64{0} : 0u);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// ---- the group vectors ---------------------------------------------------------------------

constexpr u32 kVectors = 0x1FAB740, kFixedVectors = 0x1FAB6D0, kMode = kGp - 0x74D0;
// The halfword lengths start 8 bytes before the float ones, room for groups 0 to 3. The float
// length of group -1 falls on the halfword of group 2, so a run may check one group's results but
// not several at once.
constexpr u32 kLengths = kGp - 0x62D8, kFloatLengths = kGp - 0x62D0;

u32 fbits(float f) { return std::bit_cast<u32>(f); }

// The sampler leaves (x, y, z); the update stores them in 4.12 with y and z
// negated, and the length as a float and as the low 16 bits of its 4.12 form.
TEST_F(Trails, GroupVectorsAreSampledAtTheFigure) {
  // The group, the sampled vector, its length and the int16 it leaves.
  const struct { const char* what; i16 group; float x, y, z, length; u16 fixed_length; } cases[] = {
      {"3.25 long", 1, 0.75f, 1.0f, 3.0f, 3.25f, 13312},
      {"8.0 long: the low 16 bits of 32768", 3, 0.0f, 0.0f, 8.0f, 8.0f, 0x8000},
      {"10.0 long", 0, 0.0f, -6.0f, 8.0f, 10.0f, 0xA000},
      {"group -1, below group 0", -1, 0.0f, 6.0f, -8.0f, 10.0f, 0xA000},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // The signed group widens to 32 bits before the multiplication, so group -1 gives 0x1FAB740 -
    // 16 = 0x1FAB730.
    const u32 v = kVectors + 16 * static_cast<u32>(k.group);
    std::vector<u8> sample(12);
    const float xyz[3] = {k.x, k.y, k.z};
    std::memcpy(sample.data(), xyz, 12);
    // The stub puts the sample straight into the group's slot. The routine has to pass that same
    // address in a0, checked below, and read the vector back from there.
    harness::script(kSampler, {.writes = {{ram(v), sample}}});
    const harness::Setup s{.init = from_marked(kSp, u12_unit::kGp,
                                               [&k](EeContext& c) {
                                                 wr16(kMode, 0);
                                                 std::memset(ram(kFigure), 0, 0x40);
                                                 // Three different values, so that a mixed-up field
                                                 // shows: +0x04 and +0x08 are expected as floats in
                                                 // f12 and f13, and the 7 at +0x0C in neither.
                                                 wr32(kFigure + 0x04, static_cast<u32>(-1000));
                                                 wr32(kFigure + 0x08, 2500);
                                                 wr32(kFigure + 0x0C, 7);
                                                 wr16(kFigure + 0x1E, static_cast<u16>(k.group));
                                                 c.gpr[a0].lo = kFigure;
                                               }),
                           .writes = {{kFixedVectors + 16 * static_cast<u32>(k.group), 12},
                                      {kLengths + 2 * static_cast<u32>(k.group), 2},
                                      {kFloatLengths + 4 * static_cast<u32>(k.group), 4}}};
    const harness::Outcome o = harness::checked_run(kGroups, s);
    ASSERT_EQ(o.calls.size(), 1u);
    EXPECT_EQ(o.calls[0].a[0], v);
    EXPECT_EQ(o.calls[0].f12, fbits(-1000.0f));
    EXPECT_EQ(o.calls[0].f13, fbits(2500.0f));
    const u32 f = kFixedVectors + 16 * static_cast<u32>(k.group);
    EXPECT_EQ(rd32(f), static_cast<u32>(static_cast<i32>(k.x * 4096.0f)));
    // The negation follows the truncating conversion: a y of -6.0 becomes -24576 and is stored as
    // 24576.
    EXPECT_EQ(rd32(f + 4), static_cast<u32>(-static_cast<i32>(k.y * 4096.0f)));
    EXPECT_EQ(rd32(f + 8), static_cast<u32>(-static_cast<i32>(k.z * 4096.0f)));
    // 3.25 * 4096 is 13312 and fits a signed halfword; 10.0 * 4096 is 40960, stored as 0xA000,
    // which reads as negative when taken signed.
    EXPECT_EQ(rd16(kLengths + 2 * static_cast<u32>(k.group)), k.fixed_length);
    // The samples are chosen to have exact roots, such as 0.5625 + 1 + 9 = 10.5625 for 3.25, so
    // the bits can be compared without a tolerance.
    EXPECT_EQ(rd32(kFloatLengths + 4 * static_cast<u32>(k.group)), fbits(std::sqrt(k.x * k.x + k.y * k.y + k.z * k.z)));
    EXPECT_EQ(rd32(kFloatLengths + 4 * static_cast<u32>(k.group)), fbits(k.length));
    EXPECT_EQ(o.cycles, 65u);
  }
}

// With mode 5 the routine returns before the sampler call, so no stub answer is scripted and the
// setup lists no write range.
TEST_F(Trails, ModeFiveKeepsTheGroupVectorTables) {
  const harness::Outcome o = harness::checked_run(kGroups, {.init = from_marked(kSp, u12_unit::kGp, [](EeContext& c) {
                                                              wr16(kMode, 5);
                                                              c.gpr[a0].lo = kFigure;
                                                            })});
  EXPECT_TRUE(o.calls.empty());
  EXPECT_EQ(o.cycles, 15u);
}

TEST_F(Trails, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<L>({{kGroups, kGroupsEnd}, {kHeld, kEnd}});
  // The list holds one element more than the entries counted over the two ranges.
  EXPECT_EQ(mine.size() - 1, 2u + 4u);
  harness::script(kStatusBit, {.v0 = 1});
  const harness::Setup s{
      .init = from_marked(
          kSp, u12_unit::kGp,
          [](EeContext& c) {
            // A run that starts past a prologue restores its registers from a frame nothing has
            // saved to, so the slots are given a known value beforehand.
            for (u32 off = 0; off < 0x40; off += 16) wr64(kSp + off, 0x1000);
            std::memset(ram(kFigure), 0, 0x40);
            wr16(kFigure + 0x2A, 17);
            // a0 has two roles: the group vector update, below kHeld, takes the figure there,
            // while the trail reset takes a joint number in a0 and the figure in a1. Kind 17 above
            // sends the reset down the path that stores addresses.
            u12_unit::set_registers(
                c, {{a0, harness::sweep_address() < kHeld ? kFigure : 19}, {a1, kFigure}, {s1, 0}, {s2, kVectors}});
          }),
      .max_dispatches = 1000,
      .writes = {{kPrevious, 4}, {kTriples, 0x160}, {kFixedVectors, 12}, {kLengths, 2}, {kFloatLengths, 4}},
      .frame = 0x40};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
