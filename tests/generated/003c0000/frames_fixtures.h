#pragma once
// What the frame and card tests share: every call into unit 0x3CC000 as its
// stand-in records it (draw_services.h: the ra, a0-t3, the six stack words a
// sprite call takes, the colour doubleword and the clock), the cycles charged
// before each since the run began, the registers a callee may leave changed,
// the nine pieces the frame routines are described to draw and their
// charges, the ranking block the cards read, and the tests' common set-up.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/clock.h"
#include "tests/generated/common/answers_in_turn.h"
#include "tests/generated/common/draw_services.h"
#include "tests/generated/common/guest_ram.h"
#include "tests/generated/common/unit_test.h"

namespace frames_fixtures {

using unit_test::sx;
using Seen = draw_services::Call;

inline constexpr u32 kSp = 0x1F0000, kGp = 0x600000;

inline constexpr u32 kSprite = 0x3CE418, kFrame = 0x3C3370, kFrameEnd = 0x3C3648, kMirror = 0x3C3648,
                     kMirrorEnd = 0x3C3948;

inline u64 g_start = 0;

// A run's start, from its set-up: the calls forgotten and the clock read (the
// harness starts counting right after the set-up).
inline void restart() {
  draw_services::calls().clear();
  g_start = ps2::cycle_now();
}

// The calls of the run, in order, and the cycles charged before each.
inline const std::vector<Seen>& seen() { return draw_services::calls(); }
inline u64 cycles_before(const Seen& s) { return s.clock - g_start; }

// The calls of one target, in order.
inline std::vector<Seen> seen_of(u32 target) {
  std::vector<Seen> r;
  for (const Seen& s : seen())
    if (s.target == target) r.push_back(s);
  return r;
}

// After each call (draw_services::after): a0-t3, v0 and v1 as a callee may
// leave them, so that a value the caller does not set again shows.
inline void spoil(EeContext& c, u32 target) {
  for (u32 r = 2; r < 12; ++r) c.gpr[r].lo = 0x5B0000000000ull | (u64{target} << 8) | r;
}

// A sprite call as 0x3CE418 is to see it.
struct Sprite {
  u32 ra;
  u64 r[8];
  u32 stack[6];
  bool operator==(const Sprite&) const = default;
};

inline Sprite sprite_of(const Seen& s) {
  Sprite p{s.ra, {}, {}};
  for (u32 i = 0; i < 8; ++i) p.r[i] = s.r[i];
  for (u32 i = 0; i < 6; ++i) p.stack[i] = s.stack[i];
  return p;
}

// One piece: screen x, y, width, height, u, v, texture width and height and
// the four words of the sprite record.
struct Piece {
  u32 x, y, w, h, u, v, tw, th;
  std::array<u32, 4> k;
};

// The frame's nine pieces as 0x3C3370 draws them, in its order (32-bit sums).
inline std::vector<Piece> plain_pieces(u32 X, u32 Y, u32 W, u32 H, u32 cw, u32 ch) {
  const u32 A = 0x80;
  const u32 midw = W - 2 * cw, midh = H - 2 * ch, right = X + W - cw, bottom = Y + H - ch;
  return {
      {X + cw, Y + ch, midw, midh, cw, ch, midw, midh, {A, A, A, A}},                  // centre
      {X + cw, Y, midw, ch, cw, 0, midw, ch, {0, 0, A, A}},                            // top
      {right, Y, cw, ch, W - cw, 0, cw, ch, {0, 0, A, 0}},                             // top right
      {right, Y + ch, cw, midh, W - cw, ch, cw, midh, {A, 0, A, 0}},                   // right
      {right, bottom, cw, ch, W - cw, H - ch, cw, ch, {A, 0, 0, 0}},                   // bottom right
      {X + cw, bottom, midw, ch, cw, H - ch, midw, ch, {A, A, 0, 0}},                  // bottom
      {X, bottom, cw, ch, 0, H - ch, cw, ch, {0, A, 0, 0}},                            // bottom left
      {X, Y + ch, cw, midh, 0, ch, cw, midh, {0, A, 0, A}},                            // left
      {X, Y, cw, ch, 0, 0, cw, ch, {0, 0, 0, A}},                                      // top left
  };
}

// The mirror: each piece at 2X + W - x with width -w, the calls in the
// screen order of 0x3C3370, so that call k covers what its call k covers.
inline std::vector<Piece> mirrored_pieces(u32 X, u32 Y, u32 W, u32 H, u32 cw, u32 ch) {
  const std::vector<Piece> p = plain_pieces(X, Y, W, H, cw, ch);
  // the texture pieces: centre, top, top left, left, bottom left, bottom,
  // bottom right, right, top right
  const int order[9] = {0, 1, 8, 7, 6, 5, 4, 3, 2};
  std::vector<Piece> m;
  for (const int i : order) {
    Piece q = p[i];
    q.x = 2 * X + W - p[i].x;
    q.w = 0u - p[i].w;
    m.push_back(q);
  }
  return m;
}

inline constexpr std::array<u32, 9> kPlainReturns = {0x3C3418, 0x3C3454, 0x3C349C, 0x3C34DC, 0x3C3524,
                                                     0x3C3560, 0x3C359C, 0x3C35DC, 0x3C3618};
inline constexpr std::array<u32, 9> kMirrorReturns = {0x3C3720, 0x3C3760, 0x3C379C, 0x3C37D8, 0x3C3820,
                                                      0x3C3860, 0x3C389C, 0x3C38D8, 0x3C3914};
// The charge before each of the nine calls, then the epilogue's.
inline constexpr std::array<u64, 10> kPlainCharges = {42, 15, 18, 16, 18, 15, 15, 16, 15, 12};
inline constexpr std::array<u64, 10> kMirrorCharges = {54, 16, 15, 15, 18, 16, 15, 15, 15, 12};

inline u64 total(const std::array<u64, 10>& charges) {
  u64 n = 0;
  for (const u64 v : charges) n += v;
  return n;
}

// The nine sprite calls of one frame call with texture `tex`, palette `pal`
// (as the registers hold them) and the frame's sizes.
inline std::vector<Sprite> frame_sprites(bool mirrored, u64 tex, u64 pal, u32 X, u32 Y, u32 W, u32 H, u32 cw,
                                         u32 ch) {
  const std::vector<Piece> p = mirrored ? mirrored_pieces(X, Y, W, H, cw, ch) : plain_pieces(X, Y, W, H, cw, ch);
  const std::array<u32, 9>& ret = mirrored ? kMirrorReturns : kPlainReturns;
  std::vector<Sprite> s;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const Piece& q = p[i];
    s.push_back({ret[i],
                 {tex, pal, sx(q.x), sx(q.y), sx(q.w), sx(q.h), sx(q.u), sx(q.v)},
                 {q.tw, q.th, q.k[0], q.k[1], q.k[2], q.k[3]}});
  }
  return s;
}

// ---- the ranking block the cards read ----------------------------------------------------------------------
inline constexpr u32 kBlock = 0x1FAC908, kKeys = 0x1C, kTextures = 0x2C, kPalettes = 0x3C;
inline constexpr u32 kModeByte = 0x43B7F8;

// Entry n's texture and palette entries: distinct, so that a wrong offset
// shows, and with the sign bit set, so that a load that does not extend it
// shows.
inline u32 texture_of(u32 n) { return 0x800001A0u + 0x11 * n; }
inline u32 palette_of(u32 n) { return 0x800002C0u + 0x13 * n; }

// The block's words +0x00..+0x80 marked, then the four keys, textures and
// palettes.
inline void write_block(const std::array<u32, 4>& keys) {
  for (u32 off = 0; off < 0x80; off += 4) guest_ram::wr32(kBlock + off, 0x5B000000u | off);
  for (u32 n = 0; n < 4; ++n) {
    guest_ram::wr32(kBlock + kKeys + 4 * n, keys[n]);
    guest_ram::wr32(kBlock + kTextures + 4 * n, texture_of(n));
    guest_ram::wr32(kBlock + kPalettes + 4 * n, palette_of(n));
  }
}

// The mode byte with neighbours that would read as mode 2 (or as a word
// other than the byte) at a wrong offset or width.
inline void write_mode(u8 mode) {
  guest_ram::wr32(kModeByte - 4, 0x02020202);
  guest_ram::wr32(kModeByte, 0x02020200u | mode);
}

// A test over every unit with the draw services' stand-in: the shared
// set-up, each call followed by spoil() and the small data below gp zero.
class Test : public answers_in_turn::Test {
 protected:
  void SetUp() override {
    answers_in_turn::Test::SetUp();
    draw_services::after = spoil;
    std::memset(guest_ram::ram(kGp - 0x8000), 0, 0x8000);
  }
  void TearDown() override {
    draw_services::after = nullptr;
    answers_in_turn::Test::TearDown();
  }
};

}  // namespace frames_fixtures
