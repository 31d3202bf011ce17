// Unit 0x3D4000-0x3D7FFF: the field sources and the chaotic signal records,
// the rest of the routine begun at 0x3D3FF8 in unit 0x3D0000 among them. Each
// family's routines live in a file of their own (their lists in the .h, their
// code in the .inc); routines not listed answer as the dispatcher's miss.
#include "generated/units/common/all_entries.h"
#include "generated/units/003d4000/e_003d4000.h"

#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"
#include "generated/helpers/fpu.h"

using namespace ee_regs;

#include "generated/units/003d4000/u_003d4000_catch.h"
#include "generated/units/003d4000/u_003d4000_centre.h"
#include "generated/units/003d4000/u_003d4000_field.h"
#include "generated/units/003d4000/u_003d4000_grid.h"
#include "generated/units/003d4000/u_003d4000_heading.h"
#include "generated/units/003d4000/u_003d4000_hermite.h"
#include "generated/units/003d4000/u_003d4000_lanes.h"
#include "generated/units/003d4000/u_003d4000_levels.h"
#include "generated/units/003d4000/u_003d4000_machine.h"
#include "generated/units/003d4000/u_003d4000_objects.h"
#include "generated/units/003d4000/u_003d4000_particles.h"
#include "generated/units/003d4000/u_003d4000_pool.h"
#include "generated/units/003d4000/u_003d4000_turn.h"

// In address order.
#define ROUTINES(X) \
  ROUTINES_003D4000_FIELD(X) \
  ROUTINES_003D4000_GRID(X) \
  ROUTINES_003D4000_PARTICLES(X) \
  ROUTINES_003D4000_LEVELS(X) \
  ROUTINES_003D4000_OBJECTS(X) \
  ROUTINES_003D4000_HEADING(X) \
  ROUTINES_003D4000_LANES(X) \
  ROUTINES_003D4000_MACHINE(X) \
  ROUTINES_003D4000_POOL(X) \
  ROUTINES_003D4000_CENTRE(X) \
  ROUTINES_003D4000_CATCH(X) \
  ROUTINES_003D4000_HERMITE(X) \
  ROUTINES_003D4000_TURN(X)

TU_UNIT_BEGIN(003d4000, ROUTINES)

#include "generated/units/003d4000/u_003d4000_catch.inc"
#include "generated/units/003d4000/u_003d4000_centre.inc"
#include "generated/units/003d4000/u_003d4000_field.inc"
#include "generated/units/003d4000/u_003d4000_grid.inc"
#include "generated/units/003d4000/u_003d4000_heading.inc"
#include "generated/units/003d4000/u_003d4000_hermite.inc"
#include "generated/units/003d4000/u_003d4000_lanes.inc"
#include "generated/units/003d4000/u_003d4000_levels.inc"
#include "generated/units/003d4000/u_003d4000_machine.inc"
#include "generated/units/003d4000/u_003d4000_objects.inc"
#include "generated/units/003d4000/u_003d4000_particles.inc"
#include "generated/units/003d4000/u_003d4000_pool.inc"
#include "generated/units/003d4000/u_003d4000_turn.inc"

TU_UNIT_END(003d4000)
