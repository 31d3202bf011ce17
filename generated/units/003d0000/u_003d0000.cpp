// Unit 0x3D0000-0x3D3FFF: the end of the shaded box that runs on from unit
// 0x3CC000; the camera shot sequence, the scene graph, draw lists, wave
// blocks and camera presets follow. Each family's routines live in a file
// of their own (their lists in the .h, their code in the .inc); routines
// not listed answer as the dispatcher's miss.
#include "generated/units/common/all_entries.h"
#include "generated/units/003d0000/e_003d0000.h"

#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"

using namespace ee_regs;

#include "generated/units/003d0000/u_003d0000_box.h"
#include "generated/units/003d0000/u_003d0000_wave.h"

// In address order.
#define ROUTINES(X) ROUTINES_003D0000_BOX(X) ROUTINES_003D0000_WAVE(X)

TU_UNIT_BEGIN(003d0000, ROUTINES)

#include "generated/units/003d0000/u_003d0000_box.inc"
#include "generated/units/003d0000/u_003d0000_wave.inc"

TU_UNIT_END(003d0000)
