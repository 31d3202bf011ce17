#pragma once
// Unit 0x3FC000: the picture, slice and extension header parsers.
// Start and end (first address past) of each routine, in address order.
// 0x3FC8D0-0x3FD517
#define ROUTINES_003FC000_SLICE(X)
// 0x3FDC58-0x3FF927
#define ROUTINES_003FC000_HEADERS(X)
