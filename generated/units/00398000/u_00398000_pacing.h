#pragma once
// Unit 0x398000: the frame wait, the display flip, the frame chain's send,
// the vertical-blank handler and its install and removal (0x398CB0-0x3990A7).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00398000_PACING(X) \
  X(0x398CB0, 0x398CD8)             \
  X(0x398CD8, 0x398CE8)             \
  X(0x398CE8, 0x398D20)             \
  X(0x398D20, 0x398D40)             \
  X(0x398D40, 0x398DD8)             \
  X(0x398DD8, 0x398E48)             \
  X(0x398E48, 0x398FB0)             \
  X(0x398FB0, 0x398FC0)             \
  X(0x398FC0, 0x399050)             \
  X(0x399050, 0x3990A8)
