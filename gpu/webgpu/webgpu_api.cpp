/*
 * Finds the WebGPU library, fills a table of its functions and hands that table out process-wide.
 * webgpu() calls load_webgpu once, which tries one or two folders through load_from; load_from
 * opens the file and looks up each listed name. A table is delivered complete or not at all.
 */
#include "gpu/webgpu/webgpu_api.h"

#include "gpu/webgpu/dynlib.h"

#ifndef TARNVIK_WEBGPU_DIR
#define TARNVIK_WEBGPU_DIR ""
#endif

namespace ps2::gpu {

const char* webgpu_library_name() {
#if defined(_WIN32)
  return "webgpu_wrapper.dll";
#else
  return "libwebgpu_wrapper.so";
#endif
}

namespace {

bool load_from(WebGpuApi& api, const std::string& dir, std::string& error) {
  // An empty folder leaves the bare file name, so the system loader's own search decides where to
  // look.
  const std::string path = dir.empty() ? std::string(webgpu_library_name()) : dir + "/" + webgpu_library_name();
  void* lib = dynlib_open(path);
  if (!lib) {
    error = "cannot load " + path;
    return false;
  }
  // Lookups go into a local table, so a library that lacks a function never leaves the caller's
  // table half filled.
  WebGpuApi loaded;
  bool complete = true;
#define TARNVIK_WGPU_RESOLVE(ret, name, params)                                 \
  loaded.name = reinterpret_cast<ret(*) params>(dynlib_symbol(lib, #name));     \
  if (!loaded.name && complete) {                                               \
    complete = false;                                                           \
    error = path + " has no " #name;                                            \
  }
  TARNVIK_WGPU_FUNCTIONS(TARNVIK_WGPU_RESOLVE)
#undef TARNVIK_WGPU_RESOLVE
  if (!complete) {
    // Nothing has been called through the pointers yet, so the library can be unloaded; the partly
    // filled local table dies with this return.
    dynlib_close(lib);
    return false;
  }
  api = loaded;  // the library stays loaded for the rest of the process
  return true;
}

}  // namespace

bool load_webgpu(WebGpuApi& api, const std::string& dir, std::string& error) {
  if (!dir.empty()) return load_from(api, dir, error);
  const std::string beside = executable_dir();
  if (!beside.empty() && load_from(api, beside, error)) return true;
  // The next attempt overwrites error, so the first reason is kept to report both, joined by a
  // semicolon.
  const std::string first_error = error;
  // Success here can leave the first attempt's text in error, so callers must go by the returned
  // bool.
  if (load_from(api, TARNVIK_WEBGPU_DIR, error)) return true;
  if (!first_error.empty()) error = first_error + "; " + error;
  return false;
}

const WebGpuApi* webgpu() {
  // The static initialiser runs once, even with several threads calling. A failure is remembered
  // too: later calls return null without trying again, and the error text is dropped.
  static const WebGpuApi* table = [] {
    static WebGpuApi api;
    std::string error;
    return load_webgpu(api, "", error) ? &api : nullptr;
  }();
  return table;
}

}  // namespace ps2::gpu
