// Unit 0x378000-0x37BFFF: slot records and their type handlers, the settings
// record, the mode step, the paired side-block pass, field cursor and
// values, outcome counters, status output, request latch and marker slots.
// Each family's routines live in a file of their own (their lists in the .h,
// their code in the .inc); routines not listed answer as the dispatcher's
// miss.
#include "generated/units/common/all_entries.h"
#include "generated/units/00378000/e_00378000.h"

#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"
#include "generated/helpers/fpu.h"
#include "generated/units/common/settings_records.h"

using namespace ee_regs;

#include "generated/units/00378000/u_00378000_cylinders.h"
#include "generated/units/00378000/u_00378000_slots.h"
#include "generated/units/00378000/u_00378000_geometry.h"
#include "generated/units/00378000/u_00378000_settings.h"
#include "generated/units/00378000/u_00378000_mode.h"
#include "generated/units/00378000/u_00378000_pass.h"
#include "generated/units/00378000/u_00378000_fields.h"
#include "generated/units/00378000/u_00378000_outcomes.h"
#include "generated/units/00378000/u_00378000_status.h"
#include "generated/units/00378000/u_00378000_latch.h"
#include "generated/units/00378000/u_00378000_markers.h"

// In address order.
#define ROUTINES(X) ROUTINES_00378000_CYLINDERS(X) ROUTINES_00378000_SLOTS(X) ROUTINES_00378000_GEOMETRY(X) ROUTINES_00378000_SETTINGS(X) ROUTINES_00378000_MODE(X) ROUTINES_00378000_PASS(X) ROUTINES_00378000_FIELDS(X) ROUTINES_00378000_OUTCOMES(X) ROUTINES_00378000_STATUS(X) ROUTINES_00378000_LATCH(X) ROUTINES_00378000_MARKERS(X)

TU_UNIT_BEGIN(00378000, ROUTINES)

#include "generated/units/00378000/u_00378000_cylinders.inc"
#include "generated/units/00378000/u_00378000_slots.inc"
#include "generated/units/00378000/u_00378000_geometry.inc"
#include "generated/units/00378000/u_00378000_settings.inc"
#include "generated/units/00378000/u_00378000_mode.inc"
#include "generated/units/00378000/u_00378000_pass.inc"
#include "generated/units/00378000/u_00378000_fields.inc"
#include "generated/units/00378000/u_00378000_outcomes.inc"
#include "generated/units/00378000/u_00378000_status.inc"
#include "generated/units/00378000/u_00378000_latch.inc"
#include "generated/units/00378000/u_00378000_markers.inc"

TU_UNIT_END(00378000)
