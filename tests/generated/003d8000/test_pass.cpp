// The record pass 0x3D9588 of unit 0x3D8000 over a record set: the set-up
// with its copy and the projection, the timers and the sorted list, the
// record matrices and the test bytes; and its variant 0x3D9BE8 with the
// pushed list and the plain frame lookup. Units 0x340000 (the toSPR start, which
// makes the copy, and the wait), 0x350000 (the direction vector) and 0x364000
// (the clip count, address, frame decode and plain lookup) are this test's
// stand-ins;
// 0x348000 and 0x404000 answer in turn (the bounds test's v0, sine and
// cosine); every other unit is a recording stub. The record set, the
// descriptors, the clip counts and frames, the vector and the gp constants
// are fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "generated/units/00340000/e_00340000.h"
#include "generated/units/00348000/e_00348000.h"
#include "generated/units/00350000/e_00350000.h"
#include "generated/units/00364000/e_00364000.h"
#include "generated/units/00404000/e_00404000.h"
#include "tests/generated/common/answers_in_turn.h"
#include "tests/generated/common/services_test.h"
#include "tests/support/capture_stderr.h"

namespace pass_stand_in {

inline u32 clip_frames[4] = {};  // the frame count of clips 0-3
inline std::vector<std::pair<u32, u32>> decoded;  // clip data address, frame of each decode
inline i16 frame_halves[3] = {};
inline std::vector<std::pair<u32, u32>> looked_up;  // clip, frame of each plain lookup

inline u32 clip_address(u32 clip) { return 0x500000 + 0x100 * clip; }
// When not negative, the first frame count asked rewrites the set's count
// halfword (which the passes read again from RAM after every record).
inline i32 count_after_first = -1;
inline void rewrite_count() {
  if (count_after_first < 0) return;
  const u16 h = static_cast<u16>(count_after_first);
  std::memcpy(guest_ram::ram(0x1FBF680 + 0x1678), &h, 2);
  count_after_first = -1;
}

template <u32 Base>
void enter(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<Base>;
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  harness::stub_enter(c, target, d);
  const u32 a0 = static_cast<u32>(c.gpr[4].lo), a1 = static_cast<u32>(c.gpr[5].lo),
            a2 = static_cast<u32>(c.gpr[6].lo);
  if (target == 0x343128) {  // the copy, made at once
    if ((a0 & 0xFFFFC000u) == 0x70000000u && a1 + 16 * a2 <= ps2::kEeRamSize &&
        (a0 & 0x3FFF) + 16 * a2 <= ps2::kScratchpadSize)
      std::memcpy(ps2::ee_scratchpad + (a0 & 0x3FFF), guest_ram::ram(a1), 16 * a2);
  } else if (target == 0x353C88) {
    const float v[4] = {2.0f, -4.0f, 6.0f, 1.0f};
    if (a1 < ps2::kEeRamSize - 16) std::memcpy(guest_ram::ram(a1), v, 16);
  } else if (target == 0x367CD0) {  // a word, sign-extended as a guest's
    rewrite_count();
    c.gpr[2].lo = static_cast<u64>(static_cast<i64>(static_cast<i32>(clip_frames[a0 & 3])));
  } else if (target == 0x367D00) {
    c.gpr[2].lo = clip_address(a0 & 0xFFFF);
  } else if (target == 0x364168) {
    rewrite_count();
    c.gpr[2].lo = static_cast<u64>(static_cast<i64>(static_cast<i32>(clip_frames[a0 & 3])));
  } else if (target == 0x364190) {  // frame a1 of clip a0: three halves of its own
    const u32 at = 0x510000 + 0x100 * (a0 & 0xF) + 8 * (a1 & 0x1F);
    looked_up.push_back({a0, a1});
    c.gpr[2].lo = at;
  } else if (target == 0x367FE0) {
    decoded.push_back({a0, a2});
    if ((a1 & 0xFFFFC000u) == 0x70000000u) std::memcpy(ps2::ee_scratchpad + (a1 & 0x3FFF), frame_halves, 6);
  }
}

}  // namespace pass_stand_in

void unit_00340000(EeContext& c, u32 e, u32 d) { pass_stand_in::enter<0x340000>(c, e, d); }
HARNESS_UNIT_STEP(00340000)
void unit_00350000(EeContext& c, u32 e, u32 d) { pass_stand_in::enter<0x350000>(c, e, d); }
HARNESS_UNIT_STEP(00350000)
void unit_00364000(EeContext& c, u32 e, u32 d) { pass_stand_in::enter<0x364000>(c, e, d); }
HARNESS_UNIT_STEP(00364000)
ANSWERS_IN_TURN_UNIT(00348000)
ANSWERS_IN_TURN_UNIT(00404000)

namespace {

using namespace services_test;
using answers_in_turn::Answer;
using U = kit::UnitInfo<0x3D8000>;

constexpr u32 kPass = 0x3D9588, kEnd = 0x3D9BE8, kPushed = 0x3D9BE8, kPushedEnd = 0x3DA138;
constexpr u32 kSet = 0x1FBF680, kW = 0x70000100, kH = 0x260000, kDescs = 0x270000;
constexpr u32 kRotY = 0x34ACB8, kMatMul = 0x34A7D8, kTest = 0x34B3F8, kSin = 0x407728, kCos = 0x407640,
              kSlotA = 0x3D56D8, kSlotB = 0x3D7D90, kDecode = 0x367FE0;

class Pass : public Fixture<0x3D8000, 0x340000, 0x348000, 0x350000, 0x364000, 0x404000, 0x400000, 0x35C000,
                            0x3D4000, 0x3A8000> {};

u8* spad(u32 a) { return ps2::ee_scratchpad + (a & 0x3FFF); }
u32 spad32(u32 a) {
  u32 w;
  std::memcpy(&w, spad(a), 4);
  return w;
}
u8 fill(u32 a) { return static_cast<u8>(0x5B + 13 * a + (a >> 8)); }

struct Rec {
  i16 delay, repeat;
  u16 frame, clip;
  u8 flags, countdown;
  u16 fl;      // the descriptor's flags
  i8 slot;     // the descriptor's slot byte
  i16 pointset;
};

u32 rec(u32 i) { return kSet + 0x90 * i; }
u32 h_of(u32 i) { return kH + 0x100 * i; }
u32 desc(u32 i) { return kDescs + 0x40 * i; }

void write_set(const std::vector<Rec>& rs, i16 count) {
  for (u32 a = kSet; a < kSet + 0x1680; ++a) ram(a)[0] = fill(a);
  for (u32 a = kH; a < kH + 0x1000; ++a) ram(a)[0] = fill(a);
  for (u32 i = 0; i < rs.size(); ++i) {
    const Rec& r = rs[i];
    wr32(rec(i), h_of(i));
    wr32(rec(i) + 0x54, desc(i));
    wrf(rec(i) + 0x5C, 10.0f + i);
    wrf(rec(i) + 0x60, -20.0f - i);
    wrf(rec(i) + 0x64, 0.5f * i);
    wrf(rec(i) + 0x68, 0.25f);
    wrf(rec(i) + 0x74, 1.5f);
    wr16(rec(i) + 0x78, static_cast<u16>(r.delay));
    wr16(rec(i) + 0x7A, static_cast<u16>(r.repeat));
    wr16(rec(i) + 0x7C, r.frame);
    wr16(rec(i) + 0x7E, r.clip);
    ram(rec(i))[0x85] = r.flags;
    ram(rec(i))[0x86] = r.countdown;
    wr16(desc(i) + 6, r.fl);
    ram(desc(i))[0x18] = static_cast<u8>(r.slot);
    wr16(h_of(i) + 0x80, static_cast<u16>(r.pointset));
  }
  wr16(kSet + 0x1678, static_cast<u16>(count));
}

harness::Setup pass_setup(const std::vector<Rec>& rs, i16 count, u32 flag, std::vector<Answer> tests) {
  return {.init = from_marked(kSp, kGp,
                              [rs, count, flag, tests](EeContext& c) {
                                answers_in_turn::restart();
                                answers_in_turn::answers = {{kTest, tests},
                                                            {kSin, {{0, bits(0.5f)}}},
                                                            {kCos, {{0, bits(-0.75f)}}}};
                                pass_stand_in::decoded.clear();
                                pass_stand_in::looked_up.clear();
                                pass_stand_in::count_after_first = -1;
                                for (u32 k = 0; k < 0x1000; k += 2) wr16(0x510000 + k, static_cast<u16>(k * 3 - 0x500));
                                pass_stand_in::clip_frames[0] = 0;
                                pass_stand_in::clip_frames[1] = 10;
                                pass_stand_in::clip_frames[2] = 9;
                                pass_stand_in::clip_frames[3] = 0x20000;
                                pass_stand_in::frame_halves[0] = -7;
                                pass_stand_in::frame_halves[1] = 3;
                                pass_stand_in::frame_halves[2] = 11;
                                std::memset(ps2::ee_scratchpad, 0xEE, ps2::kScratchpadSize);
                                write_set(rs, count);
                                wr32(kGp - 0x7210, 0);  // the mode test answers 0
                                wr32(kGp - 0x720C, 0);
                                ram(0x43B800)[0] = 0;
                                wrf(kGp - 0x7AF8, 0.125f);
                                wrf(kGp - 0x7AF4, -0.0625f);
                                harness::script(0x35D480, {.v0 = kW});
                                c.gpr[a0].lo = kSet;
                                c.gpr[a1].lo = flag;
                                c.fpr[12] = bits(-3.5f);
                                for (u32 f = 20; f <= 22; ++f) c.fpr[f] = 0x01010101u * f;
                              }),
          .memory = {{ram(kSet), 0x1680}, {ram(kH), 0x1000}, {ps2::ee_scratchpad, ps2::kScratchpadSize}},
          .writes = {{kSet, 0x1680}, {kH, 0x1000}, {0x70000000, 0x4000}}};
}

std::vector<u32> targets_of(const harness::Outcome& o, std::initializer_list<u32> keep) {
  std::vector<u32> t;
  for (const harness::StubCall& k : o.calls)
    if (std::find(keep.begin(), keep.end(), k.target) != keep.end()) t.push_back(k.target);
  return t;
}

// The rows of R as the pass leaves them when the stubs leave R alone: the
// identity with the position in row 3.
std::vector<u8> identity_at(u32 i) {
  const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10.0f + i, -20.0f - i, 0.5f * i, 1};
  std::vector<u8> b(64);
  std::memcpy(b.data(), m, 64);
  return b;
}

TEST_F(Pass, TimersListAndMatricesOfASet) {
  // r0 delay 1: counted to 0 and listed; r1 a frame step with the toggle
  // countdown wrapping; r2 flag bit 0: left alone and marked; r3 and r4 the
  // same keys as r1 after their step; r5 a delay still running.
  const std::vector<Rec> rs = {
      {1, 3, 5, 2, 0x00, 7, 0x50, -3, 1},    // bit 6 and bit 4
      {0, 2, 3, 1, 0x04, 0, 0x41, 4, 2},     // bits 0 and 6: the slot alone
      {5, 1, 2, 1, 0x01, 9, 0x00, 0, 0},     // left out
      {0, -1, 3, 1, 0x00, 1, 0x00, 0, 3},    // a negative repeat counter is not counted
      {0, 1, 3, 1, 0x00, 1, 0x10, 0, 0},
      {2, 1, 2, 1, 0x00, 1, 0x00, 0, 0},     // left out
  };
  const std::vector<Answer> tests = {{0x100, 0}, {0x101, 0}, {0x2, 0}, {0x3, 0}, {0x84, 0}, {0x5, 0}};
  const harness::Setup s = pass_setup(rs, 6, 1, tests);
  const harness::Outcome o = harness::checked_run(kPass, s);
  // The list: r4, r3, r1 (the same keys, the higher index first), then r0.
  EXPECT_EQ(targets_of(o, {kRotY, kSlotA, kSlotB, kDecode, kTest}),
            (std::vector<u32>{kRotY, kDecode, kTest, kTest, kRotY, kTest, kSlotB, kTest, kRotY, kSlotA, kDecode, kTest,
                              kTest}));
  ASSERT_EQ(pass_stand_in::decoded.size(), 2u) << "r3 and r1 reuse r4's frame";
  EXPECT_EQ(pass_stand_in::decoded[0], (std::pair<u32, u32>{pass_stand_in::clip_address(1), 4}));
  EXPECT_EQ(pass_stand_in::decoded[1], (std::pair<u32, u32>{pass_stand_in::clip_address(2), 5}));
  // The record pass in RAM.
  EXPECT_EQ(rd16(rec(0) + 0x78), 0u);
  EXPECT_EQ(rd16(rec(0) + 0x7C), 5u) << "a running delay leaves the frame";
  EXPECT_EQ(rd16(rec(1) + 0x7C), 4u);
  EXPECT_EQ(rd16(rec(1) + 0x7A), 1u);
  EXPECT_EQ(ram(rec(1))[0x86], 0xFF) << "the countdown wraps";
  EXPECT_EQ(ram(rec(1))[0x85], 0x00) << "bits 1 and 2 cleared";
  EXPECT_EQ(rd16(rec(2) + 0x78), 5u);
  EXPECT_EQ(rd16(rec(3) + 0x7A), 0xFFFFu);
  EXPECT_EQ(rd16(rec(4) + 0x7A), 0u);
  EXPECT_EQ(rd16(rec(3) + 0x7C), 4u);
  EXPECT_EQ(rd16(rec(5) + 0x78), 1u);
  for (u32 i : {2u, 5u}) {
    EXPECT_EQ(ram(rec(i))[0x83], 1) << i;
    EXPECT_EQ(ram(rec(i))[0x84], 1) << i;
    EXPECT_EQ(rd32(rec(i) + 0x58), fill(rec(i) + 0x58) | fill(rec(i) + 0x59) << 8 | fill(rec(i) + 0x5A) << 16 |
                                       static_cast<u32>(fill(rec(i) + 0x5B)) << 24)
        << "no clip data for a record left out";
  }
  for (u32 i : {0u, 1u, 3u, 4u}) EXPECT_EQ(rd32(rec(i) + 0x58), pass_stand_in::clip_address(rs[i].clip)) << i;
  // The list in W.
  EXPECT_EQ(spad32(kW + 0x3300), kW + 0x3308 + 8 * 4);
  EXPECT_EQ(spad32(kW + 0x3308 + 8 * 4), kW + 0x3308 + 8 * 3);
  EXPECT_EQ(spad32(kW + 0x3308 + 8 * 3), kW + 0x3308 + 8 * 1);
  EXPECT_EQ(spad32(kW + 0x3308 + 8 * 1), kW + 0x3308 + 8 * 0);
  EXPECT_EQ(spad32(kW + 0x3308 + 8 * 0), 0u);
  EXPECT_EQ(spad32(kW + 0x3308 + 4), kW + 0x1200);
  EXPECT_EQ(spad32(kW + 0x284C), bits(-3.5f)) << "f12 as the lower bound's w";
  // The matrices at H and the test bytes, in list order r4, r3, r1, r0.
  for (u32 i : {0u, 3u, 4u}) EXPECT_EQ(std::memcmp(ram(h_of(i) + 0x10), identity_at(i).data(), 64), 0) << i;
  for (u32 k = 0; k < 64; ++k) ASSERT_EQ(ram(h_of(1) + 0x10)[k], fill(rec(1) + 0x10 + k)) << "r1's slot matrix";
  EXPECT_EQ(ram(h_of(4))[0x83], 0x00);
  EXPECT_EQ(ram(h_of(4))[0x84], 0x01);
  EXPECT_EQ(ram(h_of(3))[0x83], 0x02);
  EXPECT_EQ(ram(h_of(3))[0x84], 0x01) << "bit 4 clear";
  EXPECT_EQ(ram(h_of(1))[0x83], 0x03);
  EXPECT_EQ(ram(h_of(1))[0x84], 0x01);
  EXPECT_EQ(ram(h_of(0))[0x83], 0x84);
  EXPECT_EQ(ram(h_of(0))[0x84], 0x05);
  for (u32 i : {2u, 5u}) EXPECT_EQ(ram(h_of(i))[0x83], fill(h_of(i) + 0x83)) << "nothing at H";
  // The calls' arguments: the tests with the point sets, the slots.
  std::vector<const harness::StubCall*> t, mm;
  for (const harness::StubCall& k : o.calls) {
    if (k.target == kTest) t.push_back(&k);
    if (k.target == kMatMul) mm.push_back(&k);
  }
  ASSERT_EQ(t.size(), 6u);
  const u32 ps[6] = {0, 0, 3, 2, 1, 1};
  for (u32 n = 0; n < 6; ++n) {
    EXPECT_EQ(t[n]->a[0], kW + 0x2840);
    EXPECT_EQ(t[n]->a[1], kW + 0x2850);
    EXPECT_EQ(t[n]->a[2], kW + 0x2880);
    EXPECT_EQ(t[n]->a[3], kW + 0x2640 + 0x80 * ps[n]) << n;
    EXPECT_EQ(t[n]->t[0], 8u);
  }
  for (const harness::StubCall& k : o.calls) {
    if (k.target == kSlotA) {
      EXPECT_EQ(k.a[0], 0xFFFFFFFFFFFFFFFDull) << "the slot byte signed";
      EXPECT_EQ(k.a[1], kSp - 0x170 + 0x50);
    }
    if (k.target == kSlotB) {
      EXPECT_EQ(k.a[0], 4u);
      EXPECT_EQ(k.a[1], kW + 0x1200 + 0x90 * 1 + 0x10);
    }
  }
  // S times P first, then per record R times K for bit 6 without a slot, T
  // times R, R times P, and for bit 4 R times S times P.
  ASSERT_EQ(mm.size(), 1u + 3 + 2 + 2 + 4);
  EXPECT_EQ(mm[0]->a[0], kW + 0x2980);
  EXPECT_EQ(mm[0]->a[1], kW + 0x2980);
  EXPECT_EQ(mm[0]->a[2], kSp - 0x170 + 0x10);
  // T of the last record: row 3 (r sin, h, -r cos, 1) from k0-k2 and its scale.
  const u32 r = fpu_mul(fpu_cvt_s(11), bits(1.5f)), h = fpu_mul(bits(1.5f), fpu_cvt_s(3));
  EXPECT_EQ(spad32(kW + 0x2930), fpu_mul(bits(0.5f), r));
  EXPECT_EQ(spad32(kW + 0x2934), h);
  EXPECT_EQ(spad32(kW + 0x2938), fpu_mul(bits(-0.75f), r) ^ 0x80000000u);
  EXPECT_EQ(spad32(kW + 0x293C), bits(1.0f));
  // The projection S in the frame: rows (1,0,0,0), (-x/y,0,-z/y,0), (0,0,1,0), (0,100,0,1).
  EXPECT_EQ(rd32(kSp - 0x170 + 0x20), bits(0.5f));
  EXPECT_EQ(rd32(kSp - 0x170 + 0x24), 0u);
  EXPECT_EQ(rd32(kSp - 0x170 + 0x28), bits(1.5f));
  EXPECT_EQ(rd32(kSp - 0x170 + 0x44), bits(100.0f));
  EXPECT_EQ(rd32(kSp - 0x170 + 0x4C), bits(1.0f));
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  for (u32 f = 20; f <= 22; ++f) EXPECT_EQ(o.ctx.fpr[f], 0x01010101u * f);
  // The charges by record: the set-up 100; r0 (the delay, the head) 44, r1
  // (the frame step with the toggle's wrap, before the head) 87, r2 (flag
  // bit 0) 25, r3 (the step, the same keys as the head) 78, r4 (the same) 81,
  // r5 (a running delay) 31; the list's end 16; the matrices of r4 (bit 4,
  // decoded) 125, r3 (reused) 112, r1 (the slot) 90, r0 (bits 6 and 4,
  // decoded) 134; the return 15.
  EXPECT_EQ(harness::own_cycles(kPass, kPass, kEnd, s).own,
            100u + 44 + 87 + 25 + 78 + 81 + 31 + 16 + 125 + 112 + 90 + 134 + 15);
}

// The toggle's countdown: still running it keeps bit 2 and skips the clear;
// run out (wrapped) it clears bits 1 and 2. Charged by the path.
TEST_F(Pass, TheToggleCountdownByWhetherItRunsOut) {
  const struct {
    u8 countdown, after, flags;
    u64 own;
  } cases[] = {{5, 4, 0x06, 188}, {1, 0, 0x06, 188}, {0, 0xFF, 0x00, 306}};  // the wrap clears the flags: the rest goes its other way
  for (const auto& k : cases) {
    SCOPED_TRACE(k.countdown);
    const harness::Setup s = pass_setup({{0, 2, 3, 1, 0x04, k.countdown, 0x41, 4, 2}}, 1, 1, {{0x101, 0}});
    harness::checked_run(kPass, s);
    EXPECT_EQ(ram(rec(0))[0x86], k.after);
    EXPECT_EQ(ram(rec(0))[0x85], k.flags);
    EXPECT_EQ(harness::own_cycles(kPass, kPass, kEnd, s).own, k.own);
    harness::checked_run(kPushed, s);
    EXPECT_EQ(ram(rec(0))[0x86], k.after) << "the variant";
    EXPECT_EQ(ram(rec(0))[0x85], k.flags) << "the variant";
  }
}

TEST_F(Pass, ACountOfZeroStillMakesTheSetUp) {
  for (i16 count : {i16{0}, i16{-1}}) {
    SCOPED_TRACE(count);
    const harness::Setup s = pass_setup({{0, 1, 3, 1, 0, 0, 0, 0, 0}}, count, 1, {});
    const harness::Outcome o = harness::checked_run(kPass, s);
    EXPECT_EQ(call_targets(o), (std::vector<u32>{0x400460, 0x35D480, 0x343128, 0x366EA8, 0x353C88, kMatMul,
                                                 0x343278}));
    EXPECT_EQ(o.calls[0].a[0], 0u);
    EXPECT_EQ(o.calls[1].a[0], 1u);
    EXPECT_EQ(o.calls[1].a[1], 0x34C0u);
    EXPECT_EQ(o.calls[2].a[0], kW + 0x1200);
    EXPECT_EQ(o.calls[2].a[1], kSet);
    EXPECT_EQ(o.calls[2].a[2], 0x168u);
    EXPECT_EQ(o.calls[3].a[0], kW + 0x2940) << "P through 0x3D8748";
    EXPECT_EQ(o.calls[6].a[0], 0x1000D400u);
    EXPECT_EQ(spad32(kW + 0x284C), bits(-3.5f));
    EXPECT_EQ(spad32(kW + 0x3300), 0u);
    EXPECT_EQ(spad32(kW + 0x3304), 0u);
    EXPECT_EQ(rd16(rec(0) + 0x7C), 3u) << "no record visited";
    EXPECT_EQ(harness::own_cycles(kPass, kPass, kEnd, s).own, 118u);
  }
}

TEST_F(Pass, UpdateFlagZeroChangesNoTimerAndKeysOfFFFFDecodeNothing) {
  const harness::Setup s = pass_setup({{0, 1, 0xFFFF, 0xFFFF, 0, 0, 0, 0, 0}}, 1, 0, {{1, 0}});
  const harness::Outcome o = harness::checked_run(kPass, s);
  EXPECT_EQ(targets_of(o, {kRotY, kDecode, kSin, kCos, kTest}), (std::vector<u32>{kRotY, kSin, kCos, kTest}));
  EXPECT_TRUE(pass_stand_in::decoded.empty()) << "the scratchpad's halves used as they stand";
  EXPECT_EQ(rd16(rec(0) + 0x7C), 0xFFFFu);
  EXPECT_EQ(rd16(rec(0) + 0x7A), 1u);
  // k0-k2 as the scratchpad held them (0xEEEE each).
  const u32 r = fpu_mul(fpu_cvt_s(-0x1112), bits(1.5f));
  EXPECT_EQ(spad32(kW + 0x2930), fpu_mul(bits(0.5f), r));
  // The single-record path of 278 cycles with a decode, less its 4.
  EXPECT_EQ(harness::own_cycles(kPass, kPass, kEnd, s).own, 277u - 4);
}

// Without the timers the keys stay as written: the list is sorted by clip,
// then by frame, unsigned (0x8001 and 0x8002 above 2), a record going in
// before the first of the same keys. r7 passes the head on its frame.
TEST_F(Pass, TheListWalksPastLowerKeysAndKeepsTopBitClipsLast) {
  const std::vector<Rec> rs = {
      {0, 1, 4, 2, 0, 0, 0, 0, 0},      {0, 1, 1, 1, 0, 0, 0, 0, 0}, {0, 1, 0, 0x8001, 0, 0, 0, 0, 0},
      {0, 1, 7, 2, 0, 0, 0, 0, 0},      {0, 1, 5, 2, 0, 0, 0, 0, 0}, {0, 1, 0, 0x8002, 0, 0, 0, 0, 0},
      {0, 1, 9, 0x8001, 0, 0, 0, 0, 0}, {0, 1, 2, 1, 0, 0, 0, 0, 0},
  };
  const harness::Setup s = pass_setup(rs, 8, 0, std::vector<Answer>(8, Answer{1, 0}));
  const harness::Outcome o = harness::checked_run(kPass, s);
  ASSERT_TRUE(o.finished);
  const u32 order[] = {1, 7, 0, 4, 3, 2, 6, 5};
  const auto node = [](u32 i) { return kW + 0x3308 + 8 * i; };
  EXPECT_EQ(spad32(kW + 0x3300), node(order[0]));
  for (u32 n = 0; n < 8; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(spad32(node(order[n])), n + 1 < 8 ? node(order[n + 1]) : 0u);
    EXPECT_EQ(spad32(node(order[n]) + 4), kW + 0x1200 + 0x90 * order[n]) << "the record's copy";
  }
}

TEST_F(Pass, TheFrameHandOverAtTheLastFrameOrRepeatZero) {
  // Frame 9 of a clip of 10 frames, and a repeat counter of 0: no frame step
  // of the pass's own; the step routine 0x3D8E30 runs on both copies.
  // Frame 0xFFFF is unsigned: its next frame 0x10000 is past the clip's 10
  // (a signed halfword would step to frame 0). A clip of -1 frames (clip 0
  // here) is compared signed: no frame is below it.
  // The variant hands over alike.
  for (const u32 routine : {kPass, kPushed})
  for (const Rec& r : {Rec{0, 2, 9, 1, 0, 0, 0, 0, 0}, Rec{0, 0, 3, 1, 0, 0, 0, 0, 0},
                       Rec{0, 2, 0xFFFF, 1, 0, 0, 0, 0, 0}, Rec{0, 2, 3, 0, 0, 0, 0, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << std::hex << routine << ": " << r.frame << " of clip " << r.clip);
    testsupport::StderrCapture quiet;
    harness::Setup s = pass_setup({r}, 1, 1, {{0, 0}});
    s.init = harness::chained(s.init, [](EeContext&) {
               // The step codes' table (game data): every code stays, frame 0.
               for (u32 k = 0; k < 7; ++k) wr32(0x521CC0 + 4 * k, 0x3D8E7C);
               pass_stand_in::clip_frames[0] = 0xFFFFFFFFu;
             }).init;
    const harness::Outcome o = harness::checked_run(routine, s);
    const std::vector<u32>& p = harness::probes();
    EXPECT_NE(std::find(p.begin(), p.end(), 0x3D8E30u), p.end()) << "handed over";
    const u32 copy_frame = spad(kW + 0x1200 + 0x7C)[0] | spad(kW + 0x1200 + 0x7D)[0] << 8;
    EXPECT_EQ(copy_frame, 0u) << "the step's frame";
    EXPECT_EQ(rd16(rec(0) + 0x7C), copy_frame) << "E's frame is the copy's after the hand-over";
    EXPECT_EQ(rd16(rec(0) + 0x7A), static_cast<u16>(r.repeat)) << "no count of the pass's own";
    EXPECT_TRUE(o.finished);
  }
}

// The keys compared at the head and in the walk are unsigned halfwords: with
// every clip and frame from 0x8000 up the list is r4, r0, r2, r1, r3 (r4's
// clip 0x8000 below the head's 0x8001).
TEST_F(Pass, TheListComparesTopBitKeysUnsignedAtTheHeadAndInTheWalk) {
  const std::vector<Rec> rs = {
      {0, 1, 0x8003, 0x8001, 0, 0, 0, 0, 0},
      {0, 1, 0x8005, 0x8001, 0, 0, 0, 0, 0},
      {0, 1, 0x8004, 0x8001, 0, 0, 0, 0, 0},
      {0, 1, 0x8000, 0x8002, 0, 0, 0, 0, 0},
      {0, 1, 0x8001, 0x8000, 0, 0, 0, 0, 0},
  };
  const harness::Setup s = pass_setup(rs, 5, 0, std::vector<Answer>(5, Answer{1, 0}));
  const harness::Outcome o = harness::checked_run(kPass, s);
  ASSERT_TRUE(o.finished);
  const u32 order[] = {4, 0, 2, 1, 3};
  const auto node = [](u32 i) { return kW + 0x3308 + 8 * i; };
  EXPECT_EQ(spad32(kW + 0x3300), node(order[0]));
  for (u32 n = 0; n < 5; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(spad32(node(order[n])), n + 1 < 5 ? node(order[n + 1]) : 0u);
  }
}

// A delay of 0x8000 is a signed halfword below 1: no delay, the frame steps
// and the record is listed.
TEST_F(Pass, ADelayWithBit15IsNoDelay) {
  // Clip 0x8001 goes to the frame count and the clip data zero-extended.
  const harness::Setup s = pass_setup({{static_cast<i16>(0x8000), 2, 3, 0x8001, 0, 0, 0, 0, 0}}, 1, 1, {{1, 0}});
  const harness::Outcome o = harness::checked_run(kPass, s);
  ASSERT_TRUE(o.finished);
  u32 asked = 0;
  for (const harness::StubCall& k : o.calls)
    if (k.target == 0x367CD0 || k.target == 0x367D00) {
      EXPECT_EQ(k.a[0], 0x8001u) << std::hex << k.target;
      ++asked;
    }
  EXPECT_EQ(asked, 2u);
  EXPECT_EQ(rd16(rec(0) + 0x78), 0x8000u);
  EXPECT_EQ(rd16(rec(0) + 0x7C), 4u);
  EXPECT_EQ(rd16(rec(0) + 0x7A), 1u);
  EXPECT_EQ(spad32(kW + 0x3300), kW + 0x3308) << "listed";
}

// The count read again after each record as a signed halfword: rewritten
// to 0x8000 (or 0xFFFF) while the first record is stepped, it ends both
// passes after that record; left at 2 the second record steps too.
TEST_F(Pass, ACountRewrittenDuringThePassEndsItAsASignedHalfword) {
  const std::vector<Rec> rs = {{0, 2, 3, 1, 0, 0, 0, 0, 0}, {0, 2, 5, 1, 0, 0, 0, 0, 0}};
  for (u32 routine : {kPass, kPushed}) {
    SCOPED_TRACE(routine == kPass ? "the sorted pass" : "the variant");
    for (i32 rewritten : {-1, 0x8000, 0xFFFF}) {
      SCOPED_TRACE(rewritten);
      harness::Setup s = pass_setup(rs, 2, 1, {{1, 0}, {1, 0}});
      s.init = harness::chained(s.init, [rewritten](EeContext&) { pass_stand_in::count_after_first = rewritten; }).init;
      const harness::Outcome o = harness::checked_run(routine, s);
      ASSERT_TRUE(o.finished);
      EXPECT_EQ(rd16(rec(0) + 0x7C), 4u) << "the first record stepped";
      EXPECT_EQ(rd16(rec(1) + 0x7C), rewritten < 0 ? 6u : 5u) << "the second stepped only with the count kept";
    }
  }
}

// Fields with their top bit set handed on as read: the slot byte -4 signed
// to either slot routine, the point set -1 signed into the test's address,
// the clip 0x8003 and frame 0x8002 unsigned to the lookups.
TEST_F(Pass, TopBitFieldsHandedOnAsRead) {
  for (u32 routine : {kPass, kPushed}) {
    for (u16 fl : {u16{0x40}, u16{0x41}}) {
      SCOPED_TRACE(testing::Message() << (routine == kPass ? "the sorted pass" : "the variant") << ", flags 0x"
                                      << std::hex << fl);
      const harness::Setup s = pass_setup({{0, 2, 0x8002, 0x8003, 0, 0, fl, -4, -1}}, 1, 1, {{1, 0}});
      const harness::Outcome o = harness::checked_run(routine, s);
      ASSERT_TRUE(o.finished);
      u32 slots = 0, tests = 0, counts = 0;
      for (const harness::StubCall& k : o.calls) {
        if (k.target == kSlotA || k.target == kSlotB) {
          EXPECT_EQ(k.target, fl & 1 ? kSlotB : kSlotA);
          EXPECT_EQ(k.a[0], 0xFFFFFFFFFFFFFFFCull) << "the slot byte signed";
          ++slots;
        }
        if (k.target == kTest) {
          EXPECT_EQ(k.a[3], kW + 0x2640 - 0x80) << "point set -1";
          ++tests;
        }
        if (k.target == 0x364168 || k.target == 0x367CD0) {
          EXPECT_EQ(k.a[0], 0x8003u) << "the clip zero-extended";
          ++counts;
        }
      }
      EXPECT_EQ(slots, 1u);
      EXPECT_EQ(tests, 1u);
      EXPECT_EQ(counts, 1u);
      EXPECT_EQ(rd16(rec(0) + 0x7C), 0x8003u) << "the frame stepped within clip 3's 0x20000";
      for (const auto& [clip, frame] : pass_stand_in::looked_up) {
        EXPECT_EQ(clip, 0x8003u);
        EXPECT_EQ(frame, 0x8003u);
      }
      if (routine == kPushed) {
        EXPECT_FALSE(pass_stand_in::looked_up.empty());
      }
    }
  }
}

// ---- 0x3D9BE8 ------------------------------------------------------------------------------------

TEST_F(Pass, VariantPushesTheListedRecordsAndLooksUpEveryFrame) {
  // Records 2, 5 and 7 listed; the others left out by a delay or flag bit 1.
  std::vector<Rec> rs;
  for (u32 i = 0; i < 8; ++i) {
    const bool listed = i == 2 || i == 5 || i == 7;
    rs.push_back({static_cast<i16>(listed ? 0 : (i == 3 ? 0 : 4)), 1, static_cast<u16>(i), 1,
                  static_cast<u8>(listed ? 0 : (i == 3 ? 0x02 : 0)), 0, static_cast<u16>(i == 5 ? 0x10 : 0), 0,
                  static_cast<i16>(i & 3)});
  }
  const harness::Setup s = pass_setup(rs, 8, 0, {{0, 0}, {1, 0}, {0x102, 0}, {3, 0}});
  const harness::Outcome o = harness::checked_run(kPushed, s);
  EXPECT_EQ(pass_stand_in::looked_up,
            (std::vector<std::pair<u32, u32>>{{1, 7}, {1, 5}, {1, 2}})) << "7, 5, 2: descending index";
  EXPECT_TRUE(pass_stand_in::decoded.empty());
  EXPECT_EQ(spad32(kW + 0x3300), kW + 0x3308 + 8 * 7);
  EXPECT_EQ(spad32(kW + 0x3308 + 8 * 7), kW + 0x3308 + 8 * 5);
  EXPECT_EQ(spad32(kW + 0x3308 + 8 * 5), kW + 0x3308 + 8 * 2);
  EXPECT_EQ(spad32(kW + 0x3308 + 8 * 2), 0u);
  for (u32 i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    // +0x58 of the RAM set untouched; the copy's holds the lookup's address.
    EXPECT_EQ(rd32(rec(i) + 0x58), fill(rec(i) + 0x58) | fill(rec(i) + 0x59) << 8 | fill(rec(i) + 0x5A) << 16 |
                                       static_cast<u32>(fill(rec(i) + 0x5B)) << 24);
    const bool listed = i == 2 || i == 5 || i == 7;
    if (listed) {
      EXPECT_EQ(spad32(kW + 0x1200 + 0x90 * i + 0x58), 0x510000u + 0x100 + 8 * i);
      EXPECT_EQ(std::memcmp(ram(h_of(i) + 0x10), identity_at(i).data(), 64), 0);
    } else {
      EXPECT_EQ(ram(rec(i))[0x83], 1);
      EXPECT_EQ(ram(rec(i))[0x84], 1);
    }
  }
  EXPECT_EQ(ram(h_of(7))[0x83], 0);
  EXPECT_EQ(ram(h_of(7))[0x84], 1);
  EXPECT_EQ(ram(h_of(5))[0x83], 1);
  EXPECT_EQ(ram(h_of(5))[0x84], 2) << "bit 4: the second test";
  EXPECT_EQ(ram(h_of(2))[0x83], 3);
  // The marks of a record left out: +0x83 first, then +0x84.
  std::vector<u32> marks;
  for (const harness::Span& w : o.stores)
    if (w.addr == rec(0) + 0x83 || w.addr == rec(0) + 0x84) marks.push_back(w.addr);
  EXPECT_EQ(marks, (std::vector<u32>{rec(0) + 0x83, rec(0) + 0x84}));
  // T of the last record (2): its halves at 0x510000 + 0x100 + 16 with the angle unit of gp-0x7AF4.
  const u32 at = 0x510000 + 0x100 + 8 * 2;
  const i16 k1 = static_cast<i16>(rd16(at + 2)), k2 = static_cast<i16>(rd16(at + 4));
  const u32 r = fpu_mul(fpu_cvt_s(k2), bits(1.5f));
  EXPECT_EQ(spad32(kW + 0x2930), fpu_mul(bits(0.5f), r));
  EXPECT_EQ(spad32(kW + 0x2934), fpu_mul(bits(1.5f), fpu_cvt_s(k1)));
  for (const harness::StubCall& k : o.calls)
    if (k.target == kSin) {
      const i16 k0 = static_cast<i16>(rd16(0x510000 + 0x100 + 8 * 7));
      EXPECT_EQ(k.f12, fpu_mul(fpu_cvt_s(k0), bits(-0.0625f)));
      break;
    }
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  // The set-up 96; per record the flag's test and the listing test: 23 for
  // the three pushed, 16 for the four delayed, 20 for flag bit 1; the list's
  // end 9; the matrices of 7 and 2 108 each, of 5 (bit 4) 117; the return 15.
  EXPECT_EQ(harness::own_cycles(kPushed, kPushed, kPushedEnd, s).own,
            96u + 3 * 23 + 4 * 16 + 20 + 9 + 108 + 117 + 108 + 15);
}

TEST_F(Pass, VariantLooksUpEqualKeysTwiceAndSetsUpForAnEmptySet) {
  {
    const harness::Setup s = pass_setup({{0, 1, 4, 1, 0, 0, 0, 0, 0}, {0, 1, 4, 1, 0, 0, 0, 0, 0}}, 2, 0, {{0, 0}});
    harness::checked_run(kPushed, s);
    EXPECT_EQ(pass_stand_in::looked_up, (std::vector<std::pair<u32, u32>>{{1, 4}, {1, 4}})) << "no cache";
  }
  const harness::Setup s = pass_setup({{0, 1, 3, 1, 0, 0, 0, 0, 0}}, 0, 1, {});
  const harness::Outcome o = harness::checked_run(kPushed, s);
  EXPECT_EQ(call_targets(o), (std::vector<u32>{0x400460, 0x35D480, 0x343128, 0x366EA8, 0x353C88, kMatMul,
                                               0x343278}));
  EXPECT_EQ(spad32(kW + 0x284C), bits(-3.5f));
  EXPECT_EQ(harness::own_cycles(kPushed, kPushed, kPushedEnd, s).own, 114u);
  // A count with the top bit set is a signed halfword below 1: no record
  // visited, as for 0.
  for (i16 count : {i16{-1}, static_cast<i16>(0x8000)}) {
    SCOPED_TRACE(count);
    const harness::Setup t = pass_setup({{0, 1, 3, 1, 0, 0, 0, 0, 0}}, count, 1, {});
    const harness::Outcome ot = harness::checked_run(kPushed, t);
    EXPECT_EQ(call_targets(ot), call_targets(o));
    EXPECT_EQ(rd16(rec(0) + 0x7C), 3u) << "no record visited";
    EXPECT_EQ(harness::own_cycles(kPushed, kPushed, kPushedEnd, t).own, 114u);
  }
}

TEST_F(Pass, VariantTimersAsTheSortedPass) {
  // r0 a delay of 1 listed in the same call, r1 a frame step with the
  // countdown wrapping, r2 flag bit 0.
  // r3 a negative repeat counter, not counted, without the toggle; r4 a
  // delay of 0x8000, below 1 as a signed halfword.
  const std::vector<Rec> rs = {{1, 3, 5, 2, 0, 7, 0, 0, 0},
                               {0, 2, 3, 1, 0x04, 0, 0, 0, 0},
                               {5, 1, 2, 1, 0x01, 9, 0, 0, 0},
                               {0, -1, 3, 1, 0x00, 1, 0, 0, 0},
                               {static_cast<i16>(0x8000), 2, 3, 1, 0x00, 1, 0, 0, 0}};
  const harness::Setup s = pass_setup(rs, 5, 1, {{0, 0}});
  harness::checked_run(kPushed, s);
  EXPECT_EQ(rd16(rec(0) + 0x78), 0u);
  EXPECT_EQ(rd16(rec(1) + 0x7C), 4u);
  EXPECT_EQ(rd16(rec(1) + 0x7A), 1u);
  EXPECT_EQ(ram(rec(1))[0x86], 0xFF);
  EXPECT_EQ(ram(rec(1))[0x85], 0x00);
  EXPECT_EQ(rd16(rec(2) + 0x78), 5u);
  EXPECT_EQ(rd16(rec(3) + 0x7C), 4u);
  EXPECT_EQ(rd16(rec(3) + 0x7A), 0xFFFFu);
  EXPECT_EQ(ram(rec(3))[0x86], 1u) << "no toggle, no countdown";
  EXPECT_EQ(rd16(rec(4) + 0x78), 0x8000u);
  EXPECT_EQ(rd16(rec(4) + 0x7C), 4u);
  EXPECT_EQ(rd16(rec(4) + 0x7A), 1u);
  EXPECT_EQ(pass_stand_in::looked_up, (std::vector<std::pair<u32, u32>>{{1, 4}, {1, 4}, {1, 4}, {2, 5}}));
}

constexpr u32 kSweepScratch = 0x200000;

TEST_F(Pass, EveryEntryStartsAtItsLabelAndEnds) {
  testsupport::StderrCapture quiet;
  constexpr u32 kScratch = 0x200000, kScratchBytes = 0x4000;
  harness::Setup s{.init = from_marked(kSp, kGp,
                                       [](EeContext& c) {
                                         answers_in_turn::restart();
                                         answers_in_turn::answers.clear();
                                         std::memset(ram(kScratch), 0, kScratchBytes);
                                         std::memset(ps2::ee_scratchpad, 0, ps2::kScratchpadSize);
                                         for (u32 off = 0; off < 0x170; off += 8) wr64(kSp + off, 0x1000);
                                         const bool pushed = harness::sweep_address() >= kPushed;
                                         wr32(kSp + 0x9C, pushed ? kW + 0x2840 : kW + 0x2940);
                                         wr32(kSp + 0xA0, kW + 0x2980);
                                         wr32(kSp + 0xA4, kW + 0x2840);
                                         if (pushed) {
                                           wr32(kSp + 0x94, kW + 0x2940);
                                           wr32(kSp + 0x98, kW + 0x2980);
                                         }
                                         for (u32 r = 1; r < 32; ++r)
                                           if (r != sp && r != gp && r != ra) c.gpr[r].lo = kScratch;
                                         c.gpr[pushed ? s6 : s4].lo = kW;
                                         c.gpr[pushed ? s5 : s6].lo = kW + 0x2900;
                                         c.gpr[s2].lo = 0;
                                         c.gpr[pushed ? s4 : s5].lo = kW + 0x3308;  // a node whose next is 0
                                         c.gpr[a3].lo = kW + 0x3300;
                                         wr32(kScratch + 0x00, kScratch + 0x800);  // H
                                         std::memcpy(spad(kW + 0x3308 + 4), &kSweepScratch, 4);  // node 0's R-copy
                                         wr32(kScratch + 0x54, kScratch + 0xC00);  // D
                                         harness::script(0x35D480, {.v0 = kW});
                                       }),
                   .max_dispatches = 200000,
                   .writes = {{kScratch, kScratchBytes}, {0x70000000, 0x4000}},
                   .frame = 0x170};
  const std::vector<u32> mine = harness::entries_in<U>({{kPass, kPushedEnd}});
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<U>(mine, s)));
  EXPECT_EQ(mine.size() - 1, 28u + 26);
}

}  // namespace
