#include "runtime/elf.h"

#include <cstring>
#include <vector>

#include "runtime/input_file.h"
#include "runtime/memory.h"

namespace {

constexpr u64 kHeaderSize = 52;
constexpr u64 kProgramHeaderUsed = 0x18;  // p_type .. p_memsz
constexpr u32 kPtLoad = 1;
constexpr u32 kScratchpadBase = 0x70000000u;
constexpr u32 kScratchpadMask = 0xFFFFC000u;

u32 le32(const std::vector<u8>& b, u64 off) {
  return static_cast<u32>(b[off]) | static_cast<u32>(b[off + 1]) << 8 | static_cast<u32>(b[off + 2]) << 16 |
         static_cast<u32>(b[off + 3]) << 24;
}

u16 le16(const std::vector<u8>& b, u64 off) {
  return static_cast<u16>(b[off] | b[off + 1] << 8);
}

// Copies filesz bytes and zeroes the rest of memsz; the caller has checked
// that both fit.
void place(u8* dst, const u8* src, u32 filesz, u32 memsz) {
  if (filesz > 0) std::memcpy(dst, src, filesz);
  if (memsz > filesz) std::memset(dst + filesz, 0, memsz - filesz);
}

}  // namespace

namespace ps2 {

bool load_elf(const std::string& path, u32& entry, std::string* why) {
  std::vector<u8> file;
  std::string problem;
  if (!read_input_file(path, kElfMaxBytes, file, problem)) {
    // A missing file keeps the short line scripts already look for.
    if (why != nullptr && problem != "no such file") *why = problem;
    return false;
  }
  return load_elf_image(file, entry);
}

bool load_elf_image(const std::vector<u8>& file, u32& entry) {
  const u64 size = file.size();
  if (size < kHeaderSize || file[0] != 0x7F || file[1] != 'E' || file[2] != 'L' || file[3] != 'F') return false;

  entry = le32(file, 0x18);
  const u64 phoff = le32(file, 0x1C);
  const u64 phentsize = le16(file, 0x2A);
  const u64 phnum = le16(file, 0x2C);

  // The whole table, and every header's used fields, must lie in the file
  // before any segment is placed.
  if (phnum > 0) {
    if (phoff + phnum * phentsize > size) return false;
    if (phoff + (phnum - 1) * phentsize + kProgramHeaderUsed > size) return false;
  }

  // Segments do not overlap, so together they fill at most guest memory; a
  // table that says more (the same header counted 65535 times) is refused
  // before it costs a copy per entry.
  u64 total = 0;
  for (u64 i = 0; i < phnum; ++i) {
    const u64 ph = phoff + i * phentsize;
    if (le32(file, ph) == kPtLoad) total += le32(file, ph + 0x14);
  }
  if (total > u64{kEeRamSize} + kScratchpadSize) return false;

  for (u64 i = 0; i < phnum; ++i) {
    const u64 ph = phoff + i * phentsize;
    if (le32(file, ph) != kPtLoad) continue;
    const u32 offset = le32(file, ph + 4);
    const u32 vaddr = le32(file, ph + 8);
    const u32 filesz = le32(file, ph + 0x10);
    const u32 memsz = le32(file, ph + 0x14);
    if (memsz < filesz) return false;
    if (static_cast<u64>(offset) + filesz > size) return false;
    const u8* src = file.data() + offset;
    if ((vaddr & kScratchpadMask) == kScratchpadBase) {
      const u32 o = vaddr & (kScratchpadSize - 1);
      if (static_cast<u64>(o) + memsz > kScratchpadSize) return false;
      place(ee_scratchpad + o, src, filesz, memsz);
    } else {
      const u32 a = fold_address(vaddr);
      if (static_cast<u64>(a) + memsz > kEeRamSize) return false;
      place(ee_ram + a, src, filesz, memsz);
    }
  }
  return true;
}

}  // namespace ps2
