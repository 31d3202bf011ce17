#include "gs/gs_state_least.h"

#include "state/stream.h"
