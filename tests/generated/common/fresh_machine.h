#pragma once
// The fresh machine the system-layer tests start from: an empty event
// queue, a cleared kernel and hardware state, thread 1 current (priority 0)
// at 0x1000 and the clock rebased to a full slice. What a test needs beyond
// that (the SIF or the whole IOP side, the GS, the DMA devices) it asks for.
// Also the run loop's turns for tests that run whole threads.
#include <algorithm>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "dmac/dmac.h"
#include "gs/gif.h"
#include "gs/gs.h"
#include "hw/hw.h"
#include "iop/boot.h"
#include "kernel/interrupts.h"
#include "kernel/kernel.h"
#include "kernel/kernel_state.h"
#include "runtime/clock.h"
#include "runtime/cop.h"
#include "runtime/dispatch.h"
#include "sif/sif.h"
#include "tests/generated/common/harness.h"
#include "vif/vif.h"

namespace u11_machine {

enum class Side {
  none,
  sif,  // the SIF alone, no IOP behind it
  iop,  // the IOP side and its SIF, untraced
};

enum class Gs {
  none,
  reset,        // as after a reset, whose field a vblank keeps toggling
  reset_field,  // reset, and the field back at 0 so vblank counts start alike
};

struct Fresh {
  Side side = Side::none;
  Gs gs = Gs::none;
  bool restore_devices = false;  // the DMAC's own device handlers back in place
  bool dma = false;              // DMAC, VIF and GIF reset
  u32 sp = 0x1F0000;
  u32 gp = 0x4F8000;  // 0: left as the context has it
};

inline void fresh_machine(EeContext& c, const Fresh& f = {}) {
  ps2::replace_event_queue({});
  ps2::kernel::kstate() = ps2::kernel::KernelState{};
  ps2::hw::state = ps2::hw::HwState{};
  if (f.side == Side::sif) ps2::sif::reset();
  if (f.side == Side::iop) {
    iop_set_trace(false, false);
    iop_reset();
  }
  ps2::kernel::reset();
  if (f.gs != Gs::none) ps2::gs::reset();
  if (f.gs == Gs::reset_field) ps2::gs::priv_regs.field = 0;
  if (f.restore_devices) dmac_restore_devices();
  if (f.dma) {
    dmac_reset();
    vif_reset();
    gif_reset();
  }
  ps2::kernel::boot_main_thread(0x1000, 0, 0, 0);
  ps2::rebase_clock(c, ps2::kMaxSlice);
  // A fresh IOP starts its time now. A mark left by an earlier run lies far
  // ahead of the rewound clock and would hold the IOP still until the EE
  // caught up with it.
  if (f.side == Side::iop) ps2::run_state.iop_mark = ps2::cycle_now();
  c.gpr[29].lo = f.sp;
  if (f.gp != 0) c.gpr[28].lo = f.gp;
}

enum class After { keep_context, as_left };

// One system call from the host on the live context, arguments in a0..a3;
// v0. The call's context is put back afterwards unless `as_left`, for a
// test that looks at the thread the call leaves current.
inline i64 syscall(i32 n, std::initializer_list<u32> args, After after = After::keep_context) {
  const auto sext = [](u32 v) { return static_cast<u64>(static_cast<i64>(static_cast<i32>(v))); };
  EeContext& c = ps2::live_context;
  const EeContext keep = c;
  c.gpr[3].lo = sext(static_cast<u32>(n));
  u32 r = 4;
  for (const u32 a : args)
    if (r <= 7) c.gpr[r++].lo = sext(a);
  c.pc = 0x4;
  ee_syscall(c, 0);
  const i64 v0 = static_cast<i64>(c.gpr[2].lo);
  if (after == After::keep_context) c = keep;
  return v0;
}

// Where a thread parks while every thread waits.
inline constexpr u32 kIdle = 0x1010;

struct Turns {
  bool finished = false;  // thread 1 back at 0x1000
  bool halted = false;
  u64 idle_cycles = 0;    // the clock moved on at kIdle, not charged
  std::map<u32, u64> left_at;  // labels where translated code left to the loop, and how often
  std::vector<std::string> faults;  // stores outside the declared regions, each also a test failure
};

// The run loop's turns on the live context in one of the harness's modes:
// due events, the kernel's deliveries, then translated code, or the clock
// moved on to the next event while every thread waits. Every store of the
// units under test must lie in `writes`, in the `frame` bytes above the sp
// the drive starts with or on the stack below it (other threads' stacks are
// regions to declare).
inline Turns drive(harness::Mode mode, u64 max_turns, const harness::Spans& writes = {}, u32 frame = 0) {
  Turns out;
  EeContext& c = ps2::live_context;
  const u32 sp = static_cast<u32>(c.gpr[29].lo);
  const std::size_t from = harness::stores().size();
  const u32 depth = mode == harness::Mode::depth192 ? 192 : 0;
  const bool force = mode == harness::Mode::forced_leave;
  for (u64 turn = 0; turn < max_turns && !ps2::is_halted(); ++turn) {
    if ((c.pc & 1u) != 0) ++out.left_at[c.pc & ~1u];
    c.pc &= ~1u;
    if (c.pc == 0x1000 && ps2::kernel::current_thread_id() == 1) {
      out.finished = true;
      break;
    }
    ps2::run_due_events();
    ps2::kernel::deliver(c);
    if (ps2::is_halted()) break;
    if ((c.pc & ~1u) == kIdle) {
      const u64 now = ps2::cycle_now();
      u64 due = ps2::kNoEvent;
      for (const ScheduledEvent& ev : ps2::event_queue()) due = std::min(due, ev.due);
      ps2::run_state.cycle_base = std::max(now, std::min(now + 0x24000, due));
      ps2::run_state.slice = 0;
      c.budget = 0;
      out.idle_cycles += ps2::cycle_now() - now;
      ps2::run_due_events();
      continue;
    }
    if (force) {
      // A real cause to leave at every check, and one pass of progress per resume.
      ps2::run_state.save_due = true;
      harness::set_budget(c, -1);
    } else if (c.budget <= 0) {
      ps2::start_slice(c);
    }
    ee_dispatch(c, 0, depth);
  }
  ps2::run_state.save_due = false;
  out.halted = ps2::is_halted();
  out.faults = harness::check_stores(from, writes, frame, sp, std::string("whole machine, ") + harness::mode_name(mode));
  return out;
}

}  // namespace u11_machine
