#pragma once
// Unit 0x350000: the end of the template sender 0x34FFC0 of unit 0x34C000
// (0x350000-0x35001F), entered at the return of its call of the wait, and
// the ribbon's quadword sender 0x350020, the family's fourth member.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00350000_SENDERS(X) X(0x350000, 0x350020) X(0x350020, 0x350080)
