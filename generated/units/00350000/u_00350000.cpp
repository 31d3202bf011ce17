// Unit 0x350000-0x353FFF: the end of 0x34FFC0, the ribbon, the batch
// transforms, the aiming of two and four joints and the light records. Each
// family's routines live in a file of their own (their lists in the .h, their
// code in the .inc); routines not listed answer as the dispatcher's miss.
#include "generated/units/common/all_entries.h"
#include "generated/units/00350000/e_00350000.h"

#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_cop.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"
#include "generated/helpers/fpu.h"

using namespace ee_regs;

#include "generated/units/common/template_sender.h"
#include "generated/units/00350000/u_00350000_senders.h"
#include "generated/units/00350000/u_00350000_slots.h"
#include "generated/units/00350000/u_00350000_aim.h"
#include "generated/units/00350000/u_00350000_vertices.h"
#include "generated/units/00350000/u_00350000_ribbon.h"
#include "generated/units/00350000/u_00350000_draw.h"
#include "generated/units/00350000/u_00350000_batch.h"
#include "generated/units/00350000/u_00350000_lights.h"
#include "generated/units/00350000/u_00350000_flash.h"
#include "generated/units/00350000/u_00350000_record.h"
#include "generated/units/00350000/u_00350000_turned.h"

// In address order.
#define ROUTINES(X)                                                                          \
  ROUTINES_00350000_SENDERS(X) ROUTINES_00350000_VERTICES(X) ROUTINES_00350000_RIBBON(X) ROUTINES_00350000_DRAW(X) ROUTINES_00350000_BATCH(X) ROUTINES_00350000_JOINT_SLOTS(X) ROUTINES_00350000_AIM(X) ROUTINES_00350000_LIGHTS(X) ROUTINES_00350000_FLASH(X) ROUTINES_00350000_RECORD_FADE(X)         \
  ROUTINES_00350000_FLASH_RESET(X) ROUTINES_00350000_RECORD_FLAGS(X)                              \
  ROUTINES_00350000_TURNED_MATRICES(X) ROUTINES_00350000_RECORD_OVERRIDE(X)                       \
  ROUTINES_00350000_TURNED_DIRECTION(X) ROUTINES_00350000_SELECTORS(X)

TU_UNIT_BEGIN(00350000, ROUTINES)

#include "generated/units/00350000/u_00350000_senders.inc"
#include "generated/units/00350000/u_00350000_vertices.inc"
#include "generated/units/00350000/u_00350000_ribbon.inc"
#include "generated/units/00350000/u_00350000_draw.inc"
#include "generated/units/00350000/u_00350000_batch.inc"
#include "generated/units/00350000/u_00350000_lights.inc"
#include "generated/units/00350000/u_00350000_flash.inc"
#include "generated/units/00350000/u_00350000_record.inc"
#include "generated/units/00350000/u_00350000_turned.inc"
#include "generated/units/00350000/u_00350000_slots.inc"
#include "generated/units/00350000/u_00350000_aim.inc"

TU_UNIT_END(00350000)
