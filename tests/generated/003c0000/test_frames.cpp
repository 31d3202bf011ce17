// The nine-piece frame 0x3C3370 and its mirror image 0x3C3648 of unit
// 0x3C0000: the nine calls of the sprite routine 0x3CE418 with their
// registers, six stack words and return addresses, the charge before each,
// the frame they keep. Unit 0x3CC000 is the draw services' stand-in, which
// records each call and here leaves a0-t3, v0 and v1 changed after it
// (frames_fixtures.h); the expected pieces are the description's table, the
// mirror's the rule x' = 2X + W - x, width -w.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "generated/units/003cc000/e_003cc000.h"
#include "tests/generated/003c0000/frames_fixtures.h"
#include "tests/generated/common/draw_services.h"
#include "tests/generated/common/unit_test.h"
#include "tests/generated/common/zeroed_registers.h"

DRAW_SERVICES_UNIT()

namespace {

using namespace unit_test;
using namespace frames_fixtures;
using L = kit::UnitInfo<0x3C0000>;

constexpr u32 kFrameBytes = 0xF0;

// The frame's inputs as the registers hold them.
struct Box {
  const char* what;
  u32 tex, pal;
  i32 X, Y, W, H, cw, ch;
};

const Box kBoxes[] = {
    {"a plain frame", 0x1A1, 0x2C3, 100, 50, 300, 200, 20, 30},
    {"cw = W / 2: the centre, top and bottom 0 wide", 0x11, 0x22, 64, 80, 40, 120, 20, 16},
    {"ch = H / 2: the centre, left and right 0 high", 0x33, 0x44, 10, 12, 90, 40, 14, 20},
    {"both halves: only the corners have a size", 0x55, 0x66, 0, 0, 40, 40, 20, 20},
    {"off screen to the upper left", 0x77, 0x88, -37, -5, 188, 256, 20, 20},
    {"cw above W / 2: a negative middle width", 0x99, 0xAA, 300, 8, 30, 60, 20, 10},
    {"sums that wrap at 32 bits", 0xBB, 0xCC, 0x7FFFFFF0, static_cast<i32>(0x80000010), 0x40, 0x7FFFFFFF,
     0x14, 0x10},
};

u32 w(i32 v) { return static_cast<u32>(v); }

class Frames : public frames_fixtures::Test {
 protected:
  static harness::Setup setup(const Box& b) {
    return {.init = from_marked(kSp, kGp, [b](EeContext& c) {
      restart();
      c.gpr[a0].lo = sx(b.tex);
      c.gpr[a1].lo = sx(b.pal);
      c.gpr[a2].lo = sx(w(b.X));
      c.gpr[a3].lo = sx(w(b.Y));
      c.gpr[t0].lo = sx(w(b.W));
      c.gpr[t1].lo = sx(w(b.H));
      c.gpr[t2].lo = sx(w(b.cw));
      c.gpr[t3].lo = sx(w(b.ch));
    })};
  }

  // One run of `routine` over `b`: the sprite calls, the charge before each,
  // the total, the registers and the frame's saved words.
  static void expect_frame(u32 routine, const Box& b) {
    const bool mirrored = routine == kMirror;
    const harness::Outcome o = harness::checked_run(routine, setup(b));
    const std::vector<Sprite> want = frame_sprites(mirrored, sx(b.tex), sx(b.pal), w(b.X), w(b.Y), w(b.W),
                                                   w(b.H), w(b.cw), w(b.ch));
    ASSERT_EQ(seen().size(), 9u) << "nine calls, none skipped";
    const std::array<u64, 10>& charges = mirrored ? kMirrorCharges : kPlainCharges;
    u64 clock = 0;
    for (std::size_t i = 0; i < 9; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(seen()[i].target, kSprite);
      EXPECT_EQ(sprite_of(seen()[i]), want[i]);
      clock += charges[i];
      EXPECT_EQ(cycles_before(seen()[i]), clock) << "the charge before the call";
    }
    EXPECT_EQ(o.cycles, total(charges));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {a0, a1, a2, a3, t0, t1, t2, t3, v0, v1, ra, sp, gp}));
    // s0-s7, fp at sp+0x50..0xD0 and ra at sp+0xE0 of the 0xF0-byte frame.
    const u32 f = kSp - kFrameBytes;
    for (u32 r = s0; r <= s7; ++r) EXPECT_EQ(rd64(f + 0x50 + 0x10 * (r - s0)), harness::register_mark(r)) << r;
    EXPECT_EQ(rd64(f + 0xD0), harness::register_mark(fp));
    EXPECT_EQ(rd64(f + 0xE0), 0x1000u);
    EXPECT_TRUE(o.stores.size() > 0);
    for (const harness::Span& s : o.stores) EXPECT_TRUE(s.addr >= f && s.addr + s.size <= kSp) << std::hex << s.addr;
  }
};

TEST_F(Frames, NinePiecesInTheTablesOrder) {
  for (const Box& b : kBoxes) {
    SCOPED_TRACE(b.what);
    expect_frame(kFrame, b);
  }
}

TEST_F(Frames, TheMirrorPlacesEachPieceAcrossTheCentreLine) {
  for (const Box& b : kBoxes) {
    SCOPED_TRACE(b.what);
    expect_frame(kMirror, b);
  }
}

TEST_F(Frames, HalfWidthPiecesAreStillDrawn) {
  // cw = W / 2: the centre, top and bottom have width 0 and are drawn all the same.
  const Box b = {"cw = W / 2", 0x1A1, 0x2C3, 64, 80, 40, 120, 20, 16};
  for (const u32 routine : {kFrame, kMirror}) {
    SCOPED_TRACE(routine == kMirror ? "mirror" : "plain");
    harness::checked_run(routine, setup(b));
    ASSERT_EQ(seen().size(), 9u);
    // centre, top and bottom (calls 1, 2, 6 in either routine)
    for (const std::size_t i : {0u, 1u, 5u}) {
      EXPECT_EQ(seen()[i].r[4], 0u) << i;
      EXPECT_EQ(seen()[i].stack[0], 0u) << i;
    }
  }
}

TEST_F(Frames, TheMirrorsCentreAndTopLeftCorner) {
  const Box b = {"", 0x1A1, 0x2C3, 100, 50, 300, 200, 20, 30};
  harness::checked_run(kMirror, setup(b));
  ASSERT_EQ(seen().size(), 9u);
  // The centre at X + W - cw, width -(W - 2cw), its texture still W - 2cw wide.
  EXPECT_EQ(seen()[0].r[2], sx(100 + 300 - 20));
  EXPECT_EQ(seen()[0].r[4], sx(w(-(300 - 40))));
  EXPECT_EQ(seen()[0].stack[0], 260u);
  // The top-left texture corner (u = v = 0) third, at X + W with width -cw.
  EXPECT_EQ(seen()[2].r[6], 0u);
  EXPECT_EQ(seen()[2].r[7], 0u);
  EXPECT_EQ(seen()[2].r[2], sx(400));
  EXPECT_EQ(seen()[2].r[3], sx(50));
  EXPECT_EQ(seen()[2].r[4], sx(w(-20)));
  EXPECT_EQ(seen()[2].stack[0], 20u);
  EXPECT_EQ(seen()[2].stack[1], 30u);
  // The top-right texture corner last, at X + cw.
  EXPECT_EQ(seen()[8].r[2], sx(120));
  EXPECT_EQ(seen()[8].r[6], sx(280));
}

TEST_F(Frames, TheSweepEndsFromEveryEntry) {
  const std::vector<u32> mine = harness::entries_in<L>({{kFrame, kMirrorEnd}});
  EXPECT_EQ(mine.size() - 1, 20u);
  const harness::Setup s{.init =
                             [](EeContext& c) {
                               zero_registers(c, kSp, kGp);
                               restart();
                               std::memset(ram(kSp), 0, kFrameBytes);
                               wr64(kSp + 0xE0, 0x1000);
                             },
                         .max_dispatches = 1000,
                         .frame = kFrameBytes};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
