#pragma once
// Declared with the rest of the VIF.
#include "vif/vif.h"
