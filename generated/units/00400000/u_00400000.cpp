// Unit 0x400000-0x403FFF: the system-call stubs, the console over the debug
// channel and the formatted debug print, the interrupt, DMAC and alarm
// wrappers and vblank waits, the C library's system interface, the SIF
// command layer and transport, the SIF RPC client, the EE side of RPC
// servers, the file I/O client and the module-loading
// client. Each family's routines live in a file of their own (their list in
// the .h, their code in the .inc); routines not listed answer as the
// dispatcher's miss.
#include "generated/units/common/all_entries.h"
#include "generated/units/00400000/e_00400000.h"

#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_cop.h"
#include "generated/helpers/ee_ops.h"
#include "generated/helpers/ee_regs.h"

using namespace ee_regs;

#include "generated/units/00400000/u_00400000_stubs.h"
#include "generated/units/00400000/u_00400000_console.h"
#include "generated/units/00400000/u_00400000_sif.h"
#include "generated/units/00400000/u_00400000_server.h"

// In address order.
#define ROUTINES(X)                                                                            \
  ROUTINES_00400000_STUBS(X) ROUTINES_00400000_CONSOLE_LOW(X) ROUTINES_00400000_SYSIF(X)        \
  ROUTINES_00400000_CONSOLE_HIGH(X) ROUTINES_00400000_PRINT(X) ROUTINES_00400000_SIF(X)               \
  ROUTINES_00400000_SERVER_A(X) ROUTINES_00400000_SIF_BIND(X) ROUTINES_00400000_SERVER_B(X)            \
  ROUTINES_00400000_SIF_CALL(X) ROUTINES_00400000_SERVER_C(X) ROUTINES_00400000_MODLOAD(X)

TU_UNIT_BEGIN(00400000, ROUTINES)

#include "generated/units/00400000/u_00400000_stubs.inc"
#include "generated/units/00400000/u_00400000_console.inc"
#include "generated/units/00400000/u_00400000_sif.inc"
#include "generated/units/00400000/u_00400000_server.inc"

TU_UNIT_END(00400000)
