#include "fuzz/state_fixture.h"

#include "hw/hw.h"
#include "iop/boot.h"
#include "kernel/interrupts.h"
#include "kernel/kernel.h"
#include "runtime/clock.h"
#include "runtime/ee_context.h"
#include "runtime/memory.h"
#include "state/machine.h"
#include "state/stream.h"

namespace fuzz {

void reset_machine() {
  ps2::hw::reset();
  ps2::kernel::reset();
  iop_reset();
  ps2::live_context = EeContext{};
  ps2::run_state.cycle_base = 0;
  ps2::run_state.slice = 0;
  ps2::run_state.frame = 0;
  ps2::run_state.iop_mark = 0;
  ps2::replace_event_queue({});
}

std::vector<Input> saved_states() {
  std::vector<Input> out;
  auto save = [&out] {
    ps2::state::Writer w;
    ps2::serialize_machine(w);
    out.push_back(std::move(w.buffer));
  };
  reset_machine();
  ps2::schedule_event(0, ps2::kPalFieldCycles, nullptr);
  save();
  ps2::run_state.cycle_base = 0x123456789ull;
  ps2::run_state.iop_mark = ps2::cycle_now();
  ps2::run_state.frame = 77;
  ps2::schedule_event(0, ps2::cycle_now() + ps2::kPalFieldCycles, nullptr);
  ps2::schedule_event(101, ps2::cycle_now() + 1000, nullptr);
  ps2::schedule_event(ps2::hw::kTimerEvent0 + 1, ps2::kNoEvent, nullptr);
  ps2::live_context.gpr[4].lo = 3;  // SetAlarm(3 scanlines, handler, argument)
  ps2::live_context.gpr[5].lo = 0x00300000;
  ps2::kernel::set_alarm(ps2::live_context);
  save();
  reset_machine();
  return out;
}

}  // namespace fuzz
