/*
 * Checks the disc layer from opening an image to reading its sectors, using images genisoimage
 * makes and the tables isoinfo reads from them. A typical test writes a tree, makes the image,
 * opens it and compares paths, extents and sizes; the layer tests join two images, and others pass
 * byte vectors or small readers straight to the parser. The disc layer holds one current image for
 * the whole process, so a successful open or a parse replaces what the lookups see. StderrCapture
 * has to be in place before the open, since the summary line is written then.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "disc/image.h"
#include "tests/disc/iso_tools.h"
#include "tests/support/capture_stderr.h"

namespace {

using ps2::disc::File;
using testsupport::StderrCapture;

// The exact line one open prints; it counts whole sectors, so callers pass the byte size divided
// by 2048 with the remainder dropped.
std::string summary(const std::string& path, std::size_t files, unsigned long long sectors, u32 base) {
  return "[disc] " + path + ": " + std::to_string(files) + " files, " + std::to_string(sectors) +
         " sectors, layer 1 at " + std::to_string(base);
}

// Equal sizes plus every wanted path being present means there is no extra entry either. A failed
// ASSERT leaves only this helper, and the calling test runs on.
void expect_table(const std::map<std::string, File>& want) {
  const auto& got = ps2::disc::files();
  EXPECT_EQ(got.size(), want.size());
  for (const auto& [path, f] : want) {
    const auto it = got.find(path);
    ASSERT_NE(it, got.end()) << path;
    EXPECT_EQ(it->second.lsn, f.lsn) << path;
    EXPECT_EQ(it->second.size, f.size) << path;
    EXPECT_EQ(it->second.directory, f.directory) << path;
  }
}

std::size_t components(const std::string& path) { return std::count(path.begin(), path.end(), '/') + 1; }

// A tree with nested directories, names without an extension, lower-case
// and long names, and files of several sizes.
std::string sample_tree() {
  const std::string src = isotools::fresh_dir("src");
  isotools::write_file(src, "SYSTEM.CNF", "BOOT2 = cdrom0:\\SLES_000.00;1\r\n");
  isotools::write_file(src, "README", "no extension\n");
  isotools::write_file(src, "DATA/FILE.BIN", std::vector<u8>(5000, 0x5A));
  isotools::write_file(src, "DATA/SUB/DEEP/X.DAT", "x");
  isotools::write_file(src, "data2/lower.txt", "lower");
  // Too long for the 8.3 names of the default level, so its recorded name varies with the layout;
  // the expected one comes from isoinfo and is not spelled out.
  isotools::write_file(src, "DATA/LONGFILENAME01.BIN", std::vector<u8>(3, 1));
  // write_file creates directories only on the way to a file, so a placeholder is written and then
  // removed to leave EMPTY with no entries.
  isotools::write_file(src, "EMPTY/.keep_dir_only", "");
  std::filesystem::remove(std::filesystem::path(src) / "EMPTY/.keep_dir_only");
  return src;
}

struct Layout {
  const char* name;
  const char* options;
};

class DiscTable : public ::testing::TestWithParam<Layout> {};

TEST_P(DiscTable, MatchesIsoinfo) {
  ISO_REQUIRE();
  const std::string src = sample_tree();
  const std::string iso = isotools::fresh_dir("out") + "/t.iso";
  ASSERT_EQ(isotools::make_iso(src, iso, GetParam().options), "");
  StderrCapture cap;
  ASSERT_TRUE(ps2::disc::open(iso));
  const auto want = isotools::isoinfo_table(iso);
  ASSERT_FALSE(want.empty());
  expect_table(want);
  const auto size = std::filesystem::file_size(iso);
  // Directories are entries of the table too, so the count of "files" in the summary is the full
  // table size.
  EXPECT_EQ(cap.lines(), std::vector<std::string>{summary(iso, want.size(), size / 2048, 0)});
  EXPECT_EQ(ps2::disc::layer1_base(), 0u);
  EXPECT_TRUE(ps2::disc::is_open());
}

INSTANTIATE_TEST_SUITE_P(Layouts, DiscTable,
                         ::testing::Values(Layout{"Default", ""}, Layout{"Level2", "-iso-level 2"},
                                           Layout{"LowerCase", "-iso-level 2 -allow-lowercase"},
                                           Layout{"NoVersions", "-N -relaxed-filenames"},
                                           Layout{"Level4", "-iso-level 4"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DiscNames, VersionCutAndTrailingDotKept) {
  ISO_REQUIRE();
  const std::string src = sample_tree();
  const std::string iso = isotools::fresh_dir("out") + "/t.iso";
  ASSERT_EQ(isotools::make_iso(src, iso), "");
  StderrCapture cap;
  ASSERT_TRUE(ps2::disc::open(iso));
  // At the default level genisoimage records README with an empty extension, "README.;1". Only the
  // version is cut, so the dot is part of the key and a lookup without it must fail.
  EXPECT_TRUE(ps2::disc::files().count("README."));
  EXPECT_TRUE(ps2::disc::lookup("cdrom0:\\README.;1"));
  EXPECT_FALSE(ps2::disc::lookup("README;1"));
  EXPECT_FALSE(ps2::disc::lookup("README"));
  EXPECT_TRUE(ps2::disc::lookup("cdrom0:\\DATA\\SUB\\DEEP\\X.DAT;1"));
}

TEST(DiscNames, LowerCaseRecordedNamesAreUpperCased) {
  ISO_REQUIRE();
  const std::string src = sample_tree();
  const std::string iso = isotools::fresh_dir("out") + "/t.iso";
  ASSERT_EQ(isotools::make_iso(src, iso, "-iso-level 2 -allow-lowercase"), "");
  StderrCapture cap;
  ASSERT_TRUE(ps2::disc::open(iso));
  EXPECT_TRUE(ps2::disc::files().count("DATA2/LOWER.TXT"));
  EXPECT_TRUE(ps2::disc::lookup("cdrom0:\\data2\\lower.txt;1"));
}

TEST(DiscTree, SeventeenthLevelListedNotRead) {
  ISO_REQUIRE();
  const std::string src = isotools::fresh_dir("deep");
  std::string rel;
  for (int level = 1; level <= 18; ++level) rel += "D" + std::to_string(level) + "/";
  isotools::write_file(src, rel + "LEAF.BIN", "leaf");
  const std::string iso = isotools::fresh_dir("out") + "/deep.iso";
  // -D stops genisoimage from moving deep directories elsewhere, so D18 really sits at level 18.
  ASSERT_EQ(isotools::make_iso(src, iso, "-D"), "");
  StderrCapture cap;
  ASSERT_TRUE(ps2::disc::open(iso));
  std::map<std::string, File> want;
  // isoinfo lists all 18 directories and the leaf at component 19; cutting at 17 components leaves
  // the directories D1 to D17, which are 17 entries.
  for (const auto& [path, f] : isotools::isoinfo_table(iso))
    if (components(path) <= 17) want[path] = f;
  ASSERT_EQ(want.size(), 17u);
  expect_table(want);
  std::string level17;
  for (int level = 1; level <= 17; ++level) level17 += (level > 1 ? "/D" : "D") + std::to_string(level);
  const auto d17 = ps2::disc::lookup(level17);
  ASSERT_TRUE(d17);
  EXPECT_TRUE(d17->directory);
  EXPECT_FALSE(ps2::disc::lookup(level17 + "/D18"));
}

// Two images concatenated; the second starts at `second_at` sectors, the
// first padded or cut to that length.
struct DualImage {
  std::string path;
  // Sector count from the first image's own descriptor, the point the search for a second layer is
  // measured from; it stays the same when the image is padded.
  u32 v = 0;
  std::string layer1_iso;
};

DualImage dual_image(u32 shift, bool cut_at_v) {
  DualImage d;
  const std::string src0 = isotools::fresh_dir("l0");
  isotools::write_file(src0, "BOTH.BIN", "layer zero");
  isotools::write_file(src0, "ZERO.BIN", std::vector<u8>(10000, 7));
  const std::string src1 = isotools::fresh_dir("l1");
  isotools::write_file(src1, "BOTH.BIN", "layer one, longer");
  isotools::write_file(src1, "MOVIE/ONE.PSS", std::vector<u8>(3000, 9));
  const std::string out = isotools::fresh_dir("dual");
  EXPECT_EQ(isotools::make_iso(src0, out + "/0.iso"), "");
  EXPECT_EQ(isotools::make_iso(src1, out + "/1.iso"), "");
  std::vector<u8> a = isotools::read_all(out + "/0.iso");
  const std::vector<u8> b = isotools::read_all(out + "/1.iso");
  d.v = isotools::volume_space_size(a);
  // The second image begins at V + shift, so its descriptor, at its own sector 16, lands on V +
  // shift + 16.
  a.resize(std::size_t{d.v + shift} * 2048, 0);
  if (!cut_at_v) a.insert(a.end(), b.begin(), b.end());
  d.path = out + "/dual.iso";
  d.layer1_iso = out + "/1.iso";
  isotools::write_all(d.path, a);
  return d;
}

TEST(DiscLayers, SecondLayerAtV) {
  ISO_REQUIRE();
  const DualImage d = dual_image(0, false);
  StderrCapture cap;
  ASSERT_TRUE(ps2::disc::open(d.path));
  EXPECT_EQ(ps2::disc::layer1_base(), d.v);
  // Layer 1's records number sectors from its own start, so the expected extents are isoinfo's
  // plus V.
  const auto l1 = isotools::isoinfo_table(d.layer1_iso, d.v);
  for (const auto& [path, f] : l1) {
    const auto got = ps2::disc::lookup(path);
    ASSERT_TRUE(got) << path;
    EXPECT_EQ(got->lsn, f.lsn) << path;
    EXPECT_EQ(got->size, f.size) << path;
  }
  // Layer 1's record of a path replaces layer 0's.
  EXPECT_EQ(ps2::disc::lookup("BOTH.BIN")->size, 17u);
  EXPECT_TRUE(ps2::disc::lookup("ZERO.BIN"));
  const auto lines = cap.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("layer 1 at " + std::to_string(d.v)), std::string::npos);
}

TEST(DiscLayers, LayerOneExtentGetsTheBase) {
  ISO_REQUIRE();
  const DualImage d = dual_image(0, false);
  StderrCapture cap;
  ASSERT_TRUE(ps2::disc::open(d.path));
  // A record that says extent 20 in layer 1's own numbering.
  std::vector<u8> img = isotools::read_all(d.path);
  const auto l1 = isotools::isoinfo_table(d.layer1_iso);
  const u32 one = l1.at("MOVIE/ONE.PSS").lsn;
  const u32 dir = l1.at("MOVIE").lsn;
  // MOVIE's extent counts from the start of the second image, so V is added before turning it into
  // a byte offset in the joined file.
  const std::size_t at = (std::size_t{d.v} + dir) * 2048;
  bool patched = false;
  // Each record starts with its own length, and a zero length ends the list in the sector.
  for (std::size_t p = at; p < at + 2048 && img[p] != 0; p += img[p]) {
    u32 ext = 0;
    std::memcpy(&ext, &img[p + 2], 4);
    // The name length at byte 32 is 1 for the "." and ".." records, which are passed over.
    if (ext == one && img[p + 32] > 1) {
      const u32 twenty = 20;
      std::memcpy(&img[p + 2], &twenty, 4);
      patched = true;
    }
  }
  ASSERT_TRUE(patched);
  isotools::write_all(d.path, img);
  // The table is built at open, so the patched bytes count only after opening again. An extent of
  // 20 must come out as V + 20.
  ASSERT_TRUE(ps2::disc::open(d.path));
  EXPECT_EQ(ps2::disc::lookup("MOVIE/ONE.PSS")->lsn, d.v + 20);
}

TEST(DiscLayers, DescriptorAtVPlus64NotFound) {
  ISO_REQUIRE();
  const DualImage d = dual_image(48, false);  // its descriptor at V + 48 + 16
  StderrCapture cap;
  ASSERT_TRUE(ps2::disc::open(d.path));
  // V + 64 is the first sector outside the search, so the image counts as single-layer and
  // BOTH.BIN keeps layer 0's 10 bytes.
  EXPECT_EQ(ps2::disc::layer1_base(), 0u);
  EXPECT_EQ(ps2::disc::lookup("BOTH.BIN")->size, 10u);
  EXPECT_FALSE(ps2::disc::lookup("MOVIE"));
}

TEST(DiscLayers, DescriptorJustInsideTheWindowFound) {
  ISO_REQUIRE();
  // The descriptor is at V + 47 + 16 = V + 63, the last sector searched; the base is 16 less, V +
  // 47.
  const DualImage d = dual_image(47, false);
  StderrCapture cap;
  ASSERT_TRUE(ps2::disc::open(d.path));
  EXPECT_EQ(ps2::disc::layer1_base(), d.v + 47);
}

TEST(DiscLayers, DescriptorPastTheImageSizeNotFound) {
  ISO_REQUIRE();
  const DualImage d = dual_image(0, false);
  const std::vector<u8> img = isotools::read_all(d.path);
  StderrCapture cap;
  // The reader could deliver the second layer, but the size ends at V.
  isotools::parse_memory(img, u64{d.v} * 2048);
  // The descriptor would be at V + 16, past the size given, and the size decides even though the
  // bytes are in memory.
  EXPECT_EQ(ps2::disc::layer1_base(), 0u);
  EXPECT_FALSE(ps2::disc::lookup("MOVIE"));
  // Cut at V: nothing there at all.
  const DualImage cut = dual_image(0, true);
  ASSERT_TRUE(ps2::disc::open(cut.path));
  EXPECT_EQ(ps2::disc::layer1_base(), 0u);
}

TEST(DiscLayers, EmptySectorsInTheWindowAreSkipped) {
  ISO_REQUIRE();
  const DualImage d = dual_image(5, false);
  const std::vector<u8> img = isotools::read_all(d.path);
  StderrCapture cap;
  // The reader delivers nothing for sectors V .. V + 4.
  auto data = std::make_shared<std::vector<u8>>(img);
  const u64 hole_begin = u64{d.v} * 2048, hole_end = u64{d.v + 5} * 2048;
  ps2::disc::parse("holes.iso", img.size(),
                   [data, hole_begin, hole_end](u64 off, void* dst, u64 n) -> u64 {
                     if (off >= hole_begin && off < hole_end) return 0;
                     if (off >= data->size()) return 0;
                     const u64 k = std::min<u64>(n, data->size() - off);
                     std::memcpy(dst, data->data() + off, k);
                     return k;
                   },
                   {});
  // The descriptor is at V + 21; the empty answers for the sectors before it must not end the
  // search.
  EXPECT_EQ(ps2::disc::layer1_base(), d.v + 5);
}

class DiscLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!isotools::available()) GTEST_SKIP() << "genisoimage or isoinfo missing";
    const std::string src = isotools::fresh_dir("lk");
    isotools::write_file(src, "DATA/FILE.BIN", "data file");
    isotools::write_file(src, "FILE.BIN", "top file");
    isotools::write_file(src, "A/X.BIN", "a");  // A is a directory: no trailing dot
    iso_ = isotools::fresh_dir("out") + "/lk.iso";
    // -N leaves the versions out of the recorded names, so a ";1" in a looked-up path matches only
    // because the lookup cuts it.
    ASSERT_EQ(isotools::make_iso(src, iso_, "-iso-level 2 -N"), "");
    StderrCapture cap;
    ASSERT_TRUE(ps2::disc::open(iso_));
    table_ = isotools::isoinfo_table(iso_);
  }
  std::string iso_;
  std::map<std::string, File> table_;
};

TEST_F(DiscLookup, Normalisation) {
  // The text up to the first ':' is dropped, backslashes count as '/', leading separators go, and
  // the rest is cut at ';' and upper-cased, so "cdrom0:\data" ends as "DATA". A trailing or
  // doubled inner separator, "." and ".." are not resolved, so those paths must match no key.
  const struct {
    const char* path;
    const char* key;  // null: not found
  } cases[] = {
      {"cdrom0:\\DATA\\FILE.BIN;1", "DATA/FILE.BIN"},
      {"/data/file.bin", "DATA/FILE.BIN"},
      {"DATA/FILE.BIN", "DATA/FILE.BIN"},
      {"cdrom0:DATA/FILE.BIN;", "DATA/FILE.BIN"},
      {"host:file.bin", "FILE.BIN"},
      {"a:b:file.bin", nullptr},  // only the first ':' goes
      {"//A", "A"},
      {"\\\\A;1", "A"},
      {"DATA", "DATA"},
      {"cdrom0:\\data", "DATA"},
      {"DATA/", nullptr},
      {"DATA/./FILE.BIN", nullptr},
      {"DATA/../FILE.BIN", nullptr},
      {".", nullptr},
      {"", nullptr},
      {"cdrom0:", nullptr},
      {";1", nullptr},
      {"DATA//FILE.BIN", nullptr},
  };
  for (const auto& c : cases) {
    const auto got = ps2::disc::lookup(c.path);
    if (c.key == nullptr) {
      EXPECT_FALSE(got) << c.path;
      continue;
    }
    ASSERT_TRUE(got) << c.path;
    const File& want = table_.at(c.key);
    EXPECT_EQ(got->lsn, want.lsn) << c.path;
    EXPECT_EQ(got->size, want.size) << c.path;
    EXPECT_EQ(got->directory, want.directory) << c.path;
  }
  EXPECT_TRUE(ps2::disc::lookup("DATA")->directory);
}

// Depends on no image having been opened earlier in the process, since the disc layer's state
// outlives a test. In that state ready must answer true, while reads fail and leave the buffer as
// it was.
TEST(DiscSectors, NoImageTouchesNothing) {
  std::vector<u8> buf(4096, 0xAA);
  EXPECT_FALSE(ps2::disc::read_sectors(0, 2, buf.data()));
  EXPECT_EQ(buf, std::vector<u8>(4096, 0xAA));
  EXPECT_FALSE(ps2::disc::lookup("A"));
  EXPECT_FALSE(ps2::disc::is_open());
  EXPECT_TRUE(ps2::disc::ready(0, 1));
  EXPECT_EQ(ps2::disc::layer1_base(), 0u);
}

TEST(DiscSectors, ShortAndMissingReadsZeroFill) {
  // Five full sectors and 1000 bytes: too short to reach a descriptor at sector 16, so the table
  // is empty, while the sectors can still be read.
  std::vector<u8> img(5 * 2048 + 1000);
  for (std::size_t i = 0; i < img.size(); ++i) img[i] = static_cast<u8>(i * 7 + 1);
  StderrCapture cap;
  isotools::parse_memory(img, img.size());
  EXPECT_EQ(cap.lines(), std::vector<std::string>{summary("memory.iso", 0, 5, 0)});

  std::vector<u8> buf(3 * 2048, 0xAA);
  // Three sectors are 6144 bytes; 1000 come from the image and the other 5144 are zeroed. Some
  // data is enough for true.
  EXPECT_TRUE(ps2::disc::read_sectors(5, 3, buf.data()));
  EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 1000, img.begin() + 5 * 2048));
  EXPECT_EQ(std::count(buf.begin() + 1000, buf.end(), 0), 5144);

  std::fill(buf.begin(), buf.end(), 0xAA);
  // Sector 6 starts at byte 12288, past the image's 11240 bytes, so nothing is delivered: the
  // answer is false and the buffer is still zeroed in full.
  EXPECT_FALSE(ps2::disc::read_sectors(6, 3, buf.data()));
  EXPECT_EQ(std::count(buf.begin(), buf.end(), 0), 3 * 2048);

  // The 0xAA refill tells zeroed bytes from bytes left alone; a request for 0 sectors succeeds and
  // leaves them.
  std::fill(buf.begin(), buf.end(), 0xAA);
  EXPECT_TRUE(ps2::disc::read_sectors(6, 0, buf.data()));
  EXPECT_EQ(buf, std::vector<u8>(3 * 2048, 0xAA));
}

TEST(DiscSectors, ReadyHookGetsByteRanges) {
  u64 seen_off = 0, seen_n = 0;
  ps2::disc::parse("hook.iso", 0, [](u64, void*, u64) -> u64 { return 0; },
                   [&](u64 off, u64 n) {
                     seen_off = off;
                     seen_n = n;
                     return false;
                   });
  // The hook works in bytes: sectors 3 and 4 are offset 6144 and length 4096. It is asked even
  // though the image size is 0, and its false comes back to the caller.
  EXPECT_FALSE(ps2::disc::ready(3, 2));
  EXPECT_EQ(seen_off, 3u * 2048);
  EXPECT_EQ(seen_n, 2u * 2048);
}

TEST(DiscOpen, MissingFileInstallsNothing) {
  StderrCapture cap;
  EXPECT_FALSE(ps2::disc::open(testing::TempDir() + "/no/such/image.iso"));
  EXPECT_TRUE(cap.lines().empty());
  EXPECT_FALSE(ps2::disc::is_open());
  std::vector<u8> buf(2048, 0xAA);
  EXPECT_FALSE(ps2::disc::read_sectors(0, 1, buf.data()));
}

TEST(DiscOpen, UnrecognisedFilesStillOpen) {
  const struct {
    const char* name;
    std::size_t size;
    u8 fill;
  } cases[] = {{"empty", 0, 0}, {"short", 100, 1}, {"zeros", 40 * 2048, 0}, {"garbage", 40 * 2048 + 7, 0xC3}};
  for (const auto& c : cases) {
    const std::string path = isotools::fresh_dir(c.name) + "/x.iso";
    isotools::write_all(path, std::vector<u8>(c.size, c.fill));
    StderrCapture cap;
    EXPECT_TRUE(ps2::disc::open(path)) << c.name;
    // The remainder is dropped: 100 bytes count as 0 sectors and 40 * 2048 + 7 as 40.
    EXPECT_EQ(cap.lines(), std::vector<std::string>{summary(path, 0, c.size / 2048, 0)}) << c.name;
    EXPECT_TRUE(ps2::disc::files().empty()) << c.name;
    EXPECT_TRUE(ps2::disc::is_open()) << c.name;
  }
}

TEST(DiscOpen, SparseImagePastFourGiB) {
  ISO_REQUIRE();
  const std::string src = isotools::fresh_dir("big");
  isotools::write_file(src, "A.BIN", "a");
  const std::string iso = isotools::fresh_dir("out") + "/big.iso";
  ASSERT_EQ(isotools::make_iso(src, iso), "");
  const u64 size = 5ull << 30;
  std::error_code ec;
  std::filesystem::resize_file(iso, size, ec);
  if (ec) GTEST_SKIP() << "cannot grow a sparse file: " << ec.message();
  // This is sector 2098386. Its byte offset needs more than 32 bits, and cut to 32 it would fall
  // in sector 1234, where there is no marker.
  const u64 marker_sector = (4ull << 30) / 2048 + 1234;
  {
    // in together with out opens the file without truncating it; the block closes the stream, and
    // so flushes it, before the image is opened.
    std::fstream f(iso, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(static_cast<std::streamoff>(marker_sector * 2048 + 10));
    f << "MARKER";
  }
  StderrCapture cap;
  ASSERT_TRUE(ps2::disc::open(iso));
  std::vector<u8> buf(2048);
  ASSERT_TRUE(ps2::disc::read_sectors(static_cast<u32>(marker_sector), 1, buf.data()));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&buf[10]), 6), "MARKER");
  EXPECT_EQ(ps2::disc::image_size(), size);
  const auto lines = cap.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(std::to_string(size / 2048) + " sectors"), std::string::npos);
  {
    // Another image closes this one: an open file cannot be removed everywhere.
    StderrCapture quiet;
    // A.BIN is one byte and no disc image, but such files still open, which is enough to let go of
    // the big one. The inner capture takes its summary line.
    ASSERT_TRUE(ps2::disc::open(src + "/A.BIN"));
  }
  std::filesystem::remove(iso);
}

}  // namespace
