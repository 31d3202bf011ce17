#include "runtime/options.h"

namespace ps2 {

RuntimeOptions options;
bool horplus = false;
bool horplus_fsfix = false;

}  // namespace ps2
