// A value kept across calls in a function's static.
#include "tests/generated/helpers/synthetic/entries.h"
u32 calls() {
  static u32 n = 0;
  return ++n;
}
