#pragma once
// The entries of a unit outside its written routines: each still answers as
// the dispatcher's miss at its own address.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/clock.h"
#include "runtime/dispatch.h"
#include "tests/generated/harness.h"
#include "tests/support/capture_stderr.h"

namespace entry_misses {

// `written` as harness::entries_in gives it (entries[0] unused). Passes when
// every other entry, entered with ra = 0x1000, halts on the miss at its own
// address with the resume bit on the pc; names the first that does not.
template <class Info>
testing::AssertionResult others_miss(const std::vector<u32>& written) {
  testsupport::StderrCapture quiet;
  u32 missed = 0;
  for (u32 e = 1; e <= Info::count; ++e) {
    if (std::count(written.begin() + 1, written.end(), e) != 0) continue;
    harness::reset_run();
    EeContext& c = ps2::live_context;
    c.gpr[31].lo = 0x1000;
    Info::fn(c, e, 0);
    char want[64];
    std::snprintf(want, sizeof want, "missing code at 0x%08X (ra 0x00001000)", Info::addr[e]);
    if (ps2::halt_reason() != want || c.pc != (Info::addr[e] | 1u))
      return testing::AssertionFailure() << "entry " << e << ": " << ps2::halt_reason();
    ++missed;
  }
  if (missed + written.size() - 1 != Info::count)
    return testing::AssertionFailure() << missed << " misses and " << written.size() - 1 << " written of "
                                       << Info::count;
  return testing::AssertionSuccess();
}

}  // namespace entry_misses
