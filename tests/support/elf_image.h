#pragma once
// Guest executables written by tests: the ELF header and program headers the
// loader reads, then each segment's bytes.
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct ElfSegment {
  std::uint32_t vaddr = 0;
  std::string bytes;         // the file's part of the segment
  std::uint32_t memsz = 0;   // at least bytes.size(); the rest is zeroed
};

// A MIPS little-endian executable entering at `entry`, one PT_LOAD program
// header per segment in order, their bytes one after another behind the
// header table.
std::string make_elf(std::uint32_t entry, const std::vector<ElfSegment>& segments);

}  // namespace testsupport
