// Unit 0x374000-0x377FFF: the closing of 0x373E38, the request machinery
// (latches, descriptors, the 22 request slots, the request entry points, the
// request core with its delayed queue, slot stops and code resolution),
// record scripts, action and code choosers, segment and sphere tests and the
// radius routines. Each family's routines live in a file of their own (their
// lists in the .h, their code in the .inc); every entry belongs to one.
//
// Code across the unit's edges is written with the routines it belongs to:
// entry 1 (0x374000-0x37400B) closes 0x373E38 of unit 0x370000, and the loop
// head 0x377FE0 (entry 332) belongs to 0x377FB8, whose loop runs on into
// unit 0x378000.
#include "generated/units/common/all_entries.h"
#include "generated/units/00374000/e_00374000.h"

#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"

using namespace ee_regs;

#include "generated/units/00374000/u_00374000_params.h"
#include "generated/units/00374000/u_00374000_slots.h"
#include "generated/units/00374000/u_00374000_entry.h"
#include "generated/units/00374000/u_00374000_resolve.h"
#include "generated/units/00374000/u_00374000_core.h"
#include "generated/units/00374000/u_00374000_rescale.h"
#include "generated/units/00374000/u_00374000_groups.h"
#include "generated/units/00374000/u_00374000_scripts.h"
#include "generated/units/00374000/u_00374000_choosers.h"
#include "generated/units/00374000/u_00374000_countdowns.h"
#include "generated/units/00374000/u_00374000_segments.h"
#include "generated/units/00374000/u_00374000_snapshots.h"
#include "generated/units/00374000/u_00374000_overlap.h"
#include "generated/units/00374000/u_00374000_spheres.h"
#include "generated/units/00374000/u_00374000_cylinders.h"

// In address order.
#define ROUTINES(X)                                                                \
  ROUTINES_00374000_PARAMS(X) ROUTINES_00374000_SLOTS_HEAD(X) ROUTINES_00374000_CORE_RESET_LOOP(X)             \
  ROUTINES_00374000_SLOTS_SEARCH(X) ROUTINES_00374000_ENTRY(X) ROUTINES_00374000_CORE(X) \
  ROUTINES_00374000_STOPS(X) ROUTINES_00374000_RESOLVE(X) \
  ROUTINES_00374000_RESCALE(X) ROUTINES_00374000_GROUPS(X) ROUTINES_00374000_SCRIPTS(X) ROUTINES_00374000_CHOOSERS(X) ROUTINES_00374000_COUNTDOWNS(X) ROUTINES_00374000_SEGMENTS(X) ROUTINES_00374000_SNAPSHOTS_HEAD(X) ROUTINES_00374000_OVERLAP(X) ROUTINES_00374000_SNAPSHOTS_OVERLAP(X) ROUTINES_00374000_OVERLAP_RADII(X) ROUTINES_00374000_SPHERES(X) ROUTINES_00374000_CYLINDERS(X)

TU_UNIT_BEGIN(00374000, ROUTINES)

#include "generated/units/00374000/u_00374000_params.inc"
#include "generated/units/00374000/u_00374000_slots.inc"
#include "generated/units/00374000/u_00374000_entry.inc"
#include "generated/units/00374000/u_00374000_core.inc"
#include "generated/units/00374000/u_00374000_resolve.inc"
#include "generated/units/00374000/u_00374000_rescale.inc"
#include "generated/units/00374000/u_00374000_groups.inc"
#include "generated/units/00374000/u_00374000_scripts.inc"
#include "generated/units/00374000/u_00374000_choosers.inc"
#include "generated/units/00374000/u_00374000_countdowns.inc"
#include "generated/units/00374000/u_00374000_segments.inc"
#include "generated/units/00374000/u_00374000_snapshots.inc"
#include "generated/units/00374000/u_00374000_overlap.inc"
#include "generated/units/00374000/u_00374000_spheres.inc"
#include "generated/units/00374000/u_00374000_cylinders.inc"

TU_UNIT_END(00374000)
