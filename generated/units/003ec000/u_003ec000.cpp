// Unit 0x3EC000-0x3EFFFF: the end of the bowling camera routine, the ball and
// pin physics of the bowling mode with the room, the frame's update and the
// draw matrices, and the mode's play control. Each family's routines live in a file
// of their own (their lists in the .h, their code in the .inc); routines not
// listed answer as the dispatcher's miss.
#include "generated/units/common/all_entries.h"
#include "generated/units/003ec000/e_003ec000.h"

#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_cop.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"
#include "generated/helpers/fpu.h"
#include "generated/helpers/vu0_fast.h"

using namespace ee_regs;

#include "generated/units/003ec000/u_003ec000_physics.h"
#include "generated/units/003ec000/u_003ec000_room.h"
#include "generated/units/003ec000/u_003ec000_frame.h"
#include "generated/units/003ec000/u_003ec000_control.h"

// In address order.
#define ROUTINES(X) ROUTINES_003EC000_PHYSICS(X) ROUTINES_003EC000_ROOM(X) ROUTINES_003EC000_FRAME(X) \
  ROUTINES_003EC000_CONTROL(X)

TU_UNIT_BEGIN(003ec000, ROUTINES)

#include "generated/units/003ec000/u_003ec000_physics.inc"
#include "generated/units/003ec000/u_003ec000_room.inc"
#include "generated/units/003ec000/u_003ec000_frame.inc"
#include "generated/units/003ec000/u_003ec000_control.inc"

TU_UNIT_END(003ec000)
