#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x354000: the preparation of model packets, the relocation of texture
// chains and the image chain uploads (0x3568E0-0x356A1F, 0x356A70-0x356E37).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00354000_TEXTURES(X) X(0x3568E0, 0x356A20)
#define ROUTINES_00354000_MODELS(X) \
  X(0x356A70, 0x356A78)             \
  X(0x356A78, 0x356D78)             \
  X(0x356D78, 0x356E00)             \
  X(0x356E00, 0x356E20)             \
  X(0x356E20, 0x356E38)
