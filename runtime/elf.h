#pragma once
#include <string>
#include <vector>

#include "runtime/types.h"

namespace ps2 {

// The most an ELF file may hold: its segments fill at most guest RAM and the
// scratchpad, and headers, symbols and debug sections come on top.
inline constexpr u64 kElfMaxBytes = u64{128} << 20;

// Copies the PT_LOAD segments of a 32-bit little-endian ELF into EE RAM or
// the scratchpad. False when the file cannot be read or a bound is broken;
// segments loaded before the failing one stay in memory.
// `why`, when given, gets the reason the file itself was refused (no
// regular file, too large); it stays empty for a missing file or a bad ELF.
bool load_elf(const std::string& path, u32& entry, std::string* why = nullptr);
// The same from bytes already in memory.
bool load_elf_image(const std::vector<u8>& file, u32& entry);

}  // namespace ps2
