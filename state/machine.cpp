#include "state/machine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "cdvd/cdvdfsv.h"
#include "cdvd/cdvdman.h"
#include "dmac/dmac.h"
#include "gs/gif.h"
#include "gs/gs_state.h"
#include "hw/hw.h"
#include "iop/clock.h"
#include "iop/cpu.h"
#include "iop/iop_run.h"
#include "iop/iop_state.h"
#include "iop/kernel/vblank.h"
#include "iop/loader.h"
#include "ipu/ipu.h"
#include "kernel/interrupts.h"
#include "kernel/kernel.h"
#include "runtime/clock.h"
#include "runtime/ee_context.h"
#include "runtime/facade.h"
#include "runtime/input_file.h"
#include "runtime/memory.h"
#include "runtime/os.h"
#include "runtime/options.h"
#include "runtime/run_loop.h"
#include "sif/sif.h"
#include "spu2/spu2.h"
#include "state/stream.h"
#include "vif/vif.h"
#include "vu/vu_state.h"

namespace {

constexpr char kMagic[8] = {'P', 'S', '2', 'S', 'T', 'A', 'T', 'E'};
constexpr i32 kIopVblankEndEvent = 101;
constexpr i32 kVblankEvent = 0;
constexpr i32 kAlarmEventBase = 17;
constexpr std::size_t kEventBytes = 4 + 8;

// The furthest ahead of the clock the runtime schedules anything: a timer
// counting scanlines 0x10000 counts away (an alarm's 0xFFFF scanlines is
// less), plus a field. A restored time beyond it would never come.
constexpr u64 kPalScanlineCycles = ps2::kPalFieldCycles * 2 / 625;
constexpr u64 kMaxEventAhead = 0x10001 * kPalScanlineCycles + ps2::kPalFieldCycles;
// An event may fall due inside the slice that passes it and run at the
// slice's end, so the clock can be ahead of a queued event by that much.
constexpr u64 kMaxEventBehind = 2 * ps2::kMaxSlice;
constexpr i32 kTimerEvent0 = ps2::hw::kTimerEvent0;  // the four timers idle at "never"

[[noreturn]] void damaged(const std::string& what, u64 at, u64 now, const char* clock = "the clock") {
  throw std::runtime_error(what + " at cycle " + std::to_string(at) + " is out of reach of " + clock + " at " +
                           std::to_string(now));
}

// A time restored from a file must lie where the runtime could have put it.
bool within_reach(u64 at, u64 now, u64 behind = kMaxEventBehind, u64 ahead = kMaxEventAhead) {
  if (at < now) return now - at <= behind;
  return at - now <= ahead;
}

void check_clock(const RunState& rs) {
  // The slice is what the clock counts down from; a longer one never is.
  if (rs.slice > ps2::kMaxSlice) throw std::runtime_error("the slice is longer than any the clock sets");
  // The IOP is run up to the clock from its mark: a mark far behind would be
  // an endless catch-up. One ahead only holds the IOP back until then.
  const u64 now = ps2::cycle_now();
  if (rs.iop_mark < now && now - rs.iop_mark > kMaxEventAhead) damaged("the IOP's time", rs.iop_mark, now);
}

// The IOP runs from its clock up to its target in one catch-up: a target
// far ahead would never be reached. (Ahead of the target only waits.)
void check_iop_clock() {
  if (iop_clock.target > iop_clock.now && iop_clock.target - iop_clock.now > kMaxEventAhead)
    damaged("the IOP's target", iop_clock.target, iop_clock.now);
}

void check_event(const ScheduledEvent& e, u64 now) {
  if (e.due == ps2::kNoEvent && e.id >= kTimerEvent0 && e.id < kTimerEvent0 + 4) return;
  if (!within_reach(e.due, now)) damaged("event " + std::to_string(e.id), e.due, now);
}

// IOP times, in IOP cycles. The IOP runs its due events between slices of
// guest code, so an event scheduled inside the last slice may be passed by
// up to a slice. While the running thread keeps interrupts masked, the
// kernel's and the services' events wait as well (the devices' do not); no
// IOP code keeps them masked for a whole field, which would cost it a
// vblank interrupt.
constexpr u64 kIopDeviceMaxBehind = kIopSliceMax;
constexpr u64 kIopMaxEventBehind = kIopCyclesPerMs * 20 + kIopSliceMax;

// The furthest ahead of the IOP clock each kind is scheduled, from the code
// that schedules it: where a guest value gives the time, the most that value
// can give.
u64 iop_max_event_ahead(u32 kind) {
  constexpr u64 kU32 = 0xFFFFFFFF;
  switch (kind) {
    case kIopEventTimer: return kU32 * kU32;  // a 32-bit compare in 32-bit prescale units (a line is less)
    case kIopEventAlarm: return ~u64{0};      // SetAlarm's count has 64 bits
    case kIopEventDeleteThread: return 1;
    case kIopEventDelay: return iop_usec_to_cycles(kU32);  // DelayThread's 32-bit microseconds
    case kIopEventSpu2Batch: return kSpu2BatchCycles;
    case kIopEventDma: return kU32 / 4 + 64;  // an SPU2 transfer of a 32-bit word count; an ADMA block 32
    case kIopEventCdvdRead: return cdvd_read_delay(kU32);  // a retry of a disc not ready waits 1000 µs
    case kIopEventCdvdfsvReadEe:
    case kIopEventCdvdfsvReadIop: return cdvdfsv_read_delay(kU32);
    case kIopEventCdvdfsvDone: return iop_usec_to_cycles(400);
    case kIopEventSifCall: return 32;
    case kIopEventSifRpcEnd: return iop_usec_to_cycles(50);
    default: return ~u64{0};  // nothing schedules it; it is dropped when due
  }
}

void check_iop_events() {
  const u64 now = iop_clock.now;
  for (const IopEvent& e : iop_clock.heap) {
    const u64 behind = iop_device_event(e.kind) ? kIopDeviceMaxBehind : kIopMaxEventBehind;
    if (!within_reach(e.time, now, behind, iop_max_event_ahead(e.kind)))
      damaged("IOP event of kind " + std::to_string(e.kind), e.time, now, "the IOP clock");
  }
  // The batch event runs the SPU2 from its own time on, a batch at a time: a
  // time far behind would be an endless catch-up.
  if (spu2.started && !within_reach(spu2.next_batch, now, kIopDeviceMaxBehind, kSpu2BatchCycles))
    damaged("the SPU2's next batch", spu2.next_batch, now, "the IOP clock");
}

void serialize_ee(ps2::state::Stream& s) {
  s.section("ee");
  s.io(&ps2::live_context, sizeof(EeContext));
  s.io(ps2::ee_ram, ps2::kEeRamSize);
  s.io(ps2::ee_scratchpad, ps2::kScratchpadSize);
  RunState& rs = ps2::run_state;
  s.u64v(rs.cycle_base);
  s.u64v(rs.slice);
  s.u64v(rs.frame);
  s.u64v(rs.iop_mark);
  u8 pal = ps2::options.pal.load(std::memory_order_relaxed) ? 1 : 0;
  s.value(pal);
  if (!s.writing) {
    ps2::options.pal.store(pal != 0, std::memory_order_relaxed);
    check_clock(rs);
  }

  if (s.writing) {
    // Copies: the walk never changes the queue it saves.
    u32 count = static_cast<u32>(ps2::event_queue().size());
    s.u32v(count);
    for (const ScheduledEvent& e : ps2::event_queue()) {
      i32 id = e.id;
      u64 due = e.due;
      s.value(id);
      s.u64v(due);
    }
    return;
  }
  u32 count = 0;
  s.u32v(count);
  // A count the file cannot hold is a truncated file, not a huge queue.
  s.check_count(count, kEventBytes);
  std::vector<ScheduledEvent> queue(count, ScheduledEvent{0, 0, nullptr});
  const u64 now = ps2::cycle_now();
  for (ScheduledEvent& e : queue) {
    s.value(e.id);
    s.u64v(e.due);
    check_event(e, now);
    e.action = ps2::event_action(e.id, e.due);
  }
  // The field's event is always queued while the machine runs; without it
  // no field would ever come.
  if (std::none_of(queue.begin(), queue.end(), [](const ScheduledEvent& e) { return e.id == kVblankEvent; }))
    throw std::runtime_error("the EE event queue holds no field event: a running machine always has one");
  ps2::replace_event_queue(std::move(queue));
}

// The worker owns VIF1 and VU1 while it runs: what was posted must have run
// before their sections are walked, in both directions.
void fence_worker() { ps2::fence_vif_worker(); }

void serialize_vif(ps2::state::Stream& s) {
  fence_worker();
  vif_serialize(s);
}

// The sections in file order.
void (*const kSections[])(ps2::state::Stream&) = {
    serialize_ee, ps2::kernel::serialize, ps2::hw::serialize, dmac_serialize, serialize_vif, vu_serialize,
    ps2::ipu::serialize, ps2::gs::serialize_section, gif_serialize, iop_serialize, ps2::sif::serialize,
};

void report_failure(const char* what, const char* text) {
  std::fprintf(stderr, "[state] cannot %s: %s\n", what, text);
}

// The buffer goes to a file beside the path first: an older state at the
// path survives a write that fails halfway.
void write_file(const std::string& path, const std::vector<u8>& buffer) {
  const std::string temp = path + ".tmp";
  bool created = false;
  bool ok = false;
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    created = static_cast<bool>(out);
    if (created) {
      out.write(reinterpret_cast<const char*>(buffer.data()),
                static_cast<std::streamsize>(buffer.size()));
      out.close();
      ok = !out.fail();
    }
  }
  if (ok) {
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    ok = !ec;
  }
  if (!ok) {
    // Only what this save made: a thing already there by that name stays.
    std::error_code ignored;
    if (created) std::filesystem::remove(temp, ignored);
    throw std::runtime_error("cannot write " + path);
  }
}

}  // namespace

namespace ps2 {

std::function<void()> event_action(i32 id, u64 due) {
  if (id == kIopVblankEndEvent) return [] { iop_vblank_edge(false); };
  if (id == kVblankEvent) return [] { vblank(); };
  if (id < kAlarmEventBase) {
    std::function<void()> action = hw::event_action(id, due);
    // An id that names nothing still gets an action that runs harmlessly.
    if (!action) action = [] {};
    return action;
  }
  return kernel::alarm_action(id - kAlarmEventBase);
}

void serialize_machine(state::Stream& s) {
  char magic[8];
  std::memcpy(magic, kMagic, sizeof magic);
  u32 version = kStateVersion;
  s.io(magic, sizeof magic);
  s.u32v(version);
  if (std::memcmp(magic, kMagic, sizeof magic) != 0) throw std::runtime_error("not a state file");
  if (version < kStateOldestVersion || version > kStateVersion)
    throw std::runtime_error("state file from another version");
  s.version = version;

  for (std::size_t i = 0; i < state_section_count(); ++i) serialize_state_section(s, i);
  if (!s.writing) {
    check_iop_clock();
    check_iop_events();
  }
  s.section("end");
}

std::size_t state_section_count() { return std::size(kSections); }

void serialize_state_section(state::Stream& s, std::size_t index) { kSections[index](s); }

bool save_state_file(const std::string& path) {
  // The buffer outlives the save: the next quick save then copies 32 MiB into
  // memory that is already mapped instead of faulting it in page by page.
  static std::vector<u8> kept;
  state::Writer w;
  w.buffer.swap(kept);
  w.buffer.clear();
  w.buffer.reserve(kEeRamSize + (8u << 20));
  bool ok = false;
  try {
    serialize_machine(w);
    write_file(path, w.buffer);
    std::fprintf(stderr, "[state] saved frame %llu to %s (%zu KB)\n",
                 static_cast<unsigned long long>(run_state.frame), path.c_str(),
                 w.buffer.size() / 1024);
    ok = true;
  } catch (const std::exception& e) {
    report_failure("save", e.what());
  }
  kept.swap(w.buffer);
  return ok;
}

bool load_state_file(const std::string& path) {
  std::vector<u8> bytes;
  std::string why;
  if (!read_input_file(path, kStateMaxBytes, bytes, why)) {
    // Absent and directory keep the line they always had.
    if (why == "no such file" || why == "a directory" || why == "cannot be opened")
      std::fprintf(stderr, "[state] cannot open %s\n", path.c_str());
    else
      report_failure("load", (path + ": " + why).c_str());
    return false;
  }
  try {
    state::Reader r(bytes.data(), bytes.data() + bytes.size());
    serialize_machine(r);
  } catch (const std::exception& e) {
    report_failure("load", e.what());
    return false;
  }
  run_state.state_loaded = true;
  std::fprintf(stderr, "[state] loaded frame %llu\n", static_cast<unsigned long long>(run_state.frame));
  return true;
}

}  // namespace ps2
