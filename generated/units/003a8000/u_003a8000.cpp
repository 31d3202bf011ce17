// Unit 0x3A8000-0x3ABFFF: the tail of 0x3A7FA8 and the small routines the
// rest of the game shares, the animation tracks, the screen sprites and the
// beam trail, the two-player frame updates, the sequence start with its
// angle routines, the scripted two-player sequence step 0x3A9AB8, the
// count-down callbacks and the sequence reset, the scripted sequence step
// 0x3AA8A8, the sequence driver, and the record pool with its captions. Each family's routines live in a file of
// their own (their lists in the .h, their code in the .inc); routines not
// listed answer as the dispatcher's miss.
#include "generated/units/common/all_entries.h"
#include "generated/units/003a8000/e_003a8000.h"

#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"
#include "generated/helpers/fpu.h"

using namespace ee_regs;

#include "generated/units/003a8000/u_003a8000_countdown.h"
#include "generated/units/003a8000/u_003a8000_driver.h"
#include "generated/units/003a8000/u_003a8000_flush.h"
#include "generated/units/003a8000/u_003a8000_pool.h"
#include "generated/units/003a8000/u_003a8000_sequence.h"
#include "generated/units/003a8000/u_003a8000_shared.h"
#include "generated/units/003a8000/u_003a8000_sprites.h"
#include "generated/units/003a8000/u_003a8000_start.h"
#include "generated/units/003a8000/u_003a8000_step.h"
#include "generated/units/003a8000/u_003a8000_tracks.h"
#include "generated/units/003a8000/u_003a8000_update.h"

// In address order.
#define ROUTINES(X) \
  ROUTINES_003A8000_SHARED_TAIL(X) \
  ROUTINES_003A8000_TRACKS(X) \
  ROUTINES_003A8000_FLUSH_RESET(X) \
  ROUTINES_003A8000_TRACKS_FRONT(X) \
  ROUTINES_003A8000_FLUSH_QUAD(X) \
  ROUTINES_003A8000_SHARED_COUNT(X) \
  ROUTINES_003A8000_FLUSH_LIST(X) \
  ROUTINES_003A8000_SPRITES(X) \
  ROUTINES_003A8000_SHARED_LOOKUP(X) \
  ROUTINES_003A8000_START_ANGLES(X) \
  ROUTINES_003A8000_SHARED_HOLD(X) \
  ROUTINES_003A8000_START_SEQUENCE(X) \
  ROUTINES_003A8000_UPDATE_SCRIPTED(X) \
  ROUTINES_003A8000_SEQUENCE(X) \
  ROUTINES_003A8000_COUNTDOWN_FIRST(X) \
  ROUTINES_003A8000_SHARED_BYTE(X) \
  ROUTINES_003A8000_COUNTDOWN_QUERIES(X) \
  ROUTINES_003A8000_SHARED_ZERO(X) \
  ROUTINES_003A8000_COUNTDOWN_RESET(X) \
  ROUTINES_003A8000_UPDATE_TWIN(X) \
  ROUTINES_003A8000_STEP(X) \
  ROUTINES_003A8000_DRIVER(X) \
  ROUTINES_003A8000_POOL(X)

TU_UNIT_BEGIN(003a8000, ROUTINES)

#include "generated/units/003a8000/u_003a8000_countdown.inc"
#include "generated/units/003a8000/u_003a8000_driver.inc"
#include "generated/units/003a8000/u_003a8000_flush.inc"
#include "generated/units/003a8000/u_003a8000_pool.inc"
#include "generated/units/003a8000/u_003a8000_sequence.inc"
#include "generated/units/003a8000/u_003a8000_shared.inc"
#include "generated/units/003a8000/u_003a8000_sprites.inc"
#include "generated/units/003a8000/u_003a8000_start.inc"
#include "generated/units/003a8000/u_003a8000_step.inc"
#include "generated/units/003a8000/u_003a8000_tracks.inc"
#include "generated/units/003a8000/u_003a8000_update.inc"

TU_UNIT_END(003a8000)
