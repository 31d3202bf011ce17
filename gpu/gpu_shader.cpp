// The GS compute program. Kept as one raw string so the executable carries
// it; the device compiles it at start with SCALE overridden.
#include "gpu/gpu_shader.h"

namespace ps2::gpu {

// Draws primitives into emulated GS memory and moves pixels in and out of it. `raster` walks the
// primitive list of each 16 x 16 sample tile and sends covered samples through `plot`. `upload`,
// `copy_read`, `copy_write` and `load_clut` handle transfers and palettes, `decode` prepares
// textures, and `resolve`, `snapshot` and `display` leave results in scratch for other steps.
// Pixel access goes through fmt_of and addr, which turn a format and a coordinate into a word,
// shift and mask. Each GS word occupies SCALE * SCALE consecutive entries of `vram`, one per
// sample.
const char* const gs_compute_shader = R"WGSL(
struct Params { v: array<vec4<u32>, 16> }

@group(0) @binding(0) var<storage, read_write> vram: array<atomic<u32>>;
@group(0) @binding(1) var<storage, read> tables: array<u32>;
@group(0) @binding(2) var<uniform> params: Params;
@group(0) @binding(3) var<storage, read> data: array<u32>;
@group(0) @binding(4) var<storage, read_write> clut: array<u32>;
@group(0) @binding(5) var<storage, read_write> scratch: array<u32>;
@group(0) @binding(6) var<storage, read> cache: array<u32>;
@group(0) @binding(7) var<storage, read_write> decoded: array<u32>;

override SCALE: u32 = 1u;

// Equal vertex alphas stay exact instead of drifting through interpolation.
const P62B_ALPHA: bool = true;

const PSMCT32: u32 = 0x00u;
const PSMCT24: u32 = 0x01u;
const PSMCT16: u32 = 0x02u;
const PSMCT16S: u32 = 0x0Au;
const PSMT8: u32 = 0x13u;
const PSMT4: u32 = 0x14u;
const PSMT8H: u32 = 0x1Bu;
const PSMT4HL: u32 = 0x24u;
const PSMT4HH: u32 = 0x2Cu;
const PSMZ32: u32 = 0x30u;
const PSMZ24: u32 = 0x31u;
const PSMZ16: u32 = 0x32u;
const PSMZ16S: u32 = 0x3Au;

const T_OFF32: u32 = 0u;
const T_OFFZ32: u32 = 2048u;
const T_OFF16: u32 = 4096u;
const T_OFF16S: u32 = 8192u;
const T_OFFZ16: u32 = 12288u;
const T_OFFZ16S: u32 = 16384u;
const T_OFF8: u32 = 20480u;
const T_OFF4: u32 = 28672u;

const CLUT_ENTRIES: u32 = 512u;
const SETUP_WORDS: u32 = 25u;
const PRIM_WORDS: u32 = 28u;
const GS_WORDS: u32 = 1048576u;

const F_IIP: u32 = 1u;
const F_TME: u32 = 2u;
const F_FGE: u32 = 4u;
const F_ABE: u32 = 8u;
const F_FST: u32 = 16u;
const F_ZMSK: u32 = 32u;
const F_ATE: u32 = 64u;
const F_DATE: u32 = 128u;
const F_DATM: u32 = 256u;
const F_ZTE: u32 = 512u;
const F_PABE: u32 = 1024u;
const F_COLCLAMP: u32 = 2048u;
const F_FBA: u32 = 4096u;
const F_TCC: u32 = 8192u;
const F_BILINEAR: u32 = 16384u;
const F_AEM: u32 = 32768u;

fn prm(i: u32) -> u32 { return params.v[i >> 2u][i & 3u]; }

// Item index of the one-dimensional entries.
fn item_of(gid: vec3<u32>) -> u32 { return gid.x + gid.y * 65536u; }

struct Loc { word: u32, shift: u32, mask: u32 }

struct Fmt { base: u32, per_row: u32, table: u32, bits: u32, mask: u32 }

fn fmt_make(bp: u32, bw: u32, pw: u32, ph: u32, table: u32, amask: u32, nib: u32, fixed: u32, mask: u32) -> Fmt {
  var f: Fmt;
  f.base = bp * 256u;
  f.per_row = max(1u, (bw * 64u) >> pw);
  f.table = table;
  f.bits = pw | (ph << 4u) | (amask << 8u) | (nib << 10u) | (fixed << 11u);
  f.mask = mask;
  return f;
}

fn fmt_of(psm: u32, bp: u32, bw: u32) -> Fmt {
  switch psm {
    case 0x01u: { return fmt_make(bp, bw, 6u, 5u, T_OFF32, 0u, 0u, 0u, 0xFFFFFFu); }
    case 0x30u: { return fmt_make(bp, bw, 6u, 5u, T_OFFZ32, 0u, 0u, 0u, 0xFFFFFFFFu); }
    case 0x31u: { return fmt_make(bp, bw, 6u, 5u, T_OFFZ32, 0u, 0u, 0u, 0xFFFFFFu); }
    case 0x02u: { return fmt_make(bp, bw, 6u, 6u, T_OFF16, 2u, 0u, 0u, 0xFFFFu); }
    case 0x0Au: { return fmt_make(bp, bw, 6u, 6u, T_OFF16S, 2u, 0u, 0u, 0xFFFFu); }
    case 0x32u: { return fmt_make(bp, bw, 6u, 6u, T_OFFZ16, 2u, 0u, 0u, 0xFFFFu); }
    case 0x3Au: { return fmt_make(bp, bw, 6u, 6u, T_OFFZ16S, 2u, 0u, 0u, 0xFFFFu); }
    case 0x13u: { return fmt_make(bp, bw, 7u, 6u, T_OFF8, 3u, 0u, 0u, 0xFFu); }
    case 0x14u: { return fmt_make(bp, bw, 7u, 7u, T_OFF4, 3u, 1u, 0u, 0xFu); }
    case 0x1Bu: { return fmt_make(bp, bw, 6u, 5u, T_OFF32, 0u, 0u, 24u, 0xFFu); }
    case 0x24u: { return fmt_make(bp, bw, 6u, 5u, T_OFF32, 0u, 0u, 24u, 0xFu); }
    case 0x2Cu: { return fmt_make(bp, bw, 6u, 5u, T_OFF32, 0u, 0u, 28u, 0xFu); }
    default: { return fmt_make(bp, bw, 6u, 5u, T_OFF32, 0u, 0u, 0u, 0xFFFFFFFFu); }
  }
}

fn addr(f: Fmt, x: u32, y: u32) -> Loc {
  let pw = f.bits & 15u;
  let ph = (f.bits >> 4u) & 15u;
  let amask = (f.bits >> 8u) & 3u;
  let nib = (f.bits >> 10u) & 1u;
  let fixed = f.bits >> 11u;
  let n = tables[f.table + ((y & ((1u << ph) - 1u)) << pw) + (x & ((1u << pw) - 1u))];
  let byte = f.base + ((x >> pw) + (y >> ph) * f.per_row) * 8192u + (n >> nib);
  var l: Loc;
  l.word = (byte & 0x3FFFFFu) >> 2u;
  l.shift = fixed + (byte & amask) * 8u + (n & nib) * 4u;
  l.mask = f.mask;
  return l;
}

fn page_addr(bp: u32, bw: u32, x: u32, y: u32, pw: u32, ph: u32) -> u32 {
  return bp * 256u + ((x / pw) + (y / ph) * max(1u, bw * 64u / pw)) * 8192u;
}

fn locate(psm: u32, bp: u32, bw: u32, x: u32, y: u32) -> Loc { return addr(fmt_of(psm, bp, bw), x, y); }

fn load_at(l: Loc, k: u32) -> u32 {
  return (atomicLoad(&vram[l.word * SCALE * SCALE + k]) >> l.shift) & l.mask;
}

// Sub-word pixels share their word with pixels other invocations write at
// the same time: clear then set only this pixel's bits.
fn store(l: Loc, k: u32, value: u32) {
  let i = l.word * SCALE * SCALE + k;
  if (l.mask == 0xFFFFFFFFu) {
    atomicStore(&vram[i], value);
  } else {
    atomicAnd(&vram[i], ~(l.mask << l.shift));
    atomicOr(&vram[i], (value & l.mask) << l.shift);
  }
}

fn read_sample(psm: u32, bp: u32, bw: u32, x: u32, y: u32, k: u32) -> u32 {
  return load_at(locate(psm, bp, bw, x, y), k);
}
fn read_pixel(psm: u32, bp: u32, bw: u32, x: u32, y: u32) -> u32 { return read_sample(psm, bp, bw, x, y, 0u); }
fn write_sample(psm: u32, bp: u32, bw: u32, x: u32, y: u32, k: u32, value: u32) {
  store(locate(psm, bp, bw, x, y), k, value);
}
fn write_pixel(psm: u32, bp: u32, bw: u32, x: u32, y: u32, value: u32) {
  let l = locate(psm, bp, bw, x, y);
  for (var k = 0u; k < SCALE * SCALE; k = k + 1u) { store(l, k, value); }
}

fn bits_at(off: u32, bit: u32, count: u32) -> u32 {
  let w = off + (bit >> 5u);
  let b = bit & 31u;
  var v = data[w] >> b;
  if (b + count > 32u) { v = v | (data[w + 1u] << (32u - b)); }
  if (count < 32u) { v = v & ((1u << count) - 1u); }
  return v;
}
fn cache_bits_at(off: u32, bit: u32, count: u32) -> u32 {
  let w = off + (bit >> 5u);
  let b = bit & 31u;
  var v = cache[w] >> b;
  if (b + count > 32u) { v = v | (cache[w + 1u] << (32u - b)); }
  if (count < 32u) { v = v & ((1u << count) - 1u); }
  return v;
}

struct Setup {
  flags: u32, fbp: u32, fbw: u32, fpsm: u32, fbmsk: u32, zbp: u32, zpsm: u32, modes: u32,
  aref: u32, fix: u32, scax0: i32, scax1: i32, scay0: i32, scay1: i32,
  tbp: u32, tbw: u32, tpsm: u32, tw: u32, th: u32, cpsm: u32, csa: u32,
  minu: u32, maxu: u32, minv: u32, maxv: u32, ta0: u32, ta1: u32, fogcol: u32,
  clut: u32, zmax: u32, dec: u32,
  tf: Fmt, ff: Fmt, zf: Fmt,
}

fn lo16s(w: u32) -> i32 { return i32(w << 16u) >> 16u; }
fn hi16s(w: u32) -> i32 { return i32(w) >> 16u; }

fn load_setup(o: u32) -> Setup {
  var s: Setup;
  s.flags = data[o]; s.fbp = data[o + 1u]; s.fbw = data[o + 2u]; s.fpsm = data[o + 3u];
  s.fbmsk = data[o + 4u]; s.zbp = data[o + 5u]; s.zpsm = data[o + 6u]; s.modes = data[o + 7u];
  s.aref = data[o + 8u]; s.fix = data[o + 9u];
  s.scax0 = lo16s(data[o + 10u]); s.scax1 = hi16s(data[o + 10u]);
  s.scay0 = lo16s(data[o + 11u]); s.scay1 = hi16s(data[o + 11u]);
  s.tbp = data[o + 12u]; s.tbw = data[o + 13u]; s.tpsm = data[o + 14u];
  s.tw = data[o + 15u] & 0xFFu; s.th = (data[o + 15u] >> 8u) & 0xFFu;
  s.cpsm = data[o + 16u]; s.csa = data[o + 17u];
  s.minu = data[o + 18u] & 0xFFFFu; s.maxu = data[o + 18u] >> 16u;
  s.minv = data[o + 19u] & 0xFFFFu; s.maxv = data[o + 19u] >> 16u;
  s.ta0 = data[o + 20u] & 0xFFu; s.ta1 = (data[o + 20u] >> 8u) & 0xFFu;
  s.fogcol = data[o + 21u]; s.clut = data[o + 22u]; s.zmax = data[o + 23u]; s.dec = data[o + 24u];
  s.tf = fmt_of(s.tpsm, s.tbp, s.tbw);
  s.ff = fmt_of(s.fpsm, s.fbp, s.fbw);
  s.zf = fmt_of(s.zpsm, s.zbp, s.fbw);
  return s;
}

fn has(s: Setup, f: u32) -> bool { return (s.flags & f) != 0u; }
fn mode(s: Setup, shift: u32, bits: u32) -> u32 { return (s.modes >> shift) & ((1u << bits) - 1u); }

fn fat(i: u32) -> f32 { return bitcast<f32>(data[i]); }

fn vertex_attr(p: u32, n: u32) -> vec4<f32> {
  let c = data[p + 12u + n];
  return vec4<f32>(f32(c & 0xFFu), f32((c >> 8u) & 0xFFu), f32((c >> 16u) & 0xFFu), f32(c >> 24u));
}
fn vertex_tex(p: u32, n: u32) -> vec4<f32> {
  let b = p + 15u + 3u * n;
  return vec4<f32>(fat(b), fat(b + 1u), fat(b + 2u), f32((data[p + 11u] >> (8u * n)) & 0xFFu));
}

struct Attr { r: f32, g: f32, b: f32, a: f32, s: f32, t: f32, q: f32, f: f32, z: u32 }

// Pre-batch copy of words the batch reads as texture while writing them.
var<private> snapshot_lo: u32 = 0u;
var<private> snapshot_hi: u32 = 0u;
var<private> snapshot_stride: u32 = 1u;
var<private> snapshot_run: u32 = 1u;

fn clamp255(v: i32) -> i32 { return clamp(v, 0, 255); }

fn edge_in(w: f32, bits: u32, n: u32) -> bool {
  return w > 0.0 || (w == 0.0 && ((bits >> n) & 1u) != 0u);
}

fn expand16(s: Setup, c: u32) -> u32 {
  let r = (c & 0x1Fu) << 3u;
  let g = ((c >> 5u) & 0x1Fu) << 3u;
  let b = ((c >> 10u) & 0x1Fu) << 3u;
  var a = s.ta0;
  if ((c & 0x8000u) != 0u) { a = s.ta1; } else if (has(s, F_AEM) && (c & 0x7FFFu) == 0u) { a = 0u; }
  return r | (g << 8u) | (b << 16u) | (a << 24u);
}

fn convert(s: Setup, raw: u32) -> u32 {
  switch s.tpsm {
    case 0x00u, 0x30u: { return raw; }
    case 0x01u, 0x31u: {
      let c = raw & 0xFFFFFFu;
      var a = s.ta0;
      if (has(s, F_AEM) && c == 0u) { a = 0u; }
      return c | (a << 24u);
    }
    case 0x02u, 0x0Au, 0x32u, 0x3Au: { return expand16(s, raw); }
    case 0x13u, 0x1Bu, 0x14u, 0x24u, 0x2Cu: {
      var e: u32;
      if (s.tpsm == PSMT8 || s.tpsm == PSMT8H) {
        e = clut[s.clut * CLUT_ENTRIES + (raw & 255u)];
      } else {
        e = clut[s.clut * CLUT_ENTRIES + ((((s.csa & 15u) * 16u) + (raw & 15u)) & 511u)];
      }
      if (s.cpsm == PSMCT32 || s.cpsm == PSMCT24) { return e; }
      return expand16(s, e);
    }
    default: { return raw; }
  }
}

fn wrap_coord(v: i32, size: i32, m: u32, mn: u32, mx: u32) -> i32 {
  switch m {
    case 0u: { return v & (size - 1); }
    case 1u: { return clamp(v, 0, size - 1); }
    case 2u: { return min(max(v, i32(mn)), i32(mx)); }
    default: { return (v & i32(mn)) | i32(mx); }
  }
}
fn texel_x(s: Setup, x: i32) -> i32 { return wrap_coord(x, 1 << s.tw, mode(s, 24u, 2u), s.minu, s.maxu); }
fn texel_y(s: Setup, y: i32) -> i32 { return wrap_coord(y, 1 << s.th, mode(s, 26u, 2u), s.minv, s.maxv); }

fn in_snapshot(w: u32) -> bool {
  return w >= snapshot_lo && w < snapshot_hi && ((w - snapshot_lo) % snapshot_stride) < snapshot_run;
}

fn load_texel(l: Loc, k: u32) -> u32 {
  if (in_snapshot(l.word)) {
    return (scratch[(l.word - snapshot_lo) * SCALE * SCALE + k] >> l.shift) & l.mask;
  }
  return load_at(l, k);
}

fn fetch(s: Setup, x: i32, y: i32, k: u32) -> u32 {
  let tx = u32(texel_x(s, x));
  let ty = u32(texel_y(s, y));
  if (s.dec != 0xFFFFFFFFu) { return decoded[s.dec + (ty << s.tw) + tx]; }
  return convert(s, load_texel(addr(s.tf, tx, ty), k));
}

fn chan(c: u32, n: u32) -> f32 { return f32((c >> (8u * n)) & 0xFFu); }

fn blend4(t00: u32, t10: u32, t01: u32, t11: u32, fx: f32, fy: f32) -> u32 {
  var out = 0u;
  for (var n = 0u; n < 4u; n = n + 1u) {
    let top = chan(t00, n) + (chan(t10, n) - chan(t00, n)) * fx;
    let bottom = chan(t01, n) + (chan(t11, n) - chan(t01, n)) * fx;
    let v = u32(clamp(top + (bottom - top) * fy + 0.5, 0.0, 255.0));
    out = out | (v << (8u * n));
  }
  return out;
}

fn sample(s: Setup, u: f32, v: f32, k: u32) -> u32 {
  if (!has(s, F_BILINEAR)) { return fetch(s, i32(floor(u)), i32(floor(v)), k); }
  let u1 = u - 0.5;
  let v1 = v - 0.5;
  let fx0 = floor(u1);
  let fy0 = floor(v1);
  let fx = u1 - fx0;
  let fy = v1 - fy0;
  let x0 = i32(fx0);
  let y0 = i32(fy0);
  return blend4(fetch(s, x0, y0, k), fetch(s, x0 + 1, y0, k), fetch(s, x0, y0 + 1, k),
                fetch(s, x0 + 1, y0 + 1, k), fx, fy);
}

fn read_frame(s: Setup, l: Loc, k: u32) -> u32 {
  let v = load_at(l, k);
  if (s.fpsm == PSMCT24) { return v | 0x80000000u; }
  if (s.fpsm == PSMCT16 || s.fpsm == PSMCT16S) {
    var a = 0u;
    if ((v & 0x8000u) != 0u) { a = 0x80u; }
    return ((v & 0x1Fu) << 3u) | (((v >> 5u) & 0x1Fu) << 11u) | (((v >> 10u) & 0x1Fu) << 19u) | (a << 24u);
  }
  return v;
}

fn pack16(v: u32) -> u32 {
  return ((v >> 3u) & 0x1Fu) | (((v >> 11u) & 0x1Fu) << 5u) | (((v >> 19u) & 0x1Fu) << 10u) | ((v >> 31u) << 15u);
}

fn write_frame(s: Setup, l: Loc, k: u32, c: u32, mask: u32) {
  if (s.fpsm == PSMCT16 || s.fpsm == PSMCT16S) {
    let m16 = pack16(mask);
    let old = load_at(l, k);
    store(l, k, (pack16(c) & ~m16) | (old & m16));
    return;
  }
  if (s.fpsm == PSMCT24) {
    let wl = Loc(l.word, 0u, 0xFFFFFFFFu);
    let m = mask | 0xFF000000u;
    let old = load_at(wl, k);
    store(wl, k, (c & ~m) | (old & m));
    return;
  }
  if (mask != 0u) {
    let old = load_at(l, k);
    store(l, k, (c & ~mask) | (old & mask));
  } else {
    store(l, k, c);
  }
}

fn blend_sel(sel: u32, cs: i32, cd: i32) -> i32 {
  if (sel == 0u) { return cs; }
  if (sel == 1u) { return cd; }
  return 0;
}

fn plot(s: Setup, x: u32, y: u32, k: u32, at: Attr) {
  let xi = i32(x);
  let yi = i32(y);
  if (xi < s.scax0 || xi > s.scax1 || yi < s.scay0 || yi > s.scay1) { return; }
  let scan = mode(s, 28u, 2u);
  if (scan == 2u && (y & 1u) == 0u) { return; }
  if (scan == 3u && (y & 1u) == 1u) { return; }
  let z = min(at.z, s.zmax);
  let fl = addr(s.ff, x, y);
  if (has(s, F_DATE)) {
    let dst = read_frame(s, fl, k);
    if (((dst >> 31u) != 0u) != has(s, F_DATM)) { return; }
  }
  var zl: Loc;
  if (has(s, F_ZTE)) {
    let zt = mode(s, 8u, 2u);
    if (zt == 0u) { return; }
    zl = addr(s.zf, x, y);
    let old = load_at(zl, k) & s.zmax;
    if (zt == 2u && z < old) { return; }
    if (zt == 3u && z <= old) { return; }
  }
  var r = i32(at.r);
  var g = i32(at.g);
  var b = i32(at.b);
  var a = i32(at.a);
  if (has(s, F_TME)) {
    var u: f32;
    var v: f32;
    if (has(s, F_FST)) {
      u = at.s / 16.0;
      v = at.t / 16.0;
    } else {
      var q = at.q;
      if (q == 0.0) { q = 1.0; }
      u = at.s / q * f32(1u << s.tw);
      v = at.t / q * f32(1u << s.th);
    }
    let tex = sample(s, u, v, k);
    let tr = i32(tex & 0xFFu);
    let tg = i32((tex >> 8u) & 0xFFu);
    let tb = i32((tex >> 16u) & 0xFFu);
    let ta = i32(tex >> 24u);
    let tcc = has(s, F_TCC);
    switch mode(s, 20u, 2u) {
      case 0u: {
        r = clamp255((tr * r) >> 7u); g = clamp255((tg * g) >> 7u); b = clamp255((tb * b) >> 7u);
        if (tcc) { a = clamp255((ta * a) >> 7u); }
      }
      case 1u: {
        r = tr; g = tg; b = tb;
        if (tcc) { a = ta; }
      }
      case 2u: {
        r = clamp255(((tr * r) >> 7u) + a); g = clamp255(((tg * g) >> 7u) + a); b = clamp255(((tb * b) >> 7u) + a);
        if (tcc) { a = clamp255(ta + a); }
      }
      default: {
        r = clamp255(((tr * r) >> 7u) + a); g = clamp255(((tg * g) >> 7u) + a); b = clamp255(((tb * b) >> 7u) + a);
        if (tcc) { a = ta; }
      }
    }
  }
  if (has(s, F_FGE)) {
    let f = i32(at.f);
    r = (f * r + (255 - f) * i32(s.fogcol & 0xFFu)) >> 8u;
    g = (f * g + (255 - f) * i32((s.fogcol >> 8u) & 0xFFu)) >> 8u;
    b = (f * b + (255 - f) * i32((s.fogcol >> 16u) & 0xFFu)) >> 8u;
  }
  var write_fb = true;
  var write_z = true;
  var rgb_only = false;
  if (has(s, F_ATE)) {
    let au = u32(a);
    var ok = false;
    switch mode(s, 0u, 3u) {
      case 0u: { ok = false; }
      case 1u: { ok = true; }
      case 2u: { ok = au < s.aref; }
      case 3u: { ok = au <= s.aref; }
      case 4u: { ok = au == s.aref; }
      case 5u: { ok = au >= s.aref; }
      case 6u: { ok = au > s.aref; }
      default: { ok = au != s.aref; }
    }
    if (!ok) {
      switch mode(s, 4u, 2u) {
        case 0u: { return; }
        case 1u: { write_z = false; }
        case 2u: { write_fb = false; }
        default: { write_z = false; rgb_only = true; }
      }
    }
  }
  if (write_fb) {
    if (has(s, F_ABE) && (!has(s, F_PABE) || (a & 0x80) != 0)) {
      let dst = read_frame(s, fl, k);
      let cd = vec3<i32>(i32(dst & 0xFFu), i32((dst >> 8u) & 0xFFu), i32((dst >> 16u) & 0xFFu));
      let cs = vec3<i32>(r, g, b);
      let sa = mode(s, 12u, 2u);
      let sb = mode(s, 14u, 2u);
      let sc = mode(s, 16u, 2u);
      let sd = mode(s, 18u, 2u);
      var c = i32(s.fix);
      if (sc == 0u) { c = a; } else if (sc == 1u) { c = i32(dst >> 24u); }
      var res: array<i32, 3>;
      for (var n = 0; n < 3; n = n + 1) {
        res[n] = (((blend_sel(sa, cs[n], cd[n]) - blend_sel(sb, cs[n], cd[n])) * c) >> 7u) + blend_sel(sd, cs[n], cd[n]);
        if (has(s, F_COLCLAMP)) { res[n] = clamp255(res[n]); } else { res[n] = res[n] & 0xFF; }
      }
      r = res[0]; g = res[1]; b = res[2];
    } else if (!has(s, F_COLCLAMP)) {
      r = r & 0xFF; g = g & 0xFF; b = b & 0xFF;
    }
    var ao = u32(a) & 0xFFu;
    if (has(s, F_FBA)) { ao = ao | 0x80u; }
    var m = s.fbmsk;
    if (rgb_only) { m = m | 0xFF000000u; }
    write_frame(s, fl, k, u32(r) | (u32(g) << 8u) | (u32(b) << 16u) | (ao << 24u), m);
  }
  if (write_z && !has(s, F_ZMSK) && has(s, F_ZTE)) { store(zl, k, z); }
}

fn direct_psm(psm: u32) -> bool {
  return psm == PSMCT32 || psm == PSMCT24 || psm == PSMCT16 || psm == PSMCT16S || psm >= 0x30u;
}

// Each primitive kind is read in two steps, what coverage needs and then
// the vertex attributes, so that a caller owning several samples reads the
// record once for all of them. Texture coordinates, fog and depth are read
// only when the setup uses them: plot looks at nothing else.
fn vertex_stqf(p: u32, n: u32, s: Setup, fog: u32) -> vec4<f32> {
  var t = vec4<f32>(0.0);
  if (has(s, F_TME)) {
    let b = p + 15u + 3u * n;
    t.x = fat(b); t.y = fat(b + 1u); t.z = fat(b + 2u);
  }
  t.w = f32((fog >> (8u * n)) & 0xFFu);
  return t;
}

fn fog_word(p: u32, s: Setup) -> u32 {
  if (has(s, F_FGE)) { return data[p + 11u]; }
  return 0u;
}

fn z_from(z0: u32, d: f32) -> u32 {
  let st = floor(d);
  if (st >= 0.0) { return z0 + min(u32(st), 0xFFFFFFFFu - z0); }
  return z0 - min(u32(-st), z0);
}

fn z_at(p: u32, d: f32) -> u32 { return z_from(data[p + 24u], d); }

struct Tri { x0: f32, y0: f32, x1: f32, y1: f32, x2: f32, y2: f32, inv: f32, eb: u32 }

fn load_tri(p: u32) -> Tri {
  return Tri(fat(p + 4u), fat(p + 5u), fat(p + 6u), fat(p + 7u), fat(p + 8u), fat(p + 9u), fat(p + 10u), data[p + 27u]);
}

// w0, w1 and the third edge's e2 at a sample position.
fn tri_edges(g: Tri, px: f32, py: f32) -> vec3<f32> {
  let w0 = ((g.x1 - px) * (g.y2 - py) - (g.x2 - px) * (g.y1 - py)) * g.inv;
  let w1 = ((g.x2 - px) * (g.y0 - py) - (g.x0 - px) * (g.y2 - py)) * g.inv;
  let e2 = ((g.x0 - px) * (g.y1 - py) - (g.x1 - px) * (g.y0 - py)) * g.inv;
  return vec3<f32>(w0, w1, e2);
}

fn tri_covers(g: Tri, w: vec3<f32>) -> bool {
  return edge_in(w.x, g.eb, 0u) && edge_in(w.y, g.eb, 1u) && edge_in(w.z, g.eb, 2u);
}

struct TriVerts { c0: vec4<f32>, c1: vec4<f32>, c2: vec4<f32>, t0: vec4<f32>, t1: vec4<f32>, t2: vec4<f32>,
                  z0: u32, dz1: f32, dz2: f32 }

fn load_tri_verts(p: u32, s: Setup) -> TriVerts {
  var v: TriVerts;
  v.c0 = vertex_attr(p, 0u); v.c1 = vertex_attr(p, 1u); v.c2 = vertex_attr(p, 2u);
  let fog = fog_word(p, s);
  v.t0 = vertex_stqf(p, 0u, s, fog); v.t1 = vertex_stqf(p, 1u, s, fog); v.t2 = vertex_stqf(p, 2u, s, fog);
  v.z0 = 0u; v.dz1 = 0.0; v.dz2 = 0.0;
  if (has(s, F_ZTE)) { v.z0 = data[p + 24u]; v.dz1 = fat(p + 25u); v.dz2 = fat(p + 26u); }
  return v;
}

fn tri_attr(v: TriVerts, w0: f32, w1: f32) -> Attr {
  var at: Attr;
  let w2 = 1.0 - w0 - w1;
  let c = v.c0 * w0 + v.c1 * w1 + v.c2 * w2;
  let t = v.t0 * w0 + v.t1 * w1 + v.t2 * w2;
  at.r = c.x; at.g = c.y; at.b = c.z; at.a = c.w;
  if (P62B_ALPHA && v.c0.w == v.c1.w && v.c1.w == v.c2.w) { at.a = v.c0.w; }
  at.s = t.x; at.t = t.y; at.q = t.z; at.f = t.w;
  at.z = z_from(v.z0, v.dz1 * w1 + v.dz2 * w2);
  return at;
}

// A sprite's values; gx and gy tell whether it samples its texture on the
// pixel grid horizontally and vertically.
struct Spr { x0: f32, y0: f32, dx: f32, dy: f32, ta: vec4<f32>, tb: vec4<f32>, c: vec4<f32>, z: u32,
             gx: bool, gy: bool }

fn load_sprite(p: u32, s: Setup) -> Spr {
  var g: Spr;
  g.x0 = fat(p + 4u); g.y0 = fat(p + 5u);
  g.dx = fat(p + 6u); g.dy = fat(p + 7u);
  let fog = fog_word(p, s);
  g.ta = vertex_stqf(p, 0u, s, fog);
  g.tb = vertex_stqf(p, 1u, s, fog);
  g.c = vertex_attr(p, 1u);
  g.z = data[p + 24u];
  var du = g.tb.x - g.ta.x;
  var dv = g.tb.y - g.ta.y;
  if (has(s, F_FST)) {
    du = du / 16.0;
    dv = dv / 16.0;
  } else {
    var q = g.tb.z;
    if (q == 0.0) { q = 1.0; }
    du = du / q * f32(1u << s.tw);
    dv = dv / q * f32(1u << s.th);
  }
  g.gx = false;
  g.gy = false;
  if (has(s, F_TME) && (!has(s, F_BILINEAR) || direct_psm(s.tpsm))) {
    g.gx = abs(du) >= 0.999 * abs(g.dx);
    g.gy = abs(dv) >= 0.999 * abs(g.dy);
  }
  return g;
}

fn sprite_covers(g: Spr, x: u32, y: u32) -> bool {
  if (SCALE > 1u) {
    let fx = f32(x);
    let fy = f32(y);
    if (fx < min(g.x0, g.x0 + g.dx) || fx >= max(g.x0, g.x0 + g.dx) || fy < min(g.y0, g.y0 + g.dy) ||
        fy >= max(g.y0, g.y0 + g.dy)) { return false; }
  }
  return true;
}

fn sprite_attr(g: Spr, x: u32, y: u32, px: f32, py: f32) -> Attr {
  var ux = px;
  var uy = py;
  if (g.gx) { ux = f32(x); }
  if (g.gy) { uy = f32(y); }
  var tx = 0.0;
  var ty = 0.0;
  if (g.dx != 0.0) { tx = (ux - g.x0) / g.dx; }
  if (g.dy != 0.0) { ty = (uy - g.y0) / g.dy; }
  var at: Attr;
  at.r = g.c.x; at.g = g.c.y; at.b = g.c.z; at.a = g.c.w;
  at.s = g.ta.x + (g.tb.x - g.ta.x) * tx;
  at.t = g.ta.y + (g.tb.y - g.ta.y) * ty;
  at.q = g.tb.z;
  at.f = g.tb.w;
  at.z = g.z;
  return at;
}

struct Line { x0: f32, y0: f32, x1: f32, y1: f32, steps: i32 }

fn load_line(p: u32) -> Line {
  return Line(fat(p + 4u), fat(p + 5u), fat(p + 6u), fat(p + 7u), bitcast<i32>(data[p + 8u]));
}

// The step that lands on pixel (x, y), or -1.
fn line_hit(g: Line, x: u32, y: u32, px: f32, py: f32) -> i32 {
  let count = max(g.steps, 1);
  let ddx = g.x1 - g.x0;
  let ddy = g.y1 - g.y0;
  var guess = 0;
  if (abs(ddx) >= abs(ddy)) {
    if (ddx != 0.0) { guess = i32(round((px - g.x0) / ddx * f32(g.steps))); }
  } else {
    if (ddy != 0.0) { guess = i32(round((py - g.y0) / ddy * f32(g.steps))); }
  }
  for (var j = guess - 1; j <= guess + 1; j = j + 1) {
    if (j < 0 || j >= count) { continue; }
    var f = 0.0;
    if (g.steps != 0) { f = f32(j) / f32(g.steps); }
    if (i32(round(g.x0 + ddx * f)) == i32(x) && i32(round(g.y0 + ddy * f)) == i32(y)) { return j; }
  }
  return -1;
}

struct LineVerts { c0: vec4<f32>, c1: vec4<f32>, v0: vec4<f32>, v1: vec4<f32>, z0: u32, dz: f32 }

fn load_line_verts(p: u32, s: Setup) -> LineVerts {
  var v: LineVerts;
  v.c0 = vertex_attr(p, 0u); v.c1 = vertex_attr(p, 1u);
  let fog = fog_word(p, s);
  v.v0 = vertex_stqf(p, 0u, s, fog); v.v1 = vertex_stqf(p, 1u, s, fog);
  v.z0 = 0u; v.dz = 0.0;
  if (has(s, F_ZTE)) { v.z0 = data[p + 24u]; v.dz = fat(p + 25u); }
  return v;
}

fn line_attr(v: LineVerts, g: Line, hit: i32) -> Attr {
  var t = 0.0;
  if (g.steps != 0) { t = f32(hit) / f32(g.steps); }
  let c = v.c0 * (1.0 - t) + v.c1 * t;
  let tt = v.v0 * (1.0 - t) + v.v1 * t;
  var at: Attr;
  at.r = c.x; at.g = c.y; at.b = c.z; at.a = c.w;
  if (P62B_ALPHA && v.c0.w == v.c1.w) { at.a = v.c0.w; }
  at.s = tt.x; at.t = tt.y; at.q = tt.z; at.f = tt.w;
  at.z = z_from(v.z0, v.dz * t);
  return at;
}

fn point_attr(p: u32, s: Setup) -> Attr {
  let c = vertex_attr(p, 0u);
  let t = vertex_stqf(p, 0u, s, fog_word(p, s));
  var at: Attr;
  at.r = c.x; at.g = c.y; at.b = c.z; at.a = c.w;
  at.s = t.x; at.t = t.y; at.q = t.z; at.f = t.w;
  at.z = data[p + 24u];
  return at;
}

fn shade_at(p: u32, s: Setup, x: u32, y: u32, k: u32, px: f32, py: f32) {
  switch data[p + 1u] {
    case 0u: {
      let g = load_tri(p);
      let w = tri_edges(g, px, py);
      if (!tri_covers(g, w)) { return; }
      plot(s, x, y, k, tri_attr(load_tri_verts(p, s), w.x, w.y));
    }
    case 1u: {
      let g = load_sprite(p, s);
      if (!sprite_covers(g, x, y)) { return; }
      plot(s, x, y, k, sprite_attr(g, x, y, px, py));
    }
    case 2u: {
      let g = load_line(p);
      let hit = line_hit(g, x, y, px, py);
      if (hit < 0) { return; }
      plot(s, x, y, k, line_attr(load_line_verts(p, s), g, hit));
    }
    default: {
      if (bitcast<i32>(data[p + 4u]) != i32(x) || bitcast<i32>(data[p + 5u]) != i32(y)) { return; }
      plot(s, x, y, k, point_attr(p, s));
    }
  }
}

// A CPU device (lavapipe) runs a workgroup as a loop over groups of lanes
// and reads storage lane by lane, so reading a primitive once per sample
// costs more than shading it. An invocation therefore owns a column of
// ROWS samples of its tile, reads each primitive once and applies it to
// every sample of the column in turn; each sample still sees the list in
// kick order. ROWS divides 16; invocations with local y >= 16 / ROWS have
// no samples. A GPU broadcasts uniform reads, so there the device sets 1:
// one sample an invocation.
override ROWS: u32 = 16u;
override ROW_STEP: u32 = 16u / ROWS;

struct Row { y: u32, k: u32, py: f32 }

fn column_row(sx: u32, sy0: u32, j: u32) -> Row {
  let sy = sy0 + j * ROW_STEP;
  var r: Row;
  r.y = sy / SCALE;
  r.k = (sy % SCALE) * SCALE + sx % SCALE;
  r.py = f32(r.y) + f32(sy % SCALE) / f32(SCALE);
  return r;
}

// One primitive over the samples of a column whose pixel rows lie in
// [ylo, yhi]; the first pass finds the covered samples, so that attributes
// are read only when one is.
fn shade_column(p: u32, s: Setup, x: u32, sx: u32, sy0: u32, px: f32, ylo: u32, yhi: u32) {
  switch data[p + 1u] {
    case 0u: {
      let g = load_tri(p);
      var hits = 0u;
      for (var j = 0u; j < ROWS; j = j + 1u) {
        let r = column_row(sx, sy0, j);
        if (r.y >= ylo && r.y <= yhi && tri_covers(g, tri_edges(g, px, r.py))) { hits = hits | (1u << j); }
      }
      if (hits == 0u) { return; }
      let v = load_tri_verts(p, s);
      for (var j = 0u; j < ROWS; j = j + 1u) {
        if (((hits >> j) & 1u) == 0u) { continue; }
        let r = column_row(sx, sy0, j);
        let w = tri_edges(g, px, r.py);
        plot(s, x, r.y, r.k, tri_attr(v, w.x, w.y));
      }
    }
    case 1u: {
      let g = load_sprite(p, s);
      for (var j = 0u; j < ROWS; j = j + 1u) {
        let r = column_row(sx, sy0, j);
        if (r.y < ylo || r.y > yhi || !sprite_covers(g, x, r.y)) { continue; }
        plot(s, x, r.y, r.k, sprite_attr(g, x, r.y, px, r.py));
      }
    }
    case 2u: {
      let g = load_line(p);
      var hits = 0u;
      for (var j = 0u; j < ROWS; j = j + 1u) {
        let r = column_row(sx, sy0, j);
        if (r.y >= ylo && r.y <= yhi && line_hit(g, x, r.y, px, r.py) >= 0) { hits = hits | (1u << j); }
      }
      if (hits == 0u) { return; }
      let v = load_line_verts(p, s);
      for (var j = 0u; j < ROWS; j = j + 1u) {
        if (((hits >> j) & 1u) == 0u) { continue; }
        let r = column_row(sx, sy0, j);
        plot(s, x, r.y, r.k, line_attr(v, g, line_hit(g, x, r.y, px, r.py)));
      }
    }
    default: {
      if (bitcast<i32>(data[p + 4u]) != i32(x)) { return; }
      let py = bitcast<i32>(data[p + 5u]);
      var have = false;
      var at: Attr;
      for (var j = 0u; j < ROWS; j = j + 1u) {
        let r = column_row(sx, sy0, j);
        if (i32(r.y) != py) { continue; }
        if (!have) {
          at = point_attr(p, s);
          have = true;
        }
        plot(s, x, r.y, r.k, at);
      }
    }
  }
}

@compute @workgroup_size(16, 16)
fn raster(@builtin(workgroup_id) wg: vec3<u32>, @builtin(local_invocation_id) li: vec3<u32>) {
  let tile = wg.x + wg.y * 1024u;
  if (tile >= prm(3u) || li.y >= ROW_STEP) { return; }
  let tt = prm(0u) + 2u * tile;
  let origin = data[tt];
  let first = data[tt + 1u];
  let count = data[tt + 3u] - first;
  let sx = 16u * (origin & 0xFFFFu) + li.x;
  let sy0 = 16u * (origin >> 16u) + li.y;
  let x = sx / SCALE;
  let px = f32(x) + f32(sx % SCALE) / f32(SCALE);
  // Pixel rows of the column's first and last samples.
  let y_first = sy0 / SCALE;
  let y_last = (sy0 + (ROWS - 1u) * ROW_STEP) / SCALE;
  snapshot_lo = prm(5u);
  snapshot_hi = prm(6u);
  snapshot_stride = max(prm(7u), 1u);
  snapshot_run = prm(8u);
  let prims = prm(1u);
  let setups = prm(2u);
  let lists = prm(4u);
  var cur = 0xFFFFFFFFu;
  var s: Setup;
  for (var e = 0u; e < count; e = e + 1u) {
    let n = first + e;
    let idx = (data[lists + (n >> 1u)] >> ((n & 1u) * 16u)) & 0xFFFFu;
    let p = prims + PRIM_WORDS * idx;
    // The box rejects most entries before the setup is even looked at.
    let lo = data[p + 2u];
    let hi = data[p + 3u];
    let ylo = lo >> 16u;
    let yhi = hi >> 16u;
    if (x < (lo & 0xFFFFu) || x > (hi & 0xFFFFu) || y_last < ylo || y_first > yhi) { continue; }
    let si = data[p];
    if (si != cur) {
      s = load_setup(setups + si * SETUP_WORDS);
      cur = si;
    }
    shade_column(p, s, x, sx, sy0, px, ylo, yhi);
  }
}

@compute @workgroup_size(64)
fn resolve(@builtin(global_invocation_id) gid: vec3<u32>) {
  let word = prm(0u) + item_of(gid);
  if (word >= GS_WORDS) { return; }
  scratch[word] = atomicLoad(&vram[word * SCALE * SCALE]);
}

@compute @workgroup_size(64)
fn snapshot(@builtin(global_invocation_id) gid: vec3<u32>) {
  let i = item_of(gid);
  if (i >= prm(1u)) { return; }
  let run = max(prm(3u), 1u) * SCALE * SCALE;
  let at = (i / run) * prm(2u) * SCALE * SCALE + i % run;
  scratch[at] = atomicLoad(&vram[prm(0u) * SCALE * SCALE + at]);
}

// Pixels that do not come from drawing: host uploads, local copies through
// scratch, CLUT loads, the displayed picture and texture pre-decode.
@compute @workgroup_size(64)
fn upload(@builtin(global_invocation_id) gid: vec3<u32>) {
  let i = item_of(gid);
  if (i >= prm(2u)) { return; }
  let o = prm(0u);
  // The last record whose first item is at or before i; empty records share
  // their first item with the next one and are passed over.
  var lo = 0u;
  var hi = prm(1u);
  while (hi - lo > 1u) {
    let mid = (lo + hi) / 2u;
    if (data[o + mid * 12u + 11u] <= i) { lo = mid; } else { hi = mid; }
  }
  let r = o + lo * 12u;
  let k = i - data[r + 11u];
  let p = data[r + 6u] + k;
  let w = max(data[r + 5u], 1u);
  let x = (data[r + 3u] + p % w) & 0x7FFu;
  let y = (data[r + 4u] + p / w) & 0x7FFu;
  let bpp = data[r + 10u] & 0xFFu;
  let bit = data[r + 9u] + k * bpp;
  var v: u32;
  if ((data[r + 10u] & 0x80000000u) != 0u) {
    v = cache_bits_at(data[r + 8u], bit, bpp);
  } else {
    v = bits_at(data[r + 8u], bit, bpp);
  }
  write_pixel(data[r + 2u], data[r], data[r + 1u], x, y, v);
}

@compute @workgroup_size(64)
fn copy_read(@builtin(global_invocation_id) gid: vec3<u32>) {
  let i = item_of(gid);
  let n = SCALE * SCALE;
  let w = prm(5u);
  if (i >= w * prm(6u) * n) { return; }
  let pix = i / n;
  let x = (prm(3u) + pix % w) & 0x7FFu;
  let y = (prm(4u) + pix / w) & 0x7FFu;
  scratch[i] = read_sample(prm(2u), prm(0u), prm(1u), x, y, i % n);
}

@compute @workgroup_size(64)
fn copy_write(@builtin(global_invocation_id) gid: vec3<u32>) {
  let i = item_of(gid);
  let n = SCALE * SCALE;
  let w = prm(5u);
  let h = prm(6u);
  if (i >= w * h * n) { return; }
  let k = i % n;
  let x = (i / n) % w;
  let y = (i / n) / w;
  var sx = x;
  if ((prm(7u) & 1u) != 0u) { sx = w - 1u - x; }
  var sy = y;
  if ((prm(7u) & 2u) != 0u) { sy = h - 1u - y; }
  write_sample(prm(2u), prm(0u), prm(1u), (prm(3u) + x) & 0x7FFu, (prm(4u) + y) & 0x7FFu, k,
               scratch[(sy * w + sx) * n + k]);
}

@compute @workgroup_size(256)
fn load_clut(@builtin(global_invocation_id) gid: vec3<u32>) {
  // One workgroup: the barriers order each copy before its load and each
  // record before the next.
  let k = gid.x;
  let first = prm(0u);
  let count = prm(1u);
  for (var r = 0u; r < count; r = r + 1u) {
    let o = first + r * 12u;
    let src = (data[o] & 2047u) * CLUT_ENTRIES;
    let dst = (data[o + 1u] & 2047u) * CLUT_ENTRIES;
    // A new slot starts as the one it replaces, so a 16-entry load keeps
    // the other entries.
    clut[dst + k] = clut[src + k];
    clut[dst + k + 256u] = clut[src + k + 256u];
    storageBarrier();
    let cbp = data[o + 2u];
    let cpsm = data[o + 3u];
    let csa = data[o + 5u];
    let eight = data[o + 6u] != 0u;
    var entries = 16u;
    if (eight) { entries = 256u; }
    if (k < entries) {
      if (data[o + 4u] != 0u) {
        let v = read_pixel(cpsm, cbp, data[o + 7u], data[o + 8u] * 16u + k, data[o + 9u]);
        clut[dst + ((csa * 16u + k) & 511u)] = v;
      } else if (eight) {
        // Columns of eight alternate between the two 8-wide halves.
        let j = (k & 0xE7u) | ((k >> 1u) & 8u) | ((k << 1u) & 16u);
        clut[dst + k] = read_pixel(cpsm, cbp, 1u, j & 15u, j >> 4u);
      } else {
        clut[dst + (((csa & 15u) * 16u + k) & 255u)] = read_pixel(cpsm, cbp, 1u, k & 7u, k >> 3u);
      }
    }
    storageBarrier();
  }
}

@compute @workgroup_size(8, 8)
fn display(@builtin(global_invocation_id) gid: vec3<u32>) {
  let w = prm(5u) * SCALE;
  let h = prm(6u) * SCALE;
  let gx = gid.x;
  let gy = gid.y;
  if (gx >= w || gy >= h) { return; }
  let out = prm(8u) + gy * w + gx;
  let m = prm(7u);
  var sy = gy;
  if (m == 1u) {
    sy = gy / 2u;
  } else if (m >= 2u) {
    let f = m & 1u;
    // Woven modes: rows of the other field stay as the previous picture had them.
    if (m >= 4u && ((gy / SCALE) & 1u) != f) {
      scratch[out] = scratch[prm(9u) + gy * w + gx];
      return;
    }
    sy = select((gy - f * SCALE) / 2u, 0u, gy < f * SCALE);
  }
  let psm = prm(2u);
  var c = read_sample(psm, prm(0u), prm(1u), prm(3u) + gx / SCALE, prm(4u) + sy / SCALE,
                      (sy % SCALE) * SCALE + gx % SCALE);
  if (psm == PSMCT16 || psm == PSMCT16S) {
    c = ((c & 0x1Fu) << 3u) | ((c & 0x3E0u) << 6u) | ((c & 0x7C00u) << 9u);
  }
  scratch[out] = c | 0xFF000000u;
}

@compute @workgroup_size(64)
fn decode(@builtin(global_invocation_id) gid: vec3<u32>) {
  let i = item_of(gid);
  if (i >= prm(2u)) { return; }
  let s = load_setup(prm(0u));
  let x = i & ((1u << s.tw) - 1u);
  let y = i >> s.tw;
  decoded[prm(1u) + i] = convert(s, load_at(addr(s.tf, x, y), 0u));
}
)WGSL";

// Decodes several textures in one dispatch, with the job number in z instead of one `decode`
// dispatch per texture. It uses prm, item_of, load_setup, convert and the bindings of
// gs_compute_shader, so it compiles only when joined to that source. The x and y group counts must
// cover the largest job: jobs of 4096 and 256 words need 64 groups across and 2 deep, and the
// second job's invocations past 256 return early. Invocations of a dispatch have no order among
// them, so the destination ranges must not overlap.
const char* const gs_decode_batch_appendix = R"WGSL(// decode_batch params: word 0 the offset of the job descriptors in data, word 1 the job count.
// A descriptor is 4 words: setup record offset, destination word in decoded, word count, 0; job = global id z.
@compute @workgroup_size(64)
fn decode_batch(@builtin(global_invocation_id) gid: vec3<u32>) {
  let j = gid.z;
  if (j >= prm(1u)) { return; }
  let at = prm(0u) + 4u * j;
  let i = item_of(gid);
  if (i >= data[at + 2u]) { return; }
  let s = load_setup(data[at]);
  let x = i & ((1u << s.tw) - 1u);
  let y = i >> s.tw;
  decoded[data[at + 1u] + i] = convert(s, load_at(addr(s.tf, x, y), 0u));
}
)WGSL";

}  // namespace ps2::gpu
