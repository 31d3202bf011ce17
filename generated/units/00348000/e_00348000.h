#pragma once
// Entries of the unit at 0x348000: the VU0 vector and matrix library, the matrix
// builders and scalar float code around it, the VIF0 reset and two geometry routines.
#include "generated/helpers/kit.h"

namespace tu_entries {
using namespace kit::ek;
// Placed entries (P) sit where the routine's stated calls and loops put them;
// the routine table's counts fix how many fall inside each routine.
inline constexpr kit::Entry e_00348000[] = {
    {0x348000, S, JUMP},                            // continues 0x347E28, reached only by that jump
    {0x348014, P, RET},                             // 109 calls
    {0x34802C, P, RET},
    {0x348040, P, RET},
    {0x348058, P, RET},
    {0x34806C, P, RET},
    {0x348084, P, RET},
    {0x348098, P, RET},
    {0x3480B0, P, RET},
    {0x3480C4, P, RET},
    {0x3480DC, P, RET},
    {0x3480F4, P, RET},
    {0x348108, P, RET},
    {0x348120, P, RET},
    {0x348134, P, RET},
    {0x34814C, P, RET},
    {0x348160, P, RET},
    {0x348178, P, RET},
    {0x34818C, P, RET},
    {0x3481A4, P, RET},
    {0x3481B8, P, RET},
    {0x3481D0, P, RET},
    {0x3481E8, P, RET},
    {0x3481FC, P, RET},
    {0x348214, P, RET},
    {0x348228, P, RET},
    {0x348240, P, RET},
    {0x348254, P, RET},
    {0x34826C, P, RET},
    {0x348280, P, RET},
    {0x348298, P, RET},
    {0x3482AC, P, RET},
    {0x3482C4, P, RET},
    {0x3482DC, P, RET},
    {0x3482F0, P, RET},
    {0x348308, P, RET},
    {0x34831C, P, RET},
    {0x348334, P, RET},
    {0x348348, P, RET},
    {0x348360, P, RET},
    {0x348374, P, RET},
    {0x34838C, P, RET},
    {0x3483A0, P, RET},
    {0x3483B8, P, RET},
    {0x3483D0, P, RET},
    {0x3483E4, P, RET},
    {0x3483FC, P, RET},
    {0x348410, P, RET},
    {0x348428, P, RET},
    {0x34843C, P, RET},
    {0x348454, P, RET},
    {0x348468, P, RET},
    {0x348480, P, RET},
    {0x348494, P, RET},
    {0x3484AC, P, RET},
    {0x3484C4, P, RET},
    {0x3484D8, P, RET},
    {0x3484F0, P, RET},
    {0x348504, P, RET},
    {0x34851C, P, RET},
    {0x348530, P, RET},
    {0x348548, P, RET},
    {0x34855C, P, RET},
    {0x348574, P, RET},
    {0x348588, P, RET},
    {0x3485A0, P, RET},
    {0x3485B8, P, RET},
    {0x3485CC, P, RET},
    {0x3485E4, P, RET},
    {0x3485F8, P, RET},
    {0x348610, P, RET},
    {0x348624, P, RET},
    {0x34863C, P, RET},
    {0x348650, P, RET},
    {0x348668, P, RET},
    {0x34867C, P, RET},
    {0x348694, P, RET},
    {0x3486AC, P, RET},
    {0x3486C0, P, RET},
    {0x3486D8, P, RET},
    {0x3486EC, P, RET},
    {0x348704, P, RET},
    {0x348718, P, RET},
    {0x348730, P, RET},
    {0x348744, P, RET},
    {0x34875C, P, RET},
    {0x348770, P, RET},
    {0x348788, P, RET},
    {0x3487A0, P, RET},
    {0x3487B4, P, RET},
    {0x3487CC, P, RET},
    {0x3487E0, P, RET},
    {0x3487F8, P, RET},
    {0x34880C, P, RET},
    {0x348824, P, RET},
    {0x348838, P, RET},
    {0x348850, P, RET},
    {0x348864, P, RET},
    {0x34887C, P, RET},
    {0x348894, P, RET},
    {0x3488A8, P, RET},
    {0x3488C0, P, RET},
    {0x3488D4, P, RET},
    {0x3488EC, P, RET},
    {0x348900, P, RET},
    {0x348918, P, RET},
    {0x34892C, P, RET},
    {0x348944, P, RET},
    {0x348958, P, RET},
    {0x348970, P, RET},
    {0x348988, S, CALL},
    {0x3489B0, P, RET},                             // sixteen calls, as in each of the seven builders
    {0x3489DC, P, RET},
    {0x348A08, P, RET},
    {0x348A34, P, RET},
    {0x348A60, P, RET},
    {0x348A88, P, RET},
    {0x348AB4, P, RET},
    {0x348AE0, P, RET},
    {0x348B0C, P, RET},
    {0x348B38, P, RET},
    {0x348B64, P, RET},
    {0x348B8C, P, RET},
    {0x348BB8, P, RET},
    {0x348BE4, P, RET},
    {0x348C10, P, RET},
    {0x348C3C, P, RET},
    {0x348C68, S, CALL},
    {0x348C90, P, RET},
    {0x348CB8, P, RET},
    {0x348CE0, P, RET},
    {0x348D08, P, RET},
    {0x348D34, P, RET},
    {0x348D5C, P, RET},
    {0x348D84, P, RET},
    {0x348DAC, P, RET},
    {0x348DD8, P, RET},
    {0x348E00, P, RET},
    {0x348E28, P, RET},
    {0x348E50, P, RET},
    {0x348E7C, P, RET},
    {0x348EA4, P, RET},
    {0x348ECC, P, RET},
    {0x348EF4, P, RET},
    {0x348F20, S, CALL},
    {0x348F48, P, RET},
    {0x348F70, P, RET},
    {0x348F98, P, RET},
    {0x348FC0, P, RET},
    {0x348FEC, P, RET},
    {0x349014, P, RET},
    {0x34903C, P, RET},
    {0x349064, P, RET},
    {0x349090, P, RET},
    {0x3490B8, P, RET},
    {0x3490E0, P, RET},
    {0x349108, P, RET},
    {0x349134, P, RET},
    {0x34915C, P, RET},
    {0x349184, P, RET},
    {0x3491AC, P, RET},
    {0x3491D8, S, CALL},
    {0x349200, P, RET},
    {0x349228, P, RET},
    {0x349250, P, RET},
    {0x349278, P, RET},
    {0x3492A4, P, RET},
    {0x3492CC, P, RET},
    {0x3492F4, P, RET},
    {0x34931C, P, RET},
    {0x349348, P, RET},
    {0x349370, P, RET},
    {0x349398, P, RET},
    {0x3493C0, P, RET},
    {0x3493EC, P, RET},
    {0x349414, P, RET},
    {0x34943C, P, RET},
    {0x349464, P, RET},
    {0x349490, S, CALL},
    {0x3494B8, P, RET},
    {0x3494E0, P, RET},
    {0x349508, P, RET},
    {0x349530, P, RET},
    {0x34955C, P, RET},
    {0x349584, P, RET},
    {0x3495AC, P, RET},
    {0x3495D4, P, RET},
    {0x349600, P, RET},
    {0x349628, P, RET},
    {0x349650, P, RET},
    {0x349678, P, RET},
    {0x3496A4, P, RET},
    {0x3496CC, P, RET},
    {0x3496F4, P, RET},
    {0x34971C, P, RET},
    {0x349748, S, CALL},
    {0x34976C, P, RET},
    {0x349794, P, RET},
    {0x3497B8, P, RET},
    {0x3497E0, P, RET},
    {0x349804, P, RET},
    {0x34982C, P, RET},
    {0x349850, P, RET},
    {0x349878, P, RET},
    {0x34989C, P, RET},
    {0x3498C4, P, RET},
    {0x3498E8, P, RET},
    {0x349910, P, RET},
    {0x349934, P, RET},
    {0x34995C, P, RET},
    {0x349980, P, RET},
    {0x3499A8, P, RET},
    {0x3499D0, S, CALL},
    {0x3499F4, P, RET},
    {0x349A18, P, RET},
    {0x349A40, P, RET},
    {0x349A64, P, RET},
    {0x349A8C, P, RET},
    {0x349AB0, P, RET},
    {0x349AD4, P, RET},
    {0x349AFC, P, RET},
    {0x349B20, P, RET},
    {0x349B48, P, RET},
    {0x349B6C, P, RET},
    {0x349B90, P, RET},
    {0x349BB8, P, RET},
    {0x349BDC, P, RET},
    {0x349C04, P, RET},
    {0x349C28, P, RET},
    {0x349C50, S, CALL},
    {0x349C80, S, LOOP},                            // 98 records
    {0x349C9C, P, RET},                             // three products a record
    {0x349CBC, P, RET},
    {0x349CD8, P, RET},
    {0x349CF8, S, CALL},                            // sine and cosine helper
    {0x349D70, S, CALL},
    {0x349DCC, P, RET},                             // after each of the three sine calls
    {0x349E28, P, RET},
    {0x349E84, P, RET},
    {0x349EE0, S, CALL},
    {0x349F3C, P, RET},                             // after each of the three sine calls
    {0x349F98, P, RET},
    {0x349FF4, P, RET},
    {0x34A050, S, CALL},
    {0x34A090, P, RET},                             // after 0x349CF8
    {0x34A0D0, S, CALL},
    {0x34A104, P, RET},                             // after 0x349CF8
    {0x34A13C, S, kit::Kind::dispatch_only},        // the last two row stores and the jr ra
    {0x34A148, S, CALL},
    {0x34A154, S, LOOP},                            // one squaring a turn
    {0x34A17C, S, kit::Kind::dispatch_only},        // the closing jr ra
    {0x34A180, S, CALL},                            // also the delay slot of 0x34A148's jr ra
    {0x34A184, S, kit::Kind::dispatch_only},        // the blend without reloading t0
    {0x34A2B8, S, CALL},
    {0x34A3B8, S, CALL},
    {0x34A570, S, CALL},
    {0x34A588, P, RET},                             // after 0x407C50
    {0x34A5D0, S, CALL},
    {0x34A620, P, RET},                             // normalise, normalise, cross product
    {0x34A670, P, RET},
    {0x34A6C0, P, RET},
    {0x34A710, S, CALL},
    {0x34A724, P, RET},                             // six calls
    {0x34A738, P, RET},
    {0x34A750, P, RET},
    {0x34A764, P, RET},
    {0x34A77C, P, RET},
    {0x34A790, P, RET},
    {0x34A7A8, S, CALL},
    {0x34A7D8, S, CALL},                            // the most called routine
    {0x34A7EC, S, LOOP},                            // one row a turn
    {0x34A820, S, CALL},
    {0x34A840, S, CALL},
    {0x34A868, S, CALL},
    {0x34A8A0, S, CALL},
    {0x34A8E8, S, CALL},
    {0x34A958, S, CALL},
    {0x34A978, S, CALL},
    {0x34A998, S, CALL},
    {0x34A9C0, S, CALL},
    {0x34A9D8, S, CALL},
    {0x34A9F0, S, CALL},
    {0x34AA08, S, CALL},
    {0x34AA20, S, CALL},
    {0x34AA50, S, CALL},                            // also a loop head: 0x34AF48 jumps back into it
    {0x34AA60, S, CALL},
    {0x34AA88, S, CALL},
    {0x34AAA8, S, CALL},
    {0x34AAC8, S, CALL},
    {0x34AAF0, S, CALL},
    {0x34AB68, S, CALL},
    {0x34ABA0, P, RET},                             // after 0x34AAF0
    {0x34ABDC, S, LOOP},                            // one row a turn
    {0x34AC10, S, CALL},                            // also a loop head: 0x34AD60 jumps back into it
    {0x34AC48, P, RET},                             // after 0x34AAF0
    {0x34AC88, S, LOOP},                            // one row a turn
    {0x34ACB8, S, CALL},
    {0x34ACF0, P, RET},                             // after 0x34AAF0
    {0x34AD30, S, LOOP},                            // one row a turn
    {0x34AD60, S, CALL},
    {0x34AD88, P, RET},                             // after 0x34AB68
    {0x34ADA8, P, RET},                             // after 0x34ACB8
    {0x34ADD8, S, kit::Kind::dispatch_only},        // view matrix
    {0x34ADEC, P, RET},                             // seven calls
    {0x34AE04, P, RET},
    {0x34AE18, P, RET},
    {0x34AE30, P, RET},
    {0x34AE44, P, RET},
    {0x34AE5C, P, RET},
    {0x34AE70, P, RET},
    {0x34AE88, S, kit::Kind::dispatch_only},        // matrix from three axes
    {0x34AEA0, P, RET},                             // seven calls
    {0x34AEB8, P, RET},
    {0x34AED0, P, RET},
    {0x34AEE8, P, RET},
    {0x34AF00, P, RET},
    {0x34AF18, P, RET},
    {0x34AF30, P, RET},
    {0x34AF48, S, kit::Kind::dispatch_only},        // copy by quadwords
    {0x34AF60, P, RET},                             // three calls of 0x34AA50
    {0x34AF7C, P, RET},
    {0x34AF94, P, RET},
    {0x34AFB0, S, CALL},                            // projection matrix; reads horplus
    {0x34B038, S, RET, 0x34B030},                   // after 0x34AAC8
    {0x34B060, P, RET},                             // after 0x34AAC8 for S
    {0x34B088, P, RET},                             // after 0x34A7D8
    {0x34B248, S, CALL},
    {0x34B258, S, LOOP},                            // one vertex a turn
    {0x34B2A0, S, CALL},
    {0x34B338, S, CALL},                            // six instructions
    {0x34B3F8, S, CALL},
    {0x34B41C, S, LOOP},                            // one point a turn
    {0x34B488, S, CALL},                            // VIF0 and VU0 reset
    {0x34B4E8, S, CALL},
    {0x34B524, P, RET},                             // 37 calls
    {0x34B560, P, RET},
    {0x34B59C, P, RET},
    {0x34B5D8, P, RET},
    {0x34B614, P, RET},
    {0x34B650, P, RET},
    {0x34B68C, P, RET},
    {0x34B6C8, P, RET},
    {0x34B704, P, RET},
    {0x34B740, P, RET},
    {0x34B77C, P, RET},
    {0x34B7B8, P, RET},
    {0x34B7F4, P, RET},
    {0x34B830, P, RET},
    {0x34B86C, P, RET},
    {0x34B8A8, P, RET},
    {0x34B8E4, P, RET},
    {0x34B920, P, RET},
    {0x34B960, P, RET},
    {0x34B99C, P, RET},
    {0x34B9D8, P, RET},
    {0x34BA14, P, RET},
    {0x34BA50, P, RET},
    {0x34BA8C, P, RET},
    {0x34BAC8, P, RET},
    {0x34BB04, P, RET},
    {0x34BB40, P, RET},
    {0x34BB7C, P, RET},
    {0x34BBB8, P, RET},
    {0x34BBF4, P, RET},
    {0x34BC30, P, RET},
    {0x34BC6C, P, RET},
    {0x34BCA8, P, RET},
    {0x34BCE4, P, RET},
    {0x34BD20, P, RET},
    {0x34BD5C, P, RET},
    {0x34BD98, P, RET},
    {0x34BDD8, S, CALL},
    {0x34BE54, P, RET},                             // extents, A scaled, its length
    {0x34BE6C, P, RET},
    {0x34BE80, P, RET},
    {0x34BE98, P, RET},
    {0x34BEC0, P, RET},                             // A inside: B tested, the surface point
    {0x34BED4, P, RET},
    {0x34BEE8, P, RET},
    {0x34BEF8, P, RET},
    {0x34BF0C, P, RET},
    {0x34BF20, P, RET},
    {0x34BF30, P, RET},
    {0x34BF44, P, RET},
    {0x34BF58, P, RET},
    {0x34BF6C, S, RET},                             // after 0x34A868; then the jump to 0x34C2B4
    {0x34BF80, P, RET},                             // A outside: the ray quadratic
    {0x34BF94, P, RET},
    {0x34BFA8, P, RET},
    {0x34BFBC, P, RET},
    {0x34BFD4, S, RET},                             // the last call; the branch into 0x34C004 follows
};
}  // namespace tu_entries
TU_UNIT_ENTRIES(00348000, 391, tu_entries::e_00348000)
TU_PIN(00348000, 0x348000, 1)
TU_PIN(00348000, 0x34BFD4, 391)
// Numbers the callers use.
TU_PIN(00348000, 0x349D70, 236)
TU_PIN(00348000, 0x34A180, 252)
TU_PIN(00348000, 0x34A570, 256)
TU_PIN(00348000, 0x34A710, 262)
TU_PIN(00348000, 0x34A7A8, 269)
TU_PIN(00348000, 0x34A7D8, 270)
TU_PIN(00348000, 0x34A840, 273)
TU_PIN(00348000, 0x34A868, 274)
TU_PIN(00348000, 0x34A978, 278)
TU_PIN(00348000, 0x34A998, 279)
TU_PIN(00348000, 0x34A9C0, 280)
TU_PIN(00348000, 0x34A9D8, 281)
TU_PIN(00348000, 0x34A9F0, 282)
TU_PIN(00348000, 0x34AA08, 283)
TU_PIN(00348000, 0x34AA20, 284)
TU_PIN(00348000, 0x34AA60, 286)
TU_PIN(00348000, 0x34AB68, 291)
TU_PIN(00348000, 0x34AC10, 294)
TU_PIN(00348000, 0x34ACB8, 297)
TU_PIN(00348000, 0x34AD60, 300)
TU_PIN(00348000, 0x34B248, 327)
TU_PIN(00348000, 0x34B2A0, 329)
TU_PIN(00348000, 0x34B338, 330)
TU_PIN(00348000, 0x34B3F8, 331)
// Reached only through the dispatcher.
TU_PIN(00348000, 0x34A13C, 248)
TU_PIN(00348000, 0x34A17C, 251)
TU_PIN(00348000, 0x34A184, 253)
TU_PIN(00348000, 0x34ADD8, 303)
TU_PIN(00348000, 0x34AE88, 311)
TU_PIN(00348000, 0x34AF48, 319)
// Loop heads.
TU_PIN(00348000, 0x349C80, 231)
TU_PIN(00348000, 0x34A154, 250)
TU_PIN(00348000, 0x34A7EC, 271)
TU_PIN(00348000, 0x34AA50, 285)
TU_PIN(00348000, 0x34ABDC, 293)
TU_PIN(00348000, 0x34AC88, 296)
TU_PIN(00348000, 0x34AD30, 299)
TU_PIN(00348000, 0x34B258, 328)
TU_PIN(00348000, 0x34B41C, 332)
// Every other routine start.
TU_PIN(00348000, 0x348988, 111)
TU_PIN(00348000, 0x348C68, 128)
TU_PIN(00348000, 0x348F20, 145)
TU_PIN(00348000, 0x3491D8, 162)
TU_PIN(00348000, 0x349490, 179)
TU_PIN(00348000, 0x349748, 196)
TU_PIN(00348000, 0x3499D0, 213)
TU_PIN(00348000, 0x349C50, 230)
TU_PIN(00348000, 0x349CF8, 235)
TU_PIN(00348000, 0x349EE0, 240)
TU_PIN(00348000, 0x34A050, 244)
TU_PIN(00348000, 0x34A0D0, 246)
TU_PIN(00348000, 0x34A148, 249)
TU_PIN(00348000, 0x34A2B8, 254)
TU_PIN(00348000, 0x34A3B8, 255)
TU_PIN(00348000, 0x34A5D0, 258)
TU_PIN(00348000, 0x34A820, 272)
TU_PIN(00348000, 0x34A8A0, 275)
TU_PIN(00348000, 0x34A8E8, 276)
TU_PIN(00348000, 0x34A958, 277)
TU_PIN(00348000, 0x34AA50, 285)
TU_PIN(00348000, 0x34AA88, 287)
TU_PIN(00348000, 0x34AAA8, 288)
TU_PIN(00348000, 0x34AAC8, 289)
TU_PIN(00348000, 0x34AAF0, 290)
TU_PIN(00348000, 0x34AFB0, 323)
TU_PIN(00348000, 0x34B488, 333)
TU_PIN(00348000, 0x34B4E8, 334)
TU_PIN(00348000, 0x34BDD8, 372)
// Return point of the first call in 0x34AFB0.
TU_PIN(00348000, 0x34B038, 324)
