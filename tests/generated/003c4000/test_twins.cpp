// The two panel routines 0x3C75E8 and 0x3C7AB0 of unit 0x3C4000 (with the
// harness probes): the clip window, the first form (band, counted name and
// pulsing bar) and the plain form, the value lines and the closing calls.
// Their prints and the value wrappers run the real printer over the test's
// formats (game data: fixtures); units 0x3B4000, 0x3C8000, 0x3CC000 and
// 0x3D8000 answer call by call. Every call the routines make is noted with
// its ra, its registers, the ninth argument, the depth word and the colour
// doubleword it finds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/generated/003c4000/text_fixture.h"
#include "tests/generated/common/answers_in_turn.h"
#include "tests/support/capture_stderr.h"
#include "tests/generated/common/zeroed_registers.h"

ANSWERS_IN_TURN_UNIT(003b4000)
ANSWERS_IN_TURN_UNIT(003c8000)
ANSWERS_IN_TURN_UNIT(003cc000)
ANSWERS_IN_TURN_UNIT(003d8000)

namespace {

using namespace text_fixture;
using L = kit::UnitInfo<0x3C4000>;

constexpr u32 kFirst = 0x3C75E8, kSecond = 0x3C7AB0, kEnd = 0x3C7F60;
constexpr u32 kClip = 0x3DBAA8, kFilter = 0x3CD918, kBlend = 0x3CD868, kQuad = 0x3CE5D8, kLine = 0x3CC078,
              kIcon = 0x3CBFB8, kFrameIcon = 0x3CF1E8, kClosing = 0x3C9458;
constexpr u32 kHeading = 0x3C7278, kThreeParts = 0x3C73A0, kHundred = 0x3C7428, kFrames = 0x3C7598;
constexpr u32 kNameFormat = 0x5F66F0, kNameText = 0x520378;
constexpr u32 kRecord = 0x100000, kCountRecord = 0x1FAD328, kPhase = 0x440F14, kStep = 0x440F18;
constexpr u32 kBlendWord = kGp - 0x69B0;
constexpr u64 kColourBefore = 0x1122334455667788ull, kBlendBefore = 0x99AABBCCDDEEFF01ull;
constexpr u64 kNeutral = 0x80808080u, kBand = 0x40808080u;
constexpr u32 kDepthBefore = 0x0ABCDEF0, kBandDepth = 0x000FFF00;
constexpr u64 kNumber = 0x0000000187654321ull;  // a0: only its low word is kept

// One call of the routines as the callee saw it (its ninth argument is
// stack[0]).
using Seen = draw_services::Call;
std::vector<Seen> g_seen;

bool ours(u32 ra) { return ra >= kFirst && ra < kEnd; }
// The return points of the printer calls the routines make themselves (the
// wrappers' tail-jumped prints return there too, but at other points).
bool own_print(u32 ra) {
  for (u32 r : {0x3C777Cu, 0x3C7934u, 0x3C79BCu, 0x3C7C4Cu, 0x3C7DF0u, 0x3C7E6Cu})
    if (ra == r) return true;
  return false;
}

void note(EeContext& c, u32 target) { g_seen.push_back(draw_services::call_of(c, target)); }

ProbeFn g_below = nullptr;
void probe(EeContext& c, u32 addr) {
  const u32 r = static_cast<u32>(c.gpr[ra].lo);
  if ((addr == kHeading || addr == kThreeParts || addr == kHundred || addr == kFrames) && ours(r)) note(c, addr);
  if (addr == kPrinter && own_print(r)) note(c, addr);
  g_below(c, addr);
}

// Font 10's advance of a character as the fixture's tables give it.
i32 width10(i8 ch) { return advance10(glyph10(static_cast<u8>(ch))); }

// The game's data these routines and their callees read, as fixtures: the
// name format prints one character in font 10, the name text places and
// prints the string; the wrappers' formats are empty (their calls are what
// is looked at), and their jump table takes the four cases in turn.
void formats() {
  std::memcpy(ram(kNameFormat), "%f%c", 5);
  std::memcpy(ram(kNameText), "%x%Y%f%n%s", 11);
  for (u32 f : {0x520210u, 0x520220u, 0x520230u, 0x520240u, 0x520250u, 0x5202E8u, 0x520308u, 0x520320u,
                0x520368u})
    *ram(f) = 0;
  const u32 cases[4] = {0x3C72E0, 0x3C7310, 0x3C7340, 0x3C7370};
  for (u32 i = 0; i < 33; ++i) wr32(0x520260 + 4 * i, cases[i % 4]);
  wr16(0x440E6E, 125);
}

// The two routines: their arguments, record fields and return points.
struct Twin {
  const char* what;
  u32 start, end;
  u32 name_at, byte34, byte38;  // record offsets of the name and of the bytes kept at sp+0x34, sp+0x38
  u32 clip_open, filter, blend, band, name, bar;
  u32 heading, value, text, count;        // first form
  u32 plain_heading, plain_value, plain_text;
  u32 closing[9];  // 0x3CD918, 0x3CD868, 0x3CC078, 0x3CBFB8, 0x3CC078, 0x3CBFB8, 0x3CF1E8 twice, 0x3C9458
  u32 clip_close;
};
constexpr Twin kTwins[2] = {
    {"0x3C75E8", kFirst, kSecond, 6, 4, 5, 0x3C763C, 0x3C7694, 0x3C76A4, 0x3C76E4, 0x3C777C, 0x3C78DC, 0x3C78FC,
     0x3C7914, 0x3C7934, 0x3C7944, 0x3C795C, 0x3C7988, 0x3C79BC,
     {0x3C79DC, 0x3C79E8, 0x3C7A08, 0x3C7A1C, 0x3C7A2C, 0x3C7A40, 0x3C7A50, 0x3C7A60, 0x3C7A68}, 0x3C7A7C},
    {"0x3C7AB0", kSecond, kEnd, 4, 0, 1, 0x3C7B04, 0x3C7B74, 0x3C7B84, 0x3C7BC4, 0x3C7C4C, 0x3C7DA0, 0x3C7DC0,
     0x3C7DD0, 0x3C7DF0, 0x3C7E00, 0x3C7E1C, 0x3C7E40, 0x3C7E6C,
     {0x3C7E8C, 0x3C7E98, 0x3C7EB8, 0x3C7ECC, 0x3C7EDC, 0x3C7EF0, 0x3C7F00, 0x3C7F10, 0x3C7F18}, 0x3C7F2C},
};

struct Case {
  i32 b1 = 0x40, b2 = 0x100;
  i64 mode = 1;
  u16 count = 0;
  std::vector<u8> name = {0xC1, '7', '3', 0xF0};
  i32 phase = 50, step = 1;
  u16 half = 0x1D3;  // the second routine's halfword at +2
  u8 fill = 0x90;    // the record's first byte; each next one more
};

// Every record byte distinct (with its sign bit set unless the case's fill
// starts lower); the name, NUL-ended,
// at the routine's offset; the second routine's halfword at +2.
void record(const Twin& t, const Case& k) {
  for (u32 i = 0; i < 0x40; ++i) *ram(kRecord + i) = static_cast<u8>(k.fill + i);
  for (u32 i = 0; i < k.name.size(); ++i) *ram(kRecord + t.name_at + i) = k.name[i];
  *ram(kRecord + t.name_at + static_cast<u32>(k.name.size())) = 0;
  if (t.start == kSecond) wr16(kRecord + 2, k.half);
}

void arguments(EeContext& c, const Twin& t, const Case& k) {
  c.gpr[a0].lo = kNumber;
  const u64 b1 = sx(static_cast<u32>(k.b1)), b2 = sx(static_cast<u32>(k.b2));
  if (t.start == kFirst) {
    c.gpr[a2].lo = kRecord, c.gpr[a3].lo = b1, c.gpr[t0].lo = b2, c.gpr[t1].lo = static_cast<u64>(k.mode);
  } else {
    c.gpr[a1].lo = kRecord, c.gpr[a2].lo = b1, c.gpr[a3].lo = b2, c.gpr[t0].lo = static_cast<u64>(k.mode);
  }
}

void state(const Case& k) {
  TextTest::clear();
  g_seen.clear();
  answers_in_turn::restart();
  game_data();
  formats();
  std::memset(ram(kSp - 0x800), 0xA5, 0x800);
  std::memset(ram(kCursor), 0, 16);
  // The count between neighbours that would read as other counts.
  wr16(kCountRecord, 0xFFFF);
  wr16(kCountRecord + 2, 1);
  wr16(kCountRecord + 4, k.count);
  wr16(kCountRecord + 6, 2);
  wr32(kPhase, static_cast<u32>(k.phase));
  wr32(kStep, static_cast<u32>(k.step));
  wr32(kDepth, kDepthBefore);
  wr64(kColourWord, kColourBefore);
  wr64(kBlendWord, kBlendBefore);
}

const Spans kWrites = text_writes() + Spans{{kPhase, 8}};

harness::Setup setup(const Twin& t, const Case& k) {
  return {.init = from_marked(kSp, kGp,
                              [&t, k](EeContext& c) {
                                state(k);
                                record(t, k);
                                arguments(c, t, k);
                              }),
          .memory = {{ram(kPhase), 8}, {ram(kDepth), 0x18}, {ram(kCursor), 16}, {ram(kSp - 0x800), 0x800}},
          .max_dispatches = 100000,
          .writes = kWrites};
}

bool in_range(const Case& k) { return static_cast<u32>(k.b2) - 0x3Du < 0x1E7; }
bool first_form(const Case& k) { return in_range(k) && k.mode == 1 && k.count <= 2; }
u32 limited(u16 h) { return h < 1000 ? h : 999; }

// The bar's colour from the phase before the move.
u64 bar_colour(i32 phase) {
  const u32 g = static_cast<u32>(2 * phase + 1) & 0xFF;
  return 0x80000000u | g << 16 | g << 8 | 0xFF;
}
// The step after a call: complemented when the phase is outside 5..112.
bool outside(i32 phase) { return static_cast<u32>(phase - 5) >= 0x6C; }
i32 next_step(i32 phase, i32 step) { return outside(phase) ? ~step : step; }

struct Want {
  u32 target, ra;
  std::vector<u64> args;
  u64 colour;
  u32 depth;
  i64 slot0 = -1;  // the ninth argument where the callee takes one
};

u64 w(i64 v) { return sx(static_cast<u32>(v)); }

// What each routine should call, in order, for a case.
std::vector<Want> expected(const Twin& t, const Case& k) {
  std::vector<Want> r;
  const i64 b1 = k.b1, b2 = k.b2;
  u64 colour = kColourBefore;
  const u32 depth = kDepthBefore;
  r.push_back({kClip, t.clip_open, {0, 0x27F, 0x14, 0x1BE}, colour, depth});
  if (in_range(k)) {
    const bool first = first_form(k);
    const u32 name = kRecord + t.name_at;
    const u64 number = sx(static_cast<u32>(kNumber));
    if (first) {
      // The depth word is set for the band's set-up and put back before the name.
      r.push_back({kFilter, t.filter, {1, 1}, colour, kBandDepth});
      r.push_back({kBlend, t.blend, {1, 0}, colour, kBandDepth});
      colour = kBand;
      r.push_back({kQuad, t.band, {0, w(b2 - 0x5D), 0x280, w(b2 - 0x5D), 0, w(b2), 0x280, w(b2)}, colour,
                   kBandDepth, 1});
      i32 sum = 0;
      for (u32 i = 0; i < k.count; ++i) {
        const i8 ch = static_cast<i8>(k.name[i]);
        r.push_back({kPrinter, t.name, {kNameFormat, 10, w(ch)}, colour, depth});
        colour = kNeutral;  // the printer's
        sum += width10(ch);
      }
      const i64 x = static_cast<i16>(b1 + sum + 0x1E8), y = static_cast<i16>(b2 - 8);
      r.push_back({kQuad, t.bar, {w(x), w(y), w(x + 48), w(y), w(x), w(y + 4), w(x + 48), w(y + 4)},
                   bar_colour(k.phase), depth, 1});
      colour = kNeutral;
      r.push_back({kHeading, t.heading, {number, w(b2), 11}, colour, depth});
      if (t.start == kFirst)
        r.push_back({kThreeParts, t.value, {sx(rd32(kRecord)), w(b1 + 0x12C), w(b2 - 8), 11, 5}, colour, depth});
      else
        r.push_back({kHundred, t.value, {limited(k.half), w(b2), 11}, colour, depth});
      r.push_back({kPrinter, t.text, {kNameText, w(b1 + 0x1E8), w(b2 - 0x1C), 10, 11, name}, colour, depth});
      r.push_back({kFrames, t.count, {w(b1 + 0x1E0), w(b2 - 0x36), 0}, colour, depth});
    } else {
      r.push_back({kHeading, t.plain_heading, {number, w(b2), 13}, colour, depth});
      colour = kNeutral;
      if (t.start == kFirst)
        r.push_back(
            {kThreeParts, t.plain_value, {sx(rd32(kRecord)), w(b1 + 0x12C), w(b2 - 8), 10, 5}, colour, depth});
      else
        r.push_back({kHundred, t.plain_value, {limited(k.half), w(b2), 12}, colour, depth});
      r.push_back({kPrinter, t.plain_text, {kNameText, w(b1 + 0x1E8), w(b2 - 0x1C), 10, 13, name}, colour, depth});
    }
    const u64 a = *ram(kRecord + t.byte34), b = *ram(kRecord + t.byte38);
    const u32* c = t.closing;
    r.push_back({kFilter, c[0], {1, 1}, colour, depth});
    r.push_back({kBlend, c[1], {1, 1}, colour, depth});
    r.push_back({kLine, c[2], {w(b1 + 0xD2), w(b2 - 0x39), 0}, kNeutral, depth});
    r.push_back({kIcon, c[3], {b, w(b1 + 0xD2), w(b2 - 0x39), 0}, kNeutral, depth});
    r.push_back({kLine, c[4], {w(b1 + 0xA0), w(b2 - 0x4A), 0}, kNeutral, depth});
    r.push_back({kIcon, c[5], {a, w(b1 + 0xA0), w(b2 - 0x4A), 0}, kNeutral, depth});
    r.push_back({kFrameIcon, c[6], {a, w(b1 + 0xDC), w(b2 - 0x4E)}, kNeutral, depth});
    r.push_back({kFrameIcon, c[7], {b, w(b1 + 0x10E), w(b2 - 0x3C)}, kNeutral, depth});
    r.push_back({kClosing, c[8], {w(b2)}, kNeutral, depth});
    colour = kNeutral;
  }
  r.push_back({kClip, t.clip_close, {0, 0x27F, 0, 0x1BF}, colour, depth});
  return r;
}

void expect_calls(const std::vector<Want>& want) {
  ASSERT_EQ(g_seen.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "call " << i << " to 0x" << std::hex << want[i].target);
    const Seen& s = g_seen[i];
    EXPECT_EQ(s.target, want[i].target);
    EXPECT_EQ(s.ra, want[i].ra);
    for (std::size_t j = 0; j < want[i].args.size(); ++j) EXPECT_EQ(s.r[j], want[i].args[j]) << "argument " << j;
    EXPECT_EQ(s.colour, want[i].colour) << "colour doubleword";
    EXPECT_EQ(s.depth, want[i].depth) << "depth word";
    if (want[i].slot0 >= 0) {
      EXPECT_EQ(s.stack[0], static_cast<u32>(want[i].slot0)) << "ninth argument";
    }
  }
}

// The routines' own charges on each path, summed from their blocks.
u64 charge(const Twin& t, const Case& k) {
  const bool one = t.start == kFirst;
  if (!in_range(k)) return 21 + 4 + (one ? 4 : 5) + 12;
  const u64 closing = 2 + 3 + 8 + 5 + 4 + 5 + 4 + 4 + 2 + (one ? 1 + 4 : 5) + 12;
  const u64 head = 21 + 4 + (one ? 6 : 12);
  if (!first_form(k)) {
    const u64 plain = one ? 4 + 11 + 13 + 6 : 5 + 9 + 11 + 6;
    return head + (k.mode == 1 ? 6 : 0) + plain + closing;
  }
  const u64 band = 6 + 6 + 4 + 16 + 3;
  const u64 names = k.count == 0 ? (one ? 28 : 25) : (one ? 30 : 26) + 12u * k.count + 2;
  const u64 bar = 19 + (outside(k.phase) ? 3 : 0) + 29;
  const u64 after = one ? 8 + 6 + 8 + 4 + 2 : 8 + 4 + 8 + 4 + 2;
  return head + band + names + bar + after + closing;
}

// The routine's frame after a run, byte for byte: the saves, a0's word, the
// two record bytes, the layout words of the form taken and, in the first
// form, the bar's rectangle, colour bytes and ninth argument; every other
// byte keeps the fill.
std::vector<u8> expected_frame(const Twin& t, const Case& k) {
  std::vector<u8> f(0x110, 0xA5);
  const auto put = [&f](u32 at, u64 v, u32 bytes) {
    for (u32 i = 0; i < bytes; ++i) f[at + i] = static_cast<u8>(v >> (8 * i));
  };
  const u32 saved[10] = {s0, s1, s2, s3, s4, s5, s6, s7, fp, ra};
  for (u32 i = 0; i < 10; ++i) put(0x70 + 0x10 * i, saved[i] == ra ? 0x1000 : harness::register_mark(saved[i]), 8);
  put(0x30, kNumber, 4);
  if (!in_range(k)) return f;
  const bool one = t.start == kFirst;
  put(0x34, *ram(kRecord + t.byte34), 4);
  put(0x38, *ram(kRecord + t.byte38), 4);
  if (!one) put(0x3C, limited(k.half), 4);
  const i64 b1 = k.b1, b2 = k.b2;
  struct Slot {
    u32 at;
    i64 v;
    bool plain;  // also in the plain form
  };
  const std::vector<Slot> slots =
      one ? std::vector<Slot>{{0x44, b1 + 0x12C, false}, {0x64, b1 + 0x1E8, false}, {0x58, b2 - 0x1C, false},
                              {0x60, b1 + 0x1E0, false}, {0x50, b2 - 0x36, false}, {0x54, b1 + 0xD2, true},
                              {0x4C, b2 - 0x39, true},   {0x3C, b1 + 0xA0, true},  {0x5C, b1 + 0xDC, true},
                              {0x40, b2 - 0x4E, true},   {0x68, b1 + 0x10E, true}, {0x48, b2 - 0x3C, true}}
          : std::vector<Slot>{{0x60, b1 + 0x1E8, false}, {0x54, b2 - 0x1C, false}, {0x5C, b1 + 0x1E0, false},
                              {0x4C, b2 - 0x36, false},  {0x50, b1 + 0xD2, true},  {0x48, b2 - 0x39, true},
                              {0x58, b1 + 0xDC, true},   {0x40, b2 - 0x4E, true},  {0x64, b1 + 0x10E, true},
                              {0x44, b2 - 0x3C, true}};
  const bool first = first_form(k);
  for (const Slot& s : slots)
    if (first || s.plain) put(s.at, static_cast<u64>(s.v), 4);
  if (first) {
    i32 sum = 0;
    for (u32 i = 0; i < k.count; ++i) sum += width10(static_cast<i8>(k.name[i]));
    put(0x00, 1, 4);
    put(0x10, static_cast<u64>(b1 + sum + 0x1E8), 2);
    put(0x12, static_cast<u64>(b2 - 8), 2);
    put(0x14, 0x30, 2);
    put(0x16, 4, 2);
    const u64 colour = bar_colour(k.phase);
    put(0x20, colour, 3);
  }
  return f;
}

class Twins : public AnsweredTextTest {
 protected:
  void SetUp() override {
    AnsweredTextTest::SetUp();
    answers_in_turn::observe = [](EeContext& c, u32 target) {
      if (ours(static_cast<u32>(c.gpr[ra].lo))) note(c, target);
    };
    g_below = kit::probe_hook;
    kit::probe_hook = &probe;
  }
  void TearDown() override {
    kit::probe_hook = g_below;
    AnsweredTextTest::TearDown();
  }

  // A checked run: the calls in order, the phase and step, the saved
  // registers and the charges of the routine's own blocks.
  static harness::Outcome check(const Twin& t, const Case& k) {
    const harness::Setup s = setup(t, k);
    const harness::Outcome o = harness::checked_run(t.start, s);
    expect_calls(expected(t, k));
    const std::vector<u8> frame(ram(kSp - 0x110), ram(kSp));
    const std::vector<u8> want = expected_frame(t, k);
    for (u32 i = 0; i < 0x110; ++i) EXPECT_EQ(int{frame[i]}, int{want[i]}) << "frame byte sp+0x" << std::hex << i;
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, t8, t9, sp,
                                                gp, ra}))
        << "s0-s7 and fp restored";
    if (first_form(k)) {
      const i32 step = next_step(k.phase, k.step);
      EXPECT_EQ(rd32(kStep), static_cast<u32>(step));
      EXPECT_EQ(rd32(kPhase), static_cast<u32>(k.phase + 5 * step));
      EXPECT_EQ(rd64(kBlendWord), 0x44u);
    } else {
      EXPECT_EQ(rd32(kPhase), static_cast<u32>(k.phase)) << "the bar only in the first form";
      EXPECT_EQ(rd32(kStep), static_cast<u32>(k.step));
      EXPECT_EQ(rd64(kBlendWord), kBlendBefore);
    }
    EXPECT_EQ(rd32(kDepth), kDepthBefore) << "the depth word restored";
    EXPECT_EQ(harness::own_cycles(t.start, t.start, t.end, s).own, charge(t, k));
    return o;
  }
};

// ---- the clip window and the range of b2 -------------------------------------------------------------

TEST_F(Twins, OutsideTheRangeOnlyTheClipWindowIsSet) {
  for (const Twin& t : kTwins) {
    for (const i32 b2 : {0x3C, 0x224, -1, 0x7FFFFFFF, i32{-0x7FFFFFFF - 1}}) {
      for (const u16 count : {u16{0}, u16{3}}) {
        SCOPED_TRACE(testing::Message() << t.what << " b2 " << b2 << " count " << count);
        Case k;
        k.b2 = b2;
        k.count = count;
        const harness::Outcome o = check(t, k);
        ASSERT_EQ(g_seen.size(), 2u);
        EXPECT_TRUE(prints().empty());
        EXPECT_EQ(o.cycles, charge(t, k)) << "no callee of the unit runs";
        EXPECT_EQ(o.ctx.gpr[a0].lo, 0u);
        EXPECT_EQ(rd64(kColourWord), kColourBefore);
      }
    }
  }
}

TEST_F(Twins, TheRangesEdgesDrawThePanel) {
  for (const Twin& t : kTwins) {
    for (const i32 b2 : {0x3D, 0x223}) {
      for (const u16 count : {u16{0}, u16{5}}) {
        SCOPED_TRACE(testing::Message() << t.what << " b2 " << b2 << " count " << count);
        Case k;
        k.b2 = b2;
        k.count = count;
        check(t, k);
      }
    }
  }
}

// ---- the two forms ------------------------------------------------------------------------------------

TEST_F(Twins, ThePlainFormForOtherModesAndLargerCounts) {
  const struct {
    i64 mode;
    u16 count;
  } cases[] = {{0, 0}, {2, 1}, {-1, 2}, {i64{0x100000001}, 0}, {1, 3}, {1, 0x8002}, {1, 0xFFFF}};
  for (const Twin& t : kTwins) {
    for (const auto& m : cases) {
      SCOPED_TRACE(testing::Message() << t.what << " mode " << m.mode << " count " << m.count);
      Case k;
      k.mode = m.mode;
      k.count = m.count;
      ASSERT_FALSE(first_form(k));
      check(t, k);
      EXPECT_EQ(rd64(kColourWord), kNeutral);
    }
  }
}

TEST_F(Twins, CountZeroDrawsTheBandAndTheBarWithoutPrinting) {
  for (const Twin& t : kTwins) {
    SCOPED_TRACE(t.what);
    Case k;
    k.count = 0;
    check(t, k);
    for (const Seen& s : g_seen) EXPECT_NE(s.ra, t.name) << "no character printed";
    const Seen& bar = g_seen[4];
    EXPECT_EQ(bar.r[0], 0x40u + 0x1E8) << "the bar at b1 + 0x1E8";
  }
}

TEST_F(Twins, TheNameLoopPrintsEachSignedByteAndSumsTheWidths) {
  const struct {
    u16 count;
    std::vector<u8> name;
  } cases[] = {
      {1, {0xC1, '7', 0}},
      {2, {0xC1, '7', '3', 0xF0}},
      {2, {'F', 0x9A, '9'}},   // a negative advance first
      {2, {0x80, 0xFF, 'A'}},  // both with the sign bit
  };
  for (const Twin& t : kTwins) {
    for (const auto& n : cases) {
      SCOPED_TRACE(testing::Message() << t.what << " count " << n.count << " first byte " << int{n.name[0]});
      Case k;
      k.count = n.count;
      k.name = n.name;
      check(t, k);
      std::string printed;
      for (u32 i = 0; i < n.count; ++i) printed += static_cast<char>(n.name[i]);
      EXPECT_EQ(text(glyphs()).substr(0, n.count), printed);
    }
  }
}

TEST_F(Twins, TheBarsHalfwordsAreSigned) {
  // x = b1 + widths + 0x1E8 stored as a halfword and read back signed.
  for (const Twin& t : kTwins) {
    for (const i32 b1 : {0x7E00, 0x7E18, -0x300}) {
      SCOPED_TRACE(testing::Message() << t.what << " b1 " << b1);
      Case k;
      k.b1 = b1;
      k.count = 2;
      check(t, k);
    }
  }
}

TEST_F(Twins, TheTwoFrameBytesAreReadUnsigned) {
  // The bytes kept at sp+0x34 and sp+0x38 with their top bit clear, set, and
  // one of each; both forms.
  for (const Twin& t : kTwins) {
    for (const u8 fill : {u8{0x10}, u8{0x7F}, u8{0xE0}, u8{0xFC}}) {
      for (const i64 mode : {i64{1}, i64{0}}) {
        SCOPED_TRACE(testing::Message() << t.what << " fill " << int{fill} << " mode " << mode);
        Case k;
        k.fill = fill;
        k.mode = mode;
        k.count = 1;
        check(t, k);
        const Seen& icon = g_seen[g_seen.size() - 5];  // the icon of the byte at sp+0x34
        EXPECT_EQ(icon.target, kIcon);
        EXPECT_EQ(icon.r[0], static_cast<u64>(*ram(kRecord + t.byte34)));
      }
    }
  }
}

// ---- the pulsing bar --------------------------------------------------------------------------------------

TEST_F(Twins, ThePhaseMovesByFiveStepsAndTheStepTurnsOutsideTheWindow) {
  const struct {
    i32 phase, step, phase_after, step_after;
  } cases[] = {
      {4, 1, -6, -2},     {5, 1, 10, 1},      {112, 1, 117, 1}, {113, 1, 103, -2}, {113, -2, 118, 1},
      {4, -2, 9, 1},      {60, -2, 50, -2},   {-1, 1, -11, -2}, {0, 0, -5, -1},    {200, 3, 180, -4},
  };
  for (const Twin& t : kTwins) {
    for (const auto& p : cases) {
      SCOPED_TRACE(testing::Message() << t.what << " phase " << p.phase << " step " << p.step);
      ASSERT_EQ(next_step(p.phase, p.step), p.step_after) << "the table against the rule";
      Case k;
      k.count = 1;
      k.phase = p.phase;
      k.step = p.step;
      check(t, k);
      EXPECT_EQ(rd32(kPhase), static_cast<u32>(p.phase_after));
      EXPECT_EQ(rd32(kStep), static_cast<u32>(p.step_after));
    }
  }
}

TEST_F(Twins, ThePhaseBouncesBetweenTheWindowsEdgesOverManyCalls) {
  for (const Twin& t : kTwins) {
    SCOPED_TRACE(t.what);
    Case k;
    k.count = 2;
    k.phase = 100;
    k.step = 1;
    u32 turned = 0;
    for (u32 call = 0; call < 40; ++call) {
      SCOPED_TRACE(call);
      const i32 step = next_step(k.phase, k.step);
      turned += step != k.step;
      check(t, k);
      ASSERT_EQ(rd32(kPhase), static_cast<u32>(k.phase + 5 * step));
      k.phase = static_cast<i32>(rd32(kPhase));
      k.step = static_cast<i32>(rd32(kStep));
    }
    EXPECT_GE(turned, 4u) << "both edges crossed";
  }
}

// ---- the second routine's halfword --------------------------------------------------------------------

TEST_F(Twins, TheSecondRoutinesHalfwordIsShownUpTo999) {
  for (const u16 half : {u16{0}, u16{999}, u16{1000}, u16{1234}, u16{0x7FFF}, u16{0x8000}, u16{0xFFFF}}) {
    for (const u16 count : {u16{1}, u16{3}}) {
      SCOPED_TRACE(testing::Message() << "halfword " << half << " count " << count);
      Case k;
      k.half = half;
      k.count = count;
      check(kTwins[1], k);
      const Seen* value = nullptr;
      for (const Seen& s : g_seen)
        if (s.target == kHundred) value = &s;
      ASSERT_NE(value, nullptr);
      EXPECT_EQ(value->r[0], half < 1000 ? half : 999u);
    }
  }
}

// ---- charges ----------------------------------------------------------------------------------------------

TEST_F(Twins, EachPathChargesItsStatedBlocks) {
  const struct {
    const char* what;
    i32 b2;
    i64 mode;
    u16 count;
    i32 phase;
    u64 first, second;  // the two routines' own charges
  } cases[] = {
      {"b2 out of range", 0x224, 1, 0, 50, 21 + 4 + 4 + 12, 21 + 4 + 5 + 12},
      {"mode 0", 0x100, 0, 0, 50, 119, 122},
      {"count 3", 0x100, 1, 3, 50, 125, 128},
      {"count 0", 0x100, 1, 0, 50, 224, 225},
      {"count 0, the step turned", 0x100, 1, 0, 113, 227, 228},
      {"count 1", 0x100, 1, 1, 50, 240, 240},
      {"count 2", 0x100, 1, 2, 50, 252, 252},
      {"count 2, the step turned", 0x100, 1, 2, 4, 255, 255},
  };
  for (const auto& p : cases) {
    for (const Twin& t : kTwins) {
      SCOPED_TRACE(testing::Message() << t.what << ", " << p.what);
      Case k;
      k.b2 = p.b2;
      k.mode = p.mode;
      k.count = p.count;
      k.phase = p.phase;
      const u64 want = t.start == kFirst ? p.first : p.second;
      EXPECT_EQ(charge(t, k), want) << "the rule against the table";
      EXPECT_EQ(harness::own_cycles(t.start, t.start, t.end, setup(t, k)).own, want);
    }
  }
}

// ---- every entry ----------------------------------------------------------------------------------------

TEST_F(Twins, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  const std::vector<u32> mine = harness::entries_in<L>({{kFirst, kEnd}});
  EXPECT_EQ(mine.size() - 1, 50u);
  const harness::Setup s{.init =
                             [](EeContext& c) {
                               Case k;
                               k.count = 2;
                               state(k);
                               record(kTwins[0], k);
                               zero_registers(c, kSp, kGp);
                               // The frame above sp as the routines made it.
                               wr64(kSp + 0x100, 0x1000);
                               for (u32 o = 0x30; o < 0x70; o += 4) wr32(kSp + o, 0x100);
                               // Records, name and bases for the inner entries.
                               c.gpr[s5].lo = kRecord, c.gpr[s3].lo = kRecord, c.gpr[v0].lo = kRecord;
                               c.gpr[s6].lo = kRecord + 6, c.gpr[s0].lo = 0x5F0000, c.gpr[a3].lo = 0x440000;
                               c.gpr[s1].lo = 0x40, c.gpr[s2].lo = 0x100, c.gpr[fp].lo = 0xF8, c.gpr[s7].lo = 0xB6;
                             },
                         .max_dispatches = 100000,
                         .writes = kWrites,
                         .frame = 0x110};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
