// Unit 0x410000-0x413FFF: the byte-string copies and lengths.
// Routines not listed in ROUTINES answer as the dispatcher's miss.
#include "generated/units/entries/all.h"
#include "generated/units/entries/e_00410000.h"

#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"

using namespace ee_regs;

#define ROUTINES(X)

TU_UNIT_BEGIN(00410000, ROUTINES)

TU_UNIT_END(00410000)
