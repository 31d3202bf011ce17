/*
 * Binds guest-callable library functions to host code and puts the resident libraries into their
 * boot state. A body given to def is wrapped so that a call is traced first and then run.
 * hle_install empties the object tables, resets the id counters and binds the event handlers, and
 * only then runs the install functions, which add the exports library by library.
 */
#include "iop/kernel/kernel.h"

#include <utility>

#include "iop/clock.h"
#include "iop/hle.h"
#include "iop/kernel/heaplib.h"
#include "iop/kernel/threadman.h"
#include "iop/kernel/timrman.h"
#include "iop/kernel/vblank.h"

namespace ps2::iop::kernel {

void def(const char* library, u32 number, const char* name, Body body) {
  // library and name are captured as bare pointers, so both strings must outlive the registration;
  // string literals do.
  hle_register(library, number, [library, name, body = std::move(body)](Cpu& cpu) {
    hle_trace(library, name, cpu);
    body(cpu);
  });
}

void hle_install() {
  iop_semas().clear();
  iop_event_flags().clear();
  iop_mbxs().clear();
  iop_fpls().clear();
  iop_vpls().clear();
  iop_heaps().clear();
  iop_vblank_handlers().clear();
  iop_vblank_start_waiters().clear();
  iop_vblank_end_waiters().clear();
  iop_alarms().clear();
  iop_timers().clear();
  iop_timer_bases().clear();

  iop_next_object_id() = 1;
  iop_next_alarm_id() = 1;
  iop_rotation_sequence() = u64{1} << 40;
  iop_next_timer_id() = 1;

  // Before any library: a boot must not leave the previous run's handlers.
  iop_set_event_handler(kIopEventTimer, iop_timer_event);
  iop_set_event_handler(kIopEventAlarm, iop_alarm_event);
  iop_set_event_handler(kIopEventDeleteThread, iop_delete_thread_event);
  iop_set_event_handler(kIopEventDelay, iop_delay_event);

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
