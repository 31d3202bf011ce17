// DIV and RSQRT are in line in the header.
#include "vu/native/vu0_native_q.h"
