// A value kept across calls in a class's static member.
#include "tests/generated/helpers/synthetic/entries.h"
struct Saved {
  static u32 value;
};
