// Unit 0x3B8000-0x3BBFFF: the second part of the eight-position menu step,
// the buffer state block and its handle, its four layouts, the mode switch
// and restart sequences, the second-halfword state machine with its fades,
// the slot records with the slot code table, and the quad packets, text
// calls and small counters. Each family's routines live in a file of their
// own (their list in the .h, their code in the .inc); routines not listed
// answer as the dispatcher's miss.
#include "generated/units/common/all_entries.h"
#include "generated/units/003b8000/e_003b8000.h"

#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"
#include "generated/helpers/fpu.h"

using namespace ee_regs;

#include "generated/units/003b8000/u_003b8000_blink.h"
#include "generated/units/003b8000/u_003b8000_buffers.h"
#include "generated/units/003b8000/u_003b8000_events.h"
#include "generated/units/003b8000/u_003b8000_fades.h"
#include "generated/units/003b8000/u_003b8000_fillers.h"
#include "generated/units/003b8000/u_003b8000_layouts.h"
#include "generated/units/003b8000/u_003b8000_loading.h"
#include "generated/units/003b8000/u_003b8000_mode11.h"
#include "generated/units/003b8000/u_003b8000_modes.h"
#include "generated/units/003b8000/u_003b8000_panel.h"
#include "generated/units/003b8000/u_003b8000_quads.h"
#include "generated/units/003b8000/u_003b8000_sequences.h"
#include "generated/units/003b8000/u_003b8000_setup.h"
#include "generated/units/003b8000/u_003b8000_slots.h"
#include "generated/units/003b8000/u_003b8000_values.h"

// In address order.
#define ROUTINES(X)            \
  ROUTINES_003B8000_PANEL(X)   \
  ROUTINES_003B8000_BUFFERS(X) \
  ROUTINES_003B8000_LAYOUTS(X) \
  ROUTINES_003B8000_MODES(X)   \
  ROUTINES_003B8000_FADES(X)   \
  ROUTINES_003B8000_LOADING(X) \
  ROUTINES_003B8000_FILLERS(X) \
  ROUTINES_003B8000_SETUP(X)   \
  ROUTINES_003B8000_SLOTS(X)   \
  ROUTINES_003B8000_SEQUENCES(X) \
  ROUTINES_003B8000_EVENTS(X)  \
  ROUTINES_003B8000_MODE11(X)  \
  ROUTINES_003B8000_QUADS(X)   \
  ROUTINES_003B8000_BLINK(X)   \
  ROUTINES_003B8000_VALUES(X)

TU_UNIT_BEGIN(003b8000, ROUTINES)

#include "generated/units/003b8000/u_003b8000_blink.inc"
#include "generated/units/003b8000/u_003b8000_buffers.inc"
#include "generated/units/003b8000/u_003b8000_events.inc"
#include "generated/units/003b8000/u_003b8000_fades.inc"
#include "generated/units/003b8000/u_003b8000_fillers.inc"
#include "generated/units/003b8000/u_003b8000_layouts.inc"
#include "generated/units/003b8000/u_003b8000_loading.inc"
#include "generated/units/003b8000/u_003b8000_mode11.inc"
#include "generated/units/003b8000/u_003b8000_modes.inc"
#include "generated/units/003b8000/u_003b8000_panel.inc"
#include "generated/units/003b8000/u_003b8000_quads.inc"
#include "generated/units/003b8000/u_003b8000_sequences.inc"
#include "generated/units/003b8000/u_003b8000_setup.inc"
#include "generated/units/003b8000/u_003b8000_slots.inc"
#include "generated/units/003b8000/u_003b8000_values.inc"

TU_UNIT_END(003b8000)
