#pragma once
#include "generated/helpers/twin_mark.h"

// Unit 0x3E4000: the view overlay's guide geometry (0x3E4100-0x3E4F9F); the
// ground grid, the rotating box, the target marker, the aim line and the
// driver.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003E4000_OVERLAY(X) \
  X(0x3E4100, 0x3E43A8)             \
  X(0x3E43A8, 0x3E45E0)             \
  X(0x3E45E0, 0x3E4860)             \
  X(0x3E4860, 0x3E4BC0)             \
  X(0x3E4BC0, 0x3E4FA0)
