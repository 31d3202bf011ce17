#pragma once
// The entry sweep over a family of unit 0x384000's routines: a run's
// set-up with the registers its inner entries read set after its init, and
// the routine's frame at the starting sp filled with the caller's return
// address 0x1000, the saved ra that an inner entry reloads.
#include <utility>
#include <vector>

#include "generated/units/common/all_entries.h"
#include "tests/generated/common/guest_ram.h"
#include "tests/generated/common/harness.h"
#include "tests/support/capture_stderr.h"

namespace u16_sweep {

inline testing::AssertionResult entries(const std::vector<u32>& mine, harness::Setup s, u32 frame,
                                        std::vector<std::pair<u32, u32>> regs = {}) {
  testsupport::StderrCapture quiet;
  const auto init = s.init;
  s.init = [init, frame, regs](EeContext& c) {
    init(c);
    for (const auto& [r, v] : regs) c.gpr[r].lo = v;
    const u32 sp = static_cast<u32>(c.gpr[29].lo);
    for (u32 off = 0; off < frame; off += 8) guest_ram::wr64(sp + off, 0x1000);
  };
  s.max_dispatches = 500;
  s.frame = frame;
  return harness::no_failures(harness::sweep_entries<kit::UnitInfo<0x384000>>(mine, s));
}

}  // namespace u16_sweep
