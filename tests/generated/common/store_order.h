#pragma once
// The order of a run's stores: how tests see the order in which a routine
// writes its words.
#include <vector>

#include "tests/generated/common/harness.h"

namespace store_order {

// The addresses a run of the units under test stored to in [first, end), in order.
inline std::vector<u32> addresses(const harness::Outcome& o, u32 first = 0, u32 end = 0xFFFFFFFFu) {
  std::vector<u32> got;
  for (const harness::Span& s : o.stores)
    if (s.addr >= first && s.addr < end) got.push_back(s.addr);
  return got;
}

}  // namespace store_order
