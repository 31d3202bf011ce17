// The table lookups and number conversions of unit 0x3CC000 (with the
// harness probes): the pair-table sprites against the sprite wrapper they
// jump to, the kind table's byte, the rule sum, the packed decimal and the
// digit count against host conversions. The tables are fixtures written
// here; the display lists' routines are recording stubs.
#include <string>

#include "tests/generated/003cc000/quad_test.h"
#include "tests/generated/common/draw_services.h"

namespace {

using namespace quad_test;

constexpr u32 kAtXY = 0x3CE258, kTableImage = 0x3CF1C0, kOffsetLeft = 0x3CF1E8, kKindByte = 0x3CF230;
constexpr u32 kRuleSum = 0x3CF278, kPacked = 0x3CF358, kDigits = 0x3CF3D8;
constexpr u32 kPairs = 0x5206B8, kKinds = 0x415840, kRules = 0x5207F0, kDivisors = 0x520970;

using Tables = Draw;

// What the sprite wrapper draws for image 7 at (x, y) on list `path`.
struct Drawn {
  std::vector<u64> packet;
  std::vector<u64> record;
  u64 cycles;
};
Drawn sprite(const harness::Outcome& o) {
  return {words(kPacket, 10), words(kQuad, 8), o.cycles};
}

TEST_F(Tables, TheTableImageIsTheWrappersSprite) {
  wrapper_fixture();
  wr32(kPairs + 8 * 5, 7);
  wr32(kPairs + 8 * 5 + 4, 0x11111111);  // the left offset, unused here
  const harness::Outcome direct = run(kAtXY, [](EeContext& c) {
    c.gpr[a0].lo = 0;
    c.gpr[a1].lo = 7;
    c.gpr[a2].lo = 76;
    c.gpr[a3].lo = sx(0xFFFFFFF0);
    c.gpr[t0].lo = 300;
  });
  const Drawn want = sprite(direct);
  SetUp();
  wrapper_fixture();
  const harness::Outcome o = run(kTableImage, [](EeContext& c) {
    c.gpr[a0].lo = 0;
    c.gpr[a1].lo = 5;
    c.gpr[a2].lo = sx(0xFFFFFFF0);
    c.gpr[a3].lo = 300;
  });
  const Drawn got = sprite(o);
  EXPECT_EQ(got.packet, want.packet);
  EXPECT_EQ(got.record, want.record);
  EXPECT_EQ(got.cycles, want.cycles + 8);
  ASSERT_EQ(o.calls.size(), 2u);
  EXPECT_EQ(o.calls[0].target, kOpen0);
}

TEST_F(Tables, TheOffsetLeftSpriteDrawsOnListOne) {
  struct Case {
    u32 entry, left;
  } cases[] = {{0, 25}, {38, 0xFFFFFFFD}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.entry);
    SetUp();
    wrapper_fixture();
    const harness::Outcome direct = run(kAtXY, [&](EeContext& c) {
      c.gpr[a0].lo = 1;
      c.gpr[a1].lo = 7;
      c.gpr[a2].lo = 76;
      c.gpr[a3].lo = sx(100 - k.left);
      c.gpr[t0].lo = 40;
    });
    const Drawn want = sprite(direct);
    SetUp();
    wrapper_fixture();
    wr32(kPairs + 8 * k.entry, 7);
    wr32(kPairs + 8 * k.entry + 4, k.left);
    const harness::Outcome o = run(kOffsetLeft, [&](EeContext& c) {
      c.gpr[a0].lo = k.entry;
      c.gpr[a1].lo = 100;
      c.gpr[a2].lo = 40;
    });
    const Drawn got = sprite(o);
    EXPECT_EQ(got.packet, want.packet);
    EXPECT_EQ(got.record, want.record);
    EXPECT_EQ(got.cycles, want.cycles + 14);
    ASSERT_EQ(o.calls.size(), 2u);
    EXPECT_EQ(o.calls[0].target, kOpen1);
  }
  // Entries 39 and -1 draw nothing.
  for (u64 entry : {u64{39}, sx(0xFFFFFFFF)}) {
    SetUp();
    wrapper_fixture();
    const harness::Outcome o = run(kOffsetLeft, [&](EeContext& c) {
      c.gpr[a0].lo = entry;
      c.gpr[a1].lo = 100;
      c.gpr[a2].lo = 40;
    });
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(word(kPacket, 0), kUnwritten);
    EXPECT_TRUE(o.stores.empty());
    EXPECT_EQ(o.cycles, entry == 39 ? 5u : 7u);
  }
}

TEST_F(Tables, TheKindTablesByte) {
  // Row r, variant v: a record whose byte +4 is (8r + v) | 0x80 on odd rows; bytes +3 and +5 differ.
  for (u32 r = 0; r < 34; ++r)
    for (u32 v = 0; v < 8; ++v) {
      const u32 rec = 0x310000 + 16 * (8 * r + v);
      wr32(kKinds + 4 * (8 * r + v), rec);
      wr32(rec, 0xA5A5A5A5);
      wr32(rec + 4, 0x5A5A5A00 | ((8 * r + v) & 0x7F) | (r & 1) << 7);
    }
  struct Case {
    u64 kind, variant;
    u64 want;
  } cases[] = {{0, 0, 0},
               {1, 3, 0x80 | 11},
               {33, 7, 0x80 | ((8 * 33 + 7) & 0x7F)},
               {34, 0, sx(0xFFFFFFFF)},
               {sx(0xFFFFFFFF), 0, sx(0xFFFFFFFF)},
               {sx(0x80000000), 0, sx(0xFFFFFFFF)}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.kind);
    const harness::Outcome o = run(kKindByte, [&](EeContext& c) {
      c.gpr[a0].lo = k.kind;
      c.gpr[a1].lo = k.variant;
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.want);
    EXPECT_TRUE(o.stores.empty());
  }
}

// A rule: kind, bits, second kind, second bits, operation (signed bytes).
struct Rule {
  u8 kind, bits, kind2, bits2;
  i8 op;
};
void rules(std::initializer_list<std::pair<u32, Rule>> set) {
  for (u32 i = 0; i < 76; ++i) {
    const u8 none[] = {0x7F, 0xFF, 0x7F, 0xFF, 1};
    std::memcpy(ram(kRules + 5 * i), none, 5);
  }
  for (const auto& [i, r] : set) {
    const u8 b[] = {r.kind, r.bits, r.kind2, r.bits2, static_cast<u8>(r.op)};
    std::memcpy(ram(kRules + 5 * i), b, 5);
  }
  wr32(kRules + 5 * 76, 0x01010101);  // past the last rule: a match if read
}

TEST_F(Tables, TheRuleSum) {
  rules({{0, {3, 0x01, 5, 0x02, 1}},
         {1, {34, 0x80, 34, 0x80, 1}},     // wildcards; bit 7 and, sign-extended, bits 8 up
         {2, {0xFF, 0xFF, 34, 0xFF, -9}},  // kind 0xFF reads as -1 and matches no kind
         {3, {3, 0x01, 34, 0xFF, -1}},
         {4, {3, 0x01, 5, 0x02, 2}},       // no operation
         {5, {9, 0x04, 9, 0x04, -9}},
         {6, {9, 0x04, 9, 0x04, 1}},
         {7, {9, 0x04, 34, 0x04, 0}},
         {8, {9, 0x08, 0xFF, 0x01, 1}},  // second kind 0xFF reads as -1 and matches none
         {75, {3, 0x01, 5, 0x02, 1}}});
  struct Case {
    u64 a0, a1, a2, a3;
    u64 start, amount, want;
  } cases[] = {
      {3, 0, 5, 1, 100, 7, 107},           // rules 0, 3 and 75
      {0x103, 0x100, 0x105, 0x101, 100, 7, 107},  // the arguments' low bytes
      {3, 7, 5, 7, 100, 7, 107},           // rule 1 only
      {1, 8, 1, 8, 100, 7, 107},           // rule 1 by its sign bits
      {3, 0, 5, 0, 100, 7, 93},            // rule 3 only
      {9, 2, 9, 2, 50, 3, 3},              // cleared, then rule 6
      {0xFF, 0, 34, 0, 50, 3, 50},         // nothing matches kind 0xFF
      {9, 3, 0xFF, 0, 50, 3, 50},          // rule 8 fails on its second kind
      {5, 1, 3, 0, sx(0xFFFFFFFE), 3, sx(0xFFFFFFFE)},
      {3, 0, 5, 1, sx(0x7FFFFFFF), 1, sx(0x80000000)},  // 32-bit sums
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.a0 << " " << k.a1 << " " << k.a2 << " " << k.a3);
    const harness::Outcome o = run(kRuleSum, [&](EeContext& c) {
      c.gpr[a0].lo = k.a0;
      c.gpr[a1].lo = k.a1;
      c.gpr[a2].lo = k.a2;
      c.gpr[a3].lo = k.a3;
      c.gpr[t0].lo = k.start;
      c.gpr[t1].lo = k.amount;
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.want);
    EXPECT_TRUE(o.stores.empty());
  }
}

// Eight packed decimal digits on the host (the top one may be 10 at
// 100,000,000), and the count of hexadecimal digits: the stand-in's models.
u32 host_packed(u32 n) { return static_cast<u32>(draw_services::bcd(n)); }
u32 host_digits(u32 n) { return static_cast<u32>(draw_services::digit_count(n)); }

TEST_F(Tables, PackedDecimalAndDigitCount) {
  u32 div = 10000000;
  for (u32 k = 0; k < 7; ++k, div /= 10) wr32(kDivisors + 4 * k, div);
  wr32(kDivisors + 28, 0);
  wr32(kDivisors + 32, 3);  // past the end: a divisor if read
  for (u32 n : {0u, 9u, 0x10u, 12345678u, 99999999u, 100000000u, 100000001u, 0x80000000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(n);
    const harness::Outcome o = run(kPacked, [&](EeContext& c) { c.gpr[a0].lo = sx(n); });
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(host_packed(n)));
    const harness::Outcome d = run(kDigits, [&](EeContext& c) { c.gpr[a0].lo = sx(n); });
    EXPECT_EQ(d.ctx.gpr[v0].lo, host_digits(n));
    EXPECT_EQ(d.cycles, 2u + 4 * host_digits(n) + 2);
    const harness::Outcome e = run(kDigits, [&](EeContext& c) { c.gpr[a0].lo = o.ctx.gpr[v0].lo; });
    EXPECT_EQ(e.ctx.gpr[v0].lo, host_digits(host_packed(n)));
  }
  EXPECT_EQ(host_packed(100000000), 0xA0000000u);
  // An empty table gives the number back.
  wr32(kDivisors, 0);
  const harness::Outcome o = run(kPacked, [](EeContext& c) { c.gpr[a0].lo = 12345; });
  EXPECT_EQ(o.ctx.gpr[v0].lo, 12345u);
}

// The digit loop entered at its head: remainder a0, divisor a3, shift a2,
// digits v1, the table's next words at a1 + 4. Operands with the top bit set
// order differently signed and unsigned.
TEST_F(Tables, TheDigitLoopDividesUnsigned) {
  struct Case {
    const char* what;
    u32 a0, a3, a2, v1, next;
    u32 result;
    u64 cycles;  // a skip 1 + 2 + 3 + 2, a divide 1 + 2 + 1 + 3 + 4 + 3 + 2; the return 2
  };
  const Case cases[] = {
      // 0x80000000 / 16 = 0x08000000 rem 0: taken as unsigned, not skipped as smaller
      {"a remainder with the top bit", 0x80000000u, 0x10u, 0, 0, 0, 0x08000000u, 18},
      // 0x90000000 / 0x80000000 = 1 rem 0x10000000
      {"both with the top bit", 0x90000000u, 0x80000000u, 4, 0, 0, 0x10000010u, 18},
      // 0x10 is below 0x80000000 unsigned: skipped, digits kept
      {"a divisor with the top bit", 0x10u, 0x80000000u, 4, 5, 0, 0x15u, 10},
      // 25 / 16 = 1 rem 9 at shift 4, then 9 / 3 = 3 rem 0 at shift 0
      {"two divisors", 25u, 0x10u, 4, 0, 3, 0x13u, 34},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    wr32(kDivisors, 0xDEAD);
    wr32(kDivisors + 4, k.next);
    wr32(kDivisors + 8, 0);
    const harness::Outcome o = run(0x3CF390, [&](EeContext& c) {
      c.gpr[a0].lo = sx(k.a0);
      c.gpr[a1].lo = kDivisors;
      c.gpr[a2].lo = k.a2;
      c.gpr[a3].lo = sx(k.a3);
      c.gpr[v1].lo = k.v1;
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(k.result));
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// A zero divisor at the loop head is not skipped (nothing is below 0
// unsigned) and reaches the divide guard.
TEST_F(Tables, AZeroDivisorAtTheDigitLoopReachesTheGuard) {
  wr32(kDivisors + 4, 0);
  testsupport::StderrCapture cap;
  const harness::Outcome o = run(0x3CF390, [](EeContext& c) {
    c.gpr[a0].lo = 5;
    c.gpr[a1].lo = kDivisors;
    c.gpr[a2].lo = 4;
    c.gpr[a3].lo = 0;
  });
  bool reported = false;
  for (const std::string& l : cap.lines())
    if (l.find("[ee] break at 0x003CF3A8") == 0) reported = true;
  EXPECT_TRUE(reported);
  EXPECT_EQ(o.cycles, 18u);
}

}  // namespace
