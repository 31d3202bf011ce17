// Both sides' icon pairs 0x3BECC0 of unit 0x3BC000 asking the real table
// accessors of unit 0x3AC000: these leave a0 and a1 changed, so each of the
// four answers of a side with cursor 0 must be asked with the side again.
// The busy test, the sprite number and the sprite routine are stand-ins that
// answer call by call; the square frame 0x3BF080 of this unit sends its
// quads to the recording stub. The handle table, the side data, the status
// records, the slot positions and the frame pieces are the fixtures.
#include <gtest/gtest.h>

#include "tests/generated/common/answers_in_turn.h"
#include "tests/generated/common/quad_capture.h"
#include "tests/generated/common/unit_test.h"
#include "tests/generated/003bc000/frame_quads.h"

ANSWERS_IN_TURN_UNIT(003c8000)
ANSWERS_IN_TURN_UNIT(003cc000)
QUAD_CAPTURE_UNIT()

namespace {

using namespace unit_test;

constexpr u32 kSp = 0x1F0000, kGp = 0x600000;
constexpr u32 kPairs = 0x3BECC0, kBusy = 0x3CBE88, kSprite = 0x3CBFB8, kIcon = 0x3CF230, kQuad = 0x3BB680;
constexpr u32 kModeByte = 0x43B7F8, kRecords = 0x440D08, kSlotX = 0x51F218, kSides = 0x879640;
constexpr u32 kHandles = 0x440C28;  // rows of 0x60 bytes, slots of 12; the halfword at +8
constexpr u32 kDepth = kGp - 0x69C0, kColour = kGp - 0x69B8, kCursors = kGp - 0x6E48;

class PairsWithHandles : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    answers_in_turn::forget();
  }
};

// Side 0 is skipped, side 1 (cursor 0, not busy) has a first answer that is
// not negative and equal to its side data halfword: the third and fourth
// answers then make the sprite. An answer asked with a0 left by the first
// call (0x60, the row offset) reads the row that the fixture fills with 0x11.
TEST_F(PairsWithHandles, EveryAnswerAskedForTheSide) {
  constexpr u16 kAnswer = 0x2B;  // >> 3 = 5, & 7 = 3
  answers_in_turn::answers = {{kBusy, {{0, 0}}}, {kIcon, {{0x6A, 0}}}};
  const harness::Setup s{
      .init = from_marked(kSp, kGp,
                          [](EeContext&) {
                            answers_in_turn::restart();
                            quad_capture::quads().clear();
                            *ram(kModeByte) = 0;
                            for (u32 i = 0; i < 4; ++i) wr32(kSlotX + 4 * i, 0x40 + 0x50 * i);
                            wr32(kGp - 0x629C, 0);
                            wr16(0x4FCE88, 0x0350);  // the wave's entry 0: a pulse of 0x35
                            wr32(kDepth, 0x87654320);
                            wr16(kCursors, 2);
                            wr16(kCursors + 2, 0);
                            for (u32 w = 0; w < 14; ++w) wr32(kRecords + 4 * w, 0x900 + w);
                            wr32(kRecords, 0);      // side 0: skipped
                            wr32(kRecords + 0x1C, 1);
                            wr16(kHandles + 0x60 + 8, kAnswer);
                            wr16(kHandles + 0x60 * 0x60 + 8, 0x11);
                            wr16(kSides + 0xB8A0 + 0x26, kAnswer);
                            wr16(kSides + 0x26, 0x11);
                            frame_quads::fill_pieces();
                          }),
      .memory = {{ram(kSp - 0x200), 0x200}, {ram(kDepth), 16}},
      .writes = {{kDepth, 4}, {kColour, 8}}};
  const harness::Outcome o = harness::checked_run(kPairs, s);
  ASSERT_EQ(o.calls.size(), 3u + 4 + 1);
  EXPECT_EQ(o.calls[0].target, kBusy);
  EXPECT_EQ(o.calls[0].a[0], kRecords + 0x1C);
  EXPECT_EQ(o.calls[1].target, kIcon);
  EXPECT_EQ(o.calls[1].a[0], 5u) << "the third answer >> 3";
  EXPECT_EQ(o.calls[1].a[1], 3u) << "the fourth answer & 7";
  EXPECT_EQ(o.calls[2].target, kSprite);
  EXPECT_EQ(o.calls[2].a[0], 0x6Au);
  EXPECT_EQ(o.calls[2].a[1], 0x40u + 0x50 * 2);
  // The frame at the first slot's X, then the second slot's sprite 0x37.
  for (u32 p = 0; p < 4; ++p) {
    SCOPED_TRACE(p);
    EXPECT_EQ(o.calls[3 + p].target, kQuad);
    EXPECT_EQ(o.calls[3 + p].a[0], kSp - 0xB0 - frame_quads::kCopyBelowSp);
    EXPECT_EQ(o.calls[3 + p].a[1], frame_quads::kQuadDepth);
    ASSERT_EQ(quad_capture::quads().size(), 4u);
    // The bytes the frame writes, at the first slot's X in the pulse's grey.
    const frame_quads::Quad& q = quad_capture::quads()[p];
    EXPECT_EQ(q, frame_quads::quad(q, 0x40 + 0x50 * 2, 0x144, 0x35, p));
  }
  EXPECT_EQ(o.calls[7].target, kSprite);
  EXPECT_EQ(o.calls[7].a[0], 0x37u);
  EXPECT_EQ(o.calls[7].a[1], 0x40u + 0x50 * 3);
  EXPECT_EQ(rd32(kDepth), 0x87654320u) << "put back";
  // The head, side 0 skipped, side 1 to its first answer, each answer's
  // block and the accessors' 10 each, the sprite and the frame call, the
  // frame, the second slot and the way out.
  EXPECT_EQ(o.cycles, 42u + 6 + 8 + 4 + 8 + 3 + 6 + 2 + 2 + 2 + 3 + 10 + 2 + 8 + 10 + 2 + 2 + 10 + 4 + 10 + 2 + 2 +
                          1 + 6 + 4 + frame_quads::kCycles + 5 + 5 + 4 + 1 + 12);
}

}  // namespace
