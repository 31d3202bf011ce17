// Unit 0x3E4000-0x3E7FFF: the tail of 0x3E38F0's easing loop, the overlay's
// target marker, the message text library, the selection screen's pieces and state machine, the particle packet and the JPEG
// encoder's stages.
// Each family's routines live in a file of their own (their lists in the .h,
// their code in the .inc); routines not listed answer as the dispatcher's
// miss.
#include "generated/units/common/all_entries.h"
#include "generated/units/003e4000/e_003e4000.h"

#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"
#include "generated/helpers/fpu.h"

using namespace ee_regs;

#include "generated/units/003e4000/u_003e4000_tail.h"
#include "generated/units/003e4000/u_003e4000_overlay.h"
#include "generated/units/003e4000/u_003e4000_text.h"
#include "generated/units/003e4000/u_003e4000_screen.h"
#include "generated/units/003e4000/u_003e4000_select.h"
#include "generated/units/003e4000/u_003e4000_packet_encoder.h"

// In address order.
#define ROUTINES(X)          \
  ROUTINES_003E4000_TAIL(X)   \
  ROUTINES_003E4000_OVERLAY(X) \
  ROUTINES_003E4000_TEXT(X)   \
  ROUTINES_003E4000_SCREEN(X) \
  ROUTINES_003E4000_SELECT(X) \
  ROUTINES_003E4000_PACKET_ENCODER(X)

TU_UNIT_BEGIN(003e4000, ROUTINES)

#include "generated/units/003e4000/u_003e4000_tail.inc"
#include "generated/units/003e4000/u_003e4000_overlay.inc"
#include "generated/units/003e4000/u_003e4000_text.inc"
#include "generated/units/003e4000/u_003e4000_screen.inc"
#include "generated/units/003e4000/u_003e4000_select.inc"
#include "generated/units/003e4000/u_003e4000_packet_encoder.inc"

TU_UNIT_END(003e4000)
