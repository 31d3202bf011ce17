#pragma once
// Unit 0x414000: the start-up and exit lists (from 0x415410).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00414000_SYSTEM(X)
