#pragma once
// The window host's inner parts, shared by its files and reachable by tests.
#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "gpu/gpu.h"
#include "runtime/types.h"

struct SDL_SysWMinfo;

namespace host {

struct SdlHost {
  SDL_Window* window = nullptr;
  SDL_AudioDeviceID audio_device = 0;  // 0: silent run, fixed-rate pacing
  bool gpu_presenting = false;
  SDL_GameController* controllers[2] = {nullptr, nullptr};
  SDL_Renderer* renderer = nullptr;
};
extern SdlHost sdl_host;

// Time and audio-queue readings of the pacer and the rumble renewal; tests
// swap them for a simulated clock.
struct HostTime {
  u64 (*counter)();
  u64 (*frequency)();
  void (*delay)(u32 ms);
  u32 (*ticks)();
  u32 (*queued)(SDL_AudioDeviceID device);
  void (*pause)();
  // SDL_QueueAudio.
  void (*queue)(SDL_AudioDeviceID device, const void* data, u32 bytes);
};
extern HostTime host_time;
// Puts back SDL's own clock and queue.
void use_sdl_time();

// ---- start-up and window (sdl_host.cpp) ----

// "WxH" exactly, 640..7680 by 448..4320; false leaves the window as it is.
bool parse_output_size(const char* text, int& width, int& height);
// The first window size: native output, else 16:9, else 4:3.
void window_size_for(bool native_output, bool wide, int& width, int& height);
// --widescreen or --horplus.
bool wide_screen();
// PS2_ONE_THREAD, PS2_TIME or a non-empty --frames-dir.
bool one_thread_mode();
// The presenter's descriptor from the window system's record; false when the
// window system has no GPU surface here.
bool descriptor_from_wm(const SDL_SysWMinfo& info, u32 pixel_width, u32 pixel_height,
                        SurfaceDescriptor& out);

// ---- events and pads (input.cpp) ----

// What one port's poll reads: the keyboard (port 0 only) and its controller.
struct PadReading {
  const u8* keys = nullptr;  // SDL scancode array, null for none
  int key_count = 0;
  bool has_controller = false;
  bool buttons[SDL_CONTROLLER_BUTTON_MAX] = {};
  i16 axes[SDL_CONTROLLER_AXIS_MAX] = {};
};

// Where a poll hands its results; the defaults forward to the pad model.
struct PadOutput {
  void (*pressure)(int index, u8 value, int port);
  void (*buttons)(u16 buttons, int port);
  void (*axis)(int axis, u8 value, int port);
  void (*connected)(int port, bool connected);
  u16 (*rumble)(int port);
  // The motor call; by default SDL_GameControllerRumble on the port's slot.
  void (*motor)(int port, u16 low, u16 high, u32 duration_ms);
};
extern PadOutput pad_output;
void use_pad_model_output();

struct PadPortState {
  u64 last_sent = ~0ull;  // nothing sent yet
  bool rumble_small = false;
  double rumble_level = 0.0;
  u32 rumble_time = 0;
  bool connected = false;
};
extern PadPortState pad_ports[2];
void reset_pad_ports();

// The keyboard's tap bits for a scancode; 0 for other keys.
u16 key_tap_bits(SDL_Scancode key);
// Packs the state as last_sent keeps it.
u64 pack_pad_state(u16 buttons, u8 rx, u8 ry, u8 lx, u8 ly, u8 l2, u8 r2);

void pump_events();
void handle_event(const SDL_Event& e);
void poll_pads(unsigned port);
void poll_pads_with(unsigned port, const PadReading& in);
void open_controller(int device_index);
void capture_done(bool is_load, bool ok);
// The F9 counter and the state directory (read on the first F9).
void reset_capture();

// ---- audio and pacing (pacer.cpp) ----

struct PacerConfig {
  bool interpolated = false;
  double B = 4096.0;
  double frequency = 1.0;
  double r0 = 0.0;
  double min_ms = 15.0;
  double target_ms = 80.0;
  double T = 15360.0;
  bool ratefix = false;
  bool grid = false;
};

struct PacerModel {
  u64 written = 0;
  u64 last_consumed = 0;
  double r = 0.0, x0 = 0.0, y0 = 0.0;
  double ax[64] = {}, ay[64] = {};
  int n = 0, index = 0;
  i32 accepted = 0;
  bool locked = false;
  double peak = 0.0;
  u64 dry_tick = 0, prev_tick = 0;
  double pending = 0.0;
  bool in_gap = false;
  u64 pulls = 0, corrections = 0, resets = 0, partial = 0, missed = 0, snap = 0, starving = 0,
      recover = 0;
  double silence = 0.0;
};

struct PacerState {
  u64 prev_release = 0, prev_deadline = 0, last_fixed = 0;
  u64 interp = 0, fallback_notready = 0, fallback_timeout = 0, fallback_high = 0, spacing_bound = 0;
  std::atomic<double> idle_ms{0.0};
};

extern PacerConfig pacer_cfg;
extern PacerModel pacer_model;
extern PacerState pacer_state;

// Back to the defaults, logs emptied (tests and start-up).
void reset_pacer();
// PS2_PACER_TARGET_MS when inside 20..160, else 80.
double pacer_target_ms(const char* text);
void setup_pacer();
void sdl_audio_sink(const i16* pcm, u32 frames);
void pacer_audio_model(u64 now, u64 consumed);
void pace_frame();
void add_idle_time(u64 start_ticks);
void write_pacer_summary();

// ---- pace traces (pacer.cpp) ----

struct FrameRecord {
  u64 t_hook, t_post, t_in, t_out;
  u32 q_in, q_out, delays, cpu_hook, cpu_out, audio_calls, audio_frames, pad;
  double dsum_us, dmax_us;
};
struct DelayRecord {
  u32 frame;
  u64 t0, t1;
  u32 q;
};
struct AudioqRecord {
  u64 t;
  u32 q, frames;
};
struct PresentRecord {
  u64 t;
  u32 cpu;
};
struct ModelRecord {
  u64 t, c;
  double b, pred, err;
  i32 action;
};
struct ReleaseRecord {
  u64 t_in, t_target, t_rel, e;
  double chat;
  u32 q_in, mode, reason, sleeps, spacing, zero;
  double spin_us;
};
static_assert(sizeof(FrameRecord) == 80);
static_assert(sizeof(DelayRecord) == 32);
static_assert(sizeof(AudioqRecord) == 16);
static_assert(sizeof(PresentRecord) == 16);
static_assert(sizeof(ModelRecord) == 48);
static_assert(sizeof(ReleaseRecord) == 72);

struct PaceTrace {
  static constexpr std::size_t kFrames = 32768, kDelays = 1048576, kAudioq = 2097152,
                               kPresents = 32768, kModel = 262144, kReleases = 65536;
  bool on = false;
  std::string dir;
  bool overflow = false;
  u32 audio_calls = 0, audio_frames = 0;
  std::vector<FrameRecord> frames;
  std::vector<DelayRecord> delays;
  std::vector<AudioqRecord> audioq;
  std::vector<PresentRecord> presents;
  std::vector<ModelRecord> model;
  std::vector<ReleaseRecord> releases;
  std::size_t n_frames = 0, n_delays = 0, n_audioq = 0, n_presents = 0, n_model = 0, n_releases = 0;
};
extern PaceTrace pace_trace;

void setup_pace_trace();
std::FILE* open_trace_file(const char* name);
void write_pace_trace();
// The frame hook's stamps before and after the post.
void trace_hook_begin();
void trace_hook_end();
// The main loop's record of a presented frame.
void trace_present();
// Drops every record and switches the trace off (tests).
void reset_pace_trace();

// ---- presentation and title (present.cpp) ----

// The renderer's logical size for a picture w wide.
void logical_size_for(u32 width, bool wide, int& lw, int& lh);
void present_sdl(const u32* rgba, u32 width, u32 height);
// The texture present_sdl draws through (tests).
SDL_Texture* present_texture();
void reset_present();

struct TitleValues {
  double fps, cpu, gpu, idle_emu, vu, gs, ram_mb, audio_ms;
  bool vu1_rose;
  double vu1_rate;
};
std::string title_text(const TitleValues& v);
void update_title_stats();
void reset_title_stats();

}  // namespace host
