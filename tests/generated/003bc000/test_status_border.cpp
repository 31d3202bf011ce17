// 0x3BBFD0 of unit 0x3B8000 run from its head into its end at 0x3BC000,
// both units real, every other unit a recording stub: the three answers
// (0x3B0458 in s2, 0x397828 in s1, 0x3977B8 in v0) and the side's halfword
// at gp-0x7440 give the yes/no answer; and the pass over both sides that
// hands that answer on as 0x3BC048's flag.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/common/leaving_checks.h"
#include "tests/generated/common/unit_test.h"
#include "tests/generated/003bc000/caption_fixtures.h"
#include "tests/generated/003bc000/status_fixtures.h"

namespace {

using namespace unit_test;
using namespace status_fixtures;

constexpr u32 kSp = 0x1F0000, kGp = 0x600000;
constexpr u32 kBorder = 0x3BBFD0, kBoth = 0x3BC540;
constexpr u32 kSum = 0x3B0458, kCount = 0x397828, kAnswer = 0x3977B8;
constexpr u32 kAnswerA = 0x35A588, kAnswerB = 0x35A558, kAnswerC = 0x35A578;

class Border : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    for (u32 t : {kSum, kCount, kAnswer, kAnswerA, kAnswerB, kAnswerC}) harness::script(t, {});
  }

  static harness::Setup setup(u32 side, u16 mine, u16 other) {
    return {.init = from_marked(kSp, kGp,
                                [=](EeContext& c) {
                                  std::memset(ram(kGp - 0x8000), 0, 0x8000);
                                  std::memset(ram(kSp - 0x200), 0xCC, 0x200);
                                  wr16(kGp - 0x7440 + 2 * side, mine);
                                  wr16(kGp - 0x7440 + 2 * (1 - side), other);
                                  c.gpr[a0].lo = side;
                                }),
            .memory = {{ram(kSp - 0x200), 0x200}}};
  }
};

TEST_F(Border, TheAnswerComesFromTheHalfwordAndTheThreeCalls) {
  const struct {
    const char* what;
    u16 half;
    u64 answer, count, sum;  // v0, s1, s2 as the three calls leave them
    u64 result, cycles;      // [7] [2] [2] [1], then the end's charge
  } cases[] = {
      {"halfword set", 0x0100, 0, 2, 2, 0, 12 + 14},
      {"halfword 0x8000, a1 = 4", 0x8000, 1, 3, 4, 0, 12 + 14},
      {"zero, a1 = 2 differs from s1", 0, 0, 4, 2, 1, 12 + 15},
      {"zero, a1 = 4 differs from s1 in its high word", 0, 0x100000000ull, 0x100000004ull, 4, 1, 12 + 15},
      {"zero, a1 = s1 = 2, s2 differs", 0, 0, 2, sx(0xFFFF8002), 1, 12 + 16},
      {"zero, a1 = s1 = 4, s2 differs", 0, 0x80, 4, 2, 1, 12 + 16},
      {"zero, all 2", 0, 0, 2, 2, 0, 12 + 18},
      {"zero, all 4", 0, sx(0x80000000), 4, 4, 0, 12 + 18},
  };
  for (const u32 side : {0u, 1u}) {
    for (const auto& k : cases) {
      SCOPED_TRACE(testing::Message() << k.what << ", side " << side);
      harness::script(kAnswer, {.v0 = k.answer});
      harness::script(kCount, {.v0 = k.count});
      harness::script(kSum, {.v0 = k.sum});
      // the other side's halfword the opposite of this one's
      const harness::Outcome o = harness::checked_run(kBorder, setup(side, k.half, k.half ? 0 : 0xFFFF));
      EXPECT_TRUE(o.finished);
      EXPECT_EQ(call_targets(o), (std::vector<u32>{kSum, kCount, kAnswer}));
      for (const harness::StubCall& call : o.calls) EXPECT_EQ(call.depth, 1u);
      EXPECT_EQ(o.calls[0].a[0], side);
      EXPECT_EQ(o.ctx.gpr[v0].lo, k.result);
      EXPECT_EQ(o.cycles, k.cycles);
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
      EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
      for (u32 r : {s0, s1, s2}) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r)) << "r" << r;
      EXPECT_EQ(o.ctx.gpr[v1].lo, 4u);
      EXPECT_EQ(o.ctx.gpr[a0].lo, k.half);
      EXPECT_EQ(o.ctx.gpr[a1].lo, k.answer != 0 ? 4u : 2u);
      // the frame's four saves, below the starting sp
      EXPECT_EQ(rd64(kSp - 0x40), harness::register_mark(s0));
      EXPECT_EQ(rd64(kSp - 0x30), harness::register_mark(s1));
      EXPECT_EQ(rd64(kSp - 0x20), harness::register_mark(s2));
      EXPECT_EQ(rd64(kSp - 0x10), 0x1000u);
      EXPECT_EQ(rd64(kSp - 0x38), 0xCCCCCCCCCCCCCCCCull);
      EXPECT_EQ(rd64(kSp - 0x08), 0xCCCCCCCCCCCCCCCCull);
    }
  }
}

// The run across the border makes no budget check: forced to leave, it
// still ends in one dispatch.
TEST_F(Border, TheRunAcrossTheBorderNeverLeaves) {
  harness::script(kCount, {.v0 = 4});
  expect_checks_leave(kBorder, setup(1, 0, 0), 1);
}

// Both sides through the real 0x3BBFD0: side 0's halfword is set (no flag:
// 0x35A578 is asked), side 1's is zero with 0x397828 answering 3 (a flag:
// on to the caption routine, which with bits 0x30 at gp-0x74D8 and no 0x40
// draws side 1's caption through 0x3BCA30 and 0x3BC868). The mode byte 11
// gives code 0, which the table sends to 0x3BC0F0.
TEST_F(Border, ThePassHandsEachSidesAnswerOnAsTheFlag) {
  constexpr u32 kCopy = 0x35C488, kActive = 0x3977C0, kCheck = 0x3B00F0, kPrinter = 0x3C6C60;
  harness::script(kCount, {.v0 = 3});
  harness::script(kActive, {.v0 = 0});
  harness::script(kCheck, {.v0 = 0});
  const harness::Setup s{.init = from_marked(kSp, kGp,
                                             [](EeContext&) {
                                               std::memset(ram(kGp - 0x8000), 0, 0x8000);
                                               std::memset(ram(kSp - 0x200), 0xCC, 0x200);
                                               write_tables();
                                               caption_fixtures::write_fixtures();
                                               wr32(0x51EE10, 0x3BC0F0);
                                               Record{.mode = 11}.write(0x43B7F8, 0);
                                               wr16(kGp - 0x7440, 0x0200);
                                               wr16(kGp - 0x7440 + 2, 0);
                                               wr16(kGp - 0x74D8, 0x0030);
                                             }),
                         .memory = {{ram(kSp - 0x200), 0x200}}};
  const harness::Outcome o = harness::checked_run(kBoth, s);
  std::vector<u32> want = {kSum, kCount, kAnswer, kAnswerA, kAnswerB, kAnswerC, kSum, kCount,
                           kAnswer, kAnswerA, kAnswerB, kAnswerC};
  for (u32 slot = 0; slot < 4; ++slot) want.insert(want.end(), {kActive, kCheck});
  want.insert(want.end(), {kCopy, kCopy, kPrinter});
  ASSERT_EQ(call_targets(o), want);
  EXPECT_EQ(o.calls[0].a[0], 0u);
  EXPECT_EQ(o.calls[6].a[0], 1u);
  // 0x35A578 and 0x3B00F0 said 0: side 1's flag picks the third caption of
  // 0x51EEA8, drawn at side 1's x plus 0x10 less its width.
  const harness::StubCall& text = o.calls.back();
  EXPECT_EQ(static_cast<u32>(text.a[1]),
            static_cast<u32>(static_cast<i16>(kSideWord51ED68[1])) + 0x10 -
                caption_fixtures::width_of(caption_fixtures::kThreeTable, 2));
  EXPECT_EQ(text.a[2], 0x18u);
  EXPECT_EQ(text.a[3], 3u);
  EXPECT_EQ(text.t[0], 0x18u);
  EXPECT_EQ(o.calls[o.calls.size() - 2].a[1], caption_fixtures::text_at(caption_fixtures::kThreeTable, 2));
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
}

}  // namespace
