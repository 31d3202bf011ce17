// The sphere overlap and push-apart 0x377338 (entered through 0x377AE0) and
// the radii pair 0x377AE8 in unit 0x374000 (with the harness probes). The
// square root 0x3985D8 answers from the host's single-precision sqrt (and
// spoils t9, as a callee may), the direction 0x366108 with the angle each
// case names, both as scripted stand-ins; every other unit is a recording
// stub. The sine table at 0x4FCE88 (0x1400 halves, 4096 sin(2 pi i / 4096)),
// the records, their data blocks, the snapshots at 0x8A7A90 and the radius
// lists are fixtures.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <tuple>
#include <vector>

#include "tests/generated/common/fixed_point.h"
#include "tests/generated/common/rpc_stub.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

// Runs a sphere push-apart routine and a radius-setting routine on records built in emulated
// memory, and compares what they leave there with results worked out on the host. For the
// push-apart, a pair of bodies is written into two records, their data blocks and snapshots, and
// the same bodies go to a host model; the six correction words, the order of the calls and the
// kept registers must then agree. The direction stub's answer is fixed while the run is being
// prepared, so each run needs its setup built with the direction that its expected result uses.
// The radius tests build their own records and compare with listed sets.
RPC_STUB_SCRIPTED_UNIT(00364000)
RPC_STUB_SCRIPTED_UNIT(00398000)

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x374000>;

constexpr u32 kOverlap = 0x377338, kWayIn = 0x377AE0, kRadiiPair = 0x377AE8, kRadii = 0x377B58;
constexpr u32 kSqrt = 0x3985D8, kDirection = 0x366108;
constexpr u32 kSin = 0x4FCE88, kSnapA = 0x8A7A90, kSnapB = 0x8A7AA0;
// The two records lie 0xB8A0 apart and the blocks 0x100 apart, so the 0x600 and 0x40 bytes that
// place fills for one body don't reach the other's.
constexpr u32 kA = 0x879640, kB = 0x879640 + 0xB8A0, kBlockA = 0x120000, kBlockB = 0x120100, kSp = 0x1F0000;

// Four unsigned halves, spread by place over a 16-byte entry at +0, +4, +8 and +0xC. A radius of 0
// takes the sphere out of every pair.
struct Sphere {
  u16 x = 0, y = 0, z = 0, r = 0;
};

// Host-side description of one record. Fields left out of an initializer are zero, so a test names
// just what matters to it; with the default spheres there is no contact at all.
struct Body {
  i32 x = 0, y = 0, z = 0;  // +0x51C, +0x520, +0x524
  i32 mx = 0, mz = 0;       // +4, +0xC
  i16 facing = 0;           // +0x1A
  u8 closing = 0;           // the data block's +0x2C
  // Coordinates here are 16-bit and independent of x, y, z above: contact is judged from the
  // spheres, while facing, closing and the corrections work from the 32-bit position.
  std::array<Sphere, 8> s{};
  std::array<u32, 3> snap{};  // the snapshot's words
};

i32 sine(u32 i) { return fixed_point::host_sine(i); }
void place_tables() {
  for (u32 i = 0; i < 0x1400; ++i) wr16(kSin + 2 * i, static_cast<u16>(sine(i)));
}
// The angle is masked to 12 bits, so a full turn is 0x1000 and negative angles wrap into range.
i32 S(u32 a) { return sine(a & 0xFFF); }
// The quarter turn is added after the mask, so the index can reach 0xFFF + 0x400 = 0x13FF. That is
// the last of the 0x1400 table entries; masking again would give the same value but leave the tail
// of the table unused.
i32 C(u32 a) { return sine((a & 0xFFF) + 0x400); }

void place(u32 rec, u32 block, u32 snap, const Body& b) {
  // The filler must go in before the fields are written. What no line below sets stays 0xAA, so a
  // routine reading a field that the tests don't supply gets a conspicuous value, not a zero.
  std::memset(ram(rec), 0xAA, 0x600);
  std::memset(ram(block), 0, 0x40);
  wr32(rec + 0xC0, block);
  *ram(block + 0x2C) = b.closing;
  wr32(rec + 0x51C, static_cast<u32>(b.x));
  wr32(rec + 0x520, static_cast<u32>(b.y));
  wr32(rec + 0x524, static_cast<u32>(b.z));
  wr32(rec + 4, static_cast<u32>(b.mx));
  wr32(rec + 0xC, static_cast<u32>(b.mz));
  wr16(rec + 0x1A, static_cast<u16>(b.facing));
  // The half between each pair of written halves keeps the 0xAA filler, so reading a coordinate as
  // a whole word would bring in 0xAAAA above it.
  for (u32 i = 0; i < 8; ++i) {
    wr16(rec + 0x308 + 16 * i, b.s[i].x);
    wr16(rec + 0x308 + 16 * i + 4, b.s[i].y);
    wr16(rec + 0x308 + 16 * i + 8, b.s[i].z);
    wr16(rec + 0x308 + 16 * i + 0xC, b.s[i].r);
  }
  // A leading half and then three words from +4: 16 bytes in all, which is just the distance
  // between the two snapshots.
  wr16(snap, 100);
  for (u32 k = 0; k < 3; ++k) wr32(snap + 4 + 4 * k, b.snap[k]);
}

// ---- a host model of the routine's rules, in 32-bit integers ---------------------------

i32 t12(i64 p) {
  // The product is cut to 32 bits first, then divided by 4096 toward zero. Adding 0xFFF to
  // negatives does that: -1 becomes 4094 >> 12 = 0, where a bare shift would give -1.
  const i32 v = static_cast<i32>(p);
  return (v < 0 ? v + 0xFFF : v) >> 12;
}
// Negative input, which a wrapped sum of squares can give, answers 0 and so avoids converting a
// NaN to an integer. The fraction is dropped: 1300 gives 36.
i32 isqrt(i32 v) { return v < 0 ? 0 : static_cast<i32>(std::sqrt(static_cast<float>(v))); }
// Keeps the low 16 bits as a signed value, so coordinates behave as a ring: 0xFFF0 - 0x0010 =
// 65504 comes out as -32.
i32 half(i32 v) { return static_cast<i16>(v); }
// Turns a 16-bit facing into a 12-bit angle measured from +x toward +z. Facing 0 gives 0x400 (+z),
// 0x4000 gives 0 and -0x4000 gives 0x800. The result runs from -0x3FF to 0xC00, so callers mask it
// before using it as an angle.
i32 quarter_turns(i16 facing) { return 0x400 - facing / 16; }  // before the mask
// Size of an angle difference regardless of its sign, from 0 to 0x800: -0x100 masks to 0xF00 and
// folds to 0x100.
i32 fold(i32 d) {
  d &= 0xFFF;
  return d >= 0x800 ? 0x1000 - d : d;
}

// The corrections come with the intermediate results that the tests check separately. v stays all
// zero when the overlap is 0.
struct Result {
  std::array<i32, 6> v{};  // A's x, y, z, B's x, y, z
  i32 overlap = 0;
  bool closing = false;
  u32 pairs = 0;  // the square roots of sphere pairs
};

// Takes the largest sphere overlap, lets the closing test raise it, then shares it between the
// bodies by how far each has moved. dir matters only after the overlap is settled, so a caller
// that wants just the overlap or the closing flag may pass any direction.
Result model(const Body& a, const Body& b, i32 dir) {
  Result out;
  i32 t9 = 0;
  for (const Sphere& p : a.s) {
    if (p.r == 0) continue;
    for (const Sphere& q : b.s) {
      if (q.r == 0) continue;
      // The sum wraps at 16 bits like the coordinates: 0xFFF0 + 0x20 leaves 16.
      const i32 r = (p.r + q.r) & 0xFFFF;
      const i32 dx = half(q.x - p.x), dy = half(q.y - p.y), dz = half(q.z - p.z);
      // A cheap box test before the root. A difference equal to the sum of the radii already rules
      // the pair out, and a pair dropped here costs no square root call, which is why the count
      // comes after it.
      if (std::abs(dx) >= r || std::abs(dy) >= r || std::abs(dz) >= r) continue;
      ++out.pairs;
      // This can be negative, as the box test lets corners through. Since t9 starts at 0 and only
      // a larger value replaces it, such a pair has no effect.
      const i32 ov = half(r - isqrt(dx * dx + dy * dy + dz * dz));
      if (ov > t9) t9 = ov;
    }
  }
  // Differences and their absolute values wrap in 32 bits, as the routine's SUBU, XOR and SUBU do.
  const auto wrapped_abs = [](i32 x, i32 y) {
    const u32 d = static_cast<u32>(x) - static_cast<u32>(y);
    return static_cast<i32>(static_cast<i32>(d) < 0 ? 0u - d : d);
  };
  // Both blocks must have the flag set. A sphere overlap is enough whatever the heights; without
  // one, the heights have to be less than 300 apart.
  if (a.closing && b.closing && (t9 > 0 || wrapped_abs(a.y, b.y) < 300)) {
    const u32 aa = quarter_turns(a.facing) & 0xFFF, ab = quarter_turns(b.facing) & 0xFFF;
    // A point 200 ahead of each body along its facing. For x = 0 facing +x that is 200, and for x
    // = 600 facing -x it is 400, which leaves 200 between them.
    const i32 ax = a.x + t12(200 * C(aa)), az = a.z + t12(200 * S(aa));
    const i32 bx = b.x + t12(200 * C(ab)), bz = b.z + t12(200 * S(ab));
    const i32 dx = static_cast<i32>(static_cast<u32>(bx) - static_cast<u32>(ax));
    const i32 dz = static_cast<i32>(static_cast<u32>(bz) - static_cast<u32>(az));
    // B's motion relative to A's, in unsigned arithmetic so that extreme motions wrap and don't
    // overflow.
    const u32 wx = static_cast<u32>(b.mx) - static_cast<u32>(a.mx), wz = static_cast<u32>(b.mz) - static_cast<u32>(a.mz);
    // Negative when the relative motion shortens the gap between the front points: a gap of 200
    // with motions 10 and -10 gives 200 * -20 = -4000. Only the low 32 bits count, so a huge
    // product can change its sign.
    const i32 dot = static_cast<i32>(static_cast<u32>(dx) * wx + static_cast<u32>(dz) * wz);
    if (wrapped_abs(dx, 0) <= 499 && wrapped_abs(dz, 0) <= 499 && dot < 0) {
      out.closing = true;
      // A floor, not a fixed value: an overlap already above 400 is kept.
      if (t9 < 400) t9 = 400;
    }
  }
  out.overlap = t9;
  if (t9 <= 0) return out;
  // Distance from the snapshot to the present position. Only the low half of each snapshot word
  // takes part: a body at 0 with 0xFFFFFFE2 in its snapshot has 0 - 0xFFE2, which wraps to 30.
  const auto moved = [](const Body& r) {
    const i32 dx = half(r.x - static_cast<i32>(r.snap[0] & 0xFFFF));
    const i32 dy = half(r.y - static_cast<i32>(r.snap[1] & 0xFFFF));
    const i32 dz = half(r.z - static_cast<i32>(r.snap[2] & 0xFFFF));
    return isqrt(dx * dx + dy * dy + dz * dz) & 0xFFFF;
  };
  i32 ma = moved(a), mb = moved(b);
  i32 s0 = quarter_turns(a.facing);
  // A's angle is to lie within a quarter turn of the direction to B. Beyond that it is turned half
  // round, so pushing A back along it still moves A away from B.
  if (fold(s0 - dir) > 0x400) s0 = half(s0 + 0x800);
  i32 tb = quarter_turns(b.facing);
  // B is measured against the opposite direction, from B to A. 0xC00 in place of 0x400 is the same
  // half turn that A gets: facing 0x4000 goes from 0 to 0x800.
  if (fold(tb - (dir + 0x800)) > 0x400) tb = (0xC00 - b.facing / 16) & 0xFFFF;
  const u32 aa = s0 & 0xFFF, ab = tb & 0xFFF;
  // Each body is first carried along by the other's movement, along the other's angle. This uses
  // the true movements, so it has to come before zeros are replaced by 1 for the sharing.
  i32 ax = a.x + t12(C(ab) * mb), az = a.z + t12(S(ab) * mb);
  i32 bx = b.x + t12(C(aa) * ma), bz = b.z + t12(S(aa) * ma);
  if (ma == 0 && mb == 0) ma = mb = 1;
  const i32 sum = ma + mb == 0 ? 1 : ma + mb;
  // The body that moved more gives way more. Both divisions truncate, so the shares can add up to
  // slightly less than the overlap: 5 split between equal movements gives 2 and 2.
  const i32 pa = t9 * ma / sum, pb = t9 * mb / sum;
  // Each body backs off along its own angle, so the share is subtracted. With angles 0 and 0x800,
  // A goes toward -x and B toward +x.
  ax -= t12(C(aa) * pa), az -= t12(S(aa) * pa);
  bx -= t12(C(ab) * pb), bz -= t12(S(ab) * pb);
  // Stored as displacements from the present position, not as new positions; height is left alone.
  out.v = {ax - a.x, 0, az - a.z, bx - b.x, 0, bz - b.z};
  // Division rounds toward zero, so opposite corrections stay the same size: -35 and 35 become -17
  // and 17.
  if (!out.closing)
    for (i32& w : out.v) w /= 2;
  return out;
}

// ---- the runs ----------------------------------------------------------------------------

harness::Spans correction_writes() { return {{kA + 0x3E8, 12}, {kB + 0x3E8, 12}}; }

// Collects both records' vectors in the order of Result::v, so that the two arrays compare
// directly. It reads whatever the latest run left in memory.
std::array<i32, 6> corrections() {
  std::array<i32, 6> v{};
  for (u32 k = 0; k < 3; ++k) {
    v[k] = static_cast<i32>(rd32(kA + 0x3E8 + 4 * k));
    v[3 + k] = static_cast<i32>(rd32(kB + 0x3E8 + 4 * k));
  }
  return v;
}

// The direction in twelve bits as the game's routine would give it.
i32 direction_of(i32 x, i32 z) {
  // The mask brings negative angles into range: a quarter turn toward -z is -1024 and becomes
  // 0xC00. The scale matches quarter_turns, with 0 along +x and 0x400 along +z.
  return static_cast<i32>(std::lround(std::atan2(double(z), double(x)) / (2 * std::numbers::pi) * 4096)) & 0xFFF;
}

// Fixture for both routines' tests. The square root is scripted once per test, the direction anew
// by each call of setup.
class Overlap : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    rpc_stub::reset();
    // The stub uses the same isqrt as the model, so rounding of the root can't make the two
    // disagree.
    rpc_stub::script(kSqrt, [](EeContext& c, const rpc_stub::Call& k, unsigned) {
      c.gpr[v0].lo = sx(static_cast<u32>(isqrt(static_cast<i32>(k.arg[0]))));
      c.gpr[t9].lo = 0xDEADBEEF;  // a callee's scratch
    });
  }
  // Scripts the direction at once, while the memory is filled later, when init runs. The bodies
  // are captured by value, so the Setup doesn't depend on the caller's variables.
  static harness::Setup setup(const Body& a, const Body& b, i32 dir) {
    rpc_stub::script(kDirection, rpc_stub::returns(sx(static_cast<u32>(dir))));
    return {.init = from_marked(kSp,
                                [a, b](EeContext& c) {
                                  rpc_stub::clear_log();
                                  place_tables();
                                  place(kA, kBlockA, kSnapA, a);
                                  place(kB, kBlockB, kSnapB, b);
                                  c.gpr[a0].lo = kA;
                                  c.gpr[a1].lo = kB;
                                }),
            .memory = {{ram(kA + 0x3E8), 12}, {ram(kB + 0x3E8), 12}},
            .writes = correction_writes()};
  }
  // The overlap through its way in, checked against the model.
  static harness::Outcome expect_model(const Body& a, const Body& b) {
    // B's position minus A's; the same value goes to the model and to the stub, so both choose the
    // same half turns.
    const i32 dir = direction_of(b.x - a.x, b.z - a.z);
    const Result want = model(a, b, dir);
    const harness::Outcome o = harness::checked_run(kWayIn, setup(a, b, dir));
    EXPECT_EQ(corrections(), want.v);
    EXPECT_EQ(corrections()[1], 0);
    EXPECT_EQ(corrections()[4], 0);
    // The square roots of the pairs, then both movements and the direction.
    std::vector<u32> calls(want.pairs, kSqrt);
    // Without an overlap the routine must stop after the pair roots, so neither movement nor
    // direction may be asked for.
    if (want.overlap > 0) {
      calls.insert(calls.end(), {kSqrt, kSqrt, kDirection});
      // Calling back() on an empty list is undefined, so that case is reported as a failure of its
      // own.
      if (o.calls.empty()) {
        ADD_FAILURE() << "no call, where the direction was asked";
      } else {
        const harness::StubCall& d = o.calls.back();
        // The stub's answer is fixed in advance, so a wrong question would not show in the
        // corrections; the arguments need this check of their own.
        EXPECT_EQ(d.a[0], sx(static_cast<u32>(b.x - a.x)));
        EXPECT_EQ(d.a[1], sx(static_cast<u32>(b.z - a.z)));
      }
    }
    EXPECT_EQ(call_targets(o), calls);
    EXPECT_TRUE(harness::registers_kept(
        o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, t8, t9, sp, ra}));
    // sp stands in the list above, so its value after the return is checked here by itself.
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    return o;
  }
};

Sphere sph(u16 x, u16 y, u16 z, u16 r) { return {x, y, z, r}; }

// Facing halves for the 12-bit angles 0 (toward +x) and 0x800 (toward -x).
constexpr i16 kFaceX = 0x4000, kFaceMinusX = -0x4000;

// No sphere of nonzero radius, not closing in: the vectors cleared, nothing
// called, the routine's own 210 cycles with the way in.
TEST_F(Overlap, NoContactLeavesTheVectorsAtZero) {
  Body a{.x = 100, .z = 100, .facing = kFaceX}, b{.x = 150, .z = 100, .facing = kFaceMinusX};
  a.s[3] = sph(0, 0, 0, 0), b.s[0] = sph(0, 0, 0, 0);
  const harness::Outcome o = expect_model(a, b);
  EXPECT_EQ(corrections(), (std::array<i32, 6>{}));
  EXPECT_EQ(o.cycles, 2u + 208u);
  EXPECT_TRUE(o.calls.empty());
}

// The sphere pairs' charges: with A's sphere 0 in play, each of B's spheres
// of radius 0 costs its test (3); one of B's whose x lies beyond the sum of
// the radii costs the test and the block to the first distance test (23).
TEST_F(Overlap, ThePairTestsChargeByBsRadiusAndDistance) {
  const struct {
    const char* what;
    u16 r2;
    u64 own;
  } cases[] = {{"B's spheres all of radius 0", 0, 8 * 3}, {"B's sphere 2 too far in x", 60, 7 * 3 + 3 + 23}};
  // The second case has spheres 1000 apart in x against radii adding up to 120, and costs 7 * 3 +
  // 3 + 23 = 47 cycles.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Body a{.x = 100, .z = 100, .facing = kFaceX}, b{.x = 150, .z = 100, .facing = kFaceMinusX};
    a.s[0] = sph(100, 50, 100, 60);
    b.s[2] = sph(1100, 50, 100, k.r2);
    expect_model(a, b);
    EXPECT_EQ(corrections(), (std::array<i32, 6>{}));
    // Measures the stretch between the two addresses alone, so the setup and the end of the
    // routine don't enter the count.
    EXPECT_EQ(harness::own_cycles(kWayIn, 0x3773F8, 0x3774C0, setup(a, b, direction_of(50, 0))).own, k.own);
  }
}

// The closing test alone: no sphere contact, the two close and moving toward
// each other; the overlap becomes 400 and the correction is not halved.
TEST_F(Overlap, TheClosingTestAloneGivesAFullCorrection) {
  // The snapshot is -30 in x against a position of 0, and B's is 590 against 600, which gives the
  // unequal movements that the shares need.
  Body a{.x = 0, .y = 0, .z = 0, .mx = 10, .facing = kFaceX, .closing = 1, .snap = {0xFFFFFFE2u, 0, 0}};
  Body b{.x = 600, .y = 0, .z = 0, .mx = -10, .facing = kFaceMinusX, .closing = 1, .snap = {590, 0, 0}};
  const Result want = model(a, b, 0);
  EXPECT_TRUE(want.closing);
  EXPECT_EQ(want.overlap, 400);
  expect_model(a, b);
  // mA = 30, mB = 10: shares 300 and 100, A carried -10 by B's movement.
  EXPECT_EQ(corrections(), (std::array<i32, 6>{-310, 0, 0, 130, 0, 0}));
  // The frame: the flag, both heights, C and S of A's angle.
  const u32 f = kSp - 0x150;
  // The frame lies below the stack pointer once the routine has returned, so these reads count on
  // nothing having written there since the run.
  EXPECT_EQ(rd32(f + 0x80), 1u);
  EXPECT_EQ(rd32(f + 0x84), 0u);
  EXPECT_EQ(rd32(f + 0x88), 0u);
  EXPECT_EQ(rd32(f + 0x8C), 4096u);
  EXPECT_EQ(rd32(f + 0x90), 0u);
}

// B's eight spheres copied whole to the frame (sp+0-+0x7F), the words
// between the halves too; the overlap 400 saved at sp+0xA0.
TEST_F(Overlap, BsSpheresAreCopiedToTheFrame) {
  Body a{.x = 0, .mx = 10, .facing = kFaceX, .closing = 1, .snap = {0xFFFFFFE2u, 0, 0}};
  Body b{.x = 600, .mx = -10, .facing = kFaceMinusX, .closing = 1, .snap = {590, 0, 0}};
  // Radii of 0 keep the spheres out of contact, so the overlap comes from the closing test alone
  // while the copy still has recognizable contents.
  for (u16 i = 0; i < 8; ++i) b.s[i] = sph(0x1000 + i, 0x2000 + i, 0x3000 + i, 0);
  harness::Setup s = setup(a, b, 0);
  // The marks go in after the ordinary init, because place fills the record with 0xAA and would
  // wipe them out.
  s.init = harness::chained(s.init, [](EeContext&) {
             for (u32 i = 0; i < 8; ++i) {
               wr16(kB + 0x308 + 16 * i + 2, static_cast<u16>(0xA0 + i));
               wr32(kB + 0x308 + 16 * i + 0xE, 0x0B0C0D0E + i);
             }
           }).init;
  harness::checked_run(kWayIn, s);
  const u32 f = kSp - 0x150;
  // Compares with the record's bytes in memory and not with b.s, so that the marks between the
  // halves count too.
  EXPECT_EQ(std::memcmp(ram(f), ram(kB + 0x308), 0x80), 0);
  EXPECT_EQ(rd16(f + 2), 0xA0u);
  EXPECT_EQ(rd32(f + 0xA0), 400u);
}

// Neither moved since its snapshot: neither is carried, both movements then
// count as 1 and each takes half the overlap (35) along its own facing,
// halved again as not closing in.
TEST_F(Overlap, NoMovementSharesTheOverlapEqually) {
  Body a{.x = 1000, .z = 2000, .facing = kFaceX, .snap = {1000, 0, 2000}};
  Body b{.x = 1050, .z = 2000, .facing = kFaceMinusX, .snap = {1050, 0, 2000}};
  a.s[0] = sph(100, 50, 100, 60);
  b.s[0] = sph(150, 50, 100, 60);  // 50 apart: overlap 70
  EXPECT_EQ(model(a, b, 0).overlap, 70);
  expect_model(a, b);
  EXPECT_EQ(corrections(), (std::array<i32, 6>{-17, 0, 0, 17, 0, 0}));
}

TEST_F(Overlap, TheSpheresAndTheClosingTestAgreeWithTheModel) {
  const auto body = [](i32 x, i32 y, i32 z, i16 facing, u8 closing, std::array<u32, 3> snap, i32 mx = 0,
                       i32 mz = 0) {
    return Body{.x = x, .y = y, .z = z, .mx = mx, .mz = mz, .facing = facing, .closing = closing, .snap = snap};
  };
  // closing and overlap are the results expected of the model. They are checked before the routine
  // runs, so the model is held to stated numbers as well.
  struct Case {
    const char* what;
    Body a, b;
    bool closing;
    i32 overlap;
  };
  std::vector<Case> cases;
  {
    Case k{"the largest of several pairs, zero radii skipped", body(0, 0, 0, 0x1230, 0, {7, 3, 0xFFF0}),
           body(400, 0, 300, 0x7770, 0, {390, 0, 290}), false, 0};
    k.a.s = {sph(10, 0, 10, 50), sph(0, 0, 0, 0), sph(200, 20, 200, 80), sph(60, 0, 60, 30)};
    k.b.s = {sph(40, 0, 30, 40), sph(230, 10, 180, 0), sph(240, 30, 210, 70), sph(1000, 0, 0, 10)};
    // Three pairs pass the box test, with overlaps 54, 108 and 34, so 108 stands. Direction 0 will
    // do here, as the overlap doesn't depend on it.
    k.overlap = model(k.a, k.b, 0).overlap;
    cases.push_back(k);
  }
  {
    Case k{"coordinates 65504 apart wrap to 32", body(-5000, 10, 7000, -0x2468, 0, {0xFFFFEC00u, 10, 7100}),
           body(-4800, 10, 7200, 0x0F00, 0, {0xFFFFED00u, 40, 7200}), false, 48};
    // The x difference wraps to -32, so the spheres are 32 apart with radii adding up to 80:
    // overlap 48.
    k.a.s[0] = sph(0x0010, 5, 5, 40);
    k.b.s[0] = sph(0xFFF0, 5, 5, 40);
    cases.push_back(k);
  }
  {
    Case k{"the radii's sum wrapping to 16", body(0, 0, 0, 0, 0, {}), body(30, 0, 0, 0, 0, {}), false, 0};
    // With the sum down to 16, the x difference of 20 is too large and the pair drops out before
    // any root.
    k.a.s[0] = sph(100, 100, 100, 0xFFF0);
    k.b.s[0] = sph(120, 100, 100, 0x20);
    cases.push_back(k);
  }
  {
    Case k{"A facing away is turned half round", body(0, 0, 0, kFaceMinusX, 0, {0xFFFFFFF6u, 0, 0}),
           body(90, 0, 0, kFaceX, 0, {90, 0, 0xFFFFFFEC}), false, 20};
    // The direction is 0 and A's angle 0x800, so A is turned to 0. B's angle 0 is just as far from
    // 0x800 and is turned as well.
    k.a.s[0] = sph(0, 0, 0, 50);
    k.b.s[0] = sph(80, 0, 0, 50);
    cases.push_back(k);
  }
  {
    Case k{"B facing away is turned by its own rule", body(0, 0, 0, kFaceX, 0, {0, 0, 25}),
           body(60, 0, 60, 0x2000, 0, {60, 7, 50}), false, 0};
    // The direction is 0x200 and so is B's angle, half a turn from the 0xA00 it is measured
    // against; its rule gives 0xC00 - 0x200 = 0xA00. A, at angle 0, is within a quarter turn and
    // stays.
    k.a.s[0] = sph(0, 0, 0, 50);
    k.b.s[0] = sph(30, 0, 30, 50);
    k.overlap = model(k.a, k.b, direction_of(60, 60)).overlap;
    cases.push_back(k);
  }
  {
    Case k{"closing with an overlap above 400 keeps it",
           body(0, 0, 0, kFaceX, 1, {0xFFFFFFF0u, 0, 0}, 5, 0), body(700, 900, 0, kFaceMinusX, 1, {720, 900, 0}, -5, 0),
           true, 450};
    // Radii of 300 each at distance 150 give 450. The heights are 900 apart, but an overlap opens
    // the closing test without them.
    k.a.s[0] = sph(0, 0, 0, 300);
    k.b.s[0] = sph(150, 0, 0, 300);
    cases.push_back(k);
  }
  {
    Case k{"heights 300 apart and no overlap: no closing test",
           body(0, 0, 0, kFaceX, 1, {}, 10, 0), body(600, 300, 0, kFaceMinusX, 1, {}, -10, 0), false, 0};
    cases.push_back(k);
  }
  {
    Case k{"heights 299 apart: closing", body(0, 0, 0, kFaceX, 1, {}, 10, 0),
           body(600, -299, 0, kFaceMinusX, 1, {600, 0, 0}, -10, 0), true, 400};
    cases.push_back(k);
  }
  {
    Case k{"one data block not taking part", body(0, 0, 0, kFaceX, 1, {}, 10, 0),
           body(600, 0, 0, kFaceMinusX, 0, {}, -10, 0), false, 0};
    cases.push_back(k);
  }
  {
    // The front points lie at 200 and 700, and the limit of 499 is the last value accepted.
    Case k{"front points 500 apart", body(0, 0, 0, kFaceX, 1, {}, 10, 0),
           body(900, 0, 0, kFaceMinusX, 1, {}, -10, 0), false, 0};
    cases.push_back(k);
  }
  {
    Case k{"front points 499 apart", body(0, 0, 0, kFaceX, 1, {}, 10, 0),
           body(899, 0, 0, kFaceMinusX, 1, {}, -10, 0), true, 400};
    cases.push_back(k);
  }
  {
    Case k{"moving apart", body(0, 0, 0, kFaceX, 1, {}, -10, 0), body(600, 0, 0, kFaceMinusX, 1, {}, 10, 0), false, 0};
    cases.push_back(k);
  }
  {
    // The motions differ in z only, while the front points differ in x only. The product is
    // exactly 0, and the test wants it below 0.
    Case k{"motions' product 0", body(0, 0, 0, kFaceX, 1, {}, 0, 7), body(600, 0, 0, kFaceMinusX, 1, {}, 0, -7), false,
           0};
    cases.push_back(k);
  }
  {
    // The motions differ by -0xFFFFFFFE, which wraps to 2. Times the gap of 400 in z this gives
    // 800, so bodies that really approach each other count as not closing.
    Case k{"closing in z with a product wrapping 32 bits", body(0, 0, 0, 0, 1, {0, 0, 0xFFFFFF00u}, 0, 0x7FFFFFFF),
           body(0, 0, 400, 0, 1, {0, 0, 400}, 0, -0x7FFFFFFF), false, 0};
    cases.push_back(k);
  }
  {
    Case k{"a pair apart in y only", body(0, 0, 0, kFaceX, 0, {}), body(50, 0, 0, kFaceMinusX, 0, {}), false, 0};
    k.a.s[0] = sph(100, 50, 100, 60);
    k.b.s[0] = sph(150, 500, 100, 60);
    cases.push_back(k);
  }
  {
    Case k{"a pair apart in z only", body(0, 0, 0, kFaceX, 0, {}), body(50, 0, 0, kFaceMinusX, 0, {}), false, 0};
    k.a.s[0] = sph(100, 50, 100, 60);
    k.b.s[0] = sph(150, 50, 600, 60);
    cases.push_back(k);
  }
  {
    // Each difference 150 below the sum 200, the distance 259: an overlap of -59 raises nothing.
    Case k{"a pair in the box but beyond the radii", body(0, 0, 0, kFaceX, 0, {}), body(50, 0, 0, kFaceMinusX, 0, {}),
           false, 0};
    k.a.s[0] = sph(100, 100, 100, 100);
    k.b.s[0] = sph(250, 250, 250, 100);
    cases.push_back(k);
  }
  // Heights and front points -2^31 apart: their absolute values stay negative, below 300 and 500.
  cases.push_back(Case{"heights 2^31 apart: closing", body(0, 0x40000000, 0, kFaceX, 1, {}, 10, 0),
                       body(600, -0x40000000, 0, kFaceMinusX, 1, {600, 0, 0}, -10, 0), true, 400});
  // The relative motion is -1, an odd number, on purpose: 2^31 times an odd number keeps the sign
  // bit and stays negative, while an even one would wrap to 0 and fail the test.
  cases.push_back(Case{"front points 2^31 apart in x: closing",
                       body(0, 0, 0, kFaceX, 1, {}, 0, 0), body(INT32_MIN + 400, 0, 0, kFaceMinusX, 1, {}, -1, 0),
                       true, 400});
  cases.push_back(Case{"front points 2^31 apart in z: closing",
                       body(0, 0, 0, 0, 1, {}, 0, 0), body(0, 0, INT32_MIN + 400, INT16_MIN, 1, {}, 0, -1), true,
                       400});
  // Facing 0 looks along +z and INT16_MIN along -z, so the front points are at 200 and 700 in z.
  cases.push_back(Case{"front points 500 apart in z", body(0, 0, 0, 0, 1, {}, 0, 10),
                       body(0, 0, 900, INT16_MIN, 1, {}, 0, -10), false, 0});
  cases.push_back(Case{"front points 499 apart in z", body(0, 0, 0, 0, 1, {}, 0, 10),
                       body(0, 0, 899, INT16_MIN, 1, {0, 0, 899}, 0, -10), true, 400});
  {
    // The direction 0x401: A facing 0 and B facing 0x800 are each 0x401 off, just past a quarter turn.
    Case k{"both facings 0x401 off the direction: both turned", body(1000, 0, 2000, kFaceX, 0, {990, 0, 2000}),
           body(998, 0, 3000, kFaceMinusX, 0, {998, 0, 2990}), false, 70};
    k.a.s[0] = sph(100, 50, 100, 60);
    k.b.s[0] = sph(150, 50, 100, 60);
    EXPECT_EQ(direction_of(-2, 1000), 0x401);
    EXPECT_EQ(fold(quarter_turns(kFaceX) - 0x401), 0x401);
    EXPECT_EQ(fold(quarter_turns(kFaceMinusX) - (0x401 + 0x800)), 0x401);
    cases.push_back(k);
  }
  // Negative differences, facings whose sines and cosines are negative and
  // negative motions: the signed products and the truncating shifts.
  for (const auto& [what, fa, fb, ma, mb] :
       {std::tuple{"closing from behind and below, third and second quadrants", i16{-0x5A00}, i16{0x3C00}, -20, 25},
        std::tuple{"closing, fourth and first quadrants", i16{-0x1C40}, i16{0x0E00}, 30, -35},
        std::tuple{"closing, both facings in the third quadrant", i16{-0x7000}, i16{-0x6400}, -15, -40}}) {
    Case k{what, body(-3000, 200, -4000, fa, 1, {0xFFFFF420u, 0xFFFFFF00u, 0xFFFFF060u}, ma, 15),
           body(-3150, 120, -4100, fb, 1, {0xFFFFF390u, 0xFFFFFFB0u, 0xFFFFF000u}, mb, -10), false, 0};
    // These coordinates are negative as signed halves. The largest sphere overlap is 260, from the
    // two first spheres 140 apart with radii adding up to 400.
    k.a.s[0] = sph(0xFF00, 0xFFE0, 0xFF10, 200);
    k.a.s[1] = sph(0x0040, 0xFFC0, 0xFFA0, 90);
    k.b.s[0] = sph(0xFEA0, 0xFFA0, 0xFEC0, 200);
    k.b.s[1] = sph(0xFFD0, 0xFF90, 0xFF60, 70);
    const Result m = model(k.a, k.b, direction_of(k.b.x - k.a.x, k.b.z - k.a.z));
    // Taken from the model, so for these cases the loop below tests the routine against the model
    // and not against stated numbers.
    k.closing = m.closing;
    k.overlap = m.overlap;
    EXPECT_GT(m.overlap, 0) << what;
    cases.push_back(k);
  }
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const Result want = model(k.a, k.b, direction_of(k.b.x - k.a.x, k.b.z - k.a.z));
    EXPECT_EQ(want.closing, k.closing);
    EXPECT_EQ(want.overlap, k.overlap);
    expect_model(k.a, k.b);
  }
}

// The word at 0x377334 is not the routine's: the way in branches to 0x377338.
TEST_F(Overlap, TheWayInAndTheStartAgree) {
  Body a{.x = 1000, .z = 2000, .facing = kFaceX, .snap = {990, 0, 2000}};
  Body b{.x = 1050, .z = 2000, .facing = kFaceMinusX, .snap = {1050, 0, 2000}};
  // Late entries in both lists, so the pair is found only if the loops run through to sphere 5 of
  // A and sphere 7 of B.
  a.s[5] = sph(100, 50, 100, 60);
  b.s[7] = sph(150, 50, 100, 60);
  const i32 dir = direction_of(50, 0);
  const harness::Outcome via = harness::checked_run(kWayIn, setup(a, b, dir));
  const harness::Outcome at = harness::checked_run(kOverlap, setup(a, b, dir));
  // Memory holds the second run's vectors here, those of the direct entry.
  EXPECT_EQ(corrections(), model(a, b, dir).v);
  EXPECT_EQ(via.cycles, at.cycles + 2);
  EXPECT_TRUE(harness::no_code_at({0x377334}));
}

TEST_F(Overlap, TheSweepOfItsEntries) {
  testsupport::StderrCapture quiet;
  // One setup has to serve entries in the middle of the code as well as the starts, so it also
  // fills the registers and frame words that earlier code would have left. The write spans take in
  // the radii, because the second routine's entries are swept too.
  harness::Setup s{.init = from_marked(kSp,
                                       [](EeContext& c) {
                                         rpc_stub::clear_log();
                                         place_tables();
                                         Body a{.closing = 1}, b{.x = 30, .closing = 1};
                                         // Spheres 10 apart with radii adding up to 40 overlap by
                                         // 30, so the code after the pair loop has work to do.
                                         a.s[0] = sph(0, 0, 0, 20), b.s[0] = sph(10, 0, 0, 20);
                                         place(kA, kBlockA, kSnapA, a);
                                         place(kB, kBlockB, kSnapB, b);
                                         std::memset(ram(kSp - 0x200), 0, 0x400);
                                         wr32(kSp + 0x30, 0x1000);
                                         wr32(kSp + 0x140, 0x1000);
                                         c.gpr[a0].lo = kA, c.gpr[a1].lo = kB;
                                         c.gpr[s4].lo = kA, c.gpr[s5].lo = kB, c.gpr[s2].lo = kA + 0x308,
                                         c.gpr[s1].lo = kB;
                                         c.gpr[a2].lo = kSp, c.gpr[a3].lo = kB + 0x308;
                                         for (u32 r : {s0, s3, s6, s7, fp, t9, v0}) c.gpr[r].lo = 0;
                                       }),
                   .writes = correction_writes() + harness::Spans{{kA + 0x314, 0x80}, {kB + 0x314, 0x80}},
                   .frame = 0x150};
  const std::vector<u32> mine = harness::entries_in<L>({{kOverlap, kWayIn}, {kRadiiPair, kRadii}});
  // Pins the size of the list, so that an entry gained or lost is noticed here.
  EXPECT_EQ(mine.size() - 1, 10u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

// ---- 0x377AE8 ----------------------------------------------------------------------------

constexpr u32 kListTable = 0x42EFD8, kListA = 0x122000, kListB = 0x122040, kCodeSix = 0x5061F4;
// Values with the top bit set, and a 0 in the other list, show whether the halves are copied
// without sign or zero being treated specially.
constexpr std::array<u16, 8> kListAValues = {100, 7, 0xFFF1, 33, 250, 1, 0x8001, 64};
constexpr std::array<u16, 8> kListBValues = {5, 600, 12, 0, 9, 80, 3, 0x7FFF};

// Lists just the two bytes of each radius, not the 16-byte sphere entry, so the coordinates beside
// them are not among the permitted writes.
harness::Spans radius_writes() {
  harness::Spans w;
  for (u32 rec : {kA, kB})
    for (u32 i = 0; i < 8; ++i) w.push_back({rec + 0x314 + 16 * i, 2});
  return w;
}

std::array<u16, 8> radii_of(u32 rec) {
  std::array<u16, 8> r{};
  for (u32 i = 0; i < 8; ++i) r[i] = rd16(rec + 0x314 + 16 * i);
  return r;
}
// The radii by a code's low four bits, for the two the tests use: 6 (the
// first plus 60, the next three as listed, the rest 1) and 10-15 (the list).
std::array<u16, 8> by_code(u32 k, const std::array<u16, 8>& l) {
  // For code 6, A's list gives 160, 7, 0xFFF1, 33 and then four 1s. Any other code returns the
  // list unchanged, so the callers must keep to 6 and 10-15.
  std::array<u16, 8> r = l;
  if (k == 6) {
    r[0] = static_cast<u16>(l[0] + 60);
    for (u32 i = 4; i < 8; ++i) r[i] = 1;
  }
  return r;
}

TEST_F(Overlap, TheRadiiPairGivesBothRecordsTheirSets) {
  const struct {
    const char* what;
    // What goes into each data block at +0x30. B follows A to set 6 only when A's whole half is 6;
    // A's own choice looks at the low four bits.
    u16 ha, hb;
    // The codes whose sets the records should end up with, which differ from the halves above
    // where B follows A or where higher bits are dropped.
    u32 ka, kb;
  } cases[] = {
      {"A's set 6 is B's too", 6, 12, 6, 6},
      {"B's own 6", 12, 6, 12, 6},
      {"both 6", 6, 6, 6, 6},
      {"0x16 is no 6 for B, its low bits 6 for A", 0x16, 13, 6, 13},
      {"0x8006 as a signed half", 0x8006, 14, 6, 14},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::Setup s{.init = from_marked(kSp,
                                         [k](EeContext& c) {
                                           // Different states make the records use different slots
                                           // of the list table, so taking the other record's list
                                           // would show in the radii.
                                           for (const auto& [rec, block, list, state, values] :
                                                {std::tuple{kA, kBlockA, kListA, 2, kListAValues},
                                                 std::tuple{kB, kBlockB, kListB, 3, kListBValues}}) {
                                             // The radii start as 0xAAAA, a value in neither list,
                                             // so one left unwritten is noticed.
                                             std::memset(ram(rec), 0xAA, 0x400);
                                             std::memset(ram(block), 0, 0x40);
                                             wr32(rec + 0xC0, block);
                                             wr16(rec + 0x2A, static_cast<u16>(state));
                                             *ram(rec + 0xF3) = 0;
                                             wr32(kListTable + 4 * state, list);
                                             for (u32 i = 0; i < 8; ++i) wr16(list + 2 * i, values[i]);
                                           }
                                           wr16(kBlockA + 0x30, k.ha);
                                           wr16(kBlockB + 0x30, k.hb);
                                           wr32(kCodeSix, 0x377D00);
                                           c.gpr[a0].lo = kA;
                                           c.gpr[a1].lo = kB;
                                         }),
                     .memory = {{ram(kA + 0x300), 0x100}, {ram(kB + 0x300), 0x100}},
                     .writes = radius_writes()};
    const harness::Outcome o = harness::checked_run(kRadiiPair, s);
    EXPECT_EQ(radii_of(kA), by_code(k.ka, kListAValues));
    EXPECT_EQ(radii_of(kB), by_code(k.kb, kListBValues));
    EXPECT_EQ(o.stores.size(), 4u + 16u);  // the frame's four, then the radii
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(
        o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, t8, sp, ra}));
    // Counts the pair's own code up to kRadii, where the code that follows begins, so the cost is
    // the same for every case.
    EXPECT_EQ(harness::own_cycles(kRadiiPair, kRadiiPair, kRadii, s).own, 27u);
  }
}

}  // namespace
