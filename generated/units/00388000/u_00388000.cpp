// Unit 0x388000-0x38BFFF: the end of the selection over list C begun in
// unit 0x384000, then the decision routines, the classifier and the choice
// routine, the two choosers, the decision dispatcher, the action twins, the
// timer reset and script runner, the pending-descriptor handler, the list
// count, the command chooser, and the deciders and small routines reached
// through code pointers, the keyed lookup, the selector constants, the
// sequence pick and the head of the two-flag test. Each family's routines
// live in a file of their own (their lists in the .h, their code in the
// .inc).
#include "generated/units/common/all_entries.h"
#include "generated/units/00388000/e_00388000.h"

#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"
#include "generated/units/common/game_records.h"
#include "generated/units/common/random_draw.h"
#include "generated/units/common/selection.h"

using namespace ee_regs;

#include "generated/units/00388000/u_00388000_select.h"
#include "generated/units/00388000/u_00388000_decide.h"
#include "generated/units/00388000/u_00388000_choose.h"
#include "generated/units/00388000/u_00388000_dispatch.h"
#include "generated/units/00388000/u_00388000_twins.h"
#include "generated/units/00388000/u_00388000_actions.h"
#include "generated/units/00388000/u_00388000_leaves.h"
#include "generated/units/00388000/u_00388000_deciders.h"

// In address order.
#define ROUTINES(X)               \
  ROUTINES_00388000_SELECT(X)     \
  ROUTINES_00388000_DECIDE(X)     \
  ROUTINES_00388000_CHOOSE(X)     \
  ROUTINES_00388000_DISPATCH(X)   \
  TWINS_00388000_FIRST(X)         \
  ROUTINES_00388000_ACTIONS(X)    \
  TWINS_00388000_THIRD(X)         \
  ROUTINES_00388000_ACTIONS_LATE(X) \
  DECIDERS_00388000_CODES(X)      \
  LEAVES_00388000_MINUS_ONE_1(X)  \
  DECIDERS_00388000_39D(X)        \
  LEAVES_00388000_MINUS_ONE_2(X)  \
  DECIDERS_00388000_1407(X)       \
  LEAVES_00388000_MINUS_ONE_3(X)  \
  DECIDERS_00388000_1A6(X)        \
  LEAVES_00388000_MINUS_ONE_4(X)  \
  DECIDERS_00388000_FOLLOW(X)     \
  LEAVES_00388000_MINUS_ONE_5(X)  \
  DECIDERS_00388000_A8B(X)        \
  LEAVES_00388000_LOOKUPS(X)

TU_UNIT_BEGIN(00388000, ROUTINES)

#include "generated/units/00388000/u_00388000_select.inc"
#include "generated/units/00388000/u_00388000_decide.inc"
#include "generated/units/00388000/u_00388000_choose.inc"
#include "generated/units/00388000/u_00388000_dispatch.inc"
#include "generated/units/00388000/u_00388000_twins.inc"
#include "generated/units/00388000/u_00388000_actions.inc"
#include "generated/units/00388000/u_00388000_deciders.inc"
#include "generated/units/00388000/u_00388000_leaves.inc"

TU_UNIT_END(00388000)
