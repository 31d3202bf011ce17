// Unit 0x3F8000-0x3FBFFF: the MPEG decoder's context, events, work memory and
// picture dispatcher, the sequence header, frame stores and matrix upload,
// motion compensation.
// Each family's routines live in a file of their own (their list in the .h,
// their code in the .inc); routines not listed answer as the dispatcher's miss.
#include "generated/units/common/all_entries.h"
#include "generated/units/003f8000/e_003f8000.h"

#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_cop.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"

using namespace ee_regs;

#include "generated/units/003f8000/u_003f8000_gif.h"
#include "generated/units/003f8000/u_003f8000_demux.h"
#include "generated/units/003f8000/u_003f8000_context.h"
#include "generated/units/003f8000/u_003f8000_sequence.h"
#include "generated/units/003f8000/u_003f8000_motion.h"

// In address order.
#define ROUTINES(X) ROUTINES_003F8000_GIF(X) ROUTINES_003F8000_DEMUX(X) ROUTINES_003F8000_CONTEXT(X) ROUTINES_003F8000_SEQUENCE(X) ROUTINES_003F8000_MOTION(X)

TU_UNIT_BEGIN(003f8000, ROUTINES)

#include "generated/units/003f8000/u_003f8000_gif.inc"
#include "generated/units/003f8000/u_003f8000_demux.inc"
#include "generated/units/003f8000/u_003f8000_context.inc"
#include "generated/units/003f8000/u_003f8000_sequence.inc"
#include "generated/units/003f8000/u_003f8000_motion.inc"

TU_UNIT_END(003f8000)
