/*
 * Builds a minimal 32-bit ELF file in a string. Space for the header and the program header table
 * is reserved first; the loop then fills one table entry per segment and appends that segment's
 * bytes, so the string's current length serves as the segment's file offset.
 */
#include "tests/support/elf_image.h"

namespace testsupport {

namespace {

constexpr std::size_t kHeader = 52, kProgramHeader = 32;

void put16(std::string& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<char>(v);
  b[at + 1] = static_cast<char>(v >> 8);
}

void put32(std::string& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}

}  // namespace

std::string make_elf(std::uint32_t entry, const std::vector<ElfSegment>& segments) {
  std::string b(kHeader + kProgramHeader * segments.size(), '\0');
  b[0] = 0x7F, b[1] = 'E', b[2] = 'L', b[3] = 'F';
  b[4] = 1;  // 32-bit
  b[5] = 1;  // little-endian
  b[6] = 1;
  put16(b, 0x10, 2);  // executable
  put16(b, 0x12, 8);  // MIPS
  put32(b, 0x14, 1);
  put32(b, 0x18, entry);
  put32(b, 0x1C, kHeader);  // program headers right after the header
  put16(b, 0x28, kHeader);
  put16(b, 0x2A, kProgramHeader);
  put16(b, 0x2C, static_cast<std::uint16_t>(segments.size()));
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const ElfSegment& s = segments[i];
    const std::size_t ph = kHeader + kProgramHeader * i;
    put32(b, ph + 0, 1);  // PT_LOAD
    // Must be read before the bytes are appended below. With two segments the table ends at 52 + 2
    // × 32 = 116, which is the first segment's offset.
    put32(b, ph + 4, static_cast<std::uint32_t>(b.size()));
    put32(b, ph + 8, s.vaddr);
    put32(b, ph + 12, s.vaddr);
    put32(b, ph + 16, static_cast<std::uint32_t>(s.bytes.size()));
    put32(b, ph + 20, s.memsz);
    put32(b, ph + 24, 7);  // read, write, execute
    put32(b, ph + 28, 0x10);
    b += s.bytes;
  }
  return b;
}

}  // namespace testsupport
