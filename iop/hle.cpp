/*
 * Keeps the tables behind the HLE traps. An entry's index in g_entries is the id carried by a trap
 * word, and g_index leads from (library, export number) back to that index. Registering a known
 * pair swaps its handler in place, and a new pair is appended, so an id stays valid until
 * hle_clear. A trap ends in hle_dispatch, which runs the handler at that index. A pair looked up
 * through hle_id_for before it has a body gets a placeholder, which a later registration replaces
 * under the same id.
 */
#include "iop/hle.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <utility>

#include "iop/cpu.h"
#include "iop/heap.h"
#include "iop/threads.h"
#include "iop/trace.h"
#include "runtime/cost.h"

using ps2::iop::Cpu;
using ps2::iop::HleEntry;
using ps2::iop::HleHandler;
using ps2::iop::KernelStub;

namespace {

using Key = std::pair<std::string, u32>;

std::vector<HleEntry> g_entries;
std::map<Key, u32> g_index;
std::vector<KernelStub> g_stubs;
std::map<std::string, u32> g_guest_libraries;
std::map<std::string, u32> g_versions;
// Pairs already reported missing; kept for the whole run.
std::set<Key> g_missing;

i32 current_thread_id() {
  const IopThread* t = iop_current_thread();
  return t ? t->id : 0;
}

}  // namespace

u32 hle_register(std::string_view library, u32 export_number, HleHandler handler) {
  Key key{std::string(library), export_number};
  auto it = g_index.find(key);
  if (it != g_index.end()) {
    // Trap words already written with this id reach the new handler without being touched.
    g_entries[it->second].handler = std::move(handler);
    return it->second;
  }
  const u32 id = static_cast<u32>(g_entries.size());
  g_entries.push_back(HleEntry{key.first, export_number, std::move(handler)});
  g_index.emplace(std::move(key), id);
  return id;
}

i32 hle_lookup(std::string_view library, u32 export_number) {
  auto it = g_index.find(Key{std::string(library), export_number});
  return it == g_index.end() ? -1 : static_cast<i32>(it->second);
}

void hle_dispatch(Cpu& cpu, u32 id) {
  CostScope scope(kCostIopHle);
  if (id < g_entries.size()) {
    g_entries[id].handler(cpu);
    return;
  }
  iop_fault("bad HLE id");
}

void hle_missing_export(const std::string& library, u32 export_number, Cpu& cpu) {
  // emplace tells whether the pair was new, so a guest that keeps calling a missing export prints
  // one line.
  if (g_missing.emplace(library, export_number).second) {
    std::fprintf(stderr, "[iop] missing %s #%u called from 0x%08X\n", library.c_str(), export_number,
                 cpu.gpr[ps2::iop::kRa]);
  }
  cpu.gpr[ps2::iop::kV0] = 0;
}

namespace ps2::iop::kernel {

u32 hle_id_for(std::string_view library, u32 export_number) {
  const i32 id = hle_lookup(library, export_number);
  if (id >= 0) return static_cast<u32>(id);
  std::string name(library);
  // The lambda owns a copy of the name because it runs long after the caller's string_view may
  // have gone.
  return hle_register(library, export_number, [name, export_number](Cpu& cpu) {
    hle_missing_export(name, export_number, cpu);
  });
}

}  // namespace ps2::iop::kernel

u32 hle_kernel_stub(HleHandler handler) {
  // Each stub appends an entry, so the next one gets a higher number and does not replace its
  // handler. With 10 entries present the pair is ("kernel", 4106) and the id 10, giving the trap
  // word 0xFC00000A.
  const u32 id = hle_register("kernel", 4096 + static_cast<u32>(g_entries.size()), std::move(handler));
  const u32 address = iop_kernel_alloc(16);
  const u32 words[2] = {ps2::iop::kHleTrapWord | id, 0};
  // The kernel area lies far below the end of RAM, even when exhausted.
  std::memcpy(&iop_ram[address & kIopRamMask], words, sizeof(words));
  // Remembered so that a state load can write this run's trap word over the loaded RAM.
  g_stubs.push_back(KernelStub{address, id});
  return address;
}

void iop_register_library(std::string_view name, u32 table) {
  g_guest_libraries[std::string(name)] = table;
  if (ps2::iop::trace_iop()) {
    std::fprintf(stderr, "[iop] library %.*s at 0x%08X\n", static_cast<int>(name.size()), name.data(),
                 table);
  }
}

void hle_set_library_version(std::string_view name, u32 version) {
  g_versions[std::string(name)] = version;
}

void hle_trace(const char* library, const char* export_name, const Cpu& cpu) {
  if (!ps2::iop::trace_iop_hle()) return;
  using namespace ps2::iop;
  std::fprintf(stderr, "[iop-hle] %s:%s(%08X, %08X, %08X, %08X) ra 0x%08X thread %d\n", library,
               export_name, cpu.gpr[kA0], cpu.gpr[kA1], cpu.gpr[kA2], cpu.gpr[kA3], cpu.gpr[kRa],
               current_thread_id());
}

const std::vector<HleEntry>& hle_registry() { return g_entries; }
const std::vector<KernelStub>& hle_kernel_stubs() { return g_stubs; }
const std::map<std::string, u32>& iop_guest_libraries() { return g_guest_libraries; }
const std::map<std::string, u32>& hle_library_versions() { return g_versions; }
void iop_set_guest_libraries(std::map<std::string, u32> table) { g_guest_libraries = std::move(table); }

void hle_clear() {
  g_entries.clear();
  g_index.clear();
  g_stubs.clear();
  g_versions.clear();
  g_guest_libraries.clear();
}
