// The elementary-function unit's results against values worked out apart
// from any C library's single-precision functions.
#include "vu/vu_efu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

float fl(uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}
uint32_t bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

struct Pair {
  uint32_t in, out;
};

// sin rounded once to single from a correctly rounded double sine; the large
// arguments need the exact reduction.
TEST(VuEfu, SineOfSmallLargeAndNegativeArguments) {
  const Pair cases[] = {
      {0x3A83126Fu, 0x3A83126Eu},  // 0.001
      {0x3F000000u, 0x3EF57744u},  // 0.5
      {0x3F490FDAu, 0x3F3504F3u},  // just below pi/4
      {0x3F490FDBu, 0x3F3504F3u},  // just above pi/4
      {0x3F800000u, 0x3F576AA4u},  // 1
      {0x40490FDBu, 0xB3BBBD2Eu},  // single pi
      {0x3FC90FDBu, 0x3F800000u},  // single pi/2
      {0x42C80000u, 0xBF01A12Eu},  // 100
      {0x461C4000u, 0xBE9C797Du},  // 10000
      {0x47F12065u, 0xBF7FA83Du},  // 123456.79
      {0x4B189680u, 0x3ED7520Au},  // 1e7
      {0x4B800000u, 0xBF47917Cu},  // 2^24
      {0x501502F9u, 0xBEF99A64u},  // 1e10
      {0x5F000000u, 0x3F7FFB70u},  // 2^63
      {0x60AD78ECu, 0x3F281569u},  // 1e20
      {0x7149F2CAu, 0xBF4A89B0u},  // 1e30
      {0x7F7FFFFFu, 0xBF0599B3u},  // the largest single
      {0xBF800000u, 0xBF576AA4u},  // -1
      {0xC7F12065u, 0x3F7FA83Du},  // -123456.79
      {0xFF7FFFFFu, 0x3F0599B3u},  // the most negative single
      {0x00000000u, 0x00000000u},
      {0x80000000u, 0x80000000u},
  };
  for (const Pair& c : cases) EXPECT_EQ(bits(vu_efu::sin(fl(c.in))), c.out) << std::hex << c.in;
}

// Where every library's double sine is exact to the last bit or so, rounding
// it to single must give the reduction's result.
TEST(VuEfu, SineAgreesWithTheDoubleSineBelowAThousand) {
  int bad = 0;
  for (uint32_t u = 0x3F000000u; u < 0x447A0000u; u += 101) {
    const float x = fl(u);
    const float want = static_cast<float>(std::sin(static_cast<double>(x)));
    if (bits(vu_efu::sin(x)) != bits(want) || bits(vu_efu::sin(-x)) != bits(-want)) ++bad;
  }
  EXPECT_EQ(bad, 0);
}

TEST(VuEfu, ArctangentAndExponentRoundOnce) {
  const Pair atan_cases[] = {
      {0x3F800000u, 0x3F490FDBu}, {0xBF800000u, 0xBF490FDBu}, {0x41200000u, 0x3FBC4DE9u}, {0, 0}};
  for (const Pair& c : atan_cases) EXPECT_EQ(bits(vu_efu::atan(fl(c.in))), c.out) << std::hex << c.in;
  const Pair exp_cases[] = {
      {0xBF800000u, 0x3EBC5AB2u}, {0x3F800000u, 0x402DF854u}, {0xC1200000u, 0x383E6BCEu}, {0, 0x3F800000u}};
  for (const Pair& c : exp_cases) EXPECT_EQ(bits(vu_efu::exp(fl(c.in))), c.out) << std::hex << c.in;
  EXPECT_EQ(bits(vu_efu::atan2(1.0f, 1.0f)), 0x3F490FDBu);
  EXPECT_EQ(bits(vu_efu::atan2(0.0f, -1.0f)), 0x40490FDBu);
  EXPECT_EQ(bits(vu_efu::atan2(-0.0f, 1.0f)), 0x80000000u);
}

}  // namespace
