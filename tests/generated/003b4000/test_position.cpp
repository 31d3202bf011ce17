// The screen-position page of unit 0x3B4000 and its frame boxes (with the
// harness probes). Unit 0x3B8000 is a stand-in that keeps the quad each call
// of 0x3BB680 is given; every other unit (0x3B0000's label routine among
// them) is a recording stub. The box table, the quad template, the two base
// positions and the offsets are fixtures.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "tests/generated/003b4000/unit_3b4000.h"
#include "tests/generated/common/quad_capture.h"

QUAD_CAPTURE_UNIT()

namespace {

using namespace unit_test;
using namespace u3b4000;

constexpr u32 kX = 0x439C94, kY = 0x439C95, kShown = gp_at(-0x6348);
constexpr u32 kBaseX = gp_at(-0x6340), kBaseY = gp_at(-0x633C);
constexpr u32 kBoxes = 0x51E518, kTemplate = 0x4401D8;
constexpr u32 kBoxesFrame = 0xD0, kPageFrame = 0x40;
constexpr u32 kSound = 0x374CD8, kApply = 0x399328, kLabel = 0x3B15F8, kText = 0x3C6C60, kSend = 0x3BB680;
constexpr u32 kRight = 1u << 13, kLeft = 1u << 15, kDown = 1u << 14, kUp = 1u << 12, kReset = 0x10;

// Boxes with the sign bit set in each field and sums that leave 16 bits.
constexpr i16 kBoxTable[6][4] = {{24, 40, 592, 368},        {-16, -8, 32, 16},    {0x1234, -0x55, 0x0F0F, -0x7FFF},
                                 {-1, 0x7FFF, -0x8000, 1}, {100, 200, 0, 0},     {320, 224, -20, -10}};
// The base positions: x near the top of the signed range, so that the
// 32-bit sum wraps and is sign-extended; y negative.
constexpr u32 kBaseXValue = 0x7FFFFFF0, kBaseYValue = 0xFFFFFF80;

void fixtures() {
  for (u32 i = 0; i < 6; ++i)
    for (u32 f = 0; f < 4; ++f) wr16(kBoxes + 8 * i + 2 * f, static_cast<u16>(kBoxTable[i][f]));
  for (u32 i = 0; i < 72; ++i) ram(kTemplate)[i] = static_cast<u8>(0x93 + 0x2D * i);
  wr32(kBaseX, kBaseXValue);
  wr32(kBaseY, kBaseYValue);
  // neighbours of the two offsets and of the flag, distinct and non-zero
  ram(kX - 1)[0] = 0x81;
  ram(kY + 1)[0] = 0x7E;
  wr16(kShown - 2, 0xA55A);
  wr16(kShown + 2, 0x5AA5);
}

// The quad of box i: the template with 16x, 16y, 16(x + w), 16(y + h) added
// to the vertices' halfwords, each add kept to 16 bits.
std::array<u8, 72> want_quad(u32 i) {
  std::array<u8, 72> q;
  std::memcpy(q.data(), ram(kTemplate), 72);
  const auto add16 = [&q](u32 at, i32 v) {
    const u16 r = static_cast<u16>((q[at] | q[at + 1] << 8) + v);
    q[at] = static_cast<u8>(r);
    q[at + 1] = static_cast<u8>(r >> 8);
  };
  const i32 x = kBoxTable[i][0], y = kBoxTable[i][1], w = kBoxTable[i][2], h = kBoxTable[i][3];
  for (u32 at : {0x08u, 0x28u}) add16(at, 16 * x);
  for (u32 at : {0x18u, 0x38u}) add16(at, 16 * (x + w));
  for (u32 at : {0x0Au, 0x1Au}) add16(at, 16 * y);
  for (u32 at : {0x2Au, 0x3Au}) add16(at, 16 * (y + h));
  return q;
}

class Position : public EveryUnitTest<kSp, kGp> {
 protected:
  void SetUp() override {
    EveryUnitTest::SetUp();
    quad_capture::quads().clear();
  }
};

// The calls of the boxes routine from `from` on: six quads at sp, then the
// four marker texts.
void expect_boxes_calls(const harness::Outcome& o, std::size_t from, u32 frame_sp) {
  ASSERT_GE(o.calls.size(), from + 10);
  for (u32 i = 0; i < 6; ++i) {
    const harness::StubCall& k = o.calls[from + i];
    EXPECT_EQ(k.target, kSend) << i;
    EXPECT_EQ(k.a[0], frame_sp) << i;
    EXPECT_EQ(k.a[1], 0xFFFF0u) << i;
    EXPECT_EQ(k.a[2], 0u) << i;
  }
  const u32 texts[4][3] = {{0x5F64B8, 144, 236}, {0x5F64C0, 480, 236}, {0x5F64A8, 312, 108}, {0x5F64B0, 312, 364}};
  for (u32 i = 0; i < 4; ++i) {
    const harness::StubCall& k = o.calls[from + 6 + i];
    EXPECT_EQ(k.target, kText) << i;
    EXPECT_EQ(k.a[0], texts[i][0]) << i;
    EXPECT_EQ(k.a[1], texts[i][1]) << i;
    EXPECT_EQ(k.a[2], texts[i][2]) << i;
    EXPECT_EQ(k.a[3], 5u) << i;
  }
}

// The quads the last run (the plain one) sent.
void expect_quads() {
  const auto& q = quad_capture::quads();
  ASSERT_TRUE(q.size() >= 6 && q.size() % 6 == 0) << q.size() << ": six quads a run";
  for (u32 i = 0; i < 6; ++i) EXPECT_EQ(q[q.size() - 6 + i], want_quad(i)) << "box " << i;
}

// Own charges: 38 words before the box loop, 65 in each pass of it with the
// copy loop's 11 once more, and 31 for the texts and the return.
constexpr u64 kBoxesCycles = 38 + 6 * (65 + 11) + 31;

TEST_F(Position, TheBoxesPatchOneTemplateCopyPerBoxAndDrawFourMarkerTexts) {
  const harness::Outcome o = run(0x3B4718, [](EeContext&) { fixtures(); });
  ASSERT_EQ(o.calls.size(), 10u);
  expect_boxes_calls(o, 0, kSp - kBoxesFrame);
  expect_quads();
  // the table's copy in the frame, and the last box's quad left at sp
  for (u32 b = 0; b < 48; ++b) EXPECT_EQ(ram(kSp - kBoxesFrame + 0x50)[b], ram(kBoxes)[b]) << b;
  EXPECT_EQ(0, std::memcmp(ram(kSp - kBoxesFrame), want_quad(5).data(), 72));
  for (const harness::Span& s : o.stores) EXPECT_TRUE(s.addr >= kSp - kBoxesFrame && s.addr < kSp) << s.addr;
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {at, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, gp, sp, ra}));
  EXPECT_EQ(o.cycles, kBoxesCycles);
}

TEST_F(Position, TheBoxTableIsCopiedByteForByteIntoTheFrame) {
  // every byte of the table distinct: a doubleword copied from the wrong
  // half or offset shows in the quads and the frame copy
  const harness::Outcome o = run(0x3B4718, [](EeContext&) {
    fixtures();
    for (u32 b = 0; b < 48; ++b) ram(kBoxes)[b] = static_cast<u8>(0xF1 - 5 * b);
  });
  for (u32 b = 0; b < 48; ++b) EXPECT_EQ(ram(kSp - kBoxesFrame + 0x50)[b], static_cast<u8>(0xF1 - 5 * b)) << b;
  const auto& q = quad_capture::quads();
  ASSERT_TRUE(q.size() >= 6 && q.size() % 6 == 0) << q.size();
  for (u32 i = 0; i < 6; ++i) {
    std::array<u8, 72> want;
    std::memcpy(want.data(), ram(kTemplate), 72);
    const auto field = [i](u32 f) { return static_cast<i16>(rd16(kBoxes + 8 * i + 2 * f)); };
    const auto add16 = [&want](u32 at, i32 v) {
      const u16 r = static_cast<u16>((want[at] | want[at + 1] << 8) + v);
      want[at] = static_cast<u8>(r);
      want[at + 1] = static_cast<u8>(r >> 8);
    };
    for (u32 at : {0x08u, 0x28u}) add16(at, 16 * field(0));
    for (u32 at : {0x18u, 0x38u}) add16(at, 16 * (field(0) + field(2)));
    for (u32 at : {0x0Au, 0x1Au}) add16(at, 16 * field(1));
    for (u32 at : {0x2Au, 0x3Au}) add16(at, 16 * (field(1) + field(3)));
    EXPECT_EQ(q[q.size() - 6 + i], want) << "box " << i;
  }
  EXPECT_EQ(o.cycles, kBoxesCycles);
}

// ---- one frame of the page ----------------------------------------------------------------------------

// Own words of the page: 118 on the longest path; a refused sum skips 12
// (horizontal) or 7 (vertical) words, an accepted sum without a step 10 or
// 5; no reset bit skips 7, the bit with the flag at 0 skips 5.
enum class Axis { moved, still, refused };
enum class Reset { none, ignored, done };
u64 page_cycles(Axis h, Axis v, Reset r) {
  u64 n = 118 + kBoxesCycles;
  n -= h == Axis::refused ? 12 : h == Axis::still ? 10 : 0;
  n -= v == Axis::refused ? 7 : v == Axis::still ? 5 : 0;
  n -= r == Reset::none ? 7 : r == Reset::ignored ? 5 : 0;
  return n;
}

struct Frame {
  u64 m, b;
  i8 x, y;
  u16 shown;
};

harness::Outcome page(const Frame& f) {
  return harness::checked_run(0x3B4938, {.init = from_marked(kSp, kGp,
                                                             [f](EeContext& c) {
                                                               fixtures();
                                                               ram(kX)[0] = static_cast<u8>(f.x);
                                                               ram(kY)[0] = static_cast<u8>(f.y);
                                                               wr16(kShown, f.shown);
                                                               c.gpr[a0].lo = f.m;
                                                               c.gpr[a1].lo = f.b;
                                                             }),
                                         .writes = {{kX, 2}, {kShown, 2}}});
}

// The page's calls after its sounds: the position applied, the boxes, the
// two labelled values and their texts, the last by the closing jump.
void expect_page_calls(const harness::Outcome& o, const std::vector<u32>& sounds, i8 x, i8 y) {
  ASSERT_EQ(o.calls.size(), sounds.size() + 1 + 10 + 6);
  for (std::size_t i = 0; i < sounds.size(); ++i) {
    EXPECT_EQ(o.calls[i].target, kSound) << i;
    EXPECT_EQ(o.calls[i].a[0], sounds[i]) << i;
    EXPECT_EQ(o.calls[i].a[1], 0u) << i;
  }
  const harness::StubCall& apply = o.calls[sounds.size()];
  EXPECT_EQ(apply.target, kApply);
  EXPECT_EQ(apply.a[0], sx(kBaseXValue + static_cast<u32>(i32{x})));
  EXPECT_EQ(apply.a[1], sx(kBaseYValue + static_cast<u32>(i32{y})));
  expect_boxes_calls(o, sounds.size() + 1, kSp - kPageFrame - kBoxesFrame);
  const std::size_t d = sounds.size() + 11;
  const struct {
    u32 target;
    u64 a[4];
    bool t_set;
    u64 t[3];
  } want[6] = {{kLabel, {0x5F6320, 376, 0, 0}, false, {}},
               {kText, {0x51E548, 10, 4, 70}, true, {376, 5, 0x5F6320}},
               {kText, {0x5F64C8, 40, 376, 8}, false, {}},
               {kLabel, {0x5F6478, 416, 0, 0}, false, {}},
               {kText, {0x51E548, 10, 4, 70}, true, {416, 5, 0x5F6478}},
               {kText, {0x5F64D0, 40, 416, 8}, false, {}}};
  for (u32 i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const harness::StubCall& k = o.calls[d + i];
    EXPECT_EQ(k.target, want[i].target);
    for (u32 r = 0; r < (want[i].target == kLabel ? 3u : 4u); ++r) EXPECT_EQ(k.a[r], want[i].a[r]) << r;
    if (want[i].t_set) {
      for (u32 r = 0; r < 3; ++r) EXPECT_EQ(k.t[r], want[i].t[r]) << r;
    }
  }
  // the text routine is jumped to with the caller's return address: it is
  // entered one level above the calls the page makes
  EXPECT_EQ(o.calls.back().depth + 1, apply.depth);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {at, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, gp, sp, ra}));
}

TEST_F(Position, MovementStaysWithinTheLimitsAndSoundsOnlyForAStep) {
  const struct {
    const char* what;
    u64 m;
    i8 x, y, x_after, y_after;
    Axis h, v;
  } cases[] = {
      {"43 + 4 is 47: accepted", kRight, 43, 5, 47, 5, Axis::moved, Axis::still},
      {"44 + 4 is 48: refused", kRight, 44, 5, 44, 5, Axis::refused, Axis::still},
      {"-43 - 4 is -47: accepted", kLeft, -43, -5, -47, -5, Axis::moved, Axis::still},
      {"-44 - 4 is -48: refused", kLeft, -44, -5, -44, -5, Axis::refused, Axis::still},
      {"47 - 4 back inside", kLeft, 47, 0, 43, 0, Axis::moved, Axis::still},
      {"-43 + 4 from a negative byte", kRight, -43, 0, -39, 0, Axis::moved, Axis::still},
      {"21 + 2 is 23: accepted", kDown, 0, 21, 0, 23, Axis::still, Axis::moved},
      {"22 + 2 is 24: refused", kDown, 0, 22, 0, 22, Axis::still, Axis::refused},
      {"-21 - 2 is -23: accepted", kUp, 0, -21, 0, -23, Axis::still, Axis::moved},
      {"-22 - 2 is -24: refused", kUp, 0, -22, 0, -22, Axis::still, Axis::refused},
      {"both horizontal bits", kRight | kLeft, 10, 3, 10, 3, Axis::still, Axis::still},
      {"both vertical bits", kDown | kUp, 10, 3, 10, 3, Axis::still, Axis::still},
      {"all four bits", kRight | kLeft | kDown | kUp, -7, -9, -7, -9, Axis::still, Axis::still},
      {"both axes at once", kRight | kDown, 0, 0, 4, 2, Axis::moved, Axis::moved},
      {"left and up at once", kLeft | kUp, 1, 1, -3, -1, Axis::moved, Axis::moved},
      {"the other bits move nothing", 0xFFFFFFFF00000FFFull | 0xFFFF0000ull, 12, -12, 12, -12, Axis::still,
       Axis::still},
      {"right among other bits", 0xFFFF0000ull | kRight | 0x0FFF, 12, -12, 16, -12, Axis::moved, Axis::still},
      {"an offset out of bounds stays without a step", 0, 100, -100, 100, -100, Axis::refused, Axis::refused},
      {"an offset out of bounds is not drawn back", kLeft | kDown, 100, -100, 100, -100, Axis::refused,
       Axis::refused},
      {"-128 + 4 is refused", kRight, -128, 0, -128, 0, Axis::refused, Axis::still},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    quad_capture::quads().clear();
    const harness::Outcome o = page({.m = k.m, .b = 0, .x = k.x, .y = k.y, .shown = 1});
    EXPECT_EQ(static_cast<i8>(ram(kX)[0]), k.x_after);
    EXPECT_EQ(static_cast<i8>(ram(kY)[0]), k.y_after);
    EXPECT_EQ(ram(kX - 1)[0], 0x81);
    EXPECT_EQ(ram(kY + 1)[0], 0x7E);
    std::vector<u32> sounds;
    if (k.h == Axis::moved) sounds.push_back(0x103F);
    if (k.v == Axis::moved) sounds.push_back(0x103F);
    expect_page_calls(o, sounds, k.x_after, k.y_after);
    expect_quads();
    // a sum within the limits is stored (one byte) even without a step
    std::vector<u32> offset_stores;
    for (const harness::Span& s : o.stores) {
      if (s.addr == kX || s.addr == kY) {
        EXPECT_EQ(s.size, 1u);
        offset_stores.push_back(s.addr);
      }
    }
    std::vector<u32> want_stores;
    if (k.h != Axis::refused) want_stores.push_back(kX);
    if (k.v != Axis::refused) want_stores.push_back(kY);
    EXPECT_EQ(offset_stores, want_stores);
    EXPECT_EQ(rd16(kShown), 1u);
    EXPECT_EQ(o.cycles, page_cycles(k.h, k.v, Reset::none));
  }
}

TEST_F(Position, TheResetBitClearsBothOffsetsOnlyOnceThePageWasShown) {
  const struct {
    const char* what;
    u64 m, b;
    i8 x, y;
    u16 shown;
    bool reset;
    std::vector<u32> sounds;
    Axis h, v;
  } cases[] = {
      {"shown: reset", 0, kReset, -47, 23, 1, true, {0x1040}, Axis::still, Axis::still},
      {"not shown: ignored", 0, kReset, -47, 23, 0, false, {}, Axis::still, Axis::still},
      {"every other action bit", 0, 0xFFFFFFFFFFFFFFEFull, -47, 23, 1, false, {}, Axis::still, Axis::still},
      {"a negative flag is shown", 0, kReset, 30, -20, 0x8000, true, {0x1040}, Axis::still, Axis::still},
      {"the flag's high byte alone", 0, kReset, 30, -20, 0x0100, true, {0x1040}, Axis::still, Axis::still},
      {"a step and the reset: both sounds, the reset last", kRight | kUp, kReset | 0xFF00, 43, 3, 1, true,
       {0x103F, 0x103F, 0x1040}, Axis::moved, Axis::moved},
      {"a refused step and the reset", kRight, kReset, 44, 0, 1, true, {0x1040}, Axis::refused, Axis::still},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    quad_capture::quads().clear();
    const harness::Outcome o = page({.m = k.m, .b = k.b, .x = k.x, .y = k.y, .shown = k.shown});
    const i8 dx = k.h == Axis::moved ? 4 : 0, dy = k.v == Axis::moved ? -2 : 0;
    const i8 x = k.reset ? 0 : static_cast<i8>(k.x + dx), y = k.reset ? 0 : static_cast<i8>(k.y + dy);
    EXPECT_EQ(static_cast<i8>(ram(kX)[0]), x);
    EXPECT_EQ(static_cast<i8>(ram(kY)[0]), y);
    EXPECT_EQ(ram(kX - 1)[0], 0x81);
    EXPECT_EQ(ram(kY + 1)[0], 0x7E);
    EXPECT_EQ(rd16(kShown), 1u);
    EXPECT_EQ(rd16(kShown - 2), 0xA55Au);
    EXPECT_EQ(rd16(kShown + 2), 0x5AA5u);
    expect_page_calls(o, k.sounds, x, y);
    if (k.reset) {
      // the vertical byte is cleared first, then the horizontal one
      ASSERT_GE(o.stores.size(), 2u);
      std::vector<u32> cleared;
      for (const harness::Span& s : o.stores) {
        if (s.addr == kX || s.addr == kY) cleared.push_back(s.addr);
      }
      ASSERT_GE(cleared.size(), 2u);
      EXPECT_EQ(cleared[cleared.size() - 2], kY);
      EXPECT_EQ(cleared.back(), kX);
    }
    const bool bit = (k.b & kReset) != 0;
    EXPECT_EQ(o.cycles, page_cycles(k.h, k.v, !bit ? Reset::none : k.reset ? Reset::done : Reset::ignored));
  }
}

TEST_F(Position, TheResetBitIsIgnoredInTheFirstFrameAfterThePageFlagsClear) {
  // frame 0: the clear; frames 1 and 2 hold the reset bit; each run starts
  // from what the one before left
  run(0x3B4930, [](EeContext&) { wr16(kShown, 1); }, {{kShown, 2}});
  ASSERT_EQ(rd16(kShown), 0u);
  Frame f{.m = 0, .b = kReset, .x = 40, .y = -20, .shown = rd16(kShown)};
  harness::reset_run();
  harness::Outcome o = page(f);
  EXPECT_EQ(call_targets(o).front(), kApply) << "no reset sound in the first frame";
  EXPECT_EQ(static_cast<i8>(ram(kX)[0]), 40);
  EXPECT_EQ(static_cast<i8>(ram(kY)[0]), -20);
  f = {.m = 0, .b = kReset, .x = static_cast<i8>(ram(kX)[0]), .y = static_cast<i8>(ram(kY)[0]), .shown = rd16(kShown)};
  EXPECT_EQ(f.shown, 1u);
  harness::reset_run();
  o = page(f);
  expect_page_calls(o, {0x1040}, 0, 0);
  EXPECT_EQ(ram(kX)[0], 0u);
  EXPECT_EQ(ram(kY)[0], 0u);
}

TEST_F(Position, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> entries = harness::entries_in<L>({{0x3B4718, 0x3B4930}, {0x3B4938, 0x3B4B18}});
  const std::vector<u32> numbers(entries.begin() + 1, entries.end());
  EXPECT_EQ(numbers, (std::vector<u32>{34, 35, 36, 37, 38, 39, 40, 41, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53}));
  harness::Setup s{.init = from_marked(kSp, kGp,
                                       [](EeContext& c) {
                                         fixtures();
                                         // the frame's saved registers return to 0x1000
                                         for (u32 off = 0; off < kBoxesFrame; off += 8) wr64(kSp + off, 0x1000);
                                         const std::pair<u32, u64> regs[] = {
                                             {s0, kSp + 0x50}, {s1, 0},          {s2, 0xFFFF0},
                                             {s3, kTemplate},  {v1, kTemplate},  {v0, kSp},
                                             {a0, 0x440218}};
                                         for (const auto& [r, v] : regs) c.gpr[r].lo = v;
                                       }),
                   .writes = {{kX, 2}, {kShown, 2}},
                   .frame = kBoxesFrame};
  const std::vector<std::string> failures = harness::sweep_entries<L>(entries, s);
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

}  // namespace
