// Unit 0x3C4000-0x3C7FFF: the ranking screen with its state machine, image
// draws with a colour, the screen fade and the time converters, the time
// table and count-up screens, the board screens' box, marker cells and
// column board, the indicators, the three-part gauge and the two-digit
// counter, the formatted text printer with its font set-up and glyph queue,
// the value-text wrappers and the panel routines. Each family's routines
// live in a file of their own (their list in the .h, their code in the
// .inc); routines not listed answer as the dispatcher's miss.
#include "generated/units/common/all_entries.h"
#include "generated/units/003c4000/e_003c4000.h"

#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"
#include "generated/helpers/fpu.h"

using namespace ee_regs;

#include "generated/units/003c4000/u_003c4000_screen.h"
#include "generated/units/003c4000/u_003c4000_states.h"
#include "generated/units/003c4000/u_003c4000_images.h"
#include "generated/units/003c4000/u_003c4000_timing.h"
#include "generated/units/003c4000/u_003c4000_timetable.h"
#include "generated/units/003c4000/u_003c4000_countup.h"
#include "generated/units/003c4000/u_003c4000_board.h"
#include "generated/units/003c4000/u_003c4000_columns.h"
#include "generated/units/003c4000/u_003c4000_indicators.h"
#include "generated/units/003c4000/u_003c4000_meter.h"
#include "generated/units/003c4000/u_003c4000_digits.h"
#include "generated/units/003c4000/u_003c4000_glyphs.h"
#include "generated/units/003c4000/u_003c4000_printer.h"
#include "generated/units/003c4000/u_003c4000_values.h"
#include "generated/units/003c4000/u_003c4000_twins.h"
#include "generated/units/003c4000/u_003c4000_head.h"

// In address order.
#define ROUTINES(X)                                                        \
  ROUTINES_003C4000_SCREEN(X) ROUTINES_003C4000_STATES(X)                  \
  ROUTINES_003C4000_IMAGES(X) ROUTINES_003C4000_TIMING(X)                  \
  ROUTINES_003C4000_TIMETABLE(X) ROUTINES_003C4000_COUNTUP(X)              \
  ROUTINES_003C4000_BOARD(X) ROUTINES_003C4000_COLUMNS(X)                  \
  ROUTINES_003C4000_INDICATORS(X) ROUTINES_003C4000_METER(X)               \
  ROUTINES_003C4000_DIGITS(X) ROUTINES_003C4000_GLYPHS(X)                  \
  ROUTINES_003C4000_PRINTER(X) ROUTINES_003C4000_VALUES(X)                 \
  ROUTINES_003C4000_TWINS(X) ROUTINES_003C4000_HEAD(X)

TU_UNIT_BEGIN(003c4000, ROUTINES)

#include "generated/units/003c4000/u_003c4000_screen.inc"
#include "generated/units/003c4000/u_003c4000_states.inc"
#include "generated/units/003c4000/u_003c4000_images.inc"
#include "generated/units/003c4000/u_003c4000_timing.inc"
#include "generated/units/003c4000/u_003c4000_timetable.inc"
#include "generated/units/003c4000/u_003c4000_countup.inc"
#include "generated/units/003c4000/u_003c4000_board.inc"
#include "generated/units/003c4000/u_003c4000_columns.inc"
#include "generated/units/003c4000/u_003c4000_indicators.inc"
#include "generated/units/003c4000/u_003c4000_meter.inc"
#include "generated/units/003c4000/u_003c4000_digits.inc"
#include "generated/units/003c4000/u_003c4000_glyphs.inc"
#include "generated/units/003c4000/u_003c4000_printer.inc"
#include "generated/units/003c4000/u_003c4000_values.inc"
#include "generated/units/003c4000/u_003c4000_twins.inc"
#include "generated/units/003c4000/u_003c4000_head.inc"

TU_UNIT_END(003c4000)
