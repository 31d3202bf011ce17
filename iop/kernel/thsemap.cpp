// thsemap: counting semaphores with a FIFO of waiting threads.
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

std::map<u32, IopSema> g_semas;

void ret(Cpu& c, i32 v) { c.gpr[kV0] = static_cast<u32>(v); }

IopSema* find(u32 id) {
  const auto it = g_semas.find(id);
  return it == g_semas.end() ? nullptr : &it->second;
}

// Reads four guest words at a0: attributes, option, starting count and maximum. The last two are
// signed, which lets a maximum below 0 stand for no limit.
void create(Cpu& c) {
  const u32 p = c.gpr[kA0];
  IopSema s;
  s.attr = iop_read32(p);
  s.option = iop_read32(p + 4);
  s.count = static_cast<i32>(iop_read32(p + 8));
  s.max = static_cast<i32>(iop_read32(p + 12));
  const u32 id = iop_next_object_id()++;
  g_semas[id] = std::move(s);
  c.gpr[kV0] = id;
}

void destroy(Cpu& c) {
  const auto it = g_semas.find(c.gpr[kA0]);
  if (it == g_semas.end()) return ret(c, kIopErrUnknownSema);
  // Waiters wake with kIopErrWaitDeleted in place of the 0 that a signal would give them. This
  // comes before the erase because the queue is part of the entry.
  for (i32 id : it->second.waiters) {
    if (IopThread* t = iop_waiter_thread(id)) iop_wake(*t, kIopErrWaitDeleted);
  }
  g_semas.erase(it);
  // Asked for on every successful delete, even when nobody was waiting.
  iop_request_reschedule();
  ret(c, 0);
}

void wait(Cpu& c) {
  IopSema* s = find(c.gpr[kA0]);
  if (!s) return ret(c, kIopErrUnknownSema);
  // 0 is the result both when a unit is taken at once and when a signal later wakes the thread
  // with 0.
  ret(c, 0);
  if (s->count >= 1) {
    --s->count;
    return;
  }
  // Listed even when the block is refused: a later signal spends itself on it.
  const IopThread* t = iop_current_thread();
  s->waiters.push_back(t ? t->id : 0);
  iop_block(c, kIopWaitSema, c.gpr[kA0]);
}

// Takes a unit only when the count is above 0, so polling can never push it negative.
void poll(Cpu& c) {
  IopSema* s = find(c.gpr[kA0]);
  if (!s) return ret(c, kIopErrUnknownSema);
  if (s->count <= 0) return ret(c, kIopErrSemaZero);
  --s->count;
  ret(c, 0);
}

void refer(Cpu& c) {
  const IopSema* s = find(c.gpr[kA0]);
  if (!s) return ret(c, kIopErrUnknownSema);
  const u32 info = c.gpr[kA1];
  // The order is that of the guest structure filled here: the maximum comes before the count, and
  // the third word is a constant 0.
  const u32 words[6] = {s->attr,
                        s->option,
                        0,
                        static_cast<u32>(s->max),
                        static_cast<u32>(s->count),
                        static_cast<u32>(s->waiters.size())};
  for (u32 i = 0; i < 6; ++i) iop_write32(info + 4 * i, words[i]);
  ret(c, 0);
}

}  // namespace

std::map<u32, IopSema>& iop_semas() { return g_semas; }

void iop_signal_sema(Cpu& cpu, u32 id, bool reschedule) {
  IopSema* s = find(id);
  if (!s) return ret(cpu, kIopErrUnknownSema);
  ret(cpu, 0);
  if (!s->waiters.empty()) {
    // The unit goes straight to the oldest waiter.
    const i32 tid = s->waiters.front();
    // The count is not raised on this path. With count 0 and one waiter, a signal leaves the count
    // at 0 and the queue empty, so no other thread can take the unit in between.
    s->waiters.pop_front();
    if (IopThread* t = iop_waiter_thread(tid)) iop_wake(*t, 0);
    if (reschedule) iop_request_reschedule();
    return;
  }
  // At the maximum the signal is dropped but still returns 0: with max 1 and count 1 the count
  // stays 1. With max 0 it goes on to 2.
  if (s->count < s->max || s->max <= 0) ++s->count;
}

namespace ps2::iop::kernel {

void install_thsemap() {
  constexpr const char* L = "thsemap";
  hle_set_library_version(L, 0x101);
  def(L, 4, "CreateSema", create);
  def(L, 5, "DeleteSema", destroy);
  // The plain export and its twin share one body and differ only in the last argument.
  def(L, 6, "SignalSema", [](Cpu& c) { iop_signal_sema(c, c.gpr[kA0], true); });
  def(L, 7, "iSignalSema", [](Cpu& c) { iop_signal_sema(c, c.gpr[kA0], false); });
  def(L, 8, "WaitSema", wait);
  def(L, 9, "PollSema", poll);
  def(L, 11, "ReferSemaStatus", refer);
  def(L, 12, "iReferSemaStatus", refer);
}

}  // namespace ps2::iop::kernel
