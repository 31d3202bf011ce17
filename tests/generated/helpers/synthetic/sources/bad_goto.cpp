// A loop by hand: no budget check on the way back.
#include "tests/generated/helpers/synthetic/entries.h"
void loop(EeContext& c) {
again:
  if (--c.gpr[2].lo != 0) goto again;
}
