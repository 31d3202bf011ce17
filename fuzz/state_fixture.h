#pragma once
// The machine the save-state targets load into, reset between inputs, and
// states saved from it as seeds.
#include <vector>

#include "fuzz/fuzz.h"

namespace fuzz {

// Boot values everywhere a state reaches, as before a load.
void reset_machine();
// A few whole states of the machine after reset_machine (a queue with the
// field's events, an armed alarm, a timer), each as it would be saved.
std::vector<Input> saved_states();

}  // namespace fuzz
