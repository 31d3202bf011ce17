#pragma once
// The stub calls a routine made itself, apart from its callees' own: the
// calls at the depth of its first (a real callee's calls lie deeper).
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/generated/common/unit_test.h"

namespace direct_calls {

// A call expected: its target and the first argument registers (a0, a1, ...).
struct Call {
  u32 target;
  std::vector<u64> a = {};
};

inline std::vector<harness::StubCall> direct(const harness::Outcome& o) {
  std::vector<harness::StubCall> d;
  u32 depth = ~0u;
  for (const harness::StubCall& k : o.calls) depth = std::min(depth, k.depth);
  for (const harness::StubCall& k : o.calls)
    if (k.depth == depth) d.push_back(k);
  return d;
}

inline void expect_calls(const harness::Outcome& o, const std::vector<Call>& want) {
  const std::vector<harness::StubCall> got = direct(o);
  ASSERT_EQ(got.size(), want.size()) << testing::PrintToString(unit_test::call_targets(got));
  for (u32 i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "call " << i << " to 0x" << std::hex << want[i].target);
    EXPECT_EQ(got[i].target, want[i].target);
    for (u32 j = 0; j < want[i].a.size(); ++j) EXPECT_EQ(got[i].a[j], want[i].a[j]) << "a" << j;
  }
}

// Whether the last run passed the label (the harness probes record each).
inline bool reached(u32 label) {
  for (u32 a : harness::probes())
    if (a == label) return true;
  return false;
}

}  // namespace direct_calls
