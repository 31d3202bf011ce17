// The separation and saved positions of object slots 0 and 1: 0x371400,
// 0x371458 and 0x371A48 of unit 0x370000 (with the harness probes). Unit
// 0x358000 is the test's own stand-in for the square root 0x358090: it
// records its argument and answers the floor of the unsigned square root
// (the host's, checked by squaring), and across the one call the routine
// keeps its temporaries around it clobbers t5-t9 whole. The 8 bytes at
// 0x5F5EC8 and the catalog records are fixtures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "generated/units/common/object_records.h"
#include "tests/generated/common/object_unit_checks.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {
// floor(sqrt(n)) for a 32-bit n.
u32 isqrt(u32 n) {
  // Each 32-bit n is exact in a double, so the truncated root is only a first guess, which the two
  // loops correct in either direction. The products need 64 bits: for n = 0xFFFFFFFF the root is
  // 65535, and 65536 squared is 2^32, which would wrap to 0 in 32 bits.
  u64 r = static_cast<u64>(std::sqrt(static_cast<double>(n)));
  while (r * r > n) --r;
  while ((r + 1) * (r + 1) <= n) ++r;
  return static_cast<u32>(r);
}
constexpr u32 kKeptCallReturn = 0x371760;  // the call 0x371458 keeps t5-t9 around
}  // namespace

// Defined between the two unnamed namespaces because it has to have external linkage to stand in
// for the unit; inside one of them the name would be local to this file.
void unit_00358000(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x358000>;
  // The argument in a0 and the return address in ra are read before stub_enter, so the answer does
  // not depend on what the recording does to the registers.
  const u32 n = static_cast<u32>(c.gpr[4].lo);
  const bool kept = static_cast<u32>(c.gpr[31].lo) == kKeptCallReturn;
  // Entry indices start at 1. One outside the unit's table is recorded with address 0 and does not
  // read past the table.
  harness::stub_enter(c, e >= 1 && e <= I::count ? I::addr[e] : 0, d);
  c.gpr[2].lo = isqrt(n);
  // Both 64-bit halves of t5-t9 are overwritten, but only for the one call that must preserve
  // them. A caller that saved just the low halves would get the wrong upper halves back.
  if (kept)
    for (const u32 r : {13u, 14u, 15u, 24u, 25u}) c.gpr[r] = {0xDEAD0000u + r, 0xBEEF0000u + r};
}
HARNESS_UNIT_STEP(00358000)

namespace {

using namespace unit_test;
using namespace object_records;
using V = kit::UnitInfo<0x370000>;

constexpr u32 kSaved = 0x371400, kSeparation = 0x371458, kFromSaved = 0x371A48, kSqrt = 0x358090;
constexpr u32 kR[2] = {object::kSlot0, object::kSlot1};
// The saved positions lie 0x10 bytes apart, with x at +0 and z at +8 of each entry. The stop words
// are two consecutive words, one for each slot.
constexpr u32 kS = 0x879610, kStop = 0x5F5EC8;
// The gp value is the test's own choice, and the globals are placed relative to it. kG holds one
// flag word per slot, kD the distance after any pull, and kLess that distance minus 40 for each
// counted kind.
constexpr u32 kGp = 0x700000, kG = kGp - 0x6508, kD = kGp - 0x74C8, kLess = kGp - 0x71BC;
constexpr u32 kFar = kGp - 0x74B8;
constexpr u32 kSp = 0x1F0000;
// Each slot gets its own catalog record, so the flags of one can be set without changing the
// other's.
constexpr u32 kCat[2] = {catalog::record(30), catalog::record(31)};

// What the routines read and write of the two slots.
struct World {
  i32 x[2], z[2];    // P: +0x51C, +0x524
  i32 qx[2], qz[2];  // Q: +0x04, +0x0C
  i32 a[2], b[2];    // S
  u32 flags[2];      // the catalog records' words +0x24
  u32 g[2];
  u32 stop[2];       // the words at 0x5F5EC8
  i16 kind[2];       // +0x2A
};

// Each record is cleared before its fields are written, so the memset has to stay first in the
// loop. The flags go into the catalog record that +0xC0 points to, not into the slot itself.
void place(const World& w) {
  for (u32 i = 0; i < 2; ++i) {
    std::memset(ram(kR[i]), 0, 0x530);
    wr32(kR[i] + 0x51C, static_cast<u32>(w.x[i])), wr32(kR[i] + 0x524, static_cast<u32>(w.z[i]));
    wr32(kR[i] + 0x04, static_cast<u32>(w.qx[i])), wr32(kR[i] + 0x0C, static_cast<u32>(w.qz[i]));
    wr32(kS + 0x10 * i, static_cast<u32>(w.a[i])), wr32(kS + 0x10 * i + 8, static_cast<u32>(w.b[i]));
    wr32(kS + 0x10 * i + 4, 0x44444444), wr32(kS + 0x10 * i + 12, 0x44444444);
    wr32(kR[i] + 0xC0, kCat[i]);
    wr32(kCat[i] + catalog::kFlags, w.flags[i]);
    wr32(kG + 4 * i, w.g[i]);
    wr32(kStop + 4 * i, w.stop[i]);
    wr16(kR[i] + 0x2A, static_cast<u16>(w.kind[i]));
  }
}
// Reads back only the fields the separation may change. The flags, stop words and kinds stay 0 in
// the result, so they must not be compared with those of the expected world.
World read_world() {
  World w{};
  for (u32 i = 0; i < 2; ++i) {
    w.x[i] = static_cast<i32>(rd32(kR[i] + 0x51C)), w.z[i] = static_cast<i32>(rd32(kR[i] + 0x524));
    w.qx[i] = static_cast<i32>(rd32(kR[i] + 0x04)), w.qz[i] = static_cast<i32>(rd32(kR[i] + 0x0C));
    w.a[i] = static_cast<i32>(rd32(kS + 0x10 * i)), w.b[i] = static_cast<i32>(rd32(kS + 0x10 * i + 8));
    w.g[i] = rd32(kG + 4 * i);
  }
  return w;
}

// The sum of squares as MULT and MULT1 leave it: 32-bit products, a 32-bit sum.
u32 square_sum(i32 dx, i32 dz) {
  // The arithmetic is unsigned because the sum has to wrap modulo 2^32, and signed overflow would
  // be undefined in C++.
  const u32 x = static_cast<u32>(dx), z = static_cast<u32>(dz);
  return z * z + x * x;
}
u32 dist(i32 ux, i32 uz, i32 vx, i32 vz) { return isqrt(square_sum(static_cast<i32>(static_cast<u32>(vx) - static_cast<u32>(ux)), static_cast<i32>(static_cast<u32>(vz) - static_cast<u32>(uz)))); }
// Division truncates toward zero, so -100 / 8 is -12, where an arithmetic shift right by 3 would
// give -13.
i32 eighth(i32 v) { return v / 8; }  // the host's truncating division

// d2 is the distance measured again after the pulls, not the one that decided them. less is d2
// minus 40 for each counted kind and can be negative.
struct Result {
  World w;
  u32 d2;
  i32 less;
};

// 0x371458 as the description states it.
Result separation(World w) {
  // A working copy of the stop words: a slot pulled by eighths sets its copy to 0, which keeps the
  // save step at the end from replacing its saved position.
  u32 k[2] = {w.stop[0], w.stop[1]};
  // Only the low 19 bits of the catalog flags take part, so 0xFFF80000 becomes 0.
  u32 f[2] = {w.flags[0] & 0x7FFFF, w.flags[1] & 0x7FFFF};
  const u32 d = dist(w.x[0], w.z[0], w.x[1], w.z[1]);
  if (d < 0x1D00) {
    w.g[0] = f[0], w.g[1] = f[1];
  } else {
    // The order of the two turns does not matter: each changes only its own slot's position, flag
    // word and stop copy, and reads the other slot's flags and saved position, which this loop
    // leaves alone.
    for (u32 i = 0; i < 2; ++i) {
      const u32 j = 1 - i;
      const bool fi = f[i] & 0x2000, fj = f[j] & 0x2000;
      bool pull = false;
      // With bit 0x2000 in both catalog flags neither slot is pulled and the bit is added to the
      // kept word. With only the slot's own bit it stays and takes its flags. With only the
      // other's bit it is pulled when at least 0x1D00 from the other's saved position. With
      // neither it is pulled.
      if (fi && fj) w.g[i] |= 0x2000;
      else if (fi) w.g[i] = f[i];
      else if (fj) pull = dist(w.x[i], w.z[i], w.a[j], w.b[j]) >= 0x1D00;
      else pull = true;
      if (!pull) continue;
      if (!(w.g[i] & 0x2000)) {
        // The full pull puts the slot on its saved position and shifts +0x04 and +0x0C by the same
        // amount. With x = 1000, a saved 900 and qx = 7, dx is -100, so x becomes 900 and qx -93.
        // The differences must be taken before x and z are overwritten.
        const i32 dx = w.a[i] - w.x[i], dz = w.b[i] - w.z[i];
        w.qx[i] += dx, w.qz[i] += dz, w.x[i] = w.a[i], w.z[i] = w.b[i], w.g[i] = f[i];
      } else {
        // The old position is kept for both steps. With x = 1000 and a saved 900, qx moves by -100
        // / 8 = -12, while x becomes 900 + 100 / 8 = 912. So x stops an eighth of the gap short of
        // the saved position, and qx covers only an eighth.
        const i32 x = w.x[i], z = w.z[i];
        w.qx[i] += eighth(w.a[i] - x), w.qz[i] += eighth(w.b[i] - z);
        w.x[i] = w.a[i] + eighth(x - w.a[i]), w.z[i] = w.b[i] + eighth(z - w.b[i]);
        k[i] = 0;
      }
    }
  }
  const u32 d2 = dist(w.x[0], w.z[0], w.x[1], w.z[1]);
  for (u32 i = 0; i < 2; ++i) {
    // This test is strict, unlike the first threshold: a slot with bit 0x2000 still saves its
    // position at exactly 0x1D00 and skips it from 0x1D01 on.
    if ((f[i] & 0x2000) && d2 > 0x1D00) continue;
    if (k[i] != 0) w.a[i] = w.x[i], w.b[i] = w.z[i];
  }
  i32 n = 0;
  for (u32 i = 0; i < 2; ++i) n += (w.kind[i] == 0xB || w.kind[i] == 0x14) ? 1 : 0;
  return {w, d2, static_cast<i32>(d2) - 40 * n};
}

void expect_world(const World& got, const World& want) {
  for (u32 i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got.x[i], want.x[i]);
    EXPECT_EQ(got.z[i], want.z[i]);
    EXPECT_EQ(got.qx[i], want.qx[i]);
    EXPECT_EQ(got.qz[i], want.qz[i]);
    EXPECT_EQ(got.a[i], want.a[i]);
    EXPECT_EQ(got.b[i], want.b[i]);
    EXPECT_EQ(got.g[i], want.g[i]);
  }
}

// Only x and z of both triples in each slot are listed, so a store to the y words at +0x08 or
// +0x520 fails the run.
Spans separation_writes() {
  return {{kR[0] + 0x04, 4}, {kR[0] + 0x0C, 4}, {kR[0] + 0x51C, 4}, {kR[0] + 0x524, 4},
          {kR[1] + 0x04, 4}, {kR[1] + 0x0C, 4}, {kR[1] + 0x51C, 4}, {kR[1] + 0x524, 4},
          {kS, 0x20},        {kG, 8},           {kD, 4},           {kLess, 4}};
}

class Separation : public UnitTest<0x370000, 0x358000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
  static harness::Outcome run(u32 start, const World& w, Spans writes, std::function<void(EeContext&)> more = {}) {
    harness::Setup s{.init = from_marked([w, more](EeContext& c) {
                       // The upper halves of s0-s7 and of t5, t6, t7 and t9 get a distinct mark
                       // per register, so a register restored with only 64 bits, or from another's
                       // place, shows up afterwards.
                       for (u32 r = 16; r <= 23; ++r) c.gpr[r].hi = 0x5000000000000000ull + r;
                       for (const u32 r : {13u, 14u, 15u, 25u}) c.gpr[r].hi = 0x7000000000000000ull + r;
                       place(w);
                       c.gpr[sp].lo = kSp;
                       c.gpr[gp].lo = kGp;
                       // The case's own setup runs last, so it can replace anything placed before
                       // it.
                       if (more) more(c);
                     }),
                     .writes = std::move(writes)};
    return harness::checked_run(start, s);
  }
};

// Slot 1 d away from slot 0 along x; the saved positions elsewhere.
World apart(i32 d) {
  World w{};
  w.x[0] = 1000, w.z[0] = -500, w.x[1] = 1000 + d, w.z[1] = -500;
  w.qx[0] = 7, w.qz[0] = 8, w.qx[1] = -9, w.qz[1] = 10;
  w.a[0] = 900, w.b[0] = -400, w.a[1] = 1300, w.b[1] = -450;
  w.flags[0] = 0xFFF80000u, w.flags[1] = 0x00001000u;  // bits outside the mask, and not 0x2000
  w.g[0] = 0x11, w.g[1] = 0x22;
  // Both stop words are nonzero, but the second has a zero low byte, so testing only a byte of it
  // would take it for 0.
  w.stop[0] = 1, w.stop[1] = 0x100;
  return w;
}

TEST_F(Separation, TheTwoThresholdsAroundTheDistance) {
  const struct {
    const char* what;
    World w;
    u64 cycles;  // from the placed layout, where stated
  } cases[] = {
      {"0x1CFF: nothing pulled back, positions saved", apart(0x1CFF), 156},
      {"0x1D00: both pulled back", apart(0x1D00), 235},
      {"0x1D01: both pulled back", apart(0x1D01), 235},
      {"negative side", apart(-0x1D00), 235},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // Where both slots are pulled, neither kept flag word has bit 0x2000, so they land on (900,
    // -400) and (1300, -450). The second distance is then the floor of sqrt(400 * 400 + 50 * 50),
    // which is 403.
    const Result want = separation(k.w);
    const harness::Outcome o = run(kSeparation, k.w, separation_writes());
    expect_world(read_world(), want.w);
    EXPECT_EQ(rd32(kD), want.d2);
    EXPECT_EQ(static_cast<i32>(rd32(kLess)), want.less);
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(want.less)));
    EXPECT_EQ(o.cycles, k.cycles);
    for (u32 r = 16; r <= 23; ++r) EXPECT_EQ(o.ctx.gpr[r].hi, 0x5000000000000000ull + r) << r;
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t5, t6, t7, t9, gp, sp, ra}));
  }
}

TEST_F(Separation, FlagBitsDecideWhoIsPulledBack) {
  struct Case {
    const char* what;
    World w;
  };
  std::vector<Case> cases;
  // A distance on each side of 0x1D00, the four combinations of the catalog bits, and the kept bit
  // set or clear give 16 cases.
  for (const i32 d : {0x1000, 0x3000}) {
    for (const u32 bits : {0u, 1u, 2u, 3u}) {
      for (const bool g_bit : {false, true}) {
        World w = apart(d);
        if (bits & 1) w.flags[0] |= 0x2000;
        if (bits & 2) w.flags[1] |= 0x2000;
        if (g_bit) w.g[0] |= 0x2000, w.g[1] |= 0x2000;
        cases.push_back({"", w});
      }
    }
  }
  // Only the other slot's bit: near its saved position (no pull) and far from it.
  World near = apart(0x3000);
  near.flags[1] |= 0x2000;
  // Slot 0 is now 100 from slot 1's saved position, below 0x1D00, so it stays although the slots
  // are 0x3000 apart. The next case moves that saved position to exactly 0x1D00 and slot 0 is
  // pulled.
  near.a[1] = 1100, near.b[1] = -500;
  cases.push_back({"near the other's saved position", near});
  World far = near;
  far.a[1] = 1000 + 0x1D00, far.b[1] = -500;
  cases.push_back({"exactly 0x1D00 from it", far});
  // The eighths of the way toward saved positions on the other sides: every difference of the other sign.
  World other = apart(0x3000);
  other.g[0] |= 0x2000, other.g[1] |= 0x2000;
  // Slot 0's differences become +100 and -100, where apart() gives -100 and +100; slot 1's become
  // +200 and -120. The rounding of the eighths is thus checked for both signs on both axes.
  other.a[0] = 1100, other.b[0] = -600, other.a[1] = 1000 + 0x3000 + 200, other.b[1] = -620;
  cases.push_back({"saved positions on the other sides", other});
  for (std::size_t n = 0; n < cases.size(); ++n) {
    SCOPED_TRACE(testing::Message() << "case " << n << " " << cases[n].what);
    const Result want = separation(cases[n].w);
    run(kSeparation, cases[n].w, separation_writes());
    expect_world(read_world(), want.w);
    EXPECT_EQ(rd32(kD), want.d2);
    // Stops at the first failing case, so its trace is not buried under those that follow.
    if (HasFailure()) return;
  }
}

TEST_F(Separation, AStopWordOfZeroKeepsTheSavedPosition) {
  World w = apart(0x100);
  // At 0x100 apart neither slot moves, so the stop word alone decides who saves: slot 1 does and
  // slot 0 does not.
  w.stop[0] = 0;
  const Result want = separation(w);
  run(kSeparation, w, separation_writes());
  expect_world(read_world(), want.w);
  EXPECT_EQ(rd32(kS), 900u);       // slot 0 kept its saved position
  EXPECT_EQ(rd32(kS + 0x10), static_cast<u32>(1000 + 0x100));
}

TEST_F(Separation, TheSumOfSquaresWrapsAndTheCountMayMakeItNegative) {
  World w = apart(0);
  w.x[1] = w.x[0] + 46341, w.z[1] = w.z[0] + 46341;  // 2 * 46341^2 wraps past 2^32
  w.kind[0] = 0xB, w.kind[1] = 0x14;
  // The wrapped sum is 0x2432 = 9266, whose root is 96. The routine therefore treats the slots as
  // close and pulls neither, and two counted kinds leave 96 - 80 = 16.
  const Result want = separation(w);
  const harness::Outcome o = run(kSeparation, w, separation_writes());
  ASSERT_GE(o.calls.size(), 2u);
  EXPECT_EQ(o.calls[0].target, kSqrt);
  EXPECT_EQ(o.calls[0].a[0], sx(square_sum(46341, 46341)));
  EXPECT_EQ(square_sum(46341, 46341), 0x2432u);
  EXPECT_EQ(rd32(kD), want.d2);
  EXPECT_EQ(static_cast<i32>(rd32(kLess)), want.less);
  expect_world(read_world(), want.w);
  // Close slots and two counted kinds: a negative word.
  World close = apart(50);
  close.kind[0] = 0xB, close.kind[1] = 0x14;
  const harness::Outcome n = run(kSeparation, close, separation_writes());
  EXPECT_EQ(static_cast<i32>(rd32(kLess)), 50 - 80);
  EXPECT_EQ(n.ctx.gpr[v0].lo, sx(static_cast<u32>(50 - 80)));
}

// Only the kinds 0xB and 0x14 count: not their neighbours, nor the halves that differ from them in bit 15.
TEST_F(Separation, OnlyKinds0xBAnd0x14AreCounted) {
  const struct {
    i16 kind0, kind1;
    i32 n;
  } cases[] = {{0xA, 0x15, 0},
               {static_cast<i16>(0x800B), static_cast<i16>(0x8014), 0},
               {0xB, 0x15, 1},
               {0xA, 0x14, 1},
               {0x14, static_cast<i16>(0x800B), 1},
               {0x15, 0xA, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.kind0 << " " << k.kind1);
    World w = apart(50);
    w.kind[0] = k.kind0, w.kind[1] = k.kind1;
    const Result want = separation(w);
    ASSERT_EQ(want.less, static_cast<i32>(want.d2) - 40 * k.n);  // the case means what it says
    const harness::Outcome o = run(kSeparation, w, separation_writes());
    EXPECT_EQ(static_cast<i32>(rd32(kLess)), want.less);
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(want.less)));
  }
}

// Across the one call inside the pull-back loop t5, t6, t7 and t9 keep both halves.
TEST_F(Separation, TheLoopsTemporariesSurviveTheirCallWhole) {
  World w = apart(0x3000);
  w.flags[1] |= 0x2000;  // slot 0 measures itself against slot 1's saved position
  const harness::Outcome o = run(kSeparation, w, separation_writes());
  bool kept_call = false;
  for (const harness::StubCall& k : o.calls) kept_call = kept_call || k.target == kSqrt;
  EXPECT_TRUE(kept_call);
  // One call for the first distance, one for slot 0 inside the loop and one for the final
  // distance. Slot 1 has its own bit set and the other's clear, so its turn makes none.
  ASSERT_EQ(o.calls.size(), 3u);
  for (const u32 r : {13u, 14u, 15u, 25u}) EXPECT_EQ(o.ctx.gpr[r].hi, 0x7000000000000000ull + r) << r;
  expect_world(read_world(), separation(w).w);
}

TEST_F(Separation, DistancesFromTheOthersSavedPosition) {
  World w = apart(0x1234);
  // The distance from slot 1 to this saved position wraps too: -70000 - 5660 = -75660, whose
  // square exceeds 2^32. The reduced sum is 1429730448 and the second word becomes 37811.
  w.a[0] = -70000, w.b[0] = 12;
  const harness::Outcome o = run(kFromSaved, w, {{kFar, 8}});
  EXPECT_EQ(rd32(kFar), dist(w.x[0], w.z[0], w.a[1], w.b[1]));
  EXPECT_EQ(rd32(kFar + 4), dist(w.x[1], w.z[1], w.a[0], w.b[0]));
  ASSERT_EQ(o.calls.size(), 2u);
  EXPECT_EQ(o.calls[1].a[0], sx(square_sum(w.a[0] - w.x[1], w.b[0] - w.z[1])));
  EXPECT_EQ(o.cycles, 73u);
  for (u32 r = 16; r <= 23; ++r) EXPECT_EQ(o.ctx.gpr[r].hi, 0x5000000000000000ull + r) << r;
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
}

TEST_F(Separation, SavedPositionsEnteredDirectlyWithT1AndT4) {
  constexpr u32 kDest = 0x100000, kSource = 0x200000;
  const harness::Outcome o = run(
      kSaved, World{},
      {{kDest, 4}, {kDest + 8, 4}, {kDest + 0x10, 4}, {kDest + 0x18, 4}, {kG, 8}, {kGp - 0x6510, 4}},
      [](EeContext& c) {
        // The pattern makes untouched words recognisable: y and the fourth word of each
        // destination entry must still hold 0xAB bytes.
        std::memset(ram(kDest), 0xAB, 0x20);
        for (u32 i = 0; i < 2; ++i) {
          wr32(kSource + 0xB8A0 * i + 4, 0x1000 + i);
          wr32(kSource + 0xB8A0 * i + 0xC, 0x2000 + i);
        }
        // The flag words start nonzero so that clearing them can be seen.
        wr32(kG, 5), wr32(kG + 4, 6);
        c.gpr[t1].lo = kDest;
        c.gpr[t4].lo = kSource;
      });
  EXPECT_EQ(rd32(kDest), 0x1000u);
  EXPECT_EQ(rd32(kDest + 8), 0x2000u);
  EXPECT_EQ(rd32(kDest + 0x10), 0x1001u);
  EXPECT_EQ(rd32(kDest + 0x18), 0x2001u);
  EXPECT_EQ(rd32(kDest + 4), 0xABABABABu);
  EXPECT_EQ(rd32(kG), 0u);
  EXPECT_EQ(rd32(kG + 4), 0u);
  EXPECT_EQ(rd32(kGp - 0x6510), 100u);
  // Keeps only the stores near gp, which drops those to the destination at 0x100000. Their order
  // is part of the check: the second flag word, then the word set to 100, then the first flag
  // word.
  std::vector<u32> tail;
  for (const harness::Span& s : o.stores)
    if (s.addr >= kGp - 0x7000) tail.push_back(s.addr);
  EXPECT_EQ(tail, (std::vector<u32>{kG + 4, kGp - 0x6510, kG}));
  EXPECT_EQ(o.ctx.gpr[t1].lo, kDest);
  EXPECT_EQ(o.ctx.gpr[t4].lo, kSource);
  EXPECT_EQ(o.cycles, 25u);
}

TEST_F(Separation, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  harness::Setup s{.init =
                       [](EeContext& c) {
                         place(apart(0x3000));
                         // Entries inside the routines read spilled values from the stack, so the
                         // slots it expects are filled as if the earlier code had run.
                         wr32(kSp + 0x20, kR[0] + 0x51C), wr32(kSp + 0x24, kR[1] + 0x51C);
                         wr32(kSp + 0x10, 0), wr32(kSp + 0x14, 0x2000);
                         wr32(kSp, 1), wr32(kSp + 4, 1);
                         wr64(kSp + 0x70, 0x1000);   // the saved-distance routine's ra
                         wr64(kSp + 0x100, 0x1000);  // the separation's ra
                         c.gpr[sp].lo = kSp;
                         c.gpr[gp].lo = kGp;
                         c.gpr[s0].lo = kR[0], c.gpr[s1].lo = kR[1];
                         c.gpr[s3].lo = kR[0] + 0x51C, c.gpr[s4].lo = kR[1] + 0x51C;
                         c.gpr[s5].lo = kS, c.gpr[s6].lo = kG, c.gpr[s7].lo = 0x2000;
                         c.gpr[fp].lo = 0x1D00;
                         c.gpr[t1].lo = kS, c.gpr[t4].lo = kR[0];
                         c.gpr[t5].lo = 1, c.gpr[t9].lo = 4;  // the loops' last turn
                         c.gpr[t6].lo = kR[1], c.gpr[t7].lo = kR[0];
                         c.gpr[t2].lo = 1;
                         // At these entries some registers play another role than in the
                         // separation's main loop. Their values replace the common ones above, and
                         // the loops among them start on their last turn, so the sweep ends within
                         // its dispatch limit.
                         switch (harness::sweep_address()) {
                           case 0x371958: c.gpr[t7].lo = kS + 0x10; break;
                           case 0x371410:  // the saved positions' loop: its last turn
                             c.gpr[t5].lo = kS + 0x10, c.gpr[t6].lo = kR[1], c.gpr[t3].lo = 0xB8A0;
                             break;
                           case 0x371A98:
                           case 0x371AE0:  // the saved-distance loop: its last turn
                             c.gpr[s0].lo = 1, c.gpr[s1].lo = kS, c.gpr[s2].lo = kFar + 4;
                             c.gpr[s3].lo = 1, c.gpr[s4].lo = kSp + 4;
                             break;
                           default: break;
                         }
                       },
                   .max_dispatches = 200,
                   .writes = separation_writes() + Spans{{kFar, 8}, {kGp - 0x6510, 4}},
                   .frame = 0x110};
  const std::vector<u32> mine = harness::entries_in<V>({{kSaved, 0x371B18}});
  EXPECT_EQ(mine.size() - 1, 12u);
  const auto failures = harness::sweep_entries<V>(mine, s);
  // Each failing entry is reported on its own, and ADD_FAILURE does not stop the test, so one run
  // lists them all.
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

TEST_F(Separation, TheUnitsOtherEntriesStillMiss) {
  u14_checks::other_entries_miss<V>(
      {{0x370000, 0x374000}}, 219);
}

}  // namespace
