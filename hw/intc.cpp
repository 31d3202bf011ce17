/*
 * Keeps the interrupt and timer registers in one shared record and turns device events into kernel
 * reschedule requests. Timers do not tick: a running count is computed from the cycles since
 * base_cycle, and timer_schedule books the next compare match or overflow as an event. timer_event
 * then sets the flags, raises the line and books the following one. Register writes that change a
 * timer must therefore end in timer_schedule, or the booked event would no longer fit the
 * registers.
 */
#include <cstdio>

#include "dmac/dmac.h"
#include "gs/gif.h"
#include "gs/gs.h"
#include "hw/hw.h"
#include "hw/io.h"
#include "ipu/ipu.h"
#include "kernel/reschedule.h"
#include "runtime/clock.h"
#include "runtime/options.h"
#include "vif/vif.h"
#include "vu/vu1.h"

namespace ps2::hw {

HwState state;

namespace {

constexpr u32 kVbonLine = 2;
constexpr u32 kVbofLine = 3;
constexpr u32 kTimerLine0 = 9;
constexpr u64 kVblankScanlines = 22;
constexpr u32 kTimer3ResetMode = 0x183;  // one count per scanline, CUE, CMPE

u32 bit(u32 n) { return 1u << (n & 31); }

// D_STAT's mask bit of a channel; channels 16-31 have none.
u32 dstat_mask_bit(u32 channel) {
  // Shifted in 64 bits and then cut: channel 5 gives bit 21, while channel 16 gives bit 32, which
  // the cast drops to 0.
  return static_cast<u32>(1ull << (16 + (channel & 31)));
}

EeTimer& timer(int n) { return state.timers[n & 3]; }

u64 cycles_per_count(u32 mode) {
  switch (mode & kModeClks) {
    case 0: return 2;
    case 1: return 32;
    case 2: return 512;
    default: return ps2::scanline_cycles();
  }
}

u32 elapsed_count(const EeTimer& t, u64 now) {
  // A stopped timer shows its stored count. Running with 32 cycles per count, base 1000 and now
  // 1320 give 10.
  if (!(t.mode & kModeCue)) return t.stored_count;
  return static_cast<u32>(((now - t.base_cycle) / cycles_per_count(t.mode)) & 0xFFFF);
}

void set_count(EeTimer& t, u32 c, u64 now) {
  t.stored_count = c;
  // Back-dates the base so that elapsed_count yields c right now. The subtraction may wrap: at
  // cycle 100, count 10 at 32 cycles gives a base of -220, and the later difference is still 320.
  t.base_cycle = now - static_cast<u64>(c) * cycles_per_count(t.mode);
}

u32 current_count(int n) {
  const EeTimer& t = timer(n);
  const u64 now = ps2::cycle_now();
  const u64 due = ps2::event_due(kTimerEvent0 + (n & 3));
  if (due > now) return elapsed_count(t, now);
  // The event has not run yet: never show its count before its flags.
  return static_cast<u32>(((due - t.base_cycle - 1) / cycles_per_count(t.mode)) & 0xFFFF);
}

void mode_write(EeTimer& t, u32 v) {
  const u64 now = ps2::cycle_now();
  // The count is taken under the old clock before the mode changes, then rebased under the new
  // one, so switching clocks keeps it.
  const u32 c = elapsed_count(t, now);
  // Bits 0-9 are replaced; a 1 written to either flag clears it. Mode 0xD83 written with 0x583
  // becomes 0x983.
  t.mode = (v & 0x3FF) | (t.mode & ~v & 0xC00);
  set_count(t, c, now);
}

}  // namespace

void (*intc_raise_observer)(u32 line) = nullptr;

// A masked line is still recorded. intc_ack clears only the status, so the latch keeps the line
// visible to the guest.
void intc_raise(u32 line) {
  if (intc_raise_observer != nullptr) intc_raise_observer(line);
  state.intc_status |= bit(line);
  state.intc_latch |= bit(line);
  if (state.intc_mask & bit(line)) ps2::kernel::request_reschedule();
}

u32 intc_pending() { return state.intc_status & state.intc_mask; }

void intc_ack(u32 line) { state.intc_status &= ~bit(line); }

bool intc_set_mask(u32 line, bool on) {
  const u32 old = state.intc_mask;
  state.intc_mask = on ? old | bit(line) : old & ~bit(line);
  return state.intc_mask != old;
}

void dmac_stat_set(u32 channel) {
  state.dstat |= bit(channel);
  if (state.dstat & dstat_mask_bit(channel)) ps2::kernel::request_reschedule();
}

// Masks in the high half are laid over the status bits: 0x00060002 gives 6 & 2 = 2, channel 1.
u32 dmac_pending() { return (state.dstat >> 16) & state.dstat & 0x3FF; }

void dmac_ack(u32 channel) { state.dstat &= ~bit(channel); }

bool dmac_set_mask(u32 channel, bool on) {
  const u32 old = state.dstat;
  const u32 m = dstat_mask_bit(channel);
  state.dstat = on ? old | m : old & ~m;
  return state.dstat != old;
}

u64 gs_imr() { return ps2::gs::read_priv(ps2::gs::kImrAddr); }
u64 gs_csr() { return ps2::gs::read_priv(ps2::gs::kCsrAddr); }
void set_gs_imr(u64 value) { ps2::gs::write_priv(ps2::gs::kImrAddr, value); }

void set_gs_crt(u32 interlace, u32 mode, u32 field) {
  state.crt_interlace = interlace;
  state.crt_mode = mode;
  state.crt_field = field;
  std::fprintf(stderr, "[gs] SetGsCrt interlace %u mode 0x%X field %u\n", interlace, mode,
               field);
  // --pal and --ntsc win over what the game asks for.
  if (!ps2::options.video_mode_fixed) ps2::options.pal.store(mode == 3);
}

void vblank_start() {
  intc_raise(kVbonLine);
  ps2::gs::on_vblank(true);
  ps2::schedule_event(kVblankEndEvent,
                      ps2::cycle_now() + kVblankScanlines * ps2::scanline_cycles(),
                      [] { intc_raise(kVbofLine); });
}

void reset() {
  state.dstat = 0;
  state.intc_latch = 0;
  state.intc_mask = 0;
  state.intc_status = 0;
  ps2::gs::reset();
  gif_reset();
  vif_reset();
  vu1_reset();
  dmac_reset();
  ps2::ipu::reset();
  io_reset();
  for (EeTimer& t : state.timers) t = EeTimer{};
  // Counts from cycle 0, but gets no event until the guest touches it.
  state.timers[3].mode = kTimer3ResetMode;
}

void timer_schedule(int n) {
  n &= 3;
  const EeTimer& t = timer(n);
  const bool cmpe = t.mode & kModeCmpe;
  const bool ovfe = t.mode & kModeOvfe;
  if (!(t.mode & kModeCue) || (!cmpe && !ovfe)) {
    ps2::schedule_event(kTimerEvent0 + n, ps2::kNoEvent, nullptr);
    return;
  }
  const u64 d = cycles_per_count(t.mode);
  const u64 e = (ps2::cycle_now() - t.base_cycle) / d;
  const u64 count = e & 0xFFFF;
  // Distance modulo 16 bits: compare 10 at count 65530 is 16 away. Equality means a full turn, as
  // this match has already passed.
  u64 to_compare = ((t.compare & 0xFFFF) - count) & 0xFFFF;
  if (to_compare == 0) to_compare = 0x10000;
  const u64 to_overflow = 0x10000 - count;
  u64 dist = 0;
  if (cmpe && ovfe)
    dist = to_compare < to_overflow ? to_compare : to_overflow;
  else
    dist = cmpe ? to_compare : to_overflow;
  // Counted from the base, not from now, so no partial count is lost: base 0, 32 cycles, now 100
  // and compare 10 give 32 * (3 + 7) = 320.
  const u64 due = t.base_cycle + d * (e + dist);
  ps2::schedule_event(kTimerEvent0 + n, due, [n, due] { timer_event(n, due); });
}

void timer_event(int n, u64 due) {
  n &= 3;
  EeTimer& t = timer(n);
  if (!(t.mode & kModeCue)) return;
  // Uses the due cycle, so an event that runs late still sees the exact count.
  const u32 count =
      static_cast<u32>(((due - t.base_cycle) / cycles_per_count(t.mode)) & 0xFFFF);
  if (count == (t.compare & 0xFFFF)) {
    t.mode |= kModeEquf;
    if (t.mode & kModeCmpe) intc_raise(kTimerLine0 + static_cast<u32>(n));
    if (t.mode & kModeZret) t.base_cycle = due;
  }
  // With ZRET and compare 0, reaching zero is the match and not an overflow.
  if (count == 0 && !((t.mode & kModeZret) && (t.compare & 0xFFFF) == 0)) {
    t.mode |= kModeOvff;
    if (t.mode & kModeOvfe) intc_raise(kTimerLine0 + static_cast<u32>(n));
  }
  timer_schedule(n);
}

// Must build the same actions as vblank_start and timer_schedule, as a restored event brings only
// its id and due cycle.
std::function<void()> event_action(i32 id, u64 due) {
  if (id == kVblankEndEvent) return [] { intc_raise(kVbofLine); };
  if (id >= kTimerEvent0 && id < kTimerEvent0 + 4) {
    const int n = id - kTimerEvent0;
    return [n, due] { timer_event(n, due); };
  }
  return {};
}

u32 intc_stat_read() {
  return ps2::kernel::interrupts_enabled() ? state.intc_status | state.intc_latch
                                           : state.intc_status;
}

void intc_stat_write(u32 v) {
  state.intc_status &= ~v;
  state.intc_latch &= ~v;
}

u32 intc_mask_read() { return state.intc_mask; }

// No reschedule request: the kernel finds newly unmasked lines by itself.
void intc_mask_write(u32 v) { state.intc_mask ^= v; }

u32 dstat_read() { return state.dstat; }

void dstat_write(u32 v) {
  // Low half: 1 clears. High half: 1 toggles. 0x00020003 written with 0x00020001 leaves
  // 0x00000002.
  state.dstat = ((~v | 0xFFFF0000u) & state.dstat) ^ (v & 0xFFFF0000u);
}

u32 timer_read(int n, int reg) {
  const EeTimer& t = timer(n);
  switch (reg) {
    case kTimerCount: return current_count(n);
    case kTimerMode: return t.mode;
    case kTimerComp: return t.compare;
    case kTimerHold: return t.hold;
    default: return 0;
  }
}

void timer_write(int n, int reg, u32 v) {
  EeTimer& t = timer(n);
  switch (reg) {
    case kTimerCount: set_count(t, v & 0xFFFF, ps2::cycle_now()); break;
    case kTimerMode: mode_write(t, v); break;
    case kTimerComp: t.compare = v & 0xFFFF; break;
    case kTimerHold: t.hold = v & 0xFFFF; break;
    default: return;
  }
  timer_schedule(n);
}

}  // namespace ps2::hw
