// The pacer against simulated time: counter frequencies of 1e9 (Linux) and
// 1e7 (Windows), a device that takes one period at a time.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "host/host_internal.h"
#include "runtime/options.h"
#include "tests/host/sim_time.h"
#include "tests/support/capture_stderr.h"
#include "tests/support/env.h"
#include "tests/support/files.h"

namespace {

using simtime::sim;

// Runs the frame pacer, its model of the audio device and its trace files against the clock and
// audio queue simulated in sim, at both of these frequencies or at 1e9 alone. A test installs the
// simulation, runs the setup it needs after setting the environment variables, fills the queue or
// feeds the model directly, calls host::pace_frame and then looks at the pacer's global state, its
// records or the files. Those globals and variables outlive a test, so the fixture puts them back
// afterwards.
const u64 kFrequencies[] = {1000000000ull, 10000000ull};

class Pacer : public ::testing::Test {
 protected:
  void TearDown() override {
    host::use_sdl_time();
    host::sdl_host.audio_device = 0;
    host::reset_pacer();
    host::reset_pace_trace();
    for (const char* v : {"PS2_PACER_MODE", "PS2_PACER_RATEFIX", "PS2_PACER_GRID", "PS2_PACER_TARGET_MS",
                          "PS2_PACER_MIN_MS", "PS2_PACE_TRACE"})
      testsupport::unset_env(v);
    // The fixed-rate test leaves this false, and the idle-time test counts on 20 ms periods.
    ps2::options.pal.store(true);
  }
  // The variables must be set before setup_pacer, which reads them. A null argument leaves its
  // variable as it is, so a value from an earlier call in the same test stays in force.
  void interpolated(const char* ratefix = nullptr, const char* grid = nullptr) {
    testsupport::set_env("PS2_PACER_MODE", "interpolated");
    if (ratefix) testsupport::set_env("PS2_PACER_RATEFIX", ratefix);
    if (grid) testsupport::set_env("PS2_PACER_GRID", grid);
    testsupport::StderrCapture cap;
    host::setup_pacer();
    setup_text = cap.text();
  }
  // The game side: 192 bytes per simulated millisecond through the sink.
  void play_ms(int ms) {
    static const i16 pcm[2 * 48] = {};
    for (int i = 0; i < ms; ++i) {
      host::sdl_audio_sink(pcm, 48);
      sim.advance(sim.freq / 1000);
    }
  }
  // Fills the queue at once, with no simulated time passing. A stereo frame is 4 bytes: 20000
  // bytes are 10000 samples or 5000 frames, so bytes should be a multiple of 4.
  void prefill(u32 bytes) {
    std::vector<i16> pcm(bytes / 2);
    host::sdl_audio_sink(pcm.data(), bytes / 4);
  }
  std::string setup_text;
};

TEST_F(Pacer, DefaultModeWaitsFrom15361Bytes) {
  for (u64 f : kFrequencies) {
    // 15360 bytes are 80 ms at 192 bytes per ms. A queue of exactly that size passes at once; one
    // byte more makes the pacer sleep until the level is back at or under it.
    struct Case {
      u64 queued;
      bool waits;
    } cases[] = {{15360, false}, {15361, true}, {0, false}, {40000, true}};
    for (const Case& c : cases) {
      simtime::install(f);
      sim.written = c.queued;
      host::pace_frame();
      EXPECT_EQ(sim.delays > 0, c.waits) << f << " " << c.queued;
      EXPECT_LE(sim.queued(), 15360u);
      // Every sleep is a single millisecond.
      EXPECT_EQ(sim.delayed_ms, sim.delays);
    }
  }
}

TEST_F(Pacer, FixedRateWithoutDeviceAndCadenceRestart) {
  for (u64 f : kFrequencies) {
    for (bool pal : {true, false}) {
      simtime::install(f, false);
      ps2::options.pal.store(pal);
      const u64 period = pal ? f / 50 : f / 60;
      host::pace_frame();  // starts the cadence
      EXPECT_EQ(sim.delays, 0u);
      sim.advance(f / 200);  // 5 ms of work
      host::pace_frame();
      EXPECT_EQ(sim.delays, 1u);
      // The sleep is the rest of the period in whole milliseconds: 20 - 5 = 15 for PAL, and 16.67
      // - 5 cut to 11 at 60 Hz.
      EXPECT_EQ(sim.delayed_ms, (period - f / 200) * 1000 / f) << f << " " << pal;
      // The cadence steps by the exact period from its start at tick 1000, not from the end of the
      // shortened sleep, so rounding in the sleep does not add up.
      EXPECT_EQ(host::pacer_state.last_fixed, 1000 + period);
      // A late frame restarts the cadence instead of catching up.
      sim.now = host::pacer_state.last_fixed + 3 * period;
      host::pace_frame();
      EXPECT_EQ(sim.delays, 1u);
      EXPECT_EQ(host::pacer_state.last_fixed, sim.now);
    }
  }
}

TEST_F(Pacer, IdleTimeAddsUp) {
  simtime::install(1000000000ull, false);
  host::pace_frame();
  sim.advance(0);
  host::pace_frame();  // 20 ms sleep
  EXPECT_NEAR(host::pacer_state.idle_ms.load(), 20.0, 1e-9);
}

TEST_F(Pacer, InterpolatedSetupMessages) {
  simtime::install(1000000000ull);
  // Above the upper limit: the setup line shows 80.0 and the target becomes 80 * 192 = 15360
  // bytes.
  testsupport::set_env("PS2_PACER_TARGET_MS", "200");
  testsupport::set_env("PS2_PACER_MIN_MS", "12.5");
  interpolated("1", "0");
  EXPECT_EQ(setup_text,
            "[pacer] phase60 target_ms 80.0 ratefix 1 grid 0\n"
            "[pacer] mode interpolated min_ms 12.50 kp 0.10 rate=LS(64 anchors, +-0.5%) r0 0.000192 bytes/tick "
            "B 4096 bytes (device)\n");
  EXPECT_DOUBLE_EQ(host::pacer_cfg.T, 15360.0);
  EXPECT_EQ(host::pace_trace.model.size(), host::PaceTrace::kModel);
  EXPECT_EQ(host::pace_trace.releases.size(), host::PaceTrace::kReleases);
  host::reset_pacer();
  testsupport::set_env("PS2_PACER_TARGET_MS", "20");
  interpolated();
  EXPECT_DOUBLE_EQ(host::pacer_cfg.T, 3840.0);
  host::reset_pacer();
  // The mode name is compared with its case, so the capital letter leaves the pacer in its default
  // mode without a message.
  testsupport::set_env("PS2_PACER_MODE", "Interpolated");
  testsupport::StderrCapture cap;
  host::setup_pacer();
  EXPECT_EQ(cap.text(), "");
  EXPECT_FALSE(host::pacer_cfg.interpolated);
}

TEST_F(Pacer, ModelLogMatchesHandDerivedRecords) {
  simtime::install(1000000000ull);
  interpolated();
  const double r0 = 192000.0 / 1e9;
  const u64 p = 21333333;  // ticks per 4096 bytes at r0
  // The first record is measured against a line through zero: the prediction is 192000 and the
  // position is 8192 - 4096 = 4096, so the error is -187904 and the line is set anew.
  host::pacer_audio_model(1000000000, 8192);       // first pull: reset at start
  host::pacer_audio_model(1000000000 + p, 12288);  // one period later: correction
  host::pacer_audio_model(1000000000 + p, 12000);  // backwards: only lowers
  // Measured from the lowered count of 12000, this is an advance of 100 bytes; half a period is
  // 2048.
  host::pacer_audio_model(1000000000 + p, 12100);  // under half a period: nothing
  // The position is 36196 - 4096 = 32100 against a prediction near 12288, an error of about 19812,
  // so the line jumps to it instead of moving by a share.
  host::pacer_audio_model(1000000000 + 2 * p, 36196);  // far off the line: error reset
  const auto& log = host::pace_trace.model;
  ASSERT_EQ(host::pace_trace.n_model, 3u);
  struct Want {
    u64 t, c;
    double pred, err;
    int action;
  } want[] = {
      {1000000000, 8192, r0 * 1e9, 4096 - r0 * 1e9, 0},
      {1000000000 + p, 12288, 4096 + r0 * p, 8192 - (4096 + r0 * p), 1},
      {1000000000 + 2 * p, 36196, 0, 0, 2},
  };
  // A correction moves the line by a tenth of the error, the kp of 0.10 in the setup message.
  const double y0_after_corr = want[1].pred + 0.1 * want[1].err;
  want[2].pred = y0_after_corr + r0 * p;
  want[2].err = (36196.0 - 4096.0) - want[2].pred;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(log[i].t, want[i].t) << i;
    EXPECT_EQ(log[i].c, want[i].c) << i;
    EXPECT_DOUBLE_EQ(log[i].b, 4096.0);
    EXPECT_NEAR(log[i].pred, want[i].pred, 1e-6) << i;
    EXPECT_NEAR(log[i].err, want[i].err, 1e-6) << i;
    EXPECT_EQ(log[i].action, want[i].action) << i;
  }
  EXPECT_EQ(host::pacer_model.last_consumed, 36196u);
  // Only the error reset counts; the first pull's setting of the line does not.
  EXPECT_EQ(host::pacer_model.resets, 1u);
  EXPECT_EQ(host::pacer_model.pulls, 3u);
  EXPECT_EQ(host::pacer_model.corrections, 1u);
  EXPECT_FALSE(host::pacer_model.locked);
  EXPECT_DOUBLE_EQ(host::pacer_model.y0, 36196.0 - 4096.0);
}

TEST_F(Pacer, LocksAfterFourAnchorsAndFitsTheRateInsideTheBand) {
  // The fitted rate is held within 0.5% of r0, so a device running 2% fast ends at 1.005 and one
  // 2% slow at 0.995.
  struct Case {
    double true_rate;  // as a multiple of r0
    double want;
  } cases[] = {{1.0, 1.0}, {1.002, 1.002}, {1.02, 1.005}, {0.98, 0.995}};
  for (u64 f : kFrequencies) {
    for (const Case& c : cases) {
      simtime::install(f);
      interpolated();
      const double r0 = 192000.0 / static_cast<double>(f);
      const double period = 4096.0 / (r0 * c.true_rate);
      for (int i = 1; i <= 64; ++i) {
        host::pacer_audio_model(static_cast<u64>(1000 + i * period), static_cast<u64>(4096 * (i + 1)));
        EXPECT_EQ(host::pacer_model.locked, i >= 4) << i;
        // The fit starts later than the lock: between 4 and 15 anchors the model is locked but
        // still runs at r0.
        if (i < 16) {
          EXPECT_DOUBLE_EQ(host::pacer_model.r, r0) << i;  // no fit yet
        }
      }
      EXPECT_EQ(host::pacer_model.n, 64);
      EXPECT_NEAR(host::pacer_model.r / r0, c.want, 2e-4) << f << " " << c.true_rate;
      EXPECT_GE(host::pacer_model.r, 0.995 * r0 * (1 - 1e-12));
      EXPECT_LE(host::pacer_model.r, 1.005 * r0 * (1 + 1e-12));
    }
  }
}

TEST_F(Pacer, RatefixGapAndGapEnd) {
  simtime::install(1000000000ull);
  interpolated("1");
  const u64 p = 21333333;
  u64 t = 1000000000, c = 8192;
  // Far more than is consumed, so the queue does not look empty and no missed periods are counted.
  host::pacer_model.written = 1 << 20;
  // Leaves t and c at the next expected call: the last count fed was 24576 and c is 28672.
  for (int i = 0; i < 5; ++i, t += p, c += 4096) host::pacer_audio_model(t, c);
  const std::size_t before = host::pace_trace.n_model;
  // One and a half periods: a partial period, logged as a gap.
  host::pacer_audio_model(t, c + 2048);
  const auto& log = host::pace_trace.model;
  ASSERT_EQ(host::pace_trace.n_model, before + 1);
  EXPECT_EQ(log[before].action, 3);
  // 30720 - 24576 = 6144 bytes, a period of 4096 and 2048 over. The extra 2048 is booked as
  // pending silence, negative in the log.
  EXPECT_DOUBLE_EQ(log[before].err, -2048.0);
  EXPECT_EQ(host::pacer_model.partial, 1u);
  EXPECT_EQ(host::pacer_model.starving, 1u);
  EXPECT_DOUBLE_EQ(host::pacer_model.pending, 2048.0);
  EXPECT_DOUBLE_EQ(host::pacer_model.silence, 2048.0);
  const u64 pulls = host::pacer_model.pulls;
  // A whole period ends the gap and takes an anchor again.
  host::pacer_audio_model(t + p, c + 2048 + 4096);
  // Two records for one call: the gap's end with the pending amount, then the new anchor. Only the
  // anchor counts as a pull.
  ASSERT_EQ(host::pace_trace.n_model, before + 3);
  EXPECT_EQ(log[before + 1].action, 4);
  EXPECT_DOUBLE_EQ(log[before + 1].err, -2048.0);
  EXPECT_NE(log[before + 2].action, 3);
  EXPECT_EQ(host::pacer_model.recover, 1u);
  EXPECT_EQ(host::pacer_model.pulls, pulls + 1);
  EXPECT_DOUBLE_EQ(host::pacer_model.pending, 0.0);
  EXPECT_FALSE(host::pacer_model.in_gap);
}

TEST_F(Pacer, RatefixCountsPeriodsMissedWhileDry) {
  simtime::install(1000000000ull);
  interpolated("1");
  const u64 p = 21333333;
  u64 t = 1000000000, c = 8192;
  for (int i = 0; i < 5; ++i, t += p, c += 4096) host::pacer_audio_model(t, c);
  const u64 last = t - p;
  c -= 4096;
  // The queue ran empty 100 ms after the last advance.
  host::pacer_model.written = c;
  // Written equals consumed, so the queue counts as empty, and this call, which brings no advance,
  // marks the dry time.
  host::pacer_audio_model(last + 100000000, c);
  EXPECT_EQ(host::pacer_model.dry_tick, last + 100000000);
  host::pacer_audio_model(last + 120000000, c + 4096);
  // (100 ms - 1.5 ms) / 21.33 ms: four whole periods.
  EXPECT_EQ(host::pacer_model.missed, 4u);
  // About 4.6 periods are cut to four, which makes 16384 bytes pending.
  EXPECT_DOUBLE_EQ(host::pacer_model.pending, 4 * 4096.0);
  EXPECT_EQ(host::pace_trace.model[host::pace_trace.n_model - 1].action, 3);
  EXPECT_EQ(host::pacer_model.dry_tick, 0u);
}

TEST_F(Pacer, FirstInterpolatedFrameHasDeadlineZero) {
  for (u64 f : kFrequencies) {
    simtime::install(f);
    interpolated();
    prefill(20000);
    // 300 ms gives about 14 device periods of 4096 bytes, more than the four anchors a lock needs.
    play_ms(300);
    ASSERT_TRUE(host::pacer_model.locked) << f;
    host::pace_frame();
    ASSERT_EQ(host::pace_trace.n_releases, 1u);
    const host::ReleaseRecord& r = host::pace_trace.releases[0];
    EXPECT_EQ(r.mode, 1u) << f;
    EXPECT_EQ(r.reason, 0u);
    EXPECT_EQ(r.spacing, 0u);  // no deadline held it back
    EXPECT_GE(r.chat, static_cast<double>(r.e) - 15360.0);
    // Released within a couple of milliseconds of the predicted tick.
    EXPECT_LE(r.t_rel, r.t_target + 3 * f / 1000) << f;
    // The margin is added on this side because a subtraction of the unsigned ticks could wrap.
    EXPECT_GE(r.t_rel + 3 * f / 1000, r.t_target);
    EXPECT_EQ(host::pacer_state.interp, 1u);
    EXPECT_EQ(host::pacer_state.prev_release, r.t_rel);
    EXPECT_EQ(host::pacer_state.prev_deadline, r.t_rel);
    EXPECT_LE(r.spin_us, 2500.0 + 1.0);
  }
}

TEST_F(Pacer, FallbacksHighNotReadyAndTimeout) {
  simtime::install(1000000000ull);
  interpolated();
  // Not locked yet: paced by the queue level.
  prefill(20000);
  host::pace_frame();
  EXPECT_EQ(host::pacer_state.fallback_notready, 1u);
  EXPECT_EQ(host::pace_trace.releases[0].reason, 1u);
  EXPECT_EQ(host::pace_trace.releases[0].mode, 0u);
  EXPECT_EQ(host::pace_trace.releases[0].t_target, 0u);
  EXPECT_LT(sim.queued(), 15361u);
  // A queue at 30721 bytes is "high".
  play_ms(300);
  ASSERT_TRUE(host::pacer_model.locked);
  // 30721 is one byte over twice the 15360-byte target. The subtraction is unsigned and needs the
  // queue to be below that level.
  const u32 add = 30721 - sim.queued();
  sim.written += add;
  // These bytes bypass the sink, so the model's count of written bytes is raised by hand to stay
  // in step with the queue.
  host::pacer_model.written += add;
  ASSERT_EQ(sim.queued(), 30721u);
  host::pace_frame();
  EXPECT_EQ(host::pacer_state.fallback_high, 1u);
  EXPECT_EQ(host::pace_trace.releases[1].reason, 3u);
  // A device that stalls: no release within 100 ms, the model unlocks.
  play_ms(300);
  ASSERT_TRUE(host::pacer_model.locked);
  const u32 more = 25000 - sim.queued();  // above the target, below "high"
  sim.written += more;
  host::pacer_model.written += more;
  // Longer than the 100 ms the pacer waits for the predicted release before it gives up and goes
  // by the queue level.
  sim.stall_until = sim.now + sim.freq / 5;  // 200 ms
  const u64 t0 = sim.now;
  host::pace_frame();
  EXPECT_EQ(host::pacer_state.fallback_timeout, 1u);
  const host::ReleaseRecord& r = host::pace_trace.releases[2];
  EXPECT_EQ(r.reason, 2u);
  EXPECT_EQ(r.mode, 0u);
  EXPECT_FALSE(host::pacer_model.locked);
  EXPECT_LT(host::pacer_model.accepted, 4);  // started over during the drain
  EXPECT_GE(r.t_rel - t0, sim.freq / 10);
}

TEST_F(Pacer, GridSpacesReleases) {
  simtime::install(1000000000ull);
  interpolated(nullptr, "1");
  prefill(16000);
  play_ms(300);
  ASSERT_TRUE(host::pacer_model.locked);
  const u64 tpm = sim.freq / 1000;
  for (int i = 0; i < 6; ++i) {
    host::pace_frame();
    play_ms(5);
  }
  ASSERT_EQ(host::pace_trace.n_releases, 6u);
  const auto& rel = host::pace_trace.releases;
  for (int i = 1; i < 6; ++i) {
    if (rel[i].mode != 1) continue;
    // 3200 bytes take 16.67 ms at the nominal rate. A faster measured rate makes that shorter, and
    // the max keeps the step at 16.6667 ms or more.
    const double step = std::max(3200.0 / host::pacer_model.r, 16.6667 * static_cast<double>(tpm));
    // Never earlier than one grid step after the previous release less 1 ms.
    EXPECT_GE(static_cast<double>(rel[i].t_rel) + 1.0, static_cast<double>(rel[i - 1].t_rel) + step - tpm) << i;
  }
}

// ---- the audio sink and the traces ----

TEST_F(Pacer, SinkDropsAbove96000QueuedBytes) {
  simtime::install(1000000000ull);
  const i16 pcm[64] = {};
  // The level is checked before the write, so a queue of exactly 96000 bytes, 500 ms of sound,
  // still takes 128 more.
  struct Case {
    u64 queued;
    bool kept;
  } cases[] = {{0, true}, {96000, true}, {96001, false}};
  for (const Case& c : cases) {
    sim.written = c.queued;
    sim.consumed = 0;
    host::sdl_audio_sink(pcm, 32);
    EXPECT_EQ(sim.written, c.queued + (c.kept ? 128 : 0)) << c.queued;
  }
}

std::string read_file(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return "<missing>";
  std::string s;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  return s;
}

std::string temp_dir() { return testsupport::make_temp_dir("tarnvik-trace-").string(); }

TEST_F(Pacer, TraceFilesHeadersAndLines) {
  simtime::install(1000000000ull);
  const std::string dir = temp_dir();
  testsupport::set_env("PS2_PACE_TRACE", dir.c_str());
  host::setup_pace_trace();
  ASSERT_TRUE(host::pace_trace.on);
  const i16 pcm[64] = {};
  // Frame 0: two sink calls, no wait.
  host::trace_hook_begin();
  sim.now = 2000;
  host::trace_hook_end();
  host::sdl_audio_sink(pcm, 32);
  host::sdl_audio_sink(pcm, 32);
  sim.now = 3000;
  // 256 bytes are queued, two calls of 32 frames at 4 bytes, so this returns without a sleep.
  host::pace_frame();
  // Frame 1: the queue is full enough for sleeps.
  sim.written = 20000;
  sim.consumed = 0;
  host::trace_hook_begin();
  host::trace_hook_end();
  host::pace_frame();
  host::trace_present();
  host::write_pace_trace();
  const auto& fr = host::pace_trace.frames;
  char line0[256];
  // The CPU columns are taken from the records, since their values are not fixed by the
  // simulation.
  std::snprintf(line0, sizeof line0, "0,1000,2000,3000,3000,256,256,0,0.000,0.000,%u,%u,2,64\n", fr[0].cpu_hook,
                fr[0].cpu_out);
  const std::string frames = read_file(dir + "/frames.csv");
  EXPECT_EQ(frames.substr(0, frames.find('\n') + 1),
            "i,t_hook,t_post,t_in,t_out,q_in,q_out,delays,dsum_us,dmax_us,cpu_hook,cpu_out,audio_calls,audio_frames\n");
  EXPECT_NE(frames.find(line0), std::string::npos) << frames;
  ASSERT_EQ(host::pace_trace.n_frames, 2u);
  EXPECT_GT(fr[1].delays, 0u);
  EXPECT_DOUBLE_EQ(fr[1].dmax_us, 1000.0);
  EXPECT_DOUBLE_EQ(fr[1].dsum_us, 1000.0 * fr[1].delays);
  EXPECT_EQ(fr[1].q_in, 20000u);
  const std::string delays = read_file(dir + "/delays.csv");
  EXPECT_EQ(delays.substr(0, 15), "frame,t0,t1,q\n1");
  // The first sleep runs from tick 3000 to 1003000, which is 1 ms at 1e9 ticks per second.
  EXPECT_NE(delays.find("1,3000,1003000,20000\n"), std::string::npos) << delays.substr(0, 200);
  // Each row holds the queue level before its write, hence 0 and then 128.
  EXPECT_EQ(read_file(dir + "/audioq.csv"), "t,q,frames\n2000,0,32\n2000,128,32\n");
  char present[64];
  std::snprintf(present, sizeof present, "t,cpu\n%llu,%u\n", static_cast<unsigned long long>(sim.now),
                host::pace_trace.presents[0].cpu);
  EXPECT_EQ(read_file(dir + "/presents.csv"), present);
  char meta[256];
  std::snprintf(meta, sizeof meta, "qpc_frequency 1000000000\nframes 2\ndelays %u\naudioq 2\npresents 1\noverflow 0\n",
                fr[1].delays);
  EXPECT_EQ(read_file(dir + "/meta.txt"), meta);
  // No pacer files without the interpolated pacer.
  EXPECT_EQ(read_file(dir + "/p59_stats.txt"), "<missing>");
}

TEST_F(Pacer, FortyThousandFieldsKeep32768FrameRecords) {
  simtime::install(1000000000ull);
  const std::string dir = temp_dir();
  testsupport::set_env("PS2_PACE_TRACE", dir.c_str());
  host::setup_pace_trace();
  // Goes 7232 past the 32768 records that are kept; the surplus is not written, and the overflow
  // count stays at 0.
  for (int i = 0; i < 40000; ++i) {
    host::trace_hook_begin();
    host::trace_hook_end();
    host::pace_frame();
    sim.advance(sim.freq / 50);
  }
  host::write_pace_trace();
  const std::string meta = read_file(dir + "/meta.txt");
  EXPECT_NE(meta.find("frames 32768\n"), std::string::npos) << meta;
  EXPECT_NE(meta.find("overflow 0\n"), std::string::npos);
  const std::string frames = read_file(dir + "/frames.csv");
  EXPECT_EQ(std::count(frames.begin(), frames.end(), '\n'), 32769);
}

TEST_F(Pacer, MissingTraceDirectoryWritesNothingAndSaysNothing) {
  simtime::install(1000000000ull);
  testsupport::set_env("PS2_PACE_TRACE", "/nonexistent/tarnvik/trace");
  testsupport::set_env("PS2_PACER_MODE", "interpolated");
  {
    testsupport::StderrCapture cap;
    host::setup_pace_trace();
    host::setup_pacer();
    (void)cap.text();
  }
  host::pace_frame();
  testsupport::StderrCapture cap;
  host::write_pace_trace();
  const std::string out = cap.text();
  EXPECT_EQ(out.find("frames"), std::string::npos);
  EXPECT_EQ(out.find("drops"), std::string::npos);
  EXPECT_EQ(out, "");
}

TEST_F(Pacer, SummaryGoesToStderrWithoutTraceAndToFilesWithIt) {
  simtime::install(1000000000ull);
  interpolated();
  {
    testsupport::StderrCapture cap;
    host::write_pacer_summary();
    EXPECT_EQ(cap.text(),
              "[pacer] phase60 target_ms 80.0 ratefix 0 grid 0 partial 0 missed 0 snap 0 silence_ms 0.0 starving 0 "
              "recover 0 r/r0 1.000000\n"
              "[pacer] drops 0 corr 0 resets 0 interp 0 fallback notready 0 timeout 0 high 0 spacing-bound 0 B "
              "4096.0 r/r0 1.000000\n");
  }
  const std::string dir = temp_dir();
  testsupport::set_env("PS2_PACE_TRACE", dir.c_str());
  host::setup_pace_trace();
  host::pacer_audio_model(1000000000, 8192);
  prefill(20000);
  // One anchor is not a lock, so this falls back as not ready, the reason 1 and the
  // fallback_notready 1 expected below.
  host::pace_frame();
  testsupport::StderrCapture cap;
  host::write_pacer_summary();
  EXPECT_EQ(cap.text().find("[pacer] drops"), std::string::npos);
  const std::string drops = read_file(dir + "/p59_drops.csv");
  // The search starts at 30 to get past the 22-character header and stop at the end of the first
  // record.
  EXPECT_EQ(drops.substr(0, drops.find('\n', 30) + 1),
            "t,c,b,pred,err,action\n1000000000,8192,4096.0,192000.0,-187904.0,0\n");
  const std::string rel = read_file(dir + "/p59_rel.csv");
  EXPECT_EQ(rel.substr(0, rel.find('\n') + 1), "t_in,t_target,t_rel,e,chat,q_in,mode,reason,sleeps,spacing,spin_us\n");
  EXPECT_NE(rel.find(",20000,0,1,"), std::string::npos) << rel;
  // The drain during pace_frame may add pulls, so these counts are read from the model; the drops
  // line prints its pulls.
  const host::PacerModel& m = host::pacer_model;
  char want[512];
  std::snprintf(want, sizeof want,
                "drops %llu\ncorr %llu\nresets %llu\ninterp 0\nfallback_notready 1\nfallback_timeout 0\n"
                "fallback_high 0\nspacing_bound 0\nB 4096.00\nr_over_r0 1.000000\nmin_ms 15.00\ntarget_ms 80.00\n"
                "ratefix 0\ngrid 0\npartial 0\nmissed 0\nsnap 0\nsilence_ms 0.00\nstarving 0\nrecover 0\n",
                static_cast<unsigned long long>(m.pulls), static_cast<unsigned long long>(m.corrections),
                static_cast<unsigned long long>(m.resets));
  EXPECT_EQ(read_file(dir + "/p59_stats.txt"), want);
}

}  // namespace
