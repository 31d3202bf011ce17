// Unit 0x3B0000-0x3B3FFF: the slot and group tables, the settings record and
// the request flags, the scrolling lists and the settings pages with the
// nine-line column that runs on into unit 0x3B4000. Each family's routines
// live in a file of their own (their lists in the .h, their code in the
// .inc); routines not listed answer as the dispatcher's miss.
#include "generated/units/common/all_entries.h"
#include "generated/units/003b0000/e_003b0000.h"

#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"

using namespace ee_regs;

#include "generated/units/003b0000/u_003b0000_lists.h"
#include "generated/units/003b0000/u_003b0000_pages.h"
#include "generated/units/003b0000/u_003b0000_screen.h"
#include "generated/units/003b0000/u_003b0000_settings.h"
#include "generated/units/003b0000/u_003b0000_slots.h"

// In address order.
#define ROUTINES(X)                                                                                 \
  ROUTINES_003B0000_SLOTS_TABLES(X) ROUTINES_003B0000_SLOTS_RESULT(X) ROUTINES_003B0000_SETTINGS(X) \
  ROUTINES_003B0000_LISTS(X) ROUTINES_003B0000_PAGES_SCREEN(X)                                      \
  ROUTINES_003B0000_SCREEN(X) ROUTINES_003B0000_PAGES_COLUMN(X)

TU_UNIT_BEGIN(003b0000, ROUTINES)

#include "generated/units/003b0000/u_003b0000_slots.inc"
#include "generated/units/003b0000/u_003b0000_settings.inc"
#include "generated/units/003b0000/u_003b0000_lists.inc"
#include "generated/units/003b0000/u_003b0000_pages.inc"
#include "generated/units/003b0000/u_003b0000_screen.inc"

TU_UNIT_END(003b0000)
