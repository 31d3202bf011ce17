#pragma once
// IRX modules for the loader tests, compiled and linked at test time with
// the Debian cross gcc/ld: the same objects linked at 0 (the module) and at
// any other base (what the loader must reproduce).
#include <map>
#include <string>
#include <vector>

#include "runtime/types.h"

namespace irx {

// Whether mipsel-linux-gnu-gcc, ld and objcopy can be run.
bool available();

struct Sources {
  // File name (".c" or ".s") -> text.
  std::map<std::string, std::string> files;
  std::string module_name = "TESTMOD";
};

class Build {
 public:
  // Compiles the sources; error() tells what failed.
  explicit Build(const Sources& src);
  ~Build();
  Build(const Build&) = delete;
  Build& operator=(const Build&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  // The ELF linked at `base` with --emit-relocs.
  std::vector<u8> elf(u32 base);
  // The load segment's bytes linked at `base` (text and data, bss left out).
  std::vector<u8> image(u32 base);

 private:
  bool link(u32 base, std::string* out_elf);
  std::string dir_;
  std::string error_;
  std::string objects_;
};

// An import table of `library` with the given (name, export number) stubs.
std::string import_table(const std::string& library,
                         const std::vector<std::pair<std::string, u32>>& stubs);

// u32 / u16 access to a byte image.
u32 get32(const std::vector<u8>& b, size_t off);
void put32(std::vector<u8>& b, size_t off, u32 v);
void put16(std::vector<u8>& b, size_t off, u16 v);

}  // namespace irx

#define IRX_REQUIRE()                                                        \
  do {                                                                       \
    if (!irx::available()) GTEST_SKIP() << "mipsel-linux-gnu-gcc missing";   \
  } while (0)
