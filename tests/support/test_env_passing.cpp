// The test environment: every variable tarnvik_test's ENV lists reaches the
// test, and the helpers that set and remove variables.
#include <cstdlib>

#include <gtest/gtest.h>

#include "tests/support/env.h"

TEST(TestEnvironment, EveryListedVariableReachesTheTest) {
  ASSERT_NE(std::getenv("TARNVIK_ENV_FIRST"), nullptr);
  ASSERT_NE(std::getenv("TARNVIK_ENV_SECOND"), nullptr);
  EXPECT_STREQ(std::getenv("TARNVIK_ENV_FIRST"), "1");
  EXPECT_STREQ(std::getenv("TARNVIK_ENV_SECOND"), "two words");
}

// An empty value is a set variable, not a removed one, on every system.
TEST(TestEnvironment, SetEnvKeepsAnEmptyValueAndUnsetRemoves) {
  const struct {
    const char* value;
    const char* seen;  // nullptr: unset
  } cases[] = {{"a", "a"}, {"", ""}, {"two words", "two words"}, {nullptr, nullptr}, {"", ""}, {"b", "b"}};
  for (const auto& c : cases) {
    if (c.value != nullptr)
      testsupport::set_env("TARNVIK_ENV_EMPTY", c.value);
    else
      testsupport::unset_env("TARNVIK_ENV_EMPTY");
    const char* got = std::getenv("TARNVIK_ENV_EMPTY");
    if (c.seen == nullptr) {
      EXPECT_EQ(got, nullptr);
    } else {
      ASSERT_NE(got, nullptr) << "after setting \"" << c.value << "\"";
      EXPECT_STREQ(got, c.seen);
    }
  }
  testsupport::unset_env("TARNVIK_ENV_EMPTY");
}
