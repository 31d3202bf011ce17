// For tests that link unit 0x340000 and make none of its VU0 call-outs:
// the call-out probe the probed unit reports to does nothing.
#include "runtime/ee_context.h"
#include "runtime/types.h"

void (*unit_00340000_callout_probe)(EeContext&, const char*, u32) = [](EeContext&, const char*, u32) {};
