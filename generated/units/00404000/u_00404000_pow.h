#pragma once
// Unit 0x404000: the power function's head (0x407ED8-0x407FFF; it runs on into unit 0x408000).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00404000_POW(X) X(0x407ED8, 0x408000) /* guest_powf, on in unit 0x408000 */
