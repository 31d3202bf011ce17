#pragma once
// Every entry of a unit outside the routines written so far still answers as
// the dispatcher's miss at its own address.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/clock.h"
#include "runtime/dispatch.h"
#include "tests/generated/harness.h"
#include "tests/support/capture_stderr.h"

namespace unit_test {

// `written` as harness::entries_in gives it (entries[0] unused). Passes when
// each other entry, entered with ra = 0x1000, halts with the miss at its
// address and pc = that address with bit 0 set; `checked` counts them.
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
    if (ps2::halt_reason() != want)
      return testing::AssertionFailure() << "entry " << e << ": " << ps2::halt_reason() << ", not " << want;
    if (c.pc != Info::addr[e] + 1) return testing::AssertionFailure() << "entry " << e << ": pc " << c.pc;
    ++checked;
  }
  return testing::AssertionSuccess();
}

}  // namespace unit_test
