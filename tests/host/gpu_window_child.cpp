// A GPU-only window run in a process of its own under Xvfb: a test picture
// in GS memory goes through the display pass and the blit onto the window
// surface, and this program reads the screen back from the X server.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gpu/gpu.h"
#include "gpu/gpu_device.h"
#include "gpu/gpu_present.h"
#include "gs/gs.h"
#include "gs/local_memory.h"
#include "host/host.h"
#include "host/host_internal.h"
#include "runtime/facade.h"

namespace {

constexpr u32 kWidth = 640, kHeight = 448;
constexpr u32 kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF, kBlack = 0;

// Quadrants of the picture, as 0xRRGGBB.
u32 quadrant(u32 x, u32 y) {
  const bool right = x >= kWidth / 2, bottom = y >= kHeight / 2;
  return bottom ? (right ? kWhite : kBlue) : (right ? kGreen : kRed);
}

// A PSMCT32 frame buffer at block 0, 640 wide, written straight into the
// GPU's copy of GS memory.
bool upload_pattern() {
  ps2::gpu::GpuDevice& d = ps2::gpu::gpu_device();
  if (!d.api || d.scale != 1) return false;
  std::vector<u32> words(1u << 20, 0);
  for (u32 y = 0; y < kHeight; ++y)
    for (u32 x = 0; x < kWidth; ++x) {
      const u32 c = quadrant(x, y);
      const u32 r = c >> 16, g = (c >> 8) & 0xFF, b = c & 0xFF;
      words[ps2::gs::detail::addr_ct32(0, kWidth / 64, x, y) / 4] = r | (g << 8) | (b << 16) | 0x80000000u;
    }
  d.api->wgpuQueueWriteBuffer(d.queue, d.vram, 0, words.data(), words.size() * 4);
  return true;
}

// Circuit 1 shows 640 x 448 from that buffer, interlaced in frame mode.
void set_display() {
  ps2::gs::PrivRegs& p = ps2::gs::priv_regs;
  p.pmode = 1;
  p.smode2 = 1;
  p.dispfb[0] = u64{kWidth / 64} << 9;
  p.display[0] = (u64{3} << 23) | (u64{kWidth * 4 - 1} << 32) | (u64{kHeight - 1} << 44);
}

struct Probe {
  int x, y;
  u32 want;
};

struct Screen {
  Display* dpy = nullptr;
  Window window = 0;

  bool open() {
    SDL_SysWMinfo info;
    SDL_zero(info);
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(host::sdl_host.window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    window = info.info.x11.window;
    dpy = XOpenDisplay(nullptr);
    return dpy != nullptr;
  }
  // The window's pixels as the root window shows them.
  bool grab(int w, int h, std::vector<u32>& out) {
    const Window root = DefaultRootWindow(dpy);
    int rx = 0, ry = 0;
    Window child = 0;
    XSync(dpy, False);
    if (!XTranslateCoordinates(dpy, window, root, 0, 0, &rx, &ry, &child)) return false;
    XImage* img = XGetImage(dpy, root, rx, ry, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes,
                            ZPixmap);
    if (!img) return false;
    out.resize(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const unsigned long v = XGetPixel(img, x, y);
        const u32 r = static_cast<u32>((v & img->red_mask) >> __builtin_ctzl(img->red_mask));
        const u32 g = static_cast<u32>((v & img->green_mask) >> __builtin_ctzl(img->green_mask));
        const u32 b = static_cast<u32>((v & img->blue_mask) >> __builtin_ctzl(img->blue_mask));
        out[static_cast<size_t>(y) * w + x] = (r << 16) | (g << 8) | b;
      }
    XDestroyImage(img);
    return true;
  }
};

// Presents until the screen shows every probe (the X server receives the
// picture asynchronously), for at most 100 frames.
bool show(Screen& s, int w, int h, const std::vector<Probe>& probes, int stage) {
  std::vector<u32> px;
  std::string last;
  for (int i = 0; i < 100; ++i) {
    host::pump_events();
    ps2::present_gpu();
    gpu_wait_idle();
    if (!s.grab(w, h, px)) return false;
    last.clear();
    for (const Probe& p : probes) {
      const u32 got = px[static_cast<size_t>(p.y) * w + p.x];
      if (got != p.want) {
        char line[96];
        std::snprintf(line, sizeof line, " (%d,%d)=%06x want %06x", p.x, p.y, got, p.want);
        last += line;
      }
    }
    if (last.empty()) {
      std::fprintf(stderr, "stage %d ok\n", stage);
      return true;
    }
    SDL_Delay(10);
  }
  std::fprintf(stderr, "stage %d wrong:%s\n", stage, last.c_str());
  return false;
}

int body() {
  if (!host::sdl_host.gpu_presenting) return 10;
  const ps2::gpu::GpuPresenter& pr = ps2::gpu::gpu_presenter();
  std::fprintf(stderr, "surface format %#x present mode %u\n", pr.format, pr.present_mode);
  if (!upload_pattern()) return 11;
  set_display();
  Screen s;
  if (!s.open()) return 12;

  // 960 x 720 is 4:3 already: the picture fills the window.
  int w = 0, h = 0;
  SDL_GetWindowSizeInPixels(host::sdl_host.window, &w, &h);
  if (w != 960 || h != 720) return 13;
  if (!show(s, w, h,
            {{5, 5, kRed}, {240, 180, kRed}, {720, 180, kGreen}, {240, 540, kBlue}, {720, 540, kWhite},
             {954, 714, kWhite}},
            1))
    return 14;
  const u64 presented = presented_frames.load();

  // A wider window: the surface follows it, the picture keeps 4:3 in the
  // middle (800 x 600 at x = 200) with black bars on both sides.
  SDL_SetWindowSize(host::sdl_host.window, 1200, 600);
  SDL_GetWindowSizeInPixels(host::sdl_host.window, &w, &h);
  if (w != 1200 || h != 600) return 15;
  if (!show(s, w, h,
            {{5, 300, kBlack}, {197, 300, kBlack}, {203, 5, kRed}, {400, 150, kRed}, {800, 150, kGreen},
             {400, 450, kBlue}, {800, 450, kWhite}, {996, 594, kWhite}, {1003, 300, kBlack},
             {1194, 594, kBlack}},
            2))
    return 16;
  std::fprintf(stderr, "presented %s\n", presented_frames.load() > presented ? "more" : "none");
  XCloseDisplay(s.dpy);
  return 0;
}

}  // namespace

int main() {
  // The body presents from the main thread.
  setenv("PS2_ONE_THREAD", "1", 1);
  if (!init_sdl_host(false)) return 1;
  const int result = run_window(body);
  std::fprintf(stderr, "run_window returned %d\n", result);
  return result;
}
