#pragma once
// A simulated counter, SDL_Delay and audio device for the pacer: the device
// takes one period of B bytes from the queue every B / rate ticks.
#include "host/host_internal.h"

namespace simtime {

struct Sim {
  u64 now = 1000;
  u64 freq = 1000000000;
  double B = 4096.0;
  double rate = 0.0;     // bytes per tick the device consumes; 0: r0
  u64 written = 0;       // bytes queued so far
  u64 consumed = 0;      // bytes the device took
  double next_pull = 0;  // tick of the next period
  u64 stall_until = 0;   // the device takes nothing before this tick
  u64 delays = 0;        // SDL_Delay calls
  u64 delayed_ms = 0;

  double period() const { return B / (rate > 0 ? rate : 192000.0 / static_cast<double>(freq)); }
  void advance(u64 ticks) {
    now += ticks;
    if (now < stall_until) {
      next_pull = static_cast<double>(stall_until);
      return;
    }
    while (next_pull <= static_cast<double>(now) && consumed + static_cast<u64>(B) <= written) {
      consumed += static_cast<u64>(B);
      next_pull += period();
    }
    if (next_pull <= static_cast<double>(now)) next_pull = static_cast<double>(now) + period();
  }
  u32 queued() const { return static_cast<u32>(written - consumed); }
};

inline Sim sim;

inline u64 counter() { return sim.now; }
inline u64 frequency() { return sim.freq; }
inline void delay(u32 ms) {
  ++sim.delays;
  sim.delayed_ms += ms;
  sim.advance(static_cast<u64>(ms) * sim.freq / 1000);
}
inline u32 ticks() { return static_cast<u32>(sim.now * 1000 / sim.freq); }
inline u32 queued(SDL_AudioDeviceID) { return sim.queued(); }
inline void pause() { sim.advance(sim.freq / 1000000 ? sim.freq / 1000000 : 1); }
inline void queue(SDL_AudioDeviceID, const void*, u32 bytes) { sim.written += bytes; }

// Fresh simulated world at frequency f; an audio device "open" unless silent.
inline void install(u64 f, bool audio = true) {
  sim = Sim{};
  sim.freq = f;
  sim.next_pull = static_cast<double>(sim.now) + sim.period();
  host::host_time = host::HostTime{counter, frequency, delay, ticks, queued, pause, queue};
  host::sdl_host.audio_device = audio ? 7 : 0;
  host::pacer_cfg.B = 4096.0;
  host::reset_pacer();
}

}  // namespace simtime
