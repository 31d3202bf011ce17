#pragma once
// The native VU1 tables and programs now live in vu1_programs.h.
#include "vu/native/vu1_programs.h"
