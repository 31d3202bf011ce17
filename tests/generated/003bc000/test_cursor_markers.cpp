// The caption of the list cursor (0x3BF8F8) with unit 0x3B8000 real: the two
// markers go through its marker text 0x3BB890 to the printer with their
// formats. Units 0x3C4000 (the printer) and 0x3C8000 (the busy test) are
// stand-ins that answer call by call and note each call's ra; the entry
// table, the globals and the answers are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "generated/units/003c4000/e_003c4000.h"
#include "generated/units/003c8000/e_003c8000.h"
#include "tests/generated/003bc000/cursor_fixtures.h"
#include "tests/generated/common/answers_in_turn.h"
#include "tests/generated/common/return_addresses.h"
#include "tests/generated/common/stub_calls.h"
#include "tests/generated/common/unit_test.h"

ANSWERS_IN_TURN_UNIT(003c4000)
ANSWERS_IN_TURN_UNIT(003c8000)

namespace {

using namespace unit_test;

constexpr u32 kSp = 0x1F0000, kGp = 0x600000;
constexpr u32 kCaption = 0x3BF8F8, kBusy = 0x3CBEC8, kPrinter = 0x3C6C60;

class CursorMarkers : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
  }
  const return_addresses::CallsOut calls_out_;
};

TEST_F(CursorMarkers, TheMarkersPrintWithTheirFormats) {
  answers_in_turn::answers[kBusy] = {{0, 0}};
  answers_in_turn::answers[kPrinter] = {{0x11, 0}, {0x22, 0}, {0x100, 0}, {0x33, 0}, {0x44, 0}};
  const harness::Outcome o = harness::checked_run(
      kCaption, {.init = from_marked(kSp, kGp,
                                     [](EeContext&) {
                                       return_addresses::rerun();
                                       std::memset(ram(kGp - 0x8000), 0, 0x8000);
                                       cursor_fixtures::write_table();
                                       wr16(kGp - 0x6A92, 3);
                                       wr16(kGp - 0x6A90, 1);
                                       wr32(kGp - 0x629C, 24 * 3);  // quotient 3: odd, bit 2 clear
                                     }),
                 .memory = {{ram(kGp - 0x8000), 0x8000}}});
  ASSERT_EQ(call_targets(o), (std::vector<u32>{kBusy, kPrinter, kPrinter, kPrinter, kPrinter, kPrinter}));
  // The marker text jumps to the printer: the ra is the caption's.
  EXPECT_EQ(return_addresses::returns(), (std::vector<u64>{0x3BF920, 0x3BF980, 0x3BF994, 0x3BF9BC, 0x3BF9E0, 0x1000}));
  const std::vector<harness::StubCall> p = stub_calls_to(o, kPrinter);
  const struct {
    u32 format, x;
  } markers[] = {{0x5F6520, 0x101}, {0x5F6518, 0x173}};
  for (u32 i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(p[i].a[0], markers[i].format);
    EXPECT_EQ(p[i].a[1], markers[i].x);
    EXPECT_EQ(p[i].a[2], 0x140u);
    EXPECT_EQ(p[i].a[3], 5u);
    EXPECT_EQ(p[i].depth, p[2].depth) << "the marker text jumps: as deep as the caption's own calls";
  }
  // The caption's first text answered 0x100: centred at (0x280 - 0x100) / 2.
  EXPECT_EQ(p[2].a[3], sx(cursor_fixtures::text_word(3)));
  EXPECT_EQ(p[4].a[1], 0xC0u);
  EXPECT_EQ(p[4].t[1], 2u) << "the colour with bit 2 clear";
  // The caption's 90 with 0x3BB890's 4 (a0 = 0) and 5.
  EXPECT_EQ(o.cycles, 90u + 4 + 5);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0x44u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
}

}  // namespace
