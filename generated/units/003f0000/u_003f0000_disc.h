#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3F0000: the first half of the disc client library (0x3F3320-0x3F3FFF):
// the callback, the end functions, the callback thread and its start, the
// semaphores, the notification call, the file search, the command lock, the
// status query and the head of the extent-list read.
// Start and end (first address past) of each routine, in address order.
// 0x3F34EC-0x3F352F (the thread start's head) and 0x3F3744-0x3F386F hold no
// entry and stay misses.
#define ROUTINES_003F0000_DISC(X)                                                          \
  X(0x3F3320, 0x3F3360) /* guest_disc_set_callback */                                     \
  X(0x3F3360, 0x3F3418) /* guest_disc_call_end */                                         \
  X(0x3F3418, 0x3F34EC) /* guest_disc_callback_thread */                                  \
  X(0x3F3530, 0x3F35C8) /* guest_disc_thread_start_tail */                                \
  X(0x3F35C8, 0x3F3660) /* guest_disc_read_end */                                         \
  X(0x3F3660, 0x3F36E8) /* guest_disc_create_semas */                                     \
  X(0x3F36E8, 0x3F3744) /* guest_disc_shutdown */                                         \
  X(0x3F3870, 0x3F39D0) /* guest_disc_arm_notify */                                       \
  X(0x3F39D0, 0x3F3CC0) /* guest_disc_search */                                           \
  X(0x3F3CC0, 0x3F3E40) /* guest_disc_lock_main */                                        \
  X(0x3F3E40, 0x3F3F08) /* guest_disc_status */                                           \
  X(0x3F3F08, 0x3F4000) /* guest_disc_read_extents (head; continues at 0x3F4000) */

namespace tu_003f0000_disc_saved {
[[maybe_unused]] inline constexpr kit::SavedChange kChanges[] = {
    {0x3F3530,
     1u << ee_regs::s0 | 1u << ee_regs::s1 | 1u << ee_regs::s2 | 1u << ee_regs::s3 | 1u << ee_regs::s4 |
         1u << ee_regs::sp,
     0,
     "the tail of the thread start, entered by address inside its head's frame with s0 the stack size, s1 the "
     "priority, s2 the stack address, s3 the result and s4 0x4F0000: it restores the head's frame"},
    {0x3F3F08,
     1u << ee_regs::s0 | 1u << ee_regs::s1 | 1u << ee_regs::s2 | 1u << ee_regs::s3 | 1u << ee_regs::s5 |
         1u << ee_regs::s6 | 1u << ee_regs::s7 | 1u << ee_regs::fp,
     0,
     "the head of guest_disc_read_extents: it continues at 0x3F4000 in the next unit with s2, s3, s5-s7 and fp "
     "set, which restores the frame"},
};
}  // namespace tu_003f0000_disc_saved
