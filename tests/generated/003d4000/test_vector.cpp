// The source vector of unit 0x3D4000 over the vector routines of unit
// 0x348000 and the clear of unit 0x40C000 as written; the power routine is a
// recording stub whose answer is scripted. The output against the host's
// unit direction times the factor, within the console's rounding.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/generated/003d4000/field_test.h"

namespace {

using namespace field_test;

constexpr float kPowAnswer = 0.8125f;

class Vector : public Fixture<0x3D4000, 0x40C000, 0x348000, 0x404000> {};

harness::Setup setup(const Source& s, const Position& p) {
  return {.init = from_marked(kSp, kGp, [s, p](EeContext& c) {
            place_field(s, p);
            harness::script(kPow, {.v0 = 0, .f0 = bits(kPowAnswer), .writes = {}});
            enter_vector(c);
          }),
          .memory = {{ram(kOut), 0x20}},
          .writes = {{kOut, 0x10}},
          .frame = 0x60};
}

TEST_F(Vector, UnitDirectionTimesTheFactor) {
  const Placing cases[] = {
      kInside,
      kBeyond,
      {"straight above", {7, 1.0f, 2, 2, -3}, {2, 9, -3}},
      {"below, negative strength", {1, -3.0f, 5, 5, 5}, {5.5f, -20, 5}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(kVector, setup(k.s, k.p));
    EXPECT_EQ(call_targets(o), (std::vector<u32>{kPow}));
    double d[3] = {double{k.p.x} - k.s.x, double{k.p.y} - k.s.y, double{k.p.z} - k.s.z};
    if (d[0] == 0.0 && d[2] == 0.0) d[0] = d[2] = kZeroDir;
    const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const double h = std::hypot(double{k.p.x} - k.s.x, double{k.p.z} - k.s.z);
    const double f = double{k.s.strength} * kPowAnswer * (1.0 - h / kDivisor);
    for (u32 i = 0; i < 3; ++i) EXPECT_NEAR(rdf(kOut + 4 * i), d[i] / len * f, 2e-5 * (1.0 + std::fabs(f))) << i;
    EXPECT_EQ(rdf(kOut + 0xC), 0.0f) << "w: normalised to 0.0, then scaled";
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[s2].lo, kSavedS2);
  }
}

}  // namespace
