// The audio sink and the frame pacer: SDL's audio queue is the clock of the
// whole emulation. Also the pace traces, kept in preallocated arrays and
// written once at the end.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/host_internal.h"
#include "runtime/cost.h"
#include "runtime/options.h"
#include "runtime/os.h"

namespace host {

// Holds each emulated frame back until the queued audio has drained far enough, and discards audio
// that would make the queue too long. The sink and the waits feed queue readings to a model that
// fits a line of bytes consumed against time, so a release can fall between two device pulls.
// pace_frame picks a plain timer, queue polling, or the model with polling as its fallback. The
// globals below carry settings, model, history and trace rows between these steps. Setup must
// follow a reset, which restores defaults, and the writers must run before a reset empties the
// arrays.
PacerConfig pacer_cfg;
PacerModel pacer_model;
PacerState pacer_state;
PaceTrace pace_trace;

namespace {

constexpr u32 kQueueDropBytes = 96000;  // 500 ms
// Audio drains at 192 bytes a millisecond, so 80 ms is 15360 bytes. The extra byte makes a >= test
// let exactly 15360 through.
constexpr u32 kQueueWaitBytes = 15361;  // released at 80 ms or less
// The same rule at 160 ms: 30720 bytes queued still goes to the model, 30721 forces a drain.
constexpr u32 kQueueHighBytes = 30721;

// Returns the row being filled without claiming it, since n_frames moves only in close_frame. The
// hook functions and the wait therefore share one row until the wait ends. Callers must accept
// null, which means tracing is off or the array is full.
FrameRecord* open_frame() {
  PaceTrace& t = pace_trace;
  if (!t.on || t.n_frames >= PaceTrace::kFrames) return nullptr;
  return &t.frames[t.n_frames];
}

// Charges the audio counted since the previous close to this frame, then zeroes the counters.
// Without a row nothing changes, not even the counters.
void close_frame(FrameRecord* r, u64 t_out, u32 q_out) {
  if (!r) return;
  r->q_out = q_out;
  r->t_out = t_out;
  r->cpu_out = ps2::os::current_processor();
  r->audio_calls = pace_trace.audio_calls;
  r->audio_frames = pace_trace.audio_frames;
  pace_trace.audio_calls = 0;
  pace_trace.audio_frames = 0;
  ++pace_trace.n_frames;
}

double ticks_to_us(u64 ticks) { return static_cast<double>(ticks) * 1e6 / static_cast<double>(host_time.frequency()); }

// One measured 1 ms sleep; `overflow_when_full` as the default mode wants.
void measured_sleep(FrameRecord* r, u32 q, u32& sleeps, bool overflow_when_full) {
  const u64 t0 = host_time.counter();
  host_time.delay(1);
  const u64 t1 = host_time.counter();
  ++sleeps;
  // The sleep and its count happen with or without tracing; only the rows depend on it.
  if (!r) return;
  const double us = ticks_to_us(t1 - t0);
  ++r->delays;
  r->dsum_us += us;
  r->dmax_us = std::max(r->dmax_us, us);
  PaceTrace& t = pace_trace;
  if (t.n_delays < PaceTrace::kDelays) {
    // n_frames is the index of the row still open, so it links this delay to the "i" column of
    // frames.csv.
    t.delays[t.n_delays++] = DelayRecord{static_cast<u32>(t.n_frames), t0, t1, q};
  } else if (overflow_when_full) {
    t.overflow = true;
  }
}

void log_model(u64 now, u64 c, double pred, double err, i32 action) {
  PaceTrace& t = pace_trace;
  // The array stays empty unless setup_pacer turned the model on, so the size test is also the off
  // switch. Rows beyond the end are dropped.
  if (t.n_model < t.model.size()) t.model[t.n_model++] = ModelRecord{now, c, pacer_cfg.B, pred, err, action};
}

u32 queued_now() { return host_time.queued(sdl_host.audio_device); }

struct IdleGuard {
  u64 start;
  // Runs on leaving the scope, so the wait is charged whichever pacing branch was taken.
  ~IdleGuard() { add_idle_time(start); }
};

// Restarts the line from one anchor at the nominal rate. Slot 0 is taken, so the next anchor goes
// to slot 1, and three more accepted anchors are needed to lock.
void reset_model_line(PacerModel& m, double x, double y) {
  m.y0 = y;
  m.x0 = x;
  m.r = pacer_cfg.r0;
  m.ax[0] = x;
  m.ay[0] = y;
  m.n = 1;
  m.index = 1;
  m.accepted = 1;
}

// Steps common to both variants once a device period was pulled.
void take_anchor(u64 now, u64 c) {
  PacerModel& m = pacer_model;
  const double B = pacer_cfg.B;
  const double x = static_cast<double>(now);
  // The line runs one device period below the consumed count. pace_interpolated adds B back, so
  // its estimate is near c at a pull and climbs towards c + B before the next.
  const double y = static_cast<double>(c) - B;
  const double pred = m.y0 + m.r * (x - m.x0);
  const double err = y - pred;
  i32 action;
  // Also reached after a release timeout, which clears both fields to force a fresh start at the
  // next pull.
  if (m.accepted == 0 && !m.locked) {
    reset_model_line(m, x, y);
    action = 0;
  } else if (std::fabs(err) > 3.0 * B) {
    // An error above three periods is too large to smooth out. The old line is dropped, and
    // unlocking sends frames to queue polling until enough new anchors are accepted.
    reset_model_line(m, x, y);
    m.locked = false;
    ++m.resets;
    action = 2;
  } else {
    // Only a tenth of the error is taken up, so jitter in when a pull is noticed barely moves the
    // line: an error of 500 bytes shifts it by 50.
    m.y0 = pred + 0.1 * err;
    m.x0 = x;
    m.ax[m.index] = x;
    m.ay[m.index] = y;
    // Once 64 anchors are stored the oldest is overwritten. The fit uses plain sums, so the order
    // in the ring does not matter.
    m.index = (m.index + 1) % 64;
    if (m.n < 64) ++m.n;
    if (m.n >= 16) {
      double sx = 0, sy = 0;
      for (int i = 0; i < m.n; ++i) {
        sx += m.ax[i];
        sy += m.ay[i];
      }
      // Working with distances from the means keeps the large tick and byte totals from swamping
      // the small differences that give the slope.
      const double mx = sx / m.n, my = sy / m.n;
      double sxx = 0, sxy = 0;
      for (int i = 0; i < m.n; ++i) {
        const double dx = m.ax[i] - mx;
        sxx += dx * dx;
        sxy += dx * (m.ay[i] - my);
      }
      // If all anchors share one tick there is no slope and the rate stays. The clamp allows 0.5%
      // either way: with r0 at 0.0192 bytes per tick, 0.019104 to 0.019296.
      if (sxx > 0) m.r = std::clamp(sxy / sxx, 0.995 * pacer_cfg.r0, 1.005 * pacer_cfg.r0);
    }
    ++m.corrections;
    ++m.accepted;
    if (m.accepted >= 4) m.locked = true;
    action = 1;
  }
  log_model(now, c, pred, err, action);
}

}  // namespace

void reset_pacer() {
  // The device period is carried across the reset; the other settings go back to their defaults.
  const double B = pacer_cfg.B;
  pacer_cfg = PacerConfig{};
  pacer_cfg.B = B;
  pacer_model = PacerModel{};
  pacer_state.prev_release = pacer_state.prev_deadline = pacer_state.last_fixed = 0;
  pacer_state.interp = pacer_state.fallback_notready = pacer_state.fallback_timeout = 0;
  pacer_state.fallback_high = pacer_state.spacing_bound = 0;
  pacer_state.idle_ms.store(0.0);
  pace_trace.model.clear();
  pace_trace.releases.clear();
  pace_trace.n_model = pace_trace.n_releases = 0;
}

double pacer_target_ms(const char* text) {
  if (!text) return 80.0;
  const double v = std::atof(text);
  // Text that is not a number reads as 0 and so falls back to 80, as does "200"; "40" is accepted.
  return v >= 20.0 && v <= 160.0 ? v : 80.0;
}

void setup_pacer() {
  const char* mode = std::getenv("PS2_PACER_MODE");
  if (!mode || std::strcmp(mode, "interpolated") != 0) return;
  PacerConfig& c = pacer_cfg;
  c.interpolated = true;
  c.frequency = static_cast<double>(host_time.frequency());
  // Nominal bytes per counter tick: a 10 MHz counter gives 0.0192.
  c.r0 = 192000.0 / c.frequency;
  pacer_model.r = c.r0;
  if (const char* v = std::getenv("PS2_PACER_MIN_MS")) c.min_ms = std::atof(v);
  c.target_ms = pacer_target_ms(std::getenv("PS2_PACER_TARGET_MS"));
  // The queue depth to release at, in bytes: 80 ms gives 15360.
  c.T = 192.0 * c.target_ms;
  if (const char* v = std::getenv("PS2_PACER_RATEFIX")) c.ratefix = std::atoi(v) != 0;
  if (const char* v = std::getenv("PS2_PACER_GRID")) c.grid = std::atoi(v) != 0;
  std::fprintf(stderr, "[pacer] phase60 target_ms %.1f ratefix %d grid %d\n", c.target_ms, c.ratefix ? 1 : 0,
               c.grid ? 1 : 0);
  // Sized up front so that logging does not allocate while frames are paced. Rows are collected
  // even without a trace directory, but then they are not written out.
  pace_trace.model.assign(PaceTrace::kModel, ModelRecord{});
  pace_trace.releases.assign(PaceTrace::kReleases, ReleaseRecord{});
  pace_trace.n_model = pace_trace.n_releases = 0;
  std::fprintf(stderr,
               "[pacer] mode interpolated min_ms %.2f kp 0.10 rate=LS(64 anchors, +-0.5%%) r0 %.6f bytes/tick B %.0f "
               "bytes (device)\n",
               c.min_ms, c.r0, c.B);
}

void sdl_audio_sink(const i16* pcm, u32 frames) {
  const u32 bytes = frames * 4;
  const u32 queued = queued_now();
  PaceTrace& t = pace_trace;
  if (t.on) {
    // A block about to be dropped still gets a row, with 0 frames, and still counts as a call.
    if (t.n_audioq < PaceTrace::kAudioq)
      t.audioq[t.n_audioq++] = AudioqRecord{host_time.counter(), queued, queued > kQueueDropBytes ? 0u : frames};
    else
      t.overflow = true;
    ++t.audio_calls;
  }
  if (queued > kQueueDropBytes) return;
  if (t.on) t.audio_frames += frames;
  if (pacer_cfg.interpolated) {
    // The model must run before written grows, because the queue was read before this block was
    // added. With 20000 written and 12000 queued, 8000 were consumed; adding the block first would
    // count it as already played.
    pacer_audio_model(host_time.counter(), pacer_model.written - queued);
    pacer_model.written += bytes;
  }
  host_time.queue(sdl_host.audio_device, pcm, bytes);
}

void pacer_audio_model(u64 now, u64 c) {
  PacerModel& m = pacer_model;
  const double B = pacer_cfg.B;
  if (!pacer_cfg.ratefix) {
    // No new pull. A count that went backwards becomes the new baseline, as the unsigned
    // difference below would otherwise be huge.
    if (c <= m.last_consumed) {
      if (c < m.last_consumed) m.last_consumed = c;
      return;
    }
    const u64 d = c - m.last_consumed;
    m.last_consumed = c;
    // Less than half a period is not taken as a pull, yet last_consumed has already moved past it.
    if (2.0 * static_cast<double>(d) < B) return;
    ++m.pulls;
    take_anchor(now, c);
    return;
  }

  if (c <= m.last_consumed) {
    if (c < m.last_consumed) m.last_consumed = c;
    // Refreshed at each poll that finds the queue still empty, so it holds the latest time it was
    // seen dry.
    if (m.written == c) m.dry_tick = now;
    return;
  }
  const u64 d = c - m.last_consumed;
  m.last_consumed = c;
  // The device pulls whole periods, so a remainder means the queue ran out inside one and silence
  // filled the rest. With B at 4096 and 10240 bytes gone, the remainder is 2048 and so is the
  // silence.
  const double phase = std::fmod(static_cast<double>(d), B);
  u64 missed = 0;
  // Estimates the periods that passed entirely in silence, less a 1.5 ms margin. With 10 ms
  // periods and the queue last seen dry 32 ms after the previous pull, 30.5 / 10 gives 3. A zero
  // prev_tick keeps the time before the first pull out.
  if (m.prev_tick != 0 && m.dry_tick > m.prev_tick && m.r > 0) {
    const double periods =
        std::floor((static_cast<double>(m.dry_tick - m.prev_tick) - 0.0015 * pacer_cfg.frequency) / (B / m.r));
    missed = periods > 0 ? static_cast<u64>(periods) : 0;
  }
  m.dry_tick = 0;
  m.prev_tick = now;
  const double x = static_cast<double>(now);
  if (phase > 0.5 || missed > 0) {
    const double add = static_cast<double>(missed) * B + (phase > 0.5 ? B - phase : 0.0);
    m.silence += add;
    m.pending += add;
    if (phase > 0.5) ++m.partial;
    m.missed += missed;
    // One gap may span several short pulls; starving counts the gap once.
    if (!m.in_gap) {
      m.in_gap = true;
      ++m.starving;
    }
    log_model(now, c, m.y0 + m.r * (x - m.x0), -add, 3);
    // A pull padded with silence gives no anchor, since its byte count lags behind the device's
    // time.
    return;
  }
  ++m.pulls;
  if (m.in_gap) {
    m.in_gap = false;
    ++m.recover;
    if (m.accepted > 0) {
      // Silence took device time but no bytes, so the line and its stored anchors all move down by
      // the same amount. Moving only y0 would leave a step in the anchors and bend the next slope
      // fit.
      m.y0 -= m.pending;
      for (int i = 0; i < m.n; ++i) m.ay[i] -= m.pending;
      const double resid = (static_cast<double>(c) - B) - (m.y0 + m.r * (x - m.x0));
      // Looks for whole silent periods the estimate missed. With B at 1920 and a residual of
      // -3700, mm is 2 and 140 bytes remain, within the 672 allowed, so the line drops two more
      // periods.
      const double mm = std::floor(0.5 - resid / B);
      if (mm >= 1 && mm <= 64 && std::fabs(resid + mm * B) < 0.35 * B) {
        m.y0 -= mm * B;
        for (int i = 0; i < m.n; ++i) m.ay[i] -= mm * B;
        m.pending += mm * B;
        m.silence += mm * B;
        m.missed += static_cast<u64>(mm);
        ++m.snap;
      }
    }
    log_model(now, c, m.y0 + m.r * (x - m.x0), -m.pending, 4);
    m.pending = 0;
  }
  take_anchor(now, c);
}

void add_idle_time(u64 start_ticks) {
  const u64 now = host_time.counter();
  const double ms = static_cast<double>(now - start_ticks) * 1000.0 / static_cast<double>(host_time.frequency());
  // Only the emulation thread adds; the title reads.
  pacer_state.idle_ms.store(pacer_state.idle_ms.load(std::memory_order_relaxed) + ms, std::memory_order_relaxed);
}

namespace {

void pace_fixed(u64 t_start) {
  const u64 f = host_time.frequency();
  const u64 period = ps2::options.pal.load(std::memory_order_relaxed) ? f / 50 : f / 60;
  PacerState& s = pacer_state;
  const u64 now = t_start;
  if (s.last_fixed != 0 && now - s.last_fixed < period) {
    // The delay is cut to whole milliseconds, but the schedule moves by the exact period. A late
    // frame instead restarts the schedule from now, with no burst to catch up.
    host_time.delay(static_cast<u32>((period - (now - s.last_fixed)) * 1000 / f));
    s.last_fixed += period;
  } else {
    s.last_fixed = now;
  }
}

void pace_default(u64 t_start) {
  FrameRecord* r = open_frame();
  u32 q = queued_now();
  if (r) {
    r->t_in = t_start;
    r->q_in = q;
  }
  u32 sleeps = 0;
  while (q >= kQueueWaitBytes) {
    measured_sleep(r, q, sleeps, true);
    q = queued_now();
  }
  close_frame(r, host_time.counter(), q);
}

void pace_interpolated(u64 t_start) {
  const PacerConfig& c = pacer_cfg;
  PacerModel& m = pacer_model;
  PacerState& s = pacer_state;
  const u64 f = host_time.frequency();
  const u64 tpm = f / 1000;
  FrameRecord* r = open_frame();
  const u32 q_in = queued_now();
  if (r) {
    r->t_in = t_start;
    r->q_in = q_in;
  }
  // Brings the model up to date first, as the lock test below depends on it.
  pacer_audio_model(host_time.counter(), m.written - q_in);
  const u64 e = m.written;
  u32 reason = 0, mode = 0, sleeps = 0, spacing = 0;
  double goal = 0.0, spin_us = 0.0;
  bool drain = false;
  u32 q_last = q_in;

  if (q_in >= kQueueHighBytes) {
    ++s.fallback_high;
    reason = 3;
    drain = true;
  } else if (!m.locked) {
    ++s.fallback_notready;
    reason = 1;
    drain = true;
  } else {
    double deadline = 0.0;
    if (s.prev_release != 0) {
      if (c.grid) {
        // 3200 bytes is a sixtieth of a second of audio, and the step is never under 16.6667 ms.
        // Deadlines advance from the previous deadline, but a release over 1 ms late pulls the
        // grid along: deadline 100, release 105 gives about 120.67 instead of 116.67.
        const double step = std::max(m.r <= 0 ? 0.0 : 3200.0 / m.r, 16.6667 * static_cast<double>(tpm));
        deadline = std::max(static_cast<double>(s.prev_release) + step - static_cast<double>(tpm),
                            static_cast<double>(s.prev_deadline) + step);
      } else {
        deadline = static_cast<double>(s.prev_release) + static_cast<double>(tpm) * c.min_ms;
      }
    }
    s.prev_deadline = static_cast<u64>(deadline);
    const double spin_limit_us = 2500.0;
    for (;;) {
      const u64 t = host_time.counter();
      const double target = static_cast<double>(m.written) - c.T;
      // When the line says only T bytes will be left. If the target is 3840 bytes beyond the
      // estimate at x0, that is 20 ms later at the nominal rate.
      const double E = m.r > 0 ? std::max(0.0, m.x0 + (target - c.B - m.y0) / m.r) : 0.0;
      goal = std::max(E, deadline);
      const double lc = static_cast<double>(m.last_consumed);
      // Between pulls the true position lies within one period of the last known count, so the
      // line may not run further ahead than that.
      const double est = std::clamp(m.y0 + m.r * (static_cast<double>(t) - m.x0) + c.B, lc, lc + c.B);
      // Keeps the estimate from stepping back when a correction lowers the line.
      m.peak = std::max(m.peak, est);
      const double td = static_cast<double>(t);
      if (m.peak >= target && td >= deadline) {
        ++s.interp;
        // Marks a release held by the spacing deadline rather than by the audio, and made within 1
        // ms of it.
        spacing = (deadline > E && td <= deadline + static_cast<double>(tpm)) ? 1 : 0;
        s.spacing_bound += spacing;
        mode = 1;
        reason = 0;
        break;
      }
      // After 100 ms the model is no longer believed: it must gather anchors afresh, and this
      // frame finishes by polling.
      if (t - t_start > 100 * tpm) {
        ++s.fallback_timeout;
        m.locked = false;
        m.accepted = 0;
        reason = 2;
        drain = true;
        break;
      }
      const double F = m.peak >= target ? deadline : goal;
      // Sleeps when the moment is over 2 ms off, or when it has passed but the estimate is stuck
      // at its clamp. In that case only a new pull can move it, so the queue is read again after
      // the sleep.
      if (F > td + 2.0 * static_cast<double>(tpm) || (F <= td && m.peak < target)) {
        const u32 q = queued_now();
        measured_sleep(r, q, sleeps, false);
        const u32 q2 = queued_now();
        q_last = q2;
        pacer_audio_model(host_time.counter(), m.written - q2);
      } else if (spin_us < spin_limit_us) {
        const u64 begin = host_time.counter();
        const double left_ticks = (spin_limit_us - spin_us) * static_cast<double>(f) / 1e6;
        // Spins to the goal or to the end of this frame's 2.5 ms spin budget, whichever comes
        // first.
        const double until = std::min(static_cast<double>(begin) + left_ticks, F);
        while (static_cast<double>(host_time.counter()) < until) host_time.pause();
        spin_us += ticks_to_us(host_time.counter() - begin);
      } else {
        // With the budget spent, short sleeps take over; these count in sleeps but leave no delay
        // row.
        host_time.delay(1);
        ++sleeps;
        const u32 q2 = queued_now();
        q_last = q2;
        pacer_audio_model(host_time.counter(), m.written - q2);
      }
    }
  }

  if (drain) {
    for (;;) {
      const u32 q = queued_now();
      q_last = q;
      // Polling keeps feeding the model, which is how it can lock again while frames use the
      // fallback.
      pacer_audio_model(host_time.counter(), m.written - q);
      if (q < kQueueWaitBytes) break;
      measured_sleep(r, q, sleeps, false);
    }
    mode = 0;
  }

  const u64 t_rel = host_time.counter();
  s.prev_release = t_rel;
  // After a drain or on the first release there is no usable deadline, so the next grid step
  // starts from the actual release.
  if (drain || s.prev_deadline == 0) s.prev_deadline = t_rel;
  PaceTrace& t = pace_trace;
  if (t.n_releases < t.releases.size())
    t.releases[t.n_releases++] = ReleaseRecord{t_start, static_cast<u64>(goal), t_rel, e, m.peak, q_in, mode,
                                               reason, sleeps, spacing, 0, spin_us};
  close_frame(r, t_rel, q_last);
}

}  // namespace

void pace_frame() {
  CostScope scope(kCostHostPace);
  const u64 t_start = host_time.counter();
  IdleGuard idle{t_start};
  if (sdl_host.audio_device == 0) pace_fixed(t_start);
  else if (!pacer_cfg.interpolated) pace_default(t_start);
  else pace_interpolated(t_start);
}

void write_pacer_summary() {
  const PacerConfig& c = pacer_cfg;
  if (!c.interpolated) return;
  const PacerModel& m = pacer_model;
  const PacerState& s = pacer_state;
  using ull = unsigned long long;
  const double ratio = c.r0 != 0 ? m.r / c.r0 : 0.0;
  // "drops" in the outputs below is the number of device pulls accepted by the model, not blocks
  // discarded by the sink. Silence is kept in bytes and divided by 192 to give milliseconds.
  std::fprintf(stderr,
               "[pacer] phase60 target_ms %.1f ratefix %d grid %d partial %llu missed %llu snap %llu silence_ms %.1f "
               "starving %llu recover %llu r/r0 %.6f\n",
               c.target_ms, c.ratefix ? 1 : 0, c.grid ? 1 : 0, ull(m.partial), ull(m.missed), ull(m.snap),
               m.silence / 192.0, ull(m.starving), ull(m.recover), ratio);
  if (!pace_trace.on) {
    std::fprintf(stderr,
                 "[pacer] drops %llu corr %llu resets %llu interp %llu fallback notready %llu timeout %llu high %llu "
                 "spacing-bound %llu B %.1f r/r0 %.6f\n",
                 ull(m.pulls), ull(m.corrections), ull(m.resets), ull(s.interp), ull(s.fallback_notready),
                 ull(s.fallback_timeout), ull(s.fallback_high), ull(s.spacing_bound), c.B, ratio);
    return;
  }
  const PaceTrace& t = pace_trace;
  if (std::FILE* fp = open_trace_file("p59_drops.csv")) {
    std::fputs("t,c,b,pred,err,action\n", fp);
    for (std::size_t i = 0; i < t.n_model; ++i) {
      const ModelRecord& r = t.model[i];
      // For action 3 and 4 rows the err column holds the silent bytes, negated, instead of a
      // prediction error.
      std::fprintf(fp, "%llu,%llu,%.1f,%.1f,%.1f,%d\n", ull(r.t), ull(r.c), r.b, r.pred, r.err, r.action);
    }
    std::fclose(fp);
  }
  if (std::FILE* fp = open_trace_file("p59_rel.csv")) {
    std::fputs("t_in,t_target,t_rel,e,chat,q_in,mode,reason,sleeps,spacing,spin_us\n", fp);
    for (std::size_t i = 0; i < t.n_releases; ++i) {
      const ReleaseRecord& r = t.releases[i];
      std::fprintf(fp, "%llu,%llu,%llu,%llu,%.1f,%u,%u,%u,%u,%u,%.2f\n", ull(r.t_in), ull(r.t_target), ull(r.t_rel),
                   ull(r.e), r.chat, r.q_in, r.mode, r.reason, r.sleeps, r.spacing, r.spin_us);
    }
    std::fclose(fp);
  }
  if (std::FILE* fp = open_trace_file("p59_stats.txt")) {
    std::fprintf(fp,
                 "drops %llu\ncorr %llu\nresets %llu\ninterp %llu\nfallback_notready %llu\nfallback_timeout %llu\n"
                 "fallback_high %llu\nspacing_bound %llu\nB %.2f\nr_over_r0 %.6f\nmin_ms %.2f\n",
                 ull(m.pulls), ull(m.corrections), ull(m.resets), ull(s.interp), ull(s.fallback_notready),
                 ull(s.fallback_timeout), ull(s.fallback_high), ull(s.spacing_bound), c.B, ratio, c.min_ms);
    std::fprintf(fp,
                 "target_ms %.2f\nratefix %d\ngrid %d\npartial %llu\nmissed %llu\nsnap %llu\nsilence_ms %.2f\n"
                 "starving %llu\nrecover %llu\n",
                 c.target_ms, c.ratefix ? 1 : 0, c.grid ? 1 : 0, ull(m.partial), ull(m.missed), ull(m.snap),
                 m.silence / 192.0, ull(m.starving), ull(m.recover));
    std::fclose(fp);
  }
}

// ---- pace traces ----

void setup_pace_trace() {
  const char* dir = std::getenv("PS2_PACE_TRACE");
  if (!dir) return;
  PaceTrace& t = pace_trace;
  t.dir = dir;
  t.frames.assign(PaceTrace::kFrames, FrameRecord{});
  t.delays.assign(PaceTrace::kDelays, DelayRecord{});
  t.audioq.assign(PaceTrace::kAudioq, AudioqRecord{});
  t.presents.assign(PaceTrace::kPresents, PresentRecord{});
  t.n_frames = t.n_delays = t.n_audioq = t.n_presents = 0;
  t.overflow = false;
  t.audio_calls = t.audio_frames = 0;
  // Set last: the recording code checks fixed limits, not the array sizes, so the arrays must be
  // full size before tracing is on.
  t.on = true;
}

void reset_pace_trace() {
  PaceTrace& t = pace_trace;
  // Turned off before the arrays are emptied, for the same reason. Rows not yet written are lost.
  t.on = false;
  t.dir.clear();
  t.overflow = false;
  t.audio_calls = t.audio_frames = 0;
  t.frames.clear();
  t.delays.clear();
  t.audioq.clear();
  t.presents.clear();
  t.n_frames = t.n_delays = t.n_audioq = t.n_presents = 0;
}

std::FILE* open_trace_file(const char* name) {
  // The directory must already exist, as fopen does not create it. Null comes back on failure, and
  // the writers then skip that one file.
  const std::string path = pace_trace.dir + "/" + name;
  // Binary: the lines end in a bare line feed on every system.
  return std::fopen(path.c_str(), "wb");
}

void trace_hook_begin() {
  FrameRecord* r = open_frame();
  if (!r) return;
  r->t_hook = host_time.counter();
  r->cpu_hook = ps2::os::current_processor();
}

void trace_hook_end() {
  // Must run before the frame's wait closes the row, or the time lands in the next frame's row.
  if (FrameRecord* r = open_frame()) r->t_post = host_time.counter();
}

void trace_present() {
  PaceTrace& t = pace_trace;
  if (!t.on) return;
  if (t.n_presents < PaceTrace::kPresents)
    t.presents[t.n_presents++] = PresentRecord{host_time.counter(), ps2::os::current_processor()};
  else
    t.overflow = true;
}

void write_pace_trace() {
  const PaceTrace& t = pace_trace;
  if (!t.on) return;
  using ull = unsigned long long;
  if (std::FILE* fp = open_trace_file("frames.csv")) {
    std::fputs("i,t_hook,t_post,t_in,t_out,q_in,q_out,delays,dsum_us,dmax_us,cpu_hook,cpu_out,audio_calls,audio_frames\n",
               fp);
    // Only closed rows are written; a frame still open is left out.
    for (std::size_t i = 0; i < t.n_frames; ++i) {
      const FrameRecord& r = t.frames[i];
      std::fprintf(fp, "%zu,%llu,%llu,%llu,%llu,%u,%u,%u,%.3f,%.3f,%u,%u,%u,%u\n", i, ull(r.t_hook), ull(r.t_post),
                   ull(r.t_in), ull(r.t_out), r.q_in, r.q_out, r.delays, r.dsum_us, r.dmax_us, r.cpu_hook, r.cpu_out,
                   r.audio_calls, r.audio_frames);
    }
    std::fclose(fp);
  }
  if (std::FILE* fp = open_trace_file("delays.csv")) {
    std::fputs("frame,t0,t1,q\n", fp);
    for (std::size_t i = 0; i < t.n_delays; ++i) {
      const DelayRecord& r = t.delays[i];
      std::fprintf(fp, "%u,%llu,%llu,%u\n", r.frame, ull(r.t0), ull(r.t1), r.q);
    }
    std::fclose(fp);
  }
  if (std::FILE* fp = open_trace_file("audioq.csv")) {
    std::fputs("t,q,frames\n", fp);
    for (std::size_t i = 0; i < t.n_audioq; ++i) {
      const AudioqRecord& r = t.audioq[i];
      std::fprintf(fp, "%llu,%u,%u\n", ull(r.t), r.q, r.frames);
    }
    std::fclose(fp);
  }
  if (std::FILE* fp = open_trace_file("presents.csv")) {
    std::fputs("t,cpu\n", fp);
    for (std::size_t i = 0; i < t.n_presents; ++i)
      std::fprintf(fp, "%llu,%u\n", ull(t.presents[i].t), t.presents[i].cpu);
    std::fclose(fp);
  }
  if (std::FILE* fp = open_trace_file("meta.txt")) {
    // The tick columns in the other files need this frequency to be turned into seconds.
    std::fprintf(fp, "qpc_frequency %llu\nframes %zu\ndelays %zu\naudioq %zu\npresents %zu\noverflow %d\n",
                 ull(host_time.frequency()), t.n_frames, t.n_delays, t.n_audioq, t.n_presents, t.overflow ? 1 : 0);
    std::fclose(fp);
  }
}

}  // namespace host
