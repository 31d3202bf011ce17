#pragma once
// The machine the save-state targets load into, reset between inputs, and
// states saved from it as seeds.
#include <cstddef>
#include <vector>

#include "fuzz/fuzz.h"

namespace fuzz {

// Boot values everywhere a state reaches, as before a load.
void reset_machine();
// The same for what a load reaches at a fraction of the cost: the clock, the
// event queue and the EE context as reset_machine leaves them, then the
// sections from `first` on, up to `last` (the EE section, with its 32 MiB of RAM, not
// among them) loaded back from a save made once after reset_machine. With
// `only`, that section alone.
void reset_sections(std::size_t first, std::size_t last = static_cast<std::size_t>(-1));
// The section whose tag (its first 8 bytes) the 8 bytes at `tag` are, the
// last one when several are; 0 for none.
std::size_t section_of_tag(const void* tag);
void reset_section(std::size_t only);
// A few whole states of the machine after reset_machine (a queue with the
// field's events, an armed alarm, a timer), each as it would be saved.
std::vector<Input> saved_states();

}  // namespace fuzz
