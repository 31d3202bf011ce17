// The stand-ins of the units that unit 0x394000 calls (see 00394000/standins.h).
#include "tests/generated/00394000/standins.h"

#include <cstring>

#include "generated/units/common/all_entries.h"
#include "generated/units/common/game_records.h"
#include "tests/generated/common/guest_ram.h"
#include "tests/generated/common/harness.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace u17 {

Standins& standins() {
  static Standins s;
  return s;
}

void Fixture::SetUp() {
  unit_test::use_every_unit();
  harness::reset_run();
  standins().clear();
}

harness::Setup Fixture::setup(std::function<void(EeContext&)> init, harness::Spans writes,
                              std::vector<harness::Region> memory, bool marked) {
  // The 0x7000 bytes just below gp join the caller's regions.
  memory.push_back({guest_ram::ram(kGp - 0x7000), 0x7000});
  std::function<void(EeContext&)> then = [init = std::move(init)](EeContext& c) {
    standins().rewind();
    init(c);
  };
  if (marked)
    return {.init = unit_test::from_marked(kSp, kGp, std::move(then)),
            .memory = std::move(memory),
            .writes = std::move(writes)};
  // Unmarked: only sp (register 29) and gp (register 28) are set before init.
  return {.init =
              [then = std::move(then)](EeContext& c) {
                c.gpr[29].lo = kSp;
                c.gpr[28].lo = kGp;
                then(c);
              },
          .memory = std::move(memory),
          .writes = std::move(writes)};
}

// Checks the number of entries first, so an entry added to or lost from the ranges fails here
// instead of silently changing what the sweep covers.
testing::AssertionResult Fixture::sweep(std::initializer_list<std::pair<u32, u32>> ranges, u32 entries,
                                        std::function<void(EeContext&)> init, harness::Spans writes, u32 frame) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 and the unwritten callees are reported
  const std::vector<u32> mine = harness::entries_in<L>(ranges);
  // The list holds one element more than the entries counted. An empty list wraps to a huge number
  // and fails too.
  if (mine.size() - 1 != entries)
    return testing::AssertionFailure() << mine.size() - 1 << " entries in the ranges, not " << entries;
  harness::Setup s = setup(std::move(init), std::move(writes), {}, false);
  s.max_dispatches = 1000;
  s.frame = frame;
  return harness::no_failures(harness::sweep_entries<L>(mine, s));
}

namespace {

// Registers 4 to 11, the low 64 bits of each.
std::array<u64, 8> argument_registers(const EeContext& c) {
  std::array<u64, 8> a{};
  for (u32 i = 0; i < 8; ++i) a[i] = c.gpr[4 + i].lo;
  return a;
}

// Records the call; v0 from the target's answers while they last.
void record(EeContext& c, u32 target, u32 depth) {
  Standins& s = standins();
  // Arguments and stack words are copied before stub_enter gets the context, so they show what the
  // caller passed.
  FullCall call{target, argument_registers(c), {}};
  std::memcpy(call.stack.data(), guest_ram::ram(static_cast<u32>(c.gpr[29].lo)), call.stack.size());
  s.calls.push_back(call);
  // n is this call's index for the target, from 0. With answers {7, 9} the first call gets 7, the
  // second 9, and a third keeps the v0 that stub_enter left.
  const u32 n = s.asked[target]++;
  harness::stub_enter(c, target, depth);
  const auto it = s.answers.find(target);
  if (it != s.answers.end() && n < it->second.size()) c.gpr[2].lo = it->second[n];
}

}  // namespace

}  // namespace u17

void unit_00398000(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x398000>;
  namespace rq = game_records::request;
  // Entries count from 1; 0 or anything past the count is recorded as target 0.
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  u17::Standins& s = u17::standins();
  if (target == 0x398000 || target == 0x398054) {
    const u32 sp_now = static_cast<u32>(c.gpr[29].lo);
    // Taken before record and the frame pop below, both of which can change these registers.
    s.entered.push_back({target, d, c.gpr[16].lo, c.gpr[5].lo, c.gpr[3].lo, c.lo.lo, c.hi.lo, c.gpr[29].lo,
                         guest_ram::rd64(sp_now), guest_ram::rd64(sp_now + 0x10)});
    const u32 q = static_cast<u32>(c.gpr[16].lo);
    if (s.finish_on_step && target == 0x398000) guest_ram::wr16(q + rq::state.off, rq::kFinished);
  }
  u17::record(c, target, d);
  if (target == 0x398318) c.gpr[2].lo = s.purge_answer;
  // record has already counted this call, so polls = 3 answers 1, 1, then 0; polls of 0 or 1
  // answers 0 at once.
  if (target == 0x398100) c.gpr[2].lo = s.asked[target] < s.polls ? 1 : 0;
  // Does the callee's epilogue: s0 from sp, ra from sp + 0x10, a 0x20-byte frame released, then on
  // to ra. It must follow record, which reads the stack through the old sp.
  if ((target == 0x398000 || target == 0x398054) && s.pop_dispatch_frame) {
    const u32 sp_now = static_cast<u32>(c.gpr[29].lo);
    c.gpr[16].lo = guest_ram::rd64(sp_now);
    c.gpr[31].lo = guest_ram::rd64(sp_now + 0x10);
    c.gpr[29].lo = sp_now + 0x20;
    c.pc = static_cast<u32>(c.gpr[31].lo);
  }
}
HARNESS_UNIT_STEP(00398000)

void unit_00404000(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x404000>;
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  u17::Standins& s = u17::standins();
  if (target == 0x404BB8) {
    s.announce_args.push_back(u17::argument_registers(c));
    u17::record(c, target, d);
    // Set after record, so it overrides any scripted answer for this target.
    c.gpr[2].lo = s.announce_answer;
    return;
  }
  // The reply goes to the guest address in a2; an empty one leaves guest memory as it was.
  if (target == 0x405508 && !s.reply.empty())
    std::memcpy(guest_ram::ram(static_cast<u32>(c.gpr[6].lo)), s.reply.data(), s.reply.size());
  u17::record(c, target, d);
}
HARNESS_UNIT_STEP(00404000)

// Units whose calls are only recorded and answered.
#define U17_RECORDING_STANDIN(hex8)                                  \
  void unit_##hex8(EeContext& c, u32 e, u32 d) {                     \
    using I = kit::UnitInfo<0x##hex8>;                               \
    u17::record(c, e >= 1 && e <= I::count ? I::addr[e] : 0, d);     \
  }                                                                  \
  HARNESS_UNIT_STEP(hex8)

U17_RECORDING_STANDIN(00340000)
U17_RECORDING_STANDIN(00358000)
U17_RECORDING_STANDIN(00364000)
U17_RECORDING_STANDIN(00380000)
U17_RECORDING_STANDIN(0038c000)
U17_RECORDING_STANDIN(00390000)
#ifndef U17_REAL_00400000  // a test that runs the system interface real
U17_RECORDING_STANDIN(00400000)
#endif
U17_RECORDING_STANDIN(0040c000)
