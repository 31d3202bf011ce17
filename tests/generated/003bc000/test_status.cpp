// Each side's status panel in unit 0x3BC000 (with the harness probes): the
// end of 0x3BBFD0 entered at its own entry on that routine's frame, the
// status texts 0x3BC048, the status code 0x3BC370 and the pass over both
// sides 0x3BC540, with the captions they hand over to. Every other unit is a
// recording stub. The caption tables and formats, the jump tables 0x51EE10 and
// 0x51EE40, the tables 0x51ED60, 0x51ED68 and 0x440658, the control records
// and the stubs' answers are the test's fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "tests/generated/common/leaving_checks.h"
#include "tests/generated/common/stub_calls.h"
#include "tests/generated/common/unit_test.h"
#include "tests/generated/003bc000/caption_fixtures.h"
#include "tests/generated/003bc000/status_fixtures.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace status_fixtures;
using L = kit::UnitInfo<0x3BC000>;

constexpr u32 kSp = 0x1F0000, kGp = 0x600000;
constexpr u32 kTail = 0x3BC000, kTexts = 0x3BC048, kCode = 0x3BC370, kBoth = 0x3BC540;
constexpr u32 kPrinter = 0x3C6C60, kSumText = 0x3BBF00, kBorder = 0x3BBFD0;
constexpr u32 kAnswerA = 0x35A588, kAnswerB = 0x35A558, kAnswerC = 0x35A578, kSideCheck = 0x35A1E8,
              kSumAnswer = 0x35A520;
// The stubs' answers are kept between runs: each test starts from 0.
void answer_zero() {
  for (u32 t : {kPrinter, kSumText, kBorder, kAnswerA, kAnswerB, kAnswerC, kSideCheck, kSumAnswer})
    harness::script(t, {});
}

// A record away from the game's, so that a read of the mode byte by its
// absolute address shows apart from the record's own +0x00.
constexpr u32 kRecord = 0x43BA00;

class Status : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    answer_zero();
  }

 public:
  static harness::Setup setup(std::function<void(EeContext&)> more, u32 frame = 0) {
    return {.init = from_marked(kSp, kGp,
                                [more](EeContext& c) {
                                  std::memset(ram(kGp - 0x8000), 0, 0x8000);
                                  std::memset(ram(kSp - 0x200), 0xCC, 0x200);
                                  std::memset(ram(kSp), 0xDD, 0x80);
                                  write_tables();
                                  if (more) more(c);
                                }),
            .memory = {{ram(kSp - 0x200), 0x280}, {ram(kGp - 0x8000), 0x8000}},
            .frame = frame};
  }
};

// A frame of `size` bytes below the starting sp: the saves of `regs` (their
// marks, ra its 0x1000) 16 bytes apart, the words between untouched.
void expect_frame(u32 size, std::initializer_list<u32> regs) {
  u32 at = kSp - size;
  for (u32 r : regs) {
    EXPECT_EQ(rd64(at), r == ra ? 0x1000u : harness::register_mark(r)) << "the save of r" << r;
    EXPECT_EQ(rd64(at + 8), 0xCCCCCCCCCCCCCCCCull) << "beside the save of r" << r;
    at += 0x10;
  }
  EXPECT_EQ(at, kSp);
}

// ---- 0x3BC000 --------------------------------------------------------------------------------------

// Entered with the frame 0x3BBFD0 made above sp: s0 +0, s1 +0x10, s2 +0x20,
// ra +0x30.
struct TailCase {
  const char* what;
  u16 half;       // the side's halfword
  u64 v0, s1, s2; // the three answers
  u64 result, cycles;
};

TEST_F(Status, TheEndOfTheBorderRoutineAnswersByTheHalfwordAndTheTwoCompares) {
  const TailCase cases[] = {
      {"halfword set", 0x0001, 0, 2, 2, 0, 14},
      {"halfword 0x8000", 0x8000, 1, 9, 9, 0, 14},
      {"zero, a1 = 2 differs from s1", 0, 0, 4, 2, 1, 15},
      {"zero, a1 = 4 differs from s1", 0, 0x100000000ull, 2, 4, 1, 15},
      {"zero, s1 equal only in its low word", 0, 7, 0x100000004ull, 4, 1, 15},
      {"zero, a1 = s1 = 2, s2 differs", 0, 0, 2, 4, 1, 16},
      {"zero, a1 = s1 = 4, s2 equal only in its low word", 0, 0x80000000ull, 4, 0xFFFFFFFF00000004ull, 1, 16},
      {"zero, all 2", 0, 0, 2, 2, 0, 18},
      {"zero, all 4", 0, 0xFFFFFFFFFFFFFFFFull, 4, 4, 0, 18},
  };
  for (const u32 side : {0u, 1u}) {
    for (const TailCase& k : cases) {
      SCOPED_TRACE(testing::Message() << k.what << ", side " << side);
      const harness::Outcome o = harness::checked_run(kTail, setup(
                                                                 [&k, side](EeContext& c) {
                                                                   wr64(kSp + 0x00, 0x5050505050505050ull);
                                                                   wr64(kSp + 0x10, 0x5151515151515151ull);
                                                                   wr64(kSp + 0x20, 0x5252525252525252ull);
                                                                   wr64(kSp + 0x30, 0x1000);
                                                                   // both sides' halfwords, the other one distinct
                                                                   wr16(kGp - 0x7440 + 2 * side, k.half);
                                                                   wr16(kGp - 0x7440 + 2 * (1 - side), k.half ? 0 : 0x8001);
                                                                   c.gpr[s0].lo = side;
                                                                   c.gpr[v1].lo = kGp - 0x7440;
                                                                   c.gpr[v0].lo = k.v0;
                                                                   c.gpr[s1].lo = k.s1;
                                                                   c.gpr[s2].lo = k.s2;
                                                                 },
                                                                 0x40));
      EXPECT_TRUE(o.finished);
      EXPECT_EQ(o.ctx.gpr[v0].lo, k.result);
      EXPECT_EQ(o.cycles, k.cycles);
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp + 0x40);
      EXPECT_EQ(o.ctx.gpr[s0].lo, 0x5050505050505050ull);
      EXPECT_EQ(o.ctx.gpr[s1].lo, 0x5151515151515151ull);
      EXPECT_EQ(o.ctx.gpr[s2].lo, 0x5252525252525252ull);
      EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
      EXPECT_EQ(o.ctx.gpr[v1].lo, 4u);
      EXPECT_EQ(o.ctx.gpr[a0].lo, k.half);
      EXPECT_EQ(o.ctx.gpr[a1].lo, k.v0 != 0 ? 4u : 2u);
      EXPECT_TRUE(o.stores.empty()) << "it only reads";
    }
  }
}

// ---- 0x3BC048 --------------------------------------------------------------------------------------

struct Drawn {
  harness::Outcome o;
  std::vector<harness::StubCall> texts;
};

Drawn draw(u32 side, u64 code, u64 flag, u8 byte, std::function<void(EeContext&)> more = {}) {
  const harness::Outcome o = harness::checked_run(kTexts, Status::setup([=](EeContext& c) {
    write_record(kRecord, byte);
    c.gpr[a0].lo = kRecord;
    c.gpr[a1].lo = side;
    c.gpr[a2].lo = code;
    c.gpr[a3].lo = flag;
    if (more) more(c);
  }));
  return {o, stub_calls_to(o, kPrinter)};
}

// The side's x: 0x90 for side 0, 0x140 + 0xB0 for side 1.
constexpr u32 kX[2] = {0x90, 0x1F0};

TEST_F(Status, EachCodeDrawsItsTextAtTheSidesX) {
  const struct {
    u32 code;
    u32 format, column;
    i32 dx;
  } cases[] = {
      {0, 0x51ED88, 2, -0x48}, {2, 0x51EDC8, 3, -0x40}, {3, 0x51EDE0, 6, -0x58}, {4, 0x51EDF8, 5, -0x58},
  };
  for (const u32 side : {0u, 1u}) {
    for (const auto& k : cases) {
      SCOPED_TRACE(testing::Message() << "code " << k.code << ", side " << side);
      const Drawn d = draw(side, k.code, 0, 0);
      ASSERT_EQ(call_targets(d.o), (std::vector<u32>{kPrinter}));
      const harness::StubCall& t = d.texts[0];
      EXPECT_EQ(t.a[0], k.format);
      EXPECT_EQ(t.a[1], 0xBu);
      EXPECT_EQ(t.a[2], k.column);
      EXPECT_EQ(t.a[3], sx(kX[side] + k.dx));
      EXPECT_EQ(t.t[0], 0x18u);
      EXPECT_EQ(t.depth, 0u) << "a tail call: at the routine's own depth";
      // [26] [9] [16]
      EXPECT_EQ(d.o.cycles, 51u);
      EXPECT_EQ(d.o.ctx.gpr[sp].lo, kSp);
      EXPECT_TRUE(harness::registers_kept(d.o.ctx, {sp, gp, ra, v0, v1, a0, a1, a2, a3, t0}));
      EXPECT_EQ(d.o.ctx.lo.lo, 0x140u * side) << "MULT's low word";
      expect_frame(0x80, {s0, s1, s2, s3, s4, s5, s6, ra});
      EXPECT_EQ(d.o.ctx.hi.lo, 0u);
    }
  }
}

TEST_F(Status, ModeByteNineAddsTheHeadingFirst) {
  for (const u8 byte : {u8{9}, u8{8}, u8{10}, u8{0x89}}) {
    SCOPED_TRACE(static_cast<int>(byte));
    const Drawn d = draw(1, 2, 0, byte);
    if (byte == 9) {
      ASSERT_EQ(d.texts.size(), 2u);
      const harness::StubCall& h = d.texts[0];
      EXPECT_EQ(h.a[0], 0x51ED70u);
      EXPECT_EQ(h.a[1], 0xBu);
      EXPECT_EQ(h.a[2], 2u);
      EXPECT_EQ(h.a[3], 0xF5u);
      EXPECT_EQ(h.t[0], 0x104u);
      EXPECT_EQ(h.depth, 1u);
      EXPECT_EQ(d.texts[1].a[0], 0x51EDC8u);
      EXPECT_EQ(d.o.cycles, 33u + 9 + 16);
    } else {
      ASSERT_EQ(d.texts.size(), 1u);
      EXPECT_EQ(d.texts[0].a[0], 0x51EDC8u);
      EXPECT_EQ(d.o.cycles, 26u + 9 + 16);
    }
  }
}

TEST_F(Status, ACodeAboveEightDrawsNothing) {
  for (const u64 code : {u64{9}, u64{10}, u64{0xFFFFFFFFull}, u64{0xFFFFFFFFFFFFFFFFull}, u64{0x100000000ull}}) {
    for (const u8 byte : {u8{0}, u8{0x85}, u8{9}}) {
      for (const u32 side : {0u, 1u}) {
        SCOPED_TRACE(testing::Message() << std::hex << code << " byte " << int(byte) << " side " << side);
        const Drawn d = draw(side, code, 1, byte);
        EXPECT_EQ(d.texts.size(), byte == 9 ? 1u : 0u);
        EXPECT_EQ(d.o.calls.size(), d.texts.size());
        EXPECT_EQ(d.o.cycles, (byte == 9 ? 33u : 26u) + 3 + 10);
        if (byte != 9) {
          // what the head and the range test leave: v0, the side's x from 0x90, the byte
          EXPECT_EQ(d.o.ctx.gpr[v0].lo, 0x520000u);
          EXPECT_EQ(d.o.ctx.gpr[v1].lo, 0u);
          EXPECT_EQ(d.o.ctx.gpr[a0].lo, 0x90u + 0x140 * side);
          EXPECT_EQ(d.o.ctx.gpr[a1].lo, byte);
        }
        EXPECT_EQ(d.o.ctx.gpr[sp].lo, kSp);
        EXPECT_TRUE(harness::registers_kept(d.o.ctx, {sp, gp, ra, v0, v1, a0, a1, a2, a3, t0}));
      }
    }
  }
}

// The table word of code 1 points at the routine's return: [26] [9] [10].
TEST_F(Status, ATableWordAtTheReturnDrawsNothing) {
  const Drawn d = draw(1, 1, 0, 0);
  EXPECT_TRUE(d.o.calls.empty());
  EXPECT_EQ(d.o.cycles, 45u);
  EXPECT_EQ(d.o.ctx.gpr[v0].lo, 0x520000u);
}

TEST_F(Status, TheCountShowsAtMost999AndTheSecondTextItsTablesWord) {
  const struct {
    u32 count;
    u32 shown;
  } cases[] = {{0, 0},     {998, 998}, {999, 999},          {1000, 999},         {5000, 999},
               {0xFFFFFFFBu, 0xFFFFFFFBu}, {0x80000000u, 0x80000000u}, {0x7FFFFFFFu, 999}};
  for (const u32 side : {0u, 1u}) {
    for (const auto& k : cases) {
      SCOPED_TRACE(testing::Message() << k.count << ", side " << side);
      const Drawn d = draw(side, 6, 0, 0, [&k](EeContext&) {
        wr32(kGp - 0x7430, k.count);
        wr32(kGp - 0x742C, 2);
      });
      ASSERT_EQ(d.texts.size(), 2u);
      const harness::StubCall& n = d.texts[0];
      EXPECT_EQ(n.a[0], 0x51EDA0u);
      EXPECT_EQ(n.a[1], 0xBu);
      EXPECT_EQ(n.a[2], 5u);
      EXPECT_EQ(n.a[3], sx(kX[side] - 0x10));
      EXPECT_EQ(n.t[0], 0x18u);
      EXPECT_EQ(n.t[1], sx(k.shown));
      EXPECT_EQ(n.depth, 1u);
      const harness::StubCall& w = d.texts[1];
      EXPECT_EQ(w.a[0], 0x51EDB8u);
      EXPECT_EQ(w.a[1], 0xBu);
      EXPECT_EQ(w.a[2], 6u);
      EXPECT_EQ(w.a[3], sx(kX[side] - 0x70));
      EXPECT_EQ(w.t[0], 0x18u);
      EXPECT_EQ(w.t[1], sx(kWords440658[2]));
      EXPECT_EQ(w.depth, 0u);
      // [26] [9] [12] [21]
      EXPECT_EQ(d.o.cycles, 68u);
      EXPECT_EQ(d.o.ctx.gpr[sp].lo, kSp);
      EXPECT_EQ(d.o.ctx.gpr[s0].lo, harness::register_mark(s0));
    }
  }
}

TEST_F(Status, TheSumCaseHandsTheRecordsWordsTo0x3BBF00) {
  for (const u32 side : {0u, 1u}) {
    SCOPED_TRACE(side);
    harness::script(kSumAnswer, {.v0 = 0x7FFFFFF0});
    const Drawn d = draw(side, 7, 0, 0);
    ASSERT_EQ(call_targets(d.o), (std::vector<u32>{kSumAnswer, kSumText}));
    const harness::StubCall& j = d.o.calls[1];
    EXPECT_EQ(j.a[0], sx(0x7FFFFFF0u + kRecordWord24)) << "v0 plus the word at +0x24, 32 bits";
    EXPECT_EQ(j.a[1], sx(kRecordWord2C + kRecordWord34));
    EXPECT_EQ(j.a[2], sx(static_cast<u32>(static_cast<i16>(kSideWord51ED60[side]))));
    EXPECT_EQ(j.a[3], 0x18u);
    EXPECT_EQ(j.depth, 0u);
    // [26] [9] [4] [15]
    EXPECT_EQ(d.o.cycles, 54u);
    EXPECT_EQ(d.o.ctx.gpr[sp].lo, kSp);
  }
}

// Code 5 through 0x3BC0F0: the three answers, then the caption routine.
TEST_F(Status, TheFlagWordsAnswerFirst) {
  const struct {
    const char* what;
    u32 word;
    u64 a, b;
    std::vector<u32> calls;
    u64 v0, cycles;
  } cases[] = {
      {"the word gp-0x71E8", 0x80000001u, 5, 5, {}, sx(0x80000001u), 26 + 9 + 12},
      {"0x35A588's answer", 0, 0xFFFFFFFFFFFFFFFFull, 5, {kAnswerA}, 0xFFFFFFFFFFFFFFFFull, 26 + 9 + 5 + 11},
      {"0x35A558's answer", 0, 0, 0x100000000ull, {kAnswerA, kAnswerB}, 0x100000000ull, 26 + 9 + 5 + 4 + 11},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::script(kAnswerA, {.v0 = k.a});
    harness::script(kAnswerB, {.v0 = k.b});
    const Drawn d = draw(1, 5, 1, 0, [&k](EeContext&) { wr32(kGp - 0x71E8, k.word); });
    EXPECT_EQ(call_targets(d.o), k.calls);
    EXPECT_EQ(d.o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(d.o.cycles, k.cycles);
    EXPECT_EQ(d.o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(d.o.ctx, {sp, gp, ra, v0, v1, a0, a1, a2, a3, t0}));
  }
}

TEST_F(Status, WithoutAFlagANoFromTheThirdCheckDrawsNoCaption) {
  harness::script(kAnswerC, {.v0 = 0});
  const Drawn d = draw(0, 5, 0, 0);
  EXPECT_EQ(call_targets(d.o), (std::vector<u32>{kAnswerA, kAnswerB, kAnswerC}));
  EXPECT_EQ(d.o.ctx.gpr[v0].lo, 0x520000u);
  // [26] [9] [5] [4] [6] [2] [10]
  EXPECT_EQ(d.o.cycles, 62u);
}

// The caption routine gets the side, the side's word of 0x51ED68 as x,
// 0x18 and 3, and by the bits at gp-0x74D8 returns at once (no bit of
// 0x30, even with 0x40), draws through 0x3BC650 (bit 0x40: y 0x18, 3 handed
// on, the width taken off) or through 0x3BCA30 and 0x3BC868 (y 0x18 in t0
// as well). The stubs answer 0, so every slot is active and unchecked.
TEST_F(Status, TheCaptionGetsTheSideAndItsTablesWord) {
  const struct {
    const char* what;
    u64 flag, third;
    std::vector<u32> calls;
    u64 cycles;
  } cases[] = {
      {"a flag", 0x100000000ull, 0, {kAnswerA, kAnswerB}, 26 + 9 + 5 + 4 + 20},
      {"no flag, a yes from 0x35A578", 0, 0x80, {kAnswerA, kAnswerB, kAnswerC}, 26 + 9 + 5 + 4 + 6 + 18},
  };
  enum Way { kReturns, kBySlots, kOfThree };
  const struct {
    u16 bits;
    Way way;
  } ways[] = {{0x0000, kReturns}, {0xFFCF, kReturns}, {0x8060, kBySlots}, {0x0010, kOfThree}, {0x00A0, kOfThree}};
  constexpr u32 kCopy = 0x35C488, kActive = 0x3977C0, kCheck = 0x3B00F0;
  for (const u32 side : {0u, 1u}) {
    for (const auto& k : cases) {
      for (const auto& w : ways) {
        SCOPED_TRACE(testing::Message() << k.what << ", side " << side << ", bits 0x" << std::hex << w.bits);
        harness::reset_run();
        answer_zero();
        harness::script(kAnswerC, {.v0 = k.third});
        harness::script(kActive, {.v0 = 0});
        harness::script(kCheck, {.v0 = 0});
        harness::script(kCopy, {.v0 = kSp - 0x100});
        const harness::Setup s = setup([&k, &w, side](EeContext& c) {
          write_record(kRecord, 0);
          caption_fixtures::write_fixtures();
          wr16(kGp - 0x74D8, w.bits);
          c.gpr[a0].lo = kRecord, c.gpr[a1].lo = side, c.gpr[a2].lo = 5, c.gpr[a3].lo = k.flag;
        });
        const harness::Outcome o = harness::checked_run(kTexts, s);
        const u64 x = sx(static_cast<u32>(static_cast<i16>(kSideWord51ED68[side])));
        std::vector<u32> want = k.calls;
        if (w.way == kReturns) {
          EXPECT_EQ(call_targets(o), want);
          EXPECT_EQ(o.ctx.gpr[a0].lo, side);
          EXPECT_EQ(o.ctx.gpr[a1].lo, x);
          EXPECT_EQ(o.ctx.gpr[a2].lo, 0x18u);
          EXPECT_EQ(o.ctx.gpr[a3].lo, 3u);
          EXPECT_EQ(o.ctx.gpr[t1].lo, 3u) << "a3 copied before the test";
          EXPECT_EQ(o.ctx.gpr[v1].lo, w.bits) << "the bits unsigned";
          EXPECT_EQ(o.ctx.gpr[sp].lo, kSp) << "the frame released before the jump";
          EXPECT_EQ(o.ctx.gpr[s0].lo, harness::register_mark(s0));
          EXPECT_EQ(o.ctx.gpr[s6].lo, harness::register_mark(s6));
          EXPECT_EQ(o.cycles, k.cycles + 6);
          continue;
        }
        // 0x3BCA30 asks 0x35A578 again: 0x80 runs the loop that asks 0x3B0078
        // only after a yes of 0x3B00F0, so the entry stays 0; 0 runs the loop
        // where 0x3B00F0's 0 makes it 1 for side 0, 2 for side 1. 0x3BC650's
        // loops make it 1 after a 0 when 0x35A578 said 0.
        const bool loop_a = k.third != 0;
        const u32 entry = w.way == kBySlots ? (loop_a ? 0 : 1) : (loop_a ? 0 : side + 1);
        const u32 table = w.way == kBySlots ? caption_fixtures::kFlagTable : caption_fixtures::kThreeTable;
        const u32 buffer = kSp - (w.way == kBySlots ? 0x1A0 : 0xE0);
        want.push_back(kAnswerC);
        for (u32 slot = 0; slot < 4; ++slot) want.insert(want.end(), {kActive, kCheck});
        want.insert(want.end(), {kCopy, kCopy, kPrinter});
        ASSERT_EQ(call_targets(o), want);
        const harness::StubCall& last = o.calls.back();
        for (u32 slot = 0; slot < 4; ++slot) {
          EXPECT_EQ(o.calls[want.size() - 11 + 2 * slot].a[0], slot);
          EXPECT_EQ(o.calls[want.size() - 10 + 2 * slot].a[0], slot);
        }
        EXPECT_EQ(o.calls[want.size() - 3].a[0], buffer);
        EXPECT_EQ(o.calls[want.size() - 3].a[1], caption_fixtures::kPrefix);
        EXPECT_EQ(o.calls[want.size() - 2].a[0], kSp - 0x100) << "where the first copy ended";
        EXPECT_EQ(o.calls[want.size() - 2].a[1], caption_fixtures::text_at(table, entry));
        EXPECT_EQ(last.a[0], buffer);
        EXPECT_EQ(static_cast<u32>(last.a[1]),
                  static_cast<u32>(x + (side ? 0x10 : -0x10)) - caption_fixtures::width_of(table, entry));
        EXPECT_EQ(last.a[2], 0x18u) << "the y";
        EXPECT_EQ(last.a[3], 3u) << "handed on";
        EXPECT_EQ(last.t[0], w.way == kBySlots ? 0u : 0x18u) << "0x3BC868 leaves t0 as it found it";
        for (const harness::StubCall& c : o.calls) EXPECT_EQ(c.depth, 1u) << "the jumps make no calls";
        EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
        EXPECT_EQ(o.ctx.gpr[s0].lo, harness::register_mark(s0));
        EXPECT_EQ(o.ctx.gpr[s6].lo, harness::register_mark(s6));
        // 0x3BC828 [12] or [9]; 0x3BC650 [18] [4|5], three passes [2] [4] [5],
        // the fourth [2] [4] [9|8], 0x3BC508's [6], [7] [3], [12|13] and [13];
        // 0x3BCA30 [19] [5], in the loop without 0x3B0078 passes [2] [4] [9]
        // and [2] [4] [26], in the other [2] [4] [8] and [2] [4] [24]; then
        // 0x3BC868 [15], [6], [7] [3], [8|9] and [10].
        const u64 callee = w.way == kBySlots ? 12 + 18 + 3 * 11 + 6 + 6 + 7 + 3 + 12 + side + 13 + (loop_a ? 5 + 8 : 4 + 9)
                           : 9 + 19 + 5 + (loop_a ? 3 * 14 + 30 : 3 * 15 + 32) + 15 + 6 + 7 + 3 + 8 + side + 10;
        EXPECT_EQ(o.cycles, k.cycles + callee);
      }
    }
  }
}

// A table word outside the unit leaves through the dispatcher: here the
// printer's stub, entered by the jump with the frame still made.
TEST_F(Status, ATableWordOutsideTheUnitLeavesThroughTheDispatcher) {
  const Drawn d = draw(0, 8, 0, 0);
  ASSERT_EQ(call_targets(d.o), (std::vector<u32>{kPrinter}));
  EXPECT_EQ(d.o.ctx.gpr[sp].lo, kSp - 0x80);
  EXPECT_EQ(d.o.cycles, 26u + 9);
}

// ---- 0x3BC370 --------------------------------------------------------------------------------------

struct CodeCase {
  const char* what;
  Record r;         // the record's fields
  u8 byte;          // the mode byte by its absolute address
  u16 mine, other;  // the side's halfword at gp-0x7440 and the other side's
  u16 pair;         // gp-0x743C
  u16 bits;         // gp-0x74D8
  u64 check, third; // 0x35A1E8's and 0x35A578's answers
  std::vector<u32> calls;
  u64 code, cycles;
  std::optional<u64> v1 = {}, a0 = {};  // the last bytes they got, where they leave with them
};

harness::Outcome code_of(const CodeCase& k, u32 side) {
  harness::reset_run();
  answer_zero();
  harness::script(kSideCheck, {.v0 = k.check});
  harness::script(kAnswerC, {.v0 = k.third});
  return harness::checked_run(kCode, Status::setup([&k, side](EeContext& c) {
    k.r.write(kRecord, side);
    ram(0x43B7F8)[0] = k.byte;
    wr16(kGp - 0x7440 + 2 * side, k.mine);
    wr16(kGp - 0x7440 + 2 * (1 - side), k.other);
    wr16(kGp - 0x743C, k.pair);
    wr16(kGp - 0x74D8, k.bits);
    c.gpr[a0].lo = kRecord;
    c.gpr[a1].lo = side;
  }));
}

void expect_codes(const std::vector<CodeCase>& cases) {
  for (const u32 side : {0u, 1u}) {
    for (const CodeCase& k : cases) {
      SCOPED_TRACE(testing::Message() << k.what << ", side " << side);
      const harness::Outcome o = code_of(k, side);
      EXPECT_EQ(call_targets(o), k.calls);
      EXPECT_EQ(o.ctx.gpr[v0].lo, k.code);
      EXPECT_EQ(o.cycles, k.cycles);
      if (k.v1) {
        EXPECT_EQ(o.ctx.gpr[v1].lo, *k.v1);
      }
      if (k.a0) {
        EXPECT_EQ(o.ctx.gpr[a0].lo, *k.a0);
      }
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
      EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, v1, a0, a1, a2, a3}));
      expect_frame(0x30, {s0, s1, ra});
      for (const harness::StubCall& call : o.calls)
        if (call.target == kSideCheck) {
          EXPECT_EQ(call.a[0], kRecord);
        }
    }
  }
}

// Record fields by name: mode +0, +0x10, +0x11, b = +0x1A, +0x1C, +0x1F,
// +0x21; `Record::side` in +0x1C or +0x21 stands for the side itself and
// `Record::other` for the other side.
constexpr u8 S = Record::side, O = Record::other;

TEST_F(Status, KindZeroAndAboveTwoGiveZero) {
  expect_codes({
      {"b 0", {.mode = 2, .b = 0, .c1c = S}, 2, 0, 0, 0, 0x18, 0, 0, {}, 0, 17},
      {"b 3", {.mode = 2, .b = 3, .c1c = S}, 2, 0, 0, 0, 0x18, 0, 0, {}, 0, 21},
      {"b 0xFF", {.mode = 4, .b = 0xFF, .c1c = S, .c1f = 1, .c21 = S}, 5, 0, 0, 0, 0x18, 0, 0, {}, 0, 21},
  });
}

TEST_F(Status, KindTwoGivesThreeOnlyPastEveryTest) {
  const Record pass{.mode = 2, .b = 2, .c1c = O, .c1f = 1, .c21 = S};
  auto with = [](Record r, std::function<void(Record&)> f) {
    f(r);
    return r;
  };
  expect_codes({
      {"+0x1F 0", with(pass, [](Record& r) { r.c1f = 0; }), 5, 0, 0, 0, 0x18, 0, 0, {}, 0, 24},
      {"+0x1F 3", with(pass, [](Record& r) { r.c1f = 3; }), 5, 0, 0, 0, 0x18, 0, 0, {}, 0, 26, {}, 5},
      {"+0x1F 3, byte 0x85", with(pass, [](Record& r) { r.c1f = 3; }), 0x85, 0, 0, 0, 0x18, 0, 0, {}, 0, 26, {}, 0x85},
      {"byte 1", pass, 1, 0, 0, 0, 0x18, 0, 0, {}, 0, 29},
      {"byte 6", pass, 6, 0, 0, 0, 0x18, 0, 0, {}, 0, 30},
      {"byte 2", pass, 2, 0, 0, 0, 0x18, 0, 0, {}, 0, 31},
      {"+0x21 the other side", with(pass, [](Record& r) { r.c21 = O; }), 5, 0, 0, 0, 0x18, 0, 0, {}, 0, 34},
      {"+0x21 0x81", with(pass, [](Record& r) { r.c21 = 0x81; }), 5, 0, 0, 0, 0x18, 0, 0, {}, 0, 34, 0x81},
      {"bit 0x08", pass, 5, 0, 0, 0, 0x0008, 0, 0, {}, 3, 40},
      {"bit 0x10", with(pass, [](Record& r) { r.c1f = 0x80; }), 0, 0, 0, 0, 0x8010, 0, 0, {}, 3, 40},
      {"bits 0x18, +0x1F 2", with(pass, [](Record& r) { r.c1f = 2; }), 7, 0, 0, 0, 0x0018, 0, 0, {}, 3, 40},
      {"no bit of 0x18", with(pass, [](Record& r) { r.c1f = 4; }), 3, 0, 0, 0, 0xFFE7, 0, 0, {}, 0, 40},
  });
}

TEST_F(Status, TheSidesOwnRecordWithAZeroHalfword) {
  // s0 = 2, then the mode byte +0: 2 gives 8, 4 gives 6
  expect_codes({
      {"mode 0", {.mode = 0, .b = 1, .c1c = S}, 2, 0, 0x8000, 0, 0, 0, 0, {}, 2, 32},
      {"mode 2", {.mode = 2, .b = 1, .c1c = S}, 4, 0, 0x8000, 0, 0, 0, 0, {}, 8, 32},
      {"mode 4", {.mode = 4, .b = 1, .c1c = S}, 2, 0, 0x8000, 0, 0, 0, 0, {}, 6, 32},
      {"mode 3", {.mode = 3, .b = 1, .c1c = S}, 3, 0, 0x8000, 0, 0, 0, 0, {}, 2, 32},
      {"mode 0x82", {.mode = 0x82, .b = 1, .c1c = S}, 2, 0, 0x8000, 0, 0, 0, 0, {}, 2, 32, 0x82},
  });
}

TEST_F(Status, TheSidesOwnRecordAsksWhenItsHalfwordIsSet) {
  const std::vector<u32> asked{kAnswerC};
  expect_codes({
      {"a yes", {.mode = 0, .b = 1, .c1c = S}, 0, 0x8000, 0, 0, 0, 0, 1, asked, 0, 20 + 15},
      {"a yes, mode 2", {.mode = 2, .b = 1, .c1c = S}, 0, 1, 0, 0, 0, 0, 0x100000000ull, asked, 8, 20 + 15},
      {"a yes, mode 4", {.mode = 4, .b = 1, .c1c = S}, 0, 1, 0, 0, 0, 0, 1, asked, 6, 20 + 15},
      {"a no, byte 0", {.mode = 0, .b = 1, .c1c = S}, 0, 1, 0, 0, 0, 0, 0, asked, 4, 20 + 21},
      {"a no, byte 8", {.mode = 0, .b = 1, .c1c = S}, 8, 1, 0, 0, 0, 0, 0, asked, 0, 20 + 21},
      {"a no, byte 0x88", {.mode = 7, .b = 1, .c1c = S}, 0x88, 1, 0, 0, 0, 0, 0, asked, 4, 20 + 21},
      {"a no, mode 2 wins", {.mode = 2, .b = 1, .c1c = S}, 0, 1, 0, 0, 0, 0, 0, asked, 8, 20 + 21},
      {"a no, mode 4 wins", {.mode = 4, .b = 1, .c1c = S}, 8, 1, 0, 0, 0, 0, 0, asked, 6, 20 + 21},
      {"a yes, mode 0x84", {.mode = 0x84, .b = 1, .c1c = S}, 0, 0x8000, 0, 0, 0, 0, 1, asked, 0, 20 + 15, 0x84},
      {"a no, mode 0x84", {.mode = 0x84, .b = 1, .c1c = S}, 0, 1, 0, 0, 0, 0, 0, asked, 4, 20 + 21, 0x84},
  });
}

TEST_F(Status, TheOtherSidesRecordWithPlusTenSet) {
  const std::vector<u32> both{kSideCheck, kAnswerC}, third{kAnswerC};
  const Record r{.mode = 0, .c10 = 1, .b = 1, .c1c = O};
  auto mode = [&r](u8 m) {
    Record x = r;
    x.mode = m;
    return x;
  };
  expect_codes({
      {"byte 2, check 0", r, 2, 0, 0, 0, 0, 0, 7, {kSideCheck}, 2, 20 + 17},
      {"byte 2, check 0, mode 4", mode(4), 2, 0, 0, 0, 0, 0, 7, {kSideCheck}, 7, 20 + 16},
      {"byte 2, check 0, mode 3", mode(3), 2, 0, 0, 0, 0, 0, 7, {kSideCheck}, 5, 20 + 17},
      {"byte 2, check yes, third no", r, 2, 0, 0, 0, 0, 1, 0, both, 3, 20 + 4 + 16},
      {"byte 2, check yes, third yes", r, 2, 0, 0, 0, 0, 0x100000000ull, 1, both, 0, 20 + 4 + 16},
      {"byte 2, check yes, third no, mode 4", mode(4), 2, 0, 0, 0, 0, 1, 0, both, 7, 20 + 4 + 15},
      {"byte 0x82, third no", r, 0x82, 0, 0, 0, 0, 0, 0, third, 3, 20 + 16},
      {"byte 3, third yes, mode 3", mode(3), 3, 0, 0, 0, 0, 0, 2, third, 5, 20 + 16},
      {"byte 0, third no, mode 4", mode(4), 0, 0, 0, 0, 0, 0, 0, third, 7, 20 + 15},
      {"byte 2, check 0, mode 0x84", mode(0x84), 2, 0, 0, 0, 0, 0, 7, {kSideCheck}, 2, 20 + 17, 0x84},
      {"byte 0x82, third no, mode 0x84", mode(0x84), 0x82, 0, 0, 0, 0, 0, 0, third, 3, 20 + 16, 0x84},
  });
}

TEST_F(Status, TheOtherSidesRecordWithPlusTenClear) {
  const Record r{.mode = 0, .c10 = 0, .c11 = 0, .b = 1, .c1c = O};
  auto with = [&r](u8 c11, u8 m) {
    Record x = r;
    x.c11 = c11;
    x.mode = m;
    return x;
  };
  expect_codes({
      // gp-0x743C zero: 2 when +0x11 is 0, else 0; no call (31 to 33 in all)
      {"pair 0, +0x11 0", with(0, 0), 2, 0, 0, 0, 0, 0, 0, {}, 2, 32},
      {"pair 0, +0x11 0, mode 4", with(0, 4), 2, 0, 0, 0, 0, 0, 0, {}, 7, 31},
      {"pair 0, +0x11 0, mode 0x83", with(0, 0x83), 2, 0, 0, 0, 0, 0, 0, {}, 2, 32, 0x83},
      {"pair 0, +0x11 0x80", with(0x80, 0), 2, 0, 0, 0, 0, 0, 0, {}, 0, 32},
      {"pair 0, +0x11 1, mode 3", with(1, 3), 2, 0, 0, 0, 0, 0, 0, {}, 5, 32},
      {"pair 0, +0x11 1, mode 4", with(1, 4), 2, 0, 0, 0, 0, 0, 0, {}, 7, 31},
      // gp-0x743C set, +0x11 set: 0, no call
      {"pair 0x8000, +0x11 1", with(1, 0), 2, 0, 0, 0x8000, 0, 0, 0, {}, 0, 33},
      {"pair 1, +0x11 1, mode 4", with(1, 4), 2, 0, 0, 1, 0, 0, 0, {}, 7, 32},
      {"pair 1, +0x11 0xFF, mode 3", with(0xFF, 3), 2, 0, 0, 1, 0, 0, 0, {}, 5, 33},
      // gp-0x743C set, +0x11 0: on to the byte test as with +0x10 set
      {"pair 1, byte 2, check 0", with(0, 0), 2, 0, 0, 1, 0, 0, 9, {kSideCheck}, 2, 26 + 17},
      {"pair 1, byte 2, check yes, third no", with(0, 3), 2, 0, 0, 1, 0, 4, 0, {kSideCheck, kAnswerC}, 5,
       26 + 4 + 16},
      {"pair 1, byte 5, third no", with(0, 0), 5, 0, 0, 1, 0, 0, 0, {kAnswerC}, 3, 26 + 16},
      {"pair 1, byte 5, third yes", with(0, 0), 5, 0, 0, 1, 0, 0, 1, {kAnswerC}, 0, 26 + 16},
  });
}

// With every check forced to leave: none of these routines branches back.
TEST_F(Status, TheRoutinesLeaveOnlyAtTheirCalls) {
  harness::script(kAnswerC, {.v0 = 0});
  harness::script(kSideCheck, {.v0 = 1});
  const Record r{.mode = 4, .c10 = 1, .b = 1, .c1c = O};
  expect_checks_leave(kCode, setup([&r](EeContext& c) {
                        r.write(kRecord, 0);
                        ram(0x43B7F8)[0] = 2;
                        c.gpr[a0].lo = kRecord, c.gpr[a1].lo = 0;
                      }),
                      1);
  expect_checks_leave(kTexts, setup([](EeContext& c) {
                        write_record(kRecord, 9);
                        wr32(kGp - 0x7430, 1000);
                        c.gpr[a0].lo = kRecord, c.gpr[a1].lo = 1, c.gpr[a2].lo = 6;
                      }),
                      1);
}

// The jump to 0x3BBF00 goes back to another unit: it checks the budget
// first and, forced to leave, resumes there through the dispatcher.
TEST_F(Status, TheJumpBackTo0x3BBF00ChecksTheBudget) {
  expect_checks_leave(kTexts, setup([](EeContext& c) {
                        write_record(kRecord, 0);
                        c.gpr[a0].lo = kRecord, c.gpr[a1].lo = 0, c.gpr[a2].lo = 7;
                      }),
                      2);
}

// ---- 0x3BC540 --------------------------------------------------------------------------------------

// Mode bytes through the fixture 0x51EE40: the code comes from 0x3BC370,
// is 0 or is 2; above 9 it is 0. The code shows as the format of the text
// 0x3BC048 draws (0x51EE10 sends 0, 2 and 3 to three texts).
TEST_F(Status, BothSidesInTurnEveryFrame) {
  const struct {
    u8 mode;
    u32 format;  // the text of the code both sides get, where it does not come from 0x3BC370
  } cases[] = {
      {0, 0},           {1, 0x51ED88}, {2, 0x51EDC8}, {3, 0x51ED88},  {4, 0},           {5, 0x51EDC8},
      {6, 0x51ED88},    {7, 0},        {8, 0x51EDC8}, {9, 0x51ED88},  {10, 0x51ED88},   {0xFF, 0x51ED88},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(static_cast<int>(k.mode));
    harness::reset_run();
    answer_zero();
    harness::script(kBorder, {.v0 = 0});
    // 0x3BC370 over the game's record: b = 2 passing every test for side 1
    // only (+0x21 = 1), with bits 0x18 set: code 3 for side 1, 0 for side 0
    const harness::Outcome o = harness::checked_run(kBoth, setup([&k](EeContext&) {
      Record{.mode = k.mode, .b = 2, .c1c = 0, .c1f = 1, .c21 = 1}.write(0x43B7F8, 0);
      wr16(kGp - 0x74D8, 0x18);
    }));
    // mode byte 9: each side's texts open with the heading
    const bool heading = k.mode == 9;
    const u32 per = heading ? 3 : 2;
    const std::vector<u32> want = heading ? std::vector<u32>{kBorder, kPrinter, kPrinter, kBorder, kPrinter, kPrinter}
                                          : std::vector<u32>{kBorder, kPrinter, kBorder, kPrinter};
    ASSERT_EQ(call_targets(o), want);
    for (u32 side = 0; side < 2; ++side) {
      const harness::StubCall& b = o.calls[per * side];
      const harness::StubCall& t = o.calls[per * side + per - 1];
      if (heading) {
        EXPECT_EQ(o.calls[per * side + 1].a[0], 0x51ED70u);
        EXPECT_EQ(o.calls[per * side + 1].depth, 2u);
      }
      EXPECT_EQ(b.a[0], side);
      EXPECT_EQ(b.depth, 1u);  // called from the pass
      const bool from_code = kModeCases[k.mode < 10 ? k.mode : 0] == 0x3BC594 && k.mode < 10;
      const u32 format = from_code ? (side == 1 ? 0x51EDE0u : 0x51ED88u) : k.format;
      EXPECT_EQ(t.a[0], format) << "side " << side;
      EXPECT_EQ(t.a[3], sx(kX[side] + (format == 0x51EDE0u ? -0x58 : format == 0x51EDC8u ? -0x40 : -0x48)));
      EXPECT_EQ(t.depth, 1u);  // 0x3BC048's tail call
    }
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, v1, a0, a1, a2, a3, t0}));
    EXPECT_EQ(o.ctx.gpr[v1].lo, k.mode) << "the mode byte loaded in the last branch's slot";
    expect_frame(0x50, {s0, s1, s2, s3, ra});
  }
}

// 0x3BBFD0's answer is 0x3BC048's flag: with code 0 sent to 0x3BC0F0, a
// flag of 0 asks 0x35A578 and a yes goes to the caption routine; with bit
// 0x40 at gp-0x74D8 each side's caption is drawn through 0x3BC650 at that
// side's x, and the pass goes on to side 1 after side 0's.
TEST_F(Status, TheBorderRoutinesAnswerIsTheFlag) {
  harness::script(kBorder, {.v0 = 0});
  harness::script(kAnswerC, {.v0 = 0});
  const harness::Outcome o = harness::checked_run(kBoth, setup([](EeContext&) {
    Record{.mode = 11}.write(0x43B7F8, 0);
    wr32(0x51EE10, 0x3BC0F0);
  }));
  EXPECT_EQ(call_targets(o), (std::vector<u32>{kBorder, kAnswerA, kAnswerB, kAnswerC, kBorder, kAnswerA, kAnswerB,
                                               kAnswerC}));
  harness::reset_run();
  answer_zero();
  harness::script(kBorder, {.v0 = 0x100000000ull});
  harness::script(0x3977C0, {.v0 = 0});
  harness::script(0x3B00F0, {.v0 = 0});
  const harness::Outcome h = harness::checked_run(kBoth, setup([](EeContext&) {
    Record{.mode = 11}.write(0x43B7F8, 0);
    wr32(0x51EE10, 0x3BC0F0);
    caption_fixtures::write_fixtures();
    wr16(kGp - 0x74D8, 0x0070);
  }));
  constexpr u32 kCopy = 0x35C488, kActive = 0x3977C0, kCheck = 0x3B00F0;
  std::vector<u32> one = {kBorder, kAnswerA, kAnswerB, kAnswerC};
  for (u32 slot = 0; slot < 4; ++slot) one.insert(one.end(), {kActive, kCheck});
  one.insert(one.end(), {kCopy, kCopy, kPrinter});
  std::vector<u32> both = one;
  both.insert(both.end(), one.begin(), one.end());
  ASSERT_EQ(call_targets(h), both);
  for (const u32 side : {0u, 1u}) {
    SCOPED_TRACE(side);
    const harness::StubCall& text = h.calls[one.size() * side + one.size() - 1];
    const u32 x = sx(static_cast<u32>(static_cast<i16>(kSideWord51ED68[side]))) + (side ? 0x10 : -0x10);
    // 0x35A578 said 0 and 0x3B00F0 too: the second caption of 0x51EEE0
    EXPECT_EQ(static_cast<u32>(text.a[1]), x - caption_fixtures::width_of(caption_fixtures::kFlagTable, 1));
    EXPECT_EQ(text.a[2], 0x18u);
    EXPECT_EQ(text.a[3], 3u);
    EXPECT_EQ(text.t[0], 0u);
    EXPECT_EQ(h.calls[one.size() * side].a[0], side);
    EXPECT_EQ(text.depth, 2u) << "from the pass's call of 0x3BC048";
  }
  EXPECT_EQ(h.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(h.ctx.gpr[ra].lo, 0x1000u);
}

// The pass's own charges: [12] [3] [6] and the case to each call, [5] to
// 0x3BC048, [4] back, and the last [4] [7]; 0x3BC048 adds [26] [9] [16].
TEST_F(Status, ThePassesCharges) {
  harness::script(kBorder, {.v0 = 0});
  const harness::Outcome o = harness::checked_run(kBoth, setup([](EeContext&) {
    Record{.mode = 1}.write(0x43B7F8, 0);  // 0x3BC5A8: code 0
  }));
  EXPECT_EQ(o.cycles, 12u + (3 + 6 + 2 + 2 + 5 + 51 + 4) + (3 + 6 + 2 + 2 + 5 + 51 + 4) + 7);
  harness::reset_run();
  harness::script(kBorder, {.v0 = 0});
  const harness::Outcome above = harness::checked_run(kBoth, setup([](EeContext&) {
    Record{.mode = 10}.write(0x43B7F8, 0);
  }));
  EXPECT_EQ(above.cycles, 12u + 2 * (3 + 2 + 5 + 51 + 4) + 7);
}

// A mode table word outside the unit leaves through the dispatcher: here
// 0x3BBFD0's stub, entered by the jump with the pass's frame still made
// ([12] [9]).
TEST_F(Status, AModeTableWordOutsideTheUnitLeavesThroughTheDispatcher) {
  const harness::Outcome o = harness::checked_run(kBoth, setup([](EeContext&) {
    Record{.mode = 6}.write(0x43B7F8, 0);
    wr32(0x51EE40 + 4 * 6, kBorder);
  }));
  EXPECT_EQ(call_targets(o), (std::vector<u32>{kBorder}));
  EXPECT_EQ(o.calls[0].depth, 0u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp - 0x50);
  EXPECT_EQ(o.ctx.gpr[s0].lo, 0u) << "set in the range test's slot";
  EXPECT_EQ(o.cycles, 21u);
}

// With every check forced to leave, the branch back to 0x3BC570 leaves once
// and the pass resumes there.
TEST_F(Status, TheLoopBackChecksTheBudget) {
  harness::script(kBorder, {.v0 = 0});
  const harness::Setup s = setup([](EeContext&) { Record{.mode = 2}.write(0x43B7F8, 0); });
  const LeavingRuns r = expect_checks_leave(kBoth, s, 2);
  EXPECT_EQ(call_targets(r.left), call_targets(r.plain));
}

// ---- the entry sweep -------------------------------------------------------------------------------

TEST_F(Status, TheSweepEndsFromEveryEntryOfThisFamily) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<L>({{0x3BC000, 0x3BC508}, {0x3BC540, 0x3BC600}});
  EXPECT_EQ(mine.size() - 1, 20u + 8);
  constexpr u32 kScratch = 0x260000;
  const harness::Setup s{.init =
                             [](EeContext& c) {
                               for (u32 r = 1; r < 32; ++r) c.gpr[r].lo = 0;
                               std::memset(ram(kScratch), 0, 0x100);
                               std::memset(ram(kGp - 0x8000), 0, 0x8000);
                               write_tables();
                               Record{.mode = 1}.write(0x43B7F8, 0);
                               for (u32 r : {v1, s2, a0}) c.gpr[r].lo = kScratch;
                               c.gpr[sp].lo = kSp;
                               c.gpr[gp].lo = kGp;
                               c.gpr[ra].lo = 0x1000;
                               // every frame's ra slot
                               for (u32 off : {0x20u, 0x30u, 0x40u, 0x70u}) wr64(kSp + off, 0x1000);
                             },
                         .max_dispatches = 1000,
                         .writes = {{kScratch, 0x100}},
                         .frame = 0x80};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
