#pragma once
// Unit 0x35C000: the body of typed_call2_guarded (0x35C000-0x35C06F), whose
// head is the last two words of the unit below, typed_call_flagged
// (0x35C070-0x35C0D7), slot_side_notify (0x35C0D8-0x35C22F) and, past the
// two forwarders, typed_call3_block (0x35C240-0x35C2AF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_0035C000_TYPED(X) X(0x35C000, 0x35C070) X(0x35C070, 0x35C0D8) X(0x35C0D8, 0x35C230)
#define ROUTINES_0035C000_TYPED_BLOCK(X) X(0x35C240, 0x35C2B0)
