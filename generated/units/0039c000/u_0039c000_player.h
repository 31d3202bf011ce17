#pragma once
// Unit 0x39C000: the movie player (0x39E808-0x39EFEF): create and delete,
// the state word, the input ring's forwarders and queries, the end of
// input, the decode thread's body and its decode loop, the six decoder
// callbacks and a second copy of the two-span copy. The input ring's commit
// (0x39F408) has no entry: it is code of 0x39E950's host function.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_0039C000_PLAYER(X)                                                                    \
  X(0x39E808, 0x39E928) X(0x39E928, 0x39E948) X(0x39E948, 0x39E950) X(0x39E950, 0x39E958)             \
  X(0x39E958, 0x39E968) X(0x39E968, 0x39E9A0) X(0x39E9A0, 0x39E9B0) X(0x39E9B0, 0x39E9B8)             \
  X(0x39E9B8, 0x39E9C8) X(0x39E9C8, 0x39EA08) X(0x39EA08, 0x39EA28) X(0x39EA28, 0x39EA60)             \
  X(0x39EA60, 0x39EB30) X(0x39EB30, 0x39EB78) X(0x39EB78, 0x39EBE8) X(0x39EBE8, 0x39EDD0)             \
  X(0x39EDD0, 0x39EDE8) X(0x39EDE8, 0x39EE18) X(0x39EE18, 0x39EE40) X(0x39EE40, 0x39EE68)             \
  X(0x39EE68, 0x39EE70) X(0x39EE70, 0x39EEB8) X(0x39EEB8, 0x39EFF0)
#define ANNEX_0039E950(X) X(0x39F408, 0x39F458)
TU_ANNEX(0x39E950, ANNEX_0039E950)
