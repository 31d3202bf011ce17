#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x36C000: the input-code tests against the masks and the 60-entry
// history (0x36CAF8-0x36CF87): the three-run shape 0x36CAF8, the code test
// 0x36CBE8, the low-code test 0x36CD10, the element test 0x36CD78, the pattern
// match 0x36CDD8 and the pattern address 0x36CF30.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_0036C000_CODE_TESTS(X) \
  X(0x36CAF8, 0x36CBE8)                 \
  X(0x36CBE8, 0x36CD10)                 \
  X(0x36CD10, 0x36CD78)                 \
  X(0x36CD78, 0x36CDD8)                 \
  X(0x36CDD8, 0x36CF30)                 \
  X(0x36CF30, 0x36CF88)
