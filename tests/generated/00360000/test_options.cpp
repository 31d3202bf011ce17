// The main dialog's option rows of unit 0x360000 (with the harness probes)
// on a fixture option table and label table: the draws of 0x3C6C60 and
// 0x3DBCF0 through the shared stand-ins that keep t0..t2, the rest of the
// drawing units recording stubs, 0x3B1468 scripted for the byte at 0x439C96.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "generated/units/common/dialog_records.h"
#include "tests/generated/common/dialog_run.h"
#include "tests/generated/00360000/draw_standins.h"

namespace {

using namespace unit_test;
using u13_draw::Draw;
using L = kit::UnitInfo<0x360000>;

constexpr u32 kDraw = 0x360670;
constexpr u32 kRecord = dialog_records::dialog::kRecord, kRecordBytes = 0xA8;
constexpr u32 kOptions = 0x416040, kToggleLabels = 0x416070;
constexpr u32 kMark = 0x3B4D20, kText = 0x3C6C60, kToggleMark = 0x3BB890, kPanelAllowed = 0x3B1468,
              kFrameStart = 0x3DEB80, kPanel = 0x3DBCF0, kToggleItem = 0x3E08D0, kItemText = 0x3E5268;

// Row r: the state it selects (16: the toggle row), the lower panel's item, the label.
void place_row(u32 r, u32 state, u32 item, u32 label) {
  wr32(kOptions + 12 * r, state);
  wr32(kOptions + 12 * r + 4, item);
  wr32(kOptions + 12 * r + 8, label);
}


class Options : public UnitTest<0x360000, 0x3B4000, 0x3C4000, 0x3B8000, 0x3B0000, 0x3DC000, 0x3D8000, 0x3E0000,
                                0x3E4000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
    std::memset(ram(kRecord), 0, kRecordBytes);
    place_row(0, 5, 0x301, 0xA0);
    place_row(1, 16, 0x302, 0xA1);
    place_row(2, 8, 0, 0xA2);
    place_row(3, 12, 0x304, 0xA3);
    wr32(kToggleLabels, 0xB0);
    wr32(kToggleLabels + 4, 0xB1);
    wr32(kToggleLabels + 4 * 0x81, 0xB2);  // option byte 0x81, unsigned
  }
  // The byte at 0x439C96 as 0x3B1468 answers it.
  static void allow_panel(bool panel) {
    harness::Script s;
    s.v0 = panel ? 1 : 0;
    harness::script(kPanelAllowed, s);
  }
  static harness::Outcome draw(u32 selection, u8 option, bool panel) {
    allow_panel(panel);
    wr32(kRecord + 0x08, selection);
    *ram(kRecord + 0x18) = option;
    return u13_dialog::run_on(kDraw, {{kRecord, kRecordBytes}},
                              [](EeContext& c) {
                                u13_draw::draws().clear();
                                c.gpr[a0].lo = kRecord;
                              });
  }
};

// Each row's label at y = 90 + 30r (t1 = 11 for the selected row, marked
// first), the toggle row's value, the caption, then the lower panel.
TEST_F(Options, RowsToggleValueCaptionAndPanel) {
  const struct {
    const char* what;
    u32 selection;
    u8 option;
    bool panel;
    bool panel_item;  // the selected row has a lower panel item
  } cases[] = {
      {"row 0 selected", 0, 0, true, true},
      {"the toggle row selected, option 1", 1, 1, true, true},
      {"a row without panel item", 2, 1, true, false},
      {"no lower half", 3, 0, false, true},
      {"option byte 0x81", 1, 0x81, true, true},
      // Selection -1: no row marked, the entry below the table (its state
      // 0, no item) for the toggle test and the panel.
      {"selection -1", 0xFFFFFFFF, 0, true, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = draw(k.selection, k.option, k.panel);
    const bool toggle_selected = k.selection == 1;
    std::vector<Draw> want;
    std::vector<u32> calls;
    for (u32 r = 0; r < 4; ++r) {
      const u32 y = 90 + 30 * r;
      if (r == k.selection) calls.push_back(kMark);
      calls.push_back(kText);
      want.push_back({kText, {0x4FC250, 0x28, y, 10, 4, r == k.selection ? 11u : 5u, 0xA0u + r}});
      if (r == 1) {
        calls.push_back(kText);
        want.push_back({kText, {0x4FC250, 0xD7, y, 10, 4, k.option ? 12u : 16u, rd32(kToggleLabels + 4 * k.option)}});
        if (toggle_selected) calls.push_back(kToggleMark);
      }
    }
    calls.push_back(kText);
    want.push_back({kText, {0x4FC260, 0x97, 0x28, 10, 5, 0x13, want.back().args[6]}});
    calls.push_back(kPanelAllowed);
    if (k.panel) {
      calls.insert(calls.end(), {kFrameStart, kPanel});
      want.push_back({kPanel, {0, 0x185, 0x280, 0x30, 0xFFFE, 0x18181860, want.back().args[6]}});
      if (k.panel_item) {
        if (toggle_selected) calls.push_back(kToggleItem);
        calls.push_back(kItemText);
      }
    }
    EXPECT_EQ(unit_test::call_targets(o), calls);
    // t2 of the caption and the panel is whatever the registers held: compare the rest.
    ASSERT_EQ(u13_draw::draws().size(), want.size());
    for (u32 i = 0; i < want.size(); ++i) {
      const Draw& d = u13_draw::draws()[i];
      EXPECT_EQ(d.target, want[i].target) << i;
      const u32 n = want[i].target == kPanel || i + 1 == (k.panel ? want.size() - 1 : want.size()) ? 6 : 7;
      for (u32 j = 0; j < n; ++j) EXPECT_EQ(d.args[j], want[i].args[j]) << "draw " << i << " arg " << j;
    }
    for (const harness::StubCall& c : o.calls) {
      if (c.target == kMark) {
        EXPECT_EQ(c.a[0], 0xA0u + k.selection);
        EXPECT_EQ(c.a[1], 90u + 30 * k.selection);
        EXPECT_EQ(c.a[2], 0u);
      }
      const std::vector<u64> args = {c.a[0], c.a[1], c.a[2], c.a[3]};
      if (c.target == kToggleMark) {
        EXPECT_EQ(args, (std::vector<u64>{1, 0x113, 90 + 30, 5}));
      }
      if (c.target == kToggleItem) {
        EXPECT_EQ(c.a[0], k.option);
      }
      if (c.target == kItemText) {
        EXPECT_EQ(args, (std::vector<u64>{0x1E, 0x186, 0x301u + k.selection, 0x60606080}));
      }
      if (c.target == kFrameStart) {
        EXPECT_EQ(c.a[0], 0u);
      }
    }
    // Rows: 29 each, 7 more selected, 19 more the toggle row, 7 more when
    // it is selected; 16 of frame, 12 to the 0x3B1468 test, then 12 to
    // return, or 18 to the item test and 12 or 4 (+4 for the toggle) and 17.
    u64 cycles = 16 + 4 * 29 + (k.selection < 4 ? 7 : 0) + 19 + (toggle_selected ? 7 : 0) + 12;
    if (!k.panel) cycles += 12;
    else if (!k.panel_item) cycles += 18 + 12;
    else cycles += 18 + 4 + (toggle_selected ? 4 : 0) + 17;
    EXPECT_EQ(o.cycles, cycles);
    EXPECT_EQ(o.ctx.gpr[sp].lo, u13_dialog::kSp);
    if (k.panel) {
      EXPECT_EQ(o.ctx.hi.lo, k.selection == 0xFFFFFFFF ? sx(0xFFFFFFFF) : 0u) << "HI of the selection times 12";
    }
  }
}

TEST_F(Options, EveryEntryStartsAtItsOwnLabel) {
  allow_panel(true);
  EXPECT_TRUE(u13_dialog::sweep_clean<L>({{0x360670, 0x3608B8}},
                                         [](EeContext& c) {
                                           c.gpr[a0].lo = kRecord;
                                           c.gpr[s2].lo = kRecord;
                                           c.gpr[fp].lo = kOptions + 8;
                                           c.gpr[s1].lo = kOptions;
                                           c.gpr[s4].lo = 3;
                                         },
                                         {}, 0xA0));
}

}  // namespace
