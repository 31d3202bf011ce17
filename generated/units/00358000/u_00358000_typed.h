#pragma once
// Unit 0x358000: the typed call dispatch and its guarded form
// (0x35BF10-0x35BFF7) and the head of typed_call2_guarded (0x35BFF8-0x35BFFF),
// which runs on into the next unit.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00358000_TYPED(X) \
  X(0x35BF10, 0x35BF70)            \
  X(0x35BF70, 0x35BFF8)            \
  X(0x35BFF8, 0x35C000)
