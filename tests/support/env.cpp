#include "tests/support/env.h"

#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#endif

namespace testsupport {

void set_env(const char* name, const char* value) {
#ifdef _WIN32
  if (*value != '\0') {
    _putenv_s(name, value);
    return;
  }
  // The C runtime takes an empty value for a removal. Set any value, then
  // cut the runtime's own copy short after its '=', so that getenv finds
  // the variable with nothing in it; children get it empty too.
  _putenv_s(name, "x");
  const std::size_t n = std::strlen(name);
  for (char** e = _environ; e != nullptr && *e != nullptr; ++e)
    if (_strnicmp(*e, name, n) == 0 && (*e)[n] == '=') (*e)[n + 1] = '\0';
  SetEnvironmentVariableA(name, "");
#else
  setenv(name, value, 1);
#endif
}

void unset_env(const char* name) {
#ifdef _WIN32
  _putenv_s(name, "");
#else
  unsetenv(name);
#endif
}

}  // namespace testsupport
