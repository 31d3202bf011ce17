#pragma once
// A second, slow transcription of the table-B lattice-blended batch and the
// two particle-field sprite programs: one statement per step on the kit's
// scalar functions. The tests compare the production programs with it word
// for word.
#include "runtime/types.h"
#include "vu/vu_regs.h"

namespace vu1oracle {

// Lattice-blended vertex batch (11C4016D7C80A620).
void lattice(VuRegs* vu1, u8* data);
// Particle-field sprites, parameters from registers and the block at VI14
// (7448A6159EEC227D).
void field(VuRegs* vu1, u8* data);
// The same with its parameters loaded from data[0] to data[8] and the block
// at 9 (7AF56A62D6A66582).
void field_fixed(VuRegs* vu1, u8* data);

}  // namespace vu1oracle
