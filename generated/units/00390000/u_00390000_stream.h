#pragma once
// Unit 0x390000: the recorded view streams: the start and the frame decoder
// with its eight channel handlers (0x3923F0) and the start of a stream with
// its first frame (0x392B38). Start and end (first address past) of each
// routine.
#define ROUTINES_00390000_STREAM(X) X(0x3923F0, 0x3927B8)
#define ROUTINES_00390000_STREAM_START(X) X(0x392B38, 0x392B68)
