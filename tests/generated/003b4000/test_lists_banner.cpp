// The banner of the two-sided list screen 0x3B6C68 of unit 0x3B4000 with the
// real 0x35A1E8 of unit 0x358000 on fixture icon rows: a row's bit stands
// when none of its bytes at +0x52 + 30 r is 2. Unit 0x3B0000 runs real too;
// unit 0x3C4000 is the text stand-in, every other unit a recording stub.
#include <gtest/gtest.h>

#include <vector>

#include "tests/generated/003b4000/list_screen.h"
#include "tests/generated/common/text_stub.h"

TEXT_STUB_UNIT()

namespace {

using namespace unit_test;
using namespace u3b4000;
using namespace list_screen;

TEST(ListBanner, TheRealRowTestChoosesTheBanner) {
  use_every_unit();
  struct Case {
    const char* what;
    std::vector<u8> row0, row1;  // the bytes +0x52 + 30 r, one an icon
    u8 kind, count;
    u32 format, t0, t2;
  };
  const Case cases[] = {
      {"no 2 in either row: 3", {1, 7}, {9}, 7, 4, 0x51E610, 232, 0},
      {"a 2 in row 0 only, kind 2: r = 2", {7, 2}, {9}, 2, 4, 0x51E680, 134, 1},
      {"a 2 in row 1 only, kind 2: r = 1", {7}, {2, 2}, 2, 4, 0x51E680, 134, 2},
      {"a 2 in row 1 only, count 0: r = 1 = count + 1", {7}, {3, 2}, 7, 0, 0x51E698, 153, 0},
      {"a 2 in both rows: r = 0", {2}, {0x82, 2}, 7, 0xFF, 0x51E6B0, 179, 0},
      {"no icons at all: 3", {}, {}, 7, 4, 0x51E610, 232, 0},
  };
  const RowData a{{3, 4, 5, 6}, {2, 2}, {0, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    text_stub::texts().clear();
    State s;
    s.done = 1;
    s.timer = 2000;
    for (u32 i = 0; i < 15; ++i) s.hx[i] = 150;
    harness::Setup st = screen_setup(s, {a, a, a}, {});
    const auto base = st.init;
    st.init = [base, k](EeContext& c) {
      base(c);
      ram(kRec + 0x1A)[0] = k.kind;
      ram(kRec + 0x1C)[0] = k.count;
      const std::vector<u8>* rows[2] = {&k.row0, &k.row1};
      for (u32 r = 0; r < 2; ++r) {
        ram(kRec + 0x5D + 30 * r)[0] = static_cast<u8>(rows[r]->size());
        for (std::size_t j = 0; j < rows[r]->size(); ++j) {
          ram(kRec + 0x42 + 30 * r + j)[0] = 0;      // code 8 j + 1: the fixture icons
          ram(kRec + 0x4A + 30 * r + j)[0] = 1;
          ram(kRec + 0x52 + 30 * r + j)[0] = (*rows[r])[j];
        }
      }
    };
    st.writes.push_back({gp_at(-0x743C), 2});
    harness::checked_run(0x3B6C68, st);
    const std::vector<text_stub::Text>& all = text_stub::texts();
    const std::vector<text_stub::Text> t(all.end() - static_cast<std::ptrdiff_t>(all.size() / 4), all.end());
    ASSERT_EQ(t.size(), 1u + 6 + 1 + 3);
    const text_stub::Text& b = t[7];
    EXPECT_EQ(b.format, k.format);
    EXPECT_EQ(b.t0, k.t0);
    EXPECT_EQ(b.a3, k.format == 0x51E610 ? 2u : 19u);
    if (k.format == 0x51E680) {
      EXPECT_EQ(b.t2, k.t2);
    }
  }
}

}  // namespace
