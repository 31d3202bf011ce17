// Unit 0x394000-0x397FFF: class records and weighted lists, the switch
// routine, the view placements, the view phase machine, the controller
// ports, replies and state machine, the transfer channel and the request
// queue. Each family's routines live in a file of their own (their lists in
// the .h, their code in the .inc); routines not listed answer as the
// dispatcher's miss.
#include "generated/units/common/all_entries.h"
#include "generated/units/00394000/e_00394000.h"

#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_cop.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"
#include "generated/units/common/game_records.h"

using namespace ee_regs;
namespace gr = game_records;

namespace {

// The 0xA0-byte frame that several routines here share: s0..s7 at +0..+0x70
// in steps of 0x10, fp at +0x80, ra at +0x90.
inline constexpr u32 kFullFrameSaved[] = {s0, s1, s2, s3, s4, s5, s6, s7, fp};
inline void push_full_frame(EeContext& c) {
  ee::addiu(c, sp, sp, -0xA0);
  i32 off = 0;
  for (u32 r : kFullFrameSaved) ee::sd(c, r, sp, (off += 0x10) - 0x10);
  ee::sd(c, ra, sp, 0x90);
}
// Restores fp and s7..s0; ra and the pop come apart (a delay slot each).
inline void restore_full_frame(EeContext& c) {
  i32 off = 0x80;
  for (u32 i = std::size(kFullFrameSaved); i-- > 0; off -= 0x10) ee::ld(c, kFullFrameSaved[i], sp, off);
}

}  // namespace

#include "generated/units/00394000/u_00394000_classes.h"
#include "generated/units/00394000/u_00394000_switch.h"
#include "generated/units/00394000/u_00394000_readers.h"
#include "generated/units/00394000/u_00394000_transition.h"
#include "generated/units/00394000/u_00394000_follow.h"
#include "generated/units/00394000/u_00394000_framing.h"
#include "generated/units/00394000/u_00394000_phases.h"
#include "generated/units/00394000/u_00394000_view.h"
#include "generated/units/00394000/u_00394000_pads.h"
#include "generated/units/00394000/u_00394000_queue.h"
#include "generated/units/00394000/u_00394000_transfer.h"

// In address order.
#define ROUTINES(X)             \
  ROUTINES_00394000_PICK_TAIL(X)    \
  ROUTINES_00394000_CLASS_VALUES(X) \
  ROUTINES_00394000_LISTS(X)        \
  ROUTINES_00394000_PUBLISHED(X)    \
  ROUTINES_00394000_SWITCH(X)   \
  ROUTINES_00394000_READERS(X) \
  ROUTINES_00394000_TRANSITION(X) \
  ROUTINES_00394000_FOLLOW(X) \
  ROUTINES_00394000_FRAMING(X) \
  ROUTINES_00394000_PHASES(X)   \
  ROUTINES_00394000_VIEW(X)     \
  ROUTINES_00394000_PADS(X)     \
  ROUTINES_00394000_TRANSFER(X) \
  ROUTINES_00394000_QUEUE(X)

TU_UNIT_BEGIN(00394000, ROUTINES)

#include "generated/units/00394000/u_00394000_classes.inc"
#include "generated/units/00394000/u_00394000_switch.inc"
#include "generated/units/00394000/u_00394000_readers.inc"
#include "generated/units/00394000/u_00394000_transition.inc"
#include "generated/units/00394000/u_00394000_follow.inc"
#include "generated/units/00394000/u_00394000_framing.inc"
#include "generated/units/00394000/u_00394000_phases.inc"
#include "generated/units/00394000/u_00394000_view.inc"
#include "generated/units/00394000/u_00394000_pads.inc"
#include "generated/units/00394000/u_00394000_transfer.inc"
#include "generated/units/00394000/u_00394000_queue.inc"

TU_UNIT_END(00394000)
