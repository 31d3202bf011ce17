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
    EXPECT_TRUE(harness::registers_kept(o.ctx, {ra, sp, gp}));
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
    EXPECT_TRUE(harness::registers_kept(o.ctx, {ra, at, sp, gp}));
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
  // Nothing else of the area: the word before object 11's and the gap.
  for (u32 a = kObject11 - 0x40; a < kObject11; ++a) EXPECT_EQ(ram(a)[0], static_cast<u8>(0xA5 ^ (a - kObject11 + 0x40)));
  for (u32 a = kObject11 + 4; a < kRecords; ++a) EXPECT_EQ(ram(a)[0], static_cast<u8>(0xA5 ^ (a - kObject11 + 0x40)));
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {at, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, ra, sp, gp}));
  for (u32 f = 20; f <= 24; ++f) EXPECT_EQ(o.ctx.fpr[f], 0x41000000u + f) << "f" << f << " restored";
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
