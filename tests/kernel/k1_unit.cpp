/*
 * Plays the guest side of the system call tests with hand-written routines at 0x200000. The waiter
 * and the signaller each log a record, make a semaphore call, log again and then ask to exit, so
 * the order of tags and thread ids in the log shows when the kernel switched. Both take their
 * semaphore from r16, which must be set in the thread's registers before it runs.
 */
#include "tests/kernel/k1_unit.h"

#include "generated/helpers/kit.h"
#include "kernel/kernel_state.h"

using kit::Kind;
using kit::Origin;

inline constexpr kit::Entry entries_00200000[] = {
    {0x200000, Origin::stated, Kind::call_target},
    {0x200100, Origin::stated, Kind::call_target},
    {0x20010C, Origin::stated, Kind::syscall_return},
    {0x200118, Origin::stated, Kind::syscall_return},
    {0x200200, Origin::stated, Kind::call_target},
    {0x20020C, Origin::stated, Kind::syscall_return},
    {0x200218, Origin::stated, Kind::syscall_return},
    {0x200300, Origin::stated, Kind::call_target},
};
// The count must match the table, which has 8 entries.
TU_UNIT_ENTRIES(00200000, 8, entries_00200000)

namespace k1unit {

std::vector<Rec> log;

namespace {

void record(EeContext& c, Tag tag) {
  const auto& k = ps2::kernel::kstate();
  log.push_back(Rec{tag,
                    c.gpr[2].lo,
                    k.current,
                    {c.gpr[4].lo, c.gpr[5].lo, c.gpr[6].lo, c.gpr[7].lo},
                    c.gpr[28].lo,
                    c.gpr[29].lo,
                    c.gpr[31].lo,
                    k.in_handler});
}

}  // namespace

void register_unit() {
  static const UnitRecord records[] = {kit::record<kit::UnitInfo<0x200000>>()};
  register_units(records, 1);
}

}  // namespace k1unit

#define R(n) c.gpr[n].lo

#define ROUTINES(X) X(0x200000, 0x200010) X(0x200100, 0x200200) X(0x200200, 0x200300) X(0x200300, 0x200310)

TU_UNIT_BEGIN(00200000, ROUTINES)

TU_ROUTINE(0x200000)
  TU_ENTRY(0x200000)
    k1unit::record(c, k1unit::kVectorHit);
    // Passing on only the sign-extended low word would give 0xFFFFFFFF80000001, so a test can tell
    // whether the upper half was dropped.
    R(2) = 0x1234567880000001ull;
  TU_JR_RA(0x200004, )
TU_ROUTINE_END

TU_ROUTINE(0x200100)
  TU_ENTRY(0x200100)
    k1unit::record(c, k1unit::kWaiterBefore);
    // 68 is WaitSema. If it blocks, this activation ends and the thread comes back later at
    // 0x20010C.
    R(3) = 68;
    R(4) = R(16);
  TU_SYSCALL(0x200108)
    k1unit::record(c, k1unit::kWaiterAfter);
    // 35 is ExitThread, which is not expected to come back, so a kWaiterEnd record in the log
    // means that the thread wrongly went on.
    R(3) = 35;
  TU_SYSCALL(0x200114)
    k1unit::record(c, k1unit::kWaiterEnd);
  TU_JR_RA(0x20011C, )
TU_ROUTINE_END

TU_ROUTINE(0x200200)
  TU_ENTRY(0x200200)
    k1unit::record(c, k1unit::kSignallerBefore);
    // 66 is SignalSema. It can switch to the thread it wakes, in which case kSignallerAfter is
    // logged only once this thread runs again.
    R(3) = 66;
    R(4) = R(16);
  TU_SYSCALL(0x200208)
    k1unit::record(c, k1unit::kSignallerAfter);
    R(3) = 35;
  TU_SYSCALL(0x200214)
    k1unit::record(c, k1unit::kSignallerEnd);
  TU_JR_RA(0x20021C, )
TU_ROUTINE_END

TU_ROUTINE(0x200300)
  TU_ENTRY(0x200300)
  TU_JR_RA(0x200300, )
TU_ROUTINE_END

TU_UNIT_END(00200000)
