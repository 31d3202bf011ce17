#pragma once
#include <string>

namespace ps2::disc {

// Opens the disc image for the run; false when the file cannot be opened.
// The file system is not parsed yet.
bool open(const std::string& path);
// Whether an image is open.
bool is_open();

}  // namespace ps2::disc
