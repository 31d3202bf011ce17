#pragma once
// Unit 0x3CC000: the image banks (0x3CEA80-0x3CF15F, 0x3CF488-0x3CF4FF):
// bringing in a bank, the size of an upload packet and the skip over
// several, registering an image or a palette image from its packet, the
// immediate send through a GIF DMA chain, the uploads of one image or a
// whole bank, and the bank lookups.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003CC000_BANKS(X)                    \
  X(0x3CEA80, 0x3CEAC8) /* bring in a bank */         \
  X(0x3CEAC8, 0x3CEB08) /* size of an upload packet */ \
  X(0x3CEB08, 0x3CEB68) /* skip upload packets */     \
  X(0x3CEB68, 0x3CEC98) /* register an image */       \
  X(0x3CEC98, 0x3CEDB0) /* register a palette image */ \
  X(0x3CEDB0, 0x3CEEC8) /* send a packet now */       \
  X(0x3CEEC8, 0x3CF0E0) /* upload one image now */    \
  X(0x3CF0E0, 0x3CF160) /* upload a whole bank now */ \
  X(0x3CF160, 0x3CF1C0) /* bring in and upload a bank */
#define ROUTINES_003CC000_BANK_INDEX(X)               \
  X(0x3CF488, 0x3CF4C8) /* bank of an image */        \
  X(0x3CF4C8, 0x3CF4E8) /* place in its bank */       \
  X(0x3CF4E8, 0x3CF500) /* first image of a bank */
