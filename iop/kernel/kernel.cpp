#include "iop/kernel/kernel.h"

#include <utility>

#include "iop/clock.h"
#include "iop/hle.h"
#include "iop/kernel/heaplib.h"
#include "iop/kernel/timrman.h"
#include "iop/kernel/vblank.h"

namespace ps2::iop::kernel {

void def(const char* library, u32 number, const char* name, Body body) {
  hle_register(library, number, [library, name, body = std::move(body)](Cpu& cpu) {
    hle_trace(library, name, cpu);
    body(cpu);
  });
}

namespace {

// Timers, alarms, delays and thread deletions are not modelled yet: their
// events are taken off the queue and dropped.
void drop_event(const IopEventArgs&) {}

}  // namespace

void hle_install() {
  iop_heaps().clear();
  iop_vblank_handlers().clear();
  iop_vblank_start_waiters().clear();
  iop_vblank_end_waiters().clear();
  iop_timers().clear();
  iop_timer_bases().clear();
  iop_next_timer_id() = 1;

  iop_set_event_handler(kIopEventTimer, drop_event);
  iop_set_event_handler(kIopEventAlarm, drop_event);
  iop_set_event_handler(kIopEventDeleteThread, drop_event);
  iop_set_event_handler(kIopEventDelay, drop_event);

  // This order fixes the ids of every resident export.
  install_sysmem();
  install_loadcore();
  install_intrman();
  install_thbase();
  install_thsemap();
  install_thevent();
  install_thmsgbx();
  install_thfpool();
  install_thvpool();
  install_sysclib();
  install_stdio();
  install_modload();
  install_vblank();
  install_timrman();
  install_dmacman();
  install_heaplib();
}

}  // namespace ps2::iop::kernel
