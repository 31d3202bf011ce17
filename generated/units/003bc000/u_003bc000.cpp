// Unit 0x3BC000-0x3BFFFF: the end of 0x3BBFD0 and each side's status panel,
// the captions of the two sides, the overlay and timed sequences, the slot
// scan and the menu's entry lists, the twelve-entry menu routine, the mode
// pair's tests and the shared counter word, the quad templates shifted
// and drawn, the wrapping list cursor with its caption, and the unit's last
// routines with the head of 0x3BFFB0. Each family's routines live in a file
// of their own (their list in the .h, their code in the .inc); routines not
// listed answer as the dispatcher's miss.
#include "generated/units/common/all_entries.h"
#include "generated/units/003bc000/e_003bc000.h"

#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"

using namespace ee_regs;

#include "generated/units/003bc000/u_003bc000_status.h"
#include "generated/units/003bc000/u_003bc000_captions.h"
#include "generated/units/003bc000/u_003bc000_sequences.h"
#include "generated/units/003bc000/u_003bc000_slots.h"
#include "generated/units/003bc000/u_003bc000_menu.h"
#include "generated/units/003bc000/u_003bc000_modes.h"
#include "generated/units/003bc000/u_003bc000_templates.h"
#include "generated/units/003bc000/u_003bc000_panels.h"
#include "generated/units/003bc000/u_003bc000_plates.h"
#include "generated/units/003bc000/u_003bc000_frames.h"
#include "generated/units/003bc000/u_003bc000_cursor.h"
#include "generated/units/003bc000/u_003bc000_timeline.h"
#include "generated/units/003bc000/u_003bc000_accessors.h"
#include "generated/units/003bc000/u_003bc000_tail.h"

// In address order.
#define ROUTINES(X) \
  ROUTINES_003BC000_STATUS_LOW(X) ROUTINES_003BC000_CAPTIONS_CHECK(X) ROUTINES_003BC000_STATUS_HIGH(X) \
  ROUTINES_003BC000_CAPTIONS(X) ROUTINES_003BC000_SEQUENCES(X) ROUTINES_003BC000_SLOTS(X) \
  ROUTINES_003BC000_MENU(X) ROUTINES_003BC000_MODES(X) ROUTINES_003BC000_TEMPLATES(X) \
  ROUTINES_003BC000_PANELS(X) ROUTINES_003BC000_PLATES(X) ROUTINES_003BC000_FRAMES(X) \
  ROUTINES_003BC000_CURSOR(X) ROUTINES_003BC000_TIMELINE(X) ROUTINES_003BC000_ACCESSORS(X) \
  ROUTINES_003BC000_TAIL(X)

TU_UNIT_BEGIN(003bc000, ROUTINES)

#include "generated/units/003bc000/u_003bc000_status.inc"
#include "generated/units/003bc000/u_003bc000_captions.inc"
#include "generated/units/003bc000/u_003bc000_sequences.inc"
#include "generated/units/003bc000/u_003bc000_slots.inc"
#include "generated/units/003bc000/u_003bc000_menu.inc"
#include "generated/units/003bc000/u_003bc000_modes.inc"
#include "generated/units/003bc000/u_003bc000_templates.inc"
#include "generated/units/003bc000/u_003bc000_panels.inc"
#include "generated/units/003bc000/u_003bc000_plates.inc"
#include "generated/units/003bc000/u_003bc000_frames.inc"
#include "generated/units/003bc000/u_003bc000_cursor.inc"
#include "generated/units/003bc000/u_003bc000_timeline.inc"
#include "generated/units/003bc000/u_003bc000_accessors.inc"
#include "generated/units/003bc000/u_003bc000_tail.inc"

TU_UNIT_END(003bc000)
