/*
 * Prepares guest memory and registers for one call of the slot update. update_run registers the
 * scripted answers of two callees straight away, but figure, put_slot and the other memory writes
 * happen only when the returned Setup's init runs. kI ties the pieces together: figure stores it
 * in the figure record and kSlot is computed from it.
 */
#pragma once
// What the tests of the two-joint animation slots of unit 0x350000 share:
// their addresses, the figure, the slot and its constants, the model's rest
// angles and the joints' records as fixtures, and a run of the update.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/common/unit_00354000.h"
#include "tests/generated/common/unit_test.h"

namespace joint_slot {

using namespace unit_test;
using u12_unit::fb;

inline constexpr u32 kInit = 0x3519E0, kStart = 0x351A60, kUpdate = 0x351AA0, kEnd = 0x351E10;
inline constexpr u32 kPauseFlag = 0x3A9698, kModelOf = 0x3B87F8, kCopy3 = 0x356760, kRotation = 0x349D70,
                     kTurnZ = 0x34AB68, kCompose = 0x34A7D8;
inline constexpr u32 kGp = u12_unit::kGp, kSp = 0x1F0000, kFrame = kSp - 288;
// Slots are 24 bytes apart, so kI = 1 puts this one at 0x1FC23D8.
inline constexpr u32 kFigure = 0x884EE0, kI = 1, kSlot = 0x1FC23C0 + 24 * kI, kElements = 0x600000, kList = 0x600100;
inline constexpr u32 kModel = 0x610000, kJoints = 0x620000, kLocals = 0x630000, kT = 0x640000, kFixed = 0x4334C0;
inline constexpr u32 kB0 = 3, kB1 = 5;  // the slot's two joints

// Records are 192 bytes apart: joint 3 is at 0x620240 and joint 5 at 0x6203C0.
inline constexpr u32 joint(u32 b) { return kJoints + 192 * b; }
inline constexpr u32 local(u32 b) { return kLocals + 64 * b; }

class JointSlots : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
  }
};

inline void figure(i16 kind) {
  wr16(kFigure + 30, kI);
  wr16(kFigure + 32, 2);
  wr16(kFigure + 42, static_cast<u16>(kind));
}

// The slot constants, by their offsets below gp.
struct SlotConstant {
  u32 off;
  float v;
};
inline constexpr SlotConstant kConstants[] = {
    {0x7ADC, 2.0f},    {0x7AD8, 4.0f},   {0x7AD4, 8.0f},    {0x7AD0, 16.0f}, {0x7ACC, 32.0f},
    {0x7AC8, 0.25f},   {0x7AC4, 0.5f},   {0x7AC0, 0.125f},  {0x7ABC, 0.25f}, {0x7AB8, 0.375f},
    {0x7AB4, 0.0625f}, {0x7AB0, 1.0f},   {0x7AAC, 2.0f},    {0x7AA8, 1.5f},  {0x7AA4, -0.5f},
};

struct SlotState {
  float a, b;
  i8 phase, mode;
  float step_a, step_b;
};

// Fills the whole 24-byte slot. The last word is fixed at 0.125 and is not part of SlotState.
inline void put_slot(const SlotState& s) {
  wr32(kSlot, fb(s.a));
  wr32(kSlot + 4, fb(s.b));
  ram(kSlot)[8] = static_cast<u8>(s.phase);
  ram(kSlot)[9] = static_cast<u8>(s.mode);
  ram(kSlot)[10] = kB0;
  ram(kSlot)[11] = kB1;
  wr32(kSlot + 12, fb(s.step_a));
  wr32(kSlot + 16, fb(s.step_b));
  wr32(kSlot + 20, fb(0.125f));
}

// Only the slot's first 20 bytes may change, so its word at +20 must survive the update.
inline harness::Spans update_writes() {
  harness::Spans w = {{kSlot, 20}};
  // The spans stop short of two words that update_run fills: the local matrix's word at +0x3C and
  // the joint record's word at +0xB0.
  for (u32 b : {kB0, kB1}) w.push_back({local(b) + 0x30, 12}), w.push_back({joint(b) + 0x80, 48});
  return w;
}

// A figure of kind 20 with the fixtures, the gates and the slot as given.
inline harness::Setup update_run(u32 gate1, u32 gate2, u64 flag, SlotState slot) {
  harness::script(kPauseFlag, {.v0 = flag, .f0 = 0, .writes = {}});
  harness::script(kModelOf, {.v0 = kModel, .f0 = 0, .writes = {}});
  // The callback leaves this function inside the Setup, so it captures by value; references to
  // slot or the gates would dangle.
  return {.init = from_marked(kSp, u12_unit::kGp,
                              [=](EeContext& c) {
                                figure(20);
                                put_slot(slot);
                                for (const auto& k : kConstants) wr32(kGp - k.off, fb(k.v));
                                wr32(kGp - 0x7210, gate1);
                                wr32(kGp - 0x720C, gate2);
                                for (u32 b : {kB0, kB1}) {
                                  // Halves are exact in binary and differ within a joint: joint 3
                                  // gets 1.5, 2.0, 2.5 and joint 5 gets 2.5, 3.0, 3.5.
                                  for (u32 w = 0; w < 3; ++w)
                                    wr32(kModel + 0x498 + 12 * b + 4 * w, fb(0.5f * static_cast<float>(b + w)));
                                  wr32(joint(b) + 0xB0, 0x650000 + 0x100 * b);
                                  // Raw integer marks, 0x300 to 0x303 for joint 3, tell the joint
                                  // and the word apart.
                                  for (u32 w = 0; w < 4; ++w) wr32(local(b) + 0x30 + 4 * w, 0x100 * b + w);
                                }
                                c.gpr[a0].lo = kFigure;
                                c.gpr[a2].lo = kJoints;
                                c.gpr[a3].lo = kLocals;
                                c.gpr[t0].lo = kT;
                              }),
          .writes = update_writes()};
}

}  // namespace joint_slot
