#pragma once
// Registration of the resident IOP libraries.
#include <functional>

#include "runtime/types.h"

namespace ps2::iop {
struct Cpu;
}

namespace ps2::iop::kernel {

using Body = std::function<void(Cpu&)>;

// Registers `body` under (library, number) behind a wrapper that first
// prints the "[iop-hle]" trace line.
void def(const char* library, u32 number, const char* name, Body body);

// Resets the libraries' state and registers all sixteen libraries in order.
void hle_install();

void install_sysmem();
void install_loadcore();
void install_intrman();
void install_thbase();
void install_thsemap();
void install_thevent();
void install_thmsgbx();
void install_thfpool();
void install_thvpool();
void install_sysclib();
void install_stdio();
void install_modload();
void install_vblank();
void install_timrman();
void install_dmacman();
void install_heaplib();

// The ioman library (the IOP file layer).
void install_io();

}  // namespace ps2::iop::kernel
