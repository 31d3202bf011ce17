// A window run in a process of its own: threaded mode ends the process, so
// the tests look at this program's exit code and standard error.
// This program has its own main, not SDL's.
#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/host_internal.h"
#include "runtime/clock.h"
#include "runtime/run_loop.h"
#include "sio2/memcard.h"

namespace {

// The run loop as far as the host sees it: one frame hook per field.
int fields_until_halt(int close_after) {
  for (int f = 0; !ps2::is_halted(); ++f) {
    if (ps2::frame_hook) ps2::frame_hook();
    if (f == close_after) {
      SDL_Event e{};
      e.type = SDL_QUIT;
      SDL_PushEvent(&e);
    }
    SDL_Delay(1);
  }
  return 0;
}

int x11_checks() {
  SDL_SysWMinfo info;
  SDL_zero(info);
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(host::sdl_host.window, &info)) return 20;
  int w = 0, h = 0;
  SDL_GetWindowSizeInPixels(host::sdl_host.window, &w, &h);
  SurfaceDescriptor d{};
  if (!host::descriptor_from_wm(info, static_cast<u32>(w), static_cast<u32>(h), d)) return 21;
  std::fprintf(stderr, "descriptor kind %u display %d window %d size %u x %u\n", d.kind, d.p0 != nullptr,
               d.p1 != nullptr, d.pixel_width, d.pixel_height);
  // What a player sees: a picture in the real window.
  std::vector<u32> px(640 * 448, 0xFF30A050u);
  host::present_sdl(px.data(), 640, 448);
  u32 v = 0;
  SDL_Rect r{w / 2, h / 2, 1, 1};
  SDL_RenderSetLogicalSize(host::sdl_host.renderer, 0, 0);
  if (SDL_RenderReadPixels(host::sdl_host.renderer, &r, SDL_PIXELFORMAT_ABGR8888, &v, 4) != 0) return 22;
  std::fprintf(stderr, "centre pixel %06x\n", v & 0xFFFFFFu);
  return 0;
}

// A card with an unsaved write when the body ends: only the explicit flush
// can save it, since the process ends without exit handlers.
int dirty_card() {
  const char* path = std::getenv("TARNVIK_CARD");
  if (!path) return 30;
  ps2::sio2::memcard_load(path);
  ps2::sio2::memcard.image[0] = 0x42;
  ps2::sio2::memcard.dirty = true;
  return 3;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 99;
  const std::string what = argv[1];
  if (!init_sdl_host(false)) return 1;
  if (what == "init") return 0;
  int result = 0;
  if (what == "return1") result = run_window([] { return 1; });
  else if (what == "return0") result = run_window([] { return 0; });
  else if (what == "close") result = run_window([] { return fields_until_halt(10); });
  else if (what == "one_thread") result = run_window([] { return 5 + (ps2::frame_hook ? 1 : 0); });
  else if (what == "card") result = run_window(dirty_card);
  else if (what == "x11") result = run_window([] { return x11_checks(); });
  else return 98;
  // Only one-thread mode gets here.
  std::fprintf(stderr, "run_window returned %d\n", result);
  return result;
}
