#pragma once
// Unit 0x37C000: the menu drawn from the menu record at 0x8B8068
// (0x37EFB0-0x37FA2F). Start and end (first address past) of the routine.
#define ROUTINES_0037C000_MENU(X) X(0x37EFB0, 0x37FA30)
