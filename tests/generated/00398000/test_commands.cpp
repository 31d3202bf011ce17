// The command byte-stream emitters of unit 0x398000 (with the harness
// probes). The level table at 0x518E58 is a fixture; two emitters end in the
// loader's routines 0x398490 and 0x398508.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "tests/generated/common/halting_run.h"
#include "tests/generated/common/unit_test.h"

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x398000>;

constexpr u32 kLevelThenX40 = 0x39A0C0, kLevelThenX40Bit7 = 0x39A118, kLoaderBit4 = 0x39A120, kX43 = 0x39A140,
              kX44 = 0x39A168, kLevel = 0x39A1A8, kX50 = 0x39A208, kLevelThenX5C = 0x39A238, kEnd = 0x39A2B8;
constexpr u32 kSp = 0x1F0000, kGp = 0x300000;
constexpr u32 kPointer = kGp - 0x6F00, kCount = kGp - 0x6F04, kLevelWord = kGp - 0x747A;
constexpr u32 kTransferOffset = kGp - 0x6F1C, kLoaderStatus = kGp - 0x6490;
constexpr u32 kLevelTable = 0x518E58;
constexpr u32 kStream = 0x436500;  // the game's stream buffer
constexpr u32 kStartCount = 40;   // what the stream holds before the command

// Entry n of the level table: 0xA0 + n at 0x518E58 + 2n, the odd bytes marked apart.
u8 level_byte(u32 n) { return static_cast<u8>(0xA0 + n); }

std::vector<u8> stream(u32 n) { return {ram(kStream), ram(kStream) + n}; }

class Commands : public UnitTest<0x398000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
    std::memset(ram(kStream), 0xEE, 0x40);
    for (u32 n = 0; n < 11; ++n) {
      *ram(kLevelTable + 2 * n) = level_byte(n);
      *ram(kLevelTable + 2 * n + 1) = 0x5A;
    }
  }
  // Registers marked, sp and gp set, the stream at its buffer with a count
  // already in it, then the case's own values.
  static harness::Setup setup(std::function<void(EeContext&)> init, u32 frame = 0) {
    return {.init = from_marked(kSp, kGp,
                                [init](EeContext& c) {
                                  std::memset(ram(kStream), 0xEE, 0x40);
                                  wr32(kPointer, kStream);
                                  wr32(kCount, kStartCount);
                                  init(c);
                                }),
            .memory = {{ram(kStream), 0x40}, {ram(kCount), 8}},
            .writes = {{kStream, 0x40}, {kCount, 8}},
            .frame = frame};
  }
  static harness::Outcome run_at(u32 routine, std::function<void(EeContext&)> init) {
    return harness::checked_run(routine, setup(std::move(init)));
  }
  // The stream grew by `bytes` and holds them.
  static void expect_stream(const std::vector<u8>& bytes) {
    const u32 n = static_cast<u32>(bytes.size());
    EXPECT_EQ(stream(n + 1), [&] {
      std::vector<u8> w = bytes;
      w.push_back(0xEE);  // nothing past the command
      return w;
    }());
    EXPECT_EQ(rd32(kPointer), kStream + n);
    EXPECT_EQ(rd32(kCount), kStartCount + n);
  }
};

// ---- the level command ---------------------------------------------------------------------------

TEST_F(Commands, TheLevelIsClampedToTheTableSignedOverSixtyFourBits) {
  const struct {
    u64 a0;
    u32 entry;
    u64 cycles;
  } cases[] = {
      {0, 0, 2 + 2 + 16},  // the branch over n := 0, the branch over n := 10
      {5, 5, 2 + 2 + 16},
      {10, 10, 2 + 2 + 16},
      {11, 10, 2 + 3 + 16},
      {65535, 10, 2 + 3 + 16},
      {0x100000000ull, 10, 2 + 3 + 16},  // positive: the low word alone would read 0
      {sx(0xFFFFFFFF), 0, 3 + 2 + 16},
      {0x8000000000000000ull, 0, 3 + 2 + 16},
      {0xFFFFFFFF00000005ull, 0, 3 + 2 + 16},  // negative with a small low word
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.a0);
    const harness::Outcome o = run_at(kLevel, [&](EeContext& c) { c.gpr[a0].lo = k.a0; });
    expect_stream({0x45, level_byte(k.entry)});
    EXPECT_EQ(o.ctx.gpr[v0].lo, kStartCount + 2);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, sp, gp, ra}));
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// ---- the two-command emitters ----------------------------------------------------------------------

TEST_F(Commands, LevelThenOperandCommands) {
  const struct {
    u32 routine;
    u64 a0;
    u16 level;
    std::vector<u8> bytes;
    u64 v0;
    u64 cycles;  // own code and the level command's 2 + 2 + 16 or 2 + 3 + 16
  } cases[] = {
      {kLevelThenX40, 0x05, 3, {0x45, level_byte(3), 0x40, 0x05}, kStartCount + 4, 6 + 15 + 20},
      {kLevelThenX40, 0x1FF, 0xFFFF, {0x45, level_byte(10), 0x40, 0xFF}, kStartCount + 4, 6 + 15 + 21},
      {kLevelThenX40Bit7, 0x05, 0, {0x45, level_byte(0), 0x40, 0x85}, kStartCount + 4, 2 + 6 + 15 + 20},
      {kLevelThenX40Bit7, 0x185, 7, {0x45, level_byte(7), 0x40, 0x85}, kStartCount + 4, 2 + 6 + 15 + 20},
      {kLevelThenX5C, 0x33, 11, {0x45, level_byte(10), 0x5C, 0x33}, 0, 6 + 16 + 21},
      {kLevelThenX5C, 0x1C4, 0x8000, {0x45, level_byte(10), 0x5C, 0xC4}, 0, 6 + 16 + 21},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.routine << " " << k.a0 << " " << k.level);
    const harness::Outcome o = run_at(k.routine, [&](EeContext& c) {
      wr16(kLevelWord, k.level);  // read zero-extended: 0xFFFF is high, not negative
      c.gpr[a0].lo = k.a0;
    });
    expect_stream(k.bytes);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    // 0x40 leaves the pointer in v1, 0x5C the count.
    EXPECT_EQ(o.ctx.gpr[v1].lo, k.routine == kLevelThenX5C ? kStartCount + 4 : kStream + 4);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, sp, gp, ra}));
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

TEST_F(Commands, ResumedAfterTheLevelCommand) {
  // Entered at the return points with the frame made and the level already written.
  for (const u32 at : {0x39A0D8u, 0x39A250u}) {
    SCOPED_TRACE(testing::Message() << std::hex << at);
    const auto init = [](EeContext& c) {
      c.gpr[sp].lo = kSp - 0x20;
      wr64(kSp - 0x20, 0x77);     // s0
      wr64(kSp - 0x10, 0x1000);   // ra
      c.gpr[s0].lo = 0x1C;
    };
    const harness::Outcome o = harness::checked_run(at, setup(init, 0x20));
    EXPECT_TRUE(o.finished);
    expect_stream({at == 0x39A0D8 ? u8{0x40} : u8{0x5C}, 0x1C});
    EXPECT_EQ(o.ctx.gpr[s0].lo, 0x77u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.cycles, at == 0x39A0D8 ? 15u : 16u);
  }
}

// ---- the one-command emitters -----------------------------------------------------------------------

TEST_F(Commands, TheTwoOperandCommandKeepsLowBytes) {
  const harness::Outcome o = run_at(kX44, [](EeContext& c) {
    c.gpr[a0].lo = 0x1234;
    c.gpr[a1].lo = sx(0xFFFFFF80);
  });
  expect_stream({0x44, 0x34, 0x80});
  EXPECT_EQ(o.ctx.gpr[v0].lo, kStartCount + 3);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, sp, gp, ra}));
  EXPECT_EQ(o.cycles, 15u);
}

TEST_F(Commands, TheFlagCommandTestsAllSixtyFourBits) {
  const struct {
    u64 a0;
    u8 op;
    u64 cycles;
  } cases[] = {{0, 0x51, 2 + 8}, {1, 0x50, 3 + 8}, {0x100000000ull, 0x50, 3 + 8}, {sx(0x80000000), 0x50, 3 + 8}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.a0);
    const harness::Outcome o = run_at(kX50, [&](EeContext& c) { c.gpr[a0].lo = k.a0; });
    expect_stream({k.op});
    EXPECT_EQ(o.ctx.gpr[v0].lo, kStartCount + 1);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, sp, gp, ra}));
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

TEST_F(Commands, TheX43CommandEndsInTheLoadersClear) {
  // Written and counted, then the jump back into 0x398508 clears the
  // transfer offset and returns to the caller.
  harness::Setup st = setup([](EeContext&) { wr32(kTransferOffset, 0x1234); });
  st.writes.push_back({kTransferOffset, 4});
  const harness::Outcome o = harness::checked_run(kX43, st);
  expect_stream({0x43});
  EXPECT_EQ(rd32(kTransferOffset), 0u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, kStream + 1);
  EXPECT_EQ(o.ctx.gpr[v1].lo, kStartCount + 1);
  EXPECT_EQ(o.cycles, 9u + 2);
}

TEST_F(Commands, TheLoaderBitComesFromTheLoaderStatus) {
  for (const auto& [status, bit] : {std::pair<u32, u64>{0x10, 1}, {0xFFFFFFEF, 0}}) {
    SCOPED_TRACE(status);
    const u32 st = status;
    const harness::Outcome o = harness::checked_run(kLoaderBit4, setup([st](EeContext&) { wr32(kLoaderStatus, st); }));
    EXPECT_EQ(o.ctx.gpr[v0].lo, bit);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.cycles, 4u + 4 + 3);
  }
}

// ---- a sequence and every entry -----------------------------------------------------------------------

TEST_F(Commands, ConsecutiveCommandsAppendInCallOrder) {
  harness::Setup s = setup([](EeContext&) {});
  s.init(ps2::live_context);
  wr16(kLevelWord, 2);
  std::vector<u8> want;
  const auto call = [&](u32 routine, u64 x, u64 y) {
    EeContext& c = ps2::live_context;
    c.gpr[a0].lo = x;
    c.gpr[a1].lo = y;
    c.gpr[ra].lo = 0x1000;
    harness::set_budget(c, 100000);
    const auto e = std::find(L::addr.begin() + 1, L::addr.begin() + 1 + L::count, routine) - L::addr.begin();
    L::fn(c, static_cast<u32>(e), 0);
    EXPECT_EQ(c.pc, 0x1000u) << std::hex << routine;
  };
  call(kLevelThenX40, 0x11, 0);
  want.insert(want.end(), {0x45, level_byte(2), 0x40, 0x11});
  EXPECT_EQ(rd32(kCount), kStartCount + 4);  // two commands of two bytes
  call(kX44, 1, 2);
  want.insert(want.end(), {0x44, 1, 2});
  call(kX50, 0, 0);
  want.push_back(0x51);
  call(kLevelThenX5C, 0x22, 0);
  want.insert(want.end(), {0x45, level_byte(2), 0x5C, 0x22});
  call(kLevel, 9, 0);
  want.insert(want.end(), {0x45, level_byte(9)});
  expect_stream(want);
}

TEST_F(Commands, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  const std::vector<u32> mine = harness::entries_in<L>({{kLevelThenX40, kEnd}});
  EXPECT_EQ(mine.size() - 1, 11u);
  const harness::Setup s = {.init =
                                [](EeContext& c) {
                                  c.gpr[sp].lo = kSp;
                                  c.gpr[gp].lo = kGp;
                                  wr32(kPointer, kStream);
                                },
                            .max_dispatches = 1000,
                            .writes = {{kStream, 0x40}, {kCount, 8}, {kTransferOffset, 4}},
                            .frame = 0x20};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
