// Unit 0x3D0000-0x3D3FFF: the end of the shaded box that runs on from unit
// 0x3CC000; the icon drawer, the camera shot sequence, the scene graph with
// its matrix stack, traversal, draw records and draw lists, the camera
// presets, the move history and repeat limits, the swap timers and the wave
// blocks and slots follow. Each family's routines live in a file of their
// own (their lists in the .h, their code in the .inc); routines not listed
// answer as the dispatcher's miss.
#include "generated/units/common/all_entries.h"
#include "generated/units/003d0000/e_003d0000.h"

#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"

using namespace ee_regs;

#include "generated/units/003d0000/u_003d0000_box.h"
#include "generated/units/003d0000/u_003d0000_draw.h"
#include "generated/units/003d0000/u_003d0000_icon.h"
#include "generated/units/003d0000/u_003d0000_limits.h"
#include "generated/units/003d0000/u_003d0000_name.h"
#include "generated/units/003d0000/u_003d0000_nodes.h"
#include "generated/units/003d0000/u_003d0000_presets.h"
#include "generated/units/003d0000/u_003d0000_scene.h"
#include "generated/units/003d0000/u_003d0000_shot.h"
#include "generated/units/003d0000/u_003d0000_stack.h"
#include "generated/units/003d0000/u_003d0000_swap.h"
#include "generated/units/003d0000/u_003d0000_walk.h"
#include "generated/units/003d0000/u_003d0000_wave.h"

// In address order.
#define ROUTINES(X) \
  ROUTINES_003D0000_BOX(X) \
  ROUTINES_003D0000_NAME(X) \
  ROUTINES_003D0000_ICON(X) \
  ROUTINES_003D0000_SHOT(X) \
  ROUTINES_003D0000_SCENE_SETUP(X) \
  ROUTINES_003D0000_DRAW_A(X) \
  ROUTINES_003D0000_WALK(X) \
  ROUTINES_003D0000_DRAW_B(X) \
  ROUTINES_003D0000_WALK_NODE(X) \
  ROUTINES_003D0000_DRAW_C(X) \
  ROUTINES_003D0000_NODES_POOL(X) \
  ROUTINES_003D0000_DRAW_D(X) \
  ROUTINES_003D0000_NODES_FIELDS(X) \
  ROUTINES_003D0000_SCENE_COPY(X) \
  ROUTINES_003D0000_NODES_HEAPS(X) \
  ROUTINES_003D0000_STACK(X) \
  ROUTINES_003D0000_DRAW_E(X) \
  ROUTINES_003D0000_SCENE_UTILITIES(X) \
  ROUTINES_003D0000_PRESETS(X) \
  ROUTINES_003D0000_LIMITS(X) \
  ROUTINES_003D0000_SWAP(X) \
  ROUTINES_003D0000_WAVE(X)

TU_UNIT_BEGIN(003d0000, ROUTINES)

#include "generated/units/003d0000/u_003d0000_box.inc"
#include "generated/units/003d0000/u_003d0000_draw.inc"
#include "generated/units/003d0000/u_003d0000_icon.inc"
#include "generated/units/003d0000/u_003d0000_limits.inc"
#include "generated/units/003d0000/u_003d0000_name.inc"
#include "generated/units/003d0000/u_003d0000_nodes.inc"
#include "generated/units/003d0000/u_003d0000_presets.inc"
#include "generated/units/003d0000/u_003d0000_scene.inc"
#include "generated/units/003d0000/u_003d0000_shot.inc"
#include "generated/units/003d0000/u_003d0000_stack.inc"
#include "generated/units/003d0000/u_003d0000_swap.inc"
#include "generated/units/003d0000/u_003d0000_walk.inc"
#include "generated/units/003d0000/u_003d0000_wave.inc"

TU_UNIT_END(003d0000)
