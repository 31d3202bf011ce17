/*
 * Turns R3000 assembly text into instruction words by running the cross binutils in a temporary
 * folder, and copies such words into IOP RAM. A caller checks available(), then passes the result
 * of assemble() to load(). Both need the same address, because absolute jumps are resolved for the
 * link origin.
 */
#include "tests/iop/iop_asm.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "iop/cpu.h"
#include "tests/support/files.h"

namespace iopasm {
namespace {

namespace fs = std::filesystem;

using testsupport::read_file;
using testsupport::run_command;

}  // namespace

bool available() {
  static const bool ok = run_command("mipsel-linux-gnu-as --version >/dev/null 2>&1") == 0 &&
                         run_command("mipsel-linux-gnu-ld --version >/dev/null 2>&1") == 0 &&
                         run_command("mipsel-linux-gnu-objcopy --version >/dev/null 2>&1") == 0;
  return ok;
}

std::vector<u32> assemble(const std::string& source, u32 origin, std::string* error) {
  const fs::path d = testsupport::make_temp_dir("iopasm-");
  if (d.empty()) {
    if (error) *error = "cannot make a temporary folder";
    return {};
  }
  {
    std::ofstream s(d / "a.s", std::ios::binary);
    s << ".set noreorder\n.set noat\n.text\n" << source << "\n";
  }
  char org[16];
  std::snprintf(org, sizeof org, "0x%08X", origin);
  const std::string q = "'" + d.string() + "'";
  // The && chain stops at the first failing tool, so the log ends with the messages of the step
  // that failed.
  const std::string cmd = "cd " + q +
                          " && mipsel-linux-gnu-as -march=r3000 -mfp32 -EL -o a.o a.s 2>log"
                          " && mipsel-linux-gnu-ld -EL -e 0 -Ttext=" +
                          org +
                          " -o a.elf a.o 2>>log"
                          " && mipsel-linux-gnu-objcopy -O binary -j .text a.elf a.bin 2>>log";
  std::vector<u32> words;
  if (run_command(cmd) != 0) {
    // The log lives in the temporary folder, so it has to be read before remove_all below.
    if (error) *error = read_file(d / "log");
  } else {
    const std::string bin = read_file(d / "a.bin");
    // Division drops a trailing partial word: 10 bytes give 2 words.
    words.resize(bin.size() / 4);
    std::memcpy(words.data(), bin.data(), words.size() * 4);
  }
  std::error_code ec;
  fs::remove_all(d, ec);
  return words;
}

void load(const std::vector<u32>& words, u32 address) {
  for (size_t i = 0; i < words.size(); ++i) {
    // Masking word by word makes a block that crosses the end of RAM continue at address 0.
    const u32 a = (address + u32(i) * 4) & kIopRamMask;
    std::memcpy(iop_ram + a, &words[i], 4);
  }
}

}  // namespace iopasm
