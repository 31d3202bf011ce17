#pragma once
// Unit 0x3CC000: the textured quads of the 2D library: the sprite, the plain
// strip and the strip with a colour per vertex (0x3CDAD0-0x3CDD9F,
// 0x3CE078-0x3CE257), and the six wrappers that fill the quad record from an
// image and jump to them (0x3CE258-0x3CE5D7). The sprite and the per-vertex
// strip carry the --horplus widening of screen X.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003CC000_QUAD_PACKETS(X)             \
  X(0x3CDAD0, 0x3CDC10) /* sprite */                  \
  X(0x3CDC10, 0x3CDDA0) /* plain strip */
#define ROUTINES_003CC000_QUADS(X)                    \
  X(0x3CE078, 0x3CE258) /* strip with vertex alphas */ \
  X(0x3CE258, 0x3CE2B8) /* sprite at x, y */          \
  X(0x3CE2B8, 0x3CE318) /* the same, blended */       \
  X(0x3CE318, 0x3CE398) /* sprite at x, y, w, h */    \
  X(0x3CE398, 0x3CE418) /* the same, blended */       \
  X(0x3CE418, 0x3CE508) /* strip with texel window */ \
  X(0x3CE508, 0x3CE5D8) /* sprite with texel window */
