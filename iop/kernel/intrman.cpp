// intrman: interrupt handlers and the CPU interrupt switch.
#include <initializer_list>

#include "iop/bus.h"
#include "iop/cpu.h"
#include "iop/hle.h"
#include "iop/interrupts.h"
#include "iop/kernel/kernel.h"
#include "iop/threads.h"

using ps2::iop::Cpu;
using ps2::iop::kA0;
using ps2::iop::kA1;
using ps2::iop::kA2;
using ps2::iop::kA3;
using ps2::iop::kV0;

namespace ps2::iop::kernel {

void install_intrman() {
  hle_set_library_version("intrman", 0x102);
  for (u32 number : {4, 5, 6, 7, 8, 9, 17, 18, 23}) hle_id_for("intrman", number);

  def("intrman", 4, "RegisterIntrHandler", [](Cpu& c) {
    // The guest passes line, mode, handler and argument in a0 to a3; the mode goes last here.
    iop_register_intr(c.gpr[kA0], c.gpr[kA2], c.gpr[kA3], c.gpr[kA1]);
    c.gpr[kV0] = 0;
  });
  def("intrman", 5, "ReleaseIntrHandler", [](Cpu& c) {
    iop_release_intr(c.gpr[kA0]);
    c.gpr[kV0] = 0;
  });
  def("intrman", 6, "EnableIntr", [](Cpu& c) {
    iop_enable_line(c.gpr[kA0], true);
    c.gpr[kV0] = 0;
  });
  def("intrman", 7, "DisableIntr", [](Cpu& c) {
    iop_enable_line(c.gpr[kA0], false);
    // The pointer is optional; when given, it receives the line number that was passed in.
    if (c.gpr[kA1] != 0) iop_write32(c.gpr[kA1], c.gpr[kA0]);
    c.gpr[kV0] = 0;
  });
  def("intrman", 8, "CpuDisableIntr", [](Cpu& c) {
    iop_set_intr_disabled(true);
    c.gpr[kV0] = 0;
  });
  def("intrman", 9, "CpuEnableIntr", [](Cpu& c) {
    iop_set_intr_disabled(false);
    c.gpr[kV0] = 0;
  });
  def("intrman", 17, "CpuSuspendIntr", [](Cpu& c) {
    const bool was = iop_intr_disabled();
    // The state is read before it changes, and is written as the value CpuResumeIntr takes. In
    // nested use the outer call stores 1 and the inner 0; resuming with the inner 0 keeps
    // interrupts off and the outer 1 turns them on.
    if (c.gpr[kA0] != 0) iop_write32(c.gpr[kA0], was ? 0 : 1);
    iop_set_intr_disabled(true);
    // Already disabled is answered with -102, though the state word is written all the same.
    c.gpr[kV0] = was ? static_cast<u32>(-102) : 0;
  });
  def("intrman", 18, "CpuResumeIntr", [](Cpu& c) {
    iop_set_intr_disabled(c.gpr[kA0] == 0);
    c.gpr[kV0] = 0;
  });
  def("intrman", 23, "QueryIntrContext", [](Cpu& c) { c.gpr[kV0] = iop_in_interrupt() ? 1 : 0; });
}

}  // namespace ps2::iop::kernel
