#pragma once
// Unit 0x364000: the view matrices, the view anchors, the yaw and the turn
// offset (0x366C18-0x36724F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00364000_VIEWS(X) \
  X(0x366C18, 0x366DB0)            \
  X(0x366DB0, 0x366DC8)            \
  X(0x366DC8, 0x366E38)            \
  X(0x366E38, 0x366EA8)            \
  X(0x366EA8, 0x366EB8)            \
  X(0x366EB8, 0x366EC8)            \
  X(0x366EC8, 0x366ED0)            \
  X(0x366ED0, 0x3671D0)            \
  X(0x3671D0, 0x367250)
