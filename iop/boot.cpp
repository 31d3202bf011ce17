/*
 * Puts the IOP kernel into its start state and holds the bodies of the two stubs that guest code
 * returns into. In boot() the clears come first, because the stubs take their blocks from the
 * kernel area that iop_heap_reset rewinds; the library installs come last.
 */
#include "iop/boot.h"

#include <utility>

#include "cdvd/cdvdman.h"
#include "iop/bus.h"
#include "iop/clock.h"
#include "iop/cpu.h"
#include "iop/heap.h"
#include "iop/hle.h"
#include "iop/interrupts.h"
#include "iop/kernel/kernel.h"
#include "iop/loader.h"
#include "iop/threads.h"
#include "sif/sif_iop.h"

void iop_return_trap(ps2::iop::Cpu&) { iop_guest_call_returned(); }

void iop_thread_exit_trap(ps2::iop::Cpu& cpu) {
  IopThread* t = iop_current_thread();
  if (!t) return;
  t->context = cpu;
  t->status = kIopThreadDormant;
  // Taken out first: the callback may start, create or delete threads.
  std::function<void()> on_exit = std::move(t->on_exit);
  t->on_exit = nullptr;
  if (on_exit) on_exit();
  iop_request_reschedule();
}

namespace ps2::iop::kernel {

void boot() {
  hle_clear();
  iop_modules_clear();
  iop_threads_reset();
  iop_heap_reset();
  iop_clock_reset();
  iop_set_intr_disabled(false);
  iop_intr_handlers().clear();
  iop_cpu = Cpu{};

  // Ids 0 and 1, the first two blocks of the kernel area.
  iop_sched.return_stub = hle_kernel_stub(iop_return_trap);
  iop_sched.exit_stub = hle_kernel_stub(iop_thread_exit_trap);

  // The installs follow the two stubs, so those keep ids 0 and 1.
  hle_install();
  install_io();
  install_cdvd();
  ps2::sif::install_iop_side();
}

}  // namespace ps2::iop::kernel

void iop_reset() {
  iop_hw_reset();
  ps2::iop::kernel::boot();
}
