// Unit 0x404000-0x407FFF: the DMA chain and VIF packet builders.
// Routines not listed in ROUTINES answer as the dispatcher's miss.
#include "generated/units/entries/all.h"
#include "generated/units/entries/e_00404000.h"

#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"

using namespace ee_regs;

#define ROUTINES(X)

TU_UNIT_BEGIN(00404000, ROUTINES)

TU_UNIT_END(00404000)
