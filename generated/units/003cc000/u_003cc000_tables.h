#pragma once
// Unit 0x3CC000: the table image wrappers, the kind record byte, the rule
// table sum and the two number helpers (0x3CF1C0-0x3CF407).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003CC000_TABLES(X)                   \
  X(0x3CF1C0, 0x3CF1E8) /* table image at x, y */     \
  X(0x3CF1E8, 0x3CF230) /* table image, offset left */ \
  X(0x3CF230, 0x3CF278) /* kind record byte */        \
  X(0x3CF278, 0x3CF358) /* rule table sum */          \
  X(0x3CF358, 0x3CF3D8) /* packed decimal */          \
  X(0x3CF3D8, 0x3CF408) /* count of 4-bit digits */
