// The Y rotation matrix of unit 0x360000 (with the harness probes), on
// fixture angle factors; the sine 0x407728 and cosine 0x407640 of unit
// 0x404000 are the test's scripted stand-ins answering fixed values, every
// other unit is a recording stub.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "tests/generated/common/rpc_stub.h"
#include "tests/generated/common/tables_run.h"

RPC_STUB_SCRIPTED_UNIT(00404000)

namespace {

using namespace unit_test;
namespace rs = rpc_stub;
using u13_tables::kGp;
using L = kit::UnitInfo<0x360000>;

constexpr u32 kRotY = 0x3625B0, kSine = 0x407728, kCosine = 0x407640;
constexpr u32 kMatrix = 0x300004;  // word-aligned only
constexpr u32 kSinePos = kGp - 0x7FF0, kSineNeg = kGp - 0x7FEC, kCosPos = kGp - 0x7FE8, kCosNeg = kGp - 0x7FE4;

u32 f(float v) { return std::bit_cast<u32>(v); }

struct Seen {
  u32 target, f12, f20;  // f20 at the cosine holds the sine
};
std::vector<Seen> g_seen;
u32 g_sine = 0, g_cosine = 0;

class Geometry : public u13_tables::Fixture<0x360000, 0x404000> {
 protected:
  void SetUp() override {
    u13_tables::Fixture<0x360000, 0x404000>::SetUp();
    rs::reset();
    for (const u32 t : {kSine, kCosine})
      rs::script(t, [t](EeContext& c, const rs::Call&, unsigned) {
        g_seen.push_back({t, c.fpr[12], c.fpr[20]});
        c.fpr[0] = t == kSine ? g_sine : g_cosine;
      });
    // Powers of two, so that every product is exact.
    wr32(kSinePos, f(0.5f));
    wr32(kSineNeg, f(0.25f));
    wr32(kCosPos, f(2.0f));
    wr32(kCosNeg, f(4.0f));
  }
  void TearDown() override { rs::reset(); }
};

TEST_F(Geometry, RotationYFromTheSixteenBitAngle) {
  struct Case {
    u64 a0;
    float angle;  // the 16-bit value as a signed angle
    u32 s, c;
  };
  const Case cases[] = {
      {0, 0.0f, f(0.0f), f(1.0f)},                     // -0.0 at +0x20
      {0x7FFF, 32767.0f, f(0.75f), f(-0.5f)},          // the positive side's last
      {0x8000, -32768.0f, f(-0.125f), f(0.875f)},      // the negative side's first
      {0xFFFF, -1.0f, f(-1.0f), f(0.0f)},
      {0xFFFFFFFF00012345ull, 9029.0f, f(0.3f), f(-0.9f)},  // only the low 16 bits
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.angle);
    g_sine = k.s;
    g_cosine = k.c;
    const harness::Outcome o = u13_tables::run_marked(
        kRotY,
        [&](EeContext& c) {
          g_seen.clear();
          std::memset(ram(kMatrix - 4), 0x6B, 72);
          c.gpr[a0].lo = k.a0;
          c.gpr[a1].lo = kMatrix;
          c.fpr[20] = f(12.5f);
        },
        {{kMatrix, 64}}, {}, 0);
    const bool neg = k.angle < 0;
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].target, kSine);
    EXPECT_EQ(g_seen[0].f12, f(k.angle * (neg ? 0.25f : 0.5f)));
    EXPECT_EQ(g_seen[1].target, kCosine);
    EXPECT_EQ(g_seen[1].f12, f(k.angle * (neg ? 4.0f : 2.0f)));
    EXPECT_EQ(g_seen[0].f20, f(12.5f));
    EXPECT_EQ(g_seen[1].f20, k.s);
    const u32 one = f(1.0f);
    const std::array<u32, 16> want = {k.c, 0, k.s, 0, 0, one, 0, 0, k.s ^ 0x80000000u, 0, k.c, 0, 0, 0, 0, one};
    std::array<u32, 16> got;
    std::memcpy(got.data(), ram(kMatrix), 64);
    EXPECT_EQ(got, want);
    EXPECT_EQ(rd32(kMatrix - 4), 0x6B6B6B6Bu);
    EXPECT_EQ(rd32(kMatrix + 64), 0x6B6B6B6Bu);
    EXPECT_EQ(o.ctx.fpr[20], f(12.5f));
    EXPECT_EQ(o.ctx.gpr[sp].lo, u64{u13_tables::kSp});
    EXPECT_EQ(o.cycles, neg ? 55u : 49u);
  }
}

TEST_F(Geometry, EveryEntryStartsAtItsOwnLabel) {
  testsupport::StderrCapture quiet;
  harness::Setup s{.init =
                       [](EeContext& c) {
                         c.gpr[sp].lo = u13_tables::kSp;
                         c.gpr[gp].lo = kGp;
                         wr64(u13_tables::kSp + 0x30, 0x1000);  // ra in the frame
                         c.gpr[a0].lo = 0x8123;
                         c.gpr[a1].lo = kMatrix;
                         c.gpr[s0].lo = kMatrix;
                         c.gpr[s1].lo = 0x8123;
                         c.gpr[s2].lo = 0x8000;
                       },
                   .max_dispatches = 200,
                   .writes = Spans{{kMatrix, 64}},
                   .frame = 0x50};
  const std::vector<u32> mine = harness::entries_in<L>({{kRotY, 0x3626B8}});
  EXPECT_EQ(mine.size() - 1, 3u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
