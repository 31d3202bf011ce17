// The figure model set-up of unit 0x354000 (with the harness probes); the
// matrix routines, the figure's angle record look-up 0x3B87F8 and the
// descriptor sync 0x34E148 are recording stubs. The matrix routines stay
// stubs: the frame matrices 0x349C50 the set-up calls are not written (what
// they compute is left open), so unit 0x348000 cannot run whole here. The
// jump table at 0x5221C0
// is game data: a fixture that sends codes 31-36 to the six cases in order
// and 37, 38 to the loop's continuation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/generated/common/unit_00354000.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x354000>;

constexpr u32 kSetup = 0x3564C8, kSetupEnd = 0x356710;
constexpr u32 kAngles = 0x3B87F8, kCopy = 0x34AA60, kRotation = 0x349D70, kFrameMatrices = 0x349C50,
              kCompose = 0x34A7D8, kDescSync = 0x34E148;
constexpr u32 kRecord = 0x884EE0, kF = 1, kModel = 0x600000, kSources = 0x604000, kAngleRecord = 0x610000;
constexpr u32 kSp = 0x1F0000, kJumpTable = 0x5221C0;
// The figure's row of six halfwords (the figure number a signed halfword).
constexpr u32 index_row(i16 f) { return 0x46B010 + 12 * static_cast<u32>(static_cast<i32>(f)); }
constexpr u32 kContinue = 0x3566D4, kFixed = 0x4334C0;

constexpr u32 block(u32 i) { return kRecord + 0x5730 + 192 * i; }
constexpr u32 local(u32 i) { return kRecord + 0xA050 + 64 * i; }

class Setup : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
  }
};

// n joints in a chain (joint 0's parent a matrix of its own, each next one's
// the block before it), their codes, the option bits.
harness::Setup setup_run(i32 n, std::vector<i32> codes, u16 options, i16 f = kF) {
  harness::script(kAngles, {.v0 = kAngleRecord});
  return {.init = from_marked(kSp, u12_unit::kGp,
                              [=](EeContext& c) {
                                wr16(kRecord + 0x20, static_cast<u16>(f));
                                wr16(kRecord + 0xB130, options);
                                wr32(kModel + 4, static_cast<u32>(n));
                                for (u32 i = 0; i < 64; ++i) wr32(block(i) + 0xB0, i == 0 ? 0x620000 : block(i - 1));
                                for (u32 i = 0; i < codes.size(); ++i) {
                                  wr32(kModel + 0x194 + 4 * i, kSources + 32 * i);
                                  wr32(kSources + 32 * i + 0x1C, static_cast<u32>(codes[i]));
                                }
                                for (u32 k = 0; k < 8; ++k)
                                  wr32(kJumpTable + 4 * k, k < 6 ? 0x356618 + 0x20 * k : kContinue);
                                std::memset(ram(index_row(f) - 12), 0xAA, 36);
                                c.gpr[a0].lo = kRecord;
                                c.gpr[a1].lo = kModel;
                              }),
          .writes = {{kModel + 4, 4}, {index_row(f), 12}}};
}

struct Call {
  u32 target;
  u64 a0, a1, a2;
};

// The calls before the joint loop, the loop's pairs for m joints, the sync.
std::vector<Call> expected_calls(u32 m) {
  std::vector<Call> v = {{kAngles, kF, 0, 0},
                         {kCopy, kRecord + 0x560, kRecord + 0x8790, 0},
                         {kRotation, kRecord + 0x8910, kAngleRecord + 0x3C, 0},
                         {kRotation, kRecord + 0x8950, kAngleRecord + 0x48, 0},
                         {kFrameMatrices, kRecord + 0xDB0, kRecord + 0x87D0, kSp - 0x100}};
  for (u32 i = 0; i < m; ++i) {
    v.push_back({kCompose, block(i), i == 0 ? 0x620000 : block(i - 1), local(i)});
    v.push_back({kCompose, block(i) + 0x40, kFixed, block(i)});
  }
  v.push_back({kDescSync, kRecord, m, kModel});
  return v;
}

void expect_calls(const harness::Outcome& o, const std::vector<Call>& want) {
  ASSERT_EQ(o.calls.size(), want.size());
  for (u32 k = 0; k < want.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(o.calls[k].target, want[k].target);
    EXPECT_EQ(o.calls[k].a[0], want[k].a0);
    if (want[k].target == kAngles) continue;
    EXPECT_EQ(o.calls[k].a[1], want[k].a1);
    if (want[k].target == kCopy || want[k].target == kRotation) continue;
    EXPECT_EQ(o.calls[k].a[2], want[k].a2);
  }
}

// The joint count: 0 makes only the fixed calls and the sync, 3 composes
// three chained joints in index order (each one's parent the block the
// step before wrote), 64 and 70 are handled as 63 and left holding 63.
TEST_F(Setup, JointCountsAndTheCallsInOrder) {
  const struct { i32 n; u32 m; u64 cycles; u16 options = 0; } cases[] = {
      {0, 0, 59}, {3, 3, 62 + 3 * 12}, {63, 63, 62 + 63 * 12}, {64, 63, 64 + 63 * 12}, {70, 63, 64 + 63 * 12},
      // A negative count is below 64 signed: kept, no joints, passed on as it is.
      {-1, 0, 59}, {INT32_MIN, 0, 59},
      // Under the option bit the code loop is skipped for a count of 0 or less.
      {0, 0, 61, 2}, {-1, 0, 61, 2}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.n << " options " << k.options);
    const harness::Outcome o = harness::checked_run(kSetup, setup_run(k.n, {}, k.options));
    std::vector<Call> want = expected_calls(k.m);
    want.back().a1 = static_cast<u64>(static_cast<i64>(std::min(k.n, 63)));
    expect_calls(o, want);
    EXPECT_EQ(rd32(kModel + 4), k.n >= 64 ? 63u : static_cast<u32>(k.n));
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, at, sp, gp, ra}));
  }
}

// With bit 1 of the option bits, each joint whose code has a case stores
// its index in the figure's row (the last such joint wins); codes outside
// 31-38, the table's other targets and the other figures' rows stay.
TEST_F(Setup, JointIndicesByCodeUnderTheOptionBit) {
  const std::vector<i32> codes = {30, 31, 33, 39, 38, 36, 31, -1, 0x1F + 0x10000, 35, 37, 32, 34};
  // Figure -1 (the number's top bit set) has its row just below figure 0's.
  const struct { u16 options; bool stored; i16 f = kF; } cases[] = {
      {0x0002, true}, {0xFFFD, false}, {0x0000, false}, {0x0002, true, -1}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.options << " figure " << k.f);
    const harness::Outcome o =
        harness::checked_run(kSetup, setup_run(static_cast<i32>(codes.size()), codes, k.options, k.f));
    ASSERT_EQ(o.calls.size(), 6u + 2 * codes.size());
    EXPECT_EQ(o.calls[0].target, kAngles);
    EXPECT_EQ(o.calls[0].a[0], sx(static_cast<u32>(static_cast<i32>(k.f)))) << "the figure number, signed";
    const u32 row = index_row(k.f);
    const u16 want[6] = {6, 11, 2, 12, 9, 5};  // codes 31-36
    for (u32 h = 0; h < 6; ++h) EXPECT_EQ(rd16(row + 2 * h), k.stored ? want[h] : 0xAAAAu) << h;
    for (u32 b = 0; b < 12; ++b) {
      EXPECT_EQ(ram(row - 12)[b], 0xAAu);
      EXPECT_EQ(ram(row + 12)[b], 0xAAu);
    }
  }
}

// The code loop's charges: out of range 13 words, a case 5 + 8 (the last
// case 7) + 4, a table target at the continuation 5 + 4.
TEST_F(Setup, CodeLoopCharges) {
  const struct { std::vector<i32> codes; u64 loop; } cases[] = {
      {{30}, 13}, {{31}, 26}, {{36}, 25}, {{37}, 18}, {{39, 34, 38}, 13 + 26 + 18}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.codes.size());
    const u32 n = static_cast<u32>(k.codes.size());
    const harness::Outcome o = harness::checked_run(kSetup, setup_run(static_cast<i32>(n), k.codes, 2));
    EXPECT_EQ(o.cycles, 62u + 12 * n + 4 + k.loop);
  }
}

// A table word outside the routine leaves through the dispatcher: the
// missing code there is reported.
TEST_F(Setup, ATableWordOutsideTheRoutineIsAMiss) {
  testsupport::StderrCapture quiet;
  harness::Setup s = setup_run(1, {31}, 2);
  s.init = harness::chained(s.init, [](EeContext&) { wr32(kJumpTable, 0x3565F0); }).init;
  harness::reset_run();
  const harness::Outcome o = harness::run(kSetup, harness::Mode::plain, s);
  EXPECT_TRUE(o.halted);
  EXPECT_NE(quiet.text().find("3565F0"), std::string::npos) << quiet.text();
}

TEST_F(Setup, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<L>({{kSetup, kSetupEnd}});
  EXPECT_EQ(mine.size() - 1, 18u);
  harness::Setup s = setup_run(2, {31, 36}, 2);
  s.init = harness::chained(s.init, [](EeContext& c) {
             for (u32 off = 0; off < 0x100; off += 8) wr64(kSp + off, 0x1000);
             u12_unit::set_registers(c, {{s0, block(0)}, {s1, local(0)}, {s2, kRecord}, {s3, 1}, {s4, 0x430000},
                                         {s5, 2}, {s6, kModel}, {a3, 0}});
           }).init;
  s.frame = 0x100;
  s.max_dispatches = 2000;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
