// Unit 0x398000-0x39BFFF: the load-request queue and descrambling, the
// geometry wrappers, display and DMA set-up, the frame wait and flip, the
// packet lists, the command byte stream and the 4.12 fixed-point geometry
// library. Each family's routines live in a file of their own (their lists
// in the .h, their code in the .inc); routines not listed answer as the
// dispatcher's miss.
#include "generated/units/common/all_entries.h"
#include "generated/units/00398000/e_00398000.h"

#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_cop.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"
#include "generated/helpers/fpu.h"
#include "generated/units/common/fixed12.h"
#include "generated/units/common/game_records.h"
#include "generated/units/common/key_stream.h"
#include "runtime/fast_forward.h"

using namespace ee_regs;
namespace gr = game_records;

#include "generated/units/00398000/u_00398000_loads.h"
#include "generated/units/00398000/u_00398000_roots.h"
#include "generated/units/00398000/u_00398000_templates.h"
#include "generated/units/00398000/u_00398000_startup.h"
#include "generated/units/00398000/u_00398000_pacing.h"
#include "generated/units/00398000/u_00398000_frame.h"
#include "generated/units/00398000/u_00398000_lists.h"
#include "generated/units/00398000/u_00398000_screen.h"
#include "generated/units/00398000/u_00398000_commands.h"
#include "generated/units/00398000/u_00398000_products.h"
#include "generated/units/00398000/u_00398000_rotations.h"
#include "generated/units/00398000/u_00398000_vectors.h"

// In address order.
#define ROUTINES(X)                                                                          \
  ROUTINES_00398000_LOADS(X) ROUTINES_00398000_ROOTS(X) ROUTINES_00398000_TEMPLATES(X) ROUTINES_00398000_STARTUP(X)         \
  ROUTINES_00398000_PACING(X)                                                                  \
  ROUTINES_00398000_FRAME(X) ROUTINES_00398000_LISTS(X) ROUTINES_00398000_SCREEN(X)             \
  ROUTINES_00398000_COMMANDS(X) ROUTINES_00398000_PRODUCTS(X) ROUTINES_00398000_ROTATIONS(X)    \
  ROUTINES_00398000_VECTORS(X)

TU_UNIT_BEGIN(00398000, ROUTINES)

#include "generated/units/00398000/u_00398000_loads.inc"
#include "generated/units/00398000/u_00398000_roots.inc"
#include "generated/units/00398000/u_00398000_templates.inc"
#include "generated/units/00398000/u_00398000_startup.inc"
#include "generated/units/00398000/u_00398000_pacing.inc"
#include "generated/units/00398000/u_00398000_frame.inc"
#include "generated/units/00398000/u_00398000_lists.inc"
#include "generated/units/00398000/u_00398000_screen.inc"
#include "generated/units/00398000/u_00398000_commands.inc"
#include "generated/units/00398000/u_00398000_products.inc"
#include "generated/units/00398000/u_00398000_rotations.inc"
#include "generated/units/00398000/u_00398000_vectors.inc"

TU_UNIT_END(00398000)
