// The delta-coded channel decoding of unit 0x360000 (with the harness
// probes): the decoder against frame sets of a host encoder under a fixture
// selector table, its choice against the current grid, the scaled entry
// routines on fixture records, and the head of 0x363FB8. 0x3A9520, the grid
// copy 0x3640B0, 0x3B8810, 0x3B8818, cue_run_mapped and the continuation in
// unit 0x364000 are the test's scripted stand-ins; every other unit is a
// recording stub.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "tests/generated/common/rpc_stub.h"
#include "tests/generated/common/delta_encoder.h"
#include "tests/generated/common/tables_run.h"

RPC_STUB_SCRIPTED_UNIT(003a8000)
RPC_STUB_SCRIPTED_UNIT(003b8000)
RPC_STUB_SCRIPTED_UNIT(0035c000)
RPC_STUB_SCRIPTED_UNIT(00364000)

namespace {

using namespace unit_test;
namespace rs = rpc_stub;
namespace dl = u13_delta;
using u13_tables::kGp;
using u13_tables::kSp;
using L = kit::UnitInfo<0x360000>;

constexpr u32 kChoose = 0x3639F0, kPartner = 0x363A80, kScaled = 0x363AB8, kFull = 0x363BD0,
              kFullScaled = 0x363BD8, kDecode = 0x363D00, kHead = 0x363FB8;
constexpr u32 kGridTest = 0x3A9520, kGridCopy = 0x3640B0;
constexpr u32 kTable = 0x4FC610;
constexpr u32 kCaseAddr[8] = {0x363EC8, 0x363ED0, 0x363ED8, 0x363EE0, 0x363EF0, 0x363F00, 0x363F10, 0x363F64};
constexpr u32 kP = 0x300000, kD = 0x320002;
constexpr u32 kRec0 = 0x879640, kRec1 = 0x884EE0, kRec2 = 0x890780;

class Decoding : public u13_tables::Fixture<0x360000, 0x3A8000, 0x3B8000, 0x35C000, 0x364000> {
 protected:
  void SetUp() override {
    u13_tables::Fixture<0x360000, 0x3A8000, 0x3B8000, 0x35C000, 0x364000>::SetUp();
    rs::reset();
    rs::script(kGridTest, rs::returns(0));
  }
  void TearDown() override { rs::reset(); }
};

// The set at P, the table, D and its neighbours patterned.
void place(const std::vector<u8>& set, u32 n) {
  std::memcpy(ram(kP), set.data(), set.size());
  dl::put_table(kTable, kCaseAddr);
  std::memset(ram(kD - 2), 0x5A, 2 * n + 4);
}

harness::Outcome decode(const std::vector<u8>& set, u32 n, i32 f, u32 routine = kDecode, u64 a3v = 0) {
  return u13_tables::run_marked(
      routine,
      [&](EeContext& c) {
        rs::clear_log();
        place(set, n);
        c.gpr[a0].lo = kP;
        c.gpr[a1].lo = kD;
        c.gpr[a2].lo = sx(f);
        c.gpr[a3].lo = routine == kDecode ? n : a3v;
      },
      {{kD, 2 * n}}, {{ram(kD - 2), 2 * n + 4}});
}

std::vector<i32> values(u32 n) {
  std::vector<i32> v(n);
  for (u32 j = 0; j < n; ++j) v[j] = static_cast<i16>(rd16(kD + 2 * j));
  return v;
}

TEST_F(Decoding, EncodedTracksDecodeAtEveryFrame) {
  struct Case {
    u32 n, b, absolute, seed;
  };
  const Case cases[] = {{57, 70, 8, 1}, {3, 100, 10, 2}, {3, 34, 30, 3}, {57, 35, 5, 4}, {3, 255, 6, 5},
                        {3, 2, 10, 6},  {3, 1, 10, 7},   {3, 0, 10, 8}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "n " << k.n << " b " << k.b << " seed " << k.seed);
    dl::round_trip(dl::kFive, k.n, k.b, k.absolute, k.seed, kD, kSp,
                   [](const std::vector<u8>& set, u32 n, i32 f) { return decode(set, n, f); });
  }
}

// A set of three values with one block; `records` the block's halfwords.
std::vector<u8> literal_set(u32 b, std::vector<i16> base, std::vector<u16> records) {
  std::vector<u8> set(0xE8, 0);
  set[0] = static_cast<u8>(b);
  for (u32 j = 0; j < 3; ++j) std::memcpy(&set[2 + 2 * j], &base[j], 2);
  const u16 off = 0xE8 / 2;
  std::memcpy(&set[0xE6], &off, 2);
  for (const u16 h : records) set.push_back(static_cast<u8>(h)), set.push_back(static_cast<u8>(h >> 8));
  return set;
}

TEST_F(Decoding, RepeatsRefillsAndLengthsAsTheFormatSays) {
  const dl::CodeOf& co = dl::kCodeOf;
  // Value 0: a repeat of case 1..4 with field 31 (no further step), then a
  // plain absolute with exactly twelve bits buffered (no refill).
  dl::Bits r0;
  r0.put(2, 5), r0.put(co.of[3] + 8, 4), r0.put(31, 5), r0.put(2, 2), r0.put(co.of[6], 4), r0.put(0x9AB, 12);
  // Value 1: a plain -84..-21, then a repeated absolute with eight bits
  // buffered (a refill first).
  dl::Bits r1;
  r1.put(3, 5), r1.put(co.of[0], 4), r1.put(63, 6), r1.put(co.of[6] + 8, 4), r1.put(31, 5), r1.put(0xF07, 12);
  // Value 2: two steps without change.
  dl::Bits r2;
  r2.put(1, 5), r2.put(co.of[7], 4), r2.put(co.of[7], 4);
  ASSERT_EQ(r0.hw.size(), 2u);
  ASSERT_EQ(r1.hw.size(), 3u);
  ASSERT_EQ(r2.hw.size(), 1u);
  std::vector<u16> recs = r0.hw;
  recs.insert(recs.end(), r1.hw.begin(), r1.hw.end());
  recs.insert(recs.end(), r2.hw.begin(), r2.hw.end());
  const std::vector<u8> set = literal_set(10, {100, -8, 0x7FFF}, recs);
  const harness::Outcome o = decode(set, 3, 2);
  // The absolute 0x9AB << 4 is negative as a halfword; 0xF07 << 2 is 0x3C1C.
  EXPECT_EQ(values(3), (std::vector<i32>{static_cast<i16>(0x9AB0), 0x3C1C, 0x7FFF}));
  // Prologue and copies 10 + 2 + 2 + 24 + 2, the block 16 + 2; value 0:
  // 24 + 41 + 30 + 8, value 1: 24 + 37 + 40 + 8, value 2: 24 + 28 + 23 + 8;
  // the close 6.
  EXPECT_EQ(o.cycles, 359u);
  // One step: the repeat of 31 gave no further step, so value 0 is 100 + 3 * 16.
  const harness::Outcome one = decode(set, 3, 1);
  EXPECT_EQ(values(3), (std::vector<i32>{148, -8 + (63 - 84) * 4, 0x7FFF}));
  EXPECT_GT(one.cycles, 0u);
}

// A negative frame takes its block (f - 1) / 32 toward zero and its steps
// from (f - 1) AND 31: f = -5 is block 0 and f = -37 block -1, each with the
// 27 steps of f = 27. The block words either side point elsewhere.
TEST_F(Decoding, ANegativeFrameTakesItsBlockTowardZero) {
  const dl::CodeOf& co = dl::kCodeOf;
  dl::Bits r;
  r.put(2, 5), r.put(co.of[3] + 8, 4), r.put(31, 5), r.put(2, 2), r.put(co.of[6], 4), r.put(0x9AB, 12);
  r.put(3, 5), r.put(co.of[0], 4), r.put(63, 6), r.put(co.of[6] + 8, 4), r.put(31, 5), r.put(0xF07, 12);
  r.put(1, 5), r.put(co.of[7], 4), r.put(co.of[7], 4);
  const auto put16 = [](std::vector<u8>& set, u32 at, u16 v) { std::memcpy(&set[at], &v, 2); };
  const struct {
    i32 f;
    u16 before, before2;  // the block words at 0xE4 and 0xE2
  } cases[] = {{-5, 1, 1}, {-37, 0xE8 / 2, 1}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.f);
    std::vector<u8> set = literal_set(100, {100, -8, 0x7FFF}, r.hw);
    put16(set, 0xE4, k.before);
    put16(set, 0xE2, k.before2);
    decode(set, 3, 27);
    const std::vector<i32> want = values(3);
    ASSERT_NE(want, (std::vector<i32>{100, -8, 0x7FFF}));
    decode(set, 3, k.f);
    EXPECT_EQ(values(3), want);
  }
}

TEST_F(Decoding, ALengthOfZeroReadsTheSameRecordAgain) {
  dl::Bits r;
  r.put(0, 5), r.put(dl::kCodeOf.of[3], 4), r.put(3, 2);  // +4 units
  const std::vector<u8> set = literal_set(10, {-32768 + 16, 0x7FFE, -2}, r.hw);
  decode(set, 3, 1);
  EXPECT_EQ(values(3), (std::vector<i32>{-32768 + 16 + 64, static_cast<i16>(0x7FFE + 16), -2 + 16}));
}

TEST_F(Decoding, EndAndBaseValuesAsTheyStand) {
  struct Case {
    u32 b;
    i32 f;
    bool end;
    u32 cycles;  // 28 + 8n for the end values, 22 + 8n for the base values
  };
  const Case cases[] = {{0, 0, true, 52}, {0, 7, true, 52}, {1, 0, true, 52}, {2, 0, false, 46},
                        {2, 1, true, 52}, {200, 0, false, 46}, {200, 199, true, 52}, {200, 400, true, 52}};
  std::vector<u8> set(0xE8, 0);
  for (u32 j = 0; j < 3; ++j) {
    const i16 base = static_cast<i16>(-1000 * (j + 1)), end = static_cast<i16>(0x7000 + j);
    std::memcpy(&set[2 + 2 * j], &base, 2);
    std::memcpy(&set[0x74 + 2 * j], &end, 2);
  }
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.b << " " << k.f);
    set[0] = static_cast<u8>(k.b);
    const harness::Outcome o = decode(set, 3, k.f);
    for (u32 j = 0; j < 3; ++j)
      EXPECT_EQ(values(3)[j], k.end ? 0x7000 + static_cast<i32>(j) : -1000 * static_cast<i32>(j + 1));
    EXPECT_EQ(o.cycles, k.cycles);
  }
  // No values: nothing stored.
  set[0] = 5;
  for (const u64 n : {u64{0}, ~u64{0}}) {
    const harness::Outcome none = u13_tables::run_marked(kDecode, [&](EeContext& c) {
      place(set, 0);
      c.gpr[a0].lo = kP;
      c.gpr[a1].lo = kD;
      c.gpr[a2].lo = 2;
      c.gpr[a3].lo = n;
    });
    EXPECT_EQ(rd16(kD), 0x5A5Au);
    EXPECT_EQ(none.cycles, 18u);  // 10 + 2, the close 6
  }
  // No values on the end-value path: f + 1 = b (the SLT at its bound) and past it.
  for (const i32 f : {4, 9}) {
    for (const u64 n : {u64{0}, ~u64{0}}) {
      SCOPED_TRACE(testing::Message() << "f " << f << " n " << static_cast<i64>(n));
      const harness::Outcome none = u13_tables::run_marked(kDecode, [&](EeContext& c) {
        place(set, 0);
        c.gpr[a0].lo = kP;
        c.gpr[a1].lo = kD;
        c.gpr[a2].lo = sx(f);
        c.gpr[a3].lo = n;
      });
      EXPECT_EQ(rd16(kD), 0x5A5Au);
      EXPECT_EQ(none.cycles, 18u);
    }
  }
}

// A block word from 0x8000 up is a halfword count past P + 0x10000, not below P.
TEST_F(Decoding, ABlockWordWithItsTopBitSetReachesPastP) {
  // One halfword a value, each its own record: +4 units, -84, +63.
  const dl::CodeOf& co = dl::kCodeOf;
  dl::Bits r0, r1, r2, decoy;
  r0.put(1, 5), r0.put(co.of[3], 4), r0.put(3, 2);
  r1.put(1, 5), r1.put(co.of[0], 4), r1.put(0, 6);
  r2.put(1, 5), r2.put(co.of[5], 4), r2.put(42, 6);
  decoy.put(1, 5), decoy.put(co.of[7], 4);  // no change
  std::vector<u16> rec = r0.hw;
  rec.insert(rec.end(), r1.hw.begin(), r1.hw.end());
  rec.insert(rec.end(), r2.hw.begin(), r2.hw.end());
  ASSERT_EQ(rec.size(), 3u);
  ASSERT_EQ(decoy.hw.size(), 1u);
  const auto run = [&](u16 off) {
    std::vector<u8> set = literal_set(10, {-300, 0x1234, -2}, {});
    std::memcpy(&set[0xE6], &off, 2);
    const u32 at = kP + 2u * off, below = at - 0x20000;
    return u13_tables::run_marked(
        kDecode,
        [&](EeContext& c) {
          place(set, 3);
          for (u32 j = 0; j < 3; ++j) wr16(at + 2 * j, rec[j]), wr16(below + 2 * j, decoy.hw[0]);
          c.gpr[a0].lo = kP;
          c.gpr[a1].lo = kD;
          c.gpr[a2].lo = 1;
          c.gpr[a3].lo = 3;
        },
        {{kD, 6}}, {{ram(kD - 2), 10}});
  };
  // Value 0 shifts by 4, values 1 and 2 by 2.
  const std::vector<i32> want{-300 + 4 * 16, 0x1234 - 84 * 4, -2 + 63 * 4};
  const harness::Outcome near = run(0x10);
  EXPECT_EQ(values(3), want);
  const harness::Outcome far = run(0x8010);
  EXPECT_EQ(values(3), want);
  EXPECT_EQ(far.cycles, near.cycles);
  EXPECT_GT(far.cycles, 0u);
}

TEST_F(Decoding, ChoosesTheGridCopyOrTheDecoder) {
  std::vector<u8> set(0xE8, 0);
  for (u32 j = 0; j < 57; ++j) {
    const i16 end = static_cast<i16>(0x100 + j);
    std::memcpy(&set[0x74 + 2 * j], &end, 2);
  }
  struct Case {
    u64 mode;
    u32 n;
  };
  const Case cases[] = {{1, 3}, {0, 57}, {2, 57}, {0x101, 57}, {0xFFFFFFFF00000001ull, 57}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.mode);
    for (const u64 grid : {u64{0}, u64{1}}) {
      rs::script(kGridTest, rs::returns(grid));
      const harness::Outcome o = decode(set, 57, 3, kChoose, k.mode);
      EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
      const auto copies = rs::calls_to(kGridCopy);
      if (grid) {
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_TRUE(rs::called(copies[0], kGridCopy, {kD, 3, 0, k.n}));
        EXPECT_EQ(rd16(kD), 0x5A5Au);
      } else {
        EXPECT_TRUE(copies.empty());
        for (u32 j = 0; j < 57; ++j) EXPECT_EQ(rd16(kD + 2 * j), j < k.n ? 0x100 + j : 0x5A5Au);
      }
      EXPECT_EQ(rs::calls_to(kGridTest).size(), 1u);
      EXPECT_EQ(o.ctx.gpr[sp].lo, u64{kSp});
    }
  }
  // decode_channels_full: 57 values, the jump back to 0x3639F0 with a3 = 2.
  rs::script(kGridTest, rs::returns(0));
  const harness::Outcome full = decode(set, 57, 3, kFull, 1);
  for (u32 j = 0; j < 57; ++j) EXPECT_EQ(rd16(kD + 2 * j), 0x100 + j);
  EXPECT_EQ(full.ctx.gpr[a3].lo, 0x39u);
  // The grid path: 12 + 2, the branch 2, the copy's call 4, the B 2, the close 8.
  rs::script(kGridTest, rs::returns(1));
  EXPECT_EQ(decode(set, 57, 3, kChoose, 1).cycles, 30u);
}

TEST_F(Decoding, PartnerScaleOfTheFirstPair) {
  struct Case {
    u32 rec;
    u16 flag;
    u32 want;
    u32 cycles;
  };
  const Case cases[] = {{kRec0, 0, 0xA0, 5},      {kRec0, 0x7FFF, 0xA0, 5}, {kRec0, 0x8000, 0xB1, 8},
                        {kRec1, 0xFFFF, 0xA0 + 0, 8}, {kRec1, 1, 0xB1, 5},  {kRec2, 0xFFFF, 0xA0, 8},
                        {kRec2, 0, 0xC2, 5}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.rec << " " << k.flag);
    const harness::Outcome o = u13_tables::run_marked(kPartner, [&](EeContext& c) {
      wr32(kRec0 + 0x4FC, 0xA0);
      wr32(kRec1 + 0x4FC, 0xB1);
      wr32(kRec2 + 0x4FC, 0xC2);
      wr16(k.rec + 0xE0, k.flag);
      c.gpr[a0].lo = k.rec;
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, u64{k.want});
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

TEST_F(Decoding, ScaledValuesOverFourThousandNinetySix) {
  struct Case {
    i16 d1, d2;
    i32 s;
  };
  const Case cases[] = {{-100, 200, 0x1000},  {-100, 200, 0x1800}, {-1, -1, 0x0FFF},   {0x7FFF, -32768, 0x2000},
                        {-5, 5, -0x3000},     {3, -3, 1},          {-32768, 0x7FFF, 0x7FFFFFFF}};
  for (const u32 routine : {kScaled, kFullScaled}) {
    const u32 n = routine == kScaled ? 3 : 57;
    for (const Case& k : cases) {
      SCOPED_TRACE(testing::Message() << std::hex << routine << " " << k.d1 << " " << k.d2 << " " << k.s);
      std::vector<u8> set(0xE8, 0);  // b = 0: the end values
      for (u32 j = 0; j < 57; ++j) {
        const i16 e = j == 1 ? k.d1 : j == 2 ? k.d2 : static_cast<i16>(0x40 * j - 0x700);
        std::memcpy(&set[0x74 + 2 * j], &e, 2);
      }
      const harness::Outcome o = u13_tables::run_marked(
          routine,
          [&](EeContext& c) {
            rs::clear_log();
            place(set, n);
            wr16(kRec1 + 0xE0, 0xFFFF);  // the partner's factor
            wr32(kRec0 + 0x4FC, static_cast<u32>(k.s));
            c.gpr[a0].lo = kP;
            c.gpr[a1].lo = kD;
            c.gpr[a2].lo = 4;
            c.gpr[a3].lo = kRec1;
          },
          {{kD, 2 * n}}, {{ram(kD - 2), 2 * n + 4}});
      const i32 p = static_cast<i32>(static_cast<u32>(k.d2) * static_cast<u32>(k.s));
      const i32 q = static_cast<i32>(static_cast<u32>(k.d1) * static_cast<u32>(k.s));
      EXPECT_EQ(rd16(kD + 4), static_cast<u16>((p / 4096) & 0x7FFF));
      EXPECT_EQ(rd16(kD + 2), static_cast<u16>(q / 4096));
      EXPECT_EQ(rd16(kD), static_cast<u16>(-0x700));
      for (u32 j = 3; j < n; ++j) EXPECT_EQ(rd16(kD + 2 * j), static_cast<u16>(0x40 * j - 0x700));
      EXPECT_EQ(rs::calls_to(kGridTest).size(), routine == kScaled ? 1u : 2u);
      EXPECT_EQ(o.ctx.gpr[sp].lo, u64{kSp});
      // Both products are signed and reach the caller in HI/LO and HI1/LO1.
      const i64 wide_p = i64{k.d2} * k.s, wide_q = i64{k.d1} * k.s;
      const auto sx32 = [](i64 v) { return static_cast<u64>(static_cast<i64>(static_cast<i32>(v))); };
      EXPECT_EQ(o.ctx.lo.lo, sx32(wide_p));
      EXPECT_EQ(o.ctx.hi.lo, sx32(wide_p >> 32));
      EXPECT_EQ(o.ctx.lo.hi, sx32(wide_q));
      EXPECT_EQ(o.ctx.hi.hi, sx32(wide_q >> 32));
    }
  }
}

struct TailSeen {
  u32 at;
  u64 s0, s1, s2, ra, a0;
};
TailSeen g_tail{};

// The continuation at 0x364000 or 0x364004 as a stand-in: what it finds,
// then the whole routine's return.
void script_tail() {
  for (const u32 at : {0x364000u, 0x364004u})
    rs::script(at, [at](EeContext& c, const rs::Call&, unsigned) {
      g_tail = {at, c.gpr[s0].lo, c.gpr[s1].lo, c.gpr[s2].lo, c.gpr[ra].lo, c.gpr[a0].lo};
      const u32 f = static_cast<u32>(c.gpr[sp].lo);
      c.gpr[ra].lo = rd64(f + 0x30);
      c.gpr[sp].lo += 0x40;
      c.pc = static_cast<u32>(c.gpr[ra].lo);
    });
}

TEST_F(Decoding, HeadChecksTheCueResultAndGoesOnInTheNextUnit) {
  struct Case {
    u64 first, second, result;
    bool below;
  };
  const Case cases[] = {{0x11, 5, 4, true}, {0x11, 5, 5, false}, {0x11, 5, 0xFFFFFFFFFFFFFFFFull, false},
                        {0x22, 0xFFFFFFFF80000000ull, 0x7FFFFFFF, true}, {0x22, 0, 0, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.result);
    rs::script(0x3B8810, rs::returns(k.first));
    rs::script(0x3B8818, rs::returns(k.second));
    rs::script(0x35CFD0, rs::returns(k.result));
    script_tail();
    const TailSeen& seen = g_tail;
    const harness::Outcome o = u13_tables::run_marked(kHead, [](EeContext& c) {
      rs::clear_log();
      g_tail = {};
      c.gpr[a0].lo = 0x1234;
    });
    const auto cue = rs::calls_to(0x35CFD0);
    ASSERT_EQ(cue.size(), 1u);
    EXPECT_TRUE(rs::called(cue[0], 0x35CFD0, {k.first, 0x1234, k.second}));
    EXPECT_EQ(seen.at, k.below ? 0x364004u : 0x364000u);
    EXPECT_EQ(seen.s0, k.below ? 1u : 0u);
    EXPECT_EQ(seen.s1, 0x1234u);
    EXPECT_EQ(seen.s2, k.first);
    EXPECT_EQ(seen.ra, k.below ? 0x363FF0u : 0x364004u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, u64{kSp});
    EXPECT_TRUE(o.finished);
    // 5 + 2, 2, 5, the compare and branch 3, the last call's word 1.
    EXPECT_EQ(o.cycles, k.below ? 17u : 18u);
  }
}

// Entered at depths 191 (its calls still direct) and 192 (every call resumes
// through the dispatcher), the head goes on in the next unit at its own depth.
TEST_F(Decoding, HeadGoesOnAtItsOwnDepth) {
  for (const u32 depth : {191u, 192u}) {
    for (const u64 result : {u64{4}, u64{9}}) {
      SCOPED_TRACE(testing::Message() << depth << " " << result);
      harness::reset_run();
      rs::clear_log();
      rs::script(0x3B8810, rs::returns(0x11));
      rs::script(0x3B8818, rs::returns(5));
      rs::script(0x35CFD0, rs::returns(result));
      script_tail();
      g_tail = {};
      EeContext& c = ps2::live_context;
      from_marked(kSp, kGp)(c);
      c.gpr[ra].lo = 0x1000;
      c.gpr[a0].lo = 0x1234;
      c.pc = kHead;
      harness::Outcome o;
      harness::drive(depth, false, 100, o);
      EXPECT_TRUE(o.finished);
      const u32 at = result < 5 ? 0x364004u : 0x364000u;
      const auto cont = rs::calls_to(at);
      ASSERT_EQ(cont.size(), 1u);
      EXPECT_EQ(cont[0].depth, depth);
      EXPECT_EQ(g_tail.ra, result < 5 ? 0x363FF0u : 0x364004u);
      EXPECT_EQ(rs::calls_to(0x35CFD0).size(), 1u);
      EXPECT_EQ(c.gpr[sp].lo, u64{kSp});
    }
  }
}

TEST_F(Decoding, EveryEntryStartsAtItsOwnLabel) {
  testsupport::StderrCapture quiet;
  script_tail();
  dl::Bits r;
  r.put(0, 5), r.put(dl::kCodeOf.of[7], 4);
  for (int i = 0; i < 6; ++i) r.put(0, 16);
  const std::vector<u8> lit = literal_set(3, {1, 2, 3}, r.hw);
  harness::Setup s{.init =
                       [&](EeContext& c) {
                         c.gpr[sp].lo = kSp;
                         c.gpr[gp].lo = kGp;
                         place(lit, 57);
                         wr64(kSp + 0x30, 0x1000);
                         wr64(kSp + 0x40, 0x1000);
                         for (const u32 r2 : {a0, s0}) c.gpr[r2].lo = kP;
                         c.gpr[a1].lo = kD;
                         c.gpr[s1].lo = kD;
                         c.gpr[a2].lo = 1;
                         c.gpr[s2].lo = 1;
                         c.gpr[a3].lo = 3;
                         c.gpr[s3].lo = 3;
                         c.gpr[t0].lo = kP + 0xE8;
                         c.gpr[t1].lo = 1;
                         c.gpr[t2].lo = 1;
                         c.gpr[t4].lo = kP;
                         c.gpr[t5].lo = kD;
                         c.gpr[t6].lo = 0;
                         c.gpr[v1].lo = 2;
                       },
                   .max_dispatches = 5000,
                   .writes = Spans{{kD, 2 * 57}},
                   .frame = 0x50};
  const std::vector<u32> mine = harness::entries_in<L>({{kChoose, 0x364000}});
  EXPECT_EQ(mine.size() - 1, 30u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
