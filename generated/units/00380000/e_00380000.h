#pragma once
// Entries of the unit at 0x380000: the tail of 0x37FE58, random range and parameter blocks, side set-up and the per-side step, the decision chain, candidate scans, the side state update, slot table fill and slot passes up to the head of 0x383F10.
#include "generated/helpers/kit.h"

namespace tu_entries {
using namespace kit::ek;
inline constexpr kit::Entry e_00380000[] = {
    {0x380000, S, JUMP},              // tail of 0x37FE58, jumped to from 0x37FFF0
    {0x380008, S, JUMP},              // jumped to from 0x37FFD4
    {0x38001C, S, RET, 0x380014},     // also jumped to from 0x37FFD4 and 0x37FFF0
    {0x380034, S, OTHER},             // inside the block from 0x38001C
    {0x380038, S, OTHER},             // inside the block from 0x38001C
    {0x38004C, S, RET, 0x380044},
    {0x380054, S, JUMP},              // handler, jump table 0x5073A0
    {0x380080, S, RET, 0x380078},
    {0x3800B0, S, RET, 0x3800A8},     // also a jump target of the code before 0x380000
    {0x3800B4, S, JUMP},              // shared exit, jumped to from 0x37FF80 and 0x37FF88
    {0x3800D8, S, CALL},
    {0x3800EC, S, RET, 0x3800E4},
    {0x38011C, S, OTHER},             // last instruction of 0x3800D8, an entry of its own
    {0x380120, S, CALL},
    {0x380170, S, LOOP},
    {0x380190, S, RET, 0x380188},
    {0x3801E0, S, RET, 0x3801D8},
    {0x380214, S, OTHER},             // entry inside 0x380120 (block index 8, then the copy)
    {0x38027C, S, LOOP},
    {0x3802D8, S, LOOP},
    {0x380344, S, LOOP},
    {0x3803A0, S, LOOP},
    {0x380420, S, CALL},
    {0x380488, S, LOOP},
    {0x3804E8, S, LOOP},
    {0x380528, S, CALL},
    {0x380540, S, CALL},
    {0x380560, S, CALL},
    {0x3805C0, S, LOOP},
    {0x380604, S, RET, 0x3805FC},
    {0x380614, S, RET, 0x38060C},
    {0x380730, S, LOOP},
    {0x380758, S, LOOP},
    {0x380798, S, RET, 0x380790},
    {0x380818, S, RET, 0x380810},
    {0x380834, S, RET, 0x38082C},
    {0x3808D4, S, RET, 0x3808CC},
    {0x38091C, S, RET, 0x380914},
    {0x380960, S, LOOP},
    {0x3809C0, S, CALL},
    {0x380A24, S, RET, 0x380A1C},
    {0x380A38, S, RET, 0x380A30},
    {0x380A50, S, CALL},
    {0x380ABC, S, RET, 0x380AB4},
    {0x380ACC, S, RET, 0x380AC4},
    {0x380B10, S, CALL},
    {0x380D84, S, RET, 0x380D7C},
    {0x380DB0, S, RET, 0x380DA8},
    {0x380DF8, S, LOOP},
    {0x380F38, S, CALL},
    {0x380FE4, S, RET, 0x380FDC},
    {0x380FFC, S, RET, 0x380FF4},
    {0x38100C, S, RET, 0x381004},
    {0x38101C, S, RET, 0x381014},
    {0x38102C, S, RET, 0x381024},
    {0x38103C, S, RET, 0x381034},
    {0x38104C, S, RET, 0x381044},
    {0x38105C, S, RET, 0x381054},
    {0x38106C, S, RET, 0x381064},
    {0x38107C, S, RET, 0x381074},
    {0x38108C, S, RET, 0x381084},
    {0x38109C, S, RET, 0x381094},
    {0x3810AC, S, RET, 0x3810A4},
    {0x3810BC, S, RET, 0x3810B4},
    {0x3810CC, S, RET, 0x3810C4},
    {0x3810DC, S, RET, 0x3810D4},
    {0x3810EC, S, RET, 0x3810E4},
    {0x3810FC, S, RET, 0x3810F4},
    {0x38110C, S, RET, 0x381104},
    {0x38111C, S, RET, 0x381114},
    {0x38112C, S, RET, 0x381124},
    {0x38113C, S, RET, 0x381134},
    {0x38114C, S, RET, 0x381144},
    {0x38115C, S, RET, 0x381154},
    {0x38116C, S, RET, 0x381164},
    {0x38117C, S, RET, 0x381174},
    {0x3811D4, S, RET, 0x3811CC},
    {0x3811E8, S, CALL},
    {0x381278, S, CALL},
    {0x3812E0, S, RET, 0x3812D8},
    {0x3812E8, S, RET, 0x3812E0},
    {0x381328, S, LOOP},
    {0x381388, S, LOOP},
    {0x381408, S, CALL},
    {0x381418, S, CALL},
    {0x3814C8, S, CALL},
    {0x381520, S, LOOP},
    {0x381558, S, LOOP},
    {0x3816A4, S, RET, 0x38169C},
    {0x3816E0, S, RET, 0x3816D8},
    {0x38172C, S, RET, 0x381724},
    {0x3817A8, S, RET, 0x3817A0},
    {0x381818, S, CALL},
    {0x381878, S, LOOP},
    {0x3818A8, S, LOOP},
    {0x3819D0, S, RET, 0x3819C8},
    {0x381A14, S, RET, 0x381A0C},
    {0x381A64, S, RET, 0x381A5C},
    {0x381A74, S, RET, 0x381A6C},
    {0x381A90, S, RET, 0x381A88},
    {0x381B10, S, CALL},
    {0x381B48, S, RET, 0x381B40},
    {0x381B60, S, RET, 0x381B58},
    {0x381B88, S, RET, 0x381B80},
    {0x381BF8, S, CALL},
    {0x381C70, S, RET, 0x381C68},
    {0x381CB8, S, RET, 0x381CB0},
    {0x381CE0, S, RET, 0x381CD8},
    {0x381D00, S, RET, 0x381CF8},
    {0x381D10, S, RET, 0x381D08},
    {0x381D30, S, CALL},
    {0x381DC4, S, RET, 0x381DBC},
    {0x381FA8, S, RET, 0x381FA0},
    {0x3820F0, S, RET, 0x3820E8},
    {0x382138, S, RET, 0x382130},
    {0x382320, S, OTHER},             // store of 0 to R+0xC4; a dispatch entry
    {0x3824E4, S, RET, 0x3824DC},
    {0x38270C, S, RET, 0x382704},
    {0x382714, S, RET, 0x38270C},
    {0x38271C, S, RET, 0x382714},
    {0x382A48, S, LOOP},
    {0x382A8C, S, RET, 0x382A84},
    {0x382AD8, S, CALL},
    {0x382B18, S, RET, 0x382B10},
    {0x382B68, S, LOOP},
    {0x382B98, S, LOOP},
    {0x382BC8, S, RET, 0x382BC0},
    {0x382CB4, S, RET, 0x382CAC},
    {0x382CF8, S, RET, 0x382CF0},
    {0x382D48, S, RET, 0x382D40},
    {0x382DC4, S, LOOP},
    {0x382E14, S, RET, 0x382E0C},
    {0x382F00, S, RET, 0x382EF8},
    {0x382F44, S, RET, 0x382F3C},
    {0x382F94, S, RET, 0x382F8C},
    {0x383088, S, LOOP},
    {0x3830B8, S, LOOP},
    {0x3830F8, S, RET, 0x3830F0},
    {0x383120, S, OTHER},             // branch target in the code rules; a dispatch entry
    {0x3831E4, S, RET, 0x3831DC},
    {0x383228, S, RET, 0x383220},
    {0x383278, S, RET, 0x383270},
    {0x3832F4, S, LOOP},
    {0x383350, S, RET, 0x383348},
    {0x38343C, S, RET, 0x383434},
    {0x383480, S, RET, 0x383478},
    {0x3834D0, S, RET, 0x3834C8},
    {0x383568, S, RET, 0x383560},
    {0x3835A0, S, CALL},
    {0x383600, S, LOOP},
    {0x383638, S, LOOP},
    {0x383668, S, RET, 0x383660},
    {0x383754, S, RET, 0x38374C},
    {0x383798, S, RET, 0x383790},
    {0x3837E8, S, RET, 0x3837E0},
    {0x3838B0, S, CALL},
    {0x383910, S, LOOP},
    {0x383948, S, LOOP},
    {0x383978, S, RET, 0x383970},
    {0x383A5C, S, RET, 0x383A54},
    {0x383AA0, S, RET, 0x383A98},
    {0x383AF0, S, RET, 0x383AE8},
    {0x383B88, S, CALL},
    {0x383BD8, S, CALL},
    {0x383C18, S, LOOP},              // shared tail reached by a backward branch
    {0x383C2C, S, LOOP},              // shared tail reached by a backward branch
    {0x383C34, S, LOOP},              // shared tail reached by a backward branch
    {0x383D10, S, CALL},
    {0x383D64, S, RET, 0x383D5C},
    {0x383D70, S, CALL},
    {0x383DB0, S, LOOP},
    {0x383DC4, S, RET, 0x383DBC},
    {0x383E20, S, CALL},
    {0x383E60, S, LOOP},
    {0x383E74, S, RET, 0x383E6C},
    {0x383ED8, S, OTHER},             // slot test, reached only through a code pointer
    {0x383EF0, S, OTHER},             // slot test, reached only through a code pointer
    {0x383F00, S, OTHER},             // slot test, reached only through a code pointer
    {0x383F10, S, OTHER},             // slot test, reached only through a code pointer
    {0x383F84, S, RET, 0x383F7C},
    {0x383F94, S, RET, 0x383F8C},
    {0x383FFC, S, RET, 0x383FF4},
};
}  // namespace tu_entries
TU_UNIT_ENTRIES(00380000, 182, tu_entries::e_00380000)
TU_PIN(00380000, 0x380000, 1)
TU_PIN(00380000, 0x380008, 2)
TU_PIN(00380000, 0x38001C, 3)
TU_PIN(00380000, 0x380034, 4)
TU_PIN(00380000, 0x380038, 5)
TU_PIN(00380000, 0x38004C, 6)
TU_PIN(00380000, 0x380054, 7)
TU_PIN(00380000, 0x380080, 8)
TU_PIN(00380000, 0x3800B0, 9)
TU_PIN(00380000, 0x3800B4, 10)
TU_PIN(00380000, 0x3800D8, 11)
TU_PIN(00380000, 0x3809C0, 40)
TU_PIN(00380000, 0x381D30, 111)
TU_PIN(00380000, 0x382320, 116)
TU_PIN(00380000, 0x382A48, 121)
TU_PIN(00380000, 0x382A8C, 122)
TU_PIN(00380000, 0x382AD8, 123)
TU_PIN(00380000, 0x383120, 139)
TU_PIN(00380000, 0x383568, 148)
TU_PIN(00380000, 0x3835A0, 149)
TU_PIN(00380000, 0x3837E8, 155)
TU_PIN(00380000, 0x3838B0, 156)
TU_PIN(00380000, 0x383AF0, 162)
TU_PIN(00380000, 0x383FFC, 182)
