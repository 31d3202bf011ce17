// sysmem: the IOP memory allocator and the kernel console.
#include <initializer_list>
#include <string>

#include "iop/cpu.h"
#include "iop/heap.h"
#include "iop/hle.h"
#include "iop/kernel/console.h"
#include "iop/kernel/kernel.h"

using ps2::iop::Cpu;
using ps2::iop::kA0;
using ps2::iop::kA1;
using ps2::iop::kA2;
using ps2::iop::kV0;

namespace ps2::iop::kernel {

void install_sysmem() {
  hle_set_library_version("sysmem", 0x101);
  // The ids are fixed before any body is bound.
  for (u32 number : {4, 5, 6, 7, 8, 9, 10, 14}) hle_id_for("sysmem", number);

  // iop_heap_alloc takes the guest's a1 ahead of a0, so the first two arguments change places on
  // the way.
  def("sysmem", 4, "AllocSysMemory",
      [](Cpu& c) { c.gpr[kV0] = iop_heap_alloc(c.gpr[kA1], c.gpr[kA0], c.gpr[kA2]); });
  // The guest gets 0 whatever address it passes; the heap call's outcome is not reported.
  def("sysmem", 5, "FreeSysMemory", [](Cpu& c) {
    iop_heap_free(c.gpr[kA0]);
    c.gpr[kV0] = 0;
  });
  // This is the full size of RAM, not what is free; the next two exports answer from the heap.
  def("sysmem", 6, "QueryMemSize", [](Cpu& c) { c.gpr[kV0] = kIopRamSize; });
  def("sysmem", 7, "QueryMaxFreeMemSize", [](Cpu& c) { c.gpr[kV0] = iop_heap_max_free(); });
  def("sysmem", 8, "QueryTotalFreeMemSize", [](Cpu& c) { c.gpr[kV0] = iop_heap_total_free(); });
  def("sysmem", 9, "QueryBlockTopAddress", [](Cpu& c) { c.gpr[kV0] = c.gpr[kA0]; });
  def("sysmem", 10, "QueryBlockSize", [](Cpu& c) { c.gpr[kV0] = 0; });
  def("sysmem", 14, "Kprintf", [](Cpu& c) {
    std::string text;
    // Formats just as stdio's printf does, with the format in a0, but answers 0 instead of the
    // length.
    iop_format_printf(text, c, c.gpr[kA0], 1);
    iop_tty_write(text);
    c.gpr[kV0] = 0;
  });
}

}  // namespace ps2::iop::kernel
