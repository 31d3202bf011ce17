#pragma once
// Disc images for the tests, made at test time with genisoimage from a tree
// the test writes, and the file table isoinfo reads back from them.
#include <map>
#include <string>
#include <vector>

#include "disc/image.h"
#include "runtime/types.h"

namespace isotools {

// Whether genisoimage and isoinfo can be run.
bool available();

// A fresh empty directory under the test temp directory.
std::string fresh_dir(const std::string& name);
// Writes `bytes` to dir/rel, creating the directories on the way.
void write_file(const std::string& dir, const std::string& rel, const std::vector<u8>& bytes);
void write_file(const std::string& dir, const std::string& rel, const std::string& text);

// genisoimage -quiet <options> -o out src; empty on success, else the error.
std::string make_iso(const std::string& src, const std::string& out, const std::string& options = "");

// The table as isoinfo -l lists it, keyed as the disc layer keys it (names
// cut at ';', upper-cased, '/' between components, no leading '/'), with
// `base` added to every extent.
std::map<std::string, ps2::disc::File> isoinfo_table(const std::string& iso, u32 base = 0);

std::vector<u8> read_all(const std::string& path);
void write_all(const std::string& path, const std::vector<u8>& bytes);

// Volume space size (byte 80 of sector 16).
u32 volume_space_size(const std::vector<u8>& image);

// Parses an image held in memory: the reader serves `image` (cut at
// `deliver` bytes when given), the size told to the parser is `size`.
// Answers the sectors the parse asked the reader for.
u64 parse_memory(const std::vector<u8>& image, u64 size, u64 deliver = ~u64{0});

// ---- images written by hand, for what genisoimage would never make ----

// `sectors` zero sectors whose sector 16 is a primary volume descriptor
// naming a root directory of `root_size` bytes at sector `root`.
std::vector<u8> blank_image(u32 sectors, u32 root, u32 root_size);
// Writes one directory record at byte `at`; its length (0 when it does not fit).
std::size_t put_record(std::vector<u8>& image, std::size_t at, u32 extent, u32 size, bool directory,
                       const std::string& name);
// The "." and ".." records every directory starts with; the bytes they take.
std::size_t put_self_and_parent(std::vector<u8>& image, std::size_t at, u32 self, u32 size, u32 parent);

// A record of hand_made_tree.
struct HandRecord {
  std::string name;
  u32 extent = 0;
  u32 size = 0;
  bool directory = false;
};
// A 24-sector image: the root at sector 18 lists `root`, the directory at
// sector 19 lists `sub` (both after their "." and "..").
std::vector<u8> hand_made_tree(const std::vector<HandRecord>& root, const std::vector<HandRecord>& sub);

// Runs a shell command; its exit status.
int run(const std::string& command);

}  // namespace isotools

#define ISO_REQUIRE()                                                              \
  do {                                                                             \
    if (!isotools::available()) GTEST_SKIP() << "genisoimage or isoinfo missing"; \
  } while (0)
