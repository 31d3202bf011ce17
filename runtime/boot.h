#pragma once
#include <string>
#include <vector>

#include "runtime/types.h"

namespace ps2 {

// Guest address of the boot argument vector.
inline constexpr u32 kBootArgv = 0x800;

// Resets every device, boots the IOP side, lays out the arguments at 0x800,
// starts thread 1 at `entry`, applies the boot patches and schedules the
// first vertical blank. args[0] is the ELF path as given on the command line.
void boot_guest(u32 entry, const std::vector<std::string>& args);

// The guest's argument 0: "cdrom0:\NAME;1" from a host path, unchanged when
// it holds a ':' anywhere.
std::string boot_argv0(const std::string& path);

}  // namespace ps2
