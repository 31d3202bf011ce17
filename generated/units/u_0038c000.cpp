// Unit 0x38C000-0x38FFFF: the view control block, its blend machine and fade
// step, the start-up variants and state-machine steps, the placement
// records, the reference positions and the tracking records. Each family's
// routines live in a file of their own (their lists in the .h, their code in
// the .inc); routines not listed answer as the dispatcher's miss.
#include "generated/units/entries/all.h"
#include "generated/units/entries/e_0038c000.h"

#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"
#include "generated/units/game_records.h"

using namespace ee_regs;
namespace gr = game_records;

#include "generated/units/u_0038c000_control.h"

// In address order.
#define ROUTINES(X) ROUTINES_0038C000_CONTROL(X)

TU_UNIT_BEGIN(0038c000, ROUTINES)

#include "generated/units/u_0038c000_control.inc"

TU_UNIT_END(0038c000)
