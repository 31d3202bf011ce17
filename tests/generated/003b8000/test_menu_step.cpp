// The whole eight-position menu step 0x3B7B98 with both its units real: the
// first part in unit 0x3B4000 and its second part here. Every other unit is
// a recording stub. The step's first part asks the slot check 0x3BB938 of
// this unit, run as written, before it hands over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "tests/generated/common/unit_test.h"

namespace {

using namespace unit_test;

constexpr u32 kGp = 0x5FD0F0, kSp = 0x1F0000, kFrame = kSp - 0x140;
constexpr u32 gp_at(i32 off) { return static_cast<u32>(static_cast<i64>(kGp) + off); }
constexpr u32 kOwner = gp_at(-0x71E8), kCursor = gp_at(-0x6310), kFlags = gp_at(-0x630A);

harness::Setup step_setup(u64 busy, u16 flags) {
  harness::reset_run();
  harness::script(0x40FA60, {.writes = {{ram(kFrame), std::vector<u8>(8, 0)}}});  // words A and B cleared
  harness::script(0x39C738, {.v0 = busy});
  return {.init = from_marked(kSp, kGp,
                              [flags](EeContext&) {
                                std::memset(ram(kGp - 0x8000), 0, 0x8000);
                                std::memset(ram(kFrame), 0xCC, 0x140);
                                wr32(kOwner, 3);
                                wr32(kCursor, 2);
                                wr16(kFlags, flags);
                              }),
          .memory = {{ram(kFrame), 0x140}, {ram(kGp - 0x8000), 0x8000}},
          .writes = {{kCursor, 4}, {kFlags, 4}}};
}

class MenuStep : public testing::Test {
 protected:
  void SetUp() override { use_every_unit(); }
};

TEST_F(MenuStep, ABusyFrameLeavesThroughTheSecondPartsEpilogue) {
  for (const u64 busy : {u64{1}, u64{0xFFFFFFFF00000000}}) {
    SCOPED_TRACE(busy);
    const harness::Setup s = step_setup(busy, 0x0048);
    const harness::Outcome o = harness::checked_run(0x3B7B98, s);
    const std::vector<u32> want = {0x40FA60, 0x39C738};
    EXPECT_EQ(call_targets(o), want);
    // the nine registers the first part saved come back, ra from the frame
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, a1, a2, sp, gp, ra}));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
    EXPECT_EQ(o.ctx.gpr[a0].lo, kFrame);
    for (u32 i = 0; i < 8; ++i) EXPECT_EQ(rd64(kFrame + 0xA0 + 0x10 * i), harness::register_mark(s0 + i));
    EXPECT_EQ(rd64(kFrame + 0x120), harness::register_mark(fp));
    EXPECT_EQ(rd32(kFrame + 0x94), 0u);
    EXPECT_EQ(rd16(kFlags), 0x0048u);
    EXPECT_EQ(rd32(kCursor), 2u);
    // the first part's 20 ([16] [2] [2]) and the epilogue's [11]
    EXPECT_EQ(o.cycles, 20u + 11u);
    EXPECT_EQ(harness::own_cycles(0x3B7B98, 0x3B8000, 0x3B8760, s).own, 11u);
  }
}

// A free frame asks the slot check 0x3BB938 of this unit, run as written:
// 0x3977B8 answers 0, then 0x3B0818 and 0x3B00F0 with 2 and 3. When one of
// those answers, 0x3B00F0 is asked for 0, 1, ... and the first that answers
// makes the check answer 1: the step leaves through the epilogue. When none
// does, the check answers 0 and the step goes on; with no menu owner only
// the closing step runs.
TEST_F(MenuStep, AFreeFrameRunsTheSlotCheckAndGoesOnByItsAnswer) {
  const struct {
    const char* what;
    u64 b77b8, b0818, b00f0;
    std::vector<u32> head;   // the calls up to the slot check's own
    std::vector<u64> asked;  // a0 of each 0x3B00F0
    u32 owner;
    u64 check_own, second_own;  // the slot check's charges, the second part's
  } cases[] = {
      // [6] [2 + 2] [2] and the loop's [3] [2] [2] [2] with [5]; the epilogue's [11]
      {"one of the first checks answers: slot 0 answers too", 0, 1, 1, {0x40FA60, 0x39C738, 0x3977B8, 0x3B0818},
       {0}, 3, 26, 11},
      // [6] [2 + 2] [2 + 2] [2 + 2] [2] [1] [5]; the closing step's [3] [3] [1] and the epilogue's [11]
      {"nothing answers: on to the closing step", 0, 0, 0, {0x40FA60, 0x39C738, 0x3977B8, 0x3B0818}, {2, 3}, 0,
       26, 18},
      // [6] [2] [5]: the check answers 0 without a further question
      {"0x3977B8 answers: the check answers 0 at once", 0x80000000ull, 1, 1, {0x40FA60, 0x39C738, 0x3977B8}, {},
       0, 13, 18},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::Setup s = step_setup(0, 0);
    harness::script(0x3977B8, {.v0 = k.b77b8});
    harness::script(0x3B0818, {.v0 = k.b0818});
    harness::script(0x3B00F0, {.v0 = k.b00f0});
    s.init = [init = s.init, owner = k.owner](EeContext& c) {
      init(c);
      wr32(kOwner, owner);
    };
    const harness::Outcome o = harness::checked_run(0x3B7B98, s);
    ASSERT_GE(o.calls.size(), k.head.size() + k.asked.size());
    for (size_t i = 0; i < k.head.size(); ++i) EXPECT_EQ(o.calls[i].target, k.head[i]);
    std::vector<u64> asked;
    for (const harness::StubCall& c : o.calls)
      if (c.target == 0x3B00F0) asked.push_back(c.a[0]);
    EXPECT_EQ(asked, k.asked);
    EXPECT_EQ(o.calls.size(), k.head.size() + k.asked.size()) << "nothing more before the epilogue";
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
    for (u32 i = 0; i < 8; ++i) EXPECT_EQ(o.ctx.gpr[s0 + i].lo, harness::register_mark(s0 + i));
    EXPECT_EQ(o.ctx.gpr[fp].lo, harness::register_mark(fp));
    EXPECT_EQ(rd32(kCursor), 2u);
    EXPECT_EQ(rd16(kFlags), 0u);
    EXPECT_EQ(rd32(kFrame + 0x94), 0u);
    EXPECT_EQ(harness::own_cycles(0x3B7B98, 0x3BB938, 0x3BB9C0, s).own, k.check_own);
    EXPECT_EQ(harness::own_cycles(0x3B7B98, 0x3B8000, 0x3B8760, s).own, k.second_own);
  }
}

// From the return point of 0x3BB938 (answering 0) on, the first part's
// frame as it made it: the first part hands over to the second with the
// side in s2, 0x880000 in s3, the slot's status word in s7 and its second
// word at sp+0x90, and the registers each hand-over entry reads.
constexpr u32 kSlot = 2, kStatus = 0x415728, kSecond = 0x415738;
constexpr u32 kLatch = gp_at(-0x747C), kChoice = gp_at(-0x630C), kClock = gp_at(-0x74D8), kModeByte = 0x43B7F8;
u64 saved(u32 i) { return 0x5100000000000000ull + 0x10001ull * (i + 1); }  // s0-s7, fp
u32 status_word(u32 i) { return 0x00000100u + 0x01000000u * i; }          // bit 8 only, the slot marked above
u32 second_word(u32 i) { return 0xA0B08000u + 0x1111u * i; }  // low halves with the sign bit

struct Handover {
  const char* what;
  u32 owner;
  u16 flags;
  u32 status;  // the slot's status word
  u8 mode;
  u64 feef8;                // 0x3BFEF8's answer
  std::vector<u32> head;    // the calls from the return point, up to the second part's first table call
  u64 height;               // a3 of the outer panel, 0 when none is drawn
  u16 flags_after, choice_after;
  std::vector<u64> sounds;  // a0 of each 0x374CD8
};

harness::Setup handover_setup(const Handover& k) {
  harness::reset_run();
  harness::script(0x3AFFB8, {.v0 = kSlot});
  harness::script(0x3BFEF8, {.v0 = k.feef8});
  harness::script(0x3B7B18, {.v0 = 1});
  harness::script(0x3C6C60, {.v0 = 0x40});
  harness::script(0x39C778, {.v0 = 1});  // the quad refused: nothing sent
  harness::script(0x3977B8, {.v0 = 0});  // no slot caption,
  harness::script(0x3B0340, {.v0 = 0});  // no slot number either
  harness::script(0x3B1468, {.v0 = 0});  // no strip
  harness::script(0x3F1CB8, {.v0 = 1});  // bit 6 done
  return {.init = from_marked(kFrame, kGp,
                              [k](EeContext& c) {
                                std::memset(ram(kGp - 0x8000), 0, 0x8000);
                                std::memset(ram(kFrame), 0xCC, 0x140);
                                wr32(kFrame + 0x00, 0);  // words A and B as 0x40FA60 cleared them
                                wr32(kFrame + 0x04, 0);
                                wr32(kFrame + 0x94, 0);
                                for (u32 i = 0; i < 9; ++i) wr64(kFrame + 0xA0 + 0x10 * i, saved(i));
                                wr64(kFrame + 0x130, 0x1000);
                                wr32(kOwner, k.owner);
                                wr32(kCursor, 1);
                                wr16(kFlags, k.flags);
                                wr16(kChoice, 0);
                                wr16(kClock, 0x0010);  // the caption asked for
                                wr16(kLatch, 0x7777);
                                ram(kModeByte)[0] = k.mode;
                                for (u32 i = 0; i < 4; ++i) {
                                  wr32(kStatus + 4 * i, i == kSlot ? k.status : status_word(i));
                                  wr32(kSecond + 4 * i, second_word(i));
                                }
                                wr16(0x879640, 0xFFFE);  // side 0's first halfword
                                wr16(0x884EE0, 0x8005);  // side 1's
                                c.gpr[v0].lo = 0;        // 0x3BB938's answer
                              }),
          .memory = {{ram(kFrame), 0x140}, {ram(kGp - 0x8000), 0x8000}},
          .writes = {{kCursor, 4}, {kFlags, 4}, {kChoice, 2}, {kLatch, 2}},
          .frame = 0x140};
}

TEST_F(MenuStep, TheFirstPartHandsOverToEachEntryOfTheSecond) {
  const Handover cases[] = {
      {"no owner: the closing step alone", 0, 0, 0x0100, 5, 1, {}, 0, 0, 0, {}},
      {"bit 0: cleared by 0x3B7998 with bit 3, then the request bits from 0x3B838C", 3, 0x0009, 0x0100, 5, 1,
       {0x3AFFB8, 0x3AFFB8}, 0, 0x0000, 0, {}},
      {"bit 6 through 0x3B8390: 0x3F1CB8 with the slot's two words, released", 3, 0x0040, 0x0100, 5, 1,
       {0x3AFFB8, 0x3AFFB8, 0x3DC768, 0x3C6C60, 0x3B1468, 0x3C6C60, 0x3C6C60, 0x3F1CB8, 0x374CD8}, 0, 0x0000, 0, {3}},
      {"bit 3 through 0x3B8390: the toggle", 2, 0x0008, 0x2000, 5, 1,
       {0x3AFFB8, 0x3AFFB8, 0x3DC768, 0x3C6C60, 0x3B1468, 0x3C6C60, 0x3C6C60, 0x374CD8}, 0, 0x0008, 1, {3}},
      {"no flag, 0x3BFEF8 yes: 0x3B800C with the taller panel", 2, 0, 0x0100, 5, 1,
       {0x3AFFB8, 0x3AFFB8, 0x3BFEF8, 0x3DC768, 0x3977B8, 0x3B0340, 0x3C6C60, 0x3B1468}, 0x96, 0, 0, {}},
      {"no flag, 0x3BFEF8 no, mode 5: 0x3B8000 with the lower panel", 2, 0, 0x0100, 5, 0,
       {0x3AFFB8, 0x3AFFB8, 0x3BFEF8, 0x3DC768, 0x3977B8, 0x3B0340, 0x3C6C60, 0x3B1468}, 0x82, 0, 0, {}},
      {"no flag, 0x3BFEF8 no, mode 8: 0x3B8000 with the taller panel", 2, 0, 0x0100, 8, 0,
       {0x3AFFB8, 0x3AFFB8, 0x3BFEF8, 0x3DC768, 0x3977B8, 0x3B0340, 0x3C6C60, 0x3B1468}, 0x96, 0, 0, {}},
  };
  for (const Handover& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(0x3B7BF0, handover_setup(k));
    std::vector<u32> head;
    for (size_t i = 0; i < o.calls.size() && i < k.head.size() + 1; ++i) head.push_back(o.calls[i].target);
    if (k.height) head.resize(std::min(head.size(), k.head.size()));  // the rows' calls follow
    EXPECT_EQ(head, k.head);
    const u32 side = (k.owner & 1) ^ 1;
    for (const harness::StubCall& c : o.calls) {
      if (c.target == 0x3AFFB8) {
        EXPECT_EQ(c.a[0], side);
        EXPECT_EQ(c.a[1], side ? sx(0xFFFF8005) : sx(0xFFFFFFFE)) << "the side record's first halfword";
      }
      if (c.target == 0x3F1CB8) {
        EXPECT_EQ(c.a[0], sx(0xFFFF0000u | (second_word(kSlot) & 0xFFFF))) << "sp+0x90: the slot's second word";
        EXPECT_EQ(c.a[1], k.status & 0xFFFF) << "s7: the slot's status word";
      }
    }
    bool panel = false;
    for (const harness::StubCall& c : o.calls) {
      if (c.target != 0x3DC768 || c.a[1] != 0x82) continue;
      panel = true;
      EXPECT_EQ(c.a[3], k.height) << "the outer panel's height";
      break;
    }
    EXPECT_EQ(panel, k.height != 0);
    if (k.height) {
      // the caption without a slot number: the side itself
      for (const harness::StubCall& c : o.calls) {
        if (c.target != 0x3C6C60) continue;
        EXPECT_EQ(c.a[0], 0x51E728u);
        EXPECT_EQ(c.t[2], side + 1u);
        break;
      }
    }
    std::vector<u64> sounds;
    for (const harness::StubCall& c : o.calls)
      if (c.target == 0x374CD8) sounds.push_back(c.a[0]);
    EXPECT_EQ(sounds, k.sounds);
    EXPECT_EQ(rd16(kFlags), k.flags_after);
    EXPECT_EQ(rd16(kChoice), k.choice_after);
    EXPECT_EQ(rd16(kLatch), k.flags & 1 ? 1u : 0x7777u) << "set to 1 before 0x3B7998 clears bit 0";
    EXPECT_EQ(rd32(kCursor), 1u);
    // the epilogue: nine registers back, the frame released, back to the caller
    EXPECT_TRUE(o.finished);
    for (u32 r = 0; r < 8; ++r) EXPECT_EQ(o.ctx.gpr[s0 + r].lo, saved(r)) << "s" << r;
    EXPECT_EQ(o.ctx.gpr[fp].lo, saved(8));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

}  // namespace
