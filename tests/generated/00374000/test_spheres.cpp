// The radii of a record's eight collision spheres by a code (0x377B58) in
// unit 0x374000 (with the harness probes); every other unit is a recording
// stub. The list table at 0x42EFD8, the list, the jump table at 0x5061E0
// and the record's data block are fixtures.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "tests/generated/common/halting_run.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x374000>;
using Radii = std::array<u16, 8>;

constexpr u32 kRadii = 0x377B58, kListTable = 0x42EFD8, kJumpTable = 0x5061E0;
constexpr u32 kList = 0x121000, kRecord = 0x130000, kBlock = 0x132000, kSp = 0x1F0000;
constexpr i16 kState = 2;
// Odd, negative (0xFFF1, 0x8001) and plain entries.
constexpr Radii kListValues = {100, 0xFFF1, 33, 7, 250, 1, 0x8001, 64};
// The table the tests place: codes 1-8 reach the eight case bodies in
// order; code 9 a word with no entry.
constexpr u32 kCases[9] = {0x377BB0, 0x377C08, 0x377C34, 0x377C6C, 0x377C94, 0x377D00, 0x377D80, 0x377DC0, 0x377BB4};

struct Record {
  u8 start = 0, end = 0;  // the data block's +0x2C, +0x2D
  i16 frame = 0;          // +0xC4
  u32 block_flags = 0;    // the block's +0x24
  u8 f3 = 0, f135 = 0;
};

void place(const Record& r) {
  std::memset(ram(kRecord), 0xAA, 0x400);
  wr16(kRecord + 0x2A, static_cast<u16>(kState));
  wr32(kListTable + 4 * kState, kList);
  for (u32 i = 0; i < 8; ++i) wr16(kList + 2 * i, kListValues[i]);
  for (u32 k = 0; k < 9; ++k) wr32(kJumpTable + 4 * k, kCases[k]);
  wr32(kRecord + 0xC0, kBlock);
  std::memset(ram(kBlock), 0, 0x40);
  *ram(kBlock + 0x2C) = r.start;
  *ram(kBlock + 0x2D) = r.end;
  wr32(kBlock + 0x24, r.block_flags);
  wr16(kRecord + 0xC4, static_cast<u16>(r.frame));
  *ram(kRecord + 0xF3) = r.f3;
  *ram(kRecord + 0x135) = r.f135;
}

harness::Spans radii_writes() {
  harness::Spans w;
  for (u32 i = 0; i < 8; ++i) w.push_back({kRecord + 0x314 + 16 * i, 2});
  return w;
}

Radii radii() {
  Radii r{};
  for (u32 i = 0; i < 8; ++i) r[i] = rd16(kRecord + 0x314 + 16 * i);
  return r;
}

u16 half_of(u16 v) { return static_cast<u16>(static_cast<i16>(v) >> 1); }

// The radii the description gives for a code's case body, before the last loop.
Radii by_case(u32 k) {
  const Radii& l = kListValues;
  Radii r{};
  for (u32 i = 0; i < 8; ++i) {
    switch (k) {
      case 1: r[i] = i == 0 || i == 3 ? l[i] : 1; break;
      case 2: r[i] = 1; break;
      case 3: r[i] = half_of(l[i]); break;
      case 4: r[i] = 0; break;
      case 5: r[i] = i == 0 || i == 3 ? half_of(l[i]) : 1; break;
      case 6: r[i] = i == 0 ? static_cast<u16>(l[0] + 60) : i < 4 ? l[i] : 1; break;
      case 7: r[i] = i == 0 ? static_cast<u16>(l[0] + 60) : 1; break;
      case 8: r[i] = static_cast<u16>(l[i] + 100); break;
      default: r[i] = l[i]; break;
    }
  }
  return r;
}

Radii switched_off(Radii r, u32 mask) {
  for (u32 i = 0; i < 8; ++i)
    if (mask & (1u << i)) r[i] = 0;
  return r;
}

class Spheres : public UnitTest<0x374000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
  static harness::Setup setup(u64 code, const Record& r) {
    return {.init = from_marked(kSp,
                                [code, r](EeContext& c) {
                                  place(r);
                                  c.gpr[a0].lo = kRecord;
                                  c.gpr[a2].lo = code;
                                }),
            .memory = {{ram(kRecord), 0x400}},
            .writes = radii_writes()};
  }
  static harness::Outcome run(u64 code, const Record& r = {}) {
    return harness::checked_run(kRadii, setup(code, r));
  }
};

// Codes 1-8 through the table and 10-15 straight on, with bits above the
// low four that only k = 0 reads.
TEST_F(Spheres, EachCaseBodyWritesItsRadii) {
  for (u32 k = 1; k <= 15; ++k) {
    if (k == 9) continue;
    SCOPED_TRACE(k);
    const harness::Outcome o = run(0xABCD1FF0u | k);
    EXPECT_TRUE(o.finished);
    EXPECT_EQ(radii(), by_case(k));
    EXPECT_EQ(o.stores.size(), 8u);
    EXPECT_EQ(o.ctx.gpr[a3].lo, kRecord);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, t8, sp, ra}));
  }
}

// k = 0: spheres named by bits 4-11 switch off only when bit 12 is set, the
// window's start is 0, or the frame lies inside the window.
TEST_F(Spheres, CodeZeroSwitchesSpheresOffByItsBits) {
  const struct {
    const char* what;
    u64 code;
    Record r;
    u32 mask;
  } cases[] = {
      {"none of the conditions: the list whatever the bits", 0x0FF0, {.start = 20, .end = 40, .frame = 5}, 0},
      {"0x1010: bit 12 switches sphere 0 off", 0x1010, {.start = 20, .end = 40, .frame = 5}, 0x01},
      {"0x1FF0: all eight off", 0x1FF0, {.start = 20, .end = 40, .frame = 5}, 0xFF},
      {"the sign-extended low half: 0xFFFF1A50", 0xFFFF1A50u, {.start = 20, .end = 40, .frame = 5}, 0xA5},
      {"window start 0", 0x0230, {.start = 0, .end = 0, .frame = 5}, 0x23},
      {"inside the window: start - 8 < f < end", 0x0230, {.start = 20, .end = 40, .frame = 13}, 0x23},
      {"f = start - 8", 0x0230, {.start = 20, .end = 40, .frame = 12}, 0},
      {"f = end", 0x0230, {.start = 20, .end = 40, .frame = 40}, 0},
      {"f negative below", 0x0230, {.start = 20, .end = 40, .frame = -1}, 0},
      // Window bytes 0x80+ are unsigned: 232 < f < 255.
      {"top-bit window, f inside", 0x0230, {.start = 0xF0, .end = 0xFF, .frame = 240}, 0x23},
      {"top-bit window, f = 0 below it", 0x0230, {.start = 0xF0, .end = 0xFF, .frame = 0}, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // With start 0 the last loop switches spheres 1 and 2 off as well.
    const u32 last = k.r.start != 0 ? 0x06 : 0;
    const harness::Outcome o = run(k.code, k.r);
    EXPECT_TRUE(o.finished);
    EXPECT_EQ(radii(), switched_off(switched_off(kListValues, k.mask), last));
  }
}

// The last loop, after every case: +0x2C first, then +0x135 with +0xF3
// (the path back to 0x377ED8), then bit 0x400 of the block's +0x24.
TEST_F(Spheres, TheLastLoopSwitchesOffByTheBlockAndTheFlags) {
  const struct {
    const char* what;
    Record r;
    u32 mask;
  } cases[] = {
      {"+0x2C set over the others", {.start = 1, .block_flags = 0x400, .f3 = 1, .f135 = 1}, 0x06},
      {"+0x135 and +0xF3 over 0x400", {.block_flags = 0x400, .f3 = 1, .f135 = 1}, 0xC0},
      {"+0xF3 alone: 0x400", {.block_flags = 0x400, .f3 = 1}, 0xF0},
      {"+0x135 alone: 0x400", {.block_flags = 0x400, .f135 = 1}, 0xF0},
      {"+0xF3 alone, no 0x400", {.block_flags = 0xFBFF, .f3 = 1}, 0},
      {"none", {.block_flags = 0xFBFF}, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    for (u64 code : {0x0Fu, 0x08u}) {
      SCOPED_TRACE(code);
      const harness::Outcome o = run(code, k.r);
      EXPECT_TRUE(o.finished);
      EXPECT_EQ(radii(), switched_off(by_case(static_cast<u32>(code)), k.mask));
    }
  }
}

// Charges: the set-up 14 and the k >= 10 test 3; k = 15: its loop 8 a pass
// and the J 2; code 8: the table's 5, two NOPs, 9 a pass and the J; k = 0 by
// bit 12: 4, then 12 a pass. The last loop: 10 + 2 to the head, 8 a pass,
// one more for each sphere switched off, the JR 2; with +0xF3 and +0x135 the
// path from 0x377F00 (3 + 4) and a first pass of 6 from 0x377ED8.
TEST_F(Spheres, TheCharges) {
  const struct {
    const char* what;
    u64 code;
    Record r;
    u64 cycles;
  } cases[] = {
      {"k = 15", 0x0F, {}, 14 + 3 + 8 * 8 + 2 + 10 + 2 + 8 * 8 + 2},
      {"code 8", 0x08, {}, 14 + 3 + 5 + 2 + 9 * 8 + 2 + 10 + 2 + 8 * 8 + 2},
      {"0x1010", 0x1010, {}, 14 + 4 + 12 * 8 + 10 + 2 + 8 * 8 + 2},
      {"k = 15, 0x400", 0x0F, {.block_flags = 0x400}, 14 + 3 + 8 * 8 + 2 + 10 + 2 + 8 * 8 + 4 + 2},
      {"k = 15, +0xF3 and +0x135", 0x0F, {.f3 = 1, .f135 = 1},
       14 + 3 + 8 * 8 + 2 + 10 + 2 + 3 + 4 + 6 + 7 * 8 + 2 + 2},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(run(k.code, k.r).cycles, k.cycles);
  }
}

// A table word that names no entry leaves through the dispatcher, which
// reports the missing code there.
TEST_F(Spheres, ATableWordWithNoEntryLeavesThroughTheDispatcher) {
  halting_run::run(kRadii, setup(9, {}), "missing code at 0x00377BB4 (ra 0x00001000)");
}

TEST(U15Spheres, TheEntrySweep) {
  use_every_unit();
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  harness::Setup s{.init =
                       [](EeContext& c) {
                         c.gpr[sp].lo = kSp;
                         place({.block_flags = 0x400, .f3 = 1, .f135 = 1});
                         // The pointers and index as the set-up leaves them: every loop
                         // runs its eight passes.
                         c.gpr[a0].lo = c.gpr[a3].lo = c.gpr[t4].lo = kRecord;
                         c.gpr[t5].lo = c.gpr[t0].lo = kList;
                         c.gpr[t2].lo = 0;
                         c.gpr[a2].lo = 0x0F;
                       },
                   .memory = {{ram(kRecord), 0x400}},
                   .writes = radii_writes()};
  const std::vector<u32> mine = harness::entries_in<L>({{kRadii, 0x377F58}});
  ASSERT_EQ(mine.size() - 1, 21u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
