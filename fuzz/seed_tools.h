#pragma once
// Seed inputs built with the tests' own tools where they are installed.
#include <vector>

#include "fuzz/fuzz.h"
#include "runtime/types.h"

namespace fuzz {

// A small ELF of two PT_LOAD segments (EE RAM and scratchpad) made by hand,
// and, where the MIPS cross tools are installed, modules the IRX loader
// tests build (ELFs linked at 0, relocatable).
Input hand_made_elf();
std::vector<Input> built_modules();

}  // namespace fuzz
