// The eight-column triangle form for hosts with AVX2.
#define TARNVIK_SW_WIDE_FNS avx2_triangle_fns
#include "gs/sw_raster_wide.inc"
