// Unit 0x354000-0x357FFF: the end of the light block loading, the GS image
// block chains, the menu screens, boot and the main loop, the figure drawing
// passes, the model banks, the small matrix leaves and the table
// trigonometry. Each family's routines live in a file of their own (their
// lists in the .h, their code in the .inc); routines not listed answer as the
// dispatcher's miss.
#include "generated/units/common/all_entries.h"
#include "generated/units/00354000/e_00354000.h"

#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_cop.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"
#include "generated/helpers/fpu.h"

using namespace ee_regs;

#include "generated/units/00354000/u_00354000_banks.h"
#include "generated/units/00354000/u_00354000_boot.h"
#include "generated/units/00354000/u_00354000_chains.h"
#include "generated/units/00354000/u_00354000_fade.h"
#include "generated/units/00354000/u_00354000_frame.h"
#include "generated/units/00354000/u_00354000_grid.h"
#include "generated/units/00354000/u_00354000_leaves.h"
#include "generated/units/00354000/u_00354000_lights.h"
#include "generated/units/00354000/u_00354000_menu.h"
#include "generated/units/00354000/u_00354000_models.h"
#include "generated/units/00354000/u_00354000_modes.h"
#include "generated/units/00354000/u_00354000_panels.h"
#include "generated/units/00354000/u_00354000_passes.h"
#include "generated/units/00354000/u_00354000_setup.h"

// In address order.
#define ROUTINES(X)                                                                                  \
  ROUTINES_00354000_LIGHTS(X) ROUTINES_00354000_CHAINS(X) ROUTINES_00354000_GRID(X) ROUTINES_00354000_FADE(X) ROUTINES_00354000_PANELS(X) ROUTINES_00354000_MENU(X) ROUTINES_00354000_SETUP(X) ROUTINES_00354000_MATRIX(X) ROUTINES_00354000_PACKETS(X) ROUTINES_00354000_TEXTURES(X) ROUTINES_00354000_INDEX(X) ROUTINES_00354000_MODELS(X) ROUTINES_00354000_BANKS(X) ROUTINES_00354000_BOOT(X) \
  ROUTINES_00354000_FIGURE(X) ROUTINES_00354000_FLAGS(X) ROUTINES_00354000_LOOP(X) ROUTINES_00354000_DISPATCH(X) \
  ROUTINES_00354000_PASSES(X) ROUTINES_00354000_SYNC(X) ROUTINES_00354000_STEPS(X) ROUTINES_00354000_TRIG(X)

TU_UNIT_BEGIN(00354000, ROUTINES)

#include "generated/units/00354000/u_00354000_leaves.inc"
#include "generated/units/00354000/u_00354000_boot.inc"
#include "generated/units/00354000/u_00354000_frame.inc"
#include "generated/units/00354000/u_00354000_modes.inc"
#include "generated/units/00354000/u_00354000_passes.inc"
#include "generated/units/00354000/u_00354000_chains.inc"
#include "generated/units/00354000/u_00354000_grid.inc"
#include "generated/units/00354000/u_00354000_fade.inc"
#include "generated/units/00354000/u_00354000_panels.inc"
#include "generated/units/00354000/u_00354000_menu.inc"
#include "generated/units/00354000/u_00354000_lights.inc"
#include "generated/units/00354000/u_00354000_models.inc"
#include "generated/units/00354000/u_00354000_banks.inc"
#include "generated/units/00354000/u_00354000_setup.inc"

TU_UNIT_END(00354000)
