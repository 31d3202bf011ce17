#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3F8000: the MPEG program-stream demultiplexer and its header parsers
// (0x3F8088-0x3F8E47).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003F8000_DEMUX(X) \
  X(0x3F8088, 0x3F8118)            \
  X(0x3F8118, 0x3F8318)            \
  X(0x3F8318, 0x3F85E8)            \
  X(0x3F85E8, 0x3F8608)            \
  X(0x3F8608, 0x3F8708)            \
  X(0x3F8708, 0x3F8858)            \
  X(0x3F8858, 0x3F88C8)            \
  X(0x3F88C8, 0x3F8E48)
