// SDL presentation of a finished picture and the once-a-second window title.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/host.h"
#include "host/host_internal.h"
#include "runtime/clock.h"
#include "runtime/diag_log.h"
#include "runtime/facade.h"
#include "runtime/os.h"

namespace host {

namespace {

struct Texture {
  SDL_Texture* texture = nullptr;
  // Software renderer only: the picture in the window's format, so the scaled
  // copy is a plain stretch instead of a per-pixel converting one.
  SDL_Texture* staging = nullptr;
  u32 width = 0, height = 0;
  bool software = false;
  int cleared_w = -1, cleared_h = -1;  // output size at the last full clear
} tex;

struct TitleBase {
  u64 last = 0;  // 0: not started
  double cpu_s = 0, gpu_ms = 0, idle_ms = 0, worker_ms = 0, render_ms = 0;
  u64 vu1_calls = 0;
  u64 calls = 0;
} title_base;

// Emulation wait plus the pacer's idle time: both mean the emulation waited.
double emulation_idle_ms() {
  return ps2::thread_wait_ms(0) + pacer_state.idle_ms.load(std::memory_order_relaxed);
}

}  // namespace

void logical_size_for(u32 width, bool wide, int& lw, int& lh) {
  lw = static_cast<int>(width);
  lh = static_cast<int>(wide ? width * 9 / 16 : width * 3 / 4);
}

SDL_Texture* present_texture() { return tex.texture; }

void reset_present() {
  if (tex.staging) SDL_DestroyTexture(tex.staging);
  if (tex.texture) SDL_DestroyTexture(tex.texture);
  tex = Texture{};
}

namespace {

// Format of the surface a software renderer draws into; unknown without a window.
u32 window_format(SDL_Renderer* r) {
  SDL_Window* w = SDL_RenderGetWindow(r);
  return w ? SDL_GetWindowPixelFormat(w) : static_cast<u32>(SDL_PIXELFORMAT_UNKNOWN);
}

void create_textures(SDL_Renderer* r, u32 width, u32 height) {
  if (tex.staging) SDL_DestroyTexture(tex.staging);
  if (tex.texture) SDL_DestroyTexture(tex.texture);
  tex.staging = nullptr;
  tex.texture = SDL_CreateTexture(r, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING, static_cast<int>(width),
                                  static_cast<int>(height));
  tex.width = width;
  tex.height = height;
  SDL_RendererInfo info{};
  tex.software = SDL_GetRendererInfo(r, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
  const u32 format = window_format(r);
  const bool targets = (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0;
  if (tex.texture && tex.software && targets && format != SDL_PIXELFORMAT_UNKNOWN && format != SDL_PIXELFORMAT_ABGR8888)
    tex.staging = SDL_CreateTexture(r, format, SDL_TEXTUREACCESS_TARGET, static_cast<int>(width),
                                    static_cast<int>(height));
  int lw = 0, lh = 0;
  logical_size_for(width, wide_screen(), lw, lh);
  SDL_RenderSetLogicalSize(r, lw, lh);
  tex.cleared_w = tex.cleared_h = -1;  // the picture's area moved
}

// A software renderer keeps its surface between presents and only the picture
// is drawn over it, so the bars need clearing only when the area changed.
// Other renderers' back buffers are undefined after a present.
bool needs_clear(SDL_Renderer* r) {
  if (!tex.software) return true;
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(r, &w, &h) != 0) return true;
  if (w == tex.cleared_w && h == tex.cleared_h) return false;
  tex.cleared_w = w;
  tex.cleared_h = h;
  return true;
}

}  // namespace

void present_sdl(const u32* rgba, u32 width, u32 height) {
  SDL_Renderer* r = sdl_host.renderer;
  if (width != tex.width || height != tex.height || !tex.texture) create_textures(r, width, height);
  if (tex.texture) SDL_UpdateTexture(tex.texture, nullptr, rgba, static_cast<int>(width * 4));
  SDL_Texture* shown = tex.texture;
  // Convert 1:1 into the window's format first; the scaled copy then stretches
  // without converting.
  if (tex.staging && SDL_SetRenderTarget(r, tex.staging) == 0) {
    SDL_RenderCopy(r, tex.texture, nullptr, nullptr);
    SDL_SetRenderTarget(r, nullptr);
    shown = tex.staging;
  }
  if (needs_clear(r)) SDL_RenderClear(r);
  if (shown) SDL_RenderCopy(r, shown, nullptr, nullptr);
  SDL_RenderPresent(r);
  presented_frames.fetch_add(1);
}

std::string title_text(const TitleValues& v) {
  char text[256];
  int n = std::snprintf(text, sizeof text,
                        "Valdrosse \xE2\x80\x94 Ostrevin  %.1f fps  CPU %.0f%%  GPU %.0f%%  idle emu %.0f%% vu %.0f%% gs "
                        "%.0f%%  RAM %.0f MB  audio %.0f ms",
                        v.fps, v.cpu, v.gpu, v.idle_emu, v.vu, v.gs, v.ram_mb, v.audio_ms);
  if (n < 0) n = 0;
  if (v.vu1_rose && static_cast<std::size_t>(n) < sizeof text)
    std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), "  vu1 interpreted %.0f/s", v.vu1_rate);
  return text;
}

void reset_title_stats() { title_base = TitleBase{}; }

void update_title_stats() {
  TitleBase& b = title_base;
  const u64 now = host_time.counter();
  if (b.last == 0) {
    b.cpu_s = ps2::os::process_cpu_seconds();
    b.gpu_ms = ps2::gpu_time_ms();
    b.idle_ms = emulation_idle_ms();
    b.worker_ms = ps2::vu_worker_wait_ms();
    b.render_ms = ps2::thread_wait_ms(2);
    b.vu1_calls = ps2::vu1_interpreted_calls();
    b.calls = 0;
    b.last = now;
  }
  ++b.calls;
  const double f = static_cast<double>(host_time.frequency());
  const double dt = static_cast<double>(now - b.last) / f;
  if (dt < 1.0) return;

  const double cpu_s = ps2::os::process_cpu_seconds();
  const double gpu_ms = ps2::gpu_time_ms();
  const double idle_ms = emulation_idle_ms();
  const double worker_ms = ps2::vu_worker_wait_ms();
  const double render_ms = ps2::thread_wait_ms(2);
  const u64 vu1 = ps2::vu1_interpreted_calls();

  TitleValues v{};
  v.fps = static_cast<double>(b.calls) / dt;
  v.cpu = (cpu_s - b.cpu_s) / dt * 100.0;
  v.gpu = (gpu_ms - b.gpu_ms) / (10.0 * dt);
  v.idle_emu = (idle_ms - b.idle_ms) / (10.0 * dt);
  v.vu = (worker_ms - b.worker_ms) / (10.0 * dt);
  v.gs = (render_ms - b.render_ms) / (10.0 * dt);
  v.ram_mb = static_cast<double>(ps2::os::working_set_bytes()) / 1048576.0;
  v.audio_ms = sdl_host.audio_device ? static_cast<double>(host_time.queued(sdl_host.audio_device)) / 192.0 : 0.0;
  v.vu1_rose = vu1 > b.vu1_calls;
  v.vu1_rate = v.vu1_rose ? static_cast<double>(vu1 - b.vu1_calls) / dt : 0.0;
  const std::string title = title_text(v);
  if (sdl_host.window) SDL_SetWindowTitle(sdl_host.window, title.c_str());
  if (std::getenv("PS2_BENCH")) {
    const auto frame = static_cast<unsigned long long>(ps2::current_frame());
    if (ps2::diag_log.running()) ps2::diag_log.printf("[present-callback] f %llu %s\n", frame, title.c_str());
    else std::fprintf(stderr, "[present-callback] f %llu %s\n", frame, title.c_str());
  }

  b.cpu_s = cpu_s;
  b.gpu_ms = gpu_ms;
  b.idle_ms = idle_ms;
  b.worker_ms = worker_ms;
  b.render_ms = render_ms;
  b.vu1_calls = vu1;
  b.calls = 0;
  b.last = now;
}

}  // namespace host
