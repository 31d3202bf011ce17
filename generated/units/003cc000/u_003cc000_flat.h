#pragma once
// Unit 0x3CC000: the untextured primitives of the 2D library on display
// list 1 (0x3CE5D8-0x3CEA7F): the strip in the current colour with its
// TEST/ALPHA state, the Gouraud strip with a colour per vertex, and the
// black triangle with an alpha ramp.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003CC000_FLAT(X)                     \
  X(0x3CE5D8, 0x3CE770) /* strip in the current colour */ \
  X(0x3CE770, 0x3CE920) /* strip with a colour per vertex */ \
  X(0x3CE920, 0x3CEA80) /* triangle with an alpha ramp */
