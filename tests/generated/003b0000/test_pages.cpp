// The settings pages of unit 0x3B0000 (with the harness probes): the
// three-page screen with its page walk and the list page with its split
// frame counts. Unit 0x3C4000 is the shared text stand-in that keeps the
// stack words of each 0x3C6C60 call; every other unit, 0x3B4000 (0x3B6388) with them, is a
// recording stub. The page table at 0x51E300, the list record with its
// entries, the class words and the settings byte are fixtures.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "tests/generated/003b0000/unit_3b0000.h"
#include "tests/generated/common/text_stub.h"

TEXT_STUB_UNIT()

namespace {

using namespace unit_test;
using namespace u3b0000;

constexpr u32 kPages = 0x51E300, kList = 0x440D50, kClassTable = 0x51E110, kClassWords = 0x43A158;
constexpr u32 kBodies[6] = {0x3B2A2C, 0x3B2A3C, 0x3B2A4C, 0x3B2A60, 0x3B2A70, 0x3B2A84};
constexpr u32 kP = gp_at(-0x6362), kScroll = gp_at(-0x6346), kSaved = gp_at(-0x69C0);
constexpr u32 kRequest2 = gp_at(-0x6366);

void pages_fixture(u32 n) {
  for (u32 i = 0; i < 6; ++i) wr32(kPages + 4 * i, kBodies[i]);
  for (u32 i = 0; i < 33; ++i) wr32(kClassTable + 4 * i, 0x3B1EF4);  // every entry class 1
  for (u32 k = 0; k < 4; ++k) wr32(kClassWords + 4 * k, 0xC0000000 + 0x111 * k);
  std::memset(ram(kList), 0, 0x200);
  wr16(kList + 292, static_cast<u16>(n));
  // position j shows entry 7 - j; entry e: a frame count, two icons and a name
  for (u32 j = 0; j < 16; ++j) wr16(0x440E76 + 2 * j, static_cast<u16>(7 - j));
  for (u32 e = 0; e < 8; ++e) {
    wr32(0x440D58 + 12 * e, 0x80000000 + 1000 * e);
    ram(0x440D58 + 12 * e + 4)[0] = static_cast<u8>(0x90 + e);
    ram(0x440D58 + 12 * e + 5)[0] = static_cast<u8>(0xA0 + e);
  }
  wr32(kSaved, 0x12345678);
  std::memset(ram(gp_at(-0x6368)), 0, 3);
}

// The texts 0x3C6C60 is asked to draw and the set-up calls, in order.
std::vector<u32> drawn(const harness::Outcome& o) {
  std::vector<u32> t;
  for (const harness::StubCall& k : o.calls) {
    if (k.target == 0x3C6C60) t.push_back(static_cast<u32>(k.a[0]));
    if (k.target == 0x3C9388 || k.target == 0x3C9378 || k.target == 0x3C9368) t.push_back(k.target);
  }
  return t;
}

class Pages : public EveryUnitTest<kSp, kGp> {
 protected:
  void SetUp() override {
    EveryUnitTest::SetUp();
    text_stub::texts().clear();
  }
};

const harness::Spans kPageWrites = {{kP, 2}, {kScroll, 2}, {kSaved, 4}, {gp_at(-0x6368), 3}, {gp_at(-0x74CE), 2}};

TEST_F(Pages, ThePageValueWalksAndWrapsAndAnEvenValueEntersItsPage) {
  const struct {
    const char* what;
    u16 p;
    u32 bits;
    u16 after;
    bool request;
    std::vector<u32> drawn;  // the page's set-up call and title, then the screen's title
  } cases[] = {
      {"back from page 0 enters page 2", 1, 0x8000, 5, true, {0x3C9368, 0x51E290, 0x51E2E0}},
      {"forward from page 2 enters page 0", 5, 0x2000, 1, true, {0x3C9388, 0x51E1C8, 0x51E2E0}},
      {"forward from page 0 enters page 1", 1, 0x2000, 3, true, {0x3C9378, 0x51E238, 0x51E2E0}},
      {"back from page 1 enters page 0", 3, 0x8000, 1, true, {0x3C9388, 0x51E1C8, 0x51E2E0}},
      {"page 1 shown", 3, 0, 3, false, {0x51E238, 0x51E2E0}},
      {"both moves cancel", 5, 0xA000, 5, false, {0x51E290, 0x51E2E0}},
      {"an even value enters once", 4, 0, 5, false, {0x3C9368, 0x51E290, 0x51E2E0}},
      {"zero enters page 0", 0, 0x1000, 1, false, {0x3C9388, 0x51E1C8, 0x51E2E0}},
      {"six or more is page 0", 9, 0, 1, false, {0x3C9388, 0x51E1C8, 0x51E2E0}},
      {"a negative value is page 2", 0xFFF0, 0, 5, false, {0x3C9368, 0x51E290, 0x51E2E0}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = run(
        0x3B2978,
        [&](EeContext& c) {
          pages_fixture(0);
          ram(0x439C96)[0] = 0;
          wr16(kP, k.p);
          wr16(kScroll, 0x0002);
          c.gpr[a0].lo = k.bits;
          c.gpr[a1].lo = k.bits;
        },
        kPageWrites);
    EXPECT_EQ(rd16(kP), k.after);
    EXPECT_EQ(ram(kRequest2)[0], k.request ? 1 : 0);
    EXPECT_EQ(drawn(o), k.drawn);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u) << "no leave bit";
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

TEST_F(Pages, TheScreenDrawsItsIndicatorWhenTheSettingsByteIsSetAndEndsInTheLeaveTest) {
  for (const auto& [p, bits, shown] : {std::tuple<u16, u32, u8>{1, 0x0100, 1}, {3, 0x0400, 0x80}, {5, 0x0201, 2}}) {
    SCOPED_TRACE(p);
    const harness::Outcome o = run(
        0x3B2978,
        [&](EeContext& c) {
          pages_fixture(0);
          ram(0x439C96)[0] = shown;
          wr16(kP, p);
          wr16(kScroll, 0);
          wr16(gp_at(-0x74CE), 0x7777);
          c.gpr[a0].lo = 0x55;
          c.gpr[a1].lo = bits;
        },
        kPageWrites);
    std::vector<harness::StubCall> tail;
    for (const harness::StubCall& k : o.calls)
      if (k.target == 0x3DEB80 || k.target == 0x3DBCF0 || k.target == 0x3E5268) tail.push_back(k);
    ASSERT_EQ(tail.size(), 3u);
    EXPECT_EQ(tail[0].a[0], 0u);
    const u64 box[4] = {0, 389, 640, 48};
    for (u32 r = 0; r < 4; ++r) EXPECT_EQ(tail[1].a[r], box[r]);
    EXPECT_EQ(tail[1].t[0], 0xFFFEu);
    EXPECT_EQ(tail[1].t[1], 0x18181860u);
    const u64 mark[4] = {30, 390, p / 2u + 24, 0x60606080};
    for (u32 r = 0; r < 4; ++r) EXPECT_EQ(tail[2].a[r], mark[r]);
    // 0x3B18F8 with a0 = the bits and a1 = 0x6FF: these bits leave
    EXPECT_EQ(rd16(gp_at(-0x74CE)), 1);
    EXPECT_EQ(ram(gp_at(-0x6367))[0], 1);
    EXPECT_EQ(o.ctx.gpr[v0].lo, gp_at(-0x6368));
  }
}

// The mark's place reads the page value back as a signed halfword and halves
// it rounding toward zero: a call just before that leaves -5 there gives 22.
TEST_F(Pages, TheIndicatorHalvesASignedPageValueTowardZero) {
  harness::script(0x3DBCF0, {.writes = {{ram(kP), {0xFB, 0xFF}}}});
  const harness::Outcome o = run(
      0x3B2978,
      [&](EeContext& c) {
        pages_fixture(0);
        ram(0x439C96)[0] = 1;
        wr16(kP, 3);
        wr16(kScroll, 0);
        c.gpr[a0].lo = 0x55;
        c.gpr[a1].lo = 0x0400;
      },
      kPageWrites);
  harness::unscript(0x3DBCF0);
  ASSERT_EQ(call_targets(o).back(), 0x3E5268u);
  EXPECT_EQ(o.calls.back().a[2], 22u);
  EXPECT_EQ(rd16(kP), 0xFFFBu);
}

// The three words 0x3B6388 fills in the list page's frame.
constexpr u32 kSplit = kSp - 0x130 + 0x70;

TEST_F(Pages, TheListPageScrollsDrawsEachRowAndRestoresTheWord) {
  const struct {
    u32 n;
    u16 scroll;
    u32 bits;
    u16 stored;
    bool request;
    u32 mask_texts;  // the arrows drawn: 0x5F64A8 (up) and 0x5F64B0 (down) by the mask
  } cases[] = {
      {6, 0, 0x4000, 0, false, 2}, {7, 0, 0x4000, 1, true, 1},  {7, 1, 0x4000, 1, false, 1},
      {7, 1, 0x1000, 0, true, 2},  {7, 1, 0x5000, 1, false, 1}, {7, 0, 0x1000, 0, false, 2},
      {12, 3, 0, 3, false, 3},     {2, 0, 0, 0xFFFC, false, 1},
      {0x8000, 3, 0x4000, 4, true, 3},  // a count of 0x8000 is unsigned: no clamp
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.n << " " << k.scroll << " " << std::hex << k.bits);
    text_stub::texts().clear();
    harness::script(0x3B6388,
                    {.v0 = 0, .f0 = 0, .writes = {{ram(kSplit), {0x11, 0, 0, 0, 0x22, 0, 0, 0x80, 0x33, 0, 0, 0}}}});
    harness::script(0x3CBFA0, {.v0 = 0x5D, .f0 = 0, .writes = {}});
    const harness::Outcome o = run(
        0x3B2670,
        [&](EeContext& c) {
          pages_fixture(k.n);
          wr16(kScroll, k.scroll);
          wr16(gp_at(-0x74D8), 24);  // the arrows blink on
          c.gpr[a0].lo = k.bits;
        },
        kPageWrites);
    EXPECT_EQ(rd16(kScroll), k.stored);
    EXPECT_EQ(ram(kRequest2)[0], k.request ? 1 : 0);
    EXPECT_EQ(rd32(kSaved), 0x12345678u);
    std::vector<u32> want = {0x51E290};
    if (k.mask_texts & 1) want.push_back(0x5F64A8);
    if (k.mask_texts & 2) want.push_back(0x5F64B0);
    const u32 rows = k.n < 7 ? k.n : 6;
    for (u32 r = 0; r < rows; ++r) {
      want.push_back(0x51E0B8);
      want.push_back(0x51E2A8);
    }
    EXPECT_EQ(drawn(o), want);
    // the rows of the plain run
    const std::size_t first = text_stub::texts().size() - 2 * rows;
    const i32 q = static_cast<i16>(k.stored);
    std::size_t call = 0;
    for (u32 r = 0; r < rows; ++r) {
      SCOPED_TRACE(r);
      const u32 j = static_cast<u32>(q + static_cast<i32>(r)), y = 130 + 50 * r;
      const u32 e = rd16(0x440E76 + 2 * j), at = 0x440D58 + 12 * e;
      const u32* w = text_stub::texts()[first + 2 * r + 1].stack;
      const u32 cls = j > 32 ? 3 : 1;  // a position before the list's start is class 3
      const u32 stack[13] = {y,     0xC0000000 + 0x111 * cls, 11, 260, 0x11, 0x80000022, 0x33, 460, y - 6, 10, 5, 6,
                             at + 6};
      for (u32 i = 0; i < 13; ++i) EXPECT_EQ(w[i], stack[i]) << "sp+" << 8 * i;
      while (o.calls[call].target != 0x3B6388) ++call;
      EXPECT_EQ(o.calls[call].a[0], sx(rd32(at)));
      EXPECT_EQ(o.calls[call].a[1], kSplit);
      EXPECT_EQ(o.calls[call].a[2], kSplit + 4);
      EXPECT_EQ(o.calls[call].a[3], kSplit + 8);
      const harness::StubCall& text = o.calls[call + 1];
      EXPECT_EQ(text.a[2], y - 4);
      EXPECT_EQ(text.t[2], sx(j + 1));
      const harness::StubCall* icons = &o.calls[call + 2];
      EXPECT_EQ(icons[0].a[0], ram(at + 4)[0]);
      EXPECT_EQ(icons[1].a[1], 0x5Du);
      EXPECT_EQ(icons[1].a[3], 160u);
      EXPECT_EQ(icons[2].a[0], ram(at + 5)[0]);
      EXPECT_EQ(icons[3].a[3], 210u);
      EXPECT_EQ(icons[3].t[0], y - 46);
      ++call;
    }
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

TEST_F(Pages, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> entries = harness::entries_in<L>({{0x3B2670, 0x3B2B30}});
  EXPECT_EQ(entries.size() - 1, 33u);
  harness::Setup s{.init = from_marked(kSp, kGp,
                                       [](EeContext& c) {
                                         pages_fixture(7);
                                         for (u32 off = 0; off < 0x130; off += 8) wr64(kSp + off, 0x1000);
                                         wr32(kSp + 0x7C, 6);
                                         wr32(kSp + 0x84, kSp + 0x70);
                                         wr32(kSp + 0x88, kSp + 0x74);
                                         wr32(kSp + 0x8C, kSp + 0x78);
                                         const std::pair<u32, u64> regs[] = {
                                             {a0, 0},   {a1, 0}, {s0, 0x440D58}, {s1, 0x440E76},
                                             {s2, 180}, {s3, 1}, {s4, 1},        {s5, 0x440D58},
                                             {s6, 1},   {s7, 6}, {fp, 0x51E1E8}};
                                         for (const auto& [r, v] : regs) c.gpr[r].lo = v;
                                       }),
                   .writes = kPageWrites + harness::Spans{{kSplit, 12}},
                   .frame = 0x130};
  const std::vector<std::string> failures = harness::sweep_entries<L>(entries, s);
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

TEST_F(Pages, EntriesOutsideTheWrittenRoutinesStillMiss) {
  EXPECT_EQ(expect_misses_outside<L>(written()), L::count - (written().size() - 1));
}

}  // namespace
