// The kernel reset at boot, the "eekern" save-state section and the
// end-of-run dump.
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "hw/io.h"
#include "kernel/calls.h"
#include "kernel/kernel.h"
#include "runtime/dispatch.h"
#include "runtime/memory.h"
#include "runtime/options.h"
#include "state/stream.h"

namespace ps2::kernel {

namespace {

constexpr u32 kVectorTable = 0x1800;
constexpr u32 kVectorBytes = 1024;
// The records are written as raw bytes, so a change to one of these structs changes the state
// file's layout.
constexpr std::size_t kThreadRecord = sizeof(EeThread);
constexpr std::size_t kAlarmRecord = sizeof(EeAlarm);
constexpr std::size_t kHandlerRecord = sizeof(EeHandlerEntry);
// The fixed part of a saved semaphore: id, five fields, the waiter count.
constexpr std::size_t kSemaRecordMin = 7 * 4;
constexpr i32 kFirstAlarm = 1;
constexpr i32 kLastAlarm = kMaxAlarms - 1;

constexpr u32 kIntcStatAddr = 0x1000F000;
constexpr u32 kIntcMaskAddr = 0x1000F010;
constexpr int kStatus = 12;
constexpr u32 kStackScanWords = 512;
constexpr u32 kCodeLow = 0x100000;
constexpr u32 kCodeHigh = 0x617A13;

// Stored as one byte; a nonzero byte loads as true.
void io_u8(state::Stream& s, bool& flag) {
  u8 b = flag ? 1 : 0;
  s.io(&b, 1);
  flag = b != 0;
}

void io_i32(state::Stream& s, i32& v) { s.io(&v, 4); }

[[noreturn]] void bad(const char* what) {
  throw std::runtime_error(std::string("state file holds a bad EE ") + what + " id");
}

// Writes the number of threads, then id and record in ascending id order. Loading empties the
// table first and refills it from the same layout.
void serialize_threads(state::Stream& s) {
  KernelState& k = kstate();
  u32 n = 0;
  if (s.writing) {
    for (const auto& t : k.threads) n += t ? 1 : 0;
    s.u32v(n);
    for (int id = 1; id < kMaxThreads; ++id) {
      if (!k.threads[id]) continue;
      u32 sid = static_cast<u32>(id);
      s.u32v(sid);
      s.io(k.threads[id].get(), kThreadRecord);
    }
    return;
  }
  s.u32v(n);
  // An entry takes 4 + 768 = 772 bytes. The count is checked before the old threads are dropped.
  s.check_count(n, 4 + kThreadRecord);
  for (auto& t : k.threads) t.reset();
  for (u32 i = 0; i < n; ++i) {
    u32 id = 0;
    s.u32v(id);
    // Ids run from 1 to 255, and a slot filled earlier in this load means the file names the same
    // thread twice.
    if (id == 0 || id >= kMaxThreads || k.threads[id]) bad("thread");
    auto t = std::make_unique<EeThread>();
    s.io(t.get(), kThreadRecord);
    // The id is stored twice, before the record and inside it, and both must name the same slot.
    if (t->id != static_cast<i32>(id)) bad("thread");
    t->reserved0 = 0;
    std::memset(t->reserved1, 0, sizeof t->reserved1);
    t->status = static_cast<i32>(t->status);  // files a ready thread with the scheduler
    k.threads[id] = std::move(t);
  }
}

void serialize_semas(state::Stream& s) {
  KernelState& k = kstate();
  u32 n = static_cast<u32>(k.semas.size());
  s.u32v(n);
  if (s.writing) {
    for (auto& [id, sema] : k.semas) {
      u32 sid = static_cast<u32>(id);
      s.u32v(sid);
      serialize_sema(s, sema);
    }
    return;
  }
  s.check_count(n, kSemaRecordMin);
  k.semas.clear();
  rebuild_sema_table();  // no pointer into the old table survives a failed load
  for (u32 i = 0; i < n; ++i) {
    u32 id = 0;
    s.u32v(id);
    // Semaphore ids start at 0, so just the upper bound is tested; a stored -1 reads as 0xFFFFFFFF
    // and fails it.
    if (id >= kMaxSemas || k.semas.count(static_cast<i32>(id)) != 0) bad("semaphore");
    // Indexing the map creates the entry. The direct table stays empty until serialize rebuilds it
    // after this function.
    serialize_sema(s, k.semas[static_cast<i32>(id)]);
  }
}

// Holds the alarm records alone. The events that fire them are queued elsewhere and get their
// action from alarm_action.
void serialize_alarms(state::Stream& s) {
  KernelState& k = kstate();
  u32 n = static_cast<u32>(k.alarms.size());
  s.u32v(n);
  if (s.writing) {
    for (auto& [id, alarm] : k.alarms) {
      u32 aid = static_cast<u32>(id);
      s.u32v(aid);
      s.io(&alarm, kAlarmRecord);
    }
    return;
  }
  s.check_count(n, 4 + kAlarmRecord);
  k.alarms.clear();
  for (u32 i = 0; i < n; ++i) {
    u32 id = 0;
    s.u32v(id);
    const i32 aid = static_cast<i32>(id);
    // Compared as a signed number, so the lower bound catches both 0 and a stored 0xFFFFFFFF,
    // which becomes -1.
    if (aid < kFirstAlarm || aid > kLastAlarm || k.alarms.count(aid) != 0) bad("alarm");
    EeAlarm& a = k.alarms[aid];
    s.io(&a, kAlarmRecord);
    a.reserved = 0;
  }
}

void serialize_fired(state::Stream& s) {
  auto& fired = kstate().fired_alarms;
  u32 n = static_cast<u32>(fired.size());
  s.u32v(n);
  if (!s.writing) {
    s.check_count(n, 4);
    // Sized up front so that the loop below serves both reading and writing. An id without an
    // alarm record is harmless, as delivery skips it.
    fired.assign(n, 0);
  }
  for (i32& id : fired) io_i32(s, id);
}

// Candidate return addresses on a stack: words in the code range where
// translated code exists, read straight from RAM.
void print_stack(u32 sp) {
  std::fprintf(stderr, "[thread]   stack:");
  for (u32 i = 0; i < kStackScanWords; ++i) {
    // Added in 64 bits: with sp at 0xFFFFFFFC a 32-bit sum would wrap to 0 on the second word and
    // print from the bottom of RAM.
    const u64 a = static_cast<u64>(sp) + 4ull * i;
    if (a + 4 > kEeRamSize) break;
    u32 w;
    std::memcpy(&w, ps2::ee_ram + a, 4);
    if (w >= kCodeLow && w <= kCodeHigh && (w & 3) == 0 && unit_has_code(w)) std::fprintf(stderr, " %08X", w);
  }
  std::fprintf(stderr, "\n");
}

}  // namespace

void reset() {
  KernelState& k = kstate();
  for (auto& t : k.threads) t.reset();
  k.semas.clear();
  // The direct table points into the map just cleared, so it has to be emptied along with it.
  rebuild_sema_table();
  k.intc_handlers.clear();
  k.dmac_handlers.clear();
  k.alarms.clear();
  k.fired_alarms.clear();
  k.current = 0;
  // Starting at 1 keeps 0 free, which add_handler takes as "put it first".
  k.next_handler_id = 1;
  k.reschedule = false;
  k.in_handler = false;
  k.handler_stack.clear();
  k.osd_config = options.widescreen ? 4u : 0u;
  std::memset(ps2::ee_ram + kVectorTable, 0, kVectorBytes);
}

// Goes field by field because the waiter queue is a deque and can't be stored raw. The id is
// handled by the caller, and queue order is kept, so the oldest waiter is still first after a
// load.
void serialize_sema(state::Stream& s, EeSema& sema) {
  io_i32(s, sema.count);
  io_i32(s, sema.max_count);
  io_i32(s, sema.initial_count);
  s.u32v(sema.attr);
  s.u32v(sema.option);
  u32 w = static_cast<u32>(sema.waiters.size());
  s.u32v(w);
  if (!s.writing) {
    s.check_count(w, 4);
    sema.waiters.assign(w, 0);
  }
  for (i32& id : sema.waiters) io_i32(s, id);
}

void serialize_handlers(state::Stream& s, std::vector<EeHandlerEntry>& list) {
  u32 n = static_cast<u32>(list.size());
  s.u32v(n);
  if (!s.writing) {
    s.check_count(n, kHandlerRecord);
    list.resize(n);
  }
  // An empty vector may have a null data pointer, so nothing is transferred for it.
  if (n != 0) s.io(list.data(), n * kHandlerRecord);
}

// Reading and writing share this one sequence, so the order of the calls is the file format.
// Saving is refused inside a handler because call_guest keeps the interrupted context in a local
// variable on the host stack, which the section can't hold.
void serialize(state::Stream& s) {
  KernelState& k = kstate();
  s.section("eekern");
  if (s.writing && (k.in_handler || !k.handler_stack.empty()))
    throw std::runtime_error("the EE is inside an interrupt handler");
  serialize_threads(s);
  serialize_semas(s);
  // After a load the map holds new entries, and signal_sema and wait_sema find semaphores through
  // this table alone.
  rebuild_sema_table();
  serialize_handlers(s, k.intc_handlers);
  serialize_handlers(s, k.dmac_handlers);
  serialize_alarms(s);
  io_i32(s, k.current);
  io_i32(s, k.next_handler_id);
  s.u64v(k.ready_sequence);
  io_u8(s, k.reschedule);
  serialize_fired(s);
  s.u32v(k.vsync_flag_addr);
  s.u32v(k.vsync_csr_addr);
  s.u32v(k.osd_config);
  s.u32v(k.boot_argc);
  s.u32v(k.boot_argv);
}

void dump() {
  const KernelState& k = kstate();
  const EeContext& c = live_context;
  std::fprintf(stderr, "[kernel] status 0x%08X gp 0x%08X intc_stat 0x%08X intc_mask 0x%08X in_handler %d\n",
               c.cop0[kStatus], arg(c, kGp), ps2::hw::io_read32(kIntcStatAddr),
               ps2::hw::io_read32(kIntcMaskAddr), k.in_handler ? 1 : 0);
  for (const EeHandlerEntry& e : k.intc_handlers)
    std::fprintf(stderr, "[kernel] intc cause %u handler 0x%08X gp 0x%08X\n", e.cause, e.handler, e.gp);
  for (int id = 1; id < kMaxThreads; ++id) {
    const EeThread* t = k.threads[id].get();
    if (t == nullptr) continue;
    // The current thread's registers are in the live context, and its record holds older values,
    // so pc, ra and sp are chosen by this flag.
    const bool live = id == k.current;
    const u32 pc = live ? c.pc : t->context.pc;
    const u32 ra = live ? arg(c, kRa) : static_cast<u32>(t->context.gpr[kRa].lo);
    const u32 sp = live ? arg(c, kSp) : static_cast<u32>(t->context.gpr[kSp].lo);
    std::fprintf(stderr, "[thread] %d status %d prio %d wait %d/%d pc 0x%08X ra 0x%08X\n", t->id,
                 static_cast<i32>(t->status), t->current_priority, t->wait_type, t->wait_id, pc, ra);
    print_stack(sp);
  }
  for (const auto& [id, sema] : k.semas)
    if (!sema.waiters.empty())
      std::fprintf(stderr, "[sema] %d count %d waiters %zu\n", id, sema.count, sema.waiters.size());
}

}  // namespace ps2::kernel
