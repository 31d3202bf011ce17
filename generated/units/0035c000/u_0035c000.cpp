// Unit 0x35C000-0x35FFFF: typed calls and the delta stream, the small
// library, code records and flag pools, tallies, cue wrappers and player, the
// scratchpad header and DMA suspend, the DMA sequence and the channel
// routines, the job records and the job state machine. Each family's
// routines live in a file of their own (their lists in the .h, their code in
// the .inc); routines not listed answer as the dispatcher's miss.
#include "generated/units/common/all_entries.h"
#include "generated/units/0035c000/e_0035c000.h"

#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_cop.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"

using namespace ee_regs;

#include "generated/units/0035c000/u_0035c000_channels.h"
#include "generated/units/0035c000/u_0035c000_codes.h"
#include "generated/units/0035c000/u_0035c000_cues.h"
#include "generated/units/0035c000/u_0035c000_player.h"
#include "generated/units/0035c000/u_0035c000_header.h"
#include "generated/units/0035c000/u_0035c000_job.h"
#include "generated/units/0035c000/u_0035c000_block.h"
#include "generated/units/0035c000/u_0035c000_job_ops.h"
#include "generated/units/0035c000/u_0035c000_job_update.h"
#include "generated/units/0035c000/u_0035c000_library.h"
#include "generated/units/0035c000/u_0035c000_rings.h"
#include "generated/units/0035c000/u_0035c000_sequence.h"
#include "generated/units/0035c000/u_0035c000_stages.h"
#include "generated/units/0035c000/u_0035c000_stream.h"
#include "generated/units/0035c000/u_0035c000_typed.h"
#include "generated/units/0035c000/u_0035c000_publish.h"
#include "generated/units/0035c000/u_0035c000_tally.h"

// In address order: the families interleave.
#define ROUTINES(X)                                                                          \
  ROUTINES_0035C000_TYPED(X) ROUTINES_0035C000_FORWARDERS(X) ROUTINES_0035C000_TYPED_BLOCK(X) ROUTINES_0035C000_STREAM(X) ROUTINES_0035C000_PUBLISH(X) ROUTINES_0035C000_LIBRARY(X) ROUTINES_0035C000_CODES(X) ROUTINES_0035C000_TALLY(X) ROUTINES_0035C000_TALLY_CLEAR(X) ROUTINES_0035C000_CUES_A(X) ROUTINES_0035C000_PLAYER(X) ROUTINES_0035C000_CUES_B(X) ROUTINES_0035C000_HANDLE_PROBE(X) ROUTINES_0035C000_CUES_C(X)          \
  ROUTINES_0035C000_HEADER(X) ROUTINES_0035C000_RESERVE(X)         \
  ROUTINES_0035C000_SUSPEND(X) ROUTINES_0035C000_RING_END(X) ROUTINES_0035C000_STAGE2(X)        \
  ROUTINES_0035C000_END_VIF1_RING(X) ROUTINES_0035C000_STAGES(X)                                \
  ROUTINES_0035C000_SEQUENCE_END(X) ROUTINES_0035C000_CHAIN_STARTS(X)                           \
  ROUTINES_0035C000_SEQUENCE_HANDLERS(X) ROUTINES_0035C000_CHANNELS_PCR(X)                      \
  ROUTINES_0035C000_SEQUENCE_INIT(X) ROUTINES_0035C000_CHANNELS_SEND(X)                         \
  ROUTINES_0035C000_SEQUENCE_IDLE(X) ROUTINES_0035C000_CHANNELS_SPR_GIF(X)                         \
  ROUTINES_0035C000_JOB_REQUESTS(X) ROUTINES_0035C000_JOB_SET_STATE(X) ROUTINES_0035C000_BLOCK(X) ROUTINES_0035C000_JOB_REFRESH(X) \
  ROUTINES_0035C000_JOB_ISSUE(X) ROUTINES_0035C000_MEM_DIFFERS(X) ROUTINES_0035C000_JOB_POLL(X) ROUTINES_0035C000_JOB_STATE_CODE(X) ROUTINES_0035C000_JOB_UPDATE(X)

TU_UNIT_BEGIN(0035c000, ROUTINES)

#include "generated/units/0035c000/u_0035c000_typed.inc"
#include "generated/units/0035c000/u_0035c000_stream.inc"
#include "generated/units/0035c000/u_0035c000_publish.inc"
#include "generated/units/0035c000/u_0035c000_library.inc"
#include "generated/units/0035c000/u_0035c000_codes.inc"
#include "generated/units/0035c000/u_0035c000_tally.inc"
#include "generated/units/0035c000/u_0035c000_cues.inc"
#include "generated/units/0035c000/u_0035c000_player.inc"
#include "generated/units/0035c000/u_0035c000_header.inc"
#include "generated/units/0035c000/u_0035c000_channels.inc"
#include "generated/units/0035c000/u_0035c000_rings.inc"
#include "generated/units/0035c000/u_0035c000_stages.inc"
#include "generated/units/0035c000/u_0035c000_sequence.inc"
#include "generated/units/0035c000/u_0035c000_job.inc"
#include "generated/units/0035c000/u_0035c000_block.inc"
#include "generated/units/0035c000/u_0035c000_job_ops.inc"
#include "generated/units/0035c000/u_0035c000_job_update.inc"

TU_UNIT_END(0035c000)
