#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3F0000: the five-place ranking table and its screens (0x3F2128-0x3F331F):
// insertion and re-numbering, the questions about a place, the model set-up
// and the detail page, the highlight bar, one row and the list, the name
// entry with its pulsing cursor, and one frame of the ranking screen.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003F0000_RANKING(X)                                                       \
  X(0x3F2128, 0x3F2398) /* guest_rank_insert */                                           \
  X(0x3F2398, 0x3F23F8) /* guest_rank_renumber */                                         \
  X(0x3F23F8, 0x3F2418) /* guest_rank_of */                                               \
  X(0x3F2418, 0x3F2480) /* guest_rank_counts */                                           \
  X(0x3F2480, 0x3F25D8) /* guest_rank_models */                                           \
  X(0x3F25D8, 0x3F2A38) /* guest_rank_detail */                                           \
  X(0x3F2A38, 0x3F2AC0) /* guest_rank_bar */                                              \
  X(0x3F2AC0, 0x3F2D00) /* guest_rank_row */                                              \
  X(0x3F2D00, 0x3F2D98) /* guest_rank_list */                                             \
  X(0x3F2D98, 0x3F2E58) /* guest_rank_names_setup */                                      \
  X(0x3F2E58, 0x3F2EB8) /* guest_rank_list_pulse */                                       \
  X(0x3F2EB8, 0x3F3108) /* guest_rank_name_entry */                                       \
  X(0x3F3108, 0x3F3118) /* guest_rank_screen_reset */                                     \
  X(0x3F3118, 0x3F3320) /* guest_rank_screen */
