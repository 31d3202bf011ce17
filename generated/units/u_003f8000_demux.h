#pragma once
// Unit 0x3F8000: the MPEG program-stream demultiplexer and its header parsers
// (0x3F8088-0x3F8E47).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003F8000_DEMUX(X)
