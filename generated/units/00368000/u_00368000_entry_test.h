#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x368000: the condition-entry test on a transition entry R and the
// pair of object records A and B (0x3693E0-0x369CAF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00368000_ENTRY_TEST(X) X(0x3693E0, 0x369CB0)
