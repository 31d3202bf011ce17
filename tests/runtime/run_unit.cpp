/*
 * Provides two small guest routines and registers them as a unit the run loop can enter. boot_at()
 * registers the unit, resets hardware before kernel and places thread 1 at the chosen entry. One
 * routine sleeps for ever; the other logs its entry state once and then loops, counting passes and
 * calling the hook. The log, the counter and the hook survive boot_at(), so a test must clear them
 * itself.
 */
#include "tests/runtime/run_unit.h"

#include "generated/helpers/kit.h"
#include "hw/hw.h"
#include "kernel/kernel.h"
#include "runtime/clock.h"

using kit::Kind;
using kit::Origin;

// A woken sleeper re-enters at 0x21000C, behind its SYSCALL.
inline constexpr kit::Entry entries_00210000[] = {
    {0x210000, Origin::stated, Kind::call_target},
    {0x21000C, Origin::stated, Kind::syscall_return},
    {0x210100, Origin::stated, Kind::call_target},
    {0x210104, Origin::stated, Kind::loop_head},
};
TU_UNIT_ENTRIES(00210000, 4, entries_00210000)

namespace rununit {

std::vector<EntryRec> entries;
u64 passes = 0;
std::function<void(EeContext&)> on_spin;

namespace {

void record(EeContext& c) { entries.push_back(EntryRec{c.pc, c.budget, ps2::run_state.frame, ps2::cycle_now()}); }

void spin(EeContext& c) {
  ++passes;
  if (on_spin) on_spin(c);
}

}  // namespace

void register_unit() {
  static const UnitRecord records[] = {kit::record<kit::UnitInfo<0x210000>>()};
  register_units(records, 1);
}

void boot_at(u32 entry) {
  register_unit();
  ps2::hw::reset();
  ps2::kernel::reset();
  ps2::kernel::boot_main_thread(entry, 0, 0, 0);
}

}  // namespace rununit

#define R(n) c.gpr[n].lo

#define ROUTINES(X) X(0x210000, 0x210100) X(0x210100, 0x210200)

TU_UNIT_BEGIN(00210000, ROUTINES)

TU_ROUTINE(0x210000)
  TU_ENTRY(0x210000)
    R(3) = 50;  // SleepThread
  TU_SYSCALL(0x210008)
  TU_J(0x21000C, 0x210000, )
TU_ROUTINE_END

TU_ROUTINE(0x210100)
  TU_ENTRY(0x210100)
    rununit::record(c);
  TU_ENTRY(0x210104)
    R(8) = R(8) + 1;
    rununit::spin(c);
  TU_B(0x21010C, true, 0x210104, )
  TU_JR_RA(0x210114, )
TU_ROUTINE_END

TU_UNIT_END(00210000)
