#pragma once
// Unit 0x364000: node_init (0x366B68-0x366BCF) and the item tables' getters,
// clears and loading (0x367850-0x367C9F).
// Start and end (first address past) of each routine, in address order.
// The words 0x367858-0x367867 and 0x367888-0x367897 carry no entries.
#define ROUTINES_00364000_NODE(X) \
  X(0x366B68, 0x366BD0)
#define ROUTINES_00364000_ITEM_TABLES(X) \
  X(0x367850, 0x367858)                  \
  X(0x367868, 0x367878)                  \
  X(0x367878, 0x367888)                  \
  X(0x367898, 0x3678A8)                  \
  X(0x3678A8, 0x3678B8)                  \
  X(0x3678B8, 0x3678C8)                  \
  X(0x3678C8, 0x3678D0)                  \
  X(0x3678D0, 0x367930)                  \
  X(0x367930, 0x367938)                  \
  X(0x367938, 0x367CA0)
