#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3F0000: the match layer of the two-sided mode (0x3F0000-0x3F0CC7):
// the word at the unit's start, the per-frame step of the eleven-state match
// sequence and the reset before a match.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003F0000_MATCH(X)                  \
  X(0x3F0000, 0x3F0004) /* the slot of 0x3EFFF0 */  \
  X(0x3F0008, 0x3F0C00) /* guest_match_step */      \
  X(0x3F0C00, 0x3F0CC8) /* guest_match_reset */
