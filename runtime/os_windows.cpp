#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "runtime/os.h"

namespace ps2::os {

namespace {
// FILETIME counts 100-nanosecond ticks.
double filetime_seconds(const FILETIME& t) {
  ULARGE_INTEGER v;
  v.LowPart = t.dwLowDateTime;
  v.HighPart = t.dwHighDateTime;
  return static_cast<double>(v.QuadPart) * 1e-7;
}
}  // namespace

double process_cpu_seconds() {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0.0;
  return filetime_seconds(kernel) + filetime_seconds(user);
}

}  // namespace ps2::os
#endif
