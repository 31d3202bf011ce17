/*
 * Routes VU starts to native code or an interpreter. VU0 runs a native program only if the mode,
 * AVX2, the micro memory image and the entry all permit it; otherwise the exact interpreter runs.
 * VU1 starts go through a queue of one entry to vu1_dispatch, unless exact mode sends them
 * straight to the exact interpreter. The environment settings are read once, so later changes have
 * no effect.
 */
#include "vu/vu_start.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/cost.h"
#include "runtime/cpu_features.h"
#include "runtime/ee_context.h"
#include "vu/native/vu0_native.h"
#include "vu/vu0_compare.h"
#include "vu/vu0_image.h"
#include "vu/vu0_record.h"
#include "vu/vu1.h"
#include "vu/vu_exact.h"
#include "vu/vu_memory.h"
#include "vu/vu_registry.h"

u8 vu0_avx2_available = 0;
const Vu0NativeSet* vu0_native_set = nullptr;
u8 vu0_reference_run = 0;
VuRunResult vu0_last_result = {0, 0, 0};
Vu0RunCounters vu0_run_counters = {0, 0, 0, 0, 0};

u64* vu1_start_capture = nullptr;
u8 vu1_running = 0;
i64 vu1_queued_entry = -1;

namespace {

enum class Vu0Mode { kOff, kOn, kCheck, kInvalid };

// Must be replaced before vu0_avx2 first runs, since that answer is kept for the whole process.
bool (*avx2_query)() = ps2::cpu::has_avx2_fma;

// An unset variable means off. Unknown text is kept as kInvalid and makes vu0_native_start abort.
Vu0Mode vu0_mode() {
  static const Vu0Mode mode = [] {
    const char* v = std::getenv("PS2_VU0_MODE");
    if (v == nullptr || std::strcmp(v, "off") == 0) return Vu0Mode::kOff;
    if (std::strcmp(v, "on") == 0) return Vu0Mode::kOn;
    if (std::strcmp(v, "check") == 0) return Vu0Mode::kCheck;
    return Vu0Mode::kInvalid;
  }();
  return mode;
}

bool vu_exact_mode() {
  static const bool exact = std::getenv("PS2_VU_EXACT") != nullptr;
  return exact;
}

bool vu0_avx2() {
  static const bool ok = [] {
    vu0_avx2_available = avx2_query() ? 1 : 0;
    std::fprintf(stderr, "[vu0] AVX2 availability %d; exact integer operations\n", vu0_avx2_available);
    return vu0_avx2_available != 0;
  }();
  return ok;
}

// Other entries go to the interpreter even when the image matches.
bool is_native_entry(u32 e) { return e == 0x000 || e == 0x250 || e == 0x750 || e == 0xC30; }

void finish_native(const VuRunResult& r) {
  vu0_last_result = r;
  vu0_run_counters.native_calls += 1;
  vu0_run_counters.native_instructions += r.steps;
}

void run_interpreter(u32 vu, u64 entry) {
  const bool record = vu == 0 && vu0_record_dir() != nullptr;
  if (record) vu0_record_open(entry);
  const VuExactResult r = vu_exact_run(vu, entry);
  if (vu == 0) {
    vu0_last_result = {r.steps, r.t, r.stalls};
    // A reference run leaves its result in vu0_last_result for vu0_reference to pick up, but does
    // not count as an interpreter call.
    if (!vu0_reference_run) {
      vu0_run_counters.interp_calls += 1;
      vu0_run_counters.interp_instructions += r.steps;
    }
  }
  if (record) vu0_record_close();
}

// The native program and the interpreter from the same state; the native
// outcome stands only when both agree on every byte and on the triple.
void vu0_check(u64 entry) {
  // The reference comes back through vu_start with vu0_reference_run set, which skips native
  // selection; without that flag the check would call itself again.
  const Vu0Difference d = vu0_compare(vu0_native_set->run, static_cast<u32>(entry), vu0_reference);
  if (d.area != Vu0DiffArea::kNone) {
    std::fprintf(stderr,
                 "[vu0-mismatch] entry %04X native steps %llu t %u stalls %u reference %llu t %u stalls %u\n",
                 static_cast<u32>(entry), static_cast<unsigned long long>(d.native.steps), d.native.t,
                 d.native.stalls, static_cast<unsigned long long>(d.reference.steps), d.reference.t,
                 d.reference.stalls);
    std::fflush(stderr);
    std::abort();
  }
  // A checked run counts here and again as a native call.
  vu0_run_counters.checked += 1;
  finish_native(d.native);
}

// True when the start ran natively (or was checked) and is finished.
bool vu0_native_start(u64 entry) {
  const Vu0Mode mode = vu0_mode();
  if (mode == Vu0Mode::kOff) return false;
  if (mode == Vu0Mode::kInvalid) {
    std::fputs("invalid PS2_VU0_MODE\n", stderr);
    std::fflush(stderr);
    std::abort();
  }
  if (!vu0_avx2()) return false;
  bool native = false;
  {
    // Measures the selection alone, not the run.
    CostScope select(kCostVu0Dispatch);
    // The image is compared once per change: vu_code_written clears the flag. The set is cleared
    // first, so a failed match leaves no older set in use.
    if (!vu0_image_tested) {
      vu0_native_set = nullptr;
      if (vu0_native_image_match() == 0) vu0_native_set = &vu0_native_descriptor;
      vu0_image_tested = 1;
    }
    native = vu0_native_set != nullptr && vu0_native_set->run != nullptr &&
             is_native_entry(static_cast<u32>(entry));
  }
  if (!native) return false;
  if (mode == Vu0Mode::kCheck) {
    vu0_check(entry);
    return true;
  }
  VuRunResult r{0, 0, 0};
  vu0_native_set->run(r, static_cast<u32>(entry));
  finish_native(r);
  return true;
}

// A VU1 start made while a VU1 program runs waits until it has returned;
// only the latest such start is kept.
void vu1_queue_start(u64 entry) {
  const u32 e = static_cast<u32>(entry);
  // Tested before vu1_running: a captured start neither runs nor enters the queue.
  if (vu1_start_capture != nullptr) {
    *vu1_start_capture = e;
    return;
  }
  if (vu1_running) {
    vu1_queued_entry = e;
    return;
  }
  vu1_running = 1;
  vu1_dispatch(1, e);
  // A loop keeps chained starts from nesting. If a program starts 0x100 and then 0x200, only 0x200
  // follows.
  while (vu1_queued_entry >= 0) {
    const u32 next = static_cast<u32>(vu1_queued_entry);
    // Emptied before the dispatch, because the next program may queue a start of its own that must
    // survive.
    vu1_queued_entry = -1;
    vu1_dispatch(1, next);
  }
  vu1_running = 0;
}

}  // namespace

void vu0_set_avx2_query(bool (*query)()) { avx2_query = query; }

// Units other than 0 take the VU1 path. A VU1 start may return before its program has run, if it
// was queued or captured.
void vu_start(u32 vu, u64 entry) {
  CostScope scope(vu == 0 ? kCostVu0Exact : kCostVu1Entry);
  if (vu == 0) {
    if (!vu0_reference_run && vu0_native_start(entry)) return;
    run_interpreter(0, entry);
    return;
  }
  if (!vu_exact_mode()) {
    vu1_queue_start(entry);
    return;
  }
  run_interpreter(1, entry);
}

void vu1_start_deferred(u32 unit, u64 entry) {
  if (unit != 1) {
    vu1_dispatch(unit, static_cast<u32>(entry));
    return;
  }
  vu1_queue_start(entry);
}

void vu0_reference(VuRunResult& out, u32 entry) {
  vu0_reference_run = 1;
  vu_start(0, entry);
  vu0_reference_run = 0;
  out = vu0_last_result;
}

void vu0_callms(EeContext&, u32 addr) { vu_start(0, addr); }

void vu0_stats() {
  const Vu0RunCounters& c = vu0_run_counters;
  std::fprintf(stderr, "[vu0-stats] native calls %llu instructions %llu interpreter calls %llu instructions %llu checked %llu\n",
               static_cast<unsigned long long>(c.native_calls), static_cast<unsigned long long>(c.native_instructions),
               static_cast<unsigned long long>(c.interp_calls), static_cast<unsigned long long>(c.interp_instructions),
               static_cast<unsigned long long>(c.checked));
  vu0_record_write_coverage();
}
