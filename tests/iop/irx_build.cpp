/*
 * Builds small IRX modules from C or assembly text with the cross gcc and ld, and offers helpers
 * for import tables and for patching byte images. The Build constructor compiles the sources once
 * into a temporary folder; elf() and image() then relink those objects at whatever base they are
 * given. The first failure is kept in error_, and from then on ok() is false and both return empty
 * vectors. The folder lasts as long as the Build object.
 */
#include "tests/iop/irx_build.h"
#include "tests/support/files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace irx {
namespace {

namespace fs = std::filesystem;

using testsupport::read_file;
using testsupport::run_command;

const char* kFlags =
    "-march=r3000 -mfp32 -msoft-float -mno-abicalls -fno-pic -G0 -nostdlib -O1 "
    "-fno-builtin -ffreestanding";

// The IOPMOD header sits in its own segment outside the loaded image; its
// offsets are relative to the base the objects were linked at.
std::string script(const std::string& name) {
  std::string bytes;
  // The name goes in as single bytes, since the script has no string data here: "TE" becomes
  // "BYTE(84) BYTE(69) ", and the BYTE(0) after it ends the string.
  for (char c : name) bytes += "BYTE(" + std::to_string(static_cast<unsigned char>(c)) + ") ";
  return "PHDRS { iopmod 0x70000080; text PT_LOAD; }\n"
         "SECTIONS {\n"
         "  .iopmod 0 (INFO) : { LONG(0xFFFFFFFF) LONG(_start - BASE) LONG(_gp - BASE)"
         " LONG(_etext - BASE) LONG(_edata - _etext) LONG(_end - _edata) SHORT(0x0101) " +
         bytes +
         "BYTE(0) } :iopmod\n"
         "  . = BASE;\n"
         "  .text : { *(.text.start) *(.text*) _etext = .; } :text\n"
         "  .data : { *(.data*) *(.rodata*) *(.sdata*) _edata = .; } :text\n"
         "  _gp = ALIGN(16) + 0x7FF0;\n"
         "  .bss : { *(.bss*) *(.sbss*) *(COMMON) _end = .; } :text\n"
         "  /DISCARD/ : { *(.reginfo) *(.MIPS.abiflags) *(.comment) *(.pdr) *(.gnu.attributes) }\n"
         "}\n";
}

}  // namespace

bool available() {
  static const bool ok = run_command("mipsel-linux-gnu-gcc --version >/dev/null 2>&1") == 0 &&
                         run_command("mipsel-linux-gnu-ld --version >/dev/null 2>&1") == 0 &&
                         run_command("mipsel-linux-gnu-objcopy --version >/dev/null 2>&1") == 0;
  return ok;
}

Build::Build(const Sources& src) {
  const fs::path d = testsupport::make_temp_dir("irxbuild-");
  if (d.empty()) {
    error_ = "cannot make a temporary folder";
    return;
  }
  dir_ = d.string();
  {
    std::ofstream s(fs::path(dir_) / "link.ld", std::ios::binary);
    s << script(src.module_name);
  }
  // The map is sorted by file name, so objects_ and with it the link order follow the names,
  // whatever order the caller inserted them in.
  for (const auto& [file, text] : src.files) {
    {
      std::ofstream s(fs::path(dir_) / file, std::ios::binary);
      s << text << "\n";
    }
    // The suffix is appended, not swapped: a.c gives a.c.o and a.s gives a.s.o, so the two can
    // exist side by side.
    const std::string obj = file + ".o";
    const std::string cmd = "cd '" + dir_ + "' && mipsel-linux-gnu-gcc " + kFlags + " -c " + file +
                            " -o " + obj + " 2>>log";
    if (run_command(cmd) != 0) {
      error_ = "compile " + file + ": " + read_file(fs::path(dir_) / "log");
      return;
    }
    objects_ += " " + obj;
  }
}

Build::~Build() {
  if (dir_.empty()) return;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

bool Build::link(u32 base, std::string* out_elf) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%X", base);
  // The base is part of the file name, so links at 0 and 0x1000 leave m_0x0.elf and m_0x1000.elf
  // without overwriting each other.
  const std::string elf = std::string("m_") + b + ".elf";
  // --emit-relocs keeps the relocation records in the fully linked output, which is what allows a
  // loader to move the module to another base.
  const std::string cmd = "cd '" + dir_ + "' && mipsel-linux-gnu-ld -EL --emit-relocs -z max-page-size=16 " +
                          "--no-warn-mismatch -T link.ld --defsym BASE=" + b + " -o " + elf + objects_ +
                          " 2>>log";
  if (run_command(cmd) != 0) {
    error_ = "link: " + read_file(fs::path(dir_) / "log");
    return false;
  }
  *out_elf = elf;
  return true;
}

std::vector<u8> Build::elf(u32 base) {
  std::string name;
  if (!ok() || !link(base, &name)) return {};
  const std::string bytes = read_file(fs::path(dir_) / name);
  return std::vector<u8>(bytes.begin(), bytes.end());
}

std::vector<u8> Build::image(u32 base) {
  std::string name;
  if (!ok() || !link(base, &name)) return {};
  const std::string bin = name + ".bin";
  // Only .text and .data are copied, so the result begins at the link base and holds neither the
  // .iopmod header nor bss.
  if (run_command("cd '" + dir_ + "' && mipsel-linux-gnu-objcopy -O binary -j .text -j .data " + name + " " +
          bin + " 2>>log") != 0) {
    error_ = "objcopy: " + read_file(fs::path(dir_) / "log");
    return {};
  }
  const std::string bytes = read_file(fs::path(dir_) / bin);
  return std::vector<u8>(bytes.begin(), bytes.end());
}

std::string import_table(const std::string& library,
                         const std::vector<std::pair<std::string, u32>>& stubs) {
  // The name padded to 8 bytes.
  std::string s = ".set noreorder\n.text\n.align 2\n.word 0x41E00000\n.word 0\n.word 0x101\n";
  // A library name longer than 8 characters is cut; a shorter one is filled with zeros.
  for (size_t i = 0; i < 8; ++i)
    s += ".byte " + std::to_string(i < library.size() ? static_cast<unsigned char>(library[i]) : 0) + "\n";
  for (const auto& [name, number] : stubs) {
    // Under noreorder the addiu stays in the delay slot of jr, so each stub is exactly two words
    // with the export number in the low half of the second.
    s += ".globl " + name + "\n" + name + ":\n jr $ra\n addiu $0, $0, " + std::to_string(number) + "\n";
  }
  s += ".word 0\n.word 0\n";
  return s;
}

u32 get32(const std::vector<u8>& b, size_t off) {
  u32 v = 0;
  // A read that would pass the end gives 0 instead of failing.
  if (off + 4 <= b.size()) std::memcpy(&v, b.data() + off, 4);
  return v;
}
// The caller must keep off + 4 within b.size(); there is no range check as in get32.
void put32(std::vector<u8>& b, size_t off, u32 v) { std::memcpy(b.data() + off, &v, 4); }
void put16(std::vector<u8>& b, size_t off, u16 v) { std::memcpy(b.data() + off, &v, 2); }

}  // namespace irx
