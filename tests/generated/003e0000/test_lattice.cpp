#include <gtest/gtest.h>
namespace {
TEST(LatticePending, Placeholder) {}
}  // namespace
