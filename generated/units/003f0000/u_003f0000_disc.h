#pragma once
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
