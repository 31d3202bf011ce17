// Unit 0x3FC000-0x3FFFFF: the MPEG decoder's IPU bit-stream layer, its
// picture, slice and extension headers, decoding routines and the IPU context
// control. Each family's routines live in a file of their own (their lists in
// the .h, their code in the .inc); routines not listed answer as the
// dispatcher's miss.
#include "generated/units/common/all_entries.h"
#include "generated/units/003fc000/e_003fc000.h"

#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_cop.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"

using namespace ee_regs;

#include "generated/units/003fc000/u_003fc000_motion.h"
#include "generated/units/003fc000/u_003fc000_bits.h"
#include "generated/units/003fc000/u_003fc000_headers.h"
#include "generated/units/003fc000/u_003fc000_output.h"
#include "generated/units/003fc000/u_003fc000_reader.h"
#include "generated/units/003fc000/u_003fc000_stubs.h"

// In address order: the families interleave.
#define ROUTINES(X)                                                                      \
  ROUTINES_003FC000_MOTION_LOW(X) ROUTINES_003FC000_BITS_LOW(X) ROUTINES_003FC000_SLICE(X) \
  ROUTINES_003FC000_BITS_HIGH(X) ROUTINES_003FC000_HEADERS(X) ROUTINES_003FC000_OUTPUT(X) ROUTINES_003FC000_READER(X) \
  ROUTINES_003FC000_IPU(X) \
  ROUTINES_003FC000_STUBS(X)

TU_UNIT_BEGIN(003fc000, ROUTINES)

#include "generated/units/003fc000/u_003fc000_motion.inc"
#include "generated/units/003fc000/u_003fc000_bits.inc"
#include "generated/units/003fc000/u_003fc000_headers.inc"
#include "generated/units/003fc000/u_003fc000_output.inc"
#include "generated/units/003fc000/u_003fc000_reader.inc"
#include "generated/units/003fc000/u_003fc000_stubs.inc"

TU_UNIT_END(003fc000)
