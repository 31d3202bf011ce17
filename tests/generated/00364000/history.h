#pragma once
// What the tests of the history ring and its fields share: the gp variables
// at their addresses, the regions those routines may write, a fixture
// state and the jump table of history_step written as a fixture.
#include <cstring>
#include <vector>

#include "generated/units/common/slot_record.h"
#include "tests/generated/common/tables_run.h"

namespace u13_history {

using namespace unit_test;
namespace h = slot_record::history;
using u13_tables::kGp;

constexpr u32 var(i32 off) { return kGp + static_cast<u32>(off); }

// The variables gp-0x6570..gp-0x6548 lie together; the others apart.
inline Spans variables() {
  return {{var(h::kPage), 0x2C}, {var(h::kMode), 4}, {var(h::kPlayDelay), 4}, {var(h::kStepWord), 4}};
}
// The pages with their tables, the save area and the pair rows.
inline Spans history_areas() { return {{h::kPageValues, h::kPairRows + h::kPages * h::kPairRowBytes - h::kPageValues}}; }
inline Spans records() { return {{slot_record::record(0), 2 * slot_record::kRecordBytes}}; }

struct State {
  i32 mode, base, current, mark, page, written;
};
inline void put_state(const State& s) {
  wr32(var(h::kMode), static_cast<u32>(s.mode));
  wr32(var(h::kBase), static_cast<u32>(s.base));
  wr32(var(h::kCurrent), static_cast<u32>(s.current));
  wr32(var(h::kMark), static_cast<u32>(s.mark));
  wr32(var(h::kPage), static_cast<u32>(s.page));
  wr32(var(h::kWritten), static_cast<u32>(s.written));
}
inline i32 get(i32 off) { return static_cast<i32>(rd32(var(off))); }

// Every variable and the areas marked, so that stray writes show.
inline void mark_all() {
  for (const harness::Span& sp : variables() + history_areas()) std::memset(ram(sp.addr), 0x5A, sp.size);
}

// An entry sweep's start: the state, gp, and a frame of `bytes` below the
// stack top whose saved words all return to 0x1000.
inline void sweep_start(EeContext& c, u32 bytes, const State& st) {
  put_state(st);
  c.gpr[gp].lo = kGp;
  c.gpr[sp].lo = u13_tables::kSp - bytes;
  for (u32 off = 0; off < bytes; off += 0x10) wr64(u13_tables::kSp - bytes + off, 0x1000);
}

// As sweep_start, with a0 the second record, of side 1.
inline void sweep_start_on_record(EeContext& c, u32 bytes, const State& st) {
  sweep_start(c, bytes, st);
  wr16(slot_record::record(1) + 0x1E, 1);
  c.gpr[a0].lo = slot_record::record(1);
}

// The case blocks of history_step.
constexpr u32 kCaseStart = 0x364BB4, kCaseAdvanceOn = 0x364C9C, kCaseAdvance = 0x364CAC, kCaseSubStep = 0x364CEC,
              kCaseEnd = 0x364E68, kCaseRecord = 0x364E7C, kCaseTail = 0x364EA4;
// The guest table at 0x4FC630 is game data; this fixture gives mode 1 the
// advance, 2 the start of play-back, 3 the advance's start, 4 the end, 5 and
// 8 the tail, 6 the sub-steps and 7 the recording.
constexpr u32 kCaseTable[8] = {kCaseAdvance, kCaseStart, kCaseAdvanceOn, kCaseEnd,
                               kCaseTail,    kCaseSubStep, kCaseRecord,  kCaseTail};
inline void put_case_table() {
  for (u32 m = 0; m < 8; ++m) wr32(h::kStepCases + 4 * m, kCaseTable[m]);
}

}  // namespace u13_history
