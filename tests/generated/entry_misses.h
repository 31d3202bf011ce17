#pragma once
// For the tests of a partly written unit: the entries outside its written
// routines still answer as the dispatcher's miss.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/clock.h"
#include "runtime/dispatch.h"
#include "runtime/ee_context.h"
#include "tests/generated/harness.h"
#include "tests/support/capture_stderr.h"

namespace unit_test {

// Every entry of the unit outside `written` (entry numbers after an unused
// [0], as harness::entries_in gives them) reports the miss at its own address
// and leaves the pc there with the unwind bit; `checked` counts them.
template <class Info>
testing::AssertionResult other_entries_miss(const std::vector<u32>& written, u32& checked) {
  checked = 0;
  testsupport::StderrCapture quiet;
  for (u32 e = 1; e <= Info::count; ++e) {
    if (std::find(written.begin() + 1, written.end(), e) != written.end()) continue;
    harness::reset_run();
    EeContext& c = ps2::live_context;
    c.gpr[31].lo = 0x1000;
    Info::fn(c, e, 0);
    char want[64];
    std::snprintf(want, sizeof want, "missing code at 0x%08X (ra 0x00001000)", Info::addr[e]);
    if (ps2::halt_reason() != want || c.pc != Info::addr[e] + 1)
      return testing::AssertionFailure() << "entry " << e << ": " << ps2::halt_reason() << ", pc 0x" << std::hex
                                         << c.pc;
    ++checked;
  }
  return testing::AssertionSuccess();
}

}  // namespace unit_test
