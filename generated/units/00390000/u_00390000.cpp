// Unit 0x390000-0x393FFF: the body of the framing 0x38FD90 and its twin
// 0x391358, the view reset and the framing wrapper, the slot-1 follow
// logic, the recorded view streams and the view tracks. Each family's
// routines live in a file of their own (their lists in the .h, their code in
// the .inc); routines not listed answer as the dispatcher's miss.
#include "generated/units/common/all_entries.h"
#include "generated/units/00390000/e_00390000.h"

#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"
#include "generated/helpers/fpu.h"
#include "generated/units/common/game_records.h"
#include "generated/units/00390000/u_00390000_framing_ops.h"

using namespace ee_regs;
namespace gr = game_records;

namespace {

namespace cb = gr::control;
inline constexpr u32 kControlHi = gr::hi16(cb::kAddress);
static_assert(kControlHi == 0x43);
// Offsets of control-block fields from 0x430000, the upper half the
// routines keep in a register.
constexpr i32 at_cb(const gr::Field& f) { return gr::lo16(cb::kAddress + f.at()); }
constexpr i32 gpo(const gr::Global& g) { return g.gp; }

}  // namespace

#include "generated/units/00390000/u_00390000_framing.h"
#include "generated/units/00390000/u_00390000_leaves.h"
#include "generated/units/00390000/u_00390000_follow.h"
#include "generated/units/00390000/u_00390000_stream.h"
#include "generated/units/00390000/u_00390000_scripted.h"
#include "generated/units/00390000/u_00390000_tracks.h"
#include "generated/units/00390000/u_00390000_players.h"
#include "generated/units/00390000/u_00390000_timeline.h"
#include "generated/units/00390000/u_00390000_classes.h"

// In address order.
#define ROUTINES(X)                 \
  ROUTINES_00390000_FRAMING(X)      \
  ROUTINES_00390000_RESET(X)        \
  ROUTINES_00390000_KIND(X)         \
  ROUTINES_00390000_WRAPPER(X)      \
  ROUTINES_00390000_HEADING(X)      \
  ROUTINES_00390000_FOLLOW(X)       \
  ROUTINES_00390000_TWIN(X)         \
  ROUTINES_00390000_STREAM(X)       \
  ROUTINES_00390000_RESETS(X)       \
  ROUTINES_00390000_SIDE(X)         \
  ROUTINES_00390000_TRANSITION(X)   \
  ROUTINES_00390000_SCRIPTED(X)     \
  ROUTINES_00390000_STREAM_START(X) \
  ROUTINES_00390000_PLAY(X)         \
  ROUTINES_00390000_TRACKS(X)       \
  ROUTINES_00390000_TRACK_FRAME(X)   \
  ROUTINES_00390000_PLAYER_A(X)      \
  ROUTINES_00390000_PLAYER_LEAVES(X) \
  ROUTINES_00390000_TIMELINE(X)      \
  ROUTINES_00390000_VALUE_MAP(X)     \
  ROUTINES_00390000_CLASSES(X)

TU_UNIT_BEGIN(00390000, ROUTINES)

#include "generated/units/00390000/u_00390000_leaves.inc"
#include "generated/units/00390000/u_00390000_follow.inc"
#include "generated/units/00390000/u_00390000_stream.inc"
#include "generated/units/00390000/u_00390000_scripted.inc"
#include "generated/units/00390000/u_00390000_tracks.inc"
#include "generated/units/00390000/u_00390000_framing.inc"
#include "generated/units/00390000/u_00390000_players.inc"
#include "generated/units/00390000/u_00390000_timeline.inc"
#include "generated/units/00390000/u_00390000_classes.inc"

TU_UNIT_END(00390000)
