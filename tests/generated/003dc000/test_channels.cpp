// The pose update of joints 39-53 and 64-78 (unit 0x3DC000, 0x3DE0D8) with
// unit 0x348000 and the game's lookups recording stubs (the test stands in
// for unit 0x364000, whose channel lookup answers by channel): the early
// exits, the usable-pointer tests on both channels, the first loop's
// blend factor read for each joint, the four conversions the fixture jump
// table picks with the angles each hands on, and the charges of each path.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "tests/generated/003dc000/rotation_angles.h"
#include "tests/generated/common/services_test.h"

namespace {

// Setup fills only elements 1 and 2, so element 0 stays zero and serves as the null answer.
u64 g_frame[3];  // the channel lookup's answer by channel

}  // namespace


// The channel is taken from a1 before the call is recorded. Lookups other than 0x364390 leave v0
// to whatever the recording stub put there.
void unit_00364000(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x364000>;
  // Entry numbers start at 1, so 0 and numbers above the count map to target 0 and never index the
  // address table.
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  const u64 channel = c.gpr[5].lo;
  harness::stub_enter(c, target, d);
  // A channel above 2 gets element 0, a null frame, instead of reading past the array.
  if (target == 0x364390) c.gpr[2].lo = g_frame[channel < 3 ? channel : 0];
}
HARNESS_UNIT_STEP(00364000)

namespace {

using namespace services_test;

constexpr u32 kChannels = 0x3DE0D8, kEnd = 0x3DE428;
constexpr u32 kPaused = 0x3A9698, kExchange = 0x365718, kFrameOf = 0x364390;
constexpr u32 kRotFloats = 0x349D70, kBlendRows = 0x34A180, kOrtho = 0x34A710;
constexpr u32 kObj = 0x879640, kP1 = 0x252000, kP2 = 0x253000, kTable = 0x522CC0;
constexpr u32 kFrame = kSp - 0xC0;
// Indexed by Globals::conversion. Index 0 is no label, so a run must choose 1 to 4.
constexpr u32 kConversions[5] = {0, 0x3DE228, 0x3DE2A0, 0x3DE2BC, 0x3DE354};

class Channels : public Fixture<0x3DC000, 0x348000, 0x3A8000, 0x364000> {};

// Address of a joint's 64-byte matrix. Joint 39 lies at kObj + 0x9190, and joint 78 ends at kObj +
// 0x9B90, inside the 0xB8A0 bytes that setup clears.
u32 joint(u32 j) { return kObj + 0x87D0 + 64 * j; }

struct Globals {
  u64 p2 = kP2, p1 = kP1;
  u32 flag1 = 0, flag2 = 0, paused = 0;
  u32 conversion = 2;  // what every table word names
};

// Builds the state for one run. The globals are captured by value because callers pass temporaries
// that are gone when the stored init runs.
harness::Setup setup(const Globals& g) {
  return {.init = from_marked(kSp, kGp,
                              [g](EeContext& c) {
                                std::memset(ram(kObj), 0, 0xB8A0);
                                wr32(kObj + 0xB07C, 0x3F400000);  // t1 = 0.75
                                wr32(kObj + 0xB080, 0x3E800000);  // t2 = 0.25
                                // Each frame holds 15 triples of halfwords, 6 bytes per joint,
                                // hence 90 bytes. The value grows with the offset, so a wrong
                                // triple or component shows up as a wrong angle.
                                for (u32 i = 0; i < 90; i += 2) {
                                  // Offset 84 is 6 * 14, the first halfword of joint 78's triple.
                                  // It gets -32768, the one value that 16-bit negation leaves
                                  // unchanged.
                                  wr16(kP1 + i, static_cast<u16>(i == 84 ? 0x8000 : 0x0100 + 0x40 * i));
                                  wr16(kP2 + i, static_cast<u16>(0x0200 + 0x40 * i));
                                }
                                wr16(kP1 + 86, 0xFFFE);
                                // All fifteen words name the same label, so one run sends every
                                // joint of the second loop through a single conversion.
                                for (u32 k = 0; k < 15; ++k) wr32(kTable + 4 * k, kConversions[g.conversion]);
                                // The factor the expectations use for the first loop and for
                                // conversion 2.
                                wrf(kGp - 0x79E0, 0.5f);
                                wrf(kGp - 0x79D8, 0.25f);   // c1
                                wrf(kGp - 0x79D4, 100.0f);  // d1
                                wrf(kGp - 0x79D0, 2.0f);    // c2
                                wrf(kGp - 0x79CC, 4.0f);    // c3
                                wr32(kGp - 0x7210, g.flag1);
                                wr32(kGp - 0x720C, g.flag2);
                                harness::script(kPaused, {.v0 = g.paused, .f0 = 0, .writes = {}});
                                // Channel 1 feeds joints 64-78 and channel 2 feeds joints 39-53.
                                g_frame[1] = g.p1;
                                g_frame[2] = g.p2;
                                // Cleared inside init, so each run starts with an empty list and
                                // the counts of 15 hold.
                                rotation_angles::seen.clear();
                                c.gpr[a0].lo = kObj;
                              }),
          .memory = {{ram(kObj), 0xB8A0}},
          .writes = {}};
}

// The stub calls of unit 0x348000 and the blend factors, joint by joint.
struct Blend {
  u32 joint;
  u32 t;
};
// Keeps the order of the calls, so a test can check the joint sequence as well as the factors. t
// is the raw bit pattern of f12.
std::vector<Blend> blends(const harness::Outcome& o) {
  std::vector<Blend> b;
  for (const harness::StubCall& k : o.calls)
    if (k.target == kBlendRows) b.push_back({static_cast<u32>(k.a[0]), k.f12});
  return b;
}

TEST_F(Channels, EndsEarlyOnEitherGlobalOrThePauseFlag) {
  // Each later exit pays for the tests before it: 20, 23, then 27 cycles. The call lists show that
  // all three leave before the channels are exchanged.
  const struct {
    Globals g;
    std::vector<u32> calls;
    u64 cycles;
  } cases[] = {
      {{.flag1 = 1}, {}, 11 + 9},
      {{.flag2 = 1}, {}, 11 + 3 + 9},
      {{.paused = 1}, {kPaused}, 11 + 3 + 2 + 2 + 9},
  };
  for (const auto& k : cases) {
    const harness::Outcome o = harness::checked_run(kChannels, setup(k.g));
    EXPECT_EQ(call_targets(o), k.calls);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    for (u32 r = s0; r <= s7; ++r) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r));
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// A frame is usable when it is above 0x10000, below 0x8000000 and even. The charge shows which
// test refused it: 5 for the lower bound, 9 for the upper, 12 for an odd address. The last row has
// usable low 32 bits and is still refused, so the whole 64-bit register is compared.
TEST_F(Channels, UsablePointersOnBothChannels) {
  const struct {
    u64 p;
    bool usable;
    u32 tests;  // the tests' charge when channel 2 gives p
  } pointers[] = {
      {0, false, 5},          {0x10000, false, 5},      {0x10001, false, 12}, {0x10002, true, 17},
      {0x7FFFFFE, true, 17},  {0x7FFFFFF, false, 12},   {0x8000000, false, 9}, {sx(0x80000000), false, 9},
      {0x100000000ull | kP2, false, 9},
  };
  for (const auto& k : pointers) {
    SCOPED_TRACE(testing::Message() << std::hex << "pointer 0x" << k.p);
    // Channel 2 gives p, channel 1 a usable frame; then the other way round.
    {
      const harness::Setup s = setup({.p2 = k.p, .p1 = kP1});
      const harness::Outcome o = harness::checked_run(kChannels, s);
      const std::vector<Blend> b = blends(o);
      // Must hold before the loops below index b. Channel 1 always adds its 15 joints, whatever
      // channel 2 gives.
      ASSERT_EQ(b.size(), (k.usable ? 15u : 0u) + 15u);
      // Runs on through both loops, so channel 2's joints have to come before channel 1's.
      u32 i = 0;
      if (k.usable)
        for (u32 j = 39; j < 54; ++j, ++i) {
          EXPECT_EQ(b[i].joint, joint(j));
          EXPECT_EQ(b[i].t, 0x3E800000u);
        }
      for (u32 j = 64; j < 79; ++j, ++i) {
        EXPECT_EQ(b[i].joint, joint(j));
        EXPECT_EQ(b[i].t, 0x3F400000u);
      }
      EXPECT_EQ(call_targets(o)[0], kPaused);
      EXPECT_EQ(call_targets(o)[1], kExchange) << "the channels exchanged before either frame is fetched";
      EXPECT_EQ(call_targets(o)[2], kFrameOf);
      EXPECT_EQ(o.calls[2].a[1], 2u);
      // With a usable p this is 23 + 17 + 240 + 3 + 15 + 420 + 9 = 727. With a null p it is 475,
      // as the first loop costs nothing. The 15 is channel 1's own pointer test.
      EXPECT_EQ(harness::own_cycles(kChannels, kChannels, kEnd, s).own,
                23u + k.tests + (k.usable ? 15 * 16 : 0) + 3 + 15 + 15 * (10 + 18) + 9);
    }
    {
      const harness::Setup s = setup({.p2 = kP2, .p1 = k.p});
      const harness::Outcome o = harness::checked_run(kChannels, s);
      EXPECT_EQ(blends(o).size(), 15u + (k.usable ? 15u : 0u));
      // An accepted pointer costs 15 on channel 1 against 17 on channel 2; the refusals cost the
      // same on both.
      const u32 tests1 = k.tests == 17 ? 15 : k.tests;
      EXPECT_EQ(harness::own_cycles(kChannels, kChannels, kEnd, s).own,
                23u + 17 + 15 * 16 + 3 + tests1 + (k.usable ? 15 * (10 + 18) : 0) + 9);
    }
  }
}

// A null channel 1 keeps the second loop from running, so every recorded angle belongs to the
// first loop. The closing lookup in the list shows that channel 1 is fetched only after that loop.
TEST_F(Channels, FirstLoopRotationsFromChannelTwo) {
  const harness::Outcome o = harness::checked_run(kChannels, setup({.p1 = 0}));
  std::vector<u32> want = {kPaused, kExchange, kFrameOf};
  for (u32 j = 39; j < 54; ++j) want.insert(want.end(), {kRotFloats, kBlendRows, kOrtho});
  want.push_back(kFrameOf);
  ASSERT_EQ(call_targets(o), want);
  // Each joint's angles, as 0x3DD788 hands them on: triple j - 39 of P2.
  ASSERT_EQ(rotation_angles::seen.size(), 15u);
  for (u32 m = 0; m < 15; ++m) {
    const i16 h0 = static_cast<i16>(rd16(kP2 + 6 * m)), h1 = static_cast<i16>(rd16(kP2 + 6 * m + 2)),
              h2 = static_cast<i16>(rd16(kP2 + 6 * m + 4));
    // The first two angles are negated as 16-bit values before scaling, the third is not. Triple 0
    // is 512, 640, 768, which gives -256, -320 and 384.
    EXPECT_EQ(rotation_angles::seen[m][0], bits(static_cast<float>(static_cast<i16>(-h0)) * 0.5f)) << m;
    EXPECT_EQ(rotation_angles::seen[m][1], bits(static_cast<float>(static_cast<i16>(-h1)) * 0.5f)) << m;
    EXPECT_EQ(rotation_angles::seen[m][2], bits(static_cast<float>(h2) * 0.5f)) << m;
  }
}

TEST_F(Channels, ConversionsByTheTable) {
  // Joint 78 reads triple 14 of P1: h0 = -32768, h1 = -2, h2 = 0x0100 + 0x40 * 88.
  const float h0 = -32768.0f, h1 = -2.0f, h2 = static_cast<float>(0x0100 + 0x40 * 88);
  // The charge is the conversion's own cost per joint. For joint 78, conversion 1 gives x = -32768
  // * 0.25 - 100 = -8292, y = 0.5 and z = -5888 * 0.25 = -1472. The zeros in the row for
  // conversion 2 are not compared; its angles are checked in the else branch.
  const struct {
    u32 conversion, charge;
    float x, y, z;
  } cases[] = {
      {1, 44, h0 * 0.25f - 100.0f, 2.0f * 0.25f, -h2 * 0.25f},
      {3, 41, h0 * 2.0f, 2.0f * 2.0f, -h2 * 2.0f},
      {4, 43, -32768.0f * 4.0f, 2.0f * 4.0f, -h2 * 4.0f},
      {2, 18, 0, 0, 0},
  };
  (void)h1;
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "conversion " << k.conversion);
    // A null channel 2 skips the first loop, so the two lookups follow each other and seen[0] to
    // seen[14] are joints 64 to 78.
    const harness::Setup s = setup({.p2 = 0, .conversion = k.conversion});
    const harness::Outcome o = harness::checked_run(kChannels, s);
    std::vector<u32> want = {kPaused, kExchange, kFrameOf, kFrameOf};
    for (u32 j = 64; j < 79; ++j) want.insert(want.end(), {kRotFloats, kBlendRows, kOrtho});
    ASSERT_EQ(call_targets(o), want);
    ASSERT_EQ(rotation_angles::seen.size(), 15u);
    if (k.conversion != 2) {
      // Call 4 is joint 64's, right after the four leading calls. Its two pointers lie 0x40 bytes
      // apart on the routine's own frame.
      EXPECT_EQ(o.calls[4].a[0], kFrame);
      EXPECT_EQ(o.calls[4].a[1], kFrame + 0x40u);
      EXPECT_EQ(rotation_angles::seen[14][0], bits(k.x)) << "-32768 negated stays -32768 where negated";
      EXPECT_EQ(rotation_angles::seen[14][1], bits(k.y));
      EXPECT_EQ(rotation_angles::seen[14][2], bits(k.z));
    } else {
      // Conversion 2 treats the triple as the first loop does: factor 0.5, and z keeps its sign,
      // here 5888 * 0.5 = 2944.
      EXPECT_EQ(rotation_angles::seen[14][0], bits(-32768.0f * 0.5f));
      EXPECT_EQ(rotation_angles::seen[14][1], bits(2.0f * 0.5f));
      EXPECT_EQ(rotation_angles::seen[14][2], bits(h2 * 0.5f));
    }
    // Joint 64 reads triple 0.
    EXPECT_EQ(rotation_angles::seen[0][2], bits(k.conversion == 2 ? 0.5f * static_cast<float>(static_cast<i16>(rd16(kP1 + 4)))
                                   : k.conversion == 1 ? -0.25f * static_cast<float>(rd16(kP1 + 4))
                                   : k.conversion == 3 ? -2.0f * static_cast<float>(rd16(kP1 + 4))
                                                       : -4.0f * static_cast<float>(rd16(kP1 + 4))));
    // The 5 is the refusal of the null channel 2. Conversion 1 comes to 55 + 15 * 54 = 865.
    EXPECT_EQ(harness::own_cycles(kChannels, kChannels, kEnd, s).own, 23u + 5 + 3 + 15 + 15 * (10 + k.charge) + 9);
  }
}

}  // namespace
