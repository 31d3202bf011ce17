// Image A's program at 0x750 built for AVX-512 hosts.
#define VU0N_WIDE 1
#include "vu/native/vu0_prog_0750.cpp"
