// Unit 0x3A4000-0x3A7FFF: the tail of the falling spark begun in unit
// 0x3A0000, the rest of the effect tasks and their per-side creators, the
// screen fade and centre sprite, the texture animation slots and the ambient
// animator. Each family's routines live in a file of their own (their lists
// in the .h, their code in the .inc); routines not listed answer as the
// dispatcher's miss.
#include "generated/units/common/all_entries.h"
#include "generated/units/003a4000/e_003a4000.h"

#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"
#include "generated/helpers/fpu.h"

using namespace ee_regs;

#include "generated/units/003a4000/u_003a4000_ambient.h"
#include "generated/units/003a4000/u_003a4000_attached.h"
#include "generated/units/003a4000/u_003a4000_fade.h"
#include "generated/units/003a4000/u_003a4000_followers.h"
#include "generated/units/003a4000/u_003a4000_launched.h"
#include "generated/units/003a4000/u_003a4000_sequences.h"
#include "generated/units/003a4000/u_003a4000_sides.h"
#include "generated/units/003a4000/u_003a4000_slots.h"
#include "generated/units/003a4000/u_003a4000_spark.h"
#include "generated/units/003a4000/u_003a4000_triggers.h"

// In address order.
#define ROUTINES(X) ROUTINES_003A4000_SPARK(X) ROUTINES_003A4000_SIDES(X) ROUTINES_003A4000_LAUNCHED(X) ROUTINES_003A4000_ATTACHED(X) \
  ROUTINES_003A4000_FOLLOWERS(X) ROUTINES_003A4000_TRIGGERS(X) \
  ROUTINES_003A4000_FADE(X) ROUTINES_003A4000_SLOTS(X) ROUTINES_003A4000_AMBIENT(X) \
  ROUTINES_003A4000_SEQUENCES(X)

TU_UNIT_BEGIN(003a4000, ROUTINES)

#include "generated/units/003a4000/u_003a4000_spark.inc"
#include "generated/units/003a4000/u_003a4000_sides.inc"
#include "generated/units/003a4000/u_003a4000_launched.inc"
#include "generated/units/003a4000/u_003a4000_attached.inc"
#include "generated/units/003a4000/u_003a4000_followers.inc"
#include "generated/units/003a4000/u_003a4000_triggers.inc"
#include "generated/units/003a4000/u_003a4000_fade.inc"
#include "generated/units/003a4000/u_003a4000_slots.inc"
#include "generated/units/003a4000/u_003a4000_ambient.inc"
#include "generated/units/003a4000/u_003a4000_sequences.inc"

TU_UNIT_END(003a4000)
