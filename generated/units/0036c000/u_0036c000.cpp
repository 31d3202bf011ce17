// Unit 0x36C000-0x36FFFF: the end of the state classification 0x36BFA0,
// guarded-entry scans, input masks and history, the input-code tests, the
// preparation, set-up and step of the two object records, the sequencer and its companions, and the
// head of the pair update. Each family's routines live in a file of their
// own (their lists in the .h, their code in the .inc); routines not listed
// answer as the dispatcher's miss.
#include "generated/units/common/all_entries.h"
#include "generated/units/0036c000/e_0036c000.h"

#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"
#include "generated/helpers/fpu.h"

using namespace ee_regs;

namespace {
// CVT.S.W with the console's rounding (toward zero).
inline void cvt_s_w(EeContext& c, u32 fd, u32 fs) { c.fpr[fd] = fpu_cvt_s(static_cast<i32>(c.fpr[fs])); }
}  // namespace

#include "generated/units/0036c000/u_0036c000_codes.h"
#include "generated/units/0036c000/u_0036c000_guarded.h"
#include "generated/units/0036c000/u_0036c000_input.h"
#include "generated/units/0036c000/u_0036c000_code_tests.h"
#include "generated/units/0036c000/u_0036c000_prepare.h"
#include "generated/units/0036c000/u_0036c000_setup.h"
#include "generated/units/0036c000/u_0036c000_step.h"
#include "generated/units/0036c000/u_0036c000_evaluation.h"
#include "generated/units/0036c000/u_0036c000_outcome.h"
#include "generated/units/0036c000/u_0036c000_mask.h"
#include "generated/units/0036c000/u_0036c000_state.h"
#include "generated/units/0036c000/u_0036c000_sequencer.h"
#include "generated/units/0036c000/u_0036c000_companion.h"
#include "generated/units/0036c000/u_0036c000_timeline.h"
#include "generated/units/0036c000/u_0036c000_pair.h"

// In address order.
#define ROUTINES(X)                                                                \
  ROUTINES_0036C000_CODES(X) ROUTINES_0036C000_GUARDED(X) ROUTINES_0036C000_INPUT(X) \
  ROUTINES_0036C000_CODE_TESTS(X) ROUTINES_0036C000_INPUT_CODES(X) ROUTINES_0036C000_PREPARE(X) ROUTINES_0036C000_SETUP(X) ROUTINES_0036C000_STEP(X) ROUTINES_0036C000_OUTCOME(X) ROUTINES_0036C000_MASK(X) ROUTINES_0036C000_STATE(X) \
  ROUTINES_0036C000_SEQUENCER(X) ROUTINES_0036C000_COMPANION(X) \
  ROUTINES_0036C000_EVALUATION(X) ROUTINES_0036C000_FORWARD(X) ROUTINES_0036C000_TIMELINE(X) \
  ROUTINES_0036C000_PAIR(X)

TU_UNIT_BEGIN(0036c000, ROUTINES)

#include "generated/units/0036c000/u_0036c000_codes.inc"
#include "generated/units/0036c000/u_0036c000_guarded.inc"
#include "generated/units/0036c000/u_0036c000_input.inc"
#include "generated/units/0036c000/u_0036c000_code_tests.inc"
#include "generated/units/0036c000/u_0036c000_input_codes.inc"
#include "generated/units/0036c000/u_0036c000_prepare.inc"
#include "generated/units/0036c000/u_0036c000_setup.inc"
#include "generated/units/0036c000/u_0036c000_step.inc"
#include "generated/units/0036c000/u_0036c000_outcome.inc"
#include "generated/units/0036c000/u_0036c000_mask.inc"
#include "generated/units/0036c000/u_0036c000_state.inc"
#include "generated/units/0036c000/u_0036c000_sequencer.inc"
#include "generated/units/0036c000/u_0036c000_companion.inc"
#include "generated/units/0036c000/u_0036c000_evaluation.inc"
#include "generated/units/0036c000/u_0036c000_forward.inc"
#include "generated/units/0036c000/u_0036c000_timeline.inc"
#include "generated/units/0036c000/u_0036c000_pair.inc"

TU_UNIT_END(0036c000)
