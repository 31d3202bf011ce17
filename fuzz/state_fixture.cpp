#include "fuzz/state_fixture.h"

#include <cstring>
#include <map>
#include <stdexcept>

#include "hw/hw.h"
#include "iop/boot.h"
#include "kernel/interrupts.h"
#include "sif/sif.h"
#include "kernel/kernel.h"
#include "runtime/clock.h"
#include "runtime/ee_context.h"
#include "runtime/memory.h"
#include "state/machine.h"
#include "state/stream.h"

namespace fuzz {

namespace {

void reset_clock() {
  ps2::live_context = EeContext{};
  ps2::run_state.cycle_base = 0;
  ps2::run_state.slice = 0;
  ps2::run_state.frame = 0;
  ps2::run_state.iop_mark = 0;
  ps2::replace_event_queue({});
}

// The SIF's servers right after reset_machine. A failed SIF load keeps the
// servers it read, and the boot section's native servers load only over
// native ones: these are put back first.
std::map<u32, ps2::sif::Server> g_boot_servers;

// Every section but the EE's as saved right after reset_machine.
const std::vector<Input>& boot_sections() {
  static const std::vector<Input> saved = [] {
    reset_machine();
    g_boot_servers = ps2::sif::state.servers;
    std::vector<Input> out(ps2::state_section_count());
    for (std::size_t i = 1; i < out.size(); ++i) {
      ps2::state::Writer w;
      w.version = ps2::kStateVersion;
      ps2::serialize_state_section(w, i);
      out[i] = std::move(w.buffer);
    }
    return out;
  }();
  return saved;
}

// False when the section cannot be loaded back.
bool load_boot_section(std::size_t i) {
  const Input& b = boot_sections()[i];
  ps2::sif::state.servers = g_boot_servers;
  ps2::state::Reader r(b.data(), b.data() + b.size());
  r.version = ps2::kStateVersion;
  try {
    ps2::serialize_state_section(r, i);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

}  // namespace

void reset_machine() {
  ps2::hw::reset();
  ps2::kernel::reset();
  iop_reset();
  reset_clock();
}

void reset_sections(std::size_t first, std::size_t last) {
  const std::size_t n = boot_sections().size();
  reset_clock();
  for (std::size_t i = first < 1 ? 1 : first; i < n && i <= last; ++i)
    if (!load_boot_section(i)) return reset_machine();
}

std::size_t section_of_tag(const void* tag) {
  const std::vector<Input>& b = boot_sections();
  for (std::size_t i = b.size(); i-- > 1;)
    if (b[i].size() >= 8 && std::memcmp(b[i].data(), tag, 8) == 0) return i;
  return 0;
}

void reset_section(std::size_t only) {
  boot_sections();
  reset_clock();
  if (only >= 1 && only < boot_sections().size() && !load_boot_section(only)) reset_machine();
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
