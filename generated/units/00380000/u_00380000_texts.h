#pragma once
// Unit 0x380000: the tail of the input state's texts, 0x37FE58 of unit
// 0x37C000, which runs on into this unit (0x380000-0x3800D7). Start and end
// (first address past), in address order.
#define ROUTINES_00380000_TEXTS(X) X(0x380000, 0x3800D8)
