// Counting semaphores with first-in-first-out waiter queues.
#include <cstdio>

#include "generated/helpers/ee_memory.h"
#include "kernel/calls.h"
#include "kernel/kernel.h"

namespace ps2::kernel {

namespace {

// The waits of SignalSema/WaitSema go through the direct table.
EeSema* direct(i32 id) { return id >= 0 && id < kMaxSemas ? kstate().sema_direct[id] : nullptr; }

EeSema* ordered(i32 id) {
  auto& m = kstate().semas;
  const auto it = m.find(id);
  return it == m.end() ? nullptr : &it->second;
}

// The thread a queued id names, when it still waits on this semaphore. A
// deleted thread, or one whose id was reused or whose wait ended some other
// way (StartThread does not look), takes the signal without being woken.
EeThread* waiting_thread(i32 waiter, i32 sema_id) {
  EeThread* t = find_thread(waiter);
  if (t == nullptr) return nullptr;
  if ((t->status != kWait && t->status != kWaitSuspend) || t->wait_type != kWaitSema ||
      t->wait_id != sema_id)
    return nullptr;
  return t;
}

void wake_waiter(EeThread& t, i32 v0) {
  t.wait_type = kWaitNone;
  t.context.gpr[kV0].lo = static_cast<u64>(static_cast<i64>(v0));
  if (t.status == kWaitSuspend) {
    t.status = kSuspend;
  } else {
    t.status = kReady;
    requeue(t, true);
  }
}

}  // namespace

i32 free_sema_id() {
  const auto& m = kstate().semas;
  i32 id = 0;
  // The map is ordered: the first gap is the lowest free id.
  for (const auto& [used, sema] : m) {
    if (used != id) break;
    ++id;
  }
  return id < kMaxSemas ? id : -1;
}

void rebuild_sema_table() {
  KernelState& k = kstate();
  k.sema_direct.fill(nullptr);
  for (auto& [id, sema] : k.semas)
    if (id >= 0 && id < kMaxSemas) k.sema_direct[id] = &sema;
}

void sys_create_sema(EeContext& c) {
  const u32 rec = arg(c, kA0);
  EeSema s;
  (void)ee_load32(rec);  // the count word is read but not used
  s.max_count = static_cast<i32>(ee_load32(rec + 4));
  s.initial_count = static_cast<i32>(ee_load32(rec + 8));
  s.attr = ee_load32(rec + 16);
  s.option = ee_load32(rec + 20);
  s.count = s.initial_count;
  const i32 id = free_sema_id();
  if (id < 0) return set_v0(c, -1);
  kstate().semas.emplace(id, std::move(s));
  rebuild_sema_table();
  set_v0(c, id);
}

void sys_delete_sema(EeContext& c) {
  KernelState& k = kstate();
  const i32 id = static_cast<i32>(arg(c, kA0));
  const auto it = k.semas.find(id);
  if (it == k.semas.end()) return set_v0(c, -1);
  for (const i32 w : it->second.waiters)
    if (EeThread* t = waiting_thread(w, id)) wake_waiter(*t, kErrDeleted);
  k.semas.erase(it);
  rebuild_sema_table();
  set_v0(c, id);
  reschedule();
}

void signal_sema(EeContext& c, i32 id, bool interrupt_form) {
  EeSema* s = direct(id);
  if (s == nullptr) return set_v0(c, -1);
  set_v0(c, id);
  if (s->waiters.empty()) {
    // Held at the max: the disc client signals its binary locks twice per
    // asynchronous command and relies on the count staying at 1.
    if (s->count < s->max_count) ++s->count;
  } else {
    const i32 w = s->waiters.front();
    s->waiters.pop_front();
    if (EeThread* t = waiting_thread(w, id)) wake_waiter(*t, id);
  }
  if (!interrupt_form) reschedule();
}

void wait_sema(EeContext& c, i32 id) {
  KernelState& k = kstate();
  EeSema* s = direct(id);
  if (s == nullptr) return set_v0(c, -1);
  set_v0(c, id);
  if (s->count > 0) {
    --s->count;
    return;
  }
  if (k.in_handler) {
    const u32 handler = k.handler_stack.empty() ? 0 : k.handler_stack.back();
    std::fprintf(stderr,
                 "[kernel] WaitSema(%d) inside an interrupt handler (ra 0x%08X, thread %d, handler 0x%08X)\n",
                 id, arg(c, kRa), k.current, handler);
    return;
  }
  if (current_thread() == nullptr) return;  // nothing to block
  s->waiters.push_back(k.current);
  block_current_thread(kWaitSema, id);
}

void sys_poll_sema(EeContext& c) {
  const i32 id = static_cast<i32>(arg(c, kA0));
  EeSema* s = ordered(id);
  if (s == nullptr || s->count <= 0) return set_v0(c, -1);
  --s->count;
  set_v0(c, id);
}

void sys_refer_sema_status(EeContext& c) {
  const i32 id = static_cast<i32>(arg(c, kA0));
  const EeSema* s = ordered(id);
  if (s == nullptr) return set_v0(c, -1);
  const u32 rec = arg(c, kA1);
  const u32 words[6] = {static_cast<u32>(s->count),         static_cast<u32>(s->max_count),
                        static_cast<u32>(s->initial_count), static_cast<u32>(s->waiters.size()),
                        s->attr,                            s->option};
  for (u32 i = 0; i < 6; ++i) ee_store32(rec + 4 * i, words[i]);
  set_v0(c, id);
}

}  // namespace ps2::kernel
