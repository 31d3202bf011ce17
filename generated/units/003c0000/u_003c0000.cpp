// Unit 0x3C0000-0x3C3FFF: the per-side game logic of the panel screens and
// its drawing: the panel records' slot flags, the lineup and panel draws,
// the availability rows, the panel values and their upkeep, the counter
// rows, the gauges, the share readout, the ranking and its cards, frames
// and item icons, and the head of the ranking screen. Each family's
// routines live in a file of their own (their list in the .h, their code in
// the .inc); routines not listed answer as the dispatcher's miss.
#include "generated/units/common/all_entries.h"
#include "generated/units/003c0000/e_003c0000.h"

#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"
#include "generated/helpers/fpu.h"

using namespace ee_regs;

#include "generated/units/003c0000/u_003c0000_flags.h"
#include "generated/units/003c0000/u_003c0000_lineup.h"
#include "generated/units/003c0000/u_003c0000_items.h"
#include "generated/units/003c0000/u_003c0000_rows.h"
#include "generated/units/003c0000/u_003c0000_values.h"
#include "generated/units/003c0000/u_003c0000_upkeep.h"
#include "generated/units/003c0000/u_003c0000_counters.h"
#include "generated/units/003c0000/u_003c0000_gauge.h"
#include "generated/units/003c0000/u_003c0000_share.h"
#include "generated/units/003c0000/u_003c0000_shake.h"
#include "generated/units/003c0000/u_003c0000_ranking.h"
#include "generated/units/003c0000/u_003c0000_frames.h"
#include "generated/units/003c0000/u_003c0000_cards.h"
#include "generated/units/003c0000/u_003c0000_icons.h"

// In address order.
#define ROUTINES(X)                                                        \
  ROUTINES_003C0000_FLAGS(X) ROUTINES_003C0000_LINEUP(X)                   \
  ROUTINES_003C0000_ITEMS(X) ROUTINES_003C0000_ROWS(X)                     \
  ROUTINES_003C0000_VALUES(X) ROUTINES_003C0000_UPKEEP(X)                  \
  ROUTINES_003C0000_COUNTERS(X) ROUTINES_003C0000_GAUGE(X)                 \
  ROUTINES_003C0000_SHARE(X) ROUTINES_003C0000_SHAKE(X)                    \
  ROUTINES_003C0000_RANKING(X) ROUTINES_003C0000_FRAMES(X)                \
  ROUTINES_003C0000_CARDS(X) ROUTINES_003C0000_ICONS(X)

TU_UNIT_BEGIN(003c0000, ROUTINES)

#include "generated/units/003c0000/u_003c0000_flags.inc"
#include "generated/units/003c0000/u_003c0000_lineup.inc"
#include "generated/units/003c0000/u_003c0000_items.inc"
#include "generated/units/003c0000/u_003c0000_rows.inc"
#include "generated/units/003c0000/u_003c0000_values.inc"
#include "generated/units/003c0000/u_003c0000_upkeep.inc"
#include "generated/units/003c0000/u_003c0000_counters.inc"
#include "generated/units/003c0000/u_003c0000_gauge.inc"
#include "generated/units/003c0000/u_003c0000_share.inc"
#include "generated/units/003c0000/u_003c0000_shake.inc"
#include "generated/units/003c0000/u_003c0000_ranking.inc"
#include "generated/units/003c0000/u_003c0000_frames.inc"
#include "generated/units/003c0000/u_003c0000_cards.inc"
#include "generated/units/003c0000/u_003c0000_icons.inc"

TU_UNIT_END(003c0000)
