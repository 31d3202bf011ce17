// The IOP's RAM and its live register file, which every part of the IOP
// reaches; the interpreter, the bus, the thread kernel and the libraries all
// build on them.
#include "iop/cpu.h"

alignas(16) u8 iop_ram[kIopRamSize];
ps2::iop::Cpu iop_cpu{};
