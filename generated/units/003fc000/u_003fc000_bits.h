#pragma once
// Unit 0x3FC000: the IPU bit-stream layer and the IPU context control.
// Start and end (first address past) of each routine, in address order.
// 0x3FC2F8-0x3FC8CF
#define ROUTINES_003FC000_BITS_LOW(X)                                  \
  X(0x3FC2F8, 0x3FC320) /* IPU_CTRL.MP1 */                             \
  X(0x3FC320, 0x3FC4F0) /* wait for the output channel */              \
  X(0x3FC4F0, 0x3FC510) /* dmvector */                                 \
  X(0x3FC510, 0x3FC6A0) /* dual-prime vectors */                       \
  X(0x3FC6A0, 0x3FC7B0) /* macroblock address increment */          \
  X(0x3FC7B0, 0x3FC8D0) /* picture data: the slices */
// 0x3FD518-0x3FDC57
#define ROUTINES_003FC000_BITS_HIGH(X)                                 \
  X(0x3FD518, 0x3FD548) /* command and its class word */               \
  X(0x3FD548, 0x3FD5F0) /* wait ready */                               \
  X(0x3FD5F0, 0x3FD6A0) /* wait for the result */                      \
  X(0x3FD6A0, 0x3FD840) /* VDEC */                                     \
  X(0x3FD840, 0x3FD970) /* show bits */                                \
  X(0x3FD970, 0x3FDA78) /* skip bits */                                \
  X(0x3FDA78, 0x3FDBF0) /* get bits */                                 \
  X(0x3FDBF0, 0x3FDC58) /* next start code */
// 0x3FF928-0x3FFDDF
#define ROUTINES_003FC000_IPU(X)                                       \
  X(0x3FF928, 0x3FF9F0) /* save the IPU context */                     \
  X(0x3FF9F0, 0x3FFB10) /* restore it */                               \
  X(0x3FFB10, 0x3FFB78) /* sync */                                     \
  X(0x3FFB78, 0x3FFDE0) /* reset with the default tables */
