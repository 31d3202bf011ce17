#pragma once
// The guest's stores into a stretch of the address space, in order, with
// their values, as the write watch reports them: how tests see the order of
// device-register stores (the devices' own register changes are not among
// them).
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "runtime/types.h"
#include "runtime/watch.h"
#include "tests/support/capture_stderr.h"

namespace watched {

struct Store {
  u32 addr, value;
  bool operator==(const Store&) const = default;
};
inline void PrintTo(const Store& s, std::ostream* os) { *os << std::hex << s.addr << " = " << s.value; }

// The stores into [lower, upper) while `run` runs.
inline std::vector<Store> stores(u32 lower, u32 upper, const std::function<void()>& run) {
  ps2::watch.lower = lower;
  ps2::watch.upper = upper;
  ps2::watch.enabled = 1;
  testsupport::StderrCapture cap;
  run();
  ps2::watch.enabled = 0;
  std::vector<Store> out;
  for (const std::string& l : cap.lines()) {
    unsigned addr = 0, value = 0;
    if (std::sscanf(l.c_str(), "[watch] write %x = %x", &addr, &value) == 2) out.push_back({addr, value});
  }
  return out;
}

}  // namespace watched
