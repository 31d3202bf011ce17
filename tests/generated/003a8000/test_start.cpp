// The sequence start 0x3A97B0, the float routines 0x3A9528, 0x3A9550 and
// 0x3A95D8 and the follow callback 0x3A96B8 of unit 0x3A8000 (with the
// harness probes). Every other unit is a recording stub: 0x3BFDC8, the
// height 0x3A0180 and the angle, sine and cosine routines of unit 0x404000
// answer what each case scripts. The float constants at gp-0x7DE0,
// gp-0x7DDC and gp-0x7DD8, the counter and gp-0x7420 and the player record's
// two points are game data: fixtures. Expected float patterns follow the
// console's rules worked by hand (truncating add, operands with exponent 0 as
// zeros), or the host's IEEE division where its rounding is the console's.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "tests/generated/003a8000/unit_3a8000.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x3A8000>;

// Runs routines one at a time on marked registers and seeded memory, then compares registers,
// bytes, call list, stores and cycle totals with stated values. Scripted stub answers and seeded
// words steer the branches, so a case names both the path and the result it expects. The height
// and angle test builds on two others: its expected calls and cycles contain those of 0x3A95D8 and
// 0x3A9528, so a change to either reaches it too. Memory is shared between runs, so the init
// callbacks lay down fills first and single words after them. The last two tests cover the entry
// points themselves.
constexpr u32 kGp = 0x5FD0F0, kSp = 0x1F0000;
// Widening to i64 lets a negative offset subtract before the cut back to 32 bits: gp_at(-0x7DE0)
// is 0x5FD0F0 - 0x7DE0 = 0x5F5310.
constexpr u32 gp_at(i32 off) { return static_cast<u32>(static_cast<i64>(kGp) + off); }

constexpr u32 kStart = 0x3A97B0, kOffsetAngle = 0x3A9528, kHeightAngle = 0x3A9550, kDistance = 0x3A95D8;
constexpr u32 kFollow = 0x3A96B8;
constexpr u32 kFlagByte = 0x3BFDC8, kHeight = 0x3A0180, kAngle = 0x407B28, kSin = 0x407728, kCos = 0x407640;
constexpr u32 kP0 = 0x879640, kRecord = 0x620000, kOut = 0x621000;

// The game's float constants, as fixtures.
constexpr u32 kAngleOffset = 0x3E800000;  // 0.25 at gp-0x7DE0
constexpr u32 kSinZero = 0x40000000;      // 2.0 at gp-0x7DDC
constexpr u32 kCosZero = 0x40400000;      // 3.0 at gp-0x7DD8

u32 bits(float f) { return std::bit_cast<u32>(f); }
float flt(u32 b) { return std::bit_cast<float>(b); }

class Start : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    // Clears gp-0x8000 up to gp-1, which holds every gp-relative word these tests seed or check,
    // so no test depends on what an earlier one left there.
    std::memset(ram(kGp - 0x8000), 0, 0x8000);
  }
};

// FPU registers hold marks of their own; FCR31 starts clear.
void mark_fprs(EeContext& c) {
  // Each register gets a different pattern, f20 for instance 0x4E000014. A register that is
  // overwritten, or restored from another one's slot, can therefore be told apart.
  for (u32 f = 0; f < 32; ++f) c.fpr[f] = 0x4E000000u + f;
  c.fcr31 = 0;
}

// Must run inside an init callback of a test that divides. SetUp leaves these words zero, and a
// zero substitute would defeat the cases where the sine or cosine is zero.
void float_constants() {
  wr32(gp_at(-0x7DE0), kAngleOffset);
  wr32(gp_at(-0x7DDC), kSinZero);
  wr32(gp_at(-0x7DD8), kCosZero);
}

// ---- 0x3A97B0 ---------------------------------------------------------------------------------------

// The globals it writes, with their widths.
struct Global {
  // Relative to gp, so negative throughout the table.
  i32 off;
  u32 width;
};
// One entry for each global that the expected image in the test below changes. The two lists must
// agree: a global added here needs its put there, with the same width.
constexpr Global kStartGlobals[] = {{-0x7434, 2}, {-0x71E0, 4}, {-0x6E90, 4}, {-0x7210, 4}, {-0x720C, 4},
                                    {-0x63D0, 2}, {-0x63CC, 2}, {-0x63BE, 2}, {-0x6E98, 4}, {-0x6934, 4},
                                    {-0x6E94, 4}};

// The stretch around them, every byte distinct from its neighbours.
constexpr u32 kFillFrom = gp_at(-0x7500), kFillBytes = 0x1200;
// The step of 7 is odd, so the byte values repeat only after 256 addresses: 0x81, 0x88, 0x8F and
// so on. A store that is too wide or lands a byte off changes bytes that the comparison expects to
// find unchanged.
u8 fill_at(u32 a) { return static_cast<u8>(0x81 + (a - kFillFrom) * 7); }
void start_fill() {
  for (u32 i = 0; i < kFillBytes; ++i) ram(kFillFrom + i)[0] = fill_at(kFillFrom + i);
}

// The start's stores as address and width pairs, for the run's list of writes. The entry sweep at
// the end uses the same list, so it has to cover every global the start can reach.
harness::Spans start_writes() {
  harness::Spans s;
  for (const Global& g : kStartGlobals) s.push_back({gp_at(g.off), g.width});
  return s;
}

// The second table and scene 13 need both a nonzero flag and an odd counter; any other pairing
// gives 0x437CE0 and scene 4. Parity is taken from the counter before it is raised: counter 3 with
// flag 1 selects 0x437CF8 and leaves 4 behind. The counters 0xFFFFFFFF, 0x7FFFFFFF and 0x80000000
// show that neither the sign nor the wrap to 0 disturbs the choice.
TEST_F(Start, TheStartPicksTheTableAndSceneByTheFlagAndTheCountersParity) {
  const struct {
    const char* what;
    u64 flag;     // 0x3BFDC8's v0
    u32 counter;  // gp-0x6E94
    u32 table, scene;
    // Summed by block, so the path can be read off. Flag 0 skips the parity test and costs 52; a
    // nonzero flag adds 6 for that test, giving 58, and an odd counter adds 2 more for the other
    // choice, giving 60.
    u64 cycles;
  } cases[] = {
      {"flag 0, odd counter", 0, 1, 0x437CE0, 4, 14 + 4 + 8 + 20 + 4 + 2},
      {"flag 0, even counter", 0, 2, 0x437CE0, 4, 14 + 4 + 8 + 20 + 4 + 2},
      {"flag 1, odd counter", 1, 3, 0x437CF8, 13, 14 + 4 + 6 + 2 + 8 + 20 + 4 + 2},
      {"flag 1, even counter", 1, 4, 0x437CE0, 4, 14 + 4 + 6 + 8 + 20 + 4 + 2},
      {"flag 0xFF, counter -1", 0xFF, 0xFFFFFFFF, 0x437CF8, 13, 14 + 4 + 6 + 2 + 8 + 20 + 4 + 2},
      {"flag 0x80, counter 0x7FFFFFFF", 0x80, 0x7FFFFFFF, 0x437CF8, 13, 14 + 4 + 6 + 2 + 8 + 20 + 4 + 2},
      {"flag 1, counter 0x80000000", 1, 0x80000000, 0x437CE0, 4, 14 + 4 + 6 + 8 + 20 + 4 + 2},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    harness::script(kFlagByte, {.v0 = k.flag});
    const harness::Outcome o = harness::checked_run(
        kStart, {.init = from_marked(kSp, kGp,
                                     [&k](EeContext&) {
                                       start_fill();
                                       // Has to follow start_fill, since both this word and
                                       // gp-0x7420 lie inside the filled stretch and would be
                                       // overwritten by it.
                                       wr32(gp_at(-0x6E94), k.counter);
                                       wr32(gp_at(-0x7420), 0x80001234);
                                     }),
                 .memory = {{ram(kGp - 0x8000), 0x8000}},
                 .writes = start_writes()});
    // Every byte of the globals' stretch: the fill but for what is stated.
    std::vector<u8> want(kFillBytes);
    for (u32 i = 0; i < kFillBytes; ++i) want[i] = fill_at(kFillFrom + i);
    // Copies the low bytes of v, which relies on a little-endian host: width 2 takes the low half.
    // The offset is turned into an index from the fill's start, so it must lie between gp-0x7500
    // and gp-0x6300.
    auto put = [&want](i32 off, u32 v, u32 width) { std::memcpy(&want[gp_at(off) - kFillFrom], &v, width); };
    put(-0x7434, 1, 2);
    put(-0x71E0, 1, 4);
    put(-0x6E90, k.scene, 4);
    put(-0x7210, 0, 4);  // the pause words
    put(-0x720C, 0, 4);
    put(-0x63D0, 0, 2);  // mode and hold flag
    put(-0x63CC, 0, 2);
    put(-0x63BE, 1, 2);  // 0x3A9688 with a0 = 1 at the end
    put(-0x6E98, k.table, 4);
    put(-0x6934, 0, 4);
    put(-0x6E94, k.counter + 1, 4);
    // An input rather than a result: the init callback put this word over the fill, so the image
    // must hold it too, and the routine must leave it as it was.
    put(-0x7420, 0x80001234, 4);
    for (u32 i = 0; i < kFillBytes; ++i) {
      EXPECT_EQ(ram(kFillFrom + i)[0], want[i]) << std::hex << "at 0x" << kFillFrom + i;
    }
    EXPECT_EQ(rd32(gp_at(-0x7420)), 0x80001234u);
    // The last store is 0x3A9688's.
    ASSERT_FALSE(o.stores.empty());
    // Fixes the order as well as the value. The byte comparison sees only the final state and
    // could not tell whether this store came before the others.
    EXPECT_EQ(o.stores.back().addr, gp_at(-0x63BE));
    EXPECT_EQ(o.stores.back().size, 2u);

    const std::vector<u32> order = {kFlagByte, 0x353D58, 0x353DB0, 0x353658, 0x353E08, 0x3533E8,
                                    0x3C1C90,  0x3B8D60, 0x392E00, 0x393708, 0x363FB8, 0x345678};
    // Stops the test on a mismatch, because the checks below index into the call list and depend
    // on it having these twelve entries in this order.
    ASSERT_EQ(call_targets(o), order);
    EXPECT_EQ(o.calls[5].a[0], 0u) << "0x3533E8 with a0 = 0";
    EXPECT_EQ(o.calls[8].a[0], 0u) << "0x392E00 with a0 = 0";
    // The word has its top bit set so that the widening shows: the 64-bit argument must be
    // 0xFFFFFFFF80001234, not the zero-extended 0x0000000080001234.
    EXPECT_EQ(o.calls[9].a[0], sx(0x80001234)) << "0x393708 with the word gp-0x7420";
    EXPECT_EQ(o.calls[10].a[0], 1u) << "0x363FB8 with a0 = 1";
    EXPECT_EQ(o.ctx.gpr[a0].lo, 1u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
    // The stack pointer is already back at kSp here, so the frame's slot is read below it. What
    // was stored there stays in memory after the return.
    EXPECT_EQ(rd64(kSp - 0x10), 0x1000u) << "ra held in the frame";
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// ---- 0x3A9528 ---------------------------------------------------------------------------------------

TEST_F(Start, TheOffsetAngleSubtractsTheGamesOffsetUnderTheConsolesRules) {
  const struct {
    const char* what;
    u32 angle;   // 0x407B28's f0
    u32 offset;  // gp-0x7DE0
    // Compared as a bit pattern, so the sign of a zero and the last place both count. For the last
    // case the magnitudes add: 3.1415927 + 1.5707964 is about 4.712389, and cutting the sum to 24
    // bits gives 0xC096CBE4.
    u32 want;
  } cases[] = {
      {"exact", 0x3F800000, kAngleOffset, 0x3F400000},  // 1.0 - 0.25
      // 1.0 - 1.5 x 2^-24: the offset keeps one bit below 1.0's last place,
      // its half is dropped before the subtraction: 1 - 2^-24 (the host
      // gives 0x3F7FFFFE truncated and rounded alike).
      {"the smaller operand cut to one guard bit", 0x3F800000, 0x33C00000, 0x3F7FFFFF},
      // 2^-30 lies wholly below the guard bit: 1.0 stays.
      {"an offset too small to count", 0x3F800000, 0x30800000, 0x3F800000},
      {"an angle with exponent 0 counts as zero", 0x00000001, kAngleOffset, 0xBE800000},
      {"exact cancellation gives +0", 0xBE800000, 0xBE800000, 0x00000000},
      {"negative minus positive", 0xC0490FDB, 0x3FC90FDB, 0xC096CBE4},  // -pi - pi/2, truncated
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    harness::script(kAngle, {.f0 = k.angle});
    const harness::Outcome o =
        harness::checked_run(kOffsetAngle, {.init = from_marked(kSp, kGp, [&k](EeContext& c) {
                                              mark_fprs(c);
                                              wr32(gp_at(-0x7DE0), k.offset);
                                              // Values that are neither register marks nor round
                                              // numbers, with different signs. If the routine
                                              // swapped f12 and f13 or worked on them before its
                                              // call, the recorded arguments would differ.
                                              c.fpr[12] = 0x3F000001;
                                              c.fpr[13] = 0xBF7FFFFF;
                                            })});
    EXPECT_EQ(o.ctx.fpr[0], k.want) << std::hex << o.ctx.fpr[0];
    ASSERT_EQ(call_targets(o), std::vector<u32>{kAngle});
    EXPECT_EQ(o.calls[0].f12, 0x3F000001u) << "the caller's f12 and f13 as they stand";
    EXPECT_EQ(o.calls[0].f13, 0xBF7FFFFFu);
    // f1 is left holding the offset as loaded, unchanged by the subtraction. That is why the loop
    // below starts at f2.
    EXPECT_EQ(o.ctx.fpr[1], k.offset);
    for (u32 f = 2; f < 32; ++f) {
      if (f != 12 && f != 13) {
        EXPECT_EQ(o.ctx.fpr[f], 0x4E000000u + f) << "f" << f;
      }
    }
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0}));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(rd64(kSp - 0x10), 0x1000u);
    EXPECT_EQ(o.cycles, 4u + 5u);
  }
}

// ---- 0x3A95D8 ---------------------------------------------------------------------------------------

struct DistanceCase {
  const char* what;
  // The sine is used when |b| < |a| and the result is |a / sin|; otherwise, equality included, it
  // is |b / cos|. With a = 2.0 and b = -2.0 the compare fails, so b / 0.25 gives -8.0 and clearing
  // the sign gives 0x41000000.
  u32 a, b;
  // The routine that should stay unused answers 0x7E000000, a huge value, so dividing by the wrong
  // answer would give a result nowhere near the stated one.
  u32 sin, cos;  // what the two stubs answer
  bool sine;     // which one is called
  // Bit 31 is clear in every row, whatever the signs of the component and the divisor. The
  // overflowing row divides by -0.5 and still expects 0x7FFFFFFF.
  u32 want;
  u64 cycles;
};

// The sine path charges 12 + 2 + 4 + 3 + 6, the cosine path 12 + 2 + 4 + 1 +
// 6; the substitute's load one more.
const DistanceCase kDistanceCases[] = {
    {"|b| < |a|: a / sin", 0x40400000, 0xBF800000, 0x3F000000, 0x7E000000, true, 0x40C00000, 27},  // 3 / 0.5
    {"a negative, the result's sign cleared", 0xC0400000, 0x3F800000, 0x3F000000, 0x7E000000, true, 0x40C00000, 27},
    {"|a| = |b|: b / cos", 0x40000000, 0xC0000000, 0x7E000000, 0x3E800000, false, 0x41000000, 25},  // 2 / 0.25
    // Signs would choose the other way: a compare of the values, not of
    // their magnitudes, picks the cosine here and the sine below.
    {"a = -1.5, b = 1.0 takes the sine", 0xBFC00000, 0x3F800000, 0x3F800000, 0x7E000000, true, 0x3FC00000, 27},
    {"a = 1.0, b = -1.5 takes the cosine", 0x3F800000, 0xBFC00000, 0x7E000000, 0x3F800000, false, 0x3FC00000, 25},
    {"a sine of +0 becomes gp-0x7DDC", 0x40400000, 0x3F800000, 0x00000000, 0x7E000000, true, 0x3FC00000, 28},
    {"a sine of -0 becomes gp-0x7DDC", 0x40400000, 0x3F800000, 0x80000000, 0x7E000000, true, 0x3FC00000, 28},
    {"a sine with exponent 0 becomes gp-0x7DDC", 0x40400000, 0x3F800000, 0x00000001, 0x7E000000, true, 0x3FC00000,
     28},
    {"a cosine of +0 becomes gp-0x7DD8", 0x3F800000, 0x40C00000, 0x7E000000, 0x00000000, false, 0x40000000, 26},
    {"a cosine with exponent 0 becomes gp-0x7DD8", 0x3F800000, 0xC0C00000, 0x7E000000, 0x80400000, false,
     0x40000000, 26},
    // Rounded to nearest: 1 / 3 is 0x3EAAAAAB (truncated 0x3EAAAAAA).
    {"the division rounds", 0x3F800000, 0x00000000, 0x40400000, 0x7E000000, true, 0x3EAAAAAB, 27},
    // The largest magnitude over 0.5 clamps where the host would give infinity.
    {"an overflowing quotient clamps", 0x7F7FFFFF, 0x3F800000, 0xBF000000, 0x7E000000, true, 0x7FFFFFFF, 27},
};

// Both stubs are scripted whichever path is expected, so a wrong branch still runs to its end and
// is reported by the call list and the quotient.
TEST_F(Start, TheDistanceDividesTheLargerComponentAndNeverByZero) {
  for (const DistanceCase& k : kDistanceCases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    harness::script(kSin, {.f0 = k.sin});
    harness::script(kCos, {.f0 = k.cos});
    const harness::Outcome o = harness::checked_run(kDistance, {.init = from_marked(kSp, kGp, [&k](EeContext& c) {
                                                                  mark_fprs(c);
                                                                  float_constants();
                                                                  c.fpr[12] = k.a;
                                                                  c.fpr[13] = k.b;
                                                                  c.fpr[14] = 0x3F060A92;  // the angle
                                                                })});
    EXPECT_EQ(o.ctx.fpr[0], k.want) << std::hex << o.ctx.fpr[0];
    ASSERT_EQ(call_targets(o), std::vector<u32>{k.sine ? kSin : kCos});
    EXPECT_EQ(o.calls[0].f12, 0x3F060A92u);
    // mark_fprs cleared FCR31 before the run, so a bit found here was raised by this division. In
    // the zero rows it would mean the substitute was loaded too late or not used.
    EXPECT_EQ(o.ctx.fcr31 & 0x00030000u, 0u) << "no division by zero";
    EXPECT_EQ(o.ctx.fpr[20], 0x4E000000u + 20) << "f20 restored";
    EXPECT_EQ(o.ctx.fpr[21], 0x4E000000u + 21) << "f21 restored";
    EXPECT_EQ(o.ctx.fpr[14], 0x3F060A92u);
    // The two saved registers sit side by side as 32-bit words, f20 at sp-0x10 and f21 at sp-0x0C,
    // while ra takes a 64-bit slot at sp-0x20. Values restored correctly from other slots would
    // still fail here.
    EXPECT_EQ(rd32(kSp - 0x10), 0x4E000000u + 20) << "f20 in the frame";
    EXPECT_EQ(rd32(kSp - 0x0C), 0x4E000000u + 21) << "f21 in the frame";
    EXPECT_EQ(rd64(kSp - 0x20), 0x1000u) << "ra in the frame";
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0}));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// The quotients of the cases that divide normal numbers, against the host's
// IEEE division (its rounding is the console's there).
TEST_F(Start, TheDistancesQuotientIsTheHostsRoundedQuotient) {
  const struct {
    u32 a, b, t;
  } cases[] = {{0x42C80000, 0x3F800000, 0x3F5DB3D7},   // 100 / 0.8660254
               {0x3DCCCCCD, 0x3F800000, 0x3F3504F3},   // 0.1 / 0.70710677
               {0xC3FA0000, 0x3F800000, 0xBE4CCCCD},   // -500 / -0.2
               {0x3F800000, 0x44FA2000, 0x3C8EFA35}};  // b = 2001 / 0.017453292
  for (const auto& k : cases) {
    // Repeats the routine's own rule, a strict compare of magnitudes with the sign bits masked
    // off. Here it selects which stub to script: 2001 against 1.0 in the last row makes the
    // compare false, so the cosine is scripted and b is divided.
    const bool sine = (k.b & 0x7FFFFFFF) < (k.a & 0x7FFFFFFF);
    harness::reset_run();
    harness::script(sine ? kSin : kCos, {.f0 = k.t});
    const harness::Outcome o = harness::checked_run(kDistance, {.init = from_marked(kSp, kGp, [&k](EeContext& c) {
                                                                  mark_fprs(c);
                                                                  float_constants();
                                                                  c.fpr[12] = k.a;
                                                                  c.fpr[13] = k.b;
                                                                  c.fpr[14] = 0x40000000;
                                                                })});
    // The host's quotient keeps its sign, so the comparison below masks bit 31. The rows stay
    // clear of zeros, exponent 0 and overflow, where host and console part ways.
    const float q = (sine ? flt(k.a) : flt(k.b)) / flt(k.t);
    EXPECT_EQ(o.ctx.fpr[0], bits(q) & 0x7FFFFFFFu) << std::hex << k.a << " " << k.b;
  }
}

// ---- 0x3A9550 ---------------------------------------------------------------------------------------

TEST_F(Start, TheHeightAndAngleChainsItsThreeCalls) {
  // The height routine gets x and z cut to integers, and its answer becomes a float that is both
  // stored at +4 and used as the angle for the distance of x and z. That distance and y go to the
  // angle routine, and the answer less 0.25 is stored at +0. In the first row, 0xC00 becomes
  // 3072.0 and 1.5 becomes 1.25.
  const struct {
    const char* what;
    u32 x, y, z;
    u64 h;          // 0x3A0180's v0
    u64 ax, az;     // the integers it is called with
    u32 hf;         // h as a float, at +4
    bool sine;      // which path the distance takes
    u32 t;          // that routine's answer
    u32 angle;      // 0x407B28's
    u32 want0;      // angle - 0.25
    // The last two terms are the inner routines' own totals: 25 or 27 for the distance by cosine
    // or sine, and 9 for the offset angle. The first row comes to 67 and the other two to 69. A
    // changed charge in those tests must be carried over here.
    u64 cycles;
  } cases[] = {
      // z dominates: the cosine path; trunc(-100.75) = -100 (not -101).
      {"z larger", 0xC2C98000, 0x40F00000, 0x437AE666, 0xC00, sx(0xFFFFFF9C), 250, 0x45400000, false, 0x3F000000,
       0x3FC00000, 0x3FA00000, 15 + 7 + 3 + 8 + 25 + 9},
      // x dominates: the sine path; h = 4095 converts exactly.
      {"x larger", 0x44FA1000, 0xBF800000, 0xC1200000, 0xFFF, 2000, sx(0xFFFFFFF6), 0x457FF000, true, 0xBF000000,
       0x3E800000, 0x00000000, 15 + 7 + 3 + 8 + 27 + 9},
      // 1e10 truncates to the largest integer (a host conversion gives
      // 0x80000000), -0.75 to 0; h = 0 gives +0.
      {"x beyond the integers", 0x501502F9, 0x3F000000, 0xBF400000, 0, 0x7FFFFFFF, 0, 0x00000000, true, 0x3F800000,
       0x3F800000, 0x3F400000, 15 + 7 + 3 + 8 + 27 + 9},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    harness::script(kHeight, {.v0 = k.h});
    harness::script(k.sine ? kSin : kCos, {.f0 = k.t});
    harness::script(kAngle, {.f0 = k.angle});
    const harness::Outcome o = harness::checked_run(
        kHeightAngle, {.init = from_marked(kSp, kGp,
                                           [&k](EeContext& c) {
                                             mark_fprs(c);
                                             float_constants();
                                             // Leaves eight guard bytes on each side of the
                                             // eight-byte result. They are read back below to show
                                             // that nothing was stored just before or just after
                                             // it.
                                             std::memset(ram(kOut - 8), 0xA5, 24);
                                             c.gpr[a0].lo = kOut;
                                             c.fpr[12] = k.x;
                                             c.fpr[13] = k.y;
                                             c.fpr[14] = k.z;
                                           }),
                       .memory = {{ram(kOut - 8), 24}},
                       .writes = {{kOut, 8}}});
    // The division takes the untruncated component: 250.9 / 0.5 is 501.8, whereas the integer 250
    // passed to the height routine would give 500.
    const u32 d = bits(std::abs((k.sine ? flt(k.x) : flt(k.z)) / flt(k.t)));
    EXPECT_EQ(rd32(kOut + 4), k.hf);
    EXPECT_EQ(rd32(kOut), k.want0);
    EXPECT_EQ(rd64(kOut - 8), 0xA5A5A5A5A5A5A5A5ull);
    EXPECT_EQ(rd64(kOut + 8), 0xA5A5A5A5A5A5A5A5ull);
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kHeight, k.sine ? kSin : kCos, kAngle}));
    EXPECT_EQ(o.calls[0].a[0], k.ax);
    EXPECT_EQ(o.calls[0].a[1], k.az);
    EXPECT_EQ(o.calls[1].f12, k.hf) << "the distance at the height's angle";
    EXPECT_EQ(o.calls[2].f12, k.y);
    EXPECT_EQ(o.calls[2].f13, d);
    EXPECT_EQ(o.ctx.fpr[0], k.want0);
    for (u32 f : {20u, 21u, 22u}) EXPECT_EQ(o.ctx.fpr[f], 0x4E000000u + f) << "f" << f;
    EXPECT_EQ(o.ctx.gpr[s0].lo, harness::register_mark(s0));
    // s0 and ra have 64-bit slots at sp-0x40 and sp-0x30. The entry sweep depends on this layout
    // when it prepares a frame by hand.
    EXPECT_EQ(rd64(kSp - 0x40), harness::register_mark(s0)) << "s0 in the frame";
    EXPECT_EQ(rd64(kSp - 0x30), 0x1000u) << "ra in the frame";
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, a0, a1, v0}));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// ---- 0x3A96B8 ---------------------------------------------------------------------------------------

// The record before a call: every byte distinct, the flags with bit 1 clear.
void record_fill(u16 count, u16 which) {
  // The step of 3 is odd and the record is shorter than 256 bytes, so all 0xC0 bytes differ and a
  // misplaced store or copy shows. The fixed fields must be written after this loop.
  for (u32 i = 0; i < 0xC0; ++i) ram(kRecord + i)[0] = static_cast<u8>(0x91 + i * 3);
  // Bits 31, 16 and 0 are set so that the first call can be seen to add bit 1 and keep the rest,
  // giving 0x80010003.
  wr32(kRecord + 0x14, 0x80010001);
  wr16(kRecord + 0x18, count);
  wr16(kRecord + 0x1A, which);
}

// The two points of player 0, distinct.
struct Point {
  u32 x, y, z;
};
void points(Point first, Point second) {
  // Surrounds the points with bytes 0x6B and 0x6C, so a read at a wrong offset yields a value
  // unlike any coordinate. The second fill overlaps the end of the first, and both must come
  // before the coordinates are stored.
  std::memset(ram(kP0 + 0x1D90), 0x6B, 0x100);
  std::memset(ram(kP0 + 0x1E50), 0x6C, 0x40);
  wr32(kP0 + 0x1DA0, first.x);
  wr32(kP0 + 0x1DA4, first.y);
  wr32(kP0 + 0x1DA8, first.z);
  wr32(kP0 + 0x1E60, second.x);
  wr32(kP0 + 0x1E64, second.y);
  wr32(kP0 + 0x1E68, second.z);
}

// A count of 0 selects the set-up path. It raises the count to 1 and writes the parameters, but
// leaves +0x80 to +0x8B alone although the points are valid.
TEST_F(Start, TheFirstCallSetsTheRecordUpAndLeavesTheTarget) {
  const harness::Outcome o =
      harness::checked_run(kFollow, {.init = from_marked(kSp, kGp,
                                                         [](EeContext& c) {
                                                           mark_fprs(c);
                                                           record_fill(0, 1);
                                                           points({0x3F800000, 0x40000000, 0x40400000},
                                                                  {0x40800000, 0x40A00000, 0x40C00000});
                                                           c.gpr[a0].lo = kRecord;
                                                         }),
                                     .memory = {{ram(kRecord), 0xC0}},
                                     .writes = {{kRecord, 0xC0}}});
  // The whole record is rebuilt from the fill formula and then patched, so a field the routine
  // should not touch is checked as strictly as one it writes.
  std::vector<u8> want(0xC0);
  for (u32 i = 0; i < 0xC0; ++i) want[i] = static_cast<u8>(0x91 + i * 3);
  auto put = [&want](u32 off, u64 v, u32 width) { std::memcpy(&want[off], &v, width); };
  put(0x14, 0x80010003, 4);
  put(0x18, 1, 2);
  put(0x1A, 1, 2);
  put(0x3A, 10, 2);
  put(0x60, 1, 4);
  put(0x64, 0x42800000, 4);
  put(0x68, 0x44960000, 4);
  put(0x6C, 10, 4);
  put(0x74, 0x3F800000, 4);
  put(0x78, 0, 4);
  put(0xB0, 0x80, 4);
  put(0xB6, 0, 2);
  for (u32 i = 0; i < 0xC0; ++i) EXPECT_EQ(ram(kRecord + i)[0], want[i]) << std::hex << "+0x" << i;
  EXPECT_TRUE(o.calls.empty());
  // The image above has twelve patches, but +0x1A only repeats the seeded value and is not stored,
  // which leaves eleven.
  EXPECT_EQ(o.stores.size(), 11u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, a0, v0, v1, a1, a2, a3, at}));
  EXPECT_EQ(o.cycles, 3u + 24u);
}

TEST_F(Start, LaterCallsPutTheTargetAtTheOffsetFromTheChosenPoint) {
  // First point (+0x1DA0) and second point (+0x1E60) and what each gives.
  const Point near = {0x00000005, 0x3F800001, 0x3F7FFFFF};
  // x with exponent 0 counts as zero; 1.0000001 - 13 loses the last bit
  // before the subtraction: -12.0 exactly (the host truncates to 0xC13FFFFF);
  // 0.99999994 + 39 is cut, not rounded, to 39.999996.
  const Point near_target = {0x00000000, 0xC1400000, 0x421FFFFF};
  // Each coordinate cancels its offset: -0 + 0, 13.0 - 13.0 and -39.0 + 39.0. The bit comparison
  // then tells +0 from -0.
  const Point far = {0x80000000, 0x41500000, 0xC21C0000};
  const Point far_target = {0x00000000, 0x00000000, 0x00000000};  // -0 + 0, 13 - 13 and -39 + 39 give +0
  const struct {
    const char* what;
    // Any nonzero count means a later call, and any nonzero value at +0x1A selects the first
    // point. 0x8000 and 0xFFFF are negative as signed halfwords, so a test for greater than zero
    // would fail on them.
    u16 count, which;
    bool first_point;
    // Selecting the point +0x1DA0 costs one cycle more, 24 against 23.
    u64 cycles;
  } cases[] = {
      {"+0x1A = 1: the point +0x1DA0", 1, 1, true, 3 + 5 + 1 + 15},
      {"+0x1A = 0x8000: the point +0x1DA0", 0x8000, 0x8000, true, 3 + 5 + 1 + 15},
      {"+0x1A = 0: the point +0x1E60", 1, 0, false, 3 + 5 + 15},
      {"count 0xFFFF, +0x1A = 0: the point +0x1E60", 0xFFFF, 0, false, 3 + 5 + 15},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // Each selection runs with the points in both orders, so the result must follow the address
    // chosen and not the coordinates that happen to be there.
    for (bool swap : {false, true}) {
      SCOPED_TRACE(swap ? "points swapped" : "points as given");
      const Point& first = swap ? far : near;
      const Point& second = swap ? near : far;
      const harness::Outcome o = harness::checked_run(kFollow, {.init = from_marked(kSp, kGp,
                                                                                    [&](EeContext& c) {
                                                                                      mark_fprs(c);
                                                                                      record_fill(k.count, k.which);
                                                                                      points(first, second);
                                                                                      c.gpr[a0].lo = kRecord;
                                                                                    }),
                                                                .memory = {{ram(kRecord), 0xC0}},
                                                                .writes = {{kRecord + 0x80, 12}}});
      // The near point is chosen when the first slot is selected and holds it, or when the second
      // is selected after a swap. With first_point false and swap true, the second slot holds
      // near, so near_target is expected.
      const bool near_chosen = k.first_point != swap;
      const Point& t = near_chosen ? near_target : far_target;
      EXPECT_EQ(rd32(kRecord + 0x80), t.x);
      EXPECT_EQ(rd32(kRecord + 0x84), t.y);
      EXPECT_EQ(rd32(kRecord + 0x88), t.z);
      for (u32 i = 0; i < 0xC0; ++i) {
        // Leaves out +0x14 to +0x1B, where record_fill put fixed fields over the pattern, and the
        // twelve bytes of the target.
        if ((i < 0x14 || i >= 0x1C) && (i < 0x80 || i >= 0x8C)) {
          EXPECT_EQ(ram(kRecord + i)[0], static_cast<u8>(0x91 + i * 3)) << std::hex << "+0x" << i;
        }
      }
      EXPECT_EQ(rd32(kRecord + 0x14), 0x80010001u);
      EXPECT_EQ(rd16(kRecord + 0x18), k.count) << "the count moves only on the first call";
      // One store for each coordinate, so the count at +0x18 and the flags are not even rewritten
      // with the values they already have.
      EXPECT_EQ(o.stores.size(), 3u);
      EXPECT_TRUE(o.calls.empty());
      EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, a0, v0, v1, t0, t1, at}));
      EXPECT_EQ(o.cycles, k.cycles);
    }
  }
}

// Two calls on one record, as the task runner makes them: the first leaves
// the target, the second moves it.
TEST_F(Start, TheFollowStartsOnTheSecondCall) {
  // Holds only what both runs share. The record is left to the callers, because the first run
  // needs a fresh one and the second needs what the first produced.
  auto init = [](EeContext& c) {
    mark_fprs(c);
    points({0x42C80000, 0x42C80000, 0x42C80000}, {0x3F800000, 0x41D00000, 0x3F800000});
    c.gpr[a0].lo = kRecord;
  };
  const harness::Outcome first = harness::checked_run(
      kFollow, {.init = from_marked(kSp, kGp,
                                    [&](EeContext& c) {
                                      record_fill(0, 0);
                                      init(c);
                                    }),
                .writes = {{kRecord, 0xC0}}});
  // A copy taken outside the emulated memory, since the second run's init callback writes the
  // record again and the final comparison still needs the earlier state.
  const std::vector<u8> after(ram(kRecord), ram(kRecord) + 0xC0);
  for (u32 i = 0x80; i < 0x8C; ++i) EXPECT_EQ(after[i], static_cast<u8>(0x91 + i * 3)) << "target untouched";
  EXPECT_EQ(rd16(kRecord + 0x18), 1);
  const harness::Outcome second = harness::checked_run(
      kFollow, {.init = from_marked(kSp, kGp,
                                    [&](EeContext& c) {
                                      // Carries over the count of 1 that the first call stored.
                                      // Using record_fill(0, 0) again would repeat the set-up path
                                      // and never reach the target.
                                      std::memcpy(ram(kRecord), after.data(), 0xC0);
                                      init(c);
                                    }),
                .writes = {{kRecord + 0x80, 12}}});
  for (u32 i = 0; i < 0xC0; ++i) {
    if (i < 0x80 || i >= 0x8C) {
      EXPECT_EQ(ram(kRecord + i)[0], after[i]) << std::hex << "+0x" << i;
    }
  }
  // +0x1A is 0, so the second point (1, 26, 1) is used. The first point, 100 in each coordinate,
  // would have given 100, 87 and 139.
  EXPECT_EQ(rd32(kRecord + 0x80), 0x3F800000u);  // 1 + 0
  EXPECT_EQ(rd32(kRecord + 0x84), 0x41500000u);  // 26 - 13
  EXPECT_EQ(rd32(kRecord + 0x88), 0x42200000u);  // 1 + 39
  EXPECT_EQ(first.cycles, 27u);
  EXPECT_EQ(second.cycles, 23u);
}

// ---- the family's entries ---------------------------------------------------------------------------

std::vector<u32> mine() { return harness::entries_in<L>({{0x3A9528, 0x3A9678}, {0x3A96B8, 0x3A9898}}); }

TEST_F(Start, TheEntriesAreTheStatedOnes) {
  const std::vector<u32> e = mine();
  // The first element is not counted. The remaining 23 fall into 2 + 4 + 3 for the first range and
  // 1 + 13 for the second.
  ASSERT_EQ(e.size() - 1, 2u + 4u + 3u + 1u + 13u);
  // Numbers run on within a range: 88 to 96 for the first nine, then 102 to 115 for the other
  // fourteen. The change of base from 87 to 92 accounts for the five numbers skipped between the
  // ranges.
  for (u32 i = 1; i < e.size(); ++i) EXPECT_EQ(e[i], (i <= 9 ? 87u : 92u) + i);
}

TEST_F(Start, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  // One setup has to serve every entry, including those inside a routine, where the code that
  // builds the frame and saves registers has not run. Everything such a path would read must
  // therefore be in place beforehand.
  harness::Setup s{.init = from_marked(kSp, kGp,
                                       [](EeContext& c) {
                                         mark_fprs(c);
                                         float_constants();
                                         record_fill(0, 0);
                                         // The frames' ra (and 0x3A9550's s0) slots.
                                         wr64(kSp + 0x00, 0x1000);
                                         // Entered part way, 0x3A9550 finds its frame at sp
                                         // itself: with a frame of 0x40, ra's slot at sp-0x40+0x10
                                         // becomes sp+0x10. In the smaller frames ra is at
                                         // sp+0x00, so both words hold the return address 0x1000.
                                         wr64(kSp + 0x10, 0x1000);
                                         c.gpr[a0].lo = kRecord;
                                         // Past its opening, 0x3A9550 takes its output address
                                         // from s0, so s0 must point at writable memory. Entered
                                         // at its top it takes the address from a0 and writes into
                                         // the record instead, which the listed spans also cover.
                                         c.gpr[s0].lo = kOut;
                                       }),
                   .writes = start_writes() + harness::Spans{{kRecord, 0xC0}, {kOut, 8}},
                   .frame = 0x40};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine(), s)));
}

}  // namespace
