// Tests that set several variables through tarnvik_test's ENV see all of them.
#include <cstdlib>

#include <gtest/gtest.h>

TEST(TestEnvironment, EveryListedVariableReachesTheTest) {
  ASSERT_NE(std::getenv("TARNVIK_ENV_FIRST"), nullptr);
  ASSERT_NE(std::getenv("TARNVIK_ENV_SECOND"), nullptr);
  EXPECT_STREQ(std::getenv("TARNVIK_ENV_FIRST"), "1");
  EXPECT_STREQ(std::getenv("TARNVIK_ENV_SECOND"), "two words");
}
