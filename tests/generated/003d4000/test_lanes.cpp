// The creation of forty objects and their dealing into ten lanes, 0x3D5B58
// of unit 0x3D4000. Units 0x3D0000 (the pool 0x3D1A80 answering the next
// record of 0x70 bytes, the template set-up, the position set), 0x3D8000
// (the random float 0x3D8128) and 0x380000 (the random integer 0x3800D8) are
// this test's stand-ins: recording stubs that answer the draws from one
// script in turn and note their order. The gp constants, the vector at
// 0x521BC0, the eight code words at 0x521BD0 and the draws are fixtures.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "generated/units/003d0000/e_003d0000.h"
#include "generated/units/003d8000/e_003d8000.h"
#include "generated/units/00380000/e_00380000.h"
#include "tests/generated/003d4000/unit_3d4000.h"
#include "tests/generated/common/services_test.h"
#include "tests/support/capture_stderr.h"

namespace lanes_stand_in {

inline constexpr u32 kPool = 0x445690;
inline std::vector<u32> ints, floats;  // the answers of 0x3800D8 and 0x3D8128, in turn
inline std::size_t next_int = 0, next_float = 0, pooled = 0;
inline std::vector<u32> order;  // the draws' targets in the order made
// Past the lists, draws that always place: lanes in turn, and per round of
// ten a depth 4000.0 further on.
inline bool cycle = false;

inline void restart() {
  next_int = next_float = pooled = 0;
  cycle = false;
  order.clear();
}

// A script used up (a wrong translation drawing more than it should) halts
// the run at its next backward branch instead of letting it retry for ever.
inline void used_up(EeContext& c) {
  ps2::halt("the draws' script is used up");
  c.budget = -1;
}

template <u32 Base>
void enter(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<Base>;
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  harness::stub_enter(c, target, d);
  if ((target == 0x3800D8 && next_int >= ints.size() && !cycle) ||
      (target == 0x3D8128 && next_float >= floats.size() && !cycle))
    used_up(c);
  if (target == 0x3D1A80) {
    c.gpr[2].lo = kPool + 0x70 * pooled++;
  } else if (target == 0x3800D8) {
    order.push_back(target);
    c.gpr[2].lo = next_int < ints.size() ? ints[next_int] : cycle ? next_int % 10 : 0;
    ++next_int;
  } else if (target == 0x3D8128) {
    order.push_back(target);
    float r = static_cast<float>(next_float / 10) / 32.0f;
    c.fpr[0] = next_float < floats.size() ? floats[next_float] : cycle ? std::bit_cast<u32>(r) : 0;
    ++next_float;
  }
}

}  // namespace lanes_stand_in

void unit_003d0000(EeContext& c, u32 e, u32 d) { lanes_stand_in::enter<0x3D0000>(c, e, d); }
HARNESS_UNIT_STEP(003d0000)
void unit_003d8000(EeContext& c, u32 e, u32 d) { lanes_stand_in::enter<0x3D8000>(c, e, d); }
HARNESS_UNIT_STEP(003d8000)
void unit_00380000(EeContext& c, u32 e, u32 d) { lanes_stand_in::enter<0x380000>(c, e, d); }
HARNESS_UNIT_STEP(00380000)

namespace {

using namespace services_test;
using lanes_stand_in::kPool;

constexpr u32 kDeal = 0x3D5B58, kEnd = 0x3D5E80;
constexpr u32 kNewObject = 0x3D1A80, kInit = 0x3D1B68, kSetPos = 0x3D1B48, kRandF = 0x3D8128, kRandI = 0x3800D8;
constexpr u32 kLanes = 0x444CD0, kTable = 0x445068, kAreaBytes = 0x398 + 0xA0;
constexpr u32 kTemplates = 0x240000, kDsp = kSp - 0xD0;
constexpr u32 kCaseA = 0x3D5C00, kCaseB = 0x3D5C14, kCaseC = 0x3D5C28;
constexpr u32 kCodes[8] = {kCaseA, kCaseB, kCaseC, kCaseB, kCaseA, kCaseC, kCaseC, kCaseB};

// Game data as fixtures. Depth = c78 - r * c7C: with r = m / 64 the depths
// are exact multiples of 2000.
constexpr float c84 = 250.5f, c80 = -1000.25f, c7C = 128000.0f, c78 = 200000.0f, c74 = 60000.0f, c70 = -0.375f;
constexpr u32 kVector[4] = {0x40400000, 0xC1200000, 0x3E800000, 0x3F800000};

struct Draws {
  std::vector<u32> ints, floats;
};

// r for a depth of c78 - 2000 m.
u32 r_for(int m) { return bits(static_cast<float>(m) / 64.0f); }

class Lanes : public Fixture<0x3D4000, 0x3D0000, 0x3D8000, 0x380000> {};

u8 fill_byte(u32 a) { return static_cast<u8>(0x5B + 11 * a + (a >> 7)); }

harness::Setup deal_setup(const Draws& d) {
  harness::Spans writes = {{kLanes, kAreaBytes}};
  for (u32 k = 0; k < 40; ++k) writes = writes + harness::Spans{{kPool + 0x70 * k + 0x44, 4}, {kPool + 0x70 * k + 0x58, 4}};
  return {.init = from_marked(kSp, kGp,
                              [d](EeContext& c) {
                                lanes_stand_in::restart();
                                lanes_stand_in::ints = d.ints;
                                lanes_stand_in::floats = d.floats;
                                for (u32 a = kLanes; a < kLanes + kAreaBytes; ++a) ram(a)[0] = fill_byte(a);
                                for (u32 a = kPool; a < kPool + 0x70 * 41; ++a) ram(a)[0] = fill_byte(a);
                                wrf(kGp - 0x7C84, c84);
                                wrf(kGp - 0x7C80, c80);
                                wrf(kGp - 0x7C7C, c7C);
                                wrf(kGp - 0x7C78, c78);
                                wrf(kGp - 0x7C74, c74);
                                wrf(kGp - 0x7C70, c70);
                                for (u32 i = 0; i < 4; ++i) wr32(0x521BC0 + 4 * i, kVector[i]);
                                for (u32 i = 0; i < 8; ++i) wr32(0x521BD0 + 4 * i, kCodes[i]);
                                c.gpr[a0].lo = kTemplates;
                                for (u32 f = 20; f <= 24; ++f) c.fpr[f] = 0x01010101u * f;
                              }),
          .memory = {{ram(kLanes), kAreaBytes}, {ram(kPool), 0x70 * 41}, {ram(kDsp), 0x10}},
          .max_dispatches = 1000000,
          .writes = writes};
}

// The expected lanes, objects and charges, by the described steps.
struct Model {
  std::vector<u8> area, pool;
  u64 cycles = 0;
  u32 int_draws = 0, float_draws = 0;
};

Model model(const Draws& d) {
  Model m;
  m.area.resize(kAreaBytes);
  m.pool.resize(0x70 * 41);
  for (u32 i = 0; i < kAreaBytes; ++i) m.area[i] = fill_byte(kLanes + i);
  for (u32 i = 0; i < m.pool.size(); ++i) m.pool[i] = fill_byte(kPool + i);
  auto put = [](std::vector<u8>& v, u32 off, u32 w, u32 n = 4) { std::memcpy(&v[off], &w, n); };
  auto get = [](const std::vector<u8>& v, u32 off) {
    u32 w;
    std::memcpy(&w, &v[off], 4);
    return w;
  };
  std::size_t ni = 0, nf = 0;
  auto draw_i = [&] { return ni < d.ints.size() ? d.ints[ni++] : (ni++, 0u); };
  auto draw_f = [&] { return nf < d.floats.size() ? d.floats[nf++] : (nf++, 0u); };
  m.cycles = 30 + 9 + 1 + 16;
  for (u32 k = 0; k < 40; ++k) {
    put(m.area, 0x398 + 4 * k, kPool + 0x70 * k);
    m.cycles += kCodes[k & 7] == kCaseC ? 23 : 25;
  }
  bool negative[10];
  for (u32 n = 0; n < 10; ++n) {
    const u32 pos = fpu_add(fpu_add(fpu_mul(fpu_cvt_s(static_cast<i32>(n)), bits(4000.0f)), bits(c84)), bits(c80));
    put(m.area, 0x5C * n + 4, pos);
    u32 speed = fpu_mul(fpu_add(bits(1.0f), draw_f()), bits(15.0f));
    negative[n] = (draw_i() & 1) != 0;
    if (negative[n]) speed ^= 0x80000000u;
    put(m.area, 0x5C * n + 8, speed);
    put(m.area, 0x5C * n, 0, 2);
    m.cycles += negative[n] ? 25 : 22;
  }
  auto count = [&](u32 n) { return static_cast<i16>(get(m.area, 0x5C * n) & 0xFFFF); };
  for (u32 k = 0; k < 40;) {
    if (ni >= d.ints.size()) {
      ADD_FAILURE() << "the script places fewer than forty objects";
      return m;
    }
    const u32 n = draw_i();
    m.cycles += 2 + 7;
    if (n >= 10) {
      ADD_FAILURE() << "a lane draw out of range in the script";
      return m;
    }
    if (count(n) >= 20) {
      m.cycles += 3;
      continue;
    }
    m.cycles += 4 + 12;
    const u32 depth = fpu_sub(bits(c78), fpu_mul(draw_f(), bits(c7C)));
    const u32 p = 0x70 * k;
    put(m.pool, p + 0x58, depth);
    bool ok = true;
    if (count(n) > 0) {
      m.cycles += 9;
      for (i32 j = 0; j < count(n); ++j) {
        const u32 q = get(m.area, 0x5C * n + 0x0C + 4 * j) - kPool;
        const u32 qd = get(m.pool, q + 0x58);
        m.cycles += 8;
        if (lt(fpu_sub(qd, depth) & 0x7FFFFFFFu, bits(4000.0f))) {
          ok = false;
          break;
        }
        m.cycles += 6;
        if (lt(fpu_sub(bits(c74), qd) & 0x7FFFFFFFu, bits(4000.0f))) {
          m.cycles += 5;
          if (lt(fpu_sub(bits(c74), depth) & 0x7FFFFFFFu, bits(4000.0f))) {
            ok = false;
            break;
          }
        }
        m.cycles += 4;
      }
    }
    m.cycles += 3;
    if (ok) {
      const i16 c = count(n);
      put(m.area, 0x5C * n + 0x0C + 4 * c, kPool + p);
      put(m.area, 0x5C * n, static_cast<u16>(c + 1), 2);
      m.cycles += 15 + 1;
      if (negative[n]) {
        put(m.pool, p + 0x44, bits(c70));
        m.cycles += 2;
      }
      ++k;
    }
    m.cycles += 3;
  }
  m.int_draws = static_cast<u32>(ni);
  m.float_draws = static_cast<u32>(nf);
  return m;
}

// Speeds: r = m / 8, signs from bit 0 of the integers (high bits set too).
void add_speeds(Draws& d) {
  const u32 signs[10] = {0x12, 0x13, 0x7E, 0xFF, 0, 0x80000001u, 0x80, 0x41, 2, 3};
  for (u32 n = 0; n < 10; ++n) {
    d.floats.push_back(bits(static_cast<float>(n % 8) / 8.0f));
    d.ints.push_back(signs[n]);
  }
}

// Interleaves one lane draw and, unless the lane is refused as full, one depth draw.
void place(Draws& d, u32 lane, int m) {
  d.ints.push_back(lane);
  if (m >= 0) d.floats.push_back(r_for(m));
}

// The scene: lane 3 filled to 20 with depths exactly 4000.0 apart and then
// refused as full before any depth; a near depth refused in lane 5; two
// depths both near c74 refused in lane 7, one near and one not accepted;
// the rest spread.
Draws scene() {
  Draws d;
  add_speeds(d);
  for (int k = 0; k < 20; ++k) place(d, 3, 2 * k);  // 200000, 196000, ... exactly 4000 apart
  place(d, 3, -1);                                    // full: no depth drawn
  place(d, 5, 32);                                    // object 20 at 136000
  place(d, 5, 33);                                    // object 21 at 134000: 2000 away, refused
  place(d, 5, 30);                                    // object 21 at 140000
  place(d, 7, 71);                                    // object 22 at 58000, near c74
  place(d, 7, 69);                                    // object 23 at 62000: 4000 away, both near c74: refused
  place(d, 7, 67);                                    // object 23 at 66000: near c74 but alone
  const u32 spread[7] = {0, 1, 2, 4, 6, 8, 9};
  for (int k = 24; k < 40; ++k) place(d, spread[k % 7], 2 * (k - 24));
  return d;
}

TEST_F(Lanes, CreatesResetsAndDealsFortyObjects) {
  const Draws d = scene();
  const harness::Setup s = deal_setup(d);
  const harness::Outcome o = harness::checked_run(kDeal, s);
  const Model m = model(d);
  u3d4000::expect_same(o.memory[0], m.area, kLanes);
  u3d4000::expect_same(o.memory[1], m.pool, kPool);
  EXPECT_EQ(lanes_stand_in::next_int, d.ints.size());
  EXPECT_EQ(lanes_stand_in::next_float, d.floats.size());
  EXPECT_EQ(m.int_draws, d.ints.size());
  EXPECT_EQ(m.float_draws, d.floats.size());
  // What the scene sets up, stated outright.
  EXPECT_EQ(rd16(kLanes + 0x5C * 3), 20u);
  EXPECT_EQ(rd16(kLanes + 0x5C * 5), 2u);
  EXPECT_EQ(rd32(kLanes + 0x5C * 5 + 0x10), kPool + 0x70 * 21);
  EXPECT_EQ(rd32(kPool + 0x70 * 21 + 0x58), bits(140000.0f));
  EXPECT_EQ(rd16(kLanes + 0x5C * 7), 2u);
  EXPECT_EQ(rd32(kLanes + 0x5C * 7 + 0x10), kPool + 0x70 * 23);
  EXPECT_EQ(rd32(kPool + 0x70 * 23 + 0x58), bits(66000.0f));
  EXPECT_EQ(rd32(kPool + 0x70 * 20 + 0x44), bits(c70)) << "lane 5's speed is negative";
  EXPECT_EQ(rd32(kPool + 0x70 * 0 + 0x44), bits(c70)) << "lane 3's too";
  EXPECT_NE(rd32(kPool + 0x70 * 24 + 0x44), bits(c70)) << "lane 4's is not";
  EXPECT_EQ(rd32(kLanes + 0x5C * 5 + 8), bits(-(1.0f + 5.0f / 8) * 15.0f));
  EXPECT_EQ(rd32(kLanes + 0x5C * 4 + 8), bits(1.5f * 15.0f));
  // The refused depths were stored before they were refused.
  u32 stores21 = 0;
  for (const harness::Span& sp_ : o.stores)
    if (sp_.addr == kPool + 0x70 * 21 + 0x58) ++stores21;
  EXPECT_EQ(stores21, 2u);
  // One pool call, one template and one position per object.
  const std::vector<u32> t = call_targets(o);
  ASSERT_GE(t.size(), 141u);
  std::vector<u32> firsts(t.begin(), t.begin() + 120);
  for (u32 k = 0; k < 40; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(firsts[3 * k], kNewObject);
    EXPECT_EQ(firsts[3 * k + 1], kInit);
    EXPECT_EQ(firsts[3 * k + 2], kSetPos);
    const harness::StubCall& init = o.calls[3 * k + 1];
    EXPECT_EQ(init.a[0], kPool + 0x70 * k);
    const u32 off = kCodes[k & 7] == kCaseA ? 0x380 : kCodes[k & 7] == kCaseB ? 0x000 : 0x3F0;
    EXPECT_EQ(init.a[1], kTemplates + off) << "k & 7 picks the code word";
    EXPECT_EQ(o.calls[3 * k + 2].a[0], kPool + 0x70 * k);
    EXPECT_EQ(o.calls[3 * k + 2].a[1], kDsp);
  }
  // The speeds' draws alternate float and integer; the integer's argument.
  const std::vector<u32>& order = lanes_stand_in::order;
  ASSERT_GE(order.size(), 20u);
  for (u32 n = 0; n < 10; ++n) {
    EXPECT_EQ(order[2 * n], kRandF);
    EXPECT_EQ(order[2 * n + 1], kRandI);
  }
  EXPECT_EQ(o.calls[121].a[0], 0xFFu);
  EXPECT_EQ(o.calls[140].a[0], 10u) << "the first lane draw";
  // The vector copied into the frame.
  EXPECT_EQ(std::memcmp(o.memory[2].data(), kVector, 16), 0);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  for (u32 f = 20; f <= 24; ++f) EXPECT_EQ(o.ctx.fpr[f], 0x01010101u * f);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, at, gp, sp, ra}));
  EXPECT_EQ(harness::own_cycles(kDeal, kDeal, kEnd, s).own, m.cycles);
}

TEST_F(Lanes, DepthsJustInsideTheMarginAreRefused) {
  // In lane 2: 200000, then 196000 + 1/64 of a step less than 4000 apart.
  Draws d;
  add_speeds(d);
  place(d, 2, 0);
  d.ints.push_back(2);
  d.floats.push_back(bits(2.0f / 64 - 1.0f / 65536));  // 3998.05 apart: refused
  place(d, 2, 2);
  const u32 others[9] = {0, 1, 3, 4, 5, 6, 7, 8, 9};
  for (int k = 2; k < 40; ++k) place(d, others[k % 9], 2 * (k / 9) * 2);
  const harness::Setup s = deal_setup(d);
  const harness::Outcome o = harness::checked_run(kDeal, s);
  const Model m = model(d);
  u3d4000::expect_same(o.memory[0], m.area, kLanes);
  u3d4000::expect_same(o.memory[1], m.pool, kPool);
  EXPECT_EQ(rd16(kLanes + 0x5C * 2), 2u);
  EXPECT_EQ(rd32(kPool + 0x70 + 0x58), bits(196000.0f));
  EXPECT_EQ(lanes_stand_in::next_float, d.floats.size());
  EXPECT_EQ(harness::own_cycles(kDeal, kDeal, kEnd, s).own, m.cycles);
}

TEST_F(Lanes, ACodeWordOutsideTheUnitLeavesThroughTheDispatcher) {
  testsupport::StderrCapture quiet;
  Draws d = scene();
  harness::Setup s = deal_setup(d);
  s.init = harness::chained(s.init, [](EeContext&) { wr32(0x521BD0 + 4 * 3, 0x3D5C10); }, {}).init;
  harness::reset_run();
  const harness::Outcome o = harness::run(kDeal, harness::Mode::plain, s);
  EXPECT_TRUE(o.halted);
  EXPECT_NE(ps2::halt_reason().find("missing code at 0x003D5C10"), std::string::npos) << ps2::halt_reason();
  // Objects 0-2 made and placed; the fourth taken from the pool, then the jump.
  EXPECT_EQ(call_targets(o), (std::vector<u32>{kNewObject, kInit, kSetPos, kNewObject, kInit, kSetPos, kNewObject,
                                               kInit, kSetPos, kNewObject}));
}

// ---- every entry ------------------------------------------------------------------------------

constexpr u32 kScratch = 0x200000, kScratchBytes = 0x2000;

TEST_F(Lanes, EveryEntryStartsAtItsLabelAndEnds) {
  testsupport::StderrCapture quiet;
  // The pool and the draws as the scene has them; the registers in a zeroed
  // scratch, the counter at 39 so that each loop ends soon, the frame's
  // return word 0x1000; lane draws and code words that fit.
  harness::Setup s{.init = from_marked(kSp, kGp,
                                       [](EeContext& c) {
                                         lanes_stand_in::restart();
                                         lanes_stand_in::ints = {};
                                         lanes_stand_in::floats = {};
                                         lanes_stand_in::cycle = true;
                                         wrf(kGp - 0x7C7C, c7C);
                                         wrf(kGp - 0x7C78, c78);
                                         wrf(kGp - 0x7C74, c74);
                                         std::memset(ram(kScratch), 0, kScratchBytes);
                                         std::memset(ram(kLanes), 0, kAreaBytes);
                                         for (u32 i = 0; i < 40; ++i) wr32(kTable + 4 * i, kPool + 0x70 * i);
                                         for (u32 i = 0; i < 8; ++i) wr32(0x521BD0 + 4 * i, kCodes[i]);
                                         for (u32 off = 0; off < 0xD0; off += 8) wr64(kSp + off, 0x1000);
                                         for (u32 r = 1; r < 32; ++r)
                                           if (r != sp && r != gp && r != ra) c.gpr[r].lo = kScratch;
                                         c.gpr[s1].lo = 39;
                                         c.gpr[s2].lo = 0;
                                         c.gpr[s4].lo = kLanes;
                                         c.gpr[s5].lo = 0x5C;
                                         c.gpr[s6].lo = kTable;
                                         c.gpr[s7].lo = 0x520000;
                                         c.gpr[a0].lo = 0;
                                         c.gpr[a2].lo = 0;
                                         // v0: a lane number where one was drawn, else a new object
                                         c.gpr[v0].lo = harness::sweep_address() == 0x3D5CF0 ? 1 : kPool;
                                       }),
                   .max_dispatches = 1000000,
                   .writes = {{kScratch, kScratchBytes}, {kLanes, kAreaBytes}, {kPool, 0x70 * 64}},
                   .frame = 0xD0};
  const std::vector<u32> mine = harness::entries_in<kit::UnitInfo<0x3D4000>>({{kDeal, kEnd}});
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<kit::UnitInfo<0x3D4000>>(mine, s)));
  EXPECT_EQ(mine.size() - 1, 17u);
}

// ---- 0x3D6208 ----------------------------------------------------------------------------------

constexpr u32 kReset = 0x3D6208, kResetEnd = 0x3D62A0;
constexpr u32 kObj = 0x262000, kState = 0x263000, kMotion = 0x264000;
constexpr float c54 = 1.75f, c50 = -0.5f, c4C = 3.25f;

harness::Setup reset_setup(u32 r) {
  return {.init = from_marked(kSp, kGp,
                              [r](EeContext& c) {
                                lanes_stand_in::restart();
                                lanes_stand_in::floats = {r};
                                lanes_stand_in::ints = {};
                                for (u32 i = 0; i < 0x70; ++i) ram(kObj)[i] = static_cast<u8>(0x17 + 9 * i);
                                for (u32 i = 0; i < 0x20; ++i) ram(kState)[i] = static_cast<u8>(0xC3 - 7 * i);
                                for (u32 i = 0; i < 0x58; ++i) ram(kMotion)[i] = static_cast<u8>(0x3E + 5 * i);
                                wr32(kObj + 0x28, kState);
                                wr32(kObj + 0x30, kMotion);
                                wrf(kObj + 0x40, -1.5f);
                                wrf(kObj + 0x44, 9.0f);
                                wrf(kObj + 0x48, 0.625f);
                                wrf(kObj + 0x54, -123.5f);
                                wrf(kGp - 0x7C54, c54);
                                wrf(kGp - 0x7C50, c50);
                                wrf(kGp - 0x7C4C, c4C);
                                c.gpr[a0].lo = kObj;
                              }),
          .memory = {{ram(kObj), 0x70}, {ram(kState), 0x20}, {ram(kMotion), 0x58}},
          .writes = {{kObj + 0x08, 4},
                     {kObj + 0x44, 4},
                     {kState, 0x10},
                     {kMotion, 0x0C},
                     {kMotion + 0x1C, 4},
                     {kMotion + 0x28, 4},
                     {kMotion + 0x3C, 4},
                     {kMotion + 0x44, 4}}};
}

TEST_F(Lanes, ResetPutsTheObjectIntoStateZeroWithARandomAngle) {
  for (u32 r : {0u, bits(0.5f), bits(0.99999994f)}) {
    SCOPED_TRACE(r);
    const harness::Setup s = reset_setup(r);
    const harness::Outcome o = harness::checked_run(kReset, s);
    EXPECT_EQ(call_targets(o), (std::vector<u32>{kRandF}));
    std::vector<u8> obj(0x70), state(0x20), motion(0x58);
    for (u32 i = 0; i < 0x70; ++i) obj[i] = static_cast<u8>(0x17 + 9 * i);
    for (u32 i = 0; i < 0x20; ++i) state[i] = static_cast<u8>(0xC3 - 7 * i);
    for (u32 i = 0; i < 0x58; ++i) motion[i] = static_cast<u8>(0x3E + 5 * i);
    auto put = [](std::vector<u8>& v, u32 off, u32 w) { std::memcpy(&v[off], &w, 4); };
    put(obj, 0x28, kState);
    put(obj, 0x30, kMotion);
    put(obj, 0x40, bits(-1.5f));
    put(obj, 0x48, bits(0.625f));
    put(obj, 0x54, bits(-123.5f));
    put(obj, 0x08, 1);
    put(obj, 0x44, fpu_add(fpu_sub(bits(c50), fpu_mul(r, bits(c54))), bits(c4C)));
    for (u32 off = 0; off < 0x10; off += 4) put(state, off, 0);
    put(motion, 0x00, bits(2.0f));
    put(motion, 0x04, 0x3A000000);
    put(motion, 0x08, 0x3A000000);
    put(motion, 0x1C, 0);
    put(motion, 0x28, bits(-123.5f));
    put(motion, 0x3C, bits(-1.5f));
    put(motion, 0x44, bits(0.625f));
    EXPECT_EQ(o.memory[0], obj);
    EXPECT_EQ(o.memory[1], state) << "the counter and the flag kept";
    EXPECT_EQ(o.memory[2], motion);
    std::vector<u32> order;
    for (const harness::Span& st : o.stores)
      if (st.addr >= kState && st.addr < kState + 0x20) order.push_back(st.addr - kState);
    EXPECT_EQ(order, (std::vector<u32>{0x0C, 0x00, 0x04, 0x08}));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, at, gp, sp, ra}));
    EXPECT_EQ(harness::own_cycles(kReset, kReset, kResetEnd, s).own, 38u);
  }
}

TEST_F(Lanes, ResetEntriesStartAtTheirLabelsAndEnd) {
  harness::Setup s = reset_setup(0);
  s.init = harness::chained(s.init, [](EeContext& c) {
             c.gpr[s0].lo = kObj;
             for (u32 off = 0; off < 0x20; off += 8) wr64(kSp + off, 0x1000);
             c.gpr[v0].lo = kMotion;
           }).init;
  s.frame = 0x20;
  const std::vector<u32> mine = harness::entries_in<kit::UnitInfo<0x3D4000>>({{kReset, kResetEnd}});
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<kit::UnitInfo<0x3D4000>>(mine, s)));
  EXPECT_EQ(mine.size() - 1, 2u);
}

}  // namespace
