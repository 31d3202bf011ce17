/*
 * Holds the two trace switches, which start off and change only when iop_set_trace stores new
 * values.
 */
#include "iop/trace.h"

namespace {

bool g_trace_iop = false;
bool g_trace_iop_hle = false;

}  // namespace

void iop_set_trace(bool trace_iop, bool trace_iop_hle) {
  g_trace_iop = trace_iop;
  g_trace_iop_hle = trace_iop_hle;
}

namespace ps2::iop {

bool trace_iop() { return g_trace_iop; }
bool trace_iop_hle() { return g_trace_iop_hle; }

}  // namespace ps2::iop
