// The two quad templates of unit 0x3BC000 (with the harness probes), copied
// to the stack, moved within their 16-bit fields and sent through the quad
// routine 0x3BB680 (a recording stub); the templates are game data: the
// test's fixtures. Also the entry sweep over the unit's written routines and
// the misses of the rest.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x3BC000>;

constexpr u32 kSp = 0x1F0000, kGp = 0x600000;
constexpr u32 kByArg = 0x3BDF80, kByXY = 0x3BE038, kQuad = 0x3BB680;
constexpr u32 kTemplateA = 0x440148, kTemplateB = 0x440028, kBytes = 0x48;
constexpr u32 kCopy = kSp - 0x60;  // the frame's copy at sp+0x00

using Block = std::array<u8, kBytes>;

// A template with every byte distinct and the four vertices' X (+0x08) and
// Y (+0x0A) halfwords chosen so that some additions carry past 0xFFFF.
Block fixture(u8 seed, const std::array<u16, 4>& xs, const std::array<u16, 4>& ys) {
  Block b;
  for (u32 i = 0; i < kBytes; ++i) b[i] = static_cast<u8>(seed + 7 * i);
  for (u32 v = 0; v < 4; ++v) {
    std::memcpy(&b[0x10 * v + 0x08], &xs[v], 2);
    std::memcpy(&b[0x10 * v + 0x0A], &ys[v], 2);
  }
  return b;
}

u16 half(const Block& b, u32 off) {
  u16 h;
  std::memcpy(&h, &b[off], 2);
  return h;
}

// The template moved: every X by dx, every Y by dy, within 16 bits.
Block moved(Block b, u32 dx, u32 dy) {
  for (u32 v = 0; v < 4; ++v) {
    const u16 x = static_cast<u16>(half(b, 0x10 * v + 0x08) + dx), y = static_cast<u16>(half(b, 0x10 * v + 0x0A) + dy);
    std::memcpy(&b[0x10 * v + 0x08], &x, 2);
    std::memcpy(&b[0x10 * v + 0x0A], &y, 2);
  }
  return b;
}

const Block kA = fixture(0x11, {0x0100, 0xFF80, 0xFDA0, 0x7FF0}, {0x8000, 0xFFFF, 0x0010, 0x1234});
const Block kB = fixture(0x83, {0xFFF0, 0x0000, 0x8000, 0xF000}, {0xFF00, 0x0FF0, 0xFFFF, 0x0001});

class Templates : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
  }

  static harness::Outcome run(u32 routine, std::function<void(EeContext&)> more) {
    return harness::checked_run(routine, {.init = from_marked(kSp, kGp,
                                                              [more](EeContext& c) {
                                                                std::memcpy(ram(kTemplateA), kA.data(), kBytes);
                                                                std::memcpy(ram(kTemplateB), kB.data(), kBytes);
                                                                std::memset(ram(kSp - 0x100), 0xCC, 0x100);
                                                                more(c);
                                                              }),
                                          .memory = {{ram(kTemplateB), kTemplateA - kTemplateB + kBytes}, {ram(kSp - 0x100), 0x100}}});
  }

  static Block copy() {
    Block b;
    std::memcpy(b.data(), ram(kCopy), kBytes);
    return b;
  }
};

TEST_F(Templates, TheFirstTemplateMovesByOneOfTwoOffsets) {
  for (const u64 arg : {u64{0}, u64{1}, sx(0x80000000)}) {
    SCOPED_TRACE(arg);
    const harness::Outcome o = run(kByArg, [arg](EeContext& c) { c.gpr[a0].lo = arg; });
    EXPECT_EQ(copy(), moved(kA, arg == 0 ? 0x260 : 0x1660, 0)) << "the copy, every byte";
    EXPECT_EQ(rd32(kCopy + kBytes), 0xCCCCCCCCu) << "nothing past the copy";
    EXPECT_EQ(rd32(kCopy - 4), 0xCCCCCCCCu);
    EXPECT_EQ(std::memcmp(ram(kTemplateA), kA.data(), kBytes), 0) << "the template is only read";
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kQuad}));
    EXPECT_EQ(o.calls[0].a[0], kCopy);
    EXPECT_EQ(o.calls[0].a[1], 0xFFEE0u);
    EXPECT_EQ(o.calls[0].a[2], 0u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(rd64(kSp - 0x10), 0x1000u) << "ra saved at sp+0x50";
    EXPECT_EQ(o.cycles, 7u + 2 * 13 + 23 + 3);
  }
}

TEST_F(Templates, TheSecondTemplateMovesByXAndY) {
  const struct {
    i32 x, y;
    u32 depth;
  } cases[] = {{0, 0, 0x12340}, {10, -3, 0x80000010}, {0x1000, 0x0FFF, 0xFFFF0}, {-1, 1, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.x << ", " << k.y);
    const harness::Outcome o = run(kByXY, [&k](EeContext& c) {
      c.gpr[a0].lo = sx(static_cast<u32>(k.x));
      c.gpr[a1].lo = sx(static_cast<u32>(k.y));
      wr32(kGp - 0x69C0, k.depth);
    });
    EXPECT_EQ(copy(), moved(kB, static_cast<u32>(k.x) << 4, static_cast<u32>(k.y) << 4));
    EXPECT_EQ(rd32(kCopy + kBytes), 0xCCCCCCCCu);
    EXPECT_EQ(std::memcmp(ram(kTemplateB), kB.data(), kBytes), 0);
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kQuad}));
    EXPECT_EQ(o.calls[0].a[0], kCopy);
    EXPECT_EQ(o.calls[0].a[1], sx(k.depth)) << "the depth word as LW leaves it";
    EXPECT_EQ(o.calls[0].a[2], 0u);
    EXPECT_EQ(o.cycles, 9u + 2 * 13 + 30 + 3);
  }
}

// ---- the unit as a whole --------------------------------------------------------

constexpr u32 kFirst = 0x3BDEB8, kEnd = 0x3BE118;

TEST_F(Templates, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  const std::vector<u32> mine = harness::entries_in<L>({{kFirst, kEnd}});
  EXPECT_EQ(mine.size() - 1, 13u);
  const harness::Setup s{.init =
                             [](EeContext& c) {
                               c.gpr[sp].lo = kSp;
                               c.gpr[gp].lo = kGp;
                               c.gpr[a0].lo = 0x100000;
                               // The copy loops' pointers, for an entry at their heads.
                               c.gpr[v0].lo = harness::sweep_address() == 0x3BDF9C ? kTemplateA : kTemplateB;
                               c.gpr[a1].lo = kTemplateA + 0x40;
                               if (harness::sweep_address() == 0x3BE05C) c.gpr[a0].lo = kTemplateB + 0x40;
                               c.gpr[v1].lo = kSp - 0x60;
                               wr64(kSp + 0x50, 0x1000);
                             },
                         .max_dispatches = 1000,
                         .writes = {{kGp - 0x74D0, 4}, {kGp - 0x629C, 4}},
                         .frame = 0x60};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

TEST_F(Templates, TheUnitsOtherEntriesStillMiss) {
  // The written ranges of the unit, each with its entry count.
  const std::vector<u32> mine = harness::entries_in<L>({
      {0x3BC000, 0x3BC508},  // the status panel: 20
      {0x3BC508, 0x3BC540},  // the captions' layout check: 1
      {0x3BC540, 0x3BC600},  // the pass over both sides: 8
      {0x3BC600, 0x3BCBA0},  // the captions: 40
      {0x3BCBA0, 0x3BCFB8},  // the overlay and timed sequences: 46
      {0x3BCFB8, 0x3BD2E0},  // the slot scan and the entry lists: 22
      {0x3BD2E0, 0x3BDEB8},  // the menu routine: 94
      {kFirst, kEnd},  // the mode tests and the templates: 13
      {0x3BE118, 0x3BE8C0},  // the slot rows and the status panels: 36
      {0x3BE8C0, 0x3BF080},  // the name plates and the icon pairs: 45
      {0x3BF080, 0x3BF7D0},  // the frames, colour bars and gauges: 26
      {0x3BF7D0, 0x3BFA40},  // the list cursor: 24
      {0x3BFA40, 0x3BFDC8},  // the timeline: 38
      {0x3BFDC8, 0x3BFF40},  // the timeline accessors: 16
      {0x3BFF40, 0x3C0000},  // the flag scan and the unit's tail: 7
  });
  EXPECT_EQ(expect_misses_outside<L>(mine), L::count - 20 - 1 - 8 - 40 - 46 - 22 - 94 - 13 - 36 - 45 - 26 - 24 - 38 - 16 - 7);
}

}  // namespace
