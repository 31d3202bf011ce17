#pragma once
// Seed inputs built with the tests' own tools where they are installed.
#include <string>
#include <vector>

#include "fuzz/fuzz.h"
#include "runtime/types.h"

namespace fuzz {

// A small ELF of two PT_LOAD segments (EE RAM and scratchpad) made by hand,
// and, where the MIPS cross tools are installed, modules the IRX loader
// tests build (ELFs linked at 0, relocatable).
Input hand_made_elf();
// Writes this target's seeds into `dir` as seed-0, seed-1, ...; their count.
std::size_t write_seeds(const std::string& dir);
std::vector<Input> built_modules();
// The packs of program stream `ps` that end within `bytes`, whole, then the
// program end code: a seed of the stream's structure at a size a long run
// keeps. The whole stream when it has no pack start past its first.
Input first_packs(const std::string& ps, std::size_t bytes);

}  // namespace fuzz
