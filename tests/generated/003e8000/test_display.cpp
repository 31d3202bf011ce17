// The bowling match's displays in unit 0x3E8000: the scoreboard's frames and
// layouts, the seven lane triangles projected with VU0 into the packet
// buffer, the number read-out, the ball-speed read-out and its texts. The
// callees' units (the packet buffer, the screen mode, the read-out's number,
// the scoreboard and text routines) are the test's stand-ins answering in
// turn. The matrix, the colour, the offsets and the option words are game
// data: fixtures.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "generated/units/00394000/e_00394000.h"
#include "generated/units/00398000/e_00398000.h"
#include "generated/units/003ac000/e_003ac000.h"
#include "generated/units/003c4000/e_003c4000.h"
#include "tests/generated/common/answers_in_turn.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

// Runs the display routines of unit 0x3E8000 on planted guest memory and judges them by the calls
// they make, the words they store and the cycles they charge. A case writes its inputs into the gp
// area, the score sheets or the lane tables, queues in answers_in_turn what a callee is to return,
// and starts checked_run from marked registers. The helpers board, lanes and readout do this for
// their routines; the speed cases do it in place. Queue and gp area are shared state, so SetUp
// clears them before a test, and the init functions that rely on the queue rewind it before the
// guest code runs.
ANSWERS_IN_TURN_UNIT(00394000)
ANSWERS_IN_TURN_UNIT(00398000)
ANSWERS_IN_TURN_UNIT(003ac000)
ANSWERS_IN_TURN_UNIT(003c4000)

namespace {

using namespace unit_test;

// The halfwords and floats addressed as kGp minus an offset must lie in the 0x8000 bytes below
// kGp, the part SetUp zeroes. Stack arguments are found below kSp, because the routines lower sp
// before they store them.
constexpr u32 kGp = 0x300000, kSp = 0x1F0000;
// A sheet is 0x5E bytes and a side's record kSideBytes; the two sides lie next to each other, so
// an address is always base plus stride times side, with side 0 or 1.
constexpr u32 kSheets = 0x1FC61E0, kSide0 = 0x879640, kSideBytes = 0xB8A0;
constexpr u32 kBoard = 0x3C59D8, kText = 0x3C6C60;

u32 bits(float f) { return std::bit_cast<u32>(f); }

// VU0's vf0 reads as the constant (0, 0, 0, 1) on the console, but in the context it is plain
// storage, so a run that projects has to fill it in first. 0x3F800000 is the bit pattern of 1.0f.
void vf0_one(EeContext& c) {
  for (u32 l = 0; l < 3; ++l) c.vu0.vf[0][l] = 0;
  c.vu0.vf[0][3] = 0x3F800000;
}

class Display : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    // Answers left by an earlier test would otherwise be handed to this one; restart puts the turn
    // back to the first answer.
    answers_in_turn::answers.clear();
    answers_in_turn::restart();
    std::memset(ram(kGp - 0x8000), 0, 0x8000);
    std::memset(ram(kSheets), 0, 2 * 0x5E);
  }
};

// ---- the scoreboard --------------------------------------------------------------------------

struct Board {
  // The first eight arguments travel in registers and are kept at their full 64 bits, so a wrong
  // sign extension shows in the comparison.
  u64 a0, a1, a2, a3, t0, t1, t2, t3;
  // Read from the guest stack after the run as a raw word; a negative roll is therefore compared
  // through a cast, -52 as 0xFFFFFFCC.
  u32 ninth;
  u64 v0, cycles;
};

// Plants one match state, runs the routine at 0x3EA868 and returns the arguments it passed to
// kBoard. The default slot1 of -1 stands for a free bonus slot, so only the cases about the bonus
// rule need to name it.
Board board(u16 side, i8 roll, u16 options, u64 all, u16 other, i8 slot1 = -1) {
  harness::reset_run();
  // The answer is a sign-extended word with its top bit set, so the layout test can see that the
  // routine returns the callee's v0 with the upper half intact.
  answers_in_turn::answers[kBoard] = {{0xFFFFFFFF80001234, 0}};
  const u32 r = kSheets + 0x5E * side;
  *ram(r) = static_cast<u8>(roll);
  *ram(r + 0x59) = static_cast<u8>(slot1);
  *ram(kSheets + 0x5E * (side ^ 1)) = 0x33;  // the other sheet's index, never read
  wr16(kGp - 0x6044, side);
  wr16(kGp - 0x74D8, options);
  // The flags are one halfword per side, and side ^ 1 picks the opposite one. The routine must
  // look at the other side's flag, which is why the own flag gets a nonzero value that would
  // change the layout if it were used.
  wr16(kGp - 0x7440 + 2 * (side ^ 1), other);
  wr16(kGp - 0x7440 + 2 * side, 0x5555);  // the own flag, never read
  // The pattern shows up in the result if the routine never stores its ninth argument. The slot is
  // kSp - 0x20, the bottom of the frame, and can still be read after sp has been restored.
  wr32(kSp - 0x20, 0xCCCCCCCC);
  // The rewind sits inside init, not before the run, so that a run which starts by calling init
  // gets the first answer again.
  const harness::Setup setup{.init = from_marked(kSp, kGp,
                                                 [all](EeContext& c) {
                                                   answers_in_turn::restart();
                                                   c.gpr[a0].lo = 0x14;
                                                   c.gpr[a1].lo = 0x28;
                                                   c.gpr[a2].lo = all;
                                                 })};
  const harness::Outcome o = harness::checked_run(0x3EA868, setup);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.stores.size(), 2u) << "ra and the ninth argument";
  EXPECT_EQ(o.calls.size(), 1u);
  // EXPECT_EQ does not stop the function, so without this return an empty call list would be
  // indexed; the zeroed Board then fails the caller's comparisons.
  if (o.calls.empty()) return {};
  const auto& k = o.calls[0];
  EXPECT_EQ(k.target, kBoard);
  return {k.a[0], k.a[1], k.a[2], k.a[3], k.t[0], k.t[1], k.t[2], k.t[3], rd32(kSp - 0x20), o.ctx.gpr[v0].lo, o.cycles};
}

// The rows follow one rule: the last frame is half the roll index, held within 4 to 10, and the
// first is three less. Roll 14 gives 7 and 4; roll 8 gives 4 and 1; roll 22 would give 11 and is
// held at 10. The roll is a signed byte, so -128 falls at the low end. A nonzero third argument
// shows frames 1 to 10 instead, and 0x100000000 checks that the test covers the full 64 bits.
TEST_F(Display, ScoreboardFirstAndLastFramesByTheRollIndex) {
  const struct {
    i8 roll;
    u64 all;
    u32 first, last;
  } cases[] = {{2, 0, 1, 4},   {7, 0, 1, 4},   {8, 0, 1, 4},    {9, 0, 1, 4},   {10, 0, 2, 5},
               {14, 0, 4, 7},  {20, 0, 7, 10}, {21, 0, 7, 10},  {22, 0, 7, 10}, {25, 0, 7, 10},
               {-128, 0, 1, 4}, {-1, 0, 1, 4},  {14, 1, 1, 10},  {2, sx(0x80000000), 1, 10}, {22, 0x100000000, 1, 10}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << int(k.roll) << " " << k.all);
    const Board b = board(0, k.roll, 0, k.all, 0);
    EXPECT_EQ(b.a3, k.first);
    EXPECT_EQ(b.t0, k.last);
    EXPECT_EQ(b.ninth, static_cast<u32>(-50 - 2 * static_cast<i32>(k.first)));
  }
}

// The roll shown: -50 unless an option bit of 0x30 is set; from 22 on it is
// 21 while the second bonus slot is free, else 22; less twice the first frame.
TEST_F(Display, ScoreboardRollShownAndItsBonusRule) {
  // Each expected value is the roll shown less twice the first frame. For roll 14 the first frame
  // is 4, giving 14 - 8; for 21 and up it is 7, so a roll of 24 is first held to 22 and gives 22 -
  // 14. The slot counts as free when negative, so -128 behaves like -1. The options 0xFFCF set
  // everything except 0x30 and must still give -50.
  const struct {
    u16 options;
    i8 roll, slot1;
    i32 shown;
  } cases[] = {{0x10, 5, -1, 5 - 2},    {0x20, 5, -1, 5 - 2},   {0x30, 14, 0, 14 - 8}, {0x0F, 14, 0, -50 - 8},
               {0xFFCF, 14, 0, -50 - 8}, {0x10, 21, -1, 21 - 14}, {0x10, 22, -1, 21 - 14}, {0x10, 22, 0, 22 - 14},
               {0x10, 24, 5, 22 - 14},  {0x10, 23, -128, 21 - 14}, {0x10, -3, -1, -3 - 2}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.options << " " << int(k.roll) << " " << int(k.slot1));
    const Board b = board(0, k.roll, k.options, 0, 0, k.slot1);
    EXPECT_EQ(b.ninth, static_cast<u32>(k.shown));
  }
}

TEST_F(Display, ScoreboardLayoutByTheOtherSidesFlag) {
  for (const u16 side : {0, 1}) {
    // 0x8000 is negative as a signed halfword, so it separates a test for nonzero from a test for
    // greater than zero.
    for (const u16 other : {0, 1, 0x8000}) {
      SCOPED_TRACE(testing::Message() << side << " " << other);
      const Board b = board(side, 14, 0x10, 0, other);
      EXPECT_EQ(b.a0, 0x14u);
      EXPECT_EQ(b.a1, 0x28u);
      EXPECT_EQ(b.a3, 4u);
      EXPECT_EQ(b.t0, 7u);
      EXPECT_EQ(b.t1, 0u);
      EXPECT_EQ(b.v0, 0xFFFFFFFF80001234u);
      if (other != 0) {
        EXPECT_EQ(b.a2, 2u);
        // With both sheets shown, side 1's roll is moved on by 21: 21 + 14 - 8 = 27, against 6 for
        // side 0. The sheets are then passed in fixed order, whichever side is playing.
        EXPECT_EQ(b.ninth, 21u * side + 14 - 8);
        EXPECT_EQ(b.t2, 0x1FC61E0u);
        EXPECT_EQ(b.t3, 0x1FC623Eu);
        EXPECT_EQ(b.cycles, 56u);
      } else {
        EXPECT_EQ(b.a2, 1u);
        EXPECT_EQ(b.ninth, 14u - 8);
        // With one sheet the playing side's own is passed and the second pointer is null; the roll
        // needs no offset per side.
        EXPECT_EQ(b.t2, kSheets + 0x5Eu * side);
        EXPECT_EQ(b.t3, 0u);
        EXPECT_EQ(b.cycles, 47u);
      }
    }
  }
}

// ---- the lane triangles ---------------------------------------------------------------------------

constexpr u32 kMatrix = 0x4334C0, kColour = 0x46BB70, kOffsets = 0x46BB80, kItems = 0x46BBB0;
constexpr u32 kBuffer = 0x120000;

void put_quad(u32 at, float x, float y, float z, float w) {
  wr32(at, bits(x));
  wr32(at + 4, bits(y));
  wr32(at + 8, bits(z));
  wr32(at + 12, bits(w));
}

// The matrix: x scaled by 2, y by 1, z by 0.5, with a translation, w = the
// item's w plus z / 4: each vertex is divided by its own w.
void put_lane_fixture() {
  // Each quad is what one input component adds to (x, y, z, w). The 0.25 in the third makes w
  // depend on z, so a routine that divided by the item's own w would give wrong coordinates.
  put_quad(kMatrix + 0x00, 2.0f, 0.0f, 0.0f, 0.0f);
  put_quad(kMatrix + 0x10, 0.0f, 1.0f, 0.0f, 0.0f);
  put_quad(kMatrix + 0x20, 0.0f, 0.0f, 0.5f, 0.25f);
  put_quad(kMatrix + 0x30, 16.0f, 32.0f, 64.0f, 1.0f);
  // The offsets have w = 0, so adding one to an item moves the vertex and leaves its w alone.
  // project repeats these numbers in ox and oy; change both together.
  put_quad(kOffsets + 0x00, 0.0f, 0.0f, 0.0f, 0.0f);
  put_quad(kOffsets + 0x10, 8.0f, 0.0f, 0.0f, 0.0f);
  put_quad(kOffsets + 0x20, 0.0f, 16.0f, 0.0f, 0.0f);
  // Four different words, so that a colour copied in the wrong order or from the wrong word is
  // noticed.
  for (u32 i = 0; i < 4; ++i) wr32(kColour + 4 * i, 0x80402010u + i);
}

struct Vertex {
  u32 x, y, z, w;
};

// The host's projection of item (x, y, z, w) plus vertex k, in 1/16 steps.
Vertex project(const float (&it)[4], u32 k) {
  // The offsets of put_lane_fixture. Only x and y move between the vertices, so the three share
  // one depth and one w.
  const float ox[3] = {0, 8, 0}, oy[3] = {0, 0, 16};
  const float x = it[0] + ox[k], y = it[1] + oy[k], z = it[2], w0 = it[3];
  // The fixture's matrix multiplied out. Item (1000, 40, 8, 2) at vertex 0 has X = 2032 and W = 4,
  // so x is 508 and is stored as 508 * 16 = 8128.
  const float X = 2 * x + 16 * w0, Y = y + 32 * w0, Z = 0.5f * z + 64 * w0, W = 0.25f * z + w0;
  // Truncates toward zero by way of a signed integer, so -0.0625 becomes -1, which as an unsigned
  // word is far above any bound.
  const auto fix = [](float v) { return static_cast<u32>(static_cast<i32>(v * 16.0f)); };
  return {fix(X / W), fix(Y / W), fix(Z / W), 16};
}

struct Lane {
  harness::Outcome o;
  std::vector<u32> drawn;
};

// Runs the routine at 0x3EA978 on seven items with the usual fixture. The matrix is rewritten on
// every call, so a test that needs another one has to set up its own run.
Lane lanes(const float (&items)[7][4]) {
  harness::reset_run();
  put_lane_fixture();
  for (u32 i = 0; i < 7; ++i) put_quad(kItems + 16 * i, items[i][0], items[i][1], items[i][2], items[i][3]);
  std::memset(ram(kBuffer), 0xEE, 0x400);
  // The routine asks 0x3994C0 for the write pointer and hands the advanced pointer to 0x399580;
  // the distance between the two tells how many triangles were kept.
  answers_in_turn::answers[0x3994C0] = {{kBuffer, 0}};
  const harness::Setup setup{.init = from_marked(kSp, kGp,
                                                 [](EeContext& c) {
                                                   answers_in_turn::restart();
                                                   vf0_one(c);
                                                   // Refilled in init so that a run does not find the
                                                   // triangles of an earlier one; bytes still 0xEE
                                                   // afterwards were not written by the run being
                                                   // looked at.
                                                   std::memset(ram(kBuffer), 0xEE, 0x400);
                                                 }),
                             .writes = {{kBuffer, 0x40 + 7 * 0x40}}};
  Lane l{harness::checked_run(0x3EA978, setup), {}};
  return l;
}

// Items with w = 1 or 2; the drop rule per vertex and per coordinate.
TEST_F(Display, LaneTrianglesAreProjectedAndDroppedByTheirVertices) {
  // The bound for x and y is 0xFFFF in 1/16 steps, or 4095.9375. For the third item, vertex 1 has
  // x = 2 * (2031.96875 + 8) + 16 = 4095.9375, exactly at it; the fourth item is 1/32 further on,
  // reaches 4096 and is dropped. One vertex out of range drops the whole triangle.
  const float items[7][4] = {
      {100.0f, 200.0f, 0.0f, 1.0f},          // in
      {1000.0f, 40.0f, 8.0f, 2.0f},          // in: z 8 makes w 4
      {2031.96875f, 0.0f, 0.0f, 1.0f},       // vertex 1's x = 4095.9375: in
      {2032.0f, 0.0f, 0.0f, 1.0f},           // vertex 1's x = 4096: out
      {0.0f, -32.0625f, 0.0f, 1.0f},         // vertex 0's y below 0: out
      {0.0f, 4047.9375f, 0.0f, 1.0f},        // vertex 2's y = 4095.9375: in
      {0.0f, 4048.0f, 0.0f, 1.0f},           // vertex 2's y = 4096: out
  };
  const Lane l = lanes(items);
  const harness::Outcome& o = l.o;
  const std::vector<u32> in = {0, 1, 2, 5};
  for (u32 t = 0; t < in.size(); ++t) {
    SCOPED_TRACE(in[t]);
    // Kept triangles are packed without gaps, so the slot is the position in the list of kept
    // items, not the item's number: item 5 lands in slot 3. A slot is the colour quad followed by
    // three vertex quads.
    const u32 q = kBuffer + 0x40 + 0x40 * t;
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(rd32(q + 4 * i), 0x80402010u + i);
    for (u32 k = 0; k < 3; ++k) {
      const Vertex v = project(items[in[t]], k);
      EXPECT_EQ(rd32(q + 0x10 + 0x10 * k), v.x) << k;
      EXPECT_EQ(rd32(q + 0x14 + 0x10 * k), v.y) << k;
      EXPECT_EQ(rd32(q + 0x18 + 0x10 * k), v.z) << k;
      EXPECT_EQ(rd32(q + 0x1C + 0x10 * k), v.w) << k;
    }
  }
  EXPECT_EQ(rd32(kBuffer + 0x40 + 0x40 * 2 + 0x20), 0xFFFFu) << "x at the bound";
  EXPECT_EQ(rd32(kBuffer + 0x40 + 0x40 * 3 + 0x34), 0xFFFFu) << "y at the bound";
  // The low bits of the seventh doubleword carry the number of triangles kept, here 4; the depth
  // test finds 3 in the same place. It can only be known after the items have been gone through.
  const u64 head[8] = {0x1000000000000002, 0xE, 0x50000, 0x48, 0x44, 0x43, 0x4141C00000008000 | 4, 0x4441};
  for (u32 i = 0; i < 8; ++i) EXPECT_EQ(rd64(kBuffer + 8 * i), head[i]) << i;
  EXPECT_EQ(*ram(kBuffer + 0x40 + 0x40 * 4), 0xEEu) << "nothing past the last triangle";
  ASSERT_EQ(o.calls.size(), 2u);
  EXPECT_EQ(o.calls[0].target, 0x3994C0u);
  EXPECT_EQ(o.calls[1].target, 0x399580u);
  EXPECT_EQ(o.calls[1].a[0], kBuffer + 0x40 + 0x40 * 4);
  // A kept triangle adds 11 to the charge. The 817 also includes 17 that are not charged when
  // nothing is kept, where the total is 800.
  EXPECT_EQ(o.cycles, 817u + 11u * 4);
}

TEST_F(Display, LaneTriangleDepthBoundsAndNoTriangleCommitsTheSamePointer) {
  // Every item fails on x or y, by a different way. In the second, w is -8 / 4 + 1 = -1, so a
  // positive X of 16 turns into -16. In the fourth, w is 0, and the division must still end in a
  // value that is out of range.
  const float items[7][4] = {
      {-8.0625f, 0.0f, 0.0f, 1.0f},  // x below 0
      {0.0f, 0.0f, -8.0f, 1.0f},     // w = -1: x below 0
      {0.0f, -32.0625f, 0.0f, 1.0f}, // y below 0
      {0.0f, 0.0f, 0.0f, 0.0f},      // w = 0: vertex 1's x at the divide's largest value
      {3000.0f, 0.0f, 0.0f, 1.0f},   // x above 0xFFFF
      {0.0f, 5000.0f, 0.0f, 1.0f},   // y above 0xFFFF
      {-16.0f, -40.0f, 0.0f, 1.0f},
  };
  const Lane l = lanes(items);
  for (u32 i = 0; i < 0x400; ++i) ASSERT_EQ(*ram(kBuffer + i), 0xEEu) << i;
  ASSERT_EQ(l.o.calls.size(), 2u);
  EXPECT_EQ(l.o.calls[1].target, 0x399580u);
  // With nothing kept the pointer goes back unmoved and no head is written, yet the closing call
  // is still made.
  EXPECT_EQ(l.o.calls[1].a[0], kBuffer);
  EXPECT_EQ(l.o.cycles, 800u);
  // The only stores allowed here are the register saves in the routine's own 0x40-byte frame.
  for (const auto& w : l.o.stores) EXPECT_TRUE(w.addr >= kSp - 0x40 && w.addr < kSp) << std::hex << w.addr;
}

// Depth: z in 0..0xFFFFF. The matrix's z row and translation give Z = 0.5 z0 + 64.
TEST_F(Display, LaneTriangleDepthAtItsBounds) {
  // This has to come before the quad at kMatrix + 0x20 is replaced below, or it would put the 0.25
  // back. lanes cannot be used for the same reason.
  put_lane_fixture();
  // z0 with w = 1 + z0/4: Z/W; take the w row's z out so that W = w0.
  const float items[7][4] = {
      {0.0f, 0.0f, 130943.875f, 1.0f},  // Z = 65535.9375: in
      {0.0f, 0.0f, 130944.0f, 1.0f},    // Z = 65536: out
      {0.0f, 0.0f, -128.125f, 1.0f},    // Z below 0: out
      {0.0f, 0.0f, -128.0f, 1.0f},      // Z = 0: in
      {0.0f, 0.0f, 0.0f, 1.0f},
      {4000.0f, 0.0f, 0.0f, 1.0f},
      {4000.0f, 0.0f, 0.0f, 1.0f},
  };
  harness::reset_run();
  for (u32 i = 0; i < 7; ++i) put_quad(kItems + 16 * i, items[i][0], items[i][1], items[i][2], items[i][3]);
  put_quad(kMatrix + 0x20, 0.0f, 0.0f, 0.5f, 0.0f);
  answers_in_turn::answers[0x3994C0] = {{kBuffer, 0}};
  const harness::Setup setup{.init = from_marked(kSp, kGp,
                                                 [](EeContext& c) {
                                                   answers_in_turn::restart();
                                                   vf0_one(c);
                                                   std::memset(ram(kBuffer), 0xEE, 0x400);
                                                 }),
                             .writes = {{kBuffer, 0x40 + 7 * 0x40}}};
  const harness::Outcome o = harness::checked_run(0x3EA978, setup);
  // Items 0, 3 and 4 remain. Item 0 has Z = 65535.9375, stored as 0xFFFFF; item 3 has 0; item 4
  // has 64, stored as 64 * 16. The last two pass on depth but are dropped because their x lies
  // above the bound.
  EXPECT_EQ(rd64(kBuffer + 0x30), 0x4141C00000008000u | 3);
  EXPECT_EQ(rd32(kBuffer + 0x40 + 0x18), 0xFFFFFu);
  EXPECT_EQ(rd32(kBuffer + 0x80 + 0x18), 0u);
  EXPECT_EQ(rd32(kBuffer + 0xC0 + 0x18), 64u * 16);
  EXPECT_EQ(o.calls.back().a[0], kBuffer + 0x40 + 0x40 * 3);
}

// ---- the number read-out ------------------------------------------------------------------------------

harness::Outcome readout(i16 state, i16 frames, u16 options, u64 mode, u16 side, u16 other, u64 number, u64 sign) {
  // Plants the state for the routine at 0x3EAB48 and queues one answer for each of the three
  // callees whose result it uses: the mode, the number and the sign. The text call is the fourth
  // and gets no answer.
  harness::reset_run();
  answers_in_turn::answers[0x3977B8] = {{mode, 0}};
  answers_in_turn::answers[0x3AFFB8] = {{number, 0}};
  answers_in_turn::answers[0x3977C0] = {{sign, 0}};
  wr16(0x1FC62A0, static_cast<u16>(state));
  wr16(kGp - 0x6046, static_cast<u16>(frames));
  wr16(kGp - 0x74D8, options);
  wr16(kGp - 0x6044, side);
  wr16(kGp - 0x7440 + 2 * (side ^ 1), other);
  // A flag taken from the wrong side would turn up as 0x7777 in the fourth argument of the number
  // call.
  wr16(kGp - 0x7440 + 2 * side, 0x7777);
  // The top bit is set so that the argument check can tell a sign-extended load from a
  // zero-extended one.
  wr16(kSide0 + kSideBytes * side, 0x8123);
  const harness::Setup setup{.init = from_marked(kSp, kGp, [](EeContext&) { answers_in_turn::restart(); })};
  return harness::checked_run(0x3EAB48, setup);
}

TEST_F(Display, NumberReadoutReturnsAtOnceOutsideTheChoosing) {
  // Three checks in order, each adding 3 to the charge when passed: state below 4, frames at most
  // 300, option bit 0x10 clear. State and frames are compared signed, so -1 and 0x8000 pass.
  // 0xFFEF has every option bit but 0x10 and still shows the number.
  const struct {
    i16 state, frames;
    u16 options;
    bool shown;
    u64 cycles;
  } cases[] = {{4, 0, 0, false, 22},       {5, 0, 0, false, 22},    {0x7FFF, 0, 0, false, 22},
               {3, 301, 0, false, 25},     {3, 0x7FFF, 0, false, 25}, {3, 0, 0x10, false, 28},
               {3, 0, 0xFFFF, false, 28},  {3, 300, 0xFFEF, true, 72}, {-1, -1, 0, true, 72},
               {static_cast<i16>(0x8000), static_cast<i16>(0x8000), 0, true, 72}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.state << " " << k.frames << " " << k.options);
    const harness::Outcome o = readout(k.state, k.frames, k.options, 0, 0, 0, 5, 1);
    EXPECT_EQ(o.calls.size(), k.shown ? 4u : 0u);
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, sp, gp, ra}));
  }
}

TEST_F(Display, NumberReadoutLayoutsAndArguments) {
  const struct {
    u64 mode;
    u16 side, other;
    u64 sign;
    u32 s2, s3, s4, s5, s1, t1;
  } cases[] = {
      {0, 0, 0, 0, 0x4C, 0x31, 0x50, 0x20, 0x74, 0xB},
      {1, 1, 2, sx(0xFFFFFFFF), 0x56, 0x41, 0x2D, 0x31, 0xA2, 0x16},
      {sx(0x80000000), 0, 0x8000, sx(0x80000000), 0x56, 0x41, 0x2D, 0x31, 0xA2, 0x16},
      {0, 1, 0, 0x7FFFFFFF, 0x4C, 0x31, 0x50, 0x20, 0x74, 0xB},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.mode << " " << k.side << " " << k.other);
    const u64 number = 0x1000;
    // The number 0x1000 is followed through the routine: it comes back from the second call, is
    // the argument of the third, and reaches the text call with s3 added, 0x1000 + 0x31 = 0x1031
    // in the first row.
    const harness::Outcome o = readout(0, 0, 0, k.mode, k.side, k.other, number, k.sign);
    ASSERT_EQ(o.calls.size(), 4u);
    EXPECT_EQ(o.calls[0].target, 0x3977B8u);
    const auto& n = o.calls[1];
    EXPECT_EQ(n.target, 0x3AFFB8u);
    EXPECT_EQ(n.a[0], k.side);
    EXPECT_EQ(n.a[1], sx(0xFFFF8123));
    EXPECT_EQ(n.a[2], kSide0 + kSideBytes * k.side);
    EXPECT_EQ(n.a[3], k.other);
    EXPECT_EQ(n.t[0], 0xA2u);
    EXPECT_EQ(o.calls[2].target, 0x3977C0u);
    EXPECT_EQ(o.calls[2].a[0], number);
    const auto& t = o.calls[3];
    EXPECT_EQ(t.target, kText);
    EXPECT_EQ(t.a[0], 0x523858u);
    EXPECT_EQ(t.a[1], k.s2);
    EXPECT_EQ(t.a[2], k.s1);
    EXPECT_EQ(t.a[3], 10u);
    EXPECT_EQ(t.t[0], 6u);
    EXPECT_EQ(t.t[1], k.t1);
    EXPECT_EQ(t.t[2], k.s5);
    EXPECT_EQ(t.t[3], k.s2 + 0x10);
    // The ninth and tenth arguments of the text call, eight bytes apart from the bottom of the
    // 0x80-byte frame.
    EXPECT_EQ(rd32(kSp - 0x80), k.s4);
    EXPECT_EQ(rd32(kSp - 0x78), number + k.s3);
  }
}

// ---- the speed read-out -----------------------------------------------------------------------------------

TEST_F(Display, SpeedReadoutClearedInOrder) {
  // The words straddle the two cleared halfwords. Little-endian, the upper half of the first is
  // the halfword at kGp - 0x6018 and the lower half of the second is the one at kGp - 0x6016; the
  // outer halves must survive.
  wr32(kGp - 0x601A, 0x12345678);
  wr32(kGp - 0x6016, 0x9ABCDEF0);
  const harness::Setup setup{.init = from_marked(kSp, kGp), .writes = {{kGp - 0x6018, 4}}};
  const harness::Outcome o = harness::checked_run(0x3EAC78, setup);
  EXPECT_EQ(rd32(kGp - 0x601A), 0x00005678u);
  EXPECT_EQ(rd32(kGp - 0x6016), 0x9ABC0000u);
  ASSERT_EQ(o.stores.size(), 2u);
  EXPECT_EQ(o.stores[0].addr, kGp - 0x6016);
  EXPECT_EQ(o.stores[1].addr, kGp - 0x6018);
  EXPECT_EQ(o.cycles, 3u);
}

TEST_F(Display, SpeedReadoutWholeAndHundredths) {
  // The first factor multiplies the speed, the second applies only when the product is at most 20.
  // Above 20 the product is reduced by 6 instead, and either result is then multiplied by 0.625:
  // 16 gives 32, 26 and 16.25; 10 gives 20, 10 and 6.25.
  wr32(kGp - 0x771C, bits(2.0f));
  wr32(kGp - 0x7718, bits(0.5f));
  const struct {
    float speed;
    u16 whole, hundredths;
    u64 cycles;
  } cases[] = {
      {16.0f, 16, 25, 32},            // 32 > 20: 26, then 16.25
      {10.0f, 6, 25, 31},             // exactly 20: scaled, 10, then 6.25
      {10.000001f, 8, 75, 32},        // just above 20
      {12.5f, 11, 87, 32},            // 25 - 6 = 19: 11.875
      {-5.0f, static_cast<u16>(-3), static_cast<u16>(-12), 31},  // -3.125: both truncated toward 0
      {0.0f, 0, 0, 31},
      {32003.5f, 40000, 62, 32},      // 40000.625: the whole part's low half read back signed
  };
  // In the last row 40000 reads back as -25536, so the remainder is 65536.625; times 100 that is
  // 6553662.5, whose low halfword is still 62.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.speed);
    harness::reset_run();
    wr32(0x1FC51F8, bits(k.speed));
    wr32(kGp - 0x601A, 0x11111111);
    wr32(kGp - 0x6016, 0x22222222);
    const harness::Setup setup{.init = from_marked(kSp, kGp), .writes = {{kGp - 0x6018, 4}}};
    const harness::Outcome o = harness::checked_run(0x3EAC88, setup);
    EXPECT_EQ(rd16(kGp - 0x6018), k.whole);
    EXPECT_EQ(rd16(kGp - 0x6016), k.hundredths);
    // The halfwords on either side keep their filling, so both results are stored as halfwords.
    EXPECT_EQ(rd16(kGp - 0x601A), 0x1111u);
    EXPECT_EQ(rd16(kGp - 0x6014), 0x2222u);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

TEST_F(Display, SpeedReadoutWritesNothingWhileTheFoulFlagIsSet) {
  // Any nonzero flag counts, including those negative as a halfword. The speed is set to one that
  // would otherwise store 16 and 25.
  for (const u16 flag : {1, 0x8000, 0xFFFF}) {
    harness::reset_run();
    wr16(kGp - 0x6030, flag);
    wr32(0x1FC51F8, bits(16.0f));
    const harness::Setup setup{.init = from_marked(kSp, kGp)};
    const harness::Outcome o = harness::checked_run(0x3EAC88, setup);
    EXPECT_TRUE(o.stores.empty());
    EXPECT_EQ(o.cycles, 5u);
  }
}

TEST_F(Display, SpeedTextsByTheFoulFlagAndTheLastByAJump) {
  // The pair differs only in the top bit, which shows the hundredths passed on sign-extended; the
  // whole part has its top bit set throughout.
  for (const u16 hundredths : {0x0063, 0x8063})
  for (const u16 foul : {0, 1, 0x8000}) {
    SCOPED_TRACE(testing::Message() << foul << " " << hundredths);
    harness::reset_run();
    wr16(kGp - 0x6030, foul);
    wr16(kGp - 0x6018, 0x8007);
    wr16(kGp - 0x6016, hundredths);
    const harness::Setup setup{.init = from_marked(kSp, kGp)};
    const harness::Outcome o = harness::checked_run(0x3EAD18, setup);
    ASSERT_EQ(o.calls.size(), 4u);
    struct Want {
      u32 a0, a1, a2, t0, t1;
    };
    const Want want[4] = {{0x523870, 0x1D0, 0x18C, 4, 5},
                          {foul ? 0x523880u : 0x5238A0u, 0x1C0, 0x19C, 5, 5},
                          {foul ? 0x523890u : 0x5238B0u, 0x200, 0x1A1, 4, 5},
                          {0x5238C0, 0x234, 0x1A6, 3, 5}};
    for (u32 i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(o.calls[i].target, kText);
      EXPECT_EQ(o.calls[i].a[0], want[i].a0);
      EXPECT_EQ(o.calls[i].a[1], want[i].a1);
      EXPECT_EQ(o.calls[i].a[2], want[i].a2);
      EXPECT_EQ(o.calls[i].a[3], 10u);
      EXPECT_EQ(o.calls[i].t[0], want[i].t0);
      EXPECT_EQ(o.calls[i].t[1], want[i].t1);
    }
    // With the flag set the second text gets a fixed 4 in t2; without it the second and third
    // texts get the whole part and the hundredths there.
    if (foul) {
      EXPECT_EQ(o.calls[1].t[2], 4u);
    } else {
      EXPECT_EQ(o.calls[1].t[2], sx(0xFFFF8007));
      EXPECT_EQ(o.calls[2].t[2], sx(static_cast<u32>(static_cast<i16>(hundredths))));
    }
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u) << "the last text returns to the caller";
    EXPECT_EQ(o.cycles, 41u);
  }
}

// The entries of the display routines, each once.
using Info = kit::UnitInfo<0x3E8000>;

TEST_F(Display, EveryEntryOfTheDisplaysEndsWithinItsRegions) {
  testsupport::StderrCapture quiet;  // entries past a return point end in the register dump of a miss
  const std::vector<u32> entries = harness::entries_in<Info>({{0x3EA868, 0x3EAE08}});
  ASSERT_EQ(entries.size() - 1, 22u);
  put_lane_fixture();
  const harness::Setup setup{.init = from_marked(kSp, kGp,
                                                 [](EeContext& c) {
                                                   answers_in_turn::restart();
                                                   answers_in_turn::answers[0x3994C0] = {{kBuffer, 0}};
                                                   vf0_one(c);
                                                   // An entry in the middle of a routine skips the code
                                                   // that loads its pointers, so the registers are
                                                   // given usable values here. The order counts: t4 is
                                                   // first set with the buffer pointers and a3 with the
                                                   // zeros, and both are then replaced by kItems.
                                                   for (const u32 r : {t3, t4, t8, v0}) c.gpr[r].lo = kBuffer;
                                                   c.gpr[t5].lo = kOffsets;
                                                   c.gpr[t4].lo = kItems;
                                                   for (const u32 r : {t0, t1, t2, a2, a3}) c.gpr[r].lo = 0;
                                                   c.gpr[a3].lo = kItems;
                                                 }),
                             .writes = {{kBuffer, 0x40 + 7 * 0x40}, {kGp - 0x6018, 4}},
                             .frame = 0x80};
  for (const auto& f : harness::sweep_entries<Info>(entries, setup)) ADD_FAILURE() << f;
}

}  // namespace
