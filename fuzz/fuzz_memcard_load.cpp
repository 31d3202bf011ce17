// The memory card's load path: the input's image written to a card file of
// its size, read by the load as the program reads a card, then the card
// commands as fuzz_memcard runs them. The load's fill of the whole 8.6 MB
// image bounds how fast this runs.
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz/fuzz.h"
#include "fuzz/memcard_input.h"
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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Bytes in{data, size};
  const std::uint8_t* image = nullptr;
  const std::size_t image_bytes = fuzz::memcard_image(in, image);
  if (std::FILE* f = std::fopen(card_path().c_str(), "wb")) {
    std::fwrite(image, 1, image_bytes, f);
    std::fclose(f);
  }
  // A fresh card, but on the last one's storage: the load fills all of it,
  // and a new 8.6 MB allocation for every input (page faults, the
  // sanitizer's shadow) cost twenty times the load itself.
  std::vector<std::uint8_t> storage = std::move(ps2::sio2::memcard.image);
  ps2::sio2::memcard = ps2::sio2::Memcard{};
  ps2::sio2::memcard.image = std::move(storage);
  ps2::sio2::memcard_load(card_path());
  std::size_t lo = 0, hi = 0;
  fuzz::memcard_transfers(in, lo, hi);
  // No save at exit: the next input starts from its own file.
  ps2::sio2::memcard.dirty = false;
  return 0;
}

void fuzz::seeds(std::vector<Input>& out) { memcard_seeds(out); }
