// The corner box with its sheared top 0x3D7AB0, the Hermite angle with its
// slot matrix 0x3D7C38 and the second table's slot copy 0x3D7D90 of unit
// 0x3D4000. Units 0x3D0000 (the current matrix and the field vector, written
// from a script), 0x348000 (the 64-byte copy done as stated, the transform
// writing a scripted vector) and 0x3E0000 (the box corners as stated) are
// this test's stand-ins; the identity is a recording stub. The size table,
// the gp scale, the field vector, the node data and the Hermite table (built
// on the host from them) are fixtures.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "generated/units/003d0000/e_003d0000.h"
#include "generated/units/00348000/e_00348000.h"
#include "generated/units/003e0000/e_003e0000.h"
#include "tests/generated/003d4000/hermite_fixture.h"
#include "tests/generated/003d4000/unit_3d4000.h"
#include "tests/generated/common/services_test.h"
#include "tests/support/capture_stderr.h"

namespace box_stand_in {

inline std::array<u32, 4> rotated{};  // what the transform writes at a0
inline std::array<u32, 4> field{};    // what the field vector writes at a0
inline std::array<u32, 16> current{};

// One body serves all three units; `Base` selects the table that turns an entry number into an
// address. Targets without a branch below are only recorded and leave memory unchanged, the matrix
// product among them.
template <u32 Base>
void enter(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<Base>;
  // Entry numbers start at 1. Any other number gives target 0, which matches none of the branches.
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  harness::stub_enter(c, target, d);
  const u32 a0 = static_cast<u32>(c.gpr[4].lo), a1 = static_cast<u32>(c.gpr[5].lo);
  if (a0 >= ps2::kEeRamSize - 64) return;  // a sweep's registers
  if (target == 0x34AA60) {
    if (a1 >= ps2::kEeRamSize - 64) return;
    // Both addresses are rounded down to 16 bytes, as the console's quadword loads and stores
    // ignore the low four bits. `memmove` allows the two blocks to overlap.
    std::memmove(guest_ram::ram(a0 & ~15u), guest_ram::ram(a1 & ~15u), 64);
  } else if (target == 0x34A7A8) {
    std::memcpy(guest_ram::ram(a0), rotated.data(), 16);
  } else if (target == 0x3D3D08) {
    std::memcpy(guest_ram::ram(a0), field.data(), 16);
  } else if (target == 0x3D1EE0) {
    std::memcpy(guest_ram::ram(a0), current.data(), 64);
  } else if (target == 0x3E13C8) {  // the corners (+-s, s or 0, +-s), fourth words untouched
    // Flipping the sign bit gives -s. Corners 0, 1, 4 and 5 have y = s and form the top, the other
    // four have y = 0. Leaving the fourth words alone lets the test see that they are carried over
    // by the copy.
    const u32 s = c.fpr[12], m = s ^ 0x80000000u;
    const u32 xyz[8][3] = {{s, s, m}, {m, s, m}, {m, 0, m}, {s, 0, m}, {s, s, s}, {m, s, s}, {m, 0, s}, {s, 0, s}};
    for (u32 n = 0; n < 8; ++n)
      for (u32 k = 0; k < 3; ++k) guest_ram::wr32(0x46AF50 + 0x10 * n + 4 * k, xyz[n][k]);
  }
}

}  // namespace box_stand_in

void unit_003d0000(EeContext& c, u32 e, u32 d) { box_stand_in::enter<0x3D0000>(c, e, d); }
HARNESS_UNIT_STEP(003d0000)
void unit_00348000(EeContext& c, u32 e, u32 d) { box_stand_in::enter<0x348000>(c, e, d); }
HARNESS_UNIT_STEP(00348000)
void unit_003e0000(EeContext& c, u32 e, u32 d) { box_stand_in::enter<0x3E0000>(c, e, d); }
HARNESS_UNIT_STEP(003e0000)

namespace {

using namespace services_test;
using U = kit::UnitInfo<0x3D4000>;

constexpr u32 kBox = 0x3D7AB0, kHermite = 0x3D7C38, kSlotCopy = 0x3D7D90, kEnd = 0x3D7DA8;
constexpr u32 kCorners = 0x3E13C8, kCopy = 0x34AA60, kCurrent = 0x3D1EE0, kIdentity = 0x356710, kRot3 = 0x34AD60,
              kTranslate = 0x34AA20, kMatMul = 0x34A7D8, kField = 0x3D3D08, kScale = 0x34B338, kRotY = 0x34ACB8,
              kVecMat = 0x34A7A8, kRotX = 0x34AC10, kRotZ = 0x34AB68;
constexpr u32 kObj = 0x260000, kBlock = 0x4455A0, kSizes = 0x445620, kBoxCorners = 0x46AF50;
// The frames are 0x130 bytes for the box and 0xB0 for the Hermite routine. Locals are checked as
// offsets from these two values.
constexpr u32 kBsp = kSp - 0x130, kHsp = kSp - 0xB0;

class Hermite : public Fixture<0x3D4000, 0x3D0000, 0x348000, 0x3E0000, 0x354000> {};

// The pattern depends on the address, and the shifted term keeps it from repeating every 256
// bytes: an address 256 higher gives a value 2 higher. A copy from the wrong block is therefore
// visible.
u8 fill(u32 a) { return static_cast<u8>(0x29 + 3 * a + (a >> 7)); }

// ---- 0x3D7AB0 ---------------------------------------------------------------------------------

constexpr float kSize = 40.0f, kFx = -2.5f, kFz = 0.375f;

harness::Setup box_setup() {
  return {.init = from_marked(kSp, kGp,
                              [](EeContext& c) {
                                for (u32 a = kBlock; a < kBlock + 0x80; ++a) ram(a)[0] = fill(a);
                                for (u32 a = kBoxCorners; a < kBoxCorners + 0x80; ++a) ram(a)[0] = fill(a);
                                for (u32 i = 0; i < 0x70; ++i) ram(kObj)[i] = fill(kObj + i);
                                // The kind indexes a table of floats, so kind 3 reads +12. The
                                // neighbours hold 1.0 and 2.0, which would expose an index that is
                                // off by one.
                                wr32(kObj + 0x34, 3);  // kind 3
                                wrf(kSizes + 12, kSize);
                                wrf(kSizes + 8, 1.0f);
                                wrf(kSizes + 16, 2.0f);
                                wrf(kObj + 0x44, 0.75f);
                                wrf(kGp - 0x7B68, 0.125f);
                                for (u32 i = 0; i < 16; ++i) box_stand_in::current[i] = bits(0.5f * i - 3.0f);
                                box_stand_in::field = {bits(1.0f), bits(2.0f), bits(3.0f), bits(4.0f)};
                                // Only x and z may reach the corners. The 99.0 in y and the -7.0
                                // in the fourth word would be plain to see if they were added too.
                                box_stand_in::rotated = {bits(kFx), bits(99.0f), bits(kFz), bits(-7.0f)};
                                c.gpr[a0].lo = kObj;
                              }),
          .memory = {{ram(kBlock), 0x80}},
          .writes = {{kBlock, 0x80}}};
}

// The block after a call: the corners as stated, the four with y = s moved.
std::vector<u8> box_after() {
  const u32 s = bits(kSize), m = s ^ 0x80000000u;
  const u32 xyz[8][3] = {{s, s, m}, {m, s, m}, {m, 0, m}, {s, 0, m}, {s, s, s}, {m, s, s}, {m, 0, s}, {s, 0, s}};
  std::vector<u8> b(0x80);
  for (u32 n = 0; n < 8; ++n) {
    u32 p[4] = {xyz[n][0], xyz[n][1], xyz[n][2], 0};
    // Rebuilds the fourth word from the pattern bytes, lowest address in the lowest byte. The
    // routine never computes these words; they arrive with the two 64-byte copies.
    for (u32 k = 0; k < 4; ++k) p[3] |= u32{fill(kBoxCorners + 0x10 * n + 12 + k)} << (8 * k);
    // The top corners shift by the field's x and z. Corner 0 goes from (40, 40, -40) to (37.5, 40,
    // -39.625).
    if (n == 0 || n == 1 || n == 4 || n == 5) {
      p[0] = fpu_add(p[0], bits(kFx));
      p[2] = fpu_add(p[2], bits(kFz));
    }
    std::memcpy(&b[0x10 * n], p, 16);
  }
  return b;
}

TEST_F(Hermite, BoxCornersWithTheTopShearedByTheField) {
  const harness::Setup s = box_setup();
  const harness::Outcome o = harness::checked_run(kBox, s);
  ASSERT_EQ(call_targets(o), (std::vector<u32>{kCorners, kCopy, kCopy, kCurrent, kIdentity, kRot3, kTranslate,
                                               kMatMul, kField, kScale, kIdentity, kRotY, kVecMat}));
  EXPECT_EQ(o.calls[0].f12, bits(kSize)) << "the size of the object's kind";
  EXPECT_EQ(o.calls[1].a[0], kBlock);
  EXPECT_EQ(o.calls[1].a[1], kBoxCorners);
  EXPECT_EQ(o.calls[2].a[0], kBlock + 0x40);
  EXPECT_EQ(o.calls[2].a[1], kBoxCorners + 0x40);
  EXPECT_EQ(o.calls[3].a[0], kBsp + 0x40);
  EXPECT_EQ(o.calls[4].a[0], kBsp + 0x80);
  EXPECT_EQ(o.calls[5].a[0], kBsp + 0x80);
  EXPECT_EQ(o.calls[5].a[1], kBsp + 0x80);
  EXPECT_EQ(o.calls[5].a[2], kObj + 0x40);
  EXPECT_EQ(o.calls[6].a[2], kObj + 0x50);
  EXPECT_EQ(o.calls[7].a[0], kBsp + 0x40);
  EXPECT_EQ(o.calls[7].a[1], kBsp + 0x40);
  EXPECT_EQ(o.calls[7].a[2], kBsp + 0x80);
  // The field at the translation row of the product (the stubs leave the
  // current matrix there), z negated.
  EXPECT_EQ(o.calls[8].a[0], kBsp + 0xC0);
  EXPECT_EQ(o.calls[8].f12, box_stand_in::current[12]);
  EXPECT_EQ(o.calls[8].f13, box_stand_in::current[13]);
  // f14 is read from the end state, not from the call record, so this check holds only as long as
  // nothing after the field call writes f14.
  EXPECT_EQ(o.ctx.fpr[14], box_stand_in::current[14] ^ 0x80000000u);
  EXPECT_EQ(o.calls[9].a[0], kBsp + 0xC0);
  EXPECT_EQ(o.calls[9].a[1], kBsp + 0xC0);
  // The field vector is scaled by the gp constant and then turned by the object's y angle, both in
  // place at sp+0xC0. The matrix for the turn is built separately at the bottom of the frame.
  EXPECT_EQ(o.calls[9].f12, bits(0.125f));
  EXPECT_EQ(o.calls[10].a[0], kBsp);
  EXPECT_EQ(o.calls[11].a[0], kBsp);
  EXPECT_EQ(o.calls[11].a[1], kBsp);
  EXPECT_EQ(o.calls[11].f12, bits(0.75f));
  EXPECT_EQ(o.calls[12].a[0], kBsp + 0xC0);
  EXPECT_EQ(o.calls[12].a[1], kBsp);
  EXPECT_EQ(o.calls[12].a[2], kBsp + 0xC0);
  u3d4000::expect_same(o.memory[0], box_after(), kBlock);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {at, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, gp, sp, ra}));
  EXPECT_EQ(o.cycles, 98u);
}

TEST_F(Hermite, BoxShearDoesNotAccumulate) {
  harness::Setup s = box_setup();
  // The original init is copied into the new lambda before `s.init` is replaced, so it runs first
  // and the block is spoiled afterwards. Expecting the usual result shows that the corners are
  // copied afresh before the shift is added.
  s.init = [first = s.init](EeContext& c) {
    first(c);
    // What an earlier call left: a sheared block.
    for (u32 a = kBlock; a < kBlock + 0x80; a += 4) wrf(a, 1234.5f);
  };
  const harness::Outcome o = harness::checked_run(kBox, s);
  u3d4000::expect_same(o.memory[0], box_after(), kBlock);
  // The y = 0 corners exactly as the box gives them.
  for (u32 n : {2u, 3u, 6u, 7u}) EXPECT_EQ(rd32(kBlock + 0x10 * n + 4), 0u) << n;
}

// ---- 0x3D7C38 ---------------------------------------------------------------------------------

constexpr u32 kT = 0x262000, kChannel = 0x262100;

struct Eval {
  // The parameter as raw float bits, which lets a test pass the neighbour of a float.
  u32 t;
  // Zero means the channel leaves the x angle alone; t still advances and the matrix is still
  // rebuilt.
  u32 active;
  u32 slot;
};

harness::Setup eval_setup(const Eval& k) {
  return {.init = from_marked(kSp, kGp,
                              [k](EeContext& c) {
                                hermite_fixture::write_nodes();
                                hermite_fixture::write_table(hermite_fixture::host_table());
                                for (u32 i = 0; i < 0x70; ++i) ram(kObj)[i] = fill(kObj + i);
                                // The object holds two pointers: +0x28 leads to the channel, with
                                // the slot number first and the active word behind it, and +0x30
                                // leads to t. The x angle at +0x40 keeps its pattern bytes unless
                                // the routine stores a new one.
                                wr32(kObj + 0x28, kChannel);
                                wr32(kObj + 0x30, kT);
                                wr32(kT, k.t);
                                wr32(kT + 4, 0x7E7E7E7E);
                                wr32(kChannel, k.slot);
                                wr32(kChannel + 4, k.active);
                                wrf(kObj + 0x44, -0.5f);
                                wrf(kObj + 0x48, 0.25f);
                                c.gpr[a0].lo = kObj;
                              }),
          .memory = {{ram(kObj), 0x70}, {ram(kT), 8}},
          .writes = {{kObj + 0x40, 4}, {kT, 4}}};
}

TEST_F(Hermite, AngleIsTheNewtonFormAtT) {
  using hermite_fixture::kX;
  using hermite_fixture::kY;
  const hermite_fixture::Table h = hermite_fixture::host_table();
  // At the nodes (the first exactly y[0]), between them, before the first.
  const u32 ts[] = {bits(kX[0]), bits(kX[1]), bits(kX[2]), bits(0.75f), bits(-1.0f), bits(-3.0f)};
  // The polynomial is evaluated at t as found, and t is raised by 1.0 afterwards. The values at -1
  // and -3 show that a t before the first node is extrapolated and not clamped.
  for (u32 t : ts) {
    SCOPED_TRACE(value(t));
    const harness::Setup s = eval_setup({t, 1, 3});
    const harness::Outcome o = harness::checked_run(kHermite, s);
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kIdentity, kRotX, kRotY, kRotZ, kTranslate}));
    const u32 p = hermite_fixture::newton_at(h, t);
    EXPECT_EQ(rd32(kObj + 0x40), p);
    EXPECT_EQ(o.calls[1].f12, p);
    EXPECT_EQ(rd32(kT), fpu_add(t, bits(1.0f))) << "below x[3]: kept";
    EXPECT_EQ(o.cycles, 168u);
  }
  // At the first node each later term of the Newton form has the factor t - x[0] = 0, so no
  // rounding enters. The other nodes are compared with a tolerance.
  EXPECT_EQ(hermite_fixture::newton_at(h, bits(kX[0])), bits(kY[0])) << "exactly y[0] at x[0]";
  // The polynomial meets the values at the nodes (to the float rounding).
  for (u32 j = 0; j < 4; ++j)
    EXPECT_NEAR(value(hermite_fixture::newton_at(h, bits(kX[j]))), kY[j], 1e-4) << j;
}

TEST_F(Hermite, SlotMatrixFromTheAnglesAndThePosition) {
  // The lowest and highest slot of the five, each 0x40 bytes long. Slot 4 gives 0x445460 + 0x100 =
  // 0x445560.
  for (u32 slot : {0u, 4u}) {
    SCOPED_TRACE(slot);
    const harness::Setup s = eval_setup({bits(0.0f), 1, slot});
    const harness::Outcome o = harness::checked_run(kHermite, s);
    ASSERT_EQ(o.calls.size(), 5u);
    EXPECT_EQ(o.calls[0].a[0], kHsp);
    for (u32 n = 1; n < 4; ++n) {
      EXPECT_EQ(o.calls[n].a[0], kHsp);
      EXPECT_EQ(o.calls[n].a[1], kHsp);
    }
    EXPECT_EQ(o.calls[2].f12, bits(-0.5f));
    EXPECT_EQ(o.calls[3].f12, bits(0.25f));
    // The rotations work in place on the matrix in the frame, and only the translation writes to
    // the table. The slot thus receives the finished matrix in one step.
    EXPECT_EQ(o.calls[4].a[0], 0x445460u + 0x40 * slot);
    EXPECT_EQ(o.calls[4].a[1], kHsp);
    EXPECT_EQ(o.calls[4].a[2], kObj + 0x50);
    // The whole object is compared, so the new x angle is the only change allowed. The pointers
    // and the other two angles are put in because the setup wrote them over the pattern.
    std::vector<u8> obj(0x70);
    for (u32 i = 0; i < 0x70; ++i) obj[i] = fill(kObj + i);
    const u32 words[3] = {kChannel, kT, hermite_fixture::newton_at(hermite_fixture::host_table(), bits(0.0f))};
    std::memcpy(&obj[0x28], &words[0], 4);
    std::memcpy(&obj[0x30], &words[1], 4);
    std::memcpy(&obj[0x40], &words[2], 4);
    const u32 y = bits(-0.5f), z = bits(0.25f);
    std::memcpy(&obj[0x44], &y, 4);
    std::memcpy(&obj[0x48], &z, 4);
    u3d4000::expect_same(o.memory[0], obj, kObj);
    EXPECT_EQ(rd32(kT + 4), 0x7E7E7E7Eu);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {at, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, gp, sp, ra}));
  }
}

TEST_F(Hermite, TAdvancesAndWrapsOnlyPastTheLastNode) {
  using hermite_fixture::kX;
  // `want` is t after the call. The comparison with the last node is strict: reaching x[3] keeps
  // the value, and anything beyond it goes back to x[0], not to a remainder. There is no lower
  // limit, so -40 simply becomes -39.
  struct Case {
    u32 t, want;
    bool reset;
  } cases[] = {
      {bits(kX[3] - 1.0f), bits(kX[3]), false},               // exactly x[3]: kept
      {bits(kX[3] - 0.5f), bits(kX[0]), true},                // past it: x[0]
      {up(kX[3] - 1.0f), bits(kX[0]), true},                  // the least bit past
      {bits(kX[3]), bits(kX[0]), true},                       // already at x[3]
      {bits(-40.0f), bits(-39.0f), false},
  };
  for (const Case& k : cases) {
    for (u32 active : {1u, 0u}) {
      SCOPED_TRACE(value(k.t));
      SCOPED_TRACE(active);
      const harness::Setup s = eval_setup({k.t, active, 2});
      const harness::Outcome o = harness::checked_run(kHermite, s);
      EXPECT_EQ(rd32(kT), k.want);
      EXPECT_EQ(o.calls.size(), 5u) << "the slot rebuilt either way";
      if (active == 0) {
        // The expected word is assembled from the four pattern bytes in little-endian order. The
        // same untouched word must then reach the x rotation.
        EXPECT_EQ(rd32(kObj + 0x40), static_cast<u32>(fill(kObj + 0x40) | fill(kObj + 0x41) << 8 |
                                                       fill(kObj + 0x42) << 16 | fill(kObj + 0x43) << 24))
            << "an inactive channel keeps its angle";
        EXPECT_EQ(o.calls[1].f12, rd32(kObj + 0x40));
      }
      // An inactive channel saves the 100 cycles of the evaluation, and going back to x[0] costs 2
      // more on either path.
      EXPECT_EQ(o.cycles, (active ? 168u : 68u) + (k.reset ? 2u : 0u));
    }
  }
}

// ---- 0x3D7D90 ---------------------------------------------------------------------------------

TEST_F(Hermite, SecondTableSlotCopy) {
  for (u32 n : {0u, 2u, 4u}) {
    SCOPED_TRACE(n);
    const harness::Setup s{.init = from_marked(kSp, kGp,
                                               [n](EeContext& c) {
                                                 // Fills all five slots (5 * 0x40 = 0x140 bytes) with
                                                 // distinct bytes, so copying from a neighbouring
                                                 // slot would fail the comparison.
                                                 for (u32 a = 0x445460; a < 0x445460 + 0x140; ++a) ram(a)[0] = fill(a);
                                                 std::memset(ram(0x250000), 0, 0x40);
                                                 c.gpr[a0].lo = n;
                                                 c.gpr[a1].lo = 0x250000;
                                               }),
                           .memory = {{ram(0x250000), 0x40}}};
    const harness::Outcome o = harness::checked_run(kSlotCopy, s);
    ASSERT_EQ(call_targets(o), std::vector<u32>{kCopy});
    EXPECT_EQ(o.calls[0].a[0], 0x250000u);
    EXPECT_EQ(o.calls[0].a[1], 0x445460u + 0x40 * n);
    EXPECT_EQ(std::memcmp(ram(0x250000), ram(0x445460 + 0x40 * n), 0x40), 0);
    EXPECT_TRUE(o.finished);
    EXPECT_TRUE(o.stores.empty());
    EXPECT_EQ(o.cycles, 6u);
  }
}

// ---- every entry ----------------------------------------------------------------------------

TEST_F(Hermite, EveryEntryStartsAtItsLabelAndEnds) {
  testsupport::StderrCapture quiet;
  constexpr u32 kScratch = 0x200000, kScratchBytes = 0x2000;
  harness::Setup s{.init = from_marked(kSp, kGp,
                                       [](EeContext& c) {
                                         std::memset(ram(kScratch), 0, kScratchBytes);
                                         // Covers 0x130 bytes, the larger of the two frames, so an
                                         // entry that releases a frame it never made still reloads
                                         // defined values.
                                         for (u32 off = 0; off < 0x130; off += 8) wr64(kSp + off, 0x1000);
                                         for (u32 r = 1; r < 32; ++r)
                                           if (r != sp && r != gp && r != ra) c.gpr[r].lo = kScratch;
                                         // These two words are followed as pointers. Left at zero,
                                         // they would lead the routine to address 0 and its store
                                         // of t outside the permitted range.
                                         wr32(kScratch + 0x28, kScratch + 0x100);
                                         wr32(kScratch + 0x30, kScratch + 0x110);
                                         // This entry lies inside a loop whose counters would
                                         // otherwise start as scratch addresses. The values place
                                         // it on the final pass, so the loop ends.
                                         if (harness::sweep_address() == 0x3D7CA0) {  // the last pass
                                           c.gpr[a1].lo = 6;
                                           c.gpr[t0].lo = 7;
                                           c.gpr[a3].lo = 0x50;
                                         }
                                         if (harness::sweep_address() == 0x3D7D28) c.gpr[s3].lo = 0x40;
                                       }),
                   .writes = {{kScratch, kScratchBytes}, {kBlock, 0x80}},
                   .frame = 0x130};
  const std::vector<u32> mine = harness::entries_in<U>({{kBox, kEnd}});
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<U>(mine, s)));
  EXPECT_EQ(mine.size() - 1, 22u);
}

}  // namespace
