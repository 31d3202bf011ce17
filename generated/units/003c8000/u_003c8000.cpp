// Unit 0x3C8000-0x3CBFFF: the record screen and its tables, the board game's
// lookups, set-up, cursor and per-slot state machine, the match step and the
// first half of the node-kind icon. Each family's routines live in a file of
// their own (their lists in the .h, their code in the .inc); routines not
// listed answer as the dispatcher's miss.
#include "generated/units/common/all_entries.h"
#include "generated/units/003c8000/e_003c8000.h"

#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"

using namespace ee_regs;

#include "generated/units/003c8000/u_003c8000_board.h"
#include "generated/units/003c8000/u_003c8000_buttons.h"
#include "generated/units/003c8000/u_003c8000_lists.h"
#include "generated/units/003c8000/u_003c8000_lookups.h"
#include "generated/units/003c8000/u_003c8000_match.h"
#include "generated/units/003c8000/u_003c8000_records.h"
#include "generated/units/003c8000/u_003c8000_screen.h"
#include "generated/units/003c8000/u_003c8000_slots.h"
#include "generated/units/003c8000/u_003c8000_step.h"

// In address order.
#define ROUTINES(X)                                                                                   \
  ROUTINES_003C8000_LISTS(X) ROUTINES_003C8000_SCREEN(X) ROUTINES_003C8000_LOOKUPS_A(X) ROUTINES_003C8000_BOARD_A(X) ROUTINES_003C8000_LOOKUPS_B(X)            \
  ROUTINES_003C8000_BOARD_B(X) ROUTINES_003C8000_LOOKUPS_C(X) ROUTINES_003C8000_BUTTONS(X)              \
  ROUTINES_003C8000_LOOKUPS_D(X) ROUTINES_003C8000_SLOTS(X) ROUTINES_003C8000_MATCH(X)            \
  ROUTINES_003C8000_RECORDS(X) ROUTINES_003C8000_STEP(X) ROUTINES_003C8000_CLASSIFIERS(X)

TU_UNIT_BEGIN(003c8000, ROUTINES)

#include "generated/units/003c8000/u_003c8000_board.inc"
#include "generated/units/003c8000/u_003c8000_buttons.inc"
#include "generated/units/003c8000/u_003c8000_lists.inc"
#include "generated/units/003c8000/u_003c8000_lookups.inc"
#include "generated/units/003c8000/u_003c8000_match.inc"
#include "generated/units/003c8000/u_003c8000_records.inc"
#include "generated/units/003c8000/u_003c8000_screen.inc"
#include "generated/units/003c8000/u_003c8000_slots.inc"
#include "generated/units/003c8000/u_003c8000_step.inc"

TU_UNIT_END(003c8000)
