#pragma once
// Unit 0x3FC000: the IPU bit-stream layer and the IPU context control.
// Start and end (first address past) of each routine, in address order.
// 0x3FC2F8-0x3FC8CF
#define ROUTINES_003FC000_BITS_LOW(X)
// 0x3FD518-0x3FDC57
#define ROUTINES_003FC000_BITS_HIGH(X)
// 0x3FF928-0x3FFDDF
#define ROUTINES_003FC000_IPU(X)
