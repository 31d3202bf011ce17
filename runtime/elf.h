#pragma once
#include <string>

#include "runtime/types.h"

namespace ps2 {

// Copies the PT_LOAD segments of a 32-bit little-endian ELF into EE RAM or
// the scratchpad. False when the file cannot be read or a bound is broken;
// segments loaded before the failing one stay in memory.
bool load_elf(const std::string& path, u32& entry);

}  // namespace ps2
