// Unit 0x3DC000-0x3DFFFF: framed panels, list panels, joint pose updates, the
// GS register send and image transfers, the overlay's draw packets and the
// text routines. Each family's routines live in a file of their own (their
// lists in the .h, their code in the .inc); routines not listed answer as the
// dispatcher's miss.
#include "generated/units/common/all_entries.h"
#include "generated/units/003dc000/e_003dc000.h"

#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"
#include "generated/helpers/fpu.h"

using namespace ee_regs;

#include "generated/units/003dc000/u_003dc000_attach.h"
#include "generated/units/003dc000/u_003dc000_channels.h"
#include "generated/units/003dc000/u_003dc000_highlight.h"
#include "generated/units/003dc000/u_003dc000_item.h"
#include "generated/units/003dc000/u_003dc000_lists.h"
#include "generated/units/003dc000/u_003dc000_matrices.h"
#include "generated/units/003dc000/u_003dc000_measure.h"
#include "generated/units/003dc000/u_003dc000_menu.h"
#include "generated/units/003dc000/u_003dc000_overlay.h"
#include "generated/units/003dc000/u_003dc000_panels.h"
#include "generated/units/003dc000/u_003dc000_pose.h"
#include "generated/units/003dc000/u_003dc000_quad.h"
#include "generated/units/003dc000/u_003dc000_render.h"
#include "generated/units/003dc000/u_003dc000_result.h"
#include "generated/units/003dc000/u_003dc000_transfers.h"

// In address order.
#define ROUTINES(X) ROUTINES_003DC000_PANELS(X) ROUTINES_003DC000_LISTS_HEAD(X) ROUTINES_003DC000_MENU(X) \
  ROUTINES_003DC000_LISTS(X) ROUTINES_003DC000_ITEM(X) ROUTINES_003DC000_HIGHLIGHT(X) ROUTINES_003DC000_CURSOR(X) \
  ROUTINES_003DC000_RESULT(X) ROUTINES_003DC000_MATRICES(X) ROUTINES_003DC000_POSE(X) \
  ROUTINES_003DC000_CHANNELS(X) ROUTINES_003DC000_ATTACH(X) \
  ROUTINES_003DC000_TRANSFERS(X) ROUTINES_003DC000_OVERLAY(X) \
  ROUTINES_003DC000_MEASURE(X) ROUTINES_003DC000_RENDER(X) ROUTINES_003DC000_QUAD(X)

TU_UNIT_BEGIN(003dc000, ROUTINES)

#include "generated/units/003dc000/u_003dc000_panels.inc"
#include "generated/units/003dc000/u_003dc000_lists.inc"
#include "generated/units/003dc000/u_003dc000_menu.inc"
#include "generated/units/003dc000/u_003dc000_item.inc"
#include "generated/units/003dc000/u_003dc000_highlight.inc"
#include "generated/units/003dc000/u_003dc000_result.inc"
#include "generated/units/003dc000/u_003dc000_matrices.inc"
#include "generated/units/003dc000/u_003dc000_pose.inc"
#include "generated/units/003dc000/u_003dc000_channels.inc"
#include "generated/units/003dc000/u_003dc000_attach.inc"
#include "generated/units/003dc000/u_003dc000_transfers.inc"
#include "generated/units/003dc000/u_003dc000_overlay.inc"
#include "generated/units/003dc000/u_003dc000_measure.inc"
#include "generated/units/003dc000/u_003dc000_render.inc"
#include "generated/units/003dc000/u_003dc000_quad.inc"

TU_UNIT_END(003dc000)
