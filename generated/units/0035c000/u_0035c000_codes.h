#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x35C000: the code record lookups, the random family pick from flag
// pools, the slot code setters and the control record's flag pools
// (0x35C6F0-0x35CB4F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_0035C000_CODES(X) \
  X(0x35C6F0, 0x35C710)            \
  X(0x35C710, 0x35C738)            \
  X(0x35C738, 0x35C758)            \
  X(0x35C758, 0x35C7A8)            \
  X(0x35C7A8, 0x35C850)            \
  X(0x35C850, 0x35C8D0)            \
  X(0x35C8D0, 0x35C970)            \
  X(0x35C970, 0x35C998)            \
  X(0x35C998, 0x35CA00)            \
  X(0x35CA00, 0x35CA68)            \
  X(0x35CA68, 0x35CAE0)            \
  X(0x35CAE0, 0x35CAF8)            \
  X(0x35CAF8, 0x35CB50)
