// The eight-column triangle form for hosts with AVX-512: on the CPUs that
// have it, faster than the AVX2 build of the same source.
#define TARNVIK_SW_WIDE_FNS avx512_triangle_fns
#define TARNVIK_SW_WIDE_512 1
#include "gs/sw_raster_wide.inc"
