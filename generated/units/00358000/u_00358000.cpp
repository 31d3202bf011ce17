// Unit 0x358000-0x35BFFF: the tail of 0x357FA0, isqrt_u32, input maps and
// sampling, control-record rows, the kind handlers, the state word and
// state_machine_step, view matrices and placement, typed call dispatch and
// the head of 0x35BFF8. Each family's routines live in a file of their own
// (their lists in the .h, their code in the .inc); routines not listed
// answer as the dispatcher's miss.
#include "generated/units/common/all_entries.h"
#include "generated/units/00358000/e_00358000.h"

#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"

using namespace ee_regs;

#include "generated/units/00358000/u_00358000_angle.h"
#include "generated/units/00358000/u_00358000_input_maps.h"
#include "generated/units/00358000/u_00358000_input_frame.h"
#include "generated/units/00358000/u_00358000_view.h"
#include "generated/units/00358000/u_00358000_placement.h"
#include "generated/units/00358000/u_00358000_rows.h"
#include "generated/units/00358000/u_00358000_switch_a.h"
#include "generated/units/00358000/u_00358000_switch_b.h"
#include "generated/units/00358000/u_00358000_draw_random.h"
#include "generated/units/00358000/u_00358000_pass_close.h"
#include "generated/units/00358000/u_00358000_kind_c.h"
#include "generated/units/00358000/u_00358000_state.h"
#include "generated/units/00358000/u_00358000_machine.h"
#include "generated/units/00358000/u_00358000_typed.h"

// In address order.
#define ROUTINES(X)                                                                                    \
  ROUTINES_00358000_ANGLE(X) ROUTINES_00358000_INPUT_MAPS(X) ROUTINES_00358000_INPUT_MAPS_INIT(X) ROUTINES_00358000_INPUT_FRAME(X) ROUTINES_00358000_STATE_STEPS(X) ROUTINES_00358000_FLAG_INDEX(X) ROUTINES_00358000_KIND_A_FIRST(X)  \
  ROUTINES_00358000_ROWS(X) ROUTINES_00358000_KIND_A(X) ROUTINES_00358000_SWITCH_B_FIRST(X)         \
  ROUTINES_00358000_SWITCH_B_THIRD(X) ROUTINES_00358000_DRAW_RANDOM(X) ROUTINES_00358000_SWITCH_B_LAST(X) \
  ROUTINES_00358000_PASS_CLOSE(X) ROUTINES_00358000_KIND_C(X)                                      \
  ROUTINES_00358000_STATE_WORD(X) ROUTINES_00358000_MACHINE(X) ROUTINES_00358000_KIND8(X) ROUTINES_00358000_VIEW(X) ROUTINES_00358000_COMPARE_FLAGS(X) ROUTINES_00358000_PLACEMENT(X) ROUTINES_00358000_TYPED(X)

TU_UNIT_BEGIN(00358000, ROUTINES)

#include "generated/units/00358000/u_00358000_angle.inc"
#include "generated/units/00358000/u_00358000_input_maps.inc"
#include "generated/units/00358000/u_00358000_input_frame.inc"
#include "generated/units/00358000/u_00358000_view.inc"
#include "generated/units/00358000/u_00358000_placement.inc"
#include "generated/units/00358000/u_00358000_rows.inc"
#include "generated/units/00358000/u_00358000_switch_a.inc"
#include "generated/units/00358000/u_00358000_switch_b.inc"
#include "generated/units/00358000/u_00358000_draw_random.inc"
#include "generated/units/00358000/u_00358000_pass_close.inc"
#include "generated/units/00358000/u_00358000_kind_c.inc"
#include "generated/units/00358000/u_00358000_state.inc"
#include "generated/units/00358000/u_00358000_machine.inc"
#include "generated/units/00358000/u_00358000_typed.inc"

TU_UNIT_END(00358000)
