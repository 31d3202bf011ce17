// PS2_DUMP_AUDIO and PS2_SPU2_LEVELS: the WAV recording and the level line,
// checked against sox.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/spu2/spu2_env_fixture.h"
#include "tests/support/capture_stderr.h"
#include "tests/support/files.h"

namespace {

using namespace spu2test;
using testsupport::StderrCapture;

// Success is exit status 0 from the shell's own lookup; both output streams are discarded, so a
// missing tool leaves no trace in the test log.
bool have(const char* tool) {
  return testsupport::run_command(std::string("command -v ") + tool + " >/dev/null 2>&1") == 0;
}

// stderr is folded into the result, so a tool's error text shows up in the failed comparison.
std::string run(const std::string& cmd) { return testsupport::command_output(cmd + " 2>&1"); }

// Copies in host byte order, so it reads little-endian fields on a little-endian host. There is no
// bounds check: b must hold at least at + 4 bytes.
u32 le32(const std::string& b, size_t at) {
  u32 v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

class Wav : public Scene {
 protected:
  void SetUp() override {
    Scene::SetUp();
    // One file per test: ctest runs the cases of this binary side by side.
    path = std::string(std::getenv("PS2_DUMP_AUDIO")) + "." +
           testing::UnitTest::GetInstance()->current_test_info()->name();
    // A file left by an earlier run must not be mistaken for this one's output.
    std::filesystem::remove(path);
  }
  // A looping block with a sawtooth-like shape, both sides at full volume.
  void tone() {
    put_block(0x6000, 0x0702, {0, 2, 4, 6, 7, 5, 3, 1, 0, 14, 12, 10, 9, 11, 13, 15, 0, 3, 6, 7, 4, 1, 15, 12, 9, 10, 13, 0});
    w_addr(voice_addr_reg(0, 0, 0), 0x6000);
    w16(voice_reg(0, 0, 4), 0x1000);
    w16(voice_reg(0, 0, 6), 0x00FF);
    w16(voice_reg(0, 0, 0), 0x3FFF);
    w16(voice_reg(0, 0, 2), 0x3FFF);
    w16(kBase + 0x760, 0x3000);
    w16(kBase + 0x762, 0x3000);
    // Comes last, when the block, its address and the volumes are already in place.
    spu2_write(reg(0, 0x1A0), 1, 4);
  }
  std::string path;
};

TEST_F(Wav, HeaderSamplesAndSox) {
  tone();
  StderrCapture cap;
  // The batch at next_batch counts too, so 2999 further intervals give 3000 batches; at 32 frames
  // each that is 96000 frames, two seconds at 48000 Hz.
  run_to(spu2.next_batch + 2999 * kSpu2BatchCycles);  // 96000 frames
  const std::vector<std::string> lines = cap.lines();
  ASSERT_EQ(batches, 3000u);
  spu2_write_wav(path);
  const std::string b = testsupport::read_file(path);
  // Fatal, because the reads below index into b unchecked.
  ASSERT_EQ(b.size(), 44u + 96000 * 4);
  EXPECT_EQ(b.substr(0, 4), "RIFF");
  // RIFF's length leaves out its own first 8 bytes: 384044 - 8 = 384036.
  EXPECT_EQ(le32(b, 4), 96000u * 4 + 36);
  EXPECT_EQ(b.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(le32(b, 16), 16u);
  EXPECT_EQ(le32(b, 20), 0x00020001u);  // PCM, 2 channels
  EXPECT_EQ(le32(b, 24), 48000u);
  EXPECT_EQ(le32(b, 28), 192000u);
  EXPECT_EQ(le32(b, 32), 0x00100004u);  // 4 bytes a frame, 16 bits
  EXPECT_EQ(b.substr(36, 4), "data");
  EXPECT_EQ(le32(b, 40), 96000u * 4);
  ASSERT_EQ(out.size(), 96000u * 2);
  EXPECT_EQ(std::memcmp(b.data() + 44, out.data(), out.size() * 2), 0) << "the samples are the sink's";

  ASSERT_EQ(lines.size(), 1u);
  double voices = -1, music = -1;
  unsigned m00, m01, m10, m11;
  ASSERT_EQ(std::sscanf(lines[0].c_str(), "[spu2] levels: voices %lf, music %lf, mvol core0 %04X/%04X core1 %04X/%04X",
                        &voices, &music, &m00, &m01, &m10, &m11),
            6)
      << lines[0];
  EXPECT_EQ(music, 0);
  EXPECT_EQ(m00, 0x3000u);
  EXPECT_EQ(m01, 0x3000u);
  // tone() sets only core 0's pair, so differing values here would expose swapped cores.
  EXPECT_EQ(m10, 0x3FFFu);
  EXPECT_EQ(m11, 0x3FFFu);
  // Our own RMS of the recording matches the line.
  double sum = 0;
  // Squares are summed as doubles, since 192000 of them can overflow an int. Left and right are
  // pooled into one figure.
  for (i16 s : out) sum += double(s) * s;
  EXPECT_NEAR(std::sqrt(sum / out.size()), voices, 0.5);

  // Skipping this late keeps the checks above in force on machines without sox.
  if (!have("soxi") || !have("sox")) GTEST_SKIP() << "sox missing";
  EXPECT_EQ(run("soxi -c '" + path + "'"), "2\n");
  EXPECT_EQ(run("soxi -r '" + path + "'"), "48000\n");
  EXPECT_EQ(run("soxi -b '" + path + "'"), "16\n");
  EXPECT_EQ(run("soxi -s '" + path + "'"), "96000\n");
  EXPECT_EQ(run("soxi -D '" + path + "'"), "2.000000\n");
  const std::string stat = run("sox '" + path + "' -n stat");
  const size_t at = stat.find("RMS     amplitude:");
  ASSERT_NE(at, std::string::npos) << stat;
  // sox gives amplitude as a fraction of full scale, hence the factor 32768.
  const double rms = std::atof(stat.c_str() + at + std::strlen("RMS     amplitude:")) * 32768.0;
  EXPECT_NEAR(rms, voices, 1.0) << stat;
  // Silence would satisfy both RMS comparisons with 0.
  EXPECT_GT(voices, 1000);
}

TEST_F(Wav, RecordsWithoutASinkAndNothingWhenTheFileCannotBeOpened) {
  spu2_set_sink(nullptr);
  tone();
  run_to(spu2.next_batch + 9 * kSpu2BatchCycles);
  // Ten batches of 32 stereo frames, 64 samples each, are recorded though nothing receives them.
  EXPECT_EQ(spu2.dump.size(), 10u * 64);
  const std::string bad = (std::filesystem::path(path).parent_path() / "no-such-dir" / "x.wav").string();
  spu2_write_wav(bad);
  EXPECT_FALSE(std::filesystem::exists(bad));
  // The reset empties the recording.
  spu2_reset();
  spu2_write_wav(path);
  // An empty recording still gives a file, made of the 44-byte header alone.
  EXPECT_EQ(testsupport::read_file(path).size(), 44u);
}

}  // namespace
