#pragma once
// The EE's own small hardware: interrupt controller, the interrupt bits of
// D_STAT, the four timers, vertical blank start, SetGsCrt and the reset of
// the EE-side devices. Emulation thread only.
#include <cstddef>
#include <functional>

#include "runtime/types.h"

namespace ps2::state {
class Stream;
}

namespace ps2::hw {

// This layout is also the timer's save-state form.
struct EeTimer {
  u32 mode;     // bits 0-11 of Tn_MODE, bits 12-31 always 0
  u32 compare;  // 16 significant bits
  u32 hold;     // 16 significant bits
  u32 reserved0;
  u64 base_cycle;  // EE cycle at which the count, at the current clock, was 0
  u32 stored_count;  // the count while stopped, or as last written
  u32 reserved1;
};

static_assert(sizeof(EeTimer) == 32);
static_assert(offsetof(EeTimer, mode) == 0);
static_assert(offsetof(EeTimer, compare) == 4);
static_assert(offsetof(EeTimer, hold) == 8);
static_assert(offsetof(EeTimer, base_cycle) == 16);
static_assert(offsetof(EeTimer, stored_count) == 24);

struct HwState {
  u32 intc_status;  // raised, not yet acknowledged nor cleared
  u32 intc_latch;   // raised, not yet cleared by the guest
  u32 intc_mask;
  u32 dstat;
  EeTimer timers[4];
  u32 crt_interlace;  // the last SetGsCrt call's values; reset keeps them
  u32 crt_mode;
  u32 crt_field;
};

extern HwState state;

// Timer MODE bits.
inline constexpr u32 kModeClks = 0x3;
inline constexpr u32 kModeZret = 1u << 6;
inline constexpr u32 kModeCue = 1u << 7;
inline constexpr u32 kModeCmpe = 1u << 8;
inline constexpr u32 kModeOvfe = 1u << 9;
inline constexpr u32 kModeEquf = 1u << 10;
inline constexpr u32 kModeOvff = 1u << 11;

// Event ids: 1 vertical blank end, 2 + n timer n.
inline constexpr i32 kVblankEndEvent = 1;
inline constexpr i32 kTimerEvent0 = 2;

// Timer register selectors of timer_read / timer_write.
inline constexpr int kTimerCount = 0;
inline constexpr int kTimerMode = 1;
inline constexpr int kTimerComp = 2;
inline constexpr int kTimerHold = 3;

void intc_raise(u32 line);
// Tests watch every raise through this; null in a run.
extern void (*intc_raise_observer)(u32 line);
u32 intc_pending();
void intc_ack(u32 line);
bool intc_set_mask(u32 line, bool on);

void dmac_stat_set(u32 channel);
u32 dmac_pending();
void dmac_ack(u32 channel);
bool dmac_set_mask(u32 channel, bool on);

u64 gs_imr();
u64 gs_csr();
void set_gs_imr(u64 value);

void set_gs_crt(u32 interlace, u32 mode, u32 field);
void vblank_start();
void reset();

void timer_schedule(int n);
void timer_event(int n, u64 due);
// The action of a restored hardware event; empty for ids not of this file.
std::function<void()> event_action(i32 id, u64 due);

// The "eehw" save-state section, both directions. The INTC latch is not in
// it: a load leaves the latch as it was.
void serialize(ps2::state::Stream& s);

// Guest register accesses, 32 bits wide.
u32 intc_stat_read();
void intc_stat_write(u32 v);
u32 intc_mask_read();
void intc_mask_write(u32 v);
u32 dstat_read();
void dstat_write(u32 v);
u32 timer_read(int n, int reg);
void timer_write(int n, int reg, u32 v);

}  // namespace ps2::hw
