#pragma once
// Unit 0x3CC000: the ten placement records at 0x444310 (0x3CF500-0x3CF84F):
// loading them from the source table and applying a layout.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003CC000_PLACEMENT(X)                \
  X(0x3CF500, 0x3CF608) /* load the records */        \
  X(0x3CF608, 0x3CF850) /* apply a layout */
