#pragma once
// Unit 0x3F8000: motion compensation and frame stores, 0x3FA560-0x3FBFFF.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003F8000_MOTION(X)
