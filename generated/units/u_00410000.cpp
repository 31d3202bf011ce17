// Unit 0x410000-0x413FFF: the byte-string compare (continued from 0x40FFD4),
// copies and lengths. Routines not listed in ROUTINES answer as the
// dispatcher's miss.
//
// Words that no path reaches (filler after an unconditional transfer) carry
// no code here; the cycles of the straight-line blocks follow from the
// addresses as laid out below. t5 and t6 hold the 0x01 and 0x80 byte
// patterns of the zero-byte test (x - 0x01..) & ~x & 0x80...
//
// Placed, not read: the entries and loop costs are stated; the instructions
// outside the loops, and so the charge of each straight-line block, are
// placed. Charges outside the loops:
//   guest_strcmp   4 on entry, 2 into the quadword loop; its way out 5, then
//                  2 (return 0) or 2 (to the bytes); doubleword exits 2 and 2;
//                  the join 2, the byte loop's end 3
//   guest_strcpy   head 5, patterns 8, first quadword 11 (then 2), first
//                  doubleword 6, loop exits 2 and 1, return 2
//   guest_strlen   head 3, patterns 7, first quadword 11 (then 2), first
//                  doubleword 7 (then 2), loop exits 2 and 1, the zero byte 4,
//                  return 2
//   guest_strncpy  head 4, patterns 7; doubleword path 3 and 7 (then 2 to the
//                  bytes); quadword path 3, 10, 2, the step 4 and 9, then 2;
//                  1 out of the doubleword loop, 2 from the byte loop into the
//                  zero fill, each loop's last test 2, return 2
// The quadword compare of guest_strcmp finds a0's terminator with PCEQB
// against zero, which flags exactly the bytes the zero-byte test flags and
// leaves the loop at its stated 11 per block.
#include "generated/units/entries/all.h"
#include "generated/units/entries/e_00410000.h"

#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"

using namespace ee_regs;

namespace {

// PCEQB rd, rs, rt: 0xFF in each byte where rs and rt agree, else 0.
inline void pceqb(EeContext& c, u32 rd, u32 rs, u32 rt) {
  u8 s[16], t[16], o[16];
  std::memcpy(s, &c.gpr[rs], 16);
  std::memcpy(t, &c.gpr[rt], 16);
  for (int i = 0; i < 16; ++i) o[i] = s[i] == t[i] ? 0xFF : 0;
  Reg128 r;
  std::memcpy(&r, o, 16);
  ee::wr128(c, rd, r.lo, r.hi);
}

// The zero-byte test of the quadword in x into rd (both halves ORed into
// the low doubleword); tmp is clobbered. t5, t6 hold the quadword patterns.
inline void zero_test16(EeContext& c, u32 rd, u32 x, u32 tmp) {
  ee::psubb(c, rd, x, t5);
  ee::pnor(c, tmp, zero, x);
  ee::pand(c, rd, rd, tmp);
  ee::pand(c, rd, rd, t6);
  ee::pcpyud(c, tmp, rd, rd);
  ee::or_(c, rd, rd, tmp);
}

// The same on the doubleword in x.
inline void zero_test8(EeContext& c, u32 rd, u32 x, u32 tmp) {
  ee::dsubu(c, rd, x, t5);
  ee::nor(c, tmp, x, zero);
  ee::and_(c, rd, rd, tmp);
  ee::and_(c, rd, rd, t6);
}

// The doubleword patterns in t5 and t6 (five words).
inline void byte_patterns(EeContext& c) {
  ee::lui(c, t5, 0x0101);
  ee::ori(c, t5, t5, 0x0101);
  ee::dsll32(c, t7, t5, 0);
  ee::or_(c, t5, t5, t7);
}

}  // namespace

#define ROUTINES(X)                                                  \
  X(0x410000, 0x410118) /* guest_strcmp, from unit 0x40C000 */       \
  X(0x410118, 0x41022C) /* guest_strcpy */                           \
  X(0x41022C, 0x410368) /* guest_strlen */                           \
  X(0x410368, 0x410528) /* guest_strncpy */

TU_UNIT_BEGIN(00410000, ROUTINES)

// ---- guest_strcmp, continued --------------------------------------------------------

// Entered with both strings 8-aligned and v1 = (a0|a1) & 8. 16-aligned
// strings compare quadwords (t0, t1 loaded ahead), 8-aligned ones
// doublewords; a block that differs or ends a0's string is finished in the
// byte loop, which compares sign-extended bytes and returns the difference
// of the unsigned ones.
TU_ROUTINE(0x410000)
  TU_ENTRY(0x410000)
    ee::lq(c, t0, a0, 0);
  TU_ENTRY(0x410004)
    ee::lq(c, t1, a1, 0);
  TU_B(0x410008, R(c, v1) != 0, 0x4100AC, )
  TU_ENTRY(0x410010)
  TU_B(0x410010, true, 0x41004C, )
    // 0x410018, 0x41001C: filler
  // Out of the quadword loop: a0 back to the block; differing blocks go to
  // the byte loop, equal ones hold a0's terminator.
  TU_ENTRY(0x410020)
    ee::daddiu(c, a0, a0, -16);
  TU_ENTRY(0x410024)
    ee::pcpyud(c, t7, t2, t2);
    ee::or_(c, t2, t2, t7);
  TU_B(0x41002C, R(c, t2) != 0, 0x410040, )
  TU_JR_RA(0x410034, ee::addu(c, v0, zero, zero))
    // 0x41003C: filler
  TU_ENTRY(0x410040)
  TU_B(0x410040, true, 0x410104, ee::lb(c, t0, a0, 0))
  TU_ENTRY(0x410048)
    // 0x410048: filler
  TU_ENTRY(0x41004C)
    ee::psubw(c, t2, t0, t1);
    pceqb(c, t3, t0, zero);
    ee::por(c, t4, t2, t3);
    ee::pcpyud(c, t7, t4, t4);
    ee::or_(c, t4, t4, t7);
  TU_ENTRY(0x410060)
  TU_B(0x410060, R(c, t4) != 0, 0x410020, ee::daddiu(c, a0, a0, 16))
    ee::lq(c, t0, a0, 0);
    ee::daddiu(c, a1, a1, 16);
  TU_B(0x410070, true, 0x41004C, ee::lq(c, t1, a1, 0))
    // 0x410078-0x4100A8: filler
  TU_ENTRY(0x410080)
  TU_ENTRY(0x4100AC)
    ee::ld(c, t0, a0, 0);
    ee::ld(c, t1, a1, 0);
  TU_B(0x4100B4, ee::bne(c, t0, t1), 0x4100DC, ee::dsubu(c, t2, t0, t5))
    ee::nor(c, t3, t0, zero);
    ee::and_(c, t2, t2, t3);
    ee::and_(c, t2, t2, t6);
    ee::daddiu(c, a0, a0, 8);
  TU_B(0x4100CC, R(c, t2) == 0, 0x4100AC, ee::daddiu(c, a1, a1, 8))
  TU_JR_RA(0x4100D4, ee::addu(c, v0, zero, zero))
  TU_LABEL(0x4100DC)
  TU_B(0x4100DC, true, 0x410104, ee::lb(c, t0, a0, 0))
  // Byte loop: t0 = a0's byte, t1 = a1's, both sign-extended.
  TU_ENTRY(0x4100E4)
    // 0x4100E4: nop
  TU_B(0x4100E8, ee::bne(c, t0, t1), 0x41010C, ee::andi(c, t0, t0, 0xFF))
  TU_ENTRY(0x4100F0)
    ee::addiu(c, a0, a0, 1);
    ee::lb(c, t0, a0, 0);
    ee::addiu(c, a1, a1, 1);
    // 0x4100FC, 0x410100: nop
  TU_ENTRY(0x410104)
  TU_B(0x410104, R(c, t0) != 0, 0x4100E4, ee::lb(c, t1, a1, 0))
  TU_LABEL(0x41010C)
    ee::andi(c, t1, t1, 0xFF);
  TU_ENTRY(0x410110)
  TU_JR_RA(0x410110, ee::subu(c, v0, t0, t1))
TU_ROUTINE_END

// ---- guest_strcpy: a0 destination, a1 source ------------------------------------------

// Whole blocks (16 or 8 bytes by the common alignment) are stored while they
// hold no zero byte; the block with the terminator goes byte by byte. v0 and
// a3 keep the destination, a0 and a1 walk.
TU_ROUTINE(0x410118)
  TU_ENTRY(0x410118)
    ee::addu(c, v0, a0, zero);
    ee::or_(c, v1, a0, a1);
    ee::andi(c, t0, v1, 7);
  TU_B(0x410124, R(c, t0) != 0, 0x410208, ee::addu(c, a3, a0, zero))
    byte_patterns(c);
    ee::andi(c, t0, v1, 8);
    ee::dsll(c, t6, t5, 7);
  TU_B(0x410144, R(c, t0) != 0, 0x4101C8, ee::ld(c, t0, a1, 0))
    ee::pcpyld(c, t5, t5, t5);
    ee::pcpyld(c, t6, t6, t6);
    ee::lq(c, t0, a1, 0);
    zero_test16(c, t1, t0, t3);
  TU_B(0x410170, R(c, t1) != 0, 0x410208, )
  TU_B(0x410178, true, 0x410194, )
    // 0x410180-0x410190: filler
  TU_ENTRY(0x410194)
    ee::sq(c, t0, a0, 0);
    ee::daddiu(c, a1, a1, 16);
    ee::lq(c, t0, a1, 0);
    zero_test16(c, t1, t0, t3);
  TU_B(0x4101B8, R(c, t1) == 0, 0x410194, ee::daddiu(c, a0, a0, 16))
  TU_B(0x4101C0, true, 0x410208, )
  TU_LABEL(0x4101C8)
    zero_test8(c, t1, t0, t3);
  TU_B(0x4101D8, R(c, t1) != 0, 0x410208, )
  TU_ENTRY(0x4101E0)
    ee::sd(c, t0, a0, 0);
    ee::daddiu(c, a1, a1, 8);
    ee::ld(c, t0, a1, 0);
    zero_test8(c, t1, t0, t3);
  TU_B(0x4101FC, R(c, t1) == 0, 0x4101E0, ee::daddiu(c, a0, a0, 8))
    // 0x410204: nop
  TU_ENTRY(0x410208)
    ee::lb(c, t0, a1, 0);
    ee::addiu(c, a1, a1, 1);
    ee::sb(c, t0, a0, 0);
    ee::addiu(c, a0, a0, 1);
    // 0x410218: nop
  TU_B(0x41021C, R(c, t0) != 0, 0x410208, )
  TU_JR_RA(0x410224, )
TU_ROUTINE_END

// ---- guest_strlen: a0 string ---------------------------------------------------------

// The first block at a0 is tested on its own, then the loop from the next
// block; the block with the terminator is scanned byte by byte. a3 keeps
// the start.
TU_ROUTINE(0x41022C)
  TU_ENTRY(0x41022C)
    ee::andi(c, v0, a0, 7);
  TU_B(0x410230, R(c, v0) != 0, 0x410340, ee::addu(c, a3, a0, zero))
    byte_patterns(c);
    ee::andi(c, v0, a0, 8);
  TU_B(0x41024C, R(c, v0) != 0, 0x4102D0, ee::dsll(c, t6, t5, 7))
    ee::pcpyld(c, t5, t5, t5);
    ee::pcpyld(c, t6, t6, t6);
    ee::lq(c, t0, a0, 0);
    zero_test16(c, t1, t0, t3);
  TU_B(0x410278, R(c, t1) != 0, 0x410340, )
  TU_B(0x410280, true, 0x4102A4, ee::addiu(c, a0, a0, 16))
    // 0x410288-0x4102A0: filler
  TU_ENTRY(0x4102A4)
    ee::lq(c, t0, a0, 0);
    zero_test16(c, t1, t0, t3);
  TU_B(0x4102C0, R(c, t1) == 0, 0x4102A4, ee::addiu(c, a0, a0, 16))
  TU_B(0x4102C8, true, 0x410340, ee::addiu(c, a0, a0, -16))
  TU_LABEL(0x4102D0)
    ee::ld(c, t0, a0, 0);
    zero_test8(c, t1, t0, t3);
  TU_B(0x4102E4, R(c, t1) != 0, 0x410340, )
  TU_B(0x4102EC, true, 0x410320, ee::addiu(c, a0, a0, 8))
    // 0x4102F4-0x41031C: filler
  TU_ENTRY(0x410320)
    ee::ld(c, t0, a0, 0);
    zero_test8(c, t1, t0, t3);
  TU_B(0x410334, R(c, t1) == 0, 0x410320, ee::addiu(c, a0, a0, 8))
    ee::addiu(c, a0, a0, -8);
  TU_ENTRY(0x410340)
    ee::lbu(c, v0, a0, 0);
    // 0x410344: nop
  TU_B(0x410348, R(c, v0) == 0, 0x41035C, )
    ee::addiu(c, a0, a0, 1);
  TU_B(0x410354, true, 0x410340, )
  TU_LABEL(0x41035C)
  TU_JR_RA(0x41035C, ee::subu(c, v0, a0, a3))
    // 0x410364: filler
TU_ROUTINE_END

// ---- guest_strncpy: a0 destination, a1 source, a2 count --------------------------------

// Doublewords are copied while the count allows and no zero byte shows; a
// 16-aligned pair copies one quadword first when none of its first 16 bytes
// is below 0x7F. The rest goes byte by byte, then zero bytes up to the
// count. t0 keeps the destination; t1 holds the block in hand.
TU_ROUTINE(0x410368)
  TU_ENTRY(0x410368)
    ee::or_(c, v0, a0, a1);
    ee::andi(c, v1, v0, 7);
  TU_B(0x410370, R(c, v1) != 0, 0x4104D0, ee::addu(c, t0, a0, zero))
    byte_patterns(c);
    ee::andi(c, v1, v0, 0xF);
  TU_B(0x41038C, R(c, v1) == 0, 0x4103C4, ee::dsll(c, t6, t5, 7))
    ee::sltiu(c, v1, a2, 8);
  TU_B(0x410398, R(c, v1) != 0, 0x4104D0, )
    ee::ld(c, t1, a1, 0);
    zero_test8(c, v0, t1, v1);
  TU_B(0x4103B4, R(c, v0) == 0, 0x410498, )
  TU_B(0x4103BC, true, 0x4104D0, )
  TU_LABEL(0x4103C4)
    ee::sltiu(c, v1, a2, 16);
  TU_B(0x4103C8, R(c, v1) != 0, 0x4104D0, ee::pcpyld(c, t5, t5, t5))
    ee::lq(c, t1, a1, 0);
    // Flags every byte in 0x00-0x7E: (~x) & ((~x) - 0x01) & 0x80.
    ee::pnor(c, t2, zero, t1);
    ee::psubb(c, t3, t2, t5);
    ee::pcpyld(c, t6, t6, t6);
    ee::pand(c, t3, t3, t2);
    ee::pand(c, t3, t3, t6);
    ee::pcpyud(c, t4, t3, t3);
    ee::or_(c, t3, t3, t4);
  TU_B(0x4103F0, R(c, t3) != 0, 0x4104D0, )
    ee::addiu(c, a2, a2, -16);
    ee::addiu(c, a1, a1, 16);
  TU_ENTRY(0x410400)
    ee::sq(c, t1, a0, 0);
    ee::sltiu(c, v1, a2, 16);
  TU_B(0x410408, R(c, v1) != 0, 0x4104D0, ee::addiu(c, a0, a0, 16))
    ee::lq(c, t1, a1, 0);
    zero_test16(c, t3, t1, t4);
  TU_B(0x41042C, R(c, t3) != 0, 0x4104D0, )
  TU_B(0x410434, true, 0x410498, ee::ld(c, t1, a1, 0))
    // 0x41043C-0x410494: filler
  TU_ENTRY(0x410498)
    ee::addiu(c, a2, a2, -8);
    ee::addiu(c, a1, a1, 8);
    ee::sd(c, t1, a0, 0);
    ee::sltiu(c, v1, a2, 8);
  TU_B(0x4104A8, R(c, v1) != 0, 0x4104D0, ee::addiu(c, a0, a0, 8))
    ee::ld(c, t1, a1, 0);
    zero_test8(c, v0, t1, v1);
  TU_B(0x4104C4, R(c, v0) == 0, 0x410498, )
    // 0x4104CC: nop
  TU_ENTRY(0x4104D0)
  TU_B(0x4104D0, R(c, a2) == 0, 0x41051C, ee::addiu(c, a2, a2, -1))
    ee::lb(c, v0, a1, 0);
    ee::addiu(c, a1, a1, 1);
    ee::sb(c, v0, a0, 0);
  TU_B(0x4104E4, R(c, v0) != 0, 0x4104D0, ee::addiu(c, a0, a0, 1))
  TU_B(0x4104EC, true, 0x410500, )
    // 0x4104F4-0x4104FC: filler
  TU_ENTRY(0x410500)
  TU_B(0x410500, R(c, a2) == 0, 0x41051C, )
    ee::sb(c, zero, a0, 0);
    ee::addiu(c, a2, a2, -1);
    // 0x410510: nop
  TU_B(0x410514, true, 0x410500, ee::addiu(c, a0, a0, 1))
  TU_LABEL(0x41051C)
  TU_JR_RA(0x41051C, ee::addu(c, v0, t0, zero))
    // 0x410524: filler
TU_ROUTINE_END

TU_UNIT_END(00410000)
