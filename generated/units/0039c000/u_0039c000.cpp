// Unit 0x39C000-0x39FFFF: the end of the column scaling begun in unit
// 0x398000, the screen sequencer with its full-screen image strips, and the
// streamed-movie playback. Each family's routines live in a file of their
// own (their lists in the .h, their code in the .inc); routines not listed
// answer as the dispatcher's miss.
#include "generated/units/common/all_entries.h"
#include "generated/units/0039c000/e_0039c000.h"

#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_cop.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"
#include "generated/units/common/fixed12.h"

using namespace ee_regs;

#include "generated/units/0039c000/u_0039c000_epilogue.h"
#include "generated/units/0039c000/u_0039c000_scale.h"
#include "generated/units/0039c000/u_0039c000_screens.h"
#include "generated/units/0039c000/u_0039c000_request.h"
#include "generated/units/0039c000/u_0039c000_stream.h"
#include "generated/units/0039c000/u_0039c000_display.h"
#include "generated/units/0039c000/u_0039c000_packets.h"
#include "generated/units/0039c000/u_0039c000_vblank.h"
#include "generated/units/0039c000/u_0039c000_feed.h"
#include "generated/units/0039c000/u_0039c000_player.h"
#include "generated/units/0039c000/u_0039c000_ring.h"
#include "generated/units/0039c000/u_0039c000_stamps.h"

// In address order.
#define ROUTINES(X) ROUTINES_0039C000_SCALE(X) ROUTINES_0039C000_SCREENS(X) ROUTINES_0039C000_REQUEST(X) \
  ROUTINES_0039C000_REQUEST_TAIL(X) ROUTINES_0039C000_STREAM(X) ROUTINES_0039C000_DISPLAY(X) ROUTINES_0039C000_PACKETS(X) ROUTINES_0039C000_VBLANK(X) \
  ROUTINES_0039C000_FEED(X) ROUTINES_0039C000_PLAYER(X) ROUTINES_0039C000_RING(X) ROUTINES_0039C000_RING_CONTROL(X) \
  ROUTINES_0039C000_STAMPS(X)

TU_UNIT_BEGIN(0039c000, ROUTINES)

#include "generated/units/0039c000/u_0039c000_scale.inc"
#include "generated/units/0039c000/u_0039c000_screens.inc"
#include "generated/units/0039c000/u_0039c000_request.inc"
#include "generated/units/0039c000/u_0039c000_stream.inc"
#include "generated/units/0039c000/u_0039c000_display.inc"
#include "generated/units/0039c000/u_0039c000_packets.inc"
#include "generated/units/0039c000/u_0039c000_vblank.inc"
#include "generated/units/0039c000/u_0039c000_feed.inc"
#include "generated/units/0039c000/u_0039c000_player.inc"
#include "generated/units/0039c000/u_0039c000_ring.inc"
#include "generated/units/0039c000/u_0039c000_stamps.inc"

TU_UNIT_END(0039c000)
