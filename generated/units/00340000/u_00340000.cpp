// Unit 0x340000-0x343FFF: the scratchpad DMA library (buffer switch, chain and
// normal starts, toSPR and fromSPR transfers, the channel wait), the four VU0
// batch routines, accessors, float getters and setters, table clears.
// Routines not listed in ROUTINES answer as the dispatcher's miss.
#include "generated/units/common/all_entries.h"
#include "generated/units/00340000/e_00340000.h"

#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_cop.h"
#include "generated/helpers/ee_ops.h"
#include "generated/units/00340000/u_00340000_vif0.h"
#include "runtime/cop.h"
#include "vu/vu1.h"

// Probed builds show a test that sets the hook the VU0 call-outs in order;
// production has nothing here.
#ifdef TARNVIK_KIT_PROBES
extern void (*unit_00340000_callout_probe)(EeContext&, const char* what, u32 arg);
#define U1_NOTE_(what, arg) \
  {                         \
    if (unit_00340000_callout_probe) unit_00340000_callout_probe(c, what, arg); \
  }
#else
#define U1_NOTE_(what, arg)
#endif

namespace {

enum : u32 {
  zero = 0, at, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7,
  s0, s1, s2, s3, s4, s5, s6, s7, t8, t9, k0, k1, gp, sp, fp, ra,
};

inline u64 R(const EeContext& c, u32 r) { return c.gpr[r].lo; }
inline u32 W(const EeContext& c, u32 r) { return static_cast<u32>(c.gpr[r].lo); }

// CTC2 to VI1-VI15 is plain register storage: the low 16 bits.
inline void ctc2_vi(EeContext& c, u32 rt, u32 vi) { c.vu0.vi[vi] = static_cast<u16>(c.gpr[rt].lo); }

inline void vcallms(EeContext& c, u32 prog) {
  U1_NOTE_("vcallms", prog)
  vu0_callms(c, prog);
}

inline void cop2_interlock(EeContext& c) {
  U1_NOTE_("cop2_wait", 0)
  cop2_wait(c);
}

// ---- the batch element, one definition for the four routines ----------------

// Loads of the extra pairs: n = 3 from the first point, 2, 1 from the next ones.
inline void batch_pair3(EeContext& c) {
  ee::lqc2(c, 5, a1, 0x80);
  ee::lqc2(c, 29, a1, 0x90);
  ee::addiu(c, t5, t5, 0x20);
}
inline void batch_pair2(EeContext& c) {
  ctc2_vi(c, t3, 5);
  ee::lqc2(c, 4, a1, 0x60);
  ee::lqc2(c, 28, a1, 0x70);
  ee::addiu(c, t5, t5, 0x20);
}
inline void batch_pair1(EeContext& c) {
  ctc2_vi(c, t2, 4);
  ee::lqc2(c, 3, a1, 0x40);
  ee::lqc2(c, 27, a1, 0x50);
  ee::addiu(c, t5, t5, 0x20);
}

// The inputs every element has, then the micro program.
inline void batch_base(EeContext& c, u32 prog) {
  ee::lw(c, t0, a1, 0x10);
  ctc2_vi(c, t1, 3);
  ctc2_vi(c, t0, 2);
  ee::lqc2(c, 7, a1, 0x00);
  ee::lqc2(c, 2, a1, 0x20);
  ee::lqc2(c, 26, a1, 0x30);
  vcallms(c, prog);
}

// Copies the element's first quadword out, steps to the next element and
// picks its loading point (or the exit once the count is used up); then the
// results once VU0 is done. Points are the routine's code constants.
inline void batch_next(EeContext& c, u32 p3, u32 p2, u32 p1, u32 p0, u32 exit) {
  ee::lq(c, t7, a1, 0);
  ee::addiu(c, a2, a2, -1);
  ee::sq(c, t7, a3, 0);
  ee::addiu(c, a3, a3, 0x30);
  ee::addu(c, a1, t5, zero);
  ee::addiu(c, t5, t5, 0x40);
  ee::lw(c, t1, a1, 0x14);
  ee::lw(c, t2, a1, 0x18);
  ee::lw(c, t3, a1, 0x1C);
  ee::lui(c, t7, 0x34);
  ee::ori(c, t4, t7, p3 & 0xFFFF);
  ee::ori(c, t8, t7, p2 & 0xFFFF);
  ee::movz(c, t4, t8, t3);
  ee::ori(c, t8, t7, p1 & 0xFFFF);
  ee::movz(c, t4, t8, t2);
  ee::ori(c, t8, t7, p0 & 0xFFFF);
  ee::movz(c, t4, t8, t1);
  ee::ori(c, t8, t7, exit & 0xFFFF);
  // A count already at zero or below ends the batch too, so a bad count
  // cannot run the element loop over all of memory.
  ee::slt(c, t9, zero, a2);
  ee::movz(c, t4, t8, t9);
  cop2_interlock(c);
  ee::qmfc2(c, t7, 20);
  ee::qmfc2(c, t8, 22);
  ee::sq(c, t7, a3, -0x20);
  ee::sq(c, t8, a3, -0x10);
}

// The routine head after the parameter moves: header words of the first
// element and the branch to its loading point.
inline void batch_head(EeContext& c) {
  ee::lw(c, t1, a1, 0x14);
  ee::addu(c, t6, a0, zero);
  ee::lw(c, a3, a0, 0);
  ee::addiu(c, t5, a1, 0x40);
}

inline void batch_exit(EeContext& c) { ee::sw(c, a3, t6, 0); }

}  // namespace

// The head (H = first word after the parameter moves), the five code
// constants and the program of one batch routine; the n = 0 point holds 33
// instructions before the exit.
#define U1_BATCH(H, P3, P2, P1, P0, EXIT, PROG)                    \
  batch_head(c);                                                  \
  TU_B((H) + 0x10, R(c, t1) == 0, P0, ee::lw(c, t2, a1, 0x18))    \
  TU_B((H) + 0x18, R(c, t2) == 0, P1, ee::lw(c, t3, a1, 0x1C))    \
  TU_B((H) + 0x20, R(c, t3) == 0, P2, )                           \
  TU_ENTRY(P3)                                                    \
    batch_pair3(c);                                               \
  TU_ENTRY(P2)                                                    \
    batch_pair2(c);                                               \
  TU_ENTRY(P1)                                                    \
    batch_pair1(c);                                               \
  TU_ENTRY(P0)                                                    \
    batch_base(c, PROG);                                          \
    batch_next(c, P3, P2, P1, P0, EXIT);                          \
  TU_JR((P0) + 0x7C, t4, )                                        \
  TU_ENTRY(EXIT)                                                  \
    batch_exit(c);                                                \
  TU_JR_RA((EXIT) + 4, ee::addu(c, v0, a1, zero))

#define ROUTINES(X)                                                   \
  X(0x340000, 0x340004) /* v1 = 0x30, runs on into the lookup */      \
  X(0x340004, 0x340070) /* record lookup and stack fill */            \
  X(0x340398, 0x3403B8) /* halfword +4 of a 0x30-byte record */       \
  X(0x3403B8, 0x340408) /* halfword 0 of the scene record */          \
  X(0x340BA0, 0x340BF0) /* sort pairs reset */                        \
  X(0x340DF8, 0x340E28) /* sort of the pairs, jumps into the sort */  \
  X(0x341AE8, 0x341B28) /* four calls and a tail jump */              \
  X(0x3420C8, 0x342128) /* distance limit over the player records */  \
  X(0x342360, 0x342390) /* table halfword to 0x46B254 */              \
  X(0x342E38, 0x342E78) /* VU0 data constants */                      \
  X(0x342E78, 0x342F00) /* four matrix products, two sources */       \
  X(0x342F00, 0x342F98) /* four matrix products, four sources */      \
  X(0x342F98, 0x342FA0) /* float setter */                            \
  X(0x342FA0, 0x342FA8) /* float getter */                            \
  X(0x342FA8, 0x342FB0) /* float setter */                            \
  X(0x342FB0, 0x343028) /* scratchpad buffer switch */                \
  X(0x343028, 0x343080) /* DMA chain start */                         \
  X(0x343080, 0x3430D8) /* DMA normal start */                        \
  X(0x3430D8, 0x343128) /* toSPR chain */                             \
  X(0x343128, 0x343178) /* toSPR normal */                            \
  X(0x343178, 0x343278) /* fromSPR into the ring */                   \
  X(0x343278, 0x3432A0) /* channel wait */                            \
  ROUTINES_00340000_VIF0(X) /* the frame's VIF0 chain */              \
  X(0x3435C0, 0x3436B8) /* batch, program 0x000 */                    \
  X(0x3436B8, 0x3437B8) /* batch, program 0x250 */                    \
  X(0x3437B8, 0x3438B8) /* batch, program 0x750 */                    \
  X(0x3438B8, 0x3439B0) /* batch, program 0xC30 */                    \
  X(0x343CA8, 0x343CC8) /* list header split */                       \
  X(0x343F08, 0x343F20) /* record address, 24-byte table */           \
  X(0x343F20, 0x343F38) /* record address, 8-byte table */            \
  X(0x343F38, 0x343F50) /* record address, parameter table */         \
  X(0x343F50, 0x343F88) /* clears the 26 records */                   \
  X(0x343F88, 0x344000) /* clears records 6..25, runs on into 0x344000 */

TU_UNIT_BEGIN(00340000, ROUTINES)

// ---- record lookup -------------------------------------------------------------

TU_ROUTINE(0x340000)
  TU_ENTRY(0x340000)
    ee::addiu(c, v1, zero, 0x30);
TU_ROUTINE_END

// Frame 0x80: the 27 words from sp + 0, ra at sp + 0x70.
TU_ROUTINE(0x340004)
  TU_ENTRY(0x340004)
    ee::addiu(c, sp, sp, -0x80);
    ee::mult(c, a0, a0, v1);
    ee::sd(c, ra, sp, 0x70);
    ee::lui(c, v0, 0x52);
    ee::addiu(c, v0, v0, 0x1700);
    ee::addu(c, v0, v0, a0);
    ee::lh(c, v1, v0, 4);
    ee::addiu(c, a0, zero, 1);
  TU_B(0x340024, R(c, v1) != R(c, a0), 0x340060, ee::addiu(c, a1, zero, 27))
    ee::lwc1(c, 0, v0, 0x14);
    ee::addu(c, v1, sp, zero);
  TU_ENTRY(0x340034)
    ee::addiu(c, a0, zero, 27);
  TU_ENTRY(0x340038)
    ee::swc1(c, 0, v1, 0);
    ee::addiu(c, a0, a0, -1);
  TU_B(0x340040, R(c, a0) != 0, 0x340038, ee::addiu(c, v1, v1, 4))
    ee::addu(c, a0, sp, zero);
  TU_JAL(0x34004C, 0x357258, ee::addiu(c, a1, zero, 27))
    ee::ld(c, ra, sp, 0x70);
  TU_JR_RA(0x340058, ee::addiu(c, sp, sp, 0x80))
  TU_LABEL(0x340060)
    ee::ld(c, ra, sp, 0x70);
  TU_JR_RA(0x340064, ee::addiu(c, sp, sp, 0x80))
TU_ROUTINE_END

TU_ROUTINE(0x340398)
  TU_ENTRY(0x340398)
    ee::addiu(c, v0, zero, 0x30);
    ee::mult(c, a0, a0, v0);
    ee::lui(c, v1, 0x52);
    ee::addiu(c, v1, v1, 0x1700);
    ee::addu(c, a0, a0, v1);
  TU_JR_RA(0x3403AC, ee::lh(c, v0, a0, 4))
TU_ROUTINE_END

TU_ROUTINE(0x3403B8)
  TU_ENTRY(0x3403B8)
    ee::lw(c, v1, gp, -0x6970);
  TU_JR_RA(0x3403BC, ee::lh(c, v0, v1, 0))
TU_ROUTINE_END

// ---- sort pairs ------------------------------------------------------------------

TU_ROUTINE(0x340BA0)
  TU_ENTRY(0x340BA0)
    ee::lw(c, v1, gp, -0x6970);
    ee::addu(c, a0, zero, zero);
    ee::lui(c, a1, 0x1);
    ee::ori(c, a1, a1, 0x9304);
    ee::addu(c, a1, v1, a1);
    ee::sw(c, zero, v1, 0x2F4);
    ee::addiu(c, a2, v1, 0x448);
    ee::addiu(c, a3, zero, 256);
  TU_ENTRY(0x340BC0)
    ee::sw(c, a0, a1, 0);
    ee::sw(c, zero, a2, 0);
    ee::addiu(c, a0, a0, 1);
    ee::addiu(c, a1, a1, 8);
  TU_B(0x340BD0, R(c, a0) != R(c, a3), 0x340BC0, ee::addiu(c, a2, a2, 0x150))
  TU_JR_RA(0x340BD8, )
TU_ROUTINE_END

TU_ROUTINE(0x340DF8)
  TU_ENTRY(0x340DF8)
    ee::lw(c, v1, gp, -0x6970);
    ee::lui(c, a0, 0x1);
    ee::ori(c, a1, a0, 0x9B00);
    ee::ori(c, a0, a0, 0x9300);
    ee::lw(c, a3, v1, 0x2F4);
    ee::addu(c, a0, v1, a0);
    ee::addu(c, a1, v1, a1);
    ee::addu(c, a2, zero, zero);
  TU_JX(0x340E18, 0x340BF0, ee::addiu(c, a3, a3, -1))
TU_ROUTINE_END

// ---- frame 0x10, ra at sp + 0 ------------------------------------------------------

TU_ROUTINE(0x341AE8)
  TU_ENTRY(0x341AE8)
    ee::addiu(c, sp, sp, -0x10);
    ee::sd(c, ra, sp, 0);
    ee::lui(c, a0, 0x41);
    ee::lui(c, a1, 0x43);
    ee::addiu(c, a1, a1, 0x6530);
  TU_JAL(0x341AFC, 0x35B4B0, ee::addiu(c, a0, a0, 0x5808))
  TU_JAL(0x341B04, 0x366ED0, )
  TU_JAL(0x341B0C, 0x341218, )
  TU_JAL(0x341B14, 0x3D1040, )
    ee::ld(c, ra, sp, 0);
  TU_JX(0x341B20, 0x3D37E0, ee::addiu(c, sp, sp, 0x10))
TU_ROUTINE_END

// ---- player records ------------------------------------------------------------------

TU_ROUTINE(0x3420C8)
  TU_ENTRY(0x3420C8)
    ee::lui(c, v0, 0x4548);
    ee::sw(c, v0, gp, -0x67A4);
  TU_B(0x3420D0, static_cast<i64>(R(c, a0)) <= 0, 0x342110, ee::addu(c, v1, zero, zero))
    ee::lui(c, a1, 0x88);
    ee::ori(c, a1, a1, 0x4770);
    ee::ori(c, a2, zero, 0xB8A0);
    // 0x3420E4: nop
  TU_ENTRY(0x3420E8)
    ee::lhu(c, v0, a1, 0);
    ee::andi(c, v0, v0, 2);
  TU_B(0x3420F0, R(c, v0) == 0, 0x342100, ee::addiu(c, v1, v1, 1))
    ee::lwc1(c, 0, gp, -0x78F0);
    ee::swc1(c, 0, gp, -0x67A4);
  TU_LABEL(0x342100)
    ee::slt(c, v0, v1, a0);
  TU_B(0x342104, R(c, v0) != 0, 0x3420E8, ee::addu(c, a1, a1, a2))
    // 0x34210C: nop
  TU_LABEL(0x342110)
  TU_JR_RA(0x342110, )
TU_ROUTINE_END

TU_ROUTINE(0x342360)
  TU_ENTRY(0x342360)
    ee::lui(c, v0, 0x47);
    ee::slti(c, v1, a0, 0x17);
  TU_B(0x342368, R(c, v1) == 0, 0x34237C, ee::addiu(c, v1, zero, 0x40))
    ee::sll(c, v1, a0, 1);
    ee::addu(c, v1, v1, v0);
    ee::lh(c, v1, v1, -0x4D80);
  TU_LABEL(0x34237C)
  TU_JR_RA(0x34237C, ee::sw(c, v1, v0, -0x4DAC))
TU_ROUTINE_END

// ---- VU0 data constants and matrix products ----------------------------------------------

TU_ROUTINE(0x342E38)
  TU_ENTRY(0x342E38)
    ee::lui(c, v0, 0x1100);
    ee::lwc1(c, 2, gp, -0x7904);
    ee::lwc1(c, 3, gp, -0x7900);
    ee::lui(c, v1, 0x437F);
    ee::mtc1(c, v1, 1);
    ee::lui(c, v1, 0x3F00);
    ee::mtc1(c, v1, 0);
    ee::ori(c, v1, zero, 0x8000);
    ee::swc1(c, 2, v0, 0x4000);
    ee::swc1(c, 2, v0, 0x4004);
    ee::swc1(c, 3, v0, 0x4008);
    ee::swc1(c, 1, v0, 0x400C);
    ee::swc1(c, 0, v0, 0x4018);
    ee::sw(c, v1, v0, 0x401C);
  TU_JR_RA(0x342E70, )
TU_ROUTINE_END

// Frame 0x40: s0, s1, s2 at sp + 0, 8, 0x10, ra at sp + 0x20.
TU_ROUTINE(0x342E78)
  TU_ENTRY(0x342E78)
    ee::addiu(c, sp, sp, -0x40);
    ee::sd(c, s0, sp, 0x00);
    ee::sd(c, s1, sp, 0x08);
    ee::sd(c, s2, sp, 0x10);
    ee::sd(c, ra, sp, 0x20);
    ee::addu(c, s0, a0, zero);
    ee::addu(c, s1, a1, zero);
    ee::addu(c, s2, a2, zero);
    ee::addu(c, a1, s0, zero);
  TU_JAL(0x342E9C, 0x34AA60, ee::addiu(c, a0, s2, 0x10))
    ee::addiu(c, a0, s2, 0xD0);
  TU_JAL(0x342EA8, 0x34AA60, ee::addiu(c, a1, s0, 0x40))
    ee::addiu(c, a0, s2, 0x50);
  TU_JAL(0x342EB4, 0x34AA60, ee::addu(c, a1, s1, zero))
    ee::addiu(c, a0, s2, 0x90);
  TU_JAL(0x342EC0, 0x34AA60, ee::addiu(c, a1, s1, 0x40))
    ee::ld(c, s0, sp, 0x00);
    ee::ld(c, s1, sp, 0x08);
    ee::ld(c, s2, sp, 0x10);
    ee::ld(c, ra, sp, 0x20);
  TU_JR_RA(0x342ED8, ee::addiu(c, sp, sp, 0x40))
TU_ROUTINE_END

// Frame 0x50: s0-s3 at sp + 0, 8, 0x10, 0x18, ra at sp + 0x20.
TU_ROUTINE(0x342F00)
  TU_ENTRY(0x342F00)
    ee::addiu(c, sp, sp, -0x50);
    ee::sd(c, s0, sp, 0x00);
    ee::sd(c, s1, sp, 0x08);
    ee::sd(c, s2, sp, 0x10);
    ee::sd(c, s3, sp, 0x18);
    ee::sd(c, ra, sp, 0x20);
    ee::addu(c, s0, t0, zero);
    ee::addu(c, s1, a1, zero);
    ee::addu(c, s2, a2, zero);
    ee::addu(c, s3, a3, zero);
    ee::addu(c, a1, a0, zero);
  TU_JAL(0x342F2C, 0x34AA60, ee::addiu(c, a0, s0, 0x10))
    ee::addiu(c, a0, s0, 0x50);
  TU_JAL(0x342F38, 0x34AA60, ee::addu(c, a1, s1, zero))
    ee::addiu(c, a0, s0, 0x90);
  TU_JAL(0x342F44, 0x34AA60, ee::addu(c, a1, s2, zero))
    ee::addiu(c, a0, s0, 0xD0);
  TU_JAL(0x342F50, 0x34AA60, ee::addu(c, a1, s3, zero))
    ee::ld(c, s0, sp, 0x00);
    ee::ld(c, s1, sp, 0x08);
    ee::ld(c, s2, sp, 0x10);
    ee::ld(c, s3, sp, 0x18);
    ee::ld(c, ra, sp, 0x20);
  TU_JR_RA(0x342F6C, ee::addiu(c, sp, sp, 0x50))
TU_ROUTINE_END

// ---- float getters and setters ------------------------------------------------------------

TU_ROUTINE(0x342F98)
  TU_ENTRY(0x342F98)
  TU_JR_RA(0x342F98, ee::swc1(c, 12, gp, -0x67B4))
TU_ROUTINE_END

TU_ROUTINE(0x342FA0)
  TU_ENTRY(0x342FA0)
  TU_JR_RA(0x342FA0, ee::lwc1(c, 0, gp, -0x67B4))
TU_ROUTINE_END

TU_ROUTINE(0x342FA8)
  TU_ENTRY(0x342FA8)
  TU_JR_RA(0x342FA8, ee::swc1(c, 12, gp, -0x67B0))
TU_ROUTINE_END

// ---- scratchpad buffers and DMA ----------------------------------------------------------------

// Two buffers swap, three rotate (each word takes the next one's value).
// Kept in locals: it runs at every buffer switch, and a scratchpad store
// would otherwise make every register and the budget reload from the context.
// Same accesses in the same order as the guest code; the charge is the
// instructions of the path taken.
TU_ROUTINE(0x342FB0)
  TU_ENTRY(0x342FB0)
  {
    constexpr u32 kBase = 0x70000000;  // lui v1
    const u32 count = ee_load8(kBase + 0xE);
    const u32 first = ee_load32(kBase);
    u64 r_a0 = count, r_a1 = 3;
    i32 charge = 10;
    if (count == 2) {  // 0x342FE8
      const u32 second = ee_load32(kBase + 4);
      ee_store32(kBase + 4, first);
      ee_store32(kBase, second);
      r_a0 = ee::sext32(second);
      charge = 11;
    } else if (count == 3) {
      const u32 second = ee_load32(kBase + 4);
      const u32 third = ee_load32(kBase + 8);
      ee_store32(kBase + 8, first);
      ee_store32(kBase + 4, third);
      ee_store32(kBase, second);
      r_a0 = ee::sext32(second);
      r_a1 = ee::sext32(third);
      charge = 16;
    }
    const u32 current = ee_load32(kBase);  // the return's delay slot
    c.gpr[v1].lo = kBase;
    c.gpr[a0].lo = r_a0;
    c.gpr[a1].lo = r_a1;
    c.gpr[v0].lo = ee::sext32(current);
    // kit-exception: no instruction layout is known, so the routine is one block charged by its path
    c.budget -= charge;
    c.pc = static_cast<u32>(c.gpr[31].lo);
    return kStepDone;
  }
TU_ROUTINE_END

// The tag address in the DMA form: scratchpad 0x7xxxxxxx gets bit 31, RAM
// stays. CHCR keeps the other bits of the value the wait read last.
TU_ROUTINE(0x343028)
  TU_ENTRY(0x343028)
    ee::lui(c, v0, 0x1000);
    ee::addu(c, a1, a1, v0);
    ee::lui(c, v0, 0x8FFF);
    ee::ori(c, v0, v0, 0xFFFF);
    ee::and_(c, a1, a1, v0);
    // 0x34303C: nop
  TU_ENTRY(0x343040)
    ee::lw(c, v1, a0, 0);
    ee::andi(c, v0, v1, 0x100);
  TU_B(0x343054, R(c, v0) != 0, 0x343040, )
    ee::sw(c, a1, a0, 0x30);
    ee::sw(c, zero, a0, 0x20);
    ee::addiu(c, v0, zero, -13);
    ee::and_(c, v0, v1, v0);
    ee::ori(c, v0, v0, 0x105);
  TU_JR_RA(0x343070, ee::sw(c, v0, a0, 0))
TU_ROUTINE_END

TU_ROUTINE(0x343080)
  TU_ENTRY(0x343080)
    ee::lui(c, v0, 0x1000);
    ee::addu(c, a1, a1, v0);
    ee::lui(c, v0, 0x8FFF);
    ee::ori(c, v0, v0, 0xFFFF);
    ee::and_(c, a1, a1, v0);
    // 0x343094: nop
  TU_ENTRY(0x343098)
    ee::lw(c, v1, a0, 0);
    ee::andi(c, v0, v1, 0x100);
  TU_B(0x3430AC, R(c, v0) != 0, 0x343098, )
    ee::sw(c, a1, a0, 0x10);
    ee::sw(c, a2, a0, 0x20);
    ee::addiu(c, v0, zero, -13);
    ee::and_(c, v0, v1, v0);
    ee::ori(c, v0, v0, 0x101);
  TU_JR_RA(0x3430C8, ee::sw(c, v0, a0, 0))
TU_ROUTINE_END

// The COP0 wait is turned: tested once before the loop and at its end.
TU_ROUTINE(0x3430D8)
  TU_ENTRY(0x3430D8)
    ee::lui(c, a3, 0x1000);
  TU_B(0x3430DC, ee::bc0t(c), 0x3430FC, ee::ori(c, a3, a3, 0xD400))
  TU_ENTRY(0x3430E4)
    // 0x3430E4-0x3430F0: nop
  TU_B(0x3430F4, ee::bc0f(c), 0x3430E4, )
  TU_LABEL(0x3430FC)
    ee::lui(c, v0, 0x1000);
    ee::ori(c, v0, v0, 0xE010);
    ee::addiu(c, v1, zero, 0x200);
    ee::sw(c, v1, v0, 0);
    ee::andi(c, a0, a0, 0x3FF0);
    ee::sw(c, a1, a3, 0x30);
    ee::sw(c, a0, a3, 0x80);
    ee::sw(c, zero, a3, 0x20);
    ee::addiu(c, t0, zero, 0x145);
  TU_ENTRY(0x343120)
  TU_JR_RA(0x343120, ee::sw(c, t0, a3, 0))
TU_ROUTINE_END

TU_ROUTINE(0x343128)
  TU_ENTRY(0x343128)
    ee::andi(c, a0, a0, 0x3FF0);
    ee::lui(c, a3, 0x1000);
    ee::ori(c, a3, a3, 0xD400);
  TU_ENTRY(0x343134)
    // 0x343134-0x343144: nop
  TU_B(0x343148, ee::bc0f(c), 0x343134, )
    ee::lui(c, v0, 0x1000);
    ee::ori(c, v0, v0, 0xE010);
    ee::addiu(c, v1, zero, 0x200);
    ee::sw(c, v1, v0, 0);
    ee::sw(c, a1, a3, 0x10);
    ee::sw(c, a0, a3, 0x80);
    ee::sw(c, a2, a3, 0x20);
    ee::addiu(c, t0, zero, 0x141);
  TU_JR_RA(0x343170, ee::sw(c, t0, a3, 0))
TU_ROUTINE_END

// Frame 0x40: s0, s1, s2 at sp + 0, 0x10, 0x20, ra at sp + 0x30. s0 = the
// count, s1 = fromSPR MADR, s2 = the scratchpad offset; t0 = 0x70000000.
TU_ROUTINE(0x343178)
  TU_ENTRY(0x343178)
    ee::addiu(c, sp, sp, -0x40);
    ee::sd(c, s0, sp, 0x00);
    ee::sd(c, s1, sp, 0x10);
    ee::sd(c, s2, sp, 0x20);
    ee::sd(c, ra, sp, 0x30);
    ee::andi(c, s2, a0, 0x3FF0);
    ee::addu(c, s0, a1, zero);
    ee::lui(c, t0, 0x7000);
    ee::lw(c, v1, t0, 0x10);
    ee::lui(c, a0, 0x1000);
  TU_ENTRY(0x3431A0)
    ee::ori(c, a0, a0, 0xD000);
    ee::lw(c, v0, a0, 0);
    ee::andi(c, v0, v0, 0x100);
  TU_B(0x3431B8, R(c, v0) != 0, 0x3431A0, )
    ee::lw(c, s1, a0, 0x10);
    ee::sltu(c, v0, s0, v1);
  TU_B(0x3431C8, R(c, v0) != 0, 0x34323C, )
  TU_ENTRY(0x3431D0)
    ee::lui(c, t0, 0x7000);
    ee::lw(c, v0, t0, 0x14);
    ee::lw(c, v0, v0, 0x30);
    ee::lbu(c, a0, t0, 0xF);
    ee::sltu(c, v1, s1, v0);
  TU_B(0x3431E8, R(c, v1) != 0, 0x3431FC, )
    ee::addiu(c, a1, zero, 1);
    ee::sllv(c, a1, a1, a0);
    ee::addu(c, v0, v0, a1);
  TU_LABEL(0x3431FC)
    ee::subu(c, v1, v0, s1);
    ee::srl(c, v1, v1, 4);
    ee::sw(c, v1, t0, 0x10);
    ee::sltu(c, v0, s0, v1);
  TU_B(0x34320C, R(c, v0) != 0, 0x34323C, )
    // 0x343214-0x34321C: nop
  TU_JAL(0x343220, 0x35E1C8, )
    ee::lui(c, t0, 0x7000);
    ee::lw(c, v1, t0, 0x10);
    ee::sltu(c, v0, s0, v1);
  TU_B(0x343234, R(c, v0) == 0, 0x3431D0, )
  TU_LABEL(0x34323C)
    ee::subu(c, v1, v1, s0);
    ee::sw(c, v1, t0, 0x10);
    ee::lui(c, a0, 0x1000);
    ee::ori(c, a0, a0, 0xD000);
    ee::sw(c, s2, a0, 0x80);
    ee::sw(c, s0, a0, 0x20);
    ee::addiu(c, v0, zero, 0x101);
    ee::ld(c, s0, sp, 0x00);
    ee::ld(c, s1, sp, 0x10);
    ee::ld(c, s2, sp, 0x20);
    ee::ld(c, ra, sp, 0x30);
    ee::addiu(c, sp, sp, 0x40);
  TU_JR_RA(0x34326C, ee::sw(c, v0, a0, 0))
TU_ROUTINE_END

TU_ROUTINE(0x343278)
  TU_ENTRY(0x343278)
    ee::lw(c, v1, a0, 0);
    // 0x34327C, 0x343280: nop
    ee::andi(c, v0, v1, 0x100);
    // 0x343288: nop
  TU_B(0x34328C, R(c, v0) != 0, 0x343278, )
  TU_JR_RA(0x343294, ee::addu(c, v0, v1, zero))
TU_ROUTINE_END

// ---- VU0 batch routines ------------------------------------------------------------------------

TU_ROUTINE(0x3435C0)
  TU_ENTRY(0x3435C0)
  U1_BATCH(0x3435C0, 0x3435E8, 0x3435F4, 0x343604, 0x343614, 0x3436A4, 0x000)
TU_ROUTINE_END

// The parameter quadword goes to VF6 (after the interlock), its low half to VI6.
TU_ROUTINE(0x3436B8)
  TU_ENTRY(0x3436B8)
    cop2_interlock(c);
    ee::qmtc2(c, a3, 6);
    ctc2_vi(c, a3, 6);
  U1_BATCH(0x3436C0, 0x3436E8, 0x3436F4, 0x343704, 0x343714, 0x3437A4, 0x250)
TU_ROUTINE_END

TU_ROUTINE(0x3437B8)
  TU_ENTRY(0x3437B8)
    cop2_interlock(c);
    ee::qmtc2(c, a3, 6);
    ctc2_vi(c, a3, 6);
  U1_BATCH(0x3437C0, 0x3437E8, 0x3437F4, 0x343804, 0x343814, 0x3438A4, 0x750)
TU_ROUTINE_END

TU_ROUTINE(0x3438B8)
  TU_ENTRY(0x3438B8)
  U1_BATCH(0x3438B8, 0x3438E0, 0x3438EC, 0x3438FC, 0x34390C, 0x343998, 0xC30)
TU_ROUTINE_END

// ---- small accessors and table clears -------------------------------------------------------------

TU_ROUTINE(0x343CA8)
  TU_ENTRY(0x343CA8)
    ee::lw(c, v0, a2, 0);
    ee::lw(c, v1, a2, 4);
    ee::sw(c, v0, a0, 0);
    ee::addu(c, v1, v1, a2);
    ee::sw(c, v1, a1, 0);
  TU_JR_RA(0x343CBC, ee::addiu(c, v0, a2, 0x10))
TU_ROUTINE_END

TU_ROUTINE(0x343F08)
  TU_ENTRY(0x343F08)
    ee::addiu(c, v0, zero, 0x18);
    ee::mult(c, a0, a0, v0);
    ee::lui(c, v0, 0x8C);
    ee::addiu(c, v0, v0, -0xC60);
  TU_JR_RA(0x343F18, ee::addu(c, v0, v0, a0))
TU_ROUTINE_END

TU_ROUTINE(0x343F20)
  TU_ENTRY(0x343F20)
    ee::sll(c, a0, a0, 3);
    ee::lui(c, v0, 0x8C);
    ee::addiu(c, v0, v0, -0xCB0);
  TU_JR_RA(0x343F2C, ee::addu(c, v0, v0, a0))
TU_ROUTINE_END

TU_ROUTINE(0x343F38)
  TU_ENTRY(0x343F38)
    ee::addiu(c, v0, zero, 0x18);
    ee::mult(c, a0, a0, v0);
    ee::lui(c, v0, 0x43);
    ee::addiu(c, v0, v0, 0x6688);
  TU_JR_RA(0x343F48, ee::addu(c, v0, v0, a0))
TU_ROUTINE_END

TU_ROUTINE(0x343F50)
  TU_ENTRY(0x343F50)
    ee::lui(c, v0, 0x8C);
    ee::addiu(c, v0, v0, -0xC60);
    ee::addiu(c, v1, zero, 26);
  TU_ENTRY(0x343F5C)
    ee::sh(c, zero, v0, 0);
    ee::sh(c, zero, v0, 2);
    ee::sh(c, zero, v0, 4);
    ee::addiu(c, v1, v1, -1);
  TU_B(0x343F6C, R(c, v1) != 0, 0x343F5C, ee::addiu(c, v0, v0, 0x18))
  TU_JR_RA(0x343F74, )
TU_ROUTINE_END

// The shared words from v1 = 0x8BF2C0 on; 0x344000 goes on storing from v1.
TU_ROUTINE(0x343F88)
  TU_ENTRY(0x343F88)
    ee::addiu(c, a0, zero, 6);
    ee::lui(c, a2, 0x8C);
    ee::addiu(c, a2, a2, -0xC60);
    ee::addiu(c, a3, zero, 26);
  TU_ENTRY(0x343F98)
    ee::sll(c, v0, a0, 1);
    ee::addu(c, v0, v0, a0);
    ee::sll(c, v0, v0, 3);
    ee::addu(c, v0, v0, a2);
    ee::sh(c, zero, v0, 0);
    ee::sh(c, zero, v0, 2);
    ee::addiu(c, a0, a0, 1);
    ee::slt(c, v1, a0, a3);
  TU_B(0x343FB8, R(c, v1) != 0, 0x343F98, ee::sh(c, zero, v0, 4))
    ee::lui(c, v1, 0x8C);
    ee::addiu(c, v1, v1, -0xD40);
    for (i32 off = 0x18; off <= 0x44; off += 4) ee::sw(c, zero, v1, off);
    ee::sw(c, zero, v1, 0x60);
    ee::sw(c, zero, v1, 0x8C);
TU_ROUTINE_END

#include "generated/units/00340000/u_00340000_vif0.inc"

TU_UNIT_END(00340000)
