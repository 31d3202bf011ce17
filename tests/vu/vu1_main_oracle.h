#pragma once
// A second, slow transcription of the game's main VU1 vertex routine: the
// packet walk, the header, the shared vertex stage and the ten paths, one
// statement per step on the kit's scalar functions. The tests compare the
// production programs with it word for word.
#include "runtime/types.h"
#include "vu/vu_regs.h"

namespace vu1oracle {

// The whole routine with its opening kick, XTOP and first header
// (98C7DF5B6B6D6D3C and 9B80C53573ED4717).
void main_routine(VuRegs* vu1, u8* data);
// The routine entered at its mode choice (133673A169058B58). It shares the
// loops of main_routine except at the two points where its own description
// differs: paths 0x4/0x400 read no q1 (a short-branch vertex keeps the
// previous VF24), and path 0x8 limits the fog before the guard band.
void main_at_mode_choice(VuRegs* vu1, u8* data);

}  // namespace vu1oracle
