/*
 * Runs the frame capture and checks what it leaves behind: the draws.tsv table, the PPM images and
 * a summary on stderr. A test names a window of frames in PS2_CAPTURE, writes GS registers while
 * run_state.frame lies inside it, then calls capture_vblank with a later frame, which dumps the
 * current target and closes the table for reading. The variables are set after the fixture's
 * gs::init and before the first GS write. The two GsReport tests cover the register write
 * statistics and the VRAM dump.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "gs/capture.h"
#include "gs/gs.h"
#include "gs/local_memory.h"
#include "runtime/clock.h"
#include "tests/support/capture_stderr.h"
#include "tests/support/env.h"
#include "tests/support/files.h"

namespace {

namespace gs = ps2::gs;
namespace fs = std::filesystem;

constexpr u64 kFrame1 = 0x00010001;  // FBP 1, FBW 1, PSM 0

class GsCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Test name plus clock gives every run its own directory, so files from an earlier or parallel
    // run cannot satisfy a check.
    dir = fs::temp_directory_path() /
          ("gs_capture_" + std::string(info->name()) + "_" +
           std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(dir);
    gs::init();
    gs::reset();
    ps2::run_state.frame = 0;
  }
  void TearDown() override {
    // The error_code form keeps a failed cleanup from throwing out of TearDown.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // "first,dir[,count]" with the directory filled in.
  void capture(const std::string& first, const std::string& tail = "") {
    const std::string v = first + "," + dir.string() + tail;
    testsupport::set_env("PS2_CAPTURE", v.c_str());
  }
  std::string table() { return testsupport::read_file(dir / "draws.tsv"); }
  // Ends the window, which closes the table.
  static void finish() {
    // Far past the one-frame windows of the tests that call this.
    ps2::run_state.frame = 1000;
    gs::capture_vblank();
  }

  // Corners are in sixteenths of a pixel, X in the low half and Y in the high half. The second
  // write completes the sprite.
  static void sprite(u32 x0, u32 y0, u32 x1, u32 y1) {
    gs::write_reg(gs::kXYZ2, x0 | (y0 << 16));
    gs::write_reg(gs::kXYZ2, x1 | (y1 << 16));
  }
  fs::path dir;
};

const char* const kHeader =
    "draw\tprims\tfirst\tctx\tprim\tframe\tzbuf\ttex0\ttex1\tclamp\talpha\ttest\tbox\ttexels\n";

TEST_F(GsCapture, RecordsDrawsTransfersAndVblanks) {
  capture("5", ",2");
  // A count of 2 from frame 5 covers frames 5 and 6, so the vblank at 5 is recorded and the one at
  // 7 ends the window.
  ps2::run_state.frame = 5;
  gs::write_reg(gs::kFRAME_1, kFrame1);
  // Offsets of 16 and 32 pixels, which the box column has already taken off.
  gs::write_reg(gs::kXYOFFSET_1, 0x100 | (u64{0x200} << 32));
  gs::write_reg(gs::kPRIM, 6);
  // Two sprites differing only in colour: one draw.
  gs::write_reg(gs::kRGBAQ, 0x000000FF);
  sprite(0x100 + 16 * 2, 0x200 + 16 * 3, 0x100 + 16 * 10, 0x200 + 16 * 5);
  gs::write_reg(gs::kRGBAQ, 0x0000FF00);
  // The box is the union of both sprites: X 2 to 10 from the first, Y 1 to 8 from the second,
  // hence 2.0,1.0-10.0,8.0.
  sprite(0x100 + 16 * 4, 0x200 + 16 * 1, 0x100 + 16 * 6, 0x200 + 16 * 8);
  // A new test setting and texture coordinates: a second draw.
  gs::write_reg(gs::kTEST_1, 3);
  gs::write_reg(gs::kPRMODECONT, 1);  // attributes from PRIM
  gs::write_reg(gs::kPRIM, 6 | (1 << 8));
  // Texel coordinates also have four fraction bits, so 32 and 48 read 2.0 and 3.0. Both corners
  // share them, which makes the texel box a single point.
  gs::write_reg(gs::kUV, 32 | (48 << 16));
  sprite(0x100 + 16, 0x200 + 16, 0x100 + 32, 0x200 + 32);
  gs::write_reg(gs::kBITBLTBUF, 0x11);
  gs::write_reg(gs::kTRXPOS, 0x22);
  gs::write_reg(gs::kTRXREG, 0x33);
  // The write to TRXDIR starts the transfer and produces the row, so the three registers it
  // reports must be set before it.
  gs::write_reg(gs::kTRXDIR, 0);
  gs::capture_vblank();
  ps2::run_state.frame = 7;
  // Capturing starts before the closing vblank because that call prints the summary.
  testsupport::StderrCapture err;
  gs::capture_vblank();
  const std::string expected =
      std::string(kHeader) +
      "0\t2\t0\t0\t006\t0000000000010001\t0000000000000000\t0000000000000000\t0000000000000000\t"
      "0000000000000000\t0000000000000000\t0000000000000000\t2.0,1.0-10.0,8.0\t0.0,0.0-0.0,0.0\n"
      "1\t1\t2\t0\t106\t0000000000010001\t0000000000000000\t0000000000000000\t0000000000000000\t"
      "0000000000000000\t0000000000000000\t0000000000000003\t1.0,1.0-2.0,2.0\t2.0,3.0-2.0,3.0\n"
      "transfer\tdir 0\tbitbltbuf 0000000000000011\ttrxpos 0000000000000022\ttrxreg "
      "0000000000000033\n"
      "vblank\t5\n"
      "image\t000000_fbp001_psm00.ppm\tend of capture\n";
  EXPECT_EQ(table(), expected);
  EXPECT_EQ(err.text(), "[gs] captured 2 draws and 1 images in " + dir.string() + "\n");
  const std::string image = testsupport::read_file(dir / "000000_fbp001_psm00.ppm");
  // The width is FBW times 64. The height is the lowest box edge reached plus one: 8.0 gives 9
  // rows.
  const std::string head = "P6\n64 9\n255\n";
  ASSERT_EQ(image.size(), head.size() + 64 * 9 * 3);
  EXPECT_EQ(image.substr(0, head.size()), head);

  // Closed for the rest of the run.
  ps2::run_state.frame = 5;
  EXPECT_FALSE(gs::capture_active());
}

TEST_F(GsCapture, ImagesShowTheLowThreeBytesOfEachPixel) {
  capture("1");
  ps2::run_state.frame = 1;
  gs::write_reg(gs::kFRAME_1, kFrame1);
  gs::write_reg(gs::kPRIM, 6);
  sprite(0, 0, 16, 16);  // one row high
  // FBP counts pages of 32 blocks, so FBP 1 is block 32 here. The pixel is written after the
  // sprite, and the image must show it because memory is read when the dump is made.
  gs::write_pixel(gs::PSMCT32, 32, 1, 0, 0, 0x7F112233);
  ps2::run_state.frame = 2;
  gs::capture_vblank();
  const std::string image = testsupport::read_file(dir / "000000_fbp001_psm00.ppm");
  const std::string head = "P6\n64 2\n255\n";
  ASSERT_EQ(image.size(), head.size() + 64 * 2 * 3);
  // Red is the lowest byte of the pixel, so 0x7F112233 comes out as 33 22 11 and the 0x7F is
  // dropped.
  EXPECT_EQ(static_cast<u8>(image[head.size()]), 0x33);
  EXPECT_EQ(static_cast<u8>(image[head.size() + 1]), 0x22);
  EXPECT_EQ(static_cast<u8>(image[head.size() + 2]), 0x11);
}

TEST_F(GsCapture, ALocalCopyDumpsTheTargetFirst) {
  capture("0");
  gs::write_reg(gs::kFRAME_1, kFrame1);
  gs::write_reg(gs::kPRIM, 6);
  sprite(0, 0, 16, 32);
  // Direction 2 copies within local memory and could overwrite the target, so the picture is saved
  // at this point. Its row follows the transfer row.
  gs::write_reg(gs::kTRXDIR, 2);
  finish();
  const std::string t = table();
  const size_t transfer = t.find("transfer\tdir 2");
  const size_t image = t.find("image\t000000_fbp001_psm00.ppm\tbefore a local copy\n");
  ASSERT_NE(transfer, std::string::npos);
  ASSERT_NE(image, std::string::npos);
  EXPECT_LT(transfer, image);
  EXPECT_TRUE(fs::exists(dir / "000000_fbp001_psm00.ppm"));
  // The target was forgotten: the end dumped nothing more.
  EXPECT_EQ(t.find("end of capture"), std::string::npos);
}

TEST_F(GsCapture, ANewTargetDumpsTheOldOne) {
  capture("0");
  gs::write_reg(gs::kFRAME_1, 0x00280000 | 2);  // FBP 2, FBW 40
  gs::write_reg(gs::kPRIM, 6);
  sprite(0, 0, 16, 16);
  gs::write_reg(gs::kFRAME_1, kFrame1);
  sprite(0, 0, 16, 16);
  finish();
  EXPECT_NE(table().find("image\t000000_fbp002_psm00.ppm\tbefore another target\n"),
            std::string::npos);
  const std::string image = testsupport::read_file(dir / "000000_fbp002_psm00.ppm");
  const std::string head = "P6\n2048 2\n255\n";
  // An FBW of 40 would make 2560 pixels, but the image is held to 2048.
  ASSERT_EQ(image.size(), head.size() + 2048 * 2 * 3);
  EXPECT_EQ(image.substr(0, head.size()), head);
}

TEST_F(GsCapture, EveryDrawDumpsWithCaptureEvery) {
  testsupport::set_env("PS2_CAPTURE_EVERY", "1");
  capture("0");
  gs::write_reg(gs::kFRAME_1, kFrame1);
  gs::write_reg(gs::kPRIM, 6);
  sprite(0, 0, 16, 16);
  // The changed TEST value splits the sprites into two draws, so the first one gets an image of
  // its own.
  gs::write_reg(gs::kTEST_1, 1);
  sprite(0, 0, 16, 16);
  finish();
  EXPECT_NE(table().find("image\t000000_fbp001_psm00.ppm\tafter draw\n"), std::string::npos);
}

TEST_F(GsCapture, AValueWithoutACommaCapturesNothing) {
  testsupport::set_env("PS2_CAPTURE", "0");
  EXPECT_FALSE(gs::capture_active());
  gs::write_reg(gs::kFRAME_1, kFrame1);
  gs::write_reg(gs::kPRIM, 6);
  sprite(0, 0, 16, 16);
  gs::capture_vblank();
  // Had the value been taken as a directory, the table would be at this relative path.
  EXPECT_FALSE(fs::exists("0/draws.tsv"));
}

// A count of 0 is treated as 1: frame 3 is inside the window, frames 2 and 4 are not.
TEST_F(GsCapture, ACountOfZeroCapturesOneFrame) {
  capture("3", ",0");
  ps2::run_state.frame = 2;
  EXPECT_FALSE(gs::capture_active());
  ps2::run_state.frame = 3;
  EXPECT_TRUE(gs::capture_active());
  ps2::run_state.frame = 4;
  EXPECT_FALSE(gs::capture_active());
}

TEST_F(GsCapture, AnUnopenableTableDisablesTheCapture) {
  // Neither directory level exists, so the table cannot be opened. The capture then stays off and
  // prints nothing, not even the summary.
  const std::string v = "0," + (dir / "missing" / "deeper").string();
  testsupport::set_env("PS2_CAPTURE", v.c_str());
  testsupport::StderrCapture err;
  EXPECT_FALSE(gs::capture_active());
  gs::capture_vblank();
  EXPECT_EQ(err.text(), "");
}

TEST(GsReport, ListsPrimitivesAndRegisterWrites) {
  testsupport::set_env("PS2_DUMP_VRAM", "");
  gs::init();
  gs::reset();
  gs::write_reg(gs::kPRIM, 6);
  gs::write_reg(gs::kXYZ2, 0);
  gs::write_reg(gs::kXYZ2, 0x00100010);
  gs::write_reg(0x7F, 1);
  testsupport::StderrCapture err;
  gs::report_stats();
  const u64 base = gs::write_count(gs::kPRIM);
  // Register numbers are in hex and unwritten registers are left out. The two XYZ2 writes are the
  // corners of the one sprite counted.
  EXPECT_EQ(err.text(), "[gs] 1 primitives drawn, register writes: 00:" + std::to_string(base) +
                            " 05:2 7F:1\n");
}

TEST(GsReport, DumpsVram) {
  const fs::path out = fs::temp_directory_path() /
                       ("gs_vram_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + ".ppm");
  gs::init();
  gs::write_pixel(gs::PSMCT32, 0x20, 1, 1, 0, 0xFF445566);
  // The fields are base block in hex, width in units of 64 pixels, format, picture width, height
  // and path.
  gs::dump_vram(("20,1,0,2,1," + out.string()).c_str());
  const std::string image = testsupport::read_file(out);
  // The three zero bytes of pixel 0 need their own string, since a literal would end at the first
  // of them.
  ASSERT_EQ(image, std::string("P6\n2 1\n255\n") + std::string(3, '\0') + "\x66\x55\x44");
  // Removed first, so that the final check can tell whether a refused request created the file
  // again.
  fs::remove(out);
  gs::dump_vram("20,1,0,2");  // fewer than six fields
  gs::dump_vram(("20,1,0,4294967295,1," + out.string()).c_str());  // wider than memory
  gs::dump_vram(("20,1,0,2,1," + (out.parent_path() / "no" / "such" / "x.ppm").string()).c_str());
  EXPECT_FALSE(fs::exists(out));
}

}  // namespace
