// Unit 0x384000-0x387FFF: the tail of the slot test begun in unit 0x380000
// and the slot tests the slot passes call back, the claim planner, the
// claim wrappers, the claimed-slot picks, the entry collectors, the slot
// driver, the entry search by id, the type test, the timer resets, the
// claim-and-pick gate, the decision procedure, the decision routine and
// the object predicate and the selection routines. Each family's routines
// live in a file of their own (their lists in the .h, their code in the
// .inc); routines not listed answer as the dispatcher's miss.
#include "generated/units/common/all_entries.h"
#include "generated/units/00384000/e_00384000.h"

#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"
#include "generated/units/common/game_records.h"
#include "generated/units/common/random_draw.h"
#include "generated/units/common/selection.h"

using namespace ee_regs;

#include "generated/units/00384000/u_00384000_tests.h"
#include "generated/units/00384000/u_00384000_claims.h"
#include "generated/units/00384000/u_00384000_picks.h"
#include "generated/units/00384000/u_00384000_collect.h"
#include "generated/units/00384000/u_00384000_search.h"
#include "generated/units/00384000/u_00384000_gates.h"
#include "generated/units/00384000/u_00384000_decide.h"
#include "generated/units/00384000/u_00384000_decision.h"
#include "generated/units/00384000/u_00384000_refuse.h"
#include "generated/units/00384000/u_00384000_select.h"

// In address order.
#define ROUTINES(X) ROUTINES_00384000_TAIL(X) ROUTINES_00384000_TESTS(X) ROUTINES_00384000_CLAIMS(X) ROUTINES_00384000_PICKS(X) ROUTINES_00384000_COLLECT(X) \
  ROUTINES_00384000_SEARCH(X) ROUTINES_00384000_GATES(X) ROUTINES_00384000_DECIDE(X) ROUTINES_00384000_DECISION(X) ROUTINES_00384000_REFUSE(X) \
  ROUTINES_00384000_SELECT(X)

TU_UNIT_BEGIN(00384000, ROUTINES)

#include "generated/units/00384000/u_00384000_tests.inc"
#include "generated/units/00384000/u_00384000_claims.inc"
#include "generated/units/00384000/u_00384000_picks.inc"
#include "generated/units/00384000/u_00384000_collect.inc"
#include "generated/units/00384000/u_00384000_search.inc"
#include "generated/units/00384000/u_00384000_gates.inc"
#include "generated/units/00384000/u_00384000_decide.inc"
#include "generated/units/00384000/u_00384000_decision.inc"
#include "generated/units/00384000/u_00384000_refuse.inc"
#include "generated/units/00384000/u_00384000_select.inc"

TU_UNIT_END(00384000)
