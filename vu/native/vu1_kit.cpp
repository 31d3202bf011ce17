/*
 * Binds the native programs' kick, XTOP and deferred-start calls to the runtime functions.
 */
#include "vu/native/vu1_kit.h"

#include "vu/vu1.h"
#include "vu/vu_start.h"
#include "vu/xgkick.h"

Vu1NativeCalls vu1_native_io = {&vu_xgkick, &vu_xtop, &vu1_start_deferred};
