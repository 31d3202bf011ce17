/*
 * Supplies two address lists, the short system-call stubs and the routines built around them, plus
 * a table recording how each routine's instruction words are split into cycle charges. Each list
 * is a macro that applies a caller-supplied two-argument macro X to every start and end pair, so
 * one list can serve several expansions and be joined into a unit's full routine list, as unit
 * 0x404000 does with its own sub-lists. Ends are exclusive, and the stub list has gaps: nothing
 * covers 0x400060-0x40006F, for example. The table is compile-time data marked as possibly unused,
 * so a range changed in a list must be matched there by hand.
 */
#pragma once
#include "generated/helpers/twin_mark.h"
#include "generated/units/common/syscall_stub.h"

// Unit 0x400000: the system-call stubs and vblank waits (0x400000-0x4006DF);
// the C library's system interface and the interrupt, DMAC and alarm
// wrappers (0x4007D8-0x400D07).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00400000_STUBS(X)                                                         \
  X(0x400000, 0x400010) X(0x400010, 0x400020) X(0x400020, 0x400030) X(0x400030, 0x400040) \
  X(0x400040, 0x400050) X(0x400050, 0x400060) X(0x400070, 0x400080) X(0x400090, 0x4000A0) \
  X(0x4000D0, 0x4000E0) X(0x4000E0, 0x4000F0) X(0x4000F0, 0x400100) X(0x400100, 0x400110) \
  X(0x400120, 0x400130) X(0x400160, 0x400170) X(0x400180, 0x400190) X(0x4001C0, 0x4001D0) \
  X(0x4001E0, 0x4001F0) X(0x4001F0, 0x400200) X(0x400200, 0x400210) X(0x400210, 0x400220) \
  X(0x400220, 0x400230) X(0x400230, 0x400240) X(0x400460, 0x400470) X(0x4004B0, 0x4004C0) \
  X(0x400500, 0x400510) X(0x400520, 0x400530) X(0x400550, 0x400560) X(0x400570, 0x400580) \
  X(0x4005A0, 0x4005B0) X(0x4005B0, 0x4005C0) X(0x4005C0, 0x4005D0) X(0x4005D0, 0x4005E0) \
  X(0x4005E0, 0x4005F0) X(0x4005F0, 0x400600) X(0x400610, 0x400620)                       \
  X(0x400650, 0x400688) /* guest_wait_vblank_start */                                     \
  X(0x400688, 0x4006E0) /* guest_wait_vsync_flag */
// Entries here run without gaps, each end being the next start, so moving one boundary means
// changing two entries. The address identifies a routine, not the name: guest_fail_eio stands at
// three addresses. Names sit in block comments because a line comment would run through the
// backslash and swallow the following entries. A range also counts words the layout table calls
// unreached, at four bytes a word: 0x4009D0-0x400A38 is 104 bytes or 26 words, which is 8 + 6 + 1
// + 2 + 3 + 1 + 3 = 24 charged for a single DI pass, plus the last two.
#define ROUTINES_00400000_SYSIF(X)                                                  \
  X(0x4007D8, 0x400800) /* guest_fail_eio */                                       \
  X(0x400800, 0x400810) /* guest_return_minus_one */                               \
  X(0x400810, 0x400818) /* guest_return_minus_one */                               \
  X(0x400818, 0x4008C0) /* guest_sbrk */                                           \
  X(0x4008C0, 0x4008C8) /* guest_return_one */                                     \
  X(0x4008C8, 0x4008E8) /* guest_fstat_char_device */                              \
  X(0x4008E8, 0x400910) /* guest_signal_exit */                                    \
  X(0x400910, 0x400938) /* guest_fail_eio */                                       \
  X(0x400938, 0x400960) /* guest_fail_eio */                                       \
  X(0x400960, 0x4009D0) /* guest_emit_hex_word */                                  \
  X(0x4009D0, 0x400A38) /* guest_disable_intc_locked */                            \
  X(0x400A38, 0x400AA0) /* guest_enable_intc_locked */                             \
  X(0x400AA0, 0x400B08) /* guest_disable_dmac_locked */                            \
  X(0x400B08, 0x400B70) /* guest_enable_dmac_locked */                             \
  X(0x400B70, 0x400BE0) /* guest_set_alarm_locked */                               \
  X(0x400BE0, 0x400C48) /* guest_release_alarm_locked */                           \
  X(0x400C48, 0x400C68) /* guest_ienable_intc */                                   \
  X(0x400C68, 0x400C88) /* guest_idisable_intc */                                  \
  X(0x400C88, 0x400CA8) /* guest_ienable_dmac */                                   \
  X(0x400CA8, 0x400CC8) /* guest_idisable_dmac */                                  \
  X(0x400CC8, 0x400CE8) /* guest_iset_alarm */                                     \
  X(0x400CE8, 0x400D08) /* guest_irelease_alarm */

namespace tu_00400000_stubs_layout {
// The stated values are the entries and the ranges; every charge follows
// from the layout placed below (words counted with their delay slots).
[[maybe_unused]] inline constexpr kit::PlacedLayout kStubsPlacedLayout[] = {
    {0x400000, "stubs (also 0x3FFDE0-0x3FFFF0): li v1, SYSCALL, JR ra, nop: 1 before the call, 1 after it, 2 "
               "for the return"},
    {0x400650, "wait_vblank_start: v1 = INTC_STAT; 4 to the loop head, 4 a poll, 4 after; 0x400680-0x400684 "
               "unreached"},
    {0x400688, "wait_vsync_flag: 5 with the JAL, 5 to the loop head, 4 a poll of INTC_STAT and 3 of the flag, "
               "5 closing"},
    {0x4007D8, "fail_eio (also 0x400910, 0x400938): 4 with the JAL, 6 after"},
    {0x400818, "sbrk: 10 to the DI test (the increment in its delay slot), two nops, 6 a DI pass (sync.p), 4 "
               "with the EndOfHeap JAL (the new break in its delay slot), 3 to the error call, 2 + 4 on the error "
               "path, 3 on success, 2 + 1 (EI) + 5 closing"},
    {0x400960, "emit_hex_word: 4 to the loop head, 5 (+1 for a-f) + 4 a digit, 4 with the JAL, 3 after; "
               "0x4009B4-0x4009CC unreached"},
    {0x4009D0, "locked wrappers (also 0x400A38, 0x400AA0, 0x400B08, 0x400BE0): 8 to the DI test, 6 a DI pass "
               "(sync.p), a nop, 2 for the JAL, 3 + 1 (EI) + 3 after; the last two words unreached"},
    {0x400B70, "set_alarm_locked: as the others with two nops before the DI loop head and a0 & 0xFFFF just "
               "before the JAL"},
    {0x400C48, "interrupt-context wrappers: 4 with the JAL (the alarm's a0 & 0xFFFF in its delay slot), 3 "
               "after; the last word unreached"},
};
}  // namespace tu_00400000_stubs_layout
