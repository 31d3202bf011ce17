// PS2_VU_RECORD: VU1 micro memory of every program without native code is
// written once; file-system failures end the process with a message.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/support/capture_stderr.h"
#include "tests/support/env.h"
#include "tests/support/files.h"
#include "tests/vu/message_match.h"
#include "vu/vu_asm.h"
#include "vu/vu_memory.h"
#include "vu/vu_registry.h"

namespace {

namespace fs = std::filesystem;
using namespace vuasm;

constexpr u32 kMask = 0x3FFF;

class RecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test runs in a process of its own, possibly beside the others.
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    base_ = fs::temp_directory_path() / ("tarnvik_vu_record_" + test);
    fs::remove_all(base_);
    fs::create_directories(base_);
    std::memset(vu1_micro, 0, sizeof vu1_micro);
  }
  void TearDown() override { fs::remove_all(base_); }

  // Program n at `entry`, distinct for every n.
  void load(u32 entry, u32 n) {
    place(vu1_micro, kMask, entry, {{NOP, IADDIU(1, 0, n)}, {NOP | kEBit, NOP_L}, {NOP, NOP_L}});
    vu_code_written(1);
  }
  static std::string name(u64 key, u32 entry) {
    char b[40];
    std::snprintf(b, sizeof b, "%016llX_%04X.bin", static_cast<unsigned long long>(key), entry);
    return b;
  }
  fs::path base_;
};

TEST_F(RecordTest, ProgramWithoutNativeCodeIsWrittenOnce) {
  const fs::path dir = base_ / "deep" / "er";
  testsupport::set_env("PS2_VU_RECORD", dir.string().c_str());
  ASSERT_TRUE(vu1_recording());
  load(0x120, 0);
  const u64 key = vu_program_key(vu1_micro, kMask, 0x120);
  EXPECT_EQ(vu1_lookup_native(0x4120), nullptr);
  const fs::path file = dir / name(key, 0x120);
  ASSERT_TRUE(fs::exists(file)) << file;
  const std::string bytes = testsupport::read_file(file);
  ASSERT_EQ(bytes.size(), 16384u);
  EXPECT_EQ(std::memcmp(bytes.data(), vu1_micro, 16384), 0);
  // The name uses upper-case digits.
  EXPECT_EQ(name(key, 0x120).substr(0, 16).find_first_of("abcdef"), std::string::npos);

  // Mark the file, push the program out of its slot with eight others and
  // bring it back: it is walked and hashed again but not rewritten.
  { std::FILE* f = std::fopen(file.string().c_str(), "wb"); std::fputs("kept", f); std::fclose(f); }
  for (u32 n = 1; n <= 8; ++n) {
    load(0x120, n);
    EXPECT_EQ(vu1_lookup_native(0x120), nullptr);
  }
  load(0x120, 0);
  EXPECT_EQ(vu1_lookup_native(0x120), nullptr);
  EXPECT_EQ(testsupport::read_file(file), "kept");
  std::size_t files = 0;
  for (const auto& e : fs::directory_iterator(dir)) files += e.is_regular_file();
  EXPECT_EQ(files, 9u);
}

void native(VuRegs*, u8*) {}

TEST_F(RecordTest, NativeProgramsAreNotWritten) {
  testsupport::set_env("PS2_VU_RECORD", base_.string().c_str());
  load(0x80, 3);
  const NativeVuProgram p[] = {{vu_program_key(vu1_micro, kMask, 0x80), native}};
  vu_register_natives(p, 1);
  EXPECT_EQ(vu1_lookup_native(0x80), &native);
  EXPECT_TRUE(fs::is_empty(base_));
}

TEST_F(RecordTest, WithoutTheSwitchNothingIsWritten) {
  testsupport::unset_env("PS2_VU_RECORD");
  EXPECT_FALSE(vu1_recording());
  load(0x80, 3);
  EXPECT_EQ(vu1_lookup_native(0x80), nullptr);
  EXPECT_TRUE(fs::is_empty(base_));
}

#ifndef _WIN32
// Symbolic links need privileges on Windows.
TEST_F(RecordTest, UnwritableFileIsSkippedSilently) {
  // A directory in the file's place: opening it for writing fails.
  load(0x88, 4);
  const u64 key = vu_program_key(vu1_micro, kMask, 0x88);
  testsupport::set_env("PS2_VU_RECORD", base_.string().c_str());
  // The name is a dangling link: it does not exist, and it cannot be opened.
  fs::create_symlink(base_ / "missing" / "x", base_ / name(key, 0x88));
  testsupport::StderrCapture cap;
  EXPECT_EQ(vu1_lookup_native(0x88), nullptr);
  EXPECT_EQ(cap.text(), "");
  EXPECT_FALSE(fs::exists(base_ / "missing"));
}

#endif

TEST_F(RecordTest, UncreatableDirectoryIsFatal) {
  { std::FILE* f = std::fopen((base_ / "plain").string().c_str(), "wb"); std::fclose(f); }
  const fs::path dir = base_ / "plain" / "sub";
  testsupport::set_env("PS2_VU_RECORD", dir.string().c_str());
  load(0x40, 1);
  EXPECT_DEATH(vu1_lookup_native(0x40),
               vutest::head_tail("[vu1] create_directories " + dir.string() + ": ", "\n"));
}

#ifndef _WIN32
TEST_F(RecordTest, FailingStatusQueryIsFatal) {
  fs::create_symlink("loop", base_ / "loop");
  const fs::path dir = base_ / "loop";
  testsupport::set_env("PS2_VU_RECORD", dir.string().c_str());
  load(0x40, 1);
  const std::string file = (dir / name(vu_program_key(vu1_micro, kMask, 0x40), 0x40)).string();
  EXPECT_DEATH(vu1_lookup_native(0x40), "^\\[vu1\\] exists " + file + ": [^\n]+\n");
}
#endif

}  // namespace
