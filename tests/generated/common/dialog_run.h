#pragma once
// What the tests of the job record, tween and dialog families share: a
// three-mode run on fixture memory that every mode starts from as it stood.
#include <cstring>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

#include "generated/units/common/dialog_records.h"
#include "tests/generated/common/tables_run.h"

namespace u13_dialog {

using namespace unit_test;
using u13_tables::kGp;
using u13_tables::kSp;

inline constexpr u32 gp_addr(i32 off) { return kGp + static_cast<u32>(off); }

inline constexpr u32 kDialogBytes = 0xA8;  // the dialog record with both boxes

inline constexpr u32 kMessages = 0x416078;  // the game's message table: 8 bytes a message

// A dialog test's start: the run state reset, the dialog record and the job
// record's fields cleared (+0x54 = 1, so that the flag readers add no bit
// 0x4) and the first 0x30 messages without lines.
inline void reset_fixture() {
  namespace job = dialog_records::job;
  harness::reset_run();
  std::memset(ram(kMessages), 0, 8 * 0x30);
  std::memset(ram(dialog_records::dialog::kRecord), 0, kDialogBytes);
  std::memset(ram(job::kRecord), 0, job::kEnd);
  wr32(job::at(job::kResult54), 1);
}

// The three-mode run of a routine from marked registers, sp = kSp and
// gp = kGp, then `init`; the `fixture` bytes are put back before each mode
// as they stand at the call, and compared between the modes.
inline harness::Outcome run_on(u32 routine, const Spans& fixture, std::function<void(EeContext&)> init,
                               Spans writes = {}, u32 frame = 0) {
  std::vector<std::vector<u8>> before;
  std::vector<harness::Region> memory;
  for (const harness::Span& f : fixture) {
    before.emplace_back(ram(f.addr), ram(f.addr) + f.size);
    memory.push_back({ram(f.addr), f.size});
  }
  harness::Setup s{.init = from_marked(kSp, kGp,
                                       [fixture, before = std::move(before), init = std::move(init)](EeContext& c) {
                                         for (std::size_t i = 0; i < fixture.size(); ++i)
                                           std::memcpy(ram(fixture[i].addr), before[i].data(), before[i].size());
                                         if (init) init(c);
                                       }),
                   .memory = std::move(memory),
                   .writes = std::move(writes),
                   .frame = frame};
  return harness::checked_run(routine, s);
}

// The entry sweep over the entries of unit `Info` in the [first, end)
// `ranges`: each entered with sp = kSp, gp = kGp and `regs`, storing only to
// `writes`, the stack and `frame` bytes above sp (the largest frame).
template <class Info>
testing::AssertionResult sweep_clean(std::initializer_list<std::pair<u32, u32>> ranges,
                                     std::function<void(EeContext&)> regs, Spans writes, u32 frame,
                                     u64 max_dispatches = 300) {
  harness::Setup s{.init =
                       [regs = std::move(regs)](EeContext& c) {
                         c.gpr[sp].lo = kSp;
                         c.gpr[gp].lo = kGp;
                         if (regs) regs(c);
                       },
                   .max_dispatches = max_dispatches,
                   .writes = std::move(writes),
                   .frame = frame};
  testsupport::StderrCapture quiet;  // entries past a return point end in the register dump of a miss
  return harness::no_failures(harness::sweep_entries<Info>(harness::entries_in<Info>(ranges), s));
}

// The offsets from `base` of the stores of a run into [base, base + bytes), in order.
inline std::vector<u32> stored_offsets(const harness::Outcome& o, u32 base, u32 bytes) {
  std::vector<u32> v;
  for (const harness::Span& s : o.stores)
    if (s.addr >= base && s.addr < base + bytes) v.push_back(s.addr - base);
  return v;
}

}  // namespace u13_dialog
