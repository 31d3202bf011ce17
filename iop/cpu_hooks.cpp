// The small hooks through which the interpreter reports faults and asks
// whether to stop; their state is the thread kernel's.
#include <cstdio>

#include "iop/cpu.h"
#include "iop/threads.h"

void iop_fault(const char* reason) {
  std::fprintf(stderr, "[iop] fault: %s (pc 0x%08X thread %d)\n", reason, iop_cpu.pc,
               int(iop_sched.current));
  if (IopThread* t = iop_current_thread()) {
    t->status = kIopThreadDormant;
    iop_sched.current = 0;
  }
  iop_request_reschedule();
}

u32 iop_fetch_fault(u32 address) {
  std::fprintf(stderr, "[iop] fetch from 0x%08X\n", address);
  iop_fault("fetch outside RAM");
  return 0;
}

void iop_syscall_trace(const ps2::iop::Cpu& cpu, u32 address) {
  std::fprintf(stderr, "[iop] syscall at 0x%08X (v0 0x%X)\n", address, cpu.gpr[2]);
}

void iop_set_status(ps2::iop::Cpu& cpu, u32 value) { cpu.status = value; }

bool iop_slice_should_end() {
  return iop_sched.reschedule || (iop_sched.depth > 0 && iop_sched.returned);
}
