// Writes the boot run's ELF to the file named: scripts/boot_report.sh boots
// the same image as the test.
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/game/boot_image.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: write_boot_elf file.elf\n", stderr);
    return 2;
  }
  const std::string bytes = boot_image::elf();
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
