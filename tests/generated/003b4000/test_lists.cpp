// The two-sided list screen 0x3B6C68 of unit 0x3B4000 (with the harness
// probes), frame by frame against a host model of its reveal, slides, marks,
// lists, counters and scroll. Unit 0x3B0000 runs real (its slot accessor
// reads the active halfwords at 0x8D7E6C + 8 k); unit 0x3C4000 is the text
// stand-in and unit 0x3B8000 the quad capture; every other unit is a
// recording stub whose answers the cases script. The item record with its
// rows, the slot words, the block at 0x51E620, the quad templates 23 and 24
// and the icon table are fixtures.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "tests/generated/003b4000/list_screen.h"
#include "tests/generated/003b4000/unit_3b4000.h"
#include "tests/generated/common/draw_services.h"
#include "tests/generated/common/quad_capture.h"
#include "tests/generated/common/text_stub.h"

TEXT_STUB_UNIT()
DRAW_SERVICES_UNIT()
QUAD_CAPTURE_UNIT()

namespace {

using namespace unit_test;
using namespace u3b4000;
using namespace list_screen;

struct Quad {
  i32 x, y;
  u32 tmpl;
  bool lit;
};

// A row's number: its y, the slide's drop q and the row.
struct Number {
  i32 y, q;
  u32 i;
};

// One icon as 0x3B6968 and 0x3B6AC0 are asked for it.
struct Icon {
  i32 x, y;
  u32 half, pair;
  i32 value;
  u32 flags;
};

// What one call should do.
struct Expect {
  State after;
  std::vector<u32> sounds;
  std::vector<Quad> quads;
  std::vector<u32> list[2];
  std::vector<Number> numbers;
  std::vector<Icon> icons;
  u16 both = 0, left = 0, right = 0;
  u32 shown = 0;
};

bool marked(const RowData& r, u32 side, u32 slot) {
  return (r.s[0] == static_cast<i16>(side) && r.l[0] == static_cast<i16>(slot)) ||
         (r.s[1] == static_cast<i16>(side) && r.l[1] == static_cast<i16>(slot));
}

// A guest word's 32-bit arithmetic, wrapping as the registers do.
i32 wrap(i64 v) { return static_cast<i32>(static_cast<u32>(static_cast<u64>(v))); }

// The host model of one call without the bit-8 leave.
Expect model(const State& s, const std::vector<RowData>& rows, u32 second_bits) {
  Expect x;
  x.after = s;
  State& t = x.after;
  const i32 n = static_cast<i32>(rows.size());
  if (t.done == 0) t.timer = static_cast<u16>(t.timer + 2);
  if (t.done != 0 && n > 2) {
    i32 d = static_cast<i16>(t.dist);
    if (d == 0) d = (static_cast<i32>((second_bits >> 14) & 1) - static_cast<i32>((second_bits >> 12) & 1)) * 80;
    const i32 step = d > 0 ? -8 : d < 0 ? 8 : 0;
    t.dist = static_cast<u16>(d + step);
    const i32 p = t.scroll + step;
    if (p & 0x8000)
      t.scroll = 0;
    else if (80 * (n - 3) < p)
      t.scroll = static_cast<u16>(80 * (n - 3));
    else
      t.scroll = static_cast<u16>(p);
  }
  const i32 timer = static_cast<i16>(t.timer);
  i32 shown = timer / 80;
  if (n < 3)
    shown = timer >= 320 ? 3 : timer / 80;
  else
    shown = std::min(shown, n);
  x.shown = static_cast<u32>(std::max(shown, 0));
  for (i32 i = 0; i < shown; ++i) {
    i32 h = t.hx[i] + 12;
    t.hx[i] = h;
    bool complete = false;
    if (h >= 150) {
      if (i < n && t.vy[i] == 224) x.sounds.push_back(i == n - 1 ? 5 : 4);
      if (t.done == 0) t.vy[i] -= 2;
      if ((n > 2 && i + 1 == n) || (n <= 2 && i >= 2)) t.done = 1;
      complete = true;
      t.hx[i] = h = 150;
    }
    if (i >= n) continue;
    const RowData& r = rows[static_cast<u32>(i)];
    bool half_marked[2] = {false, false};
    for (u32 side = 0; side < 2; ++side) {
      const i32 xx = wrap(side == 0 ? i64{h} - 120 : 520 - i64{h});
      const i32 yy = static_cast<i16>(t.scroll) + t.vy[i];
      i32 vals[2] = {-1, -1};
      bool marks[2] = {false, false};
      u32 c = 0;
      for (u32 k = 0; k < 2; ++k)
        if (r.v[2 * side + k] >= 0) {
          vals[c] = r.v[2 * side + k];
          marks[c++] = marked(r, side, k);
        }
      const bool lit = complete && (marks[0] || marks[1]);
      if (lit) {
        half_marked[side] = true;
        x.list[side].push_back(static_cast<u32>(marks[0] ? vals[0] : vals[1]));
      }
      x.quads.push_back({xx, yy, 23 + side, lit});
      const u32 s2 = complete ? 0x8000 : 0;
      if (vals[1] >= 0) {
        for (u32 pair = 0; pair < 2; ++pair)
          for (u32 twice = 0; twice < 2; ++twice)
            x.icons.push_back({xx, yy, side, pair, vals[pair], (marks[pair] ? 1u : 0u) | s2});
      } else {
        for (u32 twice = 0; twice < 2; ++twice) x.icons.push_back({xx, yy, side, 2, vals[0], (marks[0] ? 1u : 0u) | s2});
      }
    }
    x.numbers.push_back({static_cast<i16>(t.scroll) + t.vy[i], wrap(150 - i64{h}) / 4, static_cast<u32>(i)});
    if (half_marked[0] && half_marked[1])
      ++x.both;
    else if (half_marked[1])
      ++x.right;
    else if (half_marked[0])
      ++x.left;
  }
  return x;
}

// One call against the model; the state it leaves.
State one_call(const State& s, const std::vector<RowData>& rows, const Slots& slots, std::vector<u32>& sounds) {
  harness::reset_run();
  quad_capture::quads().clear();
  text_stub::texts().clear();
  draw_services::calls().clear();
  harness::script(0x3712C0, {.v0 = 0x10});
  harness::script(0x35A1E8, {.v0 = 0});
  u32 bits = 0;
  for (u32 k = 0; k < 4; ++k)
    if (slots.active[k]) bits |= slots.in2[k];
  const Expect x = model(s, rows, bits);
  const harness::Outcome o = harness::checked_run(0x3B6C68, screen_setup(s, rows, slots));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(rd32(kDone), x.after.done);
  EXPECT_EQ(rd16(kTimer), x.after.timer);
  EXPECT_EQ(rd16(kScroll), x.after.scroll);
  EXPECT_EQ(rd16(kDist), x.after.dist);
  for (u32 i = 0; i < 16; ++i) {
    EXPECT_EQ(rd32(kSlideX + 4 * i), static_cast<u32>(x.after.hx[i])) << "h " << i;
    EXPECT_EQ(rd32(kSlideY + 4 * i), static_cast<u32>(x.after.vy[i])) << "d " << i;
  }
  EXPECT_EQ(rd16(kBoth), x.both);
  EXPECT_EQ(rd16(kLeft), x.left);
  EXPECT_EQ(rd16(kRight), x.right);
  EXPECT_EQ(rd16(kFade), 0x4444);
  std::vector<u32> got_sounds;
  for (const harness::StubCall& k : o.calls)
    if (k.target == 0x374CD8) {
      got_sounds.push_back(static_cast<u32>(k.a[0]));
      EXPECT_EQ(k.a[1], 0u);
    }
  EXPECT_EQ(got_sounds, x.sounds);
  sounds.insert(sounds.end(), got_sounds.begin(), got_sounds.end());
  // the quads of the plain run, the last quarter
  const std::vector<quad_capture::Quad>& q = quad_capture::quads();
  const std::size_t per = q.size() / 4;
  EXPECT_EQ(per, x.quads.size());
  for (std::size_t j = 0; j < per && j < x.quads.size(); ++j) {
    const quad_capture::Quad& g = q[q.size() - per + j];
    const Quad& w = x.quads[j];
    SCOPED_TRACE(testing::Message() << "quad " << j);
    EXPECT_EQ(static_cast<u16>(g[8] | g[9] << 8), static_cast<u16>(static_cast<u32>(w.x) * 16u));
    EXPECT_EQ(static_cast<u16>(g[10] | g[11] << 8), static_cast<u16>(w.y * 16));
    EXPECT_EQ(g[0x10], w.lit ? 0x20 : template_fill(w.tmpl));
    EXPECT_EQ(g[0x13], template_fill(w.tmpl));
  }
  std::vector<u32> tmpl;
  for (const harness::StubCall& k : o.calls)
    if (k.target == 0x3BB680) tmpl.push_back(0);
  EXPECT_EQ(tmpl.size(), x.quads.size());
  // both lists and their counts as the frame holds them
  for (u32 side = 0; side < 2; ++side) {
    EXPECT_EQ(frame_word(0x60 + 4 * side), x.list[side].size());
    for (u32 j = 0; j < 8; ++j) {
      const u32 want = j < x.list[side].size() ? x.list[side][j] : rd32(kBlock + 4 * j);
      EXPECT_EQ(frame_word(0x20 + 0x20 * side + 4 * j), want) << "list " << side << " word " << j;
    }
  }
  EXPECT_EQ(frame_word(0xA0), kFrame + 0x40);
  // the row numbers, after the title and before the banner and the totals
  const std::vector<text_stub::Text>& all = text_stub::texts();
  const std::vector<text_stub::Text> texts(all.end() - static_cast<std::ptrdiff_t>(all.size() / 4), all.end());
  EXPECT_EQ(texts.size(), 1 + 2 * x.numbers.size() + (x.after.done ? 1 : 0) + 3);
  for (std::size_t j = 0; j < x.numbers.size() && 2 + 2 * j < texts.size(); ++j) {
    const Number& w = x.numbers[j];
    SCOPED_TRACE(testing::Message() << "number " << j);
    EXPECT_EQ(texts[1 + 2 * j].format, 0x51E660u);
    EXPECT_EQ(texts[1 + 2 * j].y, static_cast<u32>(w.y + 40 + w.q));
    EXPECT_EQ(texts[2 + 2 * j].format, 0x51E670u);
    EXPECT_EQ(texts[2 + 2 * j].x, w.i < 9 ? 310u : 298u);
    EXPECT_EQ(texts[2 + 2 * j].y, static_cast<u32>(w.y + 60 + w.q));
    EXPECT_EQ(texts[2 + 2 * j].t2, w.i + 1);
  }
  // each icon: 0x3B6968 ends in 0x3CBFB8 with the placement, 0x3B6AC0 calls
  // 0x3CF1C0; a negative value calls neither
  std::vector<const harness::StubCall*> draws;
  for (const harness::StubCall& k : o.calls)
    if (k.target == 0x3CC078 || k.target == 0x3CF1C0) draws.push_back(&k);
  std::vector<Icon> want_icons;
  for (const Icon& w : x.icons)
    if (w.value >= 0) want_icons.push_back(w);
  EXPECT_EQ(draws.size(), want_icons.size());
  for (std::size_t j = 0; j < draws.size() && j < want_icons.size(); ++j) {
    const Icon& w = want_icons[j];
    SCOPED_TRACE(testing::Message() << "icon " << j);
    const bool first = j % 2 == 0;
    EXPECT_EQ(draws[j]->target, first ? 0x3CC078u : 0x3CF1C0u);
    const u32 e = kPlaces + 48 * w.half + 8 * w.pair + (first ? 0 : 24);
    const u64 px = sx(rd32(e) + static_cast<u32>(w.x)), py = sx(rd32(e + 4) + static_cast<u32>(w.y));
    EXPECT_EQ(draws[j]->a[first ? 0 : 2], px);
    EXPECT_EQ(draws[j]->a[first ? 1 : 3], py);
  }
  // the value and the dim flags each icon routine is handed: the first
  // variant's sprite reaches 0x3CBFB8, the second's 0x3CF1C0 with the colour
  // of the dim rule (bit 15 and a low bit: a completed row's marked value)
  std::vector<const harness::StubCall*> tails;
  for (const harness::StubCall& k : o.calls)
    if (k.target == 0x3CBFB8) tails.push_back(&k);
  const std::vector<draw_services::Call>& every = draw_services::calls();
  std::vector<draw_services::Call> seconds;
  for (std::size_t j = every.size() - every.size() / 4; j < every.size(); ++j)
    if (every[j].target == 0x3CF1C0) seconds.push_back(every[j]);
  EXPECT_EQ(tails.size() * 2, want_icons.size());
  EXPECT_EQ(seconds.size() * 2, want_icons.size());
  for (std::size_t j = 0; j + 1 < want_icons.size() && j / 2 < tails.size() && j / 2 < seconds.size(); j += 2) {
    SCOPED_TRACE(testing::Message() << "icon pair " << j / 2);
    const Icon& w = want_icons[j];
    const bool dim = (w.flags & 0x8000) != 0 && (w.flags & 0xFFF) != 0;
    EXPECT_EQ(tails[j / 2]->a[0], sprite_of(static_cast<u32>(w.value)));
    EXPECT_EQ(seconds[j / 2].r[1], sprite_of(static_cast<u32>(w.value)));
    EXPECT_EQ(seconds[j / 2].colour, dim ? 0x80303030u : 0x80808080u);
  }
  return x.after;
}

struct Screen {
  const char* what;
  std::vector<RowData> rows;
  u32 extra;  // calls after the finish
};

TEST(Lists, EveryCallFollowsTheModelUntilTheScreenIsFinished) {
  use_every_unit();
  const RowData a{{3, 4, 5, 6}, {0, 1}, {1, 0}};         // V1 marked left, V2 right
  const RowData b{{7, -1, -2, 9}, {1, 0}, {1, 0}};       // V0 left, V3 right
  const RowData c{{-1, 11, 12, -1}, {1, 1}, {0, 0}};     // only V2
  const RowData d{{-1, -1, -1, -1}, {0, 0}, {0, 1}};     // no values
  const RowData e{{13, 14, 15, 16}, {2, -1}, {0, 0}};    // nothing marked
  const RowData f{{17, 18, -1, 20}, {0, 0}, {0, 1}};     // both left values marked
  const RowData g{{0, 21, 0, 22}, {1, 0}, {0, 2}};       // V3 marked by its first pair, V0 and V2 zero
  const RowData h{{23, 0, 27, 0}, {1, 1}, {1, 1}};       // V3 (zero) marked by its first pair
  const RowData m{{-1, -1, 25, 26}, {0, 1}, {0, 1}};     // V3 marked by its second pair
  const Screen screens[] = {
      {"no rows", {}, 3},
      {"two rows", {a, b}, 3},
      {"three rows", {c, a, f}, 3},
      {"ten rows", {a, b, c, d, e, f, a, b, c, f}, 2},
      {"zero values, marks by either pair", {g, h, m}, 3},
  };
  for (const Screen& k : screens) {
    SCOPED_TRACE(k.what);
    State s;
    std::vector<u32> sounds;
    u32 calls = 0, after = 0;
    while (after <= k.extra && calls < 1000) {
      SCOPED_TRACE(testing::Message() << "call " << calls);
      if (s.done) ++after;
      const State next = one_call(s, k.rows, {}, sounds);
      if (::testing::Test::HasFailure()) return;
      s = next;
      ++calls;
    }
    EXPECT_EQ(s.done, 1u);
    // every row of the record lands once, the last with 5
    std::vector<u32> want(k.rows.size(), 4);
    if (!k.rows.empty()) want.back() = 5;
    EXPECT_EQ(sounds, want);
    // the finishing call: the last row's slide completes 23 calls after it
    // is revealed (row 2 for up to two rows)
    const u32 last = k.rows.size() > 2 ? static_cast<u32>(k.rows.size()) - 1 : 2;
    EXPECT_EQ(calls - 1 - k.extra, 40 * (last + 1) + 22) << "calls to the finish";
  }
}

// A row's slide reaching 150 exactly completes it; one short does not.
TEST(Lists, ARowCompletesWhenItsSlideReachesExactlyItsEnd) {
  use_every_unit();
  const RowData a{{3, 4, 5, 6}, {0, 1}, {1, 0}};
  const RowData b{{7, -1, -2, 9}, {1, 0}, {1, 0}};
  for (const i32 h0 : {137, 138, 139}) {
    SCOPED_TRACE(h0);
    State s;
    s.timer = 200;
    s.hx[0] = h0;
    s.hx[1] = h0 - 12;
    std::vector<u32> sounds;
    const State next = one_call(s, {a, b}, {}, sounds);
    EXPECT_EQ(next.hx[0], h0 >= 138 ? 150 : h0 + 12);
    EXPECT_EQ(next.hx[1], h0 - 12 + 12);
  }
}

TEST(Lists, TheScrollMovesByEightTowardEightyAndStaysInItsRange) {
  use_every_unit();
  const RowData a{{3, 4, 5, 6}, {2, 2}, {1, 0}};  // nothing marked
  std::vector<RowData> ten(10, a), three(3, a);
  struct Case {
    const char* what;
    std::vector<RowData> rows;
    u16 scroll, dist;
    u32 bits;
  };
  const Case cases[] = {
      {"bit 14 starts +80", ten, 0, 0, 0x4000},
      {"bit 12 starts -80 and stops at 0", ten, 0, 0, 0x1000},
      {"both cancel", ten, 16, 0, 0x5000},
      {"a move in progress ignores the bits", ten, 40, 0xFFD8, 0x4000},
      {"down to the end of ten rows", ten, 556, 8, 0},
      {"three rows clamp to 0", three, 0, 0, 0x4000},
      {"bits on an inactive slot only", ten, 100, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    State s;
    s.done = 1;
    s.timer = 0x800;
    s.scroll = k.scroll;
    s.dist = k.dist;
    for (u32 i = 0; i < 15; ++i) {
      s.hx[i] = 150;
      s.vy[i] = 100 + static_cast<i32>(i);
    }
    Slots slots;
    slots.in2[0] = k.bits;
    slots.in2[1] = 0x5000;  // inactive
    std::vector<u32> sounds;
    for (u32 call = 0; call < 14; ++call) {
      SCOPED_TRACE(call);
      s = one_call(s, k.rows, slots, sounds);
      if (::testing::Test::HasFailure()) return;
    }
    EXPECT_TRUE(sounds.empty());
  }
}

// The reveal timer and the scroll read as halfwords: the timer signed (a
// negative one shows no row), the scroll with no sign (0xFFFC moved by +8
// is past every row's end, not 4).
TEST(Lists, TheTimerReadsSignedAndTheScrollUnsigned) {
  use_every_unit();
  const RowData a{{3, 4, 5, 6}, {2, 2}, {1, 0}};  // nothing marked
  const std::vector<RowData> two(2, a), three(3, a), ten(10, a);
  struct Case {
    const char* what;
    std::vector<RowData> rows;
    u16 timer, scroll, dist;
    u32 shown;  // the rows the call slides
  };
  const Case cases[] = {
      {"two rows, a negative timer: none", two, 0xFF00, 0, 0, 0},
      {"two rows, the timer at 320: three", two, 320, 0, 0, 3},
      {"two rows, the timer at 319: three", two, 319, 0, 0, 3},
      {"three rows, a negative timer: none", three, 0xFF00, 0, 0, 0},
      {"ten rows, the scroll 0xFFFC moved by +8: clamped to the end", ten, 0x800, 0xFFFC, 0xFFD8, 10},
      {"a count byte of 131 is no negative count: the scroll moves", std::vector<RowData>(131, a), 160, 100, 0xFFD8, 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    State s;
    s.done = 1;
    s.timer = k.timer;
    s.scroll = k.scroll;
    s.dist = k.dist;
    for (u32 i = 0; i < 15; ++i) {
      s.hx[i] = 100;
      s.vy[i] = 100 + static_cast<i32>(i);
    }
    std::vector<u32> sounds;
    const State next = one_call(s, k.rows, {}, sounds);
    for (u32 i = 0; i < 15; ++i) EXPECT_EQ(next.hx[i], i < k.shown ? 112 : 100) << i;
    if (k.rows.size() == 10) {
      EXPECT_EQ(next.scroll, 560u);
    }
  }
}

// Before the finish the scroll is not clamped: the rows read it as a signed
// halfword, so 0xFF00 lifts them 256 above their drop (numbers and icons).
TEST(Lists, TheRowsReadTheScrollSigned) {
  use_every_unit();
  const RowData a{{3, 4, 5, 6}, {0, 1}, {1, 0}};
  const RowData b{{7, -1, -2, 9}, {1, 0}, {1, 0}};
  for (const u16 scroll : {0xFF00, 0x8000}) {
    SCOPED_TRACE(scroll);
    State s;
    s.timer = 200;
    s.scroll = scroll;
    for (u32 i = 0; i < 15; ++i) {
      s.hx[i] = 140;
      s.vy[i] = 300 + static_cast<i32>(i);
    }
    std::vector<u32> sounds;
    const State next = one_call(s, {a, b}, {}, sounds);
    EXPECT_EQ(next.scroll, scroll);
    EXPECT_EQ(next.hx[0], 150);
  }
}

// A slide far below its end: 150 - h passes the top of a word and wraps
// negative, and the drop q = (150 - h) / 4 rounds it toward zero.
TEST(Lists, TheDropOfASlideFarBelowItsEndWrapsAndRoundsTowardZero) {
  use_every_unit();
  const RowData a{{3, 4, 5, 6}, {0, 1}, {1, 0}};
  const RowData b{{7, -1, -2, 9}, {1, 0}, {1, 0}};
  for (const i32 h0 : {INT32_MIN, INT32_MIN + 126, INT32_MIN + 139}) {
    SCOPED_TRACE(h0);
    State s;
    s.done = 1;
    s.timer = 160;
    s.hx[0] = h0;
    s.hx[1] = 100;
    std::vector<u32> sounds;
    const State next = one_call(s, {a, b}, {}, sounds);
    EXPECT_EQ(next.hx[0], h0 + 12);
  }
}

// ---- the leave by bit 8 -------------------------------------------------------------------------------------

TEST(Lists, BitEightOfAnActiveSlotResetsTheScreenAndAnswersZero) {
  use_every_unit();
  const RowData a{{3, 4, 5, 6}, {0, 1}, {1, 0}};
  State s;
  s.done = 1;
  s.timer = 500;
  s.scroll = 40;
  s.dist = 8;
  for (u32 i = 0; i < 15; ++i) s.hx[i] = 150;
  for (u32 slot : {0u, 2u}) {
    SCOPED_TRACE(slot);
    harness::reset_run();
    Slots slots;
    slots.in[slot] = 0xFFFF0100;
    slots.in[1] = 0x100;  // inactive
    const harness::Outcome o = harness::checked_run(0x3B6C68, screen_setup(s, {a, a, a, a}, slots));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_TRUE(o.calls.empty()) << "nothing drawn";
    EXPECT_EQ(rd16(kFade), 64);
    EXPECT_EQ(rd32(kDone), 0u);
    EXPECT_EQ(rd16(kTimer), 0u);
    EXPECT_EQ(rd16(kScroll), 0u);
    for (u32 i = 0; i < 15; ++i) {
      EXPECT_EQ(rd32(kSlideX + 4 * i), static_cast<u32>(-120));
      EXPECT_EQ(rd32(kSlideY + 4 * i), 224u);
    }
    EXPECT_EQ(rd16(kBoth), 0u) << "the counters are cleared first";
    EXPECT_TRUE(harness::registers_kept(o.ctx, {at, v0, v1, a0, a1, a2, a3, t0, gp, sp, ra}));
    // 41 to the finished word's test (taken: no timer), 21 to the loop, four
    // slots (13 an active one and 5 in 0x3B00F0, an inactive one 8 and 5), 3
    // and 2 to the reset, its 123, 4 and the epilogue's 12
    EXPECT_EQ(o.cycles, 41u + 21 + 2 * 18 + 2 * 13 + 3 + 2 + 123 + 4 + 12);
  }
  // bit 8 on an inactive slot alone is no leave
  harness::reset_run();
  Slots slots;
  slots.in[1] = 0x100;
  slots.in[3] = 0xFFFFFFFF;
  std::vector<u32> sounds;
  one_call(s, {a, a, a, a}, slots, sounds);
  EXPECT_EQ(rd16(kFade), 0x4444);
}

// ---- the texts ---------------------------------------------------------------------------------------------------

TEST(Lists, TheTitleRowNumbersBannerAndTotalsTakeTheirArguments) {
  use_every_unit();
  struct Case {
    const char* what;
    u64 r;
    u8 kind, count;
    u16 bits;
    u32 format, a3, t0, t2;
  };
  const Case cases[] = {
      {"3", 3, 2, 4, 0, 0x51E610, 2, 232, 0},
      {"kind 2, r = 2", 2, 2, 4, 4, 0x51E680, 2, 134, 1},
      {"kind 2, r = 5", 5, 2, 4, 0, 0x51E680, 19, 134, 2},
      {"r = count + 1", 5, 7, 4, 0xFFFB, 0x51E698, 19, 153, 0},
      {"another r", 6, 7, 4, 4, 0x51E6B0, 2, 179, 0},
      {"r above 32 bits", 0x100000003, 7, 4, 0, 0x51E6B0, 19, 179, 0},
  };
  const RowData a{{3, 4, 5, 6}, {0, 1}, {1, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    text_stub::texts().clear();
    harness::script(0x35A1E8, {.v0 = k.r});
    State s;
    s.done = 1;
    s.timer = 2000;
    for (u32 i = 0; i < 15; ++i) {
      s.hx[i] = 150;
      s.vy[i] = 120;
    }
    harness::Setup st = screen_setup(s, {a, a, a, a, a, a, a, a, a, a, a}, {});
    const auto base = st.init;
    st.init = [base, k](EeContext& c) {
      base(c);
      ram(kRec + 0x1A)[0] = k.kind;
      ram(kRec + 0x1C)[0] = k.count;
      wr16(kBits, k.bits);
      wr16(kBoth, 0);
    };
    const harness::Outcome o = harness::checked_run(0x3B6C68, st);
    const std::vector<text_stub::Text> all = text_stub::texts();
    const std::vector<text_stub::Text> t(all.end() - static_cast<std::ptrdiff_t>(all.size() / 4), all.end());
    // the title, two numbers for each of the 11 rows, the banner, three totals
    ASSERT_EQ(t.size(), 1u + 22 + 1 + 3);
    EXPECT_EQ(t[0].format, 0x51E640u);
    EXPECT_EQ(t[0].x, 10u);
    EXPECT_EQ(t[0].y, 5u);
    EXPECT_EQ(t[0].a3, 15u);
    EXPECT_EQ(t[0].t0, 135u);
    EXPECT_EQ(t[0].t1, 40u);
    for (u32 i = 0; i < 11; ++i) {
      SCOPED_TRACE(i);
      const text_stub::Text& n1 = t[1 + 2 * i];
      const text_stub::Text& n2 = t[2 + 2 * i];
      const i32 q = 0;  // a completed row's h stands at 150
      EXPECT_EQ(n1.format, 0x51E660u);
      EXPECT_EQ(n1.x, 280u);
      EXPECT_EQ(n1.y, static_cast<u32>(120 + 40 + q));
      EXPECT_EQ(n1.a3, 6u);
      EXPECT_EQ(n2.format, 0x51E670u);
      EXPECT_EQ(n2.x, i < 9 ? 310u : 298u);
      EXPECT_EQ(n2.y, static_cast<u32>(120 + 60 + q));
      EXPECT_EQ(n2.a3, 10u);
      EXPECT_EQ(n2.t0, 5u);
      EXPECT_EQ(n2.t1, 2u);
      EXPECT_EQ(n2.t2, i + 1);
    }
    const text_stub::Text& b = t[23];
    EXPECT_EQ(b.format, k.format);
    EXPECT_EQ(b.x, 10u);
    EXPECT_EQ(b.y, 10u);
    EXPECT_EQ(b.a3, k.a3);
    EXPECT_EQ(b.t0, k.t0);
    EXPECT_EQ(b.t1, 400u);
    if (k.format == 0x51E680) {
      EXPECT_EQ(b.t2, k.t2);
    }
    const text_stub::Text& s1 = t[24];
    EXPECT_EQ(s1.format, 0x51E6C8u);
    const u32 w1[7] = {10, 6, 274, 332, 2, 0, 311};
    const u32 g1[7] = {s1.x, s1.y, s1.a3, s1.t0, s1.t1, s1.t2, s1.t3};
    for (u32 j = 0; j < 7; ++j) EXPECT_EQ(g1[j], j == 5 ? static_cast<u32>(rd16(kRight)) : w1[j]) << j;
    EXPECT_EQ(s1.stack[0], 9u);
    EXPECT_EQ(s1.stack[1], 338u);
    EXPECT_EQ(s1.stack[2], 2u);
    EXPECT_EQ(s1.stack[3], static_cast<u32>(rd16(kLeft)));
    const text_stub::Text& s2 = t[25];
    EXPECT_EQ(s2.format, 0x51E6E8u);
    EXPECT_EQ(s2.x, 10u);
    EXPECT_EQ(s2.y, 4u);
    EXPECT_EQ(s2.a3, 284u);
    EXPECT_EQ(s2.t0, 360u);
    EXPECT_EQ(s2.t1, 14u);
    const text_stub::Text& s3 = t[26];
    EXPECT_EQ(s3.format, 0x51E6F8u);
    EXPECT_EQ(s3.a3, 308u);
    EXPECT_EQ(s3.t0, 380u);
    EXPECT_EQ(s3.t1, 2u);
    EXPECT_EQ(s3.t2, static_cast<u32>(rd16(kBoth)));
    EXPECT_EQ(rd16(kBoth), 11u) << "every row has both halves marked";
    // the clip rectangles, the banner's record, the icon rows' lists
    std::vector<harness::StubCall> clips;
    for (const harness::StubCall& c : o.calls)
      if (c.target == 0x3DBAA8) clips.push_back(c);
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_EQ(clips[0].a[1], 639u);
    EXPECT_EQ(clips[0].a[2], 64u);
    EXPECT_EQ(clips[0].a[3], 296u);
    EXPECT_EQ(clips[1].a[2], 0u);
    EXPECT_EQ(clips[1].a[3], 447u);
    for (const harness::StubCall& c : o.calls) {
      if (c.target == 0x35A1E8 || c.target == 0x3BF180) {
        EXPECT_EQ(c.a[0], kRec);
      }
      if (c.target == 0x3C9358) {
        EXPECT_EQ(c.a[0], 2u);
      }
    }
    // eleven rows, each appending 4 to list 0 and 5 to list 1: the ninth
    // row's 4 goes to list 1's first word and its 5 to list 0's count
    // (sp+0x60), so the tenth and eleventh 4 land at list 0's words 5 and 6
    // and the count ends at 7; list 1's tenth and eleventh 5 go to its own
    // count (then counted on, 10) and to sp+0x68, and its count ends at 11
    EXPECT_EQ(frame_word(0x40), 4u);
    EXPECT_EQ(frame_word(0x44), 5u);
    EXPECT_EQ(frame_word(0x34), 4u);
    EXPECT_EQ(frame_word(0x38), 4u);
    EXPECT_EQ(frame_word(0x3C), 4u);
    EXPECT_EQ(frame_word(0x60), 7u);
    EXPECT_EQ(frame_word(0x64), 11u);
    EXPECT_EQ(frame_word(0x68), 5u);
  }
}

// ---- the answer ------------------------------------------------------------------------------------------------

TEST(Lists, TheAnswerIsTheButtonTests) {
  use_every_unit();
  for (const auto& [buttons, want] : {std::pair<u64, u64>{0, 0}, {0x800, 1}, {0x70B, 0}, {4, 1}}) {
    SCOPED_TRACE(buttons);
    harness::reset_run();
    harness::script(0x3712C0, {.v0 = buttons});
    const harness::Outcome o = harness::checked_run(0x3B6C68, screen_setup(State{}, {}, {}));
    EXPECT_EQ(o.ctx.gpr[v0].lo, want);
  }
}

// ---- every entry ----------------------------------------------------------------------------------------------

TEST(Lists, TheEntrySweepEndsFromEveryEntry) {
  use_every_unit();
  testsupport::StderrCapture quiet;
  const std::vector<u32> entries = harness::entries_in<L>({{0x3B6C68, 0x3B77B8}});
  EXPECT_EQ(entries.size() - 1, 38u);
  const RowData a{{3, 4, 5, 6}, {0, 1}, {1, 0}};
  harness::Setup s = screen_setup(State{}, {a, a}, {});
  const auto base = s.init;
  s.init = [base](EeContext& c) {
    base(c);
    for (u32 off = 0; off < 0x150; off += 8) wr64(kSp + off, off >= 0xB0 ? 0x1000 : 0);
    wr32(kSp + 0xA0, kSp + 0x40);
    const std::pair<u32, u64> regs[] = {{s7, kRec}, {s0, kRec + 0x7E}, {s3, 0}, {s4, 0x410000}, {s5, 2},
                                        {s6, 0},    {fp, 1},           {s1, 150}, {s2, 0x8000}};
    for (const auto& [r, v] : regs) c.gpr[r].lo = v;
  };
  s.frame = 0x150;
  const std::vector<std::string> failures = harness::sweep_entries<L>(entries, s);
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

// ---- charges --------------------------------------------------------------------------------------------------

TEST(Lists, TheFirstCallOfAnEmptyScreenCharges) {
  use_every_unit();
  harness::reset_run();
  harness::script(0x3712C0, {.v0 = 0});
  const harness::Outcome o = harness::checked_run(0x3B6C68, screen_setup(State{}, {}, {}));
  EXPECT_EQ(rd16(kTimer), 2u);
  // 41 and 2 to the timer, 21 to the slot loop, two active slots (13 and
  // 0x3B00F0's 5) and two inactive ones (8 and 5), 3 to the bit-8 test, 5,
  // 2, 8 and 2 to the title's four calls, 3 to the scroll test, 7 and 4 to
  // the rows shown, 14 to the clip, 6 to the row loop's test, 8 to the full
  // clip, 3 to the banner's test, 4 and 0x3B6620's 70 to the icon rows, 18,
  // 8 and 9 to the totals, 2 and 0x3B6BD8's 9 to the answer, 13 to the end
  EXPECT_EQ(o.cycles, 324u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
}

}  // namespace
