/*
 * Lists the address ranges of the guest's console and formatted-print routines and records how
 * many instruction words their paths take. The ranges are X-macro lists, which yield nothing until
 * u_00400000.cpp joins them into ROUTINES and hands that to TU_UNIT_BEGIN. The console has two
 * lists because ROUTINES_00400000_SYSIF goes between them in address order. The constexpr table is
 * keyed by routine starts, and its counts have to fill the range: guest_tty_write_fd spans 0x80
 * bytes, or 32 words, made of 10 + 4 + 2 + 2 + 1 + 3 + 2 + 5, then 2 for the failure, which shares
 * the 5 closing words, and 1 unreached.
 */
#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x400000: the console over the debug channel (0x4006E0-0x4007D7 and
// 0x400D08-0x401337) and the formatted debug print (0x401338-0x401C3F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00400000_CONSOLE_LOW(X)                                   \
  X(0x4006E0, 0x400760) /* guest_tty_write_fd */                          \
  X(0x400760, 0x4007D8) /* guest_tty_read_fd */
// The ranges run without a gap from 0x400D08 to 0x401338, where the print list begins, so moving
// one boundary changes both neighbours and their layout counts. An end here is exclusive, but a
// span of unreached words in the layout includes its last word: guest_serial_putc covers 0x38
// bytes, 14 words, with 2 + 4 + 3 reached and the five at 0x40123C-0x40124C not. The transmit side
// depends on the event handler: event 4 clears the busy state that guest_tty_write tests on entry
// and polls after its send. Copying a line feed there takes 14 words against 10 for another byte.
#define ROUTINES_00400000_CONSOLE_HIGH(X)                                  \
  X(0x400D08, 0x400D30) /* guest_tty_ring_init */                         \
  X(0x400D30, 0x400D70) /* guest_tty_ring_commit */                       \
  X(0x400D70, 0x400DB0) /* guest_tty_ring_consume */                      \
  X(0x400DB0, 0x400F30) /* guest_tty_event_handler */                     \
  X(0x400F30, 0x401080) /* guest_tty_write */                             \
  X(0x401080, 0x401158) /* guest_tty_read */                              \
  X(0x401158, 0x401218) /* guest_tty_init */                              \
  X(0x401218, 0x401250) /* guest_serial_putc */                           \
  X(0x401250, 0x401300) /* guest_tty_putc_buffered */                     \
  X(0x401300, 0x401338) /* guest_serial_putc_crlf */
// The exponent limits in guest_double_to_int_abs follow from the double format. At a biased
// exponent of 1075 (1023 + 52) the 53-bit significand is already an integer, so E = 1077 needs a
// left shift by 2 and E = 1070 a right shift by 5, with the round-up. At E <= 1021 the magnitude
// is below one half, so that case leaves first. In guest_int64_pack_to_double the most negative
// value is tested before the negation, because negating it overflows. Its k > 52 test separates
// values too wide for the significand, which go through the conversion call instead of the plain
// mantissa shift.
#define ROUTINES_00400000_PRINT(X)                                         \
  X(0x401338, 0x4013C8) /* guest_double_to_int_abs */                     \
  X(0x4013C8, 0x401490) /* guest_int64_pack_to_double */                  \
  X(0x401490, 0x401630) /* guest_print_double */                          \
  X(0x401630, 0x401B88) /* guest_format */                                \
  X(0x401B88, 0x401BD0) /* guest_printf */                                \
  X(0x401BD0, 0x401C40) /* guest_tty_printf */

namespace tu_00400000_console_layout {
// The stated values are the entries, the ranges and the frames; the
// instruction layout below is placed to fit them, and every block's charge
// follows from it (words counted with their delay slots).
[[maybe_unused]] inline constexpr kit::PlacedLayout kConsolePlacedLayout[] = {
    {0x4006E0, "write_fd: 10 to the descriptor test (sltiu on a0 - 1), 4 to the open-flag test, 2 with the "
               "set-up JAL, 2 after it, 1 storing the flag, 3 with the write JAL, 2 after it, 5 closing; the "
               "failure 2 + 5; 0x40075C unreached"},
    {0x400760, "read_fd: as write_fd with one BNE on a0 for the descriptor (8 to it); 0x4007D4 unreached"},
    {0x400D08, "ring_init: 8 straight; 0x400D28-0x400D2C unreached"},
    {0x400D30, "ring_commit and ring_consume (0x400D70): 10 to the wrap test, 2 on a wrap, 2 for the return; "
               "the last two words unreached"},
    {0x400DB0, "event handler: 9 to the event-3 test, 3 to event 4, 3 to events 1-2, 2 to the zero offer, 4 "
               "to the overflow test, 6 (3 nops) with its report, 6 with the receive, 2 after it, 4 (1 nop) with "
               "its report, 4 storing the fill; end of message 3 to the test, 8 a byte with the commit, 5 a "
               "test, 2 leaving; transmit 5 with the call, 2 after it, 4 with its report, 2 leaving, 7 on "
               "success; event 4 3 to the test, 4 (1 nop) with its report, 1 clearing busy; 6 closing; "
               "0x400F2C unreached"},
    {0x400F30, "write: 11 to the busy test, 2 for the busy exit, 3 (2 nops) to the DI loop, 6 a DI pass, 14 "
               "(3 nops) to the copy loop, a copied byte 3 + 3 + 4 (a line feed 3 + 3 + 4 + 4), 13 (3 nops) with "
               "the request-send JAL, 2 after it, a refused send 3; 0x401040-0x401044 (2) reached only as an "
               "entry; 3 a poll with its JAL, 3 a busy test; 2 (EI) + 6 closing"},
    {0x401080, "read: 13 to the count test, 5 to the loop, 2 (1 nop) at the outer head, 3 a wait, 10 (3 nops) "
               "with the consume JAL, 3 + 2 + 3 after it, 10 closing; 0x40114C-0x401154 unreached"},
    {0x401158, "init: 7 with the FlushCache JAL, 6 with the open JAL, 2 to the socket test, 19 storing the "
               "record and packet header, 2 with the ring JAL, 5 closing; failure 2 + 5; 0x4011E8-0x4011EC "
               "and 0x401214 unreached"},
    {0x401218, "serial_putc: 2 to the poll head, 4 a poll, 3 with the store and return; 0x40123C-0x40124C "
               "unreached (the start is listed as a loop head; no branch of this layout returns to it)"},
    {0x401250, "putc_buffered: 11 to the fill test, 5 with the flush JAL, 6 to the line-feed test, 8 for a line "
               "feed with the jump out, 8 for another character; 0x4012E8-0x4012FC unreached"},
    {0x401300, "serial_putc_crlf: 4 to the line-feed test, 2 with the CR JAL, 2 (1 nop) after it, 3 with the "
               "jump; 0x40132C-0x401334 unreached"},
    {0x401338, "double_to_int_abs: 5 to E <= 1021, 3 to E >= 1088, 8 to the E >= 1075 test, 4 for a left "
               "shift, 7 + 1 (the round-up) + 1 for a right shift, 2 for the return; 0x4013B4-0x4013C4 "
               "unreached"},
    {0x4013C8, "int64_pack_to_double: 4 to the zero test, 3 to the most negative test, 3 + 1 (a negation) to "
               "the bit search, 3 (2 nops) before it, 3 a step of it, 3 to the k > 52 test, 4 for the shifted "
               "mantissa, 6 to the sign test, 2 + 2 with the conversion JAL, 2 after it; on bit 63 3 + 3 with "
               "the two JALs; 3 closing; 2 for a zero; 0x401458 unreached"},
    {0x401490, "print_double: 13 with the first compare, 2 + 2 with the negation, 5 with the hook, 4 with the "
               "threshold compare, 2 + 8 (3 nops) into the multiply loop, 2 its compare, 2 + 4 with the "
               "multiply, 4 back; 6 with the first 1.0 compare, 2 + 4 (2 nops) into the divide loop, 2 the "
               "divide, 6 with its compare, 2 back; 3 + 2 + 2 + 3 with the scale, conversion and print, 3 + 1 "
               "+ 9 closing with the jump; 0x401604-0x40162C unreached"},
    {0x401630, "format: 10 to the loop, 3 + 3 to the '%' test, 1 + 5 + 5 with the table jump (0x40169C-0x4016A4 "
               "unreached); width 5 + 5 + 7 + 1 + 2, 6 (3 nops) and 4 a zero, 2 out; l and h 2; a number's slot "
               "5 or 8 + 2 (three loads), its zero 4 or 5 (one unreached word after octal and unsigned), a digit "
               "6 + 2 (octal), 4 + 4 + 2 (hexadecimal) or 2 + 7 + 3 + 2 (decimal, with the two calls), the "
               "output set-up 2 + 1 + 2 to 4 nops, a character 5 with the hook and 3 a test, 2 out; minus 2 + 5 "
               "+ 1 (nop); floating 6, 4 + 2 for a zero, 2 + 2 + 2 otherwise; string 5, 4 + 3 x 5 + 2 for "
               "(null), 3 + 3 a character, 2 out; character 8 (2 nops), 2 out; plain 4, the step 2; 9 closing; "
               "0x401AF8-0x401AFC and 0x401B84 unreached"},
    {0x401B88, "printf: 15 with the JAL, 3 closing"},
    {0x401BD0, "tty_printf: 22 with the JAL, 6 closing"},
};
}  // namespace tu_00400000_console_layout
