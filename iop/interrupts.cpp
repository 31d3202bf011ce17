/*
 * Keeps the handler table by line and turns pending lines into guest calls. Each delivery round
 * takes the next pending line, acknowledges it and calls its handler, if there is one, with the
 * registered argument. A handler that returns 0 gets its line disabled when the line is below 32.
 */
#include "iop/interrupts.h"

#include <cstdio>

#include "iop/bus.h"
#include "iop/clock.h"
#include "iop/guest_call.h"
#include "iop/threads.h"
#include "iop/trace.h"

namespace {

std::map<u32, IopIntrHandler> g_handlers;

}  // namespace

void iop_register_intr(u32 line, u32 handler, u32 argument, u32 mode) {
  g_handlers[line] = IopIntrHandler{handler, argument, mode};
  if (ps2::iop::trace_iop()) std::fprintf(stderr, "[iop] interrupt %u -> 0x%08X (arg 0x%X)\n", line, handler, argument);
}

void iop_release_intr(u32 line) { g_handlers.erase(line); }

std::map<u32, IopIntrHandler>& iop_intr_handlers() { return g_handlers; }

void iop_deliver_interrupts() {
  if (iop_intr_disabled() || iop_in_interrupt()) return;
  // A handler that keeps its line pending is called at most 64 times.
  for (int round = 0; round < 64; ++round) {
    const i32 next = iop_intc_next();
    if (next < 0) return;
    const u32 line = static_cast<u32>(next);
    // Acknowledged before the handler runs, so a request raised during the call is not wiped out
    // afterwards. A line without a handler is consumed here too.
    iop_intc_ack(line);
    auto it = g_handlers.find(line);
    if (it == g_handlers.end() || it->second.handler == 0) continue;
    // Copied: the handler may register or release entries.
    const IopIntrHandler entry = it->second;
    if (line == kIopLineSpu2 && ps2::iop::trace_iop()) {
      std::fprintf(stderr, "[iop] spu2 interrupt -> 0x%08X at %llu\n", entry.handler,
                   static_cast<unsigned long long>(iop_now()));
    }
    const u32 result = iop_call_guest(entry.handler, entry.argument, 0, 0, 0);
    if (line < 32 && result == 0) iop_intc_enable(line, false);
  }
}
