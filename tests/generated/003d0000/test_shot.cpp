// The camera shot sequence of unit 0x3D0000 (with the harness probes): the
// start, the next shot, the anchor easing and the six accessors. Unit
// 0x380000 is the claiming tests' stand-in, whose random range 0x3800D8
// answers a scripted list; every other unit is a recording stub. The shot
// list at 0x520F88, the shot table at 0x520C40, the distance scale at
// 0x4333D4, the objects and the angle record that 0x35B690 writes are
// fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/003d0000/unit_3d0000.h"
#include "tests/generated/common/claim_pass.h"

namespace {

using namespace unit_test;
using u3d0000::L;

constexpr u32 kGp = 0x5FD0F0, kSp = 0x1F0000;
// The sum is formed in 64 bits, so a negative offset lands below kGp without leaning on unsigned
// wrap-around: gp_at(-25120) is 0x5FD0F0 - 0x6220 = 0x5F6ED0.
constexpr u32 gp_at(i32 off) { return static_cast<u32>(static_cast<i64>(kGp) + off); }

// Four adjacent words from 0x5F6ED0 to 0x5F6EDF: the shot group drawn at the start, the shot index
// inside it, the flag, and the primary object's heading as the next shot saves it. Tests that
// check a word's neighbours rely on this order.
constexpr u32 kGroup = gp_at(-25120), kIndex = gp_at(-25116), kFlag = gp_at(-25112), kSaved = gp_at(-25108);
constexpr u32 kMode = gp_at(-29904);
constexpr u32 kList = 0x520F88, kTable = 0x520C40, kScale = 0x4333D4;
// Words 0 to 2 of the camera block are the position, words 3 to 5 the look-at point, and the next
// shot clears words 6 and 7. The focus vector is the last 16 bytes of the same 0x30-byte block.
constexpr u32 kCamera = 0x1FAD3D0, kFocus = 0x1FAD3F0;
constexpr u32 kObjA = 0x600000, kObjB = 0x601000;
constexpr u32 kRand = 0x3800D8, kMemset = 0x40FA60, kMatrix = 0x39BA60, kRotate = 0x39B310,
              kAngles = 0x35B690, kView = 0x35B858;

// One span covers all four state words because they are contiguous from kGroup; kCam likewise
// takes in the focus vector.
const Spans kState = {{kGroup, 16}};
const Spans kCam = {{kCamera, 0x30}};

// One shot record of the table: the kinds, the base angles, their spreads
// and the distance with its spread.
struct Shot {
  // A kind of 1 selects the primary object's anchor and 0 the secondary's. With other kinds the
  // position uses the focus vector, while the look-at is left without an anchor. A nonzero flag
  // overrides both.
  i16 pos_kind, look_kind;
  u16 a, b, c;
  // Spreads are signed. Each value becomes base + s - random(2s), so s = 40 with a draw of 77
  // moves it by -37, and s = 0 leaves the base as it is.
  i16 sa, sb, sc, d0, sd;
};

void write_shot(u32 n, const Shot& s) {
  // Records are 20 bytes apart and the arithmetic wraps, so n = 0xFFFFFFFF (shot -1) gives
  // 0x520C40 - 20 = 0x520C2C, the record just before the table.
  const u32 at = kTable + 20 * n;
  const u16 h[10] = {static_cast<u16>(s.pos_kind), static_cast<u16>(s.look_kind), s.a, s.b, s.c,
                     static_cast<u16>(s.sa), static_cast<u16>(s.sb), static_cast<u16>(s.sc),
                     static_cast<u16>(s.d0), static_cast<u16>(s.sd)};
  std::memcpy(ram(at), h, sizeof h);
}

void write_anchor(u32 obj, i32 x, i32 y, i32 z) {
  // The coordinates are three consecutive signed words, stored as their bit patterns.
  wr32(obj + 0x51C, static_cast<u32>(x));
  wr32(obj + 0x520, static_cast<u32>(y));
  wr32(obj + 0x524, static_cast<u32>(z));
}

// Both objects with distinct fields around the ones read, a0's +0xB4 = b4.
void objects(i16 b4) {
  // The two fills differ, so a value taken from the wrong object, or from a neighbouring field,
  // does not match the expected one.
  std::memset(ram(kObjA), 0xA5, 0x600);
  std::memset(ram(kObjB), 0x5A, 0x600);
  // These fields feed the start's flag tests and the headings. They must be cleared after the
  // fills: 0xA5A5 left at +0xE0, for one, would already set the flag.
  for (u32 o : {kObjA, kObjB}) {
    wr16(o + 0xE0, 0);
    ram(o + 0xD4)[0] = 0;
    ram(o + 0x13D)[0] = 0;
    wr16(o + 0x3C, 0);
  }
  wr16(kObjA + 0xB4, static_cast<u16>(b4));
  // The primary is chosen by a0's field alone. With a1's always positive, code that looked at a1
  // instead would pick kObjB for a negative b4 too and fail those cases.
  wr16(kObjB + 0xB4, 0x7FFF);
}


class ShotTest : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    u16_claim_pass::reset();
    // The 0x8000 bytes below gp hold the state words and the mode, so each test begins with them
    // at zero.
    std::memset(ram(kGp - 0x8000), 0, 0x8000);
    // Empty scripts give these stubs no memory effects by default; a test that needs output from
    // one scripts it again in its own setup.
    for (u32 t : {kAngles, kRotate, kMatrix, kMemset, kView, 0x356D78u}) harness::script(t, {});
  }
  void TearDown() override { u16_claim_pass::reset(); }
};

// ---- 0x3D0660 ----------------------------------------------------------------------------------------

TEST_F(ShotTest, TheStartChoosesThePrimaryBySignedB4AndCopiesItsFocus) {
  // Zero and 0x7FFF make a1 primary, -1 and -0x8000 make a0 primary: both sides of the sign test
  // and both extremes.
  for (const i16 b4 : {i16{0}, i16{0x7FFF}, i16{-1}, i16{-0x8000}}) {
    SCOPED_TRACE(b4);
    const harness::Outcome o = harness::checked_run(
        0x3D0660, {.init = from_marked(kSp, kGp,
                                       [b4](EeContext& c) {
                                         // The scripted draw is the highest group. The call asks
                                         // for a range of 14, matching the 14 groups of four bytes
                                         // in the shot list.
                                         u16_claim_pass::ranges({13});
                                         objects(b4);
                                         for (u32 i = 0; i < 16; ++i) {
                                           ram(kObjA + 0x39C)[i] = static_cast<u8>(0x10 + i);
                                           ram(kObjB + 0x39C)[i] = static_cast<u8>(0xE0 + i);
                                         }
                                         // The fill runs past both ends of the focus vector, so
                                         // the words at kFocus - 4 and kFocus + 16 can show that
                                         // exactly 16 bytes were copied.
                                         std::memset(ram(kCamera), 0x77, 0x40);
                                         // Stale values in the index and the flag make their reset
                                         // visible.
                                         wr32(kIndex, 5);
                                         wr32(kFlag, 9);
                                         c.gpr[a0].lo = kObjA;
                                         c.gpr[a1].lo = kObjB;
                                       }),
                   .writes = kState + Spans{{kFocus, 16}}});
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kRand}));
    EXPECT_EQ(o.calls[0].a[0], 14u);
    EXPECT_EQ(rd32(kGroup), 13u);
    // The index starts at -1 because the next shot increments it before use, which makes the first
    // shot number 0 of the group.
    EXPECT_EQ(rd32(kIndex), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(kFlag), 0u);
    // The focus comes from the primary object: a1 when a0's field is zero or positive, else a0.
    const u32 from = b4 >= 0 ? kObjB : kObjA;
    EXPECT_EQ(std::memcmp(ram(kFocus), ram(from + 0x39C), 16), 0);
    EXPECT_EQ(rd32(kFocus - 4), 0x77777777u);
    EXPECT_EQ(rd32(kFocus + 16), 0x77777777u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, sp, gp, ra}));
    EXPECT_EQ(o.cycles, 50u);
  }
}

// Each case changes one field from the all-clear objects. The rising cycle counts show the order
// of the tests: +0xE0 of a0 then a1, +0xD4 of a0 then a1, +0x13D of a0 then a1. The first that
// holds ends the chain. Any nonzero +0xE0 tried here counts, +0xD4 counts at 8 but not at 0x88,
// and +0x13D counts at 1 to 3 but not at 0, 4, 0x80 or 0xFF.
TEST_F(ShotTest, TheStartSetsTheFlagByTheFirstTestThatHolds) {
  struct Case {
    const char* what;
    std::function<void()> set;
    u32 flag, cycles;
  };
  const Case cases[] = {
      {"nothing", [] {}, 0, 50},
      {"a0 +0xE0", [] { wr16(kObjA + 0xE0, 0x8000); }, 1, 37},
      {"a1 +0xE0", [] { wr16(kObjB + 0xE0, 1); }, 1, 39},
      {"a0 +0xD4 = 8", [] { ram(kObjA + 0xD4)[0] = 8; }, 1, 42},
      {"a0 +0xD4 = 0x88", [] { ram(kObjA + 0xD4)[0] = 0x88; }, 0, 50},
      {"a1 +0xD4 = 8", [] { ram(kObjB + 0xD4)[0] = 8; }, 1, 44},
      {"a0 +0x13D = 1", [] { ram(kObjA + 0x13D)[0] = 1; }, 1, 48},
      {"a0 +0x13D = 3", [] { ram(kObjA + 0x13D)[0] = 3; }, 1, 48},
      {"a0 +0x13D = 4", [] { ram(kObjA + 0x13D)[0] = 4; }, 0, 50},
      {"a0 +0x13D = 0xFF", [] { ram(kObjA + 0x13D)[0] = 0xFF; }, 0, 50},
      {"a1 +0x13D = 2", [] { ram(kObjB + 0x13D)[0] = 2; }, 1, 50},
      {"a1 +0x13D = 0", [] { ram(kObjB + 0x13D)[0] = 0; }, 0, 50},
      {"a1 +0xE0 = 0x8000", [] { wr16(kObjB + 0xE0, 0x8000); }, 1, 39},
      {"a1 +0xD4 = 0x88", [] { ram(kObjB + 0xD4)[0] = 0x88; }, 0, 50},
      {"a1 +0x13D = 4", [] { ram(kObjB + 0x13D)[0] = 4; }, 0, 50},
      {"a1 +0x13D = 0x80", [] { ram(kObjB + 0x13D)[0] = 0x80; }, 0, 50},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(
        0x3D0660, {.init = from_marked(kSp, kGp,
                                       [&k](EeContext& c) {
                                         u16_claim_pass::ranges({0});
                                         objects(0);
                                         // The case's change has to follow objects(), which would
                                         // clear it again.
                                         k.set();
                                         // The stale 0x55 is neither answer, so a case expecting 0
                                         // also needs the store to happen.
                                         wr32(kFlag, 0x55);
                                         c.gpr[a0].lo = kObjA;
                                         c.gpr[a1].lo = kObjB;
                                       }),
                   .writes = kState + Spans{{kFocus, 16}}});
    EXPECT_EQ(rd32(kFlag), k.flag);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// ---- 0x3D0748 ----------------------------------------------------------------------------------------

constexpr u32 kFrame = kSp - 0xE0;  // the next shot's frame

// The defaults give a quiet shot: no spreads, P's anchor, and a distance of 600 * 600 / 600 = 600.
// A test then changes only the fields it is about.
struct NextShot {
  // The call increments the index first, so the shot shown is S = index + 1; -1 is what the start
  // leaves behind.
  i32 group = 5, index = 0;   // before the call
  i16 b4 = 0;                 // a0's +0xB4: 0 makes a1 (kObjB) primary
  u32 flag = 0;
  // The mode matters only together with the shot index: mode 8 with S = 3 forces the secondary
  // object's anchor and heading.
  i16 mode = 0;               // gp-29904
  Shot shot{1, 0, 0x100, 0x200, 0x300, 0, 0, 0, 600, 0};
  i8 number = 3;              // the shot list's byte for (G, S)
  // The distance is scale * d / 600, where d is the record's distance after its spread.
  i32 scale = 600;
  // Draws are used up in this order: the three angles, then the distance.
  std::vector<u32> rands = {0, 0, 0, 0};
  i32 pitch = 100;            // what 0x35B690 writes at +0
  // -17 tells division from shifting: -17 / 16 is -1 toward zero, while an arithmetic shift by 4
  // gives -2.
  i16 heading_p = 0x123, heading_q = -17;
  bool rotate = false;        // 0x39B310 writes (7, -9, 11)
  bool keep_focus = false;    // the focus vector as an earlier start left it
};

void write_next(const NextShot& k, EeContext& c) {
  objects(k.b4);
  // P and Q repeat the choice made by the code under test, so the anchors and headings below go to
  // the primary and secondary whichever object is which.
  const u32 p = k.b4 >= 0 ? kObjB : kObjA, q = p == kObjB ? kObjA : kObjB;
  write_anchor(p, 1000, -1400, 2000);
  write_anchor(q, -3000, -1900, 4000);
  wr16(p + 0x3C, static_cast<u16>(k.heading_p));
  wr16(q + 0x3C, static_cast<u16>(k.heading_q));
  // With keep_focus the fill stops after 0x20 bytes, just short of the focus vector, so the one
  // copied by the start survives.
  std::memset(ram(kCamera), 0x66, k.keep_focus ? 0x20 : 0x30);
  if (!k.keep_focus) {
    std::memset(ram(kFocus), 0, 16);
    wr32(kFocus, 50);
    wr32(kFocus + 4, -1499);
    wr32(kFocus + 8, -60);
    wr32(kFocus + 12, 0x12345678);
  }
  wr32(kGroup, static_cast<u32>(k.group));
  wr32(kIndex, static_cast<u32>(k.index));
  wr32(kFlag, k.flag);
  // A recognisable value that must remain when S is 0, since only later shots save the heading.
  wr32(kSaved, 0xDEADBEEF);
  // Different halfwords on either side of the mode make a wider read miss: a 32-bit load at kMode
  // would see 0x66660008, not 8.
  wr16(kMode - 2, 0x5555);
  wr16(kMode, static_cast<u16>(k.mode));
  wr16(kMode + 2, 0x6666);
  // Every other list byte names shot 127, so a wrong group or index leads away from the record
  // written below.
  std::memset(ram(kList), 0x7F, 14 * 4);
  // Four bytes per group and the index after its increment: group 5 with index 0 uses byte 4 * 5 +
  // 1 = 21.
  ram(kList + 4 * k.group + k.index + 1)[0] = static_cast<u8>(k.number);
  // The inner cast sign-extends the byte and the outer one keeps the wrapped value, so -1 reaches
  // write_shot as 0xFFFFFFFF and not as 255.
  write_shot(static_cast<u32>(static_cast<i32>(k.number)), k.shot);
  wr32(kScale, static_cast<u32>(k.scale));
  u16_claim_pass::ranges(k.rands);
  // The frame holds what an earlier call left; the memset stub clears the
  // offset vector as 0x40FA60 does.
  std::memset(ram(kFrame), 0x5C, 0x70);
  harness::script(kMemset, {.writes = {{ram(kFrame + 48), std::vector<u8>(16, 0)}}});
  // The angle record is zero except for the pitch in its first word, so a change elsewhere in it
  // can be seen.
  u8 rec[32] = {};
  std::memcpy(rec, &k.pitch, 4);
  harness::script(kAngles, {.writes = {{ram(kFrame), std::vector<u8>(rec, rec + 32)}}});
  if (k.rotate) {
    const i32 v[3] = {7, -9, 11};
    // Only three words are replaced. The scripted result overwrites the distance-based offset, so
    // with rotate set the scale no longer affects the position.
    harness::script(kRotate, {.writes = {{ram(kFrame + 48), std::vector<u8>(reinterpret_cast<const u8*>(v),
                                                                             reinterpret_cast<const u8*>(v) + 12)}}});
  } else {
    harness::script(kRotate, {});
  }
  c.gpr[a0].lo = kObjA;
  c.gpr[a1].lo = kObjB;
}

// The case is captured by value and laid out in memory by the init callback. The declared writes
// are the state words and the camera block.
harness::Outcome next_shot(const NextShot& k) {
  return harness::checked_run(0x3D0748, {.init = from_marked(kSp, kGp, [k](EeContext& c) { write_next(k, c); }),
                                         .writes = kState + kCam});
}

// Reads word i of the camera block as signed: 0 to 2 position, 3 to 5 look-at, 6 and 7 the cleared
// words.
i32 cam(u32 i) { return static_cast<i32>(rd32(kCamera + 4 * i)); }

TEST_F(ShotTest, TheNextShotCallsInOrderAndPlacesTheCamera) {
  NextShot k;
  k.index = 0;  // S becomes 1
  // The base angles lie near the 16-bit limits and the first spread is negative, so both
  // truncation and sign extension take part.
  k.shot = Shot{1, 0, 0xF000, 0x8001, 0x7FF0, -5, 40, 0x20, 400, 100};
  k.scale = 1500;
  k.rands = {3, 77, 0x31, 30};
  const harness::Outcome o = next_shot(k);
  // The order carries the data: the offset vector is cleared, the four draws fix angles and
  // distance, the matrix comes from the angles, the offset is rotated, and only then can the
  // camera be placed, its angles computed and handed to the view.
  ASSERT_EQ(call_targets(o), (std::vector<u32>{kMemset, kRand, kRand, kRand, kRand, kMatrix, kRotate, kAngles, kView}));
  EXPECT_EQ(o.calls[0].a[0], kFrame + 48);
  EXPECT_EQ(o.calls[0].a[1], 0u);
  EXPECT_EQ(o.calls[0].a[2], 16u);
  // The range asked for is twice the spread, sign-extended to the full register: 2 * -5 = -10.
  EXPECT_EQ(o.calls[1].a[0], sx(static_cast<u32>(-10)));
  EXPECT_EQ(o.calls[2].a[0], 80u);
  EXPECT_EQ(o.calls[3].a[0], 0x40u);
  EXPECT_EQ(o.calls[4].a[0], 200u);
  // The frame holds the angle record at +0, the offset vector at +48, the three angles at +64 and
  // the matrix at +80.
  EXPECT_EQ(o.calls[5].a[0], kFrame + 64);
  EXPECT_EQ(o.calls[5].a[1], kFrame + 80);
  EXPECT_EQ(o.calls[6].a[0], kFrame + 80);
  // Source and destination are the same, so the offset vector is rotated in place.
  EXPECT_EQ(o.calls[6].a[1], kFrame + 48);
  EXPECT_EQ(o.calls[6].a[2], kFrame + 48);
  EXPECT_EQ(o.calls[7].a[0], kCamera);
  EXPECT_EQ(o.calls[7].a[1], kFrame);
  EXPECT_EQ(o.calls[8].a[0], kFrame);
  EXPECT_EQ(rd32(kIndex), 1u);
  // alpha = 0xF000 - 5 - 3; beta = 0x8001 + (-17 / 16 = -1) + 40 - 77 (H = Q with the flag 0);
  // gamma = 0x7FF0 + 0x20 - 0x31, each the low 16 bits.
  EXPECT_EQ(rd16(kFrame + 64), 0xEFF8u);
  EXPECT_EQ(rd16(kFrame + 66), static_cast<u16>(0x8001 - 1 + 40 - 77));
  EXPECT_EQ(rd16(kFrame + 68), static_cast<u16>(0x7FF0 + 0x20 - 0x31));
  // The offset vector (0, 0, 1500 * 470 / 600, 0), not rotated by the stub.
  EXPECT_EQ(rd32(kFrame + 48), 0u);
  EXPECT_EQ(rd32(kFrame + 52), 0u);
  // The distance is 400 + 100 - 30 = 470, scaled to 1500 * 470 / 600 = 1175. It goes into the z
  // component before the rotation.
  EXPECT_EQ(rd32(kFrame + 56), 1175u);
  EXPECT_EQ(rd32(kFrame + 60), 0u);
  // Anchor P+0x51C (kind 1); y -1400 is not below -1499, so -1500.
  EXPECT_EQ(cam(0), 1000);
  EXPECT_EQ(cam(1), -1500);
  EXPECT_EQ(cam(2), 2000 + 1175);
  EXPECT_EQ(cam(3), 1000);
  EXPECT_EQ(cam(4), -1400);
  EXPECT_EQ(cam(5), 2000);
  EXPECT_EQ(cam(6), 0);
  EXPECT_EQ(cam(7), 0);
  // The fourth word of the focus vector has to come through the shot unchanged.
  EXPECT_EQ(rd32(kCamera + 0x2C), 0x12345678u);
  EXPECT_EQ(rd32(kSaved), 0x123u);  // S = 1: P's heading
  EXPECT_EQ(rd32(kFrame), 100u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, t0, sp, gp, ra}));
  // 173 is the common path, 4 the cost of finding kind 1 with the flag clear, and 1 the saving of
  // the heading when S is not 0.
  EXPECT_EQ(o.cycles, 173u + 4 + 1);
}

TEST_F(ShotTest, NegativeSpreadsAndHeadingsAreSignExtended) {
  NextShot k;
  k.index = 0;  // S becomes 1
  k.shot = Shot{1, 0, 0x100, 0x200, 0x8FF0, -5, -40, -0x20, 400, 100};
  k.scale = 1500;
  k.rands = {3, 77, 0x31, 30};
  k.heading_p = -0x123;
  const harness::Outcome o = next_shot(k);
  ASSERT_EQ(o.calls.size(), 9u);
  EXPECT_EQ(o.calls[1].a[0], sx(static_cast<u32>(-10)));
  EXPECT_EQ(o.calls[2].a[0], sx(static_cast<u32>(-80)));
  EXPECT_EQ(o.calls[3].a[0], sx(static_cast<u32>(-0x40)));
  EXPECT_EQ(o.calls[4].a[0], 200u);
  EXPECT_EQ(rd16(kFrame + 64), 0x100u - 5 - 3);
  // 0x200 - 1 - 40 - 77 = 512 - 118 = 394, where the -1 is Q's heading of -17 divided by 16.
  EXPECT_EQ(rd16(kFrame + 66), static_cast<u16>(0x200 - 1 - 40 - 77));
  EXPECT_EQ(rd16(kFrame + 68), static_cast<u16>(0x8FF0 - 0x20 - 0x31));
  EXPECT_EQ(rd32(kFrame + 56), 1175u);
  EXPECT_EQ(rd32(kSaved), static_cast<u32>(-0x123));  // P's heading, sign-extended
  EXPECT_EQ(o.cycles, 173u + 4 + 1);
}

TEST_F(ShotTest, ASpreadOfZeroKeepsTheBaseAnglesAndTheFirstShotKeepsTheSavedHeading) {
  NextShot k;
  k.index = -1;  // S becomes 0
  k.shot = Shot{1, 0, 0x100, 0x200, 0x300, 0, 0, 0, 600, 0};
  k.heading_q = 0x40;
  const harness::Outcome o = next_shot(k);
  ASSERT_EQ(o.calls.size(), 9u);
  // The random function is called even for a spread of zero, with a range of 0, so the scripted
  // list still needs four entries.
  for (u32 i = 1; i <= 4; ++i) EXPECT_EQ(o.calls[i].a[0], 0u);
  EXPECT_EQ(rd16(kFrame + 64), 0x100u);
  // Q's heading adds 0x40 / 16 = 4 to the base of 0x200.
  EXPECT_EQ(rd16(kFrame + 66), 0x204u);
  EXPECT_EQ(rd16(kFrame + 68), 0x300u);
  EXPECT_EQ(rd32(kFrame + 56), 600u);
  EXPECT_EQ(rd32(kIndex), 0u);
  EXPECT_EQ(rd32(kSaved), 0xDEADBEEFu);
  // One cycle less than for later shots, because S = 0 skips saving the heading.
  EXPECT_EQ(o.cycles, 173u + 4);
}

TEST_F(ShotTest, TheDistanceIsAThirtyTwoBitProductDividedTowardZero) {
  struct Case {
    i32 scale;
    i16 d0, sd;
    u32 r;
    i32 want;
  };
  const Case cases[] = {
      {-7, 100, 0, 0, -1},                 // -700 / 600 toward zero
      {7, -100, 0, 0, -1},
      {600, 10, -5, 0, 5},                 // d0 + sd - rand(2 sd): -10 answers 0
      {100000, 30000, 0, 0, 0},            // set below from the wrapped product
      {1, 599, 0, 0, 0},
  };
  for (const Case& k0 : cases) {
    Case k = k0;
    // 100000 * 30000 = 3000000000 wraps to -1294967296, and that divided by 600 is -2158278. A
    // 64-bit product would give 5000000 instead.
    if (k.scale == 100000) k.want = static_cast<i32>(static_cast<u32>(100000u * 30000u)) / 600;
    SCOPED_TRACE(k.scale);
    NextShot n;
    n.scale = k.scale;
    n.shot.d0 = k.d0;
    n.shot.sd = k.sd;
    n.rands = {0, 0, 0, k.r};
    const harness::Outcome o = next_shot(n);
    ASSERT_EQ(o.calls.size(), 9u);
    EXPECT_EQ(o.calls[4].a[0], sx(static_cast<u32>(2 * k.sd)));
    EXPECT_EQ(static_cast<i32>(rd32(kFrame + 56)), k.want);
    // With the rotation stub passive, the offset acts on z alone and adds directly to the anchor's
    // 2000.
    EXPECT_EQ(cam(2), 2000 + k.want);
  }
}

TEST_F(ShotTest, TheAnchorAndHeadingObjectFollowTheFlagTheKindAndTheModeRule) {
  // P = kObjB (1000, -1400, 2000), Q = kObjA (-3000, -1900, 4000), focus (50, -1499, -60);
  // P's heading 0x160 (/16 = 0x16), Q's -0x35 (/16 = -3).
  struct Case {
    u32 flag;
    i16 kind, mode;
    i32 index;  // before: S = index + 1
    i32 ax, ay, az;
    i32 beta_add;
    u32 extra;  // cycles on top of the flag path
  };
  // A set flag takes P for anchor and heading and ignores the kind. With the flag clear the
  // heading is Q's and the kind picks the anchor. Mode 8 with S = 3 comes last and replaces both
  // with Q's, flag or not, which is why the eighth case, at S = 2, keeps P.
  const Case cases[] = {
      {1, 0, 0, 0, 1000, -1400, 2000, 0x16, 0},
      {0, 1, 0, 0, 1000, -1400, 2000, -3, 4},
      {0, 0, 0, 0, -3000, -1900, 4000, -3, 6},
      {0, 2, 0, 0, 50, -1499, -60, -3, 8},
      {0, -1, 0, 0, 50, -1499, -60, -3, 8},
      {1, 2, 8, 2, -3000, -1900, 4000, -3, 4},   // S = 3 with mode 8
      {0, 2, 8, 2, -3000, -1900, 4000, -3, 12},
      {1, 2, 8, 1, 1000, -1400, 2000, 0x16, 2},  // S = 2: the rule does not hold
      {1, 2, 7, 2, 1000, -1400, 2000, 0x16, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "flag " << k.flag << " kind " << k.kind << " mode " << k.mode << " S "
                                    << k.index + 1);
    NextShot n;
    n.flag = k.flag;
    n.shot.pos_kind = k.kind;
    // A base of 0x1000 leaves room for a negative heading: 0x1000 - 3 = 0xFFD.
    n.shot.b = 0x1000;
    n.mode = k.mode;
    n.index = k.index;
    n.heading_p = 0x160;
    n.heading_q = -0x35;
    n.scale = 0;  // distance 0: the position is the anchor
    const harness::Outcome o = next_shot(n);
    // Position y is kept only when below -1499, otherwise it becomes -1500: -1900 stays, while
    // -1400 and -1499 are both moved.
    const i32 ay = k.ay < -1499 ? k.ay : -1500;
    EXPECT_EQ(cam(0), k.ax);
    EXPECT_EQ(cam(1), ay);
    EXPECT_EQ(cam(2), k.az);
    EXPECT_EQ(cam(3), k.ax);
    // The look-at y has a lower limit of its own, -1800, so the anchor at -1900 gives different y
    // values for position and look-at.
    EXPECT_EQ(cam(4), k.ay < -1800 ? -1800 : k.ay);
    EXPECT_EQ(cam(5), k.az);
    EXPECT_EQ(rd16(kFrame + 66), static_cast<u16>(0x1000 + k.beta_add));
    // The saved heading is P's even in the cases where Q's heading turned the shot.
    EXPECT_EQ(rd32(kSaved), 0x160u);
    EXPECT_EQ(o.cycles, 173u + 1 + k.extra);
  }
}

TEST_F(ShotTest, TheSecondaryIsPrimaryWhenA0IsNegative) {
  NextShot n;
  n.b4 = -0x8000;  // P = kObjA
  n.shot.pos_kind = 0;
  n.scale = 0;
  const harness::Outcome o = next_shot(n);
  EXPECT_EQ(cam(0), -3000);  // Q = kObjB, whose anchor write_next set to (-3000, -1900, 4000)
  EXPECT_EQ(rd32(kSaved), 0x123u);
  // On top of 173, 2 cycles go to the a0-primary branch, 6 to kind 0 and 1 to saving the heading.
  EXPECT_EQ(o.cycles, 173u + 2 + 6 + 1);
}

TEST_F(ShotTest, TheClampsTheirBoundariesAndTheRotatedOffset) {
  // y of the anchor P+0x520 and the rotated offset (7, -9, 11): position y = Py - 9.
  struct Case {
    i32 py, pos_y, look_y;
  };
  // The position limit applies after the offset is added, the look-at limit to the anchor itself.
  // For -1792 the position is -1801, yet the look-at stays at -1792. The last case shows that a
  // large positive y is still pushed to -1500 for the position but has no upper limit for the
  // look-at.
  const Case cases[] = {
      {-1490, -1500, -1490},  // -1499 is pushed
      {-1491, -1500, -1491},  // -1500 stays (and is written as -1500)
      {-1492, -1501, -1492},
      {-1792, -1801, -1792},
      {-1801, -1810, -1800},
      {-1800, -1809, -1800},
      {-1802, -1811, -1800},
      {0x7FFFFFF0, -1500, 0x7FFFFFF0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.py);
    NextShot n;
    n.rotate = true;
    const harness::Outcome o = harness::checked_run(
        0x3D0748, {.init = from_marked(kSp, kGp,
                                       [&](EeContext& c) {
                                         write_next(n, c);
                                         // Only the primary's y is replaced, and it must happen
                                         // after write_next, which sets the whole anchor.
                                         wr32(kObjB + 0x520, static_cast<u32>(k.py));
                                       }),
                   .writes = kState + kCam});
    EXPECT_EQ(cam(0), 1000 + 7);
    EXPECT_EQ(cam(1), k.pos_y);
    EXPECT_EQ(cam(2), 2000 + 11);
    EXPECT_EQ(cam(4), k.look_y);
    (void)o;
  }
}

TEST_F(ShotTest, ThePitchIsTakenModulo4096WithTheDividendsSignAndLimitedTo568) {
  // The remainder is taken first and the upper limit applied after it: 4095 + 3 * 4096 leaves
  // 4095, which becomes 568, while 4100 leaves 4. There is no lower limit, so -4095 passes
  // through.
  const std::pair<i32, i32> cases[] = {{600, 568},   {568, 568},   {569, 568},   {-600, -600}, {4100, 4},
                                       {-4100, -4},  {4096, 0},    {4095 + 4096 * 3, 568},   {-4095, -4095},
                                       {0, 0},       {static_cast<i32>(0x80000000), 0}};
  for (const auto& [in, want] : cases) {
    SCOPED_TRACE(in);
    NextShot n;
    n.pitch = in;
    const harness::Outcome o = next_shot(n);
    EXPECT_EQ(static_cast<i32>(rd32(kFrame)), want);
    // Only the first word of the angle record is adjusted; the next one stays as the stub wrote
    // it.
    EXPECT_EQ(rd32(kFrame + 4), 0u);
    ASSERT_EQ(o.calls.size(), 9u);
    EXPECT_EQ(o.calls[8].a[0], kFrame);
  }
}

TEST_F(ShotTest, ANegativeShotNumberIndexesBeforeTheTable) {
  NextShot n;
  // The list byte is signed. Read as unsigned it would be shot 255, 5100 bytes beyond the table's
  // start, and the angles below would not match.
  n.number = -1;
  n.shot = Shot{0, 0, 0x111, 0x222, 0x333, 0, 0, 0, 600, 0};
  n.scale = 0;
  next_shot(n);
  EXPECT_EQ(rd16(kFrame + 64), 0x111u);
  EXPECT_EQ(cam(0), -3000);  // kind 0 of the record at 0x520C2C: Q's anchor
}

TEST_F(ShotTest, AShotOfKindTwoOrbitsTheFocusCopiedAtTheStart) {
  // The start with a0 primary (+0xB4 negative) copies a0's +0x39C.
  const i32 focus[4] = {300, -1600, 700, 0x11223344};
  harness::checked_run(0x3D0660, {.init = from_marked(kSp, kGp,
                                                      [&](EeContext& c) {
                                                        u16_claim_pass::ranges({13});
                                                        objects(-1);
                                                        std::memcpy(ram(kObjA + 0x39C), focus, 16);
                                                        // The focus is cleared first, so the values found
                                                        // afterwards can only come from the start's copy.
                                                        std::memset(ram(kFocus), 0, 16);
                                                        c.gpr[a0].lo = kObjA;
                                                        c.gpr[a1].lo = kObjB;
                                                      }),
                                  .writes = kState + Spans{{kFocus, 16}}});
  ASSERT_EQ(std::memcmp(ram(kFocus), focus, 16), 0);
  NextShot n;
  n.b4 = -1;
  // write_next stores the state words itself, so the start's results are read back into the case
  // to carry them over: group 13, index -1 and flag 0.
  n.group = static_cast<i32>(rd32(kGroup));
  n.index = static_cast<i32>(rd32(kIndex));
  n.flag = rd32(kFlag);
  n.shot.pos_kind = 2;
  n.rotate = true;
  // Without this, write_next would replace the focus the start has just copied.
  n.keep_focus = true;
  const harness::Outcome o = next_shot(n);
  EXPECT_EQ(cam(0), 300 + 7);
  // -1609 is already below -1499, so the position limit leaves it alone.
  EXPECT_EQ(cam(1), -1600 - 9);
  EXPECT_EQ(cam(2), 700 + 11);
  EXPECT_EQ(cam(3), 300);
  EXPECT_EQ(cam(4), -1600);
  EXPECT_EQ(cam(5), 700);
  EXPECT_EQ(std::memcmp(ram(kFocus), focus, 16), 0);
  EXPECT_EQ(rd32(kIndex), 0u);
  EXPECT_EQ(rd32(kSaved), 0xDEADBEEFu);
  EXPECT_EQ(o.cycles, 173u + 2 + 8);
}

// ---- 0x3D0A38 ----------------------------------------------------------------------------------------

constexpr u32 kFollowFrame = kSp - 0x40;

// The follow step moves only the look-at point. Its defaults use look-at kind 1 with the flag
// clear, which follows the primary's anchor.
struct Follow {
  u32 flag = 0;
  i16 look_kind = 1, mode = 0;
  i32 index = 1;
  i32 look[3] = {0, 0, 0};
  i32 anchor[3] = {0, 0, 0};  // P's
  i32 pitch = 10;
  i16 b4 = 0;   // a0's +0xB4
  i8 shot = 6;  // the list's byte
};

// Runs the follow step on a prepared camera. The declared writes are the camera block only, since
// this step leaves group, index and flag as they are.
harness::Outcome follow(const Follow& k) {
  return harness::checked_run(
      0x3D0A38, {.init = from_marked(kSp, kGp,
                                     [k](EeContext& c) {
                                       objects(k.b4);
                                       write_anchor(kObjB, k.anchor[0], k.anchor[1], k.anchor[2]);
                                       // With b4 negative kObjA is primary and this fixed anchor
                                       // is the one followed; otherwise it serves as the
                                       // secondary's.
                                       write_anchor(kObjA, -5000, -5000, -5000);
                                       wr32(kGroup, 2);
                                       wr32(kIndex, static_cast<u32>(k.index));
                                       wr32(kFlag, k.flag);
                                       wr16(kMode - 2, 0x5555);
                                       wr16(kMode, static_cast<u16>(k.mode));
                                       wr16(kMode + 2, 0x6666);
                                       std::memset(ram(kList), 0x7F, 14 * 4);
                                       // Unlike the next shot, this step uses the index as it
                                       // stands: group 2 with index 1 is byte 9, and index -1
                                       // falls on byte 7, the last of group 1.
                                       ram(kList + 8 + k.index)[0] = static_cast<u8>(k.shot);
                                       // The position kind of 9 names no anchor, so code that took
                                       // it in place of the look-at kind would not follow the
                                       // object.
                                       write_shot(static_cast<u32>(static_cast<i32>(k.shot)),
                                                  Shot{9, k.look_kind, 0, 0, 0, 0, 0, 0, 0, 0});
                                       std::memset(ram(kCamera), 0x44, 0x30);
                                       for (u32 i = 0; i < 3; ++i)
                                         wr32(kCamera + 12 + 4 * i, static_cast<u32>(k.look[i]));
                                       u8 rec[32] = {};
                                       std::memcpy(rec, &k.pitch, 4);
                                       harness::script(
                                           kAngles, {.writes = {{ram(kFollowFrame), std::vector<u8>(rec, rec + 32)}}});
                                       c.gpr[a0].lo = kObjA;
                                       c.gpr[a1].lo = kObjB;
                                     }),
                 .writes = kCam});
}

TEST_F(ShotTest, TheLookAtEasesBySixOf128TruncatedTowardZero) {
  Follow k;
  k.look[0] = 1000;
  k.look[1] = -100;
  k.look[2] = 50;
  // Each call moves by 6 * difference / 128, so a gap of 21 gives 126 / 128 = 0 and stays open,
  // while 22 gives 132 / 128 = 1.
  k.anchor[0] = 1021;    // +21: 126 / 128 = 0
  k.anchor[1] = -121;    // -21: never closes either
  k.anchor[2] = 50 + 1000;  // 6000 / 128 = 46
  k.pitch = 4100;
  const harness::Outcome o = follow(k);
  ASSERT_EQ(call_targets(o), (std::vector<u32>{kAngles, kView}));
  EXPECT_EQ(o.calls[0].a[0], kCamera);
  EXPECT_EQ(o.calls[0].a[1], kFollowFrame);
  EXPECT_EQ(o.calls[1].a[0], kFollowFrame);
  EXPECT_EQ(cam(3), 1000);
  EXPECT_EQ(cam(4), -100);
  EXPECT_EQ(cam(5), 50 + 46);
  // The position and the two words after the look-at keep the fill: the camera does not move, only
  // its aim.
  for (u32 i : {0u, 1u, 2u, 6u, 7u}) EXPECT_EQ(cam(i), 0x44444444) << i;
  EXPECT_EQ(static_cast<i32>(rd32(kFollowFrame)), 4);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  // Of the total, 3 cycles find kind 1 with the flag clear and 31 ease the three coordinates.
  EXPECT_EQ(o.cycles, 59u + 3 + 31);
}

// a0 primary by a negative +0xB4 (its anchor at -5000), a shot byte of -1
// (the record before the table), and the pitch's remainder at the limit.
TEST_F(ShotTest, TheLookAtWithANegativeB4AndShotByteAndThePitchAtItsBound) {
  const struct {
    const char* what;
    i16 b4;
    i8 shot;
    i32 pitch, want_pitch;
  } cases[] = {
      {"a0 primary, shot -1, pitch 0x239", -1, -1, 0x239, 0x238},
      {"a0 primary by -0x8000, pitch 0x238", -0x8000, 6, 0x238, 0x238},
      {"a1 primary, pitch 0x1239", 0, 6, 0x1239, 0x238},
      {"a1 primary, pitch -0x1239 keeps its sign", 0, -1, -0x1239, -0x239},
  };
  for (const auto& k0 : cases) {
    SCOPED_TRACE(k0.what);
    Follow k;
    k.b4 = k0.b4;
    k.shot = k0.shot;
    k.pitch = k0.pitch;
    const harness::Outcome o = follow(k);
    // The look-at starts at 0 on all three axes, so every coordinate makes the same step toward
    // -5000: -30000 / 128 = -234.
    const i32 eased = k0.b4 < 0 ? -30000 / 128 : 0;  // 6 (-5000) / 128 toward zero
    for (u32 i = 3; i < 6; ++i) EXPECT_EQ(cam(i), eased) << i;
    EXPECT_EQ(static_cast<i32>(rd32(kFollowFrame)), k0.want_pitch);
    EXPECT_EQ(o.cycles, 59u + 3 + 31 + (k0.b4 < 0 ? 2u : 0u));  // the limit costs nothing, its slot runs or not
  }
}

TEST_F(ShotTest, TheEasingOfEachCoordinateTruncatesTowardZeroEitherWay) {
  // Host integer division truncates toward zero; -21 .. 21 never close.
  const i32 diffs[][3] = {{21, -21, -22}, {-21, 22, 21}, {-22, 21, -21}, {-1000, 1000, -43},
                          {43, -43, 1000}, {-0x10000000, 0x10000000, -1}};
  for (const auto& d : diffs) {
    SCOPED_TRACE(testing::Message() << d[0] << " " << d[1] << " " << d[2]);
    Follow k;
    const i32 look[3] = {-300, 5, 77};
    for (u32 i = 0; i < 3; ++i) {
      k.look[i] = look[i];
      k.anchor[i] = look[i] + d[i];
    }
    follow(k);
    for (u32 i = 0; i < 3; ++i) {
      // The multiplication is done unsigned, so a product too large for 32 bits would wrap instead
      // of being undefined on the host.
      const i32 product = static_cast<i32>(static_cast<u32>(6) * static_cast<u32>(d[i]));
      const i32 want = look[i] + product / 128;
      // Only y has the -1800 limit; x and z go as far as the easing takes them.
      EXPECT_EQ(cam(3 + i), i == 1 && want < -1800 ? -1800 : want) << i;
    }
  }
}

TEST_F(ShotTest, TheFollowsAnchorByFlagKindAndRuleAndTheClampAfterIt) {
  struct Case {
    u32 flag;
    i16 kind, mode;
    i32 index;
    i32 want_y;
    u32 cycles;
  };
  // look y -1700; P's anchor y -1700 - 1280 (step -60), Q's -5000 (step -155).
  const Case cases[] = {
      {1, 5, 0, 1, -1760, 59u + 31},
      {0, 1, 0, 1, -1760, 59u + 3 + 31},
      {0, 1, 0, -1, -1760, 59u + 3 + 31},      // before the first shot: byte 4 G - 1
      {0, 0, 0, 1, -1800, 59u + 5 + 31 + 1},   // -1855 clamped
      {0, 2, 0, 1, -1700, 59u + 6},            // no anchor
      {0, 2, 8, 3, -1800, 59u + 6 + 3 + 31 + 1},
      {0, 2, 8, 2, -1700, 59u + 6 + 2},
  };
  for (const Case& k0 : cases) {
    SCOPED_TRACE(testing::Message() << k0.flag << " " << k0.kind << " " << k0.mode << " " << k0.index);
    Follow k;
    k.flag = k0.flag;
    k.look_kind = k0.kind;
    k.mode = k0.mode;
    k.index = k0.index;
    k.look[1] = -1700;
    // 6 * -1280 / 128 is exactly -60, so the expected -1760 does not depend on rounding.
    k.anchor[1] = -1700 - 1280;
    const harness::Outcome o = follow(k);
    EXPECT_EQ(cam(4), k0.want_y);
    EXPECT_EQ(o.cycles, k0.cycles);
  }
}

TEST_F(ShotTest, AFollowedLookAtBelow1800IsClampedWithoutAnAnchor) {
  for (const auto& [y, want] : {std::pair<i32, i32>{-1801, -1800}, {-1800, -1800}, {-1799, -1799}}) {
    Follow k;
    // Kind 2 with the default mode has no anchor and skips the easing, yet the limit on y is still
    // applied to the look-at already stored.
    k.look_kind = 2;
    k.look[1] = y;
    const harness::Outcome o = follow(k);
    EXPECT_EQ(cam(4), want);
    EXPECT_EQ(o.cycles, 59u + 6 + (y < -1800 ? 1u : 0u));
  }
}

// ---- accessors ---------------------------------------------------------------------------------------

TEST_F(ShotTest, TheFocusCopyGoesToAnyAlignmentAndLeavesItsRegisters) {
  // The destination may be unaligned although the source is not, so odd offsets and one crossing
  // into the next 16-byte block are tried.
  for (u32 off : {0u, 1u, 3u, 8u, 13u}) {
    SCOPED_TRACE(off);
    const u32 dst = 0x602000 + off;
    const harness::Outcome o = harness::checked_run(
        0x3D0BD0, {.init = from_marked(kSp, kGp,
                                       [dst](EeContext& c) {
                                         for (u32 i = 0; i < 16; ++i) ram(kFocus)[i] = static_cast<u8>(0x80 + 7 * i);
                                         // The fill reaches beyond both ends for each offset, the
                                         // farthest copy ending at 0x60201D, so the bytes next to
                                         // the copy can be checked.
                                         std::memset(ram(0x601FF0), 0xCC, 0x40);
                                         c.gpr[a0].lo = dst;
                                       }),
                   .writes = {{dst, 16}}});
    EXPECT_EQ(std::memcmp(ram(dst), ram(kFocus), 16), 0);
    EXPECT_EQ(ram(dst - 1)[0], 0xCC);
    EXPECT_EQ(ram(dst + 16)[0], 0xCC);
    u64 lo, hi;
    std::memcpy(&lo, ram(kFocus), 8);
    std::memcpy(&hi, ram(kFocus + 8), 8);
    // The leftover register values are part of the expected result: v0 holds the address base, a3
    // the source address, v1 and a1 the two 8-byte halves of the vector.
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0x1FB0000u);
    EXPECT_EQ(o.ctx.gpr[a3].lo, kFocus);
    EXPECT_EQ(o.ctx.gpr[v1].lo, lo);
    EXPECT_EQ(o.ctx.gpr[a1].lo, hi);
    // The listed registers are exempt from the check; v1, for instance, has just been shown to
    // hold copied data.
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a3, sp, gp, ra}));
    EXPECT_EQ(o.cycles, 9u);
  }
}

TEST_F(ShotTest, TheFlagIsReadSignExtendedAndWritten) {
  harness::Outcome o = harness::checked_run(
      0x3D0C00, {.init = from_marked(kSp, kGp, [](EeContext&) { wr32(kFlag, 0x80000001); })});
  // The loaded word fills the 64-bit register with its sign: 0x80000001 becomes
  // 0xFFFFFFFF80000001.
  EXPECT_EQ(o.ctx.gpr[v0].lo, sx(0x80000001));
  EXPECT_EQ(o.cycles, 2u);
  o = harness::checked_run(0x3D0C08, {.init = from_marked(kSp, kGp,
                                                          [](EeContext& c) {
                                                            std::memset(ram(kGroup), 0x11, 16);
                                                            // The upper half is set on purpose: only the low
                                                            // word, 7, may be stored, and the index and saved
                                                            // heading on either side keep their 0x11 bytes.
                                                            c.gpr[a0].lo = 0xFFFFFFFF00000007;
                                                          }),
                                      .writes = {{kFlag, 4}}});
  EXPECT_EQ(rd32(kFlag), 7u);
  EXPECT_EQ(rd32(kFlag - 4), 0x11111111u);
  EXPECT_EQ(rd32(kFlag + 4), 0x11111111u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {a0, sp, gp, ra}));
  EXPECT_EQ(o.cycles, 2u);
}

TEST_F(ShotTest, TheHeadingAccessorsUseThePrimaryObject) {
  for (const i16 b4 : {i16{0}, i16{1}, i16{-1}, i16{-0x8000}}) {
    SCOPED_TRACE(b4);
    const u32 primary = b4 >= 0 ? kObjB : kObjA;
    harness::Outcome o = harness::checked_run(
        0x3D0C10, {.init = from_marked(kSp, kGp,
                                       [b4](EeContext& c) {
                                         objects(b4);
                                         // One heading is negative and one positive, so sign
                                         // extension shows when a0 is primary and the plain value
                                         // when a1 is.
                                         wr16(kObjA + 0x3C, 0x8123);
                                         wr16(kObjB + 0x3C, 0x0456);
                                         c.gpr[a0].lo = kObjA;
                                         c.gpr[a1].lo = kObjB;
                                       })});
    EXPECT_EQ(o.ctx.gpr[v0].lo, primary == kObjA ? sx(0xFFFF8123) : 0x456u);
    // The getter reuses a0 for the chosen object, so callers find the primary there afterwards;
    // the setter leaves it in v1.
    EXPECT_EQ(o.ctx.gpr[a0].lo, primary);
    EXPECT_EQ(o.ctx.gpr[a1].lo, kObjB);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, a1, sp, gp, ra}));
    EXPECT_EQ(o.cycles, 5u);

    o = harness::checked_run(0x3D0C28, {.init = from_marked(kSp, kGp,
                                                            [b4](EeContext& c) {
                                                              objects(b4);
                                                              c.gpr[a0].lo = kObjA;
                                                              c.gpr[a1].lo = kObjB;
                                                              // Only the low halfword is stored; the 0x1234 above
                                                              // it must not reach +0x3E, which keeps the object's
                                                              // fill.
                                                              c.gpr[a2].lo = 0x12349876;
                                                            }),
                                        .writes = {{primary + 0x3C, 2}}});
    EXPECT_EQ(rd16(primary + 0x3C), 0x9876u);
    EXPECT_EQ(rd16(primary + 0x3E), primary == kObjA ? 0xA5A5u : 0x5A5Au);
    EXPECT_EQ(rd16((primary == kObjA ? kObjB : kObjA) + 0x3C), 0u);
    // v0 still holds the sign-extended +0xB4 that decided which object is primary.
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(static_cast<i32>(b4))));
    EXPECT_EQ(o.ctx.gpr[v1].lo, primary);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, sp, gp, ra}));
    EXPECT_EQ(o.cycles, b4 >= 0 ? 5u : 6u);
  }
}

TEST_F(ShotTest, TheCameraBlockWrapperPassesItsArgumentsAndTheResult) {
  harness::script(0x356D78, {.v0 = 0xFFFFFFFF80000042});
  const harness::Outcome o = harness::checked_run(0x3D0C48, {.init = from_marked(kSp, kGp, [](EeContext& c) {
                                                               c.gpr[a0].lo = 0x11;
                                                               c.gpr[a1].lo = 0x22;
                                                             })});
  ASSERT_EQ(call_targets(o), (std::vector<u32>{0x356D78}));
  EXPECT_EQ(o.calls[0].a[0], 0x11u);
  EXPECT_EQ(o.calls[0].a[1], 0x22u);
  // The wrapper adds a third argument of its own, 0x1FAD400, the address directly after the
  // 0x30-byte camera block.
  EXPECT_EQ(o.calls[0].a[2], 0x1FAD400u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0xFFFFFFFF80000042u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  // The inner call overwrites ra, so the wrapper has to save and restore it to return to its
  // caller.
  EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
  EXPECT_EQ(o.cycles, 8u);
  harness::script(0x356D78, {});
}

// ---- entries -----------------------------------------------------------------------------------------

TEST_F(ShotTest, TheEntrySweepEndsFromEveryEntryOfTheShots) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> entries = harness::entries_in<L>({{0x3D0660, 0x3D0C68}});
  EXPECT_EQ(entries.size() - 1, 23u);
  // Entering in the middle of a function skips the code that sets up its registers, so those it
  // might use as pointers are given valid addresses first. The declared writes are the union of
  // what the functions in the range may store, and the frame size is the next shot's.
  harness::Setup s{.init = from_marked(kSp, kGp,
                                       [](EeContext& c) {
                                         objects(0);
                                         std::memset(ram(0x602000), 0, 0x1000);
                                         for (u32 r : {a0, a1, s0, s1, s2, s3, s4, s5, t3})
                                           c.gpr[r].lo = r == a0 ? kObjA : kObjB;
                                         // These two follow the loop because it has just pointed
                                         // both registers at kObjB; s2 becomes the shot table and
                                         // s3 a small number.
                                         c.gpr[s2].lo = kTable;
                                         c.gpr[s3].lo = 1;
                                         // The focus copy writes 16 bytes through a0, which would
                                         // land on kObjA, so for that entry a0 points to the
                                         // scratch area listed among the writes.
                                         if (harness::sweep_address() == 0x3D0BD0) c.gpr[a0].lo = 0x602000;
                                       }),
                   .writes = kState + kCam + Spans{{kFocus, 16}, {0x602000, 16}, {kObjA + 0x3C, 2},
                                                    {kObjB + 0x3C, 2}},
                   .frame = 0xE0};
  const std::vector<std::string> failures = harness::sweep_entries<L>(entries, s);
  // Each failure is reported separately, so one bad entry does not hide the others.
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

}  // namespace
