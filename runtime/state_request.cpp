#include "runtime/state_request.h"

namespace ps2 {

StateRequest state_request;

}  // namespace ps2
