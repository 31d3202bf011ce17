// The random bounds, the particle set-up and the particle update of unit
// 0x3D4000. Units 0x3D8000 (the random float 0x3D8128 and the fold
// 0x3D80E8), 0x3A8000 (the random float 0x3A94B0, the mode test 0x3ABCD0),
// 0x380000 (the draw 0x3800D8), 0x3D0000 (the frozen test 0x3D2110, the
// submission 0x3D1160) and 0x404000 (sine, cosine, arc tangent) are this
// file's recording stand-ins, answering each call from a per-target script
// so that the order and number of every draw are fixed; the host model below
// uses the same answers with the console's arithmetic. The gp constants,
// the templates, the counter and the object block are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "tests/generated/003d4000/unit_3d4000.h"
#include "tests/generated/common/services_test.h"

namespace standin {
// What a target answers on its n-th call of the run (n from 0).
inline std::map<u32, std::function<void(EeContext&, u32)>> answer;
inline std::map<u32, u32> count;
inline void restart() { count.clear(); }
template <u32 Base>
void enter(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<Base>;
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  const EeContext before = c;
  harness::stub_enter(c, target, d);
  auto it = answer.find(target);
  if (it != answer.end()) {
    const u32 pc = c.pc;
    EeContext k = before;
    it->second(k, count[target]++);
    c.gpr[2] = k.gpr[2];
    c.fpr[0] = k.fpr[0];
    c.pc = pc;
  }
}
}  // namespace standin

#define PARTICLES_STAND_IN(hex8)                                                                  \
  void unit_##hex8(EeContext& c, u32 e, u32 d) { standin::enter<0x##hex8>(c, e, d); } \
  HARNESS_UNIT_STEP(hex8)
PARTICLES_STAND_IN(003d8000)
PARTICLES_STAND_IN(003a8000)
PARTICLES_STAND_IN(00380000)
PARTICLES_STAND_IN(003d0000)
PARTICLES_STAND_IN(00404000)

namespace {

using namespace services_test;
using U = kit::UnitInfo<0x3D4000>;

constexpr u32 kBound = 0x3D47A8, kAround = 0x3D47E8, kSetUp = 0x3D4830, kUpdate = 0x3D4B18;
constexpr u32 kRandom = 0x3D8128, kFold = 0x3D80E8, kFloat = 0x3A94B0, kMode = 0x3ABCD0, kDraw = 0x3800D8,
              kFrozen = 0x3D2110, kSubmit = 0x3D1160, kIdentity = 0x356710, kAngle = 0x366EC8, kSin = 0x407728,
              kCos = 0x407640, kAtan2 = 0x407B28, kLevels = 0x375930;
constexpr u32 kTemplates = 0x44B1C0, kRecords = 0x444D20, kObject11 = 0x444D10, kPhase = 0x4454A0,
              kModeWord = 0x4454A4, kCounter = 0x41580C, kHeight = 0x5F6798;
constexpr u32 kBlock = 0x260000, kArray = 0x261000;

class Particles : public Fixture<0x3D4000, 0x3D8000, 0x3A8000, 0x380000, 0x3D0000, 0x404000, 0x354000, 0x364000,
                                 0x374000> {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    standin::answer.clear();
    standin::restart();
  }
};

// The fold as the stand-in gives it: a value apart from its input.
u32 fold(u32 x) { return fpu_sub(x, bits(8.0f)); }

// The fold answers from f12.
void folding() {
  standin::answer[kFold] = [](EeContext& c, u32) { c.fpr[0] = fold(c.fpr[12]); };
}

// Answers from lists, one a call, the last again when used up.
void floats(u32 target, std::vector<u32> list) {
  standin::answer[target] = [list](EeContext& c, u32 n) { c.fpr[0] = list[std::min<std::size_t>(n, list.size() - 1)]; };
}
void words(u32 target, std::vector<u64> list) {
  standin::answer[target] = [list](EeContext& c, u32 n) { c.gpr[2].lo = list[std::min<std::size_t>(n, list.size() - 1)]; };
}

u32 count_of(const harness::Outcome& o, u32 target) {
  u32 n = 0;
  for (const auto& k : o.calls) n += k.target == target;
  return n;
}

// ---- 0x3D47A8 and 0x3D47E8 ---------------------------------------------------------------------

struct BoundCase {
  const char* what;
  float a, b, r;
};

harness::Setup bound_setup(const BoundCase& k) {
  return {.init = from_marked(kSp, kGp, [k](EeContext& c) {
    standin::restart();
    floats(kRandom, {bits(k.r)});
    auto f = standin::answer[kRandom];
    standin::answer[kRandom] = [f](EeContext& e, u32 n) {
      f(e, n);
      e.gpr[2].lo = 0x5EED1234;  // the generator's raw value
    };
    c.fpr[12] = bits(k.a);
    c.fpr[13] = bits(k.b);
    c.fpr[20] = 0x20202020;
    c.fpr[21] = 0x21212121;
  })};
}

TEST_F(Particles, BoundIsAPlusRTimesTheSpan) {
  const BoundCase cases[] = {
      {"a below b", -3.0f, 5.0f, 0.25f},
      {"a = b: r times 0", 7.5f, 7.5f, 0.875f},
      {"a above b", 10.0f, -6.0f, 0.5f},
      {"r = 0 gives a", -1.25f, 9.0f, 0.0f},
      {"r just below 1", 2.0f, 3.0f, 0.99999994f},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(kBound, bound_setup(k));
    const u32 want = fpu_add(bits(k.a), fpu_mul(bits(k.r), fpu_sub(bits(k.b), bits(k.a))));
    EXPECT_EQ(o.ctx.fpr[0], want);
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kRandom}));
    EXPECT_EQ(o.ctx.fpr[20], 0x20202020u);
    EXPECT_EQ(o.ctx.fpr[21], 0x21212121u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0x5EED1234u) << "v0 as the random float left it";
    EXPECT_TRUE(harness::registers_kept(o.ctx, {ra, sp, gp, v0}));
    EXPECT_EQ(o.cycles, 15u);
  }
  EXPECT_EQ(value(fpu_add(bits(7.5f), fpu_mul(bits(0.875f), fpu_sub(bits(7.5f), bits(7.5f))))), 7.5f);
}

TEST_F(Particles, AroundIsAPlusOneLessTwoRTimesB) {
  const BoundCase cases[] = {
      {"r = 0 gives a + b", 4.0f, 1.5f, 0.0f},
      {"r = 0.5 gives a", 4.0f, 1.5f, 0.5f},
      {"r = 0.75", -2.0f, 8.0f, 0.75f},
      {"b negative", 1.0f, -3.0f, 0.125f},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(kAround, bound_setup(k));
    const u32 f1 = fpu_add(bits(k.r), bits(k.r));
    const u32 want = fpu_add(bits(k.a), fpu_mul(fpu_sub(bits(1.0f), f1), bits(k.b)));
    EXPECT_EQ(o.ctx.fpr[0], want);
    EXPECT_EQ(o.ctx.fpr[1], f1);
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kRandom}));
    EXPECT_EQ(o.ctx.fpr[20], 0x20202020u);
    EXPECT_EQ(o.ctx.fpr[21], 0x21212121u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {ra, at, sp, gp, v0}));
    EXPECT_EQ(o.cycles, 18u);
  }
  EXPECT_EQ(value(fpu_add(bits(4.0f), fpu_mul(bits(1.0f), bits(1.5f)))), 5.5f);
}

// ---- 0x3D4830 ------------------------------------------------------------------------------------

// The game's constants: angle scale, factor of +0x10/+0x14, scale and base of
// +0x08/+0x0C, and the two for the phase.
constexpr float kAngleScale = 6.25f, kFactor = -3.5f, kRateScale = 0.75f, kRateBase = 0.125f, kPhaseScale = 2.5f,
                kPhaseBase = 1.75f;

// Templates: x low, y low, z start, unused, x high, y high, z limit, unused.
constexpr float kTemplate[2][8] = {{-10.0f, 2.0f, -300.0f, 11.5f, 10.0f, 6.0f, 250.0f, -12.5f},
                                   {40.0f, -8.0f, 100.0f, 13.0f, 20.0f, -4.0f, 900.0f, 14.0f}};

void place_block() {
  for (u32 i = 0; i < 12 * 0x70; ++i) ram(kBlock)[i] = static_cast<u8>(0x31 + 7 * i);
  for (u32 t = 0; t < 2; ++t)
    for (u32 i = 0; i < 8; ++i) wrf(kTemplates + 0x20 * t + 4 * i, kTemplate[t][i]);
  for (u32 i = 0; i < 0x788; ++i) ram(kObject11 - 0x40)[i] = static_cast<u8>(0xA5 ^ i);
  wrf(kGp - 0x7D28, kAngleScale);
  wrf(kGp - 0x7D24, kFactor);
  wrf(kGp - 0x7D20, kRateScale);
  wrf(kGp - 0x7D1C, kRateBase);
  wrf(kGp - 0x7D18, kPhaseScale);
  wrf(kGp - 0x7D14, kPhaseBase);
}

// The draws of one run: templates and objects from 0x3800D8 in turn, the
// random floats of 0x3D8128 and 0x3A94B0 in turn.
struct Draws {
  std::vector<u64> picks;
  std::vector<u32> randoms, fractions;
  u64 mode;
};

// Ten particles: a template each, then four objects with one repeat
// (object 3 drawn twice) for every particle, so 5 picks after each template.
Draws draws() {
  Draws d;
  for (u32 p = 0; p < 10; ++p) {
    d.picks.push_back(p % 3 == 1 ? 1 : 0);
    const u32 first = p % 10;
    d.picks.push_back(first);
    d.picks.push_back((first + 3) % 10);
    d.picks.push_back(first);  // taken: drawn again
    d.picks.push_back((first + 7) % 10);
    d.picks.push_back((first + 9) % 10);
  }
  for (u32 i = 0; i < 41; ++i) d.randoms.push_back(bits(static_cast<float>((i * 37) % 64) / 64.0f));
  for (u32 i = 0; i < 240; ++i) d.fractions.push_back(bits(static_cast<float>((i * 53 + 5) % 128) / 128.0f));
  d.mode = 1;
  return d;
}

harness::Setup setup_run(const Draws& d) {
  return {.init = from_marked(kSp, kGp, [d](EeContext& c) {
            place_block();
            standin::restart();
            words(kDraw, d.picks);
            floats(kRandom, d.randoms);
            floats(kFloat, d.fractions);
            words(kMode, {d.mode});
            folding();
            c.gpr[a0].lo = kBlock;
            for (u32 f = 20; f <= 24; ++f) c.fpr[f] = 0x41000000u + f;
          }),
          .memory = {{ram(kBlock), 12 * 0x70}, {ram(kObject11 - 0x40), 0x788}},
          .writes = {{kObject11, 4}, {kRecords, 0x788}, {kBlock + 0x0C, 4}, {kBlock + 0x1C, 4},
                     {kBlock + 0x4DC, 4}}};
}

u32 bound(u32 a, u32 b, u32 r) { return fpu_add(a, fpu_mul(r, fpu_sub(b, a))); }

TEST_F(Particles, SetUpDrawsInItsOrderAndFillsTheRecords) {
  const Draws d = draws();
  const harness::Outcome o = harness::checked_run(kSetUp, setup_run(d));
  // Host model over the same answers.
  std::size_t pick = 0, random = 0, fraction = 0;
  std::vector<u32> want_calls;
  for (u32 p = 0; p < 10; ++p) {
    SCOPED_TRACE(testing::Message() << "particle " << p);
    const u32 t = static_cast<u32>(d.picks[pick++]);
    want_calls.push_back(kDraw);
    const u32 r = kRecords + 0xC0 * p, tpl = kTemplates + 0x20 * t;
    auto tf = [&](u32 i) { return bits(kTemplate[t][i]); };
    const u32 y = bound(tf(1), tf(5), d.randoms[random++]);
    const u32 x = bound(tf(0), tf(4), d.randoms[random++]);
    const u32 z = bound(tf(2), tf(6), d.randoms[random++]);
    const u32 speed = bound(bits(20.0f), bits(40.0f), d.randoms[random++]);
    for (int i = 0; i < 4; ++i) want_calls.push_back(kRandom);
    EXPECT_EQ(rd32(r + 0x00), x);
    EXPECT_EQ(rd32(r + 0x04), y);
    EXPECT_EQ(rd32(r + 0x08), z);
    EXPECT_EQ(rdf(r + 0x0C), 1.0f);
    EXPECT_EQ(rd32(r + 0x10), 0u);
    EXPECT_EQ(rd32(r + 0x14), 0u);
    EXPECT_EQ(rd32(r + 0x18), speed);
    EXPECT_EQ(rdf(r + 0x1C), 1.0f);
    EXPECT_EQ(rd32(r + 0x20), tpl);
    const u32 copy[8] = {x, y, tf(2), tf(3), x, y, tf(6), tf(7)};
    for (u32 i = 0; i < 8; ++i) EXPECT_EQ(rd32(r + 0x30 + 4 * i), copy[i]) << "copy word " << i;
    EXPECT_NE(rd32(r + 0x08), rd32(r + 0x38)) << "the copy keeps the start z";
    for (u32 a = r + 0x24; a < r + 0x30; ++a) EXPECT_EQ(ram(a)[0], static_cast<u8>(0xA5 ^ (a - kObject11 + 0x40))) << "gap byte";
    bool taken[10] = {};
    for (u32 k = 0; k < 4; ++k) {
      u32 v;
      do {
        v = static_cast<u32>(d.picks[pick++]);
        want_calls.push_back(kDraw);
      } while (taken[v]);
      taken[v] = true;
      const u32 s = r + 0x50 + 0x1C * k;
      const u32 f[6] = {d.fractions[fraction], d.fractions[fraction + 1], d.fractions[fraction + 2],
                        d.fractions[fraction + 3], d.fractions[fraction + 4], d.fractions[fraction + 5]};
      fraction += 6;
      want_calls.insert(want_calls.end(), {kFloat, kFold, kFloat, kFold, kFloat, kFloat, kFloat, kFloat});
      EXPECT_EQ(rd32(s + 0x00), fold(fpu_mul(f[0], bits(kAngleScale))));
      EXPECT_EQ(rd32(s + 0x04), fold(fpu_mul(f[1], bits(kAngleScale))));
      EXPECT_EQ(rd32(s + 0x10), fpu_mul(f[2], bits(kFactor)));
      EXPECT_EQ(rd32(s + 0x14), fpu_mul(f[3], bits(kFactor)));
      EXPECT_EQ(rd32(s + 0x08), fpu_add(bits(kRateBase), fpu_mul(f[4], bits(kRateScale))));
      EXPECT_EQ(rd32(s + 0x0C), fpu_add(bits(kRateBase), fpu_mul(f[5], bits(kRateScale))));
      EXPECT_EQ(rd32(s + 0x18), kBlock + 0x70 * (v + 1));
    }
  }
  want_calls.insert(want_calls.end(), {kRandom, kMode});
  EXPECT_EQ(call_targets(o), want_calls);
  EXPECT_EQ(pick, d.picks.size());
  EXPECT_EQ(random + 1, d.randoms.size());
  EXPECT_EQ(count_of(o, kFloat), 240u);
  for (const auto& k : o.calls)
    if (k.target == kDraw) {
      EXPECT_TRUE(k.a[0] == 2 || k.a[0] == 10);
    }
  EXPECT_EQ(o.calls[0].a[0], 2u);
  EXPECT_EQ(o.calls[5].a[0], 10u);
  // The globals and the objects' words.
  EXPECT_EQ(rd32(kObject11), kBlock + 0x4D0);
  EXPECT_EQ(rd32(kPhase), fpu_sub(bits(kPhaseBase), fpu_mul(d.randoms[40], bits(kPhaseScale))));
  EXPECT_EQ(rd32(kModeWord), 1u);
  EXPECT_EQ(rd32(kBlock + 0x1C), 4u);
  EXPECT_EQ(rd32(kBlock + 0x0C), 0u);
  EXPECT_EQ(rd32(kBlock + 0x4DC), 0u);
  // Nothing else of the block or of the area.
  for (u32 i = 0; i < 12 * 0x70; ++i)
    if (i != 0x0C && i != 0x0D && i != 0x0E && i != 0x0F && (i < 0x1C || i >= 0x20) && (i < 0x4DC || i >= 0x4E0)) {
      EXPECT_EQ(ram(kBlock)[i], static_cast<u8>(0x31 + 7 * i)) << "block byte " << i;
    }
  for (u32 a = kObject11 - 0x40; a < kObject11; ++a) EXPECT_EQ(ram(a)[0], static_cast<u8>(0xA5 ^ (a - kObject11 + 0x40)));
  for (u32 a = kObject11 + 4; a < kRecords; ++a) EXPECT_EQ(ram(a)[0], static_cast<u8>(0xA5 ^ (a - kObject11 + 0x40)));
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {at, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, ra, sp, gp}));
  for (u32 f = 20; f <= 24; ++f) EXPECT_EQ(o.ctx.fpr[f], 0x41000000u + f) << "f" << f << " restored";
  // LO and HI as the last sub-item's MULT (0x1C x 3) leaves them.
  EXPECT_EQ(o.ctx.lo.lo, 0x54u);
  EXPECT_EQ(o.ctx.hi.lo, 0u);
}

// ---- 0x3D4B18 ------------------------------------------------------------------------------------

// The game's constants: the angle offset 0x366EC8 answers, the angle per
// counter step, the fade distance, object 11's heading offset, its phase
// step, the circle's radii and the placement's x and z; the height at
// 0x5F6798.
constexpr float kOffset = 0.375f, kPerStep = 3.0f, kHeadingOffset = 0.625f, kPhaseStep = 0.3125f,
                kRadiusX = 12.0f, kRadiusZ = -20.0f, kPlaceX = 33.0f, kPlaceZ = -44.0f, kPlaceY = 5.5f;

// Answers of the stand-ins that follow their arguments.
u32 sine(u32 x) { return fpu_mul(x, bits(0.5f)); }
u32 cosine(u32 x) { return fpu_mul(x, bits(0.25f)); }
u32 atan2_of(u32 y, u32 x) { return fpu_sub(y, x); }

struct Particle {
  float z, speed, start, limit;
  u32 tpl;
};

struct UpdateCase {
  const char* what;
  i32 counter;
  float fade;
  u32 mode;
  std::vector<Particle> p;   // ten
  std::vector<u64> frozen;   // one answer a call, 51 calls
};

// What object 0's array held at each submission of object 0.
std::vector<std::vector<u32>> g_arrays;
// At each fold: its argument, object 11's +0x44 and the phase word.
struct FoldSeen {
  u32 f12, heading, phase;
};
std::vector<FoldSeen> g_folds;

void place_update(const UpdateCase& k) {
  place_block();
  std::memset(ram(kRecords), 0, 0x780);
  for (u32 i = 0; i < 0x780; ++i) ram(kRecords)[i] = static_cast<u8>(0x5A + 11 * i);
  for (u32 n = 0; n < 10; ++n) {
    const Particle& q = k.p[n];
    const u32 r = kRecords + 0xC0 * n;
    wrf(r + 0x00, 1.5f + n);
    wrf(r + 0x04, -2.25f * n);
    wrf(r + 0x08, q.z);
    wr32(r + 0x0C, 0x12345678);  // made 1.0
    wrf(r + 0x18, q.speed);
    wr32(r + 0x20, kTemplates + 0x20 * q.tpl);
    wrf(r + 0x38, q.start);
    wrf(r + 0x48, q.limit);
    for (u32 j = 0; j < 4; ++j) {
      const u32 sub = r + 0x50 + 0x1C * j;
      wrf(sub + 0x00, 0.5f * j - 1.0f + n);
      wrf(sub + 0x04, 2.0f - 0.25f * j);
      wrf(sub + 0x08, 0.125f * (j + 1));
      wrf(sub + 0x0C, -0.375f * (j + 1));
      wrf(sub + 0x10, 4.0f + j);
      wrf(sub + 0x14, -6.0f - n);
      wr32(sub + 0x18, kBlock + 0x70 * (1 + (n + 3 * j) % 10));
    }
  }
  wr32(kBlock + 0x18, kArray);
  for (u32 i = 0; i < 0x10; ++i) ram(kArray)[i] = 0xCC;
  wrf(kBlock + 0x4D0 + 0x50, 7.0f);   // object 11 x
  wrf(kBlock + 0x4D0 + 0x58, -9.0f);  // object 11 z
  wrf(kPhase, 1.25f);
  wr32(kModeWord, k.mode);
  wr32(kCounter, static_cast<u32>(k.counter));
  wrf(kHeight, kPlaceY);
  wrf(kGp - 0x7278, kOffset);
  wrf(kGp - 0x7D10, kPerStep);
  wrf(kGp - 0x7D0C, k.fade);
  wrf(kGp - 0x7D08, kHeadingOffset);
  wrf(kGp - 0x7D04, kPhaseStep);
  wrf(kGp - 0x7D00, kRadiusX);
  wrf(kGp - 0x7CFC, kRadiusZ);
  wrf(kGp - 0x7CF8, kPlaceX);
  wrf(kGp - 0x7CF4, kPlaceZ);
}

std::vector<u32> update_fractions() {
  std::vector<u32> f;
  for (u32 i = 0; i < 200; ++i) f.push_back(bits(static_cast<float>((i * 29 + 3) % 64) / 64.0f));
  return f;
}

// The positions of objects 1-10, the only fields the update writes in them.
harness::Spans object_positions() {
  harness::Spans w;
  for (u32 n = 1; n <= 10; ++n) w.push_back({kBlock + 0x70 * n + 0x50, 0x10});
  return w;
}

harness::Setup update_setup(const UpdateCase& k) {
  return {.init = from_marked(kSp, kGp, [k](EeContext& c) {
            place_update(k);
            standin::restart();
            g_arrays.clear();
            g_folds.clear();
            standin::answer[kFold] = [](EeContext& e, u32) {
              g_folds.push_back({e.fpr[12], rd32(kBlock + 0x4D0 + 0x44), rd32(kPhase)});
              e.fpr[0] = fold(e.fpr[12]);
            };
            words(kFrozen, k.frozen);
            floats(kFloat, update_fractions());
            floats(kRandom, {bits(0.25f), bits(0.75f), bits(0.5f), bits(0.125f)});
            harness::script(kAngle, {.v0 = 0, .f0 = bits(kOffset)});
            standin::answer[kSin] = [](EeContext& e, u32) { e.fpr[0] = sine(e.fpr[12]); };
            standin::answer[kCos] = [](EeContext& e, u32) { e.fpr[0] = cosine(e.fpr[12]); };
            standin::answer[kAtan2] = [](EeContext& e, u32) { e.fpr[0] = atan2_of(e.fpr[12], e.fpr[13]); };
            standin::answer[kSubmit] = [](EeContext& e, u32) {
              if (e.gpr[4].lo == kBlock) g_arrays.push_back({rd32(kArray), rd32(kArray + 4), rd32(kArray + 8), rd32(kArray + 12)});
              e.gpr[2].lo = 0;
            };
            c.gpr[a0].lo = kBlock;
            c.lo.lo = 0x1111111122222222ull;
            c.hi.lo = 0x0000000033333333ull;
            for (u32 f = 20; f <= 22; ++f) c.fpr[f] = 0x42000000u + f;
          }),
          .memory = {{ram(kBlock), 12 * 0x70}, {ram(kObject11 - 0x40), 0x788}, {ram(kArray), 0x10}},
          .writes = harness::Spans{{kBlock + 0x44, 4}, {kBlock + 0x50, 0x10}, {kArray, 0x10}, {kRecords, 0x780},
                                   {kPhase, 4}, {kBlock + 0x4D0 + 0x44, 4}, {kBlock + 0x4D0 + 0x50, 4},
                                   {kBlock + 0x4D0 + 0x58, 4}} +
                    object_positions()};
}

// The update on the host over guest memory, with the stand-ins' answers in
// the same order; gives the calls it makes.
struct Model {
  std::vector<u32> calls;
  std::vector<std::vector<u32>> arrays;
  std::vector<u32> heading_stores;  // object 11's +0x44 in the order stored
  u32 fades[10];
};

Model model(const UpdateCase& k) {
  Model m;
  const std::vector<u32> fr = update_fractions();
  std::size_t nf = 0, nfr = 0, nr = 0;
  const u32 randoms[] = {bits(0.25f), bits(0.75f), bits(0.5f), bits(0.125f)};
  auto frozen = [&] {
    m.calls.push_back(kFrozen);
    return k.frozen[std::min(nfr++, k.frozen.size() - 1)] != 0;
  };
  auto fraction = [&] {
    m.calls.push_back(kFloat);
    return fr[nf++];
  };
  auto rnd = [&] {
    m.calls.push_back(kRandom);
    return randoms[std::min<std::size_t>(nr++, 3)];
  };
  auto folded = [&](u32 x) {
    m.calls.push_back(kFold);
    return fold(x);
  };
  auto sin_ = [&](u32 x) {
    m.calls.push_back(kSin);
    return sine(x);
  };
  const i32 a1 = k.counter;
  const i32 adj = a1 > -1 ? a1 : a1 + 0xFFF;
  const i32 rem = a1 - ((adj >> 12) << 12);
  const u32 f22 = fpu_cvt_s(rem);
  m.calls.push_back(kIdentity);
  for (u32 n = 0; n < 10; ++n) {
    const u32 r = kRecords + 0xC0 * n, copy = r + 0x30;
    if (!frozen()) wr32(r + 8, fpu_add(rd32(r + 8), rd32(r + 0x18)));
    wrf(r + 0x0C, 1.0f);
    if (lt(rd32(copy + 0x18), rd32(r + 8))) {
      const u32 t = rd32(r + 0x20);
      m.calls.push_back(kBound);
      const u32 y = bound(rd32(t + 4), rd32(t + 0x14), rnd());
      wr32(copy + 4, y);
      wr32(copy + 0x14, y);
      m.calls.push_back(kBound);
      const u32 x = bound(rd32(t + 0), rd32(t + 0x10), rnd());
      wr32(copy + 0x10, x);
      wr32(r + 0, x);
      wr32(r + 0x30, x);
      wr32(r + 4, rd32(copy + 4));
      wrf(r + 0x0C, 1.0f);
      wr32(r + 8, rd32(copy + 8));
    }
    std::memcpy(ram(kBlock + 0x50), ram(r), 16);
    m.calls.push_back(kAngle);
    const u32 f12 = fpu_mul(bits(1.0f / 2048), f22);
    wr32(kBlock + 0x44, folded(fpu_sub(fpu_mul(bits(kPerStep), f12), bits(kOffset))));
    u32 fade = bits(1.0f);
    const u32 z = rd32(r + 8), g = bits(k.fade);
    EeContext e{};
    u32 d = fpu_sub(z, rd32(copy + 0x18)) & 0x7FFFFFFFu;
    if (lt(d, g)) {
      fpu_div(e, 0, d, g);
      fade = e.fpr[0];
    }
    d = fpu_sub(z, rd32(copy + 8)) & 0x7FFFFFFFu;
    if (lt(d, g)) {
      fpu_div(e, 0, d, g);
      fade = e.fpr[0];
    }
    m.fades[n] = fade;
    std::vector<u32> arr;
    for (u32 j = 0; j < 4; ++j) {
      const u32 sub = r + 0x50 + 0x1C * j, obj = rd32(sub + 0x18);
      if (!frozen()) {
        u32 f0 = fraction();
        wr32(sub + 0, fpu_add(fpu_mul(f0, rd32(sub + 8)), rd32(sub + 0)));
        f0 = fraction();
        wr32(sub + 4, fpu_add(fpu_mul(f0, rd32(sub + 0xC)), rd32(sub + 4)));
      }
      wr32(sub + 0, folded(rd32(sub + 0)));
      wr32(sub + 4, folded(rd32(sub + 4)));
      wr32(obj + 0x50, fpu_mul(rd32(sub + 0x10), sin_(rd32(sub + 0))));
      wr32(obj + 0x54, fpu_mul(sin_(rd32(sub + 4)), rd32(sub + 0x14)));
      wr32(obj + 0x58, 0);
      wrf(obj + 0x5C, 1.0f);
      wr32(kArray + 4 * j, obj);
      arr.push_back(obj);
    }
    m.arrays.push_back(arr);
    m.calls.push_back(kSubmit);
  }
  const u32 o11 = kBlock + 0x4D0;
  m.calls.push_back(kAtan2);
  u32 h = fpu_add(atan2_of(rd32(o11 + 0x58), rd32(o11 + 0x50)) ^ 0x80000000u, bits(kHeadingOffset));
  m.heading_stores.push_back(h);
  h = folded(h);
  m.heading_stores.push_back(h);
  if (!frozen()) {
    const u32 ph = fpu_add(rd32(kPhase), bits(kPhaseStep));
    const u32 phf = folded(ph);
    wr32(kPhase, phf);
    m.calls.push_back(kCos);
    wr32(o11 + 0x50, fpu_mul(cosine(phf), bits(kRadiusX)));
    wr32(o11 + 0x58, fpu_mul(sin_(phf), bits(kRadiusZ)));
  }
  m.calls.push_back(kAtan2);
  h = atan2_of(rd32(o11 + 0x58), rd32(o11 + 0x50)) ^ 0x80000000u;
  m.heading_stores.push_back(h);
  h = folded(h);
  m.heading_stores.push_back(h);
  wr32(o11 + 0x44, h);
  m.calls.push_back(kIdentity);
  m.calls.push_back(k.mode ? kLevels : kSubmit);
  return m;
}

std::vector<Particle> plain_particles() {
  std::vector<Particle> p;
  for (u32 n = 0; n < 10; ++n) p.push_back({10.0f * n, 2.0f + n, -100.0f, 500.0f, n & 1});
  return p;
}

// Runs the case, then the model over the same fixture, and compares every
// byte the update may write and every call.
harness::Outcome expect_update(const UpdateCase& k) {
  SCOPED_TRACE(k.what);
  const harness::Outcome o = harness::checked_run(kUpdate, update_setup(k));
  const std::vector<u8> area(ram(kObject11 - 0x40), ram(kObject11 - 0x40) + 0x788),
      block(ram(kBlock), ram(kBlock) + 12 * 0x70), array(ram(kArray), ram(kArray) + 0x10);
  const std::vector<std::vector<u32>> arrays = g_arrays;
  const std::vector<FoldSeen> folds = g_folds;
  place_update(k);
  const Model m = model(k);
  for (u32 i = 0; i < 0x788; ++i) EXPECT_EQ(area[i], ram(kObject11 - 0x40)[i]) << "area byte 0x" << std::hex << kObject11 - 0x40 + i;
  for (u32 i = 0; i < 12 * 0x70; ++i) EXPECT_EQ(block[i], ram(kBlock)[i]) << "block byte 0x" << std::hex << i;
  for (u32 i = 0; i < 0x10; ++i) EXPECT_EQ(array[i], ram(kArray)[i]);
  EXPECT_EQ(arrays, m.arrays) << "object 0's array at each submission";
  // Object 11's headings and its phase are stored unfolded before each fold.
  const bool moved = k.frozen[std::min<std::size_t>(50, k.frozen.size() - 1)] == 0;
  EXPECT_EQ(folds.size(), 10u * 9 + (moved ? 3 : 2));
  if (folds.size() != 10u * 9 + (moved ? 3 : 2)) return o;
  const FoldSeen& first = folds[90];
  const FoldSeen& last = folds.back();
  EXPECT_EQ(first.f12, m.heading_stores[0]);
  EXPECT_EQ(first.heading, m.heading_stores[0]) << "the first heading, unfolded";
  EXPECT_EQ(last.f12, m.heading_stores[2]);
  EXPECT_EQ(last.heading, m.heading_stores[2]) << "the second heading, unfolded";
  if (moved) {
    EXPECT_EQ(folds[91].phase, folds[91].f12) << "the phase, unfolded";
    EXPECT_EQ(folds[91].heading, m.heading_stores[1]) << "the first heading, folded";
  }
  std::vector<u32> run_calls;
  for (const auto& c : o.calls) run_calls.push_back(c.target);
  // The bounds run real: the model lists them where their random float is drawn.
  std::vector<u32> want;
  for (u32 t : m.calls)
    if (t != kBound) want.push_back(t);
  EXPECT_EQ(run_calls, want);
  // Object 0's submissions: the fade, the identity at sp; object 11's.
  const u32 frame = kSp - 0x150;
  u32 n = 0;
  std::vector<u32> identities;
  for (const auto& c : o.calls) {
    if (c.target == kSubmit && c.a[0] == kBlock) {
      EXPECT_EQ(c.f12, m.fades[n]) << "fade of particle " << n;
      EXPECT_EQ(c.a[1], frame);
      ++n;
    }
    if (c.target == kSubmit && c.a[0] == kBlock + 0x4D0) {
      EXPECT_EQ(c.a[1], frame + 0x40);
      EXPECT_EQ(c.f12, bits(1.0f));
    }
    if (c.target == kLevels) {
      EXPECT_EQ(c.a[0], 0u);
      EXPECT_EQ(c.a[1], 0u);
    }
    if (c.target == kIdentity) identities.push_back(static_cast<u32>(c.a[0]));
  }
  EXPECT_EQ(n, 10u);
  EXPECT_EQ(identities, (std::vector<u32>{frame, frame + 0x40})) << "the identity at sp, then object 11's matrix";
  // Object 11's matrix row 3 and the frame word.
  EXPECT_EQ(rdf(frame + 0x70), kPlaceX);
  EXPECT_EQ(rdf(frame + 0x74), kPlaceY);
  EXPECT_EQ(rdf(frame + 0x78), kPlaceZ);
  EXPECT_EQ(rdf(frame + 0x7C), 1.0f);
  EXPECT_EQ(rd32(frame + 0x80), frame + 0x40);
  // LO and HI as the last MULT of the sub-item loop (0x1C x 3) leaves them,
  // over the MTLO/MADD of each particle's record.
  EXPECT_EQ(o.ctx.lo.lo, 0x54u);
  EXPECT_EQ(o.ctx.hi.lo, 0u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  for (u32 f = 20; f <= 22; ++f) EXPECT_EQ(o.ctx.fpr[f], 0x42000000u + f) << "f" << f << " restored";
  return o;
}

// The fades handed to the ten submissions of object 0.
std::vector<float> fades_of(const harness::Outcome& o) {
  std::vector<float> f;
  for (const auto& c : o.calls)
    if (c.target == kSubmit && c.a[0] == kBlock) f.push_back(value(c.f12));
  return f;
}

TEST_F(Particles, UpdateMovesFadesAndPlacesAgainstTheModel) {
  UpdateCase k{"every particle moving", 5000, 40.0f, 0, plain_particles(), {0}};
  // 0: lands exactly on its limit (no restart); 1: one step past it; 2: near
  // the limit only; 3: near both ends (the start decides); 4: near the start;
  // 5: at its start; 6: below the start by less than the fade; 7: exactly the
  // fade from its limit (no divide); 8: near its limit and exactly the fade
  // from its start (the limit's fraction stays).
  k.p[0] = {490.0f, 10.0f, -100.0f, 500.0f, 0};
  k.p[1] = {495.0f, 10.0f, -100.0f, 500.0f, 1};
  k.p[2] = {450.0f, 20.0f, -100.0f, 500.0f, 0};
  k.p[3] = {15.0f, 5.0f, 0.0f, 50.0f, 1};
  k.p[4] = {-90.0f, 1.0f, -100.0f, 500.0f, 0};
  k.p[5] = {-102.0f, 2.0f, -100.0f, 500.0f, 1};
  k.p[6] = {-130.0f, 5.0f, -100.0f, 500.0f, 0};
  k.p[7] = {455.0f, 5.0f, -100.0f, 500.0f, 1};
  k.p[8] = {35.0f, 5.0f, 0.0f, 50.0f, 0};
  const harness::Outcome o = expect_update(k);
  EXPECT_EQ(fades_of(o), (std::vector<float>{0.0f, 0.0f, 0.75f, 0.5f, 0.275f, 0.0f, 0.625f, 1.0f, 0.25f, 1.0f}));
  EXPECT_EQ(rdf(kRecords + 0x08), 500.0f) << "exactly at the limit: kept";
  EXPECT_EQ(rdf(kRecords + 0xC0 + 0x08), -100.0f) << "past it: back at the start";
  EXPECT_NE(rdf(kRecords + 0xC0 + 0x00), 2.5f) << "with a new x";
}

TEST_F(Particles, UpdateCounterRemainderModeAndFreeze) {
  std::vector<u64> some_frozen(51, 0);
  some_frozen[0] = 1;    // particle 0 frozen: z stays
  some_frozen[2] = 7;    // particle 0's second sub-item frozen
  some_frozen[50] = 1;   // object 11's phase frozen
  const UpdateCase cases[] = {
      {"counter -1", -1, 40.0f, 0, plain_particles(), {0}},
      {"counter -4096", -4096, 40.0f, 0, plain_particles(), {0}},
      {"counter -4097", -4097, 40.0f, 1, plain_particles(), {0}},
      {"counter 4097, mode flag set", 4097, 40.0f, 1, plain_particles(), {0}},
      {"counter 0x7FFFFFFF, a zero fade distance", 0x7FFFFFFF, 0.0f, 0, plain_particles(), {0}},
      {"frozen at some calls", 12, 40.0f, 0, plain_particles(), some_frozen},
      {"frozen throughout, mode set", -8191, 40.0f, 1, plain_particles(), {1}},
  };
  for (const auto& k : cases) {
    const harness::Outcome o = expect_update(k);
    if (k.fade == 0.0f) {
      EXPECT_EQ(fades_of(o), std::vector<float>(10, 1.0f)) << "no divide by a zero distance";
      EXPECT_EQ(o.ctx.fcr31 & 0x30000u, 0u);
    }
  }
  // The remainder drives object 0's angle: -1 gives -1, -4096 gives 0.
  for (const auto& [counter, rem] : {std::pair{-1, -1}, {-4096, 0}, {-4097, -1}, {4097, 1}, {4095, 4095}}) {
    UpdateCase k{"remainder", counter, 40.0f, 0, plain_particles(), {0}};
    harness::checked_run(kUpdate, update_setup(k));
    EXPECT_EQ(rd32(kBlock + 0x44),
              fold(fpu_sub(fpu_mul(bits(kPerStep), fpu_mul(bits(1.0f / 2048), fpu_cvt_s(rem))), bits(kOffset))))
        << counter;
  }
}

// The charges from the placed layout: the set-up 46 before the loop, 291 a
// particle, 8 a redraw and 29 after the loop; the update 34 before the
// loop, 239 a moving particle (4 fewer frozen, 18 more for a restart, 1 more
// for each fade that divides), 44 a moving sub-item (13 fewer frozen) and 75
// for object 11 (20 fewer frozen), either way of the mode flag.
TEST_F(Particles, ChargesOfTheSetUpAndTheUpdate) {
  EXPECT_EQ(harness::own_cycles(kSetUp, kSetUp, kUpdate, setup_run(draws())).own, 46u + 10 * 291 + 8 * 10 + 29);
  const auto update = [](const UpdateCase& k) { return harness::own_cycles(kUpdate, kUpdate, 0x3D4ED8, update_setup(k)).own; };
  EXPECT_EQ(update({"plain", 1, 40.0f, 0, plain_particles(), {0}}), 34u + 10 * 239 + 75);
  EXPECT_EQ(update({"plain, mode set", 1, 40.0f, 1, plain_particles(), {0}}), 34u + 10 * 239 + 75);
  EXPECT_EQ(update({"frozen", 1, 40.0f, 1, plain_particles(), {1}}), 34u + 10 * (239 - 4 - 4 * 13) + 75 - 20);
  std::vector<Particle> p = plain_particles();
  p[3] = {495.0f, 10.0f, -100.0f, 500.0f, 1};  // restarts: near its start afterwards
  p[5] = {470.0f, 10.0f, -100.0f, 500.0f, 0};  // near its limit
  EXPECT_EQ(update({"a restart and a fade", 1, 40.0f, 0, p, {0}}), 34u + 10 * 239 + 18 + 1 + 1 + 75);
  // Exactly the fade from its limit: no divide; near its limit and exactly the
  // fade from its start: one.
  p = plain_particles();
  p[7] = {455.0f, 5.0f, -100.0f, 500.0f, 1};
  p[8] = {35.0f, 5.0f, 0.0f, 50.0f, 0};
  EXPECT_EQ(update({"fades at the fade distance", 1, 40.0f, 0, p, {0}}), 34u + 10 * 239 + 1 + 75);
}

// ---- every entry ---------------------------------------------------------------------------------

std::vector<u32> family() { return harness::entries_in<U>({{0x3D47A8, 0x3D4ED8}}); }

TEST_F(Particles, EveryEntryStartsAtItsLabelAndEnds) {
  testsupport::StderrCapture quiet;
  constexpr u32 kScratch = 0x200000, kScratchBytes = 0x8000;
  harness::Setup s{.init = from_marked(kSp, kGp, [](EeContext& c) {
                     // Every word of the scratch names object 1, so a pointer read from it stays declared.
                     for (u32 i = 0; i < kScratchBytes; i += 4) wr32(kScratch + i, kBlock + 0x70);
                     place_block();
                     standin::restart();
                     // Draws that end the redraw loop: a new object each call.
                     standin::answer[kDraw] = [](EeContext& k, u32 n) { k.gpr[2].lo = n % (k.gpr[4].lo == 10 ? 10 : 2); };
                     for (u32 off = 0; off < 0x150; off += 8) wr64(kSp + off, 0x1000);
                     for (u32 r = 1; r < 32; ++r)
                       if (r != sp && r != gp && r != ra) c.gpr[r].lo = kScratch;
                     // The loops' counters from where they can end.
                     c.gpr[s2].lo = 0;
                     c.gpr[s7].lo = 10;
                     c.gpr[s4].lo = 0x1C;
                     // The particle index before the record is formed (the last particle).
                     const u32 at = harness::sweep_address();
                     if (at == 0x3D48E8 || at == 0x3D48F0) c.gpr[s1].lo = 9;
                     if (at == 0x3D4A00) c.gpr[v0].lo = 3;  // the object drawn
                     if (at >= kUpdate) {
                       c.gpr[s6].lo = 9;
                       c.gpr[s7].lo = 0x1C;
                       c.gpr[s4].lo = kScratch;
                       if (at < 0x3D4CD0) c.gpr[s2].lo = kScratch + 0x30;
                       if (at >= 0x3D4CD0) {  // the sub-items apart from the objects
                         c.gpr[s4].lo = kScratch + 0x1000;
                         c.gpr[s0].lo = kScratch + 0x1000;
                         c.gpr[s1].lo = kBlock + 0x70;
                       }
                       if (at == 0x3D4BA0) c.gpr[v1].lo = 0x440000;
                     }
                     c.gpr[s3].lo = kBlock;
                     c.gpr[a0].lo = kBlock;
                     c.gpr[s5].lo = kBlock + 0x4D0;
                     // The object array of object 0 and the sub-items' objects.
                     wr32(kBlock + 0x18, kArray);
                     std::memset(ram(kRecords), 0, 0x780);
                     for (u32 p = 0; p < 10; ++p) {
                       wr32(kRecords + 0xC0 * p + 0x20, kTemplates);
                       for (u32 k = 0; k < 4; ++k) wr32(kRecords + 0xC0 * p + 0x50 + 0x1C * k + 0x18, kBlock + 0x70 * (k + 1));
                     }
                   }),
                   .writes = {{kScratch, kScratchBytes}, {kObject11, 0x798}, {kBlock, 12 * 0x70}, {kArray, 0x10}},
                   .frame = 0x150};
  const std::vector<std::string> failures = harness::sweep_entries<U>(family(), s);
  for (std::size_t i = 0; i < failures.size() && i < 8; ++i) ADD_FAILURE() << failures[i];
  EXPECT_TRUE(harness::no_failures(failures));
  EXPECT_EQ(family().size() - 1, 52u);
}

}  // namespace
