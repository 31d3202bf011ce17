/*
 * Merges consecutive primitives drawn with the same register state into one table row, and saves
 * the frame buffer as a picture when drawing moves to another target. Kicks accumulate in one
 * pending draw, which is flushed by a state change, a transfer or a vertical blank. The first
 * vertical blank outside the frame window writes what is left and closes the table. All of this
 * lives in one static object without a lock, so calls must not overlap. The VRAM dump and the
 * final report work without an open capture.
 */
#include "gs/capture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gpu/gpu.h"
#include "gs/gs.h"
#include "gs/local_memory.h"
#include "runtime/clock.h"

namespace ps2::gs {

namespace {

// FRAME's upper half is left out, so a change there starts a new draw row but not a new target or
// image.
constexpr u64 kTargetMask = 0x3F3F01FF;  // FRAME's FBP, FBW and PSM
// A masked FRAME value is at most 0x3F3F01FF, so -1 cannot match a real target.
constexpr i64 kNoTarget = -1;
constexpr u32 kMaxSide = 2048;
// Boxes start inverted, with minimum above maximum, so the first point replaces all four sides.
constexpr float kBoxEmpty = 1e30f;

// Capture starts out disabled and stays so unless the environment text parses. A failed table open
// and the end of the window also set `disabled`.
struct Settings {
  bool parsed = false;
  bool disabled = true;
  u64 first = 0;
  u64 count = 1;
  std::string dir;
  bool every = false;
};

struct Draw {
  bool pending = false;
  u64 attr = 0;
  u32 ctx = 0;
  u64 frame = 0, zbuf = 0, tex0 = 0, tex1 = 0, clamp = 0, alpha = 0, test = 0;
  u64 first = 0;
  u64 prims = 0;
  float box[4] = {kBoxEmpty, kBoxEmpty, -kBoxEmpty, -kBoxEmpty};
  float texels[4] = {kBoxEmpty, kBoxEmpty, -kBoxEmpty, -kBoxEmpty};
};

// `target` and `rows` describe the frame buffer being drawn to: `rows` is the height its vertices
// have reached so far, and becomes the image height. `draws` and `images` are running numbers.
struct Capture {
  Settings set;
  std::FILE* table = nullptr;
  u64 draws = 0;
  u64 images = 0;
  i64 target = kNoTarget;
  i64 rows = 0;
  Draw draw;
};

Capture cap;

// `count` must stay below 64, because a shift by the full width is undefined.
u32 bits(u64 v, u32 lo, u32 count) { return static_cast<u32>((v >> lo) & ((u64{1} << count) - 1)); }

// "10,out,3" gives first frame 10, directory "out" and three frames; "10,out" captures one. A
// count of zero or one without digits becomes 1, and text without a comma leaves capture off.
void parse_settings() {
  Settings& s = cap.set;
  s.parsed = true;
  const char* v = std::getenv("PS2_CAPTURE");
  if (!v) return;
  const char* comma = std::strchr(v, ',');
  if (!comma) return;
  s.first = std::strtoull(std::string(v, comma).c_str(), nullptr, 10);
  const char* rest = comma + 1;
  const char* second = std::strchr(rest, ',');
  if (second) {
    s.dir.assign(rest, second);
    s.count = std::strtoull(second + 1, nullptr, 10);
    if (s.count == 0) s.count = 1;
  } else {
    s.dir = rest;
  }
  s.every = std::getenv("PS2_CAPTURE_EVERY") != nullptr;
  s.disabled = false;
}

std::string path_in_dir(const std::string& name) {
  if (cap.set.dir.empty()) return name;
  const char last = cap.set.dir.back();
  if (last == '/' || last == '\\') return cap.set.dir + name;
  return cap.set.dir + "/" + name;
}

void grow(float* b, float x, float y) {
  b[0] = std::min(b[0], x);
  b[1] = std::min(b[1], y);
  b[2] = std::max(b[2], x);
  b[3] = std::max(b[3], y);
}

float float_of(u32 bits_value) {
  float f;
  std::memcpy(&f, &bits_value, sizeof f);
  return f;
}

// Low three bytes of each pixel, row by row, as a binary PPM.
bool write_ppm_of(const std::string& path, u32 psm, u32 bp, u32 bw, u32 width, u32 height) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fprintf(f, "P6\n%u %u\n255\n", width, height);
  std::vector<u8> row(static_cast<size_t>(width) * 3);
  for (u32 y = 0; y < height; ++y) {
    for (u32 x = 0; x < width; ++x) {
      const u32 p = read_pixel(psm, bp, bw, x, y);
      row[x * 3 + 0] = static_cast<u8>(p);
      row[x * 3 + 1] = static_cast<u8>(p >> 8);
      row[x * 3 + 2] = static_cast<u8>(p >> 16);
    }
    std::fwrite(row.data(), 1, row.size(), f);
  }
  std::fclose(f);
  return true;
}

// In mode 2 the software rasterizer is skipped, so local memory lacks the drawn pixels until the
// GPU copies them back.
void read_back_all() {
  if (gpu_mode() == 2) gpu_read_local(local_memory(), 0, kLocalMemorySize);
}

}  // namespace

bool capture_active() {
  if (!cap.set.parsed) parse_settings();
  if (cap.set.disabled) return false;
  const u64 frame = ps2::current_frame();
  // The first test keeps the unsigned subtraction from wrapping, and subtracting avoids an
  // overflow of first + count. With first 100 and count 3, frames 100 to 102 pass.
  if (frame < cap.set.first || frame - cap.set.first >= cap.set.count) return false;
  if (!cap.table) {
    cap.table = std::fopen(path_in_dir("draws.tsv").c_str(), "wb");
    if (!cap.table) {
      // Without this, the open would be tried again at every primitive in the window.
      cap.set.disabled = true;
      return false;
    }
    std::fputs("draw\tprims\tfirst\tctx\tprim\tframe\tzbuf\ttex0\ttex1\tclamp\talpha\ttest\tbox\ttexels\n",
               cap.table);
  }
  return true;
}

void capture_write_draw() {
  Draw& d = cap.draw;
  if (!d.pending || !cap.table) return;
  std::fprintf(cap.table,
               "%llu\t%llu\t%llu\t%d\t%03llX\t%016llX\t%016llX\t%016llX\t%016llX\t%016llX\t%016llX\t"
               "%016llX\t%.1f,%.1f-%.1f,%.1f\t%.1f,%.1f-%.1f,%.1f\n",
               static_cast<unsigned long long>(cap.draws++), static_cast<unsigned long long>(d.prims),
               static_cast<unsigned long long>(d.first), static_cast<int>(d.ctx),
               static_cast<unsigned long long>(d.attr & 0x7FF),
               static_cast<unsigned long long>(d.frame), static_cast<unsigned long long>(d.zbuf),
               static_cast<unsigned long long>(d.tex0), static_cast<unsigned long long>(d.tex1),
               static_cast<unsigned long long>(d.clamp), static_cast<unsigned long long>(d.alpha),
               static_cast<unsigned long long>(d.test), d.box[0], d.box[1], d.box[2], d.box[3],
               d.texels[0], d.texels[1], d.texels[2], d.texels[3]);
  // Clearing the flag keeps a later flush from repeating the row and makes the next primitive
  // start a fresh draw.
  d.pending = false;
  if (cap.set.every) capture_image(d.frame, cap.rows, "after draw");
}

void capture_image(u64 frame, i64 rows, const char* reason) {
  const u32 fbp = bits(frame, 0, 9);
  const u32 fbw = bits(frame, 16, 6);
  const u32 psm = bits(frame, 24, 6);
  if (fbw == 0 || rows < 1 || !cap.table) return;
  read_back_all();
  char name[64];
  std::snprintf(name, sizeof name, "%06llu_fbp%03X_psm%02X.ppm",
                static_cast<unsigned long long>(cap.images++), fbp, psm);
  const u32 width = std::min(fbw * 64, kMaxSide);
  const u32 height = static_cast<u32>(std::min<i64>(rows, kMaxSide));
  // FBP counts units of 32 blocks while read_pixel takes a block address: FBP 0x8C becomes 0x1180.
  write_ppm_of(path_in_dir(name), psm, fbp * 32, fbw, width, height);  // unwritable: skipped
  std::fprintf(cap.table, "image\t%s\t%s\n", name, reason);
}

void capture_draw(const Regs& r, u32 n) {
  if (!capture_active()) return;
  // With PRMODECONT bit 0 clear, the attributes come from PRMODE, but the primitive type is still
  // PRIM's.
  const u64 attr = (r.prmodecont & 1) ? r.prim : ((r.prim & 7) | (r.prmode & ~u64{7}));
  const u32 ctx = static_cast<u32>((attr >> 9) & 1);
  const Context& c = r.ctx[ctx];
  const i64 target = static_cast<i64>(c.frame & kTargetMask);
  if (target != cap.target) {
    // The pending row and the old target's image must go out before `rows` is reset, since both
    // may use the old height.
    capture_write_draw();
    if (cap.target != kNoTarget)
      capture_image(static_cast<u64>(cap.target), cap.rows, "before another target");
    cap.target = target;
    cap.rows = 0;
  }
  Draw& d = cap.draw;
  // XYOFFSET is not compared, so a change of it alone stays in the same row.
  if (!d.pending || (d.attr & 0x7FF) != (attr & 0x7FF) || d.ctx != ctx || d.frame != c.frame ||
      d.zbuf != c.zbuf || d.tex0 != c.tex0 || d.tex1 != c.tex1 || d.clamp != c.clamp ||
      d.alpha != c.alpha || d.test != c.test) {
    capture_write_draw();
    d = Draw{};
    d.pending = true;
    d.attr = attr & 0x7FF;
    d.ctx = ctx;
    d.frame = c.frame;
    d.zbuf = c.zbuf;
    d.tex0 = c.tex0;
    d.tex1 = c.tex1;
    d.clamp = c.clamp;
    d.alpha = c.alpha;
    d.test = c.test;
    // assemble_primitive raises the count after this call, so this is the primitive's zero-based
    // index.
    d.first = primitive_count();
  }
  d.prims += 1;
  const bool fst = (attr >> 8) & 1;
  // Raw TW and TH, as the registers hold them.
  const float tw = std::ldexp(1.0f, static_cast<int>(bits(c.tex0, 26, 4)));
  const float th = std::ldexp(1.0f, static_cast<int>(bits(c.tex0, 30, 4)));
  const i32 ofx = static_cast<i32>(bits(c.xyoffset, 0, 16));
  const i32 ofy = static_cast<i32>(bits(c.xyoffset, 32, 16));
  for (u32 k = 0; k < n && k < 3; ++k) {
    const Vertex& v = r.vq[k];
    float s, t;
    if (fst) {
      s = static_cast<float>(v.u) / 16.0f;
      t = static_cast<float>(v.v) / 16.0f;
    } else {
      float q = float_of(v.q);
      // A zero Q would turn the texel range into infinities or NaN.
      if (q == 0.0f) q = 1.0f;
      s = float_of(v.s) / q * tw;
      t = float_of(v.t) / q * th;
    }
    grow(d.texels, s, t);
    // Signed subtraction keeps vertices left of the window negative. The low four bits are a
    // fraction: x 0x7108 with offset 0x7000 gives 264 / 16 = 16.5.
    const float x = static_cast<float>(static_cast<i32>(v.x) - ofx) / 16.0f;
    const float y = static_cast<float>(static_cast<i32>(v.y) - ofy) / 16.0f;
    grow(d.box, x, y);
    // A vertex at y 447.9 needs 448 rows. Negative positions cannot lower the height.
    cap.rows = std::max<i64>(cap.rows, static_cast<i64>(std::trunc(y)) + 1);
  }
}

void capture_transfer(u64 trxdir) {
  if (!capture_active()) return;
  // Flushing first keeps the table in the order of events.
  capture_write_draw();
  const u32 xdir = static_cast<u32>(trxdir & 3);
  std::fprintf(cap.table, "transfer\tdir %llu\tbitbltbuf %016llX\ttrxpos %016llX\ttrxreg %016llX\n",
               static_cast<unsigned long long>(xdir), static_cast<unsigned long long>(regs.bitbltbuf),
               static_cast<unsigned long long>(regs.trxpos),
               static_cast<unsigned long long>(regs.trxreg));
  if (xdir == 2 && cap.target != kNoTarget) {
    capture_image(static_cast<u64>(cap.target), cap.rows, "before a local copy");
    // Forgetting the target avoids a second image of it at the next switch, and the next primitive
    // restarts the height from 0.
    cap.target = kNoTarget;
  }
}

void capture_vblank() {
  if (capture_active()) {
    capture_write_draw();
    std::fprintf(cap.table, "vblank\t%llu\n", static_cast<unsigned long long>(ps2::current_frame()));
    return;
  }
  if (!cap.table) return;
  // The window has just ended.
  capture_write_draw();
  // This must precede the close, because capture_image does nothing without an open table.
  if (cap.target != kNoTarget) capture_image(static_cast<u64>(cap.target), cap.rows, "end of capture");
  std::fclose(cap.table);
  cap.table = nullptr;
  cap.set.disabled = true;
  std::fprintf(stderr, "[gs] captured %llu draws and %llu images in %s\n",
               static_cast<unsigned long long>(cap.draws), static_cast<unsigned long long>(cap.images),
               cap.set.dir.c_str());
}

void dump_vram(const char* text) {
  unsigned bp = 0, bw = 0, psm = 0, width = 0, height = 0;
  char path[256] = {};
  // The path stops at whitespace and at 255 characters, which leaves room for the terminator.
  if (!text || std::sscanf(text, "%x,%u,%u,%u,%u,%255s", &bp, &bw, &psm, &width, &height, path) < 6)
    return;
  // Coordinates wrap at 2048: a larger picture shows nothing new and could
  // exhaust memory and disk.
  if (width > kMaxSide || height > kMaxSide) return;
  read_back_all();
  write_ppm_of(path, psm, bp, bw, width, height);
}

void report_stats() {
  if (const char* v = std::getenv("PS2_DUMP_VRAM")) dump_vram(v);
  gpu_report_stats();
  std::string line = "[gs] " + std::to_string(primitive_count()) + " primitives drawn, register writes:";
  // The longest item, four characters, 20 digits and the terminator, takes 25 bytes.
  char item[32];
  for (u32 reg = 0; reg < 128; ++reg) {
    const u64 n = write_count(reg);
    if (n == 0) continue;
    std::snprintf(item, sizeof item, " %02X:%llu", reg, static_cast<unsigned long long>(n));
    line += item;
  }
  line += "\n";
  std::fputs(line.c_str(), stderr);
}

}  // namespace ps2::gs
