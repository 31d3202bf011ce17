// Unit 0x370000-0x373FFF: the end of the pair update, the geometry and
// values of the record pair (clamps, separation, directions, value exchange,
// contact test), their events and ordered calls, and the difference state.
// Each family's routines live in a file of their own (their lists in the .h,
// their code in the .inc); routines not listed answer as the dispatcher's miss.
#include "generated/units/common/all_entries.h"
#include "generated/units/00370000/e_00370000.h"

#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/fpu.h"
#include "generated/helpers/ee_regs.h"

using namespace ee_regs;

#include "generated/units/00370000/u_00370000_pair.h"
#include "generated/units/00370000/u_00370000_clamps.h"
#include "generated/units/00370000/u_00370000_difference.h"
#include "generated/units/00370000/u_00370000_direction.h"
#include "generated/units/00370000/u_00370000_separation.h"
#include "generated/units/00370000/u_00370000_positions.h"
#include "generated/units/00370000/u_00370000_contact.h"
#include "generated/units/00370000/u_00370000_exchange.h"
#include "generated/units/00370000/u_00370000_events.h"
#include "generated/units/00370000/u_00370000_ordered.h"
#include "generated/units/00370000/u_00370000_init.h"
#include "generated/units/00370000/u_00370000_evaluation.h"
#include "generated/units/00370000/u_00370000_blocks.h"

// In address order.
#define ROUTINES(X)                                                                  \
  ROUTINES_00370000_PAIR(X) ROUTINES_00370000_CLAMPS(X) ROUTINES_00370000_SECTORS(X) ROUTINES_00370000_FLAGS(X) \
  ROUTINES_00370000_HEADINGS(X) ROUTINES_00370000_SEPARATION(X) ROUTINES_00370000_POSITIONS(X) ROUTINES_00370000_CONTACT(X) ROUTINES_00370000_EXCHANGE(X) ROUTINES_00370000_ORDERED(X) ROUTINES_00370000_EVENTS(X) ROUTINES_00370000_SHIFT(X) ROUTINES_00370000_INIT(X) ROUTINES_00370000_DIFFERENCE(X) \
  ROUTINES_00370000_EVALUATION(X) ROUTINES_00370000_BLOCKS(X) ROUTINES_00370000_COUNTERS(X) ROUTINES_00370000_EVALUATION_B(X)

TU_UNIT_BEGIN(00370000, ROUTINES)

#include "generated/units/00370000/u_00370000_pair.inc"
#include "generated/units/00370000/u_00370000_clamps.inc"
#include "generated/units/00370000/u_00370000_direction.inc"
#include "generated/units/00370000/u_00370000_flags.inc"
#include "generated/units/00370000/u_00370000_separation.inc"
#include "generated/units/00370000/u_00370000_positions.inc"
#include "generated/units/00370000/u_00370000_contact.inc"
#include "generated/units/00370000/u_00370000_exchange.inc"
#include "generated/units/00370000/u_00370000_events.inc"
#include "generated/units/00370000/u_00370000_ordered.inc"
#include "generated/units/00370000/u_00370000_init.inc"
#include "generated/units/00370000/u_00370000_difference.inc"
#include "generated/units/00370000/u_00370000_evaluation.inc"
#include "generated/units/00370000/u_00370000_blocks.inc"
#include "generated/units/00370000/u_00370000_counters.inc"

TU_UNIT_END(00370000)
