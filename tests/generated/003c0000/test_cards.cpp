// The four ranking cards 0x3C3948 of unit 0x3C0000 over a fixture ranking
// block at 0x1FAC908 and the mode byte 0x43B7F8, with this unit's frame
// routines 0x3C3370 and 0x3C3648 real: every call into unit 0x3CC000 (the
// hand-on 0x3CD7E8, the texture flush 0x3CD998, the draw state 0x3CD868,
// the blended overlay 0x3CE398 and the frames' sprites 0x3CE418) with its
// registers, stack words, ra, colour doubleword and the cycles charged
// before it, and each frame call with its ra. Unit 0x3CC000 is the draw
// services' stand-in, which records the calls and here leaves a0-t3, v0 and
// v1 changed after each (frames_fixtures.h); the expectations follow the
// description step by step with its charges.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "generated/units/003cc000/e_003cc000.h"
#include "tests/generated/003c0000/frames_fixtures.h"
#include "tests/generated/common/draw_services.h"
#include "tests/generated/common/return_addresses.h"
#include "tests/generated/common/unit_test.h"
#include "tests/generated/common/zeroed_registers.h"

DRAW_SERVICES_UNIT()

namespace {

using namespace unit_test;
using namespace frames_fixtures;
using L = kit::UnitInfo<0x3C0000>;

constexpr u32 kCards = 0x3C3948, kCardsEnd = 0x3C3DC0, kCardBytes = 0x90;
constexpr u32 kHandOn = 0x3CD7E8, kFlush = 0x3CD998, kState = 0x3CD868, kOverlay = 0x3CE398;
constexpr u32 kColour = kGp - 0x69B8;
constexpr u64 kOldColour = 0x1122334455667788ull, kNeutral = 0x0000000080808080ull;

// One call into unit 0x3CC000 as the description gives it: the registers it
// states (index 0 = a0 ... 7 = t3), or a whole sprite call.
struct Want {
  u32 target, ra;
  std::vector<std::pair<u32, u64>> regs;
  bool sprite = false;
  Sprite s{};
  u64 colour = 0;
  u64 at = 0;
};

struct Case {
  const char* what;
  std::array<u32, 4> keys;
  u8 mode;
  i32 t;
};

// The description's steps over one case: the calls, the frames, the lifts
// left in sp+0x00 and +0x04, the colour, the card routine's own charges and
// the whole run's.
struct Model {
  std::vector<Want> calls;
  std::vector<return_addresses::Call> frames;
  u64 clock = 0, own = 0;
  u64 colour = kOldColour;
  i32 lift0 = 0, lift1 = 0;

  void charge(u64 n) {
    clock += n;
    own += n;
  }
  void call(u32 target, u32 ra, std::vector<std::pair<u32, u64>> regs) {
    calls.push_back({target, ra, std::move(regs), false, {}, colour, clock});
  }
  // Prepare (b, c) of entry n: hand on b and c, flush, draw state 0.
  void prepare(u32 n, std::array<u32, 4> ra) {
    charge(3), call(kHandOn, ra[0], {{0, 1}, {1, sx(texture_of(n))}});
    charge(3), call(kHandOn, ra[1], {{0, 1}, {1, sx(palette_of(n))}});
    charge(2), call(kFlush, ra[2], {{0, 1}});
    charge(3), call(kState, ra[3], {{0, 1}, {1, 0}});
  }
  void frame(bool mirror, u32 ra, u32 n, u32 x, u32 y, u32 w, u32 h) {
    frames.push_back({mirror ? kMirror : kFrame, ra, sx(texture_of(n)), sx(palette_of(n))});
    const std::vector<Sprite> s = frame_sprites(mirror, sx(texture_of(n)), sx(palette_of(n)), x, y, w, h, 20, 20);
    const std::array<u64, 10>& ch = mirror ? kMirrorCharges : kPlainCharges;
    u64 at = clock;
    for (std::size_t i = 0; i < 9; ++i) {
      at += ch[i];
      calls.push_back({kSprite, s[i].ra, {}, true, s[i], colour, at});
    }
    clock += total(ch);
  }
};

Model expected(const Case& k) {
  Model m;
  const u32 t = static_cast<u32>(k.t);
  const u32 t38 = 38u * t, t3 = 3u * t;
  const bool mode2 = k.mode == 2;
  const u32 absent = 123, large = 50;
  m.charge(15);
  if (mode2) {
    m.lift0 = m.lift1 = -90;
    m.charge(5);
  } else {
    m.charge(3);
  }
  u32 dx = 0, dy = 0;
  // entry 0
  m.charge(4);
  if (k.keys[0] == absent) {
    m.lift0 = 0, dx = 10, dy = static_cast<u32>(-60);
    m.charge(4);
  } else {
    m.charge(3);
    if (k.keys[0] == large) {
      m.charge(2);
      if (!mode2) {
        m.prepare(0, {0x3C39D4, 0x3C39E0, 0x3C39E8, 0x3C39F4});
        m.charge(15);
        m.frame(false, 0x3C3A30, 0, t38 - 361, t3 + 20, 292, 391);
        m.charge(3), m.call(kHandOn, 0x3C3A3C, {{0, 1}, {1, 0x193}});
        m.charge(3), m.call(kHandOn, 0x3C3A48, {{0, 1}, {1, 0x194}});
        m.charge(2), m.call(kFlush, 0x3C3A50, {{0, 1}});
        m.charge(3), m.call(kState, 0x3C3A5C, {{0, 1}, {1, 2}});
        m.charge(8), m.call(kOverlay, 0x3C3A7C,
                            {{0, 1}, {1, 0x193}, {2, 0x194}, {3, sx(t38 - 361)}, {4, sx(t3 + 20)}, {5, 292},
                             {6, 391}});
        m.charge(2);
      }
    } else {
      m.prepare(0, {0x3C3A90, 0x3C3A9C, 0x3C3AA4, 0x3C3AB0});
      m.charge(20);
      m.frame(false, 0x3C3B00, 0, t38 - 257, static_cast<u32>(m.lift0 / 4) + 20 + t3, 188, 256);
      m.charge(2);
    }
  }
  // entry 1
  m.charge(3);
  if (k.keys[1] != absent) {
    m.prepare(1, {0x3C3B30, 0x3C3B3C, 0x3C3B44, 0x3C3B50});
    m.charge(17);
    m.frame(false, 0x3C3B94, 1, t38 + dx - 360, dy + 216 - t3 + static_cast<u32>(m.lift0), 188, 256);
    m.charge(1);
  }
  // entry 2
  dx = 0, dy = 0;
  m.charge(2);
  if (k.keys[2] == absent) {
    m.lift1 = 0, dx = 10, dy = static_cast<u32>(-60);
    m.charge(4);
  } else {
    m.charge(3);
    if (k.keys[2] == large) {
      m.charge(2);
      if (!mode2) {
        m.prepare(2, {0x3C3BC0, 0x3C3BCC, 0x3C3BD4, 0x3C3BE0});
        m.charge(15);
        m.frame(true, 0x3C3C1C, 2, 708 - t38, t3 + 20, 292, 391);
        m.colour = kNeutral;
        m.charge(7), m.call(kHandOn, 0x3C3C38, {{0, 1}, {1, 0x193}});
        m.charge(3), m.call(kHandOn, 0x3C3C44, {{0, 1}, {1, 0x194}});
        m.charge(2), m.call(kFlush, 0x3C3C4C, {{0, 1}});
        m.charge(3), m.call(kState, 0x3C3C58, {{0, 1}, {1, 2}});
        m.charge(9), m.call(kOverlay, 0x3C3C7C,
                            {{0, 1}, {1, 0x193}, {2, 0x194}, {3, sx(1000 - t38)}, {4, sx(t3 + 20)},
                             {5, sx(static_cast<u32>(-292))}, {6, 391}});
        m.charge(2);
      }
    } else {
      m.prepare(2, {0x3C3C90, 0x3C3C9C, 0x3C3CA4, 0x3C3CB0});
      m.charge(21);
      m.frame(true, 0x3C3D04, 2, 708 - t38, t3 + static_cast<u32>(m.lift1 / 4) + 20, 188, 256);
      m.charge(2);
    }
  }
  // entry 3
  m.charge(3);
  if (k.keys[3] != absent) {
    m.charge(2), m.call(kState, 0x3C3D30, {{0, 1}, {1, 0}});
    m.charge(3), m.call(kHandOn, 0x3C3D3C, {{0, 1}, {1, sx(texture_of(3))}});
    m.charge(3), m.call(kHandOn, 0x3C3D48, {{0, 1}, {1, sx(palette_of(3))}});
    m.charge(2), m.call(kFlush, 0x3C3D50, {{0, 1}});
    m.charge(18);
    m.frame(true, 0x3C3D98, 3, 810 - dx - t38, dy + 216 - t3 + static_cast<u32>(m.lift1), 188, 256);
  }
  m.charge(10);
  return m;
}

const Case kCases[] = {
    {"every entry absent", {123, 123, 123, 123}, 0, 5},
    {"every entry absent in mode 2", {123, 123, 123, 123}, 2, 5},
    {"four small cards", {7, 8, 9, 10}, 0, 5},
    {"four small cards in mode 2: raised, step 0", {7, 8, 9, 10}, 2, 0},
    {"four small cards in mode 2, step -1", {7, 8, 9, 10}, 2, -1},
    {"two large cards with their overlays", {50, 8, 50, 9}, 0, 3},
    {"the large cards hidden in mode 2", {50, 8, 50, 9}, 2, 3},
    {"entries 0 and 2 absent in mode 2: the others moved, no lift", {123, 8, 123, 9}, 2, 7},
    {"entry 0 absent, a large right card, entry 3 absent, step -4", {123, 8, 50, 123}, 0, -4},
    {"key 50 on entries 1 and 3 is a small card", {7, 50, 123, 50}, 0, 1},
    {"keys beside 50 and 123", {49, 51, 122, 124}, 3, 2},
    {"keys with the sign bit: none absent, none large", {0x80000032, 0xFFFFFF85, 0x8000007B, 0xFFFFFFCE}, 0x82, 9},
    {"a step with the sign bit: the sums wrap", {50, 8, 50, 9}, 0, static_cast<i32>(0x80000001)},
    {"the largest step, small cards in mode 2", {7, 8, 9, 10}, 2, 0x7FFFFFFF},
    {"a hidden large card, entries 1 and 2 absent", {50, 123, 123, 7}, 2, 6},
    {"mode 1 with a large right card", {7, 8, 50, 9}, 1, 12},
};

class Cards : public frames_fixtures::Test {
 protected:
  void SetUp() override {
    frames_fixtures::Test::SetUp();
    watch_ = std::make_unique<return_addresses::Watch>(std::vector<u32>{kFrame, kMirror});
  }
  void TearDown() override {
    watch_.reset();
    frames_fixtures::Test::TearDown();
  }
  std::unique_ptr<return_addresses::Watch> watch_;

 public:
  static harness::Setup setup(const Case& k) {
    return {.init = from_marked(kSp, kGp,
                                [k](EeContext& c) {
                                  restart();
                                  return_addresses::rerun();
                                  write_block(k.keys);
                                  write_mode(k.mode);
                                  wr64(kColour, kOldColour);
                                  wr64(kColour - 8, 0x5A5A5A5A5A5A5A5Aull);
                                  wr64(kColour + 8, 0xA5A5A5A5A5A5A5A5ull);
                                  c.gpr[a0].lo = kBlock;
                                  c.gpr[a1].lo = sx(static_cast<u32>(k.t));
                                }),
            .memory = {{ram(kColour - 8), 24}, {ram(kBlock), 0x80}},
            .writes = {{kColour, 8}}};
  }
};

std::vector<return_addresses::Call> frames_logged() {
  std::vector<return_addresses::Call> r;
  for (const return_addresses::Call& c : return_addresses::log())
    if (c.target == kFrame || c.target == kMirror) r.push_back(c);
  return r;
}

TEST_F(Cards, TheCardsByKeyModeAndStep) {
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.what);
    const Model m = expected(k);
    const harness::Setup s = setup(k);
    const harness::Outcome o = harness::checked_run(kCards, s);
    ASSERT_EQ(seen().size(), m.calls.size());
    for (std::size_t i = 0; i < seen().size(); ++i) {
      SCOPED_TRACE(testing::Message() << "call " << i);
      const Want& w = m.calls[i];
      EXPECT_EQ(seen()[i].target, w.target);
      EXPECT_EQ(seen()[i].ra, w.ra);
      if (w.sprite) {
        EXPECT_EQ(sprite_of(seen()[i]), w.s);
      } else {
        for (const auto& [r, v] : w.regs) EXPECT_EQ(seen()[i].r[r], v) << "argument " << r;
      }
      EXPECT_EQ(seen()[i].colour, w.colour);
      EXPECT_EQ(cycles_before(seen()[i]), w.at) << "the cycles charged before the call";
    }
    EXPECT_EQ(frames_logged(), m.frames);
    EXPECT_EQ(o.cycles, m.clock);
    EXPECT_EQ(harness::own_cycles(kCards, kCards, kCardsEnd, s).own, m.own) << "the card routine's own charges";
    // The colour doubleword: neutral after a large right card, else untouched.
    EXPECT_EQ(rd64(kColour), m.colour);
    EXPECT_EQ(rd64(kColour - 8), 0x5A5A5A5A5A5A5A5Aull);
    EXPECT_EQ(rd64(kColour + 8), 0xA5A5A5A5A5A5A5A5ull);
    // The frame: the lifts at sp+0x00, +0x04, s0-s6 at sp+0x10..0x70, ra at +0x80.
    const u32 f = kSp - kCardBytes;
    EXPECT_EQ(static_cast<i32>(rd32(f)), m.lift0);
    EXPECT_EQ(static_cast<i32>(rd32(f + 4)), m.lift1);
    for (u32 r = s0; r <= s6; ++r) EXPECT_EQ(rd64(f + 0x10 + 0x10 * (r - s0)), harness::register_mark(r)) << r;
    EXPECT_EQ(rd64(f + 0x80), 0x1000u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    for (u32 r : {s0, s1, s2, s3, s4, s5, s6, s7, fp}) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r)) << r;
    // The block is only read.
    for (u32 off = 0; off < 0x80; off += 4) {
      if (off >= kKeys && off < kPalettes + 16) continue;
      EXPECT_EQ(rd32(kBlock + off), 0x5B000000u | off);
    }
  }
}

TEST_F(Cards, AllAbsentDrawsAndCallsNothing) {
  for (const u8 mode : {u8{0}, u8{2}}) {
    SCOPED_TRACE(mode);
    const harness::Outcome o = harness::checked_run(kCards, setup({"", {123, 123, 123, 123}, mode, 5}));
    EXPECT_TRUE(seen().empty());
    EXPECT_TRUE(o.calls.empty());
    EXPECT_TRUE(frames_logged().empty());
    // 15, the mode's 5 or 3, entry 0: 4 + 4, entry 1: 3, entry 2: 2 + 4, entry 3: 3, the epilogue 10.
    EXPECT_EQ(o.cycles, 15u + (mode == 2 ? 5u : 3u) + 8 + 3 + 6 + 3 + 10);
    EXPECT_EQ(rd64(kColour), kOldColour);
  }
}

TEST_F(Cards, EachPathChargesTheSumOfItsCharges) {
  // The card routine's own charges by path, summed by hand from the steps,
  // and the whole run's with 182 per frame of 0x3C3370 and 191 per mirror.
  const struct {
    Case k;
    u64 own, whole;
  } paths[] = {
      // 15 + 3, entry 0 absent 4 + 4, entry 1 3, entry 2 absent 2 + 4, entry 3 3, 10
      {{"all absent", {123, 123, 123, 123}, 0, 5}, 48, 48},
      {{"all absent, mode 2", {123, 123, 123, 123}, 2, 5}, 50, 50},
      // 18, small 4 + 3 + 11 + 20 + 2, entry 1 3 + 11 + 17 + 1, small 2 + 3 + 11 + 21 + 2,
      // entry 3 3 + 2 + 3 + 3 + 2 + 18, 10
      {{"four small", {7, 8, 9, 10}, 0, 5}, 170, 170 + 2 * 182 + 2 * 191},
      // large 4 + 3 + 2 + 11 + 15 + 11 + 8 + 2, large right 2 + 3 + 2 + 11 + 15 + 7 + 3 + 2 + 3 + 9 + 2
      {{"two large", {50, 8, 50, 9}, 0, 5}, 206, 206 + 2 * 182 + 2 * 191},
      // 15 + 5, hidden 4 + 3 + 2, entry 1 32, hidden 2 + 3 + 2, entry 3 31, 10
      {{"two large hidden", {50, 8, 50, 9}, 2, 5}, 109, 109 + 182 + 191},
      // 20, absent 8, entry 1 32, absent 6, entry 3 31, 10
      {{"entries 0 and 2 absent, mode 2", {123, 8, 123, 9}, 2, 5}, 107, 107 + 182 + 191},
      // 18, large 56, entry 1 absent 3, small right 39, entry 3 absent 3, 10
      {{"a large left card, a small right one", {50, 123, 9, 123}, 0, 5}, 129, 129 + 182 + 191},
  };
  for (const auto& p : paths) {
    SCOPED_TRACE(p.k.what);
    const harness::Setup s = setup(p.k);
    const harness::Outcome o = harness::checked_run(kCards, s);
    EXPECT_EQ(o.cycles, p.whole);
    EXPECT_EQ(harness::own_cycles(kCards, kCards, kCardsEnd, s).own, p.own);
    EXPECT_EQ(expected(p.k).own, p.own) << "the step model";
  }
}

TEST_F(Cards, ShiftsAndLiftsOfTheSmallCards) {
  // Step 0 and mode 2: the frames' top-left pieces (the ninth of 0x3C3370,
  // the third of 0x3C3648) show each card's x and y.
  struct Shift {
    const char* what;
    std::array<u32, 4> keys;
    std::vector<std::pair<i32, i32>> corners;  // each frame's (X, Y), in call order
  } shifts[] = {
      {"all present: entries 0 and 2 raised by 22, 1 and 3 by 90", {7, 8, 9, 10},
       {{-257, 20 - 22}, {-360, 216 - 90}, {708, 20 - 22}, {810, 216 - 90}}},
      {"entry 0 absent: entry 1 10 right and 60 up, not lifted", {123, 8, 9, 10},
       {{-350, 216 - 60}, {708, 20 - 22}, {810, 216 - 90}}},
      {"entry 2 absent: entry 3 10 further left and 60 up, not lifted", {7, 8, 123, 10},
       {{-257, 20 - 22}, {-360, 216 - 90}, {800, 216 - 60}}},
  };
  for (const Shift& sh : shifts) {
    SCOPED_TRACE(sh.what);
    harness::checked_run(kCards, setup({"", sh.keys, 2, 0}));
    std::vector<std::pair<i32, i32>> corners;
    const std::vector<return_addresses::Call> fr = frames_logged();
    const std::vector<Seen> sprites = seen_of(kSprite);
    ASSERT_EQ(sprites.size(), 9 * fr.size());
    for (std::size_t n = 0; n < fr.size(); ++n) {
      const Seen& corner = sprites[9 * n + (fr[n].target == kFrame ? 8 : 2)];
      // the mirror's top-left texture corner lies at X + W
      const i32 x = static_cast<i32>(corner.r[2]) - (fr[n].target == kMirror ? 188 : 0);
      corners.push_back({x, static_cast<i32>(corner.r[3])});
    }
    EXPECT_EQ(corners, sh.corners);
  }
}

TEST_F(Cards, TheRightOverlayHasANegativeWidth) {
  for (const i32 t : {0, 1, -7, 26}) {
    SCOPED_TRACE(t);
    harness::checked_run(kCards, setup({"", {123, 123, 50, 123}, 0, t}));
    const std::vector<Seen> overlay = seen_of(kOverlay);
    ASSERT_EQ(overlay.size(), 1u);
    EXPECT_EQ(overlay[0].r[3], sx(static_cast<u32>(1000 - 38 * t)));
    EXPECT_EQ(overlay[0].r[4], sx(static_cast<u32>(3 * t + 20)));
    EXPECT_EQ(overlay[0].r[5], sx(static_cast<u32>(-292)));
    EXPECT_EQ(overlay[0].r[6], 391u);
    EXPECT_EQ(overlay[0].colour, kNeutral);
  }
}

TEST_F(Cards, TheInnerEntryAtTheSecondOverlayHandOn) {
  // 0x3C3C3C lies on the JAL of the hand-on of 0x194 after the large right
  // card: entered there with the card's registers (s0 the block, s5 = 123,
  // s6 = 3t) and frame, that hand-on runs, then the flush, draw state 2 and
  // the overlay; entry 3 absent, the epilogue.
  const Case k{"", {7, 8, 50, 123}, 0, 4};
  harness::Setup s = setup(k);
  s.init = from_marked(kSp - kCardBytes, kGp, [k](EeContext& c) {
    restart();
    return_addresses::rerun();
    write_block(k.keys);
    write_mode(k.mode);
    wr64(kColour, kNeutral);
    std::memset(ram(kSp - kCardBytes), 0, kCardBytes);
    wr32(kSp - kCardBytes + 8, 708 - 38 * 4);
    wr64(kSp - kCardBytes + 0x80, 0x1000);
    c.gpr[s0].lo = kBlock;
    c.gpr[s5].lo = 123;
    c.gpr[s6].lo = 12;
  });
  s.frame = kCardBytes;
  const harness::Outcome o = harness::checked_run(0x3C3C3C, s);
  ASSERT_EQ(seen().size(), 4u);
  EXPECT_EQ(seen()[0].target, kHandOn);
  EXPECT_EQ(seen()[0].r[1], 0x194u);
  EXPECT_EQ(seen()[0].ra, 0x3C3C44u);
  EXPECT_EQ(seen()[1].target, kFlush);
  EXPECT_EQ(seen()[2].target, kState);
  EXPECT_EQ(seen()[2].r[1], 2u);
  EXPECT_EQ(seen()[3].target, kOverlay);
  EXPECT_EQ(seen()[3].r[3], sx(1000 - 38 * 4));
  EXPECT_EQ(seen()[3].r[4], sx(32));
  // 2 for the JAL word and its slot, 2, 3, 9, the 2 back, entry 3's 3, the epilogue 10.
  EXPECT_EQ(o.cycles, 2u + 2 + 3 + 9 + 2 + 3 + 10);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
}

TEST_F(Cards, TheSweepEndsFromEveryEntry) {
  const std::vector<u32> mine = harness::entries_in<L>({{kCards, kCardsEnd}});
  EXPECT_EQ(mine.size() - 1, 42u);
  const harness::Setup s{.init =
                             [](EeContext& c) {
                               zero_registers(c, kSp, kGp);
                               restart();
                               return_addresses::rerun();
                               write_block({7, 50, 50, 8});
                               write_mode(0);
                               std::memset(ram(kSp), 0, kCardBytes);
                               wr64(kSp + 0x80, 0x1000);
                               c.gpr[s0].lo = kBlock;
                               c.gpr[s5].lo = 123;
                             },
                         .max_dispatches = 1000,
                         .writes = {{kColour, 8}},
                         .frame = kCardBytes};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
