/*
 * Turns a field's display registers into a picture, either shown through the GPU or read back as
 * pixels. A snapshot of the registers goes through display_geometry, which picks the read circuit
 * and its size, and view_of then gives the form that the GPU and the software read-out take.
 * Presents are paced by two counters: the emulation thread raises posted and waits on finished,
 * which the presenting side raises. The deinterlacing read keeps the last unblended picture
 * between calls, so it depends on being called once per field, in order.
 */
#include "gs/display.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gpu/gpu.h"
#include "gs/command_ring.h"
#include "gs/gs.h"
#include "gs/local_memory.h"
#include "runtime/options.h"

namespace ps2::gs {

namespace {

constexpr u32 kPresentsInFlight = 2;
constexpr u32 kMaxSide = 2048;

std::atomic<u32> posted{0};  // written on the emulation thread only
std::atomic<u32> finished{0};

bool surface_ready = false;  // the thread that presents
std::vector<u32> previous;   // the last field, unblended
// Holds the GPU's picture during a comparison; empty means there is none to compare.
std::vector<u32> gpu_picture;

// The count must stay below 64, since a shift by the full width is undefined.
u32 bits(u64 v, u32 lo, u32 count) { return static_cast<u32>((v >> lo) & ((u64{1} << count) - 1)); }

enum class Compare { Off, On, Show };

// Only the exact value "show" selects Show; another value, even an empty one, selects On.
Compare compare_mode() {
  static const Compare mode = [] {
    const char* v = std::getenv("PS2_GS_COMPARE");
    if (!v) return Compare::Off;
    return std::strcmp(v, "show") == 0 ? Compare::Show : Compare::On;
  }();
  return mode;
}

bool deinterlace_off() {
  static const bool off = std::getenv("PS2_NO_DEINTERLACE") != nullptr;
  return off;
}

DisplayView view_of(const DisplayGeometry& g) {
  DisplayView v{};
  // The register counts pages and the view counts blocks, 32 to a page, so a field of 70 gives
  // block 2240.
  v.base = bits(g.dispfb, 0, 9) * 32;
  v.fbw = bits(g.dispfb, 9, 6);
  v.psm = bits(g.dispfb, 15, 5);
  v.dbx = bits(g.dispfb, 32, 11);
  v.dby = bits(g.dispfb, 43, 11);
  v.width = g.width;
  v.height = g.height;
  v.field_mode = g.field_mode;
  return v;
}

u32 field_of(const DisplayRegs& r) { return static_cast<u32>(r.smode2 >> 63); }
u32 magh_of(u64 display) { return bits(display, 23, 4); }
u32 magv_of(u64 display) { return bits(display, 27, 2); }
u32 dw_of(u64 display) { return bits(display, 32, 12); }
u32 dh_of(u64 display) { return bits(display, 44, 11); }

// In field mode each line of memory fills two output rows: rows 6 and 7 both read line dby + 3.
void software_readout(const DisplayView& v, std::vector<u32>& out) {
  out.resize(static_cast<size_t>(v.width) * v.height);
  const bool sixteen = v.psm == PSMCT16 || v.psm == PSMCT16S;
  const detail::Layout l = detail::layout_of(v.psm, v.base, v.fbw);
  for (u32 i = 0; i < v.height; ++i) {
    const u32 y = v.dby + (v.field_mode ? (i >> 1) : i);
    u32* row = out.data() + static_cast<size_t>(i) * v.width;
    if (sixteen) {
      for (u32 j = 0; j < v.width; ++j) {
        const u32 p = detail::load_at(v.psm, detail::address(l, v.dbx + j, y));
        // Each 5-bit component moves to the top of its byte and the low three bits stay zero, so
        // 31 becomes 248.
        row[j] = ((p & 0x1F) << 3) | (((p >> 5) & 0x1F) << 11) | (((p >> 10) & 0x1F) << 19) |
                 0xFF000000u;
      }
    } else {
      for (u32 j = 0; j < v.width; ++j) {
        row[j] = detail::load_at(v.psm, detail::address(l, v.dbx + j, y)) | 0xFF000000u;
      }
    }
  }
}

// A pixel's distance is its largest colour difference, alpha ignored. Components of 100 and 102
// only raise the maximum; 100 and 103 also count the pixel as differing. In Show mode the caller
// receives the GPU's picture.
void compare_with_gpu(std::vector<u32>& out) {
  if (gpu_picture.empty() || gpu_picture.size() != out.size()) return;
  size_t differing = 0;
  int largest = 0;
  for (size_t k = 0; k < out.size(); ++k) {
    int d = 0;
    for (u32 c = 0; c < 3; ++c) {
      const int a = static_cast<int>((out[k] >> (8 * c)) & 0xFF);
      const int b = static_cast<int>((gpu_picture[k] >> (8 * c)) & 0xFF);
      d = std::max(d, a > b ? a - b : b - a);
    }
    if (d > 2) ++differing;
    largest = std::max(largest, d);
  }
  std::fprintf(stderr, "[gs] gpu differs in %zu of %zu pixels (max %d)\n", differing, out.size(),
               largest);
  if (compare_mode() == Compare::Show) out.swap(gpu_picture);
}

}  // namespace

DisplayRegs display_snapshot() {
  DisplayRegs d{};
  d.pmode = priv_regs.pmode;
  d.smode2 = (priv_regs.smode2 & ~(u64{1} << 63)) | (u64{priv_regs.field & 1u} << 63);
  d.dispfb1 = priv_regs.dispfb[0];
  d.dispfb2 = priv_regs.dispfb[1];
  d.display1 = priv_regs.display[0];
  d.display2 = priv_regs.display[1];
  return d;
}

// Circuit 2 wins when both are enabled. With neither, the zeroed geometry goes back with shown
// false.
DisplayGeometry display_geometry(const DisplayRegs& r, bool pal) {
  DisplayGeometry g{};
  if (r.pmode & 2) {
    g.circuit = 2;
    g.dispfb = r.dispfb2;
    g.display = r.display2;
  } else if (r.pmode & 1) {
    g.circuit = 1;
    g.dispfb = r.dispfb1;
    g.display = r.display1;
  } else {
    return g;
  }
  g.shown = true;
  const u32 interlace = static_cast<u32>(r.smode2 & 1);
  const i64 hmax = static_cast<i64>(pal ? 288 : 240) << interlace;
  const i64 top = static_cast<i64>(pal ? 36 : 25) << interlace;
  const i64 dy = bits(g.display, 12, 11);
  i64 avail = hmax;
  // A picture that starts below the standard top loses lines at the bottom. NTSC interlaced with
  // dy 60 has top 50 and 448 - 10 = 438 lines left, so a DH of 447 gives 438. The maximum with
  // zero keeps a far offset from going negative.
  if (dy > top) avail = std::max<i64>(0, (static_cast<i64>(pal ? 256 : 224) << interlace) - (dy - top));
  const i64 lines = std::min<i64>({static_cast<i64>(dh_of(g.display)) + 1, hmax, avail});
  g.lines = static_cast<u32>(lines);
  g.height = g.lines / (magv_of(g.display) + 1);
  // The registers hold each value less one: DW 2559 with MAGH 3 gives 2560 / 4 = 640.
  g.width = (dw_of(g.display) + 1) / (magh_of(g.display) + 1);
  g.field_mode = (r.smode2 & 3) == 3;
  return g;
}

void post_present() {
  if (!gs_threaded()) return;
  const DisplayRegs regs = display_snapshot();
  // Counted before the post, so that finished never runs ahead of posted.
  const u32 mine = posted.load(std::memory_order_relaxed) + 1;
  posted.store(mine, std::memory_order_release);
  post_command(RingCommand::Present, 0, 0, &regs, sizeof regs);
  for (;;) {
    const u32 done = finished.load(std::memory_order_acquire);
    // Unsigned subtraction keeps the distance right when the counters wrap. Present 5 returns once
    // 3 have finished.
    if (mine - done <= kPresentsInFlight) return;
    wait_counter_change(finished, done);
  }
}

u32 presents_posted() { return posted.load(std::memory_order_acquire); }
u32 presents_finished() { return finished.load(std::memory_order_acquire); }

void note_present_finished() {
  // The release pairs with the acquire load in post_present, and the count rises before the
  // wake-up so that a woken waiter finds it changed.
  finished.fetch_add(1, std::memory_order_release);
  notify_counter_change(finished);
}

bool present_frame(const DisplayRegs& regs) {
  if (!surface_ready) return false;
  const DisplayGeometry g = display_geometry(regs, options.pal.load(std::memory_order_relaxed));
  // Magnification beyond the size would divide down to a width or height of zero; zero lines are
  // caught by the same test.
  if (!g.shown || magh_of(g.display) > dw_of(g.display) || magv_of(g.display) >= g.lines ||
      g.width > kMaxSide || g.height > kMaxSide) {
    return true;
  }
  gpu_set_field_parity(field_of(regs));
  return gpu_present(view_of(g));
}

void present_current() { present_frame(display_snapshot()); }

bool read_display(const DisplayRegs& regs, std::vector<u32>& out, u32& width, u32& height) {
  const DisplayGeometry g = display_geometry(regs, options.pal.load(std::memory_order_relaxed));
  if (!g.shown) return false;
  if (g.height > kMaxSide || g.width == 0 || g.width > kMaxSide || magv_of(g.display) >= g.lines)
    return false;
  const DisplayView view = view_of(g);
  const u32 mode = gpu_mode();
  if (mode != 0) {
    gpu_set_field_parity(field_of(regs));
    if (mode == 2) return gpu_read_display(view, out, width, height);
    // Emptied first, so that a failed GPU read can't leave an older picture to be compared.
    gpu_picture.clear();
    if (compare_mode() != Compare::Off) {
      u32 gw = 0, gh = 0;
      if (!gpu_read_display(view, gpu_picture, gw, gh)) gpu_picture.clear();
    }
  }
  software_readout(view, out);
  width = g.width;
  height = g.height;
  if (mode == 1 && compare_mode() != Compare::Off) compare_with_gpu(out);
  return true;
}

bool read_display_deinterlaced(const DisplayRegs& regs, std::vector<u32>& out, u32& width,
                               u32& height) {
  const DisplayGeometry g = display_geometry(regs, options.pal.load(std::memory_order_relaxed));
  if (gpu_mode() == 2) {
    // Height needs no upper check here: DH has 11 bits, so it reaches 2048 at most.
    if (!g.shown || magh_of(g.display) > dw_of(g.display) || magv_of(g.display) > dh_of(g.display) ||
        g.width > kMaxSide) {
      return false;
    }
    DisplayView view = view_of(g);
    // Taken from DH itself, without the clipping that display_geometry applies for the vertical
    // position.
    view.height = (dh_of(g.display) + 1) / (magv_of(g.display) + 1);
    if (!gpu_read_display_async(view, out, width, height)) return false;
  } else if (!read_display(regs, out, width, height)) {
    return false;
  }
  // The first picture, or one of another size, has no partner and is only stored.
  if (previous.size() == out.size() && g.field_mode && !deinterlace_off()) {
    u32* cur = out.data();
    u32* prev = previous.data();
    for (size_t k = 0, n = out.size(); k < n; ++k) {
      const u32 c = cur[k];
      const u32 p = prev[k];
      // Stored before blending, so each output mixes just two fields and older ones don't linger.
      prev[k] = c;
      // Shared bits plus half the differing ones; the mask drops bits shifted in from the
      // neighbouring byte. Bytes 5 and 8 give 0 + (13 >> 1) = 6.
      cur[k] = (c & p) + (((c ^ p) >> 1) & 0x7F7F7F7Fu);  // per-byte average, rounded down
    }
  } else {
    previous.assign(out.begin(), out.end());
  }
  return true;
}

bool read_current_display(std::vector<u32>& pixels, u32& width, u32& height) {
  return read_display(display_snapshot(), pixels, width, height);
}

bool read_current_display_deinterlaced(std::vector<u32>& pixels, u32& width, u32& height) {
  return read_display_deinterlaced(display_snapshot(), pixels, width, height);
}

bool init_presenter(u32 kind, void* p0, void* p1, void* p2, void* p3, u32 pixel_width,
                    u32 pixel_height) {
  if (gpu_mode() != 2) return false;
  const SurfaceDescriptor desc{kind, p0, p1, p2, p3, pixel_width, pixel_height};
  // Until this succeeds, present_frame returns false without touching the GPU.
  surface_ready = gpu_create_surface(desc);
  return surface_ready;
}

double gpu_time() { return gpu_time_stats().gpu_ms; }

}  // namespace ps2::gs
