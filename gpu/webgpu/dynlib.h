#pragma once
// Loading a shared library at run time and looking up its symbols: the only
// operating-system need of the WebGPU layer.
#include <string>

namespace ps2::gpu {

// Opens the library at `path`; null when it cannot be loaded.
void* dynlib_open(const std::string& path);
void* dynlib_symbol(void* lib, const char* name);
void dynlib_close(void* lib);
// The folder of the running executable ("" when unknown), without a trailing separator.
std::string executable_dir();

}  // namespace ps2::gpu
