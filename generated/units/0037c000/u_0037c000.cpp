// Unit 0x37C000-0x37FFFF: side flags and the field snapshot, step-list
// records, element records, side-block tests, entry-list scans, the sequence
// and menu records, menu drawing and the input state machines. Each
// family's routines live in a file of their own (their lists in the .h,
// their code in the .inc); routines not listed answer as the dispatcher's
// miss.
#include "generated/units/common/all_entries.h"
#include "generated/units/0037c000/e_0037c000.h"

#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"
#include "generated/units/common/settings_records.h"

using namespace ee_regs;

#include "generated/units/0037c000/u_0037c000_sides.h"
#include "generated/units/0037c000/u_0037c000_steps.h"
#include "generated/units/0037c000/u_0037c000_elements.h"
#include "generated/units/0037c000/u_0037c000_codes.h"
#include "generated/units/0037c000/u_0037c000_scans.h"
#include "generated/units/0037c000/u_0037c000_sequence.h"
#include "generated/units/0037c000/u_0037c000_menu.h"
#include "generated/units/0037c000/u_0037c000_input.h"

// In address order.
#define ROUTINES(X) ROUTINES_0037C000_SIDES(X) ROUTINES_0037C000_STEPS(X) ROUTINES_0037C000_ELEMENTS(X) ROUTINES_0037C000_CODES(X) ROUTINES_0037C000_SCANS(X) ROUTINES_0037C000_SEQUENCE(X) ROUTINES_0037C000_MENU(X) ROUTINES_0037C000_INPUT(X)

TU_UNIT_BEGIN(0037c000, ROUTINES)

#include "generated/units/0037c000/u_0037c000_sides.inc"
#include "generated/units/0037c000/u_0037c000_steps.inc"
#include "generated/units/0037c000/u_0037c000_elements.inc"
#include "generated/units/0037c000/u_0037c000_codes.inc"
#include "generated/units/0037c000/u_0037c000_scans.inc"
#include "generated/units/0037c000/u_0037c000_sequence.inc"
#include "generated/units/0037c000/u_0037c000_menu.inc"
#include "generated/units/0037c000/u_0037c000_input.inc"

TU_UNIT_END(0037c000)
