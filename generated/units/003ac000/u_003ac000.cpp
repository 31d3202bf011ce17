// Unit 0x3AC000-0x3AFFFF: the tail of 0x3ABF70, the step, blend, spark and
// particle tasks, the flag sets and small shared routines, the routines on the player records, the view matrix and
// the player flags, the player state table and its driver, the handle
// release scans and the table accessors, the model registration, the
// model instance with its nodes and joints. Each family's routines live in a
// file of their own (their lists in the .h, their code in the .inc);
// routines not listed answer as the dispatcher's miss.
#include "generated/units/common/all_entries.h"
#include "generated/units/003ac000/e_003ac000.h"

#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"
#include "generated/helpers/fpu.h"

using namespace ee_regs;

#include "generated/units/003ac000/u_003ac000_blend.h"
#include "generated/units/003ac000/u_003ac000_handles.h"
#include "generated/units/003ac000/u_003ac000_instance.h"
#include "generated/units/003ac000/u_003ac000_joints.h"
#include "generated/units/003ac000/u_003ac000_model.h"
#include "generated/units/003ac000/u_003ac000_particles.h"
#include "generated/units/003ac000/u_003ac000_players.h"
#include "generated/units/003ac000/u_003ac000_scroll.h"
#include "generated/units/003ac000/u_003ac000_sets.h"
#include "generated/units/003ac000/u_003ac000_state.h"
#include "generated/units/003ac000/u_003ac000_tasks.h"
#include "generated/units/003ac000/u_003ac000_view.h"

// In address order.
#define ROUTINES(X) \
  ROUTINES_003AC000_SETS_TAIL(X) \
  ROUTINES_003AC000_SCROLL(X) \
  ROUTINES_003AC000_TASKS(X) \
  ROUTINES_003AC000_BLEND(X) \
  ROUTINES_003AC000_PARTICLES(X) \
  ROUTINES_003AC000_SETS_FLAGS(X) \
  ROUTINES_003AC000_PLAYERS_MODE(X) \
  ROUTINES_003AC000_SETS_TABLE(X) \
  ROUTINES_003AC000_PLAYERS_SLOTS(X) \
  ROUTINES_003AC000_SETS_BYTES(X) \
  ROUTINES_003AC000_PLAYERS_FLAGS(X) \
  ROUTINES_003AC000_SETS_SWITCH(X) \
  ROUTINES_003AC000_VIEW(X) \
  ROUTINES_003AC000_STATE(X) \
  ROUTINES_003AC000_HANDLES_SCANS(X) \
  ROUTINES_003AC000_MODEL_REGISTER(X) \
  ROUTINES_003AC000_INSTANCE_SETUP(X) \
  ROUTINES_003AC000_JOINTS(X) \
  ROUTINES_003AC000_MODEL_CHAIN(X) \
  ROUTINES_003AC000_INSTANCE_NODES(X) \
  ROUTINES_003AC000_HANDLES_GROUPS(X)

TU_UNIT_BEGIN(003ac000, ROUTINES)

#include "generated/units/003ac000/u_003ac000_blend.inc"
#include "generated/units/003ac000/u_003ac000_handles.inc"
#include "generated/units/003ac000/u_003ac000_instance.inc"
#include "generated/units/003ac000/u_003ac000_joints.inc"
#include "generated/units/003ac000/u_003ac000_model.inc"
#include "generated/units/003ac000/u_003ac000_particles.inc"
#include "generated/units/003ac000/u_003ac000_players.inc"
#include "generated/units/003ac000/u_003ac000_scroll.inc"
#include "generated/units/003ac000/u_003ac000_sets.inc"
#include "generated/units/003ac000/u_003ac000_state.inc"
#include "generated/units/003ac000/u_003ac000_tasks.inc"
#include "generated/units/003ac000/u_003ac000_view.inc"

TU_UNIT_END(003ac000)
