// The centre point and scene hand-over 0x3D6FD8 and the leaf 0x3D7368 of
// unit 0x3D4000, which clears the first word of the block an object record's
// word +0x28 names. Units 0x3D0000 (the stack reset, the current identity,
// the object update, which notes the object's +0x3C, and the scene call,
// which notes the 64 bytes at a1), 0x350000 (the direction written at a1),
// 0x354000 (the identity written at a0) and 0x348000 (the matrix routines;
// the product notes its second matrix) are this test's stand-ins. The mode
// half, the heading records' positions, the gp scales, the direction and the
// object pointers are fixtures.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "generated/units/00348000/e_00348000.h"
#include "generated/units/00350000/e_00350000.h"
#include "generated/units/00354000/e_00354000.h"
#include "generated/units/003d0000/e_003d0000.h"

#include "tests/generated/003d4000/unit_3d4000.h"
#include "tests/generated/common/services_test.h"

namespace centre_stand_in {

// The fixture's init sets this before each run, and the stub of 0x353C88 copies it to a1. The pass
// therefore works from known components instead of a computed direction.
inline std::array<float, 4> direction{};
// One logged call. The product and the scene call fill m and leave weight 0, while the update
// fills weight and leaves m and f12 zero, so target tells which fields mean something.
struct Seen {
  u32 target;
  u32 a0;
  u32 f12;
  std::array<u32, 16> m;  // the 64 bytes at a1 (the scene call, the product)
  u32 weight;             // the object's +0x3C (the update)
};
// Kept in call order across the three logged routines. The tests below index it by position, so
// logging another routine here would shift their indices.
inline std::vector<Seen> seen;

template <u32 Base>
void enter(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<Base>;
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  harness::stub_enter(c, target, d);
  const u32 a0 = static_cast<u32>(c.gpr[4].lo), a1 = static_cast<u32>(c.gpr[5].lo);
  if (target == 0x356710) {
    const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(guest_ram::ram(a0), id, 64);
  } else if (target == 0x353C88) {
    std::memcpy(guest_ram::ram(a1), direction.data(), 16);
  } else if (target == 0x3D10D0 || target == 0x34A7D8) {
    Seen s{target, a0, c.fpr[12], {}, 0};
    // The 64 bytes are copied during the call, so later writes to the same guest memory cannot
    // change what was logged.
    std::memcpy(s.m.data(), guest_ram::ram(a1), 64);
    seen.push_back(s);
  } else if (target == 0x3D1468) {
    // Reading +0x3C at the moment of the call shows that the weight was stored before the update.
    // The memory left at the end of the run could not show that order.
    seen.push_back({target, a0, 0, {}, guest_ram::rd32(a0 + 0x3C)});
  }
}

}  // namespace centre_stand_in

void unit_003d0000(EeContext& c, u32 e, u32 d) { centre_stand_in::enter<0x3D0000>(c, e, d); }
HARNESS_UNIT_STEP(003d0000)
void unit_00350000(EeContext& c, u32 e, u32 d) { centre_stand_in::enter<0x350000>(c, e, d); }
HARNESS_UNIT_STEP(00350000)
void unit_00354000(EeContext& c, u32 e, u32 d) { centre_stand_in::enter<0x354000>(c, e, d); }
HARNESS_UNIT_STEP(00354000)
void unit_00348000(EeContext& c, u32 e, u32 d) { centre_stand_in::enter<0x348000>(c, e, d); }
HARNESS_UNIT_STEP(00348000)

namespace {

using namespace services_test;

constexpr u32 kClear = 0x3D7368, kObj = 0x260000, kBlock = 0x261000;

class Centre : public Fixture<0x3D4000, 0x3D0000, 0x350000, 0x354000, 0x348000> {};

// ---- 0x3D6FD8 ----------------------------------------------------------------------------------

constexpr u32 kPass = 0x3D6FD8, kPassEnd = 0x3D7368, kCentre = 0x444CD0, kPointers = 0x444CD8;
// kPsp is sp inside the pass, whose frame is 0x170 bytes. The tests find the direction at +0x40,
// the working matrix at +0x50 and the matrix S at +0x90, each starting where the one before it
// ends.
constexpr u32 kObjects = 0x270000, kPsp = kSp - 0x170;
constexpr u32 kStack = 0x3D1E28, kCurrent = 0x3D1EF0, kUpdate = 0x3D1468, kScene = 0x3D10D0, kIdentity = 0x356710,
              kDirection = 0x353C88, kRot = 0x34AD60, kTranslate = 0x34AA20, kMatMul = 0x34A7D8;
constexpr float ca = 1.5f, cy = 0.75f, cb = -2.25f, cc = 3.125f, cd = 0.4375f;

u32 object(u32 i) { return kObjects + 0x70 * i; }

struct Positions {
  i32 x0, z0, x1, z1;
  i16 mode;
};

// Builds a run of the whole pass. The permitted writes are the two centre words and the word +0x3C
// of each of the 40 objects; the pointer table, which begins directly after the centre, is not
// among them.
harness::Setup pass_setup(const Positions& p) {
  harness::Spans writes = {{kCentre, 8}};
  for (u32 i = 0; i < 40; ++i) writes = writes + harness::Spans{{object(i) + 0x3C, 4}};
  return {.init = from_marked(kSp, kGp,
                              [p](EeContext& c) {
                                // The log is emptied in the init, not in the test, so a setup that
                                // is run several times leaves only its last run's calls in it.
                                centre_stand_in::seen.clear();
                                // Components chosen so that the quotients by dy are exact in
                                // binary: -0.5 / -4 is 0.125 and 3 / -4 is -0.75. Their bits can
                                // then be compared without a tolerance.
                                centre_stand_in::direction = {0.5f, -4.0f, -3.0f, 1.0f};
                                wr16(kGp - 0x74D0, static_cast<u16>(p.mode));
                                wr32(0x879B5C, static_cast<u32>(p.x0));
                                wr32(0x879B64, static_cast<u32>(p.z0));
                                wr32(0x8853FC, static_cast<u32>(p.x1));
                                wr32(0x885404, static_cast<u32>(p.z1));
                                // The word between x and z in both records gets a distinct value,
                                // so a load from the wrong offset would show up in the centre.
                                wr32(0x879B60, 0x60606060);
                                wr32(0x885400, 0x61616161);
                                wr32(kCentre, 0xC0C0C0C0);
                                wr32(kCentre + 4, 0xC4C4C4C4);
                                for (u32 i = 0; i < 40; ++i) {
                                  wr32(kPointers + 4 * i, object(i));
                                  // The byte pattern depends on both the object and the offset, so
                                  // a stray store or a mixed-up record is visible. The hand-over
                                  // test rebuilds it with the same formula, and the two must stay
                                  // alike.
                                  for (u32 b = 0; b < 0x70; ++b) ram(object(i))[b] = static_cast<u8>(i + 3 * b);
                                }
                                wrf(kGp - 0x7BC4, ca);
                                wrf(kGp - 0x7BC0, cy);
                                wrf(kGp - 0x7BBC, cb);
                                wrf(kGp - 0x7BB8, cc);
                                wrf(kGp - 0x7BB4, cd);
                                // Marks for f20 to f24, for example 0x14141414 in f20. The
                                // hand-over test expects them back after the pass.
                                for (u32 f = 20; f <= 24; ++f) c.fpr[f] = 0x01010101u * f;
                              }),
          .memory = {{ram(kCentre), 8}, {ram(kObjects), 0x70 * 40}},
          .writes = writes};
}

// The expected bits of a scaling matrix with s on x and z and y on the middle axis; diag(1, 1) is
// the identity.
std::array<u32, 16> diag(float s, float y) {
  const float f[16] = {s, 0, 0, 0, 0, y, 0, 0, 0, 0, s, 0, 0, 0, 0, 1};
  std::array<u32, 16> m;
  std::memcpy(m.data(), f, 64);
  return m;
}

TEST_F(Centre, CentreFromOneRecordOrTheWrappingMidpoint) {
  struct Case {
    const char* what;
    Positions p;
    u32 x, z;  // the stored centre (z negated)
  };
  // In the midpoint cases x is (1000 + 3001) * 0.5 = 2000.5, so the half is not lost to an integer
  // division, and z is (-3000 + 5000) * 0.5 = 1000, stored as -1000. In the wrapping case x sums
  // to 0x80000000, which is -2^31 and halves to -1073741824. The expected z goes through the
  // console helpers because a host conversion of 0x7FFFFFFF would normally round up to 2^31.
  const Case cases[] = {
      {"mode 0x11: the first record", {1000, -3000, 77, 99, 0x11}, bits(1000.0f), bits(3000.0f)},
      {"other modes: the midpoint", {1000, -3000, 3001, 5000, 0x12}, bits(2000.5f), bits(-1000.0f)},
      {"a negative mode half", {1000, -3000, 3001, 5000, -0x11}, bits(2000.5f), bits(-1000.0f)},
      // x: 0x80000000 after the wrap; z: 0x7FFFFFFF, its float cut to 24 bits.
      {"the sums wrap as words", {0x7FFFFFFF, -0x7FFFFFFF, 1, -2, 4}, bits(-1073741824.0f),
       fpu_mul(fpu_cvt_s(0x7FFFFFFF), bits(0.5f)) ^ 0x80000000u},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s = pass_setup(k.p);
    const harness::Outcome o = harness::checked_run(kPass, s);
    EXPECT_EQ(rd32(kCentre), k.x);
    EXPECT_EQ(rd32(kCentre + 4), k.z) << "z stored negated";
    // The identity's call sees a2 as the centre left it: the caller's, or the
    // second record's z as loaded (sign-extended).
    ASSERT_FALSE(o.calls.empty());
    EXPECT_EQ(o.calls[0].target, kIdentity);
    EXPECT_EQ(o.calls[0].a[2],
              k.p.mode == 0x11 ? harness::register_mark(a2) : static_cast<u64>(static_cast<i64>(k.p.z1)));
    // The midpoint path costs eight cycles more than the single record.
    EXPECT_EQ(harness::own_cycles(kPass, kPass, kPassEnd, s).own, k.p.mode == 0x11 ? 1809u : 1817u);
  }
}

TEST_F(Centre, HandsOverTheObjectsTheirShadowsAndTheFixedSceneObjects) {
  const harness::Setup s = pass_setup({10, 20, 30, 40, 0});
  const harness::Outcome o = harness::checked_run(kPass, s);
  // The calls in order.
  std::vector<u32> want = {kIdentity};
  // Three calls an object make 120, so with the first identity before them the next identity is
  // call 121, the direction call 122, and the shadows start at 123.
  for (u32 i = 0; i < 40; ++i) want.insert(want.end(), {kStack, kCurrent, kUpdate});
  want.insert(want.end(), {kIdentity, kDirection});
  for (u32 i = 0; i < 40; ++i) want.insert(want.end(), {kIdentity, kRot, kTranslate, kMatMul, kScene});
  want.push_back(kIdentity);
  // One identity serves scene objects 4 to 13 and a fresh one serves 14 to 18, so the scales of
  // the first group must not carry over into the second.
  for (u32 n = 4; n <= 13; ++n) want.push_back(kScene);
  want.push_back(kIdentity);
  for (u32 n = 14; n <= 18; ++n) want.push_back(kScene);
  ASSERT_EQ(call_targets(o), want);
  EXPECT_EQ(o.calls[0].a[0], kPsp);
  // Each object's weight set to 1.0 before its update; every byte else kept.
  const auto& seen = centre_stand_in::seen;
  std::vector<u8> objects(0x70 * 40);
  for (u32 i = 0; i < 40; ++i)
    for (u32 b = 0; b < 0x70; ++b) objects[0x70 * i + b] = static_cast<u8>(i + 3 * b);
  for (u32 i = 0; i < 40; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].target, kUpdate);
    EXPECT_EQ(seen[i].a0, object(i));
    EXPECT_EQ(seen[i].weight, bits(1.0f));
    const u32 one = bits(1.0f);
    std::memcpy(&objects[0x70 * i + 0x3C], &one, 4);
  }
  EXPECT_EQ(o.memory[1], objects);
  EXPECT_EQ(o.calls[121].a[0], kPsp + 0x90) << "S's identity";
  EXPECT_EQ(o.calls[122].a[0], 0u);
  EXPECT_EQ(o.calls[122].a[1], kPsp + 0x40);
  // S: the identity with row 1 (-dx/dy, 0, -dz/dy, 0).
  std::array<u32, 16> sm = diag(1.0f, 1.0f);
  // With the fixture's direction row 1 becomes (0.125, 0, -0.75, 0). Its diagonal element is
  // cleared as well, so S is no longer a plain identity with two added terms.
  sm[4] = bits(-0.5f / -4.0f);
  sm[5] = 0;
  sm[6] = bits(3.0f / -4.0f);
  sm[7] = 0;
  for (u32 i = 0; i < 40; ++i) {
    SCOPED_TRACE(i);
    // Five calls an object: identity, rotation, translation, product and scene call. Object 2, for
    // example, starts at call 133.
    const u32 base = 123 + 5 * i;
    EXPECT_EQ(o.calls[base].a[0], kPsp + 0x50);
    EXPECT_EQ(o.calls[base + 1].a[0], kPsp + 0x50);
    EXPECT_EQ(o.calls[base + 1].a[1], kPsp + 0x50);
    EXPECT_EQ(o.calls[base + 1].a[2], object(i) + 0x40);
    EXPECT_EQ(o.calls[base + 2].a[2], object(i) + 0x50);
    EXPECT_EQ(o.calls[base + 3].a[0], kPsp + 0x50);
    EXPECT_EQ(o.calls[base + 3].a[1], kPsp + 0x90);
    EXPECT_EQ(o.calls[base + 3].a[2], kPsp + 0x50);
    // The product's second matrix must be S for each object, which also shows that the loop leaves
    // S unchanged from one object to the next.
    const auto& prod = seen[40 + 2 * i];
    EXPECT_EQ(prod.target, kMatMul);
    EXPECT_EQ(prod.m, sm);
    const auto& sc = seen[41 + 2 * i];
    EXPECT_EQ(sc.target, kScene);
    EXPECT_EQ(sc.a0, 19u);
    EXPECT_EQ(sc.f12, bits(1.0f));
  }
  // The fixed scene objects: the scales' sharing, then the identity.
  const float scale[10] = {ca, cb, cc, cd, cd, ca, cb, cc, cd, cd};
  for (u32 n = 0; n < 10; ++n) {
    SCOPED_TRACE(n + 4);
    const auto& sc = seen[120 + n];
    EXPECT_EQ(sc.a0, n + 4);
    EXPECT_EQ(sc.f12, bits(1.0f));
    EXPECT_EQ(sc.m, diag(scale[n], cy));
  }
  for (u32 n = 0; n < 5; ++n) {
    SCOPED_TRACE(n + 14);
    const auto& sc = seen[130 + n];
    EXPECT_EQ(sc.a0, n + 14);
    EXPECT_EQ(sc.m, diag(1.0f, 1.0f));
  }
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  for (u32 f = 20; f <= 24; ++f) EXPECT_EQ(o.ctx.fpr[f], 0x01010101u * f);
}

TEST_F(Centre, PassEntriesStartAtTheirLabelsAndEnd) {
  testsupport::StderrCapture quiet;
  harness::Setup s = pass_setup({1, 2, 3, 4, 0});
  // Most entries lie past the prologue, so the sweep must supply what it would have set up. Here
  // sp itself is the frame's base: the frame's words hold 0x1000 for the epilogue to reload, and
  // the saved registers point at the same offsets +0x40, +0x50 and +0x90 that a full run uses.
  s.init = harness::chained(s.init, [](EeContext& c) {
             for (u32 off = 0; off < 0x170; off += 8) wr64(kSp + off, 0x1000);
             c.gpr[s3].lo = kPointers;
             c.gpr[s2].lo = 39;
             c.gpr[s0].lo = kSp + 0x50;
             c.gpr[s1].lo = kSp + 0x50;
             c.gpr[s4].lo = kSp + 0x90;
             c.gpr[s5].lo = kSp + 0x40;
             c.gpr[a0].lo = object(0);
           }).init;
  s.frame = 0x170;
  s.max_dispatches = 200000;
  const std::vector<u32> mine = harness::entries_in<kit::UnitInfo<0x3D4000>>({{kPass, kPassEnd}});
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<kit::UnitInfo<0x3D4000>>(mine, s)));
  EXPECT_EQ(mine.size() - 1, 31u);
}

// ---- 0x3D7368 ----------------------------------------------------------------------------------

TEST_F(Centre, ClearsTheFirstWordOfThePrivateBlock) {
  harness::Setup s{.init = from_marked(kSp, kGp,
                                       [](EeContext& c) {
                                         for (u32 i = 0; i < 0x70; ++i) ram(kObj)[i] = static_cast<u8>(0x81 + 3 * i);
                                         wr32(kObj + 0x28, kBlock);
                                         // The window opens 8 bytes before the block, so a store
                                         // below the block would be seen as well as one above its
                                         // first word.
                                         for (u32 i = 0; i < 0x20; ++i) ram(kBlock - 8)[i] = static_cast<u8>(0xF0 - i);
                                         c.gpr[a0].lo = kObj;
                                       }),
                   .memory = {{ram(kObj), 0x70}, {ram(kBlock - 8), 0x20}},
                   .writes = {{kBlock, 4}}};
  const harness::Outcome o = harness::checked_run(kClear, s);
  std::vector<u8> block(0x20);
  for (u32 i = 0; i < 0x20; ++i) block[i] = static_cast<u8>(0xF0 - i);
  // Window bytes 8 to 11 are the block's first word, since the window starts at kBlock - 8.
  for (u32 i = 8; i < 12; ++i) block[i] = 0;
  EXPECT_EQ(o.memory[1], block) << "only the first word, in the JR's delay slot";
  std::vector<u8> obj(0x70);
  for (u32 i = 0; i < 0x70; ++i) obj[i] = static_cast<u8>(0x81 + 3 * i);
  // The init wrote the block's address over the pattern at +0x28, so the expected record needs it
  // too; the leaf must leave the pointer itself in place.
  std::memcpy(&obj[0x28], &kBlock, 4);
  EXPECT_EQ(o.memory[0], obj);
  EXPECT_EQ(o.ctx.gpr[v0].lo, kBlock);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, gp, sp, ra}));
  EXPECT_EQ(o.cycles, 3u);
}

TEST_F(Centre, EveryEntryStartsAtItsLabelAndEnds) {
  harness::Setup s{.init = from_marked(kSp, kGp,
                                       [](EeContext& c) {
                                         // The leaf follows this pointer, so it must name writable
                                         // memory even though this sweep compares no contents.
                                         wr32(kObj + 0x28, kBlock);
                                         c.gpr[a0].lo = kObj;
                                       }),
                   .writes = {{kBlock, 4}}};
  const std::vector<u32> mine = harness::entries_in<kit::UnitInfo<0x3D4000>>({{kClear, 0x3D7378}});
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<kit::UnitInfo<0x3D4000>>(mine, s)));
  EXPECT_EQ(mine.size() - 1, 1u);
}

}  // namespace
