// Unit 0x408000-0x40BFFF: the signed 64-bit division.
// Routines not listed in ROUTINES answer as the dispatcher's miss.
#include "generated/units/entries/all.h"
#include "generated/units/entries/e_00408000.h"

#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"

using namespace ee_regs;

#define ROUTINES(X) X(0x40B988, 0x40C000) /* guest_sdiv64, on in unit 0x40C000 */

TU_UNIT_BEGIN(00408000, ROUTINES)

// v0 = a0 / a1, signed, truncated toward zero: t7 = the sign of the quotient
// (0 or -1), the magnitudes divided as words as in unit 0x40C000's unsigned
// division, t5:a1 = the quotient words; every path jumps to the final block
// at 0x40C008, which negates when t7 is set. A leaf with no frame and no
// stores; it keeps to a0-a3, v0, v1, t0-t8 and HI/LO.
//
// Placed, not read: the instruction choice and order. It keeps the stated
// guards at their addresses; the words written as nop hold that layout.
TU_ROUTINE(0x40B988)
  TU_ENTRY(0x40B988)
    ee::addu(c, t7, zero, zero);
  TU_B(0x40B98C, ee::bgez(c, a0), 0x40B99C, )
    ee::addiu(c, t7, zero, -1);
    ee::dsubu(c, a0, zero, a0);
  TU_LABEL(0x40B99C)
  TU_B(0x40B99C, ee::bgez(c, a1), 0x40B9AC, )
    ee::nor(c, t7, t7, zero);
    ee::dsubu(c, a1, zero, a1);
  TU_LABEL(0x40B9AC)
    ee::dsra32(c, t3, a1, 0);
    ee::dsll32(c, t2, a1, 0);
    ee::dsra32(c, t2, t2, 0);
    ee::dsra32(c, t1, a0, 0);
    ee::dsll32(c, t0, a0, 0);
    ee::dsra32(c, t0, t0, 0);
  TU_B(0x40B9C4, R(c, t3) == 0, 0x40BA7C, )
    // d1 != 0: q1 = 0; q0 = 0 when d1 > n1, else one step on the normalised pair
    ee::sltu(c, v0, t1, t3);
  TU_B(0x40B9D0, R(c, v0) == 0, 0x40B9E0, ee::addu(c, t5, zero, zero))
  TU_JX(0x40B9D8, 0x40C008, ee::addu(c, a1, zero, zero))
  TU_LABEL(0x40B9E0)
    ee::sltiu(c, v0, t3, 0x100);
    ee::lui(c, v1, 0x1);
    ee::sltu(c, v1, t3, v1);
    ee::addu(c, v0, v0, v1);
    ee::lui(c, v1, 0x100);
    ee::sltu(c, v1, t3, v1);
    ee::addu(c, v0, v0, v1);
    ee::sll(c, v0, v0, 3);
    ee::addiu(c, t4, zero, 24);
    ee::subu(c, t4, t4, v0);
    ee::srlv(c, v0, t3, t4);
    ee::lui(c, v1, 0x5F);
    ee::addiu(c, v1, v1, 0x48C8);
    ee::addu(c, v0, v0, v1);
    ee::lbu(c, v0, v0, 0);
    ee::addu(c, v0, v0, t4);
    ee::addiu(c, v1, zero, 32);
    ee::subu(c, t4, v1, v0);
  TU_B(0x40BA28, R(c, t4) != 0, 0x40BEC0, )
    // bm = 0: q0 = n1 > d1 || n0 >= d0
    ee::sltu(c, v0, t3, t1);
    ee::sltu(c, v1, t0, t2);
    ee::xori(c, v1, v1, 1);
  TU_JX(0x40BA3C, 0x40C008, ee::or_(c, a1, v0, v1))
    // 0x40BA44-0x40BA78: nop
  TU_LABEL(0x40BA7C)
    ee::sltu(c, v0, t1, t2);
  TU_B(0x40BA80, R(c, v0) == 0, 0x40BBC4, )
    // d1 = 0 and d0 > n1: normalise, one step, q1 = 0
    ee::addu(c, t5, zero, zero);
    ee::sltiu(c, v0, t2, 0x100);
    ee::lui(c, v1, 0x1);
    ee::sltu(c, v1, t2, v1);
    ee::addu(c, v0, v0, v1);
    ee::lui(c, v1, 0x100);
    ee::sltu(c, v1, t2, v1);
    ee::addu(c, v0, v0, v1);
    ee::sll(c, v0, v0, 3);
    ee::addiu(c, t4, zero, 24);
    ee::subu(c, t4, t4, v0);
    ee::srlv(c, v0, t2, t4);
    ee::lui(c, v1, 0x5F);
    ee::addiu(c, v1, v1, 0x48C8);
    ee::addu(c, v0, v0, v1);
    ee::lbu(c, v0, v0, 0);
    ee::addu(c, v0, v0, t4);
    ee::addiu(c, v1, zero, 32);
    ee::subu(c, t4, v1, v0);
  TU_B(0x40BAD4, R(c, t4) == 0, 0x40BAF8, )
    ee::addiu(c, v0, zero, 32);
    ee::subu(c, t6, v0, t4);
    ee::sllv(c, t2, t2, t4);
    ee::sllv(c, v1, t1, t4);
    ee::srlv(c, v0, t0, t6);
    ee::or_(c, t1, v1, v0);
    ee::sllv(c, t0, t0, t4);
  TU_LABEL(0x40BAF8)
    // a1, t0 = t1:t0 / t2, two half-word digits
    ee::srl(c, t8, t2, 16);
    ee::andi(c, t6, t2, 0xFFFF);
  TU_DIV_GUARD(0x40BB00, R(c, t8) != 0, ee::divu(c, t1, t8))
    ee::mflo(c, a2);
    ee::mfhi(c, v1);
    ee::multu(c, v0, a2, t6);
    ee::sll(c, v1, v1, 16);
    ee::srl(c, a3, t0, 16);
    ee::or_(c, v1, v1, a3);
    ee::sltu(c, t4, v1, v0);
  TU_B(0x40BB28, R(c, t4) == 0, 0x40BB58, )
    ee::addiu(c, a2, a2, -1);
    ee::addu(c, v1, v1, t2);
    ee::sltu(c, t4, v1, t2);
  TU_B(0x40BB3C, R(c, t4) != 0, 0x40BB58, )
    ee::sltu(c, t4, v1, v0);
  TU_B(0x40BB48, R(c, t4) == 0, 0x40BB58, )
    ee::addiu(c, a2, a2, -1);
    ee::addu(c, v1, v1, t2);
  TU_LABEL(0x40BB58)
    ee::subu(c, v1, v1, v0);
    ee::andi(c, t4, t0, 0xFFFF);
  TU_DIV_GUARD(0x40BB60, R(c, t8) != 0, ee::divu(c, v1, t8))
    ee::mflo(c, a3);
    ee::mfhi(c, v1);
    ee::multu(c, v0, a3, t6);
    ee::sll(c, v1, v1, 16);
    ee::or_(c, v1, v1, t4);
    ee::sltu(c, t4, v1, v0);
  TU_B(0x40BB84, R(c, t4) == 0, 0x40BBB0, )
    ee::addiu(c, a3, a3, -1);
    ee::addu(c, v1, v1, t2);
    ee::sltu(c, t4, v1, t2);
  TU_B(0x40BB98, R(c, t4) != 0, 0x40BBB0, ee::sltu(c, t4, v1, v0))
  TU_B(0x40BBA0, R(c, t4) == 0, 0x40BBB0, )
    ee::addiu(c, a3, a3, -1);
    ee::addu(c, v1, v1, t2);
  TU_LABEL(0x40BBB0)
    ee::subu(c, t0, v1, v0);
    ee::sll(c, a2, a2, 16);
    ee::or_(c, a1, a2, a3);
  TU_JX(0x40BBBC, 0x40C008, )
  TU_LABEL(0x40BBC4)
    // d1 = 0 and d0 <= n1; a zero d0 becomes 1 / 0 = 0xFFFFFFFF
  TU_B(0x40BBC4, R(c, t2) != 0, 0x40BBF8, )
    ee::addiu(c, v0, zero, 1);
    // 0x40BBD0: nop
  TU_DIV_GUARD(0x40BBD4, R(c, t2) != 0, ee::divu(c, v0, t2))
    ee::mflo(c, t2);
    // 0x40BBE4-0x40BBF4: nop
  TU_LABEL(0x40BBF8)
    ee::sltiu(c, v0, t2, 0x100);
    ee::lui(c, v1, 0x1);
    ee::sltu(c, v1, t2, v1);
    ee::addu(c, v0, v0, v1);
    ee::lui(c, v1, 0x100);
    ee::sltu(c, v1, t2, v1);
    ee::addu(c, v0, v0, v1);
    ee::sll(c, v0, v0, 3);
    ee::addiu(c, t4, zero, 24);
    ee::subu(c, t4, t4, v0);
    ee::srlv(c, v0, t2, t4);
    ee::lui(c, v1, 0x5F);
    ee::addiu(c, v1, v1, 0x48C8);
    ee::addu(c, v0, v0, v1);
    ee::lbu(c, v0, v0, 0);
    ee::addu(c, v0, v0, t4);
    ee::addiu(c, v1, zero, 32);
    ee::subu(c, t4, v1, v0);
    ee::addiu(c, v0, zero, 32);
  TU_B(0x40BC44, R(c, t4) == 0, 0x40BD50, )
    ee::subu(c, t6, v0, t4);
    ee::sllv(c, t2, t2, t4);
    ee::srlv(c, a0, t1, t6);
    ee::sllv(c, v1, t1, t4);
    ee::srlv(c, v0, t0, t6);
    ee::or_(c, t1, v1, v0);
    ee::sllv(c, t0, t0, t4);
    // 0x40BC68-0x40BC80: nop
    // t5, t1 = a0:t1 / t2, two half-word digits
    ee::srl(c, t8, t2, 16);
    ee::andi(c, t6, t2, 0xFFFF);
  TU_DIV_GUARD(0x40BC8C, R(c, t8) != 0, ee::divu(c, a0, t8))
    ee::mflo(c, a2);
    ee::mfhi(c, v1);
    ee::multu(c, v0, a2, t6);
    ee::sll(c, v1, v1, 16);
    ee::srl(c, a3, t1, 16);
    ee::or_(c, v1, v1, a3);
    ee::sltu(c, t4, v1, v0);
  TU_B(0x40BCB4, R(c, t4) == 0, 0x40BCE4, )
    ee::addiu(c, a2, a2, -1);
    ee::addu(c, v1, v1, t2);
    ee::sltu(c, t4, v1, t2);
  TU_B(0x40BCC8, R(c, t4) != 0, 0x40BCE4, )
    ee::sltu(c, t4, v1, v0);
  TU_B(0x40BCD4, R(c, t4) == 0, 0x40BCE4, )
    ee::addiu(c, a2, a2, -1);
    ee::addu(c, v1, v1, t2);
  TU_LABEL(0x40BCE4)
    ee::subu(c, v1, v1, v0);
    ee::andi(c, t4, t1, 0xFFFF);
    ee::sll(c, a2, a2, 16);
  TU_DIV_GUARD(0x40BCF0, R(c, t8) != 0, ee::divu(c, v1, t8))
    ee::mflo(c, a3);
    ee::mfhi(c, v1);
    ee::multu(c, v0, a3, t6);
    ee::sll(c, v1, v1, 16);
    ee::or_(c, v1, v1, t4);
    ee::sltu(c, t4, v1, v0);
  TU_B(0x40BD14, R(c, t4) == 0, 0x40BD40, )
    ee::addiu(c, a3, a3, -1);
    ee::addu(c, v1, v1, t2);
    ee::sltu(c, t4, v1, t2);
  TU_B(0x40BD28, R(c, t4) != 0, 0x40BD40, ee::sltu(c, t4, v1, v0))
  TU_B(0x40BD30, R(c, t4) == 0, 0x40BD40, )
    ee::addiu(c, a3, a3, -1);
    ee::addu(c, v1, v1, t2);
  TU_LABEL(0x40BD40)
    ee::subu(c, t1, v1, v0);
    ee::or_(c, t5, a2, a3);
  TU_J(0x40BD48, 0x40BD6C, )
  TU_LABEL(0x40BD50)
    // bm = 0: n1 -= d0, q1 = 1
    ee::subu(c, t1, t1, t2);
    ee::addiu(c, t5, zero, 1);
    ee::srl(c, t8, t2, 16);
    // 0x40BD5C-0x40BD68: nop
  TU_LABEL(0x40BD6C)
    // a1, t0 = t1:t0 / t2, two half-word digits
    ee::andi(c, t6, t2, 0xFFFF);
    ee::srl(c, a3, t0, 16);
  TU_DIV_GUARD(0x40BD74, R(c, t8) != 0, ee::divu(c, t1, t8))
    ee::mflo(c, a2);
    ee::mfhi(c, v1);
    ee::multu(c, v0, a2, t6);
    ee::sll(c, v1, v1, 16);
    ee::or_(c, v1, v1, a3);
    ee::sltu(c, t4, v1, v0);
  TU_B(0x40BD98, R(c, t4) == 0, 0x40BDC8, )
    ee::addiu(c, a2, a2, -1);
    ee::addu(c, v1, v1, t2);
    ee::sltu(c, t4, v1, t2);
  TU_B(0x40BDAC, R(c, t4) != 0, 0x40BDC8, )
    ee::sltu(c, t4, v1, v0);
  TU_B(0x40BDB8, R(c, t4) == 0, 0x40BDC8, )
    ee::addiu(c, a2, a2, -1);
    ee::addu(c, v1, v1, t2);
  TU_LABEL(0x40BDC8)
    ee::subu(c, v1, v1, v0);
    ee::andi(c, t4, t0, 0xFFFF);
  TU_DIV_GUARD(0x40BDD0, R(c, t8) != 0, ee::divu(c, v1, t8))
    ee::mflo(c, a3);
    ee::mfhi(c, v1);
    ee::multu(c, v0, a3, t6);
    ee::sll(c, v1, v1, 16);
    ee::or_(c, v1, v1, t4);
    ee::sltu(c, t4, v1, v0);
  TU_B(0x40BDF4, R(c, t4) == 0, 0x40BE20, )
    ee::addiu(c, a3, a3, -1);
    ee::addu(c, v1, v1, t2);
    ee::sltu(c, t4, v1, t2);
  TU_B(0x40BE08, R(c, t4) != 0, 0x40BE20, ee::sltu(c, t4, v1, v0))
  TU_B(0x40BE10, R(c, t4) == 0, 0x40BE20, )
    ee::addiu(c, a3, a3, -1);
    ee::addu(c, v1, v1, t2);
  TU_LABEL(0x40BE20)
    ee::subu(c, t0, v1, v0);
    ee::sll(c, a2, a2, 16);
    ee::or_(c, a1, a2, a3);
  TU_JX(0x40BE2C, 0x40C008, )
    // 0x40BE34-0x40BEBC: nop
  TU_LABEL(0x40BEC0)
    ee::addiu(c, v0, zero, 32);
    ee::subu(c, t6, v0, t4);
    ee::sllv(c, v1, t3, t4);
    ee::srlv(c, v0, t2, t6);
    ee::or_(c, t3, v1, v0);
    ee::sllv(c, t2, t2, t4);
    ee::srlv(c, a0, t1, t6);
    ee::sllv(c, v1, t1, t4);
    ee::srlv(c, v0, t0, t6);
    ee::or_(c, t1, v1, v0);
    ee::sllv(c, t0, t0, t4);
    // a1, t1 = a0:t1 / t3, two half-word digits
    ee::srl(c, t8, t3, 16);
    ee::andi(c, t6, t3, 0xFFFF);
    ee::srl(c, a3, t1, 16);
  TU_DIV_GUARD(0x40BEF8, R(c, t8) != 0, ee::divu(c, a0, t8))
    ee::mflo(c, a2);
    ee::mfhi(c, v1);
    ee::multu(c, v0, a2, t6);
    ee::sll(c, v1, v1, 16);
    ee::or_(c, v1, v1, a3);
    ee::sltu(c, t4, v1, v0);
  TU_B(0x40BF1C, R(c, t4) == 0, 0x40BF4C, )
    ee::addiu(c, a2, a2, -1);
    ee::addu(c, v1, v1, t3);
    ee::sltu(c, t4, v1, t3);
  TU_B(0x40BF30, R(c, t4) != 0, 0x40BF4C, )
    ee::sltu(c, t4, v1, v0);
  TU_B(0x40BF3C, R(c, t4) == 0, 0x40BF4C, )
    ee::addiu(c, a2, a2, -1);
    ee::addu(c, v1, v1, t3);
  TU_LABEL(0x40BF4C)
    ee::subu(c, v1, v1, v0);
    ee::andi(c, t4, t1, 0xFFFF);
    ee::sll(c, a2, a2, 16);
  TU_DIV_GUARD(0x40BF58, R(c, t8) != 0, ee::divu(c, v1, t8))
    ee::mflo(c, a3);
    ee::mfhi(c, v1);
    ee::multu(c, v0, a3, t6);
    ee::sll(c, v1, v1, 16);
    ee::or_(c, v1, v1, t4);
    ee::sltu(c, t4, v1, v0);
  TU_B(0x40BF7C, R(c, t4) == 0, 0x40BFA8, )
    ee::addiu(c, a3, a3, -1);
    ee::addu(c, v1, v1, t3);
    ee::sltu(c, t4, v1, t3);
  TU_B(0x40BF90, R(c, t4) != 0, 0x40BFA8, ee::sltu(c, t4, v1, v0))
  TU_B(0x40BF98, R(c, t4) == 0, 0x40BFA8, )
    ee::addiu(c, a3, a3, -1);
    ee::addu(c, v1, v1, t3);
  TU_LABEL(0x40BFA8)
    ee::subu(c, t1, v1, v0);
    ee::or_(c, a1, a2, a3);
    // q0 -= 1 when q0 * d0 > n1:n0
    ee::multu(c, v0, a1, t2);
    ee::mfhi(c, v1);
    ee::sltu(c, t4, t1, v1);
  TU_B(0x40BFBC, R(c, t4) != 0, 0x40BFD4, )
  TU_B(0x40BFC4, R(c, v1) != R(c, t1), 0x40BFD8, ee::sltu(c, t4, t0, v0))
  TU_B(0x40BFCC, R(c, t4) == 0, 0x40BFD8, )
  TU_LABEL(0x40BFD4)
    ee::addiu(c, a1, a1, -1);
  TU_LABEL(0x40BFD8)
  TU_JX(0x40BFD8, 0x40C008, )
    // 0x40BFE0-0x40BFFC: nop
TU_ROUTINE_END

TU_UNIT_END(00408000)
