// Synthetic unit B: the code A's last JAL returns into, a callee, and the
// other half of the hop chain.
#include "tests/generated/helpers/synthetic/entries.h"
#include "runtime/clock.h"

#define R(n) c.gpr[n].lo

#define ROUTINES(X) \
  X(0x104000, 0x104010) X(0x104010, 0x104020) X(0x104020, 0x104040) X(0x104040, 0x104060) X(0x104060, 0x104080)

TU_UNIT_BEGIN(00104000, ROUTINES)

TU_ROUTINE(0x104000)
  TU_ENTRY(0x104000)
    R(2) = R(2) + 100;
    R(31) = R(17);
  TU_JR_RA(0x104008, )
TU_ROUTINE_END

TU_ROUTINE(0x104010)
  TU_ENTRY(0x104010)
  TU_JR_RA(0x104010, R(2) = R(4) * 2)
TU_ROUTINE_END

TU_ROUTINE(0x104020)
  TU_ENTRY(0x104020)
    R(10) = R(10) ^ 1;
  TU_B(0x104024, R(10) != 0, 0x104034, )
  TU_JX(0x10402C, 0x1000C0, )
  TU_LABEL(0x104034)
    R(9) = 0x1000C0;
  TU_JR(0x104038, 9, )
TU_ROUTINE_END

// Reads the clock inside a block and in its delay slot.
TU_ROUTINE(0x104040)
  TU_ENTRY(0x104040)
    R(11) = ps2::cycle_now();
  TU_JR_RA(0x104048, R(12) = ps2::cycle_now())
TU_ROUTINE_END

// A counting loop whose head carries a fast-forward hook.
TU_ROUTINE(0x104060)
  TU_ENTRY(0x104060)
    R(2) = 0;
  TU_HOOKED_HEAD(0x104064, synthetic_hook)
    R(2) = R(2) + 1;
  TU_B(0x104068, R(2) != R(4), 0x104064, )
  TU_JR_RA(0x104070, )
TU_ROUTINE_END

TU_UNIT_END(00104000)
