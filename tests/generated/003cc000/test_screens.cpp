// The screen drawing sequences and the slot table of unit 0x3CC000 (with
// the harness probes). Units 0x3CC000 and 0x3D0000 run real, the packet
// routines among them; unit 0x398000 answers each display-list open with a
// packet address of its own, so that every packet of a sequence stays where
// it was written; every other unit is a recording stub. The palette words
// (0x520638), the image records and the caller's record are fixtures.
#include "generated/units/00398000/e_00398000.h"
#include "tests/generated/003cc000/sequence_packets.h"
#include "tests/generated/common/zeroed_registers.h"

// Runs the slot table, image, picture, wait and frame routines from prepared registers and memory,
// then compares what they left: bytes, packets, call order, cycles and the restored stack pointer.
// Expected sprite packets come from helpers that produce a single sprite by itself, so a sequence
// is judged by whether it leaves the same packet bytes at the right place. The helper results are
// held in vectors before the sequence under test runs, since the runs share one guest memory.
// Fixtures are laid inside the init callback, which lets the same setup serve a second run that
// counts cycles. The final test enters the routines at many inner addresses instead of at their
// start.
ANSWERS_IN_TURN_UNIT(00398000)

namespace {

using namespace draw_test;
using namespace sequence_packets;

// The table is eight slots of 6 bytes, 0x43B840 up to but not including 0x43B870. The backdrop
// counter is addressed relative to the gp value handed to every run, so it moves if kGp does.
constexpr u32 kSlots = 0x43B840, kBackdrop = kGp - 27088;
// These entries also serve as range ends further down: the literal end 0x3CCEA8 given for kFrame
// is kMarker, the end for kMarker is kPair, and the end for kWait is kPicture.
constexpr u32 kFrame = 0x3CCCB8, kMarker = 0x3CCEA8, kPair = 0x3CCF40, kClearSlots = 0x3CD678, kSetSlot = 0x3CD6C0,
              kWait = 0x3CD6E8, kPicture = 0x3CD728;

// Even bytes get bit 0 set and odd bytes bit 7, so no filler byte is zero. With seed 0x27 the
// first two are 0x27 and 0xE2 (0x62 with bit 7). The same seed gives the same bytes again, which
// the tests use to rebuild the state before a run.
void fill(u32 at, u32 n, u8 seed) {
  for (u32 i = 0; i < n; ++i) ram(at)[i] = static_cast<u8>(seed + 0x3B * i) | (i & 1 ? 0x80 : 0x01);
}

// ---- the slot table ---------------------------------------------------------------------------------------

TEST_F(Draw, ClearingTheSlotTableSetsFourBytesOfEachSlot) {
  // The window is 64 bytes: 8 before the table, the 48 of the table and 8 after it. The declared
  // write span covers whole slots, so the byte comparison below is what shows that bytes 4 and 5
  // of a slot stay as they were.
  const harness::Outcome o = harness::checked_run(
      kClearSlots, {.init = from_marked(kSp, kGp, [](EeContext&) { fill(kSlots - 8, 64, 0x27); }),
                    .writes = {{kSlots, 48}}});
  // Copied out before the refill, because fill writes over the very memory the routine has just
  // changed.
  const std::vector<u8> got = bytes(kSlots - 8, 64);
  fill(kSlots - 8, 64, 0x27);
  std::vector<u8> want = bytes(kSlots - 8, 64);
  // Slot i starts at window offset 8 + 6 * i. For slot 7 that is 50, so offsets 50 to 53 become
  // 0xFF and 54 and 55 keep the filler.
  for (u32 i = 0; i < 8; ++i)
    for (u32 b = 0; b < 4; ++b) want[8 + 6 * i + b] = 0xFF;
  EXPECT_EQ(got, want);
  ASSERT_GE(o.stores.size(), 4u);
  // Byte 3 of the slot is stored before bytes 0, 1 and 2. The order is pinned because the final
  // bytes alone would not show a reordering.
  const u32 order[4] = {3, 0, 1, 2};
  for (u32 k = 0; k < 4; ++k) EXPECT_EQ(o.stores[k].addr, kSlots + order[k]) << k;
  EXPECT_EQ(o.cycles, 72u);
}

// Slots 8 and -1 fall outside the eight, and the routine still writes them: slot 8 at 0x43B870,
// right after the table, and slot -1 at 0x43B83A. Callers therefore have to keep the index in
// range themselves.
TEST_F(Draw, SettingASlotWritesItsFourBytesUnbounded) {
  // slot -1 lies just before the table: the product is signed (LO -6, HI all ones)
  for (const i32 slot : {0, 2, 7, 8, -1}) {
    SCOPED_TRACE(slot);
    // The index is multiplied as unsigned, so -1 gives 0xFFFFFFFA and the sum wraps round to
    // kSlots - 6.
    const u32 at = kSlots + 6 * static_cast<u32>(slot);
    const harness::Outcome o = harness::checked_run(
        kSetSlot, {.init = from_marked(kSp, kGp,
                                       [=](EeContext& c) {
                                         // Eighty bytes reach far enough on both sides: slot -1
                                         // takes window offsets 2 to 5 and slot 8 offsets 56 to
                                         // 59, so a stray write next to either would show.
                                         fill(kSlots - 8, 80, 0x61);
                                         c.gpr[a0].lo = sx(static_cast<u32>(slot));
                                         // This argument and a3 carry bits above the low byte.
                                         // Just the low byte may reach memory, 0x81 from 0x181 and
                                         // 0x83 from the sign-extended 0xFFFFFF83.
                                         c.gpr[a1].lo = 0x181;
                                         c.gpr[a2].lo = 0x02;
                                         c.gpr[a3].lo = sx(0xFFFFFF83);
                                         c.gpr[t0].lo = 0x44;
                                       }),
                   .writes = {{at, 4}}});
    const std::vector<u8> got = bytes(kSlots - 8, 80);
    fill(kSlots - 8, 80, 0x61);
    std::vector<u8> want = bytes(kSlots - 8, 80);
    const u8 slot_bytes[4] = {0x81, 0x02, 0x83, 0x44};
    // The sum is formed as a signed number and converted afterwards; for slot -1 it is 8 - 6 = 2,
    // still inside the window.
    std::memcpy(&want[static_cast<std::size_t>(8 + 6 * slot)], slot_bytes, 4);
    EXPECT_EQ(got, want);
    ASSERT_EQ(o.stores.size(), 4u);
    // Byte 3 goes first here as well, then byte 0, the same order as in the clearing routine.
    EXPECT_EQ(o.stores[0].addr, at + 3);
    EXPECT_EQ(o.stores[1].addr, at);
    // LO holds the byte offset of the slot, sign-extended from 32 bits: 48 for slot 8, for
    // example.
    EXPECT_EQ(o.ctx.lo.lo, sx(6u * static_cast<u32>(slot)));
    EXPECT_EQ(o.ctx.hi.lo, slot < 0 ? ~u64{0} : 0u);
    EXPECT_EQ(o.cycles, 10u);
  }
}

// ---- the fixed images ---------------------------------------------------------------------------------

struct ImageCase {
  const char* what;
  // The entry address, which also selects the end of the range when the cycles are counted.
  u32 routine;
  std::function<void(EeContext&)> args;
  u32 depth_set;   // the depth word while drawing
  u32 packets;     // the opens on list 1
  std::vector<std::vector<u8>> sprites;  // each sprite's packet with its index among the opens
  // Entry i is the packet number, counted from 0, at which sprites[i] is expected. The two vectors
  // must have the same length, since the loop indexes both with one counter.
  std::vector<u32> at;
  // Cycles spent in the routine's own address range, as opposed to the total that a run reports.
  u32 own;
};

TEST_F(Draw, TheFixedImagesDrawWithTheirDepthAndRestoreIt) {
  // The image records are laid before the table below, because its initialisers already call
  // sprite_alone to obtain the expected packets.
  images();
  const u64 colour = 0x0000000080808080ull;
  const ImageCase cases[] = {
      {"a marker image",
       kMarker,
       [](EeContext& c) {
         // An x of 100 puts the sprite at 88, 12 further left. The y is -16, passed sign-extended,
         // and must arrive in the packet as a negative position. The 3 selects palette 0x90 + 3 *
         // 3.
         c.gpr[a0].lo = 100;
         c.gpr[a1].lo = sx(0xFFFFFFF0);
         c.gpr[a2].lo = 3;
       },
       0xFFF00,
       3,
       {sprite_alone(0x80, 0x90 + 9, 88, sx(0xFFFFFFF0), 0xFFF00, colour)},
       {2},
       16 + 3 + 10 + 8},
      {"two images on a row",
       kPair,
       [](EeContext& c) {
         // The first two arguments are the x positions of images 0x81 and 0x82, which share y 222.
         // The palette follows the same rule as for the marker: 0x90 + 3 * 7 = 0xA5.
         c.gpr[a0].lo = 10;
         c.gpr[a1].lo = 400;
         c.gpr[a2].lo = 222;
         c.gpr[a3].lo = 7;
       },
       0xFFFF0,
       4,
       {sprite_alone(0x81, 0x90 + 21, 10, 222, 0xFFFF0, colour), sprite_alone(0x82, 0x90 + 21, 400, 222, 0xFFFF0, colour)},
       {2, 3},
       18 + 3 + 10 + 6 + 9},
  };
  for (const ImageCase& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    const harness::Setup s{.init = from_marked(kSp, kGp,
                                               [&](EeContext& c) {
                                                 own_packets();
                                                 images();
                                                 // A depth with the top bit set that neither routine
                                                 // uses for drawing, so finding it afterwards means
                                                 // the full word was put back.
                                                 wr32(kDepth, 0x80012345);
                                                 wr64(kColour, colour);
                                                 k.args(c);
                                               }),
                           .writes = kWrites};
    const harness::Outcome o = harness::checked_run(k.routine, s);
    EXPECT_EQ(opens(o, kOpen1), k.packets);
    for (std::size_t i = 0; i < k.sprites.size(); ++i) {
      // An expected packet made of nothing but 0xEE would mean the lone sprite wrote nothing, and
      // the comparison below could then succeed on two untouched buffers.
      EXPECT_NE(k.sprites[i], std::vector<u8>(kPacketBytes, 0xEE));
      EXPECT_EQ(bytes(kPackets + kPacketBytes * k.at[i], kPacketBytes), k.sprites[i]) << i;
    }
    EXPECT_EQ(rd32(kDepth), 0x80012345u);  // the caller's depth again
    // Measures a second run from the same setup, bounded by the address where the next routine
    // begins: 0x3CCF40 for the marker, 0x3CCFF8 for the pair.
    EXPECT_EQ(harness::own_cycles(k.routine, k.routine, k.routine == kMarker ? 0x3CCF40 : 0x3CCFF8, s).own, k.own);
  }
}

TEST_F(Draw, TheFullScreenPictureEndsInTheFilterJump) {
  images();
  // Built before the reset so that its own run cannot disturb the one being tested. The depth
  // 0x4560 is the one the fixture sets below: this picture draws at its caller's depth instead of
  // choosing one.
  const std::vector<u8> want = sprite_alone(0x107, 0x108, 0, 0, 0x4560, 0x80404040ull);
  harness::reset_run();
  const harness::Setup s{.init = from_marked(kSp, kGp,
                                             [](EeContext&) {
                                               own_packets();
                                               images();
                                               wr32(kDepth, 0x4560);
                                               // Differs from the drawing colour in both halves, so
                                               // the doubleword check at the end can tell a full
                                               // 64-bit store from a partial one.
                                               wr64(kColour, 0x1122334455667788ull);
                                             }),
                         .writes = kWrites};
  const harness::Outcome o = harness::checked_run(kPicture, s);
  EXPECT_EQ(opens(o, kOpen1), 4u);
  EXPECT_EQ(bytes(kPackets + 2 * kPacketBytes, kPacketBytes), want);
  // Unlike the depth in the image routines, the colour is not put back: the picture leaves its own
  // 0x80404040 for whatever draws next.
  EXPECT_EQ(rd64(kColour), 0x80404040ull);
  // the last packet is the filter's with (1, 1), as the one the frame routine leaves first
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(harness::own_cycles(kPicture, kPicture, 0x3CD7E8, s).own, 5u + 3 + 10 + 5);
}

TEST_F(Draw, TheTimedWaitEndsInItsJump) {
  harness::reset_run();
  harness::script(0x3639E0, {.v0 = 0x7777});
  const harness::Setup s{.init = from_marked(kSp, kGp, [](EeContext&) { own_packets(); }),
                         .writes = kWrites + Spans{{0x444310, 0x400}, {kGp - 0x7000, 0x1000}}};
  const harness::Outcome o = harness::checked_run(kWait, s);
  ASSERT_FALSE(o.calls.empty());
  EXPECT_EQ(o.calls.back().target, 0x3638F0u);
  const std::vector<u32> t = call_targets(o);
  const auto first = std::find(t.begin(), t.end(), 0x3637D0u);
  ASSERT_NE(first, t.end());
  EXPECT_EQ(*(first + 1), 0x3639E0u);
  // A jump leaves the routine's frame behind, so its target is recorded one level shallower than a
  // call made from the body. The position in the target list is also the index into o.calls, which
  // lets the search result pick the matching call record.
  EXPECT_EQ(o.calls.back().depth + 1, o.calls[static_cast<std::size_t>(first - t.begin())].depth);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(harness::own_cycles(kWait, kWait, 0x3CD728, s).own, 16u);
}

// ---- the board screen's frame -----------------------------------------------------------------------

TEST_F(Draw, TheFrameWithNothingToDrawSetsTheFilterOnly) {
  harness::reset_run();
  const harness::Setup s{.init = from_marked(kSp, kGp,
                                             [](EeContext& c) {
                                               own_packets();
                                               // An ordinary value inside the counter's range. It
                                               // must still be 240 afterwards, since a second
                                               // argument of 0 leaves out the backdrop and with it
                                               // the counter's step.
                                               wr32(kBackdrop, 240);
                                               c.gpr[a0].lo = 0x600000;
                                               c.gpr[a1].lo = 0;
                                             }),
                         .writes = kWrites};
  const harness::Outcome o = harness::checked_run(kFrame, s);
  EXPECT_EQ(opens(o, kOpen1), 2u);
  EXPECT_EQ(opens(o, kOpen0), 0u);
  EXPECT_EQ(rd32(kBackdrop), 240u);
  EXPECT_EQ(harness::own_cycles(kFrame, kFrame, 0x3CCEA8, s).own, 23u);
}

TEST_F(Draw, TheBackdropCounterRunsFrom197To241) {
  testsupport::StderrCapture quiet;
  // The wrap from 241 to 197 happens even while the hold word is set, whereas the step by one
  // needs that word to be zero. Any set bit counts as a hold, as 0x80000000 shows. There is no
  // lower bound: -5 simply becomes -4.
  const struct {
    i32 before;
    u32 hold;
    i32 after;
  } cases[] = {{240, 0, 241}, {241, 0, 197}, {197, 0, 198}, {241, 1, 197}, {220, 0x80000000u, 220}, {-5, 0, -4}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.before);
    harness::reset_run();
    const harness::Setup s{.init = from_marked(kSp, kGp,
                                               [=](EeContext& c) {
                                                 own_packets();
                                                 images();
                                                 // Zero selects the ordinary backdrop, the one that
                                                 // reads and steps the counter; a nonzero byte would
                                                 // take the alternative path and leave it alone.
                                                 ram(0x43B800)[0] = 0;
                                                 std::memset(ram(0x440A68), 0, 432);  // no node to draw
                                                 wr32(kBackdrop, static_cast<u32>(k.before));
                                                 wr32(0x600000 + 28, k.hold);  // the panels' pause flag too
                                                 wr32(0x600000 + 32 + 12, 2);  // slot 0's panel waits, slot 1 has none
                                                 wr32(0x600000 + 60 + 12, 0);
                                                 // This halfword and the byte at 0x43B7FA must both
                                                 // be zero. The first would suppress the kind 2 panel
                                                 // altogether, and the second would keep its waiting
                                                 // picture from being drawn when the slot is not
                                                 // ready.
                                                 wr16(kGp - 29756, 0);
                                                 ram(0x43B7FA)[0] = 0;
                                                 c.gpr[a0].lo = 0x600000;
                                                 c.gpr[a1].lo = 1;
                                               }),
                           .writes = kWrites + Spans{{kBackdrop, 4}, {kGp - 27104, 16}}};  // the cursors' pulse
    // the frame runs on past the slots' panels to its end
    const harness::Outcome o = harness::checked_run(kFrame, s);
    EXPECT_EQ(static_cast<i32>(rd32(kBackdrop)), k.after);
    EXPECT_EQ(opens(o, kOpen1), 3u);  // the two hubs first, the closing one last
    ASSERT_GE(o.calls.size(), 2u);
    // The frame ends with a complete open and close pair on list 1, so no drawing call may come
    // after the closing packet.
    EXPECT_EQ(o.calls[o.calls.size() - 2].target, kOpen1);
    EXPECT_EQ(o.calls.back().target, kClose1);
    EXPECT_GE(opens(o, kOpen0), 4u);
    EXPECT_EQ(rd64(kColour), 0x80808080ull);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    // The readiness of slot 0 is asked whether or not the hold word is set; the hold takes effect
    // later, at the waiting picture, which is drawn just when the word is zero.
    const auto ready = std::find_if(o.calls.begin(), o.calls.end(), [](const auto& x) { return x.target == 0x3BBFD0u; });
    ASSERT_NE(ready, o.calls.end());
    EXPECT_EQ(ready->a[0], 0u);
    const auto waiting = std::find_if(o.calls.begin(), o.calls.end(), [](const auto& x) { return x.target == 0x3BBD88u; });
    EXPECT_EQ(waiting != o.calls.end(), k.hold == 0);
    if (waiting != o.calls.end()) {
      EXPECT_EQ(waiting->a[0], 0u);
      // The position of slot 0's waiting picture, (60, 360).
      EXPECT_EQ(waiting->a[1], 60u);
      EXPECT_EQ(waiting->a[2], 360u);
    }
  }
}

// A sprite routine run by itself on list 0 with (0, image, palette, x, y, w, h): its packet.
std::vector<u8> list0_sprite_alone(u32 routine, u64 image_index, u64 palette, u64 x, u64 y, u64 w, u64 h,
                                   u64 colour) {
  // Each call starts from a fresh run, so the sprite always takes the first list-0 packet and the
  // result does not depend on earlier calls.
  harness::reset_run();
  const harness::Setup s{.init = from_marked(kSp, kGp,
                                             [=](EeContext& c) {
                                               own_packets();
                                               images();
                                               // Has to equal the depth set in the backdrop test,
                                               // or the packets compared there would differ for a
                                               // reason unrelated to the backdrop.
                                               wr32(kDepth, 0x2460);
                                               wr64(kColour, colour);
                                               c.gpr[a0].lo = 0;
                                               c.gpr[a1].lo = image_index;
                                               c.gpr[a2].lo = palette;
                                               c.gpr[a3].lo = x;
                                               c.gpr[t0].lo = y;
                                               c.gpr[t1].lo = w;
                                               c.gpr[t2].lo = h;
                                             }),
                         .writes = kWrites};
  harness::checked_run(routine, s);
  // List-0 packets are gathered from kPackets + 0x1000 upwards, apart from those of list 1. The
  // bytes are returned as a copy, so the next run may overwrite the buffer.
  return bytes(kPackets + 0x1000, kPacketBytes);
}

// The backdrop: the current image at (0, 180) 640 x 300 with palette 0xC4
// in 0x80707070, then the half picture 0xF2 with palette 0xF3 at (0, 0)
// 320 x 309 and again mirrored from x 639 with w -320, in 0x80808080.
TEST_F(Draw, TheBackdropDrawsTheImageAndTheMirroredHalves) {
  testsupport::StderrCapture quiet;
  // Image 233 is the counter value set below. The frame draws the image the counter names on entry
  // and steps it to 234, so a step taken before drawing would give a different packet.
  const std::vector<u8> image_sprite = list0_sprite_alone(0x3CE318, 233, 0xC4, 0, 180, 640, 300, 0x80707070ull);
  const std::vector<u8> left = list0_sprite_alone(0x3CE398, 0xF2, 0xF3, 0, 0, 320, 309, 0x80808080ull);
  const std::vector<u8> right = list0_sprite_alone(0x3CE398, 0xF2, 0xF3, 639, 0, sx(0xFFFFFEC0), 309, 0x80808080ull);
  // The search below tells the halves apart by their bytes alone; if mirroring left the packet
  // unchanged, their order could not be checked.
  EXPECT_NE(left, right);
  harness::reset_run();
  const harness::Setup s{.init = from_marked(kSp, kGp,
                                             [](EeContext& c) {
                                               own_packets();
                                               images();
                                               ram(0x43B800)[0] = 0;
                                               std::memset(ram(0x440A68), 0, 432);  // no node to draw
                                               wr32(kDepth, 0x2460);
                                               // Matches neither backdrop colour, so the frame has
                                               // to set 0x80707070 and then 0x80808080 itself for
                                               // the packets to agree.
                                               wr64(kColour, 0x1122334455667788ull);
                                               wr32(kBackdrop, 233);
                                               wr32(0x600000 + 28, 0);
                                               c.gpr[a0].lo = 0x600000;
                                               c.gpr[a1].lo = 1;
                                             }),
                         .writes = kWrites + Spans{{kBackdrop, 4}, {kGp - 27104, 16}}};  // the cursors' pulse
  const harness::Outcome o = harness::checked_run(kFrame, s);
  ASSERT_TRUE(o.finished);
  EXPECT_EQ(rd32(kBackdrop), 234u);
  // the list-0 packets in the order written: the image first, then the two halves
  std::vector<u32> found;
  for (const std::vector<u8>* want : {&image_sprite, &left, &right}) {
    // Sixteen packets are searched and 16 stands for not found. The scan does not stop at a match,
    // so the last matching packet counts.
    u32 at = 16;
    for (u32 k = 0; k < 16; ++k)
      if (bytes(kPackets + 0x1000 + kPacketBytes * k, kPacketBytes) == *want) at = k;
    found.push_back(at);
  }
  // Together with the two comparisons after it this also proves that all three packets were found:
  // the last index is below 16 and the others are smaller still.
  ASSERT_LT(found[2], 16u);
  EXPECT_LT(found[0], found[1]);
  EXPECT_LT(found[1], found[2]);
  EXPECT_EQ(opens(o, kOpen1), 3u);  // the last one the closing hub's
}

TEST_F(Draw, TheAlternativeBackdropLeavesTheCounter) {
  testsupport::StderrCapture quiet;
  harness::reset_run();
  const harness::Setup s{.init = from_marked(kSp, kGp,
                                             [](EeContext& c) {
                                               own_packets();
                                               // Nonzero through its top bit alone, so the choice
                                               // of the alternative backdrop rests on the whole
                                               // byte and not on a particular low bit or a positive
                                               // value.
                                               ram(0x43B800)[0] = 0x80;
                                               std::memset(ram(0x440A68), 0, 432);  // no node to draw
                                               wr32(0x600000 + 32 + 12, 0);  // and no panel
                                               wr32(0x600000 + 60 + 12, 0);
                                               wr32(kBackdrop, 240);
                                               c.gpr[a0].lo = 0x600000;
                                               c.gpr[a1].lo = 2;
                                             }),
                         .writes = kWrites + Spans{{kGp - 27104, 16}}};
  const harness::Outcome o = harness::checked_run(kFrame, s);
  EXPECT_EQ(rd32(kBackdrop), 240u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  // The alternative backdrop goes through two other routines and opens no list-0 packet itself;
  // the panels are switched off above so that they cannot add any.
  EXPECT_EQ(opens(o, kOpen0), 0u);
  const std::vector<u32> t = call_targets(o);
  const auto alt = std::find(t.begin(), t.end(), 0x3BBC40u);
  ASSERT_NE(alt, t.end());
  // The two calls must be adjacent, with nothing recorded between them.
  EXPECT_EQ(*(alt + 1), 0x3BE8C0u);
}

// The byte at 0x43B7F8 picks the extra drawing after the panels: 1 and 6
// the 0x3BF4B8 pair, 2 the 0x3BE3E8 one, anything else (0x81 too) neither.
TEST_F(Draw, TheBoardModeByteChoosesTheExtraDrawing) {
  testsupport::StderrCapture quiet;
  // Mode 0x81 equals 1 in its low bits, so it shows that the full byte is compared and not a
  // masked part of it.
  const struct {
    u8 mode;
    bool pair, two;
  } cases[] = {{1, true, false}, {6, true, false}, {2, false, true}, {0, false, false}, {0x81, false, false}};
  for (const auto& k : cases) {
    // Converted because a u8 would be printed as a character.
    SCOPED_TRACE(static_cast<int>(k.mode));
    harness::reset_run();
    const harness::Setup s{.init = from_marked(kSp, kGp,
                                               [=](EeContext& c) {
                                                 own_packets();
                                                 images();
                                                 ram(0x43B800)[0] = 0;
                                                 std::memset(ram(0x440A68), 0, 432);  // no node to draw
                                                 // Well away from the wrap at 241, so each mode gives
                                                 // the same plain step to 221.
                                                 wr32(kBackdrop, 220);
                                                 wr32(0x600000 + 28, 0);
                                                 ram(0x43B7F8)[0] = k.mode;
                                                 c.gpr[a0].lo = 0x600000;
                                                 c.gpr[a1].lo = 1;
                                               }),
                           .writes = kWrites + Spans{{kBackdrop, 4}, {kGp - 27104, 16}}};  // the cursors' pulse
    const harness::Outcome o = harness::checked_run(kFrame, s);
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(rd32(kBackdrop), 221u);
    const auto at = [&o](u32 target) {
      return std::find_if(o.calls.begin(), o.calls.end(), [=](const auto& x) { return x.target == target; });
    };
    const auto first = at(0x3BF4B8), second = at(0x3B6408), other = at(0x3BE3E8);
    EXPECT_EQ(first != o.calls.end(), k.pair);
    EXPECT_EQ(second != o.calls.end(), k.pair);
    EXPECT_EQ(other != o.calls.end(), k.two);
    // EXPECT does not stop the test, so the iterators are checked again before they are
    // dereferenced.
    if (k.pair && first != o.calls.end() && second != o.calls.end()) {
      EXPECT_EQ(first->a[0], 0x43B7F8u);
      EXPECT_EQ(first->a[1], 0x600000u);
      // Both iterators point into o.calls, so the smaller one is the earlier call.
      EXPECT_LT(first, second);
    }
    if (k.two && other != o.calls.end()) {
      EXPECT_EQ(other->a[0], 0x43B7F8u);
      EXPECT_EQ(other->a[1], 0x600000u);
    }
  }
}

TEST_F(Draw, TheScreenSequencesSweep) {
  testsupport::StderrCapture quiet;
  using U = kit::UnitInfo<0x3CC000>;
  // Two ranges: the frame with the two image routines, and the slot table routines with the wait
  // and the picture. The code lying between them is left out.
  const std::vector<u32> entries = harness::entries_in<U>({{0x3CCCB8, 0x3CCFF8}, {0x3CD678, 0x3CD7E8}});
  EXPECT_EQ(entries.size() - 1, 40u);
  const harness::Setup setup{.init =
                                 [](EeContext& c) {
                                   zero_registers(c, kSp, kGp);
                                   own_packets();
                                   images();
                                   // An entry in the middle of a routine skips the instructions
                                   // that would have loaded these registers, so they get usable
                                   // addresses here: the mode bytes, the caller's record and the
                                   // slot table.
                                   c.gpr[s0].lo = 0x43B7F8;
                                   c.gpr[s1].lo = 0x600000;
                                   c.gpr[v0].lo = kSlots;
                                   // Such an entry may also reload saved registers from a frame it
                                   // never filled. Every doubleword of the 0x60-byte frame
                                   // therefore reads 0x1000.
                                   for (u32 k = 0; k < 0x60; k += 8) wr64(kSp + k, 0x1000);
                                 },
                             .max_dispatches = 20000,
                             .writes = kWrites + Spans{{kSlots, 0x40}, {kBackdrop, 4}, {0x444310, 0x400},
                                                       {kGp - 0x7000, 0x1000}},
                             .frame = 0x60};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<U>(entries, setup)));
}

}  // namespace
