#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3FC000: the picture, slice and extension header parsers.
// Start and end (first address past) of each routine, in address order.
// Every entry is stated; each call sits 8 bytes before its return point, and
// the other branch sites and labels (and so the block charges) are placed.
// 0x3FC8D0-0x3FD517
#define ROUTINES_003FC000_SLICE(X)                                          \
  X(0x3FC8D0, 0x3FC9F8) /* slice start */                                   \
  X(0x3FC9F8, 0x3FCBD8) /* the slice loop */                                \
  X(0x3FCBD8, 0x3FCCA8) /* a skipped macroblock */                         \
  X(0x3FCCA8, 0x3FD1D0) /* one coded macroblock */                          \
  X(0x3FD1D0, 0x3FD258) /* one vector component */                         \
  X(0x3FD258, 0x3FD3D8) /* motion_vectors(s) */                             \
  X(0x3FD3D8, 0x3FD518) /* motion_vector(r, s) */
// 0x3FDC58-0x3FF927
#define ROUTINES_003FC000_HEADERS(X)                                        \
  X(0x3FDC58, 0x3FDCC8) /* slice header */                                  \
  X(0x3FDCC8, 0x3FDDF0) /* next picture */                                  \
  X(0x3FDDF0, 0x3FDEB8) /* picture header, display number */                \
  X(0x3FDEB8, 0x3FDF78) /* extensions and user data */                      \
  X(0x3FDF78, 0x3FE1A8) /* picture coding extension */                      \
  X(0x3FE1A8, 0x3FE2B0) /* extra information */                             \
  X(0x3FE2B0, 0x3FE398) /* group of pictures header */                      \
  X(0x3FE398, 0x3FE448) /* quant matrix extension */                        \
  X(0x3FE448, 0x3FE520) /* picture display extension */                     \
  X(0x3FE520, 0x3FE5D0) /* copyright extension */                          \
  X(0x3FE5D0, 0x3FE6B8) /* decode a picture into its store */               \
  X(0x3FE6B8, 0x3FE770) /* output the picture due */                        \
  X(0x3FE770, 0x3FEB28) /* choose the store, check the references */
