// The entries of unit 0x3C8000 (with the harness probes): every entry of the
// written routines starts at its own label and ends, storing only where the
// routines may; every other entry reports its miss; 0 and 362 are refused.
#include <cstring>

#include "tests/generated/003c8000/board_test.h"
#include "tests/generated/common/zeroed_registers.h"

namespace {

using namespace board_test;

constexpr u32 kFrame = 0xE0;  // the button step's, the deepest an inner entry finds

harness::Setup sweep_setup() {
  return {.init =
              [](EeContext& c) {
                zero_registers(c, kSp, kGp);
                // Slot 0, a cursor record, the list step's count at address 0.
                c.gpr[a1].lo = 0x600000;
                c.gpr[s0].lo = 0x600000;
                // The rolling value's loop ends at once: every kind available, none the first.
                c.gpr[s3].lo = harness::sweep_address() == 0x3C9A50 ? 0x7FFFFFFF : 0x600014;
                c.gpr[s4].lo = harness::sweep_address() == 0x3C9A50 ? 0x610000 : 0;
                std::memset(ram(0x610000), 1, 0x100);
                // No kind-54 node for the cursor move to pass through.
                std::memset(ram(kNodes), 0, 432);
                std::memset(ram(0x600000), 0, 0x20);
                wr32(0x440D04, 1);  // the rolling value stays still where the cursor move calls it
                std::memset(ram(0), 0, 0x40);  // counts of zero where a loop reads one through s5 = 0
                for (u32 v = 0; v < 5; ++v) wr32(0x5204A0 + 4 * v, 0x3CA0A0 + 8 * v);  // the button step's cases
                if (harness::sweep_address() == 0x3C9E98) c.gpr[a1].lo = 0;  // a slot, not a record
                if (harness::sweep_address() == 0x3C9A50) {
                  c.gpr[s2].lo = 0x610100;
                  wr32(0x610100, 0);
                }
                // The state machine's slot 0: its record, gp + 2i and gp + 4i.
                if (harness::sweep_address() >= 0x3CA470 && harness::sweep_address() < 0x3CB508) {
                  c.gpr[s2].lo = kGp;
                  // in the value block s3 is 0x440000 + 6i
                  const bool value = harness::sweep_address() >= 0x3CAF10 && harness::sweep_address() < 0x3CB148;
                  c.gpr[s3].lo = value ? 0x440000 : kGp;
                  c.gpr[s5].lo = 0x600000;
                }
                // The slot set-up's loops on their last turn: slot 1, its record, one byte left.
                if (harness::sweep_address() >= 0x3CB508 && harness::sweep_address() < 0x3CB610) {
                  c.gpr[s1].lo = 1;
                  c.gpr[s0].lo = 0x440CE8 + 32 + 28;
                  c.gpr[s2].lo = 0x440D48;
                  c.gpr[s3].lo = 0x440CE8;
                  c.gpr[s7].lo = kGp - 27120;
                  c.gpr[a0].lo = 1;
                  c.gpr[v1].lo = 0x440D4F;
                }
                // The hand-over's loops on their last turn: slot 1, its item byte 7.
                if (harness::sweep_address() >= 0x3CB610 && harness::sweep_address() < 0x3CB8E0) {
                  c.gpr[s3].lo = 1;
                  c.gpr[s1].lo = 2;
                  c.gpr[s2].lo = kGp + 2;
                  c.gpr[a1].lo = 7;
                  c.gpr[a2].lo = 0x440C28 + 96;
                  c.gpr[s5].lo = 0x43B7F8 + 66 + 30;
                  c.gpr[s6].lo = 0x43B7F8 + 74 + 30;
                  c.gpr[s7].lo = 0x440C28 + 96;
                  c.gpr[fp].lo = 0x440940 + 96;
                }
                // The frame step: the match record, the game-state block, the
                // state-0 loop on its last word and the panel loop on its last
                // slot; every table word sends its state to the state-3 block.
                if (harness::sweep_address() >= 0x3CB900 && harness::sweep_address() < 0x3CBE18) {
                  c.gpr[s2].lo = 0x440CE8;
                  c.gpr[s3].lo = kState;
                  c.gpr[s4].lo = 0x440000;
                  c.gpr[a1].lo = kGp - 27108;
                  c.gpr[v1].lo = 1;
                  c.gpr[s1].lo = harness::sweep_address() >= 0x3CBD98 ? 3 : 0;
                  for (u32 k = 0; k < 6; ++k) wr32(0x5204F0 + 4 * k, 0x3CBAF4);
                }
                // The board set-up's loop on its last node.
                if (harness::sweep_address() == 0x3C97C8 || harness::sweep_address() == 0x3C97E0) {
                  c.gpr[s1].lo = kNodes + 12 * 35;
                  c.gpr[s2].lo = 35;
                  c.gpr[fp].lo = kInitialKinds;
                }
                // The record object's rows: one entry, the loops on their last turn.
                if (harness::sweep_address() >= 0x3C8000 && harness::sweep_address() < 0x3C8A50) {
                  const u32 at = harness::sweep_address();
                  wr16(0x440D50 + 292, 1);
                  const bool rows = (at >= 0x3C81D8 && at < 0x3C8270) || (at >= 0x3C8428 && at < 0x3C84B8) ||
                                    (at >= 0x3C8658 && at < 0x3C8710) || (at >= 0x3C8768 && at < 0x3C88A0);
                  c.gpr[s0].lo = at >= 0x3C88A0 ? 0x440D58 : 0x440D50;
                  c.gpr[s1].lo = rows ? 0x440D50 : at >= 0x3C88A0 ? 9 : 0;
                  if (rows) c.gpr[s0].lo = 0;
                  c.gpr[s2].lo = rows ? 0x440D50 + 294 : 0;
                  c.gpr[s3].lo = 0;  // the share list's count
                }
                // The records screen: its object, a state past the table, every
                // table word to the display step or past the list.
                if (harness::sweep_address() >= 0x3C8A50 && harness::sweep_address() < 0x3C9358) {
                  c.gpr[s1].lo = 0x440D50;
                  c.gpr[s2].lo = 0x1FAD328;
                  c.gpr[s3].lo = 0x440000;
                  wr16(0x440D50 + 292, 1);
                  wr16(kGp - 29902, 17);
                  for (u32 k = 0; k < 17; ++k) wr32(0x5203C0 + 4 * k, 0x3C9248);
                  for (u32 k = 0; k < 5; ++k) wr32(0x520410 + 4 * k, 0x3C9248);
                  for (u32 k = 0; k < 5; ++k) wr32(0x520430 + 4 * k, 0x3C92D8);
                }
                for (u32 k = 0; k < kFrame; k += 8) wr64(kSp + k, 0x1000);  // saved ra slots return
              },
          .max_dispatches = 20000,
          .writes = Spans{{0, 0x200},           {0x440E60, 2},       {0x4157F8, 0x10},   {kGp - 25164, 16},
                          {0x600000, 0x80},    {0x610000, 0x200},   {kState, 0x80},     {kGp - 27120, 8},
                          {kGp - 27126, 2},    {0x440D04, 4},       {kColour, 8},       {kDepth, 4},
                          {kNodes, 432},       {0x440C1C, 0xCC},    {0x440CE8, 0x80},     {kGp - 28232, 4},
                          {kGp - 25176, 8},    {kGp - 27112, 8},    {kGp - 25136, 8},   {kGp - 29760, 4},
                          {kGp - 25128, 2},    {0x1000, 0x80},      {0x879640 + 0x127, 3 * 0xB8A0},
                          {0x43B830, 0x20},    {kGp - 25144, 8},    {kGp - 25152, 4},   {kGp - 27272, 8},
                          {kGp - 27128, 2},    {kGp - 25148, 2},    {0x440940, 0xC0},   {0x439C98, 4},
                          {kGp - 29810, 56},
                          {kGp - 29904, 4},    {kGp - 29200, 4},    {kGp - 29136, 4},   {kGp - 25168, 4},
                          {kGp - 27256, 4},    {0x440D50, 0x200},   {kGp - 27616, 4},    {kGp - 25196, 20},  {0x1FAD338, 2}},
          .frame = kFrame};
}

TEST_F(Board, TheEntrySweepEndsFromEveryWrittenEntry) {
  testsupport::StderrCapture quiet;
  EXPECT_EQ(written().size() - 1, 323u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(written(), sweep_setup())));
}

TEST_F(Board, EveryOtherEntryMisses) { EXPECT_EQ(expect_misses_outside<L>(written()), L::count - 323); }

TEST_F(Board, EntriesOutsideTheListAreRefused) { expect_bad_entries_refused<L>(0x3C9358); }

}  // namespace
