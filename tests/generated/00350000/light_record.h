#pragma once
// What the tests of the light record update share: the records with every
// word distinct, the game data of light 2's fade as fixtures, and a run from
// the game's registers with VF0's w wired to 1.0 as on the console.
#include <functional>
#include <utility>

#include "generated/units/common/light_records.h"
#include "tests/generated/common/unit_00354000.h"
#include "tests/generated/common/unit_test.h"

namespace u12_light_record {

using namespace light_records;
using namespace guest_ram;
using u12_unit::fb;

inline constexpr u32 kGp = u12_unit::kGp;
inline constexpr u32 kSp = 0x1F0000, kIn = 0x100000;
inline constexpr u32 kFade = 0x353448, kFadeEnd = 0x353658;

inline harness::Setup run_with(std::function<void(EeContext&)> more, harness::Spans writes) {
  return {.init = unit_test::from_marked(kSp, u12_unit::kGp,
                                         [more](EeContext& c) {
                                           c.vu0.vf[0][3] = 0x3F800000u;
                                           more(c);
                                         }),
          .writes = std::move(writes)};
}

inline constexpr u32 record_at(u32 i) { return kRecord0 + record::kBytes * i; }
inline constexpr u32 kSign = 0x80000000u;

// Both records with every word distinct (current half 0x1000 + word,
// base half 0x2000 + word, per record 0x10000 apart), the mirror colour.
inline void place_records() {
  for (u32 i = 0; i < 2; ++i)
    for (u32 w = 0; w < record::kBytes / 4; ++w) wr32(record_at(i) + 4 * w, 0x10000 * (i + 1) + 0x1000 + w);
  wr32(kMirrorRestoreColour, fb(0.25f));
  wr32(kMirrorRestoreColour + 4, fb(0.5f));
  wr32(kMirrorRestoreColour + 8, fb(0.75f));
  wr32(kMirrorRestoreColour + 12, 0xDEADBEEF);
}

// Game data of the fade: its angle and cosine terms next to gp, the distance
// edges, the integer point, the grey levels.
inline constexpr i32 kFadeAngle = -0x7A00, kFadeThreshold = -0x79FC, kFadeRange = -0x79F8;
inline constexpr u32 kFadeHi = 0x4550B0, kFadeLo = 0x4550B4, kPoint = 0x41581C;
inline constexpr u32 kMatrix = kIn + 0x400;
inline constexpr i32 kX = 700, kY = -200, kZ = 50;  // P = (700, 200, -50)

struct Fade {
  const char* what;
  u32 index = 0, grey = 1;
  float angle = 0.0f;
  u32 enable = 1;
  float dx = 300.0f;  // P - T: (dx, 400, 0)
};

inline void place_fade(const Fade& f) {
  place_records();
  for (u32 i = 0; i < 2; ++i) {
    const u32 r = record_at(i);
    u12_unit::put_vec(r + 0x10, {0.2f, 0.3f, 0.5f, 0.0f});  // direction 0
    u12_unit::put_vec(r + 0xB0, {4.0f, -8.0f, 2.0f, 9.0f});  // base direction 2
    u12_unit::put_vec(r + 0xE0, {8.0f, 16.0f, 32.0f, 9.0f});  // base colour 2
  }
  wr32(kGp + kFadeAngle, fb(f.angle));
  wr32(kGp + kFadeThreshold, fb(0.25f));
  wr32(kGp + kFadeRange, fb(0.5f));
  wr32(kFadeHi, fb(1000.0f));
  wr32(kFadeLo, fb(0.0f));
  wr32(kFadeEnable, f.enable);
  for (u32 i = 0; i < 4; ++i) wr32(kGreyLevels + 4 * i, fb(0.5f + 0.25f * static_cast<float>(i)));
  wr32(kPoint, static_cast<u32>(kX));
  wr32(kPoint + 4, static_cast<u32>(kY));
  wr32(kPoint + 8, static_cast<u32>(kZ));
  const float p[3] = {kX, -kY, -kZ};
  u12_unit::put_vec(kMatrix, {1.0f, 0.0f, 0.0f, 0.0f});
  u12_unit::put_vec(kMatrix + 0x10, {0.0f, 1.0f, 0.0f, 0.0f});
  u12_unit::put_vec(kMatrix + 0x20, {0.0f, 0.0f, -1.0f, 0.0f});
  u12_unit::put_vec(kMatrix + 0x30, {p[0] - f.dx, p[1] - 400.0f, p[2], 1.0f});
}

}  // namespace u12_light_record
