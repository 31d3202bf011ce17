#pragma once
// Unit 0x35C000: the one-cue player (0x35D078-0x35D1C7) and handle_probe
// (0x35D3C0-0x35D407).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_0035C000_PLAYER(X) \
  X(0x35D078, 0x35D090)             \
  X(0x35D090, 0x35D0C8)             \
  X(0x35D0C8, 0x35D120)             \
  X(0x35D120, 0x35D1C8)
#define ROUTINES_0035C000_HANDLE_PROBE(X) X(0x35D3C0, 0x35D408)
