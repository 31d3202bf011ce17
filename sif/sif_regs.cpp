#include "sif/sif.h"

namespace ps2::sif {

namespace {

constexpr u32 kIopCommandBuffer = 0x1E000;
constexpr u32 kSysReg = 0x80000002;

u32 reg1 = 0;
u32 reg3 = 0;
u32 flag_word = 0;  // set by the SIF link once it exists

}  // namespace

void set_reg(u32 reg, u32 value) {
  if (reg == 1) reg1 = value;
  else if (reg == 3) reg3 |= value;
}

u32 get_reg(u32 reg) {
  switch (reg) {
    case 1: return reg1;
    case 2: return kIopCommandBuffer;
    case 3: return reg3;
    case 4: return flag_word;
    case kSysReg: return 1;
    default: return 0;
  }
}

}  // namespace ps2::sif
