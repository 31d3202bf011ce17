// The memory card: an image file of any size and content, then any card
// commands through the transfer call. Every reply stays inside its buffer.
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>
#include <string>

#include "fuzz/fuzz.h"
#include "sio2/memcard.h"

namespace {

// One card file per process, removed when it ends.
struct CardFile {
  std::string path = (std::filesystem::temp_directory_path() /
                      ("tarnvik-fuzz-card-" + std::to_string(std::random_device{}()) + ".ps2"))
                         .string();
  ~CardFile() {
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
};

const std::string& card_path() {
  static const CardFile file;
  return file.path;
}

}  // namespace

// Input: u32 image length, that many image bytes, then transfers of
// [tx count][rx count][tx bytes].
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Bytes in{data, size};
  const std::uint8_t* image = nullptr;
  const std::size_t image_bytes = in.take(in.u32() % (ps2::sio2::kMemcardSize + 4096), image);
  if (std::FILE* f = std::fopen(card_path().c_str(), "wb")) {
    std::fwrite(image, 1, image_bytes, f);
    std::fclose(f);
  }
  ps2::sio2::memcard = ps2::sio2::Memcard{};
  ps2::sio2::memcard_load(card_path());
  std::vector<u8> reply;
  while (!in.done()) {
    const std::size_t tx = in.u8();
    reply.assign(in.u8(), 0);
    const std::uint8_t* t = nullptr;
    const std::size_t got = in.take(tx, t);
    ps2::sio2::memcard_transfer(t, got, reply.data(), reply.size());
  }
  // No save at exit: the next input starts from its own file.
  ps2::sio2::memcard.dirty = false;
  return 0;
}

void fuzz::seeds(std::vector<Input>& out) {
  // A blank card of the right size: set page 0x20, write 16 bytes, read them
  // back, read the card's facts, set the terminator, erase the block.
  Input in;
  const std::uint32_t n = 0x4000;
  for (int i = 0; i < 4; ++i) in.push_back(static_cast<u8>(n >> (8 * i)));
  in.insert(in.end(), n, 0xFF);
  const std::vector<std::vector<u8>> cmds = {
      {0x81, 0x21, 0x20, 0, 0, 0},
      {0x81, 0x42, 16, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
      {0x81, 0x21, 0x20, 0, 0, 0},
      {0x81, 0x43, 16},
      {0x81, 0x26},
      {0x81, 0x27, 0x5A},
      {0x81, 0x28},
      {0x81, 0x82},
  };
  for (const auto& c : cmds) {
    in.push_back(static_cast<u8>(c.size()));
    in.push_back(static_cast<u8>(c.size() + 24));
    in.insert(in.end(), c.begin(), c.end());
  }
  out.push_back(in);
  // A short image and a first command only.
  out.push_back({8, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 3, 8, 0x81, 0x43, 0xFF});
}
