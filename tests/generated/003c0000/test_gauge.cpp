// The gauge of one panel record, 0x3C23F0 of unit 0x3C0000 (with the harness
// probes). Units 0x3CC000 (the draw-state and sprite routines) and 0x3A8000
// (0x3A9698, whose answers come in turn) are this test's stand-ins: they
// record as the recording stub does and note the ra and the colour
// doubleword at each call; unit 0x39C000 (0x39C778) answers in turn. The
// panel routine 0x3C1DA0 of this unit runs real. The panel, counter and side
// records, the panel's background bytes, the word arrays and the pause words
// are fixtures (gauge_fixtures.h); every expectation is computed from the description of
// the gauge below, under the contract's integer division.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "generated/units/0039c000/e_0039c000.h"
#include "generated/units/003a8000/e_003a8000.h"
#include "generated/units/003cc000/e_003cc000.h"
#include "tests/generated/003c0000/gauge_fixtures.h"
#include "tests/generated/common/answers_in_turn.h"
#include "tests/generated/common/stub_calls.h"
#include "tests/generated/common/unit_test.h"

namespace gauge_stand_in {

inline constexpr u32 kGp = 0x600000;

struct Seen {
  u32 target;
  u32 ra;
  u64 colour;  // gp-0x69B8
};
inline std::vector<Seen> seen;

inline void note(EeContext& c, u32 target) {
  seen.push_back({target, static_cast<u32>(c.gpr[31].lo), guest_ram::rd64(kGp - 0x69B8)});
}

inline void restart() {
  answers_in_turn::restart();
  answers_in_turn::observe = note;
  seen.clear();
}

}  // namespace gauge_stand_in

ANSWERS_IN_TURN_UNIT(003a8000)
ANSWERS_IN_TURN_UNIT(003cc000)
ANSWERS_IN_TURN_UNIT(0039c000)

namespace {

using namespace unit_test;
using namespace gauge_fixtures;
using gauge_stand_in::kGp;
using gauge_stand_in::seen;
using L = kit::UnitInfo<0x3C0000>;

constexpr u32 kSp = 0x1F0000;
constexpr u32 kGauge = 0x3C23F0;
constexpr u32 kPause = 0x3A9698, kFilter = 0x3CD918, kBlend = 0x3CD868, kSprite = 0x3CE318, kPanel = 0x3C1DA0;
// The panel's callees and fixtures: its item (per side) and second word, the
// background bytes by item and 0x3CF230's answer.
constexpr u32 kPanelNumber = 0x3CF230, kPanelPause = 0x39C778, kBackground = 0x3CE398, kIcon = 0x3CF1C0;
constexpr u32 kPanelItem = 0x13, kPanelSecond = 0x2B, kBackgrounds = 0x51F678;
constexpr u64 kPanelNumberAnswer = 0x5D;
constexpr u32 kPauseA = kGp - 0x7210, kPauseB = kGp - 0x720C, kSaved = kGp - 0x6298, kColour = kGp - 0x69B8;

const harness::Spans kWrites = {{kPanels, kPanelBytes}, {kArrays, kArrayBytes}, {kCounters, kCounterBytes},
                                {kSaved, 8},           {kColour, 8}};

// One call: the side, panel, offset and flag; the mode byte; panel (i, j), the
// other panel's +0x08; the side's hit byte; the four array elements and the
// trailing value; the pause words and 0x3A9698's answers in turn.
struct Case {
  u32 i, j;
  i32 d;
  u64 flag;
  u8 mode;
  Panel p;
  i32 other;
  u8 hit;
  i32 flash, held, shown, timer, trail;
  u32 pause_a, pause_b;
  std::vector<u64> answers;
  // With the flag: the panel's background byte and 0x39C778's answer.
  u8 background = 0;
  u64 panel_pause = 0;
};

// The contract's DIV: toward zero; by 0, 1 for a negative dividend else -1.
i32 quo(i32 a, i32 b) {
  if (b == 0) return a < 0 ? 1 : -1;
  if (a == INT_MIN && b == -1) return INT_MIN;
  return a / b;
}
i32 rem(i32 a, i32 b) {
  if (b == 0) return a;
  if (a == INT_MIN && b == -1) return 0;
  return a % b;
}
i32 wrap(i64 v) { return static_cast<i32>(static_cast<u32>(static_cast<u64>(v))); }
i32 scaled(i32 x, i32 full) { return quo(wrap(i64{240} * quo(x, 100)), quo(full, 100)); }

struct Call {
  u32 target, ra;
  u64 a[4], t[3];
  u64 colour;
};

// What the description gives for one call: the calls, the records after it,
// LO1/HI1 and the charge.
struct Want {
  std::vector<Call> calls;
  Panel p;
  i32 flash, held, shown, timer, trail;
  i32 row = 0;  // R+0x24
  bool row_written = false;
  bool saved = false;
  i32 saved_first = 0, saved_second = 0;
  i32 l2 = 0, l2_rem = 0;
  i32 l3 = 0, l3_rem = 0;  // the last division of the first pipeline
  bool drawn = false;
  u64 cycles = 0;
};

Want expected(const Case& k) {
  Want w{{}, k.p, k.flash, k.held, k.shown, k.timer, k.trail};
  Panel& P = w.p;
  std::size_t answer = 0;
  auto next_answer = [&] {
    const u64 a = k.answers.empty() ? 0 : k.answers[std::min(answer, k.answers.size() - 1)];
    ++answer;
    return a;
  };
  const bool side1 = k.i != 0;
  const bool mode7 = k.mode == 7;
  u64& cy = w.cycles;
  cy = 25;
  if (mode7) {
    cy += 21;
    w.saved = true;
    w.saved_first = P.first;
    w.saved_second = P.second;
    P.first = P.shown1;
    P.second = P.shown2;
  }
  cy += 12;
  if (P.present == 0) return cy += 1 + 11, w;
  cy += 6;
  i32 d = k.d;
  w.row_written = true;
  if (k.other == 0) {
    d = 8, w.row = 8, cy += 4;
  } else {
    w.row = 0, cy += 1;
  }
  // Hit timer (the reset placed in 11 words against its 18).
  cy += 9;
  if (k.hit == 1 || w.timer != 0) {
    cy += k.hit == 1 ? 6 : 9 + 2;
    cy += 5;
    if (w.timer == 0) w.timer = 60, cy += 4;
    cy += 7;
    if (rem(w.timer, 3) >= 2) {
      w.shown = w.held, cy += 9;
    } else {
      w.shown = 0, cy += 3;
    }
    w.timer -= 1, cy += 8;
  } else {
    cy += 9 + 11;
    w.shown = 0, w.timer = 0, w.held = P.second;
  }
  // Flash.
  cy += 14;
  bool look = false;
  u32 level = 0x50;
  if (P.flash <= 119) {
    w.flash = 0, cy += 7;
  } else {
    cy += 8;
    if (w.flash == 0) w.flash = 8, cy += 4;
    cy += 2;
    if (w.flash >= 4) look = true, cy += 4;
    cy += 3;
    if (k.pause_a == 0) {
      cy += 3;
      if (k.pause_b == 0) {
        cy += 2;
        w.calls.push_back({kPause, 0x3C26E4, {}, {}, 0});
        cy += 2;
        if (next_answer() == 0) w.flash -= 1, cy += 4;
      }
    }
  }
  // Palettes.
  cy += 2;
  u32 pal[6];  // first, trailing, background, cap A, cap B, second
  if (look) {
    const u32 on[6] = {0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42};
    std::memcpy(pal, on, sizeof pal);
    level = 0x70, cy += 14;
  } else {
    const u32 off[6] = {0x2E, 0x30, 0x32, 0x34, 0x36, 0x38};
    std::memcpy(pal, off, sizeof pal);
    cy += 13;
  }
  // First value.
  const i32 y = 30 - d;
  cy += 17;
  i32 v;
  if (P.rise1 != 0 && P.rise1 < P.first) {
    cy += 2 + 4 + 6;
    P.rise1 += quo(P.full, 800);
    v = P.rise1;
  } else {
    cy += (P.rise1 != 0 ? 2 : 0) + 11;
    P.rise1 = 0;
    v = P.first;
  }
  const i32 l1 = scaled(v, P.full);
  cy += 10 + 12;
  // Base and caps.
  i32 base, cap_a, cap_b;
  if (side1) {
    base = d + 370, cap_a = d + 361, cap_b = d + 610, cy += 9;
  } else {
    base = 269 - d, cap_a = 20 - d, cap_b = base, cy += 11;
  }
  if (k.flag == 1) {
    // The panel's call (side 1: 5 and 3 on return; side 0 placed 3 and 2):
    // 0x3C1DA0 draws panel (i, j) at (x, y + 28), its jump to 0x3CD918
    // returning here; then the colour level is 0x80.
    const u64 px = sx(static_cast<u32>(side1 ? d + 490 : 20 - d)), py = sx(static_cast<u32>(y + 28));
    const u32 back = side1 ? 0x3C28C4u : 0x3C2908u;
    const bool background = k.panel_pause == 0;
    w.calls.push_back({kPanelNumber, 0x3C1DF0, {kPanelItem + k.i, kPanelSecond}, {}, 0});
    w.calls.push_back({kFilter, 0x3C1E00, {0, 1}, {}, 0});
    w.calls.push_back({kBlend, 0x3C1E0C, {0, 4}, {}, 0});
    w.calls.push_back({kPanelPause, 0x3C1E14, {}, {}, 0});
    if (background)
      w.calls.push_back({kBackground, k.background ? 0x3C1E78u : 0x3C1E54u,
                         {0, k.background ? 0x3Bu : 0x39u, k.background ? 0x3Cu : 0x3Au, px}, {py, 0x7C, 0x22}, 0});
    w.calls.push_back({kBlend, 0x3C1E84, {0, 1}, {}, 0});
    w.calls.push_back({kIcon, 0x3C1E98, {0, kPanelNumberAnswer, px, py}, {}, 0});
    w.calls.push_back({kFilter, back, {0, 1}, {}, 0});
    cy += side1 ? 5 + 3 : 3 + 2;
    cy += 20 + 4 + 3 + 2 + 2 + (background ? 7 + 7 + (k.background ? 1 : 2) : 0) + 2 + 5 + 9;
    level = 0x80;
  }
  // Second value.
  cy += 15;
  i32 wv;
  if (P.rise2 != 0 && P.rise2 < P.second) {
    cy += 2 + 4 + 6;
    P.rise2 += quo(P.full, 800);
    wv = P.rise2;
  } else {
    cy += (P.rise2 != 0 ? 2 : 0) + 10;
    P.rise2 = 0;
    wv = P.second;
  }
  // The shown element's test placed in 2 words, its replacement in 1 (against 10 or 11).
  cy += 2;
  if (w.shown != 0) wv = w.shown, cy += 1;
  const i32 q = quo(P.full, 100), prod = wrap(i64{240} * quo(wv, 100));
  w.l2 = quo(prod, q);
  w.l2_rem = rem(prod, q);
  cy += 14 + (side1 ? 12 + 1 : 13 + 4);
  // Trailing value (the fall test placed in 6 words against its 17).
  i32 u = w.trail;
  cy += 3;
  if (k.pause_a != 0) {
    cy += 2;
  } else {
    cy += 3;
    if (k.pause_b != 0) {
      cy += 2;
    } else {
      cy += 2;
      w.calls.push_back({kPause, 0x3C2A80, {}, {}, 0});
      cy += 2;
      if (next_answer() != 0) {
        cy += 1;
      } else {
        cy += 6;
        if (u > P.first) u -= quo(P.full, 400), cy += 9;
      }
    }
  }
  cy += 16;
  if (u < P.first) u = P.first;
  cy += 2;
  if (P.first == 0) u = 0, P.second = 0, cy += 5;
  w.trail = u;
  const i32 l3 = scaled(wrap(i64{u} - P.first), P.full);
  w.l3 = l3;
  w.l3_rem = rem(wrap(i64{240} * quo(wrap(i64{u} - P.first), 100)), quo(P.full, 100));
  cy += 4 + (side1 ? 14 : 16);
  // Segments: x and width.
  const i32 l2 = w.l2;
  i32 fx, sx_, tx, bx, bw;
  if (side1) {
    fx = base, sx_ = base + l1, tx = base + l1, bx = base + l2, bw = d + 610 - (base + l2);
  } else {
    fx = base - l1, sx_ = base - l2, tx = base - l1 - l3, bx = 29 - d, bw = base - l2 - (29 - d);
  }
  const u64 colour = 0x80000000u | level << 16 | level << 8 | level;
  auto s = [](i32 x) { return sx(static_cast<u32>(x)); };
  w.calls.push_back({kFilter, 0x3C2BC0, {0, 0}, {}, 0});
  w.calls.push_back({kBlend, 0x3C2BCC, {0, 1}, {}, 0});
  w.calls.push_back({kSprite, 0x3C2C10, {0, 0x33, pal[3], s(cap_a)}, {s(y), 9, 0x1C}, colour});
  w.calls.push_back({kSprite, 0x3C2C30, {0, 0x35, pal[4], s(cap_b)}, {s(y), 9, 0x1C}, colour});
  w.calls.push_back({kSprite, 0x3C2C54, {0, 0x31, pal[2], s(bx)}, {s(y), s(bw), 0x1C}, colour});
  w.calls.push_back({kSprite, 0x3C2C74, {0, 0x37, pal[5], s(sx_)}, {s(y), s(l2 - l1), 0x1C}, colour});
  w.calls.push_back({kSprite, 0x3C2C94, {0, 0x2D, pal[0], s(fx)}, {s(y), s(l1), 0x1C}, colour});
  w.calls.push_back({kSprite, 0x3C2CB4, {0, 0x2F, pal[1], s(tx)}, {s(y), s(l3), 0x1C}, colour});
  w.calls.push_back({kFilter, 0x3C2CD0, {0, 1}, {}, 0x80808080u});
  w.drawn = true;
  cy += 3 + 3 + 17 + 8 + 9 + 8 + 8 + 8 + 7;
  cy += 5;
  if (mode7) P.first = w.saved_first, P.second = w.saved_second, cy += 13 + 1;
  cy += 11;
  return w;
}

// The fixture of a case, written before each run.
void write_case(const Case& k) {
  fill_junk();
  std::memset(ram(kGp - 0x8000), 0, 0x8000);
  put(panel(k.i, k.j), k.p);
  wr32(panel(k.i, 1 - k.j) + 8, static_cast<u32>(k.other));
  *ram(kSides + kSideBytes * k.i + 0x12A) = k.hit;
  wr32(element(kFlash, k.i, k.j), static_cast<u32>(k.flash));
  wr32(element(kHeld, k.i, k.j), static_cast<u32>(k.held));
  wr32(element(kShown, k.i, k.j), static_cast<u32>(k.shown));
  wr32(element(kTimer, k.i, k.j), static_cast<u32>(k.timer));
  wr32(counter_at(k.i) + 4 + 4 * k.j, static_cast<u32>(k.trail));
  *ram(kModeByte) = k.mode;
  for (u32 n = 1; n < 4; ++n) *ram(kModeByte + n) = static_cast<u8>(0xA4 + n);  // its neighbours, so a wider load shows
  wr32(kPauseA, k.pause_a);
  wr32(kPauseB, k.pause_b);
  wr64(kColour, 0x1122334455667788ull);
  answers_in_turn::answers[kPause].clear();
  for (u64 a : k.answers) answers_in_turn::answers[kPause].push_back({a, 0});
  if (k.flag == 1) {
    wr32(panel(k.i, k.j), kPanelItem + k.i);
    wr32(panel(k.i, k.j) + 4, kPanelSecond);
    for (u32 b = 0; b < 0x20; ++b) *ram(kBackgrounds + b) = static_cast<u8>(b == kPanelItem + k.i ? k.background : 0x5A);
    answers_in_turn::answers[kPanelPause] = {{k.panel_pause, 0}};
    answers_in_turn::answers[kPanelNumber] = {{kPanelNumberAnswer, 0}};
  }
}

harness::Setup setup_of(const Case& k) {
  return {.init = from_marked(kSp, kGp,
                              [k](EeContext& c) {
                                write_case(k);
                                gauge_stand_in::restart();
                                c.gpr[a0].lo = k.i;
                                c.gpr[a1].lo = k.j;
                                c.gpr[a2].lo = sx(static_cast<u32>(k.d));
                                c.gpr[a3].lo = k.flag;
                              }),
          .writes = kWrites};
}

struct Result {
  harness::Outcome o;
  std::vector<gauge_stand_in::Seen> seen;
  std::vector<u8> panels, arrays, counters;
  u64 saved, colour;
};

Result snapshot(harness::Outcome o) {
  Result r{std::move(o), seen, std::vector<u8>(kPanelBytes), std::vector<u8>(kArrayBytes),
        std::vector<u8>(kCounterBytes), rd64(kSaved), rd64(kColour)};
  std::memcpy(r.panels.data(), ram(kPanels), kPanelBytes);
  std::memcpy(r.arrays.data(), ram(kArrays), kArrayBytes);
  std::memcpy(r.counters.data(), ram(kCounters), kCounterBytes);
  return r;
}

// The run's records against the description's, byte for byte.
void compare_records(const Case& k, const Want& w, const Result& r) {
  write_case(k);
  put(panel(k.i, k.j), w.p);
  wr32(element(kFlash, k.i, k.j), static_cast<u32>(w.flash));
  wr32(element(kHeld, k.i, k.j), static_cast<u32>(w.held));
  wr32(element(kShown, k.i, k.j), static_cast<u32>(w.shown));
  wr32(element(kTimer, k.i, k.j), static_cast<u32>(w.timer));
  wr32(counter_at(k.i) + 4 + 4 * k.j, static_cast<u32>(w.trail));
  if (w.row_written) wr32(counter_at(k.i) + 0x24, static_cast<u32>(w.row));
  for (u32 b = 0; b < kPanelBytes; ++b) EXPECT_EQ(r.panels[b], *ram(kPanels + b)) << "panel byte +0x" << std::hex << b;
  for (u32 b = 0; b < kArrayBytes; ++b) EXPECT_EQ(r.arrays[b], *ram(kArrays + b)) << "array byte +0x" << std::hex << b;
  for (u32 b = 0; b < kCounterBytes; ++b)
    EXPECT_EQ(r.counters[b], *ram(kCounters + b)) << "counter byte +0x" << std::hex << b;
  const u64 saved = w.saved ? (u64{static_cast<u32>(w.saved_second)} << 32 | static_cast<u32>(w.saved_first)) : 0;
  EXPECT_EQ(r.saved, saved) << "gp-0x6298 and gp-0x6294";
  EXPECT_EQ(r.colour, w.drawn ? 0x80808080u : 0x1122334455667788ull) << "the colour doubleword";
}

void compare_calls(const Want& w, const Result& r) {
  const harness::Outcome& o = r.o;
  ASSERT_EQ(o.calls.size(), w.calls.size());
  ASSERT_EQ(r.seen.size(), w.calls.size() - (!w.calls.empty() && w.calls.back().target == kPanel ? 1 : 0));
  for (u32 n = 0; n < w.calls.size(); ++n) {
    const Call& c = w.calls[n];
    SCOPED_TRACE(testing::Message() << "call " << n << " to 0x" << std::hex << c.target);
    EXPECT_EQ(o.calls[n].target, c.target);
    const u32 args = c.target == kPause || c.target == kPanelPause                      ? 0
                     : c.target == kPanel || c.target == kSprite || c.target == kBackground ? 4
                                                                                            : 2;
    for (u32 a = 0; a < args; ++a) EXPECT_EQ(o.calls[n].a[a], c.a[a]) << "a" << a;
    if (c.target == kSprite || c.target == kBackground) {
      for (u32 t = 0; t < 3; ++t) EXPECT_EQ(o.calls[n].t[t], c.t[t]) << "t" << t;
    }
    if (c.target == kPanel) continue;
    EXPECT_EQ(r.seen[n].target, c.target);
    EXPECT_EQ(r.seen[n].ra, c.ra) << "ra";
    if (c.target == kSprite || n + 1 == w.calls.size()) {
      EXPECT_EQ(r.seen[n].colour, c.colour) << "colour";
    }
  }
}

// The sprite call of one texture entry.
harness::StubCall sprite_of(const harness::Outcome& o, u32 texture) {
  for (const harness::StubCall& c : stub_calls_to(o, kSprite))
    if (c.a[1] == texture) return c;
  ADD_FAILURE() << "no sprite of texture 0x" << std::hex << texture;
  return {};
}

// The case of the next call: the panel, its elements and its trailing value
// as the last run left them.
void carry_state(Case& f) {
  f.p = get(panel(f.i, f.j));
  f.flash = static_cast<i32>(rd32(element(kFlash, f.i, f.j)));
  f.held = static_cast<i32>(rd32(element(kHeld, f.i, f.j)));
  f.shown = static_cast<i32>(rd32(element(kShown, f.i, f.j)));
  f.timer = static_cast<i32>(rd32(element(kTimer, f.i, f.j)));
  f.trail = static_cast<i32>(rd32(counter_at(f.i) + 4 + 4 * f.j));
}

Result run_case(const Case& k) {
  seen.clear();
  return snapshot(harness::checked_run(kGauge, setup_of(k)));
}

void expect_case(const Case& k) {
  const Want w = expected(k);
  const Result r = run_case(k);
  compare_calls(w, r);
  compare_records(k, w, r);
  EXPECT_EQ(r.o.cycles, w.cycles);
  EXPECT_EQ(r.o.ctx.gpr[sp].lo, kSp);
  EXPECT_TRUE(harness::registers_kept(r.o.ctx, {sp, gp, ra, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4}));
  if (w.drawn) {
    EXPECT_EQ(r.o.ctx.lo.hi, sx(static_cast<u32>(w.l2))) << "LO1: the second length";
    EXPECT_EQ(r.o.ctx.hi.hi, sx(static_cast<u32>(w.l2_rem))) << "HI1";
    EXPECT_EQ(r.o.ctx.lo.lo, sx(static_cast<u32>(w.l3))) << "LO: the trailing length";
    EXPECT_EQ(r.o.ctx.hi.lo, sx(static_cast<u32>(w.l3_rem))) << "HI";
  }
}

class Gauge : public answers_in_turn::Test {
 protected:
  void SetUp() override {
    answers_in_turn::Test::SetUp();
    seen.clear();
  }
};

// A plain panel: present, first 6000 of 10000, second 7000, no rises, no flash.
Case plain(u32 i, u32 j) {
  return {i, j, 5, 0, 2, {1, 6000, 7000, 10000, 0, 0, 0x1111, 0x2222, 100}, 1, 0, 0, 4321, 0, 0, 6000, 0, 0, {0}};
}

// ---- charges ----------------------------------------------------------------------------------------

TEST_F(Gauge, ChargesOfThePaths) {
  // Sums of the stated charges (with the placed ones where the entries leave
  // fewer words), per path. The plain side-0 panel: prologue 25, present 12 +
  // 6 + 1, timer reset 9 + 9 + 11, no flash 14 + 7, palettes 2 + 13, first
  // value 17 + 11 + 10 + 12, side 0 11, second value 15 + 10 + 2 + 14 + 13 +
  // 4, trail 3 + 3 + 2 + 2 + 6 + 16 + 2 + 4 + 16, drawing 71, end 5 + 11.
  Case side0 = plain(0, 0), side1 = plain(1, 0), mode7 = plain(0, 1), flash = plain(0, 0), absent = plain(1, 1);
  mode7.mode = 7;
  mode7.p.shown1 = 6000, mode7.p.shown2 = 7000;
  flash.p.flash = 120, flash.flash = 6;
  absent.p.present = 0;
  Case rise = plain(1, 1);
  rise.p.rise1 = 10, rise.p.rise2 = 10, rise.trail = 9000;  // both rises, the trail's fall
  Case hit = plain(0, 1);
  hit.hit = 1, hit.timer = 2, hit.held = 5;  // 2 mod 3 = 2: the held value
  Case running = plain(0, 0);
  running.timer = 4, running.held = 5;  // no hit byte, T = 4: 4 mod 3 = 1, nothing shown
  Case pause_a = plain(0, 0), pause_b = plain(0, 0), answer = plain(0, 0);
  pause_a.pause_a = 1, pause_a.trail = 9000;
  pause_b.pause_b = 1, pause_b.trail = 9000;
  answer.answers = {1}, answer.trail = 9000;
  const struct {
    const char* what;
    Case k;
    u64 cycles;
  } cases[] = {
      {"side 0", side0, 369},
      {"side 1: 9, 12 + 1 and 14 for 11, 13 + 4 and 16", side1, 361},
      {"mode 7: 21 and 13 + 1 more", mode7, 369 + 21 + 14},
      {"flash on: 8 + 2 + 4 + 3 + 3 + 2 + 2 + 4 for 7, palettes 14", flash, 369 + 21 + 1},
      {"absent: 25 + 12 + 1 + 11", absent, 49},
      {"rises 2 + 4 + 6 for 11 and 10, the fall 9", rise, 361 + 1 + 2 + 9},
      {"hit: 6 + 5 + 7 + 9 + 8 for 9 + 11, the shown value 1", hit, 369 + 15 + 1},
      {"running: 2 + 5 + 7 + 3 + 8 for 11", running, 369 + 14},
      {"pause word A: 2 for 3 + 2 + 2 + 6", pause_a, 369 - 11},
      {"pause word B: 2 for 2 + 2 + 6", pause_b, 369 - 8},
      {"0x3A9698 answers 1: 1 for 6", answer, 369 - 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(expected(c.k).cycles, c.cycles) << "the expectation's charge model";
    EXPECT_EQ(run_case(c.k).o.cycles, c.cycles);
  }
}

// ---- the six sprites ------------------------------------------------------------------------------------

TEST_F(Gauge, TheSixSpritesOfEachSideAndPanel) {
  for (u32 i = 0; i < 2; ++i)
    for (u32 j = 0; j < 2; ++j) {
      SCOPED_TRACE(testing::Message() << "side " << i << " panel " << j);
      expect_case(plain(i, j));
      Case k = plain(i, j);
      k.d = -17;  // a negative offset
      k.flag = j ? 2 : 0x100000001ull;  // only a flag of 1 calls the panel
      k.p.first = 2550, k.p.second = 9999, k.trail = 8000;
      expect_case(k);
    }
}

TEST_F(Gauge, LengthsScaleTo240AtFullScale) {
  // Full-scale values, first/second values with the sign bit, values beyond full scale.
  const struct {
    i32 full, first, second, trail;
  } cases[] = {{10000, 10000, 10000, 10000}, {10000, 0, 0, 0},        {250, 125, 249, 200},
               {10099, 5050, 199, 9999},     {100, 50, 99, 100},      {20000, 30000, 45000, 40000},
               {10000, -500, -9000, -100},   {0x7FFFFFFF, 0x40000000, 0x7FFFFFFF, 0x7FFFFFFF},
               {10000, 0x7FFFFFFF, 0x7FFFFFF0, 0x7FFFFFFF},
               // a full scale with the sign bit: the quotients by 100 are signed
               {-10000, 5000, -3000, -2000}, {INT_MIN, -0x40000000, 0x3FFFFFFF, 0}};
  for (const auto& c : cases)
    for (u32 i = 0; i < 2; ++i) {
      SCOPED_TRACE(testing::Message() << c.full << " " << c.first << " " << c.second << " side " << i);
      Case k = plain(i, 1);
      k.p.full = c.full, k.p.first = c.first, k.p.second = c.second, k.trail = c.trail;
      expect_case(k);
    }
}

TEST_F(Gauge, AFullScaleBelow100DividesByZero) {
  // q = 0: each length is the contract's quotient by zero, -1 for a non-negative
  // product and 1 for a negative one.
  for (const i32 full : {99, 0, 1, -99, -100}) {
    SCOPED_TRACE(full);
    Case k = plain(1, 0);
    k.p.full = full;
    k.p.first = 5000, k.p.second = -3000, k.trail = 5000;
    expect_case(k);
    EXPECT_EQ(scaled(5000, full), full <= -100 ? quo(wrap(240 * 50), -1) : -1);
    EXPECT_EQ(scaled(-3000, full), full <= -100 ? quo(wrap(240 * -30), -1) : 1);
    k.i = 0;
    expect_case(k);
  }
  // The last division by zero leaves LO1 = 1 and HI1 = the dividend for a negative second value.
  Case k = plain(0, 0);
  k.p.full = 50, k.p.second = -100, k.p.first = 100, k.trail = 100;
  const Want w = expected(k);
  EXPECT_EQ(w.l2, 1);
  EXPECT_EQ(w.l2_rem, -240);
  expect_case(k);
}

TEST_F(Gauge, TheOtherPanelMissingSetsTheOffsetTo8) {
  for (const i32 d : {0, 5, 8, -300}) {
    for (const i32 other : {0, 1, -1, 0x100}) {
      SCOPED_TRACE(testing::Message() << d << " " << other);
      Case k = plain(1, 1);
      k.d = d, k.other = other;
      expect_case(k);
      const Want w = expected(k);
      EXPECT_EQ(w.row, other == 0 ? 8 : 0);
      k.i = 0, k.j = 0;
      expect_case(k);
    }
  }
}

TEST_F(Gauge, NothingIsDoneForAnAbsentPanel) {
  for (const u8 mode : {u8{2}, u8{7}}) {
    SCOPED_TRACE(int{mode});
    Case k = plain(0, 1);
    k.p.present = 0;
    k.mode = mode;
    k.hit = 1, k.timer = 5, k.p.flash = 200;
    const Result r = run_case(k);
    const Want w = expected(k);
    EXPECT_TRUE(r.o.calls.empty());
    compare_records(k, w, r);
    EXPECT_EQ(r.o.cycles, mode == 7 ? 25u + 21 + 12 + 1 + 11 : 25u + 12 + 1 + 11);
    if (mode == 7) {
      // The early return leaves +0x0C and +0x10 as +0x20 and +0x24.
      EXPECT_EQ(get(panel(0, 1)).first, k.p.shown1);
      EXPECT_EQ(get(panel(0, 1)).second, k.p.shown2);
    }
  }
}

// ---- rises ------------------------------------------------------------------------------------------

TEST_F(Gauge, RisesStepByAnEighthHundredthOfFullScale) {
  // (rise1, rise2): none, below the target, at it, above it, sign bit.
  const struct {
    i32 rise1, rise2;
  } cases[] = {{0, 0}, {5990, 6990}, {6000, 7000}, {6001, 7100}, {100, 0}, {0, 100}, {-5, -5}, {INT_MIN, 6999}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rise1 << " " << c.rise2);
    Case k = plain(0, 0);
    k.p.rise1 = c.rise1, k.p.rise2 = c.rise2;
    expect_case(k);
    k.i = 1;
    k.p.full = 1599;  // a step of 1
    expect_case(k);
    k.p.full = -16000;  // a signed step of -20
    expect_case(k);
  }
}

TEST_F(Gauge, ARiseThatPassesItsTargetIsAppliedOnceAndEndsNextCall) {
  Case k = plain(1, 0);
  k.p.rise1 = 5999;  // + 10000 / 800 = 12: past 6000
  const Result r1 = run_case(k);
  EXPECT_EQ(get(panel(1, 0)).rise1, 6011);
  Case k2 = k;
  k2.p.rise1 = 6011;
  expect_case(k2);
  run_case(k2);
  EXPECT_EQ(get(panel(1, 0)).rise1, 0);
  (void)r1;
}

// ---- the hit timer ----------------------------------------------------------------------------------

TEST_F(Gauge, TheHitTimerStartsRunsAndRests) {
  const struct {
    u8 hit;
    i32 timer, held, shown;
  } cases[] = {{1, 0, 8000, 77},  {1, 60, 8000, 0}, {1, 5, 8000, 0},   {0, 59, 8000, 0}, {0, 58, 8000, 5},
               {0, 57, 8000, 5},  {0, 1, 8000, 9},  {0, 0, 8000, 9},   {2, 0, 8000, 9},  {0xFF, 0, 1, 2},
               {0, -1, 8000, 3},  {0, -2, 8000, 3}, {0, -4, 8000, 3},  {2, 3, 0, 0},     {0x81, 2, 5, 5}};
  for (const auto& c : cases)
    for (u32 i = 0; i < 2; ++i) {
      SCOPED_TRACE(testing::Message() << int{c.hit} << " " << c.timer << " side " << i);
      Case k = plain(i, 1);
      k.hit = c.hit, k.timer = c.timer, k.held = c.held, k.shown = c.shown;
      expect_case(k);
    }
}

TEST_F(Gauge, AHitFlickersTheSecondValueFor60Calls) {
  // Idle, then a hit drops the second value from 9000 to 3000: for 60 calls
  // the gauge shows 9000 on every third one (T mod 3 = 2), then the live value.
  Case k = plain(0, 1);
  k.p.second = 9000;
  expect_case(k);
  Result r = run_case(k);
  Case f = k;
  auto carry = [&](const Result&) { carry_state(f); };
  carry(r);
  EXPECT_EQ(f.held, 9000);
  f.p.second = 3000;
  f.hit = 1;
  std::vector<i32> widths;
  for (u32 frame = 0; frame < 64; ++frame) {
    SCOPED_TRACE(frame);
    const Want w = expected(f);
    r = run_case(f);
    compare_calls(w, r);
    compare_records(f, w, r);
    EXPECT_EQ(r.o.cycles, w.cycles);
    widths.push_back(static_cast<i32>(sprite_of(r.o, 0x37).t[1]));  // the second part's width
    carry(r);
    f.hit = 0;
  }
  // The timer counted 60 calls; the held value shows at T = 59, 56, ..., 2.
  const i32 l1 = scaled(6000, 10000), live = scaled(3000, 10000) - l1, held = scaled(9000, 10000) - l1;
  for (u32 frame = 0; frame < 64; ++frame) {
    const i32 t = 60 - static_cast<i32>(frame);  // T before this call's step
    const bool shows_held = frame < 60 && t % 3 == 2;
    EXPECT_EQ(widths[frame], shows_held ? held : live) << "frame " << frame;
  }
  EXPECT_EQ(f.timer, 0);
  EXPECT_EQ(f.held, 3000) << "at rest again the held value follows the live one";
}

// ---- the flash ----------------------------------------------------------------------------------

TEST_F(Gauge, TheFlashCounterAndItsLook) {
  const struct {
    i32 level, flash;
    u32 pause_a, pause_b;
    u64 answer;
  } cases[] = {{119, 5, 0, 0, 0},   {120, 0, 0, 0, 0},   {120, 4, 0, 0, 0},  {120, 3, 0, 0, 0},
               {120, 1, 0, 0, 0},   {0x7FFFFFFF, 8, 0, 0, 1}, {200, 6, 1, 0, 0}, {200, 6, 0, 0x80000000, 0},
               {200, -3, 0, 0, 0},  {INT_MIN, 7, 0, 0, 0}, {121, 9, 0, 0, 0}};
  for (const auto& c : cases)
    for (u32 i = 0; i < 2; ++i) {
      SCOPED_TRACE(testing::Message() << c.level << " " << c.flash << " " << c.pause_a << " " << c.pause_b << " "
                                      << c.answer << " side " << i);
      Case k = plain(i, 0);
      k.p.flash = c.level, k.flash = c.flash, k.pause_a = c.pause_a, k.pause_b = c.pause_b;
      k.answers = {c.answer, 0};
      expect_case(k);
    }
}

TEST_F(Gauge, TheFlashRunsInEightStepsAcrossCalls) {
  // Flashing all along: the look is on for F = 8 to 4 and off for 3 to 1; a
  // call whose 0x3A9698 answers 1 holds the counter.
  Case f = plain(1, 1);
  f.p.flash = 150;
  std::vector<u32> looks, counters;
  for (u32 frame = 0; frame < 20; ++frame) {
    SCOPED_TRACE(frame);
    f.answers = {frame == 10 ? 1u : 0u, 0};
    const Want w = expected(f);
    const Result r = run_case(f);
    compare_calls(w, r);
    compare_records(f, w, r);
    EXPECT_EQ(r.o.cycles, w.cycles);
    looks.push_back(static_cast<u32>(sprite_of(r.o, 0x33).a[2]));  // cap A's palette entry
    f.flash = static_cast<i32>(rd32(element(kFlash, f.i, f.j)));
    f.p = get(panel(f.i, f.j));
    f.trail = static_cast<i32>(rd32(counter_at(f.i) + 4 + 4 * f.j));
    f.held = static_cast<i32>(rd32(element(kHeld, f.i, f.j)));
    counters.push_back(static_cast<u32>(f.flash));
  }
  const std::vector<u32> want_counters = {7, 6, 5, 4, 3, 2, 1, 0, 7, 6, 6, 5, 4, 3, 2, 1, 0, 7, 6, 5};
  EXPECT_EQ(counters, want_counters);
  const std::vector<u32> want_looks = {0x40, 0x40, 0x40, 0x40, 0x40, 0x34, 0x34, 0x34, 0x40, 0x40,
                                       0x40, 0x40, 0x40, 0x40, 0x34, 0x34, 0x34, 0x40, 0x40, 0x40};
  EXPECT_EQ(looks, want_looks);
}

TEST_F(Gauge, AHitAndAFlashAcrossFrames) {
  // A hit drops both values while the panel flashes: the trail falls by
  // 10000 / 400 a call toward the new first value, the second value flickers,
  // the flash runs its eight steps; 0x3A9698 answers 1 now and then for
  // either call and a pause word stands for a few calls.
  Case f = plain(1, 0);
  f.p.first = 8000, f.p.second = 9000, f.p.flash = 150, f.trail = 8000;
  expect_case(f);
  f.held = 9000;
  f.p.first = 5000, f.p.second = 2500, f.hit = 1;
  std::vector<i32> trails, flashes, timers;
  for (u32 frame = 0; frame < 170; ++frame) {
    SCOPED_TRACE(frame);
    f.answers = {frame % 7 == 3 ? 1u : 0u, frame % 5 == 2 ? 1u : 0u};
    f.pause_b = frame >= 20 && frame < 23 ? 0x40000000u : 0u;
    const Want w = expected(f);
    const Result r = run_case(f);
    compare_calls(w, r);
    compare_records(f, w, r);
    EXPECT_EQ(r.o.cycles, w.cycles);
    carry_state(f);
    trails.push_back(f.trail);
    flashes.push_back(f.flash);
    timers.push_back(f.timer);
    f.hit = 0;
  }
  // The trail: 8000 less 25 a call where neither a pause nor an answer of 1
  // holds it, down to 5000 and no further.
  i32 t = 8000;
  for (u32 frame = 0; frame < 170; ++frame) {
    const bool held = frame % 5 == 2 || (frame >= 20 && frame < 23);
    if (!held && t > 5000) t -= 25;
    if (t < 5000) t = 5000;
    EXPECT_EQ(trails[frame], t) << "frame " << frame;
  }
  EXPECT_EQ(trails.back(), 5000);
  EXPECT_EQ(timers[0], 59);
  EXPECT_EQ(timers[59], 0);
  EXPECT_EQ(timers[169], 0);
  for (const i32 k : flashes) EXPECT_TRUE(k >= 0 && k <= 8) << k;
}

// ---- the trailing value ------------------------------------------------------------------------------

TEST_F(Gauge, TheTrailingValueFallsTowardTheFirstValue) {
  // (trail, first, pause words, answer): above, equal, below, the sign bit, zero first value.
  const struct {
    i32 trail, first;
    u32 pause_a, pause_b;
    u64 answer;
  } cases[] = {{9000, 6000, 0, 0, 0}, {6025, 6000, 0, 0, 0}, {6000, 6000, 0, 0, 0}, {6001, 6000, 0, 0, 0},
               {5999, 6000, 0, 0, 0}, {9000, 6000, 1, 0, 0}, {9000, 6000, 0, 1, 0}, {9000, 6000, 0, 0, 1},
               {5000, 6000, 1, 1, 1}, {INT_MIN, 6000, 0, 0, 0}, {0x7FFFFFFF, 6000, 0, 0, 0},
               {9000, 0, 0, 0, 0},    {-50, 0, 0, 0, 0},    {9000, -4000, 0, 0, 0}, {100, 0, 1, 0, 1},
               // trail less first wraps past the sign bit
               {0x7FFFFFFF, -4000, 0, 0, 0}, {0x7FFFFFFF, -4000, 1, 0, 0}};
  for (const auto& c : cases)
    for (u32 i = 0; i < 2; ++i) {
      SCOPED_TRACE(testing::Message() << c.trail << " " << c.first << " " << c.pause_a << " " << c.pause_b << " "
                                      << c.answer << " side " << i);
      Case k = plain(i, 1);
      k.trail = c.trail, k.p.first = c.first, k.pause_a = c.pause_a, k.pause_b = c.pause_b;
      k.answers = {c.answer};
      expect_case(k);
    }
}

// The trail's step is the full scale / 400, signed: a full scale with the
// sign bit steps it up.
TEST_F(Gauge, TheTrailsStepFromAFullScaleWithTheSignBit) {
  for (const i32 full : {-10000, -400, -399, INT_MIN})
    for (u32 i = 0; i < 2; ++i) {
      SCOPED_TRACE(testing::Message() << full << " side " << i);
      Case k = plain(i, 1);
      k.p.full = full, k.trail = 9000, k.p.first = 6000;
      expect_case(k);
    }
}

TEST_F(Gauge, PausesHoldTheFlashAndTheTrailTogether) {
  // Both calls of 0x3A9698 answer in turn: the flash's first, the trail's second.
  const struct {
    u64 flash_answer, trail_answer;
  } cases[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0x100, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.flash_answer << " " << c.trail_answer);
    Case k = plain(0, 0);
    k.p.flash = 130, k.flash = 6, k.trail = 8000;
    k.answers = {c.flash_answer, c.trail_answer};
    expect_case(k);
  }
}

// ---- mode 7 -----------------------------------------------------------------------------------------

TEST_F(Gauge, InMode7TheGaugeShowsTheCopiesAndKeepsItsValues) {
  for (const u8 mode : {u8{7}, u8{6}, u8{8}, u8{0x87}}) {
    SCOPED_TRACE(int{mode});
    Case k = plain(1, 0);
    k.mode = mode;
    k.p.shown1 = 2000, k.p.shown2 = 4500, k.trail = 3000, k.hit = 0, k.timer = 0;
    expect_case(k);
    const Panel after = get(panel(1, 0));
    EXPECT_EQ(after.first, 6000);
    EXPECT_EQ(after.second, 7000);
    // The held value is the shown copy's in mode 7.
    EXPECT_EQ(static_cast<i32>(rd32(element(kHeld, 1, 0))), mode == 7 ? 4500 : 7000);
  }
  // A zero copy of the first value zeroes +0x10 only until the restore.
  Case k = plain(0, 1);
  k.mode = 7;
  k.p.shown1 = 0, k.p.shown2 = 4500;
  expect_case(k);
  EXPECT_EQ(get(panel(0, 1)).second, 7000);
}

// ---- the panel call ---------------------------------------------------------------------------------

TEST_F(Gauge, WithFlagOneThePanelIsDrawnAndTheGaugeAtLevel0x80) {
  // The panel's calls between the gauge's first value and its second: its
  // background (its byte zero or not) unless 0x39C778 answers non-zero, its
  // icon always; then the rest of the gauge, drawn at the level 0x80, also
  // with the flash look on.
  const struct {
    u32 i;
    u8 background;
    u64 pause;
    bool flash;
  } cases[] = {{0, 0, 0, false}, {1, 0x80, 0, false}, {0, 7, sx(0xFFFF8000), false},
               {1, 0, 1, false},  {0, 1, 0, true},     {1, 0xFF, 0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.i << ", byte " << u32{c.background} << ", pause " << c.pause);
    Case k = plain(c.i, 1);
    k.flag = 1;
    k.d = 13;
    k.background = c.background;
    k.panel_pause = c.pause;
    if (c.flash) k.p.flash = 200, k.flash = 6;
    const Want w = expected(k);
    ASSERT_EQ(w.calls.size(), (c.flash ? 1u : 0u) + (c.pause ? 7u : 8u) + 9 + 1) << "the model";
    expect_case(k);
    std::vector<u64> colours;
    for (const auto& s : seen)
      if (s.target == kSprite) colours.push_back(s.colour);
    EXPECT_EQ(colours, std::vector<u64>(6, 0x80808080u)) << "the level after the panel";
  }
}

TEST_F(Gauge, AfterThePanelTheLevelIs0x80) {
  // Entered at each return point of 0x3C1DA0 with the frame the routine made.
  for (u32 i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    Case k = plain(i, 0);
    k.p.flash = 200, k.flash = 6;  // the look on: palettes of the flash
    const u32 ret = i ? 0x3C28C4 : 0x3C2908;
    const Want w = expected(k);
    // The frame as the call left it: the look's palettes, the caps, R and 4j.
    const u32 f = kSp;
    const harness::Setup st{.init = from_marked(kSp, kGp,
                                                [&, k](EeContext& c) {
                                                  write_case(k);
                                                  gauge_stand_in::restart();
                                                  const u32 pal[][2] = {{0x04, 0x3D}, {0x08, 0x3E}, {0x18, 0x3F},
                                                                        {0x24, 0x40}, {0x28, 0x41}, {0x0C, 0x42}};
                                                  wr32(f, 0x70);
                                                  for (const auto& p : pal) wr32(f + p[0], p[1]);
                                                  const i32 d = 5, base = i ? d + 370 : 269 - d;
                                                  wr32(f + 0x1C, static_cast<u32>(i ? d + 361 : 20 - d));
                                                  wr32(f + 0x20, static_cast<u32>(i ? d + 610 : base));
                                                  wr32(f + 0x30, counter_at(i));
                                                  wr32(f + 0x34, 0);
                                                  for (u32 r = 0x40; r <= 0xC0; r += 0x10) wr64(f + r, 0x7700 + r);
                                                  wr64(f + 0xD0, 0x1000);
                                                  c.gpr[s0].lo = panel(i, 0);
                                                  c.gpr[s1].lo = sx(static_cast<u32>(scaled(6000, 10000)));
                                                  c.gpr[s2].lo = 8 * i;
                                                  c.gpr[s3].lo = i;
                                                  c.gpr[s4].lo = 0;
                                                  c.gpr[s5].lo = 5;
                                                  c.gpr[s6].lo = 1;
                                                  c.gpr[s7].lo = sx(static_cast<u32>(base));
                                                  c.gpr[fp].lo = 25;
                                                  c.gpr[31].lo = ret;
                                                  c.pc = ret;
                                                }),
                            .writes = kWrites,
                            .frame = 0xE0};
    const harness::Outcome o = harness::checked_run(ret, st);
    const std::vector<harness::StubCall> sprites = stub_calls_to(o, kSprite);
    ASSERT_EQ(sprites.size(), 6u);
    // The six sprites of the look's palettes at the level 0x80, as after the panel.
    std::vector<Call> want_sprites;
    for (const Call& c : w.calls)
      if (c.target == kSprite) want_sprites.push_back(c);
    for (u32 n = 0; n < 6; ++n) {
      SCOPED_TRACE(n);
      for (u32 a = 0; a < 4; ++a) EXPECT_EQ(sprites[n].a[a], want_sprites[n].a[a]);
      for (u32 t = 0; t < 3; ++t) EXPECT_EQ(sprites[n].t[t], want_sprites[n].t[t]);
    }
    std::vector<u64> colours;
    for (const auto& s : seen)
      if (s.target == kSprite) colours.push_back(s.colour);
    EXPECT_EQ(colours, std::vector<u64>(6, 0x80808080u));
    EXPECT_EQ(rd32(kSp), 0x80u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp + 0xE0);
    EXPECT_EQ(o.ctx.gpr[s0].lo, 0x7740u) << "s0 reloaded from its slot";
    EXPECT_EQ(o.ctx.gpr[fp].lo, 0x77C0u);
  }
}

// ---- the entries ------------------------------------------------------------------------------------

TEST_F(Gauge, SavesItsRegistersInItsOwnSlots) {
  Case k = plain(1, 1);
  const Result r = run_case(k);
  const std::pair<u32, u32> slots[] = {{s0, 0x40}, {s1, 0x50}, {s2, 0x60}, {s3, 0x70}, {s4, 0x80},
                                       {s5, 0x90}, {s6, 0xA0}, {s7, 0xB0}, {fp, 0xC0}, {ra, 0xD0}};
  for (const auto& [reg, off] : slots) {
    const u64 want = reg == ra ? 0x1000u : harness::register_mark(reg);
    EXPECT_EQ(rd64(kSp - 0xE0 + off), want) << "register " << reg;
  }
  EXPECT_EQ(rd32(kSp - 0xE0 + 0x30), counter_at(1)) << "R at sp+0x30";
  EXPECT_EQ(rd32(kSp - 0xE0 + 0x34), 4u) << "4j at sp+0x34";
}

TEST_F(Gauge, EveryEntryStartsAtItsLabel) {
  const std::vector<u32> mine = harness::entries_in<L>({{0x3C23F0, 0x3C2D48}});
  EXPECT_EQ(mine.size() - 1, 14u);
  const harness::Setup st{.init =
                              [](EeContext& c) {
                                write_case(plain(0, 0));
                                gauge_stand_in::restart();
                                c.gpr[sp].lo = kSp;
                                c.gpr[gp].lo = kGp;
                                c.gpr[a0].lo = 0;
                                c.gpr[a1].lo = 0;
                                c.gpr[a2].lo = 0;
                                c.gpr[a3].lo = 0;
                                c.gpr[v0].lo = 0;
                                c.gpr[s0].lo = panel(0, 0);
                                for (u32 r : {s1, s2, s3, s5, s6, s7, fp}) c.gpr[r].lo = 0;
                                c.gpr[s4].lo = kCounters;
                                wr32(kSp + 0x30, kCounters);
                                wr32(kSp + 0x34, 0);
                                for (u32 r = 0x40; r <= 0xC0; r += 0x10) wr64(kSp + r, 0);
                                wr64(kSp + 0xD0, 0x1000);
                              },
                          .max_dispatches = 1000,
                          .writes = kWrites,
                          .frame = 0xE0};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, st)));
}

}  // namespace
