// slot_vector_group of unit 0x360000 (with the harness probes) on a fixture
// record and a fixture table at 0x4FCE88; 0x3A9698, 0x34E900,
// history_sync_halved (0x3659B0) and 0x3986D8 are the test's scripted
// stand-ins, every other unit is a recording stub.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/common/rpc_stub.h"
#include "tests/generated/common/tables_run.h"

// Checks the routine at 0x3626B8 by running it over seeded guest memory and recomputing each
// expected word with host arithmetic. `run()` scripts the four callees from a `Case`, seeds the
// record, the table and the gp variables, then starts the routine. The first test derives the
// counter, both table indices, the scale, the displacement and the scaled vectors from the same
// `Case`. `g_seen` carries what the displacement callee was handed out to those checks. The other
// tests cover kinds that yield no group and entry at each inner label.
RPC_STUB_SCRIPTED_UNIT(003a8000)
RPC_STUB_SCRIPTED_UNIT(0034c000)
RPC_STUB_SCRIPTED_UNIT(00364000)
RPC_STUB_SCRIPTED_UNIT(00398000)

namespace {

using namespace unit_test;
namespace rs = rpc_stub;
using u13_tables::kGp;
using u13_tables::kSp;
using L = kit::UnitInfo<0x360000>;

constexpr u32 kGroup = 0x3626B8, kPause = 0x3A9698, kVector = 0x34E900, kSync = 0x3659B0, kDisplace = 0x3986D8;
constexpr u32 kR = 0x879640, kResult = 0x300010, kTable = 0x4FCE88;
// kIdx1, kIdx2 and kScale are consecutive words, so the single 12-byte span at kIdx1 in `run()`
// covers them all.
constexpr u32 kIdx1 = kGp - 0x65A0, kIdx2 = kGp - 0x659C, kScale = kGp - 0x6598, kDisp = kGp - 0x6590,
              kVec = kGp - 0x6588;

// Values run from -1000 to 1000 (entry 0 is -1000, entry 1 is -963) and repeat only 2001 entries
// apart, so an index off by one or by a 1024-entry quarter reads a different value.
i16 table_at(u32 i) { return static_cast<i16>((i * 37) % 2001 - 1000); }

// `q` is the halfword the scripted kVector stores, `r` is kSync's answer, and `vec` is the base
// pattern from which every group is seeded.
struct Case {
  u32 kind;
  u32 pause1, pause2;
  u64 pause_answer;
  u16 counter;
  i32 w;
  i16 q, b122;
  i32 r;
  i16 vec[9];
};

struct Seen {
  u16 disp[3];
  u64 a0, a1;
};
Seen g_seen{};

class VectorGroups : public u13_tables::Fixture<0x360000, 0x3A8000, 0x34C000, 0x364000, 0x398000> {
 protected:
  void SetUp() override {
    u13_tables::Fixture<0x360000, 0x3A8000, 0x34C000, 0x364000, 0x398000>::SetUp();
    rs::reset();
  }
  void TearDown() override { rs::reset(); }

  harness::Outcome run(const Case& k) {
    rs::script(kPause, rs::returns(k.pause_answer));
    rs::script(kVector, [q = k.q](EeContext& c, const rs::Call& call, unsigned) {
      wr16(static_cast<u32>(call.arg[1]) + 4, static_cast<u16>(q));
      (void)c;
    });
    rs::script(kSync, rs::returns(rs::sx(k.r)));
    // Copies the three halfwords during the call, so the checks see the displacement exactly as it
    // was passed.
    rs::script(kDisplace, [](EeContext&, const rs::Call& call, unsigned) {
      g_seen.a0 = call.arg[0];
      g_seen.a1 = call.arg[1];
      std::memcpy(g_seen.disp, ram(static_cast<u32>(call.arg[0])), 6);
    });
    return u13_tables::run_marked(
        kGroup,
        [&](EeContext& c) {
          // The test calls `run()` once per case without a reset in between; calls left in the log
          // would break the exact call counts.
          rs::clear_log();
          g_seen = {};
          for (u32 i = 0; i < 4096; ++i) wr16(kTable + 2 * i, static_cast<u16>(table_at(i)));
          wr32(kGp - 0x7210, k.pause1);
          wr32(kGp - 0x720C, k.pause2);
          wr16(kR + 0xB120, k.counter);
          wr16(kR + 0xB122, static_cast<u16>(k.b122));
          wr32(kR + 0x84C, static_cast<u32>(k.w));
          wr32(kIdx1, 0x7E0);  // what an earlier kind 5 left
          wr32(kIdx2, 0x540);
          wr32(kScale, 0x90);
          // Twelve bytes reach past the three displacement halfwords into the first two at kVec;
          // the third one there comes from the scripted kVector.
          std::memset(ram(kDisp), 0x33, 12);
          // Adding the group number makes the groups differ, so reading or scaling the wrong one
          // changes the result.
          for (const u32 g : {5u, 6u, 0x12u, 0x13u})
            for (u32 i = 0; i < 9; ++i) wr16(kR + 0x634 + 80 * g + 2 * i, static_cast<u16>(k.vec[i] + g));
          wr32(kResult, 0xDEADBEEF);
          c.gpr[a0].lo = kR;
          c.gpr[a1].lo = k.kind;
          c.gpr[a2].lo = kResult;
        },
        {{kResult, 4}, {kR + 0xB120, 2}, {kIdx1, 12}, {kDisp, 6}, {kR + 0x634 + 80 * 5, 80 * 0x0F}});
  }
};

TEST_F(VectorGroups, GroupsDisplacedAndScaledByKind) {
  const Case cases[] = {
      {5, 0, 0, 0, 0x7F, -0x202, -7, 3, 40, {100, -200, 300, -1, 2, -3, 0x7FFF, -32768, 9}},
      {5, 1, 0, 0, 0xFFFF, 0x10, 9, -3, -80, {1000, 2000, -3000, 4, 5, 6, 7, 8, 9}},
      {5, 0, 2, 0, 5, -3, 0, 0, 0, {-100, 200, -300, 1, 2, 3, 4, 5, 6}},
      {5, 0, 0, 1, 0x1234, -0x200, 11, 1, 400, {256, 512, -256, 0, 0, 0, 1, 1, 1}},
      {5, 0, 0, 0, 0xFFFF, 0x7FFFFFFF, -1, 0, 0, {3, 3, 3, 3, 3, 3, 3, 3, 3}},
      {6, 0, 0, 0, 0x40, -0x100, 100, 7, 1020, {-600, 700, -800, 900, -1000, 1100, 12, 13, 14}},
      {6, 0, 0, 0, 0, 0, 0, 0, -1020, {-255 - 6, -1, 255, 0, 0, 0, 0, 0, 0}},  // -255 / 256 is 0
      {0x12, 0, 0, 0, 0, 0, -40, 0, 60, {10, 20, 30, 40, 50, 60, 70, 80, 90}},
      {0x13, 0, 0, 0, 0, 0, 41, 0, -60, {-10, -20, -30, -40, -50, -60, -70, -80, -90}},
      {0x13, 0, 0, 0, 0, 0, 41, 0, 1023, {1000, 1000, 1000, -1000, -1000, -1000, 5, 5, 5}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "kind " << k.kind << " w " << k.w << " r " << k.r);
    const harness::Outcome o = run(k);
    // `s3` picks the table quarter and the displacement layout; `s2` is the group that gets
    // displaced and scaled, which is never the one numbered by the kind itself.
    const u32 s3 = k.kind == 6 ? 1 : k.kind == 5 ? 0 : k.kind == 0x12 ? 2 : 3;
    const u32 s2 = k.kind == 6 ? 5 : k.kind == 5 ? 0x12 : k.kind == 0x12 ? 0x13 : 6;
    const u32 group = kR + 0x634 + 80 * s2;
    // The kind-5 words.
    u16 counter = k.counter;
    i32 idx1 = 0x7E0, idx2 = 0x540, m = 0x90;
    // The pause query is expected only for kind 5 with both pause words zero; the counter then
    // advances only on a zero answer.
    const bool asks = k.kind == 5 && k.pause1 == 0 && k.pause2 == 0;
    EXPECT_EQ(rs::calls_to(kPause).size(), asks ? 1u : 0u);
    if (k.kind == 5) {
      // The cast wraps 0xFFFF to 0, as the fifth case needs.
      if (asks && k.pause_answer == 0) counter = static_cast<u16>(counter + 1);
      const i16 h = static_cast<i16>(counter);
      idx1 = (h & 0x7F) << 5;
      idx2 = (h & 0x3F) << 6;
      // Half of -w, truncated and held to 0..0x100: -0x202 gives 0x101 and so 0x100, -3 gives 1,
      // and 0x10 gives -8 and so 0.
      m = static_cast<i32>(-static_cast<i64>(k.w) / 2);
      m = m >= 0x101 ? 0x100 : m < 0 ? 0 : m;
    }
    EXPECT_EQ(rd16(kR + 0xB120), counter);
    EXPECT_EQ(rd32(kIdx1), static_cast<u32>(idx1));
    EXPECT_EQ(rd32(kIdx2), static_cast<u32>(idx2));
    EXPECT_EQ(rd32(kScale), static_cast<u32>(m));
    // The calls and the displacement.
    const auto vec = rs::calls_to(kVector);
    ASSERT_EQ(vec.size(), 1u);
    EXPECT_TRUE(rs::called(vec[0], kVector, {5, kVec}));
    const auto sync = rs::calls_to(kSync);
    ASSERT_EQ(sync.size(), 1u);
    EXPECT_TRUE(rs::called(sync[0], kSync, {kR, rs::sx(k.b122), kR + 0x8000}));
    // Truncates toward zero: -7 gives -1, where an arithmetic shift would give -2.
    const i32 s5 = k.q / 4;
    // First case: r = 40 and m = 0x100 give 216. An r above 0x100 turns the factor negative, hence
    // the signed division after the unsigned multiply.
    const i32 a3v = static_cast<i32>(static_cast<u32>(0x100 - k.r) * static_cast<u32>(m)) / 256;
    const i32 t1 = table_at((static_cast<u32>(idx1) + 1024 * s3) & 0xFFF);
    // Masking the doubled index with 0x1FFE and halving it selects the same entry as masking the
    // index with 0xFFF.
    const i32 t2 = table_at(((2 * (static_cast<u32>(idx2) + 1024 * s3)) & 0x1FFE) / 2);
    // `t1` is halved before the multiply, so its odd bit is lost first. In the first case both
    // entries are -1000: A = -500 * 216 / 256 = -421, B = -843, and with s5 = -1 the displacement
    // is {0, -421, -844}.
    const i32 A = (t1 / 2) * a3v / 256, B = t2 * a3v / 256;
    u16 want[3];
    // The upper two quarters swap the components: the offset B moves to the middle halfword and A
    // goes last, negated.
    if (s3 <= 1) {
      want[0] = s3 == 1 ? 0x4000 : 0;
      want[1] = static_cast<u16>(A);
      want[2] = static_cast<u16>(B + s5);
    } else {
      want[0] = 0;
      want[1] = static_cast<u16>(B + s5);
      want[2] = static_cast<u16>(-A);
    }
    ASSERT_EQ(rs::calls_to(kDisplace).size(), 1u);
    EXPECT_EQ(g_seen.a0, u64{kDisp});
    EXPECT_EQ(g_seen.a1, u64{group});
    EXPECT_EQ(g_seen.disp[0], want[0]);
    EXPECT_EQ(g_seen.disp[1], want[1]);
    EXPECT_EQ(g_seen.disp[2], want[2]);
    // The scaled vectors; the other groups as they were.
    const i32 f0 = k.kind == 0x13 ? 0x100 - k.r / 4 : 0x100 + k.r / 4, f1 = 0x100 + k.r / 8;
    // Every third element takes `f0`, the rest `f1`; only `f0` changes sign with `r` for kind
    // 0x13. First case: f0 = 266 turns 100 + 0x12 = 118 into 122.
    for (u32 i = 0; i < 9; ++i) {
      // The seed wraps to 16 bits, so 0x7FFF + 0x12 is read back as -32751.
      const i32 v = static_cast<i16>(k.vec[i] + s2);
      EXPECT_EQ(rd16(group + 2 * i), static_cast<u16>(v * (i % 3 == 0 ? f0 : f1) / 256)) << i;
    }
    // The permitted write span is one block from group 5 to group 0x13, so a store into the wrong
    // group has to be caught by value.
    for (const u32 g : {5u, 6u, 0x12u, 0x13u})
      if (g != s2) {
        EXPECT_EQ(rd16(kR + 0x634 + 80 * g), static_cast<u16>(k.vec[0] + g));
      }
    EXPECT_EQ(rd32(kResult), group);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, u64{kSp});
    if (k.kind == 6) {
      EXPECT_EQ(o.cycles, 266u);
    }
  }
}

TEST_F(VectorGroups, OtherKindsWriteZeroAndCallNothing) {
  // Negative as a 32-bit word, so a signed and an unsigned multiply leave different high halves.
  constexpr u64 kCallerS2 = 0xFFFFFFFF87654321ull;
  struct Other {
    u64 kind;
    u32 cycles;  // 38 below 6, 42 above
  };
  // Neighbours of the accepted kinds, plus two width checks: all ones must compare as -1, below 6,
  // and 0x105 must not be taken for 5 by its low byte.
  const Other others[] = {{4, 38}, {0, 38}, {7, 42}, {0x11, 42}, {0x14, 42}, {0xFFFFFFFFFFFFFFFFull, 38},
                          {0x105, 42}};
  for (const Other& k : others) {
    SCOPED_TRACE(k.kind);
    const harness::Outcome o = u13_tables::run_marked(
        kGroup,
        [&](EeContext& ctx) {
          rs::clear_log();
          wr32(kResult, 0xDEADBEEF);
          wr16(kR + 0xB120, 0x55);
          wr32(kScale, 0x90);
          ctx.gpr[a0].lo = kR;
          ctx.gpr[a1].lo = k.kind;
          ctx.gpr[a2].lo = kResult;
          ctx.gpr[s2].lo = kCallerS2;
        },
        {{kResult, 4}});
    // The group's offset is still multiplied, signed: of the caller's s2
    // below 6, of 0x13 above.
    const i64 product = static_cast<i64>(static_cast<i32>(k.cycles == 38 ? static_cast<u32>(kCallerS2) : 0x13u)) * 80;
    // Both halves of the product arrive sign-extended; for kinds above 6 it is 0x13 * 80 = 0x5F0
    // with a high half of 0.
    EXPECT_EQ(o.ctx.lo.lo, sx(static_cast<u32>(product)));
    EXPECT_EQ(o.ctx.hi.lo, sx(static_cast<u32>(static_cast<u64>(product) >> 32)));
    EXPECT_EQ(o.ctx.gpr[s2].lo, kCallerS2);
    EXPECT_EQ(rd32(kResult), 0u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_TRUE(rs::log().empty());
    EXPECT_EQ(rd16(kR + 0xB120), 0x55u);
    EXPECT_EQ(rd32(kScale), 0x90u);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

TEST_F(VectorGroups, EveryEntryStartsAtItsOwnLabel) {
  testsupport::StderrCapture quiet;
  harness::Setup s{.init =
                       [](EeContext& c) {
                         // Entry at an inner label skips the prologue, so the frame slots and
                         // saved registers are filled here as it would have left them for kind 5:
                         // s2 is 0x12 and s4 points at that group.
                         c.gpr[sp].lo = kSp;
                         c.gpr[gp].lo = kGp;
                         wr64(kSp + 0x70, 0x1000);  // ra in the frame
                         wr64(kSp + 0x60, kResult);  // s6
                         c.gpr[a0].lo = kR;
                         c.gpr[a1].lo = 5;
                         c.gpr[a2].lo = kResult;
                         c.gpr[s0].lo = kR;
                         c.gpr[s1].lo = 5;
                         c.gpr[s4].lo = kR + 0x634 + 80 * 0x12;
                         c.gpr[s5].lo = kR + 0x10000;
                         c.gpr[s2].lo = 0x12;
                         c.gpr[s6].lo = kResult;
                       },
                   .max_dispatches = 200,
                   .writes = Spans{{kResult, 4}, {kR + 0xB120, 2}, {kIdx1, 12}, {kDisp, 6},
                                   {kR + 0x634 + 80 * 5, 80 * 0x0F}},
                   .frame = 0x80};
  const std::vector<u32> mine = harness::entries_in<L>({{kGroup, 0x362B18}});
  // Pins the number of entries, so a lost label fails the test instead of quietly shortening the
  // sweep.
  EXPECT_EQ(mine.size() - 1, 6u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
