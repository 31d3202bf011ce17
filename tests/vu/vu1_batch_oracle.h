#pragma once
// A second, slow transcription of the native vertex batch programs:
// one statement per step, scalar kit functions, no shortcuts. The tests
// compare the production programs with it word for word.
#include "runtime/types.h"
#include "vu/vu_regs.h"

namespace vu1oracle {

// Two-matrix vertex batch (5F80CD7495C60712, A2ABDB5D0F30DEC2).
void two_matrix(VuRegs* vu1, u8* data);
// Perspective batch with generated texture coordinates (73EA8BBC782DC3F4).
void perspective(VuRegs* vu1, u8* data);
// Lit perspective batch entered at its loop head (D2BDA22CF6A114B5).
void lit(VuRegs* vu1, u8* data);
// Lit two-matrix perspective batch (F2C69F04EBB78E77).
void lit_two_matrix(VuRegs* vu1, u8* data);
// Table-B two-matrix batch with its depth from the first matrix
// (A0FC7A2135476C8A).
void b_two_matrix(VuRegs* vu1, u8* data);

}  // namespace vu1oracle
