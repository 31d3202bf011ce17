// The record word clear, the icon drawer and the call sequence of unit
// 0x3D0000 (with the harness probes). Unit 0x3CC000 is the drawing
// services' stand-in, which keeps the depth word and the colour at each
// call; every other unit is a recording stub. The icon table at 0x520C18
// and the records at 0x879640 are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/003d0000/unit_3d0000.h"
#include "tests/generated/common/draw_services.h"

DRAW_SERVICES_UNIT()

namespace {

using namespace unit_test;
using u3d0000::L;

constexpr u32 kGp = 0x5FD0F0, kSp = 0x1F0000;
constexpr u32 gp_at(i32 off) { return static_cast<u32>(static_cast<i64>(kGp) + off); }
// The offsets give 0x5F6730 and 0x5F6738, so the 16-byte span the tests permit covers the depth
// word, the gap after it and the 64-bit colour.
constexpr u32 kDepth = gp_at(-27072), kColour = gp_at(-27064), kIcons = 0x520C18;
constexpr u32 kTexTex1 = 0x3CD918, kTexAlpha = 0x3CD868, kSprite = 0x3CE398;

class IconTest : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    draw_services::calls().clear();
    std::memset(ram(kGp - 0x8000), 0, 0x8000);
    // Empties the scripted answers of the two stubs that the call sequence test sets, so none
    // carries over between tests.
    for (u32 t : {0x3639E0u, 0x3638F0u}) harness::script(t, {});
  }
};

TEST_F(IconTest, TheRecordWordClearStoresOnlyTheWordAndLeavesItsRegisters) {
  struct Case {
    u64 index;
    u32 word;
    u64 lo, hi;
  };
  // The word is at 0x879640 + index * 0xB8A0 + 0x3F4, which gives 0x8852D4 for index 1. Index -1
  // shows that the multiplication is signed: LO holds the sign-extended product and HI is all
  // ones.
  const Case cases[] = {
      {1, 0x8852D4, 0xB8A0, 0},
      {0, 0x879A34, 0, 0},
      {2, 0x879640 + 2 * 0xB8A0 + 0x3F4, 2 * 0xB8A0, 0},
      {0xFFFFFFFFFFFFFFFF, 0x879640 - 0xB8A0 + 0x3F4, sx(static_cast<u32>(-0xB8A0)), 0xFFFFFFFFFFFFFFFF},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.word);
    const harness::Outcome o = harness::checked_run(
        0x3D0528, {.init = from_marked(kSp, kGp,
                                       [&k](EeContext& c) {
                                         std::memset(ram(k.word - 8), 0xB7, 20);
                                         c.gpr[a0].lo = k.index;
                                       }),
                   .writes = {{k.word, 4}}});
    EXPECT_EQ(rd32(k.word), 0u);
    EXPECT_EQ(rd32(k.word - 4), 0xB7B7B7B7u);
    EXPECT_EQ(rd32(k.word + 4), 0xB7B7B7B7u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0x879640u);
    EXPECT_EQ(o.ctx.gpr[v1].lo, 0xB8A0u);
    // a0 ends as the base of the record, 0x3F4 below the cleared word.
    EXPECT_EQ(o.ctx.gpr[a0].lo, k.word - 0x3F4);
    EXPECT_EQ(o.ctx.lo.lo, k.lo);
    EXPECT_EQ(o.ctx.hi.lo, k.hi);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, sp, gp, ra}));
    ASSERT_EQ(o.stores.size(), 1u);
    EXPECT_EQ(o.cycles, 7u);
  }
}

struct Icon {
  u64 x, y, icon, shade;
  i32 size;
  u64 colour;
};

harness::Outcome draw(const Icon& k) {
  draw_services::calls().clear();
  return harness::checked_run(
      0x3D0548, {.init = from_marked(kSp, kGp,
                                     [k](EeContext& c) {
                                       draw_services::calls().clear();
                                       wr32(kDepth - 4, 0x31313131);
                                       wr32(kDepth, 0x000FFB00);
                                       wr64(kColour, 0x1122334455667788);
                                       wr32(kColour + 8, 0x42424242);
                                       for (u32 i = 0; i < 8; ++i) {
                                         // Both words of a row depend on the icon number, so the
                                         // sprite's second and third arguments show which row was
                                         // read.
                                         wr32(kIcons + 8 * i, 0x100 + i);
                                         wr32(kIcons + 8 * i + 4, 0x8000 + i);
                                       }
                                       c.gpr[a0].lo = k.x;
                                       c.gpr[a1].lo = k.y;
                                       c.gpr[a2].lo = k.icon;
                                       c.gpr[a3].lo = k.shade;
                                     }),
                 .writes = {{kDepth, 16}}});
}

TEST_F(IconTest, TheIconIsASquareSpriteAroundItsCentreWithTheShadeColour) {
  // Icon 0 is drawn at 96 and the other icons tried at 64. The shade is repeated at shifts of 0,
  // 8, 16 and 24 and combined with OR, so 0x1FF sets bits 0 to 32 and gives 0x1FFFFFFFF.
  const Icon cases[] = {
      {200, 100, 0, 0x80, 96, 0x80808080},
      {200, 100, 5, 0x80, 64, 0x80808080},
      {10, 20, 1, 0x01, 64, 0x01010101},
      {10, 20, 0, 0xFF, 96, 0xFFFFFFFF},  // the 64-bit ORs keep it unsigned
      {0, 0, 7, 0x1FF, 64, 0x1FFFFFFFF},  // bits past the byte carry into the upper word
  };
  for (const Icon& k : cases) {
    SCOPED_TRACE(testing::Message() << "icon " << k.icon << " shade " << k.shade);
    const harness::Outcome o = draw(k);
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kTexTex1, kTexAlpha, kSprite}));
    EXPECT_EQ(o.calls[0].a[0], 1u);
    EXPECT_EQ(o.calls[0].a[1], 1u);
    EXPECT_EQ(o.calls[1].a[0], 1u);
    EXPECT_EQ(o.calls[1].a[1], 0u);
    const harness::StubCall& s = o.calls[2];
    const i32 half = k.size / 2;
    EXPECT_EQ(s.a[0], 1u);
    EXPECT_EQ(s.a[1], 0x100 + k.icon);
    EXPECT_EQ(s.a[2], 0x8000 + k.icon);
    // The corner is the centre less half the size: 200 and 100 with size 96 give 152 and 52. The
    // point 10, 20 with size 64 gives -22 and -12, which must arrive sign-extended.
    EXPECT_EQ(s.a[3], sx(static_cast<u32>(static_cast<i32>(k.x) - half)));
    EXPECT_EQ(s.t[0], sx(static_cast<u32>(static_cast<i32>(k.y) - half)));
    EXPECT_EQ(s.t[1], static_cast<u64>(k.size));
    EXPECT_EQ(s.t[2], static_cast<u64>(k.size));
    // The depth word is 0xFFFF0 during the calls and back afterwards; the colour stays.
    const auto& d = draw_services::calls();
    ASSERT_EQ(d.size(), 3u);
    for (const auto& call : d) EXPECT_EQ(call.depth, 0xFFFF0u);
    // The first call still sees the old colour and the sprite call the new one, so the colour has
    // to be stored before the sprite is drawn.
    EXPECT_EQ(d[0].colour, 0x1122334455667788u);
    EXPECT_EQ(d[2].colour, k.colour);
    EXPECT_EQ(rd32(kDepth), 0x000FFB00u);
    EXPECT_EQ(rd64(kColour), k.colour);
    EXPECT_EQ(rd32(kDepth - 4), 0x31313131u);
    EXPECT_EQ(rd32(kColour + 8), 0x42424242u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    for (u32 r : {s0, s1, s2, s3, s4, ra}) EXPECT_EQ(o.ctx.gpr[r].lo, r == ra ? 0x1000u : harness::register_mark(r));
    EXPECT_EQ(o.cycles, 54u);
  }
}

TEST_F(IconTest, TheCallSequenceEndsInTheTailJumpWithItsRegisters) {
  harness::script(0x3639E0, {.v0 = 0xFFFFFFFF80000123});
  harness::script(0x3638F0, {.v0 = 0x4242});
  const harness::Outcome o = harness::checked_run(0x3D0620, {.init = from_marked(kSp, kGp)});
  ASSERT_EQ(call_targets(o), (std::vector<u32>{0x3CF608, 0x3637D0, 0x3639E0, 0x3CF160, 0x3638F0}));
  EXPECT_EQ(o.calls[0].a[0], 2u);
  EXPECT_EQ(o.calls[3].a[0], 9u);
  // The answer of 0x3639E0 is handed on as a full 64-bit register, upper half included.
  EXPECT_EQ(o.calls[3].a[1], 0xFFFFFFFF80000123u);
  EXPECT_EQ(o.calls[3].a[2], 150000u);
  // The tail jump sees what 0x3CF160 left in the argument registers.
  EXPECT_EQ(o.calls[4].a[0], 9u);
  EXPECT_EQ(o.calls[4].a[1], 0xFFFFFFFF80000123u);
  EXPECT_EQ(o.calls[4].a[2], 150000u);
  EXPECT_EQ(o.calls[4].depth + 1, o.calls[0].depth);  // a jump, at the routine's own depth
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0x4242u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
  // The frame is already released, but its memory still shows that ra was saved at its top.
  EXPECT_EQ(rd64(kSp - 0x10), 0x1000u);  // the ra saved in the frame
  EXPECT_EQ(o.cycles, 16u);
  harness::script(0x3639E0, {});
  harness::script(0x3638F0, {});
}

TEST_F(IconTest, TheEntrySweepEndsFromEveryEntryOfTheIconFamily) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> entries = harness::entries_in<L>({{0x3D0528, 0x3D0660}});
  EXPECT_EQ(entries.size() - 1, 10u);
  harness::Setup s{.init = from_marked(kSp, kGp,
                                       [](EeContext& c) {
                                         // Index 1 makes the word clear, when entered at its
                                         // start, store at 0x8852D4, the one record word the sweep
                                         // permits.
                                         c.gpr[a0].lo = 1;
                                         c.gpr[s2].lo = 3;
                                       }),
                   .writes = {{0x8852D4, 4}, {kDepth, 16}},
                   .frame = 0x60};
  const std::vector<std::string> failures = harness::sweep_entries<L>(entries, s);
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

}  // namespace
