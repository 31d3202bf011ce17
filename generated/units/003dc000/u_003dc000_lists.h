#pragma once
// Unit 0x3DC000: the list records and the per-player list driver: the load
// of a list record from the resource table (0x3DC870), the reset of the
// players' scroll offsets (0x3DC908), the per-player driver (0x3DD098), the
// queue of one player's list images (0x3DD158) and the cursor read
// (0x3DD580).
// Start and end (first address past) of each routine, in address order.
// The cursor read lies after the highlight (0x3DD3C8) and has a list of its own.
// The list panel (0x3DC9C8) lies between the first two and the driver.
#define ROUTINES_003DC000_LISTS_HEAD(X) X(0x3DC870, 0x3DC908) X(0x3DC908, 0x3DC9C8)
#define ROUTINES_003DC000_LISTS(X) X(0x3DD098, 0x3DD158) X(0x3DD158, 0x3DD188)
#define ROUTINES_003DC000_CURSOR(X) X(0x3DD580, 0x3DD5B8)
