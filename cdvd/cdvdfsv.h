#pragma once
// The CD/DVD file service: the RPC servers through which the EE side of the
// game reaches the disc, served natively. Reads finish by IOP events that
// copy the sectors and send the RPC end of the N-command server.
#include "runtime/types.h"

namespace ps2::state {
class Stream;
}
struct IopEventArgs;

struct CdvdfsvState {
  bool streaming = false;  // started by stream command 1, ended by 3
  u32 stream_pos = 0;      // next sector of the stream
};

CdvdfsvState& cdvdfsv_state();

// 14745 + n × 7372 IOP cycles.
u64 cdvdfsv_read_delay(u32 sectors);

// Completions (IOP event kinds 8, 9 and 10).
void cdvdfsv_read_ee_event(const IopEventArgs& args);
void cdvdfsv_done_event(const IopEventArgs& args);
void cdvdfsv_read_iop_event(const IopEventArgs& args);

// The "cdvdfsv" section, both directions.
void cdvdfsv_serialize(ps2::state::Stream& s);

namespace ps2::iop::kernel {
// Clears the state, installs the event handlers and registers the servers.
void install_cdvdfsv();
}  // namespace ps2::iop::kernel
