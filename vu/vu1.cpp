#include "vu/vu1.h"

#include <cstring>

VuRegs vu1_regs;
u32 vu_top_itop[4];

namespace {

constexpr u32 kOneFloat = 0x3F800000;

}  // namespace

void vu1_reset() {
  std::memset(&vu1_regs, 0, sizeof vu1_regs);
  vu1_regs.vf[0][3] = kOneFloat;
  std::memset(vu_top_itop, 0, sizeof vu_top_itop);
}

// No VU interpreter exists yet.
void vu0_callms(EeContext&, u32) {}
