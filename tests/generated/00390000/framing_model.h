/*
 * Computes, from one set of inputs, the view record and tracking words that one framing call
 * should leave, plus intermediate values a test can inspect. run() works only on its In and Twin
 * and returns an Out; place_sine() is the one function here that writes console memory. run()
 * turns both points into view space, collects the camera shift in W0, W1 and W2, and rotates that
 * shift back into world space at the end. Both sides take sine entries from sine_entry(), so
 * place_sine() must come before a console run that is compared with the model.
 */
#pragma once
// A host model of the framing of the two reference positions in one view
// slot (0x38FD90 and its twin 0x391358, which differ only in the height
// offset), in the console's 32-bit arithmetic: the products' low words,
// divisions toward zero with the console's results for a zero divisor, and
// arithmetic shifts. The tests of both twins run it on their fixtures.
#include <array>
#include <climits>
#include <cmath>
#include <cstring>

#include "generated/units/common/game_records.h"
#include "tests/generated/common/fixed_point.h"
#include "tests/generated/common/unit_test.h"

namespace framing_model {

using namespace unit_test;

// The twin's differences: the height offset's default and low target, and
// the small-data word that holds slot 1's smoothed offset.
struct Twin {
  i32 offset;     // default and low target
  i32 smoothed;   // gp offset of the smoothed word
};
inline constexpr Twin kFirst{0, -0x6FA8};
inline constexpr Twin kSecond{-300, -0x6FA4};

struct In {
  u32 kind_a = 1, kind_b = 2;
  std::array<i32, 3> p0{-300, 0, 0}, p1{300, 0, 0};
  i32 f = 256;
  u32 slot = 2;
  i32 pitch = 0, heading = 0, third = 0x1234, snap = 1, distance = 800;
  std::array<i32, 7> view{0, -1200, -8000, 0, 0, 0, 0x777};  // the slot's record before
  i32 moving = 5, step = 7, zoom = 0, fit = 0;                // tracking +0x24..+0x30
  i32 smoothed = 0;                                           // the twin's slot-1 word
  i32 g = 0x100;                                              // gp-0x7420
  u8 f3_a = 0, f3_b = 0, b135_a = 0, b135_b = 0;
  u32 flags_a = 0, flags_b = 0;  // object record +0x04
};

struct Out {
  std::array<i32, 7> view{};
  i32 moving = 0, step = 0, zoom = 0, fit = 0, smoothed = 0, no_fit = 0;
  std::array<i32, 3> w{};                      // W0, W1, W2
  std::array<i32, 3> eye{};
  std::array<std::array<i32, 3>, 2> point{};  // w, h, v after the corrections
  i32 span = 0, xl = 0, xr = 0;  // the span and the sides' projections
  char fit_path = 0;  // 'a', 'b' or 'c'
  char narrow = 0;    // on path 'c': 'm' the centre, 'l' or 'r' a nudge, '-' none
  // Counts only the divisions that are handed the counter.
  int breaks = 0;     // zero divisors met
};

inline i32 mul(i32 a, i32 b) { return static_cast<i32>(static_cast<u32>(a) * static_cast<u32>(b)); }
inline i32 add(i32 a, i32 b) { return static_cast<i32>(static_cast<u32>(a) + static_cast<u32>(b)); }
inline i32 sub(i32 a, i32 b) { return static_cast<i32>(static_cast<u32>(a) - static_cast<u32>(b)); }
// A zero divisor yields 1 for a negative dividend and -1 otherwise. INT_MIN / -1 is caught first
// because the C++ division would be undefined.
inline i32 div(i32 n, i32 d, int* breaks = nullptr) {
  if (d == 0) {
    if (breaks) ++*breaks;
    return n < 0 ? 1 : -1;
  }
  if (n == INT_MIN && d == -1) return INT_MIN;
  return n / d;
}
// A full turn is 0x40000, so results lie in -0x20000..0x1FFFF: 0x30000 becomes -0x10000, the short
// way round.
inline i32 angle18(i32 x) {  // a signed 18-bit angle
  u32 v = static_cast<u32>(x) & 0x3FFFFu;
  if (v & 0x20000u) v |= 0xFFFC0000u;
  return static_cast<i32>(v);
}

// The game's sine table is game data: the tests place one made from the
// host's sine, 4096 = 1.0, 0x1400 entries.
inline i16 sine_entry(u32 i) { return fixed_point::host_sine(i); }
inline void place_sine() {
  namespace sn = game_records::sine;
  for (u32 i = 0; i < sn::kEntries; ++i) {
    const i16 v = sine_entry(i);
    std::memcpy(ram(sn::kAddress + 2 * i), &v, 2);
  }
}
// There is no bounds check. Callers pass j() or j() + 0x400, at most 0x13FF, which is why the
// table runs a quarter turn past 0x1000 and cosines need no second wrap.
inline i32 T(i32 i) {
  static const std::array<i16, game_records::sine::kEntries> table = [] {
    std::array<i16, game_records::sine::kEntries> t{};
    for (u32 k = 0; k < t.size(); ++k) t[k] = sine_entry(k);
    return t;
  }();
  return table[static_cast<u32>(i)];
}
// Division truncates toward zero before the mask, so -63 gives 0 while -64 gives 0xFFF; a plain
// shift would differ.
inline i32 j(i32 x) { return (x / 64) & 0xFFF; }

inline Out run(const In& in, const Twin& twin) {
  Out o;
  int* br = &o.breaks;
  const i32 f = in.f, P = in.pitch, H = in.heading, S = in.snap;
  const bool flag = [&] {
    for (u32 k = 0x17; k <= 0x1A; ++k)
      if (in.kind_a == k || in.kind_b == k) return true;
    return false;
  }();
  const i32 d = in.distance <= 0x320 ? 0x320 : in.distance;
  std::array<i32, 7> vr = in.view;
  i32 W0 = 0, W1 = 0, W2 = 0;
  const i32 sP = T(j(-P)), cP = T(j(-P) + 0x400), sH = T(j(-H)), cH = T(j(-H) + 0x400);
  const i32 mx = add(in.p0[0], in.p1[0]) >> 1, mz = add(in.p0[2], in.p1[2]) >> 1;
  i32 Ex, Ez;
  const i32 Ey = vr[1];
  if (S) {
    // On a snap the eye is placed afresh, d behind the midpoint: with H = 0, i is 0xC00 and Ez
    // becomes mz - 800 for d = 800.
    const i32 i = j(add(H, 0x30000));
    Ex = add(mx, mul(T(i + 0x400), d) >> 12);
    Ez = add(mz, mul(T(i), d) >> 12);
  } else {
    // Without a snap the old eye is swung about the midpoint by the change of heading, keeping its
    // distance.
    const i32 delta = angle18(sub(H, vr[4]));
    const i32 dx = sub(vr[0], mx), dz = sub(vr[2], mz);
    const i32 i = j(delta);
    Ex = add(mx, sub(mul(T(i + 0x400), dx), mul(T(i), dz)) >> 12);
    Ez = add(mz, add(mul(T(i + 0x400), dz), mul(T(i), dx)) >> 12);
  }
  o.eye = {Ex, Ey, Ez};
  i32 w[2], h[2], v[2], u[2];
  for (int i = 0; i < 2; ++i) {
    const auto& p = i == 0 ? in.p0 : in.p1;
    const i32 dx = sub(p[0], Ex), dy = sub(p[1], Ey), dz = sub(p[2], Ez);
    u[i] = add(mul(sH, dx), mul(cH, dz)) >> 12;
    w[i] = sub(mul(cH, dx), mul(sH, dz)) >> 12;
    v[i] = sub(mul(cP, u[i]), mul(sP, dy)) >> 12;
    h[i] = add(mul(cP, dy), mul(sP, u[i])) >> 12;
  }
  const i32 ub = add(u[0], u[1]) >> 1;
  const i32 q = sub(-450, Ey);
  const i32 D = sub(mul(cP, ub), mul(sP, q)) >> 12;
  const i32 Hm = add(mul(cP, q), mul(sP, ub)) >> 12;
  const i32 lim = mul(-3300, f) / 256;
  // Brings the reference depth D to d, but moves the points nearer by no more than lim. W2 takes
  // the opposite sign, since backing the eye away makes depths grow.
  i32 e = sub(d, D);
  if (e < lim) e = lim;
  W2 = sub(W2, e);
  v[1] = add(v[1], e);
  v[0] = add(v[0], e);
  // The depths become divisors below; the corrections can bring them back to zero, so this is
  // repeated after them.
  for (i32& x : v)
    if (x == 0) x = 1;
  i32 Dt = add(D, e);
  const int L = w[0] < w[1] ? 0 : 1, R = 1 - L;
  // Widens the pair by 150 on each side. L and R stay fixed from here on and are reused for the
  // forced side.
  w[L] = sub(w[L], 150);
  w[R] = add(w[R], 150);
  const i32 xl = div(mul(w[L], f), v[L], br);
  const i32 xr = div(mul(w[R], f), v[R]);
  o.span = sub(xr, xl);
  o.xl = xl;
  o.xr = xr;
  o.no_fit = o.span > 392;
  const i32 k = flag ? 8 : 16;
  i32 fit = in.fit;
  const auto centre = [&] {
    return mul(k, add(w[L], div(mul(sub(w[R], w[L]), v[L]), add(v[L], v[R]), br))) >> 7;
  };
  const auto take = [&](i32 c) {
    W2 = add(W2, c);
    v[0] = sub(v[0], c);
    v[1] = sub(v[1], c);
    Dt = sub(Dt, c);
  };
  if (o.span >= 393) {
    o.fit_path = 'a';
    // Q is the left side's depth at which the span is exactly 392. Widened sides at -750 and 750,
    // depth 800 and f = 256 span 480; Q is 979 and c = -179, a pull-back.
    const i32 Q = div(sub(mul(sub(w[R], w[L]), f), mul(196, sub(v[R], v[L]))), 392, br);
    i32 c = sub(v[L], Q);
    if (!S) {
      const i32 p = fit;
      // Approaching closes 1/32 of the gap per call, retreating 1/8: from 0 toward -179 the first
      // step gives -22.
      c = c > p ? add(p, mul(sub(c, p), 4) >> 7) : sub(p, mul(sub(p, c), 16) >> 7);
    }
    fit = c;
    W2 = add(W2, c);
    const i32 X = div(mul(-196, Q), f, br);
    v[0] = sub(v[0], c);
    v[1] = sub(v[1], c);
    Dt = sub(Dt, c);
    W0 = mul(k, sub(w[L], X)) >> 7;
  } else if (S) {
    o.fit_path = 'b';
    W0 = centre();
    fit = 0;
  } else {
    o.fit_path = 'c';
    const i32 ml = div(mul(-68, v[L]), f, br), mr = div(mul(68, v[R]), f, br);
    o.narrow = '-';
    // Tests whether the sides are wider than the -68..68 band at their depths; if so no nudge
    // could fit both, and the centre is used.
    if (ml > add(sub(w[L], w[R]), mr)) W0 = centre(), o.narrow = 'm';
    else if (xl < -68) W0 = add(W0, mul(k, sub(w[L], ml)) >> 7), o.narrow = 'l';
    else if (xr >= 69) W0 = add(W0, mul(k, sub(w[R], mr)) >> 7), o.narrow = 'r';
    const i32 p = fit;
    // The correction fades by 1/8 when positive and 1/32 when negative. Truncation makes it stop
    // at 7 or -31 rather than reach 0.
    const i32 t = p > 0 ? sub(p, p / 8) : p < 0 ? add(p, sub(0, p) / 32) : 0;
    fit = t;
    take(t);
  }
  for (i32& x : v)
    if (x == 0) x = 1;
  const i32 y0 = div(mul(h[0], f), v[0], br), y1 = div(mul(h[1], f), v[1]);
  const int sel = y0 < y1 ? 0 : 1;
  const i32 a = mul(sel == 0 ? in.p0[1] : in.p1[1], cP) >> 12;
  i32 c0 = 140, ho = twin.offset;
  i32 smoothed = in.smoothed;
  if (in.slot == 1) {
    if (P < 0) {
      c0 = 180;
    } else if (P > 0) {
      const i32 target = a < -1000 ? twin.offset : mul(512, add(a, 1000)) / 640;
      // Moves at most 28 per call; a gap of 28 or less lands on the target.
      if (S) smoothed = target;
      else if (target > smoothed && sub(target, smoothed) >= 29) smoothed = add(smoothed, 28);
      else if (target < smoothed && sub(smoothed, target) >= 29) smoothed = sub(smoothed, 28);
      else smoothed = target;
      ho = smoothed;
    }
  }
  const i32 Lf = div(mul(450, f), d, br);
  const i32 pq = mul(cP, sub(c0, Lf)) >> 12;
  i32 den = add(pq, 156);
  if (den == 0) den = 1;
  // Solves for the extra depth at which the chosen point projects to -156, given the height set
  // through pq and leaving ho aside.
  i32 zs = sub(div(sub(mul(-156, sub(v[sel], Dt)), mul(sub(h[sel], Hm), f)), den), Dt);
  if (zs < 0) zs = 0;
  i32 step = in.step, z;
  if (S) {
    step = 0;
    z = 0;
  } else {
    const i32 p = in.zoom;
    if (zs < p) {
      i32 m = sub(p, zs);
      if (m > 1200) m = 1200;
      // Shrinks by about 1/16 of the gap, at most 75. Rounding makes a gap of 1 still give -1, so
      // the target is reached.
      step = sub(mul(m, 120) >> 7, m);
      z = add(p, step);
    } else if (zs == p) {
      // step keeps its incoming value here.
      z = p;
    } else {
      i32 m = sub(zs, p);
      if (m > 800) m = 800;
      // With the gap capped at 800, rates 16, 10 and 4 give steps of at most 100, 62 and 25.
      const i32 rate = (in.kind_a == 0x19 || in.kind_b == 0x19) ? 4 : !flag ? 16 : 10;
      step = mul(m, rate) >> 7;
      z = add(p, step);
    }
  }
  if (z > 0) {
    v[0] = add(v[0], z);
    v[1] = add(v[1], z);
    W2 = sub(W2, z);
    Dt = add(Dt, z);
  }
  const auto forced_kind = [](u32 kd) { return kd == 0x17 || kd == 0x18 || kd == 0x1A; };
  const bool fA = forced_kind(in.kind_a), fB = forced_kind(in.kind_b);
  const auto qualifies = [](u8 f3, u32 flags, u8 b135) { return f3 != 0 && ((flags & 0x400) || b135 != 0); };
  // Either point may supply the qualifying flags, even when the other one has the forced kind.
  // This replaces the W0 chosen by the fit path.
  if (W2 < 0 && (fA || fB) &&
      (qualifies(in.f3_a, in.flags_a, in.b135_a) || qualifies(in.f3_b, in.flags_b, in.b135_b))) {
    const int forced = fA ? 0 : 1;
    const i32 N = mul(W2, 0x17FA00);
    W0 = forced == L ? div(sub(0, N), in.g, br) / 4096 : div(N, in.g, br) / 4096;
  }
  const i32 Lz = div(mul(pq, Dt), f, br);
  const i32 V = add(sub(Hm, Lz), ho);
  W1 = V;
  const i32 sp_ = T(j(P)), cp_ = T(j(P) + 0x400), sh_ = T(j(H)), ch_ = T(j(H) + 0x400);
  const i32 Fw = sub(mul(W2, cp_), mul(V, sp_)) >> 12;
  const i32 G = add(mul(V, cp_), mul(W2, sp_)) >> 12;
  const i32 Xn = add(Ex, sub(mul(W0, ch_), mul(Fw, sh_)) >> 12);
  const i32 Yn = add(Ey, G);
  const i32 Zn = add(Ez, add(mul(Fw, ch_), mul(W0, sh_)) >> 12);
  o.moving = in.moving;
  if (S) {
    vr[0] = Xn, vr[1] = Yn, vr[2] = Zn, vr[3] = P, vr[4] = H;
  } else {
    const i32 dx = sub(Xn, vr[0]), dz = sub(Zn, vr[2]);
    // Must run before vr is overwritten. A horizontal move of 31 gives 961 and counts as still, 32
    // gives 1024 and counts as moving.
    if (in.slot == 0) o.moving = add(mul(dx, dx), mul(dz, dz)) >= 1001;
    vr[0] = Xn, vr[1] = Yn, vr[2] = Zn;
    // Adds the short turn without wrapping the sum: from 0x3F000 to 0x1000 stores 0x41000, the
    // same angle. vr[6] is never written and carries over.
    vr[3] = add(vr[3], angle18(sub(P, vr[3])));
    vr[4] = add(vr[4], angle18(sub(H, vr[4])));
  }
  vr[5] = in.third;
  o.view = vr;
  o.step = step;
  o.zoom = z;
  o.fit = fit;
  o.smoothed = smoothed;
  o.w = {W0, W1, W2};
  for (int i = 0; i < 2; ++i) o.point[i] = {w[i], h[i], v[i]};
  return o;
}

}  // namespace framing_model
