// The screen-position page as its caller in unit 0x3B0000 runs it: the
// title screen 0x3B1E78 hands its argument registers on to the page, and the
// page's closing jump to the text routine returns into the title screen,
// which then draws its title. Both units real (the label routine 0x3B15F8
// among them), every other unit a recording stub. The offsets, the flag and
// the input bits are fixtures.
#include <gtest/gtest.h>

#include <vector>

#include "tests/generated/003b4000/unit_3b4000.h"

namespace {

using namespace unit_test;
using namespace u3b4000;

constexpr u32 kX = 0x439C94, kY = 0x439C95, kShown = gp_at(-0x6348);

using Caller = EveryUnitTest<kSp, kGp>;

TEST_F(Caller, TheTitleScreenRunsThePageAndDrawsItsTitleAfterThePagesLastText) {
  const struct {
    const char* what;
    u64 m, b;
    i8 x, y, x_after, y_after;
    std::vector<u32> sounds;
  } cases[] = {
      {"a step right and the reset", 1u << 13, 0x10, 43, -7, 0, 0, {0x103F, 0x1040}},
      {"a refused step down", 1u << 14, 0, 5, 22, 5, 22, {}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    const harness::Outcome o = run(
        0x3B1E78,
        [&k](EeContext& c) {
          ram(kX)[0] = static_cast<u8>(k.x);
          ram(kY)[0] = static_cast<u8>(k.y);
          wr16(kShown, 1);
          c.gpr[a0].lo = k.m;
          c.gpr[a1].lo = k.b;
        },
        {{kX, 2}, {kShown, 2}});
    EXPECT_EQ(static_cast<i8>(ram(kX)[0]), k.x_after);
    EXPECT_EQ(static_cast<i8>(ram(kY)[0]), k.y_after);
    EXPECT_EQ(rd16(kShown), 1u);
    const std::vector<u32> t = call_targets(o);
    ASSERT_GE(t.size(), k.sounds.size() + 3);
    for (std::size_t i = 0; i < k.sounds.size(); ++i) {
      EXPECT_EQ(t[i], 0x374CD8u) << i;
      EXPECT_EQ(o.calls[i].a[0], k.sounds[i]) << i;
    }
    EXPECT_EQ(t[k.sounds.size()], 0x399328u);
    // the page's closing text, then the title: the jump came back here
    const harness::StubCall& last_page_text = o.calls[t.size() - 2];
    const harness::StubCall& title = o.calls.back();
    EXPECT_EQ(last_page_text.target, 0x3C6C60u);
    EXPECT_EQ(last_page_text.a[0], 0x5F64D0u);
    EXPECT_EQ(last_page_text.a[2], 416u);
    EXPECT_EQ(title.target, 0x3C6C60u);
    EXPECT_EQ(title.a[0], 0x51E0F0u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u) << "the title screen stays";
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

}  // namespace
