#pragma once
// The ioman library's installation; nothing registered yet.
#include "iop/kernel/kernel.h"
