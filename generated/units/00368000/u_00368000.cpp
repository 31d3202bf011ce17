// Unit 0x368000-0x36BFFF: the tail of the catalog fix-up, the per-object
// catalog views, condition and transition tests, the catalog step update and
// the status and code routines of the object records. Each family's routines
// live in a file of their own (their lists in the .h, their code in the
// .inc); routines not listed answer as the dispatcher's miss.
#include "generated/units/common/all_entries.h"
#include "generated/units/00368000/e_00368000.h"

#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"

using namespace ee_regs;

#include "generated/units/00368000/u_00368000_catalog.h"
#include "generated/units/00368000/u_00368000_starters.h"
#include "generated/units/00368000/u_00368000_changes.h"
#include "generated/units/00368000/u_00368000_choice.h"
#include "generated/units/00368000/u_00368000_conditions.h"
#include "generated/units/00368000/u_00368000_walks.h"
#include "generated/units/00368000/u_00368000_entry_test.h"
#include "generated/units/00368000/u_00368000_default.h"
#include "generated/units/00368000/u_00368000_start.h"
#include "generated/units/00368000/u_00368000_update.h"
#include "generated/units/00368000/u_00368000_status.h"
#include "generated/units/00368000/u_00368000_codes.h"

// In address order.
#define ROUTINES(X)                                                                          \
  ROUTINES_00368000_FIXUP(X) ROUTINES_00368000_VIEWS(X) ROUTINES_00368000_EVENTS(X) \
      ROUTINES_00368000_STARTERS(X) ROUTINES_00368000_CHANGES(X) ROUTINES_00368000_SWITCH_TEST(X) ROUTINES_00368000_CHOICE(X) ROUTINES_00368000_CONDITIONS(X) ROUTINES_00368000_WALKS(X) ROUTINES_00368000_ENTRY_TEST(X) ROUTINES_00368000_SECOND_WALK(X) ROUTINES_00368000_DEFAULT(X) ROUTINES_00368000_START(X) \
      ROUTINES_00368000_UPDATE(X) ROUTINES_00368000_STATUS(X) ROUTINES_00368000_CODES(X)

TU_UNIT_BEGIN(00368000, ROUTINES)

#include "generated/units/00368000/u_00368000_catalog.inc"
#include "generated/units/00368000/u_00368000_starters.inc"
#include "generated/units/00368000/u_00368000_changes.inc"
#include "generated/units/00368000/u_00368000_choice.inc"
#include "generated/units/00368000/u_00368000_conditions.inc"
#include "generated/units/00368000/u_00368000_walks.inc"
#include "generated/units/00368000/u_00368000_entry_test.inc"
#include "generated/units/00368000/u_00368000_default.inc"
#include "generated/units/00368000/u_00368000_start.inc"
#include "generated/units/00368000/u_00368000_update.inc"
#include "generated/units/00368000/u_00368000_status.inc"
#include "generated/units/00368000/u_00368000_codes.inc"

TU_UNIT_END(00368000)
