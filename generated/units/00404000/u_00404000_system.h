#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x404000: IOP reset and reboot, SIF flags, thread wake-up, the debug-channel wrappers (0x404000-0x404507) and the remote-command client (0x404AD8-0x40508F).
// Start and end (first address past) of each routine, in address order.
//
// Placed, not read: the entries and the loop costs (7 a byte in the reset's
// and the reboot's copies and the reboot's length loop, 7 a pass of the two
// waits of the remote client and 7 an argument word of its copy) are stated;
// the other blocks are placed, a block's words that no instruction here
// names standing for the guest's no-ops:
//   guest_iop_reset        3, 3, 8 then 2 into the copy, the packet and
//                          descriptor 23, 3, the test 2, then 2, 3, 4, 3
//                          for the register writes, 1 and the return 5
//   guest_sif_flag_10000_set   4, return 6
//   guest_sif_flag_40000_take  4, test 4, 2, 2, then 1 and the return 3
//                          (the return alone on the 0 path)
//   guest_iop_reboot       head 9 then 1 into the length loop; the length
//                          test 5; the message 3 and 2; 2, 2; the copy
//                          set-ups 4 + 1 and 3; the zero byte and the call
//                          4; return 5
//   guest_wakeup_thread    6 and the system call; 2; the other thread 3
//                          and 2; the caller 2, 3, 2, 2, then 1 and the
//                          system call, 3 into the loop, 2 a rotation, 2
//                          with the system call, 2 the test; return 6 (5
//                          with the other thread's result)
//   DECI2 wrappers         the return 3 each; before the call 14, 6, 9, 6,
//                          10, 10, 6, 6, 6 (one filler word where the block
//                          ends short of the stated return point)
//   guest_remote_init      head 10; bind 5; its test 2; the message 2 and 1
//                          into the endless loop of 7 a pass; 3 into the
//                          countdown of 7 a pass; the client test 3; 2, 3;
//                          return 7
//   guest_remote_command   prologue 28 with 2 into the copy loop of 7 a
//                          word; the wait selector 2 and 3; the dispatch:
//                          the first test 3, 0x6240 3 and 3, the six codes
//                          3 then 2 a test, 2 or 3 or 4 for the slot; the
//                          general tests 3, 3, 2 and 2; set-ups before the
//                          call: receive 10, 0x7600's message 5, send 15
//                          (12 from the plain send class), default 10;
//                          after the call 2, or 1 for the reply word; the
//                          return 1 + 7 (7 for the recorded callbacks)
//   guest_remote_start_server  7, 13, 4, return 7
//   guest_remote_server_thread  4, 2, 3, 10, 2, return 3
//   guest_remote_server_dispatch  head 8, then 6 to the jump through the
//                          table; case bodies 4 each (the joined pair 4,
//                          then 3 from the join) with 2 back (1 from the
//                          last) and the return 3
// Words 0x40445C-0x40448F, the words after each return up to the next
// routine and 0x404D58-0x404DA3 are never executed.
#define ROUTINES_00404000_SYSTEM(X)                            \
  X(0x404000, 0x404120) /* guest_iop_reset (body) */           \
  X(0x404120, 0x404148) /* guest_sif_flag_10000_set */         \
  X(0x404148, 0x404190) /* guest_sif_flag_40000_take */        \
  X(0x404190, 0x404288) /* guest_iop_reboot */                 \
  X(0x404288, 0x404328) /* guest_wakeup_thread */              \
  X(0x404328, 0x404370) /* guest_deci2_call_1 */               \
  X(0x404370, 0x404398) /* guest_deci2_call_2 */               \
  X(0x404398, 0x4043C8) /* guest_deci2_call_3 */               \
  X(0x4043C8, 0x4043F0) /* guest_deci2_call_4 */               \
  X(0x4043F0, 0x404428) /* guest_deci2_call_neg5 */            \
  X(0x404428, 0x40445C) /* guest_deci2_call_neg6 */            \
  X(0x404490, 0x4044B8) /* guest_deci2_call_neg8 */            \
  X(0x4044B8, 0x4044E0) /* guest_deci2_call_neg9 */            \
  X(0x4044E0, 0x404508) /* guest_deci2_call_16 */
#define ROUTINES_00404000_REMOTE(X)                            \
  X(0x404AD8, 0x404BB8) /* guest_remote_init */                \
  X(0x404BB8, 0x404E50) /* guest_remote_command */             \
  X(0x404E50, 0x404ED0) /* guest_remote_start_server */        \
  X(0x404ED0, 0x404F38) /* guest_remote_server_thread */       \
  X(0x404F38, 0x405090) /* guest_remote_server_dispatch */

namespace tu_00404000_system_saved {
// The body of guest_iop_reset: its head at 0x403FF0 in the unit before made
// the 64-byte frame and saved s0 and s1; this part restores them and closes it.
[[maybe_unused]] inline constexpr kit::SavedChange kChanges[] = {
    {0x404000, 1u << ee_regs::s0 | 1u << ee_regs::s1 | 1u << ee_regs::sp, 0,
     "the body of guest_iop_reset, entered inside the frame its head at 0x403FF0 made: it restores s0, s1 "
     "and sp from that frame"},
};
}  // namespace tu_00404000_system_saved

namespace tu_00404000_system_marks {
// Compares whose operand cannot have its top bit set.
[[maybe_unused]] inline constexpr kit::TwinMark kSystemTwinMarks[] = {
    {0x40413C, 0x404140, kit::TwinKind::compare, "the flag word is masked to bit 16 just before"},
    {0x4041DC, 0x4041E0, kit::TwinKind::compare,
     "the name's length plus 11: the walk ends within 2^29 bytes, memory past RAM and its mirrors reading 0"},
};
}  // namespace tu_00404000_system_marks
