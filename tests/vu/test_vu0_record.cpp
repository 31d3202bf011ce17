// Recording of interpreted VU0 runs and the end-of-run statistics.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <process.h>
// Lets SetUp use the POSIX name on Windows as well.
#define getpid _getpid
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/ee_context.h"
#include "tests/support/capture_stderr.h"
#include "tests/support/env.h"
#include "tests/support/files.h"
#include "tests/vu/message_match.h"
#include "tests/vu/vu0_native_double.h"
#include "vu/vu0_record.h"
#include "vu/vu_asm.h"
#include "vu/vu_memory.h"
#include "vu/vu_start.h"

namespace {

namespace fs = std::filesystem;
using namespace vuasm;

// FNV-1a-64 written out independently of the code under test.
u64 fnv(const u8* p, size_t n) {
  u64 h = 14695981039346656037ull;
  for (size_t i = 0; i < n; ++i) {
    // The xor must come before the multiplication: the other order is FNV-1, which gives different
    // hashes and so different file names. The product wraps at 64 bits by design.
    h ^= p[i];
    h *= 1099511628211ull;
  }
  return h;
}

std::string hex16(u64 v) {
  // Sixteen digits and the terminating zero. The zero padding matters, as the result has to equal
  // the name of the image file.
  char b[17];
  std::snprintf(b, sizeof b, "%016llX", static_cast<unsigned long long>(v));
  return b;
}

// The explicit length keeps zero bytes, at which a string built from the pointer alone would end.
std::string bytes(const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }

// Gives each test a directory named after the process and the test, so that parallel runs do not
// meet. SetUp removes it but does not create it, since some tests check what happens while it is
// absent. It has no explicit reset of the record map or the run counters, yet tests assert exact
// totals, so each test needs both to start empty.
class Vu0Record : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) /
           ("vu0rec_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    std::memset(&ps2::live_context, 0, sizeof ps2::live_context);
    // VF0 is the constant (0, 0, 0, 1) on a VU, and the memset has just wiped its w, so 1.0 is put
    // back.
    ps2::live_context.vu0.vf[0][3] = 0x3F800000u;
    std::memset(vu0_micro, 0, kVu0MemSize);
    std::memset(vu0_data, 0, kVu0MemSize);
    // 0x250: vi1 += 1, end. 0x300: a loop that never ends.
    place(vu0_micro, 0xFFF, 0x250, {{NOP | kEBit, IADDIU(1, 1, 1)}, {NOP, NOP_L}});
    // A branch counts from the pair after it, so -1 leads back to 0x300 and the loop alternates
    // between 0x300 and 0x308.
    place(vu0_micro, 0xFFF, 0x300, {{NOP, B(-1)}, {NOP, NOP_L}});
    // Micro memory was changed directly, so this has to follow the last place(). Tests that place
    // another program repeat the call.
    vu_code_written(0);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Must come before the first vu_start or vu0_stats of a test, because the variable is read once.
  void record_here() { testsupport::set_env("PS2_VU0_RECORD", dir_.string().c_str()); }
  // The run number starts at 1, and the entry is the masked one.
  fs::path seed(u64 hash, u32 entry, u32 run) const {
    char b[48];
    std::snprintf(b, sizeof b, "%016llX_%04X_%u.seed", static_cast<unsigned long long>(hash), entry, run);
    return dir_ / b;
  }
  fs::path dir_;
};

TEST_F(Vu0Record, ImageOnceAndTheSeedsOfTheFirstTwoRuns) {
  record_here();
  const u64 hash = fnv(vu0_micro, kVu0MemSize);
  // Distinct values in the context and in data memory keep the comparisons below from passing on
  // zeros alone.
  ps2::live_context.gpr[3].lo = 0xAABBCCDDu;
  ps2::live_context.vu0.vi[1] = 40;
  vu0_data[17] = 0x99;
  const std::string ctx_before = bytes(&ps2::live_context, sizeof(EeContext));
  const std::string data_before = bytes(vu0_data, kVu0MemSize);
  vu_start(0, 0x250);
  // Same bytes written again: the same hash and record, the image not rewritten.
  const fs::path image = dir_ / (hex16(hash) + ".bin");
  ASSERT_EQ(testsupport::read_file(image), bytes(vu0_micro, kVu0MemSize));
  { std::ofstream(image, std::ios::binary) << "junk"; }
  vu_code_written(0);
  vu_start(0, 0x250);
  vu_start(0, 0x250);
  // The junk survives two more runs, which shows that an image already on disk is not written
  // again.
  EXPECT_EQ(testsupport::read_file(image), "junk");

  const std::string s1 = testsupport::read_file(seed(hash, 0x250, 1));
  // 8 bytes of magic, 4 of entry, 1440 of context and 4096 of data memory make 5548, so the
  // context starts at 12 and the data at 1452.
  ASSERT_EQ(s1.size(), 5548u);
  EXPECT_EQ(s1.substr(0, 8), "VU0SEED1");
  EXPECT_EQ(s1.substr(8, 4), std::string("\x50\x02\x00\x00", 4));
  EXPECT_EQ(s1.substr(12, 1440), ctx_before);
  EXPECT_EQ(s1.substr(1452), data_before);
  // VU0's registers lie at 716: vi1 was 40 before the first run, 41 before the second.
  u16 vi1;
  // 716 counts from the start of the file, header included. The final 2 steps over vi[0], which is
  // 16 bits wide.
  std::memcpy(&vi1, s1.data() + 716 + 528 + 2, 2);
  EXPECT_EQ(vi1, 40);
  const std::string s2 = testsupport::read_file(seed(hash, 0x250, 2));
  ASSERT_EQ(s2.size(), 5548u);
  std::memcpy(&vi1, s2.data() + 716 + 528 + 2, 2);
  EXPECT_EQ(vi1, 41);
  EXPECT_FALSE(fs::exists(seed(hash, 0x250, 3)));

  ASSERT_EQ(vu0_record_map().size(), 1u);
  const Vu0RecordStats& r = vu0_record_map().begin()->second;
  EXPECT_EQ(r.image, hash);
  EXPECT_EQ(r.entry, 0x250u);
  EXPECT_EQ(r.runs, 3u);
  // Each run executes two pairs, the one with the E bit and its delay slot, so three runs give 6.
  // hits has one slot per 8-byte pair.
  EXPECT_EQ(r.instructions, 6u);
  EXPECT_EQ(r.hits[0x250 / 8], 3u);
  EXPECT_EQ(r.hits[0x258 / 8], 3u);
  EXPECT_EQ(vu0_record_current, nullptr);
}

TEST_F(Vu0Record, AnEntryPastTheMaskIsRecordedUnderItsMaskedValue) {
  record_here();
  const u64 hash = fnv(vu0_micro, kVu0MemSize);
  // 0x1250 & 0xFFF is 0x250. The file name and the map key use the masked value, while the entry
  // stored inside the seed stays 0x1250, as the bytes 50 12 show.
  vu_start(0, 0x1250);
  const std::string s = testsupport::read_file(seed(hash, 0x250, 1));
  ASSERT_EQ(s.size(), 5548u);
  EXPECT_EQ(s.substr(8, 4), std::string("\x50\x12\x00\x00", 4));
  ASSERT_EQ(vu0_record_map().count({hash, 0x250}), 1u);
}

TEST_F(Vu0Record, ACappedRunIsRecordedWithItsPairs) {
  record_here();
  testsupport::StderrCapture cap;
  vu_start(0, 0x300);
  const auto lines = cap.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "[vu0] program at 0x0300 did not end");
  const Vu0RecordStats& r = vu0_record_map().begin()->second;
  EXPECT_EQ(r.runs, 1u);
  // The interpreter gives up after 1000000 pairs. A run cut off this way must still be entered in
  // the record, with its hits adding up to the same total.
  EXPECT_EQ(r.instructions, 1000000u);
  u64 sum = 0;
  for (u64 h : r.hits) sum += h;
  EXPECT_EQ(sum, r.instructions);
  EXPECT_EQ(r.hits[0x300 / 8] + r.hits[0x308 / 8], 1000000u);
  EXPECT_GT(r.host_ns, 0u);
  EXPECT_EQ(vu0_last_result.steps, 1000000u);
  EXPECT_EQ(vu0_run_counters.interp_instructions, 1000000u);
}

TEST_F(Vu0Record, StatisticsFilesInKeyOrder) {
  record_here();
  const u64 h1 = fnv(vu0_micro, kVu0MemSize);
  vu_start(0, 0x250);
  vu_start(0, 0x250);
  // The new program changes the image and therefore its hash, but the one at 0x250 stays in place.
  // The same entry is thus recorded under two images.
  place(vu0_micro, 0xFFF, 0x100, {{NOP | kEBit, NOP_L}, {NOP, NOP_L}});
  vu_code_written(0);
  const u64 h2 = fnv(vu0_micro, kVu0MemSize);
  vu_start(0, 0x250);
  vu_start(0, 0x100);
  testsupport::StderrCapture cap;
  vu0_stats();
  const auto lines = cap.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "[vu0-stats] native calls 0 instructions 0 interpreter calls 4 instructions 8 checked 0");
  const u64 lo = h1 < h2 ? h1 : h2, hi = h1 < h2 ? h2 : h1;
  // The trailing space ends the instruction count, so a prefix match cannot accept a longer
  // number. The nanoseconds after it vary from run to run and are only checked to be there.
  auto cov_line = [](u64 h, u32 e, u64 runs, u64 instr) {
    char b[96];
    std::snprintf(b, sizeof b, "%016llX %04X %llu %llu ", static_cast<unsigned long long>(h), e,
                  static_cast<unsigned long long>(runs), static_cast<unsigned long long>(instr));
    return std::string(b);
  };
  std::vector<std::string> want_cov;
  // Rows are sorted by hash and then by entry. Which of the two hashes is smaller is not fixed in
  // the test, so both orders are spelled out.
  if (lo == h1) {
    want_cov = {cov_line(h1, 0x250, 2, 4), cov_line(h2, 0x100, 1, 2), cov_line(h2, 0x250, 1, 2)};
  } else {
    want_cov = {cov_line(h2, 0x100, 1, 2), cov_line(h2, 0x250, 1, 2), cov_line(h1, 0x250, 2, 4)};
  }
  (void)hi;
  std::ifstream cov(dir_ / "coverage.tsv");
  std::string line;
  ASSERT_TRUE(std::getline(cov, line));
  EXPECT_EQ(line, "image entry calls instructions ns");
  for (const std::string& w : want_cov) {
    ASSERT_TRUE(std::getline(cov, line));
    EXPECT_EQ(line.substr(0, w.size()), w);
    EXPECT_GT(line.size(), w.size());  // the host time follows
  }
  EXPECT_FALSE(std::getline(cov, line));

  std::ifstream hits(dir_ / "pc-hits.tsv");
  std::vector<std::string> got;
  while (std::getline(hits, line)) got.push_back(line);
  auto hit = [](u64 h, u32 e, u32 pc, u64 n) {
    char b[64];
    std::snprintf(b, sizeof b, "%016llX %04X %04X %llu", static_cast<unsigned long long>(h), e, pc,
                  static_cast<unsigned long long>(n));
    return std::string(b);
  };
  std::vector<std::string> want;
  if (lo == h1) {
    // Only pairs that were executed get a row, in rising order of address within each entry.
    want = {hit(h1, 0x250, 0x250, 2), hit(h1, 0x250, 0x258, 2), hit(h2, 0x100, 0x100, 1),
            hit(h2, 0x100, 0x108, 1), hit(h2, 0x250, 0x250, 1), hit(h2, 0x250, 0x258, 1)};
  } else {
    want = {hit(h2, 0x100, 0x100, 1), hit(h2, 0x100, 0x108, 1), hit(h2, 0x250, 0x250, 1),
            hit(h2, 0x250, 0x258, 1), hit(h1, 0x250, 0x250, 2), hit(h1, 0x250, 0x258, 2)};
  }
  EXPECT_EQ(got, want);
}

TEST_F(Vu0Record, NothingInterpretedGivesAHeaderAndNoHits) {
  record_here();
  // Without the directory this call leaves no files behind, and it does not create the directory
  // either.
  vu0_stats();
  EXPECT_EQ(testsupport::read_file(dir_ / "coverage.tsv"), "");  // directory not made yet
  fs::create_directories(dir_);
  testsupport::StderrCapture cap;
  vu0_stats();
  EXPECT_EQ(cap.lines().size(), 1u);
  EXPECT_EQ(testsupport::read_file(dir_ / "coverage.tsv"), "image entry calls instructions ns\n");
  EXPECT_TRUE(fs::exists(dir_ / "pc-hits.tsv"));
  EXPECT_EQ(testsupport::read_file(dir_ / "pc-hits.tsv"), "");
}

TEST_F(Vu0Record, WithoutTheVariableOnlyTheLineIsPrinted) {
  testsupport::StderrCapture cap;
  vu0_stats();
  const auto lines = cap.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "[vu0-stats] native calls 0 instructions 0 interpreter calls 0 instructions 0 checked 0");
  vu_start(0, 0x250);
  // Read once: setting it later records nothing.
  record_here();
  vu_start(0, 0x250);
  EXPECT_TRUE(vu0_record_map().empty());
  EXPECT_FALSE(fs::exists(dir_));
}

TEST_F(Vu0Record, AnUnopenableSeedIsSkipped) {
  record_here();
  const u64 hash = fnv(vu0_micro, kVu0MemSize);
  fs::create_directories(seed(hash, 0x250, 1));  // a directory where the file would go
  // The seed cannot be opened, but the run still counts, so the next one is numbered 2 and its
  // seed is written as usual.
  vu_start(0, 0x250);
  vu_start(0, 0x250);
  EXPECT_TRUE(fs::is_directory(seed(hash, 0x250, 1)));
  EXPECT_EQ(testsupport::read_file(seed(hash, 0x250, 2)).size(), 5548u);
  EXPECT_EQ(vu0_record_map().begin()->second.runs, 2u);
}

TEST_F(Vu0Record, AnUncreatableDirectoryIsFatal) {
  fs::create_directories(dir_);
  { std::ofstream(dir_ / "file") << "x"; }
  const std::string bad = (dir_ / "file" / "sub").string();
  testsupport::set_env("PS2_VU0_RECORD", bad.c_str());
  // The wording of system errors differs between platforms, so the expected text is taken from the
  // library.
  const std::string text = std::error_code(ENOTDIR, std::generic_category()).message();
  // Matched by its ends: where a death test runs in a new process (Windows),
  // that process has a folder of its own.
  const std::string tail = (fs::path("file") / "sub").string() + ": " + text + "\n";
  EXPECT_DEATH(vu_start(0, 0x250), vutest::head_tail("[vu0] create_directories ", tail));
}

TEST_F(Vu0Record, AFailingStatusQueryIsFatal) {
  // A directory that can be made, inside which the image file's path is too
  // long for the system: the query fails for another reason than absence.
  std::string dir = dir_.string();
  while (dir.size() < 4070) dir += "/" + std::string(std::min<size_t>(200, 4080 - dir.size()), 'a');
  // No folder name exceeds 200 characters, so only the path as a whole can be too long. From 3900,
  // say, the last step adds 181 and gives 4081; the slash, 16 digits and .bin add 21 more, making
  // 4102, past the 4096 that Linux allows.
  ASSERT_LT(dir.size(), 4090u);
  std::error_code made;
  fs::create_directories(dir, made);
  if (made) {
    // Deepest first: the folders made so far, which the fixture's removal
    // of the whole tree may not reach.
    std::error_code ec;
    for (fs::path p = dir; p.string().size() > dir_.string().size(); p = p.parent_path()) fs::remove(p, ec);
    GTEST_SKIP() << "this system cannot make a folder path of " << dir.size() << " characters";
  }
  testsupport::set_env("PS2_VU0_RECORD", dir.c_str());
  const std::string name = hex16(fnv(vu0_micro, kVu0MemSize)) + ".bin";
  const std::string text = std::error_code(ENAMETOOLONG, std::generic_category()).message();
  EXPECT_DEATH(vu_start(0, 0x250), vutest::head_tail("[vu0] exists ", "/" + name + ": " + text + "\n"));
}

TEST_F(Vu0Record, CheckModeRecordsTheReferenceRunFromTheNativeStartState) {
  record_here();
  testsupport::set_env("PS2_VU0_MODE", "check");
  // Replaces the processor check, so the test does not depend on the host having AVX2. The plus
  // turns the lambda into a plain function pointer.
  vu0_set_avx2_query(+[] { return true; });
  // image_a is made equal to the present micro memory and image_b is filled with other bytes, so
  // only the first can match it. Both must be set before vu_start.
  std::memcpy(vu0double::image_a, vu0_micro, kVu0MemSize);
  std::memset(vu0double::image_b, 0xFF, kVu0MemSize);
  ps2::live_context.vu0.vi[1] = 7;
  const std::string ctx_before = bytes(&ps2::live_context, sizeof(EeContext));
  vu_start(0, 0x250);
  ASSERT_EQ(vu0double::calls.size(), 1u);
  const u64 hash = fnv(vu0_micro, kVu0MemSize);
  const std::string s = testsupport::read_file(seed(hash, 0x250, 1));
  ASSERT_EQ(s.size(), 5548u);
  // The seed has to show the state from before the native call, not what that call left behind.
  EXPECT_EQ(s.substr(12, 1440), ctx_before);
  EXPECT_EQ(vu0_record_map().begin()->second.runs, 1u);
  EXPECT_EQ(vu0_run_counters.checked, 1u);
  // The reference run is counted under checked and not as an interpreter call.
  EXPECT_EQ(vu0_run_counters.interp_calls, 0u);
  // Two executions took place, yet vi1 goes from 7 to 8 and not to 9: both began from the same
  // state and the effect is kept once.
  EXPECT_EQ(ps2::live_context.vu0.vi[1], 8);
}

}  // namespace
