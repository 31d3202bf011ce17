// Unit 0x3E0000-0x3E3FFF: cell sprites, text drawing with escapes, the
// flat-colour primitives, the cell solver and the overlay's group marker,
// readout panel and dial. Each family's routines live in a file of their own
// (their lists in the .h, their code in the .inc); routines not listed
// answer as the dispatcher's miss.
#include "generated/units/common/all_entries.h"
#include "generated/units/003e0000/e_003e0000.h"

#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"
#include "generated/helpers/fpu.h"

using namespace ee_regs;

#include "generated/units/003e0000/u_003e0000_flat.h"
#include "generated/units/003e0000/u_003e0000_record.h"
#include "generated/units/003e0000/u_003e0000_sprites.h"
#include "generated/units/003e0000/u_003e0000_text.h"
#include "generated/units/003e0000/u_003e0000_cell.h"
#include "generated/units/003e0000/u_003e0000_marker.h"
#include "generated/units/003e0000/u_003e0000_panels.h"
#include "generated/units/003e0000/u_003e0000_lattice.h"
#include "generated/units/003e0000/u_003e0000_captions.h"
#include "generated/units/003e0000/u_003e0000_readout.h"
#include "generated/units/003e0000/u_003e0000_overlay.h"

// In address order.
#define ROUTINES(X) ROUTINES_003E0000_SPRITES(X) ROUTINES_003E0000_TEXT(X) ROUTINES_003E0000_CELL(X) ROUTINES_003E0000_FLAT(X) \
  ROUTINES_003E0000_RECORD(X) ROUTINES_003E0000_MARKER(X) ROUTINES_003E0000_PANELS(X) ROUTINES_003E0000_LATTICE(X) \
  ROUTINES_003E0000_CAPTIONS(X) ROUTINES_003E0000_READOUT(X) ROUTINES_003E0000_OVERLAY(X)

TU_UNIT_BEGIN(003e0000, ROUTINES)

#include "generated/units/003e0000/u_003e0000_sprites.inc"
#include "generated/units/003e0000/u_003e0000_text.inc"
#include "generated/units/003e0000/u_003e0000_cell.inc"
#include "generated/units/003e0000/u_003e0000_flat.inc"
#include "generated/units/003e0000/u_003e0000_record.inc"
#include "generated/units/003e0000/u_003e0000_marker.inc"
#include "generated/units/003e0000/u_003e0000_panels.inc"
#include "generated/units/003e0000/u_003e0000_lattice.inc"
#include "generated/units/003e0000/u_003e0000_captions.inc"
#include "generated/units/003e0000/u_003e0000_readout.inc"
#include "generated/units/003e0000/u_003e0000_overlay.inc"

TU_UNIT_END(003e0000)
