// Unit 0x40C000: library state, random numbers, the heap's allocating half, the stream table and memory and byte-string routines, 0x40ECE0-0x40FFFF.
// Unit 0x40C000: library state, random numbers, memory and byte-string routines, 0x40ECE0-0x40FFFF.
// Start and end (first address past) of each routine, in address order.
//
// Placed, not read: the entries, loop costs, whole-routine costs of the three
// state routines and the registers named by the routine descriptions are
// stated; the instructions outside the loops, and so the charge of each
// straight-line block, are placed. Charges outside the loops:
//   guest_memcpy  head 4, alignment test 4, 1 into the 32-byte loop, 3 before
//                 the 8-byte loop and 1 after it, byte set-up 4, return 2
//   guest_memset  head 4, alignment 2, pattern 6, 3 into the 32-byte loop and
//                 2 after it, the 8-byte and byte loops' last tests 3 and 2,
//                 return 2
//   guest_strcat  frame and test 7, patterns 7, first quadword 11 (then 2),
//                 first doubleword 8 (then 1), loop exits 2 and 1, the zero
//                 byte 4, the call 2, return 5
//   guest_strcmp  here: test 4, then 2 (unaligned) or 5 (aligned)
// The heap and the streams: the entries and the loop costs of the block
// search (16 a too-small chunk, 7 a skipped block) and of the free-stream
// search (5 a stream in use) are stated; the other loops are placed:
//   guest_malloc_ctx   the walk of the request's own large bin 12 a chunk,
//                      the sorted insertion 8 a chunk passed, an exhausted
//                      bin of a block 14, the step back over a block's bins 9;
//                      the lock and unlock run in line for 2 each
//   guest_stream_find_free  8 a further block
//   guest_stream_walk  6 a free stream, 9 a stream in use (the routine
//                      aside), 7 a block
// and the straight-line blocks follow from the addresses as laid out in the
// code (for example a small-bin hit: head 18, lock 2, 4, 3, the take 10,
// unlock 2, 2 and the return 8: 49). 0x40F750 is a label on the way back
// over a block's bins, not a loop head of its own.
// The formatted-output entry points are straight-line code: their entries
// are stated and their charges follow from the layout.
#define ROUTINES_0040C000_LIB(X)                                          \
  X(0x40ECE0, 0x40ECEC) /* guest_lib_state */                             \
  X(0x40ECF0, 0x40ED48) /* guest_stream_init */                           \
  X(0x40ED48, 0x40EDB8) /* guest_stream_block_alloc */                    \
  X(0x40EDB8, 0x40EE98) /* guest_stream_find_free */                      \
  X(0x40EE98, 0x40EEA4) /* guest_stream_cleanup_ctx */                    \
  X(0x40EEA8, 0x40EEB4) /* guest_stream_cleanup */                        \
  X(0x40EEB8, 0x40EF48) /* guest_stream_setup */                          \
  X(0x40EF48, 0x40EFE0) /* guest_stream_walk */                           \
  X(0x40EFE0, 0x40F238) /* guest_malloc_extend_top */                     \
  X(0x40F238, 0x40F9B0) /* guest_malloc_ctx */                            \
  X(0x40F9B0, 0x40FA60) /* guest_memcpy */                                \
  X(0x40FA60, 0x40FB20) /* guest_memset */                                \
  X(0x40FB20, 0x40FB28) /* guest_heap_lock */                             \
  X(0x40FB28, 0x40FB30) /* guest_heap_unlock */                           \
  X(0x40FB30, 0x40FB70) /* guest_printf_ctx */                            \
  X(0x40FB70, 0x40FBC0) /* guest_printf */                                \
  X(0x40FBC0, 0x40FBD0) /* guest_srand */                                 \
  X(0x40FBD0, 0x40FC00) /* guest_rand */                                  \
  X(0x40FC00, 0x40FC60) /* guest_sbrk_ctx */                              \
  X(0x40FC60, 0x40FCC8) /* guest_sprintf_ctx */                           \
  X(0x40FCC8, 0x40FD38) /* guest_sprintf */                               \
  X(0x40FD38, 0x40FDA0) /* guest_stream_default_read */                   \
  X(0x40FDA0, 0x40FE20) /* guest_stream_default_write */                  \
  X(0x40FE20, 0x40FE88) /* guest_stream_default_seek */                   \
  X(0x40FE88, 0x40FEA8) /* guest_stream_default_close */                  \
  X(0x40FEA8, 0x40FFD4) /* guest_strcat */                                \
  X(0x40FFD4, 0x410000) /* guest_strcmp, continued in unit 0x410000 */
