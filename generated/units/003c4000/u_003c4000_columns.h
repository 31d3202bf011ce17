#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3C4000: the column board with marks and running values (0x3C59D8-0x3C627F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003C4000_COLUMNS(X) X(0x3C59D8, 0x3C6280)

// Where the words of the board stand; the stated charges follow from them.
[[maybe_unused]] inline constexpr kit::PlacedLayout kColumnsPlacedLayout[] = {
    {0x3C59D8,
     "column board: the frame, the saves and the arguments to the JAL at 0x3C5A34 (25); the JAL at 0x3C5A40 (3); "
     "header: from 0x3C5A48 to the JAL at 0x3C5A8C (19), the mode's BNE at 0x3C5A9C (4), the middle piece to the "
     "JAL at 0x3C5AC0 (9), 0x3C5AC8 (1), the bottom from 0x3C5ACC to the JAL at 0x3C5AF0 (11); the first test's "
     "BNE at 0x3C5B14 (9) and 0x3C5B1C-0x3C5B2C with the column-10 SLTI (5, one word no work); the loop head "
     "0x3C5B30, its BEQ with the record's LUI in its slot (2); ordinary column: JALs at 0x3C5B58 (10, the SLL of "
     "fp in its slot), 0x3C5B98 (16), 0x3C5BC0 (10), 0x3C5BF4 (13, one word no work), the value's BEQ at 0x3C5C10 "
     "(7), JALs at 0x3C5C20 (4) and 0x3C5C50 (12), the mode's BNE at 0x3C5C60 (4), JALs at 0x3C5C94 (13, two "
     "words no work), 0x3C5CDC (18, three words no work; the second cell's highlight test kept in s2), 0x3C5D04 "
     "(10), the value's BEQ at 0x3C5D2C (10), JALs at 0x3C5D3C (4) and 0x3C5D6C (12), 0x3C5D74 (1), the B at "
     "0x3C5D78 to the shared bottom with its image in the slot (2); column 10 from 0x3C5D80: JALs at 0x3C5DC4 "
     "(19, its x and y into s6/s7 before the call; two words no work), 0x3C5DF4 (12), 0x3C5E1C (10), 0x3C5E50 (13, one word no work), 0x3C5E80 (12), the "
     "value's BEQ at 0x3C5E90 (4), JALs at 0x3C5EA0 (4) and 0x3C5ED0 (12), the mode's BNE at 0x3C5EE0 (4), JALs "
     "at 0x3C5F0C (11), 0x3C5F54 (18, three words no work), 0x3C5F7C (10), 0x3C5FAC (12), the value's BEQ at "
     "0x3C5FCC (8), JALs at 0x3C5FDC (4) and 0x3C600C (12), 0x3C6014 (1), 0x3C6018 (1); the shared bottom from "
     "0x3C601C to the JAL at 0x3C6040 with s3 += 1 before the call (11, one word no work); the tail to the BEQ "
     "back at 0x3C606C with the SLTI in its slot (11); total: 0x3C6074 to the BEQ at 0x3C6078 (3), JALs at "
     "0x3C6098 (8), 0x3C60C4 (11, two words no work), 0x3C60F8 (13), the mode's BNE at 0x3C6108 (4), JALs at "
     "0x3C612C (9, two words no work), 0x3C6150 (9), 0x3C617C (11), 0x3C6184 (1), the JAL at 0x3C61A4 (9), "
     "0x3C61AC-0x3C61C0 (6); closing: JALs at 0x3C61E4 (10, one word no work), the mode's BNE at 0x3C61F4 (4), "
     "0x3C6218 (9, one word no work), 0x3C6220 (1), 0x3C623C (8); the restores to the JR at 0x3C6274 (14); "
     "0x3C627C unused; the record addressed from a LUI of 0x1FB0000 (a0, s0 across the closing pieces) with "
     "offsets -0x3650..-0x3640"},
};
