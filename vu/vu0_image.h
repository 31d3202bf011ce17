#pragma once
// Whether VU0 micro memory holds one of the two images that have native
// VU0 programs.
#include "runtime/types.h"

// 1 when the last successful match found image B, 0 for image A.
extern u8 vu0_image_is_b;

// 0 when VU0 micro memory equals image A or B (and notes which), 1 otherwise.
int vu0_native_image_match();
