// Unit 0x3F0000-0x3F3FFF: the match and result sequences, the options panel
// and the settings, the five-place ranking table with its screens and name
// entry, and the first half of the disc client library. Each family's
// routines live in a file of their own (their list in the .h, their code in
// the .inc); routines not listed answer as the dispatcher's miss.
#include "generated/units/common/all_entries.h"
#include "generated/units/003f0000/e_003f0000.h"

#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_cop.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"
#include "generated/helpers/fpu.h"

using namespace ee_regs;

#include "generated/units/003f0000/u_003f0000_match.h"
#include "generated/units/003f0000/u_003f0000_results.h"
#include "generated/units/003f0000/u_003f0000_options.h"
#include "generated/units/003f0000/u_003f0000_settings.h"
#include "generated/units/003f0000/u_003f0000_ranking.h"
#include "generated/units/003f0000/u_003f0000_disc.h"

// In address order.
#define ROUTINES(X) ROUTINES_003F0000_MATCH(X) ROUTINES_003F0000_RESULTS(X) ROUTINES_003F0000_OPTIONS(X) ROUTINES_003F0000_SETTINGS(X) ROUTINES_003F0000_RANKING(X) ROUTINES_003F0000_DISC(X)

TU_UNIT_BEGIN(003f0000, ROUTINES)

#include "generated/units/003f0000/u_003f0000_match.inc"
#include "generated/units/003f0000/u_003f0000_results.inc"
#include "generated/units/003f0000/u_003f0000_options.inc"
#include "generated/units/003f0000/u_003f0000_settings.inc"
#include "generated/units/003f0000/u_003f0000_ranking.inc"
#include "generated/units/003f0000/u_003f0000_disc.inc"

TU_UNIT_END(003f0000)
