#pragma once
// Unit 0x3F8000: decoder context, events, work memory, messages and the picture dispatcher, 0x3F8E48-0x3F9CA7.
// Start and end (first address past) of each routine, in address order.
// No code lies in 0x3F90E0-0x3F9117, 0x3F9394-0x3F943F and 0x3F9BA8-0x3F9C87.
#define ROUTINES_003F8000_CONTEXT(X)                                          \
  X(0x3F8E48, 0x3F8E98) /* stop channels 3 and 4, reset the IPU tables */    \
  X(0x3F8E98, 0x3F90D8) /* create a decoder context */                       \
  X(0x3F90D8, 0x3F90E0) /* v0 = 1 */                                          \
  X(0x3F9118, 0x3F9160) /* decode to a buffer */                              \
  X(0x3F9160, 0x3F91A8) /* decode to a buffer, plain output */                \
  X(0x3F91A8, 0x3F9230) /* decode to a rectangle */                           \
  X(0x3F9230, 0x3F9240) /* status */                                          \
  X(0x3F9240, 0x3F9250) /* no picture handled yet */                          \
  X(0x3F9250, 0x3F9290) /* reset the context */                               \
  X(0x3F9290, 0x3F92F8) /* invalidate the reference records */               \
  X(0x3F92F8, 0x3F9320) /* install an event handler */                        \
  X(0x3F9320, 0x3F9370) /* post an event */                                   \
  X(0x3F9370, 0x3F9394) /* progress tick, event 1 */                          \
  X(0x3F9440, 0x3F9468) /* arena: init */                                     \
  X(0x3F9468, 0x3F9478) /* arena: back to the mark */                         \
  X(0x3F9478, 0x3F94F8) /* arena: allocate */                                 \
  X(0x3F94F8, 0x3F9670) /* the picture dispatcher and its four handlers */    \
  X(0x3F9670, 0x3F9788) /* one frame picture */                               \
  X(0x3F9788, 0x3F97C8) /* frame or field pictures */                         \
  X(0x3F97C8, 0x3F9940) /* one field pair */                                  \
  X(0x3F9940, 0x3F99C0) /* flush the pending picture */                       \
  X(0x3F99C0, 0x3F9A48) /* output the last picture */                         \
  X(0x3F9A48, 0x3F9A98) /* macroblock work records */                         \
  X(0x3F9A98, 0x3F9B10) /* stop every IPU channel and reset the IPU */        \
  X(0x3F9B10, 0x3F9B20) /* print a message */                                 \
  X(0x3F9B20, 0x3F9B50) /* report a formatted message */                      \
  X(0x3F9B50, 0x3F9BA8) /* report a message through event 0 */               \
  X(0x3F9C88, 0x3F9CA8) /* picture record sizes */
