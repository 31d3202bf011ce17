#pragma once
#include <atomic>

#include "runtime/types.h"

namespace ps2 {

// The slot through which the window thread asks the run loop for a save (1) or
// a load (2); 0 when nothing is pending. Translated code leaves at its next
// budget check while a request waits.
struct StateRequest {
  std::atomic<u32> kind{0};
};

extern StateRequest state_request;

}  // namespace ps2
