// Unit 0x3D8000-0x3DBFFF: services of the record sets: the float folds and
// the random float, the code classifier and the mode tests, the record set-up
// chain, the slot stack, the eligibility tests and the record list builder,
// the accessors of the second record set, the string routines and the GIF
// packet builders. Each family's routines live in a file of their own (their
// lists in the .h, their code in the .inc); routines not listed answer as the
// dispatcher's miss.
#include "generated/units/common/all_entries.h"
#include "generated/units/003d8000/e_003d8000.h"

#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"
#include "generated/helpers/fpu.h"
#include "generated/helpers/vu0_fast.h"

using namespace ee_regs;

#include "generated/units/003d8000/u_003d8000_accessors.h"
#include "generated/units/003d8000/u_003d8000_chain.h"
#include "generated/units/003d8000/u_003d8000_classifier.h"
#include "generated/units/003d8000/u_003d8000_control.h"
#include "generated/units/003d8000/u_003d8000_elements.h"
#include "generated/units/003d8000/u_003d8000_eligibility.h"
#include "generated/units/003d8000/u_003d8000_folds.h"
#include "generated/units/003d8000/u_003d8000_list.h"
#include "generated/units/003d8000/u_003d8000_modes.h"
#include "generated/units/003d8000/u_003d8000_packets.h"
#include "generated/units/003d8000/u_003d8000_pass.h"
#include "generated/units/003d8000/u_003d8000_pushed.h"
#include "generated/units/003d8000/u_003d8000_slots.h"
#include "generated/units/003d8000/u_003d8000_sorted.h"
#include "generated/units/003d8000/u_003d8000_turn.h"

// In address order.
#define ROUTINES(X) \
  ROUTINES_003D8000_TURN(X) \
  ROUTINES_003D8000_FOLDS(X) ROUTINES_003D8000_ELEMENTS(X) ROUTINES_003D8000_CLASSIFIER(X) ROUTINES_003D8000_CHAIN(X) \
  ROUTINES_003D8000_SLOTS(X) ROUTINES_003D8000_ELIGIBILITY(X) ROUTINES_003D8000_LIST(X) \
  ROUTINES_003D8000_MODES(X) ROUTINES_003D8000_PASS(X) ROUTINES_003D8000_SORTED(X) ROUTINES_003D8000_PUSHED(X) ROUTINES_003D8000_CONTROL(X) ROUTINES_003D8000_ACCESSORS(X) ROUTINES_003D8000_PACKETS(X)

TU_UNIT_BEGIN(003d8000, ROUTINES)

#include "generated/units/003d8000/u_003d8000_turn.inc"
#include "generated/units/003d8000/u_003d8000_folds.inc"
#include "generated/units/003d8000/u_003d8000_elements.inc"
#include "generated/units/003d8000/u_003d8000_classifier.inc"
#include "generated/units/003d8000/u_003d8000_chain.inc"
#include "generated/units/003d8000/u_003d8000_slots.inc"
#include "generated/units/003d8000/u_003d8000_eligibility.inc"
#include "generated/units/003d8000/u_003d8000_list.inc"
#include "generated/units/003d8000/u_003d8000_modes.inc"
#include "generated/units/003d8000/u_003d8000_pass.inc"
#include "generated/units/003d8000/u_003d8000_sorted.inc"
#include "generated/units/003d8000/u_003d8000_pushed.inc"
#include "generated/units/003d8000/u_003d8000_control.inc"
#include "generated/units/003d8000/u_003d8000_accessors.inc"
#include "generated/units/003d8000/u_003d8000_packets.inc"

TU_UNIT_END(003d8000)
