#pragma once
// The step of the two object records 0x36D860 (unit 0x36C000): the records,
// the globals of the step and its own unit's routines, and a run entered at
// one of the step's return points.
#include <cstring>
#include <functional>

#include "generated/units/common/object_records.h"
#include "tests/generated/00370000/pair_idle.h"
#include "tests/generated/common/object_unit_checks.h"
#include "tests/generated/common/unit_test.h"

namespace u14_step {

inline constexpr u32 A = object_records::object::kSlot0, B = object_records::object::kSlot1;
inline constexpr u32 kRecordBytes = 0x700;
inline constexpr u32 kMode = 0x43B7F8;

inline u32 g(i32 off) { return u14_checks::kGp + static_cast<u32>(off); }

// The step's globals and the ones its own unit's routines keep.
struct Globals {
  u32 w7210 = 0, w720c = 0, w7208 = 0, w71f8 = 0, w7200 = 0x20, w71cc = 1, w71c4 = 0;
  u8 mode = 0;
};

inline void place(const Globals& k) {
  using namespace guest_ram;
  std::memset(ram(A), 0, kRecordBytes);
  std::memset(ram(B), 0, kRecordBytes);
  std::memset(ram(u14_checks::kGp - 0x7400), 0, 0x400);
  u14_pair_idle::place();
  wr32(g(-0x7210), k.w7210);
  wr32(g(-0x720C), k.w720c);
  wr32(g(-0x7208), k.w7208);
  wr32(g(-0x71F8), k.w71f8);
  wr32(g(-0x7200), k.w7200);
  wr32(g(-0x71CC), k.w71cc);
  wr32(g(-0x71C4), k.w71c4);
  wr32(g(-0x71E4), 0xE4E4);
  wr32(g(-0x71E8), 0xE8E8);
  wr32(g(-0x7268), 7);  // the sequencer's state: past its table, so it only records the state
  ram(kMode)[0] = k.mode;
}

// The records (with the pair update's halfword +0xB052) and the globals of the step and its callees.
inline const harness::Spans kWrites = {{A, kRecordBytes},     {B, kRecordBytes},
                                       {A + 0xB052, 2},       {B + 0xB052, 2},
                                       {u14_checks::kGp - 0x7800, 0x1800}};

// A run entered at a return point of the step: its frame made (ra 0x1000), s0-s2 as it sets them.
inline harness::Setup resumed(const Globals& k, std::function<void()> more) {
  using u14_checks::kGp;
  using u14_checks::kSp;
  return {.init = unit_test::from_marked(kSp, kGp,
                                         [k, more](EeContext& c) {
                                           place(k);
                                           if (more) more();
                                           u14_checks::frame_slot(kSp, 0, 0x100);
                                           u14_checks::frame_slot(kSp, 1, 0x110);
                                           u14_checks::frame_slot(kSp, 2, 0x120);
                                           u14_checks::frame_slot(kSp, 3, 0x1000);
                                           c.gpr[ee_regs::s0].lo = A;
                                           c.gpr[ee_regs::s1].lo = B;
                                           c.gpr[ee_regs::s2].lo = 0x440000;
                                         }),
          .memory = {{guest_ram::ram(A), kRecordBytes},
                     {guest_ram::ram(B), kRecordBytes},
                     {guest_ram::ram(u14_checks::kGp - 0x7400), 0x400}},
          .writes = kWrites,
          .frame = 0x40};
}

}  // namespace u14_step
