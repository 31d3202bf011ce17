#pragma once
// Unit 0x358000: the handlers of kind switch A and the state-step routines
// (0x358A30-0x358A97, 0x358B08-0x358B47 and 0x358ED0-0x359037):
// set_state_24, state_reset_step, kind_a_handler_0 to _7 (rows_reset is the
// eighth) and cue_select.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00358000_STATE_STEPS(X) \
  X(0x358A30, 0x358A38)                  \
  X(0x358A38, 0x358A98)
#define ROUTINES_00358000_KIND_A_FIRST(X) \
  X(0x358B08, 0x358B40)                   \
  X(0x358B40, 0x358B48)
#define ROUTINES_00358000_KIND_A(X) \
  X(0x358ED0, 0x358ED8)             \
  X(0x358ED8, 0x358F20)             \
  X(0x358F20, 0x358F40)             \
  X(0x358F40, 0x358F60)             \
  X(0x358F60, 0x358F80)             \
  X(0x358F80, 0x359038)
