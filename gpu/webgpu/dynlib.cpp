/*
 * Wraps the operating system's shared-library calls and finds the folder of the running program,
 * with one set of bodies for Windows and one for systems with dlfcn. A handle from dynlib_open
 * travels as a plain void* through dynlib_symbol and ends in dynlib_close. Nothing is kept between
 * calls, so the caller owns the handle.
 */
#include "gpu/webgpu/dynlib.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#endif

namespace ps2::gpu {

#if defined(_WIN32)

void* dynlib_open(const std::string& path) { return reinterpret_cast<void*>(LoadLibraryA(path.c_str())); }

void* dynlib_symbol(void* lib, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(lib), name));
}

void dynlib_close(void* lib) {
  if (lib) FreeLibrary(static_cast<HMODULE>(lib));
}

std::string executable_dir() {
  char buf[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, buf, MAX_PATH);
  // Zero means failure; a result equal to MAX_PATH means the path was cut off to fit, so it is
  // refused rather than returned shortened.
  if (n == 0 || n >= MAX_PATH) return "";
  std::string p(buf, n);
  const size_t cut = p.find_last_of("\\/");
  return cut == std::string::npos ? "" : p.substr(0, cut);
}

#else

// RTLD_NOW binds the library's undefined functions here, so an unmet dependency fails the open
// instead of a later call; RTLD_LOCAL keeps its symbols from satisfying libraries loaded later.
void* dynlib_open(const std::string& path) { return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }

void* dynlib_symbol(void* lib, const char* name) { return lib ? dlsym(lib, name) : nullptr; }

void dynlib_close(void* lib) {
  if (lib) dlclose(lib);
}

std::string executable_dir() {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
  // readlink writes no terminator and cuts silently, so a completely filled buffer counts as
  // failure and the string below is built from n.
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) return "";
  std::string p(buf, static_cast<size_t>(n));
  const size_t cut = p.rfind('/');
  return cut == std::string::npos ? "" : p.substr(0, cut);
}

#endif

}  // namespace ps2::gpu
