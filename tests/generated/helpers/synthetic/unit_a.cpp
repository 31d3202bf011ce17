// Synthetic unit A: one routine per control form the kit offers.
#include "tests/generated/helpers/synthetic/entries.h"

#define R(n) c.gpr[n].lo

#define ROUTINES(X)          \
  X(0x100000, 0x100040) /* caller: two JALs, saves ra in r17 */ \
  X(0x100040, 0x100060) /* leaf with a backward loop */         \
  X(0x100060, 0x1000A0) /* cross-unit call, JR to own entry */  \
  X(0x1000A0, 0x1000C0) /* JALR into the stub unit */           \
  X(0x1000C0, 0x1000E0) /* chain of cross-unit hops */          \
  X(0x1000E0, 0x100100) /* divide guard and BREAK */            \
  X(0x100100, 0x100120) /* keeps a value in a host local */     \
  X(0x100120, 0x100140) /* call into a unit not built */        \
  X(0x100140, 0x100160) /* JR to a non-entry */                 \
  X(0x100160, 0x100190) /* loop of calls into B */              \
  X(0x103FF0, 0x104000) /* JAL in the next-to-last word */

TU_UNIT_BEGIN(00100000, ROUTINES)

TU_ROUTINE(0x100000)
  TU_ENTRY(0x100000)
    R(17) = R(31);
    R(4) = R(4) + 1;
  TU_JAL(0x100008, 0x100040, R(5) = 7)
    R(2) = R(2) + R(4);
  TU_JAL(0x100014, 0x108000, R(4) = R(2))
    R(16) = R(2);
    R(31) = R(17);
  TU_JR_RA(0x100024, R(2) = R(2) + 1)
TU_ROUTINE_END

TU_ROUTINE(0x100040)
  TU_ENTRY(0x100040)
    R(2) = 0;
  TU_ENTRY(0x100044)
    R(2) = R(2) + R(5);
  TU_B(0x100048, R(5) != 1, 0x100044, R(5) = R(5) - 1)
  TU_JR_RA(0x100050, )
TU_ROUTINE_END

TU_ROUTINE(0x100060)
  TU_ENTRY(0x100060)
    R(17) = R(31);
  TU_JAL(0x100064, 0x104010, R(4) = 21)
    R(3) = R(2);
    R(9) = 0x100090;
  TU_JR(0x100074, 9, )
    R(3) = 0xDEAD;  // skipped by the jump
  TU_ENTRY(0x100090)
    R(3) = R(3) + 1;
    R(31) = R(17);
  TU_JR_RA(0x100098, )
TU_ROUTINE_END

TU_ROUTINE(0x1000A0)
  TU_ENTRY(0x1000A0)
    R(17) = R(31);
    R(9) = 0x108010;
  TU_JALR(0x1000A8, 31, 9, R(4) = 5)
    R(3) = R(2);
    R(31) = R(17);
  TU_JR_RA(0x1000B8, )
TU_ROUTINE_END

TU_ROUTINE(0x1000C0)
  TU_ENTRY(0x1000C0)
    R(8) = R(8) - 1;
  TU_B(0x1000C4, R(8) == 0, 0x1000D4, )
  TU_JX(0x1000CC, 0x104020, )
  TU_LABEL(0x1000D4)
  TU_JR_RA(0x1000D4, )
TU_ROUTINE_END

TU_ROUTINE(0x1000E0)
  TU_ENTRY(0x1000E0)
  TU_DIV_GUARD(0x1000E0, R(5) != 0, R(6) = 1)
    R(2) = R(6) + 10;
    TU_BREAK(0x1000F0)
    R(2) = R(2) + 1;
  TU_JR_RA(0x1000F8, )
TU_ROUTINE_END

// Wrong on purpose: the entry parameter is host state that a call may not
// preserve (the caller can be unwound and resumed at the return point).
TU_ROUTINE(0x100100)
  TU_ENTRY(0x100100)
    R(17) = R(31);
    entry = static_cast<u32>(R(4));
  TU_JAL(0x100108, 0x100040, )
    R(2) = entry;
    R(31) = R(17);
  TU_JR_RA(0x100118, )
TU_ROUTINE_END

TU_ROUTINE(0x100120)
  TU_ENTRY(0x100120)
    R(17) = R(31);
  TU_JAL(0x100124, 0x10C010, )
    R(31) = R(17);
  TU_JR_RA(0x100130, )
TU_ROUTINE_END

TU_ROUTINE(0x100140)
  TU_ENTRY(0x100140)
    R(9) = 0x100148;
  TU_JR(0x100140, 9, )
TU_ROUTINE_END

TU_ROUTINE(0x100160)
  TU_ENTRY(0x100160)
    R(17) = R(31);
  TU_ENTRY(0x100164)
  TU_JAL(0x100164, 0x104010, R(4) = R(8))
    R(8) = R(8) - 1;
  TU_B(0x100170, R(8) != 0, 0x100164, )
    R(31) = R(17);
  TU_JR_RA(0x10017C, )
TU_ROUTINE_END

TU_ROUTINE(0x103FF0)
  TU_ENTRY(0x103FF0)
    R(17) = R(31);
    R(4) = 4;
  TU_JAL_END(0x103FF8, 0x104010, R(4) = R(4) + 5)
TU_ROUTINE_END

TU_UNIT_END(00100000)
