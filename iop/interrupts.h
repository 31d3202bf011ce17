#pragma once
// The interrupt handler table of the IOP kernel and the delivery of pending
// lines: each handler runs as a guest call.
#include <map>

#include "runtime/types.h"

// One entry of the interrupt handler table; the mode is kept, not used.
struct IopIntrHandler {
  u32 handler = 0;
  u32 argument = 0;
  u32 mode = 0;
};

// RegisterIntrHandler: replaces any earlier entry of the line.
void iop_register_intr(u32 line, u32 handler, u32 argument, u32 mode);
// ReleaseIntrHandler: drops the line's entry, if any.
void iop_release_intr(u32 line);
// The table keyed by line (the boot empties it; "iopkern" stores it).
std::map<u32, IopIntrHandler>& iop_intr_handlers();

// Runs the handlers of pending lines as guest calls, at most 64 per call;
// nothing while interrupts are disabled or a guest call runs.
void iop_deliver_interrupts();
