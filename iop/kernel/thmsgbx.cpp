// thmsgbx: message boxes queueing guest message addresses between threads.
#include "iop/bus.h"
#include "iop/cpu.h"
#include "iop/hle.h"
#include "iop/kernel/kernel.h"
#include "iop/kernel/threadman.h"
#include "iop/threads.h"

using ps2::iop::Cpu;
using ps2::iop::kA0;
using ps2::iop::kA1;
using ps2::iop::kV0;

namespace {

std::map<u32, IopMbx> g_boxes;

void ret(Cpu& c, i32 v) { c.gpr[kV0] = static_cast<u32>(v); }

IopMbx* find(u32 id) {
  const auto it = g_boxes.find(id);
  return it == g_boxes.end() ? nullptr : &it->second;
}

// Takes two guest words, attributes and option; the box starts with no messages and no receivers.
void create(Cpu& c) {
  const u32 p = c.gpr[kA0];
  IopMbx m;
  m.attr = iop_read32(p);
  m.option = iop_read32(p + 4);
  const u32 id = iop_next_object_id()++;
  g_boxes[id] = std::move(m);
  c.gpr[kV0] = id;
}

void destroy(Cpu& c) {
  const auto it = g_boxes.find(c.gpr[kA0]);
  if (it != g_boxes.end()) {
    // Receivers are woken before the erase, which destroys their queue. Messages still queued are
    // dropped as addresses only; the guest memory behind them is not touched.
    for (i32 id : it->second.receivers) {
      if (IopThread* t = iop_waiter_thread(id)) iop_wake(*t, kIopErrWaitDeleted);
    }
    g_boxes.erase(it);
  }
  ret(c, 0);
}

// The receiving exports take the destination first, the box second.
void receive(Cpu& c) {
  IopMbx* m = find(c.gpr[kA1]);
  if (!m) return ret(c, kIopErrUnknownMbx);
  ret(c, 0);
  const u32 dest = c.gpr[kA0];
  // A message is queued only when no receiver waits, and a receiver only when no message is
  // queued, so these functions never leave both queues filled.
  if (!m->messages.empty()) {
    iop_write32(dest, m->messages.front());
    m->messages.pop_front();
    return;
  }
  IopThread* t = iop_current_thread();
  if (!t) return;
  // The box queue holds just the thread id, so the destination is kept on the thread for
  // iop_send_mbx to write to.
  t->mbx_result_addr = dest;
  m->receivers.push_back(t->id);
  iop_block(c, kIopWaitMbx, c.gpr[kA1]);
}

// Never blocks. On an empty box it returns kIopErrMbxEmpty and leaves the destination as it was.
void poll(Cpu& c) {
  IopMbx* m = find(c.gpr[kA1]);
  if (!m) return ret(c, kIopErrUnknownMbx);
  if (m->messages.empty()) return ret(c, kIopErrMbxEmpty);
  iop_write32(c.gpr[kA0], m->messages.front());
  m->messages.pop_front();
  ret(c, 0);
}

}  // namespace

std::map<u32, IopMbx>& iop_mbxs() { return g_boxes; }

void iop_send_mbx(Cpu& cpu, u32 id, u32 message, bool reschedule) {
  IopMbx* m = find(id);
  if (!m) return ret(cpu, kIopErrUnknownMbx);
  ret(cpu, 0);
  if (m->receivers.empty()) {
    m->messages.push_back(message);
    return;
  }
  // The oldest receiver gets the message directly, without it passing through the message queue.
  const i32 tid = m->receivers.front();
  m->receivers.pop_front();
  if (IopThread* t = iop_waiter_thread(tid)) {
    // The address is stored before the wake, so that the receiver finds it in place when it runs.
    // A destination of 0 skips the store.
    if (t->mbx_result_addr != 0) iop_write32(t->mbx_result_addr, message);
    iop_wake(*t, 0);
  }
  if (reschedule) iop_request_reschedule();
}

namespace ps2::iop::kernel {

void install_thmsgbx() {
  constexpr const char* L = "thmsgbx";
  hle_set_library_version(L, 0x101);
  def(L, 4, "CreateMbx", create);
  def(L, 5, "DeleteMbx", destroy);
  // a0 is the box and a1 the message address, the reverse of the receiving exports, whose box is
  // in a1.
  def(L, 6, "SendMbx", [](Cpu& c) { iop_send_mbx(c, c.gpr[kA0], c.gpr[kA1], true); });
  def(L, 7, "iSendMbx", [](Cpu& c) { iop_send_mbx(c, c.gpr[kA0], c.gpr[kA1], false); });
  def(L, 8, "ReceiveMbx", receive);
  def(L, 9, "PollMbx", poll);
}

}  // namespace ps2::iop::kernel
