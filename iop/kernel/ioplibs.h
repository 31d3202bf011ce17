#pragma once
// The "ioplibs" save-state section: the high-level IOP libraries' tables,
// waiter queues, alarms, timers and counters.
struct IopMbx;
struct IopFpl;
struct IopVpl;

namespace ps2::state {
class Stream;
}

// Both directions; the stream's version (2-7) picks the layout read, the
// writer always writes version 7. Errors are thrown as std::runtime_error.
void iop_libs_serialize(ps2::state::Stream& s);
void iop_timer_bases_serialize(ps2::state::Stream& s);

// One object record each, both directions.
void iop_mbx_serialize(ps2::state::Stream& s, IopMbx& m);
void iop_fpl_serialize(ps2::state::Stream& s, IopFpl& p);
void iop_vpl_serialize(ps2::state::Stream& s, IopVpl& p);
