// Unit 0x3B4000-0x3B7FFF: the end of the settings pages' nine-line column,
// the small routines (clears, jump stubs, settings word accessors, the
// mode-set test), the placement of the two players with the pairing table,
// the pair set-up with its bonus scan, the frame-count split and the
// three-number panel. Each family's routines live in a file of their own
// (their lists in the .h, their code in the .inc); routines not listed
// answer as the dispatcher's miss.
#include "generated/units/common/all_entries.h"
#include "generated/units/003b4000/e_003b4000.h"

#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"

using namespace ee_regs;

#include "generated/units/003b4000/u_003b4000_bout.h"
#include "generated/units/003b4000/u_003b4000_listdraw.h"
#include "generated/units/003b4000/u_003b4000_lists.h"
#include "generated/units/003b4000/u_003b4000_options.h"
#include "generated/units/003b4000/u_003b4000_orbit.h"
#include "generated/units/003b4000/u_003b4000_pages.h"
#include "generated/units/003b4000/u_003b4000_pair.h"
#include "generated/units/003b4000/u_003b4000_phases.h"
#include "generated/units/003b4000/u_003b4000_panel.h"
#include "generated/units/003b4000/u_003b4000_placement.h"
#include "generated/units/003b4000/u_003b4000_position.h"
#include "generated/units/003b4000/u_003b4000_positions.h"
#include "generated/units/003b4000/u_003b4000_small.h"

// In address order.
#define ROUTINES(X) \
  ROUTINES_003B4000_PAGES(X) \
  ROUTINES_003B4000_OPTIONS(X) \
  ROUTINES_003B4000_POSITION_BOXES(X) \
  ROUTINES_003B4000_SMALL_PAGE(X) \
  ROUTINES_003B4000_POSITION_PAGE(X) \
  ROUTINES_003B4000_SMALL_FADE(X) \
  ROUTINES_003B4000_PHASES(X) \
  ROUTINES_003B4000_SMALL_STUBS(X) \
  ROUTINES_003B4000_PLACEMENT(X) \
  ROUTINES_003B4000_SMALL_MODE(X) \
  ROUTINES_003B4000_BOUT(X) \
  ROUTINES_003B4000_RELOAD(X) \
  ROUTINES_003B4000_PAIR(X) \
  ROUTINES_003B4000_PANEL(X) \
  ROUTINES_003B4000_LISTDRAW(X) \
  ROUTINES_003B4000_LISTS(X) \
  ROUTINES_003B4000_ORBIT(X) \
  ROUTINES_003B4000_POSITIONS(X)

TU_UNIT_BEGIN(003b4000, ROUTINES)

#include "generated/units/003b4000/u_003b4000_bout.inc"
#include "generated/units/003b4000/u_003b4000_listdraw.inc"
#include "generated/units/003b4000/u_003b4000_lists.inc"
#include "generated/units/003b4000/u_003b4000_options.inc"
#include "generated/units/003b4000/u_003b4000_orbit.inc"
#include "generated/units/003b4000/u_003b4000_pages.inc"
#include "generated/units/003b4000/u_003b4000_pair.inc"
#include "generated/units/003b4000/u_003b4000_phases.inc"
#include "generated/units/003b4000/u_003b4000_panel.inc"
#include "generated/units/003b4000/u_003b4000_placement.inc"
#include "generated/units/003b4000/u_003b4000_position.inc"
#include "generated/units/003b4000/u_003b4000_positions.inc"
#include "generated/units/003b4000/u_003b4000_small.inc"

TU_UNIT_END(003b4000)
