/*
 * Supplies small guest routines at 0x280000 that write down the machine state they were entered
 * with, so a test can check registers, status and handler depth afterwards. In a recording
 * routine, enter() logs first, then runs the hook set for that address and puts its answer in v0.
 * The log and the hooks are globals, so reset() has to run between tests, and register_unit() must
 * come before a routine is called.
 */
#include "tests/kernel/guest_routines.h"

#include "kernel/interrupts.h"
#include "kernel/kernel_state.h"

using kit::Kind;
using kit::Origin;

inline constexpr kit::Entry entries_00280000[] = {
    {0x280000, Origin::stated, Kind::call_target}, {0x280010, Origin::stated, Kind::call_target},
    {0x280020, Origin::stated, Kind::call_target}, {0x280030, Origin::stated, Kind::call_target},
    {0x280040, Origin::stated, Kind::call_target}, {0x280050, Origin::stated, Kind::call_target},
    {0x280060, Origin::stated, Kind::call_target}, {0x280070, Origin::stated, Kind::call_target},
    {0x280100, Origin::stated, Kind::call_target}, {0x280108, Origin::stated, Kind::syscall_return},
    {0x280200, Origin::stated, Kind::call_target}, {0x280204, Origin::stated, Kind::loop_head},
    {0x280300, Origin::stated, Kind::call_target},
};
// The 13 is the length of the table above and changes with it.
TU_UNIT_ENTRIES(00280000, 13, entries_00280000)

namespace guest {

std::vector<Entry> log;
std::map<u32, std::function<u32(EeContext&)>> hooks;

namespace {

void record(EeContext& c, u32 routine, bool after_syscall) {
  const auto& k = ps2::kernel::kstate();
  log.push_back(Entry{routine,
                      {c.gpr[4].lo, c.gpr[5].lo, c.gpr[6].lo, c.gpr[7].lo},
                      c.gpr[28].lo,
                      c.gpr[29].lo,
                      c.gpr[31].lo,
                      c.gpr[2].lo,
                      c.cop0[12],
                      k.in_handler,
                      ps2::kernel::interrupt_pending(),
                      k.handler_stack.size(),
                      k.handler_stack.empty() ? 0 : k.handler_stack.back(),
                      after_syscall});
}

}  // namespace

// The body of every recording routine.
void enter(EeContext& c, u32 routine) {
  // Logged before the hook runs, so the entry shows the state as the kernel made it, not what the
  // hook changed.
  record(c, routine, false);
  u32 v0 = 0;
  const auto it = hooks.find(routine);
  if (it != hooks.end()) v0 = it->second(c);
  // Written after the hook returns, so a hook sets v0 by its return value; writing gpr[2] itself
  // has no effect.
  c.gpr[2].lo = static_cast<u64>(static_cast<i64>(static_cast<i32>(v0)));
}

void after_syscall(EeContext& c) { record(c, kSyscaller, true); }

void reset() {
  log.clear();
  hooks.clear();
}

void register_unit() {
  // Static storage outlives the call, and later calls hand over the same array.
  static const UnitRecord records[] = {kit::record<kit::UnitInfo<0x280000>>()};
  register_units(records, 1);
}

}  // namespace guest

#define R(n) c.gpr[n].lo

#define ROUTINES(X)                                                                   \
  X(0x280000, 0x280010) X(0x280010, 0x280020) X(0x280020, 0x280030) X(0x280030, 0x280040) \
  X(0x280040, 0x280050) X(0x280050, 0x280060) X(0x280060, 0x280070) X(0x280070, 0x280080) \
  X(0x280100, 0x280110) X(0x280200, 0x280220) X(0x280300, 0x280310)

#define RECORDER(a)           \
  TU_ROUTINE(a)               \
    TU_ENTRY(a)               \
      guest::enter(c, a);     \
    TU_JR_RA(a + 4, )         \
  TU_ROUTINE_END

TU_UNIT_BEGIN(00280000, ROUTINES)

RECORDER(0x280000)
RECORDER(0x280010)
RECORDER(0x280020)
RECORDER(0x280030)
RECORDER(0x280040)
RECORDER(0x280050)
RECORDER(0x280060)
RECORDER(0x280070)

TU_ROUTINE(0x280100)
  TU_ENTRY(0x280100)
    guest::enter(c, 0x280100);
  // Runs with whatever the hook left in the registers, so a hook on 0x280100 picks the number and
  // arguments. Execution can resume at 0x280108, which the entry table lists for that reason.
  TU_SYSCALL(0x280104)
    guest::after_syscall(c);
  TU_JR_RA(0x280108, )
TU_ROUTINE_END

TU_ROUTINE(0x280200)
  TU_ENTRY(0x280200)
    R(2) = 0;
  TU_ENTRY(0x280204)
    R(2) = R(2) + 1;
  // The test comes after the addition: r4 = 3 gives three passes and v0 = 3. With r4 = 0 the first
  // pass already steps beyond the target.
  TU_B(0x280208, R(2) != R(4), 0x280204, )
  TU_JR_RA(0x280210, )
TU_ROUTINE_END

TU_ROUTINE(0x280300)
  TU_ENTRY(0x280300)
    R(9) = 0x1010;
  // Goes through r9, so the return address in ra is left unused.
  TU_JR(0x280304, 9, )
TU_ROUTINE_END

TU_UNIT_END(00280000)
