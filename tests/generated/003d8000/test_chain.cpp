// The record set-up chain of unit 0x3D8000: the set-up 0x3D8908 and the
// movement step 0x3D8B20, each running on through the byte pick 0x3D8848 and
// the scale 0x3D8798 to the caller, against a host model of the same steps
// with the console's arithmetic. The generator (unit 0x40C000) answers a
// scripted list; the angle routine 0x34A570 and the sine and cosine (units
// 0x348000 and 0x404000) are scripted recording stubs. Descriptors, items,
// byte lists, the scale table, the step elements and the gp floats are
// fixtures. Every byte of R and D is compared with the model.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "tests/generated/003d8000/record_fixture.h"

namespace {

using namespace record_fixture;

constexpr u32 kSetUp = 0x3D8908, kStep = 0x3D8B20, kScale = 0x3D8798;
constexpr u32 kR = 0x240000, kD = 0x240100;

class Chain : public Fixture<0x3D8000, 0x40C000, 0x348000, 0x404000> {};

// Guest bytes [kR, kR + 0x200) as the model changes them; fixtures read
// from guest memory.
struct Shadow {
  std::array<u8, 0x200> b{};
  u8* at(u32 a) { return &b[a - kR]; }
  template <class T>
  T get(u32 a) {
    T v;
    std::memcpy(&v, at(a), sizeof v);
    return v;
  }
  template <class T>
  void put(u32 a, T v) {
    std::memcpy(at(a), &v, sizeof v);
  }
  u32 w(u32 a) { return get<u32>(a); }
  u16 h(u32 a) { return get<u16>(a); }
  void w(u32 a, u32 v) { put(a, v); }
  void h(u32 a, u32 v) { put(a, static_cast<u16>(v)); }
};

u32 div_s(u32 a, u32 b) {
  EeContext c{};
  fpu_div(c, 0, a, b);
  return c.fpr[0];
}

// One draw of a scripted answer in [0, span] as the chain makes it; for a
// span of 1 the divisor's + 1 wraps to -0x80000000, as the guest's addiu does.
i32 part(u32 r, i32 span) {
  return static_cast<i32>(r) / static_cast<i32>(static_cast<u32>(0x7FFFFFFF / span) + 1u);
}

struct Model {
  Shadow m;
  std::vector<u32> answers;
  u32 drawn = 0;
  i32 mode = 0;
  u32 angle_f12 = 0;

  u32 draw() { return answers.at(drawn++); }

  void scale(u32 r, u32 d) {
    const u32 p = m.w(r + 0x54), q = m.w(r + 0x50);
    const u8 v1 = ram(p)[0x19];
    *m.at(r + 0x82) = v1;
    if (q) *m.at(r + 0x82) = static_cast<u8>(ram(q)[5] + v1);
    i32 s0 = static_cast<i8>(*m.at(r + 0x82));
    if (mode == 7 || mode == 0x15) ++s0;
    *m.at(r + 0x82) = static_cast<u8>(s0);
    const u32 t = rd32(kScaleTable + 4 * static_cast<i32>(static_cast<i8>(s0)));
    m.w(r + 0x74, div_s(rd32(t + 4), bits(1000.0f)));
    *m.at(d + 0x82) = static_cast<u8>(s0);
    m.w(d + 0x74, m.w(r + 0x74));
  }

  void pick(u32 r, u32 d) {
    const u32 q = m.w(r + 0x50);
    i32 v;
    if (!q) {
      v = static_cast<i8>(ram(m.w(r + 0x54))[0x1A]);
    } else {
      const i32 n = static_cast<i8>(ram(q)[4]);
      const u32 l = rd32(q);
      v = n < 2 ? ram(l)[0] : ram(l)[part(draw(), n)];
    }
    m.h(r + 0x7E, static_cast<u32>(v));
    m.h(d + 0x7E, static_cast<u32>(v));
    scale(r, d);
  }

  void overrides(u32 r, u32 q) {
    if (!q) return;
    if (static_cast<i16>(rd16(q + 8)) >= 0) m.h(r + 0x78, rd16(q + 8));
    if (static_cast<i16>(rd16(q + 0xA)) >= 0) m.h(r + 0x7C, rd16(q + 0xA));
    if (static_cast<i16>(rd16(q + 0xC)) > 0) m.h(r + 0x7A, rd16(q + 0xC));
  }

  void copy_out(u32 r, u32 d, std::initializer_list<u32> words) {
    for (u32 off : words) m.w(d + off, m.w(r + off));
    for (u32 off : {0x78u, 0x7Au}) m.h(d + off, m.h(r + off));
    for (u32 off : {0x85u, 0x86u}) *m.at(d + off) = *m.at(r + off);
  }

  void set_up(u32 r, u32 d) {
    const u32 p = m.w(r + 0x54);
    const i32 s1 = static_cast<i8>(ram(p)[0]) * 60, s2 = static_cast<i8>(ram(p)[1]) * 60;
    const u32 s4 = rd16(p + 2), s5 = rd16(p + 4);
    m.w(r + 0x50, rd32(p + 0x1C));
    *m.at(r + 0x87) = 0;
    for (u32 k = 0; k < 3; ++k) m.w(r + 0x5C + 4 * k, rd32(p + 8 + 4 * k));
    const u32 h = rd32(p + 0x14);
    u32 f12 = div_s(h, bits(360.0f));
    m.w(r + 0x70, h);
    f12 = fpu_add(f12, f12);
    angle_f12 = fpu_mul(f12, bits(kFactor1));
    m.w(r + 0x68, kAngleAnswer);
    m.h(r + 0x78, static_cast<u32>(s1));
    if (s1 != s2) {
      const u32 rv = draw();
      m.h(r + 0x78, static_cast<u32>(static_cast<i16>(s1) + part(rv, s2 < s1 ? s1 - s2 : s2 - s1)));
    }
    m.h(r + 0x7C, s4);
    if (s4 != s5) {
      const u32 rv = draw();
      m.h(r + 0x7C, s4 + static_cast<u32>(part(rv, static_cast<i32>(s5 < s4 ? s4 - s5 : s5 - s4))));
    }
    m.h(r + 0x7A, 0xFFFF);
    *m.at(r + 0x85) = 0;
    *m.at(r + 0x86) = 0;
    overrides(r, m.w(r + 0x50));
    copy_out(r, d, {0x5C, 0x60, 0x64, 0x70, 0x68});
    pick(r, d);
  }

  void step(u32 r, u32 d) {
    const u32 e = rd32(rd32(kBase + 0x1674) + 4 * m.h(r + 0x7E));
    const u32 a = bits(kSine), b = bits(kCosine), s = m.w(r + 0x74);
    u32 f1 = fpu_mul(rd32(e), s), f3 = fpu_mul(rd32(e + 4), s);
    const u32 f4 = fpu_mul(f1, a);
    u32 f2 = fpu_mul(f3, b);
    f1 = fpu_mul(f1, b);
    f3 = fpu_mul(f3, a);
    f2 = fpu_sub(f2, f4);
    f1 = fpu_add(f1, f3);
    m.w(r + 0x64, fpu_add(m.w(r + 0x64), f2));
    m.w(r + 0x5C, fpu_add(m.w(r + 0x5C), f1));
    const u32 f5 = fpu_add(m.w(r + 0x70), rd32(e + 8));
    u32 f12 = div_s(f5, bits(360.0f));
    m.w(r + 0x70, f5);
    f12 = fpu_add(f12, f12);
    angle_f12 = fpu_mul(f12, bits(kFactor2));
    m.w(r + 0x68, kAngleAnswer);
    m.h(r + 0x7A, 0xFFFF);
    m.h(r + 0x78, 0);
    m.h(r + 0x7C, 0);
    *m.at(r + 0x85) = 0;
    *m.at(r + 0x86) = 0;
    overrides(r, m.w(r + 0x50));
    copy_out(r, d, {0x5C, 0x64, 0x70, 0x68});
    pick(r, d);
  }
};

// R and D before a run: a pattern, P and Q in R (and D when it is another
// record), and for a step the fields it reads.
void place_records(u32 d, u32 q, u16 element) {
  for (u32 i = 0; i < 0x200; ++i) ram(kR)[i] = static_cast<u8>(0x11 + 13 * i);
  for (u32 rec : {kR, d}) {
    wr32(rec + 0x54, kP);
    wr32(rec + 0x50, q);
  }
  wrf(kR + 0x5C, 100.0f);
  wrf(kR + 0x60, 5.0f);
  wrf(kR + 0x64, -30.0f);
  wrf(kR + 0x68, 1.75f);
  wrf(kR + 0x70, 45.0f);
  wrf(kR + 0x74, 0.25f);
  wr16(kR + 0x7E, element);
}

struct Case {
  const char* what;
  Desc p;
  bool item;
  Item q;
  std::vector<u32> answers;
  i32 mode = 0;
  u32 d = kD;
  u16 element = 3;
  void (*extra)() = nullptr;  // more memory set up after the records
};

harness::Setup chain_setup(const Case& k) {
  return {.init = from_marked(kSp, kGp, [k](EeContext& c) {
            Desc p = k.p;
            if (k.item) p.items = kItem;
            place_desc(p);
            place_item(k.q);
            place_chain_inputs(k.mode, k.answers);
            place_records(k.d, k.item ? kItem : 0, k.element);
            if (k.extra) k.extra();
            c.gpr[a0].lo = kR;
            c.gpr[a1].lo = k.d;
            c.gpr[a2].lo = kBase;
            c.fpr[20] = 0x13572468;
          }),
          .memory = {{ram(kR), 0x200}},
          .writes = {{kR, 0x90}, {k.d, 0x90}}};
}

Model model_of(const Case& k) {
  Model m;
  std::memcpy(m.m.b.data(), ram(kR), 0x200);
  m.answers = k.answers;
  m.mode = k.mode;
  return m;
}

void expect_records(const Model& m) {
  for (u32 i = 0; i < 0x200; ++i)
    EXPECT_EQ(ram(kR)[i], m.m.b[i]) << std::hex << (i < 0x100 ? "R+0x" : "D+0x") << (i & 0xFF);
}

struct Ran {
  Model model;
  harness::Outcome o;
};

// Runs `routine` on k after the model has done the same through `act`, and
// checks the records, one draw per range that is not empty and per pick, and
// the calls: `first`, then the generator once per draw.
template <class Act>
Ran run_against_model(u32 routine, const Case& k, Act act, std::vector<u32> first) {
  const harness::Setup s = chain_setup(k);
  s.init(ps2::live_context);
  Model m = model_of(k);
  act(m);
  const harness::Outcome o = harness::checked_run(routine, s);
  expect_records(m);
  EXPECT_EQ(u16_random::calls(), m.drawn);
  for (u32 i = 0; i < m.drawn; ++i) first.push_back(u16_random::kRand);
  EXPECT_EQ(call_targets(o), first);
  EXPECT_EQ(o.ctx.fpr[20], 0x13572468u) << "f20 restored";
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, at, gp, sp, ra}));
  return {m, o};
}

const Case kSetUps[] = {
    {"equal ends draw nothing; Q = 0 picks P+0x1A = -1",
     {.a = 3, .b = 3, .c = 500, .d = 500, .p1a = -1}, false, {}, {}},
    {"b < a, d < c, a list of five",
     {.a = 4, .b = -2, .c = 100, .d = 40, .p19 = 5}, true, {.n = 5, .add = 3, .hC = 0}, {0x7FFFFFFF, 0x40000000, 0x1234567}},
    {"a < b, c < d, item halfwords 0, one byte",
     {.a = -5, .b = 7, .c = 0, .d = 0xFFFF}, true, {.n = 1, .h8 = 0, .hA = 0, .hC = 0}, {0x2FFFFFFF, 12345}},
    {"no bytes, the overrides, mode 7",
     {.a = 1, .b = 1, .c = 9, .d = 9, .p19 = 0x10}, true, {.n = 0, .add = 0xF0, .h8 = 0x1234, .hA = 0x7FFF, .hC = 7},
     {}, 7},
    {"D = R", {.a = -128, .b = 127, .c = 1, .d = 2}, true, {.n = 16}, {0, 0x7FFFFFFF, 0x55555555}, 0, kR},
    {"a scale index of 0x80 reads below the table, mode 0x15",
     {.a = 0, .b = 0, .c = 0, .d = 0, .p19 = 0x70}, true, {.n = 0, .add = 0x10}, {}, 0x15},
    // A signed count byte: 0x80 is below 2 and picks the first byte undrawn;
    // 2 is the first count that draws.
    {"a list count of -128 picks the first byte", {.a = 2, .b = 2, .c = 7, .d = 7}, true, {.n = -128, .add = 1}, {}},
    {"a list count of 2 draws", {.a = 2, .b = 2, .c = 7, .d = 7}, true, {.n = 2, .add = 1}, {0x7FFFFFFF}},
    // c with the top bit set: the span 0x8000 - 0x10 as unsigned halfwords.
    {"c = 0x8000 above d = 0x10", {.a = 6, .b = 6, .c = 0x8000, .d = 0x10}, true, {.n = 1}, {0x7FFFFFFF}},
};

TEST_F(Chain, SetUpFromTheDescriptor) {
  for (const Case& k : kSetUps) {
    SCOPED_TRACE(k.what);
    const auto [m, o] = run_against_model(kSetUp, k, [&](Model& x) { x.set_up(kR, k.d); }, {kAngle});
    EXPECT_EQ(m.drawn, k.answers.size()) << "every answer drawn";
    ASSERT_FALSE(o.calls.empty());
    EXPECT_EQ(o.calls[0].f12, m.angle_f12);
    EXPECT_EQ(o.ctx.pc, 0x1000u);
  }
}

TEST_F(Chain, SetUpEdgeValues) {
  const auto run = [](const Case& k) { harness::checked_run(kSetUp, chain_setup(k)); };
  run(kSetUps[0]);
  EXPECT_EQ(static_cast<i16>(rd16(kR + 0x78)), 180) << "3 * 60, no draw";
  EXPECT_EQ(rd16(kR + 0x7C), 500);
  EXPECT_EQ(rd16(kR + 0x7E), 0xFFFF) << "P+0x1A = -1 as a halfword";
  EXPECT_EQ(rd16(kR + 0x7A), 0xFFFF);
  EXPECT_NE(rd16(kD + 0x7C), 500) << "R+0x7C is not copied";
  run(kSetUps[1]);
  // b < a: the part is added to a * 60 = 240; the largest answer stays
  // within the span 360.
  EXPECT_EQ(static_cast<i16>(rd16(kR + 0x78)), 240 + 359);
  EXPECT_EQ(rd16(kR + 0x7C), 100 + part(0x40000000, 60));
  EXPECT_EQ(rd16(kR + 0x7A), 0xFFFF) << "an item +0x0C of 0 leaves -1";
  run(kSetUps[2]);
  EXPECT_EQ(rd16(kR + 0x78), 0u) << "an item +0x08 of 0 replaces";
  EXPECT_EQ(rd16(kR + 0x7C), 0u);
  EXPECT_EQ(rd16(kR + 0x7E), 0xC0u) << "one byte: the first, no draw";
  run(kSetUps[5]);
  EXPECT_EQ(static_cast<i8>(ram(kR)[0x82]), -127);
  EXPECT_EQ(rdf(kR + 0x74), value(div_s(bits(-1270.5f), bits(1000.0f))));
}

TEST_F(Chain, SetUpCharges) {
  // No item, no draw, mode 0: 79 + 27 + 37 in the three routines.
  EXPECT_EQ(harness::own_cycles(kSetUp, kScale, 0x3D8C98, chain_setup(kSetUps[0])).own, 143u);
}

// ---- 0x3D8B20 ----------------------------------------------------------------------------------

const Case kSteps[] = {
    {"an offset turned by the angle; Q = 0", {.p1a = 4}, false, {}, {}, 0, kD, 3},
    {"no offset", {.p19 = 1}, true, {.n = 3, .add = 2, .h8 = 5, .hA = -1, .hC = 2}, {0x60000000}, 0, kD, 0x20},
    {"D = R, mode 7", {}, true, {.n = 1, .h8 = -7, .hA = 0, .hC = -3}, {}, 7, kR, 0xFF},
    // Item halfwords +0x08 and +0x0C of 0: the first replaces, the last leaves -1.
    {"item halfwords 0 and a positive +0x0A", {}, true, {.n = 1, .h8 = 0, .hA = 6, .hC = 0}, {}, 0, kD, 1},
    // Element 0x8000 indexes the table unsigned, 0x20000 bytes on.
    {"element 0x8000", {}, false, {}, {}, 0, kD, 0x8000,
     [] { wr32(rd32(kBase + 0x1674) + 4 * 0x8000, rd32(rd32(kBase + 0x1674) + 4 * 2)); }},
};

TEST_F(Chain, StepMovesTheRecordAndItsHeading) {
  for (const Case& k : kSteps) {
    SCOPED_TRACE(k.what);
    const auto [m, o] = run_against_model(kStep, k, [&](Model& x) { x.step(kR, k.d); }, {kSin, kCos, kAngle});
    ASSERT_GE(o.calls.size(), 3u);
    EXPECT_EQ(o.calls[0].f12, bits(1.75f)) << "the sine of R+0x68";
    EXPECT_EQ(o.calls[1].f12, bits(1.75f)) << "the cosine of R+0x68";
    EXPECT_EQ(o.calls[2].f12, m.angle_f12);
  }
  // With no offset the coordinates stay and the heading still moves.
  harness::checked_run(kStep, chain_setup(kSteps[1]));
  EXPECT_EQ(rdf(kR + 0x5C), 100.0f);
  EXPECT_EQ(rdf(kR + 0x64), -30.0f);
  EXPECT_EQ(rdf(kR + 0x70), 52.5f);
  EXPECT_EQ(rd32(kR + 0x68), kAngleAnswer);
  // Against the host's IEEE arithmetic for the turned offset (within the
  // console's truncation).
  harness::checked_run(kStep, chain_setup(kSteps[0]));
  const float x = 3.5f * 0.25f, z = -4.25f * 0.25f;
  EXPECT_NEAR(rdf(kR + 0x5C), 100.0f + (x * kCosine + z * kSine), 1e-4);
  EXPECT_NEAR(rdf(kR + 0x64), -30.0f + (z * kCosine - x * kSine), 1e-4);
}

}  // namespace
