// A count kept in a lambda's capture, outside guest memory.
#include "tests/generated/helpers/synthetic/entries.h"
u32 count_calls() {
  auto next = [n = 0u]() mutable { return ++n; };
  return next();
}
