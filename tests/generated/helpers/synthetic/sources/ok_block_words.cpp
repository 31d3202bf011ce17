// A unit whose blocks hold no more instructions than their words: a branch
// slot used, a call with its return point, a host choice between two forms
// of one instruction and a form compiled out.
#include "tests/generated/helpers/synthetic/entries.h"
#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"

using namespace ee_regs;

#define WITH_SYNC 0
#define ROUTINES(X) X(0x104000, 0x104010) X(0x104010, 0x104028)

TU_UNIT_BEGIN(00104000, ROUTINES)

TU_ROUTINE(0x104000)
  TU_ENTRY(0x104000)
    ee::lw(c, v0, a0, 0);
    ee::addiu(c, v0, v0, 1);
  TU_JR_RA(0x104008, ee::sw(c, v0, a0, 0))
TU_ROUTINE_CLOSE

TU_ROUTINE(0x104010)
  TU_ENTRY(0x104010)
    if constexpr (WITH_SYNC != 0) ee::sync(c);
    if (c.gpr[a1].lo != 0) ee::addu(c, a0, a1, zero); else ee::addu(c, a0, a2, zero);
  TU_JAL(0x104014, 0x100000, ee::addiu(c, a1, zero, 4))
    ee::addu(c, v1, v0, zero);
  TU_JR_RA(0x104020, )
TU_ROUTINE_CLOSE

TU_UNIT_END(00104000)
