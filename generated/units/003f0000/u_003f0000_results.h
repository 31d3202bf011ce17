#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3F0000: the result screens of the two-sided match (0x3F0CC8-0x3F1837):
// a side's slot record, the scrolling line, the place display, one side's
// result, both sides' panels, the pending name entries, the fade, placing
// the results in the ranking table and the five-state result sequence.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003F0000_RESULTS(X)                      \
  X(0x3F0CC8, 0x3F0D10) /* guest_slot_record */           \
  X(0x3F0D10, 0x3F0E28) /* guest_result_scroll */         \
  X(0x3F0E28, 0x3F0F40) /* guest_place_display */         \
  X(0x3F0F40, 0x3F0FF0) /* guest_side_result */           \
  X(0x3F0FF0, 0x3F12A0) /* guest_result_panels */         \
  X(0x3F12A0, 0x3F1370) /* guest_pending_names */         \
  X(0x3F1370, 0x3F1408) /* guest_result_fade */           \
  X(0x3F1408, 0x3F1570) /* guest_place_results */         \
  X(0x3F1570, 0x3F1838) /* guest_result_sequence */
