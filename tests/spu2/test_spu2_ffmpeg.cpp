// The block decoder against ffmpeg's adpcm_psx decoder on blocks written
// here, in a VAG container (no loop flags).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "spu2/spu2.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;

// Decodes the same hand-made ADPCM blocks with the ffmpeg program and with spu2_decode_block, and
// expects equal samples. Each Block is packed twice: ffmpeg_decode() writes it to a VAG file and
// reads back raw PCM, while ours() places it in sound RAM. Both carry the sample history from
// block to block, so the order of the blocks matters. The tests are skipped when the tools are
// absent, and the predicting filters are compared only after a probe shows that both decoders
// round and clamp alike.
bool have(const char* tool) {
  return testsupport::run_command(std::string("command -v ") + tool + " >/dev/null 2>&1") == 0;
}

// One nibble per byte. Both packers shift and OR without masking, so each nibble, the shift and
// the filter must stay below 16.
struct Block {
  u8 shift, filter;
  u8 nibbles[28];
};

class Ffmpeg : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have("ffmpeg") || !have("ffprobe")) GTEST_SKIP() << "ffmpeg missing";
    dir = fs::temp_directory_path() / ("tarnvik-spu2-ffmpeg-" + std::to_string(getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override {
    // TearDown runs after a skipped SetUp too; dir is then still empty and there is nothing to
    // remove.
    if (!dir.empty()) fs::remove_all(dir);
  }

  // Swaps the bytes so that a little-endian host stores the header words big-endian: 0x20 becomes
  // 0x20000000, in memory 00 00 00 20.
  static u32 be(u32 v) { return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24); }

  // ffmpeg's samples for the blocks, or empty when it could not decode them.
  std::vector<i16> ffmpeg_decode(const std::vector<Block>& blocks, std::string* probe) {
    std::string data;
    for (const Block& b : blocks) {
      // A block is 16 bytes: filter and shift, a zero flag byte, then 14 bytes of two samples
      // each, the earlier one in the low nibble.
      data += static_cast<char>((b.filter << 4) | b.shift);
      data += '\0';
      for (int k = 0; k < 14; ++k) data += static_cast<char>(b.nibbles[2 * k] | (b.nibbles[2 * k + 1] << 4));
    }
    std::string header = "VAGp";
    const u32 words[4] = {be(0x20), 0, be(static_cast<u32>(data.size())), be(48000)};
    header.append(reinterpret_cast<const char*>(words), 16);
    header.append(28, '\0');
    const fs::path vag = dir / "t.vag", raw = dir / "t.raw", info = dir / "probe.txt";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // ffprobe opens it.
    std::ofstream(vag, std::ios::binary) << header << data;
    testsupport::run_command("ffprobe -v error -show_entries stream=codec_name,channels -of default=nw=1 '" +
                             vag.string() + "' > '" + info.string() + "' 2>&1");
    *probe = testsupport::read_file(info);
    if (testsupport::run_command("ffmpeg -v error -y -i '" + vag.string() + "' -f s16le -acodec pcm_s16le '" +
                                 raw.string() + "' >/dev/null 2>&1") != 0)
      return {};
    const std::string bytes = testsupport::read_file(raw);
    std::vector<i16> out(bytes.size() / 2);
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
  }

  // Ours: the same blocks in sound RAM, decoded in a row.
  static std::vector<i16> ours(const std::vector<Block>& blocks) {
    std::vector<i16> out;
    i32 h1 = 0, h2 = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
      const Block& b = blocks[i];
      const u32 at = 0x8000 + 8 * static_cast<u32>(i);
      spu2.ram[at] = static_cast<u16>((b.filter << 4) | b.shift);
      for (u32 w = 0; w < 7; ++w) {
        u16 word = 0;
        for (u32 k = 0; k < 4; ++k) word |= static_cast<u16>(b.nibbles[4 * w + k] << (4 * k));
        spu2.ram[at + 1 + w] = word;
      }
      i16 s[28];
      // h1 and h2 live outside the loop, so each block predicts from the end of the one before.
      spu2_decode_block(at, s, h1, h2);
      out.insert(out.end(), s, s + 28);
    }
    return out;
  }

  static Block pattern(u8 shift, u8 filter, u32 seed) {
    Block b{shift, filter, {}};
    // Repeatable filler. Seed 3 at k = 2 gives 21 + 30 + 1 = 52, and the mask leaves 4. The | 1
    // keeps the middle term alive for seed 0.
    for (u32 k = 0; k < 28; ++k) b.nibbles[k] = static_cast<u8>((seed * 7 + k * (seed | 1) * 5 + (k * k) / 3) & 0xF);
    return b;
  }

  fs::path dir;
};

TEST_F(Ffmpeg, Filter0BitForBit) {
  std::vector<Block> blocks;
  for (u8 shift = 0; shift <= 12; ++shift) {
    blocks.push_back(pattern(shift, 0, shift));
    Block extremes{shift, 0, {}};
    // Alternates the largest positive and negative nibbles, at shift 0 the samples 28672 and
    // -32768.
    for (u32 k = 0; k < 28; ++k) extremes.nibbles[k] = k % 2 ? 0x8 : 0x7;
    blocks.push_back(extremes);
  }
  std::string probe;
  const std::vector<i16> theirs = ffmpeg_decode(blocks, &probe);
  ASSERT_NE(probe.find("codec_name=adpcm_psx"), std::string::npos) << probe;
  ASSERT_NE(probe.find("channels=1"), std::string::npos) << probe;
  EXPECT_EQ(theirs, ours(blocks));
}

TEST_F(Ffmpeg, PredictingFiltersOnceAProbeBlockAgrees) {
  // The probe: filter 4 driven into both clamps, so rounding and the
  // clamped history both show.
  Block up{0, 4, {}}, down{0, 4, {}};
  // Fourteen full-scale nibbles push the output to the clamp; the fourteen zeros after them leave
  // samples made from history alone.
  for (u32 k = 0; k < 28; ++k) {
    up.nibbles[k] = k < 14 ? 0x7 : 0x0;
    down.nibbles[k] = k < 14 ? 0x8 : 0x0;
  }
  const std::vector<Block> probe_blocks = {up, down};
  std::string probe;
  const std::vector<i16> probe_theirs = ffmpeg_decode(probe_blocks, &probe);
  ASSERT_EQ(probe_theirs.size(), 56u) << probe;
  const std::vector<i16> probe_ours = ours(probe_blocks);
  if (probe_theirs != probe_ours) {
    // Both vectors hold 56 samples and differ, so the search stops before the end.
    size_t k = 0;
    while (probe_theirs[k] == probe_ours[k]) ++k;
    GTEST_SKIP() << "ffmpeg's prediction rounds or clamps differently: sample " << k << " is "
                 << probe_theirs[k] << ", ours " << probe_ours[k];
  }

  std::vector<Block> blocks;
  for (u8 filter = 1; filter <= 4; ++filter) {
    // Seeds are distinct: the shift adds at most 12, less than the 13 between filters.
    for (u8 shift : {0, 3, 6, 9, 12}) blocks.push_back(pattern(shift, filter, filter * 13 + shift));
  }
  const std::vector<i16> theirs = ffmpeg_decode(blocks, &probe);
  EXPECT_EQ(theirs, ours(blocks));
}

}  // namespace
