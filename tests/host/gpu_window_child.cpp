// A GPU-only window run in a process of its own under Xvfb: a test picture
// in GS memory goes through the display pass and the blit onto the window
// surface, and this program reads the screen back from the X server.
// main stays main on Windows too: the host calls SDL_SetMainReady itself.
#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <SDL_syswm.h>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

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

#ifdef _WIN32
// Under Wine the window lands on an Xvfb screen whose frame buffer Xvfb
// keeps as an XWD file (-fbdir); GPU_WINDOW_FB names that file.
struct Screen {
  HWND window = nullptr;
  std::string fb_path;

  bool open() {
    SDL_SysWMinfo info;
    SDL_zero(info);
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(host::sdl_host.window, &info) || info.subsystem != SDL_SYSWM_WINDOWS) return false;
    window = info.info.win.window;
    const char* fb = std::getenv("GPU_WINDOW_FB");
    if (!fb || !*fb) return false;
    fb_path = fb;
    if (fb_path[0] == '/') fb_path = "Z:" + fb_path;  // a Linux path, seen through Wine's Z: drive
    return true;
  }
  static u32 be32(const unsigned char* p) { return (u32{p[0]} << 24) | (u32{p[1]} << 16) | (u32{p[2]} << 8) | p[3]; }
  static int shift_of(u32 mask) {
    int n = 0;
    while (mask && !(mask & 1)) mask >>= 1, ++n;
    return n;
  }
  // The window's client area as the X screen shows it.
  bool grab(int w, int h, std::vector<u32>& out) {
    POINT origin{0, 0};
    if (!ClientToScreen(window, &origin)) return false;
    std::FILE* f = std::fopen(fb_path.c_str(), "rb");
    if (!f) return false;
    std::vector<unsigned char> file;
    unsigned char chunk[65536];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) file.insert(file.end(), chunk, chunk + n);
    std::fclose(f);
    if (file.size() < 100) return false;
    const unsigned char* hdr = file.data();
    const u32 header_size = be32(hdr), width = be32(hdr + 16), height = be32(hdr + 20);
    const u32 byte_order = be32(hdr + 28), bpp = be32(hdr + 44), line = be32(hdr + 48);
    const u32 red_mask = be32(hdr + 56), green_mask = be32(hdr + 60), blue_mask = be32(hdr + 64);
    const u32 ncolors = be32(hdr + 76);
    const size_t pixels = size_t{header_size} + size_t{ncolors} * 12;
    if (bpp != 32 || origin.x < 0 || origin.y < 0 || u32(origin.x + w) > width || u32(origin.y + h) > height ||
        pixels + size_t{line} * height > file.size())
      return false;
    out.resize(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const unsigned char* p = file.data() + pixels + size_t(origin.y + y) * line + size_t(origin.x + x) * 4;
        const u32 v = byte_order == 0 ? (u32{p[0]} | (u32{p[1]} << 8) | (u32{p[2]} << 16) | (u32{p[3]} << 24))
                                      : be32(p);
        const u32 r = (v & red_mask) >> shift_of(red_mask), g = (v & green_mask) >> shift_of(green_mask),
                  b = (v & blue_mask) >> shift_of(blue_mask);
        out[static_cast<size_t>(y) * w + x] = (r << 16) | (g << 8) | b;
      }
    return true;
  }
  // The title as Windows holds it, in UTF-8.
  std::string title() const {
    wchar_t wide[256] = {};
    const int n = GetWindowTextW(window, wide, 256);
    char utf8[768] = {};
    const int m = WideCharToMultiByte(CP_UTF8, 0, wide, n, utf8, sizeof utf8 - 1, nullptr, nullptr);
    return std::string(utf8, m > 0 ? static_cast<size_t>(m) : 0);
  }
  void close() {}
};
#else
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
  void close() { XCloseDisplay(dpy); }
};
#endif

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
#ifdef _WIN32
  // The descriptor the presenter was made from: kind 4, the instance and
  // window handles in pointers 0 and 2, the size in pixels.
  {
    SDL_SysWMinfo info;
    SDL_zero(info);
    SDL_VERSION(&info.version);
    SurfaceDescriptor d{};
    const bool made = SDL_GetWindowWMInfo(host::sdl_host.window, &info) && host::descriptor_from_wm(info, 960, 720, d);
    const bool ok = made && d.kind == 4 && d.p0 == static_cast<void*>(GetModuleHandleW(nullptr)) &&
                    d.p1 == nullptr && d.p2 == static_cast<void*>(s.window) && d.p3 == nullptr &&
                    d.pixel_width == 960 && d.pixel_height == 720;
    std::fprintf(stderr, "descriptor %s\n", ok ? "kind 4 ok" : "wrong");
  }
#endif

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
#ifdef _WIN32
  std::fprintf(stderr, "title %s\n", s.title().c_str());
#endif
  s.close();
  return 0;
}

}  // namespace

int main(int, char**) {
  // The body presents from the main thread.
#ifdef _WIN32
  _putenv_s("PS2_ONE_THREAD", "1");
#else
  setenv("PS2_ONE_THREAD", "1", 1);
#endif
  if (!init_sdl_host(false)) return 1;
  const int result = run_window(body);
  std::fprintf(stderr, "run_window returned %d\n", result);
  return result;
}
