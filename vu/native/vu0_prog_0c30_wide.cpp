// The program at 0xC30 built for AVX-512 hosts.
#define VU0N_WIDE 1
#include "vu/native/vu0_prog_0c30.cpp"
