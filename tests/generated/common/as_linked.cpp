// For tests of the units as the program links them, with the harness: the
// program's units in the dev and Windows builds are the probed ones, and the
// probes stay silent there, so the harness's hooks come out before the first
// test (after every static initialiser, the harness's included).
#include <gtest/gtest.h>

#include "tests/generated/common/harness.h"

namespace {

class AsLinked : public testing::Environment {
 public:
  void SetUp() override {
    kit::probe_hook = nullptr;
    kit::probe_frame_hook = nullptr;
    kit::store_hook = nullptr;
  }
};

const testing::Environment* const g_as_linked = testing::AddGlobalTestEnvironment(new AsLinked);

}  // namespace
