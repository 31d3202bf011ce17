// A value kept across calls at namespace scope.
#include "tests/generated/helpers/synthetic/entries.h"
namespace {
u32 g_saved = 0;
}  // namespace
u32 saved() { return g_saved; }
