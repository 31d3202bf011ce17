#include "gs/gs_run_least.h"
