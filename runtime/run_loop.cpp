/*
 * Drives the emulated machine until something halts it, then prints the closing reports. Each turn
 * of run_emulation serves a posted state request and a due save, runs due events and lets the
 * kernel deliver. It then dispatches guest code or, at the idle address, moves the clock on.
 * vblank is itself an event that books its successor, and it carries the per-field work: reports,
 * scripted input, patches, picture dumps and the frame limit. State requests pass through a
 * one-entry slot, filled by request_state_op and emptied by the loop.
 */
#include "runtime/run_loop.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "dmac/dmac.h"
#include "generated/helpers/ee_memory.h"
#include "gs/capture.h"
#include "gs/command_ring.h"
#include "gs/display.h"
#include "gs/gif.h"
#include "gs/gs.h"
#include "gs/ring_consumer.h"
#include "host/host.h"
#include "hw/hw.h"
#include "iop/cpu.h"
#include "iop/iop_run.h"
#include "iop/kernel/vblank.h"
#include "iop/loader.h"
#include "ipu/ipu.h"
#include "kernel/interrupts.h"
#include "kernel/kernel.h"
#include "runtime/clock.h"
#include "runtime/cost.h"
#include "runtime/dispatch.h"
#include "runtime/memory.h"
#include "runtime/options.h"
#include "runtime/os.h"
#include "runtime/patches.h"
#include "runtime/state_request.h"
#include "runtime/vif_worker.h"
#include "sif/sif.h"
#include "sio2/memcard.h"
#include "spu2/spu2.h"
#include "state/machine.h"
#include "vif/vif.h"
#include "vu/vu_start.h"

namespace ps2 {
// Called at each vertical blank when set, after that field's patches are written and before its
// picture is dumped.
std::function<void()> frame_hook;
}  // namespace ps2

namespace {

constexpr u32 kIdlePc = 0x1010;
// 0x24000 is 147456 cycles, the furthest one idle step moves the clock.
constexpr u64 kIdleStep = 0x24000;
constexpr i32 kVblankEvent = 0;
constexpr i32 kIopVblankEndEvent = 101;
// The IOP gets the end of its vertical blank this many scanlines after the start.
constexpr u64 kVblankScanlines = 22;

// The rest of the request slot; the kind lives beside the clock, which polls it.
std::mutex g_request_lock;
std::string g_request_path;
// A --save-state save failed: the run ends with exit code 1.
bool g_save_failed = false;
ps2::StateOpCallback g_request_callback;

// Stands alone, with no other data published through it, so relaxed order is enough.
std::atomic<u32> g_blit_options{0};

// The steady clock cannot be set back, so differences between two readings hold as durations.
u64 now_ns() {
  return static_cast<u64>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count());
}

// Leading decimal digits as the unsigned conversions read them; none gives 0.
u64 leading_u64(const char* s) { return std::strtoull(s, nullptr, 10); }

// The PS2_TIME window: `count` fields from `start`, averaged into one figure. t0 is the reading at
// its first field.
struct TimeWindow {
  bool on = false;
  u64 start = 0;
  u64 count = 500;
  u64 t0 = 0;
};

// The PS2_BENCH window, which keeps the length of each field. cpu0 and presented0 are readings
// taken at `start`, subtracted from those at `end`.
struct BenchWindow {
  bool on = false;
  u64 start = 0;
  u64 end = 0;
  u64 prev_ns = 0;
  std::vector<double> field_ms;
  double cpu0 = 0;
  u64 presented0 = 0;
};

// Set up at the first vertical blank, from the frame it sees.
struct VblankReports {
  TimeWindow time;
  BenchWindow bench;
};

// PS2_TIME is START[,COUNT], where a leading + counts from the first frame seen: "+10,100" with
// first frame 1 measures from 11 and reports at 111. PS2_BENCH is START,END in absolute frames and
// stays off without the comma.
VblankReports read_reports(u64 first_frame) {
  VblankReports r;
  if (const char* t = std::getenv("PS2_TIME")) {
    const bool relative = t[0] == '+';
    r.time.start = leading_u64(relative ? t + 1 : t) + (relative ? first_frame : 0);
    if (const char* comma = std::strchr(t, ',')) r.time.count = leading_u64(comma + 1);
    // A window of no fields measures nothing and would divide by zero.
    r.time.on = r.time.count != 0;
  }
  if (const char* b = std::getenv("PS2_BENCH")) {
    if (const char* comma = std::strchr(b, ',')) {
      r.bench.on = true;
      r.bench.start = leading_u64(b);
      r.bench.end = leading_u64(comma + 1);
    }
  }
  return r;
}

void time_report(TimeWindow& w, u64 frame) {
  if (!w.on) return;
  if (frame == w.start) {
    // Work queued before the window must finish first, or its time would count in it; the wait at
    // the end brings the window's own work in.
    ps2::gs::wait_gpu_idle();
    w.t0 = now_ns();
  }
  if (frame == w.start + w.count) {
    ps2::gs::wait_gpu_idle();
    const u64 t1 = now_ns();
    std::fprintf(stderr, "[time] frames %llu-%llu: %.2f ms per frame\n",
                 static_cast<unsigned long long>(w.start),
                 static_cast<unsigned long long>(w.start + w.count),
                 static_cast<double>(t1 - w.t0) / 1e6 / static_cast<double>(w.count));
  }
}

// With "100,103" frame 100 only takes the starting readings; frames 101, 102 and 103 each add a
// time, and 103 prints the three.
void bench_report(BenchWindow& w, u64 frame) {
  if (!w.on) return;
  if (frame == w.start) {
    w.prev_ns = now_ns();
    report_costs(true);
    w.cpu0 = ps2::os::process_cpu_seconds();
    w.presented0 = presented_frames.load();
  }
  if (frame > w.start && frame <= w.end) {
    const u64 t = now_ns();
    w.field_ms.push_back(static_cast<double>(t - w.prev_ns) / 1e6);
    w.prev_ns = t;
  }
  // An end before the start prints nothing, since no starting readings would have been taken.
  if (frame == w.end && w.end >= w.start) {
    const double cpu = ps2::os::process_cpu_seconds() - w.cpu0;
    const long long presented = static_cast<long long>(presented_frames.load() - w.presented0);
    std::fprintf(stderr, "[bench] cpu-window-seconds %.6f presented %lld\n", cpu, presented);
    report_costs(false);
    std::fputs("[bench] frame-ms", stderr);
    for (double ms : w.field_ms) std::fprintf(stderr, " %.4f", ms);
    std::fprintf(stderr, "\n[bench] waits emu %.3f render %.3f vu-idle %.3f gpu-sampled %.3f\n",
                 role_wait_ms(0), role_wait_ms(2), ps2::vu_worker_wait_ms(), ps2::gs::gpu_time());
  }
}

// Writes the display as a numbered PPM on every frame_every-th frame; the test for 0 comes before
// the remainder, which would otherwise divide by it.
void frame_dump(u64 frame) {
  const RuntimeOptions& o = ps2::options;
  if (o.frames_dir.empty() || o.frame_every == 0 || frame % o.frame_every != 0) return;
  std::vector<u32> pixels;
  u32 width = 0, height = 0;
  if (!ps2::gs::read_current_display(pixels, width, height)) return;
  char path[512];
  const int n = std::snprintf(path, sizeof path, "%s/frame_%05llu.ppm", o.frames_dir.c_str(),
                              static_cast<unsigned long long>(frame));
  // Said once: the run goes on without its pictures.
  static bool warned = false;
  // A cut path would name some other file.
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof path) {
    if (!warned) std::fprintf(stderr, "[frames] cannot write into %s: the path is too long\n", o.frames_dir.c_str());
    warned = true;
    return;
  }
  // write_ppm reads width * height pixels without knowing how many there are. The product is taken
  // in 64 bits so that it cannot wrap.
  if (static_cast<u64>(width) * height > pixels.size()) return;
  if (!ps2::write_ppm(path, pixels.data(), width, height) && !warned) {
    std::fprintf(stderr, "[frames] cannot write %s: %s\n", path, std::strerror(errno));
    warned = true;
  }
}

// Runs on the loop's thread between dispatches, so the machine is not executing guest code while
// it is saved or replaced.
void serve_request() {
  const u32 kind = ps2::state_request.kind.load(std::memory_order_acquire);
  if (kind == 0) return;
  // The poster touches the path and the callback only while the kind is 0.
  const bool ok = kind == 1 ? ps2::save_state_file(g_request_path)
                            : ps2::load_state_file(g_request_path);
  // Taken out before the kind returns to 0, because from then on a new poster may overwrite the
  // slot. A moved-from function has an unspecified state, hence the explicit null.
  ps2::StateOpCallback callback = std::move(g_request_callback);
  g_request_callback = nullptr;
  ps2::state_request.kind.store(0, std::memory_order_release);
  if (callback) callback(kind == 2, ok);
  // A failed save lets the run go on; a failed load ends it, after the callback has been told.
  if (kind == 2 && !ok) ps2::halt("Quick load failed. Reload the player to continue safely.");
}

// Looks through the whole queue, so it needs no order there; an empty queue gives kNoEvent.
u64 earliest_due() {
  u64 d = ps2::kNoEvent;
  for (const ScheduledEvent& e : ps2::event_queue()) d = std::min(d, e.due);
  return d;
}

// Every guest thread waits: move the clock on towards the next event in
// steps small enough for the IOP and the SIF to keep pace.
void idle_step() {
  const u64 d = earliest_due();
  // With no event pending, a busy IOP may still wake a thread, so only an idle one makes this a
  // deadlock.
  if (d == ps2::kNoEvent) {
    if (iop_idle()) {
      ps2::halt("deadlock: every thread waits and no event is pending");
      return;
    }
  }
  const u64 now = ps2::cycle_now();
  // Saturates at kNoEvent so that the sum cannot wrap.
  const u64 step_end = now > ps2::kNoEvent - kIdleStep ? ps2::kNoEvent : now + kIdleStep;
  // Stops at whichever comes first, the step's end or the next event: from 1000000 with an event
  // due at 1100000 the clock goes to 1100000, not 1147456. The outer maximum keeps an overdue
  // event from setting it back.
  ps2::run_state.cycle_base = std::max(now, std::min(step_end, d));
  ps2::run_state.slice = 0;
  ps2::live_context.budget = 0;
  ps2::run_due_events();
}

// PS2_PEEK is START,LENGTH in hex, printed as words, four to a line: a length of 14 gives a full
// line and a second with one word.
void peek_report() {
  const char* p = std::getenv("PS2_PEEK");
  if (!p) return;
  unsigned start = 0, length = 0;
  if (std::sscanf(p, "%x,%x", &start, &length) != 2) return;
  // 64-bit offsets: a length near 4 GiB must not wrap the loop.
  for (u64 o = 0; o < length; o += 16) {
    // The loads come first: a traced load prints a line of its own, which
    // must not land inside this one.
    u32 words[4];
    int n = 0;
    for (u64 w = o; w < o + 16 && w < length; w += 4) words[n++] = ee_load32(static_cast<u32>(start + w));
    std::fprintf(stderr, "[peek] %08X:", static_cast<u32>(start + o));
    for (int i = 0; i < n; ++i) std::fprintf(stderr, " %08X", words[i]);
    std::fputc('\n', stderr);
  }
}

// Writes EE RAM, IOP RAM and SPU2 RAM back to back with no header, so a reader must know the sizes
// to find each part.
void memory_dump() {
  const char* path = std::getenv("PS2_DUMP");
  if (!path) return;
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return;
  std::fwrite(ps2::ee_ram, 1, ps2::kEeRamSize, f);
  std::fwrite(iop_ram, 1, kIopRamSize, f);
  const u16* words = spu2_ram();
  // The SPU2 words are split low byte first, so the file does not depend on the host's byte order.
  std::vector<unsigned char> bytes(kSpu2RamWords * 2);
  for (u32 i = 0; i < kSpu2RamWords; ++i) {
    bytes[2 * i] = static_cast<unsigned char>(words[i]);
    bytes[2 * i + 1] = static_cast<unsigned char>(words[i] >> 8);
  }
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// Returns 0 whatever the halt reason; run_emulation alone turns a failed command-line save into 1.
int end_of_run() {
  vu0_stats();
  ps2::kernel::dump();
  iop_dump();
  ps2::sif::dump();
  peek_report();
  memory_dump();
  ps2::gs::report_stats();
  ps2::ipu::stats();
  if (const char* wav = std::getenv("PS2_DUMP_AUDIO")) spu2_write_wav(wav);
  if (std::getenv("PS2_TRACE_SPU2")) spu2_dump_voices();
  dmac_stats();
  gif_stats();
  vif_stats();
  std::fprintf(stderr, "[ee] stopped after %llu frames, %llu cycles: %s\n",
               static_cast<unsigned long long>(ps2::run_state.frame),
               static_cast<unsigned long long>(ps2::cycle_now()), ps2::halt_reason().c_str());
  return 0;
}

}  // namespace

namespace ps2 {

int run_emulation() {
  g_save_failed = false;
  // A loaded state brings its own clock, which a rebase here would disturb.
  if (!run_state.state_loaded) rebase_clock(live_context, kMaxSlice);
  while (!is_halted()) {
    serve_request();
    // Checked after each step that can halt, so that no guest code runs once the machine has
    // stopped.
    if (is_halted()) break;
    if (run_state.save_due) {
      // vblank only raises this flag; the save waits for this point, where the dispatcher has
      // returned.
      run_state.save_due = false;
      // The save was asked for on the command line: a run without it failed.
      if (!save_state_file(options.save_state_path)) {
        g_save_failed = true;
        halt("the requested save failed");
        break;
      }
    }
    live_context.pc &= ~1u;
    run_due_events();
    kernel::deliver(live_context);
    if (is_halted()) break;
    // Any other address is guest code to run. A new slice starts only when the budget is used up,
    // so an interrupted one continues with what it has left.
    if (live_context.pc != kIdlePc) {
      if (live_context.budget <= 0) start_slice(live_context);
      CostScope scope(kCostEeDispatchRuntime);
      ee_dispatch(live_context, 0, 0);
      continue;
    }
    idle_step();
  }
  const int code = end_of_run();
  return g_save_failed ? 1 : code;
}

// Advances the frame counter first, so the reports, scripted input and limits below all see the
// number of the field now starting.
void vblank() {
  RunState& rs = run_state;
  rs.frame += 1;
  // Read once, on the first call; later changes to the environment have no effect.
  static VblankReports reports = read_reports(rs.frame);
  time_report(reports.time, rs.frame);
  bench_report(reports.bench, rs.frame);
  if (!options.presses.empty() || !options.axes.empty()) apply_scripted_input(rs.frame);
  // Comes after the scripted input and before the hook, which therefore sees memory already
  // patched.
  apply_patches(false);
  if (frame_hook) frame_hook();
  memcard_autosave_tick();
  if (options.trace_iop && rs.frame % 25 == 0)
    std::fprintf(stderr, "[frame] %llu prims %llu\n", static_cast<unsigned long long>(rs.frame),
                 static_cast<unsigned long long>(gs::primitive_count()));
  frame_dump(rs.frame);
  hw::vblank_start();
  iop_vblank_edge(true);
  const u64 now = cycle_now();
  schedule_event(kIopVblankEndEvent, now + kVblankScanlines * scanline_cycles(),
                 [] { iop_vblank_edge(false); });
  kernel::vsync_flag_store();
  // Tests for at least the limit, so a counter already past it still stops the run. The save below
  // needs the exact frame.
  if (options.frame_limit != 0 && rs.frame >= options.frame_limit) halt("frame limit reached");
  if (options.save_state_frame != 0 && rs.frame == options.save_state_frame) rs.save_due = true;
  // Read again at each blank, so a change of video mode takes effect with the next field's length.
  const u64 field = options.pal.load(std::memory_order_relaxed) ? kPalFieldCycles : kNtscFieldCycles;
  schedule_event(kVblankEvent, now + field, [] { vblank(); });
}

// Takes 0 for save and 1 for load, and refuses other kinds. It does not wait: false also means an
// earlier request is still pending, and true only that this one was posted. The outcome reaches
// the callback on the loop's thread.
bool request_state_op(int kind, const std::string& path, StateOpCallback callback) {
  if (kind != 0 && kind != 1) return false;
  std::lock_guard<std::mutex> lock(g_request_lock);
  if (state_request.kind.load(std::memory_order_acquire) != 0) return false;
  g_request_path = path;
  g_request_callback = std::move(callback);
  // Stored last and with release, so the loop sees the path and callback complete. The kind goes
  // in plus one because 0 means an empty slot: save is 1, load is 2.
  state_request.kind.store(static_cast<u32>(kind) + 1, std::memory_order_release);
  return true;
}

void set_blit_options(u32 value) { g_blit_options.store(value, std::memory_order_relaxed); }
u32 blit_options() { return g_blit_options.load(std::memory_order_relaxed); }

// Writes a binary PPM, which has three bytes per pixel. Red is the low byte of each word, then
// green and blue; the top byte is dropped.
bool write_ppm(const std::string& path, const u32* pixels, u32 width, u32 height) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fprintf(f, "P6\n%u %u\n255\n", width, height);
  const u64 count = static_cast<u64>(width) * height;
  std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
  // Steps a whole row at a time. A width of 0 makes the count 0 as well, so the loop does not spin
  // on a zero step.
  for (u64 i = 0; i < count; i += width) {
    for (u32 x = 0; x < width; ++x) {
      const u32 p = pixels[i + x];
      row[3 * x] = static_cast<unsigned char>(p);
      row[3 * x + 1] = static_cast<unsigned char>(p >> 8);
      row[3 * x + 2] = static_cast<unsigned char>(p >> 16);
    }
    std::fwrite(row.data(), 1, row.size(), f);
  }
  return std::fclose(f) == 0;
}

}  // namespace ps2
