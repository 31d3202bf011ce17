/*
 * Follows a picture from the display registers to finished pixels. display_geometry picks the
 * circuit and its size, read_display copies that area out of local memory, and
 * read_display_deinterlaced averages it with the field kept from its previous call, so the order
 * of calls matters in those tests. The rest covers the register snapshot, the presenter's refusal
 * outside GPU-only mode, and the limit on how far post_present may run ahead of drain_commands.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "gs/command_ring.h"
#include "gs/display.h"
#include "gs/gs.h"
#include "gs/local_memory.h"
#include "gs/ring_consumer.h"
#include "runtime/options.h"
#include "tests/support/env.h"

namespace {

namespace gs = ps2::gs;
using gs::DisplayRegs;

// The magnifications and sizes are stored minus one. A width field of 2559 with magh 3 therefore
// means 2560 / 4 = 640 pixels.
u64 display(u32 dx, u32 dy, u32 magh, u32 magv, u32 dw, u32 dh) {
  return u64{dx} | (u64{dy} << 12) | (u64{magh} << 23) | (u64{magv} << 27) | (u64{dw} << 32) |
         (u64{dh} << 44);
}

// The buffer width fbw is in units of 64 pixels; dbx and dby are the pixel where reading starts.
u64 dispfb(u32 fbp, u32 fbw, u32 psm, u32 dbx, u32 dby) {
  return u64{fbp} | (u64{fbw} << 9) | (u64{psm} << 15) | (u64{dbx} << 32) | (u64{dby} << 43);
}

// Circuit 1 showing a w x h picture at magnification 1 from a 64-wide buffer.
DisplayRegs small_picture(u32 w, u32 h, u32 psm, u64 smode2 = 0) {
  DisplayRegs r{};
  r.pmode = 1;
  r.smode2 = smode2;
  r.dispfb1 = dispfb(0, 1, psm, 0, 0);
  // Both sizes must be at least 1, because 0 would wrap round and spill into the neighbouring
  // fields.
  r.display1 = display(0, 0, 0, 0, w - 1, h - 1);
  return r;
}

struct GeometryCase {
  const char* name;
  bool pal;
  u64 pmode;
  u64 smode2;
  u64 display1;
  u64 display2;
  bool shown;
  u32 circuit;
  // Lines on screen, before vertical magnification is divided out; height is the value after it.
  u32 lines;
  u32 width;
  u32 height;
  bool field_mode;
};

// In the first case 2560 / 4 gives width 640. Its 448 lines are cut to the 240 of a progressive
// NTSC picture, and magnification 2 leaves a height of 120. A start below the last line still
// counts as shown, with zero lines. Field mode needs both low bits of smode2, so 1 or 2 alone
// leaves it off.
TEST(GsDisplayGeometry, FollowsTheDisplayRegisters) {
  const GeometryCase cases[] = {
      {"ntsc progressive, magnified", false, 1, 0, display(0, 25, 3, 1, 2559, 447), 0, true, 1, 240,
       640, 120, false},
      {"pal interlaced below the top", true, 1, 1, display(0, 80, 0, 0, 639, 1023), 0, true, 1, 504,
       640, 504, false},
      {"pal interlaced at the top", true, 1, 3, display(0, 72, 0, 0, 639, 1023), 0, true, 1, 576, 640,
       576, true},
      {"both circuits show circuit 2", true, 3, 0, display(0, 0, 0, 0, 99, 9),
       display(0, 0, 1, 0, 511, 199), true, 2, 200, 256, 200, false},
      {"circuit 1 alone", true, 1, 0, display(0, 0, 0, 0, 99, 9), display(0, 0, 0, 0, 511, 199), true,
       1, 10, 100, 10, false},
      {"no circuit", true, 0, 0, display(0, 0, 0, 0, 99, 9), 0, false, 0, 0, 0, 0, false},
      {"start below every line", false, 1, 0, display(0, 400, 0, 0, 639, 223), 0, true, 1, 0, 640, 0,
       false},
      {"fields need INT and FFMD", true, 1, 2, display(0, 0, 0, 0, 9, 9), 0, true, 1, 10, 10, 10,
       false},
  };
  for (const GeometryCase& c : cases) {
    SCOPED_TRACE(c.name);
    DisplayRegs r{};
    r.pmode = c.pmode;
    r.smode2 = c.smode2;
    r.display1 = c.display1;
    r.display2 = c.display2;
    const gs::DisplayGeometry g = gs::display_geometry(r, c.pal);
    EXPECT_EQ(g.shown, c.shown);
    // With no circuit on, the remaining fields are not compared and the zeros in that row carry no
    // meaning.
    if (!c.shown) continue;
    EXPECT_EQ(g.circuit, c.circuit);
    EXPECT_EQ(g.lines, c.lines);
    EXPECT_EQ(g.width, c.width);
    EXPECT_EQ(g.height, c.height);
    EXPECT_EQ(g.field_mode, c.field_mode);
  }
}

TEST(GsDisplaySnapshot, CarriesFieldInSmode2Bit63) {
  gs::priv_regs.pmode = 1;
  // Bit 63 is set here on purpose: the snapshot must replace it with priv_regs.field, so it reads
  // 0 while the field is 0.
  gs::priv_regs.smode2 = 3 | (u64{1} << 63);
  // Different values in each register would expose a mix-up between the two circuits.
  gs::priv_regs.dispfb[0] = 11;
  gs::priv_regs.dispfb[1] = 12;
  gs::priv_regs.display[0] = 13;
  gs::priv_regs.display[1] = 14;
  gs::priv_regs.field = 0;
  DisplayRegs d = gs::display_snapshot();
  EXPECT_EQ(d.smode2, 3u);
  gs::priv_regs.field = 1;
  d = gs::display_snapshot();
  EXPECT_EQ(d.smode2, 3u | (u64{1} << 63));
  EXPECT_EQ(d.pmode, 1u);
  EXPECT_EQ(d.dispfb1, 11u);
  EXPECT_EQ(d.dispfb2, 12u);
  EXPECT_EQ(d.display1, 13u);
  EXPECT_EQ(d.display2, 14u);
}

class GsReadDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    // The option is global and decides how many lines fit, so it is fixed here instead of left to
    // an earlier test.
    ps2::options.pal = true;
    gs::init();
    std::fill(gs::local_memory(), gs::local_memory() + gs::kLocalMemorySize, u8{0});
  }
};

TEST_F(GsReadDisplay, ThirtyTwoBitPixelsGetOpaqueAlpha) {
  // Each pixel holds its own coordinates, Y in the second byte and X in the lowest, so a wrong row
  // or column shows up in the value. The 0x12 on top must be replaced by 0xFF.
  for (u32 y = 0; y < 4; ++y)
    for (u32 x = 0; x < 8; ++x) gs::write_pixel(gs::PSMCT32, 0, 1, x, y, (y << 8) | x | 0x12000000);
  std::vector<u32> px;
  u32 w = 0, h = 0;
  ASSERT_TRUE(gs::read_display(small_picture(8, 4, gs::PSMCT32), px, w, h));
  ASSERT_EQ(w, 8u);
  ASSERT_EQ(h, 4u);
  ASSERT_EQ(px.size(), 32u);
  for (u32 y = 0; y < 4; ++y)
    for (u32 x = 0; x < 8; ++x) EXPECT_EQ(px[y * 8 + x], 0xFF000000u | (y << 8) | x) << x << "," << y;
}

TEST_F(GsReadDisplay, SixteenBitChannelsExpand) {
  // R 31, G 1, B 16, A 0.
  const u32 p = 31u | (1u << 5) | (16u << 10);
  gs::write_pixel(gs::PSMCT16, 0, 1, 0, 0, p);
  // Only the alpha bit is set, and the result is opaque black all the same.
  gs::write_pixel(gs::PSMCT16, 0, 1, 1, 0, 0x8000);
  std::vector<u32> px;
  u32 w = 0, h = 0;
  ASSERT_TRUE(gs::read_display(small_picture(2, 1, gs::PSMCT16), px, w, h));
  // Five-bit channels are shifted up by three with the low bits left zero: 31 becomes 0xF8, 1
  // becomes 0x08 and 16 becomes 0x80.
  EXPECT_EQ(px[0], 0xFF000000u | (0x80u << 16) | (0x08u << 8) | 0xF8u);
  EXPECT_EQ(px[1], 0xFF000000u);
}

TEST_F(GsReadDisplay, StartsAtDbxDbyAndDoublesRowsInFieldMode) {
  for (u32 y = 0; y < 8; ++y)
    for (u32 x = 0; x < 8; ++x) gs::write_pixel(gs::PSMCT32, 0, 1, x, y, (y << 8) | x);
  DisplayRegs r = small_picture(2, 4, gs::PSMCT32, 3);
  r.dispfb1 = dispfb(0, 1, gs::PSMCT32, 3, 2);
  std::vector<u32> px;
  u32 w = 0, h = 0;
  ASSERT_TRUE(gs::read_display(r, px, w, h));
  ASSERT_EQ(w, 2u);
  ASSERT_EQ(h, 4u);
  // In field mode a picture of four rows takes two rows from memory and shows each twice. Starting
  // at DBY 2, these are rows 2 and 3; columns start at DBX 3.
  const u32 rows[4] = {2, 2, 3, 3};
  for (u32 i = 0; i < 4; ++i)
    for (u32 j = 0; j < 2; ++j) EXPECT_EQ(px[i * 2 + j] & 0xFFFFFF, (rows[i] << 8) | (3 + j));
}

TEST_F(GsReadDisplay, UnusableSettingsShowNothing) {
  std::vector<u32> px;
  u32 w = 0, h = 0;
  DisplayRegs none = small_picture(8, 8, gs::PSMCT32);
  none.pmode = 0;
  EXPECT_FALSE(gs::read_display(none, px, w, h));
  DisplayRegs too_wide = small_picture(8, 8, gs::PSMCT32);
  too_wide.display1 = display(0, 0, 0, 0, 4095, 7);  // 4096 wide
  EXPECT_FALSE(gs::read_display(too_wide, px, w, h));
  DisplayRegs no_lines = small_picture(8, 8, gs::PSMCT32);
  // The start lies below the last line, which leaves a height of zero. The geometry still calls
  // this shown, so read_display has to refuse it.
  no_lines.display1 = display(0, 2000, 0, 0, 7, 7);
  EXPECT_FALSE(gs::read_display(no_lines, px, w, h));
  EXPECT_FALSE(gs::read_display_deinterlaced(none, px, w, h));
}

TEST_F(GsReadDisplay, FieldModeBlendsWithThePreviousField) {
  const DisplayRegs r = small_picture(2, 2, gs::PSMCT32, 3);
  // Row 0 is enough, since field mode fills both output rows from it.
  for (u32 x = 0; x < 2; ++x) gs::write_pixel(gs::PSMCT32, 0, 1, x, 0, 0x00204060);
  std::vector<u32> px;
  u32 w = 0, h = 0;
  ASSERT_TRUE(gs::read_display_deinterlaced(r, px, w, h));
  EXPECT_EQ(px[0], 0xFF204060u) << "the first field is shown as it is";
  for (u32 x = 0; x < 2; ++x) gs::write_pixel(gs::PSMCT32, 0, 1, x, 0, 0x00A1C0E1);
  ASSERT_TRUE(gs::read_display_deinterlaced(r, px, w, h));
  // Per-byte average rounded down: (0x20+0xA1)/2 = 0x60, (0x40+0xC0)/2 = 0x80, (0x60+0xE1)/2 = 0xA0.
  EXPECT_EQ(px[0], 0xFF6080A0u);
  // The previous picture kept the unblended field: the same field again shows unchanged.
  ASSERT_TRUE(gs::read_display_deinterlaced(r, px, w, h));
  EXPECT_EQ(px[0], 0xFFA1C0E1u);

  // A different size starts over.
  for (u32 x = 0; x < 4; ++x) gs::write_pixel(gs::PSMCT32, 0, 1, x, 0, 0x00000010);
  ASSERT_TRUE(gs::read_display_deinterlaced(small_picture(4, 2, gs::PSMCT32, 3), px, w, h));
  EXPECT_EQ(px[0], 0xFF000010u);
}

// Blending would give (0xFF + 0x01) / 2 = 0x80 in the red byte; the second picture must show 0x01
// instead.
TEST_F(GsReadDisplay, ProgressivePicturesAreNotBlended) {
  const DisplayRegs r = small_picture(2, 2, gs::PSMCT32, 1);  // INT without FFMD
  gs::write_pixel(gs::PSMCT32, 0, 1, 0, 0, 0x000000FF);
  std::vector<u32> px;
  u32 w = 0, h = 0;
  ASSERT_TRUE(gs::read_display_deinterlaced(r, px, w, h));
  gs::write_pixel(gs::PSMCT32, 0, 1, 0, 0, 0x00000001);
  ASSERT_TRUE(gs::read_display_deinterlaced(r, px, w, h));
  EXPECT_EQ(px[0], 0xFF000001u);
}

TEST_F(GsReadDisplay, NoDeinterlaceSwitchesBlendingOff) {
  // The registers below do select field mode, so this variable alone keeps 0x80 from appearing.
  testsupport::set_env("PS2_NO_DEINTERLACE", "1");
  const DisplayRegs r = small_picture(2, 2, gs::PSMCT32, 3);
  gs::write_pixel(gs::PSMCT32, 0, 1, 0, 0, 0x000000FF);
  std::vector<u32> px;
  u32 w = 0, h = 0;
  ASSERT_TRUE(gs::read_display_deinterlaced(r, px, w, h));
  gs::write_pixel(gs::PSMCT32, 0, 1, 0, 0, 0x00000001);
  ASSERT_TRUE(gs::read_display_deinterlaced(r, px, w, h));
  EXPECT_EQ(px[0], 0xFF000001u);
}

TEST_F(GsReadDisplay, CurrentDisplayReadsThePrivilegedRegisters) {
  gs::write_pixel(gs::PSMCT32, 0, 1, 0, 0, 0x00ABCDEF);
  const DisplayRegs r = small_picture(1, 1, gs::PSMCT32);
  gs::priv_regs.pmode = r.pmode;
  // Cleared because the registers are global and an earlier test may have left field mode on. The
  // second circuit needs no such care, as pmode 1 leaves it off.
  gs::priv_regs.smode2 = 0;
  gs::priv_regs.dispfb[0] = r.dispfb1;
  gs::priv_regs.display[0] = r.display1;
  std::vector<u32> px;
  u32 w = 0, h = 0;
  ASSERT_TRUE(gs::read_current_display(px, w, h));
  EXPECT_EQ(px.at(0), 0xFFABCDEFu);
}

// Both calls have to report failure when the GPU-only mode is off, the first one without a window
// to work on.
TEST(GsPresenter, NeedsGpuOnlyMode) {
  gs::init();
  EXPECT_FALSE(gs::init_presenter(0, nullptr, nullptr, nullptr, nullptr, 640, 480));
  EXPECT_FALSE(gs::present_frame(small_picture(8, 8, gs::PSMCT32)));
}

// With no ring there is nobody to wait for, so the call returns and leaves the count alone.
TEST(GsPostPresent, NothingWithoutARing) {
  gs::post_present();
  EXPECT_EQ(gs::presents_posted(), 0u);
}

TEST(GsPostPresent, BlocksWhileTwoAreOutstanding) {
  gs::init_gs_ring();
  std::atomic<int> returned{0};
  // Posting needs its own thread, because the third call blocks until this one has drained a
  // present.
  std::thread producer([&] {
    for (int i = 0; i < 3; ++i) {
      gs::post_present();
      returned.fetch_add(1);
    }
  });
  // The third post waits for a present; it has been posted before it waits.
  while (gs::presents_posted() < 3) std::this_thread::yield();
  EXPECT_LE(returned.load(), 2);
  EXPECT_EQ(gs::presents_finished(), 0u);
  int frames = 0;
  const auto on_frame = [&](const DisplayRegs&) { ++frames; };
  // Finishing one present brings the outstanding number from three to two, which releases the
  // third post. Joining before this call would hang.
  EXPECT_EQ(gs::drain_commands(on_frame, 8.0), ps2::Rendered::Presented);
  producer.join();
  EXPECT_EQ(returned.load(), 3);
  EXPECT_EQ(gs::presents_finished(), 1u);
  // Each call stops after one present, so the two that are left need a loop.
  while (gs::drain_commands(on_frame, 8.0) == ps2::Rendered::Presented) {
  }
  EXPECT_EQ(frames, 3);
  EXPECT_EQ(gs::presents_finished(), 3u);
}

}  // namespace
