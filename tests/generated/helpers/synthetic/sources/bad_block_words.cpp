// A block of four words with five instructions in it.
#include "tests/generated/helpers/synthetic/entries.h"
#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"

using namespace ee_regs;

#define ROUTINES(X) X(0x104000, 0x104010)

TU_UNIT_BEGIN(00104000, ROUTINES)

TU_ROUTINE(0x104000)
  TU_ENTRY(0x104000)
    ee::lw(c, v0, a0, 0);
    ee::addiu(c, v0, v0, 1);
    ee::addiu(c, v1, v0, 1);
  TU_JR_RA(0x104008, ee::sw(c, v0, a0, 0))
TU_ROUTINE_CLOSE

TU_UNIT_END(00104000)
