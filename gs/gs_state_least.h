#pragma once
// The "gs" and "gif" save-state sections.
#include "gs/gif.h"
#include "gs/gs_state.h"

namespace ps2::state {
class Stream;
}
