// Unit 0x40C000-0x40FFFF: 64-bit multiply, divide and remainder, the soft
// double and single routines, the library state, random numbers and the memory and
// byte-string routines. Each family's routines live in a file of their own
// (their list in the .h, their code in the .inc); routines not listed answer
// as the dispatcher's miss.
#include "generated/units/common/all_entries.h"
#include "generated/units/0040c000/e_0040c000.h"

#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"
#include "generated/helpers/mmi.h"

using namespace ee_regs;

#include "generated/units/0040c000/u_0040c000_int64.h"
#include "generated/units/0040c000/u_0040c000_exit.h"
#include "generated/units/0040c000/u_0040c000_double.h"
#include "generated/units/0040c000/u_0040c000_single.h"
#include "generated/units/0040c000/u_0040c000_lib.h"

// In address order.
#define ROUTINES(X) ROUTINES_0040C000_INT64_DIV_TAIL(X) ROUTINES_0040C000_EXIT(X) ROUTINES_0040C000_INT64(X) ROUTINES_0040C000_DOUBLE(X) ROUTINES_0040C000_SINGLE(X) ROUTINES_0040C000_LIB(X)

TU_UNIT_BEGIN(0040c000, ROUTINES)

#include "generated/units/0040c000/u_0040c000_int64.inc"
#include "generated/units/0040c000/u_0040c000_exit.inc"
#include "generated/units/0040c000/u_0040c000_double.inc"
#include "generated/units/0040c000/u_0040c000_single.inc"
#include "generated/units/0040c000/u_0040c000_lib.inc"

TU_UNIT_END(0040c000)
