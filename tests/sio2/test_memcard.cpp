// The memory card: commands through SIO2 port 2, loading, the delayed save
// through a temporary file, failures that keep the card, the exit flush.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "runtime/options.h"
#include "sio2/memcard.h"
#include "sio2/sio2.h"
#include "tests/sio2/memcard_fixture.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace sio2test;
using ps2::sio2::kMemcardSize;
using ps2::sio2::memcard;
using ps2::sio2::sio2;
using testsupport::StderrCapture;
using Lines = std::vector<std::string>;

// One card command: position before, TX bytes, rx, expected reply, position
// after, and (for a write or erase) the changed range with its new bytes.
struct CardCase {
  const char* name;
  std::vector<std::string> before;  // commands first, rx 5 each
  u64 position;                     // set before `before` runs
  std::string tx;
  u32 rx;
  std::string reply;
  u64 position_after;
  bool dirty_after;
};

// googletest finds this by overload and prints the case name instead of the raw bytes of the
// struct.
void PrintTo(const CardCase& c, std::ostream* os) { *os << c.name; }

// Reply bytes of a read of image bytes [from, from + n) with their XOR and
// the terminator, as hex text.
std::string read_reply(u64 from, int n, u8 term = 0x55) {
  Bytes r = {0xFF, 0xFF, 0x00, 0x2B};
  u8 x = 0;
  for (int j = 0; j < n; ++j) {
    // Past the end of the image a read gives 0xFF. Four bytes from kMemcardSize - 2 are two of the
    // pattern and two of 0xFF, and those two cancel out in the XOR.
    const u8 c = from + j < kMemcardSize ? pattern(from + j) : 0xFF;
    r.push_back(c);
    x ^= c;
  }
  r.push_back(x);
  r.push_back(term);
  return text(r);
}

// A page is 528 bytes, so page 0x10 is position 16 * 528 = 8448, and a page number that is too
// large stops at the last page, 0x840000 - 528 = 0x83FDF0. A reply cut by rx does not shorten the
// read: 8 bytes from 100 end at 108. In the card_info reply, 52 is the XOR of the eight bytes
// before it. The write at 0x83FFC0 has room for 64 of its 128 bytes and ends at the image size.
const std::vector<CardCase> kCardCases = {
    {"set_page_0x10", {}, 0, "81 23 10 00 00 00", 6, "FF FF 00 00 2B 55", 8448, false},
    {"set_page_short_frame_is_page_0", {}, 999, "81 22 10 00", 4, "FF FF 2B 55", 0, false},
    {"set_page_clamped", {}, 0, "81 21 FF FF FF FF", 6, "FF FF 00 00 2B 55", 0x83FDF0, false},
    {"read_after_set_page", {"81 23 10 00 00 00"}, 0, "81 43 04", 10, read_reply(8448, 4), 8452, false},
    {"read_past_end_gives_ff", {}, kMemcardSize - 2, "81 43 04", 10, read_reply(kMemcardSize - 2, 4),
     kMemcardSize, false},
    {"read_with_short_reply_still_advances", {}, 100, "81 43 08", 6, read_reply(100, 8).substr(0, 17), 108, false},
    {"read_without_count", {}, 100, "81 43", 6, "FF FF 00 2B 00 55", 100, false},
    {"card_info", {}, 0, "81 26", 13, "FF FF 2B 00 02 10 00 00 40 00 00 52 55", 0, false},
    {"card_info_cut", {}, 0, "81 26", 5, "FF FF 2B 00 02", 0, false},
    {"terminator_then_28", {"81 27 5A"}, 0, "81 28", 5, "FF FF 2B 5A 55", 0, false},
    {"terminator_in_ack", {}, 0, "81 27 5A", 5, "FF FF 00 2B 5A", 0, false},
    {"ack_rx_1", {}, 0, "81 11", 1, "55", 0, false},
    {"ack_rx_2", {}, 0, "81 11", 2, "2B 55", 0, false},
    {"ack_rx_0", {}, 0, "81 11", 0, "", 0, false},
    {"unknown_command_acks", {}, 0, "81 11 00 00", 6, "FF FF 00 00 2B 55", 0, false},
    {"write_at_end_partial", {}, 0x83FFC0, "81 42 80", 4, "FF FF 2B 55", kMemcardSize, true},
    {"erase_marks_dirty", {}, 8449, "81 82", 4, "FF FF 2B 55", 8449, true},
};

class CardCommands : public MemcardTest, public ::testing::WithParamInterface<CardCase> {
 protected:
  void SetUp() override {
    MemcardTest::SetUp();
    write_file(card, pattern_image());
    StderrCapture quiet;
    load();
  }
};

TEST_P(CardCommands, ReplyPositionDirty) {
  const CardCase& c = GetParam();
  // Set before the preparing commands, since one of them may be a set-page that has to win.
  memcard.position = c.position;
  for (const std::string& cmd : c.before) card_transfer(cmd, 5);
  // The table holds only the header of this write; its 128 data bytes are added here.
  std::string tx = c.tx;
  if (tx == "81 42 80")
    for (int j = 0; j < 0x80; ++j) tx += " AA";
  EXPECT_EQ(text(card_transfer(tx, c.rx)), c.reply);
  EXPECT_EQ(memcard.position, c.position_after);
  EXPECT_EQ(memcard.dirty, c.dirty_after);
  // The value for a frame the card answered. Without a device, or for a frame that is not a
  // card's, it is 0x1D100.
  EXPECT_EQ(sio2.recv1, 0x1100u);
}

// The case name becomes part of the test name, so it has to be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Card, CardCommands, ::testing::ValuesIn(kCardCases),
                         [](const auto& info) { return std::string(info.param.name); });

using Card = MemcardTest;

// The count travels in one byte, so n must stay below 256. The data bytes count up from 0x30,
// which tells them from the 0xFF of a blank card.
Bytes write_frame(u32 n) {
  Bytes tx = {0x81, 0x42, static_cast<u8>(n)};
  for (u32 j = 0; j < n; ++j) tx.push_back(static_cast<u8>(0x30 + j));
  return tx;
}

TEST_F(Card, WritesStopAtTheEnd) {
  StderrCapture quiet;
  load();
  // 0x83FF80 + 0x80 is exactly 0x840000, so the whole write fits. The second write starts 0x40
  // later; its first half is stored and the rest dropped.
  memcard.position = 0x83FF80;
  EXPECT_EQ(text(transfer(2, write_frame(0x80), 4)), "FF FF 2B 55");
  EXPECT_EQ(memcard.position, kMemcardSize);
  for (u32 j = 0; j < 0x80; ++j) EXPECT_EQ(memcard.image[0x83FF80 + j], static_cast<u8>(0x30 + j));
  // Wipes the first write, so its bytes cannot pass for those of the second.
  memcard.image.assign(kMemcardSize, 0xFF);
  memcard.position = 0x83FFC0;
  transfer(2, write_frame(0x80), 4);
  for (u32 j = 0; j < 0x40; ++j) EXPECT_EQ(memcard.image[0x83FFC0 + j], static_cast<u8>(0x30 + j));
  EXPECT_EQ(memcard.position, kMemcardSize);
  // The image must not grow when a write runs past its end.
  EXPECT_EQ(memcard.image.size(), kMemcardSize);
}

TEST_F(Card, WriteCountLimitedBySentBytes) {
  StderrCapture quiet;
  load();
  memcard.position = 10;
  transfer(2, "81 42 08 01 02 03", 4);  // promises 8, sends 3
  // Position 10 plus the 3 bytes that came, not the promised 8. Byte 13 still has the 0xFF of a
  // blank card.
  EXPECT_EQ(memcard.position, 13u);
  EXPECT_EQ(text(Bytes(memcard.image.begin() + 10, memcard.image.begin() + 14)), "01 02 03 FF");
}

TEST_F(Card, EraseFillsTheBlock) {
  write_file(card, pattern_image());
  StderrCapture quiet;
  load();
  // A block is 16 pages, 16 * 528 = 8448 bytes. Position 8449 lies inside the second block, so
  // 8448 to 16895 are erased and the bytes on either side keep the pattern.
  memcard.position = 8449;
  transfer(2, "81 82", 4);
  for (std::size_t k = 8440; k < 16900; ++k)
    ASSERT_EQ(memcard.image[k], (k >= 8448 && k < 16896) ? 0xFF : pattern(k)) << k;
  EXPECT_EQ(memcard.position, 8449u);
  // The last block is cut at the end of the image.
  memcard.position = kMemcardSize - 1;
  transfer(2, "81 82", 4);
  EXPECT_EQ(memcard.image[kMemcardSize - 8448], 0xFF);
  EXPECT_EQ(memcard.image[kMemcardSize - 8449], pattern(kMemcardSize - 8449));
  memcard.position = kMemcardSize;  // past the end: nothing to erase
  // A value other than 0xFF, so an erase that still reached the last block would show.
  memcard.image[kMemcardSize - 1] = 0x12;
  transfer(2, "81 82", 4);
  EXPECT_EQ(memcard.image[kMemcardSize - 1], 0x12);
}

TEST_F(Card, NotACardFrameAnswersAsNoDevice) {
  StderrCapture quiet;
  load();
  // A frame without a command, one with the wrong first byte, and an empty one. Each gets only
  // 0xFF, as from an empty port.
  for (const char* tx : {"81", "01 42 00", ""}) {
    EXPECT_EQ(text(card_transfer(tx, 3)), "FF FF FF") << tx;
    EXPECT_EQ(sio2.recv1, 0x1D100u) << tx;
  }
}

TEST_F(Card, WithoutCardPathPort2IsEmpty) {
  // With no path set the reset has nothing to load, and port 2 stays without a device even for a
  // valid command.
  ps2::options.memcard_path.clear();
  sio2_reset();
  EXPECT_FALSE(memcard.loaded);
  EXPECT_EQ(text(card_transfer("81 26", 13)), "FF FF FF FF FF FF FF FF FF FF FF FF FF");
  EXPECT_EQ(sio2.recv1, 0x1D100u);
}

// Loading: what the file gives, what is printed.
struct LoadCase {
  const char* name;
  long long file_size;  // -1: no file
  bool warning;
  bool fresh;  // " (new, unformatted)"
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class CardLoad : public MemcardTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(CardLoad, ImageAndMessages) {
  const LoadCase& c = GetParam();
  if (c.file_size >= 0) write_file(card, pattern_image(static_cast<std::size_t>(c.file_size)));
  StderrCapture capture;
  load();
  Lines expected;
  if (c.warning)
    expected.push_back("[mc] WARNING: " + card.string() + " has " + std::to_string(c.file_size) +
                       " bytes, expected 8650752 (INVALID card image)");
  expected.push_back("[mc] card in slot 1: " + card.string() + (c.fresh ? " (new, unformatted)" : ""));
  EXPECT_EQ(capture.lines(), expected);
  EXPECT_TRUE(memcard.loaded);
  ASSERT_EQ(memcard.image.size(), kMemcardSize);
  // Number of bytes the file supplies: none when it is missing, at most the card size when it is
  // larger. The rest of the image must be 0xFF.
  const std::size_t given = c.file_size < 0 ? 0 : std::min<std::size_t>(c.file_size, kMemcardSize);
  // Looks at every 97th byte, enough to see where the file ends without comparing all 8650752.
  for (std::size_t k = 0; k < kMemcardSize; k += 97)
    ASSERT_EQ(memcard.image[k], k < given ? pattern(k) : 0xFF) << k;
  EXPECT_EQ(memcard.image[kMemcardSize - 1], given == kMemcardSize ? pattern(kMemcardSize - 1) : 0xFF);
}

// Only a file that is too large gets the warning; its first 8650752 bytes are used. A missing,
// empty or short file is filled up with 0xFF and announced as new.
INSTANTIATE_TEST_SUITE_P(Files, CardLoad,
                         ::testing::Values(LoadCase{"missing", -1, false, true}, LoadCase{"empty", 0, false, true},
                                           LoadCase{"short", 1000, false, true},
                                           LoadCase{"exact", static_cast<long long>(kMemcardSize), false, false},
                                           LoadCase{"larger", static_cast<long long>(kMemcardSize) + 528, true,
                                                    false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Card, LargerFileIsSavedAtTheRightSize) {
  write_file(card, pattern_image(kMemcardSize + 4096));
  StderrCapture quiet;
  load();
  // Writing one byte makes the card dirty. The save then writes the image and not the old file, so
  // the 4096 extra bytes are gone.
  transfer(2, "81 42 01 00", 4);
  ASSERT_TRUE(ps2::sio2::memcard_save());
  EXPECT_EQ(std::filesystem::file_size(card), kMemcardSize);
}

TEST_F(Card, LoadedAtTheFirstResetOnly) {
  write_file(card, pattern_image());
  ps2::options.memcard_path = card.string();
  {
    StderrCapture quiet;
    sio2_reset();
  }
  ASSERT_TRUE(memcard.loaded);
  // If the second reset read the file again, byte 1 would be 0 instead of the pattern's 7.
  write_file(card, std::vector<u8>(kMemcardSize, 0x00));
  memcard.position = 77;
  memcard.terminator = 0x5A;
  sio2_reset();
  EXPECT_EQ(memcard.image[1], pattern(1));
  // The position is not reset and the terminator never is.
  EXPECT_EQ(memcard.position, 77u);
  EXPECT_EQ(memcard.terminator, 0x5A);
  // The option is global; left set, it would make the reset in the next test's SetUp load a card.
  ps2::options.memcard_path.clear();
}

TEST_F(Card, TraceLine) {
  StderrCapture quiet;
  load();
  memcard.position = 528 * 3;
  // Starts after the load, so the load's own message is not in the lines compared.
  StderrCapture capture;
  card_transfer("81 43 04", 10);
  EXPECT_EQ(capture.lines(), Lines{});  // PS2_TRACE_MC is not set in this program
}

// The delayed save.
class CardSave : public MemcardTest {
 protected:
  void SetUp() override {
    MemcardTest::SetUp();
    StderrCapture quiet;
    load();  // no file yet
  }
  // Stores one byte at the current position, which moves on by one. It is the shortest way to make
  // the card dirty and restart the count.
  void write_byte(u8 v) {
    Bytes tx = {0x81, 0x42, 0x01, v};
    transfer(2, tx, 4);
  }
  // Each tick stands for one video field.
  static void ticks(int n) {
    for (int k = 0; k < n; ++k) memcard_autosave_tick();
  }
};

TEST_F(CardSave, FiftyFieldsAfterTheLastWrite) {
  write_byte(0xAB);
  // One field short of the limit: nothing may be on disk yet, and the next tick saves.
  ticks(49);
  EXPECT_FALSE(std::filesystem::exists(card));
  StderrCapture capture;
  ticks(1);
  EXPECT_EQ(capture.lines(), Lines{"[mc] saved " + card.string() + " (8650752 bytes)"});
  EXPECT_EQ(read_file(card), memcard.image);
  EXPECT_EQ(memcard.image[0], 0xAB);
  EXPECT_FALSE(memcard.dirty);
  // The temporary file has taken the card's place, so none may be left behind.
  EXPECT_FALSE(std::filesystem::exists(card.string() + ".tmp"));
}

TEST_F(CardSave, WriteRestartsTheCount) {
  write_byte(1);
  ticks(48);
  write_byte(2);  // at the 49th field
  // 48 + 49 = 97 fields have passed since the first write, but only 49 since the second, so there
  // is still no file.
  ticks(49);
  EXPECT_FALSE(std::filesystem::exists(card));
  StderrCapture quiet;
  ticks(1);
  EXPECT_TRUE(std::filesystem::exists(card));
  EXPECT_EQ(read_file(card), memcard.image);
}

TEST_F(CardSave, EraseRestartsTheCountToo) {
  write_byte(1);
  ticks(40);
  // An erase changes the image like a write does, so it must also start the 50 fields again.
  transfer(2, "81 82", 4);
  ticks(49);
  EXPECT_FALSE(std::filesystem::exists(card));
  StderrCapture quiet;
  ticks(1);
  EXPECT_TRUE(std::filesystem::exists(card));
}

TEST_F(CardSave, NoSaveWhileClean) {
  // Placed after the load, so the card in memory is blank while the file holds three bytes. A save
  // would replace them, and neither a read nor a set-page may cause one.
  write_file(card, {1, 2, 3});
  card_transfer("81 43 04", 10);
  card_transfer("81 23 01 00 00 00", 6);
  ticks(200);
  EXPECT_EQ(read_file(card), (std::vector<u8>{1, 2, 3}));
}

TEST_F(CardSave, TmpPathUnwritableKeepsCardAndRetries) {
  const std::vector<u8> old = pattern_image();
  write_file(card, old);
  std::filesystem::create_directory(card.string() + ".tmp");  // the temporary file cannot be opened
  write_byte(0x42);
  StderrCapture capture;
  // The failed save leaves the card dirty and starts the count again, so the next attempt comes
  // after another 50 fields and not at the next tick.
  ticks(50);
  EXPECT_EQ(capture.lines(), Lines{"[mc] cannot write " + card.string() + ".tmp"});
  EXPECT_EQ(read_file(card), old);
  EXPECT_TRUE(memcard.dirty);
  std::filesystem::remove(card.string() + ".tmp");
  ticks(49);
  EXPECT_EQ(read_file(card), old);
  StderrCapture second;
  ticks(1);
  EXPECT_EQ(second.lines(), Lines{"[mc] saved " + card.string() + " (8650752 bytes)"});
  EXPECT_EQ(read_file(card), memcard.image);
  EXPECT_FALSE(memcard.dirty);
}

TEST_F(CardSave, ReadOnlyDirectoryKeepsCardAndRetries) {
  const std::vector<u8> old = pattern_image();
  write_file(card, old);
  namespace fs = std::filesystem;
  // Without write permission no file can be created in the directory, which makes opening the
  // temporary file fail.
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
  {
    // Some users, root among them, can write here regardless of the permissions. The probe finds
    // that out, and the test is skipped because the failure it needs would not happen.
    std::ofstream probe(dir / "probe");
    if (probe) {
      fs::permissions(dir, fs::perms::owner_all);
      GTEST_SKIP() << "directory permissions are not enforced for this user";
    }
  }
  write_byte(0x42);
  StderrCapture capture;
  ticks(50);
  // Taken before the permissions are restored, so it holds only what the failed save printed.
  const Lines lines = capture.lines();
  fs::permissions(dir, fs::perms::owner_all);
  EXPECT_EQ(lines, Lines{"[mc] cannot write " + card.string() + ".tmp"});
  EXPECT_EQ(read_file(card), old);
  StderrCapture quiet;
  ticks(50);
  EXPECT_EQ(read_file(card), memcard.image);
}

TEST_F(CardSave, CardPathIsADirectory) {
  // A file cannot be renamed over a directory that has something in it. The temporary file is
  // written without trouble, and only the last step of the save fails.
  std::filesystem::create_directory(card);
  std::filesystem::create_directory(card / "inside");
  write_byte(0x42);
  StderrCapture capture;
  ticks(50);
  const Lines lines = capture.lines();
  ASSERT_EQ(lines.size(), 1u);
  const std::string prefix = "[mc] cannot replace " + card.string() + ": ";
  // The system's own error text follows the prefix and differs between platforms, so it is only
  // required to be there.
  EXPECT_EQ(lines[0].substr(0, prefix.size()), prefix);
  EXPECT_GT(lines[0].size(), prefix.size());
  EXPECT_TRUE(std::filesystem::is_directory(card / "inside"));
  EXPECT_TRUE(memcard.dirty);
  // Zero right after the failure: the next attempt waits the full 50 fields again.
  EXPECT_EQ(memcard.frames_since_write, 0u);
}

// Stands in for the query of the written file's size, so a short write can be tested without a
// full disk.
bool short_by_one(const std::string&, u64& size) {
  size = kMemcardSize - 1;
  return true;
}
bool size_unknown(const std::string&, u64&) { return false; }

TEST_F(CardSave, ShortWriteKeepsCard) {
  const std::vector<u8> old = pattern_image();
  write_file(card, old);
  // A size that is one byte short and a size that cannot be read both count as a short write.
  // Either way the old card file must stay as it was.
  for (auto query : {short_by_one, size_unknown}) {
    // Stays in force until TearDown passes nullptr.
    ps2::sio2::memcard_set_size_query(query);
    write_byte(0x42);
    StderrCapture capture;
    EXPECT_FALSE(ps2::sio2::memcard_save());
    EXPECT_EQ(capture.lines(), Lines{"[mc] short write " + card.string() + ".tmp"});
    EXPECT_EQ(read_file(card), old);
  }
}

// The exit flush, in a child process that ends through exit().
using CardExit = MemcardTest;

TEST_F(CardExit, DirtyCardIsSavedAtExit) {
  write_file(card, pattern_image());
  // The block runs in a child process, so this process's card stays unloaded and the result shows
  // only in the file. std::exit is needed because the flush runs at normal program exit.
  EXPECT_EXIT(
      {
        load();
        memcard.position = 5;
        transfer(2, "81 42 02 C3 C4", 4);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "\\[mc\\] saved ");
  const std::vector<u8> bytes = read_file(card);
  ASSERT_EQ(bytes.size(), kMemcardSize);
  // The two bytes land at position 5 and 6, and the pattern from 7 on is kept, so the whole image
  // was written and not just the change.
  EXPECT_EQ(bytes[5], 0xC3);
  EXPECT_EQ(bytes[6], 0xC4);
  EXPECT_EQ(bytes[7], pattern(7));
}

// A read does not make the card dirty, so the flush has nothing to write and the removed file must
// stay away.
TEST_F(CardExit, CleanCardIsNotRewritten) {
  write_file(card, pattern_image());
  EXPECT_EXIT(
      {
        load();
        card_transfer("81 43 04", 10);
        std::filesystem::remove(card);  // a rewrite would bring it back
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_FALSE(std::filesystem::exists(card));
}

TEST_F(Card, FlushWithoutCardDoesNothing) {
  StderrCapture capture;
  // The slot is empty and clean here. The second call has the dirty flag set, which must not be
  // enough without a loaded card, since there is no image or path to save.
  memcard_flush_at_exit();
  memcard.dirty = true;  // not loaded
  memcard_flush_at_exit();
  EXPECT_EQ(capture.lines(), Lines{});
}

}  // namespace
