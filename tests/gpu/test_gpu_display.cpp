// The `display` entry on the device: frame-buffer formats become opaque RGBA,
// field modes choose the right source rows (or keep the previous picture's),
// and at SCALE 2 every output sample reads its own sample of its pixel.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gs/local_memory.h"
#include "gs/regs.h"
#include "tests/gpu/gpu_shader_rig.h"

namespace {

using gputest::ShaderRig;

constexpr int kDisplay = 4;
constexpr u32 kWords = 1u << 20;

std::string joined(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& e : v) s += e + "\n";
  return s;
}

// The display params: base, fbw, psm, dbx, dby, width, height, mode, out, previous.
struct View {
  u32 base, fbw, psm, dbx, dby, width, height;
};

class DisplayEntry : public testing::Test {
 protected:
  void open(u32 scale) {
    scale_ = scale;
    std::string error;
    ASSERT_TRUE(rig.open(error)) << error;
    ASSERT_TRUE(rig.build(scale)) << joined(rig.errors());
    std::memset(ps2::gs::LocalMemory, 0, ps2::gs::kLocalMemorySize);
  }
  // Local memory, replicated into every sample of each word.
  void upload_local() {
    const u32 s2 = scale_ * scale_;
    std::vector<u32> v(size_t{kWords} * s2);
    for (u32 w = 0; w < kWords; ++w) {
      u32 word;
      std::memcpy(&word, ps2::gs::LocalMemory + size_t{w} * 4, 4);
      for (u32 k = 0; k < s2; ++k) v[size_t{w} * s2 + k] = word;
    }
    rig.write_vram(0, v);
  }
  std::vector<u32> run(const View& v, u32 mode, u32 out, u32 prev, u32 extra_groups = 0) {
    const u32 w = v.width * scale_, h = v.height * scale_;
    rig.dispatch(kDisplay, {v.base, v.fbw, v.psm, v.dbx, v.dby, v.width, v.height, mode, out, prev},
                 (w + 7) / 8 + extra_groups, (h + 7) / 8 + extra_groups);
    return rig.read_scratch(out, w * h);
  }
  ShaderRig rig;
  u32 scale_ = 1;
};

// One pixel of each format at (3, 2) of a 64-wide frame at block 0x100.
TEST_F(DisplayEntry, FormatsBecomeOpaqueRgba) {
  open(1);
  struct Row {
    u32 psm;
    u32 stored;  // the pixel as the frame holds it
    u32 shown;
    const char* what;
  };
  const Row rows[] = {
      {ps2::gs::PSMCT32, 0x12345678u, 0xFF345678u, "CT32 keeps RGB, alpha forced"},
      {ps2::gs::PSMCT32, 0x00000000u, 0xFF000000u, "CT32 black"},
      {ps2::gs::PSMCT24, 0x00ABCDEFu, 0xFFABCDEFu, "CT24 reads 24 bits"},
      {ps2::gs::PSMCT16, 0x7FFFu, 0xFFF8F8F8u, "CT16 white"},
      {ps2::gs::PSMCT16, 0x001Fu, 0xFF0000F8u, "CT16 red in byte 0"},
      {ps2::gs::PSMCT16, 0x03E0u, 0xFF00F800u, "CT16 green in byte 1"},
      {ps2::gs::PSMCT16, 0x7C00u, 0xFFF80000u, "CT16 blue in byte 2"},
      {ps2::gs::PSMCT16, 0x8000u, 0xFF000000u, "CT16 alpha bit dropped"},
      {ps2::gs::PSMCT16S, 0x7FFFu, 0xFFF8F8F8u, "CT16S white"},
      {ps2::gs::PSMCT16S, 0x0421u, 0xFF080808u, "CT16S lowest step"},
  };
  const View v{0x100, 1, 0, 0, 0, 8, 4};
  for (const Row& r : rows) {
    std::memset(ps2::gs::LocalMemory, 0, ps2::gs::kLocalMemorySize);
    ps2::gs::write_pixel(r.psm, v.base, v.fbw, 3, 2, r.stored);
    if (r.psm == ps2::gs::PSMCT24) {
      // The byte above 24 bits must not reach the picture.
      const u32 a = ps2::gs::detail::locate(r.psm, v.base, v.fbw, 3, 2);
      ps2::gs::LocalMemory[a + 3] = 0x5A;
    }
    upload_local();
    View f = v;
    f.psm = r.psm;
    const auto got = run(f, 0, 0, 0);
    ASSERT_EQ(got.size(), 32u);
    EXPECT_EQ(got[2 * 8 + 3], r.shown) << r.what;
    EXPECT_EQ(got[2 * 8 + 2], 0xFF000000u) << r.what << ": neighbour";
  }
  EXPECT_TRUE(rig.errors().empty()) << joined(rig.errors());
}

// A frame whose every pixel differs, read at an origin inside it, against the
// software GS's own reader.
TEST_F(DisplayEntry, OriginAndSwizzleAgreeWithTheSoftwareReader) {
  open(1);
  struct Row {
    u32 psm;
    u32 mask;
  };
  for (const Row r :
       {Row{ps2::gs::PSMCT32, 0xFFFFFFFFu}, Row{ps2::gs::PSMCT16, 0xFFFFu}, Row{ps2::gs::PSMCT16S, 0xFFFFu}}) {
    const View v{0x40, 3, r.psm, 70, 37, 61, 45};
    for (u32 y = 0; y < 128; ++y)
      for (u32 x = 0; x < 192; ++x)
        ps2::gs::write_pixel(r.psm, v.base, v.fbw, x, y, (x * 2654435761u ^ y * 40503u) & r.mask);
    upload_local();
    const auto got = run(v, 0, 0, 0);
    ASSERT_EQ(got.size(), size_t{v.width} * v.height);
    const bool sixteen = r.psm != ps2::gs::PSMCT32;
    for (u32 y = 0; y < v.height; ++y) {
      for (u32 x = 0; x < v.width; ++x) {
        const u32 p = ps2::gs::read_pixel(r.psm, v.base, v.fbw, v.dbx + x, v.dby + y);
        const u32 want =
            (sixteen ? ((p & 0x1F) << 3 | ((p >> 5) & 0x1F) << 11 | ((p >> 10) & 0x1F) << 19) : p) | 0xFF000000u;
        ASSERT_EQ(got[y * v.width + x], want) << "psm " << r.psm << " at " << x << "," << y;
      }
    }
  }
}

// Each frame row y holds the value y + 1; the picture's rows tell which row
// each output row read.
class FieldRows : public DisplayEntry {
 protected:
  static constexpr View kView{0, 1, ps2::gs::PSMCT32, 0, 0, 16, 12};
  void rows_marked(u32 add) {
    for (u32 y = 0; y < 64; ++y)
      for (u32 x = 0; x < 64; ++x) ps2::gs::write_pixel(ps2::gs::PSMCT32, 0, 1, x, y, y + 1 + add);
    upload_local();
  }
  // Source row of every output row (every column must agree).
  std::vector<int> source_rows(const std::vector<u32>& pic, u32 w, u32 h, u32 add) {
    std::vector<int> rows(h);
    for (u32 y = 0; y < h; ++y) {
      rows[y] = static_cast<int>((pic[y * w] & 0xFFFFFF) - 1 - add);
      for (u32 x = 1; x < w; ++x) EXPECT_EQ(pic[y * w + x], pic[y * w]) << "row " << y << " column " << x;
    }
    return rows;
  }
};

TEST_F(FieldRows, ModesZeroToThreeAtScale1) {
  open(1);
  rows_marked(0);
  struct Row {
    u32 mode;
    std::vector<int> rows;
  };
  const Row rows[] = {
      {0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
      {1, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5}},
      {2, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5}},
      {3, {0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5}},
  };
  for (const Row& r : rows) {
    const auto pic = run(kView, r.mode, 0, 0);
    EXPECT_EQ(source_rows(pic, 16, 12, 0), r.rows) << "mode " << r.mode;
  }
}

TEST_F(FieldRows, WovenModesKeepThePreviousPicturesOtherField) {
  open(1);
  constexpr u32 kPrev = 600000, kOut = 800000, kOld = 1000;
  struct Row {
    u32 mode;
    std::vector<int> rows;  // -1: the previous picture's row
  };
  const Row rows[] = {
      {4, {0, -1, 1, -1, 2, -1, 3, -1, 4, -1, 5, -1}},
      {5, {-1, 0, -1, 1, -1, 2, -1, 3, -1, 4, -1, 5}},
  };
  for (const Row& r : rows) {
    // The previous picture: the frame with every value raised by kOld.
    rows_marked(kOld);
    const auto prev = run(kView, 0, kPrev, 0);
    rows_marked(0);
    const auto pic = run(kView, r.mode, kOut, kPrev);
    for (u32 y = 0; y < 12; ++y) {
      for (u32 x = 0; x < 16; ++x) {
        const u32 at = y * 16 + x;
        if (r.rows[y] < 0) {
          ASSERT_EQ(pic[at], prev[at]) << "mode " << r.mode << " row " << y << " keeps the previous picture";
        } else {
          ASSERT_EQ(pic[at], 0xFF000000u | (r.rows[y] + 1)) << "mode " << r.mode << " row " << y;
        }
      }
    }
  }
}

// At SCALE 2 sample k of word w holds w * 4 + k (low 24 bits), so every
// output sample names the word and sample it read.
class ScaledDisplay : public DisplayEntry {
 protected:
  void tag_samples() {
    std::vector<u32> v(size_t{kWords} * 4);
    for (u32 i = 0; i < v.size(); ++i) v[i] = i & 0xFFFFFF;
    rig.write_vram(0, v);
  }
  u32 tag(const View& v, u32 px, u32 py, u32 k) {
    const u32 word = ps2::gs::detail::locate(v.psm, v.base, v.fbw, v.dbx + px, v.dby + py) / 4;
    return 0xFF000000u | ((word * 4 + k) & 0xFFFFFF);
  }
};

TEST_F(ScaledDisplay, EachOutputSampleReadsItsOwnSample) {
  open(2);
  tag_samples();
  const View v{0x20, 2, ps2::gs::PSMCT32, 5, 3, 9, 6};
  struct Row {
    u32 mode;
    const char* what;
  };
  for (const Row r : {Row{0, "progressive"}, Row{1, "line doubled"}, Row{3, "odd field"}}) {
    const auto got = run(v, r.mode, 0, 0);
    const u32 w = 18, h = 12;
    ASSERT_EQ(got.size(), size_t{w} * h);
    for (u32 gy = 0; gy < h; ++gy) {
      u32 sy = gy;
      if (r.mode == 1) sy = gy / 2;
      if (r.mode == 3) sy = gy < 2 ? 0 : (gy - 2) / 2;
      for (u32 gx = 0; gx < w; ++gx) {
        ASSERT_EQ(got[gy * w + gx], tag(v, gx / 2, sy / 2, (sy % 2) * 2 + gx % 2))
            << r.what << ": sample " << gx << "," << gy;
      }
    }
  }
  EXPECT_TRUE(rig.errors().empty()) << joined(rig.errors());
}

TEST_F(ScaledDisplay, WovenModeTellsFieldsApartByPixelRow) {
  open(2);
  tag_samples();
  const View v{0, 1, ps2::gs::PSMCT32, 0, 0, 8, 4};
  constexpr u32 kPrev = 700000, kOut = 900000;
  // The previous picture from another frame base, so its samples differ.
  View other = v;
  other.base = 0x800;
  const auto prev = run(other, 0, kPrev, 0);
  const auto got = run(v, 4, kOut, kPrev);
  const u32 w = 16, h = 8;
  for (u32 gy = 0; gy < h; ++gy) {
    const bool kept = ((gy / 2) & 1) != 0;  // field 0 refreshes even pixel rows
    const u32 sy = gy / 2;
    for (u32 gx = 0; gx < w; ++gx) {
      const u32 want = kept ? prev[gy * w + gx] : tag(v, gx / 2, sy / 2, (sy % 2) * 2 + gx % 2);
      ASSERT_EQ(got[gy * w + gx], want) << "sample " << gx << "," << gy;
    }
  }
}

TEST_F(DisplayEntry, InvocationsOutsideThePictureWriteNothing) {
  open(1);
  for (u32 y = 0; y < 32; ++y)
    for (u32 x = 0; x < 64; ++x) ps2::gs::write_pixel(ps2::gs::PSMCT32, 0, 1, x, y, 0x777777);
  upload_local();
  // 13 x 5 pixels with two spare workgroups in each direction: only the
  // first 65 words change, laid out with rows of 13.
  const View v{0, 1, ps2::gs::PSMCT32, 0, 0, 13, 5};
  run(v, 0, 0, 0, 2);
  const auto words = rig.read_scratch(0, 13 * 5 + 200);
  for (u32 i = 0; i < words.size(); ++i) ASSERT_EQ(words[i], i < 65 ? 0xFF777777u : 0u) << "word " << i;
}

}  // namespace
