// Unit 0x404000-0x407FFF: the DMA chain and VIF packet builders, sine and cosine.
// Routines not listed in ROUTINES answer as the dispatcher's miss.
//
// The builders work on a packet record at a0: +0x00 the write pointer, +0x04
// the buffer start, +0x08 the open DMA tag, +0x0C the open DIRECT/DIRECTHL
// code, +0x14 the open GIF tag. Counts are added to the whole tag, code or
// GIF-tag word, so a count the caller put there first stays in it.
//
// The instruction layout inside each routine is placed to fit the stated
// entries, loop costs and ranges (see kPlacedLayout below); routines that are
// the same guest code at two addresses share one body macro.
#include "generated/units/common/all_entries.h"
#include "generated/units/00404000/e_00404000.h"

#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"
#include "generated/helpers/fpu.h"

#include "generated/units/00404000/u_00404000_system.h"
#include "generated/units/00404000/u_00404000_pad.h"
#include "generated/units/00404000/u_00404000_card.h"
#include "generated/units/00404000/u_00404000_math.h"
#include "generated/units/00404000/u_00404000_pow.h"

using namespace ee_regs;

namespace tu_00404000_layout {
// Every block charge of the builders follows from the layout below; none is
// read from a description except the 7 cycles of each padding loop.
[[maybe_unused]] inline constexpr kit::PlacedLayout kPlacedLayout[] = {
    {0x404518, "close_tag: 5 + 1 before the loop, 7 a round, 3 + 5 + 4 after"},
    {0x404598, "add_ref: 15 to the call, 23 after it"},
    {0x404630, "open_end: 11 to the call, 17 after it, two pad words"},
    {0x404760, "open_cnt: 7 to the call, 14 after it"},
    {0x404850, "open_direct/directhl: 9 to the call, 13 after it"},
    {0x4048F0, "close_giftag: 18 with the divide guard, 11 + 1, 7 a round, 2"},
    {0x4049A8, "align: 14, 2 when below, 4, 7 a round, 2"},
    {0x407640, "cosf: 4 nop on quadrant 0 and 2 on quadrant 1 before the kernel calls"},
    {0x407728, "sinf: 5 nop on quadrant 0 and one on quadrants 1 and 2 before the kernel calls"},
};

// The close_giftag divisor and the sine and cosine range tests.
[[maybe_unused]] inline constexpr kit::TwinMark kTwinMarks[] = {
    {0x40492C, 0x404930, kit::TwinKind::any, "the divisor is NREG or 16 when NREG is 0: never 0"},
    {0x407660, 0x407664, kit::TwinKind::compare, "x is masked to its low 31 bits just before"},
    {0x407684, 0x407688, kit::TwinKind::compare, "x is masked to its low 31 bits just before"},
    {0x407748, 0x40774C, kit::TwinKind::compare, "x is masked to its low 31 bits just before"},
    {0x40776C, 0x407770, kit::TwinKind::compare, "x is masked to its low 31 bits just before"},
};
}  // namespace tu_00404000_layout

#define ROUTINES(X)                                               \
  ROUTINES_00404000_SYSTEM(X)                                     \
  X(0x404508, 0x404518) /* guest_dma_packet_init */               \
  X(0x404518, 0x404580) /* guest_dma_packet_close_tag */          \
  X(0x404580, 0x404598) /* guest_dma_packet_size */               \
  X(0x404598, 0x404630) /* guest_dma_packet_add_ref */            \
  X(0x404630, 0x4046A8) /* guest_dma_packet_open_end */           \
  X(0x4046A8, 0x4046C0) /* guest_dma_packet_reserve */            \
  X(0x4046C0, 0x4046D0) /* guest_vif_packet_init */               \
  X(0x4046D0, 0x4046E0) /* guest_vif_packet_reset */              \
  X(0x4046E0, 0x404748) /* guest_vif_packet_close_tag */          \
  X(0x404748, 0x404760) /* guest_vif_packet_size */               \
  X(0x404760, 0x4047B8) /* guest_vif_packet_open_cnt */           \
  X(0x4047B8, 0x404850) /* guest_vif_packet_add_ref */            \
  X(0x404850, 0x4048A8) /* guest_vif_packet_open_direct */        \
  X(0x4048A8, 0x4048D8) /* guest_vif_packet_close_direct */       \
  X(0x4048D8, 0x4048F0) /* guest_vif_packet_add_giftag */         \
  X(0x4048F0, 0x404990) /* guest_vif_packet_close_giftag */       \
  X(0x404990, 0x4049A8) /* guest_vif_packet_reserve */            \
  X(0x4049A8, 0x404A20) /* guest_vif_packet_align */              \
  X(0x404A20, 0x404A50) /* guest_vif_packet_add_ad */             \
  X(0x404A50, 0x404AA8) /* guest_vif_packet_open_directhl */      \
  X(0x404AA8, 0x404AD8) /* guest_vif_packet_close_directhl */  \
  ROUTINES_00404000_REMOTE(X) ROUTINES_00404000_PAD(X) ROUTINES_00404000_CARD(X) \
  X(0x407640, 0x407728) /* guest_cosf */                        \
  X(0x407728, 0x407818) /* guest_sinf */                        \
  ROUTINES_00404000_MATH(X) ROUTINES_00404000_POW(X)

TU_UNIT_BEGIN(00404000, ROUTINES)

// ---- bodies shared by the two families ------------------------------------------

// init: cur = a1; open_tag = 0; base = a1.
#define DMA_PACKET_INIT(S)                      \
  TU_ROUTINE(S)                                 \
    TU_ENTRY(S)                                 \
      ee::sw(c, a1, a0, 0);                     \
      ee::sw(c, zero, a0, 8);                   \
    TU_JR_RA(S + 0x08, ee::sw(c, a1, a0, 4))    \
  TU_ROUTINE_END

// size: the quadwords from base to cur, shifted logically.
#define DMA_PACKET_SIZE(S)                        \
  TU_ROUTINE(S)                                   \
    TU_ENTRY(S)                                   \
      ee::lw(c, v1, a0, 4);                       \
      ee::lw(c, v0, a0, 0);                       \
      ee::subu(c, v0, v0, v1);                    \
    TU_JR_RA(S + 0x0C, ee::srl(c, v0, v0, 4))     \
  TU_ROUTINE_END

// reserve: a1 words at cur; the old cur comes back.
#define DMA_PACKET_RESERVE(S)                     \
  TU_ROUTINE(S)                                   \
    TU_ENTRY(S)                                   \
      ee::lw(c, v0, a0, 0);                       \
      ee::sll(c, a1, a1, 2);                      \
      ee::addu(c, a1, v0, a1);                    \
    TU_JR_RA(S + 0x0C, ee::sw(c, a1, a0, 0))      \
  TU_ROUTINE_END

// close_tag: zero words up to the next quadword, then the quadwords behind
// the open tag are added to its word 0. H is the loop head (S + 0x18), X the
// code after the padding (S + 0x34), K the closing stores (S + 0x54).
#define DMA_PACKET_CLOSE_TAG(S, H, X, K)          \
  TU_ROUTINE(S)                                   \
    TU_ENTRY(S)                                   \
      ee::lw(c, a1, a0, 0);                       \
      ee::andi(c, v0, a1, 0xC);                   \
    TU_B(S + 0x0C, R(c, v0) == 0, X, )            \
      ee::sw(c, zero, a1, 0);                     \
    TU_ENTRY(H)                                   \
      ee::addiu(c, a1, a1, 4);                    \
      ee::andi(c, v0, a1, 0xC);                   \
    TU_B(H + 0x08, R(c, v0) == 0, X, )            \
      ee::sw(c, zero, a1, 0);                     \
    TU_B(H + 0x14, true, H, )                     \
    TU_LABEL(X)                                   \
      ee::lw(c, a2, a0, 8);                       \
    TU_B(X + 0x04, R(c, a2) == 0, K, ee::subu(c, v0, a1, a2)) \
      ee::sra(c, v0, v0, 4);                      \
      ee::lw(c, v1, a2, 0);                       \
      ee::addiu(c, v0, v0, -1);                   \
      ee::addu(c, v1, v1, v0);                    \
      ee::sw(c, v1, a2, 0);                       \
    TU_LABEL(K)                                   \
      ee::sw(c, zero, a0, 8);                     \
      ee::daddu(c, v0, a1, zero);                 \
    TU_JR_RA(K + 0x08, ee::sw(c, a1, a0, 0))      \
  TU_ROUTINE_END

// add_ref: closes the open tag through CLOSE, then appends a REF tag. The
// address loses bits 29-30 but keeps bit 31 (scratchpad).
#define DMA_PACKET_ADD_REF(S, CLOSE)              \
  TU_ROUTINE(S)                                   \
    TU_ENTRY(S)                                   \
      ee::addiu(c, sp, sp, -112);                 \
      ee::sd(c, s3, sp, 0x30);                    \
      ee::daddu(c, s3, a0, zero);                 \
      ee::sd(c, s2, sp, 0x20);                    \
      ee::daddu(c, s2, a1, zero);                 \
      ee::sd(c, s1, sp, 0x10);                    \
      ee::daddu(c, s1, a2, zero);                 \
      ee::sd(c, s4, sp, 0x40);                    \
      ee::daddu(c, s4, a3, zero);                 \
      ee::sd(c, s5, sp, 0x50);                    \
      ee::daddu(c, s5, t0, zero);                 \
      ee::sd(c, s0, sp, 0x00);                    \
      ee::sd(c, ra, sp, 0x60);                    \
    TU_JAL(S + 0x34, CLOSE, ee::daddu(c, s0, t1, zero)) \
      ee::lw(c, a1, s3, 0);                       \
      ee::lui(c, v0, 0x3000);                     \
      ee::or_(c, s1, s1, v0);                     \
      ee::or_(c, s0, s1, s0);                     \
      ee::lui(c, v1, 0x9FFF);                     \
      ee::ori(c, v1, v1, 0xFFFF);                 \
      ee::sw(c, s0, a1, 0);                       \
      ee::and_(c, s2, s2, v1);                    \
      ee::addiu(c, v0, a1, 4);                    \
      ee::sw(c, s2, v0, 0);                       \
      ee::addiu(c, a2, a1, 16);                   \
      ee::sw(c, a2, s3, 0);                       \
      ee::sw(c, s4, v0, 4);                       \
      ee::sw(c, s5, v0, 8);                       \
      ee::ld(c, ra, sp, 0x60);                    \
      ee::ld(c, s5, sp, 0x50);                    \
      ee::ld(c, s4, sp, 0x40);                    \
      ee::ld(c, s3, sp, 0x30);                    \
      ee::ld(c, s2, sp, 0x20);                    \
      ee::ld(c, s1, sp, 0x10);                    \
      ee::ld(c, s0, sp, 0x00);                    \
    TU_JR_RA(S + 0x90, ee::addiu(c, sp, sp, 112)) \
  TU_ROUTINE_END

// open_direct/open_directhl: cur to word 3 of a quadword, then the code;
// CODE_HI is the code's upper half (0x5000 or 0x5100), bit 0x8000 added when
// a1 asks for the VIF interrupt.
#define VIF_PACKET_OPEN_DIRECT(S, CODE_HI)        \
  TU_ROUTINE(S)                                   \
    TU_ENTRY(S)                                   \
      ee::addiu(c, sp, sp, -48);                  \
      ee::sd(c, s0, sp, 0x00);                    \
      ee::daddu(c, s0, a0, zero);                 \
      ee::sd(c, s1, sp, 0x10);                    \
      ee::daddu(c, s1, a1, zero);                 \
      ee::sd(c, ra, sp, 0x20);                    \
      ee::addiu(c, a1, zero, 2);                  \
    TU_JAL(S + 0x1C, 0x4049A8, ee::addiu(c, a2, zero, 3)) \
      ee::lw(c, a1, s0, 0);                       \
      ee::lui(c, v1, CODE_HI);                    \
      ee::lui(c, v0, (CODE_HI) | 0x8000);         \
      ee::movn(c, v1, v0, s1);                    \
      ee::addiu(c, v0, a1, 4);                    \
      ee::sw(c, v0, s0, 0);                       \
      ee::sw(c, a1, s0, 0xC);                     \
      ee::ld(c, ra, sp, 0x20);                    \
      ee::ld(c, s1, sp, 0x10);                    \
      ee::ld(c, s0, sp, 0x00);                    \
      ee::sw(c, v1, a1, 0);                       \
    TU_JR_RA(S + 0x50, ee::addiu(c, sp, sp, 48))  \
  TU_ROUTINE_END

// close_direct/close_directhl: the quadwords written after the open code
// are added to its IMMEDIATE.
#define VIF_PACKET_CLOSE_DIRECT(S)                \
  TU_ROUTINE(S)                                   \
    TU_ENTRY(S)                                   \
      ee::lw(c, v0, a0, 0);                       \
      ee::lw(c, a1, a0, 0xC);                     \
      ee::addiu(c, v0, v0, -4);                   \
      ee::sw(c, zero, a0, 0xC);                   \
      ee::subu(c, v0, v0, a1);                    \
      ee::sra(c, v0, v0, 2);                      \
      ee::lw(c, v1, a1, 0);                       \
      ee::srl(c, v0, v0, 2);                      \
      ee::addu(c, v1, v1, v0);                    \
    TU_JR_RA(S + 0x24, ee::sw(c, v1, a1, 0))      \
  TU_ROUTINE_END

// ---- DMA tags only ----------------------------------------------------------------

DMA_PACKET_INIT(0x404508)
DMA_PACKET_CLOSE_TAG(0x404518, 0x404530, 0x40454C, 0x40456C)
DMA_PACKET_SIZE(0x404580)
DMA_PACKET_ADD_REF(0x404598, 0x404518)

// open_end: an END tag with a3 in word 0, a1 and a2 as its upper words; the
// tag stays open for the next close.
TU_ROUTINE(0x404630)
  TU_ENTRY(0x404630)
    ee::addiu(c, sp, sp, -80);
    ee::sd(c, s1, sp, 0x10);
    ee::daddu(c, s1, a0, zero);
    ee::sd(c, s2, sp, 0x20);
    ee::daddu(c, s2, a1, zero);
    ee::sd(c, s3, sp, 0x30);
    ee::daddu(c, s3, a2, zero);
    ee::sd(c, s0, sp, 0x00);
    ee::sd(c, ra, sp, 0x40);
  TU_JAL(0x404654, 0x404518, ee::daddu(c, s0, a3, zero))
    ee::lw(c, v1, s1, 0);
    ee::sw(c, v0, s1, 8);
    ee::lui(c, v0, 0x7000);
    ee::or_(c, v0, s0, v0);
    ee::sw(c, v0, v1, 0);
    ee::sw(c, s2, v1, 8);
    ee::addiu(c, v0, v1, 16);
    ee::sw(c, v0, s1, 0);
    ee::sw(c, s3, v1, 12);
    ee::ld(c, ra, sp, 0x40);
    ee::ld(c, s3, sp, 0x30);
    ee::ld(c, s2, sp, 0x20);
    ee::ld(c, s1, sp, 0x10);
    ee::ld(c, s0, sp, 0x00);
    ee::sw(c, zero, v1, 4);
  TU_JR_RA(0x404698, ee::addiu(c, sp, sp, 80))
TU_ROUTINE_END

DMA_PACKET_RESERVE(0x4046A8)

// ---- VIF packets --------------------------------------------------------------------

DMA_PACKET_INIT(0x4046C0)

// reset: back to the buffer start, no tag open.
TU_ROUTINE(0x4046D0)
  TU_ENTRY(0x4046D0)
    ee::lw(c, v0, a0, 4);
    ee::sw(c, zero, a0, 8);
  TU_JR_RA(0x4046D8, ee::sw(c, v0, a0, 0))
TU_ROUTINE_END

DMA_PACKET_CLOSE_TAG(0x4046E0, 0x4046F8, 0x404714, 0x404734)
DMA_PACKET_SIZE(0x404748)

// open_cnt: a CNT tag with a1 in word 0; its upper 64 bits are left for the
// caller's VIF codes.
TU_ROUTINE(0x404760)
  TU_ENTRY(0x404760)
    ee::addiu(c, sp, sp, -48);
    ee::sd(c, s1, sp, 0x10);
    ee::daddu(c, s1, a0, zero);
    ee::sd(c, s0, sp, 0x00);
    ee::sd(c, ra, sp, 0x20);
  TU_JAL(0x404774, 0x4046E0, ee::daddu(c, s0, a1, zero))
    ee::lw(c, v1, s1, 0);
    ee::lui(c, v0, 0x1000);
    ee::or_(c, v0, s0, v0);
    ee::sw(c, v1, s1, 8);
    ee::sw(c, v0, v1, 0);
    ee::sw(c, zero, s1, 0xC);
    ee::addiu(c, v0, v1, 8);
    ee::sw(c, v0, s1, 0);
    ee::ld(c, ra, sp, 0x20);
    ee::ld(c, s1, sp, 0x10);
    ee::ld(c, s0, sp, 0x00);
    ee::sw(c, zero, v1, 4);
  TU_JR_RA(0x4047AC, ee::addiu(c, sp, sp, 48))
TU_ROUTINE_END

DMA_PACKET_ADD_REF(0x4047B8, 0x4046E0)
VIF_PACKET_OPEN_DIRECT(0x404850, 0x5000)
VIF_PACKET_CLOSE_DIRECT(0x4048A8)

// add_giftag: the 128-bit store drops the low four address bits, but the
// tag is recorded and cur advanced from cur itself.
TU_ROUTINE(0x4048D8)
  TU_ENTRY(0x4048D8)
    ee::lw(c, v0, a0, 0);
    ee::addiu(c, v1, v0, 16);
    ee::sq(c, a1, v0, 0);
    ee::sw(c, v1, a0, 0);
  TU_JR_RA(0x4048E8, ee::sw(c, v0, a0, 0x14))
TU_ROUTINE_END

// close_giftag: NLOOP grows by the rounds behind the open GIF tag: 64-bit
// words for REGLIST and IMAGE, quadwords for PACKED, in groups of NREG
// (0 meaning 16); then cur is padded to a quadword.
TU_ROUTINE(0x4048F0)
  TU_ENTRY(0x4048F0)
    ee::daddu(c, t2, a0, zero);
    ee::lw(c, t0, a0, 0x14);
    ee::lw(c, v0, a0, 0);
    ee::ld(c, a2, t0, 0);
    ee::lui(c, a3, 0x0C00);
    ee::subu(c, v0, v0, t0);
    ee::dsll32(c, a3, a3, 0);
    ee::sra(c, v0, v0, 3);
    ee::and_(c, a3, a2, a3);
    ee::addiu(c, v1, v0, -2);
    ee::dsrl32(c, a0, a2, 28);
    ee::srl(c, v0, v1, 1);
    ee::addiu(c, a1, zero, 16);
    ee::movn(c, a1, a0, a0);
    ee::movn(c, v0, v1, a3);
  TU_DIV_GUARD(0x40492C, R(c, a1) != 0, ee::addu(c, v0, v0, a1))
    ee::addiu(c, v0, v0, -1);
    ee::divu(c, v0, a1);
    ee::sw(c, zero, t2, 0x14);
    ee::mflo(c, v0);
    ee::daddu(c, a2, a2, v0);
    ee::sd(c, a2, t0, 0);
    ee::lw(c, t1, t2, 0);
    ee::andi(c, v1, t1, 0xC);
  TU_B(0x40495C, R(c, v1) == 0, 0x404984, )
    ee::sw(c, zero, t1, 0);
  TU_ENTRY(0x404968)
    ee::addiu(c, t1, t1, 4);
    ee::andi(c, v0, t1, 0xC);
  TU_B(0x404970, R(c, v0) == 0, 0x404984, )
    ee::sw(c, zero, t1, 0);
  TU_B(0x40497C, true, 0x404968, )
  TU_LABEL(0x404984)
  TU_JR_RA(0x404984, ee::sw(c, t1, t2, 0))
TU_ROUTINE_END

DMA_PACKET_RESERVE(0x404990)

// align: cur to a2 words past a 2^(a1+2)-byte boundary, at or after cur
// (modulo 2^32), the words passed over zeroed.
TU_ROUTINE(0x4049A8)
  TU_ENTRY(0x4049A8)
    ee::addiu(c, a1, a1, 2);
    ee::andi(c, a1, a1, 0x1F);
    ee::addiu(c, v1, zero, 32);
    ee::subu(c, v1, v1, a1);
    ee::addiu(c, v0, zero, -1);
    ee::lw(c, a3, a0, 0);
    ee::srlv(c, t0, v0, v1);
    ee::sll(c, a2, a2, 2);
    ee::nor(c, v0, zero, t0);
    ee::and_(c, v0, a3, v0);
    ee::addu(c, a1, v0, a2);
    ee::sltu(c, v0, a1, a3);
  TU_B(0x4049D8, R(c, v0) == 0, 0x4049E8, )
    ee::addu(c, a1, a1, t0);
    ee::addiu(c, a1, a1, 1);
  TU_LABEL(0x4049E8)
    ee::daddu(c, v1, a3, zero);
    ee::sltu(c, v0, v1, a1);
  TU_B(0x4049F0, R(c, v0) == 0, 0x404A14, )
  TU_ENTRY(0x4049F8)
    ee::sw(c, zero, v1, 0);
    ee::addiu(c, v1, v1, 4);
    ee::sltu(c, v0, v1, a1);
  TU_B(0x404A04, R(c, v0) == 0, 0x404A14, )
  TU_B(0x404A0C, true, 0x4049F8, )
  TU_LABEL(0x404A14)
  TU_JR_RA(0x404A14, ee::sw(c, a1, a0, 0))
TU_ROUTINE_END

// add_ad: one A+D quadword, the data's low and high words, then the register.
TU_ROUTINE(0x404A20)
  TU_ENTRY(0x404A20)
    ee::lw(c, v0, a0, 0);
    ee::sll(c, v1, a2, 0);
    ee::dsra32(c, a2, a2, 0);
    ee::sw(c, v1, v0, 0);
    ee::addiu(c, v0, v0, 4);
    ee::addiu(c, v1, v0, 12);
    ee::sw(c, a2, v0, 0);
    ee::sw(c, v1, a0, 0);
    ee::sw(c, a1, v0, 4);
  TU_JR_RA(0x404A44, ee::sw(c, zero, v0, 8))
TU_ROUTINE_END

VIF_PACKET_OPEN_DIRECT(0x404A50, 0x5100)
VIF_PACKET_CLOSE_DIRECT(0x404AA8)

#undef DMA_PACKET_INIT
#undef DMA_PACKET_SIZE
#undef DMA_PACKET_RESERVE
#undef DMA_PACKET_CLOSE_TAG
#undef DMA_PACKET_ADD_REF
#undef VIF_PACKET_OPEN_DIRECT
#undef VIF_PACKET_CLOSE_DIRECT

// ---- sine and cosine ---------------------------------------------------------------

// f0 = cos x: the kernel alone below pi/4, x - x for exponent 0xFF, else the
// reduction into the frame (y0 at 0, y1 at 4) and the kernel of the quadrant.
// Frame 32, ra at 0x10.
//
// Placed, not read: the instruction choice and order; the words written as
// nop hold that layout.
TU_ROUTINE(0x407640)
  TU_ENTRY(0x407640)
    ee::addiu(c, sp, sp, -32);
    ee::sd(c, ra, sp, 0x10);
    ee::mfc1(c, v0, 12);
    ee::lui(c, v1, 0x7FFF);
    ee::ori(c, v1, v1, 0xFFFF);
    ee::and_(c, a0, v0, v1);
    ee::lui(c, v0, 0x3F49);
    ee::ori(c, v0, v0, 0x0FD8);
    ee::sltu(c, v0, v0, a0);
  TU_B(0x407664, R(c, v0) != 0, 0x407680, )
    ee::mtc1(c, zero, 13);
  TU_JAL(0x407670, 0x40A4C0, )
  TU_J(0x407678, 0x40771C, )
  TU_LABEL(0x407680)
    ee::lui(c, v0, 0x7F80);
    ee::slt(c, v0, a0, v0);
  TU_B(0x407688, R(c, v0) != 0, 0x407698, )
  TU_J(0x407690, 0x40771C, c.fpr[0] = fpu_sub(c.fpr[12], c.fpr[12]))
  TU_LABEL(0x407698)
    ee::addu(c, a0, sp, zero);
  TU_JAL(0x40769C, 0x409FA8, )
    ee::andi(c, v0, v0, 3);
    ee::lwc1(c, 12, sp, 0);
    ee::lwc1(c, 13, sp, 4);
    ee::addiu(c, at, zero, 1);
  TU_B(0x4076B4, R(c, v0) == R(c, at), 0x4076EC, ee::addiu(c, at, zero, 2))
  TU_B(0x4076BC, R(c, v0) == R(c, at), 0x407704, ee::addiu(c, at, zero, 3))
  TU_B(0x4076C4, R(c, v0) == R(c, at), 0x407714, )
    // 0x4076CC-0x4076D8: nop
  TU_JAL(0x4076DC, 0x40A4C0, )
  TU_J(0x4076E4, 0x40771C, )
  TU_LABEL(0x4076EC)
    // 0x4076EC-0x4076F0: nop
  TU_JAL(0x4076F4, 0x40AF68, ee::addiu(c, a0, zero, 1))
  TU_J(0x4076FC, 0x40771C, ee::neg_s(c, 0, 0))
  TU_LABEL(0x407704)
  TU_JAL(0x407704, 0x40A4C0, )
  TU_J(0x40770C, 0x40771C, ee::neg_s(c, 0, 0))
  TU_LABEL(0x407714)
  TU_JAL_JOIN(0x407714, 0x40771C, 0x40AF68, ee::addiu(c, a0, zero, 1))
    ee::ld(c, ra, sp, 0x10);
  TU_JR_RA(0x407720, ee::addiu(c, sp, sp, 32))
TU_ROUTINE_END

// f0 = sin x: cosf with the kernels exchanged; quadrants 2 and 3 negate.
//
// Placed, not read: the instruction choice and order; the words written as
// nop hold that layout.
TU_ROUTINE(0x407728)
  TU_ENTRY(0x407728)
    ee::addiu(c, sp, sp, -32);
    ee::sd(c, ra, sp, 0x10);
    ee::mfc1(c, v0, 12);
    ee::lui(c, v1, 0x7FFF);
    ee::ori(c, v1, v1, 0xFFFF);
    ee::and_(c, a0, v0, v1);
    ee::lui(c, v0, 0x3F49);
    ee::ori(c, v0, v0, 0x0FD8);
    ee::sltu(c, v0, v0, a0);
  TU_B(0x40774C, R(c, v0) != 0, 0x407768, )
    ee::mtc1(c, zero, 13);
  TU_JAL(0x407758, 0x40AF68, ee::addu(c, a0, zero, zero))
  TU_J(0x407760, 0x40780C, )
  TU_LABEL(0x407768)
    ee::lui(c, v0, 0x7F80);
    ee::slt(c, v0, a0, v0);
  TU_B(0x407770, R(c, v0) != 0, 0x407780, )
  TU_J(0x407778, 0x40780C, c.fpr[0] = fpu_sub(c.fpr[12], c.fpr[12]))
  TU_LABEL(0x407780)
    ee::addu(c, a0, sp, zero);
  TU_JAL(0x407784, 0x409FA8, )
    ee::andi(c, v0, v0, 3);
    ee::lwc1(c, 12, sp, 0);
    ee::lwc1(c, 13, sp, 4);
    ee::addiu(c, at, zero, 1);
  TU_B(0x40779C, R(c, v0) == R(c, at), 0x4077D8, ee::addiu(c, at, zero, 2))
  TU_B(0x4077A4, R(c, v0) == R(c, at), 0x4077EC, ee::addiu(c, at, zero, 3))
  TU_B(0x4077AC, R(c, v0) == R(c, at), 0x407800, )
    // 0x4077B4-0x4077C4: nop
  TU_JAL(0x4077C8, 0x40AF68, ee::addiu(c, a0, zero, 1))
  TU_J(0x4077D0, 0x40780C, )
  TU_LABEL(0x4077D8)
    // 0x4077D8: nop
  TU_JAL(0x4077DC, 0x40A4C0, )
  TU_J(0x4077E4, 0x40780C, )
  TU_LABEL(0x4077EC)
    // 0x4077EC: nop
  TU_JAL(0x4077F0, 0x40AF68, ee::addiu(c, a0, zero, 1))
  TU_J(0x4077F8, 0x40780C, ee::neg_s(c, 0, 0))
  TU_LABEL(0x407800)
  TU_JAL(0x407800, 0x40A4C0, )
    ee::neg_s(c, 0, 0);
  TU_LABEL(0x40780C)
    ee::ld(c, ra, sp, 0x10);
  TU_JR_RA(0x407810, ee::addiu(c, sp, sp, 32))
TU_ROUTINE_END

#include "generated/units/00404000/u_00404000_system.inc"
#include "generated/units/00404000/u_00404000_pad.inc"
#include "generated/units/00404000/u_00404000_card.inc"
#include "generated/units/00404000/u_00404000_math.inc"
#include "generated/units/00404000/u_00404000_pow.inc"

TU_UNIT_END(00404000)
