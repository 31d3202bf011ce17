// Start-up of SDL and the window, the presenter choice, and run_window's two
// modes: the body on the main thread, or on a thread of its own while the
// main thread pumps events and presents.
#include <SDL.h>
#include <SDL_syswm.h>

#if defined(_MSC_VER)
#include <intrin.h>
#endif

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "host/host.h"
#include "host/host_internal.h"
#include "runtime/cost.h"
#include "runtime/diag_log.h"
#include "runtime/facade.h"
#include "runtime/options.h"
#include "runtime/os.h"
#include "runtime/run_loop.h"
#include "runtime/vif_worker.h"
#include "sio2/memcard.h"
#include "vu/native/vu1_programs.h"

std::atomic<u64> presented_frames{0};

namespace host {

SdlHost sdl_host;

namespace {

u64 sdl_counter() { return SDL_GetPerformanceCounter(); }
u64 sdl_frequency() { return SDL_GetPerformanceFrequency(); }
void sdl_delay(u32 ms) { SDL_Delay(ms); }
u32 sdl_ticks() { return SDL_GetTicks(); }
// Device 0 means no audio device was opened; it reports an empty queue, and sdl_queue drops its
// data in the same case.
u32 sdl_queued(SDL_AudioDeviceID d) { return d ? SDL_GetQueuedAudioSize(d) : 0; }
void sdl_queue(SDL_AudioDeviceID d, const void* data, u32 bytes) {
  if (d) SDL_QueueAudio(d, data, bytes);
}
// Spin-wait hint for the processor. On an architecture not listed here the body is empty, so a
// caller must not rely on it for any delay.
void cpu_pause() {
#if defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
  _mm_pause();
#elif defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

}  // namespace

// The initialisers are positional, so their order must match the members of HostTime. use_sdl_time
// repeats the same list to put these functions back after the table was replaced.
HostTime host_time{sdl_counter, sdl_frequency, sdl_delay, sdl_ticks, sdl_queued, cpu_pause, sdl_queue};

void use_sdl_time() { host_time = HostTime{sdl_counter, sdl_frequency, sdl_delay, sdl_ticks, sdl_queued, cpu_pause, sdl_queue}; }

// Takes a getenv result directly, null included. The outputs are written only on success, so a
// rejected text leaves the caller's values alone.
bool parse_output_size(const char* text, int& width, int& height) {
  if (!text) return false;
  int w = 0, h = 0;
  char extra = 0;
  // The third conversion exists to catch trailing text: "1280x720" converts two items and passes,
  // "1280x720p" converts three and is refused.
  if (std::sscanf(text, "%dx%d%c", &w, &h, &extra) != 2) return false;
  if (w < 640 || w > 7680 || h < 448 || h > 4320) return false;
  width = w;
  height = h;
  return true;
}

// Native output ignores the wide flag. The other two sizes share a height of 720 and differ in
// shape: 1280 is 16:9, 960 is 4:3.
void window_size_for(bool native_output, bool wide, int& width, int& height) {
  if (native_output) {
    width = 640;
    height = 448;
  } else if (wide) {
    width = 1280;
    height = 720;
  } else {
    width = 960;
    height = 720;
  }
}

bool wide_screen() { return ps2::options.widescreen || ps2::horplus; }

// Only the presence of the variables counts, so PS2_ONE_THREAD=0 selects this mode as well.
bool one_thread_mode() {
  return std::getenv("PS2_ONE_THREAD") || std::getenv("PS2_TIME") || !ps2::options.frames_dir.empty();
}

// The descriptor is cleared and given its pixel size even when the window system is not handled;
// the return value alone tells whether the handles are set.
bool descriptor_from_wm(const SDL_SysWMinfo& info, u32 pixel_width, u32 pixel_height,
                        SurfaceDescriptor& out) {
  out = SurfaceDescriptor{};
  out.pixel_width = pixel_width;
  out.pixel_height = pixel_height;
  switch (info.subsystem) {
#if defined(SDL_VIDEO_DRIVER_WINDOWS)
    case SDL_SYSWM_WINDOWS:
      out.kind = 4;
      out.p0 = info.info.win.hinstance ? static_cast<void*>(info.info.win.hinstance)
                                       : ps2::os::program_instance_handle();
      out.p2 = info.info.win.window;
      return true;
#endif
#if defined(SDL_VIDEO_DRIVER_X11)
    case SDL_SYSWM_X11:
      out.kind = 0;
      out.p0 = info.info.x11.display;
      // An X11 window is an integer id, not a pointer; it goes through uintptr_t to fit the
      // pointer slot.
      out.p1 = reinterpret_cast<void*>(static_cast<std::uintptr_t>(info.info.x11.window));
      return true;
#endif
    default:
      return false;
  }
}

namespace {

// A small emblem: a ring on transparent ground, R, G, B, A in memory.
const u32* icon_pixels() {
  // Static because the SDL surface made from it borrows this memory instead of copying it.
  static u32 pixels[64 * 64];
  static bool made = false;
  if (!made) {
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        // Doubled coordinates put the centre between pixels 31 and 32, which become -1 and 1, so
        // the ring is symmetric. The limits 40 and 60 are therefore radii of 20 and 30 pixels.
        const int dx = 2 * x - 63, dy = 2 * y - 63;
        const int d2 = dx * dx + dy * dy;
        u32 v = 0;
        if (d2 <= 60 * 60 && d2 >= 40 * 40) v = 0xFF000000u | (0x30u << 16) | (0x90u << 8) | 0xD0u;
        else if (d2 < 40 * 40) v = 0xFF000000u | (0x20u << 16) | (0x30u << 8) | 0x40u;
        pixels[y * 64 + x] = v;
      }
    made = true;
  }
  return pixels;
}

void set_icon(SDL_Window* window) {
  // The pitch is 64 pixels of 4 bytes, 256. The masks name red as the lowest byte, matching the
  // packing in icon_pixels.
  SDL_Surface* s = SDL_CreateRGBSurfaceFrom(const_cast<u32*>(icon_pixels()), 64, 64, 32, 256,
                                            0x000000FFu, 0x0000FF00u, 0x00FF0000u, 0xFF000000u);
  if (!s) return;
  SDL_SetWindowIcon(window, s);
  SDL_FreeSurface(s);
}

void sdl_fail() { std::fprintf(stderr, "SDL: %s\n", SDL_GetError()); }

}  // namespace

}  // namespace host

// Must succeed before run_window, which uses the window made here. A failure of SDL or of the
// window returns false; a missing audio device does not, and the program then runs without a sound
// sink.
bool init_sdl_host(bool fullscreen) {
  using namespace host;
  vu1_register_table_b();
  std::fprintf(stderr, "[p61] native VU1 program 11C4016D7C80A620 registered\n");

  SDL_SetMainReady();
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_GAMECONTROLLER) != 0) {
    sdl_fail();
    return false;
  }
  int w = 0, h = 0;
  window_size_for(std::getenv("PS2_NATIVE_OUTPUT") != nullptr, wide_screen(), w, h);
  // With high-DPI allowed, the drawable can have more pixels than the window's logical size, which
  // is why choose_presenter asks for the size in pixels.
  u32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  sdl_host.window = SDL_CreateWindow("Valdrosse \xE2\x80\x94 Ostrevin", SDL_WINDOWPOS_CENTERED,
                                     SDL_WINDOWPOS_CENTERED, w, h, flags);
  if (!sdl_host.window) {
    sdl_fail();
    return false;
  }
  set_icon(sdl_host.window);
  int ow = 0, oh = 0;
  if (parse_output_size(std::getenv("PS2_OUTPUT_SIZE"), ow, oh)) SDL_SetWindowSize(sdl_host.window, ow, oh);
  SDL_SetHint("SDL_RENDER_SCALE_QUALITY", "linear");

  SDL_AudioSpec want{}, got{};
  want.freq = 48000;
  want.format = AUDIO_S16LSB;
  want.channels = 2;
  want.samples = 1024;
  want.callback = nullptr;
  // A null callback selects SDL's queue mode, fed through SDL_QueueAudio. No format changes are
  // allowed, so SDL converts if the hardware differs. A buffer of 1024 stereo 16-bit samples is
  // 4096 bytes.
  sdl_host.audio_device = SDL_OpenAudioDevice(nullptr, 0, &want, &got, 0);
  if (sdl_host.audio_device != 0) {
    if (got.size != 0) pacer_cfg.B = static_cast<double>(got.size);
    // SDL opens devices paused; without this call the queue would never drain.
    SDL_PauseAudioDevice(sdl_host.audio_device, 0);
    ps2::set_audio_sink([](const i16* pcm, u32 frames) { sdl_audio_sink(pcm, frames); });
  }

  const int joysticks = SDL_NumJoysticks();
  std::fprintf(stderr, "[input] SDL joysticks=%d\n", joysticks);
  for (int i = 0; i < joysticks; ++i)
    if (SDL_IsGameController(i)) open_controller(i);

  if (fullscreen) SDL_ShowCursor(0);
  return true;
}

namespace host {
namespace {

std::vector<u32> one_thread_frame;
// Stored with release after the exit code, and read with acquire by the main loop, so whoever sees
// true also sees the code.
std::atomic<bool> emulation_done{false};
std::atomic<int> emulation_exit{0};

// Runs inside body on the main thread, so in this mode events are pumped only as often as the
// emulation reaches a frame.
void one_thread_frame_hook() {
  update_title_stats();
  pump_events();
  {
    // The inner block ends this scope before pace_frame, keeping the pacing wait out of the
    // present cost.
    CostScope scope(kCostHostPresent);
    if (sdl_host.gpu_presenting) {
      ps2::present_gpu();
    } else {
      u32 w = 0, h = 0;
      if (ps2::read_display_frame(one_thread_frame, w, h)) present_sdl(one_thread_frame.data(), w, h);
    }
  }
  pace_frame();
}

// Runs on the emulation thread and so leaves the window alone: the frame is posted for
// render_pending on the main thread. The trace pair encloses the post but not the pacing.
void threaded_frame_hook() {
  trace_hook_begin();
  ps2::post_frame();
  trace_hook_end();
  pace_frame();
}

// Assignment replaces any earlier hook, so a wrapper such as start_profile's survives only when
// installed later, for instance from inside body.
void install_frame_hook() { ps2::frame_hook = threaded_frame_hook; }

// Presenter choice; true when the GPU presents.
bool choose_presenter() {
  if (std::getenv("PS2_SDL_RENDERER")) return false;
  SDL_SysWMinfo info;
  SDL_zero(info);
  // SDL checks this version to learn the structure's layout, so it must be filled in before the
  // call; left at zero the call fails.
  info.version.major = 2;
  info.version.minor = 30;
  info.version.patch = 0;
  if (!SDL_GetWindowWMInfo(sdl_host.window, &info)) return false;
  int pw = 0, ph = 0;
  SDL_GetWindowSizeInPixels(sdl_host.window, &pw, &ph);
  std::fprintf(stderr, "[window] surface %d x %d pixels; logical size reported by SDL; scale default 1\n", pw,
               ph);
  SurfaceDescriptor desc{};
  // A negative size is clamped first, since -1 as u32 would be 4294967295.
  if (!descriptor_from_wm(info, static_cast<u32>(pw < 0 ? 0 : pw), static_cast<u32>(ph < 0 ? 0 : ph), desc))
    return false;
  return ps2::create_presenter(desc);
}

}  // namespace
}  // namespace host

// Returns body's result in one-thread mode and 1 when no SDL renderer can be made. The threaded
// mode does not return: it ends the process itself with body's result.
int run_window(const std::function<int()>& body) {
  using namespace host;
  ps2::init_gs();
  sdl_host.gpu_presenting = choose_presenter();
  std::fprintf(stderr, "[window] %s\n",
               sdl_host.gpu_presenting ? "presenting through WebGPU" : "presenting through SDL");
  if (!sdl_host.gpu_presenting) {
    sdl_host.renderer = SDL_CreateRenderer(sdl_host.window, -1, SDL_RENDERER_ACCELERATED);
    if (!sdl_host.renderer) sdl_host.renderer = SDL_CreateRenderer(sdl_host.window, -1, SDL_RENDERER_SOFTWARE);
    if (!sdl_host.renderer) {
      sdl_fail();
      return 1;
    }
  }

  if (one_thread_mode()) {
    ps2::frame_hook = one_thread_frame_hook;
    return body();
  }

  install_frame_hook();
  const bool bench = std::getenv("PS2_BENCH") != nullptr;
  if (bench) ps2::diag_log.start(stderr_sink, nullptr);
  setup_pace_trace();
  setup_pacer();
  // The rings must exist before the threads that use them start.
  ps2::create_gs_ring();
  if (!std::getenv("PS2_NO_VU_THREAD")) {
    ps2::create_vif_ring();
    std::thread(ps2::vif_worker_main).detach();
  }
  // body is captured by reference, which holds because the thread is joined before this function
  // ends. The wake follows the done flag, so a main loop woken from its wait finds the flag set.
  std::thread emulation([&body] {
    emulation_exit.store(body(), std::memory_order_relaxed);
    emulation_done.store(true, std::memory_order_release);
    ps2::wake_gs_ring();
  });

  ps2::FrameSink sink;
  if (!sdl_host.gpu_presenting) sink = [](const u32* px, u32 w, u32 h) { present_sdl(px, w, h); };
  std::function<void()> on_frame = update_title_stats;
  while (!emulation_done.load(std::memory_order_acquire)) {
    pump_events();
    const ps2::Rendered r = ps2::render_pending(sdl_host.gpu_presenting, sink, on_frame, 8.0);
    // A result other than these two goes straight round again without waiting.
    if (r == ps2::Rendered::Presented) {
      trace_present();
    } else if (r == ps2::Rendered::Empty) {
      // Re-checked after the wait: the done flag's wake may come before it.
      if (!emulation_done.load(std::memory_order_acquire)) ps2::wait_gs_ring(4);
    }
  }

  // Joined first, so body has finished before the memory cards are flushed and the traces written.
  emulation.join();
  memcard_flush_at_exit();
  write_pace_trace();
  write_pacer_summary();
  if (ps2::diag_log.running()) {
    ps2::diag_log.stop();
    const DiagLogStats s = ps2::diag_log.stats();
    std::fprintf(stderr,
                 "[diag-log] produced %llu accepted %llu written %llu dropped %llu truncated %llu max_pending %u "
                 "max_enqueue_us %.3f max_write_ms %.3f\n",
                 static_cast<unsigned long long>(s.produced), static_cast<unsigned long long>(s.accepted),
                 static_cast<unsigned long long>(s.written), static_cast<unsigned long long>(s.dropped),
                 static_cast<unsigned long long>(s.truncated), s.max_pending,
                 static_cast<double>(s.max_enqueue_ns) / 1000.0, static_cast<double>(s.max_write_ns) / 1000000.0);
  }
  SDL_Quit();
  // _Exit runs no static destructors or exit handlers and need not flush stdio, hence the explicit
  // flush. Skipping destructors matters because the detached VIF worker may still be running.
  std::fflush(nullptr);
  std::_Exit(emulation_exit.load(std::memory_order_relaxed));
}
