#pragma once
// Unit 0x400000: the console over the debug channel (0x4006E0-0x4007D7 and
// 0x400D08-0x401337) and the formatted debug print (0x401338-0x401C3F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00400000_CONSOLE_LOW(X)
#define ROUTINES_00400000_CONSOLE_HIGH(X)
#define ROUTINES_00400000_PRINT(X)
