#pragma once
// What the tests of the two-sided list screen 0x3B6C68 share: the item
// record with its list rows, the screen's state between calls, the input
// slots and the fixtures of the game's data it reads (the block at 0x51E620,
// the quad templates 23 and 24, the icon table and the placement entries).
#include <cstring>
#include <vector>

#include "tests/generated/003b4000/unit_3b4000.h"

namespace list_screen {

using namespace unit_test;
using namespace u3b4000;

constexpr u32 kRec = 0x620000, kSlideX = 0x8D7EA8, kSlideY = 0x8D7EE8, kActive = 0x8D7E6C;
constexpr u32 kIn = 0x415728, kIn2 = 0x415718, kBlock = 0x51E620, kTemplates = 0x43FD10, kIcons = 0x415840;
constexpr u32 kPlaces = 0x43B798;
constexpr u32 kDone = gp_at(-0x6324), kTimer = gp_at(-0x631E), kScroll = gp_at(-0x631C), kDist = gp_at(-0x631A);
constexpr u32 kBoth = gp_at(-0x6314), kLeft = gp_at(-0x6316), kRight = gp_at(-0x6318), kFade = gp_at(-0x6E44);
constexpr u32 kBits = gp_at(-0x74D8), kFrame = kSp - 0x150;

struct RowData {
  i16 v[4], s[2], l[2];
};

// The screen's state between calls.
struct State {
  u32 done = 0;
  u16 timer = 0, scroll = 0, dist = 0;
  i32 hx[16], vy[16];
  State() {
    for (u32 i = 0; i < 16; ++i) {
      hx[i] = i < 15 ? -120 : 0x5EEDu;
      vy[i] = i < 15 ? 224 : 0x5EEDu;
    }
  }
};

inline void write_state(const State& s) {
  wr32(kDone, s.done);
  wr16(kTimer, s.timer);
  wr16(kScroll, s.scroll);
  wr16(kDist, s.dist);
  for (u32 i = 0; i < 16; ++i) {
    wr32(kSlideX + 4 * i, static_cast<u32>(s.hx[i]));
    wr32(kSlideY + 4 * i, static_cast<u32>(s.vy[i]));
  }
}

inline void write_record(const std::vector<RowData>& rows) {
  std::memset(ram(kRec), 0x3C, 0x180);
  ram(kRec + 0x40)[0] = static_cast<u8>(rows.size());
  ram(kRec + 0x1A)[0] = 7;
  ram(kRec + 0x1C)[0] = 4;
  for (u32 r = 0; r < 2; ++r) ram(kRec + 0x5D + 30 * r)[0] = 0;  // no icon rows
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const u32 at = kRec + 0x7E + 16 * static_cast<u32>(i);
    for (u32 k = 0; k < 4; ++k) wr16(at + 2 * k, static_cast<u16>(rows[i].v[k]));
    for (u32 k = 0; k < 2; ++k) {
      wr16(at + 8 + 2 * k, static_cast<u16>(rows[i].s[k]));
      wr16(at + 12 + 2 * k, static_cast<u16>(rows[i].l[k]));
    }
  }
}

// The slots: 0 and 2 active, 1 and 3 not; a slot's words carry its number
// in bits 16 and up so that an OR of the wrong slot shows.
struct Slots {
  u32 in[4] = {0, 0, 0, 0}, in2[4] = {0, 0, 0, 0};
  u16 active[4] = {1, 0, 0xFFFF, 0};
};
inline void write_slots(const Slots& s) {
  for (u32 k = 0; k < 4; ++k) {
    wr16(kActive + 8 * k, s.active[k]);
    wr16(kActive + 8 * k + 2, 0x7777);
    wr32(kIn + 4 * k, s.in[k]);
    wr32(kIn2 + 4 * k, s.in2[k]);
  }
}

// Each icon its own sprite number, each template its own colour bytes.
inline u8 sprite_of(u32 n) { return static_cast<u8>(0x21 + n); }
inline u8 template_fill(u32 t) { return t == 23 ? 0x55 : 0x56; }
inline void common_fixtures() {
  for (u32 i = 0; i < 32; ++i) ram(kBlock + i)[0] = static_cast<u8>(0xE0 + i);
  for (u32 t = 23; t <= 24; ++t) {
    std::memset(ram(kTemplates + 72 * t), template_fill(t), 72);
    for (u32 v = 0; v < 4; ++v) {
      wr16(kTemplates + 72 * t + 8 + 16 * v, 0);
      wr16(kTemplates + 72 * t + 10 + 16 * v, 0);
    }
  }
  for (u32 n = 0; n < 0x80; ++n) {
    wr32(kIcons + 4 * n, 0x630000 + 8 * n);
    ram(0x630004 + 8 * n)[0] = sprite_of(n);
  }
  for (u32 w = 0; w < 24; ++w) wr32(kPlaces + 4 * w, static_cast<u32>((w & 1 ? -3 : 5) * static_cast<i32>(w + 1)));
}

inline const harness::Spans kWrites = {{kDone, 4}, {kRight, 6}, {kTimer, 6}, {kFade, 2}, {gp_at(-0x6328), 4}, {gp_at(-0x747C), 2},
                                {kSlideX, 0x80}, {gp_at(-0x69C0), 4}, {gp_at(-0x69B8), 8}, {gp_at(-0x6320), 2}};

inline harness::Setup screen_setup(const State& s, const std::vector<RowData>& rows, const Slots& slots) {
  return {.init = from_marked(kSp, kGp,
                              [s, rows, slots](EeContext& c) {
                                common_fixtures();
                                write_record(rows);
                                write_slots(slots);
                                write_state(s);
                                wr16(kBoth, 0x1111);
                                wr16(kLeft, 0x2222);
                                wr16(kRight, 0x3333);
                                wr16(kFade, 0x4444);
                                c.gpr[a0].lo = kRec;
                              }),
          .writes = kWrites};
}

inline u32 frame_word(u32 off) { return rd32(kFrame + off); }

}  // namespace list_screen
