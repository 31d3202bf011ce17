#pragma once
// Unit 0x404000: the pad client, the silent print and the port-server client (0x405090-0x40655F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00404000_PAD(X)
