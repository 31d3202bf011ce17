/*
 * Keeps, for each guest heap handle, the set of blocks taken from the shared IOP heap. The handle
 * names only the set, so DeleteHeap can give back every block still recorded under it.
 */
#include "iop/kernel/heaplib.h"

#include "iop/cpu.h"
#include "iop/heap.h"
#include "iop/hle.h"
#include "iop/kernel/kernel.h"

using ps2::iop::Cpu;
using ps2::iop::kA0;
using ps2::iop::kA1;
using ps2::iop::kV0;

namespace {

std::map<u32, std::set<u32>> g_heaps;

}  // namespace

std::map<u32, std::set<u32>>& iop_heaps() { return g_heaps; }

namespace ps2::iop::kernel {

void install_heaplib() {
  hle_set_library_version("heaplib", 0x101);
  // Blocks come from the IOP heap as needed; the size and flags are not used.
  def("heaplib", 4, "CreateHeap", [](Cpu& c) {
    const u32 handle = iop_kernel_alloc(16);
    g_heaps[handle];
    c.gpr[kV0] = handle;
  });
  def("heaplib", 5, "DeleteHeap", [](Cpu& c) {
    auto it = g_heaps.find(c.gpr[kA0]);
    if (it != g_heaps.end()) {
      for (u32 block : it->second) iop_heap_free(block);
      g_heaps.erase(it);
    }
    c.gpr[kV0] = 0;
  });
  def("heaplib", 6, "AllocHeapMemory", [](Cpu& c) {
    const u32 block = iop_heap_alloc(c.gpr[kA1], kIopHeapLowest);
    // A failed allocation returns 0 to the guest and is not recorded.
    if (block != 0) g_heaps[c.gpr[kA0]].insert(block);
    c.gpr[kV0] = block;
  });
  def("heaplib", 7, "FreeHeapMemory", [](Cpu& c) {
    iop_heap_free(c.gpr[kA1]);
    // The top three address bits are dropped, so 0x80012340 removes 0x00012340 and DeleteHeap will
    // not free it again.
    g_heaps[c.gpr[kA0]].erase(c.gpr[kA1] & 0x1FFFFFFF);
    c.gpr[kV0] = 0;
  });
}

}  // namespace ps2::iop::kernel
