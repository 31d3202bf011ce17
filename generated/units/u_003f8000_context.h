#pragma once
// Unit 0x3F8000: decoder context, events, work memory, messages and the picture dispatcher, 0x3F8E48-0x3F9CA7.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003F8000_CONTEXT(X)
