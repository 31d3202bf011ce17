#pragma once
// A run's stub calls to one target, in order.
#include <vector>

#include "tests/generated/common/harness.h"

namespace unit_test {

inline std::vector<harness::StubCall> stub_calls_to(const harness::Outcome& o, u32 target) {
  std::vector<harness::StubCall> r;
  for (const harness::StubCall& k : o.calls)
    if (k.target == target) r.push_back(k);
  return r;
}

}  // namespace unit_test
