/*
 * Emulates the SIF registers the EE reads and writes; writes to register 3 add bits, and unknown
 * registers read as 0.
 */
#include "sif/sif.h"

namespace ps2::sif {

void set_reg(u32 reg, u32 value) {
  if (reg == 1) state.reg_main_addr = value;
  else if (reg == 3) state.reg_ms_flag |= value;
}

u32 get_reg(u32 reg) {
  switch (reg) {
    case 1: return state.reg_main_addr;
    case 2: return kIopCommandBuffer;
    case 3: return state.reg_ms_flag;
    case 4: return state.reg_sm_flag;
    case kCmdInit: return 1;
    default: return 0;
  }
}

}  // namespace ps2::sif
