/*
 * Checks how a run is changed from outside: patch records read from text into ps2::patch_list and
 * stored into EE memory, press and axis values parsed into records and played onto host pad 0, and
 * direct calls of the pad setters. The code under test works through process-wide state such as
 * patch_list, ee_ram, options and host_pads, so the patch and scripted-input tests fill or clear
 * the lists they use before calling. Table rows run under SCOPED_TRACE, so a failure names its
 * row. Messages are compared as whole lines caught by StderrCapture, which makes their exact
 * wording part of what is tested.
 */
#include "runtime/patches.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "runtime/clock.h"
#include "runtime/ee_context.h"
#include "runtime/memory.h"
#include "runtime/options.h"
#include "runtime/watch.h"
#include "sio2/pad.h"
#include "tests/support/capture_stderr.h"
#include "tests/support/env.h"

namespace {

using testsupport::StderrCapture;

// The stream is a temporary that closes at the end of its statement, so the text is in the file
// before the path is returned and a reader can open it at once.
std::string write_text(const std::string& name, const std::string& text) {
  const std::string path = (std::filesystem::path(testing::TempDir()) / name).string();
  std::ofstream(path) << text;
  return path;
}

// Compares field by field, so any padding inside the record plays no part.
bool same(const PatchRecord& a, const PatchRecord& b) {
  return a.kind == b.kind && a.size == b.size && a.address == b.address && a.value == b.value;
}

// ---- the patches file ----

TEST(ReadPatches, Formats) {
  // The text order is kind, address, size, value, while the records here are written kind, size,
  // address, value: "0 1F00 4 2A" becomes {0, 4, 0x1F00, 0x2A}. Kind and size are decimal, address
  // and value hexadecimal with or without 0x. Numbers too wide for their field lose the high bits:
  // kind 513 is 0x201 and keeps 1, size 260 is 0x104 and keeps 4.
  const struct {
    const char* name;
    const char* text;
    std::vector<PatchRecord> want;
  } cases[] = {
      {"one line", "0 1F00 4 2A\n", {{0, 4, 0x1F00, 0x2A}}},
      {"0x prefixes", "2 0x1F00 8 0xDEADBEEFCAFEF00D", {{2, 8, 0x1F00, 0xDEADBEEFCAFEF00Dull}}},
      {"kind and size keep 8 bits", "256 1F00 260 1\n513 10 3 2", {{0, 4, 0x1F00, 1}, {1, 3, 0x10, 2}}},
      {"address keeps 32 bits", "0 100001F00 4 1", {{0, 4, 0x1F00, 1}}},
      {"any white space", "0\t10\n1\n5   1 20 2\r\n6", {{0, 1, 0x10, 5}, {1, 2, 0x20, 6}}},
      {"empty file", "", {}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // read_patches adds to the list, so records of the row before would otherwise be counted here.
    ps2::patch_list.clear();
    ASSERT_TRUE(ps2::read_patches(write_text("patches_format_" + std::to_string(n++) + ".txt", c.text)));
    // Must stop the test on a mismatch, because the loop below indexes patch_list by the wanted
    // size.
    ASSERT_EQ(ps2::patch_list.size(), c.want.size());
    for (std::size_t i = 0; i < c.want.size(); ++i) EXPECT_TRUE(same(ps2::patch_list[i], c.want[i])) << i;
  }
}

// A file that is not all records is refused whole, with its line.
TEST(ReadPatches, MalformedFilesAreRefusedWithTheirLine) {
  const struct {
    const char* name;
    const char* text;
    const char* error;  // after "[patches] <file> "
  } cases[] = {
      {"a bad quadruple in the middle", "0 10 1 5\n1 20 2 zz\n2 30 4 7\n",
       "line 2: \"zz\" is not a hexadecimal number"},
      {"a comment", "0 10 1 5\n# note\n2 30 4 7\n", "line 2: \"#\" is not a decimal number"},
      {"an unfinished quadruple", "0 10 1 5\n\n1 20", "line 3: the record ends after 2 of its 4 numbers"},
      {"digits then junk", "0 10 1 5zz", "line 1: \"5zz\" is not a hexadecimal number"},
      {"a kind that is hex", "0x1 10 1 5", "line 1: \"0x1\" is not a decimal number"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ps2::patch_list.clear();
    const std::string path = write_text("patches_bad_" + std::to_string(n++) + ".txt", c.text);
    StderrCapture cap;
    EXPECT_FALSE(ps2::read_patches(path));
    // Exactly one line is expected, so reading stops at the first fault: after "#" is refused, the
    // word "note" brings no second message.
    EXPECT_EQ(cap.lines(), std::vector<std::string>{"[patches] " + path + " " + c.error});
    // Each row starts with a complete record or fails in its first one; either way the list stays
    // empty, so records must not reach it before the whole file has been read.
    EXPECT_TRUE(ps2::patch_list.empty()) << "nothing of a refused file is kept";
  }
  const std::string dir = testing::TempDir();
  StderrCapture cap;
  EXPECT_FALSE(ps2::read_patches(dir));
  EXPECT_EQ(cap.lines(), std::vector<std::string>{"[patches] cannot read " + dir + ": a directory"});
}

// The failed read sits between two good ones to show that it neither drops the record already
// there nor blocks the next file. Records keep the order in which the files were read.
TEST(ReadPatches, FilesAddUpAndUnreadableFails) {
  ps2::patch_list.clear();
  ASSERT_TRUE(ps2::read_patches(write_text("patches_add_a.txt", "0 10 4 1\n")));
  EXPECT_FALSE(ps2::read_patches((std::filesystem::path(testing::TempDir()) / "no_such_patches").string()));
  ASSERT_TRUE(ps2::read_patches(write_text("patches_add_b.txt", "1 20 4 2\n")));
  ASSERT_EQ(ps2::patch_list.size(), 2u);
  EXPECT_EQ(ps2::patch_list[0].address, 0x10u);
  EXPECT_EQ(ps2::patch_list[1].address, 0x20u);
}

// ---- applying patches ----

u64 ram64(u32 off) {
  // memcpy allows offsets that are not a multiple of 8, such as 0x2001 below. The result is in
  // host byte order, and the expected values assume the lowest byte comes first.
  u64 v;
  std::memcpy(&v, ps2::ee_ram + off, 8);
  return v;
}

// Kind 0 is applied only at boot and kind 1 only in the calls after it, while 2 and 255 are
// applied in both.
TEST(ApplyPatches, Moments) {
  const struct {
    u8 kind;
    bool at_boot;
    bool writes;
  } cases[] = {{0, true, true}, {0, false, false}, {1, true, false}, {1, false, true},
               {2, true, true}, {2, false, true},  {255, true, true}, {255, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << int(c.kind) << (c.at_boot ? " boot" : " field"));
    std::memset(ps2::ee_ram + 0x1F00, 0, 16);
    ps2::patch_list = {{c.kind, 4, 0x1F00, 0x2A}};
    ps2::apply_patches(c.at_boot);
    // Eight bytes are read after a four-byte patch, so this also checks that the four bytes above
    // it stayed zero.
    EXPECT_EQ(ram64(0x1F00), c.writes ? 0x2Au : 0u);
  }
}

// Sizes 1, 2 and 4 store that many low bytes of the value; the other sizes tried, 0, 3 and 16
// among them, store all 8. With size 2 the bytes 08 07 land at 0x2001 and the 0xEE fill stays
// above them, which reads back as 0xEEEEEEEEEEEE0708.
TEST(ApplyPatches, Widths) {
  const struct {
    u8 size;
    u64 want;
  } cases[] = {{1, 0xEEEEEEEEEEEEEE08ull}, {2, 0xEEEEEEEEEEEE0708ull}, {4, 0xEEEEEEEE05060708ull},
               {8, 0x0102030405060708ull}, {3, 0x0102030405060708ull}, {0, 0x0102030405060708ull},
               {16, 0x0102030405060708ull}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << int(c.size));
    std::memset(ps2::ee_ram + 0x2000, 0xEE, 16);
    ps2::patch_list = {{0, c.size, 0x2001, 0x0102030405060708ull}};  // unaligned on purpose
    ps2::apply_patches(true);
    EXPECT_EQ(ram64(0x2001), c.want);
    // The widest store covers 0x2001 to 0x2008. These two neighbours would change if the address
    // were rounded down or the store ran too long.
    EXPECT_EQ(ps2::ee_ram[0x2000], 0xEE);
    EXPECT_EQ(ps2::ee_ram[0x2009], 0xEE);
  }
}

// One list mixes the places a patch can land in, so each address must be resolved by itself and a
// cut store must not stop the ones after it.
TEST(ApplyPatches, Places) {
  std::memset(ps2::ee_ram + 0x1000, 0, 16);
  std::memset(ps2::ee_ram + ps2::kEeRamSize - 16, 0, 16);
  std::memset(ps2::ee_scratchpad, 0, ps2::kScratchpadSize);
  ps2::patch_list = {
      {0, 4, 0x80001000u, 0x11223344},         // slow store, folded to RAM 0x1000
      {0, 8, 0x01FFFFFEu, 0x8877665544332211},  // straddles the end of RAM: cut
      {0, 4, 0x70000010u, 0xCAFEBABE},          // scratchpad
      {0, 8, 0x70003FFCu, 0x0807060504030201},  // straddles the end of the scratchpad: cut
  };
  ps2::apply_patches(true);
  u32 w;
  std::memcpy(&w, ps2::ee_ram + 0x1000, 4);
  EXPECT_EQ(w, 0x11223344u);
  // 0x01FFFFFE is two bytes before the end of RAM, so only the two lowest bytes of the value fit,
  // 0x11 and then 0x22.
  EXPECT_EQ(ps2::ee_ram[ps2::kEeRamSize - 2], 0x11);
  EXPECT_EQ(ps2::ee_ram[ps2::kEeRamSize - 1], 0x22);
  std::memcpy(&w, ps2::ee_scratchpad + 0x10, 4);
  EXPECT_EQ(w, 0xCAFEBABEu);
  // Four bytes are left from offset 0x3FFC, so they hold the low half of the value, 01 02 03 04 in
  // memory, and the high half is dropped.
  std::memcpy(&w, ps2::ee_scratchpad + 0x3FFC, 4);
  EXPECT_EQ(w, 0x04030201u);
}

TEST(ApplyPatches, UnmappedGoesToTheSlowStore) {
  // The message quotes the pc of live_context, so it needs a known value before the patches are
  // applied.
  ps2::live_context.pc = 0x00100000;
  ps2::patch_list = {{0, 4, 0x14000000u, 1}, {0, 2, 0x14000010u, 1}};
  StderrCapture cap;
  ps2::apply_patches(true);
  const std::vector<std::string> want = {"[mem] write at unmapped 0x14000000 (pc 0x00100000)",
                                         "[mem] write at unmapped 0x14000010 (pc 0x00100000)"};
  EXPECT_EQ(cap.lines(), want);
}

TEST(ApplyPatches, WatchReportsTheCutValueFirst) {
  // Start and length are both hexadecimal: 3000,40 covers 0x3000 up to but not including 0x3040.
  // The variable has to be set before watch_init, and the capture opened before it too, because
  // the line announcing the window is the first one expected.
  testsupport::set_env("PS2_WATCH", "3000,40");
  StderrCapture cap;
  watch_init();
  ps2::live_context.pc = 0x00123450;
  ps2::live_context.gpr[31].lo = 0x00200000;
  std::memset(ps2::ee_ram + 0x3000, 0, 0x40);
  ps2::ee_ram[0x3010] = 0x99;
  // The watch prints the value as cut to the patch's size, in 32 bits: 0x1FF with size 1 gives
  // 000000FF, 0x12345 with size 2 gives 00002345, and the eight-byte value shows its low half,
  // 55667788. The last two patches must print nothing.
  ps2::patch_list = {
      {0, 1, 0x3000, 0x1FF},
      {0, 2, 0x3004, 0x12345},
      {0, 8, 0x3008, 0x1122334455667788ull},
      {0, 4, 0x3010, 0xAB},  // the old value shows the write came after
      {0, 4, 0x3040, 0xCD},  // outside the window
      {1, 4, 0x3020, 0xEF},  // not at boot
  };
  ps2::apply_patches(true);
  const std::vector<std::string> want = {
      "[watch] writes to 0x00003000..0x00003040 will print",
      "[watch] write 00003000 = 000000FF (was 00000000) via store, pc 0x00123450 ra 0x00200000",
      "[watch] write 00003004 = 00002345 (was 00000000) via store, pc 0x00123450 ra 0x00200000",
      "[watch] write 00003008 = 55667788 (was 00000000) via store, pc 0x00123450 ra 0x00200000",
      "[watch] write 00003010 = 000000AB (was 00000099) via store, pc 0x00123450 ra 0x00200000",
  };
  EXPECT_EQ(cap.lines(), want);
}

// ---- --press and --axis values ----

TEST(ParsePress, Values) {
  // A value is frame:button[+button][:frames], and frames is 6 when left out. Pad buttons collect
  // in a 16-bit mask, while the l-directions go to separate stick bits: lup is 1, ldown 2, and
  // lleft with lright 0xC. So "5:start+lup:2" gives buttons 0x0008 and stick 1.
  const struct {
    const char* value;
    bool ok;
    u64 frame;
    u32 frames;
    u16 buttons;
    u8 stick;
  } cases[] = {
      {"100:cross", true, 100, 6, 0x4000, 0},
      {"100:cross:0", true, 100, 0, 0x4000, 0},
      {"5:start+lup:2", true, 5, 2, 0x0008, 1},
      {"0:lleft+lright", true, 0, 6, 0, 0xC},
      {"7:lup+ldown+select+square", true, 7, 6, 0x8001, 3},
      {"1:select+l3+r3+start+up+right+down+left", true, 1, 6, 0x00FF, 0},
      {"1:l2+r2+l1+r1+triangle+circle+cross+square", true, 1, 6, 0xFF00, 0},
      {"3:cross:4294967295", true, 3, 0xFFFFFFFFu, 0x4000, 0},
      {"18446744073709551615:cross", true, ~0ull, 6, 0x4000, 0},
      // Frame and frames are whole decimal numbers that fit.
      {"x:cross", false, 0, 0, 0, 0},
      {"12abc:cross:7zz", false, 0, 0, 0, 0},
      {"3:cross:4:9", false, 0, 0, 0, 0},
      {"3:cross:99999999999", false, 0, 0, 0, 0},
      {"-1:cross", false, 0, 0, 0, 0},
      {"3:cross:", false, 0, 0, 0, 0},
      {":cross", false, 0, 0, 0, 0},
      {"", false, 0, 0, 0, 0},
      {"cross", false, 0, 0, 0, 0},
      {"5:bogus", false, 0, 0, 0, 0},
      {"5:Cross", false, 0, 0, 0, 0},
      {"5:", false, 0, 0, 0, 0},
      {"5::3", false, 0, 0, 0, 0},
      {"5:cross+", false, 0, 0, 0, 0},
      {"5:+cross", false, 0, 0, 0, 0},
      {"5:cross++up", false, 0, 0, 0, 0},
      {"5: cross", false, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    PressRecord r;
    // A frame no row expects, so a parse that succeeds without storing the frame shows up, even
    // for frame 0.
    r.frame = 0xAAAA;
    ASSERT_EQ(ps2::parse_press(c.value, r), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(r.frame, c.frame);
    EXPECT_EQ(r.frames, c.frames);
    EXPECT_EQ(r.buttons, c.buttons);
    EXPECT_EQ(r.stick, c.stick);
  }
}

TEST(ParseAxis, Values) {
  // A value is frame:axis:value[:frames], with rx, ry, lx, ly numbered 0 to 3. The value follows C
  // prefixes, so 0x20 is 32 and 010 is 8, and must fit a byte. A frames count of 0 is accepted
  // unless the frame is 0 as well.
  const struct {
    const char* value;
    bool ok;
    u64 frame;
    i32 axis;
    u8 v;
    u32 frames;
  } cases[] = {
      {"0:lx:0x20", true, 0, 2, 32, 6},
      {"7:lx:300", false, 0, 0, 0, 0},  // past a byte
      {"1:rx:255:10", true, 1, 0, 255, 10},
      {"1:ry:010", true, 1, 1, 8, 6},   // octal
      {"1:ly:0Xff", true, 1, 3, 0xFF, 6},
      {"1:ly:0X1ff", false, 0, 0, 0, 0},
      {"9:lx:", false, 0, 0, 0, 0},     // no value
      {"9:lx:-1", false, 0, 0, 0, 0},
      {"x:lx:5", false, 0, 0, 0, 0},
      {"1:lx:5:x", false, 0, 0, 0, 0},
      {"1:lx:5:4294967296", false, 0, 0, 0, 0},
      {"5:lx:5:0", true, 5, 2, 5, 0},
      {"0:lx:5:1", true, 0, 2, 5, 1},
      {"0:lx:5:0", false, 0, 0, 0, 0},  // frame and frames both 0
      {"0:lx", false, 0, 0, 0, 0},
      {"0:lx5", false, 0, 0, 0, 0},
      {"lx:5", false, 0, 0, 0, 0},
      {"0:zz:5", false, 0, 0, 0, 0},
      {"0:LX:5", false, 0, 0, 0, 0},
      {"0::5", false, 0, 0, 0, 0},
      {"", false, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    AxisRecord r;
    ASSERT_EQ(ps2::parse_axis(c.value, r), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(r.frame, c.frame);
    EXPECT_EQ(r.axis, c.axis);
    EXPECT_EQ(r.value, c.v);
    EXPECT_EQ(r.frames, c.frames);
  }
}

// A field is the text up to the next colon, and pos moves just past that colon: in "12:lx:7" it
// goes from 0 to 3 to 6. The trailing "7" has no colon and is therefore not a field, and a pos
// beyond the end is refused in the same way.
TEST(ParseAxisField, TakesFieldsEndingInColon) {
  const std::string v = "12:lx:7";
  std::size_t pos = 0;
  std::string f;
  ASSERT_TRUE(ps2::parse_axis_field(v, pos, f));
  EXPECT_EQ(f, "12");
  EXPECT_EQ(pos, 3u);
  ASSERT_TRUE(ps2::parse_axis_field(v, pos, f));
  EXPECT_EQ(f, "lx");
  EXPECT_EQ(pos, 6u);
  EXPECT_FALSE(ps2::parse_axis_field(v, pos, f));
  pos = 100;
  EXPECT_FALSE(ps2::parse_axis_field(v, pos, f));
}

// ---- scripted input ----

constexpr u16 kUntouchedButtons = 0x5A5A;
// No row expects this axis value or the button value above, so finding them after a call proves
// that nothing was written.
constexpr u8 kUntouchedAxis = 0x11;

// What pad 0 must hold after one field. Axes are in the parser's order: rx, ry, lx, ly.
struct PadWant {
  u64 field;
  std::optional<u16> buttons;  // nullopt: not written in this field
  std::optional<u8> axes[4];
};

// Presses and axes are kept as option text, so each row also passes through the parsers. Its
// fields are checked independently and may skip ahead.
struct InputCase {
  const char* name;
  std::vector<const char*> presses;
  std::vector<const char*> axes;
  std::vector<PadWant> fields;
};

constexpr std::nullopt_t no = std::nullopt;

// A press holds from its frame for its number of frames, and neutral values are written in the
// fields before it and in the one that releases it; after the last release nothing is written.
// 100:cross holds 100 to 105, releases at 106 and leaves 107 alone. With overlaps the latest
// release counts: 10:cross:5 and 12:circle+lleft:5 share 12 to 14, and writing ends with 17.
// Presses alone touch only lx and ly, and of two opposite directions the one that gives 0 wins.
std::vector<InputCase> input_cases() {
  // Once an axis record exists, all four axes are written in every field with no end, at 128 where
  // no record is active. Records are searched so that the later one wins only while it lasts:
  // 3:ry:20:1 covers field 3, and field 4 falls back to the 10 of 2:ry:10:5. The last row needs
  // the end of a hold worked out without wrapping, since its frame plus 6 does not fit 64 bits.
  return {
      {"100:cross held 100-105, released at 106", {"100:cross"}, {},
       {{99, 0, {no, no, 128, 128}},
        {100, 0x4000, {no, no, 128, 128}},
        {105, 0x4000, {no, no, 128, 128}},
        {106, 0, {no, no, 128, 128}},
        {107, no, {no, no, no, no}},
        {5000, no, {no, no, no, no}}}},
      {"100:cross:0 only releases, up to 100", {"100:cross:0"}, {},
       {{1, 0, {no, no, 128, 128}}, {100, 0, {no, no, 128, 128}}, {101, no, {no, no, no, no}}}},
      {"5:start+lup:2", {"5:start+lup:2"}, {},
       {{4, 0, {no, no, 128, 128}},
        {5, 0x0008, {no, no, 128, 0}},
        {6, 0x0008, {no, no, 128, 0}},
        {7, 0, {no, no, 128, 128}},
        {8, no, {no, no, no, no}}}},
      {"lleft and lright give 0, lup and ldown give 0", {"3:lleft+lright+lup+ldown"}, {},
       {{3, 0, {no, no, 0, 0}}}},
      {"lright and ldown alone give 255", {"3:lright+ldown"}, {}, {{3, 0, {no, no, 255, 255}}}},
      {"overlapping presses OR together", {"10:cross:5", "12:circle+lleft:5"}, {},
       {{11, 0x4000, {no, no, 128, 128}},
        {13, 0x6000, {no, no, 0, 128}},
        {16, 0x2000, {no, no, 0, 128}},
        {17, 0, {no, no, 128, 128}},
        {18, no, {no, no, no, no}}}},
      {"0:lx:0x20 and 7:lx:44", {}, {"0:lx:0x20", "7:lx:44"},
       {{1, no, {128, 128, 32, 128}},
        {5, no, {128, 128, 32, 128}},
        {6, no, {128, 128, 128, 128}},
        {7, no, {128, 128, 44, 128}},
        {12, no, {128, 128, 44, 128}},
        {13, no, {128, 128, 128, 128}},
        {100000, no, {128, 128, 128, 128}}}},
      {"a later axis record wins", {}, {"2:ry:10:5", "3:ry:20:1"},
       {{2, no, {128, 10, 128, 128}}, {3, no, {128, 20, 128, 128}}, {4, no, {128, 10, 128, 128}}}},
      {"axes replace the presses' stick", {"2:lleft+lup"}, {"2:lx:77"},
       {{2, 0, {128, 128, 77, 128}}, {9, no, {128, 128, 128, 128}}}},
      {"a frame at the top of the range", {"18446744073709551615:cross"}, {},
       {{5, 0, {no, no, 128, 128}}, {18446744073709551615ull, 0x4000, {no, no, 128, 128}}}},
  };
}

TEST(ScriptedInput, Fields) {
  for (const InputCase& c : input_cases()) {
    SCOPED_TRACE(c.name);
    ps2::options.presses.clear();
    ps2::options.axes.clear();
    for (const char* p : c.presses) {
      PressRecord r;
      ASSERT_TRUE(ps2::parse_press(p, r)) << p;
      ps2::options.presses.push_back(r);
    }
    for (const char* a : c.axes) {
      AxisRecord r;
      ASSERT_TRUE(ps2::parse_axis(a, r)) << a;
      ps2::options.axes.push_back(r);
    }
    for (const PadWant& w : c.fields) {
      SCOPED_TRACE(testing::Message() << "field " << w.field);
      ps2::sio2::HostPad& pad = ps2::sio2::host_pads[0];
      // Restored before each field, so a value left by the field before cannot pass for one
      // written now.
      pad.buttons = kUntouchedButtons;
      for (auto& a : pad.axes) a = kUntouchedAxis;
      ps2::sio2::host_pads[1].buttons = kUntouchedButtons;
      ps2::apply_scripted_input(w.field);
      EXPECT_EQ(pad.buttons.load(), w.buttons.value_or(kUntouchedButtons));
      for (int i = 0; i < 4; ++i) EXPECT_EQ(pad.axes[i].load(), w.axes[i].value_or(kUntouchedAxis)) << "axis " << i;
      // Scripts drive the first pad only.
      EXPECT_EQ(ps2::sio2::host_pads[1].buttons.load(), kUntouchedButtons);
    }
  }
}

// With both lists empty even neutral values must stay unwritten, or live input on the pad would be
// overwritten.
TEST(ScriptedInput, NothingScriptedWritesNothing) {
  ps2::options.presses.clear();
  ps2::options.axes.clear();
  ps2::sio2::host_pads[0].buttons = kUntouchedButtons;
  ps2::sio2::host_pads[0].axes[2] = kUntouchedAxis;
  ps2::apply_scripted_input(10);
  EXPECT_EQ(ps2::sio2::host_pads[0].buttons.load(), kUntouchedButtons);
  EXPECT_EQ(ps2::sio2::host_pads[0].axes[2].load(), kUntouchedAxis);
}

// ---- the pad setters ----

TEST(PadSetters, PortsAndAxesOutOfRangeIgnored) {
  // Valid ports are 0 and 1 and valid axes 0 to 3. The accepted calls use the highest of each, the
  // refused ones lie just outside.
  pad_set_buttons(1, 0x1234);
  pad_set_buttons(2, 0xFFFF);
  pad_set_buttons(-1, 0xFFFF);
  pad_set_analog(1, 3, 7);
  pad_set_analog(1, 4, 9);
  pad_set_analog(2, 0, 9);
  pad_set_analog(0, -1, 9);
  EXPECT_EQ(ps2::sio2::host_pads[1].buttons.load(), 0x1234);
  EXPECT_EQ(ps2::sio2::host_pads[0].buttons.load(), 0);
  EXPECT_EQ(ps2::sio2::host_pads[1].axes[3].load(), 7);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ps2::sio2::host_pads[0].axes[i].load(), 0x80);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ps2::sio2::host_pads[1].axes[i].load(), 0x80);
}

// A line is printed only when a port's buttons change, so the repeated 0x4000 is silent and four
// calls give three lines. The frame number comes from run_state.
TEST(PadSetters, ButtonTraceOnChange) {
  testsupport::set_env("PS2_TRACE_PAD", "1");
  ps2::run_state.frame = 42;
  StderrCapture cap;
  pad_set_buttons(0, 0x4000);
  pad_set_buttons(0, 0x4000);
  pad_set_buttons(1, 0x0008);
  pad_set_buttons(0, 0);
  const std::vector<std::string> want = {
      "[host-pad] f 42 port 0 buttons 4000",
      "[host-pad] f 42 port 1 buttons 0008",
      "[host-pad] f 42 port 0 buttons 0000",
  };
  EXPECT_EQ(cap.lines(), want);
}

}  // namespace
