// The budget checks of unit 0x3B8000's written routines: with every check
// forced to leave, each backward branch or jump the routines take leaves
// once and the run goes on through the dispatcher from the resume address,
// so a run makes one dispatch more per check it passes; a forward jump (to
// the printer) never leaves. Every other unit is a recording stub; the
// templates, the byte table and the words are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "tests/generated/common/leaving_checks.h"
#include "tests/generated/common/unit_test.h"

namespace {

using namespace unit_test;

constexpr u32 kSp = 0x1F0000, kGp = 0x600000;
constexpr u32 kRefuse = 0x39C778, kGet = 0x399520, kClose = 0x399650;
constexpr u32 kTpl = 0x250000, kLevel = 0x251000, kBuffer = 0x220000;
constexpr u32 kSelected = kGp - 0x6308, kFlag = kGp - 0x6BF0, kHandle = kGp - 0x6BF4;

class Checks : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
  }
  void TearDown() override {
    for (const u32 target : {kRefuse, kGet}) harness::script(target, {});
  }
};

struct CheckCase {
  const char* what;
  u32 start;
  std::function<void(EeContext&)> init;
  harness::Spans writes;
  u64 dispatches;  // with every check leaving; the plain run makes one
  std::vector<u32> calls;
};

TEST_F(Checks, EachTakenCheckLeavesOnceAndTheRunGoesOn) {
  const harness::Spans quad_writes = {{kTpl, 0x48}, {kLevel, 2}, {kGp - 0x69B8, 8}, {kBuffer, 0xA0}};
  auto quad = [](EeContext& c) {
    std::memset(ram(kTpl), 0x31, 0x48);
    wr16(kLevel, 0x40);
    c.gpr[a0].lo = kTpl, c.gpr[a1].lo = kLevel;
  };
  auto handle = [](u32 selected, u32 flag, u64 a0_value) {
    return [=](EeContext& c) {
      wr32(kSelected, selected), wr32(kFlag, flag), wr32(kHandle, 3);
      c.gpr[a0].lo = a0_value;
    };
  };
  const harness::Spans handle_writes = {{kHandle, 8}, {kSelected, 4}};
  const harness::Spans block = {{kGp - 0x6308, 0x20}, {kGp - 0x6BF8, 4}, {kGp - 0x6BEC, 4}, {0x1FAB050, 0x70}};
  const std::vector<u32> chain = {0x3638F0, 0x3A9510, 0x3A7558, 0x3A87E8};
  // The loading sequence at `state` through a table of its cases, with
  // `count` handles counted.
  auto loading_state = [](i16 state, u32 count) {
    return [=](EeContext&) {
      const u32 cases[7] = {0x3B966C, 0x3B96B4, 0x3B9818, 0x3B9888, 0x3B9908, 0x3B9A14, 0x3B9A8C};
      for (u32 i = 0; i < 7; ++i) wr32(0x51E9B0 + 4 * i, cases[i]);
      wr16(kGp - 0x74CE, static_cast<u16>(state));
      wr16(kGp - 0x74D8, 0x100), wr32(kGp - 0x6BE0, 0x100);
      wr32(0x1FAB110, count);
    };
  };
  const CheckCase cases[] = {
      // The closing jump to 0x399650 (resume 0x399650).
      {"the depth quad", 0x3BB680, quad, quad_writes, 2, {kRefuse, kGet, kClose}},
      {"the level quad", 0x3BB4E8, quad, quad_writes, 2, {kRefuse, kGet, kClose}},
      // Forward jumps to the printer: no check.
      {"the format, a0 = 0", 0x3BB890, [](EeContext& c) { c.gpr[a0].lo = 0; }, {}, 1, {0x3C6C60}},
      {"the format, a0 = 1", 0x3BB890, [](EeContext& c) { c.gpr[a0].lo = 1; }, {}, 1, {0x3C6C60}},
      {"the fixed text", 0x3BB900, [](EeContext&) { wr16(kGp - 0x74D8, 0x10); }, {}, 1, {0x3C6C60}},
      // The jumps to 0x367FF0 (resume 0x367FF0), and 0x3B8900's to 0x3B8840 before it.
      {"the switch", 0x3B8840, handle(0x1000000, 1, 0x12C9BA0), handle_writes, 2, {0x397E78, 0x367FF0}},
      {"the close", 0x3B8840, handle(0x12C9BA0, 1, 0x12C9BA0), handle_writes, 2, {0x3984A8, 0x367FF0}},
      {"the close of a negative handle", 0x3B8840,
       [](EeContext& c) {
         wr32(kSelected, 0x12C9BA0), wr32(kFlag, 1), wr32(kHandle, 0xFFFFFFFF);
         c.gpr[a0].lo = 0x12C9BA0;
       },
       handle_writes, 2, {0x367FF0}},
      {"the switch with the flag 0", 0x3B8840, handle(0x12C9BA0, 0, 0x12C9BA0), handle_writes, 1, {}},
      {"the fixed switch", 0x3B8900, handle(0x1000000, 1, 0), handle_writes, 3, {0x397E78, 0x367FF0}},
      // The reset's loops: five passes back to 0x3B8948 and three to 0x3B8988.
      {"the reset", 0x3B8910, [](EeContext&) {}, block, 1 + 5 + 3, {}},
      // The reset in a call: after its last leave it returns to the caller's
      // return point through the dispatcher, then the closing jump leaves.
      {"the start values", 0x3B89C0, [](EeContext&) {}, block, 1 + 8 + 1 + 1, {}},
      {"the clear", 0x3B9058, [](EeContext&) {}, block, 1 + 8 + 1 + 1, {0x3637B0}},
      // 0x3B8A50 calls the reset: its return point and then 0x3B9078's.
      {"the restart", 0x3B9078, [](EeContext& c) { c.gpr[a0].lo = 0; }, block, 1 + 8 + 1 + 1 + 1,
       {0x3638F0, 0x3A9510, 0x3A7558, 0x3A87E8, 0x346600, 0x343F88, 0x3992C8}},
      {"the chain", 0x3B89F8, [](EeContext&) {}, block, 1 + 8 + 1, chain},
      // The code's jump back to 0x3BA990 (resume 0x3BA990).
      {"the code, row 0", 0x3BAA20,
       [](EeContext& c) {
         ram(0x51EA10 + 7)[0] = 1;
         c.gpr[a0].lo = 0, c.gpr[a1].lo = 7;
       },
       {{0x1FAB1D0, 0x10}}, 2, {}},
      // Both rows: one pass back to 0x3BA9C0.
      {"the value, both rows", 0x3BA990,
       [](EeContext& c) { c.gpr[a0].lo = 2, c.gpr[a1].lo = 9, c.gpr[a2].lo = 1; }, {{0x1FAB1D0, 0x10}}, 2, {}},
      // Three inner passes back per row and one outer pass back.
      {"the table reset", 0x3BAA38, [](EeContext&) {}, {{0x1FAB1D0, 0x10}, {kGp - 0x62DA, 1}}, 1 + 3 + 1 + 3, {}},
      // The same, and three passes back to 0x3BAAF8 over the slots.
      {"the slot reset", 0x3BAA90,
       [](EeContext&) {
         for (u32 i = 0; i < 4; ++i) ram(0x43BC10 + 8 * i + 7)[0] = 0;
       },
       {{0x1FAB1D0, 0x10}, {kGp - 0x62DA, 1}, {0x43BC10, 0x20}}, 1 + 7 + 3, {}},
      // The fillers' jump to 0x3CD288 is forward: no check.
      {"a filler", 0x3B9D70, [](EeContext& c) { c.gpr[a0].lo = 0x43B7F8, c.gpr[a1].lo = 1; }, {{0x43B7F8, 0x60}}, 1,
       {0x35CCE0, 0x3CCFF8, 0x3CD288}},
      // The halfword loop: one pass back to 0x3B9D20.
      {"the halfword filler", 0x3B9C80, [](EeContext& c) { c.gpr[a0].lo = 0x43B7F8, c.gpr[a1].lo = 3; },
       {{0x43B7F8, 0x60}}, 2, {0x35CCE0, 0x35CCE0, 0x3CCFF8, 0x3BFA48, 0x3CD288}},
      {"the other halfword filler", 0x3B9B90, [](EeContext& c) { c.gpr[a0].lo = 0x43B7F8, c.gpr[a1].lo = 1; },
       {{0x43B7F8, 0x60}}, 2, {0x35CCE0, 0x3CCFF8, 0x3BFA48, 0x3CD288}},
      // The loading sequence's jumps to 0x366AB8 (resume 0x366AB8).
      {"the first fade", 0x3B9628, loading_state(2, 0), {}, 2, {0x366AB8}},
      {"the wait", 0x3B9628, loading_state(3, 0), {}, 2, {0x366AB8}},
      {"the second fade", 0x3B9628, loading_state(5, 0), {}, 2, {0x366AB8}},
      // Two handles closed: one pass back to 0x3B9940, then the jump.
      {"the close over two handles", 0x3B9628, loading_state(4, 2),
       {{0x1FAB0C0, 0x88}, {kGp - 0x74D0, 4}, {kGp - 0x6BE0, 4}}, 1 + 1 + 1,
       {0x3984A8, 0x397FB0, 0x397FB0, 0x3992C8, 0x397E78, 0x3CF0E0, 0x3638F0, 0x345410, 0x3745E8, 0x366AB8}},
  };
  for (const CheckCase& k : cases) {
    SCOPED_TRACE(k.what);
    harness::script(kRefuse, {.v0 = 0});
    harness::script(kGet, {.v0 = kBuffer});
    const harness::Setup s{.init = from_marked(kSp, kGp, k.init), .writes = k.writes};
    const LeavingRuns runs = expect_checks_leave(k.start, s, k.dispatches);
    EXPECT_EQ(call_targets(runs.plain), k.calls);
    EXPECT_EQ(call_targets(runs.left), k.calls);
  }
}

}  // namespace
