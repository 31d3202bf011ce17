#pragma once
// The ELF of the boot run: the game's boot entry and one small segment.
// None of the game's data is laid out: the units run from their translated
// code, and whatever they read from that segment is zero.
#include <cstdint>
#include <string>

#include "tests/support/elf_image.h"

namespace boot_image {

// The game's boot entry, in unit 0x354000.
inline constexpr std::uint32_t kEntry = 0x3572A0;

// The loader takes an ELF with a segment: 16 zero bytes at 0x100000, below
// the units' code.
inline std::string elf() { return testsupport::make_elf(kEntry, {{0x100000, std::string(16, '\0'), 16}}); }

}  // namespace boot_image
