#pragma once
// Entries of the unit at 0x344000: the task pool, the two-bank record, state set-up
// routines, sprite and packet builders, the two switches and the joint pass.
#include "generated/helpers/kit.h"

namespace tu_entries {
using namespace kit::ek;
// Placed entries (P) sit where the routine's stated calls and loops put them;
// the routine table's counts fix how many fall inside each routine.
inline constexpr kit::Entry e_00344000[] = {
    {0x344000, S, JUMP},                            // entered by running on from 0x343F88; ten zero stores
    {0x344030, S, CALL},
    {0x344060, P, RET},                             // after the five packet calls; loop heads fall on these
    {0x344090, P, RET},
    {0x3440C0, P, RET},
    {0x3440F0, P, RET},
    {0x344120, P, RET},
    {0x344150, S, CALL},
    {0x344168, P, RET},                             // sixteen calls
    {0x344184, P, RET},
    {0x3441A0, P, RET},
    {0x3441B8, P, RET},
    {0x3441D4, P, RET},
    {0x3441F0, P, RET},
    {0x344208, P, RET},
    {0x344224, P, RET},
    {0x344240, P, RET},
    {0x34425C, P, RET},
    {0x344274, P, RET},
    {0x344290, P, RET},
    {0x3442AC, P, RET},
    {0x3442C4, P, RET},
    {0x3442E0, P, RET},
    {0x3442FC, P, RET},
    {0x344318, S, CALL},
    {0x344368, P, RET},                             // six calls and four loops before the switch
    {0x3443BC, P, RET},
    {0x344410, P, LOOP},
    {0x344464, P, RET},
    {0x3444B8, P, LOOP},
    {0x34450C, P, RET},
    {0x344560, P, RET},
    {0x3445B4, P, LOOP},
    {0x344608, P, RET},
    {0x34465C, P, LOOP},
    {0x3446B0, S, JUMP},                            // first case through the table at 0x519350
    {0x3446C0, P, JUMP},
    {0x3446D4, P, JUMP},
    {0x3446E4, P, JUMP},
    {0x3446F8, P, JUMP},
    {0x344708, P, JUMP},
    {0x34471C, P, JUMP},
    {0x34472C, P, JUMP},
    {0x344740, P, JUMP},
    {0x344750, P, JUMP},
    {0x344764, P, JUMP},
    {0x344774, P, JUMP},
    {0x344788, P, JUMP},
    {0x344798, S, JUMP},                            // last case
    {0x3447E0, P, RET},                             // five calls and three loops after it
    {0x344828, P, LOOP},
    {0x344870, P, RET},
    {0x3448B8, P, RET},
    {0x344904, P, LOOP},
    {0x34494C, P, RET},
    {0x344994, P, LOOP},
    {0x3449DC, P, RET},
    {0x344A28, S, CALL},
    {0x344A40, P, RET},                             // 0x367250, then 0x3A9488 fourteen times
    {0x344A5C, P, RET},
    {0x344A78, P, RET},
    {0x344A94, P, RET},
    {0x344AB0, P, RET},
    {0x344ACC, P, RET},
    {0x344AE8, P, RET},
    {0x344B04, P, RET},
    {0x344B1C, P, RET},
    {0x344B38, P, RET},
    {0x344B54, P, RET},
    {0x344B70, P, RET},
    {0x344B8C, P, RET},
    {0x344BA8, P, RET},
    {0x344BC4, P, RET},
    {0x344BE0, S, CALL},
    {0x344C44, P, RET},                             // after 0x3BB4D8
    {0x344CA8, P, RET},                             // after 0x344318
    {0x344D10, P, RET},                             // after 0x3ABCC0
    {0x344D74, P, LOOP},
    {0x344DDC, P, RET},                             // after 0x364550
    {0x344E40, P, LOOP},
    {0x344EA8, S, CALL},
    {0x344EC4, P, RET},                             // 0x367250 and fourteen of 0x3A9488
    {0x344EE0, P, RET},
    {0x344EFC, P, RET},
    {0x344F18, P, RET},
    {0x344F34, P, RET},
    {0x344F50, P, RET},
    {0x344F6C, P, RET},
    {0x344F8C, P, RET},
    {0x344FA8, P, RET},
    {0x344FC4, P, RET},
    {0x344FE0, P, RET},
    {0x344FFC, P, RET},
    {0x345018, P, RET},
    {0x345034, P, RET},
    {0x345050, P, RET},
    {0x345070, S, CALL},
    {0x345090, P, RET},                             // after 0x367868
    {0x3450B4, P, RET},                             // 18 more calls, five loops
    {0x3450D8, P, RET},
    {0x3450FC, P, LOOP},
    {0x345120, P, RET},
    {0x345144, P, RET},
    {0x345168, P, RET},
    {0x34518C, P, RET},
    {0x3451B0, P, LOOP},
    {0x3451D4, P, RET},
    {0x3451F8, P, RET},
    {0x34521C, P, RET},
    {0x345240, P, LOOP},
    {0x345264, P, RET},
    {0x345288, P, RET},
    {0x3452AC, P, RET},
    {0x3452D0, P, LOOP},
    {0x3452F4, P, RET},
    {0x345318, P, RET},
    {0x34533C, P, RET},
    {0x345360, P, LOOP},
    {0x345384, P, RET},
    {0x3453A8, P, RET},
    {0x3453CC, P, RET},
    {0x3453F0, S, CALL},                            // v0 = 0x100000
    {0x345400, S, CALL},                            // v0 = 0x68A28
    {0x345410, S, CALL},
    {0x345438, P, RET},                             // ten calls of 0x3A9488
    {0x345460, P, RET},
    {0x345488, P, RET},
    {0x3454B0, P, RET},
    {0x3454D8, P, RET},
    {0x345504, P, RET},
    {0x34552C, P, RET},
    {0x345554, P, RET},
    {0x34557C, P, RET},
    {0x3455A4, P, RET},
    {0x3455D0, S, CALL},
    {0x345678, S, CALL},
    {0x345688, P, RET},                             // after 0x3B8820
    {0x3456B0, S, CALL},
    {0x345780, S, CALL},
    {0x345790, P, RET},                             // after 0x3464F8
    {0x3457A8, P, RET},                             // after 0x3456B0
    {0x3457C0, S, CALL},
    {0x3458C8, P, LOOP},                            // the strip loop
    {0x3459D0, S, CALL},
    {0x345A2C, P, RET},                             // fifteen calls
    {0x345A8C, P, RET},
    {0x345AE8, P, RET},
    {0x345B48, P, RET},
    {0x345BA8, P, RET},
    {0x345C04, P, RET},
    {0x345C64, P, RET},
    {0x345CC4, P, RET},
    {0x345D20, P, RET},
    {0x345D80, P, RET},
    {0x345DDC, P, RET},
    {0x345E3C, P, RET},
    {0x345E9C, P, RET},
    {0x345EF8, P, RET},
    {0x345F58, P, RET},
    {0x345FB8, S, CALL},                            // v0 = 0x2C000
    {0x345FC8, S, CALL},
    {0x345FE8, P, LOOP},                            // outer
    {0x34600C, P, LOOP},                            // inner
    {0x346030, S, CALL},
    {0x346090, P, LOOP},                            // slot search
    {0x3460F0, P, RET},                             // after 0x345780
    {0x346150, P, RET},                             // after 0x3456B0
    {0x3461B0, P, LOOP},
    {0x346210, S, CALL},                            // clears the two-bank record
    {0x346230, S, CALL},
    {0x3462F0, S, CALL},
    {0x346310, S, CALL},
    {0x346330, S, CALL},
    {0x346378, S, CALL},
    {0x346398, S, CALL},
    {0x3463A8, S, CALL},
    {0x3463B8, S, CALL},
    {0x3463E0, P, LOOP},                            // outer
    {0x346408, P, LOOP},                            // inner
    {0x346430, S, CALL},                            // also the target of the jump back from 0x346600
    {0x346450, P, RET},                             // after 0x3639D0
    {0x346470, P, LOOP},                            // node chain
    {0x346494, P, RET},                             // after 0x3463A8
    {0x3464B4, P, RET},                             // after 0x3463B8
    {0x3464D4, P, RET},                             // after 0x346210
    {0x3464F8, S, CALL},
    {0x346580, S, CALL},
    {0x3465C8, S, CALL},
    {0x3465E0, S, CALL},
    {0x3465F0, S, CALL},
    {0x346600, S, CALL},                            // jumps back to 0x346430
    {0x346608, S, CALL},
    {0x346634, P, RET},                             // seven calls, one JALR, two loops
    {0x346664, P, RET},
    {0x346690, P, LOOP},
    {0x3466C0, P, RET},
    {0x3466F0, P, RET},
    {0x34671C, P, RET},
    {0x34674C, P, LOOP},
    {0x34677C, P, RET},
    {0x3467A8, P, RET},
    {0x3467D8, P, RET},
    {0x346808, S, CALL},
    {0x346830, S, CALL},
    {0x346850, P, RET},                             // ten calls, three loops
    {0x346870, P, RET},
    {0x346894, P, LOOP},
    {0x3468B4, P, RET},
    {0x3468D4, P, RET},
    {0x3468F8, P, LOOP},
    {0x346918, P, RET},
    {0x34693C, S, OTHER},                           // label no code jumps to directly
    {0x346950, P, RET},
    {0x346968, P, RET},
    {0x34697C, P, LOOP},
    {0x346994, P, RET},
    {0x3469A8, P, RET},
    {0x3469C0, P, RET},
    {0x3469D8, S, CALL},
    {0x3469F4, P, RET},                             // twelve calls, three loop heads of their own
    {0x346A14, P, RET},
    {0x346A30, P, LOOP},
    {0x346A50, P, RET},
    {0x346A6C, P, RET},
    {0x346A8C, P, RET},
    {0x346AA8, P, LOOP},
    {0x346AC8, P, RET},
    {0x346AE4, P, RET},
    {0x346B04, P, RET},
    {0x346B20, P, LOOP},
    {0x346B40, P, RET},
    {0x346B5C, P, RET},
    {0x346B7C, P, RET},
    {0x346B98, P, RET},
    {0x346BB8, S, CALL},                            // reached only through a code pointer
    {0x346C18, P, RET},
    {0x346C7C, P, LOOP},
    {0x346CE0, P, RET},
    {0x346D44, P, RET},
    {0x346DA8, S, CALL},                            // reached only through a code pointer
    {0x346E0C, P, RET},
    {0x346E70, P, LOOP},
    {0x346ED4, P, RET},
    {0x346F38, P, RET},
    {0x346FA0, S, CALL},                            // reached only through a code pointer
    {0x346FFC, P, RET},
    {0x34705C, P, LOOP},
    {0x3470B8, P, RET},
    {0x347118, P, RET},
    {0x347178, S, CALL},                            // reached only through a code pointer
    {0x347218, P, RET},
    {0x3472B8, S, CALL},                            // reached only through a code pointer
    {0x347354, P, RET},
    {0x3473F0, S, CALL},                            // reached only through a code pointer
    {0x34746C, P, LOOP},
    {0x3474E8, P, RET},
    {0x347568, S, CALL},                            // reached only through a code pointer
    {0x3475C0, P, RET},
    {0x34761C, P, LOOP},
    {0x347678, P, RET},
    {0x3476D4, P, RET},
    {0x347730, S, CALL},
    {0x347760, S, CALL},
    {0x347790, P, RET},                             // after 0x3B87F8
    {0x3477C4, P, LOOP},
    {0x3477F4, P, RET},                             // after 0x349D70
    {0x347828, P, LOOP},
    {0x347858, P, RET},
    {0x34788C, P, LOOP},
    {0x3478BC, P, RET},
    {0x3478F0, S, CALL},
    {0x347930, P, RET},                             // before the switch
    {0x347970, P, RET},
    {0x3479B0, P, RET},
    {0x3479F0, S, JUMP},                            // case through the table at 0x522DF0
    {0x347A08, P, RET},
    {0x347A24, S, JUMP},                            // case
    {0x347A3C, P, RET},
    {0x347A54, P, RET},
    {0x347A6C, S, JUMP},                            // case
    {0x347A84, P, RET},
    {0x347AA0, S, JUMP},                            // case
    {0x347AC0, P, RET},
    {0x347AE0, P, RET},
    {0x347B04, S, JUMP},                            // case
    {0x347B14, P, LOOP},                            // joint rotations
    {0x347B24, P, RET},                             // after 0x349D70
    {0x347B38, S, RET, 0x347B30},                   // after 0x3DD918
    {0x347B48, S, RET, 0x347B40},                   // after 0x3DE0D8
    {0x347B64, P, RET},
    {0x347B84, P, RET},
    {0x347BA0, P, LOOP},
    {0x347BC0, P, RET},
    {0x347BDC, P, RET},
    {0x347BFC, P, RET},
    {0x347C1C, S, RET, 0x347C14},                   // after 0x34D258
    {0x347C34, S, RET, 0x347C2C},                   // after 0x3DE4E0
    {0x347C50, P, RET},                             // the rest of the 34 calls
    {0x347C6C, P, RET},
    {0x347C8C, P, RET},
    {0x347CA8, P, RET},
    {0x347CC4, P, RET},
    {0x347CE4, P, RET},
    {0x347D00, P, RET},
    {0x347D1C, P, LOOP},
    {0x347D3C, P, RET},
    {0x347D58, P, RET},
    {0x347D74, P, RET},
    {0x347D94, P, RET},
    {0x347DB0, P, RET},
    {0x347DCC, P, RET},
    {0x347DEC, P, RET},
    {0x347E08, P, RET},
    {0x347E28, S, CALL},
    {0x347E4C, P, RET},                             // twelve calls; runs on into 0x348000
    {0x347E70, P, RET},
    {0x347E94, P, RET},
    {0x347EBC, P, RET},
    {0x347EE0, P, RET},
    {0x347F04, P, RET},
    {0x347F28, P, RET},
    {0x347F50, P, RET},
    {0x347F74, P, RET},
    {0x347F98, P, RET},
    {0x347FBC, P, RET},
    {0x347FE4, S, RET},                             // after the last call
};
}  // namespace tu_entries
TU_UNIT_ENTRIES(00344000, 326, tu_entries::e_00344000)
TU_PIN(00344000, 0x344000, 1)
TU_PIN(00344000, 0x347FE4, 326)
// Numbers the callers use.
TU_PIN(00344000, 0x344030, 2)
TU_PIN(00344000, 0x344318, 25)
TU_PIN(00344000, 0x344A28, 58)
TU_PIN(00344000, 0x344BE0, 74)
TU_PIN(00344000, 0x345678, 136)
TU_PIN(00344000, 0x345780, 139)
TU_PIN(00344000, 0x346430, 180)
TU_PIN(00344000, 0x3464F8, 186)
TU_PIN(00344000, 0x3465C8, 188)
TU_PIN(00344000, 0x3465E0, 189)
TU_PIN(00344000, 0x3465F0, 190)
TU_PIN(00344000, 0x346600, 191)
TU_PIN(00344000, 0x347760, 263)
// Every other routine start.
TU_PIN(00344000, 0x344150, 8)
TU_PIN(00344000, 0x344EA8, 81)
TU_PIN(00344000, 0x345070, 97)
TU_PIN(00344000, 0x3453F0, 122)
TU_PIN(00344000, 0x345400, 123)
TU_PIN(00344000, 0x345410, 124)
TU_PIN(00344000, 0x3455D0, 135)
TU_PIN(00344000, 0x3456B0, 138)
TU_PIN(00344000, 0x3457C0, 142)
TU_PIN(00344000, 0x3459D0, 144)
TU_PIN(00344000, 0x345FB8, 160)
TU_PIN(00344000, 0x345FC8, 161)
TU_PIN(00344000, 0x346030, 164)
TU_PIN(00344000, 0x346210, 169)
TU_PIN(00344000, 0x346230, 170)
TU_PIN(00344000, 0x3462F0, 171)
TU_PIN(00344000, 0x346310, 172)
TU_PIN(00344000, 0x346330, 173)
TU_PIN(00344000, 0x346378, 174)
TU_PIN(00344000, 0x346398, 175)
TU_PIN(00344000, 0x3463A8, 176)
TU_PIN(00344000, 0x3463B8, 177)
TU_PIN(00344000, 0x346580, 187)
TU_PIN(00344000, 0x346608, 192)
TU_PIN(00344000, 0x346808, 203)
TU_PIN(00344000, 0x346830, 204)
TU_PIN(00344000, 0x3469D8, 219)
TU_PIN(00344000, 0x346BB8, 235)
TU_PIN(00344000, 0x346DA8, 240)
TU_PIN(00344000, 0x346FA0, 245)
TU_PIN(00344000, 0x347178, 250)
TU_PIN(00344000, 0x3472B8, 252)
TU_PIN(00344000, 0x3473F0, 254)
TU_PIN(00344000, 0x347568, 257)
TU_PIN(00344000, 0x347730, 262)
TU_PIN(00344000, 0x3478F0, 271)
TU_PIN(00344000, 0x347E28, 314)
