// Unit 0x344000-0x347FFF: the game's task pool, the two-bank record, state
// set-up routines, sprite and packet builders, two switches and the joint
// pass. Routines not listed in ROUTINES answer as the dispatcher's miss.
#include "generated/units/common/all_entries.h"
#include "generated/units/00344000/e_00344000.h"

#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_ops.h"
#include "generated/units/00344000/u_00344000_pool.h"

namespace {

enum : u32 {
  zero = 0, at, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7,
  s0, s1, s2, s3, s4, s5, s6, s7, t8, t9, k0, k1, gp, sp, fp, ra,
};

inline u64 R(const EeContext& c, u32 r) { return c.gpr[r].lo; }

// The bank (a0 & 1) times the bank size, in a0, LO and HI.
inline void bank_offset(EeContext& c, u32 size_reg) {
  ee::andi(c, a0, a0, 1);
  ee::addiu(c, size_reg, zero, 0xC08);
  ee::mult(c, a0, a0, size_reg);
}

}  // namespace

#define ROUTINES(X)                                                   \
  X(0x344000, 0x344030) /* tail of 0x343F88: ten zero stores */       \
  X(0x3453F0, 0x345400) /* v0 = 0x100000 */                           \
  X(0x345400, 0x345410) /* v0 = 0x68A28 */                            \
  X(0x345678, 0x3456B0) /* 0x3B8820, on to 0x35D028 when set */      \
  ROUTINES_00344000_POOL_CREATE(X) /* effect defaults, task creation */ \
  X(0x345FB8, 0x345FC8) /* v0 = 0x2C000 */                            \
  X(0x346210, 0x346230) /* clears the two-bank record */              \
  X(0x3462F0, 0x346310) /* bank address */                            \
  X(0x346310, 0x346330) /* bank segment count */                      \
  X(0x346330, 0x346378) /* bank halfword := 1 */                      \
  X(0x346378, 0x346398) /* bank halfword */                           \
  X(0x346398, 0x3463A8) /* task hold := 1 */                          \
  X(0x3463A8, 0x3463B8) /* task hold := 0 */                          \
  ROUTINES_00344000_POOL_BUILD(X) /* rebuilds the pool */             \
  ROUTINES_00344000_POOL_TAKE(X) /* takes a free record */            \
  X(0x3465C8, 0x3465E0) /* ends a task */                             \
  X(0x3465E0, 0x3465F0) /* pool flags |= 3 */                         \
  X(0x3465F0, 0x346600) /* pool flags |= 2 */                         \
  X(0x346600, 0x346608) /* back into the pool rebuild */              \
  X(0x347730, 0x347760) /* task-kind descriptor */

TU_UNIT_BEGIN(00344000, ROUTINES)

// v1 = 0x8BF2C0, the shared words, as 0x343F88 left it.
TU_ROUTINE(0x344000)
  TU_ENTRY(0x344000)
    for (i32 off = 0x1C; off <= 0x3C; off += 4) ee::sw(c, zero, v1, off);
  TU_JR_RA(0x344024, ee::sw(c, zero, v1, 0x40))
TU_ROUTINE_END

// ---- constants -------------------------------------------------------------------

TU_ROUTINE(0x3453F0)
  TU_ENTRY(0x3453F0)
    ee::lui(c, v0, 0x10);
  TU_JR_RA(0x3453F4, )
TU_ROUTINE_END

TU_ROUTINE(0x345400)
  TU_ENTRY(0x345400)
    ee::lui(c, v0, 0x6);
  TU_JR_RA(0x345404, ee::ori(c, v0, v0, 0x8A28))
TU_ROUTINE_END

// ---- sequence start ------------------------------------------------------------------

// Frame 0x10 with ra at sp + 0. A non-zero answer goes on at 0x35D028 with
// a1 = 0x24E00 and the caller's ra.
TU_ROUTINE(0x345678)
  TU_ENTRY(0x345678)
    ee::addiu(c, sp, sp, -0x10);
    ee::sd(c, ra, sp, 0);
  TU_JAL(0x345680, 0x3B8820, )
  TU_B(0x345688, R(c, v0) == 0, 0x3456A0, ee::ld(c, ra, sp, 0))
    ee::lui(c, a1, 0x2);
    ee::ori(c, a1, a1, 0x4E00);
  TU_JX(0x345698, 0x35D028, ee::addiu(c, sp, sp, 0x10))
  TU_LABEL(0x3456A0)
  TU_JR_RA(0x3456A0, ee::addiu(c, sp, sp, 0x10))
TU_ROUTINE_END

// The size of the node area: 512 nodes of 0x160 bytes.
TU_ROUTINE(0x345FB8)
  TU_ENTRY(0x345FB8)
    ee::lui(c, v0, 0x2);
  TU_JR_RA(0x345FBC, ee::ori(c, v0, v0, 0xC000))
TU_ROUTINE_END

// ---- the two-bank record at 0x8C2F90, banks of 0xC08 bytes -------------------------

TU_ROUTINE(0x346210)
  TU_ENTRY(0x346210)
    ee::lui(c, v0, 0x8C);
    ee::ori(c, v0, v0, 0x2F90);
    ee::sw(c, zero, v0, 0);
    ee::sw(c, zero, v0, 0xC04);
    ee::sw(c, zero, v0, 0xC08);
  TU_JR_RA(0x346224, ee::sh(c, zero, v0, 0x180C))
TU_ROUTINE_END

// The bank's segment array.
TU_ROUTINE(0x3462F0)
  TU_ENTRY(0x3462F0)
    bank_offset(c, v0);
    ee::lui(c, v0, 0x8C);
    ee::ori(c, v0, v0, 0x2F94);
  TU_JR_RA(0x346304, ee::addu(c, v0, a0, v0))
TU_ROUTINE_END

// The bank's segment count; a0 is left at the word read.
TU_ROUTINE(0x346310)
  TU_ENTRY(0x346310)
    bank_offset(c, v1);
    ee::lui(c, v0, 0x8C);
    ee::ori(c, v0, v0, 0x2F90);
    ee::addu(c, a0, a0, v0);
  TU_JR_RA(0x346328, ee::lw(c, v0, a0, 0))
TU_ROUTINE_END

TU_ROUTINE(0x346330)
  TU_ENTRY(0x346330)
    bank_offset(c, v1);
    ee::lui(c, v0, 0x8C);
    ee::ori(c, v0, v0, 0x3B94);
    ee::addu(c, a0, a0, v0);
    ee::addiu(c, v1, zero, 1);
  TU_JR_RA(0x34634C, ee::sh(c, v1, a0, 0))
TU_ROUTINE_END

TU_ROUTINE(0x346378)
  TU_ENTRY(0x346378)
    bank_offset(c, v1);
    ee::lui(c, v0, 0x8C);
    ee::ori(c, v0, v0, 0x3B94);
    ee::addu(c, a0, a0, v0);
  TU_JR_RA(0x346390, ee::lhu(c, v0, a0, 0))
TU_ROUTINE_END

// ---- the task pool's gp halfwords ------------------------------------------------

// While the halfword at gp - 0x641E is set, no task is handed out.
TU_ROUTINE(0x346398)
  TU_ENTRY(0x346398)
    ee::addiu(c, v0, zero, 1);
  TU_JR_RA(0x34639C, ee::sh(c, v0, gp, -0x641E))
TU_ROUTINE_END

TU_ROUTINE(0x3463A8)
  TU_ENTRY(0x3463A8)
    ee::addu(c, v0, zero, zero);
  TU_JR_RA(0x3463AC, ee::sh(c, zero, gp, -0x641E))
TU_ROUTINE_END

// Bit 16 of the flag word: the pool removes the task. Task routines jump
// here last, so it returns to the task's caller.
TU_ROUTINE(0x3465C8)
  TU_ENTRY(0x3465C8)
    ee::lw(c, v0, a0, 0x14);
    ee::lui(c, v1, 0x1);
    ee::or_(c, v0, v0, v1);
  TU_JR_RA(0x3465D4, ee::sw(c, v0, a0, 0x14))
TU_ROUTINE_END

TU_ROUTINE(0x3465E0)
  TU_ENTRY(0x3465E0)
    ee::lhu(c, v0, gp, -0x6420);
    ee::ori(c, v0, v0, 3);
  TU_JR_RA(0x3465E8, ee::sh(c, v0, gp, -0x6420))
TU_ROUTINE_END

TU_ROUTINE(0x3465F0)
  TU_ENTRY(0x3465F0)
    ee::lhu(c, v0, gp, -0x6420);
    ee::ori(c, v0, v0, 2);
  TU_JR_RA(0x3465F8, ee::sh(c, v0, gp, -0x6420))
TU_ROUTINE_END

// A backward jump: the budget is checked, with 0x346430 as the resume point.
TU_ROUTINE(0x346600)
  TU_ENTRY(0x346600)
  TU_JX(0x346600, 0x346430, )
TU_ROUTINE_END

// ---- task kinds --------------------------------------------------------------------

// v0 = 0x5193B8 + 8 * (s16)a0 for the kinds whose (a0 & 0xFFFC) < 0x24, else 0.
TU_ROUTINE(0x347730)
  TU_ENTRY(0x347730)
    ee::andi(c, v0, a0, 0xFFFC);
    ee::sltiu(c, v0, v0, 0x24);
  TU_B(0x347738, R(c, v0) == 0, 0x347758, ee::addu(c, v0, zero, zero))
    ee::sll(c, a0, a0, 16);
    ee::sra(c, a0, a0, 16);
    ee::sll(c, a0, a0, 3);
    ee::lui(c, v0, 0x52);
    ee::addiu(c, v0, v0, -0x6C48);
    ee::addu(c, v0, a0, v0);
  TU_LABEL(0x347758)
  TU_JR_RA(0x347758, )
TU_ROUTINE_END

#include "generated/units/00344000/u_00344000_pool.inc"

TU_UNIT_END(00344000)
