#pragma once
// Runs translated routines the way the run loop would, in three modes that
// must agree: plain; every dispatch at depth 192, so every call unwinds and
// resumes at its return point; every budget check forced to leave.
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "generated/helpers/kit.h"
#include "runtime/clock.h"

namespace kit {
// Where the units built with store probes report each store (the harness
// records them); a program that checks stores its own way may replace it.
extern void (*store_hook)(u32 addr, u32 bytes);
}  // namespace kit

namespace harness {

enum class Mode { plain, depth192, forced_leave };
const char* mode_name(Mode m);

// One call that reached a recording stub.
struct StubCall {
  u32 target;
  u64 a[4];
  u32 f12, f13;
  u32 depth;
  u64 t[4] = {};  // t0-t3, the fifth to eighth arguments where the callee takes them
  bool same_but_depth(const StubCall& o) const;
};

// What a stub does for a target besides recording: v0, $f0 and memory writes.
struct Script {
  u64 v0 = 0;
  u32 f0 = 0;
  std::vector<std::pair<u8*, std::vector<u8>>> writes = {};
};
void script(u32 target, Script s);
// Drops a target's script: its stub records only, as before any script.
void unscript(u32 target);
// Drops every script: they outlive a test otherwise, and a batch runs many
// tests in one process.
void clear_scripts();

// Entered by the recording stub units: records, applies the script and
// returns to r31.
void stub_enter(EeContext& c, u32 target, u32 depth);

struct Region {
  u8* data;
  std::size_t size;
};

// Guest bytes [addr, addr + size).
struct Span {
  u32 addr;
  u32 size;
  bool contains(u32 a, u32 n) const { return a >= addr && u64{a} + n <= u64{addr} + size; }
};

using Spans = std::vector<Span>;

// Both lists, in order: a family's regions built from shared ones.
inline Spans operator+(Spans a, const Spans& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Where a routine may store without a declaration: the 64 KB below the sp
// its run starts with, and the stacks the kernel runs nested guest calls on.
inline constexpr u32 kStackWindow = 0x10000;

struct Setup {
  std::function<void(EeContext&)> init = {};  // registers and memory before a run
  std::vector<Region> memory = {};            // compared between modes
  u64 max_dispatches = 100000;
  // Where the routine may store besides the stack: its output and the
  // records it names. A store of the units under test anywhere else fails
  // the run, in every mode, naming its address.
  std::vector<Span> writes = {};
  // Bytes above the starting sp the run may store to: the frame its routine
  // had made before a run that starts at a return point or an inner entry.
  u32 frame = 0;
};

struct Outcome {
  EeContext ctx{};  // zero until a run fills it: an unrun outcome holds no stray host values
  std::vector<std::vector<u8>> memory;
  std::vector<StubCall> calls;
  std::vector<Span> stores;  // every store of the units under test, in order
  u64 cycles = 0;
  u64 dispatches = 0;
  bool finished = false;  // returned to 0x1000
  bool halted = false;
  EeContext entry{};  // the context the run entered with, its init made
  // The run reached 0x1000 with sp below where it started: its frame still
  // open, it did not return but ended inside the routine (a stub standing
  // for a case block or for the rest of the routine in the next unit, a
  // callee that never returns, a switch to another thread), so its callers'
  // registers are not yet due. A frame not closed on a real return is left
  // to the tests' own sp checks.
  bool handed_on = false;
  // What the run's checks found (a store outside the declared regions, a
  // label reached twice in one activation while every check must leave);
  // each is also a test failure. Empty when none.
  std::vector<std::string> faults;
};

// A set-up whose init runs `base`, then `more` when given; `memory` is compared.
Setup chained(std::function<void(EeContext&)> base, std::function<void(EeContext&)> more,
              std::vector<Region> memory = {});

// Clears the run state a previous run left (halt included).
void reset_run();

// Sets the budget without moving the clock.
void set_budget(EeContext& c, i32 budget);

// Runs the routine at `start` with ra = 0x1000 through the harness's own loop.
// Checks, in every mode: each store of the units under test lies in
// setup.writes, in setup.frame or on the stack. With every check forced to
// leave, also: no label is reached twice within one run of a routine function
// (a backward transfer that does not check the budget). A failed check is a
// test failure and is listed in the outcome's faults.
Outcome run(u32 start, Mode mode, const Setup& setup);

// Continues the harness loop on the live context from its current pc. Each
// store of the units under test must lie in `writes`, in the `frame` bytes
// above the sp the drive starts with or on the stack below it; with
// force_leave, a label reached twice in one activation is a fault. Each
// fault is a test failure and is listed in out.faults; the stores are added
// to out.stores.
void drive(Mode mode, u64 max_dispatches, Outcome& out, const Spans& writes = {}, u32 frame = 0);
void drive(u32 depth, bool force_leave, u64 max_dispatches, Outcome& out, const Spans& writes = {}, u32 frame = 0);

// The stores a run made outside `allowed`, the `frame` bytes from sp and the
// stack windows, as faults.
std::vector<std::string> stray_stores(const std::vector<Span>& stores, const std::vector<Span>& allowed, u32 sp,
                                      u32 frame = 0);

// For loops of their own (the whole machine's): the stores of the units
// under test since the last reset, in order, and their check. `check_stores`
// takes those from index `from` on, fails the test for each stray one
// (prefixed by `what`) and gives the faults.
const std::vector<Span>& stores();
std::vector<std::string> check_stores(std::size_t from, const Spans& writes, u32 frame, u32 sp, const std::string& what);
// The stub calls recorded since the last reset, in order: the part of a run's
// calls made before some point of it.
const std::vector<StubCall>& calls();

// A plain run whose charges are split by code: each stretch from one label
// to the next counts for the code whose label starts it (stubs charge
// nothing). `own` is what the code in [first, end) charged, so that a test
// can count a routine's own blocks and leave its callees' charges to their
// own tests.
struct OwnCycles {
  Outcome o;
  u64 own = 0;
};
OwnCycles own_cycles(u32 start, u32 first, u32 end, const Setup& setup);

// The contexts agree but for their budgets.
bool same_context(const EeContext& a, const EeContext& b);

// Every register but r0 filled with a mark of its own (the low halves), the
// upper halves of the ones callers keep (s0-s7, gp, sp, fp) and f20-f31 too,
// so that a test can tell which ones a routine wrote. A run starts from them
// through unit_test::from_marked.
void mark_registers(EeContext& c);
// The mark of register r, of the upper half of a kept register r, of float
// register f (20-31).
u64 register_mark(u32 r);
u64 upper_mark(u32 r);
u32 float_mark(u32 f);
// Passes when every register outside `written` still holds its mark.
testing::AssertionResult registers_kept(const EeContext& c, std::initializer_list<u32> written);

// The registers a caller keeps: s0-s7, gp, sp and fp (all 128 bits: a
// doubleword save and restore leaves the upper half alone, a quadword one
// restores it) and f20-f31.
inline constexpr u32 kKeptGprs = 0x70FF0000u;
inline constexpr u32 kKeptFprs = 0xFFF00000u;

// The registers the routine entered at `start` is described to change
// although its callers keep them, from its family's list; none when it has
// no row.
kit::SavedChange saved_change(u32 start);
// Every row of the families' lists.
std::vector<kit::SavedChange> saved_changes();

// Whether a run entered at `start`, an address of the game's units, can be
// held to its caller's registers: a call target, which makes its own frame.
// A run that starts at a return point, a loop head or another inner label
// restores what its set-up left in the frame's slots (or above its sp where
// it declares no frame), not what the registers held at its start.
bool keeps_callers_registers(u32 start);
// Whether a run that entered with `entry` and ended with `now` ended as
// Outcome::handed_on says.
bool handed_on_open_frame(const EeContext& entry, const EeContext& now);
// Passes when every register a caller keeps holds at return what it held at
// entry, but those the row of `start` exempts.
testing::AssertionResult callers_registers_kept(u32 start, const EeContext& entry, const EeContext& now);

// The three modes give identical registers (budget aside), memory, stub calls
// (depth aside) and charged cycles; in each, a run that keeps its caller's
// registers (keeps_callers_registers) and does not hand its frame on
// (Outcome::handed_on) gives them back as it found them.
testing::AssertionResult same_in_all_modes(u32 start, const Setup& setup);

// A unit test's usual run: the three modes must agree and the plain run must
// return to 0x1000 (each a test failure otherwise); gives the plain outcome.
Outcome checked_run(u32 start, const Setup& setup);

// Each pc holds no code: a dispatch there with ra = 0x1000 reports the miss
// first on stderr and halts the run. Resets the run state before each.
testing::AssertionResult no_code_at(std::initializer_list<u32> pcs);

// Labels reached since the last reset, in order.
const std::vector<u32>& probes();

// Enters every entry 1..count of a unit once (depth 192, every budget check
// leaving) and reports each entry that did not start at its own label, did
// not end within the bound or stored outside setup.writes, setup.frame and
// the stack (one line per stray store, naming the entry and the address),
// and each call target that returned to 0x1000 with a register its caller
// keeps changed (callers_registers_kept), unless it handed its frame on
// (Outcome::handed_on). Only call targets: they make
// their own frame, while a return point or a loop head restores from the
// frame the sweep's set-up left, whose slots it does not fill.
std::vector<std::string> sweep(UnitFn unit, const u32* addresses, u32 count, const Setup& setup);

template <class Info>
std::vector<std::string> sweep_unit(const Setup& setup) {
  return sweep(Info::fn, Info::addr.data(), Info::count, setup);
}

// The entries of a unit whose labels lie in one of the [first, end) ranges,
// in the unit's order, after an unused entries[0].
template <class Info>
std::vector<u32> entries_in(std::initializer_list<std::pair<u32, u32>> ranges) {
  std::vector<u32> e = {0};
  for (u32 i = 1; i <= Info::count; ++i)
    for (const auto& [first, end] : ranges)
      if (Info::addr[i] >= first && Info::addr[i] < end) e.push_back(i);
  return e;
}

// The label of the entry a sweep is about to enter, for a set-up whose
// registers depend on it; 0 outside a sweep.
u32 sweep_address();

// As sweep, over some entries of a unit: entries[1..] are entry numbers into
// its list of `count` (addresses[1..count]), entries[0] is unused, as in the
// unit's own lists. Entry 0 and entries.size() are the ones refused.
std::vector<std::string> sweep_entries(UnitFn unit, const u32* addresses, u32 count, const std::vector<u32>& entries,
                                       const Setup& setup);

template <class Info>
std::vector<std::string> sweep_entries(const std::vector<u32>& entries, const Setup& setup) {
  return sweep_entries(Info::fn, Info::addr.data(), Info::count, entries, setup);
}

// Passes on an empty list of sweep failures; else counts them and names the first.
testing::AssertionResult no_failures(const std::vector<std::string>& failures);

// The lines of captured stderr that report a miss or a halt, less the halts
// listed in `expected` (whole lines).
std::vector<std::string> misses(const std::vector<std::string>& lines,
                                std::initializer_list<const char*> expected = {});

}  // namespace harness

// A unit replaced by a recording stub: every entry records the call and returns.
// The step form of a unit function a test defines itself.
#define HARNESS_UNIT_STEP(hex8)                                \
  Step unit_##hex8##_step(EeContext& c, u32 e, u32 d) {        \
    unit_##hex8(c, e, d);                                      \
    return kStepDone;                                          \
  }

#define HARNESS_RECORDING_STUB(hex8)                                                           \
  void unit_##hex8(EeContext& c, u32 e, u32 d) {                                               \
    using I = kit::UnitInfo<0x##hex8>;                                                         \
    harness::stub_enter(c, e >= 1 && e <= I::count ? I::addr[e] : 0, d);                      \
  }                                                                                            \
  HARNESS_UNIT_STEP(hex8)
