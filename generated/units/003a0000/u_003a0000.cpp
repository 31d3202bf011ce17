// Unit 0x3A0000-0x3A3FFF: the frame-queue slots of the movie player, the
// direction angles and blended 4.12 matrices, the event log and the first
// half of the particle-effect tasks. Each family's routines live in a file
// of their own (their lists in the .h, their code in the .inc); routines not
// listed answer as the dispatcher's miss.
#include "generated/units/common/all_entries.h"
#include "generated/units/003a0000/e_003a0000.h"

#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_cop.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"
#include "generated/helpers/fpu.h"

using namespace ee_regs;

#include "generated/units/003a0000/u_003a0000_slots.h"
#include "generated/units/003a0000/u_003a0000_angles.h"
#include "generated/units/003a0000/u_003a0000_keys.h"
#include "generated/units/003a0000/u_003a0000_emitters.h"
#include "generated/units/003a0000/u_003a0000_waves.h"
#include "generated/units/003a0000/u_003a0000_chain.h"
#include "generated/units/003a0000/u_003a0000_spawners.h"
#include "generated/units/003a0000/u_003a0000_sources.h"
#include "generated/units/003a0000/u_003a0000_events.h"
#include "generated/units/003a0000/u_003a0000_velocity.h"
#include "generated/units/003a0000/u_003a0000_drift.h"
#include "generated/units/003a0000/u_003a0000_emitter.h"
#include "generated/units/003a0000/u_003a0000_spark.h"

// In address order.
#define ROUTINES(X) ROUTINES_003A0000_SLOTS(X) ROUTINES_003A0000_ANGLES(X) ROUTINES_003A0000_KEYS(X) ROUTINES_003A0000_EMITTERS(X) \
  ROUTINES_003A0000_WAVES(X) ROUTINES_003A0000_CHAIN(X) \
  ROUTINES_003A0000_SPAWNERS(X) ROUTINES_003A0000_SOURCES(X) ROUTINES_003A0000_EVENTS(X) \
  ROUTINES_003A0000_VELOCITY(X) ROUTINES_003A0000_DRIFT(X) \
  ROUTINES_003A0000_EMITTER(X) ROUTINES_003A0000_SPARK(X)

TU_UNIT_BEGIN(003a0000, ROUTINES)

#include "generated/units/003a0000/u_003a0000_slots.inc"
#include "generated/units/003a0000/u_003a0000_angles.inc"
#include "generated/units/003a0000/u_003a0000_keys.inc"
#include "generated/units/003a0000/u_003a0000_emitters.inc"
#include "generated/units/003a0000/u_003a0000_waves.inc"
#include "generated/units/003a0000/u_003a0000_chain.inc"
#include "generated/units/003a0000/u_003a0000_spawners.inc"
#include "generated/units/003a0000/u_003a0000_sources.inc"
#include "generated/units/003a0000/u_003a0000_events.inc"
#include "generated/units/003a0000/u_003a0000_velocity.inc"
#include "generated/units/003a0000/u_003a0000_drift.inc"
#include "generated/units/003a0000/u_003a0000_emitter.inc"
#include "generated/units/003a0000/u_003a0000_spark.inc"

TU_UNIT_END(003a0000)
