#pragma once
// Unit 0x3CC000: the elliptical screen mask (0x3CFAD8-0x3CFE37).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003CC000_ELLIPSE(X)                  \
  X(0x3CFAD8, 0x3CFE38) /* elliptical mask */
