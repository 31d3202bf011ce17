#pragma once
// Files named on the command line, read whole: only a regular file is read,
// and never past the most that file kind can validly hold, so a device, a
// pipe or a directory given by mistake cannot keep a read going for ever.
#include <string>
#include <vector>

#include "runtime/types.h"

namespace ps2 {

// Empty when `path` names a regular file; else why it cannot be read
// ("no such file", "a directory", "not a regular file (a pipe or device)").
std::string input_file_problem(const std::string& path);
// As input_file_problem, for a file the program keeps up to date: nothing
// there yet is no problem either, since the program makes it.
std::string kept_file_problem(const std::string& path);

// Reads the whole regular file into `out`. False with `why` set when it is no
// regular file, cannot be read, or holds more than `max_bytes`.
bool read_input_file(const std::string& path, u64 max_bytes, std::vector<u8>& out, std::string& why);

}  // namespace ps2
