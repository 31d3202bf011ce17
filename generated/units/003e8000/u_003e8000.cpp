// Unit 0x3E8000-0x3EBFFF: the picture codec's bit stream, decoder and
// encoder driver; the VU0 sine and rotations and the bowling match's shared
// routines. Each family's routines live in a file of their own (their
// lists in the .h, their code in the .inc); routines not listed answer as the
// dispatcher's miss.
#include "generated/units/common/all_entries.h"
#include "generated/units/003e8000/e_003e8000.h"

#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_cop.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"
#include "generated/helpers/fpu.h"
#include "generated/helpers/vu0_fast.h"

using namespace ee_regs;

#include "generated/units/003e8000/u_003e8000_bowling.h"
#include "generated/units/003e8000/u_003e8000_codec.h"
#include "generated/units/003e8000/u_003e8000_rules.h"

// In address order.
#define ROUTINES(X)          \
  ROUTINES_003E8000_CODEC(X) \
  ROUTINES_003E8000_BOWLING(X) \
  ROUTINES_003E8000_RULES(X)

TU_UNIT_BEGIN(003e8000, ROUTINES)

#include "generated/units/003e8000/u_003e8000_codec.inc"
#include "generated/units/003e8000/u_003e8000_bowling.inc"
#include "generated/units/003e8000/u_003e8000_rules.inc"

TU_UNIT_END(003e8000)
