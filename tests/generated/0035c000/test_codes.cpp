// The code record lookups, the random family pick, the slot code setters and
// the control record's flag pools of unit 0x35C000 (with the harness probes),
// with random_step and unit 0x364000's slot_code_to_kind real. The set
// operations of unit 0x3AC000 are the test's stand-ins, doing what their
// callers rely on; the code record table, the records, the kind table and
// the constant pools are fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "generated/units/common/slot_record.h"
#include "tests/generated/common/dialog_run.h"

namespace {

using namespace unit_test;
using u13_dialog::gp_addr;
using u13_dialog::kSp;
namespace sr = slot_record;
using L = kit::UnitInfo<0x35C000>;

constexpr u32 kDeref = 0x35C6F0, kCodeRecord = 0x35C710, kCodeRecordOf = 0x35C738, kFromFamily = 0x35C758,
              kRandomMember = 0x35C7A8, kSlotRandom = 0x35C850, kSetCode = 0x35C8D0, kByte8 = 0x35C970,
              kAddA = 0x35C998, kAddB = 0x35CA00, kAddC = 0x35CA68, kCopyC0 = 0x35CAE0, kReset = 0x35CAF8;
constexpr u32 kByte7 = 0x3AD8E0, kSetOne = 0x3AD910, kMeets = 0x3AD920, kUnite = 0x3AD960, kCopy = 0x3AD9A8,
              kClearPool = 0x3AD9D8, kMember = 0x3ADA08, kIntersect = 0x3ADA28, kCountPool = 0x3ADA68,
              kSideByte = 0x3AE3C0;
constexpr u32 kTable = sr::kCodeRecords, kPointers = 0x415CC0, kRecords = 0x700000, kKinds = sr::kCodeToKind;
constexpr u32 kPoolA = 0x43B968, kPoolB = 0x43B990, kPoolC0 = 0x43B9B8, kPoolC = 0x43B9E0, kPools = kPoolA,
              kPoolsBytes = 0x43BA02 - kPoolA;
constexpr u32 kConst850 = 0x51E850, kConst878 = 0x51E878, kConst8A0 = 0x51E8A0, kConst918 = 0x51E918,
              kConst940 = 0x51E940, kConsts = kConst850, kConstsBytes = 0x51E962 - kConst850;
constexpr u32 kSeed = gp_addr(-0x65BC), kStateWord = gp_addr(-0x74D0);
constexpr u32 kR = sr::record(0);
constexpr u32 kFamilies = 0x22, kUniteAnswer = 0x5A5A;

// A record per code with bytes +6..+8 telling it apart; the word below the
// table (code -1) points to a record of its own.
u32 record_of(u32 c) { return kRecords + 0x10 * c; }
u8 byte_of(u32 c, u32 k) { return static_cast<u8>(c * 7 + k * 0x31); }

void place_tables() {
  for (u32 c = 0; c < sr::kCodeRecordCount; ++c) {
    wr32(kTable + 4 * c, record_of(c));
    for (u32 k = 6; k <= 8; ++k) *ram(record_of(c) + k) = byte_of(c, k);
  }
  wr32(kTable - 4, record_of(0x200));
  for (u32 i = 0; i < 16; ++i) {
    wr32(kPointers + 4 * i, kRecords + 0x8000 + 4 * i);
    wr32(kRecords + 0x8000 + 4 * i, 0xC0DE0000 + i);
  }
  for (u32 c = 0; c < sr::kLastCode + 1; ++c) wr16(kKinds + 2 * c, c % 0x86);
}

void set_pool(u32 at, std::initializer_list<u32> members) {
  std::memset(ram(at), 0, kFamilies);
  for (const u32 m : members) *ram(at + m) = 1;
}
std::vector<u32> pool(u32 at) {
  std::vector<u32> v;
  for (u32 i = 0; i < kFamilies; ++i)
    if (*ram(at + i)) v.push_back(i);
  return v;
}

u32 arg(const EeContext& c, u32 r) { return static_cast<u32>(c.gpr[r].lo); }

// When set, the pool count's answer in place of the members counted.
std::optional<u64> count_answer;

}  // namespace

// Unit 0x3AC000: the set operations on 34-byte pools as their callers rely on them.
void unit_003ac000(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x3AC000>;
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  const u32 x = arg(c, a0), y = arg(c, a1), z = arg(c, a2);
  harness::stub_enter(c, target, d);
  u64 v = 0;
  switch (target) {
    case kByte7: v = *ram(rd32(kTable + 4 * static_cast<u32>(static_cast<i16>(x))) + 7); break;
    case kSetOne: *ram(x + y) = 1; break;
    case kMeets:
      for (u32 i = 0; i < kFamilies; ++i) v |= *ram(x + i) && *ram(y + i);
      break;
    case kUnite:
      for (u32 i = 0; i < kFamilies; ++i) *ram(z + i) = (*ram(x + i) || *ram(y + i)) ? 1 : 0;
      v = kUniteAnswer;
      break;
    case kCopy: std::memmove(ram(y), ram(x), kFamilies); break;
    case kClearPool: std::memset(ram(x), 0, kFamilies); break;
    case kMember: v = *ram(x + y); break;
    case kIntersect:
      for (u32 i = 0; i < kFamilies; ++i) *ram(z + i) = (*ram(x + i) && *ram(y + i)) ? 1 : 0;
      break;
    case kCountPool:
      for (u32 i = 0; i < kFamilies; ++i) v += *ram(x + i) != 0;
      if (count_answer) v = *count_answer;
      break;
    case kSideByte:
      v = static_cast<i16>(rd16(x + sr::kFamily)) == 0x21 ? static_cast<u64>(static_cast<i8>(*ram(x + 0x401)))
                                                          : ~u64{0};
      break;
    default: break;
  }
  c.gpr[v0].lo = v;
}
HARNESS_UNIT_STEP(003ac000)

namespace {


class Codes : public UnitTest<0x35C000, 0x364000, 0x3AC000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
    place_tables();
    std::memset(ram(kPools), 0, kPoolsBytes);
    std::memset(ram(kConsts), 0, kConstsBytes);
    std::memset(ram(kR), 0, 0x410);
    wr32(kSeed, 0);
    wr16(kStateWord, 0);
    count_answer.reset();
  }
  void TearDown() override { count_answer.reset(); }
  static Spans fixture() {
    return {{kPools, kPoolsBytes}, {kR, 0x410}, {kSeed, 4}, {kStateWord, 2}};
  }
  static harness::Outcome call(u32 routine, u64 x = 0, u64 y = 0, u64 z = 0) {
    return u13_dialog::run_on(routine, fixture(),
                              [x, y, z](EeContext& c) {
                                c.gpr[a0].lo = x;
                                c.gpr[a1].lo = y;
                                c.gpr[a2].lo = z;
                              },
                              {{kPools, kPoolsBytes}, {kR, 0x30}, {kSeed, 4}});
  }
};

// ---- the lookups -------------------------------------------------------------------------

TEST_F(Codes, CodeRecordsFallBackSignedAndUnsigned) {
  const struct {
    i64 c;
    u32 entry_address;  // code_record's table word
    u32 byte8_code;     // the code whose byte +8 code_record_byte8 gives
  } cases[] = {
      {0, kTable, 0},
      {0x10F, kTable + 4 * 0x10F, 0x10F},
      {0x20, kTable + 4 * 0x20, 0x20},  // a byte +8 with its top bit clear
      {0x110, kTable + 4 * 0x110, 0},  // the two fall back differently
      {0x117, kTable + 4 * 0x117, 0},
      {0x118, kTable + 4 * 0x110, 0},
      {-1, kTable - 4, 0},  // passes the signed test, reads below the table
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.c);
    harness::Outcome o = call(kCodeRecord, static_cast<u64>(k.c));
    EXPECT_EQ(o.ctx.gpr[v0].lo, rd32(k.entry_address));
    EXPECT_EQ(o.ctx.gpr[v1].lo, k.entry_address);
    EXPECT_EQ(o.ctx.gpr[a0].lo, kTable);
    EXPECT_EQ(o.cycles, 9u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, gp, sp, ra}));
    o = call(kByte8, static_cast<u64>(k.c));
    EXPECT_EQ(o.ctx.gpr[v0].lo, byte_of(k.byte8_code, 8));
    EXPECT_EQ(o.ctx.gpr[v1].lo, record_of(k.byte8_code));
    EXPECT_EQ(o.cycles, 8u);
  }
  // code_record_of: the family and variant joined by OR.
  const harness::Outcome o = call(kCodeRecordOf, 0x21, 7);
  EXPECT_EQ(o.ctx.gpr[v0].lo, record_of(0x10F));
  EXPECT_EQ(o.cycles, 8u + 9u);
  EXPECT_EQ(call(kCodeRecordOf, 0x23, 0).ctx.gpr[v0].lo, record_of(0x110));
}

TEST_F(Codes, PointerTableDereference) {
  for (const u32 i : {0u, 5u, 15u}) {
    const harness::Outcome o = call(kDeref, i);
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(0xC0DE0000u + i));
    EXPECT_EQ(o.ctx.gpr[v1].lo, kRecords + 0x8000 + 4 * i);
    EXPECT_EQ(o.ctx.gpr[a0].lo, kPointers + 4 * i);
    EXPECT_EQ(o.cycles, 7u);
  }
}

TEST_F(Codes, CodeFromFamilyAndItsFallback) {
  const struct {
    i64 f, v;
    i64 code;
    bool fallback;
    u64 cycles;
  } cases[] = {{0x21, 7, 0x10F, false, 8}, {0, 0, 0, false, 8},       {0x22, 0, 0x110, true, 8},
               {0, 8, 0x110, true, 10},    {1, -1, -1, false, 8},     {-1, 0, -8, false, 8}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.f << " " << k.v);
    const harness::Outcome o = call(kFromFamily, static_cast<u64>(k.f), static_cast<u64>(k.v));
    EXPECT_EQ(static_cast<i64>(o.ctx.gpr[v0].lo), k.code);
    if (k.fallback) {
      EXPECT_EQ(o.ctx.gpr[a0].lo, 0x22u);
      EXPECT_EQ(o.ctx.gpr[a1].lo, 0u);
    }
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// ---- the random family pick ----------------------------------------------------------------

// The pick is the (5x + 1 & 0xFFF) mod n-th family of the intersection, in
// ascending order, from the seed x at gp - 0x65BC.
TEST_F(Codes, RandomMemberLiesInTheIntersectionAndFollowsTheSeed) {
  set_pool(kPoolA, {0, 3, 4, 9, 17, 20, 21, 33});
  set_pool(kConst940, {3, 9, 10, 20, 21, 30, 33});
  const std::vector<u32> both = {3, 9, 20, 21, 33};
  for (const u32 seed : {0u, 1u, 7u, 0x1234u, 0xFFFFFFFFu, 0x80000000u, 0x2545F491u}) {
    SCOPED_TRACE(seed);
    wr32(kSeed, seed);
    const harness::Outcome o = call(kRandomMember, kConst940);
    const u32 next = 5 * seed + 1;
    EXPECT_EQ(rd32(kSeed), next);
    const u32 pick = both[(next & 0xFFF) % both.size()];
    EXPECT_EQ(o.ctx.gpr[v0].lo, pick);
    EXPECT_NE(std::find(both.begin(), both.end(), pick), both.end());
    // The pools are only read.
    EXPECT_EQ(pool(kPoolA), (std::vector<u32>{0, 3, 4, 9, 17, 20, 21, 33}));
    // Intersect, count, then one member test for each family up to the pick.
    std::vector<u32> want = {kIntersect, kCountPool};
    for (u32 f = 0; f <= pick; ++f) want.push_back(kMember);
    EXPECT_EQ(unit_test::call_targets(o), want);
    EXPECT_EQ(o.calls[0].a[0], kPoolA);
    EXPECT_EQ(o.calls[0].a[1], kConst940);
    // 22 before the loop, random_step's 7, 8 a family outside, 11 one passed,
    // 6 the one picked and 6 to return.
    const u64 passed = static_cast<u64>(std::find(both.begin(), both.end(), pick) - both.begin());
    EXPECT_EQ(o.cycles, 22 + 7 + 8 * (pick - passed) + 11 * passed + 6 + 6);
    // Equal seeds, equal picks.
    wr32(kSeed, seed);
    EXPECT_EQ(call(kRandomMember, kConst940).ctx.gpr[v0].lo, pick);
  }
}

TEST_F(Codes, RandomMemberOfAnEmptyIntersectionIsZero) {
  set_pool(kPoolA, {1, 2});
  set_pool(kConst8A0, {3, 4});
  wr32(kSeed, 99);
  testsupport::StderrCapture quiet;  // the divide guard reports its BREAK
  const harness::Outcome o = call(kRandomMember, kConst8A0);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(o.calls.back().a[1], kFamilies - 1);
  u32 tests = 0;
  for (const harness::StubCall& c : o.calls) tests += c.target == kMember;
  EXPECT_EQ(tests, kFamilies);
  EXPECT_EQ(o.cycles, 22u + 7 + 8 * kFamilies + 6);
}

// The remainder is signed: a count answered as -3 gives 7 rem -3 = 1, where
// an unsigned divide would keep 7. Every family is in the intersection, so
// the pick is the remainder itself.
TEST_F(Codes, RandomMemberTakesASignedRemainder) {
  std::vector<u32> all(kFamilies);
  for (u32 i = 0; i < kFamilies; ++i) all[i] = i;
  std::memset(ram(kPoolA), 1, kFamilies);
  std::memset(ram(kConst940), 1, kFamilies);
  count_answer = sx(0xFFFFFFFDu);
  wr32(kSeed, 3278);  // 5x + 1 = 0x4007: 7 in the low 12 bits
  const harness::Outcome o = call(kRandomMember, kConst940);
  EXPECT_EQ(rd32(kSeed), 0x4007u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  std::vector<u32> want = {kIntersect, kCountPool, kMember, kMember};
  EXPECT_EQ(unit_test::call_targets(o), want);
  EXPECT_EQ(pool(kPoolA), all);
  // Family 0 passed (11), family 1 picked (6).
  EXPECT_EQ(o.cycles, 22u + 7 + 11 + 6 + 6);
}

TEST_F(Codes, SlotRandomCodeChoosesThePoolBySideAndFlag) {
  set_pool(kPoolA, {5, 6, 7});
  set_pool(kConst940, {6});
  set_pool(kConst8A0, {7});
  const struct {
    const char* what;
    u16 family;
    i8 side;
    u32 flag;
    u32 pool;  // 0: none, 0xF returned
  } cases[] = {
      {"side 1 with the flag", 0x21, 1, 1, kConst940},
      {"side 2 with the flag", 0x21, 2, 5, kConst940},
      {"side 1 without the flag", 0x21, 1, 0, 0},
      {"side 3", 0x21, 3, 1, 0},
      {"family 0xF", 0xF, 1, 1, kConst8A0},
      {"another family", 0x10, 1, 1, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    std::memset(ram(kR), 0, 0x410);
    wr16(kR + sr::kFamily, k.family);
    *ram(kR + 0x401) = static_cast<u8>(k.side);
    wr16(kR + sr::kCodeByte7, 0x7777);
    const harness::Outcome o = call(kSlotRandom, kR, k.flag);
    if (k.pool == 0) {
      EXPECT_EQ(o.ctx.gpr[v0].lo, 0xFu);
      EXPECT_EQ(rd16(kR + sr::kCodeByte7), 0x7777u);
      EXPECT_EQ(unit_test::call_targets(o), std::vector<u32>{kSideByte});
      continue;
    }
    const u32 family = k.pool == kConst940 ? 6 : 7;
    // Byte +7 of the record of code 8 * family.
    EXPECT_EQ(o.ctx.gpr[v0].lo, byte_of(8 * family, 7));
    EXPECT_EQ(rd16(kR + sr::kCodeByte7), byte_of(8 * family, 7));
    ASSERT_GE(o.calls.size(), 3u);
    EXPECT_EQ(o.calls[1].a[1], k.pool);
    EXPECT_EQ(o.calls.back().target, kByte7);
    EXPECT_EQ(o.calls.back().a[0], 8u * family);
  }
}

// ---- the slot code setter -------------------------------------------------------------------

TEST_F(Codes, SetCodeFillsTheSlotsCodeFields) {
  const struct {
    const char* what;
    u32 family, variant;
    u16 state;
    u32 code, byte7;
    u32 index;
  } cases[] = {
      {"family 3, variant 9 taken as 1", 3, 9, 0, 25, byte_of(25, 7), 2 * 40 + 0x8007},
      {"family 0x21 stores 0x1C", 0x21, 2, 0, 0x10A, 0x1C, 2 * 40 + 0x8007},
      {"state word 5: the index from +0x20", 4, 0, 5, 32, byte_of(32, 7), 0x8007},
      {"state word 0xFFFF is not 5", 4, 0, 0xFFFF, 32, byte_of(32, 7), 2 * 40 + 0x8007},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    std::memset(ram(kR), 0, 0x410);
    wr16(kR + 0x00, 40);
    wr16(kR + 0x20, 0x8007);  // its top bit set: the sum's low halfword kept
    wr16(kStateWord, k.state);
    const harness::Outcome o = call(kSetCode, kR, k.family, k.variant);
    EXPECT_EQ(rd16(kR + sr::kFamily), k.family);
    EXPECT_EQ(rd16(kR + sr::kCode), k.code);
    EXPECT_EQ(rd16(kR + sr::kCodeByte7), k.byte7);
    EXPECT_EQ(rd16(kR + sr::kCodeByte6), byte_of(k.code, 6));
    EXPECT_EQ(rd16(kR + sr::kWordsIndex), k.index);
    // slot_code_to_kind from the tail jump.
    EXPECT_EQ(rd16(kR + sr::kKind), k.code % 0x86);
    std::vector<u32> want = {sr::kFamily, sr::kCode, sr::kCodeByte7};
    if (k.family == 0x21) want.push_back(sr::kCodeByte7);
    want.insert(want.end(), {sr::kWordsIndex, sr::kCodeByte6});
    if (k.state == 5) want.push_back(sr::kWordsIndex);
    want.push_back(sr::kKind);
    EXPECT_EQ(u13_dialog::stored_offsets(o, kR, 0x30), want);
    EXPECT_EQ(unit_test::call_targets(o), std::vector<u32>{kByte7});
    EXPECT_EQ(o.calls[0].a[0], k.code);
  }
}

// A family of 0x1000 or more puts the top bit into the code halfword: the
// code goes to byte7 and is read back from +0x26 sign-extended, so both
// look up the word 4 * 0x7FF5 below the table; the kind of a code past
// 0x10F is 0xFFFF.
TEST_F(Codes, SetCodeReadsTheCodeBackSigned) {
  constexpr u32 kFamily = 0x1001, kVariant = 3, kCodeHalf = 0x800B;
  const i32 code = static_cast<i16>(kCodeHalf);
  const u32 below = kTable + 4 * static_cast<u32>(code), rec = record_of(0x9000);
  wr32(below, rec);
  for (u32 k = 6; k <= 8; ++k) *ram(rec + k) = byte_of(0x9000, k);
  std::memset(ram(kR), 0, 0x410);
  wr16(kR + 0x00, 40);
  wr16(kR + 0x20, 0x8007);
  const harness::Outcome o = call(kSetCode, kR, kFamily, kVariant);
  EXPECT_EQ(rd16(kR + sr::kFamily), kFamily);
  EXPECT_EQ(rd16(kR + sr::kCode), kCodeHalf);
  EXPECT_EQ(rd16(kR + sr::kCodeByte7), byte_of(0x9000, 7));
  EXPECT_EQ(rd16(kR + sr::kCodeByte6), byte_of(0x9000, 6));
  EXPECT_EQ(rd16(kR + sr::kWordsIndex), (2 * 40 + 0x8007) & 0xFFFFu);
  EXPECT_EQ(rd16(kR + sr::kKind), 0xFFFFu);
  EXPECT_EQ(unit_test::call_targets(o), std::vector<u32>{kByte7});
  EXPECT_EQ(o.calls[0].a[0], sx(0xFFFF800Bu));
  wr32(below, 0);
}

// ---- the control record's flag pools ---------------------------------------------------------------

TEST_F(Codes, PoolAddsJoinOnlyWhatTheGatePoolsHold) {
  set_pool(kConst878, {2, 5, 0x21});
  set_pool(kPoolA, {5, 0x21});
  const struct {
    const char* what;
    u32 routine, into;
    u32 n;
    bool joins;
    u32 calls;
  } cases[] = {
      {"a: in the gate", kAddA, kPoolA, 2, true, 4},
      {"a: not in the gate", kAddA, kPoolA, 3, false, 3},
      {"b: 0x21", kAddB, kPoolB, 0x21, true, 4},
      {"b: 0x22 before the scratch pool is cleared", kAddB, kPoolB, 0x22, false, 0},
      {"b: negative", kAddB, kPoolB, static_cast<u32>(-1), false, 3},
      {"c: in both gates", kAddC, kPoolC, 5, true, 5},
      {"c: not in the pool 0x43B968", kAddC, kPoolC, 2, false, 4},
      {"c: not in the gate", kAddC, kPoolC, 3, false, 3},
      {"a: 0x22", kAddA, kPoolA, 0x22, false, 0},
      {"a: negative", kAddA, kPoolA, static_cast<u32>(-2), false, 3},
      {"c: 0x22", kAddC, kPoolC, 0x22, false, 0},
      {"c: negative", kAddC, kPoolC, static_cast<u32>(-1), false, 3},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    std::memset(ram(kPoolB), 0, kPoolsBytes - (kPoolB - kPools));
    set_pool(kPoolA, {5, 0x21});
    const std::vector<u32> before = pool(k.into);
    const harness::Outcome o = call(k.routine, sx(k.n));
    EXPECT_EQ(o.calls.size(), k.calls);
    if (k.joins) {
      EXPECT_EQ(o.ctx.gpr[v0].lo, kUniteAnswer);
      std::vector<u32> want = before;
      want.push_back(k.n);
      std::sort(want.begin(), want.end());
      want.erase(std::unique(want.begin(), want.end()), want.end());
      EXPECT_EQ(pool(k.into), want);
      EXPECT_EQ(o.calls.back().a[1], k.into);
    } else {
      EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
      EXPECT_EQ(pool(k.into), before);
    }
    if (k.calls > 0) {
      EXPECT_EQ(o.calls[0].target, kClearPool);
      EXPECT_EQ(o.calls[1].target, kSetOne);
      EXPECT_EQ(o.calls[1].a[1], sx(k.n));
      EXPECT_EQ(o.calls[2].a[0], kConst878);
    }
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

TEST_F(Codes, PoolResetAndCopy) {
  set_pool(kConst850, {1, 2, 3});
  set_pool(kConst918, {9, 0x20});
  for (const u32 p : {kPoolA, kPoolB, kPoolC0, kPoolC}) set_pool(p, {0, 0x21});
  harness::Outcome o = call(kReset);
  EXPECT_EQ(pool(kPoolA), (std::vector<u32>{1, 2, 3}));
  EXPECT_EQ(pool(kPoolB), (std::vector<u32>{1, 2, 3}));
  EXPECT_TRUE(pool(kPoolC).empty());
  EXPECT_TRUE(pool(kPoolC0).empty());
  EXPECT_EQ(unit_test::call_targets(o), (std::vector<u32>{kCopy, kCopy, kClearPool, kClearPool}));
  EXPECT_EQ(o.calls.back().a[0], kPoolC0);
  EXPECT_EQ(o.cycles, 22u);
  o = call(kCopyC0);
  EXPECT_EQ(pool(kPoolC0), (std::vector<u32>{9, 0x20}));
  EXPECT_EQ(o.calls[0].a[0], kConst918);
  EXPECT_EQ(o.cycles, 5u);
}

TEST_F(Codes, EveryEntryStartsAtItsOwnLabel) {
  EXPECT_TRUE(u13_dialog::sweep_clean<L>({{0x35C6F0, 0x35CB50}},
                                         [](EeContext& c) {
                                           c.gpr[a0].lo = kR;
                                           c.gpr[s0].lo = kR;
                                           c.gpr[s1].lo = 0;
                                         },
                                         {{kPools, kPoolsBytes}, {kR, 0x30}, {kSeed, 4}}, 112));
}

}  // namespace
