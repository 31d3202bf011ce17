// Unit 0x34C000-0x34FFFF: the end of 0x34BDD8 and the probe push-out, the
// joint handlers and descriptors, the figure poses and their
// bones, the figure base matrix, the joint trails and the fixed-point joint
// pass, the figure slot table and the collider stage. Each family's routines
// live in a file of their own (their lists in the .h, their code in the
// .inc); routines not listed answer as the dispatcher's miss.
#include "generated/units/common/all_entries.h"
#include "generated/units/0034c000/e_0034c000.h"

#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_cop.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"
#include "generated/helpers/fpu.h"

using namespace ee_regs;

#include "generated/units/common/joint_records.h"
#include "generated/units/0034c000/u_0034c000_descs.h"
#include "generated/units/0034c000/u_0034c000_groups.h"
#include "generated/units/0034c000/u_0034c000_handlers.h"
#include "generated/units/0034c000/u_0034c000_joints.h"
#include "generated/units/0034c000/u_0034c000_matrices.h"
#include "generated/units/0034c000/u_0034c000_pass.h"
#include "generated/units/0034c000/u_0034c000_probe.h"
#include "generated/units/0034c000/u_0034c000_points.h"
#include "generated/units/0034c000/u_0034c000_slots.h"
#include "generated/units/0034c000/u_0034c000_trail.h"
#include "generated/units/0034c000/u_0034c000_trails.h"
#include "generated/units/common/template_sender.h"
#include "generated/units/0034c000/u_0034c000_senders.h"
#include "generated/units/0034c000/u_0034c000_update.h"

// In address order.
#define ROUTINES(X) ROUTINES_0034C000_PROBE(X) ROUTINES_0034C000_FINISH(X) ROUTINES_0034C000_TRAIL(X) ROUTINES_0034C000_HANDLERS(X) ROUTINES_0034C000_PASS(X) ROUTINES_0034C000_GROUPS(X) ROUTINES_0034C000_DESCS(X) ROUTINES_0034C000_TRAILS(X) ROUTINES_0034C000_UPDATE(X) ROUTINES_0034C000_MATRICES(X) ROUTINES_0034C000_JOINTS(X) ROUTINES_0034C000_ATTACH(X) ROUTINES_0034C000_POINTS(X) ROUTINES_0034C000_PLACE(X) ROUTINES_0034C000_SLOTS(X) ROUTINES_0034C000_MARKERS(X) ROUTINES_0034C000_SENDERS(X)

TU_UNIT_BEGIN(0034c000, ROUTINES)

#include "generated/units/0034c000/u_0034c000_probe.inc"
#include "generated/units/0034c000/u_0034c000_handlers.inc"
#include "generated/units/0034c000/u_0034c000_pass.inc"
#include "generated/units/0034c000/u_0034c000_matrices.inc"
#include "generated/units/0034c000/u_0034c000_joints.inc"
#include "generated/units/0034c000/u_0034c000_groups.inc"
#include "generated/units/0034c000/u_0034c000_descs.inc"
#include "generated/units/0034c000/u_0034c000_trail.inc"
#include "generated/units/0034c000/u_0034c000_slots.inc"
#include "generated/units/0034c000/u_0034c000_points.inc"
#include "generated/units/0034c000/u_0034c000_trails.inc"
#include "generated/units/0034c000/u_0034c000_senders.inc"
#include "generated/units/0034c000/u_0034c000_update.inc"

TU_UNIT_END(0034c000)
