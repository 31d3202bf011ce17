#pragma once
// Entries of the unit at 0x340000: the scratchpad DMA library, the VU0 batch
// routines and their driver, accessors, float getters and setters, table clears.
#include "generated/helpers/kit.h"

namespace tu_entries {
using namespace kit::ek;
// Placed entries (P) sit where the routine's stated calls and loops put them;
// the routine table's counts fix how many fall inside each routine.
inline constexpr kit::Entry e_00340000[] = {
    {0x340000, S, CALL},                            // v1 = 0x30, runs on into 0x340004
    {0x340004, S, kit::Kind::dispatch_only},        // record lookup, reached from guest data
    {0x340034, S, kit::Kind::dispatch_only},        // the instruction before the fill loop
    {0x340038, S, LOOP},                            // fill of 27 stack words
    {0x340054, P, RET},                             // after the call of 0x357258
    {0x340070, S, CALL},
    {0x340094, P, RET},                             // after 0x356E50 and 0x3639C8
    {0x3400BC, P, RET},
    {0x34014C, P, LOOP},
    {0x3401E4, P, LOOP},
    {0x340240, S, kit::Kind::dispatch_only},        // the part 0x340070 falls into
    {0x3402F0, P, RET},                             // after 0x3AA5A0
    {0x340398, S, CALL},
    {0x3403B8, S, CALL},
    {0x340408, S, CALL},
    {0x340428, S, LOOP},
    {0x340528, S, CALL},
    {0x340558, P, LOOP},
    {0x340588, S, CALL},
    {0x3405E0, P, RET},                             // 4 calls of 0x340528, two loops
    {0x340660, P, RET},
    {0x3406E0, P, LOOP},
    {0x340760, P, RET},
    {0x3407E0, P, RET},
    {0x340860, P, LOOP},
    {0x3408B0, S, CALL},
    {0x3408DC, P, RET},                             // 10 calls, two loops
    {0x340908, P, RET},
    {0x340934, P, RET},
    {0x340960, P, LOOP},
    {0x34098C, P, RET},
    {0x3409B8, P, RET},
    {0x3409E8, P, RET},
    {0x340A14, P, RET},
    {0x340A40, P, RET},
    {0x340A6C, P, LOOP},
    {0x340A98, P, RET},
    {0x340AC4, P, RET},
    {0x340AF0, S, CALL},
    {0x340B30, S, CALL},
    {0x340BA0, S, CALL},
    {0x340BC0, S, LOOP},
    {0x340BF0, S, CALL},                            // also a loop head: 0x340DF8 jumps back into it
    {0x340C3C, P, RET},                             // two calls of itself, three merge loops
    {0x340C98, P, RET},
    {0x340CF4, P, LOOP},
    {0x340D50, P, LOOP},
    {0x340DAC, P, LOOP},
    {0x340DF8, S, CALL},
    {0x340E28, S, CALL},
    {0x340E54, P, RET},                             // 32 calls, four loops
    {0x340E6C, P, RET},
    {0x340E88, P, RET},
    {0x340EA0, P, RET},
    {0x340EBC, P, RET},
    {0x340ED8, P, RET},
    {0x340EF0, P, RET},
    {0x340F0C, P, RET},
    {0x340F24, P, LOOP},
    {0x340F40, P, RET},
    {0x340F5C, P, RET},
    {0x340F74, P, RET},
    {0x340F90, P, RET},
    {0x340FA8, P, RET},
    {0x340FC4, P, RET},
    {0x340FE0, P, RET},
    {0x340FF8, P, RET},
    {0x341014, P, LOOP},
    {0x341030, P, RET},
    {0x341048, P, RET},
    {0x341064, P, RET},
    {0x34107C, P, RET},
    {0x341098, P, RET},
    {0x3410B4, P, RET},
    {0x3410CC, P, RET},
    {0x3410E8, P, RET},
    {0x341100, P, LOOP},
    {0x34111C, P, RET},
    {0x341138, P, RET},
    {0x341150, P, RET},
    {0x34116C, P, RET},
    {0x341184, P, RET},
    {0x3411A0, P, RET},
    {0x3411BC, P, RET},
    {0x3411D4, P, RET},
    {0x3411F0, P, LOOP},
    {0x341218, S, CALL},
    {0x341254, P, RET},                             // 35 calls, three loops
    {0x34128C, P, RET},
    {0x3412C4, P, RET},
    {0x341300, P, RET},
    {0x341338, P, RET},
    {0x341374, P, RET},
    {0x3413AC, P, RET},
    {0x3413E8, P, RET},
    {0x341420, P, RET},
    {0x34145C, P, RET},
    {0x341494, P, RET},
    {0x3414D0, P, RET},
    {0x341508, P, LOOP},
    {0x341544, P, RET},
    {0x34157C, P, RET},
    {0x3415B8, P, RET},
    {0x3415F0, P, RET},
    {0x34162C, P, RET},
    {0x341664, P, RET},
    {0x3416A0, P, RET},
    {0x3416D8, P, RET},
    {0x341710, P, RET},
    {0x34174C, P, RET},
    {0x341784, P, RET},
    {0x3417C0, P, RET},
    {0x3417F8, P, LOOP},
    {0x341834, P, RET},
    {0x34186C, P, RET},
    {0x3418A8, P, RET},
    {0x3418E0, P, RET},
    {0x34191C, P, RET},
    {0x341954, P, RET},
    {0x341990, P, RET},
    {0x3419C8, P, RET},
    {0x341A04, P, RET},
    {0x341A3C, P, RET},
    {0x341A78, P, RET},
    {0x341AB0, P, LOOP},
    {0x341AE8, S, CALL},
    {0x341B04, P, RET},                             // after 0x35B4B0
    {0x341B0C, P, RET},                             // after 0x366ED0
    {0x341B14, P, RET},                             // after 0x341218; the site of 0x3D1040
    {0x341B1C, S, RET, 0x341B14},                   // after 0x3D1040
    {0x341B28, S, CALL},
    {0x341B70, S, CALL},
    {0x341BB8, P, RET},                             // after 0x3421D8
    {0x341BF0, S, CALL},
    {0x341C08, P, RET},
    {0x341C18, P, RET},
    {0x341C28, P, RET},
    {0x341C38, P, RET},
    {0x341C48, P, RET},
    {0x341C5C, P, RET},
    {0x341C6C, P, RET},
    {0x341C7C, P, RET},
    {0x341C8C, P, RET},
    {0x341C9C, P, RET},
    {0x341CB0, S, RET},                             // after the send; same code as 0x3422A0
    {0x341CD0, S, LOOP},                            // reached by jumps from 0x341B70 and back from 0x341DC8
    {0x341CF0, P, RET},
    {0x341D14, P, RET},
    {0x341D38, P, RET},
    {0x341D50, S, LOOP},
    {0x341D5C, P, RET},
    {0x341D70, P, RET},
    {0x341D84, P, RET},
    {0x341D9C, P, RET},
    {0x341DB0, P, RET},
    {0x341DC8, S, CALL},
    {0x341E0C, S, kit::Kind::dispatch_only},        // case through the table at 0x522010
    {0x341E2C, P, RET},
    {0x341E5C, P, RET},
    {0x341E8C, P, RET},
    {0x341EBC, P, RET},
    {0x341EEC, P, RET},
    {0x341F1C, P, RET},
    {0x341F3C, S, kit::Kind::dispatch_only},        // case through the table at 0x522010
    {0x341F54, P, RET},
    {0x341F68, S, CALL},
    {0x341F88, P, RET},
    {0x341F98, P, RET},
    {0x341FAC, P, RET},
    {0x341FC0, P, RET},
    {0x341FD4, P, RET},
    {0x341FE8, P, RET},
    {0x341FFC, P, RET},
    {0x342010, P, RET},
    {0x342024, P, RET},
    {0x342034, P, RET},
    {0x342048, P, RET},
    {0x34205C, P, RET},
    {0x342070, P, RET},
    {0x342084, P, RET},
    {0x342098, P, RET},
    {0x3420AC, P, RET},
    {0x3420C8, S, CALL},
    {0x3420E8, S, LOOP},
    {0x342128, S, CALL},
    {0x34214C, P, RET},
    {0x342164, P, RET},
    {0x342180, P, RET},
    {0x34219C, P, RET},
    {0x3421B8, P, RET},
    {0x3421D8, S, CALL},
    {0x3421F0, P, RET},
    {0x342200, P, RET},
    {0x342210, P, RET},
    {0x342224, P, RET},
    {0x342234, P, RET},
    {0x342248, P, RET},
    {0x342258, P, RET},
    {0x342268, P, RET},
    {0x34227C, P, RET},
    {0x34228C, P, RET},
    {0x3422A0, S, RET},                             // after the send; same code as 0x341CB0
    {0x3422C0, S, CALL},
    {0x3422FC, P, RET},                             // after 0x356710
    {0x342320, S, kit::Kind::dispatch_only},        // the part 0x3422C0 runs on into
    {0x342334, P, RET},
    {0x34234C, P, RET},
    {0x342360, S, CALL},
    {0x342390, S, CALL},
    {0x3423A4, P, RET},
    {0x3423B0, P, RET},
    {0x3423BC, P, RET},
    {0x3423CC, P, RET},
    {0x3423D8, P, RET},
    {0x3423E4, P, RET},
    {0x342400, S, CALL},
    {0x342418, P, RET},
    {0x342428, P, RET},
    {0x342438, P, RET},
    {0x342448, P, RET},
    {0x342458, P, RET},
    {0x342468, P, RET},
    {0x342478, P, RET},
    {0x342488, P, RET},
    {0x342498, P, RET},
    {0x3424A8, S, CALL},
    {0x3424CC, P, RET},                             // 25 calls, three loops
    {0x3424E8, P, RET},
    {0x342504, P, RET},
    {0x342524, P, RET},
    {0x342540, P, RET},
    {0x342560, P, RET},
    {0x34257C, P, RET},
    {0x34259C, P, RET},
    {0x3425B8, P, LOOP},
    {0x3425D4, P, RET},
    {0x3425F4, P, RET},
    {0x342610, P, RET},
    {0x342630, P, RET},
    {0x34264C, P, RET},
    {0x34266C, P, RET},
    {0x342688, P, RET},
    {0x3426A4, P, RET},
    {0x3426C4, P, LOOP},
    {0x3426E0, P, RET},
    {0x342700, P, RET},
    {0x34271C, P, RET},
    {0x34273C, P, RET},
    {0x342758, P, RET},
    {0x342774, P, RET},
    {0x342794, P, RET},
    {0x3427B0, P, RET},
    {0x3427D0, P, RET},
    {0x3427EC, P, LOOP},
    {0x342818, S, CALL},
    {0x342844, P, RET},
    {0x342870, P, RET},
    {0x3428A0, P, RET},
    {0x3428D0, P, RET},
    {0x3428FC, P, RET},
    {0x34292C, P, RET},
    {0x34295C, P, RET},
    {0x342988, S, CALL},
    {0x34299C, P, RET},
    {0x3429A8, P, RET},
    {0x3429B4, P, RET},
    {0x3429C0, P, RET},
    {0x3429CC, P, RET},
    {0x3429D8, P, RET},
    {0x3429E8, P, RET},
    {0x3429F4, P, RET},
    {0x342A00, P, RET},
    {0x342A0C, P, RET},
    {0x342A18, P, RET},
    {0x342A24, P, RET},
    {0x342A38, S, CALL},
    {0x342A5C, P, RET},                             // 35 calls, three loops
    {0x342A74, P, RET},
    {0x342A8C, P, RET},
    {0x342AA8, P, RET},
    {0x342AC0, P, RET},
    {0x342ADC, P, RET},
    {0x342AF4, P, RET},
    {0x342B0C, P, RET},
    {0x342B28, P, RET},
    {0x342B40, P, RET},
    {0x342B5C, P, RET},
    {0x342B74, P, RET},
    {0x342B90, P, LOOP},
    {0x342BA8, P, RET},
    {0x342BC0, P, RET},
    {0x342BDC, P, RET},
    {0x342BF4, P, RET},
    {0x342C10, P, RET},
    {0x342C28, P, RET},
    {0x342C44, P, RET},
    {0x342C5C, P, RET},
    {0x342C74, P, RET},
    {0x342C90, P, RET},
    {0x342CA8, P, RET},
    {0x342CC4, P, RET},
    {0x342CDC, P, LOOP},
    {0x342CF4, P, RET},
    {0x342D10, P, RET},
    {0x342D28, P, RET},
    {0x342D44, P, RET},
    {0x342D5C, P, RET},
    {0x342D78, P, RET},
    {0x342D90, P, RET},
    {0x342DA8, P, RET},
    {0x342DC4, P, RET},
    {0x342DDC, P, RET},
    {0x342DF8, P, RET},
    {0x342E10, P, LOOP},
    {0x342E38, S, CALL},
    {0x342E78, S, CALL},
    {0x342EA4, P, RET},                             // after a call of 0x34AA60
    {0x342EB0, P, RET},                             // after a call of 0x34AA60
    {0x342EBC, P, RET},                             // after a call of 0x34AA60
    {0x342EC8, P, RET},                             // after a call of 0x34AA60
    {0x342F00, S, CALL},
    {0x342F34, P, RET},                             // after a call of 0x34AA60
    {0x342F40, P, RET},                             // after a call of 0x34AA60
    {0x342F4C, P, RET},                             // after a call of 0x34AA60
    {0x342F58, P, RET},                             // after a call of 0x34AA60
    {0x342F98, S, CALL},
    {0x342FA0, S, CALL},
    {0x342FA8, S, CALL},
    {0x342FB0, S, CALL},                            // scratchpad buffer switch
    {0x343028, S, CALL},                            // chain start; also a loop head: 0x3432A0 jumps back into it
    {0x343040, S, LOOP},
    {0x343080, S, CALL},                            // normal start
    {0x343098, P, LOOP},                            // its busy wait
    {0x3430D8, S, CALL},                            // toSPR chain
    {0x3430E4, S, LOOP},
    {0x343120, S, kit::Kind::dispatch_only},        // the closing jr ra and CHCR store
    {0x343128, S, CALL},                            // toSPR normal
    {0x343134, S, LOOP},
    {0x343178, S, CALL},                            // fromSPR into the ring
    {0x3431A0, S, LOOP},
    {0x3431D0, S, LOOP},
    {0x343228, S, RET, 0x343220},                   // after 0x35E1C8
    {0x343278, S, CALL},                            // channel wait; its own loop head
    {0x3432A0, S, CALL},
    {0x3432CC, P, RET},                             // after 0x3BB4D8 and 0x3ABCD0
    {0x3432E4, P, RET},
    {0x343340, S, CALL},
    {0x343380, P, RET},                             // 5 calls, four loops
    {0x3433C0, P, LOOP},
    {0x343400, P, RET},
    {0x343440, P, LOOP},
    {0x343480, P, RET},
    {0x3434C4, P, LOOP},
    {0x343504, P, RET},
    {0x343544, P, LOOP},
    {0x343584, P, RET},
    {0x3435C0, S, CALL},                            // VU0 batch routine
    {0x3435E8, S, kit::Kind::code_constant},        // 3 extra pairs
    {0x3435F4, S, kit::Kind::code_constant},        // 2 extra pairs
    {0x343604, S, kit::Kind::code_constant},        // 1 extra pair
    {0x343614, S, kit::Kind::code_constant},        // no extra pair
    {0x3436A4, S, kit::Kind::code_constant},        // exit
    {0x3436B8, S, CALL},                            // VU0 batch routine
    {0x3436E8, S, kit::Kind::code_constant},        // 3 extra pairs
    {0x3436F4, S, kit::Kind::code_constant},        // 2 extra pairs
    {0x343704, S, kit::Kind::code_constant},        // 1 extra pair
    {0x343714, S, kit::Kind::code_constant},        // no extra pair
    {0x3437A4, S, kit::Kind::code_constant},        // exit
    {0x3437B8, S, CALL},                            // VU0 batch routine
    {0x3437E8, S, kit::Kind::code_constant},        // 3 extra pairs
    {0x3437F4, S, kit::Kind::code_constant},        // 2 extra pairs
    {0x343804, S, kit::Kind::code_constant},        // 1 extra pair
    {0x343814, S, kit::Kind::code_constant},        // no extra pair
    {0x3438A4, S, kit::Kind::code_constant},        // exit
    {0x3438B8, S, CALL},                            // VU0 batch routine
    {0x3438E0, S, kit::Kind::code_constant},        // 3 extra pairs
    {0x3438EC, S, kit::Kind::code_constant},        // 2 extra pairs
    {0x3438FC, S, kit::Kind::code_constant},        // 1 extra pair
    {0x34390C, S, kit::Kind::code_constant},        // no extra pair
    {0x343998, S, kit::Kind::code_constant},        // exit
    {0x3439B0, S, CALL},                            // batch driver
    {0x3439D0, P, RET},                             // after 0x35D480
    {0x3439E8, P, RET},                             // after 0x343CA8
    {0x343A10, P, RET},                             // after 0x343128
    {0x343A20, P, RET},                             // after 0x343278
    {0x343A30, S, LOOP},                            // per batch
    {0x343A40, P, RET},                             // after 0x342FB0
    {0x343A70, P, RET},                             // after 0x343128
    {0x343A88, P, RET},                             // after 0x343278
    {0x343AA0, P, LOOP},                            // header copy
    {0x343AC8, P, RET},                             // after 0x3438B8
    {0x343AF4, S, RET},                             // after 0x3436B8; same code as 0x343B38
    {0x343B28, P, RET},                             // after 0x3435C0
    {0x343B38, S, RET},                             // after 0x3437B8; same code as 0x343AF4
    {0x343BA8, S, LOOP},                            // record copy
    {0x343C30, P, RET},                             // after 0x343178
    {0x343C48, P, RET},                             // after 0x343278
    {0x343CA8, S, CALL},
    {0x343CC8, S, CALL},
    {0x343D04, P, RET},                             // the call of 0x343CA8, six loops
    {0x343D4C, P, LOOP},
    {0x343D98, P, LOOP},
    {0x343DE4, P, LOOP},
    {0x343E30, P, LOOP},
    {0x343E7C, P, LOOP},
    {0x343EC8, P, LOOP},
    {0x343F08, S, CALL},
    {0x343F20, S, CALL},
    {0x343F38, S, CALL},
    {0x343F50, S, kit::Kind::dispatch_only},        // table clear, reached from guest data
    {0x343F5C, P, LOOP},                            // one record a turn
    {0x343F88, S, CALL},
    {0x343F98, S, LOOP},                            // records 6..25
};
}  // namespace tu_entries
TU_UNIT_ENTRIES(00340000, 413, tu_entries::e_00340000)
TU_PIN(00340000, 0x340000, 1)
TU_PIN(00340000, 0x343F98, 413)
// Reached only through the dispatcher.
TU_PIN(00340000, 0x340004, 2)
TU_PIN(00340000, 0x340034, 3)
TU_PIN(00340000, 0x340240, 11)
TU_PIN(00340000, 0x341E0C, 157)
TU_PIN(00340000, 0x341F3C, 164)
TU_PIN(00340000, 0x342320, 205)
TU_PIN(00340000, 0x343120, 336)
TU_PIN(00340000, 0x343F50, 410)
// Numbers the callers name.
TU_PIN(00340000, 0x340070, 6)
TU_PIN(00340000, 0x341218, 87)
TU_PIN(00340000, 0x341AE8, 126)
TU_PIN(00340000, 0x341B28, 131)
TU_PIN(00340000, 0x3420C8, 183)
TU_PIN(00340000, 0x3420E8, 184)
TU_PIN(00340000, 0x342F98, 326)
TU_PIN(00340000, 0x342FA0, 327)
TU_PIN(00340000, 0x342FB0, 329)
TU_PIN(00340000, 0x343128, 337)
TU_PIN(00340000, 0x343178, 339)
TU_PIN(00340000, 0x343278, 343)
TU_PIN(00340000, 0x343CC8, 399)
TU_PIN(00340000, 0x343F08, 407)
TU_PIN(00340000, 0x343F88, 412)
// The code constants, reached by jr t4.
TU_PIN(00340000, 0x3435E8, 358)
TU_PIN(00340000, 0x3435F4, 359)
TU_PIN(00340000, 0x343604, 360)
TU_PIN(00340000, 0x343614, 361)
TU_PIN(00340000, 0x3436A4, 362)
TU_PIN(00340000, 0x3436E8, 364)
TU_PIN(00340000, 0x3436F4, 365)
TU_PIN(00340000, 0x343704, 366)
TU_PIN(00340000, 0x343714, 367)
TU_PIN(00340000, 0x3437A4, 368)
TU_PIN(00340000, 0x3437E8, 370)
TU_PIN(00340000, 0x3437F4, 371)
TU_PIN(00340000, 0x343804, 372)
TU_PIN(00340000, 0x343814, 373)
TU_PIN(00340000, 0x3438A4, 374)
TU_PIN(00340000, 0x3438E0, 376)
TU_PIN(00340000, 0x3438EC, 377)
TU_PIN(00340000, 0x3438FC, 378)
TU_PIN(00340000, 0x34390C, 379)
TU_PIN(00340000, 0x343998, 380)
// Loop heads.
TU_PIN(00340000, 0x340038, 4)
TU_PIN(00340000, 0x340428, 16)
TU_PIN(00340000, 0x340BC0, 42)
TU_PIN(00340000, 0x341D50, 150)
TU_PIN(00340000, 0x343040, 331)
TU_PIN(00340000, 0x3430E4, 335)
TU_PIN(00340000, 0x343134, 338)
TU_PIN(00340000, 0x3431A0, 340)
TU_PIN(00340000, 0x3431D0, 341)
TU_PIN(00340000, 0x343A30, 386)
TU_PIN(00340000, 0x343BA8, 395)
TU_PIN(00340000, 0x340BF0, 43)
TU_PIN(00340000, 0x343028, 330)
TU_PIN(00340000, 0x341CD0, 146)
// Return points.
TU_PIN(00340000, 0x341CB0, 145)
TU_PIN(00340000, 0x3422A0, 202)
TU_PIN(00340000, 0x343AF4, 392)
TU_PIN(00340000, 0x343B38, 394)
TU_PIN(00340000, 0x343228, 342)
TU_PIN(00340000, 0x341B1C, 130)
