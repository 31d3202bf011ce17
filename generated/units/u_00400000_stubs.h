#pragma once
// Unit 0x400000: the system-call stubs and vblank waits (0x400000-0x4006DF);
// the C library's system interface and the interrupt, DMAC and alarm
// wrappers (0x4007D8-0x400D07).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00400000_STUBS(X)
#define ROUTINES_00400000_SYSIF(X)
