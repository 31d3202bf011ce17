#pragma once
// Unit 0x394000: the follow view (0x395718-0x395CD7): the pair's set-up and
// restart through the pair view of unit 0x358000, the follow record's set-up
// and update, and the update's caller. Start and end (first address past) of
// each routine, in address order.
#define ROUTINES_00394000_FOLLOW(X) \
  X(0x395718, 0x395750)             \
  X(0x395750, 0x39579C)             \
  X(0x3957A0, 0x3959C8)             \
  X(0x3959C8, 0x395BEC)             \
  X(0x395C90, 0x395CD8)
