#pragma once
// Unit 0x3CC000: the GS packet hubs of the 2D library (0x3CD7E8-0x3CDACF):
// the texture transfer request, the open and close of a packet on display
// list 0 or 1, the TEST/ALPHA/CLAMP, TEX1 and TEXFLUSH packets, and the
// quad record's set-up from the image table.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003CC000_PACKETS(X)                  \
  X(0x3CD7E8, 0x3CD820) /* transfer request */        \
  X(0x3CD820, 0x3CD850) /* open a packet */           \
  X(0x3CD850, 0x3CD868) /* close a packet */          \
  X(0x3CD868, 0x3CD918) /* TEST/ALPHA/CLAMP */        \
  X(0x3CD918, 0x3CD998) /* TEX1 */                    \
  X(0x3CD998, 0x3CD9F8) /* TEXFLUSH */                \
  X(0x3CD9F8, 0x3CDAD0) /* quad record set-up */
