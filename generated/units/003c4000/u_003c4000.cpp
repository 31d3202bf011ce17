// Unit 0x3C4000-0x3C7FFF: image draws with a colour, the screen fade and the
// time converters, the board screens' box and marker cells, the formatted
// text printer with its font set-up and glyph queue, and the value-text
// wrappers. Each family's routines live in a file of their own (their list
// in the .h, their code in the .inc); routines not listed answer as the
// dispatcher's miss.
#include "generated/units/common/all_entries.h"
#include "generated/units/003c4000/e_003c4000.h"

#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"

using namespace ee_regs;

#include "generated/units/003c4000/u_003c4000_images.h"
#include "generated/units/003c4000/u_003c4000_timing.h"
#include "generated/units/003c4000/u_003c4000_board.h"
#include "generated/units/003c4000/u_003c4000_glyphs.h"
#include "generated/units/003c4000/u_003c4000_printer.h"
#include "generated/units/003c4000/u_003c4000_values.h"

// In address order.
#define ROUTINES(X)                                                        \
  ROUTINES_003C4000_IMAGES(X) ROUTINES_003C4000_TIMING(X)                  \
  ROUTINES_003C4000_BOARD(X) ROUTINES_003C4000_GLYPHS(X)                   \
  ROUTINES_003C4000_PRINTER(X) ROUTINES_003C4000_VALUES(X)

TU_UNIT_BEGIN(003c4000, ROUTINES)

#include "generated/units/003c4000/u_003c4000_images.inc"
#include "generated/units/003c4000/u_003c4000_timing.inc"
#include "generated/units/003c4000/u_003c4000_board.inc"
#include "generated/units/003c4000/u_003c4000_glyphs.inc"
#include "generated/units/003c4000/u_003c4000_printer.inc"
#include "generated/units/003c4000/u_003c4000_values.inc"

TU_UNIT_END(003c4000)
