// Unit 0x364000-0x367FFF: the tail of 0x363FB8, offset tables and element
// grids, LZ decompression, the history ring, its pages and fields, angle
// routines, the slot word and kind tables, sprite packets, view matrices,
// slot word loading, item tables and the delta frame decoder. Each family's
// routines live in a file of their own (their lists in the .h, their code in
// the .inc); routines not listed answer as the dispatcher's miss.
#include "generated/units/common/all_entries.h"
#include "generated/units/00364000/e_00364000.h"

#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"
#include "generated/helpers/fpu.h"
#include "generated/units/common/slot_record.h"

using namespace ee_regs;

#include "generated/units/00364000/u_00364000_angles.h"
#include "generated/units/00364000/u_00364000_decoder.h"
#include "generated/units/00364000/u_00364000_fields.h"
#include "generated/units/00364000/u_00364000_grids.h"
#include "generated/units/00364000/u_00364000_history.h"
#include "generated/units/00364000/u_00364000_items.h"
#include "generated/units/00364000/u_00364000_loading.h"
#include "generated/units/00364000/u_00364000_lz.h"
#include "generated/units/00364000/u_00364000_pages.h"
#include "generated/units/00364000/u_00364000_pairs.h"
#include "generated/units/00364000/u_00364000_slots.h"
#include "generated/units/00364000/u_00364000_sprites.h"
#include "generated/units/00364000/u_00364000_views.h"

// In address order.
#define ROUTINES(X)                                             \
  ROUTINES_00364000_GRIDS(X) ROUTINES_00364000_LZ(X) ROUTINES_00364000_ITEMS(X) ROUTINES_00364000_HISTORY_A(X) \
  ROUTINES_00364000_PAGE_STORE(X) ROUTINES_00364000_HISTORY_B(X) ROUTINES_00364000_FIELDS(X) ROUTINES_00364000_PAIRS(X) ROUTINES_00364000_PAGE_RESTORE(X) \
  ROUTINES_00364000_PAIRS_B(X) \
  ROUTINES_00364000_ANGLES(X) ROUTINES_00364000_KINDS(X) \
  ROUTINES_00364000_SPRITES(X) ROUTINES_00364000_NODE(X) ROUTINES_00364000_SINCOS(X) ROUTINES_00364000_VIEWS(X) \
  ROUTINES_00364000_SLOT_WORDS(X) ROUTINES_00364000_LOADING(X) ROUTINES_00364000_ITEM_TABLES(X) ROUTINES_00364000_ENTRY_TABLE(X) \
  ROUTINES_00364000_DECODER_WRAPPERS(X)

TU_UNIT_BEGIN(00364000, ROUTINES)

#include "generated/units/00364000/u_00364000_angles.inc"
#include "generated/units/00364000/u_00364000_grids.inc"
#include "generated/units/00364000/u_00364000_history.inc"
#include "generated/units/00364000/u_00364000_items.inc"
#include "generated/units/00364000/u_00364000_decoder.inc"
#include "generated/units/00364000/u_00364000_fields.inc"
#include "generated/units/00364000/u_00364000_pages.inc"
#include "generated/units/00364000/u_00364000_pairs.inc"
#include "generated/units/00364000/u_00364000_lz.inc"
#include "generated/units/00364000/u_00364000_loading.inc"
#include "generated/units/00364000/u_00364000_slots.inc"
#include "generated/units/00364000/u_00364000_sprites.inc"
#include "generated/units/00364000/u_00364000_views.inc"

TU_UNIT_END(00364000)
