#pragma once
#include "vu/vu_asm.h"
