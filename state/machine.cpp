#include "state/machine.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "dmac/dmac.h"
#include "gs/gif.h"
#include "gs/gs_state.h"
#include "hw/hw.h"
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
#include "runtime/memory.h"
#include "runtime/os.h"
#include "runtime/options.h"
#include "runtime/run_loop.h"
#include "sif/sif.h"
#include "state/stream.h"
#include "vif/vif.h"
#include "vu/vu_state.h"

namespace {

constexpr char kMagic[8] = {'P', 'S', '2', 'S', 'T', 'A', 'T', 'E'};
constexpr i32 kIopVblankEndEvent = 101;
constexpr i32 kVblankEvent = 0;
constexpr i32 kAlarmEventBase = 17;
constexpr std::size_t kEventBytes = 4 + 8;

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
  if (!s.writing) ps2::options.pal.store(pal != 0, std::memory_order_relaxed);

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
  for (ScheduledEvent& e : queue) {
    s.value(e.id);
    s.u64v(e.due);
    e.action = ps2::event_action(e.id, e.due);
  }
  ps2::replace_event_queue(std::move(queue));
}

// The worker owns VIF1 and VU1 while it runs: what was posted must have run
// before their sections are walked, in both directions.
void fence_worker() { ps2::fence_vif_worker(); }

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

// The whole file, read in large pieces; a short read just ends it, and the
// parse then finds it truncated.
std::vector<u8> read_all(std::ifstream& in, std::uintmax_t size_hint) {
  constexpr std::size_t kPiece = 8u << 20;
  std::vector<u8> bytes;
  // The hint only saves regrowths; the loop below does not trust it.
  if (size_hint < (std::uintmax_t{1} << 32)) bytes.reserve(static_cast<std::size_t>(size_hint) + kPiece);
  for (;;) {
    const std::size_t old = bytes.size();
    bytes.resize(old + kPiece);
    in.read(reinterpret_cast<char*>(bytes.data() + old), static_cast<std::streamsize>(kPiece));
    const std::size_t got = static_cast<std::size_t>(in.gcount());
    bytes.resize(old + got);
    if (got < kPiece) break;
  }
  return bytes;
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

  serialize_ee(s);
  kernel::serialize(s);
  hw::serialize(s);
  dmac_serialize(s);
  fence_worker();
  vif_serialize(s);
  vu_serialize(s);
  ipu::serialize(s);
  gs::serialize_section(s);
  gif_serialize(s);
  iop_serialize(s);
  sif::serialize(s);
  s.section("end");
}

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
  // A directory opens as a stream on some systems; it is no state file.
  std::error_code ec;
  const bool is_dir = std::filesystem::is_directory(path, ec);
  u64 size_hint = 0;  // stays 0 when the size cannot be had
  os::file_size(path, size_hint);
  std::ifstream in(path, std::ios::binary);
  if (is_dir || !in) {
    std::fprintf(stderr, "[state] cannot open %s\n", path.c_str());
    return false;
  }
  try {
    std::vector<u8> bytes = read_all(in, size_hint);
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
