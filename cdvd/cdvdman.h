#pragma once
// The resident CD/DVD library cdvdman (timed asynchronous sector reads) and
// the module reader through which every IOP module load gets its image.
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "iop/loader.h"
#include "runtime/types.h"

namespace ps2::state {
class Stream;
}
struct IopEventArgs;

struct CdvdState {
  bool busy = false;  // a sceCdRead is in flight
  u32 callback = 0;   // sceCdCallback's function, 0 = none
  u32 error = 0;
  std::vector<i32> sync_waiters;  // threads blocked in sceCdSync, in order
};

CdvdState& cdvd_state();

// Completion of a sceCdRead (IOP event kind 7: sector, count, destination).
void cdvd_read_event(const IopEventArgs& args);
// 14745 + n × 9216 IOP cycles: the seek, then each sector.
u64 cdvd_read_delay(u32 sectors);

// A whole disc file; empty when missing or a directory.
std::vector<u8> cdvd_read_file(const std::string& path);

// Reads the module at `path` (disc paths only) and hands it to the loader.
int iop_read_module(const std::string& path, std::string_view args, IopModuleStarted on_started);

// The "cdvd" section, both directions.
void cdvd_serialize(ps2::state::Stream& s);

// Where sceCdReadClock takes the UTC calendar time from; null restores the
// host clock.
using CdvdClockSource = std::time_t (*)();
void cdvd_set_clock_source(CdvdClockSource source);

namespace ps2::iop::kernel {
// Resets the state and registers the cdvdman library.
void install_cdvd();
}  // namespace ps2::iop::kernel
