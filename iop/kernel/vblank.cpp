#include "iop/kernel/vblank.h"

#include "iop/bus.h"
#include "iop/cpu.h"
#include "iop/guest_call.h"
#include "iop/hle.h"
#include "iop/kernel/kernel.h"
#include "iop/threads.h"

using ps2::iop::Cpu;
using ps2::iop::kA0;
using ps2::iop::kA1;
using ps2::iop::kA2;
using ps2::iop::kA3;
using ps2::iop::kV0;

namespace {

std::vector<IopVblankHandler> g_handlers;
std::vector<i32> g_start_waiters;
std::vector<i32> g_end_waiters;

constexpr u32 kEdgeStart = 0;
constexpr u32 kEdgeEnd = 1;

void wait_edge(Cpu& cpu, u32 edge) {
  cpu.gpr[kV0] = 0;
  IopThread* t = iop_current_thread();
  if (!t) return;
  iop_block(cpu, kIopWaitVblank, edge);
  // Listed only when it really waits: a refused block (inside a guest call)
  // must not leave an id that a later edge would wake out of another wait.
  if (t->status == kIopThreadWait && t->wait_kind == kIopWaitVblank) {
    (edge == kEdgeStart ? g_start_waiters : g_end_waiters).push_back(t->id);
  }
}

}  // namespace

std::vector<IopVblankHandler>& iop_vblank_handlers() { return g_handlers; }
std::vector<i32>& iop_vblank_start_waiters() { return g_start_waiters; }
std::vector<i32>& iop_vblank_end_waiters() { return g_end_waiters; }

void iop_vblank_notify(bool start) {
  std::vector<i32>& waiters = start ? g_start_waiters : g_end_waiters;
  const u32 edge = start ? kEdgeStart : kEdgeEnd;
  if (!waiters.empty()) {
    for (i32 id : waiters) {
      IopThread* t = iop_find_thread(id);
      // A thread released meanwhile may wait for something else by now.
      if (t && t->wait_kind == kIopWaitVblank && t->wait_id == edge) iop_wake(*t, 0);
    }
    waiters.clear();
    iop_request_reschedule();
  }
  // Handlers may register or release handlers; the walk is over a copy.
  const std::vector<IopVblankHandler> handlers = g_handlers;
  for (const IopVblankHandler& h : handlers) {
    if ((h.edge == 0) == start) iop_call_guest(h.handler, h.argument, 0, 0, 0);
  }
}

void iop_vblank_edge(bool start) {
  iop_intc_raise(start ? kIopLineVblankStart : kIopLineVblankEnd);
  iop_vblank_notify(start);
}

namespace ps2::iop::kernel {

void install_vblank() {
  hle_set_library_version("vblank", 0x101);
  def("vblank", 4, "WaitVblankStart", [](Cpu& c) { wait_edge(c, kEdgeStart); });
  def("vblank", 5, "WaitVblankEnd", [](Cpu& c) { wait_edge(c, kEdgeEnd); });
  def("vblank", 6, "WaitVblank", [](Cpu& c) { wait_edge(c, kEdgeStart); });
  def("vblank", 7, "WaitNonVblank", [](Cpu& c) { wait_edge(c, kEdgeEnd); });
  def("vblank", 8, "RegisterVblankHandler", [](Cpu& c) {
    g_handlers.push_back(IopVblankHandler{c.gpr[kA0], c.gpr[kA2], c.gpr[kA3]});
    c.gpr[kV0] = 0;
  });
  def("vblank", 9, "ReleaseVblankHandler", [](Cpu& c) {
    std::erase_if(g_handlers, [&](const IopVblankHandler& h) {
      return h.edge == c.gpr[kA0] && h.handler == c.gpr[kA1];
    });
    c.gpr[kV0] = 0;
  });
}

}  // namespace ps2::iop::kernel
