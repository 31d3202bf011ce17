// The IRX loader over any bytes: headers, sections and relocations are
// bounded before they are followed; the module is loaded, never started.
//
// Every input loads into the IOP as the boot leaves it. The boot itself (the
// HLE libraries registered anew) is most of an input's cost, so it runs once,
// and after each load what a load can change is put back: the module tables,
// the heap, and the module's block of IOP RAM (all its stores, relocations
// and import stubs included, lie in that block). A load that added to the HLE
// registry (an import from a library no one registered) boots afresh.
#include <cstring>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "fuzz/fuzz.h"
#include "fuzz/seed_tools.h"
#include "iop/boot.h"
#include "iop/cpu.h"
#include "iop/heap.h"
#include "iop/hle.h"
#include "iop/loader.h"

namespace {

struct Booted {
  std::vector<u8> ram;
  std::map<u32, u32> heap;
  std::map<i32, IopModule> modules;
  std::map<i32, std::string> paths;
  i32 next_id = 0;
  std::size_t hle = 0;
  u32 bump = 0;
};

Booted g_boot;

void boot() {
  iop_reset();
  g_boot.ram.assign(iop_ram, iop_ram + kIopRamSize);
  g_boot.heap = iop_heap_blocks();
  g_boot.modules = iop_module_map();
  g_boot.paths = iop_module_paths();
  g_boot.next_id = iop_module_id_counter();
  g_boot.hle = hle_registry().size();
  g_boot.bump = iop_kernel_bump();
}

// The IOP as boot() left it again.
void put_back() {
  if (hle_registry().size() != g_boot.hle || iop_kernel_bump() != g_boot.bump) return boot();
  for (const auto& [id, m] : iop_module_map()) {
    if (g_boot.modules.count(id) != 0 || m.base >= kIopRamSize) continue;
    const u32 n = m.size < kIopRamSize - m.base ? m.size : kIopRamSize - m.base;
    std::memcpy(&iop_ram[m.base], &g_boot.ram[m.base], n);
  }
  iop_heap_blocks() = g_boot.heap;
  iop_module_map() = g_boot.modules;
  iop_module_paths() = g_boot.paths;
  iop_module_id_counter() = g_boot.next_id;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool booted = [] {
    iop_set_trace(false, false);
    boot();
    return true;
  }();
  (void)booted;
  const i32 id = iop_load_irx(std::span<const u8>(data, size), "host0:fuzz.irx");
  if (fuzz::digests) {
    std::uint64_t h = fuzz::digest(&id, sizeof id);
    for (const auto& [at, bytes] : iop_heap_blocks()) h = fuzz::digest(&bytes, 4, fuzz::digest(&at, 4, h));
    for (const auto& [n, m] : iop_module_map()) {
      h = fuzz::digest(m.name.data(), m.name.size(), h);
      for (u32 v : {m.base, m.size, m.entry, m.gp}) h = fuzz::digest(&v, 4, h);
    }
    fuzz::outcome = fuzz::digest(iop_ram, kIopRamSize, h);
  }
  put_back();
  return 0;
}

void fuzz::seeds(std::vector<Input>& out) {
  for (Input& m : built_modules()) out.push_back(std::move(m));
  // Without the cross tools, at least an ELF header to start from.
  out.push_back(hand_made_elf());
}
