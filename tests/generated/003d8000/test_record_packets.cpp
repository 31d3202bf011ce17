// The two packet routines of unit 0x3D8000's record sets, 0x3DA138 (the list
// sorted by clip and frame, the pose decoded once per (clip, frame)) and
// 0x3DAA80 (the list in descending index order, each frame looked up): the
// set-up of the scratchpad work area, the root matrix and the joint matrices
// with the inline VU0 rotation step, and the DMA packets built with the real
// cursor routines of unit 0x404000 in two alternating buffers.
// The DMA channels run real (toSPR and fromSPR, the packets landing in RAM);
// the stand-ins of packet_stand_ins.h: unit 0x340000 (its routines' register stores, the toSPR start
// deferred to the wait that follows it; all record), unit 0x348000 (the
// matrix product records, keeps its operands and writes a marker matrix
// numbered by call; the z rotation writes a chosen matrix) and unit 0x3E8000
// (the sine routine puts s and c into vf8 from a list, or the host's sinf and
// cosf, and scrambles vf9 and vf10). The record sets, descriptors, pose,
// template, direction and gp floats are fixtures.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "tests/generated/003d8000/packet_stand_ins.h"
#include "tests/generated/common/dma_fixture.h"
#include "tests/generated/common/services_test.h"
#include "tests/generated/common/stub_calls.h"
#include "tests/generated/helpers/vu0_path_test.h"

namespace {

using namespace services_test;
using namespace packet_stand_ins;

constexpr u32 kSortedStart = 0x3DA138, kPushedStart = 0x3DAA80;
constexpr u32 kTable = 0x01FC2380;
constexpr u32 kTemplate = 0x4FAF80, kPTemplate = 0x4334C0;
constexpr u32 kDesc = 0x280000;   // descriptor n at kDesc + 0x400 * n, -1 at kDesc + 0x1000
constexpr u32 kDecode = 0x367FE8, kLookup = 0x364190;
constexpr u32 kFrames = 0x290000;  // the frame data the lookup answers
constexpr u32 kRing = 0x600000;    // the fromSPR channel's destination

// ---- fixtures ---------------------------------------------------------------------------------

struct Rec {
  u16 clip, frame;
  u8 desc, b83, b84;
  float extra = 0.5f;  // +0x6C
};

constexpr float kScale = 9.58738e-5f, kScale2 = -1.9174759e-4f;  // gp-0x7AF0, gp-0x7AEC
constexpr float kDirX = 3.0f, kDirY = -4.0f, kDirZ = 5.0f;
constexpr u32 kF67AC = 0x41200000, kF67A8 = 0xC1A00000;
constexpr u32 kCallersF20 = 0xC0E00014;
constexpr i8 kParents[18] = {0, 0, 1, 2, 3, 0, -1, 6, 7, 8, 9, 4, 11, 12, 13, 4, 15, 16};

// The descriptor n (or -1): chunks of the given lengths after an offset, and
// translations k at +0x70 + 0x20k.
struct Desc {
  i32 n;
  i32 count;
  std::vector<u32> lengths;
  u32 offset = 0x7F3;
};
u32 desc_at(i32 n) { return n < 0 ? kDesc + 0x1000 : kDesc + 0x400 * static_cast<u32>(n); }
float translation(i32 n, u32 k, u32 axis) { return static_cast<float>(n * 100 + static_cast<i32>(k)) + 0.25f * axis; }

void place_desc(const Desc& d) {
  const u32 t = desc_at(d.n);
  std::memset(ram(t), 0xCD, 0x300);
  wr32(t + 0x0C, d.offset);
  wr32(t + 0x10, static_cast<u32>(d.count));
  for (u32 j = 0; j < d.lengths.size(); ++j) wr32(t + 0x14 + 8 * j, d.lengths[j]), wr32(t + 0x18 + 8 * j, 0x77);
  for (u32 k = 0; k < 18; ++k)
    for (u32 ax = 0; ax < 3; ++ax) wrf(t + 0x70 + 0x20 * k + 4 + 4 * ax, translation(d.n, k, ax));
  wr32(kTable + 4 * d.n, t);
}

// Pose halfwords 3.. with signs, 0x8000 and large values.
u16 pose_half(u32 i, u32 salt) {
  static constexpr u16 k[] = {0xC000, 0x0001, 0xFFFF, 0x7FFF, 0x0000, 0x1234, 0x8000, 0x4000, 0x8001};
  return static_cast<u16>(k[(i + salt) % 9] + (i / 9) * 0x111 * salt);
}

void place_records(const std::vector<Rec>& recs, i16 count) {
  std::memset(ram(kSet), 0, 0x1680);
  for (u32 i = 0; i < recs.size(); ++i) {
    const u32 r = kSet + 0x90 * i;
    for (u32 w = 0; w < 0x90; w += 4) wr32(r + w, 0x5A000000u | (i << 12) | w);
    wr32(r, r);
    for (u32 q = 0; q < 16; ++q) wrf(r + 0x10 + 4 * q, static_cast<float>(i * 16 + q) + 0.5f);
    wr32(r + 0x58, 0x300000 + 0x100 * i);
    wrf(r + 0x6C, recs[i].extra);
    wr16(r + 0x7C, recs[i].frame);
    wr16(r + 0x7E, recs[i].clip);
    ram(r)[0x82] = recs[i].desc;
    ram(r)[0x83] = recs[i].b83;
    ram(r)[0x84] = recs[i].b84;
  }
  for (u32 k = 0; k < 18; ++k) ram(kSet + 0x1660)[k] = static_cast<u8>(kParents[k]);
  wr16(kSet + 0x1678, static_cast<u16>(count));
}

struct Case {
  std::vector<Rec> recs;
  i16 count;
  std::vector<Desc> descs;
};

harness::Setup setup(const Case& k) {
  return {.init = from_marked(kSp, kGp,
                              [k](EeContext& c) {
                                u13_dma::clear_devices();
                                ee_store32_slow(0x1000D010, kRing);  // where fromSPR writes
                                g_products.clear();
                                g_sc_next = 0;
                                g_flags.clear();
                                g_pending = {};
                                std::memset(ps2::ee_scratchpad, 0xEE, ps2::kScratchpadSize);
                                for (u32 i = 0; i < 0x220; ++i) wr32(kTemplate + 4 * i, 0x7E000000u | i);
                                for (u32 i = 0; i < 16; ++i) wr32(kPTemplate + 4 * i, 0x50000000u | i);
                                wr32(kGp - 0x616C, 0x16);  // P from the template
                                wrf(kGp - 0x7AF0, kScale);
                                wrf(kGp - 0x7AEC, kScale2);
                                for (u32 i = 0; i < 57; ++i) wr16(kFrames + 2 * i, pose_half(i, 3));
                                wr32(kGp - 0x67AC, kF67AC);
                                wr32(kGp - 0x67A8, kF67A8);
                                place_records(k.recs, k.count);
                                for (const Desc& d : k.descs) place_desc(d);
                                // The pose as the scratchpad holds it before any decode.
                                for (u32 i = 0; i < 57; ++i) sw16(kW + 0x3428 + 2 * i, pose_half(i, 1));
                                c.vu0.vf[0][0] = c.vu0.vf[0][1] = c.vu0.vf[0][2] = 0;
                                c.vu0.vf[0][3] = 0x3F800000;
                                c.gpr[a0].lo = kSet;
                                c.fpr[20] = kCallersF20;  // loaded with a scale inside, restored at the end
                                c.vu0.status = 0;
                                c.vu0.mac = 0;
                                for (u32 i = 0; i < 4; ++i) c.vu0.acc[i] = 0;
                              }),
          .memory = {{ps2::ee_scratchpad, ps2::kScratchpadSize}, {ram(kRing), 0x6000}},
          .max_dispatches = 400000,
          .writes = {{kW, 0x34C0}}};
}

// How the two routines differ for a test: their frames, the buffer words,
// the angle scale.
struct Shape {
  u32 start, end, frame;
  u32 cur, other;  // the buffer words
  float scale;
  bool sorted;
  u32 sp() const { return kSp - frame; }
};
constexpr Shape kSortedShape{kSortedStart, 0x3DAA80, 0x180, 0x94, 0x98, kScale, true};
constexpr Shape kPushedShape{kPushedStart, 0x3DB2A8, 0x160, 0x8C, 0x90, kScale2, false};
constexpr Shape kShapes[] = {kSortedShape, kPushedShape};

void script_callees(const Shape& r) {
  harness::script(0x35D480, {.v0 = kW});
  std::vector<u8> dir(16);
  const float v[4] = {kDirX, kDirY, kDirZ, 1.0f};
  std::memcpy(dir.data(), v, 16);
  harness::script(0x353C88, {.writes = {{ram(r.sp() + 0x10), dir}}});
  std::vector<u8> pose(0x72);
  for (u32 i = 0; i < 57; ++i) {
    const u16 h = pose_half(i, 2);
    std::memcpy(&pose[2 * i], &h, 2);
  }
  harness::script(kDecode, {.writes = {{spad(kW + 0x3428), pose}}});
  harness::script(kLookup, {.v0 = kFrames});
}

class RecordPackets : public Fixture<0x3D8000, 0x404000, 0x340000, 0x348000, 0x3E8000, 0x400000, 0x35C000, 0x350000,
                              0x364000> {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    g_sc.clear();
    g_rotz = {0x3F800000, 0, 0, 0, 0, 0x3F800000, 0, 0, 0, 0, 0x3F800000, 0, 0, 0, 0, 0x3F800000};
  }
};

// The VU0 fast forms this host can run (the SSE2 ones everywhere); the one
// in use is put back after a test.
std::vector<Vu0FastPath> host_paths() {
  const Vu0FastPath saved = vu0_fast_path();
  std::vector<Vu0FastPath> v;
  for (Vu0FastPath p : {Vu0FastPath::Sse2, Vu0FastPath::Avx2Fma, Vu0FastPath::Avx512})
    if (vu0_select_fast_path(p)) v.push_back(p);
  vu0_select_fast_path(saved);
  return v;
}
struct PathRestore {
  Vu0FastPath saved = vu0_fast_path();
  ~PathRestore() { vu0_select_fast_path(saved); }
};

// ---- the host model of the rotation step -----------------------------------------------------

struct Vu {
  std::array<std::array<u32, 4>, 4> r;  // vf4-vf7
  std::array<u32, 4> vf8{}, vf9{}, acc{};
  u32 mac = 0, status = 0;
};

void flags(Vu& v, const std::array<u32, 4>& res, u32 dest) {
  u32 mac = 0;
  for (u32 i = 0; i < 4; ++i) {
    if (!(dest & (8u >> i))) continue;
    const u32 x = res[i], bit = 3 - i;
    if ((x & 0x7F800000u) == 0) mac |= 1u << bit;
    if (x & 0x80000000u) mac |= 1u << (bit + 4);
    if ((x & 0x7FFFFFFFu) == 0x7FFFFFFFu) mac |= 1u << (bit + 12);
  }
  v.mac = mac;
  const u32 now = ((mac & 0xF) ? 1u : 0u) | ((mac & 0xF0) ? 2u : 0u) | ((mac & 0xF000) ? 8u : 0u);
  v.status = (v.status & 0xFF0u) | now | (now << 6);
}

// One lane-masked op: out[i] = f(i) for lanes in dest.
template <class F>
void op(Vu& v, std::array<u32, 4>& out, u32 dest, F f) {
  std::array<u32, 4> res = out;
  for (u32 i = 0; i < 4; ++i)
    if (dest & (8u >> i)) res[i] = f(i);
  flags(v, res, dest);
  out = res;
}

constexpr u32 kZero = 0;
void rot(Vu& v, int axis, u32 s, u32 c) {
  v.vf8[0] = s;
  v.vf8[1] = c;
  const std::array<u32, 4> vf0 = {0, 0, 0, 0x3F800000};
  if (axis == 0) {
    op(v, v.vf8, 2, [&](u32 i) { return fpu_add(vf0[i], v.vf8[0]); });
    op(v, v.vf9, 4, [&](u32 i) { return fpu_sub(vf0[i], v.vf8[0]); });
    op(v, v.vf9, 2, [&](u32 i) { return fpu_add(vf0[i], v.vf8[1]); });
    for (auto& r : v.r) {
      const u32 y = r[1], z = r[2];
      op(v, v.acc, 6, [&](u32 i) { return fpu_mul(v.vf8[i], y); });
      op(v, r, 6, [&](u32 i) { return fpu_add(v.acc[i], fpu_mul(v.vf9[i], z)); });
    }
  } else if (axis == 1) {
    op(v, v.vf8, 2, [&](u32 i) { return fpu_add(vf0[i], v.vf8[1]); });
    op(v, v.vf9, 8, [&](u32 i) { return fpu_add(vf0[i], v.vf8[1]); });
    op(v, v.vf9, 2, [&](u32 i) { return fpu_sub(vf0[i], v.vf8[0]); });
    for (auto& r : v.r) {
      const u32 x = r[0], z = r[2];
      op(v, v.acc, 10, [&](u32 i) { return fpu_mul(v.vf8[i], z); });
      op(v, r, 10, [&](u32 i) { return fpu_add(v.acc[i], fpu_mul(v.vf9[i], x)); });
    }
  } else {
    op(v, v.vf9, 4, [&](u32 i) { return fpu_add(vf0[i], v.vf8[0]); });
    op(v, v.vf9, 8, [&](u32 i) { return fpu_add(vf0[i], v.vf8[1]); });
    op(v, v.vf8, 8, [&](u32 i) { return fpu_sub(vf0[i], v.vf8[0]); });
    for (auto& r : v.r) {
      const u32 x = r[0], y = r[1];
      op(v, v.acc, 12, [&](u32 i) { return fpu_mul(v.vf9[i], x); });
      op(v, r, 12, [&](u32 i) { return fpu_add(v.acc[i], fpu_mul(v.vf8[i], y)); });
    }
  }
  (void)kZero;
}

Mat identity() { return {0x3F800000, 0, 0, 0, 0, 0x3F800000, 0, 0, 0, 0, 0x3F800000, 0, 0, 0, 0, 0x3F800000}; }

// The angle of a pose halfword: negated on 16 bits for x and y.
u32 angle(u16 h, bool negate, float scale) {
  const i32 n = negate ? static_cast<i16>(static_cast<u16>(-h)) : static_cast<i16>(h);
  return fpu_mul(fpu_cvt_s(n), bits(scale));
}

// ---- tests ------------------------------------------------------------------------------------

// Records (clip 5, frame 3), (2, 9), (5, 1), (2, 9) and one left out, each
// with a pass pattern: record 3 one pass, record 1 a silent first pass and a
// second, record 2 two packets, record 0 one.
Case main_case() {
  return {.recs = {{5, 3, 2, 0, 1}, {2, 9, 3, 1, 0}, {5, 1, 0xFF, 0, 0}, {2, 9, 1, 0, 1}, {0, 0, 1, 1, 1}},
          .count = 5,
          .descs = {{0, 0, {}}, {1, 3, {10, 4, 6}, 0x60000000}, {2, -1, {}}, {3, 2, {1, 2}}, {-1, 1, {0x20}}}};
}

// The passes of the main case in each routine's order: the record and
// whether it sends.
struct Pass {
  u32 rec;
  bool second, sent;
  i32 desc;
};
std::vector<Pass> main_passes(const Shape& r) {
  if (r.sorted)
    return {{3, false, true, 1}, {1, false, false, 3}, {1, true, true, 0}, {2, false, true, -1},
            {2, true, true, 0},  {0, false, true, 2}};
  return {{3, false, true, 1}, {2, false, true, -1}, {2, true, true, 0}, {1, false, false, 3},
          {1, true, true, 0},  {0, false, true, 2}};
}

TEST_F(RecordPackets, SetUpCallsInOrderAndTheProjection) {
  for (const Shape& r : kShapes) {
    SCOPED_TRACE(r.start);
    harness::reset_run();
    script_callees(r);
    const Case k{.recs = {}, .count = 0, .descs = {}};
    const harness::Outcome o = harness::checked_run(r.start, setup(k));
    struct Want {
      u32 target;
      u64 a0, a1, a2;
    };
    const Want want[] = {{0x400460, 0, 0, 0},
                         {0x35D480, 1, 0x34C0, 0},
                         {kToSpr, kW + 0x1200, kSet, 0x168},
                         {0x353C88, 0, r.sp() + 0x10, 0},
                         {kMul, kW + 0x2980, kW + 0x2980, r.sp() + 0x20},
                         {0x353E18, kW + 0x29C0, 0, 0},
                         {kWait, 0x1000D400, 0, 0},
                         {kToSpr, kW + 0x10, kTemplate, 0x88},
                         {kWait, 0x1000D400, 0, 0},
                         {kToSpr, kW + 0x910, kTemplate, 0x88},
                         {kWait, 0x1000D400, 0, 0}};
    ASSERT_EQ(o.calls.size(), std::size(want));
    for (std::size_t i = 0; i < std::size(want); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(o.calls[i].target, want[i].target);
      EXPECT_EQ(o.calls[i].a[0], want[i].a0);
      if (want[i].target != 0x353E18 && want[i].target != kWait && want[i].target != 0x400460) {
        EXPECT_EQ(o.calls[i].a[1], want[i].a1);
      }
      if (want[i].target == kToSpr || want[i].target == kMul) {
        EXPECT_EQ(o.calls[i].a[2], want[i].a2);
      }
    }
    // S as the product saw it: (1,0,0,0), (-x/y,0,-z/y,0), (0,0,1,0), (0,100,0,1).
    EXPECT_EQ(g_products.at(0).left, (Mat{0x3F800000, 0, 0, 0, bits(0.75f), 0, bits(1.25f), 0, 0, 0, 0x3F800000, 0,
                                          0, bits(100.0f), 0, 0x3F800000}));
    // P from the template, copied to W+0x2980 before the product overwrote it in place.
    for (u32 i = 0; i < 16; ++i) EXPECT_EQ(sw32(kW + 0x2940 + 4 * i), 0x50000000u | i);
    for (u32 i = 0; i < 16; ++i) EXPECT_EQ(sw32(kW + 0x2980 + 4 * i), marker(0, i));
    EXPECT_EQ(sw32(kW + 0x2A0C), kF67AC);
    EXPECT_EQ(sw32(kW + 0x2A1C), kF67A8);
    EXPECT_EQ(sw32(kW + 0x2A08), 0xEEEEEEEEu);
    EXPECT_EQ(sw32(kW + 0x3300), 0u);
    EXPECT_EQ(sw32(kW + 0x3304), 0u);
    EXPECT_EQ(sw32(kW + 0x3308), 0xEEEEEEEEu);
    for (u32 i = 0; i < 0x220; ++i) {
      ASSERT_EQ(sw32(kW + 0x10 + 4 * i), 0x7E000000u | i);
      ASSERT_EQ(sw32(kW + 0x910 + 4 * i), 0x7E000000u | i);
    }
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, at, ra, sp, gp}));
    // The frame words the later phases read.
    if (r.sorted) {
      EXPECT_EQ(rd32(r.sp() + 0x88), 0xFFFFu);
      EXPECT_EQ(rd32(r.sp() + 0x8C), 0xFFFFu);
    }
    EXPECT_EQ(rd32(r.sp() + r.cur), kW);
    EXPECT_EQ(rd32(r.sp() + r.other), kW + 0x900);
    EXPECT_EQ(rd32(r.sp() + 0x34), 0u);
  }
}

TEST_F(RecordPackets, CountZeroOrNegativeSendsNothing) {
  for (const Shape& r : kShapes) {
    for (i16 n : {i16{0}, i16{-1}, i16{-0x8000}}) {
      SCOPED_TRACE(r.start);
      SCOPED_TRACE(n);
      harness::reset_run();
      script_callees(r);
      const Case k{.recs = {{1, 1, 0, 0, 0}}, .count = n, .descs = {{0, 0, {}}}};
      const harness::Outcome o = harness::checked_run(r.start, setup(k));
      // The sorted routine returns the count, the pushed one 0.
      EXPECT_EQ(o.ctx.gpr[v0].lo, r.sorted ? sx(static_cast<u32>(static_cast<i32>(n))) : 0u);
      EXPECT_TRUE(stub_calls_to(o, kFromSpr).empty());
      EXPECT_EQ(stub_calls_to(o, kToSpr).size(), 3u);
      EXPECT_EQ(g_products.size(), 1u);  // S*P only
      EXPECT_EQ(sw32(kW + 0x3300), 0u);
      EXPECT_EQ(sw32(kW + 0x3308), 0xEEEEEEEEu);
    }
  }
}

TEST_F(RecordPackets, ChargedCyclesOfTheSetUpAndTheEmptyList) {
  const Case k{.recs = {}, .count = 0, .descs = {}};
  // The set-up's blocks 15, 5, 17, 4, 5, 49, 2, 7, 9, 3, 4, 3, the count
  // test 9, the end test 4 and the return 13.
  script_callees(kSortedShape);
  EXPECT_EQ(harness::own_cycles(kSortedStart, 0x3DA138, 0x3DAA80, setup(k)).own,
            15u + 5 + 17 + 4 + 5 + 49 + 2 + 7 + 9 + 3 + 4 + 3 + 9 + 4 + 13);
  // 15, 5, 15, 4, 6, 46, 2, 7, 9, 3, 4, 3, the count test 6, the head 6 and
  // the return 13.
  harness::reset_run();
  script_callees(kPushedShape);
  EXPECT_EQ(harness::own_cycles(kPushedStart, 0x3DAA80, 0x3DB2A8, setup(k)).own,
            15u + 5 + 15 + 4 + 6 + 46 + 2 + 7 + 9 + 3 + 4 + 3 + 6 + 6 + 13);
}

// One pass of one record, by phase: the pass head (the pose decoded or
// cached), the joint loop (k = 14 and 17 with the z rotation's call) and the
// packet with 0 or 3 chunks of 14 each. The decision's first 8 cycles, up
// to the packet head's label, count with the joint loop's last label.
TEST_F(RecordPackets, ChargedCyclesOfOnePassByPhase) {
  struct Row {
    const Shape* r;
    u16 key;
    i32 chunks;
    u32 pass, joints, packet;
    u32 pass_first, joint_first, packet_first, packet_end;
  } rows[] = {
      {&kSortedShape, 7, 0, 134, 1757 + 8, 307 - 8, 0x3DA4A0, 0x3DA6C8, 0x3DA874, 0x3DAA48},
      {&kSortedShape, 0xFFFF, 3, 129, 1757 + 8, 307 - 8 + 3 * 14, 0x3DA4A0, 0x3DA6C8, 0x3DA874, 0x3DAA48},
      {&kPushedShape, 7, 0, 124, 1742 + 8, 307 - 8, 0x3DAD00, 0x3DAEF0, 0x3DB09C, 0x3DB270},
      {&kPushedShape, 0xFFFF, 3, 124, 1742 + 8, 307 - 8 + 3 * 14, 0x3DAD00, 0x3DAEF0, 0x3DB09C, 0x3DB270},
  };
  for (const Row& w : rows) {
    SCOPED_TRACE(w.r->start);
    SCOPED_TRACE(w.key);
    harness::reset_run();
    script_callees(*w.r);
    Desc d{1, w.chunks, {10, 4, 6}};
    const Case k{.recs = {{w.key, w.key, 1, 0, 1}}, .count = 1, .descs = {d}};
    EXPECT_EQ(harness::own_cycles(w.r->start, w.pass_first, w.joint_first, setup(k)).own, w.pass);
    EXPECT_EQ(harness::own_cycles(w.r->start, w.joint_first, w.packet_first, setup(k)).own, w.joints);
    EXPECT_EQ(harness::own_cycles(w.r->start, w.packet_first, w.packet_end, setup(k)).own, w.packet);
  }
}

TEST_F(RecordPackets, ListSortedByClipThenFrameNewEqualFirst) {
  script_callees(kSortedShape);
  const harness::Outcome o = harness::checked_run(kSortedStart, setup(main_case()));
  const u32 node0 = kW + 0x3308;
  // 3, 1, 2, 0; record 4 has no node.
  EXPECT_EQ(sw32(kW + 0x3300), node0 + 8 * 3);
  EXPECT_EQ(sw32(node0 + 8 * 3), node0 + 8 * 1);
  EXPECT_EQ(sw32(node0 + 8 * 1), node0 + 8 * 2);
  EXPECT_EQ(sw32(node0 + 8 * 2), node0 + 8 * 0);
  EXPECT_EQ(sw32(node0 + 8 * 0), 0u);
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(sw32(node0 + 8 * i + 4), kW + 0x1200 + 0x90 * i);
  EXPECT_EQ(sw32(node0 + 8 * 4), 0xEEEEEEEEu);
  EXPECT_EQ(sw32(node0 + 8 * 4 + 4), 0xEEEEEEEEu);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  // The pose decoded for r3 (2, 9), r2 (5, 1), r0 (5, 3) only.
  const auto decodes = stub_calls_to(o, kDecode);
  ASSERT_EQ(decodes.size(), 3u);
  const u32 order[] = {3, 2, 0};
  for (u32 i = 0; i < 3; ++i) {
    EXPECT_EQ(decodes[i].a[0], 0x300000u + 0x100 * order[i]);
    EXPECT_EQ(decodes[i].a[1], kW + 0x3428);
    EXPECT_EQ(decodes[i].a[2], main_case().recs[order[i]].frame);
  }
  EXPECT_EQ(rd32(kSortedShape.sp() + 0x88), 5u);
  EXPECT_EQ(rd32(kSortedShape.sp() + 0x8C), 3u);
  EXPECT_TRUE(stub_calls_to(o, kLookup).empty());
  EXPECT_EQ(o.ctx.fpr[20], kCallersF20) << "f20 restored";
}

TEST_F(RecordPackets, PushedListInDescendingIndexOrder) {
  script_callees(kPushedShape);
  Case k = main_case();
  k.recs[4] = {0, 0, 1, 1, 0};  // linked: only one of the bytes set
  k.recs[2].b83 = 1, k.recs[2].b84 = 1;
  const harness::Outcome o = harness::checked_run(kPushedStart, setup(k));
  const u32 node0 = kW + 0x3308;
  EXPECT_EQ(sw32(kW + 0x3300), node0 + 8 * 4);
  EXPECT_EQ(sw32(node0 + 8 * 4), node0 + 8 * 3);
  EXPECT_EQ(sw32(node0 + 8 * 3), node0 + 8 * 1);
  EXPECT_EQ(sw32(node0 + 8 * 1), node0 + 8 * 0);
  EXPECT_EQ(sw32(node0 + 8 * 0), 0u);
  EXPECT_EQ(sw32(node0 + 8 * 2), 0xEEEEEEEEu);
  EXPECT_EQ(sw32(node0 + 8 * 2 + 4), 0xEEEEEEEEu);
  for (u32 i : {0u, 1u, 3u, 4u}) EXPECT_EQ(sw32(node0 + 8 * i + 4), kW + 0x1200 + 0x90 * i);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  // Each pass looks its frame up: r4 twice, r3, r1 twice, r0.
  const auto looks = stub_calls_to(o, kLookup);
  const u32 order[] = {4, 4, 3, 1, 1, 0};
  ASSERT_EQ(looks.size(), std::size(order));
  for (u32 i = 0; i < std::size(order); ++i) {
    EXPECT_EQ(looks[i].a[0], k.recs[order[i]].clip);
    EXPECT_EQ(looks[i].a[1], k.recs[order[i]].frame);
  }
  EXPECT_TRUE(stub_calls_to(o, kDecode).empty());
  EXPECT_EQ(o.ctx.fpr[20], kCallersF20) << "f20 restored";
}

TEST_F(RecordPackets, ClipKeysCompareUnsigned) {
  script_callees(kSortedShape);
  const Case k{.recs = {{0x8000, 0, 0, 0, 1}, {0x7FFF, 0xFFFF, 0, 0, 1}, {0x7FFF, 0x8000, 0, 0, 1}},
               .count = 3,
               .descs = {{0, 0, {}}}};
  harness::checked_run(kSortedStart, setup(k));
  const u32 node0 = kW + 0x3308;
  EXPECT_EQ(sw32(kW + 0x3300), node0 + 16);
  EXPECT_EQ(sw32(node0 + 16), node0 + 8);
  EXPECT_EQ(sw32(node0 + 8), node0);
  EXPECT_EQ(sw32(node0), 0u);
}

// Keys on both sides of 0x8000 in each compare: with the head (clip, then
// frame) and along the walk (clip, then frame). A signed compare reverses
// each order.
TEST_F(RecordPackets, KeysCompareUnsignedInEveryCompare) {
  const struct {
    const char* name;
    std::vector<Rec> recs;
    std::vector<u32> order;
  } cases[] = {
      {"head frame, new head", {{5, 0x8000, 0, 0, 1}, {5, 0x7FFF, 0, 0, 1}}, {1, 0}},
      {"head frame, into the walk", {{5, 0x7FFF, 0, 0, 1}, {5, 0x8000, 0, 0, 1}}, {0, 1}},
      {"walk clip", {{1, 0, 0, 0, 1}, {0x8000, 0, 0, 0, 1}, {0x7FFF, 0, 0, 0, 1}}, {0, 2, 1}},
      {"walk clip, passed", {{1, 0, 0, 0, 1}, {0x7FFF, 0, 0, 0, 1}, {0x8000, 0, 0, 0, 1}}, {0, 1, 2}},
      {"walk frame", {{1, 0, 0, 0, 1}, {5, 0x8000, 0, 0, 1}, {5, 0x7FFF, 0, 0, 1}}, {0, 2, 1}},
      {"walk frame, passed", {{1, 0, 0, 0, 1}, {5, 0x7FFF, 0, 0, 1}, {5, 0x8000, 0, 0, 1}}, {0, 1, 2}},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    harness::reset_run();
    script_callees(kSortedShape);
    const Case k{.recs = t.recs, .count = static_cast<i16>(t.recs.size()), .descs = {{0, 0, {}}}};
    harness::checked_run(kSortedStart, setup(k));
    const u32 node0 = kW + 0x3308;
    u32 n = sw32(kW + 0x3300);
    std::vector<u32> order;
    for (u32 guard = 0; n != 0 && guard < 8; ++guard) order.push_back((n - node0) / 8), n = sw32(n);
    EXPECT_EQ(order, t.order);
  }
}

// The walk: appended at the end, advanced past smaller clips and past equal
// clips with smaller frames, inserted before the first greater one; and from
// a head of equal clip and smaller frame into the walk.
TEST_F(RecordPackets, SortedListWalk) {
  script_callees(kSortedShape);
  const Case k{.recs = {{1, 0, 0, 0, 1}, {2, 0, 0, 0, 1}, {3, 0, 0, 0, 1}, {2, 7, 0, 0, 1}, {1, 9, 0, 0, 1}},
               .count = 5,
               .descs = {{0, 0, {}}}};
  harness::checked_run(kSortedStart, setup(k));
  const u32 node0 = kW + 0x3308;
  u32 n = sw32(kW + 0x3300);
  std::vector<u32> order;
  for (u32 guard = 0; n != 0 && guard < 8; ++guard) order.push_back((n - node0) / 8), n = sw32(n);
  EXPECT_EQ(order, (std::vector<u32>{0, 4, 1, 3, 2}));
}

// The products of every pass: R times P' and Q, then the joints with their
// parents; and the z rotation of joints 14 and 17.
TEST_F(RecordPackets, PassProductsAndJointParents) {
  for (const Shape& r : kShapes) {
    SCOPED_TRACE(r.start);
    harness::reset_run();
    script_callees(r);
    const harness::Outcome o = harness::checked_run(r.start, setup(main_case()));
    std::size_t at = 1;  // after S*P
    for (const Pass& p : main_passes(r)) {
      SCOPED_TRACE(at);
      const u32 rec = kW + 0x1200 + 0x90 * p.rec + 0x10;
      ASSERT_LT(at + 19, g_products.size());
      EXPECT_EQ(g_products[at].a0, kW + 0x2880);
      EXPECT_EQ(g_products[at].a1, kW + (p.second ? 0x2980u : 0x2940u));
      EXPECT_EQ(g_products[at].a2, rec);
      EXPECT_EQ(g_products[at + 1].a0, kW + 0x28C0);
      EXPECT_EQ(g_products[at + 1].a1, kW + 0x29C0);
      EXPECT_EQ(g_products[at + 1].a2, rec);
      for (u32 j = 1; j < 18; ++j) {
        const Product& m = g_products[at + 1 + j];
        EXPECT_EQ(m.a0, kW + 0x2E80 + 0x40 * j);
        EXPECT_EQ(m.a1, kW + 0x2E80 + static_cast<u32>(0x40 * kParents[j]));
        EXPECT_EQ(m.a2, kW + 0x2900);
        // Row 3 of L[k]: the pass's descriptor translation k, w = 1.0.
        for (u32 ax = 0; ax < 3; ++ax) EXPECT_EQ(m.left[12 + ax], bits(translation(p.desc, j, ax)));
        EXPECT_EQ(m.left[15], 0x3F800000u);
      }
      at += 19 + (p.sent ? 34 : 0);
    }
    EXPECT_EQ(at, g_products.size());
    const auto rz = stub_calls_to(o, kRotZ);
    ASSERT_EQ(rz.size(), 12u);
    for (const auto& z : rz) {
      EXPECT_EQ(z.a[0], kW + 0x2900);
      EXPECT_EQ(z.a[1], kW + 0x2900);
      EXPECT_EQ(z.f12, bits(0.5f));
    }
    EXPECT_EQ(stub_calls_to(o, kSine).size(), 6u * 54);
  }
}

TEST_F(RecordPackets, AnglesFromThePoseAndTheRootMatrix) {
  for (const Shape& r : kShapes) {
    SCOPED_TRACE(r.start);
    harness::reset_run();
    script_callees(r);
    const Case k{.recs = {{7, 7, 1, 0, 1}}, .count = 1, .descs = {{1, 0, {}}}};
    const harness::Outcome o = harness::checked_run(r.start, setup(k));
    // The decoded pose (salt 2) or the looked-up frame (salt 3).
    const u32 salt = r.sorted ? 2 : 3;
    const auto sines = stub_calls_to(o, kSine);
    ASSERT_EQ(sines.size(), 54u);
    for (u32 m = 0; m < 18; ++m) {
      SCOPED_TRACE(m);
      const u32 h = 3 + 3 * m;
      EXPECT_EQ(sines[3 * m].f12, angle(pose_half(h, salt), true, r.scale));
      EXPECT_EQ(sines[3 * m + 1].f12, angle(pose_half(h + 1, salt), true, r.scale));
      EXPECT_EQ(sines[3 * m + 2].f12, angle(pose_half(h + 2, salt), false, r.scale));
    }
    // The frame slots hold the last triple's angles.
    EXPECT_EQ(rd32(r.sp() + 0x08), angle(pose_half(3 + 3 * 17 + 2, salt), false, r.scale));
    // M[0]: identity turned by the three steps, the translation T+0x74.. in row 3.
    Vu v;
    const Mat id = identity();
    for (u32 q = 0; q < 4; ++q)
      for (u32 i = 0; i < 4; ++i) v.r[q][i] = id[4 * q + i];
    for (int ax = 0; ax < 3; ++ax) {
      const float a = value(sines[static_cast<u32>(ax)].f12);
      rot(v, ax, bits(std::sin(a)), bits(std::cos(a)));
    }
    Mat want;
    for (u32 q = 0; q < 4; ++q)
      for (u32 i = 0; i < 4; ++i) want[4 * q + i] = v.r[q][i];
    for (u32 ax = 0; ax < 3; ++ax) want[12 + ax] = bits(translation(1, 0, ax));
    EXPECT_EQ(spad_mat(kW + 0x2E80), want);
    EXPECT_EQ(want[15], 0x3F800000u);
    // Against IEEE on the host: Rx Ry Rz within the truncation.
    const float ax = value(sines[0].f12), ay = value(sines[1].f12), az = value(sines[2].f12);
    const double cx = std::cos(ax), sx_ = std::sin(ax), cy = std::cos(ay), sy = std::sin(ay), cz = std::cos(az),
                 sz = std::sin(az);
    EXPECT_NEAR(value(want[0]), cy * cz, 1e-5);
    EXPECT_NEAR(value(want[1]), cy * sz, 1e-5);
    EXPECT_NEAR(value(want[4]), sx_ * sy * cz - cx * sz, 1e-5);
    EXPECT_NEAR(value(want[10]), cx * cy, 1e-5);
  }
}

TEST_F(RecordPackets, FirstRecordWithKeysFFFFUsesThePoseAsItStands) {
  script_callees(kSortedShape);
  const Case k{.recs = {{0xFFFF, 0xFFFF, 1, 0, 1}}, .count = 1, .descs = {{1, 0, {}}}};
  const harness::Outcome o = harness::checked_run(kSortedStart, setup(k));
  EXPECT_TRUE(stub_calls_to(o, kDecode).empty());
  const auto sines = stub_calls_to(o, kSine);
  ASSERT_EQ(sines.size(), 54u);
  EXPECT_EQ(sines[0].f12, angle(pose_half(3, 1), true, kScale));
  EXPECT_EQ(sines[53].f12, angle(pose_half(3 + 51 + 2, 1), false, kScale));
}

// The rotation step over special s, c and rows: k = 14 and 17 start from the
// z rotation's matrix; every lane, MAC, status and ACC against the model.
TEST_F(RecordPackets, RotationStepLanesAndFlags) {
  const u32 special[] = {0x00000000, 0x80000000, 0x00400000, 0x80000001, 0x7F7FFFFF, 0xFF000000,
                         0x3F800000, 0xBF3504F3, 0x3F3504F3, 0x7FFFFFFF, 0x00800000, 0x5E800000};
  for (u32 i = 0; i < 54; ++i) g_sc.push_back({special[i % 12], special[(i * 5 + 3) % 12]});
  g_rotz = {0x80000000, 0x00000001, 0x7F000000, 0x3F800000, 0x5F000000, 0xDF000000, 0x00000000, 0,
            0x3FC00000, 0xC0200000, 0x80400000, 0x12345678, 0x41200000, 0x00000000, 0xC1200000, 0x3F800000};
  const PathRestore keep;
  for (Vu0FastPath path : host_paths())
  for (const Shape& r : kShapes) {
    ASSERT_TRUE(vu0_select_fast_path(path));
    SCOPED_TRACE(static_cast<int>(path));
    SCOPED_TRACE(r.start);
    harness::reset_run();
    script_callees(r);
    const Case k{.recs = {{7, 7, 1, 0, 1}}, .count = 1, .descs = {{1, 0, {}}}};
    const harness::Outcome o = harness::checked_run(r.start, setup(k));
    ASSERT_EQ(g_products.size(), 1u + 19 + 34);
    Vu v;
    u32 n = 0;
    for (u32 m = 0; m < 18; ++m) {
      SCOPED_TRACE(m);
      const Mat start = (m == 14 || m == 17) ? g_rotz : identity();
      for (u32 q = 0; q < 4; ++q)
        for (u32 i = 0; i < 4; ++i) v.r[q][i] = start[4 * q + i];
      for (int ax = 0; ax < 3; ++ax, ++n) {
        // The flags each step starts from: those the last instruction left.
        ASSERT_LT(n, g_flags.size());
        EXPECT_EQ(g_flags[n].first, v.mac) << n;
        EXPECT_EQ(g_flags[n].second, v.status) << n;
        rot(v, ax, g_sc[n].first, g_sc[n].second);
      }
      Mat want;
      for (u32 q = 0; q < 4; ++q)
        for (u32 i = 0; i < 4; ++i) want[4 * q + i] = v.r[q][i];
      for (u32 ax = 0; ax < 3; ++ax) want[12 + ax] = bits(translation(1, m, ax));
      if (m == 0) {
        EXPECT_EQ(spad_mat(kW + 0x2E80), want);
      } else {
        EXPECT_EQ(g_products[2 + m].left, want);
      }
    }
    EXPECT_EQ(o.ctx.vu0.mac, v.mac);
    EXPECT_EQ(o.ctx.vu0.status, v.status);
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(o.ctx.vu0.acc[i], v.acc[i]) << i;
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(o.ctx.vu0.vf[0][i], i == 3 ? 0x3F800000u : 0u);
  }
}

TEST_F(RecordPackets, PacketsTagsBlocksAndAlternatingBuffers) {
  for (const Shape& r : kShapes) {
    SCOPED_TRACE(r.start);
    harness::reset_run();
    script_callees(r);
    const harness::Outcome o = harness::checked_run(r.start, setup(main_case()));
    const auto sends = stub_calls_to(o, kFromSpr);
    ASSERT_EQ(sends.size(), 5u);
    // The packets as the channel wrote them, one after the other from kRing.
    std::vector<std::vector<u8>> packets;
    u32 to = kRing;
    for (const auto& k : sends) {
      const u32 n = 16 * static_cast<u32>(k.a[1]);
      packets.emplace_back(ram(to), ram(to) + n);
      to += n;
    }
    EXPECT_EQ(dmac_read_reg(0x1000D010), to);  // MADR past the last
    EXPECT_EQ(dmac_read_reg(0x1000D000) & 0x100, 0u);
    // The sent passes with the index of their first product.
    std::vector<std::pair<Pass, std::size_t>> sent;
    std::size_t at = 1;
    for (const Pass& p : main_passes(r)) {
      if (p.sent) sent.push_back({p, at + 19});
      at += 19 + (p.sent ? 34 : 0);
    }
    ASSERT_EQ(sent.size(), 5u);
    for (u32 n = 0; n < 5; ++n) {
      SCOPED_TRACE(n);
      const Pass& p = sent[n].first;
      const std::size_t first = sent[n].second;
      const u32 chunks = p.desc == 1 ? 3 : p.desc == -1 ? 1 : 0;
      const u32 b = kW + (n % 2) * 0x900;
      EXPECT_EQ(sends[n].a[0], b);
      EXPECT_EQ(sends[n].a[1], 0x89u + chunks);
      const std::vector<u8>& pk = packets[n];
      ASSERT_EQ(pk.size(), 16u * (0x89 + chunks));
      auto word = [&](u32 off) {
        u32 w;
        std::memcpy(&w, &pk[off], 4);
        return w;
      };
      EXPECT_EQ(word(0), 0x10000088u);
      EXPECT_EQ(word(4), 0u);
      EXPECT_EQ(word(8), 0u);
      EXPECT_EQ(word(0xC), 0x11000000u);
      // Products: the first of each pair whole, the second without row 3 but for k = 17.
      for (u32 kk = 1; kk < 18; ++kk) {
        const std::size_t n1 = first + 2 * (kk - 1), n2 = n1 + 1;
        const Product& p1 = g_products[n1];
        const Product& p2 = g_products[n2];
        EXPECT_EQ(p1.a0, b + 0x30 + 0x70 * (kk - 1));
        EXPECT_EQ(p1.a1, kW + 0x2880);
        EXPECT_EQ(p1.a2, kW + 0x2E80 + 0x40 * kk);
        EXPECT_EQ(p2.a0, b + 0x70 + 0x70 * (kk - 1));
        EXPECT_EQ(p2.a1, kW + 0x28C0);
        EXPECT_EQ(p2.a2, kW + 0x2E80 + 0x40 * kk);
        for (u32 i = 0; i < 16; ++i) EXPECT_EQ(word(0x30 + 0x70 * (kk - 1) + 4 * i), marker(n1, i));
        for (u32 i = 0; i < (kk == 17 ? 16u : 12u); ++i)
          EXPECT_EQ(word(0x70 + 0x70 * (kk - 1) + 4 * i), marker(n2, i));
      }
      // The template around them and the W+0x2A00 block.
      for (u32 off = 0x10; off < 0x30; off += 4) EXPECT_EQ(word(off), 0x7E000000u | ((off - 0x10) / 4));
      for (u32 off = 0x7B0; off < 0x810; off += 4) EXPECT_EQ(word(off), 0x7E000000u | ((off - 0x10) / 4));
      for (u32 off = 0x850; off < 0x890; off += 4) EXPECT_EQ(word(off), 0x7E000000u | ((off - 0x10) / 4));
      for (u32 i = 0; i < 16; ++i) EXPECT_EQ(word(0x810 + 4 * i), sw32(kW + 0x2A00 + 4 * i));
      // One ref tag per chunk, the address masked, the next chunk after the unmasked one.
      const u32 t = desc_at(p.desc);
      u32 c = (t + (p.desc == 1 ? 0x60000000u : 0x7F3u) + 0xF) & ~0xFu;
      for (u32 j = 0; j < chunks; ++j) {
        const u32 len = rd32(t + 0x14 + 8 * j);
        EXPECT_EQ(word(0x890 + 16 * j), 0x30000000u | len);
        EXPECT_EQ(word(0x894 + 16 * j), c & 0x9FFFFFFFu);
        EXPECT_EQ(word(0x898 + 16 * j), 0u);
        EXPECT_EQ(word(0x89C + 16 * j), 0u);
        c += 16 * len;
      }
      // The pass's R and P'.
      EXPECT_EQ(g_products[first - 19].a1, kW + (p.second ? 0x2980u : 0x2940u));
      EXPECT_EQ(g_products[first - 19].a2, kW + 0x1200 + 0x90 * p.rec + 0x10);
    }
    // The chunk example: 10, 4 and 6 quadwords at C, C+0xA0, C+0xE0, bits 29 and 30 cleared.
    u32 w[12];
    std::memcpy(w, &packets[0][0x890], sizeof w);
    const u32 c0 = (desc_at(1) + 0x60000000 + 0xF) & ~0xFu;
    EXPECT_EQ(w[0], 0x3000000Au);
    EXPECT_EQ(w[4], 0x30000004u);
    EXPECT_EQ(w[8], 0x30000006u);
    EXPECT_EQ(w[1], c0 & 0x9FFFFFFF);
    EXPECT_EQ(w[5], (c0 + 0xA0) & 0x9FFFFFFF);
    EXPECT_EQ(w[9], (c0 + 0xE0) & 0x9FFFFFFF);
    // After five packets W+0x900 is the current buffer.
    EXPECT_EQ(rd32(r.sp() + r.cur), kW + 0x900);
    EXPECT_EQ(rd32(r.sp() + r.other), kW);
  }
}

// The sweep's made frame: the words each routine's later phases read, and
// per phase the registers that hold pointers and counts.
void made_frame(EeContext& c, const Shape& r) {
  std::memset(ram(kSp), 0, r.frame);
  std::memcpy(spad(kW + 0x1200), ram(kSet), 0x1680);
  sw32(kW + 0x3300, 0);
  sw32(kW + 0x3308, 0);
  sw32(kW + 0x330C, kW + 0x1200);
  wr32(kSp + 0x60, kW + 0x890);
  wr32(kSp + 0x64, kW);
  wr32(kSp + 0x84, kW + 0x3308);
  const u32 at = harness::sweep_address();
  for (u32 q = 1; q < 32; ++q)
    if (q != sp && q != gp && q != ra) c.gpr[q].lo = 0;
  c.gpr[v0].lo = kW;  // W, as 0x35D480 answers
  c.gpr[a1].lo = kW + 0x2940;
  if (r.sorted) {
    const u32 words[][2] = {{0x90, kW + 0x2E80}, {0x94, kW},          {0x98, kW + 0x900},  {0x9C, kW + 0x2940},
                            {0xA0, kW + 0x2980}, {0xA4, kW + 0x29C0}, {0xAC, kW + 0x3428}, {0xB0, kW + 0x342E},
                            {0xB4, kW + 0x3434}, {0xB8, kW + 0x28C0}, {0xBC, kW + 0x2860}, {0xC0, kW + 0x2880}};
    for (const auto& w : words) wr32(kSp + w[0], w[1]);
    wr64(kSp + 0x160, 0x1000);
    c.gpr[fp].lo = kW;
    c.gpr[s3].lo = kW + 0x2900;
    c.gpr[s6].lo = kW + 0x1200;
    c.gpr[s2].lo = 1;
    c.gpr[s0].lo = kW + 0x3434;
    c.gpr[s1].lo = kDesc + 0x400 + 0x90;
    c.gpr[s4].lo = at >= 0x3DA874 ? kSp + 0x60 : 0x3F800000;
    c.gpr[s5].lo = 1;
    c.gpr[a0].lo = kW + 0x3308;
    c.gpr[t1].lo = kW + 0x3300;
    c.gpr[t0].lo = 1;
    if (at < 0x3DA4A0) c.gpr[s2].lo = kSet, c.gpr[a0].lo = 5;
    if (at >= 0x3DA8AC && at < 0x3DA910) c.gpr[s0].lo = kTemplate;
    if (at >= 0x3DA910 && at < 0x3DA944) c.gpr[s0].lo = kW + 0x30, c.gpr[s1].lo = kW + 0x2EC0;
    if (at >= 0x3DA9A0 && at < 0x3DA9D8) c.gpr[s2].lo = kDesc + 0x400 + 0x14, c.gpr[s1].lo = 0x240000;
  } else {
    const u32 words[][2] = {{0x88, kW + 0x2E80}, {0x8C, kW},          {0x90, kW + 0x900},  {0x94, kW + 0x2940},
                            {0x98, kW + 0x2980}, {0x9C, kW + 0x29C0}, {0xA4, kW + 0x2860}, {0xA8, kW + 0x2880},
                            {0xAC, kW + 0x28C0}};
    for (const auto& w : words) wr32(kSp + w[0], w[1]);
    wr64(kSp + 0x140, 0x1000);
    c.gpr[s7].lo = kW;
    c.gpr[s2].lo = kW + 0x2900;
    c.gpr[fp].lo = kW + 0x1200;
    c.gpr[s3].lo = at < 0x3DAD00 ? kSet : kDesc + 0x400 + 0x90;
    c.gpr[s1].lo = kDesc + 0x400;
    c.gpr[s0].lo = kFrames + 12;
    c.gpr[s4].lo = at >= 0x3DB09C ? kSp + 0x60 : 1;
    c.gpr[s5].lo = at >= 0x3DB09C ? 1 : 0x3F800000;
    c.gpr[v1].lo = at >= 0x3DAD00 ? kW + 0x3308 : 0;
    c.gpr[a2].lo = 5;
    if (at >= 0x3DB0D4 && at < 0x3DB138) c.gpr[s0].lo = kTemplate;
    if (at >= 0x3DB138 && at < 0x3DB16C) c.gpr[s0].lo = kW + 0x30, c.gpr[s1].lo = kW + 0x2EC0;
    if (at >= 0x3DB0D4 && at < 0x3DB1C8) c.gpr[s6].lo = kW + 0x2A00;
    if (at >= 0x3DB1C8 && at < 0x3DB200) c.gpr[s3].lo = kDesc + 0x400 + 0x14, c.gpr[s1].lo = 0x240000;
  }
}

// The x step alone, entered at its return point with vf4-vf8, ACC and the
// flags prepared (sign, exponent-0, large and -0.0 lanes; vf8.zw, vf9 and
// ACC holding marks), then the y and z steps with the sine's answers: M[0]
// against the model, w of every row untouched.
TEST_F(RecordPackets, RotationStepFromItsReturnPoint) {
  using Rows = std::array<std::array<u32, 4>, 4>;
  // Special lanes, and ordinary ones that the fast forms keep to themselves.
  const Rows row_sets[] = {{{{0x3F800000, 0xBF800000, 0x80000000, 0x12345678},
                             {0x00000000, 0x00200000, 0x7F7FFFFF, 0x80000001},
                             {0xC2C80000, 0x3E800000, 0x5F000000, 0x3F800000},
                             {0x41200000, 0xC1A00000, 0x00000001, 0x3F800000}}},
                           {{{0x3F9D70A4, 0xBF23D70A, 0x40490FDB, 0x3F800000},
                             {0xC0A00000, 0x3EAAAAAB, 0xBDCCCCCD, 0x41A00000},
                             {0x447A0000, 0xC2F60000, 0x3C23D70A, 0x3F800000},
                             {0x3A83126F, 0x4B000001, 0xC0E00000, 0xBF000000}}}};
  const std::pair<u32, u32> sc[] = {{0x3F3504F3, 0x3F3504F3}, {0x80000000, 0x3F800000}, {0xBF000000, 0x3F5DB3D7},
                                    {0x00400000, 0xBF800000}, {0x7F7FFFFF, 0x3F000000}, {0x3E9A2F3D, 0xBF73E3D6}};
  struct Entry {
    const Shape* r;
    u32 at;  // the return point of the x step's sine call
  } entries[] = {{&kSortedShape, 0x3DA5D4}, {&kPushedShape, 0x3DADFC}};
  const PathRestore keep;
  for (Vu0FastPath path : host_paths())
  for (const Rows& rows : row_sets)
  for (const Entry& en : entries) {
    for (const auto& first : sc) {
      ASSERT_TRUE(vu0_select_fast_path(path));
      SCOPED_TRACE(static_cast<int>(path));
      SCOPED_TRACE(rows[0][0]);
      SCOPED_TRACE(en.at);
      SCOPED_TRACE(first.first);
      harness::reset_run();
      script_callees(*en.r);
      g_sc = {{0xBF3504F3, 0x3F3504F3}, {0x3E800000, 0xBF700000}};
      harness::Setup s = setup({.recs = {{7, 7, 1, 0, 1}}, .count = 1, .descs = {{1, 0, {}}}});
      const auto base = s.init;
      const Shape r = *en.r;
      s.init = [base, r, rows, first](EeContext& c) {
        base(c);
        made_frame(c, r);
        if (r.sorted) {
          c.gpr[s1].lo = desc_at(1) + 0x70;
        } else {
          c.gpr[s3].lo = desc_at(1) + 0x70;
          c.gpr[s1].lo = desc_at(1);
          c.gpr[s0].lo = kFrames + 6;
        }
        c.fpr[20] = bits(r.scale);
        for (u32 q = 0; q < 4; ++q)
          for (u32 i = 0; i < 4; ++i) c.vu0.vf[4 + q][i] = rows[q][i];
        c.vu0.vf[8][0] = first.first;
        c.vu0.vf[8][1] = first.second;
        c.vu0.vf[8][2] = 0xAAAA0002;
        c.vu0.vf[8][3] = 0xAAAA0003;
        for (u32 i = 0; i < 4; ++i) c.vu0.vf[9][i] = 0xBBBB0000u | i, c.vu0.acc[i] = 0xCCCC0000u | i;
        c.vu0.mac = 0x00F0;
        c.vu0.status = 0x0C2;
      };
      s.frame = r.frame;
      const harness::Outcome o = harness::checked_run(en.at, s);
      Vu v;
      v.r = rows;
      v.vf8 = {first.first, first.second, 0xAAAA0002, 0xAAAA0003};
      v.vf9 = {0xBBBB0000, 0xBBBB0001, 0xBBBB0002, 0xBBBB0003};
      v.acc = {0xCCCC0000, 0xCCCC0001, 0xCCCC0002, 0xCCCC0003};
      v.mac = 0x00F0;
      v.status = 0x0C2;
      // The x step's instructions from the return point: vf8.xy as prepared.
      rot(v, 0, first.first, first.second);
      ASSERT_GE(g_flags.size(), 2u);
      EXPECT_EQ(g_flags[0].first, v.mac);
      EXPECT_EQ(g_flags[0].second, v.status);
      rot(v, 1, g_sc[0].first, g_sc[0].second);
      EXPECT_EQ(g_flags[1].first, v.mac);
      EXPECT_EQ(g_flags[1].second, v.status);
      rot(v, 2, g_sc[1].first, g_sc[1].second);
      Mat want;
      for (u32 q = 0; q < 4; ++q)
        for (u32 i = 0; i < 4; ++i) want[4 * q + i] = v.r[q][i];
      for (u32 ax = 0; ax < 3; ++ax) want[12 + ax] = bits(translation(1, 0, ax));
      EXPECT_EQ(spad_mat(kW + 0x2E80), want);
      for (u32 q = 0; q < 4; ++q) EXPECT_EQ(want[4 * q + 3], rows[q][3]) << q;
      (void)o;
    }
  }
}

TEST_F(RecordPackets, EveryEntryStartsAtItsLabel) {
  testsupport::StderrCapture quiet;
  using U = kit::UnitInfo<0x3D8000>;
  for (const Shape& r : kShapes) {
    SCOPED_TRACE(r.start);
    harness::reset_run();
    script_callees(r);
    harness::Setup s = setup(main_case());
    const auto base = s.init;
    s.init = [base, r](EeContext& c) {
      base(c);
      made_frame(c, r);
    };
    s.frame = r.frame;
    s.writes.push_back({0x70000000, 0x4000});
    const auto entries = harness::entries_in<U>({{r.start, r.end}});
    const auto failures = harness::sweep_entries<U>(entries, s);
    for (const auto& f : failures) ADD_FAILURE() << f;
    EXPECT_TRUE(harness::no_failures(failures));
    EXPECT_EQ(entries.size() - 1, r.sorted ? 40u : 39u);
  }
}

}  // namespace
