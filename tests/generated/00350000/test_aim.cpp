// The aiming state's reset, the other group's figure record and the
// four-joint aiming of unit 0x350000 (with the harness probes). Units
// 0x348000 (the matrix routines, in the host's arithmetic on the tests'
// binary fractions), 0x404000 (the arc tangent, answering scripted angles),
// 0x36C000 and 0x3A8000 (two flags) are the test's stand-ins, every other
// unit a recording stub. The stand-ins stay: their exact answers on binary
// fractions and the rest rotations' marked rows show which angles and
// matrices reach each call; test_aim_real.cpp runs unit 0x348000 real. The
// aiming constants, the matrix at 0x4334C0 and the point at 0x521FE0 are
// game data: fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/generated/common/unit_00354000.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

RPC_STUB_SCRIPTED_UNIT(00348000)
RPC_STUB_SCRIPTED_UNIT(00404000)
RPC_STUB_SCRIPTED_UNIT(0036c000)
RPC_STUB_SCRIPTED_UNIT(003a8000)

namespace {

using namespace unit_test;
using u12_unit::bf;
using u12_unit::fb;
using L = kit::UnitInfo<0x350000>;

constexpr u32 kReset = 0x351E10, kOther = 0x351E78, kEnd = 0x351E98;
constexpr u32 kGp = u12_unit::kGp, kSp = 0x1F0000, kTables = kGp - 0x6108, kFigure = 0x600000;
constexpr u32 kFigure0 = 0x879640, kFigure1 = 0x884EE0;

class Aim : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    rpc_stub::reset();
  }
  void TearDown() override { rpc_stub::reset(); }
};

// Index i's words of the seven tables: the count 1, the others 0; the
// other index's words and the words around them stay.
TEST_F(Aim, ResetClearsTheGroupsAimingState) {
  for (u32 i : {0u, 1u, 0xFFFFFFFFu}) {  // 0xFFFF is index -1, its words 4 below index 0's
    SCOPED_TRACE(i);
    harness::Spans mine;
    for (u32 t = 0; t < 7; ++t) mine.push_back({kTables + 8 * t + 4 * i, 4});
    const harness::Outcome o =
        harness::checked_run(kReset, {.init = from_marked(kSp, u12_unit::kGp,
                                                          [i](EeContext& c) {
                                                            std::memset(ram(kTables - 16), 0x66, 56 + 32);
                                                            wr16(kFigure + 30, static_cast<u16>(i));
                                                            c.gpr[a0].lo = kFigure;
                                                          }),
                                      .writes = mine});
    for (u32 t = 0; t < 7; ++t) EXPECT_EQ(rd32(kTables + 8 * t + 4 * i), t == 0 ? 1u : 0u) << t;
    EXPECT_TRUE(u12_unit::marked_outside(kTables - 16, 56 + 32, 0x66, mine));
    EXPECT_EQ(o.cycles, 12u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, gp, sp, ra}));
  }
}

// Group index 0 gives figure 1's record, any other figure 0's, in v0 and a0.
TEST_F(Aim, OtherFigureRecordByGroupIndex) {
  const struct { u16 index; u32 want; } cases[] = {{0, kFigure1}, {1, kFigure0}, {0xFFFF, kFigure0}, {0x100, kFigure0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.index);
    const harness::Outcome o =
        harness::checked_run(kOther, {.init = from_marked(kSp, u12_unit::kGp, [&k](EeContext& c) {
                                        wr16(kFigure + 30, k.index);
                                        c.gpr[a0].lo = kFigure;
                                      })});
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.want);
    EXPECT_EQ(o.ctx.gpr[a0].lo, k.want);
    EXPECT_EQ(o.cycles, 8u);
  }
}

TEST_F(Aim, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<L>({{kReset, kEnd}});
  EXPECT_EQ(mine.size() - 1, 2u);
  harness::Spans tables = {{kTables, 56}};
  const harness::Setup s{.init = from_marked(kSp, u12_unit::kGp,
                                             [](EeContext& c) {
                                               wr16(kFigure + 30, 1);
                                               c.gpr[a0].lo = kFigure;
                                             }),
                         .max_dispatches = 100,
                         .writes = tables};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

// ---- joint_aim_update --------------------------------------------------------------------

constexpr u32 kAim = 0x351E98, kAimEnd = 0x352ED8;
constexpr u32 kCopy = 0x34AA60, kInverse = 0x34A8E8, kApply = 0x34A7A8, kCompose = 0x34A7D8, kSub = 0x34A9D8,
              kTranspose = 0x34A8A0, kRestXYZ = 0x349EE0, kRestZYX = 0x349D70, kTurnZ = 0x34AB68, kTurnY = 0x34ACB8,
              kTurnX = 0x34AC10, kAtan = 0x407B28, kAllowed = 0x36E160, kPauseFlag = 0x3A9698;
constexpr u32 kFig = 0x700000, kI = 1, kTab = kTables + 4 * kI, kFrame = kSp - 1760;
constexpr u32 kTarget = 0x6F0000, kA = 0x6F0100, kState = 0x6F0200, kParent1 = 0x6F0300, kBufs = 0x6F0400;
constexpr u32 kV = 0x4334C0, kAhead = 0x521FE0;
constexpr u32 kRec[4] = {kFig + 0x1170, kFig + 0x1230, kFig + 0x1D70, kFig + 0x1E30};
constexpr u32 kLoc[4] = {kFig + 0x8910, kFig + 0x8950, kFig + 0x8D10, kFig + 0x8D50};
// The work copies of joint n (0-3): world, view, extra rows, local.
constexpr u32 work(u32 n) { return kFrame + 0x10 + 0x110 * n; }
// Table t (0 count, 1-3 joint 1's az, el, side, 4-6 joint 2's) at index kI.
constexpr u32 tab(u32 t) { return kTab + 8 * t; }

using Mat = std::array<float, 16>;
Mat get_mat(u32 at) {
  Mat m;
  for (u32 k = 0; k < 16; ++k) m[k] = bf(rd32(at + 4 * k));
  return m;
}
void put_mat(u32 at, const Mat& m) {
  for (u32 k = 0; k < 16; ++k) wr32(at + 4 * k, fb(m[k]));
}
Mat translation(float x, float y, float z, float scale = 1.0f) {
  return {scale, 0, 0, 0, 0, scale, 0, 0, 0, 0, scale, 0, x, y, z, 1};
}
// Rows applied to v as the vector routine does: m0 x + m1 y + m2 z + m3 w.
std::array<float, 4> applied(const Mat& m, const std::array<float, 4>& v) {
  std::array<float, 4> o{};
  for (u32 n = 0; n < 4; ++n)
    for (u32 r = 0; r < 4; ++r) o[n] += m[4 * r + n] * v[r];
  return o;
}
u32 a_(const rpc_stub::Call& k, u32 n) { return static_cast<u32>(k.arg[n]); }

// The matrix routines as the descriptions of 0x348000 give them, on the host;
// the rest rotations and the turns leave their mark on the translation row
// (x, y, z = 9, w = 2), so that what the routine keeps over them shows.
void matrix_stand_ins(std::vector<std::array<float, 4>>* rests = nullptr) {
  rpc_stub::script(kCopy, [](EeContext&, const rpc_stub::Call& k, unsigned) {
    std::memmove(ram(a_(k, 0)), ram(a_(k, 1)), 64);
  });
  rpc_stub::script(kInverse, [](EeContext&, const rpc_stub::Call& k, unsigned) {
    const Mat s = get_mat(a_(k, 1));
    Mat d = s;
    for (u32 r = 0; r < 3; ++r)
      for (u32 c = 0; c < 3; ++c) d[4 * r + c] = s[4 * c + r];
    for (u32 c = 0; c < 3; ++c) d[12 + c] = -(s[4 * c] * s[12] + s[4 * c + 1] * s[13] + s[4 * c + 2] * s[14]);
    put_mat(a_(k, 0), d);
  });
  rpc_stub::script(kApply, [](EeContext&, const rpc_stub::Call& k, unsigned) {
    u12_unit::put_vec(a_(k, 0), applied(get_mat(a_(k, 1)), u12_unit::get_vec(a_(k, 2))));
  });
  rpc_stub::script(kCompose, [](EeContext&, const rpc_stub::Call& k, unsigned) {
    const Mat a = get_mat(a_(k, 1)), b = get_mat(a_(k, 2));
    Mat o;
    for (u32 r = 0; r < 4; ++r) {
      const auto row = applied(a, {b[4 * r], b[4 * r + 1], b[4 * r + 2], b[4 * r + 3]});
      for (u32 c = 0; c < 4; ++c) o[4 * r + c] = row[c];
    }
    put_mat(a_(k, 0), o);
  });
  rpc_stub::script(kSub, [](EeContext&, const rpc_stub::Call& k, unsigned) {
    const auto x = u12_unit::get_vec(a_(k, 1)), y = u12_unit::get_vec(a_(k, 2));
    u12_unit::put_vec(a_(k, 0), {x[0] - y[0], x[1] - y[1], x[2] - y[2], x[3] - y[3]});
  });
  rpc_stub::script(kTranspose, [](EeContext&, const rpc_stub::Call& k, unsigned) {
    const Mat s = get_mat(a_(k, 1));
    Mat d;
    for (u32 r = 0; r < 4; ++r)
      for (u32 c = 0; c < 4; ++c) d[4 * r + c] = s[4 * c + r];
    put_mat(a_(k, 0), d);
  });
  for (u32 t : {kTurnZ, kTurnY, kTurnX})
    rpc_stub::script(t, [](EeContext&, const rpc_stub::Call& k, unsigned) {
      u12_unit::put_vec(a_(k, 0) + 0x30, {9, 9, 9, 2});
    });
  // the rest rotations: their angles as row 0 (and in `rests` when given);
  // 0x349D70 also stores the 1.0 at +0x3C, 0x349EE0 keeps row 3
  for (u32 t : {kRestXYZ, kRestZYX})
    rpc_stub::script(t, [t, rests](EeContext&, const rpc_stub::Call& k, unsigned) {
      const auto angles = u12_unit::get_vec(a_(k, 1));
      if (rests) rests->push_back(angles);
      u12_unit::put_vec(a_(k, 0), angles);
      if (t == kRestZYX) wr32(a_(k, 0) + 0x3C, fb(1.0f));
    });
}

// The constants of the four joints by their offsets below gp.
constexpr struct { u32 off; float v; } kAimConstants[] = {
    // joint 1: side bounds, the sides' azimuths, the azimuth's limits, the
    // dead band, the elevation's limits, the rest angles (running, paused)
    {0x7A88, -1.0f}, {0x7A84, 1.0f}, {0x7A80, 0.75f}, {0x7A7C, -0.75f}, {0x7A78, -0.875f}, {0x7A74, 0.875f},
    {0x7A70, 0.25f}, {0x7A6C, -0.25f}, {0x7A68, 0.375f}, {0x7A64, 0.125f}, {0x7A60, 0.0625f},
    // joint 2
    {0x7A5C, -1.5f}, {0x7A58, 1.5f}, {0x7A54, 0.5f}, {0x7A50, -0.5f}, {0x7A4C, -1.25f}, {0x7A48, 1.25f},
    {0x7A44, 0.125f}, {0x7A40, -0.5f}, {0x7A3C, 0.5f},
    // joints 3 and 4: the elevation's and the azimuth's limits, the rest angle
    {0x7A34, -0.25f}, {0x7A30, 0.25f}, {0x7A2C, -0.5f}, {0x7A28, 0.5f}, {0x7A24, 0.1875f},
    {0x7A1C, -0.125f}, {0x7A18, 0.125f}, {0x7A14, -0.375f}, {0x7A10, 0.375f}, {0x7A0C, 0.3125f},
};

// A frame's inputs: the activity's sources, the pause sources, the stored
// state of index kI and the arc tangent's answers in call order.
struct AimFrame {
  u16 allowed = 1;
  u64 allow_call = 1;
  u32 bits = 0x00400000;
  u8 b2c = 0, b2d = 0, b18 = 0;
  i16 f = 0;
  u32 pause1 = 0, pause2 = 0;
  u64 pause_call = 0;
  i32 count = 1;
  float az1 = 0, el1 = 0;
  i32 side1 = 0;
  float az2 = 0, el2 = 0;
  i32 side2 = 0;
  std::vector<float> atans = {};
  std::array<float, 4> target = {6, 4, 12, 1};
};

// What the routine may store besides its frame: the target point, the
// tables, the four joint records and local matrices, the three buffers the
// parent words name.
harness::Spans aim_writes() {
  harness::Spans w = {{kTarget, 16}, {kTables, 56}, {kBufs, 0xC0}};
  for (u32 n = 0; n < 4; ++n) w.push_back({kRec[n], 192}), w.push_back({kLoc[n], 64});
  return w;
}

void put_stored(const AimFrame& f) {
  wr32(tab(0), static_cast<u32>(f.count));
  wr32(tab(1), fb(f.az1));
  wr32(tab(2), fb(f.el1));
  wr32(tab(3), static_cast<u32>(f.side1));
  wr32(tab(4), fb(f.az2));
  wr32(tab(5), fb(f.el2));
  wr32(tab(6), static_cast<u32>(f.side2));
}

// The figure: joint 1 at the origin under an identity parent, joint 2 one
// up, joint 3 two ahead in z (so 2 is joint 3's height in joint 1's frame),
// joint 4 at the origin; the locals are translations; the parent words of
// joints 2-4 name three buffers; V scales by 2.
harness::Setup aim_run(const AimFrame& fr, std::vector<std::array<float, 4>>* rests = nullptr) {
  matrix_stand_ins(rests);
  rpc_stub::script(kAtan, [atans = fr.atans](EeContext& c, const rpc_stub::Call&, unsigned n) {
    c.fpr[0] = fb(n < atans.size() ? atans[n] : 0.0f);
  });
  rpc_stub::script(kAllowed, [v = fr.allow_call](EeContext& c, const rpc_stub::Call&, unsigned) { c.gpr[v0].lo = v; });
  rpc_stub::script(kPauseFlag, [v = fr.pause_call](EeContext& c, const rpc_stub::Call&, unsigned) { c.gpr[v0].lo = v; });
  return u12_unit::logged_run(
      kSp,
      [fr, rests](EeContext& c) {
        if (rests) rests->clear();
        std::memset(ram(kFig), 0, 0xB140);
        wr16(kFig + 30, kI);
        wr32(kFig + 0xC0, kState);
        wr16(kFig + 0xC4, static_cast<u16>(fr.f));
        wr16(kFig + 0xB132, fr.allowed);
        wr32(kState + 0x24, fr.bits);
        ram(kState)[0x2C] = fr.b2c;
        ram(kState)[0x2D] = fr.b2d;
        ram(kState)[0x18] = fr.b18;
        wr32(kGp - 0x7210, fr.pause1);
        wr32(kGp - 0x720C, fr.pause2);
        for (const auto& k : kAimConstants) wr32(kGp - k.off, fb(k.v));
        std::memset(ram(kTables - 16), 0x66, 56 + 32);
        put_stored(fr);
        put_mat(kParent1, translation(0, 0, 0));
        put_mat(kV, translation(0, 0, 0, 2));
        put_mat(kA, translation(0, 0, 0));
        u12_unit::put_vec(kAhead, {0, 0, 4, 1});
        const Mat worlds[4] = {translation(0, 0, 0), translation(0, 1, 0), translation(0, 0, 2), translation(0, 0, 0)};
        const Mat locals[4] = {translation(1, 0, 0), translation(0, 0.5f, 0), translation(0.25f, 0, 0),
                               translation(0, 0, 0.25f)};
        const u32 parents[4] = {kParent1, kBufs, kBufs + 0x40, kBufs + 0x80};
        for (u32 n = 0; n < 4; ++n) {
          put_mat(kRec[n], worlds[n]);
          put_mat(kRec[n] + 0x40, translation(0, 0, 0, 3));
          for (u32 w = 0; w < 12; ++w) wr32(kRec[n] + 0x80 + 4 * w, fb(static_cast<float>(n + 1)));
          wr32(kRec[n] + 0xB0, parents[n]);
          put_mat(kLoc[n], locals[n]);
        }
        std::memset(ram(kBufs), 0x55, 0xC0);
        u12_unit::put_vec(kTarget, fr.target);
        c.gpr[a0].lo = kFig;
        c.gpr[a1].lo = kTarget;
        c.gpr[a2].lo = kA;
      },
      aim_writes());
}

struct Stored {
  i32 count;
  float az1, el1;
  i32 side1;
  float az2, el2;
  i32 side2;
};
Stored stored() {
  return {static_cast<i32>(rd32(tab(0))), bf(rd32(tab(1))), bf(rd32(tab(2))), static_cast<i32>(rd32(tab(3))),
          bf(rd32(tab(4))),               bf(rd32(tab(5))), static_cast<i32>(rd32(tab(6)))};
}

std::vector<harness::StubCall> calls_of(const harness::Outcome& o, u32 target) {
  std::vector<harness::StubCall> v;
  for (const harness::StubCall& k : o.calls)
    if (k.target == target) v.push_back(k);
  return v;
}

// The side logic, the limits and the side states of the chain joints, on
// inactive frames (so the factor is 1.0 and no dead band applies): the
// answers are joint 1's azimuth and elevation, then joint 2's (a frozen
// joint asks no elevation), then joints 3 and 4's.
TEST_F(Aim, ChainJointsSidesAndLimits) {
  const struct {
    const char* what;
    float p1, q1;
    i32 st1;
    float p2, q2;
    i32 st2;
    std::vector<float> atans;
    Stored want;
  } cases[] = {
      {"within", 0, 0, 0, 0, 0, 0, {0.5f, 0.125f, -1.0f, -0.25f}, {2, 0.5f, 0.125f, 0, -1.0f, -0.25f, 0}},
      {"limited", 0, 0, 0, 0, 0, 0, {0.9375f, 0.5f, 1.375f, -0.75f}, {2, 0.875f, 0.375f, 0, 1.25f, -0.5f, 0}},
      {"limited below", 0, 0, 0, 0, 0, 0, {-0.9375f, -0.5f, -1.375f, 0.75f}, {2, -0.875f, -0.25f, 0, -1.25f, 0.5f, 0}},
      {"leaving above: joint 1 limited, joint 2 takes its side's azimuth", 0, 0, 0, 0, 0, 0,
       {1.5f, 0.3f, 2.0f, 0.3f}, {2, 0.875f, 0, 3, 0.5f, 0, 3}},
      {"leaving below", 0, 0, 0, 0, 0, 0, {-1.5f, 0.3f, -2.0f, 0.3f}, {2, -0.875f, 0, 4, -0.5f, 0, 4}},
      {"staying out above", 0.25f, 0.25f, 3, 0.25f, 0.25f, 3, {1.5f, 0.3f, 2.0f, 0.3f}, {2, 0.75f, 0, 3, 0.5f, 0, 3}},
      {"staying out below", 0.25f, 0.25f, 4, 0.25f, 0.25f, 4, {-1.5f, 0.3f, -2.0f, 0.3f},
       {2, -0.75f, 0, 4, -0.5f, 0, 4}},
      {"jumping from above to below: frozen", 0.25f, 0.125f, 3, -0.25f, 0.125f, 3, {-1.5f, -2.0f},
       {2, 0.25f, 0, 3, -0.5f, 0, 3}},
      {"jumping from below to above: frozen", 0.25f, 0.125f, 4, -0.25f, 0.125f, 4, {1.5f, 2.0f},
       {2, 0.25f, 0, 4, 0.5f, 0, 4}},
      {"frozen at a stored azimuth beyond the limits", 1.0f, 0.125f, 3, 0, 0, 0, {-1.5f, 0, 0},
       {2, 0.875f, 0, 3, 0, 0, 0}},
      {"back within", 0.5f, 0.125f, 3, 0.5f, 0.125f, 4, {0.25f, 0.125f, 0.25f, 0.125f},
       {2, 0.25f, 0.125f, 0, 0.25f, 0.125f, 0}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    std::vector<float> atans = k.atans;
    for (float x : {0.0625f, 0.0625f, 0.0625f, 0.0625f}) atans.push_back(x);  // joints 3 and 4
    AimFrame fr{.allowed = 0, .count = 5, .az1 = k.p1, .el1 = k.q1, .side1 = k.st1, .az2 = k.p2, .el2 = k.q2,
                .side2 = k.st2, .atans = atans};
    const harness::Outcome o = harness::checked_run(kAim, aim_run(fr));
    EXPECT_TRUE(o.finished);
    const Stored s = stored();
    EXPECT_EQ(s.count, k.want.count);
    EXPECT_EQ(s.az1, k.want.az1);
    EXPECT_EQ(s.el1, k.want.el1);
    EXPECT_EQ(s.side1, k.want.side1);
    EXPECT_EQ(s.az2, k.want.az2);
    EXPECT_EQ(s.el2, k.want.el2);
    EXPECT_EQ(s.side2, k.want.side2);
    EXPECT_EQ(calls_of(o, kAtan).size(), atans.size());
    // joint 1's turns and joint 2's rotation from the angles stored
    const auto z = calls_of(o, kTurnZ), x = calls_of(o, kTurnX);
    ASSERT_EQ(z.size(), 1u);
    ASSERT_EQ(x.size(), 1u);
    EXPECT_EQ(z[0].f12, fb(k.want.el1));
    EXPECT_EQ(x[0].f12, fb(k.want.az1));
    EXPECT_TRUE(u12_unit::marked_outside(kTables - 16, 56 + 32, 0x66,
                                         {{tab(0), 4}, {tab(1), 4}, {tab(2), 4}, {tab(3), 4}, {tab(4), 4},
                                          {tab(5), 4}, {tab(6), 4}}));
  }
}

// Over frames: inactive (factor 1.0, count 2), the first active frame
// (0.0625), the next ones (0.125); the dead band holds an elevation whose
// change is within it.
TEST_F(Aim, SmoothingOverFrames) {
  AimFrame fr{.allowed = 0, .count = 1, .atans = {0.5f, 0.25f, 0.5f, 0.25f, 0, 0, 0, 0}};
  harness::checked_run(kAim, aim_run(fr));
  Stored s = stored();
  EXPECT_EQ(s.count, 2);
  EXPECT_EQ(s.az1, 0.5f);
  EXPECT_EQ(s.el1, 0.25f);
  const struct { float az1, el1, az2, el2; i32 count; } want[] = {
      // 0.5 + (-0.5 - 0.5) / 16; |0 - 0.25| is not within joint 1's band of 0.25
      {0.4375f, 0.234375f, 0.4375f, 0.234375f, 1},
      // 0.4375 - 0.9375 / 8; the elevation's step is within joint 1's band, not joint 2's (0.125)
      {0.3203125f, 0.234375f, 0.3203125f, 0.205078125f, 1},
  };
  for (const auto& w : want) {
    SCOPED_TRACE(w.az1);
    harness::reset_run();
    fr = {.count = s.count, .az1 = s.az1, .el1 = s.el1, .az2 = s.az2, .el2 = s.el2,
          .atans = {-0.5f, 0, -0.5f, 0, 0, 0, 0, 0}};
    const harness::Outcome o = harness::checked_run(kAim, aim_run(fr));
    s = stored();
    EXPECT_EQ(s.az1, w.az1);
    EXPECT_EQ(s.el1, w.el1);
    EXPECT_EQ(s.az2, w.az2);
    EXPECT_EQ(s.el2, w.el2);
    EXPECT_EQ(s.count, w.count);
    EXPECT_EQ(calls_of(o, kCopy).size(), 16u + 2u + 19u);  // the write-back
  }
}

// Active, an azimuth step beyond the dead band holds the stored elevation
// without limiting it; a count of 0 makes the factor the division's
// overflow times 0.125, and the count stays 0.
TEST_F(Aim, CountZeroAndTheDeadBandsAzimuthStep) {
  AimFrame fr{.count = 0, .az1 = 0, .el1 = 0.5f, .az2 = 0, .el2 = 0.75f, .atans = {0.5f, 0.0625f, 0.5f, 0.0625f}};
  const harness::Outcome o = harness::checked_run(kAim, aim_run(fr));
  // the factor 0x7FFFFFFF x 0.125 = 0x7E7FFFFF; half of it 0x7DFFFFFF
  const Stored s = stored();
  EXPECT_EQ(s.count, 0);
  EXPECT_EQ(fb(s.az1), 0x7DFFFFFFu);
  EXPECT_EQ(s.el1, 0.5f);  // above the limit of 0.375, kept
  EXPECT_EQ(fb(s.az2), 0x7DFFFFFFu);
  EXPECT_EQ(s.el2, 0.75f);
  EXPECT_EQ(calls_of(o, kTurnZ).front().f12, fb(0.5f));
}

// Paused (by either word or by 0x3A9698): the chain joints are rebuilt from
// the stored angles, joint 1 with the paused rest angle; nothing stored
// changes but the count; joints 3 and 4 are still measured.
TEST_F(Aim, PausedFramesKeepTheStoredState) {
  const struct { u32 p1, p2; u64 flag; bool asks; } cases[] = {{1, 0, 0, false}, {0, 1, 0, false}, {0, 0, 1, true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.p1 << k.p2 << k.flag);
    harness::reset_run();
    AimFrame fr{.pause1 = k.p1, .pause2 = k.p2, .pause_call = k.flag, .count = 2, .az1 = 0.25f, .el1 = -0.125f,
                .side1 = 3, .az2 = 0.5f, .el2 = 0.375f, .side2 = 4, .atans = {0.125f, 0.125f, 0.125f, 0.125f}};
    std::vector<std::array<float, 4>> rests;
    const harness::Setup su = aim_run(fr, &rests);
    const harness::Outcome o = harness::checked_run(kAim, su);
    const Stored s = stored();
    EXPECT_EQ(s.count, 1);
    EXPECT_EQ(s.az1, 0.25f);
    EXPECT_EQ(s.el1, -0.125f);
    EXPECT_EQ(s.side1, 3);
    EXPECT_EQ(s.az2, 0.5f);
    EXPECT_EQ(s.el2, 0.375f);
    EXPECT_EQ(s.side2, 4);
    EXPECT_EQ(calls_of(o, kAtan).size(), 4u);
    EXPECT_EQ(calls_of(o, kPauseFlag).size(), k.asks ? 1u : 0u);
    ASSERT_EQ(rests.size(), 4u);  // joint 1, joint 2, joints 3 and 4
    EXPECT_EQ(rests[0], (std::array<float, 4>{0.0625f, 0.0625f, 0, 0}));
    EXPECT_EQ(rests[1], (std::array<float, 4>{0, 0.375f, 0.5f, 0}));
    EXPECT_EQ(rests[2], (std::array<float, 4>{0.1875f, 0, 0, 0}));
    EXPECT_EQ(rests[3], (std::array<float, 4>{0.3125f, 0, 0, 0}));
    EXPECT_EQ(calls_of(o, kTurnZ).front().f12, fb(-0.125f));
    EXPECT_EQ(calls_of(o, kTurnX).front().f12, fb(0.25f));
  }
}

// The activity: allowed, 0x36E160, bit 22 of the state word, the counter f
// against the state record's bytes. Inactive frames move the target to W2
// applied to the point at 0x521FE0, set the count to 2 and write nothing
// into the figure (the region check holds the records out).
TEST_F(Aim, ActivityDecidesTheWriteBack) {
  const struct {
    const char* what;
    AimFrame fr;
    bool active;
  } cases[] = {
      {"all", {}, true},
      {"not allowed", {.allowed = 0}, false},
      {"0x36E160 says no", {.allow_call = 0}, false},
      {"no bit 22", {.bits = 0xFFBFFFFFu}, false},
      {"f below the byte at 0x2D", {.b2c = 1, .b2d = 5, .b18 = 0, .f = 4}, false},
      {"f at the byte at 0x2D, below the byte at 0x18 less 17", {.b2c = 1, .b2d = 5, .b18 = 23, .f = 5}, false},
      {"f at both", {.b2c = 1, .b2d = 5, .b18 = 22, .f = 5}, true},
      {"a negative f", {.b2c = 1, .b2d = 0, .b18 = 0, .f = -18}, false},
      {"the byte at 0x18 below 17", {.b2c = 1, .b2d = 0, .b18 = 10, .f = 0}, true},
      {"the byte at 0x2C 0x80", {.b2c = 0x80, .b2d = 5, .b18 = 22, .f = 5}, true},
      {"f below the byte 0x90 at 0x2D", {.b2c = 1, .b2d = 0x90, .b18 = 0, .f = 100}, false},
      {"f at the byte 0x90 at 0x2D", {.b2c = 1, .b2d = 0x90, .b18 = 0, .f = 144}, true},
      {"f below the byte 0x90 at 0x18 less 17", {.b2c = 1, .b2d = 5, .b18 = 0x90, .f = 126}, false},
      {"f at the byte 0x90 at 0x18 less 17", {.b2c = 1, .b2d = 5, .b18 = 0x90, .f = 127}, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    AimFrame fr = k.fr;
    fr.count = 3;
    harness::Setup su = aim_run(fr);
    if (!k.active) {
      su.writes = {{kTarget, 16}, {kTables, 56}};
    }
    const harness::Outcome o = harness::checked_run(kAim, su);
    EXPECT_EQ(u12_unit::get_vec(kTarget), (k.active ? fr.target : std::array<float, 4>{0, 1, 4, 1}));
    EXPECT_EQ(stored().count, 2);  // from 3: counted down, or set
    EXPECT_EQ(calls_of(o, kCopy).size(), 16u + 2u + (k.active ? 19u : 0u));
    EXPECT_EQ(calls_of(o, kAllowed).size(), fr.allowed != 0 ? 1u : 0u);
    // joints 3 and 4 measured either way, turned only while active
    EXPECT_EQ(calls_of(o, kAtan).size(), 8u);
    EXPECT_EQ(calls_of(o, kTurnY).size(), k.active ? 3u : 1u);
  }
}

// Joint 1's aim direction: the reference frame is the parent times L1 moved
// by joint 3's height (2) in x, so (3, 0, 0); the target (6, 4, 12) gives
// the local direction (3, 4, 12): azimuth from (4, 3), elevation from (-12,
// 5). A target exactly at the reference position gives (0, 0) and (-0, 0).
TEST_F(Aim, TheAimDirectionOfJointOne) {
  const struct { std::array<float, 4> target; u32 y1, x1, y2, x2; } cases[] = {
      {{6, 4, 12, 1}, fb(4), fb(3), fb(-12.0f), fb(5)},
      {{3, 0, 0, 1}, 0, 0, 0x80000000u, 0},
  };
  for (const auto& k : cases) {
    harness::reset_run();
    AimFrame fr{.target = k.target};
    const harness::Outcome o = harness::checked_run(kAim, aim_run(fr));
    const auto at = calls_of(o, kAtan);
    ASSERT_EQ(at.size(), 8u);
    EXPECT_EQ(at[0].f12, k.y1);
    EXPECT_EQ(at[0].f13, k.x1);
    EXPECT_EQ(at[1].f12, k.y2);
    EXPECT_EQ(at[1].f13, k.x2);
    const auto inv = calls_of(o, kInverse);
    ASSERT_EQ(inv.size(), 1u);
    EXPECT_EQ(inv[0].a[0], kFrame + 0x440);
    EXPECT_EQ(inv[0].a[1], work(0));
  }
}

// Joints 3 and 4 (active): the azimuth is the arc tangent negated, both
// angles limited, the rest turn about X, then X by 0, Y by the azimuth, Z by
// the elevation; the translation kept over the turns (w as they left it).
TEST_F(Aim, ChildJointsLimitsAndTurns) {
  AimFrame fr{.atans = {0, 0, 0, 0, 0.25f, 0.5f, -1.0f, -1.0f}};
  const harness::Outcome o = harness::checked_run(kAim, aim_run(fr));
  const auto x = calls_of(o, kTurnX), y = calls_of(o, kTurnY), z = calls_of(o, kTurnZ);
  ASSERT_EQ(x.size(), 3u);
  ASSERT_EQ(y.size(), 3u);
  ASSERT_EQ(z.size(), 3u);
  EXPECT_EQ(x[1].f12, 0u);
  EXPECT_EQ(y[1].f12, fb(-0.25f));
  EXPECT_EQ(z[1].f12, fb(0.25f));
  EXPECT_EQ(x[2].f12, 0u);
  EXPECT_EQ(y[2].f12, fb(0.375f));
  EXPECT_EQ(z[2].f12, fb(-0.125f));
  // the rest rotation, then X, Y, Z on each child's local matrix
  for (u32 n = 2; n < 4; ++n) {
    std::vector<u32> on;
    for (const harness::StubCall& c : o.calls)
      if (c.a[0] == work(n) + 0xC0) on.push_back(c.target);
    EXPECT_EQ(on, (std::vector<u32>{kCopy, kRestZYX, kTurnX, kTurnY, kTurnZ})) << n;
  }
  // L3 and L4 as written back: x, y, z kept, w = 2 from the turns
  EXPECT_EQ(u12_unit::get_vec(kLoc[2] + 0x30), (std::array<float, 4>{0.25f, 0, 0, 2}));
  EXPECT_EQ(u12_unit::get_vec(kLoc[3] + 0x30), (std::array<float, 4>{0, 0, 0.25f, 2}));
  EXPECT_EQ(u12_unit::get_vec(kLoc[0] + 0x30), (std::array<float, 4>{1, 0, 0, 2}));
  // joint 2 is not turned: x, y, z kept, w = 1.0 from 0x349D70
  EXPECT_EQ(u12_unit::get_vec(kLoc[1] + 0x30), (std::array<float, 4>{0, 0.5f, 0, 1}));
}

// Below the lower limits: joint 3's azimuth (-1 to -0.5) and elevation (-1
// to -0.25), joint 4's azimuth (-1 to -0.375); above the upper: joint 4's
// elevation (1 to 0.125).
TEST_F(Aim, ChildJointsBelowTheirLowerLimits) {
  AimFrame fr{.atans = {0, 0, 0, 0, 1.0f, -1.0f, 1.0f, 1.0f}};
  const harness::Outcome o = harness::checked_run(kAim, aim_run(fr));
  const auto y = calls_of(o, kTurnY), z = calls_of(o, kTurnZ);
  ASSERT_EQ(y.size(), 3u);
  ASSERT_EQ(z.size(), 3u);
  EXPECT_EQ(y[1].f12, fb(-0.5f));
  EXPECT_EQ(z[1].f12, fb(-0.25f));
  EXPECT_EQ(y[2].f12, fb(-0.375f));
  EXPECT_EQ(z[2].f12, fb(0.125f));
  const u64 own = harness::own_cycles(kAim, kAim, kAimEnd, aim_run(fr)).own;
  harness::reset_run();
  const u64 within = harness::own_cycles(kAim, kAim, kAimEnd, aim_run({.atans = {0, 0, 0, 0, 0, 0, 0, 0}})).own;
  // A value below its lower limit skips the upper test (two words fewer than
  // one within both), one above it takes the move (one more): 3 below, 1 above.
  EXPECT_EQ(own, within - 3 * 2 + 1);
}

// Active frames count the smoothing count down to 1, two cycles more than a
// count of 1 costs; a negative count is below 2 and stays.
TEST_F(Aim, TheSmoothingCountDownAndANegativeCount) {
  const struct {
    i32 count, after;
    u64 extra;
  } cases[] = {{1, 1, 0}, {2, 1, 2}, {3, 2, 2}, {-1, -1, 0}, {INT32_MIN, INT32_MIN, 0}};
  AimFrame base{.atans = {0.125f, 0.125f, 0.125f, 0.125f, 0, 0, 0, 0}};
  const u64 at1 = harness::own_cycles(kAim, kAim, kAimEnd, aim_run(base)).own;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.count);
    harness::reset_run();
    AimFrame fr = base;
    fr.count = k.count;
    harness::checked_run(kAim, aim_run(fr));
    EXPECT_EQ(stored().count, k.after);
    EXPECT_EQ(harness::own_cycles(kAim, kAim, kAimEnd, aim_run(fr)).own, at1 + k.extra);
  }
}

// Group index 0xFFFF is -1: its words 4 below index 0's (index 1's of the
// table before), and the frame stored there as index 1's would be.
TEST_F(Aim, AnUpdateOfGroupIndexMinus1) {
  const AimFrame fr{.allowed = 0, .count = 1, .az1 = 0.25f, .el1 = -0.125f, .side1 = 3, .az2 = 0.5f,
                    .el2 = 0.375f, .side2 = 4, .atans = {0.5f, 0.25f, 0.5f, 0.25f, 0, 0, 0, 0}};
  harness::checked_run(kAim, aim_run(fr));
  u32 want[7];
  for (u32 t = 0; t < 7; ++t) want[t] = rd32(tab(t));
  harness::reset_run();
  harness::Setup su = aim_run(fr);
  su.init = harness::chained(su.init, [fr](EeContext&) {
              wr16(kFig + 30, 0xFFFF);
              std::memset(ram(kTables - 16), 0x66, 56 + 32);
              const u32 words[7] = {static_cast<u32>(fr.count), fb(fr.az1), fb(fr.el1), static_cast<u32>(fr.side1),
                                    fb(fr.az2), fb(fr.el2), static_cast<u32>(fr.side2)};
              for (u32 t = 0; t < 7; ++t) wr32(kTables - 4 + 8 * t, words[t]);
            }).init;
  harness::Spans mine;
  for (u32 t = 0; t < 7; ++t) mine.push_back({kTables - 4 + 8 * t, 4});
  su.writes = {{kTarget, 16}};
  for (const harness::Span& m : mine) su.writes.push_back(m);
  harness::checked_run(kAim, su);
  for (u32 t = 0; t < 7; ++t) EXPECT_EQ(rd32(kTables - 4 + 8 * t), want[t]) << t;
  EXPECT_TRUE(u12_unit::marked_outside(kTables - 16, 56 + 32, 0x66, mine));
}

// The write-back: 19 copies in the order of the records, the three parent
// words as destinations (joint 4's word receiving W2), and the records
// holding the work copies.
TEST_F(Aim, TheWriteBackInOrder) {
  AimFrame fr{.atans = {0.125f, 0.125f, 0.125f, 0.125f, 0, 0, 0, 0}};
  const harness::Outcome o = harness::checked_run(kAim, aim_run(fr));
  const auto copies = calls_of(o, kCopy);
  ASSERT_EQ(copies.size(), 16u + 2u + 19u);
  std::vector<std::pair<u32, u32>> want;
  for (u32 n = 0; n < 4; ++n) {
    want.push_back({kRec[n], work(n)});
    want.push_back({kRec[n] + 0x80, work(n) + 0x80});
    want.push_back({kRec[n] + 0x40, work(n) + 0x40});
    want.push_back({kLoc[n], work(n) + 0xC0});
    if (n < 3) want.push_back({kBufs + 0x40 * n, work(n == 0 ? 0 : 1)});
  }
  for (u32 k = 0; k < 19; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(copies[18 + k].a[0], want[k].first);
    EXPECT_EQ(copies[18 + k].a[1], want[k].second);
  }
  // the start: each record's parts into the work copies
  for (u32 n = 0; n < 4; ++n) {
    EXPECT_EQ(copies[4 * n].a[0], work(n));
    EXPECT_EQ(copies[4 * n].a[1], kRec[n]);
    EXPECT_EQ(copies[4 * n + 1].a[1], kRec[n] + 0x80);
    EXPECT_EQ(copies[4 * n + 2].a[1], kRec[n] + 0x40);
    EXPECT_EQ(copies[4 * n + 3].a[1], kLoc[n]);
  }
  for (u32 n = 0; n < 4; ++n) EXPECT_EQ(std::memcmp(ram(kRec[n]), ram(work(n)), 0xC0), 0) << n;
  EXPECT_EQ(std::memcmp(ram(kBufs + 0x80), ram(work(1)), 64), 0);
  // V x W and the extra rows A x W of each joint: V scales by 2, A is the identity
  for (u32 n = 0; n < 4; ++n) {
    const Mat w = get_mat(kRec[n]), vw = get_mat(kRec[n] + 0x40);
    for (u32 e = 0; e < 16; ++e) EXPECT_EQ(vw[e], (e % 4 == 3) ? w[e] : 2 * w[e]) << n << " " << e;
    EXPECT_EQ(std::memcmp(ram(kRec[n] + 0x80), ram(kRec[n]), 48), 0) << n;
    EXPECT_EQ(rd32(kRec[n] + 0xB0), n == 0 ? kParent1 : kBufs + 0x40 * (n - 1)) << n;
  }
}

// Charges by the placed layout: the set-up to the activity test, the
// activity, pause and count steps when aiming is not allowed, and the
// write-back and return with and without it.
TEST_F(Aim, ChargesFollowThePlacedLayout) {
  const harness::Setup off = aim_run({.allowed = 0});
  EXPECT_EQ(harness::own_cycles(kAim, kAim, 0x3520C4, off).own, 139u);
  EXPECT_EQ(harness::own_cycles(kAim, 0x3520C4, 0x3521F4, off).own, 4u + 4u + 2u + 4u + 2u + 3u + 10u + 8u + 10u + 7u);
  EXPECT_EQ(harness::own_cycles(kAim, 0x352D88, kAimEnd, off).own, 8u + 16u);
  const harness::Setup on = aim_run({});
  EXPECT_EQ(harness::own_cycles(kAim, 0x352D88, kAimEnd, on).own, 8u + 2u + 58u + 16u);
}

// Joint 1's side above its upper bound: against a stored side other than 4
// the test at 0x3522F8 goes on to the elevation (its 2 and 0x3522F0's 2);
// against a stored 4 it falls through the eight words before the frozen
// entry 0x352320.
TEST_F(Aim, TheSideTestAboveTheBoundChargesByItsPath) {
  const struct {
    const char* what;
    i32 st1;
    std::vector<float> atans;
    u64 own;
  } cases[] = {
      {"leaving above: the elevation", 0, {1.5f, 0.3f, 2.0f, 0.3f}, 4},
      {"staying out above: the elevation", 3, {1.5f, 0.3f, 2.0f, 0.3f}, 4},
      {"from below to above: frozen", 4, {1.5f, 2.0f}, 4 + 8},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    std::vector<float> atans = k.atans;
    for (float x : {0.0625f, 0.0625f, 0.0625f, 0.0625f}) atans.push_back(x);
    AimFrame fr{.allowed = 0, .count = 5, .az1 = 0.25f, .el1 = 0.125f, .side1 = k.st1, .az2 = -0.25f,
                .el2 = 0.125f, .side2 = k.st1, .atans = atans};
    EXPECT_EQ(harness::own_cycles(kAim, 0x3522F0, 0x352320, aim_run(fr)).own, k.own);
  }
}

TEST_F(Aim, TheAimingSweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<L>({{kAim, kAimEnd}});
  EXPECT_EQ(mine.size() - 1, 105u);
  AimFrame fr{.atans = {0.125f, 0.125f, 0.125f, 0.125f, 0, 0, 0, 0}};
  harness::Setup s = aim_run(fr);
  s.init = harness::chained(s.init, [](EeContext& c) {
             // the frame as the routine's set-up leaves it
             for (u32 off = 0; off < 1760; off += 4) wr32(kSp + off, 0);
             wr32(kSp + 0x000, kParent1);
             for (u32 n = 0; n < 4; ++n) {
               std::memcpy(ram(kSp + 0x10 + 0x110 * n), ram(kRec[n]), 0xC0);
               std::memcpy(ram(kSp + 0xD0 + 0x110 * n), ram(kLoc[n]), 64);
             }
             wr32(kSp + 0x110, kSp + 0x10);
             wr32(kSp + 0x220, kSp + 0x120);
             wr32(kSp + 0x330, kSp + 0x120);
             wr32(kSp + 0x5A0, kTarget);
             wr32(kSp + 0x5A4, kA);
             for (u32 off = 0x680; off < 0x6E0; off += 8) wr64(kSp + off, 0x1000);
             u12_unit::set_registers(c, {{s2, kFig}, {s1, kI}, {s3, kGp + 4 * kI}, {s4, kFig + 0xB132},
                                         {fp, 1}, {s0, 0}});
           }).init;
  s.frame = 1760;
  s.max_dispatches = 5000;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
