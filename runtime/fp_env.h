#pragma once

namespace ps2 {

// Puts the host floating-point environment into the state guest arithmetic
// relies on: round to nearest, no flush-to-zero, no denormals-are-zero, all
// exceptions masked. Called at the start of the emulation thread.
void set_default_fp_env();

// The host's control word (MXCSR on x86), for checks.
unsigned fp_control_word();

// The control word set_default_fp_env establishes.
inline constexpr unsigned kDefaultFpControl = 0x1F80;

}  // namespace ps2
