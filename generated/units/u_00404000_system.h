#pragma once
// Unit 0x404000: IOP reset and reboot, SIF flags, thread wake-up, the debug-channel wrappers (0x404000-0x404507) and the remote-command client (0x404AD8-0x40508F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00404000_SYSTEM(X)
#define ROUTINES_00404000_REMOTE(X)
