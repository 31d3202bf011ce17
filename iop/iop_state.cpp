// The "iop" save-state section: registers, RAM, the kernel tables
// ("iopkern") and the IOP's device sections nested in a fixed order.
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "cdvd/cdvdfsv.h"
#include "cdvd/cdvdman.h"
#include "iop/bus.h"
#include "iop/clock.h"
#include "iop/cpu.h"
#include "iop/heap.h"
#include "iop/hle.h"
#include "iop/interrupts.h"
#include "iop/iop_state.h"
#include "iop/kernel/ioman.h"
#include "iop/kernel/ioplibs.h"
#include "iop/loader.h"
#include "iop/threads.h"
#include "sio2/sio2.h"
#include "spu2/spu2.h"
#include "state/stream.h"

using ps2::state::Stream;

namespace {

// Smallest stream size of one record, which check_count gets along with a loaded count. It must
// follow iop_thread_serialize: key, 13 words, ready sequence, context, six words and one flag
// byte.
constexpr std::size_t kThreadBytes = 4 + 13 * 4 + 8 + sizeof(ps2::iop::Cpu) + 6 * 4 + 1;
// Key, id, name length and four words; the characters of the name come on top.
constexpr std::size_t kModuleBytes = 4 + 4 + 4 + 4 * 4;
constexpr std::size_t kLibraryBytes = 4 + 4;
constexpr std::size_t kHandlerBytes = 4 + 12;
constexpr std::size_t kEventBytes = 8 + 8 + 20;
// relink looks for this word at the start of an import table.
constexpr u32 kImportMagic = 0x41E00000;

template <class T>
void field(Stream& s, T& v) {
  s.io(&v, sizeof v);
}

// Goes through one byte, so the stream does not depend on the size of bool; any nonzero byte loads
// as true.
void flag(Stream& s, bool& b) {
  u8 v = b ? 1 : 0;
  field(s, v);
  b = v != 0;
}

// A length word, then the characters without a terminator. On load the length is checked before
// the string is sized by it.
void text(Stream& s, std::string& t) {
  u32 n = static_cast<u32>(t.size());
  s.u32v(n);
  if (!s.writing) {
    s.check_count(n, 1);
    t.assign(n, '\0');
  }
  if (n) s.io(t.data(), n);
}

// On load `size` is overwritten by the stored count, so callers must loop over the returned value.
u32 count_of(Stream& s, std::size_t size, std::size_t item_bytes) {
  u32 n = static_cast<u32>(size);
  s.u32v(n);
  if (!s.writing) s.check_count(n, item_bytes);
  return n;
}

u32 ram32(u32 address) {
  u32 v = 0;
  std::memcpy(&v, &iop_ram[address & kIopRamMask & ~3u], 4);
  return v;
}

void ram_put32(u32 address, u32 v) { std::memcpy(&iop_ram[address & kIopRamMask & ~3u], &v, 4); }

void threads(Stream& s) {
  std::map<i32, IopThread>& table = iop_sched.threads;
  const u32 n = count_of(s, table.size(), kThreadBytes);
  if (s.writing) {
    for (auto& [id, t] : table) {
      u32 key = static_cast<u32>(id);
      s.u32v(key);
      iop_thread_serialize(s, t);
    }
    return;
  }
  table.clear();
  for (u32 i = 0; i < n; ++i) {
    u32 key = 0;
    s.u32v(key);
    // Starts from a fresh thread, so members outside the record, such as on_exit, keep their
    // defaults.
    IopThread t;
    iop_thread_serialize(s, t);
    table[static_cast<i32>(key)] = std::move(t);
  }
}

void modules(Stream& s) {
  std::map<i32, IopModule>& table = iop_module_map();
  const u32 n = count_of(s, table.size(), kModuleBytes);
  if (s.writing) {
    for (auto& [id, m] : table) {
      u32 key = static_cast<u32>(id);
      s.u32v(key);
      iop_module_serialize(s, m);
    }
    return;
  }
  table.clear();
  // A module started again after a load gets an empty argv[0].
  iop_module_paths().clear();
  for (u32 i = 0; i < n; ++i) {
    u32 key = 0;
    s.u32v(key);
    IopModule m;
    iop_module_serialize(s, m);
    table[static_cast<i32>(key)] = std::move(m);
  }
}

void guest_libraries(Stream& s) {
  // A copy, because the registry gives out only a const reference; a load fills it and replaces
  // the whole table at the end.
  std::map<std::string, u32> table = iop_guest_libraries();
  const u32 n = count_of(s, table.size(), kLibraryBytes);
  if (s.writing) {
    for (auto& [name, address] : table) {
      std::string t = name;
      u32 a = address;
      text(s, t);
      s.u32v(a);
    }
    return;
  }
  table.clear();
  for (u32 i = 0; i < n; ++i) {
    std::string name;
    u32 address = 0;
    text(s, name);
    s.u32v(address);
    table[name] = address;
  }
  iop_set_guest_libraries(std::move(table));
}

void handlers(Stream& s) {
  std::map<u32, IopIntrHandler>& table = iop_intr_handlers();
  const u32 n = count_of(s, table.size(), kHandlerBytes);
  if (s.writing) {
    for (auto& [line, h] : table) {
      u32 l = line;
      s.u32v(l);
      s.u32v(h.handler);
      s.u32v(h.argument);
      s.u32v(h.mode);
    }
    return;
  }
  table.clear();
  for (u32 i = 0; i < n; ++i) {
    u32 line = 0;
    IopIntrHandler h;
    s.u32v(line);
    s.u32v(h.handler);
    s.u32v(h.argument);
    s.u32v(h.mode);
    table[line] = h;
  }
}

void event_record(Stream& s, IopEvent& e) {
  s.u64v(e.time);
  s.u64v(e.sequence);
  s.u32v(e.kind);
  s.u32v(e.a);
  s.u32v(e.b);
  s.u32v(e.c);
  s.u32v(e.d);
}

void events(Stream& s) {
  if (s.writing) {
    // From a copy: the walk never changes the heap it saves.
    std::vector<IopEvent> list = iop_events_in_order();
    count_of(s, list.size(), kEventBytes);
    for (IopEvent& e : list) event_record(s, e);
    return;
  }
  // The 0 is a dummy, replaced by the count in the stream.
  const u32 n = count_of(s, 0, kEventBytes);
  iop_clock.heap.clear();
  for (u32 i = 0; i < n; ++i) {
    IopEvent e{};
    event_record(s, e);
    // Pushed with its stored time and sequence, so events due at the same time keep their order.
    iop_event_push(e);
  }
}

void scalars(Stream& s) {
  IopScheduler& k = iop_sched;
  field(s, k.current);
  field(s, k.next_id);
  field(s, iop_module_id_counter());
  s.u64v(k.ready_sequence);
  flag(s, k.reschedule);
  // The bump pointer and the interrupt mask are reached through accessors, so they pass through
  // locals and are set back only on load.
  u32 bump = iop_kernel_bump();
  s.u32v(bump);
  s.u64v(iop_clock.sequence);
  s.u64v(iop_clock.now);
  s.u64v(iop_clock.target);
  s.u64v(iop_clock.remainder);
  bool disabled = iop_intr_disabled();
  flag(s, disabled);
  flag(s, k.returned);
  s.u32v(k.return_stub);
  s.u32v(k.exit_stub);
  if (!s.writing) {
    iop_set_kernel_bump(bump);
    iop_set_intr_disabled(disabled);
  }
}

// Trap words in RAM carry the saving run's HLE ids: re-derive every import
// stub from (library, export number) and rewrite this run's kernel stubs.
void relink() {
  for (const auto& [id, m] : iop_module_map()) {
    // Limits the scan to one RAM size, whatever size the module record holds.
    const u64 n = std::min<u64>(m.size, kIopRamSize);
    // A table header takes 20 bytes, with the library name in bytes 12 to 19, so a match is tried
    // only where a whole header fits.
    for (u64 i = 0; i + 20 <= n; i += 4) {
      const u32 at = static_cast<u32>(m.base + i);
      if (ram32(at) != kImportMagic) continue;
      // The ninth byte stays zero and ends a name that fills all eight.
      char raw[9] = {};
      for (u32 c = 0; c < 8; ++c) raw[c] = static_cast<char>(iop_ram[(at + 12 + c) & kIopRamMask]);
      const std::string name(raw);
      // Stubs are pairs of words: a trap word, then 0x2400 with the export number in the low half.
      // For 0x24000007, hle_id_for looks up export 7, and an id of 12 rewrites the first word to
      // 0xFC00000C. The first pair of another shape ends the table.
      for (u64 st = i + 20; st + 8 <= n; st += 8) {
        const u32 stub = static_cast<u32>(m.base + st);
        const u32 w0 = ram32(stub), w1 = ram32(stub + 4);
        if ((w0 >> 26) == 2 && w1 == 0) continue;  // linked to a guest library
        if (w0 < ps2::iop::kHleTrapWord || (w1 & 0xFFFF0000) != 0x24000000) break;
        ram_put32(stub, ps2::iop::kHleTrapWord | ps2::iop::kernel::hle_id_for(name, w1 & 0xFFFF));
      }
    }
  }
  // The loaded RAM may hold other ids at these addresses, so each stub gets the id it has in this
  // run.
  for (const ps2::iop::KernelStub& stub : hle_kernel_stubs()) ram_put32(stub.address, ps2::iop::kHleTrapWord | stub.id);
}

}  // namespace

// One body serves both directions, so the order of these lines is the stream format.
void iop_thread_serialize(Stream& s, IopThread& t) {
  field(s, t.id);
  field(s, t.status);
  field(s, t.priority);
  field(s, t.initial_priority);
  s.u32v(t.entry);
  s.u32v(t.stack);
  s.u32v(t.stack_size);
  s.u32v(t.gp);
  s.u32v(t.attr);
  s.u32v(t.option);
  s.u32v(t.wakeup_count);
  s.u32v(t.wait_kind);
  s.u32v(t.wait_id);
  s.u64v(t.ready_sequence);
  // The context is copied as raw bytes, so a change to the layout of Cpu changes the format.
  s.io(&t.context, sizeof t.context);
  s.u32v(t.rpc_queue);
  s.u32v(t.rpc_request);
  s.u32v(t.ef_pattern);
  s.u32v(t.ef_mode);
  s.u32v(t.ef_result_addr);
  s.u32v(t.mbx_result_addr);
  field(s, t.intr_disabled);
}

void iop_module_serialize(Stream& s, IopModule& m) {
  field(s, m.id);
  text(s, m.name);
  s.u32v(m.base);
  s.u32v(m.size);
  s.u32v(m.entry);
  s.u32v(m.gp);
}

void iop_kernel_serialize(Stream& s) {
  s.section("iopkern");
  threads(s);
  modules(s);
  guest_libraries(s);
  serialize_map_u32_u32(s, iop_heap_blocks());
  handlers(s);
  events(s);
  scalars(s);
  // Needs the module table loaded above and the RAM that iop_serialize has already read.
  if (!s.writing) relink();
}

// A guest call in progress also lives on the host's stack, which the stream does not hold, so such
// a save is refused.
void iop_serialize(Stream& s) {
  if (s.writing) {
    // Refused before anything is written; the IOP stays as it is.
    if (iop_sched.depth > 0) throw std::runtime_error("the IOP is inside a guest call");
    for (const auto& [id, t] : iop_sched.threads) {
      // on_exit is not part of the thread record and would be lost on load.
      if (t.on_exit) throw std::runtime_error("an IOP module is still starting");
    }
  }
  s.section("iop");
  s.io(&iop_cpu, sizeof iop_cpu);
  // RAM has to come before the kernel tables: on load relink patches it, and reading it later
  // would undo the patches.
  s.io(iop_ram, kIopRamSize);
  iop_kernel_serialize(s);
  iop_libs_serialize(s);
  cdvd_serialize(s);
  cdvdfsv_serialize(s);
  iop_hw_serialize(s);
  sio2_serialize(s);
  spu2_serialize(s);
  iop_io_serialize(s);
}
