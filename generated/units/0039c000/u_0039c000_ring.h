#pragma once
// Unit 0x39C000: the IPU input ring of 2 KB blocks that DMA channel 4
// carries to the IPU, and the channel control writes of channels 3 and 4
// (0x39EFF0-0x39F407, 0x39F458-0x39FB8F). The commit at 0x39F408 has no
// entry: it is code of the player's routine 0x39E950, which jumps to it.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_0039C000_RING(X) \
  X(0x39EFF0, 0x39F030)           \
  X(0x39F030, 0x39F0A0)           \
  X(0x39F0A0, 0x39F110)           \
  X(0x39F110, 0x39F138)           \
  X(0x39F138, 0x39F1B0)           \
  X(0x39F1B0, 0x39F318)           \
  X(0x39F318, 0x39F408)
#define ROUTINES_0039C000_RING_CONTROL(X) \
  X(0x39F458, 0x39F638)                   \
  X(0x39F638, 0x39F738)                   \
  X(0x39F738, 0x39FA58)                   \
  X(0x39FA58, 0x39FAB0)                   \
  X(0x39FAB0, 0x39FAF0)                   \
  X(0x39FAF0, 0x39FB40)                   \
  X(0x39FB40, 0x39FB90)
