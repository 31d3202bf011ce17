// ISO-9660 indexing and lookup over any bytes. The input is the image from
// sector 16 on (the system area before it is never read), so that small
// inputs already reach the descriptors and the directories.
#include <cstring>
#include <string>

#include "disc/image.h"
#include "fuzz/fuzz.h"
#include "tests/disc/iso_tools.h"

namespace {
constexpr u64 kSystemArea = 16 * ps2::disc::kSectorSize;
}

// Lookups made of the names found: a damaged directory can index a hundred
// thousand names, and every lookup takes the same path.
constexpr std::size_t kLookups = 64;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const u64 image_size = kSystemArea + size;
  ps2::disc::parse(
      "fuzz.iso", image_size,
      [data, size](u64 offset, void* dst, u64 count) -> u64 {
        u8* out = static_cast<u8*>(dst);
        u64 done = 0;
        while (done < count) {
          const u64 at = offset + done;
          if (at < kSystemArea) {
            const u64 n = std::min(count - done, kSystemArea - at);
            std::memset(out + done, 0, static_cast<std::size_t>(n));
            done += n;
            continue;
          }
          const u64 from = at - kSystemArea;
          if (from >= size) break;
          const u64 n = std::min(count - done, size - from);
          std::memcpy(out + done, data + from, static_cast<std::size_t>(n));
          done += n;
        }
        return done;
      },
      {});
  // The first names found look themselves up, and their first sectors read.
  u8 sector[ps2::disc::kSectorSize];
  std::size_t looked = 0;
  for (const auto& [path, f] : ps2::disc::files()) {
    if (looked++ == kLookups) break;
    const auto found = ps2::disc::lookup("cdrom0:\\" + path + ";1");
    if (found) ps2::disc::read_sectors(found->lsn, 1, sector);
  }
  ps2::disc::lookup(std::string(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 64)));
  // The index is given back before the next input: what one input holds
  // would otherwise look like a leak to the next and cost a leak check.
  ps2::disc::parse("fuzz.iso", 0, [](u64, void*, u64) -> u64 { return 0; }, {});
  return 0;
}

void fuzz::seeds(std::vector<Input>& out) {
  auto strip = [&out](const std::vector<u8>& image) {
    if (image.size() > kSystemArea) out.emplace_back(image.begin() + kSystemArea, image.end());
  };
  // By hand: a root with a file and a directory holding one more.
  const std::vector<u8> tree = isotools::hand_made_tree({{"TOP.BIN;1", 20, 100, false}, {"DATA", 19, 2048, true}},
                                                        {{"FILE.BIN;1", 21, 5, false}});
  strip(tree);
  // The same tree again as the second layer of a dual-layer disc: its
  // descriptor at the first layer's end, its extents from there on.
  std::vector<u8> two = tree;
  two.insert(two.end(), tree.begin() + kSystemArea, tree.end());
  strip(two);
  // genisoimage's, as the disc tests make them.
  if (isotools::available()) {
    const std::string src = isotools::fresh_dir("fuzz-seed");
    isotools::write_file(src, "DATA/FILE.BIN", std::vector<u8>(3000, 1));
    isotools::write_file(src, "DATA/SUB/INNER.BIN", "inner");
    isotools::write_file(src, "TOP.BIN", "top");
    const std::string iso = isotools::fresh_dir("fuzz-seed-out") + "/d.iso";
    // Without the trailing padding, which holds no file.
    if (isotools::make_iso(src, iso, "-no-pad").empty()) strip(isotools::read_all(iso));
  }
}
