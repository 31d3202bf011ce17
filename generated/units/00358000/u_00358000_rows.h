#pragma once
// Unit 0x358000: the rows of the control record (0x358A98-0x358B07 and
// 0x358B48-0x358ECF): random_flag_index, row_pair_check, row_draw and
// rows_reset.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00358000_FLAG_INDEX(X) X(0x358A98, 0x358B08)
#define ROUTINES_00358000_ROWS(X) \
  X(0x358B48, 0x358BD8)           \
  X(0x358BD8, 0x358DA8)           \
  X(0x358DA8, 0x358ED0)
