// A call without the link, the depth rule or the return test.
#include "tests/generated/helpers/synthetic/entries.h"
struct Self;
void call(EeContext& c, u32 depth) { kit::call<Self, 0x104010>(c, depth + 1); }
