#pragma once
// Unit 0x364000: the tail of 0x363FB8, the grid selection and row routines
// (0x364000-0x364447) and the offset table items (0x364528-0x364567).
// Start and end (first address past) of each routine, in address order.
// grid_copy_elements (0x3641C0) has no entry of its own: the jump at 0x364128
// reaches it, so it shares one function with copy_current_grid_elements and
// the routines between them.
#define ROUTINES_00364000_GRIDS(X) \
  X(0x364000, 0x364004)            \
  X(0x364004, 0x364080)            \
  X(0x364080, 0x364088)            \
  X(0x364088, 0x3640B0)            \
  X(0x3640B0, 0x364248)            \
  X(0x364248, 0x364298)            \
  X(0x364298, 0x364330)            \
  X(0x364330, 0x364390)            \
  X(0x364390, 0x364448)
#define ROUTINES_00364000_ITEMS(X) \
  X(0x364528, 0x364550)            \
  X(0x364550, 0x364558)            \
  X(0x364558, 0x364568)
