// thevent: 32-bit event flags waited on with AND/OR patterns.
#include "iop/bus.h"
#include "iop/cpu.h"
#include "iop/hle.h"
#include "iop/kernel/kernel.h"
#include "iop/kernel/threadman.h"
#include "iop/threads.h"

using ps2::iop::Cpu;
using ps2::iop::kA0;
using ps2::iop::kA1;
using ps2::iop::kA2;
using ps2::iop::kA3;
using ps2::iop::kV0;

namespace {

// Keyed by the id that create returns. Map entries stay put, so a pointer from find holds until
// destroy erases that very entry, even if other flags come and go.
std::map<u32, IopEventFlag> g_flags;

// Error codes go to the guest as two's complement, so -409 is read from v0 as 0xFFFFFE67.
void ret(Cpu& c, i32 v) { c.gpr[kV0] = static_cast<u32>(v); }

IopEventFlag* find(u32 id) {
  const auto it = g_flags.find(id);
  return it == g_flags.end() ? nullptr : &it->second;
}

// A pattern of 0 is always met in AND mode and never in OR mode.
bool met(u32 pattern, u32 mode, u32 bits) {
  // With pattern 0x3 and bits 0x1, OR mode is met, while AND mode still waits for bit 1.
  return (mode & kIopEventFlagOr) ? (bits & pattern) != 0 : (bits & pattern) == pattern;
}

// The result address gets the bits as they were before the clearing.
void succeed(IopEventFlag& f, u32 pattern, u32 mode, u32 result_address) {
  if (result_address != 0) iop_write32(result_address, f.bits);
  // With bits 0x7 and pattern 0x3 this leaves 0x4. If both clearing modes are given, the next line
  // wins and leaves 0.
  if (mode & kIopEventFlagClearPattern) f.bits &= ~pattern;
  if (mode & kIopEventFlagClearAll) f.bits = 0;
}

// Reads three guest words at a0: attributes, option and starting bits.
void create(Cpu& c) {
  const u32 p = c.gpr[kA0];
  IopEventFlag f;
  f.attr = iop_read32(p);
  f.option = iop_read32(p + 4);
  f.bits = iop_read32(p + 8);
  // The function returns a reference, so the increment moves on the sequence that the other object
  // kinds draw from too.
  const u32 id = iop_next_object_id()++;
  g_flags[id] = std::move(f);
  c.gpr[kV0] = id;
}

void destroy(Cpu& c) {
  const auto it = g_flags.find(c.gpr[kA0]);
  if (it == g_flags.end()) return ret(c, kIopErrUnknownEventFlag);
  // The queue lives inside the entry, so the waiters must be woken before the erase.
  for (i32 id : it->second.waiters) {
    if (IopThread* t = iop_waiter_thread(id)) iop_wake(*t, kIopErrWaitDeleted);
  }
  g_flags.erase(it);
  ret(c, 0);
}

void clear(Cpu& c) {
  IopEventFlag* f = find(c.gpr[kA0]);
  if (!f) return ret(c, kIopErrUnknownEventFlag);
  // a1 is the mask of bits to keep, not the bits to clear: 0xF with a1 = 0xFFFFFFFE becomes 0xE.
  f->bits &= c.gpr[kA1];
  ret(c, 0);
}

void wait(Cpu& c) {
  IopEventFlag* f = find(c.gpr[kA0]);
  if (!f) return ret(c, kIopErrUnknownEventFlag);
  // v0 is written before the thread may block; nothing here touches it after iop_block.
  ret(c, 0);
  const u32 pattern = c.gpr[kA1];
  const u32 mode = c.gpr[kA2];
  const u32 result = c.gpr[kA3];
  if (met(pattern, mode, f->bits)) return succeed(*f, pattern, mode, result);
  IopThread* t = iop_current_thread();
  if (!t) return;
  // The queue holds only thread ids, so the condition is kept on the thread, where
  // iop_set_event_flag reads it back to test and serve the waiter.
  t->ef_pattern = pattern;
  t->ef_mode = mode;
  t->ef_result_addr = result;
  f->waiters.push_back(t->id);
  iop_block(c, kIopWaitEventFlag, c.gpr[kA0]);
}

// Makes the same test as wait but never queues. When the pattern is not met, neither the bits nor
// the result address is touched.
void poll(Cpu& c) {
  IopEventFlag* f = find(c.gpr[kA0]);
  if (!f) return ret(c, kIopErrUnknownEventFlag);
  const u32 pattern = c.gpr[kA1];
  const u32 mode = c.gpr[kA2];
  if (!met(pattern, mode, f->bits)) return ret(c, kIopErrEventFlagCondition);
  succeed(*f, pattern, mode, c.gpr[kA3]);
  ret(c, 0);
}

void refer(Cpu& c) {
  const IopEventFlag* f = find(c.gpr[kA0]);
  if (!f) return ret(c, kIopErrUnknownEventFlag);
  const u32 info = c.gpr[kA1];
  // The third word is a constant 0, because the record keeps only the current bits and not the
  // ones it was created with.
  const u32 words[5] = {f->attr, f->option, 0, f->bits, static_cast<u32>(f->waiters.size())};
  for (u32 i = 0; i < 5; ++i) iop_write32(info + 4 * i, words[i]);
  ret(c, 0);
}

}  // namespace

std::map<u32, IopEventFlag>& iop_event_flags() { return g_flags; }

// v0 of the caller reports only whether the flag exists; waiters get their own result through
// iop_wake.
void iop_set_event_flag(Cpu& cpu, u32 id, u32 bits, bool reschedule) {
  IopEventFlag* f = find(id);
  if (!f) return ret(cpu, kIopErrUnknownEventFlag);
  f->bits |= bits;
  ret(cpu, 0);
  // Each waiter is tested against the bits as the earlier ones left them.
  for (auto it = f->waiters.begin(); it != f->waiters.end();) {
    IopThread* t = iop_waiter_thread(*it);
    // An unmet waiter is passed over and keeps its place, so one further back with an easier
    // pattern can still be served.
    if (!t || !met(t->ef_pattern, t->ef_mode, f->bits)) {
      ++it;
      continue;
    }
    // Two waiters on 0x1, the first with the clear-pattern mode: setting 0x1 wakes the first,
    // clears the bit and leaves the second queued.
    succeed(*f, t->ef_pattern, t->ef_mode, t->ef_result_addr);
    iop_wake(*t, 0);
    // Erasing from a deque invalidates its iterators, so the walk goes on from the one returned,
    // and the loop header has no increment.
    it = f->waiters.erase(it);
    if (reschedule) iop_request_reschedule();
  }
}

namespace ps2::iop::kernel {

void install_thevent() {
  constexpr const char* L = "thevent";
  hle_set_library_version(L, 0x101);
  def(L, 4, "CreateEventFlag", create);
  def(L, 5, "DeleteEventFlag", destroy);
  def(L, 6, "SetEventFlag", [](Cpu& c) { iop_set_event_flag(c, c.gpr[kA0], c.gpr[kA1], true); });
  def(L, 7, "iSetEventFlag", [](Cpu& c) { iop_set_event_flag(c, c.gpr[kA0], c.gpr[kA1], false); });
  def(L, 8, "ClearEventFlag", clear);
  // Clear, poll and refer never ask for a reschedule, so one body serves both export numbers.
  def(L, 9, "iClearEventFlag", clear);
  def(L, 10, "WaitEventFlag", wait);
  def(L, 11, "PollEventFlag", poll);
  def(L, 12, "iPollEventFlag", poll);
  def(L, 13, "ReferEventFlagStatus", refer);
  def(L, 14, "iReferEventFlagStatus", refer);
}

}  // namespace ps2::iop::kernel
