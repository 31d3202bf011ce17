// Damaged images: every cut, oversized counts, loops and noise must end in
// a bounded walk and the summary line, never a crash (run under asan too).
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "disc/image.h"
#include "tests/disc/iso_tools.h"
#include "tests/support/capture_stderr.h"

namespace {

using testsupport::StderrCapture;

class DamagedDisc : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!isotools::available()) GTEST_SKIP() << "genisoimage or isoinfo missing";
    const std::string src = isotools::fresh_dir("dmg");
    isotools::write_file(src, "DATA/FILE.BIN", std::vector<u8>(3000, 1));
    isotools::write_file(src, "DATA/SUB/INNER.BIN", "inner");
    for (int i = 0; i < 60; ++i) isotools::write_file(src, "MANY/F" + std::to_string(i) + ".BIN", "f");
    isotools::write_file(src, "TOP.BIN", "top");
    iso_ = isotools::fresh_dir("out") + "/d.iso";
    ASSERT_EQ(isotools::make_iso(src, iso_), "");
    image_ = isotools::read_all(iso_);
    table_ = isotools::isoinfo_table(iso_);
  }

  // Byte offset of the directory record of `path` inside its parent.
  std::size_t record_of(const std::string& parent, const std::string& name) const {
    const u32 lsn = parent.empty() ? root_extent() : table_.at(parent).lsn;
    for (std::size_t p = std::size_t{lsn} * 2048; p < std::size_t{lsn + 1} * 2048 && image_[p] != 0;
         p += image_[p]) {
      std::string n(reinterpret_cast<const char*>(&image_[p + 33]), image_[p + 32]);
      n = n.substr(0, n.find(';'));
      if (n == name) return p;
    }
    ADD_FAILURE() << "no record " << parent << "/" << name;
    return 0;
  }
  u32 root_extent() const {
    u32 v;
    std::memcpy(&v, &image_[16 * 2048 + 158], 4);
    return v;
  }
  void put32(std::vector<u8>& img, std::size_t at, u32 v) { std::memcpy(&img[at], &v, 4); }

  // Parses and checks that the summary line came out.
  void parse(const std::vector<u8>& img, u64 size, u64 deliver = ~u64{0}) {
    StderrCapture cap;
    isotools::parse_memory(img, size, deliver);
    const auto lines = cap.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("[disc] memory.iso: ", 0), 0u);
  }

  std::string iso_;
  std::vector<u8> image_;
  std::map<std::string, ps2::disc::File> table_;
};

TEST_F(DamagedDisc, CutAtEverySectorBoundary) {
  const u64 sectors = image_.size() / 2048;
  for (u64 k = 0; k <= sectors; ++k) {
    std::vector<u8> cut(image_.begin(), image_.begin() + static_cast<std::ptrdiff_t>(k * 2048));
    parse(cut, cut.size());
    // Everything found is what the whole image holds.
    for (const auto& [path, f] : ps2::disc::files()) EXPECT_TRUE(table_.count(path)) << k << " " << path;
    // The size says more than the reader delivers.
    parse(image_, image_.size(), k * 2048);
    for (const auto& [path, f] : ps2::disc::files()) EXPECT_TRUE(table_.count(path)) << k << " " << path;
  }
}

TEST_F(DamagedDisc, OversizedDirectoryLengths) {
  const u32 lengths[] = {0xFFFFFFFFu, 0x80000000u, static_cast<u32>(image_.size()) * 4};
  for (const u32 len : lengths) {
    std::vector<u8> img = image_;
    put32(img, 16 * 2048 + 166, len);  // root
    put32(img, record_of("", "DATA") + 10, len);
    parse(img, img.size());
    EXPECT_TRUE(ps2::disc::lookup("DATA/FILE.BIN")) << len;
    EXPECT_TRUE(ps2::disc::lookup("TOP.BIN")) << len;
  }
}

TEST_F(DamagedDisc, ExtentsPastTheImage) {
  std::vector<u8> img = image_;
  put32(img, record_of("", "DATA") + 2, 0xFFFFFFF0u);
  put32(img, 16 * 2048 + 158 + 0, root_extent());
  parse(img, img.size());
  EXPECT_TRUE(ps2::disc::lookup("DATA")->directory);
  EXPECT_FALSE(ps2::disc::lookup("DATA/FILE.BIN"));
}

TEST_F(DamagedDisc, RecordAndNameLengthsPastTheBuffer) {
  // The last record of the root's only sector: its length and name length
  // claim more than the sector (and the image) hold.
  std::vector<u8> img = image_;
  const std::size_t last = record_of("", "TOP.BIN");
  img[last] = 0xFF;
  img[last + 32] = 0xFF;
  parse(img, img.size());
  // The same at the very end of the image.
  std::vector<u8> tail(image_.begin(), image_.begin() + (root_extent() + 1) * 2048);
  const std::size_t at = tail.size() - 40;
  std::memset(&tail[at], 0, 40);
  tail[at] = 40;
  tail[at + 32] = 200;
  tail[at + 33] = 'Z';
  put32(tail, 16 * 2048 + 166, static_cast<u32>(tail.size()));
  parse(tail, tail.size());
}

TEST_F(DamagedDisc, DirectoryPointingAtItsParentOrItself) {
  const struct {
    const char* parent;
    const char* name;
    const char* target;  // "" = root
  } cases[] = {{"DATA", "SUB", ""}, {"DATA", "SUB", "DATA"}, {"DATA/SUB", "INNER.BIN", "DATA/SUB"}};
  for (const auto& c : cases) {
    std::vector<u8> img = image_;
    const std::size_t rec = record_of(c.parent, c.name);
    const std::string target = c.target;
    put32(img, rec + 2, target.empty() ? root_extent() : table_.at(target).lsn);
    put32(img, rec + 10, 2048);
    img[rec + 25] |= 2;
    parse(img, img.size());
    EXPECT_LT(ps2::disc::files().size(), 200u);
    EXPECT_TRUE(ps2::disc::lookup("TOP.BIN"));
  }
}

TEST_F(DamagedDisc, RandomBytesInDirectorySectors) {
  std::vector<u32> dirs = {root_extent()};
  for (const auto& [path, f] : table_)
    if (f.directory) dirs.push_back(f.lsn);
  std::mt19937 rng(12345);
  for (int round = 0; round < 300; ++round) {
    std::vector<u8> img = image_;
    for (const u32 d : dirs) {
      // Noise over part or all of each directory sector.
      const std::size_t from = rng() % 2048;
      for (std::size_t i = std::size_t{d} * 2048 + from; i < std::size_t{d + 1} * 2048; ++i)
        img[i] = static_cast<u8>(rng());
    }
    parse(img, img.size());
    EXPECT_LT(ps2::disc::files().size(), 20000u);
  }
}

}  // namespace

namespace {

// Images written by hand: a root of many directory records. A damaged disc
// indexes in time that grows with the image (sectors read are counted, not
// time), and a disc listing one directory under two names indexes both.
struct Many {
  u32 dirs;
  u32 image_sectors;
  u32 claimed_size;  // what every record says its directory holds
  bool nested;       // each pointed-at sector lists the others again
};

// The root at sector 18 holds `dirs` records; record i points at sector
// first_sub + i. Each of those holds "." and ".." and, when nested, copies
// of the root's records.
std::vector<u8> many_directories(const Many& m, u32& first_sub) {
  const u32 per_sector = 2048 / 44;
  const u32 root_sectors = (m.dirs + 2 + per_sector - 1) / per_sector;
  first_sub = 18 + root_sectors;
  std::vector<u8> img = isotools::blank_image(m.image_sectors, 18, root_sectors * 2048);
  auto fill = [&](u32 sector, u32 self, u32 size) {
    std::size_t at = std::size_t{sector} * 2048;
    at += isotools::put_self_and_parent(img, at, self, size, 18);
    for (u32 i = 0; i < m.dirs; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "D%05u", i);
      if ((at % 2048) + 44 > 2048) at = (at / 2048 + 1) * 2048;  // records never cross a sector
      at += isotools::put_record(img, at, first_sub + i, m.claimed_size, true, name);
    }
  };
  fill(18, 18, root_sectors * 2048);
  for (u32 i = 0; i < m.dirs; ++i) {
    const u32 s = first_sub + i;
    if (s >= m.image_sectors) break;
    if (m.nested) {
      std::memcpy(&img[std::size_t{s} * 2048], &img[18 * 2048], 2048);
    } else {
      isotools::put_self_and_parent(img, std::size_t{s} * 2048, s, 2048, 18);
    }
  }
  return img;
}

TEST(HandMadeDisc, WorkGrowsWithTheImageNotWithTheDirectories) {
  const struct {
    const char* what;
    Many m;
    bool damaged;  // the summary says the walk was cut
  } cases[] = {
      // The damaged images: records at different sectors, each claiming far
      // more than the image, every sector listing the records again.
      {"600 huge directories in 1.6 MB", {600, 800, 0x7FFFF800, true}, true},
      {"1500 huge directories in 3.5 MB", {1500, 1750, 0x7FFFF800, true}, true},
      // A sound disc of 10,000 directories of one sector each.
      {"10,000 directories", {10000, 10300, 2048, false}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    u32 first_sub = 0;
    const std::vector<u8> img = many_directories(c.m, first_sub);
    StderrCapture cap;
    const u64 read = isotools::parse_memory(img, img.size());
    const auto lines = cap.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].find("damaged directories") != std::string::npos, c.damaged) << lines[0];
    // Twice the image for the walks, the descriptors and the second-layer
    // probe on top.
    EXPECT_LE(read, 2u * c.m.image_sectors + 64 + 8) << read;
    EXPECT_LE(ps2::disc::files().size(), std::size_t{read} * 2048 / 34);
    if (!c.damaged) {
      EXPECT_EQ(ps2::disc::files().size(), c.m.dirs);
      EXPECT_TRUE(ps2::disc::lookup("D09999")->directory);
    }
  }
}

TEST(HandMadeDisc, ADirectoryListedUnderTwoNamesIndexesUnderBoth) {
  const std::vector<u8> img =
      isotools::hand_made_tree({{"A", 19, 2048, true}, {"B", 19, 2048, true}}, {{"FILE.BIN;1", 20, 5, false}});
  StderrCapture cap;
  isotools::parse_memory(img, img.size());
  cap.lines();
  EXPECT_EQ(ps2::disc::lookup("A/FILE.BIN")->lsn, 20u);
  EXPECT_EQ(ps2::disc::lookup("B/FILE.BIN")->lsn, 20u);
}

// Names of every length up to 19 (a word of eight bytes and the bytes
// after it), their bytes every value but the version's ';', in the root and
// under a directory: each key is the name through the C library's toupper.
TEST(HandMadeDisc, NamesAreUpperCasedAsTheCLibraryDoes) {
  unsigned next = 0;
  auto name_of = [&next](std::size_t length) {
    std::string name;
    while (name.size() < length) {
      const char c = static_cast<char>(2 + next++ % 254);
      if (c != ';') name += c;
    }
    return name;
  };
  auto key_of = [](const std::string& name) {
    std::string key = name;
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return key;
  };
  for (int tree = 0; tree < 16; ++tree) {
    SCOPED_TRACE(tree);
    std::vector<isotools::HandRecord> root = {{"dir", 19, 2048, true}}, sub;
    std::map<std::string, u32> want = {{"DIR", 19}};
    for (std::size_t length = 1; length <= 19; ++length) {
      const u32 extent = 100 + static_cast<u32>(length);
      const std::string name = name_of(length);
      root.push_back({name + ";1", extent, 5, false});
      want[key_of(name)] = extent;
    }
    for (std::size_t length : {7u, 8u, 9u, 16u, 17u}) {
      const u32 extent = 200 + static_cast<u32>(length);
      const std::string name = name_of(length);
      sub.push_back({name, extent, 5, false});
      want["DIR/" + key_of(name)] = extent;
    }
    const std::vector<u8> img = isotools::hand_made_tree(root, sub);
    StderrCapture cap;
    isotools::parse_memory(img, img.size());
    cap.lines();
    std::map<std::string, u32> got;
    for (const auto& [path, f] : ps2::disc::files()) got[path] = f.lsn;
    EXPECT_EQ(got, want);
  }
}

// One name listed again (in another case, with another version) takes the
// later record's values, a file's over a directory's too, and what the
// directory listed stays; a second parse starts from an empty table.
TEST(HandMadeDisc, TheLaterRecordOfANameWinsAndAParseStartsAfresh) {
  const std::vector<u8> first = isotools::hand_made_tree(
      {{"x.bin;1", 20, 5, false}, {"A", 19, 2048, true}, {"X.BIN;2", 21, 7, false}, {"a", 22, 9, false}},
      {{"FILE.BIN;1", 23, 11, false}});
  const std::vector<u8> second = isotools::hand_made_tree({{"X.BIN;1", 30, 13, false}}, {});
  StderrCapture cap;
  isotools::parse_memory(first, first.size());
  ASSERT_EQ(ps2::disc::files().size(), 3u);
  EXPECT_EQ(ps2::disc::lookup("X.BIN")->lsn, 21u);
  EXPECT_EQ(ps2::disc::lookup("X.BIN")->size, 7u);
  EXPECT_EQ(ps2::disc::lookup("A")->lsn, 22u);
  EXPECT_FALSE(ps2::disc::lookup("A")->directory);
  EXPECT_EQ(ps2::disc::lookup("A/FILE.BIN")->lsn, 23u);
  isotools::parse_memory(second, second.size());
  ASSERT_EQ(ps2::disc::files().size(), 1u);
  EXPECT_EQ(ps2::disc::lookup("X.BIN")->lsn, 30u);
  EXPECT_EQ(ps2::disc::lookup("X.BIN")->size, 13u);
  cap.lines();
}

TEST(HandMadeDisc, WhatIsNoRegularFileIsRefusedLikeAMissingImage) {
  const std::string dir = isotools::fresh_dir("not-an-image");
  std::vector<std::string> paths = {dir, dir + "/missing.iso"};
#if !defined(_WIN32)
  paths.push_back("/dev/zero");
#endif
  for (const std::string& p : paths) {
    SCOPED_TRACE(p);
    StderrCapture cap;
    EXPECT_FALSE(ps2::disc::open(p));
    EXPECT_TRUE(cap.lines().empty());
  }
}

}  // namespace
