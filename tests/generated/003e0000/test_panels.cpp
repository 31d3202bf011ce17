// The swinging panel of unit 0x3E0000 with the matrix routines of units
// 0x348000 and 0x354000 as recording stubs (the copy and the transform write
// what the test gives them): the six vertex-table stores and their order,
// the turning angle from the overlay counter (two products, or +0.0 from 16
// on), the panel depth, the translation moved to the screen's centre, the
// calls with their arguments, the two strips' packets from the projected
// points, the charges of both angle paths, and the table after the readout
// panel's three uses.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "generated/units/00398000/e_00398000.h"
#include "tests/generated/003e0000/panel_packets.h"
#include "tests/generated/common/packet_buffer.h"
#include "tests/generated/common/services_test.h"
#include "tests/generated/common/stub_calls.h"

PACKET_BUFFER_UNIT()

namespace {

using namespace services_test;

constexpr u32 kPanel = 0x3E28A8, kNext = 0x3E2A08;
constexpr u32 kIdentity = 0x356710, kTurnY = 0x34ACB8, kCopy = 0x34AA60, kProduct = 0x34A7D8, kProject = 0x34B248;
constexpr u32 kTable = 0x46B330, kMatrix = 0x433440, kCounter = 0x1FC4A42;
constexpr u32 kFrame = kSp - 0x150;  // sp inside the routine
constexpr u32 kM = kFrame, kT = kFrame + 0x40, kProjected = kFrame + 0x80;
constexpr u32 kBuf = 0x240000;
constexpr i32 kDepthAt = -0x78AC;

// Game data the tests write: the panel's vertex table, the panel matrix and
// the panel depth (gp - 0x78AC); every word distinct.
std::array<u32, 32> table_fixture() {
  std::array<u32, 32> t{};
  for (u32 i = 0; i < 32; ++i) t[i] = bits(static_cast<float>(i) * 1.25f - 17.0f);
  return t;
}
std::array<u32, 16> matrix_fixture() {
  const float m[16] = {0.5f, -0.25f, 0.125f, 0, 0.75f, 1.5f, -2.0f, 0, 3.0f, -0.5f, 2.5f, 0, 12.3f, -45.6f, 789.0f, 1};
  std::array<u32, 16> r{};
  for (u32 i = 0; i < 16; ++i) r[i] = bits(m[i]);
  return r;
}
constexpr float kDepth = 1834.5f;

// The eight projected points the transform's stub leaves at sp + 0x80: X, Y
// with the sign bit set on some, Z and W distinct.
std::array<std::array<u32, 4>, 8> projected() {
  std::array<std::array<u32, 4>, 8> p{};
  for (u32 i = 0; i < 8; ++i)
    p[i] = {0x6C00 + 0x111 * i, i == 3 ? 0xFFFFFF80u : 0x7200 + 0x123 * i, 0xA000 + i, 0xB000 + i};
  return p;
}

std::vector<u8> bytes_of(const void* p, std::size_t n) {
  const u8* b = static_cast<const u8*>(p);
  return {b, b + n};
}

struct Args {
  u32 x, y, px, py, swing;
  i16 p;
};

void place_game_data() {
  const auto t = table_fixture();
  std::memcpy(ram(kTable), t.data(), sizeof t);
  const auto m = matrix_fixture();
  std::memcpy(ram(kMatrix), m.data(), sizeof m);
  wrf(kGp + kDepthAt, kDepth);
}

harness::Setup setup(const Args& k) {
  return {.init = from_marked(kSp, kGp,
                              [k](EeContext& c) {
                                place_game_data();
                                packet_buffer::start(kBuf);
                                std::memset(ram(kBuf), 0xEE, 0x100);
                                std::memset(ram(kFrame), 0x5A, 0x150);
                                wr16(kCounter, static_cast<u16>(k.p));
                                wr16(kCounter - 2, 0x1234);  // the neighbouring state field
                                wr16(kCounter + 2, 0x4321);  // and the display mode
                                const auto m = matrix_fixture();
                                const auto pr = projected();
                                harness::script(kCopy, {.writes = {{ram(kT), bytes_of(m.data(), 64)}}});
                                harness::script(kProject, {.writes = {{ram(kProjected), bytes_of(pr.data(), 128)}}});
                                c.fpr[12] = k.x;
                                c.fpr[13] = k.y;
                                c.fpr[14] = k.px;
                                c.fpr[15] = k.py;
                                c.fpr[16] = k.swing;
                                c.fpr[20] = 0x20202020;
                                c.fpr[21] = 0x21212121;
                                c.fpr[22] = 0x22222222;
                              }),
          .memory = {{ram(kTable), 0x80}, {ram(kBuf), 0x100}},
          .writes = {{kTable, 0x80}, {kBuf, 0x100}}};
}

class Panels : public Fixture<0x3E0000, 0x398000, 0x348000, 0x354000> {};

// The angle handed to the turn: (swing x (16 - p)) x 0.03125, each product
// under the console's multiply; +0.0 from 16 on.
u32 angle(u32 swing, i16 p) {
  if (p >= 16) return 0;
  return fpu_mul(fpu_mul(swing, fpu_cvt_s(16 - p)), 0x3D000000);
}

TEST_F(Panels, AngleFromTheCounter) {
  const u32 swing = bits(0.3f);  // inexact: a different grouping shows
  struct Case {
    i16 p;
    u32 want;
  };
  const Case cases[] = {{16, 0},
                        {17, 0},
                        {0x7FFF, 0},
                        {15, angle(swing, 15)},
                        {0, angle(swing, 0)},
                        {-5, angle(swing, -5)},
                        {-32768, angle(swing, -32768)}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.p);
    const harness::Outcome o = harness::checked_run(kPanel, setup({bits(20.0f), bits(90.0f), 0, 0, swing, k.p}));
    const auto turn = unit_test::stub_calls_to(o, kTurnY);
    ASSERT_EQ(turn.size(), 1u);
    EXPECT_EQ(turn[0].f12, k.want) << std::hex << turn[0].f12;
    EXPECT_EQ(turn[0].a[0], kM);
    EXPECT_EQ(turn[0].a[1], kM);
    // 0.03125 stays in f1 only on the product path (the stubs and the
    // strips leave the FPU alone).
    if (k.p < 16) {
      EXPECT_EQ(o.ctx.fpr[1], 0x3D000000u);
    }
  }
  // p = 15 is the swing / 32, p = 0 the swing / 2 (exact with a swing of 0.75).
  const harness::Outcome o15 = harness::checked_run(kPanel, setup({0, 0, 0, 0, bits(0.75f), 15}));
  EXPECT_EQ(unit_test::stub_calls_to(o15, kTurnY)[0].f12, bits(0.75f / 32));
  const harness::Outcome o0 = harness::checked_run(kPanel, setup({0, 0, 0, 0, bits(0.75f), 0}));
  EXPECT_EQ(unit_test::stub_calls_to(o0, kTurnY)[0].f12, bits(0.375f));
  const harness::Outcome om = harness::checked_run(kPanel, setup({0, 0, 0, 0, bits(0.75f), -16}));
  EXPECT_EQ(unit_test::stub_calls_to(om, kTurnY)[0].f12, bits(0.75f));
}

TEST_F(Panels, TheSixTableStoresInOrderAndNothingElseOfTheTable) {
  const u32 px = bits(-1000.5f), py = bits(1400.25f);
  const harness::Outcome o = harness::checked_run(kPanel, setup({bits(20.0f), bits(90.0f), px, py, bits(0.2f), 3}));
  std::vector<u32> at;
  for (const harness::Span& s : o.stores)
    if (s.addr >= kTable && s.addr < kTable + 0x80) {
      EXPECT_EQ(s.size, 4u);
      at.push_back(s.addr - kTable);
    }
  EXPECT_EQ(at, std::vector<u32>(std::begin(panel_packets::kWritten), std::end(panel_packets::kWritten)));
  const auto t = table_fixture();
  for (u32 i = 0; i < 32; ++i) EXPECT_EQ(rd32(kTable + 4 * i), panel_packets::table_word(i, t[i], px, py)) << "word " << i;
}

// Calls in order with their arguments; the depth in M's translation z and
// T's translation moved by (x - 320, trunc(y) - 224).
TEST_F(Panels, CallsDepthAndTranslation) {
  struct Case {
    const char* what;
    u32 x, y;
    float y_int;
  };
  const Case cases[] = {{"fraction of y dropped", bits(20.75f), bits(90.7f), 90.0f},
                        {"negative y toward zero", bits(-3.3f), bits(-90.7f), -90.0f},
                        {"y below one", bits(410.0f), bits(0.9f), 0.0f},
                        {"large y saturates", bits(0.1f), bits(3.0e9f), 2147483520.0f}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(kPanel, setup({k.x, k.y, bits(1.0f), bits(2.0f), bits(0.5f), 20}));
    const std::vector<u32> want_targets = {kIdentity,           kTurnY,         kCopy,
                                           kProduct,            kProject,       packet_buffer::kGet,
                                           packet_buffer::kClose, packet_buffer::kGet, packet_buffer::kClose};
    ASSERT_EQ(call_targets(o), want_targets);
    EXPECT_EQ(o.calls[0].a[0], kM);
    EXPECT_EQ(o.calls[2].a[0], kT);
    EXPECT_EQ(o.calls[2].a[1], kMatrix);
    EXPECT_EQ(o.calls[3].a[0], kM);
    EXPECT_EQ(o.calls[3].a[1], kT);
    EXPECT_EQ(o.calls[3].a[2], kM);
    EXPECT_EQ(o.calls[4].a[0], kProjected);
    EXPECT_EQ(o.calls[4].a[1], kM);
    EXPECT_EQ(o.calls[4].a[2], kTable);
    EXPECT_EQ(o.calls[4].a[3], 8u);
    EXPECT_EQ(o.calls[4].t[0], 0u);
    // M: only its translation z written, the panel depth.
    EXPECT_EQ(rdf(kM + 0x38), kDepth);
    for (u32 off = 0; off < 0x40; off += 4)
      if (off != 0x38) {
        EXPECT_EQ(rd32(kM + off), 0x5A5A5A5Au) << off;
      }
    // T: the copy's fixture with its translation x and y moved.
    const auto m = matrix_fixture();
    const u32 dx = fpu_add(k.x, 0xC3A00000), dy = fpu_add(bits(k.y_int), 0xC3600000);
    EXPECT_EQ(rd32(kT + 0x30), fpu_add(m[12], dx));
    EXPECT_EQ(rd32(kT + 0x34), fpu_add(m[13], dy));
    for (u32 i = 0; i < 16; ++i)
      if (i != 12 && i != 13) {
        EXPECT_EQ(rd32(kT + 4 * i), m[i]) << i;
      }
    // Saved registers back; the caller's frame as it was.
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.fpr[20], 0x20202020u);
    EXPECT_EQ(o.ctx.fpr[21], 0x21212121u);
    EXPECT_EQ(o.ctx.fpr[22], 0x22222222u);
    EXPECT_EQ(o.ctx.gpr[s0].lo, harness::register_mark(s0));
    EXPECT_EQ(o.ctx.gpr[s1].lo, harness::register_mark(s1));
    EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
  }
  // With exact values, the host's IEEE sums agree: 20.75 - 320 + 12.3's
  // pattern and 90 - 224 - 45.6's.
  EXPECT_EQ(fpu_add(bits(-200.0f), fpu_add(bits(20.75f), 0xC3A00000)), bits(-499.25f));
}

// Two strips: points 0-3 then 4-7 of what the transform left, in their
// colours with ALPHA_2 0x44.
TEST_F(Panels, TwoStripsFromTheProjectedPoints) {
  const harness::Outcome o = harness::checked_run(kPanel, setup({bits(20.0f), bits(90.0f), 0, 0, bits(0.5f), 4}));
  const auto pr = projected();
  auto strip = [&](u32 at, u32 colour, u32 first) {
    const std::vector<u64> want = panel_packets::strip_packet(colour, &pr[first]);
    for (u32 i = 0; i < want.size(); ++i) EXPECT_EQ(rd64(at + 8 * i), want[i]) << "word " << i;
  };
  strip(kBuf, 0x20203046, 0);
  strip(kBuf + 0x80, 0x00001046, 4);
  const auto closes = unit_test::stub_calls_to(o, packet_buffer::kClose);
  ASSERT_EQ(closes.size(), 2u);
  EXPECT_EQ(closes[0].a[0], kBuf + 0x80);
  EXPECT_EQ(closes[1].a[0], kBuf + 0x100);
}

TEST_F(Panels, ChargesOfBothAnglePaths) {
  for (i16 p : {i16{15}, i16{0}, i16{-1}})
    EXPECT_EQ(harness::own_cycles(kPanel, kPanel, kNext, setup({0, 0, 0, 0, bits(0.5f), p})).own, 86u) << p;
  for (i16 p : {i16{16}, i16{200}})
    EXPECT_EQ(harness::own_cycles(kPanel, kPanel, kNext, setup({0, 0, 0, 0, bits(0.5f), p})).own, 79u) << p;
  // No buffer: the strips write nothing, the routine carries on the same way.
  harness::Setup s = setup({0, 0, 0, 0, bits(0.5f), 16});
  s = harness::chained(s.init, [](EeContext&) { packet_buffer::start(kBuf, 2); });
  s.writes = {{kTable, 0x80}, {kBuf, 0x100}};
  const harness::Outcome o = harness::checked_run(kPanel, s);
  EXPECT_EQ(rd64(kBuf), 0xEEEEEEEEEEEEEEEEull);
  EXPECT_EQ(unit_test::stub_calls_to(o, packet_buffer::kGet).size(), 2u);
  EXPECT_TRUE(unit_test::stub_calls_to(o, packet_buffer::kClose).empty());
  EXPECT_EQ(harness::own_cycles(kPanel, kPanel, kNext, s).own, 79u);
}

// The readout panel's three uses, called directly in its order: the table
// ends with the third call's x in the four x fields and 800.0 in both y
// fields; the swings are gp-relative floats (fixtures).
TEST_F(Panels, TableAfterTheReadoutPanelsThreeUses) {
  const u32 swing_a = bits(0.35f), swing_b = bits(-0.6f), third_x = bits(1234.5f);
  wr32(kGp - 0x78A8, swing_a);
  wr32(kGp - 0x78A4, swing_b);
  wr32(kGp - 0x78A0, third_x);
  const Args uses[] = {{bits(20.0f), bits(90.0f), bits(1000.0f), bits(1400.0f), swing_a, 9},
                       {bits(420.0f), bits(40.0f), bits(800.0f), bits(1200.0f), swing_b, 9},
                       {bits(410.0f), bits(216.0f), third_x, bits(800.0f), swing_b, 9}};
  place_game_data();
  std::vector<u32> angles;
  for (const Args& k : uses) {
    harness::Setup s = setup(k);
    // The table carries over from one use to the next.
    s.init = from_marked(kSp, kGp, [k, init = setup(k).init](EeContext& c) {
      const std::vector<u8> keep = bytes_of(ram(kTable), 0x80);
      init(c);
      std::memcpy(ram(kTable), keep.data(), 0x80);
    });
    const harness::Outcome o = harness::checked_run(kPanel, s);
    angles.push_back(unit_test::stub_calls_to(o, kTurnY).at(0).f12);
  }
  EXPECT_EQ(angles, (std::vector<u32>{angle(swing_a, 9), angle(swing_b, 9), angle(swing_b, 9)}));
  const auto t = table_fixture();
  for (u32 i = 0; i < 32; ++i)
    EXPECT_EQ(rd32(kTable + 4 * i), panel_packets::table_word(i, t[i], third_x, bits(800.0f))) << "word " << i;
}

}  // namespace
