#pragma once
// Unit 0x414000: the data-cache range walks with interrupts masked
// (0x415410-0x415660).
// Start and end (first address past) of each routine, in address order.
//
// Placed, not read: every charge of the walk (4, 10/12/15 a way, 5 a set, 7
// on the last) and the wrapper's 9, 1, 7 a DI round and 5 to the call are
// stated; the return block is placed: 3, then 2 more with EI, then 2. The
// walker's last word (after its return) and the words 0x41552C-0x415547 are
// never executed.
#include "generated/helpers/ee_cop.h"

#define ROUTINES_00414000_SYSTEM(X)                            \
  X(0x415410, 0x4154B8) /* guest_dcache_walk_first */          \
  X(0x4154B8, 0x41552C) /* guest_dcache_range_first */         \
  X(0x415548, 0x4155F0) /* guest_dcache_walk_second */         \
  X(0x4155F0, 0x415664) /* guest_dcache_range_second */
