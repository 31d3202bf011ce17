#pragma once

namespace testsupport {

// Sets or removes an environment variable of this process.
void set_env(const char* name, const char* value);
void unset_env(const char* name);

}  // namespace testsupport
