// Unit 0x3CC000-0x3CFFFF: the core of the game's 2D drawing library (the
// GS packet hubs, textured and untextured quads, image banks and their
// uploads), the kind and rule tables with the number helpers, the placement
// records, the screen masks and the first half of the shaded box. Each
// family's routines live in a file of their own (their lists in the .h,
// their code in the .inc); routines not listed answer as the dispatcher's
// miss.
#include "generated/units/common/all_entries.h"
#include "generated/units/003cc000/e_003cc000.h"

#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_cop.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"
#include "generated/helpers/fpu.h"
#include "runtime/options.h"

using namespace ee_regs;

// COP1 arithmetic on register numbers, with the console's rules.
namespace cop1 {
inline void add_s(EeContext& c, u32 d, u32 a, u32 b) { c.fpr[d] = fpu_add(c.fpr[a], c.fpr[b]); }
inline void sub_s(EeContext& c, u32 d, u32 a, u32 b) { c.fpr[d] = fpu_sub(c.fpr[a], c.fpr[b]); }
inline void mul_s(EeContext& c, u32 d, u32 a, u32 b) { c.fpr[d] = fpu_mul(c.fpr[a], c.fpr[b]); }
inline void div_s(EeContext& c, u32 d, u32 a, u32 b) { fpu_div(c, d, c.fpr[a], c.fpr[b]); }
inline void sqrt_s(EeContext& c, u32 d, u32 a) { c.fpr[d] = fpu_sqrt(c.fpr[a]); }
inline void cvt_s_w(EeContext& c, u32 d, u32 a) { c.fpr[d] = fpu_cvt_s(static_cast<i32>(c.fpr[a])); }
inline void cvt_w_s(EeContext& c, u32 d, u32 a) { c.fpr[d] = static_cast<u32>(fpu_cvt_w(c.fpr[a])); }
}  // namespace cop1

#include "generated/units/003cc000/u_003cc000_icons.h"
#include "generated/units/003cc000/u_003cc000_textures.h"
#include "generated/units/003cc000/u_003cc000_match.h"
#include "generated/units/003cc000/u_003cc000_packets.h"
#include "generated/units/003cc000/u_003cc000_quads.h"
#include "generated/units/003cc000/u_003cc000_flat.h"
#include "generated/units/003cc000/u_003cc000_banks.h"
#include "generated/units/003cc000/u_003cc000_tables.h"
#include "generated/units/003cc000/u_003cc000_placement.h"
#include "generated/units/003cc000/u_003cc000_iris.h"
#include "generated/units/003cc000/u_003cc000_ellipse.h"
#include "generated/units/003cc000/u_003cc000_box.h"
#include "generated/units/003cc000/u_003cc000_panels.h"
#include "generated/units/003cc000/u_003cc000_runs.h"
#include "generated/units/003cc000/u_003cc000_screens.h"
#include "generated/units/003cc000/u_003cc000_rotated.h"

// In address order.
#define ROUTINES(X)                                                                                   \
  ROUTINES_003CC000_ICONS(X) ROUTINES_003CC000_TEXTURES(X) ROUTINES_003CC000_MATCH(X) ROUTINES_003CC000_PANEL(X) ROUTINES_003CC000_NODE_ICONS(X) ROUTINES_003CC000_RESULT(X) ROUTINES_003CC000_CURSORS(X) ROUTINES_003CC000_SCREENS_A(X) ROUTINES_003CC000_RUNS(X) ROUTINES_003CC000_SCREENS_B(X) ROUTINES_003CC000_PACKETS(X) ROUTINES_003CC000_QUAD_PACKETS(X) ROUTINES_003CC000_ROTATED(X) ROUTINES_003CC000_QUADS(X)            \
  ROUTINES_003CC000_FLAT(X) ROUTINES_003CC000_BANKS(X) ROUTINES_003CC000_TABLES(X)                     \
  ROUTINES_003CC000_DIRECTION(X) ROUTINES_003CC000_BANK_INDEX(X) ROUTINES_003CC000_PLACEMENT(X)        \
  ROUTINES_003CC000_IRIS(X) ROUTINES_003CC000_ELLIPSE(X) ROUTINES_003CC000_BOX(X)

TU_UNIT_BEGIN(003cc000, ROUTINES)

#include "generated/units/003cc000/u_003cc000_icons.inc"
#include "generated/units/003cc000/u_003cc000_textures.inc"
#include "generated/units/003cc000/u_003cc000_match.inc"
#include "generated/units/003cc000/u_003cc000_packets.inc"
#include "generated/units/003cc000/u_003cc000_quads.inc"
#include "generated/units/003cc000/u_003cc000_flat.inc"
#include "generated/units/003cc000/u_003cc000_banks.inc"
#include "generated/units/003cc000/u_003cc000_tables.inc"
#include "generated/units/003cc000/u_003cc000_placement.inc"
#include "generated/units/003cc000/u_003cc000_iris.inc"
#include "generated/units/003cc000/u_003cc000_ellipse.inc"
#include "generated/units/003cc000/u_003cc000_box.inc"
#include "generated/units/003cc000/u_003cc000_panels.inc"
#include "generated/units/003cc000/u_003cc000_runs.inc"
#include "generated/units/003cc000/u_003cc000_screens.inc"

TU_UNIT_END(003cc000)
