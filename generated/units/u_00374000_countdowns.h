#pragma once
// Unit 0x374000: the per-side countdown words below gp (0x376C30-0x376CF7).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00374000_COUNTDOWNS(X) \
  X(0x376C30, 0x376C60)                 \
  X(0x376C60, 0x376C78)                 \
  X(0x376C78, 0x376CF8)
