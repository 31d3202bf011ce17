#pragma once
#include <string>
#include <vector>

#include "runtime/options.h"
#include "runtime/types.h"

// Writes the usage text to standard error.
void print_usage();

namespace ps2 {

// What main keeps for the emulation body, beside RuntimeOptions.
struct StartupSettings {
  std::vector<std::string> guest_args;  // [0] is the ELF path, then every --arg
  std::string load_state_path;          // empty: no state is loaded
  u64 run_frames = 0;                   // --run; 0: none
  bool window = false;
  bool fullscreen = false;
  bool horplus = false;
  bool horplus_fsfix = false;
};

// Reads the command line into opts and settings, left to right. False on a
// usage error: no ELF path, an unknown argument, a missing or malformed value,
// an unreadable --patches file. The --patches files are read as they come.
bool parse_command_line(int argc, const char* const* argv, RuntimeOptions& opts, StartupSettings& settings);

// The frame limit of --run n from the current frame; saturates instead of
// wrapping to a limit that is already behind.
u64 run_frame_limit(u64 now, u64 n);

// Loads the ELF, boots, loads a state if asked and runs until the halt;
// answers the exit code.
int emulation_body(const StartupSettings& settings);

// The whole of main.
int run_main(int argc, const char* const* argv);

}  // namespace ps2
