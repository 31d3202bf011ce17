/*
 * Runs guest routines under a test's control and reports what each run did. Hooks installed at
 * program start append labels and stores to file-wide records while the code runs, and stubs
 * append their calls; `reset_run` empties them, and `run` then executes one start address and
 * copies the results into an `Outcome`. The mode checks repeat one `Setup` in three modes and
 * compare against the plain run, while the sweeps enter a unit at its numbered entries. Because
 * the records, the live context and guest RAM are shared, runs cannot overlap and the accessors
 * show just the latest one.
 */
#include "tests/generated/common/harness.h"
#include "tests/generated/common/stack_fill.h"

#include "generated/units/common/all_entries.h"
#include "generated/units/common/key_stream.h"
#include "kernel/interrupts.h"
#include "runtime/fast_forward.h"
#include "runtime/memory.h"
#include "tests/support/capture_stderr.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <span>
#include <utility>

namespace {

std::vector<harness::StubCall> g_calls;
// Scripts survive `reset_run`, so one script answers in all the runs of a mode comparison; a test
// drops it with `unscript` or `clear_scripts`.
std::map<u32, harness::Script> g_scripts;
std::vector<u32> g_probes;
// Kept in the order made, so an index taken before a drive marks where that drive's stores begin.
std::vector<harness::Span> g_stores;
// Non-zero just while a sweep calls the set-up, which can read it to suit its values to the entry
// about to run.
u32 g_sweep_address = 0;

// The labels each live run of a routine function has reached, innermost
// last (vectors kept for reuse), while every budget check must leave.
std::vector<std::vector<u32>> g_frames;
// Counts the frames now open. Vectors at or past this index belong to ended runs and are cleared
// when a new frame takes them over.
std::size_t g_frame_depth = 0;
bool g_forced = false;
std::vector<std::string> g_repeats;

// A budget already below zero is left alone, since the next check leaves on it anyway.
void force_leave_now(EeContext& c) {
  ps2::run_state.save_due = true;
  if (c.budget >= 0) harness::set_budget(c, -1);
}

// Labels are logged in all modes, but repeats are looked for just while leaving is forced, because
// in a normal run a loop may pass its label many times without leaving.
void record_probe(EeContext& c, u32 addr) {
  g_probes.push_back(addr);
  if (!g_forced) return;
  // A system call may have started a fresh slice: every check still leaves.
  force_leave_now(c);
  // A label reached with no frame open has no run of a routine to be compared within.
  if (g_frame_depth == 0) return;
  std::vector<u32>& seen = g_frames[g_frame_depth - 1];
  if (std::find(seen.begin(), seen.end(), addr) == seen.end()) {
    seen.push_back(addr);
    return;
  }
  char line[160];
  std::snprintf(line, sizeof line,
                "label 0x%08X reached twice in one run of its routine while every budget check must leave: "
                "a backward transfer to it does not check the budget",
                addr);
  // A loop would report the same label on each pass, so a message already held is not added again.
  if (std::find(g_repeats.begin(), g_repeats.end(), line) == g_repeats.end()) g_repeats.emplace_back(line);
}

void record_store(u32 addr, u32 bytes) { g_stores.push_back({addr, bytes}); }

// A negative step closes the innermost frame; any other value opens one. Opening and closing must
// pair up, or labels would be compared with those of the wrong run.
void record_frame(int step) {
  if (step < 0) {
    --g_frame_depth;
    return;
  }
  if (g_frames.size() == g_frame_depth) g_frames.emplace_back();
  g_frames[g_frame_depth++].clear();
}

// The probed units' hooks (generated/units/common/probe_hooks.cpp) are null
// until here: a program holding the harness records from its start.
const bool g_hooks_installed = [] {
  kit::probe_hook = &record_probe;
  kit::probe_frame_hook = &record_frame;
  kit::store_hook = &record_store;
  return true;
}();

}  // namespace

namespace harness {

// The families' lists of kit::SavedChange rows (generated: saved_changes.cmake).
const std::vector<std::span<const kit::SavedChange>>& saved_change_lists();

const char* mode_name(Mode m) {
  switch (m) {
    case Mode::plain: return "plain";
    case Mode::depth192: return "depth 192";
    case Mode::forced_leave: return "forced leave";
  }
  return "?";
}

// Depth is left out because the modes enter with different depths. The values of registers 8 to 11
// are recorded with the call but not compared either.
bool StubCall::same_but_depth(const StubCall& o) const {
  return target == o.target && std::memcmp(a, o.a, sizeof a) == 0 && f12 == o.f12 && f13 == o.f13;
}

void script(u32 target, Script s) { g_scripts[target] = std::move(s); }

void unscript(u32 target) { g_scripts.erase(target); }
void clear_scripts() { g_scripts.clear(); }

// Stands in for a called routine. The arguments are copied before the script is applied, so the
// record shows the call as made. Without a script v0 and f0 keep their old values; with one, its
// writes go through host pointers. Nothing is charged to the budget here.
void stub_enter(EeContext& c, u32 target, u32 depth) {
  StubCall call{target, {c.gpr[4].lo, c.gpr[5].lo, c.gpr[6].lo, c.gpr[7].lo}, c.fpr[12], c.fpr[13], depth,
                {c.gpr[8].lo, c.gpr[9].lo, c.gpr[10].lo, c.gpr[11].lo}};
  g_calls.push_back(call);
  auto it = g_scripts.find(target);
  if (it != g_scripts.end()) {
    c.gpr[2].lo = it->second.v0;
    c.fpr[0] = it->second.f0;
    for (auto& [dst, bytes] : it->second.writes) std::memcpy(dst, bytes.data(), bytes.size());
  }
  // Returns to the caller at once, as the routine's own jump to ra would.
  c.pc = static_cast<u32>(c.gpr[31].lo);
}

const std::vector<u32>& probes() { return g_probes; }

u32 sweep_address() { return g_sweep_address; }

// Changes the budget without moving the clock: the base shifts by the same amount, so base minus
// budget still equals the value read first. At clock 500 and budget -1 the base becomes 499, and
// 499 - (-1) is 500. The step through i64 sign-extends, so that a negative budget lowers the base.
void set_budget(EeContext& c, i32 budget) {
  const u64 now = ps2::cycle_now();
  c.budget = budget;
  ps2::run_state.slice = 0;
  ps2::run_state.cycle_base = now + static_cast<u64>(static_cast<i64>(budget));
}

// `more` runs second and so can override what `base` set. It may be empty, but `base` must be
// callable. The stores allowed and the frame size keep the defaults of `Setup`.
Setup chained(std::function<void(EeContext&)> base, std::function<void(EeContext&)> more,
              std::vector<Region> memory) {
  Setup s;
  s.init = [base = std::move(base), more = std::move(more)](EeContext& c) {
    base(c);
    if (more) more(c);
  };
  s.memory = std::move(memory);
  return s;
}

// The run never clears a halt; the harness does, between runs of one process.
void reset_run() {
  // Guest RAM and the scripts are not touched here. A set-up must therefore rewrite whatever
  // memory its routine changes, or the second mode would start from what the first left behind.
  ps2::run_state.halted.store(false);
  ps2::run_state.halt_reason.clear();
  ps2::run_state.save_due = false;
  ps2::run_state.cycle_base = 0;
  ps2::run_state.slice = ps2::kMaxSlice;
  ps2::live_context = EeContext{};
  // Given after the context is zeroed, which would wipe it. Base 0 with slice and budget equal
  // means nothing has been used yet.
  ps2::live_context.budget = ps2::kMaxSlice;
  g_calls.clear();
  g_probes.clear();
  g_stores.clear();
  g_repeats.clear();
  g_forced = false;
}

namespace {

// The harness loop without the store check, which its callers make over the
// stores of the whole run.
void drive_loop(u32 depth, bool force_leave, u64 max_dispatches, Outcome& out) {
  EeContext& c = ps2::live_context;
  g_forced = force_leave;
  // The bound is on the count held in `out`, so an `Outcome` driven a second time goes on from its
  // earlier total.
  while (out.dispatches < max_dispatches) {
    // Tested before the return address, so a halted run does not count as finished even if pc
    // already holds 0x1000.
    if (ps2::is_halted()) break;
    c.pc &= ~1u;
    // The address that `run` and `sweep` put in ra: reaching it means the routine has returned.
    if (c.pc == 0x1000) {
      out.finished = true;
      break;
    }
    if (force_leave) {
      // A real cause to leave at every check, and one pass of progress per resume.
      ps2::run_state.save_due = true;
      set_budget(c, -1);
    } else if (c.budget <= 0) {
      // Without forcing, a new slice starts just when the old budget is used up; a resume with
      // budget left carries on with it.
      ps2::start_slice(c);
    }
    ++out.dispatches;
    ee_dispatch(c, 0, depth);
  }
  g_forced = false;
  ps2::run_state.save_due = false;
  out.halted = ps2::is_halted();
  for (const std::string& f : g_repeats) {
    ADD_FAILURE() << "forced leave: " << f;
    out.faults.push_back(f);
  }
  g_repeats.clear();
}

void checked_drive(u32 depth, bool force_leave, u64 max_dispatches, Outcome& out, const Spans& writes, u32 frame,
                   const std::string& what) {
  // Read before the loop, because the routine may end with another sp and its permitted stack area
  // is measured from the one at entry.
  const u32 sp = static_cast<u32>(ps2::live_context.gpr[29].lo);
  const std::size_t from = g_stores.size();
  drive_loop(depth, force_leave, max_dispatches, out);
  out.stores.insert(out.stores.end(), g_stores.begin() + static_cast<std::ptrdiff_t>(from), g_stores.end());
  for (std::string& f : check_stores(from, writes, frame, sp, what)) out.faults.push_back(std::move(f));
}

}  // namespace

void drive(Mode mode, u64 max_dispatches, Outcome& out, const Spans& writes, u32 frame) {
  // Plain and forced leave both dispatch at depth 0; they differ in the budget alone.
  checked_drive(mode == Mode::depth192 ? 192 : 0, mode == Mode::forced_leave, max_dispatches, out, writes, frame,
                mode_name(mode));
}

void drive(u32 depth, bool force_leave, u64 max_dispatches, Outcome& out, const Spans& writes, u32 frame) {
  checked_drive(depth, force_leave, max_dispatches, out, writes, frame,
                "depth " + std::to_string(depth) + (force_leave ? ", forced leave" : ""));
}

// This and `calls` return the live records, which the next `reset_run` empties; a test that needs
// them longer must copy them.
const std::vector<Span>& stores() { return g_stores; }
const std::vector<StubCall>& calls() { return g_calls; }

std::vector<std::string> check_stores(std::size_t from, const Spans& writes, u32 frame, u32 sp,
                                      const std::string& what) {
  // A start index past the end is clipped and gives an empty list.
  const std::vector<Span> made(g_stores.begin() + static_cast<std::ptrdiff_t>(std::min(from, g_stores.size())),
                               g_stores.end());
  std::vector<std::string> faults = stray_stores(made, writes, sp, frame);
  for (const std::string& f : faults) ADD_FAILURE() << what << ": " << f;
  return faults;
}

std::vector<std::string> stray_stores(const std::vector<Span>& stores, const std::vector<Span>& allowed, u32 sp,
                                      u32 frame) {
  // Clipped so that the subtraction cannot wrap: an sp of 0x100 gives an area starting at 0 when
  // the window is larger.
  const u32 below = std::min(sp, kStackWindow);
  // The first area runs from the window below sp to `frame` bytes above it: with sp 0x1F0000 and
  // frame 0x20 it ends just before 0x1F0020. The second covers the stacks for nested and guest
  // calls.
  const Span stacks[] = {{sp - below, below + frame},
                         {ps2::kernel::kNestedCallStack - 0x4000, ps2::kernel::kGuestCallStack -
                                                                       (ps2::kernel::kNestedCallStack - 0x4000)}};
  // Stray stores in order, a run of adjacent ones (a loop's) as one span.
  std::vector<Span> stray;
  for (const Span& st : stores) {
    auto inside = [&](const Span& r) { return r.contains(st.addr, st.size); };
    if (std::any_of(allowed.begin(), allowed.end(), inside) || std::any_of(std::begin(stacks), std::end(stacks), inside))
      continue;
    // Four-byte stores at 0x100, 0x104 and 0x108 become one span of 12 bytes at 0x100. Just the
    // latest span is tried, so a loop storing downward gives one span per store.
    if (!stray.empty() && st.addr >= stray.back().addr && st.addr <= stray.back().addr + stray.back().size) {
      Span& last = stray.back();
      // The maximum keeps the span's length when the new store lies wholly inside it.
      last.size = std::max(last.size, st.addr + st.size - last.addr);
      continue;
    }
    stray.push_back(st);
  }
  std::vector<std::string> faults;
  for (const Span& sp_ : stray) {
    // Caps the report: ten stray spans give eight lines and then "and 2 more stray stores".
    if (faults.size() == 8) {
      faults.push_back("and " + std::to_string(stray.size() - 8) + " more stray stores");
      break;
    }
    char line[112];
    std::snprintf(line, sizeof line, "store of %u bytes at 0x%08X outside the regions the test declares", sp_.size,
                  sp_.addr);
    faults.emplace_back(line);
  }
  return faults;
}

// 0xC3 heads no register mark, upper mark or float mark; the rest is the
// word's own address, so no two slots agree.
u32 stack_fill(u32 addr) { return 0xC3000000u | (addr >> 2 & 0xFFFFFFu); }

void fill_stack(u32 sp) {
  if (!ee_ram_mirrored(sp)) return;
  // Reduces sp to an offset in RAM and rounds it down to a word, so 0x1F0006 fills up to 0x1F0004.
  // Nothing at or above that is written, which leaves the caller's area as it was.
  const u32 top = sp & (ps2::kEeRamSize - 1) & ~3u;
  for (u32 a = top - std::min(top, kFilledStack); a < top; a += 4) {
    const u32 w = stack_fill(a);
    std::memcpy(ps2::ee_ram + a, &w, 4);
  }
}


Outcome run(u32 start, Mode mode, const Setup& setup) {
  reset_run();
  EeContext& c = ps2::live_context;
  if (setup.init) setup.init(c);
  g_stores.clear();  // the set-up's own are not the routine's
  // Set after the set-up, since marking the registers writes ra too.
  c.gpr[31].lo = 0x1000;
  c.pc = start;
  const u64 t0 = ps2::cycle_now();
  Outcome out;
  // Taken once ra and pc are in place, as this is the state the kept registers are compared with
  // later.
  out.entry = c;
  drive(mode, setup.max_dispatches, out, setup.writes, setup.frame);
  out.cycles = ps2::cycle_now() - t0;
  out.ctx = c;
  out.handed_on = out.finished && handed_on_open_frame(out.entry, out.ctx);
  // Copied by value, because the next run reuses the same memory.
  for (const Region& r : setup.memory) out.memory.emplace_back(r.data, r.data + r.size);
  out.calls = g_calls;
  return out;
}

namespace {
std::vector<std::pair<u32, u64>> g_label_clock;
void (*g_clock_before)(EeContext&, u32) = nullptr;
void clock_label(EeContext& c, u32 addr) {
  // The earlier hook goes first, so labels are still recorded as in any other run.
  g_clock_before(c, addr);
  g_label_clock.emplace_back(addr, ps2::cycle_now());
}
}  // namespace

// Charges the time from each label to the next to the first of the two, and adds up those within
// [first, end). With labels at 0 (inside), 12 (a callee) and 30 (inside) in a run of 40 cycles,
// the sum is 12 + 10 = 22. A stub that reaches no label counts toward the label before it.
OwnCycles own_cycles(u32 start, u32 first, u32 end, const Setup& setup) {
  g_label_clock.clear();
  g_clock_before = kit::probe_hook;
  kit::probe_hook = &clock_label;
  OwnCycles r{run(start, Mode::plain, setup)};
  kit::probe_hook = g_clock_before;
  EXPECT_TRUE(r.o.finished) << std::hex << start;
  // The end is found from the first label's clock plus the run's total, which takes that label to
  // be reached before anything is charged.
  const u64 t_end = g_label_clock.empty() ? 0 : g_label_clock.front().second + r.o.cycles;
  for (size_t i = 0; i < g_label_clock.size(); ++i) {
    const u64 next = i + 1 < g_label_clock.size() ? g_label_clock[i + 1].second : t_end;
    if (g_label_clock[i].first >= first && g_label_clock[i].first < end) r.own += next - g_label_clock[i].second;
  }
  return r;
}

Outcome checked_run(u32 start, const Setup& setup) {
  EXPECT_TRUE(same_in_all_modes(start, setup)) << std::hex << start;
  // A full comparison ends with the forced-leave run, so the plain one is repeated: records and
  // memory the test reads next are those of the plain mode.
  Outcome o = run(start, Mode::plain, setup);
  EXPECT_TRUE(o.finished) << std::hex << start;
  return o;
}

namespace {

// Lists general registers and pc alone; contexts that differ elsewhere, as in a float register,
// give an empty text.
std::string describe_registers(const EeContext& a, const EeContext& b) {
  std::ostringstream s;
  for (int i = 0; i < 32; ++i)
    if (a.gpr[i].lo != b.gpr[i].lo || a.gpr[i].hi != b.gpr[i].hi)
      s << " r" << i << " " << std::hex << a.gpr[i].hi << "_" << a.gpr[i].lo << " vs " << b.gpr[i].hi << "_"
        << b.gpr[i].lo << std::dec;
  if (a.pc != b.pc) s << " pc " << std::hex << a.pc << " vs " << b.pc << std::dec;
  return s.str();
}

}  // namespace

// The repeated digit runs from 1 to 15, so no mark is zero, but registers 15 apart share one: r1
// and r16 both get 0x2222222222222222.
u64 register_mark(u32 r) { return 0x1111111111111111ull * (r % 15 + 1); }
// The register number sits from bit 32 up, so r16 gets 0xA5000010000000A5 and no two registers
// agree.
u64 upper_mark(u32 r) { return 0xA5000000000000A5ull | (u64{r} << 32); }
// Normal numbers, each its own: 0x41A00000 (20.0) for f20 upward.
u32 float_mark(u32 f) { return 0x41A00000u + ((f - 20) << 16); }

void mark_registers(EeContext& c) {
  for (u32 r = 1; r < 32; ++r) {
    c.gpr[r].lo = register_mark(r);
    // Upper halves are marked just for the registers a caller relies on; the others keep what they
    // had.
    if (kKeptGprs >> r & 1u) c.gpr[r].hi = upper_mark(r);
  }
  for (u32 f = 20; f < 32; ++f) c.fpr[f] = float_mark(f);
}

std::vector<kit::SavedChange> saved_changes() {
  std::vector<kit::SavedChange> all;
  for (const auto& list : saved_change_lists()) all.insert(all.end(), list.begin(), list.end());
  return all;
}

// Merges the rows that the lists hold for one routine. With no row the masks stay zero and nothing
// is exempt.
kit::SavedChange saved_change(u32 start) {
  kit::SavedChange row{start, 0, 0, "", 0};
  for (const auto& list : saved_change_lists())
    for (const kit::SavedChange& r : list)
      if (r.routine == start) {
        row.gprs |= r.gprs;
        row.fprs |= r.fprs;
        row.uppers |= r.uppers;
      }
  return row;
}

namespace {

// True means the address lies in this unit, even when it is no entry and `kind` stays as it was.
// Entry numbers start at 1, hence the `e - 1`. For a unit that is not built, the branch is
// discarded and its table is not needed.
template <u32 Base>
bool kind_in(u32 addr, kit::Kind& kind) {
  if constexpr (kit::UnitInfo<Base>::built) {
    if (kit::unit_of(addr) != Base) return false;
    const u16 e = kit::entry_number<Base>(addr);
    if (e != 0) kind = kit::UnitInfo<Base>::entries[e - 1].kind;
    return true;
  }
  return false;
}

template <std::size_t... I>
kit::Kind entry_kind(u32 addr, std::index_sequence<I...>) {
  kit::Kind kind = kit::Kind::unspecified;
  (kind_in<static_cast<u32>(0x340000 + 0x4000 * I)>(addr, kind) || ...);
  return kind;
}

const char* const kGprNames[32] = {"zero", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2",
                                   "t3",   "t4", "t5", "t6", "t7", "s0", "s1", "s2", "s3", "s4", "s5",
                                   "s6",   "s7", "t8", "t9", "k0", "k1", "gp", "sp", "fp", "ra"};

}  // namespace

bool keeps_callers_registers(u32 start) {
  // The convention is the game's: code outside its units (the kit's own
  // synthetic units) need not keep it.
  if (start < 0x340000 || start - 0x340000 >= kUnitCount * kit::kUnitBytes) return false;
  // An address that is no entry stays unspecified and so is not held to the convention, like an
  // entry of any other kind.
  return entry_kind(start, std::make_index_sequence<kUnitCount>{}) == kit::Kind::call_target;
}

// An sp lower than at entry means the frame is still open, for example 0x1EFFE0 after 0x1F0000.
// The saved registers are then not yet restored, so callers skip the check on them.
bool handed_on_open_frame(const EeContext& entry, const EeContext& now) {
  return static_cast<u32>(now.gpr[29].lo) < static_cast<u32>(entry.gpr[29].lo);
}

testing::AssertionResult callers_registers_kept(u32 start, const EeContext& entry, const EeContext& now) {
  const kit::SavedChange free = saved_change(start);
  std::ostringstream s;
  s << std::hex;
  for (u32 r = 0; r < 32; ++r) {
    if (!(kKeptGprs >> r & 1u) || (free.gprs >> r & 1u)) continue;
    // This exemption covers the upper half alone; the lower 64 bits must still match.
    const bool upper_free = free.uppers >> r & 1u;
    if (entry.gpr[r].lo != now.gpr[r].lo || (!upper_free && entry.gpr[r].hi != now.gpr[r].hi))
      s << " " << kGprNames[r] << " 0x" << entry.gpr[r].hi << "_" << entry.gpr[r].lo << " at entry, 0x"
        << now.gpr[r].hi << "_" << now.gpr[r].lo << " on return;";
  }
  for (u32 f = 0; f < 32; ++f) {
    if (!(kKeptFprs >> f & 1u) || (free.fprs >> f & 1u)) continue;
    if (entry.fpr[f] != now.fpr[f])
      s << " f" << std::dec << f << std::hex << " 0x" << entry.fpr[f] << " at entry, 0x" << now.fpr[f]
        << " on return;";
  }
  if (s.str().empty()) return testing::AssertionSuccess();
  std::ostringstream head;
  head << "registers the caller keeps changed by the routine at 0x" << std::hex << start
       << " (a change its description makes goes in its family's kit::SavedChange list):";
  return testing::AssertionFailure() << head.str() << s.str();
}

// Works on a context that `mark_registers` prepared, and looks at the lower halves alone.
// Registers given other values by the set-up must be listed in `written`, and so must 31 after
// `run`, which puts 0x1000 there.
testing::AssertionResult registers_kept(const EeContext& c, std::initializer_list<u32> written) {
  for (u32 r = 1; r < 32; ++r) {
    if (std::find(written.begin(), written.end(), r) != written.end()) continue;
    if (c.gpr[r].lo != register_mark(r))
      return testing::AssertionFailure() << "r" << r << " changed: " << std::hex << c.gpr[r].lo;
  }
  return testing::AssertionSuccess();
}

bool same_context(const EeContext& a, const EeContext& b) {
  EeContext x = a, y = b;
  // The modes end with different budgets by design, so it is cleared in the copies. The rest is
  // compared as bytes, which takes in any field added to the context.
  x.budget = y.budget = 0;
  return std::memcmp(&x, &y, sizeof x) == 0;
}

// Stops at the first difference, so later modes may not have run when it fails. The number of
// dispatches is not compared, since forced leaving needs more of them, but the charged cycles must
// be equal.
testing::AssertionResult same_in_all_modes(u32 start, const Setup& setup) {
  const bool kept = keeps_callers_registers(start);
  const Outcome ref = run(start, Mode::plain, setup);
  if (!ref.finished) return testing::AssertionFailure() << "the plain run did not return to 0x1000";
  if (kept && !ref.handed_on)
    if (testing::AssertionResult r = callers_registers_kept(start, ref.entry, ref.ctx); !r)
      return testing::AssertionFailure() << "plain: " << r.message();
  for (Mode m : {Mode::depth192, Mode::forced_leave}) {
    const Outcome o = run(start, m, setup);
    const char* name = mode_name(m);
    if (!o.finished) return testing::AssertionFailure() << name << ": did not return to 0x1000";
    if (kept && !o.handed_on)
      if (testing::AssertionResult r = callers_registers_kept(start, o.entry, o.ctx); !r)
        return testing::AssertionFailure() << name << ": " << r.message();
    if (!same_context(ref.ctx, o.ctx))
      return testing::AssertionFailure() << name << ": registers differ:" << describe_registers(ref.ctx, o.ctx);
    if (ref.memory != o.memory) return testing::AssertionFailure() << name << ": memory differs";
    if (ref.calls.size() != o.calls.size())
      return testing::AssertionFailure() << name << ": " << o.calls.size() << " stub calls, plain made "
                                         << ref.calls.size();
    for (size_t i = 0; i < ref.calls.size(); ++i)
      if (!ref.calls[i].same_but_depth(o.calls[i]))
        return testing::AssertionFailure() << name << ": stub call " << i << " differs";
    if (ref.cycles != o.cycles)
      return testing::AssertionFailure() << name << ": charged " << o.cycles << " cycles, plain " << ref.cycles;
  }
  return testing::AssertionSuccess();
}

namespace {

// The unit a partial sweep enters, and its entries: one plain function can
// stand in for the unit only through these.
UnitFn g_subset_unit = nullptr;
u32 g_subset_count = 0;
std::vector<u32> g_subset;

void enter_subset(EeContext& c, u32 e, u32 d) {
  // Maps the sweep's numbering to the unit's: with entries {0, 5, 9}, 2 enters 9. 0 stays 0 and 3
  // becomes the unit's count plus one, so the sweep's closing check still meets the unit's own
  // refusal.
  g_subset_unit(c, e >= 1 && e < g_subset.size() ? g_subset[e] : (e == 0 ? 0 : g_subset_count + 1), d);
}

}  // namespace

std::vector<std::string> sweep_entries(UnitFn unit, const u32* addresses, u32 count, const std::vector<u32>& entries,
                                       const Setup& setup) {
  if (entries.empty()) return {"entry list: empty (entries[0] is unused)"};
  // A placeholder, as `sweep` numbers its addresses from 1.
  std::vector<u32> at = {0};
  for (std::size_t i = 1; i < entries.size(); ++i) {
    if (entries[i] < 1 || entries[i] > count)
      return {"entry list: " + std::to_string(entries[i]) + " is not an entry of the unit"};
    at.push_back(addresses[entries[i]]);
  }
  // Set after the list has been checked, so the early returns leave no subset behind;
  // `enter_subset` needs these until the sweep ends.
  g_subset_unit = unit;
  g_subset_count = count;
  g_subset = entries;
  std::vector<std::string> failures = sweep(&enter_subset, at.data(), static_cast<u32>(at.size() - 1), setup);
  g_subset_unit = nullptr;
  g_subset.clear();
  return failures;
}

testing::AssertionResult no_failures(const std::vector<std::string>& failures) {
  if (failures.empty()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << failures.size() << " failures, first: " << failures.front();
}

std::vector<std::string> misses(const std::vector<std::string>& lines, std::initializer_list<const char*> expected) {
  std::vector<std::string> found;
  for (const std::string& line : lines) {
    const bool miss = line.rfind("[ee] no translated code", 0) == 0;
    bool halt = line.rfind("[ee] halted", 0) == 0;
    // An expected line must match in full, and it excuses a halt alone: a line about missing code
    // is collected regardless.
    for (const char* e : expected) halt = halt && line != e;
    if (miss || halt) found.push_back(line);
  }
  return found;
}

testing::AssertionResult no_code_at(std::initializer_list<u32> pcs) {
  for (const u32 pc : pcs) {
    reset_run();
    EeContext& c = ps2::live_context;
    c.gpr[31].lo = 0x1000;
    c.pc = pc;
    testsupport::StderrCapture err;
    ee_dispatch(c, 0, 0);
    const auto lines = err.lines();
    char head[48];
    std::snprintf(head, sizeof head, "[ee] no translated code at 0x%08X", pc);
    std::ostringstream where;
    where << "0x" << std::hex << pc << ": ";
    if (lines.empty()) return testing::AssertionFailure() << where.str() << "nothing on stderr";
    if (lines[0].rfind(head, 0) != 0) return testing::AssertionFailure() << where.str() << lines[0];
    if (!ps2::is_halted()) return testing::AssertionFailure() << where.str() << "the run did not halt";
  }
  // Clears the halt that the last address caused, so that the next run can start.
  reset_run();
  return testing::AssertionSuccess();
}

std::vector<std::string> sweep(UnitFn unit, const u32* addresses, u32 count, const Setup& setup) {
  std::vector<std::string> failures;
  for (u32 e = 1; e <= count; ++e) {
    reset_run();
    EeContext& c = ps2::live_context;
    g_sweep_address = addresses[e];
    if (setup.init) setup.init(c);
    g_sweep_address = 0;
    g_stores.clear();  // the set-up's own are not the entry's
    const u32 sp = static_cast<u32>(c.gpr[29].lo);
    c.gpr[31].lo = 0x1000;
    c.pc = addresses[e];
    const EeContext entry = c;
    ps2::run_state.save_due = true;
    set_budget(c, -1);
    g_forced = true;
    // Called directly and not through the dispatcher, so that the entry number itself is tested.
    // The negative budget makes it leave at its first check, and the loop below resumes it.
    unit(c, e, 192);
    g_forced = false;
    std::ostringstream where;
    where << "entry " << e << " (0x" << std::hex << addresses[e] << ")";
    // The first label logged must be the entry's own address; otherwise the address table and the
    // unit's numbering disagree, and driving on would tell nothing.
    if (g_probes.empty() || g_probes.front() != addresses[e]) {
      failures.push_back(where.str() + ": did not start at its label");
      continue;
    }
    Outcome out;
    drive_loop(192, true, setup.max_dispatches, out);
    // A halt counts as an end here, because an entry started with made-up registers may well run
    // into one.
    if (!out.finished && !out.halted) failures.push_back(where.str() + ": did not end within the bound");
    if (out.finished && keeps_callers_registers(addresses[e]) && !handed_on_open_frame(entry, c))
      if (testing::AssertionResult r = callers_registers_kept(addresses[e], entry, c); !r)
        failures.push_back(where.str() + ": " + r.message());
    // Covers the whole list, so stores made by the direct call are checked along with those of the
    // loop.
    for (const std::string& f : stray_stores(g_stores, setup.writes, sp, setup.frame))
      failures.push_back(where.str() + ": " + f);
  }
  // Entry 0 and N + 1 are refused.
  for (u32 e : {0u, count + 1}) {
    reset_run();
    testsupport::StderrCapture quiet;
    unit(ps2::live_context, e, 0);
    const auto lines = quiet.lines();
    // A refusal shows in three ways, all required: the halt reason, an odd pc and a message as the
    // first line on stderr.
    if (ps2::halt_reason() != "bad entry" || (ps2::live_context.pc & 1u) == 0 || lines.empty() ||
        lines[0].rfind("[ee] bad entry into unit ", 0) != 0)
      failures.push_back("entry " + std::to_string(e) + ": not refused as a bad entry");
  }
  reset_run();
  return failures;
}

}  // namespace harness
