// The light blocks of units 0x350000 and 0x354000 (with the harness probes):
// the light matrices, the block selectors and their scale resets, the blend
// and the ramp, and the light block loading that runs across both units. The
// vector routines of unit 0x348000 run real. The light block images, the
// colour factors and the mirrored form's colour are game data: fixtures.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "generated/units/common/light_records.h"
#include "tests/generated/common/unit_00354000.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace light_records;
using L350 = kit::UnitInfo<0x350000>;
using L354 = kit::UnitInfo<0x354000>;

constexpr u32 kLerp = 0x352ED8, kRamp = 0x352F50, kPlain = 0x352FA8, kMirrored = 0x353070;
constexpr u32 kResetA = 0x353D58, kSelectA = 0x353D68, kResetA2 = 0x353DB0, kSelectA2 = 0x353DC0;
constexpr u32 kResetB = 0x353E08, kSelectB = 0x353E18, kLoad = 0x353E60, kLoadTail = 0x354000;
constexpr u32 kLoadEnd = 0x354120;
constexpr u32 kGp = u12_unit::kGp;
constexpr u32 kOut = 0x100000, kSource = 0x100200, kVecA = 0x100300, kVecB = 0x100310;
constexpr u32 kDescriptor = 0x100400, kSp = 0x1F0000;
constexpr u32 kArea = kBlockA, kAreaBytes = 0x1FC4580 - kBlockA;

// A routine that calls the vector library may leave any temporary changed;
// the saved registers must come back.
testing::AssertionResult saved_registers_back(const EeContext& c) {
  return harness::registers_kept(c, {at, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, t8, t9, gp, sp, ra});
}

using u12_unit::bf;
using u12_unit::fb;
using u12_unit::put_vec;

// The written ranges of unit 0x350000, for the sweep and the miss walk.
std::vector<u32> written_350() {
  return harness::entries_in<L350>({{kLerp, 0x353178}, {kResetA, 0x354000}});
}

class Lights : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
  }
  static harness::Setup setup(std::function<void(EeContext&)> more, Spans writes) {
    return {.init = from_marked(kSp, u12_unit::kGp, more),
            .memory = {{ram(kOut), 0x100}, {ram(kArea), kAreaBytes}},
            .writes = std::move(writes)};
  }
};

// A source block whose every lane differs; the directions carry w.
void place_block(u32 at, float bias) {
  std::memset(ram(at), 0x5A, block::kBytes);
  for (u32 i = 0; i < 3; ++i) {
    const float b = bias + 10.0f * static_cast<float>(i);
    put_vec(at + block::direction + 16 * i, {b + 1.0f, -(b + 2.0f), b + 3.0f, b + 4.0f});
    put_vec(at + block::colour + 16 * i, {b + 0.5f, b + 0.25f, -(b + 0.75f), b + 5.0f});
  }
  put_vec(at + block::ambient, {bias + 0.125f, bias + 0.375f, bias + 0.625f, 1.0f});
}

// The matrices a plain or mirrored build must leave, with exact products.
std::array<u32, 32> expected_matrices(u32 src, bool mirrored, float s, float u) {
  std::array<u32, 32> m{};
  for (u32 i = 0; i < 3; ++i) {
    const u32 d = src + block::direction + 16 * i;
    for (u32 r = 0; r < 4; ++r) {
      u32 w = rd32(d + 4 * r);
      if (mirrored) w = r == 3 ? 0 : (r == 1 ? w : w ^ 0x80000000u);
      m[4 * r + i] = w;
    }
    const u32 col = mirrored ? kMirroredColour : src + block::colour + 16 * i;
    for (u32 k = 0; k < 4; ++k) m[16 + 4 * i + k] = fb(bf(rd32(col + 4 * k)) * s);
  }
  for (u32 k = 0; k < 4; ++k) m[28 + k] = fb(bf(rd32(src + block::ambient + 4 * k)) * u);
  return m;
}

void expect_matrices(const std::array<u32, 32>& want) {
  for (u32 k = 0; k < 32; ++k) EXPECT_EQ(rd32(kOut + 4 * k), want[k]) << "word " << k;
  EXPECT_EQ(rd32(kOut + kMatricesBytes), 0xA5A5A5A5u);  // nothing past the matrices
}

// ---- the light matrices ----------------------------------------------------------------

TEST_F(Lights, BuildersTransposeTheDirectionsAndScaleTheColours) {
  const struct {
    const char* what;
    u32 routine;
    bool mirrored;
    u64 own;
  } cases[] = {{"plain", kPlain, false, 73}, {"mirrored", kMirrored, true, 106}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s = setup(
        [](EeContext& c) {
          std::memset(ram(kOut), 0xA5, 0x100);
          place_block(kSource, 1.0f);
          put_vec(kMirroredColour, {0.75f, -1.5f, 3.0f, 6.0f});
          c.gpr[a0].lo = kOut;
          c.gpr[a1].lo = kSource;
          c.fpr[12] = fb(0.5f);
          c.fpr[13] = fb(4.0f);
        },
        {{kOut, kMatricesBytes}});
    const harness::Outcome o = harness::checked_run(k.routine, s);
    expect_matrices(expected_matrices(kSource, k.mirrored, 0.5f, 4.0f));
    // Row 3: the directions' w in the plain form, nothing in the mirrored.
    for (u32 i = 0; i < 3; ++i)
      EXPECT_EQ(rd32(kOut + 0x30 + 4 * i), k.mirrored ? 0u : fb(static_cast<float>(5 + 10 * i))) << i;
    EXPECT_EQ(rd32(kOut + 0x3C), 0u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    // The saved registers come back; the temporaries are the only others written.
    EXPECT_TRUE(saved_registers_back(o.ctx));
    EXPECT_EQ(harness::own_cycles(k.routine, k.routine, k.mirrored ? 0x353178 : 0x353070, s).own, k.own);
  }
}

// The selectors take the scale word v: colours times v / 128, the ambient
// times v; record 0's mirror byte, read signed, picks the form.
TEST_F(Lights, SelectorsPickTheBlockTheScaleAndTheForm) {
  const struct {
    const char* what;
    u32 routine;
    i32 scale_gp;
    u32 block;
    i8 mirror;
  } cases[] = {
      {"A, plain", kSelectA, kScaleA, kBlockA, 0},     {"A, mirrored", kSelectA, kScaleA, kBlockA, 1},
      {"A2, plain", kSelectA2, kScaleA2, kBlockA, 0},  {"A2, mirrored", kSelectA2, kScaleA2, kBlockA, -1},
      {"B, plain", kSelectB, kScaleB, kBlockB, 0},     {"B, mirrored", kSelectB, kScaleB, kBlockB, 1},
      {"A, mirrored by 0x80", kSelectA, kScaleA, kBlockA, -128},
      {"B, mirrored by 0x80", kSelectB, kScaleB, kBlockB, -128},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s = setup(
        [&k](EeContext& c) {
          std::memset(ram(kOut), 0xA5, 0x100);
          place_block(kBlockA, 1.0f);
          place_block(kBlockB, 100.0f);
          put_vec(kMirroredColour, {0.75f, -1.5f, 3.0f, 6.0f});
          for (i32 g : {kScaleA, kScaleA2, kScaleB}) wr32(kGp + g, fb(2.0f));  // the others' words
          wr32(kGp + k.scale_gp, fb(128.0f));
          ram(kGp + kMirror)[0] = static_cast<u8>(k.mirror);
          ram(kGp + kMirror)[1] = k.mirror == 0 ? 1 : 0;  // record 1's byte is not read
          c.gpr[a0].lo = kOut;
        },
        {{kOut, kMatricesBytes}});
    const harness::Outcome o = harness::checked_run(k.routine, s);
    expect_matrices(expected_matrices(k.block, k.mirror != 0, 1.0f, 128.0f));
    EXPECT_EQ(o.ctx.gpr[a1].lo, sx(k.block + block::ambient));  // the tail's source
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(k.mirror)));
    EXPECT_EQ(ram(kGp + kMirror)[0], static_cast<u8>(k.mirror));  // the flag stays
    EXPECT_EQ(harness::own_cycles(k.routine, k.routine, k.routine + 0x48, s).own, k.mirror != 0 ? 8u : 10u);
  }
}

TEST_F(Lights, ScaleResetsStoreOne) {
  const struct {
    u32 routine;
    i32 word;
  } cases[] = {{kResetA, kScaleA}, {kResetA2, kScaleA2}, {kResetB, kScaleB}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.routine);
    const harness::Outcome o = harness::checked_run(
        k.routine, setup(
                       [](EeContext&) {
                         for (i32 g : {kScaleA, kScaleA2, kScaleB}) wr32(kGp + g, fb(3.0f));
                       },
                       {{kGp + static_cast<u32>(k.word), 4}}));
    for (i32 g : {kScaleA, kScaleA2, kScaleB}) EXPECT_EQ(rd32(kGp + g), g == k.word ? 0x3F800000u : fb(3.0f));
    EXPECT_EQ(o.ctx.fpr[0], 0x3F800000u);
    EXPECT_EQ(o.ctx.gpr[at].lo, sx(0x3F800000u));
    EXPECT_TRUE(harness::registers_kept(o.ctx, {at, gp, sp, ra}));
    EXPECT_EQ(o.cycles, 4u);
  }
}

// ---- the blend and the ramp ------------------------------------------------------------------

TEST_F(Lights, RampDownFallsFromOneToZero) {
  const struct {
    float x, lo, hi;
    float want;
    u64 cycles;
  } cases[] = {
      {0.5f, 1.0f, 2.0f, 1.0f, 5},        // below lo
      {1.0f, 1.0f, 2.0f, 1.0f, 13},       // at lo: (hi - lo) / (hi - lo)
      {1.5f, 1.0f, 2.0f, 0.5f, 13},
      {1.25f, 0.0f, 3.0f, 1.75f / 3.0f, 13},  // the quotient rounded as the host's
      {2.0f, 1.0f, 2.0f, 0.0f, 10},       // at hi: x - hi is 0, not below it
      {7.0f, 1.0f, 2.0f, 0.0f, 10},
      {-3.0f, -4.0f, -2.0f, 0.5f, 13},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "x " << k.x << " lo " << k.lo << " hi " << k.hi);
    const harness::Outcome o = harness::checked_run(kRamp, setup(
                                                               [&k](EeContext& c) {
                                                                 c.fpr[12] = fb(k.x);
                                                                 c.fpr[13] = fb(k.lo);
                                                                 c.fpr[14] = fb(k.hi);
                                                               },
                                                               {}));
    EXPECT_EQ(o.ctx.fpr[0], fb(k.want));
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, gp, sp, ra}));
  }
}

TEST_F(Lights, LerpBlendsTheVectorsAndClearsW) {
  const struct {
    float t;
    std::array<float, 4> a, b;
  } cases[] = {
      {0.25f, {4.0f, -8.0f, 2.0f, 7.0f}, {8.0f, 4.0f, -16.0f, -3.0f}},
      {1.0f, {1.5f, 2.5f, -3.5f, 1.0f}, {100.0f, 200.0f, 300.0f, 9.0f}},
      {0.0f, {1.5f, 2.5f, -3.5f, 1.0f}, {-1.0f, 0.5f, 0.25f, 2.0f}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "t " << k.t);
    const harness::Setup s = setup(
        [&k](EeContext& c) {
          std::memset(ram(kOut), 0xA5, 0x100);
          put_vec(kVecA, k.a);
          put_vec(kVecB, k.b);
          c.gpr[a0].lo = kOut;
          c.gpr[a1].lo = kVecA;
          c.gpr[a2].lo = kVecB;
          c.fpr[12] = fb(k.t);
        },
        {{kOut, 16}});
    const harness::Outcome o = harness::checked_run(kLerp, s);
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(rd32(kOut + 4 * i), fb(k.a[i] * k.t + k.b[i] * (1.0f - k.t))) << i;
    EXPECT_EQ(rd32(kOut + 12), 0u);
    EXPECT_EQ(rd32(kOut + 16), 0xA5A5A5A5u);
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(rd32(kVecA + 4 * i), fb(k.a[i]));  // the inputs stay
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(saved_registers_back(o.ctx));
    EXPECT_EQ(harness::own_cycles(kLerp, kLerp, kRamp, s).own, 30u);
  }
}

// ---- the light block loading -------------------------------------------------------------------

constexpr u32 kImage = 2, kFactorIndex = 3;
constexpr float kFactor = 2.0f;

void place_descriptor() {
  wr32(kDescriptor, 0x12345678u);
  for (u32 i = 0; i < 3; ++i) wr32(kDescriptor + 4 + 4 * i, fb(1.5f + static_cast<float>(i)));
  for (u32 i = 0; i < 3; ++i)
    for (u32 k = 0; k < 3; ++k) {
      wr32(kDescriptor + 0x10 + 24 * i + 4 * k, fb(static_cast<float>(10 * i + k) + 0.5f));
      wr32(kDescriptor + 0x1C + 24 * i + 4 * k, fb(-static_cast<float>(10 * i + k) - 0.25f));
    }
}

// The chosen image (count `count`) between two others, the factors and an
// area full of a mark.
void place_load_fixture(i32 count) {
  std::memset(ram(kArea), 0xC3, kAreaBytes);
  for (u32 n = 0; n < 4; ++n) {
    const u32 img = kLightImages + block::kBytes * n;
    place_block(img, 50.0f * static_cast<float>(n));
    wr32(img, n == kImage ? static_cast<u32>(count) : 99u);
    wr32(img + 4, 0x0BAD0000u + n);  // whole-block copies carry +0x04-+0x0F
  }
  for (u32 i = 0; i < 8; ++i) wr32(kColourFactors + 4 * i, fb(i == kFactorIndex ? kFactor : 3.0f));
  wr16(kGp + kLightTableIndex, kImage);
  place_descriptor();
}

// Where the loading may store: the three blocks' current lights and the
// records' base copies, never +0x80-+0x8F or +0x100 on.
Spans load_writes() {
  return {{kBlockA, block::kBytes},        {kRecord0, block::kBytes},
          {kRecord0 + 0x90, 0x70},         {kRecord1, block::kBytes},
          {kRecord1 + 0x90, 0x70},         {kBlockB, block::kBytes}};
}

TEST_F(Lights, LoadingFillsTheLightArea) {
  const struct {
    i32 count;
    u32 scaled;
    u64 tail;
  } cases[] = {{0, 0, 139}, {-1, 0, 139}, {1, 1, 152}, {3, 3, 176}, {4, 4, 188}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "count " << k.count);
    const i32 count = k.count;
    const harness::Setup s = setup(
        [count](EeContext& c) {
          place_load_fixture(count);
          c.gpr[a0].lo = kFactorIndex;
          c.gpr[a1].lo = kDescriptor;
        },
        load_writes());
    const harness::Outcome o = harness::checked_run(kLoad, s);
    const u32 img = kLightImages + block::kBytes * kImage;

    // Block A: the descriptor's count, lights with w 0, the ambient halved with w 1.
    EXPECT_EQ(rd32(kBlockA), 0x12345678u);
    for (u32 off = 4; off < 0x10; off += 4) EXPECT_EQ(rd32(kBlockA + off), 0xC3C3C3C3u) << off;
    for (u32 i = 0; i < 3; ++i) {
      for (u32 k2 = 0; k2 < 3; ++k2) {
        EXPECT_EQ(rd32(kBlockA + 0x10 + 16 * i + 4 * k2), rd32(kDescriptor + 0x10 + 24 * i + 4 * k2));
        EXPECT_EQ(rd32(kBlockA + 0x40 + 16 * i + 4 * k2), rd32(kDescriptor + 0x1C + 24 * i + 4 * k2));
      }
      EXPECT_EQ(rd32(kBlockA + 0x1C + 16 * i), 0u);
      EXPECT_EQ(rd32(kBlockA + 0x4C + 16 * i), 0u);
    }
    for (u32 k2 = 0; k2 < 3; ++k2)
      EXPECT_EQ(rd32(kBlockA + 0x70 + 4 * k2), fb(bf(rd32(kDescriptor + 4 + 4 * k2)) * 0.5f));
    EXPECT_EQ(rd32(kBlockA + 0x7C), 0x3F800000u);

    // Both records: the image, its lights again as base copies; the rest untouched.
    for (u32 r : {kRecord0, kRecord1}) {
      EXPECT_EQ(std::memcmp(ram(r), ram(img), block::kBytes), 0) << std::hex << r;
      EXPECT_EQ(std::memcmp(ram(r + record::base_half + block::direction), ram(img + block::direction), 0x70), 0) << std::hex << r;
      for (u32 off : {0x80u, 0x8Cu, 0x100u, 0x110u, 0x11Cu}) EXPECT_EQ(rd32(r + off), 0xC3C3C3C3u) << off;
    }
    // Block B: the image, the first `count` colours' x, y, z times the factor.
    for (u32 off = 0; off < block::kBytes; off += 4) {
      const u32 k2 = (off - 0x40) / 16, lane = (off % 16) / 4;
      const bool scaled = off >= 0x40 && k2 < k.scaled && lane < 3;
      EXPECT_EQ(rd32(kBlockB + off), scaled ? fb(bf(rd32(img + off)) * kFactor) : rd32(img + off))
          << "block B +" << std::hex << off;
    }
    EXPECT_EQ(rd32(0x1FC4550), 0xC3C3C3C3u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(harness::own_cycles(kLoad, kLoad, kLoadTail, s).own, 324u);
    EXPECT_EQ(harness::own_cycles(kLoad, kLoadTail, kLoadEnd, s).own, k.tail);
  }
}

// An image index of 0x8002 is unsigned: the image 0x8002 * 128 bytes past the
// first, not the one as far below it.
TEST_F(Lights, LoadingTakesTheImageIndexUnsigned) {
  constexpr u32 kFar = 0x8002;
  const u32 img = kLightImages + block::kBytes * kFar, below = kLightImages - block::kBytes * (0x10000 - kFar);
  const harness::Setup s = setup(
      [img, below](EeContext& c) {
        place_load_fixture(2);
        place_block(img, 7.0f);
        wr32(img, 2);
        wr32(img + 4, 0x0FA50000u);
        place_block(below, 9.0f);
        wr32(below, 2);
        wr16(kGp + kLightTableIndex, static_cast<u16>(kFar));
        c.gpr[a0].lo = kFactorIndex;
        c.gpr[a1].lo = kDescriptor;
      },
      load_writes());
  const harness::Outcome o = harness::checked_run(kLoad, s);
  for (u32 r : {kRecord0, kRecord1}) {
    EXPECT_EQ(std::memcmp(ram(r), ram(img), block::kBytes), 0) << std::hex << r;
    EXPECT_EQ(std::memcmp(ram(r + record::base_half + block::direction), ram(img + block::direction), 0x70), 0)
        << std::hex << r;
  }
  for (u32 off = 0; off < block::kBytes; off += 4) {
    const u32 k2 = (off - 0x40) / 16, lane = (off % 16) / 4;
    const bool scaled = off >= 0x40 && k2 < 2 && lane < 3;
    EXPECT_EQ(rd32(kBlockB + off), scaled ? fb(bf(rd32(img + off)) * kFactor) : rd32(img + off))
        << "block B +" << std::hex << off;
  }
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(harness::own_cycles(kLoad, kLoad, kLoadTail, s).own, 324u);
}

// ---- the entry sweeps and the misses --------------------------------------------------------

// Registers for an entry in the middle of a routine: the roles its code
// gives them there, so that every loop ends and every store lands in the
// light area or the matrices.
void sweep_registers(EeContext& c) {
  const u32 at_entry = harness::sweep_address();
  from_marked(kSp, u12_unit::kGp)(c);
  for (u32 off = 0; off < 0xB0; off += 16) wr64(kSp + off, 0x1000);
  wr64(kSp, 0);  // the colour factor index
  place_load_fixture(3);
  place_block(kSource, 1.0f);
  u12_unit::set_registers(c, {{a0, kOut}, {a1, kSource}, {a2, kSource}});
  if (at_entry < kResetA) {  // the blend and the builders
    u12_unit::set_registers(c, {{s0, kOut}, {s1, kSource},
                                {s2, at_entry == 0x353038 || at_entry == 0x353138 ? kOut + 0x70 : 0},
                                {s3, at_entry == 0x353138 ? kSource + 0x70 : 0},
                                {s4, at_entry == 0x353038 ? kSource + 0x70 : 0x30}, {s5, kMirroredColour},
                                {s6, 0x30}, {s7, 0}});
  } else if (at_entry < 0x353F90) {  // block A's part of the loading
    u12_unit::set_registers(c, {{s0, kDescriptor}, {s1, kBlockA}, {s2, 0}, {s3, kBlockA + 0x40},
                                {s4, kRecord0}, {s5, 3}, {s6, kBlockA + 0x10}, {s7, 24}, {fp, kDescriptor},
                                {a0, kBlockA + 0x20}, {t2, block::kBytes * kImage}, {t3, kLightImages}, {t4, 0}});
  } else if (at_entry < 0x3540A0) {  // the records and block B's copy
    u12_unit::set_registers(c, {{s1, kBlockA}, {s2, 0}, {s3, kBlockB}, {s4, kRecord0}, {s5, record::kBytes},
                                {s6, kRecord0}, {s7, 0}, {t0, kRecord0}, {t4, 0}});
  } else {  // the scaling
    u12_unit::set_registers(c, {{s2, 0}, {s5, 3}, {s7, kBlockB + 0x40}, {fp, kColourFactors},
                                {a0, kBlockB + 0x40}, {a1, kBlockB + 0x40}});
  }
}

TEST_F(Lights, TheEntrySweepsEndFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  const harness::Setup s{.init = sweep_registers,
                         .max_dispatches = 2000,
                         .writes = Spans{{kOut, kMatricesBytes}, {kArea, 0x340}} +
                                   Spans{{kGp + kScaleA, 16}},
                         .frame = 0xB0};
  const std::vector<u32> mine = written_350();
  EXPECT_EQ(mine.size() - 1, 17u + 6u + 9u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L350>(mine, s)));
  const std::vector<u32> tail = harness::entries_in<L354>({{kLoadTail, kLoadEnd}});
  EXPECT_EQ(tail.size() - 1, 4u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L354>(tail, s)));
}

TEST_F(Lights, TheUnitsOtherEntriesStillMiss) {
  const std::vector<u32> written = u12_unit::entries_350000();
  EXPECT_EQ(expect_misses_outside<L350>(written), L350::count - (written.size() - 1));
}

}  // namespace
