// Unit 0x380000-0x383FFF: the tail of 0x37FE58, the random range and the
// parameter blocks, the side set-up and the per-side step, the decision
// chain, candidate scans, the side state update, the slot table fill and the
// slot passes. Each family's routines live in a file of their own (their
// lists in the .h, their code in the .inc); routines not listed answer as
// the dispatcher's miss.
#include "generated/units/common/all_entries.h"
#include "generated/units/00380000/e_00380000.h"

#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"
#include "generated/units/common/settings_records.h"
#include "generated/units/00380000/u_00380000_records.h"

using namespace ee_regs;

#include "generated/units/00380000/u_00380000_texts.h"
#include "generated/units/00380000/u_00380000_blocks.h"
#include "generated/units/00380000/u_00380000_side.h"
#include "generated/units/00380000/u_00380000_decide.h"
#include "generated/units/00380000/u_00380000_scan.h"
#include "generated/units/00380000/u_00380000_update.h"
#include "generated/units/00380000/u_00380000_fill.h"
#include "generated/units/00380000/u_00380000_slots.h"
#include "generated/units/00380000/u_00380000_passes.h"

// In address order.
#define ROUTINES(X) ROUTINES_00380000_TEXTS(X) ROUTINES_00380000_BLOCKS(X) ROUTINES_00380000_SIDE(X) ROUTINES_00380000_DECIDE(X) \
  ROUTINES_00380000_SCAN(X) ROUTINES_00380000_CHOICE(X) ROUTINES_00380000_UPDATE(X) \
  ROUTINES_00380000_FILL(X) ROUTINES_00380000_SLOTS(X) \
  ROUTINES_00380000_PERMIT(X) ROUTINES_00380000_CODES(X) ROUTINES_00380000_PASSES(X) ROUTINES_00380000_LASTTEST(X)

TU_UNIT_BEGIN(00380000, ROUTINES)

#include "generated/units/00380000/u_00380000_texts.inc"
#include "generated/units/00380000/u_00380000_blocks.inc"
#include "generated/units/00380000/u_00380000_side.inc"
#include "generated/units/00380000/u_00380000_decide.inc"
#include "generated/units/00380000/u_00380000_scan.inc"
#include "generated/units/00380000/u_00380000_choice.inc"
#include "generated/units/00380000/u_00380000_update.inc"
#include "generated/units/00380000/u_00380000_fill.inc"
#include "generated/units/00380000/u_00380000_slots.inc"
#include "generated/units/00380000/u_00380000_passes.inc"
#include "generated/units/00380000/u_00380000_codes.inc"
#include "generated/units/00380000/u_00380000_lasttest.inc"

TU_UNIT_END(00380000)
