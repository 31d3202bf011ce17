#pragma once
// The authoring kit for translated units. A unit is written as guest addresses
// and control forms; entry numbers, the entry table, block charges, budget
// checks, the call depth rule and the return tests all follow from the
// addresses at compile time, so a unit cannot disagree with its entry list.
//
// Layout of a unit file:
//
//   #define ROUTINES(X) X(0x340000, 0x340004) X(0x340004, 0x340070) ...
//   TU_UNIT_BEGIN(00340000, ROUTINES)
//   TU_ROUTINE(0x340000)
//     TU_ENTRY(0x340000)  ...guest instructions as C++...
//     TU_JR_RA(0x340008, delay slot)
//   TU_ROUTINE_END
//   ...
//   TU_UNIT_END(00340000)
//
// Guest values never live in host locals across a call, a budget check or a
// system call: every control form that can leave the host frame also ends
// the C++ block, so a local declared in a block cannot be used past it.

#include <array>
#include <cstddef>
#include <iterator>

#include "runtime/budget.h"
#include "runtime/cop.h"
#include "runtime/dispatch.h"
#include "runtime/ee_context.h"
#include "runtime/types.h"
#include "runtime/unit_abi.h"

namespace kit {

inline constexpr u32 kUnitBytes = 0x4000;
inline constexpr u32 kUnitWords = kUnitBytes / 4;
inline constexpr u32 kMaxCallDepth = 191;  // deepest depth that still calls
inline constexpr u32 kNoBlock = 0xFFFFFFFFu;

// Whether an entry address was read from the routine descriptions or placed
// to fit the stated counts and numbers.
enum class Origin : u8 { stated, placed };

enum class Kind : u8 {
  unspecified,
  call_target,
  return_point,
  loop_head,
  jump_target,
  code_constant,
  dispatch_only,
  syscall_return,  // the address after a SYSCALL
  other,
};

// A routine whose instruction layout was placed to fit the stated entries and
// costs, with the charges that follow from it: data kept beside the unit.
struct PlacedLayout {
  u32 start;
  const char* what;
};

// A routine described to change a register its callers keep (s0-s7, gp,
// sp, fp, f20-f31), with the reason: data beside its family's list, which
// only the tests' harness reads. Bit r of `gprs` is general register r, bit
// f of `fprs` float register f; bit r of `uppers` lets only bits 64-127 of
// general register r change.
struct SavedChange {
  u32 routine;  // the address a run enters
  u32 gprs;
  u32 fprs;
  const char* why;
  u32 uppers = 0;
};

struct Entry {
  u32 addr;
  Origin origin = Origin::stated;
  Kind kind = Kind::unspecified;
  u32 site = 0;  // for a return point: its call site, where the text gives it
};

// Short names for entry lists written as data.
namespace ek {
inline constexpr Origin S = Origin::stated;
inline constexpr Origin P = Origin::placed;
inline constexpr Kind NONE = Kind::unspecified;
inline constexpr Kind CALL = Kind::call_target;
inline constexpr Kind RET = Kind::return_point;
inline constexpr Kind LOOP = Kind::loop_head;
inline constexpr Kind JUMP = Kind::jump_target;
inline constexpr Kind SYS = Kind::syscall_return;
inline constexpr Kind OTHER = Kind::other;
}  // namespace ek

// Calls of these non-constexpr functions at compile time are the kit's error
// messages: the compiler names the function.
void address_is_not_an_entry_of_its_unit();
void block_charge_is_not_positive();
void code_before_the_first_label();
void routine_spans_overlap_or_leave_the_unit();
void routine_start_is_not_an_entry();
void annex_overlaps_a_routine_or_leaves_the_unit();
void annex_starts_at_an_entry_or_holds_a_call_target();

template <std::size_t N>
constexpr bool strictly_ascending(const Entry (&list)[N]) {
  for (std::size_t i = 1; i < N; ++i)
    if (list[i].addr <= list[i - 1].addr) return false;
  return true;
}

template <std::size_t N>
constexpr bool word_aligned(const Entry (&list)[N]) {
  for (const Entry& e : list)
    if (e.addr & 3u) return false;
  return true;
}

template <std::size_t N>
constexpr bool inside_unit(const Entry (&list)[N], u32 base) {
  for (const Entry& e : list)
    if (e.addr < base || e.addr - base >= kUnitBytes) return false;
  return true;
}

template <std::size_t N>
constexpr std::array<u16, kUnitWords> make_table(const Entry (&list)[N], u32 base) {
  std::array<u16, kUnitWords> t{};
  for (std::size_t i = 0; i < N; ++i) t[(list[i].addr - base) / 4] = static_cast<u16>(i + 1);
  return t;
}

template <std::size_t N>
constexpr std::array<u32, N + 1> make_addresses(const Entry (&list)[N]) {
  std::array<u32, N + 1> a{};
  for (std::size_t i = 0; i < N; ++i) a[i + 1] = list[i].addr;
  return a;
}

template <std::size_t N>
constexpr std::size_t count_placed(const Entry (&list)[N]) {
  std::size_t n = 0;
  for (const Entry& e : list) n += e.origin == Origin::placed;
  return n;
}

// What every unit with an entry list knows about itself. A unit's list lives
// in a header of its own so that callers in other units resolve entry numbers
// at compile time.
template <u32 Base, u32 Count, const auto& List>
struct UnitBase {
  static constexpr bool built = true;
  static constexpr u32 base = Base;
  static constexpr u32 count = Count;
  static_assert(Base % kUnitBytes == 0, "a unit's base is a multiple of 0x4000");
  static_assert(std::size(List) == Count, "the entry list does not hold the unit's entry count");
  static_assert(strictly_ascending(List), "the entry list is not strictly ascending (unsorted or repeated address)");
  static_assert(word_aligned(List), "the entry list holds an odd or unaligned address");
  static_assert(inside_unit(List, Base), "the entry list holds an address outside the unit's 0x4000 bytes");
  static constexpr const auto& entries = List;
  static constexpr std::array<u16, kUnitWords> table = make_table(List, Base);
  static constexpr std::array<u32, Count + 1> addr = make_addresses(List);  // by entry number
  static constexpr std::size_t placed = count_placed(List);
};

// Units without a list are not built: calls into them go through the dispatcher.
template <u32 Base>
struct UnitInfo {
  static constexpr bool built = false;
};

template <u32 Base>
constexpr u16 entry_number(u32 addr) {
  if (addr < Base || addr - Base >= kUnitBytes || (addr & 3u)) return 0;
  return UnitInfo<Base>::table[(addr - Base) / 4];
}

// The entry number of an address, or a build error when it has none.
template <u32 Base>
consteval u16 entry_of(u32 addr) {
  const u16 e = entry_number<Base>(addr);
  if (e == 0) address_is_not_an_entry_of_its_unit();
  return e;
}

constexpr u32 unit_of(u32 addr) { return addr & ~(kUnitBytes - 1); }

// Cycles of a block that starts at `first` and ends with the instruction at
// `last` plus `extra` words (the delay slot, a guard's BREAK).
consteval i32 block_charge(u32 first, u32 last, u32 extra) {
  if (first == kNoBlock) code_before_the_first_label();
  if (last < first || ((last - first) & 3u)) block_charge_is_not_positive();
  const i32 n = static_cast<i32>((last - first) / 4 + extra);
  if (n <= 0) block_charge_is_not_positive();
  return n;
}

// Cycles of a block that falls into a label at `next` (0 when no instructions).
consteval i32 fall_charge(u32 first, u32 next) {
  if (first == kNoBlock || next <= first) return 0;
  return static_cast<i32>((next - first) / 4);
}

struct Routine {
  u32 start;
  u32 end;  // first address past the routine
  StepFn fn;
  // A second range of the same host function (empty for most routines):
  // code reached only by the routine's own jump, with other routines between.
  u32 annex_start = 0;
  u32 annex_end = 0;
};

// A routine's annex, declared with TU_ANNEX before the unit's list is built.
template <u32 Start>
struct Annex {
  static constexpr u32 start = 0;
  static constexpr u32 end = 0;
};

template <u32 Start>
constexpr bool annex_is(u32 first, u32 past) {
  return Annex<Start>::start == first && Annex<Start>::end == past;
}

constexpr bool in_range(u32 a, u32 first, u32 end) { return a >= first && a < end; }
constexpr bool ranges_meet(u32 a0, u32 a1, u32 b0, u32 b1) { return a0 < b1 && b0 < a1; }

// Closes every routine list, so a unit whose routines are still being
// written builds with an empty list (every entry a miss).
inline constexpr Routine kListEnd{0xFFFFFFFFu, 0xFFFFFFFFu, nullptr};

template <std::size_t R>
consteval u32 routine_end(const Routine (&routines)[R], u32 start) {
  for (const Routine& r : routines)
    if (r.start == start) return r.end;
  routine_spans_overlap_or_leave_the_unit();
  return 0;
}

// Entry number → routine function; entries of routines not yet written report
// as the dispatcher's miss.
template <class Info>
Step missing_step(EeContext& ctx, u32 entry, u32) {
  ctx.pc = Info::addr[entry];
  ee_report_miss(ctx);
  return kStepDone;
}

template <class Info, std::size_t R>
consteval std::array<StepFn, Info::count + 1> routine_table(const Routine (&routines)[R]) {
  for (std::size_t i = 0; i + 1 < R; ++i) {
    const Routine& r = routines[i];
    if (r.end <= r.start || r.start < Info::base || r.end - Info::base > kUnitBytes)
      routine_spans_overlap_or_leave_the_unit();
    if (i > 0 && r.start < routines[i - 1].end) routine_spans_overlap_or_leave_the_unit();
    if (entry_number<Info::base>(r.start) == 0) routine_start_is_not_an_entry();
  }
  for (std::size_t i = 0; i + 1 < R; ++i) {
    const Routine& r = routines[i];
    if (r.annex_start == r.annex_end) continue;
    if (r.annex_end < r.annex_start || r.annex_start < Info::base || r.annex_end - Info::base > kUnitBytes)
      annex_overlaps_a_routine_or_leaves_the_unit();
    for (std::size_t j = 0; j + 1 < R; ++j) {
      const Routine& q = routines[j];
      if (ranges_meet(r.annex_start, r.annex_end, q.start, q.end) ||
          (j != i && ranges_meet(r.annex_start, r.annex_end, q.annex_start, q.annex_end)))
        annex_overlaps_a_routine_or_leaves_the_unit();
    }
    // It has no entry of its own; its return points and loop heads are the
    // routine's cases, but a call target there would be a routine.
    if (entry_number<Info::base>(r.annex_start) != 0) annex_starts_at_an_entry_or_holds_a_call_target();
    for (u32 e = 1; e <= Info::count; ++e)
      if (in_range(Info::addr[e], r.annex_start, r.annex_end) && Info::entries[e - 1].kind == Kind::call_target)
        annex_starts_at_an_entry_or_holds_a_call_target();
  }
  std::array<StepFn, Info::count + 1> t{};
  t[0] = &missing_step<Info>;
  for (u32 e = 1; e <= Info::count; ++e) {
    t[e] = &missing_step<Info>;
    for (const Routine& r : routines)
      if (in_range(Info::addr[e], r.start, r.end) || in_range(Info::addr[e], r.annex_start, r.annex_end))
        t[e] = r.fn;
  }
  return t;
}

// The unit's dispatcher record.
template <class Info>
constexpr UnitRecord record() {
  return UnitRecord{Info::base, kUnitBytes, Info::fn, Info::table.data(), Info::step};
}

// The budget check of a taken backward transfer: true means leave now, with
// the target as the resume point and the unwind bit set.
inline bool leave_at(EeContext& ctx, u32 target) {
  if (ctx.budget >= 0) return false;
  if (!ps2::budget_expired(ctx)) return false;
  ctx.pc = target | 1u;
  return true;
}

// A transfer out of the current routine function that is not a call: into
// another routine of the unit, into another unit, or to the dispatcher.
// A jump or branch must name an entry; a fall-through into an address with no
// code reports the miss through the dispatcher.
template <class Self, u32 Target, bool FallThrough>
Step transfer(EeContext& ctx) {
  constexpr u32 tb = unit_of(Target);
  if constexpr (tb == Self::base) {
    constexpr u16 e = entry_number<tb>(Target);
    if constexpr (e != 0) {
      return Step{Self::routine_of[e], e};
    } else {
      static_assert(FallThrough, "a jump into another routine must target an entry");
      ctx.pc = Target;
      return Step{&ee_dispatch_step, 0};
    }
  } else if constexpr (UnitInfo<tb>::built) {
    if constexpr (FallThrough && Target == tb) {
      return Step{UnitInfo<tb>::step, 1};  // running off a unit goes on at the next one's first entry
    } else {
      return Step{UnitInfo<tb>::step, entry_of<tb>(Target)};
    }
  } else {
    ctx.pc = Target;
    return Step{&ee_dispatch_step, 0};
  }
}

// A direct call (JAL) at the new depth.
template <class Self, u32 Target>
void call(EeContext& ctx, u32 depth) {
  constexpr u32 tb = unit_of(Target);
  if constexpr (tb == Self::base) {
    constexpr u16 e = entry_of<tb>(Target);
    run_steps(ctx, Self::routine_of[e], e, depth);
  } else if constexpr (UnitInfo<tb>::built) {
    // The unit's step directly, with its trampoline inlined here.
    run_steps(ctx, UnitInfo<tb>::step, entry_of<tb>(Target), depth);
  } else {
    ctx.pc = Target;
    ee_dispatch(ctx, 0, depth);
  }
}

// JR through a register: an entry of this unit continues without the
// dispatcher; anything else leaves through it.
template <class Self>
inline u16 own_entry(u32 target) {
  const u32 off = target - Self::base;
  if (off >= kUnitBytes || (target & 3u)) return 0;
  return Self::Info::table[off >> 2];
}

// An entry routed to a routine whose body has no label for it.
template <class Self>
Step stray_entry(EeContext& ctx, u32 entry) {
  ctx.pc = entry <= Self::Info::count ? Self::Info::addr[entry] : 0;
  ee_report_miss(ctx);
  return kStepDone;
}

}  // namespace kit

// Probed builds (the tests', and the dev program's) compile units with a
// probe at every label and a frame for each run of a routine function, so
// that the harness sees a label reached twice in one activation. The hooks
// are null until a harness installs its own (generated/units/common/
// probe_hooks.cpp defines them), so a program that links probed units pays
// a test and a not-taken branch; production has none.
#ifdef TARNVIK_KIT_PROBES
namespace kit {
extern void (*probe_hook)(EeContext&, u32 addr);
// +1 as a run of a routine function starts, -1 as it ends.
extern void (*probe_frame_hook)(int step);
struct ProbeFrame {
  ProbeFrame() {
    if (probe_frame_hook) [[unlikely]] probe_frame_hook(1);
  }
  ~ProbeFrame() {
    if (probe_frame_hook) [[unlikely]] probe_frame_hook(-1);
  }
  ProbeFrame(const ProbeFrame&) = delete;
  ProbeFrame& operator=(const ProbeFrame&) = delete;
};
}  // namespace kit
#define TU_PROBE_(a)                                              \
  {                                                               \
    if (kit::probe_hook) [[unlikely]] kit::probe_hook(c, a);      \
  }
#define TU_PROBE_FRAME_ kit::ProbeFrame kit_probe_frame;
// The frame wait's fast-forward, which a test may replace to script its answers.
namespace kit {
extern u32 (*frame_wait_hook)(EeContext&, u32 depth);
}  // namespace kit
#define TU_FRAME_WAIT_HOOK kit::frame_wait_hook
#else
#define TU_PROBE_(a)
#define TU_PROBE_FRAME_
#define TU_FRAME_WAIT_HOOK ps2::fast_forward_wait_loop
#endif

// ---- unit frame --------------------------------------------------------

#define TU_DECLARE_ROUTINE_(start, end) static Step r_##start(EeContext&, u32, u32);
#define TU_ROUTINE_ROW_(first, past) \
  kit::Routine{first, past, &r_##first, kit::Annex<first>::start, kit::Annex<first>::end},

// Gives the routine at `owner` the range of `SPAN`, a list of one row
// X(first, end): code of its host function outside its own range.
#define TU_ANNEX_START_(first, past) first
#define TU_ANNEX_END_(first, past) past
#define TU_ANNEX(owner, SPAN)                               \
  template <>                                               \
  struct kit::Annex<owner> {                                \
    static constexpr u32 start = SPAN(TU_ANNEX_START_);     \
    static constexpr u32 end = SPAN(TU_ANNEX_END_);         \
    static_assert(start < end, "an empty annex");           \
  };

// Declares the unit's list-based identity: its function, its step and the
// entry list, with the count checked.
#define TU_UNIT_ENTRIES(hex8, count, list)                                   \
  void unit_##hex8(EeContext&, u32, u32);                                    \
  Step unit_##hex8##_step(EeContext&, u32, u32);                             \
  template <>                                                                \
  struct kit::UnitInfo<0x##hex8> : kit::UnitBase<0x##hex8, count, list> {    \
    static constexpr UnitFn fn = &unit_##hex8;                               \
    static constexpr StepFn step = &unit_##hex8##_step;                      \
  };

// A stated entry number, held at compile time.
#define TU_PIN(hex8, addr, number) \
  static_assert(kit::entry_number<0x##hex8>(addr) == (number), "entry number of " #addr " moved");

#define TU_UNIT_BEGIN(hex8, ROUTINES)                                                         \
  namespace tu_##hex8 {                                                                       \
  ROUTINES(TU_DECLARE_ROUTINE_)                                                               \
  inline constexpr kit::Routine kRoutines[] = {ROUTINES(TU_ROUTINE_ROW_) kit::kListEnd};     \
  struct Self {                                                                               \
    using Info = kit::UnitInfo<0x##hex8>;                                                     \
    static_assert(Info::built, "the unit's entry list header is not included");               \
    static constexpr u32 base = 0x##hex8;                                                     \
    static constexpr std::array<StepFn, Info::count + 1> routine_of =                         \
        kit::routine_table<Info>(kRoutines);                                                  \
  };

#define TU_UNIT_END(hex8)                                                   \
  }                                                                         \
  Step unit_##hex8##_step(EeContext& c, u32 entry, u32 depth) {             \
    using S = tu_##hex8::Self;                                              \
    if (entry - 1u > S::Info::count - 1u) {                                 \
      ee_bad_entry(c, S::base);                                             \
      return kStepDone;                                                     \
    }                                                                       \
    return S::routine_of[entry](c, entry, depth);                           \
  }                                                                         \
  void unit_##hex8(EeContext& c, u32 entry, u32 depth) {                    \
    run_steps(c, &unit_##hex8##_step, entry, depth);                        \
  }

// A unit with an entry list and none of its routines written yet: every
// entry reports as the dispatcher's miss, 0 and N + 1 as bad entries.
#define TU_UNIT_UNWRITTEN(hex8)                                              \
  Step unit_##hex8##_step(EeContext& c, u32 entry, u32) {                    \
    using Info = kit::UnitInfo<0x##hex8>;                                    \
    if (entry - 1u > Info::count - 1u) {                                     \
      ee_bad_entry(c, Info::base);                                           \
      return kStepDone;                                                      \
    }                                                                        \
    return kit::missing_step<Info>(c, entry, 0);                             \
  }                                                                          \
  void unit_##hex8(EeContext& c, u32 entry, u32 depth) {                     \
    run_steps(c, &unit_##hex8##_step, entry, depth);                         \
  }

// One guest routine: one host function, its entries cases of one switch.
#define TU_ROUTINE(start)                                                             \
  static_assert(kit::annex_is<start>(0, 0), "a routine with an annex takes TU_ROUTINE_WITH_ANNEX"); \
  TU_ROUTINE_HEAD_(start, 0u, 0u)

// A routine whose host function also holds its annex [annex_start,
// annex_end) (see TU_ANNEX): labels and targets in either range are inside.
#define TU_ROUTINE_WITH_ANNEX(start, annex_start, annex_end)                          \
  static_assert(kit::annex_is<start>(annex_start, annex_end),                          \
                "the annex differs from the one the list declares");                 \
  TU_ROUTINE_HEAD_(start, annex_start, annex_end)

#define TU_ROUTINE_HEAD_(start, annex_start, annex_end)                    \
  static Step r_##start(EeContext& c, u32 entry, u32 depth) {              \
    constexpr u32 kit_rstart = start;                                      \
    constexpr u32 kit_rend = kit::routine_end(kRoutines, start);           \
    constexpr u32 kit_astart = annex_start;                                \
    constexpr u32 kit_aend = annex_end;                                    \
    /* code written last ends at the higher range's end */                 \
    constexpr u32 kit_last_end = kit_aend > kit_rend ? kit_aend : kit_rend; \
    constexpr StepFn kit_self = &r_##start;                                \
    bool kit_hook_skip = false; /* a fast-forward hook declined this loop */ \
    (void)depth;                                                           \
    (void)kit_self;                                                        \
    (void)kit_last_end;                                                    \
    (void)kit_hook_skip;                                                   \
    TU_PROBE_FRAME_                                                        \
  kit_top:                                                                 \
    switch (entry) {                                                       \
      default:                                                             \
        return kit::stray_entry<Self>(c, entry);                           \
        {                                                                  \
          /* no ';': a statement before the first label does not build */  \
          constexpr u32 kit_blk = kit::kNoBlock

// The end of a routine falls into whatever follows it.
#define TU_ROUTINE_END       \
  TU_FALL_OUT(kit_last_end)  \
  TU_ROUTINE_CLOSE

// The end of a routine whose last word returns or jumps: nothing falls out,
// so a routine ending at its unit's end does not refer to the next unit.
#define TU_ROUTINE_CLOSE \
  }                      \
  }                      \
  return kStepDone;      \
  }

// ---- blocks and labels ---------------------------------------------------

#define TU_CHARGE_(n) c.budget -= (n);

#define TU_OPEN_(a)              \
  {                              \
    constexpr u32 kit_blk = (a); \
    (void)kit_blk;

// Starts with the ';' that ends the routine head's declaration (see TU_ROUTINE).
#define TU_FALL_INTO_(a)                                                          \
  ;                                                                               \
  static_assert(kit_blk == kit::kNoBlock || (a) >= kit_blk, "label before the block it ends"); \
  if constexpr (kit::fall_charge(kit_blk, a) > 0) {                                \
    TU_CHARGE_(kit::fall_charge(kit_blk, a))                                       \
  }

#define TU_INSIDE_(a) (kit::in_range(a, kit_rstart, kit_rend) || kit::in_range(a, kit_astart, kit_aend))
#define TU_IN_ROUTINE_(a) static_assert(TU_INSIDE_(a), "label outside its routine");

// An entry of the unit: a case of the routine's switch and a jump label.
#define TU_ENTRY(a)                               \
  TU_FALL_INTO_(a)                                \
  }                                               \
  [[fallthrough]];                                \
  case kit::entry_of<Self::base>(a):              \
  lbl_##a:                                        \
  TU_PROBE_(a)                                    \
  TU_OPEN_(a)                                     \
  TU_IN_ROUTINE_(a)

// A branch or jump target inside the routine that is no entry.
#define TU_LABEL(a)                                                                      \
  TU_FALL_INTO_(a)                                                                       \
  }                                                                                      \
  lbl_##a:                                                                               \
  TU_PROBE_(a)                                                                           \
  TU_OPEN_(a)                                                                            \
  TU_IN_ROUTINE_(a)                                                                      \
  static_assert(kit::entry_number<Self::base>(a) == 0, "an entry takes TU_ENTRY, not TU_LABEL");

// Ends the current block and opens the one that follows a transfer's delay slot.
#define TU_NEXT_(a) \
  }                 \
  TU_OPEN_(a)

// ---- transfers -------------------------------------------------------------

// Taken path to a label of this routine; a backward target checks the budget.
#define TU_GO_(site, target)                                                             \
  static_assert(TU_INSIDE_(target), "target outside the routine: use the X form");        \
  static_assert((target) > (site) || kit::entry_number<Self::base>(target) != 0,        \
                "a loop head must be an entry");                                         \
  if constexpr ((target) <= (site)) {                                                    \
    if (kit::leave_at(c, target)) return kStepDone;                                      \
  }                                                                                      \
  goto lbl_##target;

// Taken path out of the routine function, through the trampoline.
#define TU_GO_OUT_(site, target)                                                  \
  static_assert(!TU_INSIDE_(target), "target inside the routine: use the plain form"); \
  if constexpr ((target) <= (site)) {                                             \
    if (kit::leave_at(c, target)) return kStepDone;                               \
  }                                                                               \
  return kit::transfer<Self, target, false>(c);

// The coverage build records each branch's outcome here (twin_coverage.h);
// elsewhere it is nothing.
#ifndef TU_COV_BRANCH_
#define TU_COV_BRANCH_(site, op, text, taken)
#endif

// Conditional branch: the condition is read before the delay slot, the block
// is charged before the delay slot runs.
#define TU_BRANCH_(site, cond, likely, GO, target, ...)           \
  {                                                               \
    const bool kit_taken = (cond);                                \
    TU_COV_BRANCH_(site, "b", #cond, kit_taken)                   \
    TU_CHARGE_(kit::block_charge(kit_blk, site, 2))               \
    if (!(likely) || kit_taken) {                                 \
      __VA_ARGS__;                                                \
    }                                                             \
    if (kit_taken) {                                              \
      GO(site, target)                                            \
    }                                                             \
  }                                                               \
  TU_NEXT_((site) + 8)

#define TU_B(site, cond, target, ...) TU_BRANCH_(site, cond, false, TU_GO_, target, __VA_ARGS__)
#define TU_BL(site, cond, target, ...) TU_BRANCH_(site, cond, true, TU_GO_, target, __VA_ARGS__)
#define TU_BX(site, cond, target, ...) TU_BRANCH_(site, cond, false, TU_GO_OUT_, target, __VA_ARGS__)
#define TU_BLX(site, cond, target, ...) TU_BRANCH_(site, cond, true, TU_GO_OUT_, target, __VA_ARGS__)

// J: inside the routine, or out of it; the code after it opens at `next`
// (past the delay slot, or at the slot when it is an entry of its own).
#define TU_JUMP_(site, GO, target, next, ...)         \
  {                                                   \
    TU_CHARGE_(kit::block_charge(kit_blk, site, 2))   \
    __VA_ARGS__;                                      \
    GO(site, target)                                  \
  }                                                   \
  TU_NEXT_(next)

#define TU_J(site, target, ...) TU_JUMP_(site, TU_GO_, target, (site) + 8, __VA_ARGS__)
#define TU_JX(site, target, ...) TU_JUMP_(site, TU_GO_OUT_, target, (site) + 8, __VA_ARGS__)

// J inside the routine whose delay slot is an entry of its own (entered
// there, the slot runs on into what follows): the slot's instruction is
// `__VA_ARGS__`, and the code at the entry repeats it.
#define TU_J_SLOT_ENTRY(site, target, ...) TU_JUMP_(site, TU_GO_, target, (site) + 4, __VA_ARGS__)

// Falls out of the routine into the code at `next`.
#define TU_FALL_OUT(next)                                  \
  TU_FALL_INTO_(next)                                      \
  return kit::transfer<Self, next, true>(c);

// Direct call: link, delay slot, the depth rule, the call, the return test,
// and the return point as an entry of its own.
#define TU_CALL_(site, target, ...)                                       \
  {                                                                       \
    TU_CHARGE_(kit::block_charge(kit_blk, site, 2))                       \
    c.gpr[31].lo = (site) + 8u;                                           \
    __VA_ARGS__;                                                          \
    if (depth > kit::kMaxCallDepth) {                                     \
      c.pc = (target);                                                    \
      return kStepDone;                                                   \
    }                                                                     \
    kit::call<Self, target>(c, depth + 1);                                \
    if (c.pc != (site) + 8u) return kStepDone;                            \
  }

#define TU_JAL(site, target, ...)                     \
  TU_CALL_(site, target, __VA_ARGS__)                 \
  }                                                   \
  [[fallthrough]];                                \
  case kit::entry_of<Self::base>((site) + 8):         \
  TU_PROBE_((site) + 8)                               \
  TU_OPEN_((site) + 8)

// A JAL whose return point is also a branch target: the return point is
// spelled out so that it can carry a label (checked to follow the delay slot).
#define TU_JAL_JOIN(site, ret, target, ...)                                      \
  static_assert((ret) == (site) + 8, "the return point follows the delay slot"); \
  TU_CALL_(site, target, __VA_ARGS__)                                            \
  TU_NEXT_(ret)                                                                  \
  TU_ENTRY(ret)

// A JAL in the unit's next-to-last word: its return point is the next unit's
// first entry.
#define TU_JAL_END(site, target, ...)                                           \
  static_assert((site) + 8 == Self::base + kit::kUnitBytes, "not the unit's next-to-last word"); \
  TU_CALL_(site, target, __VA_ARGS__)                                           \
  return kit::transfer<Self, (site) + 8, true>(c);                              \
  TU_NEXT_((site) + 8)

// A JAL whose delay slot is an entry of its own: entered there, the slot's
// instruction (`__VA_ARGS__`, repeated at the entry) runs on into the return
// point without a call. The slot and the return point are spelled out so that
// they can carry labels.
#define TU_JAL_SLOT_ENTRY(site, slot, ret, target, ...)                          \
  static_assert((slot) == (site) + 4, "the slot follows the call");              \
  static_assert((ret) == (site) + 8, "the return point follows the delay slot"); \
  TU_CALL_(site, target, __VA_ARGS__)                                            \
  goto lbl_##ret;                                                                \
  TU_NEXT_(slot)                                                                 \
  TU_ENTRY(slot)                                                                 \
  __VA_ARGS__;                                                                   \
  TU_ENTRY(ret)

// JALR rd, rs: the call goes through the dispatcher at depth + 1.
#define TU_JALR_CALL_(site, rd, rs, ...)                                \
  {                                                                     \
    const u32 kit_target = static_cast<u32>(c.gpr[rs].lo);              \
    TU_CHARGE_(kit::block_charge(kit_blk, site, 2))                     \
    c.gpr[rd].lo = (site) + 8u;                                         \
    __VA_ARGS__;                                                        \
    c.pc = kit_target;                                                  \
    ee_call_indirect(c, kit_target, depth + 1);                         \
    if (c.pc != (site) + 8u) return kStepDone;                          \
  }

// A JALR whose return point is also a branch target (see TU_JAL_JOIN).
#define TU_JALR_JOIN(site, ret, rd, rs, ...)                                     \
  static_assert((ret) == (site) + 8, "the return point follows the delay slot"); \
  TU_JALR_CALL_(site, rd, rs, __VA_ARGS__)                                       \
  TU_NEXT_(ret)                                                                  \
  TU_ENTRY(ret)

#define TU_JALR(site, rd, rs, ...)                                      \
  TU_JALR_CALL_(site, rd, rs, __VA_ARGS__)                              \
  }                                                                     \
  [[fallthrough]];                                \
  case kit::entry_of<Self::base>((site) + 8):                           \
  TU_PROBE_((site) + 8)                                                 \
  TU_OPEN_((site) + 8)

// SYSCALL: the block is charged up to the instruction before it; the
// SYSCALL itself only when execution goes on here. The next address is an
// entry, where a switched-away thread resumes.
#define TU_SYSCALL(site)                                             \
  {                                                                  \
    if constexpr (kit::fall_charge(kit_blk, site) > 0) {             \
      TU_CHARGE_(kit::fall_charge(kit_blk, site))                    \
    }                                                                \
    c.pc = (site) + 4u;                                              \
    ee_syscall(c, (site));                                           \
    if (c.pc != (site) + 4u) return kStepDone;                       \
    TU_CHARGE_(1)                                                    \
  }                                                                  \
  }                                                                  \
  [[fallthrough]];                                                   \
  case kit::entry_of<Self::base>((site) + 4):                        \
  TU_PROBE_((site) + 4)                                              \
  TU_OPEN_((site) + 4)

// JR ra: set the pc and return; the caller's return test takes over.
#define TU_RETURN_RA_(site, ...)                                 \
  {                                                              \
    const u32 kit_target = static_cast<u32>(c.gpr[31].lo);       \
    TU_CHARGE_(kit::block_charge(kit_blk, site, 2))              \
    __VA_ARGS__;                                                 \
    c.pc = kit_target;                                           \
    return kStepDone;                                            \
  }
#define TU_JR_RA(site, ...)          \
  TU_RETURN_RA_(site, __VA_ARGS__)   \
  TU_NEXT_((site) + 8)

// JR ra whose delay slot is an entry of its own (entered there, the slot runs
// on into what follows): the slot's instruction is `__VA_ARGS__`, and the
// code at the entry repeats it.
#define TU_JR_RA_SLOT_ENTRY(site, ...) \
  TU_RETURN_RA_(site, __VA_ARGS__)     \
  TU_NEXT_((site) + 4)

// JR through any other register: an entry of this unit continues in this
// activation, anything else leaves through the dispatcher. A target at or
// below the site is a backward transfer and checks the budget (a jump table
// can close a loop).
#define TU_JR(site, rs, ...)                                                 \
  {                                                                          \
    const u32 kit_target = static_cast<u32>(c.gpr[rs].lo);                   \
    TU_CHARGE_(kit::block_charge(kit_blk, site, 2))                          \
    __VA_ARGS__;                                                             \
    c.pc = kit_target;                                                       \
    if (kit_target <= (site) && kit::leave_at(c, kit_target)) return kStepDone; \
    const u16 kit_e = kit::own_entry<Self>(kit_target);                      \
    if (kit_e == 0) return Step{&ee_dispatch_step, 0};                       \
    if (Self::routine_of[kit_e] != kit_self) return Step{Self::routine_of[kit_e], kit_e}; \
    entry = kit_e;                                                           \
    goto kit_top;                                                            \
  }                                                                          \
  TU_NEXT_((site) + 8)

// A loop head that carries a fast-forward hook: `hook`(context, depth)
// answers 0 (ask again), 1 (leave, resuming at the head) or 2 (run the loop as
// translated). A 2 holds until the loop is entered anew from outside: by
// falling into the head or through an entry; its own backward branch keeps it.
#define TU_HOOKED_HEAD(a, hook)                                  \
  TU_FALL_INTO_(a)                                               \
  }                                                              \
  [[fallthrough]];                                               \
  case kit::entry_of<Self::base>(a):                             \
  kit_hook_skip = false;                                         \
  lbl_##a:                                                       \
  TU_PROBE_(a)                                                   \
  while (!kit_hook_skip) {                                       \
    const u32 kit_r = hook(c, depth);                            \
    if (kit_r == 1) {                                            \
      c.pc = (a) | 1u;                                           \
      return kStepDone;                                          \
    }                                                            \
    if (kit_r == 2) kit_hook_skip = true;                        \
  }                                                              \
  TU_OPEN_(a)                                                    \
  TU_IN_ROUTINE_(a)

// A conditional branch over a BREAK (a divide guard): the BREAK counts in the
// block and is reported when the branch is not taken; both paths go on after it.
#define TU_DIV_GUARD(site, cond, ...)                       \
  {                                                         \
    const bool kit_taken = (cond);                          \
    TU_COV_BRANCH_(site, "guard", #cond, kit_taken)         \
    TU_CHARGE_(kit::block_charge(kit_blk, site, 3))         \
    __VA_ARGS__;                                            \
    if (!kit_taken) ee_break(c, (site) + 8u);               \
  }                                                         \
  TU_NEXT_((site) + 12)

// BREAK outside a divide guard: reported, then execution goes on.
#define TU_BREAK(site) ee_break(c, site);
