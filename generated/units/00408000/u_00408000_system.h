#pragma once
// Unit 0x408000: the start-up and exit routine lists (0x40B860-0x40B987).
// Start and end (first address past) of each routine, in address order.
//
// Placed, not read: the loop costs (7 a pass of the exit list, 9 a counted
// word and 5 a call of the start-up list) and the six instructions before the
// jump of the once-routine are stated; the other blocks are placed:
//   guest_run_exit_list       head 8, then 2 into the loop (a filler word
//                             before the 8-aligned loop head); return 4
//   guest_run_startup_list    head 10; word 1's test 3, then 3 into the count
//                             loop; the count and its test 3, then 6 into
//                             the call loop (two filler words); return 5
//   guest_run_startup_list_once  test 4, then 2 for the return or the jump
#define ROUTINES_00408000_SYSTEM(X)                          \
  X(0x40B860, 0x40B8B8) /* guest_run_exit_list */            \
  X(0x40B8B8, 0x40B968) /* guest_run_startup_list */         \
  X(0x40B968, 0x40B988) /* guest_run_startup_list_once */
