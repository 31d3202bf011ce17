// The step of the two object records 0x36D860 of unit 0x36C000 at the values
// that tell its branches and loads apart: the step argument's low halfword
// with its top bit set, a record with +0x137 set but +0x127 clear, and the
// answers of 0x3D3228 and 0x36E178 that skip the calls after them. The
// unit's own routines and unit 0x370000 are real, every other unit a
// recording stub.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "generated/units/common/object_records.h"
#include "tests/generated/00370000/step_fixture.h"
#include "tests/generated/common/object_unit_checks.h"
#include "tests/generated/common/unit_test.h"

namespace {

using namespace unit_test;
using u14_checks::kGp;
using u14_checks::kSp;
using u14_step::A;
using u14_step::B;
using u14_step::g;
using u14_step::Globals;

constexpr u32 kStep = 0x36D860, kStepEnd = 0x36DDD0;

class StepBounds : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    harness::clear_scripts();
  }
  void TearDown() override { harness::clear_scripts(); }
};

// The calls the run made to `target`, their a0 and a1.
std::vector<std::pair<u64, u64>> calls_to(const harness::Outcome& o, u32 target) {
  std::vector<std::pair<u64, u64>> r;
  for (const harness::StubCall& k : o.calls)
    if (k.target == target) r.emplace_back(k.a[0], k.a[1]);
  return r;
}

bool probed(u32 addr) {
  const std::vector<u32>& p = harness::probes();
  return std::find(p.begin(), p.end(), addr) != p.end();
}

// A resumed run that enters with v0 as the call before the entry answered.
harness::Setup answered(const Globals& k, u64 v, std::function<void()> more = {}) {
  harness::Setup s = u14_step::resumed(k, std::move(more));
  s.init = [base = s.init, v](EeContext& c) {
    base(c);
    c.gpr[v0].lo = v;
  };
  return s;
}

// Sequence A hands 0x3A3148 the step argument's low halfword sign-extended, 0x3DB698 the whole word.
TEST_F(StepBounds, SequenceAsHalfwordArgumentIsSigned) {
  const struct {
    u32 e;
    u64 half;
  } cases[] = {{0x1A345, sx(0xFFFFA345u)}, {0x28000, sx(0xFFFF8000u)}, {0x37FFF, 0x7FFF}, {0xFFFF0001u, 1}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.e);
    harness::reset_run();
    harness::script(0x365D00, {k.e, 0, {}});
    harness::script(0x364B50, {7, 0, {}});
    const harness::Setup s = {.init = from_marked(kSp, kGp, [](EeContext&) { u14_step::place({.w71c4 = 1}); }),
                              .writes = u14_step::kWrites};
    const harness::Outcome o = harness::checked_run(kStep, s);
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(harness::own_cycles(kStep, kStep, kStepEnd, s).own, 96u);  // the argument changes no path
    const auto half = calls_to(o, 0x3A3148);
    ASSERT_EQ(half.size(), 1u);
    EXPECT_EQ(half[0].first, k.half);
    const auto word = calls_to(o, 0x3DB698);
    ASSERT_EQ(word.size(), 1u);
    EXPECT_EQ(word[0].first, sx(k.e));
    EXPECT_EQ(rd32(g(-0x71E0)), k.e);
  }
}

// A record is placed only with both +0x137 and +0x127 set: +0x137 alone places nothing.
TEST_F(StepBounds, PlusOne37AloneDoesNotPlaceARecord) {
  const struct {
    const char* what;
    u8 a127, b127;
    std::vector<u64> placed;  // 0x35C240's a0, in order
    u64 own;                  // 6 a record skipped, 22 placed
  } cases[] = {
      {"neither +0x127", 0, 0, {}, 12},
      {"B's +0x127 only", 0, 0x80, {B + 0x51C}, 28},
      {"A's +0x127 only", 0x80, 0, {A + 0x51C}, 28},
      {"both", 1, 1, {A + 0x51C, B + 0x51C}, 44},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    const harness::Setup s = u14_step::resumed({}, [&k] {
      ram(A + 0x137)[0] = 1;
      ram(B + 0x137)[0] = 0x80;
      ram(A + 0x127)[0] = k.a127;
      ram(B + 0x127)[0] = k.b127;
    });
    const harness::Outcome o = harness::checked_run(0x36DAE0, s);
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(harness::own_cycles(0x36DAE0, 0x36DAE0, 0x36DB90, s).own, k.own);
    std::vector<u64> placed;
    for (const auto& c : calls_to(o, 0x35C240)) placed.push_back(c.first);
    EXPECT_EQ(placed, k.placed);
    EXPECT_EQ(calls_to(o, 0x3D3C68).size(), k.placed.size());
    EXPECT_EQ(calls_to(o, 0x35C2C8).size(), k.placed.size());
  }
}

// 0x371C68 runs only when the second test of 0x3D3228 answers 0; any other answer, negative too, skips it.
TEST_F(StepBounds, TheSecondTestsAnswerSkipsTheRoutineAfterIt) {
  for (const u64 v : {u64{0}, u64{1}, sx(0x80000000u)}) {
    SCOPED_TRACE(v);
    harness::reset_run();
    const harness::Setup s = answered({}, v);
    const harness::Outcome o = harness::checked_run(0x36DBC8, s);
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(harness::own_cycles(0x36DBC8, 0x36DBC8, 0x36DBD8, s).own, v == 0 ? 4u : 2u);
    EXPECT_EQ(probed(0x371C68), v == 0);
    EXPECT_TRUE(probed(0x371D68));
  }
}

// With gp-0x71CC clear, 0x36E178 answers 1 when gp-0x7260 is set and the state word is 5: then neither
// record playing (+0x127) calls 0x375B60.
TEST_F(StepBounds, TheStateTestSkipsThePlayingRecordsCalls) {
  const struct {
    const char* what;
    u32 w7260, state;
    bool calls;
  } cases[] = {
      {"gp-0x7260 set, state 5", 0x80000000u, 5, false},
      {"gp-0x7260 set, state 7", 1, 7, true},
      {"gp-0x7260 clear, state 5", 0, 5, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    const harness::Setup s = u14_step::resumed({.w71cc = 0}, [&k] {
      wr32(g(-0x7260), k.w7260);
      wr32(g(-0x7268), k.state);
      ram(A + 0x127)[0] = 1;
      ram(B + 0x127)[0] = 0x81;
    });
    const harness::Outcome o = harness::checked_run(0x36DC20, s);
    ASSERT_TRUE(o.finished);
    // The test and its branch 7, the two calls 10 more.
    EXPECT_EQ(harness::own_cycles(0x36DC20, 0x36DC20, 0x36DC64, s).own, k.calls ? 17u : 7u);
    const std::vector<std::pair<u64, u64>> want =
        k.calls ? std::vector<std::pair<u64, u64>>{{A, B}, {B, A}} : std::vector<std::pair<u64, u64>>{};
    EXPECT_EQ(calls_to(o, 0x375B60), want);
    EXPECT_EQ(calls_to(o, 0x375290).size(), 1u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.state);
  }
}

}  // namespace
