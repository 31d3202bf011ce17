// The condition-code test 0x369008 of unit 0x368000 (with the harness
// probes); unit 0x3AC000, whose 0x3AD8E0 answers for codes 0x64-0x84, is a
// recording stub with a scripted answer. The table at 0x440940 is game data:
// the tests place the one word W they need.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "generated/units/common/object_records.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x368000>;

constexpr u32 kTest = 0x369008, kByteOf = 0x3AD8E0;
constexpr u32 kA = object_records::object::kSlot0, kB = object_records::object::kSlot1;
constexpr u32 kSp = 0x1F0000;
constexpr i16 kRow = 3, kColumn = 1;
constexpr u32 kW = 0x440940 + 0x60 * kRow + 0x30 * kColumn;

// What one run sets: the fields each range compares, the flag byte and W.
struct Fields {
  i16 a28, b28, a2a, a124;
  u32 a418;
  u32 w;
  i8 flag;       // A+0x402
  u8 callee;     // what 0x3AD8E0 answers
};

// The table of the description, on the host.
i64 answer(i32 code, const Fields& f) {
  const i32 c = static_cast<i16>(code);
  if (c == 0) return 1;
  if (c <= 0x21) return f.a28 == c - 1;
  if (c <= 0x42) return f.a28 != c - 0x22;
  if (c <= 0x63) return f.b28 == c - 0x43;
  if (c <= 0x84) return f.flag ? 0 : f.callee == c - 0x64;
  if (c <= 0xA6) return f.a2a == c - 0x85;
  if (c <= 0xC8) return f.flag ? 0 : static_cast<i32>(f.w) == c - 0xA7;
  if (c <= 0xEA) return f.a2a != c - 0xC9;
  if (c == 0xEB) return static_cast<i32>(f.a418);
  if (c == 0xEC) return f.a124;
  if (c == 0xED) return f.a124 == 0;
  return 1;
}

// Cycles by range, from the placed layout (the stub charges none).
u64 cycles_of(i32 code, const Fields& f) {
  const i32 c = static_cast<i16>(code);
  if (c == 0) return 11;
  if (c <= 0x21) return 36;
  if (c <= 0x42) return 36;
  if (c <= 0x63) return 33;
  if (c <= 0x84) return f.flag ? 29 : 49;
  if (c <= 0xA6) return 27;
  if (c <= 0xC8) return f.flag ? 23 : 40;
  if (c <= 0xEA) return 21;
  if (c == 0xEB) return 18;
  if (c == 0xEC) return 20;
  if (c == 0xED) return 23;
  return 20;
}

// The fields set so that the code's own comparison holds (or, with `miss`,
// fails by one).
Fields fields_for(i32 code, bool miss, i8 flag, u32 w_high) {
  const i32 c = static_cast<i16>(code);
  const i16 d = miss ? 1 : 0;
  Fields f{static_cast<i16>(c - 1 + d), static_cast<i16>(c - 0x43 + d), static_cast<i16>(c - 0x85 + d),
           static_cast<i16>(miss ? 7 : 0), miss ? 0u : 0x80000005u, static_cast<u32>(c - 0xA7 + d), flag,
           static_cast<u8>(c - 0x64 + d)};
  if (c >= 0x22 && c <= 0x42) f.a28 = static_cast<i16>(c - 0x22 + d);
  if (c >= 0xC9 && c <= 0xEA) f.a2a = static_cast<i16>(c - 0xC9 + d);
  if (c >= 0x64 && c <= 0x84) f.w = w_high | 0x0FFFu;
  if (c == 0xEC) f.a124 = static_cast<i16>(miss ? 0 : -16);
  return f;
}

void place(const Fields& f) {
  std::memset(ram(kA), 0, 0x420);
  std::memset(ram(kB), 0, 0x40);
  wr16(kA + 0x02, static_cast<u16>(kColumn));
  wr16(kA + 0x1E, static_cast<u16>(kRow));
  wr16(kA + 0x28, static_cast<u16>(f.a28));
  wr16(kA + 0x2A, static_cast<u16>(f.a2a));
  wr16(kA + 0x124, static_cast<u16>(f.a124));
  ram(kA + 0x402)[0] = static_cast<u8>(f.flag);
  wr32(kA + 0x418, f.a418);
  wr16(kB + 0x28, static_cast<u16>(f.b28));
  wr32(kW, f.w);
}

class Conditions : public UnitTest<0x368000, 0x3AC000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
  static harness::Outcome run(u64 code, const Fields& f) {
    harness::script(kByteOf, {f.callee, 0, {}});
    harness::Setup s{.init = from_marked(kSp, [code, f](EeContext& c) {
                       place(f);
                       c.gpr[s0].hi = 0x5050505050505050ull;  // kept whole across the frame
                       c.gpr[a0].lo = kA;
                       c.gpr[a1].lo = kB;
                       c.gpr[a2].lo = code;
                     })};
    return harness::checked_run(kTest, s);
  }
};

TEST_F(Conditions, EveryRangeEdgeAnswersAsTheTable) {
  const i32 codes[] = {0,    -1,   1,    0x21, 0x22, 0x42, 0x43, 0x63, 0x64, 0x84, 0x85, 0xA6,
                       0xA7, 0xC8, 0xC9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0x7FFF, -0x8000};
  for (const i32 code : codes) {
    for (const bool miss : {false, true}) {
      for (const i8 flag : {i8{0}, i8{5}, i8{-3}}) {
        SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << code << (miss ? " miss" : " hit") << " flag "
                                        << int{flag});
        const Fields f = fields_for(code, miss, flag, 0x12340000u);
        // Only the low 16 bits of a2 count.
        const u64 a2_in = static_cast<u64>(static_cast<u16>(code)) | 0x5A5A000000010000ull;
        const harness::Outcome o = run(a2_in, f);
        EXPECT_EQ(static_cast<i64>(o.ctx.gpr[v0].lo), answer(code, f));
        EXPECT_EQ(o.cycles, cycles_of(code, f));
        const bool calls = code >= 0x64 && code <= 0x84 && flag == 0;
        ASSERT_EQ(o.calls.size(), calls ? 1u : 0u);
        EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
        EXPECT_EQ(o.ctx.gpr[s0].hi, 0x5050505050505050ull);
        EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, t0, t1, t2, sp, ra}));
        if (HasFailure()) return;
      }
    }
  }
}

// A code of 0x64-0x84 hands 0x3AD8E0 eight times the signed 13-bit field of W.
TEST_F(Conditions, TheCalleeGetsEightTimesTheThirteenBitField) {
  const struct {
    u32 w;
    i64 a0;
  } cases[] = {{0x12340FFFu, 0x7FF8}, {0xABCD1005u, -0x7FD8}, {0xFFFFF000u, -0x8000}, {0x00002000u, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.w);
    Fields f = fields_for(0x70, false, 0, 0);
    f.w = k.w;
    const harness::Outcome o = run(0x70, f);
    ASSERT_EQ(o.calls.size(), 1u);
    EXPECT_EQ(o.calls[0].target, kByteOf);
    EXPECT_EQ(static_cast<i64>(o.calls[0].a[0]), k.a0);
    EXPECT_EQ(o.calls[0].depth, 1u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);  // the answer 0x0C is 0x70 - 0x64
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, t0, t1, t2, sp, ra}));
  }
}

TEST_F(Conditions, ValuesHandedBackAreSignExtended) {
  const struct {
    i32 code;
    u32 a418;
    i16 a124;
    u64 v0;
  } cases[] = {{0xEB, 0x80000005u, 0, sx(0x80000005u)}, {0xEB, 0, 0, 0}, {0xEC, 0, -16, sx(0xFFFFFFF0u)},
               {0xEC, 0, 0x7FFF, 0x7FFF}, {0xED, 0, 0, 1}, {0xED, 0, -1, 0}};
  for (const auto& k : cases) {
    Fields f = fields_for(k.code, false, 0, 0);
    f.a418 = k.a418, f.a124 = k.a124;
    EXPECT_EQ(run(static_cast<u64>(k.code), f).ctx.gpr[v0].lo, k.v0) << std::hex << k.code;
  }
}

// Fields with the top bit set match no code's value: the halfwords with bit 15, W with bit 31.
TEST_F(Conditions, FieldsWithTheTopBitSetMatchNoCodesValue) {
  const auto top = [](i16 v) { return static_cast<i16>(static_cast<u16>(v) | 0x8000u); };
  for (const i32 code : {0x10, 0x30, 0x50, 0x90, 0xB0, 0xD0}) {
    SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << code);
    Fields f = fields_for(code, false, 0, 0);
    f.a28 = top(f.a28), f.b28 = top(f.b28), f.a2a = top(f.a2a);
    f.w |= 0x80000000u;
    const harness::Outcome o = run(static_cast<u64>(code), f);
    EXPECT_EQ(static_cast<i64>(o.ctx.gpr[v0].lo), answer(code, f));
    EXPECT_EQ(o.cycles, cycles_of(code, f));
  }
  // 0xED with +0x124 at 1, the bound of its zero test.
  Fields one = fields_for(0xED, false, 0, 0);
  one.a124 = 1;
  const harness::Outcome o = run(0xED, one);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(o.cycles, cycles_of(0xED, one));
  // 0x70 with the callee's answer 0x8000000C: not 0x70 - 0x64.
  harness::reset_run();
  const Fields f = fields_for(0x70, false, 0, 0);
  harness::script(kByteOf, {sx(0x8000000Cu), 0, {}});
  harness::Setup s{.init = from_marked(kSp, [f](EeContext& c) {
                     place(f);
                     c.gpr[a0].lo = kA;
                     c.gpr[a1].lo = kB;
                     c.gpr[a2].lo = 0x70;
                   })};
  const harness::Outcome high = harness::checked_run(kTest, s);
  EXPECT_EQ(high.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(high.cycles, cycles_of(0x70, f));
}

TEST_F(Conditions, TheEntrySweepEndsFromBothEntries) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<L>({{kTest, 0x369188}});
  ASSERT_EQ(mine.size() - 1, 2u);
  harness::script(kByteOf, {0, 0, {}});
  harness::Setup s{.init =
                       [](EeContext& c) {
                         place(fields_for(0x70, false, 0, 0));
                         wr64(kSp + 0x10, 0x1000);  // the frame a resumed return finds
                         c.gpr[sp].lo = kSp;
                         c.gpr[a0].lo = kA;
                         c.gpr[a1].lo = kB;
                         c.gpr[a2].lo = 0x70;
                       },
                   .max_dispatches = 100,
                   .frame = 0x20};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
