#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x358000: state_machine_step (0x35A6A0-0x35B487), the game-flow state
// machine: the state dispatch, the main chain with kind switches A and B, and
// the case blocks with kind switch C.
// Start and end (first address past) of the routine.
#define ROUTINES_00358000_MACHINE(X) X(0x35A6A0, 0x35B488)
