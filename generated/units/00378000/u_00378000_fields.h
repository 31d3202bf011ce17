#pragma once
// Unit 0x378000: the field cursor and the field values of the settings
// record: the cursor step, the value step through the adjusters' table, the
// range of field 10 for a side block, the row step and the row switch
// (0x37A5C8-0x37ABEF; 0x37ABF0-0x37AE87 holds no code). Start and end (first
// address past) of each routine, in address order.
#define ROUTINES_00378000_FIELDS(X) \
  X(0x37A5C8, 0x37A6D0)             \
  X(0x37A6D0, 0x37A970)             \
  X(0x37A970, 0x37AA68)             \
  X(0x37AA68, 0x37AAF8)             \
  X(0x37AAF8, 0x37ABB8)             \
  X(0x37ABB8, 0x37ABF0)
