// Unit 0x408000-0x40BFFF: the signed 64-bit division.
// Routines not listed in ROUTINES answer as the dispatcher's miss.
#include "generated/units/entries/all.h"
#include "generated/units/entries/e_00408000.h"

#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"

using namespace ee_regs;

#define ROUTINES(X)

TU_UNIT_BEGIN(00408000, ROUTINES)

TU_UNIT_END(00408000)
