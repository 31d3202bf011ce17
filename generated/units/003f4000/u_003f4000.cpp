// Unit 0x3F4000-0x3F7FFF: the second half of the disc client library, the
// DMA controller's reset and set-up, the channel start and wait routines, the
// graphics path reset and synchronisation, video output, the double-buffered
// drawing environment and the GS read-back. Each family's routines live in a
// file of their own (their list in the .h, their code in the .inc); routines
// not listed answer as the dispatcher's miss.
#include "generated/units/common/all_entries.h"
#include "generated/units/003f4000/e_003f4000.h"

#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_cop.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"

using namespace ee_regs;

#include "generated/units/003f4000/u_003f4000_disc.h"
#include "generated/units/003f4000/u_003f4000_device.h"
#include "generated/units/003f4000/u_003f4000_draw.h"

// In address order.
#define ROUTINES(X)                                                                 \
  ROUTINES_003F4000_DISC(X) ROUTINES_003F4000_DEVICE_LOW(X) ROUTINES_003F4000_DRAW_LOW(X) ROUTINES_003F4000_DEVICE_HIGH(X) \
  ROUTINES_003F4000_DRAW_HIGH(X)

TU_UNIT_BEGIN(003f4000, ROUTINES)

#include "generated/units/003f4000/u_003f4000_disc.inc"
#include "generated/units/003f4000/u_003f4000_device.inc"
#include "generated/units/003f4000/u_003f4000_draw.inc"

TU_UNIT_END(003f4000)
