/*
 * Gives each card test its own directory and an empty card slot, and puts both back afterwards. A
 * test writes a file at `card`, calls load(), and then sends commands with card_transfer(), which
 * go through the SIO2 registers to port 2. The card itself is the global ps2::sio2::memcard, so
 * unload() runs at both ends of a test.
 */
#pragma once
// A card image in a fresh temporary directory, loaded into the card slot.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sio2/memcard.h"
#include "sio2/sio2.h"
#include "tests/sio2/sio2_util.h"

namespace sio2test {

// A file that cannot be opened gives an empty vector, not an error.
inline std::vector<u8> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<u8>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_file(const std::filesystem::path& path, const std::vector<u8>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Byte k of the test pattern.
inline u8 pattern(std::size_t k) { return static_cast<u8>(k * 7 + (k >> 9)); }

// The k >> 9 term makes neighbouring 512-byte stretches differ: byte 0 is 0, byte 512 is 1.
inline std::vector<u8> pattern_image(std::size_t size = ps2::sio2::kMemcardSize) {
  std::vector<u8> image(size);
  for (std::size_t k = 0; k < size; ++k) image[k] = pattern(k);
  return image;
}

class MemcardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("tarnvik-mc-") + info->test_suite_name() + "-" + info->name();
    // Names of parameterised tests contain slashes, which would otherwise become subdirectories.
    for (char& c : name)
      if (c == '/') c = '_';
    dir = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    card = dir / "card.ps2";
    // The slot is emptied first, because a reset loads a card only when none is loaded.
    unload();
    sio2_reset();
  }

  void TearDown() override {
    // Drops unsaved changes, so the flush at exit cannot write a card into a directory that is
    // gone.
    unload();
    ps2::sio2::memcard_set_size_query(nullptr);
    std::error_code ec;
    // A test may have left the directory read-only, and then its files could not be removed. The
    // error code keeps a failure here from throwing.
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(dir, ec);
  }

  static void unload() {
    ps2::sio2::memcard = ps2::sio2::Memcard{};
  }

  // Loads `card` as it is on disk (a missing file gives a blank card).
  void load() {
    unload();
    ps2::sio2::memcard_load(card.string());
  }

  static Bytes card_transfer(const std::string& tx, u32 rx) { return transfer(2, tx, rx); }

  std::filesystem::path dir;
  std::filesystem::path card;
};

}  // namespace sio2test
