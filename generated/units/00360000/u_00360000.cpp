// Unit 0x360000-0x363FFF: the tail of job_update, tweens, dialog boxes,
// the GS image upload packet, slot placement and streaming, slot vector
// groups, transitions and channels, the work areas, delta channel decoding
// and the head of 0x363FB8. Each family's routines live in a file of their
// own (their lists in the .h, their code in the .inc); routines not listed
// answer as the dispatcher's miss.
#include "generated/units/common/all_entries.h"
#include "generated/units/00360000/e_00360000.h"

#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"
#include "generated/helpers/fpu.h"
#include "generated/units/common/slot_record.h"

using namespace ee_regs;

#include "generated/units/00360000/u_00360000_job.h"
#include "generated/units/00360000/u_00360000_areas.h"
#include "generated/units/00360000/u_00360000_tweens.h"
#include "generated/units/00360000/u_00360000_options.h"
#include "generated/units/00360000/u_00360000_boxes.h"
#include "generated/units/00360000/u_00360000_machines.h"
#include "generated/units/00360000/u_00360000_accessors.h"
#include "generated/units/00360000/u_00360000_upload.h"
#include "generated/units/00360000/u_00360000_placement.h"
#include "generated/units/00360000/u_00360000_streaming.h"
#include "generated/units/00360000/u_00360000_transitions.h"
#include "generated/units/00360000/u_00360000_channels.h"
#include "generated/units/00360000/u_00360000_geometry.h"
#include "generated/units/00360000/u_00360000_decoding.h"

// In address order.
#define ROUTINES(X)                                                                          \
  ROUTINES_00360000_JOB(X) ROUTINES_00360000_TWEENS(X) ROUTINES_00360000_OPTIONS(X) ROUTINES_00360000_BOXES(X) ROUTINES_00360000_ACCESSORS(X)         \
  ROUTINES_00360000_MAIN(X) ROUTINES_00360000_START_MAIN(X) ROUTINES_00360000_MAIN_WAITING(X) ROUTINES_00360000_SECOND(X) ROUTINES_00360000_FLAG_SET(X)        \
  ROUTINES_00360000_THIRD(X) ROUTINES_00360000_FLAG_TESTS(X) ROUTINES_00360000_UPLOAD(X)        \
  ROUTINES_00360000_PLACEMENT(X) ROUTINES_00360000_STREAMING(X) ROUTINES_00360000_GEOMETRY(X) ROUTINES_00360000_TRANSITIONS(X) ROUTINES_00360000_CHANNELS(X)                          \
  ROUTINES_00360000_AREAS(X) ROUTINES_00360000_DECODING(X)

TU_UNIT_BEGIN(00360000, ROUTINES)

#include "generated/units/00360000/u_00360000_job.inc"
#include "generated/units/00360000/u_00360000_tweens.inc"
#include "generated/units/00360000/u_00360000_options.inc"
#include "generated/units/00360000/u_00360000_boxes.inc"
#include "generated/units/00360000/u_00360000_accessors.inc"
#include "generated/units/00360000/u_00360000_machines.inc"
#include "generated/units/00360000/u_00360000_upload.inc"
#include "generated/units/00360000/u_00360000_placement.inc"
#include "generated/units/00360000/u_00360000_streaming.inc"
#include "generated/units/00360000/u_00360000_transitions.inc"
#include "generated/units/00360000/u_00360000_channels.inc"
#include "generated/units/00360000/u_00360000_geometry.inc"
#include "generated/units/00360000/u_00360000_areas.inc"
#include "generated/units/00360000/u_00360000_decoding.inc"

TU_UNIT_END(00360000)
