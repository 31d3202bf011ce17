// The entries of unit 0x3E4000 written here (the easing loop's tail, the
// ground grid, the rotating box, the target marker, the aim line, the overlay's driver, the text library, the selection screen's pieces and its state machine):
// each enters at its own label, ends within a bound and stores only to its
// regions; no entry of the unit answers as a miss any more.
#include <gtest/gtest.h>

#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using U = kit::UnitInfo<0x3E4000>;

constexpr u32 kSp = 0x1F0000, kGp = 0x680000, kScratch = 0x900000;

// Pointers into a cleared scratch block (strings end at once, stores land
// there), the loops' counters at 0, the bar's copy count 1; the message
// routines' starts take index 2, the tail axis 0 with a0 = 4 x 0.
void registers(EeContext& c) {
  for (u32 r = 1; r < 32; ++r) c.gpr[r].lo = c.gpr[r].hi = 0;
  for (const u32 r : {v0, v1, a0, a1, a2, a3, t1, t2, t3, s0, s3, s4, s5, s6, s7, fp}) c.gpr[r].lo = kScratch;
  c.gpr[t0].lo = 1;
  c.gpr[sp].lo = kSp;
  c.gpr[gp].lo = kGp;
  const u32 at = harness::sweep_address();
  if (at == 0x3E4000 || at == 0x3E4018) c.gpr[a0].lo = 0;
  if (at == 0x3E4FC8 || at == 0x3E5020 || at == 0x3E5140) c.gpr[a0].lo = 2;
  if (at == 0x3E5268) c.gpr[a2].lo = 2;
  if (at >= 0x3E4BC0 && at < 0x3E4FA0) c.gpr[s2].lo = kScratch;  // the driver's record
  if (at > 0x3E43A8 && at < 0x3E45E0) c.gpr[s1].lo = 0x1FC0000;   // the box's angles, and its pass
  if (at > 0x3E43A8 && at < 0x3E45E0) c.gpr[s0].lo = 3;
  if (at > 0x3E5A98 && at < 0x3E6AA8) {
    c.gpr[v1].lo = 3;  // a search's cursor
    c.gpr[s1].lo = c.gpr[s2].lo = kScratch;  // the work area, the screen's record
    c.gpr[t0].lo = kScratch;                 // the clear's pointer
  }
  std::memset(ram(kScratch), 0, 0x10000);
  wr32(0x46AF40, kScratch);
  harness::script(0x399520, {.v0 = kScratch, .f0 = 0, .writes = {}});
  harness::script(0x3B8838, {.v0 = kScratch, .f0 = 0, .writes = {}});
  // The state machine's table: every state to the common exit.
  for (u32 i = 0; i < 16; ++i) wr32(0x5234B0 + 4 * i, 0x3E6A8C);
}

class Entries : public EveryUnitTest<kSp, kGp> {};

TEST_F(Entries, EveryWrittenEntryEndsWithinItsRegions) {
  testsupport::StderrCapture quiet;
  const harness::Setup s{.init = registers,
                         .max_dispatches = 20000,
                         .writes = {{kScratch, 0x10000}, {kScratch + 0x8E860, 13}, {0x1FC4A40, 0x5C}, {kGp - 0x6E44, 2}},
                         .frame = 0x1D0};
  const std::vector<u32> written = harness::entries_in<U>(
      {{0x3E4000, 0x3E4100}, {0x3E4100, 0x3E4FA0}, {0x3E4FA0, 0x3E5A98}, {0x3E5A98, 0x3E6AA8}});
  EXPECT_EQ(written.size() - 1, 2u + 7u + 15u + 13u + 8u + 14u + 62u + 125u);
  for (const auto& f : harness::sweep_entries<U>(written, s)) ADD_FAILURE() << f;
}

TEST_F(Entries, NoEntryMissesAnyMore) {
  const std::vector<u32> written = harness::entries_in<U>(
      {{0x3E4000, 0x3E4100}, {0x3E4100, 0x3E4FA0}, {0x3E4FA0, 0x3E5A98}, {0x3E5A98, 0x3E6AA8}, {0x3E6AA8, 0x3E8000}});
  EXPECT_EQ(written.size() - 1, U::count);
  EXPECT_EQ(unit_test::expect_misses_outside<U>(written), 0u);
}

}  // namespace
