// The budget written by hand.
#include "tests/generated/helpers/synthetic/entries.h"
void charge(EeContext& c) { c.budget -= 3; }
